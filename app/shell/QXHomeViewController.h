// The home menu, left panel of the camera mode's drawer: a home button back
// to the mode chooser and eight rows (live view, playback, devices, local
// files, e-map, favourites, alarms, more); rows 1 to 7 open their screen
// over the live page in the centre navigation.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::platform::ui {
class Button;
class Label;
class NavigationController;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXHomeViewController : public MMViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    std::string className() const override { return "QXHomeViewController"; }
    void viewDidLoad() override;
    // Lays the page out for its view's size (again whenever the drawer
    // sizes the panel).
    void setViewFrame();
    void viewDidLayoutSubviews() override;
    void backHome();

    long tableView_numberOfRowsInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    bool shouldAutorotate() const override { return false; }

    std::shared_ptr<platform::ui::NavigationController> navi() const { return m_navi.lock(); }
    void setNavi(const std::shared_ptr<platform::ui::NavigationController>& navi) { m_navi = navi; }

    std::shared_ptr<platform::ui::TableView> m_ntable;
    std::vector<std::string> m_ndata;
    std::vector<std::shared_ptr<platform::ui::ViewController>> controllers;
    bool m_bFirstSHow = false;
    std::shared_ptr<platform::ui::Button> homeBtn;
    std::shared_ptr<platform::ui::Label> homeLabel;

private:
    std::weak_ptr<platform::ui::NavigationController> m_navi;
};

}  // namespace talvo::app

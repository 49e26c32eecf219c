// The About page: the app's icon and version line, and rows for the
// declaration, the introduction pages again and the user-experience
// programme. Five taps on the icon switch the writing of log files; a "V"
// in the version line shows that they are written.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::platform::ui {
class ImageView;
class Label;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXAboutViewController : public MMViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    std::string className() const override { return "QXAboutViewController"; }
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    // Inverts and saves the log switch, then rebuilds the version line.
    void trigerLogWrite();
    void updateVersionLabel();
    void backToHelpsViewPage();

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long) override { return 1; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table,
                                                                         long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    std::shared_ptr<platform::ui::ImageView> appImageView;
    std::shared_ptr<platform::ui::Label> appVersionLabel;
    std::vector<std::string> aboutItemTitle;
    std::optional<std::string> localAppVersion;
    std::shared_ptr<platform::ui::TableView> tableView;
};

}  // namespace talvo::app

// The help topics: one row per topic, each opening its packaged document in
// a help page.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

// Serves as both data source and delegate of its own table, so the row count, cells, heights and
// taps all come from this object and the two lists below.
class QXHelpsViewController : public MMViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    std::string className() const override { return "QXHelpsViewController"; }
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    void pushBack();

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    std::shared_ptr<platform::ui::TableView> myTable;
    // Localized titles, one per row; the size of this list is the row count, and the tapped title
    // also becomes the help page's title.
    std::vector<std::string> m_helpTitleArray;
    // Base names in the order of m_helpTitleArray, without suffix or extension:
    // QXHelpViewcontroller::loadDocument adds those on a phone.
    std::vector<std::string> m_xmlDocumentNameArray;
};

}  // namespace talvo::app

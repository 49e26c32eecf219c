// The More page, the last entry of the camera mode's home menu: local
// settings and the app lock (section 0), help, About and the feedback web
// page (section 1). Item 1 shows whether the app lock is on; the table is
// reloaded on every appearance so the status is fresh after the lock page.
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
class Image;
}

namespace talvo::app {

class QXMoreViewController : public MMViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    std::string className() const override { return "QXMoreViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    // The feedback page's address: "http://HOST/feedback/feedback.jsp" with
    // the host of the setting "FeedbackHost" (Defaults.plist), and "?lang=cn"
    // when the first preferred language begins with "zh-Hans".
    static std::string feedbackAddress();

    long numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long section) override;
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long section) override;
    double tableView_heightForFooterInSection(platform::ui::TableView&, long) override { return 0; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table,
                                                                         long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // Tag of the status label of a cell.
    static constexpr int kStatusLabelTag = 4097;

    std::shared_ptr<platform::ui::TableView> myTable_;
    std::vector<std::string> moreTitleArray_;
    std::vector<std::string> moreCellImageArray_;
    std::vector<std::string> moreCellHighlightedImageArray_;
    // The icon of its home menu entry.
    std::shared_ptr<const platform::ui::Image> rowImage;
};

}  // namespace talvo::app

// The add-device type list: the ways this program can add a device, one row
// each (by address today); a row opens that way's form. A plain table page,
// pushed on the navigation stack by the pages that offer to add a device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/MMTableViewController.h"

namespace talvo::app {

class QXAddDeviceTypeListTableViewController : public MMTableViewController {
public:
    // The list as the opener asks for it (plain).
    explicit QXAddDeviceTypeListTableViewController(
        platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);
    std::string className() const override { return "QXAddDeviceTypeListTableViewController"; }

    // The rows' text keys, in order.
    static const std::vector<std::string>& typeKeys();

    void viewDidLoad() override;

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
};

}  // namespace talvo::app

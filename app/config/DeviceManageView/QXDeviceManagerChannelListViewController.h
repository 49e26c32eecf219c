// The channel list of a device, as the configuration menu opens it: one
// row per channel of the device, titled with the device's name once the
// device could be logged in. A row opens the channel's stream settings. A
// device whose channels are not known is logged in when the page appears;
// a login that fails names its cause where the rows would be.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <memory>
#include <string>

#include "app/shell/MMTableViewController.h"

namespace talvo::app {

class QXDevice;
class QXDeviceStreamConfigViewController;

class QXDeviceManagerChannelListViewController : public MMTableViewController {
public:
    QXDeviceManagerChannelListViewController();
    std::string className() const override { return "QXDeviceManagerChannelListViewController"; }

    void setM_device(std::shared_ptr<QXDevice> device) { m_device = std::move(device); }
    const std::shared_ptr<QXDevice>& m_device_() const { return m_device; }
    // Logs the device in (any thread); on success the page's title becomes
    // the device's name.
    bool getDeviceHandle();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    // Loads the channel's stream page behind the waiting overlay; pushes it
    // when it loaded, else shows "remote_chn_open_failed".
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    std::shared_ptr<QXDevice> m_device;
};

}  // namespace talvo::app

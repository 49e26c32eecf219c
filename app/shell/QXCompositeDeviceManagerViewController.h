// The device manager page of the home menu: the stored devices of the
// camera mode, each with its address and its state (checked by a login off
// the main thread each time the page appears: online, or the text of the
// cause; a device that refused the entry's user or password keeps that
// reason and is not logged in again until its row is asked to), an add button that opens the add-device form, and a row that
// offers the device's remote configuration, its channel list, its
// password page, its entry in the same form to edit, and its deletion
// (asked first).
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/shell/QXSecondLevelViewController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXDevice;

class QXCompositeDeviceManagerViewController : public QXSecondLevelViewController,
                                               public platform::ui::TableViewDataSource,
                                               public platform::ui::TableViewDelegate {
public:
    std::string className() const override { return "QXCompositeDeviceManagerViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The state text of a device row (empty before a check began).
    std::string stateOf(const QXDevice& device) const;
    // Checks every listed device again.
    void refreshStates();
    void addDevice();
    // The entries a device's row offers, in order: a new login of a device
    // whose entry was refused (only then; the row keeps the reason until
    // asked), its remote configuration, channels and password.
    void loginAgain(const std::shared_ptr<QXDevice>& device);
    void openRemoteConfig(const std::shared_ptr<QXDevice>& device);
    void openChannelList(const std::shared_ptr<QXDevice>& device);
    void openPassword(const std::shared_ptr<QXDevice>& device);
    // The device's entry in the add-device form, to edit.
    void editDevice(const std::shared_ptr<QXDevice>& device);
    // Asks, then deletes the device (its rows, favourites and events, its
    // password, its login) and lists the rest.
    void askDeleteDevice(const std::shared_ptr<QXDevice>& device);
    void deleteDevice(const std::shared_ptr<QXDevice>& device);

    platform::ui::TableView& tableView() { return *m_table; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    // Rows grow with their state's lines.
    double tableView_heightForRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    void push(std::shared_ptr<platform::ui::ViewController> page);

    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::Label> m_empty;
    std::map<std::string, std::string> m_states;  // by device identifier
    std::set<std::string> m_kept;                 // rows showing a kept refusal
    uint64_t m_round = 0;                          // the latest check's number
};

}  // namespace talvo::app

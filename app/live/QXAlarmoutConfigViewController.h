// The alarm-output list of one device: a row per output with its name and an
// on/off switch. Embedded in the live page's panel the names are read-only;
// stand-alone the names can be edited and saved to the device database.
// Switching runs on a worker behind the waiting overlay; the switch is set
// or put back on the main queue.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/live/ALarmOutConfigManager.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::ui {
class Switch;
}

namespace talvo::app {

class QXDevice;

class QXAlarmoutConfigViewController : public MMViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate,
                                       public platform::ui::TextFieldDelegate {
public:
    // The most UTF-8 bytes a name field takes by typing, and the most a
    // saved name keeps.
    static constexpr std::size_t kTypedNameBytes = 32;
    static constexpr std::size_t kSavedNameBytes = 63;
    static constexpr int kSwitchTagBase = 1000;

    std::string className() const override { return "QXAlarmoutConfigViewController"; }

    // Prepares the page for `device` (off the main thread): the output count
    // and states read, the device's ALARMOUTS rows rewritten. False with the
    // error text of the failing step (empty when no login could be had).
    bool getAlarmOut_withDevice(std::string& error, const std::shared_ptr<QXDevice>& device);
    void reloadData();

    bool m_bLivePreview = false;
    const std::shared_ptr<QXDevice>& device() const { return m_pDevice; }
    const std::shared_ptr<ALarmOutConfigManager>& alarmManager() const { return m_alarmManager; }
    // Tests replace the manager (before the page is prepared for its device).
    void setAlarmManager(std::shared_ptr<ALarmOutConfigManager> manager) { m_alarmManager = std::move(manager); }
    const std::map<long, std::string>& tempValues() const { return m_tempValues; }
    const std::shared_ptr<platform::ui::TableView>& myTable() const { return m_table; }

    // Bar buttons: leave without saving; check and save the names.
    void cancel();
    void save();
    // A switch's value changed (tag 1000 + row).
    void switchChange(platform::ui::Switch& control);
    // The input rule of the name fields.
    static bool nameChangeAllowed(std::string_view current, std::string_view replacement);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    void endEditing();

    std::shared_ptr<QXDevice> m_pDevice;
    std::shared_ptr<ALarmOutConfigManager> m_alarmManager;
    std::map<long, std::string> m_tempValues;
    std::weak_ptr<platform::ui::TextField> m_textFieldBeingEdited;
    std::shared_ptr<platform::ui::TableView> m_table;
};

}  // namespace talvo::app

// The form that adds or changes a door station: name, serial number or
// address and port, user, password, the push and sound-only switches, a QR
// scan for the serial number. It checks the entries, refuses duplicates,
// subscribes a new station when asked, stores the station and goes back,
// asking the live screen to play it after the preview button.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Models.h"
#include "app/door/DoorScannerViewControllerDelegate.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::ui {
class Switch;
}

namespace talvo::app {

class DoorDeviceDetailControllerDelegate {
public:
    virtual ~DoorDeviceDetailControllerDelegate() = default;
    virtual void notifyLiveViewControllerPlay(const std::shared_ptr<DoorDevice>& device) = 0;
};

class DoorDeviceDetailController : public MMViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate,
                                   public platform::ui::TextFieldDelegate,
                                   public DoorScannerViewControllerDelegate {
public:
    ~DoorDeviceDetailController() override;
    std::string className() const override { return "DoorDeviceDetailController"; }

    // Set by the opener before the push: a new device reset to its defaults
    // (index -1) or a copy of the stored one (its index in `doorDevices`).
    std::shared_ptr<DoorDevice> m_device;
    int64_t nOrignalIndex = -1;
    std::weak_ptr<DoorDeviceDetailControllerDelegate> delegate;
    std::vector<std::string> mTitleArray;  // the eight row titles, built once
    std::weak_ptr<platform::ui::TextField> currentTextField;  // the field being edited

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    void save();
    void back();
    void preViewClick();
    void swiChange(platform::ui::Switch& sender);
    void imageBtnClickEvent();
    void scannerFinishResult(const std::string& text) override;
    bool bPreView() const { return m_bPreView; }

    // The item a row shows (0 name ... 7 sound only) for the device's kind.
    int itemOfRow(long row) const;
    // The index of the first stored device this one duplicates, -1 for none
    // (the device's own entry is never counted).
    int64_t checkEffectiveDevice() const;
    platform::ui::TableView* tableView() const { return m_tableView.get(); }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 48; }
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long) override { return 33; }

    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    // The field being edited, from its own begin of editing or the serial
    // number's field.
    void rememberCurrentTextField(platform::ui::TextField& field);
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    bool checkEmptyDeviceInfo() const;
    void saveAfterSubscribe();
    bool saveDB();
    void refreshLogin();

    std::shared_ptr<platform::ui::TableView> m_tableView;
    std::vector<std::shared_ptr<platform::ui::TextField>> m_fields;
    bool m_bPreView = false;
};

}  // namespace talvo::app

// The device password page: the current password, the new one and its
// confirmation; checked against the password the app keeps for the device,
// changed on the device, then kept in the device store for later logins.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MMTableViewController.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

class QXDevice;

class QXModifyPasscodeViewController : public MMTableViewController, public platform::ui::TextFieldDelegate {
public:
    QXModifyPasscodeViewController();
    std::string className() const override { return "QXModifyPasscodeViewController"; }

    // A field holds at most this many UTF-8 bytes.
    static constexpr std::size_t kMaxBytes = 62;
    static constexpr int kLabelTag = 4096, kTopLineTag = 5001;

    void setDevice(std::shared_ptr<QXDevice> device) { m_device = std::move(device); }
    void save();
    void cancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 3; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

    const std::map<int, std::string>& tempValues() const { return m_tempValues; }

private:
    void modifyExe(const std::string& newPassword);

    std::shared_ptr<QXDevice> m_device;
    std::vector<std::string> fieldLabels;
    std::map<int, std::string> m_tempValues;
    platform::ui::TextField* textFieldBeingEdited = nullptr;
};

}  // namespace talvo::app

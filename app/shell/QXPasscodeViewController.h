// The app-lock settings: a row with the lock's switch and, while the lock
// is on, a row to change the password. Every change asks for the current
// password first (an alert with a hidden field, cancel and confirm), except
// switching the lock on while no password is stored, which opens the
// password change page at once. A wrong password alerts and asks again.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <string>

#include "app/shell/MMViewController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::ui {
class Switch;
}

namespace talvo::app {

class QXPasscodeViewController : public MMViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate,
                                 public platform::ui::AlertViewDelegate,
                                 public platform::ui::TextFieldDelegate {
public:
    std::string className() const override { return "QXPasscodeViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long numberOfSectionsInTableView(platform::ui::TableView&) override { return 1; }
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    void switchChange(platform::ui::Switch& sender);
    void checkProtection();
    void checkProtectionOKBtnClicked(const std::string& text);
    void alertView_clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    void pushback();

    static constexpr int kTopLineTag = 16;
    static constexpr int kSwitchTag = 20;
    static constexpr int kPromptTag = 18;
    static constexpr int kWrongPasswordTag = 19;
    // The password field's text stays below this many UTF-8 bytes.
    static constexpr size_t kByteLimit = 32;

    std::shared_ptr<platform::ui::TableView> mytable_;
    bool bModifyPasswordRowClicked_ = false;
    bool bPasswordSwitchOn_ = false;

private:
    void cancelPrompt();
    std::shared_ptr<platform::ui::AlertView> m_prompt;
    std::shared_ptr<platform::ui::AlertView> m_wrongPassword;
};

}  // namespace talvo::app

// Setting a new app-lock password: a new-password and a confirmation field
// (hidden entry, below 32 UTF-8 bytes each) and a confirm button. Equal
// entries store the password (hashed by the settings store), turn the lock
// on and close the page; different entries only show a tip.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <string>

#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::ui {
class Button;
}

namespace talvo::app {

class QXPasswordModifyViewController : public MMViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate,
                                       public platform::ui::TextFieldDelegate {
public:
    std::string className() const override { return "QXPasswordModifyViewController"; }
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override
    {
        return orientation == platform::ui::InterfaceOrientation::Portrait;
    }

    long numberOfSectionsInTableView(platform::ui::TableView&) override { return 1; }
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 2; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;

    void confirmBtnClicked();
    void pushback();
    void resetPassWordFiledText();

    static constexpr int kTopLineTag = 1001;
    // A field's text stays below this many UTF-8 bytes.
    static constexpr size_t kByteLimit = 32;
    static constexpr double kTipTime = 1.0;

    std::shared_ptr<platform::ui::TableView> myTable_;
    std::shared_ptr<platform::ui::TextField> newPassword_;
    std::shared_ptr<platform::ui::TextField> confirmPassword_;
    std::shared_ptr<platform::ui::Button> confirmButton;
};

}  // namespace talvo::app

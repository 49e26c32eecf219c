/*
 * Switches the app lock on or off and opens the password change page, treating the stored setting
 * as the truth and the switch as a request. A flipped switch or a tap on the second row records
 * the wish in a flag and calls checkProtection(), which asks for the password. Its confirm button
 * leads to checkProtectionOKBtnClicked(), where a matching password carries out the wish and a
 * wrong one starts the question again. The prompt has two forms, chosen by system version, that
 * end in the same methods.
 */
#include "app/shell/QXPasscodeViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXPasswordModifyViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

void QXPasscodeViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    ui::View& root = view();
    root.setBackgroundColor(HexColor::colour_list_background_n());
    // The height of 88 holds exactly two rows of 44, which is why scrolling can be off. While the
    // lock is off the lower half stays empty.
    mytable_ = std::make_shared<ui::TableView>(ui::Rect(0, 30, screenShortSide(), 88), ui::TableViewStyle::Plain);
    mytable_->setBackgroundColor(HexColor::colour_list_background_n());
    mytable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    mytable_->setScrollEnabled(false);
    mytable_->setBackgroundView(nullptr);
    mytable_->setRowHeight(44);
    mytable_->setDataSource(this);
    mytable_->setDelegate(this);
    root.addSubview(mytable_);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    setBackBarButton(*this, [weak] {
        if (auto self = std::dynamic_pointer_cast<QXPasscodeViewController>(weak.lock())) self->pushback();
    });
    bModifyPasswordRowClicked_ = false;
}

void QXPasscodeViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Brings the page in line with the settings after the password change page closes. If a
    // password was set there, the switch is on and the second row appears; if the user went back
    // without one, the switch they had flipped returns to off.
    if (mytable_) mytable_->reloadData();
}

long QXPasscodeViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return QXConfigration::shareInstance().bPswProtect() ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> QXPasscodeViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                             ui::IndexPath indexPath)
{
    // Both rows share one identifier, so a cell may come back from the other row. That is why each
    // cell contains the switch and the top line, and why the code after creation sets text,
    // accessory and visibility in both branches.
    auto cell = table.dequeueReusableCellWithIdentifier("topTableViewCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "topTableViewCell");
        styleListCell(*cell);
        double w = cell->frame().width(), h = cell->frame().height();
        auto bottom = dividingLine(ui::Rect(0, h - 1, w, 1));
        bottom->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        cell->contentView().addSubview(bottom);
        auto top = dividingLine(ui::Rect(0, 0, w, 1));
        top->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
        top->setTag(kTopLineTag);
        cell->contentView().addSubview(top);
        // Measured from the right edge: in a cell 320 wide the switch starts at 250 from system
        // version 7 on and at 220 before it.
        double x = fd::Device::systemVersionNumber() > 6.9 ? w - 70 : w - 100;
        auto toggle = std::make_shared<ui::Switch>(ui::Rect(x, 9, 79, 30));
        toggle->setTag(kSwitchTag);
        // The switch sits inside the page's own table, so a strong reference here would keep the
        // page alive through its own cell.
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        toggle->addTarget(
            [weak](ui::Control& control) {
                auto self = std::dynamic_pointer_cast<QXPasscodeViewController>(weak.lock());
                if (auto* sender = dynamic_cast<ui::Switch*>(&control); self && sender) self->switchChange(*sender);
            },
            ui::kControlEventValueChanged);
        cell->contentView().addSubview(toggle);
    }
    auto* toggle = dynamic_cast<ui::Switch*>(cell->contentView().viewWithTag(kSwitchTag));
    ui::View* top = cell->contentView().viewWithTag(kTopLineTag);
    bool locked = QXConfigration::shareInstance().bPswProtect();
    if (indexPath.row == 0) {
        cell->textLabel().setText(localized("local_cfg_pwd_protect"));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        if (toggle) {
            toggle->setHidden(false);
            toggle->setOn(locked);
        }
        // Redrawing row 0 also discards a request that was not carried out, so the flag and the
        // switch agree with the stored setting again.
        bPasswordSwitchOn_ = locked;
        if (top) top->setHidden(false);
    } else {
        cell->textLabel().setText(localized("local_cfg_modify_pwd"));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        if (toggle) toggle->setHidden(true);
        // The bottom line of row 0 already separates the two rows; a top line here would double
        // it.
        if (top) top->setHidden(true);
    }
    return cell;
}

void QXPasscodeViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row != 1) return;
    // Has to be set before the prompt, because checkProtectionOKBtnClicked() reads it to tell a
    // password change from a switch change.
    bModifyPasswordRowClicked_ = true;
    checkProtection();
}

void QXPasscodeViewController::switchChange(ui::Switch& sender)
{
    bPasswordSwitchOn_ = sender.isOn();
    // With no stored password there is nothing to ask for, so the change page opens directly. The
    // lock setting is not touched here; the change page turns it on when a password is confirmed.
    if (bPasswordSwitchOn_ && !QXConfigration::shareInstance().protectPasswordStr()) {
        if (auto* navigation = navigationController())
            navigation->pushViewController(std::make_shared<QXPasswordModifyViewController>(), true);
        return;
    }
    checkProtection();
}

void QXPasscodeViewController::cancelPrompt()
{
    // A flag left set would make the next confirmed switch change open the password page instead
    // of changing the lock. The reload then moves a flipped switch back to the stored state.
    bModifyPasswordRowClicked_ = false;
    if (mytable_) mytable_->reloadData();
}

void QXPasscodeViewController::checkProtection()
{
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<QXPasscodeViewController>(weak.lock()); };
    // Versions from 8 on get the AlertController with closures; older ones get the AlertView,
    // whose answer arrives in alertView_clickedButtonAtIndex().
    if (fd::Device::systemVersionNumber() > 7.9) {
        auto alert = ui::AlertController::alertControllerWithTitle(localized("RC_account_enter_password"), "",
                                                                   ui::AlertControllerStyle::Alert);
        alert->addTextFieldWithConfigurationHandler([this](ui::TextField& field) {
            field.setSecureTextEntry(true);
            field.setDelegate(this);
        });
        // The alert owns its actions and they own their closures, so capturing the alert strongly
        // in the confirm action would keep it alive for good.
        std::weak_ptr<ui::AlertController> weakAlert = alert;
        alert->addAction(ui::AlertAction::actionWithTitle(localized("common_cancel"), ui::AlertActionStyle::Cancel,
                                                          [self](ui::AlertAction&) {
                                                              if (auto page = self()) page->cancelPrompt();
                                                          }));
        alert->addAction(ui::AlertAction::actionWithTitle(
            localized("common_confirm"), ui::AlertActionStyle::Default, [self, weakAlert](ui::AlertAction&) {
                auto page = self();
                auto shown = weakAlert.lock();
                if (!page || !shown) return;
                std::string text = shown->textFields().empty() ? std::string() : shown->textFields().front()->text();
                page->checkProtectionOKBtnClicked(text);
            }));
        auto window = ui::Window::keyWindow();
        if (window && window->rootViewController()) window->rootViewController()->presentViewController(alert, true);
        return;
    }
    m_prompt =
        std::make_shared<ui::AlertView>(localized("RC_account_enter_password"), "", this, localized("common_cancel"),
                                        std::vector<std::string>{localized("common_confirm")});
    // The hidden text field belongs to this style, so the style is set before textFieldAtIndex(0)
    // fetches the field to make this page its delegate.
    m_prompt->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    m_prompt->setTag(kPromptTag);
    if (auto* field = m_prompt->textFieldAtIndex(0)) field->setDelegate(this);
    m_prompt->show();
}

// The tag tells the two old-style alerts apart. In the prompt, index 0 is cancel and index 1
// confirm; the wrong-password alert has a single button, so its index does not matter and the
// prompt comes up again.
void QXPasscodeViewController::alertView_clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    if (alert.tag() == kPromptTag) {
        if (index == 1) {
            auto* field = alert.textFieldAtIndex(0);
            checkProtectionOKBtnClicked(field ? field->text() : std::string());
        } else if (index == 0) {
            cancelPrompt();
        }
    } else if (alert.tag() == kWrongPasswordTag) {
        checkProtection();
    }
}

// Sizes are in bytes, not characters: with 28 bytes entered a 3-byte character makes 31 and is
// accepted, with 29 it makes 32 and is refused.
bool QXPasscodeViewController::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    // The replaced range is not subtracted: with 31 bytes only deletions pass.
    return field.text().size() + replacement.size() < kByteLimit;
}

// A wrong password leaves both flags as they are, so the wish survives the error alert and the
// repeated prompt: after a tap on the second row, a wrong and then a right password still open the
// change page.
void QXPasscodeViewController::checkProtectionOKBtnClicked(const std::string& text)
{
    auto& settings = QXConfigration::shareInstance();
    if (!settings.checkProtectPassword(text)) {
        if (fd::Device::systemVersionNumber() > 7.9) {
            auto alert = ui::AlertController::alertControllerWithTitle(
                localized("common_msg_title"), localized("login_psw_error"), ui::AlertControllerStyle::Alert);
            std::weak_ptr<ui::Responder> weak = weak_from_this();
            alert->addAction(ui::AlertAction::actionWithTitle(
                localized("common_confirm"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                    if (auto self = std::dynamic_pointer_cast<QXPasscodeViewController>(weak.lock()))
                        self->checkProtection();
                }));
            if (auto* navigation = navigationController()) navigation->presentViewController(alert, true);
        } else {
            m_wrongPassword =
                std::make_shared<ui::AlertView>(localized("common_msg_title"), localized("login_psw_error"), this,
                                                localized("common_confirm"), std::vector<std::string>{});
            m_wrongPassword->setTag(kWrongPasswordTag);
            m_wrongPassword->show();
        }
        return;
    }
    // The password row takes precedence over the switch. This branch returns before the lock
    // setting is written, and clears the flag so that the next prompt starts afresh.
    if (bModifyPasswordRowClicked_) {
        if (auto* navigation = navigationController())
            navigation->pushViewController(std::make_shared<QXPasswordModifyViewController>(), true);
        bModifyPasswordRowClicked_ = false;
        return;
    }
    // The requested state becomes the stored one only here, after the password matched. The reload
    // follows the change because the row count depends on it: switching off removes the second
    // row, switching on adds it.
    settings.setBPswProtect(bPasswordSwitchOn_);
    settings.saveConfigFile();
    if (mytable_) mytable_->reloadData();
}

void QXPasscodeViewController::pushback()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace talvo::app

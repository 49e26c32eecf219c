/*
 * Takes a new password twice and, when both entries agree, stores it, turns the app lock on and
 * closes the page. The two text fields are created with the table's cells, and cell setup records
 * them as the new and the confirming field; the return key, the confirm button and the reset all
 * work through those two references. They are empty until the table has asked for its cells, so
 * the methods check them before use.
 */
#include "app/shell/QXPasswordModifyViewController.h"

#include <typeinfo>

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXPasswordModifyViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    ui::View& root = view();
    myTable_ = std::make_shared<ui::TableView>(ui::Rect(0, 30, root.frame().width(), 88), ui::TableViewStyle::Plain);
    myTable_->setDelegate(this);
    myTable_->setDataSource(this);
    myTable_->setScrollEnabled(false);
    myTable_->setBackgroundColor(HexColor::colour_list_background_n());
    myTable_->setSectionFooterHeight(0);
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root.addSubview(myTable_);
    root.setBackgroundColor(HexColor::colour_list_background_n());

    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Shared by both buttons: it yields the page while that still exists and null afterwards, so
    // the buttons do not own the page that holds them.
    auto self = [weak] { return std::dynamic_pointer_cast<QXPasswordModifyViewController>(weak.lock()); };
    setBackBarButton(*this, [self] {
        if (auto page = self()) page->pushback();
    });
    setTitle(trimmed(localized("local_cfg_pwd_protect")));

    confirmButton = QXPublicFun::generateButton();
    // Placed 20 below the table, which ends at 30 + 88 = 118, so the button starts at 138. On a
    // screen 320 wide it is 300 wide, with a margin of 10 on both sides.
    confirmButton->setFrame(ui::Rect(10, myTable_->frame().maxY() + 20, screenShortSide() - 20, 44));
    confirmButton->setTitle(localized("common_confirm"), ui::kControlStateNormal);
    confirmButton->addTarget(
        [self](ui::Control&) {
            if (auto page = self()) page->confirmBtnClicked();
        },
        ui::kControlEventTouchUpInside);
    root.addSubview(confirmButton);
    resetPassWordFiledText();
}

std::shared_ptr<ui::TableViewCell> QXPasswordModifyViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    // What both rows have in common is built once here; title, top line, return key and the
    // field's role are set below on every pass, since a reused cell may have served the other row.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
        styleListCell(*cell);
        double w = cell->frame().width(), h = cell->frame().height();
        cell->contentView().addSubview(dividingLine(ui::Rect(0, h - 1, w, 1)));
        auto top = dividingLine(ui::Rect(0, 0, w, 1));
        top->setTag(kTopLineTag);
        cell->contentView().addSubview(top);
        auto field = std::make_shared<ui::TextField>(ui::Rect(110, 5, 180, 33));
        field->setFont(ui::Font::systemFontOfSize(16));
        field->setClearsOnBeginEditing(false);
        field->setTextAlignment(ui::TextAlignment::Right);
        field->setDelegate(this);
        field->setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
        field->setReturnKeyType(ui::ReturnKeyType::Done);
        field->setKeyboardType(ui::KeyboardType::Default);
        field->setSecureTextEntry(true);
        cell->contentView().addSubview(field);
    }
    std::shared_ptr<ui::TextField> field;
    // The field is looked up by its exact type, which passes over labels, lines and subclasses of
    // TextField. A fixed tag would not serve, because the field's tag is overwritten with the row
    // number below.
    for (const auto& sub : cell->contentView().subviews())
        if (typeid(*sub) == typeid(ui::TextField)) {
            field = std::static_pointer_cast<ui::TextField>(sub);
            break;
        }
    if (field) field->setTag(static_cast<int>(indexPath.row));
    ui::View* top = cell->contentView().viewWithTag(kTopLineTag);
    if (indexPath.row == 0) {
        cell->textLabel().setText(localized("RC_account_new_password"));
        if (top) top->setHidden(false);
        if (field) {
            field->setReturnKeyType(ui::ReturnKeyType::Next);
            // Records which field holds the new password; textFieldShouldReturn() compares
            // addresses with it, and confirmBtnClicked() reads its text. Row 0 then asks for the
            // focus so that typing can start without a tap.
            newPassword_ = field;
            field->becomeFirstResponder();
        }
    } else {
        cell->textLabel().setText(localized("RC_account_password_confirm"));
        // Row 0 already draws a line at its bottom edge, which serves as the divider between the
        // rows.
        if (top) top->setHidden(true);
        if (field) {
            field->setReturnKeyType(ui::ReturnKeyType::Done);
            confirmPassword_ = field;
        }
    }
    return cell;
}

void QXPasswordModifyViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
}

bool QXPasswordModifyViewController::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    // The replaced range is not subtracted, as in the lock prompt: a full
    // field still takes a deletion, and a character counts with all its bytes.
    return field.text().size() + replacement.size() < kByteLimit;
}

// Follows the return key's label: Next in the first field moves the focus to the second, Done in
// the second gives up the focus. Neither submits the passwords; that takes the confirm button.
bool QXPasswordModifyViewController::textFieldShouldReturn(ui::TextField& field)
{
    if (&field == newPassword_.get()) {
        if (confirmPassword_) confirmPassword_->becomeFirstResponder();
    } else if (&field == confirmPassword_.get()) {
        field.resignFirstResponder();
    }
    return true;
}

void QXPasswordModifyViewController::textFieldDidEndEditing(ui::TextField& field)
{
    // Writes the trimmed text back into the field itself, so what confirmBtnClicked() reads after
    // editing has ended is the trimmed form. Empty text is left alone.
    if (!field.text().empty()) field.setText(trimmed(field.text()));
    field.resignFirstResponder();
}

// Works on copies of both texts, so clearing the fields later does not affect the password being
// stored. On a mismatch nothing is saved or cleared: a tip appears and the page stays open for
// correction.
void QXPasswordModifyViewController::confirmBtnClicked()
{
    std::string entered = newPassword_ ? newPassword_->text() : std::string();
    std::string confirmed = confirmPassword_ ? confirmPassword_->text() : std::string();
    if (entered == confirmed) {
        auto& settings = QXConfigration::shareInstance();
        // Set before the password because setProtectPassword() also saves the files, so the lock
        // state is already part of that save. Changing the password therefore also leaves the lock
        // on.
        settings.setBPswProtect(true);
        // Stored as a salted hash; saves the settings files.
        settings.setProtectPassword(entered);
        resetPassWordFiledText();
        settings.saveConfigFile();
        std::string tip = localized("common_msg_pwd_modify_success");
        if (!tip.empty()) QXHudPrecess::sharedInstance().ShowTips(tip, kTipTime, nullptr);
        // The page below reads the settings again when it appears, so they have to be stored
        // before this pop.
        if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
        return;
    }
    std::string tip = localized("common_msg_pwd_modify_dif_pwd");
    if (!tip.empty()) QXHudPrecess::sharedInstance().ShowTips(tip, kTipTime, nullptr);
}

void QXPasswordModifyViewController::pushback()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QXPasswordModifyViewController::resetPassWordFiledText()
{
    // Called from viewDidLoad() too, when the cells may not exist yet; a field not yet recorded is
    // skipped.
    if (newPassword_) newPassword_->setText("");
    if (confirmPassword_) confirmPassword_->setText("");
}

}  // namespace talvo::app

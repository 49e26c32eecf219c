/*
 * Changes a device's password from a form of three fields: old, new and confirmation. Text moves
 * from each field into m_tempValues, keyed by the field's tag, which equals its row. save compares
 * the old password with the stored one and the two new entries with each other, then starts
 * modifyExe behind a waiting overlay. The stored password is replaced only after the device has
 * accepted the new one.
 */
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"

#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceUserInfo.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

QXModifyPasscodeViewController::QXModifyPasscodeViewController() : MMTableViewController(ui::TableViewStyle::Plain) {}

void QXModifyPasscodeViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    ui::TableView& table = tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    view().setBackgroundColor(HexColor::colour_app_background_n());
    // The order fixes the meaning of the rows: 0 is the old password, 1 the new one, 2 its
    // confirmation. save reads the values by these numbers.
    fieldLabels = {localized("RC_account_old_password"), localized("RC_account_new_password"),
                   localized("RC_account_password_confirm")};
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->cancel();
    });
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->save();
    });
}

void QXModifyPasscodeViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    // Ending the edit can store the field's text through textFieldDidEndEditing, so m_tempValues
    // is cleared after it, not before. The reload then blanks the fields, and each appearance
    // starts with an empty form.
    if (textFieldBeingEdited) {
        textFieldBeingEdited->resignFirstResponder();
        textFieldBeingEdited = nullptr;
    }
    m_tempValues.clear();
    tableView().reloadData();
}

std::shared_ptr<ui::TableViewCell> QXModifyPasscodeViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("DeviceCellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "DeviceCellIdentifier");
        auto label = std::make_shared<ui::Label>(ui::Rect(10, 10, 100, 25));
        label->setTag(kLabelTag);
        label->setFont(ui::Font::systemFontOfSize(16));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setTextColor(ui::Color::blackColor());
        label->setHighlightedTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(ui::Color::clearColor());
        cell->contentView().addSubview(label);
        auto field = std::make_shared<ui::TextField>(ui::Rect(110, 7, 180, 35));
        field->setTextAlignment(ui::TextAlignment::Right);
        field->setClearsOnBeginEditing(false);
        field->setDelegate(this);
        cell->contentView().addSubview(field);
        styleConfigCell(*cell, table.frame().width(), 44);
        auto top = dividingLine(ui::Rect(0, 0, table.frame().width(), 1));
        top->setTag(kTopLineTag);
        cell->contentView().addSubview(top);
    }
    // Each row gets the line when its cell is created, but it shows in row 0 alone. Setting it on
    // every call keeps a reused cell right.
    if (auto* top = cell->contentView().viewWithTag(kTopLineTag)) top->setHidden(indexPath.row != 0);
    if (auto* label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kLabelTag)))
        label->setText(std::size_t(indexPath.row) < fieldLabels.size() ? fieldLabels[std::size_t(indexPath.row)] : "");
    // The field is found by type, because its tag holds the row and changes with reuse. Clearing
    // the text keeps a password typed in one row from turning up in another.
    for (const auto& sub : cell->contentView().subviews())
        if (auto* field = dynamic_cast<ui::TextField*>(sub.get())) {
            field->setText("");
            field->setKeyboardType(ui::KeyboardType::Default);
            field->setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
            field->setSecureTextEntry(true);
            field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
            // A field that has just been reset no longer counts as being edited; otherwise save
            // would take its blank text as the user's entry.
            if (field == textFieldBeingEdited) textFieldBeingEdited = nullptr;
            // This number is the key in m_tempValues and also selects the fields whose length is
            // limited.
            field->setTag(int(indexPath.row));
        }
    return cell;
}

void QXModifyPasscodeViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
}

// Keeps a plain pointer without ownership. It stays set when editing ends, until save,
// viewWillAppear or a rebuild of the cell clears it.
void QXModifyPasscodeViewController::textFieldDidBeginEditing(ui::TextField& field)
{
    textFieldBeingEdited = &field;
}

// The trimmed text goes back into the field before it is stored, so the form and m_tempValues
// agree.
void QXModifyPasscodeViewController::textFieldDidEndEditing(ui::TextField& field)
{
    if (!field.text().empty()) field.setText(trimmed(field.text()));
    m_tempValues[field.tag()] = field.text();
}

bool QXModifyPasscodeViewController::textField(ui::TextField& field, ui::Range range, const std::string& replacement)
{
    if (field.tag() < 0 || field.tag() > 2) return true;
    // The present text and the inserted text together, the replaced range
    // not subtracted: a full field takes no overtyping, only deletion.
    (void)range;
    // size() counts bytes, so a character encoded in several bytes uses up several. Going by the
    // 63 in the log text, 60 bytes present plus 4 inserted make 64 and are refused, while a
    // deletion inserts nothing and passes at 63.
    if (field.text().size() + replacement.size() > kMaxBytes) {
        configLog("%s %d exceed max length[63]", "QXModifyPasscodeViewController.cpp", __LINE__);
        return false;
    }
    return true;
}

// The return key only ends editing, which stores the text; it does not start a save.
bool QXModifyPasscodeViewController::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void QXModifyPasscodeViewController::save()
{
    // The user may press save with the cursor still in a field. Its text is stored here directly,
    // so the checks below see the latest input without relying on the end-of-editing callback.
    if (textFieldBeingEdited) {
        ui::TextField* field = textFieldBeingEdited;
        field->resignFirstResponder();
        if (!field->text().empty()) field->setText(trimmed(field->text()));
        m_tempValues[field->tag()] = field->text();
        textFieldBeingEdited = nullptr;
    }
    // A field that was never edited has no entry and counts as empty.
    auto value = [this](int tag) {
        auto it = m_tempValues.find(tag);
        return it == m_tempValues.end() ? std::string() : it->second;
    };
    const std::string current = value(0), fresh = value(1), confirm = value(2);
    // Checked against the stored password, without asking the device. A missing device gives the
    // same tip, and this test comes before the comparison of the new entries.
    if (!m_device || current != m_device->m_szPassword) {
        showKeyTip("common_msg_pwd_modify_pwd_error");
        return;
    }
    if (fresh != confirm) {
        showKeyTip("common_msg_pwd_modify_dif_pwd");
        return;
    }
    // The action holds the page weakly and the new password by value; if the page is gone when it
    // runs, no change is sent.
    auto self = weakPage(*this);
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [self, fresh] {
            if (auto page = self()) page->modifyExe(fresh);
        },
        true, nullptr);
}

// Runs as the action of the waiting overlay. Its own shared_ptr keeps the device alive throughout,
// and page updates are posted to the main thread.
void QXModifyPasscodeViewController::modifyExe(const std::string& newPassword)
{
    auto device = m_device;
    if (!device) return;
    DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
    if (!hold) {
        // Without a login the user is told so: an overlay closing in silence
        // left the save unanswered (a dead end).
        showTextTip(QXPublicFun::failureWithCause(localized("dev_state_disconnected"), hold.error()));
        return;
    }
    // Collects the text passed to the callback during the call, for the tip shown on failure.
    std::string error;
    const bool ok = QXConfigDeviceUserInfo::modifyDevicePassword(device->m_szUser, device->m_szPassword, newPassword,
                                                                 hold.handle(),
                                                                 [&error](const std::string& text) { error = text; });
    // The handle is given up before the local bookkeeping, which does not need it.
    hold.release();
    if (ok) {
        // Done on success alone, so after a refusal the stored password is still the one the
        // device was asked with. The next save compares the old password field with this new
        // value.
        device->m_szPassword = newPassword;
        // The device store keeps the password; the database row never does.
        QXDataBaseOperation::shareInstance().modifyDevice(device);
        auto self = weakPage(*this);
        // Forgets the typed passwords and lets the reload blank all three fields. The tip below
        // does not depend on the page still being there.
        fd::dispatchAsyncMain([self] {
            if (auto page = self()) {
                page->m_tempValues.clear();
                page->tableView().reloadData();
            }
        });
        showKeyTip("common_msg_pwd_modify_success");
    } else {
        showTextTip(error);
    }
}

void QXModifyPasscodeViewController::cancel()
{
    popPage(*this);
}

}  // namespace talvo::app

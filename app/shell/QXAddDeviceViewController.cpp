/*
 * Builds a form of five text fields and turns what is typed into a stored device. save() reads and
 * checks the fields, then either adds a new device to the database and the shared device array or,
 * when setEditedDevice gave one, hands over to saveEdited. The form picks its title and starting
 * values in viewDidLoad, so the edited device must be set before the page loads. The fields exist
 * only after viewDidLoad, and save() needs them. A refusal leaves its key in m_refusal and shows
 * the localized message.
 */
#include "app/shell/QXAddDeviceViewController.h"

#include <charconv>

#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "components/login/LoginManager.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace {

// The order must follow the Field enum, because viewDidLoad uses one index for the label and its
// field.
constexpr const char* kLabelKeys[] = {"dev_add_name", "dev_add_address", "dev_add_port", "dev_add_user", "dev_add_password"};

std::string trimmedField(const ui::TextField& field) { return trimmed(field.text()); }

}  // namespace

void QXAddDeviceViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    ui::View& root = view();
    root.setBackgroundColor(HexColor::colour_list_background_n());
    setTitle(localized(m_edited ? "dev_edit_title" : "dev_add_title"));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Both bar buttons share this lookup. It gives null once the page is gone, and the handlers
    // then do nothing.
    auto self = [weak] { return std::dynamic_pointer_cast<QXAddDeviceViewController>(weak.lock()); };
    setBackBarButton(*this, [self] {
        if (auto page = self(); page && page->navigationController())
            page->navigationController()->popViewControllerAnimated(true);
    });
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_save_n", "common_nav_save_h", 1, [self] {
        auto page = self();
        // The pop depends on save() returning a device, so after a refusal the page stays with the
        // typed values. The local pointer also keeps the page alive while it is being popped.
        if (page && page->save() && page->navigationController()) page->navigationController()->popViewControllerAnimated(true);
    });

    // A default-constructed MMDevice supplies the port and user that a new form starts with.
    const MMDevice defaults;
    const double width = root.bounds().width();
    for (int i = 0; i < kFieldCount; ++i) {
        // Rows are 44 points high and start at 20, so the port row (i = 2) has its top at 108.
        double top = 20 + 44.0 * i;
        auto row = std::make_shared<ui::View>(ui::Rect(0, top, width, 44));
        row->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
        row->setBackgroundColor(ui::Color::whiteColor());
        row->addSubview(dividingLine(ui::Rect(0, 43, width, 1)));
        auto label = std::make_shared<ui::Label>(ui::Rect(15, 0, 100, 44));
        label->setFont(ui::Font::systemFontOfSize(16));
        label->setText(localized(kLabelKeys[i]));
        row->addSubview(label);
        auto field = std::make_shared<ui::TextField>(ui::Rect(120, 5, width - 135, 33));
        field->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
        field->setFont(ui::Font::systemFontOfSize(16));
        field->setTextAlignment(ui::TextAlignment::Right);
        field->setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
        field->setDelegate(this);
        // textFieldShouldReturn gets the field's index back from this tag, so the tags must run
        // without gaps in the order of Field.
        field->setTag(kFieldTagBase + i);
        field->setReturnKeyType(i + 1 < kFieldCount ? ui::ReturnKeyType::Next : ui::ReturnKeyType::Done);
        field->setKeyboardType(i == kPort ? ui::KeyboardType::NumberPad : ui::KeyboardType::Default);
        field->setSecureTextEntry(i == kPassword);
        row->addSubview(field);
        root.addSubview(row);
        m_fields[static_cast<size_t>(i)] = field;
    }
    // The defaults go in first and the edited device's values then overwrite them. A new form
    // keeps its name, address and password empty.
    m_fields[kPort]->setText(std::to_string(defaults.m_nPort));
    m_fields[kUser]->setText(defaults.m_szUser);
    m_fields[kAddress]->setPlaceholder("192.168.1.108");
    if (m_edited) {
        const QXDevice& d = *m_edited;
        m_fields[kName]->setText(d.m_szDeviceName);
        m_fields[kAddress]->setText(d.m_szIP);
        m_fields[kPort]->setText(std::to_string(d.m_nPort));
        m_fields[kUser]->setText(d.m_szUser);
        // The password the device is logged in with (the secret store's).
        m_fields[kPassword]->setText(MMPublicFun::getLoginDevice(d).strPassword);
    }
}

void QXAddDeviceViewController::refuse(const std::string& key)
{
    m_refusal = key;
    QXPublicFun::showMsg(localized(key));
}

// The checks run in the order address, port, user, name, and the first failure ends the call, so
// nothing is stored until all have passed. The password is taken as typed, neither trimmed nor
// checked, and may be empty.
std::shared_ptr<QXDevice> QXAddDeviceViewController::save()
{
    m_refusal.clear();
    std::string name = trimmedField(*m_fields[kName]);
    std::string address = trimmedField(*m_fields[kAddress]);
    std::string portText = trimmedField(*m_fields[kPort]);
    std::string user = trimmedField(*m_fields[kUser]);
    int port = 0;
    // from_chars reports errors without throwing and stops at the first character that is not part
    // of the number. The test on end below therefore refuses "80a", the error code refuses an
    // empty text or a number too large for int, and the range test refuses "70000".
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (address.empty() || address.find(' ') != std::string::npos) {
        refuse("dev_add_bad_address");
        return nullptr;
    }
    if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
        refuse("dev_add_bad_port");
        return nullptr;
    }
    if (user.empty()) {
        refuse("dev_add_no_user");
        return nullptr;
    }
    if (QXPubfun::illegalCharacterInString(name)) {
        refuse("dev_add_bad_name");
        return nullptr;
    }
    if (m_edited) return saveEdited(name, address, port, user);
    auto& devices = QXConfigration::shareInstance().pDevicesArray_;
    auto device = std::make_shared<QXDevice>();
    // An empty name is allowed; the device then shows its address as its name.
    device->m_szDeviceName = name.empty() ? address : name;
    device->m_szIP = address;
    device->m_nPort = port;
    device->m_ddnsType = 3;  // logged in by its address
    device->m_szUser = user;
    device->m_szPassword = m_fields[kPassword]->text();
    // The database comes first. If it fails, the shared array has not been touched and the list
    // shows no device that was not stored.
    if (!QXDataBaseOperation::shareInstance().addDevice(device)) {
        refuse("dev_add_store_failed");
        return nullptr;
    }
    devices.push_back(device);
    return device;
}

std::shared_ptr<QXDevice> QXAddDeviceViewController::saveEdited(const std::string& name, const std::string& address,
                                                                int port, const std::string& user)
{
    // This is the shared device object itself, not a copy, so other holders see each assignment at
    // once. That is why the old values are kept in before until the database has accepted the new
    // ones.
    QXDevice& d = *m_edited;
    struct Entry {
        std::string name, address, user, password;
        int port;
    };
    const Entry before{d.m_szDeviceName, d.m_szIP, d.m_szUser, d.m_szPassword, d.m_nPort};
    d.m_szDeviceName = name.empty() ? address : name;
    d.m_szIP = address;
    d.m_nPort = port;
    d.m_szUser = user;
    d.m_szPassword = m_fields[kPassword]->text();
    // On failure all five fields go back, so the object in memory again matches what it held
    // before the save. The logout and the login update below are then skipped.
    if (!QXDataBaseOperation::shareInstance().modifyDevice(m_edited)) {
        d.m_szDeviceName = before.name;
        d.m_szIP = before.address;
        d.m_nPort = before.port;
        d.m_szUser = before.user;
        d.m_szPassword = before.password;
        refuse("dev_add_store_failed");
        return nullptr;
    }
    // The next use logs in with the new entry; a saved entry is a person's
    // new try, also when it is unchanged.
    CLoginManager::instance()->logout(d.m_szUUID.c_str());
    // The login data is built only now, after the fields have changed and the database has
    // accepted them; taken earlier, it would describe the old entry.
    TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(d);
    NameSolution::updatePreLoginDevice(&info);
    MMPublicFun::forgetRefusal(d);
    return m_edited;
}

bool QXAddDeviceViewController::textField(ui::TextField& field, ui::Range range, const std::string& replacement)
{
    // Works out the size the text would have after the edit: with 60 bytes, replacing 2 by 5 gives
    // 63 and is allowed, while 6 gives 64 and is refused. The min keeps the unsigned subtraction
    // from wrapping when the range is longer than the text.
    return field.text().size() - std::min(field.text().size(), range.length) + replacement.size() <= kMaxBytes;
}

bool QXAddDeviceViewController::textFieldShouldReturn(ui::TextField& field)
{
    // Tag 701 (name) gives 1, so the address field gets the focus. The password's tag 705 gives 5,
    // which is no field, so the keyboard focus is given up instead.
    int next = field.tag() - kFieldTagBase + 1;
    if (next >= 0 && next < kFieldCount) m_fields[static_cast<size_t>(next)]->becomeFirstResponder();
    else field.resignFirstResponder();
    return true;
}

}  // namespace talvo::app

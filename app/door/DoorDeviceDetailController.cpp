/*
 * Runs a table form that edits one door station, m_device, and writes it to the database and the
 * shared station list. itemOfRow() picks the rows from m_ddnsType, and control tags tie a row back
 * to its value. Text reaches m_device when a field ends editing, so save() ends editing first,
 * then checks the entries, looks for duplicates and stores. Push subscriptions run as work under
 * the waiting overlay, and their results go to the main thread before the form changes. An
 * nOrignalIndex below 0 means a new station.
 */
#include "app/door/DoorDeviceDetailController.h"

#include <cstdlib>

#include "app/core/AppText.h"
#include "app/core/MMPublicFun.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorPushAlarmManager.h"
#include "app/door/DoorScannerViewController.h"
#include "app/door/DoorTip.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "components/login/LoginManager.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

struct DetailItem {
    const char* title;
    int tag;
};
// The position in this array is the item number that itemOfRow() returns, and it also indexes
// mTitleArray, so reordering entries changes which value a row shows. The editing callbacks and
// swiChange() go by the tag instead, and need no row number.
constexpr DetailItem kDetailItems[8] = {
    {"dev_name", 100}, {"dev_sn", 101},       {"dev_address", 102},   {"dev_port", 103},
    {"dev_username", 104}, {"dev_password", 105}, {"fun_subscribe", 106}, {"fun_soundonly", 107},
};
constexpr size_t kSerialLimit = 96;  // bytes, exclusive

// The name field refuses these characters.
bool hasRefusedNameCharacter(const std::string& text)
{
    static const char32_t kRefused[] = {
        0x5B,   0x60,   0x7E,   0x21,   0x23,   0x24,   0x25,   0x5E,   0x26,   0x2A,   0x2B,   0x3D,
        0x7C,   0x7B,   0x7D,   0x28,   0x29,   0x27,   0x3A,   0x3B,   0x2C,   0x5C,   0x5D,   0x3C,
        0x3E,   0x2F,   0x3F,   0xFF01, 0xA5,   0x22EF, 0xFF08, 0xFF09, 0x2014, 0x3010, 0x3011, 0x2018,
        0xFF1B, 0xFF1A, 0x201D, 0x201C, 0x2019, 0x3002, 0xFF0C, 0x3001, 0xFF1F,
    };
    for (size_t pos = 0; pos < text.size();) {
        Utf8Char c = utf8At(text, pos);
        for (char32_t r : kRefused)
            if (c.code == r) return true;
        // A decoded length of 0 still moves on by one byte; without that the loop would test the
        // same position for ever.
        pos += c.length ? c.length : 1;
    }
    return false;
}

}  // namespace

DoorDeviceDetailController::~DoorDeviceDetailController()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    detachTable(m_tableView);
    // The fields were given this form as their delegate and are shared with the cells, so they are
    // cut loose here before the form is gone.
    for (auto& f : m_fields) f->setDelegate(nullptr);
}

unsigned DoorDeviceDetailController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

void DoorDeviceDetailController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The row methods and the checks dereference m_device without testing it, so a form opened
    // without a station gets a blank one before the table asks for rows.
    if (!m_device) m_device = std::make_shared<DoorDevice>();
    if (mTitleArray.empty())
        for (const DetailItem& it : kDetailItems) mTitleArray.push_back(QXPubfun::DPLocalizedString(it.title));
    setTitle(QXPubfun::DPLocalizedString("dev_add_device"));
    navigationItem().setHidesBackButton(true);
    QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_back_n", "common_nav_back_h", 0,
                                           [this] { back(); });
    QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_save_n", "common_nav_save_h", 1,
                                           [this] { save(); });
    const ui::Rect b = view().bounds();
    // The table stops 120 points above the bottom and the preview bar takes the next 56. In a view
    // 568 high the table covers 0 to 448 and the bar 448 to 504.
    m_tableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, b.width(), b.height() - 120}, ui::TableViewStyle::Plain);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view().addSubview(m_tableView);
    auto bar = std::make_shared<ui::View>(ui::Rect{0, b.height() - 120, b.width(), 56});
    bar->setBackgroundColor(MMColor::grayBgColor());
    auto preview = std::make_shared<ui::Button>(ui::Rect{5, 3, b.width() - 10, 50}, ui::ButtonType::Custom);
    preview->setTitle(QXPubfun::DPLocalizedString("dev_start_preview"), ui::kControlStateNormal);
    // Dark on the light bar: white read as a button that cannot be pressed.
    preview->setTitleColor(HexColor::common_button_text22_black(), ui::kControlStateNormal);
    preview->setTitleColor(HexColor::common_list_text22_black(), ui::kControlStateHighlighted);
    preview->addTarget([this](ui::Control&) { preViewClick(); }, ui::kControlEventTouchUpInside);
    bar->addSubview(preview);
    view().addSubview(bar);
}

void DoorDeviceDetailController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // While shown, the table gives the keyboard its height, so that the
    // rows under it can be scrolled to.
    auto& center = fd::NotificationCenter::defaultCenter();
    auto self = this->self<DoorDeviceDetailController>();
    auto above = [](DoorDeviceDetailController& form, const fd::Notification& n) {
        const auto keyboard = ui::rectFromValue(n.userInfo[ui::kKeyboardBoundsUserInfoKey]);
        // A notification without a keyboard rectangle is ignored, and the table keeps its present
        // height.
        if (!form.m_tableView || !keyboard) return;
        auto table = form.m_tableView;
        const ui::Rect b = form.view().bounds();
        // The table gets the view's height less the keyboard's, for example 568 - 216 = 352. The
        // lambda holds its own copies of the table and both rectangles, so the animation does not
        // refer to the form.
        ui::View::animate(0.2, [table, b, keyboard] {
            ui::Rect f = table->frame();
            table->setFrame({f.x(), f.y(), f.width(), b.height() - keyboard->height()});
        });
    };
    center.addObserver<DoorDeviceDetailController>(self, ui::kKeyboardDidShowNotification, {}, above);
    center.addObserver<DoorDeviceDetailController>(self, ui::kKeyboardWillChangeFrameNotification, {}, above);
    center.addObserver<DoorDeviceDetailController>(
        self, ui::kKeyboardWillHideNotification, {}, [](DoorDeviceDetailController& form, const fd::Notification&) {
            if (!form.m_tableView) return;
            ui::Rect f = form.m_tableView->frame();
            form.m_tableView->setFrame({f.x(), f.y(), f.width(), form.view().bounds().height()});
        });
    if (m_tableView) m_tableView->reloadData();
}

void DoorDeviceDetailController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    auto& center = fd::NotificationCenter::defaultCenter();
    // Undoes what viewWillAppear() registered. That method adds the three observers at each
    // showing, so without this step they would pile up when the form is covered and shown again.
    for (const char* name : {ui::kKeyboardDidShowNotification, ui::kKeyboardWillChangeFrameNotification,
                             ui::kKeyboardWillHideNotification})
        center.removeObserver(this, name);
}

// Kind 0 is reached by serial number and skips items 2 and 3, so rows 0 to 5 show items 0, 1, 4,
// 5, 6, 7. Other kinds are reached by address and skip only item 1, so rows 0 to 6 show items 0,
// 2, 3, 4, 5, 6, 7. The row count in tableView_numberOfRowsInSection() must agree with this, or
// the item would run past the end of kDetailItems.
int DoorDeviceDetailController::itemOfRow(long row) const
{
    if (m_device->m_ddnsType == 0) return row <= 1 ? static_cast<int>(row) : static_cast<int>(row) + 2;
    return row == 0 ? 0 : static_cast<int>(row) + 1;
}

// Of the eight items, a serial number station lacks address and port, which leaves 6 rows; an
// address station lacks only the serial number, which leaves 7.
long DoorDeviceDetailController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return 8 - 2 + (m_device->m_ddnsType != 0 ? 1 : 0);
}

// Makes a new cell on each call and fills it from m_device, so reloading the table discards what
// was typed but not yet copied into the station. Switch rows return early; the rest get a text
// field.
std::shared_ptr<ui::TableViewCell> DoorDeviceDetailController::tableView_cellForRowAtIndexPath(ui::TableView&,
                                                                                               ui::IndexPath indexPath)
{
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "newCell_MMDeviceDetailView");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const int item = itemOfRow(indexPath.row);
    const DetailItem& it = kDetailItems[item];
    auto title = std::make_shared<ui::Label>(ui::Rect{16, 12, 130, 24});
    title->setText(static_cast<size_t>(item) < mTitleArray.size() ? mTitleArray[static_cast<size_t>(item)]
                                                                  : QXPubfun::DPLocalizedString(it.title));
    cell->contentView().addSubview(title);
    const DoorDevice& d = *m_device;
    if (item == 6 || item == 7) {
        auto sw = std::make_shared<ui::Switch>(ui::Rect{ui::Screen::bounds().width() - 70, 8, 50, 36});
        sw->setTag(it.tag);
        sw->setOn(item == 6 ? d.m_bPushNotify : d.m_sound);
        sw->addTarget([this](ui::Control& c) { swiChange(static_cast<ui::Switch&>(c)); }, ui::kControlEventValueChanged);
        cell->contentView().addSubview(sw);
        return cell;
    }
    // The serial number field is narrower to make room for the scan button: it ends at 150 + 118 =
    // 268 and the button starts at 270. Other fields end at 300.
    const double width = item == 1 ? 118 : 150;
    auto field = std::make_shared<ui::TextField>(ui::Rect{150, item == 1 ? 6.0 : 12.0, width, item == 1 ? 36.0 : 24.0});
    field->setTag(it.tag);
    field->setTextAlignment(ui::TextAlignment::Right);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setDelegate(this);
    switch (item) {
    case 0: field->setText(d.m_szDeviceName); break;
    // Serial number and address share m_szIP; m_ddnsType tells which of the two it holds, and only
    // one of these rows is on the form at a time.
    case 1:
    case 2: field->setText(d.m_szIP); break;
    case 3:
        field->setText(std::to_string(d.m_nPort));
        field->setKeyboardType(ui::KeyboardType::NumberPad);
        break;
    case 4: field->setText(d.m_szUser); break;
    case 5:
        field->setText(d.m_szPassword);
        field->setSecureTextEntry(true);
        break;
    default: break;
    }
    cell->contentView().addSubview(field);
    // Keeping the field lets save() end its editing, rememberCurrentTextField() find its shared
    // pointer and the destructor clear its delegate.
    m_fields.push_back(field);
    if (item == 1) {
        auto scan = std::make_shared<ui::Button>(ui::Rect{270, 8, 32, 32});
        scan->setImage(ui::Image::imageNamed("cameralist_body_scanning_n"), ui::kControlStateNormal);
        scan->setTag(201);
        scan->addTarget([this](ui::Control&) { imageBtnClickEvent(); }, ui::kControlEventTouchUpInside);
        cell->contentView().addSubview(scan);
    }
    return cell;
}

// Decides whether an edit may enter the field, by the field's tag. Lengths are in bytes, not
// characters, so a name of three-byte characters reaches the limit of 76 after 25 of them. A
// serial number may grow to 95 bytes, as an address may, though one test is written with < and the
// other with <=.
bool DoorDeviceDetailController::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    // Deletions pass whatever the field holds, so text that is already too long can still be
    // shortened.
    if (replacement.empty() || replacement == "\n") return true;
    const size_t length = field.text().size() + replacement.size();
    switch (field.tag()) {
    case 100: return length <= 76 && !hasRefusedNameCharacter(replacement);
    case 101: return length < kSerialLimit;
    case 102: return length <= 95;
    case 103: return length <= 6 && replacement.find_first_of("0123456789\n") != std::string::npos;
    case 104:
    case 105: return length <= 32;
    default: return true;
    }
}

void DoorDeviceDetailController::textFieldDidBeginEditing(ui::TextField& field)
{
    rememberCurrentTextField(field);
}

// The callback brings only a reference, while currentTextField needs a weak pointer, so the owner
// is looked up in m_fields by address. A field that is not found there leaves the earlier one
// remembered.
void DoorDeviceDetailController::rememberCurrentTextField(ui::TextField& field)
{
    for (const auto& f : m_fields)
        if (f.get() == &field) currentTextField = f;
}

// This is the step that carries typed text into m_device. Name, address, port and user lose their
// surrounding blanks; serial number and password are kept exactly as typed. A port with no leading
// number becomes 0, which checkEmptyDeviceInfo() then refuses.
void DoorDeviceDetailController::textFieldDidEndEditing(ui::TextField& field)
{
    switch (field.tag()) {
    case 100: m_device->m_szDeviceName = trimmed(field.text()); break;
    case 101: m_device->m_szIP = field.text(); break;
    case 102: m_device->m_szIP = trimmed(field.text()); break;
    case 103: m_device->m_nPort = std::atoi(trimmed(field.text()).c_str()); break;
    case 104: m_device->m_szUser = trimmed(field.text()); break;
    case 105: m_device->m_szPassword = field.text(); break;
    default: break;
    }
}

bool DoorDeviceDetailController::textFieldShouldReturn(ui::TextField& field)
{
    if (field.returnKeyType() == ui::ReturnKeyType::Done) field.resignFirstResponder();
    return true;
}

// The sound switch only changes m_device and waits for save(). The push switch of a stored station
// acts at once, because the subscription has to change along with the flag.
void DoorDeviceDetailController::swiChange(ui::Switch& sender)
{
    const bool on = sender.isOn();
    if (sender.tag() == 107) {
        m_device->m_sound = on;
        return;
    }
    if (sender.tag() != 106) return;
    std::weak_ptr<ui::Switch> weakSwitch = sender.self<ui::Switch>();
    // Without a device token no subscription is tried, and the switch is put back to where it
    // stood.
    if (QXConfigration::shareInstance().deviceToken().empty()) {
        doorTip("push_push_failed");
        sender.setOn(!on);
        return;
    }
    // A new station only notes the wish here; saveAfterSubscribe() subscribes it once the entries
    // have passed the checks.
    if (nOrignalIndex < 0) {
        m_device->m_bPushNotify = on;
        return;
    }
    // The work holds the station strongly but the form and the switch weakly, so the request can
    // finish after the form has closed, and the form is not kept alive by it.
    auto device = m_device;
    std::weak_ptr<DoorDeviceDetailController> weak = self<DoorDeviceDetailController>();
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak, weakSwitch, device, on] {
            // The tip names the cause: a failure that does not say why leaves
            // the person guessing.
            std::string cause;
            const bool ok = on ? DoorPushAlarmManager::subscribePushForVTO(device, &cause)
                               : DoorPushAlarmManager::unsubscribePushForVTO(device, &cause);
            // Shown in the waiting overlay, which stays for the tip's second.
            if (!ok) doorTip(on ? "push_push_failed" : "push_cancel_push_failed", cause);
            fd::dispatchAsyncMain([weak, weakSwitch, ok, on] {
                auto self = weak.lock();
                if (!self) return;
                if (ok) {
                    // The flag changes only after the request succeeded and is stored straight
                    // away, so leaving the form without saving does not lose it.
                    self->m_device->m_bPushNotify = on;
                    self->saveDB();
                    return;
                }
                // The request failed and m_bPushNotify was never changed, so the switch goes back
                // to agree with it. A table reload may have replaced the switch meanwhile, hence
                // the weak pointer.
                if (auto sw = weakSwitch.lock()) sw->setOn(!on);
            });
        },
        true, nullptr);
}

// Reports only the first fault found, in the order of the rows. The port must lie in 1 to 65535
// for both kinds: a serial number station shows no port row, so the port it was opened with has to
// be in range already. An empty password is accepted.
bool DoorDeviceDetailController::checkEmptyDeviceInfo() const
{
    const DoorDevice& d = *m_device;
    const char* key = nullptr;
    if (d.m_szDeviceName.empty()) key = "dev_msg_name_null";
    else if (d.m_szIP.empty()) key = d.m_ddnsType == 0 ? "dev_msg_sn_null" : "dev_msg_ip_null";
    else if (d.m_nPort < 1 || d.m_nPort > 65535) key = "dev_msg_port_invalid";
    else if (d.m_szUser.empty()) key = "dev_msg_username_null";
    if (!key) return true;
    doorTip(key);
    return false;
}

// An equal name alone counts as a match; otherwise address, port and kind must all be equal. The
// station's own stored entry can match too, and save() accepts that index.
int64_t DoorDeviceDetailController::checkEffectiveDevice() const
{
    const auto& devices = DoorDataCenter::shareInstance().doorDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i]) continue;
        const DoorDevice& o = *devices[i];
        if (o.m_szDeviceName == m_device->m_szDeviceName ||
            (o.m_szIP == m_device->m_szIP && o.m_nPort == m_device->m_nPort && o.m_ddnsType == m_device->m_ddnsType))
            return static_cast<int64_t>(i);
    }
    return -1;
}

void DoorDeviceDetailController::save()
{
    // Ending the editing makes textFieldDidEndEditing() copy the last typed text into m_device. It
    // has to come before the checks, which read m_device and not the fields.
    if (auto field = currentTextField.lock(); field && field->isFirstResponder()) field->resignFirstResponder();
    for (const auto& field : m_fields)
        if (field->isFirstResponder()) field->resignFirstResponder();
    if (!checkEmptyDeviceInfo()) return;
    const int64_t match = checkEffectiveDevice();
    // A new station (-1) passes only when nothing matches. A stored station at index 3 passes with
    // match 3, its own entry, or with -1, when its name and address have both changed; match 1 is
    // refused as another station.
    if (match != nOrignalIndex && !(nOrignalIndex >= 0 && match < 0)) {
        doorTip("dev_msg_dev_exsit");
        return;
    }
    saveAfterSubscribe();
}

void DoorDeviceDetailController::refreshLogin()
{
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(*m_device);
    NameSolution::updatePreLoginDevice(&info);
}

// A new station with push switched on is subscribed first and stored only if that worked, so this
// method returns before the outcome is known. Other stations are logged in afresh, stored and left
// in one go.
void DoorDeviceDetailController::saveAfterSubscribe()
{
    if (nOrignalIndex < 0 && m_device->m_bPushNotify) {
        auto device = m_device;
        std::weak_ptr<DoorDeviceDetailController> weak = self<DoorDeviceDetailController>();
        QXHudPrecess::sharedInstance().showWaiting(
            "",
            [weak, device] {
                std::string cause;
                const bool ok = DoorPushAlarmManager::subscribePushForVTO(device, &cause);
                // Shown in the waiting overlay, which stays for the tip's
                // second; the form then offers saving without alarm messages.
                if (!ok) doorTip("push_push_failed", cause);
                fd::dispatchAsyncMain([weak, ok] {
                    auto self = weak.lock();
                    if (!self) return;
                    // A refused subscription is never stored. If storing itself fails, saveDB()
                    // has shown its own tip and the form stays open.
                    if (ok && self->saveDB()) {
                        self->back();
                        return;
                    }
                    if (!ok) {
                        // With the flag cleared and the switch redrawn as off, the next save()
                        // takes the direct path below and needs no subscription.
                        self->m_device->m_bPushNotify = false;
                        self->m_tableView->reloadData();
                    }
                });
            },
            true, nullptr);
        return;
    }
    refreshLogin();
    if (saveDB()) back();
}

// Writes the database first and touches the shared list only on success, so the two do not drift
// apart. A new station is appended; a changed one takes the place at nOrignalIndex, provided that
// index still lies within the list.
bool DoorDeviceDetailController::saveDB()
{
    auto& store = DoorDataBaseOperation::shareInstance();
    auto& devices = DoorDataCenter::shareInstance().doorDevices();
    bool ok;
    if (nOrignalIndex < 0) {
        ok = store.addDeviceForDoor(m_device);
        if (ok) devices.push_back(m_device);
    } else {
        ok = store.modifyDeviceForDoor(m_device);
        if (ok && static_cast<size_t>(nOrignalIndex) < devices.size())
            devices[static_cast<size_t>(nOrignalIndex)] = m_device;
    }
    // A station the table did not take stays on the form: leaving would
    // report it saved and lose it at the next launch.
    if (!ok) {
        doorTip("common_msg_operate_failed");
        return false;
    }
    return true;
}

void DoorDeviceDetailController::preViewClick()
{
    // back() reads this flag, so it must be set before save(), which may call back() directly.
    m_bPreView = true;
    refreshLogin();
    save();
}

void DoorDeviceDetailController::back()
{
    // The delegate is told before the form is popped, and only when the preview button was used.
    // If the delegate is already gone, the form just closes.
    if (m_bPreView)
        if (auto d = delegate.lock()) d->notifyLiveViewControllerPlay(m_device);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void DoorDeviceDetailController::imageBtnClickEvent()
{
    const auto status = fd::Permissions::status(fd::Permission::Camera);
    // Only a refusal already on record stops here; a camera permission not yet asked for goes on
    // to the scanner.
    if (status == fd::AuthorizationStatus::Restricted || status == fd::AuthorizationStatus::Denied) {
        doorTip("access_deny_photos");
        return;
    }
    auto scanner = std::make_shared<DoorScannerViewController>();
    scanner->setDelegate(self<DoorDeviceDetailController>());
    presentViewController(scanner, true);
}

void DoorDeviceDetailController::scannerFinishResult(const std::string& text)
{
    // The scan goes straight into the station, and the reload rebuilds the serial number field
    // from it.
    m_device->m_szIP = text;
    if (m_tableView) m_tableView->reloadData();
}

}  // namespace talvo::app

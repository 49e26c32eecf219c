/*
 * Lists the stored devices, checks each by a login and offers actions on the row tapped.
 * refreshStates opens a numbered round: it marks the rows, runs the checks in the background and
 * takes their answers on the main queue as long as no newer round has begun. Row heights and row
 * texts both come from stateOf, so a change of state is followed by a table reload. The sheet's
 * entries call back into the page, and loginAgain and a successful deleteDevice end in a new
 * round. The devices live in QXConfigration's array, which the page reads afresh instead of
 * keeping a copy.
 */
#include "app/shell/QXCompositeDeviceManagerViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXPublicFun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/shell/DevicePages.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXAddDeviceViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "components/login/LoginManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// A reference to the shared array itself, so a row number may no longer fit after a deletion, and
// an entry may be null. The row methods check both before they use an entry.
const std::vector<std::shared_ptr<QXDevice>>& storedDevices() { return QXConfigration::shareInstance().pDevicesArray_; }

// A device without a name goes by its address, so the row, the sheet and the delete question still
// have a title.
std::string nameOf(const QXDevice& device) { return device.m_szDeviceName.empty() ? device.m_szIP : device.m_szDeviceName; }

// A device row: its name, its address and, under them, its state in as many
// lines as it takes, so that a failure's cause is read whole.
class DeviceRowCell : public ui::TableViewCell {
public:
    static constexpr double kTop = 9, kSide = 15, kBottom = 9, kMinHeight = 56, kStateSize = 13;
    static constexpr int kStateTag = 9501;

    // The identifier must equal the one tableView_cellForRowAtIndexPath asks for, or no cell would
    // be reused.
    DeviceRowCell() : TableViewCell(ui::TableViewCellStyle::Subtitle, "DeviceRow")
    {
        styleListCell(*this);
        textLabel().setTextColor(ui::Color::blackColor());
        // Starts in the last point of a row of the least height, at 56 - 1 = 55; the flexible top
        // margin keeps it at the bottom when a long state makes the row taller.
        auto line = dividingLine(ui::Rect(0, kMinHeight - 1, frame().width(), 1));
        line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        addSubview(line);
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        m_state = std::make_shared<ui::Label>();
        m_state->setTag(kStateTag);
        // Zero means no limit on lines, so a long cause wraps instead of being cut.
        m_state->setNumberOfLines(0);
        m_state->setFont(ui::Font::systemFontOfSize(kStateSize));
        m_state->setBackgroundColor(ui::Color::clearColor());
        contentView().addSubview(m_state);
    }

    void setState(const std::string& text, bool failed)
    {
        m_state->setText(text);
        m_state->setTextColor(failed ? kFailed : HexColor::common_label_text22_black());
        // The state label's height and the title's position depend on the text, so a cell that
        // gets a new state has to be laid out again.
        setNeedsLayout();
    }

    // The row's height for the state text in a table of the width.
    static double heightFor(double tableWidth, const std::string& state)
    {
        // The table asks for heights before it has a cell, so these fonts stand for the title's
        // and the address's. If the cell's fonts change, these must follow or the lines will not
        // fit the row.
        const ui::Font title = ui::Font::systemFontOfSize(16), detail = ui::Font::systemFontOfSize(12);
        const double text = title.lineHeight() + detail.lineHeight() +
                            (state.empty() ? 0 : stateFont().boundingSize(state, stateWidth(tableWidth)).height);
        // With title and address lines of 19.1 and 14.3 and no state, 9 + 33.4 + 9 = 51.4 is
        // raised to 56. One state line of 15.5 makes it 66.9, rounded up to 67 so that no fraction
        // of a line is lost.
        return std::max(kMinHeight, std::ceil(kTop + text + kBottom));
    }

    void layoutSubviews() override
    {
        // The base class places the title and the address first; the code below keeps their x,
        // width and height and changes only y, stacking them with the state.
        TableViewCell::layoutSubviews();
        // The same width rule as in heightFor, so the text wraps here as it was measured there. A
        // row 320 wide leaves 320 - 30 - 20 = 270.
        const double width = stateWidth(frame().width());
        ui::Label& title = textLabel();
        // Without a state the title stays where the base class put it; with one, the stack starts
        // at the top margin to make room below.
        double y = m_state->text().empty() ? title.frame().y() : kTop;
        title.setFrame(ui::Rect(title.frame().x(), y, title.frame().width(), title.frame().height()));
        y += title.frame().height();
        if (auto* detail = detailTextLabel()) {
            detail->setFrame(ui::Rect(detail->frame().x(), y, detail->frame().width(), detail->frame().height()));
            y += detail->frame().height();
        }
        m_state->setFrame(
            ui::Rect(kSide, y, width, m_state->text().empty() ? 0 : stateFont().boundingSize(m_state->text(), width).height));
    }

private:
    // Measuring must use the font size the constructor gives the label, or the row would cut the
    // text or leave a gap.
    static ui::Font stateFont() { return ui::Font::systemFontOfSize(kStateSize); }
    // Beside the disclosure mark.
    static double stateWidth(double rowWidth) { return std::max(0.0, rowWidth - 2 * kSide - 20); }
    static inline const ui::Color kFailed = ui::Color::rgb(0xb03a2e);
    std::shared_ptr<ui::Label> m_state;
};

}  // namespace

void QXCompositeDeviceManagerViewController::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    ui::View& root = view();
    // The page serves as both data source and delegate of the table. The label for the empty list
    // is kept because the row count decides whether it shows.
    auto list = addListWithEmptyText(root, this, this, localized("dev_list_empty"));
    m_table = list.table;
    m_empty = list.empty;

    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_add_n", "common_nav_add_h", 1, [weak] {
        if (auto page = std::dynamic_pointer_cast<QXCompositeDeviceManagerViewController>(weak.lock())) page->addDevice();
    });
}

void QXCompositeDeviceManagerViewController::viewWillAppear(bool animated)
{
    QXSecondLevelViewController::viewWillAppear(animated);
    // Runs on each appearance, so a device added or edited on a pushed form is listed and checked
    // when the user comes back.
    refreshStates();
}

std::string QXCompositeDeviceManagerViewController::stateOf(const QXDevice& device) const
{
    // Looked up by identifier rather than by row, so a state stays with its device when rows move.
    auto it = m_states.find(device.m_szUUID);
    return it == m_states.end() ? std::string() : it->second;
}

void QXCompositeDeviceManagerViewController::refreshStates()
{
    // Each check carries the number of its round. If round 5 starts while a check of round 4 still
    // runs, the late answer compares 4 with 5 and is dropped, so it cannot overwrite the newer
    // state.
    uint64_t round = ++m_round;
    m_states.clear();
    const auto& check = devicePages().checkDevice;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    m_kept.clear();
    for (const auto& device : storedDevices()) {
        // Without a check function, rows keep an empty state and show only name and address.
        if (!device || !check) continue;
        // A device that refused this entry's user or password is not asked
        // again by itself: each wrong attempt counts toward locking the user.
        if (auto code = MMPublicFun::keptRefusal(*device)) {
            // Membership here is what makes the row's sheet offer a new login; the text below says
            // why the device was not asked.
            m_kept.insert(device->m_szUUID);
            m_states[device->m_szUUID] =
                QXPublicFun::failureWithCause(MMPublicFun::getErrDescription(*code), localized("dev_list_state_not_retried"));
            continue;
        }
        m_states[device->m_szUUID] = localized("dev_list_state_checking");
        // The login may take long, so it runs off the main queue. The task holds its own copies of
        // the device pointer and of the check function, so both outlast a deletion from the list.
        fd::dispatchGlobalAsync([weak, round, device, check] {
            std::string cause = check(*device);
            // The states, the kept set and the table are touched only back on the main queue, so
            // they need no lock.
            fd::dispatchAsyncMain([weak, round, device, cause] {
                auto page = std::dynamic_pointer_cast<QXCompositeDeviceManagerViewController>(weak.lock());
                if (!page || page->m_round != round) return;
                // An empty cause means that the login succeeded.
                page->m_states[device->m_szUUID] = cause.empty() ? localized("dev_list_state_online") : cause;
                // Refused for its credentials just now: the sheet offers a new
                // try at once (the row keeps this reason).
                if (MMPublicFun::keptRefusal(*device)) page->m_kept.insert(device->m_szUUID);
                // The whole table reloads because a cause of several lines changes the row's
                // height as well as its text.
                if (page->m_table) page->m_table->reloadData();
            });
        });
    }
    // Shows the checking and refused texts at once, before the first answer arrives.
    if (m_table) m_table->reloadData();
}

void QXCompositeDeviceManagerViewController::addDevice()
{
    push(std::make_shared<QXAddDeviceViewController>());
}

void QXCompositeDeviceManagerViewController::push(std::shared_ptr<ui::ViewController> page)
{
    // A null page, or a manager page that is in no navigation stack, makes this do nothing, so the
    // callers need not test for either.
    if (!page) return;
    if (auto* navigation = navigationController()) navigation->pushViewController(std::move(page), true);
}

void QXCompositeDeviceManagerViewController::loginAgain(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return;
    // Must come before refreshStates, which would find the refusal still kept and skip the device
    // again. The new round checks the other devices too.
    MMPublicFun::forgetRefusal(*device);
    refreshStates();
}

void QXCompositeDeviceManagerViewController::openRemoteConfig(const std::shared_ptr<QXDevice>& device)
{
    // The page makers come from devicePages(); where one is not set, its entry in the sheet does
    // nothing. The next two methods work the same way.
    if (const auto& make = devicePages().makeRemoteConfigPage) push(make(device));
}

void QXCompositeDeviceManagerViewController::openChannelList(const std::shared_ptr<QXDevice>& device)
{
    if (const auto& make = devicePages().makeChannelListPage) push(make(device));
}

void QXCompositeDeviceManagerViewController::openPassword(const std::shared_ptr<QXDevice>& device)
{
    if (const auto& make = devicePages().makePasswordPage) push(make(device));
}

void QXCompositeDeviceManagerViewController::editDevice(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return;
    auto form = std::make_shared<QXAddDeviceViewController>();
    // Given before the push, so the form knows which device it edits by the time it appears;
    // addDevice pushes the same form without one.
    form->setEditedDevice(device);
    push(form);
}

void QXCompositeDeviceManagerViewController::askDeleteDevice(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return;
    auto question = ui::AlertController::alertControllerWithTitle(nameOf(*device), localized("dev_delete_question"),
                                                                  ui::AlertControllerStyle::Alert);
    question->addAction(ui::AlertAction::actionWithTitle(localized("common_cancel"), ui::AlertActionStyle::Cancel, nullptr));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The action holds the device itself, not its row, so the answer applies to the device asked
    // about even if the list has changed meanwhile.
    question->addAction(ui::AlertAction::actionWithTitle(
        localized("dev_menu_delete"), ui::AlertActionStyle::Destructive, [weak, device](ui::AlertAction&) {
            if (auto page = std::dynamic_pointer_cast<QXCompositeDeviceManagerViewController>(weak.lock()))
                page->deleteDevice(device);
        }));
    presentViewController(question, true);
}

// The argument must be the caller's own pointer, as the question's action passes it, and not an
// element of the device array: it is still read after the erase.
void QXCompositeDeviceManagerViewController::deleteDevice(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return;
    // The database goes first: if it fails, the list, the login and any kept refusal stay as they
    // were and the user gets a message.
    if (!QXDataBaseOperation::shareInstance().deleteDevice(device)) {
        QXPublicFun::showMsg(localized("common_msg_operate_failed"));
        return;
    }
    // The database leaves the list to its caller.
    auto& devices = QXConfigration::shareInstance().pDevicesArray_;
    // Compares pointers, so only entries for this very object go, not another one with equal
    // fields.
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
    CLoginManager::instance()->logout(device->m_szUUID.c_str());
    MMPublicFun::forgetRefusal(*device);
    // Its channels and outputs name it back: the lists go, or the gone
    // device and they would keep each other.
    device->m_Channels.clear();
    device->m_arrayAlarmout.clear();
    refreshStates();
}

long QXCompositeDeviceManagerViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    long count = static_cast<long>(storedDevices().size());
    // The table asks for the count on each reload, so the empty text follows the list from here
    // without a separate update.
    if (m_empty) m_empty->setHidden(count > 0);
    return count;
}

double QXCompositeDeviceManagerViewController::tableView_heightForRowAtIndexPath(ui::TableView& table,
                                                                                 ui::IndexPath indexPath)
{
    const auto& devices = storedDevices();
    size_t row = static_cast<size_t>(indexPath.row);
    // A row past the end or a null entry counts as having no state and gets the least height.
    const std::string state = row < devices.size() && devices[row] ? stateOf(*devices[row]) : std::string();
    return DeviceRowCell::heightFor(table.frame().width(), state);
}

std::shared_ptr<ui::TableViewCell> QXCompositeDeviceManagerViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<DeviceRowCell>(table.dequeueReusableCellWithIdentifier("DeviceRow"));
    if (!cell) cell = std::make_shared<DeviceRowCell>();
    const auto& devices = storedDevices();
    size_t row = static_cast<size_t>(indexPath.row);
    if (row < devices.size() && devices[row]) {
        const QXDevice& device = *devices[row];
        cell->textLabel().setText(nameOf(device));
        if (auto* detail = cell->detailTextLabel()) detail->setText(device.m_szIP + ":" + std::to_string(device.m_nPort));
        const std::string state = stateOf(device);
        // States are kept as display texts, so a failure is recognised by being none of the calm
        // ones. A new neutral text has to be added here, or its rows will show in the failure
        // colour.
        const bool calm = state.empty() || state == localized("dev_list_state_online") ||
                          state == localized("dev_list_state_checking");
        cell->setState(state, !calm);
    }
    return cell;
}

void QXCompositeDeviceManagerViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const auto& devices = storedDevices();
    size_t row = static_cast<size_t>(indexPath.row);
    if (row >= devices.size() || !devices[row]) return;
    // A pointer of its own, because the array may change while the sheet is open.
    std::shared_ptr<QXDevice> device = devices[row];
    auto sheet = ui::AlertController::alertControllerWithTitle(nameOf(*device), "", ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    using Open = void (QXCompositeDeviceManagerViewController::*)(const std::shared_ptr<QXDevice>&);
    // Adds one sheet entry that calls the given method on the device. The helper itself captures
    // by reference and is used only within this method, while the action it creates outlives the
    // call and therefore holds copies.
    auto entry = [&](const char* key, Open open) {
        sheet->addAction(ui::AlertAction::actionWithTitle(localized(key), ui::AlertActionStyle::Default,
                                                          [weak, device, open](ui::AlertAction&) {
                                                              auto page = std::dynamic_pointer_cast<
                                                                  QXCompositeDeviceManagerViewController>(weak.lock());
                                                              if (page) ((*page).*open)(device);
                                                          }));
    };
    // Only a refused device gets this entry, and it comes first; the others were already asked in
    // the current round.
    if (m_kept.count(device->m_szUUID) != 0)
        entry("dev_menu_login_again", &QXCompositeDeviceManagerViewController::loginAgain);
    entry("dev_menu_remote_config", &QXCompositeDeviceManagerViewController::openRemoteConfig);
    entry("dev_menu_channels", &QXCompositeDeviceManagerViewController::openChannelList);
    entry("dev_menu_password", &QXCompositeDeviceManagerViewController::openPassword);
    entry("dev_menu_edit", &QXCompositeDeviceManagerViewController::editDevice);
    entry("dev_menu_delete", &QXCompositeDeviceManagerViewController::askDeleteDevice);
    sheet->addAction(ui::AlertAction::actionWithTitle(localized("common_cancel"), ui::AlertActionStyle::Cancel, nullptr));
    presentViewController(sheet, true);
}

}  // namespace talvo::app

/*
 * Edits a device's flash light schedule, meaning a switch, a set of weekdays and one time range,
 * in a working copy, m_config. GetConfig fills that copy and has to run before viewDidLoad, which
 * derives the day text and the two displayed times from it once. From then on the switch, the week
 * picker and the time chooser write their results into m_config. Nothing reaches the device until
 * saveSetting sends a snapshot from a worker thread; saveEnded then reports the outcome on the
 * main thread.
 */
#include "app/config/RemoteConfigView/QXFlashLightConfigViewController.h"

#include <cstdio>
#include <ctime>
#include <strings.h>

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXHudPrecess.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Overlay.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// Sunday comes first because the position here is also the day index of timeSheet: viewDidLoad
// pairs boxData[d] with timeSheet[d][0]. Reordering the keys would put the wrong name on a day.
const char* const kFlashDayKeys[7] = {"sun_week", "mon_week", "tue_week", "wed_week", "thu_week", "fri_week", "sat_week"};

// Outcome of a save, carried as an int from the worker thread to saveEnded. kNoLogin is also the
// result when the page has no device.
enum SaveResult { kSaved, kSaveFailed, kNoLogin };

}  // namespace

QXFlashLightConfigViewController::QXFlashLightConfigViewController()
{
    setTitle(localized("remote_type_alarm_light"));
}

// m_config is replaced only after a successful read, so a failed one leaves the earlier values
// alone. m_pDevice is set as soon as there is a login handle, even if the read then fails. A null
// device counts as a failure with an empty cause. m_loaded later decides whether the table has
// sections and whether saveSetting sends anything.
bool QXFlashLightConfigViewController::GetConfig(const std::shared_ptr<QXDevice>& device)
{
    bool ok = false;
    std::string cause;
    if (device) {
        DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
        if (hold) {
            m_pDevice = device;
            InterFlashLightConfig read{};
            ok = QXConfigDeviceAlarmInfo::getFlashlightConfig(read, [](const std::string&) {}, hold.handle());
            if (ok) m_config = read;
            else cause = notSentCause();
        } else {
            cause = hold.error();
        }
    }
    m_loaded = ok;
    m_failure = ok ? std::string() : readFailureText(cause);
    if (!ok) QXMsgCenter::PushMsg(m_failure);
    return ok;
}

void QXFlashLightConfigViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The page owns the time buttons made below, so their callbacks hold it weakly; a strong
    // reference would form a cycle and keep the page from being freed.
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->cancel();
    });
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->saveSetting();
    });
    sourceArr = {localized("remote_enable"), localized("common_title_date"), localized("common_title_time")};
    // Starts again from the seven plain day names: the loop below needs Sunday at index 0, before
    // ensureAllEntry shifts the list by one.
    boxData.clear();
    for (const char* key : kFlashDayKeys) boxData.push_back(localized(key));

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_startTime = std::make_shared<Talvo::Mobile::TimeInfo>();
    m_startTime->year = local.tm_year + 1900 + 1;
    m_startTime->month = local.tm_mon + 1;
    m_startTime->day = local.tm_mday;
    // A separate object, not a second pointer to the start, so changing one time leaves the other
    // as it was. The 23:59 remains as the end when no day is switched on.
    m_endTime = std::make_shared<Talvo::Mobile::TimeInfo>(*m_startTime);
    m_endTime->hour = 23;
    m_endTime->minute = 59;
    m_selectedWeekDesc.clear();
    bool first = true;
    // Mask 1 in section 0 marks a chosen day. Each chosen day adds its name, but the first one
    // alone supplies the displayed times. With Monday 08:00 to 18:00 and Wednesday 09:00 to 17:00,
    // d = 1 sets the range to 08:00 to 18:00, d = 3 adds its name, and the text becomes the two
    // names joined by a comma.
    for (int d = 0; d < 7; ++d) {
        const InterTimeSection& s = m_config.setTime.timeSheet[d][0];
        if (s.mask != 1) continue;
        m_selectedWeekDesc += boxData[std::size_t(d)] + ",";
        if (first) {
            first = false;
            m_startTime->hour = s.startHour;
            m_startTime->minute = s.startMinute;
            m_endTime->hour = s.endHour;
            m_endTime->minute = s.endMinute;
        }
    }
    // Drops the last comma. The test is needed because pop_back on an empty string is undefined.
    if (!m_selectedWeekDesc.empty()) m_selectedWeekDesc.pop_back();

    auto makeButton = [&](ui::Rect frame, bool start) {
        auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
        button->setTitleColor(HexColor::common_button_text22_black(), ui::kControlStateNormal);
        button->addTarget(
            [self, start](ui::Control&) {
                if (auto page = self()) start ? page->startTimeClicked() : page->endTimeClicked();
            },
            ui::kControlEventTouchUpInside);
        return button;
    };
    startTimeBtn = makeButton(ui::Rect(140, 0, 80, 44), true);
    endTimeBtn = makeButton(ui::Rect(210, 0, 70, 44), false);
    // The titles are built from m_startTime and m_endTime, so this has to follow the loop that
    // fills them.
    startTimeBtn->setTitle(startTitle(), ui::kControlStateNormal);
    endTimeBtn->setTitle(endTitle(), ui::kControlStateNormal);

    contentTable = std::make_shared<ui::TableView>(ui::Rect(0, 0, screenShortSide(), screenLongSide() - 64),
                                                   ui::TableViewStyle::Grouped);
    contentTable->setDataSource(this);
    contentTable->setDelegate(this);
    contentTable->setBackgroundView(nullptr);
    contentTable->setBackgroundColor(HexColor::colour_list_background_n());
    contentTable->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    view().addSubview(contentTable);
    showReadFailure(*this, *contentTable, m_loaded ? std::string() : m_failure);
}

long QXFlashLightConfigViewController::numberOfSectionsInTableView(ui::TableView&)
{
    // Without the device's values there is nothing to show or save.
    return m_loaded ? 2 : 0;
}

// Pads to two digits, so hour 7 and minute 5 give 07:05. The casts make the arguments match %lu
// whatever integer type the fields have.
std::string QXFlashLightConfigViewController::startTitle() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lu:%02lu  ~", (unsigned long)m_startTime->hour, (unsigned long)m_startTime->minute);
    return text;
}

std::string QXFlashLightConfigViewController::endTitle() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lu:%02lu", (unsigned long)m_endTime->hour, (unsigned long)m_endTime->minute);
    return text;
}

std::optional<std::string> QXFlashLightConfigViewController::tableView_titleForHeaderInSection(ui::TableView&, long section)
{
    if (section == 1) return localized("common_title_time");
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> QXFlashLightConfigViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    // A fresh cell is built on each call. Edits survive a reload because the contents come from
    // m_config, m_selectedWeekDesc and the two long-lived time buttons.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "FlashLightCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Row plus section indexes sourceArr: section 0 row 0 gives 0, the enable title; section 1
    // rows 0 and 1 give 1 and 2, the date and time titles.
    const std::size_t title = std::size_t(indexPath.row + indexPath.section);
    if (title < sourceArr.size()) cell->textLabel().setText(sourceArr[title]);
    (void)table;
    auto self = weakPage(*this);
    if (indexPath.section == 0) {
        enableSwitch = std::make_shared<ui::Switch>(ui::Rect(210, 8, 70, 30));
        enableSwitch->setOn(m_config.enable);
        enableSwitch->addTarget(
            [self](ui::Control& control) {
                if (auto page = self()) page->flashLightEnable(static_cast<ui::Switch&>(control).isOn());
            },
            ui::kControlEventValueChanged);
        cell->contentView().addSubview(enableSwitch);
    } else if (indexPath.row == 0) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        m_dayLabel = std::make_shared<ui::Label>(ui::Rect(60, 0, 200, 44));
        m_dayLabel->setTag(kDayLabelTag);
        m_dayLabel->setBackgroundColor(ui::Color::clearColor());
        m_dayLabel->setTextAlignment(ui::TextAlignment::Right);
        m_dayLabel->setText(m_selectedWeekDesc);
        cell->contentView().addSubview(m_dayLabel);
    } else {
        // The same two buttons serve every build of this row, so they leave the previous cell
        // before joining the new one.
        startTimeBtn->removeFromSuperview();
        endTimeBtn->removeFromSuperview();
        cell->contentView().addSubview(startTimeBtn);
        cell->contentView().addSubview(endTimeBtn);
    }
    return cell;
}

// Puts the "all" entry in front of the day names unless it is already there, so repeated calls add
// it once. Afterwards day d sits at boxData[d + 1], which both the picker setup and the reading of
// its result rely on.
void QXFlashLightConfigViewController::ensureAllEntry()
{
    const std::string whole = localized("whole_all");
    if (boxData.empty() || strcasecmp(boxData.front().c_str(), whole.c_str()) != 0) boxData.insert(boxData.begin(), whole);
}

void QXFlashLightConfigViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 1 || indexPath.row != 0) return;
    auto picker = std::make_shared<QXWeekViewController>(ui::TableViewStyle::Plain);
    picker->setTitle(localized("common_title_date"));
    picker->setDelegate(this);
    ensureAllEntry();
    picker->addDataSource(boxData);
    // Index 0 is right only because ensureAllEntry has just run.
    picker->setAllSelectionIndex(0);
    picker->setSelectionByObject(m_selectedWeekDesc);
    if (auto* navigation = navigationController()) navigation->pushViewController(picker, true);
}

void QXFlashLightConfigViewController::weekController_didSelectWeekFinished(QXWeekViewController&,
                                                                            const std::vector<std::string>& days)
{
    ensureAllEntry();
    // Only the seven day names count; the all row's text never does.
    std::string desc;
    // All days are switched off first, so a day missing from the returned list ends up off. Hours
    // and minutes are not touched here.
    for (int d = 0; d < 7; ++d) m_config.setTime.timeSheet[d][0].mask = 0;
    for (const std::string& name : days) {
        const std::string day = trimmed(name);
        // Starts at 1 to pass over the "all" entry; entry i belongs to timeSheet[i - 1], so Monday
        // at i = 2 sets day 1.
        for (std::size_t i = 1; i < boxData.size() && i <= 7; ++i)
            if (boxData[i] == day) {
                // The mask doubles as a record of days already seen, so a name returned twice
                // enters the text once.
                if (m_config.setTime.timeSheet[i - 1][0].mask != 1) desc += day + ",";
                m_config.setTime.timeSheet[i - 1][0].mask = 1;
            }
    }
    if (!desc.empty()) desc.pop_back();
    m_selectedWeekDesc = desc;
    if (m_dayLabel) m_dayLabel->setText(desc);
}

void QXFlashLightConfigViewController::startTimeClicked()
{
    openChooser(true);
}

void QXFlashLightConfigViewController::endTimeClicked()
{
    openChooser(false);
}

// Shared by both time buttons. The opposite end of the range becomes the limit: with 08:00 to
// 18:00, choosing a start passes 18:00 as the maximum, and choosing an end passes 08:00 as the
// minimum. On a tablet it returns without opening anything.
void QXFlashLightConfigViewController::openChooser(bool start)
{
    if (fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet) return;
    // The previous chooser's view may still be attached, since a background tap only fades it out;
    // without this, views would pile up on the page.
    if (m_funPopover) m_funPopover->view().removeFromSuperview();
    m_funPopover = std::make_shared<QXChooseTimeViewController_Phone>();
    ui::View& chooserView = m_funPopover->view();
    chooserView.setFrame(view().bounds());
    view().addSubview(m_funPopover->sharedView());
    m_funPopover->setDelegate(this);
    if (start)
        m_funPopover->setMaxData(*m_endTime);
    else
        m_funPopover->setMinData(*m_startTime);
    if (m_funPopover->startDate()) m_funPopover->startDate()->setDatePickerMode(ui::DatePickerMode::Time);
    chooserView.setAlpha(0);
    ui::View::animate(0.3, 0, ui::View::kAnimationCurveEaseOut, [&chooserView] { chooserView.setAlpha(1); });
    // The chooser gets the page's own time object, and didChooseTime, which has no argument, reads
    // the result from there.
    m_funPopover->setDate(start ? m_startTime : m_endTime);
}

// Writes the range into section 0 of all seven days, chosen or not, so a day ticked afterwards
// already carries it. The masks stay as they are, so this switches no day on or off.
void QXFlashLightConfigViewController::didChooseTime()
{
    if (startTimeBtn) startTimeBtn->setTitle(startTitle(), ui::kControlStateNormal);
    if (endTimeBtn) endTimeBtn->setTitle(endTitle(), ui::kControlStateNormal);
    for (int d = 0; d < 7; ++d) {
        InterTimeSection& s = m_config.setTime.timeSheet[d][0];
        s.startHour = m_startTime->hour;
        s.startMinute = m_startTime->minute;
        s.endHour = m_endTime->hour;
        s.endMinute = m_endTime->minute;
    }
}

// Fades the chooser out but keeps it until the next openChooser, then goes through didChooseTime,
// so this way out also copies both times into m_config.
void QXFlashLightConfigViewController::ChooseTimeBackgroundTap()
{
    if (m_funPopover) {
        ui::View& chooserView = m_funPopover->view();
        ui::View::animate(0.2, 0, ui::View::kAnimationCurveEaseIn, [&chooserView] { chooserView.setAlpha(0); });
    }
    didChooseTime();
}

void QXFlashLightConfigViewController::saveSetting()
{
    // A copy that never came from the device would overwrite its
    // brightness and schedule with zeros.
    if (!m_loaded) {
        showKeyTip("common_msg_get_cfg_failed");
        return;
    }
    ui::View* over = nullptr;
    // Prefers the view above the navigation controller's, so the overlay can cover the navigation
    // bar too; the window is the fallback.
    if (auto* navigation = navigationController()) over = navigation->view().superview();
    if (!over) over = view().window();
    ui::ActivityOverlay::activityViewForView(over, localized("common_msg_save_cfg"));
    auto self = weakPage(*this);
    auto device = m_pDevice;
    // The worker gets its own copy, so edits made while the save runs neither race with it nor
    // change what is sent.
    const InterFlashLightConfig config = m_config;
    fd::detachThread([self, device, config] {
        int result = kNoLogin;
        if (device) {
            DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
            if (hold)
                result = QXConfigDeviceAlarmInfo::setFlashlightConfig(config, [](const std::string&) {}, hold.handle())
                             ? kSaved
                             : kSaveFailed;
        }
        // Overlay and tips are UI work and belong on the main thread. If the page has gone by
        // then, the overlay still has to be removed here, since saveEnded will not run.
        fd::dispatchAsyncMain([self, result] {
            if (auto page = self())
                page->saveEnded(result);
            else
                ui::ActivityOverlay::removeView(true);
        });
    });
}

void QXFlashLightConfigViewController::saveEnded(int result)
{
    ui::ActivityOverlay::removeView(true);
    // Without a login no text is picked: the overlay goes and no tip shows.
    if (result == kNoLogin) return;
    showKeyTip(result == kSaved ? "common_msg_save_cfg_success" : "common_msg_save_cfg_failed");
}

// Edits not yet saved are lost with the page; the device keeps its schedule.
void QXFlashLightConfigViewController::cancel()
{
    popPage(*this);
}

}  // namespace talvo::app

/*
 * Edits a week plan of six time sections a day, one day at a time, and copies a day to other days.
 * m_bFromGetConfig picks one of two modes. Off, the table has six rows with a switch and times,
 * and Save hands the plan to the graph page beneath on the navigation stack. On, it has six
 * sections with times and kind checks, and Save writes the plan to the device on a worker thread.
 * The controls change m_pDaysConfig directly at m_selectedIndex, so Save reads nothing back from
 * the views.
 */
#include "app/config/RemoteConfigView/QXArmingViewController.h"

#include <cstdio>
#include <ctime>

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"
#include "app/config/RemoteConfigView/QXDaysGraphViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// Pads both numbers to two digits, so 7 and 5 give "07:05". openChooser splits this text at the
// colon to get the time back, so a change of format here must be matched there. Two ints at their
// longest, 11 characters each, still fit the 32 byte buffer.
std::string hhmm(int32_t h, int32_t m)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", int(h), int(m));
    return text;
}

// Sunday comes first: the position here is also m_selectedIndex and the day index into timeSheet,
// so reordering the keys would show one day's name over another day's sections.
const char* const kArmingDayKeys[7] = {"sun_week", "mon_week", "tue_week", "wed_week", "thu_week", "fri_week", "sat_week"};

// One kind check of a section: the bit it flips in the section's mask, the tag toggleKind finds
// its button by, and the left edge of the button, with the caption 38 points further right.
struct KindCheck {
    int tag;
    int32_t bit;
    double x;
    const char* key;
};
const KindCheck kKinds[3] = {{QXArmingViewController::kNormalTag, QXArmingViewController::kNormal, 15,
                              "remote_recotd_type_normal"},
                             {QXArmingViewController::kMotionTag, QXArmingViewController::kMotion, 115,
                              "remote_recotd_type_motion"},
                             {QXArmingViewController::kAlarmTag, QXArmingViewController::kAlarm, 215,
                              "remote_recotd_type_alarm"}};

}  // namespace

QXArmingViewController::QXArmingViewController() : MMTableViewController(ui::TableViewStyle::Plain) {}

// Takes the plan by value, so the caller's copy keeps its 24 o'clock ends. It also switches the
// page to the graph mode; a page that edits the device's plan therefore needs setBFromConfig after
// this call, not before it.
void QXArmingViewController::setDaysConfig(InterTimeSheet plan)
{
    m_bFromGetConfig = false;
    for (auto& day : plan.timeSheet)
        for (auto& s : day)
            if (s.endHour == 24) {
                // The end of the day becomes 23:59:59, not 23:59:00 with the
                // seconds kept: written back, a whole-day section would stop
                // recording the last minute of every day.
                s.endHour = 23;
                // The minute is replaced whatever it was: 24:00:00 becomes 23:59:59, which the
                // time buttons show as 23:59.
                s.endMinute = 59;
                s.endSecond = 59;
            }
    m_pDaysConfig = plan;
    // A copy chosen for the previous plan must be forgotten, or saveDayTime would repeat it over
    // the days of the new one.
    m_bCopyedIndex = kNoCopy;
    m_copyIndexArr.clear();
}

void QXArmingViewController::setBFromConfig(bool fromConfig, std::shared_ptr<QXDevice> device)
{
    m_bFromGetConfig = fromConfig;
    m_pDevice = std::move(device);
    // The mode decides the number of sections and rows, so a table already on screen has to be
    // built again.
    if (isViewLoaded()) tableView().reloadData();
}

std::vector<std::string> QXArmingViewController::dayNames() const
{
    std::vector<std::string> names;
    for (const char* key : kArmingDayKeys) names.push_back(localized(key));
    return names;
}

void QXArmingViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    ui::TableView& table = tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    view().setBackgroundColor(HexColor::colour_app_background_n());
    // The button actions get a weak page: the page owns its buttons, and a strong pointer in their
    // actions would keep the page alive after it is popped.
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->back();
    });
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->saveDayTime();
    });
    auto me = std::static_pointer_cast<QXArmingViewController>(shared_from_this());
    fd::NotificationCenter::defaultCenter().addObserver<QXArmingViewController>(
        me, fd::kApplicationWillEnterForegroundNotification, fd::Value(),
        [](QXArmingViewController& page, const fd::Notification&) {
            if (page.isViewLoaded()) page.tableView().reloadData();
        });
}

void QXArmingViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    // A chooser dismissed by a background tap is merely faded out and still lies over the page, so
    // it is taken down here when the page comes back.
    if (m_funPopover) {
        m_funPopover->view().removeFromSuperview();
        m_funPopover.reset();
    }
}

long QXArmingViewController::numberOfSectionsInTableView(ui::TableView&)
{
    // Section 0 holds the day and copy rows in both modes. In the device mode six table sections
    // follow, one per time section; in the graph mode a single one holds all six as rows.
    return m_bFromGetConfig ? 7 : 2;
}

long QXArmingViewController::tableView_numberOfRowsInSection(ui::TableView&, long section)
{
    if (section == 0) return 2;
    return m_bFromGetConfig ? 2 : 6;
}

std::shared_ptr<ui::View> QXArmingViewController::tableView_viewForHeaderInSection(ui::TableView& table, long section)
{
    return listSectionHeader(table.frame().width(), section == 0 ? 30 : 20);
}

std::shared_ptr<ui::TableViewCell> QXArmingViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                           ui::IndexPath indexPath)
{
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    styleConfigCell(*cell, table.frame().width(), 44);
    // Kind rows exist in the device mode alone, as the second row of a time section; they open
    // nothing and so get no arrow.
    const bool kindRow = m_bFromGetConfig && indexPath.section > 0 && indexPath.row == 1;
    if (!kindRow) cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    if (indexPath.section == 1) cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (indexPath.section == 0) {
        static const char* const kTitles[2] = {"common_title_date", "remote_copy_time"};
        auto title = std::make_shared<ui::Label>(ui::Rect(10, 0, 80, 44));
        title->setText(localized(kTitles[indexPath.row == 0 ? 0 : 1]));
        title->setBackgroundColor(ui::Color::clearColor());
        title->setTextColor(HexColor::common_list_text22_black());
        title->setHighlightedTextColor(HexColor::common_list_text22_white());
        cell->contentView().addSubview(title);
        auto value = std::make_shared<ui::Label>(ui::Rect(100, 0, 180, 44));
        value->setTextAlignment(ui::TextAlignment::Right);
        value->setBackgroundColor(ui::Color::clearColor());
        value->setTextColor(ui::Color::blackColor());
        value->setHighlightedTextColor(ui::Color::whiteColor());
        if (indexPath.row == 0) {
            value->setTag(kDayLabelTag);
            value->setText(dayNames()[m_selectedIndex]);
        } else {
            value->setTag(kCopyLabelTag);
            // Cells are built anew instead of being reused, so the label is remembered again with
            // every new copy row; weekController_didWeeksSaved writes its summary into the latest
            // one.
            m_copyLabel = value;
        }
        cell->contentView().addSubview(value);
        return cell;
    }
    if (m_bFromGetConfig) {
        // Table section 1 shows time section 0, because the day and copy rows take table section
        // 0. toggleKind and sectionOfControl rely on the same offset.
        const std::size_t s = std::size_t(indexPath.section - 1);
        if (indexPath.row == 0)
            fillTimeRow(*cell, s, indexPath.row);
        else
            fillKindRow(*cell, s);
    } else {
        fillTimeRow(*cell, std::size_t(indexPath.row), indexPath.row);
    }
    return cell;
}

// Builds the switch, number and two time buttons of section s of the selected day. The switch acts
// on the captured s, while the time buttons are resolved later through sectionOfControl, since
// their tags repeat in every time row.
void QXArmingViewController::fillTimeRow(ui::TableViewCell& cell, std::size_t s, long row)
{
    const InterTimeSection& section = m_pDaysConfig.timeSheet[m_selectedIndex][s];
    auto self = weakPage(*this);
    auto onOff = std::make_shared<ui::Switch>(ui::Rect(10, 8, 70, 30));
    onOff->setTag(kSwitchTag + int(row));
    // In the device mode the kind checks edit the mask instead, so the switch is hidden and the
    // number moves left from 95 to 15 into its place.
    onOff->setHidden(m_bFromGetConfig);
    onOff->setOn(section.mask != 0);
    onOff->addTarget(
        [self, s](ui::Control& control) {
            if (auto page = self()) page->switchSection(s, static_cast<ui::Switch&>(control).isOn());
        },
        ui::kControlEventValueChanged);
    cell.contentView().addSubview(onOff);
    auto number = std::make_shared<ui::Label>(ui::Rect(m_bFromGetConfig ? 15 : 95, 6, 40, 30));
    number->setText(std::to_string(s + 1));
    number->setBackgroundColor(ui::Color::clearColor());
    cell.contentView().addSubview(number);
    auto makeButton = [&](int tag, double x, int32_t h, int32_t m) {
        auto button = std::make_shared<ui::Button>(ui::Rect(x, 5, 90, 35));
        button->setTag(tag);
        button->setBackgroundColor(ui::Color::clearColor());
        button->titleLabel().setFont(ui::Font::systemFontOfSize(16));
        button->setTitle(hhmm(h, m), ui::kControlStateNormal);
        button->setTitleColor(HexColor::common_button_text22_black(), ui::kControlStateNormal);
        // The button stores this action, so a strong pointer to itself inside it would be a cycle
        // that never frees the button.
        std::weak_ptr<ui::Button> weakButton = button;
        button->addTarget(
            [self, weakButton](ui::Control&) {
                auto page = self();
                auto b = weakButton.lock();
                if (page && b) page->openChooser(b);
            },
            ui::kControlEventTouchUpInside);
        cell.contentView().addSubview(button);
    };
    makeButton(kStartTag, 115, section.startHour, section.startMinute);
    auto tilde = std::make_shared<ui::Label>(ui::Rect(194, 3, 10, 35));
    tilde->setText("~");
    tilde->setBackgroundColor(ui::Color::clearColor());
    cell.contentView().addSubview(tilde);
    makeButton(kEndTag, 195, section.endHour, section.endMinute);
}

void QXArmingViewController::fillKindRow(ui::TableViewCell& cell, std::size_t s)
{
    const int32_t mask = m_pDaysConfig.timeSheet[m_selectedIndex][s].mask;
    auto self = weakPage(*this);
    for (const KindCheck& kind : kKinds) {
        auto check = std::make_shared<ui::Button>(ui::Rect(kind.x, 2, 39, 39));
        check->setTag(kind.tag);
        const char* image = (mask & kind.bit) ? "cameralist_body_check_h" : "cameralist_body_check_n";
        check->setImage(bundleImage(image), ui::kControlStateNormal);
        // The highlighted state gets the same image, so a press shows the current check and not a
        // different one; toggleKind has to replace both for the same reason.
        check->setImage(bundleImage(image), ui::kControlStateHighlighted);
        const int32_t bit = kind.bit;
        check->addTarget(
            [self, s, bit](ui::Control&) {
                if (auto page = self()) page->toggleKind(s, bit);
            },
            ui::kControlEventTouchUpInside);
        cell.contentView().addSubview(check);
        auto label = std::make_shared<ui::Label>(ui::Rect(kind.x + 38, 3, 80, 35));
        label->setText(localized(kind.key));
        label->setBackgroundColor(ui::Color::clearColor());
        // The caption flips the same bit as its check, which makes a larger target to tap; the
        // label needs interaction turned on for the tap to arrive.
        label->setUserInteractionEnabled(true);
        auto tap = std::make_shared<ui::TapGestureRecognizer>(ui::GestureRecognizer::Action([self, s, bit](ui::GestureRecognizer&) {
            if (auto page = self()) page->toggleKind(s, bit);
        }));
        label->addGestureRecognizer(tap);
        cell.contentView().addSubview(label);
    }
}

void QXArmingViewController::toggleKind(std::size_t s, int32_t bit)
{
    if (s >= 6) return;
    InterTimeSection& section = m_pDaysConfig.timeSheet[m_selectedIndex][s];
    // XOR flips this kind and leaves the others: with masks as plain bits, flipping 2 in 5 gives
    // 7, and flipping it again gives 5.
    section.mask ^= bit;
    if (!isViewLoaded()) return;
    // Only the check changes on screen.
    for (const auto& cell : tableView().visibleCells()) {
        auto path = cell->indexPath();
        // Looks for the kind row of section s, which is row 1 of table section s + 1. A row that
        // is off screen needs no repaint, because fillKindRow reads the mask when the cell is next
        // built.
        if (!path || path->section != long(s) + 1 || path->row != 1) continue;
        for (const KindCheck& kind : kKinds)
            if (kind.bit == bit)
                if (auto* check = dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(kind.tag))) {
                    const char* image = (section.mask & bit) ? "cameralist_body_check_h" : "cameralist_body_check_n";
                    check->setImage(bundleImage(image), ui::kControlStateNormal);
                    check->setImage(bundleImage(image), ui::kControlStateHighlighted);
                }
    }
}

void QXArmingViewController::switchSection(std::size_t s, bool on)
{
    // The whole mask is replaced, not a single bit: a section with mask 6 becomes 0 when switched
    // off and 1 when switched on.
    if (s < 6) m_pDaysConfig.timeSheet[m_selectedIndex][s].mask = on ? 1 : 0;
}

// Climbs from a control to the cell around it and turns the cell's path into a time section index:
// table section minus one in the device mode, the row in the graph mode. Gives -1 when there is no
// cell or the cell has no path, and callers must check for it.
long QXArmingViewController::sectionOfControl(ui::View& control) const
{
    for (ui::View* v = control.superview(); v; v = v->superview())
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) {
            auto path = cell->indexPath();
            if (!path) return -1;
            return m_bFromGetConfig ? long(path->section) - 1 : long(path->row);
        }
    return -1;
}

void QXArmingViewController::openChooser(const std::shared_ptr<ui::Button>& button)
{
    if (fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet) return;
    // One chooser at a time: the previous one, visible or faded out, leaves the view tree before a
    // new one is added.
    if (m_funPopover) {
        m_funPopover->view().removeFromSuperview();
        m_funPopover.reset();
    }
    const std::string title = button->titleForState(ui::kControlStateNormal);
    auto time = std::make_shared<Talvo::Mobile::TimeInfo>();
    // The date is today's and just fills the structure; the hour and minute come from the button's
    // title, so "08:30" opens the chooser at 8 and 30.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    time->year = local.tm_year + 1900;
    time->month = local.tm_mon + 1;
    time->day = local.tm_mday;
    std::size_t colon = title.find(':');
    if (colon != std::string::npos) {
        time->hour = std::atoi(title.substr(0, colon).c_str());
        time->minute = std::atoi(title.substr(colon + 1).c_str());
    }
    m_chosenTime = time;
    m_funPopover = std::make_shared<QXChooseTimeViewController_Phone>();
    m_funPopover->setButtonLabel(button);
    m_funPopover->setDelegate(this);
    ui::View& chooserView = m_funPopover->view();
    chooserView.setFrame(view().bounds());
    chooserView.setAlpha(0);
    view().addSubview(m_funPopover->sharedView());
    if (m_funPopover->startDate()) m_funPopover->startDate()->setDatePickerMode(ui::DatePickerMode::Time);
    ui::View::animate(0.3, 0, ui::View::kAnimationCurveEaseOut, [&chooserView] { chooserView.setAlpha(1); });
    m_funPopover->setDate(time);
}

void QXArmingViewController::ChooseTimeBackgroundTap()
{
    if (!m_funPopover) return;
    ui::View& chooserView = m_funPopover->view();
    // Fades the chooser without releasing it; openChooser or viewWillAppear removes it later.
    ui::View::animate(0.2, 0, ui::View::kAnimationCurveEaseIn, [&chooserView] { chooserView.setAlpha(0); });
}

void QXArmingViewController::button_didChooseTimeFinished(ui::Button& button, Talvo::Mobile::TimeInfo& time)
{
    // The section is found from the button's place in the table. A button whose cell has left the
    // table gives -1, and the chosen time is then dropped.
    const long s = sectionOfControl(button);
    if (s < 0 || s >= 6) return;
    InterTimeSection& section = m_pDaysConfig.timeSheet[m_selectedIndex][s];
    // Times are compared as minutes of the day, and equal times are refused too: with an end of
    // 09:30 (570), a start of 09:30 or 10:00 (600) shows the tip and leaves both section and title
    // unchanged.
    const int chosen = time.hour * 60 + time.minute;
    if (button.tag() == kStartTag) {
        if (chosen >= section.endHour * 60 + section.endMinute) {
            showKeyTip("pb_time_restrict");
            return;
        }
        section.startHour = time.hour;
        section.startMinute = time.minute;
    } else if (button.tag() == kEndTag) {
        if (chosen <= section.startHour * 60 + section.startMinute) {
            showKeyTip("pb_time_restrict");
            return;
        }
        section.endHour = time.hour;
        section.endMinute = time.minute;
    } else {
        return;
    }
    // The title must follow the stored time, as openChooser reads its starting time from it; the
    // table is not reloaded here.
    button.setTitle(hhmm(time.hour, time.minute), ui::kControlStateNormal);
}

void QXArmingViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 0) return;
    auto* navigation = navigationController();
    auto picker = std::make_shared<QXWeekViewController>(ui::TableViewStyle::Plain);
    picker->setDelegate(this);
    if (indexPath.row == 0) {
        picker->setTitle(localized("common_title_date"));
        picker->addDataSource(dayNames());
        picker->setSelectionByIndex(m_selectedIndex);
        // Remembering one picker and dropping the other lets
        // weekControllerDidSupportWeeksMultiplySelection tell by address whether the asking picker
        // is the copy one.
        m_single = picker;
        m_multiply.reset();
    } else {
        picker->setTitle(localized("remote_copy_time"));
        // The "whole_all" row comes first and shifts the days by one, so Wednesday, day 3, is row
        // 4. The source day is preselected and fixed at its shifted row.
        std::vector<std::string> rows{localized("whole_all")};
        for (const std::string& name : dayNames()) rows.push_back(name);
        picker->addDataSource(rows);
        picker->setSelectionByIndex(m_selectedIndex + 1);
        picker->setUnchangeableIndex(m_selectedIndex + 1);
        picker->setAllSelectionIndex(0);
        m_multiply = picker;
        m_single.reset();
    }
    if (navigation) navigation->pushViewController(picker, true);
}

bool QXArmingViewController::weekControllerDidSupportWeeksMultiplySelection(QXWeekViewController& picker)
{
    return &picker == m_multiply.get();
}

void QXArmingViewController::weekController_didSelectWeekIndex(QXWeekViewController&, std::size_t row)
{
    if (row < 7) m_selectedIndex = row;
    if (isViewLoaded()) tableView().reloadData();
}

// Copies the six sections of the selected day to the chosen days and remembers source and targets
// for saveDayTime. With Monday (1) selected and days 1 and 3 given, the summary names both, but
// day 3 alone becomes a target. An empty list clears the summary and leaves nothing to copy.
void QXArmingViewController::weekController_didWeeksSaved(QXWeekViewController&, const std::vector<std::size_t>& days)
{
    m_copyIndexArr.clear();
    m_bCopyedIndex = m_selectedIndex;
    const auto names = dayNames();
    std::string summary;
    for (std::size_t d : days) {
        if (d >= 7) continue;
        summary += names[d] + ",";
        if (d != m_selectedIndex) {
            m_copyIndexArr.push_back(d);
            for (int s = 0; s < 6; ++s) m_pDaysConfig.timeSheet[d][s] = m_pDaysConfig.timeSheet[m_selectedIndex][s];
        }
    }
    if (!summary.empty()) summary.pop_back();
    if (m_copyLabel) m_copyLabel->setText(summary);
}

void QXArmingViewController::saveDayTime()
{
    // The copy is repeated at save time, so changes made to the source day after the copy reach
    // the target days as well. It also replaces whatever was edited on those target days in
    // between.
    if (m_bCopyedIndex != kNoCopy && m_bCopyedIndex < 7)
        for (std::size_t d : m_copyIndexArr)
            for (int s = 0; s < 6; ++s) m_pDaysConfig.timeSheet[d][s] = m_pDaysConfig.timeSheet[m_bCopyedIndex][s];
    if (!m_bFromGetConfig) {
        auto* navigation = navigationController();
        if (!navigation) return;
        auto stack = navigation->viewControllers();
        if (stack.empty() || stack.front().get() == this) return;
        // Starting at 1 keeps stack[i - 1] valid. The page directly beneath receives the plan if
        // it is the graph, and this happens before the pop, while both are still on the stack.
        for (std::size_t i = 1; i < stack.size(); ++i)
            if (stack[i].get() == this) {
                if (auto* graph = dynamic_cast<QXDaysGraphViewController*>(stack[i - 1].get()))
                    graph->SetDaysConfig(m_pDaysConfig);
                break;
            }
        navigation->popViewControllerAnimated(true);
        return;
    }
    // A plan that never came from the device is not written over the
    // device's own.
    if (!m_planLoaded) {
        showKeyTip("common_msg_get_cfg_failed");
        return;
    }
    ui::View* over = nullptr;
    // The overlay goes above the navigation view where possible, so that it covers the bar with
    // the Back and Save buttons too; without a navigation parent the window is used.
    if (auto* navigation = navigationController()) over = navigation->view().superview();
    if (!over) over = view().window();
    ui::ActivityOverlay::activityViewForView(over, localized("common_msg_save_cfg"));
    daysConfig = m_pDaysConfig;
    // The worker gets its own copies of device, channel and plan and does not touch the page, so
    // edits made during the write change neither what is sent nor what saveEnded records.
    auto self = weakPage(*this);
    auto device = m_pDevice;
    const int channel = nCurChannel;
    const InterTimeSheet plan = daysConfig;
    fd::detachThread([self, device, channel, plan] {
        bool ok = false;
        if (device) {
            // The hold stays in scope until the write has returned, because the write uses its
            // handle.
            DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
            InterRecordProjectConfig record{};
            record.channelID = channel;
            record.timeSheet = plan;
            ok = QXConfigDeviceRecordInfo::setRecordProjectInfo(record, [](const std::string&) {}, hold.handle());
        }
        fd::dispatchAsyncMain([self, ok, plan] {
            // The overlay lies outside this page's view, so it has to be removed even when the
            // page has gone before the write ended.
            if (auto page = self()) page->saveEnded(ok, plan);
            else
                ui::ActivityOverlay::removeView(true);
        });
    });
}

void QXArmingViewController::saveEnded(bool ok, const InterTimeSheet& written)
{
    ui::ActivityOverlay::removeView(true);
    // Only a plan the device took is handed back to the graph: set when the
    // save merely started, a refused save and later unsaved edits showed on
    // the graph as the device's plan.
    if (ok) {
        m_saved = written;
        m_bNeedRefresh = true;
    }
    showKeyTip(ok ? "common_msg_save_cfg_success" : "common_msg_save_cfg_failed");
}

// Leaves without passing the edits on; handing them to the graph or the device is left to
// saveDayTime.
void QXArmingViewController::back()
{
    popPage(*this);
}

}  // namespace talvo::app

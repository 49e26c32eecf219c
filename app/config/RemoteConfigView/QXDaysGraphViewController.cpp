/*
 * Shows a channel's record plan as a week graph, lets the user pick another channel and opens the
 * editor on the plan shown. GetConfig reads the first plan; a channel choice starts a read behind
 * the waiting overlay, whose result reaches channelRead on the main thread. SetDaysConfig passes a
 * plan to the graph, and showReadNote chooses between the graph and a failure note. The channel,
 * its plan and m_loaded describe one read and must change together. Queued view work holds the
 * page weakly and is dropped when the page is gone.
 */
#include "app/config/RemoteConfigView/QXDaysGraphViewController.h"

#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXArmingViewController.h"
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"
#include "app/config/RemoteConfigView/QXDaysGraph.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/AppText.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXHudPrecess.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// An empty text counts as valid, since the loop does not run.
bool utf8Valid(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = utf8At(text, at);
        // A length of 0 would leave `at` where it is and the loop would not end.
        if (!c.valid || c.length == 0) return false;
        at += c.length;
    }
    return true;
}

// The record plan of a channel, read through the record accessor; the cause
// of a failure in `cause`.
bool readPlan(const std::shared_ptr<QXDevice>& device, int channel, InterTimeSheet& plan, std::string* cause)
{
    // Without a device `cause` is left as the caller passed it.
    if (!device) return false;
    // The hold stays in a local for the whole function because the read below uses its handle.
    DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
    if (!hold) {
        if (cause) *cause = hold.error();
        return false;
    }
    InterRecordProjectConfig record{};
    record.channelID = channel;
    // The accessor does not call its block, so an empty one is passed and the cause is fetched
    // separately.
    if (!QXConfigDeviceRecordInfo::getRecordProjectInfo(record, [](const std::string&) {}, hold.handle())) {
        if (cause) *cause = notSentCause();
        return false;
    }
    // `plan` is written only here, so a caller's plan is unchanged after a failure.
    plan = record.timeSheet;
    return true;
}

}  // namespace

QXDaysGraphViewController::QXDaysGraphViewController() = default;

// Returns true even when the read failed; the outcome is in m_loaded and m_failure. The read runs
// on the calling thread and only the view changes are queued for the main thread. After a failure
// daysConfig is empty, while m_pDaysConfig keeps the plan it had.
bool QXDaysGraphViewController::GetConfig(const std::shared_ptr<QXDevice>& device)
{
    m_pDevice = device;
    daysConfig = InterTimeSheet{};
    InterTimeSheet plan{};
    std::string cause;
    if (readPlan(device, m_curChannel, plan, &cause)) {
        daysConfig = plan;
        m_pDaysConfig = plan;
        m_loaded = true;
        m_failure.clear();
    } else {
        m_loaded = false;
        m_failure = readFailureText(cause);
        QXMsgCenter::PushMsg(m_failure);
    }
    auto self = weakPage(*this);
    fd::dispatchAsyncMain([self] {
        if (auto page = self()) {
            // When the view is not loaded yet there is no graph; viewDidLoad then takes the plan
            // from m_pDaysConfig.
            if (page->m_pGraph) page->SetDaysConfig(page->m_pDaysConfig);
            page->reloadChannelRow();
            page->showReadNote();
        }
    });
    return true;
}

// Leaves daysConfig alone: GetConfig and channelRead set that member themselves, so after an
// editor save it can differ from the plan shown.
void QXDaysGraphViewController::SetDaysConfig(const InterTimeSheet& plan)
{
    m_pDaysConfig = plan;
    if (m_pGraph) {
        m_pGraph->daysConfig = plan;
        m_pGraph->setNeedsDisplay();
    }
}

void QXDaysGraphViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    ui::View& root = view();
    root.setBackgroundColor(HexColor::colour_app_background_n());
    chNameArray.clear();
    const double L = screenLongSide();
    // The row appears only for a device with more than one channel, so bFromGetConfig and the
    // device must be set before the view loads.
    const bool channelRow = bFromGetConfig && m_pDevice && m_pDevice->m_Channels.size() > 1;
    if (channelRow) {
        // The row costs the graph 54 points: with a long side of 568 it is 450 high here and 504
        // without the row.
        m_pGraph = std::make_shared<QXDaysGraph>(ui::Rect(0, 54, 320, L - 64 - 54));
        m_channelTable = std::make_shared<ui::TableView>(ui::Rect(0, 10, 320, 54), ui::TableViewStyle::Plain);
        m_channelTable->setTag(kChannelRowTag);
        m_channelTable->setDataSource(this);
        m_channelTable->setDelegate(this);
        m_channelTable->setScrollEnabled(false);
        m_channelTable->setBackgroundView(nullptr);
        root.addSubview(m_channelTable);
    } else {
        m_pGraph = std::make_shared<QXDaysGraph>(ui::Rect(0, 0, 320, L - 64));
    }
    // The type is handed to the graph here, so emGraphType must be set before the view loads.
    m_pGraph->setEmGraphType(emGraphType);
    m_pGraph->daysConfig = m_pDaysConfig;
    m_pGraph->setNeedsDisplay();
    root.addSubview(m_pGraph);

    // The buttons belong to this page, so their callbacks hold it weakly and do not keep it alive.
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->back();
    });
    configNavButton(*this, "common_nav_edit", 1, [self] {
        if (auto page = self()) page->editDayTime();
    });
    // Catches up on a read that failed before the view existed, when the call from GetConfig
    // returned early.
    showReadNote();
}

void QXDaysGraphViewController::showReadNote()
{
    if (!isViewLoaded() || !m_pGraph) return;
    // A plan that never came from the device is neither shown as the
    // device's nor offered for editing: the note names the cause.
    const bool failed = bFromGetConfig && !m_loaded;
    // Editing is offered again as soon as a later read succeeds, because this runs with either
    // outcome.
    offerSaving(*this, !failed);
    // Removing the old note by its tag lets this run repeatedly without stacking notes.
    if (auto* old = view().viewWithTag(kReadNoteTag)) old->removeFromSuperview();
    m_pGraph->setHidden(failed);
    if (!failed) return;
    constexpr double kSide = 20, kGap = 24;
    auto note = readFailureNote(view().bounds().width() - 2 * kSide, m_failure);
    // The note follows the graph's top: with the channel row it starts at 54 + 24 = 78, without it
    // at 24.
    note->setFrame(ui::Rect(kSide, m_pGraph->frame().y() + kGap, note->frame().width(), note->frame().height()));
    view().addSubview(note);
}

void QXDaysGraphViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    // Only a plan the device accepted replaces the one shown.
    if (armingVctl && armingVctl->bNeedRefresh()) SetDaysConfig(armingVctl->savedDaysConfig());
}

// Falls back to the number when there is no device, no such channel or an empty name: channel 3
// without a name gives "3".
std::string QXDaysGraphViewController::channelName(int channel) const
{
    if (m_pDevice)
        for (const auto& ch : m_pDevice->m_Channels)
            if (ch && ch->m_nChannel == channel) {
                std::string name = ch->m_szName.str();
                if (!name.empty()) return name;
                break;
            }
    return std::to_string(channel);
}

void QXDaysGraphViewController::rebuildNames()
{
    // Entry n is the name of channel n: the channels are walked in their
    // list order with an expected number from 0, and only the channel of
    // that number adds its name (the empty text when it is not UTF-8).
    chNameArray.clear();
    if (!m_pDevice) return;
    int expected = 0;
    for (const auto& ch : m_pDevice->m_Channels) {
        // A skipped channel is not visited again. Channels listed as 0, 2, 1 give two entries, for
        // 0 and 1; channel 2 gets none.
        if (!ch || ch->m_nChannel != expected) continue;
        const std::string name = ch->m_szName.str();
        // The empty text keeps the place, so the entries after it still match their channel
        // numbers.
        chNameArray.push_back(utf8Valid(name) ? name : std::string());
        ++expected;
    }
}

std::shared_ptr<ui::TableViewCell> QXDaysGraphViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                              ui::IndexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // A reused cell still carries the labels of its last use. The loop walks a copy because
    // removing a view changes the cell's own list.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews())) sub->removeFromSuperview();
    auto title = std::make_shared<ui::Label>(ui::Rect(10, 2, 90, 30));
    title->setText(localized("remote_chn_chose"));
    title->setTextColor(ui::Color::blackColor());
    title->setBackgroundColor(ui::Color::clearColor());
    cell->contentView().addSubview(title);
    const double w = fd::Device::systemVersionNumber() > 6.9 ? 185 : 170;
    auto value = std::make_shared<ui::Label>(ui::Rect(100, 2, w, 30));
    value->setTextAlignment(ui::TextAlignment::Right);
    value->setTextColor(HexColor::common_list_text22_black());
    value->setBackgroundColor(ui::Color::clearColor());
    std::string shown;
    // Set once a channel choice has succeeded; until then the name is looked up in the device's
    // list.
    if (m_chNameStr) {
        shown = *m_chNameStr;
    } else {
        rebuildNames();
        // (a channel the list has no entry for shows its number)
        shown = m_curChannel >= 0 && std::size_t(m_curChannel) < chNameArray.size() ? chNameArray[std::size_t(m_curChannel)]
                                                                                     : channelName(m_curChannel);
    }
    value->setText(shown);
    cell->contentView().addSubview(value);
    return cell;
}

void QXDaysGraphViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, false);
    if (!optionController) {
        optionController = QXOptionViewController::initWithStyle(ui::TableViewStyle::Plain);
        optionController->setDelegate(this);
    }
    // The names are rebuilt before the list opens, so a row index in it is the channel number that
    // the selection callback relies on.
    rebuildNames();
    // The list gets the current channel as its one selected index. The vector is also kept here so
    // that channelRead can set the selection back after a failed read.
    m_optionIndexes = std::make_shared<std::vector<long>>(1, long(m_curChannel));
    optionController->setSelectIndexes(m_optionIndexes);
    optionController->setOptionControllerTitle(localized("remote_chn_chose"));
    optionController->setOptions(chNameArray);
    optionController->setBMultiSelect(false);
    if (auto* navigation = navigationController()) navigation->pushViewController(optionController, true);
}

void QXDaysGraphViewController::Controller_didSelectedIndexes(QXOptionViewController&, std::vector<long>& indexes)
{
    // An empty choice or an index without a name starts no read and leaves the page as it is.
    if (indexes.empty() || indexes.front() < 0 || std::size_t(indexes.front()) >= chNameArray.size()) return;
    const int channel = int(indexes.front());
    auto self = weakPage(*this);
    // The task takes its own shared reference, so the device stays alive during the read even if
    // the page goes away.
    auto device = m_pDevice;
    // The read runs behind the waiting overlay (on the main thread it froze
    // the screen for up to the accessor's 5000 ms waits); the page changes on
    // the main thread, and only when the channel's plan came.
    QXHudPrecess::sharedInstance().showWaiting(
        localized("common_msg_get_cfg"),
        [self, device, channel] {
            // The plan and cause are locals copied into the main-thread task; the page's members
            // are not touched from here.
            InterTimeSheet plan{};
            std::string cause;
            bool ok = readPlan(device, channel, plan, &cause);
            fd::dispatchAsyncMain([self, channel, ok, plan, cause] {
                if (auto page = self()) page->channelRead(channel, ok, plan, cause);
            });
        },
        true, nullptr);
}

void QXDaysGraphViewController::channelRead(int channel, bool ok, const InterTimeSheet& plan,
                                             const std::string& cause)
{
    if (ok) {
        m_curChannel = channel;
        // The name list may have been rebuilt while the read ran, so the index is checked again
        // and channelName stands in.
        m_chNameStr = std::size_t(channel) < chNameArray.size() ? chNameArray[std::size_t(channel)] : channelName(channel);
        daysConfig = plan;
        m_loaded = true;
        m_failure.clear();
        SetDaysConfig(plan);
        showReadNote();
        // An editor left from an earlier edit would still hold the previous channel, so it gets
        // the new channel and plan together.
        if (armingVctl) {
            armingVctl->setNCurChannel(channel);
            armingVctl->setDaysConfig(plan);
            armingVctl->setBFromConfig(bFromGetConfig, m_pDevice);
            armingVctl->setPlanLoaded(true);
        }
    } else {
        // The previous channel stays chosen, with its plan: an empty plan
        // shown and handed to the editor as the new channel's was the
        // device's plan to the user, and a save wrote it over the real one.
        if (m_optionIndexes) m_optionIndexes->assign(1, long(m_curChannel));
        showTextTip(readFailureText(cause));
    }
    // Runs for both outcomes; after a failure m_chNameStr is unchanged and the row shows the
    // previous channel.
    reloadChannelRow();
    if (optionController) {
        auto* navigation = navigationController();
        // The user may have left the list while the read ran. Popping without this check would
        // then remove whatever page is on top.
        if (navigation && navigation->viewControllers().back() == optionController)
            navigation->popViewControllerAnimated(true);
    }
}

void QXDaysGraphViewController::reloadChannelRow()
{
    // There is no table when the page was built without the channel row.
    if (m_channelTable) m_channelTable->reloadData();
}

void QXDaysGraphViewController::editDayTime()
{
    // The editor is created once and kept, so the channel, plan and device below are handed over
    // again at each opening.
    if (!armingVctl) armingVctl = std::make_shared<QXArmingViewController>();
    const std::string t = title();
    // Only these two page titles set the editor's title; under another title it keeps the one it
    // had.
    if (t == localized("remote_type_storage_time"))
        armingVctl->setTitle(localized("remote_record"));
    else if (t == localized("remote_detect_time"))
        armingVctl->setTitle(t);
    armingVctl->setNCurChannel(m_curChannel);
    // m_pDaysConfig is the plan on screen, including one just saved, which daysConfig may lack.
    armingVctl->setDaysConfig(m_pDaysConfig);
    armingVctl->setBFromConfig(bFromGetConfig, m_pDevice);
    // A plan that did not come from GetConfig counts as loaded; one that should have is loaded
    // only if its read succeeded.
    armingVctl->setPlanLoaded(!bFromGetConfig || m_loaded);
    if (auto* navigation = navigationController()) navigation->pushViewController(armingVctl, true);
}

void QXDaysGraphViewController::back()
{
    popPage(*this);
}

}  // namespace talvo::app

/*
 * Shows and edits the settings of one channel or alarm input for motion detection, video blind or
 * an alarm input, as m_type says. A read fills a Loaded record, applyLoaded copies it into the
 * form of that type, and initTree turns the state into sections of rows. Edits do not touch the
 * form: they collect in m_pending under the row's type and take precedence when a row is drawn.
 * The chosen channels and outputs are kept apart, in lists shared with the option page. m_loaded
 * guards both the value rows and saving, and device access for a channel change or a save runs off
 * the main thread.
 */
#include "app/config/RemoteConfigView/QXAlarmComplexConfigViewController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEventInfo.h"
#include "app/config/RemoteConfigView/QXDaysGraphViewController.h"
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
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Overlay.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// Bits of a 16-word mask: numbers 0 to 511.
constexpr int kMaskBits = 16 * 32;
// The device type number of IP cameras, whose dejitter runs 0 to 100.
constexpr int kIpcDeviceType = 20;

// Walks the text character by character. A length of 0 counts as invalid because the loop would
// never advance on it; an empty text is valid.
bool validUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        Utf8Char c = utf8At(text, at);
        if (!c.valid || c.length == 0) return false;
        at += c.length;
    }
    return true;
}

// Pads to two digits and cuts nothing off longer numbers: 3 gives "03", 12 gives "12" and 100
// gives "100", each after the prefix.
std::string twoDigits(const std::string& prefix, long k)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02ld", k);
    return prefix + text;
}

}  // namespace

QXAlarmComplexConfigViewController::QXAlarmComplexConfigViewController(ui::TableViewStyle style)
    : MMTableViewController(style)
{
}

// Starts the page over for a device and type: pending edits are dropped and the channel goes back
// to 0 before the first read. The result tells whether that read succeeded; after false, m_failure
// holds the text for the user.
bool QXAlarmComplexConfigViewController::getConfig(const std::shared_ptr<QXDevice>& device, int type)
{
    m_pending.clear();
    m_pDevice = device;
    m_type = type;
    m_channel = 0;
    // The flash light capability is asked once per device, here on the
    // caller's worker rather than at every appearance (a blocking query on
    // the main thread froze the page for up to 5000 ms each time it showed).
    if (device && device != m_capsDevice) {
        // Cleared before the query, so a device that cannot be asked gets no flashlight rows left
        // over from the one before. m_capsDevice is set only after a successful query, so a failed
        // login or query is tried again at the next getConfig.
        m_flashlight = false;
        DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
        if (hold && QXConfigDeviceAlarmInfo::getFlashlightAndPIRCaps(
                        [this](bool flash, bool) { m_flashlight = flash; }, hold.handle()))
            m_capsDevice = device;
    }
    return getSimpleConfig();
}

// Works on its arguments and a fresh record and touches no page member, which lets changeChannel
// run it on a worker while the page stays in use. ok is set as the last step, so each early return
// hands back a record that applyLoaded must not be given.
QXAlarmComplexConfigViewController::Loaded QXAlarmComplexConfigViewController::readChannel(
    const std::shared_ptr<QXDevice>& device, int type, int channel)
{
    static const char* op = "getSimpleConfig";
    Loaded loaded;
    DeviceHandleHold hold;
    if (device) hold = QXRemoteConfigHelper::getDeviceHandle(*device);
    if (!hold) {
        configLog("%s %d invalid login handle!", op, __LINE__);
        loaded.cause = hold.error();
        return loaded;
    }
    // From here on the login has succeeded, so a failure means the device did not send its values.
    // The cause is set ahead of the reads and the accessors' own messages go to ignore.
    loaded.cause = notSentCause();
    const auto ignore = [](const std::string&) {};
    bool ok = false;
    switch (type) {
    case kMotionType:
        loaded.motion.channelID = channel;
        ok = QXConfigDeviceEventInfo::getMotionDetectConfig(loaded.motion, ignore, hold.handle());
        break;
    case kBlindType:
        loaded.blind.channelID = channel;
        ok = QXConfigDeviceEventInfo::getVideoBlindConfig(loaded.blind, ignore, hold.handle());
        break;
    case kAlarmInputType:
        loaded.alarm.channelID = channel;
        ok = QXConfigDeviceAlarmInfo::getAlarmLinkConfig(loaded.alarm, ignore, hold.handle());
        break;
    default:
        configLog("%s %d invalid configType: %d", op, __LINE__, type);
        break;
    }
    if (!ok) return loaded;
    // A missing output count does not fail the read. With 0 the page leaves out the alarm output
    // section, the list of chosen outputs is empty, and setMultiChannel then leaves the output
    // mask as it was read.
    if (!QXConfigDeviceAlarmInfo::getAlarmOutChannelNum([&](int count) { loaded.alarmOutCount = count; },
                                                        hold.handle()))
        loaded.alarmOutCount = 0;
    // The input count is required, unlike the output count, because the row that chooses the alarm
    // input builds its list from it.
    if (type == kAlarmInputType &&
        !QXConfigDeviceAlarmInfo::getAlarmInChannelNum([&](int count) { loaded.alarmInCount = count; }, hold.handle()))
        return loaded;
    loaded.ok = true;
    return loaded;
}

// Reads on the calling thread and blocks it for as long as the device takes. On failure the forms
// keep their older values, but m_loaded turns false, so initTree offers no value rows and save
// refuses to write.
bool QXAlarmComplexConfigViewController::getSimpleConfig()
{
    QXMsgCenter::PopMsg();
    auto loaded = std::make_unique<Loaded>(readChannel(m_pDevice, m_type, m_channel));
    if (!loaded->ok) {
        m_loaded = false;
        configLog("%s %d%s", "getSimpleConfig", __LINE__, loadFailedLine());
        m_failure = readFailureText(loaded->cause);
        QXMsgCenter::PushMsg(m_failure);
        return false;
    }
    applyLoaded(*loaded);
    return true;
}

// Copies the one form that belongs to m_type, then the counts, then derives the lists of chosen
// numbers. The counts must be set before getMutableChannelArray, which uses them as its limits;
// with old counts it would miss or add bits.
void QXAlarmComplexConfigViewController::applyLoaded(const Loaded& loaded)
{
    switch (m_type) {
    case kMotionType: m_motion = loaded.motion; break;
    case kBlindType: m_blind = loaded.blind; break;
    default: m_alarm = loaded.alarm; break;
    }
    m_alarmOutCount = loaded.alarmOutCount;
    if (m_type == kAlarmInputType) m_alarmInCount = loaded.alarmInCount;
    recordChannelNum = m_pDevice ? m_pDevice->m_Channels.size() : 0;
    // The schedule page outlives a channel change and may still hold the previous channel's week.
    // Dropping the flag makes scheduleToSave use the sheet just loaded.
    m_scheduleHanded = false;
    getMutableChannelArray(currentBase());
    m_loaded = true;
}

// Answers a reference into the live form, so writing through it changes what later rows show and
// what is compared as loaded. A type other than motion or blind falls to the alarm form.
InterBaseConfig& QXAlarmComplexConfigViewController::currentBase()
{
    if (m_type == kMotionType) return m_motion.base;
    if (m_type == kBlindType) return m_blind.base;
    return m_alarm.base;
}

// Only the bits of the channels and outputs the rows offer are cleared: all
// 16 words cleared, a save without a change wiped the device's linkage of the
// channels and outputs beyond the rows.
void QXAlarmComplexConfigViewController::setMultiChannel(InterBaseConfig& base) const
{
    const auto write = [](uint32_t* mask, const std::vector<long>& chosen, uint64_t shown) {
        // With 4 channels shown, bits 0 to 3 are cleared and then set again from the chosen list,
        // while bits 4 to 511 keep the device's values. Number 37 lands in word 1, bit 5. The
        // limit of 512 keeps the loop inside the 16 words when a device has more channels.
        const long limit = long(std::min<uint64_t>(shown, kMaskBits));
        for (long n = 0; n < limit; ++n) mask[n / 32] &= ~(1u << (n % 32));
        for (long n : chosen)
            if (n >= 0 && n < kMaskBits) mask[n / 32] |= 1u << (n % 32);
    };
    write(base.recordSelectMask, *m_recordChannels, recordChannelNum);
    // A negative count is raised to 0 before the cast. Cast directly it would become a huge
    // unsigned number, be cut to 512 and clear the whole mask.
    write(base.alarmOutSelectMask, *m_alarmOutChannels, uint64_t(std::max(m_alarmOutCount, 0)));
}

// The reverse of setMultiChannel, with the same limits: bits beyond the offered rows are not
// listed. Word 0 with value 5 gives the list 0, 2. New vectors are made at each call, so a list
// handed out for an earlier channel is no longer the page's own.
void QXAlarmComplexConfigViewController::getMutableChannelArray(const InterBaseConfig& base)
{
    const auto read = [](const uint32_t* mask, uint64_t shown) {
        auto list = std::make_shared<std::vector<long>>();
        const long limit = long(std::min<uint64_t>(shown, kMaskBits));
        for (long n = 0; n < limit; ++n)
            if (mask[n / 32] & (1u << (n % 32))) list->push_back(n);
        return list;
    };
    m_recordChannels = read(base.recordSelectMask, recordChannelNum);
    m_alarmOutChannels = read(base.alarmOutSelectMask, uint64_t(std::max(m_alarmOutCount, 0)));
}

// The schedule page's week counts only if it was opened since the last load; otherwise the given
// sheet goes back unchanged.
InterTimeSheet QXAlarmComplexConfigViewController::scheduleToSave(const InterTimeSheet& loaded) const
{
    if (m_scheduleHanded && m_daysGraph) return m_daysGraph->DaysConfig();
    return loaded;
}

// False means the row has no edit, and value is left untouched so the caller can fall back to the
// form. An edit is held as a number or as text; a text is read with atoi, so "0" and texts without
// a leading number count as off.
bool QXAlarmComplexConfigViewController::pendingSwitch(int type, bool& value) const
{
    auto it = m_pending.find(type);
    if (it == m_pending.end()) return false;
    if (const int* n = std::get_if<int>(&it->second)) value = *n != 0;
    else value = std::atoi(std::get<std::string>(it->second).c_str()) != 0;
    return true;
}

// Reads a pending "30" as 30. It does not suit kSensorType, whose pending value is a localized
// word that atoi would turn into 0.
bool QXAlarmComplexConfigViewController::pendingInteger(int type, int32_t& value) const
{
    auto it = m_pending.find(type);
    if (it == m_pending.end()) return false;
    if (const int* n = std::get_if<int>(&it->second)) value = *n;
    else value = std::atoi(std::get<std::string>(it->second).c_str());
    return true;
}

// Lays the edits of the linkage rows over the given record; a row without an edit keeps the value
// already there. Sensitivity, the week schedule and the two masks are not handled here and need
// their own steps.
void QXAlarmComplexConfigViewController::applyBasePending(InterBaseConfig& base) const
{
    bool on = false;
    int32_t value = 0;
    if (pendingSwitch(kRecord, on)) base.recordEnable = on;
    if (pendingInteger(kRecordDelay, value)) base.recordDelaySecond = value;
    if (pendingSwitch(kAlarmOut, on)) base.alarmOutEnable = on;
    if (pendingInteger(kAlarmOutDelay, value)) base.alarmOutDelaySecond = value;
    if (pendingSwitch(kSnapshot, on)) base.snapShotEnable = on;
}

// The position in the result equals the channel number, which lets the option page's indexes serve
// as channel numbers. A channel is taken only when its number is the next expected one: the
// numbers 0, 1, 3 give two names.
std::vector<std::string> QXAlarmComplexConfigViewController::channelNamesInOrder() const
{
    std::vector<std::string> names;
    if (!m_pDevice) return names;
    int k = 0;
    for (const auto& channel : m_pDevice->m_Channels) {
        if (!channel || channel->m_nChannel != k) continue;
        const std::string& name = channel->m_szName.str();
        // A name that is not valid UTF-8 becomes an empty one instead of being left out, since
        // leaving it out would shift all later indexes.
        names.push_back(validUtf8(name) ? name : std::string());
        ++k;
    }
    return names;
}

// Rebuilds the sections from scratch. The order matters: section 0 holds the channel and enable
// rows and section 1 the advanced switch, because numberOfSectionsInTableView hides what comes
// after these two. A table reload must follow, or the table works with the old counts.
void QXAlarmComplexConfigViewController::initTree()
{
    m_nodes.clear();
    recordChannelNum = m_pDevice ? m_pDevice->m_Channels.size() : 0;
    std::vector<ACNode> first;
    // The alarm input row appears even when there is a single input, while the channel row needs
    // at least two channels to choose from.
    if (m_type == kAlarmInputType)
        first.push_back(getACNode(kAlarmInput, localized("remote_chn_num")));
    else if (recordChannelNum >= 2)
        first.push_back(getACNode(kChannel, localized("remote_chn_num")));
    // Without the device's values only the channel stays offered (another
    // channel may read); the note under it names the cause.
    if (isViewLoaded()) showReadFailure(*this, tableView(), m_loaded ? std::string() : m_failure);
    if (!m_loaded) {
        if (!first.empty()) m_nodes.push_back(first);
        return;
    }
    first.push_back(getACNode(kEnable, localized("remote_enable")));
    m_nodes.push_back(first);
    m_nodes.push_back({getACNode(kAdvanced, localized("remote_advanced_option"))});
    appendSections();
}

// Adds the sections common to the page types. Flashlight rows need both the caller's wish and the
// device's capability, the channel pickers need at least two channels, and the alarm output
// section needs at least one output.
void QXAlarmComplexConfigViewController::appendLinkageSections(std::vector<std::vector<ACNode>>& sections,
                                                               bool flashlight)
{
    const bool several = recordChannelNum >= 2;
    if (flashlight && m_flashlight)
        sections.push_back({getACNode(kFlashlight, localized("remote_modify_flashlight")),
                            getACNode(kFlashlightDelay, localized("remote_delay"))});
    std::vector<ACNode> record{getACNode(kRecord, localized("remote_record"))};
    if (several) record.push_back(getACNode(kRecordChannels, localized("remote_chn_chose")));
    record.push_back(getACNode(kRecordDelay, localized("remote_delay")));
    sections.push_back(record);
    if (m_alarmOutCount > 0) {
        std::vector<ACNode> out{getACNode(kAlarmOut, localized("remote_alarm_out"))};
        if (several) out.push_back(getACNode(kAlarmOutChannels, localized("remote_chn_chose")));
        out.push_back(getACNode(kAlarmOutDelay, localized("remote_delay")));
        sections.push_back(out);
    }
    sections.push_back({getACNode(kSnapshot, localized("remote_snaptshot"))});
}

void QXAlarmComplexConfigViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    chNameArray.clear();
    view().setBackgroundColor(HexColor::colour_list_background_n());
    // The button actions hold the page weakly. A strong reference would form a ring from page to
    // button to action and keep the page alive after it is popped. weakPage needs the page to be
    // owned by a shared_ptr already, so this cannot move into the constructor.
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->save();
    });
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->back();
    });
    ui::TableView& table = tableView();
    table.setBackgroundView(nullptr);
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    initTree();
    table.reloadData();
}

// Runs again on return from the option, range and schedule pages, which is how a value chosen
// there reaches its row.
void QXAlarmComplexConfigViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    initTree();
    tableView().reloadData();
}

// The advanced switch has no device value and lives in m_pending alone, so it starts off. With 7
// sections built, off shows 2 and on shows 7; after a failed read there may be 1 or none, which
// the minimum covers.
long QXAlarmComplexConfigViewController::numberOfSectionsInTableView(ui::TableView&)
{
    bool advanced = false;
    if (pendingSwitch(kAdvanced, advanced) && advanced) return long(m_nodes.size());
    return std::min<long>(2, long(m_nodes.size()));
}

long QXAlarmComplexConfigViewController::tableView_numberOfRowsInSection(ui::TableView&, long section)
{
    if (section < 0 || std::size_t(section) >= m_nodes.size()) return 0;
    return long(m_nodes[std::size_t(section)].size());
}

double QXAlarmComplexConfigViewController::tableView_heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? 30 : 20;
}

// The height must agree with tableView_heightForHeaderInSection, or the dividing line misses the
// header's lower edge.
std::shared_ptr<ui::View> QXAlarmComplexConfigViewController::tableView_viewForHeaderInSection(ui::TableView& table,
                                                                                              long section)
{
    const double height = section == 0 ? 30 : 20;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, table.frame().width(), height));
    header->setBackgroundColor(HexColor::colour_form_background_n());
    header->addSubview(dividingLine(ui::Rect(0, height - 1, table.frame().width(), 1)));
    return header;
}

// An index path outside the current sections answers 0, the type a default ACNode has, instead of
// reading past the vectors.
int QXAlarmComplexConfigViewController::rowTypeAt(ui::IndexPath indexPath) const
{
    if (indexPath.section < 0 || std::size_t(indexPath.section) >= m_nodes.size()) return 0;
    const auto& rows = m_nodes[std::size_t(indexPath.section)];
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= rows.size()) return 0;
    return rows[std::size_t(indexPath.row)].type;
}

// Gives the text at the right of a row, with a pending edit going before the loaded form. For the
// channel and alarm input rows it also refills chNameArray, which
// tableView_didSelectRowAtIndexPath relies on.
std::string QXAlarmComplexConfigViewController::valueText(int type)
{
    const auto pendingText = [&](std::string& text) {
        auto it = m_pending.find(type);
        if (it == m_pending.end()) return false;
        if (const std::string* s = std::get_if<std::string>(&it->second)) text = *s;
        else text = std::to_string(std::get<int>(it->second));
        return true;
    };
    const int type3 = m_type;
    switch (type) {
    case kDejitter:
    case kFlashlightDelay:
    case kRecordDelay:
    case kAlarmOutDelay: {
        std::string text;
        // The number must stay at the front of the text: the selection handler gets the range
        // page's current value back by running atoi over it, so 30 followed by the unit gives 30.
        if (pendingText(text)) return text + " " + localized("remote_second");
        // Stays empty where the page type has no such field, such as the dejitter time of a video
        // blind page, and the row then shows no text rather than a wrong number.
        std::optional<int> member;
        const InterBaseConfig& base = currentBase();
        if (type == kRecordDelay) member = base.recordDelaySecond;
        if (type == kAlarmOutDelay) member = base.alarmOutDelaySecond;
        if (type == kDejitter && type3 == kMotionType) member = m_motion.dejitterSecond;
        if (type == kDejitter && type3 == kAlarmInputType) member = m_alarm.dejitterSecond;
        if (type == kFlashlightDelay && type3 == kMotionType) member = m_motion.flashlightDelaySecond;
        if (type == kFlashlightDelay && type3 == kAlarmInputType) member = m_alarm.flashlightDelaySecond;
        if (!member) return {};
        return std::to_string(*member) + " " + localized("remote_second");
    }
    case kSensitivity: {
        std::string text;
        if (pendingText(text)) return text;
        return std::to_string(std::max(1, currentBase().sensilility));
    }
    case kRecordChannels: {
        std::string text;
        if (!m_pDevice) return text;
        // The names follow the order of the chosen numbers, each closed by "; ". A chosen number
        // without a matching channel adds nothing to the text but remains in the list.
        for (long n : *m_recordChannels)
            for (const auto& channel : m_pDevice->m_Channels)
                if (channel && channel->m_nChannel == n) {
                    text += channel->m_szName.str() + "; ";
                    break;
                }
        return text;
    }
    case kAlarmOutChannels: {
        std::string text;
        // Outputs are stored from 0 and shown from 1: the chosen numbers 0 and 2 read "01 03 ".
        for (long n : *m_alarmOutChannels) text += twoDigits("", n + 1) + " ";
        return text;
    }
    case kSensorType: {
        std::string text;
        if (pendingText(text)) return text;
        return localized(m_alarm.sensorType != 0 ? "remote_sensor_type_no" : "remote_sensor_type_nc");
    }
    case kChannel:
    case kAlarmInput: {
        // Rebuilt at each call, because the device's channels or the input count may have changed
        // since the last one.
        chNameArray.clear();
        if (m_type == kAlarmInputType) {
            const std::string prefix = localized("remote_alarm_in");
            for (int k = 1; k <= m_alarmInCount; ++k) chNameArray.push_back(twoDigits(prefix, k));
        } else {
            chNameArray = channelNamesInOrder();
        }
        const int at = m_channel;
        // m_channel is an index from 0 while the input names count from 1, so m_channel 2 shows
        // the name ending in "03". An index past the list gives an empty text.
        if (at >= 0 && std::size_t(at) < chNameArray.size()) return chNameArray[std::size_t(at)];
        return {};
    }
    default: return {};
    }
}

// Strips a reused cell and builds its content anew. Rows fall into three kinds: a switch, a bare
// arrow for the pages of time and region, and a value label with an arrow.
std::shared_ptr<ui::TableViewCell> QXAlarmComplexConfigViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    // The loop runs over a copy of the list, since removing a view changes the parent's own list.
    // Without this step the labels, switches and dividing lines of the cell's earlier row would
    // remain underneath.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews())) sub->removeFromSuperview();
    const double width = table.frame().width();
    styleConfigCell(*cell, width, 44);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    const int type = rowTypeAt(indexPath);
    std::string title;
    if (std::size_t(indexPath.section) < m_nodes.size() && std::size_t(indexPath.row) < m_nodes[std::size_t(indexPath.section)].size())
        title = m_nodes[std::size_t(indexPath.section)][std::size_t(indexPath.row)].title;

    auto label = std::make_shared<ui::Label>(ui::Rect(10, 10, 110, 25));
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setFont(ui::Font::systemFontOfSize(16));
    label->setTextColor(HexColor::common_list_text22_black());
    label->setText(title);
    cell->contentView().addSubview(label);

    switch (type) {
    case kEnable:
    case kAdvanced:
    case kFlashlight:
    case kRecord:
    case kAlarmOut:
    case kSnapshot: {
        // The version is compared as a number: compared as texts "10.0"
        // came before "6.9".
        const bool modern = fd::Device::systemVersionNumber() > 6.9;
        // In a table 320 wide the switch starts at x 240 on a system above 6.9 and at x 210
        // otherwise.
        auto control = std::make_shared<ui::Switch>(ui::Rect(width - (modern ? 80 : 110), 9, 79, 30));
        // The tag carries the row's type to switchChange, which uses it as the key in m_pending;
        // pendingSwitch then finds the edit under the same type when the cell is drawn again.
        control->setTag(type);
        bool on = false;
        // The loaded form is asked only when there is no edit. kAdvanced matches none of the cases
        // below and so stays off until the user turns it on.
        if (!pendingSwitch(type, on)) {
            const InterBaseConfig& base = currentBase();
            if (type == kRecord) on = base.recordEnable;
            if (type == kAlarmOut) on = base.alarmOutEnable;
            if (type == kSnapshot) on = base.snapShotEnable;
            if (type == kEnable)
                on = m_type == kMotionType ? m_motion.motionDetectEnable
                                           : m_type == kBlindType ? m_blind.blindEnable : m_alarm.enable;
            if (type == kFlashlight)
                on = m_type == kMotionType ? m_motion.flashlightEnable
                                           : m_type == kAlarmInputType ? m_alarm.flashlightEnable : false;
        }
        control->setOn(on);
        auto self = weakPage(*this);
        control->addTarget(
            [self](ui::Control& c) {
                if (auto page = self()) page->switchChange(int(c.tag()), static_cast<ui::Switch&>(c).isOn());
            },
            ui::kControlEventValueChanged);
        cell->contentView().addSubview(control);
        break;
    }
    case kDetectTime:
    case kRegion: cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator); break;
    default: {
        auto value = std::make_shared<ui::Label>(ui::Rect(120, 10, 170, 25));
        value->setTextAlignment(ui::TextAlignment::Right);
        value->setBackgroundColor(ui::Color::clearColor());
        value->setTextColor(type == kChannel || type == kAlarmInput ? HexColor::common_list_text22_black()
                                                                    : HexColor::common_label_text22_black());
        value->setText(valueText(type));
        cell->contentView().addSubview(value);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        break;
    }
    }
    return cell;
}

// Sets up the one option page that all choice rows share, so title, options, selection and mode
// must all be set at each opening or the last row's would remain. The caller must have set
// m_curselType, by which the answer is assigned to a row.
void QXAlarmComplexConfigViewController::openChoiceList(const std::string& title, std::vector<std::string> choices,
                                                        std::shared_ptr<std::vector<long>> chosen, bool multiple)
{
    if (!optionController) {
        optionController = QXOptionViewController::initWithStyle(ui::TableViewStyle::Plain);
        optionController->setDelegate(this);
    }
    optionController->setTitle(title);
    optionController->setOptions(std::move(choices));
    optionController->setSelectIndexes(std::move(chosen));
    optionController->setBMultiSelect(multiple);
    if (auto* navigation = navigationController()) navigation->pushViewController(optionController, true);
}

void QXAlarmComplexConfigViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    const int type = rowTypeAt(indexPath);
    // Lets through only the rows that open another page; switch rows and unknown types end here
    // without changing the remembered selection.
    switch (type) {
    case kChannel: case kAlarmInput: case kDetectTime: case kDejitter: case kSensitivity: case kRegion:
    case kFlashlightDelay: case kRecordDelay: case kRecordChannels: case kAlarmOutDelay: case kAlarmOutChannels:
    case kSensorType: break;
    default: return;
    }
    table.deselectRowAtIndexPath(indexPath, true);
    // Remembered for the callbacks of the option and range pages, which do not say which row they
    // were opened for.
    m_nCursel = indexPath;
    m_curselType = type;
    const std::string title = m_nodes[std::size_t(indexPath.section)][std::size_t(indexPath.row)].title;
    auto* navigation = navigationController();
    switch (type) {
    case kChannel:
    case kAlarmInput:
        valueText(type);  // fills chNameArray
        openChoiceList(title, chNameArray, std::make_shared<std::vector<long>>(1, long(m_channel)), false);
        break;
    case kDetectTime:
        if (!m_daysGraph) {
            m_daysGraph = std::make_shared<QXDaysGraphViewController>();
            m_daysGraph->setEmGraphType(1);
            m_daysGraph->setTitle(title);
        }
        m_daysGraph->SetDaysConfig(currentBase().timeSheetConfig);
        // From now until the next load, scheduleToSave takes the week from the schedule page
        // instead of the form.
        m_scheduleHanded = true;
        if (navigation) navigation->pushViewController(m_daysGraph, true);
        break;
    case kDejitter:
    case kFlashlightDelay:
    case kRecordDelay:
    case kAlarmOutDelay: {
        if (!rangController) {
            rangController = std::make_shared<QXRangViewController>();
            rangController->setDelegate(this);
        }
        rangController->setTitle(title);
        // Delays run from 10 to 300, except the alarm output delay, which starts at 1. The
        // dejitter time runs from 5 to 600, or from 0 to 100 on an IP camera.
        int low = 10, high = 300;
        if (type == kDejitter) {
            const bool ipc = m_pDevice && m_pDevice->m_deviceType == kIpcDeviceType;
            low = ipc ? 0 : 5;
            high = ipc ? 100 : 600;
        }
        if (type == kAlarmOutDelay) low = 1;
        rangController->nMinValue = low;
        rangController->nMaxVaulue = high;
        rangController->nCurValue = std::atoi(valueText(type).c_str());
        if (navigation) navigation->pushViewController(rangController, true);
        break;
    }
    case kSensitivity: {
        const bool windows = m_type == kMotionType && m_motion.abDetectRegion == 1;
        std::vector<std::string> choices;
        // With regions kept as windows there are 101 choices, "0" to "100"; otherwise six, "1" to
        // "6". The index is therefore found by text: the value 4 is index 4 in the long list and
        // index 3 in the short one. A value not in the list selects the first choice.
        for (int v = windows ? 0 : 1; v <= (windows ? 100 : 6); ++v) choices.push_back(std::to_string(v));
        int32_t current = 0;
        if (!pendingInteger(kSensitivity, current)) {
            current = m_motion.base.sensilility;
            if (current < 0) current = 1;
        }
        auto at = std::find(choices.begin(), choices.end(), std::to_string(current));
        const long index = at == choices.end() ? 0 : long(at - choices.begin());
        openChoiceList(title, std::move(choices), std::make_shared<std::vector<long>>(1, index), false);
        break;
    }
    // The page's own list is handed over here, not a copy, and the callback stores nothing for
    // this row. A copy would cut the option page off from what setMultiChannel writes. The alarm
    // output row works the same way.
    case kRecordChannels: openChoiceList(title, channelNamesInOrder(), m_recordChannels, true); break;
    case kAlarmOutChannels: {
        std::vector<std::string> choices;
        const std::string prefix = localized("remote_alarm_out");
        for (int k = 1; k <= m_alarmOutCount; ++k) choices.push_back(twoDigits(prefix, k));
        openChoiceList(title, std::move(choices), m_alarmOutChannels, true);
        break;
    }
    case kSensorType: {
        const std::string nc = localized("remote_sensor_type_nc");
        // The option order is the reverse of the device's numbers: sensorType 0 is the "NC" text
        // but index 1 here. Comparing the shown text covers both a pending edit and the loaded
        // value. Controller_didSelectedIndexes must keep the same order.
        const long index = valueText(kSensorType) == nc ? 1 : 0;
        openChoiceList(title, {localized("remote_sensor_type_no"), nc}, std::make_shared<std::vector<long>>(1, index),
                       false);
        break;
    }
    case kRegion: openRow(kRegion); break;
    default: break;
    }
}

// Takes the option page's answer for the row in m_curselType. Sensitivity and sensor type become
// pending edits, and a channel or alarm input starts a read. An empty selection changes nothing,
// but the option page is still popped.
void QXAlarmComplexConfigViewController::Controller_didSelectedIndexes(QXOptionViewController& controller,
                                                                       std::vector<long>& indexes)
{
    const int type = m_curselType;
    std::optional<long> first;
    if (!indexes.empty()) first = indexes.front();
    if (first) {
        // The option's text is stored, not its index: index 3 of the list "1" to "6" is kept as
        // "4", which pendingInteger reads back as 4.
        if (type == kSensitivity && std::size_t(*first) < controller.options().size())
            m_pending[kSensitivity] = controller.options()[std::size_t(*first)];
        if (type == kSensorType)
            m_pending[kSensorType] = localized(*first != 0 ? "remote_sensor_type_nc" : "remote_sensor_type_no");
    }
    popPage(controller);
    if (first && (type == kChannel || type == kAlarmInput)) changeChannel(type, int(*first));
}

void QXAlarmComplexConfigViewController::changeChannel(int row, int channel)
{
    // The read runs behind the waiting overlay (on the main thread it froze
    // the page for up to the accessors' waits); the page takes its result on
    // the main thread.
    auto self = weakPage(*this);
    // Device and type are copied here, so the worker does not read page members that the main
    // thread may change meanwhile. If the page has ended by the time the result arrives, the
    // result is dropped.
    auto device = m_pDevice;
    const int type = m_type;
    QXHudPrecess::sharedInstance().showWaiting(
        localized("common_msg_get_cfg"),
        [self, device, type, row, channel] {
            auto loaded = std::make_shared<Loaded>(readChannel(device, type, channel));
            fd::dispatchAsyncMain([self, row, channel, loaded] {
                if (auto page = self()) page->channelChanged(row, channel, *loaded);
            });
        },
        true, nullptr);
}

// Ends a channel change on the main thread. m_channel moves only after a successful read, so it
// names the channel whose values the forms hold.
void QXAlarmComplexConfigViewController::channelChanged(int row, int channel, const Loaded& loaded)
{
    if (loaded.ok) {
        m_channel = channel;
        applyLoaded(loaded);
        // Pending edits were made for the previous channel and would otherwise be laid over the
        // new one's values. The advanced switch is kept because it concerns the page and not the
        // channel, so open sections stay open.
        std::map<int, Pending> kept;
        if (auto it = m_pending.find(kAdvanced); it != m_pending.end()) kept.insert(*it);
        m_pending = std::move(kept);
        // Records the choice under its row; the text of that row comes from m_channel, not from
        // this entry.
        m_pending[row] = channel;
    } else {
        // The previous channel stays chosen; nothing is saved until a
        // channel has loaded again (the last load's values were saved over
        // the new channel's).
        m_loaded = false;
        configLog("%s %d%s", "getSimpleConfig", __LINE__, loadFailedLine());
        m_failure = readFailureText(loaded.cause);
        showTextTip(m_failure);
    }
    if (isViewLoaded()) {
        initTree();
        tableView().reloadData();
    }
}

// Stored as a bare number in text form; valueText adds the unit. No reload is needed here, since
// viewWillAppear does it when this page returns.
void QXAlarmComplexConfigViewController::QXRangViewController_BackwithValue(QXRangViewController&, int value)
{
    m_pending[m_curselType] = std::to_string(value);
}

void QXAlarmComplexConfigViewController::switchChange(int tag, bool on)
{
    m_pending[tag] = on ? 1 : 0;
    // This switch changes the number of sections, so the table must count them again. The other
    // switches already show their new state themselves.
    if (tag == kAdvanced) tableView().reloadData();
}

// Collects the values on the calling thread, writes them on a detached one and reports back on the
// main thread. The overlay is up before the job is built and must come down on each path that
// follows.
void QXAlarmComplexConfigViewController::save()
{
    // Values that never came from the device (or another channel's) are
    // never written.
    if (!m_loaded) {
        showKeyTip("common_msg_get_cfg_failed");
        return;
    }
    // The overlay goes over the parent of the navigation view, so it covers the bar with its save
    // and back buttons as well as the table. Without such a parent the window is used.
    ui::View* over = nullptr;
    if (auto* navigation = navigationController()) over = navigation->view().superview();
    if (!over) over = view().window();
    ui::ActivityOverlay::activityViewForView(over, localized("common_msg_save_cfg"), true);
    QXMsgCenter::PopMsg();
    // The job is built before the thread starts, because it draws on page state that belongs to
    // the main thread. The thread gets copies of the job and the device pointer and only a weak
    // reference to the page.
    SaveJob job = SaveChannelConfig();
    auto self = weakPage(*this);
    auto device = m_pDevice;
    fd::detachThread([self, device, job] {
        bool ok = false;
        if (device) {
            // The hold stays in scope until write has returned, so the handle is not used after
            // its hold ends. Without a device or a login, ok remains false and the user sees the
            // failure tip.
            DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
            if (hold) ok = job.write(hold.handle());
        }
        fd::dispatchAsyncMain([self, ok, commit = job.commit] {
            if (auto page = self())
                page->saveEnded(ok, commit);
            else
                ui::ActivityOverlay::removeView(true);
        });
    });
}

// commit runs on the main thread, and only after the device has taken the values. After a failure
// nothing is committed, and the user can save again.
void QXAlarmComplexConfigViewController::saveEnded(bool ok, const std::function<void()>& commit)
{
    ui::ActivityOverlay::removeView(true);
    if (ok && commit) commit();
    showKeyTip(ok ? "common_msg_save_cfg_success" : "common_msg_save_cfg_failed");
}

// Leaves without asking about unsaved edits; if the page is used again, getConfig clears them.
void QXAlarmComplexConfigViewController::back()
{
    popPage(*this);
}

}  // namespace talvo::app

// Event configuration names: alarm inputs ("Alarm", "NetAlarm"), storage and
// network faults ("StorageNotExist", "StorageLowSpace", "StorageFailure",
// "NetAbort", "IPConflict", "MacConflict"), video detection ("LossDetect",
// "MotionDetect", "BlindDetect") and the health mail ("HealthMail").
//
// Every event table holds its own members, and an "EventHandler" with the
// arming schedule ("TimeSection", 7 days of 6 section texts) and the linkage:
// what the device does when the event fires. The linkage has three forms:
// the binary record QX_MSG_HANDLE_EX (or the 16-channel ALARM_MSG_HANDLE,
// widened to it), the table's keys, and the older text protocol's keys.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>
#include <iterator>
#include <string>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/requests/ReqConfigProtocolFix.h"

namespace cfgfix {
namespace {

// Turns a one-bit mask into the position of its bit, the form that the Bit rows take in .arg: 0x1
// gives 0 and 0x10 gives 4. The mask must have exactly one bit set; with several, the lowest one
// would win.
constexpr int32_t bitOf(uint32_t flag)
{
    return std::countr_zero(flag);
}

// ---------------------------------------------------------------------------
// The linkage: binary record and table

const Word kAttachTypes[] = {{"picture", 0}, {"video", 1}};
const WordMap mAttachTypes = words(kAttachTypes, true);
constexpr int kKilobyte = 1024;

// These rows share the member dwActionFlag and differ in the bit they address, so a switch is
// converted without touching its neighbours. The tour bit, QX_ALARM_ACTION_TOUR, has no row: its
// switch sits inside the "MonitorTour" list and is handled by packHandler and parseHandler.
#define ACTION(key, flag)                                                                                           \
    CFGFIX_ROW(QX_MSG_HANDLE_EX, dwActionFlag, key, Bit, .flags = Boolean, .arg = bitOf(flag))
#define SWITCH(member, key) CFGFIX_ROW(QX_MSG_HANDLE_EX, member, key, Bool, .flags = EqOne | Boolean)
// Holds the members that map to one key. PTZ links and tours need a loop and are converted by hand
// in packHandler and parseHandler. dwActionMask, byLinkExtra, dwMatrixExtra and byAlarmOutEx have
// no key at all, so a parse leaves the caller's values in them.
const Row kHandlerRows[] = {
    ACTION("RecordEnable", QX_ALARM_ACTION_RECORD),
    ACTION("PtzLinkEnable", QX_ALARM_ACTION_PTZ),
    ACTION("MailEnable", QX_ALARM_ACTION_MAIL),
    ACTION("TipEnable", QX_ALARM_ACTION_TIP),
    ACTION("AlarmOutEnable", QX_ALARM_ACTION_ALARM_OUT),
    ACTION("BeepEnable", QX_ALARM_ACTION_BEEP),
    ACTION("VoiceEnable", QX_ALARM_ACTION_VOICE),
    ACTION("SnapshotEnable", QX_ALARM_ACTION_SNAPSHOT),
    // The channel lists are cleared by every read, whether or not the table
    // has the list.
    CFGFIX_ROW(QX_MSG_HANDLE_EX, byAlarmOut, "AlarmOutChannels", Channels, .flags = ClearAlways),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, dwAlarmOutLatch, "AlarmOutLatch", Int),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, byRecord, "RecordChannels", Channels, .flags = ClearAlways),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, dwRecordLatch, "RecordLatch", Int),
    // Snapshots are taken back for the first 16 channels only.
    CFGFIX_ROW(QX_MSG_HANDLE_EX, bySnapshot, "SnapshotChannels", Channels, .flags = ClearAlways,
               .arg = QX_MAX_ALARM_LINK_CHANNELS),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, dwDejitter, "Dejitter", Int),
    SWITCH(bMessageEnable, "MessageEnable"),
    SWITCH(bMMSEnable, "MMSEnable"),
    SWITCH(bMatrixEnable, "MatrixEnable"),
    SWITCH(bLogEnable, "LogEnable"),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, bySnapshotPeriod, "SnapshotPeriod", UInt),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, byMailAttachType, "MailDetail.AttachmentType", Enum, .map = &mAttachTypes),
    // Kilobytes, cut to the byte (307200 bytes store 300 & 0xFF = 44).
    CFGFIX_ROW(QX_MSG_HANDLE_EX, byMailMaxSize, "MailDetail.MaxSize", UInt, .arg = -kKilobyte),
    CFGFIX_ROW(QX_MSG_HANDLE_EX, byMailMaxTime, "MailDetail.MaxTimeLength", UInt),
};
#undef ACTION
#undef SWITCH
const Table tHandler = table(kHandlerRows, sizeof(QX_MSG_HANDLE_EX));

// The names are shared by both directions of the binary form: packHandler looks up the name of a
// number, parseHandler the number of a name. The text protocol's conversion passes type names
// through without consulting this list.
const Word kPtzTypes[] = {{"None", QX_PTZ_LINK_NONE},
                          {"Preset", QX_PTZ_LINK_PRESET},
                          {"Tour", QX_PTZ_LINK_TOUR},
                          {"Pattern", QX_PTZ_LINK_PATTERN}};
// A type without a name reads as none.
const WordMap mPtzTypes = words(kPtzTypes, false, "None");

// "PtzLink" elements are [type, value, 0, 0, channel]; a missing or mistyped
// item takes the one of the element before.
struct PtzRun {
    // State carried from one element to the next. One PtzRun must therefore live for the whole
    // list; a fresh one per element would lose the inherited items.
    std::string type;
    int32_t value = 0;
    // Kept in 64 bits so that the callers can compare it with their limits before it is narrowed
    // to an index.
    int64_t channel = 0;

    // Overwrites just the items that the element has with the right type. After ["Preset", 5, 0,
    // 0, 2], an element [null, 7, 0, 0, 3] yields "Preset", 7, channel 3. Items 2 and 3 are not
    // looked at. The channel is not range-checked here; that is left to the caller.
    void take(const Json::Value& element)
    {
        if (isText(element[0])) {
            type = element[0].asString();
        }
        // isIntegral also accepts a real number without a fraction, such as 3.0, but not 3.5 or
        // the text "3"; those count as mistyped and keep the earlier value.
        if (element[1].isIntegral()) {
            value = element[1].asInt();
        }
        if (element[4].isIntegral()) {
            channel = integerOf(element[4]);
        }
    }
};
// Length of a complete element. handlerToText insists on it, while parseHandler accepts shorter
// elements and fills the gaps from the run.
constexpr unsigned kPtzItems = 5;

// Adds the linkage to whatever the handler already holds, so the "TimeSection" that packEvent
// wrote before stays. The plain members go through the rows first; the PTZ links and the tour
// follow as sparse lists that name their channels.
void packHandler(const QX_MSG_HANDLE_EX& h, Json::Value& out)
{
    Pack(tHandler, bytesOf(&h), out);
    for (int n = 0; n < QX_MAX_LINK_CHANNELS; ++n) {
        const QX_EVENT_PTZ_LINK& link = h.stPtzLink[n];
        // Channels without a link are left out, so an element's place in the list says nothing
        // about its channel; that is why the channel is stored as the last item. A preset 7 on
        // channel 3 becomes ["Preset", 7, 0, 0, 3] even when it is the sole element.
        if (link.nType == QX_PTZ_LINK_NONE) {
            continue;
        }
        Json::Value element(Json::arrayValue);
        element.append(nameOf(mPtzTypes, link.nType));
        element.append(link.nValue);
        element.append(0);
        element.append(0);
        element.append(n);
        out["PtzLink"].append(element);
    }
    // "MonitorTour" is a list, and the device's tour is its element 0; indexing the missing member
    // creates both. The switch is written even when off, unlike the channels below.
    Json::Value& tour = out["MonitorTour"][0];
    tour["Enable"] = (h.dwActionFlag & QX_ALARM_ACTION_TOUR) != 0;
    Json::Value channels(Json::arrayValue);
    for (int n = 0; n < QX_MAX_LINK_CHANNELS; ++n) {
        // A byte other than 1 does not count as on, so a stored 2 is left out of the list.
        if (h.byTour[n] == 1) {
            channels.append(n);
        }
    }
    // With no channel on, the key is omitted instead of written as an empty list. parseHandler
    // clears byTour before it looks for the list, so both forms read back the same.
    if (channels.size() > 0) {
        tour["Channels"] = channels;
    }
}

// Changes the given bit and keeps the rest: 0x5 with flag 0x4 off becomes 0x1, and with flag 0x2
// on becomes 0x7.
void setFlag(uint32_t& flags, uint32_t flag, bool on)
{
    flags = on ? (flags | flag) : (flags & ~flag);
}

// Switches change only for a boolean and numbers only when present; the
// channel lists, the PTZ links and (with "MonitorTour" a list or absent) the
// tour channels are cleared first and filled from the table.
void parseHandler(const Json::Value& in, QX_MSG_HANDLE_EX& h)
{
    // h is updated in place, so it must hold a valid record on entry: switches that the table
    // lacks keep the value found here.
    Parse(tHandler, in, bytesOf(&h));
    // The clearing stands before the list test on purpose of the rule above: a table without
    // "PtzLink" ends with no links instead of the old ones.
    std::memset(h.stPtzLink, 0, sizeof h.stPtzLink);
    const Json::Value& links = in["PtzLink"];
    if (isArray(links)) {
        PtzRun run;
        for (const Json::Value& element : links) {
            // The element is taken into the run before its channel is checked, so a rejected one
            // still passes its items on. After an element with channel -1, one that lacks a
            // channel is skipped as well.
            run.take(element);
            if (run.channel < 0 || run.channel >= QX_MAX_LINK_CHANNELS) {
                continue;
            }
            int type = QX_PTZ_LINK_NONE;
            valueOf(mPtzTypes, run.type, type);
            // Links are stored by channel, so when two elements name the same channel the later
            // one replaces the earlier.
            h.stPtzLink[run.channel] = QX_EVENT_PTZ_LINK{type, run.value};
        }
    }
    const Json::Value& tours = in["MonitorTour"];
    // Indexing a constant JSON value by number is allowed for a list or null, and null yields null
    // again; this test keeps other types away from it. With such a type the tour switch and
    // channels stay as they were.
    if (isArray(tours) || tours.isNull()) {
        const Json::Value& tour = tours[0];
        // Without a boolean the tour bit keeps its old state, although the channels are cleared
        // below. A table with no "MonitorTour" therefore leaves the tour switched as it was, with
        // an empty channel list.
        if (tour["Enable"].isBool()) {
            setFlag(h.dwActionFlag, QX_ALARM_ACTION_TOUR, tour["Enable"].asBool());
        }
        std::memset(h.byTour, 0, sizeof h.byTour);
        if (isArray(tour["Channels"])) {
            for (const Json::Value& channel : tour["Channels"]) {
                const int64_t n = integerOf(channel);
                // The number comes from the table and becomes an array index, so both ends are
                // checked; a channel out of range is dropped and the rest of the list is still
                // read.
                if (n >= 0 && n < QX_MAX_LINK_CHANNELS) {
                    h.byTour[n] = 1;
                }
            }
        }
    }
}

// The 16-channel record as the 32-channel one and back (PTZ links are not
// carried).
QX_MSG_HANDLE_EX widen(const ALARM_MSG_HANDLE& a)
{
    // Zeroed first, because the copies below fill just part of it: the channels beyond the narrow
    // record's 16 and the PTZ links have no source and must not hold leftovers.
    QX_MSG_HANDLE_EX h{};
    h.dwActionMask = a.dwActionMask;
    h.dwActionFlag = a.dwActionFlag;
    h.dwAlarmOutLatch = a.dwAlarmOutLatch;
    h.dwRecordLatch = a.dwRecordLatch;
    h.dwDejitter = a.dwDejitter;
    h.bMessageEnable = a.bMessageEnable;
    h.bMMSEnable = a.bMMSEnable;
    h.byLinkExtra = a.byLinkExtra;
    h.bMatrixEnable = a.bMatrixEnable;
    h.dwMatrixExtra = a.dwMatrixExtra;
    h.bLogEnable = a.bLogEnable;
    h.bySnapshotPeriod = a.bySnapshotPeriod;
    h.byMailAttachType = a.byMailAttachType;
    h.byMailMaxSize = a.byMailMaxSize;
    h.byMailMaxTime = a.byMailMaxTime;
    // The lengths are those of the source arrays, which are the shorter ones. Taking the size of
    // h's arrays would read beyond the 16 channels of a.
    std::memcpy(h.byAlarmOut, a.byAlarmOut, sizeof a.byAlarmOut);
    std::memcpy(h.byRecord, a.byRecord, sizeof a.byRecord);
    std::memcpy(h.bySnapshot, a.bySnapshot, sizeof a.bySnapshot);
    std::memcpy(h.byTour, a.byTour, sizeof a.byTour);
    std::memcpy(h.byAlarmOutEx, a.byAlarmOutEx, sizeof a.byAlarmOutEx);
    return h;
}

// Counterpart of widen, used to store a parsed linkage. It assigns into an existing record member
// by member; channels from 16 upwards and PTZ links in h have no place in a and are lost. A member
// added to both records has to be added to both functions, or a parse would drop its change.
void narrow(const QX_MSG_HANDLE_EX& h, ALARM_MSG_HANDLE& a)
{
    a.dwActionMask = h.dwActionMask;
    a.dwActionFlag = h.dwActionFlag;
    a.dwAlarmOutLatch = h.dwAlarmOutLatch;
    a.dwRecordLatch = h.dwRecordLatch;
    a.dwDejitter = h.dwDejitter;
    a.bMessageEnable = h.bMessageEnable;
    a.bMMSEnable = h.bMMSEnable;
    a.byLinkExtra = h.byLinkExtra;
    a.bMatrixEnable = h.bMatrixEnable;
    a.dwMatrixExtra = h.dwMatrixExtra;
    a.bLogEnable = h.bLogEnable;
    a.bySnapshotPeriod = h.bySnapshotPeriod;
    a.byMailAttachType = h.byMailAttachType;
    a.byMailMaxSize = h.byMailMaxSize;
    a.byMailMaxTime = h.byMailMaxTime;
    // Here the destination arrays are the shorter ones, so their sizes again bound the copy.
    std::memcpy(a.byAlarmOut, h.byAlarmOut, sizeof a.byAlarmOut);
    std::memcpy(a.byRecord, h.byRecord, sizeof a.byRecord);
    std::memcpy(a.bySnapshot, h.bySnapshot, sizeof a.bySnapshot);
    std::memcpy(a.byTour, h.byTour, sizeof a.byTour);
    std::memcpy(a.byAlarmOutEx, h.byAlarmOutEx, sizeof a.byAlarmOutEx);
}

// ---------------------------------------------------------------------------
// The linkage: text protocol and table

const Rename kHandlerRenames[] = {
    {"TimeSection", "TimeSection", Carry::Copy},
    {"RecordEn", "RecordEnable", Carry::Flag},
    {"RecordLatch", "RecordLatch", Carry::Copy},
    {"AlarmOutEn", "AlarmOutEnable", Carry::Flag},
    {"AlarmOutLatch", "AlarmOutLatch", Carry::Copy},
    {"PtzLinkEn", "PtzLinkEnable", Carry::Flag},
    {"SnapshotEn", "SnapshotEnable", Carry::Flag},
    {"SnapshotPeriod", "SnapshotPeriod", Carry::Copy},
    {"SnapshotTimes", "SnapshotTimes", Carry::Copy},
    {"TipEn", "TipEnable", Carry::Flag},
    {"MailEn", "MailEnable", Carry::Flag},
    {"MessageToNetEn", "MessageEnable", Carry::Flag},
    {"BeepEn", "BeepEnable", Carry::Flag},
    {"VoiceEn", "VoiceEnable", Carry::Flag},
    {"LogEn", "LogEnable", Carry::Flag},
    {"MMSEn", "MMSEnable", Carry::Flag},
    {"MatrixEn", "MatrixEnable", Carry::Flag},
    {"EventLatch", "Dejitter", Carry::Int},
    // Towards the text the tour goes with its channels (handlerToText).
    {"TourEn", "MonitorTour.0.Enable", Carry::Flag, PacketOnly},
};

// The text protocol's channel lists: one object per channel, "En" 1 when on.
struct ChannelList {
    const char* text;
    // A dotted path, resolved by at and demand; a number in it is a list index, as in
    // "MonitorTour.0.Channels".
    const char* table;
    // Concerns a text list that has entries, none of them on. With true, "Record" with four
    // entries off gives "RecordChannels": []; with false the key is not written.
    bool emptyList;  // towards the table: an empty list when none is on
};
// The name "Tour" is also a marker: handlerToText compares against it to convert that list apart
// from the others, so renaming it here means changing the comparisons there.
const ChannelList kChannelLists[] = {
    {"Record", "RecordChannels", true},
    {"AlarmOut", "AlarmOutChannels", true},
    {"Snapshot", "SnapshotChannels", false},
    {"Tour", "MonitorTour.0.Channels", false},
};

// Turns switches by position into a list of channel numbers: entries with "En" 1, 0, 1 become [0,
// 2]. The entry's index is the channel.
void channelsToTable(const Json::Value& text, const ChannelList& list, Json::Value& table)
{
    const Json::Value& entries = text[list.text];
    Json::Value channels(Json::arrayValue);
    for (Json::ArrayIndex n = 0; n < entries.size(); ++n) {
        if (entries[n]["En"].asInt() == 1) {
            channels.append(n);
        }
    }
    // demand creates the path it is given, so it is reached just when there is something to write.
    // A text without the list has no entries and leaves the table without the key, even where
    // emptyList is set.
    if (channels.size() > 0 || (list.emptyList && isArray(entries) && entries.size() > 0)) {
        demand(table, list.table) = channels;
    }
}

// Every entry of the text's list is switched off, then each channel of the
// table's list below the text list's size is switched on. The text's list is
// reached by member access, so a text without it holds it as null after.
void channelsToText(const Json::Value& table, const ChannelList& list, Json::Value& text)
{
    const Json::Value& channels = at(table, list.table);
    Json::Value& entries = demand(text, list.text);
    // The text's own list fixes how many channels can be written; it is not extended. With four
    // entries, the table's [1, 6] switches on entry 1 and drops 6.
    const Json::ArrayIndex size = isArray(entries) ? entries.size() : 0;
    // Done before the table's list is examined, so a table without the list leaves the text's
    // entries off instead of keeping their old state.
    for (Json::ArrayIndex n = 0; n < size; ++n) {
        entries[n]["En"] = 0;
    }
    if (!isArray(channels)) {
        return;
    }
    for (const Json::Value& channel : channels) {
        // The cast turns a negative channel into a very large number, so the single comparison
        // below rejects it together with those past the end.
        const auto n = static_cast<uint32_t>(channel.asInt());
        if (n < size) {
            entries[n]["En"] = 1;
        }
    }
}

// Reverse of handlerToText. The schedule passes through the renames as a plain copy, so
// packSchedule and parseSchedule have no part in the text form. The tour's switch comes from its
// PacketOnly rename and its channels from the list loop; both land in element 0 of "MonitorTour".
void handlerToTable(const Json::Value& text, Json::Value& table)
{
    RenameToTable(kHandlerRenames, text, table);
    for (const ChannelList& list : kChannelLists) {
        channelsToTable(text, list, table);
    }
    const Json::Value& links = text["PtzLink"];
    // Entry k of the text goes to element k of the table. An entry without a type text is skipped,
    // which leaves a null in its place when a later entry is written.
    for (Json::ArrayIndex k = 0; k < links.size(); ++k) {
        const Json::Value& type = links[k]["Type"];
        if (!isText(type)) {
            continue;
        }
        Json::Value& element = table["PtzLink"][k];
        element[0] = type;
        if (type.asString() == "None") {
            element[1] = 0;
            continue;
        }
        // When "Value" is not a whole number, item 1 is left unset and reads as null, since the
        // items after it are filled.
        if (links[k]["Value"].isIntegral()) {
            element[1] = links[k]["Value"];
        }
        element[2] = 0;
        element[3] = 0;
        element[4] = k;
    }
}

// Every member of the text's linkage is written, whether or not the table
// has it: a missing switch is 0, a missing copied member null.
void handlerToText(const Json::Value& table, Json::Value& text)
{
    for (const Rename& r : kHandlerRenames) {
        // The one PacketOnly row is "TourEn". Writing it here would set it to 0 even when
        // "MonitorTour" has a type that the code at the end leaves alone.
        if ((r.flags & PacketOnly) != 0) {
            continue;
        }
        const Json::Value& v = at(table, r.table);
        // demand returns the member for writing and makes it if needed, so text gets the whole set
        // of keys. For a missing value, asBool gives false and asInt gives 0.
        Json::Value& out = demand(text, r.text);
        switch (r.carry) {
        case Carry::Flag:
            out = v.asBool() ? 1 : 0;
            break;
        case Carry::Int:
            out = v.asInt();
            break;
        default:
            out = v;
            break;
        }
    }
    for (const ChannelList& list : kChannelLists) {
        // "Tour" is held back because its conversion depends on the type of "MonitorTour", which
        // is tested at the end.
        if (std::strcmp(list.text, "Tour") != 0) {
            channelsToText(table, list, text);
        }
    }
    Json::Value& entries = text["PtzLink"];
    // As with the channel lists, the size comes from the text that is being updated; links for
    // channels beyond it are dropped.
    const Json::ArrayIndex size = isArray(entries) ? entries.size() : 0;
    for (Json::ArrayIndex n = 0; n < size; ++n) {
        // The entry is replaced by a new object, so other keys it held are gone. Resetting the
        // whole list first means that channels the table does not name end as "None" with value 0.
        entries[n] = Json::Value(Json::objectValue);
        entries[n]["Type"] = "None";
        entries[n]["Value"] = 0;
    }
    const Json::Value& links = table["PtzLink"];
    if (isArray(links)) {
        PtzRun run;
        for (const Json::Value& element : links) {
            // Short elements are passed over before the run sees them, so they neither set a link
            // nor change what later elements inherit. A two-item ["None", 0] from handlerToTable
            // falls out here; its entry has just been reset to "None".
            if (!isArray(element) || element.size() < kPtzItems) {
                continue;
            }
            run.take(element);
            if (run.channel >= 0 && run.channel < static_cast<int64_t>(size)) {
                // The type name is written as the table gives it, without a check against
                // kPtzTypes.
                entries[static_cast<int>(run.channel)]["Type"] = run.type;
                entries[static_cast<int>(run.channel)]["Value"] = run.value;
            }
        }
    }
    // The tour, when "MonitorTour" is a list or absent.
    const Json::Value& tours = table["MonitorTour"];
    if (isArray(tours) || tours.isNull()) {
        // A missing switch becomes 0 here. The binary form differs: parseHandler keeps the old
        // tour bit in that case.
        text["TourEn"] = tours[0]["Enable"].asBool() ? 1 : 0;
        for (const ChannelList& list : kChannelLists) {
            if (std::strcmp(list.text, "Tour") == 0) {
                channelsToText(table, list, text);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Schedules

void packSchedule(const QX_TSECT (&sections)[QX_N_WEEKS][QX_N_REC_TSECT], Json::Value& handler)
{
    // Builds a list of days, each a list of section texts; the elements come into being as they
    // are indexed, so no sizes have to be set first.
    Json::Value& days = handler["TimeSection"];
    for (int d = 0; d < QX_N_WEEKS; ++d) {
        for (int s = 0; s < QX_N_REC_TSECT; ++s) {
            CReqConfigProtocolFix::PacketNormalTime(sections[d][s], days[d][s]);
        }
    }
}

// Each text is scanned into its section's fields in order; a text that stops
// matching keeps the fields after the mismatch; entries that are not texts
// leave their sections.
void parseSchedule(const Json::Value& handler, QX_TSECT (&sections)[QX_N_WEEKS][QX_N_REC_TSECT])
{
    // A missing "TimeSection", a missing day and a missing section all read as null, which is not
    // a text, so the sections concerned keep their old times.
    const Json::Value& days = handler["TimeSection"];
    for (int d = 0; d < QX_N_WEEKS; ++d) {
        for (int s = 0; s < QX_N_REC_TSECT; ++s) {
            if (!isText(days[d][s])) {
                continue;
            }
            QX_TSECT& t = sections[d][s];
            // The order must follow the conversions in the format string below, since the results
            // are assigned by position.
            int32_t* fields[] = {&t.bEnable, &t.iBeginHour, &t.iBeginMin, &t.iBeginSec, &t.iEndHour, &t.iEndMin, &t.iEndSec};
            int f[7] = {};
            // Scanned into a scratch array first, so the record changes only by as many values as
            // were matched. "1 08:30" matches three: bEnable 1, begin hour 8 and begin minute 30
            // are stored, while the begin second and the end time keep their values.
            const int n = std::sscanf(days[d][s].asString().c_str(), "%d %02d:%02d:%02d-%02d:%02d:%02d", &f[0], &f[1],
                                      &f[2], &f[3], &f[4], &f[5], &f[6]);
            // For a text that ends before the first number sscanf returns a negative count, and
            // the loop then stores nothing.
            for (int k = 0; k < n && k < 7; ++k) {
                *fields[k] = f[k];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Event tables

constexpr int32_t kNone = -1;

// Describes one event so that packEvent and parseEvent can serve them all. The offsets of schedule
// and linkage count from the start of the item, not of the record; since 0 is a valid offset,
// absence is marked by kNone. If both handle and narrowHandle were set, handle would be used.
struct EventSpec {
    const char* name;        // the configuration, and the text document's member
    uint32_t recordSize;     // bytes of the binary record
    uint32_t itemOffset;     // where the converted item starts in it
    const Table* rows;       // the item's own members
    int32_t sections;        // offset of the schedule in the item, or kNone
    int32_t handle;          // offset of a QX_MSG_HANDLE_EX in the item, or kNone
    int32_t narrowHandle;    // offset of an ALARM_MSG_HANDLE in the item, or kNone
    const Rename* renames;   // the member's own keys in the text document
    std::size_t renameCount;
    // The four hooks cover what rows and renames cannot express, and are null where nothing is
    // left over. The first two work on the binary item, the last two on the event's member of the
    // text document, and they run after the rows or renames.
    void (*packExtra)(const uint8_t* item, Json::Value& table);
    void (*parseExtra)(const Json::Value& table, uint8_t* item);
    void (*textToTable)(const Json::Value& member, Json::Value& table);
    void (*tableToText)(const Json::Value& table, Json::Value& member);
};

using Sections = QX_TSECT[QX_N_WEEKS][QX_N_REC_TSECT];

// Builds the table from a text document or a binary record, by nMode; another mode is refused. In
// text mode an "EventHandler" appears in the table when the document has one, while in binary mode
// it appears whenever the spec has a schedule or a linkage.
int packEvent(const EventSpec& e, const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        const Json::Value& member = doc[e.name];
        RenameToTable(e.renames, e.renameCount, member, out);
        if (e.textToTable != nullptr) {
            e.textToTable(member, out);
        }
        if (present(member["EventHandler"])) {
            CReqConfigProtocolFix::Packet_EventHandler_F5(out["EventHandler"], member["EventHandler"]);
        }
        return kDone;
    }
    // The sign is tested before the cast: a length of -1 would otherwise become 4294967295 and
    // pass the size check. The whole record must be there, even when just one item of it is
    // converted.
    if (info.nMode != QX_FIX_MODE_BINARY || info.pInBuffer == nullptr || info.nInBufferLen < 0 ||
        static_cast<uint32_t>(info.nInBufferLen) < e.recordSize) {
        return kRefused;
    }
    const uint8_t* item = static_cast<const uint8_t*>(info.pInBuffer) + e.itemOffset;
    Pack(*e.rows, item, out);
    if (e.packExtra != nullptr) {
        e.packExtra(item, out);
    }
    if (e.sections != kNone) {
        // Schedule and linkage go into the same "EventHandler" object, each adding its own keys.
        packSchedule(*reinterpret_cast<const Sections*>(item + e.sections), out["EventHandler"]);
    }
    if (e.handle != kNone) {
        CReqConfigProtocolFix::Packet_EventHandler_Binary(out["EventHandler"],
                                                          reinterpret_cast<const QX_MSG_HANDLE_EX*>(item + e.handle));
    } else if (e.narrowHandle != kNone) {
        // The packing code knows one linkage record, so the 16-channel form is packed through a
        // widened temporary.
        const QX_MSG_HANDLE_EX wide = widen(*reinterpret_cast<const ALARM_MSG_HANDLE*>(item + e.narrowHandle));
        CReqConfigProtocolFix::Packet_EventHandler_Binary(out["EventHandler"], &wide);
    }
    return kDone;
}

// Applies the table to data that already exists, a text document or a binary record, and leaves in
// place what the table does not speak of, apart from the lists that the linkage code resets.
int parseEvent(const EventSpec& e, const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        // Looking up a key is allowed for an object or null. A table of another type changes
        // nothing, and the document is written back as it was loaded.
        if (in.type() == Json::objectValue || in.isNull()) {
            Json::Value& member = doc[e.name];
            RenameToText(e.renames, e.renameCount, in, member);
            if (e.tableToText != nullptr) {
                e.tableToText(in, member);
            }
            if (present(in["EventHandler"])) {
                CReqConfigProtocolFix::Parse_EventHandler_F5(in["EventHandler"], member["EventHandler"]);
            }
        }
        return textWriteBack(info, doc);
    }
    // The same order of checks as in packEvent, now for the buffer that will be written: nothing
    // is stored unless the full record fits.
    if (info.nMode != QX_FIX_MODE_BINARY || info.pOutBuffer == nullptr || info.nOutBufferLen < 0 ||
        static_cast<uint32_t>(info.nOutBufferLen) < e.recordSize) {
        return kRefused;
    }
    uint8_t* item = static_cast<uint8_t*>(info.pOutBuffer) + e.itemOffset;
    Parse(*e.rows, in, item);
    if (e.parseExtra != nullptr) {
        e.parseExtra(in, item);
    }
    // Without an "EventHandler" the schedule and the linkage stay, except
    // for the 16-channel linkage, which reads a missing one as empty.
    const Json::Value& handler = in["EventHandler"];
    // A 16-channel event goes on with a null handler. parseHandler then keeps the switches and
    // latches of the record but clears its channel lists and its tour channels.
    if (!present(handler) && e.narrowHandle == kNone) {
        return kDone;
    }
    if (e.sections != kNone) {
        parseSchedule(handler, *reinterpret_cast<Sections*>(item + e.sections));
    }
    if (e.handle != kNone) {
        CReqConfigProtocolFix::Parse_EventHandler_Binary(handler, reinterpret_cast<QX_MSG_HANDLE_EX*>(item + e.handle));
    } else if (e.narrowHandle != kNone) {
        auto& narrowed = *reinterpret_cast<ALARM_MSG_HANDLE*>(item + e.narrowHandle);
        // Read, change, write back: the temporary starts from the present record, because
        // parseHandler keeps what the table lacks. Starting from an empty one would reset those
        // members when narrow copies it back.
        QX_MSG_HANDLE_EX wide = widen(narrowed);
        CReqConfigProtocolFix::Parse_EventHandler_Binary(handler, &wide);
        narrow(wide, narrowed);
    }
    return kDone;
}

// The routine list holds plain function pointers without room for a spec, so the spec is bound as
// a template argument. That requires the spec to have static storage, which is why the specs stand
// at namespace scope.
template <const EventSpec& e>
int packEventOf(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    return packEvent(e, info, out);
}
template <const EventSpec& e>
int parseEventOf(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    return parseEvent(e, info, in);
}
// Cast to a signed type so that real offsets and kNone, which is -1, fit the same EventSpec
// members.
#define OFFSET(T, member) static_cast<int32_t>(offsetof(T, member))

// --- alarm inputs

const Word kSensorTypes[] = {{"NC", 0}, {"NO", 1}};
const WordMap mSensorTypes = words(kSensorTypes, true);

const Row kAlarmRows[] = {
    CFGFIX_ROW(QX_ALARMIN_CFG_EX, bySensorType, "SensorType", Enum, .map = &mSensorTypes),
    CFGFIX_ROW(QX_ALARMIN_CFG_EX, byAlarmEn, "Enable", Bool, .flags = EqOne),
};
const Table tAlarm = table(kAlarmRows, sizeof(QX_ALARMIN_CFG_EX));
// A network alarm packs its switch as the stored number.
const Row kNetAlarmRows[] = {
    CFGFIX_ROW(QX_ALARMIN_CFG_EX, bySensorType, "SensorType", Enum, .map = &mSensorTypes),
    CFGFIX_ROW(QX_ALARMIN_CFG_EX, byAlarmEn, "Enable", UInt, .flags = PacketOnly),
    CFGFIX_ROW(QX_ALARMIN_CFG_EX, byAlarmEn, "Enable", Bool, .flags = ParseOnly),
};
// "Enable" has two rows for the same member, one per direction: byAlarmEn 1 goes out as the number
// 1, not as true, while a parse expects the switch as a boolean.
const Table tNetAlarm = table(kNetAlarmRows, sizeof(QX_ALARMIN_CFG_EX));
// Shared by both alarm inputs. "Name" is carried in the text form alone; the binary rows have no
// member for it.
const Rename kAlarmRenames[] = {
    {"En", "Enable", Carry::Flag, IfPresent},
    {"SensorType", "SensorType", Carry::Copy},
    {"Name", "Name", Carry::Copy},
};

const EventSpec eAlarm = {"Alarm", sizeof(QX_ALARMIN_CFG_EX), 0, &tAlarm, OFFSET(QX_ALARMIN_CFG_EX, stSect),
                          OFFSET(QX_ALARMIN_CFG_EX, stHandle), kNone, kAlarmRenames, std::size(kAlarmRenames),
                          nullptr, nullptr, nullptr, nullptr};
// Differs from eAlarm in its name and in the rows for "Enable"; the record, the offsets and the
// renames are the same.
const EventSpec eNetAlarm = {"NetAlarm", sizeof(QX_ALARMIN_CFG_EX), 0, &tNetAlarm, OFFSET(QX_ALARMIN_CFG_EX, stSect),
                             OFFSET(QX_ALARMIN_CFG_EX, stHandle), kNone, kAlarmRenames, std::size(kAlarmRenames),
                             nullptr, nullptr, nullptr, nullptr};

// --- storage and network faults

const Row kDiskRows[] = {
    CFGFIX_ROW(DISK_ALARM_ITEM_EX, byAlarmEn, "Enable", Bool, .flags = EqOne),
};
// Serves "StorageNotExist" and "StorageFailure", whose items have the same layout; the specs tell
// them apart by itemOffset.
const Table tDisk = table(kDiskRows, sizeof(DISK_ALARM_ITEM_EX));
const Row kLowSpaceRows[] = {
    CFGFIX_ROW(DISK_ALARM_ITEM_EX, byAlarmEn, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(DISK_ALARM_ITEM_EX, byValue, "LowerLimit", UInt),
};
const Table tLowSpace = table(kLowSpaceRows, sizeof(DISK_ALARM_ITEM_EX));
// For the events whose single own key is the switch. Their specs share it, so a key added here
// would appear in the text form of each of them.
const Rename kSwitchRenames[] = {
    {"En", "Enable", Carry::Flag, IfPresent},
};
const Rename kLowSpaceRenames[] = {
    {"En", "Enable", Carry::Flag, IfPresent},
    {"LowerLimit", "LowerLimit", Carry::Copy, IfPresent},
};

// Three storage events live in one record as consecutive items: 0 not existing, 1 low space, 2
// failure. The offset selects the item, so a parse of one event leaves the other two as they are,
// though the buffer must hold the whole record.
constexpr uint32_t diskItem(int i)
{
    return static_cast<uint32_t>(offsetof(QX_DISK_ALARM_CFG_EX, stDiskItem) + i * sizeof(DISK_ALARM_ITEM_EX));
}
const EventSpec eStorageNotExist = {"StorageNotExist", sizeof(QX_DISK_ALARM_CFG_EX), diskItem(0), &tDisk,
                                    OFFSET(DISK_ALARM_ITEM_EX, stSect), OFFSET(DISK_ALARM_ITEM_EX, stHandle), kNone,
                                    kSwitchRenames, std::size(kSwitchRenames), nullptr, nullptr, nullptr, nullptr};
const EventSpec eStorageLowSpace = {"StorageLowSpace", sizeof(QX_DISK_ALARM_CFG_EX), diskItem(1), &tLowSpace,
                                    OFFSET(DISK_ALARM_ITEM_EX, stSect), OFFSET(DISK_ALARM_ITEM_EX, stHandle), kNone,
                                    kLowSpaceRenames, std::size(kLowSpaceRenames), nullptr, nullptr, nullptr, nullptr};
const EventSpec eStorageFailure = {"StorageFailure", sizeof(QX_DISK_ALARM_CFG_EX), diskItem(2), &tDisk,
                                   OFFSET(DISK_ALARM_ITEM_EX, stSect), OFFSET(DISK_ALARM_ITEM_EX, stHandle), kNone,
                                   kSwitchRenames, std::size(kSwitchRenames), nullptr, nullptr, nullptr, nullptr};

const Row kNetAbortRows[] = {
    CFGFIX_ROW(QX_NETBROKEN_ALARM_CFG_EX, byEnable, "Enable", Bool, .flags = EqOne),
};
const Table tNetAbort = table(kNetAbortRows, sizeof(QX_NETBROKEN_ALARM_CFG_EX));
// There is no schedule in this record, so sections is kNone and a "TimeSection" in the table is
// ignored in binary mode. The text form still carries it with the linkage.
const EventSpec eNetAbort = {"NetAbort", sizeof(QX_NETBROKEN_ALARM_CFG_EX), 0, &tNetAbort, kNone,
                             OFFSET(QX_NETBROKEN_ALARM_CFG_EX, stHandle), kNone, kSwitchRenames,
                             std::size(kSwitchRenames), nullptr, nullptr, nullptr, nullptr};

const Row kCollisionRows[] = {
    CFGFIX_ROW(__ALARM_IP_COLLISION_CFG, byEnable, "Enable", Bool),
};
const Table tCollision = table(kCollisionRows, sizeof(__ALARM_IP_COLLISION_CFG));
// "MacConflict" is converted with the rows written for the IP record. These two checks stop the
// build if the records' sizes or the places of their linkage drift apart.
static_assert(sizeof(__ALARM_IP_COLLISION_CFG) == sizeof(__ALARM_MAC_COLLISION_CFG));
static_assert(offsetof(__ALARM_IP_COLLISION_CFG, stHandle) == offsetof(__ALARM_MAC_COLLISION_CFG, stHandle));
// The two conflict events are the ones with the 16-channel linkage: they set narrowHandle, go
// through widen and narrow, and have no schedule.
const EventSpec eIPConflict = {"IPConflict", sizeof(__ALARM_IP_COLLISION_CFG), 0, &tCollision, kNone, kNone,
                               OFFSET(__ALARM_IP_COLLISION_CFG, stHandle), kSwitchRenames, std::size(kSwitchRenames),
                               nullptr, nullptr, nullptr, nullptr};
const EventSpec eMacConflict = {"MacConflict", sizeof(__ALARM_MAC_COLLISION_CFG), 0, &tCollision, kNone, kNone,
                                OFFSET(__ALARM_MAC_COLLISION_CFG, stHandle), kSwitchRenames, std::size(kSwitchRenames),
                                nullptr, nullptr, nullptr, nullptr};

// --- video detection

const Row kLossRows[] = {
    CFGFIX_ROW(QX_VIDEO_LOST_CFG_EX, byAlarmEn, "Enable", Bool, .flags = EqOne),
};
const Table tLoss = table(kLossRows, sizeof(QX_VIDEO_LOST_CFG_EX));
const EventSpec eLossDetect = {"LossDetect", sizeof(QX_VIDEO_LOST_CFG_EX), 0, &tLoss,
                               OFFSET(QX_VIDEO_LOST_CFG_EX, stSect), OFFSET(QX_VIDEO_LOST_CFG_EX, stHandle), kNone,
                               kSwitchRenames, std::size(kSwitchRenames), nullptr, nullptr, nullptr, nullptr};

const Row kBlindRows[] = {
    CFGFIX_ROW(QX_BLIND_CFG_EX, byBlindEnable, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(QX_BLIND_CFG_EX, byBlindLevel, "Level", UInt),
};
const Table tBlind = table(kBlindRows, sizeof(QX_BLIND_CFG_EX));
const Rename kLevelRenames[] = {
    {"En", "Enable", Carry::Flag, IfPresent},
    {"Level", "Level", Carry::Copy, IfPresent},
};
const EventSpec eBlindDetect = {"BlindDetect", sizeof(QX_BLIND_CFG_EX), 0, &tBlind, OFFSET(QX_BLIND_CFG_EX, stSect),
                                OFFSET(QX_BLIND_CFG_EX, stHandle), kNone, kLevelRenames, std::size(kLevelRenames),
                                nullptr, nullptr, nullptr, nullptr};

// The motion grid: "Region" holds one number per row, bit j for column j.
const Row kMotionRows[] = {
    CFGFIX_ROW(QX_MOTION_DETECT_CFG_EX, byMotionEn, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(QX_MOTION_DETECT_CFG_EX, wSenseLevel, "Level", UInt),
    // Rows and columns are read by parseRegion: their low 16 bits, at most 32.
    CFGFIX_ROW(QX_MOTION_DETECT_CFG_EX, wMotionRow, "Row", UInt, .flags = PacketOnly),
    CFGFIX_ROW(QX_MOTION_DETECT_CFG_EX, wMotionCol, "Col", UInt, .flags = PacketOnly),
};
const Table tMotion = table(kMotionRows, sizeof(QX_MOTION_DETECT_CFG_EX));
// "Region" is missing here because a copy is not enough: the text form writes rows as characters,
// and regionToTable and regionToText convert them.
const Rename kMotionRenames[] = {
    {"En", "Enable", Carry::Flag, IfPresent},
    {"Level", "Level", Carry::Copy, IfPresent},
    {"Row", "Row", Carry::Copy, IfPresent},
    {"Col", "Col", Carry::Copy, IfPresent},
};

// Bounds the loops over byDetected whatever the record says: a stored count of 40 is treated as
// 32. It also keeps the column shifts below the 32 bits of a row.
int gridSide(uint16_t used)
{
    return std::min<int>(used, QX_MOTION_GRID);
}

// Packs the cells that lie within the used rows and columns. With columns 0 and 3 on, a row
// becomes 1 + 8 = 9.
void packRegion(const uint8_t* item, Json::Value& table)
{
    const auto& m = *reinterpret_cast<const QX_MOTION_DETECT_CFG_EX*>(item);
    for (int i = 0; i < gridSide(m.wMotionRow); ++i) {
        uint32_t row = 0;
        for (int j = 0; j < gridSide(m.wMotionCol); ++j) {
            // A cell is on or off: a stored byte other than 0 or 1 would
            // otherwise switch on the cells to its left in the row.
            row |= static_cast<uint32_t>(m.byDetected[i][j] & 1u) << j;
        }
        // Stored as a signed number, so a row with column 31 on comes out negative; column 31
        // alone gives -2147483648. parseRegion and regionToText cast it back to get the same bits.
        table["Region"][i] = static_cast<int32_t>(row);
    }
}

void parseRegion(const Json::Value& table, uint8_t* item)
{
    auto& m = *reinterpret_cast<QX_MOTION_DETECT_CFG_EX*>(item);
    // The sizes are stored before the cells are read, because the loops below run over the new
    // ones. A size of 40 is stored as 32, and 65538 as 2, since the cut to 16 bits comes first. A
    // missing key keeps the stored size.
    for (const auto& [key, field] : {std::pair{"Col", &m.wMotionCol}, std::pair{"Row", &m.wMotionRow}}) {
        if (present(table[key])) {
            *field = std::min<uint16_t>(static_cast<uint16_t>(integerOf(table[key])), QX_MOTION_GRID);
        }
    }
    const Json::Value& region = table["Region"];
    // Without a list the cells stay, even if the sizes above have changed.
    if (!isArray(region)) {
        return;
    }
    // Runs over the grid, not over the list: rows past the end of the list read as null, count as
    // 0 and are switched off. Cells outside the used rows and columns keep their bytes.
    for (int i = 0; i < gridSide(m.wMotionRow); ++i) {
        // The cast restores the bit pattern of a row that packRegion wrote as a negative number. A
        // 9 then sets columns 0 and 3 and clears the others in use.
        const auto row = static_cast<uint32_t>(region[i].asInt());
        for (int j = 0; j < gridSide(m.wMotionCol); ++j) {
            m.byDetected[i][j] = static_cast<uint8_t>((row >> j) & 1u);
        }
    }
}

// The text protocol writes a row as '0' and '1' characters, column 0 last.
constexpr std::size_t kMaxRegionText = 127;

void regionToTable(const Json::Value& member, Json::Value& table)
{
    const Json::Value& region = member["Region"];
    if (!isArray(region)) {
        return;
    }
    for (Json::ArrayIndex i = 0; i < region.size(); ++i) {
        std::string text = region[i]["En"].asString();
        // The cut keeps the front of the text and comes before the reading from the right, so in a
        // longer text column 0 is the last character kept, not the last one received.
        text.resize(std::min(text.size(), kMaxRegionText));
        uint32_t row = 0;
        for (std::size_t k = 0; k < text.size(); ++k) {
            // Read from the end, as the last character is column 0: "0101" sets bits 0 and 2 and
            // gives 5.
            if (text[text.size() - 1 - k] == '1') {
                // The remainder keeps the shift within the 32 bits of the row; beyond 32
                // characters the columns start again at 0.
                row |= 1u << (k % QX_MOTION_GRID);
            }
        }
        // Written unsigned, so a row with column 31 on is positive here, unlike the one from
        // packRegion.
        table["Region"][i] = row;
    }
}

void regionToText(const Json::Value& table, Json::Value& member)
{
    const Json::Value& region = table["Region"];
    if (!isArray(region)) {
        return;
    }
    const int col = table["Col"].asInt();
    // The width comes from the table's "Col", not from the document. A missing or non-positive
    // value gives the full grid, and a larger one is cut to it.
    const int width = col <= 0 ? QX_MOTION_GRID : std::min(col, QX_MOTION_GRID);
    for (Json::ArrayIndex i = 0; i < region.size(); ++i) {
        // The row's 32 bits: a row with column 31 on is packed as a negative
        // number, which read as an unsigned number lost every cell of the row.
        const auto row = static_cast<uint32_t>(integerOf(region[i]));
        std::string text(static_cast<std::size_t>(width), '0');
        // Mirrors regionToTable: with width 4, row 5 becomes "0101". Bits at or above the width
        // are dropped.
        for (int k = 0; k < width; ++k) {
            if ((row >> k) & 1u) {
                text[static_cast<std::size_t>(width - 1 - k)] = '1';
            }
        }
        // Sets the entry's "En" and leaves its other keys; entries of the document past the end of
        // the table's list are not changed.
        member["Region"][i]["En"] = text;
    }
}

// The one spec here that uses the hooks, because the grid has a different form on each side: bytes
// in the record, a number per row in the table, characters in the text.
const EventSpec eMotionDetect = {"MotionDetect", sizeof(QX_MOTION_DETECT_CFG_EX), 0, &tMotion,
                                 OFFSET(QX_MOTION_DETECT_CFG_EX, stSect), OFFSET(QX_MOTION_DETECT_CFG_EX, stHandle),
                                 kNone, kMotionRenames, std::size(kMotionRenames), packRegion, parseRegion,
                                 regionToTable, regionToText};
#undef OFFSET

// ---------------------------------------------------------------------------
// "HealthMail" (text protocol only)

constexpr int kSecondsPerMinute = 60;

// The text protocol gives the interval in minutes and the table holds seconds, so 5 becomes 300.
// Members that the document lacks are left out of the table. The mode is not tested here; textIn
// decides whether the request is refused.
int Packet_HealthMail(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    Json::Value doc;
    if (!textIn(info, doc)) {
        return kRefused;
    }
    const Json::Value& mail = doc["HealthMail"];
    if (present(mail["En"])) {
        // The comparison makes a boolean of the number: 1 is true, and another number is false.
        out["HealthReport"]["Enable"] = mail["En"].asInt() == 1;
    }
    if (present(mail["Interval"])) {
        out["HealthReport"]["Interval"] = static_cast<Json::Int64>(integerOf(mail["Interval"]) * kSecondsPerMinute);
    }
    return kDone;
}

int Parse_HealthMail(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    Json::Value doc;
    if (!textOut(info, doc)) {
        return kRefused;
    }
    const Json::Value& report = in["HealthReport"];
    // The member is looked up for writing inside this test, so a table without "HealthReport" does
    // not create an empty "HealthMail" in the document, which is then written back unchanged.
    if (present(report)) {
        Json::Value& mail = doc["HealthMail"];
        if (present(report["Enable"])) {
            mail["En"] = report["Enable"].asBool() ? 1 : 0;
        }
        if (present(report["Interval"])) {
            // Whole minutes, with the rest cut off: 90 seconds become 1 and 59 become 0, so an
            // interval that is no multiple of 60 does not come back the same.
            mail["Interval"] = static_cast<Json::Int64>(integerOf(report["Interval"]) / kSecondsPerMinute);
        }
    }
    return textWriteBack(info, doc);
}

// The routines of each event configuration, by its name.
constexpr PacketFn Packet_Alarm = packEventOf<eAlarm>;
constexpr ParseFn Parse_Alarm = parseEventOf<eAlarm>;
constexpr PacketFn Packet_NetAlarm = packEventOf<eNetAlarm>;
constexpr ParseFn Parse_NetAlarm = parseEventOf<eNetAlarm>;
constexpr PacketFn Packet_StorageNotExist = packEventOf<eStorageNotExist>;
constexpr ParseFn Parse_StorageNotExist = parseEventOf<eStorageNotExist>;
constexpr PacketFn Packet_StorageLowSpace = packEventOf<eStorageLowSpace>;
constexpr ParseFn Parse_StorageLowSpace = parseEventOf<eStorageLowSpace>;
constexpr PacketFn Packet_StorageFailure = packEventOf<eStorageFailure>;
constexpr ParseFn Parse_StorageFailure = parseEventOf<eStorageFailure>;
constexpr PacketFn Packet_NetAbort = packEventOf<eNetAbort>;
constexpr ParseFn Parse_NetAbort = parseEventOf<eNetAbort>;
constexpr PacketFn Packet_IPConflict = packEventOf<eIPConflict>;
constexpr ParseFn Parse_IPConflict = parseEventOf<eIPConflict>;
constexpr PacketFn Packet_MacConflict = packEventOf<eMacConflict>;
constexpr ParseFn Parse_MacConflict = parseEventOf<eMacConflict>;
constexpr PacketFn Packet_LossDetect = packEventOf<eLossDetect>;
constexpr ParseFn Parse_LossDetect = parseEventOf<eLossDetect>;
constexpr PacketFn Packet_MotionDetect = packEventOf<eMotionDetect>;
constexpr ParseFn Parse_MotionDetect = parseEventOf<eMotionDetect>;
constexpr PacketFn Packet_BlindDetect = packEventOf<eBlindDetect>;
constexpr ParseFn Parse_BlindDetect = parseEventOf<eBlindDetect>;

// Connects a configuration name with its pair of routines. A new event needs its spec, the two
// constants above and a row here; the spec's own name must be the member's name in the text
// document.
const Routine kEventRoutines[] = {
    {"Alarm", Packet_Alarm, Parse_Alarm},
    {"NetAlarm", Packet_NetAlarm, Parse_NetAlarm},
    {"StorageNotExist", Packet_StorageNotExist, Parse_StorageNotExist},
    {"StorageLowSpace", Packet_StorageLowSpace, Parse_StorageLowSpace},
    {"StorageFailure", Packet_StorageFailure, Parse_StorageFailure},
    {"NetAbort", Packet_NetAbort, Parse_NetAbort},
    {"IPConflict", Packet_IPConflict, Parse_IPConflict},
    {"MacConflict", Packet_MacConflict, Parse_MacConflict},
    {"LossDetect", Packet_LossDetect, Parse_LossDetect},
    {"MotionDetect", Packet_MotionDetect, Parse_MotionDetect},
    {"BlindDetect", Packet_BlindDetect, Parse_BlindDetect},
    {"HealthMail", Packet_HealthMail, Parse_HealthMail},
};

// "StorageFailure" and "MacConflict" are not named here; the tables they use are listed under
// "StorageNotExist" and "IPConflict". "HealthMail" has no binary record and so no table.
const NamedTable kEventTables[] = {
    {"EventHandler", &tHandler},        {"Alarm", &tAlarm},         {"NetAlarm", &tNetAlarm},
    {"StorageNotExist", &tDisk},         {"StorageLowSpace", &tLowSpace}, {"NetAbort", &tNetAbort},
    {"IPConflict", &tCollision},         {"LossDetect", &tLoss},     {"BlindDetect", &tBlind},
    {"MotionDetect", &tMotion},
};

}  // namespace

// Gathers the routines and tables above into one object. Unlike them it stands outside the unnamed
// namespace.
const Group kEventGroup = group(kEventRoutines, kEventTables);

}  // namespace cfgfix

// The result is -1 whether or not a conversion took place, so it says nothing about success;
// parseEvent ignores it. A null record is skipped.
int CReqConfigProtocolFix::Parse_EventHandler_Binary(const NetSDK::Json::Value& handler, QX_MSG_HANDLE_EX* out)
{
    if (out != nullptr) {
        cfgfix::parseHandler(handler, *out);
    }
    return -1;
}

// Adds to the handler given and returns -1 in either case, as its counterpart does; a null record
// leaves the handler as it was.
int CReqConfigProtocolFix::Packet_EventHandler_Binary(NetSDK::Json::Value& handler, const QX_MSG_HANDLE_EX* in)
{
    if (in != nullptr) {
        cfgfix::packHandler(*in, handler);
    }
    return -1;
}

// Updates the text's linkage in place. f5 should already hold the device's lists, because
// handlerToText takes the number of channels from them.
int CReqConfigProtocolFix::Parse_EventHandler_F5(const NetSDK::Json::Value& table, NetSDK::Json::Value& f5)
{
    cfgfix::handlerToText(table, f5);
    return -1;
}

// The destination comes first here, while handlerToTable takes the source first; both are JSON
// values, so the compiler would not catch every mix-up of the two.
int CReqConfigProtocolFix::Packet_EventHandler_F5(NetSDK::Json::Value& table, const NetSDK::Json::Value& f5)
{
    cfgfix::handlerToTable(f5, table);
    return -1;
}

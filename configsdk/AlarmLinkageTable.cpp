// The rows of the alarm linkage over its three forms and their walker.
#include "configsdk/AlarmLinkageTable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>

#include "configsdk/ConfigTable.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"

namespace ConfigSdk::detail {

namespace Json = NetSDK::Json;

namespace {

using H = tagCFG_ALARM_MSG_HANDLE;
using V = tagAV_CFG_EventHandler;

// Reading needs a value that is not null and then sets the valid flag, if the place has one;
// writing needs that flag to be set.
constexpr uint8_t RW = Read | Write;
// SwitchAsNumber matters to reading alone: the switch comes from asInt() != 0 instead of asBool().
// writeRow does not look at it.
constexpr uint8_t RWN = Read | Write | SwitchAsNumber;
// A value that is not an array is passed over before the flag is set, so flag, count and entries
// keep what they held.
constexpr uint8_t RWL = Read | Write | ListOnly;
// Neither presence nor a flag is asked for. An absent member is read as null, so a switch becomes
// 0, and the member is written whatever the record holds.
constexpr uint8_t LinkAlways = ReadAlways | WriteAlways;

// Signed, because a negative offset marks a missing flag or a missing member.
#define LK_OFF(T, m) static_cast<int32_t>(offsetof(T, m))
#define LK_H(member, flag, mode) \
    Place { LK_OFF(H, member), LK_OFF(H, flag), mode }
// No valid flag: reading marks nothing, and writeRow treats the place as flagged, so Write alone
// is enough to write it.
#define LK_HN(member, mode) \
    Place { LK_OFF(H, member), -1, mode }
// The flag of a versioned place is four bytes wide, like its switches; readRow and writeRow take
// that width from the dialect, not from the place.
#define LK_V(member, flag, mode) \
    Place { LK_OFF(V, member), LK_OFF(V, flag), mode }
#define LK_VN(member, mode) \
    Place { LK_OFF(V, member), -1, mode }
// A text: its bytes.
#define LK_HT(member, flag, mode) \
    Place { LK_OFF(H, member), LK_OFF(H, flag), mode, -1, 0, sizeof(H::member) }
// The width is the size of the character array itself, and it is the room handed to parseText and
// packText, so it follows the declaration of the record.
#define LK_VT(member, mode) \
    Place { LK_OFF(V, member), -1, mode, -1, 0, sizeof(V::member) }
// A list: its entries, their count and the room for them.
#define LK_HL(items, count, flag, mode) \
    Place { LK_OFF(H, items), flag, mode, LK_OFF(H, count), std::extent_v<decltype(H::items)>, sizeof(H::items[0]) }
// The cap is the extent of the array and the width the size of one element. The walker clamps to
// the first and steps by the second, so both must come from the same array as the offset.
#define LK_VL(items, count, mode) \
    Place { LK_OFF(V, items), -1, mode, LK_OFF(V, count), std::extent_v<decltype(V::items)>, sizeof(V::items[0]) }
// Stands where a form lacks the member: the walkers pass over a place whose member offset is
// negative.
#define LK_NO Place{}

// Members of the objects below the full form's linkage.
using Mail = tagCFG_LINK_MAIL_DETAIL;
using Talk = tagCFG_LINK_TALKBACK;
using Pstn = tagCFG_LINK_PSTN_SERVER;

const Word kAttachmentNames[] = {{"picture", 0}, {"video", 1}};
// kKeep: a name outside the list leaves the number in the record as it was.
const Words kAttachments{kAttachmentNames, 2, true, kKeep, false};
const Word kCallerNames[] = {{"Device", 0}};
const Words kCallers{kCallerNames, 1, false, kKeep, true};
const Word kCallProtocolNames[] = {{"Cellular", 0}};
const Words kCallProtocols{kCallProtocolNames, 1, false, kKeep, true};
const Word kDoorNames[] = {{"Auto", 1}, {"Open", 2}, {"Close", 3}, {"OpenAlways", 4}, {"CloseAlways", 5}};
// 0 has no name here and is also the value for an unknown name. writeEntry leans on that pairing:
// an operation equal to the unknown value is written as a null name, other unnamed ones as a null
// entry.
const Words kDoors{kDoorNames, 5, false, 0, false};
const Word kTourSplitNames[] = {{"Split8", 1}};
// The one row that uses this list is read and not written, so the names serve reading alone; a
// name not in the list gives 0.
const Words kTourSplits{kTourSplitNames, 1, true, 0, false};

// Offsets here count from the start of the mail object, not of the linkage, because readRow and
// writeRow pass the object's own address down as the record. The full column alone is filled, as
// no other form has a place for the object.
const LinkageRow kMailRows[] = {
    {"AttachmentType", LinkageKind::Word, Place{LK_OFF(Mail, emAttachmentType), -1, RW}, LK_NO, LK_NO, nullptr,
     &kAttachments},
    {"MaxSize", LinkageKind::Integer, Place{LK_OFF(Mail, nMaxSize), -1, LinkAlways}, LK_NO, LK_NO},
    {"MaxTimeLength", LinkageKind::Integer, Place{LK_OFF(Mail, nMaxTimeLength), -1, LinkAlways}, LK_NO, LK_NO},
};
// Absent members leave the record alone on reading, but once the object itself is written its
// three members go out with it, with no flags of their own.
const LinkageRow kTalkbackRows[] = {
    {"CallEnable", LinkageKind::Switch, Place{LK_OFF(Talk, bCallEnable), -1, Read | WriteAlways}, LK_NO, LK_NO},
    {"Caller", LinkageKind::Word, Place{LK_OFF(Talk, emCaller), -1, Read | WriteAlways}, LK_NO, LK_NO, nullptr, &kCallers},
    {"CallProtocol", LinkageKind::Word, Place{LK_OFF(Talk, emCallProtocol), -1, Read | WriteAlways}, LK_NO, LK_NO, nullptr,
     &kCallProtocols},
};
// "Destination" is a list of single bytes: cap 8, width 1, count in nDestinationNum. The cap is a
// literal, so it has to be kept in step with the room in byDestination; it is what bounds the
// entries stored.
const LinkageRow kPstnRows[] = {
    {"NeedReport", LinkageKind::Switch, Place{LK_OFF(Pstn, bNeedReport), -1, Read | WriteAlways}, LK_NO, LK_NO},
    {"Destination", LinkageKind::Bytes,
     Place{LK_OFF(Pstn, byDestination), -1, RWL, LK_OFF(Pstn, nDestinationNum), 8, 1}, LK_NO, LK_NO},
};

}  // namespace

// Masks first, in the order the classic form writes them (members are
// written sorted by name, so the order only matters for reading).
const LinkageRow kLinkageRows[] = {
    {"RecordChannels", LinkageKind::Mask, LK_H(dwRecordChannels, bRecordChannelsValid, RWL),
     LK_H(dwRecordChannels, bRecordChannelsValid, RW), LK_VN(bRecordChannel, RWL)},
    {"TourChannels", LinkageKind::Mask, LK_NO, LK_H(dwTourChannels, bTourChannelsValid, RW), LK_NO},
    {"SnapshotChannels", LinkageKind::Mask, LK_H(dwSnapshotChannels, bSnapshotChannelsValid, RWL),
     LK_H(dwSnapshotChannels, bSnapshotChannelsValid, RW), LK_VN(bSnapshotChannel, RWL)},
    {"MatrixChannels", LinkageKind::Mask, LK_NO, LK_H(dwMatrixChannels, bMatrixChannelsValid, RW), LK_NO},
    {"AlarmOutChannels", LinkageKind::Mask, LK_H(dwAlarmOutChannels, bAlarmOutChannelsValid, RWL | NullWhenEmpty),
     LK_H(dwAlarmOutChannels, bAlarmOutChannelsValid, RW), LK_VN(bAlarmOutChannel, RWL)},
    {"ExAlarmOutChannels", LinkageKind::Mask, LK_H(dwExAlarmOutChannels, bExAlarmOutChannelsValid, RWL | NullWhenEmpty),
     LK_H(dwExAlarmOutChannels, bExAlarmOutChannelsValid, Write), LK_VN(bExAlarmOutChannel, RWL)},
    {"RecordEnable", LinkageKind::Switch, LK_H(bRecordEnable, bRecordEnableValid, ReadAlways | Write),
     LK_H(bRecordEnable, bRecordEnableValid, RWN), LK_VN(bRecordEnable, LinkAlways)},
    {"RecordLatch", LinkageKind::Integer, LK_H(nRecordLatch, bRecordLatchValid, RW), LK_H(nRecordLatch, bRecordLatchValid, RW),
     LK_V(nRecordLatch, bRecordLatchValid, RW)},
    {"AlarmOutEnable", LinkageKind::Switch, LK_H(bAlarmOutEnable, bAlarmOutEnableValid, ReadAlways | Write),
     LK_H(bAlarmOutEnable, bAlarmOutEnableValid, RWN), LK_VN(bAlarmOutEnable, LinkAlways)},
    {"ExAlarmOutEnable", LinkageKind::Switch, LK_H(bExAlarmOutEnable, bExAlarmOutEnableValid, RW),
     LK_H(bExAlarmOutEnable, bExAlarmOutEnableValid, Write), LK_VN(bExAlarmOutEnable, LinkAlways)},
    {"AlarmOutLatch", LinkageKind::Integer, LK_H(nAlarmOutLatch, bAlarmOutLatchValid, RW),
     LK_H(nAlarmOutLatch, bAlarmOutLatchValid, RW), LK_V(nAlarmOutLatch, bAlarmOutLatchValid, RW)},
    {"PtzLinkEnable", LinkageKind::Switch, LK_H(bPtzLinkEnable, bPtzLinkEnableValid, RW),
     LK_H(bPtzLinkEnable, bPtzLinkEnableValid, RW), LK_VN(bPtzLinkEnable, LinkAlways)},
    {"TourEnable", LinkageKind::Switch, LK_NO, LK_H(bTourEnable, bTourEnableValid, RW), LK_NO},
    {"SnapshotEnable", LinkageKind::Switch, LK_H(bSnapshotEnable, bSnapshotEnableValid, RW),
     LK_H(bSnapshotEnable, bSnapshotEnableValid, RW), LK_VN(bSnapshotEnable, LinkAlways)},
    {"SnapshotPeriod", LinkageKind::Integer, LK_H(nSnapshotPeriod, bSnapshotPeriodValid, RW),
     LK_H(nSnapshotPeriod, bSnapshotPeriodValid, RW), LK_V(nSnapshotPeriod, bSnapshotPeriodValid, RW)},
    {"SnapshotTimes", LinkageKind::Integer, LK_H(nSnapshotTimes, bSnapshotTimesValid, RW),
     LK_H(nSnapshotTimes, bSnapshotTimesValid, RW), LK_NO},
    {"SnapshotTitleEnable", LinkageKind::Switch, LK_H(bSnapshotTitleEnable, bSnapshotTitleEnableValid, RW),
     LK_H(bSnapshotTitleEnable, bSnapshotTitleEnableValid, RWN), LK_VN(bSnapshotTitleEnable, LinkAlways)},
    {"TipEnable", LinkageKind::Switch, LK_H(bTipEnable, bTipEnableValid, RW), LK_H(bTipEnable, bTipEnableValid, RWN),
     LK_VN(bTipEnable, LinkAlways)},
    {"MailEnable", LinkageKind::Switch, LK_H(bMailEnable, bMailEnableValid, RW), LK_H(bMailEnable, bMailEnableValid, RWN),
     LK_VN(bMailEnable, LinkAlways)},
    {"MessageEnable", LinkageKind::Switch, LK_H(bMessageEnable, bMessageEnableValid, RW),
     LK_H(bMessageEnable, bMessageEnableValid, RWN), LK_VN(bMessageEnable, LinkAlways)},
    {"BeepEnable", LinkageKind::Switch, LK_H(bBeepEnable, bBeepEnableValid, RW), LK_H(bBeepEnable, bBeepEnableValid, RWN),
     LK_VN(bBeepEnable, LinkAlways)},
    {"VoiceEnable", LinkageKind::Switch, LK_H(bVoiceEnable, bVoiceEnableValid, RW),
     LK_H(bVoiceEnable, bVoiceEnableValid, RWN), LK_VN(bVoiceEnable, LinkAlways)},
    {"MatrixEnable", LinkageKind::Switch, LK_NO, LK_H(bMatrixEnable, bMatrixEnableValid, RWN), LK_NO},
    {"Dejitter", LinkageKind::Integer, LK_H(nDejitter, bDejitterValid, RW), LK_H(nDejitter, bDejitterValid, RW),
     LK_V(nDejitter, bDejitterValid, RW)},
    {"LogEnable", LinkageKind::Switch, LK_H(bLogEnable, bLogEnableValid, RW), LK_H(bLogEnable, bLogEnableValid, RWN),
     LK_VN(bLogEnable, LinkAlways)},
    {"Delay", LinkageKind::Integer, LK_H(nDelay, bDelayValid, RW), LK_H(nDelay, bDelayValid, RW),
     LK_V(nDelay, bDelayValid, RW)},
    {"OnVideoMessageEn", LinkageKind::Switch, LK_NO, LK_H(bOnVideoMessageEn, bOnVideoMessageEnValid, Write), LK_NO},
    {"VideoTitleEnable", LinkageKind::Switch, LK_H(bVideoTitleEnable, bVideoTitleEnableValid, RW),
     LK_H(bVideoTitleEnable, bVideoTitleEnableValid, Read | SwitchAsNumber), LK_VN(bVideoTitleEnable, LinkAlways)},
    {"MMSEnable", LinkageKind::Switch, LK_H(bMMSEnable, bMMSEnableValid, RW), LK_H(bMMSEnable, bMMSEnableValid, RWN),
     LK_VN(bMMSEnable, LinkAlways)},
    {"MessageToNetEnable", LinkageKind::Switch, LK_NO, LK_H(bMessageToNetEnable, bMessageToNetEnableValid, RWN), LK_NO},
    {"FlashEnable", LinkageKind::Switch, LK_H(bFlashEnable, bFlashEnableValid, RW), LK_NO, LK_NO},
    {"FlashLatch", LinkageKind::Integer, LK_H(nFlashLatch, bFlashLatchValid, RW), LK_NO, LK_NO},
    {"AlarmBellEnable", LinkageKind::Switch, LK_H(bAlarmBellEnable, bAlarmBellEnableValid, RW), LK_NO, LK_NO},
    {"AlarmBellLatch", LinkageKind::Integer, LK_H(nAlarmBellLatch, bAlarmBellLatchValid, RW), LK_NO, LK_NO},
    {"AccessControlEnable", LinkageKind::Switch, LK_H(bAccessControlEnable, bAccessControlEnableValid, RW), LK_NO, LK_NO},
    // Counts the device reports; never written.
    {"SDK_RecordChannel", LinkageKind::Integer, LK_HN(nChannelCount, Read), LK_NO, LK_NO},
    {"SDK_AlarmOutChannel", LinkageKind::Integer, LK_HN(nAlarmOutCount, Read), LK_NO, LK_NO},
    {"TourSplit", LinkageKind::Word, LK_NO, LK_H(emTourSplit, bTourSplitValid, Read), LK_NO, nullptr, &kTourSplits},
    {"JpegSummary", LinkageKind::Text, LK_HT(szJpegSummary, bJpegSummaryValid, RW), LK_NO, LK_VT(szJpegSummary, LinkAlways)},
    {"Voice", LinkageKind::Text, LK_HT(szAudioFileName, bVoiceValid, RW), LK_NO, LK_NO, "AudioFileName"},
    {"SnapshotTitle", LinkageKind::Titles,
     LK_HL(stuSnapshotTitle, nSnapshotTitleNum, LK_OFF(H, bSnapshotTitleValid), RWL),
     LK_HL(stuSnapshotTitle, nSnapshotTitleNum, -1, RWL), LK_VL(stuSnapshotTitle, nSnapshotTitleNum, ReadAlways | Write)},
    {"VideoTitle", LinkageKind::Titles, LK_HL(stuVideoTitle, nVideoTitleNum, LK_OFF(H, bVideoTitleValid), RWL), LK_NO,
     LK_VL(stuVideoTitle, nVideoTitleNum, ReadAlways | Write)},
    {"MonitorTour", LinkageKind::Tours, LK_HL(stuMonitorTour, nMonitorTourNum, LK_OFF(H, bMonitorTourValid), RWL), LK_NO,
     LK_VL(stuTour, nTourNum, ReadAlways | Write)},
    // Any value but null sets the flag; only an array gives texts.
    {"DB", LinkageKind::Texts, LK_HL(szDB, nDBNum, LK_OFF(H, bDBValid), RW), LK_NO, LK_VL(szDB, nDBNum, ReadAlways | Write)},
    {"AccessControls", LinkageKind::Doors,
     LK_HL(emAccessControlOperation, nAccessControlNum, LK_OFF(H, bAccessControlsValid), RWL), LK_NO, LK_NO,
     "Operation", &kDoors},
    {"MailDetail", LinkageKind::Object, LK_H(stuMailDetail, bMailDetailValid, RW), LK_NO, LK_NO, nullptr, nullptr, kMailRows,
     std::size(kMailRows)},
    {"Talkback", LinkageKind::Object, LK_H(stuTalkback, bTalkbackValid, RW), LK_NO, LK_NO, nullptr, nullptr, kTalkbackRows,
     std::size(kTalkbackRows)},
    {"PSTNAlarmServer", LinkageKind::Object, LK_H(stuPSTNAlarmServer, bPSTNAlarmServerValid, RW), LK_NO, LK_NO, nullptr,
     nullptr, kPstnRows, std::size(kPstnRows)},
    // The full form's sections belong to its wrapper, beside the linkage.
    {"TimeSection", LinkageKind::Schedule, LK_NO, LK_HN(stuTimeSchedule, Read | ListOnly), LK_VN(stuTimeSection, Read | WriteAlways)},
};
// Taken from the array, so a row added above joins the walks and the key order without another
// edit.
const std::size_t kLinkageRowCount = std::size(kLinkageRows);

#undef LK_H
#undef LK_HN
#undef LK_V
#undef LK_VN
#undef LK_HT
#undef LK_VT
#undef LK_HL
#undef LK_VL
#undef LK_NO
#undef LK_OFF

// Picks the column of a row for a dialect. The result may be an empty place, so callers test
// member >= 0 before using its offsets.
const Place& PlaceOf(const LinkageRow& r, Dialect d)
{
    switch (d) {
    case Dialect::Classic: return r.classic;
    case Dialect::Versioned: return r.versioned;
    case Dialect::Full: break;
    }
    return r.full;
}

// The limit for channel numbers, which is also the size of the storage: 1024 four-byte switches in
// the versioned form, 512 bits or 16 words of 32 in the others. A larger number here would let
// readChannels write past the member.
int ChannelsOf(Dialect d)
{
    return d == Dialect::Versioned ? 1024 : 512;
}

namespace {

// Switches and flags: one byte, or four in the versioned form.
void storeSwitch(uint8_t* at, bool wide, bool on)
{
    if (wide) {
        const int32_t v = on ? 1 : 0;
        // Copied bytewise, since the address is a plain byte offset into the record and not a
        // typed pointer.
        std::memcpy(at, &v, sizeof v);
    } else {
        *at = on ? 1 : 0;
    }
}

void storeI32(uint8_t* at, int32_t v)
{
    std::memcpy(at, &v, sizeof v);
}

// A channel list into a mask (bit n of word n / 32) or a switch per channel.
void readChannels(const Json::Value& list, uint8_t* at, Dialect d)
{
    // Rows without ListOnly, such as the classic "RecordChannels", can arrive here with another
    // type. Their flag is set by then, and the channels stay as they were.
    if (list.type() != Json::arrayValue) {
        return;
    }
    const int channels = ChannelsOf(d);
    // No more entries are looked at than there are channels, which bounds the work on a very long
    // list. Repeated channels use up entries but change nothing.
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list.size(), static_cast<Json::ArrayIndex>(channels));
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        // Taken as 64 bits so that a number too large for 32 bits is compared whole and not cut
        // down into the valid range.
        const int64_t c = list[i].asInt64();
        // This check bounds the stores below; a channel out of range is dropped and the rest of
        // the list is still read.
        if (c < 0 || c >= channels) {
            continue;
        }
        if (d == Dialect::Versioned) {
            storeSwitch(at + 4 * c, true, true);
        } else {
            uint32_t word = 0;
            std::memcpy(&word, at + 4 * (c / 32), sizeof word);
            // Channel 37 is bit 5 of word 1, so 0x20 is set in the four bytes at offset 4. Bits
            // are added to what the mask holds, so old channels vanish only if the record was
            // cleared beforehand.
            word |= 1u << (c % 32);
            std::memcpy(at + 4 * (c / 32), &word, sizeof word);
        }
    }
}

// The channels that are on, ascending; false when none.
bool writeChannels(const uint8_t* at, Dialect d, Json::Value& out)
{
    Json::Value list(Json::arrayValue);
    const int channels = ChannelsOf(d);
    if (d == Dialect::Versioned) {
        // two switches at a time: most are off
        for (int c = 0; c < channels; c += 2) {
            // Eight bytes cover two four-byte switches, so a zero here rules out both channels at
            // once. The step of two needs an even channel count, which 1024 is.
            uint64_t pair = 0;
            std::memcpy(&pair, at + 4 * c, sizeof pair);
            if (pair == 0) {
                continue;
            }
            for (int k = c; k < c + 2; ++k) {
                if (LoadSwitch(at + 4 * k, true)) {
                    list.append(Json::Value(static_cast<Json::UInt>(k)));
                }
            }
        }
    } else {
        for (int w = 0; w < channels / 32; ++w) {
            uint32_t bits = 0;
            std::memcpy(&bits, at + 4 * w, sizeof bits);
            // bits & (bits - 1) drops the lowest set bit, so the loop runs once per channel that
            // is on. Word 1 holding 0x21 gives 32 + 0 = 32, then 32 + 5 = 37.
            for (; bits != 0; bits &= bits - 1) {
                list.append(Json::Value(static_cast<Json::UInt>(32 * w + std::countr_zero(bits))));
            }
        }
    }
    // out is left untouched, and the caller chooses between a null member and no member.
    if (list.size() == 0) {
        return false;
    }
    out = std::move(list);
    return true;
}

// --- words

void readWord(const Words& w, const Json::Value& v, uint8_t* at)
{
    // The first matching word wins. A value that matches none falls through to the rule for
    // unknown names below.
    const std::string name = v.asString();
    for (uint8_t i = 0; i < w.count; ++i) {
        if (w.caseless ? EqualNoCase(name.c_str(), w.words[i].name) : name == w.words[i].name) {
            storeI32(at, w.words[i].value);
            return;
        }
    }
    // With kKeep the earlier number survives an unknown name; otherwise it is replaced, so a stale
    // value cannot pass for the one just read.
    if (w.unknown != kKeep) {
        storeI32(at, w.unknown);
    }
}

// The way back from readWord. Null means the number has no name, and each caller has its own
// answer to that: a null value, a null entry or no member.
const char* nameOf(const Words& w, int32_t value)
{
    for (uint8_t i = 0; i < w.count; ++i) {
        if (w.words[i].value == value) {
            return w.words[i].name;
        }
    }
    return nullptr;
}

// --- list entries: titles and tours of the one-byte forms and of the versioned form

template <typename Title>
void readTitle(const Json::Value& e, Title& t)
{
    // One template serves both title records through their shared member names. The room for the
    // text is taken from the record at hand, so the two may differ in size.
    cfgfix::parseText(e["Text"], t.szText, sizeof t.szText);
    GetJsonPoint(e["Point"], t.stuPoint);
    GetJsonSize(e["Size"], t.stuSize);
    GetJsonColor(e["FrontColor"], t.stuFrontColor);
    GetJsonColor(e["BackColor"], t.stuBackColor);
}

// The counterpart of readTitle. Its five members are created by the indexing as they are filled,
// so an entry is written whole, without a flag per member.
template <typename Title>
void writeTitle(const Title& t, Json::Value& e)
{
    cfgfix::packText(e["Text"], t.szText, sizeof t.szText);
    SetJsonPoint(e["Point"], t.stuPoint);
    SetJsonSize(e["Size"], t.stuSize);
    SetJsonColor(e["FrontColor"], t.stuFrontColor);
    SetJsonColor(e["BackColor"], t.stuBackColor);
}

// The enable member comes as its own argument so that its type is deduced apart from the tour's;
// the same code then fills either record.
template <typename Tour, typename Enable>
void readTour(const Json::Value& e, Tour& t, Enable& enable)
{
    enable = e["Enable"].asBool() ? 1 : 0;
    // Anything but a string leaves emSplit as it was, unlike the enable and the channels, which
    // are set anew on each read.
    if (e["Split"].type() == Json::stringValue) {
        ConvertSplitModeToInt(e["Split"].asCString(), t.emSplit);
    }
    const Json::Value& channels = e["Channels"];
    constexpr Json::ArrayIndex kRoom = std::extent_v<decltype(Tour::nChannels)>;
    // The count is clamped to the array's extent before the loop uses it. A missing or wrongly
    // typed "Channels" gives 0, and channel numbers past the count are not touched.
    t.nChannelNum = channels.type() == Json::arrayValue
                        ? static_cast<int32_t>(std::min<Json::ArrayIndex>(channels.size(), kRoom))
                        : 0;
    for (int32_t c = 0; c < t.nChannelNum; ++c) {
        t.nChannels[c] = channels[static_cast<Json::ArrayIndex>(c)].asInt();
    }
}

// Writes the enable and the channel array in every case, but the split only when its mode has a
// name.
template <typename Tour>
void writeTour(const Tour& t, Json::Value& e)
{
    e["Enable"] = t.bEnable != 0;
    std::string split;
    // A mode without text leaves "Split" out of the entry instead of sending an empty string.
    if (ConvertSplitModeToString(t.emSplit, split) && !split.empty()) {
        e["Split"] = split;
    }
    Json::Value& channels = e["Channels"];
    // Made an array before the loop, so a tour without channels still sends an empty list.
    channels = Json::Value(Json::arrayValue);
    constexpr int32_t kRoom = static_cast<int32_t>(std::extent_v<decltype(Tour::nChannels)>);
    // The count comes from the caller's record, so it is held against the room as well; a negative
    // count writes no channel.
    for (int32_t c = 0; c < t.nChannelNum && c < kRoom; ++c) {
        channels.append(t.nChannels[c]);
    }
}

// Fills one entry of a list row. The caller has clamped the index and computed the address from
// p.width, which matches the record cast to here because the place took it from the same array.
// Kinds that are not lists do nothing.
void readEntry(const LinkageRow& r, const Place& p, bool wide, const Json::Value& e, uint8_t* item)
{
    switch (r.kind) {
    case LinkageKind::Texts: cfgfix::parseText(e, reinterpret_cast<char*>(item), p.width); break;
    case LinkageKind::Titles:
        if (wide) {
            readTitle(e, *reinterpret_cast<tagAV_CFG_EventTitle*>(item));
        } else {
            readTitle(e, *reinterpret_cast<tagCFG_LINK_TITLE*>(item));
        }
        break;
    case LinkageKind::Tours:
        if (wide) {
            // The versioned tour differs in type from the one-byte one, so the cast has to follow
            // wide; the reading itself is shared.
            auto& t = *reinterpret_cast<tagAV_CFG_TourLink*>(item);
            readTour(e, t, t.bEnable);
        } else {
            auto& t = *reinterpret_cast<tagCFG_LINK_MONITOR_TOUR*>(item);
            readTour(e, t, t.bEnable);
        }
        break;
    case LinkageKind::Doors: {
        // no name (a null entry too) is operation 0
        storeI32(item, 0);
        // The name sits one level down, under the row's inner key: an entry looks like
        // {"Operation": "Open"} and stores 2.
        readWord(*r.words, e[r.inner], item);
        break;
    }
    // Only the low eight bits are kept: 300 is stored as 44.
    case LinkageKind::Bytes: *item = static_cast<uint8_t>(e.asUInt64() & 0xFF); break;
    default: break;
    }
}

// Takes the list and an index, not the entry, because indexing a writable list creates the entry;
// so each case decides what appears at i.
void writeEntry(const LinkageRow& r, const Place& p, bool wide, const uint8_t* item, Json::Value& list, Json::ArrayIndex i)
{
    switch (r.kind) {
    case LinkageKind::Texts: cfgfix::packText(list[i], reinterpret_cast<const char*>(item), p.width); break;
    case LinkageKind::Titles:
        if (wide) {
            writeTitle(*reinterpret_cast<const tagAV_CFG_EventTitle*>(item), list[i]);
        } else {
            writeTitle(*reinterpret_cast<const tagCFG_LINK_TITLE*>(item), list[i]);
        }
        break;
    case LinkageKind::Tours:
        if (wide) {
            writeTour(*reinterpret_cast<const tagAV_CFG_TourLink*>(item), list[i]);
        } else {
            writeTour(*reinterpret_cast<const tagCFG_LINK_MONITOR_TOUR*>(item), list[i]);
        }
        break;
    case LinkageKind::Doors: {
        // a named operation, or the unnamed 0 as a null name; any other value leaves a null entry
        const int32_t op = LoadI32(item);
        const char* name = nameOf(*r.words, op);
        if (name != nullptr) {
            list[i][r.inner] = name;
        } else if (op == r.words->unknown) {
            list[i][r.inner] = Json::Value();
        } else {
            // Assigned explicitly so that the entry exists and positions hold: operations 2, 9, 3
            // give "Open", null and "Close" at indexes 0, 1 and 2, and a trailing 9 still counts
            // as an entry.
            list[i] = Json::Value();
        }
        break;
    }
    case LinkageKind::Bytes: list[i] = static_cast<int>(*item); break;
    default: break;
    }
}

// The kinds stored as count plus entries, for which count, cap and width of the place are used.
// Masks and schedules are arrays in the JSON too, but have a fixed size in the record and so do
// not belong here.
bool isList(LinkageKind k)
{
    return k == LinkageKind::Texts || k == LinkageKind::Titles || k == LinkageKind::Tours || k == LinkageKind::Doors || k == LinkageKind::Bytes;
}

// --- time sections

void readSchedule(const Json::Value& week, uint8_t* at, bool wide)
{
    // The full form has no place for this row, so a narrow schedule is the classic one.
    if (!wide) {
        GetJsonTimeSchedule(week, *reinterpret_cast<tagCFG_TIME_SCHEDULE*>(at));
        return;
    }
    // The sections are addressed as one flat run, day after day: section s of day d is at d *
    // kScheduleColumns + s.
    auto* sections = reinterpret_cast<AV_CFG_TimeSection*>(at);
    for (Json::ArrayIndex d = 0; d < kScheduleDays; ++d) {
        const Json::Value& day = week[d];
        for (Json::ArrayIndex s = 0; s < kScheduleColumns; ++s) {
            const Json::Value& text = day[s];
            // A short week, a short day or an entry of another type leaves its section as the
            // caller prepared it.
            if (text.type() != Json::stringValue) {
                continue;
            }
            AV_CFG_TimeSection& section = sections[d * kScheduleColumns + s];
            // The quick reader fills the plain section type, so its result lands in a local first
            // and is copied over member by member only when it accepts the text.
            tagCFG_TIME_SECTION usual{};
            if (detail::ReadUsualSection(text.asCString(), usual)) {
                // The versioned section carries its own size, which the plain one lacks, so it is
                // set here along with the copied times.
                section.nStructSize = sizeof section;
                section.nMask = static_cast<int32_t>(usual.dwRecordMask);
                section.nBeginHour = usual.nBeginHour;
                section.nBeginMinute = usual.nBeginMin;
                section.nBeginSecond = usual.nBeginSec;
                section.nEndHour = usual.nEndHour;
                section.nEndMinute = usual.nEndMin;
                section.nEndSecond = usual.nEndSec;
            } else {
                // Texts the quick reader turns down go through the general parser, straight into
                // the section.
                GetTimeSection(text.asCString(), section);
            }
        }
    }
}

// The counterpart of readSchedule, except that it writes every section of the week, whether or not
// it was ever read.
void writeSchedule(const uint8_t* at, bool wide, Json::Value& week)
{
    if (!wide) {
        SetJsonTimeSchedule(week, *reinterpret_cast<const tagCFG_TIME_SCHEDULE*>(at));
        return;
    }
    const auto* sections = reinterpret_cast<const AV_CFG_TimeSection*>(at);
    // Starts from an empty array, so nothing that json held under this key survives.
    week = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex d = 0; d < kScheduleDays; ++d) {
        Json::Value& day = week[d];
        for (Json::ArrayIndex s = 0; s < kScheduleColumns; ++s) {
            const AV_CFG_TimeSection& section = sections[d * kScheduleColumns + s];
            // The quick writer goes first and the general one takes over when it declines; both
            // write to the same place in the day.
            if (!detail::WriteUsualSection(UsualOf(section), day[s])) {
                SetTimeSection(day[s], section);
            }
        }
    }
}

// --- the walker

void readRows(const LinkageRow* rows, std::size_t count, Dialect d, const Json::Value& json, uint8_t* record);
// Declared ahead because the walk is recursive: an object row calls the walker again on its nested
// rows.
void writeRows(const LinkageRow* rows, std::size_t count, Dialect d, const uint8_t* record, Json::Value& json);

// One row from its member's value (null when absent).
void readRow(const LinkageRow& r, const Place& p, Dialect d, const Json::Value& member, uint8_t* record)
{
    const bool wide = d == Dialect::Versioned;
    // A text with an inner key is looked up one level deeper before the null test, so "Voice"
    // without "AudioFileName" counts as absent and leaves its flag alone. Doors have an inner key
    // too, but theirs applies to each entry and is used in readEntry.
    const Json::Value& v = r.inner != nullptr && r.kind == LinkageKind::Text ? member[r.inner] : member;
    // ReadAlways skips the checks on presence and type, so null goes on to the conversions and
    // resets the member: a switch to 0, a list to count 0.
    if (!(p.mode & ReadAlways)) {
        if (!(p.mode & Read) || v.isNull()) {
            return;
        }
        // Checked before the flag is set, so a value of the wrong type does not mark the member
        // valid.
        if ((p.mode & ListOnly) && v.type() != Json::arrayValue) {
            return;
        }
    }
    // The flag is only ever set here, not cleared for an absent member. A record that is used
    // again keeps old flags unless its owner clears it first.
    if (p.flag >= 0) {
        storeSwitch(record + p.flag, wide, true);
    }
    uint8_t* at = record + p.member;
    if (isList(r.kind)) {
        // A list row without ListOnly may get here with any type: a number under "DB" sets
        // bDBValid and gives a count of 0.
        const int32_t n = v.type() == Json::arrayValue
                              ? static_cast<int32_t>(std::min<Json::ArrayIndex>(v.size(), p.cap))
                              : 0;
        // The count never exceeds the cap, which keeps the entry addresses below inside the array.
        // Entries past the count keep their old bytes.
        storeI32(record + p.count, n);
        for (int32_t i = 0; i < n; ++i) {
            readEntry(r, p, wide, v[static_cast<Json::ArrayIndex>(i)], at + static_cast<std::size_t>(p.width) * i);
        }
        return;
    }
    switch (r.kind) {
    case LinkageKind::Mask: readChannels(v, at, d); break;
    case LinkageKind::Integer: storeI32(at, v.asInt()); break;
    case LinkageKind::Switch: storeSwitch(at, wide, (p.mode & SwitchAsNumber) ? v.asInt() != 0 : v.asBool()); break;
    case LinkageKind::Text: cfgfix::parseText(v, reinterpret_cast<char*>(at), p.width); break;
    case LinkageKind::Word: readWord(*r.words, v, at); break;
    // The object's address becomes the record for the nested rows, whose offsets start from there.
    case LinkageKind::Object: readRows(r.rows, r.rowCount, d, v, at); break;
    case LinkageKind::Schedule: readSchedule(v, at, wide); break;
    default: break;
    }
}

void writeRow(const LinkageRow& r, const Place& p, Dialect d, const uint8_t* record, Json::Value& json)
{
    const bool wide = d == Dialect::Versioned;
    // A place without a flag counts as flagged, so Write alone is enough for it.
    const bool flagged = p.flag < 0 || LoadSwitch(record + p.flag, wide);
    // WriteAlways overrides the flag; without it a row needs both Write and a set flag.
    if (!(p.mode & WriteAlways) && !((p.mode & Write) && flagged)) {
        return;
    }
    const uint8_t* at = record + p.member;
    if (isList(r.kind)) {
        // A flagged list is sent even when empty, so a set flag with count 0 gives []. Without a
        // flag, no entries means no member, because the key is first created inside the loop.
        if (p.flag >= 0) {
            json[r.key] = Json::Value(Json::arrayValue);
        }
        // The record is the caller's, so its count is held to the cap; a negative one runs no
        // loop.
        const int32_t n = std::min<int32_t>(LoadI32(record + p.count), p.cap);
        for (int32_t i = 0; i < n; ++i) {
            writeEntry(r, p, wide, at + static_cast<std::size_t>(p.width) * i, json[r.key],
                       static_cast<Json::ArrayIndex>(i));
        }
        return;
    }
    switch (r.kind) {
    case LinkageKind::Mask: {
        // Built aside, since indexing json first would create the member even when no channel is
        // on.
        Json::Value list;
        if (writeChannels(at, d, list)) {
            json[r.key] = std::move(list);
        } else if (p.mode & NullWhenEmpty) {
            // With no channel on, the full form's "AlarmOutChannels" goes out as null, while its
            // "RecordChannels", which lacks this mode, is left out.
            json[r.key] = Json::Value();
        }
        break;
    }
    case LinkageKind::Integer: json[r.key] = LoadI32(at); break;
    case LinkageKind::Switch: json[r.key] = LoadSwitch(at, wide); break;
    case LinkageKind::Text:
        // With an inner key the text is wrapped in an object, as in {"AudioFileName": ...} under
        // "Voice", the form readRow expects back.
        cfgfix::packText(r.inner != nullptr ? json[r.key][r.inner] : json[r.key], reinterpret_cast<const char*>(at),
                         p.width);
        break;
    case LinkageKind::Word: {
        const char* name = nameOf(*r.words, LoadI32(at));
        if (name != nullptr) {
            json[r.key] = name;
        } else if (r.words->nullUnnamed) {
            // Depending on the word list, a number without a name goes out as null or leaves the
            // member out.
            json[r.key] = Json::Value();
        }
        break;
    }
    // Indexing creates the member, so the object goes out when its own flag is set, and the nested
    // rows decide what it holds.
    case LinkageKind::Object: writeRows(r.rows, r.rowCount, d, at, json[r.key]); break;
    case LinkageKind::Schedule: writeSchedule(at, wide, json[r.key]); break;
    default: break;
    }
}

// Looks each key up by name. It serves the short nested tables; the linkage itself is read by
// readRowsInOrder. Rows that always read get null for an absent key and so reset their member.
void readRows(const LinkageRow* rows, std::size_t count, Dialect d, const Json::Value& json, uint8_t* record)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Place& p = PlaceOf(rows[i], d);
        if (p.member >= 0) {
            readRow(rows[i], p, d, json[rows[i].key], record);
        }
    }
}

// The rows in the order of their keys, the order an object keeps its
// members in (bytes compared, a shorter key before a longer one it starts).
struct KeyOrder {
    // Row indexes by sorted position: rows[0] is the row whose key sorts first.
    uint8_t rows[std::size(kLinkageRows)];
    // Goes by sorted position as well: lengths[i] is the key length of row rows[i], not of row i.
    uint8_t lengths[std::size(kLinkageRows)];
};

// Has to agree with the order in which the JSON object yields its members, or the merge in
// readRowsInOrder would miss some.
int compareKeys(const char* a, std::size_t aLength, const char* b, std::size_t bLength)
{
    // most keys differ in their first byte
    if (aLength != 0 && bLength != 0 && a[0] != b[0]) {
        // Compared as unsigned, the way memcmp does, so both branches order bytes above 127 alike.
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
    }
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0) {
        return c;
    }
    // Equal up to the shorter length: "SnapshotTitle" with 13 bytes comes before
    // "SnapshotTitleEnable" with 19.
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// Sorts the row indexes once, on the first call; the initialisation of a local static is safe
// across threads, and the result is not changed afterwards.
const KeyOrder& keyOrder()
{
    static const KeyOrder order = [] {
        static_assert(std::size(kLinkageRows) <= 255, "row indexes are bytes");
        KeyOrder o{};
        for (std::size_t i = 0; i < kLinkageRowCount; ++i) {
            o.rows[i] = static_cast<uint8_t>(i);
        }
        std::sort(std::begin(o.rows), std::end(o.rows), [](uint8_t a, uint8_t b) {
            return compareKeys(kLinkageRows[a].key, std::strlen(kLinkageRows[a].key), kLinkageRows[b].key, std::strlen(kLinkageRows[b].key)) < 0;
        });
        // Filled after the sort, since the lengths follow the sorted positions.
        for (std::size_t i = 0; i < kLinkageRowCount; ++i) {
            o.lengths[i] = static_cast<uint8_t>(std::strlen(kLinkageRows[o.rows[i]].key));
        }
        return o;
    }();
    return order;
}

// Writes in table order with a lookup per key. It serves both the linkage table and the nested
// ones, and passes over rows the form has no place for.
void writeRows(const LinkageRow* rows, std::size_t count, Dialect d, const uint8_t* record, Json::Value& json)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Place& p = PlaceOf(rows[i], d);
        if (p.member >= 0) {
            writeRow(rows[i], p, d, record, json);
        }
    }
}

}  // namespace

namespace {

// The rows a form reads, in key order, with "PtzLink" (kPtzRow) in its place
// among them.
constexpr uint8_t kPtzRow = 255;
// The arrays have one slot more than the table, for the PTZ mark. Just the first count entries are
// filled; the rest hold no meaningful value.
struct FormOrder {
    uint8_t rows[std::size(kLinkageRows) + 1];
    uint8_t lengths[std::size(kLinkageRows) + 1];
    std::size_t count = 0;
};

// Filters the sorted rows down to those the form has and slips the PTZ mark in at its sorted
// place. With the present keys that is right before "PtzLinkEnable", which "PtzLink" is the start
// of.
FormOrder formOrder(Dialect d)
{
    static_assert(std::size(kLinkageRows) < kPtzRow, "row indexes are bytes below the PTZ mark");
    const KeyOrder& order = keyOrder();
    FormOrder f;
    bool ptz = false;
    auto addPtz = [&] {
        f.rows[f.count] = kPtzRow;
        // The length of "PtzLink", which has to match the key text used in the comparison below
        // and in readRowsInOrder.
        f.lengths[f.count++] = 7;
        ptz = true;
    };
    for (std::size_t i = 0; i < kLinkageRowCount; ++i) {
        const LinkageRow& r = kLinkageRows[order.rows[i]];
        // Tested before the filter, so a row the form lacks can still fix the position; the order
        // stays right, since that row is merely not added.
        if (!ptz && compareKeys("PtzLink", 7, r.key, order.lengths[i]) < 0) {
            addPtz();
        }
        if (PlaceOf(r, d).member >= 0) {
            f.rows[f.count] = order.rows[i];
            f.lengths[f.count++] = order.lengths[i];
        }
    }
    // Covers a table whose keys all sort before "PtzLink"; without it the mark would be lost and
    // the links never found.
    if (!ptz) {
        addPtz();
    }
    return f;
}

const FormOrder& formOrderOf(Dialect d)
{
    // Built once for the three forms. The dialect's value is the index, so this list must stay in
    // the order of the enumerators, with Full as 0.
    static const FormOrder kOrders[3] = {formOrder(Dialect::Full), formOrder(Dialect::Classic),
                                         formOrder(Dialect::Versioned)};
    return kOrders[static_cast<int>(d)];
}

// One pass over the form's rows and the members side by side, both in key
// order, instead of a lookup per row; each member's name is taken once.
// Gives the "PtzLink" member met on the way (null when absent).
const Json::Value& readRowsInOrder(Dialect d, const Json::Value& json, uint8_t* record)
{
    // Static because a reference to it may be returned when there is no "PtzLink".
    static const Json::Value kAbsent;
    const FormOrder& order = formOrderOf(d);
    const Json::Value* ptz = &kAbsent;
    // Anything but an object is walked as if it had no members; rows that always read still run
    // and reset their members.
    const bool object = json.type() == Json::objectValue;
    Json::Value::const_iterator member = object ? json.begin() : Json::Value::const_iterator();
    const Json::Value::const_iterator end = object ? json.end() : Json::Value::const_iterator();
    bool more = object && member != end;
    const char* name = nullptr;
    std::size_t length = 0;
    auto take = [&] {
        const char* nameEnd = nullptr;
        // The end pointer gives the length directly, without a scan for a terminator.
        name = member.memberName(&nameEnd);
        length = static_cast<std::size_t>(nameEnd - name);
    };
    if (more) {
        take();
    }
    for (std::size_t i = 0; i < order.count; ++i) {
        const uint8_t at = order.rows[i];
        const char* key = at == kPtzRow ? "PtzLink" : kLinkageRows[at].key;
        int c = 1;
        // Passes members that sort before the key, which no remaining row wants. Against the full
        // rows, a member "Foo" stops the search for "FlashEnable" and "FlashLatch", as it sorts
        // after both, and is passed when "LogEnable" is sought. A matched member is passed in the
        // same way by the next, larger key.
        while (more) {
            c = compareKeys(name, length, key, order.lengths[i]);
            if (c >= 0) {
                break;
            }
            ++member;
            more = member != end;
            if (more) {
                take();
            }
        }
        const bool present = more && c == 0;
        if (at == kPtzRow) {
            if (present) {
                // Points into json, so the reference returned below holds only while json lives
                // unchanged.
                ptz = &*member;
            }
            continue;
        }
        const LinkageRow& r = kLinkageRows[at];
        const Place& p = PlaceOf(r, d);
        if (!present && !(p.mode & ReadAlways)) {
            continue;  // an absent member is read only by the rows that always read
        }
        readRow(r, p, d, present ? *member : kAbsent, record);
    }
    return *ptz;
}


}  // namespace

// Reads the rows alone; the "PtzLink" member met on the way is dropped, and the record's PTZ links
// stay as they were.
void ReadRows(Dialect d, const Json::Value& json, uint8_t* record)
{
    readRowsInOrder(d, json, record);
}

// Reads rows and PTZ links in one pass over the members, which saves the separate lookup
// ReadPtzLinks makes.
void ReadLinkage(Dialect d, const Json::Value& json, uint8_t* record)
{
    const Json::Value& ptz = readRowsInOrder(d, json, record);
    // Called for an absent list too: the null value makes the classic form set its link count to
    // 0, while the other two forms leave the record alone.
    ReadPtzList(d, ptz, record);
}

// Writes the table's rows only; the PTZ links are not among them and need WritePtzLinks.
void WriteRows(Dialect d, const uint8_t* record, Json::Value& json)
{
    writeRows(kLinkageRows, kLinkageRowCount, d, record, json);
}

// Writes a single row under the same flag and mode rules as the full walk; a row the form lacks
// leaves json untouched.
void WriteRow(const LinkageRow& r, Dialect d, const uint8_t* record, Json::Value& json)
{
    const Place& p = PlaceOf(r, d);
    if (p.member >= 0) {
        writeRow(r, p, d, record, json);
    }
}

}  // namespace ConfigSdk::detail

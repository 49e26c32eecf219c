// The rows of the alarm linkage over its three forms and their walker.
#include "configsdk/AlarmLinkageTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "configsdk/ConfigTable.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"

namespace ConfigSdk::Linkage {

namespace Json = NetSDK::Json;

namespace {

using H = tagCFG_ALARM_MSG_HANDLE;
using V = tagAV_CFG_EventHandler;

constexpr uint8_t RW = Read | Write;
constexpr uint8_t RWN = Read | Write | AsNumber;
constexpr uint8_t RWL = Read | Write | ListOnly;
constexpr uint8_t Always = ReadAlways | WriteAlways;

#define LK_H(member, flag, mode) \
    Place { static_cast<int32_t>(offsetof(H, member)), static_cast<int32_t>(offsetof(H, flag)), mode }
#define LK_V(member, flag, mode) \
    Place { static_cast<int32_t>(offsetof(V, member)), static_cast<int32_t>(offsetof(V, flag)), mode }
#define LK_VN(member, mode) \
    Place { static_cast<int32_t>(offsetof(V, member)), -1, mode }
#define LK_NO Place{}

}  // namespace

// Masks first, in the order the classic form writes them (members are
// written sorted by name, so the order only matters for reading).
const Row kRows[] = {
    {"RecordChannels", Kind::Mask, LK_H(dwRecordChannels, bRecordChannelsValid, RWL),
     LK_H(dwRecordChannels, bRecordChannelsValid, RW), LK_VN(bRecordChannel, RWL)},
    {"TourChannels", Kind::Mask, LK_NO, LK_H(dwTourChannels, bTourChannelsValid, RW), LK_NO},
    {"SnapshotChannels", Kind::Mask, LK_H(dwSnapshotChannels, bSnapshotChannelsValid, RWL),
     LK_H(dwSnapshotChannels, bSnapshotChannelsValid, RW), LK_VN(bSnapshotChannel, RWL)},
    {"MatrixChannels", Kind::Mask, LK_NO, LK_H(dwMatrixChannels, bMatrixChannelsValid, RW), LK_NO},
    {"AlarmOutChannels", Kind::Mask, LK_H(dwAlarmOutChannels, bAlarmOutChannelsValid, RWL | NullWhenEmpty),
     LK_H(dwAlarmOutChannels, bAlarmOutChannelsValid, RW), LK_VN(bAlarmOutChannel, RWL)},
    {"ExAlarmOutChannels", Kind::Mask, LK_H(dwExAlarmOutChannels, bExAlarmOutChannelsValid, RWL | NullWhenEmpty),
     LK_H(dwExAlarmOutChannels, bExAlarmOutChannelsValid, Write), LK_VN(bExAlarmOutChannel, RWL)},
    {"RecordEnable", Kind::Switch, LK_H(bRecordEnable, bRecordEnableValid, ReadAlways | Write),
     LK_H(bRecordEnable, bRecordEnableValid, RWN), LK_VN(bRecordEnable, Always)},
    {"RecordLatch", Kind::Integer, LK_H(nRecordLatch, bRecordLatchValid, RW), LK_H(nRecordLatch, bRecordLatchValid, RW),
     LK_V(nRecordLatch, bRecordLatchValid, RW)},
    {"AlarmOutEnable", Kind::Switch, LK_H(bAlarmOutEnable, bAlarmOutEnableValid, ReadAlways | Write),
     LK_H(bAlarmOutEnable, bAlarmOutEnableValid, RWN), LK_VN(bAlarmOutEnable, Always)},
    {"ExAlarmOutEnable", Kind::Switch, LK_H(bExAlarmOutEnable, bExAlarmOutEnableValid, RW),
     LK_H(bExAlarmOutEnable, bExAlarmOutEnableValid, Write), LK_VN(bExAlarmOutEnable, Always)},
    {"AlarmOutLatch", Kind::Integer, LK_H(nAlarmOutLatch, bAlarmOutLatchValid, RW),
     LK_H(nAlarmOutLatch, bAlarmOutLatchValid, RW), LK_V(nAlarmOutLatch, bAlarmOutLatchValid, RW)},
    {"PtzLinkEnable", Kind::Switch, LK_H(bPtzLinkEnable, bPtzLinkEnableValid, RW),
     LK_H(bPtzLinkEnable, bPtzLinkEnableValid, RW), LK_VN(bPtzLinkEnable, Always)},
    {"TourEnable", Kind::Switch, LK_NO, LK_H(bTourEnable, bTourEnableValid, RW), LK_NO},
    {"SnapshotEnable", Kind::Switch, LK_H(bSnapshotEnable, bSnapshotEnableValid, RW),
     LK_H(bSnapshotEnable, bSnapshotEnableValid, RW), LK_VN(bSnapshotEnable, Always)},
    {"SnapshotPeriod", Kind::Integer, LK_H(nSnapshotPeriod, bSnapshotPeriodValid, RW),
     LK_H(nSnapshotPeriod, bSnapshotPeriodValid, RW), LK_V(nSnapshotPeriod, bSnapshotPeriodValid, RW)},
    {"SnapshotTimes", Kind::Integer, LK_H(nSnapshotTimes, bSnapshotTimesValid, RW),
     LK_H(nSnapshotTimes, bSnapshotTimesValid, RW), LK_NO},
    {"SnapshotTitleEnable", Kind::Switch, LK_H(bSnapshotTitleEnable, bSnapshotTitleEnableValid, RW),
     LK_H(bSnapshotTitleEnable, bSnapshotTitleEnableValid, RWN), LK_VN(bSnapshotTitleEnable, Always)},
    {"TipEnable", Kind::Switch, LK_H(bTipEnable, bTipEnableValid, RW), LK_H(bTipEnable, bTipEnableValid, RWN),
     LK_VN(bTipEnable, Always)},
    {"MailEnable", Kind::Switch, LK_H(bMailEnable, bMailEnableValid, RW), LK_H(bMailEnable, bMailEnableValid, RWN),
     LK_VN(bMailEnable, Always)},
    {"MessageEnable", Kind::Switch, LK_H(bMessageEnable, bMessageEnableValid, RW),
     LK_H(bMessageEnable, bMessageEnableValid, RWN), LK_VN(bMessageEnable, Always)},
    {"BeepEnable", Kind::Switch, LK_H(bBeepEnable, bBeepEnableValid, RW), LK_H(bBeepEnable, bBeepEnableValid, RWN),
     LK_VN(bBeepEnable, Always)},
    {"VoiceEnable", Kind::Switch, LK_H(bVoiceEnable, bVoiceEnableValid, RW),
     LK_H(bVoiceEnable, bVoiceEnableValid, RWN), LK_VN(bVoiceEnable, Always)},
    {"MatrixEnable", Kind::Switch, LK_NO, LK_H(bMatrixEnable, bMatrixEnableValid, RWN), LK_NO},
    {"Dejitter", Kind::Integer, LK_H(nDejitter, bDejitterValid, RW), LK_H(nDejitter, bDejitterValid, RW),
     LK_V(nDejitter, bDejitterValid, RW)},
    {"LogEnable", Kind::Switch, LK_H(bLogEnable, bLogEnableValid, RW), LK_H(bLogEnable, bLogEnableValid, RWN),
     LK_VN(bLogEnable, Always)},
    {"Delay", Kind::Integer, LK_H(nDelay, bDelayValid, RW), LK_H(nDelay, bDelayValid, RW),
     LK_V(nDelay, bDelayValid, RW)},
    {"OnVideoMessageEn", Kind::Switch, LK_NO, LK_H(bOnVideoMessageEn, bOnVideoMessageEnValid, Write), LK_NO},
    {"VideoTitleEnable", Kind::Switch, LK_H(bVideoTitleEnable, bVideoTitleEnableValid, RW),
     LK_H(bVideoTitleEnable, bVideoTitleEnableValid, Read | AsNumber), LK_VN(bVideoTitleEnable, Always)},
    {"MMSEnable", Kind::Switch, LK_H(bMMSEnable, bMMSEnableValid, RW), LK_H(bMMSEnable, bMMSEnableValid, RWN),
     LK_VN(bMMSEnable, Always)},
    {"MessageToNetEnable", Kind::Switch, LK_NO, LK_H(bMessageToNetEnable, bMessageToNetEnableValid, RWN), LK_NO},
    {"FlashEnable", Kind::Switch, LK_H(bFlashEnable, bFlashEnableValid, RW), LK_NO, LK_NO},
    {"FlashLatch", Kind::Integer, LK_H(nFlashLatch, bFlashLatchValid, RW), LK_NO, LK_NO},
    {"AlarmBellEnable", Kind::Switch, LK_H(bAlarmBellEnable, bAlarmBellEnableValid, RW), LK_NO, LK_NO},
    {"AlarmBellLatch", Kind::Integer, LK_H(nAlarmBellLatch, bAlarmBellLatchValid, RW), LK_NO, LK_NO},
    {"AccessControlEnable", Kind::Switch, LK_H(bAccessControlEnable, bAccessControlEnableValid, RW), LK_NO, LK_NO},
};
const std::size_t kRowCount = std::size(kRows);

#undef LK_H
#undef LK_V
#undef LK_VN
#undef LK_NO

const Place& PlaceOf(const Row& r, Dialect d)
{
    switch (d) {
    case Dialect::Classic: return r.classic;
    case Dialect::Versioned: return r.versioned;
    case Dialect::Full: break;
    }
    return r.full;
}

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
        std::memcpy(at, &v, sizeof v);
    } else {
        *at = on ? 1 : 0;
    }
}

bool loadSwitch(const uint8_t* at, bool wide)
{
    if (wide) {
        int32_t v = 0;
        std::memcpy(&v, at, sizeof v);
        return v != 0;
    }
    return *at != 0;
}

// A channel list into a mask (bit n of word n / 32) or a switch per channel.
void readChannels(const Json::Value& list, uint8_t* at, Dialect d)
{
    if (list.type() != Json::arrayValue) {
        return;
    }
    const int channels = ChannelsOf(d);
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list.size(), static_cast<Json::ArrayIndex>(channels));
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const int64_t c = list[i].asInt64();
        if (c < 0 || c >= channels) {
            continue;
        }
        if (d == Dialect::Versioned) {
            storeSwitch(at + 4 * c, true, true);
        } else {
            uint32_t word = 0;
            std::memcpy(&word, at + 4 * (c / 32), sizeof word);
            word |= 1u << (c % 32);
            std::memcpy(at + 4 * (c / 32), &word, sizeof word);
        }
    }
}

// The channels that are on, ascending; false when none.
bool writeChannels(const uint8_t* at, Dialect d, Json::Value& out)
{
    Json::Value list(Json::arrayValue);
    if (d == Dialect::Versioned) {
        for (int c = 0; c < ChannelsOf(d); ++c) {
            if (loadSwitch(at + 4 * c, true)) {
                list.append(Json::Value(static_cast<Json::UInt>(c)));
            }
        }
    } else {
        for (int w = 0; w < ChannelsOf(d) / 32; ++w) {
            uint32_t bits = 0;
            std::memcpy(&bits, at + 4 * w, sizeof bits);
            for (; bits != 0; bits &= bits - 1) {
                list.append(Json::Value(static_cast<Json::UInt>(32 * w + std::countr_zero(bits))));
            }
        }
    }
    if (list.size() == 0) {
        return false;
    }
    out = std::move(list);
    return true;
}

}  // namespace

void ReadRows(Dialect d, const Json::Value& json, uint8_t* record)
{
    const bool wide = d == Dialect::Versioned;
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const Row& r = kRows[i];
        const Place& p = PlaceOf(r, d);
        if (p.member < 0) {
            continue;
        }
        const Json::Value& v = json[r.key];
        uint8_t* at = record + p.member;
        if (p.mode & ReadAlways) {
            if (p.flag >= 0) {
                storeSwitch(record + p.flag, wide, true);
            }
            storeSwitch(at, wide, v.asBool());
            continue;
        }
        if (!(p.mode & Read) || v.isNull()) {
            continue;
        }
        if (r.kind == Kind::Mask && (p.mode & ListOnly) && v.type() != Json::arrayValue) {
            continue;
        }
        if (p.flag >= 0) {
            storeSwitch(record + p.flag, wide, true);
        }
        switch (r.kind) {
        case Kind::Mask: readChannels(v, at, d); break;
        case Kind::Integer: {
            const int32_t n = v.asInt();
            std::memcpy(at, &n, sizeof n);
            break;
        }
        case Kind::Switch: storeSwitch(at, wide, (p.mode & AsNumber) ? v.asInt() != 0 : v.asBool()); break;
        }
    }
}

void WriteRows(Dialect d, const uint8_t* record, Json::Value& json)
{
    const bool wide = d == Dialect::Versioned;
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const Row& r = kRows[i];
        const Place& p = PlaceOf(r, d);
        if (p.member < 0) {
            continue;
        }
        const bool flagged = p.flag < 0 || loadSwitch(record + p.flag, wide);
        if (!(p.mode & WriteAlways) && !((p.mode & Write) && flagged)) {
            continue;
        }
        const uint8_t* at = record + p.member;
        switch (r.kind) {
        case Kind::Mask: {
            Json::Value list;
            if (writeChannels(at, d, list)) {
                json[r.key] = std::move(list);
            } else if (p.mode & NullWhenEmpty) {
                json[r.key] = Json::Value();
            }
            break;
        }
        case Kind::Integer: {
            int32_t n = 0;
            std::memcpy(&n, at, sizeof n);
            json[r.key] = n;
            break;
        }
        case Kind::Switch: json[r.key] = loadSwitch(at, wide); break;
        }
    }
}

// --- PTZ link arrays

namespace {

enum PtzShape : uint8_t {
    ExactShape = 1,   // an entry is read only as an array of exactly 1 + values elements
    ArrayOnly = 2,    // read only an array (else: the count is set to 0)
    ListAlways = 4,   // with the flag set, "PtzLink" is written as an array even when empty
    NoneWritten = 8,  // type 0 is written as "None" (else nothing at its index)
};

struct PtzPlace {
    int32_t count;
    int32_t flag;  // < 0: none
    int32_t items;
    uint16_t stride;
    uint16_t type;   // offset of the type in an entry; the values follow it
    uint8_t values;  // integers after the type
    uint16_t cap;
    uint8_t shape;
};

#define PTZ_OFF(T, m) static_cast<int32_t>(offsetof(T, m))
const PtzPlace kPtzFull{PTZ_OFF(H, nPtzLinkExNum),
                        PTZ_OFF(H, bPtzLinkExValid),
                        PTZ_OFF(H, stuPtzLinkEx),
                        sizeof(tagCFG_LINK_PTZ_EX_ITEM),
                        static_cast<uint16_t>(offsetof(tagCFG_LINK_PTZ_EX_ITEM, nType)),
                        4,
                        256,
                        ExactShape | ArrayOnly | ListAlways | NoneWritten};
const PtzPlace kPtzClassic{PTZ_OFF(H, nChannelCount),
                           -1,
                           PTZ_OFF(H, stuPtzLink),
                           sizeof(tagCFG_LINK_PTZ_ITEM),
                           static_cast<uint16_t>(offsetof(tagCFG_LINK_PTZ_ITEM, nType)),
                           1,
                           256,
                           NoneWritten};
const PtzPlace kPtzVersioned{PTZ_OFF(V, nPtzLinkNum),
                             -1,
                             PTZ_OFF(V, stuPtzLink),
                             sizeof(tagAV_CFG_PtzLink),
                             static_cast<uint16_t>(offsetof(tagAV_CFG_PtzLink, nType)),
                             4,
                             1024,
                             ExactShape | ArrayOnly};
#undef PTZ_OFF

const PtzPlace& ptzOf(Dialect d)
{
    switch (d) {
    case Dialect::Classic: return kPtzClassic;
    case Dialect::Versioned: return kPtzVersioned;
    case Dialect::Full: break;
    }
    return kPtzFull;
}

const char* const kPtzTypes[] = {"None", "Preset", "Tour", "Pattern"};

int32_t ptzTypeOf(const Json::Value& v)
{
    const std::string name = v.asString();
    for (int t = 1; t < 4; ++t) {
        if (EqualNoCase(name.c_str(), kPtzTypes[t])) {
            return t;
        }
    }
    return 0;
}

void storeInt(uint8_t* at, int32_t v)
{
    std::memcpy(at, &v, sizeof v);
}
int32_t loadInt(const uint8_t* at)
{
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

void ReadPtzLinks(Dialect d, const Json::Value& json, uint8_t* record)
{
    const PtzPlace& p = ptzOf(d);
    const Json::Value& list = json["PtzLink"];
    if (list.type() != Json::arrayValue) {
        if (!(p.shape & ArrayOnly)) {
            storeInt(record + p.count, 0);
        }
        return;
    }
    if (p.flag >= 0) {
        record[p.flag] = 1;
    }
    const int32_t n = static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), p.cap));
    storeInt(record + p.count, n);
    for (int32_t i = 0; i < n; ++i) {
        const Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
        if (p.shape & ExactShape) {
            if (e.type() != Json::arrayValue || e.size() != 1u + p.values) {
                continue;  // counted, left as it was
            }
        } else if (e[0].isNull()) {
            continue;
        }
        uint8_t* item = record + p.items + static_cast<std::size_t>(p.stride) * i + p.type;
        storeInt(item, ptzTypeOf(e[0]));
        for (int k = 1; k <= p.values; ++k) {
            storeInt(item + 4 * k, e[static_cast<Json::ArrayIndex>(k)].asInt());
        }
    }
}

void WritePtzLinks(Dialect d, const uint8_t* record, Json::Value& json)
{
    const PtzPlace& p = ptzOf(d);
    if (p.flag >= 0 && record[p.flag] == 0) {
        return;
    }
    if (p.shape & ListAlways) {
        json["PtzLink"] = Json::Value(Json::arrayValue);
    }
    const int32_t n = std::clamp<int32_t>(loadInt(record + p.count), 0, p.cap);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* item = record + p.items + static_cast<std::size_t>(p.stride) * i + p.type;
        const int32_t t = loadInt(item);
        if (t < 0 || t > 3 || (t == 0 && !(p.shape & NoneWritten))) {
            continue;
        }
        Json::Value& e = json["PtzLink"][static_cast<Json::ArrayIndex>(i)];
        e[0] = kPtzTypes[t];
        for (int k = 1; k <= p.values; ++k) {
            e[static_cast<Json::ArrayIndex>(k)] = loadInt(item + 4 * k);
        }
    }
}

}  // namespace ConfigSdk::Linkage

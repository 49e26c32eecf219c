// "alarm.getAlarmCaps", "FlashLight" and "CQDTSet": small records without a
// linkage.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The lists: defence-area types by name (with case; anything else 0) and the
// sense methods of each input kind.
bool readCapLists(const Json::Value& caps, void* record)
{
    auto& c = *static_cast<tagCFG_CAP_ALARM_INFO*>(record);
    const Json::Value& areas = caps["DefenceAreaTypes"];
    if (areas.type() == Json::arrayValue) {
        static const char* const kAreas[] = {"Intime", "Delay", "Fullday"};
        // At most 8 names are kept, so a list of 10 stores the first 8. Taking the minimum before
        // the cast also keeps the conversion to a signed count lossless.
        c.nDefenceAreaTypeNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(areas.size(), 8));
        for (int i = 0; i < c.nDefenceAreaTypeNum; ++i) {
            const std::string name = areas[static_cast<Json::ArrayIndex>(i)].asString();
            // Cleared first so that a name missing from kAreas ends as 0 and does not keep an
            // older value.
            c.emDefenceAreaTypes[i] = 0;
            for (int k = 0; k < 3; ++k) {
                if (name == kAreas[k]) {
                    // Values are the position plus one, leaving 0 for unknown: "Delay" at index 1
                    // gives 2. Reordering kAreas would change the meaning of stored records.
                    c.emDefenceAreaTypes[i] = k + 1;
                }
            }
        }
    }
    const Json::Value& lists = caps["SupportSenseMethod"];
    if (lists.type() == Json::arrayValue) {
        // The outer list is limited to 32 input kinds and each inner list to 16 methods; anything
        // beyond is dropped.
        c.nSupportSenseMethodNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(lists.size(), 32));
        for (int i = 0; i < c.nSupportSenseMethodNum; ++i) {
            const Json::Value& list = lists[static_cast<Json::ArrayIndex>(i)];
            tagCFG_SENSE_METHOD_LIST& m = c.stuSupportSenseMethod[i];
            // An element that is not a list gets a count of 0 instead of being skipped, so slot i
            // still belongs to input kind i.
            m.nMethodNum =
                list.type() == Json::arrayValue ? static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), 16)) : 0;
            for (int k = 0; k < m.nMethodNum; ++k) {
                const Json::Value& name = list[static_cast<Json::ArrayIndex>(k)];
                // The converter takes a C string, so it is called for texts alone; any other
                // element is stored as -1 and keeps its place in the list.
                m.emMethods[k] = name.isString() ? SenseMethodStrToEm(name.asCString()) : -1;
            }
        }
    }
    return true;
}

// Each number when present; the telephone alarm servers whether present or not.
using Caps = tagCFG_CAP_ALARM_INFO;
// These rows cover the plain numbers. The two nested lists do not fit a one-field row, so
// kCapsEntry adds readCapLists as its readMore step, working on the same record.
constexpr detail::Row kCapsRows[] = {
    RULE_NUM(Caps, bAlarmPir, "AlarmPir", Bool, 0),
    RULE_NUM(Caps, bFlash, "Flash", Bool, 0),
    RULE_NUM(Caps, nMaxDelay, "MaxDelay", Int, 0),
    RULE_NUM(Caps, nAlarmBellCount, "AlarmBellCount", Int, 0),
    RULE_NUM(Caps, nMaxBackupAlarmServer, "MaxBackupAlarmServer", Int, 0),
    RULE_NUM(Caps, nMaxPSTNAlarmServer, "MaxPSTNAlarmServer", Int, detail::Always),
};

// "result" absent or reading "true"; the capabilities may be missing.
constexpr Descriptor kCapsEntry{.form = Form::Capability,
                                .size = sizeof(Caps),
                                .reply = Reply::TrueOrAbsent,
                                .clear = true,
                                .rows = kCapsRows,
                                .rowCount = std::size(kCapsRows),
                                .readMore = readCapLists};

// No reply check; a missing table succeeds with nothing read.
using Flash = tagCFG_FLASH_LIGHT;
// The same rows serve Alarm_FlashLight_Parse and Alarm_FlashLight_Packet through kFlashEntry, so a
// field added here is handled in both directions. The week's sections form one row of kind
// Schedule.
constexpr detail::Row kFlashRows[] = {
    RULE_NUM(Flash, bEnable, "Enable", Bool, detail::AsNumber),
    RULE_NUM(Flash, nBrightness, "Brightness", Int, 0),
    detail::Row{"TimeSection", RULE_OFF(Flash, stuTimeSection), detail::Kind::Schedule},
};
constexpr Descriptor kFlashEntry{.form = Form::Single,
                                 .size = sizeof(Flash),
                                 .checkResult = false,
                                 .missing = Missing::Succeeds,
                                 .clear = true,
                                 .shape = PacketShape::AlwaysObject,
                                 .rows = kFlashRows,
                                 .rowCount = std::size(kFlashRows)};

// Reads the six weights and times without presence tests: a missing key is a null value, which
// converts to 0. This differs from readers that keep the old field when a key is absent. The keys
// must match those in AlarmGoodsWeightPacket, which lists them separately.
bool readGoodsWeight(const Json::Value& t, void* record)
{
    auto& g = *static_cast<tagCFG_GOODS_WEIGHT_INFO*>(record);
    g.nMaxGoodsWeight = t["MaxGoodsWeight"].asInt();
    g.nMinGoodsWeight = t["MinGoodsWeight"].asInt();
    g.nSelfWeight = t["SelfWeight"].asInt();
    g.nStandardWeight = t["StandardWeight"].asInt();
    g.nAlarmWeight = t["AlarmWeight"].asInt();
    g.nCheckTime = t["CheckTime"].asInt();
    return true;
}

// Has no rows, because the fields are read by readGoodsWeight, which AlarmGoodsWeightParse passes
// in beside it. The descriptor holds just the handling around the reader: record size, clearing,
// and success when the table is missing.
constexpr Descriptor kGoodsWeightEntry{.form = Form::Single,
                                       .size = sizeof(tagCFG_GOODS_WEIGHT_INFO),
                                       .missing = Missing::Succeeds,
                                       .clear = true,
                                       .shape = PacketShape::AlwaysObject};

}  // namespace

int Alarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(kCapsEntry, text, out, outLength, returnedLength);
}

int Alarm_FlashLight_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(kFlashEntry, text, out, outLength, returnedLength);
}

int Alarm_FlashLight_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kFlashEntry, in, inLength, out, outLength);
}

int AlarmGoodsWeightParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // ParseWith takes the reader as an argument, where ParseRecords works from the descriptor
    // alone. A new weight field therefore goes into readGoodsWeight and the packet lambda, not
    // into a row table.
    return ParseWith(kGoodsWeightEntry, readGoodsWeight, text, out, outLength, returnedLength);
}

int AlarmGoodsWeightPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // This local descriptor sets the size and the shape and leaves the rest at the defaults. The
    // size must be that of the record the lambda casts to.
    Descriptor d;
    d.size = sizeof(tagCFG_GOODS_WEIGHT_INFO);
    d.shape = PacketShape::AlwaysObject;
    auto write = [](const void* record, Json::Value& t) {
        const auto& g = *static_cast<const tagCFG_GOODS_WEIGHT_INFO*>(record);
        // The weights are sent as unsigned numbers. The inner cast wraps a negative value to 32
        // bits and the outer one selects the unsigned JSON type, so -1 is written as 4294967295.
        t["MaxGoodsWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nMaxGoodsWeight));
        t["MinGoodsWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nMinGoodsWeight));
        t["SelfWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nSelfWeight));
        t["StandardWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nStandardWeight));
        t["AlarmWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nAlarmWeight));
        // The check time stays signed, unlike the weights above: -1 is written as -1.
        t["CheckTime"] = g.nCheckTime;
        return true;
    };
    return PacketWith(d, write, in, inLength, out, outLength);
}

}  // namespace ConfigSdk

// "BurnFull", "DiskFluxAlarm" and "NetFluxAlarm": the classic linkage with
// the weekly sections written inside its object.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

constexpr int kBurnEntries = 32;

bool readBurn(const Json::Value& e, void* entry)
{
    auto& b = *static_cast<tagCFG_BURN_FULL_ITEM*>(entry);
    b.bBurnStop = e["BurnStop"].asBool() ? 1 : 0;
    b.bEnable = e["Enable"].asBool() ? 1 : 0;
    b.nLowerLimit = e["lowerLimit"].asUInt();
    // At most 127 bytes and the terminator: a longer name is cut.
    cfgfix::parseText(e["BurnDisk"], b.szBurnDisk, sizeof b.szBurnDisk);
    const Json::Value& handler = e["EventHandler"];
    ParseStrtoEventHandle(handler, &b.stuEventHandler);
    const Json::Value& week = handler["TimeSection"];
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            const Json::Value& text = week[d][s];
            if (text.type() == Json::stringValue) {
                getTimeScheduleFromStr(b.stuTimeSection[d][s], text.asCString());
            }
        }
    }
    return true;
}

// Output cleared; the reply must be a success; the table must be a list (no
// list: 0 and returned length 0); up to 32 entries.
constexpr Descriptor kBurnEntry{.form = Form::Entries,
                                .size = sizeof(tagCFG_BURN_FULL_INFO),
                                .missing = Missing::FailsZeroLength,
                                .wrongType = Missing::FailsZeroLength,
                                .clear = true,
                                .shape = PacketShape::AlwaysObject,
                                .entries = {.offset = offsetof(tagCFG_BURN_FULL_INFO, stuBurn),
                                            .stride = sizeof(tagCFG_BURN_FULL_ITEM),
                                            .capacity = kBurnEntries,
                                            .countAt = offsetof(tagCFG_BURN_FULL_INFO, nBurnNum)}};
static_assert(sizeof(tagCFG_BURN_FULL_INFO::stuBurn) / sizeof(tagCFG_BURN_FULL_ITEM) == kBurnEntries);

bool writeBurnInfo(const void* record, Json::Value& value)
{
    const auto& info = *static_cast<const tagCFG_BURN_FULL_INFO*>(record);
    const int n = std::clamp(info.nBurnNum, 0, kBurnEntries);
    for (int i = 0; i < n; ++i) {
        const tagCFG_BURN_FULL_ITEM& b = info.stuBurn[i];
        Json::Value& e = value[static_cast<Json::ArrayIndex>(i)];
        e["Enable"] = b.bEnable != 0;
        e["BurnStop"] = b.bBurnStop != 0;
        e["lowerLimit"] = static_cast<Json::UInt>(b.nLowerLimit);
        cfgfix::packText(e["BurnDisk"], b.szBurnDisk, sizeof b.szBurnDisk);
        Json::Value& handler = e["EventHandler"];
        BuildEventHandletoStr(&b.stuEventHandler, handler);
        SetJsonTimeSchedule(handler["TimeSection"], &b.stuTimeSection[0][0], 7, 6);
    }
    return true;  // no entry: the value stays null
}

// "Enable" read as a number whether present or not (the output is not
// cleared); "Normal" only from exactly two bounds (else kept); the classic
// linkage with its sections inside its object.
using Flux = tagCFG_FLUX_ALARM_INFO;
constexpr Rules::Row kFluxRows[] = {
    RULE_NUM(Flux, bEnable, "Enable", Bool, Rules::Always | Rules::AsNumber),
    RULE_RANGE(Flux, nNormal, "Normal", UInt),
    RULE_CLASSIC_LINKAGE(Flux, stuEventHandler, stuTimeSection),
};

// An empty text is refused; the output is not cleared; the reply must be a
// success; a null table succeeds with nothing read.
constexpr Descriptor kFluxEntry{.form = Form::Single,
                                .size = sizeof(Flux),
                                .missing = Missing::Succeeds,
                                .refuseEmpty = true,
                                .shape = PacketShape::AlwaysObject,
                                .rows = kFluxRows,
                                .rowCount = std::size(kFluxRows)};

int fluxParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(kFluxEntry, text, out, outLength, returnedLength);
}

// A null or short record is refused (no "null" text reported as success).
int fluxPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kFluxEntry, in, inLength, out, outLength);
}

}  // namespace

int Alarm_BurnFull_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseWith(kBurnEntry, readBurn, text, out, outLength, returnedLength);
}

int Alarm_BurnFull_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketWith(kBurnEntry, writeBurnInfo, in, inLength, out, outLength);
}

int AlarmDiskFluxParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return fluxParse(text, out, outLength, returnedLength);
}
int AlarmDiskFluxPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return fluxPacket(in, inLength, out, outLength);
}
int AlarmNetFluxParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return fluxParse(text, out, outLength, returnedLength);
}
int AlarmNetFluxPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return fluxPacket(in, inLength, out, outLength);
}

}  // namespace ConfigSdk

// "BurnFull", "DiskFluxAlarm" and "NetFluxAlarm": the classic linkage with
// the weekly sections written inside its object.
#include <algorithm>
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

void readBurn(const Json::Value& e, tagCFG_BURN_FULL_ITEM& b)
{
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
}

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

bool writeFlux(const void* record, Json::Value& t)
{
    Rules::PacketRows(kFluxRows, std::size(kFluxRows), static_cast<const uint8_t*>(record), t);
    return true;
}

int fluxParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_FLUX_ALARM_INFO)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !Kit::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = root["params"]["table"];
    if (table.isNull()) {
        if (returnedLength != nullptr) {
            *returnedLength = 0;
        }
        return 1;
    }
    Rules::ParseRows(kFluxRows, std::size(kFluxRows), table, static_cast<uint8_t*>(out));
    if (returnedLength != nullptr) {
        *returnedLength = sizeof(Flux);
    }
    return 1;
}

// A null or short record is refused (no "null" text reported as success).
int fluxPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_FLUX_ALARM_INFO);
    d.shape = PacketShape::AlwaysObject;
    return PacketWith(d, writeFlux, in, inLength, out, outLength);
}

}  // namespace

int Alarm_BurnFull_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_BURN_FULL_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || !Kit::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = root["params"]["table"];
    if (table.type() != Json::arrayValue) {
        if (returnedLength != nullptr) {
            *returnedLength = 0;
        }
        return 0;
    }
    auto& info = *static_cast<tagCFG_BURN_FULL_INFO*>(out);
    info.nBurnNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(table.size(), kBurnEntries));
    for (int i = 0; i < info.nBurnNum; ++i) {
        readBurn(table[static_cast<Json::ArrayIndex>(i)], info.stuBurn[i]);
    }
    if (returnedLength != nullptr) {
        *returnedLength = sizeof info;
    }
    return 1;
}

int Alarm_BurnFull_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_BURN_FULL_INFO);
    d.shape = PacketShape::AlwaysObject;
    return PacketWith(d, writeBurnInfo, in, inLength, out, outLength);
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

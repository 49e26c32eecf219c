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

// The members of an entry, each read whether present or not. The disc name
// is read by the entry's own reader: all 128 bytes, without a terminator
// when the name fills them.
using Burn = tagCFG_BURN_FULL_ITEM;
constexpr detail::Row kBurnRows[] = {
    RULE_NUM(Burn, bEnable, "Enable", Bool, detail::Always),
    RULE_NUM(Burn, bBurnStop, "BurnStop", Bool, detail::Always),
    RULE_NUM(Burn, nLowerLimit, "lowerLimit", UInt, detail::Always),
};

// The disc name (a non-text reads empty; at most 128 bytes, the terminator
// only when there is room), then the classic linkage, its weekly sections
// inside its object read only from texts (anything else keeps the section).
bool readBurnLinkage(const Json::Value& e, void* entry)
{
    auto& b = *static_cast<Burn*>(entry);
    std::memset(b.szBurnDisk, 0, sizeof b.szBurnDisk);
    const Json::Value& disk = e["BurnDisk"];
    if (disk.type() == Json::stringValue) {
        const std::string name = disk.asString();
        std::memcpy(b.szBurnDisk, name.data(), std::min(name.size(), sizeof b.szBurnDisk));
    }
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

bool writeBurnLinkage(const void* entry, Json::Value& e)
{
    const auto& b = *static_cast<const Burn*>(entry);
    e["BurnDisk"] = Json::Value(b.szBurnDisk, b.szBurnDisk + strnlen(b.szBurnDisk, sizeof b.szBurnDisk));
    Json::Value& handler = e["EventHandler"];
    BuildEventHandletoStr(&b.stuEventHandler, handler);
    SetJsonTimeSchedule(handler["TimeSection"], &b.stuTimeSection[0][0], 7, 6);
    return true;
}

// Output cleared; the reply must be a success; the table must be a list (no
// list: 0 and returned length 0); up to 32 entries. The packet leaves the
// caller's text buffer as it was around the text (and on failure).
constexpr Descriptor kBurnEntry{.form = Form::Entries,
                                .size = sizeof(tagCFG_BURN_FULL_INFO),
                                .missing = Missing::FailsZeroLength,
                                .wrongType = Missing::FailsZeroLength,
                                .clear = true,
                                .packetOutput = Output::Kept,
                                .shape = PacketShape::AlwaysObject,
                                .rows = kBurnRows,
                                .rowCount = std::size(kBurnRows),
                                .entries = {.offset = offsetof(tagCFG_BURN_FULL_INFO, stuBurn),
                                            .stride = sizeof(tagCFG_BURN_FULL_ITEM),
                                            .capacity = kBurnEntries,
                                            .countAt = offsetof(tagCFG_BURN_FULL_INFO, nBurnNum)},
                                .readMore = readBurnLinkage,
                                .writeMore = writeBurnLinkage};
static_assert(sizeof(tagCFG_BURN_FULL_INFO::stuBurn) / sizeof(tagCFG_BURN_FULL_ITEM) == kBurnEntries);

// "Enable" read as a number whether present or not (the output is not
// cleared); "Normal" only from exactly two bounds (else kept); the classic
// linkage with its sections inside its object.
using Flux = tagCFG_FLUX_ALARM_INFO;
constexpr detail::Row kFluxRows[] = {
    RULE_NUM(Flux, bEnable, "Enable", Bool, detail::Always | detail::AsNumber),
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
    return ParseRecords(kBurnEntry, text, out, outLength, returnedLength);
}

int Alarm_BurnFull_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kBurnEntry, in, inLength, out, outLength);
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

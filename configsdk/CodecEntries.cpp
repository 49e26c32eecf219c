// The named codec entries over the rule table's rows and the text reader.
#include "configsdk/CodecEntries.h"

#include <algorithm>
#include <cstring>

#include "configsdk/AnalyseRules.h"

namespace ConfigSdk {

namespace {

using detail::Common;
using detail::FindRuleKind;
using detail::RuleKind;

// The size of T decides how many bytes land in the record, so changing a member's type in the
// general record changes what is written here. The memcpy lets offset be unaligned.
template <class T>
void put(uint8_t* record, uint32_t offset, const T& value)
{
    std::memcpy(record + offset, &value, sizeof value);
}

// The shared members of the general record into a rule record, where the
// rule's kind keeps them (object types and preset only where it has them).
void copyGeneral(const Common& c, const tagCFG_RULE_GENERAL_INFO& g, uint8_t* record)
{
    std::memcpy(record + c.name, g.szRuleName, sizeof g.szRuleName);
    record[c.enable] = g.bRuleEnable != 0 ? 1 : 0;
    if (c.track >= 0) {
        record[c.track] = g.bTrackEnable != 0 ? 1 : 0;
    }
    // A negative typeCount marks a kind with no object type list. The preset offset has no marker
    // of its own and is used only under this test.
    if (c.typeCount >= 0) {
        // The clamp bounds the copy below: 20 becomes 16, and -3 becomes 0, which copies no names.
        // Slots past n keep what they held.
        const int32_t n = std::clamp<int32_t>(g.nObjectTypeNum, 0, 16);
        put(record, c.preset, g.nPtzPresetId);
        put(record, static_cast<uint32_t>(c.typeCount), n);
        std::memcpy(record + c.types, g.szObjectTypes, sizeof g.szObjectTypes[0] * static_cast<std::size_t>(n));
    }
    put(record, c.handler, g.stuEventHandler);
    std::memcpy(record + c.sections, g.stuTimeSection, sizeof g.stuTimeSection);
}

// The codec of kind `kind`, writing "Type" for `code`.
int packetAs(uint32_t kind, uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage)
{
    const RuleKind* k = FindRuleKind(kind);
    if (k == nullptr || rule == nullptr) {
        return 0;
    }
    return detail::PacketRuleCodec(*k->codec, code, ruleObject, static_cast<const uint8_t*>(rule), withLinkage);
}

}  // namespace

int ParseRuleEntry(uint32_t code, const NetSDK::Json::Value& config, void* rule,
                   const tagCFG_RULE_GENERAL_INFO& general)
{
    const RuleKind* k = FindRuleKind(code);
    if (k == nullptr || rule == nullptr) {
        return 0;
    }
    auto* record = static_cast<uint8_t*>(rule);
    // Clearing has to come before the rows and the shared members, or it would wipe them. A kind
    // without the flag keeps whatever bytes neither step writes.
    if (k->codec->clearsFirst) {
        std::memset(record, 0, k->codec->size);
    }
    detail::ParseRows(k->codec->rows, k->codec->rowCount, config, record);
    // This runs after the rows, so where both write the same bytes the general record wins.
    copyGeneral(k->codec->common, general, record);
    // The 1 means that the kind was found and the record was not null; nothing from ParseRows
    // feeds into it.
    return 1;
}

int PacketRuleEntry(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage)
{
    return packetAs(code, code, ruleObject, rule, withLinkage);
}

// Pasting makes each function name a single token, and the same argument also forms the event
// constant, so name and code cannot drift apart.
#define CONFIGSDK_DEFINE_RULE_ENTRY(name)                                                                      \
    int RuleParse_EVENT_IVS_##name(const NetSDK::Json::Value& config, void* rule,                              \
                                   const tagCFG_RULE_GENERAL_INFO& general)                                    \
    {                                                                                                          \
        return ParseRuleEntry(EVENT_IVS_##name, config, rule, general);                                        \
    }                                                                                                          \
    int RulePacket_EVENT_IVS_##name(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage) \
    {                                                                                                          \
        return packetAs(EVENT_IVS_##name, code, ruleObject, rule, withLinkage);                                \
    }
CONFIGSDK_RULE_ENTRIES(CONFIGSDK_DEFINE_RULE_ENTRY)
#undef CONFIGSDK_DEFINE_RULE_ENTRY

int parseStrtoUtf8(const NetSDK::Json::Value& value, char* dst, int dstLen)
{
    if (value.isNull() || dst == nullptr || dstLen <= 0) {
        return 0;
    }
    // Filling before the type test is what leaves dst empty for a value that is not a string.
    std::memset(dst, 0, static_cast<std::size_t>(dstLen));
    if (!value.isString()) {
        return 0;
    }
    const char* s = value.asCString();
    // With dstLen 8 and a ten-byte text, 7 bytes are copied and the eighth stays zero; with dstLen
    // 1 nothing is copied and the result is still 1.
    std::memcpy(dst, s, std::min<std::size_t>(std::strlen(s), static_cast<std::size_t>(dstLen) - 1));
    return 1;
}

}  // namespace ConfigSdk

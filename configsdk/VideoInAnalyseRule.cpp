// The video-input analysis rules ("VideoInAnalyseRule"): up to three
// analysers, each with its global part, its modules and its rules grouped
// under their kind's name. Each kind keeps its rule records back to back,
// unframed, in a buffer of the caller's.
//
// Rule records hold doubles and lie at multiples of their size from the
// caller's pointer, so they are never reached in place (an unaligned double
// is undefined): each is copied into an aligned block, filled there and
// copied back in one piece, and copied out into one before it is written.
// The records are filled over what the caller's buffer held: members the
// JSON does not give keep the caller's bytes. Room is compared as 64-bit
// integers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseGlobal.h"
#include "configsdk/AnalyseRules.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace ConfigSdk::detail {

namespace {

constexpr int kMaxAnalysers = 3;
constexpr int kMaxKinds = 8;

// A block aligned for any rule record.
struct RecordBlock {
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* data = nullptr;
    bool take(std::size_t size)
    {
        bytes.reset(new (std::nothrow) uint8_t[size + 16]);
        if (!bytes) {
            return false;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(bytes.get());
        data = bytes.get() + ((16 - at % 16) % 16);
        std::memset(data, 0, size);
        return true;
    }
};

void parseKind(const Json::Value& member, tagCFG_ANALYSE_RULE_KIND_INFO& kind, uint32_t code,
               int32_t size)
{
    kind.nEventCode = static_cast<int32_t>(code);
    kind.nStructSize = size;
    kind.bEnable = member["Enable"].asBool() ? 1 : 0;
    kind.bEventHandlerValid = (member.type() == Json::objectValue && member.isMember("EventHandler")) ? 1 : 0;
    if (kind.bEventHandlerValid != 0) {
        ParseStrtoEventHandle(member["EventHandler"], &kind.stuEventHandler);
        GetJsonTimeSchedule(member["EventHandler"]["TimeSection"], kind.stuTimeSection);
    }
    kind.nRuleCount = 0;
    const Json::Value& rules = member["Rule"];
    if (kind.pRuleBuf == nullptr || kind.nRuleLen <= 0 || rules.type() != Json::arrayValue) {
        return;
    }
    const int64_t room = kind.nRuleLen / size;
    const int n = static_cast<int>(std::min<int64_t>(rules.size(), room));
    RecordBlock block;
    if (n > 0 && !block.take(static_cast<std::size_t>(size))) {
        return;
    }
    for (int j = 0; j < n; ++j) {
        char* const record = kind.pRuleBuf + static_cast<int64_t>(j) * size;
        std::memcpy(block.data, record, static_cast<std::size_t>(size));
        ParseAnalyseRuleDetail(code, rules[j], block.data);
        std::memcpy(record, block.data, static_cast<std::size_t>(size));
    }
    kind.nRuleCount = n;
}

void packetKind(const tagCFG_ANALYSE_RULE_KIND_INFO& kind, Json::Value& rules)
{
    const uint32_t code = static_cast<uint32_t>(kind.nEventCode);
    const RuleKind* row = FindRuleKind(code);
    char name[64] = {};
    if (row != nullptr && row->type != nullptr) {
        std::strncpy(name, row->type, sizeof name - 1);
    } else {
        AlarmTypeToString(code, name, 1);
    }
    Json::Value& k = rules[name];
    k["Rule"] = Json::Value(Json::arrayValue);
    k["Enable"] = kind.bEnable != 0;
    if (kind.bEventHandlerValid != 0) {
        BuildEventHandletoStr(&kind.stuEventHandler, k["EventHandler"]);
        SetJsonTimeSchedule(k["EventHandler"]["TimeSection"], kind.stuTimeSection);
    }
    // The records are written only from a buffer that holds them all, each
    // at least as large as its kind's record: a smaller record size would
    // have the last record read past the end of the caller's buffer.
    if (kind.pRuleBuf == nullptr || kind.nRuleCount <= 0 || kind.nStructSize <= 0 || row == nullptr ||
        row->codec == nullptr || static_cast<uint32_t>(kind.nStructSize) < row->codec->size ||
        static_cast<int64_t>(kind.nRuleLen) < static_cast<int64_t>(kind.nRuleCount) * kind.nStructSize) {
        return;
    }
    RecordBlock block;
    if (!block.take(row->codec->size)) {
        return;
    }
    for (int j = 0; j < kind.nRuleCount; ++j) {
        std::memcpy(block.data, kind.pRuleBuf + static_cast<int64_t>(j) * kind.nStructSize, row->codec->size);
        PacketRuleCodec(*row->codec, code, k["Rule"][j], block.data, kind.bEventHandlerValid == 0);
    }
}

}  // namespace

int ParseAnalyseRules(const Json::Value& rules, tagCFG_VIDEO_IN_ANALYSER_INFO& analyser)
{
    int filled = 0;
    for (const auto& name : rules.getMemberNames()) {
        if (filled == kMaxKinds) {
            break;
        }
        const uint32_t code = AlarmTypeToInt(name.c_str());
        const int32_t size = code == 0 ? 0 : GetAlarmTypeSize(code);
        if (code == 0 || size <= 0) {
            continue;
        }
        parseKind(rules[name], analyser.stuRuleKinds[filled], code, size);
        ++filled;
    }
    analyser.nRuleKindNum = filled;
    return 1;
}

int PacketAnalyseRules(Json::Value& rules, const tagCFG_VIDEO_IN_ANALYSER_INFO& analyser)
{
    rules = Json::Value(Json::arrayValue);
    const int n = std::clamp(analyser.nRuleKindNum, 0, kMaxKinds);
    if (n > 0) {
        rules = Json::Value(Json::objectValue);
    }
    for (int i = 0; i < n; ++i) {
        packetKind(analyser.stuRuleKinds[i], rules);
    }
    return 1;
}

int ParseVideoInAnalyser(const Json::Value& v, tagCFG_VIDEO_IN_ANALYSER_INFO& analyser)
{
    if (!v["Global"].isNull()) {
        ParseAnalyseGlobal(v["Global"], analyser.stuGlobal);
    }
    if (!v["Module"].isNull()) {
        ParseAnalyseModules(v["Module"], analyser.stuModules);
    }
    if (!v["Rules"].isNull()) {
        ParseAnalyseRules(v["Rules"], analyser);
    }
    return 1;
}

int PacketVideoInAnalyser(Json::Value& v, const tagCFG_VIDEO_IN_ANALYSER_INFO& analyser)
{
    PacketAnalyseGlobal(v["Global"], analyser.stuGlobal);
    PacketAnalyseModules(v["Module"], analyser.stuModules);
    PacketAnalyseRules(v["Rules"], analyser);
    return 1;
}

// Clears the record but for the caller's buffers and their sizes.
void InitVideoInAnalyseRule(tagCFG_VIDEO_IN_ANALYSE_RULE_INFO& info)
{
    info.nAnalyserNum = 0;
    for (tagCFG_VIDEO_IN_ANALYSER_INFO& a : info.stuAnalysers) {
        tagCFG_ANALYSEGLOBAL_INFO& g = a.stuGlobal;
        const uint32_t periodRoom = g.nTimePeriodCapacity;
        tagCFG_TIME_PERIOD_INFO* const periods = g.pstuTimePeriod;
        const uint32_t groupRoom = g.nCalibrateGroupCapacity;
        tagCFG_CALIBRATEAREA_GROUP* const groups = g.pstuCalibrateGroup;
        std::memset(&g, 0, sizeof g);
        g.nTimePeriodCapacity = periodRoom;
        g.pstuTimePeriod = periods;
        g.nCalibrateGroupCapacity = groupRoom;
        g.pstuCalibrateGroup = groups;
        std::memset(&a.stuModules, 0, sizeof a.stuModules);
        a.nRuleKindNum = 0;
        for (tagCFG_ANALYSE_RULE_KIND_INFO& k : a.stuRuleKinds) {
            char* const buf = k.pRuleBuf;
            const int32_t len = k.nRuleLen;
            std::memset(&k, 0, sizeof k);
            k.pRuleBuf = buf;
            k.nRuleLen = len;
        }
    }
}

}  // namespace ConfigSdk::detail

namespace ConfigSdk {

namespace {

using Record = tagCFG_VIDEO_IN_ANALYSE_RULE_INFO;

}  // namespace

int VideoInAnalyseRule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(Record)) {
        return 0;
    }
    NetSDK::Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    detail::AlignedRecord<Record> r;
    if (!r.take(out)) {
        return 0;
    }
    detail::InitVideoInAnalyseRule(*r.info);
    const NetSDK::Json::Value& table = AnswerTable(root);
    // "result" is not looked at while the table is there; an error answer
    // without it is refused (read as no analysers it would report the
    // device's failure as success).
    if (table.isNull() && detail::ErrorAnswer(root)) {
        r.giveBack(out);
        return 0;
    }
    if (table.isNull()) {
        r.giveBack(out);
        detail::SetReturned(returnedLength, 0);
        return 1;
    }
    if (table.type() != NetSDK::Json::arrayValue) {
        r.giveBack(out);
        return 0;
    }
    r.info->nAnalyserNum = static_cast<int32_t>(std::min<NetSDK::Json::ArrayIndex>(table.size(), 3));
    for (int i = 0; i < r.info->nAnalyserNum; ++i) {
        detail::ParseVideoInAnalyser(table[i], r.info->stuAnalysers[i]);
    }
    r.giveBack(out);
    detail::SetReturned(returnedLength, sizeof(Record));
    return 1;
}

int VideoInAnalyseRule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(Record)) {
        return 0;
    }
    detail::AlignedRecord<Record> r;
    if (!r.take(const_cast<void*>(in))) {
        return 0;
    }
    NetSDK::Json::Value root(NetSDK::Json::arrayValue);
    const int n = std::clamp(r.info->nAnalyserNum, 0, 3);
    for (int i = 0; i < n; ++i) {
        detail::PacketVideoInAnalyser(root[i], r.info->stuAnalysers[i]);
    }
    return WriteText(root, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

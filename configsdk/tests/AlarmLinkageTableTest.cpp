// The alarm linkage's keys over its three forms, judged against the forms'
// key table written out here independently of the converter's own rows:
// which keys each form reads (when present, or always) and writes (with the
// valid flag, or always); channel list limits; PTZ link shapes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/Contract.h"

namespace alarm_linkage_keys_test {

namespace Json = NetSDK::Json;
using H = tagCFG_ALARM_MSG_HANDLE;
using V = tagAV_CFG_EventHandler;
using ConfigSdk::detail::Dialect;

enum Sample { Switch, Number, Channels, Text, Titles, Tours, Texts, Doors, Mail, Talk, Pstn, Voice, Week };

// Per form: read '-' never, 'r' when present, 'R' always; write '-' never,
// 'w' with the valid flag, 'W' always. Forms in the order full, classic,
// versioned.
struct KeyCase {
    const char* key;
    Sample sample;
    const char* forms[3];
};

const KeyCase kKeys[] = {
    {"RecordEnable", Switch, {"Rw", "rw", "RW"}},
    {"AlarmOutEnable", Switch, {"Rw", "rw", "RW"}},
    {"RecordChannels", Channels, {"rw", "rw", "rw"}},
    {"AlarmOutChannels", Channels, {"rw", "rw", "rw"}},
    {"SnapshotChannels", Channels, {"rw", "rw", "rw"}},
    {"ExAlarmOutChannels", Channels, {"rw", "-w", "rw"}},
    {"ExAlarmOutEnable", Switch, {"rw", "-w", "RW"}},
    {"RecordLatch", Number, {"rw", "rw", "rw"}},
    {"AlarmOutLatch", Number, {"rw", "rw", "rw"}},
    {"SnapshotPeriod", Number, {"rw", "rw", "rw"}},
    {"Dejitter", Number, {"rw", "rw", "rw"}},
    {"Delay", Number, {"rw", "rw", "rw"}},
    {"PtzLinkEnable", Switch, {"rw", "rw", "RW"}},
    {"SnapshotEnable", Switch, {"rw", "rw", "RW"}},
    {"SnapshotTitleEnable", Switch, {"rw", "rw", "RW"}},
    {"TipEnable", Switch, {"rw", "rw", "RW"}},
    {"MailEnable", Switch, {"rw", "rw", "RW"}},
    {"MessageEnable", Switch, {"rw", "rw", "RW"}},
    {"BeepEnable", Switch, {"rw", "rw", "RW"}},
    {"VoiceEnable", Switch, {"rw", "rw", "RW"}},
    {"LogEnable", Switch, {"rw", "rw", "RW"}},
    {"MMSEnable", Switch, {"rw", "rw", "RW"}},
    {"SnapshotTimes", Number, {"rw", "rw", "--"}},
    {"VideoTitleEnable", Switch, {"rw", "r-", "RW"}},
    {"TourChannels", Channels, {"--", "rw", "--"}},
    {"TourEnable", Switch, {"--", "rw", "--"}},
    {"MatrixChannels", Channels, {"--", "rw", "--"}},
    {"MatrixEnable", Switch, {"--", "rw", "--"}},
    {"MessageToNetEnable", Switch, {"--", "rw", "--"}},
    {"OnVideoMessageEn", Switch, {"--", "-w", "--"}},
    {"FlashEnable", Switch, {"rw", "--", "--"}},
    {"FlashLatch", Number, {"rw", "--", "--"}},
    {"AlarmBellEnable", Switch, {"rw", "--", "--"}},
    {"AlarmBellLatch", Number, {"rw", "--", "--"}},
    {"AccessControlEnable", Switch, {"rw", "--", "--"}},
    {"SDK_RecordChannel", Number, {"r-", "--", "--"}},
    {"SDK_AlarmOutChannel", Number, {"r-", "--", "--"}},
    {"TourSplit", Text, {"--", "r-", "--"}},
    {"JpegSummary", Text, {"rw", "--", "RW"}},
    {"Voice", Voice, {"rw", "--", "--"}},
    // Lists without a valid flag are written when they have entries.
    {"SnapshotTitle", Titles, {"rw", "rw", "rw"}},
    {"VideoTitle", Titles, {"rw", "--", "rw"}},
    {"MonitorTour", Tours, {"rw", "--", "rw"}},
    {"DB", Texts, {"rw", "--", "rw"}},
    {"AccessControls", Doors, {"rw", "--", "--"}},
    {"MailDetail", Mail, {"rw", "--", "--"}},
    {"Talkback", Talk, {"rw", "--", "--"}},
    {"PSTNAlarmServer", Pstn, {"rw", "--", "--"}},
    // The full form's sections are its wrapper's.
    {"TimeSection", Week, {"--", "r-", "rW"}},
};

const Dialect kDialects[] = {Dialect::Full, Dialect::Classic, Dialect::Versioned};

Json::Value json(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.c_str(), v)) << text;
    return v;
}

std::string sampleOf(Sample s)
{
    switch (s) {
    case Switch: return "true";
    case Number: return "7";
    case Channels: return "[3]";
    case Text: return R"("Split8")";
    case Titles: return R"([{"Text":"gate"}])";
    case Tours: return R"([{"Enable":true,"Channels":[2]}])";
    case Texts: return R"(["faces"])";
    case Doors: return R"([{"Operation":"Open"}])";
    case Mail: return R"({"MaxSize":5})";
    case Talk: return R"({"CallEnable":true})";
    case Pstn: return R"({"Destination":[4]})";
    case Voice: return R"({"AudioFileName":"bell.wav"})";
    case Week: return R"([["1 08:00:00-18:00:00"]])";
    }
    return "null";
}

// A record of the form read from text, as bytes.
std::vector<uint8_t> parsed(Dialect d, const Json::Value& v)
{
    if (d == Dialect::Versioned) {
        auto r = std::make_unique<V>();
        std::memset(r.get(), 0, sizeof(V));
        ConfigSdk::ParseEventHandler(v, *r);
        const auto* p = reinterpret_cast<const uint8_t*>(r.get());
        return std::vector<uint8_t>(p, p + sizeof(V));
    }
    auto r = std::make_unique<H>();
    std::memset(r.get(), 0, sizeof(H));
    if (d == Dialect::Full) {
        ConfigSdk::ParseF6StrtoEventHandle(v, r.get());
    } else {
        ConfigSdk::ParseStrtoEventHandle(v, r.get());
    }
    const auto* p = reinterpret_cast<const uint8_t*>(r.get());
    return std::vector<uint8_t>(p, p + sizeof(H));
}

Json::Value written(Dialect d, std::vector<uint8_t> record)
{
    Json::Value out;
    if (d == Dialect::Versioned) {
        auto r = std::make_unique<V>();
        std::memcpy(r.get(), record.data(), sizeof(V));
        ConfigSdk::PacketEventHandler(*r, out);
    } else if (d == Dialect::Full) {
        auto r = std::make_unique<H>();
        std::memcpy(r.get(), record.data(), sizeof(H));
        ConfigSdk::BuildEventHandletoF6Str(r.get(), out);
    } else {
        auto r = std::make_unique<H>();
        std::memcpy(r.get(), record.data(), sizeof(H));
        ConfigSdk::BuildEventHandletoStr(r.get(), out);
    }
    return out;
}

std::size_t sizeOf(Dialect d)
{
    return d == Dialect::Versioned ? sizeof(V) : sizeof(H);
}

TEST(AlarmLinkageKeys, EachFormReadsAndWritesItsKeysAsTheKeyTableSays)
{
    for (int f = 0; f < 3; ++f) {
        const Dialect d = kDialects[f];
        const std::vector<uint8_t> empty = parsed(d, json("{}"));
        const Json::Value fromEmpty = written(d, empty);
        // Every flag, switch and count set: whatever a form can write is written.
        const Json::Value fromFull = written(d, std::vector<uint8_t>(sizeOf(d), 0x01));
        for (const KeyCase& k : kKeys) {
            SCOPED_TRACE(std::string(k.key) + " in form " + std::to_string(f));
            const char read = k.forms[f][0];
            const char write = k.forms[f][1];
            const std::vector<uint8_t> withKey =
                parsed(d, json(std::string("{\"") + k.key + "\":" + sampleOf(k.sample) + "}"));
            EXPECT_EQ(withKey != empty, read != '-');
            EXPECT_EQ(fromEmpty.isMember(k.key), write == 'W' || (read == 'R' && write == 'w'));
            EXPECT_EQ(fromFull.isMember(k.key), write != '-');
        }
    }
}

TEST(AlarmLinkageKeys, AllKeysTogetherReadAsEachAlone)
{
    // Every key of the table at once, among keys of no row that sort next to
    // them: the record is the empty one with each key's own change applied.
    const char* const decoys[] = {"", "A", "Record", "RecordChannelsX", "recordenable", "TimeSectio", "zzz", "DB "};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const Dialect d = kDialects[f];
        const std::vector<uint8_t> empty = parsed(d, json("{}"));
        std::vector<uint8_t> expected = empty;
        std::string all = "{";
        for (const KeyCase& k : kKeys) {
            const std::string member = std::string("\"") + k.key + "\":" + sampleOf(k.sample);
            const std::vector<uint8_t> alone = parsed(d, json("{" + member + "}"));
            for (std::size_t b = 0; b < alone.size(); ++b) {
                if (alone[b] != empty[b]) {
                    expected[b] = alone[b];
                }
            }
            all += member + ",";
        }
        for (const char* decoy : decoys) {
            all += std::string("\"") + decoy + "\":[7],";
        }
        all.back() = '}';
        EXPECT_TRUE(parsed(d, json(all)) == expected);
    }
}

TEST(AlarmLinkageKeys, EveryRowOfTheTableIsAKeyOfTheKeyTable)
{
    ASSERT_EQ(ConfigSdk::detail::kLinkageRowCount, std::size(kKeys));
    for (std::size_t i = 0; i < ConfigSdk::detail::kLinkageRowCount; ++i) {
        const auto& row = ConfigSdk::detail::kLinkageRows[i];
        bool found = false;
        for (const KeyCase& k : kKeys) {
            found = found || std::string(k.key) == row.key;
        }
        EXPECT_TRUE(found) << row.key;
        // Members and flags lie inside their records.
        for (Dialect d : kDialects) {
            const auto& p = ConfigSdk::detail::PlaceOf(row, d);
            EXPECT_LT(p.member, static_cast<int32_t>(sizeOf(d))) << row.key;
            EXPECT_LT(p.flag, static_cast<int32_t>(sizeOf(d))) << row.key;
        }
    }
}

TEST(AlarmLinkageKeys, ChannelListsAtTheirLimits)
{
    const Json::Value in = json(R"({"RecordChannels":[0,31,32,511,512,1023,1024,-1]})");
    struct Case {
        Dialect d;
        const char* expected;
    };
    const Case cases[] = {
        {Dialect::Full, "[0,31,32,511]"},
        {Dialect::Classic, "[0,31,32,511]"},
        {Dialect::Versioned, "[0,31,32,511,512,1023]"},
    };
    Json::FastWriter w;
    for (const Case& c : cases) {
        const Json::Value out = written(c.d, parsed(c.d, in));
        EXPECT_EQ(w.write(out["RecordChannels"]), w.write(json(c.expected)));
    }
}

TEST(AlarmLinkageKeys, PtzLinkShapesOfEachForm)
{
    // Entry 0 of the wrong shape for the five-element forms, entry 1 "None",
    // entry 2 a preset in lower case.
    const Json::Value in = json(R"({"PtzLink":[["Tour",1],["None",1,2,3,4],["preset",5,6,7,8]]})");
    struct Case {
        Dialect d;
        const char* expected;
    };
    const Case cases[] = {
        // five elements; a mis-shaped entry stays "None" and is written as such
        {Dialect::Full, R"([["None",0,0,0,0],["None",1,2,3,4],["Preset",5,6,7,8]])"},
        // two elements per entry, any entry with a name read
        {Dialect::Classic, R"([["Tour",1],["None",1],["Preset",5]])"},
        // five elements; "None" never written, leaving nulls at its index
        {Dialect::Versioned, R"([null,null,["Preset",5,6,7,8]])"},
    };
    Json::FastWriter w;
    for (const Case& c : cases) {
        const Json::Value out = written(c.d, parsed(c.d, in));
        EXPECT_EQ(w.write(out["PtzLink"]), w.write(json(c.expected))) << static_cast<int>(c.d);
    }
    // more entries than room: each form keeps its own capacity
    Json::Value many(Json::arrayValue);
    for (int i = 0; i < 1100; ++i) {
        Json::Value e(Json::arrayValue);
        e.append("Pattern");
        for (int k = 0; k < 4; ++k) {
            e.append(i);
        }
        many.append(e);
    }
    Json::Value big;
    big["PtzLink"] = many;
    EXPECT_EQ(written(Dialect::Full, parsed(Dialect::Full, big))["PtzLink"].size(), 256u);
    EXPECT_EQ(written(Dialect::Versioned, parsed(Dialect::Versioned, big))["PtzLink"].size(), 1024u);
}

}  // namespace alarm_linkage_keys_test

// Events of remote devices with their linkage, the alarm bell, telephone
// notification, the event manager's capabilities and the alarm collection
// interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

std::vector<AV_CFG_RemoteEvent> remoteEvents(std::size_t n)
{
    std::vector<AV_CFG_RemoteEvent> v(n);
    // The clearing has to come before Prepare, or the sizes set there would be lost.
    std::memset(v.data(), 0, n * sizeof v[0]);
    for (auto& e : v) {
        ParamCopy::Prepare(ParamCopy::kRemoteEvent, &e);  // every nested size, as a caller of this version sets them
    }
    return v;
}

TEST(RemoteEvent, ArrayTableAtTheCallersRoom)
{
    const std::string five = dt::answerOf(
        R"([{"Device":"d0","Code":"AlarmLocal","Index":2,"SensorType":"NO","Enable":1},{"SensorType":"no"},{},{},{}])");
    // The table has five entries. With room for three the parse still succeeds, drops the last two
    // and returns the length of three records; with room for five it returns all five.
    for (std::size_t room : {3u, 5u}) {
        auto e = remoteEvents(room);
        unsigned int ret = 0;
        ASSERT_EQ(
            CLIENT_ParseData("RemoteEvent", five.c_str(), e.data(), static_cast<unsigned>(room * sizeof e[0]), &ret),
            1);
        EXPECT_EQ(ret, room * sizeof e[0]);
        EXPECT_STREQ(e[0].szDeviceID, "d0");
        EXPECT_EQ(e[0].nIndex, 2);
        EXPECT_EQ(e[0].bSensorType, 1);
        // The word is matched with its case: "NO" gives 1 and "no" gives 0. bSensorType is 1 for
        // both, so it tells that the member was there, not that its word was known.
        EXPECT_EQ(e[0].nSensorType, 1);
        EXPECT_EQ(e[1].bSensorType, 1);
        EXPECT_EQ(e[1].nSensorType, 0);
        // The nested size set before the call must survive the parse.
        EXPECT_EQ(e[0].stEventHandler.nStructSize, static_cast<int32_t>(sizeof(tagAV_CFG_EventHandler)));
    }
    // Here the table is the smaller side: two entries in a room of five return the length of two
    // records. Even an empty object counts as an entry.
    auto e = remoteEvents(5);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("RemoteEvent", dt::answerOf("[{},{}]").c_str(), e.data(), 5 * sizeof e[0], &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof e[0]);
    // A null table fails and says so in the returned length.
    ret = 99;
    EXPECT_EQ(CLIENT_ParseData("RemoteEvent", R"({"result":true,"params":{}})", e.data(), 5 * sizeof e[0], &ret), 0);
    EXPECT_EQ(ret, 0u);
}

TEST(RemoteEvent, PacketIsAlwaysAnArray)
{
    auto e = remoteEvents(1);
    ASSERT_EQ(CLIENT_ParseData("RemoteEvent", dt::answerOf(R"([{"SensorType":"NO","Device":"x"}])").c_str(), e.data(),
                               sizeof e[0], nullptr),
              1);
    // A 2 is not taken as true: the packet writes Enable as false.
    e[0].bEnable = 2;
    const Json::Value v = dt::valueOf(dt::packed("RemoteEvent", e.data(), sizeof e[0]));
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]["SensorType"].asString(), "NO");
    EXPECT_FALSE(v[0]["Enable"].asBool());
    // The parsed table had no handler, yet the packet writes an object for it.
    EXPECT_TRUE(v[0]["EventHandler"].isObject());
    dt::packed("RemoteEvent", e.data(), sizeof e[0] - 1, 0);
}

TEST(DeviceEvents, PacketsThatKeepTheBufferAroundTheText)
{
    auto e = remoteEvents(2);
    dt::expectKeptAroundText("RemoteEvent", e.data(), 2 * sizeof e[0]);
    tagCFG_ALARMBELL_INFO bell{};
    bell.nDelay = 5;
    dt::expectKeptAroundText("AlarmBell", &bell, sizeof bell);
}

TEST(DeviceEvents, BellAndPhoneNotification)
{
    // An empty table succeeds and leaves the caller's 9 in place, so a missing Delay is not turned
    // into 0. The next parse then replaces it with 30.
    tagCFG_ALARMBELL_INFO bell{9};
    ASSERT_EQ(CLIENT_ParseData("AlarmBell", dt::answerOf("{}").c_str(), &bell, sizeof bell, nullptr), 1);
    EXPECT_EQ(bell.nDelay, 9);
    ASSERT_EQ(CLIENT_ParseData("AlarmBell", dt::answerOf(R"({"Delay":30})").c_str(), &bell, sizeof bell, nullptr), 1);
    EXPECT_EQ(dt::valueOf(dt::packed("AlarmBell", &bell, sizeof bell))["Delay"].asInt(), 30);
    uint8_t more[5] = {};
    dt::packed("AlarmBell", more, sizeof more, 0);

    auto n = std::make_unique<tagCFG_PHONE_EVENT_NOTIFY_INFO>();
    std::string contacts = "[";
    for (int i = 0; i < 150; ++i) {
        // The first contact has 40 digits, to go past the text array, and the 150 entries go past
        // the array of contacts. The parse keeps 100 of them and cuts the long one to 31
        // characters.
        contacts += std::string(i ? "," : "") + "\"" + (i == 0 ? std::string(40, '5') : std::to_string(i)) + "\"";
    }
    contacts += "]";
    ASSERT_EQ(CLIENT_ParseData("PhoneEventNotify", dt::answerOf(R"({"Contacts":)" + contacts + "}").c_str(), n.get(),
                               sizeof *n, nullptr),
              1);
    EXPECT_EQ(n->nContactNum, 100);
    EXPECT_EQ(std::strlen(n->szContacts[0]), 31u);
    // The contacts are still in the record, but the count alone decides what is written. Zero
    // gives an empty array and not null.
    n->nContactNum = 0;
    const Json::Value v = dt::valueOf(dt::packed("PhoneEventNotify", n.get(), sizeof *n));
    EXPECT_TRUE(v["Contacts"].isArray());
    EXPECT_EQ(v["Contacts"].size(), 0u);
}

TEST(DeviceEvents, EventManagerCapsAndCommSubscribe)
{
    tagCFG_EVENTMANAGER_CAPS caps;
    // Every byte starts as 1, so the zeros expected below can only come from the parse. Unlike the
    // bell's delay, a capability that the answer lacks is cleared.
    std::memset(&caps, 1, sizeof caps);
    ASSERT_EQ(CLIENT_ParseData("eventManager.getCaps", R"({"result":true,"params":{"caps":{"TipEnable":true}}})", &caps,
                               sizeof caps, nullptr),
              1);
    const auto* flags = reinterpret_cast<const uint8_t*>(&caps);
    // The first sixteen bytes are read as one flag each, and TipEnable is the one at offset 8.
    // Moving a member in this part of the record breaks the check.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(flags[i], i == 8 ? 1 : 0) << i;
    }
    EXPECT_EQ(CLIENT_ParseData("eventManager.getCaps", R"({"result":true,"params":{}})", &caps, sizeof caps, nullptr),
              0);

    tagCFG_COMM_SUBSCRIBE_INFO s{};
    // The second entry has no ReadCycle. It still counts towards nReadCycleNum, but its slot keeps
    // the 77.
    s.nReadCycle[1] = 77;
    ASSERT_EQ(CLIENT_ParseData("CommSubscribe", dt::answerOf(R"([{"ReadCycle":5},{}])").c_str(), &s, sizeof s, nullptr),
              1);
    EXPECT_EQ(s.nReadCycleNum, 2);
    EXPECT_EQ(s.nReadCycle[0], 5);
    EXPECT_EQ(s.nReadCycle[1], 77);
    // The packet does not trust the count: 20 is held to 16 entries, and a negative one gives null
    // instead of an array.
    s.nReadCycleNum = 20;
    EXPECT_EQ(dt::valueOf(dt::packed("CommSubscribe", &s, sizeof s)).size(), 16u);
    s.nReadCycleNum = -3;
    EXPECT_EQ(dt::packed("CommSubscribe", &s, sizeof s), "null\n");
}

TEST(DeviceEvents, CollectionsAndSlotBonds)
{
    tagCFG_NET_COLLECTION_INFO c[3] = {};
    unsigned int ret = 0;
    // Room for two and a half records is rounded down to two whole ones. The third stays as it
    // was, which the empty address checks.
    ASSERT_EQ(CLIENT_ParseData("NetCollection", dt::answerOf(R"([{"IP":"a","Port":1},{"IP":"b"},{"IP":"c"}])").c_str(),
                               c, static_cast<unsigned>(2.5 * sizeof c[0]), &ret),
              1);
    EXPECT_EQ(ret, 2 * sizeof c[0]);
    EXPECT_STREQ(c[1].szIP, "b");
    EXPECT_STREQ(c[2].szIP, "");
    ret = 9;
    EXPECT_EQ(CLIENT_ParseData("NetCollection", R"({"result":true,"params":{}})", c, sizeof c, &ret), 0);
    EXPECT_EQ(ret, 0u);
    // A text exactly as long as the output is written without its line feed.
    const std::string text = dt::packed("NetCollection", c, sizeof c[0]);
    // The text from packed ends in a line feed. If it has 10 characters, the same room takes 9 of
    // them and the terminator; with 9 bytes of room the terminator no longer fits and the call
    // fails.
    std::vector<char> exact(text.size(), 'x');
    ASSERT_EQ(CLIENT_PacketData("NetCollection", c, sizeof c[0], exact.data(), static_cast<unsigned>(exact.size())), 1);
    EXPECT_EQ(std::string(exact.data()), text.substr(0, text.size() - 1));
    EXPECT_EQ(CLIENT_PacketData("NetCollection", c, sizeof c[0], exact.data(), static_cast<unsigned>(exact.size() - 1)),
              0);

    struct Case {
        const char* type;
        int value;
    };
    // The words are matched without regard to case, as "netcollection" shows, and "Serial" gives
    // 0. Starting both members at 9 proves that the 0 was written, while the channel, absent from
    // the table, is left alone.
    for (const Case& k : {Case{R"("netcollection")", 2}, Case{R"("COMM")", 1}, Case{R"("Serial")", 0}}) {
        SCOPED_TRACE(k.type);
        tagCFG_ALARM_SLOT_BOND_INFO b{9, 9};
        ASSERT_EQ(CLIENT_ParseData("AlarmSlotBond", dt::answerOf(std::string(R"({"Type":)") + k.type + "}").c_str(), &b,
                                   sizeof b, &ret),
                  1);
        EXPECT_EQ(b.nType, k.value);
        EXPECT_EQ(b.nChannel, 9);
    }
    tagCFG_ALARM_SLOT_BOND_INFO b[2] = {{0, 1}, {2, 3}};
    const Json::Value v = dt::valueOf(dt::packed("AlarmSlotBond", b, sizeof b));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(v[0].isMember("Type"));
    // Type 0 has no word in the packet. The member is still written, but as null.
    EXPECT_TRUE(v[0]["Type"].isNull());
    EXPECT_EQ(v[1]["Type"].asString(), "NetCollection");
}

}  // namespace

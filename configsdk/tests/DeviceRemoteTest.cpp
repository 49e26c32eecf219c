// Remote devices keyed by identifier with the caller's video-input arrays,
// and the channels they feed, at the caller's versioned stride.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Records of the full declaration, each with its own size word.
std::vector<AV_CFG_RemoteDevice> devices(std::size_t n)
{
    std::vector<AV_CFG_RemoteDevice> v(n);
    for (auto& d : v) {
        // Clears padding as well as members, so a record starts from known bytes before its size
        // word is set.
        std::memset(&d, 0, sizeof d);
        d.nStructSize = sizeof d;
    }
    return v;
}

// The table lists b, a and c, but there is room for two records: a and b are filled in name order
// and c is dropped.
TEST(RemoteDevice, MembersFillElementsInNameOrderUpToTheRoom)
{
    auto d = devices(2);
    unsigned int ret = 0;
    const std::string answer =
        dt::answerOf(R"({"b":{"Address":"10.0.0.2","Definition":"High"},"a":{"Address":"10.0.0.1","Port":37777},)"
                     R"("c":{"Address":"10.0.0.3"}})");
    ASSERT_EQ(CLIENT_ParseData("RemoteDevice", answer.c_str(), d.data(), 2 * sizeof d[0], &ret), 1);
    // The returned length counts bytes written, not records.
    EXPECT_EQ(ret, 2 * sizeof d[0]);
    EXPECT_STREQ(d[0].szID, "a");
    EXPECT_STREQ(d[0].szAddress, "10.0.0.1");
    EXPECT_EQ(d[0].nPort, 37777);
    EXPECT_STREQ(d[1].szID, "b");
    EXPECT_EQ(d[1].nDefinition, 1);

    // A null member takes no element.
    d = devices(2);
    // With a skipped, b lands in the first record and the returned length covers one record, not
    // two.
    ASSERT_EQ(CLIENT_ParseData("RemoteDevice", dt::answerOf(R"({"a":null,"b":{"Name":"gate"}})").c_str(), d.data(),
                               2 * sizeof d[0], &ret),
              1);
    EXPECT_EQ(ret, sizeof d[0]);
    EXPECT_STREQ(d[0].szID, "b");
    EXPECT_STREQ(d[0].szName, "gate");
}

// Words match by exact case, so "high" falls back to 0 just as "Standard" does, while "High" gives
// 1. A null GB28181 counts as absent and leaves its flag and port at 0.
TEST(RemoteDevice, WordsAndOptionalMembers)
{
    struct Case {
        const char* device;
        int definition;
        int gb;
        int gbPort;
    };
    const Case cases[] = {
        {R"({"Definition":"high"})", 0, 0, 0},
        {R"({"Definition":"Standard"})", 0, 0, 0},
        {R"({"Definition":"High","GB28181":{"Port":5060,"DeviceNo":"3402"}})", 1, 1, 5060},
        {R"({"GB28181":null})", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        auto d = devices(1);
        ASSERT_EQ(CLIENT_ParseData("RemoteDevice", dt::answerOf(std::string(R"({"x":)") + c.device + "}").c_str(),
                                   d.data(), sizeof d[0], nullptr),
                  1);
        EXPECT_EQ(d[0].nDefinition, c.definition);
        EXPECT_EQ(d[0].bGB28181, c.gb);
        EXPECT_EQ(d[0].nGB28181Port, c.gbPort);
        // Packing the record just parsed shows the optional object is written only when its flag
        // is set, so a null member does not reappear as an empty object.
        const Json::Value v = dt::valueOf(dt::packed("RemoteDevice", d.data(), sizeof d[0]));
        EXPECT_EQ(v["x"].isMember("GB28181"), c.gb == 1);
    }
}

TEST(RemoteDevice, VideoInputsGoIntoTheCallersArrayUpToItsCapacity)
{
    const std::string answer = dt::answerOf(
        R"({"cam":{"VideoInputs":[{"Name":"v0","ServiceType":"TCP","Enable":1},{"Name":"v1","ServiceType":"mcast"},)"
        R"({"Name":"v2","ServiceType":"MCAST"},{"Name":"v3"},{"Name":"v4"}]}})");
    // Five inputs are offered against capacities below and above that number, so the expected
    // counts are 0, 1, 3 and 5.
    for (int capacity : {0, 1, 3, 8}) {
        SCOPED_TRACE(capacity);
        // One element more than the declared capacity serves as a guard, and the 0x5A fill makes a
        // write to it visible.
        std::vector<AV_CFG_RemoteDeviceVideoInput> inputs(capacity + 1);
        std::memset(inputs.data(), 0x5A, inputs.size() * sizeof inputs[0]);
        auto d = devices(1);
        d[0].pstVideoInputs = inputs.data();
        d[0].nMaxVideoInputs = capacity;
        ASSERT_EQ(CLIENT_ParseData("RemoteDevice", answer.c_str(), d.data(), sizeof d[0], nullptr), 1);
        const int filled = std::min(capacity, 5);
        EXPECT_EQ(d[0].nRetVideoInputs, filled);
        // Parsing fills the array behind the pointer and must leave the pointer itself as the
        // caller set it.
        EXPECT_EQ(d[0].pstVideoInputs, inputs.data());
        // The slot past the capacity is never written.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&inputs[capacity])[0], 0x5A);
        // Only capacities 3 and 8 reach the third input. "TCP" gives 0 and "MCAST" gives 2, while
        // lower-case "mcast" matches no word and gives -1.
        if (filled >= 3) {
            EXPECT_EQ(inputs[0].nServiceType, 0);
            EXPECT_EQ(inputs[0].bEnable, 1);
            EXPECT_EQ(inputs[1].nServiceType, -1);
            EXPECT_EQ(inputs[2].nServiceType, 2);
            EXPECT_STREQ(inputs[2].szName, "v2");
        }
        // The value is const, so looking up a missing member yields null instead of inserting it.
        // The later isMember check depends on that when nothing was filled.
        const Json::Value v = dt::valueOf(dt::packed("RemoteDevice", d.data(), sizeof d[0]));
        EXPECT_EQ(v["cam"]["VideoInputs"].size(), static_cast<unsigned>(filled));
        EXPECT_EQ(v["cam"].isMember("VideoInputs"), filled > 0);
    }
    // Packet: a service type outside the table is written as "AUTO", and a
    // count beyond the capacity is cut to it.
    AV_CFG_RemoteDeviceVideoInput one{};
    one.nServiceType = 7;
    auto d = devices(1);
    std::strcpy(d[0].szID, "x");
    d[0].pstVideoInputs = &one;
    d[0].nMaxVideoInputs = 1;
    // Only one element stands behind the pointer, so trusting the count of 50 would read past it.
    d[0].nRetVideoInputs = 50;
    const Json::Value v = dt::valueOf(dt::packed("RemoteDevice", d.data(), sizeof d[0]));
    ASSERT_EQ(v["x"]["VideoInputs"].size(), 1u);
    EXPECT_EQ(v["x"]["VideoInputs"][0]["ServiceType"].asString(), "AUTO");
}

TEST(RemoteDevice, CallerStridesAreKeptWithinTheBuffer)
{
    // An older caller: records of 100 bytes, each with its own size word.
    constexpr uint32_t kOld = 100;
    // Three records take 300 bytes, and the 16 bytes after them are a guard outside the length
    // passed to the call.
    std::vector<uint8_t> buf(3 * kOld + 16, 0xCC);
    for (int i = 0; i < 3; ++i) {
        const int32_t size = kOld;
        // The size word is the first four bytes of each record. It sets the stride, so all three
        // must be written before parsing.
        std::memcpy(buf.data() + i * kOld, &size, 4);
    }
    unsigned int ret = 0;
    // Four members compete for three records, so d is dropped. An empty object still takes a
    // record, unlike a null member.
    const std::string answer = dt::answerOf(R"({"a":{"Address":"1.1.1.1"},"b":{},"c":{},"d":{}})");
    ASSERT_EQ(CLIENT_ParseData("RemoteDevice", answer.c_str(), buf.data(), 3 * kOld, &ret), 1);
    // The length is 300, three of the caller's own strides, not three times the size of the
    // current declaration.
    EXPECT_EQ(ret, 3 * kOld);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 8)), "a");
    // The identifier sits 8 bytes into a record, so the second one is found at byte 108 when the
    // 100-byte stride is honoured.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + kOld + 8)), "b");
    for (std::size_t i = 3 * kOld; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], 0xCC) << "byte " << i << " past the buffer";
    }
    // A first size above the buffer, zero or negative: refused untouched.
    for (int32_t size : {0, -8, static_cast<int32_t>(sizeof(AV_CFG_RemoteDevice) + 1)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> b(sizeof(AV_CFG_RemoteDevice), 0xCC);
        std::memcpy(b.data(), &size, 4);
        // The copy is taken after the bad size is stored, so any byte changed by the refused call
        // shows up.
        const std::vector<uint8_t> before = b;
        EXPECT_EQ(CLIENT_ParseData("RemoteDevice", answer.c_str(), b.data(), static_cast<unsigned>(b.size()), &ret), 0);
        EXPECT_EQ(b, before);
        // Packing applies the same check to its input and returns 0 too; buf merely serves as the
        // output area here.
        EXPECT_EQ(CLIENT_PacketData("RemoteDevice", b.data(), static_cast<unsigned>(b.size()),
                                    reinterpret_cast<char*>(buf.data()), static_cast<unsigned>(buf.size())),
                  0);
    }
}

TEST(RemoteDevice, PacketIsAnObjectKeyedByIdentifier)
{
    auto d = devices(2);
    std::strcpy(d[0].szID, "dev1");
    std::strcpy(d[1].szID, "dev2");
    d[1].nPort = 8000;
    const Json::Value v = dt::valueOf(dt::packed("RemoteDevice", d.data(), 2 * sizeof d[0]));
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v["dev2"]["Port"].asInt(), 8000);
    // A definition left at 0 is written out as the word "Standard", not omitted.
    EXPECT_EQ(v["dev1"]["Definition"].asString(), "Standard");
    // One record is still an object keyed by its identifier.
    EXPECT_TRUE(dt::valueOf(dt::packed("RemoteDevice", d.data(), sizeof d[0])).isMember("dev1"));
    // Input short of one caller record builds nothing and writes no "null".
    dt::packed("RemoteDevice", d.data(), sizeof d[0] - 1, 0);
}

TEST(RemoteChannel, TableShapesAndPackets)
{
    AV_CFG_RemoteChannel c[3];
    // Each parse overwrites the records, so they are cleared and given their size words again
    // before a case that needs a fresh start.
    auto reset = [&] {
        std::memset(c, 0, sizeof c);
        for (auto& e : c) {
            e.nStructSize = sizeof e;
        }
    };
    reset();
    unsigned int ret = 0;
    ASSERT_EQ(
        CLIENT_ParseData("RemoteChannel", dt::answerOf(R"([{"Device":"a","Channel":2,"Enable":true},{}])").c_str(), c,
                         sizeof c, &ret),
        1);
    // The empty second object counts as a record, while the third record has no element and is not
    // counted.
    EXPECT_EQ(ret, 2 * sizeof c[0]);
    EXPECT_STREQ(c[0].szDeviceID, "a");
    EXPECT_EQ(c[0].nChannel, 2);
    EXPECT_EQ(c[0].bEnable, 1);
    reset();
    // A bare object in place of an array is read as a single record.
    ASSERT_EQ(CLIENT_ParseData("RemoteChannel", dt::answerOf(R"({"Device":"z"})").c_str(), c, sizeof c, &ret), 1);
    EXPECT_EQ(ret, sizeof c[0]);
    // A table that is neither array nor object fails the call, whereas an answer with no table at
    // all succeeds with a length of 0.
    EXPECT_EQ(CLIENT_ParseData("RemoteChannel", dt::answerOf(R"("text")").c_str(), c, sizeof c, &ret), 0);
    ASSERT_EQ(CLIENT_ParseData("RemoteChannel", R"({"result":true,"params":{}})", c, sizeof c, &ret), 1);
    EXPECT_EQ(ret, 0u);

    reset();
    // A channel with nothing but its size word is written as null, and a lone record is not
    // wrapped in an array.
    EXPECT_EQ(dt::packed("RemoteChannel", c, sizeof c[0]), "null\n");
    std::strcpy(c[1].szDeviceID, "b");
    c[1].nChannel = 4;
    const Json::Value v = dt::valueOf(dt::packed("RemoteChannel", c, 2 * sizeof c[0]));
    ASSERT_EQ(v.size(), 2u);
    // In an array the blank channel keeps its place as null, so the second channel stays at index
    // 1.
    EXPECT_TRUE(v[0].isNull());
    EXPECT_EQ(v[1]["Device"].asString(), "b");
    EXPECT_EQ(v[1]["Channel"].asInt(), 4);
    dt::packed("RemoteChannel", c, sizeof c[0] - 1, 0);
}

// Both packets write only their text and its zero: the bytes after it, and
// all of them when the text does not fit, stay as they were.
TEST(RemoteDevice, PacketsKeepTheBufferAroundTheText)
{
    auto d = devices(1);
    std::strcpy(d[0].szID, "dev1");
    AV_CFG_RemoteChannel c{};
    c.nStructSize = sizeof c;
    // Without a device identifier this channel would be a blank record and its text just "null".
    std::strcpy(c.szDeviceID, "dev1");
    const std::pair<const char*, std::pair<const void*, std::size_t>> cases[] = {
        {"RemoteDevice", {d.data(), sizeof d[0]}}, {"RemoteChannel", {&c, sizeof c}}};
    for (const auto& [name, in] : cases) {
        dt::expectKeptAroundText(name, in.first, in.second);
    }
}

}  // namespace

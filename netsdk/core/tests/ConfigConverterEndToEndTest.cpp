// "Encode" and "Record" for four channels from the demo device through the
// converter and back: read by name, parse, change one member, packet, write by
// name; the device's stored table differs from its seed in that member only
// (judged by python3's json equality).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/core/tests/ConfigEndToEnd.h"
#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/include/qxconfigsdk_record.h"

using namespace coretest;

namespace {

constexpr int kChannels = 4;

class ConfigConverterEndToEnd : public ConfigEndToEndTest {
protected:
    // Four channels made of the golden table's channels, in turn.
    static std::string seedOf(const std::string& file)
    {
        const NetSDK::Json::Value table = parsed(talvo::test::readFile(golden(file)));
        NetSDK::Json::Value seed(NetSDK::Json::arrayValue);
        for (int c = 0; c < kChannels; ++c) {
            seed[c] = table[c % table.size()];
        }
        return NetSDK::Json::FastWriter().write(seed);
    }

    // Reads name for every channel, lets change alter the records, writes
    // them back; the stored table must equal expected (python3 judges).
    template <typename Record, typename Change>
    void roundTrip(const char* name, const std::string& seed, Change change, const NetSDK::Json::Value& expected)
    {
        SCOPED_TRACE(name);
        m_manager.setTable(name, seed);
        std::string answer;
        ASSERT_NO_FATAL_FAILURE(read(name, answer));
        // The reply does not repeat the channel asked for; the caller who
        // asked for all of them says so to the converter.
        NetSDK::Json::Value reply = parsed(answer);
        reply["channel"] = -1;
        const std::string all = NetSDK::Json::FastWriter().write(reply);
        auto records = std::make_unique<Record[]>(kChannels);
        std::memset(records.get(), 0, sizeof(Record) * kChannels);
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(name, all.c_str(), records.get(), sizeof(Record) * kChannels, &ret), 1) << all;
        ASSERT_EQ(ret, sizeof(Record) * kChannels) << all;
        change(records.get());
        std::vector<char> text(1 << 20);
        ASSERT_EQ(CLIENT_PacketData(name, records.get(), ret, text.data(), text.size()), 1);
        ASSERT_NO_FATAL_FAILURE(write(name, text.data()));
        expectStored(name, expected);
    }
};

}  // namespace

TEST_F(ConfigConverterEndToEnd, EncodeChangesOneBitRate)
{
    const std::string seed = seedOf("Encode.table.json");
    NetSDK::Json::Value expected = parsed(seed);
    expected[2]["MainFormat"][0]["Video"]["BitRate"] = 6144;
    roundTrip<tagCFG_ENCODE_INFO>(
        "Encode", seed, [](tagCFG_ENCODE_INFO* r) { r[2].stuMainStream[0].stuVideoFormat.nBitRate = 6144; }, expected);
}

TEST_F(ConfigConverterEndToEnd, RecordChangesOneSection)
{
    const std::string seed = seedOf("Record.table.json");
    NetSDK::Json::Value expected = parsed(seed);
    expected[1]["TimeSection"][3][2] = "6 08:00:00-18:00:00";
    for (NetSDK::Json::Value& channel : expected) {
        // Written as read: a plan without them reads 0 and false.
        if (!channel.isMember("Stream")) channel["Stream"] = 0;
        if (!channel.isMember("Redundancy")) channel["Redundancy"] = false;
    }
    roundTrip<tagCFG_RECORD_INFO>(
        "Record", seed,
        [](tagCFG_RECORD_INFO* r) { r[1].stuTimeSection[3][2] = {RecordMaskFromDevice(6), 8, 0, 0, 18, 0, 0}; },
        expected);
}

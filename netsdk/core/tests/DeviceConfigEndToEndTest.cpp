// "Network" and "Email" from the demo device through the converter and back:
// read by name, parse, change one member, packet, write by name; the stored
// table differs from its seed in that member only (judged by python3's json
// equality). "Multicast" is read through the configuration request's reader
// and written back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/core/tests/ConfigEndToEnd.h"
#include "netsdk/include/qxconfigsdk_network.h"

using namespace coretest;

namespace {

// Takes a configuration table through read, CLIENT_ParseData, CLIENT_PacketData and write, then
// compares the table stored in m_manager with the expected JSON. The table must be set before the
// read, since the same store is both the source and the place the result is judged. A member lost
// or altered by either conversion therefore shows up as a difference, even if the test never names
// it.
class DeviceConfigEndToEnd : public ConfigEndToEndTest {
protected:
    // Reads name, lets change alter the record, writes it back.
    template <typename Record, typename Change>
    void roundTrip(const char* name, Change change, const NetSDK::Json::Value& expected)
    {
        SCOPED_TRACE(name);
        m_manager.setTable(name, talvo::test::readFile(golden(std::string(name) + ".table.json")));
        std::string answer;
        ASSERT_NO_FATAL_FAILURE(read(name, answer));
        auto record = std::make_unique<Record>();
        std::memset(record.get(), 0, sizeof(Record));
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(name, answer.c_str(), record.get(), sizeof(Record), &ret), 1) << answer;
        // The parser must report the full record, because ret is passed on as the record's size
        // when packeting.
        ASSERT_EQ(ret, sizeof(Record));
        change(*record);
        // One mebibyte, zero-filled, for the packeted JSON.
        std::vector<char> text(1 << 20);
        ASSERT_EQ(CLIENT_PacketData(name, record.get(), ret, text.data(), text.size()), 1);
        ASSERT_NO_FATAL_FAILURE(write(name, text.data()));
        expectStored(name, expected);
    }
};

TEST_F(DeviceConfigEndToEnd, NetworkChangesOneAddress)
{
    NetSDK::Json::Value expected = parsed(talvo::test::readFile(golden("Network.table.json")));
    // The expectation edits the seed by interface name, while the record is edited by position.
    expected["eth1"]["IPAddress"] = "10.0.0.77";
    roundTrip<tagCFG_NETWORK_SETTINGS>(
        "Network",
        [](tagCFG_NETWORK_SETTINGS& n) {
            // Confirms that position 1 is the eth1 edited in the expected table, so both changes
            // touch the same interface.
            ASSERT_STREQ(n.stuInterfaces[1].szName, "eth1");
            std::strcpy(n.stuInterfaces[1].szIP, "10.0.0.77");
        },
        expected);
}

TEST_F(DeviceConfigEndToEnd, EmailChangesOnePort)
{
    NetSDK::Json::Value expected = parsed(talvo::test::readFile(golden("Email.table.json")));
    // Must match the port set in the record below.
    expected["Port"] = 587;
    roundTrip<tagCFG_EMAIL_SETTINGS>(
        "Email", [](tagCFG_EMAIL_SETTINGS& e) { e.nPort = 587; }, expected);
}

TEST_F(DeviceConfigEndToEnd, MulticastThroughTheRequestReader)
{
    // Only TS and RTPAudio are present; the other two lists of the output structure have no
    // counterpart here.
    const std::string seed =
        R"({"TS":[{"Enable":true,"MulticastAddr":"239.0.0.1","Port":40000,"LocalAddr":"192.168.1.108",)"
        R"("Channel":0,"StreamType":"Main"},{"Enable":false,"MulticastAddr":"239.0.0.2","Port":40002,)"
        R"("LocalAddr":"192.168.1.108","Channel":1,"StreamType":"Extra1"}],)"
        R"("RTPAudio":[{"Enable":true,"MulticastAddr":"239.0.0.9","Port":40010,"LocalAddr":"",)"
        R"("Channel":0,"StreamType":"Main"}]})";
    m_manager.setTable("Multicast", seed);
    std::string answer;
    ASSERT_NO_FATAL_FAILURE(read("Multicast", answer));
    auto out = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    std::memset(out.get(), 0, sizeof *out);
    out->dwSize = sizeof *out;
    tagCFG_MULTICASTS_INFO* lists[] = {&out->stuTSMulticast, &out->stuRTPMulticast, &out->stuQXIIMulticast,
                                       &out->stuRTPAudioMulticast};
    // Sizes are filled in at three levels before parsing: the output structure, each of its four
    // lists and each entry.
    for (auto* l : lists) {
        l->dwSize = sizeof *l;
        for (auto& e : l->stuMulticast) {
            e.dwSize = sizeof e;
        }
    }
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Multicast", answer.c_str(), out.get(), sizeof *out, &ret), 1) << answer;
    ASSERT_EQ(out->stuTSMulticast.nCount, 2u);
    // The name "Extra1" is read as stream type 1.
    EXPECT_EQ(out->stuTSMulticast.stuMulticast[1].nStreamType, 1);
    EXPECT_STREQ(out->stuRTPAudioMulticast.stuMulticast[0].szMulticastAddr, "239.0.0.9");

    // Packeting takes a different structure from parsing: pointers and counts instead of embedded
    // lists. The pointers refer into out, which must stay alive until CLIENT_PacketData returns.
    tagCFG_MULTICASTS_INFO_IN in{};
    in.nStructSize = sizeof in;
    in.pTSMulti = out->stuTSMulticast.stuMulticast;
    in.nTSCount = static_cast<int32_t>(out->stuTSMulticast.nCount);
    in.pRTPAudioMulti = out->stuRTPAudioMulticast.stuMulticast;
    in.nRTPAudioCount = static_cast<int32_t>(out->stuRTPAudioMulticast.nCount);
    std::vector<char> text(1 << 20);
    ASSERT_EQ(CLIENT_PacketData("Multicast", &in, sizeof in, text.data(), text.size()), 1);
    ASSERT_NO_FATAL_FAILURE(write("Multicast", text.data()));
    // The lists left null in the input must not add keys, since the stored table has to equal the
    // seed.
    expectStored("Multicast", parsed(seed));
}

}  // namespace

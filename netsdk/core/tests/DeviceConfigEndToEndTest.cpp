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
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/include/qxnetsdk_newconfig.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/testsupport/TestSupport.h"

using namespace coretest;

namespace {

constexpr int kDeviceWait = 2000;

std::string deviceGolden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

NetSDK::Json::Value storedJsonOf(const std::string& text)
{
    NetSDK::Json::Value v;
    EXPECT_TRUE(NetSDK::Json::Reader().parse(text, v, false)) << text.substr(0, 200);
    return v;
}

class DeviceConfigEndToEnd : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        m_dev = std::make_unique<talvo::demo::DemoDevice>(account());
        talvo::demo::installConfigServices(*m_dev, &m_services);
        talvo::demo::installConfigManager(*m_dev, &m_manager);
        ASSERT_TRUE(m_dev->start());
        m_login = login(*m_dev);
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        SdkTest::TearDown();
        m_dev.reset();
    }

    // The device's answer for name.
    std::string read(const char* name)
    {
        std::vector<char> answer(1 << 20);
        int error = -1;
        std::vector<char> nameBuf(name, name + std::strlen(name) + 1);
        EXPECT_EQ(
            CLIENT_GetNewDevConfig(m_login, nameBuf.data(), -1, answer.data(), answer.size(), &error, kDeviceWait), 1)
            << std::hex << CLIENT_GetLastError();
        return answer.data();
    }

    void write(const char* name, const std::string& text)
    {
        int error = -1;
        int restart = -1;
        std::vector<char> nameBuf(name, name + std::strlen(name) + 1);
        std::vector<char> textBuf(text.begin(), text.end());
        textBuf.push_back('\0');
        ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, nameBuf.data(), -1, textBuf.data(), static_cast<int>(textBuf.size()),
                                         &error, &restart, kDeviceWait),
                  1)
            << std::hex << CLIENT_GetLastError();
    }

    void expectStored(const char* name, const NetSDK::Json::Value& expected)
    {
        if (!talvo::test::missingPython().empty()) {
            GTEST_SKIP() << "python3 is missing";
        }
        talvo::test::TempDir dir("configsdk-device-e2e");
        const std::string stored = dir.file("stored.json");
        const std::string wanted = dir.file("expected.json");
        ASSERT_TRUE(talvo::test::writeFile(stored, m_manager.table(name)));
        ASSERT_TRUE(talvo::test::writeFile(wanted, NetSDK::Json::FastWriter().write(expected)));
        const talvo::test::CommandResult r = talvo::test::runCommand(
            talvo::test::python3() + " " + deviceGolden("judge.py") + " " + stored + " " + wanted, true);
        EXPECT_EQ(r.status, 0) << r.output;
    }

    // Reads name, lets change alter the record, writes it back.
    template <typename Record, typename Change>
    void roundTrip(const char* name, Change change, const NetSDK::Json::Value& expected)
    {
        SCOPED_TRACE(name);
        m_manager.setTable(name, talvo::test::readFile(deviceGolden(std::string(name) + ".table.json")));
        const std::string answer = read(name);
        auto record = std::make_unique<Record>();
        std::memset(record.get(), 0, sizeof(Record));
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(name, answer.c_str(), record.get(), sizeof(Record), &ret), 1) << answer;
        ASSERT_EQ(ret, sizeof(Record));
        change(*record);
        std::vector<char> text(1 << 20);
        ASSERT_EQ(CLIENT_PacketData(name, record.get(), ret, text.data(), text.size()), 1);
        write(name, text.data());
        expectStored(name, expected);
    }

    talvo::demo::ConfigServices m_services;
    talvo::demo::ConfigManager m_manager;
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    LLONG m_login = 0;
};

TEST_F(DeviceConfigEndToEnd, NetworkChangesOneAddress)
{
    NetSDK::Json::Value expected = storedJsonOf(talvo::test::readFile(deviceGolden("Network.table.json")));
    expected["eth1"]["IPAddress"] = "10.0.0.77";
    roundTrip<tagCFG_NETWORK_SETTINGS>(
        "Network",
        [](tagCFG_NETWORK_SETTINGS& n) {
            ASSERT_STREQ(n.stuInterfaces[1].szName, "eth1");
            std::strcpy(n.stuInterfaces[1].szIP, "10.0.0.77");
        },
        expected);
}

TEST_F(DeviceConfigEndToEnd, EmailChangesOnePort)
{
    NetSDK::Json::Value expected = storedJsonOf(talvo::test::readFile(deviceGolden("Email.table.json")));
    expected["Port"] = 587;
    roundTrip<tagCFG_EMAIL_SETTINGS>(
        "Email", [](tagCFG_EMAIL_SETTINGS& e) { e.nPort = 587; }, expected);
}

TEST_F(DeviceConfigEndToEnd, MulticastThroughTheRequestReader)
{
    const std::string seed =
        R"({"TS":[{"Enable":true,"MulticastAddr":"239.0.0.1","Port":40000,"LocalAddr":"192.168.1.108",)"
        R"("Channel":0,"StreamType":"Main"},{"Enable":false,"MulticastAddr":"239.0.0.2","Port":40002,)"
        R"("LocalAddr":"192.168.1.108","Channel":1,"StreamType":"Extra1"}],)"
        R"("RTPAudio":[{"Enable":true,"MulticastAddr":"239.0.0.9","Port":40010,"LocalAddr":"",)"
        R"("Channel":0,"StreamType":"Main"}]})";
    m_manager.setTable("Multicast", seed);
    const std::string answer = read("Multicast");
    auto out = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    std::memset(out.get(), 0, sizeof *out);
    out->dwSize = sizeof *out;
    tagCFG_MULTICASTS_INFO* lists[] = {&out->stuTSMulticast, &out->stuRTPMulticast, &out->stuQXIIMulticast,
                                       &out->stuRTPAudioMulticast};
    for (auto* l : lists) {
        l->dwSize = sizeof *l;
        for (auto& e : l->stuMulticast) {
            e.dwSize = sizeof e;
        }
    }
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Multicast", answer.c_str(), out.get(), sizeof *out, &ret), 1) << answer;
    ASSERT_EQ(out->stuTSMulticast.nCount, 2u);
    EXPECT_EQ(out->stuTSMulticast.stuMulticast[1].nStreamType, 1);
    EXPECT_STREQ(out->stuRTPAudioMulticast.stuMulticast[0].szMulticastAddr, "239.0.0.9");

    tagCFG_MULTICASTS_INFO_IN in{};
    in.nStructSize = sizeof in;
    in.pTSMulti = out->stuTSMulticast.stuMulticast;
    in.nTSCount = static_cast<int32_t>(out->stuTSMulticast.nCount);
    in.pRTPAudioMulti = out->stuRTPAudioMulticast.stuMulticast;
    in.nRTPAudioCount = static_cast<int32_t>(out->stuRTPAudioMulticast.nCount);
    std::vector<char> text(1 << 20);
    ASSERT_EQ(CLIENT_PacketData("Multicast", &in, sizeof in, text.data(), text.size()), 1);
    write("Multicast", text.data());
    expectStored("Multicast", storedJsonOf(seed));
}

}  // namespace

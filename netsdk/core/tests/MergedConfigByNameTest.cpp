// "Email" by name on a device that speaks only the binary protocol, through
// the exported functions: the mail block converted with the SDK's own
// fixed-name converter, and the health report taken from and written back
// to the device's text configuration "HealthMail" by the configuration-by-
// name module.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_newconfig.h"
#include "tools/demo-device/DemoConfigBlocks.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigServices.h"

using namespace coretest;

namespace {

constexpr int kWait = 1000;

class MergedConfigByNameTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        m_dev = std::make_unique<talvo::demo::DemoDevice>(account());
        talvo::demo::installConfigServices(*m_dev, &m_services);
        talvo::demo::installConfigManager(*m_dev, &m_manager);
        talvo::demo::installNetworkBlockImages(m_services);
        ASSERT_TRUE(m_dev->start());
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0);
        // Neither JSON-RPC nor the text configuration announced: binary only.
        afk_device_s* d = reinterpret_cast<afk_device_s*>(m_login);
        std::vector<unsigned char> record(2048, 0);
        d->set_info(d, DeviceInfo::AbilityRecord, record.data());
        int32_t json = 0;
        d->set_info(d, DeviceInfo::SupportsF6, &json);
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        SdkTest::TearDown();
        m_dev.reset();
    }

    talvo::demo::ConfigServices m_services;
    talvo::demo::ConfigManager m_manager;
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    LLONG m_login = 0;
};

NetSDK::Json::Value parsed(const std::string& text)
{
    NetSDK::Json::Value v;
    EXPECT_TRUE(NetSDK::Json::Reader().parse(text, v, false)) << text;
    return v;
}

}  // namespace

TEST_F(MergedConfigByNameTest, EmailTakesTheHealthReportFromTheTextConfiguration)
{
    m_manager.setTextConfig("HealthMail", R"({"HealthMail":{"En":1,"Interval":5}})");
    char name[] = "Email";
    char out[8192] = {};
    int error = -1, restart = -1;
    ASSERT_EQ(CLIENT_GetNewDevConfig(m_login, name, 0, out, sizeof out, &error, kWait), 1) << std::hex
                                                                                           << CLIENT_GetLastError();
    const NetSDK::Json::Value reply = parsed(out);
    const NetSDK::Json::Value& table = reply["params"]["table"];
    EXPECT_TRUE(table["HealthReport"]["Enable"].asBool()) << out;
    EXPECT_EQ(table["HealthReport"]["Interval"].asInt(), 300) << out;
    EXPECT_EQ(table["Address"].asString(), "mail.example") << out;
    const auto asked = m_manager.textRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(parsed(asked.back())["Request"]["Name"].asString(), "HealthMail");

    // The interval goes back into the device's text; the mail block is written too.
    char change[] = R"({"HealthReport":{"Interval":600}})";
    const std::size_t writes = m_services.writes();
    ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, name, 0, change, sizeof change, &error, &restart, kWait), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_GT(m_services.writes(), writes);
    const NetSDK::Json::Value health = parsed(m_manager.textConfig("HealthMail"));
    EXPECT_EQ(health["HealthMail"]["Interval"].asInt(), 10) << m_manager.textConfig("HealthMail");
    EXPECT_EQ(health["HealthMail"]["En"].asInt(), 1) << m_manager.textConfig("HealthMail");
}

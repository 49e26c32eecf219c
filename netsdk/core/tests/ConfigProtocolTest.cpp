// The choice of the configuration transport (JSON-RPC, the older text
// protocol or the binary protocol) by the device's ability words and the
// configuration's name, and the configuration by name through the exported
// functions on the demo device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_newconfig.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigServices.h"

using namespace coretest;

namespace {

// The wait of the calls whose time is not what a test judges: an answer
// later than half of it lets an older transport serve the call instead
// (500 ms of 1,000 ran out on a loaded 2-core machine).
constexpr int kWait = 10000;

class ConfigProtocolTest : public SdkTest {
protected:
    void startWith(uint16_t channels, uint8_t deviceKind = 65)
    {
        talvo::demo::DeviceOptions o = account();
        o.channelCount = channels;
        o.deviceKind = deviceKind;
        m_dev = std::make_unique<talvo::demo::DemoDevice>(o);
        talvo::demo::installConfigServices(*m_dev, &m_services);
        talvo::demo::installConfigManager(*m_dev, &m_manager);
        // The configuration manager's own methods are listed: the member
        // names are asked for only from a device that lists that method.
        m_dev->setJsonMethod("configManager.listMethod", [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                            const std::string&, const talvo::demo::JsonRequest& r) {
            return talvo::demo::DemoDevice::jsonResult(
                r, R"({"method":["configManager.getConfig","configManager.setConfig","configManager.getMemberNames"]})");
        });
        ASSERT_TRUE(m_dev->start());
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        SdkTest::TearDown();
        m_dev.reset();
    }
    afk_device_s* dev() { return reinterpret_cast<afk_device_s*>(m_login); }
    void setAbility(uint32_t word30, uint32_t word46, uint32_t word53, int f6)
    {
        std::vector<unsigned char> record(2048, 0);
        const auto put = [&](int word, uint32_t v) { std::memcpy(record.data() + word * 4, &v, 4); };
        put(30, word30);
        put(46, word46);
        put(53, word53);
        dev()->set_info(dev(), DeviceInfo::AbilityRecord, record.data());
        int32_t flag = f6;
        dev()->set_info(dev(), DeviceInfo::SupportsF6, &flag);
    }

    talvo::demo::ConfigServices m_services;
    talvo::demo::ConfigManager m_manager;
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    LLONG m_login = 0;
};

struct Row {
    uint32_t word30, word46, word53;
    int f6;
    const char* name;
    int expected;
};

void checkRows(afk_device_s* d, const std::vector<Row>& rows,
               const std::function<void(uint32_t, uint32_t, uint32_t, int)>& set)
{
    for (const Row& r : rows) {
        set(r.word30, r.word46, r.word53, r.f6);
        EXPECT_EQ(qxcore::QuerySupportProtocol(d, 0, 500, "configManager.getConfig", r.name), r.expected)
            << "words " << r.word30 << "/" << r.word46 << "/" << r.word53 << " json " << r.f6 << " " << r.name;
    }
}

}  // namespace

TEST_F(ConfigProtocolTest, TheTransportByAbilityWordsAndName)
{
    startWith(4);
    m_manager.setMemberNames({"Encode"});
    const auto set = [this](uint32_t a, uint32_t b, uint32_t c, int f6) { setAbility(a, b, c, f6); };
    checkRows(dev(),
              {
                  // words 30, 46, 53; JSON-RPC capable; name -> generation
                  {0, 0, 0, 1, "Encode", 2},
                  {0, 0, 0, 0, "Encode", 0},
                  {1, 0, 0, 0, "Encode", 1},                       // older text configuration
                  {1, 0, 0, 0, "Network", 0},                      // not a name the text protocol serves
                  {2, 0, 0, 0, "Network", 2},                      // bits 1-3 of word 30
                  {0, 4, 0, 0, "Network", 2},                      // bit 2 of word 46
                  {0, 0, 1, 1, "Encode", 2},                       // framework, listed member
                  {0, 0, 1, 1, "Record", 1},                       // framework, not listed
                  {0, 0, 1, 0, "Encode", 1},                       // framework without JSON-RPC
                  {0, 0, 1, 1, "MobilePushNotificationCfg.a+b", 2},  // push names go by JSON-RPC
                  {0, 0, 0, 0, "MobilePushNotificationCfg.a+b", 0},
              },
              set);
    // Purposes: 1 always binary; methods by the framework's method list.
    setAbility(0, 0, 0, 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 1, 500, "x", "Encode"), 0);
    // The push names are decided before the purpose: over JSON-RPC when the
    // device takes it, whatever the purpose.
    setAbility(0, 0, 0, 1);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 1, 500, "x", "Encode"), 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 1, 500, "x", "MobilePushNotificationCfg"), 2);
    // And the device is probed for it first, for the binary purpose too.
    setAbility(0, 0, 0, -1);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 1, 500, "x", "Encode"), 0);
    int32_t probed = -1;
    dev()->get_info(dev(), DeviceInfo::SupportsF6, &probed);
    EXPECT_EQ(probed, 1);
    setAbility(0, 0, 0, 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 31, 500, "configManager.getConfig", nullptr), 2);
    setAbility(0, 0, 1, 1);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 31, 500, "magicBox.unknownMethod", nullptr), 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 2, 500, "configManager.factory.instance", nullptr), 2);
    EXPECT_EQ(qxcore::QuerySupportProtocol(nullptr, 0, 500, "x", "Encode"), -1);
}

// Whether a device takes configuration over JSON-RPC is probed once, with a
// read of the name "ANY" over a JSON channel of kind 20.
TEST_F(ConfigProtocolTest, TheJsonConfigurationProbe)
{
    startWith(4);
    ASSERT_TRUE(qxcore::IsSupportF6(dev(), 0));
    int probes = 0;
    for (const auto& r : m_dev->jsonRequests()) {
        if (r.method != "configManager.getConfig" || r.text.find("\"ANY\"") == std::string::npos) continue;
        ++probes;
        EXPECT_EQ(r.packetId & 0xFFu, 20u) << "the channel kind";
        EXPECT_EQ(static_cast<uint32_t>(r.id) & 0xFFu, 20u) << "the request id's kind byte";
    }
    EXPECT_EQ(probes, 1);
    ASSERT_TRUE(qxcore::IsSupportF6(dev(), 0));
    int again = 0;
    for (const auto& r : m_dev->jsonRequests()) again += r.text.find("\"ANY\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(again, 1) << "the answer is kept";
}

// The configuration member names are asked with the configuration module's
// request: "params" {"name": ""}.
TEST_F(ConfigProtocolTest, TheMemberNamesQuestion)
{
    startWith(4);
    m_manager.setMemberNames({"Encode"});
    EXPECT_TRUE(qxcore::IsConfigMember(dev(), "Encode", kWait));
    int asked = 0;
    for (const auto& r : m_dev->jsonRequests()) {
        if (r.method != "configManager.getMemberNames") continue;
        ++asked;
        NetSDK::Json::Value v;
        ASSERT_TRUE(NetSDK::Json::Reader().parse(r.text, v));
        EXPECT_TRUE(v["params"]["name"].isString()) << r.text;
        EXPECT_EQ(v["params"]["name"].asString(), "");
    }
    EXPECT_EQ(asked, 1);
}

TEST_F(ConfigProtocolTest, ManyChannelsTakeTheTextProtocolOnlyForItsNames)
{
    startWith(24);
    setAbility(0, 0, 0, 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", "Encode"), 1);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", "Network"), 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", nullptr), 0);
}

TEST_F(ConfigProtocolTest, TypesThatDecideBeforeTheAbilityWords)
{
    // Login kind 62 is device type 28: the older protocol's names go by it
    // even on a JSON-RPC device.
    startWith(4, 62);
    ASSERT_EQ(dev()->type(dev()), 28);
    setAbility(0, 0, 0, 1);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", "Encode"), 1);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", "Network"), 2);
    setAbility(0, 0, 0, 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", "Network"), 0);
    CLIENT_Logout(m_login);
    m_login = 0;
    m_dev.reset();
    // Login kind 68 is device type 34: JSON-RPC without asking.
    startWith(4, 68);
    ASSERT_EQ(dev()->type(dev()), 34);
    setAbility(0, 0, 0, 0);
    EXPECT_EQ(qxcore::QuerySupportProtocol(dev(), 0, 500, "configManager.getConfig", "Encode"), 2);
}

TEST_F(ConfigProtocolTest, ConfigurationByNameThroughTheClientFunctions)
{
    startWith(4);
    m_manager.setTable("Encode", R"([{"Q":0},{"Q":1}])");
    char out[2048] = {};
    int error = -1, restart = -1;
    char name[] = "Encode";
    ASSERT_EQ(CLIENT_GetNewDevConfig(m_login, name, 1, out, sizeof out, &error, kWait), 1) << std::hex
                                                                                          << CLIENT_GetLastError();
    EXPECT_NE(std::strstr(out, "\"Q\":1"), nullptr) << out;
    char table[] = R"({"Q":7})";
    ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, name, 1, table, sizeof table, &error, &restart, kWait), 1);
    EXPECT_EQ(m_manager.table("Encode"), R"([{"Q":0},{"Q":7}])");
    // A refusal is the thread's last error: an explicit code, never 0.
    m_manager.refuse("configManager.setConfig");
    EXPECT_EQ(CLIENT_SetNewDevConfig(m_login, name, 1, table, sizeof table, &error, &restart, kWait), 0);
    EXPECT_NE(CLIENT_GetLastError(), 0u);
    m_manager.refuse("configManager.setConfig", false);

    tagNET_MOBILE_PUSH_NOTIFY_SUBSCRIBE sub{};
    tagNET_MOBILE_PUSH_NOTIFY_CFG cfg{};
    cfg.dwSize = sizeof cfg;
    std::strcpy(cfg.szRegisterID, "abc");
    std::strcpy(cfg.szAppID, "x.y");
    cfg.nSubScribeNum = 1;
    cfg.pstuSubscribes = &sub;
    ASSERT_EQ(CLIENT_SetMobilePushNotifyCfg(m_login, &cfg, &error, &restart, kWait), 1) << std::hex
                                                                                        << CLIENT_GetLastError();
    EXPECT_TRUE(m_manager.hasTable("MobilePushNotificationCfg.abc+x.y"));
    tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL del{};
    del.dwSize = sizeof del;
    std::strcpy(del.szRegisterID, "abc");
    std::strcpy(del.szAppID, "x.y");
    tagNET_OUT_DELETECFG result{sizeof(tagNET_OUT_DELETECFG), 0, 0, {0}};
    ASSERT_EQ(CLIENT_DelMobilePushNotifyCfg(m_login, &del, &result, kWait), 1);
    EXPECT_FALSE(m_manager.hasTable("MobilePushNotificationCfg.abc+x.y"));
    EXPECT_EQ(m_manager.liveObjects(), 0);
}

TEST_F(ConfigProtocolTest, TheOlderTextProtocolGoesThroughTheFixedNameConverter)
{
    // A device with the older text configuration (word 30, bit 0) and no
    // JSON-RPC: "Encode" is read and written through its text, converted
    // both ways by the SDK's fixed-name converter.
    startWith(4);
    setAbility(1, 0, 0, 0);
    m_manager.setTextConfig("Encode", R"({"Encode":{"Audio":{"Format":"G711U"},)"
                                      R"("MainFormat":[{"VideoEn":1,"Video":{"Compression":"H.264","FPS":25,"GOP":50}},{}],)"
                                      R"("ExtraFormat":[{"VideoEn":0,"Video":{"GOP":10}},{}],"SnapFormat":[{},{}]}})");
    char name[] = "Encode";
    char out[8192] = {};
    int error = -1, restart = -1;
    ASSERT_EQ(CLIENT_GetNewDevConfig(m_login, name, 0, out, sizeof out, &error, kWait), 1) << std::hex
                                                                                          << CLIENT_GetLastError();
    NetSDK::Json::Value reply;
    ASSERT_TRUE(NetSDK::Json::Reader().parse(std::string(out), reply, false)) << out;
    const NetSDK::Json::Value& table = reply["params"]["table"];
    EXPECT_TRUE(table["MainFormat"][0]["VideoEnable"].asBool()) << out;
    EXPECT_EQ(table["MainFormat"][0]["Video"]["GOP"].asInt(), 50) << out;
    EXPECT_EQ(table["ExtraFormat"][0]["Audio"]["Compression"].asString(), "G.711Mu") << out;

    char change[] = R"({"MainFormat":[{"Video":{"GOP":30}}]})";
    ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, name, 0, change, sizeof change, &error, &restart, kWait), 1)
        << std::hex << CLIENT_GetLastError();
    const auto texts = m_manager.textRequests();
    ASSERT_FALSE(texts.empty());
    NetSDK::Json::Value written;
    ASSERT_TRUE(NetSDK::Json::Reader().parse(texts.back(), written, false)) << texts.back();
    EXPECT_EQ(written["Request"]["OperateType"].asString(), "SetConfig");
    EXPECT_EQ(written["Encode"]["MainFormat"][0]["Video"]["GOP"].asInt(), 30) << texts.back();
    EXPECT_EQ(written["Encode"]["ExtraFormat"][0]["Video"]["GOP"].asInt(), 10) << texts.back();
}

TEST_F(ConfigProtocolTest, ABinaryDevicesBlockIsReadAndWrittenByName)
{
    // No JSON-RPC and no text configuration: "AutoMaintain" is the binary
    // block of command 10, converted both ways by the fixed-name converter.
    startWith(4);
    setAbility(0, 0, 0, 0);
    std::string block(24, '\0');
    block[8] = 3;   // Tuesday
    block[9] = 4;   // at four
    block[10] = 9;
    m_services.setBlock(18, 0, block);
    char name[] = "AutoMaintain";
    char out[4096] = {};
    int error = -1, restart = -1;
    ASSERT_EQ(CLIENT_GetNewDevConfig(m_login, name, -1, out, sizeof out, &error, kWait), 1) << std::hex
                                                                                           << CLIENT_GetLastError();
    NetSDK::Json::Value reply;
    ASSERT_TRUE(NetSDK::Json::Reader().parse(std::string(out), reply, false)) << out;
    EXPECT_EQ(reply["params"]["table"]["AutoRebootDay"].asInt(), 1) << out;
    EXPECT_EQ(reply["params"]["table"]["AutoRebootHour"].asInt(), 4) << out;

    char change[] = R"({"AutoRebootHour":6})";
    ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, name, -1, change, sizeof change, &error, &restart, kWait), 1)
        << std::hex << CLIENT_GetLastError();
    const std::string written = m_services.block(18, 0);
    ASSERT_EQ(written.size(), 24u);
    EXPECT_EQ(written[8], 3) << "the day the table did not name stays";
    EXPECT_EQ(written[9], 6);
    EXPECT_EQ(written[10], 9);
}

// The connect-by-WPS control reaches the network object's WPS connection and
// gives the device's PIN back; a missing record is refused.
TEST_F(ConfigProtocolTest, TheWpsControlConnectsOnTheNetworkObject)
{
    ASSERT_NO_FATAL_FAILURE(startWith(4));
    tagQXCTRL_CONNECT_WIFI_BYWPS r{};
    r.dwSize = sizeof r;
    r.stuWpsIn.dwSize = sizeof r.stuWpsIn;
    r.stuWpsOut.dwSize = sizeof r.stuWpsOut;
    r.stuWpsIn.nType = 1;
    std::strcpy(r.stuWpsIn.szSSID, "home");
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, NET_CTRL_CONNECT_BY_WPS, &r, kWait)) << std::hex << CLIENT_GetLastError();
    EXPECT_STREQ(r.stuWpsOut.szWLanPin, "12345670");
    EXPECT_EQ(m_manager.liveObjects(), 0);
    EXPECT_FALSE(CLIENT_ControlDevice(m_login, NET_CTRL_CONNECT_BY_WPS, nullptr, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

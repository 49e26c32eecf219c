// Push-notification registration: packed, written under its entry name,
// read back and deleted on the demo device.
#include <cstring>

#include "netsdk/config/tests/NewConfigTestUtil.h"
#include "netsdk/transport/platform/SdkTables.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {

// Follows a push registration from packing to deletion. Registration fills one record that the
// tests share in shape: the first packs it to JSON in memory and checks the text, the second
// stores it on the demo device, reads it back and deletes it, and the third hands over records
// that must be refused. The register ID and application ID together form the stored entry's name,
// so setting, reading and deleting have to use the same pair, in that order.
constexpr int kWait = 1000;

// cfg points into the storage of subs, so the record is usable only while this object lives and
// subs is not resized. A copied Registration would still point at the original's subscriptions.
struct Registration {
    tagNET_MOBILE_PUSH_NOTIFY_CFG cfg{};
    std::vector<tagNET_MOBILE_PUSH_NOTIFY_SUBSCRIBE> subs;
    Registration()
    {
        cfg.dwSize = sizeof cfg;
        // This ID and the next one are joined as "abc+x.y" in the entry name, so a change here
        // also means changing the name and the delete record in the second test.
        std::strcpy(cfg.szRegisterID, "abc");
        std::strcpy(cfg.szAppID, "x.y");
        cfg.nServerType = 1;
        cfg.nPushGatewayType = 4;
        cfg.nPeriodOfValidity = 3600;
        std::strcpy(cfg.szPushServerAddr, "push.example.invalid");
        cfg.nPushServerPort = 2195;
        std::strcpy(cfg.szDevName, "Front \"door\"");
        std::strcpy(cfg.szPassword, "p");
        std::memset(cfg.szSecretKey, 'k', sizeof cfg.szSecretKey);  // no terminator: read to the array's end
        subs.resize(2);
        subs[0].nCode = 1;
        subs[0].nSubCode = 2;
        // The count asks for 300 indexes on purpose; the packed list is expected to stop at 256.
        subs[0].nIndexCount = 300;
        for (int i = 0; i < NET_PUSH_MAX_INDEXES; ++i) subs[0].nIndexes[i] = i;
        std::strcpy(subs[0].szSound, "bell");
        // The other members stay zero from resize, so this subscription covers the case without
        // indexes.
        subs[1].nSubCode = 6;
        cfg.nSubScribeNum = 2;
        cfg.pstuSubscribes = subs.data();
        std::strcpy(cfg.stuPushServerMain.szAddress, "main.example.invalid");
        cfg.stuPushServerMain.nPort = 443;
    }
};

}  // namespace

TEST_F(NewConfigTest, PushRegistrationIsPackedByItsRules)
{
    Registration r;
    std::string text;
    ASSERT_TRUE(CDevNewConfig::MobilePushNotifyCfgPacket(&r.cfg, text));
    const Value v = parseJson(text);
    EXPECT_EQ(v["ServerType"].asString(), "Apple");
    EXPECT_EQ(v["PushGatewayType"].asString(), "AndroidGCM");
    EXPECT_EQ(v["PeriodOfValidity"].asInt(), 3600);
    EXPECT_EQ(v["DevName"].asString(), "Front \"door\"");
    // The key has no terminator, so a length equal to the array's size shows that reading stopped
    // at its last byte.
    EXPECT_EQ(v["SecretKey"].asString().size(), sizeof r.cfg.szSecretKey);
    ASSERT_EQ(v["Subscribes"].size(), 2u);
    EXPECT_EQ(v["Subscribes"][0]["Indexs"].size(), 256u);
    EXPECT_EQ(v["Subscribes"][0]["SubCode"].asString(), "Frozen");
    EXPECT_EQ(v["Subscribes"][0]["Sound"].asString(), "bell");
    char name[64] = {};
    // The expected text for code 1 is fetched at run time, so the check does not depend on its
    // wording.
    AlarmTypeToString(1, name, sizeof name, 0);
    EXPECT_EQ(v["Subscribes"][0]["Code"].asString(), name);
    EXPECT_FALSE(v["Subscribes"][1].isMember("Indexs"));
    EXPECT_EQ(v["Subscribes"][1]["SubCode"].asString(), "");
    EXPECT_EQ(v["PushServerMain"]["Port"].asInt(), 443);
    EXPECT_EQ(v["PushRedirectServer"]["Address"].asString(), "");
    for (int type : {0, 4}) {
        r.cfg.nServerType = type;
        ASSERT_TRUE(CDevNewConfig::MobilePushNotifyCfgPacket(&r.cfg, text));
        // A missing member would also read as an empty string, so its type is checked first to
        // show that an unnamed server type is still written.
        EXPECT_TRUE(parseJson(text)["ServerType"].isString());
        EXPECT_EQ(parseJson(text)["ServerType"].asString(), "");
    }
    // The pointer still leads to two subscriptions; the count alone makes the member disappear.
    r.cfg.nSubScribeNum = 0;
    ASSERT_TRUE(CDevNewConfig::MobilePushNotifyCfgPacket(&r.cfg, text));
    EXPECT_FALSE(parseJson(text).isMember("Subscribes"));
    r.cfg.pstuSubscribes = nullptr;
    EXPECT_FALSE(CDevNewConfig::MobilePushNotifyCfgPacket(&r.cfg, text)) << "even with no subscriptions";
}

TEST_F(NewConfigTest, PushSetReadBackAndDelete)
{
    Registration r;
    // error starts at -1 so that the 0 checked after the call must have been written by it.
    int error = -1, restart = -1;
    ASSERT_EQ(m_config->SetMobilePushNotificationCfg(dev(), &r.cfg, &error, &restart, 0), 0);
    EXPECT_EQ(error, 0);
    const std::string entry = "MobilePushNotificationCfg.abc+x.y";
    ASSERT_TRUE(m_manager.hasTable(entry));
    const Value sent = parseJson(requests("configManager.setConfig").back().text);
    EXPECT_EQ(sent["params"]["name"].asString(), entry);
    // The entry belongs to the device as a whole, which is also why the read below passes channel
    // -1.
    EXPECT_FALSE(sent["params"].isMember("channel"));

    char out[32768] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), entry.c_str(), -1, out, sizeof out, &error, kWait), 0);
    const Value table = parseJson(out)["params"]["table"];
    EXPECT_EQ(table["RegisterID"].asString(), "abc");
    EXPECT_EQ(table["AppID"].asString(), "x.y");
    // The last of the 256 indexes shows that the long list came back uncut.
    EXPECT_EQ(table["Subscribes"][0]["Indexs"][255].asInt(), 255);

    tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL del{};
    del.dwSize = sizeof del;
    std::strcpy(del.szRegisterID, "abc");
    std::strcpy(del.szAppID, "x.y");
    tagNET_OUT_DELETECFG result{sizeof(tagNET_OUT_DELETECFG), -1, -1, {0}};
    ASSERT_EQ(m_config->DelMobilePushNotifyCfg(dev(), &del, &result, kWait), 0);
    EXPECT_FALSE(m_manager.hasTable(entry));
    EXPECT_EQ(parseJson(requests("configManager.deleteConfig").back().text)["params"]["name"].asString(), entry);
    // Objects created on the device for these calls must be released again, or this count stays
    // above zero.
    EXPECT_EQ(m_manager.liveObjects(), 0);
}

TEST_F(NewConfigTest, PushRecordsThatCannotBeRead)
{
    Registration r;
    int error = 0, restart = 0;
    EXPECT_EQ(m_config->SetMobilePushNotificationCfg(dev(), nullptr, &error, &restart, kWait), code(NET_ILLEGAL_PARAM));
    // A size that stops before the subscription pointer leaves it null.
    r.cfg.dwSize = offsetof(tagNET_MOBILE_PUSH_NOTIFY_CFG, pstuSubscribes);
    EXPECT_EQ(m_config->SetMobilePushNotificationCfg(dev(), &r.cfg, &error, &restart, kWait), code(NET_ILLEGAL_PARAM));
    r.cfg.dwSize = 0;
    EXPECT_EQ(m_config->SetMobilePushNotificationCfg(dev(), &r.cfg, &error, &restart, kWait), code(NET_ILLEGAL_PARAM));
    tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL del{};
    tagNET_OUT_DELETECFG out{sizeof(tagNET_OUT_DELETECFG), 0, 0, {0}};
    // del is zero throughout, its dwSize included.
    EXPECT_EQ(m_config->DelMobilePushNotifyCfg(dev(), &del, &out, kWait), code(NET_ILLEGAL_PARAM));
    // An empty log shows that the refusals above came before anything was sent.
    EXPECT_TRUE(requests().empty());
}

/*
 * Subscribes door stations to push messages on a demo device at loopback and reads back the table
 * the device has stored. A test starts the device with the fixture's configuration table
 * installed, makes a station record that points at the device's port, calls DoorPushAlarmManager,
 * and then parses the table as JSON. The fixture sets a fixed device token, so the key of the
 * stored entry can be predicted. The last test brings its station in through the SQLite store
 * instead, to follow a password from an old row to a login.
 */
#include "app/core/QXConfigration.h"
#include "app/core/tests/GlueFixture.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorPushAlarmManager.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Json.h"
#include "tools/demo-device/DemoConfigManager.h"

namespace talvo::app::test {
namespace {

class DoorPushSubscribeTest : public GlueTest {
protected:
    void SetUp() override
    {
        GlueTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        fd::Bytes token;
        // Gives the 32 bytes 0xA0 to 0xBF, all different, so that a dropped or swapped byte would
        // show in the key that is made from the token.
        for (int i = 0; i < 32; ++i) token.push_back(static_cast<uint8_t>(0xA0 + i));
        config().setDeviceToken(token);
    }
    void TearDown() override
    {
        // Log out while the devices still run; the base tear-down stops them.
        for (const auto& d : m_stations) CLoginManager::instance()->logout(d->m_szUUID.c_str());
        settle();
        DoorDataBaseOperation::resetShareInstance();
        GlueTest::TearDown();
    }
    // Builds a record for the running device and remembers it for the logout in TearDown. It goes
    // neither into the database nor into the shared door list; a test that needs it there must add
    // it.
    std::shared_ptr<DoorDevice> station(talvo::demo::DemoDevice& dev, const std::string& name,
                                        const std::string& password = "admin")
    {
        auto d = std::make_shared<DoorDevice>();
        d->m_szDeviceName = name;
        d->m_szIP = "127.0.0.1";
        d->m_nPort = dev.port();
        d->m_szUser = "admin";
        d->m_szPassword = password;
        d->m_ddnsType = 3;
        m_stations.push_back(d);
        return d;
    }
    // The stored entry of the table (the only member).
    fd::Value entry() const
    {
        auto table = fd::jsonValue(m_manager.table("MobilePushNotificationCfg"));
        EXPECT_TRUE(table && table->isDictionary());
        // An empty dictionary gives a null value without failing the test here, and m_key then
        // keeps what an earlier call left in it.
        if (!table || !table->dictItems() || table->dictItems()->empty()) return {};
        m_key = table->dictItems()->front().first;
        return table->dictItems()->front().second;
    }

    // The devices get a pointer to this table, so it has to outlive them; as a member it lasts
    // until after TearDown.
    talvo::demo::ConfigManager m_manager;
    // Mutable because entry() is const and still leaves the key of the entry it returned here.
    mutable std::string m_key;
    std::vector<std::shared_ptr<DoorDevice>> m_stations;
};

TEST_F(DoorPushSubscribeTest, SubscribeAndUnsubscribeAsTheStationStoresThem)
{
    auto& dev = startDevice({}, [this](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &m_manager); });
    // Thirty bytes are over the 20 that are sent, so DevName below must come back as twenty
    // letters and three dots.
    auto gate = station(dev, std::string(30, 'g'));
    ASSERT_TRUE(DoorPushAlarmManager::subscribePushForVTO(gate));
    ASSERT_EQ(gate->m_szSubscribeTime.size(), 10u);
    fd::Value e = entry();
    // The key is the token in hex, in eight groups of four bytes, then a plus sign and the bundle
    // identifier.
    const std::string expectedKey =
        "a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf+" +
        fd::Bundle::main().bundleIdentifier();
    EXPECT_EQ(m_key, expectedKey);
    EXPECT_EQ(*e["DevID"].string(), gate->m_szSubscribeTime);
    EXPECT_EQ(*e["DevName"].string(), std::string(20, 'g') + "...");
    EXPECT_EQ(*e["User"].string(), "iOS");
    EXPECT_EQ(e["PeriodOfValidity"].intValue(), 31536000);
    ASSERT_NE(e["Certificate"].string(), nullptr);
    ASSERT_NE(e["Subscribes"].arrayItems(), nullptr);
    ASSERT_EQ(e["Subscribes"].arrayItems()->size(), 2u);
    EXPECT_EQ(*e["Subscribes"][0]["Code"].string(), "CallNoAnswered");
    EXPECT_EQ(*e["Subscribes"][0]["Sound"].string(), "b.caf");
    EXPECT_EQ(*e["Subscribes"][1]["Code"].string(), "ProfileAlarmTransmit");
    EXPECT_EQ(e["Subscribes"][1]["Indexs"].kind(), fd::Value::Kind::Null);

    // python3's reader accepts the stored text.
    if (talvo::test::haveProgram("python3")) {
        const std::string file = m_dir.file("table.json");
        ASSERT_TRUE(talvo::test::writeFile(file, m_manager.table("MobilePushNotificationCfg")));
        auto r = talvo::test::runCommand("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " + file, true);
        EXPECT_EQ(r.status, 0) << r.output;
    }

    // Keep the id from the subscription, so that the later check does not depend on what
    // unsubscribing does to the record.
    const std::string id = gate->m_szSubscribeTime;
    ASSERT_TRUE(DoorPushAlarmManager::unsubscribePushForVTO(gate));
    // Unsubscribing does not remove the entry: it stays under the same key with the same DevID,
    // and only its Subscribes list becomes empty.
    e = entry();
    EXPECT_EQ(m_key, expectedKey);
    EXPECT_EQ(*e["DevID"].string(), id);
    ASSERT_NE(e["Subscribes"].arrayItems(), nullptr);
    EXPECT_TRUE(e["Subscribes"].arrayItems()->empty());
}

TEST_F(DoorPushSubscribeTest, NamesIdsAndRefusals)
{
    // Two characters of four bytes each make 8 bytes, well within the limit, yet nothing of them
    // is sent and no dots are added.
    EXPECT_EQ(DoorPushAlarmManager::sentName("\xF0\x9F\x98\x80\xF0\x9F\x98\x81"), "");
    EXPECT_EQ(DoorPushAlarmManager::sentName("short"), "short");
    // Cut at a character boundary: six three-byte characters fit, the
    // seventh not.
    std::string wide;
    for (int i = 0; i < 7; ++i) wide += "\xE4\xB8\xAD";
    EXPECT_EQ(DoorPushAlarmManager::sentName(wide), wide.substr(0, 18) + "...");
    // Exactly 20 bytes pass uncut, so the limit is inclusive.
    EXPECT_EQ(DoorPushAlarmManager::sentName(std::string(20, 'x')), std::string(20, 'x'));

    // A station that holds an id already: a new one is stepped on.
    auto holder = std::make_shared<DoorDevice>();
    holder->m_szSubscribeTime = DoorPushAlarmManager::newSubscriptionID();
    // The holder must be in the shared door list before the second id is made, since that list is
    // where ids in use are found.
    DoorDataCenter::shareInstance().doorDevices().push_back(holder);
    const std::string next = DoorPushAlarmManager::newSubscriptionID();
    EXPECT_NE(next, holder->m_szSubscribeTime);
    EXPECT_EQ(next.size(), 10u);

    auto& dev = startDevice({}, [this](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &m_manager); });
    // The running device shares this table, so the setting reaches it without a restart. The right
    // password is used next, and the subscription must still report false.
    m_manager.setWriteOptions({}, false);
    auto gate = station(dev, "gate");
    EXPECT_FALSE(DoorPushAlarmManager::subscribePushForVTO(gate));
    auto wrong = station(dev, "wrong", "not-the-password");
    EXPECT_FALSE(DoorPushAlarmManager::subscribePushForVTO(wrong));
}

}  // namespace
}  // namespace talvo::app::test

namespace talvo::app::test {
namespace {

TEST_F(DoorPushSubscribeTest, ALegacyClearPasswordIsMovedAndStillLogsIn)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    talvo::demo::DeviceOptions options;
    // With authentication on, the device compares passwords, so a successful subscription shows
    // that the loaded record carries the right one.
    options.authenticate = true;
    options.user = "admin";
    options.password = "legacy-pw";
    auto& dev = startDevice(options, [this](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &m_manager); });
    auto& store = DoorDataBaseOperation::shareInstance();
    ASSERT_TRUE(store.createDevicesSQLForDoor());
    // Written through the shell and not through the store, so the password lands in the column as
    // clear text, as in an old database. The table has to exist by now.
    sqlite("INSERT INTO DOORDEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH, SOUND, DDNSTYPE) VALUES (1, 'old', "
           "'127.0.0.1', " + std::to_string(dev.port()) + ", 'admin', 'legacy-pw', 0, 0, 3);");
    ASSERT_TRUE(store.getDevicesFromSqlForDoor());
    // One row with an empty column prints as a bare newline: loading has cleared the password from
    // the table but kept the row.
    EXPECT_EQ(sqlite("SELECT PASSWORD FROM DOORDEVICES;"), "\n");
    auto loaded = DoorDataCenter::shareInstance().doorDevices().at(0);
    m_stations.push_back(loaded);
    EXPECT_TRUE(DoorPushAlarmManager::subscribePushForVTO(loaded));
    // The device checks: a wrong password does not log in.
    auto wrong = std::make_shared<DoorDevice>();
    wrong->copyNewDevice(*loaded);
    // Logins are kept by UUID. With one of its own, this record has to log in afresh and cannot
    // lean on the login that the loaded station already has.
    wrong->m_szUUID = gen_uuid();
    wrong->m_szPassword = "not-it";
    m_stations.push_back(wrong);
    EXPECT_FALSE(DoorPushAlarmManager::subscribePushForVTO(wrong));
}

}  // namespace
}  // namespace talvo::app::test

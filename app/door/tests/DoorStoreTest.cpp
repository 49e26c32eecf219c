/*
 * Runs the door's device and event store against a real database file and reads the rows back
 * through the sqlite3 shell, so the store's writes are not checked by its own reads. Singletons
 * hold the loaded lists, and a restart is played by dropping the store instance and repeating the
 * start-up loads over the same files. Passwords travel apart from the rows: they go to the secret
 * store under "door" and the device's ID, while the PASSWORD column stays blank unless the secret
 * store refuses. The last test needs no database and checks how alarm type names are mapped.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/core/QXFolderPath.h"
#include "app/core/tests/StoreFixture.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "p2p/namesolution/LoginDeviceInfo.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app::test {
namespace {

class DoorStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The reset follows the base set-up, and the one in TearDown precedes the base tear-down,
        // so no store instance is carried from one test into the next.
        DoorDataBaseOperation::resetShareInstance();
    }
    void TearDown() override
    {
        DoorDataBaseOperation::resetShareInstance();
        StoreTest::TearDown();
    }
    // Asks for the instance on each call. A reference kept by a test would outlive the instance
    // that restartDoor drops.
    static DoorDataBaseOperation& door() { return DoorDataBaseOperation::shareInstance(); }
    static std::vector<std::shared_ptr<DoorDevice>>& devices() { return DoorDataCenter::shareInstance().doorDevices(); }
    static std::vector<std::shared_ptr<DoorEvent>>& events() { return DoorDataCenter::shareInstance().doorEvents(); }

    // A new run of the app over the same sandbox, with the start-up's loads.
    void restartDoor()
    {
        DoorDataBaseOperation::resetShareInstance();
        // A failed ASSERT here leaves this helper, not the test that called it, so later failures
        // in a test may start here. The table creation must also succeed when the tables already
        // exist, as on a second restart.
        ASSERT_TRUE(door().createDevicesSQLForDoor());
        // Devices load before events, because a loaded event points at its device object and rows
        // whose device is unknown are removed.
        ASSERT_TRUE(door().getDevicesFromSqlForDoor());
        ASSERT_TRUE(door().createEventsSQLForDoor());
        ASSERT_TRUE(door().getEventsFromSqlForDoor());
    }
    // Leaves m_nDeviceID alone: addDeviceForDoor fills it in, and the tests read it from the same
    // object afterwards.
    static std::shared_ptr<DoorDevice> station(const std::string& name, const std::string& password = "pw-123")
    {
        auto d = std::make_shared<DoorDevice>();
        d->m_szDeviceName = name;
        d->m_szIP = "127.0.0.1";
        d->m_szUser = "admin";
        d->m_szPassword = password;
        d->m_bPushNotify = true;
        d->m_ddnsType = 3;
        return d;
    }
    static std::shared_ptr<DoorEvent> eventOf(const std::shared_ptr<DoorDevice>& d, const char* type)
    {
        auto e = std::make_shared<DoorEvent>();
        e->m_pDevice = d;
        e->m_nChannel = 1;
        e->m_szType = type;
        // A fixed time, so the stored text can be compared exactly: 2024-03-05 07:08:09.
        e->m_stTime = {2024, 3, 5, 7, 8, 9, 0};
        return e;
    }
};

TEST_F(DoorStoreTest, SchemaTextsRowsAndPasswordsAsTheShellReadsThem)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    // SQLite keeps the column text of a CREATE statement as it was written, so the double spaces
    // and the space before a comma count in this comparison.
    EXPECT_EQ(sqlite(".schema DOORDEVICES\n.schema DOOREVENTSEX\n"),
              "CREATE TABLE DOORDEVICES (ID INTEGER PRIMARY KEY,  NAME TEXT, IP TEXT, PORT INTEGER ,USER TEXT, PASSWORD "
              "TEXT, ROOMID TEXT, PUSH INTEGER, SOUND INTEGER,DDNSTYPE INTEGER, SUBSCRIBETIME TEXT);\n"
              "CREATE TABLE DOOREVENTSEX(ID INTEGER PRIMARY KEY,  DEVID INTEGER, CHANNEL INTEGER , ALARMTYPE TEXT, "
              "ALARMTIME TEXT, CHECKED    INTEGER);\n");
    EXPECT_EQ(modeOf(dbPath()), 0600);

    // The quote and the statement after it would break or alter an INSERT built by pasting text;
    // the name has to come back character for character.
    auto a = station("x'); DROP TABLE DOORDEVICES;--");
    auto b = station("gate", "secret-b");
    ASSERT_TRUE(door().addDeviceForDoor(a));
    ASSERT_TRUE(door().addDeviceForDoor(b));
    EXPECT_EQ(a->m_nDeviceID, 1);
    EXPECT_EQ(b->m_nDeviceID, 2);
    // Between the name and PUSH stands the blank PASSWORD column. The closing 1 is ROOMID IS NULL,
    // as station() sets no room.
    EXPECT_EQ(sqlite("SELECT ID, NAME, PASSWORD, PUSH, SOUND, DDNSTYPE, ROOMID IS NULL FROM DOORDEVICES ORDER BY ID;"),
              "1|x'); DROP TABLE DOORDEVICES;--||1|0|3|1\n2|gate||1|0|3|1\n");

    b->m_szDeviceName = "gate 2";
    b->m_sound = true;
    b->m_bPushNotify = false;
    b->m_szSubscribeTime = "1213195800";
    b->m_szPassword = "changed";
    // The update finds its row by the ID that the add wrote into b. The new password goes to the
    // secret store under that ID and the row stays blank.
    ASSERT_TRUE(door().modifyDeviceForDoor(b));
    EXPECT_EQ(sqlite("SELECT ID, NAME, PASSWORD, PUSH, SOUND, SUBSCRIBETIME FROM DOORDEVICES WHERE ID = 2;"),
              "2|gate 2||0|1|1213195800\n");
    EXPECT_EQ(platform::foundation::SecretStore::get("door", "2").value_or("?"), "changed");

    ASSERT_TRUE(door().deleteDeviceForDoor(a));
    EXPECT_EQ(sqlite("SELECT ID FROM DOORDEVICES;"), "2\n");
    // Deleting the device takes its secret along, so a later device given ID 1 cannot pick up the
    // old password.
    EXPECT_FALSE(platform::foundation::SecretStore::get("door", "1").has_value());

    restartDoor();
    ASSERT_EQ(devices().size(), 1u);
    // The row holds no password, so this value can only have been joined to the device from the
    // secret store during the load.
    EXPECT_EQ(devices()[0]->m_szPassword, "changed");
    EXPECT_TRUE(devices()[0]->m_sound);
    EXPECT_EQ(devices()[0]->m_szSubscribeTime, "1213195800");
}

TEST_F(DoorStoreTest, LegacyClearPasswordsMoveToTheSecretStoreAtLoad)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    // Written through the shell to get round addDeviceForDoor, which would have blanked the
    // password column.
    sqlite("INSERT INTO DOORDEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH, SOUND, DDNSTYPE) VALUES "
           "(4, 'old', '127.0.0.1', 37777, 'admin', 'clear-pw', 1, 0, 3);");
    restartDoor();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0]->m_szPassword, "clear-pw");
    // One newline is one row with an empty column; a table without rows would print nothing at
    // all.
    EXPECT_EQ(sqlite("SELECT PASSWORD FROM DOORDEVICES;"), "\n");
    EXPECT_EQ(platform::foundation::SecretStore::get("door", "4").value_or("?"), "clear-pw");
    // The second load finds a blank column, which shows that the moved secret is enough to restore
    // the password.
    restartDoor();
    EXPECT_EQ(devices()[0]->m_szPassword, "clear-pw");
}

TEST_F(DoorStoreTest, AClearPasswordTheSecretStoreRefusesStaysInItsRow)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    sqlite("INSERT INTO DOORDEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH, SOUND, DDNSTYPE) VALUES "
           "(4, 'old', '127.0.0.1', 37777, 'admin', 'clear-pw', 1, 0, 3), "
           "(5, 'new', '127.0.0.1', 37777, 'admin', 'other-pw', 1, 0, 3);");
    // A damaged items file: the secret store refuses every value.
    const std::string items = platform::foundation::SecretStore::itemsPath();
    std::filesystem::create_directories(std::filesystem::path(items).parent_path());
    {
        std::ofstream damaged(items, std::ios::binary | std::ios::trunc);
        damaged << "garbage";
    }
    // Makes sure the damage works before anything rests on it: if this set succeeded, the loads
    // below would move the passwords and prove nothing about refusal.
    ASSERT_FALSE(platform::foundation::SecretStore::set("door", "9", "probe"));
    // The first run shows that a refused move still loads the passwords. The second shows that the
    // first left the rows able to supply them again.
    for (int run = 0; run < 2; ++run) {
        restartDoor();
        ASSERT_EQ(devices().size(), 2u);
        EXPECT_EQ(devices()[0]->m_szPassword, "clear-pw") << run;
        EXPECT_EQ(devices()[1]->m_szPassword, "other-pw") << run;
        EXPECT_EQ(sqlite("SELECT ID, PASSWORD FROM DOORDEVICES ORDER BY ID;"), "4|clear-pw\n5|other-pw\n") << run;
    }
    // The store is whole again: the next load moves both and blanks the rows.
    std::filesystem::remove(items);
    restartDoor();
    EXPECT_EQ(sqlite("SELECT ID, PASSWORD FROM DOORDEVICES ORDER BY ID;"), "4|\n5|\n");
    EXPECT_EQ(platform::foundation::SecretStore::get("door", "4").value_or("?"), "clear-pw");
    EXPECT_EQ(platform::foundation::SecretStore::get("door", "5").value_or("?"), "other-pw");
    restartDoor();
    EXPECT_EQ(devices()[0]->m_szPassword, "clear-pw");
    EXPECT_EQ(devices()[1]->m_szPassword, "other-pw");
}

TEST_F(DoorStoreTest, EdgeCasesOfLoading)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    EXPECT_TRUE(devices().empty());
    // Two devices cover NULL and empty passwords and flags other than 0 and 1. Event 9 names
    // device 42, which does not exist.
    sqlite("INSERT INTO DOORDEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH, SOUND, DDNSTYPE) VALUES "
           "(3, 'a', 'h', 1, 'u', NULL, 5, 0, 0), (7, 'b', 'h', 2, 'u', '', 0, 2, 3);"
           "INSERT INTO DOOREVENTSEX VALUES (1, 3, 0, 'DoorBell', '2024-03-05 07:08:09', 0),"
           "(2, 7, 0, 'Steal', '2024-03-05 07:08:10', 1), (3, 3, 1, 'CallNoAnswered', '2024-03-05 07:08:11', 0),"
           "(9, 42, 0, 'Steal', '2024-03-05 07:08:12', 0);");
    restartDoor();
    ASSERT_EQ(devices().size(), 2u);
    EXPECT_EQ(devices()[0]->m_szPassword, appDefault("DefaultDevicePassword"));  // NULL: the model's default
    EXPECT_EQ(devices()[1]->m_szPassword, "");  // empty text, nothing kept for it
    EXPECT_TRUE(devices()[0]->m_bPushNotify);   // PUSH 5
    EXPECT_FALSE(devices()[1]->m_bPushNotify);
    EXPECT_TRUE(devices()[1]->m_sound);
    ASSERT_EQ(events().size(), 3u);
    // The list runs newest first: rows 1, 2 and 3 come back as 3, 2, 1.
    EXPECT_EQ(events()[0]->m_nEventID, 3);
    EXPECT_EQ(events()[1]->m_nEventID, 2);
    EXPECT_EQ(events()[2]->m_nEventID, 1);
    // Compares pointers: the event shares the object in the device list and does not hold a copy
    // of it.
    EXPECT_EQ(events()[1]->m_pDevice, devices()[1]);
    EXPECT_TRUE(events()[1]->m_bChecked);
    EXPECT_EQ(events()[2]->m_stTime, (AVTime{2024, 3, 5, 7, 8, 9, 0}));
    // The orphan row of a device that is gone left at load.
    EXPECT_EQ(sqlite("SELECT ID FROM DOOREVENTSEX ORDER BY ID;"), "1\n2\n3\n");

    auto next = station("c");
    ASSERT_TRUE(door().addDeviceForDoor(next));
    // One above the largest ID in the table, 7; the gap between 3 and 7 is not filled.
    EXPECT_EQ(next->m_nDeviceID, 8);

    auto old = eventOf(devices()[0], "DoorBell");
    old->m_stTime = {999, 1, 2, 3, 4, 5, 0};
    ASSERT_TRUE(door().addEventForDoor(old));
    // The load removed orphan row 9, so the largest event ID left is 3 and the next is 4.
    EXPECT_EQ(old->m_nEventID, 4);
    // A year below 1000 is padded to four places with a space, while the other fields are padded
    // with zeros.
    EXPECT_EQ(sqlite("SELECT ALARMTIME FROM DOOREVENTSEX WHERE ID = 4;"), " 999-01-02 03:04:05\n");

    // The largest ID deleted and a restart: the ID comes again, without the
    // deleted device's events.
    ASSERT_TRUE(door().addEventForDoor(eventOf(next, "Steal")));
    // Removes device 8 together with its event. Otherwise the next device, which gets 7 + 1 = 8
    // again, would inherit an alarm that was not its own.
    ASSERT_TRUE(door().deleteDeviceForDoor(next));
    restartDoor();
    auto again = station("d");
    ASSERT_TRUE(door().addDeviceForDoor(again));
    EXPECT_EQ(again->m_nDeviceID, 8);
    restartDoor();
    for (const auto& e : events()) EXPECT_NE(e->m_pDevice->m_nDeviceID, 8);

    TagLoginDeviceInfo info;
    // The lookup goes by the device's m_szUUID, not by its database ID, and an unknown text gives
    // a null pointer.
    info.strDeviceID = devices()[0]->m_szUUID;
    EXPECT_EQ(getDeviceByInfoForDoor(info), devices()[0]);
    info.strDeviceID = "not-a-door-device";
    EXPECT_EQ(getDeviceByInfoForDoor(info), nullptr);

    // With the whole tree gone, asking for a folder has to create it along with its missing
    // parent.
    std::filesystem::remove_all(QXFolderPath::documentFolder() + "/Door");
    const std::string captures = DoorFolder::capturesFolderForDoor();
    EXPECT_EQ(captures, QXFolderPath::documentFolder() + "/Door/Capture");
    EXPECT_TRUE(std::filesystem::is_directory(captures));
    EXPECT_TRUE(std::filesystem::is_directory(DoorFolder::videosFolderForDoor()));
}

TEST_F(DoorStoreTest, DeletingADeviceAndItsEventsIsOneTransaction)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    auto d = station("gate");
    ASSERT_TRUE(door().addDeviceForDoor(d));
    ASSERT_TRUE(door().addEventForDoor(eventOf(d, "DoorBell")));
    // The trigger makes any delete of an event row fail, which forces an error partway through
    // deleting the device.
    sqlite("CREATE TRIGGER keep BEFORE DELETE ON DOOREVENTSEX BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    EXPECT_FALSE(door().deleteDeviceForDoor(d));
    // Both rows survive, so whatever part of the delete had already run was rolled back.
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOORDEVICES; SELECT COUNT(*) FROM DOOREVENTSEX;"), "1\n1\n");
    // The secret must outlive the failed delete as well, or the device that was kept would have
    // lost its password.
    EXPECT_EQ(platform::foundation::SecretStore::get("door", "1").value_or("?"), "pw-123");
    sqlite("DROP TRIGGER keep;");
    EXPECT_TRUE(door().deleteDeviceForDoor(d));
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOORDEVICES; SELECT COUNT(*) FROM DOOREVENTSEX;"), "0\n0\n");
}

TEST_F(DoorStoreTest, EventsAddModifyDeleteAndTheNotification)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    auto d = station("gate");
    ASSERT_TRUE(door().addDeviceForDoor(d));
    // Collects the notifications posted under this name, whose spelling must match the store's
    // exactly. Adding an event posts one; the modify below leaves the count at 2.
    Heard heard({"DoorEventRecieved"});
    auto e1 = eventOf(d, "DoorBell");
    auto e2 = eventOf(d, "CallNoAnswered");
    ASSERT_TRUE(door().addEventForDoor(e1));
    ASSERT_TRUE(door().addEventForDoor(e2));
    EXPECT_EQ(heard.names.size(), 2u);
    e1->m_bChecked = true;
    ASSERT_TRUE(door().modifyEventForDoor(e1));
    EXPECT_EQ(heard.names.size(), 2u);
    // The columns are ID, DEVID, CHANNEL, ALARMTYPE, ALARMTIME and CHECKED; only the first event's
    // last column has turned to 1.
    EXPECT_EQ(sqlite("SELECT * FROM DOOREVENTSEX ORDER BY ID;"),
              "1|1|1|DoorBell|2024-03-05 07:08:09|1\n2|1|1|CallNoAnswered|2024-03-05 07:08:09|0\n");
    ASSERT_TRUE(door().deleteEventForDoor(e1));
    EXPECT_EQ(sqlite("SELECT ID FROM DOOREVENTSEX;"), "2\n");
    ASSERT_TRUE(door().deleteAllEventForDoor());
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOOREVENTSEX;"), "0\n");
}

TEST_F(DoorStoreTest, ConcurrentAddsGetDistinctIDsAndABusyFileLosesNothing)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    restartDoor();
    std::vector<std::shared_ptr<DoorDevice>> made;
    // All objects exist before the threads start, so the vector is not changed while they read it.
    // Thread t takes items t * 4 to t * 4 + 3, the last being 7 * 4 + 3 = 31.
    for (int i = 0; i < 8 * 4; ++i) made.push_back(station("t" + std::to_string(i)));
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i)
                if (!door().addDeviceForDoor(made[t * 4 + i])) ++failed;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failed.load(), 0);
    std::set<int> ids;
    for (const auto& d : made) ids.insert(d->m_nDeviceID);
    EXPECT_EQ(ids.size(), made.size());
    // With 32 distinct IDs, a largest of 32 means that no number was skipped when counting from 1.
    EXPECT_EQ(*ids.rbegin(), 32);

    // Another program holds the write lock for a second.
    std::atomic<bool> started{false};
    std::thread holder([&] {
        started = true;
        // BEGIN IMMEDIATE takes the write lock at once, and the shell keeps the transaction open
        // while it sleeps.
        talvo::test::runCommand("sqlite3 '" + dbPath() + "' 'BEGIN IMMEDIATE;' '.shell sleep 1' 'COMMIT;'", true);
    });
    while (!started) std::this_thread::yield();
    // The flag is set before the command runs, so this pause gives the shell time to take the
    // lock. About 0.7 seconds of the hold are then left for the add to wait out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto late = station("late");
    EXPECT_TRUE(door().addDeviceForDoor(late));
    holder.join();
    // The 32 devices from the threads and the late one.
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOORDEVICES;"), "33\n");
}

TEST(DoorEventTest, TypesAndCalls)
{
    struct Case {
        const char* type;
        const char* key;
        bool call;
    };
    // Two spellings of the unanswered call share one key and both count as calls. An unknown type
    // gives an empty key, not a null pointer, which EXPECT_STREQ tells apart.
    const Case cases[] = {
        {"DoorMagnetism", "push_type_door_magnetism", false},
        {"CallNoAnswered", "push_door_call", true},
        {"NoAnswerCall", "push_door_call", true},
        {"DoorBell", "push_type_door_bell", false},
        {"Unknown", "", false},
    };
    for (const auto& c : cases) {
        DoorEvent e;
        e.m_szType = c.type;
        EXPECT_EQ(e.bNoAnswerCall(), c.call) << c.type;
        EXPECT_STREQ(DoorEvent::alarmTypeKey(c.type), c.key) << c.type;
    }
    DoorEvent unknown;
    unknown.m_szType = "Unknown";
    // A type without a key is shown as its own name instead of an empty text.
    EXPECT_EQ(unknown.translateAlarmType(), "Unknown");
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Feeds push payloads to DoorPushAlarmCenter::processAlarmInfo and checks what each leaves behind
 * in the event list, the DOOREVENTSEX table, the window's root controller and the posted
 * notifications. The fixture stores one station and launches the application; a test then builds a
 * payload with alarm() and aps(), hands it in, and calls settle() before looking at anything the
 * main loop does. List and table are checked side by side because they must agree on replacement,
 * trimming and the checked mark. The application's state decides how a call or a sound is handled,
 * so some tests change it before the payload arrives.
 */
#include "app/core/MMAudioPlayer.h"
#include "app/core/QXConfigration.h"
#include "app/core/tests/StoreFixture.h"
#include "app/door/DoorCallingViewController.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/door/tests/RingLength.h"
#include "app/shell/MMRootViewController.h"
#include "platform/foundation/Application.h"

namespace talvo::app::test {
namespace {

using fd::Value;

class DoorIntakeTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the old database instance is dropped, so the tables
        // below are created through a fresh one. TearDown runs the two in the opposite order.
        StoreTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        auto& door = DoorDataBaseOperation::shareInstance();
        ASSERT_TRUE(door.createDevicesSQLForDoor());
        ASSERT_TRUE(door.createEventsSQLForDoor());
        m_station = std::make_shared<DoorDevice>();
        m_station->m_szDeviceName = "Front gate";
        m_station->m_szIP = "127.0.0.1";
        // This value is what payloads name as "DevID": "1213195800" finds the station, while
        // "0000000000" is refused.
        m_station->m_szSubscribeTime = "1213195800";
        ASSERT_TRUE(door.addDeviceForDoor(m_station));
        // Adding the station to the database does not stand in for the list, so the same pointer
        // is pushed here; a test later compares an event's m_pDevice with it by identity.
        devices().push_back(m_station);
        fd::Application::shared().launch();
        settle();
    }
    void TearDown() override
    {
        DoorDataBaseOperation::resetShareInstance();
        StoreTest::TearDown();
    }
    static std::vector<std::shared_ptr<DoorDevice>>& devices() { return DoorDataCenter::shareInstance().doorDevices(); }
    static std::vector<std::shared_ptr<DoorEvent>>& events() { return DoorDataCenter::shareInstance().doorEvents(); }
    static DoorPushAlarmCenter& center() { return DoorPushAlarmCenter::shareInstance(); }

    // The ID key is a parameter because both "DevID" and "devid" are accepted. The channel travels
    // as decimal text, and a nil detail leaves the "EventDetail" key out altogether.
    static Value alarm(const char* idKey, const char* id, const char* type, Value detail = {}, int channel = 0)
    {
        Value::Dictionary d{{idKey, Value(id)}, {"channel", Value(std::to_string(channel))}, {"type", Value(type)}};
        if (!detail.isNil()) d.emplace_back("EventDetail", detail);
        return Value(d);
    }
    // The alert is two lines, the station's name and then the time. Nothing else in the payload
    // carries a time, so this text is where the event's m_stTime comes from.
    static Value aps(const char* time = "2026-12-13 19:58:00", const char* sound = "b.caf")
    {
        return Value(Value::Dictionary{{"alert", Value(std::string("Front gate\n") + time)}, {"sound", Value(sound)}});
    }
    static Value callDetail(const char* callID) { return Value(Value::Dictionary{{"CallID", Value(callID)}}); }

    std::shared_ptr<DoorDevice> m_station;
};

TEST_F(DoorIntakeTest, PayloadsBecomeDoorEvents)
{
    // Refused: unknown station, missing keys, a channel that is no number.
    EXPECT_FALSE(center().processAlarmInfo(alarm("DevID", "0000000000", "DoorBell"), aps()));
    EXPECT_FALSE(center().processAlarmInfo(alarm("DevID", "1213195800", "DoorBell"), Value(Value::Dictionary{})));
    EXPECT_FALSE(center().processAlarmInfo(
        Value(Value::Dictionary{{"DevID", Value("1213195800")}, {"channel", Value("x")}, {"type", Value("Steal")}}),
        aps()));
    EXPECT_TRUE(events().empty());

    // Lower-case "devid".
    EXPECT_TRUE(center().processAlarmInfo(alarm("devid", "1213195800", "DoorBell"), aps()));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0]->m_pDevice, m_station);
    EXPECT_EQ(events()[0]->m_stTime, (AVTime{2026, 12, 13, 19, 58, 0, 0}));
    EXPECT_EQ(events()[0]->m_szSound, "b.caf");

    // A profile alarm takes its type from the sense method.
    EXPECT_TRUE(center().processAlarmInfo(
        alarm("DevID", "1213195800", "ProfileAlarmTransmit",
              Value(Value::Dictionary{{"SenseMethod", Value("DoorMagnetism")}})),
        aps("2026-12-13 19:58:01")));
    // The list is newest first: the event just taken in stands at index 0 and the doorbell moves
    // to index 1.
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0]->m_szType, "DoorMagnetism");
    EXPECT_STREQ(DoorEvent::alarmTypeKey(events()[0]->m_szType), "push_type_door_magnetism");

    // The same notification again replaces the older entry.
    auto before = events()[0];
    EXPECT_TRUE(center().processAlarmInfo(
        alarm("DevID", "1213195800", "ProfileAlarmTransmit",
              Value(Value::Dictionary{{"SenseMethod", Value("DoorMagnetism")}})),
        aps("2026-12-13 19:58:01")));
    ASSERT_EQ(events().size(), 2u);
    // The count alone would also hold if the repeat were ignored; the changed pointer shows that a
    // new event took the old one's place.
    EXPECT_NE(events()[0], before);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOOREVENTSEX;"), "2\n");
}

TEST_F(DoorIntakeTest, ARefusedStoreLeavesListAndTableAsTheyWere)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "Steal"), aps()));
    auto first = events().at(0);
    // ABORT undoes only the failing insert and leaves the transaction open, so a delete made
    // earlier in it is undone only by a rollback.
    sqlite("CREATE TRIGGER refuse BEFORE INSERT ON DOOREVENTSEX BEGIN SELECT RAISE(ABORT, 'full'); END;");
    // A repeat would replace the first entry: the insert fails, so neither
    // the delete nor the list change stays.
    center().processAlarmInfo(alarm("DevID", "1213195800", "Steal"), aps());
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0], first);
    // ID 1 is the row of the first alarm, so it was neither deleted nor written anew.
    EXPECT_EQ(sqlite("SELECT ID FROM DOOREVENTSEX;"), "1\n");
}

TEST_F(DoorIntakeTest, TheFiftyFirstEventDropsTheOldest)
{
    for (int i = 0; i < 51; ++i) {
        char time[32];
        // Each alarm needs its own time, or it would count as a repeat and replace an entry. With
        // i from 0 to 50 the minute stays 00 and the seconds run from 00 to 50.
        std::snprintf(time, sizeof time, "2026-12-13 10:%02d:%02d", i / 60, i % 60);
        ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "Steal"), aps(time)));
    }
    ASSERT_EQ(events().size(), 50u);
    // The event of second 00 is the one dropped, which leaves 50 at the front and 01 at the back,
    // 50 entries in all.
    EXPECT_EQ(events().front()->m_stTime.nSecond, 50);
    EXPECT_EQ(events().back()->m_stTime.nSecond, 1);
    EXPECT_EQ(sqlite("SELECT COUNT(*), MIN(ALARMTIME) FROM DOOREVENTSEX;"), "50|2026-12-13 10:00:01\n");
}

TEST_F(DoorIntakeTest, ACallRingsAndTheRingsEndPutsTheRootBack)
{
    showWindow();
    Heard heard({"door_callingNotify", "door_hangUpCallingNotify", "door_answerCallingNotify"});
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "CallNoAnswered", callDetail("77")), aps()));
    settle();
    auto* calling = dynamic_cast<DoorCallingViewController*>(m_window->rootViewController());
    ASSERT_NE(calling, nullptr);
    EXPECT_EQ(calling->pEvent()->m_szCallID, "77");
    EXPECT_EQ(QXConfigration::shareInstance().nCurrentControllerIndex(), 2);

    // A second call while ringing is only stored.
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "CallNoAnswered", callDetail("78")),
                                          aps("2026-12-13 19:58:05")));
    settle();
    // The same controller object is still the root, so the second call did not put up a screen of
    // its own.
    EXPECT_EQ(m_window->rootViewController(), calling);
    EXPECT_EQ(events().size(), 2u);

    // It rings for the length of "b.caf".
    advance(ringSeconds() - 0.5);
    EXPECT_EQ(m_window->rootViewController(), calling);
    advance(1.0);
    EXPECT_EQ(m_window->rootViewController(), MMRootViewController::shareInstance().get());
    EXPECT_EQ(heard.names, (std::vector<std::string>{"door_callingNotify", "door_hangUpCallingNotify"}));
}

TEST_F(DoorIntakeTest, AnsweringMarksTheCallAndHandsItOn)
{
    showWindow();
    std::shared_ptr<DoorEvent> answered;
    auto token = fd::NotificationCenter::defaultCenter().addObserver(
        "door_answerCallingNotify", {}, [&](const fd::Notification& n) { answered = n.object.objectAs<DoorEvent>(); });
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "CallNoAnswered", callDetail("77")), aps()));
    settle();
    auto* calling = dynamic_cast<DoorCallingViewController*>(m_window->rootViewController());
    ASSERT_NE(calling, nullptr);
    calling->answer();
    settle();
    // The observer's lambda writes to a local by reference, so it must be gone before the test
    // returns.
    fd::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->m_szCallID, "77");
    // The mark has to reach both the event handed on and its row in the table.
    EXPECT_TRUE(answered->m_bChecked);
    EXPECT_EQ(m_window->rootViewController(), MMRootViewController::shareInstance().get());
    EXPECT_EQ(sqlite("SELECT CHECKED FROM DOOREVENTSEX;"), "1\n");
}

TEST_F(DoorIntakeTest, ACallOpenedFromTheNotificationIsAnsweredAtOnce)
{
    showWindow();
    // Inactive but not in the background is the state this test uses for an app being opened from
    // a notification.
    fd::Application::shared().resignActive();
    Heard heard({"door_callingNotify", "door_answerCallingNotify"});
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "CallNoAnswered", callDetail("77")), aps()));
    settle();
    EXPECT_EQ(dynamic_cast<DoorCallingViewController*>(m_window->rootViewController()), nullptr);
    // No "door_callingNotify" comes first: the ringing stage is skipped.
    EXPECT_EQ(heard.names, (std::vector<std::string>{"door_answerCallingNotify"}));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_TRUE(events()[0]->m_bChecked);
    EXPECT_TRUE(events()[0]->m_szCallID.empty());
    EXPECT_EQ(sqlite("SELECT CHECKED FROM DOOREVENTSEX;"), "1\n");
}

TEST_F(DoorIntakeTest, AnAlarmInTheBackgroundIsStoredWithoutSound)
{
    fd::Application::shared().registerForRemoteNotificationTypes(fd::kRemoteNotificationTypeSound);
    fd::Application::shared().enterBackground();
    settle();
    // Sounds are compared by identity, so an unchanged value means the alarm set no new one.
    auto before = MMAudioPlayer::shareInstance().NotificationSound();
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "Steal"), aps()));
    EXPECT_EQ(MMAudioPlayer::shareInstance().NotificationSound(), before);
    EXPECT_EQ(events().size(), 1u);
    fd::Application::shared().enterForeground();
    settle();
    // A later time keeps this from being a repeat. The changed sound in the foreground shows that
    // the comparison above can tell the two cases apart.
    ASSERT_TRUE(center().processAlarmInfo(alarm("DevID", "1213195800", "Steal"), aps("2026-12-13 19:58:09")));
    EXPECT_NE(MMAudioPlayer::shareInstance().NotificationSound(), before);
}

}  // namespace
}  // namespace talvo::app::test

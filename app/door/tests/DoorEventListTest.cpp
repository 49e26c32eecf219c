/*
 * Runs the event list screen against a real events table and checks that the view, the shared
 * event vector and the database stay in agreement. Events enter through the push alarm center, and
 * the list already on screen has to pick them up without being told to reload. Reading, swiping
 * away and deleting all are then checked, the last one through its confirm alert. A second test
 * makes the database refuse deletes, after which nothing may disappear. Calls to settle() separate
 * an action from the checks on its result.
 */
#include "app/core/tests/StoreFixture.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorEventListViewController.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "platform/driver/Driver.h"
#include "platform/ui/Navigation.h"

namespace talvo::app::test {
namespace {

class DoorEventListTest : public StoreTest {
protected:
    // The station is stored before any event is made, because each event points to it and the rows
    // show its name, "Front gate".
    void SetUp() override
    {
        StoreTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        auto& door = DoorDataBaseOperation::shareInstance();
        ASSERT_TRUE(door.createDevicesSQLForDoor());
        ASSERT_TRUE(door.createEventsSQLForDoor());
        m_station = std::make_shared<DoorDevice>();
        m_station->m_szDeviceName = "Front gate";
        ASSERT_TRUE(door.addDeviceForDoor(m_station));
        DoorDataCenter::shareInstance().doorDevices().push_back(m_station);
    }
    // The screen and its window are released before the database instance is reset, and the base
    // fixture goes last.
    void TearDown() override
    {
        m_list.reset();
        m_window.reset();
        DoorDataBaseOperation::resetShareInstance();
        StoreTest::TearDown();
    }
    static std::vector<std::shared_ptr<DoorEvent>>& events() { return DoorDataCenter::shareInstance().doorEvents(); }

    // Goes through the alarm center instead of pushing onto the vector, since the tests expect one
    // call to produce the vector entry, the database row and the refreshed list. The time is given
    // from year down to second and then one more field: {2024, 1, 5, 14, 3, 9, 0} shows as "01-05
    // 14:03:09".
    void addEvent(const char* type, AVTime time)
    {
        auto e = std::make_shared<DoorEvent>();
        e->m_pDevice = m_station;
        e->m_szType = type;
        e->m_stTime = time;
        DoorPushAlarmCenter::shareInstance().addEvent(e);
    }
    // The list becomes the root of a navigation controller, and m_list keeps a pointer to it so
    // that tests can call its methods directly.
    void showList()
    {
        showWindow();
        m_list = std::make_shared<DoorEventListViewController>();
        auto navigation = std::make_shared<ui::NavigationController>(m_list);
        m_window->setRootViewController(navigation);
        settle();
    }
    std::string screen() const { return m_driver.screen(); }
    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // One object shared by the device vector and by the events that addEvent() makes.
    std::shared_ptr<DoorDevice> m_station;
    std::shared_ptr<DoorEventListViewController> m_list;
    platform::driver::Driver m_driver;
};

TEST_F(DoorEventListTest, RowsMarksDeleteAndReloadOnNewEvents)
{
    showList();
    EXPECT_EQ(m_list->eventListTable()->numberOfRowsInSection(0), 0);
    m_list->deleteAllEvent();  // empty: no question
    settle();
    EXPECT_EQ(screen().find("common_msg_del_confirm"), std::string::npos);

    addEvent("DoorBell", {2024, 1, 5, 14, 3, 9, 0});
    addEvent("CallNoAnswered", {2024, 1, 5, 14, 4, 0, 0});
    settle();
    // Shown at once, newest first, month and day without a year.
    std::string s = screen();
    EXPECT_EQ(m_list->eventListTable()->numberOfRowsInSection(0), 2);
    EXPECT_NE(s.find("01-05 14:03:09"), std::string::npos) << s;
    // A smaller position in the screen text means a higher row: the call of 14:04 was added second
    // but stands above the bell of 14:03.
    EXPECT_LT(s.find("door_event_body_call_no_n"), s.find("door_event_body_news_no_n")) << s;
    EXPECT_NE(s.find("Front gate"), std::string::npos);

    // A tap on the call changes nothing; on the alarm it marks it read.
    ASSERT_TRUE(m_driver.row(0, 0).ok);
    ASSERT_TRUE(m_driver.row(0, 1).ok);
    settle();
    s = screen();
    EXPECT_NE(s.find("door_event_body_call_no_n"), std::string::npos) << s;
    EXPECT_NE(s.find("door_event_body_news_ok_n"), std::string::npos) << s;
    // Ordering by ID gives the order of storing, the reverse of the screen: the bell, tapped as
    // row 1, comes first and is the one marked 1.
    EXPECT_EQ(sqlite("SELECT ALARMTYPE, CHECKED FROM DOOREVENTSEX ORDER BY ID;"), "DoorBell|1\nCallNoAnswered|0\n");

    // Swipe-to-delete removes exactly that event.
    m_list->tableView_commitEditingStyle_forRowAtIndexPath(*m_list->eventListTable(),
                                                           ui::TableViewCellEditingStyle::Delete, {0, 0});
    settle();
    ASSERT_EQ(events().size(), 1u);
    // Row 0 held the newer call, so the bell is the event left.
    EXPECT_EQ(events()[0]->m_szType, "DoorBell");
    EXPECT_EQ(sqlite("SELECT ALARMTYPE FROM DOOREVENTSEX;"), "DoorBell\n");

    // Delete all: cancelling keeps, confirming empties table and database.
    m_list->deleteAllEvent();
    settle();
    // The alert is answered by button index: "0" cancels and "1" confirms.
    ASSERT_TRUE(m_driver.alert("0").ok) << screen();
    settle();
    EXPECT_EQ(events().size(), 1u);
    m_list->deleteAllEvent();
    settle();
    ASSERT_TRUE(m_driver.alert("1").ok) << screen();
    settle();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(m_list->eventListTable()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOOREVENTSEX;"), "0\n");
}


// The database refuses the delete: the event stays in the list, the table
// and the database, and the table keeps showing it.
TEST_F(DoorEventListTest, ADeleteTheDatabaseRefusesLeavesTheEventShown)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    showList();
    addEvent("DoorBell", {2024, 1, 5, 14, 3, 9, 0});
    settle();
    // The trigger aborts a DELETE before its row is removed, while reads and the table itself keep
    // working. It is created after the event is stored and leaves that row in place.
    sqlite("CREATE TRIGGER keep BEFORE DELETE ON DOOREVENTSEX BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    m_list->tableView_commitEditingStyle_forRowAtIndexPath(*m_list->eventListTable(),
                                                           ui::TableViewCellEditingStyle::Delete, {0, 0});
    settle();
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(m_list->eventListTable()->numberOfRowsInSection(0), 1);
    EXPECT_NE(screen().find("01-05 14:03:09"), std::string::npos) << screen();
    // Deleting all has to respect the refusal too, even though the user has confirmed it.
    m_list->deleteAllEvent();
    settle();
    ASSERT_TRUE(m_driver.alert("1").ok) << screen();
    settle();
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(m_list->eventListTable()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DOOREVENTSEX;"), "1\n");
    // Lifts the block, so the table accepts deletes again before tear-down.
    sqlite("DROP TRIGGER keep;");
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Runs the door station list view against a real devices table and the shared device vector, and
 * checks what taps, edit mode and deletion do to both. A test first adds stations, which puts each
 * into the table and the vector, and then shows the list, so vector index and row number agree.
 * Taps come back through a delegate that logs them as text. Deletion is checked in the view, the
 * vector and the database together, including the two cases where the station has to stay.
 */
#include "app/core/tests/GlueFixture.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorDeviceListView.h"
#include "platform/driver/Driver.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

namespace talvo::app::test {
namespace {

// Logs the calls as text in the order they arrive, so one vector comparison checks the kind of
// call, its row and the sequence.
struct ListDelegate : DoorDeviceListViewDelegate {
    std::vector<std::string> calls;
    void addNewDeviceEvent() override { calls.push_back("add"); }
    void editOldDeviceEvent(int64_t index) override { calls.push_back("edit " + std::to_string(index)); }
    void playDevice(int64_t index) override { calls.push_back("play " + std::to_string(index)); }
};

class DoorDeviceListTest : public GlueTest {
protected:
    // Both tables have to exist before add() can store a station, and they are created on the
    // instance obtained after the reset.
    void SetUp() override
    {
        GlueTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        ASSERT_TRUE(door().createDevicesSQLForDoor());
        ASSERT_TRUE(door().createEventsSQLForDoor());
    }
    // Takes things down in the reverse order of their set-up: the list before its window, then the
    // database instance, and the base fixture last.
    void TearDown() override
    {
        m_list.reset();
        m_window.reset();
        settle();
        DoorDataBaseOperation::resetShareInstance();
        GlueTest::TearDown();
    }
    static DoorDataBaseOperation& door() { return DoorDataBaseOperation::shareInstance(); }
    static std::vector<std::shared_ptr<DoorDevice>>& devices() { return DoorDataCenter::shareInstance().doorDevices(); }
    // Stores the station in the table and in the shared vector; the tests rely on both holding it.
    // The first station added is row 0, the second row 1. EXPECT_TRUE is used because ASSERT_TRUE
    // cannot be used in a function that returns a value.
    std::shared_ptr<DoorDevice> add(const std::string& name, bool push, int port = 37777)
    {
        auto d = std::make_shared<DoorDevice>();
        d->m_szDeviceName = name;
        d->m_szIP = "127.0.0.1";
        d->m_nPort = port;
        d->m_szUser = "admin";
        d->m_ddnsType = 3;
        d->m_bPushNotify = push;
        EXPECT_TRUE(door().addDeviceForDoor(d));
        devices().push_back(d);
        return d;
    }
    // The window comes first because the list is added to its screen's view, and the delegate is
    // set before any tap can arrive. The list covers y 64 to 568 (64 + 504).
    void showList()
    {
        showWindow();
        m_list = std::make_shared<DoorDeviceListView>(ui::Rect{0, 64, 320, 504});
        m_list->setDelegate(m_delegate);
        m_screen->view().addSubview(m_list);
        m_list->reloadData();
        settle();
    }

    std::shared_ptr<ListDelegate> m_delegate = std::make_shared<ListDelegate>();
    std::shared_ptr<DoorDeviceListView> m_list;
    platform::driver::Driver m_driver;
};

TEST_F(DoorDeviceListTest, PlayEditAddAndDelete)
{
    add("Front gate", false);
    add("Back gate", false);
    showList();
    EXPECT_EQ(m_list->tableView().numberOfRowsInSection(0), 2);
    // The same kind of tap has two meanings: before edit() a tap on row 1 logs "play 1", after it
    // a tap on row 0 logs "edit 0".
    ASSERT_TRUE(m_driver.row(0, 1).ok);
    m_list->addNewDevice();
    m_list->edit();
    settle();
    EXPECT_TRUE(m_list->bEditing());
    ASSERT_TRUE(m_driver.row(0, 0).ok);
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"play 1", "add", "edit 0"}));

    m_list->deleteRow(0);
    settle();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0]->m_szDeviceName, "Back gate");
    EXPECT_EQ(sqlite("SELECT NAME FROM DOORDEVICES;"), "Back gate\n");
    EXPECT_EQ(m_list->tableView().numberOfRowsInSection(0), 1);

    // Showing the list again starts in browse mode.
    m_list->reloadData();
    EXPECT_FALSE(m_list->bEditing());
}

// In edit mode each row carries its edit button 84 points in from the
// screen's right edge, 6 down; a tap on it edits that row; outside edit
// mode the rows have none.
TEST_F(DoorDeviceListTest, TheRowsEditButtonSitsAtItsPlace)
{
    add("Front gate", false);
    showList();
    // Looks the cell up afresh on each call, so the result reflects the row as it is after the
    // latest switch of mode.
    auto editButton = [&]() -> ui::Button* {
        ui::TableViewCell* cell = m_list->tableView().cellForRowAtIndexPath({0, 0});
        if (!cell) return nullptr;
        for (const auto& v : cell->contentView().subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) return b.get();
        return nullptr;
    };
    EXPECT_EQ(editButton(), nullptr);
    m_list->edit();
    settle();
    ui::Button* button = editButton();
    ASSERT_NE(button, nullptr);
    // On a screen 320 points wide the button starts at x = 236 (320 - 84) and ends at 268.
    EXPECT_EQ(button->frame(), (ui::Rect{ui::Screen::bounds().width() - 84, 6, 32, 32}));
    ASSERT_TRUE(m_driver.tap("image:door_livepreview_body_edit_n").ok) << m_driver.screen();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"edit 0"}));
    m_list->edit();
    settle();
    EXPECT_EQ(editButton(), nullptr);
}

TEST_F(DoorDeviceListTest, AStationWithPushIsNotDeletedAndTheTipSaysWhy)
{
    add("Pushed", true);
    showList();
    m_list->edit();
    m_list->deleteRow(0);
    const std::string tip = QXPubfun::DPLocalizedString("dev_msg_device_with_push");
    // An empty tip would reduce the search below to a bare pair of quotes, which could match
    // something else on the screen.
    ASSERT_FALSE(tip.empty());
    EXPECT_NE(m_driver.screen().find("\"" + tip + "\""), std::string::npos) << m_driver.screen();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_TRUE(devices()[0]->m_bPushNotify);
    EXPECT_EQ(sqlite("SELECT NAME FROM DOORDEVICES;"), "Pushed\n");
    EXPECT_EQ(m_list->tableView().numberOfRowsInSection(0), 1);
}

TEST_F(DoorDeviceListTest, AStationWhoseRowCannotBeDeletedStaysInTheList)
{
    add("Kept", false);
    showList();
    m_list->edit();
    // The table is gone: the delete statement fails.
    sqlite("DROP TABLE DOORDEVICES;");
    m_list->deleteRow(0);
    settle();
    // The vector entry may go only once the database has deleted its row, so a failed statement
    // leaves vector and view as they were.
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(m_list->tableView().numberOfRowsInSection(0), 1);
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Follows a ring from the station to the ringing screen and on to its end. Subscribing writes an
 * entry into the demo device's table, DemoPush turns that table into payload files, and the test
 * hands a payload to DoorPushAlarmCenter as if it had arrived. The ringing screen then becomes the
 * window's root and an event is listed, until the virtual clock passes the ring's length and the
 * main menu returns. A separate test without the fixture checks which orientations the screen
 * accepts.
 */
#include "app/core/tests/GlueFixture.h"
#include "app/door/DoorCallingViewController.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorPushAlarmManager.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/door/tests/RingLength.h"
#include "app/shell/MMRootViewController.h"
#include "platform/driver/ScreenDump.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Json.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoPush.h"

namespace talvo::app::test {
namespace {

namespace ui = platform::ui;

class DoorRingTest : public GlueTest {
protected:
    void SetUp() override
    {
        GlueTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        // Both tables are made up front: the test stores a station, and the ring that follows
        // produces an event.
        ASSERT_TRUE(DoorDataBaseOperation::shareInstance().createDevicesSQLForDoor());
        ASSERT_TRUE(DoorDataBaseOperation::shareInstance().createEventsSQLForDoor());
        // Subscriptions are keyed by the device token, so one is set before a test subscribes.
        config().setDeviceToken(fd::Bytes(32, 0x42));
        fd::Application::shared().launch();
        settle();
    }
    void TearDown() override
    {
        // Null when a test ended before it made its station. The logout comes first, while the
        // device still runs.
        if (m_station) CLoginManager::instance()->logout(m_station->m_szUUID.c_str());
        m_window.reset();
        settle();
        DoorDataBaseOperation::resetShareInstance();
        GlueTest::TearDown();
    }
    std::shared_ptr<DoorDevice> m_station;
    // The station's stored tables; a member so that they outlive the demo
    // device, which the fixture stops at tear-down.
    talvo::demo::ConfigManager m_manager;
};

TEST_F(DoorRingTest, ARingFromTheStationRaisesTheRingingScreenForTheLengthOfTheRing)
{
    talvo::demo::ConfigManager& manager = m_manager;
    auto& dev = startDevice({}, [&](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &manager); });
    m_station = std::make_shared<DoorDevice>();
    m_station->m_szDeviceName = "Front gate";
    m_station->m_szIP = "127.0.0.1";
    m_station->m_nPort = dev.port();
    m_station->m_szUser = "admin";
    m_station->m_szPassword = "admin";
    m_station->m_ddnsType = 3;
    // Subscribing fills in the record's subscription id, so doing it first means that the record
    // stored next already carries the id.
    ASSERT_TRUE(DoorPushAlarmManager::subscribePushForVTO(m_station));
    ASSERT_TRUE(DoorDataBaseOperation::shareInstance().addDeviceForDoor(m_station));
    // The store and the list in memory are filled separately; adding to the database alone is not
    // relied on to update the list.
    DoorDataCenter::shareInstance().doorDevices().push_back(m_station);
    showWindow();

    talvo::demo::DemoPush push(m_dir.file(""), manager);
    auto files = push.ring("77", 1, "2026-12-13 20:00:00");
    // One subscribed phone gives one payload file.
    ASSERT_EQ(files.size(), 1u);
    auto payload = fd::jsonValue(talvo::test::readFile(files[0]));
    ASSERT_TRUE(payload && payload->isDictionary());
    ASSERT_TRUE(DoorPushAlarmCenter::shareInstance().processAlarmInfo((*payload)["alarmInfo"], (*payload)["aps"]));
    // Let the main loop finish its pending work, so that the dump shows the screen after the ring
    // was handled.
    settle();
    const std::string dump = platform::driver::dumpScreen();
    EXPECT_NE(dump.find("screen=DoorCallingViewController"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Front gate\""), std::string::npos) << dump;
    ASSERT_EQ(DoorDataCenter::shareInstance().doorEvents().size(), 1u);
    // The channel passed to ring() above arrives unchanged in the event.
    EXPECT_EQ(DoorDataCenter::shareInstance().doorEvents()[0]->m_nChannel, 1);

    // The ring ("b.caf") lasts long enough for a person to come and answer:
    // the screen stays up for its whole length on the virtual clock.
    const double ring = ringSeconds();
    EXPECT_GE(ring, 20.0);
    // Looks just before and just after the end: for a ring of 30 seconds, at 29.9 the ringing
    // screen must still be the root, and at 30.1 the main menu must be back.
    advance(ring - 0.1);
    EXPECT_NE(dynamic_cast<DoorCallingViewController*>(m_window->rootViewController()), nullptr);
    advance(0.2);
    EXPECT_EQ(m_window->rootViewController(), MMRootViewController::shareInstance().get());

    // After an unsubscription nothing rings.
    ASSERT_TRUE(DoorPushAlarmManager::unsubscribePushForVTO(m_station));
    // The entry is still in the table, but its Subscribes list is empty, so no payload file is
    // written.
    EXPECT_TRUE(push.ring("78").empty());
}

// The ringing screen stays upright: portrait only, and the older query
// accepts upside-down portrait too.
TEST(DoorRingingScreen, TurnsOnlyToPortrait)
{
    DoorCallingViewController screen;
    EXPECT_EQ(screen.supportedInterfaceOrientations(), unsigned{ui::kOrientationMaskPortrait});
    // The two queries differ on purpose for upside-down portrait: the mask above leaves it out,
    // while this one answers true.
    const std::pair<ui::InterfaceOrientation, bool> cases[] = {{ui::InterfaceOrientation::Portrait, true},
                                                               {ui::InterfaceOrientation::PortraitUpsideDown, true},
                                                               {ui::InterfaceOrientation::LandscapeLeft, false},
                                                               {ui::InterfaceOrientation::LandscapeRight, false}};
    for (const auto& [orientation, allowed] : cases)
        EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(orientation), allowed) << static_cast<int>(orientation);
}

}  // namespace
}  // namespace talvo::app::test

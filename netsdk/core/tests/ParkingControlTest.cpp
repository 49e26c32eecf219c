// Parking controllers through CLIENT_ControlDevice against the demo device:
// the LED display, IC cards imported (50 at most) and synchronised and the
// free spaces of the screens; request sequences, refusals before any
// traffic and the objects left (none).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/DomainTestUtil.h"
#include "netsdk/include/qxnetsdk_traffic.h"
#include "tools/demo-device/DemoParking.h"

using namespace coretest;
using talvo::demo::DemoDomain;
using talvo::demo::DemoParking;

namespace {

// Drives the parking controls by numeric type through control() and reads back what the demo
// device kept. The fixture hands the ParkingControl object list to the domain device, and
// m_parking records the resulting LED text, cards, sync count and free spaces. Tests pair that
// state with the device's method log, so both the values and the request sequence are pinned. The
// log grows from call to call, so a test that compares it clears it first. The last test runs the
// same records through CDevControl's named methods and expects identical parameters.
constexpr int kParkingWait = 1000;

class ParkingControlTest : public DomainTest {
protected:
    ParkingControlTest() : DomainTest(DemoParking::objects(), kParkingWait) {}

    // Built on the base fixture's m_domain, which is constructed before this member and destroyed
    // after it.
    DemoParking m_parking{m_domain};
};

}  // namespace

// The expected text is the speed word, the count and the custom text joined by slashes, so speed 1
// with count 3 gives Normal/3/Welcome. Speeds 3 and 7 have no word of their own and must still be
// told apart, as null and none.
TEST_F(ParkingControlTest, TheLedDisplayAtEachSpeed)
{
    struct Case {
        int speed;
        const char* shown;
    };
    const Case cases[] = {{1, "Normal/3/Welcome"}, {3, "null/3/Welcome"}, {7, "none/3/Welcome"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        tagNET_CTRL_ECK_LED_SET_PARAM led{};
        led.dwSize = sizeof led;
        led.emLEDSpeed = c.speed;
        led.nCount = 3;
        std::strcpy(led.szCustomData, "Welcome");
        // Without this the second speed would find the first one's three methods in the log as
        // well, and the exact comparison below would fail.
        m_domain.clearLog();
        ASSERT_EQ(control(417, &led), 0u);
        EXPECT_EQ(m_parking.led(), c.shown);
        EXPECT_EQ(settledLiveObjects(), 0);
        EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"ParkingControl.factory.instance",
                                                                "ParkingControl.setLED", "ParkingControl.destroy"}));
    }
}

TEST_F(ParkingControlTest, CardsAndFreeSpaces)
{
    tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM cards{};
    cards.dwSize = sizeof cards;
    // The count claims 60 while only 50 records are filled; the call must still succeed and send
    // just those 50.
    cards.nCount = 60;
    for (int i = 0; i < 50; ++i) {
        cards.stuCards[i].dwSize = sizeof cards.stuCards[i];
        cards.stuCards[i].nCardNum = 1000u + static_cast<uint32_t>(i);
        // Types cycle through 2 to 5: card 1000 (i = 0) gets type 2 and is kept as Temp, card 1003
        // (i = 3) gets type 5 and is kept as BlackList.
        cards.stuCards[i].emCardType = 2 + i % 4;
    }
    ASSERT_EQ(control(418, &cards), 0u);
    const std::map<uint32_t, std::string> kept = m_parking.cards();
    EXPECT_EQ(kept.size(), 50u) << "50 at most";
    EXPECT_EQ(kept.at(1000), "Temp");
    EXPECT_EQ(kept.at(1003), "BlackList");
    // A card of a kind without a word is sent as null and refused.
    cards.nCount = 1;
    cards.stuCards[0].emCardType = 1;
    EXPECT_NE(control(418, &cards), 0u);

    tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM sync{sizeof sync, 12};
    ASSERT_EQ(control(419, &sync), 0u);
    EXPECT_EQ(m_parking.syncCount(), 12);

    tagNET_CTRL_ECK_SET_PARK_INFO_PARAM info{};
    info.dwSize = sizeof info;
    info.nScreenNum = 2;
    info.nScreenIndex[0] = 1;
    info.nScreenIndex[1] = 4;
    info.nFreeParkNum[0] = 30;
    // A screen with no free space is still reported: the map below must hold screen 4 with 0, not
    // leave it out.
    info.nFreeParkNum[1] = 0;
    ASSERT_EQ(control(422, &info), 0u);
    EXPECT_EQ(m_parking.freeSpaces(), (std::map<int, int>{{1, 30}, {4, 0}}));
    EXPECT_EQ(settledLiveObjects(), 0);

    // A negative count taken as unsigned sends the record's 8 screens.
    info.nScreenNum = -1;
    // Slots 2 to 6 are still zero, so they all report screen 0 with 0 free. Together with slots 0,
    // 1 and 7 the eight screens sent become four map entries.
    info.nScreenIndex[7] = 9;
    info.nFreeParkNum[7] = 5;
    ASSERT_EQ(control(422, &info), 0u);
    EXPECT_EQ(m_parking.freeSpaces(), (std::map<int, int>{{0, 0}, {1, 30}, {4, 0}, {9, 5}}));
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(ParkingControlTest, RefusalsBeforeAnyTraffic)
{
    // A zero dwSize, passed for all four types although the record belongs to 419 only. The size
    // must be refused before any other field is read, because the other types' records are larger
    // than this one.
    tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM sync{0, 1};
    for (int type : {417, 418, 419, 422}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(control(type, nullptr), NET_ILLEGAL_PARAM);
        EXPECT_EQ(control(type, &sync), NET_ERROR_INVALID_DWSIZE);
    }
    EXPECT_TRUE(m_domain.methods().empty());
    // A device without the method makes no object.
    m_domain.setMethods({});
    // The record is valid this time, so the refusal can only come from the emptied method list.
    tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM real{sizeof real, 1};
    EXPECT_EQ(control(419, &real), NET_UNSUPPORTED);
    EXPECT_EQ(m_domain.liveObjects(), 0);
}

// A named method and its numeric type must stay interchangeable: the same record has to produce
// the same request parameters by either way in.
TEST_F(ParkingControlTest, TheNamedControlsSendWhatTheirTypesSend)
{
    CDevControl& controls = GetManager().DevControl();
    tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM sync{sizeof sync, 7};
    tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM cards{};
    cards.dwSize = sizeof cards;
    cards.nCount = 1;
    cards.stuCards[0].dwSize = sizeof cards.stuCards[0];
    cards.stuCards[0].nCardNum = 77;
    cards.stuCards[0].emCardType = 2;
    tagNET_CTRL_ECK_LED_SET_PARAM led{};
    led.dwSize = sizeof led;
    led.emLEDSpeed = 1;
    led.nCount = 1;
    std::strcpy(led.szCustomData, "Hi");
    tagNET_CTRL_ECK_SET_PARK_INFO_PARAM info{};
    info.dwSize = sizeof info;
    info.nScreenNum = 1;
    info.nScreenIndex[0] = 2;
    info.nFreeParkNum[0] = 9;
    using Named = int (CDevControl::*)(afk_device_s*, const void*, int);
    struct Case {
        Named named;
        int type;
        void* param;
        const char* method;
    };
    const Case cases[] = {
        {&CDevControl::ECKLEDSet, 417, &led, "ParkingControl.setLED"},
        {&CDevControl::ECKICardImport, 418, &cards, "ParkingControl.importICCard"},
        {&CDevControl::ECKSyncICard, 419, &sync, "ParkingControl.syncICCard"},
        {&CDevControl::ECKSetParkInfo, 422, &info, "ParkingControl.setParkInfo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        m_domain.clearLog();
        ASSERT_EQ(control(c.type, c.param), 0u);
        const std::string byType = paramsOf(entry(c.method)).toStyledString();
        // Cleared again so that the entry read next comes from the named call and not from the
        // call by type.
        m_domain.clearLog();
        ASSERT_EQ((controls.*c.named)(dev(), c.param, m_waitMs), 0);
        EXPECT_EQ(paramsOf(entry(c.method)).toStyledString(), byType);
        EXPECT_EQ(settledLiveObjects(), 0);
    }
}

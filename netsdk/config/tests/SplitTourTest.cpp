// The split-screen tour of a decoder channel (command 121) through the SDK
// end to end against the demo device: the read makes a split object for the
// channel, asks both flags and always destroys the object; the write
// switches the channel's tour; a device without the methods answers
// NET_UNSUPPORTED and no object is made.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoSplit.h"

namespace {

using configtest::code;
using talvo::demo::DemoSplit;

constexpr uint32_t kCmdTour = 121;
constexpr int kWait = 1000;

class SplitTourTest : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(configtest::ConfigTest::SetUp());
        talvo::demo::installSplit(*m_dev, &m_split);
    }
    int get(int channel, tagQXDEV_TOUR_ENABLE& tour)
    {
        uint32_t returned = 0;
        return CLIENT_GetDevConfig(m_login, kCmdTour, channel, &tour, sizeof tour, &returned, kWait)
                   ? 0
                   : code(CLIENT_GetLastError());
    }
    int set(int channel, bool enable)
    {
        tagQXDEV_TOUR_ENABLE tour{};
        tour.dwSize = sizeof tour;
        tour.bEnable = enable ? 1 : 0;
        return CLIENT_SetDevConfig(m_login, kCmdTour, channel, &tour, sizeof tour, kWait) ? 0
                                                                                         : code(CLIENT_GetLastError());
    }
    // The methods of the requests the device received, in order.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const std::string& text : m_split.requests()) {
            NetSDK::Json::Value v;
            NetSDK::Json::Reader reader;
            EXPECT_TRUE(reader.parse(text, v, false)) << text;
            out.push_back(v["method"].asString());
        }
        return out;
    }

    DemoSplit m_split;
};

TEST_F(SplitTourTest, TheReadAsksBothFlagsOfTheChannelAndDestroysItsObject)
{
    struct Case {
        int channel;
        bool enabled;
        bool started;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const Case& c : cases) m_split.setTour(c.channel, c.enabled, c.started);
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        tagQXDEV_TOUR_ENABLE tour{};
        tour.dwSize = sizeof tour;
        tour.bEnable = tour.bRunning = 0xEE;
        ASSERT_EQ(get(c.channel, tour), 0);
        EXPECT_EQ(tour.bEnable, c.enabled ? 1 : 0);
        EXPECT_EQ(tour.bRunning, c.started ? 1 : 0);
        EXPECT_EQ(tour.dwSize, sizeof tour);
        EXPECT_EQ(m_split.madeObjects(), ++made);
        EXPECT_EQ(m_split.liveObjects(), 0);
    }
    // Per read: instance (asked for without a method check), both flags,
    // destroy; the method list is fetched by the first flag's check.
    const std::vector<std::string> once = {"split.factory.instance", "split.isTourEnabled", "split.isTourStarted",
                                           "split.destroy"};
    std::vector<std::string> expected = {"split.factory.instance", "split.listMethod", "split.isTourEnabled",
                                         "split.isTourStarted", "split.destroy"};
    for (std::size_t i = 1; i < std::size(cases); ++i) expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(methods(), expected);
}

TEST_F(SplitTourTest, TheWriteSwitchesTheChannelsTour)
{
    ASSERT_EQ(set(2, true), 0);
    EXPECT_TRUE(m_split.tourEnabled(2));
    EXPECT_FALSE(m_split.tourEnabled(1));
    tagQXDEV_TOUR_ENABLE tour{};
    tour.dwSize = sizeof tour;
    ASSERT_EQ(get(2, tour), 0);
    EXPECT_EQ(tour.bEnable, 1);
    EXPECT_EQ(tour.bRunning, 1);

    ASSERT_EQ(set(2, false), 0);
    EXPECT_FALSE(m_split.tourEnabled(2));
    EXPECT_EQ(m_split.liveObjects(), 0);
    EXPECT_EQ(m_split.madeObjects(), 3);
}

// Which methods the device lists decides; the method list is kept per login,
// so each case is the first use of the login.
struct Missing {
    const char* what;
    std::vector<std::string> methods;
    bool write;
    int made;  // objects made (and destroyed again)
    // The channel's split object is asked for without a method check: a
    // device without the factory refuses it with its own error.
    uint32_t error = NET_UNSUPPORTED;
};

void PrintTo(const Missing& m, std::ostream* os) { *os << m.what; }

class SplitTourMissingTest : public SplitTourTest, public ::testing::WithParamInterface<Missing> {};

TEST_P(SplitTourMissingTest, ADeviceWithoutAMethodRefusesTheTour)
{
    const Missing& c = GetParam();
    m_split.setMethods(c.methods);
    tagQXDEV_TOUR_ENABLE tour{};
    tour.dwSize = sizeof tour;
    tour.bEnable = tour.bRunning = 0xEE;
    EXPECT_EQ(c.write ? set(0, true) : get(0, tour), code(c.error));
    EXPECT_EQ(tour.bEnable, 0xEE);
    EXPECT_EQ(tour.bRunning, 0xEE);
    EXPECT_FALSE(m_split.tourEnabled(0));
    EXPECT_EQ(m_split.madeObjects(), c.made);
    EXPECT_EQ(m_split.liveObjects(), 0);
}

std::vector<std::string> allBut(const std::string& method)
{
    std::vector<std::string> all = DemoSplit::allMethods();
    std::erase(all, method);
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SplitTourMissingTest,
    ::testing::Values(Missing{"read, none", {}, false, 0, NET_RETURN_DATA_ERROR}, Missing{"write, none", {}, true, 0},
                      Missing{"read, no factory", allBut("split.factory.instance"), false, 0, NET_RETURN_DATA_ERROR},
                      Missing{"write, no factory", allBut("split.factory.instance"), true, 0, NET_RETURN_DATA_ERROR},
                      Missing{"write, no switch", allBut("split.enableTour"), true, 0},
                      // The object is made for the read before its flag is
                      // asked: it is destroyed all the same.
                      Missing{"read, no enabled flag", allBut("split.isTourEnabled"), false, 1},
                      Missing{"read, no running flag", allBut("split.isTourStarted"), false, 1}),
    [](const ::testing::TestParamInfo<Missing>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace

// The matrix module's split-screen objects against the demo device: the
// requests carry the channel, the flag and the object they work on; a call
// without an object makes its own and destroys it; failures leave the
// caller's flag alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoSplit.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DemoSplit;

namespace {

int code(uint32_t c) { return static_cast<int>(c); }

constexpr int kWait = 1000;
constexpr uint32_t kJsonKind = 43;

class MatrixSplitTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) { talvo::demo::installSplit(d, &m_split); });
    }
    CMatrixFunMdl& matrix() { return GetManager().MatrixFunMdl(); }
    // The requests of the split object (the method list left out).
    std::vector<NetSDK::Json::Value> requests() const
    {
        std::vector<NetSDK::Json::Value> out;
        for (const std::string& text : m_split.requests()) {
            NetSDK::Json::Value v;
            NetSDK::Json::Reader reader;
            EXPECT_TRUE(reader.parse(text, v, false)) << text;
            if (v["method"].asString() != "split.listMethod") out.push_back(v);
        }
        return out;
    }

    DemoSplit m_split;
};

TEST_F(MatrixSplitTest, TheToursRequestsWorkOnTheCallersObject)
{
    uint32_t object = 0;
    ASSERT_EQ(matrix().SplitInstance(dev(), 3, object, kWait), 0);
    ASSERT_NE(object, 0u);
    ASSERT_EQ(matrix().SplitEnableTour(dev(), 3, true, object, kWait), 0);
    bool enabled = false, running = false;
    ASSERT_EQ(matrix().SplitIsTourEnabled(dev(), 3, enabled, object, kWait), 0);
    ASSERT_EQ(matrix().SplitIsTourStarted(dev(), 3, running, object, kWait), 0);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(running);
    EXPECT_TRUE(m_split.tourEnabled(3));
    EXPECT_EQ(m_split.liveObjects(), 1);
    ASSERT_EQ(matrix().SplitDestroy(dev(), object, kWait), 0);
    EXPECT_EQ(m_split.liveObjects(), 0);
    EXPECT_EQ(m_split.madeObjects(), 1);

    const std::vector<NetSDK::Json::Value> sent = requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0]["method"].asString(), "split.factory.instance");
    EXPECT_EQ(sent[0]["params"]["channel"].asInt(), 3);
    EXPECT_FALSE(sent[0].isMember("object"));
    EXPECT_EQ(sent[1]["params"]["enable"], NetSDK::Json::Value(true));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i]["method"].asString());
        EXPECT_EQ(sent[i]["id"].asUInt() & 0xFFu, kJsonKind);
        EXPECT_NE(sent[i]["session"].asUInt(), 0u);
        if (i > 0) {
            EXPECT_EQ(sent[i]["object"].asUInt(), object);
        }
    }
}

TEST_F(MatrixSplitTest, CallsWithoutAnObjectMakeTheirOwnAndDestroyIt)
{
    m_split.setTour(1, true, false);
    bool enabled = false, running = true;
    ASSERT_EQ(matrix().SplitIsTourEnabled(dev(), 1, enabled, 0, kWait), 0);
    ASSERT_EQ(matrix().SplitIsTourStarted(dev(), 1, running, 0, kWait), 0);
    ASSERT_EQ(matrix().SplitEnableTour(dev(), 2, true, 0, kWait), 0);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(running);
    EXPECT_TRUE(m_split.tourEnabled(2));
    EXPECT_EQ(m_split.madeObjects(), 3);
    EXPECT_EQ(m_split.liveObjects(), 0);
}

// A split object for an output channel is asked for without a method check:
// a device that does not list the factory still gets the request (and
// refuses it with its own error).
TEST_F(MatrixSplitTest, AChannelsObjectIsAskedForWithoutAMethodCheck)
{
    m_split.setMethods({"split.destroy", "split.enableTour"});
    uint32_t object = 0;
    EXPECT_LT(matrix().SplitInstance(dev(), 2, object, kWait), 0);
    EXPECT_NE(matrix().SplitInstance(dev(), 2, object, kWait), code(NET_UNSUPPORTED));
    EXPECT_EQ(object, 0u);
    const std::vector<NetSDK::Json::Value> sent = requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0]["method"].asString(), "split.factory.instance");
}

TEST_F(MatrixSplitTest, FailuresLeaveTheFlagsAlone)
{
    bool enabled = true, running = true;
    uint32_t object = 0;
    const uint32_t stale = 0x7777;
    EXPECT_EQ(matrix().SplitInstance(nullptr, 0, object, kWait), code(NET_INVALID_HANDLE));
    EXPECT_EQ(matrix().SplitDestroy(nullptr, 1, kWait), code(NET_INVALID_HANDLE));
    EXPECT_EQ(matrix().SplitEnableTour(nullptr, 0, true, 0, kWait), code(NET_INVALID_HANDLE));
    EXPECT_EQ(matrix().SplitIsTourEnabled(nullptr, 0, enabled, 0, kWait), code(NET_INVALID_HANDLE));
    EXPECT_EQ(matrix().SplitIsTourStarted(nullptr, 0, running, 0, kWait), code(NET_INVALID_HANDLE));
    EXPECT_TRUE(requests().empty());
    // An object the device does not know: every request is refused.
    EXPECT_LT(matrix().SplitIsTourEnabled(dev(), 0, enabled, stale, kWait), 0);
    EXPECT_LT(matrix().SplitIsTourStarted(dev(), 0, running, stale, kWait), 0);
    EXPECT_LT(matrix().SplitDestroy(dev(), stale, kWait), 0);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(running);
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(m_split.madeObjects(), 0);
}

}  // namespace

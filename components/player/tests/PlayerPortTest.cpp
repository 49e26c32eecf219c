// The player on its engine port: attach and detach, the pools, zoom, pan and
// fisheye rules, and the playback base's flow control and end of data, on
// offscreen views without a device.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "components/player/Camera.h"
#include "components/player/StreamPlayer.h"
#include "components/player/tests/FakeAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"
#include "platform/gl/ReadbackView.h"

using namespace Talvo::Mobile;
using namespace playertest;
using pmtest::haveGL;

namespace {

// A stream player without a source: the test feeds it.
class PushPlayer : public StreamPlaybackPlayer {
public:
    explicit PushPlayer(int type = 0) : m_type(type) {}
    ~PushPlayer() override { shutdown(); }
    int getPlayerType() override { return m_type; }
    int getStream() override { return 1; }
    int closeStream() override { return 1; }
    int pauseStream() override
    {
        ++pauses;
        return 1;
    }
    int resumeStream() override
    {
        ++resumes;
        return 1;
    }

    std::atomic<int> pauses{0}, resumes{0};

private:
    int m_type;
};

long nextFreePort()
{
    long port = -1;
    if (PLAY_GetFreePort(&port) != 1) return -1;
    PLAY_ReleasePort(port);
    return port;
}

class PlayerPortTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_GL(); }
    talvo::platform::gl::OffscreenView m_view{64, 48};
    RecordingAdapter m_adapter;
};

}  // namespace

TEST_F(PlayerPortTest, AttachAndDetach)
{
    PushPlayer player;
    EXPECT_EQ(player.port(), -1);
    player.detachWindow();  // not attached: nothing
    const long expected = nextFreePort();
    player.attachWindow(&m_view);
    EXPECT_EQ(player.port(), expected);
    player.attachWindow(&m_view);  // already: the same port, no second one
    EXPECT_EQ(player.port(), expected);
    EXPECT_NE(nextFreePort(), expected);
    player.setPlayerStatus(PLAYER_PLAYING);
    player.detachWindow();
    EXPECT_EQ(player.port(), -1);
    EXPECT_EQ(player.getPlayerStatus(), PLAYER_STOPPED);
    EXPECT_EQ(nextFreePort(), expected);
    player.detachWindow();
    // Each attach gets a port again.
    player.attachWindow(&m_view);
    EXPECT_EQ(player.port(), expected);
}

// A player dropped while attached gives its port back and leaves no callback
// with its address behind.
TEST_F(PlayerPortTest, DestructorDetaches)
{
    const long expected = nextFreePort();
    {
        auto player = std::make_unique<PushPlayer>();
        player->attachWindow(&m_view);
        ASSERT_EQ(player->port(), expected);
    }
    EXPECT_EQ(nextFreePort(), expected);
}

TEST_F(PlayerPortTest, OperationsRefusedWhenStopped)
{
    PushPlayer player;
    player.attachWindow(&m_view);
    ASSERT_EQ(player.getPlayerStatus(), PLAYER_STOPPED);
    EXPECT_EQ(player.getScale(), -1.0f);
    EXPECT_EQ(player.getTranslateX(), -1.0f);
    EXPECT_EQ(player.getTranslateY(), -1.0f);
    EXPECT_FALSE(player.snapShotToPath("/tmp/never.jpg"));
    EXPECT_FALSE(player.startRecordToPath("/tmp/never.dav", 0));
    EXPECT_FALSE(player.setPlaySpeed(2.0f));
    EXPECT_FALSE(player.stopRecord());
    EXPECT_EQ(player.Player::pause(), 0);
    EXPECT_FALSE(player.enableFishEye());  // no fisheye information yet
    EXPECT_FALSE(player.fishEyeBegin(1, 1));
    EXPECT_FALSE(player.translateBegin());  // no frame shown yet
}

TEST_F(PlayerPortTest, ZoomStaysWithinTheMaximum)
{
    PushPlayer player;
    player.attachWindow(&m_view);
    player.setPlayerStatus(PLAYER_PLAYING);
    const struct {
        float start;
        float factor;
        float after;
    } cases[] = {
        {1.0f, 2.0f, 2.0f},
        {4.0f, 2.0f, 8.0f},  // 8.0 is not above the maximum
        {5.0f, 2.0f, 5.0f},  // 10.0 would be: refused
        {8.0f, 1.01f, 8.0f},
    };
    for (const auto& c : cases) {
        PLAY_SetIdentity(player.port(), 0);
        if (c.start != 1.0f) PLAY_Scale(player.port(), c.start, 0);
        ASSERT_FLOAT_EQ(player.getScale(), c.start);
        player.scale(c.factor);
        EXPECT_FLOAT_EQ(player.getScale(), c.after) << c.start << " x " << c.factor;
    }
    ASSERT_TRUE(player.setIdentity());
    EXPECT_FLOAT_EQ(player.getScale(), 1.0f);
}

// A reset brings the picture back whatever moved it, and again after it was
// moved once more; a picture never moved (a fresh port) answers the same.
TEST_F(PlayerPortTest, ResetAfterZoomAndPan)
{
    const struct {
        const char* name;
        std::vector<std::pair<char, float>> moves;  // 's' zoom by, 't' pan by (x and y), 'r' reset, 'a' attach again
    } cases[] = {
        {"fresh port", {}},
        {"zoomed", {{'s', 2.0f}}},
        {"panned", {{'t', 0.5f}}},
        {"zoomed and panned", {{'s', 4.0f}, {'t', 0.5f}}},
        {"moved again after a reset", {{'s', 2.0f}, {'r', 0}, {'s', 3.0f}, {'t', -0.25f}}},
        {"attached again after a zoom", {{'s', 2.0f}, {'a', 0}}},
    };
    for (const auto& c : cases) {
        PushPlayer player;
        player.attachWindow(&m_view);
        player.setPlayerStatus(PLAYER_PLAYING);
        for (const auto& [move, by] : c.moves) {
            if (move == 's') player.scale(by);
            if (move == 't') player.translate(by, by);
            if (move == 'r') ASSERT_TRUE(player.setIdentity()) << c.name;
            if (move == 'a') {
                player.detachWindow();
                player.attachWindow(&m_view);
                player.setPlayerStatus(PLAYER_PLAYING);
            }
        }
        EXPECT_TRUE(player.setIdentity()) << c.name;
        EXPECT_FLOAT_EQ(player.getScale(), 1.0f) << c.name;
        EXPECT_FLOAT_EQ(player.getTranslateX(), 0.0f) << c.name;
        EXPECT_FLOAT_EQ(player.getTranslateY(), 0.0f) << c.name;
        EXPECT_TRUE(player.setIdentity()) << c.name << ": a second reset";
        player.detachWindow();
    }
}

TEST_F(PlayerPortTest, FlowControlPausesAndResumesTheDevice)
{
    PushPlayer player(1);
    player.attachWindow(&m_view);
    player.setPlayerStatus(PLAYER_PLAYING);
    constexpr int kNine = 9000000, kFive = 5000000, kOne = 1000000;
    player.onPlaysdkBufferInfo(kNine);
    EXPECT_EQ(player.pauses.load(), 1);
    player.onPlaysdkBufferInfo(kNine);  // already paused
    EXPECT_EQ(player.pauses.load(), 1);
    player.onPlaysdkBufferInfo(kFive);  // between the marks: nothing
    EXPECT_EQ(player.resumes.load(), 0);
    player.onPlaysdkBufferInfo(kOne);
    EXPECT_EQ(player.resumes.load(), 1);
    player.onPlaysdkBufferInfo(kOne);  // resumed already
    EXPECT_EQ(player.resumes.load(), 1);
    // Full again at once: within two seconds of the last pause, nothing.
    player.onPlaysdkBufferInfo(kNine);
    EXPECT_EQ(player.pauses.load(), 1);

    // Paused by the user: the buffer never pauses the device.
    PushPlayer paused(1);
    paused.attachWindow(&m_view);
    paused.setPlayerStatus(PLAYER_PAUSED);
    paused.onPlaysdkBufferInfo(kNine);
    EXPECT_EQ(paused.pauses.load(), 0);
    paused.setPlayerStatus(PLAYER_PLAYING);
    paused.onPlaysdkBufferInfo(kNine);
    EXPECT_EQ(paused.pauses.load(), 1);
    paused.setPlayerStatus(PLAYER_OPENING);
    // Without a port nothing happens at all.
    PushPlayer detached(1);
    detached.setPlayerStatus(PLAYER_PLAYING);
    detached.onPlaysdkBufferInfo(kNine);
    EXPECT_EQ(detached.pauses.load(), 0);

    // Two seconds after the last pause, a full buffer pauses again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    player.onPlaysdkBufferInfo(kNine);
    EXPECT_EQ(player.pauses.load(), 2);
    // The resume after a buffer pause does not ask for the status.
    paused.onPlaysdkBufferInfo(kOne);
    EXPECT_EQ(paused.resumes.load(), 1);
}

TEST_F(PlayerPortTest, EndOfDataIsReportedOnceAfterTheBufferDrains)
{
    PushPlayer player(1);
    player.setListener(&m_adapter);
    player.attachWindow(&m_view);
    player.setPlayerStatus(PLAYER_PLAYING);

    // The source ends before any data: reported at once by the settle step.
    player.settleStreamDataEnd(player.markStreamDataEnd());
    EXPECT_EQ(m_adapter.finished.load(), 1);
    player.onPlaysdkBufferInfo(0);
    EXPECT_EQ(m_adapter.finished.load(), 1);

    // A seek clears the end; with frames still queued the end waits for the
    // buffer to drain.
    player.seekByTime(0);
    EXPECT_FALSE(player.isFinished());
    unsigned char junk[16] = {};
    player.inputData(junk, 0, sizeof junk);
    player.onPlaysdkBufferInfo(5000000);
    player.settleStreamDataEnd(player.markStreamDataEnd());
    EXPECT_EQ(m_adapter.finished.load(), 1);
    player.onPlaysdkBufferInfo(1000);
    EXPECT_EQ(m_adapter.finished.load(), 1);
    player.onPlaysdkBufferInfo(0);
    EXPECT_EQ(m_adapter.finished.load(), 2);
    player.onPlaysdkBufferInfo(0);
    EXPECT_EQ(m_adapter.finished.load(), 2);
}

TEST_F(PlayerPortTest, PanStopsAtThePictureEdge)
{
    PushPlayer player;
    player.attachWindow(&m_view);
    player.setPlayerStatus(PLAYER_PLAYING);
    const struct {
        const char* name;
        float tx, ty;  // pan before, at scale 3
        float dx, dy;
        float txAfter, tyAfter;
    } cases[] = {
        {"inside", 0.0f, 0.0f, 0.5f, -0.5f, 0.5f, -0.5f},
        {"x edge, outward", 2.5f, 0.0f, 0.5f, 0.25f, 2.5f, 0.25f},
        {"x edge, inward", 2.5f, 0.0f, -0.5f, 0.0f, 2.0f, 0.0f},
        {"y edge, outward", 0.0f, -2.5f, 0.25f, -0.5f, 0.25f, -2.5f},
        {"y edge, inward", 0.0f, -2.5f, 0.0f, 0.5f, 0.0f, -2.0f},
    };
    for (const auto& c : cases) {
        PLAY_SetIdentity(player.port(), 0);
        PLAY_Scale(player.port(), 3.0f, 0);
        PLAY_Translate(player.port(), c.tx, c.ty, 0);
        ASSERT_FLOAT_EQ(player.getTranslateX(), c.tx) << c.name;
        ASSERT_FLOAT_EQ(player.getTranslateY(), c.ty) << c.name;
        player.translate(c.dx, c.dy);
        EXPECT_FLOAT_EQ(player.getTranslateX(), c.txAfter) << c.name;
        EXPECT_FLOAT_EQ(player.getTranslateY(), c.tyAfter) << c.name;
    }

    // The end of a pan pulls an over-panned picture back to its edge.
    const struct {
        float tx, ty;
        float txAfter, tyAfter;
        bool result;
    } ends[] = {
        {2.5f, 0.0f, 2.0f, 0.0f, false},
        {-2.5f, 1.0f, -2.0f, 1.0f, false},
        {1.0f, -2.8f, 1.0f, -2.0f, true},
        {2.3f, 0.0f, 2.0f, 0.0f, true},
    };
    for (const auto& e : ends) {
        PLAY_SetIdentity(player.port(), 0);
        PLAY_Scale(player.port(), 3.0f, 0);
        PLAY_Translate(player.port(), e.tx, e.ty, 0);
        EXPECT_EQ(player.translateEnd(), e.result) << e.tx << "," << e.ty;
        EXPECT_NEAR(player.getTranslateX(), e.txAfter, 1e-5) << e.tx << "," << e.ty;
        EXPECT_NEAR(player.getTranslateY(), e.tyAfter, 1e-5) << e.tx << "," << e.ty;
    }
}

TEST_F(PlayerPortTest, FisheyeNeedsItsInformation)
{
    PushPlayer player;
    player.attachWindow(&m_view);
    player.setPlayerStatus(PLAYER_PLAYING);
    // A report whose last flag is clear changes nothing.
    Player::onFishEyeInfo(player.port(), 1, 900, 1000, 1000, 2048, 2048, 0, 0, 0, &player);
    EXPECT_FALSE(player.enableFishEye());
    Player::onFishEyeInfo(player.port(), 1, 900, 1000, 1000, 2048, 2048, 0, 0, 1, &player);
    EXPECT_TRUE(player.enableFishEye());
    EXPECT_TRUE(player.fishEyeBegin(10, 10));
    player.fishEyeDoing(12, 30);  // mainly vertical
    player.fishEyeDoing(40, 31);  // mainly horizontal
    EXPECT_TRUE(player.fishEyeEnd());
    player.disableFishEye();
    EXPECT_FALSE(player.fishEyeBegin(10, 10));
    player.detachWindow();
    EXPECT_FALSE(player.enableFishEye());  // no port
}

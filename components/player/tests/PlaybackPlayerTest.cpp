// The playback player against the demo device's recordings: frames, one end
// after the buffer drains, a seek after the end plays again.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <memory>

#include "components/player/DirectPlayers.h"
#include "components/player/PlatformCamera.h"
#include "components/player/Task.h"
#include "components/player/tests/FakeAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"
#include "platform/gl/ReadbackView.h"

using namespace Talvo::Mobile;
using namespace playertest;
using pmtest::haveGL;

namespace {

int64_t utc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<int64_t>(timegm(&t));
}

// The demo device holding one record file of 2 s: a 320x240 clip of one
// second.
talvo::demo::DeviceOptions recordingDeviceOptions()
{
    talvo::demo::DeviceOptions options = deviceOptions(liveClip());
    options.recordings = {{talvo::test::mediaFixture("player-record-320x240.h264",
                                                     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 -c:v "
                                                     "libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264"),
                           320, 240, 25}};
    options.recordDurationSeconds = 2;
    return options;
}

}  // namespace

TEST(PlaybackPlayerTest, PlaysTheStretchEndsOnceAndSeeksAgain)
{
    REQUIRE_GL();
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::ScopedTimeZone zone("UTC");  // the device's record times are UTC
    talvo::demo::DemoDevice device(recordingDeviceOptions());
    ASSERT_TRUE(device.start());
    const int64_t start = utc(2026, 3, 14, 9, 0, 0);

    talvo::platform::gl::OffscreenView view(320, 240);
    RecordingAdapter adapter;
    auto camera = new CDirectPBCamera;
    camera->m_loginInfo = loginInfo(device, deviceId("playback"));
    camera->m_startTime = start - 5;
    camera->m_endTime = start + 60;
    EXPECT_EQ(camera->getIdentify().find("beginTime:" + std::to_string(start - 5)) != std::string::npos, true);
    CDirectPBPlayer player;
    player.setListener(&adapter);
    player.setIndex(1);
    player.setCamera(camera);
    player.attachWindow(&view);
    ASSERT_NE(player.port(), -1);
    player.setDoByTask(true);
    ASSERT_EQ(player.play(), 1);
    player.setPlayerStatus(PLAYER_PLAYING);
    ASSERT_TRUE(waitUntil([&] { return adapter.finished == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(player.isDataEnd());
    EXPECT_GT(view.presentCount(), 5);
    EXPECT_GT(adapter.received.load(), 0);
    EXPECT_GT(adapter.times.load(), 0);  // the frames carry the times the device's packer gave them
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(adapter.finished.load(), 1) << "the end is reported once";

    // A seek after the end plays again from the new time.
    const int shown = view.presentCount();
    ASSERT_EQ(player.seekByTime(start), 1);
    EXPECT_FALSE(player.isFinished());
    ASSERT_TRUE(waitUntil([&] { return adapter.finished == 2; }, std::chrono::seconds(20)));
    EXPECT_GT(view.presentCount(), shown);

    EXPECT_EQ(player.stop(), 1);
    EXPECT_EQ(player.stop(), 1);  // no handle: nothing to close
    player.detachWindow();
}

// A task thread opening the stream leaves the camera's description as it
// was, while the window copies the camera.
TEST(PlaybackPlayerTest, TaskOpeningTheStreamLeavesTheCameraUnwritten)
{
    REQUIRE_GL();
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::ScopedTimeZone zone("UTC");
    talvo::demo::DemoDevice device(recordingDeviceOptions());
    ASSERT_TRUE(device.start());
    const int64_t start = utc(2026, 3, 14, 9, 0, 0);

    talvo::platform::gl::OffscreenView view(320, 240);
    RecordingAdapter adapter;
    auto* camera = new CDirectPBCamera;
    camera->m_loginInfo = loginInfo(device, deviceId("playback-task"));
    camera->m_startTime = start;
    camera->m_endTime = start + 60;
    auto* raw = new CDirectPBPlayer;
    Talvo::Memory::TSharedPtr<IPlayer> player(raw);
    raw->setListener(&adapter);
    raw->setIndex(4);
    raw->setCamera(camera);
    raw->attachWindow(&view);
    const std::string key = camera->getIdentify();
    TaskProcessCenter center;
    auto* play = new PlayTask;
    play->bind(player, key, nullptr, true);
    center.addTask(play);
    int copies = 0;
    bool copiedUseThread = false;
    while (adapter.results.load() == 0 && copies < 100000) {
        const auto copy = std::dynamic_pointer_cast<DirectPBCamera>(getOCamera(camera));
        ASSERT_NE(copy, nullptr);
        copiedUseThread = copiedUseThread || copy->loginDeviceInfo.useThread;
        ++copies;
        std::this_thread::yield();
    }
    ASSERT_TRUE(waitUntil([&] { return adapter.results == 1; }));
    EXPECT_EQ(adapter.events().front(), "result 4 1 0");
    EXPECT_EQ(raw->getPlayerStatus(), PLAYER_PLAYING);
    EXPECT_FALSE(camera->m_loginInfo.useThread);
    EXPECT_FALSE(copiedUseThread);
    auto* stop = new StopTask;
    stop->bind(player, key, nullptr, true);
    center.addTask(stop);
    ASSERT_TRUE(waitUntil([&] { return adapter.results == 2; }));
    raw->detachWindow();
    raw->removeListenerIfExist();
}

// A recording longer than the engine holds: once about 8.4 s wait in the
// engine the device's stream is paused (at most once until resumed); while
// the user has paused the window it is not.
TEST(PlaybackPlayerTest, FullEngineBufferPausesTheDevice)
{
    REQUIRE_GL();
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::ScopedTimeZone zone("UTC");
    const std::string recording = talvo::test::mediaFixture(
        "player-record-long-160x120.h264", "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 500 -c:v libx264 "
                                           "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
    talvo::demo::DeviceOptions options = deviceOptions(liveClip());
    options.recordings = {{recording, 160, 120, 25}};
    options.recordDurationSeconds = 20;
    talvo::demo::DemoDevice device(options);
    ASSERT_TRUE(device.start());
    const int64_t start = utc(2026, 3, 14, 9, 0, 0);

    for (bool userPaused : {false, true}) {
        talvo::platform::gl::OffscreenView view(160, 120);
        RecordingAdapter adapter;
        auto camera = new CDirectPBCamera;
        camera->m_loginInfo = loginInfo(device, deviceId("flow"));
        camera->m_startTime = start;
        camera->m_endTime = start + 30;
        CDirectPBPlayer player;
        player.setListener(&adapter);
        player.setCamera(camera);
        player.attachWindow(&view);
        const int pausesBefore = device.recordPauses();
        ASSERT_EQ(player.play(), 1);
        player.setPlayerStatus(userPaused ? PLAYER_PAUSED : PLAYER_PLAYING);
        if (userPaused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(device.recordPauses(), pausesBefore) << "paused by the buffer while the user paused";
        } else {
            ASSERT_TRUE(waitUntil([&] { return device.recordPauses() > pausesBefore; }, std::chrono::seconds(4)));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(device.recordPauses(), pausesBefore + 1) << "paused again before a resume";
        }
        player.stop();
        player.detachWindow();
    }
}

// The playback player against the demo device's recordings: frames, one end
// after the buffer drains, a seek after the end plays again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>
#include <memory>

#include "components/player/DirectPlayers.h"
#include "components/player/PlatformCamera.h"
#include "components/player/Task.h"
#include "components/player/tests/FakeAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"
#include "platform/gl/ReadbackView.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace Talvo::Mobile;
using namespace playertest;
using pmtest::haveGL;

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

// Playback of one recorder started by two windows together: the device
// layer takes one record query of a device at a time and refuses a second
// ("Channel is already open", 0x90001003). The second start waits for the
// first's query instead, so both play and the recorder is asked once each.
TEST(PlaybackPlayerTest, PlaybacksStartedTogetherOnOneRecorderBothPlay)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::ScopedTimeZone zone("UTC");
    // A record file on channels 0 and 1, one window on each.
    talvo::demo::DeviceOptions options = recordingDeviceOptions();
    options.recordings.push_back(options.recordings.front());
    options.recordSpacingSeconds = 0;
    // The recorder answers the first query (channel 0's) a second late, as
    // one that looks through its disk; the connection's other answers keep
    // coming meanwhile. Its arrival lets the second start go.
    std::atomic<int> queries{0};
    std::promise<void> asked;
    std::thread late;
    talvo::demo::DemoDevice device(options);
    device.addFilter(0xA5, [&](talvo::demo::DemoDevice& d, talvo::demo::DemoDevice::ConnId conn,
                               const talvo::demo::Packet&) {
        if (queries.fetch_add(1) != 0) return false;
        late = std::thread([&d, conn] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::string body;
            for (const talvo::demo::DemoRecordFile& f : d.recordFiles(0)) {
                uint8_t e[24] = {};
                e[0] = static_cast<uint8_t>(0x10 | f.channel);
                talvo::demo::putU32(e + 4, talvo::demo::packDemoTime(f.start));
                talvo::demo::putU32(e + 8, talvo::demo::packDemoTime(f.end));
                talvo::demo::putU32(e + 12, f.sizeKB);
                talvo::demo::putU32(e + 16, static_cast<uint32_t>(f.index + 1));
                body.append(reinterpret_cast<const char*>(e), sizeof e);
            }
            d.sendPacket(conn, talvo::demo::Packet::make(0xB6, body));
        });
        asked.set_value();
        return true;
    });
    ASSERT_TRUE(device.start());
    const int64_t start = utc(2026, 3, 14, 9, 0, 0);
    const std::string id = deviceId("together");
    CDirectPBPlayer players[2];
    for (int i = 0; i < 2; ++i) {
        auto* camera = new CDirectPBCamera;
        camera->m_loginInfo = loginInfo(device, id);
        camera->m_channel = i;
        camera->m_startTime = start;
        camera->m_endTime = start + 60;
        players[i].setCamera(camera);
        players[i].setDoByTask(true);
    }
    auto first = std::async(std::launch::async, [&] { return players[0].play(); });
    const bool arrived = asked.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(arrived);
    if (arrived) EXPECT_EQ(players[1].play(), 1) << "the second start was refused";
    EXPECT_EQ(first.get(), 1);
    if (late.joinable()) late.join();
    EXPECT_EQ(queries.load(), 2) << "one record query for each window, none asked again";
    for (CDirectPBPlayer& player : players) EXPECT_EQ(player.stop(), 1);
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
    EXPECT_EQ(adapter.resultEvents().front(), "result 4 1 0");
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

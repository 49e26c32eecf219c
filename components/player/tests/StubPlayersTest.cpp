// The players of the source kinds without an SDK in this system, and the
// registry lock around the end of a playback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Log/MobileLog.h"
#include "components/player/Camera.h"
#include "components/player/DirectPlayers.h"
#include "components/player/PlayerRegistry.h"
#include "components/player/StubPlayers.h"
#include "components/player/Task.h"
#include "components/player/tests/FakeAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"

using namespace Talvo::Mobile;
using namespace playertest;

TEST(StubPlayersTest, FixedAnswers)
{
    RTSPRTPlayer rtspLive;
    RTSPPBPlayer rtspPlayback;
    KaveoRTPlayer kaveoLive;
    KaveoPBPlayer kaveoPlayback;
    CQXCloudPlayer cloud;
    const struct {
        const char* name;
        StreamPlayer* player;
        int type;
        bool async;
        int play;
        int stop;
    } cases[] = {
        {"rtsp live", &rtspLive, 0, true, -1, 0},
        {"rtsp playback", &rtspPlayback, 0, true, -1, 0},
        {"platform live", &kaveoLive, 0, false, -1, 1},
        {"platform playback", &kaveoPlayback, 1, false, -1, 0},
        {"cloud", &cloud, 1, true, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.player->getPlayerType(), c.type) << c.name;
        EXPECT_EQ(c.player->isAsyncPlayer(), c.async) << c.name;
        EXPECT_EQ(c.player->play(), c.play) << c.name;
        EXPECT_EQ(c.player->stop(), c.stop) << c.name;
    }
    EXPECT_FALSE(kaveoPlayback.setPlaySpeed(2.0f));
    EXPECT_EQ(kaveoPlayback.seekByTime(10), -1);
    EXPECT_FALSE(kaveoPlayback.isStreamPlayed());
    EXPECT_EQ(cloud.seekByTime(10), -1);
    EXPECT_FALSE(cloud.startRecordToPath("/tmp/x", 0));
}

// No stream comes from these sources: a play or seek through the task leaves
// the window failed, not playing, and the synchronous players report the
// failure to the window.
TEST(StubPlayersTest, PlayingNothingIsNotReportedAsPlaying)
{
    const struct {
        const char* name;
        StreamPlayer* player;
        bool seek;
    } cases[] = {
        {"rtsp live", new RTSPRTPlayer, false},  {"rtsp playback", new RTSPPBPlayer, false},
        {"platform live", new KaveoRTPlayer, false}, {"platform playback", new KaveoPBPlayer, false},
        {"platform playback seek", new KaveoPBPlayer, true}, {"cloud", new CQXCloudPlayer, false},
        {"cloud seek", new CQXCloudPlayer, true},
    };
    for (const auto& c : cases) {
        RecordingAdapter adapter;
        Talvo::Memory::TSharedPtr<IPlayer> player(c.player);
        c.player->setListener(&adapter);
        c.player->setIndex(3);
        Task* task = c.seek ? static_cast<Task*>(new SeekTask) : new PlayTask;
        task->bind(player, c.name, c.seek ? new int64_t(10) : nullptr, true);
        task->execute();
        delete task;
        EXPECT_EQ(c.player->getPlayerStatus(), PLAYER_FAILED) << c.name;
        const std::vector<std::string> reported =
            c.player->isAsyncPlayer() ? std::vector<std::string>{}
                                      : std::vector<std::string>{c.seek ? "result 3 -1 4" : "result 3 -1 0"};
        EXPECT_EQ(adapter.resultEvents(), reported) << c.name;
        c.player->setListener(nullptr);
    }
}

TEST(StubPlayersTest, RtspMessagesAndItsKeyStaysOutOfTheLog)
{
    talvo::test::TempDir dir("stub");
    const std::string log = dir.file("mobile");
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "");
    setMobileLogFile(log.c_str(), 0, Talvo::Mobile::LOG_FILE_ROLL);
    RecordingAdapter adapter;
    {
        RTSPPBPlayer player;
        auto camera = new CRTSPCamera;
        camera->m_rtspUrl = "rtsp://127.0.0.1/stub";
        camera->m_isEncrypt = true;
        camera->m_psk = "psk-Zq81-secret";
        player.setCamera(camera);
        player.setListener(&adapter);
        player.setIndex(6);
        EXPECT_EQ(player.play(), -1);
        player.onMessage(3);
        EXPECT_EQ(adapter.events(), (std::vector<std::string>{"result 6 3 0"}));
        player.onMessage(5);  // the end, no data came: finished after the wait
        EXPECT_EQ(adapter.finished.load(), 1);
        player.onMessage(1);  // after the end: ignored
        EXPECT_EQ(adapter.results.load(), 1);
    }
    setMobileLogFile("", 0, -1);
    const std::string written = talvo::test::readFile(log + "_0.log");
    EXPECT_NE(written.find("getStream url = rtsp://127.0.0.1/stub"), std::string::npos);
    EXPECT_EQ(written.find("psk-Zq81-secret"), std::string::npos) << "the key was logged";
}

// An address's password stays out of the log; the rest of it is written.
TEST(StubPlayersTest, RtspPasswordStaysOutOfTheLog)
{
    talvo::test::TempDir dir("stubpw");
    const std::string log = dir.file("mobile");
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "");
    setMobileLogFile(log.c_str(), 0, Talvo::Mobile::LOG_FILE_ROLL);
    struct Case {
        const char* address;
        const char* logged;
    } cases[] = {
        {"rtsp://admin:Pw-77x@127.0.0.1:554/cam", "rtsp://admin:***@127.0.0.1:554/cam"},
        {"rtsp://op:Pw-77y:z@10.0.0.2/live?a=b@c", "rtsp://op:***@10.0.0.2/live?a=b@c"},
        {"rtsp://viewer@10.0.0.3/cam", "rtsp://viewer@10.0.0.3/cam"},
        {"rtsp://10.0.0.4:554/path@tag", "rtsp://10.0.0.4:554/path@tag"},
    };
    RTSPClient client;
    for (const auto& c : cases) EXPECT_EQ(client.getStream(c.address, false, ""), -1);
    setMobileLogFile("", 0, -1);
    const std::string written = talvo::test::readFile(log + "_0.log");
    for (const auto& c : cases)
        EXPECT_NE(written.find(std::string("getStream url = ") + c.logged + ";"), std::string::npos) << c.logged;
    EXPECT_EQ(written.find("Pw-77"), std::string::npos) << "a password was logged";
}

// The end of a playback waits for the last frames without holding the
// registry lock, so the other windows' data keeps flowing meanwhile; a player
// dropped during the wait is not touched afterwards.
TEST(StubPlayersTest, EndOfPlaybackWaitsWithoutTheRegistryLock)
{
    CDirectPBPlayer::setDataEndWaitMs(400);
    for (bool dropDuringWait : {false, true}) {
        RecordingAdapter adapter;
        auto player = std::make_unique<CDirectPBPlayer>();
        player->setListener(&adapter);
        auto* raw = player.get();
        std::thread source([raw] { CDirectPBPlayer::onProgress(1, 100, 0xFFFFFFFFu, reinterpret_cast<int64_t>(raw)); });
        ASSERT_TRUE(waitUntil([&] { return raw->isDataEnd(); }));
        const auto before = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(pc::global::getMutex());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
        if (dropDuringWait) player.reset();
        source.join();
        EXPECT_EQ(adapter.finished.load(), dropDuringWait ? 0 : 1);
    }
    CDirectPBPlayer::setDataEndWaitMs(1000);
}

// A seek during the end's wait begins a new stretch: the old stream's end
// does not report that stretch finished before its data came (the person
// saw a replay end at once after seeking back). Without a seek the end of a
// stream that brought no data is reported after the wait.
TEST(StubPlayersTest, AnEndSettledAfterASeekLeavesTheNewStretchPlaying)
{
    CDirectPBPlayer::setDataEndWaitMs(300);
    for (bool seekDuringWait : {false, true}) {
        SCOPED_TRACE(seekDuringWait ? "a seek during the wait" : "no seek");
        RecordingAdapter adapter;
        CDirectPBPlayer player;
        player.setListener(&adapter);
        std::thread source([&player] {
            CDirectPBPlayer::onProgress(1, 100, 0xFFFFFFFFu, reinterpret_cast<int64_t>(&player));
        });
        ASSERT_TRUE(waitUntil([&] { return player.isDataEnd(); }));
        if (seekDuringWait) {
            // What a seek's new stretch does: the stream begins anew.
            player.notifyStreamDataReStart();
            player.resetBuffer();
        }
        source.join();
        EXPECT_EQ(adapter.finished.load(), seekDuringWait ? 0 : 1);
        EXPECT_EQ(player.isFinished(), !seekDuringWait);
    }
    CDirectPBPlayer::setDataEndWaitMs(1000);
}

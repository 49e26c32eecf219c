// The live player against the demo device: frames on an offscreen view,
// resolution and time notifications, snapshot, recording, and players dropped
// while data arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "components/player/DirectPlayers.h"
#include "components/player/LoginGate.h"
#include "components/player/PlatformCamera.h"
#include "components/player/Task.h"
#include "components/player/tests/FakeAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"
#include "media/streamparser/StreamParser.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "platform/gl/ReadbackView.h"

using namespace Talvo::Mobile;
using namespace playertest;
using pmtest::haveGL;

namespace {

// The video frames of a recording from its first key frame on (a recording
// starts wherever the stream is), taken apart by our stream parser: their
// H.264 payloads and how many there are.
struct Elementary {
    std::string h264;
    int frames = 0;
};

// Whether an Annex B payload holds a coded slice (NAL types 1 and 5).
bool hasPicture(const std::string& body)
{
    for (size_t i = 0; i + 3 < body.size(); ++i) {
        if (body[i] == 0 && body[i + 1] == 0 && body[i + 2] == 1) {
            const int type = body[i + 3] & 0x1f;
            if (type == 1 || type == 5) return true;
        }
    }
    return false;
}

Elementary videoOf(const std::string& recording)
{
    Elementary out;
    SP_HANDLE h = SP_CreateStreamParser(0);
    if (h == nullptr) return out;
    std::string bytes = recording;
    auto drain = [&] {
        SP_FRAME_INFO frame;
        while (SP_GetOneFrame(h, &frame) == 0) {
            if (frame.nType != SP_FRAME_TYPE_VIDEO) continue;
            if (out.frames == 0 && frame.nSubType != SP_FRAME_SUB_TYPE_VIDEO_I) continue;
            const std::string body(reinterpret_cast<const char*>(frame.pFrameBody), frame.nFrameBodyLength);
            out.h264 += body;
            if (hasPicture(body)) ++out.frames;  // parameter sets may come as frames of their own
        }
    };
    SP_ParseData(h, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    drain();
    SP_FlushBuffer(h);
    drain();
    SP_Destroy(h);
    return out;
}

class LivePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        if (!talvo::test::haveProgram("ffmpeg") || !talvo::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        m_clip = liveClip();
        ASSERT_FALSE(m_clip.empty());
        m_device = std::make_unique<talvo::demo::DemoDevice>(deviceOptions(m_clip));
        ASSERT_TRUE(m_device->start());
    }

    std::unique_ptr<DirectRTPlayer> makePlayer(const std::string& password = kPassword, int index = 3)
    {
        auto camera = new CDirectRTCamera;
        camera->m_loginInfo = loginInfo(*m_device, deviceId("live"), password);
        auto player = std::make_unique<DirectRTPlayer>();
        player->setListener(&m_adapter);
        player->setIndex(index);
        player->setCamera(camera);
        return player;
    }

    std::string m_clip;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    RecordingAdapter m_adapter;
};

}  // namespace

TEST_F(LivePlayerTest, FramesReachTheViewAndTheListener)
{
    talvo::platform::gl::OffscreenView view(320, 240);
    talvo::test::TempDir dir("player");
    const std::string log = dir.file("mobile");
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "");
    setMobileLogFile(log.c_str(), 0, Talvo::Mobile::LOG_FILE_ROLL);
    {
        auto player = makePlayer();
        player->attachWindow(&view);
        ASSERT_NE(player->port(), -1);
        EXPECT_EQ(player->getPlayerStatus(), PLAYER_STOPPED);
        player->setDoByTask(true);
        ASSERT_EQ(player->play(), 1);
        player->setPlayerStatus(PLAYER_PLAYING);
        EXPECT_EQ(player->play(), 1);  // already open: no second real play
        ASSERT_TRUE(waitUntil([&] { return view.presentCount() >= 10 && m_adapter.streamPlayed == 1; }))
            << view.presentCount();
        EXPECT_TRUE(player->isStreamPlayed());
        EXPECT_GT(m_adapter.received.load(), 0);
        EXPECT_GT(m_adapter.times.load(), 0);
        EXPECT_EQ(m_adapter.resolutions.load(), 1);
        const auto events = m_adapter.events();
        EXPECT_NE(std::find(events.begin(), events.end(), "resolution 320x240"), events.end());

        // Snapshot: a JPEG of the picture's size.
        const std::string jpeg = dir.file("shot.jpg");
        ASSERT_TRUE(player->snapShotToPath(jpeg));
        const auto probe = talvo::test::runCommand(
            "ffprobe -v error -select_streams v:0 -show_entries "
            "stream=codec_name,width,height -of csv=p=0 '" +
            jpeg + "'");
        EXPECT_EQ(probe.output, "mjpeg,320,240\n");

        // Recording: what the port demultiplexes goes to the file.
        const std::string record = dir.file("record.dav");
        EXPECT_FALSE(player->startRecordToPath(record, 1));
        EXPECT_FALSE(player->isRecording());
        ASSERT_TRUE(player->startRecordToPath(record, 0));
        EXPECT_TRUE(player->isRecording());
        const int frames = view.presentCount();
        ASSERT_TRUE(waitUntil([&] { return view.presentCount() >= frames + 40; }));  // a key frame comes by
        EXPECT_TRUE(player->stopRecord());
        EXPECT_FALSE(player->isRecording());
        EXPECT_EQ(m_adapter.recordStops.load(), 1);
        EXPECT_EQ(m_adapter.lastRecordError.load(), 0);
        // Our parser finds whole H.264 pictures in it, as many as ffprobe counts.
        const Elementary video = videoOf(talvo::test::readFile(record));
        EXPECT_GE(video.frames, 5);
        const std::string h264 = dir.file("record.h264");
        ASSERT_TRUE(talvo::test::writeFile(h264, video.h264));
        const auto counted = talvo::test::runCommand(
            "ffprobe -v error -count_frames -select_streams v:0 "
            "-count_packets -show_entries stream=nb_read_frames,nb_read_packets,width,height -of csv=p=0 '" +
            h264 + "'");
        EXPECT_EQ(counted.output,
                  "320,240," + std::to_string(video.frames) + "," + std::to_string(video.frames) + "\n");

        EXPECT_EQ(player->stop(), 1);
        EXPECT_FALSE(player->hasRealPlay());
        player->detachWindow();
        EXPECT_EQ(player->port(), -1);
    }
    setMobileLogFile("", 0, -1);
    const std::string written = talvo::test::readFile(log + "_0.log");
    EXPECT_NE(written.find("getStream OK"), std::string::npos);
    EXPECT_EQ(written.find(kPassword), std::string::npos) << "a log holds the password";
}

TEST_F(LivePlayerTest, FailingRecordingWriteStopsWithReasonOne)
{
    if (!talvo::test::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    talvo::platform::gl::OffscreenView view(320, 240);
    auto player = makePlayer(kPassword, 5);
    player->attachWindow(&view);
    ASSERT_EQ(player->play(), 1);
    player->setPlayerStatus(PLAYER_PLAYING);
    ASSERT_TRUE(player->startRecordToPath("/dev/full", 0));
    ASSERT_TRUE(waitUntil([&] { return m_adapter.recordStops == 1; }));
    EXPECT_EQ(m_adapter.lastRecordError.load(), 1);
    EXPECT_FALSE(player->isRecording());
    const auto events = m_adapter.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "recordStop 5 1"), events.end());
}

TEST_F(LivePlayerTest, FailedLoginLeavesNoHandles)
{
    talvo::platform::gl::OffscreenView view(320, 240);
    auto player = makePlayer("wrong-password");
    player->attachWindow(&view);
    const int result = player->play();
    EXPECT_NE(result, 1);
    EXPECT_FALSE(player->hasRealPlay());
    // Tried once: logging in again is for a login the SDK says is gone, not
    // for one the device refused (each try counts toward its lock).
    EXPECT_EQ(m_device->loginsRefused(), 1u);
    // A second attempt logs in again rather than using a stale handle.
    EXPECT_NE(player->play(), 1);
    EXPECT_EQ(m_device->loginsRefused(), 2u);
    EXPECT_EQ(m_device->loginsAccepted(), 0u);
}

// The app keeps a device's refusal of an entry's credentials; two plays
// queued one after another for one action (the window's task thread runs
// them in turn) reach the refusing device once: the second asks the gate
// right before its login and fails with the kept code, as the first was
// refused. Taken away (a person's new try), the refusal no longer holds a
// play back.
TEST_F(LivePlayerTest, PlaysQueuedForOneActionReachARefusingDeviceOnce)
{
    struct Kept {
        std::mutex lock;
        std::map<std::string, std::pair<int32_t, std::string>> byDevice;  // code, refused password
    };
    auto kept = std::make_shared<Kept>();
    LiveLoginGate gate;
    gate.keptRefusal = [kept](const TagLoginDeviceInfo& info) -> std::optional<int32_t> {
        std::lock_guard<std::mutex> lock(kept->lock);
        auto it = kept->byDevice.find(info.strDeviceID);
        if (it == kept->byDevice.end() || it->second.second != info.strPassword) return std::nullopt;
        return it->second.first;
    };
    gate.noteOutcome = [kept](const TagLoginDeviceInfo& info, int32_t errorCode) {
        std::lock_guard<std::mutex> lock(kept->lock);
        if (errorCode != 0) kept->byDevice[info.strDeviceID] = {errorCode, info.strPassword};
        else kept->byDevice.erase(info.strDeviceID);
    };
    setLiveLoginGate(gate);
    struct Ungate {
        ~Ungate() { setLiveLoginGate(LiveLoginGate{}); }
    } ungate;

    talvo::platform::gl::OffscreenView view(320, 240);
    std::unique_ptr<DirectRTPlayer> made = makePlayer("wrong-password", 3);
    DirectRTPlayer* raw = made.get();
    Talvo::Memory::TSharedPtr<IPlayer> player(made.release());
    const std::string key = raw->getCamera()->getIdentify();
    raw->attachWindow(&view);
    TaskProcessCenter center;
    auto queuePlay = [&] {
        auto* play = new PlayTask;
        play->bind(player, key, nullptr, true);
        center.addTask(play);
    };
    queuePlay();
    queuePlay();
    ASSERT_TRUE(waitUntil([&] { return m_adapter.results == 2; }));
    EXPECT_EQ(m_device->loginsRefused(), 1u);
    const auto results = m_adapter.resultEvents();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[0], "result 3 1 0");
    EXPECT_EQ(results[1], results[0]) << "the second play fails with the kept code";
    EXPECT_EQ(raw->getPlayerStatus(), PLAYER_FAILED);

    {
        std::lock_guard<std::mutex> lock(kept->lock);
        kept->byDevice.clear();
    }
    queuePlay();
    ASSERT_TRUE(waitUntil([&] { return m_adapter.results == 3; }));
    EXPECT_EQ(m_device->loginsRefused(), 2u);
    EXPECT_EQ(m_device->loginsAccepted(), 0u);
    raw->detachWindow();
    raw->removeListenerIfExist();
}

// Players dropped while the device's data, the engine's frames and the
// registry lookups are all under way: the destructor detaches the port and
// closes the stream and the login, and no callback reaches a freed player.
TEST_F(LivePlayerTest, PlayersDroppedWhileDataArrives)
{
    constexpr int kPlayers = 8;
    std::vector<std::unique_ptr<talvo::platform::gl::OffscreenView>> views;
    for (int i = 0; i < kPlayers; ++i) views.push_back(std::make_unique<talvo::platform::gl::OffscreenView>(320, 240));
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<DirectRTPlayer>> players;
        for (int i = 0; i < kPlayers; ++i) {
            players.push_back(makePlayer(kPassword, i));
            players.back()->attachWindow(views[i].get());
            ASSERT_EQ(players.back()->play(), 1) << i;
        }
        ASSERT_TRUE(waitUntil([&] { return views[kPlayers - 1]->presentCount() > 0; }));
        const long firstPort = players.front()->port();
        players.clear();
        long port = -1;
        ASSERT_EQ(PLAY_GetFreePort(&port), 1);
        EXPECT_EQ(port, firstPort) << "a dropped player's port was left behind";
        PLAY_ReleasePort(port);
    }
}

namespace {

// PSNR of the luma of two RGBA pictures of one size (the colour planes are
// upsampled differently by the renderer and by ffmpeg's scaler).
double psnr(const std::vector<uint8_t>& a, const uint8_t* b, size_t pixels)
{
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) {
        auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
        const double d = luma(&a[i * 4]) - luma(b + i * 4);
        sum += d * d;
    }
    const double mse = sum / pixels;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// The last picture on the view is one of the clip's frames as ffmpeg decodes
// it.
TEST_F(LivePlayerTest, PictureMatchesTheDecodedClip)
{
    talvo::platform::gl::OffscreenView view(320, 240);
    auto player = makePlayer();
    player->attachWindow(&view);
    ASSERT_EQ(player->play(), 1);
    ASSERT_TRUE(waitUntil([&] { return view.presentCount() >= 15; }));
    player->setPlayerStatus(PLAYER_PLAYING);
    talvo::test::TempDir dir("psnr");
    const std::string jpeg = dir.file("shot.jpg");
    ASSERT_TRUE(player->snapShotToPath(jpeg));
    EXPECT_EQ(player->stop(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const talvo::platform::gl::Image shown = view.lastImage();
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 240);
    const std::string shotRaw = dir.file("shot.rgba");
    ASSERT_EQ(talvo::test::runCommand("ffmpeg -hide_banner -loglevel error -y -i '" + jpeg +
                                      "' -f rawvideo -pix_fmt rgba '" + shotRaw + "'")
                  .status,
              0);
    const std::string shotBytes = talvo::test::readFile(shotRaw);
    ASSERT_EQ(shotBytes.size(), 320u * 240u * 4u);
    const std::vector<uint8_t> shot(shotBytes.begin(), shotBytes.end());

    const std::string raw = dir.file("frames.rgba");
    const auto decoded = talvo::test::runCommand("ffmpeg -hide_banner -loglevel error -y -i '" + m_clip +
                                                 "' -f rawvideo -pix_fmt rgba '" + raw + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    const std::string frames = talvo::test::readFile(raw);
    const size_t frameBytes = 320 * 240 * 4;
    ASSERT_GE(frames.size(), frameBytes);
    double best = 0, bestShot = 0;
    for (size_t offset = 0; offset + frameBytes <= frames.size(); offset += frameBytes) {
        const auto* frame = reinterpret_cast<const uint8_t*>(frames.data()) + offset;
        best = std::max(best, psnr(shown.rgba, frame, 320 * 240));
        bestShot = std::max(bestShot, psnr(shot, frame, 320 * 240));
    }
    EXPECT_GE(best, 30.0);
    EXPECT_GE(bestShot, 35.0) << "the snapshot";
    player->detachWindow();
}

// A stream whose picture size changes midway: one notification per size.
TEST_F(LivePlayerTest, ResolutionChangesAreReportedOncePerSize)
{
    const std::string small =
        talvo::test::mediaFixture("player-live-160x120.h264",
                                  "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 25 -c:v libx264 "
                                  "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
    talvo::test::TempDir dir("resize");
    const std::string both = dir.file("both.h264");
    ASSERT_TRUE(talvo::test::writeFile(both, talvo::test::readFile(m_clip) + talvo::test::readFile(small)));
    talvo::demo::DeviceOptions options = deviceOptions(both);
    options.liveFramesPerOpen = 75;  // one pass: 50 frames of 320x240, then 25 of 160x120
    options.mainClip = {both, 320, 240, 25};
    talvo::demo::DemoDevice device(options);
    ASSERT_TRUE(device.start());
    auto camera = new CDirectRTCamera;
    camera->m_loginInfo = loginInfo(device, deviceId("resize"));
    DirectRTPlayer player;
    player.setListener(&m_adapter);
    player.setIndex(1);
    player.setCamera(camera);
    talvo::platform::gl::OffscreenView view(320, 240);
    player.attachWindow(&view);
    ASSERT_EQ(player.play(), 1);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.resolutions >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_adapter.resolutions.load(), 2);
    std::vector<std::string> sizes;
    for (const std::string& e : m_adapter.events())
        if (e.rfind("resolution", 0) == 0) sizes.push_back(e);
    EXPECT_EQ(sizes, (std::vector<std::string>{"resolution 320x240", "resolution 160x120"}));
    player.stop();
    player.detachWindow();
}

// The device work of a window as tasks on the task threads: play and stop
// under the camera's key, results through the listener.
TEST_F(LivePlayerTest, PlayAndStopAsTasks)
{
    talvo::platform::gl::OffscreenView view(320, 240);
    std::unique_ptr<DirectRTPlayer> made = makePlayer(kPassword, 3);
    DirectRTPlayer* raw = made.get();
    Talvo::Memory::TSharedPtr<IPlayer> player(made.release());
    const std::string key = raw->getCamera()->getIdentify();
    EXPECT_EQ(key.rfind("deviceIdplayer-live-", 0), 0u);
    raw->attachWindow(&view);
    TaskProcessCenter center;
    auto* play = new PlayTask;
    play->bind(player, key, nullptr, true);
    center.addTask(play);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.results == 1 && view.presentCount() > 3; }));
    EXPECT_EQ(m_adapter.resultEvents().front(), "result 3 1 0");
    EXPECT_EQ(raw->getPlayerStatus(), PLAYER_PLAYING);
    EXPECT_TRUE(raw->isDoByTask());
    auto* stop = new StopTask;
    stop->bind(player, key, nullptr, true);
    center.addTask(stop);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.results == 2; }));
    EXPECT_EQ(raw->getPlayerStatus(), PLAYER_STOPPED);
    EXPECT_FALSE(raw->hasRealPlay());
    raw->detachWindow();
    raw->removeListenerIfExist();
}

// The camera stays the window's to read while a task thread opens its
// stream: the login mode goes to the login alone, the camera's description
// is left as it was (the window copies it at any time, e.g. for the page).
TEST_F(LivePlayerTest, TaskOpeningTheStreamLeavesTheCameraUnwritten)
{
    talvo::platform::gl::OffscreenView view(320, 240);
    std::unique_ptr<DirectRTPlayer> made = makePlayer(kPassword, 2);
    DirectRTPlayer* raw = made.get();
    Talvo::Memory::TSharedPtr<IPlayer> player(made.release());
    const auto* camera = dynamic_cast<const CDirectRTCamera*>(raw->getCamera());
    ASSERT_NE(camera, nullptr);
    const std::string key = camera->getIdentify();
    raw->attachWindow(&view);
    TaskProcessCenter center;
    auto* play = new PlayTask;
    play->bind(player, key, nullptr, true);
    center.addTask(play);
    // The main thread copies the camera while the task logs in.
    int copies = 0;
    bool copiedUseThread = false;
    while (m_adapter.results.load() == 0 && copies < 100000) {
        const auto copy = std::dynamic_pointer_cast<DirectRTCamera>(getOCamera(camera));
        ASSERT_NE(copy, nullptr);
        copiedUseThread = copiedUseThread || copy->loginDeviceInfo.useThread;
        ++copies;
        std::this_thread::yield();
    }
    ASSERT_TRUE(waitUntil([&] { return m_adapter.results == 1; }));
    EXPECT_EQ(m_adapter.resultEvents().front(), "result 2 1 0");
    EXPECT_TRUE(raw->isDoByTask());
    EXPECT_TRUE(raw->hasRealPlay());
    EXPECT_FALSE(camera->m_loginInfo.useThread);
    EXPECT_FALSE(copiedUseThread);
    auto* stop = new StopTask;
    stop->bind(player, key, nullptr, true);
    center.addTask(stop);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.results == 2; }));
    raw->detachWindow();
    raw->removeListenerIfExist();
}

// A window's player stopped and opened again (a window returning from fast
// playback): the device stamps every frame with the same time, as the last
// run's pictures had, and the new run's first picture still counts as played.
TEST_F(LivePlayerTest, StreamOpenedAgainIsPlayedAgain)
{
    talvo::platform::gl::OffscreenView view(320, 240);
    auto player = makePlayer();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        player->attachWindow(&view);
        EXPECT_FALSE(player->isStreamPlayed()) << "no picture yet on the new port";
        player->setDoByTask(true);
        ASSERT_EQ(player->play(), 1);
        player->setPlayerStatus(PLAYER_PLAYING);
        const int shown = view.presentCount();
        ASSERT_TRUE(waitUntil([&] { return m_adapter.streamPlayed == run && view.presentCount() > shown + 3; }))
            << m_adapter.streamPlayed.load();
        EXPECT_TRUE(player->isStreamPlayed());
        EXPECT_NE(player->getCurTime(), 0);
        EXPECT_EQ(player->stop(), 1);
        player->detachWindow();
        EXPECT_FALSE(player->isStreamPlayed());
    }
    EXPECT_EQ(m_adapter.streamPlayed.load(), 2);
    player->removeListenerIfExist();
}

namespace {

// Holds the network SDK's disconnect notices back: while armed, the notice
// of the armed device's lost login waits in the listener, and the notices
// after it wait behind it on the SDK's one notice thread. Attached to the
// process's logins once (listeners stay for good); unarmed it lets all go.
class NoticeHold : public ILoginListener {
public:
    static NoticeHold& instance()
    {
        static NoticeHold* hold = [] {
            auto* made = new NoticeHold;
            CLoginManager::instance()->attachListener(made);
            return made;
        }();
        return *hold;
    }
    void arm(const std::string& deviceId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = deviceId;
        m_holding = false;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_device.clear();
        }
        m_changed.notify_all();
    }
    // Until the armed device's notice is held (false after 10 s).
    bool holding()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_holding; });
    }
    // How many disconnect notices of the device were heard.
    int heard(const std::string& deviceId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_heard.begin(), m_heard.end(), deviceId));
    }
    void onDisConnect(const char*, int, const char* deviceId) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (deviceId != nullptr) m_heard.push_back(deviceId);
        if (m_device.empty() || deviceId == nullptr || m_device != deviceId) return;
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_device.empty(); });
    }
    bool onDeviceRealLogin(const LoginInfo*, const LoginHandle*, const char*) override { return true; }
    void onBeforeLogout(const char*) override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_device;
    bool m_holding = false;
    std::vector<std::string> m_heard;
};

}  // namespace

// A device stopped and, at once, a new one of the same name started on the
// same address and port, or none: the old device's login stays shared
// (idle) until the SDK's notice of its lost connection is handled, which on
// a loaded machine comes late (here it is held back). The play given that
// login (live, or playback of the new device's records) drops it and logs
// in again: it plays the new device, or reports the failed login when there
// is none. The notice, when it comes, ends the old login; the device's
// users (the app, which stops the device's windows) hear it only when the
// device did not come back.
TEST_F(LivePlayerTest, APlayGivenTheLoginOfAStoppedDeviceLogsInAgain)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::ScopedTimeZone zone("UTC");  // the device's record times are UTC
    struct Case {
        const char* name;
        bool comesBack;
        bool playback;
    };
    for (const Case& c :
         {Case{"a new device of the same name, live", true, false},
          Case{"a new device of the same name, playback", true, true}, Case{"no device", false, false}}) {
        SCOPED_TRACE(c.name);
        NoticeHold& hold = NoticeHold::instance();
        struct Release {
            NoticeHold& hold;
            ~Release() { hold.release(); }
        } released{hold};
        // A login whose notice is held first, so that the later notices queue.
        talvo::demo::DemoDevice blocker(deviceOptions(m_clip));
        ASSERT_TRUE(blocker.start());
        TagLoginDeviceInfo blockerInfo = loginInfo(blocker, deviceId("blocker"));
        std::string server;
        LoginHandle blocked = GetDeviceHandle(blockerInfo, server);
        ASSERT_NE(blocked.handle, 0);
        hold.arm(blockerInfo.strDeviceID);
        blocker.stop();
        ASSERT_TRUE(hold.holding()) << "the blocker's disconnect notice never came";

        // The first device played and stopped: its login is idle, kept shared.
        const std::string id = deviceId("same-name");
        const uint16_t port = m_device->port();
        talvo::platform::gl::OffscreenView view(320, 240);
        auto makeSameName = [&] {
            auto camera = new CDirectRTCamera;
            camera->m_loginInfo = loginInfo(*m_device, id);
            auto player = std::make_unique<DirectRTPlayer>();
            player->setListener(&m_adapter);
            player->setCamera(camera);
            player->setDoByTask(true);
            return player;
        };
        {
            auto first = makeSameName();
            ASSERT_EQ(first->play(), 1);
            EXPECT_EQ(first->stop(), 1);
        }
        const LoginHandle old = CLoginManager::instance()->getLoginHandle(id.c_str());
        CLoginManager::instance()->release(id.c_str());
        ASSERT_NE(old.handle, 0);

        // The device goes (and a new one takes its address and port); the
        // client has seen the connection close, the SDK's notice is held.
        m_device->stop();
        talvo::demo::DeviceOptions options = c.playback ? recordingDeviceOptions() : deviceOptions(m_clip);
        options.port = port;
        m_device = std::make_unique<talvo::demo::DemoDevice>(options);
        if (c.comesBack) ASSERT_TRUE(m_device->start());
        ASSERT_TRUE(waitUntil([&] {
            uint32_t online = 1;
            int32_t returned = 0;
            return CLIENT_QueryDevState(old.handle, QX_DEVSTATE_ONLINE, reinterpret_cast<char*>(&online), 4,
                                        &returned, 0) &&
                   online == 0;
        })) << "the client never saw the old connection close";

        std::unique_ptr<StreamPlayer> second;
        if (c.playback) {
            auto camera = new CDirectPBCamera;
            camera->m_loginInfo = loginInfo(*m_device, id);
            camera->m_startTime = utc(2026, 3, 14, 9, 0, 0);
            camera->m_endTime = camera->m_startTime + 60;
            second = std::make_unique<CDirectPBPlayer>();
            second->setListener(&m_adapter);
            second->setCamera(camera);
            second->setDoByTask(true);
        } else {
            second = makeSameName();
        }
        second->attachWindow(&view);
        if (c.comesBack) {
            EXPECT_EQ(second->play(), 1) << "the play took the dead login";
            EXPECT_TRUE(waitUntil([&] { return view.presentCount() > 3; })) << "no picture from the new device";
            EXPECT_EQ(m_device->loginsAccepted(), 1u) << "the play did not log in to the new device";
        } else {
            const int result = second->play();
            EXPECT_NE(result, 1);
            EXPECT_NE(result, static_cast<int>(NET_OPEN_CHANNEL_ERROR)) << "the play's start on the dead login";
            EXPECT_FALSE(dynamic_cast<DirectRTPlayer&>(*second).hasRealPlay());
        }
        EXPECT_EQ(second->stop(), 1);
        second->detachWindow();
        EXPECT_EQ(CLoginManager::instance()->getRefCount(id.c_str()), 0) << "the play kept a reference";

        hold.release();
        EXPECT_TRUE(waitUntil([&] {
            uint32_t online = 0;
            int32_t returned = 0;
            return !CLIENT_QueryDevState(old.handle, QX_DEVSTATE_ONLINE, reinterpret_cast<char*>(&online), 4,
                                         &returned, 0) &&
                   CLIENT_GetLastError() == NET_INVALID_HANDLE;
        })) << "the old login was never logged out";
        if (c.comesBack)
            EXPECT_EQ(hold.heard(id), 0) << "the device's users were told it is gone while it plays again";
        else
            EXPECT_EQ(hold.heard(id), 1) << "the device's users were not told it is gone";
        EXPECT_EQ(hold.heard(blockerInfo.strDeviceID), 1);
        ReleaseDeviceHandle(blocked);
    }
}

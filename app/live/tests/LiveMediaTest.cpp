// Snapshots and local recording of the live page against the demo device:
// bursts on the platform clock into the captures folder, two single shots
// within one second keeping both pictures, a burst ending silently when the
// stream stops, the free-space limit of a recording and the recording read
// back with our stream parser and judged by ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/core/QXConfigration.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/QXRecordVideoManager.h"
#include "app/live/QXSnapshotManager.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "media/streamparser/StreamParser.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLContext.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

bool liveMediaHaveGL()
{
    static const bool have = talvo::platform::gl::GLContext::create() != nullptr;
    return have;
}

std::string liveProbe(const std::string& path)
{
    return talvo::test::runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                   "-of csv=p=0 '" + path + "'")
        .output;
}

// The H.264 of a recording from its first key frame, by our stream parser.
std::string liveVideoOf(const std::string& recording)
{
    std::string out;
    SP_HANDLE h = SP_CreateStreamParser(0);
    if (h == nullptr) return out;
    std::string bytes = recording;
    bool started = false;
    auto drain = [&] {
        SP_FRAME_INFO frame;
        while (SP_GetOneFrame(h, &frame) == 0) {
            if (frame.nType != SP_FRAME_TYPE_VIDEO) continue;
            if (!started && frame.nSubType != SP_FRAME_SUB_TYPE_VIDEO_I) continue;
            started = true;
            out.append(reinterpret_cast<const char*>(frame.pFrameBody), frame.nFrameBodyLength);
        }
    };
    SP_ParseData(h, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    drain();
    SP_FlushBuffer(h);
    drain();
    SP_Destroy(h);
    return out;
}

// The frame hashes of ffmpeg's framemd5, one per frame.
std::vector<std::string> frameHashes(const std::string& path)
{
    const auto text =
        talvo::test::judgeOutput("ffmpeg -v error -i '" + path + "' -map 0:v -f framemd5 - 2>/dev/null").output;
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
}

// The best luma PSNR of the picture against any frame of ffmpeg's decode of
// the clip (100 for identical planes).
double bestPsnr(const std::string& clip, const std::string& picture, const std::string& log)
{
    talvo::test::runCommand("ffmpeg -v error -i '" + clip + "' -loop 1 -i '" + picture +
                            "' -lavfi \"[1:v]format=yuv420p[b];[0:v][b]psnr=stats_file=" +
                            log + ":shortest=1\" -f null - 2>/dev/null");
    std::istringstream lines(talvo::test::readFile(log));
    double best = -1;
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("psnr_y:");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 7, line.find(' ', at) - at - 7);
        best = std::max(best, value == "inf" ? 100.0 : std::atof(value.c_str()));
    }
    return best;
}

class LiveMediaTest : public LivePageTest {
protected:
    void SetUp() override
    {
        if (!liveMediaHaveGL()) GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";
        if (!talvo::test::haveProgram("ffmpeg") || !talvo::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        m_clip = talvo::test::clipFixture(320, 180, 25, 250);
        ASSERT_FALSE(m_clip.empty());
        m_device = std::make_unique<talvo::demo::DemoDevice>(liveDemoOptions(m_clip));
        ASSERT_TRUE(m_device->start());
        show();
    }
    void TearDown() override
    {
        QXRecordVideoManager::setFreeSpaceSource({});
        if (m_device && m_delegateUp) {
            if (auto* manager = page().getLivemanager()) manager->closeAll();
            waitLive([&] { return m_device->liveStreamCount() == 0; }, 10);
        }
        forgetLiveDevices();
        LivePageTest::TearDown();
        if (m_device) m_device->stop();
    }
    void playDemo()
    {
        // One device name for every test: the login to the last test's
        // device (stopped with it) may still be kept when the next test
        // plays, and the play must not take it.
        const auto ch = addLiveDemo("live-media-demo", m_device->port(), "admin", "admin", 1)->m_Channels[0];
        m_delegateUp = true;
        grid().setCellSeleted(0);
        manager().previewWithChannel(ch);
        // The play starts once the window is bound (a process's first render).
        ASSERT_TRUE(windowsBound()) << "window 0 was not bound to its view";
        ASSERT_TRUE(waitLive([&] { return grid().isStreamPlayed(0) && grid().getPlayerStatus(0) == 0; }));
    }
    QXLivePreviewManager& manager() { return *page().getLivemanager(); }
    // The shot in hand has ended (the overlay is gone).
    static bool idle() { return !QXHudPrecess::sharedInstance().HUD(); }
    static std::vector<std::string> files(const std::string& folder)
    {
        std::vector<std::string> out;
        if (!std::filesystem::exists(folder)) return out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool snapshotPress() { return page().QXLivePreviewViewController::onClickSnapshotButton(); }

    std::string m_clip;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    bool m_delegateUp = false;
};

TEST_F(LiveMediaTest, BurstOfThreeIsOneSecondApartOnThePlatformClock)
{
    playDemo();
    QXConfigration::shareInstance().setNSnapshot(3);
    const std::string captures = QXFolderPath::capturesFolder();
    ASSERT_TRUE(snapshotPress());
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 1 && idle(); }));
    // A second press during the burst does nothing.
    ASSERT_TRUE(snapshotPress());
    ASSERT_TRUE(waitLive(idle));
    run("advance 0.9");
    ASSERT_TRUE(waitLive(idle));
    EXPECT_EQ(files(captures).size(), 1u) << "the next shot waits one second";
    run("advance 0.1");
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 2 && idle(); }));
    run("advance 1");
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 3 && idle(); }));
    run("advance 3");
    ASSERT_TRUE(waitLive(idle));
    const auto shots = files(captures);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(manager().snapshotManager()->snapShotWndIndex(), -1);
    EXPECT_EQ(manager().snapshotManager()->snapshotsLeft(), 0);
    for (const auto& f : shots) {
        EXPECT_TRUE(std::regex_match(f, std::regex("[0-9]{14}(_[0-9]+)?\\.jpg"))) << f;
        EXPECT_EQ(liveProbe(captures + "/" + f), "mjpeg,320,180\n") << f;
        // The picture is one of the clip's frames (judged on luma: the
        // picture's sub-sampled chroma holds the average to about 34 dB).
        EXPECT_GE(bestPsnr(m_clip, captures + "/" + f, m_dir.file(f + ".psnr")), 35.0) << f;
    }
}

TEST_F(LiveMediaTest, TwoSinglePressesInOneSecondKeepTwoPictures)
{
    playDemo();
    QXConfigration::shareInstance().setNSnapshot(1);
    const std::string captures = QXFolderPath::capturesFolder();
    const double before = fd::now().since1970;
    ASSERT_TRUE(snapshotPress());
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 1 && idle(); }));
    // One picture, then the main thread held for half a second.
    EXPECT_NEAR(fd::now().since1970 - before, 0.5, 0.05);
    ASSERT_TRUE(snapshotPress());
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 2 && idle(); }));
    const auto shots = files(captures);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(std::set<std::string>(shots.begin(), shots.end()).size(), 2u);
    for (const auto& f : shots) EXPECT_EQ(liveProbe(captures + "/" + f), "mjpeg,320,180\n") << f;
    // Named by the second: the same stamp is told apart by "_1".
    if (shots[0].substr(0, 14) == shots[1].substr(0, 14)) EXPECT_EQ(shots[1].substr(14), "_1.jpg");
}

// What a person sees of a snapshot and a recording: a tip that the picture
// was saved, a record button that shows a stop while the selected window
// records (both strips, following the selection), and a tip when the
// recording is saved.
TEST_F(LiveMediaTest, SnapshotAndRecordingShowTheirState)
{
    playDemo();
    QXConfigration::shareInstance().setNSnapshot(1);
    ASSERT_TRUE(snapshotPress());
    ASSERT_TRUE(waitLive([&] { return files(QXFolderPath::capturesFolder()).size() == 1 && idle(); }));
    EXPECT_NE(driver.screen().find("\"preview_snapshot_saved\""), std::string::npos) << driver.screen();
    run("advance 2");
    EXPECT_EQ(driver.screen().find("\"preview_snapshot_saved\""), std::string::npos) << "the tip goes";

    const std::string recordOff = "image=livepreview_softkey_record_n", recordOn = "image=livepreview_softkey_recording_n";
    EXPECT_NE(driver.screen().find(recordOff), std::string::npos) << driver.screen();
    ASSERT_TRUE(page().QXLivePreviewViewController::onClickRecordVideoButton());
    ASSERT_TRUE(grid().isRecording(0));
    EXPECT_NE(driver.screen().find(recordOn), std::string::npos) << driver.screen();
    // Another window tapped: its button offers to record; back: the stop.
    auto tapWindow = [&](int w) {
        auto* cell = grid().getWindow(w);
        ASSERT_TRUE(cell);
        // Near the corner: the middle of an empty window is its open button.
        const ui::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        run("tap " + std::to_string(int(r.x() + 10)) + "," + std::to_string(int(r.y() + 10)));
        run("advance 0.5");
    };
    tapWindow(1);
    EXPECT_NE(driver.screen().find(recordOff), std::string::npos) << driver.screen();
    tapWindow(0);
    EXPECT_NE(driver.screen().find(recordOn), std::string::npos) << driver.screen();
    run("rotate landscape-left");
    run("advance 0.5");
    EXPECT_NE(driver.screen().find("image=horizontal_livepreview_recording_n"), std::string::npos) << driver.screen();
    run("rotate portrait");
    run("advance 0.5");

    ASSERT_TRUE(page().QXLivePreviewViewController::onClickRecordVideoButton());
    EXPECT_FALSE(grid().isRecording(0));
    ASSERT_TRUE(waitLive([&] { return driver.screen().find("\"pb_record_finish\"") != std::string::npos; }))
        << driver.screen();
    EXPECT_NE(driver.screen().find(recordOff), std::string::npos) << driver.screen();
    EXPECT_EQ(driver.screen().find(recordOn), std::string::npos) << driver.screen();
}

TEST_F(LiveMediaTest, BurstEndsSilentlyWhenTheStreamStops)
{
    playDemo();
    QXConfigration::shareInstance().setNSnapshot(5);
    const std::string captures = QXFolderPath::capturesFolder();
    ASSERT_TRUE(snapshotPress());
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 1 && idle(); }));
    run("advance 1");
    ASSERT_TRUE(waitLive([&] { return files(captures).size() == 2 && idle(); }));
    grid().stopVideoAsync(0);
    ASSERT_TRUE(waitLive([&] { return !grid().isStreamPlayed(0) && m_device->liveStreamCount() == 0; }));
    run("advance 1");
    ASSERT_TRUE(waitLive(idle));
    run("advance 2");
    EXPECT_EQ(files(captures).size(), 2u);
    EXPECT_EQ(manager().snapshotManager()->snapshotsLeft(), 0);
    EXPECT_EQ(driver.screen().find("preview_snapshot_failed"), std::string::npos) << driver.screen();
}

// Two quick presses of record: a recording that got none of the stream
// leaves no empty file (nor its picture) for the local files list.
TEST_F(LiveMediaTest, RecordingStoppedBeforeItsFirstFrameLeavesNoFile)
{
    playDemo();
    const std::string videos = QXFolderPath::videosFolder();
    // The stream holds still (what was under way has come) while the two
    // presses run, so that nothing of it reaches the recording.
    m_device->setSilent(true);
    waitLive([] { return false; }, 1);
    ASSERT_TRUE(page().QXLivePreviewViewController::onClickRecordVideoButton());
    page().QXLivePreviewViewController::onClickRecordVideoButton();
    EXPECT_FALSE(grid().isRecording(0));
    m_device->setSilent(false);
    waitLive([] { return false; }, 1);
    const auto left = files(videos);
    for (const std::string& name : left) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dav") == 0)
            EXPECT_GT(std::filesystem::file_size(videos + "/" + name), 0u) << name;
    }
    const bool anyVideo = std::any_of(left.begin(), left.end(), [](const std::string& n) {
        return n.find(".dav") != std::string::npos;
    });
    if (!anyVideo) EXPECT_TRUE(left.empty()) << left[0];
}

TEST_F(LiveMediaTest, RecordingRespectsTheSpaceLimitAndHoldsAConsecutiveRunOfTheClip)
{
    playDemo();
    const std::string videos = QXFolderPath::videosFolder();
    QXRecordVideoManager::setFreeSpaceSource([] { return QXRecordVideoManager::kLowSpace; });
    ASSERT_TRUE(page().QXLivePreviewViewController::onClickRecordVideoButton());
    run("advance 0.2");
    EXPECT_NE(driver.screen().find("\"StorageLowSpace\""), std::string::npos) << driver.screen();
    EXPECT_TRUE(files(videos).empty());
    EXPECT_FALSE(grid().isRecording(0));
    run("advance 1.5");

    QXRecordVideoManager::setFreeSpaceSource([] { return QXRecordVideoManager::kLowSpace + 1; });
    ASSERT_TRUE(page().QXLivePreviewViewController::onClickRecordVideoButton());
    EXPECT_TRUE(grid().isRecording(0));
    const auto started = std::chrono::steady_clock::now();
    waitLive([] { return false; }, 3);
    // Stopping works even when the space has run low meanwhile.
    QXRecordVideoManager::setFreeSpaceSource([] { return int64_t{0}; });
    ASSERT_TRUE(page().QXLivePreviewViewController::onClickRecordVideoButton());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(grid().isRecording(0));
    ASSERT_TRUE(waitLive([&] { return files(videos).size() == 2; }));

    const auto recorded = files(videos);
    const std::string stem = recorded[0].substr(0, recorded[0].size() - 4);
    ASSERT_EQ(recorded[0], stem + ".dav");
    ASSERT_EQ(recorded[1], stem + ".jpg");
    EXPECT_EQ(liveProbe(videos + "/" + stem + ".jpg"), "mjpeg,320,180\n");

    const std::string h264 = liveVideoOf(talvo::test::readFile(videos + "/" + stem + ".dav"));
    ASSERT_FALSE(h264.empty());
    ASSERT_TRUE(talvo::test::writeFile(m_dir.file("record.h264"), h264));
    const auto got = frameHashes(m_dir.file("record.h264"));
    const auto clip = frameHashes(m_clip);
    ASSERT_FALSE(got.empty());
    ASSERT_FALSE(clip.empty());
    // A consecutive run of the clip's frames (the clip loops).
    auto at = std::find(clip.begin(), clip.end(), got[0]);
    ASSERT_NE(at, clip.end());
    size_t k = static_cast<size_t>(at - clip.begin());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], clip[(k + i) % clip.size()]) << "frame " << i;
    // Frames from the first key frame on; the clip has a key frame a second.
    // A loaded machine may hold up to a second of the stream when the
    // recording starts and catch up while it runs.
    EXPECT_LE(static_cast<double>(got.size()), 25 * (seconds + 1));
    EXPECT_GE(static_cast<double>(got.size()), 25 * (seconds - 1.5) - 2);
}

// Names by the second: a stem taken by any of the extensions goes on to
// "_1", "_2", ... (a recording and its thumbnail keep one stem).
TEST(LiveMediaNamesTest, TakenStemsGetTheNextNumber)
{
    talvo::test::TempDir dir("live-names");
    const std::string f = dir.path();
    const std::string s = "20261214021500";
    struct Case {
        std::vector<std::string> present;
        std::vector<const char*> extensions;
        std::string want;
    } cases[] = {
        {{}, {".jpg"}, s},
        {{s + ".jpg"}, {".jpg"}, s + "_1"},
        {{s + ".jpg", s + "_1.jpg"}, {".jpg"}, s + "_2"},
        {{s + ".dav"}, {".dav", ".jpg"}, s + "_1"},
        {{s + ".jpg"}, {".dav", ".jpg"}, s + "_1"},
        {{s + ".dav", s + "_1.jpg"}, {".dav", ".jpg"}, s + "_2"},
        {{"20261214021459.jpg"}, {".jpg"}, s},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        for (const auto& name : c.present) ASSERT_TRUE(talvo::test::writeFile(f + "/" + name, "x"));
        std::string got;
        if (c.extensions.size() == 1) got = QXSnapshotManager::freeStem(f, s, {c.extensions[0]});
        else got = QXSnapshotManager::freeStem(f, s, {c.extensions[0], c.extensions[1]});
        EXPECT_EQ(got, f + "/" + c.want) << c.present.size() << " present";
    }
}

// A burst takes one shot a second: the next waits out the rest of the
// second the last one started in, or a tenth of a second when it took a
// second or more, or when the millisecond tick went back.
TEST(SnapshotBurst, NextShotWaitsOutTheSecond)
{
    struct Case {
        uint64_t start, now;
        double want;
    } cases[] = {
        {5000, 5000, 1.0}, {5000, 5300, 0.7}, {5000, 5999, 0.001},
        {5000, 6000, 0.1}, {5000, 9000, 0.1}, {5000, 4990, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QXSnapshotManager::nextShotDelay(c.start, c.now), c.want) << c.start << " " << c.now;
}

}  // namespace
}  // namespace talvo::app::test

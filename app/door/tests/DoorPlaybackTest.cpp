// The door playback screen on a recording packed by the demo device's
// packager: it plays at once (frames rising, the base name in the tool
// bar, the file's times in the slider bar), pauses and resumes, steps the
// speed down 1/2, 1/4, 1/8 and back to 1 with the speed picture, seeks,
// coalesces quick seeks from other threads onto the main thread, ends with
// the replay button, stops in the background, and snapshots into the door
// capture folder.
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/core/QXHudPrecess.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorPlaybackVideoController.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/tests/ShellFixture.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/PlayWindow.h"
#include "media/streampackage/StreamPackage.h"
#include "platform/driver/Driver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLContext.h"
#include "platform/media/DrawableLayer.h"
#include "platform/ui/Controls.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

bool playbackHaveGL()
{
    static const bool have = talvo::platform::gl::GLContext::create() != nullptr;
    return have;
}

class DoorPlaybackTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (!playbackHaveGL()) GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";
    }
    bool until(const std::function<bool()>& done, double realSeconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(realSeconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            run("advance 0.1");
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A ten-second recording in the door video folder: ffmpeg's H.264 of
    // 320x240 at 25 fps packed by our container packager, each frame dated
    // 2024-01-01 08:00:00 plus its second.
    std::string makeRecording()
    {
        const std::string clip = m_clip = talvo::test::clipFixture(320, 240, 25, 250);
        if (clip.empty()) return {};
        std::vector<std::string> units = talvo::demo::splitAccessUnits(talvo::test::readFile(clip));
        std::string out;
        SGCreateParam param{};
        param.size = sizeof param;
        param.user = &out;
        param.output = [](SGOutputData* data, void* user) {
            static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data->data), data->length);
        };
        SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &param);
        if (!h) return {};
        SG_CreateHeader(h);
        for (size_t i = 0; i < units.size(); ++i) {
            std::string& unit = units[i];
            const bool key = unit.find(std::string("\x00\x00\x01\x65", 4)) != std::string::npos;
            const uint32_t second = static_cast<uint32_t>(i / 25);
            SGFrameInfo f{};
            f.size = sizeof f;
            f.data = reinterpret_cast<uint8_t*>(unit.data());
            f.length = static_cast<uint32_t>(unit.size());
            f.frame_type = SG_FRAME_VIDEO;
            f.sub_type = key ? 0 : 1;
            f.encode_type = SG_ENC_H264;
            f.timestamp = static_cast<uint32_t>(i * 40);
            f.dav_time = (24u << 26) | (1u << 22) | (1u << 17) | (8u << 12) | (0u << 6) | second;
            f.width = 320;
            f.height = 240;
            f.frame_rate = 25;
            SG_InputFrame(h, &f);
        }
        SG_CreateTailer(h);
        SG_DestroyHandle(h);
        const std::string path = DoorFolder::videosFolderForDoor() + "/20240101080000.dav";
        EXPECT_TRUE(talvo::test::writeFile(path, out));
        return path;
    }
    // The clip's picture (from 0) most like the PNG, by ffmpeg's PSNR over
    // the PNG's size, with that PSNR.
    std::pair<int, double> bestMatch(const std::string& png)
    {
        const std::string stats = m_dir.file("psnr.txt");
        const auto r = talvo::test::runCommand(
            "ffmpeg -hide_banner -loglevel error -nostdin -i '" + m_clip + "' -loop 1 -i '" + png +
            "' -filter_complex \"[1]format=rgb24,split[p][q];[0][q]scale2ref=flags=bilinear[a][r];[r]nullsink;"
            "[a]format=rgb24[b];[b][p]psnr=stats_file='" + stats + "'\" -frames:v 250 -f null -");
        EXPECT_EQ(r.status, 0) << r.output;
        std::istringstream lines(talvo::test::readFile(stats));
        std::string line;
        int best = -1;
        double bestPsnr = 0;
        while (std::getline(lines, line)) {
            const size_t n = line.find("n:"), p = line.find("psnr_avg:");
            if (n == std::string::npos || p == std::string::npos) continue;
            const double value = line.compare(p + 9, 3, "inf") == 0 ? 100 : std::stod(line.substr(p + 9));
            if (value > bestPsnr) {
                bestPsnr = value;
                best = std::stoi(line.substr(n + 2)) - 1;
            }
        }
        return {best, bestPsnr};
    }
    std::string m_clip;
    talvo::test::ScopedTimeZone m_zone{"UTC"};
    std::shared_ptr<DoorPlaybackVideoController> open(const std::string& path)
    {
        auto screen = std::make_shared<DoorPlaybackVideoController>();
        screen->setMFileUrl(path);
        MMRootViewController::shareInstance()->pushViewController(screen, false);
        run("advance 0.5");
        return screen;
    }
    int frames(DoorPlaybackVideoController& s)
    {
        auto* cell = s.playWindow()->getWindow(0);
        auto* layer = cell ? talvo::platform::media::drawableLayerOf(*cell->getDispalyView()) : nullptr;
        return layer ? layer->frameCount() : -1;
    }
    bool rising(DoorPlaybackVideoController& s, int more = 5)
    {
        const int now = std::max(frames(s), 0);
        return until([&] { return frames(s) >= now + more; });
    }
};

TEST_F(DoorPlaybackTest, PlaysPausesSlowsSeeksEndsAndSnapshots)
{
    launchPastSplash();
    const std::string path = makeRecording();
    ASSERT_FALSE(path.empty()) << "ffmpeg is needed for the clip";
    auto s = open(path);
    auto grid = s->playWindow();
    ASSERT_TRUE(grid);
    // Plays at once, with its base name and its times.
    ASSERT_TRUE(rising(*s)) << driver.screen();
    ASSERT_TRUE(until([&] { return s->sliderBar()->mEndTime() > s->sliderBar()->mStartTime(); }));
    const double start = s->sliderBar()->mStartTime(), end = s->sliderBar()->mEndTime();
    EXPECT_NEAR(end - start, 10, 1.5);
    std::string dump = driver.screen();
    EXPECT_NE(dump.find("20240101080000"), std::string::npos) << dump;
    EXPECT_NE(s->sliderBar()->endLabel().text(), "00:00:00");
    EXPECT_TRUE(s->controlPannel()->playOrStopBtn()->isSelected());

    // Pause and resume.
    run("tap #101");
    EXPECT_EQ(grid->getPlayerStatus(0), 2);
    // The paused picture is one of ffmpeg's own pictures of the clip (the
    // one of the shown second), stretched over the cell: ffmpeg's PSNR of
    // each decoded picture against the cell's frame.
    {
        const std::string dir = m_dir.file("paused");
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(driver.frames(dir).ok);
        auto [frame, psnr] = bestMatch(dir + "/cell-00.png");
        EXPECT_GT(psnr, 30) << frame;
        const double shown = s->sliderBar()->mOldValue();
        EXPECT_NEAR(frame / 25.0, shown, 1.5) << frame << " " << psnr;
    }
    EXPECT_FALSE(s->controlPannel()->playOrStopBtn()->isSelected());
    run("tap #101");
    EXPECT_EQ(grid->getPlayerStatus(0), 0);
    EXPECT_TRUE(s->controlPannel()->playOrStopBtn()->isSelected());

    // Slow down: 1/2, 1/4, 1/8, back to 1, with the speed picture.
    const std::pair<float, const char*> steps[] = {
        {0.5f, "playback_1_2x_h"}, {0.25f, "playback_1_4x_h"}, {0.125f, "playback_1_8x_h"}, {1.0f, nullptr}};
    for (const auto& [speed, picture] : steps) {
        run("tap #100");
        EXPECT_FLOAT_EQ(grid->playSpeed(0), speed);
        dump = driver.screen();
        if (picture) EXPECT_NE(dump.find(picture), std::string::npos) << speed << "\n" << dump;
        else
            for (const char* p : {"playback_1_2x_h", "playback_1_4x_h", "playback_1_8x_h"})
                EXPECT_EQ(dump.find(std::string(p) + " "), std::string::npos) << p << "\n" << dump;
    }

    // Seeks to 25 %, 50 % and 90 %: the shown time follows within a second.
    for (double share : {0.25, 0.5, 0.9}) {
        const double target = start + std::trunc((end - start) * share);
        s->seekAtTime(target);
        EXPECT_TRUE(until([&] {
            return std::fabs(s->sliderBar()->mOldValue() + start - target) <= 1 || grid->getPlayerStatus(0) == 1;
        })) << share;
        if (share < 0.9) {
            EXPECT_NEAR(s->sliderBar()->mOldValue() + start, target, 1) << share;
        }
    }

    // Ten seeks from other threads within a moment: each runs on a thread
    // of its own and touches no view off the main thread.
    s->seekAtTime(start + 1);
    run("settle");
    ASSERT_TRUE(rising(*s, 2));
    const int before = s->playbackManager()->seeksRun();
    const size_t offMain = talvo::platform::foundation::mainThreadWarningCount();
    std::vector<std::thread> seekers;
    for (int i = 0; i < 10; ++i) {
        seekers.emplace_back([&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(i * 10));
            s->seekAtTime(start + 2 + (i == 9 ? 4 : 0));
        });
        seekers.back().join();  // in order: the last one is the latest
    }
    run("settle");
    EXPECT_TRUE(until([&] { return s->playbackManager()->seeksRun() == before + 10; }));
    EXPECT_EQ(talvo::platform::foundation::mainThreadWarningCount(), offMain);
    EXPECT_TRUE(until([&] { return std::fabs(s->sliderBar()->mOldValue() - 6) <= 1; }))
        << s->sliderBar()->mOldValue();

    // A snapshot lands in the door capture folder.
    const std::string captures = DoorFolder::capturesFolderForDoor();
    run("tap #102");
    ASSERT_TRUE(until([&] {
        return std::distance(std::filesystem::directory_iterator(captures), std::filesystem::directory_iterator()) ==
                   1 &&
               !QXHudPrecess::sharedInstance().HUD();
    }));

    // The end: replay button, slider reset, play picture; replay plays again.
    // The player's status turns stopped on the engine's thread just before it
    // reports the end, so the wait is for the page's end look too.
    ASSERT_TRUE(until(
        [&] { return grid->getPlayerStatus(0) == 1 && !s->controlPannel()->playOrStopBtn()->isSelected(); }, 30));
    run("settle");
    dump = driver.screen();
    EXPECT_NE(dump.find("replay"), std::string::npos) << dump;
    EXPECT_EQ(s->sliderBar()->startLabel().text(), "00:00:00");
    EXPECT_FALSE(s->controlPannel()->playOrStopBtn()->isSelected());
    run("tap #101");
    EXPECT_TRUE(rising(*s));

    // The background stops it; back in front: the stopped look.
    run("background");
    run("settle");
    EXPECT_EQ(grid->getPlayerStatus(0), 1);
    run("foreground");
    run("settle");
    EXPECT_FALSE(s->controlPannel()->playOrStopBtn()->isSelected());
    EXPECT_EQ(s->sliderBar()->endLabel().text(), "00:00:00");
}

struct SeekRecorder : DoorPlayTimeSliderlDelegate {
    std::vector<double> seeks;
    void seekAtTime(double t) override { seeks.push_back(t); }
};

TEST_F(DoorPlaybackTest, SliderSeeksOnlyPastHalfASecondAndResets)
{
    launchPastSplash();
    auto recorder = std::make_shared<SeekRecorder>();
    auto bar = std::make_shared<DoorPlayTimeSliderBar>(talvo::platform::ui::Rect{0, 0, 320, 64});
    bar->setDelegate(recorder.get());
    bar->setStartTime(1000);
    bar->setEndTime(1060);
    EXPECT_DOUBLE_EQ(bar->slider().maximumValue(), 60);
    bar->updateTimeSlider(1010);
    EXPECT_DOUBLE_EQ(bar->slider().value(), 10);
    const std::pair<double, std::vector<double>> drags[] = {
        {10.4, {}}, {11, {1011}}, {12.9, {1011, 1012}}, {10.45, {1011, 1012}}};
    for (const auto& [value, expected] : drags) {
        bar->slider().setValue(value);
        bar->valueChanged(bar->slider());
        EXPECT_FALSE(bar->popover().isHidden());
        bar->touchUp(bar->slider());
        EXPECT_TRUE(bar->popover().isHidden());
        EXPECT_EQ(recorder->seeks, expected) << value;
    }
    // An end at or before the start: no range, no bubble.
    bar->setEndTime(900);
    EXPECT_DOUBLE_EQ(bar->slider().maximumValue(), bar->slider().minimumValue());
    EXPECT_EQ(bar->startLabel().text(), "00:00:00");
    bar->slider().setValue(5);
    bar->valueChanged(bar->slider());
    EXPECT_TRUE(bar->popover().isHidden());
}

TEST_F(DoorPlaybackTest, ToolbarTextAndSpeedPictures)
{
    const std::pair<const char*, const char*> names[] = {
        {"/x/Documents/Door/Videos/20240101080000.dav", "20240101080000"},
        {"/x/Documents/Door/Videos/20240101080000_1.dav", "20240101080000_1"},
        {"/tmp/clip.dav", "clip"},
        {"/x/Videos/notes.txt", "notes"},
        {"Videos", "Videos"},
    };
    for (const auto& [path, text] : names) EXPECT_EQ(DoorPlaybackManager::toolbarTextOf(path), text) << path;
    EXPECT_EQ(DoorPlaybackManager::speedImageKey(0.125f), "playback_1_8x_h");
    EXPECT_EQ(DoorPlaybackManager::speedImageKey(4.0f), "playback_4x_h");
    EXPECT_EQ(DoorPlaybackManager::speedImageKey(1.0f), "");
}

}  // namespace
}  // namespace talvo::app::test

// The grid as a person sees it: golden text dumps of a 4-split page (focus,
// tool bar texts and pictures, overlays, a maximised cell), the screen's
// PNG sampled for the surface, tool bar, border and focus colours, and a
// video surface bound straight to a play-engine port showing rising frame
// counts in the dump.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "components/player/IPlayerManager.h"
#include "components/player/PlatformCamera.h"
#include "components/video/tests/VideoTestSupport.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/gl/GLContext.h"
#include "platform/media/DrawableLayer.h"
#include "play/media/graph/PlayApi.h"

namespace videotest {
namespace {

// Compares with a file under tests/golden; with TALVO_UPDATE_GOLDEN=1 in the
// environment the file is written instead.
void expectGolden(const std::string& name, const std::string& actual)
{
    // The path leads into the source tree, so an update run rewrites the checked-in golden file
    // itself and the test then passes without comparing anything.
    const std::string path = talvo::test::sourceDir() + "/components/video/tests/golden/" + name;
    if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // A failed ASSERT here leaves this helper, not the calling test, so the steps after the
        // call still run.
        ASSERT_TRUE(fd::writeFileBytes(path, actual, false));
        return;
    }
    const std::string expected = talvo::test::readFile(path);
    // An empty golden file counts as missing, so a dump can't pass by matching nothing.
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

class VideoScreenTest : public GridTest {
protected:
    void SetUp() override
    {
        // The base goes first because putImage writes into the bundle directory it creates.
        GridTest::SetUp();
        // Colours are 0xAARRGGBB: "open" is blue and "replay" magenta. The picture test looks for
        // these values at the overlays' places.
        putImage("open", 24, 24, 0xff0000ff);
        putImage("replay", 24, 24, 0xffff00ff);
        for (int i = 0; i < 3; ++i) {
            // The normal picture of a mark is green and its "_on" picture red, so one sampled
            // pixel tells which of the two is shown.
            putImage("mark" + std::to_string(i), 12, 12, 0xff00ff00);
            putImage("mark" + std::to_string(i) + "_on", 12, 12, 0xffff0000);
        }
    }

    // Windows 0 to 2 with cameras and texts on a 4-split page; window 0
    // selected; the fourth slot empty.
    void fillPage()
    {
        // Split 4 with three windows leaves slot 3 without a window, which gives the dump its
        // empty cell.
        makeGrid(4, 3);
        auto r = playWin->getResource();
        r->setOpenImage("open");
        r->setReplayImage("replay");
        for (int i = 0; i < 3; ++i)
            r->setToolbarBtnImage(i, "mark" + std::to_string(i), "mark" + std::to_string(i) + "_on");
        r->setSurfaceBGColor(ui::Color::grayColor(), ui::Color::greenColor());
        // With no normal colour given, the unfocused bar keeps its default, the yellow 0xffff00
        // sampled below; blue is for the focused bar.
        r->setToolbarBGColor(std::nullopt, ui::Color::blueColor());
        for (int i = 0; i < 3; ++i) {
            m_cameras[i].channel = i;
            playWin->getPlayerManager()->addCamera(&m_cameras[i], i);
        }
        setToolbarText(0, "Gate", h());
        setToolbarText(1, "Yard", h());
        setToolbarText(2, "Hall", h());
        // Nothing plays yet: the page model marks added windows as playing.
        for (int i = 0; i < 3; ++i) setPlayingFlag(i, 0, h());
        // The resource, texts and playing flags were changed after makeGrid had built the cells,
        // so the cells are refreshed before focus, overlays and marks are put on them.
        page->refreshAllCellWindow();
        page->doResetCellPosition(0, 4);
        page->setCellSeletedByWin(&cell(0));
        cell(1).showWaitProgress();
        cell(2).showReplayBtn();
        // A second argument of 0 gives a steady mark and 1 a flashing one. Button 0 of cell 2
        // therefore stays on its red picture.
        cell(2).startToolbarBtnFlash(0, 0);
        cell(1).startToolbarBtnFlash(2, 1);
        // The first tick of a flash comes at once when the loop runs, so settling here brings the
        // mark of cell 1 to a fixed picture before a dump is taken.
        settle();
    }

    talvo::platform::driver::Driver driver;
    // The player manager is given plain pointers to these. As fixture members they live until
    // after TearDown has let go of the play window.
    DirectRTCamera m_cameras[3];
};

TEST_F(VideoScreenTest, GoldenDumpsOfAPageAndAMaximisedCell)
{
    fillPage();
    expectGolden("page-4.txt", driver.screen());
    ASSERT_EQ(onDBClick(1, h()), 1);
    // The recording adapter notes a maximise request without touching the views, so the page is
    // maximised by hand after the model has taken the double click.
    page->doScreenMax(true, &cell(1), 0);
    page->setCellSeletedByWin(&cell(1));
    settle();
    expectGolden("page-4-max.txt", driver.screen());
}

TEST_F(VideoScreenTest, ThePictureShowsSurfaceToolbarBorderAndFocusColours)
{
    fillPage();
    talvo::test::TempDir dir("video-picture");
    auto outcome = driver.picture(dir.file("page.png"));
    ASSERT_TRUE(outcome.ok) << outcome.text;
    auto bytes = fd::readFileBytes(dir.file("page.png"));
    ASSERT_TRUE(bytes);
    auto png = ui::Bitmap::decode(*bytes);
    ASSERT_TRUE(png);
    // Pixels per point. With a window 320 points wide and a PNG of 640 pixels the scale is 2, and
    // the point 160.2 falls on pixel 320.
    const double scale = png->width() / window->bounds().width();
    auto at = [&](double x, double y) {
        // The mask drops the alpha byte, so the expected values below are plain 0xRRGGBB.
        return png->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) & 0xffffff;
    };
    // The page lies at y 64; cells of 160 x 120, bars of 17 from y 103.
    struct Sample {
        // Positions are window points: the row's 64 plus the place in the page. The empty cell
        // starts at 160, 64 + 120, so x 240 is the middle of its width, and the border samples lie
        // 0.2 inside its edges.
        const char* what;
        double x, y;
        uint32_t rgb;
    } samples[] = {
        {"focused surface", 20, 64 + 20, 0x00ff00},
        {"focused tool bar", 90, 64 + 112, 0x0000ff},
        {"surface", 180, 64 + 130, 0x808080},
        {"tool bar", 90, 64 + 232, 0xffff00},
        {"border on the left of cell 3", 160.2, 64 + 150, 0xff0000},
        {"border on the top of cell 3", 200, 64 + 120.2, 0xff0000},
        {"open overlay of the empty cell", 240, 64 + 120 + 51.75, 0x0000ff},
        {"replay overlay", 80, 64 + 120 + 51.75, 0xff00ff},
        {"steady mark, focused picture", 101 + 8, 64 + 120 + 111, 0xff0000},
        {"mark, normal picture", 120 + 8, 64 + 120 + 111, 0x00ff00},
    };
    for (const Sample& s : samples) EXPECT_EQ(at(s.x, s.y), s.rgb) << s.what;
}

bool haveGL()
{
    // The function-local static makes the probe run once per process; later calls reuse its
    // answer.
    static const bool have = talvo::platform::gl::GLContext::create() != nullptr;
    return have;
}

TEST_F(VideoScreenTest, AVideoSurfaceOnAPlayPortCountsItsFrames)
{
    if (!haveGL()) GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";
    const std::string clip =
        talvo::test::mediaFixture("video-grid-clip.mp4",
                                  "-f lavfi -i testsrc2=size=160x120:rate=25 -t 4 -c:v libx264 -preset ultrafast -g 25 "
                                  "-bf 0 -pix_fmt yuv420p");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    makeGrid(4, 1);
    CellWindow& c = cell(0);
    c.notifyPlay();
    settle();
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, talvo::platform::media::drawableOf(*c.getDispalyView())), 1);
    auto frames = [&] { return talvo::platform::media::drawableLayerOf(*c.getDispalyView())->frameCount(); };
    auto waitFor = [&](int n) {
        // Waits at most 200 x 25 ms, 5 seconds, and then returns whatever count was reached, so
        // the caller has to check it. The clip lasts 4 seconds at 25 frames a second, about 100
        // frames.
        for (int i = 0; i < 200 && frames() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return frames();
    };
    const int first = waitFor(3);
    // EXPECT rather than ASSERT, so that a slow start still reaches the calls that stop, close and
    // release the port.
    EXPECT_GE(first, 3);
    const std::string firstDump = driver.screen();
    const int second = waitFor(first + 5);
    EXPECT_GT(second, first);
    const std::string secondDump = driver.screen();
    // The port is stopped before TearDown destroys the view it draws into. Both dumps are taken by
    // then.
    PLAY_Stop(port);
    PLAY_CloseFile(port);
    PLAY_ReleasePort(port);
    // The dump's line of the surface carries the count.
    auto countIn = [](const std::string& dump) {
        const size_t line = dump.find("PlayRender");
        const size_t at = dump.find("frames=", line);
        // Skips the 7 characters of "frames=", so "frames=12" gives 12. A dump without the surface
        // or its count gives -1, which fails the check on the first dump.
        return line == std::string::npos || at == std::string::npos ? -1 : std::atoi(dump.c_str() + at + 7);
    };
    // Frames may arrive between the wait and the dump, so the dump is held to a lower bound and
    // not to the exact count in first.
    EXPECT_GE(countIn(firstDump), 3) << firstDump;
    EXPECT_GT(countIn(secondDump), countIn(firstDump)) << secondDump;
}

}  // namespace
}  // namespace videotest

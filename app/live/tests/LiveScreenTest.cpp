// The live page as a person sees it in the camera mode: golden screen dumps
// in portrait on both phone sizes and in landscape, the single-window page,
// and the screen picture checked against the dump (the grid carries the
// palette's window colour, the bars' pictures sit where the dump says).
#include <gtest/gtest.h>

#include <cstdio>

#include "app/core/Palette.h"
#include "app/live/tests/LiveFixture.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app::test {
namespace {

// Drives the live page through a scripted driver and compares the driver's text dump of the screen
// with a stored golden file, then checks the frames that the layout must produce. Turns, taps and
// the passing of time are given as commands, so each expectation describes the state right after
// the last command. The last test works from the view tree to pixels: it collects points from the
// views' frames, saves a picture of the screen and lets a Python script compare the two.
TEST_F(LiveAppTest, PortraitPageOnTheTallPhone)
{
    openCameraMode();
    expectGolden("live-portrait-568.txt", driver.screen());
    auto& page = live();
    const double H = page.view().frame().size.height;
    EXPECT_EQ(H, 504);
    // The window is centred in what the bar and the panel leave free: 504 - 46 - 76 = 382, less
    // its own 295 leaves 87, so y is 43.5. H is a double, which keeps the half.
    EXPECT_EQ(page.playWindow()->frame(), ui::Rect(0, (H - 46 - 76 - 295) / 2, 320, 295));
    EXPECT_EQ(page.verticalBar()->frame(), ui::Rect(0, H - 46, 320, 46));
    EXPECT_EQ(page.controlPanel()->frame(), ui::Rect(0, H - 46 - 76, 320, 76));
    EXPECT_TRUE(page.horizontalBar()->isHidden());
    EXPECT_TRUE(page.shouldAutorotate());
}

TEST_F(LiveAppTest, PortraitPageOnTheShortPhone)
{
    openCameraMode(fd::kScreenShort);
    expectGolden("live-portrait-480.txt", driver.screen());
    auto& page = live();
    // Here the three parts need 417 of 416 points, so the centred window starts at -0.5, slightly
    // above the page. The divisor must be 2.0, as integer division would turn -1 / 2 into 0.
    EXPECT_EQ(page.playWindow()->frame(), ui::Rect(0, (416 - 46 - 76 - 295) / 2.0, 320, 295));
}

TEST_F(LiveAppTest, LandscapePageWithTheStripBelowTheEdge)
{
    openCameraMode();
    run("rotate landscape-left");
    fd::MainLoop::advance(4.0);  // the strip the turn slid in leaves again
    expectGolden("live-landscape-568.txt", driver.screen());
    auto& page = live();
    EXPECT_EQ(page.playWindow()->frame(), ui::Rect(0, 0, 568, 320));
    // A y of 320 equals the page's height in landscape, so the strip keeps its size but lies
    // wholly outside the visible area. It is moved away, not hidden.
    EXPECT_EQ(page.horizontalBar()->frame(), ui::Rect(0, 320, 568, 46));
    EXPECT_TRUE(page.verticalBar()->isHidden());
    EXPECT_TRUE(page.controlPanel()->isHidden());
    EXPECT_TRUE(ui::StatusBar::isHidden());
    run("rotate portrait");
    EXPECT_FALSE(ui::StatusBar::isHidden());
    // Turning back must restore the first portrait layout, again with y at 43.5, and not leave the
    // landscape frame in place.
    EXPECT_EQ(page.playWindow()->frame(), ui::Rect(0, (504 - 46 - 76 - 295) / 2.0, 320, 295));
}

TEST_F(LiveAppTest, LandscapeStripSlidInByTheTurn)
{
    openCameraMode();
    run("rotate landscape-right");
    // No time is advanced between the turn and this dump, so the strip is still up, at y = 320 -
    // 46 = 274. An advance like the one in the test above would lose the state under test.
    expectGolden("live-landscape-strip-568.txt", driver.screen());
    EXPECT_EQ(live().horizontalBar()->frame(), ui::Rect(0, 320 - 46, 568, 46));
    EXPECT_EQ(live().horizontalBar()->horizontalbgImgView->image()->name(), "horizontal_softkey_bg5_n.png");
}

TEST_F(LiveAppTest, LandscapePageOnTheShortPhone)
{
    openCameraMode(fd::kScreenShort);
    run("rotate landscape-left");
    fd::MainLoop::advance(4.0);
    expectGolden("live-landscape-480.txt", driver.screen());
    EXPECT_EQ(live().playWindow()->frame(), ui::Rect(0, 0, 480, 320));
    // The background picture depends on the phone's size: the 480 point wide page uses another
    // file than the 568 point one checked above.
    EXPECT_EQ(live().horizontalBar()->horizontalbgImgView->image()->name(), "horizontal_softkey_bg4s_n.png");
}

TEST_F(LiveAppTest, ThePageTurnsOnlyWhileTheDrawerIsClosed)
{
    openCameraMode();
    auto& page = live();
    EXPECT_EQ(page.supportedInterfaceOrientations(), 26u);
    EXPECT_EQ(page.preferredStatusBarStyle(), 1);
    EXPECT_TRUE(page.prefersStatusBarHidden());
    run("tap image:common_nav_menu_n");
    EXPECT_FALSE(page.shouldAutorotate());
    // The turn is asked for while the drawer is open, so the orientation read next must still be
    // portrait.
    run("rotate landscape-left");
    EXPECT_EQ(page.interfaceOrientation(), ui::InterfaceOrientation::Portrait);
    run("tap 300,300");  // closes the drawer
    EXPECT_TRUE(page.shouldAutorotate());
}

TEST_F(LivePageTest, SingleWindowPage)
{
    show(true);
    expectGolden("live-single.txt", driver.screen());
    // With one window there is nothing to page through or to drag away, so neither view may exist;
    // the split and fast playback buttons exist but are disabled.
    EXPECT_FALSE(page().getLivemanager()->pager());
    EXPECT_FALSE(page().getLivemanager()->rubbishView());
    EXPECT_EQ(grid().getSplitNumber(), 1);
    EXPECT_FALSE(control().btnFourSplit->isEnabled());
    EXPECT_FALSE(vbar().btnFastPlayback->isEnabled());
}

TEST_F(LiveAppTest, TheScreenPictureShowsTheGridColourAndTheBarsPicturesWhereTheDumpSays)
{
    // GTEST_SKIP returns from the test body, so a machine without these tools stops here, before
    // any page is opened.
    if (auto missing = talvo::test::missingPython(""); !missing.empty()) GTEST_SKIP() << missing;
    if (talvo::test::runCommand("ffmpeg -version", true).status != 0) GTEST_SKIP() << "no ffmpeg on this machine";
    openCameraMode();
    auto& page = live();
    std::vector<std::string> probes;
    auto hex = [](const ui::Color& c) {
        // Eight characters hold "#", six hex digits and the closing zero. Adding 0.5 before the
        // cast rounds to the nearest step: a component of 0.5 gives 127.5 + 0.5 = 128, printed as
        // 80. Components must lie within 0 to 1 to fit two digits.
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(c.red() * 255 + 0.5),
                      static_cast<int>(c.green() * 255 + 0.5), static_cast<int>(c.blue() * 255 + 0.5));
        return std::string(text);
    };
    // A frame is given in its superview's coordinates, so the conversion has to start from the
    // superview; the null target means the window. The view must therefore already have a
    // superview.
    auto inWindow = [](const ui::View& v) { return v.superview()->convertRectToView(v.frame(), nullptr); };
    // The grid: a point inside the first cell (selected) and the second,
    // clear of their borders, open buttons and information bars.
    const ui::Rect grid = inWindow(*page.playWindow());
    // A probe is one string, "x,y,expected", where the last part is either a colour or the path of
    // a picture.
    probes.push_back(std::to_string(grid.x() + 20) + "," + std::to_string(grid.y() + 20) + "," +
                     hex(HexColor::colour_window_background_h()));
    // For a window 320 wide at x 0 this is x = 180, which is 20 past the middle and lies in the
    // second cell as long as the split has two columns.
    probes.push_back(std::to_string(grid.x() + grid.width() / 2 + 20) + "," + std::to_string(grid.y() + 20) + "," +
                     hex(HexColor::colour_window_background_n()));
    // Aims at the button's centre and expects the named picture from the bundle there, so a button
    // that is shifted or shows another state's picture fails.
    auto probeButton = [&](const ui::Button& b, const std::string& image) {
        const ui::Rect r = inWindow(b);
        probes.push_back(std::to_string(r.x() + r.width() / 2) + "," + std::to_string(r.y() + r.height() / 2) + "," +
                         bundlePath() + "/" + image);
    };
    auto& v = *page.verticalBar();
    probeButton(*v.btnTakePic, "livepreview_softkey_snapshot_n.png");
    probeButton(*v.btnRecordAV, "livepreview_softkey_record_n.png");
    probeButton(*v.btnFastPlayback, "livepreview_softkey_realtime_n.png");
    probeButton(*v.btnTalk_, "livepreview_softkey_talkoff_n.png");
    auto& c = *page.controlPanel();
    probeButton(*c.btnFourSplit, "livepreview_softkey_foursplit_n.png");
    probeButton(*c.btnNineSplit, "livepreview_softkey_ninesplit_n.png");
    probeButton(*c.btnSixteenSplit, "livepreview_softkey_sixteensplit_n.png");
    probeButton(*c.btnCloseOpen_, "livepreview_softkey_closeall_n.png");
    probeButton(*c.btnCollection, "livepreview_softkey_favorite_n.png");
    probeButton(*page.playListButton(), "common_nav_cameralist_n.png");
    const std::string picture = m_dir.file("live.png");
    run("picture " + picture);
    std::string command = talvo::test::python3() + " " + talvo::test::sourceDir() + "/app/live/tests/png_probes.py '" +
                          picture + "' 2";
    // Each probe is quoted so that the shell passes it on as a single argument, even if the
    // bundle's path contains spaces.
    for (const auto& p : probes) command += " '" + p + "'";
    auto r = talvo::test::runCommand(command, true);
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace talvo::app::test

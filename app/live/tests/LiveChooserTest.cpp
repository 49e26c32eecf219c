// The live page's channel choice against the demo device, worked through
// the console driver: an empty window's open button pushes the chooser in
// portrait and slides its panel in from the left in landscape, a picked
// channel plays with its names on the bar, picking it again only tips, and
// the navigation-bar button opens several ticked channels at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/core/QXConfigration.h"
#include "app/live/QXChooseViewPannel.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

constexpr char kChooserUser[] = "viewer";
constexpr char kChooserPassword[] = "pw-Choose-3";

class LiveChooserTest : public LiveDemoTest {
protected:
    LiveChooserTest() : LiveDemoTest({.user = kChooserUser, .password = kChooserPassword, .recordingPage = true}) {}
    void SetUp() override
    {
        LiveDemoTest::SetUp();
        if (!demoUp()) return;
        addDemo();
    }
    // "Demo" with channels 0 .. 3 named "Cam01" ... "Cam04".
    std::shared_ptr<QXDevice> addDemo()
    {
        auto d = LiveDemoTest::addDemo("live-chooser-demo");
        for (int i = 0; i < 4; ++i) d->m_Channels[i]->m_nID = 500 + i;
        return d;
    }
    QXChooseViewController* pushedChooser()
    {
        return dynamic_cast<QXChooseViewController*>(navigation().topViewController());
    }
};

TEST_F(LiveChooserTest, OpenButtonPushesTheChooserAndThePickedChannelPlays)
{
    run("tap image:livepreview_body_openvideo_n[0]");
    auto* chooser = pushedChooser();
    ASSERT_TRUE(chooser) << driver.screen();
    EXPECT_FALSE(chooser->m_bShowButtons());
    EXPECT_EQ(chooser->listMode(), 0);
    EXPECT_EQ(chooser->title(), "common_dev_list");
    run("row 1/0");  // "Demo" unfolds
    run("row 1/1");  // "Cam01"
    EXPECT_EQ(navigation().topViewController(), &page()) << "the pick pops the chooser";
    ASSERT_TRUE(waitLive([&] { return played(0) && m_device->liveStreamCount() == 1; })) << driver.screen();
    EXPECT_EQ(grid().getToolbarText(0), "Demo-Cam01 ");
    EXPECT_TRUE(m_demo->m_Channels[0]->m_bSelected) << "an open channel is ticked";

    // The same channel again, from another empty window: only the tip.
    dismissHelp();
    run("tap image:livepreview_body_openvideo_n[0]");
    ASSERT_TRUE(pushedChooser());
    run("row 1/0");
    run("row 1/1");
    EXPECT_NE(driver.screen().find("\"remote_chn_already_open\" mode=text"), std::string::npos) << driver.screen();
    run("advance 0.2");
    EXPECT_EQ(manager().channelsBindtoPlayer().size(), 1u);
    EXPECT_EQ(m_device->liveStreamCount(), 1u);
}

TEST_F(LiveChooserTest, LandscapeSlidesThePanelInFromTheLeft)
{
    run("rotate landscape-left");
    run("tap image:livepreview_body_openvideo_n[0]");
    EXPECT_FALSE(pushedChooser()) << "no page is pushed in landscape";
    auto& panel = page().chooseViewPannel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(page().panelMaskView());
    EXPECT_FALSE(page().panelMaskView()->isHidden());
    EXPECT_EQ(panel->view().tag(), 1002);
    EXPECT_EQ(panel->view().superview(), page().panelMaskView().get());
    const ui::Rect f = panel->view().frame();
    const ui::Rect screen = ui::Screen::bounds();
    EXPECT_EQ(f.x(), 0);
    EXPECT_EQ(f.width(), std::min(screen.width(), screen.height()));
    EXPECT_FALSE(panel->chooser()->m_bShowButtons());
    EXPECT_EQ(panel->chooser()->myTable()->frame().width(), f.width());

    run("row 1/0");
    run("row 1/2");  // "Cam02"
    EXPECT_TRUE(page().panelMaskView()->isHidden()) << "the pick closes the panel";
    ASSERT_TRUE(waitLive([&] { return played(0); })) << driver.screen();
    EXPECT_EQ(grid().getToolbarText(0), "Demo-Cam02 ");
}

TEST_F(LiveChooserTest, PlayListButtonOpensEveryTickedChannel)
{
    // The recording page notes the button; the page's own command runs it.
    run("tap image:common_nav_cameralist_n");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onClickPlayListButton"});
    page().QXLivePreviewViewController::onClickPlayListButton();
    run("settle");
    auto* chooser = pushedChooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->m_bShowButtons());
    ASSERT_TRUE(chooser->startPreviewBtn());
    EXPECT_FALSE(chooser->startPreviewBtn()->isEnabled());
    // The device's box ticks its four channels.
    auto* cell = chooser->myTable()->cellForRowAtIndexPath({1, 0});
    ASSERT_TRUE(cell);
    auto* box = cell->viewWithTag(7301);
    ASSERT_TRUE(box);
    const ui::Rect r = box->convertRectToView(box->bounds(), nullptr);
    run("tap " + std::to_string(int(r.x() + r.width() / 2)) + "," + std::to_string(int(r.y() + r.height() / 2)));
    run("tap dev_start_preview(4)");
    EXPECT_EQ(navigation().topViewController(), &page());
    expectDemoInFirstWindows(4);
}

}  // namespace
}  // namespace talvo::app::test

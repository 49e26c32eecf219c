// The three bars of the live page: every button calls the page operation
// it names, the enabled states follow the fast-playback state, the
// landscape strip slides in and out on the virtual clock, and the split
// button cycles through 4, 9 and 16.
#include <gtest/gtest.h>

#include <functional>

#include "app/live/tests/LiveFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app::test {
namespace {

using Calls = std::vector<std::string>;

// Sends the event straight to the button's targets, with no touch on the screen, so a button can
// be pressed even while its bar is out of view. The default is an ordinary tap; the talk button
// and the strip's hold need the touch-down event as well.
void press(ui::Button& button, unsigned events = ui::kControlEventTouchUpInside)
{
    button.sendActionsForControlEvents(events);
}

// Stands in for a tap on a window of the grid. The window index travels as text, not as a number.
void postClickCell(const std::string& winIndex)
{
    fd::NotificationCenter::defaultCenter().post("Panel_ClickCell", fd::Value(winIndex));
}

// The bar sits in the page's view; whether it is slid in is its own flag,
// its place the page's last layout.
bool stripIn(HorizontalButtomBar& bar) { return bar.isPannelOpen(); }

// Runs a table of presses and compares the page operations recorded after each one. The order of
// the rows matters where a button toggles: the fisheye and close-all buttons are pressed twice in
// a row and must pass 1 and then 0.
TEST_F(LivePageTest, EveryButtonCallsThePageOperationItNames)
{
    show();
    struct Row {
        ui::Button* button;
        unsigned events;
        Calls expected;
    };
    auto& v = vbar();
    auto& c = control();
    // The lock button is disabled until a door state is reported, so that report comes before its
    // row in the table.
    v.notifyLockEvent(true);
    // Talk is two operations in the vertical bar, one on touch down and one on release, but a
    // single operation in the landscape bar. The vertical fisheye pair ends at 0, so the landscape
    // fisheye row can expect 1.
    const std::vector<Row> rows = {
        {v.btnTakePic.get(), ui::kControlEventTouchUpInside, {"onClickSnapshotButton"}},
        {v.btnRecordAV.get(), ui::kControlEventTouchUpInside, {"onClickRecordVideoButton"}},
        {v.btnFastPlayback.get(), ui::kControlEventTouchUpInside, {"fastPlayback"}},
        {v.btnTalk_.get(), ui::kControlEventTouchDown, {"onClickTalkDown"}},
        {v.btnTalk_.get(), ui::kControlEventTouchUpInside, {"onClickTalkUp"}},
        {v.lockbtn.get(), ui::kControlEventTouchUpInside, {"openClock"}},
        {v.btnCloud.get(), ui::kControlEventTouchUpInside, {"onClickPTZButton"}},
        {v.btnFisheye.get(), ui::kControlEventTouchUpInside, {"onClickFisheyeButton:1"}},
        {v.btnFisheye.get(), ui::kControlEventTouchUpInside, {"onClickFisheyeButton:0"}},
        {v.btnStream_.get(), ui::kControlEventTouchUpInside, {"onClickEncodeButton"}},
        {v.btnRelayout_.get(), ui::kControlEventTouchUpInside, {"onShowAlarmPanel"}},
        {v.btnSound_.get(), ui::kControlEventTouchUpInside, {"onClickAudioButton"}},
        {v.btnLight.get(), ui::kControlEventTouchUpInside, {"onClickFlashButton"}},
        {v.btnColor.get(), ui::kControlEventTouchUpInside, {"onClickColorButton"}},
        {c.btnFourSplit.get(), ui::kControlEventTouchUpInside, {"onClickFoursplitButton"}},
        {c.btnNineSplit.get(), ui::kControlEventTouchUpInside, {"onClickNinesplitButton"}},
        {c.btnSixteenSplit.get(), ui::kControlEventTouchUpInside, {"onClickSixteenSplitButton"}},
        {c.btnCloseOpen_.get(), ui::kControlEventTouchUpInside, {"onClickLastMemoryButton:1"}},
        {c.btnCloseOpen_.get(), ui::kControlEventTouchUpInside, {"onClickLastMemoryButton:0"}},
        {c.btnCollection.get(), ui::kControlEventTouchUpInside, {"onShowFavoritePanel"}},
        {hbar().btnTakePic.get(), ui::kControlEventTouchUpInside, {"onClickSnapshotButton"}},
        {hbar().btnRecordAV.get(), ui::kControlEventTouchUpInside, {"onClickRecordVideoButton"}},
        {hbar().btnCollection.get(), ui::kControlEventTouchUpInside, {"onShowFavoritePanel"}},
        {hbar().btnTalk.get(), ui::kControlEventTouchUpInside, {"onClickTalkerButton"}},
        {hbar().btnCloud.get(), ui::kControlEventTouchUpInside, {"onClickPTZButton"}},
        {hbar().btnFisheye.get(), ui::kControlEventTouchUpInside, {"onClickFisheyeButton:1"}},
        {hbar().btnAlarm.get(), ui::kControlEventTouchUpInside, {"onShowAlarmPanel"}},
        {hbar().btnVoice.get(), ui::kControlEventTouchUpInside, {"onClickAudioButton"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        press(*rows[i].button, rows[i].events);
        // takeCalls() also empties the record; otherwise a row would see the calls of the rows
        // before it.
        EXPECT_EQ(takeCalls(), rows[i].expected);
    }
    // The buttons a person reaches on the screen answer the same way.
    run("tap image:livepreview_softkey_snapshot_n.png");
    run("tap image:livepreview_softkey_foursplit_n.png");
    run("tap image:common_nav_cameralist_n");
    EXPECT_EQ(takeCalls(), (Calls{"onClickSnapshotButton", "onClickFoursplitButton", "onClickPlayListButton"}));
}

// Checks the rule that ties three inputs together: the window in fast playback (-1 for none), the
// selected window and the single-window page. The fast-playback button works only on a
// multi-window page, when no window or the selected one is in fast playback. The other dependent
// buttons go off only when the selected window is the one playing, and the marking shows in that
// same case.
TEST_F(LivePageTest, FastPlaybackStateSetsTheEnabledButtons)
{
    struct Row {
        const char* situation;
        int fastIndex;
        int selected;
        bool single;
        bool fastEnabled;
        bool othersEnabled;
        bool marked;
    };
    // With fast playback in window 2, selecting 2 keeps the fast-playback button on so that it can
    // be ended, and turns the others off. Selecting 0 does the reverse. On the single-window page
    // the button stays off even when its own window is marked.
    const Row rows[] = {
        {"no window in fast playback", -1, 0, false, true, true, false},
        {"the selected window in fast playback", 2, 2, false, true, false, true},
        {"another window in fast playback", 2, 0, false, false, true, false},
        {"single window, none in fast playback", -1, 0, true, false, true, false},
        {"single window, the selected one in fast playback", 0, 0, true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        // Each row shows a page of its own kind, and the bars are fetched after that, inside the
        // loop.
        show(row.single);
        auto& v = vbar();
        // The playing window is reported first; the second call passes the selected window, which
        // is judged against it. In the other order the rule would be applied to the state before
        // this row.
        v.onFastPlaybackStateChange(row.fastIndex);
        v.notifyFastPlaybackEvent(row.selected);
        EXPECT_EQ(v.btnFastPlayback->isEnabled(), row.fastEnabled);
        for (auto* b : {v.btnColor.get(), v.btnRelayout_.get(), v.btnStream_.get(), v.btnCloud.get(),
                        v.btnFisheye.get(), v.btnLight.get()})
            EXPECT_EQ(b->isEnabled(), row.othersEnabled);
        // Snapshot, recording, talk and sound do not depend on fast playback and stay enabled in
        // all the rows.
        for (auto* b : {v.btnTakePic.get(), v.btnRecordAV.get(), v.btnTalk_.get(), v.btnSound_.get()})
            EXPECT_TRUE(b->isEnabled());
        EXPECT_FALSE(v.lockbtn->isEnabled());  // until the page reports the door state
        EXPECT_EQ(!v.m_pSelectedBg->isHidden(), row.marked);
        EXPECT_EQ(v.btnFastPlayback->imageForState(ui::kControlStateNormal)->name(),
                  row.marked ? "livepreview_softkey_realtime_h.png" : "livepreview_softkey_realtime_n.png");

        auto& h = hbar();
        h.onFastPlaybackStateChange(row.fastIndex);
        h.notifyFastPlaybackEvent(row.selected);
        for (auto* b : {h.btnAlarm.get(), h.btnCloud.get(), h.btnFisheye.get()})
            EXPECT_EQ(b->isEnabled(), row.othersEnabled);
        for (auto* b : {h.btnTakePic.get(), h.btnRecordAV.get(), h.btnTalk.get(), h.btnVoice.get()})
            EXPECT_TRUE(b->isEnabled());
    }
}

TEST_F(LivePageTest, ASelectedWindowChangeClearsTheMarkingsAndAppliesTheFastPlaybackRule)
{
    show();
    auto& v = vbar();
    v.notifyColorEvent(true);
    EXPECT_FALSE(v.m_pSelectedBg->isHidden());
    // The marking is centred on the button with x cut to a whole point, so a button centre of 61.5
    // would put it at 61.
    EXPECT_EQ(v.m_pSelectedBg->center().x, static_cast<int>(v.btnColor->center().x));
    v.notifyPTZEvent(true);  // the colour marking goes, the PTZ one comes
    EXPECT_EQ(v.btnColor->imageForState(ui::kControlStateNormal)->name(), "livepreview_softkey_imageadjustment_n.png");
    EXPECT_EQ(v.btnCloud->imageForState(ui::kControlStateNormal)->name(), "livepreview_softkey_ptz_h.png");
    v.onFastPlaybackStateChange(3);  // another window than the selected one
    // The notification carries no index, so the bar has to find out the selected window by other
    // means. One post must both drop the PTZ marking and apply the fast-playback rule.
    fd::NotificationCenter::defaultCenter().post("Panel_SelectWinIndexChange");
    EXPECT_EQ(v.btnCloud->imageForState(ui::kControlStateNormal)->name(), "livepreview_softkey_ptz_n.png");
    EXPECT_TRUE(v.m_pSelectedBg->isHidden());
    EXPECT_FALSE(v.btnFastPlayback->isEnabled());
}

TEST_F(LivePageTest, StatesTheScreenReportsChangeTheButtonPictures)
{
    show();
    auto& v = vbar();
    auto& h = hbar();
    auto image = [](ui::Button& b, unsigned state = ui::kControlStateNormal) {
        return b.imageForState(state)->name();
    };
    // One report call, the button it affects and the picture names for both answers; the loop adds
    // the suffix for the normal and the highlighted state.
    struct Row {
        std::function<void(bool)> report;
        ui::Button* button;
        std::string on, off;  // base names; _n normal, _h highlighted
    };
    const Row rows[] = {
        {[&](bool on) { v.onAudioStateChange(on); }, v.btnSound_.get(), "livepreview_softkey_audioon",
         "livepreview_softkey_audiooff"},
        {[&](bool on) { v.onTalkStateChange(on); }, v.btnTalk_.get(), "livepreview_softkey_talkon",
         "livepreview_softkey_talkoff"},
        {[&](bool on) { h.notifyTalkStateChange(on); }, h.btnTalk.get(), "horizontal_livepreview_talkon",
         "horizontal_livepreview_talkoff"},
        {[&](bool on) { h.notifyAudioStateChange(on); }, h.btnVoice.get(), "horizontal_livepreview_soundon",
         "horizontal_livepreview_soundoff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.on);
        // On comes before off, so the off pictures are checked after a real change and not merely
        // as the button's starting look.
        row.report(true);
        EXPECT_EQ(image(*row.button), row.on + "_n.png");
        EXPECT_EQ(image(*row.button, ui::kControlStateHighlighted), row.on + "_h.png");
        row.report(false);
        EXPECT_EQ(image(*row.button), row.off + "_n.png");
        EXPECT_EQ(image(*row.button, ui::kControlStateHighlighted), row.off + "_h.png");
    }
    v.notifyLockEvent(true);
    EXPECT_TRUE(v.lockbtn->isEnabled());
    EXPECT_EQ(v.lockbtn->frame().size, (ui::Size{32, 32}));  // the one button not grown to 39
    h.notifyPTZEvent(true);
    EXPECT_EQ(image(*h.btnCloud), "horizontal_livepreview_ptz_h.png");
    // While PTZ is marked, the normal and the highlighted state share the same picture, so
    // touching the button does not change its look.
    EXPECT_EQ(image(*h.btnCloud, ui::kControlStateHighlighted), "horizontal_livepreview_ptz_h.png");
    EXPECT_EQ(h.m_pSelectedBg->center(), (ui::Point{static_cast<double>(static_cast<int>(h.btnCloud->center().x)), 41}));
    h.notifyFisheyeEvent(true);
    EXPECT_TRUE(h.btnFisheye->isSelected());
    h.notifyFisheyeEvent(false);
    EXPECT_TRUE(h.m_pSelectedBg->isHidden());
    // The grid's window returning to its size takes the PTZ marking away.
    v.notifyPTZEvent(true);
    fd::NotificationCenter::defaultCenter().post("Panel_ResumeWindow", fd::Value("0"));
    EXPECT_EQ(image(*v.btnCloud), "livepreview_softkey_ptz_n.png");
    EXPECT_TRUE(v.m_pSelectedBg->isHidden());
}

TEST_F(LivePageTest, TheVerticalStripScrollsAndItsHintFollowsTheOffset)
{
    show();
    auto& v = vbar();
    EXPECT_EQ(v.bottomScroll->contentSize().width, 760);
    EXPECT_FALSE(v.rightIc->isHidden());
    // The hint hides only past 380, which is half the content width: 381 hides it, and exactly 380
    // shows it again.
    v.bottomScroll->setContentOffset({381, 0});
    EXPECT_TRUE(v.rightIc->isHidden());
    v.bottomScroll->setContentOffset({380, 0});
    EXPECT_FALSE(v.rightIc->isHidden());
}

// Follows the strip's open flag and its four-second timer on the virtual clock, so no real time is
// spent. A tap on the same window as before toggles the strip, while a tap on another window keeps
// it in. The steps build on one another, because the last tapped window is remembered from one to
// the next.
TEST_F(LivePageTest, TheLandscapeStripSlidesInOnAWindowTapAndLeavesFourSecondsLater)
{
    show();
    run("rotate landscape-left");
    auto& h = hbar();
    EXPECT_TRUE(stripIn(h));  // the turn slides it in
    fd::MainLoop::advance(4.0);
    EXPECT_FALSE(stripIn(h));
    // Slid out, the strip starts at the page's bottom edge and so lies wholly below it.
    EXPECT_EQ(h.frame().origin.y, page().view().bounds().size.height);

    postClickCell("0");
    EXPECT_TRUE(stripIn(h));
    // The flag changes at once, but the frame arrives with the animation, so the slide is finished
    // before the place is checked. This does not use up the four seconds: the next tap still finds
    // the strip in.
    fd::MainLoop::settle();
    EXPECT_EQ(h.frame().origin.y, page().view().bounds().size.height - 46);
    postClickCell("0");  // the same window again
    EXPECT_FALSE(stripIn(h));
    postClickCell("0");  // the strip is out: in again
    EXPECT_TRUE(stripIn(h));
    postClickCell("1");  // another window keeps it
    EXPECT_TRUE(stripIn(h));
    // The tap before made window 1 the last one, so this second tap on it slides the strip out.
    postClickCell("1");
    EXPECT_FALSE(stripIn(h));

    postClickCell("2");
    // The two steps close in on the limit: still in at 3.9 seconds, out at 4.0.
    fd::MainLoop::advance(3.9);
    EXPECT_TRUE(stripIn(h));
    fd::MainLoop::advance(0.1);
    EXPECT_FALSE(stripIn(h));

    // A touch on a strip button holds it; the release arms the 4 s again.
    postClickCell("3");
    fd::MainLoop::advance(3.5);
    press(*h.btnTakePic, ui::kControlEventTouchDown);
    // By now 5.5 seconds have passed since the window tap, well over the four, so only the held
    // button can be keeping the strip in.
    fd::MainLoop::advance(2.0);
    EXPECT_TRUE(stripIn(h));
    press(*h.btnTakePic, ui::kControlEventTouchUpInside);
    // The count starts afresh at the release; the half second left over before the touch plays no
    // part.
    fd::MainLoop::advance(3.9);
    EXPECT_TRUE(stripIn(h));
    fd::MainLoop::advance(0.1);
    EXPECT_FALSE(stripIn(h));
}

// In landscape the windows take the whole screen whether the strip is in or
// out: the strip lies over their foot.
TEST_F(LivePageTest, TheLandscapeStripLiesOverTheWindows)
{
    show();
    run("rotate landscape-left");
    auto& h = hbar();
    const double H = page().view().bounds().size.height;
    // The lower edge of the window area in the page's coordinates, read anew at each call so that
    // a change of layout between the steps would show.
    auto windowsBottom = [&] {
        const ui::Rect f = page().playWindow()->frame();
        return f.origin.y + f.size.height;
    };
    ASSERT_TRUE(stripIn(h));
    EXPECT_EQ(windowsBottom(), H);
    EXPECT_EQ(h.frame().origin.y, H - 46);
    fd::MainLoop::advance(4.0);
    ASSERT_FALSE(stripIn(h));
    EXPECT_EQ(windowsBottom(), H);
    postClickCell("0");
    ASSERT_TRUE(stripIn(h));
    // Without this the strip could still be on its way up, and its frame would not yet be 46
    // points above the bottom.
    fd::MainLoop::settle();
    EXPECT_EQ(windowsBottom(), H);
    EXPECT_EQ(h.frame().origin.y, H - 46);
}

TEST_F(LivePageTest, TheSplitButtonCyclesFourNineSixteenAndLeavesOtherSplitsAlone)
{
    show();
    run("rotate landscape-left");
    auto& h = hbar();
    auto image = [&] { return h.btnSwitchMode->imageForState(ui::kControlStateNormal)->name(); };
    EXPECT_EQ(grid().getSplitNumber(), 4);
    // The picture shows the split the next press will bring, not the current one: at 4 windows it
    // shows 9.
    EXPECT_EQ(image(), "horizontal_livepreview_9window_n.png");
    // Each entry is the split after a press and the picture that goes with it. The first press
    // leads to 9 and shows 16; the third returns to 4 and shows 9 again, which closes the circle.
    const std::pair<int, std::string> cycle[] = {{9, "horizontal_livepreview_16window"},
                                                 {16, "horizontal_livepreview_4window"},
                                                 {4, "horizontal_livepreview_9window"}};
    for (const auto& [split, shown] : cycle) {
        press(*h.btnSwitchMode);
        EXPECT_EQ(grid().getSplitNumber(), split);
        EXPECT_EQ(image(), shown + "_n.png");
        EXPECT_EQ(h.btnSwitchMode->imageForState(ui::kControlStateHighlighted)->name(), shown + "_h.png");
    }
    // Neither 1 nor 6 belongs to the cycle, so a press has no next step and must change neither
    // the split nor the picture.
    for (int other : {1, 6}) {
        SCOPED_TRACE(other);
        grid().setSplitMode(other);
        // Read after the split is set, so the comparison covers the press alone.
        const std::string before = image();
        press(*h.btnSwitchMode);
        EXPECT_EQ(grid().getSplitNumber(), other);
        EXPECT_EQ(image(), before);
    }
}

TEST_F(LivePageTest, SingleWindowPageHasNoSplitButtonAndDisabledControlRow)
{
    show(true);
    auto& h = hbar();
    // The button is not created at all on this page, so the pointer is null and code using the
    // strip must allow for that.
    EXPECT_FALSE(h.btnSwitchMode);
    // Buttons stand 62 points apart after a margin of 16. Eight of them give 8 x 62 + 16 = 512,
    // and the snapshot button takes the first place at 16.
    EXPECT_EQ(h.bottomScroll->contentSize().width, 512);
    EXPECT_EQ(h.btnTakePic->frame().origin.x, 16);
    for (auto* b : {control().btnFourSplit.get(), control().btnNineSplit.get(), control().btnSixteenSplit.get(),
                    control().btnCloseOpen_.get(), control().btnCollection.get()})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(vbar().btnFastPlayback->isEnabled());
    EXPECT_EQ(grid().getSplitNumber(), 1);
}

// The split button takes the first place here and moves the others along by 62: the snapshot
// button goes from 16 to 78, the content grows from 512 to 574, and the voice button stands in the
// ninth place at 512.
TEST_F(LivePageTest, TheMultiWindowLandscapeStripStartsWithTheSnapshotButtonAt78)
{
    show();
    EXPECT_EQ(hbar().bottomScroll->contentSize().width, 574);
    EXPECT_EQ(hbar().btnSwitchMode->frame().origin.x, 16);
    EXPECT_EQ(hbar().btnTakePic->frame().origin.x, 78);
    EXPECT_EQ(hbar().btnVoice->frame().origin.x, 62 * 8 + 16);
}

TEST_F(LivePageTest, TheCloseAllButtonFollowsTheScreen)
{
    show();
    auto& c = control();
    EXPECT_FALSE(c.closeAllState());  // no remembered view in a fresh sandbox
    EXPECT_EQ(c.btnCloseOpen_->imageForState(ui::kControlStateNormal)->name(), "livepreview_softkey_closeall_n.png");
    // The page is closed directly, without a press on the button, so the new state has to reach
    // the button from the page. Its picture then changes from closing all windows to opening the
    // remembered ones.
    page().exit();
    EXPECT_TRUE(c.closeAllState());
    EXPECT_EQ(c.btnCloseOpen_->imageForState(ui::kControlStateNormal)->name(), "livepreview_softkey_memoryopen_n.png");
    EXPECT_EQ(c.btnCloseOpen_->imageForState(ui::kControlStateSelected)->name(), "livepreview_softkey_memoryopen_h.png");
}

}  // namespace
}  // namespace talvo::app::test

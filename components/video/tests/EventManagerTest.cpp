// The event manager's routing, one row per behaviour: what the page model,
// the player facade, the cells and the listener get, what it answers and
// what it prints, on a play window over a recording facade.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "components/video/ControlImageStrategy.h"
#include "components/video/tests/PlayWindowSupport.h"

namespace videotest {
namespace {

using talvo::test::captureStdout;

// Drives the event manager directly, without touches, and checks where each call goes. A table row
// gives a setup, an action and the expected texts. The Routing test builds a fresh play window for
// each row, runs the setup, forgets what the listener heard, then runs the action with its
// printing captured and compares the results. The listener and the facade both record their calls
// in order, so the expected texts also fix the order of routing. Two further tests cover what a
// row cannot: a state change arriving from another thread, and the maximise toggle called twice on
// one window.
class VideoEventManagerTest : public PlayWindowTest {
public:
    // A listener answering only these callbacks (and YES to `yes`).
    void listenOnly(std::initializer_list<GridCallback> callbacks, std::set<std::string> yes = {})
    {
        // Replaces the fixture's listener as well as the window's. Routing reads the same member
        // afterwards, so it clears and checks this new one.
        listener = std::make_shared<RecordingListener>(callbacks);
        listener->yes = std::move(yes);
        playWin->setWindowListener(listener);
    }
    std::string positions()
    {
        // Walks the slots in index order and leaves out hidden cells, so the text shows both which
        // cells are visible and how they are arranged.
        std::string out;
        PageWindow* page = playWin->getPageWindow();
        for (int i = 0; i < PageWindow::kCellCount; ++i)
            if (!page->cellAt(i)->isHidden()) out += (out.empty() ? "" : " ") + std::to_string(page->cellAt(i)->getPosition());
        return out;
    }
    // The positions of the first n slots, shown or not.
    std::string slots(int n)
    {
        // Hidden slots count here because a maximised page still rearranges the slots it does not
        // show. The maximised page change row depends on this.
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (out.empty() ? "" : " ") + std::to_string(playWin->getPageWindow()->cellAt(i)->getPosition());
        return out;
    }
    // A position is not a slot index: once a 4-split has turned to page 1, slot 0 holds position
    // 4. Callers pass a position on the current page, since they use the result without a null
    // check.
    CellWindow* cellAtPos(int pos) { return playWin->getPageWindow()->getWindowByPosition(pos); }
};

struct Row {
    const char* name;
    int split;
    int windows;
    // May be nullptr. It runs outside the captured part, so a setup that prints wraps itself in
    // captureStdout. Routing clears only the listener afterwards; facade calls made here stay
    // recorded unless the row clears them.
    std::function<void(VideoEventManagerTest&)> setup;
    // Acts and answers what the row checks besides the calls.
    std::function<std::string(VideoEventManagerTest&)> act;
    // Compared in every row, so unlike the three fields below it must not be nullptr.
    const char* answer;
    const char* listener;  // nullptr: not checked
    const char* players;   // nullptr: not checked
    const char* printed;   // nullptr: not checked
};

std::string yn(bool b)
{
    return b ? "1" : "0";
}

// The answers of several calls in the order they are made (a braced list
// is evaluated left to right; the operands of + are not).
std::string yns(std::initializer_list<bool> answers)
{
    std::string text;
    for (bool b : answers) text += yn(b);
    return text;
}

const Row kRows[] = {
    {"double tap answered by the listener", 4, 4,
     [](auto& t) { t.listener->yes = {"onWindowDBClick"}; },
     [](auto& t) {
         // The listener's YES ends the routing: the window is not maximised, so the answer is 0,
         // and the print says who took the tap.
         t.events().onWindowDBClick(&t.cellOf(1));
         return yn(t.playWin->isWindowMaximized());
     },
     "0", "onWindowDBClick(1,0)", "", "notifyDBClick on response\n"},
    {"double tap the grid handles", 4, 4, nullptr,
     [](auto& t) {
         // The listener hears the tap but does not take it, so the grid goes on to select, change
         // page and maximise. Maximised pages hold one cell each, which is why window 1 is
         // reported as page 1; the final callback carries the old page 0 and split 4.
         t.events().onWindowDBClick(&t.cellOf(1));
         return yn(t.playWin->isWindowMaximized());
     },
     "1",
     "onWindowDBClick(1,0) onSelectWinIndexChange(1,0) onPageChange(1,0) onMaximineWindowSize(1,0,4)",
     "onChangePage(1,0,1) onMaxWindow(1,0,4)", nullptr},
    {"double tap on a maximised cell passes type 1", 4, 4,
     [](auto& t) { captureStdout([&] { t.events().onWindowDBClick(&t.cellOf(2)); }); },
     [](auto& t) {
         // The setup's own double tap left facade calls behind, which would otherwise precede the
         // expected ones. The second tap restores: single-cell page 2 becomes page 2 / 4 = 0 of
         // the 4-split. The selection callback reads (2,2) because window 2 was already selected.
         t.listener->clear();
         t.players().calls.clear();
         t.events().onWindowDBClick(&t.cellOf(2));
         return yn(t.playWin->isWindowMaximized());
     },
     "0",
     "onWindowDBClick(2,1) onSelectWinIndexChange(2,2) onPageChange(0,2) onResumeWindowSize(2,0,4)",
     "onChangePage(0,2,2) onResumeWindow(2,0,4)", nullptr},
    {"PTZ pinch types", 4, 4, nullptr,
     [](auto& t) {
         t.events().onPTZZoomBegin(&t.cellOf(0), 1.3f);
         // The end type is 1 only for a scale above 1: exactly 1.0 gives 0, 1.01 gives 1 and 0.5
         // gives 0.
         t.events().onPTZZoomEnd(&t.cellOf(0), 1.0f);
         t.events().onPTZZoomEnd(&t.cellOf(0), 1.01f);
         t.events().onPTZZoomEnd(&t.cellOf(0), 0.5f);
         return std::string();
     },
     "", "onPTZZoomBegin(0,1) onPTZZoomEnd(0,0) onPTZZoomEnd(0,1) onPTZZoomEnd(0,0)", "", ""},
    {"electronic zoom pinch in fisheye mode", 4, 4,
     [](auto& t) { setFishEyeMode(0, 1, t.h()); },
     [](auto& t) {
         t.events().onEZoomBegin(&t.cellOf(0));
         // The facade gets the pinch's own 1.5 while the listener is told 2.5. The next row also
         // reports 2.5, for a pinch of 2, so the listener's figure is not the argument passed on.
         t.events().onEZooming(&t.cellOf(0), 1.5f);
         t.events().onEZoomEnd(&t.cellOf(0), 1.5f);
         return std::string();
     },
     "", "onEZooming(0,2.5) onEZoomEnd(0)", "onEZooming(0,1.5) onEZoomEnd(0)", ""},
    {"electronic zoom pinch", 4, 4,
     [](auto& t) { setEPTZMode(1, 1, t.h()); },
     [](auto& t) {
         // Only window 1 was put in zoom mode. Here the begin reaches both the listener and the
         // facade, unlike in the fisheye row above.
         t.events().onEZoomBegin(&t.cellOf(1));
         t.events().onEZooming(&t.cellOf(1), 2.0f);
         t.events().onEZoomEnd(&t.cellOf(1), 2.0f);
         t.events().onEZoomBegin(&t.cellOf(0));  // plain cell: nothing
         return std::string();
     },
     "", "onEZoomBegin(1) onEZooming(1,2.5) onEZoomEnd(1)", "onEZoomBegin(1) onEZooming(1,2) onEZoomEnd(1)", ""},
    {"translate begin on a plain cell", 4, 4, nullptr,
     [](auto& t) { return yn(t.events().onTranslateBegin(&t.cellOf(0))); }, "0", "", "", ""},
    {"translate begin, zoomed, listener says yes", 4, 4,
     [](auto& t) {
         setEPTZMode(0, 1, t.h());
         t.listener->yes = {"onTranslateBegin"};
     },
     [](auto& t) { return yn(t.events().onTranslateBegin(&t.cellOf(0))); }, "1", "onTranslateBegin(0)",
     "onTranslateBegin(0)", ""},
    {"translate begin, the facade refuses", 4, 4,
     [](auto& t) {
         // The listener is set to say YES and the answer is still 0: a refusal by the facade
         // decides the matter.
         setEPTZMode(0, 1, t.h());
         t.listener->yes = {"onTranslateBegin"};
         t.players().translateBeginAnswer = false;
     },
     [](auto& t) { return yn(t.events().onTranslateBegin(&t.cellOf(0))); }, "0", "", "onTranslateBegin(0)", ""},
    {"translate steps in any mode", 4, 4, nullptr,
     [](auto& t) { return yn(t.events().onTranslate(&t.cellOf(3), 0.5f, -0.25f)); }, "0", "onTranslate(3,0.5,-0.25)",
     "onTranslating(3,0.5,-0.25)", ""},
    {"translate end without the listener's answer", 4, 4,
     [](auto& t) { t.listenOnly({GridCallback::onTranslate}); },
     [](auto& t) { return yn(t.events().onTranslateEnd(&t.cellOf(0))); }, "0", "", "onTranslateEnd(0)", ""},
    {"translate end answered: the facade's answer", 4, 4, nullptr,
     [](auto& t) { return yn(t.events().onTranslateEnd(&t.cellOf(0))); }, "1", "onTranslateEnd(0)",
     "onTranslateEnd(0)", ""},
    {"fisheye answers NO when the facade accepts", 4, 4, nullptr,
     [](auto& t) {
         return yns({t.events().onFishEyeBegin(&t.cellOf(1), 1, 2), t.events().onFishEyeDoing(&t.cellOf(1), 3, 4), t.events().onFishEyeEnd(&t.cellOf(1))});
     },
     "000", "", "onFishEyeBegin(1,1,2) onFishEyeDoing(1,3,4) onFishEyeEnd(1)", ""},
    {"PTZ drag on a PTZ cell", 4, 4, [](auto& t) { setPTZMode(0, 1, t.h()); },
     [](auto& t) {
         return yns({t.events().onSlippingBegin(&t.cellOf(0), 3), t.events().onSlippingEnd(&t.cellOf(0), 4)});
     },
     "11", "onSlippingBegin(3) onSlippingEnd(4)", "", ""},
    {"PTZ drag on a zoomed cell", 4, 4, [](auto& t) { setEPTZMode(0, 1, t.h()); },
     [](auto& t) {
         // Compare the rows on either side. A PTZ cell answers 1 to both calls, a zoomed cell only
         // to the end, and a plain cell only to the begin, although its listener hears both.
         return yns({t.events().onSlippingBegin(&t.cellOf(0), 3), t.events().onSlippingEnd(&t.cellOf(0), 4)});
     },
     "01", "onSlippingEnd(4)", "", ""},
    {"PTZ drag on a plain cell", 4, 4, nullptr,
     [](auto& t) {
         return yns({t.events().onSlippingBegin(&t.cellOf(0), 1), t.events().onSlippingEnd(&t.cellOf(0), 2)});
     },
     "10", "onSlippingBegin(1) onSlippingEnd(2)", "", ""},
    {"page change with split 4 to page 2", 4, 12,
     [](auto& t) {
         for (int w = 8; w < 12; ++w) t.players().status[w] = 0;
     },
     [](auto& t) {
         // The views are hidden first, so the 1111 in the answer proves that the page change
         // itself showed them again. The windows' status was set to 0 in the setup for this.
         for (int w = 8; w < 12; ++w) t.playWin->hidePlayRender(w);
         const bool answer = t.events().onPageChange(2, 0, 8, 0);
         std::string shown;
         for (int pos = 8; pos < 12; ++pos) shown += yn(!t.cellAtPos(pos)->getDispalyView()->isHidden());
         return yn(answer) + " " + t.positions() + " " + shown;
     },
     "1 8 9 10 11 1111", "onPageChange(2,0)", "onChangePage(2,0,0)", "onPageChange: 0 => 2\n"},
    {"maximised page change to a cell not shown", 4, 8,
     [](auto& t) {
         // Maximising leaves one cell on the page, so position 5 is not on it. The facade's calls
         // are cleared by hand because Routing clears only the listener's.
         captureStdout([&] { ASSERT_EQ(onMaxWindow(0, t.h()), 1); });
         t.listener->clear();
         t.players().calls.clear();
     },
     [](auto& t) {
         const bool shownBefore = t.playWin->getPageWindow()->isPositionCellExist(5);
         // While maximised, the page number is the cell's position. Page 5 therefore refills the
         // four slots with the group holding position 5, which is 4 to 7.
         t.events().onPageChange(5, 0, 5, 0);
         return yn(shownBefore) + " " + t.slots(4);
     },
     "0 4 5 6 7", "onPageChange(5,0)", "onChangePage(5,0,0)", nullptr},
    {"split change", 4, 8, nullptr,
     [](auto& t) {
         // Page 1 of a 4-split starts at 1 * 4, hence positions 4 to 7. All four arguments reach
         // the listener and the facade unchanged.
         t.events().onChangeSplit(4, 1, 9, 0);
         return t.positions();
     },
     "4 5 6 7", "onSplitNumber(4,1,9,0)", "onChangeSplit(4,1,9,0)", ""},
    {"long press in freeze mode", 4, 4, [](auto& t) { setFreezeMode(1, t.h()); },
     [](auto& t) {
         auto& c = t.cellOf(1);
         // This row and the next two all answer 0 to the begin, so the answer cannot tell them
         // apart. The recorded calls and the print show whether the press got as far as the page
         // model.
         return yns({t.events().uiWindowLongClickBegin(&c, {80, 60}), t.events().uiWindowLongClickMoving(&c, {90, 60}), t.events().uiWindowLongClickMoveEnd(&c, {90, 60})});
     },
     "000", "onWindowLongPressBegin(1) onWindowLongPressing(1) onWindowLongPressEnd(1)", "", ""},
    {"long press the listener takes over", 4, 4, [](auto& t) { t.listener->yes = {"onWindowLongPressBegin"}; },
     [](auto& t) { return yn(t.events().uiWindowLongClickBegin(&t.cellOf(1), {80, 60})); }, "0",
     "onWindowLongPressBegin(1)", "", ""},
    {"long press reaching the page model", 4, 4, nullptr,
     // The page model answers whether it entered its moving state.
     [](auto& t) { return yn(t.events().uiWindowLongClickBegin(&t.cellOf(1), {80, 60})); }, "0",
     "onWindowLongPressBegin(1) onSelectWinIndexChange(1,0) onMoveWindowBegin(1)", "", "onMoveWindowBegin winIndex:1\n"},
    {"button strategy index 3", 4, 4, nullptr,
     [](auto& t) {
         auto s = std::make_shared<ControlImageStrategy>();
         s->init(2, 1);
         // Index 3 lies just past the slots read below, 0 to 2. The refusal shows in the printed
         // text, while the answer is 1.
         const bool answer = t.events().setToolbarBtnStrategy(s, 3);
         std::string types;
         for (int i = 0; i < 3; ++i) types += std::to_string(t.events().toolbarBtnStrategy(i)->getToolbarBtnType());
         return yn(answer) + " " + types;
     },
     "1 312", "", "", "setToolbarBtnStategy index error"},
    {"player state with view strategies off", 4, 4, nullptr,
     [](auto& t) {
         // The overlays are compared with their earlier state, not a fixed name, so the 01 reads
         // as not handled and nothing redrawn.
         const std::string before = t.cellOf(0).getPlayWindow()->shownOverlays();
         const bool answer = t.events().onPlayerStateChanged(0, 1);
         return yns({answer, t.cellOf(0).getPlayWindow()->shownOverlays() == before});
     },
     "01", "onPlayerStateChanged(0,1)", "", ""},
    {"player state with view strategies on", 4, 4, [](auto& t) { t.events().setViewStrategyFlag(true); },
     [](auto& t) {
         const bool answer = t.events().onPlayerStateChanged(0, 5);
         return yn(answer) + " [" + t.cellOf(0).getPlayWindow()->shownOverlays() + "]";
     },
     "1 [replay]", "onPlayerStateChanged(0,5)", "", ""},
    {"player state the listener handles", 4, 4, [](auto& t) { t.listener->yes = {"onPlayerStateChanged"}; },
     [](auto& t) { return yn(t.events().onPlayerStateChanged(0, 2)); }, "1", "onPlayerStateChanged(0,2)", "",
     "app deal onPlayerStateChanged msg 2\n"},
    {"recording with view strategies on flashes button 2", 4, 4,
     [](auto& t) { t.events().setViewStrategyFlag(true); },
     [](auto& t) {
         const bool answer = t.events().onRecordStateChanged(1, true, 0);
         // Flash mode 0: the button shows its focused picture.
         const bool lit = !t.cellOf(1).getToolBar()->isButtonNormal(2);
         t.events().onRecordStateChanged(1, false, 0);
         // Read as 110: the start was handled, the button was lit while recording, and it was back
         // to its normal picture after the stop.
         return yns({answer, lit, !t.cellOf(1).getToolBar()->isButtonNormal(2)});
     },
     "110", "onRecordStateChanged(1,1,0) onRecordStateChanged(1,0,0)", "", ""},
    {"recording the listener handles", 4, 4, [](auto& t) { t.listener->yes = {"onRecordStateChanged"}; },
     [](auto& t) { return yn(t.events().onRecordStateChanged(3, true, 0)); }, "1", "onRecordStateChanged(3,1,0)", "",
     "app deal onRecordStateChanged msg 3\n"},
    {"scale and speed are not handled", 4, 4, nullptr,
     [](auto& t) {
         return yns({t.events().onScaleStateChanged(0, true), t.events().onPlayerSpeedChanged(0, 2)});
     },
     "00", "", "", "mode onScaleStateChanged unimplement\nmode onPlayerSpeedChanged unimplement\n"},
    {"a tap selects and tells the listener", 4, 4, nullptr,
     [](auto& t) {
         // The selection changes before the listener hears of the tap, and its callback carries
         // the new index, then the old one. The control click that follows is only reported.
         t.events().onWindowClick(&t.cellOf(2));
         t.events().onControlClick(&t.cellOf(2), 1);
         return std::to_string(t.playWin->getSelectedWindowIndex());
     },
     "2", "onSelectWinIndexChange(2,0) onWindowSelected(2) onControlClick(2,1)", "",
     "onWindowClick on Pos 2 winindex:2\n"},
    {"the generic hook", 4, 4, [](auto& t) { t.listener->yes = {"onEvent"}; },
     [](auto& t) { return yn(t.events().onEvent(7, "a", "b")); }, "1", "onEvent(7)", "", ""},
    {"nothing answered: the defaults", 4, 4, [](auto& t) { t.listenOnly({}); },
     [](auto& t) {
         // With no callback answered, the generic hook and the move fall back to NO, but a page
         // change falls back to YES.
         return yns({t.events().onEvent(7, "a", "b"), t.events().onMoveWindowBegin(1), t.events().onPageChange(0, 0, 0, 0)});
     },
     "001", "", nullptr, nullptr},
};

TEST_F(VideoEventManagerTest, Routing)
{
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        makeWindow(r.split, r.windows);
        if (r.setup) r.setup(*this);
        // Must follow the setup, which may have replaced the listener or made it record calls.
        listener->clear();
        std::string answer;
        // The checks stay outside the capture: gtest reports failures on stdout, so one raised
        // inside would end up in the captured text.
        const std::string printed = captureStdout([&] { answer = r.act(*this); });
        EXPECT_EQ(answer, r.answer);
        if (r.listener) EXPECT_EQ(listener->joined(), r.listener);
        if (r.players) EXPECT_EQ(players().joined(), r.players);
        if (r.printed) EXPECT_EQ(printed, r.printed);
        // The window leaves the screen before the fixture lets go of it, so the next row starts
        // without the old one.
        playWin->removeFromSuperview();
        playWin.reset();
    }
}

// With the view strategies on, a player thread's state change is answered
// at once and drawn on the main thread.
TEST_F(VideoEventManagerTest, ViewStrategiesDrawOnTheMainThread)
{
    makeWindow(4, 4);
    events().setViewStrategyFlag(true);
    const std::string before = cellOf(0).getPlayWindow()->shownOverlays();
    // If the spinner were already showing, the later check that nothing was drawn yet would prove
    // nothing.
    ASSERT_NE(before, "spinner");
    bool answer = false;
    std::thread player([&] { answer = events().onPlayerStateChanged(0, 1); });
    // Joining makes the answer readable here without a lock. The main loop has not turned yet, so
    // the drawing is still waiting until settle runs it.
    player.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(cellOf(0).getPlayWindow()->shownOverlays(), before) << "not yet: views are the main thread's";
    settle();
    EXPECT_EQ(cellOf(0).getPlayWindow()->shownOverlays(), "spinner");
}

// A page change answers what the listener answers, YES without one.
TEST_F(VideoEventManagerTest, TheMaximiseToggleOnRequest)
{
    makeWindow(4, 8);
    captureStdout([&] { playWin->switchToPage(5); });
    // Drops what the page switch recorded, leaving only the toggle's calls.
    listener->clear();
    players().calls.clear();
    captureStdout([&] { events().doWindowMaxResume(&cellOf(5)); });
    EXPECT_TRUE(playWin->isWindowMaximized());
    // The page to return to is kept in terms of the 4-split: window 5 is on page 5 / 4 = 1.
    EXPECT_EQ(events().lastPage(), 1);
    EXPECT_EQ(listener->only("onMaximineWindowSize"), "onMaximineWindowSize(5,1,4)");
    // The same call now restores, because the window is maximised. The listener is not cleared in
    // between, so the check below picks out its callback by name.
    captureStdout([&] { events().doWindowMaxResume(&cellOf(5)); });
    EXPECT_FALSE(playWin->isWindowMaximized());
    EXPECT_EQ(listener->only("onResumeWindowSize"), "onResumeWindowSize(5,1,4)");
}

}  // namespace
}  // namespace videotest

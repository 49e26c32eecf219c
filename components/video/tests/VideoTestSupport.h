// What the grid's tests share: a started platform with a key window and a
// screen, small bundle pictures, a page model behind a recording window
// adapter, a play window that hands out that page model and a recording
// event manager, and the grid of one page window inside it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/player/IWindowAdapter.h"
#include "components/player/WindowAdapter.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/CellWindowBar.h"
#include "components/video/EventManager.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "components/video/PlayWindowResource.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/TestSupport.h"

namespace videotest {

using namespace Talvo::Mobile;
namespace fd = ::talvo::platform::foundation;
namespace ui = ::talvo::platform::ui;

// Rectangles computed by the layout agree to a thousandth of a point (the
// optimiser may keep intermediate values in other precisions).
inline ::testing::AssertionResult rectNear(const ui::Rect& got, const ui::Rect& want, double tolerance = 1e-3)
{
    // The four differences are checked one by one, so errors don't add up: a width of 10.0005
    // agrees with 10, a width of 10.002 does not.
    const double d[] = {got.x() - want.x(), got.y() - want.y(), got.width() - want.width(),
                        got.height() - want.height()};
    for (double v : d) {
        if (v > tolerance || v < -tolerance) {
            return ::testing::AssertionFailure() << ui::describe(got) << " is not " << ui::describe(want);
        }
    }
    return ::testing::AssertionSuccess();
}

// Builds the bracketed, comma-separated tail of a recorded call; an empty list gives "()".
inline std::string args(std::initializer_list<double> v)
{
    std::ostringstream out;
    out << "(";
    bool first = true;
    for (double x : v) {
        out << (first ? "" : ",") << ui::formatNumber(x);
        first = false;
    }
    out << ")";
    return out.str();
}

// Records the page model's calls that the tests look at.
class RecordingWindowAdapter : public IWindowAdapter {
public:
    // Holds the maximise, resume, page change and no-more-page calls in the order they came. The
    // other overrides answer without leaving a trace.
    std::vector<std::string> calls;
    // The comma operator records first and then yields true, so the model is told that the call
    // succeeded although no view was changed.
    bool doMaxCell(int pos) override { return calls.push_back("max" + args({double(pos)})), true; }
    bool doResumeCell(int pos) override { return calls.push_back("resume" + args({double(pos)})), true; }
    // True without any work: a test that wants the page to follow the model must call the page
    // itself.
    bool doShowFocusCell(int) override { return true; }
    bool doHideFocusCell(int) override { return true; }
    bool doShowPTZPic(int, int) override { return true; }
    bool doSetToolbarText(int, const char*) override { return true; }
    bool doResetCellPosition(int, int) override { return true; }
    bool doPageChange(int page, int prePage, int win, int type) override
    {
        // The order is new page, previous page, window, type. A test's expected text has to follow
        // it.
        return calls.push_back("page" + args({double(page), double(prePage), double(win), double(type)})), true;
    }
    // The three long click calls answer false, unlike the other calls of this adapter.
    bool onLongClickMoveBegin(int, float, float) override { return false; }
    bool onLongClickMoving(int, float, float) override { return false; }
    bool onLongClickMoveEnd(int, float, float) override { return false; }
    bool onMoveWindowBegin(int) override { return true; }
    bool onSplitNumber(int, int, int, int) override { return true; }
    bool onSelectWinIndexChange(int, int) override { return true; }
    bool onNomorePage(bool noPrevious) override
    {
        return calls.push_back(noPrevious ? "nomore(1)" : "nomore(0)"), true;
    }
};

// Records what the views send, as "name(position,...)"; the boolean answers
// are settable per name.
class RecordingEventManager : public EventManager {
public:
    std::vector<std::string> calls;
    // Matched against the bare name, without position or values: "slipBegin" makes onSlippingBegin
    // answer true for whichever cell sends it. Names not listed are answered with false.
    std::vector<std::string> answerYes;  // names answered with true

    // Empties the record but leaves answerYes and recordMoving as they were set.
    void clear() { calls.clear(); }
    // The calls in order with one blank between them, so a test can compare a whole gesture with
    // one string; no calls give an empty text.
    std::string joined() const
    {
        std::string out;
        for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }

    // For the handlers without a result the answer of rec is dropped, so listing their names in
    // answerYes has no effect.
    void onWindowClick(CellWindow* c) override { rec("click", c, {}); }
    void onWindowDBClick(CellWindow* c) override { rec("dbclick", c, {}); }
    void onPTZZoomBegin(CellWindow* c, float s) override { rec("ptzZoomBegin", c, {s}); }
    void onPTZZoomEnd(CellWindow* c, float s) override { rec("ptzZoomEnd", c, {s}); }
    void onEZoomBegin(CellWindow* c) override { rec("eZoomBegin", c, {}); }
    void onEZooming(CellWindow* c, float s) override { rec("eZooming", c, {s}); }
    void onEZoomEnd(CellWindow* c, float s) override { rec("eZoomEnd", c, {s}); }
    bool onTranslateBegin(CellWindow* c) override { return rec("translateBegin", c, {}); }
    bool onTranslate(CellWindow* c, float dx, float dy) override { return rec("translate", c, {dx, dy}); }
    bool onTranslateEnd(CellWindow* c) override { return rec("translateEnd", c, {}); }
    bool onFishEyeBegin(CellWindow* c, float x, float y) override { return rec("fishBegin", c, {x, y}); }
    bool onFishEyeDoing(CellWindow* c, float x, float y) override { return rec("fishDoing", c, {x, y}); }
    bool onFishEyeEnd(CellWindow* c) override { return rec("fishEnd", c, {}); }
    // The int needs the explicit cast because a braced list of doubles refuses a narrowing
    // conversion; the floats above widen by themselves.
    bool onSlippingBegin(CellWindow* c, int d) override { return rec("slipBegin", c, {double(d)}); }
    bool onSlippingEnd(CellWindow* c, int d) override { return rec("slipEnd", c, {double(d)}); }
    void onControlClick(CellWindow* c, int type) override { rec("control", c, {double(type)}); }
    bool uiWindowLongClickBegin(CellWindow* c, ui::Point p) override { return rec("longBegin", c, {p.x, p.y}); }
    bool uiWindowLongClickMoving(CellWindow* c, ui::Point p) override { return rec("longMoving", c, {p.x, p.y}); }
    bool uiWindowLongClickMoveEnd(CellWindow* c, ui::Point p) override { return rec("longEnd", c, {p.x, p.y}); }
    bool uiCellMoveDown(CellWindow* c, ui::Point p) override
    {
        // Recorded before the base class runs, so whatever the base reports in turn stands after
        // "down" in the list. The result is the base's, which means answerYes doesn't steer the
        // three uiCell calls.
        rec("down", c, {p.x, p.y});
        return EventManager::uiCellMoveDown(c, p);
    }
    bool uiCellMoving(CellWindow* c, ui::Point p, int d) override
    {
        // Off unless a test sets recordMoving, so a drag normally leaves no entry per step. The
        // entry holds the direction argument and not the point; the base class handles the move
        // either way.
        if (recordMoving) rec("moving", c, {double(d)});
        return EventManager::uiCellMoving(c, p, d);
    }
    bool uiCellMoveEnd(CellWindow* c, ui::Point p, int d, bool must) override
    {
        rec("moveEnd", c, {double(d), must ? 1.0 : 0.0});
        return EventManager::uiCellMoveEnd(c, p, d, must);
    }
    // Written without rec because no CellWindow comes with the call: the two numbers are the moved
    // and the other position, with no leading cell position.
    void onSwapCell(int moved, int other) override { calls.push_back("swap" + args({double(moved), double(other)})); }
    void onNoMorePage(bool noPrevious) override { calls.push_back(noPrevious ? "nomore(1)" : "nomore(0)"); }

    bool recordMoving = false;

private:
    // Appends "name(position,values...)" and then looks the name up in answerYes. A call from
    // position 2 with the value 1 gives "slipEnd(2,1)". The call is recorded whatever the answer
    // is.
    bool rec(const std::string& name, CellWindow* cell, std::initializer_list<double> values)
    {
        // The position is read at the moment of the call, so a later swap doesn't alter the
        // record. A null cell is written as -1.
        std::vector<double> all{cell ? double(cell->getPosition()) : -1.0};
        all.insert(all.end(), values.begin(), values.end());
        std::ostringstream out;
        out << name << "(";
        for (size_t i = 0; i < all.size(); ++i) out << (i ? "," : "") << ui::formatNumber(all[i]);
        out << ")";
        calls.push_back(out.str());
        for (const auto& n : answerYes)
            if (n == name) return true;
        return false;
    }
};

// A play window whose page model is the test's and whose event manager
// records.
class TestPlayWindow : public PlayWindow {
public:
    explicit TestPlayWindow(ui::Rect frame) : PlayWindow(frame)
    {
        // The adapter is a member and so already constructed here. The model keeps working with
        // its address, which ties the handle's life to this object.
        handle = ::initVideoWindow(&adapter);
        events = std::make_shared<RecordingEventManager>();
        events->initWithPlayWin(this);
    }
    ~TestPlayWindow() override
    {
        // The page window is let go while the handle is still valid and this class's overrides
        // still apply. The adapter is destroyed after this body, so it outlives the handle too.
        mPageWindow.reset();
        ::uninitVideoWindow(handle);
    }
    // These two overrides put the test's page model and recorder in place of the base's. They take
    // effect once the PlayWindow constructor has finished, because virtual calls made inside it
    // don't reach this class.
    void* getPageHandle() override { return handle; }
    std::shared_ptr<EventManager> getEventManager() override { return events; }
    // Zero or a negative override means none: the base's scale is used.
    float getScale(int winIndex) override { return scaleOverride > 0 ? scaleOverride : PlayWindow::getScale(winIndex); }
    void setPageWindow(std::shared_ptr<PageWindow> page) { mPageWindow = std::move(page); }

    RecordingWindowAdapter adapter;
    void* handle = nullptr;
    std::shared_ptr<RecordingEventManager> events;
    float scaleOverride = 0;
};

// A started platform with a key window showing one screen.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fd::PlatformConfig config;
        config.home = m_dir.file("home");
        config.bundle = m_dir.file("App.app");
        // The bundle directory is made before the platform starts on it; putImage later writes its
        // pictures there.
        fd::FileManager::defaultManager().createDirectory(config.bundle, true);
        // The platform comes up before the window and the screen, and TearDown takes them down in
        // the reverse order.
        m_platform = std::make_unique<fd::ScopedPlatform>(config);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        screen = std::make_shared<ui::ViewController>();
        window->setRootViewController(screen);
        settle();
    }
    void TearDown() override
    {
        screen.reset();
        window.reset();
        m_platform.reset();
    }

    // A one-colour PNG "name.png" in the bundle (0xAARRGGBB).
    void putImage(const std::string& name, int w, int h, uint32_t argb) const
    {
        auto b = std::make_shared<ui::Bitmap>(w, h);
        // Rows are addressed by the stride, which may be larger than four bytes times the width.
        // Writing y * w * 4 instead would skew the picture in that case.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(b->data() + y * b->stride() + x * 4, &argb, 4);
        // The pixels were written through the raw pointer, so the bitmap is told of the change
        // before it is encoded.
        b->markDirty();
        const auto png = b->encodePng();
        ASSERT_TRUE(fd::writeFileBytes(m_dir.file("App.app/" + name + ".png"), png, false));
    }

    // The ASSERT ends this helper alone; a test that must not go on after a failure has to check
    // for it itself.
    static void settle() { ASSERT_TRUE(fd::MainLoop::settle()); }
    static void advance(double seconds) { ASSERT_TRUE(fd::MainLoop::advance(seconds)); }

    // Declared first, so it is ready before SetUp and is removed after the other members are gone.
    talvo::test::TempDir m_dir{"video"};
    std::unique_ptr<fd::ScopedPlatform> m_platform;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
};

// A play window on the screen with a page model of the split and windows
// 0 .. windows - 1 added, and its page window.
class GridTest : public PlatformTest {
protected:
    // The views go before the platform does.
    void TearDown() override
    {
        // Null when a test never called makeGrid, or when SetUp stopped early.
        if (playWin) playWin->removeFromSuperview();
        // The fixture's reference goes first. The play window still holds its own and drops it in
        // its destructor, before the handle is released.
        page.reset();
        playWin.reset();
        PlatformTest::TearDown();
    }
    // Needs the platform of SetUp. The default frame of 320 x 240 gives cells of 160 x 120 with a
    // split of 4.
    void makeGrid(int split, int windows, ui::Rect frame = ui::Rect(0, 64, 320, 240))
    {
        playWin = std::make_shared<TestPlayWindow>(frame);
        screen->view().addSubview(playWin);
        // The model takes the split in these two steps before any window is added. h() is valid
        // from the line that creates playWin.
        ASSERT_EQ(onPreSetSpllitWindow(split, h()), 1);
        ASSERT_EQ(onAfterSetSpllitWindow(split, h()), 1);
        for (int i = 0; i < windows; ++i) ASSERT_EQ(addCamera(i, h()), 1);
        // The page window is built last, for the page the model now shows, so it finds the split
        // and the added windows in place.
        page = playWin->createNewPageWindowWithData(getCurrentPageIndex(h()), split);
        // Shared by the play window and the fixture; cell() goes through the fixture's copy.
        playWin->setPageWindow(page);
        settle();
    }
    void* h() const { return playWin->handle; }
    RecordingEventManager& events() { return *playWin->events; }
    // Valid after makeGrid and for slots the page has, 0 to 3 with a split of 4; the result is
    // dereferenced without a check.
    CellWindow& cell(int slot) { return *page->cellAt(slot); }

    std::shared_ptr<TestPlayWindow> playWin;
    std::shared_ptr<PageWindow> page;
};

}  // namespace videotest

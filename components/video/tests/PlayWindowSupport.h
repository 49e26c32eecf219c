// What the play window's tests share: a listener that records every
// callback it answers (and answers the ones named), a player facade that
// records the grid's calls and answers as told, a play window over that
// facade, and a fixture with a play window on the screen.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/player/OCPlayerManager.h"
#include "components/video/IEventListener.h"
#include "components/video/IOSWindowAdapter.h"
#include "components/video/tests/VideoTestSupport.h"

namespace videotest {

// Records "name(a,b,...)" for each callback it answers; `yes` names the
// boolean callbacks answered YES. Safe to call from any thread.
class RecordingListener : public IEventListener {
public:
    // This constructor names no callbacks to answer; a test picks them later with answers() or
    // answersAll(), which hand the choice on to the base class.
    RecordingListener() = default;
    explicit RecordingListener(std::initializer_list<GridCallback> callbacks) { answer(callbacks); }
    void answersAll() { answerAll(); }
    void answers(std::initializer_list<GridCallback> callbacks) { answer(callbacks); }

    // Names are looked up here at each boolean callback, without arguments, as in
    // "onTranslateBegin". A name can turn a NO into a YES but not the reverse, so onPageChange,
    // which is YES by default, cannot be refused through this set.
    std::set<std::string> yes;
    // These two split the onPlayerResult callbacks by the thread they arrive on. They are atomic
    // because they are raised outside the lock that guards the list.
    std::atomic<int> mainThreadResults{0};
    std::atomic<int> otherThreadResults{0};

    std::vector<std::string> calls() const
    {
        // A copy is returned, so the caller can go through it while other threads go on recording.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    std::string joined() const
    {
        std::string out;
        // calls() takes and releases the lock itself. Taking m_lock here as well would deadlock,
        // since std::mutex cannot be locked twice by one thread.
        for (const auto& c : calls()) out += (out.empty() ? "" : " ") + c;
        return out;
    }
    // The calls whose name starts with the prefix.
    std::string only(const std::string& prefix) const
    {
        std::string out;
        // rfind() with position 0 matches at the start of the name alone. The prefix "onTranslate"
        // also picks up onTranslateBegin and onTranslateEnd; "onTranslate(" picks out the one
        // callback.
        for (const auto& c : calls())
            if (c.rfind(prefix, 0) == 0) out += (out.empty() ? "" : " ") + c;
        return out;
    }
    void clear()
    {
        // Just the list is emptied: the names in `yes` and the two thread counters keep their
        // values.
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
    }

    void onPlayerResult(int r, int w, int t) override
    {
        (fd::isMainThread() ? mainThreadResults : otherThreadResults)++;
        rec("onPlayerResult", {double(r), double(w), double(t)});
    }
    void onResolutionChanged(int wd, int h, int w) override { rec("onResolutionChanged", {double(wd), double(h), double(w)}); }
    void onFrameLost(int w) override { rec("onFrameLost", {double(w)}); }
    void onStreamPlayed(int w) override { rec("onStreamPlayed", {double(w)}); }
    void onStreamStartRequest(int w) override { rec("onStreamStartRequest", {double(w)}); }
    void onPlayFinished(int w) override { rec("onPlayFinished", {double(w)}); }
    // Arguments go through double so that one helper can take them all; a 64-bit time stays exact
    // up to 2 to the power of 53.
    void onFileTime(int w, int64_t b, int64_t e) override { rec("onFileTime", {double(w), double(b), double(e)}); }
    void onPlayerTime(int w, int64_t t) override { rec("onPlayerTime", {double(w), double(t)}); }
    void onNetworkDisconnected(int w) override { rec("onNetworkDisconnected", {double(w)}); }
    void onBadFile(int w) override { rec("onBadFile", {double(w)}); }
    void onReceiveData(int w, int n) override { rec("onReceiveData", {double(w), double(n)}); }
    void onRecordStop(int w, int e) override { rec("onRecordStop", {double(w), double(e)}); }
    void onControlClick(int w, int c) override { rec("onControlClick", {double(w), double(c)}); }
    void onWindowSelected(int w) override { rec("onWindowSelected", {double(w)}); }
    void onSelectWinIndexChange(int n, int o) override { rec("onSelectWinIndexChange", {double(n), double(o)}); }
    bool onWindowDBClick(int w, int t) override { return rec("onWindowDBClick", {double(w), double(t)}); }
    void onMaximineWindowSize(int w, int p, int n) override { rec("onMaximineWindowSize", {double(w), double(p), double(n)}); }
    void onResumeWindowSize(int w, int p, int n) override { rec("onResumeWindowSize", {double(w), double(p), double(n)}); }
    bool onWindowLongPressBegin(int w) override { return rec("onWindowLongPressBegin", {double(w)}); }
    bool onWindowLongPressing(int w) override { return rec("onWindowLongPressing", {double(w)}); }
    bool onWindowLongPressEnd(int w) override { return rec("onWindowLongPressEnd", {double(w)}); }
    bool onMoveWindowBegin(int w) override { return rec("onMoveWindowBegin", {double(w)}); }
    // The point is left out of the record, here and in onMoveWindowEnd, so a test can check that
    // the callback came and for which window, but not where.
    bool onMovingWindow(int w, ui::Point) override { return rec("onMovingWindow", {double(w)}); }
    bool onMoveWindowEnd(int w, ui::Point) override { return rec("onMoveWindowEnd", {double(w)}); }
    void onSwapCell(int m, int o) override { rec("onSwapCell", {double(m), double(o)}); }
    void onNoMorePage(bool f) override { rec("onNoMorePage", {f ? 1.0 : 0.0}); }
    // The one callback that passes true as its default answer, so page changes are allowed unless
    // a test uses another listener.
    bool onPageChange(int p, int q) override { return rec("onPageChange", {double(p), double(q)}, true); }
    void onSplitNumber(int k, int n, int k0, int m) override { rec("onSplitNumber", {double(k), double(n), double(k0), double(m)}); }
    bool onTranslateBegin(int w) override { return rec("onTranslateBegin", {double(w)}); }
    bool onTranslate(int w, float dx, float dy) override { return rec("onTranslate", {double(w), dx, dy}); }
    bool onTranslateEnd(int w) override { return rec("onTranslateEnd", {double(w)}); }
    void onSlippingBegin(int d) override { rec("onSlippingBegin", {double(d)}); }
    void onSlippingEnd(int d) override { rec("onSlippingEnd", {double(d)}); }
    void onEZoomBegin(int w) override { rec("onEZoomBegin", {double(w)}); }
    void onEZooming(int w, float s) override { rec("onEZooming", {double(w), s}); }
    void onEZoomEnd(int w) override { rec("onEZoomEnd", {double(w)}); }
    void onPTZZoomBegin(int w, int z) override { rec("onPTZZoomBegin", {double(w), double(z)}); }
    void onPTZZoomEnd(int w, int z) override { rec("onPTZZoomEnd", {double(w), double(z)}); }
    // The two strings are not recorded; just the event number appears.
    bool onEvent(int e, const std::string&, const std::string&) override { return rec("onEvent", {double(e)}); }
    void onPlayReady(int w) override { rec("onPlayReady", {double(w)}); }
    bool onRecordStateChanged(int w, bool o, int e) override
    {
        return rec("onRecordStateChanged", {double(w), o ? 1.0 : 0.0, double(e)});
    }
    bool onPlayerStateChanged(int w, int s) override { return rec("onPlayerStateChanged", {double(w), double(s)}); }

private:
    // Recording and choosing the answer happen under one lock, so calls from several threads are
    // added whole, one after the other.
    bool rec(const std::string& name, std::initializer_list<double> values, bool byDefault = false)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(name + args(values));
        return yes.count(name) ? true : byDefault;
    }
    // Mutable because calls() is const and still has to lock.
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// A player facade that records the grid's calls ("name(a,b,...)") and
// answers as told; cameras are a set of window indexes.
class RecordingPlayers : public OCPlayerManager {
public:
    std::vector<std::string> calls;
    // isCameraExist() answers from this set, so a test adds or removes an index to give a window a
    // camera or take it away.
    std::set<int> cameras;
    std::map<int, int> status;  // window -> player status (0 playing)
    // These answers are returned after the call has been recorded, so a refused gesture still
    // leaves its begin call in the list.
    bool translateBeginAnswer = true;
    bool translateEndAnswer = true;
    bool fishEyeAnswer = true;
    bool enableFishEyeAnswer = true;
    float scaleAnswer = 2.5f;

    std::string joined() const
    {
        std::string out;
        for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }

    // Called at each play, stop and resume with the operation's name.
    std::function<void(const std::string&, int)> onPlayCall;
    // The play, stop and resume calls go through hook(), so a test can act in the middle of them;
    // the other recorded calls use rec() alone.
    void playVideoAsync(int w) override { hook("playVideoAsync", w); }
    void stopVideoAsync(int w) override { hook("stopVideoAsync", w); }
    // The comma operator records the call first and then gives 1 as the result, whatever the
    // window.
    int playVideo(int w) override { return hook("playVideo", w), 1; }
    int stopVideo(int w) override { return hook("stopVideo", w), 1; }
    int resume(int w) override { return hook("resume", w), 1; }
    void resumeAsync(int w) override { hook("resumeAsync", w); }
    void clearCameras() override { cameras.clear(), rec("clearCameras", {}); }

    bool isCameraExist(int w) override { return cameras.count(w) != 0; }
    // count() is asked first because status[w] would insert a missing window with 0, which means
    // playing. A window without an entry gives -1.
    int getPlayerStatus(int w) override { return status.count(w) ? status[w] : -1; }
    bool enableFishEye(int w) override { return rec("enableFishEye", {double(w)}), enableFishEyeAnswer; }
    void disableFishEye(int w) override { rec("disableFishEye", {double(w)}); }
    void onMaxWindow(int w, int p, int n) override { rec("onMaxWindow", {double(w), double(p), double(n)}); }
    void onResumeWindow(int w, int p, int n) override { rec("onResumeWindow", {double(w), double(p), double(n)}); }
    void onChangePage(int p, int q, int t) override { rec("onChangePage", {double(p), double(q), double(t)}); }
    void onChangeSplit(int k, int n, int k0, int m) override
    {
        rec("onChangeSplit", {double(k), double(n), double(k0), double(m)});
    }
    void onEZoomBegin(int w) override { rec("onEZoomBegin", {double(w)}); }
    void onEZooming(int w, float s) override { rec("onEZooming", {double(w), s}); }
    void onEZoomEnd(int w) override { rec("onEZoomEnd", {double(w)}); }
    // The same scale is given for any window and the question is not recorded. isCameraExist() and
    // getPlayerStatus() leave no entry either, so joined() shows no plain queries.
    float getScale(int) override { return scaleAnswer; }
    bool onTranslateBegin(int w) override { return rec("onTranslateBegin", {double(w)}), translateBeginAnswer; }
    void onTranslating(int w, float dx, float dy) override { rec("onTranslating", {double(w), dx, dy}); }
    bool onTranslateEnd(int w) override { return rec("onTranslateEnd", {double(w)}), translateEndAnswer; }
    // fishEyeAnswer serves both the begin and the end of the gesture; enableFishEye() has an
    // answer of its own.
    bool onFishEyeBegin(int w, float x, float y) override { return rec("onFishEyeBegin", {double(w), x, y}), fishEyeAnswer; }
    void onFishEyeDoing(int w, float x, float y) override { rec("onFishEyeDoing", {double(w), x, y}); }
    bool onFishEyeEnd(int w) override { return rec("onFishEyeEnd", {double(w)}), fishEyeAnswer; }

private:
    void rec(const std::string& name, std::initializer_list<double> values) { calls.push_back(name + args(values)); }
    void hook(const std::string& name, int w)
    {
        // The call is in the list before the function runs, so onPlayCall already finds it there.
        // An empty function is skipped.
        rec(name, {double(w)});
        if (onPlayCall) onPlayCall(name, w);
    }
};

// A play window over a recording facade.
class FakePlayersWindow : public PlayWindow {
public:
    // The window takes ownership: release() gives up the pointer and the base-class unique_ptr
    // takes it over at once. A test reaches the facade through players() afterwards.
    explicit FakePlayersWindow(ui::Rect frame, std::unique_ptr<RecordingPlayers> players)
        : PlayWindow(frame, std::unique_ptr<OCPlayerManager>(players.release()))
    {
    }
    // The cast holds because the constructor accepts nothing but a RecordingPlayers. The reference
    // is good for as long as the window keeps that facade.
    RecordingPlayers& players() { return static_cast<RecordingPlayers&>(*getPlayerManager()); }
};

// A play window on the screen; `fake` picks the recording facade.
class PlayWindowTest : public PlatformTest {
public:  // the tests' tables reach in
    void TearDown() override
    {
        // A test that never called makeWindow() has no window, hence the check.
        if (playWin) playWin->removeFromSuperview();
        playWin.reset();
        PlatformTest::TearDown();
    }
    // A split page with windows 0 .. windows - 1 in the page model.
    void makeWindow(int split, int windows, bool fake = true, ui::Rect frame = ui::Rect(0, 64, 320, 240))
    {
        if (fake) {
            auto window = std::make_shared<FakePlayersWindow>(frame, std::make_unique<RecordingPlayers>());
            // The plain pointer is taken while the type is still known; playWin holds the same
            // object as a PlayWindow and is its owner.
            fakeWin = window.get();
            playWin = window;
        } else {
            playWin = std::make_shared<PlayWindow>(frame);
            fakeWin = nullptr;
        }
        screen->view().addSubview(playWin);
        // The listener is in place before the split and the windows are set up; what it records
        // during that time is cleared at the end.
        listener = std::make_shared<RecordingListener>();
        listener->answersAll();
        playWin->setWindowListener(listener);
        // If the split is refused, the ASSERT ends makeWindow() here, before windows are inserted,
        // but the calling test goes on.
        ASSERT_TRUE(playWin->setSplitMode(split));
        for (int i = 0; i < windows; ++i) playWin->insertCellWindow(i);
        // In the recording facade each inserted window counts as having a camera. With the real
        // facade none is added here, so a test that needs one adds it itself.
        if (fakeWin)
            for (int i = 0; i < windows; ++i) fakeWin->players().cameras.insert(i);
        // The page laid out again with its windows.
        playWin->setWindowFrame(frame);
        settle();
        // Both records are emptied after settle(), so work that the set-up put off is dropped too
        // and a test sees just the calls it causes.
        listener->clear();
        if (fakeWin) fakeWin->players().calls.clear();
    }
    void* h() { return playWin->getPageHandle(); }
    // For tests that called makeWindow() with `fake` left true; with the real facade fakeWin is
    // null.
    RecordingPlayers& players() { return fakeWin->players(); }
    EventManager& events() { return *playWin->getEventManager(); }
    // The cell is looked up by window index, not by position, and the result is dereferenced
    // unchecked, so the window must have a cell.
    CellWindow& cellOf(int winIndex) { return *playWin->getWindow(winIndex); }

    std::shared_ptr<PlayWindow> playWin;
    // Does not own the window: it points into the object playWin holds and is valid no longer than
    // that.
    FakePlayersWindow* fakeWin = nullptr;
    std::shared_ptr<RecordingListener> listener;
};

}  // namespace videotest

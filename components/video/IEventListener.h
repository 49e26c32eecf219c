// What the grid tells the screen that owns it: the players' results and
// progress per window, taps, maximising, page and split changes, cell moves
// and swaps, and the PTZ, zoom and fisheye gestures. Every callback is
// optional: a listener names the callbacks it answers (`answer`), and the
// grid asks `respondsTo` before each call and applies its own default when
// the answer is no. The grid holds its listener weakly and calls it on the
// thread that raised the event: player callbacks come on task, engine and
// network threads, window callbacks on the main thread.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/ui/Geometry.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

// One id per callback, for `respondsTo`.
enum class GridCallback : uint8_t {
    // Player callbacks.
    onPlayerResult,
    onResolutionChanged,
    onFrameLost,
    onStreamPlayed,
    onStreamStartRequest,
    onPlayFinished,
    onFileTime,
    onPlayerTime,
    onNetworkDisconnected,
    onBadFile,
    onReceiveData,
    onRecordStop,
    // Window callbacks.
    onControlClick,
    onWindowSelected,
    onWindowUnSelected,
    onSelectWinIndexChange,
    onWindowDBClick,
    onMaximineWindowSize,
    onResumeWindowSize,
    onWindowLongPressBegin,
    onWindowLongPressing,
    onWindowLongPressEnd,
    onMoveWindowBegin,
    onMovingWindow,
    onMoveWindowEnd,
    onSwapCell,
    onNoMorePage,
    onPageChange,
    onSplitNumber,
    onTranslateBegin,
    onTranslate,
    onTranslateEnd,
    onSlippingBegin,
    onSlippingEnd,
    onEZoomBegin,
    onEZooming,
    onEZoomEnd,
    onPTZZoomBegin,
    onPTZZoomEnd,
    onEvent,
    // Answered by listeners that know them; neither interface declares them.
    onPlayReady,
    onRecordStateChanged,
    onPlayerStateChanged,
    kCount
};

// Player callbacks; every argument list starts with or names the window
// index. Times are the player's 64-bit values.
class IPlayerListenerWithIndex {
public:
    virtual ~IPlayerListenerWithIndex() = default;
    // type: 0 play, 1 stop, 2 pause, 3 resume, 4 seek.
    virtual void onPlayerResult(int /*result*/, int /*winIndex*/, int /*type*/) {}
    virtual void onResolutionChanged(int /*width*/, int /*height*/, int /*winIndex*/) {}
    virtual void onFrameLost(int /*winIndex*/) {}
    virtual void onStreamPlayed(int /*winIndex*/) {}
    virtual void onStreamStartRequest(int /*winIndex*/) {}
    virtual void onPlayFinished(int /*winIndex*/) {}
    virtual void onFileTime(int /*winIndex*/, int64_t /*beginTime*/, int64_t /*endTime*/) {}
    virtual void onPlayerTime(int /*winIndex*/, int64_t /*time*/) {}
    virtual void onNetworkDisconnected(int /*winIndex*/) {}
    virtual void onBadFile(int /*winIndex*/) {}
    virtual void onReceiveData(int /*winIndex*/, int /*length*/) {}
    virtual void onRecordStop(int /*winIndex*/, int /*errorCode*/) {}
};

// Window callbacks, on the main thread. Where a callback answers, YES takes
// the action over from the grid.
class IWindowListener {
public:
    virtual ~IWindowListener() = default;
    // control: 0 open, 1 refresh, 2 replay.
    virtual void onControlClick(int /*winIndex*/, int /*control*/) {}
    virtual void onWindowSelected(int /*winIndex*/) {}
    virtual void onWindowUnSelected(int /*winIndex*/) {}
    virtual void onSelectWinIndexChange(int /*newIndex*/, int /*oldIndex*/) {}
    // type: 1 when a cell is maximised now, else 0.
    virtual bool onWindowDBClick(int /*winIndex*/, int /*type*/) { return false; }
    virtual void onMaximineWindowSize(int /*winIndex*/, int /*prePage*/, int /*preCellNumber*/) {}
    virtual void onResumeWindowSize(int /*winIndex*/, int /*curPage*/, int /*curCellNumber*/) {}
    virtual bool onWindowLongPressBegin(int /*winIndex*/) { return false; }
    virtual bool onWindowLongPressing(int /*winIndex*/) { return false; }
    virtual bool onWindowLongPressEnd(int /*winIndex*/) { return false; }
    virtual bool onMoveWindowBegin(int /*winIndex*/) { return false; }
    virtual bool onMovingWindow(int /*winIndex*/, ui::Point /*centre*/) { return false; }
    virtual bool onMoveWindowEnd(int /*winIndex*/, ui::Point /*centre*/) { return false; }
    virtual void onSwapCell(int /*moved*/, int /*other*/) {}
    // true: no page before; false: no page after.
    virtual void onNoMorePage(bool /*noPrevious*/) {}
    virtual bool onPageChange(int /*page*/, int /*prePage*/) { return true; }
    virtual void onSplitNumber(int /*split*/, int /*page*/, int /*preSplit*/, int /*prePage*/) {}
    virtual bool onTranslateBegin(int /*winIndex*/) { return false; }
    virtual bool onTranslate(int /*winIndex*/, float /*dx*/, float /*dy*/) { return false; }
    virtual bool onTranslateEnd(int /*winIndex*/) { return false; }
    virtual void onSlippingBegin(int /*direction*/) {}
    virtual void onSlippingEnd(int /*direction*/) {}
    virtual void onEZoomBegin(int /*winIndex*/) {}
    virtual void onEZooming(int /*winIndex*/, float /*scale*/) {}
    virtual void onEZoomEnd(int /*winIndex*/) {}
    // zoomType: 1 when the pinch scale is above 1.0, else 0.
    virtual void onPTZZoomBegin(int /*winIndex*/, int /*zoomType*/) {}
    virtual void onPTZZoomEnd(int /*winIndex*/, int /*zoomType*/) {}
    virtual bool onEvent(int /*event*/, const std::string& /*param1*/, const std::string& /*param2*/) { return false; }
};

class IEventListener : public IPlayerListenerWithIndex, public IWindowListener {
public:
    // Whether this listener answers the callback; by default the ones named
    // with `answer`.
    virtual bool respondsTo(GridCallback callback) const
    {
        return mAnswers.test(static_cast<std::size_t>(callback));
    }

    virtual void onPlayReady(int /*winIndex*/) {}
    virtual bool onRecordStateChanged(int /*winIndex*/, bool /*open*/, int /*error*/) { return false; }
    virtual bool onPlayerStateChanged(int /*winIndex*/, int /*state*/) { return false; }

protected:
    // Names callbacks this listener answers; called before the listener is
    // handed to a grid (the set is read on the grid's threads unguarded).
    void answer(std::initializer_list<GridCallback> callbacks)
    {
        for (GridCallback c : callbacks) mAnswers.set(static_cast<std::size_t>(c));
    }
    void answerAll() { mAnswers.set(); }

private:
    std::bitset<static_cast<std::size_t>(GridCallback::kCount)> mAnswers;
};

}  // namespace Mobile
}  // namespace Talvo

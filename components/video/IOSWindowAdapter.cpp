/*
 * Carries two streams of calls to the play window. The page model calls IOSAdapter and the player
 * side calls VideoAdapter; both pass each call on to the bridge, IOSWindowAdapter, which looks up
 * the play window and hands the message to its event manager. The two render notifications go to
 * the play window itself. The answers of the event manager travel back along the same path. init
 * must run before either adapter is used, since it makes them both along with the page model.
 * Nothing is queued: a message that finds no play window is dropped, or answered with false or
 * null.
 */
#include "components/video/IOSWindowAdapter.h"

#include "components/player/WindowAdapter.h"
#include "components/video/EventManager.h"
#include "components/video/PlayWindow.h"

namespace Talvo {
namespace Mobile {

// The window adapter: one bridge message per slot.

bool IOSAdapter::doMaxCell(int pos)
{
    return mBridge->doMaxCell(pos);
}
bool IOSAdapter::doResumeCell(int pos)
{
    return mBridge->doResumeCell(pos);
}
bool IOSAdapter::doShowFocusCell(int pos)
{
    return mBridge->doShowFocusCell(pos);
}
bool IOSAdapter::doHideFocusCell(int pos)
{
    return mBridge->doHideFocusCell(pos);
}
bool IOSAdapter::doShowPTZPic(int pos, int direction)
{
    return mBridge->doShowPTZPic(pos, direction);
}
bool IOSAdapter::doSetToolbarText(int pos, const char* text)
{
    // The page model may pass a null text; it becomes an empty string here, because building a
    // std::string from a null pointer is undefined.
    return mBridge->doSetToolbarText(pos, text ? std::string(text) : std::string());
}
bool IOSAdapter::doResetCellPosition(int first, int end)
{
    return mBridge->doResetCellPosition(first, end);
}
bool IOSAdapter::doPageChange(int page, int prePage, int winIndex, int type)
{
    return mBridge->doPageChange(page, prePage, winIndex, type);
}
// The touch point is dropped: the bridge's begin message takes only the window index, while the
// moving and end messages carry the point.
bool IOSAdapter::onLongClickMoveBegin(int winIndex, float, float)
{
    return mBridge->doLongClickMoveBegin(winIndex);
}
bool IOSAdapter::onLongClickMoving(int winIndex, float x, float y)
{
    return mBridge->doLongClickMoving(winIndex, ui::Point{double(x), double(y)});
}
bool IOSAdapter::onLongClickMoveEnd(int winIndex, float x, float y)
{
    return mBridge->doLongClickMoveEnd(winIndex, ui::Point{double(x), double(y)});
}
// Answers true without sending anything. The event manager's method of this same name is reached
// from doLongClickMoveBegin, so forwarding here as well would report one drag twice.
bool IOSAdapter::onMoveWindowBegin(int)
{
    // The long-press begin travels through onLongClickMoveBegin.
    return true;
}
bool IOSAdapter::onSplitNumber(int split, int page, int preSplit, int prePage)
{
    return mBridge->onSplitNumber(split, page, preSplit, prePage);
}
bool IOSAdapter::onSelectWinIndexChange(int newIndex, int oldIndex)
{
    return mBridge->onSelectWinIndexChange(newIndex, oldIndex);
}
bool IOSAdapter::onNomorePage(bool noPrevious)
{
    return mBridge->onNomorePage(noPrevious);
}

// The video adapter: one bridge message per slot, on the caller's thread.

void* VideoAdapter::getWinIndexView(int index)
{
    // Null once the play window is gone, so the caller has to be ready for a window without a
    // view.
    return mBridge->getWinIndexView(index);
}
void VideoAdapter::notifyPlay(int index)
{
    mBridge->notifyPlay(index);
}
void VideoAdapter::notifyStop(int index)
{
    mBridge->notifyStop(index);
}
void VideoAdapter::onPlayerResult(int index, int result, int type)
{
    mBridge->onPlayerResult(index, result, type);
}
// The trailing flag stops here; the bridge message has no argument for it. onPlayerTime drops its
// flag in the same way.
void VideoAdapter::onResolutionChanged(int index, int width, int height, bool)
{
    mBridge->onResolutionChanged(index, width, height);
}
void VideoAdapter::onFrameLost(int index)
{
    mBridge->onFrameLost(index);
}
void VideoAdapter::onStreamPlayed(int index)
{
    mBridge->onStreamPlayed(index);
}
void VideoAdapter::onRecordStop(int index, int errorCode)
{
    mBridge->onRecordStop(index, errorCode);
}
void VideoAdapter::onStreamStartRequest(int index)
{
    mBridge->onStreamStartRequest(index);
}
void VideoAdapter::onReceiveData(int index, int length)
{
    mBridge->onReceiveData(index, length);
}
void VideoAdapter::onPlayFinished(int index)
{
    mBridge->onPlayFinished(index);
}
void VideoAdapter::onFileTime(int index, int64_t beginTime, int64_t endTime)
{
    mBridge->onFileTime(index, beginTime, endTime);
}
void VideoAdapter::onPlayerTime(int index, int64_t time, bool)
{
    mBridge->onPlayerTime(index, time);
}
void VideoAdapter::onNetworkDisconnected(int index)
{
    mBridge->onNetworkDisconnected(index);
}
void VideoAdapter::onBadFile(int index)
{
    mBridge->onBadFile(index);
}
bool VideoAdapter::onRecordStateChanged(int index, bool open, int error)
{
    return mBridge->onRecordStateChanged(index, open, error);
}
bool VideoAdapter::onScaleStateChanged(int index, bool scaled)
{
    return mBridge->onScaleStateChanged(index, scaled);
}
bool VideoAdapter::onPlayerSpeedChanged(int index, float speed)
{
    return mBridge->onPlayerSpeedChanged(index, speed);
}
bool VideoAdapter::onPlayerStateChanged(int index, int state)
{
    return mBridge->onPlayerStateChanged(index, state);
}
void VideoAdapter::onPlayReady(int index)
{
    mBridge->onPlayReady(index);
}

// The bridge.

IOSWindowAdapter::IOSWindowAdapter() = default;

// The order matters: the page model goes first because it holds a pointer to the window adapter,
// and the adapter is deleted only when nothing can call it from there. If init never ran, the
// pointers are null and the deletes do nothing.
IOSWindowAdapter::~IOSWindowAdapter()
{
    // The page model may call its adapter for as long as it lives.
    if (mPageHandle) ::uninitVideoWindow(mPageHandle);
    mPageHandle = nullptr;
    delete adapter;
    // After a hand-over the player facade deletes the video adapter, so deleting it here too would
    // free it twice.
    if (!mVideoAdapterHandedOver) delete videoAdapter;
}

// Call it once per bridge: it assigns the owning pointers without looking at earlier ones. It
// returns the bridge itself so that the call can be chained.
IOSWindowAdapter* IOSWindowAdapter::init(PlayWindow* playWindow)
{
    {
        // The play window is stored before the adapters and the page model exist, so a call that
        // comes in while initVideoWindow is still running already finds its receiver.
        std::lock_guard<std::mutex> lock(mPlayWindowLock);
        mPlayWindow = playWindow;
    }
    adapter = new IOSAdapter(this);
    videoAdapter = new VideoAdapter(this);
    // The page model receives the raw adapter pointer; the bridge stays its owner.
    mPageHandle = ::initVideoWindow(adapter);
    return this;
}

// Call it after init, or it returns null and still marks the adapter as given away. A later call
// returns the same pointer, which does not make a second owner.
void* IOSWindowAdapter::handOverVideoAdapter()
{
    mVideoAdapterHandedOver = true;
    return videoAdapter;
}

// A player thread holds no reference of its own: the play window ends its
// facade, and so waits for every player event in flight, before any part
// that an event reaches goes; a player thread must never be the one that
// ends the grid.
PlayWindow* IOSWindowAdapter::playWindow() const
{
    // Only the lookup runs under the lock. It is free again before the receiver is called, so a
    // receiver that leads back into the bridge on the same thread does not block on this mutex,
    // which is not recursive.
    std::lock_guard<std::mutex> lock(mPlayWindowLock);
    return mPlayWindow.get();
}

namespace {
// The play window's event manager, or none once the play window is gone.
std::shared_ptr<EventManager> eventsOf(PlayWindow* win)
{
    // The caller gets its own shared reference, which keeps the event manager alive until the call
    // on it has ended, even if the play window lets go of its own meanwhile.
    return win ? win->getEventManager() : nullptr;
}
}  // namespace

// Returns from the method that uses it, so no statement after it would run. The argument is pasted
// behind "events->", and commas inside its parentheses do not split it. The do/while makes the
// macro one statement that takes a semicolon.
#define TALVO_BRIDGE_ANSWER(call)                      \
    do {                                               \
        auto events = eventsOf(playWindow());          \
        return events ? events->call : false;          \
    } while (0)
// For messages without an answer: an event that finds no event manager is dropped silently.
#define TALVO_BRIDGE_SEND(call)                        \
    do {                                               \
        if (auto events = eventsOf(playWindow())) events->call; \
    } while (0)

bool IOSWindowAdapter::doMaxCell(int pos)
{
    TALVO_BRIDGE_ANSWER(doMaxCellWindow(pos));
}
bool IOSWindowAdapter::doResumeCell(int pos)
{
    TALVO_BRIDGE_ANSWER(doResumeCellWindow(pos));
}
bool IOSWindowAdapter::doShowFocusCell(int pos)
{
    TALVO_BRIDGE_ANSWER(doShowFocus(pos));
}
bool IOSWindowAdapter::doHideFocusCell(int pos)
{
    TALVO_BRIDGE_ANSWER(doHideFocus(pos));
}
bool IOSWindowAdapter::doShowPTZPic(int pos, int direction)
{
    TALVO_BRIDGE_ANSWER(doShowPTZPic(pos, direction));
}
bool IOSWindowAdapter::doSetToolbarText(int pos, const std::string& text)
{
    TALVO_BRIDGE_ANSWER(doSetToolbarText(pos, text));
}
bool IOSWindowAdapter::doResetCellPosition(int first, int end)
{
    TALVO_BRIDGE_ANSWER(doResetCellPosition(first, end));
}
bool IOSWindowAdapter::doPageChange(int page, int prePage, int winIndex, int type)
{
    // The answer is the event manager's own, but false also stands for a play window that is gone;
    // the page model cannot tell the two apart.
    TALVO_BRIDGE_ANSWER(onPageChange(page, prePage, winIndex, type));
}
bool IOSWindowAdapter::doLongClickMoveBegin(int winIndex)
{
    TALVO_BRIDGE_ANSWER(onMoveWindowBegin(winIndex));
}
bool IOSWindowAdapter::doLongClickMoving(int winIndex, ui::Point point)
{
    TALVO_BRIDGE_ANSWER(onMovingWindow(winIndex, point));
}
bool IOSWindowAdapter::doLongClickMoveEnd(int winIndex, ui::Point point)
{
    TALVO_BRIDGE_ANSWER(onMoveWindowEnd(winIndex, point));
}
// Written out instead of using the answering macro because the result means something else: true
// says that the message reached the event manager, not that anyone agreed to it. The next two
// methods follow the same rule.
bool IOSWindowAdapter::onSplitNumber(int split, int page, int preSplit, int prePage)
{
    auto events = eventsOf(playWindow());
    if (!events) return false;
    events->onChangeSplit(split, page, preSplit, prePage);
    return true;
}
bool IOSWindowAdapter::onSelectWinIndexChange(int newIndex, int oldIndex)
{
    auto events = eventsOf(playWindow());
    if (!events) return false;
    events->onSelectWinIndexChange(newIndex, oldIndex);
    return true;
}
bool IOSWindowAdapter::onNomorePage(bool noPrevious)
{
    auto events = eventsOf(playWindow());
    if (!events) return false;
    events->onNoMorePage(noPrevious);
    return true;
}

void* IOSWindowAdapter::getWinIndexView(int index)
{
    // The macro's fallback is false, so this lookup is spelled out to give a null pointer instead.
    auto events = eventsOf(playWindow());
    return events ? events->getWinIndexView(index) : nullptr;
}
void IOSWindowAdapter::notifyPlay(int index)
{
    // Showing and hiding the render view bypasses the event manager and goes straight to the play
    // window.
    if (PlayWindow* win = playWindow()) win->showPlayRender(index);
}
void IOSWindowAdapter::notifyStop(int index)
{
    if (PlayWindow* win = playWindow()) win->hidePlayRender(index);
}
void IOSWindowAdapter::onPlayerResult(int index, int code, int type)
{
    // The order changes here: the player names the window first, the event manager wants the
    // result first. Window 3 with result 0 and type 1 arrives as (3, 0, 1) and leaves as (0, 3,
    // 1). All three are ints, so the compiler would not notice a mix-up.
    TALVO_BRIDGE_SEND(onPlayerResult(code, index, type));
}
void IOSWindowAdapter::onResolutionChanged(int index, int width, int height)
{
    // Here the window index moves to the end: window 2 at 1920 by 1080 leaves as (1920, 1080, 2).
    TALVO_BRIDGE_SEND(onResolutionChanged(width, height, index));
}
void IOSWindowAdapter::onFrameLost(int index)
{
    TALVO_BRIDGE_SEND(onFrameLost(index));
}
void IOSWindowAdapter::onStreamPlayed(int index)
{
    TALVO_BRIDGE_SEND(onStreamPlayed(index));
}
void IOSWindowAdapter::onRecordStop(int index, int errorCode)
{
    TALVO_BRIDGE_SEND(onRecordStop(index, errorCode));
}
void IOSWindowAdapter::onStreamStartRequest(int index)
{
    TALVO_BRIDGE_SEND(onStreamStartRequest(index));
}
void IOSWindowAdapter::onReceiveData(int index, int length)
{
    TALVO_BRIDGE_SEND(onReceiveData(index, length));
}
void IOSWindowAdapter::onPlayFinished(int index)
{
    TALVO_BRIDGE_SEND(onPlayFinished(index));
}
void IOSWindowAdapter::onFileTime(int index, int64_t beginTime, int64_t endTime)
{
    // Unlike the result and the resolution, the times keep the window index in front.
    TALVO_BRIDGE_SEND(onFileTime(index, beginTime, endTime));
}
void IOSWindowAdapter::onPlayerTime(int index, int64_t time)
{
    TALVO_BRIDGE_SEND(onPlayerTime(index, time));
}
void IOSWindowAdapter::onNetworkDisconnected(int index)
{
    TALVO_BRIDGE_SEND(onNetworkDisconnected(index));
}
void IOSWindowAdapter::onBadFile(int index)
{
    TALVO_BRIDGE_SEND(onBadFile(index));
}
bool IOSWindowAdapter::onRecordStateChanged(int index, bool open, int error)
{
    // This and the three state messages below return the event manager's answer to the player
    // side, so they use the answering macro.
    TALVO_BRIDGE_ANSWER(onRecordStateChanged(index, open, error));
}
bool IOSWindowAdapter::onScaleStateChanged(int index, bool scaled)
{
    TALVO_BRIDGE_ANSWER(onScaleStateChanged(index, scaled));
}
bool IOSWindowAdapter::onPlayerSpeedChanged(int index, float speed)
{
    TALVO_BRIDGE_ANSWER(onPlayerSpeedChanged(index, speed));
}
bool IOSWindowAdapter::onPlayerStateChanged(int index, int state)
{
    TALVO_BRIDGE_ANSWER(onPlayerStateChanged(index, state));
}
void IOSWindowAdapter::onPlayReady(int index)
{
    TALVO_BRIDGE_SEND(onPlayReady(index));
}

#undef TALVO_BRIDGE_ANSWER
#undef TALVO_BRIDGE_SEND

}  // namespace Mobile
}  // namespace Talvo

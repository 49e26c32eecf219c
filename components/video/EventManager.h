// The grid's switchboard. It takes the cell gestures from the cell windows,
// the page model's callbacks and the players' events from the adapter
// bridge, and routes each to the page model, the player facade, the page
// window and its cells and the screen's listener, which it asks before each
// callback whether it answers it (the defaults apply when not). It keeps no
// state about cells: positions, window indexes and modes are the page
// model's. No locks and no thread changes: player events reach the listener
// on the thread that raised them; with the view strategies on, their view
// work goes to the main queue. Every operation is virtual so a test can
// record what the views send.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "components/video/IEventListener.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;
class ControlImageStrategy;
class IPlayerManager;
class IWindowMove;
class PageWindow;
class PlayWindow;

class EventManager : public IPlayerListenerWithIndex, public std::enable_shared_from_this<EventManager> {
public:
    EventManager();
    ~EventManager() override;
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Keeps the play window weakly, makes the five strategies and the move
    // strategy of its policy.
    EventManager* initWithPlayWin(PlayWindow* playWin);
    // A new move strategy from the current policy.
    void refreshMovePolicy();
    const std::shared_ptr<IWindowMove>& windowMove() const { return mWindowMove; }

    // Control image strategies.
    void setViewStrategyFlag(bool enable) { mViewStrategyEnable = enable; }
    bool getViewStrategyFlag() const { return mViewStrategyEnable; }
    bool setControlBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy);
    bool setSurfaceStrategy(std::shared_ptr<ControlImageStrategy> strategy);
    // button 0, 1 or 2; always true.
    bool setToolbarBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy, int button);
    std::shared_ptr<ControlImageStrategy> controlStrategy() const;
    std::shared_ptr<ControlImageStrategy> surfaceStrategy() const;
    std::shared_ptr<ControlImageStrategy> toolbarBtnStrategy(int button) const;
    int lastPage() const { return mLastPage; }

    // Cell gestures; the first argument is the cell.
    virtual void onWindowClick(CellWindow* cell);
    virtual void onWindowDBClick(CellWindow* cell);
    virtual void onPTZZoomBegin(CellWindow* cell, float scale);
    virtual void onPTZZoomEnd(CellWindow* cell, float scale);
    virtual void onEZoomBegin(CellWindow* cell);
    virtual void onEZooming(CellWindow* cell, float scale);
    virtual void onEZoomEnd(CellWindow* cell, float scale);
    virtual bool onTranslateBegin(CellWindow* cell);
    virtual bool onTranslate(CellWindow* cell, float dx, float dy);
    virtual bool onTranslateEnd(CellWindow* cell);
    virtual bool onFishEyeBegin(CellWindow* cell, float x, float y);
    virtual bool onFishEyeDoing(CellWindow* cell, float x, float y);
    virtual bool onFishEyeEnd(CellWindow* cell);
    virtual bool onSlippingBegin(CellWindow* cell, int direction);
    virtual bool onSlippingEnd(CellWindow* cell, int direction);
    virtual void onControlClick(CellWindow* cell, int type);
    virtual bool uiWindowLongClickBegin(CellWindow* cell, ui::Point point);
    virtual bool uiWindowLongClickMoving(CellWindow* cell, ui::Point point);
    virtual bool uiWindowLongClickMoveEnd(CellWindow* cell, ui::Point point);
    // The move strategy's answers.
    virtual bool uiCellMoveDown(CellWindow* cell, ui::Point point);
    virtual bool uiCellMoving(CellWindow* cell, ui::Point point, int direction);
    virtual bool uiCellMoveEnd(CellWindow* cell, ui::Point point, int direction, bool mustTrans);

    // Page model callbacks (through the bridge), positions first.
    virtual bool doMaxCellWindow(int pos);
    virtual bool doResumeCellWindow(int pos);
    virtual bool doShowFocus(int pos);
    virtual bool doHideFocus(int pos);
    virtual bool doShowPTZPic(int pos, int direction);
    virtual bool doSetToolbarText(int pos, const std::string& text);
    virtual bool doResetCellPosition(int first, int end);
    virtual bool onPageChange(int page, int prePage, int winIndex, int type);
    virtual void onChangeSplit(int split, int page, int preSplit, int prePage);
    virtual bool onMoveWindowBegin(int winIndex);
    virtual bool onMovingWindow(int winIndex, ui::Point point);
    virtual bool onMoveWindowEnd(int winIndex, ui::Point point);
    virtual void onSelectWinIndexChange(int newIndex, int oldIndex);
    // A swipe past the first (true) or the last (false) page.
    virtual void onNoMorePage(bool noPrevious);
    // The page window exchanged two cells: the moved window first.
    virtual void onSwapCell(int moved, int other);
    // The render view the player draws into, or none.
    virtual void* getWinIndexView(int winIndex);

    // Player events (through the bridge), on the thread that raised them.
    void onPlayerResult(int result, int winIndex, int type) override;
    void onResolutionChanged(int width, int height, int winIndex) override;
    void onFrameLost(int winIndex) override;
    void onStreamPlayed(int winIndex) override;
    void onStreamStartRequest(int winIndex) override;
    void onPlayFinished(int winIndex) override;
    void onFileTime(int winIndex, int64_t beginTime, int64_t endTime) override;
    void onPlayerTime(int winIndex, int64_t time) override;
    void onNetworkDisconnected(int winIndex) override;
    void onBadFile(int winIndex) override;
    void onReceiveData(int winIndex, int length) override;
    void onRecordStop(int winIndex, int errorCode) override;
    virtual void onPlayReady(int winIndex);
    virtual bool onRecordStateChanged(int winIndex, bool open, int error);
    virtual bool onPlayerStateChanged(int winIndex, int state);
    virtual bool onScaleStateChanged(int winIndex, bool scaled);
    virtual bool onPlayerSpeedChanged(int winIndex, float speed);

    // The generic hook: the listener's answer, NO when it does not answer.
    virtual bool onEvent(int event, const std::string& param1, const std::string& param2);
    // Maximises or restores the cell on the screen's request.
    virtual void doWindowMaxResume(CellWindow* cell);

protected:
    PlayWindow* playWin() const;
    // The listener when it answers the callback, else none.
    std::shared_ptr<IEventListener> listenerFor(GridCallback callback) const;
    void* pageHandle() const;
    IPlayerManager* players() const;
    PageWindow* pageWindow() const;
    CellWindow* cellAt(int pos) const;
    int winIndexOf(CellWindow* cell) const;

    bool notifyDBClick(int winIndex);
    void dealRender(int winIndex);
    void doShowRender(int page);
    bool callBackOnPageChange(int page, int prePage, int winIndex, int type);
    void callBackOnMaximineWindowSize(int winIndex, int prePage);
    void callBackOnResumeWindowSize(int winIndex);

    // Read on player threads: the weak reference resolves under the lock.
    mutable std::mutex mPlayWinLock;
    ui::WeakRef<PlayWindow> mPlayWin;
    std::shared_ptr<IWindowMove> mWindowMove;
    int mLastPage = 0;
    std::atomic<bool> mViewStrategyEnable{false};
    // The strategies are read on player threads.
    mutable std::mutex mStrategyLock;
    std::shared_ptr<ControlImageStrategy> mControlStrategy;
    std::shared_ptr<ControlImageStrategy> mSurfaceStrategy;
    std::shared_ptr<ControlImageStrategy> mBtn1, mBtn2, mBtn3;
};

}  // namespace Mobile
}  // namespace Talvo

// The adapter bridge: the page model's window adapter and the player
// manager's video adapter for the grid. Each adapter slot becomes one
// message of the bridge, which passes it to the play window's event manager
// (or, for the two render notifications, to the play window) with the
// arguments in the receiver's order, and answers false or nothing once the
// play window is gone. The bridge makes the page model and frees it when it
// goes, before its window adapter; the video adapter belongs to the player
// facade once it is handed over. No thread changes and no locks of its own:
// player events reach the event manager on the thread that raised them.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "components/player/IVideoAdapter.h"
#include "components/player/IWindowAdapter.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class IOSWindowAdapter;
class PlayWindow;

class IOSAdapter : public IWindowAdapter {
public:
    explicit IOSAdapter(IOSWindowAdapter* bridge) : mBridge(bridge) {}
    bool doMaxCell(int pos) override;
    bool doResumeCell(int pos) override;
    bool doShowFocusCell(int pos) override;
    bool doHideFocusCell(int pos) override;
    bool doShowPTZPic(int pos, int direction) override;
    bool doSetToolbarText(int pos, const char* text) override;
    bool doResetCellPosition(int first, int end) override;
    bool doPageChange(int page, int prePage, int winIndex, int type) override;
    bool onLongClickMoveBegin(int winIndex, float x, float y) override;
    bool onLongClickMoving(int winIndex, float x, float y) override;
    bool onLongClickMoveEnd(int winIndex, float x, float y) override;
    bool onMoveWindowBegin(int winIndex) override;
    bool onSplitNumber(int split, int page, int preSplit, int prePage) override;
    bool onSelectWinIndexChange(int newIndex, int oldIndex) override;
    bool onNomorePage(bool noPrevious) override;

private:
    IOSWindowAdapter* mBridge;
};

class VideoAdapter : public IVideoAdapter {
public:
    explicit VideoAdapter(IOSWindowAdapter* bridge) : mBridge(bridge) {}
    void* getWinIndexView(int index) override;
    void notifyPlay(int index) override;
    void notifyStop(int index) override;
    void onPlayerResult(int index, int result, int type) override;
    void onResolutionChanged(int index, int width, int height, bool flag) override;
    void onFrameLost(int index) override;
    void onStreamPlayed(int index) override;
    void onRecordStop(int index, int errorCode) override;
    void onStreamStartRequest(int index) override;
    void onReceiveData(int index, int length) override;
    void onPlayFinished(int index) override;
    void onFileTime(int index, int64_t beginTime, int64_t endTime) override;
    void onPlayerTime(int index, int64_t time, bool flag) override;
    void onNetworkDisconnected(int index) override;
    void onBadFile(int index) override;
    // Further player events of the grid.
    virtual bool onRecordStateChanged(int index, bool open, int error);
    virtual bool onScaleStateChanged(int index, bool scaled);
    virtual bool onPlayerSpeedChanged(int index, float speed);
    virtual bool onPlayerStateChanged(int index, int state);
    virtual void onPlayReady(int index);

private:
    IOSWindowAdapter* mBridge;
};

class IOSWindowAdapter {
public:
    IOSWindowAdapter();
    // Frees the page model, then the window adapter; the video adapter too
    // unless it was handed over.
    ~IOSWindowAdapter();
    IOSWindowAdapter(const IOSWindowAdapter&) = delete;
    IOSWindowAdapter& operator=(const IOSWindowAdapter&) = delete;

    // Keeps the play window weakly, makes both adapters and the page model.
    IOSWindowAdapter* init(PlayWindow* playWindow);
    void* getPageHandle() const { return mPageHandle; }
    // The video adapter, still the bridge's.
    void* getVideoAdapter() const { return videoAdapter; }
    // The video adapter for the player facade, which deletes it when it ends.
    void* handOverVideoAdapter();
    IOSAdapter* getWindowAdapter() const { return adapter; }

    // Page model messages.
    bool doMaxCell(int pos);
    bool doResumeCell(int pos);
    bool doShowFocusCell(int pos);
    bool doHideFocusCell(int pos);
    bool doShowPTZPic(int pos, int direction);
    bool doSetToolbarText(int pos, const std::string& text);
    bool doResetCellPosition(int first, int end);
    bool doPageChange(int page, int prePage, int winIndex, int type);
    bool doLongClickMoveBegin(int winIndex);
    bool doLongClickMoving(int winIndex, ui::Point point);
    bool doLongClickMoveEnd(int winIndex, ui::Point point);
    bool onSplitNumber(int split, int page, int preSplit, int prePage);
    bool onSelectWinIndexChange(int newIndex, int oldIndex);
    bool onNomorePage(bool noPrevious);

    // Player messages.
    void* getWinIndexView(int index);
    void notifyPlay(int index);
    void notifyStop(int index);
    void onPlayerResult(int index, int code, int type);
    void onResolutionChanged(int index, int width, int height);
    void onFrameLost(int index);
    void onStreamPlayed(int index);
    void onRecordStop(int index, int errorCode);
    void onStreamStartRequest(int index);
    void onReceiveData(int index, int length);
    void onPlayFinished(int index);
    void onFileTime(int index, int64_t beginTime, int64_t endTime);
    void onPlayerTime(int index, int64_t time);
    void onNetworkDisconnected(int index);
    void onBadFile(int index);
    bool onRecordStateChanged(int index, bool open, int error);
    bool onScaleStateChanged(int index, bool scaled);
    bool onPlayerSpeedChanged(int index, float speed);
    bool onPlayerStateChanged(int index, int state);
    void onPlayReady(int index);

private:
    PlayWindow* playWindow() const;

    IOSAdapter* adapter = nullptr;
    VideoAdapter* videoAdapter = nullptr;
    bool mVideoAdapterHandedOver = false;
    // Read on player threads: the weak reference resolves under the lock.
    mutable std::mutex mPlayWindowLock;
    ui::WeakRef<PlayWindow> mPlayWindow;
    void* mPageHandle = nullptr;
};

}  // namespace Mobile
}  // namespace Talvo

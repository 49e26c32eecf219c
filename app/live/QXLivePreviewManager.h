// The controller behind a live grid: it drives one play window, listens to
// its events and tells the owner page what to show through the callback.
// This file holds its data, its construction with the notifications it
// follows, and the page indicator under the grid. Main thread.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Models.h"
#include "components/video/IEventListener.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_cfg.h"
#include "platform/ui/Control.h"

namespace Talvo::Mobile {
class TimeInfo;
}

namespace talvo::app {

class QXPageControl;
class QXRecordVideoManager;
class QXSnapshotManager;

// What the manager tells its owner page; every operation is optional.
class liveManagerCallback {
public:
    virtual ~liveManagerCallback() = default;
    // A device's connection broke: its row id as decimal text and the last
    // of its windows in position order (-1 for none).
    virtual void onDeviceDisconnect_WinIndex(const std::string& /*deviceId*/, int /*winIndex*/) {}
    virtual void onFastPlaybackStateChange(int /*winIndex*/) {}
    virtual void splitModeChanged(int /*split*/) {}
    virtual void onCameraBinded() {}
    virtual void onAudioStateChange(bool /*on*/) {}
    virtual void onTalkStateChange(bool /*on*/) {}
    // A window's local recording started or stopped (main thread).
    virtual void onRecordStateChange() {}
    virtual void clickCross(int /*winIndex*/) {}
    virtual void clickWindow(int /*winIndex*/) {}
    virtual void onPageChanged() {}
    virtual void onSingleWindowDeleted() {}
    virtual void onOpenDoorButtonState(bool /*on*/) {}
    virtual void onColorPanel(int /*result*/) {}
    virtual void onLightPannel_Result(int /*kind*/, int /*result*/) {}
};

class QXLivePreviewManager : public Talvo::Mobile::IEventListener,
                             public std::enable_shared_from_this<QXLivePreviewManager> {
public:
    // A manager with its notifications followed.
    static std::shared_ptr<QXLivePreviewManager> create();
    QXLivePreviewManager();
    ~QXLivePreviewManager() override;

    // --- owner's settings -----------------------------------------------------
    Talvo::Mobile::PlayWindow* mPlayWindow() const { return m_playWindow.get(); }
    void setMPlayWindow(Talvo::Mobile::PlayWindow* window) { m_playWindow = window; }
    liveManagerCallback* callback() const { return m_callback.get(); }
    void setCallback(liveManagerCallback* callback) { m_callback = callback; }
    const std::shared_ptr<QXPageControl>& pager() const { return m_pager; }
    void setPager(std::shared_ptr<QXPageControl> pager) { m_pager = std::move(pager); }
    const std::shared_ptr<platform::ui::Label>& lblPager() const { return m_lblPager; }
    void setLblPager(std::shared_ptr<platform::ui::Label> label) { m_lblPager = std::move(label); }
    const std::shared_ptr<platform::ui::ImageView>& rubbishView() const { return m_rubbishView; }
    void setRubbishView(std::shared_ptr<platform::ui::ImageView> view) { m_rubbishView = std::move(view); }
    bool bSingleWin() const { return m_bSingleWin; }
    void setBSingleWin(bool on) { m_bSingleWin = on; }
    bool bInViewMode() const { return m_bInViewMode; }
    void setBInViewMode(bool on) { m_bInViewMode = on; }
    bool bAudioOpened() const { return bAudioOpened_; }
    void setBAudioOpened(bool on) { bAudioOpened_ = on; }
    int eptazIndex() const { return m_eptazIndex; }
    void setEptazIndex(int index) { m_eptazIndex = index; }
    int audioIndex() const { return m_audioIndex; }
    void setAudioIndex(int index) { m_audioIndex = index; }
    int recordIndex() const { return m_recordIndex; }
    void setRecordIndex(int index) { m_recordIndex = index; }

    // --- page indicator ---------------------------------------------------------
    // Recounts the pages and shows the dots (2 to 8 pages) or the text (9
    // or more).
    void onPageCountChanged();
    // "current/pages" as text, the dots on page current - 1.
    void updatePager_current(long pages, int current);

    // --- opening (main thread) -------------------------------------------------
    // One channel into the selected window.
    virtual void previewWithChannel(const std::shared_ptr<QXChannel>& channel);
    // Every ordinary channel of the device, one per window from window 0.
    virtual void previewWithDevice(const std::shared_ptr<QXDevice>& device);
    // Channel k of the list into window k.
    virtual void previewWithChannels(const std::vector<std::shared_ptr<QXChannel>>& channels);
    // A live camera of the channel into the window, started when on the
    // current page; the stream type from the device's preview setting.
    void openVideo_atWindow(const std::shared_ptr<QXChannel>& channel, int winIndex);
    void openVideo_atWindow_streamType(const std::shared_ptr<QXChannel>& channel, int winIndex, int streamType);
    // Starts the window's camera when on the current page; a window whose
    // device refused its entry's credentials is not logged in again by
    // itself: it shows its refresh button and the kept reason instead.
    void playVideoAt(int winIndex);
    // Restarts a window that has a camera (a person's tap: a kept refusal
    // is tried again).
    void refreshAt(int winIndex);
    // 0 main stream, other sub-stream, for the selected window.
    void switchStream(int stream);

    // --- closing (main thread) --------------------------------------------------
    void closeAt_removeCamera(int winIndex, bool remove);
    virtual void closeAll();
    void closeAllVideo();
    void restartAllVideo();
    virtual void exitLiveMoudle();
    bool shouldClose(bool restore);

    // --- queries -------------------------------------------------------------------
    virtual bool hasCameras();
    bool currentWindowPlaying();
    virtual bool isCurrentZeroCamera();
    std::vector<std::shared_ptr<QXChannel>> channelsBindtoPlayer();
    // The stream type a camera of the channel's device is given by default:
    // 2 for preview stream setting 0, else 3.
    static int defaultStreamType(const QXChannel& channel);

    // --- player results (any thread) and window states (main thread) ------------
    // A window's fast-playback (brother) camera reports under its window
    // index plus this base.
    static constexpr int kFastPlaybackIndexBase = 10000;
    void onPlayerResult(int result, int winIndex, int type) override;
    void onStreamPlayed(int winIndex) override;
    void onStreamStartRequest(int winIndex) override;
    void onNetworkDisconnected(int winIndex) override;
    void onPlayFinished(int winIndex) override;
    void onRecordStop(int winIndex, int errorCode) override;
    void onControlClick(int winIndex, int control) override;

    virtual void showOpenView(int winIndex);
    virtual void showWaitView(int winIndex);
    virtual void showStopView(int winIndex);
    virtual void showPlayView(int winIndex);
    void doShowCellStateView(int winIndex);
    // Whether the window has a camera whose player is stopped or failed (a
    // report of its start or first picture is then out of date).
    bool windowStoppedSince(int winIndex);
    void setToolbarState_Btn_Hight(int winIndex, int button, bool on);
    void setToolbarRecordState(int winIndex);
    void setToolbarTalkerState(int winIndex);
    void setToolbarEZoomState(int winIndex);
    void notifyLockState_open(int winIndex, bool open);
    std::string getToolbarShowText_ResultCode(int winIndex, int code);
    // The device of the window's camera, or nullptr.
    std::shared_ptr<QXDevice> windowDevice(int winIndex);
    // true (the window showing why) when its device's refusal is kept.
    bool showKeptRefusal(int winIndex);
    static std::string getNetSDKError(int code);

    // --- remembered view and saved-view mode (main thread) ---------------------
    // In QXLivePreviewManagerMemory.cpp.
    // Stores what the grid shows as the remembered view (nothing in
    // single-window mode).
    virtual void updateMemory();
    // The remembered view as it would be stored now.
    std::vector<std::shared_ptr<QXMultiFavor>> currentPlayViewState();
    // Reopens the remembered view.
    void openMemory();
    // The memory button: YES closes everything and keeps the view, NO
    // reopens it.
    void closeAndOpen(bool close);
    // Plays the views one after the other; an empty list opens nothing.
    void previewWithMultiFavors(const std::vector<std::shared_ptr<QXMultiFavor>>& views);
    void playMultiFavor(const std::shared_ptr<QXMultiFavor>& view);
    // The view shown in saved-view mode (nullptr outside it).
    std::shared_ptr<QXMultiFavor> getCurMultiFavorInViewMode() const;
    // Stores the windows of the current page as a new saved view with this
    // name, numbered within the page.
    void saveCurrentView(const std::string& name);
    // Every channel of the views of saved-view mode, each once, in order of
    // first appearance.
    std::vector<std::shared_ptr<QXChannel>> channelsBindtoViews() const;

    // --- talk, stream sound, snapshot and recording -------------------------------
    // Talk on or off for the selected window (microphone permission, talk and
    // sound kept apart).
    void switchTalk();
    void stopTalk() { doStopTalkEvent(); }
    void doStartTalkEvent(int winIndex);
    void doStartTalkEvent_Channel_WinIndex(const std::shared_ptr<QXDevice>& device, int channel, int winIndex);
    virtual void doStopTalkEvent();
    void onTalkStateChange_TalkState(int deviceId, bool talking);
    void switchAudio();
    void openAudio();
    void closeAudio();
    // Worker thread: ends the talk there, then queues the sound on.
    void stopTalkAndOpenAudioExe();
    void snapshot();
    void recordStream();
    // Whether the grid's selected window is recording to the phone.
    bool isSelectedWindowRecording();
    QXSnapshotManager* snapshotManager() const { return snapshotManager_.get(); }
    QXRecordVideoManager* recordVideoManager() const { return recordVideoManager_.get(); }

    // --- fast playback ------------------------------------------------------------
    // Starts the replay of the last seconds in the selected window, or ends it.
    void switchFastPlayback();
    // Worker thread: the record search, then the replay on the main thread.
    void fastPlayExe();
    // -1 no login, 0 no recording, 1 recordings on the main stream, 2 on the
    // sub-stream. Blocks the calling thread. A failed login leaves its cause's
    // text in `reason` (when given).
    int queryRecordByTime(const Talvo::Mobile::TimeInfo* time, std::string* reason = nullptr);
    bool fastPlaybackFromTime_at_streamType(const Talvo::Mobile::TimeInfo* time, int winIndex, int streamType);
    // Any thread.
    virtual void closeFastPlayback(int winIndex);

    // --- notifications ------------------------------------------------------------
    // The outside events are in QXLivePreviewManagerEvents.cpp.
    void applicationWillResignActive() {}
    void applicationDidBecomeActive() {}
    // Stops every window (cameras kept), a snapshot burst, a PTZ movement
    // and any talk.
    virtual void applicationDidEnterBackground();
    // Restarts the windows 0.3 s later, unless the app lock is on (then the
    // passcode's confirmation does).
    virtual void applicationWillEnterForeground();
    // Any thread: only the device identifier is taken; the windows of that
    // device stop on the main queue and the owner is told the last of them
    // with the device's row id as decimal text ("0" when not in the list).
    virtual void onDeviceDisconnect(const std::string& uuid);
    virtual void handlePswProtectConfirm();
    // Any thread: clears the talk button of every window.
    virtual void onTalkDisconnect();
    // Door-station calls: a call stops the windows as the background does,
    // an answer closes everything as the memory button does, a hang-up
    // restarts the windows 0.3 s later.
    virtual void answerCalling();
    virtual void hangUpCalling();
    virtual void handleCalling();
    // A channel's name changed (read from its device after a login, or
    // saved on it): the playing windows' bars name their channels anew.
    virtual void onChannelNameChanged();
    // The seconds before windows restart after the foreground, the app lock
    // or a hang-up.
    static constexpr double kRestartDelay = 0.3;

    // --- window gestures, split, zoom reset and fisheye (main thread) ----------
    // The grid's gesture reports and the owner's split, zoom and fisheye
    // operations; in QXLivePreviewManagerGestures.cpp.
    void onSelectWinIndexChange(int newIndex, int oldIndex) override;
    void onWindowSelected(int winIndex) override;
    void onWindowUnSelected(int winIndex) override;
    bool onWindowDBClick(int winIndex, int maximised) override;
    void onMaximineWindowSize(int winIndex, int prePage, int preCellNumber) override;
    void onResumeWindowSize(int winIndex, int curPage, int curCellNumber) override;
    bool onPageChange(int page, int prePage) override;
    void onSplitNumber(int split, int page, int preSplit, int prePage) override;
    void onNoMorePage(bool noPrevious) override;
    bool onMoveWindowBegin(int winIndex) override;
    bool onMovingWindow(int winIndex, platform::ui::Point point) override;
    bool onMoveWindowEnd(int winIndex, platform::ui::Point point) override;
    void onSwapCell(int moved, int other) override;
    void onSlippingBegin(int direction) override;
    void onSlippingEnd(int direction) override;
    void onEZooming(int winIndex, float scale) override;
    void onPTZZoomBegin(int winIndex, int zoomType) override;
    void onPTZZoomEnd(int winIndex, int zoomType) override;
    bool onTranslateBegin(int winIndex) override;
    bool onTranslate(int winIndex, float dx, float dy) override;
    bool onTranslateEnd(int winIndex) override;
    bool onEvent(int event, const std::string& param1, const std::string& param2) override;
    void switchWindowMode(int split);
    void resetZoom();
    bool openFisheye();
    void closeFisheye();
    // The PTZ command a swipe direction (1 to 8) steers; 128 for any other.
    static uint32_t ptzCommandOfDirection(int direction);
    // A touch point above this vertical coordinate is over the delete target.
    static constexpr double kRubbishHeight = 32;
    // The views of saved-view mode, paged past the grid's ends.
    virtual void playPreviousMultiFavor();
    virtual void playNextMultiFavor();
    // The window of the running snapshot burst (-1 for none) and its stop.
    virtual int snapShotWndIndex();
    virtual void stopSnapshot();

    // --- PTZ (main thread; the device work runs on one serial queue per
    // device) --- in QXLivePreviewManagerPTZ.cpp.
    // Zoom, focus and iris by panel index (1 to 6; any other stops).
    void ptzCommond(int index);
    // Goes to the preset; a number outside 0 to 255 gets a tip and nothing
    // is sent.
    void ptzPreset(int preset);
    void ptzControl_param1_param2_param3(uint32_t command, uint8_t p1, uint8_t p2, uint8_t p3);
    // Stops the running movement on the channel it was started on (nothing
    // when none runs); `winIndex` >= 0 only when it runs in that window.
    void stopPtzMovement(int winIndex = -1);
    bool ptzMoving() const;

    // --- video colour and flash light (QXLivePreviewManagerDevice.cpp) -------------
    // Where a window's settings live: its camera's device and channel (no
    // device when the window has no camera). Taken on the main thread.
    struct DeviceTarget {
        std::shared_ptr<QXDevice> device;
        int channel = 0;
    };
    DeviceTarget deviceTargetOf(int winIndex) const;
    // Reads the light of the window (main thread) or of a target taken
    // before (any thread), on the calling thread; reports kind 1. False when
    // there is no camera or the read or its parse failed.
    bool getFlashFlag(int winIndex);
    bool getFlashFlagOf(const DeviceTarget& target);
    // Switch (kind 2) and brightness step (kind 3: +10 for direction 1, -10
    // otherwise, within 0 to 100), written behind the waiting overlay.
    void setFlashFlag_Value(int winIndex, bool on);
    void setFlashValue_Value(int winIndex, int direction);
    // Any thread: the light report reaches the callback on the main queue.
    void onFlashResult_Result(int kind, int result);
    // Reads the window's colour; `onColorPanel` follows on the main queue
    // when it succeeded.
    void getColorConfig(int winIndex);
    // The colour as the panel shows it: "brightness", "contrast", "chroma"
    // (the hue), "saturation".
    std::map<std::string, int> colorValues() const;
    static int getValidValue(int value);
    void setVideoColor_Contrast_Hue_Saturation(int brightness, int contrast, int hue, int saturation);
    void resetVideoColor();
    void setColorConfig(int winIndex);
    // Worker thread: opens the door of the selected window's (or the
    // target's) device; the result is a tip on the main queue.
    void accessOpen();
    void accessOpenOf(const DeviceTarget& target);

    // --- state ----------------------------------------------------------------------
    std::vector<std::shared_ptr<QXMultiFavor>> pViewsGroups;
    int nCurViewIndex = 0;
    int nWindowModeBeforeSingle = 4;
    bool bSnapshotWindowDBClick_ = false;
    uint32_t ptzCmd = 0;
    AV_CFG_ChannelVideoColor videoColor_{};
    tagCFG_FLASH_LIGHT lightCfg{};

protected:
    // One window closed (its camera removed with `remove`) and its cell
    // reset; every window's cell reset (the open button shown when the
    // cameras were removed), once when no camera is left.
    void closeWindow(int winIndex, bool remove);
    void resetEveryWindow(bool removed);

    // Construction steps: the starting values, the colour record's sizes and
    // the notifications.
    void init();
    // The gesture callbacks the grid is told this manager answers.
    void initGestures();

    platform::ui::WeakRef<Talvo::Mobile::PlayWindow> m_playWindow;
    platform::ui::WeakRef<liveManagerCallback> m_callback;
    std::shared_ptr<QXPageControl> m_pager;
    std::shared_ptr<platform::ui::Label> m_lblPager;
    std::shared_ptr<platform::ui::ImageView> m_rubbishView;
    bool m_bSingleWin = false;
    bool m_bInViewMode = false;
    bool bAudioOpened_ = false;
    int m_eptazIndex = 0, m_audioIndex = 0, m_recordIndex = 0;
    std::shared_ptr<QXSnapshotManager> snapshotManager_;
    std::shared_ptr<QXRecordVideoManager> recordVideoManager_;
    void writeLight(int winIndex, int kind);
    struct PtzState;
    std::shared_ptr<PtzState> m_ptz;
    // Main thread: the disconnect's work, and a restart queued after a
    // delay that a later stop (background, call) cancels.
    void onDeviceDisconnectMain(const std::string& uuid);
    void restartAllVideoLater();
    unsigned m_stopGeneration = 0;
    // What each window in fast playback replays ("Replay 12:00:00–12:00:30"),
    // shown over its video while the replay plays. Main thread.
    std::map<int, std::string> m_replayCaptions;
    void showReplayCaption(int winIndex, bool shown);
};

}  // namespace talvo::app

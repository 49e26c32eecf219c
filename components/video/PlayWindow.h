// The play window: the video window grid as the screens see it, and their
// only door to the players. A view that owns the window policy, the event
// manager, the appearance store, the adapter bridge with the page model
// behind it, the player facade and, from the first split, the page window.
// It adopts the grid control (IWindowComponent) and the camera and playing
// operations (IPlayerManager, passed to the facade). Main thread only.
//
// It goes in this order: the facade first (every window stopped and every
// player's listener removed, so no player event can still reach the
// grid), then the page window, then the bridge, which frees the page model
// before its adapters.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "components/player/IPlayerManager.h"
#include "components/video/IWindowComponent.h"
#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;
class EventManager;
class IEventListener;
class IOSWindowAdapter;
class IWindowPolicy;
class OCPlayerManager;
class PageWindow;
class PlayWindowResource;

class PlayWindow : public ui::View, public IWindowComponent, public IPlayerManager {
public:
    // Builds the policy, the event manager, the appearance store, the
    // adapter bridge and the player facade; there is no page window until
    // a split is set.
    explicit PlayWindow(ui::Rect frame = {});
    // As above, then the split.
    PlayWindow(ui::Rect frame, int defaultCellNumber);
    // Made from an interface file (the frame it holds): a 4-cell page.
    static std::shared_ptr<PlayWindow> initWithCoder(ui::Rect frame);
    ~PlayWindow() override;

    // Screens call it before they make a play window.
    static void doNothing() {}
    // Sets the split (the first and last arguments are not used).
    PlayWindow* init(int ignored, int defaultWinCount, int viewType);

    // The owned parts.
    virtual void* getPageHandle();
    virtual std::shared_ptr<IWindowPolicy> getPolicy();
    virtual std::shared_ptr<EventManager> getEventManager();
    virtual std::shared_ptr<PlayWindowResource> getResource();
    virtual IPlayerManager* getPlayerManager();
    virtual PageWindow* getPageWindow();
    IOSWindowAdapter* getBridge() const { return mIOSAdapter.get(); }
    // The listener while the screen lives, else none.
    std::shared_ptr<IEventListener> getWinListener() const;
    std::shared_ptr<IEventListener> getListener() const { return getWinListener(); }
    int getSwapDistance() const { return 1000; }

    // A new page window over this view's bounds, initialised for the page
    // and the split.
    std::shared_ptr<PageWindow> createNewPageWindowWithData(int pageIndex, int split);
    void setWindowFrame(ui::Rect frame);
    void layoutSubviews() override;

    // Split and pages.
    bool setSplitMode(int split) override;
    int getSelectedWindowIndex() override;
    bool isWindowMaximized() override;
    int getPageCellNumber() override;
    int getSplitNumber() override;
    int getTotalPageCount() override;
    int pageCount() { return getTotalPageCount(); }
    int getCurrentPage() override;
    int currentPage() { return getCurrentPage(); }
    int getIndexByWinPosition(int position) override;
    int getWinPositionByIndex(int winIndex) override;
    void switchToPage(int winIndex) override;

    // Cells.
    CellWindow* getWindow(int winIndex);
    void setCellSeleted(int winIndex);
    int setCellSeletedByWin(CellWindow* cell);
    void insertCellWindow(int winIndex);
    void removeCellWindow(int winIndex);
    void removeAllCellWindow();
    void refreshAllCellWindow();
    virtual void showPlayRender(int winIndex);
    virtual void hidePlayRender(int winIndex);
    void notifyWindowSwap(CellWindow* cell, ui::Point point);
    void notifyPageChange(int page);
    void doMoveDefaultPostion(CellWindow* cell);
    void doMaxCellWindow(CellWindow* cell);
    void doResumeCellWindow(CellWindow* cell);
    void notifyPTZEvent(int winIndex, int direction);

    // Modes.
    void maximizeWindow(int winIndex) override;
    void resumeWindow(int winIndex) override;
    void enableFreezeMode() override;
    void disableFreezeMode() override;
    void setUIControlMode(int key, int value) override;
    int getUIControlMode(int key) override;
    void enablePTZ(int winIndex) override;
    void disablePTZ(int winIndex) override;
    void enableEZoom(int winIndex) override;
    void disableEZoom(int winIndex) override;
    bool enableFishEye(int winIndex) override;
    void disableFishEye(int winIndex) override;

    // Tool bars of the cells.
    void setToolbarText(int winIndex, const std::string& text) override;
    // The page model's text; empty for a window without a position.
    std::string getToolbarText(int winIndex) override;
    void cleanToolbarText(int winIndex) override;
    bool startToolbarBtnFlash(int winIndex, int button, int mode) override;
    bool stopToolbarBtnFlash(int winIndex, int button, int mode) override;
    void setToolbarImageVisible(int winIndex, int button, bool visible) override;
    void showToolbarImage(int winIndex, int button, const std::string& key) override;
    // Words over a window's video (its top left corner), kept with the
    // window's index and shown by whichever cell shows that window; empty
    // removes them. Main thread.
    void setWindowCaption(int winIndex, const std::string& text);
    std::string getWindowCaption(int winIndex) const;

    // Appearance.
    void setToolbarHeight(int height) override;
    void setBtnWidth(int width) override;
    void setBtnWithMargin(int margin, int gap) override;
    void setToolbarImage(int button, const std::string& normal, const std::string& focus) override;
    void setToolbarImage(const std::string& key, const std::string& image) override;
    void setZoomImage(int zoom, const std::string& image) override;
    void setCloudImage(int direction, const std::string& image) override;
    void setRefreshImage(const std::string& image) override;
    // Words shown under each refresh button where the cell has room for
    // them; a tap on them works as the button. Empty: none.
    void setRefreshText(const std::string& text);
    void setOpenImage(const std::string& image) override;
    void setReplayImage(const std::string& image) override;
    void setFocusImage(const std::string& surface, const std::string& toolbar) override;
    void setSurfaceBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus) override;
    void setToolbarBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus) override;
    void setCellBorderColor(std::optional<ui::Color> color) override;
    void setToolbarTextColor(std::optional<ui::Color> color) override;
    void setToolbarTextFont(std::optional<ui::Font> font) override;
    void setPlayWinBGColor(std::optional<ui::Color> color) override;

    // Control image strategies.
    void setViewStrategyFlag(bool enable) override;
    bool setControlBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy) override;
    bool setSurfaceStrategy(std::shared_ptr<ControlImageStrategy> strategy) override;
    bool setToolbarBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy, int button) override;

    // Policy and listener.
    void setWindowPolicy(std::shared_ptr<IWindowPolicy> policy) override;
    void setWindowListener(std::shared_ptr<IEventListener> listener) override;

    // Cameras and playing: the facade's operations; adding and removing a
    // camera change the page model too, starting, resuming and stopping
    // show or hide the window's render area.
    int initComponent() override;
    void uninitComponent() override;
    void setWindowCallback(void* videoAdapter) override;
    void setVideoHandle(void* pageHandle) override;
    void setNetworkParameter(int seconds) override;
    void setCameras(const std::vector<std::shared_ptr<Camera>>& cameras) override;
    std::vector<std::shared_ptr<Camera>>* getAllCameras() override;
    void addCamera(const Camera* camera, int index) override;
    std::shared_ptr<Camera> getCamera(int index) override;
    void removeCamera(int index) override;
    bool isCameraExist(int index) override;
    void clearCameras() override;
    int getFreeIndex() override;
    bool addBrotherCamera(int index, int base, const Camera* camera) override;
    std::shared_ptr<Camera> getBrotherCamera(int index) override;
    void removeBrotherCamera(int index) override;
    bool switchPlayer(int index, bool isStop) override;
    int playVideo(int index) override;
    int stopVideo(int index) override;
    void playVideoAsync(int index) override;
    void stopVideoAsync(int index) override;
    int pause(int index) override;
    int resume(int index) override;
    void pauseAsync(int index) override;
    void resumeAsync(int index) override;
    int seek(int index, const TimeInfo& time) override;
    void seekAsync(int index, const TimeInfo& time) override;
    void playCurPageAsync() override;
    void stopCurPageAsync() override;
    void playNextFrame(int index) override;
    void playContinuousFrame(int index) override;
    int getPlayerStatus(int index) override;
    std::shared_ptr<TimeInfo> getCurTime(int index) override;
    bool isStreamPlayed(int index) override;
    bool isRecording(int index) override;
    int playAudio(int index) override;
    int stopAudio(int index) override;
    void closeAllAudio() override;
    void setPlaySpeed(float speed, int index) override;
    float playSpeed(int index) override;
    int snapShot(int index, const std::string& path) override;
    int startRecord(int index, const std::string& path, int recordType) override;
    int stopRecord(int index) override;
    void translate(int index, float x, float y) override;
    float translateX(int index) override;
    float translateY(int index) override;
    void scale(float factor, int index) override;
    // The player facade's scale of the window's picture.
    float getScale(int index) override;
    void setIdentity(int index) override;
    void addFlag(const void* name, void* value, int index) override;
    void* getFlag(int index, const void* name) override;
    void addView(int index, void* view) override;
    void removeView(int index, void* view) override;
    void onMaxWindow(int index, int page, int cellCount) override;
    void onResumeWindow(int index, int page, int cellCount) override;
    void onChangePage(int page, int prePage, int type) override;
    void onChangeSplit(int newCellCount, int newPage, int preCellCount, int prePage) override;
    void onEZoomBegin(int index) override;
    void onEZooming(int index, float scale) override;
    void onEZoomEnd(int index) override;
    bool onTranslateBegin(int index) override;
    void onTranslating(int index, float dx, float dy) override;
    bool onTranslateEnd(int index) override;
    bool onFishEyeBegin(int index, float x, float y) override;
    void onFishEyeDoing(int index, float x, float y) override;
    bool onFishEyeEnd(int index) override;
    void onSurfaceViewCreate(int index, void* view) override;
    void onSurfaceViewChange(int index, void* view, int width, int height) override;
    void addStrategy(int event, int subCondition, int value) override;
    void clearStrategy() override;

protected:
    // For tests: a play window whose facade is made elsewhere.
    PlayWindow(ui::Rect frame, std::unique_ptr<OCPlayerManager> players);
    void initVideoWindow(std::unique_ptr<OCPlayerManager> players = nullptr);

    std::shared_ptr<PlayWindowResource> mResource;
    std::shared_ptr<EventManager> mEventManager;
    mutable std::mutex mListenerLock;
    std::weak_ptr<IEventListener> mWindowListener;
    std::shared_ptr<IWindowPolicy> mPolicy;
    std::shared_ptr<PageWindow> mPageWindow;
    std::unique_ptr<IOSWindowAdapter> mIOSAdapter;
    std::unique_ptr<OCPlayerManager> mOCPlayerManager;
    std::map<int, std::string> mCaptions;
};

}  // namespace Mobile
}  // namespace Talvo

// The player manager: for every window index of the grid, the camera it shows
// and the player made for it. Quick requests go to the player at once, device
// work as tasks on the task threads, a player's attach to a window's view and
// its detach as bind work on the window binder (the async calls never wait
// for either); page, split, maximise and restore changes decide through the
// strategy which players run. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Memory/SharedPtr.h"
#include "components/player/IPlayer.h"
#include "components/player/Strategy.h"
#include "components/player/Task.h"

namespace Talvo {
namespace Mobile {

class CCamera;
class IVideoAdapter;
class PlayerManager;

class PlayerFactory {
public:
    // A new player for the camera's type, or none (the camera is then the
    // caller's still).
    static IPlayer* createPlayer(CCamera* camera, IVideoAdapter* listener, int networkWait, int index,
                                 PlayerManager* owner);
    // What every new player is given, in this order.
    static void configure(IPlayer* player, CCamera* camera, IVideoAdapter* listener, int networkWait, int index);
};

class PlayerManager {
public:
    // The player's own initial network wait, used until setNetworkParameter.
    static constexpr int kDefaultNetworkWaitMs = 10000;

    PlayerManager() = default;
    virtual ~PlayerManager();
    PlayerManager(const PlayerManager&) = delete;
    PlayerManager& operator=(const PlayerManager&) = delete;

    bool init() { return true; }
    void uninit();
    void setWindowListener(IVideoAdapter* listener);
    void setVideoHandle(void* handle) { m_pageHandle = handle; }
    void setNetworkParameter(int seconds) { m_networkWaitMs = seconds * 1000; }
    int networkWait() const { return m_networkWaitMs; }
    IVideoAdapter* listener() const { return m_listener; }

    // Windows. addCamera takes the camera over; a camera no player can show
    // is deleted and the window keeps what it had.
    void addCamera(int index, CCamera* camera);
    void removeCamera(int index);
    void clearCameras();
    CCamera* getCamera(int index);
    bool hasItem(int index) const;
    bool isCameraExist(int index) const { return hasItem(index); }
    int getFreeIndex() const;

    bool addBrotherCamera(int index, int offset, CCamera* camera);
    CCamera* getBrotherCamera(int index);
    void removeBrotherCamera(int index);
    bool switchPlayer(int index, bool stopCurrent);

    void addStrategy(int event, int condition, int action) { m_strategy.add(event, condition, action); }
    void cleanStrategy() { m_strategy.clear(); }

    // Play control.
    void playAsync(int index);
    void stopAsync(int index);
    void pauseAsync(int index);
    void resumeAsync(int index);
    void seekAsync(int index, int64_t time);
    int play(int index);
    int stop(int index);
    int pause(int index);
    int resume(int index);
    int seek(int index, int64_t time);
    void playCurPageAsync();
    void stopCurPageAsync();
    int getPlayerStatus(int index);

    // Forwarding.
    bool playAudio(int index);
    bool stopAudio(int index);
    void closeAllAudio();
    void setPlaySpeed(int index, float speed);
    float getPlaySpeed(int index);
    bool snapShot(int index, const std::string& path);
    bool startRecord(int index, const std::string& path, int type);
    bool stopRecord(int index);
    bool isRecording(int index);
    bool isStreamPlayed(int index);
    int64_t getCurTime(int index);
    void playNextFrame(int index);
    void playContinuousFrame(int index);
    void translate(int index, float x, float y);
    float getTranslateX(int index);
    float getTranslateY(int index);
    void scale(int index, int factor);
    float getScale(int index);
    void setIdentity(int index);
    bool enableFishEye(int index);
    void disableFishEye(int index);
    bool onFishEyeBegin(int index, float x, float y);
    void onFishEyeDoing(int index, float x, float y);
    bool onFishEyeEnd(int index);
    bool onTranslateBegin(int index);
    void onTranslating(int index, float dx, float dy);
    void addFlag(int index, void* key, void* value);
    void* getFlag(int index, void* key);
    void addView(int index, void* view);
    void removeView(int index, void* view);
    void onSurfaceViewCreate(int index, void* view);

    // Grid events.
    void onChangePage(int page, int prePage, int type);
    void onMaxWindow(int index, int page, int cellCount);
    void onResumeWindow(int index, int page, int cellCount);
    void onChangeSplit(int newCellCount, int newPage, int preCellCount, int prePage);
    void onEZoomBegin(int) {}
    void onEZooming(int index, float scale);
    void onEZoomEnd(int index);
    bool onTranslateEnd(int index);
    void onSurfaceViewChange(int index, void* view, int width, int height);

    // The windows with item on a page of the grid, in position order.
    std::vector<int> getPagePlayer(int page);

protected:
    using PlayerPtr = Memory::TSharedPtr<IPlayer>;

    // Seams for the manager's own tests; the defaults are the factory, the
    // task centre and the window binder.
    virtual IPlayer* createPlayer(CCamera* camera, int index);
    virtual void queueTask(Task* task) { m_taskCenter.addTask(task); }
    // The player's detach, then its attach to `view` when `attach` is set.
    virtual void queueBind(const PlayerPtr& player, void* view, bool attach);
    // Waits for the bind work queued for the player (the synchronous calls
    // act on the port themselves).
    virtual void waitBound(IPlayer* player);

private:

    IPlayer* item(int index) const;
    void detachListeners(int index);
    void submit(Task* task, const PlayerPtr& player, void* parameter);
    void stopAndDropBrother(IPlayer* current);
    void doStrategyActionForMultiPlayers(int action, const std::vector<int>& windows);
    std::vector<int> windowsAt(int page, int cellCount);
    void* viewOf(int index);
    // Puts the player on its window as opening and tells the listener that
    // the window's stream is asked for: the start of a play, sync or async.
    void openOnWindow(int index, const PlayerPtr& player);
    // A recording the player makes ends here, on the main thread, where its
    // end is reported, before the player leaves its port.
    void endRecording(IPlayer* player);

    std::map<int, CCamera*> m_cameras;
    std::map<CCamera*, CCamera*> m_brotherCameras;
    std::map<int, PlayerPtr> m_players;
    std::map<IPlayer*, PlayerPtr> m_brotherPlayers;
    TaskProcessCenter m_taskCenter;
    Strategy m_strategy;
    IVideoAdapter* m_listener = nullptr;
    int m_networkWaitMs = kDefaultNetworkWaitMs;
    void* m_pageHandle = nullptr;
};

}  // namespace Mobile
}  // namespace Talvo

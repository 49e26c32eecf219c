// The player component's face towards the screens: one player manager, each
// operation one call on it, platform cameras and times converted there and
// back. Main thread only.
#pragma once

#include <memory>

#include "components/player/IPlayerManager.h"

namespace Talvo {
namespace Mobile {

// Declared only by name, so that including this header does not bring in the manager's own. A
// unique_ptr can't delete an incomplete type, which is why the constructors and the destructor are
// defined in the .cpp, where PlayerManager is complete.
class PlayerManager;

// Several methods take the index last while the manager wants it first, so check the order before
// calling: scale(2.0f, 3) scales window 3. The object adds no lock and no state beyond the manager
// pointer.
class OCPlayerManager : public IPlayerManager {
public:
    // Makes its own PlayerManager but does not call its init; that is left to initComponent.
    OCPlayerManager();
    // For tests: a manager made elsewhere.
    explicit OCPlayerManager(std::unique_ptr<PlayerManager> manager);
    // Every listener detached and every window stopped, then uninit, before
    // the manager goes; tasks in flight keep their players to themselves.
    ~OCPlayerManager() override;
    // The manager has one owner whose destructor shuts it down, so no copy is allowed. Declaring
    // these also leaves the class without move operations: the object stays where it was built.
    OCPlayerManager(const OCPlayerManager&) = delete;
    OCPlayerManager& operator=(const OCPlayerManager&) = delete;

    // Borrowed: the pointer is good only as long as this object lives, and the caller must not
    // delete it.
    PlayerManager* manager() { return m_pm.get(); }

    // 1 when the manager's init succeeds, 0 when it does not.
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
    // The time is handed on as whole seconds, so two positions within the same second give the
    // same seek.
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
    // The fraction is dropped: 1.0 up to just under 2.0 gives 1, and a factor strictly between -1
    // and 1 does nothing. getScale answers the manager's value, which need not equal the factor
    // given here.
    void scale(float factor, int index) override;
    float getScale(int index) override;
    void setIdentity(int index) override;
    bool enableFishEye(int index) override;
    void disableFishEye(int index) override;
    // Both pointers are passed on as they are; this class never frees them.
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

private:
    // Sole owner, set in the constructor and never replaced.
    std::unique_ptr<PlayerManager> m_pm;
};

}  // namespace Mobile
}  // namespace Talvo

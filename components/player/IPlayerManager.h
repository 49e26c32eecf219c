// What the play window asks of a player manager: the player facade adopts it,
// and so does the play window itself. Every operation on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Talvo {
namespace Mobile {

// Addresses every camera and player operation by window index, so the window code can work without
// holding a player itself. Cameras are placed at an index first, and the playing, audio, zoom and
// flag calls then name that index. The grid events at the end carry page, split and gesture
// changes in the same terms. Many calls have a blocking-style form that returns a result and an
// Async form that returns none.
class Camera;
class TimeInfo;

class IPlayerManager {
public:
    virtual ~IPlayerManager() = default;

    // Set-up.
    virtual int initComponent() = 0;
    virtual void uninitComponent() = 0;
    // The type is lost in the void pointer, so pass the address as exactly the type the
    // implementation casts back to; with several base classes, another base's address can differ.
    virtual void setWindowCallback(void* videoAdapter) = 0;
    virtual void setVideoHandle(void* pageHandle) = 0;
    virtual void setNetworkParameter(int seconds) = 0;

    // Cameras.
    virtual void setCameras(const std::vector<std::shared_ptr<Camera>>& cameras) = 0;
    // A bare pointer, so unlike getCamera nothing in the type keeps the list alive for the caller.
    virtual std::vector<std::shared_ptr<Camera>>* getAllCameras() = 0;
    // Unlike setCameras, this takes no share in the camera's ownership through its signature.
    virtual void addCamera(const Camera* camera, int index) = 0;
    virtual std::shared_ptr<Camera> getCamera(int index) = 0;
    virtual void removeCamera(int index) = 0;
    virtual bool isCameraExist(int index) = 0;
    virtual void clearCameras() = 0;
    virtual int getFreeIndex() = 0;
    virtual bool addBrotherCamera(int index, int base, const Camera* camera) = 0;
    virtual std::shared_ptr<Camera> getBrotherCamera(int index) = 0;
    virtual void removeBrotherCamera(int index) = 0;
    virtual bool switchPlayer(int index, bool isStop) = 0;

    // Playing.
    virtual int playVideo(int index) = 0;
    virtual int stopVideo(int index) = 0;
    // Returns nothing, so the caller cannot learn from the call itself whether the play succeeded;
    // the same holds for the other Async forms.
    virtual void playVideoAsync(int index) = 0;
    virtual void stopVideoAsync(int index) = 0;
    virtual int pause(int index) = 0;
    virtual int resume(int index) = 0;
    virtual void pauseAsync(int index) = 0;
    virtual void resumeAsync(int index) = 0;
    virtual int seek(int index, const TimeInfo& time) = 0;
    virtual void seekAsync(int index, const TimeInfo& time) = 0;
    virtual void playCurPageAsync() = 0;
    virtual void stopCurPageAsync() = 0;
    virtual void playNextFrame(int index) = 0;
    virtual void playContinuousFrame(int index) = 0;
    virtual int getPlayerStatus(int index) = 0;
    // The shared pointer can be empty by its type, so test it before use.
    virtual std::shared_ptr<TimeInfo> getCurTime(int index) = 0;
    virtual bool isStreamPlayed(int index) = 0;
    virtual bool isRecording(int index) = 0;

    // Audio, speed, snapshot and recording.
    virtual int playAudio(int index) = 0;
    virtual int stopAudio(int index) = 0;
    virtual void closeAllAudio() = 0;
    // The index comes last here, unlike in most calls nearby. Numbers convert silently:
    // setPlaySpeed(2, 1.0f) compiles, but asks for speed 2 in window 1, not speed 1 in window 2.
    virtual void setPlaySpeed(float speed, int index) = 0;
    virtual float playSpeed(int index) = 0;
    virtual int snapShot(int index, const std::string& path) = 0;
    virtual int startRecord(int index, const std::string& path, int recordType) = 0;
    virtual int stopRecord(int index) = 0;

    // Zoom, pan, fisheye and views.
    virtual void translate(int index, float x, float y) = 0;
    virtual float translateX(int index) = 0;
    virtual float translateY(int index) = 0;
    // Factor first and index second, the reverse of translate above; swapped arguments still
    // compile.
    virtual void scale(float factor, int index) = 0;
    virtual float getScale(int index) = 0;
    // The player's own setIdentity returns a bool, but that result has no way out through this
    // call.
    virtual void setIdentity(int index) = 0;
    virtual bool enableFishEye(int index) = 0;
    virtual void disableFishEye(int index) = 0;
    // Keyed by the identity of the name object; the caller keeps name and
    // value alive while the flag is used.
    virtual void addFlag(const void* name, void* value, int index) = 0;
    // Look up with the same object that was given to addFlag: an equal text at another address is
    // a different key.
    virtual void* getFlag(int index, const void* name) = 0;
    virtual void addView(int index, void* view) = 0;
    virtual void removeView(int index, void* view) = 0;

    // Grid events.
    virtual void onMaxWindow(int index, int page, int cellCount) = 0;
    virtual void onResumeWindow(int index, int page, int cellCount) = 0;
    virtual void onChangePage(int page, int prePage, int type) = 0;
    // New values come before old ones, and the cell count before the page, the opposite of
    // onMaxWindow. Going from page 2 of a 4-cell split to page 0 of a 9-cell split is (9, 0, 4,
    // 2).
    virtual void onChangeSplit(int newCellCount, int newPage, int preCellCount, int prePage) = 0;
    virtual void onEZoomBegin(int index) = 0;
    virtual void onEZooming(int index, float scale) = 0;
    virtual void onEZoomEnd(int index) = 0;
    virtual bool onTranslateBegin(int index) = 0;
    // Takes a step in dx and dy, as the player's translate does, between a begin and an end that
    // each return a bool.
    virtual void onTranslating(int index, float dx, float dy) = 0;
    virtual bool onTranslateEnd(int index) = 0;
    virtual bool onFishEyeBegin(int index, float x, float y) = 0;
    virtual void onFishEyeDoing(int index, float x, float y) = 0;
    virtual bool onFishEyeEnd(int index) = 0;
    virtual void onSurfaceViewCreate(int index, void* view) = 0;
    virtual void onSurfaceViewChange(int index, void* view, int width, int height) = 0;
    // Three plain ints, so the compiler cannot catch a wrong order.
    virtual void addStrategy(int event, int subCondition, int value) = 0;
    virtual void clearStrategy() = 0;
};

}  // namespace Mobile
}  // namespace Talvo

// The player interface the player manager drives, one player per window.
#pragma once

#include <cstdint>
#include <string>

namespace Talvo {
namespace Mobile {

// Lets one caller drive live, playback and local-file players through the same pointer. The camera
// names the source and the view is where it is drawn; play opens the source and stop lets it go.
// The index set here is what a file player passes to its listener, so the listener can tell which
// window an event belongs to.
class CCamera;
class IVideoAdapter;

// Player status.
enum PlayerStatus : int {
    // Zero means playing, so a zeroed status reads as playing, and a file player in that state
    // returns 0 from play without opening anything.
    PLAYER_PLAYING = 0,
    PLAYER_STOPPED = 1,
    PLAYER_PAUSED = 2,
    PLAYER_OPENING = 3,
    PLAYER_FAILED = 4,
};

class IPlayer {
public:
    // Deleting through this interface must reach the derived destructor: the file player leaves
    // the registry there before it stops, so late engine callbacks no longer find it.
    virtual ~IPlayer() = default;
    virtual int getPlayerType() = 0;  // 0 live stream, 1 playback stream, 2 local file
    virtual bool isAsyncPlayer() = 0;
    virtual void setDoByTask(bool byTask) = 0;
    // The device players copy this into the login request, so a change after the login has no
    // effect on it.
    virtual bool isDoByTask() = 0;
    virtual void setNetWaitTime(int ms) = 0;
    virtual void setIndex(int index) = 0;
    virtual int getIndex() = 0;
    virtual void setCamera(CCamera* camera) = 0;  // takes ownership
    virtual CCamera* getCamera() = 0;
    virtual void setListener(IVideoAdapter* listener) = 0;
    virtual IVideoAdapter* getListener() = 0;
    virtual void removeListenerIfExist() = 0;
    // A file player only stores the view here and hands it to the engine in play, so attach before
    // playing.
    virtual void attachWindow(void* view) = 0;
    virtual void detachWindow() = 0;
    virtual int play() = 0;
    virtual int stop() = 0;
    // Takes whole seconds. For a file ranging from 1000 to 1600, 1030 becomes 30000 ms and 900
    // becomes 0; a playback player closes its stream and opens a new one from that second.
    virtual int seekByTime(int64_t time) = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    virtual void playNextFrame() = 0;
    virtual void playContinuousFrame() = 0;
    virtual bool playAudio() = 0;
    virtual bool stopAudio() = 0;
    virtual bool isRecording() = 0;
    virtual bool snapShotToPath(const std::string& path) = 0;
    virtual bool startRecordToPath(const std::string& path, int recordType) = 0;
    virtual bool setRecordExtInfo(const unsigned char* block, int length) = 0;
    virtual bool stopRecord() = 0;
    virtual int64_t getCurTime() = 0;
    virtual bool translateEnd() = 0;
    virtual bool translateBegin() = 0;
    virtual void translate(float dx, float dy) = 0;
    virtual float getTranslateX() = 0;
    virtual float getTranslateY() = 0;
    virtual void scale(float factor) = 0;
    virtual float getScale() = 0;
    virtual void setMaxScale(float value) = 0;
    virtual bool enableFishEye() = 0;
    virtual void disableFishEye() = 0;
    virtual bool fishEyeBegin(float x, float y) = 0;
    virtual void fishEyeDoing(float x, float y) = 0;
    virtual bool fishEyeEnd() = 0;
    // A file player moved off PLAYER_PLAYING gets past the first check in play, which then stops
    // any port it still holds.
    virtual void setPlayerStatus(int status) = 0;
    virtual int getPlayerStatus() = 0;
    virtual bool setIdentity() = 0;
    virtual void reInitView(void* view) = 0;
    virtual void onViewSizeChange(int width, int height) = 0;
    virtual void refresh() = 0;
    virtual void resetBuffer() = 0;
    virtual bool addView(void* view) = 0;
    virtual bool removeView(void* view) = 0;
    virtual void addFlag(void* key, void* value) = 0;
    virtual void* getFlag(void* key) = 0;
    virtual float getPlaySpeed() = 0;
    virtual bool setPlaySpeed(float speed) = 0;
    virtual bool isStreamPlayed() = 0;
    virtual std::string toString() = 0;
    // Hands a task's result to the listener, holding the listener lock so
    // that the listener cannot be removed meanwhile. False without a listener.
    virtual bool notifyPlayerResult(int result, int source) = 0;
};

}  // namespace Mobile
}  // namespace Talvo

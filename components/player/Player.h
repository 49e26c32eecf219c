// Player: the common base of every player. Owns one play-engine port while
// attached to a window's render view, turns the engine's per-frame callbacks
// into notifications for the listener and acts on the port alone (audio,
// snapshot, local recording, zoom and pan, fisheye, stepping, speed).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "components/player/IPlayer.h"
#include "play/media/graph/PlayApi.h"

namespace Talvo {
namespace Mobile {

class IRecorder;

class Player : public IPlayer {
public:
    Player();
    // Detaches a port that is still attached, so that no engine callback is
    // left with this player as its user value.
    ~Player() override;

    bool isAsyncPlayer() override { return false; }
    void setDoByTask(bool byTask) override { m_doByTask = byTask; }
    bool isDoByTask() override { return m_doByTask; }
    void setNetWaitTime(int ms) override { m_netWaitTime = ms; }
    void setIndex(int index) override { m_index = index; }
    int getIndex() override { return m_index; }
    void setCamera(CCamera* camera) override;
    CCamera* getCamera() override { return m_camera; }
    void setListener(IVideoAdapter* listener) override;
    IVideoAdapter* getListener() override;
    void removeListenerIfExist() override;
    void attachWindow(void* view) override;
    void detachWindow() override;
    int seekByTime(int64_t) override { return 1; }
    int pause() override;
    int resume() override;
    void playNextFrame() override;
    void playContinuousFrame() override;
    bool playAudio() override;
    bool stopAudio() override;
    bool isRecording() override;
    bool snapShotToPath(const std::string& path) override;
    bool startRecordToPath(const std::string& path, int recordType) override;
    bool setRecordExtInfo(const unsigned char* block, int length) override;
    bool stopRecord() override { return stopRecordWithReason(0); }
    int64_t getCurTime() override { return m_curTime; }
    bool translateEnd() override;
    bool translateBegin() override;
    void translate(float dx, float dy) override;
    float getTranslateX() override;
    float getTranslateY() override;
    void scale(float factor) override;
    float getScale() override;
    void setMaxScale(float value) override { m_maxScale = value; }
    bool enableFishEye() override;
    void disableFishEye() override;
    bool fishEyeBegin(float x, float y) override;
    void fishEyeDoing(float x, float y) override;
    bool fishEyeEnd() override;
    void setPlayerStatus(int status) override { m_status = status; }
    int getPlayerStatus() override { return m_status; }
    bool setIdentity() override;
    void reInitView(void* view) override;
    void onViewSizeChange(int width, int height) override;
    void refresh() override;
    void resetBuffer() override;
    bool addView(void*) override { return true; }
    bool removeView(void*) override { return true; }
    void addFlag(void* key, void* value) override;
    void* getFlag(void* key) override;
    float getPlaySpeed() override { return m_playSpeed; }
    bool setPlaySpeed(float speed) override;
    bool isStreamPlayed() override { return m_streamPlayed; }
    std::string toString() override;
    bool notifyPlayerResult(int result, int source) override;

    // The engine's buffered play time (microseconds) of each displayed video
    // frame; the playback players act on it.
    virtual void onPlaysdkBufferInfo(int buffered);

    // The port held, -1 for none.
    long port() const { return m_port; }

    // A test tap on every decoded video picture: the player's window index
    // and the picture's planes. Off (null) unless a test sets it; called on
    // the engine's decode thread.
    using DecodeTap = void (*)(int index, const FRAME_DECODE_INFO& decode);
    static void setDecodeTap(DecodeTap tap);

    // Engine callbacks (user value: the player).
    static void onVisibleDecode(long port, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user);
    static void onDemux(long port, char* frame, long length, void* description, void* data, void* user);
    static void onFishEyeInfo(long port, unsigned char circleType, unsigned short radius, unsigned short centreX,
                              unsigned short centreY, unsigned int width, unsigned int height, unsigned char mode1,
                              unsigned char mode2, unsigned char mode3, void* user);

protected:
    bool stopped() const { return m_status == PLAYER_STOPPED; }
    void onFrame(const FRAME_INFO_EX& info);
    // Stops a recording: reason 0 asked for, 1 a write failed.
    bool stopRecordWithReason(int reason);
    void onDemuxData(const unsigned char* block, unsigned int length);
    void setFishEyeInfo(unsigned short radius, unsigned short x, unsigned short y, unsigned int width,
                        unsigned int height, unsigned char lastFlag);

    std::mutex m_listenerLock;
    // Not owned; set and used under the listener lock, read bare only for
    // the address in log lines.
    std::atomic<IVideoAdapter*> m_listener{nullptr};
    std::atomic<int> m_index{-1};
    std::atomic<bool> m_engineBufferEmpty{false};
    // Set by the attach and the detach (on the window binder), read by the
    // players' play calls on other threads.
    std::atomic<void*> m_view{nullptr};
    std::atomic<long> m_port{-1};
    std::mutex m_portLock;
    std::map<void*, void*> m_flags;
    std::atomic<int> m_status{PLAYER_STOPPED};
    std::atomic<bool> m_anyDataInput{false};
    int m_netWaitTime = 10000;
    std::atomic<bool> m_streamPlayed{false};
    std::atomic<bool> m_finished{false};
    CCamera* m_camera = nullptr;  // owned
    float m_maxScale = 8.0f;
    std::atomic<int64_t> m_curTime{0};
    std::atomic<float> m_playSpeed{1.0f};
    bool m_panAtXEdge = false;
    std::atomic<bool> m_attached{false};
    int m_lastWidth = 0;   // under the listener lock
    int m_lastHeight = 0;  // under the listener lock
    std::atomic<bool> m_singleStep{false};
    std::atomic<bool> m_doByTask{false};
    // The recorder and its flag are written by the demux callback and by the
    // main thread; the demux callback may run inside PLAY_InputData, which
    // holds the port lock, so they have a lock of their own.
    std::mutex m_recordLock;
    IRecorder* m_recorder = nullptr;  // owned
    bool m_recording = false;
    // The picture was zoomed or panned since the port was attached or last
    // reset: a reset of a picture never moved needs no engine call (each
    // waits for the port's drawing, and a split change resets every window).
    std::atomic<bool> m_moved{false};
    std::atomic<bool> m_fishEyeInfoKnown{false};
    std::atomic<bool> m_fishEyeEnabled{false};
    float m_lastFishX = 0.0f;
    float m_lastFishY = 0.0f;
    FISHEYE_OPTPARAM m_fishEyeOptions;  // under the listener lock
    FISHEYE_SubModeInfo m_fishEyeOutput;
    FISHEYE_SubWindow m_fishEyeWindows[9];
};

}  // namespace Mobile
}  // namespace Talvo

// Fakes for the player manager's tests: cameras that count themselves,
// players and a listener that record their calls, and a manager whose tasks
// the test runs by hand.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/player/Camera.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerManager.h"
#include "components/player/Task.h"

namespace managertest {

using namespace Talvo::Mobile;

using Log = std::vector<std::string>;

// Players record from task threads too.
inline std::mutex& logMutex()
{
    // A static local of an inline function is one object for the whole program, so every file that
    // includes this header shares the same mutex, whichever Log it appends to.
    static std::mutex m;
    return m;
}

inline void append(Log* log, const std::string& line)
{
    // Only the append is under the lock. Code that reads a log while task threads may still append
    // has to take logMutex() itself or wait until they are done.
    std::lock_guard<std::mutex> lock(logMutex());
    log->push_back(line);
}

// Raises the caller's counter when built and lowers it when destroyed, so a counter back at 0
// shows that each camera was freed. The counter is a plain int and gets no lock here.
class FakeCamera : public CCamera {
public:
    FakeCamera(int type, std::string id, int* alive) : m_type(type), m_id(std::move(id)), m_alive(alive) { ++*m_alive; }
    ~FakeCamera() override { --*m_alive; }
    std::string getIdentify() const override { return m_id; }
    int getType() const override { return m_type; }

private:
    int m_type;
    std::string m_id;
    // Borrowed from the test; it must outlive the camera, whose destructor still writes to it.
    int* m_alive;
};

// Records its calls as "<index>:<call>" and keeps a status of its own.
class FakePlayer : public IPlayer {
public:
    explicit FakePlayer(Log* log) : m_log(log) {}
    // The player owns the camera given to setCamera(), so destroying the player also lowers that
    // camera's counter.
    ~FakePlayer() override { delete m_camera; }

    // The prefix is the index at the time of the call: "3:play" after setIndex(3), "-1:play"
    // before any index is set.
    void rec(const std::string& s) { append(m_log, std::to_string(m_index) + ":" + s); }

    int getPlayerType() override { return 0; }
    bool isAsyncPlayer() override { return false; }
    void setDoByTask(bool) override {}
    bool isDoByTask() override { return true; }
    void setNetWaitTime(int ms) override { netWait = ms; }
    void setIndex(int index) override { m_index = index; }
    int getIndex() override { return m_index; }
    void setCamera(CCamera* camera) override { m_camera = camera; }
    CCamera* getCamera() override { return m_camera; }
    void setListener(IVideoAdapter* listener) override
    {
        std::lock_guard<std::mutex> lock(m_listenerMutex);
        m_listener = listener;
    }
    IVideoAdapter* getListener() override { return m_listener; }
    void removeListenerIfExist() override
    {
        // notifyPlayerResult() holds this mutex during its callback, so removal waits for a
        // callback under way on another thread, and none starts on the old listener afterwards.
        std::lock_guard<std::mutex> lock(m_listenerMutex);
        m_listener = nullptr;
    }
    void attachWindow(void* view) override { rec(view ? "attach" : "attach(none)"); }
    void detachWindow() override { rec("detach"); }
    // The comma operator logs the call first and then yields the result, here the one the test
    // chose in playResult.
    int play() override { return rec("play"), playResult; }
    int stop() override { return rec("stop"), 1; }
    int seekByTime(int64_t t) override { return rec("seek " + std::to_string(t)), 1; }
    int pause() override { return rec("pause"), 1; }
    int resume() override { return rec("resume"), 1; }
    void playNextFrame() override {}
    void playContinuousFrame() override {}
    bool playAudio() override { return true; }
    bool stopAudio() override { return rec("stopAudio"), true; }
    bool isRecording() override { return recording; }
    bool snapShotToPath(const std::string&) override { return true; }
    bool startRecordToPath(const std::string&, int) override { return true; }
    bool setRecordExtInfo(const unsigned char*, int) override { return true; }
    // Clears the flag the test set by hand; startRecordToPath() never sets it.
    bool stopRecord() override { return rec("stopRecord"), recording = false, true; }
    int64_t getCurTime() override { return 5; }
    bool translateEnd() override { return rec("translateEnd"), false; }
    bool translateBegin() override { return true; }
    void translate(float, float) override {}
    float getTranslateX() override { return 0; }
    float getTranslateY() override { return 0; }
    // Logs ten times the factor, cut to a whole number, so 1.5 gives "scale 15" and 1.25 gives
    // "scale 12".
    void scale(float f) override { rec("scale " + std::to_string(static_cast<int>(f * 10))); }
    float getScale() override { return 1; }
    void setMaxScale(float) override {}
    bool enableFishEye() override { return true; }
    void disableFishEye() override {}
    bool fishEyeBegin(float, float) override { return true; }
    void fishEyeDoing(float, float) override {}
    bool fishEyeEnd() override { return true; }
    void setPlayerStatus(int s) override { status = s; }
    int getPlayerStatus() override { return status; }
    bool setIdentity() override { return rec("identity"), true; }
    void reInitView(void* view) override { rec(view ? "view" : "view(none)"); }
    void onViewSizeChange(int, int) override {}
    void refresh() override { rec("refresh"); }
    void resetBuffer() override {}
    bool addView(void*) override { return true; }
    bool removeView(void*) override { return true; }
    void addFlag(void* key, void* value) override { flags[key] = value; }
    // Asks count() first because operator[] alone would insert an empty entry for an unknown key.
    void* getFlag(void* key) override { return flags.count(key) ? flags[key] : nullptr; }
    float getPlaySpeed() override { return 1; }
    bool setPlaySpeed(float) override { return true; }
    bool isStreamPlayed() override { return true; }
    std::string toString() override { return "fake"; }
    bool notifyPlayerResult(int result, int source) override
    {
        // Held across the callback so that the listener cannot be removed in the middle of it. A
        // listener must therefore not call setListener() or removeListenerIfExist() on this player
        // from onPlayerResult(), as the mutex is not recursive.
        std::lock_guard<std::mutex> lock(m_listenerMutex);
        IVideoAdapter* listener = m_listener;
        if (listener) listener->onPlayerResult(m_index, result, source);
        return listener != nullptr;
    }

    // Atomic because a task thread can set it while the test reads it.
    std::atomic<int> status{PLAYER_STOPPED};
    int playResult = 1;
    int netWait = 0;
    bool recording = false;
    std::map<void*, void*> flags;

private:
    Log* m_log;
    int m_index = -1;
    CCamera* m_camera = nullptr;
    std::mutex m_listenerMutex;
    // Atomic because getListener() reads it without the mutex.
    std::atomic<IVideoAdapter*> m_listener{nullptr};
};

class LogListener : public IVideoAdapter {
public:
    explicit LogListener(Log* log) : m_log(log) {}
    void rec(const std::string& s) { append(m_log, s); }
    // Any non-null pointer will do for a FakePlayer, which only tells a view from none when it
    // logs "attach" or "attach(none)".
    void* getWinIndexView(int) override { return this; }
    void notifyPlay(int i) override { rec("notifyPlay " + std::to_string(i)); }
    void notifyStop(int i) override { rec("notifyStop " + std::to_string(i)); }
    void onPlayerResult(int i, int r, int s) override
    {
        rec("result " + std::to_string(i) + " " + std::to_string(r) + " " + std::to_string(s));
    }
    // The empty callbacks leave no line, so a log compared as a whole does not show them.
    void onResolutionChanged(int, int, int, bool) override {}
    void onFrameLost(int) override {}
    void onStreamPlayed(int) override {}
    void onRecordStop(int, int) override {}
    void onStreamStartRequest(int i) override { rec("startRequest " + std::to_string(i)); }
    void onReceiveData(int, int) override {}
    void onPlayFinished(int) override {}
    void onFileTime(int, int64_t, int64_t) override {}
    void onPlayerTime(int, int64_t, bool) override {}
    void onNetworkDisconnected(int) override {}
    void onBadFile(int) override {}

private:
    Log* m_log;
};

// The manager with fake players and a task queue the test runs by hand.
class TestManager : public PlayerManager {
public:
    explicit TestManager(Log* log) : m_log(log) {}
    // Done here rather than left to the base destructor, since by then the overrides below and the
    // members they use would be gone.
    ~TestManager() override { clearCameras(); }
    // Not owned: an entry dangles once its player is freed, and a later player with the same index
    // replaces it.
    std::map<int, FakePlayer*> made;  // by the index given to the player
    std::vector<std::unique_ptr<Task>> queued;
    bool realPool = false;    // hand the tasks to the task threads
    bool realBinder = false;  // hand the attaches and detaches to the window binder

    void runTasks()
    {
        // Takes the whole batch out first, so a task that queues another while running does not
        // disturb the loop. The new one lands in the emptied queue and waits for the next
        // runTasks().
        auto tasks = std::move(queued);
        for (auto& t : tasks) t->execute();
    }

protected:
    IPlayer* createPlayer(CCamera* camera, int index) override
    {
        const int type = camera->getType();
        // These types get the real player, which is not entered in made.
        if (type == 2 || type >= CAMERA_MEETING) return PlayerManager::createPlayer(camera, index);
        auto* p = new FakePlayer(m_log);
        PlayerFactory::configure(p, camera, listener(), networkWait(), index);
        made[index] = p;
        return p;
    }
    void queueTask(Task* task) override
    {
        // Logged before the task is handed over: a task thread may run it at once, so its own
        // lines could otherwise come first and the pointer might no longer be valid.
        append(m_log, "task " + std::string(task->getResultSourceDes()) + " " + task->getTaskQueueIdentify());
        if (realPool) PlayerManager::queueTask(task);
        else queued.emplace_back(task);
    }
    // Otherwise the bind work runs in the call, so that the log shows it in
    // the order asked.
    void queueBind(const PlayerPtr& player, void* view, bool attach) override
    {
        if (realBinder) return PlayerManager::queueBind(player, view, attach);
        // Detaches even before an attach, so one attach request logs "detach" and then "attach".
        player->detachWindow();
        if (attach) player->attachWindow(view);
    }
    void waitBound(IPlayer* player) override
    {
        // Without the real binder the work was already finished inside queueBind(), so there is
        // nothing to wait for.
        if (realBinder) PlayerManager::waitBound(player);
    }

private:
    Log* m_log;
};

}  // namespace managertest

// Device work of a window as task objects run by the task thread pool. The
// queue key (the camera's identity) orders the tasks of one camera.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <cstdint>
#include <string>

#include "base/Memory/SharedPtr.h"
#include "components/player/IPlayer.h"

namespace Talvo {
namespace Mobile {

class Task {
public:
    virtual ~Task() = default;
    // Runs the task and reports its result to the player's listener when
    // notify is set and the player does not report its results itself.
    virtual void execute();
    virtual int executeInside(void* parameter) = 0;
    virtual int getResultSource() = 0;
    virtual const char* getResultSourceDes() = 0;
    // The result of a task whose bind work did not end within the binder's
    // task bound: no device work on a window that is not bound, kBindStuck
    // (a play or seek marks the player failed); a stop still closes the
    // stream.
    virtual int bindStuck();
    static constexpr int kBindStuck = -1;

    // player shared, key copied; the parameter (a heap value of the kind's
    // type) belongs to the task. The task runs after the player's bind work
    // asked before this call, not after work asked later.
    void bind(const Memory::TSharedPtr<IPlayer>& player, const std::string& key, void* parameter, bool notify);
    std::string getTaskQueueIdentify() const { return m_key; }

protected:
    Memory::TSharedPtr<IPlayer> m_player;
    bool m_notify = false;
    std::string m_key;
    void* m_parameter = nullptr;
    uint64_t m_bindWork = 0;  // set by bind: the number of the last bind work asked before the task
};

class PlayTask : public Task {
public:
    int bindStuck() override;
    int executeInside(void* parameter) override;
    int getResultSource() override { return 0; }
    const char* getResultSourceDes() override { return "PLAY"; }
};

class StopTask : public Task {
public:
    int bindStuck() override;
    int executeInside(void* parameter) override;
    int getResultSource() override { return 1; }
    const char* getResultSourceDes() override { return "STOP"; }
};

// Parameter: a new bool, true for the device stream, false for the rendering.
class PauseTask : public Task {
public:
    ~PauseTask() override;
    int executeInside(void* parameter) override;
    int getResultSource() override { return 2; }
    const char* getResultSourceDes() override { return "PAUSE"; }
};

class ResumeTask : public Task {
public:
    ~ResumeTask() override;
    int executeInside(void* parameter) override;
    int getResultSource() override { return 3; }
    const char* getResultSourceDes() override { return "RESUME"; }
};

// Parameter: a new int64_t, the time to seek to (seconds since 1970).
class SeekTask : public Task {
public:
    ~SeekTask() override;
    int bindStuck() override;
    int executeInside(void* parameter) override;
    int getResultSource() override { return 4; }
    const char* getResultSourceDes() override { return "SEEK"; }
};

class TaskProcessCenter {
public:
    // Hands the task to the pool, which owns it from then on.
    void addTask(Task* task);
};

}  // namespace Mobile
}  // namespace Talvo

// The small modules of the manager: auto-registration and listen-server
// shells, the render manager with its inert renders (video is drawn by the
// play engine, not here), the periodic timer of the PTZ control, and the
// dynamic thread and stream-converter holders.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;
struct st_Monitor_Info;

class CAutoRegister {
public:
    explicit CAutoRegister(CManager* manager) : m_pManager(manager) {}
    virtual ~CAutoRegister() = default;
    int Init() { return 0; }
    int Uninit() { return 0; }
    int CloseChannelOfDevice(afk_device_s*) { return 0; }

private:
    CManager* m_pManager;
};

// A device connected to the alarm listen server, kept by the listen-server
// module until the server stops.
class CAlarmClient {
public:
    CAlarmClient() = default;
    virtual ~CAlarmClient() = default;
    CAlarmClient(const CAlarmClient&) = delete;
    CAlarmClient& operator=(const CAlarmClient&) = delete;
};

class CServerSet {
public:
    explicit CServerSet(CManager* manager) : m_pManager(manager) {}
    int Init() { return 1; }
    int Uninit();
    // 1, or 0 with last error NET_INVALID_HANDLE when `handle` is not the
    // running server. Stopping drops every connected client first, then
    // stops the server under the manager's alarm-server lock.
    int StopServer(long handle);
    // Read under the manager's alarm-server lock by the heartbeat.
    long ListenHandle();
    std::size_t ClientCount();

protected:
    // The server's clients by their key (filled by the server, which no
    // operation of this system starts).
    std::map<int, std::unique_ptr<CAlarmClient>> m_mapAlarmClients;
    long m_lListenHandle = 0;

private:
    std::mutex m_mutex;
    CManager* m_pManager;
};

// A render object. Every operation does nothing and returns its fixed value.
class CQXVideoRender {
public:
    explicit CQXVideoRender(void* window) : m_hWnd(window) {}
    virtual ~CQXVideoRender() = default;
    int StartDec(bool, unsigned int) { return 0; }
    int StartDecEx(bool, unsigned int, unsigned int) { return 0; }
    int StopDec() { return 0; }
    int CloseAudio() { return 1; }
    int Pause(bool) { return 1; }
    int ChangeHwnd(void* window)
    {
        m_hWnd = window;
        return 0;
    }
    int Play(unsigned char*, int) { return 1; }
    int IsEmpty() { return 0; }
    int GetSourceBufferRemain() { return 0; }
    int SetDrawCallBack(void*, void*, void*, void*) { return 1; }
    int SetMonitorInfo(st_Monitor_Info*) { return 1; }
    int CloseAudioRecord() { return 0; }
    void* Window() const { return m_hWnd; }

private:
    void* m_hWnd;
};

// The value GetRender gives when no render could be made.
inline CQXVideoRender* const kNoRender = reinterpret_cast<CQXVideoRender*>(~uintptr_t{0});

class CRenderManager {
public:
    explicit CRenderManager(CManager* manager) : m_pManager(manager) {}
    virtual ~CRenderManager();
    int Init() { return 1; }
    int Uninit();
    // Null for a null window; kNoRender when none could be made.
    CQXVideoRender* GetRender(void* window);
    void ReleaseRender(CQXVideoRender* render);
    std::size_t RenderCount();

private:
    struct Entry {
        CQXVideoRender* render;
        bool free;
        void* window;
    };
    std::list<Entry> m_entries;
    std::mutex m_mutex;
    CManager* m_pManager;
};

// Calls a function periodically on its own thread. The thread sleeps until
// the next call is due (or until KillTimer), so an idle timer costs nothing.
class CQXTimer {
public:
    CQXTimer() = default;
    virtual ~CQXTimer();
    CQXTimer(const CQXTimer&) = delete;
    CQXTimer& operator=(const CQXTimer&) = delete;

    // 1, or 0 for a null callback or a timer that already runs. The period
    // is raised to at least 10 ms and counts from the end of the previous
    // call.
    int SetTimer(unsigned int periodMs, void (*callback)(void*), void* user);
    // Stops the thread and waits for it to end (never from the callback).
    int KillTimer();
    bool IsRunning();

    // A clock moved by hand, for tests of what runs on timers. While it is
    // on, a timer set runs no thread: AdvanceManualClock moves the clock and
    // runs, on the calling thread, each callback that has come due (the next
    // period again counts from that call). Timers set before keep their
    // thread. Now() is what the timers' users measure delays with: the
    // manual clock while it is on, else GetTickCountEx().
    static void UseManualClock(bool on);
    static void AdvanceManualClock(unsigned ms);
    static unsigned Now();

private:
    // The timer's thread: runs TimerProc of the timer (nothing for null); 0.
    static int Timer_ThreadProc(void* timer);
    void TimerProc();

    bool m_manual = false;  // set while the manual clock drives this timer

    void (*m_pfnCallback)(void*) = nullptr;
    void* m_pUser = nullptr;
    unsigned int m_nPeriodMs = 10;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStop = false;
};

class CDynamicThread {
public:
    CDynamicThread() = default;
    virtual ~CDynamicThread() = default;
};

class StreamConvertorAPI {
public:
    StreamConvertorAPI() = default;
    virtual ~StreamConvertorAPI() = default;

private:
    void* m_p[6] = {};
};

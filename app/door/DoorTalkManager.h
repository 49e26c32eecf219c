// Connects an answered door call with talk: checks on the station that the
// call still rings, subscribes to its call states and starts the talk; ends
// the call (unsubscribe and hang up) when talk is switched off or the app
// goes to the background; stops talk by itself when the station reports
// the call "Idle" or "Disconnect".
//
// The call-state callback finds its manager through a registry of live
// managers keyed by a number (the callback's user value), so a callback that
// comes after the manager has gone does nothing. The current call id is a
// copy held under the manager's mutex: the callback compares with it on
// the network thread while the main thread may hand over the next call.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>


struct tagNET_VTP_CALL_STATE_INFO;

namespace talvo::app {

class DoorDevice;
class DoorEvent;

class DoorTalkManagerDelegate {
public:
    virtual ~DoorTalkManagerDelegate() = default;
    // Main thread. true: talk now runs; false: talk stopped.
    virtual void onTalkStateChange(bool talking) = 0;
};

class DoorTalkManager : public std::enable_shared_from_this<DoorTalkManager> {
public:
    // A manager registered for the did-enter-background notification and
    // "TalkStateDisconnect", and in the registry.
    static std::shared_ptr<DoorTalkManager> create();
    ~DoorTalkManager();

    // Answers the call of the event (main thread).
    void processCall(const std::shared_ptr<DoorEvent>& event);
    // Stops talk when one runs, starts it with `mDevice` otherwise.
    void switchTalk();
    void doStartTalkEvent(bool block);
    void doStopTalkEvent(bool block);
    void applicationDidEnterBackground();
    void onTalkDisconnect();

    // The call-state callback given to the network library.
    static void fDoorCallStateCallBack(int64_t attachHandle, tagNET_VTP_CALL_STATE_INFO* info, int32_t size,
                                       int64_t user);

    // Main thread.
    std::shared_ptr<DoorDevice> mDevice;
    std::shared_ptr<DoorEvent> mEvent;
    std::weak_ptr<DoorTalkManagerDelegate> delegate;

    int64_t attachVTOHandle() const { return m_attach.load(); }
    int64_t registryKey() const { return m_key; }
    // The call id the callback compares with ("" when there is none).
    std::string currentCallId() const;

private:
    DoorTalkManager();
    void processCallExe(const std::shared_ptr<DoorDevice>& device, const std::string& callId);
    void startTalk(const std::shared_ptr<DoorDevice>& device, bool block);
    // Detach (when attached), hang up (when there is a call id), then stop
    // the talk; on the calling thread.
    void endCallWork(const std::shared_ptr<DoorDevice>& device, int64_t attach, const std::string& callId);
    void tellDelegate(bool talking);
    static std::shared_ptr<DoorTalkManager> lookup(int64_t key);

    const int64_t m_key;
    std::atomic<int64_t> m_attach{0};
    mutable std::mutex m_callLock;
    std::string m_callId;
};

}  // namespace talvo::app

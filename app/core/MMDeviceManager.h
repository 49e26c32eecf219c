// The door-station mode's one two-way talk: at most one talk, to one door
// station. It logs in through name solution, creates the talk with the talk
// component, starts it and the microphone, mutes and unmutes, stops it and
// gives the login back, and posts "Door_talkStateChangeNotification" (a
// boolean) on every start and stop.
//
// Threads: the work of a start, a stop and a mute runs in order on one
// serial executor owned by the manager; with YES the caller's waiting
// overlay covers the screen while its worker waits for that work. The talk
// record and the mute flag are guarded; a stopped talk's talker is cleared
// when it is destroyed, so a later mute reaches nothing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/Models.h"

namespace talvo::platform::foundation {
class DispatchQueue;
}

namespace talvo::app {

inline constexpr const char* kDoorTalkStateChangeNotification = "Door_talkStateChangeNotification";

class MMDeviceManager {
public:
    using MuteResult = std::function<void(bool muted)>;

    static MMDeviceManager& instance();

    // Starts a talk to the device (always to the device, never a channel).
    // The same device object already talking: nothing, no callback. Another
    // device talking: that talk stops first (its stop block runs, false is
    // posted). YES: behind the waiting overlay; NO: the caller waits.
    void startTalkToDevice(const std::shared_ptr<MMDevice>& device, int channel, int winIndex,
                           MMTalkInfo::Result startResult, bool block);
    // Stops the talk (no talk: nothing, no callback).
    void stopTalkToDevice(MMTalkInfo::Result stopResult, bool block);
    // Toggles the microphone while a talk runs and tells the new mute state
    // (true: muted) on the calling thread; without a talk nothing happens and
    // the block is not called.
    void switchMuteDevice(const MuteResult& block);
    bool isTalking() const;
    bool isMuted() const;
    // The device of the running talk, or none.
    std::shared_ptr<MMDevice> talkingDevice() const;
    // Posts "Door_talkStateChangeNotification" with the state.
    void notifyTalkState(bool talking);
    // Waits until the work queued so far has run (tests).
    void drain();

private:
    MMDeviceManager();
    // On the executor.
    void startTalkInteranl(const std::shared_ptr<MMTalkInfo>& talk);
    void stopTalkInternal(const std::shared_ptr<MMTalkInfo>& talk);
    void startWork(const std::shared_ptr<MMDevice>& device, int channel, int winIndex, MMTalkInfo::Result startResult);
    void stopWork(MMTalkInfo::Result stopResult);
    void run(std::function<void()> work, bool block);

    mutable std::mutex m_lock;
    std::shared_ptr<MMTalkInfo> mTalkerInfo;
    bool mMute = false;
    std::shared_ptr<platform::foundation::DispatchQueue> m_executor;
    // The tip key of a start that failed, noted on the executor and shown by
    // the thread that waited for the work (the waiting overlay's worker or
    // the caller): the tip holds that thread for its time, never the
    // executor another thread waits for.
    std::string m_tip;
};

}  // namespace talvo::app

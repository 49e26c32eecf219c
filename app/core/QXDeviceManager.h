// The camera mode's device manager: the channel selection flags of the
// channel pickers, devices by identifier, and the one two-way talk of the
// camera mode, including the answer and hang-up of a door-station call that
// reached the phone as a push event.
//
// Threads: the operations are called on the main thread; the work of a
// start or a stop runs behind the waiting overlay on a worker (YES) or on
// the calling thread (NO). What the work finds out (the talk now live, the
// call-state subscription, the emptied call id) is published on the main
// queue, where `mTalker`, `attachVTOHandle` and the push event belong.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/Models.h"

struct tagNET_VTP_CALL_STATE_INFO;

namespace talvo::app {

inline constexpr const char* kTalkStateChangeNotification = "talkStateChangeNotification";

class QXDeviceManager {
public:
    static QXDeviceManager& instance();
    // A fresh manager for the next `instance` (tests).
    static void resetInstance();

    static void setDeviceChannelSelect(int deviceId, int channel, bool select);
    static void setDeviceChannelSelect(const std::shared_ptr<QXChannel>& channel, bool select);
    static void clearDeviceSelect();
    static std::shared_ptr<QXDevice> getDeviceByUUID(const std::string& uuid);

    // Starts a talk to the device's channel for the window. A talk to the
    // same device already live: nothing (no callback). A talk to another
    // device is stopped first, on the worker of the new start with YES.
    void startTalkToDevice(const std::shared_ptr<QXDevice>& device, int channel, int winIndex,
                           TalkInfo::Result startResult, bool block);
    // Stops the live talk (no talk: nothing, no callback).
    void stopTalkToDevice(TalkInfo::Result stopResult, bool block);
    bool isTalking() const;
    bool isTalking(const std::string& serial) const;
    // The window of the current or last talk, -1 before the first.
    int getTalkerWinIndex() const;
    // The work of a start and of a stop, on the calling thread.
    void startTalkInteranl(const std::shared_ptr<TalkInfo>& talk);
    void stopTalkInternal(const std::shared_ptr<TalkInfo>& talk);
    // Posts "talkStateChangeNotification" with the state as a number.
    void notifyTalkState(bool talking);

    // The call-state callback given to the network library.
    static void fVTOCallStateCallBack(int64_t attachHandle, tagNET_VTP_CALL_STATE_INFO* info, int32_t size,
                                      int64_t user);

    std::shared_ptr<TalkInfo> mTalker;
    int64_t attachVTOHandle = 0;
};

}  // namespace talvo::app

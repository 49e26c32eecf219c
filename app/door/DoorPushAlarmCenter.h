// The door-station mode's push intake: a payload the camera mode did not
// take becomes a door event of the door station whose subscription id it
// names; an unanswered call raises the ringing screen. The shell offers it
// every payload the camera mode did not take, through the door mode's makers
// (installDoorMode in app/door/DoorMode.h).
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <mutex>

#include "platform/foundation/Value.h"

namespace talvo::app {

class DoorEvent;

class DoorPushAlarmCenter {
public:
    static DoorPushAlarmCenter& shareInstance();
    // True when the payload became a door event.
    bool processAlarmInfo(const platform::foundation::Value& alarmInfo, const platform::foundation::Value& aps);
    // Keeps the event (at most 50, a repeat replaces the older entry), then
    // acts on it.
    void addEvent(const std::shared_ptr<DoorEvent>& event);
    // What the user sees of a new event (main thread).
    void dealWithEvent(const std::shared_ptr<DoorEvent>& event);
    // The database first; the list changes only when the database did.
    bool deleteEvent(const std::shared_ptr<DoorEvent>& event);
    bool modifyEvent(const std::shared_ptr<DoorEvent>& event);
    bool deleteAllEvent();

    // Payloads offered so far (tests).
    int offered() const { return m_offered; }

private:
    bool storeEvent(const std::shared_ptr<DoorEvent>& event);

    std::recursive_mutex m_lock;
    int m_offered = 0;
};

}  // namespace talvo::app

// The camera-mode push alarm centre: the intake of push payloads (an event
// for a stored device, its sound and, when the user opened the app from the
// notification, its play page) and the push event whose video the user
// opened last. The intake and the play page come with the application
// shell (app/shell), which defines those members.
#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/Value.h"

namespace talvo::platform::ui {
class NavigationController;
class ViewController;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXEvent;

class QXPushAlarmCenter {
public:
    static QXPushAlarmCenter& shareInstance();

    // The event or nullptr; readable from any thread (the event's own
    // fields belong to the main thread).
    std::shared_ptr<QXEvent> pLastPlayEvent() const;
    void setPLastPlayEvent(std::shared_ptr<QXEvent> event);

    // --- the intake (main thread) ----------------------------------------
    // Takes the "alarmInfo" and "aps" dictionaries of a payload: answers
    // false when a value is missing or of the wrong kind or no stored device
    // has the identifier as its subscription text; otherwise stores an
    // unread event, plays the alarm sound and, while the app is inactive,
    // opens its play page 0.5 s later (or holds it back while the app-lock
    // prompt is up).
    bool processAlarmInfo(const platform::foundation::Value& alarmInfo, const platform::foundation::Value& aps);
    // false while the video of the newest alarm waits for the password.
    bool bMessageChecked() const { return m_bMessageChecked; }
    void setBMessageChecked(bool checked) { m_bMessageChecked = checked; }
    // Opens the play page of the newest event on the current navigation.
    void playbackPushVideo();
    // The play page opened last.
    std::shared_ptr<platform::ui::ViewController> alarmPushPlayViewController() const { return m_playPage; }
    void setRootNavi(const std::shared_ptr<platform::ui::NavigationController>& navigation) { m_rootNavi = navigation; }
    std::shared_ptr<platform::ui::NavigationController> rootNavi() const { return m_rootNavi.lock(); }
    // Back to the start state (a new platform start).
    void resetIntake();

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<QXEvent> m_lastPlayEvent;
    bool m_bMessageChecked = true;
    std::weak_ptr<platform::ui::NavigationController> m_rootNavi;
    std::shared_ptr<platform::ui::ViewController> m_playPage;
};

}  // namespace talvo::app

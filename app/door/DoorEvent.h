// A door call or alarm pushed by a door station. An event with a call id is
// an unanswered call; the call id and the sound live in memory only.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <string>

#include "app/core/Models.h"

namespace talvo::app {

class DoorEvent : public MMEvent {
public:
    // True for the types "NoAnswerCall" and "CallNoAnswered".
    bool bNoAnswerCall() const;
    // The user text of the type's key; a type without a key as it is.
    std::string translateAlarmType() const;
    // The text key of a type (empty when the type has none).
    static const char* alarmTypeKey(const std::string& type);

    std::string m_szCallID;  // empty: no call
    std::string m_szSound;
};

}  // namespace talvo::app

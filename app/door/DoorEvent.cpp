/*
 * Maps the type string a door station pushes to the key of its user text, and tells unanswered
 * calls from other alarms. The lookup walks a fixed table and translateAlarmType turns the key it
 * finds into localized text.
 */
#include "app/door/DoorEvent.h"

#include "app/core/QXPubfun.h"

namespace talvo::app {

namespace {

struct DoorTypeKey {
    const char* type;
    const char* key;
};

constexpr DoorTypeKey kDoorTypeKeys[] = {
    {"PreventRemove", "push_type_prevent_remove"},
    {"ActiveInfrared", "push_type_active_infrared"},
    {"GasSensor", "push_type_gas_sensor"},
    {"SmokingSensor", "push_type_smoking_sensor"},
    {"UrgencyButton", "push_type_urgency_button"},
    {"DoorMagnetism", "push_type_door_magnetism"},
    {"Steal", "push_type_steal"},
    {"Perimeter", "push_type_perimeter"},
    {"DoorBell", "push_type_door_bell"},
    {"CallNoAnswered", "push_door_call"},
    {"NoAnswerCall", "push_door_call"},
};

}  // namespace

bool DoorEvent::bNoAnswerCall() const
{
    return m_szType == "NoAnswerCall" || m_szType == "CallNoAnswered";
}

// Compares whole strings with case, so "doorbell" finds nothing. The result is never null: an
// unmatched type gives "", which translateAlarmType detects by its first character.
const char* DoorEvent::alarmTypeKey(const std::string& type)
{
    for (const auto& entry : kDoorTypeKeys)
        if (type == entry.type) return entry.key;
    return "";
}

std::string DoorEvent::translateAlarmType() const
{
    const char* key = alarmTypeKey(m_szType);
    if (!*key) return m_szType;
    return QXPubfun::DPLocalizedString(key);
}

}  // namespace talvo::app

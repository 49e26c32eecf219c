// Writes a door station's push subscription ("MobilePushNotificationCfg")
// into the station through the network SDK. Each call blocks until the
// station answers (login time plus 5000 ms): callers run it off the main
// thread. Success means the station answered "result": true.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>

#include "app/core/Models.h"
#include "platform/foundation/Value.h"

namespace talvo::app {

class DoorPushAlarmManager {
public:
    // The two-entry list: unanswered calls with the ring, profile alarms.
    // A failure's cause (the login's text, or that the station refused)
    // goes to `cause` when given; nothing is shown here.
    static bool subscribePushForVTO(const std::shared_ptr<DoorDevice>& device, std::string* cause = nullptr);
    // An empty list ("Subscribes" []).
    static bool unsubscribePushForVTO(const std::shared_ptr<DoorDevice>& device, std::string* cause = nullptr);
    // The common worker; a nil list leaves "Subscribes" out.
    static bool subscribePushOld(const std::shared_ptr<DoorDevice>& device, const platform::foundation::Value& config,
                                 std::string* cause = nullptr);

    // The request text for the device (its subscription id made first when
    // it has none).
    static std::string requestText(DoorDevice& device, const platform::foundation::Value& config);
    // The name as sent: emoji out, at most 20 UTF-8 bytes, "..." when cut.
    static std::string sentName(const std::string& name);
    // The push token as text: lower-case hex, groups of eight digits.
    static std::string registerID(const platform::foundation::Bytes& token);
    // A new subscription id ("MMddHHmmss" of the local time), stepped one
    // second on until no stored door device has it.
    static std::string newSubscriptionID();
};

}  // namespace talvo::app

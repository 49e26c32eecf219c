// The values of a push payload that both modes' intakes read: each checked
// by its kind before use.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace talvo::app {

// The dictionary's member when it is text, else null.
const std::string* pushText(const platform::foundation::Value& dictionary, const char* key);

// "channel": a whole number as text or as a number; anything else is
// refused.
std::optional<int> pushChannel(const platform::foundation::Value& v);

// The members every push alarm carries: the device's subscription id
// ("DevID", else "devid"), the event type and the channel of "alarmInfo",
// and the "alert" text of "aps".
struct PushAlarm {
    const std::string* deviceId = nullptr;
    const std::string* type = nullptr;
    const std::string* alert = nullptr;
    int channel = 0;
};
// None when either is not a dictionary or one of the members is missing or
// of the wrong kind.
std::optional<PushAlarm> readPushAlarm(const platform::foundation::Value& alarmInfo,
                                       const platform::foundation::Value& aps);

}  // namespace talvo::app

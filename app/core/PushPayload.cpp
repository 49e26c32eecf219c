/*
 * Reads the fields of a push alarm out of two dictionaries and refuses the whole alarm when one is
 * missing or of the wrong kind. readPushAlarm takes its texts through pushText and its channel
 * through pushChannel. The result holds pointers to the texts instead of copies, so both
 * dictionaries must outlive it.
 */
#include "app/core/PushPayload.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace talvo::app {

namespace fd = platform::foundation;

const std::string* pushText(const fd::Value& dictionary, const char* key)
{
    const fd::Value& v = dictionary[key];
    return v.isString() ? v.string() : nullptr;
}

std::optional<int> pushChannel(const fd::Value& v)
{
    if (v.isString()) {
        const std::string& s = *v.string();
        int value = 0;
        const char* begin = s.data();
        const char* end = s.data() + s.size();
        // from_chars accepts a minus but no plus, so a leading plus is stepped over: "+7" gives 7,
        // while "7a" stops before the end and is refused.
        if (begin != end && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
        return value;
    }
    if (v.kind() == fd::Value::Kind::Integer) {
        int64_t i = v.intValue();
        if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
        return static_cast<int>(i);
    }
    if (v.kind() == fd::Value::Kind::Real) {
        double d = v.doubleValue();
        // The range is checked before the cast, because casting a double that int cannot hold is
        // undefined; 3.0 gives 3, 3.5 nothing.
        if (!std::isfinite(d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

std::optional<PushAlarm> readPushAlarm(const fd::Value& alarmInfo, const fd::Value& aps)
{
    if (!alarmInfo.isDictionary() || !aps.isDictionary()) return std::nullopt;
    PushAlarm alarm;
    alarm.deviceId = alarmInfo.has("DevID") ? pushText(alarmInfo, "DevID") : pushText(alarmInfo, "devid");
    alarm.type = pushText(alarmInfo, "type");
    alarm.alert = pushText(aps, "alert");
    std::optional<int> channel = pushChannel(alarmInfo["channel"]);
    if (!alarm.deviceId || !alarm.type || !alarm.alert || !channel) return std::nullopt;
    alarm.channel = *channel;
    return alarm;
}

}  // namespace talvo::app

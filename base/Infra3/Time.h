// The monotonic millisecond clock and the calendar time value CTime.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Infra3/Function.h"

namespace Talvo {
namespace Infra {

// A calendar time, all fields local time. After normalize_time: year 1970 to
// 2038, month 1 to 12, day 1 to the month's length, wday 0 (Sunday) to 6,
// hour 0 to 23, minute and second 0 to 59.
struct SystemTime {
    int year;
    int month;
    int day;
    int wday;
    int hour;
    int minute;
    int second;
};
static_assert(sizeof(SystemTime) == 28, "SystemTime is seven 32-bit fields");

namespace Detail {
// Day of the week of a date inside the normalised range (0 = Sunday).
constexpr int weekDayOf(int year, int month, int day) {
    constexpr int daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int k = (leap && month <= 2) ? 3 : 4;
    return (year + day + (year - 1968) / 4 + daysBefore[month - 1] + k - 1971) % 7;
}
}  // namespace Detail

class CTime : public SystemTime {
public:
    // All fields zero (not a valid date until set and normalised).
    constexpr CTime() : SystemTime{0, 0, 0, 0, 0, 0, 0} {}
    // The date and time given; wday is computed when the date is within the
    // normalised range and month is 1 to 12, otherwise left 0.
    constexpr CTime(int y, int mo, int d, int h, int mi, int s)
        : SystemTime{y, mo, d, (mo >= 1 && mo <= 12 && y >= 1970) ? Detail::weekDayOf(y, mo, d) : 0, h, mi, s} {}

    // Monotonic milliseconds since an arbitrary moment, with the resolution of
    // one clock tick (10 ms on the usual 100 ticks per second). Only
    // differences carry meaning; callers that need a signed difference cast
    // the difference: static_cast<int64_t>(b - a).
    static uint64_t getCurrentMilliSecond();
    // getCurrentMilliSecond() * 1000 (no finer resolution).
    static uint64_t getCurrentMicroSecond();
    // The local wall-clock time of now, to the second.
    static CTime getCurrentTime();

    // Compares year, month, day, hour, minute and second; wday is ignored.
    bool operator<(const CTime& o) const;
    bool operator==(const CTime& o) const;
    bool operator!=(const CTime& o) const { return !(*this == o); }

    static const CTime minTime;  // 2000-01-01 00:00:00
    static const CTime maxTime;  // 2038-01-01 00:00:00
    static const char* const defaultFormat;  // "yyyy-MM-dd HH:mm:ss"
};

// Clamps the fields in place into the normalised range and sets wday.
void normalize_time(SystemTime& time);

// The local time given (clamped like normalize_time, argument unchanged) as
// seconds since 1970-01-01 00:00:00 UTC, using the offset of the current time
// zone in effect at that local time (daylight saving included). A local time
// that occurs twice takes the earlier instant; one skipped by a change of the
// clock is read with the offset in effect before the change.
int64_t time_to_utc(const SystemTime& time);

// Sets the system clock (and the hardware clock when there is one) to time.
// With tolerance non-zero nothing is changed (result false) when the clock is
// already within tolerance seconds of time. setSysCurrentTime only calls
// setSysCurrentTimeEx.
bool setSysCurrentTime(const CTime& time, int toleranceSeconds);
bool setSysCurrentTimeEx(const CTime& time, int toleranceSeconds);

// The function told about every successful clock change (with the new time);
// its false makes setSysCurrentTimeEx report failure. An empty function
// removes it. Returns the previous one.
using TimeSetHook = TFunction1<bool, const CTime&>;
TimeSetHook setTimeSetHook(const TimeSetHook& hook);

namespace Detail {

// The platform step of setSysCurrentTimeEx: sets the system clock to
// utcSeconds and writes the hardware clock. Returns -1 when the system clock
// could not be set, 0 when it was set but no hardware clock took the time,
// 1 when both were set. Replaceable so that tests never touch the clock.
using ClockSetter = int (*)(int64_t utcSeconds);
int setClockDefault(int64_t utcSeconds);
// Installs setter (null restores setClockDefault); returns the previous one.
ClockSetter setClockSetter(ClockSetter setter);

// The extended tick counter behind getCurrentMilliSecond. source returns the
// platform's tick count (only its low 32 bits are used), or -1 when the read
// fails. The 32-bit wrap of the count is carried into a 64-bit count that
// never goes back.
class CTickClock {
public:
    using Source = long (*)();
    CTickClock(Source source, long ticksPerSecond);

    // Milliseconds: (1000 / ticksPerSecond) x the extended tick count.
    uint64_t milliSeconds();
    // The extended tick count after the latest read.
    uint64_t ticks() const { return m_last.load(std::memory_order_acquire); }

    static constexpr uint64_t initialTicks = 0x7FFFFFFF;

private:
    uint64_t update();

    Source m_source;
    long m_ticksPerSecond;
    std::atomic<uint64_t> m_last{initialTicks};
};

}  // namespace Detail
}  // namespace Infra
}  // namespace Talvo

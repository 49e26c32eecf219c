#include "base/Infra3/Time.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "base/Infra3/Mutex.h"
#include "base/Infra3/PrintLog.h"

namespace Talvo {
namespace Infra {

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Steps 1 and 2 of the clamping: year, month and day.
void clampDate(int& year, int& month, int& day) {
    if (year < 1970) year = 1970;
    if (year > 2038) year = 2038;
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    if (day < 1) day = 1;
    const int length = (month == 2 && isLeap(year)) ? 29 : kMonthDays[month - 1];
    if (day > length) day = length;
}

void clampClock(int& hour, int& minute, int& second) {
    if (hour < 0) hour = 0;
    if (hour > 23) {
        hour = 23;
        minute = 59;
        second = 59;
    }
    if (minute < 0) minute = 0;
    if (minute > 59) minute = 59;
    if (second < 0) second = 0;
    if (second > 59) second = 59;
}

long readTimes() {
    struct tms buf;
    return static_cast<long>(::times(&buf));
}

Detail::CTickClock& systemClock() {
    static Detail::CTickClock clock(&readTimes, ::sysconf(_SC_CLK_TCK));
    return clock;
}

// Guards the C library's time-zone data (tzset, localtime_r).
std::mutex& zoneMutex() {
    static std::mutex m;
    return m;
}

// Offset east of UTC (seconds) in effect at the instant t; needs zoneMutex.
long offsetAt(time_t t) {
    struct tm tmv;
    if (::localtime_r(&t, &tmv) == nullptr) return -static_cast<long>(::timezone);
    return tmv.tm_gmtoff;
}

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
TimeSetHook& timeSetHook() {
    static TimeSetHook hook;
    return hook;
}
std::atomic<Detail::ClockSetter> g_clockSetter{&Detail::setClockDefault};

}  // namespace

// ---------------------------------------------------------------------------
// Millisecond clock

namespace Detail {

CTickClock::CTickClock(Source source, long ticksPerSecond)
    : m_source(source), m_ticksPerSecond(ticksPerSecond > 0 ? ticksPerSecond : 100) {}

uint64_t CTickClock::update() {
    const long raw = m_source();
    uint64_t last = m_last.load(std::memory_order_acquire);
    if (raw == -1) return last;  // failing read: keep the previous count
    const uint32_t t = static_cast<uint32_t>(raw);
    if (static_cast<uint32_t>(last) == t) return last;

    uint64_t x;
    if (last == initialTicks) {
        // First advance: the smallest value at or above the start count whose
        // low 32 bits are t.
        x = t;
        while (x < last) x += 0x100000000ULL;
    } else {
        // Advance by the distance from the stored low half to t, modulo 2^32,
        // which carries a wrap of the platform's count. A t just behind the
        // stored count (read on this thread before another thread stored a
        // newer one) is a late read, not a wrap.
        const uint32_t delta = t - static_cast<uint32_t>(last);
        if (delta >= 0x80000000U) return last;
        x = last + delta;
    }
    // Only ever grow the stored count.
    while (last < x && !m_last.compare_exchange_weak(last, x, std::memory_order_acq_rel)) {
    }
    return m_last.load(std::memory_order_acquire);
}

uint64_t CTickClock::milliSeconds() {
    const uint64_t ticks = update();
    if (m_ticksPerSecond <= 1000) return static_cast<uint64_t>(1000 / m_ticksPerSecond) * ticks;
    return ticks / static_cast<uint64_t>(m_ticksPerSecond) * 1000 +
           ticks % static_cast<uint64_t>(m_ticksPerSecond) * 1000 / static_cast<uint64_t>(m_ticksPerSecond);
}

int setClockDefault(int64_t utcSeconds) {
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(utcSeconds);
    tv.tv_usec = 0;
    if (::settimeofday(&tv, nullptr) != 0) return -1;

    static const char* const devices[] = {"/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"};
    int fd = -1;
    for (const char* dev : devices) {
        fd = ::open(dev, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) break;
    }
    if (fd < 0) return 0;
    // The hardware clock keeps whole seconds: write it at the start of one.
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    if (now.tv_usec != 0) ::usleep(static_cast<useconds_t>(1000000 - now.tv_usec));
    const time_t secs = ::time(nullptr);
    struct tm utc;
    ::gmtime_r(&secs, &utc);
    struct rtc_time rt = {};
    rt.tm_sec = utc.tm_sec;
    rt.tm_min = utc.tm_min;
    rt.tm_hour = utc.tm_hour;
    rt.tm_mday = utc.tm_mday;
    rt.tm_mon = utc.tm_mon;
    rt.tm_year = utc.tm_year;
    rt.tm_wday = utc.tm_wday;
    rt.tm_yday = utc.tm_yday;
    const int ret = ::ioctl(fd, RTC_SET_TIME, &rt);
    ::close(fd);
    return ret == 0 ? 1 : 0;
}

ClockSetter setClockSetter(ClockSetter setter) {
    return g_clockSetter.exchange(setter != nullptr ? setter : &setClockDefault);
}

}  // namespace Detail

uint64_t CTime::getCurrentMilliSecond() { return systemClock().milliSeconds(); }

uint64_t CTime::getCurrentMicroSecond() { return getCurrentMilliSecond() * 1000; }

// ---------------------------------------------------------------------------
// Calendar time

constinit const CTime CTime::minTime(2000, 1, 1, 0, 0, 0);
constinit const CTime CTime::maxTime(2038, 1, 1, 0, 0, 0);
const char* const CTime::defaultFormat = "yyyy-MM-dd HH:mm:ss";

CTime CTime::getCurrentTime() {
    const time_t now = ::time(nullptr);
    struct tm tmv = {};
    {
        std::lock_guard<std::mutex> lock(zoneMutex());
        ::tzset();
        ::localtime_r(&now, &tmv);
    }
    CTime t;
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.wday = tmv.tm_wday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    return t;
}

bool CTime::operator<(const CTime& o) const {
    if (year != o.year) return year < o.year;
    if (month != o.month) return month < o.month;
    if (day != o.day) return day < o.day;
    if (hour != o.hour) return hour < o.hour;
    if (minute != o.minute) return minute < o.minute;
    return second < o.second;
}

bool CTime::operator==(const CTime& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second;
}

void normalize_time(SystemTime& time) {
    clampDate(time.year, time.month, time.day);
    time.wday = Detail::weekDayOf(time.year, time.month, time.day);
    clampClock(time.hour, time.minute, time.second);
}

int64_t time_to_utc(const SystemTime& time) {
    int year = time.year;
    int month = time.month;
    int day = time.day;
    int hour = time.hour;
    int minute = time.minute;
    int second = time.second;
    clampDate(year, month, day);
    clampClock(hour, minute, second);

    const int64_t days = static_cast<int64_t>(day) + 365LL * year + (year - 1968) / 4 + kDaysBefore[month - 1] -
                         ((isLeap(year) && month <= 2) ? 1 : 0) - 719051;
    // The given time read as if it were UTC.
    const int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;

    std::lock_guard<std::mutex> lock(zoneMutex());
    ::tzset();
    // The standard offset alone (the C `timezone` value) would put every time
    // of the summer months an hour off, and the system clock set from it with
    // it; the offset in effect at that time is used instead.
    // The offsets a day before and a day after bracket any change of the
    // clock near this time. Take the one that maps back to the same local
    // time, preferring the earlier offset (earlier instant of a repeated hour;
    // offset before the change for a skipped hour).
    const long before = offsetAt(static_cast<time_t>(local - 86400));
    if (offsetAt(static_cast<time_t>(local - before)) == before) return local - before;
    const long after = offsetAt(static_cast<time_t>(local + 86400));
    if (after != before && offsetAt(static_cast<time_t>(local - after)) == after) return local - after;
    return local - before;
}

TimeSetHook setTimeSetHook(const TimeSetHook& hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    TimeSetHook old = timeSetHook();
    timeSetHook() = hook;
    return old;
}

bool setSysCurrentTime(const CTime& time, int toleranceSeconds) { return setSysCurrentTimeEx(time, toleranceSeconds); }

bool setSysCurrentTimeEx(const CTime& time, int toleranceSeconds) {
    CTime t = time;
    if (t < CTime::minTime) t = CTime::minTime;
    if (CTime::maxTime < t) t = CTime::maxTime;

    const int64_t target = time_to_utc(t);
    if (toleranceSeconds != 0) {
        int64_t diff = time_to_utc(CTime::getCurrentTime()) - target;
        if (diff < 0) diff = -diff;
        if (diff <= toleranceSeconds) return false;
    }

    logInfo("CTime::setCurrentTime to %04d-%02d-%02d %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute,
            t.second);
    const int set = g_clockSetter.load()(target);
    if (set < 0) return false;
    if (set == 0) {
        logWarn("CTime::setCurrentTime() rtc failed\n");
    } else {
        logInfo("CTime::setCurrentTime() rtc set successful\n");
    }

    TimeSetHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        hook = timeSetHook();
    }
    if (hook.empty()) {
        logWarn("CTime::setCurrentTime() success without callback function\n");
        return true;
    }
    if (!hook(t)) {
        logError("CTime::setCurrentTime()  callback function failed\n");
        return false;
    }
    logInfo("CTime::setCurrentTime() successful\n");
    return true;
}

}  // namespace Infra
}  // namespace Talvo

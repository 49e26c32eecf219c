#include "play/core/SFUtils.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/Log/MobileLog.h"

namespace Talvo::Play {

namespace {

std::atomic<bool> g_traceToMobileLog{false};

const char* const kTraceTag = "PlayEngine";
const char* const kMask = "***";
constexpr size_t kTraceLineLength = 2048;

// Years the system's 32-bit calendar conversion can hold: 1900 + 137 = 2037.
constexpr int kTmYearBase = 1900;
constexpr int kTmYearMax = 137;

int mobileLevelOf(unsigned char level)
{
    return level <= SF_TRACE_FAILURE ? Mobile::LOG_LEVEL_ERROR : Mobile::LOG_LEVEL_DEBUG;
}

}  // namespace

// ---- VC6LogTrace ----

VC6LogTrace::VC6LogTrace(const char* file, int line, unsigned char level) : m_file(file), m_line(line), m_level(level)
{
    if (m_file != nullptr) {
        const char* slash = std::strrchr(m_file, '/');
        if (slash != nullptr) {
            m_file = slash + 1;
        }
    }
}

int VC6LogTrace::out(const char* format, ...)
{
    if (!g_traceToMobileLog.load(std::memory_order_relaxed) || format == nullptr) {
        return 0;
    }
    char line[kTraceLineLength];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    const std::string masked = MaskPasswords(line);
    MobileLogPrintFull(m_file, m_line, nullptr, mobileLevelOf(m_level), kTraceTag, "%s", masked.c_str());
    return 0;
}

void VC6LogTrace::SetMobileLogOutput(bool on)
{
    g_traceToMobileLog.store(on, std::memory_order_relaxed);
}

bool VC6LogTrace::GetMobileLogOutput()
{
    return g_traceToMobileLog.load(std::memory_order_relaxed);
}

std::string MaskPasswords(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t scheme = text.find("://", pos);
        if (scheme == std::string::npos) {
            break;
        }
        const size_t start = scheme + 3;
        size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        const size_t colon = text.find(':', start);
        if (at != std::string::npos && at >= start && colon != std::string::npos && colon < at) {
            out.append(text, pos, colon + 1 - pos);
            out.append(kMask);
            pos = at;
        } else {
            out.append(text, pos, end - pos);
            pos = end;
        }
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// ---- CDateTime and MakeTime ----

CDateTime::CDateTime(unsigned int seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    if (localtime_r(&t, &parts) == nullptr) {
        return;
    }
    m_year = parts.tm_year + kTmYearBase;
    m_month = parts.tm_mon + 1;
    m_day = parts.tm_mday;
    m_hour = parts.tm_hour;
    m_minute = parts.tm_min;
    m_second = parts.tm_sec;
}

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second)
    : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second)
{
}

long long CDateTime::ToSecond() const
{
    return MakeTime(this);
}

long long CDateTime::ToSecond(int year, int month, int day, int hour, int minute, int second)
{
    return MakeTime(year, month, day, hour, minute, second);
}

long long MakeTime(const CDateTime* time)
{
    if (time == nullptr) {
        return -1;
    }
    return MakeTime(time->GetYear(), time->GetMonth(), time->GetDay(), time->GetHour(), time->GetMinute(),
                    time->GetSecond());
}

long long MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    tm parts{};
    parts.tm_sec = second;
    parts.tm_min = minute;
    parts.tm_hour = hour;
    parts.tm_mday = day;
    parts.tm_mon = month - 1;
    parts.tm_year = year - kTmYearBase > kTmYearMax ? kTmYearMax : year - kTmYearBase;
    parts.tm_isdst = -1;
    return static_cast<long long>(mktime(&parts));
}

// ---- DuplicateString ----

char* DuplicateString(const char* text, int length)
{
    if (text == nullptr || length < 0) {
        return nullptr;
    }
    const size_t n = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    char* copy = new (std::nothrow) char[n + 1]();
    if (copy != nullptr) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

}  // namespace Talvo::Play

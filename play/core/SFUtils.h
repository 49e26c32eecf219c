// Small pieces the whole play engine leans on: its trace point, calendar
// times of the local time zone, and string copies.
#pragma once

#include <string>

namespace Talvo::Play {

// Trace levels used by the engine.
enum SFTraceLevel : unsigned char {
    SF_TRACE_FAILURE = 2,  // an operation failed
    SF_TRACE_REFUSED = 5,  // input was refused
    SF_TRACE_INFO = 5,     // what an operation was asked to do
};

// The engine's trace point. Lines are silent: out() formats nothing unless
// the mobile-log switch is on, and then writes the line to the mobile log
// under the tag "PlayEngine" with every password of an address masked. Only
// the tests turn the switch on (to read the lines the engine makes); the
// product never does, so no trace line is written anywhere.
class VC6LogTrace {
public:
    // file: a source path; only the text after its last '/' is kept.
    VC6LogTrace(const char* file, int line, unsigned char level);

    int out(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The debugging switch (off by default).
    static void SetMobileLogOutput(bool on);
    static bool GetMobileLogOutput();

    const char* File() const { return m_file; }
    int Line() const { return m_line; }
    unsigned char Level() const { return m_level; }

private:
    const char* m_file;
    int m_line;
    unsigned char m_level;
};

// A trace line at the calling place: SF_TRACE(SF_TRACE_FAILURE, "x=%d", x).
#define SF_TRACE(level, ...) ::Talvo::Play::VC6LogTrace(__FILE__, __LINE__, (level)).out(__VA_ARGS__)

// text with the password of every "scheme://user:password@..." address
// replaced by "***" (the password runs to the last '@' before the next white
// space, as the engine's address splitter reads it).
std::string MaskPasswords(const std::string& text);

// A local calendar date and time: year (four digits), month 1 to 12, day,
// hour, minute, second.
class CDateTime {
public:
    // Splits seconds since 1970 by the local time zone; every field 0 when
    // that fails.
    explicit CDateTime(unsigned int seconds);
    CDateTime(int year, int month, int day, int hour, int minute, int second);
    ~CDateTime() = default;

    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    int GetHour() const { return m_hour; }
    int GetMinute() const { return m_minute; }
    int GetSecond() const { return m_second; }

    // MakeTime of this value.
    long long ToSecond() const;
    static long long ToSecond(int year, int month, int day, int hour, int minute, int second);

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
};

// Seconds since 1970 of a local date and time; years after 2037 count as
// 2037, out-of-range fields are normalised (month 13 is January of the next
// year), daylight saving is left to the system. -1 when it cannot convert.
long long MakeTime(const CDateTime* time);
long long MakeTime(int year, int month, int day, int hour, int minute, int second);

// A new zero-terminated copy (freed with delete[]) of text, or of its first
// length characters; length 0 takes the whole string. Null for null text, a
// negative length or short memory. length must not exceed the text's length.
char* DuplicateString(const char* text, int length);

}  // namespace Talvo::Play

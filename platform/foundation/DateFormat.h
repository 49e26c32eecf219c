// Dates in the local time zone (the process's TZ): formatting and parsing by
// pattern, calendar components, and UUID texts.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

// Pattern letters: yyyy (calendar year), YYYY (week-based year: the year of
// the Sunday-to-Saturday week that holds the day, week 1 holding 1 January),
// MM, dd, HH, mm, ss, SSS (milliseconds); one letter of a kind means no
// padding. Text in single quotes, and any character that is no letter, is
// literal. In parsing, number fields that abut take exactly their width.
class DateFormatter {
public:
    explicit DateFormatter(std::string pattern);

    const std::string& pattern() const { return m_pattern; }
    std::string format(Date date) const;
    // Nothing when the text does not match the pattern or names no valid
    // local time.
    std::optional<Date> parse(const std::string& text) const;

private:
    std::string m_pattern;
};

struct DateComponents {
    int year = 0;
    int month = 0;    // 1 to 12
    int day = 0;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 1 Sunday to 7 Saturday
    int nanosecond = 0;
};

class Calendar {
public:
    // Local-time components of the date.
    static DateComponents components(Date date);
    // The date of local-time components (the weekday is not read); nothing
    // when they name no valid time.
    static std::optional<Date> date(const DateComponents& components);
};

// A new random UUID in its canonical text form: 36 characters, upper-case
// hexadecimal digits in groups of 8-4-4-4-12.
std::string makeUuidString();

}  // namespace talvo::platform::foundation

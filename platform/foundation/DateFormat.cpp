/*
 * Formats and parses dates by a letter pattern, converts dates to and from calendar fields, and
 * makes random UUID strings. A pattern is first cut into tokens, which the formatter prints and
 * the parser matches against the text from left to right. Both directions use the process's local
 * time zone. Parsing and Calendar::date end in the same conversion, which refuses dates that do
 * not exist instead of rolling them over.
 */
#include "platform/foundation/DateFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace talvo::platform::foundation {

namespace {

struct Token {
    char letter = 0;  // 0 for literal text
    int count = 0;
    std::string text;
};

// A run of one letter becomes one token, and neighbouring literal pieces merge: "yyyy-MM'T'" gives
// y×4, "-", M×2, "T". Two quotes in a row mean one quote character, inside quoted text as well as
// outside. A quote left open runs to the end of the pattern.
std::vector<Token> tokenize(const std::string& pattern)
{
    std::vector<Token> out;
    auto literal = [&](const std::string& t) {
        if (!out.empty() && out.back().letter == 0)
            out.back().text += t;
        else
            out.push_back({0, 0, t});
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            size_t end = i + 1;
            std::string t;
            while (end < pattern.size()) {
                if (pattern[end] == '\'') {
                    if (end + 1 < pattern.size() && pattern[end + 1] == '\'') {
                        t += '\'';
                        end += 2;
                        continue;
                    }
                    break;
                }
                t += pattern[end++];
            }
            literal(t);
            i = end + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t end = i;
            while (end < pattern.size() && pattern[end] == c) ++end;
            out.push_back({c, static_cast<int>(end - i), {}});
            i = end;
        } else {
            literal(std::string(1, c));
            ++i;
        }
    }
    return out;
}

// The letters that stand for number fields. Other letters are printed as themselves and must
// appear unchanged in parsed text.
bool numericLetter(char c)
{
    switch (c) {
    case 'y':
    case 'Y':
    case 'M':
    case 'd':
    case 'H':
    case 'm':
    case 's':
    case 'S': return true;
    default: return false;
    }
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The year of the Sunday-to-Saturday week that holds the day; week 1 is the
// one holding 1 January.
int weekBasedYear(const struct tm& tm)
{
    int year = tm.tm_year + 1900;
    // Day of the year of this week's Saturday, counted from 0. For Sunday 29 December 2024 it is
    // 363 + 6 = 369, past the 366 days of that year, so the week belongs to 2025. Early January
    // needs no case of its own, because the week holding 1 January is already the new year's.
    int saturday = tm.tm_yday + (6 - tm.tm_wday);
    return saturday >= (isLeap(year) ? 366 : 365) ? year + 1 : year;
}

// The width is a minimum: 7 at width 2 gives "07", while 2024 at width 1 stays "2024".
std::string padded(long long v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

void split(Date date, time_t& seconds, double& fraction)
{
    // floor, unlike a cast, rounds down for times before 1970, which keeps the fraction from being
    // negative: -0.25 becomes second -1 and fraction 0.75.
    double whole = std::floor(date.since1970);
    seconds = static_cast<time_t>(whole);
    fraction = date.since1970 - whole;
}

std::optional<Date> fromLocal(struct tm tm, double fraction)
{
    struct tm want = tm;
    // Lets mktime decide whether summer time applies on that date.
    tm.tm_isdst = -1;
    time_t t = std::mktime(&tm);
    // -1 is mktime's error value but also a real time, the last second before 1970 in UTC, so it
    // is let through when the wanted day is 31 December 1969.
    if (t == static_cast<time_t>(-1) && !(want.tm_year == 69 && want.tm_mon == 11 && want.tm_mday == 31)) return std::nullopt;
    // mktime rolls impossible fields over, turning 30 February 2023 into 2 March, so a changed
    // field means the input was no real date. The hour is left out because mktime shifts a time
    // skipped by the change to summer time; such a time is accepted if the other fields hold.
    // Callers check the hour's range themselves.
    if (tm.tm_year != want.tm_year || tm.tm_mon != want.tm_mon || tm.tm_mday != want.tm_mday ||
        tm.tm_min != want.tm_min || tm.tm_sec != want.tm_sec)
        return std::nullopt;
    return Date{static_cast<double>(t) + fraction};
}

}  // namespace

DateFormatter::DateFormatter(std::string pattern) : m_pattern(std::move(pattern)) {}

std::string DateFormatter::format(Date date) const
{
    time_t seconds;
    double fraction;
    split(date, seconds, fraction);
    struct tm tm {};
    localtime_r(&seconds, &tm);
    std::string out;
    for (const auto& t : tokenize(m_pattern)) {
        switch (t.letter) {
        case 0: out += t.text; break;
        case 'y':
            out += t.count == 2 ? padded((tm.tm_year + 1900) % 100, 2) : padded(tm.tm_year + 1900, t.count);
            break;
        case 'Y': out += t.count == 2 ? padded(weekBasedYear(tm) % 100, 2) : padded(weekBasedYear(tm), t.count); break;
        case 'M': out += padded(tm.tm_mon + 1, t.count); break;
        case 'd': out += padded(tm.tm_mday, t.count); break;
        case 'H': out += padded(tm.tm_hour, t.count); break;
        case 'm': out += padded(tm.tm_min, t.count); break;
        case 's': out += padded(tm.tm_sec, t.count); break;
        case 'S': {
            // Cut to nine digits, not rounded, so a fraction of 0.9996 prints as "999" for SSS and
            // does not need to carry into the seconds.
            std::string digits = padded(static_cast<long long>(fraction * 1e9), 9);
            out += t.count <= 9 ? digits.substr(0, static_cast<size_t>(t.count)) : digits + std::string(t.count - 9, '0');
            break;
        }
        default: out += std::string(static_cast<size_t>(t.count), t.letter);
        }
    }
    return out;
}

std::optional<Date> DateFormatter::parse(const std::string& text) const
{
    auto tokens = tokenize(m_pattern);
    struct tm tm {};
    // Fields the pattern lacks keep these defaults, so "HH:mm" yields a time on 1 January 1970.
    tm.tm_year = 70;
    tm.tm_mday = 1;
    double fraction = 0;
    size_t pos = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.letter == 0) {
            // pos moves only over matched characters, so it cannot pass the end of the text, and
            // compare does not throw. Text that ends early simply fails to match.
            if (text.compare(pos, t.text.size(), t.text) != 0) return std::nullopt;
            pos += t.text.size();
            continue;
        }
        if (!numericLetter(t.letter)) {
            if (text.compare(pos, static_cast<size_t>(t.count), std::string(static_cast<size_t>(t.count), t.letter)) != 0)
                return std::nullopt;
            pos += static_cast<size_t>(t.count);
            continue;
        }
        // Among abutting number fields each takes exactly its width.
        bool abutting = (k + 1 < tokens.size() && numericLetter(tokens[k + 1].letter)) ||
                        (k > 0 && numericLetter(tokens[k - 1].letter));
        // With "yyyyMMdd", "20240229" splits into 4, 2 and 2 digits. A field standing alone, or a
        // single letter, takes as many digits as follow, so "d/M" accepts "05/12".
        bool fixed = abutting && t.count >= 2;
        size_t limit = fixed ? static_cast<size_t>(t.count) : std::string::npos;
        size_t start = pos;
        while (pos < text.size() && pos - start < limit && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos == start || (fixed && pos - start != limit)) return std::nullopt;
        std::string digits = text.substr(start, pos - start);
        // Nine digits at most fit a 32-bit int, so neither stol nor the casts below can overflow.
        if (digits.size() > 9) return std::nullopt;
        long v = std::stol(digits);
        switch (t.letter) {
        case 'y':
        // Two digits under a two-letter field mean 2000 to 2099: "24" gives 2024, stored as 124.
        // Other lengths are taken as the full year.
        case 'Y': tm.tm_year = static_cast<int>((t.count == 2 && digits.size() == 2 ? 2000 + v : v) - 1900); break;
        case 'M': tm.tm_mon = static_cast<int>(v - 1); break;
        case 'd': tm.tm_mday = static_cast<int>(v); break;
        case 'H': tm.tm_hour = static_cast<int>(v); break;
        case 'm': tm.tm_min = static_cast<int>(v); break;
        case 's': tm.tm_sec = static_cast<int>(v); break;
        // Scaled by the digits actually read, so "5" is 0.5 and "050" is 0.05.
        case 'S': fraction = v / std::pow(10.0, static_cast<double>(digits.size())); break;
        }
    }
    if (pos != text.size()) return std::nullopt;
    // Digits cannot give a negative hour, so only the upper bound is tested. Other fields out of
    // range, such as month 0, are refused by fromLocal.
    if (tm.tm_hour > 23) return std::nullopt;
    return fromLocal(tm, fraction);
}

DateComponents Calendar::components(Date date)
{
    time_t seconds;
    double fraction;
    split(date, seconds, fraction);
    struct tm tm {};
    localtime_r(&seconds, &tm);
    DateComponents c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    // Weekdays run from 1 for Sunday to 7 for Saturday.
    c.weekday = tm.tm_wday + 1;
    c.nanosecond = static_cast<int>(fraction * 1e9);
    return c;
}

// The weekday is not read; the other fields alone determine the date.
std::optional<Date> Calendar::date(const DateComponents& c)
{
    if (c.hour < 0 || c.hour > 23) return std::nullopt;
    struct tm tm {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    return fromLocal(tm, c.nanosecond / 1e9);
}

std::string makeUuidString()
{
    // One generator per thread, so calls need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    uint8_t b[16];
    for (int i = 0; i < 16; i += 8) {
        uint64_t r = rng();
        // Each 64-bit draw fills eight bytes, lowest byte first, so two draws fill all sixteen.
        for (int k = 0; k < 8; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 digits, 4 hyphens and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

}  // namespace talvo::platform::foundation

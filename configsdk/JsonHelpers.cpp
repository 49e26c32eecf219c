/*
 * Converts between JSON values and plain records, with overloads chosen by the record type.
 * Colours, rectangles, sizes and points travel as arrays of numbers in a fixed order, while times
 * and time sections travel as texts scanned with sscanf and built with snprintf. Week schedules
 * and time groups are loops over the single-section conversions, with the caller giving the
 * dimensions. The functions report 1 or 0, and a 0 from a text reader can come with the leading
 * fields already changed. Names of split modes and stream types are left to the split request
 * classes.
 */
#include "configsdk/JsonHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "netsdk/requests/ReqSplit.h"

namespace ConfigSdk {

namespace NJ = NetSDK::Json;

namespace {

// The size must match exactly: a rectangle of five numbers is refused, not cut short.
bool isArrayOf(const NJ::Value& v, NJ::ArrayIndex n)
{
    return v.type() == NJ::arrayValue && v.size() == n;
}

// When scanning, "%02d" means at most two digits, not a demanded leading zero: "8" and "08" both
// read as 8, but "008" stops after "00" and fails at the colon. The loose pattern has no such
// limit and reads "008" as 8.
const char* kSectionRead = "%d %02d:%02d:%02d-%02d:%02d:%02d";
const char* kSectionLoose = "%d %d:%d:%d-%d:%d:%d";
const char* kDateTime = "%04d-%02d-%02d %02d:%02d:%02d";

// A section text read with the loose pattern; fields before a mismatch keep
// what was read.
void readLoose(const NJ::Value& text, tagCFG_TIME_SECTION& s)
{
    // The mask goes through an int because "%d" needs one and dwRecordMask is unsigned. For "1
    // 08:00" the mask, hour and minute become 1, 8 and 0, and the other four fields stay. An empty
    // text gives a negative count, so the mask is not stored.
    int mask = static_cast<int>(s.dwRecordMask);
    const int n = std::sscanf(text.asCString(), kSectionLoose, &mask, &s.nBeginHour, &s.nBeginMin, &s.nBeginSec,
                              &s.nEndHour, &s.nEndMin, &s.nEndSec);
    if (n >= 1) {
        s.dwRecordMask = static_cast<uint32_t>(mask);
    }
}

std::string sectionText(uint32_t mask, int bh, int bm, int bs, int eh, int em, int es)
{
    char buf[128];
    // The mask is printed as signed, and the readers cast it back: 0xFFFFFFFF goes out as "-1" and
    // returns unchanged. Seven numbers of up to 11 characters with six separators need 83
    // characters, so 128 bytes suffice.
    std::snprintf(buf, sizeof(buf), "%d %02d:%02d:%02d-%02d:%02d:%02d", static_cast<int>(mask), bh, bm, bs, eh, em, es);
    return buf;
}

}  // namespace

// --- colours

int GetJsonColor(const NJ::Value& v, tagCFG_RGBA& c)
{
    if (v.type() != NJ::arrayValue) {
        return 0;
    }
    int32_t* fields[4] = {&c.red, &c.green, &c.blue, &c.alpha};
    // A short array is accepted: [10, 20] sets red and green and leaves blue and alpha as they
    // were. Elements after the fourth are ignored.
    for (NJ::ArrayIndex i = 0; i < 4 && i < v.size(); ++i) {
        *fields[i] = v[i].asInt();
    }
    return 1;
}

int GetJsonColor(const NJ::Value& v, AV_CFG_Color& c)
{
    // Set before the type test, so the size is there even when the value is refused; the colour
    // fields then keep their content.
    c.nStructSize = sizeof(AV_CFG_Color);
    if (v.type() != NJ::arrayValue) {
        return 0;
    }
    int32_t* fields[4] = {&c.nRed, &c.nGreen, &c.nBlue, &c.nAlpha};
    for (NJ::ArrayIndex i = 0; i < 4 && i < v.size(); ++i) {
        *fields[i] = v[i].asInt();
    }
    return 1;
}

int SetJsonColor(NJ::Value& v, const tagCFG_RGBA& c)
{
    v[0] = c.red;
    v[1] = c.green;
    v[2] = c.blue;
    v[3] = c.alpha;
    return 1;
}

int SetJsonColor(NJ::Value& v, const AV_CFG_Color& c)
{
    v[0] = c.nRed;
    v[1] = c.nGreen;
    v[2] = c.nBlue;
    v[3] = c.nAlpha;
    return 1;
}

// --- rectangles

int GetJsonRect(const NJ::Value& v, tagCFG_RECT& r)
{
    // Cleared first, so a refused value leaves an empty rectangle instead of the former one. The
    // colour readers, by contrast, keep old content.
    r = tagCFG_RECT{};
    if (!isArrayOf(v, 4)) {
        return 0;
    }
    r.left = v[0].asInt();
    r.top = v[1].asInt();
    r.right = v[2].asInt();
    r.bottom = v[3].asInt();
    return 1;
}

int GetJsonRect(const NJ::Value& v, AV_CFG_Rect& r)
{
    r = AV_CFG_Rect{};
    // Has to follow the clearing, which would overwrite it.
    r.nStructSize = sizeof(AV_CFG_Rect);
    if (!isArrayOf(v, 4)) {
        return 0;
    }
    r.nLeft = v[0].asInt();
    r.nTop = v[1].asInt();
    r.nRight = v[2].asInt();
    r.nBottom = v[3].asInt();
    return 1;
}

int SetJsonRect(NJ::Value& v, const tagCFG_RECT& r)
{
    v[0] = r.left;
    v[1] = r.top;
    v[2] = r.right;
    v[3] = r.bottom;
    return 1;
}

int SetJsonRect(NJ::Value& v, const AV_CFG_Rect& r)
{
    v[0] = r.nLeft;
    v[1] = r.nTop;
    v[2] = r.nRight;
    v[3] = r.nBottom;
    return 1;
}

// --- sizes and points

int GetJsonSize(const NJ::Value& v, tagAV_CFG_Size& s)
{
    s = tagAV_CFG_Size{};
    s.nStructSize = sizeof(tagAV_CFG_Size);
    if (!isArrayOf(v, 2)) {
        return 0;
    }
    s.nWidth = static_cast<uint32_t>(v[0].asInt());
    s.nHeight = static_cast<uint32_t>(v[1].asInt());
    return 1;
}

int GetJsonSize(const NJ::Value& v, tagCFG_SIZE& s)
{
    s = tagCFG_SIZE{};
    if (!isArrayOf(v, 2)) {
        return 0;
    }
    s.nWidth = static_cast<float>(v[0].asInt());
    s.nHeight = static_cast<float>(v[1].asInt());
    return 1;
}

int SetJsonSize(NJ::Value& v, const tagAV_CFG_Size& s)
{
    // Cuts a longer array that the value may already hold; GetJsonSize accepts exactly two
    // elements.
    v.resize(2);
    v[0] = static_cast<NJ::UInt>(s.nWidth);
    v[1] = static_cast<NJ::UInt>(s.nHeight);
    return 1;
}

int SetJsonSize(NJ::Value& v, const tagCFG_SIZE& s)
{
    v.resize(2);
    v[0] = static_cast<double>(s.nWidth);
    v[1] = static_cast<double>(s.nHeight);
    return 1;
}

int GetJsonPoint(const NJ::Value& v, tagAV_CFG_Point& p)
{
    p = tagAV_CFG_Point{};
    p.nStructSize = sizeof(tagAV_CFG_Point);
    if (!isArrayOf(v, 2)) {
        return 0;
    }
    p.nX = v[0].asInt();
    p.nY = v[1].asInt();
    return 1;
}

int GetJsonPoint(const NJ::Value& v, tagCFG_POLYGON& p)
{
    // One tagCFG_POLYGON holds a single point here, so an outline takes an array of them.
    p = tagCFG_POLYGON{};
    if (!isArrayOf(v, 2)) {
        return 0;
    }
    p.nX = v[0].asInt();
    p.nY = v[1].asInt();
    return 1;
}

int SetJsonPoint(NJ::Value& v, const tagAV_CFG_Point& p)
{
    v.resize(2);
    v[0] = p.nX;
    v[1] = p.nY;
    return 1;
}

int SetJsonPoint(NJ::Value& v, const tagCFG_POLYGON& p)
{
    v.resize(2);
    v[0] = p.nX;
    v[1] = p.nY;
    return 1;
}

// --- time sections

int GetTimeSection(const char* text, tagCFG_TIME_SECTION& s)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int mask = static_cast<int>(s.dwRecordMask);
    // Fields are stored as they are scanned, so a 0 may leave the section half changed: "1
    // 08:00:00-24:00" fills six fields and keeps the old nEndSec. Hours, minutes and seconds are
    // not checked against a range.
    const int n = std::sscanf(text, kSectionRead, &mask, &s.nBeginHour, &s.nBeginMin, &s.nBeginSec, &s.nEndHour,
                              &s.nEndMin, &s.nEndSec);
    if (n >= 1) {
        s.dwRecordMask = static_cast<uint32_t>(mask);
    }
    return n == 7 ? 1 : 0;
}

int GetTimeSection(const char* text, AV_CFG_TimeSection& s)
{
    // The size is set even when the text is null or empty. Here nMask is scanned directly, without
    // the detour through a local that the other overload needs.
    s.nStructSize = sizeof(AV_CFG_TimeSection);
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    const int n = std::sscanf(text, kSectionRead, &s.nMask, &s.nBeginHour, &s.nBeginMinute, &s.nBeginSecond,
                              &s.nEndHour, &s.nEndMinute, &s.nEndSecond);
    return n == 7 ? 1 : 0;
}

// GetTimeSection with the arguments the other way round; results and partial changes are the same.
int getTimeScheduleFromStr(tagCFG_TIME_SECTION& s, const char* text)
{
    return GetTimeSection(text, s);
}

int SetTimeSection(NJ::Value& v, const tagCFG_TIME_SECTION& s)
{
    v = sectionText(s.dwRecordMask, s.nBeginHour, s.nBeginMin, s.nBeginSec, s.nEndHour, s.nEndMin, s.nEndSec);
    return 1;
}

int SetTimeSection(NJ::Value& v, const AV_CFG_TimeSection& s)
{
    v = sectionText(static_cast<uint32_t>(s.nMask), s.nBeginHour, s.nBeginMinute, s.nBeginSecond, s.nEndHour,
                    s.nEndMinute, s.nEndSecond);
    return 1;
}

// --- week schedules and time groups

int GetJsonTimeSchedule(const NJ::Value& v, tagCFG_TIME_SECTION* sections, int rows, int columns)
{
    if (sections == nullptr || rows <= 0 || columns <= 0 || v.type() != NJ::arrayValue || v.size() == 0) {
        return 0;
    }
    const NJ::ArrayIndex nRows = std::min<NJ::ArrayIndex>(static_cast<NJ::ArrayIndex>(rows), v.size());
    for (NJ::ArrayIndex i = 0; i < nRows; ++i) {
        const NJ::Value& row = v[i];
        if (row.type() != NJ::arrayValue || row.size() == 0) {
            // An empty row, or one that is not an array, is passed over; its sections keep their
            // content and later rows keep their place.
            continue;
        }
        const NJ::ArrayIndex nCols = std::min<NJ::ArrayIndex>(static_cast<NJ::ArrayIndex>(columns), row.size());
        for (NJ::ArrayIndex j = 0; j < nCols; ++j) {
            // The row's offset uses the caller's column count, not the length of the JSON row:
            // with 6 columns, row 2 and column 1 land at 13. A short row thus leaves gaps instead
            // of shifting the rows after it.
            readLoose(row[j], sections[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + j]);
        }
    }
    return 1;
}

int SetJsonTimeSchedule(NJ::Value& v, const tagCFG_TIME_SECTION* sections, int rows, int columns)
{
    if (sections == nullptr || rows <= 0 || columns <= 0) {
        return 0;
    }
    // Every cell is written, zero sections too, so the array behind the pointer must hold rows ×
    // columns entries.
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            SetTimeSection(v[i][j], sections[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                                             static_cast<std::size_t>(j)]);
        }
    }
    return 1;
}

int GetJsonTimeSchedule(const NJ::Value& v, tagCFG_TIME_SCHEDULE& schedule)
{
    // Cleared first, so sections missing from the value end as zero. The overload with dimensions
    // leaves them alone instead.
    schedule = tagCFG_TIME_SCHEDULE{};
    // Hands over the two-dimensional array as one flat run; 8 and 6 must match its declared
    // dimensions, here and in the writer.
    return GetJsonTimeSchedule(v, &schedule.stuTimeSection[0][0], 8, 6);
}

int SetJsonTimeSchedule(NJ::Value& v, const tagCFG_TIME_SCHEDULE& schedule)
{
    return SetJsonTimeSchedule(v, &schedule.stuTimeSection[0][0], 8, 6);
}

int GetJsonTimeGroup(const NJ::Value& v, tagCFG_TIME_SECTION* sections, int count)
{
    if (sections == nullptr || count <= 0) {
        return 0;
    }
    // A value that is not an array counts as empty: the sections stay unchanged and the result is
    // still 1, whereas the week schedule reader returns 0.
    const NJ::ArrayIndex n =
        std::min<NJ::ArrayIndex>(static_cast<NJ::ArrayIndex>(count), v.type() == NJ::arrayValue ? v.size() : 0);
    for (NJ::ArrayIndex i = 0; i < n; ++i) {
        readLoose(v[i], sections[i]);
    }
    return 1;
}

int SetJsonTimeGroup(NJ::Value& v, const tagCFG_TIME_SECTION* sections, int count)
{
    if (sections == nullptr || count <= 0) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        SetTimeSection(v[i], sections[i]);
    }
    return 1;
}

// --- dates and times

int GetJsonTime(const NJ::Value& v, tagCFG_NET_TIME_EX& t)
{
    int f[6] = {};
    const int n = std::sscanf(v.asCString(), kDateTime, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    uint32_t* fields[6] = {&t.dwYear, &t.dwMonth, &t.dwDay, &t.dwHour, &t.dwMinute, &t.dwSecond};
    // The count is negative for an empty text, and the loop then does nothing. "2024-05-06" stores
    // year, month and day, keeps the time fields and returns 0. dwMillisecond is not touched.
    for (int i = 0; i < n && i < 6; ++i) {
        *fields[i] = static_cast<uint32_t>(f[i]);
    }
    return n == 6 ? 1 : 0;
}

int GetJsonTime(const NJ::Value& v, tagCFG_NET_TIME& t)
{
    // Scans straight into the record, so a text that breaks off leaves the fields before the break
    // changed although the result is 0.
    const int n = std::sscanf(v.asCString(), kDateTime, &t.nYear, &t.nMonth, &t.nDay, &t.nHour, &t.nMinute, &t.nSecond);
    return n == 6 ? 1 : 0;
}

int GetJsonTime(const NJ::Value& v, tagCFG_TIME& t)
{
    const int n = std::sscanf(v.asCString(), "%02d:%02d:%02d", &t.dwHour, &t.dwMinute, &t.dwSecond);
    return n == 3 ? 1 : 0;
}

namespace {

std::string dateTimeText(long long y, long long mo, long long d, long long h, long long mi, long long s)
{
    // Six numbers of up to 20 characters with five separators need 125 characters and a
    // terminator, which fits.
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, mo, d, h, mi, s);
    return buf;
}

}  // namespace

int SetJsonTime(NJ::Value& v, const tagCFG_NET_TIME_EX& t)
{
    // The fields are unsigned: written as the signed 32-bit values they hold.
    auto s = [](uint32_t x) { return static_cast<long long>(static_cast<int32_t>(x)); };
    // Milliseconds have no place in this text and are not written.
    v = dateTimeText(s(t.dwYear), s(t.dwMonth), s(t.dwDay), s(t.dwHour), s(t.dwMinute), s(t.dwSecond));
    return 1;
}

int SetJsonTime(NJ::Value& v, const tagCFG_NET_TIME& t)
{
    v = dateTimeText(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
    return 1;
}

int SetJsonTime(NJ::Value& v, const tagCFG_TIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d", t.dwHour, t.dwMinute, t.dwSecond);
    v = buf;
    return 1;
}

int GetJsonNetTimeByUTC(const NJ::Value& v, tagCFG_NET_TIME_EX& t)
{
    const double seconds = v.asDouble();
    // A number that no calendar time can hold is refused rather than
    // converted: beyond ±2^62 the cut to whole seconds is undefined.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 4.0e18) {
        return 0;
    }
    const double whole = std::trunc(seconds);
    const long long shifted = static_cast<long long>(whole) - 28800;
    // Moments in the first eight hours of 1970 fall below zero after the shift and are refused.
    if (shifted < 0) {
        return 0;
    }
    const std::time_t instant = static_cast<std::time_t>(shifted);
    std::tm parts{};
    // The reentrant form fills the local record rather than a buffer shared between threads. The
    // outcome depends on the time zone of the process: with that at UTC, 28800.25 gives 1970-01-01
    // 00:00:00 and 250 milliseconds.
    if (localtime_r(&instant, &parts) == nullptr) {
        return 0;
    }
    const long long year = static_cast<long long>(parts.tm_year) + 1900;
    if (year > UINT32_MAX) {
        return 0;
    }
    // The record is written only from here on, after the last check that can fail.
    t.dwYear = static_cast<uint32_t>(year);
    t.dwMonth = static_cast<uint32_t>(parts.tm_mon + 1);
    t.dwDay = static_cast<uint32_t>(parts.tm_mday);
    t.dwHour = static_cast<uint32_t>(parts.tm_hour);
    t.dwMinute = static_cast<uint32_t>(parts.tm_min);
    t.dwSecond = static_cast<uint32_t>(parts.tm_sec);
    // The fraction is cut, not rounded, so .9996 gives 999 and the field cannot reach 1000.
    t.dwMillisecond = static_cast<uint32_t>((seconds - whole) * 1000.0);
    return 1;
}

// --- split modes and stream types: the split request objects' own
// conversions, so that a name gives the same number on both paths.

int ConvertSplitModeToString(tagCFG_SPLITMODE mode, std::string& text)
{
    // The text is replaced in either case; an empty one is reported as 0.
    text = ::CReqSplitGetMode::ConvertSplitModeToString(mode);
    return text.empty() ? 0 : 1;
}

int ConvertSplitModeToInt(const char* text, tagCFG_SPLITMODE& mode)
{
    if (text == nullptr) {
        return 0;
    }
    // The result is 1 for any text that is not null, whatever number the request class returns for
    // it.
    mode = ::CReqSplitGetMode::ConvertSplitModeToInt(text);
    return 1;
}

int ConvertStreamTypeToString(int type, std::string& text)
{
    // Unlike the split mode conversion, an empty name is not reported: the result is 1 regardless.
    text = ::CReqSplitGetSource::ConvertStreamTypeToString(type);
    return 1;
}

int ConvertStreamTypeToInt(const char* text, int& type)
{
    if (text == nullptr) {
        return 0;
    }
    type = ::CReqSplitGetSource::ConvertStreamTypeToInt(text);
    return 1;
}

}  // namespace ConfigSdk

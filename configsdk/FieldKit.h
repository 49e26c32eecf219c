// Small readers and writers that the storage, display, wall, matrix and audio
// families share: presence, texts into fixed fields, the answer's success
// flag and counts held to a capacity. Header-only and stateless.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk::detail {

namespace Json = NetSDK::Json;

// The member exists and is not null.
inline bool Present(const Json::Value& v, const char* name)
{
    return v.type() == Json::objectValue && v.isMember(name) && !v[name].isNull();
}

// "result" reads as true by the converter's boolean read: a number when not
// 0, a text, array or object when not empty; a missing or null one is false.
inline bool ResultTrue(const Json::Value& root)
{
    return root.type() == Json::objectValue && root["result"].asBool();
}

// An error answer: "result" is there and is not true.
inline bool ResultRefused(const Json::Value& root)
{
    return root.type() == Json::objectValue && root.isMember("result") && !ResultTrue(root);
}

// The same with a null "result" taken as none: an answer that carries
// "result" says whether it is one.
inline bool ErrorAnswer(const Json::Value& root)
{
    return !root["result"].isNull() && !ResultTrue(root);
}

// The field is cleared and takes a string value cut to size - 1 bytes; any
// other value leaves it empty.
inline void ReadText(const Json::Value& v, char* field, std::size_t size)
{
    std::memset(field, 0, size);
    if (!v.isString() || size == 0) {
        return;
    }
    const char* s = v.asCString();
    const std::size_t n = std::min(std::strlen(s), size - 1);
    std::memcpy(field, s, n);
}

// As ReadText, but an absent (null) value leaves the field as it was.
inline void ReadTextIfPresent(const Json::Value& v, char* field, std::size_t size)
{
    if (!v.isNull()) {
        ReadText(v, field, size);
    }
}

// A member name into a field, cut to size - 1 bytes.
inline void CopyName(const std::string& name, char* field, std::size_t size)
{
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), std::min(name.size(), size - 1));
}

// The text of a field that may lack its terminator.
inline std::string TextOf(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// A number read as an integer; texts and other shapes read as 0.
inline int32_t Int(const Json::Value& v)
{
    return v.isNumeric() || v.isBool() ? v.asInt() : 0;
}

inline uint32_t Uint(const Json::Value& v)
{
    return v.isNumeric() || v.isBool() ? static_cast<uint32_t>(v.asInt64()) : 0;
}

// A count that came from the caller or a device, held to 0 .. capacity.
inline int32_t Capped(int64_t count, int64_t capacity)
{
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int64_t>(capacity, 0)));
}

inline Json::ArrayIndex SizeOf(const Json::Value& v)
{
    return v.type() == Json::arrayValue || v.type() == Json::objectValue ? v.size() : 0;
}

// A size word at the start of a caller's record.
inline int32_t SizeWord(const void* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A time section in its usual shape, "%d %02d:%02d:%02d-%02d:%02d:%02d"
// with two digits per time field, read without the scanner; false (and the
// section untouched) for any other shape, which the scanner then reads.
inline bool ReadUsualSection(const char* p, tagCFG_TIME_SECTION& s)
{
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    int64_t mask = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        mask = mask * 10 + (*p - '0');
    }
    if (digits == 0 || digits > 9 || *p++ != ' ') {
        return false;
    }
    int32_t fields[6];
    constexpr char kAfter[] = {':', ':', '-', ':', ':', '\0'};
    for (int i = 0; i < 6; ++i) {
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9' || p[2] != kAfter[i]) {
            return false;
        }
        fields[i] = (p[0] - '0') * 10 + (p[1] - '0');
        p += 3;
    }
    s.dwRecordMask = static_cast<uint32_t>(static_cast<int32_t>(negative ? -mask : mask));
    s.nBeginHour = fields[0];
    s.nBeginMin = fields[1];
    s.nBeginSec = fields[2];
    s.nEndHour = fields[3];
    s.nEndMin = fields[4];
    s.nEndSec = fields[5];
    return true;
}

// The usual text of a section whose time fields have at most two digits,
// into text: its length, or 0 when a field has more (the formatter writes it).
inline int UsualSectionText(const tagCFG_TIME_SECTION& s, char (&text)[40])
{
    const int32_t f[6] = {s.nBeginHour, s.nBeginMin, s.nBeginSec, s.nEndHour, s.nEndMin, s.nEndSec};
    for (int32_t x : f) {
        if (x < 0 || x > 99) {
            return 0;
        }
    }
    char* p = text;
    int64_t mask = static_cast<int32_t>(s.dwRecordMask);
    if (mask < 0) {
        *p++ = '-';
        mask = -mask;
    }
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + mask % 10);
        mask /= 10;
    } while (mask > 0);
    while (n > 0) {
        *p++ = digits[--n];
    }
    *p++ = ' ';
    constexpr char kAfter[] = {':', ':', '-', ':', ':'};
    for (int i = 0; i < 6; ++i) {
        *p++ = static_cast<char>('0' + f[i] / 10);
        *p++ = static_cast<char>('0' + f[i] % 10);
        if (i < 5) {
            *p++ = kAfter[i];
        }
    }
    return static_cast<int>(p - text);
}

// The same as a text value (false, v untouched, for a section the
// formatter writes).
inline bool WriteUsualSection(const tagCFG_TIME_SECTION& s, Json::Value& v)
{
    char text[40];
    const int n = UsualSectionText(s, text);
    if (n == 0) {
        return false;
    }
    v = Json::Value(static_cast<const char*>(text), static_cast<const char*>(text + n));
    return true;
}

inline void SetReturned(unsigned int* returnedLength, uint64_t bytes)
{
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(bytes);
    }
}

// A caller's record in place when it lies aligned, else through an aligned
// copy, which giveBack() writes back.
template <typename T>
struct AlignedRecord {
    std::unique_ptr<T> copy;
    T* info = nullptr;
    bool take(void* at)
    {
        if (reinterpret_cast<std::uintptr_t>(at) % alignof(T) == 0) {
            info = static_cast<T*>(at);
            return true;
        }
        copy.reset(new (std::nothrow) T);
        if (!copy) {
            return false;
        }
        std::memcpy(copy.get(), at, sizeof *copy);
        info = copy.get();
        return true;
    }
    void giveBack(void* at) const
    {
        if (copy) {
            std::memcpy(at, copy.get(), sizeof *copy);
        }
    }
};

}  // namespace ConfigSdk::detail

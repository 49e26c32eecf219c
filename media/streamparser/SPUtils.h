// Small support classes of the stream parser: a recursive mutex, conversions,
// numeric helpers, integrity sums, a big-endian bit-field reader and the
// helper that completes predicted frames from the last key frame.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <pthread.h>

#include <cstdint>
#include <string>

#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

// A recursive POSIX mutex, locked only through CSPAutoMutexLock.
class CSPMutex {
public:
    CSPMutex();
    virtual ~CSPMutex();
    CSPMutex(const CSPMutex&) = delete;
    CSPMutex& operator=(const CSPMutex&) = delete;

private:
    friend class CSPAutoMutexLock;
    pthread_mutex_t* m_mutex;
};

class CSPAutoMutexLock {
public:
    explicit CSPAutoMutexLock(CSPMutex& mutex);
    virtual ~CSPAutoMutexLock();
    CSPAutoMutexLock(const CSPAutoMutexLock&) = delete;
    CSPAutoMutexLock& operator=(const CSPAutoMutexLock&) = delete;

private:
    CSPMutex& m_mutex;
    int m_held;
};

// Packed date and time: bits 0-5 second, 6-11 minute, 12-16 hour, 17-21 day,
// 22-25 month, 26-31 year - 2000.
typedef uint32_t SP_DATE_TIME;

struct SP_TIME {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};

struct URLInfo {
    std::string host;
    int32_t port = 0;
    std::string user;
    std::string password;
    std::string path;
};

class CSPConvert {
public:
    static SP_TIME DateTimeToSPTime(SP_DATE_TIME value);
    // Seconds since 1970 of the time taken as local time (no daylight saving);
    // -1 when the conversion fails.
    static long long SPTimeToTimeStamp(const SP_TIME& time);
    static uint32_t IntSwapBytes(uint32_t value);
    static uint16_t ShortSwapBytes(uint16_t value);
    static int WaveFormatToEncodeType(int tag);
    static int WaveFormatToEncodeType(const char* name, int length);
    // "efs://" user ":" password "@" host ":" port "/" path
    static bool ParseUrl(const char* text, URLInfo& info);
};

class CSPMath {
public:
    // Number of significant bits; 1 for 0.
    static int Log2(int32_t x);
    // Truncated value plus 1 when the dropped fraction is at least 0.5.
    static int Round(double x);
};

class CSPVerify {
public:
    // CRC-32 of zlib and Ethernet; 0 for a length of 0 or less.
    static uint32_t GetCRC32(const unsigned char* data, int length);
    // Sum of little-endian 32-bit words, a short tail padded with zeros.
    static uint32_t GetSum32(const unsigned char* data, int length);
    static uint8_t GetSum8(const unsigned char* data, int length);
    // Exclusive or of all bytes; a single byte gives that byte.
    static uint32_t GetXor32(const unsigned char* data, int length);
};

// Bit fields of a 16-bit big-endian word, bit 0 the most significant.
template <int Bits, typename T>
struct CBitsValue {
    static T getBitsValue(T value, int first, int end)
    {
        if (end <= first || first < 0 || end > Bits) {
            return 0;
        }
        const unsigned width = static_cast<unsigned>(end - first);
        const unsigned shift = static_cast<unsigned>(Bits - end);
        const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
        return static_cast<T>((static_cast<uint32_t>(value) >> shift) & mask);
    }
};

class CBitsOperate {
public:
    // `value` as loaded from memory (little-endian host): its bytes are swapped
    // so that the big-endian field is read.
    static unsigned short GetBitsFromShort(unsigned short value, int first, int end);
};

// Keeps the last key frame so that predicted frames report its format.
class CFrameHelper {
public:
    CFrameHelper();
    void fillPFrameByKeyFrameInfo(SP_FRAME_INFO& frame);

    int m_counter = 0;  // picture counter of the raw readers

private:
    SP_FRAME_INFO m_key;
};

// Little-endian reads from a byte pointer the caller has bounded.
inline uint16_t ReadLE16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t ReadBE32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace Talvo::StreamParser

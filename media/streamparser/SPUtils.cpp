/*
 * Supplies the stream parser with a scoped recursive lock, conversions of dates, byte orders,
 * codec tags and URLs, small integer maths and checksums, and a helper that carries the format of
 * a key frame over to the frames after it. Apart from the lock and the frame helper these are
 * static functions that work on their arguments alone. The CRC table, built on first use, is the
 * one piece of shared data.
 */
#include "media/streamparser/SPUtils.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "media/streamparser/CodecTags.h"

namespace Talvo::StreamParser {

CSPMutex::CSPMutex()
    : m_mutex(new pthread_mutex_t)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread that holds the lock can enter another locked section without blocking
    // itself.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CSPMutex::~CSPMutex()
{
    pthread_mutex_destroy(m_mutex);
    delete m_mutex;
}

CSPAutoMutexLock::CSPAutoMutexLock(CSPMutex& mutex)
    : m_mutex(mutex)
    , m_held(1)
{
    pthread_mutex_lock(m_mutex.m_mutex);
}

CSPAutoMutexLock::~CSPAutoMutexLock()
{
    if (m_held) {
        pthread_mutex_unlock(m_mutex.m_mutex);
        m_held = 0;
    }
}

// Unpacks by shift and mask: 0x54C85187 gives 2021-03-04 05:06:07. Six bits of year reach from
// 2000 to 2063. Fields are not checked, so a month of 0 or 15 passes through.
SP_TIME CSPConvert::DateTimeToSPTime(SP_DATE_TIME v)
{
    SP_TIME t;
    t.second = static_cast<int32_t>(v & 0x3F);
    t.minute = static_cast<int32_t>((v >> 6) & 0x3F);
    t.hour = static_cast<int32_t>((v >> 12) & 0x1F);
    t.day = static_cast<int32_t>((v >> 17) & 0x1F);
    t.month = static_cast<int32_t>((v >> 22) & 0x0F);
    t.year = static_cast<int32_t>((v >> 26) & 0x3F) + 2000;
    t.millisecond = 0;
    return t;
}

long long CSPConvert::SPTimeToTimeStamp(const SP_TIME& time)
{
    struct tm tmv;
    std::memset(&tmv, 0, sizeof(tmv));
    // struct tm counts years from 1900 and months from 0, so 2021-03 is stored as 121 and 2.
    tmv.tm_year = time.year - 1900;
    tmv.tm_mon = time.month - 1;
    tmv.tm_mday = time.day;
    tmv.tm_hour = time.hour;
    tmv.tm_min = time.minute;
    tmv.tm_sec = time.second;
    tmv.tm_isdst = 0;
    const time_t r = mktime(&tmv);
    return r == static_cast<time_t>(-1) ? -1 : static_cast<long long>(r);
}

uint32_t CSPConvert::IntSwapBytes(uint32_t v)
{
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

uint16_t CSPConvert::ShortSwapBytes(uint16_t v)
{
    return static_cast<uint16_t>((v << 8) | (v >> 8));
}

int CSPConvert::WaveFormatToEncodeType(int tag)
{
    return AudioEncodeTypeOfWaveTag(tag);
}

int CSPConvert::WaveFormatToEncodeType(const char* name, int length)
{
    if (name == nullptr || length < 4) {
        return 0;
    }
    const auto b = reinterpret_cast<const unsigned char*>(name);
    // Puts the first character in the lowest byte whatever the host's byte order: "abcd" becomes
    // 0x64636261.
    return AudioEncodeTypeOfCode(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                 (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

bool CSPConvert::ParseUrl(const char* text, URLInfo& info)
{
    static const char kScheme[] = "efs://";
    if (text == nullptr || std::strncmp(text, kScheme, 6) != 0) {
        return false;
    }
    const std::string s(text + 6);
    // The user ends at the first ':' and the password at the last '@', so a password may itself
    // hold either character. For "u:p@h:80/a/b" the four positions are 1, 3, 5 and 8, giving user
    // u, password p, host h, port 80 and path "a/b".
    const size_t userEnd = s.find(':');
    const size_t passEnd = s.rfind('@');
    const size_t hostEnd = s.rfind(':');
    if (userEnd == std::string::npos || passEnd == std::string::npos ||
        hostEnd == std::string::npos) {
        return false;
    }
    const size_t pathStart = s.find('/', hostEnd);
    if (pathStart == std::string::npos) {
        return false;
    }
    if (!(userEnd < passEnd && passEnd < hostEnd && hostEnd < pathStart)) {
        return false;
    }
    // A distance of 2 between separators means one character in between, so user, password, host
    // and port must each be non-empty. The path may be empty.
    if (userEnd == 0 || passEnd - userEnd < 2 || hostEnd - passEnd < 2 || pathStart - hostEnd < 2) {
        return false;
    }
    if (s.find('@', pathStart) != std::string::npos || s.find(':', pathStart) != std::string::npos) {
        return false;
    }
    // Written after the checks have passed, so a rejected URL leaves info as it was.
    info.user = s.substr(0, userEnd);
    info.password = s.substr(userEnd + 1, passEnd - userEnd - 1);
    info.host = s.substr(passEnd + 1, hostEnd - passEnd - 1);
    info.port = std::atoi(s.substr(hostEnd + 1, pathStart - hostEnd - 1).c_str());
    info.path = s.substr(pathStart + 1);
    return true;
}

// Counts shifts until nothing is left: 7 gives 3 and 8 gives 4. Negative input gives 1, as zero
// does.
int CSPMath::Log2(int32_t x)
{
    if (x <= 0) {
        return 1;
    }
    int n = 0;
    uint32_t v = static_cast<uint32_t>(x);
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

int CSPMath::Round(double x)
{
    // The cast drops the fraction towards zero, so 2.5 gives 3 but -2.7 gives -2. The value must
    // fit an int.
    const int whole = static_cast<int>(x);
    return (x - whole) >= 0.5 ? whole + 1 : whole;
}

namespace {
struct CrcTable {
    uint32_t t[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                // One bit per step with the reflected polynomial, lowest bit first, which matches
                // the right shift in GetCRC32.
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            }
            t[i] = c;
        }
    }
};
const CrcTable& crcTable()
{
    // Built on the first call; the language makes this initialisation safe when several threads
    // arrive together.
    static const CrcTable table;
    return table;
}
}  // namespace

uint32_t CSPVerify::GetCRC32(const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const uint32_t* t = crcTable().t;
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// The sum wraps modulo 2^32. The bytes 01 00 00 00 02 give 1 for the whole word plus 2 for the
// tail, so 3.
uint32_t CSPVerify::GetSum32(const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return 0;
    }
    uint32_t sum = 0;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        sum += ReadLE32(data + i);
    }
    uint32_t tail = 0;
    for (int k = 0; i + k < length; ++k) {
        tail |= static_cast<uint32_t>(data[i + k]) << (8 * k);
    }
    return sum + tail;
}

uint8_t CSPVerify::GetSum8(const unsigned char* data, int length)
{
    if (data == nullptr || length < 1) {
        return 0;
    }
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    return sum;
}

uint32_t CSPVerify::GetXor32(const unsigned char* data, int length)
{
    if (data == nullptr || length < 2) {
        return 0;
    }
    uint8_t x = 0;
    for (int i = 0; i < length; ++i) {
        x ^= data[i];
    }
    return x;
}

// The range includes first and excludes end. Bytes 12 34 in memory load as 0x3412 and swap to
// 0x1234; first 4 and end 8 then give 2. An invalid range gives 0.
unsigned short CBitsOperate::GetBitsFromShort(unsigned short value, int first, int end)
{
    return CBitsValue<16, unsigned short>::getBitsValue(CSPConvert::ShortSwapBytes(value), first, end);
}

CFrameHelper::CFrameHelper()
{
    // Until a key frame has been seen, the fields copied below are zero.
    std::memset(&m_key, 0, sizeof(m_key));
}

void CFrameHelper::fillPFrameByKeyFrameInfo(SP_FRAME_INFO& frame)
{
    // Video with subtype 0 is the key frame and replaces the stored one. Any other frame passed
    // in, whatever its type, has these six fields overwritten. The stored copy also holds the key
    // frame's pointers, but these are not read back here.
    if (frame.nType == SP_FRAME_TYPE_VIDEO && frame.nSubType == 0) {
        m_key = frame;
        return;
    }
    frame.nEncodeType = m_key.nEncodeType;
    frame.nFrameRate = m_key.nFrameRate;
    frame.nWidth = m_key.nWidth;
    frame.nHeight = m_key.nHeight;
    frame.nScanMode = m_key.nScanMode;
    frame.nMediaFlag = m_key.nMediaFlag;
}

}  // namespace Talvo::StreamParser

// Packer base class and the helpers shared by all packers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "media/streampackage/StreamPackage.h"

namespace Talvo {
namespace Memory {
class CPacket;
}
namespace Infra {
class CRecursiveMutex;
}

namespace StreamPackage {

struct SGHeaderInfo;
struct SGTailerInfo;

// Size of the file packers' work buffer and of the RTP packer's buffer.
constexpr uint32_t kWorkBufferSize = 2097152;
constexpr uint32_t kRtpBufferSize = 1048576;

uint8_t* SGMalloc(int size);
void SGFree(void* buffer, int size);
void SGDataCB(SGOutputData* out, void* user);

// Byte-order writers: write the low bits of the value, return the byte count.
int MSB_uint8_to_memory(uint8_t* p, uint32_t v);
int MSB_uint16_to_memory(uint8_t* p, uint32_t v);
int MSB_uint24_to_memory(uint8_t* p, uint32_t v);
int MSB_uint32_to_memory(uint8_t* p, uint32_t v);
int MSB_uint64_to_memory(uint8_t* p, uint64_t v);
int MSB_float64_to_memory(uint8_t* p, double v);
// A descriptor size in the 4-byte expandable form of MPEG-4 systems.
int MSB_compact_int_to_memory(uint8_t* p, uint32_t v);
int LSB_uint8_to_memory(uint8_t* p, uint32_t v);
int LSB_uint16_to_memory(uint8_t* p, uint32_t v);
int LSB_uint24_to_memory(uint8_t* p, uint32_t v);
int LSB_uint32_to_memory(uint8_t* p, uint32_t v);
int LSB_uint64_to_memory(uint8_t* p, uint64_t v);

struct SGGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
// The usual little-endian GUID layout (16 bytes).
int LSB_guid_to_memory(uint8_t* p, const SGGuid& g);

// Packed DAV date-time of t in local time (0 = now).
// The packers' clock: the system's, unless a fixed time was set (tests that
// compare whole files with stored references set one).
time_t PackagerNow();
// 0 returns to the system clock.
void SetPackagerClock(time_t fixed);

uint32_t get_current_dav_time(time_t t);
// Seconds since 1970-01-01.
uint32_t get_current_utc_time();
// Seconds since 1904-01-01.
uint32_t get_current_mp4_time();
// WAVE format tag of an audio encode_type, 0 when unsupported.
uint32_t get_codec_id(uint32_t encodeType);

uint8_t GetSum8(const uint8_t* data, size_t len);
uint32_t GetSum32(const uint8_t* data, size_t len);
uint32_t GetXor32(const uint8_t* data, size_t len);
// CRC-32 as zlib computes it (reflected 0xEDB88320, init and final ~0).
uint32_t GetCRC32(const uint8_t* data, size_t len);

class CSGMutex {
public:
    CSGMutex();
    ~CSGMutex();
    CSGMutex(const CSGMutex&) = delete;
    CSGMutex& operator=(const CSGMutex&) = delete;
    void Lock();
    void Unlock();

private:
    Infra::CRecursiveMutex* m_mutex;
};

class CSGAutoMutexLock {
public:
    explicit CSGAutoMutexLock(CSGMutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~CSGAutoMutexLock() { m_mutex.Unlock(); }
    CSGAutoMutexLock(const CSGAutoMutexLock&) = delete;
    CSGAutoMutexLock& operator=(const CSGAutoMutexLock&) = delete;

private:
    CSGMutex& m_mutex;
};

// Bounded writer over a byte area: every write checks the room left; a write
// that does not fit sets the overflow flag and writes nothing.
class ByteWriter {
public:
    ByteWriter(uint8_t* base, size_t capacity) : m_base(base), m_cap(capacity) {}
    bool ok() const { return !m_overflow; }
    size_t pos() const { return m_pos; }
    size_t capacity() const { return m_cap; }
    size_t room() const { return m_cap - m_pos; }
    uint8_t* base() const { return m_base; }
    uint8_t* cur() const { return m_base + m_pos; }
    // Reserves n bytes and returns their start, null on overflow.
    uint8_t* take(size_t n);
    void be8(uint32_t v);
    void be16(uint32_t v);
    void be24(uint32_t v);
    void be32(uint32_t v);
    void be64(uint64_t v);
    void beDouble(double v);
    void le8(uint32_t v) { be8(v); }
    void le16(uint32_t v);
    void le32(uint32_t v);
    void le64(uint64_t v);
    void guid(const SGGuid& g);
    void bytes(const void* p, size_t n);
    void zeros(size_t n);
    void fourcc(const char* c) { bytes(c, 4); }

private:
    uint8_t* m_base;
    size_t m_cap;
    size_t m_pos = 0;
    bool m_overflow = false;
};

// The parameter-set half of an AVC decoder configuration record (FLV sequence
// tag, MP4 avcC): 0xFF, the SPS count (1 when both sets are known, else 0),
// the SPS with its 16-bit length, the PPS count and the PPS likewise.
void WriteAvcParameterSets(ByteWriter& w, const uint8_t* sps, size_t spsSize, const uint8_t* pps, size_t ppsSize);
// Walks H.264 units with 4-byte big-endian length prefixes (stopping at an
// empty or overlong one) and keeps the last SPS and PPS of up to 0xFFFF bytes
// byte for byte as the stream carries them.
void CaptureAvcParameterSets(const uint8_t* p, size_t length, std::vector<uint8_t>& sps, std::vector<uint8_t>& pps);

// A large buffer from the caller's allocation function, given back with the
// size that was asked for.
class CWorkBuffer {
public:
    CWorkBuffer() = default;
    ~CWorkBuffer();
    CWorkBuffer(const CWorkBuffer&) = delete;
    CWorkBuffer& operator=(const CWorkBuffer&) = delete;
    void setFunctions(SGAllocFunc a, SGReleaseFunc r) { m_alloc = a; m_release = r; }
    // Takes a buffer of `size` bytes (keeps the current one when large enough).
    bool take(uint32_t size);
    void release();
    uint8_t* data() const { return m_data; }
    uint32_t size() const { return m_size; }
    bool valid() const { return m_data != nullptr; }

private:
    SGAllocFunc m_alloc = SGMalloc;
    SGReleaseFunc m_release = SGFree;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// Base of every packer.
class CPackage {
public:
    CPackage(uint32_t type, const SGCreateParam* param);
    virtual ~CPackage();
    CPackage(const CPackage&) = delete;
    CPackage& operator=(const CPackage&) = delete;

    virtual int SetDataCallBack(SGOutputFunc output, void* user);
    virtual int Init() = 0;
    virtual int Deinit() = 0;
    virtual int CreateHeader(SGHeaderInfo* info, unsigned flags) = 0;
    virtual int InputData(SGFrameInfo* frame, unsigned flags) = 0;
    virtual int InputData(SGFrameInfo* frame, Memory::CPacket& packet);
    virtual int CreateTailer(SGTailerInfo* info, unsigned flags) = 0;
    virtual int SetParam(const void* param, int length);
    virtual int GetParam(void* param, int& length);
    virtual int GetFileHeader(SGOutputData* out);

    uint32_t packetType() const { return m_type; }

protected:
    // Delivers one piece through the output callback.
    void Output(const uint8_t* data, size_t length, uint32_t mode, uint64_t offset);
    // Delivers a piece at the running offset and advances it.
    void OutputAppend(const uint8_t* data, size_t length);

    uint32_t m_type;
    void* m_user = nullptr;
    SGAllocFunc m_alloc = SGMalloc;
    SGReleaseFunc m_release = SGFree;
    SGOutputFunc m_output = SGDataCB;
    uint64_t m_offset = 0;  // running output offset (bytes delivered in mode 0)
};

}  // namespace StreamPackage
}  // namespace Talvo

/*
 * Gives the packers their common ground: integers stored byte by byte, checksums, a clock that can
 * be fixed, a lock, bounded memory writing, a reusable buffer and delivery to the output callback.
 * Each ByteWriter method that stores data reserves its bytes through take before a byte-order
 * helper or a plain copy fills them, so a caller can write a whole structure and test ok() once at
 * the end. CWorkBuffer and CPackage begin with the default functions defined here and can be given
 * the caller's. Pieces sent in sequence pass through OutputAppend, which stamps them with the
 * running offset and then advances it.
 */
#include "media/streampackage/Package.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

#include "base/Infra3/Mutex.h"

namespace Talvo {
namespace StreamPackage {

uint8_t* SGMalloc(int size)
{
    if (size <= 0) {
        return nullptr;
    }
    // The nothrow form turns an allocation failure into null, which CWorkBuffer::take reports as
    // false instead of letting an exception through.
    return new (std::nothrow) uint8_t[static_cast<size_t>(size)];
}

void SGFree(void* buffer, int /*size*/)
{
    // The array form must match the new[] in SGMalloc; the size matters only to callers' own
    // release functions.
    delete[] static_cast<uint8_t*>(buffer);
}

void SGDataCB(SGOutputData* /*out*/, void* /*user*/) {}

namespace {

// The low n bytes of v at p, most significant first; n.
int storeMsb(uint8_t* p, uint64_t v, int n)
{
    // The first byte gets the largest shift: v = 0x010203 with n = 3 is shifted by 16, 8 and 0 and
    // gives 01 02 03. Bits above the low n bytes are dropped.
    for (int i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    }
    return n;
}

// The low n bytes of v at p, least significant first; n.
int storeLsb(uint8_t* p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    return n;
}

}  // namespace

int MSB_uint8_to_memory(uint8_t* p, uint32_t v) { return storeMsb(p, v, 1); }
int MSB_uint16_to_memory(uint8_t* p, uint32_t v) { return storeMsb(p, v, 2); }
int MSB_uint24_to_memory(uint8_t* p, uint32_t v) { return storeMsb(p, v, 3); }
int MSB_uint32_to_memory(uint8_t* p, uint32_t v) { return storeMsb(p, v, 4); }
int MSB_uint64_to_memory(uint8_t* p, uint64_t v) { return storeMsb(p, v, 8); }

int MSB_float64_to_memory(uint8_t* p, double v)
{
    uint64_t bits;
    static_assert(sizeof(bits) == sizeof(v));
    // Copying the bits avoids reading a double through an integer pointer, which the language does
    // not allow.
    std::memcpy(&bits, &v, sizeof(bits));
    return MSB_uint64_to_memory(p, bits);
}

int MSB_compact_int_to_memory(uint8_t* p, uint32_t v)
{
    // Seven bits go into each byte, and the top bit of the first three says that another byte
    // follows. 300 becomes 80 80 82 2C, since 300 >> 7 is 2 and the low seven bits are 0x2C. The
    // form is always four bytes, so the room can be planned before the size is known; it holds
    // values up to 0x0FFFFFFF.
    p[0] = static_cast<uint8_t>(0x80 | ((v >> 21) & 0x7F));
    p[1] = static_cast<uint8_t>(0x80 | ((v >> 14) & 0x7F));
    p[2] = static_cast<uint8_t>(0x80 | ((v >> 7) & 0x7F));
    p[3] = static_cast<uint8_t>(v & 0x7F);
    return 4;
}

int LSB_uint8_to_memory(uint8_t* p, uint32_t v) { return storeLsb(p, v, 1); }
int LSB_uint16_to_memory(uint8_t* p, uint32_t v) { return storeLsb(p, v, 2); }
int LSB_uint24_to_memory(uint8_t* p, uint32_t v) { return storeLsb(p, v, 3); }
int LSB_uint32_to_memory(uint8_t* p, uint32_t v) { return storeLsb(p, v, 4); }
int LSB_uint64_to_memory(uint8_t* p, uint64_t v) { return storeLsb(p, v, 8); }

int LSB_guid_to_memory(uint8_t* p, const SGGuid& g)
{
    // Only the three integer fields are byte-swapped to little-endian; data4 is a plain byte
    // sequence and keeps its order.
    LSB_uint32_to_memory(p, g.data1);
    LSB_uint16_to_memory(p + 4, g.data2);
    LSB_uint16_to_memory(p + 6, g.data3);
    std::memcpy(p + 8, g.data4, 8);
    return 16;
}

namespace {
// Zero means that no fixed time is set. It is atomic because the setting is shared by the whole
// process and may be read while another thread changes it.
std::atomic<time_t> g_fixedClock{0};
}  // namespace

time_t PackagerNow()
{
    const time_t fixed = g_fixedClock.load(std::memory_order_relaxed);
    return fixed != 0 ? fixed : time(nullptr);
}

void SetPackagerClock(time_t fixed)
{
    g_fixedClock.store(fixed, std::memory_order_relaxed);
}

uint32_t get_current_dav_time(time_t t)
{
    if (t == 0) {
        t = PackagerNow();
    }
    struct tm tmv;
    if (localtime_r(&t, &tmv) == nullptr) {
        return 0;
    }
    // Six bits hold the years since 2000, so 2000 to 2063 are distinct. From the top the fields
    // are year (6 bits), month (4), day (5), hour (5), minute (6) and second (6). 2024-01-02
    // 03:04:05 is 24 << 26 | 1 << 22 | 2 << 17 | 3 << 12 | 4 << 6 | 5.
    const uint32_t year = static_cast<uint32_t>(tmv.tm_year + 1900 - 2000) & 0x3F;
    return (year << 26) | (static_cast<uint32_t>(tmv.tm_mon + 1) << 22) |
           (static_cast<uint32_t>(tmv.tm_mday) << 17) | (static_cast<uint32_t>(tmv.tm_hour) << 12) |
           (static_cast<uint32_t>(tmv.tm_min) << 6) | static_cast<uint32_t>(tmv.tm_sec);
}

uint32_t get_current_utc_time()
{
    return static_cast<uint32_t>(PackagerNow());
}

uint32_t get_current_mp4_time()
{
    // 2082844800 is the number of seconds from 1904-01-01 to 1970-01-01. The sum is made in 64
    // bits and its low 32 bits are kept.
    return static_cast<uint32_t>(static_cast<uint64_t>(PackagerNow()) + 2082844800ULL);
}

uint32_t get_codec_id(uint32_t encodeType)
{
    switch (encodeType) {
    case 8: return 0x0044;
    case 10: return 0x0007;
    case 11: return 0x0040;
    case 13: return 0x0002;
    case 14: return 0x0006;
    case 15: return 0x4201;
    case 16: return 0x0001;
    case 22: return 0x0007;
    case 23: return 0x0014;
    case 26: return 0x0180;
    default: return 0;
    }
}

uint8_t GetSum8(const uint8_t* data, size_t len)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < len; ++i) {
        sum += data[i];
    }
    return static_cast<uint8_t>(sum);
}

uint32_t GetSum32(const uint8_t* data, size_t len)
{
    uint32_t sum = 0;
    size_t i = 0;
    // Whole groups of four bytes are added as little-endian words, with the sum wrapping at 32
    // bits.
    for (; i + 4 <= len; i += 4) {
        sum += static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
               (static_cast<uint32_t>(data[i + 2]) << 16) | (static_cast<uint32_t>(data[i + 3]) << 24);
    }
    // The one to three bytes left over form a last word padded with zeros at the top: 01 00 00 00
    // 02 sums to 1 + 2 = 3.
    uint32_t last = 0;
    for (size_t k = 0; i + k < len; ++k) {
        last |= static_cast<uint32_t>(data[i + k]) << (8 * k);
    }
    return sum + last;
}

uint32_t GetXor32(const uint8_t* data, size_t len)
{
    // Input shorter than two bytes yields 0, so a single byte does not come back as its own value.
    if (len < 2) {
        return 0;
    }
    uint8_t x = 0;
    for (size_t i = 0; i < len; ++i) {
        x ^= data[i];
    }
    return x;
}

namespace {
struct CrcTable {
    uint32_t t[256];
    CrcTable()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                // Eight shift steps work out the effect of one byte value in advance, so GetCRC32
                // needs one lookup per input byte.
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            }
            t[n] = c;
        }
    }
};
}  // namespace

uint32_t GetCRC32(const uint8_t* data, size_t len)
{
    // Built on the first call; the language makes this initialisation happen once even when
    // threads arrive together.
    static const CrcTable table;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) {
        c = table.t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

CSGMutex::CSGMutex() : m_mutex(new Infra::CRecursiveMutex) {}
CSGMutex::~CSGMutex()
{
    // The header only declares the mutex type, so the deletion has to stand here, where the type
    // is complete.
    delete m_mutex;
}
void CSGMutex::Lock()
{
    m_mutex->enter();
}
void CSGMutex::Unlock()
{
    m_mutex->leave();
}

uint8_t* ByteWriter::take(size_t n)
{
    // Subtracting keeps the test free of wrap-around, since m_pos never exceeds m_cap. The flag is
    // sticky: with capacity 10 and position 8, take(4) fails and a later take(1) fails too, so no
    // small field can land after a gap.
    if (m_overflow || n > m_cap - m_pos) {
        m_overflow = true;
        return nullptr;
    }
    uint8_t* p = m_base + m_pos;
    m_pos += n;
    return p;
}

void ByteWriter::be8(uint32_t v)
{
    if (uint8_t* p = take(1)) MSB_uint8_to_memory(p, v);
}
void ByteWriter::be16(uint32_t v)
{
    if (uint8_t* p = take(2)) MSB_uint16_to_memory(p, v);
}
void ByteWriter::be24(uint32_t v)
{
    if (uint8_t* p = take(3)) MSB_uint24_to_memory(p, v);
}
void ByteWriter::be32(uint32_t v)
{
    if (uint8_t* p = take(4)) MSB_uint32_to_memory(p, v);
}
void ByteWriter::be64(uint64_t v)
{
    if (uint8_t* p = take(8)) MSB_uint64_to_memory(p, v);
}
void ByteWriter::beDouble(double v)
{
    if (uint8_t* p = take(8)) MSB_float64_to_memory(p, v);
}
void ByteWriter::le16(uint32_t v)
{
    if (uint8_t* p = take(2)) LSB_uint16_to_memory(p, v);
}
void ByteWriter::le32(uint32_t v)
{
    if (uint8_t* p = take(4)) LSB_uint32_to_memory(p, v);
}
void ByteWriter::le64(uint64_t v)
{
    if (uint8_t* p = take(8)) LSB_uint64_to_memory(p, v);
}
void ByteWriter::guid(const SGGuid& g)
{
    if (uint8_t* p = take(16)) LSB_guid_to_memory(p, g);
}
void ByteWriter::bytes(const void* src, size_t n)
{
    // Returning early keeps a null source, such as the data of an empty vector, away from memcpy.
    if (n == 0) {
        return;
    }
    if (uint8_t* p = take(n)) std::memcpy(p, src, n);
}
void ByteWriter::zeros(size_t n)
{
    if (n == 0) {
        return;
    }
    if (uint8_t* p = take(n)) std::memset(p, 0, n);
}

void WriteAvcParameterSets(ByteWriter& w, const uint8_t* sps, size_t spsSize, const uint8_t* pps, size_t ppsSize)
{
    const uint32_t count = spsSize != 0 && ppsSize != 0 ? 1 : 0;
    // In the AVC configuration record the low two bits of 0xFF are the NAL length size minus one,
    // which is 3 for four-byte prefixes.
    w.be8(0xFF);
    // The upper three bits are reserved ones; the count takes the lower five.
    w.be8(0xE0 | count);
    w.be16(static_cast<uint32_t>(spsSize));
    w.bytes(sps, spsSize);
    w.be8(count);
    w.be16(static_cast<uint32_t>(ppsSize));
    w.bytes(pps, ppsSize);
}

void CaptureAvcParameterSets(const uint8_t* p, size_t length, std::vector<uint8_t>& sps, std::vector<uint8_t>& pps)
{
    const uint8_t* end = p + length;
    // Five bytes are the least that can hold a prefix and one byte of a unit, so reading p[0] for
    // the type stays in bounds.
    while (end - p >= 5) {
        const uint32_t n = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                           (static_cast<uint32_t>(p[2]) << 8) | p[3];
        p += 4;
        if (n == 0 || n > static_cast<uint32_t>(end - p)) break;
        const int type = p[0] & 0x1F;
        // The limit matches the 16-bit length fields that WriteAvcParameterSets writes.
        if ((type == 7 || type == 8) && n <= 0xFFFF) {
            std::vector<uint8_t>& dst = type == 7 ? sps : pps;
            if (dst.size() != n || std::memcmp(dst.data(), p, n) != 0) dst.assign(p, p + n);
        }
        p += n;
    }
}

CWorkBuffer::~CWorkBuffer()
{
    release();
}

bool CWorkBuffer::take(uint32_t size)
{
    if (m_data != nullptr && m_size >= size) {
        return true;
    }
    // The allocation function takes an int, so larger sizes are refused before the cast; the
    // current buffer is then still held.
    if (size > 0x7FFFFFFFu) {
        return false;
    }
    // The old buffer goes first, so its contents are not carried over, and a failed allocation
    // leaves the object empty.
    release();
    m_data = m_alloc(static_cast<int>(size));
    if (m_data == nullptr) {
        return false;
    }
    m_size = size;
    return true;
}

void CWorkBuffer::release()
{
    if (m_data != nullptr) {
        // Uses whichever release function is set now, so setFunctions belongs before take.
        m_release(m_data, static_cast<int>(m_size));
    }
    m_data = nullptr;
    m_size = 0;
}

CPackage::CPackage(uint32_t type, const SGCreateParam* param) : m_type(type)
{
    if (param != nullptr) {
        m_user = param->user;
        // Null members leave the defaults in place.
        if (param->alloc != nullptr) m_alloc = param->alloc;
        if (param->release != nullptr) m_release = param->release;
        if (param->output != nullptr) m_output = param->output;
    }
}

CPackage::~CPackage() = default;

int CPackage::SetDataCallBack(SGOutputFunc output, void* user)
{
    // A null callback is replaced by the one that does nothing, because Output calls m_output
    // without a check.
    m_output = output != nullptr ? output : SGDataCB;
    m_user = user;
    return 0;
}

int CPackage::InputData(SGFrameInfo* /*frame*/, Memory::CPacket& /*packet*/)
{
    return 0;
}

int CPackage::SetParam(const void* /*param*/, int /*length*/)
{
    return 0;
}

int CPackage::GetParam(void* /*param*/, int& /*length*/)
{
    return 0;
}

int CPackage::GetFileHeader(SGOutputData* out)
{
    // A packer that does not override this reports an empty header and still succeeds.
    if (out != nullptr) {
        out->data = nullptr;
        out->length = 0;
        out->mode = 0;
        out->offset = 0;
        out->offset_high = 0;
    }
    return 0;
}

void CPackage::Output(const uint8_t* data, size_t length, uint32_t mode, uint64_t offset)
{
    SGOutputData out;
    out.size = sizeof(SGOutputData);
    out.data = const_cast<uint8_t*>(data);
    out.length = static_cast<uint32_t>(length);
    out.mode = mode;
    // Only mode 0 carries a position, split into two 32-bit halves: 0x100000010 gives offset 0x10
    // and offset_high 1.
    out.offset = mode == 0 ? static_cast<uint32_t>(offset) : 0;
    out.offset_high = mode == 0 ? static_cast<uint32_t>(offset >> 32) : 0;
    m_output(&out, m_user);
}

void CPackage::OutputAppend(const uint8_t* data, size_t length)
{
    // The offset moves after the call, so the callback sees where this piece begins.
    Output(data, length, 0, m_offset);
    m_offset += length;
}

}  // namespace StreamPackage
}  // namespace Talvo

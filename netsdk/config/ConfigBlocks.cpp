// The one codec of the configuration blocks' layout rows.
#include "netsdk/config/ConfigBlocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <arpa/inet.h>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/transport/platform/SdkText.h"

namespace devconfig {

namespace {

// Starts at the most significant byte, so the bytes 34 12 give 0x1234 whatever the host's byte
// order. A width above 4 would keep only the low 32 bits.
uint32_t getLE(const unsigned char* p, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The width must not exceed 4, as a 32-bit value cannot be shifted by 32 or more.
void putLE(unsigned char* p, int width, uint32_t v)
{
    for (int i = 0; i < width; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The member is copied in host byte order with memcpy, which needs no alignment. Any width other
// than 1, 2 or 8 is taken as 4.
uint64_t loadMember(const unsigned char* m, int width)
{
    switch (width) {
    case 8: {
        uint64_t v;
        std::memcpy(&v, m, sizeof v);
        return v;
    }
    case 1: return *m;
    case 2: {
        uint16_t v;
        std::memcpy(&v, m, sizeof v);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, m, sizeof v);
        return v;
    }
    }
}

// The value is narrowed before the copy so that its low bytes are stored on any host: 0x12345 into
// two bytes becomes 0x2345.
void storeMember(unsigned char* m, int width, uint64_t v)
{
    switch (width) {
    case 8: std::memcpy(m, &v, sizeof v); break;
    case 1: *m = static_cast<unsigned char>(v); break;
    case 2: {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(m, &w, sizeof w);
        break;
    }
    default: {
        const auto w = static_cast<uint32_t>(v);
        std::memcpy(m, &w, sizeof w);
        break;
    }
    }
}

// Only UInt rows use arg as a member width; for other conversions it is a bit number, a buffer
// size or an offset.
int memberWidth(const FieldRow& r) { return r.arg != 0 ? r.arg : r.width; }

// The bit number has to be 0 to 7, since the result is one byte; 3 gives 0x08.
unsigned char bitOf(const FieldRow& r) { return static_cast<unsigned char>(1u << r.arg); }

constexpr uint32_t kLow7 = 0x7F;

struct MaskBit {
    int32_t mask;
    uint8_t flag;
};
// The bits come in a different order on each side, so they are paired by table instead of shifted.
// Both directions walk this table, which keeps them inverse for the listed bits.
constexpr MaskBit kRecordMaskBits[] = {
    {QX_REC_MASK_TIMED, 0x4},
    {QX_REC_MASK_MOTION, 0x8},
    {QX_REC_MASK_ALARM, 0x2},
};

}  // namespace

int32_t RecordMaskFromFlags(uint8_t flags)
{
    int32_t mask = 0;
    // Flags 0x0D give mask 0x3, because bit 0x1 has no row; RecordFlagsFromMask turns that back
    // into 0x0C.
    for (const MaskBit& b : kRecordMaskBits) mask |= (flags & b.flag) != 0 ? b.mask : 0;
    return mask;
}

uint8_t RecordFlagsFromMask(int32_t mask)
{
    uint8_t flags = 0;
    for (const MaskBit& b : kRecordMaskBits) flags = static_cast<uint8_t>(flags | ((mask & b.mask) != 0 ? b.flag : 0));
    return flags;
}

void DecodeFields(std::span<const FieldRow> rows, std::span<const unsigned char> block, void* record)
{
    auto* base = static_cast<unsigned char*>(record);
    for (const FieldRow& r : rows) {
        // The sum is formed in size_t so it cannot wrap. In an 88-byte block a 4-byte row at 84 is
        // taken and one at 85 is skipped, leaving its member as the caller set it.
        if (static_cast<std::size_t>(r.blockOffset) + r.width > block.size()) continue;
        const unsigned char* b = block.data() + r.blockOffset;
        unsigned char* m = base + r.fieldOffset;
        switch (r.conv) {
        case Conv::UInt: storeMember(m, memberWidth(r), getLE(b, r.width)); break;
        case Conv::Low7: *m = static_cast<unsigned char>(*b & kLow7); break;
        case Conv::Low4: *m = static_cast<unsigned char>(*b & 0x0Fu); break;
        case Conv::Bit: *m = (*b & bitOf(r)) != 0 ? 1 : 0; break;
        case Conv::BitClear: *m = (*b & bitOf(r)) == 0 ? 1 : 0; break;
        // Both read alike; they differ only in how EncodeFields writes them.
        case Conv::Flag:
        case Conv::Bool: *m = getLE(b, r.width) != 0 ? 1 : 0; break;
        case Conv::Bytes: std::memcpy(m, b, r.width); break;
        case Conv::Zero: break;
        // One block byte fills a four-byte member, so the row's width does not describe the member
        // here.
        case Conv::RecordMask: storeMember(m, sizeof(int32_t), static_cast<uint32_t>(RecordMaskFromFlags(*b))); break;
        case Conv::Ipv4: {
            const std::string text = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
                                     "." + std::to_string(b[3]);
            // One byte is held back for the terminator, so arg must be at least 1; 16 holds the
            // longest address, 15 characters.
            const std::size_t n = std::min<std::size_t>(text.size(), r.arg - 1u);
            std::memcpy(m, text.data(), n);
            m[n] = '\0';
            break;
        }
        case Conv::Text: {
            // A field with no NUL gives n equal to the width, which puts the terminator one byte
            // past the field's own length.
            const std::size_t n = ::strnlen(reinterpret_cast<const char*>(b), r.width);
            std::memcpy(m, b, n);
            m[n] = '\0';
            break;
        }
        // With arg 5 a wire byte of 8 reads as 3. A byte below arg wraps, 3 to 254, and the
        // addition on writing wraps it back to 3.
        case Conv::Offset: *m = static_cast<unsigned char>(*b - r.arg); break;
        case Conv::Baud: {
            // A rate outside the table is marked, so that a write keeps it.
            const int index = BaudIndexOfRate(getLE(b, r.width));
            *m = index < 0 ? QX_BAUD_UNLISTED : static_cast<unsigned char>(index);
            break;
        }
        }
    }
}

void EncodeFields(std::span<const FieldRow> rows, const void* record, std::span<unsigned char> block)
{
    const auto* base = static_cast<const unsigned char*>(record);
    for (const FieldRow& r : rows) {
        // The same bound as in DecodeFields, so a field skipped on reading is also skipped on
        // writing.
        if (static_cast<std::size_t>(r.blockOffset) + r.width > block.size()) continue;
        unsigned char* b = block.data() + r.blockOffset;
        const unsigned char* m = base + r.fieldOffset;
        switch (r.conv) {
        case Conv::UInt: putLE(b, r.width, static_cast<uint32_t>(loadMember(m, memberWidth(r)))); break;
        case Conv::Low7: *b = static_cast<unsigned char>(*m & kLow7); break;
        // Needs the device's current byte in the block: 0xA3 with a member of 5 becomes 0xA5.
        case Conv::Low4: *b = static_cast<unsigned char>((*b & 0xF0u) | (*m & 0x0Fu)); break;
        case Conv::Bit:
            *b = static_cast<unsigned char>(*m != 0 ? (*b | bitOf(r)) : (*b & ~bitOf(r)));
            break;
        case Conv::BitClear:
            *b = static_cast<unsigned char>(*m == 0 ? (*b | bitOf(r)) : (*b & ~bitOf(r)));
            break;
        // The member's byte goes out unchanged, so 2 is written as 2, where Bool would write 1.
        case Conv::Flag: putLE(b, r.width, *m); break;
        case Conv::Bool: putLE(b, r.width, *m != 0 ? 1u : 0u); break;
        case Conv::Bytes: std::memcpy(b, m, r.width); break;
        // Row order matters: a row placed before this one on the same bytes would lose what it
        // wrote.
        case Conv::Zero: std::memset(b, 0, r.width); break;
        case Conv::RecordMask:
            *b = RecordFlagsFromMask(static_cast<int32_t>(loadMember(m, sizeof(int32_t))));
            break;
        case Conv::Ipv4: {
            in_addr a{};
            const std::string text(reinterpret_cast<const char*>(m), ::strnlen(reinterpret_cast<const char*>(m), r.arg));
            std::memset(b, 0, 4);
            if (::inet_pton(AF_INET, text.c_str(), &a) == 1) std::memcpy(b, &a, 4);  // network order: text order
            break;
        }
        case Conv::Text: {
            // A width of 16 takes at most 15 characters. The width must be at least 1, or the
            // unsigned subtraction wraps.
            const std::size_t n = ::strnlen(reinterpret_cast<const char*>(m), r.width - 1u);
            std::memcpy(b, m, n);
            // Clearing the whole rest removes the tail of a longer text that the device had there.
            std::memset(b + n, 0, r.width - n);
            break;
        }
        case Conv::Offset: *b = static_cast<unsigned char>(*m + r.arg); break;
        case Conv::Baud:
            // The marker set by DecodeFields skips the write, so the rate already in the block
            // survives a read and write back.
            if (*m != QX_BAUD_UNLISTED) putLE(b, r.width, static_cast<uint32_t>(ChangeBaudRate(*m)));
            break;
        }
    }
}

bool SafeInText(const char* text, std::size_t size, std::initializer_list<const char*> separators)
{
    // Only the part before the first NUL is checked, and a text that fills its array needs no
    // terminator.
    const std::string_view t(text, ::strnlen(text, size));
    if (t.find_first_of("\r\n") != std::string_view::npos) return false;
    for (const char* s : separators) {
        // Separators must not be empty: an empty one is found in every text and would refuse them
        // all.
        if (t.find(s) != std::string_view::npos) return false;
    }
    return true;
}

bool ReadAbilityMasks(CDevConfig& config, afk_device_s* device, QXDEV_ABILITY_MASKS& masks, int waitMs)
{
    masks = {};
    int got = 0;
    // A call that succeeds but reports 0 in got counts as a failure as well.
    return config.GetDevFunctionInfo(device, ABILITY_DEVALL_INFO, reinterpret_cast<char*>(&masks), sizeof masks, &got,
                                     waitMs) >= 0 &&
           got >= 1;
}

void AddRow(std::vector<FieldRow>& rows, int blockOffset, int width, std::size_t fieldOffset, Conv conv, uint8_t arg)
{
    // Offset and width are narrowed to 16 bits, so both must lie within 0 to 65535.
    rows.push_back({static_cast<uint16_t>(blockOffset), static_cast<uint16_t>(width), static_cast<uint32_t>(fieldOffset),
                    conv, arg});
}

std::span<unsigned char> ChannelRecord(std::vector<unsigned char>& block, int got, int channel, int size)
{
    const std::size_t from = static_cast<std::size_t>(channel) * static_cast<std::size_t>(size);
    // Channels count from 0: channel 2 with 100-byte records needs got to be at least 300. The
    // reported count is also checked against the buffer, so the span cannot reach past it.
    if (got < 0 || channel < 0 || from + static_cast<std::size_t>(size) > static_cast<std::size_t>(got) ||
        static_cast<std::size_t>(got) > block.size())
        return {};
    // The span points into block, so resizing block makes it invalid.
    return {block.data() + from, static_cast<std::size_t>(size)};
}

bool AllocateBlock(std::vector<unsigned char>& block, int size)
{
    try {
        // A negative size is treated as 0 and succeeds with an empty block.
        block.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
        return true;
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", size);
        return false;
    }
}

int ReadBlock(CDevConfig& config, afk_device_s* device, int type, int param, std::vector<unsigned char>& block,
              int length, int waitMs)
{
    // Bytes the reply does not reach then read as 0. The block is not resized here, so it must
    // already hold at least length bytes.
    std::fill(block.begin(), block.end(), 0);
    int got = 0;
    const int r = config.QueryConfig(device, type, param, reinterpret_cast<char*>(block.data()), length, &got, waitMs);
    // A short or empty reply is not an error here; the caller has to compare the count with the
    // length it expects.
    return r < 0 ? r : got;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> words;
    // The loop ends only after storing the word behind the last separator: "a&&b" cut at "&&"
    // gives "a" from 0 and "b" from 3.
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        words.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        // Steps over the whole separator, which must not be empty, or the position would stay
        // where it is.
        from = at + separator.size();
    }
    return words;
}

std::vector<std::string> SplitWords(const std::string& text, const char* separator)
{
    CStrParse parse;
    parse.setSpliter(separator);
    std::vector<std::string> words;
    if (parse.Parse(text) == 0) return words;
    for (std::size_t i = 0; i < parse.Size(); ++i) words.push_back(parse.getWord(static_cast<int>(i)));
    return words;
}

std::string WordAt(const std::vector<std::string>& words, std::size_t i)
{
    return i < words.size() ? words[i] : std::string();
}

void CopyWord(char* out, std::string_view word, std::size_t max)
{
    // The buffer needs max + 1 bytes, as the terminator follows the longest possible copy.
    const std::size_t n = std::min(word.size(), max);
    std::memcpy(out, word.data(), n);
    out[n] = '\0';
}

int ReadText(CDevConfig& config, afk_device_s* device, int type, int param, int size, std::string& text, int waitMs)
{
    // The spare byte is not offered to the query, which is told only size.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 0);
    int got = 0;
    const int r = config.QueryConfig(device, type, param, buffer.data(), size, &got, waitMs);
    if (r < 0) return r;
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    // Cuts at the first NUL or at the reply's end, whichever comes first. On the failure paths
    // above text keeps its old content.
    text.assign(buffer.data(), ::strnlen(buffer.data(), static_cast<std::size_t>(got)));
    return 0;
}

// Gives the same code as an empty reply in ReadText, so a reader can log and return in one
// statement.
int LengthError(int got, int expected)
{
    CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d.", got, expected);
    return code(NET_RETURN_DATA_ERROR);
}

}  // namespace devconfig

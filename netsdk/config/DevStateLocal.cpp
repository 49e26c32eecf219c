// The device states built from the module's own system-information and
// configuration queries: disks, talk formats, software version, encode
// capabilities and three raw system-information types.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/DevState.h"
#include "netsdk/include/qxnetsdk_state.h"

using namespace devconfig;

namespace devstate {
namespace {

// System-information types these states read.
enum SysInfo : int {
    kSysVersion = 1,
    kSysDisks = 2,
    kSysEncodeByte = 4,
    kSysSerial = 7,
    kSysSoftware = 8,
    kSysTalkFormats = 10,
    kSysDeviceType = 11,
    kSysRaw12 = 12,
    kSysRaw16 = 16,
    kSysFrameRates = 32,
    kSysRaw37 = 37,
    kSysVersion101 = 101,
    kSysVersion102 = 102,
};

// Configuration types of the encode capabilities.
constexpr int kCfgEncodeMasks = 210;
constexpr int kCfgEncodePower = 16;

constexpr uint32_t kErrEncodeMasks = 0x80000023;  // the encode masks could not be read

// Device types whose encode capabilities are not read.
constexpr int kDeviceTypeNoEncode1 = 26;
constexpr int kDeviceTypeNoEncode2 = 51;

// Hands out `n` zeroed bytes, or an empty vector when memory runs out, so callers test `empty()`
// instead of catching an exception. The zero fill matters: a reply shorter than its buffer reads
// as zeros past its end.
std::vector<char> scratch(std::size_t n)
{
    try {
        return std::vector<char>(n, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

const unsigned char* bytes(const std::vector<char>& v) { return reinterpret_cast<const unsigned char*>(v.data()); }

// Copies at most `size - 1` bytes of a reply of `got` bytes, terminated.
void copyText(char* dst, std::size_t size, const std::vector<char>& src, int got)
{
    // Three bounds meet here: the received length (a negative one counts as 0), the member less
    // its terminator, and the source itself. A 64-byte serial number reply into the 48-byte member
    // copies min(64, 47, 64) = 47 bytes and puts the zero at index 47. `size` must be at least 1,
    // or `size - 1` wraps.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(got, 0)), size - 1, src.size()});
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// --- disks -------------------------------------------------------------------------

constexpr std::size_t kDiskReplySize = 12576;
constexpr uint32_t kDiskRecordSize = 48;
// The two header lengths a disk reply may have. Which one applies is found from the total length
// once the count is known; for the same count the two totals differ by 144, so they cannot be
// confused.
constexpr uint32_t kDiskHeadShort = 144;
constexpr uint32_t kDiskHeadLong = 288;
constexpr int kAbilityRecordSize = 2048;
constexpr uint32_t kAbilityDiskTypeWord = 148;
constexpr int kAbilityWaitMs = 1000;

// Record offsets of one disk.
enum DiskField : uint32_t {
    // Byte offsets inside one 48-byte record. The record periods further down read the gap between
    // the state byte and the volume of the same record.
    kDiskType = 0,
    kDiskState = 4,
    kDiskVolume = 32,
    kDiskFree = 36,
    kDiskFaulty = 40,
    kDiskNumbering = 44,
};
constexpr uint8_t kDiskStateFaulty = 2;

// The disk and partition numbers shown to the user, from the numbering word.
void numbering(uint32_t w, QX_DISK_STATE& d)
{
    // The word holds the numbers in two forms, and the upper bytes win when they are not zero.
    // 0x00020180 gives disk 2, partition 1 - 1 = 0 and signal 1. With the upper bytes zero, 0x95
    // gives disk 5 from the low four bits, partition 1 from bits 4 to 6 and signal 1 from bit 7.
    // Only the byte form of the partition counts from one, hence the subtraction.
    const uint32_t disk = (w >> 16) & 0xFF;
    const uint32_t part = (w >> 8) & 0xFF;
    d.bDiskNum = static_cast<uint8_t>(disk != 0 ? disk : (w & 0xF));
    d.bSubareaNum = static_cast<uint8_t>(part != 0 ? part - 1 : ((w >> 4) & 0x7));
    d.bSignal = static_cast<uint8_t>((w >> 7) & 1);
}

}  // namespace

// Fills a whole QX_HARDDISK_STATE locally and copies it out at the end, in the long or the short
// form. Failures before that point leave the caller's buffer untouched; a reply whose length does
// not fit its count still delivers a zeroed structure together with the error.
int DiskStates(Call& c)
{
    std::vector<char> reply = scratch(kDiskReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysDisks, reply.data(), static_cast<int>(reply.size()), &got,
                                           c.waitMs);
    if (r < 0) return r;
    const uint32_t length = static_cast<uint32_t>(std::max(got, 0));
    // A reply too short to hold the count counts as no disks. It then fits neither header length
    // and ends as a data error below.
    const uint32_t count = length >= 4 ? getU32(bytes(reply)) : 0;
    // Must come before the length test and the loop: `count` indexes `stDisks` and is multiplied
    // by the record size, so an unchecked value could overflow or run past the array.
    if (count > QX_MAX_DISKNUM) {
        CONFIG_LOG(kTraceLength, "invalid ide_num. nTotalNum=%d", static_cast<int>(count));
        return code(NET_RETURN_DATA_ERROR);
    }
    QX_HARDDISK_STATE all{};
    // Kept apart from the return so that the copy to the caller below also runs when the reply
    // length is wrong.
    int result = 0;
    uint32_t head = 0;
    // With two disks the records take 96 bytes, so a reply of 240 bytes has the short header and
    // one of 384 the long one. Another length leaves `head` at 0, which stands for "no usable
    // records".
    if (length == kDiskHeadShort + kDiskRecordSize * count) head = kDiskHeadShort;
    else if (length == kDiskHeadLong + kDiskRecordSize * count) head = kDiskHeadLong;
    if (head == 0) {
        result = code(NET_RETURN_DATA_ERROR);
    } else {
        all.dwDiskNum = count;
        for (uint32_t i = 0; i < count; ++i) {
            // Whether the device reports disk types: asked for each disk.
            bool typed = false;
            std::vector<char> ability = scratch(kAbilityRecordSize);
            int abilityLength = 0;
            // A failed query or allocation means "no types" and does not fail the state. The wait
            // is the fixed kAbilityWaitMs, not the caller's, and it applies to each disk's query
            // anew.
            if (!ability.empty() &&
                c.config.GetDevFunctionInfo(c.device, ABILITY_DEVALL_INFO, ability.data(), kAbilityRecordSize,
                                            &abilityLength, kAbilityWaitMs) >= 0)
                typed = getU32(bytes(ability) + kAbilityDiskTypeWord) != 0;
            const unsigned char* rec = bytes(reply) + head + kDiskRecordSize * i;
            QX_DISK_STATE& d = all.stDisks[i];
            d.dwVolume = getU32(rec + kDiskVolume);
            d.dwFreeSpace = getU32(rec + kDiskFree);
            // The fault word overrides the state byte: with a value of 1 the status is 2, whatever
            // the state byte says.
            d.dwStatus = getU32(rec + kDiskFaulty) == 1 ? kDiskStateFaulty : rec[kDiskState];
            // The type goes into the high four bits above the state. Type 1 on a faulty disk gives
            // 2 | (1 << 4) = 0x12; type bits beyond the fourth are lost in the cast to a byte.
            if (typed) d.dwStatus = static_cast<uint8_t>(d.dwStatus | (getU32(rec + kDiskType) << 4));
            numbering(getU32(rec + kDiskNumbering), d);
        }
    }
    // A buffer too small for the full structure gets the short one, which is copied from the start
    // of the full one, so both must begin with the same layout. The count is cut first, so that it
    // does not announce more disks than the short form carries. The buffer must hold at least the
    // short form.
    if (c.length < static_cast<int>(sizeof all)) {
        all.dwDiskNum = std::min<uint32_t>(all.dwDiskNum, QX_MAX_DISKNUM_SHORT);
        std::memcpy(c.buffer, &all, sizeof(QX_HARDDISK_STATE_SHORT));
        *c.returned = sizeof(QX_HARDDISK_STATE_SHORT);
    } else {
        std::memcpy(c.buffer, &all, sizeof all);
        *c.returned = sizeof all;
    }
    return result;
}

// --- talk formats ------------------------------------------------------------------

namespace {
constexpr std::size_t kTalkReplySize = 2336;
constexpr uint32_t kTalkHead = 32;
constexpr uint32_t kTalkRecordSize = 72;
constexpr int kTalkMaxFormats = 64;
constexpr uint32_t kDefaultTalkBits = 8;
constexpr uint32_t kDefaultTalkRate = 8000;
}  // namespace

// Lets GetDevTalkFormatList write straight into the caller's buffer, which must therefore hold a
// complete QXDEV_TALKFORMAT_LIST. A device that does not answer the query still yields success,
// because that method falls back to a default format.
int TalkFormats(Call& c)
{
    auto* list = reinterpret_cast<QXDEV_TALKFORMAT_LIST*>(c.buffer);
    const int r = c.config.GetDevTalkFormatList(c.device, list, c.waitMs);
    if (r < 0) return r;
    *c.returned = sizeof(QXDEV_TALKFORMAT_LIST);
    return 0;
}

// --- raw system information ---------------------------------------------------------

int SystemInfo12(Call& c)
{
    // The caller's buffer, length and returned-length variable go to the query as they are, so
    // what the query leaves in them is what the caller sees, also on failure.
    return c.config.QuerySystemInfo(c.device, kSysRaw12, c.buffer, c.length, c.returned, c.waitMs);
}

int SystemInfo16(Call& c)
{
    return c.config.QuerySystemInfo(c.device, kSysRaw16, c.buffer, c.length, c.returned, c.waitMs);
}

namespace {
constexpr int kRaw37Size = 256;
}

// Reads into a local buffer first, so the caller's buffer changes only after a reply of exactly
// 256 bytes. That buffer must have room for them. DiskStrategies asks for this same state to learn
// its disk count.
int SystemInfo37(Call& c)
{
    std::vector<char> reply = scratch(kRaw37Size);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysRaw37, reply.data(), kRaw37Size, &got, c.waitMs);
    if (r < 0) return r;
    if (got != kRaw37Size) {
        CONFIG_LOG(kTraceLength, "response data len error. nRetLen=%d, expLen=%d.", got, kRaw37Size);
        return code(NET_RETURN_DATA_ERROR);
    }
    std::memcpy(c.buffer, reply.data(), kRaw37Size);
    *c.returned = kRaw37Size;
    return 0;
}

// --- software version ---------------------------------------------------------------

namespace {
constexpr int kVersionReplySize = 32;

// The optional texts of the version: each copied only when its query
// returned data; their errors are not reported.
struct VersionText {
    // `replySize` is what the query may return, `size` what the member can hold; copyText takes
    // the smaller. `offset` finds the member inside the result, so `size` must match the member it
    // points at.
    int sysInfo;
    int replySize;
    std::size_t offset;
    std::size_t size;  // the member, its terminator included
};
// One row for each text; both paths of SoftwareVersion walk this table, so a new row is queried by
// the full path without further code. The lighter path picks its rows by `sysInfo`.
const VersionText kVersionTexts[] = {
    {kSysSoftware, 64, offsetof(QXDEV_SOFTWARE_VERSION, szSoftwareVersion), 128},
    {kSysSerial, 64, offsetof(QXDEV_SOFTWARE_VERSION, szSerialNo), 48},
    {kSysDeviceType, 32, offsetof(QXDEV_SOFTWARE_VERSION, szDeviceType), 35},
    {kSysVersion101, 128, offsetof(QXDEV_SOFTWARE_VERSION, szVersion101), 128},
    {kSysVersion102, 128, offsetof(QXDEV_SOFTWARE_VERSION, szVersion102), 128},
};
}  // namespace

// Two ways to the same structure: the lighter login reads two texts and cannot fail on a query,
// the full form needs the fixed version reply first and then adds each text of the table.
int SoftwareVersion(Call& c)
{
    // Cleared before the first query, so a failure leaves zeros and not the caller's old content.
    // The length must not be negative, as the cast would turn it into a huge size.
    std::memset(c.buffer, 0, static_cast<std::size_t>(c.length));
    if (c.host.OptimizeMode() == 1) {
        // The lighter login: the software version and the device type only,
        // their errors not reported.
        QXDEV_SOFTWARE_VERSION v{};
        // `v` starts zeroed and a row that fails is skipped, so its member stays an empty text.
        for (const VersionText& t : kVersionTexts) {
            if (t.sysInfo != kSysSoftware && t.sysInfo != kSysDeviceType) continue;
            std::vector<char> text = scratch(static_cast<std::size_t>(t.replySize));
            int n = 0;
            if (text.empty() ||
                c.config.QuerySystemInfo(c.device, t.sysInfo, text.data(), t.replySize, &n, c.waitMs) < 0 || n <= 0)
                continue;
            copyText(reinterpret_cast<char*>(&v) + t.offset, t.size, text, n);
        }
        std::memcpy(c.buffer, &v, sizeof v);
        *c.returned = sizeof v;
        return 0;
    }
    std::vector<char> reply = scratch(kVersionReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysVersion, reply.data(), kVersionReplySize, &got, c.waitMs);
    if (r < 0) return r;
    // The exact length is required because the build date is taken from fixed positions up to byte
    // 15.
    if (got != kVersionReplySize) {
        CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expLen=%d.", got, kVersionReplySize);
        return code(NET_RETURN_DATA_ERROR);
    }
    QXDEV_SOFTWARE_VERSION v{};
    const unsigned char* b = bytes(reply);
    // Bytes 12 and 13 are a little-endian number that moves to the upper half; bytes 14 and 15
    // follow in order. E8 07 05 14 becomes 0x07E80514.
    v.dwBuildDate = (static_cast<uint32_t>(b[12] | (b[13] << 8)) << 16) | (static_cast<uint32_t>(b[14]) << 8) | b[15];
    v.byDeviceClass = static_cast<uint8_t>(c.device->type(c.device));
    // Starts at 0 so that the version is defined even if `get_info` writes nothing; its result is
    // not looked at.
    int32_t protocol = 0;
    c.device->get_info(c.device, DeviceInfo::ProtocolVersion, &protocol);
    v.dwProtocolVersion = static_cast<uint32_t>(protocol);
    for (const VersionText& t : kVersionTexts) {
        std::vector<char> text = scratch(static_cast<std::size_t>(t.replySize));
        int n = 0;
        if (text.empty() ||
            c.config.QuerySystemInfo(c.device, t.sysInfo, text.data(), t.replySize, &n, c.waitMs) < 0 || n <= 0)
            continue;
        copyText(reinterpret_cast<char*>(&v) + t.offset, t.size, text, n);
    }
    std::memcpy(c.buffer, &v, sizeof v);
    *c.returned = sizeof v;
    return 0;
}

// --- encode capabilities -------------------------------------------------------------

namespace {
constexpr int kEncodeMasksSize = 8;
constexpr std::size_t kAssiReplySize = 16640;
// The shortest extra-stream reply that is used: the 4-byte stream word and at least five bytes of
// masks.
constexpr int kAssiMinimum = 9;
constexpr int kAssiExact = 260;
constexpr int kEncodePowerSize = 8;
constexpr int kFrameRatesSize = 1600;
constexpr int kFrameRecord = 32;
constexpr int kEncodeByteSize = 36;
constexpr int kEncodeByteAt = 18;
constexpr int kStandardReplySize = 512;
constexpr uint32_t kStandardPal = 1;
constexpr uint32_t kStandardNtsc = 2;
constexpr uint32_t kStandardBoth = kStandardPal | kStandardNtsc;
constexpr std::size_t kStandardValueMax = 64;

// The video standards of the text reply's "SupportItem:" lines: PAL bit 0,
// NTSC bit 1; anything else (or nothing) means both.
uint32_t videoStandards(std::string_view text)
{
    constexpr std::string_view key = "SupportItem:";
    uint32_t mask = 0;
    // Collects one bit for each line: "SupportItem:PAL\r\nSupportItem:NTSC\r\n" gives 1 | 2 = 3.
    // `at` moves past the key and then past the line end, so the search goes forward on each turn
    // and ends.
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
        at += key.size();
        // A line without its end, or a value too long for the lookup, is no
        // line: the walk ends there.
        const std::size_t end = text.find("\r\n", at);
        // What earlier lines gave is kept: after a good PAL line, a broken second line leaves the
        // mask at 1.
        if (end == std::string_view::npos || end - at >= kStandardValueMax) break;
        std::string value(text.substr(at, end - at));
        // Makes the comparison independent of case. The `unsigned char` parameter is needed
        // because `toupper` is undefined for negative values other than EOF.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        // An unknown value ends the walk at once with both standards, even if a line before it
        // named just one.
        if (value == "PAL") mask |= kStandardPal;
        else if (value == "NTSC") mask |= kStandardNtsc;
        else return kStandardBoth;
        at = end + 2;
    }
    return mask == 0 ? kStandardBoth : mask;
}
}  // namespace

namespace {

// What the plain and the extended encode capabilities share, and the
// replies of the extra-stream masks that each reads its own way.
constexpr int kStreamMaskBlock = 256;
constexpr int kExtraStreams = 3;
// The stream word, three blocks of 256 bytes and a tail of 512. The tail counts for the length
// test, but putStreamBlocks does not reach it.
constexpr int kWideMasksSize = 4 + kExtraStreams * kStreamMaskBlock + 512;  // 1284
constexpr int kExtraValuesSize = 144;

// Holds the outcome of the queries between readEncodeCommon and the two callers. The initial
// values are what the caller gets when an optional query fails: maximum power 0xFFFFFFFF, one
// channel, no frame rates. A length of -1 fails the callers' length tests, so an unread buffer is
// not interpreted.
struct EncodeCommon {
    bool read = false;  // the device's capabilities were read (not a device type that has none)
    uint32_t standards = 0;
    uint32_t imageSizes = 0;
    uint32_t encodeModes = 0;
    std::vector<char> extraMasks;  // configuration 210 parameter 1
    int extraMasksLength = -1;     // -1: not read
    std::vector<char> wideMasks;   // parameter 4 (the extended form)
    int wideMasksLength = -1;
    unsigned char extraValues[kExtraValuesSize] = {};  // parameter 5 (the extended form)
    int extraValuesLength = -1;
    uint32_t maxPower = 0xFFFFFFFF;
    uint16_t maxChannels = 1;
    uint16_t syncChannels = 0;
    uint8_t frames[32] = {};
    uint8_t encodeCap = 0;
};

// 0, or the code of a failed encode-mask read. The extended form also
// reads the wide masks after the extra-stream masks and the extra values
// after the encode power.
int readEncodeCommon(Call& c, EncodeCommon& e, bool extended)
{
    const int deviceType = c.device->type(c.device);
    // For these two device types the block is skipped: `read` stays false, the lengths stay -1,
    // and just the video standards are asked for below.
    if (deviceType != kDeviceTypeNoEncode1 && deviceType != kDeviceTypeNoEncode2) {
        e.read = true;
        unsigned char masks[kEncodeMasksSize] = {};
        int got = 0;
        const int r = c.config.QueryConfig(c.device, kCfgEncodeMasks, 0, reinterpret_cast<char*>(masks),
                                           kEncodeMasksSize, &got, c.waitMs);
        // The one query here whose failure ends the call. Its own error code is replaced by
        // kErrEncodeMasks, and a reply of another length counts as a failure too.
        if (r < 0 || got != kEncodeMasksSize) return code(kErrEncodeMasks);
        // The reply is two words, the encode modes first and the image sizes second.
        e.imageSizes = getU32(masks + 4);
        e.encodeModes = getU32(masks);

        e.extraMasks = scratch(kAssiReplySize);
        // Running out of memory is an error here, while for the wide masks, the frame rates and
        // the standards text it merely skips the query.
        if (e.extraMasks.empty()) return code(NET_SYSTEM_ERROR);
        got = 0;
        // The length is stored as received and not judged here; EncodeCaps and EncodeCapsEx test
        // it before they read the buffer.
        if (c.config.QueryConfig(c.device, kCfgEncodeMasks, 1, e.extraMasks.data(),
                                 static_cast<int>(e.extraMasks.size()), &got, c.waitMs) >= 0)
            e.extraMasksLength = got;

        if (extended) {
            e.wideMasks = scratch(kWideMasksSize);
            got = 0;
            if (!e.wideMasks.empty() &&
                c.config.QueryConfig(c.device, kCfgEncodeMasks, 4, e.wideMasks.data(), kWideMasksSize, &got,
                                     c.waitMs) >= 0)
                e.wideMasksLength = got;
        }

        unsigned char power[kEncodePowerSize] = {};
        got = 0;
        // The defaults are replaced together or not at all: one 32-bit word, then two
        // little-endian 16-bit numbers. Bytes 4 to 7 of 04 00 02 00 give 4 channels at most and 2
        // to be set in step.
        if (c.config.QueryConfig(c.device, kCfgEncodePower, 0, reinterpret_cast<char*>(power), kEncodePowerSize,
                                 &got, c.waitMs) >= 0 &&
            got == kEncodePowerSize) {
            e.maxPower = getU32(power);
            e.maxChannels = static_cast<uint16_t>(power[4] | (power[5] << 8));
            e.syncChannels = static_cast<uint16_t>(power[6] | (power[7] << 8));
        }

        if (extended) {
            got = 0;
            if (c.config.QueryConfig(c.device, kCfgEncodeMasks, 5, reinterpret_cast<char*>(e.extraValues),
                                     kExtraValuesSize, &got, c.waitMs) >= 0)
                e.extraValuesLength = got;
        }

        std::vector<char> frames = scratch(kFrameRatesSize);
        got = 0;
        // Accepts whole records alone, so that reading the second byte of a record stays inside
        // the reply. 96 bytes are three records; 100 bytes are refused and the frame rates stay 0.
        if (!frames.empty() &&
            c.config.QuerySystemInfo(c.device, kSysFrameRates, frames.data(), kFrameRatesSize, &got, c.waitMs) >= 0 &&
            got > 0 && got % kFrameRecord == 0) {
            for (int at = 0; at < got; at += kFrameRecord) {
                // Byte 0 of a record is the image size's index and byte 1 its frame rate. An index
                // of 32 or more is skipped, since it would write past `frames`; for a repeated
                // index the later record wins.
                const auto index = static_cast<uint8_t>(frames[static_cast<std::size_t>(at)]);
                if (index < sizeof e.frames)
                    e.frames[index] = static_cast<uint8_t>(frames[static_cast<std::size_t>(at) + 1]);
            }
        }

        char encodeByte[kEncodeByteSize] = {};
        got = 0;
        // Needs the full 36 bytes, because the value sits at byte 18.
        if (c.config.QuerySystemInfo(c.device, kSysEncodeByte, encodeByte, kEncodeByteSize, &got, c.waitMs) >= 0 &&
            got == kEncodeByteSize)
            e.encodeCap = static_cast<uint8_t>(encodeByte[kEncodeByteAt]);
    }
    // Outside the block above, so device types without capabilities get their standards as well.
    // The query is given one byte less than the buffer, which leaves a zero at the end for
    // `strlen`. A failed or empty reply means both standards.
    std::vector<char> text = scratch(kStandardReplySize);
    int got = 0;
    if (!text.empty() && c.host.TextQuery(c.device, TextRequest::VideoOutNamesQuery, "", text.data(),
                                          kStandardReplySize - 1, &got, c.waitMs) >= 0 &&
        got > 0)
        e.standards = videoStandards(std::string_view(text.data(), std::strlen(text.data())));
    else
        e.standards = kStandardBoth;
    return 0;
}

// The common members; a device type without capabilities has the video
// standards alone.
template <typename Caps>
void putCommon(const EncodeCommon& e, Caps& caps)
{
    // Set before the test of `read`, because readEncodeCommon fills the standards on both of its
    // paths.
    caps.dwVideoStandardMask = e.standards;
    if (!e.read) return;
    caps.dwImageSizeMask = e.imageSizes;
    caps.dwEncodeModeMask = e.encodeModes;
    caps.dwMaxEncodePower = e.maxPower;
    caps.wMaxSupportChannel = e.maxChannels;
    caps.wChannelMaxSetSync = e.syncChannels;
    // Copies 32 bytes, so the member of each `Caps` type must be at least that large.
    std::memcpy(caps.bMaxFrameOfImageSize, e.frames, sizeof e.frames);
    caps.bEncodeCap = e.encodeCap;
    // The starting value: bit 0 alone, thus none of the extra streams, whose bits are 1 to 3. The
    // callers overwrite it when the device sent a stream word.
    caps.dwStreamCap = 1;
}

// Copies the mask blocks of the extra streams whose bits (1 to 3) are set.
void putStreamBlocks(QXDEV_DSP_ENCODE_CAPS_EX& caps, const char* blocks, int available)
{
    // Reads `dwStreamCap`, so the caller must set it first. Block k belongs to bit k + 1 and sits
    // at k * 256 even when an earlier stream is absent; blocks are not moved up.
    for (int k = 0; k < kExtraStreams; ++k) {
        if ((caps.dwStreamCap & (1u << (k + 1))) == 0) continue;
        const int from = k * kStreamMaskBlock;
        // Limits the copy to what arrived. With 600 bytes available the three blocks get 256, 256
        // and 88 bytes; with 256 available the second and third get 0, because the negative or
        // zero rest is clamped.
        const int n = std::clamp(available - from, 0, kStreamMaskBlock);
        std::memcpy(caps.dwImageSizeMask_Assi[k], blocks + from, static_cast<std::size_t>(n));
    }
}

}  // namespace

// The plain form: clears the caller's buffer, gathers the shared values and adds the extra-stream
// masks. After a failed mask read the caller finds a zeroed buffer and the error.
int EncodeCaps(Call& c)
{
    std::memset(c.buffer, 0, static_cast<std::size_t>(c.length));
    QXDEV_DSP_ENCODE_CAPS caps{};
    EncodeCommon e;
    const int r = readEncodeCommon(c, e, false);
    if (r < 0) return r;
    putCommon(e, caps);
    // An unread reply has the length -1 and fails this test, so the subtraction of the stream
    // word's 4 bytes below cannot go negative.
    if (e.extraMasksLength >= kAssiMinimum || e.extraMasksLength == kAssiExact) {
        caps.dwStreamCap = getU32(bytes(e.extraMasks));
        // Copied in one piece without a look at the stream bits, unlike the extended form, and cut
        // at the member's size.
        std::memcpy(caps.dwImageSizeMask_Assi, e.extraMasks.data() + 4,
                    std::min<std::size_t>(sizeof caps.dwImageSizeMask_Assi,
                                          static_cast<std::size_t>(e.extraMasksLength - 4)));
    }
    std::memcpy(c.buffer, &caps, sizeof caps);
    *c.returned = sizeof caps;
    return 0;
}

// The extended form applies its sources in a fixed order: common values, extra-stream masks, wide
// masks, extra values. A later source replaces what an earlier one wrote, so changing the order
// changes the result.
int EncodeCapsEx(Call& c)
{
    std::memset(c.buffer, 0, static_cast<std::size_t>(c.length));
    auto caps = std::make_unique<QXDEV_DSP_ENCODE_CAPS_EX>();
    EncodeCommon e;
    const int r = readEncodeCommon(c, e, true);
    if (r < 0) return r;
    putCommon(e, *caps);
    if (e.extraMasksLength >= kAssiMinimum || e.extraMasksLength == kAssiExact) {
        caps->dwStreamCap = getU32(bytes(e.extraMasks));
        putStreamBlocks(*caps, e.extraMasks.data() + 4, e.extraMasksLength - 4);
    }
    // A complete wide reply replaces the stream word and the blocks of the streams it names. A
    // block copied before for a stream that the new word leaves out stays in place.
    if (e.wideMasksLength == kWideMasksSize) {
        caps->dwStreamCap = getU32(bytes(e.wideMasks));
        putStreamBlocks(*caps, e.wideMasks.data() + 4, e.wideMasksLength - 4);
    }
    if (e.extraValuesLength == kExtraValuesSize) {
        caps->dwExtraMask = getU32(e.extraValues);
        // Value k lies at 4 + 4 * k, whether or not the earlier ones are present. A mask of 0x0A
        // has bits 1 and 3 set, so the values at offsets 4 and 12 are taken and the middle member
        // stays 0.
        for (int k = 0; k < kExtraStreams; ++k)
            if ((caps->dwExtraMask & (1u << (k + 1))) != 0) caps->dwExtraValue[k] = getU32(e.extraValues + 4 + 4 * k);
    }
    std::memcpy(c.buffer, caps.get(), sizeof *caps);
    *c.returned = sizeof *caps;
    return 0;
}

// --- storage devices, record times, disk periods -----------------------------------------

namespace {
// Exactly the 144-byte header and 32 records of 80 bytes: 144 + 2560 = 2704.
constexpr std::size_t kStorageReplySize = 2704;
constexpr uint32_t kStorageHead = 144;
constexpr uint32_t kStorageRecord = 80;
constexpr uint32_t kStorageMax = 32;
constexpr uint32_t kStorageVolumeAt = 8;
constexpr uint32_t kStorageFreeAt = 12;
constexpr uint8_t kStorageActive = 1;
constexpr int kSysStorage = 13;
constexpr int kSysStrategy = 36;
constexpr int kSysRaw39 = 39;

// Record offsets of the record periods of one disk.
enum PeriodField : uint32_t {
    // These offsets lie in the same record that DiskField describes: two packed times, a word that
    // tells whether a second period counts, and two more times.
    kPeriodStart1 = 12,
    kPeriodEnd1 = 16,
    kPeriodHasSecond = 20,
    kPeriodStart2 = 24,
    kPeriodEnd2 = 28,
};

// The disk information reply: its count and where its records start.
struct DiskReply {
    std::vector<char> bytes;
    uint32_t count = 0;
    uint32_t head = 0;  // 0: the length fits neither header
    const unsigned char* record(uint32_t i) const
    {
        // Meaningful just for `i` below `count` and a `head` that is not 0; with a `head` of 0 it
        // would point into the header.
        return reinterpret_cast<const unsigned char*>(bytes.data()) + head + kDiskRecordSize * i;
    }
};

// `logAllocation`: the record periods log a failed allocation, the record
// time range does not.
int readDisks(Call& c, DiskReply& d, bool logAllocation)
{
    // Does the reading and checking that RecordTimeRange and RecordPeriods share. A length that
    // fits neither header is not an error here: the function returns 0 with `head` at 0, and both
    // callers must test that before they use a record.
    d.bytes = scratch(kDiskReplySize);
    if (d.bytes.empty()) {
        if (logAllocation)
            CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", static_cast<int>(kDiskReplySize));
        return code(NET_SYSTEM_ERROR);
    }
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysDisks, d.bytes.data(), static_cast<int>(d.bytes.size()),
                                           &got, c.waitMs);
    if (r < 0) return r;
    const auto length = static_cast<uint32_t>(std::max(got, 0));
    d.count = length >= 4 ? getU32(bytes(d.bytes)) : 0;
    // Bounds the count before it is multiplied below and before the callers loop over it.
    if (d.count > QX_MAX_DISKNUM) {
        CONFIG_LOG(kTraceLength, "invalid ide_num. nTotalNum=%d", static_cast<int>(d.count));
        return code(NET_RETURN_DATA_ERROR);
    }
    if (length == kDiskHeadShort + kDiskRecordSize * d.count) d.head = kDiskHeadShort;
    else if (length == kDiskHeadLong + kDiskRecordSize * d.count) d.head = kDiskHeadLong;
    return 0;
}

// The fields of a time word as stored: the year counts from 2000, and nothing is checked for
// range.
struct PackedTime {
    uint32_t year, month, day, hour, minute, second;
};
PackedTime unpack(uint32_t t)
{
    // From the top: 6 bits year, 4 month, 5 day, 5 hour, 6 minute, 6 second. 0x60DEA794 unpacks to
    // 24, 3, 15, 10, 30, 20, which netTime turns into 2024-03-15 10:30:20.
    return {t >> 26, (t >> 22) & 0xF, (t >> 17) & 0x1F, (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F};
}
bool valid(uint32_t t)
{
    // Tells a filled time from an unused one: a word of 0 has month 0 and day 0. Upper limits are
    // not tested, so a month of 13 passes.
    const PackedTime p = unpack(t);
    return p.month != 0 && p.day != 0;
}
// Compared as dates, an hour of 24 counting as 23:59:59.
uint64_t order(uint32_t t)
{
    PackedTime p = unpack(t);
    // Changes just the local copy used for comparing. The word itself keeps its hour of 24, and
    // netTime passes that hour on.
    if (p.hour >= 24) {
        p.hour = 23;
        p.minute = 59;
        p.second = 59;
    }
    // Joins the fields into one number with factors larger than each field can reach (month below
    // 16, day below 32, minute and second below 64), so comparing the numbers compares the dates.
    return ((((static_cast<uint64_t>(p.year) * 16 + p.month) * 32 + p.day) * 32 + p.hour) * 64 + p.minute) * 64 +
           p.second;
}
NET_TIME netTime(uint32_t t)
{
    const PackedTime p = unpack(t);
    // The 6-bit year covers 2000 to 2063. An unused word of 0 comes out as year 2000 with month 0
    // and day 0, so a caller that minds must ask `valid` first.
    return {p.year + 2000, p.month, p.day, p.hour, p.minute, p.second};
}
// The answer of RecordTimeRange when no disk has a valid time.
constexpr uint32_t kYear2000 = (0u << 26) | (1u << 22) | (1u << 17);  // 2000-01-01 00:00:00
}  // namespace

int StorageDevices(Call& c)
{
    std::vector<char> reply = scratch(kStorageReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysStorage, reply.data(), static_cast<int>(reply.size()), &got,
                                           c.waitMs);
    if (r < 0) return r;
    // The count is read from the header, so the whole header must have arrived.
    if (got < static_cast<int>(kStorageHead)) {
        CONFIG_LOG(kTraceLength, "invalid buf len. nLen=%d, expValue=%d", got, static_cast<int>(kStorageHead));
        return code(NET_RETURN_DATA_ERROR);
    }
    const uint32_t count = getU32(bytes(reply) + 4);
    // Matches the room in the reply buffer; the loop below indexes `stDisks` by this count.
    if (count > kStorageMax) {
        CONFIG_LOG(kTraceLength, "invalid DevNum: %d", static_cast<int>(count));
        return code(NET_RETURN_DATA_ERROR);
    }
    QX_HARDDISK_STATE all{};
    all.dwDiskNum = count;
    // Stops at the first record that did not arrive completely, while the announced count stays.
    // With a count of 3 and 264 bytes, record 0 ends at 224 and is read; record 1 would end at
    // 304, so it and record 2 stay zero.
    for (uint32_t i = 0; i < count && kStorageHead + kStorageRecord * (i + 1) <= static_cast<uint32_t>(got); ++i) {
        const unsigned char* rec = bytes(reply) + kStorageHead + kStorageRecord * i;
        all.stDisks[i].dwVolume = getU32(rec + kStorageVolumeAt);
        all.stDisks[i].dwFreeSpace = getU32(rec + kStorageFreeAt);
        // The status is a constant, not taken from the record; an entry with status 0 is thus one
        // whose record was missing.
        all.stDisks[i].dwStatus = kStorageActive;
    }
    std::memcpy(c.buffer, &all, sizeof all);
    *c.returned = sizeof all;
    return 0;
}

// Finds the earliest start and the latest end over both periods of each disk. Starts and ends are
// searched independently, so the two results may come from different disks.
int RecordTimeRange(Call& c)
{
    DiskReply d;
    const int r = readDisks(c, d, false);
    if (r < 0) return r;
    uint32_t earliest = kYear2000, latest = kYear2000;
    // The flags let the first valid time replace the 2000-01-01 default. Without `haveStart` the
    // default would stay the earliest, since no valid time is before it.
    bool haveStart = false, haveEnd = false;
    auto start = [&](uint32_t t) {
        if (!valid(t)) return;
        if (!haveStart || order(t) < order(earliest)) earliest = t;
        haveStart = true;
    };
    auto end = [&](uint32_t t) {
        if (!valid(t)) return;
        if (!haveEnd || order(t) > order(latest)) latest = t;
        haveEnd = true;
    };
    if (d.head != 0) {
        for (uint32_t i = 0; i < d.count; ++i) {
            const unsigned char* rec = d.record(i);
            start(getU32(rec + kPeriodStart1));
            end(getU32(rec + kPeriodEnd1));
            // The second pair of times counts just when this word is not zero; otherwise its
            // content must not widen the range.
            if (getU32(rec + kPeriodHasSecond) != 0) {
                start(getU32(rec + kPeriodStart2));
                end(getU32(rec + kPeriodEnd2));
            }
        }
    }
    QXDEV_RECORD_TIME_RANGE range{};
    range.stuStartTime = netTime(earliest);
    range.stuEndTime = netTime(latest);
    std::memcpy(c.buffer, &range, sizeof range);
    *c.returned = sizeof range;
    // The range has been written by now in either case: an unfit reply length gives the caller the
    // default range along with the error.
    return d.head != 0 ? 0 : code(NET_RETURN_DATA_ERROR);
}

int RecordPeriods(Call& c)
{
    DiskReply d;
    const int r = readDisks(c, d, true);
    if (r < 0) return r;
    constexpr int kOne = static_cast<int>(sizeof(QXDEV_DISK_RECORD_PERIOD));
    if (d.head == 0) {
        *c.returned = c.length / kOne * kOne;
        return code(NET_RETURN_DATA_ERROR);
    }
    // The caller's buffer decides how many disks are told; the ones beyond it are dropped without
    // an error, and the returned length shows how many were written.
    const int n = std::min(static_cast<int>(d.count), c.length / kOne);
    for (int i = 0; i < n; ++i) {
        const unsigned char* rec = d.record(static_cast<uint32_t>(i));
        QXDEV_DISK_RECORD_PERIOD p{};
        // The times are converted without a validity test, so an unused one arrives with month 0
        // and day 0.
        p.stuStart1 = netTime(getU32(rec + kPeriodStart1));
        p.stuEnd1 = netTime(getU32(rec + kPeriodEnd1));
        p.bSecondPeriod = getU32(rec + kPeriodHasSecond) != 0 ? 1 : 0;
        // Filled even when there is no second period; `bSecondPeriod` tells the caller whether to
        // use these two.
        p.stuStart2 = netTime(getU32(rec + kPeriodStart2));
        p.stuEnd2 = netTime(getU32(rec + kPeriodEnd2));
        // A temporary disk state, so that the numbers come from the same rule as in DiskStates and
        // both states name a disk alike.
        QX_DISK_STATE numbers{};
        numbering(getU32(rec + kDiskNumbering), numbers);
        p.bDiskNum = numbers.bDiskNum;
        p.bSubareaNum = numbers.bSubareaNum;
        std::memcpy(c.buffer + static_cast<std::ptrdiff_t>(i) * kOne, &p, sizeof p);
    }
    *c.returned = n * kOne;
    return 0;
}

// --- disk strategies ---------------------------------------------------------------

namespace {
constexpr int kStrategyReplySize = 1024;
constexpr int kDiskCountWaitMs = 1000;
constexpr std::size_t kStrategyValue = 256;

// A "Key:value\n" text: the value of `key` after `from` (missing: nullopt,
// and every later key of the chain is missing too).
std::optional<int> chainedNumber(std::string_view text, std::string_view key, std::size_t& from)
{
    // `from` carries the chain: each call goes on where the last value ended. In
    // "Strategy:1\nUplimit:90\nUsed:40\n" the first call yields 1 and leaves `from` at 10, and the
    // next finds "Uplimit:" at 11 and yields 90.
    if (from == std::string_view::npos) return std::nullopt;
    const std::size_t at = text.find(key, from);
    // npos is handed on unchanged through these two lines; adding the key's length to it would
    // wrap to a small, valid-looking position.
    const std::size_t value = at == std::string_view::npos ? at : at + key.size();
    const std::size_t end = value == std::string_view::npos ? value : text.find('\n', value);
    if (end == std::string_view::npos || end - value >= kStrategyValue) {
        from = std::string_view::npos;
        return std::nullopt;
    }
    from = end;
    return std::atoi(std::string(text.substr(value, end - value)).c_str());
}
}  // namespace

int DiskStrategies(Call& c)
{
    constexpr int kOne = static_cast<int>(sizeof(QXDEV_DISK_STRATEGY));
    // The buffer must be a whole number of records. This also rules out a negative length before
    // the division below.
    if (c.length <= 0 || c.length % kOne != 0) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d", c.length, kOne);
        return code(NET_ILLEGAL_PARAM);
    }
    char disks[kRaw37Size] = {};
    int got = 0;
    // The disk count comes from another state of this module: SystemInfo37 fills the 256 bytes,
    // and the first byte is taken as the count.
    const int r = c.config.QueryDevState(c.device, QX_DEVSTATE_SYSINFO37, disks, kRaw37Size, &got, kDiskCountWaitMs, 0);
    if (r < 0) return r;
    // Read as unsigned, so a count above 127 does not turn negative. With no disks the loop is
    // skipped, and the call succeeds with a returned length of 0.
    const int n = std::min(c.length / kOne, static_cast<int>(static_cast<unsigned char>(disks[0])));
    std::vector<char> reply = scratch(kStrategyReplySize + 1);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    for (int i = 0; i < n; ++i) {
        // Clears the reply of the disk before, so that its text cannot be taken for this disk's.
        std::fill(reply.begin(), reply.end(), 0);
        got = 0;
        const int q = c.config.QuerySystemInfo(c.device, kSysStrategy, reply.data(), kStrategyReplySize, &got,
                                               c.waitMs, i);
        // One failing disk fails the call. The length is set to 0 because records of earlier disks
        // may already be in the caller's buffer and must not count.
        if (q < 0) {
            *c.returned = 0;
            return q;
        }
        if (got <= 0) {
            CONFIG_LOG(kTraceEmpty, "empty response data.");
            return code(NET_RETURN_DATA_ERROR);
        }
        const std::string_view text(reply.data(), static_cast<std::size_t>(std::min(got, kStrategyReplySize)));
        std::size_t from = 0;
        QXDEV_DISK_STRATEGY s{};
        // The three calls must keep this order, since the chain goes forward. If "Uplimit:" is
        // missing, "Used:" is not found either, and both members are 0.
        s.nStrategy = chainedNumber(text, "Strategy:", from).value_or(0);
        s.nUplimit = chainedNumber(text, "Uplimit:", from).value_or(0);
        s.nUsed = chainedNumber(text, "Used:", from).value_or(0);
        std::memcpy(c.buffer + static_cast<std::ptrdiff_t>(i) * kOne, &s, sizeof s);
    }
    *c.returned = n * kOne;
    return 0;
}

int SystemInfo39(Call& c)
{
    // The query may fill 512 bytes, but the caller gets 1024: the second half is the zero fill of
    // `scratch`. The caller's buffer must hold the full 1024.
    constexpr int kReply = 512;
    constexpr int kArea = 1024;
    std::vector<char> area = scratch(kArea);
    if (area.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysRaw39, area.data(), kReply, &got, c.waitMs);
    if (r < 0) return r;
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    std::memcpy(c.buffer, area.data(), kArea);
    *c.returned = kArea;
    return 0;
}

// --- tests and SMART ----------------------------------------------------------------

namespace {
constexpr int kTestReplySize = 32;
constexpr int kTestResultByte = 9;
constexpr int kSysSmart = 34;
constexpr std::size_t kSmartReplySize = 10240;
constexpr int kSmartDevice = 248;
constexpr int kSmartRecord = 208;

// The test of `kind` (with an input for kind 3): the signed result byte.
int runTest(Call& c, int kind, const unsigned char* input, int32_t& result)
{
    // Shared by DeviceTest's three kinds. `result` is written on success alone. As the buffer is
    // zeroed, a reply that ends before byte 9 gives 0.
    std::vector<char> reply = scratch(kTestReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QueryTestFunInfo(c.device, kind, reply.data(), static_cast<int>(reply.size()), &got, input,
                                            c.waitMs);
    if (r < 0) return r;
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    // The cast keeps the sign: 0xFF is reported as -1, not 255.
    result = static_cast<int8_t>(reply[kTestResultByte]);
    return 0;
}
}  // namespace

int DeviceTest(Call& c)
{
    // This kind takes its input from the caller's buffer, which must hold a filled record. The
    // record is copied, gets its result and is copied back, so the input returns unchanged; a
    // failed test leaves the buffer as it was.
    if (c.type == QX_DEVSTATE_TEST3) {
        QXDEV_TEST_RESULT_EX t{};
        std::memcpy(&t, c.buffer, sizeof t);
        const int r = runTest(c, 3, t.byInput, t.result);
        if (r < 0) return r;
        std::memcpy(c.buffer, &t, sizeof t);
        *c.returned = sizeof t;
        return 0;
    }
    QXDEV_TEST_RESULT t{};
    const int r = runTest(c, c.type == QX_DEVSTATE_TEST1 ? 1 : 2, nullptr, t.result);
    if (r < 0) return r;
    std::memcpy(c.buffer, &t, sizeof t);
    *c.returned = sizeof t;
    return 0;
}

int DiskSmart(Call& c)
{
    std::vector<char> reply = scratch(kSmartReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    const auto* in = reinterpret_cast<const unsigned char*>(c.buffer);
    // The parameter is a little-endian number in the caller's first two bytes: 05 01 means 0x0105
    // = 261. It has to be read before the result overwrites the buffer.
    const int param = (in[1] << 8) | in[0];
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysSmart, reply.data(), static_cast<int>(reply.size()), &got,
                                           c.waitMs, param);
    if (r < 0) return r;
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    // The reply must be the device part and whole SMART records: 664 bytes are 248 + 2 * 208 and
    // pass, while 700 are refused.
    if (got < kSmartDevice || (got - kSmartDevice) % kSmartRecord != 0) {
        CONFIG_LOG(kTraceLength, "invalid buf len. nRetLen=%d, nDevLen=%d, nSmartLen=%d", got, kSmartDevice,
                   kSmartRecord);
        return code(NET_RETURN_DATA_ERROR);
    }
    // The record holds 30 SMART records: more are not copied.
    auto smart = std::make_unique<QXDEV_DISK_SMART>();
    // Starts from the caller's record, so whatever the reply does not fill, such as the places of
    // missing SMART records, keeps the caller's content.
    std::memcpy(smart.get(), c.buffer, sizeof *smart);
    std::memcpy(smart->byDevice, reply.data(), kSmartDevice);
    const int records = std::min((got - kSmartDevice) / kSmartRecord, QX_SMART_RECORDS);
    std::memcpy(smart->bySmart, reply.data() + kSmartDevice, static_cast<std::size_t>(records) * kSmartRecord);
    std::memcpy(c.buffer, smart.get(), sizeof *smart);
    *c.returned = sizeof *smart;
    return 0;
}

// --- burners and the server test ------------------------------------------------------

namespace {
constexpr int kSysBurners = 6;
constexpr int kBurnerReplySize = 6144;
constexpr int kBurnerRecord = 192;
constexpr int kBurnerNameAt = 8;
constexpr int kBurnerValuesAt = 40;
constexpr int kMaxBurners = 32;
constexpr int kServerTestKind = 4;
constexpr int kServerTestReply = 128;
constexpr int kTestPayload = 376;  // what the test request carries
constexpr uint32_t kMessageMax = 126;
}  // namespace

int Burners(Call& c)
{
    std::vector<char> reply = scratch(kBurnerReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysBurners, reply.data(), kBurnerReplySize, &got, c.waitMs);
    if (r < 0) return r;
    // An empty reply is valid here and means no burners, unlike in the states that treat it as a
    // data error. The limit of 32 keeps the loop inside `stuDevs`; 384 bytes are two records.
    if (got < 0 || got % kBurnerRecord != 0 || got / kBurnerRecord > kMaxBurners) return code(NET_RETURN_DATA_ERROR);
    _QX_BURNING_DEVINFO info{};
    info.nDevNum = got / kBurnerRecord;
    for (int i = 0; i < info.nDevNum; ++i) {
        const unsigned char* rec = bytes(reply) + kBurnerRecord * i;
        QX_BURNING_DEV& d = info.stuDevs[i];
        std::memcpy(d.szName, rec + kBurnerNameAt, sizeof d.szName);
        d.emType = getU32(rec + kBurnerValuesAt);
        d.emBus = getU32(rec + kBurnerValuesAt + 4);
        d.dwTotalSpace = getU32(rec + kBurnerValuesAt + 8);
        d.dwRemainSpace = getU32(rec + kBurnerValuesAt + 12);
    }
    std::memcpy(c.buffer, &info, sizeof info);
    *c.returned = sizeof info;
    return 0;
}

int ServerTest(Call& c)
{
    auto t = std::make_unique<QXDEV_SERVER_TEST>();
    std::memcpy(t.get(), c.buffer, sizeof *t);
    // Reads no further than the member's own size, so a text that fills its array without a
    // terminator is still taken correctly.
    auto field = [](const char* s, std::size_t n) { return std::string(s, ::strnlen(s, n)); };
    const std::string text = "Protocol:" + field(t->szProtocol, sizeof t->szProtocol) + "\r\nAddress:" +
                             field(t->szAddress, sizeof t->szAddress) + "\r\nPort:" + std::to_string(t->dwPort) +
                             "\r\nHostName:" + field(t->szHostName, sizeof t->szHostName) + "\r\nUserName:" +
                             field(t->szUserName, sizeof t->szUserName) + "\r\nPassword:" +
                             field(t->szPassword, sizeof t->szPassword) + "\r\n";
    // The device layer sends at most 376 bytes of the text: a longer one
    // would test a cut password or host name in place of the caller's, and
    // report that as the caller's result. It is refused instead.
    if (text.size() >= static_cast<std::size_t>(kTestPayload)) return code(NET_ILLEGAL_PARAM);
    // The text is shorter than the payload, so at least one zero byte follows it.
    unsigned char payload[kTestPayload] = {};
    std::memcpy(payload, text.data(), text.size());
    // Clears the outcome members that came in with the caller's record, so old values are not
    // mistaken for this test's. `t` is a copy: when the query fails, the caller's buffer is
    // unchanged.
    t->result = 0;
    std::memset(t->reserved, 0, sizeof t->reserved);
    t->szMessage[0] = '\0';
    std::vector<char> reply = scratch(kServerTestReply);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QueryTestFunInfo(c.device, kServerTestKind, reply.data(), kServerTestReply, &got, payload,
                                            c.waitMs);
    if (r < 0) return r;
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    t->result = static_cast<int8_t>(reply[kTestResultByte]);
    // The header's word at offset 4 gives the length of the message behind the header. If it fails
    // the test below, the result is still reported, with an empty message.
    const uint32_t body = getU32(bytes(reply) + 4);
    // The message is copied only as far as the packet received reaches: a
    // body length beyond it would read past the 128-byte reply.
    if (body >= 1 && body <= kMessageMax && kReplyHeader + body <= static_cast<uint32_t>(got)) {
        std::memcpy(t->szMessage, reply.data() + kReplyHeader, body);
        t->szMessage[body] = '\0';
    }
    std::memcpy(c.buffer, t.get(), sizeof *t);
    *c.returned = sizeof *t;
    return 0;
}

}  // namespace devstate

// Fills the list from the device's reply or with one default format, and in both cases stores a
// mask of the formats on the device. A failed query is not passed on; errors come just from a bad
// handle, a null list or lack of memory.
int CDevConfig::GetDevTalkFormatList(afk_device_s* device, QXDEV_TALKFORMAT_LIST* list, int waitMs)
{
    using namespace devstate;
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (list == nullptr) return code(NET_ILLEGAL_PARAM);
    std::memset(list, 0, sizeof *list);
    std::vector<char> reply = scratch(kTalkReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = QuerySystemInfo(device, kSysTalkFormats, reply.data(), static_cast<int>(reply.size()), &got, waitMs);
    uint32_t mask = 0;
    const auto length = static_cast<uint32_t>(std::max(got, 0));
    // Takes any failure, a short header and a broken record alike as "not told". A header with no
    // records passes this test: the list is then empty and the mask 0.
    if (r < 0 || length < kTalkHead || (length - kTalkHead) % kTalkRecordSize != 0) {
        // A device that does not tell its formats talks the default one.
        list->nFormatNum = 1;
        list->type[0].encodeType = 0;
        list->type[0].nAudioBit = kDefaultTalkBits;
        list->type[0].dwSampleRate = kDefaultTalkRate;
        // Bit 0, for the encode type 0 set above, as the other branch would compute it.
        mask = 1;
    } else {
        const int declared = static_cast<unsigned char>(reply[0]);
        // The smallest of the records received, the declared number and the list's limit. A reply
        // of 176 bytes that declares 5 formats has (176 - 32) / 72 = 2 records, so 2 are listed.
        const int n = std::min({static_cast<int>((length - kTalkHead) / kTalkRecordSize), declared, kTalkMaxFormats});
        list->nFormatNum = n;
        for (int i = 0; i < n; ++i) {
            const unsigned char* rec = bytes(reply) + kTalkHead + kTalkRecordSize * static_cast<uint32_t>(i);
            QXDEV_TALKDECODE_INFO& f = list->type[i];
            f.encodeType = rec[0] | (rec[1] << 8);
            f.nAudioBit = rec[2] | (rec[3] << 8);
            f.dwSampleRate = getU32(rec + 4);
            // One bit for each encode type: types 0 and 2 give 0b101 = 5. A type of 32 or more
            // stays in the list but has no bit, since shifting that far is undefined.
            if (f.encodeType < 32) mask |= 1u << f.encodeType;
        }
    }
    // Runs after both branches, so the device's stored mask matches the list just handed out.
    device->set_info(device, DeviceInfo::CoreValue11, &mask);
    return 0;
}

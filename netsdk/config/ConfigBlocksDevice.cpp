// The configuration blocks of the device as a whole: attributes (command 1:
// system information 1, 7, 8, 11, blocks 0, 210 and 16, the video
// standards), preview (4, block 12), the clock write (8), automatic
// maintenance (10, block 18), the video matrix (11, block 30 text), the
// transfer (18, block 133 text) and download strategies (19, block 42 text).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#include <strings.h>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/transport/platform/SdkConfigText.h"

using namespace devconfig;

namespace {

// Configuration types and system-information types these blocks use.
enum BlockType : int {
    kBlockGeneral = 0,
    kBlockPreview = 12,
    kBlockEncodePower = 16,
    kBlockMaintenance = 18,
    kBlockMatrix = 30,
    kBlockDownload = 42,
    kBlockTransfer = 133,
    kBlockEncodeCaps = 210,
};
// Of these queries, GetDevConfig_DevCfg fails only when kInfoAttribute does; serial, version and
// type text are optional and leave their members as they were.
enum SystemInfo : int {
    kInfoAttribute = 1,
    kInfoSerial = 7,
    kInfoVersion = 8,
    kInfoTypeText = 11,
};

constexpr int kAttributeSize = 32;
constexpr int kSystemTextSize = 32;
constexpr int kGeneralSize = 22;
constexpr int kEncodeMasksSize = 8;
constexpr int kStreamCapsBuffer = 8320;
// A shorter parameter 1 reply of block 210 is treated like a failed query, so the stream
// capability falls back to 1.
constexpr int kStreamCapsMinimum = 9;
constexpr int kEncodePowerSize = 8;
constexpr int kPreviewSize = 32;
constexpr int kMaintenanceSize = 24;
constexpr int kMatrixParam = 1;
constexpr int kMatrixReadBuffer = 512;
constexpr int kMatrixWriteBuffer = 1024;
constexpr int kStrategyBuffer = 500;
constexpr int kStandardsBuffer = 512;
// Longest value accepted after the key: 63 characters pass, while 64 end the search.
constexpr int kStandardValueMax = 63;
constexpr uint32_t kStandardPal = 1u << 0;
constexpr uint32_t kStandardNtsc = 1u << 1;
constexpr int kNoEncodeBlocksA = 26;  // device types without blocks 210 and 16
constexpr int kNoEncodeBlocksB = 51;

// Gives a member's byte offset within the record. A row reads as: offset in the device block, byte
// count, offset in the record, conversion.
#define AT(rec, member) static_cast<uint32_t>(offsetof(rec, member))

// The attribute reply (system information 1): counts, one byte each.
constexpr FieldRow kAttributeRows[] = {
    {2, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byVideoCaptureNum), Conv::UInt},
    {3, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byAudioCaptureNum), Conv::UInt},
    {26, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byTalkInChanNum), Conv::UInt},
    {27, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byTalkOutChanNum), Conv::UInt},
    {25, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byDecodeChanNum), Conv::UInt},
    {4, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byAlarmInNum), Conv::UInt},
    {5, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byAlarmOutNum), Conv::UInt},
    {7, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byNetIONum), Conv::UInt},
    {8, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byUsbIONum), Conv::UInt},
    {6, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byIdeIONum), Conv::UInt},
    {9, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byComIONum), Conv::UInt},
    {10, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byLPTIONum), Conv::UInt},
    {28, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byVgaIONum), Conv::UInt},
    {11, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byMatrixOutNum), Conv::UInt},
    {18, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stVersion.dwWebVersion), Conv::UInt},
};
// Attribute bytes of the software version and its build date.
constexpr int kAttrVersionMajor = 0;
constexpr int kAttrVersionMinor = 1;
// The year takes two bytes, 12 and 13, low byte first; month and day follow as single bytes.
constexpr int kAttrBuildYear = 12;
constexpr int kAttrBuildMonth = 14;
constexpr int kAttrBuildDay = 15;

// The general block (block 0): the only bytes a write changes.
constexpr FieldRow kGeneralRows[] = {
    {8, 2, AT(QXDEV_SYSTEM_ATTR_CFG, wDevNo), Conv::UInt},
    {10, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byVideoStandard), Conv::UInt},
    {11, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byLanguage), Conv::UInt},
    {12, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byOverWrite), Conv::UInt},
    {13, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byRecordLen), Conv::UInt},
    {15, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byDateFormat), Conv::UInt},
    {16, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byDateSprtr), Conv::UInt},
    {17, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byTimeFmt), Conv::UInt},
    {18, 1, AT(QXDEV_SYSTEM_ATTR_CFG, byDSTEnable), Conv::UInt},
};

// Block 210 parameter 0, parameter 1 and block 16.
constexpr FieldRow kEncodeMaskRows[] = {
    {0, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwEncodeModeMask), Conv::UInt},
    {4, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask), Conv::UInt},
};
// Nine 32-bit values, so the first 36 bytes of the reply matter here although the buffer offered
// to the device is far larger.
constexpr FieldRow kStreamCapRows[] = {
    {0, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwStreamCap), Conv::UInt},
    {4, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[0]), Conv::UInt},
    {8, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[1]), Conv::UInt},
    {12, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[2]), Conv::UInt},
    {16, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[3]), Conv::UInt},
    {20, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[4]), Conv::UInt},
    {24, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[5]), Conv::UInt},
    {28, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[6]), Conv::UInt},
    {32, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwImageSizeMask_Assi[7]), Conv::UInt},
};
constexpr FieldRow kEncodePowerRows[] = {
    {0, 4, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.dwMaxEncodePower), Conv::UInt},
    {4, 2, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.wMaxSupportChannel), Conv::UInt},
    {6, 2, AT(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap.wChannelMaxSetSync), Conv::UInt},
};
// Stands in for dwMaxEncodePower when block 16 cannot be read at its full length, so a caller must
// not take it for a measured figure.
constexpr uint32_t kNoEncodePower = 0xFFFFFFFF;

// Takes 31 of the 32 bytes of the text buffer; the last one is left out of the decoded member.
constexpr FieldRow kSerialRows[] = {{0, 31, AT(QXDEV_SYSTEM_ATTR_CFG, szDevSerialNo), Conv::Text}};
constexpr FieldRow kTypeTextRows[] = {{0, 31, AT(QXDEV_SYSTEM_ATTR_CFG, szDevType), Conv::Text}};

constexpr FieldRow kPreviewRows[] = {{0, 1, AT(QXDEV_PREVIEW_CFG, byPreviewCode), Conv::Low7}};

// These rows serve both directions: a row added here is decoded on read and also sent on write.
constexpr FieldRow kMaintenanceRows[] = {
    {8, 1, AT(QXDEV_AUTOMT_CFG, byAutoRebootDay), Conv::UInt},
    {9, 1, AT(QXDEV_AUTOMT_CFG, byAutoRebootTime), Conv::UInt},
    {10, 1, AT(QXDEV_AUTOMT_CFG, byFileHoldTime), Conv::UInt},
};

#undef AT

// Views a buffer as the byte span DecodeFields takes. T is deduced so that arrays and plain
// pointers both work, which is why the length comes separately. The span owns nothing and must not
// outlive the buffer, and a negative length would turn into a huge size.
template <typename T>
std::span<const unsigned char> bytes(const T& block, int length)
{
    return {reinterpret_cast<const unsigned char*>(block), static_cast<std::size_t>(length)};
}

int emptyError()
{
    CONFIG_LOG(kTraceEmpty, "empty response data.");
    return code(NET_RETURN_DATA_ERROR);
}

// Logs the size that could not be allocated and returns the error code, so a caller can return the
// result directly.
int memoryError(int size)
{
    CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", size);
    return code(NET_SYSTEM_ERROR);
}

// The video standards the device names in "SupportItem:" lines of its text:
// each value runs from the key to the next "\r\n" and is shorter than 64
// bytes. Without a first such value, and at any other name, both standards.
uint32_t videoStandards(std::string_view text)
{
    static constexpr std::string_view kKey = "SupportItem:";
    // Finds the next key at or after `from`, stores its value and returns where the value starts,
    // or npos when there is no further usable one. In "SupportItem:PAL\r\nSupportItem:NTSC\r\n"
    // the first call returns 12 with PAL; the second, from 12, finds the key at 17 and returns 29
    // with NTSC.
    auto next = [&](std::size_t from, std::string_view& value) {
        const std::size_t at = text.find(kKey, from);
        if (at == std::string_view::npos) return std::string_view::npos;
        const std::size_t start = at + kKey.size();
        const std::size_t end = text.find("\r\n", start);
        // A value without a closing "\r\n", or one that is too long, ends the whole search: later
        // values are not looked at, and the mask gathered so far stands.
        if (end == std::string_view::npos || end - start > kStandardValueMax) return std::string_view::npos;
        value = text.substr(start, end - start);
        return start;
    };
    std::string_view value;
    std::size_t at = next(0, value);
    // No usable value at all is taken as no restriction. Returning an empty mask here would tell
    // the caller that the device supports no standard.
    if (at == std::string_view::npos) return kStandardPal | kStandardNtsc;
    uint32_t mask = 0;
    // The start of a value lies beyond the key just found, so each pass searches further on and
    // the loop ends. The two names above give 1 | 2 = 3.
    while (at != std::string_view::npos) {
        // strcasecmp needs a terminating zero, which a view into the middle of the text does not
        // have, hence the copy.
        const std::string v(value);
        if (::strcasecmp(v.c_str(), "PAL") == 0) mask |= kStandardPal;
        else if (::strcasecmp(v.c_str(), "NTSC") == 0) mask |= kStandardNtsc;
        else return kStandardPal | kStandardNtsc;
        at = next(at, value);
    }
    // The mask is not zero here: the loop ran at least once, and a pass that set no bit has
    // already returned both standards.
    return mask;
}

// For these two device types the attribute read skips blocks 210 and 16, so the members of
// stDspEncodeCap those blocks fill stay zero.
bool withoutEncodeBlocks(afk_device_s* device)
{
    const int t = device->type(device);
    return t == kNoEncodeBlocksA || t == kNoEncodeBlocksB;
}

}  // namespace

// Reads one block that must be exactly `expected` bytes long.
static int readExact(CDevConfig& c, afk_device_s* device, int type, int param, unsigned char* block, int expected,
                     int waitMs)
{
    // `expected` is both the capacity offered to the query and the length demanded of the reply,
    // so `block` must have room for that many bytes. A query error is passed on unchanged; a
    // successful query with another length becomes a LengthError. The bytes may already be in
    // `block` by then, so callers decode only after checking the result.
    int got = 0;
    const int r = c.QueryConfig(device, type, param, reinterpret_cast<char*>(block), expected, &got, waitMs);
    if (r < 0) return r;
    return got == expected ? 0 : LengthError(got, expected);
}

// Gathers one record from several queries. The attribute reply, block 0 and, where the device type
// has it, parameter 0 of block 210 are required, and their failure ends the read. The other
// queries have fallbacks. An error can leave `cfg` partly filled, which ReadDeviceBlock hides by
// reading into a local record first.
int CDevConfig::GetDevConfig_DevCfg(afk_device_s* device, QXDEV_SYSTEM_ATTR_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // Clearing first gives the optional members a defined value, because a failed optional query
    // below simply leaves them alone.
    cfg = {};
    cfg.dwSize = sizeof cfg;

    unsigned char attr[kAttributeSize] = {};
    int got = 0;
    int r = QuerySystemInfo(device, kInfoAttribute, reinterpret_cast<char*>(attr), sizeof attr, &got, waitMs);
    if (r < 0) return r;
    if (got != kAttributeSize) return LengthError(got, kAttributeSize);
    // Major goes into the high half and minor into the low half: bytes 3 and 2 give 0x00030002.
    // This is the preliminary version, kept unless the version text below can be parsed.
    cfg.stVersion.dwSoftwareVersion = (static_cast<uint32_t>(attr[kAttrVersionMajor]) << 16) | attr[kAttrVersionMinor];
    // Packs the year into the upper 16 bits, then month and day into one byte each. Bytes 0x34,
    // 0x12 for the year with month 5 and day 6 give 0x12340506.
    cfg.stVersion.dwSoftwareBuildDate = (static_cast<uint32_t>(attr[kAttrBuildYear] | (attr[kAttrBuildYear + 1] << 8))
                                         << 16) |
                                        (static_cast<uint32_t>(attr[kAttrBuildMonth]) << 8) | attr[kAttrBuildDay];
    DecodeFields(kAttributeRows, bytes(attr, sizeof attr), &cfg);
    // The type comes from the device object, not from the reply, and is cut to its low byte: 300
    // would be stored as 44.
    cfg.byDevType = static_cast<uint8_t>(device->type(device));

    char text[kSystemTextSize] = {};
    // The version text takes precedence over the two attribute bytes, but only when the query
    // succeeds and ParseVersionString returns 0.
    if (QuerySystemInfo(device, kInfoVersion, text, sizeof text, &got, waitMs) >= 0) {
        unsigned version = 0;
        if (ParseVersionString(text, got, &version) == 0) cfg.stVersion.dwSoftwareVersion = version;
    }
    // The buffer is shared by three text queries and decoded at its full size, not at the received
    // length. Without clearing it, the tail of the version text could end up behind a short serial
    // number.
    std::memset(text, 0, sizeof text);
    if (QuerySystemInfo(device, kInfoSerial, text, sizeof text, &got, waitMs) >= 0)
        DecodeFields(kSerialRows, bytes(text, sizeof text), &cfg);

    unsigned char general[kGeneralSize] = {};
    // From here a failure is again fatal, even though the attributes and version have already been
    // stored in `cfg`.
    r = readExact(*this, device, kBlockGeneral, 0, general, kGeneralSize, waitMs);
    if (r < 0) return r;
    DecodeFields(kGeneralRows, bytes(general, sizeof general), &cfg);

    // Asking for these blocks is skipped by device type because the first query below is required:
    // an error from it would fail the whole attribute read.
    if (!withoutEncodeBlocks(device)) {
        unsigned char masks[kEncodeMasksSize] = {};
        r = readExact(*this, device, kBlockEncodeCaps, 0, masks, kEncodeMasksSize, waitMs);
        if (r < 0) return r;
        DecodeFields(kEncodeMaskRows, bytes(masks, sizeof masks), &cfg);

        // The nothrow form turns a failed allocation into an error code instead of an exception,
        // and the trailing () zeroes the buffer.
        std::unique_ptr<char[]> caps(new (std::nothrow) char[kStreamCapsBuffer]());
        if (!caps) return memoryError(kStreamCapsBuffer);
        // The span covers just the `got` bytes received, so the rows are decoded against the real
        // reply length and not the buffer size. A failed or short reply is not an error; it
        // reports a stream capability of 1 and leaves the assistant size masks at zero.
        if (QueryConfig(device, kBlockEncodeCaps, 1, caps.get(), kStreamCapsBuffer, &got, waitMs) >= 0 &&
            got >= kStreamCapsMinimum)
            DecodeFields(kStreamCapRows, bytes(caps.get(), got), &cfg);
        else
            cfg.stDspEncodeCap.dwStreamCap = 1;

        unsigned char power[kEncodePowerSize] = {};
        // Both a failed query and a length other than 8 lead to the defaults, so the three members
        // come either all from the device or all from the fallback.
        if (QueryConfig(device, kBlockEncodePower, 0, reinterpret_cast<char*>(power), sizeof power, &got, waitMs) >=
                0 &&
            got == kEncodePowerSize) {
            DecodeFields(kEncodePowerRows, bytes(power, sizeof power), &cfg);
        } else {
            cfg.stDspEncodeCap.dwMaxEncodePower = kNoEncodePower;
            cfg.stDspEncodeCap.wMaxSupportChannel = 1;
            cfg.stDspEncodeCap.wChannelMaxSetSync = 0;
        }
    }

    char standards[kStandardsBuffer] = {};
    got = 0;
    // The size passed is one less than the buffer, which keeps a zero byte behind the longest text
    // the query is offered room for.
    const int s = m_host->TextQuery(device, TextRequest::VideoOutNamesQuery, nullptr, standards, sizeof standards - 1,
                                    &got, waitMs);
    // A failed query and an empty text both count as support for PAL and NTSC. Otherwise the text
    // is measured up to its first zero byte and searched for names. This runs for the device types
    // without encode blocks too.
    cfg.stDspEncodeCap.dwVideoStandardMask =
        s < 0 || standards[0] == '\0' ? (kStandardPal | kStandardNtsc)
                                      : videoStandards(std::string_view(standards, ::strnlen(standards, sizeof standards)));

    // Cleared for the same reason as before the serial number: the type text is decoded from the
    // full buffer.
    std::memset(text, 0, sizeof text);
    if (QuerySystemInfo(device, kInfoTypeText, text, sizeof text, &got, waitMs) >= 0)
        DecodeFields(kTypeTextRows, bytes(text, sizeof text), &cfg);
    return 0;
}

// Changes block 0 by reading it, overlaying the members in kGeneralRows and writing it back. Other
// members of the record, such as the channel counts or the versions, are not sent.
int CDevConfig::SetDevConfig_DevCfg(afk_device_s* device, const QXDEV_SYSTEM_ATTR_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // Taken before the read and held until the function returns, so that read, change and write
    // form one step among users of this lock. Locking only around the write would let a change
    // made in between be overwritten with older bytes.
    DeviceLock lock = LockDevice(device);
    unsigned char general[kGeneralSize] = {};
    const int r = readExact(*this, device, kBlockGeneral, 0, general, kGeneralSize, waitMs);
    if (r < 0) return r;
    // Bytes 0 to 7, 14 and 19 to 21 have no row and go back exactly as the device delivered them,
    // which is why the block has to be read first.
    EncodeFields(kGeneralRows, cfg, general);
    return SetupConfig(device, kBlockGeneral, 0, reinterpret_cast<const char*>(general), kGeneralSize, waitMs);
}

int CDevConfig::GetDevConfig_PreviewCfg(afk_device_s* device, QXDEV_PREVIEW_CFG& cfg, int waitMs)
{
    cfg = {};
    cfg.dwSize = sizeof cfg;
    unsigned char block[kPreviewSize] = {};
    // The reply must be exactly 32 bytes although a single byte of it is decoded; another length
    // is an error and leaves `cfg` with just its size set.
    const int r = readExact(*this, device, kBlockPreview, 0, block, kPreviewSize, waitMs);
    if (r < 0) return r;
    DecodeFields(kPreviewRows, bytes(block, sizeof block), &cfg);
    return 0;
}

int CDevConfig::SetDevConfig_PreviewCfg(afk_device_s* device, const QXDEV_PREVIEW_CFG* cfg, int waitMs)
{
    // The null test comes first so that IsDeviceValid is not called with a null device. A null
    // `cfg` is reported as an invalid handle as well, unlike in SetDevConfig_DevCfg.
    if (device == nullptr || !m_host->IsDeviceValid(device) || cfg == nullptr) return code(NET_INVALID_HANDLE);
    // The device takes this block whole: only the preview code is set.
    unsigned char block[kPreviewSize] = {};
    // Unlike block 0, this block is not read beforehand: bytes 1 to 31 are written as zero.
    EncodeFields(kPreviewRows, cfg, block);
    return SetupConfig(device, kBlockPreview, 0, reinterpret_cast<const char*>(block), kPreviewSize, waitMs);
}

// This command has no row in kDeviceBlockCommands, so FindDeviceBlockCommand does not lead here.
// After the checks, SetupDeviceTime does the work and its result is returned as it is.
int CDevConfig::SetDevConfig_Devtime(afk_device_s* device, const NET_TIME* time, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device) || time == nullptr) return code(NET_INVALID_HANDLE);
    return SetupDeviceTime(device, time, waitMs);
}

int CDevConfig::GetDevConfig_AutoMtCfg(afk_device_s* device, QXDEV_AUTOMT_CFG& cfg, int waitMs)
{
    cfg = {};
    cfg.dwSize = sizeof cfg;
    unsigned char block[kMaintenanceSize] = {};
    const int r = readExact(*this, device, kBlockMaintenance, 0, block, kMaintenanceSize, waitMs);
    if (r < 0) return r;
    // Bytes 8, 9 and 10 of the 24 are decoded; the rest of the block is dropped.
    DecodeFields(kMaintenanceRows, bytes(block, sizeof block), &cfg);
    return 0;
}

int CDevConfig::SetDevConfig_AutoMtCfg(afk_device_s* device, const QXDEV_AUTOMT_CFG* cfg, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device) || cfg == nullptr) return code(NET_INVALID_HANDLE);
    // The device takes this block whole: only the three members are set.
    unsigned char block[kMaintenanceSize] = {};
    // Bytes 0 to 7 and 11 to 23 are sent as zero, not as the device last reported them.
    EncodeFields(kMaintenanceRows, cfg, block);
    return SetupConfig(device, kBlockMaintenance, 0, reinterpret_cast<const char*>(block), kMaintenanceSize, waitMs);
}

// Reads the matrix as text: records joined by "&&", fields within a record by "::". The result
// goes straight into the caller's structure, so when a later entry is refused, the count and the
// earlier records are already there.
int CDevConfig::GetDevConfig_VdMtrxCfg(afk_device_s* device, QXDEV_VIDEO_MATRIX_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    *cfg = {};
    cfg->dwSize = sizeof *cfg;
    char text[kMatrixReadBuffer] = {};
    int got = 0;
    const int r = QueryConfig(device, kBlockMatrix, kMatrixParam, text, sizeof text, &got, waitMs);
    if (r < 0) return r;
    // A successful query with no bytes gets its own logged error, which distinguishes it from a
    // malformed text, reported as -1 below.
    if (got == 0) return emptyError();
    // The entries, trimmed of blanks; an empty text cannot be split.
    const std::vector<std::string> entries = SplitWords(std::string(text, ::strnlen(text, static_cast<std::size_t>(got))), "&&");
    // Checked before the loop because the entry index is used directly as an index into stMatrix.
    if (entries.empty() || entries.size() > QX_MAX_VIDEO_MATRIX) return -1;
    cfg->nMatrixCount = static_cast<int32_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // One blank entry, as between two adjacent separators, rejects the whole text instead of
        // being skipped, since skipping would shift the records that follow.
        if (entries[i].empty()) return -1;
        // Fields: position (not read: records follow the entries' order),
        // nValueA, bEnable, nValueB.
        int32_t fields[4] = {};
        std::string_view rest = entries[i];
        // "0::5::1::3" gives nValueA 5, bEnable 1 and nValueB 3. The array starts zeroed, so a
        // short entry such as "0::5" leaves the missing fields at 0, and anything after the fourth
        // field is ignored.
        for (int f = 0; f < 4 && !rest.empty(); ++f) {
            const std::size_t sep = rest.find("::");
            // Without a further separator `sep` is npos and substr takes the whole remainder. The
            // copy gives atoi its terminating zero; text that is not a number yields 0.
            fields[f] = std::atoi(std::string(rest.substr(0, sep)).c_str());
            // An empty view after the last field ends the loop; otherwise the two characters of
            // "::" are skipped.
            rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 2);
        }
        QX_VIDEO_MATRIX_ITEM& item = cfg->stMatrix[i];
        item.nValueA = fields[1];
        // Any nonzero number counts as enabled and is stored as 1.
        item.bEnable = fields[2] != 0 ? 1 : 0;
        item.nValueB = fields[3];
    }
    return 0;
}

int CDevConfig::SetDevConfig_VdMtrxCfg(afk_device_s* device, const QXDEV_VIDEO_MATRIX_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // An empty matrix is refused without contacting the device, so this call cannot be used to
    // clear the matrix.
    if (cfg->nMatrixCount <= 0) return -1;
    // More records than the structure holds are refused, not read past it.
    if (cfg->nMatrixCount > QX_MAX_VIDEO_MATRIX) return code(NET_ILLEGAL_PARAM);
    std::string text;
    for (int i = 0; i < cfg->nMatrixCount; ++i) {
        const QX_VIDEO_MATRIX_ITEM& item = cfg->stMatrix[i];
        if (i > 0) text += "&&";
        // The index is written as the position, which fits the reader's rule that records follow
        // the order of entries. Two records with values 5, 1, 3 and 2, 0, 4 become
        // "0::5::1::3&&1::2::0::4".
        text += std::to_string(i) + "::" + std::to_string(item.nValueA) + "::" + std::to_string(item.bEnable) +
                "::" + std::to_string(item.nValueB);
    }
    // At most 1023 characters are sent. The limit applies to the finished text, so whether a given
    // count fits depends on how long the numbers are.
    if (text.size() >= kMatrixWriteBuffer) return code(NET_ILLEGAL_PARAM);
    // The length passed is that of the text alone, without a terminating zero.
    return SetupConfig(device, kBlockMatrix, kMatrixParam, text.data(), static_cast<int>(text.size()), waitMs);
}

namespace {

// The strategy texts (blocks 133 and 42): read, parsed with the device
// layer's text routines; built and written.
template <typename Cfg, typename Parse>
int readStrategy(CDevConfig& c, afk_device_s* device, int type, Cfg& cfg, int waitMs, Parse parse)
{
    // Cleared whole, padding included (an assignment of {} need not clear
    // it): the record is handed on byte for byte.
    std::memset(&cfg, 0, sizeof cfg);
    // Has to follow the memset, which would otherwise wipe the size again.
    cfg.dwSize = sizeof cfg;
    std::unique_ptr<char[]> text(new (std::nothrow) char[kStrategyBuffer]());
    if (!text) return memoryError(kStrategyBuffer);
    int got = 0;
    const int r = c.QueryConfig(device, type, 0, text.get(), kStrategyBuffer, &got, waitMs);
    if (r < 0) return r;
    if (got == 0) return emptyError();
    // The parser receives the received length along with the text, and its result becomes the
    // result of the read, so its error codes reach the caller unchanged.
    return parse(text.get(), got, &cfg);
}

// Counterpart of readStrategy: `build` writes the text and its length, which are then sent as
// parameter 0 of the block. Whatever negative value `build` returns, the caller sees -1.
template <typename Cfg, typename Build>
int writeStrategy(CDevConfig& c, afk_device_s* device, int type, const Cfg* cfg, int waitMs, Build build)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    std::unique_ptr<char[]> text(new (std::nothrow) char[kStrategyBuffer]());
    if (!text) return -1;
    int length = 0;
    if (build(cfg, text.get(), &length) < 0) return -1;
    // When the builder produces nothing there is nothing to send, and the call counts as a success
    // without reaching the device.
    if (length == 0) return 0;
    return c.SetupConfig(device, type, 0, text.get(), length, waitMs);
}

}  // namespace

// The transfer and download strategies share readStrategy and writeStrategy and differ in the
// block number and the text routine passed in; Cfg is deduced from the record.
int CDevConfig::GetDevConfig_TransStrategyCfg(afk_device_s* device, QXDEV_TRANSFER_STRATEGY_CFG& cfg, int waitMs)
{
    return readStrategy(*this, device, kBlockTransfer, cfg, waitMs, ParseTransStrategyCfgString);
}

int CDevConfig::SetDevConfig_TransStrategyCfg(afk_device_s* device, const QXDEV_TRANSFER_STRATEGY_CFG* cfg,
                                              int waitMs)
{
    return writeStrategy(*this, device, kBlockTransfer, cfg, waitMs, BuildTransStrategyCfgString);
}

int CDevConfig::GetDevConfig_DownloadStrategyCfg(afk_device_s* device, QXDEV_DOWNLOAD_STRATEGY_CFG& cfg, int waitMs)
{
    return readStrategy(*this, device, kBlockDownload, cfg, waitMs, ParseDownloadStrategyCfgString);
}

int CDevConfig::SetDevConfig_DownloadStrategyCfg(afk_device_s* device, const QXDEV_DOWNLOAD_STRATEGY_CFG* cfg,
                                                 int waitMs)
{
    return writeStrategy(*this, device, kBlockDownload, cfg, waitMs, BuildDownloadStrategyCfgString);
}

// --- the command rows' readers and writers -----------------------------------

namespace {

// Makes a table row from a getter that takes its record by reference. Get and Set are template
// arguments, so the lambdas capture nothing and the row can be built at compile time. The reader
// treats `rec` as a complete Cfg without checking its size; the final false makes ReadDeviceBlock
// supply a local record for it.
template <typename Cfg, int (CDevConfig::*Get)(afk_device_s*, Cfg&, int),
          int (CDevConfig::*Set)(afk_device_s*, const Cfg*, int)>
constexpr DeviceBlockCommand byReference(uint32_t command)
{
    return {command,
            [](CDevConfig& c, afk_device_s* d, void* rec, int w) { return (c.*Get)(d, *static_cast<Cfg*>(rec), w); },
            [](CDevConfig& c, afk_device_s* d, void* rec, int w) { return (c.*Set)(d, static_cast<const Cfg*>(rec), w); },
            false};
}

// Readers that fill the caller's buffer themselves.
template <typename Cfg, int (CDevConfig::*Get)(afk_device_s*, Cfg*, int),
          int (CDevConfig::*Set)(afk_device_s*, const Cfg*, int)>
constexpr DeviceBlockCommand byPointer(uint32_t command)
{
    // The same row for getters that take a pointer. The final true hands them the caller's buffer
    // directly, so they decide themselves what a null buffer means and what is left in it after an
    // error.
    return {command,
            [](CDevConfig& c, afk_device_s* d, void* rec, int w) { return (c.*Get)(d, static_cast<Cfg*>(rec), w); },
            [](CDevConfig& c, afk_device_s* d, void* rec, int w) { return (c.*Set)(d, static_cast<const Cfg*>(rec), w); },
            true};
}

// Size of the working record in ReadDeviceBlock. It must cover the record of each byReference row
// below: a row added with a larger type that is not listed here would make its reader write past
// that buffer.
constexpr std::size_t kLargestLocalRecord =
    std::max({sizeof(QXDEV_SYSTEM_ATTR_CFG), sizeof(QXDEV_PREVIEW_CFG), sizeof(QXDEV_AUTOMT_CFG), sizeof(QXDEV_COMM_CFG),
              sizeof(QXDEV_MULTI_DDNS_CFG), sizeof(QXDEV_URL_CFG), sizeof(QXDEV_FTP_PROTO_CFG), sizeof(QXDEV_WLAN_INFO),
              sizeof(QXDEV_TRANSFER_STRATEGY_CFG), sizeof(QXDEV_DOWNLOAD_STRATEGY_CFG)});

// Searched from the front by command number, so the order of rows has no meaning, but the numbers
// must stay distinct: a second row with the same number would not be reached.
constexpr DeviceBlockCommand kDeviceBlockCommands[] = {
    byReference<QXDEV_SYSTEM_ATTR_CFG, &CDevConfig::GetDevConfig_DevCfg, &CDevConfig::SetDevConfig_DevCfg>(1),
    byReference<QXDEV_PREVIEW_CFG, &CDevConfig::GetDevConfig_PreviewCfg, &CDevConfig::SetDevConfig_PreviewCfg>(4),
    byReference<QXDEV_AUTOMT_CFG, &CDevConfig::GetDevConfig_AutoMtCfg, &CDevConfig::SetDevConfig_AutoMtCfg>(10),
    byPointer<QXDEV_VIDEO_MATRIX_CFG, &CDevConfig::GetDevConfig_VdMtrxCfg, &CDevConfig::SetDevConfig_VdMtrxCfg>(11),
    byPointer<QXDEV_DNS_CFG, &CDevConfig::GetDevConfig_DNSCfg, &CDevConfig::SetDevConfig_DNSCfg>(28),
    byPointer<QXDEV_DST_CFG, &CDevConfig::GetDevConfig_DSTCfg, &CDevConfig::SetDevConfig_DSTCfg>(33),
    byPointer<QXDEV_NTP_CFG, &CDevConfig::GetDevConfig_NTPCfg, &CDevConfig::SetDevConfig_NTPCfg>(29),
    byPointer<QX_INFRARED_CFG, &CDevConfig::GetDevConfig_InfraredCfg, &CDevConfig::SetDevConfig_InfraredCfg>(25),
    byPointer<QX_AUDIO_DETECT_CFG, &CDevConfig::GetDevConfig_AudioDetectCfg, &CDevConfig::SetDevConfig_AudioDetectCfg>(
        30),
    byPointer<ALARMCENTER_UP_CFG, &CDevConfig::GetDevConfig_AlarmCenterCfg, &CDevConfig::SetDevConfig_AlarmCenterCfg>(
        34),
    byPointer<QXDEV_SYSLOG_REMOTE_SERVER, &CDevConfig::GetDevConfig_SyslogCfg, &CDevConfig::SetDevConfig_SyslogCfg>(
        81),
    byReference<QXDEV_TRANSFER_STRATEGY_CFG, &CDevConfig::GetDevConfig_TransStrategyCfg,
                &CDevConfig::SetDevConfig_TransStrategyCfg>(18),
    byReference<QXDEV_DOWNLOAD_STRATEGY_CFG, &CDevConfig::GetDevConfig_DownloadStrategyCfg,
                &CDevConfig::SetDevConfig_DownloadStrategyCfg>(19),
    byReference<QXDEV_COMM_CFG, &CDevConfig::GetDevConfig_ComCfg, &CDevConfig::SetDevConfig_ComCfg>(6),
    byReference<QXDEV_MULTI_DDNS_CFG, &CDevConfig::GetDevConfig_MultiDdnsCfg, &CDevConfig::SetDevConfig_MultiDdnsCfg>(
        12),
    byReference<QXDEV_URL_CFG, &CDevConfig::GetDevConfig_UrlCfg, &CDevConfig::SetDevConfig_UrlCfg>(14),
    byReference<QXDEV_FTP_PROTO_CFG, &CDevConfig::GetDevConfig_FtpCfg, &CDevConfig::SetDevConfig_FtpCfg>(15),
    byPointer<QXDEV_REGISTER_SERVER, &CDevConfig::GetDevConfig_AutoRegisterCfg,
              &CDevConfig::SetDevConfig_AutoRegisterCfg>(23),
    byPointer<QXDEV_SNIFFER_CFG, &CDevConfig::GetDevConfig_SnifferCfg, &CDevConfig::SetDevConfig_SnifferCfg>(26),
    byPointer<QXDEV_MAIL_CFG, &CDevConfig::GetDevConfig_MailCfg, &CDevConfig::SetDevConfig_MailCfg>(27),
    byReference<QXDEV_WLAN_INFO, &CDevConfig::GetDevConfig_WLANCfg, &CDevConfig::SetDevConfig_WLANCfg>(21),
    // The list is read; one network of it is written.
    {22,
     [](CDevConfig& c, afk_device_s* d, void* rec, int w) {
         // Written out by hand because the templates above assume one record type for both
         // directions, whereas here reading fills a list and writing takes a single device.
         return c.GetDevConfig_WLANDevCfg(d, static_cast<QXDEV_WLAN_DEVICE_LIST*>(rec), w);
     },
     [](CDevConfig& c, afk_device_s* d, void* rec, int w) {
         // The caller must pass one QXDEV_WLAN_DEVICE here; handing back the list obtained by
         // reading would be interpreted as the wrong type.
         return c.SetDevConfig_WLANDevCfg(d, static_cast<const QXDEV_WLAN_DEVICE*>(rec), w);
     },
     true},
    // The network record is gathered in the working record and copied out.
    {2, ReadNetworkCommand, WriteNetworkCommand, true},
};

}  // namespace

// Returns a pointer into the constant table, valid for the whole run and not to be freed, or null
// for a command without a row. Callers must test for null before passing the row to
// ReadDeviceBlock.
const DeviceBlockCommand* devconfig::FindDeviceBlockCommand(uint32_t command)
{
    for (const DeviceBlockCommand& c : kDeviceBlockCommands) {
        if (c.command == command) return &c;
    }
    return nullptr;
}

int devconfig::ReadDeviceBlock(CDevConfig& config, const DeviceBlockCommand& command, afk_device_s* device,
                               uint32_t recordSize, void* buffer, uint32_t* returned, int waitMs)
{
    if (command.intoCallerBuffer) {
        // The reader does not learn `recordSize`, so the caller must have made sure that the
        // buffer holds the command's complete record. On success that same size is reported back;
        // on failure `returned` is not touched.
        const int r = command.read(config, device, buffer, waitMs);
        if (r >= 0) *returned = recordSize;
        return r;
    }
    // The caller's buffer is left as it was (zeroed) when the read fails.
    alignas(8) unsigned char local[kLargestLocalRecord] = {};
    // Keeps the copy below from reading past the local record. A size smaller than the actual
    // record is accepted, and then just its leading bytes are copied out.
    if (recordSize > sizeof local) return code(NET_ILLEGAL_PARAM);
    // The reader casts `local` to its record type, which is why the array is aligned to 8 bytes
    // and sized for the largest such record.
    const int r = command.read(config, device, local, waitMs);
    if (r < 0) return r;
    std::memcpy(buffer, local, recordSize);
    *returned = recordSize;
    // Passes on the reader's own non-negative result instead of a fixed 0.
    return r;
}

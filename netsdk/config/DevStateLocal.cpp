// The device states built from the module's own system-information and
// configuration queries: disks, talk formats, software version, encode
// capabilities and three raw system-information types.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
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
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(got, 0)), size - 1, src.size()});
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// --- disks -------------------------------------------------------------------------

constexpr std::size_t kDiskReplySize = 12576;
constexpr uint32_t kDiskRecordSize = 48;
constexpr uint32_t kDiskHeadShort = 144;
constexpr uint32_t kDiskHeadLong = 288;
constexpr int kAbilityRecordSize = 2048;
constexpr uint32_t kAbilityDiskTypeWord = 148;
constexpr int kAbilityWaitMs = 1000;

// Record offsets of one disk.
enum DiskField : uint32_t {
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
    const uint32_t disk = (w >> 16) & 0xFF;
    const uint32_t part = (w >> 8) & 0xFF;
    d.bDiskNum = static_cast<uint8_t>(disk != 0 ? disk : (w & 0xF));
    d.bSubareaNum = static_cast<uint8_t>(part != 0 ? part - 1 : ((w >> 4) & 0x7));
    d.bSignal = static_cast<uint8_t>((w >> 7) & 1);
}

}  // namespace

int DiskStates(Call& c)
{
    std::vector<char> reply = scratch(kDiskReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysDisks, reply.data(), static_cast<int>(reply.size()), &got,
                                           c.waitMs);
    if (r < 0) return r;
    const uint32_t length = static_cast<uint32_t>(std::max(got, 0));
    const uint32_t count = length >= 4 ? getU32(bytes(reply)) : 0;
    if (count > QX_MAX_DISKNUM) {
        CONFIG_LOG(kTraceLength, "invalid ide_num. nTotalNum=%d", static_cast<int>(count));
        return code(NET_RETURN_DATA_ERROR);
    }
    QX_HARDDISK_STATE all{};
    int result = 0;
    uint32_t head = 0;
    if (length == kDiskHeadShort + kDiskRecordSize * count) head = kDiskHeadShort;
    else if (length == kDiskHeadLong + kDiskRecordSize * count) head = kDiskHeadLong;
    if (head == 0) {
        result = code(NET_RETURN_DATA_ERROR);
    } else {
        all.dwDiskNum = count;
        // Whether the device reports disk types: asked once per call.
        bool typed = false;
        if (count > 0) {
            std::vector<char> ability = scratch(kAbilityRecordSize);
            int abilityLength = 0;
            if (!ability.empty() &&
                c.config.GetDevFunctionInfo(c.device, ABILITY_DEVALL_INFO, ability.data(), kAbilityRecordSize,
                                            &abilityLength, kAbilityWaitMs) >= 0)
                typed = getU32(bytes(ability) + kAbilityDiskTypeWord) != 0;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char* rec = bytes(reply) + head + kDiskRecordSize * i;
            QX_DISK_STATE& d = all.stDisks[i];
            d.dwVolume = getU32(rec + kDiskVolume);
            d.dwFreeSpace = getU32(rec + kDiskFree);
            d.dwStatus = getU32(rec + kDiskFaulty) == 1 ? kDiskStateFaulty : rec[kDiskState];
            if (typed) d.dwStatus = static_cast<uint8_t>(d.dwStatus | (getU32(rec + kDiskType) << 4));
            numbering(getU32(rec + kDiskNumbering), d);
        }
    }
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
    return c.config.QuerySystemInfo(c.device, kSysRaw12, c.buffer, c.length, c.returned, c.waitMs);
}

int SystemInfo16(Call& c)
{
    return c.config.QuerySystemInfo(c.device, kSysRaw16, c.buffer, c.length, c.returned, c.waitMs);
}

namespace {
constexpr int kRaw37Size = 256;
}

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
    int sysInfo;
    int replySize;
    std::size_t offset;
    std::size_t size;  // the member, its terminator included
};
const VersionText kVersionTexts[] = {
    {kSysSoftware, 64, offsetof(QXDEV_SOFTWARE_VERSION, szSoftwareVersion), 128},
    {kSysSerial, 64, offsetof(QXDEV_SOFTWARE_VERSION, szSerialNo), 48},
    {kSysDeviceType, 32, offsetof(QXDEV_SOFTWARE_VERSION, szDeviceType), 35},
    {kSysVersion101, 128, offsetof(QXDEV_SOFTWARE_VERSION, szVersion101), 128},
    {kSysVersion102, 128, offsetof(QXDEV_SOFTWARE_VERSION, szVersion102), 128},
};
}  // namespace

int SoftwareVersion(Call& c)
{
    std::memset(c.buffer, 0, static_cast<std::size_t>(c.length));
    std::vector<char> reply = scratch(kVersionReplySize);
    if (reply.empty()) return code(NET_SYSTEM_ERROR);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysVersion, reply.data(), kVersionReplySize, &got, c.waitMs);
    if (r < 0) return r;
    if (got != kVersionReplySize) {
        CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expLen=%d.", got, kVersionReplySize);
        return code(NET_RETURN_DATA_ERROR);
    }
    QXDEV_SOFTWARE_VERSION v{};
    const unsigned char* b = bytes(reply);
    v.dwBuildDate = (static_cast<uint32_t>(b[12] | (b[13] << 8)) << 16) | (static_cast<uint32_t>(b[14]) << 8) | b[15];
    v.byDeviceClass = static_cast<uint8_t>(c.device->type(c.device));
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
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
        at += key.size();
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) return kStandardBoth;
        std::string value(text.substr(at, end - at));
        if (value.size() >= kStandardValueMax) return kStandardBoth;
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        if (value == "PAL") mask |= kStandardPal;
        else if (value == "NTSC") mask |= kStandardNtsc;
        else return kStandardBoth;
        at = end + 2;
    }
    return mask == 0 ? kStandardBoth : mask;
}
}  // namespace

int EncodeCaps(Call& c)
{
    std::memset(c.buffer, 0, static_cast<std::size_t>(c.length));
    QXDEV_DSP_ENCODE_CAPS caps{};
    const int deviceType = c.device->type(c.device);
    if (deviceType != kDeviceTypeNoEncode1 && deviceType != kDeviceTypeNoEncode2) {
        unsigned char masks[kEncodeMasksSize] = {};
        int got = 0;
        const int r = c.config.QueryConfig(c.device, kCfgEncodeMasks, 0, reinterpret_cast<char*>(masks),
                                           kEncodeMasksSize, &got, c.waitMs);
        if (r < 0 || got != kEncodeMasksSize) {
            std::memcpy(c.buffer, &caps, sizeof caps);
            return code(kErrEncodeMasks);
        }
        caps.dwImageSizeMask = getU32(masks + 4);
        caps.dwEncodeModeMask = getU32(masks);

        std::vector<char> assi = scratch(kAssiReplySize);
        if (assi.empty()) return code(NET_SYSTEM_ERROR);
        got = 0;
        caps.dwStreamCap = 1;
        if (c.config.QueryConfig(c.device, kCfgEncodeMasks, 1, assi.data(), static_cast<int>(assi.size()), &got,
                                 c.waitMs) >= 0 &&
            (got >= kAssiMinimum || got == kAssiExact)) {
            caps.dwStreamCap = getU32(bytes(assi));
            std::memcpy(caps.dwImageSizeMask_Assi, assi.data() + 4,
                        std::min<std::size_t>(sizeof caps.dwImageSizeMask_Assi, static_cast<std::size_t>(got - 4)));
        }

        unsigned char power[kEncodePowerSize] = {};
        got = 0;
        caps.dwMaxEncodePower = 0xFFFFFFFF;
        caps.wMaxSupportChannel = 1;
        if (c.config.QueryConfig(c.device, kCfgEncodePower, 0, reinterpret_cast<char*>(power), kEncodePowerSize,
                                 &got, c.waitMs) >= 0 &&
            got == kEncodePowerSize) {
            caps.dwMaxEncodePower = getU32(power);
            caps.wMaxSupportChannel = static_cast<uint16_t>(power[4] | (power[5] << 8));
            caps.wChannelMaxSetSync = static_cast<uint16_t>(power[6] | (power[7] << 8));
        }

        std::vector<char> frames = scratch(kFrameRatesSize);
        got = 0;
        if (!frames.empty() &&
            c.config.QuerySystemInfo(c.device, kSysFrameRates, frames.data(), kFrameRatesSize, &got, c.waitMs) >= 0 &&
            got > 0 && got % kFrameRecord == 0) {
            for (int at = 0; at < got; at += kFrameRecord) {
                const auto index = static_cast<uint8_t>(frames[static_cast<std::size_t>(at)]);
                if (index < sizeof caps.bMaxFrameOfImageSize)
                    caps.bMaxFrameOfImageSize[index] = static_cast<uint8_t>(frames[static_cast<std::size_t>(at) + 1]);
            }
        }

        char encodeByte[kEncodeByteSize] = {};
        got = 0;
        if (c.config.QuerySystemInfo(c.device, kSysEncodeByte, encodeByte, kEncodeByteSize, &got, c.waitMs) >= 0 &&
            got == kEncodeByteSize)
            caps.bEncodeCap = static_cast<uint8_t>(encodeByte[kEncodeByteAt]);
    }
    std::vector<char> text = scratch(kStandardReplySize);
    int got = 0;
    if (!text.empty() && c.host.TextQuery(c.device, TextRequest::VideoOutNamesQuery, "", text.data(),
                                          kStandardReplySize - 1, &got, c.waitMs) >= 0 &&
        got > 0)
        caps.dwVideoStandardMask = videoStandards(std::string_view(text.data(), std::strlen(text.data())));
    else
        caps.dwVideoStandardMask = kStandardBoth;
    std::memcpy(c.buffer, &caps, sizeof caps);
    *c.returned = sizeof caps;
    return 0;
}

}  // namespace devstate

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
    if (r < 0 || length < kTalkHead || (length - kTalkHead) % kTalkRecordSize != 0) {
        // A device that does not tell its formats talks the default one.
        list->nFormatNum = 1;
        list->type[0].encodeType = 0;
        list->type[0].nAudioBit = kDefaultTalkBits;
        list->type[0].dwSampleRate = kDefaultTalkRate;
        mask = 1;
    } else {
        const int declared = static_cast<unsigned char>(reply[0]);
        const int n = std::min({static_cast<int>((length - kTalkHead) / kTalkRecordSize), declared, kTalkMaxFormats});
        list->nFormatNum = n;
        for (int i = 0; i < n; ++i) {
            const unsigned char* rec = bytes(reply) + kTalkHead + kTalkRecordSize * static_cast<uint32_t>(i);
            QXDEV_TALKDECODE_INFO& f = list->type[i];
            f.encodeType = rec[0] | (rec[1] << 8);
            f.nAudioBit = rec[2] | (rec[3] << 8);
            f.dwSampleRate = getU32(rec + 4);
            if (f.encodeType < 32) mask |= 1u << f.encodeType;
        }
    }
    device->set_info(device, DeviceInfo::CoreValue11, &mask);
    return 0;
}

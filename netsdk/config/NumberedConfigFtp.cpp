// Command 80: the FTP upload settings, kept by the device as configuration
// block 57 with its texts in UTF-8 (a plain copy on this platform). Devices
// without block 57 are served through the older FTP record of the binary
// configuration module, which carries the same settings without the
// per-channel records.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

// Translates the FTP upload settings between the caller's structure and a fixed 14916-byte device
// block addressed by byte offsets. A read asks for the ability record first, then the block, and
// turns to the older structure when the block query fails. A write also begins by reading the
// block, lays the caller's members over it and sends the whole block back, so bytes the writer
// does not touch return as the device sent them. Small helpers move texts and passwords in and out
// of the fixed fields, and two converters map the older structure. Nothing is kept between calls.
int code(uint32_t c) { return static_cast<int>(c); }

constexpr int kFtpType = 57;
constexpr int kFtpBlock = 14916;
// The ability record is read as an array of 4-byte words. Word 13 starts at byte 13 * 4 = 52, so a
// reply must hold at least 56 bytes before that word is used.
constexpr int kAbilityRecord = 26;
constexpr int kAbilityRecordSize = 2048;
constexpr int kWordFtpProtocols = 13;
constexpr uint32_t kDefaultProtocols = 1;
constexpr uint32_t kTraceLength = 0x90000021;
// The device wants a moment after a written block before the next request.
constexpr auto kWriteSettle = std::chrono::milliseconds(20);

// Block offsets.
enum FtpAt : int {
    kEnable = 0,
    kAddress = 4,
    kPort = 8,
    kSetting1 = 10,
    kDirectory = 12,
    kUser = 252,
    kPassword = 316,
    kFileLength = 380,
    kInterval = 384,
    // Period records start here in steps of 36 bytes. 388 + 224 * 36 = 8452 is the next setting's
    // offset, so channels * days * periods must not exceed 224, or the loops would run into it.
    kPeriods = 388,
    kFurtherSetting = 8452,
    kChannels = 8580,
};
constexpr int kSetting2 = kSetting1 + 1;
constexpr int kPeriodSize = 36;
// Offsets inside one period record: three 4-byte flags after the six time bytes at 0 to 5. Bytes 6
// and 7 are neither read nor written here.
constexpr int kPeriodFlags[3] = {8, 12, 16};
// One channel record is a 4-byte setting and two 128-byte texts at 4 and 132. The texts end at
// 260; the rest up to 388 is carried through a write unchanged.
constexpr int kChannelSize = 388;
constexpr int kChannelFirst = 4;
constexpr int kChannelSecond = 132;
constexpr int kChannelText = 128;
constexpr int kDirectoryBytes = 239;
constexpr int kAccountBytes = 63;

using devconfig::getU32;
using devconfig::putU32;

// At most `limit` bytes of the text, never ending inside a UTF-8 sequence
// (an incomplete one at its end is dropped).
std::size_t utf8Cut(const char* text, std::size_t size, std::size_t limit)
{
    // The length stops at a terminator, the field's end or the limit, whichever comes first, so an
    // unterminated field is not overrun.
    const std::size_t n = std::min(::strnlen(text, size), limit);
    // Back off to the start of the sequence the cut falls in, unless it is complete.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // The text is empty or has only continuation bytes: there is no lead byte to judge by, so the
    // length stands.
    if (start == 0) return n;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    // The lead byte tells how long its sequence should be. For the bytes 61 C3 A9 with limit 2, n
    // is 2 and the lead is C3, which wants 2 bytes but has 1, so the result is 1 and the half
    // character is dropped.
    const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return n - (start - 1) >= want ? n : start - 1;
}

// A device text into a member of `size` bytes, at most `limit` bytes kept.
void textIn(char* member, std::size_t size, const unsigned char* from, std::size_t width, std::size_t limit)
{
    // Clearing the member first supplies the terminator, since at most size - 1 bytes are copied
    // after it. The size must therefore be at least 1.
    std::memset(member, 0, size);
    const auto* text = reinterpret_cast<const char*>(from);
    std::memcpy(member, text, utf8Cut(text, width, std::min(limit, size - 1)));
}

// A password's bytes as they are, at most `limit` of them (no character
// set: a byte that is no complete UTF-8 sequence is part of the password).
void bytesIn(char* member, std::size_t size, const unsigned char* from, std::size_t width, std::size_t limit)
{
    std::memset(member, 0, size);
    const auto* text = reinterpret_cast<const char*>(from);
    std::memcpy(member, text, std::min(::strnlen(text, width), std::min(limit, size - 1)));
}
void bytesOut(unsigned char* to, std::size_t width, const char* member, std::size_t size, std::size_t limit)
{
    // Like the reading side, the password is cut by byte count only and never shortened to a
    // character boundary, which would change it.
    const std::size_t n = std::min(::strnlen(member, size), limit);
    std::memcpy(to, member, n);
    // The terminator hides what is left of a longer old value. The bytes behind it stay as the
    // device sent them.
    if (n < width) to[n] = 0;
}
void textOut(unsigned char* to, std::size_t width, const char* member, std::size_t size, std::size_t limit,
             bool clearAll)
{
    // Wipes the whole field rather than only ending the text at its first byte. The channel texts
    // ask for this when the caller's text is empty.
    if (clearAll) std::memset(to, 0, width);
    const std::size_t n = utf8Cut(member, size, limit);
    std::memcpy(to, member, n);
    if (n < width) to[n] = 0;
}

// The members the older FTP record shares with this one, both ways: the
// server, account, directory, lengths, every period's times and flags and
// the settings.
void fromOlder(const QXDEV_FTP_PROTO_CFG& old, QXDEV_FTP_PROTO_CFG_EX& cfg)
{
    cfg.byEnable = old.byEnable;
    // Copies here are sized by the target member, and toOlder does the same in the other
    // direction. Both stay in bounds only while the paired text members have equal widths.
    std::memcpy(cfg.szServerAddress, old.szHostIp, sizeof cfg.szServerAddress);
    cfg.wServerPort = old.wHostPort;
    std::memcpy(cfg.szRemoteDir, old.szDirectory, sizeof cfg.szRemoteDir);
    std::memcpy(cfg.szLoginUser, old.szUserName, sizeof cfg.szLoginUser);
    std::memcpy(cfg.szLoginPassword, old.szPassword, sizeof cfg.szLoginPassword);
    cfg.nFileLength = static_cast<int32_t>(old.dwValue1);
    cfg.nInterval = static_cast<int32_t>(old.dwValue2);
    for (int c = 0; c < QX_MAX_FTP_CHANNELS; ++c)
        for (int d = 0; d < QX_N_WEEKS; ++d)
            for (int p = 0; p < QX_N_FTP_TSECT; ++p) {
                const QX_FTP_PERIOD& from = old.stPeriods[c][d][p];
                QX_FTP_TIME_SECT& to = cfg.stChannelTime[c][d][p];
                to.stSect = from.stSect;
                to.stSect.bEnable = 0;  // not carried by the device
                to.byFlag1 = from.byFlags[0];
                to.byFlag2 = from.byFlags[1];
                to.byFlag3 = from.byFlags[2];
            }
    cfg.byProtocol = old.byOption1;
    cfg.bySetting2 = old.byOption2;
    cfg.dwSetting = old.byOption3;
}

void toOlder(const QXDEV_FTP_PROTO_CFG_EX& cfg, QXDEV_FTP_PROTO_CFG& old)
{
    // Clearing the structure first gives zero to the members that have no counterpart in the newer
    // structure.
    old = {};
    old.dwSize = sizeof old;
    old.byEnable = cfg.byEnable;
    std::memcpy(old.szHostIp, cfg.szServerAddress, sizeof old.szHostIp);
    old.wHostPort = cfg.wServerPort;
    std::memcpy(old.szDirectory, cfg.szRemoteDir, sizeof old.szDirectory);
    std::memcpy(old.szUserName, cfg.szLoginUser, sizeof old.szUserName);
    std::memcpy(old.szPassword, cfg.szLoginPassword, sizeof old.szPassword);
    old.dwValue1 = static_cast<uint32_t>(cfg.nFileLength);
    old.dwValue2 = static_cast<uint32_t>(cfg.nInterval);
    for (int c = 0; c < QX_MAX_FTP_CHANNELS; ++c)
        for (int d = 0; d < QX_N_WEEKS; ++d)
            for (int p = 0; p < QX_N_FTP_TSECT; ++p) {
                const QX_FTP_TIME_SECT& from = cfg.stChannelTime[c][d][p];
                QX_FTP_PERIOD& to = old.stPeriods[c][d][p];
                to.stSect = from.stSect;
                to.byFlags[0] = from.byFlag1;
                to.byFlags[1] = from.byFlag2;
                to.byFlags[2] = from.byFlag3;
            }
    old.byOption1 = cfg.byProtocol;
    old.byOption2 = cfg.bySetting2;
    // The older structure has one byte for this setting, so only the low byte gets through: 0x102
    // arrives as 0x02.
    old.byOption3 = static_cast<uint8_t>(cfg.dwSetting & 0xFF);
}

}  // namespace

int numbered::GetDevNewConfig_FtpCfgEX(CDevConfig& config, afk_device_s* device, QXDEV_FTP_PROTO_CFG_EX& cfg,
                                       int waitMs)
{
    // The caller's structure is cleared before any request, so its earlier contents are gone even
    // when the read fails.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.dwSize = sizeof cfg;
    std::vector<char> words(kAbilityRecordSize, 0);
    int length = 0;
    // The ability query is optional. If it fails or the reply is too short, the ability stays 0
    // and the settings are still read.
    if (config.GetDevFunctionInfo(device, kAbilityRecord, words.data(), kAbilityRecordSize, &length, waitMs) >= 0 &&
        length >= (kWordFtpProtocols + 1) * 4)
        cfg.dwProtocolAbility = getU32(reinterpret_cast<const unsigned char*>(words.data()) + kWordFtpProtocols * 4);
    std::vector<unsigned char> block(kFtpBlock, 0);
    int got = 0;
    const int r = config.QueryConfig(device, kFtpType, 0, reinterpret_cast<char*>(block.data()), kFtpBlock, &got,
                                       waitMs);
    // Only a failed query leads to the older structure; a reply of the wrong length is an error
    // below. If the older read fails too, its code is the one returned.
    if (r < 0) {
        QXDEV_FTP_PROTO_CFG old{};
        const int o = config.GetDevConfig_FtpCfg(device, old, waitMs);
        if (o < 0) return o;
        fromOlder(old, cfg);
        return o;
    }
    // The offsets are valid only for a block of exactly this size, so nothing is decoded from a
    // shorter one.
    if (got != kFtpBlock) {
        SetBasicInfo("DevConfigEx.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceLength), "response data len error. retlen=%d, expectedLen=%d.", got,
                       kFtpBlock);
        return code(NET_RETURN_DATA_ERROR);
    }
    const unsigned char* b = block.data();
    // Zero here means the ability query gave nothing usable, so a default takes its place.
    if (cfg.dwProtocolAbility == 0) cfg.dwProtocolAbility = kDefaultProtocols;
    // Any nonzero word counts as enabled and is brought down to 1. The period flags are treated
    // the same way.
    cfg.byEnable = getU32(b + kEnable) != 0 ? 1 : 0;
    cfg.nFileLength = static_cast<int32_t>(getU32(b + kFileLength));
    cfg.nInterval = static_cast<int32_t>(getU32(b + kInterval));
    textIn(cfg.szLoginUser, sizeof cfg.szLoginUser, b + kUser, 64, kAccountBytes);
    bytesIn(cfg.szLoginPassword, sizeof cfg.szLoginPassword, b + kPassword, 64, kAccountBytes);
    textIn(cfg.szRemoteDir, sizeof cfg.szRemoteDir, b + kDirectory, 240, kDirectoryBytes);
    // The port is stored low byte first: the bytes 55 1F give 0x1F55 = 8021.
    cfg.wServerPort = static_cast<uint16_t>(b[kPort] | (b[kPort + 1] << 8));
    in_addr address{};
    // The four address bytes are already in network order, as in_addr holds them, so they are
    // copied without swapping.
    std::memcpy(&address.s_addr, b + kAddress, 4);
    ::inet_ntop(AF_INET, &address, cfg.szServerAddress, sizeof cfg.szServerAddress);
    cfg.byProtocol = b[kSetting1];
    cfg.bySetting2 = b[kSetting2];
    cfg.dwSetting = getU32(b + kFurtherSetting);
    // One index runs through all three loops, so the device's order is channel, then day, then
    // period. The sixth record has index 5 and lies at 388 + 5 * 36 = 568. The writer must walk in
    // the same order.
    int index = 0;
    for (auto& channel : cfg.stChannelTime) {
        for (auto& day : channel) {
            for (QX_FTP_TIME_SECT& period : day) {
                const unsigned char* p = b + kPeriods + index++ * kPeriodSize;
                period.stSect.iBeginHour = p[0];
                period.stSect.iBeginMin = p[1];
                period.stSect.iBeginSec = p[2];
                period.stSect.iEndHour = p[3];
                period.stSect.iEndMin = p[4];
                period.stSect.iEndSec = p[5];
                period.byFlag1 = getU32(p + kPeriodFlags[0]) != 0 ? 1 : 0;
                period.byFlag2 = getU32(p + kPeriodFlags[1]) != 0 ? 1 : 0;
                period.byFlag3 = getU32(p + kPeriodFlags[2]) != 0 ? 1 : 0;
            }
        }
    }
    for (int i = 0; i < QX_MAX_FTP_CHANNELS; ++i) {
        const unsigned char* c = b + kChannels + i * kChannelSize;
        QX_FTP_CHANNEL_RECORD& record = cfg.struChannel[i];
        record.dwSetting = getU32(c);
        // The limit is one less than the field, so a text filling all 128 bytes loses its last
        // byte, or its last character if that would be split.
        textIn(record.szFirst, sizeof record.szFirst, c + kChannelFirst, kChannelText, kChannelText - 1);
        textIn(record.szSecond, sizeof record.szSecond, c + kChannelSecond, kChannelText, kChannelText - 1);
    }
    return r;
}

int numbered::SetDevNewConfig_FtpCfgEX(CDevConfig& config, afk_device_s* device, const QXDEV_FTP_PROTO_CFG_EX* cfg,
                                       int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // An address that is not dotted IPv4 text is refused: through inet_addr it
    // went out as 255.255.255.255 and the write was reported done.
    in_addr address{};
    // An empty address is allowed and leaves the value zeroed, which goes into the block as four
    // zero bytes. The bounded copy into a string gives inet_pton the terminator the member may
    // lack. The check comes before any request, so a refused call sends nothing.
    if (cfg->szServerAddress[0] != '\0' &&
        ::inet_pton(AF_INET, std::string(cfg->szServerAddress, ::strnlen(cfg->szServerAddress, sizeof cfg->szServerAddress)).c_str(),
                    &address) != 1)
        return code(NET_ILLEGAL_PARAM);
    // The current block is fetched first because the write replaces all of it; starting from zeros
    // would erase the bytes that have no member here.
    std::vector<unsigned char> block(kFtpBlock, 0);
    int got = 0;
    const int r = config.QueryConfig(device, kFtpType, 0, reinterpret_cast<char*>(block.data()), kFtpBlock, &got,
                                       waitMs);
    // Unlike the reader, the writer takes the older route for a wrong length as well as for a
    // failed query. The query's own code is dropped and the older write decides the result.
    if (r < 0 || got != kFtpBlock) {
        QXDEV_FTP_PROTO_CFG old{};
        toOlder(*cfg, old);
        return config.SetDevConfig_FtpCfg(device, &old, waitMs);
    }
    unsigned char* b = block.data();
    putU32(b + kEnable, cfg->byEnable);
    putU32(b + kFileLength, static_cast<uint32_t>(cfg->nFileLength));
    putU32(b + kInterval, static_cast<uint32_t>(cfg->nInterval));
    textOut(b + kUser, kAccountBytes, cfg->szLoginUser, sizeof cfg->szLoginUser, kAccountBytes, false);
    bytesOut(b + kPassword, kAccountBytes, cfg->szLoginPassword, sizeof cfg->szLoginPassword, kAccountBytes);
    textOut(b + kDirectory, kDirectoryBytes, cfg->szRemoteDir, sizeof cfg->szRemoteDir, kDirectoryBytes, false);
    // Low byte first, matching the reader: port 8021 = 0x1F55 goes out as 55 1F.
    b[kPort] = static_cast<unsigned char>(cfg->wServerPort & 0xFF);
    b[kPort + 1] = static_cast<unsigned char>(cfg->wServerPort >> 8);
    std::memcpy(b + kAddress, &address.s_addr, 4);
    b[kSetting1] = cfg->byProtocol;
    putU32(b + kFurtherSetting, cfg->dwSetting);
    int index = 0;
    for (const auto& channel : cfg->stChannelTime) {
        for (const auto& day : channel) {
            for (const QX_FTP_TIME_SECT& period : day) {
                unsigned char* p = b + kPeriods + index++ * kPeriodSize;
                const QX_TSECT& t = period.stSect;
                const int32_t times[6] = {t.iBeginHour, t.iBeginMin, t.iBeginSec, t.iEndHour, t.iEndMin, t.iEndSec};
                // The device keeps each time part in one byte, so only the low eight bits of the
                // caller's number are sent.
                for (int k = 0; k < 6; ++k) p[k] = static_cast<unsigned char>(times[k] & 0xFF);
                putU32(p + kPeriodFlags[0], period.byFlag1);
                putU32(p + kPeriodFlags[1], period.byFlag2);
                putU32(p + kPeriodFlags[2], period.byFlag3);
            }
        }
    }
    for (int i = 0; i < QX_MAX_FTP_CHANNELS; ++i) {
        unsigned char* c = b + kChannels + i * kChannelSize;
        const QX_FTP_CHANNEL_RECORD& record = cfg->struChannel[i];
        putU32(c, record.dwSetting);
        // The limit of 127 in a 128-byte field leaves room for the terminator. The last argument
        // asks for a full wipe only when the text is empty.
        textOut(c + kChannelFirst, kChannelText, record.szFirst, sizeof record.szFirst, kChannelText - 1,
                record.szFirst[0] == '\0');
        textOut(c + kChannelSecond, kChannelText, record.szSecond, sizeof record.szSecond, kChannelText - 1,
                record.szSecond[0] == '\0');
    }
    const int w = config.SetupConfig(device, kFtpType, 0, reinterpret_cast<const char*>(b), kFtpBlock, waitMs);
    // A failed write returns at once; the pause follows only an accepted one.
    if (w >= 0) std::this_thread::sleep_for(kWriteSettle);
    return w;
}

// The channel blocks of command 3: names, the encoding block (127, 180
// bytes per channel), the colour block (126, 40 bytes per channel) and, on
// devices of protocol 4 and lower, the older channel blocks 4 (36 bytes per
// channel) and 128 (120 bytes per channel). Readers fill what the rows name;
// writers read each block, change the written channels' rows and send the
// block back, so the bytes no row names keep the device's values.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// Maps the bytes of the device's channel blocks to record members through tables of rows. A
// channel read starts from a cleared record, takes the names, then decodes the older blocks, the
// encoding block and the colour block in that order, so later blocks win where members overlap. A
// channel write holds the device lock while it rewrites the names and then each block in turn. The
// snapshot methods work on a switch block and on other bytes of the same encoding block. The
// command functions check the caller's buffer size, call these methods and move records between
// them and the buffer.
enum ChannelBlock : int {
    kBlockOldChannel = 4,
    kBlockColour = 126,
    kBlockEncode = 127,
    kBlockOldChannel2 = 128,
};

// The full blocks are sized for this many records, and the single-channel methods refuse channel
// numbers from 16 on.
constexpr int kMaxChannels = 16;
constexpr int kEncodeRecord = 180;
constexpr int kColourRecord = 40;
constexpr int kOldRecord = 36;
constexpr int kOld2Record = 120;
constexpr int kEncodeFull = kMaxChannels * kEncodeRecord;    // 2880
constexpr int kColourFull = kMaxChannels * kColourRecord;    // 640
constexpr int kOldFull = kMaxChannels * kOldRecord;          // 576
constexpr int kOld2Full = kMaxChannels * kOld2Record;        // 1920
constexpr int kColourParamOne = 7;                           // the colour block of one channel's read
constexpr int kNameSlot = 32;
// 16 slots of 32 bytes, so a channel below kMaxChannels indexes inside it.
constexpr int kNameBuffer = 512;
// 16 × 64 + 32 bytes, the same sum as the command's name buffer, though the names in it are taken
// at 32-byte steps.
constexpr int kAllNamesBuffer = 1056;
constexpr int kOldProtocolMax = 4;      // blocks 4 and 128 up to this protocol
// The two ranges overlap: protocols 3 and 4 use the older blocks and block 126, protocol 2 and
// lower have colours from the older blocks alone, and protocol 5 and up from block 126 alone.
constexpr int kColourProtocolMin = 3;   // block 126 from this protocol
constexpr uint8_t kBlindMaskBase = 2;
constexpr int32_t kBlindMaskLoginFlag = 1;  // login answer byte 1 of devices with the extra blind bit
constexpr int kPerStreamMaskByte = 96;      // of the ability masks: per-stream compression
constexpr unsigned char kPerStreamMaskBit = 1u << 1;
constexpr auto kWritePause = std::chrono::milliseconds(10);
constexpr uint8_t kGainDisabledBit = 7;
// Member sizes in bytes, given as the argument of a UInt row whose member is wider than its field
// in the block.
constexpr uint8_t kMember64 = 8;
constexpr uint8_t kMember32 = 4;

using Rows = std::vector<FieldRow>;

uint32_t at(std::size_t offset) { return static_cast<uint32_t>(offset); }

// Rows hold offsets from the start of the record instead of pointers, so one table serves each
// channel's record.
uint32_t mainStream(int k)
{
    return at(offsetof(QXDEV_CHANNEL_CFG, stMainVideoEncOpt) + static_cast<std::size_t>(k) * sizeof(STREAM_ENC_OPT));
}
uint32_t extraStream(int k)
{
    return at(offsetof(QXDEV_CHANNEL_CFG, stAssiVideoEncOpt) + static_cast<std::size_t>(k) * sizeof(STREAM_ENC_OPT));
}
// Numbers the main streams first and the extra streams after them: s = QX_N_ENCODE_AUX + 1 is
// extra stream 1.
uint32_t anyStream(int s) { return s < QX_N_ENCODE_AUX ? mainStream(s) : extraStream(s - QX_N_ENCODE_AUX); }
uint32_t colour(int k)
{
    return at(offsetof(QXDEV_CHANNEL_CFG, stColorCfg) + static_cast<std::size_t>(k) * sizeof(COLOR_SECTION));
}
constexpr std::size_t kTimeOsd = offsetof(QXDEV_CHANNEL_CFG, stTimeOSD);
constexpr std::size_t kChannelOsd = offsetof(QXDEV_CHANNEL_CFG, stChannelOSD);
constexpr std::size_t kBlindRect = offsetof(QXDEV_CHANNEL_CFG, stBlindCover) + offsetof(tagENCODE_WIDGET, rcRect);

void add(Rows& r, int block, int width, uint32_t member, Conv conv = Conv::UInt, uint8_t arg = 0)
{
    AddRow(r, block, width, member, conv, arg);
}

// Four rectangle values (left, top, right, bottom) of `width` bytes each
// into the 64-bit members of a QX_RECT.
void rect(Rows& r, int block, int width, std::size_t member)
{
    // Relies on the four int64_t members lying next to each other in the block's order. With block
    // 84 and width 2, the third value is read at byte 88 and goes to the member 16 bytes into the
    // rectangle.
    for (int i = 0; i < 4; ++i)
        add(r, block + i * width, width, at(member + static_cast<std::size_t>(i) * sizeof(int64_t)), Conv::UInt,
            kMember64);
}

// The 8-byte stream record; snapshot streams use its first five bytes.
void stream(Rows& r, int block, uint32_t s, bool whole)
{
    add(r, block + 0, 1, s + at(offsetof(STREAM_ENC_OPT, byImageSize)));
    add(r, block + 1, 1, s + at(offsetof(STREAM_ENC_OPT, byBitRateControl)));
    // QX_STREAM_QUALITY_BYTE is already an offset within STREAM_ENC_OPT, so it needs no offsetof.
    add(r, block + 2, 1, s + at(QX_STREAM_QUALITY_BYTE));
    add(r, block + 3, 1, s + at(offsetof(STREAM_ENC_OPT, byFramesPerSec)));
    // The flags byte is written as these three bits alone.
    add(r, block + 4, 1, s, Conv::Zero);
    // The Bit rows must stay after the Zero row, which would otherwise wipe what they set. Video
    // and overlay on with audio off gives 1 + 4 = 5, whatever the device's byte was.
    add(r, block + 4, 1, s + at(offsetof(STREAM_ENC_OPT, byVideoEnable)), Conv::Bit, 0);
    add(r, block + 4, 1, s + at(offsetof(STREAM_ENC_OPT, byAudioEnable)), Conv::Bit, 1);
    add(r, block + 4, 1, s + at(offsetof(STREAM_ENC_OPT, bAudioOverlay)), Conv::Bit, 2);
    // Bytes 5 to 7 of a snapshot stream get no row, so a snapshot write sends them back as read.
    if (!whole) return;
    add(r, block + 5, 1, s + at(offsetof(STREAM_ENC_OPT, bIFrameInterval)));
    add(r, block + 6, 2, s + at(offsetof(STREAM_ENC_OPT, wLimitStream)));
}

// Gain in bits 0-6, bit 7 set when the gain is off.
void gain(Rows& r, int block, uint32_t section)
{
    // Two rows share the byte. Gain 50 is 0x32 while byGainEn is set and 0xB2 when it is 0.
    add(r, block, 1, section + at(offsetof(COLOR_SECTION, byGain)), Conv::Low7);
    add(r, block, 1, section + at(offsetof(COLOR_SECTION, byGainEn)), Conv::BitClear, kGainDisabledBit);
}

// Lays out a title from byte `block`: two 4-byte colours, a rectangle of four 2-byte values at
// bytes 8 to 15, the show flag at 16 and, for the time title, the mask at 17. The channel title
// has no row for byte 17, so that byte is neither read nor changed.
void title(Rows& r, int block, std::size_t widget, bool weekDay)
{
    add(r, block, 4, at(widget + offsetof(tagENCODE_WIDGET, rgbaFrontground)));
    add(r, block + 4, 4, at(widget + offsetof(tagENCODE_WIDGET, rgbaBackground)));
    rect(r, block + 8, 2, widget + offsetof(tagENCODE_WIDGET, rcRect));
    add(r, block + 16, 1, at(widget + offsetof(tagENCODE_WIDGET, bShow)));
    if (weekDay) add(r, block + 17, 1, at(widget + offsetof(tagENCODE_WIDGET, bExtFuncMask)));
}

// Block 127, both ways.
const Rows& encodeRows()
{
    // Built on the first call and then shared by reference. C++ runs the initialiser of a function
    // static once, even if several threads arrive together.
    static const Rows rows = [] {
        Rows r;
        for (int k = 0; k < QX_N_ENCODE_AUX; ++k) {
            // Main stream k starts at byte 8 + 8k and extra stream k at 32 + 8k. The main streams
            // have bytes 8 to 31, room for three, so a larger QX_N_ENCODE_AUX would make the two
            // groups overlap.
            stream(r, 8 + 8 * k, mainStream(k), true);
            stream(r, 32 + 8 * k, extraStream(k), true);
        }
        add(r, 57, 1, at(offsetof(QXDEV_CHANNEL_CFG, byBlindEnable)));
        rect(r, 60, 4, kBlindRect);
        title(r, 76, kTimeOsd, true);
        title(r, 96, kChannelOsd, false);
        add(r, 134, 1, at(offsetof(QXDEV_CHANNEL_CFG, bVolume)));
        add(r, 135, 1, at(offsetof(QXDEV_CHANNEL_CFG, bVolumeEnable)));
        add(r, 136, 1, at(offsetof(QXDEV_CHANNEL_CFG, bNoise)));
        return r;
    }();
    return rows;
}

// Block 127 bytes one member per stream reads from all streams and a write
// takes from main stream 0 only.
constexpr int kSharedEncodeMode = 56;
constexpr int kSharedAudioFormat = 138;
constexpr int kSharedProfile = 139;
constexpr int kStreamEncodeModes = 140;  // one per extra stream, with per-stream compression
// Has a row for reading but none for writing, so a write sends this byte back as the device gave
// it.
constexpr int kModeByte = 137;

// Gives the rows for reading block 127. perStream chooses where the extra streams' byEncodeMode
// comes from; both tables are built on the first call and kept, so later calls just pick one.
const Rows& encodeReadRows(bool perStream)
{
    static const auto make = [](bool own) {
        // Starts from a copy of the common rows, so the shared table itself stays unchanged.
        Rows r = encodeRows();
        add(r, kModeByte, 1, at(offsetof(QXDEV_CHANNEL_CFG, bMode)));
        for (int s = 0; s < 2 * QX_N_ENCODE_AUX; ++s) {
            const bool extra = s >= QX_N_ENCODE_AUX;
            // With own set, extra stream 1 takes its mode from byte 141; without it, from byte 56
            // like the main streams.
            add(r, extra && own ? kStreamEncodeModes + s - QX_N_ENCODE_AUX : kSharedEncodeMode, 1,
                anyStream(s) + at(offsetof(STREAM_ENC_OPT, byEncodeMode)));
            add(r, kSharedAudioFormat, 1, anyStream(s) + at(offsetof(STREAM_ENC_OPT, wFormatTag)));
            add(r, kSharedProfile, 1, anyStream(s) + at(offsetof(STREAM_ENC_OPT, bH264ProfileRank)));
        }
        return r;
    };
    static const Rows shared = make(false);
    static const Rows own = make(true);
    return perStream ? own : shared;
}

// Gives the rows for writing block 127. One byte cannot hold the differing values of several
// streams, so a byEncodeMode changed in main stream 1 is not sent. The same goes for the extra
// streams unless perStream gives them bytes of their own.
const Rows& encodeWriteRows(bool perStream)
{
    static const auto make = [](bool own) {
        Rows r = encodeRows();
        add(r, kSharedEncodeMode, 1, mainStream(0) + at(offsetof(STREAM_ENC_OPT, byEncodeMode)));
        add(r, kSharedAudioFormat, 1, mainStream(0) + at(offsetof(STREAM_ENC_OPT, wFormatTag)));
        add(r, kSharedProfile, 1, mainStream(0) + at(offsetof(STREAM_ENC_OPT, bH264ProfileRank)));
        if (own) {
            for (int k = 0; k < QX_N_ENCODE_AUX; ++k)
                add(r, kStreamEncodeModes + k, 1, extraStream(k) + at(offsetof(STREAM_ENC_OPT, byEncodeMode)));
        }
        return r;
    };
    static const Rows shared = make(false);
    static const Rows own = make(true);
    return perStream ? own : shared;
}

// Block 126: two time sections with their colours.
const Rows& colourRows()
{
    static const Rows rows = [] {
        Rows r;
        for (int k = 0; k < QX_N_COL_TSECT; ++k) {
            // Section 0 starts at byte 8 and section 1 at byte 24, which fills the 40-byte record.
            // Bytes 7, 14 and 15 of a section have no row and keep the device's values on a write.
            const int b = 8 + 16 * k;
            const uint32_t c = colour(k);
            const uint32_t t = c + at(offsetof(COLOR_SECTION, stSect));
            // The time members are 32 bits wide while the block has one byte for each, hence
            // kMember32.
            add(r, b + 0, 1, t + at(offsetof(QX_TSECT, iBeginHour)), Conv::UInt, kMember32);
            add(r, b + 1, 1, t + at(offsetof(QX_TSECT, iBeginMin)), Conv::UInt, kMember32);
            add(r, b + 2, 1, t + at(offsetof(QX_TSECT, iBeginSec)), Conv::UInt, kMember32);
            add(r, b + 3, 1, t + at(offsetof(QX_TSECT, iEndHour)), Conv::UInt, kMember32);
            add(r, b + 4, 1, t + at(offsetof(QX_TSECT, iEndMin)), Conv::UInt, kMember32);
            add(r, b + 5, 1, t + at(offsetof(QX_TSECT, iEndSec)), Conv::UInt, kMember32);
            add(r, b + 6, 1, t + at(offsetof(QX_TSECT, bEnable)), Conv::UInt, kMember32);
            add(r, b + 8, 1, c + at(offsetof(COLOR_SECTION, byBrightness)));
            add(r, b + 9, 1, c + at(offsetof(COLOR_SECTION, byContrast)));
            add(r, b + 10, 1, c + at(offsetof(COLOR_SECTION, bySaturation)));
            add(r, b + 11, 1, c + at(offsetof(COLOR_SECTION, byHue)));
            gain(r, b + 12, c);
            add(r, b + 13, 1, c + at(offsetof(COLOR_SECTION, byGamma)));
        }
        return r;
    }();
    return rows;
}

// Blocks 4 and 128 (bytes 8-35 alike): main stream 0 and colour section 0.
void oldCommon(Rows& r, bool audioAsFlag)
{
    const uint32_t s = mainStream(0);
    const uint32_t c = colour(0);
    add(r, 8, 1, s + at(offsetof(STREAM_ENC_OPT, byImageSize)));
    add(r, 9, 1, s + at(offsetof(STREAM_ENC_OPT, byEncodeMode)));
    add(r, 10, 1, s + at(offsetof(STREAM_ENC_OPT, byBitRateControl)));
    add(r, 11, 1, s + at(QX_STREAM_QUALITY_BYTE), Conv::Low7);
    // Here the quality has bits 0-6 of its byte; in the stream record of block 127 it has the
    // whole byte.
    add(r, 12, 1, s + at(offsetof(STREAM_ENC_OPT, byFramesPerSec)));
    add(r, 13, 1, c + at(offsetof(COLOR_SECTION, byBrightness)));
    add(r, 14, 1, c + at(offsetof(COLOR_SECTION, byContrast)));
    add(r, 15, 1, c + at(offsetof(COLOR_SECTION, bySaturation)));
    add(r, 16, 1, c + at(offsetof(COLOR_SECTION, byHue)));
    // The one difference between the blocks in this range: block 4 converts the audio byte as a
    // flag, block 128 as a number.
    add(r, 17, 1, s + at(offsetof(STREAM_ENC_OPT, byAudioEnable)), audioAsFlag ? Conv::Flag : Conv::UInt);
    gain(r, 18, c);
    add(r, 19, 1, at(offsetof(QXDEV_CHANNEL_CFG, byBlindEnable)));
    // Four 4-byte values from byte 20 end at byte 35, the last byte of a block 4 record.
    rect(r, 20, 4, kBlindRect);
}

const Rows& oldRows()
{
    static const Rows rows = [] {
        Rows r;
        oldCommon(r, true);
        return r;
    }();
    return rows;
}

// Adds what the 36-byte record of block 4 has no room for: the show flags and rectangles of both
// titles and the video switch of main stream 0.
const Rows& old2Rows()
{
    static const Rows rows = [] {
        Rows r;
        oldCommon(r, false);
        add(r, 36, 1, at(kTimeOsd + offsetof(tagENCODE_WIDGET, bShow)));
        add(r, 37, 1, at(kChannelOsd + offsetof(tagENCODE_WIDGET, bShow)));
        add(r, 39, 1, mainStream(0) + at(offsetof(STREAM_ENC_OPT, byVideoEnable)));
        rect(r, 40, 2, kTimeOsd + offsetof(tagENCODE_WIDGET, rcRect));
        rect(r, 48, 2, kChannelOsd + offsetof(tagENCODE_WIDGET, rcRect));
        return r;
    }();
    return rows;
}

int32_t deviceInfo(afk_device_s* device, DeviceInfo type)
{
    // The result of get_info is not looked at, so a value it leaves unset is returned as 0. For
    // the protocol version, 0 leads to the older blocks and past block 126.
    int32_t v = 0;
    device->get_info(device, type, &v);
    return v;
}

void startRecord(afk_device_s* device, QXDEV_CHANNEL_CFG& c)
{
    // Members that no block fills stay zero; dwSize has to follow the clearing.
    c = {};
    c.dwSize = sizeof c;
    // Gives 2, or 3 when the login byte equals the flag. The mask comes from the login data, not
    // from a block.
    c.byBlindMask = static_cast<uint8_t>(
        kBlindMaskBase + (deviceInfo(device, DeviceInfo::LoginByte1) == kBlindMaskLoginFlag ? 1 : 0));
}

// Accepts a block of 16 records or of one per channel: a device with 4 channels may answer with
// 2880 or with 720 bytes.
bool encodeLengthValid(afk_device_s* device, int got)
{
    return got == kEncodeFull || got == device->channelcount(device) * kEncodeRecord;
}

}  // namespace

// Whether the device compresses each extra stream on its own.
static bool perStreamCompression(CDevConfig& config, afk_device_s* device, int waitMs)
{
    // Zeroed so that an answer too short to reach byte 96 leaves the bit clear and reads as no
    // per-stream compression.
    QXDEV_ABILITY_MASKS masks{};
    int got = 0;
    const int r = config.GetDevFunctionInfo(device, ABILITY_DEVALL_INFO, reinterpret_cast<char*>(&masks),
                                            sizeof masks, &got, waitMs);
    // A failed query also gives false, and then byte 56 serves the extra streams as well.
    return r >= 0 && got >= 1 &&
           (reinterpret_cast<const unsigned char*>(&masks)[kPerStreamMaskByte] & kPerStreamMaskBit) != 0;
}

// Fills one channel's record from the names and from the blocks the protocol calls for. Once the
// names are read, a block that fails or has another length is passed over and the result is still
// 0, so a caller that depends on the colours has to look at colourRead.
int CDevConfig::GetDevConfig_ChnCfg(afk_device_s* device, QXDEV_CHANNEL_CFG& cfg, int channel, int waitMs,
                                    bool* colourRead)
{
    // Reset before the checks, so an early return reports no colours.
    if (colourRead != nullptr) *colourRead = false;
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    if (channel < 0 || channel >= count || channel >= kMaxChannels) {
        CONFIG_LOG(kTraceParam, "Error channel number. lChannel=%d, channel_num=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    // Done after the checks: a refused call leaves the caller's record as it was.
    startRecord(device, cfg);
    char names[kNameBuffer] = {};
    int n = 0;
    const int r = QueryChannelName(device, names, sizeof names, &n, waitMs);
    if (r < 0) return r;
    // Copies the whole slot. A name that fills its 32 bytes has no terminator, which is why the
    // writers measure names with strnlen.
    std::memcpy(cfg.szChannelName, names + channel * kNameSlot, kNameSlot);

    std::vector<unsigned char> block;
    try {
        // Sized for the largest of the four blocks; the reads below reuse it one after the other,
        // so each block must be decoded before the next read.
        block.assign(kEncodeFull, 0);
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", kEncodeFull);
        return 0;
    }
    const int protocol = deviceInfo(device, DeviceInfo::ProtocolVersion);
    // The older blocks go first so that blocks 127 and 126 overwrite them where both give a
    // member. On protocol 4, for example, the brightness of section 0 comes from block 4 and is
    // then replaced from block 126.
    if (protocol <= kOldProtocolMax) {
        int got = ReadBlock(*this, device, kBlockOldChannel, 0, block, kOldFull, waitMs);
        // Without a full block 4 the call ends with the names alone, whereas
        // GetDevConfig_AllChnCfg goes on to the next block.
        if (got < 0) return 0;
        if (got != kOldFull) {
            LengthError(got, kOldFull);
            return 0;
        }
        // Block 4 has no row for the video switch, so it counts as on until block 128 or 127 gives
        // its value.
        cfg.stMainVideoEncOpt[0].byVideoEnable = 1;
        DecodeFields(oldRows(), ChannelRecord(block, got, channel, kOldRecord), &cfg);
        // The older rows include the colours of section 0, so this counts as a colour read.
        if (colourRead != nullptr) *colourRead = true;
        got = ReadBlock(*this, device, kBlockOldChannel2, 0, block, kOld2Full, waitMs);
        if (got == kOld2Full) DecodeFields(old2Rows(), ChannelRecord(block, got, channel, kOld2Record), &cfg);
    }
    int got = ReadBlock(*this, device, kBlockEncode, 0, block, kEncodeFull, waitMs);
    // The ability query goes out only once a usable block 127 is there to decode.
    if (got >= 0 && encodeLengthValid(device, got)) {
        const bool own = perStreamCompression(*this, device, waitMs);
        DecodeFields(encodeReadRows(own), ChannelRecord(block, got, channel, kEncodeRecord), &cfg);
    }
    if (protocol >= kColourProtocolMin) {
        got = ReadBlock(*this, device, kBlockColour, kColourParamOne, block, kColourFull, waitMs);
        // Takes 640 bytes or one record per channel, such as 160 bytes from a device with 4
        // channels. In both cases the record is found by channel number, so the reply has to start
        // at channel 0.
        if (got == kColourFull || (got > 0 && got == count * kColourRecord)) {
            DecodeFields(colourRows(), ChannelRecord(block, got, channel, kColourRecord), &cfg);
            if (colourRead != nullptr) *colourRead = true;
        }
    }
    return 0;
}

// Reads the same sources in the same order as GetDevConfig_ChnCfg, but requests each block once
// and decodes it for `count` records. cfg must have room for that many. A block with an unexpected
// length is skipped and the result stays 0, leaving the members it would have set as they were.
int CDevConfig::GetDevConfig_AllChnCfg(afk_device_s* device, QXDEV_CHANNEL_CFG* cfg, int count, int waitMs)
{
    if (cfg == nullptr || count < 0 || count > kMaxChannels) {
        CONFIG_LOG(kTraceParam, "pstCHC=%p, lChnNum=%d", static_cast<void*>(cfg), count);
        return code(NET_ILLEGAL_PARAM);
    }
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // Prepared before the first request, so a failed name query leaves empty records with their
    // size and blind mask set.
    for (int i = 0; i < count; ++i) startRecord(device, cfg[i]);
    char names[kAllNamesBuffer] = {};
    int n = 0;
    const int r = QueryChannelName(device, names, sizeof names, &n, waitMs);
    if (r < 0) return r;
    for (int i = 0; i < count; ++i) std::memcpy(cfg[i].szChannelName, names + i * kNameSlot, kNameSlot);

    std::vector<unsigned char> block;
    try {
        block.assign(kEncodeFull, 0);
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", kEncodeFull);
        return code(NET_SYSTEM_ERROR);
    }
    const int protocol = deviceInfo(device, DeviceInfo::ProtocolVersion);
    if (protocol <= kOldProtocolMax) {
        int got = ReadBlock(*this, device, kBlockOldChannel, 0, block, kOldFull, waitMs);
        if (got == kOldFull) {
            for (int i = 0; i < count; ++i) {
                // Set before decoding, as in the single read: block 4 cannot supply it and later
                // blocks may change it.
                cfg[i].stMainVideoEncOpt[0].byVideoEnable = 1;
                DecodeFields(oldRows(), ChannelRecord(block, got, i, kOldRecord), &cfg[i]);
            }
        }
        got = ReadBlock(*this, device, kBlockOldChannel2, 0, block, kOld2Full, waitMs);
        if (got == kOld2Full) {
            for (int i = 0; i < count; ++i) DecodeFields(old2Rows(), ChannelRecord(block, got, i, kOld2Record), &cfg[i]);
        }
    }
    // Asked once, since the answer belongs to the device and not to a channel.
    const bool own = perStreamCompression(*this, device, waitMs);
    int got = ReadBlock(*this, device, kBlockEncode, 0, block, kEncodeFull, waitMs);
    if (got >= 0 && encodeLengthValid(device, got)) {
        for (int i = 0; i < count; ++i)
            DecodeFields(encodeReadRows(own), ChannelRecord(block, got, i, kEncodeRecord), &cfg[i]);
    }
    if (protocol >= kColourProtocolMin) {
        got = ReadBlock(*this, device, kBlockColour, 0, block, kColourFull, waitMs);
        if (got == kColourFull) {
            for (int i = 0; i < count; ++i) DecodeFields(colourRows(), ChannelRecord(block, got, i, kColourRecord), &cfg[i]);
        }
    }
    return 0;
}

// Writes one channel from cfg[0], or with -1 the first 16 channels at most from cfg[0] onward. A
// failed step does not stop the later ones; it is counted and reported at the end, so an error may
// come back after some settings have already reached the device.
int CDevConfig::SetDevConfig_ChnCfg(afk_device_s* device, const QXDEV_CHANNEL_CFG* cfg, int channel, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (channel < -1 || channel >= kMaxChannels || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int count = device->channelcount(device);
    int first = channel;
    int last = channel;  // inclusive
    if (channel == -1) {
        first = 0;
        // `last` is inclusive: 4 channels give 0 to 3 and 20 channels give 0 to 15. With no
        // channels it is -1 and the loops below do nothing.
        last = std::min(count, kMaxChannels) - 1;
    } else if (channel >= count) {
        return code(NET_ILLEGAL_PARAM);
    }
    // The record of channel `ch`.
    auto recordFor = [&](int ch) -> const QXDEV_CHANNEL_CFG& { return cfg[channel == -1 ? ch : 0]; };

    std::vector<unsigned char> block;
    try {
        block.assign(kEncodeFull, 0);
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", kEncodeFull);
        return code(NET_SYSTEM_ERROR);
    }
    // Held until the method returns. Each step reads, changes and writes back a whole block, and a
    // writer taking the same lock in between would lose its change.
    DeviceLock lock = LockDevice(device);
    int failures = 0;
    // Takes the result of one write: a failure is counted, a success is followed by a 10 ms pause
    // before the next request.
    auto written = [&](int r) {
        if (r < 0) {
            ++failures;
            return;
        }
        std::this_thread::sleep_for(kWritePause);
    };

    // Names: an empty name keeps the device's.
    char names[kNameBuffer] = {};
    int n = 0;
    // The names are read first because the write sends the whole buffer: slots of channels not
    // written must hold what the device has. If the query fails, no names are written at all.
    if (QueryChannelName(device, names, sizeof names, &n, waitMs) < 0) {
        ++failures;
    } else {
        for (int ch = first; ch <= last; ++ch) {
            const char* name = recordFor(ch).szChannelName;
            const std::size_t len = ::strnlen(name, kNameSlot);
            if (len == 0) continue;
            // The slot is cleared before the copy, or the tail of a longer old name would remain:
            // "Gate" over "Entrance" would give "Gateance".
            std::memset(names + ch * kNameSlot, 0, kNameSlot);
            std::memcpy(names + ch * kNameSlot, name, len);
        }
        written(SetupChannelName(device, names, sizeof names, false, kNameSlot));
    }

    // `rowsFor(ch)` gives the rows of channel ch.
    auto rewrite = [&](int type, int param, int length, int recordSize, const auto& rowsFor, bool counted,
                       const auto& accept) {
        const int got = ReadBlock(*this, device, type, param, block, length, waitMs);
        // A block that cannot be read, or whose length `accept` refuses, is not written and not
        // counted as a failure. This lets devices without a block pass.
        if (got < 0 || !accept(got)) return;
        for (int ch = first; ch <= last; ++ch)
            EncodeFields(rowsFor(ch), &recordFor(ch), ChannelRecord(block, got, ch, recordSize));
        // Sends back exactly the bytes read, including the records of channels not written, so the
        // device gets the length it answered with.
        const int r = SetupConfig(device, type, param, reinterpret_cast<const char*>(block.data()), got, waitMs);
        // `counted` is false for block 128: a refusal of that block does not fail the call, while
        // a successful write still gets its pause.
        if (r >= 0 || counted) written(r);
    };
    const int protocol = deviceInfo(device, DeviceInfo::ProtocolVersion);
    if (protocol <= kOldProtocolMax) {
        rewrite(kBlockOldChannel, 0, kOldFull, kOldRecord, [](int) -> const Rows& { return oldRows(); }, true,
                [](int got) { return got == kOldFull; });
        rewrite(kBlockOldChannel2, 0, kOld2Full, kOld2Record, [](int) -> const Rows& { return old2Rows(); }, false,
                [](int got) { return got == kOld2Full; });
    }
    // The per-stream compression is asked for each channel written.
    rewrite(kBlockEncode, 0, kEncodeFull, kEncodeRecord,
            [&](int) -> const Rows& { return encodeWriteRows(perStreamCompression(*this, device, waitMs)); }, true,
            [&](int got) { return encodeLengthValid(device, got); });
    // The write accepts the full 640 bytes alone, while the single-channel read also decodes a
    // block of one record per channel.
    if (protocol >= kColourProtocolMin)
        rewrite(kBlockColour, 0, kColourFull, kColourRecord, [](int) -> const Rows& { return colourRows(); }, true,
                [](int got) { return got == kColourFull; });
    // One code stands for any counted failure, whether of the names or of a block.
    return failures == 0 ? 0 : code(kErrChannelNames);
}

// --- command 3 --------------------------------------------------------------------

namespace {

constexpr int kCommandNameSlot = 64;  // the name buffer holds channels × 64 + 32 bytes
constexpr int kCommandNameExtra = 32;
constexpr uint32_t kRecord = sizeof(QXDEV_CHANNEL_CFG);

}  // namespace

// Answers a read of command 3: one record for a channel from 0 up, the records of all channels for
// a negative one. `*returned` is set only where records are copied to the buffer.
int devconfig::GetChannelCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                                 uint32_t* returned, int waitMs)
{
    const int count = device->channelcount(device);
    if (channel >= 0) {
        // The size is tested for existing channels only; another channel number goes on to
        // GetDevConfig_ChnCfg, which refuses it before the buffer is touched.
        if (channel < count && size < kRecord) {
            CONFIG_LOG(kTraceParam, "Error channel or config size. lChannel=%d, chanNum=%d, dwOutBufferSize=%d, expectedSize=%d",
                       channel, count, static_cast<int>(size), static_cast<int>(kRecord));
            return code(NET_ILLEGAL_PARAM);
        }
        // Read into a local record, so a failed read leaves the buffer alone; memcpy also puts no
        // demand on the buffer's alignment.
        QXDEV_CHANNEL_CFG c{};
        const int r = config.GetDevConfig_ChnCfg(device, c, channel, waitMs);
        if (r < 0) return r;
        std::memcpy(buffer, &c, sizeof c);
        *returned = kRecord;
        return r;
    }
    std::vector<QXDEV_CHANNEL_CFG> records;
    try {
        // One record per channel, even past 16, so that the copy of `all` bytes below stays inside
        // the vector. A negative count gives an empty vector.
        records.assign(static_cast<std::size_t>(std::max(count, 0)), QXDEV_CHANNEL_CFG{});
    } catch (const std::bad_alloc&) {
        return code(NET_SYSTEM_ERROR);
    }
    // GetDevConfig_AllChnCfg refuses a count above 16, so the rest of a larger device's channels
    // get no block settings.
    const int read = std::min(count, kMaxChannels);
    const int r = config.GetDevConfig_AllChnCfg(device, records.data(), read, waitMs);
    if (r < 0) return r;
    const uint64_t all = static_cast<uint64_t>(std::max(count, 0)) * kRecord;
    if (size >= all) {
        int result = r;
        // With 20 channels, records 16 to 19 receive their names here and nothing else. The names
        // of the first 16 are copied again from the same query.
        if (count > kMaxChannels) {
            std::vector<char> names(static_cast<std::size_t>(count) * kCommandNameSlot + kCommandNameExtra, 0);
            int n = 0;
            result = config.QueryChannelName(device, names.data(), static_cast<int>(names.size()), &n, waitMs);
            if (result >= 0) {
                for (int i = 0; i < count; ++i)
                    std::memcpy(records[static_cast<std::size_t>(i)].szChannelName, names.data() + i * kNameSlot,
                                kNameSlot);
            }
        }
        // Runs even when the name query failed: the caller then gets the records together with the
        // negative code.
        std::memcpy(buffer, records.data(), all);
        *returned = static_cast<uint32_t>(all);
        return result;
    }
    // Reached with room for 16 records but not for all channels, which takes a device with more
    // than 16. The first 16 are returned and the call succeeds.
    if (size >= kMaxChannels * kRecord) {
        std::memcpy(buffer, records.data(), static_cast<std::size_t>(read) * kRecord);
        *returned = static_cast<uint32_t>(read) * kRecord;
        return 0;
    }
    CONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d", static_cast<int>(size),
               static_cast<int>(kMaxChannels * kRecord));
    return code(NET_ILLEGAL_PARAM);
}

// Writes command 3 in two stages: SetDevConfig_ChnCfg sends names and blocks for at most 16
// channels, then larger devices get one more name write that covers every channel.
int devconfig::SetChannelCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer,
                                 uint32_t size, int waitMs)
{
    const int count = device->channelcount(device);
    if (channel < -1 || channel >= count) {
        CONFIG_LOG(kTraceParam, "invalid channel number. lChannel=%d, iChanNum=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    const uint64_t all = static_cast<uint64_t>(count) * kRecord;
    // For -1, either one record per channel or 16 records will do, so a device with 20 channels
    // accepts 16 records. A single channel needs one record.
    if (channel == -1 ? (size < all && size < kMaxChannels * kRecord) : size < kRecord) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(channel == -1 ? kMaxChannels * kRecord : kRecord));
        return code(NET_ILLEGAL_PARAM);
    }
    const auto* records = static_cast<const QXDEV_CHANNEL_CFG*>(buffer);
    const int r = config.SetDevConfig_ChnCfg(device, records, channel, waitMs);
    if (r < 0 || count < kMaxChannels) return r;
    // Devices of 16 channels and more also take the names of all channels
    // in one write.
    std::vector<char> names;
    try {
        names.assign(static_cast<std::size_t>(count) * kCommandNameSlot + kCommandNameExtra, 0);
    } catch (const std::bad_alloc&) {
        return code(NET_SYSTEM_ERROR);
    }
    int n = 0;
    // Queried again so that slots not replaced below go back with the device's own names.
    if (config.QueryChannelName(device, names.data(), static_cast<int>(names.size()), &n, waitMs) < 0)
        return code(kErrChannelNames);
    // Writes the slot even for an empty name, which then clears it; the name loop in
    // SetDevConfig_ChnCfg skips such a name.
    auto put = [&](int ch, const QXDEV_CHANNEL_CFG& rec) {
        std::memset(names.data() + ch * kNameSlot, 0, kNameSlot);
        std::memcpy(names.data() + ch * kNameSlot, rec.szChannelName, ::strnlen(rec.szChannelName, kNameSlot));
    };
    if (channel == -1) {
        // Keeps the loop inside the caller's buffer. With 16 records for 20 channels `whole` is
        // 16, and names 16 to 19 stay as queried.
        const int whole = static_cast<int>(std::min<uint64_t>(size / kRecord, static_cast<uint64_t>(count)));
        for (int ch = 0; ch < whole; ++ch) put(ch, records[ch]);
    } else {
        put(channel, records[0]);
    }
    // Sends count × 32 bytes, the slots in use, and not the whole buffer, which has room for 64
    // bytes per channel.
    if (config.SetupChannelName(device, names.data(), count * kNameSlot, true, kNameSlot) < 0)
        return code(kErrChannelNames);
    return 0;
}

// --- snapshots (command 13) -------------------------------------------------------------------

namespace {

constexpr int kBlockSnapSwitches = 123;
constexpr int kSnapSwitchRecord = 16;
constexpr int kSnapSwitchOffset = 8;
constexpr int kDeviceTypeFewerSnaps = 28;
constexpr int kSnapChannelsLess = 4;
constexpr uint32_t kErrSnapPartly = 0x8000003A;  // one of the two blocks was not written

#define SNAP(member) at(offsetof(QXDEV_SNAP_CFG_EX, member))

// Rows for the snapshot part of a block 127 record. Bytes 116 to 133 have no row in encodeRows, so
// a channel write returns them as read, and a snapshot write does the same for the stream and
// title bytes.
const Rows& snapRows()
{
    static const Rows rows = [] {
        Rows r;
        // The two streams start at bytes 116 and 124. Passing false limits each to its first five
        // bytes.
        for (int k = 0; k < 2; ++k)
            stream(r, 116 + 8 * k, SNAP(stSnapEncOpt) + at(static_cast<std::size_t>(k) * sizeof(STREAM_ENC_OPT)), false);
        add(r, 132, 2, SNAP(wSnapOption));
        add(r, 143, 1, SNAP(bSnapOption));
        add(r, 144, 4, SNAP(dwSnapOption));
        return r;
    }();
    return rows;
}
// The switch takes four bytes at offset 8 of the record, while the member has one; the last value
// gives the member's size.
constexpr FieldRow kSnapSwitchRows[] = {{kSnapSwitchOffset, 4, offsetof(QXDEV_SNAP_CFG_EX, bSnapEnable), Conv::UInt, 1}};

// The number of channels that have snapshot settings: a type 28 device with 16 channels gives 12,
// and one with 3 gives 0 instead of a negative count.
int snapChannels(afk_device_s* device)
{
    const int count = device->channelcount(device);
    return device->type(device) == kDeviceTypeFewerSnaps ? std::max(count - kSnapChannelsLess, 0) : count;
}

// Block 123 read whole: the bytes read, or the negative code.
int readSnapSwitches(CDevConfig& config, afk_device_s* device, std::vector<unsigned char>& block, int m, int waitMs)
{
    // Refilled with zeros for m records, since callers pass a buffer of any earlier size.
    block.assign(static_cast<std::size_t>(m) * kSnapSwitchRecord, 0);
    const int got = ReadBlock(config, device, kBlockSnapSwitches, 0, block, m * kSnapSwitchRecord, waitMs);
    if (got < 0) return got;
    // Just the full length is accepted: for m = 16 that is 256 bytes, and a shorter reply is an
    // error even if it holds whole records.
    if (got != m * kSnapSwitchRecord) return LengthError(got, m * kSnapSwitchRecord);
    return got;
}

}  // namespace

// Fills snapshot records from two blocks, the switches first and the stream settings second; an
// error in the second leaves the switches already stored in cfg. The records are not cleared here,
// so members without a row keep what the caller put there.
int CDevConfig::GetDevConfig_SnapCfg(afk_device_s* device, QXDEV_SNAP_CFG_EX* cfg, int count, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || count < snapChannels(device)) return code(NET_ILLEGAL_PARAM);
    // At least 16 records are asked for: a device with 8 channels is read with 256 bytes, one with
    // 32 with 512.
    const int m = std::max(kMaxChannels, device->channelcount(device));
    std::vector<unsigned char> block;
    int got = readSnapSwitches(*this, device, block, m, waitMs);
    if (got < 0) return got;
    for (int i = 0; i < count && i < m; ++i)
        DecodeFields(kSnapSwitchRows, ChannelRecord(block, got, i, kSnapSwitchRecord), &cfg[i]);
    // The same buffer is resized for the larger records of block 127: 16 × 180 = 2880 bytes.
    block.assign(static_cast<std::size_t>(m) * kEncodeRecord, 0);
    got = ReadBlock(*this, device, kBlockEncode, 0, block, m * kEncodeRecord, waitMs);
    if (got < 0) return got;
    if (!encodeLengthValid(device, got)) return LengthError(got, kEncodeRecord);
    for (int i = 0; i < count; ++i) DecodeFields(snapRows(), ChannelRecord(block, got, i, kEncodeRecord), &cfg[i]);
    return 0;
}

// Writes both snapshot blocks, each read and sent back whole under one device lock. A block that
// cannot be read ends the call, while a failed write is remembered and reported at the end.
int CDevConfig::SetDevConfig_SnapCfg(afk_device_s* device, const QXDEV_SNAP_CFG_EX* cfg, int count, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int channels = snapChannels(device);
    if (cfg == nullptr || count < channels) return code(NET_ILLEGAL_PARAM);
    DeviceLock lock = LockDevice(device);
    const int m = std::max(kMaxChannels, count);
    std::vector<unsigned char> block;
    int got = readSnapSwitches(*this, device, block, m, waitMs);
    if (got < 0) return got;
    // Changes the switches of channels that have snapshots; the remaining records of the block go
    // back as read.
    for (int i = 0; i < channels; ++i)
        EncodeFields(kSnapSwitchRows, &cfg[i], ChannelRecord(block, got, i, kSnapSwitchRecord));
    bool failed = false;
    // A refused switch block does not keep the stream settings from being written.
    if (SetupConfig(device, kBlockSnapSwitches, 0, reinterpret_cast<const char*>(block.data()), got, waitMs) < 0)
        failed = true;
    else
        std::this_thread::sleep_for(kWritePause);
    block.assign(static_cast<std::size_t>(m) * kEncodeRecord, 0);
    got = ReadBlock(*this, device, kBlockEncode, 0, block, m * kEncodeRecord, waitMs);
    // A block that could not be read is reported, not taken for success.
    if (got < 0) return got;
    if (!encodeLengthValid(device, got)) {
        CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, s1=%d, s2=%d", got, kEncodeFull,
                   device->channelcount(device) * kEncodeRecord);
        return code(NET_RETURN_DATA_ERROR);
    }
    for (int i = 0; i < count; ++i) {
        const auto record = ChannelRecord(block, got, i, kEncodeRecord);
        // The reply may hold one record per channel and so fewer than count; past its end
        // ChannelRecord gives an empty span and the loop stops.
        if (record.empty()) break;
        EncodeFields(snapRows(), &cfg[i], record);
    }
    if (SetupConfig(device, kBlockEncode, 0, reinterpret_cast<const char*>(block.data()), got, waitMs) < 0)
        failed = true;
    else
        std::this_thread::sleep_for(kWritePause);
    // Either write, or both, leads to this code, so the caller cannot tell which block was
    // refused.
    return failed ? code(kErrSnapPartly) : 0;
}

namespace devconfig {

// Reads into the larger QXDEV_SNAP_CFG_EX records and converts them to the caller's
// QXDEV_SNAP_CFG. The buffer is written only after the whole read has succeeded.
int GetSnapCommand(CDevConfig& config, afk_device_s* device, void* buffer, uint32_t size, uint32_t* returned,
                   int waitMs)
{
    const int count = snapChannels(device);
    const uint32_t need = static_cast<uint32_t>(count) * sizeof(QXDEV_SNAP_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    // The vector zeroes its records, which matters because GetDevConfig_SnapCfg sets just the
    // members that have rows.
    std::vector<QXDEV_SNAP_CFG_EX> all(static_cast<std::size_t>(count));
    const int r = config.GetDevConfig_SnapCfg(device, all.data(), count, waitMs);
    if (r < 0) return r;
    auto* out = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
        QXDEV_SNAP_CFG c{};
        c.dwSize = sizeof c;
        c.bSnapEnable = all[static_cast<std::size_t>(i)].bSnapEnable;
        c.bSnapOption = all[static_cast<std::size_t>(i)].bSnapOption;
        c.wSnapOption = all[static_cast<std::size_t>(i)].wSnapOption;
        std::memcpy(c.stSnapEncOpt, all[static_cast<std::size_t>(i)].stSnapEncOpt, sizeof c.stSnapEncOpt);
        // Records follow each other at the compiled size of QXDEV_SNAP_CFG; memcpy allows a buffer
        // of any alignment.
        std::memcpy(out + static_cast<std::size_t>(i) * sizeof c, &c, sizeof c);
    }
    *returned = need;
    return r;
}

// Merges the caller's records into ones read from the device and writes the result. The count
// comes from the device and the buffer must cover it, so one channel cannot be written alone.
int SetSnapCommand(CDevConfig& config, afk_device_s* device, const void* buffer, uint32_t size, int waitMs)
{
    const int count = snapChannels(device);
    const uint32_t need = static_cast<uint32_t>(count) * sizeof(QXDEV_SNAP_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    // The caller's record lacks the device's 32-bit option: it is read first
    // and written back as the device has it. Writing zeroed records, as the
    // record has no such member, cleared the option on the device.
    std::vector<QXDEV_SNAP_CFG_EX> all(static_cast<std::size_t>(count));
    const int r = config.GetDevConfig_SnapCfg(device, all.data(), count, waitMs);
    if (r < 0) return r;
    const auto* in = static_cast<const unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
        QXDEV_SNAP_CFG c{};
        // The stride is the compiled record size; the dwSize in the caller's record is not looked
        // at.
        std::memcpy(&c, in + static_cast<std::size_t>(i) * sizeof c, sizeof c);
        QXDEV_SNAP_CFG_EX& e = all[static_cast<std::size_t>(i)];
        const uint32_t sizeWord = sizeof(QXDEV_SNAP_CFG);
        // Neither snapshot table has a row for byReserved1, so this size word does not reach the
        // device.
        std::memcpy(e.byReserved1, &sizeWord, sizeof sizeWord);
        e.bSnapEnable = c.bSnapEnable;
        e.bSnapOption = c.bSnapOption;
        e.wSnapOption = c.wSnapOption;
        std::memcpy(e.stSnapEncOpt, c.stSnapEncOpt, sizeof e.stSnapEncOpt);
    }
    // This method reads both blocks again before it writes them, so of the first read only
    // dwSnapOption is sent; the other members with rows now come from the caller.
    return config.SetDevConfig_SnapCfg(device, all.data(), count, waitMs);
}

}  // namespace devconfig

// The camera (video input) options of command 24: block 38, one 128-byte
// record per channel, between its bytes and __QXDEV_CAMERA_CFG.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_config_fix.h"

using namespace devconfig;

namespace {

// Turns the device's camera block into __QXDEV_CAMERA_CFG records and back through tables of field
// rows. A read fetches the block, checks that it holds whole 128-byte records and decodes one
// channel, or as many records as both the caller and the reply have. A write takes the device
// lock, reads the block, encodes the chosen channels over the bytes just read and sends it back,
// so bytes without a row keep the device's values. The two command functions at the end give the
// generic command code typed access to these methods.
constexpr int kBlockCamera = 38;
constexpr int kCameraRecord = 128;
constexpr int kMaxCameraRecords = 16;
// 16 × 128 = 2048 bytes, the length asked for in each read.
constexpr int kCameraBuffer = kCameraRecord * kMaxCameraRecords;
constexpr int kIrisBit = 0;
constexpr int kOption9Bit = 4;

// A macro because offsetof needs the member's name; the trailing arguments carry the conversion
// and, where it needs one, its argument.
#define CAM(off, width, member, ...) FieldRow{off, width, offsetof(__QXDEV_CAMERA_CFG, member), __VA_ARGS__}

// Read and written (byte 5 apart).
constexpr FieldRow kCameraRows[] = {
    CAM(0, 1, byExposureSpeed, Conv::UInt),
    CAM(1, 1, byBacklight, Conv::UInt),
    CAM(2, 1, byOption6, Conv::UInt),
    CAM(3, 1, byMirror, Conv::UInt),
    CAM(4, 1, byFlip, Conv::UInt),
    CAM(6, 1, byWhiteBalance, Conv::UInt),
    CAM(7, 1, bySignalFormat, Conv::UInt),
    CAM(8, 4, fExposureValue1, Conv::UInt, 4),
    CAM(12, 4, fExposureValue2, Conv::UInt, 4),
    CAM(16, 1, byRotate90, Conv::UInt),
    CAM(17, 1, byGainRed, Conv::UInt),
    CAM(18, 1, byGainBlue, Conv::UInt),
    CAM(19, 1, byGainGreen, Conv::UInt),
    CAM(20, sizeof(CAMERA_NIGHT_OPTIONS), stNightOptions, Conv::Bytes),
    CAM(60, 1, byFlashMode, Conv::UInt),
    CAM(61, 1, byFlashValue, Conv::UInt),
    CAM(62, 1, byFlashPole, Conv::UInt),
    CAM(63, 1, byOption14, Conv::UInt),
    CAM(65, 1, byExternalSyncPhase, Conv::UInt),
    CAM(66, 2, wExternalSync, Conv::UInt),
    CAM(68, 1, byFlashPreValue, Conv::UInt),
    CAM(69, 1, byWideDynamicRange, Conv::UInt),
    CAM(70, 2, wOption74, Conv::UInt),
    CAM(72, 1, byOption77, Conv::UInt),
};
// Byte 5: read as two bits; written as the iris value in its low four
// bits, the device's high four kept.
constexpr FieldRow kCameraReadRows[] = {
    CAM(5, 1, byIrisAuto, Conv::Bit, kIrisBit),
    CAM(5, 1, byOption9, Conv::Bit, kOption9Bit),
};
// Takes the place of the read rows on a write. A device byte of 0x32 with byIrisAuto 1 becomes
// 0x31; bit 4 lies in the kept half, so a changed byOption9 is not sent.
constexpr FieldRow kCameraWriteRows[] = {
    CAM(5, 1, byIrisAuto, Conv::Low4),
};

#undef CAM

// Reads block 38: the bytes read, or the negative code.
int readCameras(CDevConfig& config, afk_device_s* device, std::vector<unsigned char>& block, int waitMs)
{
    // A failed allocation comes back as a negative code like a failed read, so callers need a
    // single test.
    if (!AllocateBlock(block, kCameraBuffer)) return code(NET_SYSTEM_ERROR);
    return ReadBlock(config, device, kBlockCamera, 0, block, kCameraBuffer, waitMs);
}

// An empty reply is refused too. 384 bytes are three records; 400 bytes fail, as 400 % 128 is 16.
bool wholeRecords(int got) { return got > 0 && got % kCameraRecord == 0; }

void cameraFromRecord(std::span<const unsigned char> record, __QXDEV_CAMERA_CFG& cfg)
{
    // Clearing comes first because decoding sets just the members that have rows, and dwSize would
    // be lost if it were set before.
    cfg = {};
    cfg.dwSize = sizeof cfg;
    DecodeFields(kCameraRows, record, &cfg);
    DecodeFields(kCameraReadRows, record, &cfg);
}

}  // namespace

int CDevConfig::GetDevConfig_ChnCmrCfg(afk_device_s* device, __QXDEV_CAMERA_CFG& cfg, int channel, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (channel < 0 || channel >= device->channelcount(device)) return code(NET_ILLEGAL_PARAM);
    // Cleared before the request, so after a failed read the caller finds an empty record with its
    // size rather than old values.
    cfg = {};
    cfg.dwSize = sizeof cfg;
    std::vector<unsigned char> block;
    const int got = readCameras(*this, device, block, waitMs);
    if (got < 0) return got;
    // The reply, not channelcount, decides what can be decoded: 512 bytes hold records 0 to 3, so
    // channel 4 ends here.
    if (!wholeRecords(got) || channel >= got / kCameraRecord) {
        CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, llChannel=%d", got,
                   kCameraRecord, channel);
        return code(NET_RETURN_DATA_ERROR);
    }
    cameraFromRecord(ChannelRecord(block, got, channel, kCameraRecord), cfg);
    return 0;
}

int CDevConfig::GetDevConfig_AllChnCmrCfg(afk_device_s* device, __QXDEV_CAMERA_CFG* cfg, int count, int waitMs)
{
    if (cfg == nullptr || count < 0 || count > kMaxCameraRecords) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    for (int i = 0; i < count; ++i) {
        cfg[i] = {};
        cfg[i].dwSize = sizeof cfg[i];
    }
    std::vector<unsigned char> block;
    const int got = readCameras(*this, device, block, waitMs);
    if (got < 0) return got;
    if (!wholeRecords(got)) return LengthError(got, kCameraRecord);
    // With count 8 and 512 bytes read, n is 4; records 4 to 7 stay cleared with dwSize set, and
    // the call still returns 0.
    const int n = std::min(count, got / kCameraRecord);
    for (int i = 0; i < n; ++i) cameraFromRecord(ChannelRecord(block, got, i, kCameraRecord), cfg[i]);
    return 0;
}

int CDevConfig::SetDevConfig_ChnCmrCfg(afk_device_s* device, const __QXDEV_CAMERA_CFG* cfg, int channel, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    if (cfg == nullptr || channel < -1 || channel >= kMaxCameraRecords || (channel != -1 && channel >= count))
        return code(NET_ILLEGAL_PARAM);
    // Held from the read to the write, so another writer that takes this lock cannot change the
    // block in between and have its change overwritten.
    DeviceLock lock = LockDevice(device);
    std::vector<unsigned char> block;
    const int got = readCameras(*this, device, block, waitMs);
    if (got < 0) return got;
    if (!wholeRecords(got)) return LengthError(got, kCameraRecord);
    const int records = got / kCameraRecord;
    // A channel the device sent no record for cannot be written.
    if (channel >= records) return LengthError(got, (channel + 1) * kCameraRecord);
    // For -1, cfg has one record per channel from channel 0; otherwise it is a single record.
    // Channel 5 gives first 5 and last 6, so cfg[c - first] is cfg[0].
    const int first = channel == -1 ? 0 : channel;
    const int last = channel == -1 ? std::min({count, kMaxCameraRecords, records}) : channel + 1;
    for (int c = first; c < last; ++c) {
        EncodeFields(kCameraRows, &cfg[c - first], ChannelRecord(block, got, c, kCameraRecord));
        EncodeFields(kCameraWriteRows, &cfg[c - first], ChannelRecord(block, got, c, kCameraRecord));
    }
    // Sends the records up to the last one changed: writing channel 2 sends 384 bytes, with
    // records 0 and 1 as they were read.
    return SetupConfig(device, kBlockCamera, 0, reinterpret_cast<const char*>(block.data()), last * kCameraRecord,
                       waitMs);
}

int devconfig::GetCameraCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                                uint32_t* returned, int waitMs)
{
    // ReadPerChannel handles untyped buffers, so these lambdas cast them back to camera records;
    // the first reads one channel, the second n of them.
    const PerChannelReaders readers{
        sizeof(__QXDEV_CAMERA_CFG), device->channelcount(device),
        "Error config size. lChannel=%d, chanNum=%d, dwOutBufferSize=%d, expectedSize=%d",
        [](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
            return c.GetDevConfig_ChnCmrCfg(d, *static_cast<__QXDEV_CAMERA_CFG*>(rec), ch, w);
        },
        [](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
            return c.GetDevConfig_AllChnCmrCfg(d, static_cast<__QXDEV_CAMERA_CFG*>(recs), n, w);
        },
    };
    return ReadPerChannel(config, device, channel, buffer, size, returned, readers, waitMs);
}

int devconfig::SetCameraCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer,
                                uint32_t size, int waitMs)
{
    if (channel < -1 || channel >= kMaxCameraRecords) {
        CONFIG_LOG(kTraceParam, "invalid channel. lChannel=%d, QX_MAX_CHANNUM=%d", channel, kMaxCameraRecords);
        return code(NET_ILLEGAL_PARAM);
    }
    // Capped at 16 like the loop in SetDevConfig_ChnCmrCfg, so for -1 the size tested below covers
    // each record that loop reads from the buffer.
    const int count = std::clamp(device->channelcount(device), 0, kMaxCameraRecords);
    const uint64_t need = static_cast<uint64_t>(channel == -1 ? count : 1) * sizeof(__QXDEV_CAMERA_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    return config.SetDevConfig_ChnCmrCfg(device, static_cast<const __QXDEV_CAMERA_CFG*>(buffer), channel, waitMs);
}

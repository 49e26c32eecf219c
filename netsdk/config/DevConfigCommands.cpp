// The numbered configuration commands of CLIENT_GetDevConfig and
// CLIENT_SetDevConfig: one table row per command (its scope, the record it
// takes, the devices that refuse it), the channel and size checks, and the
// dispatch to the block reader or writer. The commands whose blocks are not
// read here yet answer as a device without the function.
#include <cstring>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// Only Device rows have their buffer size checked against the table. PerChannel and Kind rows skip
// that check, and the branch or handler of the command receives the size instead.
enum class Scope {
    Device,      // one record
    PerChannel,  // one record per channel, -1 for all
    Kind,        // the channel argument names a kind (inter-video)
};

// Device types that refuse some commands.
constexpr int kDeviceTypeA = 26;
constexpr int kDeviceTypeB = 51;

// A row with recordSize 0 passes the common size check with any buffer length, so the handler of
// such a command has to be given the size. A new Device row whose handler takes no size needs its
// real record size here.
struct CommandRow {
    uint32_t command;
    Scope scope;
    uint32_t recordSize;     // 0: the record is declared with its block reader
    bool refusedByTypes;     // refused by device types 26 and 51 (reading)
    bool readOnly;
};

constexpr uint32_t kCmdChannel = 3;
constexpr uint32_t kCmdRecord = 5;
constexpr uint32_t kCmdTime = 8;
constexpr uint32_t kCmdInterVideo = 16;
constexpr uint32_t kCmdOsd = 35;
constexpr uint32_t kCmdCdmaGprs = 36;
constexpr uint32_t kCmdWlanDevices = 22;
constexpr uint32_t kCmdSnapshots = 13;
constexpr uint32_t kCmdStorage = 31;
constexpr uint32_t kCmdCamera = 24;
constexpr uint32_t kCmdCover = 17;
constexpr uint32_t kCmdWatermark = 20;
constexpr uint32_t kCmdAlarms = 7;
constexpr uint32_t kCmdSyslog = 81;
constexpr uint32_t kCmdDownloadStrategy = 19;
// The same number as kDeviceTypeB, but this one is compared with the channel argument and never
// with a device type.
constexpr int kInterVideoKindWide = 51;
constexpr int kLastChannel = 15;
// An exclusive bound, unlike kLastChannel: 15 is the last channel accepted in general, while 32 is
// the last one accepted for kCmdOsd.
constexpr int kOsdChannelLimit = 33;

// A command without a row, such as 9 or 32, is an illegal parameter both ways. A command with a
// row but no handler gets as far as the end of the dispatch and is answered as unsupported. Adding
// a row therefore changes the error a caller sees even before a handler exists.
constexpr CommandRow kCommands[] = {
    {1, Scope::Device, sizeof(QXDEV_SYSTEM_ATTR_CFG), false, false},       {2, Scope::Device, sizeof(QXDEV_NET_CFG), false, false},
    {3, Scope::PerChannel, 0, true, false},    {4, Scope::Device, sizeof(QXDEV_PREVIEW_CFG), false, false},
    {5, Scope::PerChannel, 0, true, false},    {6, Scope::Device, sizeof(QXDEV_COMM_CFG), false, false},
    {kCmdAlarms, Scope::Device, sizeof(QXDEV_ALARM_SCHEDULE), false, false},       {kCmdTime, Scope::Device, sizeof(NET_TIME), false, false},
    {10, Scope::Device, sizeof(QXDEV_AUTOMT_CFG), false, false},      {11, Scope::Device, sizeof(QXDEV_VIDEO_MATRIX_CFG), false, false},
    {12, Scope::Device, sizeof(QXDEV_MULTI_DDNS_CFG), false, false},      {13, Scope::Device, 0, false, false},
    {14, Scope::Device, sizeof(QXDEV_URL_CFG), false, false},      {15, Scope::Device, sizeof(QXDEV_FTP_PROTO_CFG), false, false},
    {kCmdInterVideo, Scope::Kind, 0, false, false},
    {kCmdCover, Scope::PerChannel, 0, true, false},   {18, Scope::Device, sizeof(QXDEV_TRANSFER_STRATEGY_CFG), true, false},
    {19, Scope::Device, sizeof(QXDEV_DOWNLOAD_STRATEGY_CFG), true, false},       {kCmdWatermark, Scope::PerChannel, 0, false, false},
    {21, Scope::Device, sizeof(QXDEV_WLAN_INFO), false, false},      {22, Scope::Device, sizeof(QXDEV_WLAN_DEVICE_LIST), false, false},
    {23, Scope::Device, sizeof(QXDEV_REGISTER_SERVER), false, false},      {kCmdCamera, Scope::PerChannel, 0, false, false},
    {25, Scope::Device, sizeof(QX_INFRARED_CFG), false, false},      {26, Scope::Device, sizeof(QXDEV_SNIFFER_CFG), false, false},
    {27, Scope::Device, sizeof(QXDEV_MAIL_CFG), false, false},      {28, Scope::Device, sizeof(QXDEV_DNS_CFG), false, false},
    {29, Scope::Device, sizeof(QXDEV_NTP_CFG), false, false},      {30, Scope::Device, sizeof(QX_AUDIO_DETECT_CFG), false, false},
    {31, Scope::PerChannel, 0, false, false},  {33, Scope::Device, sizeof(QXDEV_DST_CFG), false, false},
    {34, Scope::Device, sizeof(ALARMCENTER_UP_CFG), false, false},      {kCmdOsd, Scope::PerChannel, 0, false, false},
    {kCmdCdmaGprs, Scope::Device, 0, false, false},
    {kCmdSyslog, Scope::Device, sizeof(QXDEV_SYSLOG_REMOTE_SERVER), false, true},
};

// A linear search that returns the first match, so command numbers have to stay unique in the
// table. The pointer refers to the constant table and nobody frees it.
const CommandRow* rowOf(uint32_t command)
{
    for (const CommandRow& r : kCommands) {
        if (r.command == command) return &r;
    }
    return nullptr;
}

// Used on reading only, and applied to device-wide commands too: reading command 1 with channel 16
// is refused although the channel has no meaning there. Passing this test does not mean that the
// device has the channel.
bool channelAccepted(uint32_t command, int channel)
{
    if (channel >= -1 && channel <= kLastChannel) return true;
    if (command == kCmdOsd && channel < kOsdChannelLimit) return true;
    return command == kCmdInterVideo && channel == kInterVideoKindWide;
}

// Calls through the device's own function pointer, so both callers first make sure that the device
// is not null and is known to the host.
bool refusingType(afk_device_s* device)
{
    const int t = device->type(device);
    return t == kDeviceTypeA || t == kDeviceTypeB;
}

}  // namespace

// The checks run from the cheapest to the most specific: pointers, channel range, device, table
// row, refusing types, size. Only then is the command handed to its reader. The result is negative
// on failure, and *returned is 0 for every failure found here after the first two checks.
int CDevConfig::GetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                             uint32_t* returned, int waitMs)
{
    if (buffer == nullptr || returned == nullptr) {
        CONFIG_LOG(kTraceParam, "lpOutBuffer=%p, lpBytesReturned=%p", buffer, static_cast<void*>(returned));
        return code(NET_ILLEGAL_PARAM);
    }
    if (!channelAccepted(command, channel)) {
        CONFIG_LOG(kTraceParam, "lChannel=%d, dwCommand=%d", channel, static_cast<int>(command));
        return code(NET_ILLEGAL_PARAM);
    }
    *returned = 0;
    // The clearing comes before the device and size checks, so a later refusal still leaves the
    // buffer zeroed, and size must be the true length of the buffer. Command 36 is left out so
    // that ReadMobileCommand sees what the caller put in the buffer.
    if (command != kCmdCdmaGprs) std::memset(buffer, 0, size);
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    const CommandRow* row = rowOf(command);
    if (row == nullptr) {
        CONFIG_LOG(kTraceType, "Invalid config type: %d", static_cast<int>(command));
        return code(NET_ILLEGAL_PARAM);
    }
    // A refusing type is answered before the size is looked at, so a short buffer on such a device
    // gives NET_UNSUPPORTED and not a parameter error.
    if (row->refusedByTypes && refusingType(device)) return code(NET_UNSUPPORTED);
    if (command == kCmdCdmaGprs) return ReadMobileCommand(*this, device, channel, buffer, size, returned, waitMs);
    // GetAlarmCommand and ReadDeviceBlock are not given the buffer's size. This test is what
    // ensures that the buffer holds a whole record for them. A larger buffer is accepted.
    if (row->scope == Scope::Device && row->recordSize != 0 && size < row->recordSize) {
        CONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(row->recordSize));
        return code(NET_ILLEGAL_PARAM);
    }
    if (command == kCmdTime) {
        // The time is read into a local record and copied only on success. After a failure the
        // caller has a zeroed buffer and a returned length of 0.
        NET_TIME t{};
        const int r = QueryDeviceTime(device, &t, waitMs);
        if (r < 0) return r;
        std::memcpy(buffer, &t, sizeof t);
        *returned = sizeof t;
        return r;
    }
    if (command == kCmdInterVideo) {
        // The record's size depends on the kind passed as channel, which is why the table has 0
        // for this command. A size of 0 from InterVideoSize means that the kind has no record.
        const uint32_t need = InterVideoSize(channel);
        if (need == 0) return code(NET_ILLEGAL_PARAM);
        if (size < need) {
            CONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                       static_cast<int>(need));
            return code(NET_ILLEGAL_PARAM);
        }
        *returned = need;
        const int r = GetDevConfig_InterVedioCfg(device, buffer, 0, channel, waitMs);
        // The length was set before the query, so a failure has to take it back.
        if (r < 0) *returned = 0;
        return r;
    }
    // Each test below compares with a different command number, so their order among themselves
    // does not matter. They do have to stay after the size check.
    if (command == kCmdChannel) return GetChannelCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (command == kCmdAlarms) return GetAlarmCommand(*this, device, buffer, returned, waitMs);
    if (command == kCmdSnapshots) return GetSnapCommand(*this, device, buffer, size, returned, waitMs);
    if (command == kCmdStorage) return GetStorageCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (command == kCmdCamera) return GetCameraCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (command == kCmdOsd) return GetOsdCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (command == kCmdCover) return GetCoverCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (command == kCmdWatermark) return GetWatermarkCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (command == kCmdRecord) return GetRecordCommand(*this, device, channel, buffer, size, returned, waitMs);
    if (const DeviceBlockCommand* block = FindDeviceBlockCommand(command))
        return ReadDeviceBlock(*this, *block, device, row->recordSize, buffer, returned, waitMs);
    // Reached by commands that have a table row but neither a branch above nor a block entry.
    return code(NET_UNSUPPORTED);
}

// Follows the same path as GetDevConfig with two differences: the channel range is not tested up
// front, and the buffer is not cleared because it holds the caller's input.
int CDevConfig::SetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                             int waitMs)
{
    if (buffer == nullptr) {
        CONFIG_LOG(kTraceParam, "SetDevConfig lpInBuffer is null");
        return code(NET_ILLEGAL_PARAM);
    }
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    const CommandRow* row = rowOf(command);
    // A read-only command, here 81, is refused with the same code and trace as an unknown number.
    if (row == nullptr || row->readOnly) {
        CONFIG_LOG(kTraceParam, "invalid config command: %d", static_cast<int>(command));
        return code(NET_ILLEGAL_PARAM);
    }
    // These devices refuse the commands both ways; a record write to them
    // gives -1.
    if (row->refusedByTypes && refusingType(device)) return command == kCmdRecord ? -1 : code(NET_UNSUPPORTED);
    if (command == kCmdCdmaGprs) return WriteMobileCommand(*this, device, channel, buffer, size, waitMs);
    // Command 22 writes one network of the list it reads.
    const uint32_t need = command == kCmdWlanDevices ? sizeof(QXDEV_WLAN_DEVICE) : row->recordSize;
    // For command 22 the comparison uses one QXDEV_WLAN_DEVICE, so a caller need not supply a
    // buffer as large as the whole list that reading demands.
    if (row->scope == Scope::Device && need != 0 && size < need) {
        // A short buffer for command 19 fails with the same code as the others, only without a
        // trace line.
        if (command != kCmdDownloadStrategy) {
            CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                       static_cast<int>(need));
        }
        return code(NET_ILLEGAL_PARAM);
    }
    // The per-channel commands check the channel against the device's
    // counts; the device-wide ones do not read it.
    if (command == kCmdTime) return SetDevConfig_Devtime(device, static_cast<const NET_TIME*>(buffer), waitMs);
    if (command == kCmdInterVideo) {
        // Hides the outer need, which is 0 for this command because its row declares no size. The
        // size check above has therefore let any length through, and the real comparison follows
        // here.
        const uint32_t need = InterVideoSize(channel);
        // On writing, this is the first test of the channel argument for this command, since
        // channelAccepted is not called.
        if (need == 0) {
            CONFIG_LOG(kTraceParam, "invalid channel: %d", channel);
            return code(NET_ILLEGAL_PARAM);
        }
        if (size < need) {
            CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                       static_cast<int>(need));
            return code(NET_ILLEGAL_PARAM);
        }
        return SetDevConfig_InterVedioCfg(device, buffer, 0, channel, waitMs);
    }
    if (command == kCmdChannel) return SetChannelCommand(*this, device, channel, buffer, size, waitMs);
    // Takes no size and relies on the comparison with the row's QXDEV_ALARM_SCHEDULE size above.
    if (command == kCmdAlarms) return SetAlarmCommand(*this, device, buffer, waitMs);
    if (command == kCmdSnapshots) return SetSnapCommand(*this, device, buffer, size, waitMs);
    if (command == kCmdStorage) return SetStorageCommand(*this, device, channel, buffer, size, waitMs);
    if (command == kCmdCamera) return SetCameraCommand(*this, device, channel, buffer, size, waitMs);
    if (command == kCmdOsd) return SetOsdCommand(*this, device, channel, buffer, size, waitMs);
    if (command == kCmdCover) return SetCoverCommand(*this, device, channel, buffer, size, waitMs);
    if (command == kCmdWatermark) return SetWatermarkCommand(*this, device, channel, buffer, size, waitMs);
    if (command == kCmdRecord) return SetRecordCommand(*this, device, channel, buffer, size, waitMs);
    // The block writer gets no size either, so the recordSize in the table must cover what that
    // writer reads from the buffer.
    if (const DeviceBlockCommand* block = FindDeviceBlockCommand(command))
        return block->write(*this, device, buffer, waitMs);
    return code(NET_UNSUPPORTED);
}

#include "netsdk/config/BinaryConfigBridge.h"
#include "netsdk/config/BinaryBridgeCall.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/DecoderList.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/config/NumberedTextDispatch.h"
#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace binarybridge;

namespace {

constexpr int kAllChannels = -1;
constexpr int kCallerChannel = -2;  // a row's channel: the caller's

// What stands behind a name.
enum class Kind : uint8_t {
    One,            // one structure, read, overlaid and written back
    TwoStage,       // a second structure extends the first one's table
    RecordMode,     // the record-state tables, without the converter
    VideoStandard,  // one member of the device attribute structure
    ChannelTitle,   // one slot of the channel name table
    StorageLimit,   // the FTP settings with the snapshot upload interval
    Encode,         // a channel's settings followed by its snapshot settings
    Network,        // the network settings with the DNS servers in every interface
    Email,          // the mail settings with the health report of the text configuration
    VideoWidget,    // a channel's titles with its privacy covers and custom titles
    Pppoe,          // the PPPoE parts of the network structure, from the device's host text
    Dvrip,          // the network structure with the registration servers and the stream policy
    VideoColor,     // a channel's settings, read only when their colours came from the device
};

// How a structure is fetched and stored.
enum class Access : uint8_t {
    Exported,  // the numbered commands as the exported functions route them
    Module,    // the binary configuration module's own commands
    Ftp,       // the FTP upload settings, no channel
};

// The input check of a name.
enum class InputCheck : uint8_t {
    None,    // only a buffer is required
    Full,    // a valid device and a channel from 0 below the channel count
    Count,   // as Full, channel -1 accepted
    Device,  // a valid device
};

// Numbered commands behind the names.
enum Command : uint32_t {
    kCmdSystemAttr = 1,
    kCmdChannel = 3,
    kCmdRecord = 5,
    kCmdMaintain = 10,
    kCmdDdns = 12,
    kCmdNtp = 29,
    kCmdDst = 33,
    kCmdAlarmCenter = 34,
    kCmdMachine = 74,
    kCmdRtsp = 76,
    kCmdIpv6 = 94,
};

// Record-state tables: one byte per channel.
constexpr int kRecordStateTable = 128;
constexpr int kMainStream = 0;
constexpr int kExtraStream = 1;
// The record-state tables and their members of the "RecordMode" table.
struct RecordStream {
    int stream;
    const char* member;
};
constexpr RecordStream kRecordStreams[] = {{kMainStream, "Mode"}, {kExtraStream, "ModeExtra1"}};

// Channel name table sizes.
constexpr int kNameSlotWide = 64;
constexpr int kNamesSmallDevice = 16;
constexpr int kNamesSmallBuffer = 1056;
constexpr int kNamesBufferExtra = 32;
constexpr int kNamesSmallTable = 1024;
constexpr int kTitleSize = 65;
constexpr int kTitleShort = 32;

}  // namespace

struct CBinaryConfigBridge::Row {
    const char* name;
    Kind kind;
    Access access = Access::Exported;
    uint32_t command = 0;
    uint32_t size = 0;  // 0: the structure is not declared here yet
    int readChannel = kCallerChannel;
    int writeChannel = kCallerChannel;  // also the channel a write reads the current structure for
    InputCheck check = InputCheck::None;
    uint32_t secondCommand = 0;  // two-stage names
    uint32_t secondSize = 0;
    bool skipMail = false;  // the network write leaves the device's mail settings alone
};

namespace {

using Row = CBinaryConfigBridge::Row;
constexpr uint32_t kAttr = sizeof(QXDEV_SYSTEM_ATTR_CFG);

// The names served, in the order they are compared. Rows with size 0 stand
// for structures of commands this library does not serve yet: their names
// answer as a device without them.
const Row kRows[] = {
    {"Encode", Kind::Encode, Access::Module, 0, 0, kCallerChannel, kCallerChannel, InputCheck::Full},
    {"NAS", Kind::One, Access::Ftp, 0, sizeof(QXDEV_FTP_PROTO_CFG_EX)},
    {"Network", Kind::Network},
    {"RTSP", Kind::One, Access::Exported, kCmdRtsp, CNumberedConfig::kRtspSize},
    {"DDNS", Kind::One, Access::Module, kCmdDdns, sizeof(QXDEV_MULTI_DDNS_CFG)},
    {"AccessFilter", Kind::One, Access::Exported, numbered::kCmdIpFilterEx, sizeof(QXDEV_IPIFILTER_CFG_EX)},
    {"Email", Kind::Email},
    {"AlarmServer", Kind::One, Access::Module, kCmdAlarmCenter, sizeof(ALARMCENTER_UP_CFG)},
    {"Alarm", Kind::One, Access::Exported, 57, sizeof(QX_ALARMIN_CFG_EX), kCallerChannel, kCallerChannel,
     InputCheck::Full},
    {"NetAlarm", Kind::One, Access::Exported, 58, sizeof(QX_ALARMIN_CFG_EX), kCallerChannel, kCallerChannel,
     InputCheck::Full},
    {"StorageNotExist", Kind::One, Access::Exported, 62, sizeof(QX_DISK_ALARM_CFG_EX)},
    {"StorageLowSpace", Kind::One, Access::Exported, 62, sizeof(QX_DISK_ALARM_CFG_EX)},
    {"StorageFailure", Kind::One, Access::Exported, 62, sizeof(QX_DISK_ALARM_CFG_EX)},
    {"NetAbort", Kind::One, Access::Exported, 63, sizeof(QX_NETBROKEN_ALARM_CFG_EX)},
    {"IPConflict", Kind::One, Access::Exported, 55, sizeof(__ALARM_IP_COLLISION_CFG)},
    {"MacConflict", Kind::One, Access::Exported, 75, sizeof(__ALARM_MAC_COLLISION_CFG)},
    {"Locales", Kind::TwoStage, Access::Exported, kCmdSystemAttr, kAttr, kAllChannels, kAllChannels, InputCheck::None,
     kCmdDst, sizeof(QXDEV_DST_CFG)},
    // "Language" and "AutoMaintain" report their write's result like every
    // other name: a refused write answered 1 would be a failure reported as
    // success.
    {"Language", Kind::One, Access::Exported, kCmdSystemAttr, kAttr, kAllChannels, kAllChannels},
    {"NTP", Kind::One, Access::Exported, kCmdNtp, sizeof(QXDEV_NTP_CFG), kAllChannels, kAllChannels},
    {"RemoteDevice", Kind::One, Access::Exported, 64, decodercfg::kEncoderListSize, kAllChannels, kAllChannels},
    {"AutoMaintain", Kind::One, Access::Exported, kCmdMaintain, sizeof(QXDEV_AUTOMT_CFG), kAllChannels, kAllChannels},
    {"ChannelTitle", Kind::ChannelTitle, Access::Module, 0, 0, kCallerChannel, kCallerChannel, InputCheck::Full},
    {"StorageGlobal", Kind::One, Access::Exported, kCmdMaintain, sizeof(QXDEV_AUTOMT_CFG), kAllChannels,
     kAllChannels},
    {"General", Kind::TwoStage, Access::Exported, kCmdMachine, CNumberedConfig::kMachineSize, kAllChannels,
     kAllChannels, InputCheck::None, kCmdSystemAttr, kAttr},
    {"MediaGlobal", Kind::One, Access::Exported, kCmdSystemAttr, kAttr, kAllChannels, kAllChannels},
    {"VideoColor", Kind::VideoColor, Access::Exported, kCmdChannel, sizeof(QXDEV_CHANNEL_CFG), kCallerChannel,
     kCallerChannel, InputCheck::Full},
    {"Ptz", Kind::One, Access::Exported, numbered::kCmdComm, sizeof(QXDEV_COMM_CFG_EX), kCallerChannel, kAllChannels,
     InputCheck::Full},
    {"RecordMode", Kind::RecordMode, Access::Module, 0, 0, kCallerChannel, kCallerChannel, InputCheck::Full},
    {"Record", Kind::One, Access::Exported, kCmdRecord, sizeof(QXDEV_RECORD_CFG), kCallerChannel, kCallerChannel,
     InputCheck::Full},
    {"RecordSource", Kind::One, Access::Exported, kCmdRecord, sizeof(QXDEV_RECORD_CFG), kCallerChannel,
     kCallerChannel, InputCheck::Full},
    {"LossDetect", Kind::One, Access::Exported, 60, sizeof(QX_VIDEO_LOST_CFG_EX), kCallerChannel, kCallerChannel,
     InputCheck::Full},
    {"BlindDetect", Kind::One, Access::Exported, 61, sizeof(QX_BLIND_CFG_EX), kCallerChannel, kCallerChannel,
     InputCheck::Full},
    {"MotionDetect", Kind::One, Access::Exported, 59, sizeof(QX_MOTION_DETECT_CFG_EX), kCallerChannel, kCallerChannel,
     InputCheck::Full},
    {"VideoStandard", Kind::VideoStandard, Access::Exported, kCmdSystemAttr, kAttr, kCallerChannel, kCallerChannel,
     InputCheck::Count},
    {"DVRIP", Kind::Dvrip, Access::Exported, numbered::kCmdNetShort, sizeof(NET_CFG_SHORT), kCallerChannel,
     kCallerChannel, InputCheck::Count},
    {"PPPoE", Kind::Pppoe, Access::Exported, numbered::kCmdNetShort, sizeof(NET_CFG_SHORT), kCallerChannel,
     kCallerChannel, InputCheck::Count},
    {"VideoWidget", Kind::VideoWidget, Access::Exported, 0, 0, kCallerChannel, kCallerChannel, InputCheck::Full},
    {"VideoWaterMark", Kind::One, Access::Exported, 20, sizeof(__QXDEV_WATERMAKE_CFG), kCallerChannel,
     kCallerChannel, InputCheck::Full},
    {"StorageGroup", Kind::One, Access::Exported, kCmdSystemAttr, kAttr, kAllChannels, kAllChannels},
    {"Comm", Kind::One, Access::Exported, numbered::kCmdComm, sizeof(QXDEV_COMM_CFG_EX), kCallerChannel,
     kAllChannels},
    {"Web", Kind::One, Access::Exported, numbered::kCmdNetShort, sizeof(NET_CFG_SHORT)},
    {"RemoteStorageLimit", Kind::StorageLimit, Access::Ftp, 0, sizeof(QXDEV_FTP_PROTO_CFG_EX)},
    {"Multicast", Kind::One, Access::Exported, numbered::kCmdNetShort, sizeof(NET_CFG_SHORT), kCallerChannel,
     kCallerChannel, InputCheck::Device, 0, 0, true},
    {"VideoInOptions", Kind::One, Access::Module, 24, sizeof(__QXDEV_CAMERA_CFG), kCallerChannel,
     kCallerChannel, InputCheck::Full},
    {"IPv6", Kind::One, Access::Exported, kCmdIpv6, CNumberedConfig::kIpv6Size, kCallerChannel, kAllChannels},
};

const Row* findRow(const char* name)
{
    for (const Row& r : kRows)
        if (::strcasecmp(r.name, name) == 0) return &r;
    return nullptr;
}

int channelOf(int rowChannel, int caller) { return rowChannel == kCallerChannel ? caller : rowChannel; }

// The record-state byte of a mode and back: byte 2 is mode 0, byte 1 mode
// 1, byte 0 mode 2; -1 for anything else.
int modeOfState(uint8_t state) { return state <= 2 ? 2 - state : -1; }
int stateOfMode(int mode) { return mode >= 0 && mode <= 2 ? 2 - mode : -1; }

}  // namespace

int CBinaryConfigBridge::Check(const Row& row, Call& call)
{
    if (row.check == InputCheck::None) return 0;
    if (call.device == nullptr || !m_host.IsDeviceValid(call.device)) return code(NET_ILLEGAL_PARAM);
    if (row.check == InputCheck::Device) return 0;
    const int count = m_host.ChannelCount(call.device);
    if (count < 1 || call.channel >= count) return code(NET_ILLEGAL_PARAM);
    // Channels below -1 are refused as well: they indexed the per-channel
    // tables (the snapshot settings of "Encode") before their start.
    if (call.channel < (row.check == InputCheck::Count ? kAllChannels : 0)) return code(NET_ILLEGAL_PARAM);
    return 0;
}

int CBinaryConfigBridge::ReadStructure(const Row& row, Call& call, int channel, void* buffer)
{
    std::memset(buffer, 0, row.size);
    if (row.access == Access::Ftp) {
        const int r = numbered::GetDevNewConfig_FtpCfgEX(m_config, call.device,
                                                         *static_cast<QXDEV_FTP_PROTO_CFG_EX*>(buffer), call.waitMs);
        return r < 0 ? r : 0;
    }
    return ReadCommand(call, row.access == Access::Module, row.command, channel, buffer, row.size);
}

int CBinaryConfigBridge::Serialize(Call&, const NewConfigFixRequest& request, std::string& text)
{
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    text.clear();
    if (!converter->Serialize(request, text) || text.empty()) return kNotConverted;
    return 0;
}

int CBinaryConfigBridge::GetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, char* out,
                                                uint32_t outSize, int waitMs)
{
    if (name == nullptr || out == nullptr) return code(NET_ILLEGAL_PARAM);
    const Row* row = findRow(name);
    if (row == nullptr) return kNotInTable;
    Call call{device, row->name, channel, waitMs};
    if (const int c = Check(*row, call); c < 0) return c;
    switch (row->kind) {
    case Kind::TwoStage: return ReadTwoStage(*row, call, out, outSize);
    case Kind::RecordMode: return ReadRecordMode(call, out, outSize);
    case Kind::VideoStandard: return ReadVideoStandard(call, out, outSize);
    case Kind::ChannelTitle: return ReadChannelTitle(call, out, outSize);
    case Kind::StorageLimit: return ReadStorageLimit(*row, call, out, outSize);
    case Kind::Encode: return ReadEncode(call, out, outSize);
    case Kind::Network: return ReadNetwork(call, out, outSize);
    case Kind::Email: return ReadEmail(call, out, outSize);
    case Kind::VideoWidget: return ReadVideoWidget(call, out, outSize);
    case Kind::Pppoe: return ReadPppoe(call, out, outSize);
    case Kind::Dvrip: return ReadDvrip(call, out, outSize);
    case Kind::VideoColor: return ReadVideoColor(*row, call, out, outSize);
    default: return ReadOne(*row, call, out, outSize);
    }
}

int CBinaryConfigBridge::SetDevConfigFromBinary(afk_device_s* device, const char* name, int channel,
                                                const char* table, uint32_t length, int waitMs)
{
    if (name == nullptr || table == nullptr) return code(NET_ILLEGAL_PARAM);
    const Row* row = findRow(name);
    if (row == nullptr) return kNotInTable;
    Call call{device, row->name, channel, waitMs};
    // The PPPoE write checks nothing: the network command checks the channel.
    if (const int c = row->kind == Kind::Pppoe ? 0 : Check(*row, call); c < 0) return c;
    // The table up to its terminator or its length, whichever comes first.
    const std::string text(table, ::strnlen(table, length));
    // Read, overlay and write back under the device's configuration lock,
    // so that another writer of the same structures does not interleave.
    CDevConfig::DeviceLock lock = m_config.LockDevice(device);
    switch (row->kind) {
    case Kind::TwoStage: return WriteTwoStage(*row, call, text.c_str());
    case Kind::RecordMode: return WriteRecordMode(call, text.c_str());
    case Kind::VideoStandard: return WriteVideoStandard(call, text.c_str());
    case Kind::ChannelTitle: return WriteChannelTitle(call, text.c_str());
    case Kind::StorageLimit: return WriteStorageLimit(*row, call, text.c_str());
    case Kind::Encode: return WriteEncode(call, text.c_str());
    case Kind::Network: return WriteNetwork(call, text.c_str());
    case Kind::Email: return WriteEmail(call, text.c_str());
    case Kind::VideoWidget: return WriteVideoWidget(call, text.c_str());
    case Kind::Pppoe: return WritePppoe(call, text.c_str());
    case Kind::Dvrip: return WriteDvrip(call, text.c_str());
    default: return WriteOne(*row, call, text.c_str());
    }
}

// --- one structure ----------------------------------------------------------

int CBinaryConfigBridge::ReadOne(const Row& row, Call& call, char* out, uint32_t outSize)
{
    std::vector<char> structure(row.size);
    if (const int r = ReadStructure(row, call, channelOf(row.readChannel, call.channel), structure.data()); r < 0)
        return r;
    NewConfigFixRequest request = packetRequest(call, structure.data(), row.size);
    std::string text;
    if (const int r = Serialize(call, request, text); r < 0) return r;
    return deliver(text, out, outSize);
}

// A channel's colours: the channel configuration reader succeeds without
// its colour block (the colours then stay zero), which is no colour read.
int CBinaryConfigBridge::ReadVideoColor(const Row& row, Call& call, char* out, uint32_t outSize)
{
    QXDEV_CHANNEL_CFG channel;
    std::memset(&channel, 0, sizeof channel);
    bool colour = false;
    if (const int r = m_config.GetDevConfig_ChnCfg(call.device, channel, call.channel, call.waitMs, &colour); r < 0)
        return r;
    if (!colour) return code(NET_RETURN_DATA_ERROR);
    NewConfigFixRequest request = packetRequest(call, reinterpret_cast<const char*>(&channel), row.size);
    std::string text;
    if (const int r = Serialize(call, request, text); r < 0) return r;
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteOne(const Row& row, Call& call, const char* table)
{
    const int channel = channelOf(row.writeChannel, call.channel);
    std::vector<char> structure(row.size);
    if (const int r = ReadStructure(row, call, channel, structure.data()); r < 0) return r;
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    NewConfigFixRequest request = parseRequest(call, structure.data(), row.size);
    if (converter->Deserialize(request, table) != 1)
        return row.command == kCmdIpv6 ? kIpv6NotConverted : kNotConverted;
    if (row.skipMail) numbered::SetSkipMail(*reinterpret_cast<NET_CFG_SHORT*>(structure.data()));
    return WriteStructure(row, call, channel, structure.data());
}

int CBinaryConfigBridge::WriteStructure(const Row& row, Call& call, int channel, void* structure)
{
    if (row.access != Access::Ftp)
        return WriteCommand(call, row.access == Access::Module, row.command, channel, structure, row.size);
    const int r = numbered::SetDevNewConfig_FtpCfgEX(
        m_config, call.device, static_cast<const QXDEV_FTP_PROTO_CFG_EX*>(structure), call.waitMs);
    return r < 0 ? r : 1;
}

// --- the FTP settings with the snapshot upload interval --------------------------

int CBinaryConfigBridge::ReadStorageLimit(const Row& row, Call& call, char* out, uint32_t outSize)
{
    std::vector<char> structure(row.size);
    if (const int r = ReadStructure(row, call, call.channel, structure.data()); r < 0) return r;
    NewConfigFixRequest request = packetRequest(call, structure.data(), row.size);
    std::string text;
    if (const int r = Serialize(call, request, text); r < 0) return r;
    char upload[CNumberedConfig::kSnapUploadSize] = {};
    uint32_t returned = 0;
    const int r = m_host.GetDevConfig(call.device, numbered::kCmdSnapUpload, call.channel, upload, sizeof upload,
                                      &returned, call.waitMs);
    NetSDK::Json::Value answer;
    NetSDK::Json::Reader reader;
    if (r >= 0 && returned == sizeof upload && reader.parse(text, answer, false) && answer.isObject()) {
        NetSDK::Json::Value& table = answer["params"]["table"];
        if (table.isArray() || table.isNull()) {
            int32_t interval = 0;
            std::memcpy(&interval, upload, sizeof interval);
            table[0]["Interval"] = interval;
            text = tightJson(answer);
        }
    }
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteStorageLimit(const Row& row, Call& call, const char* table)
{
    if (const int r = WriteOne(row, call, table); r < 0) return r;
    NetSDK::Json::Value value;
    NetSDK::Json::Reader reader;
    if (!reader.parse(std::string(table), value, false) || !value.isArray() || value.empty() ||
        !value[0].isObject() || value[0]["Interval"].isNull())
        return 1;
    // Only the interval changes: the other members keep the device's values.
    char upload[CNumberedConfig::kSnapUploadSize] = {};
    uint32_t returned = 0;
    int r = m_host.GetDevConfig(call.device, numbered::kCmdSnapUpload, kAllChannels, upload, sizeof upload, &returned,
                                call.waitMs);
    // The record is written back whole: one that could not be read (or came
    // short) is not written with zeros in place of the device's other
    // settings, which would lose them.
    if (r < 0) return r;
    if (returned != sizeof upload) return code(NET_RETURN_DATA_ERROR);
    const int32_t interval = value[0]["Interval"].isNumeric() ? value[0]["Interval"].asInt() : 0;
    std::memcpy(upload, &interval, sizeof interval);
    // A refused interval write is reported: answering 1 for it would be a
    // failure reported as success.
    r = m_host.SetDevConfig(call.device, numbered::kCmdSnapUpload, kAllChannels, upload, sizeof upload, call.waitMs);
    return r < 0 ? r : 1;
}

// --- encode: the channel's settings and its snapshot settings -----------------

// The block of the caller's channel (its settings, then its element of the
// device's snapshot settings) and the whole snapshot array.
int CBinaryConfigBridge::ReadEncodeParts(Call& call, QX_ENCODE_BLOCK& block, std::vector<QXDEV_SNAP_CFG_EX>& snaps)
{
    std::memset(&block, 0, sizeof block);  // padding included: the block is shown byte by byte
    if (const int r = m_config.GetDevConfig_ChnCfg(call.device, block.stChannel, call.channel, call.waitMs); r < 0)
        return r;
    snaps.assign(static_cast<std::size_t>(m_host.ChannelCount(call.device)), QXDEV_SNAP_CFG_EX{});
    if (const int r = m_config.GetDevConfig_SnapCfg(call.device, snaps.data(), static_cast<int>(snaps.size()),
                                                    call.waitMs);
        r < 0)
        return r;
    block.stSnap = snaps[static_cast<std::size_t>(call.channel)];
    return 0;
}

int CBinaryConfigBridge::ReadEncode(Call& call, char* out, uint32_t outSize)
{
    QX_ENCODE_BLOCK block{};
    std::vector<QXDEV_SNAP_CFG_EX> snaps;
    if (const int r = ReadEncodeParts(call, block, snaps); r < 0) return r;
    // Without the attributes the sizes are those of PAL.
    QXDEV_SYSTEM_ATTR_CFG attr{};
    const int standard = m_config.GetDevConfig_DevCfg(call.device, attr, call.waitMs) < 0 ? 0 : attr.byVideoStandard;
    NewConfigFixRequest request = packetRequest(call, reinterpret_cast<const char*>(&block), sizeof block);
    request.videoStandard = standard;
    std::string text;
    if (const int r = Serialize(call, request, text); r < 0) return r;
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteEncode(Call& call, const char* table)
{
    QX_ENCODE_BLOCK block{};
    std::vector<QXDEV_SNAP_CFG_EX> snaps;
    if (const int r = ReadEncodeParts(call, block, snaps); r < 0) return r;
    QXDEV_SYSTEM_ATTR_CFG attr{};
    if (const int r = m_config.GetDevConfig_DevCfg(call.device, attr, call.waitMs); r < 0) return r;
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    NewConfigFixRequest request = parseRequest(call, reinterpret_cast<char*>(&block), sizeof block);
    request.videoStandard = attr.byVideoStandard;
    // Only a table that converted is written: one that did not parse went
    // back as the device's own settings and was reported set (a failure
    // reported as success).
    if (converter->Deserialize(request, table) != 1) return kNotConverted;
    snaps[static_cast<std::size_t>(call.channel)] = block.stSnap;
    // Both parts are written; the first failure is reported.
    if (const int r = m_config.SetDevConfig_ChnCfg(call.device, &block.stChannel, call.channel, call.waitMs); r < 0)
        call.fail(r);
    if (const int r = m_config.SetDevConfig_SnapCfg(call.device, snaps.data(), static_cast<int>(snaps.size()),
                                                    call.waitMs);
        r < 0)
        call.fail(r);
    return call.result();
}

// --- two stages -------------------------------------------------------------

int CBinaryConfigBridge::ReadTwoStage(const Row& row, Call& call, char* out, uint32_t outSize)
{
    int result = 0;
    std::vector<char> first(row.size);
    if (const int r = ReadStructure(row, call, row.readChannel, first.data()); r < 0) {
        call.fail(r);
    } else {
        NewConfigFixRequest request = packetRequest(call, first.data(), row.size);
        std::string text;
        if (const int s = Serialize(call, request, text); s < 0) {
            call.fail(s);
        } else {
            const int d = deliver(text, out, outSize);
            if (d < 0) return d;
            result = 1;
        }
    }
    Row second = row;
    second.command = row.secondCommand;
    second.size = row.secondSize;
    std::vector<char> extra(second.size);
    // Nothing delivered: the last failing step's code.
    if (const int r = ReadStructure(second, call, row.readChannel, extra.data()); r < 0) return result == 1 ? 1 : r;
    NewConfigFixRequest request = packetRequest(call, extra.data(), second.size);
    request.merge = 1;
    const std::string previous = result == 1 ? std::string(out) : std::string();
    request.previousAnswer = result == 1 ? previous.c_str() : nullptr;
    std::string text;
    if (const int s = Serialize(call, request, text); s < 0) return result == 1 ? 1 : s;
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteTwoStage(const Row& row, Call& call, const char* table)
{
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    // Each stage converts the members of its own structure; a stage whose
    // structure the table does not touch is passed over, and the call
    // succeeds when a stage was written. A refused write, or a first
    // structure that could not be read, is reported with its code though
    // the other stage was written: answering 1 for settings the device did
    // not take would be a failure reported as success.
    Row stage = row;
    bool wrote = false;
    int lastError = 0;  // the last failing step's code
    int notApplied = 0; // the first refused write or unread first structure
    for (int merge = 0; merge <= 1; ++merge) {
        if (merge == 1) {
            stage.command = row.secondCommand;
            stage.size = row.secondSize;
        }
        std::vector<char> structure(stage.size);
        if (const int r = ReadStructure(stage, call, row.writeChannel, structure.data()); r < 0) {
            lastError = r;
            // A device without the second structure keeps the first stage's result.
            if (merge == 1) break;
            notApplied = r;
            continue;
        }
        NewConfigFixRequest request = parseRequest(call, structure.data(), stage.size);
        request.merge = merge;
        if (converter->Deserialize(request, table) != 1) {
            lastError = kNotConverted;
            continue;
        }
        const int w = m_host.SetDevConfig(call.device, stage.command, row.writeChannel, structure.data(), stage.size,
                                          call.waitMs);
        if (w < 0) {
            lastError = w;
            if (notApplied == 0) notApplied = w;
        } else {
            wrote = true;
        }
    }
    if (notApplied != 0) return notApplied;
    return wrote ? 1 : lastError;
}

// --- record mode --------------------------------------------------------------

int CBinaryConfigBridge::ReadRecordMode(Call& call, char* out, uint32_t outSize)
{
    NetSDK::Json::Value answer;
    NetSDK::Json::Value& table = answer["params"]["table"];
    bool any = false;
    for (const RecordStream& s : kRecordStreams) {
        char states[kRecordStateTable] = {};
        int returned = 0;
        const int r = m_config.QueryRecordState(call.device, states, sizeof states, &returned, call.waitMs, s.stream);
        if (r < 0) {
            call.fail(r);
            continue;
        }
        any = true;
        // A channel the device did not report has no mode: the table's
        // zero byte there showed a mode the device never gave.
        if (call.channel >= returned) continue;
        const int mode = modeOfState(static_cast<uint8_t>(states[call.channel]));
        if (mode >= 0) table[s.member] = mode;
    }
    answer["result"] = any;
    const int d = deliver(tightJson(answer), out, outSize);
    if (d < 0) return d;
    return any ? 1 : call.firstError;
}

int CBinaryConfigBridge::WriteRecordMode(Call& call, const char* table)
{
    NetSDK::Json::Value value;
    NetSDK::Json::Reader reader;
    if (!reader.parse(std::string(table), value, false)) return kNotConverted;
    const auto member = [&](const char* name) {
        // A missing mode counts as mode 0.
        const NetSDK::Json::Value& v = value.isObject() ? value[name] : NetSDK::Json::Value::null;
        return v.isNumeric() ? v.asInt() : 0;
    };
    int result = 0;
    for (const RecordStream& s : kRecordStreams) {
        char states[kRecordStateTable] = {};
        int returned = 0;
        int r = m_config.QueryRecordState(call.device, states, sizeof states, &returned, call.waitMs, s.stream);
        if (r < 0) {
            // A device without the extra stream keeps the main stream's result.
            if (s.stream == kMainStream) call.fail(r);
            continue;
        }
        const int state = stateOfMode(member(s.member));
        if (state >= 0 && call.channel < returned) states[call.channel] = static_cast<char>(state);
        r = m_config.SetupRecordState(call.device, states, returned, s.stream);
        if (r < 0) call.fail(r);
        else result = 1;
    }
    // A main stream that was not written fails the call: answering 1 because
    // the extra stream was written reported a failure as success.
    if (call.firstError != 0) return call.firstError;
    return result;
}

// --- video standard -------------------------------------------------------------

int CBinaryConfigBridge::ReadVideoStandard(Call& call, char* out, uint32_t outSize)
{
    QXDEV_SYSTEM_ATTR_CFG attr{};
    if (const int r = m_config.GetDevConfig_DevCfg(call.device, attr, call.waitMs); r < 0) return r;
    int32_t standard = attr.byVideoStandard;
    NewConfigFixRequest request = packetRequest(call, reinterpret_cast<const char*>(&standard), sizeof standard);
    std::string text;
    if (const int r = Serialize(call, request, text); r < 0) return r;
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteVideoStandard(Call& call, const char* table)
{
    QXDEV_SYSTEM_ATTR_CFG attr{};
    if (const int r = m_config.GetDevConfig_DevCfg(call.device, attr, call.waitMs); r < 0) return r;
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    int32_t standard = attr.byVideoStandard;
    NewConfigFixRequest request = parseRequest(call, reinterpret_cast<char*>(&standard), sizeof standard);
    if (converter->Deserialize(request, table) != 1) return kNotConverted;
    attr.byVideoStandard = static_cast<uint8_t>(standard);
    const int r = m_host.SetDevConfig(call.device, kCmdSystemAttr, call.channel, &attr, sizeof attr, call.waitMs);
    return r < 0 ? r : 1;
}

// --- channel title ---------------------------------------------------------------

int CBinaryConfigBridge::ReadChannelTitle(Call& call, char* out, uint32_t outSize)
{
    const int channels = m_host.ChannelCount(call.device);
    const int length = channels <= kNamesSmallDevice ? kNamesSmallBuffer : channels * kNameSlotWide + kNamesBufferExtra;
    std::vector<char> names(static_cast<std::size_t>(length), 0);
    int count = 0;
    int slot = 0;
    const int r = m_config.QueryChannelName(call.device, names.data(), length, &count, call.waitMs, &slot);
    if (r < 0 || call.channel >= count || slot <= 0 || (call.channel + 1) * slot > length) return kChannelNames;
    char title[kTitleSize] = {};
    std::memcpy(title, names.data() + call.channel * slot, static_cast<std::size_t>(std::min(slot, kTitleSize - 1)));
    NewConfigFixRequest request = packetRequest(call, title, sizeof title);
    std::string text;
    if (const int s = Serialize(call, request, text); s < 0) return s;
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteChannelTitle(Call& call, const char* table)
{
    const int channels = m_host.ChannelCount(call.device);
    const int length = channels <= kNamesSmallDevice ? kNamesSmallBuffer : channels * kNameSlotWide + kNamesBufferExtra;
    const int tableLength = channels <= kNamesSmallDevice ? kNamesSmallTable : channels * kNameSlotWide;
    std::vector<char> names(static_cast<std::size_t>(length), 0);
    int count = 0;
    int slot = 0;
    const int r = m_config.QueryChannelName(call.device, names.data(), length, &count, call.waitMs, &slot);
    if (r < 0 || call.channel >= count || slot <= 0 || (call.channel + 1) * slot > tableLength) return kChannelNames;
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    char title[kTitleSize] = {};
    NewConfigFixRequest request = parseRequest(call, title, sizeof title);
    if (converter->Deserialize(request, table) != 1) return kNotConverted;
    title[kTitleSize - 1] = '\0';
    char* target = names.data() + call.channel * slot;
    std::memset(target, 0, static_cast<std::size_t>(slot));
    const int titleLength = static_cast<int>(std::strlen(title));
    // A short title goes with zero bytes up to 32; never past the slot.
    const int copied = std::min(titleLength <= kTitleShort ? kTitleShort : titleLength, slot);
    std::memcpy(target, title, static_cast<std::size_t>(copied));
    if (m_config.SetupChannelName(call.device, names.data(), tableLength, false, slot) < 0) return kChannelNamesWrite;
    return 1;
}

// --- PPPoE: the network structure's PPPoE parts from the host text -------------------

namespace {
constexpr int kHostTextPppoe = 13;
constexpr int kHostTextSize = 256;
}  // namespace

int CBinaryConfigBridge::ReadHostText(Call& call, std::vector<char>& text, int& length)
{
    text.assign(kHostTextSize, 0);
    length = 0;
    const int r = m_config.QueryConfig(call.device, kHostTextPppoe, 0, text.data(), kHostTextSize, &length,
                                       call.waitMs);
    return r < 0 ? r : 0;
}

int CBinaryConfigBridge::ReadPppoe(Call& call, char* out, uint32_t outSize)
{
    std::vector<char> text;
    int length = 0;
    if (const int r = ReadHostText(call, text, length); r < 0) return r;
    NET_CFG_SHORT net{};
    devconfig::ParseHostString(devconfig::kHostPppoe, text.data(), length, &net.stPppoe, net.szPppoeAddress,
                               call.device);
    NewConfigFixRequest request = packetRequest(call, reinterpret_cast<const char*>(&net), sizeof net);
    std::string answer;
    if (const int r = Serialize(call, request, answer); r < 0) return r;
    return deliver(answer, out, outSize);
}

int CBinaryConfigBridge::WritePppoe(Call& call, const char* table)
{
    std::vector<char> text;
    int length = 0;
    if (const int r = ReadHostText(call, text, length); r < 0) return r;
    NET_CFG_SHORT net{};
    uint32_t returned = 0;
    if (const int r = m_host.GetDevConfig(call.device, numbered::kCmdNetShort, call.channel, &net, sizeof net,
                                          &returned, call.waitMs);
        r < 0)
        return r;
    if (returned != sizeof net) return code(NET_RETURN_DATA_ERROR);
    devconfig::ParseHostString(devconfig::kHostPppoe, text.data(), length, &net.stPppoe, net.szPppoeAddress,
                               call.device);
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    if (converter->Deserialize(parseRequest(call, reinterpret_cast<char*>(&net), sizeof net), table) != 1)
        return kNotConverted;
    const int r = m_host.SetDevConfig(call.device, numbered::kCmdNetShort, call.channel, &net, sizeof net,
                                      call.waitMs);
    return r < 0 ? r : 1;
}

// --- DVRIP: the network structure, the registration servers, the stream policy --------

namespace {

// One stage of "DVRIP": the converter's sub-name, the command and its
// structure, and the member its answer adds to the network answer.
struct DvripStage {
    const char* name;
    uint32_t command;
    uint32_t size;
    const char* member;  // null for the network answer itself
};
constexpr uint32_t kCmdTransferStrategy = 18;
constexpr uint32_t kCmdRegisterServer = 23;
constexpr DvripStage kDvripStages[] = {
    {"DVRIP_NET", numbered::kCmdNetShort, sizeof(NET_CFG_SHORT), nullptr},
    {"DVRIP_REGISTER", kCmdRegisterServer, sizeof(QXDEV_REGISTER_SERVER), "RegisterServer"},
    {"DVRIP_TRANS", kCmdTransferStrategy, sizeof(QXDEV_TRANSFER_STRATEGY_CFG), "StreamPolicy"},
};

}  // namespace

// A stage's structure (the transfer strategy with its size member set):
// 0, or the read's code.
int CBinaryConfigBridge::ReadDvripStage(Call& call, uint32_t command, std::vector<char>& structure)
{
    std::fill(structure.begin(), structure.end(), 0);
    if (command == kCmdTransferStrategy) {
        const uint32_t size = sizeof(QXDEV_TRANSFER_STRATEGY_CFG);
        std::memcpy(structure.data(), &size, sizeof size);
    }
    uint32_t returned = 0;
    const int r = m_host.GetDevConfig(call.device, command, call.channel, structure.data(),
                                      static_cast<uint32_t>(structure.size()), &returned, call.waitMs);
    if (r < 0) return r;
    return returned == structure.size() ? 0 : code(NET_RETURN_DATA_ERROR);
}

int CBinaryConfigBridge::ReadDvrip(Call& call, char* out, uint32_t outSize)
{
    NetSDK::Json::Value answer;
    bool anyRead = false;
    for (const DvripStage& stage : kDvripStages) {
        std::vector<char> structure(stage.size);
        if (const int r = ReadDvripStage(call, stage.command, structure); r < 0) {
            call.fail(r);
            continue;
        }
        anyRead = true;
        Call sub = call;
        sub.name = stage.name;
        std::string text;
        if (const int r = Serialize(sub, packetRequest(sub, structure.data(), structure.size()), text); r < 0) {
            // Without the network answer there is nothing to add to.
            if (stage.member == nullptr) return r;
            call.fail(r);
            continue;
        }
        NetSDK::Json::Value stageAnswer;
        NetSDK::Json::Reader reader;
        if (!reader.parse(text, stageAnswer, false)) continue;
        if (stage.member == nullptr) {
            answer = stageAnswer;
        } else if (!stageAnswer["params"]["table"][stage.member].isNull()) {
            answer["params"]["table"][stage.member] = stageAnswer["params"]["table"][stage.member];
        }
    }
    if (!anyRead) return call.firstError;
    return deliver(tightJson(answer), out, outSize);
}

// Every stage converts its members of the one table and is written; the
// network write leaves the mail settings alone. The first failing stage's
// code is the result, 1 when every stage was written.
int CBinaryConfigBridge::WriteDvrip(Call& call, const char* table)
{
    for (const DvripStage& stage : kDvripStages) {
        std::vector<char> structure(stage.size);
        if (const int r = ReadDvripStage(call, stage.command, structure); r < 0) {
            call.fail(r);
            continue;
        }
        if (stage.command == numbered::kCmdNetShort)
            numbered::SetSkipMail(*reinterpret_cast<NET_CFG_SHORT*>(structure.data()));
        std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
        if (!converter) return code(NET_UNSUPPORTED);
        Call sub = call;
        sub.name = stage.name;
        if (converter->Deserialize(parseRequest(sub, structure.data(), structure.size()), table) != 1) {
            call.fail(kNotConverted);
            continue;
        }
        const int r = m_host.SetDevConfig(call.device, stage.command, call.channel, structure.data(),
                                          static_cast<uint32_t>(structure.size()), call.waitMs);
        if (r < 0) call.fail(r);
    }
    return call.firstError != 0 ? call.firstError : 1;
}

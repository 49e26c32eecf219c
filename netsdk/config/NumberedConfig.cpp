/*
 * Reads and writes device configurations picked by number, moving each between the caller's C
 * structure and the block or text exchanged with the device. GetDevNewConfig and SetDevNewConfig
 * check the arguments and look the number up: text-protocol commands go to NumberedTextDispatch,
 * the others follow a row of kRows whose Serve value picks the route. Per-input and decoder
 * commands branch off before the general length check, since they work out the buffer size
 * themselves. The rest reach Read or Write, which ask AbilityGate first and then call a dedicated
 * converter or exchange one block through m_config. A new command therefore needs a row and,
 * unless its block matches the structure, a case in both switches.
 */
#include "netsdk/config/NumberedConfig.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <cstring>
#include <vector>

#include "netsdk/config/AlarmLinkage.h"
#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DecoderList.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedTextDispatch.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/config/ExConfigLog.h"
#include "netsdk/transport/platform/LogManager.h"


namespace {

using devconfig::code;

// These codes only reach the log. The caller gets a NET_ code, so several trace codes can stand
// behind the same result.
constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceHandle = 0x90000009;
constexpr uint32_t kTraceCommand = 0x90010016;
constexpr uint32_t kTraceEmpty = 0x90000020;
constexpr uint32_t kTraceLength = 0x90000021;

// Channels 0 to 15 pass the general check of a read, as does -1. Writes do not use this limit.
constexpr int kChannelLimit = 16;

// How a command is served.
enum class Serve : uint8_t {
    Raw,           // the block has the structure's layout
    Syslog,        // the binary module's syslog server block
    NetCards,      // count and 128 card records
    LightControl,  // 64 records converted field by field
    Machine,       // two texts travelling in UTF-8
    Text,          // the text of configuration type 60
    NotServed,     // versioned filters this system does not serve
    Ftp,           // the FTP upload settings
    DiskAlarm,     // the storage alarms
    NetBroken,     // network disconnection
    Collision,     // IP or MAC address collision
    AlarmInputs,   // one record per alarm input or video channel (the per-input family)
    ChannelSwitch, // panorama switch or lost focus: 16 channel entries
    DecoderAlarm,  // the alarm channels of a decoder
    StaticDetect,  // the per-input family in two layouts
    SiteAlarm,     // one site alarm record
    Urgency,       // urgency recording ("Key:value" text)
    Elevator,      // elevator attributes ("Key:value" text)
    Routing,       // the wireless router ("Key:value" text)
    ComCard,       // a COM card's signal link
    Binary,        // the binary configuration module (NumberedConfigBinary.cpp)
    Decoder,       // a decoder's encoder list or tour switch (DecoderList.h)
};

// The ability word that must be set for a gated block.
enum class Gate : uint8_t { None, Ipv6, Snmp, Iscsi };
// The record type asked of GetDevFunctionInfo and its full size in bytes. The kWord constants
// below count 32-bit words, not bytes: word 40 starts at byte 160.
constexpr int kAbilityRecord = 26;
constexpr int kAbilityRecordSize = 2048;
constexpr int kWordIpv6 = 40;
constexpr int kWordSnmp = 41;
constexpr int kWordIscsi = 43;

// Block lengths and layouts.
constexpr uint32_t kSnapControlRead = 32;
constexpr uint32_t kNetCardsSize = sizeof(QXDEV_NETCARD_CFG);
// The buffer offered for the reply, set apart from the structure size. The reply is still accepted
// only when its length is exactly kNetCardsSize.
constexpr uint32_t kNetCardsReadBuffer = 4132;
constexpr uint32_t kNetCardCount = QX_MAX_NETCARD_NUM;
constexpr uint32_t kNetCardRecord = sizeof(QX_NETCARD_RECORD);
// The light-control block is a run of 48-byte records with a one-byte record count behind them: 64
// records of 48 bytes end at 3072, which is kLightCountAt. The rest of the 4096 bytes is sent as
// zeros.
constexpr uint32_t kLightBlock = 4096;
constexpr uint32_t kLightRecords = QX_MAX_LIGHTCONTROL_NUM;
constexpr uint32_t kLightBlockRecord = 48;
constexpr uint32_t kLightRecord = sizeof(QX_LIGHTCONTROL_RECORD);
constexpr uint32_t kLightCountAt = 3072;
constexpr uint32_t kLightSize = sizeof(__QXDEV_LIGHTCONTROL_CFG);
// The smallest buffer a read of the text command accepts. It also keeps `length - 1` in the text
// reader from wrapping below zero. Writes are not held to it.
constexpr uint32_t kTextMinimum = 544;
constexpr int kTextType = 60;
// The write of command 103 sends this fixed parameter, while the read builds its parameter from
// the channel.
constexpr int kEnclosureVersionWrite = 1;
constexpr uint32_t kCmdEnclosureVersion = 103;

// Commands that take a channel of 16 or above.
bool anyChannel(uint32_t command)
{
    // This lifts only the upper limit. A channel below -1 is refused for these commands too, and a
    // command's own reader may set a narrower range.
    return command == 69 || command == 73 || command == 103 || command == 120 || command == 121;
}

}  // namespace

// One line of the command table. The rows use positional initialisers that rely on the member
// order, so a new member belongs at the end, with a default that leaves the present rows
// unchanged.
struct CNumberedConfig::Row {
    uint32_t command;
    Serve serve;
    uint32_t size = 0;  // the caller's structure; 0 for unbuilt rows
    // The meaning depends on `serve`: a configuration type number for the block, text, switch,
    // collision and COM card rows, an AlarmTable value for the per-input rows, and a SiteAlarm
    // value for the site alarms.
    int type = 0;
    // Goes to the device together with `type`, and can be all that separates two commands: 85 and
    // 117 share type 154 and differ only in 0 and 1 here.
    int param = 0;
    Gate gate = Gate::None;
    bool anyLength = false;   // the read takes any non-empty block up to the size
    // Limits the copy, not the reply: for command 96 the device must still return the whole
    // structure, of which the first 32 bytes reach the caller and the others stay zero.
    uint32_t readCopy = 0;    // the read copies only this many bytes (0: all)
    bool writeOnly = false;   // no reader: a read is an unlisted command
    bool readOnly = false;    // no writer: a write is an unlisted command
};

namespace {

using Row = CNumberedConfig::Row;

// The commands served here; the text-protocol ones are NumberedTextDispatch's.
// A command in neither table (below 37, 43 to 47, 77, 107 to 111, above 123)
// is served in neither direction.
const Row kRows[] = {
    {50, Serve::ChannelSwitch, sizeof(__ALARM_PANORAMA_SWITCH_CFG), 264},
    {51, Serve::ChannelSwitch, sizeof(__ALARM_LOST_FOCUS_CFG), 265},
    {52, Serve::DecoderAlarm, sizeof(QX_ALARMDEC_CFG)},
    {55, Serve::Collision, sizeof(__ALARM_IP_COLLISION_CFG), 266},
    {57, Serve::AlarmInputs, sizeof(QX_ALARMIN_CFG_EX), static_cast<int>(alarmcfg::AlarmTable::LocalInputs)},
    {58, Serve::AlarmInputs, sizeof(QX_ALARMIN_CFG_EX), static_cast<int>(alarmcfg::AlarmTable::NetworkInputs)},
    {59, Serve::AlarmInputs, sizeof(QX_MOTION_DETECT_CFG_EX), static_cast<int>(alarmcfg::AlarmTable::Motion)},
    {60, Serve::AlarmInputs, sizeof(QX_VIDEO_LOST_CFG_EX), static_cast<int>(alarmcfg::AlarmTable::VideoLoss)},
    {61, Serve::AlarmInputs, sizeof(QX_BLIND_CFG_EX), static_cast<int>(alarmcfg::AlarmTable::Blind)},
    {62, Serve::DiskAlarm, sizeof(QX_DISK_ALARM_CFG_EX)},
    {63, Serve::NetBroken, sizeof(QX_NETBROKEN_ALARM_CFG_EX)},
    {64, Serve::Decoder},
    {72, Serve::StaticDetect, sizeof(QX_STATIC_DETECT_CFG_EX), static_cast<int>(alarmcfg::AlarmTable::Static)},
    {74, Serve::Machine, CNumberedConfig::kMachineSize, 46, 0},
    {75, Serve::Collision, sizeof(__ALARM_MAC_COLLISION_CFG), 268},
    {76, Serve::Raw, CNumberedConfig::kRtspSize, 137, 0},
    {78, Serve::ComCard, sizeof(__COM_CARD_SIGNAL_LINK_CFG), 269},
    {79, Serve::ComCard, sizeof(__COM_CARD_SIGNAL_LINK_CFG), 270},
    {80, Serve::Ftp, sizeof(QXDEV_FTP_PROTO_CFG_EX)},
    {81, Serve::Syslog, sizeof(QXDEV_SYSLOG_REMOTE_SERVER)},
    {83, Serve::NetCards, sizeof(QXDEV_NETCARD_CFG), 153, 0},
    {85, Serve::Raw, sizeof(_QXEDV_STREAM_ENCRYPT), 154, 0},
    {87, Serve::Raw, sizeof(_QXDEV_CUSTOM_CFG), 155, 0},
    {89, Serve::SiteAlarm, sizeof(_QXDEV_ACC_POWEROFF_CFG), static_cast<int>(alarmcfg::SiteAlarm::AccPowerOff)},
    {90, Serve::SiteAlarm, sizeof(_QXDEV_EXPLOSION_PROOF_CFG), static_cast<int>(alarmcfg::SiteAlarm::ExplosionProof)},
    {92, Serve::LightControl, sizeof(__QXDEV_LIGHTCONTROL_CFG), 1, 1},
    {94, Serve::Raw, CNumberedConfig::kIpv6Size, 2, 1, Gate::Ipv6},
    {95, Serve::Raw, sizeof(QXDEV_NET_SNMP_CFG), 141, 0, Gate::Snmp},
    {96, Serve::Raw, sizeof(_config_snap_control), 36, 1, Gate::None, false, kSnapControlRead},
    {97, Serve::Raw, sizeof(tagQXDEV_GPS_MODE_CFG), 26, 1},
    {numbered::kCmdSnapUpload, Serve::Raw, CNumberedConfig::kSnapUploadSize, 156, 0},
    {99, Serve::Raw, sizeof(tagQXDEV_SPEED_LIMIT_CFG), 157, 0},
    {100, Serve::Raw, sizeof(QXDEV_ISCSI_CFG), 142, 0, Gate::Iscsi, true},
    {101, Serve::Routing, sizeof(QXDEV_WIRELESS_ROUTING_CFG)},
    {102, Serve::Raw, sizeof(_QXDEV_ENCLOSURE_CFG), 248, 0, Gate::None, false, 0, true},
    {kCmdEnclosureVersion, Serve::Raw, sizeof(_QXDEV_ENCLOSURE_VERSION_CFG), 248, 0},
    {104, Serve::SiteAlarm, sizeof(_QXDEV_RAID_EVENT_CFG), static_cast<int>(alarmcfg::SiteAlarm::RaidEvent)},
    {105, Serve::AlarmInputs, sizeof(QXDEV_FIRE_ALARM_CFG), static_cast<int>(alarmcfg::AlarmTable::Fire)},
    {106, Serve::Text, kTextMinimum, kTextType, 0},
    {112, Serve::Urgency, sizeof(__DEV_URGENCY_RECORD_CFG)},
    {113, Serve::Elevator, sizeof(__DEV_ELEVATOR_ATTRI_CFG)},
    {115, Serve::NotServed},
    {116, Serve::NotServed},
    {117, Serve::Raw, sizeof(_QXEDV_STREAM_ENCRYPT), 154, 1},
    {numbered::kCmdComm, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdComm)},
    {numbered::kCmdBackupFormat, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdBackupFormat)},
    {numbered::kCmdWlanList, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdWlanList), 0, 0, Gate::None, false,
     0, false, true},
    {numbered::kCmdNetShort, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdNetShort)},
    {numbered::kCmdFlow, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdFlow)},
    {numbered::kCmdBitRate, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdBitRate)},
    {numbered::kCmdSnapshots, Serve::Binary, numbered::BinaryRowSize(numbered::kCmdSnapshots)},
    {121, Serve::Decoder},
    {123, Serve::Decoder},
};

// A linear search returning the first match, so a command number must appear once. Null also comes
// back for the commands that only the text table knows; callers may use the pointer freely only
// after `unlisted` and the text branch have been passed.
const Row* rowOf(uint32_t command)
{
    for (const Row& r : kRows)
        if (r.command == command) return &r;
    return nullptr;
}

// Both tables have to miss. Testing kRows alone would refuse every text-protocol command.
bool unlisted(uint32_t command) { return rowOf(command) == nullptr && numbered::TextRowOf(command) == nullptr; }

uint32_t u32At(const char* p) { return devconfig::getU32(reinterpret_cast<const unsigned char*>(p)); }
void putU32(char* p, uint32_t v) { devconfig::putU32(reinterpret_cast<unsigned char*>(p), v); }

// Light-control record bytes: structure byte <- block byte.
struct ByteMap {
    // Offsets and lengths are held in one byte each, so an entry can only describe positions up to
    // 255 within a record.
    uint8_t structure;
    uint8_t block;
    uint8_t count;
};
// One map serves both directions, which keeps reading and writing symmetrical. The second and
// third members are crossed: block byte 6 belongs to bySecond and byte 5 to byThird. The baud rate
// is left out because it changes its form as well as its place.
constexpr ByteMap kLightMap[] = {
    {offsetof(QX_LIGHTCONTROL_RECORD, byFirst), 4, 1},
    {offsetof(QX_LIGHTCONTROL_RECORD, bySecond), 6, 1},
    {offsetof(QX_LIGHTCONTROL_RECORD, byThird), 5, 1},
    {offsetof(QX_LIGHTCONTROL_RECORD, byData), 8, sizeof(QX_LIGHTCONTROL_RECORD::byData)},
    {offsetof(QX_LIGHTCONTROL_RECORD, byTail), 40, sizeof(QX_LIGHTCONTROL_RECORD::byTail)},
};
// The structure keeps the baud rate as a one-byte index, while the block keeps the rate itself as
// a 32-bit number in the first four bytes of the record.
constexpr uint32_t kLightBaudAt = offsetof(QX_LIGHTCONTROL_RECORD, byBaudRate);

}  // namespace

// Tells whether the device announces the feature behind a gated row, by fetching its ability
// record and testing one word for non-zero. A failed or too short answer counts as not announced,
// so Read and Write report NET_UNSUPPORTED for it as well.
bool CNumberedConfig::AbilityGate(const Row& row, afk_device_s* device, int waitMs)
{
    // Ungated rows cost no request. Gated ones query the device on each call, as the answer is not
    // kept.
    if (row.gate == Gate::None) return true;
    std::vector<char> words(kAbilityRecordSize, 0);
    int length = 0;
    const int r = m_config.GetDevFunctionInfo(device, kAbilityRecord, words.data(), kAbilityRecordSize, &length,
                                              waitMs);
    // The last branch stands for Iscsi. A further Gate value needs its own test here, or it would
    // silently look at the iSCSI word.
    const int word = row.gate == Gate::Ipv6 ? kWordIpv6 : row.gate == Gate::Snmp ? kWordSnmp : kWordIscsi;
    // IPv6 is stricter than the others: it wants result 0 and the full 2048 bytes, while SNMP and
    // iSCSI accept a non-negative result with at least one byte.
    if (row.gate == Gate::Ipv6 ? (r != 0 || length != kAbilityRecordSize) : (r < 0 || length < 1)) return false;
    // The word must lie wholly inside what the device returned: word 43 occupies bytes 172 to 175,
    // so a record of fewer than 176 bytes does not announce iSCSI.
    if ((word + 1) * 4 > length) return false;
    return u32At(words.data() + word * 4) != 0;
}

// Reads one configuration into the caller's buffer. The order of the checks matters: the arguments
// come first, then the buffer is cleared, then the handle and command are checked, so a bad handle
// or an unknown command still leaves a cleared buffer and a returned length of 0.
int CNumberedConfig::GetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer,
                                     uint32_t length, uint32_t* returned, int waitMs)
{
    if (buffer == nullptr || returned == nullptr) {
        EXCONFIG_LOG(kTraceParam, "lpOutBuffer=%p, lpBytesReturned=%p", buffer, static_cast<void*>(returned));
        return code(NET_ILLEGAL_PARAM);
    }
    // -1 is let through because the per-input and decoder commands take it as all channels.
    if (channel < -1) {
        EXCONFIG_LOG(kTraceParam, "Error channel number. lChannel=%d", channel);
        return code(NET_ILLEGAL_PARAM);
    }
    if (channel >= kChannelLimit && !anyChannel(command)) {
        EXCONFIG_LOG(kTraceParam, "Error channel number. lChannel=%d, dwCommand=%d", channel,
                     static_cast<int>(command));
        return code(NET_ILLEGAL_PARAM);
    }
    *returned = 0;
    // These commands find the caller's own bytes in the buffer. For 115 and 116 the size member is
    // read from it further down, and clearing it first would turn every such call into a size of
    // 0.
    const bool keepsCallerData = command == 115 || command == 116 || (command >= 120 && command <= 122);
    // The readers below rely on this: where a device block is shorter than the structure, or only
    // partly copied, the remaining bytes are the zeros written here.
    if (!keepsCallerData) std::memset(buffer, 0, length);
    if (device == nullptr || !m_host.IsDeviceValid(device)) {
        EXCONFIG_LOG(kTraceHandle, "Error device handle=%p", static_cast<void*>(device));
        return code(NET_INVALID_HANDLE);
    }
    // May be null at this point, for a command of the text table. The next two checks sort that
    // out before the pointer is used without a test.
    const Row* row = rowOf(command);
    // A write-only row is answered like an unknown command, so the caller cannot tell the two
    // apart by the result.
    if (unlisted(command) || (row != nullptr && row->writeOnly)) {
        EXCONFIG_LOG(kTraceCommand, "Invalid config type: %d", static_cast<int>(command));
        return code(NET_ILLEGAL_PARAM);
    }
    if (const numbered::TextRow* text = numbered::TextRowOf(command))
        return numbered::ReadTextCommand(*text, m_text, device, channel, static_cast<char*>(buffer), length, returned,
                                         waitMs);
    char* out = static_cast<char*>(buffer);
    if (row->serve == Serve::NotServed) {
        // With fewer than four bytes there is no size member to read, and the size counts as 0,
        // which ends in NET_ILLEGAL_PARAM.
        const uint32_t size = length >= 4 ? u32At(out) : 0;
        if (size != 0 && length != 0 && size >= length) return code(kNotServed);
        EXCONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, pOutBuf->dwSize=%d",
                     static_cast<int>(length), static_cast<int>(size));
        return code(NET_ILLEGAL_PARAM);
    }
    // These must leave before the length check below: `size` is that of a single record, while a
    // read of channel -1 needs one record for each input.
    if (row->serve == Serve::AlarmInputs || row->serve == Serve::StaticDetect)
        return ReadPerInput(*row, device, channel, out, length, returned, waitMs);
    if (row->serve == Serve::DecoderAlarm) return DecoderAlarms(*row, device, channel, out, length, returned, waitMs);
    // Decoder rows carry size 0, so the general length check would accept a buffer of any length.
    // ReadCommand is given the length for that reason.
    if (row->serve == Serve::Decoder)
        return decodercfg::ReadCommand(m_host, command, device, channel, out, length, returned, waitMs);
    if (row->serve == Serve::Text) {
        if (length < kTextMinimum) return code(NET_ILLEGAL_PARAM);
    } else if (length < row->size && command != numbered::kCmdSnapshots) {  // 119 checks its own count
        EXCONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d",
                     static_cast<int>(length), static_cast<int>(row->size));
        return code(NET_ILLEGAL_PARAM);
    }
    return Read(*row, device, channel, out, length, returned, waitMs);
}

// Works in two stages. The first switch returns directly for each kind that has a reader of its
// own; the remaining kinds leave it by `default` and share the block exchange below, after which
// the second switch converts the block. The caller has already checked that `out` holds at least
// row.size bytes, except for the text and snapshot commands.
int CNumberedConfig::Read(const Row& row, afk_device_s* device, int channel, char* out, uint32_t length,
                          uint32_t* returned, int waitMs)
{
    if (!AbilityGate(row, device, waitMs)) return code(NET_UNSUPPORTED);
    int got = 0;
    switch (row.serve) {
    case Serve::Binary: return numbered::ReadBinaryRow(m_config, device, row.command, out, length, returned, waitMs);
    case Serve::Syslog: {
        const int r = m_config.GetDevConfig_SyslogCfg(device, reinterpret_cast<QXDEV_SYSLOG_REMOTE_SERVER*>(out),
                                                      waitMs);
        // `*returned` was set to 0 by GetDevNewConfig, so an early return on failure leaves the
        // caller with no data announced.
        if (r < 0) return r;
        *returned = row.size;
        return r;
    }
    case Serve::ComCard: {
        // Filled as a local structure and copied out only on success, so the caller's buffer needs
        // no alignment and stays cleared when the device fails.
        __COM_CARD_SIGNAL_LINK_CFG cfg{};
        const int r = alarmcfg::GetDevNewConfig_ComCardCfg(m_config, device, row.type, cfg, waitMs);
        if (r < 0) return r;
        std::memcpy(out, &cfg, sizeof cfg);
        *returned = row.size;
        return r;
    }
    case Serve::Routing: {
        QXDEV_WIRELESS_ROUTING_CFG cfg{};
        const int r = numbered::GetWirelessRouting(m_config, device, cfg, waitMs);
        if (r < 0) return r;
        std::memcpy(out, &cfg, sizeof cfg);
        *returned = row.size;
        return r;
    }
    case Serve::Urgency:
    case Serve::Elevator: {
        // A scratch copy with the full structure size, handed over on success.
        int r = 0;
        // The result is kept in `r` for both branches, because each structure lives only inside
        // its own block and has to be copied out there.
        if (row.serve == Serve::Urgency) {
            __DEV_URGENCY_RECORD_CFG cfg{};
            cfg.dwSize = sizeof cfg;
            r = numbered::GetDevNewConfig_UrgencyRecordCfg(m_config, device, cfg, waitMs);
            if (r >= 0) std::memcpy(out, &cfg, sizeof cfg);
        } else {
            __DEV_ELEVATOR_ATTRI_CFG cfg{};
            cfg.dwSize = sizeof cfg;
            r = numbered::GetElevator(m_config, device, cfg, waitMs);
            if (r >= 0) std::memcpy(out, &cfg, sizeof cfg);
        }
        if (r >= 0) *returned = row.size;
        return r;
    }
    case Serve::SiteAlarm: {
        const int r = alarmcfg::GetSiteAlarm(m_config, device, static_cast<alarmcfg::SiteAlarm>(row.type), out, waitMs);
        if (r >= 0) *returned = row.size;
        return r;
    }
    case Serve::ChannelSwitch: {
        // Commands 50 and 51 both pass through the panorama structure and are told apart by `type`
        // (264 or 265). The lost-focus structure must therefore keep the same layout; a member
        // added to one has to be added to the other.
        const int r = alarmcfg::GetChannelSwitchAlarm(m_config, device, row.type,
                                                      *reinterpret_cast<__ALARM_PANORAMA_SWITCH_CFG*>(out), waitMs);
        if (r >= 0) *returned = row.size;
        return r;
    }
    case Serve::DiskAlarm:
    case Serve::NetBroken:
    case Serve::Collision: {
        // The two collision commands share the IP structure in the same way, with `type` 266 for
        // IP and 268 for MAC, so those two layouts must also stay equal.
        const int r = row.serve == Serve::DiskAlarm
                          ? alarmcfg::GetDevNewConfig_DiskALMCfg(m_config, device,
                                                                 *reinterpret_cast<QX_DISK_ALARM_CFG_EX*>(out), waitMs)
                      : row.serve == Serve::NetBroken
                          ? alarmcfg::GetDevNewConfig_NetBrokenALMCfg(
                                m_config, device, *reinterpret_cast<QX_NETBROKEN_ALARM_CFG_EX*>(out), waitMs)
                          : alarmcfg::GetCollisionAlarm(m_config, device, row.type,
                                                        *reinterpret_cast<__ALARM_IP_COLLISION_CFG*>(out), waitMs);
        if (r >= 0) *returned = row.size;
        return r;
    }
    case Serve::Ftp: {
        const int r = numbered::GetDevNewConfig_FtpCfgEX(m_config, device,
                                                         *reinterpret_cast<QXDEV_FTP_PROTO_CFG_EX*>(out), waitMs);
        if (r >= 0) *returned = row.size;
        return r;
    }
    case Serve::Text: {
        // The device's text, cut so that its terminator always fits.
        const int r = m_config.QueryConfig(device, row.type, row.param, out, static_cast<int>(length), &got, waitMs);
        // Only 0 counts as success here, unlike the block exchange below, which also accepts
        // positive results.
        if (r != 0) return r;
        if (got <= 0) {
            EXCONFIG_LOG(kTraceEmpty, "empty response data.");
            return code(NET_RETURN_DATA_ERROR);
        }
        // Copied aside because the buffer is cleared next. With a 544-byte buffer and 544 bytes
        // received, at most 543 characters are kept, which leaves room for the terminator.
        const std::string text(out, ::strnlen(out, std::min<std::size_t>(static_cast<std::size_t>(got), length - 1)));
        // Removes what the device sent behind the first terminator, so nothing but zeros follows
        // the text.
        std::memset(out, 0, length);
        std::memcpy(out, text.data(), text.size());
        return r;
    }
    default: break;
    }
    // The block frame: the block must come back with its exact length.
    const uint32_t blockLength = row.serve == Serve::LightControl ? kLightBlock : row.size;
    // For network cards the offered buffer differs from the expected length. The check after the
    // query still compares with `blockLength`.
    const uint32_t ask = row.serve == Serve::NetCards ? kNetCardsReadBuffer : blockLength;
    std::vector<char> block(ask, 0);
    int param = row.param;
    if (row.command == kCmdEnclosureVersion) {
        // The enclosure number is the channel, kept in the structure's first member.
        putU32(out, static_cast<uint32_t>(channel));
        // The enclosure number goes in the upper 16 bits and 1 in the lower: channel 2 gives
        // 131073, which is 0x20001.
        param = (channel << 16) + 1;
    }
    const int r = m_config.QueryConfig(device, row.type, param, block.data(), static_cast<int>(ask), &got, waitMs);
    if (r < 0) return r;
    // Command 100 alone sets `anyLength`: 1 up to the structure size is accepted, and the tail of
    // the caller's structure stays zero although the full size is reported as returned. For the
    // others a negative `got` becomes a huge unsigned number and fails the comparison.
    const bool lengthOk = row.anyLength ? got >= 1 && static_cast<uint32_t>(got) <= blockLength
                                        : static_cast<uint32_t>(got) == blockLength;
    if (!lengthOk) {
        EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d.", got,
                     static_cast<int>(blockLength));
        return code(NET_RETURN_DATA_ERROR);
    }
    switch (row.serve) {
    case Serve::NetCards: {
        std::memcpy(out, block.data(), kNetCardsSize);
        // The device's count is not taken as it stands: a value above the array size would make
        // the subtraction below wrap and the clearing run past the structure.
        const uint32_t count = std::min(u32At(block.data()), kNetCardCount);
        putU32(out, count);
        // Records behind the count are cleared even if the device filled them. With 3 cards of
        // 128, clearing starts at record 3 and covers 125 records.
        std::memset(out + 4 + count * kNetCardRecord, 0, (kNetCardCount - count) * kNetCardRecord);
        break;
    }
    case Serve::LightControl: {
        // More records than the structure holds are cut to its 64.
        const uint32_t count = std::min<uint32_t>(static_cast<unsigned char>(block[kLightCountAt]), kLightRecords);
        for (uint32_t i = 0; i < count; ++i) {
            const char* from = block.data() + i * kLightBlockRecord;
            char* to = out + i * kLightRecord;
            for (const ByteMap& m : kLightMap) std::memcpy(to + m.structure, from + m.block, m.count);
            // A rate without an index comes back negative and is stored as index 0, so the caller
            // cannot distinguish it from a true index 0.
            const int index = devconfig::BaudIndexOfRate(u32At(from));
            to[kLightBaudAt] = static_cast<char>(index < 0 ? 0 : index);
        }
        // Stores the capped count, so it agrees with the number of records converted above.
        out[offsetof(__QXDEV_LIGHTCONTROL_CFG, byCount)] = static_cast<char>(count);
        break;
    }
    default:
        // The length check has bounded `got` by the structure size, and the caller's buffer is at
        // least that long, so the copy fits.
        std::memcpy(out, block.data(), row.readCopy != 0 ? row.readCopy : static_cast<uint32_t>(got));
        break;
    }
    *returned = row.size;
    return r;
}

// Writes one configuration from the caller's buffer. It mirrors GetDevNewConfig but never clears
// or changes the buffer itself, and it checks the handle before the command, so a call wrong in
// both reports NET_INVALID_HANDLE.
int CNumberedConfig::SetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer,
                                     uint32_t length, int waitMs)
{
    if (buffer == nullptr) {
        EXCONFIG_LOG(kTraceParam, "SetDevNewConfig lpInBuffer is null");
        return code(NET_ILLEGAL_PARAM);
    }
    if (device == nullptr || !m_host.IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    // A read-only row is refused like an unknown command; in kRows that is the WLAN list.
    if (unlisted(command) || (rowOf(command) != nullptr && rowOf(command)->readOnly)) {
        EXCONFIG_LOG(kTraceParam, "invalid config command: %d", static_cast<int>(command));
        return code(NET_ILLEGAL_PARAM);
    }
    // No general channel check: the writers that use the channel check it
    // against their own range (alarm inputs, decoders, the text commands).
    if (const numbered::TextRow* text = numbered::TextRowOf(command))
        return numbered::WriteTextCommand(*text, m_text, device, channel, static_cast<char*>(buffer), length, waitMs);
    const Row* row = rowOf(command);
    const char* in = static_cast<const char*>(buffer);
    if (row->serve == Serve::NotServed) {
        // A non-zero size member is enough for kNotServed here, whereas the read also compares
        // that size with the buffer length.
        if (length >= 4 && u32At(in) != 0) return code(kNotServed);
        EXCONFIG_LOG(kTraceParam, "Error config size. pInBuf->dwSize=0");
        return code(NET_ILLEGAL_PARAM);
    }
    if (row->serve == Serve::AlarmInputs || row->serve == Serve::StaticDetect)
        return WritePerInput(*row, device, channel, in, length, waitMs);
    // The null in place of `returned` is what tells DecoderAlarms to write. The const_cast is
    // harmless on that path, because it only copies out of the buffer.
    if (row->serve == Serve::DecoderAlarm)
        return DecoderAlarms(*row, device, channel, const_cast<char*>(in), length, nullptr, waitMs);
    if (row->serve == Serve::Decoder)
        return decodercfg::WriteCommand(m_host, command, device, channel, static_cast<char*>(buffer), length, waitMs);
    // Text may be of any length, down to an empty one. The snapshot command depends on a count
    // that its own writer receives the length to check.
    if (row->serve != Serve::Text && length < row->size && command != numbered::kCmdSnapshots) {
        EXCONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(length),
                     static_cast<int>(row->size));
        return code(NET_ILLEGAL_PARAM);
    }
    return Write(*row, device, channel, in, length, waitMs);
}

// The channel is left unnamed because none of the kinds written here uses it. Kinds with an own
// writer return from the switch; the others send the caller's structure unchanged at the end.
int CNumberedConfig::Write(const Row& row, afk_device_s* device, int, const char* in, uint32_t length, int waitMs)
{
    if (!AbilityGate(row, device, waitMs)) return code(NET_UNSUPPORTED);
    switch (row.serve) {
    case Serve::Binary: return numbered::WriteBinaryRow(m_config, device, row.command, in, length, waitMs);
    case Serve::Syslog:
        return m_config.SetDevConfig_SyslogCfg(device, reinterpret_cast<const QXDEV_SYSLOG_REMOTE_SERVER*>(in),
                                               waitMs);
    case Serve::ComCard: {
        __COM_CARD_SIGNAL_LINK_CFG cfg{};
        // The copy gives the writer an aligned structure whatever the address of the caller's
        // buffer. The length check in SetDevNewConfig guarantees that enough bytes are there to
        // copy.
        std::memcpy(&cfg, in, sizeof cfg);
        return alarmcfg::SetDevNewConfig_ComCardCfg(m_config, device, row.type, cfg, waitMs);
    }
    case Serve::Routing: {
        QXDEV_WIRELESS_ROUTING_CFG cfg{};
        std::memcpy(&cfg, in, sizeof cfg);
        return numbered::SetWirelessRouting(m_config, device, cfg, waitMs);
    }
    case Serve::Urgency: {
        __DEV_URGENCY_RECORD_CFG cfg{};
        std::memcpy(&cfg, in, sizeof cfg);
        return numbered::SetDevNewConfig_UrgencyRecordCfg(m_config, device, cfg, waitMs);
    }
    case Serve::Elevator: {
        __DEV_ELEVATOR_ATTRI_CFG cfg{};
        std::memcpy(&cfg, in, sizeof cfg);
        return numbered::SetElevator(m_config, device, cfg, waitMs);
    }
    case Serve::SiteAlarm:
        return alarmcfg::SetSiteAlarm(m_config, device, static_cast<alarmcfg::SiteAlarm>(row.type), in, waitMs);
    case Serve::ChannelSwitch:
        // The same shared layout as in Read: the panorama structure also carries the lost-focus
        // settings, selected by `type`.
        return alarmcfg::SetChannelSwitchAlarm(m_config, device, row.type,
                                               *reinterpret_cast<const __ALARM_PANORAMA_SWITCH_CFG*>(in), waitMs);
    case Serve::DiskAlarm:
        return alarmcfg::SetDevNewConfig_DiskALMCfg(m_config, device,
                                                    *reinterpret_cast<const QX_DISK_ALARM_CFG_EX*>(in), waitMs);
    case Serve::NetBroken:
        return alarmcfg::SetDevNewConfig_NetBrokenALMCfg(
            m_config, device, *reinterpret_cast<const QX_NETBROKEN_ALARM_CFG_EX*>(in), waitMs);
    case Serve::Collision:
        return alarmcfg::SetCollisionAlarm(m_config, device, row.type,
                                           *reinterpret_cast<const __ALARM_IP_COLLISION_CFG*>(in), waitMs);
    case Serve::Ftp:
        return numbered::SetDevNewConfig_FtpCfgEX(m_config, device, reinterpret_cast<const QXDEV_FTP_PROTO_CFG_EX*>(in),
                                                  waitMs);
    case Serve::Text: {
        // Ends at the first zero byte or at `length`, so the caller need not terminate the text.
        // The terminator is not counted in the length sent.
        const std::string text(in, ::strnlen(in, length));
        return m_config.SetupConfig(device, row.type, row.param, text.data(), static_cast<int>(text.size()), waitMs);
    }
    case Serve::NetCards: {
        std::vector<char> block(kNetCardsSize, 0);
        // Capping the count keeps the copy below inside both the caller's structure and the block.
        // The capped value is also the one sent to the device.
        const uint32_t count = std::min(u32At(in), kNetCardCount);
        putU32(block.data(), count);
        // Only the counted records are taken over. Whatever the caller left in the later ones is
        // replaced by zeros, while the block keeps its full length.
        std::memcpy(block.data() + 4, in + 4, count * kNetCardRecord);
        return m_config.SetupConfig(device, row.type, row.param, block.data(), kNetCardsSize, waitMs);
    }
    case Serve::LightControl: {
        std::vector<char> block(kLightBlock, 0);
        // The count is a single byte and is read as unsigned: as a signed char, 200 would turn
        // negative and then into a huge number. Here it becomes 200 and is cut to 64.
        const uint32_t count =
            std::min<uint32_t>(static_cast<unsigned char>(in[offsetof(__QXDEV_LIGHTCONTROL_CFG, byCount)]), kLightRecords);
        block[kLightCountAt] = static_cast<char>(count);
        for (uint32_t i = 0; i < count; ++i) {
            const char* from = in + i * kLightRecord;
            char* to = block.data() + i * kLightBlockRecord;
            // The same map as in Read with source and target exchanged. Block bytes that no entry
            // names stay zero.
            for (const ByteMap& m : kLightMap) std::memcpy(to + m.block, from + m.structure, m.count);
            // The reverse of the read's conversion: an index without a known rate is sent as rate
            // 0.
            const int rate = devconfig::BaudRateOfIndex(static_cast<unsigned char>(from[kLightBaudAt]));
            putU32(to, rate < 0 ? 0u : static_cast<uint32_t>(rate));
        }
        return m_config.SetupConfig(device, row.type, row.param, block.data(), kLightBlock, waitMs);
    }
    default: break;
    }
    const int param = row.command == kCmdEnclosureVersion ? kEnclosureVersionWrite : row.param;
    // Sends exactly the structure size, even if the caller's buffer is longer. `readCopy` and
    // `anyLength` have no effect here: command 96 returns 32 bytes on a read but writes the whole
    // structure.
    return m_config.SetupConfig(device, row.type, param, in, static_cast<int>(row.size), waitMs);
}

// --- the per-input family -------------------------------------------------------

namespace {
// A whole-table read gets room for at least this many structures, even when the device has fewer
// inputs.
constexpr int kPerInputMinimum = 16;
constexpr uint32_t kStaticOlder = QX_STATIC_DETECT_CFG_OLD_SIZE;
// The highest channel, itself included: 0 to 31 may be written, provided the device has that many
// inputs.
constexpr int kPerInputWriteLimit = 31;
}  // namespace

// Reads one input, or all of them for channel -1, into full structures and then copies each out in
// the layout the caller's buffer has room for. The caller gets as many records as TableCount
// reports, and none when that is zero or negative.
int CNumberedConfig::ReadPerInput(const Row& row, afk_device_s* device, int channel, char* out, uint32_t length,
                                  uint32_t* returned, int waitMs)
{
    const auto table = static_cast<alarmcfg::AlarmTable>(row.type);
    const int count = alarmcfg::TableCount(device, table);
    const uint32_t records = channel == -1 ? static_cast<uint32_t>(std::max(count, 0)) : 1;
    // Static detection also takes its older, shorter layout.
    const uint32_t older = row.serve == Serve::StaticDetect ? kStaticOlder : row.size;
    // The buffer length picks the layout. If the structure took 100 bytes and the older layout 60,
    // a 300-byte buffer for 4 inputs would miss the 400 needed and get 4 older records, 240 bytes.
    // Outside static detection both sizes are equal, so the choice changes nothing.
    const uint32_t each = length >= row.size * records ? row.size : older;
    const uint32_t expected = each * records;
    // The upper channel bound comes from the device's own number of inputs. A channel equal to the
    // count is already outside.
    if (length < expected || (channel >= 0 && channel >= count)) {
        EXCONFIG_LOG(kTraceParam, "Error config size. channel=%d, alarmNum=%d, dwOutBufferSize=%d, expectedSize=%d",
                     channel, count, static_cast<int>(length), static_cast<int>(older * records));
        return code(NET_ILLEGAL_PARAM);
    }
    // Read into aligned structures (at least 16 for the whole table), copied out on success.
    const std::size_t n = channel == -1 ? static_cast<std::size_t>(std::max(count, kPerInputMinimum)) : 1;
    // The extra bytes are what std::align may skip to reach an aligned address. Without them the
    // last structure could run past the end.
    std::vector<unsigned char> scratch(n * row.size + alignof(std::max_align_t));
    void* aligned = scratch.data();
    std::size_t space = scratch.size();
    // Moves `aligned` forward and leaves `scratch` as the owner of the memory. The returned
    // pointer can be ignored, because the reserve always covers the shift.
    std::align(alignof(std::max_align_t), n * row.size, aligned, space);
    const int r = channel == -1
                      ? alarmcfg::GetAlarmTable(m_config, device, table, aligned, static_cast<int>(n), waitMs)
                      : alarmcfg::GetAlarmTableOne(m_config, device, table, aligned, channel, waitMs);
    if (r < 0) return r;
    // Source and target advance by different steps: full structures in the scratch, `each` bytes
    // in the caller's buffer. For the older layout this keeps the leading part of every structure.
    for (uint32_t i = 0; i < records; ++i)
        std::memcpy(out + i * each, static_cast<const char*>(aligned) + i * row.size, each);
    *returned = expected;
    return r;
}

// Writes one input, or all for channel -1, from either full structures or the older
// static-detection layout. Both are first brought into an aligned copy of full structures, so
// SetAlarmTable sees just one form.
int CNumberedConfig::WritePerInput(const Row& row, afk_device_s* device, int channel, const char* in,
                                   uint32_t length, int waitMs)
{
    const auto table = static_cast<alarmcfg::AlarmTable>(row.type);
    const int count = alarmcfg::TableCount(device, table);
    // The channel is checked here because SetDevNewConfig makes no general check. -1 skips the
    // comparison with the count, since it names no single input.
    if (channel < -1 || channel > kPerInputWriteLimit || (channel != -1 && channel >= count)) {
        EXCONFIG_LOG(kTraceParam, "error channel number. lChannel=%d, iAlarmNum=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    const uint32_t records = channel == -1 ? static_cast<uint32_t>(std::max(count, 0)) : 1;
    const uint32_t expected = row.size * records;
    // Exactly the older layout of static detection (one per input, or one
    // for one channel): widened, the whole static level taken from its low byte.
    const uint32_t inputs = static_cast<uint32_t>(std::max(count, 0));
    // The older layout is recognised only by an exact length, one record per input or a single one
    // for a single channel. Any other length is treated as full structures, and one that is too
    // short for them is refused.
    const bool olderLayout = row.serve == Serve::StaticDetect &&
                             (length == kStaticOlder * inputs || (channel != -1 && length == kStaticOlder));
    const uint32_t converted = olderLayout ? length / kStaticOlder : 0;
    if (!olderLayout && length < expected) {
        EXCONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(length),
                     static_cast<int>(expected));
        return code(NET_ILLEGAL_PARAM);
    }
    // The caller's buffer may not be aligned for the structure.
    std::vector<std::max_align_t> copy(std::max(expected, converted * row.size) / sizeof(std::max_align_t) + 1);
    auto* structures = reinterpret_cast<char*>(copy.data());
    if (!olderLayout) {
        std::memcpy(structures, in, expected);
    } else {
        for (uint32_t i = 0; i < converted; ++i) {
            auto* wide = reinterpret_cast<QX_STATIC_DETECT_CFG_EX*>(structures + i * row.size);
            // The older record fills the front of the structure. Members behind it stay zero, as
            // the vector starts out zeroed.
            std::memcpy(wide, in + i * kStaticOlder, kStaticOlder);
            // Has to follow the copy, which is what brings in `staticLevel`.
            wide->staticLevelEx = wide->staticLevel;
        }
    }
    return alarmcfg::SetAlarmTable(m_config, device, table, structures, channel, waitMs);
}

// --- the alarm channels of a decoder ---------------------------------------------

int CNumberedConfig::DecoderAlarms(const Row& row, afk_device_s* device, int channel, char* buffer, uint32_t length,
                                   uint32_t* returned, int waitMs)
{
    // One loop serves both directions. GetDevNewConfig has refused a null `returned` before, so
    // null can only come from the write.
    const bool read = returned != nullptr;
    if (channel < -1 || channel >= alarmcfg::kDecoderAlarmChannels) {
        if (read)
            EXCONFIG_LOG(kTraceParam, "Error channel number. lChannel=%d, nMaxChlNum=%d", channel,
                         alarmcfg::kDecoderAlarmChannels);
        else
            EXCONFIG_LOG(kTraceParam, "error channel number. lChannel=%d, nMaxChlNum=%d", channel,
                         alarmcfg::kDecoderAlarmChannels);
        return code(NET_ILLEGAL_PARAM);
    }
    // For -1 the loop covers every decoder alarm channel from 0; otherwise it runs once, for the
    // given channel.
    const int first = channel == -1 ? 0 : channel;
    const int count = channel == -1 ? alarmcfg::kDecoderAlarmChannels : 1;
    const uint32_t expected = row.size * static_cast<uint32_t>(count);
    if (length < expected) {
        if (read)
            EXCONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d",
                         static_cast<int>(length), static_cast<int>(expected));
        else
            EXCONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d",
                         static_cast<int>(length), static_cast<int>(expected));
        return code(NET_ILLEGAL_PARAM);
    }
    // Every channel is read or written even after a failure; the first
    // failure is the result: the last channel's alone reported a failed
    // channel as written.
    int result = 0;
    for (int i = 0; i < count; ++i) {
        // Made afresh in each round, so values of one channel cannot carry over into the next when
        // a read fills only part of the structure.
        QX_ALARMDEC_CFG cfg{};
        // Slots count from the start of the buffer, not by channel number: for channel 5 alone the
        // record lies at offset 0, while the device is asked for `first + i`, which is 5.
        char* slot = buffer + static_cast<std::size_t>(i) * row.size;
        int r = 0;
        if (read) {
            r = alarmcfg::GetDevNewConfig_AlmDecCfg(m_config, device, first + i, cfg, waitMs);
            // Runs after a failed read too; the slot then holds what the reader left in the zeroed
            // structure.
            std::memcpy(slot, &cfg, row.size);
        } else {
            std::memcpy(&cfg, slot, row.size);
            r = alarmcfg::SetDevNewConfig_AlmDecCfg(m_config, device, first + i, cfg, waitMs);
        }
        if (r < 0 && result == 0) result = r;
    }
    // Set even when a channel failed, because every slot has been filled. The caller has to look
    // at the result to learn of a failure.
    if (read) *returned = expected;
    return result;
}

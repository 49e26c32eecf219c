// CLIENT_QueryDevState: one dispatcher over the state types. Which way a
// type is answered, what buffer it needs and what a short buffer gives is
// one row of kTypes; the states read by the device's state request are one
// row of kRequests (what to send) and one of kDecoders (which reply to take
// and how to read it), walked by one request and one reply callback.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/DevState.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_recordset.h"

using namespace devconfig;

namespace devstate {
namespace {

constexpr uint32_t kErrStateStatus3 = 0x80000198;  // state-item reply status 3
constexpr int kStateBurnSessions = 91;              // the burn session count, a u32

// The burning module's session count as a u32.
int BurnSessions(Call& c)
{
    int32_t count = 0;
    // The length goes into a local, and the caller's is set only after success, so a failure
    // leaves the 0 written by QueryDevState.
    int got = 0;
    const int r =
        c.host.QueryStateService(c.device, StateService::BurnSessionCount, &count, sizeof count, &got, 0, c.waitMs);
    if (r < 0) return r;
    // The 4-byte minimum in this type's kTypes row guarantees the room for this write.
    putU32(reinterpret_cast<unsigned char*>(c.buffer), static_cast<uint32_t>(count));
    *c.returned = sizeof count;
    return r;
}

// QueryDevState answers Invalid, Refused and Elsewhere before it looks at the buffer length. Local
// and Grouped are then picked by name and what remains is taken as Request, so a new way needs its
// own branch there.
enum class Way {
    Invalid,    // not a state type
    Request,    // the device's state request (kRequests, kDecoders)
    Grouped,    // one state request per group of 32
    Local,      // built from the module's own queries (Handler)
    Elsewhere,  // served by a module not built yet: answers as an unsupported device
    Refused,    // NET_NOT_SUPPORTED
};

// The query types of the state requests: the device layer keeps one open
// request per device and query type.
enum QueryKind : int { kQueryPlain = 0, kQueryAlarm = 16, kQueryEcho = 17, kQueryRecording = 18 };
// The selectors of the echoing requests (the others are table data).
constexpr int kSelectorEcho = 1;

// Where the query parameter of a state request comes from.
enum class ParamFrom {
    Fixed,
    Entry,      // the returned-length variable's value on entry
    Interface,  // the entry value where the device takes an interface index, else -1
    RemoteChannel,  // the channel member of the caller's remote channel record
};

// The device layer's state request: query type (only the one-open rule
// uses it), selector (which request is built), the parameter and whether
// the channel number is the caller's extra value.
struct RequestRow {
    int type;
    int queryType;
    int selector;
    ParamFrom from;
    // Used with ParamFrom::Fixed; requestState replaces it for the other sources.
    int param;
    // When false, channel number 0 is sent and the caller's extra value is not used.
    bool channelIsExtra;
};

// Each type marked Way::Request in kTypes needs a row here, because requestState is handed the
// result of find without a null test. It needs a row in kDecoders as well, or its replies are
// never taken.
constexpr RequestRow kRequests[] = {
    {QX_DEVSTATE_ALARM, kQueryAlarm, 0, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_SWITCHES, kQueryEcho, 1, ParamFrom::Fixed, 4, false},
    {QX_DEVSTATE_RECORDING, kQueryRecording, 2, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_STATUS3, kQueryPlain, 3, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_CHANNEL_VALUES, kQueryPlain, 4, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_ADDRESSES, kQueryPlain, 5, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_STATE_ITEM, kQueryPlain, 6, ParamFrom::Entry, 0, false},
    {QX_DEVSTATE_MOBILE_SIGNAL, kQueryPlain, 7, ParamFrom::Interface, 0, false},
    {QX_DEVSTATE_CHANNEL_FLAGS, kQueryEcho, 1, ParamFrom::Fixed, 22, false},
    {QX_DEVSTATE_SWITCH, kQueryEcho, 1, ParamFrom::Fixed, 164, false},
    {QX_DEVSTATE_BYTE_VALUE, kQueryEcho, 1, ParamFrom::Fixed, 30, false},
    {QX_DEVSTATE_BYTE_STATE, kQueryEcho, 1, ParamFrom::Fixed, 32, false},
    {QX_DEVSTATE_DRIVER, kQueryEcho, 1, ParamFrom::Fixed, 34, false},
    {QX_DEVSTATE_SPEED, kQueryEcho, 1, ParamFrom::Fixed, 33, false},
    {QX_DEVSTATE_TEXT_LIST, kQueryPlain, 8, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_ISCSI_PATHS, kQueryPlain, 9, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_PTZ_LOCATION, kQueryEcho, 13, ParamFrom::Fixed, 23, true},
    {QX_DEVSTATE_PRESET_OBJECTS, kQueryPlain, 10, ParamFrom::Fixed, 0, false},
    {QX_DEVSTATE_DISK_GROUPS, kQueryEcho, 1, ParamFrom::Fixed, 167, false},
    {QX_DEVSTATE_CHANNEL_LIST, kQueryEcho, 1, ParamFrom::Fixed, 174, false},
    {QX_DEVSTATE_REMOTE_CHANNEL, kQueryPlain, 11, ParamFrom::RemoteChannel, 0, false},
    {QX_DEVSTATE_DOOR, kQueryEcho, 1, ParamFrom::Fixed, 194, false},
    {QX_DEVSTATE_CHANNEL_STATE, kQueryEcho, 12, ParamFrom::Fixed, 1, true},
    {QX_DEVSTATE_ACTION_EVENT, kQueryEcho, 12, ParamFrom::Fixed, 38, true},
};

// The grouped states and their sub-commands.
struct GroupRow {
    int type;
    int param;
    bool alarmInputs;  // counted by alarm inputs, else by video channels
};
// QueryDevState and QuerryAlarmState both look here, one for the way of counting and the other for
// the sub-command. QX_DEVSTATE_CHANNEL_ALARM is listed for its sub-command, since groupedState
// hands it to channelAlarms before counting.
constexpr GroupRow kGroups[] = {
    {QX_DEVSTATE_ALARM_INPUTS, 1, true},
    {QX_DEVSTATE_GROUP_A, 3, false},
    {QX_DEVSTATE_GROUP_B, 2, false},
    {QX_DEVSTATE_CHANNEL_ALARM, 37, false},
    {QX_DEVSTATE_GROUP_C, 4, false},
};
// One reply carries a 32-bit word with one bit per input or channel, which is why requests go out
// in groups of this size.
constexpr int kGroupWidth = 32;
constexpr int kGroupHead = 8;  // dwSize and the count
constexpr int kMaxGroups = 64;

// One row holds what QueryDevState needs to check and route a type. The handler is called without
// a null test, so every Way::Local row must name one.
struct TypeRow {
    int type;
    Way way;
    // Decoders and handlers may write this much without testing the size again, so lowering it
    // means checking the code behind the row first.
    int minimum;  // bytes the buffer must hold (0: the reply decides)
    uint32_t shortCode;
    Handler handler;
    // With 16 video channels, a minimum of 4 becomes a requirement of 64 bytes.
    bool perChannel;  // the minimum is per video channel
};

constexpr uint32_t kNone = 0;
// A short buffer of these types gives -1.
constexpr uint32_t kShortMinusOne = 0xFFFFFFFF;
// Searched from the top, so the first row with a matching type wins. Types that write a fixed
// amount name it as their minimum, while 0 leaves the check to the handler or decoder.
constexpr TypeRow kTypes[] = {
    {QX_DEVSTATE_ALARM, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_SWITCHES, Way::Request, 0, kNone, nullptr, false},
    // Asked of the device's record manager first (kServiceFirst).
    {QX_DEVSTATE_RECORDING, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_DISK, Way::Local, static_cast<int>(sizeof(QX_HARDDISK_STATE_SHORT)), NET_ILLEGAL_PARAM, DiskStates,
     false},
    {QX_DEVSTATE_STATUS3, Way::Request, 12, NET_ILLEGAL_PARAM, nullptr, false},
    {QX_DEVSTATE_CHANNEL_VALUES, Way::Request, 4, NET_ILLEGAL_PARAM, nullptr, true},
    {QX_DEVSTATE_ADDRESSES, Way::Request, 4, NET_ILLEGAL_PARAM, nullptr, false},
    {QX_DEVSTATE_TALK_FORMATS, Way::Local, static_cast<int>(sizeof(QXDEV_TALKFORMAT_LIST)), NET_INSUFFICIENT_BUFFER,
     TalkFormats, false},
    {QX_DEVSTATE_STATE_ITEM, Way::Request, static_cast<int>(sizeof(QXDEV_STATE_ITEM)), NET_INSUFFICIENT_BUFFER,
     nullptr, false},
    {QX_DEVSTATE_SYSINFO12, Way::Local, 0, kNone, SystemInfo12, false},
    {QX_DEVSTATE_SYSINFO16, Way::Local, 136, NET_INSUFFICIENT_BUFFER, SystemInfo16, false},
    {QX_DEVSTATE_SOFTWARE, Way::Local, static_cast<int>(sizeof(QXDEV_SOFTWARE_VERSION)), NET_INSUFFICIENT_BUFFER,
     SoftwareVersion, false},
    {QX_DEVSTATE_ENCODE_CAPS, Way::Local, static_cast<int>(sizeof(QXDEV_DSP_ENCODE_CAPS)), NET_INSUFFICIENT_BUFFER,
     EncodeCaps, false},
    {QX_DEVSTATE_MOBILE_SIGNAL, Way::Request, static_cast<int>(sizeof(QXDEV_STATE_MOBILE_SIGNAL)), NET_ILLEGAL_PARAM,
     nullptr, false},
    {QX_DEVSTATE_CHANNEL_FLAGS, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_SWITCH, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_BYTE_VALUE, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_BYTE_STATE, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_DRIVER, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_SPEED, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_TEXT_LIST, Way::Request, static_cast<int>(sizeof(QXDEV_STATE_TEXT_LIST)), NET_INSUFFICIENT_BUFFER,
     nullptr, false},
    {QX_DEVSTATE_ISCSI_PATHS, Way::Request, static_cast<int>(sizeof(QXDEV_STATE_ISCSI_PATHS)), NET_ILLEGAL_PARAM,
     nullptr, false},
    {QX_DEVSTATE_PTZ_LOCATION, Way::Request, 0, kNone, nullptr, false},  // its own check and log
    {QX_DEVSTATE_PRESET_OBJECTS, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_DISK_GROUPS, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_CHANNEL_LIST, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_SYSINFO37, Way::Local, 256, NET_ILLEGAL_PARAM, SystemInfo37, false},
    {QX_DEVSTATE_STORAGE, Way::Local, static_cast<int>(sizeof(QX_HARDDISK_STATE)), NET_ILLEGAL_PARAM, StorageDevices,
     false},
    {QX_DEVSTATE_RECORD_RANGE, Way::Local, static_cast<int>(sizeof(QXDEV_RECORD_TIME_RANGE)), NET_ILLEGAL_PARAM,
     RecordTimeRange, false},
    {QX_DEVSTATE_TEST1, Way::Local, static_cast<int>(sizeof(QXDEV_TEST_RESULT)), NET_INSUFFICIENT_BUFFER, DeviceTest,
     false},
    {QX_DEVSTATE_SMART, Way::Local, static_cast<int>(sizeof(QXDEV_DISK_SMART)), NET_INSUFFICIENT_BUFFER, DiskSmart,
     false},
    {QX_DEVSTATE_TEST2, Way::Local, static_cast<int>(sizeof(QXDEV_TEST_RESULT)), NET_INSUFFICIENT_BUFFER, DeviceTest,
     false},
    {QX_DEVSTATE_TEST3, Way::Local, static_cast<int>(sizeof(QXDEV_TEST_RESULT_EX)), NET_INSUFFICIENT_BUFFER,
     DeviceTest, false},
    {QX_DEVSTATE_DISK_STRATEGY, Way::Local, 0, kNone, DiskStrategies, false},  // its own check
    {QX_DEVSTATE_ENCODE_CAPS_EX, Way::Local, static_cast<int>(sizeof(QXDEV_DSP_ENCODE_CAPS_EX)),
     NET_INSUFFICIENT_BUFFER, EncodeCapsEx, false},
    {QX_DEVSTATE_SYSINFO39, Way::Local, 1024, NET_INSUFFICIENT_BUFFER, SystemInfo39, false},
    // Asked of the device's burner manager first (kServiceFirst).
    {QX_DEVSTATE_BURNERS, Way::Local, static_cast<int>(sizeof(_QX_BURNING_DEVINFO)), NET_ILLEGAL_PARAM, Burners,
     false},
    {QX_DEVSTATE_SERVER_TEST, Way::Local, static_cast<int>(sizeof(QXDEV_SERVER_TEST)), NET_INSUFFICIENT_BUFFER,
     ServerTest, false},
    {QX_DEVSTATE_SNAP_CAPS, Way::Local, static_cast<int>(sizeof(QXDEV_SNAP_CAPS)), kShortMinusOne, SnapCaps, false},
    {QX_DEVSTATE_WIFI_COUNTRIES, Way::Local, static_cast<int>(sizeof(QXDEV_WIFI_ROUTE_COUNTRIES)), NET_ILLEGAL_PARAM,
     WifiCountries, false},
    // Types 8, 24 and 84 write 4, 1 and 1 bytes whatever the length the
    // caller gave: a shorter buffer is refused rather than written past.
    {QX_DEVSTATE_PROTOCOL, Way::Local, 4, NET_ILLEGAL_PARAM, ProtocolVersion, false},
    {QX_DEVSTATE_LANGUAGES, Way::Local, static_cast<int>(sizeof(QXDEV_LANGUAGE_LIST)), NET_ILLEGAL_PARAM, Languages,
     false},
    {QX_DEVSTATE_TEXT_PAIR, Way::Local, static_cast<int>(sizeof(QXDEV_TEXT_PAIR)), NET_INSUFFICIENT_BUFFER, TextPair,
     false},
    {QX_DEVSTATE_DEVICE_TEXT, Way::Local, 0, kNone, DeviceText, false},  // its own check
    {QX_DEVSTATE_BACKUP_SWITCH, Way::Local, 1, NET_ILLEGAL_PARAM, BackupSwitch, false},
    {QX_DEVSTATE_BACKUP_NAMES, Way::Local, static_cast<int>(sizeof(QXDEV_BACKUP_DEVICE_LIST)), NET_ILLEGAL_PARAM,
     BackupNames, false},
    {QX_DEVSTATE_BACKUP_DEVICE, Way::Local, static_cast<int>(sizeof(QXDEV_BACKUP_DEVICE)), kShortMinusOne,
     BackupDevice, false},
    {QX_DEVSTATE_BACKUP_PROGRESS, Way::Local, static_cast<int>(sizeof(QXDEV_BACKUP_PROGRESS)), kShortMinusOne,
     BackupProgress, false},
    {QX_DEVSTATE_ATM_TYPES, Way::Local, static_cast<int>(sizeof(QXDEV_ATM_TYPES)), NET_ILLEGAL_PARAM, AtmTypes,
     false},
    {QX_DEVSTATE_SIP_STATES, Way::Local, static_cast<int>(sizeof(QXDEV_SIP_STATE)), NET_ILLEGAL_PARAM, SipStates,
     false},
    {QX_DEVSTATE_WIFI_AP, Way::Local, static_cast<int>(sizeof(QXDEV_WIFI_AP_STATE)), NET_ILLEGAL_PARAM,
     WifiAccessPoint, false},
    {QX_DEVSTATE_SUBMODULES, Way::Local, static_cast<int>(sizeof(QXDEV_SUBMODULE_LIST)), NET_INSUFFICIENT_BUFFER,
     SubModules, false},
    {QX_DEVSTATE_DISK_DAMAGE, Way::Local, static_cast<int>(sizeof(QXDEV_DISK_DAMAGE)), NET_INSUFFICIENT_BUFFER,
     DiskDamage, false},
    {QX_DEVSTATE_CAMERA_PROTOCOLS, Way::Local, static_cast<int>(sizeof(QXDEV_CAMERA_PROTOCOLS)), NET_ILLEGAL_PARAM,
     CameraProtocols, false},
    {QX_DEVSTATE_HARDKEY, Way::Local, static_cast<int>(sizeof(QXDEV_HARDKEY_STATE)), NET_ILLEGAL_PARAM, HardKey,
     false},
    {QX_DEVSTATE_SPLIT_MODES, Way::Local, static_cast<int>(sizeof(QXDEV_SPLIT_MODES)), NET_INSUFFICIENT_BUFFER,
     SplitModes, false},
    {QX_DEVSTATE_ONLINE, Way::Local, 0, kNone, Online, false},  // its own check
    {QX_DEVSTATE_DEVICE_FLAG, Way::Local, 1, NET_ILLEGAL_PARAM, DeviceFlag, false},
    {QX_DEVSTATE_RECORD_PERIODS, Way::Local, static_cast<int>(sizeof(QXDEV_DISK_RECORD_PERIOD)), NET_ILLEGAL_PARAM,
     RecordPeriods, false},
    // Asked of the device's alarm object first (kServiceFirst).
    {QX_DEVSTATE_ALARM_INPUTS, Way::Grouped, 0, kNone, nullptr, false},
    {QX_DEVSTATE_GROUP_A, Way::Grouped, 0, kNone, nullptr, false},
    {QX_DEVSTATE_GROUP_B, Way::Grouped, 0, kNone, nullptr, false},
    {QX_DEVSTATE_CHANNEL_ALARM, Way::Grouped, 0, kNone, nullptr, false},
    {QX_DEVSTATE_GROUP_C, Way::Grouped, 0, kNone, nullptr, false},
    {QX_DEVSTATE_DOOR, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_CHANNEL_STATE, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_ACTION_EVENT, Way::Request, 0, kNone, nullptr, false},
    {QX_DEVSTATE_REMOTE_CHANNEL, Way::Request, 0, kNone, nullptr, false},  // its own check and log
    {QX_DEVSTATE_NET_USERS, Way::Local, static_cast<int>(sizeof(QXDEV_TOTAL_NET_STATE)), NET_INSUFFICIENT_BUFFER,
     NetUserState, false},
    {QX_DEVSTATE_EVENT_DATA, Way::Local, 0, kNone, EventData, false},  // its own check and log
    {QX_DEVSTATE_VEHICLE, Way::Local, 0, kNone, VehicleInfo, false},
    {QX_DEVSTATE_3G_MODULES, Way::Local, 0, kNone, MobileModules, false},
    {QX_DEVSTATE_NET_INTERFACES, Way::Local, 0, kNone, NetInterfaces, false},
    {QX_DEVSTATE_PICINPIC, Way::Local, 4, NET_ILLEGAL_PARAM, PicInPicChannels, false},
    {QX_DEVSTATE_COMPOSITE_CHANNELS, Way::Local, 0, kNone, CompositeChannels, false},  // its own check
    {QX_DEVSTATE_POWER_STATUS, Way::Local, 0, kNone, PowerStatus, false},
    {QX_DEVSTATE_MONITORWALL_TVINFO, Way::Local, 0, kNone, MonitorWallTvInfo, false},
    {QX_DEVSTATE_ALARM_CHANNELS_STATE, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_ALARM_KEYBOARD_COUNT, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_EXALARM_CHANNELS, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_GET_BYPASS, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_ACTIVATED_DEFENCE_AREA, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_AIRCONDITION, Way::Local, 0, kNone, AirConditionState, false},
    {QX_DEVSTATE_ANALOG_ALARM_CHANNELS, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_ALARM_CHANNELS, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_SUBSYSTEM_ACTIVE, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_ANALOG_ALARM_DATA, Way::Local, 0, kNone, AlarmHostState, false},
    {QX_DEVSTATE_COMM_COUNT, Way::Local, 0, kNone, AlarmReaderState, false},
    {QX_DEVSTATE_SENSOR_LIST, Way::Local, 0, kNone, AlarmReaderState, false},
    {QX_DEVSTATE_CHANNEL_COUNTS, Way::Local, 0, kNone, ChannelCounts, false},
    {QX_DEVSTATE_PLAYBACK_SPLIT, Way::Local, 0, kNone, PlaybackSplit, false},
    {QX_DEVSTATE_CLUSTER, Way::Local, 0, kNone, ClusterState, false},
    {QX_DEVSTATE_SCADA_POINTS, Way::Local, 0, kNone, ScadaState, false},
    {QX_DEVSTATE_SCADA_INFO, Way::Local, 0, kNone, ScadaState, false},
    {QX_DEVSTATE_SCADA_CAPS, Way::Local, 0, kNone, ScadaState, false},
    {QX_DEVSTATE_SCADA_BY_ID, Way::Local, 0, kNone, ScadaState, false},
    {QX_DEVSTATE_VTP_CALLSTATE, Way::Local, 0, kNone,
     [](Call& c) {
         // The record must fit the buffer it comes in; the host's module
         // checks the rest (null record, dwSize 0).
         if (c.buffer != nullptr && (c.length < 4 || declaredSize(c) > static_cast<uint32_t>(c.length)))
             return static_cast<int>(NET_ILLEGAL_PARAM);
         // The length test above comes first in its condition, so the declared size is looked at
         // only when the buffer has at least four bytes.
         const int r = c.host.QueryStateService(c.device, StateService::VtpCallState, c.buffer, c.length, c.returned,
                                                0, c.waitMs);
         // On success the reported length is the size the record declares, replacing whatever the
         // service call stored.
         if (r >= 0 && c.returned != nullptr) *c.returned = static_cast<int>(declaredSize(c));
         return r;
     },
     false},
    {QX_DEVSTATE_SCADA_DEVICES, Way::Local, 0, kNone, ScadaState, false},
    {QX_DEVSTATE_POS, Way::Local, 0, kNone, AllPos, false},
    // The whole states write one byte whatever the length the caller gave:
    // an empty buffer is refused rather than written past.
    {QX_DEVSTATE_RECORD_WHOLE, Way::Local, 1, NET_ILLEGAL_PARAM, RecordingWhole, false},
    {QX_DEVSTATE_ENCODE_WHOLE, Way::Local, 1, NET_ILLEGAL_PARAM, RecordingWhole, false},
    {QX_DEVSTATE_BURNER_DOOR, Way::Local, 0, kNone, BurnerDoor, false},  // its own check and log
    {QX_DEVSTATE_DATA_CHECK, Way::Local, 0, kNone, BurnerDataCheck, false},
    {QX_DEVSTATE_ALARM_IN_CHANNELS, Way::Local, 0, kNone, AlarmInChannels, false},
    {QX_DEVSTATE_ALARM_COUNTS, Way::Local, 0, kNone, AlarmCounts, false},
    {QX_DEVSTATE_PTZ_VIEW_RANGE, Way::Local, 0, kNone, PtzViewRange, false},
    {QX_DEVSTATE_RTSP_URLS, Way::Local, 0, kNone, StreamUrls, false},
    {QX_DEVSTATE_RECORD_DETAILS, Way::Local, 0, kNone, RecordDetails, false},
    {QX_DEVSTATE_PTZ_PRESETS, Way::Local, 0, kNone, PtzPresets, false},
    {QX_DEVSTATE_SMART_HOME, Way::Local, 0, kNone, SmartHome, false},
    {QX_DEVSTATE_UPGRADE, Way::Local, QX_UPGRADE_STATE_SIZE, kShortMinusOne, UpgradeState, false},
    {QX_DEVSTATE_RECORDSET, Way::Local, 0, kNone,
     [](Call& c) {
         // The parameter must fit the buffer it comes in; the host's module
         // checks the record it points to.
         if (c.buffer != nullptr && (c.length < 4 || declaredSize(c) > static_cast<uint32_t>(c.length)))
             return static_cast<int>(NET_ILLEGAL_PARAM);
         // The result and the returned length are left entirely to the service call.
         return c.host.QueryStateService(c.device, StateService::RecordSetGet, c.buffer, c.length, c.returned, 0,
                                         c.waitMs);
     },
     false},
    {kStateBurnSessions, Way::Local, 4, NET_ILLEGAL_PARAM, BurnSessions, false},
    {345, Way::Refused, 0, kNone, nullptr, false},
    {5477, Way::Refused, 0, kNone, nullptr, false},
    {5478, Way::Refused, 0, kNone, nullptr, false},
    {5479, Way::Refused, 0, kNone, nullptr, false},
    {5484, Way::Refused, 0, kNone, nullptr, false},
    {5485, Way::Refused, 0, kNone, nullptr, false},
};

// States asked of a device object first; a device (or host) without it
// answers NET_UNSUPPORTED and the older way answers instead.
struct ServiceFirstRow {
    int type;
    StateService service;
};
// The order matters to callers: these services are asked before the way named in kTypes, and only
// NET_UNSUPPORTED leads on to it. Any other error from the service is final.
constexpr ServiceFirstRow kServiceFirst[] = {
    {QX_DEVSTATE_RECORDING, StateService::RecordStateAll},
    {QX_DEVSTATE_BURNERS, StateService::BurnerDevices},
    {QX_DEVSTATE_ALARM_INPUTS, StateService::AlarmInState},
};

// The valid type numbers; a valid type without a row is served elsewhere.
bool validType(int t)
{
    // Within the listed spans the numbers 61, 77, 78, 5490 and 5491 are not valid. This decides
    // only between "unsupported" and "invalid" for a type that has no row.
    return (t >= 1 && t <= 60) || (t >= 62 && t <= 76) || (t >= 79 && t <= 92) || (t >= 338 && t <= 345) ||
           t == 4096 || t == 4097 || (t >= 5472 && t <= 5493 && t != 5490 && t != 5491);
}

// Returns a copy, because a type without a row gets one made up on the spot.
TypeRow rowOf(int type)
{
    // The table comes before validType, so a type with a row is served whether or not its number
    // is listed there.
    for (const TypeRow& r : kTypes)
        if (r.type == type) return r;
    return {type, validType(type) ? Way::Elsewhere : Way::Invalid, 0, kNone, nullptr, false};
}

template <typename Row, std::size_t N>
const Row* find(const Row (&rows)[N], int type)
{
    for (const Row& r : rows)
        if (r.type == type) return &r;
    // Null means the type is unknown to that table; callers that skip the test rely on the tables
    // agreeing with each other.
    return nullptr;
}

// --- the replies -------------------------------------------------------------------

bool bit(uint32_t word, int i) { return ((word >> i) & 1u) != 0; }

// Expands three header words into one byte per input or channel. The layout written depends on the
// caller's buffer: the full record if it fits, else the short one with 16 entries.
Decoded decodeAlarm(const Reply& r, Out& out)
{
    if (!r.whole() || r.length != kConfigHeaderSize) return Decoded::Drop;
    if (out.size < static_cast<int32_t>(sizeof(QXDEV_STATE_ALARM_SHORT))) return Decoded::Drop;
    // Both counts are limited to 32, the number of bits in each word.
    const int n = std::clamp(r.alarms, 0, 32);
    const int m = std::clamp(r.channels, 0, 32);
    QXDEV_STATE_ALARM s{};
    s.nChannelCount = m;
    s.nAlarmInCount = n;
    // Bit i belongs to input i: a word of 0x5 marks inputs 0 and 2.
    for (int i = 0; i < n; ++i) s.byAlarm[i] = bit(r.u32(16), i) ? 1 : 0;
    for (int i = 0; i < m; ++i) {
        // The words are not in the order of the members: byStateA comes from offset 24 and
        // byStateB from offset 20.
        s.byStateA[i] = bit(r.u32(24), i) ? 1 : 0;
        s.byStateB[i] = bit(r.u32(20), i) ? 1 : 0;
    }
    if (out.size >= static_cast<int32_t>(sizeof s)) {
        std::memcpy(out.buffer, &s, sizeof s);
        *out.returned = sizeof s;
        return Decoded::Complete;
    }
    QXDEV_STATE_ALARM_SHORT t{};
    // The counts are cut along with the arrays, so a device with 24 channels reports 16 in the
    // short record.
    t.nChannelCount = std::min(m, 16);
    t.nAlarmInCount = std::min(n, 16);
    std::memcpy(t.byAlarm, s.byAlarm, 16);
    std::memcpy(t.byStateA, s.byStateA, 16);
    std::memcpy(t.byStateB, s.byStateB, 16);
    std::memcpy(out.buffer, &t, sizeof t);
    *out.returned = sizeof t;
    return Decoded::Complete;
}

constexpr int kSwitches = 16;

Decoded decodeSwitches(const Reply& r, Out& out)
{
    // The word test comes before getU32, which reads four bytes of the reply.
    if (!r.word4() || out.size < kSwitches) return Decoded::Drop;
    const uint32_t w = getU32(r.data);
    // Bit i becomes byte i, so 0x0003 sets the first two bytes to 1 and the other fourteen to 0.
    for (int i = 0; i < kSwitches; ++i) out.bytes()[i] = bit(w, i) ? 1 : 0;
    *out.returned = kSwitches;
    return Decoded::Complete;
}

Decoded decodeRecording(const Reply& r, Out& out)
{
    if (!r.whole() || r.length != kConfigHeaderSize || out.size < 16) return Decoded::Drop;
    // The buffer's size decides how many channels are reported, between 16 and 32: a 20-byte
    // buffer gets 20 bytes, one for each of channels 0 to 19.
    const int k = std::min(out.size, 32);
    std::memset(out.buffer, 0, static_cast<std::size_t>(k));
    // The state word starts at byte 9 of the header and is therefore not aligned; it is read
    // through a byte pointer.
    const uint32_t w = getU32(r.data + 9);
    for (int i = 0; i < k; ++i) out.bytes()[i] = bit(w, i) ? 1 : 0;
    *out.returned = k;
    return Decoded::Complete;
}

constexpr uint8_t kStateAnswer = 0xB1;
constexpr uint32_t kStatus3Length = 96;

Decoded decodeStatus3(const Reply& r, Out& out)
{
    if (!r.packet(kStateAnswer, 11) || r.length != kStatus3Length || out.size < 4) return Decoded::Drop;
    // The first value is a yes or no: 51 gives 1, while 50 still gives 0.
    putU32(out.bytes(), r.byte(33) > 50 ? 1 : 0);
    // The next two values are taken in reverse order, byte 35 first and then byte 34.
    putU32(out.bytes() + 4, r.byte(35));
    putU32(out.bytes() + 8, r.byte(34));
    *out.returned = 12;
    return Decoded::Complete;
}

// "a:b:c" words separated by "&&": value c of channel a where b is 0.
constexpr uint32_t kChannelValuesMaxBody = 1024;
// Upper limit of the reported length, equal to 16 values of four bytes.
constexpr int32_t kChannelValuesMaxReturned = 64;

Decoded decodeChannelValues(const Reply& r, Out& out)
{
    if (!r.packet(kStateAnswer, 12)) return Decoded::Drop;
    const std::string_view body = r.body();
    // An empty body, one over 1024 bytes or one with a zero byte inside is not taken as the
    // answer.
    if (body.empty() || body.size() > kChannelValuesMaxBody || body.find('\0') != std::string_view::npos)
        return Decoded::Drop;
    std::vector<std::string> words;
    if (!deviceWords(body, "&&", words)) return Decoded::Drop;
    // The values are collected first and written only after the whole text has parsed, so a
    // malformed word near the end leaves the caller's buffer unchanged.
    std::vector<std::pair<long, long>> stores;
    for (const std::string& w : words) {
        // An empty word ends the list, so text after a doubled separator is not read.
        if (w.empty()) break;
        std::vector<std::string> v;
        if (!deviceWords(w, ":", v) || v.size() != 3) return Decoded::Drop;
        const long a = std::atol(v[0].c_str());
        const long b = std::atol(v[1].c_str());
        const long value = std::atol(v[2].c_str());
        // With a 64-byte buffer, channels 0 to 15 are accepted. From "3:0:7&&4:1:9" the value 7 is
        // stored for channel 3, at byte 12, and the second word is skipped because its middle
        // number is not 0.
        if (b == 0 && a >= 0 && a < out.size / 4) stores.emplace_back(a, value);
    }
    // Channels the reply does not mention keep what the caller had in the buffer. The length
    // reported below follows from the buffer's size, in whole values, and not from the number
    // stored here.
    for (const auto& [index, value] : stores)
        putU32(out.bytes() + index * 4, static_cast<uint32_t>(value));
    *out.returned = std::min(out.size / 4 * 4, kChannelValuesMaxReturned);
    return Decoded::Complete;
}

// A packed time: bits 26-31 year, 22-25 month, 17-21 day, 12-16 hour,
// 6-11 minute, 0-5 second.
void unpackTime(uint32_t t, QXDEV_STATE_ITEM& s)
{
    // The year is the bare 6-bit number, 0 to 63, with no base added. For example, 0x60DEA785
    // unpacks to year 24, month 3, day 15 and the time 10:30:05.
    s.nYear = static_cast<int32_t>(t >> 26);
    s.nMonth = static_cast<int32_t>((t >> 22) & 0xF);
    s.nDay = static_cast<int32_t>((t >> 17) & 0x1F);
    s.nHour = static_cast<int32_t>((t >> 12) & 0x1F);
    s.nMinute = static_cast<int32_t>((t >> 6) & 0x3F);
    s.nSecond = static_cast<int32_t>(t & 0x3F);
}

constexpr uint16_t kItemCodeTimed = 1;
constexpr uint16_t kItemCodeCleared = 4;

// The reply's length selects its layout: the bare header, 56 bytes, or 68 and 72 bytes. Any other
// length is dropped before the caller's buffer is touched.
Decoded decodeStateItem(const Reply& r, Out& out)
{
    if (!r.packet(kStateAnswer, 4)) return Decoded::Drop;
    QXDEV_STATE_ITEM s{};
    // A reply of just the header is a valid answer and gives a record of zeros.
    if (r.length > kConfigHeaderSize) {
        if (r.length == 56) {
            s.wCode = static_cast<uint16_t>(r.u32(52));
            // Taken before code 4 is replaced by 0 below, so such a reply ends with wCode 0 but
            // bActive 1.
            s.bActive = s.wCode != 0 ? 1 : 0;
            // Time and values are read for code 1 alone; with other codes they stay 0.
            if (s.wCode == kItemCodeTimed) {
                unpackTime(r.u32(32), s);
                for (int i = 0; i < 4; ++i) s.dwValue[i] = r.u32(36 + 4 * static_cast<uint32_t>(i));
            }
            if (s.wCode == kItemCodeCleared) s.wCode = 0;
        } else if (r.length == 68 || r.length == 72) {
            unpackTime(r.u32(32), s);
            for (int i = 0; i < 4; ++i) s.dwValue[i] = r.u32(36 + 4 * static_cast<uint32_t>(i));
            // The flags arrive in falling order: bFlag3 at offset 52, bFlag2 at 56 and bFlag1 at
            // 60, followed by bActive at 64.
            s.bFlag3 = static_cast<uint8_t>(r.u32(52));
            s.bFlag2 = static_cast<uint8_t>(r.u32(56));
            s.bFlag1 = static_cast<uint8_t>(r.u32(60));
            s.bActive = static_cast<uint8_t>(r.u32(64));
            // This layout brings no code of its own, so the member gets 0xFFFF, which also keeps
            // it apart from the 0 of a header-only reply.
            s.wCode = 0xFFFF;
            // Offset 68 exists only in the 72-byte reply, so the shorter one must not be read
            // there.
            s.wExtra = r.length == 72 ? static_cast<uint16_t>(r.u32(68)) : 0;
        } else {
            return Decoded::Drop;
        }
    }
    // No size test stands here: the minimum in the kTypes row already ensures that the buffer
    // holds the whole record.
    std::memcpy(out.buffer, &s, sizeof s);
    *out.returned = sizeof s;
    // Header byte 15 is the device's status. The record is written in any case, and runRequest
    // turns a status other than 0 into an error.
    out.result = r.byte(15);
    return Decoded::Complete;
}

Decoded decodeChannelFlags(const Reply& r, Out& out)
{
    // One byte is written per video channel, so the buffer must hold as many bytes as the device
    // has channels.
    const int n = std::max(r.channels, 0);
    if (!r.word4() || out.size < n) return Decoded::Drop;
    const uint32_t w = getU32(r.data);
    // The index wraps because a shift by 32 or more is undefined; channel 33 therefore shows the
    // same bit as channel 1.
    for (int i = 0; i < n; ++i) out.bytes()[i] = bit(w, i % 32) ? 1 : 0;
    *out.returned = n;
    return Decoded::Complete;
}

Decoded decodeByteValue(const Reply& r, Out& out)
{
    // Four bytes are reported: a smaller buffer does not get the one byte.
    if (!r.word4() || out.size < 4) return Decoded::Drop;
    // One byte is written although four are reported; the other three keep the caller's content.
    out.bytes()[0] = r.data[0];
    *out.returned = 4;
    return Decoded::Complete;
}

Decoded decodeGroup(const Reply& r, Out& out)
{
    // A non-zero status or a body other than four bytes is not an answer for this group.
    if (r.value != 0 || r.length != 4 || out.size < static_cast<int32_t>(sizeof(QXDEV_STATE_ALARM_GROUPS)))
        return Decoded::Drop;
    // The record must announce its full size beforehand, so whoever calls QuerryAlarmState for
    // these types has to set dwSize first.
    if (getU32(out.bytes()) < sizeof(QXDEV_STATE_ALARM_GROUPS)) return Decoded::Drop;
    // Each group has its own word after the 8-byte head, so group 3 lands at byte 20 and the other
    // groups' words survive. A group outside 0 to 63 stores nothing but still completes the
    // request.
    if (r.group >= 0 && r.group < kMaxGroups) putU32(out.bytes() + kGroupHead + 4 * r.group, getU32(r.data));
    *out.returned = sizeof(QXDEV_STATE_ALARM_GROUPS);
    return Decoded::Complete;
}

Decoded decodeChannelState(const Reply& r, Out& out)
{
    // A refusal or an unexpected body ends the wait at once with no record written, instead of
    // leaving the caller to time out.
    if (r.length != 4 || r.value != 0) return Decoded::Complete;  // complete empty
    // The caller must have set the size at the start of its record; a zero there means it is not
    // prepared.
    if (out.size < static_cast<int32_t>(sizeof(QXDEV_STATE_CHANNEL)) || getU32(out.bytes()) == 0)
        return Decoded::Drop;
    // The channel is the one that was asked for, carried through the record's group slot, and not
    // something the device sent.
    putU32(out.bytes() + 4, static_cast<uint32_t>(r.group));
    putU32(out.bytes() + 8, r.data[0]);
    *out.returned = sizeof(QXDEV_STATE_CHANNEL);
    return Decoded::Complete;
}

struct DecoderRow {
    int type;
    Decoder decode;
    // Handed to the Reply, so it has to match the form in which the device answers this request.
    bool echo;  // answered in the echoing form (a body and its status)
};

// Looked up by QueryDevStateFunc for each reply. A type missing here has its replies declined
// without waking the caller, so a request for it would run into its timeout.
constexpr DecoderRow kDecoders[] = {
    {QX_DEVSTATE_ALARM, decodeAlarm, false},
    {QX_DEVSTATE_SWITCHES, decodeSwitches, true},
    {QX_DEVSTATE_RECORDING, decodeRecording, false},
    {QX_DEVSTATE_STATUS3, decodeStatus3, false},
    {QX_DEVSTATE_CHANNEL_VALUES, decodeChannelValues, false},
    {QX_DEVSTATE_ADDRESSES, decodeAddresses, false},
    {QX_DEVSTATE_STATE_ITEM, decodeStateItem, false},
    {QX_DEVSTATE_MOBILE_SIGNAL, decodeMobileSignal, false},
    {QX_DEVSTATE_CHANNEL_FLAGS, decodeChannelFlags, true},
    {QX_DEVSTATE_SWITCH, decodeSwitchState, true},
    {QX_DEVSTATE_BYTE_VALUE, decodeByteValue, true},
    {QX_DEVSTATE_BYTE_STATE, decodeNumberState, true},
    {QX_DEVSTATE_DRIVER, decodeDriver, true},
    {QX_DEVSTATE_SPEED, decodeSpeed, true},
    {QX_DEVSTATE_TEXT_LIST, decodeTextList, false},
    {QX_DEVSTATE_ISCSI_PATHS, decodeIscsiPaths, false},
    {QX_DEVSTATE_PTZ_LOCATION, decodePtzLocation, true},
    {QX_DEVSTATE_PRESET_OBJECTS, decodePresetObjects, false},
    {QX_DEVSTATE_DISK_GROUPS, decodeDiskGroups, true},
    {QX_DEVSTATE_CHANNEL_LIST, decodeChannelList, true},
    {QX_DEVSTATE_ALARM_INPUTS, decodeGroup, true},
    {QX_DEVSTATE_GROUP_A, decodeGroup, true},
    {QX_DEVSTATE_GROUP_B, decodeGroup, true},
    {QX_DEVSTATE_CHANNEL_ALARM, decodeChannelAlarm, true},
    {QX_DEVSTATE_GROUP_C, decodeGroup, true},
    {QX_DEVSTATE_DOOR, decodeDoor, true},
    {QX_DEVSTATE_CHANNEL_STATE, decodeChannelState, true},
    {QX_DEVSTATE_ACTION_EVENT, decodeActionEvent, true},
    {QX_DEVSTATE_REMOTE_CHANNEL, decodeRemoteChannel, false},
};

// The record slots of a state request.
enum Slot { kSlotType = 0, kSlotChannels = 1, kSlotAlarms = 2, kSlotGroup = 3 };

// --- one state request --------------------------------------------------------------

struct StateRequest {
    int type;
    int queryType;
    int selector;
    int param;
    // Holds the group number for the grouped states; elsewhere it is the caller's extra value or
    // 0.
    int channel;
};

// Sends one state request and waits for QueryDevStateFunc to decode the reply straight into the
// caller's buffer. Several groups can be gathered in one buffer this way, as each decoder writes
// its own part.
int runRequest(afk_device_s* device, const StateRequest& q, char* buffer, int length, int* returned, int waitMs)
{
    receivedata_s rec;
    afk_search_channel_param_s p{};
    p.fun = CDevConfig::QueryDevStateFunc;
    p.queryType = SearchQuery::AlarmState;
    // The query kind goes in as the subtype and the selector as word2, so the two numbers are
    // easily confused when a row is added.
    p.subtype = q.queryType;
    p.word2 = q.selector;
    p.mode = q.param;
    p.no = q.channel;
    rec.data = buffer;
    rec.maxlen = length;
    rec.datalen = returned;
    // Stays at -1 until a decoder accepts a reply, which is how the end of this function
    // recognises that none did.
    rec.result = -1;
    // The callback is static and sees nothing but this record, so everything the decoders need to
    // know about the request has to travel in these slots.
    rec.extra[kSlotType] = q.type;
    // The counts are taken before sending, so the decoder works with the device's numbers as they
    // were at the time of the request.
    rec.extra[kSlotChannels] = device->channelcount(device);
    rec.extra[kSlotAlarms] = device->alarminputcount(device);
    rec.extra[kSlotGroup] = q.channel;
    const SyncOutcome o = RunSync(device, ChannelKind::Search, &p, &p.userdata, rec, waitMs);
    if (o.end == SyncEnd::NoChannel) return o.error;
    // The caller did not want to wait, so 0 means only that the request was sent; the buffer holds
    // no answer yet.
    if (o.end == SyncEnd::NoWait) return 0;
    // A failed close is reported ahead of a timeout when both happened.
    if (o.closeFailed) return code(NET_CLOSE_CHANNEL_ERROR);
    if (o.end == SyncEnd::TimedOut) return code(NET_NETWORK_ERROR);
    // For this type the result is the device's status byte: 0 is success and 3 has its own code.
    // Everything else, the untouched -1 included, counts as a version mismatch.
    if (q.type == QX_DEVSTATE_STATE_ITEM) {
        if (rec.result == 0) return 0;
        return rec.result == 3 ? code(kErrStateStatus3) : code(NET_DEV_VER_NOMATCH);
    }
    return rec.result == -1 ? code(NET_DEV_VER_NOMATCH) : 0;
}

// Whether the device takes a network interface index with the mobile
// signal request (a bit of its ability record).
constexpr int kAbilityRecordSize = 2048;
constexpr uint32_t kAbilityInterfaceWord = 84;
constexpr uint32_t kAbilityInterfaceBit = 0x8;
constexpr int kAbilityWaitMs = 2000;
constexpr int kNoIndex = -1;

// Costs a request of its own, with up to 2000 ms of waiting in addition to the caller's wait. If
// it fails, the device is treated as not taking an index.
bool takesInterfaceIndex(Call& c)
{
    std::vector<char> ability(kAbilityRecordSize, 0);
    int got = 0;
    if (c.config.GetDevFunctionInfo(c.device, ABILITY_DEVALL_INFO, ability.data(), kAbilityRecordSize, &got,
                                    kAbilityWaitMs) < 0)
        return false;
    // Tests bit 3 of the word at byte 84: 0x0C passes and 0x04 does not.
    return (getU32(reinterpret_cast<const unsigned char*>(ability.data()) + kAbilityInterfaceWord) &
            kAbilityInterfaceBit) != 0;
}

// The channel of a remote channel record ({dwSize, channel, ...}): the
// query parameter, or -1 when the record or its channel is not valid.
int remoteChannel(Call& c)
{
    constexpr int kHead = 8;
    const auto* in = reinterpret_cast<const unsigned char*>(c.buffer);
    // The two head members are read only if the buffer holds all eight bytes; a shorter one yields
    // size 0 and channel -1, which the check below refuses.
    const uint32_t size = c.length >= kHead ? getU32(in) : 0;
    const int channel = c.length >= kHead ? static_cast<int32_t>(getU32(in + 4)) : -1;
    const int channels = c.device->channelcount(c.device);
    // The channel must lie below the device's channel count, and the declared size must not exceed
    // the buffer.
    if (c.length < kHead || channel < 0 || channel >= channels || static_cast<uint32_t>(c.length) < size) {
        CONFIG_LOG(kTraceParam, "invalid param. nBufLen=%d, nStructSize=%d, nChannelID=%d, nChannelCount=%d",
                   c.length, static_cast<int>(size), channel, channels);
        return -1;
    }
    return channel;
}

// The PTZ location told by the device's PTZ object over the binary answer:
// its states always, its position only where the binary query failed.
// 0 when the object answered, else the binary result.
int ptzStatusOver(Call& c, int binary)
{
    QX_PTZ_LOCATION_INFO kept{};
    // Starts from the caller's buffer, which holds the binary answer or, if that query failed,
    // what the caller put there. The members not replaced below are therefore kept.
    std::memcpy(&kept, c.buffer, sizeof kept);
    QX_PTZ_LOCATION_INFO status{};
    int got = 0;
    // The channel asked for is the one in that record, not the call's extra value. If this query
    // fails, the binary result stands and the buffer is not changed.
    if (c.host.QueryStateService(c.device, StateService::PtzStatus, &status, sizeof status, &got, kept.nChannelID,
                                 c.waitMs) < 0)
        return binary;
    kept.bState = status.bState;
    kept.bAction = status.bAction;
    kept.bFocusState = status.bFocusState;
    kept.bEffectiveInTimeSection = status.bEffectiveInTimeSection;
    kept.nPtzActionID = status.nPtzActionID;
    kept.dwPresetID = status.dwPresetID;
    kept.fFocusPosition = status.fFocusPosition;
    kept.bZoomState = status.bZoomState;
    kept.emPresetStatus = status.emPresetStatus;
    // A position from a successful binary query is kept; the object's position serves only as a
    // replacement.
    if (binary < 0) {
        kept.nPTZPan = status.nPTZPan;
        kept.nPTZTilt = status.nPTZTilt;
        kept.nPTZZoom = status.nPTZZoom;
        // The record is written: its length is told, not the 0 the failed
        // binary query left.
        *c.returned = sizeof kept;
    }
    std::memcpy(c.buffer, &kept, sizeof kept);
    // An answer from the object makes the call succeed even when the binary query had failed.
    return 0;
}

// Works out the parameter from the row, sends the request and, for the PTZ location, lets the
// device's PTZ object complete the answer.
int requestState(Call& c, const RequestRow& row)
{
    int param = row.param;
    // This is the value the length variable had on entry; QueryDevState saved it before setting
    // the variable to 0.
    if (row.from == ParamFrom::Entry) param = c.entry;
    if (row.from == ParamFrom::Interface) param = takesInterfaceIndex(c) ? c.entry : kNoIndex;
    // The record is checked before anything is sent, and -1 from remoteChannel ends the call here.
    if (row.from == ParamFrom::RemoteChannel && (param = remoteChannel(c)) < 0) return code(NET_ILLEGAL_PARAM);
    const int r = runRequest(c.device, {c.type, row.queryType, row.selector, param, row.channelIsExtra ? c.extra : 0},
                             c.buffer, c.length, c.returned, c.waitMs);
    // With a wait of 0 the PTZ object is not asked, because there is no finished binary answer to
    // complete.
    return c.type == QX_DEVSTATE_PTZ_LOCATION && c.waitMs != 0 ? ptzStatusOver(c, r) : r;
}

// Types 62, 63, 64, 67: one request per group of 32 into a record of the
// module's own, then copied to a caller whose dwSize covers its buffer.
// Type 65: each group's records in the caller's buffer, group g from
// record 32 g on; the last group's result is the call's.
int channelAlarms(Call& c)
{
    const int channels = std::max(c.device->channelcount(c.device), 0);
    // Rounds up to whole groups: 32 channels give 1 group and 33 give 2. With no channels the loop
    // does not run, and the call returns 0 with a length of 0.
    const int groups = (channels + kGroupWidth - 1) / kGroupWidth;
    int r = 0;
    for (int g = 0; g < groups; ++g) {
        int got = 0;
        // Each group gets the whole buffer, since its decoder finds the place by group number.
        r = c.config.QuerryAlarmState(c.device, c.type, g, c.buffer, c.length, &got, c.waitMs);
        // The first failing group ends the call, while the records of the earlier groups are
        // already in the caller's buffer.
        if (r < 0) return r;
        *c.returned = got;
    }
    return r;
}

int copyGroups(Call& c, const QXDEV_STATE_ALARM_GROUPS& rec);

// Gathers the groups in a local record and hands it to the caller only when all of them have
// answered, so a failure midway leaves the caller's record as it was.
int groupedState(Call& c, const GroupRow& row)
{
    if (row.type == QX_DEVSTATE_CHANNEL_ALARM) return channelAlarms(c);
    const int count = row.alarmInputs ? c.device->alarminputcount(c.device) : c.device->channelcount(c.device);
    QXDEV_STATE_ALARM_GROUPS rec{};
    // Must be set before the first request, because decodeGroup drops replies into a record whose
    // dwSize is too small.
    rec.dwSize = sizeof rec;
    rec.dwCount = static_cast<uint32_t>(std::max(count, 0));
    const int groups = (std::max(count, 0) + kGroupWidth - 1) / kGroupWidth;
    // A device with nothing to count gets -1 without any request being sent.
    if (groups == 0) return -1;
    int got = 0;
    for (int g = 0; g < groups; ++g) {
        // The same record goes into every request, and each reply fills just its own word. The
        // length goes to a local because copyGroups sets the caller's.
        const int r = c.config.QuerryAlarmState(c.device, c.type, g, reinterpret_cast<char*>(&rec), sizeof rec, &got,
                                                c.waitMs);
        if (r < 0) return r;
    }
    return copyGroups(c, rec);
}

// The grouped record into the caller's: a caller whose dwSize is below its
// buffer length is refused; the copy is as long as the buffer (at most the
// record) and the caller's dwSize becomes the buffer length.
int copyGroups(Call& c, const QXDEV_STATE_ALARM_GROUPS& rec)
{
    // The size member takes four bytes, so a shorter buffer cannot even be asked for its declared
    // size.
    if (c.length < 4) return code(NET_ILLEGAL_PARAM);
    const uint32_t declared = getU32(reinterpret_cast<const unsigned char*>(c.buffer));
    if (declared < static_cast<uint32_t>(c.length)) return code(NET_ILLEGAL_PARAM);
    // With a 12-byte buffer the caller gets the 8-byte head and the word of group 0, hence inputs
    // 0 to 31; dwCount still tells the full number.
    const int n = std::min(c.length, static_cast<int>(sizeof rec));
    std::memcpy(c.buffer, &rec, static_cast<std::size_t>(n));
    // Must follow the copy, which has just overwritten the caller's dwSize with that of the local
    // record.
    putU32(reinterpret_cast<unsigned char*>(c.buffer), static_cast<uint32_t>(c.length));
    *c.returned = n;
    return 0;
}

// Asks the device object of a state first: NET_UNSUPPORTED when the device
// does not offer it, else the state's result.
int serviceFirst(Call& c, StateService service)
{
    // The other services write directly to the caller's buffer; the alarm inputs come as a single
    // word and have to be put into a record first.
    if (service != StateService::AlarmInState)
        return c.host.QueryStateService(c.device, service, c.buffer, c.length, c.returned, 0, c.waitMs);
    uint32_t inputs = 0;
    int got = 0;
    const int r = c.host.QueryStateService(c.device, service, &inputs, sizeof inputs, &got, 0, c.waitMs);
    // NET_UNSUPPORTED leaves here too, before the caller's buffer is touched, so the grouped
    // requests can still start afresh.
    if (r < 0) return r;
    QXDEV_STATE_ALARM_GROUPS rec{};
    rec.dwSize = sizeof rec;
    rec.dwCount = static_cast<uint32_t>(std::max(c.device->alarminputcount(c.device), 0));
    // The service tells 32 inputs, which fill the first word. The words of further groups stay 0
    // even if dwCount is larger.
    rec.dwStates[0] = inputs;
    return copyGroups(c, rec);
}

}  // namespace
}  // namespace devstate

using namespace devstate;

int CDevConfig::QueryDevStateFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* value,
                                  void* record)
{
    // The return value tells whether the reply was taken: 1 after a decoder accepted it, -1
    // otherwise.
    if (channel == nullptr) return -1;
    // A channel whose device has gone carries no answer for anyone.
    const afk_device_s* device = channel->get_device != nullptr ? channel->get_device(channel) : channel->m_device;
    if (device == nullptr || record == nullptr) return -1;
    auto* rec = static_cast<receivedata_s*>(record);
    // Nothing can be delivered into such a record, so the waiter is woken at once rather than left
    // to its timeout.
    if (rec->data == nullptr || rec->datalen == nullptr) {
        SetEventEx(rec->event);
        return -1;
    }
    // From here on the type stored by runRequest decides how the reply is read; the packet itself
    // is not asked which state it belongs to.
    const int type = static_cast<int>(rec->extra[kSlotType]);
    const DecoderRow* row = find(kDecoders, type);
    if (row == nullptr) return -1;
    // Decoders index the data by length, so a missing body is accepted only together with a length
    // of 0.
    if (data == nullptr && length > 0) return -1;
    const Reply r{data, length, valueOf(value), static_cast<int>(rec->extra[kSlotChannels]),
                  static_cast<int>(rec->extra[kSlotAlarms]), row->echo,
                  static_cast<int>(rec->extra[kSlotGroup])};
    Out out{rec->data, rec->maxlen, rec->datalen};
    // A dropped reply does not signal the event: the caller keeps waiting and may still get a
    // fitting one before its time runs out.
    if (row->decode(r, out) == Decoded::Drop) return -1;
    // The result has to be in place before the event is set, because runRequest reads it on
    // waking.
    rec->result = out.result;
    SetEventEx(rec->event);
    return 1;
}

// Asks for one group of a grouped state. The buffer is the whole record for all groups, which
// channelAlarms and groupedState pass again for each group.
int CDevConfig::QuerryAlarmState(afk_device_s* device, int type, int group, char* buffer, int length, int* returned,
                                 int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr) return code(NET_ILLEGAL_PARAM);
    const GroupRow* row = find(kGroups, type);
    if (row == nullptr) {
        CONFIG_LOG(kTraceParam, "QuerryAlarmState, invalid type=%d", type);
        return code(NET_ILLEGAL_PARAM);
    }
    *returned = 0;
    // The group number takes the place of the channel, so it reaches both the device and, through
    // the record's group slot, the decoder.
    return runRequest(device, {type, kQueryEcho, kSelectorEcho, row->param, group}, buffer, length, returned, waitMs);
}

// Entry point for all state types: it finds the type's row, checks the buffer against it, asks a
// device object first where one is listed, and then goes the row's way. The handlers receive
// everything through one Call.
int CDevConfig::QueryDevState(afk_device_s* device, int type, char* buffer, int length, int* returned, int waitMs,
                              int extra)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr) {
        CONFIG_LOG(kTraceParam, "error param. pBuf=%p, pRetLen=%p", static_cast<void*>(buffer),
                   static_cast<void*>(returned));
        return code(NET_ILLEGAL_PARAM);
    }
    // The length variable is also an input for some types, so its value is saved before it is
    // cleared. Callers of those types must set it beforehand.
    const int entry = *returned;
    *returned = 0;
    const TypeRow row = rowOf(type);
    // These three answers do not depend on the buffer, so a type that cannot be served is reported
    // as such even when the buffer is too short.
    switch (row.way) {
    case Way::Invalid: CONFIG_LOG(kTraceParam, "QueryDevState invalid type: %d", type); return code(NET_ILLEGAL_PARAM);
    case Way::Refused: return code(NET_NOT_SUPPORTED);
    case Way::Elsewhere: return code(NET_UNSUPPORTED);
    default: break;
    }
    if (type == QX_DEVSTATE_PTZ_LOCATION && length < QX_PTZ_LOCATION_BUFFER) {
        CONFIG_LOG(kTraceParam, "No enough space.");
        return code(NET_ILLEGAL_PARAM);
    }
    // For the channel values, 4 bytes for each of 8 channels make 32; a negative channel count is
    // taken as 0.
    const int need = row.perChannel ? row.minimum * std::max(device->channelcount(device), 0) : row.minimum;
    if (length < need) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d", length, need);
        return code(row.shortCode);
    }
    Call call{*this, *m_host, device, type, buffer, length, returned, entry, waitMs, extra};
    // The service runs after the length check, so it is given a buffer of at least the type's
    // minimum.
    if (const ServiceFirstRow* first = find(kServiceFirst, type)) {
        const int r = serviceFirst(call, first->service);
        // Success and every error except NET_UNSUPPORTED end the call here; the older way is not a
        // second try after, for example, a timeout.
        if (r != code(NET_UNSUPPORTED)) return r;
    }
    if (row.way == Way::Local) return row.handler(call);
    // The dereference relies on kGroups having a row for each type marked Way::Grouped.
    if (row.way == Way::Grouped) return groupedState(call, *find(kGroups, type));
    return requestState(call, *find(kRequests, type));
}

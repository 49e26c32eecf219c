// The door of the device engine: everything the network SDK core (and any
// other library) may use of it.
//
// - The named contract: channel kinds, device information types, channel
//   information types, device events, special packets, engine errors of a
//   login, text-protocol request types. The tables below take these names,
//   so a bare number does not compile.
// - The C operation tables the core calls on a logged-in device
//   (afk_device_s) and on its channels (afk_channel_s).
// - The records the core exchanges with the engine: the login records, the
//   open record of every channel kind, the records of the information types
//   and the request records of the text-protocol request channel.
// - The engine table (afk_prob_ops) through which the core starts the
//   network layer and logs devices in, and the settings an application may
//   change.
//
// Records the core shares with the engine by address are declared with their
// LP64 layout and pinned with static_assert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct afk_device_s;
struct afk_channel_s;
class COSEvent;
namespace QXTools {
class CBaseReferablePtr;
}

// ===========================================================================
// The named contract

// Channel kinds: the type given to afk_device_s::open_channel and kept by
// every channel. The JSON numbers are chosen by the caller and travel as
// byte 8 of every JSON packet (and as the low byte of the request id), so
// the device's answer names the channel that receives it.
enum class ChannelKind : int32_t {
    None = 0,
    Media = 1,           // live stream of one channel
    Search = 2,          // queries answered by the search channel (record files, logs, states...)
    Download = 3,        // record download and playback
    Upgrade = 4,         // firmware upgrade, configuration import, camera firmware
    Preview = 5,         // multi-picture preview
    Alarm = 6,           // alarm subscription
    Control = 7,         // control packets (PTZ and others)
    Config = 8,          // configuration writes
    Statistics = 9,      // byte counts
    Transparent = 10,    // transparent serial
    Talk = 11,           // two-way audio
    User = 12,           // user management
    Capture = 17,        // snapshots
    Gps = 18,            // GPS and temperature subscriptions
    Request = 19,        // one text-protocol request (TextRequest)
    JsonCall = 20,       // JSON-RPC exchange (object steps of the alarm listening)
    LoadPicture = 21,    // JSON picture transfer (also 32, 33 and 36)
    NewConfig = 22,      // new-style configuration
    JsonFileFind = 23,   // JSON file and picture search
    TrafficFlowAttach = 25,     // subscriptions (attach kinds) are named by what they detach from
    JsonCall28 = 28,            // JSON-RPC exchange chosen by the caller
    VideoDiagnosisAttach = 30,
    SynopsisDetachObject = 32,  // picture load kind; also the object detach of a synopsis subscription
    SynopsisDetachState = 33,   // picture load kind; also the state detach of a synopsis subscription
    SynopsisDownload = 34,      // video synopsis download (a download channel)
    FileReader = 36,            // picture load kind used by the media file reader
    EventAttach = 37,           // subscription to the event manager's events
    PositionAttach = 38,        // subscription to the position manager's information
    JsonCallEx = 43,            // JSON-RPC exchange, answer in a buffer of the channel's own
    JsonCall44 = 44,
    JsonText = 48,              // a text the caller composed, sent as it is (never opened)
    CanAttach = 49,
    AsyncQuery = 50,            // asynchronous JSON query (also 52, 53)
    VideoAnalyseStateAttach = 51,
    AsyncQuery52 = 52,
    AsyncQuery53 = 53,
    AnalogAlarmAttach = 54,
    MissionCenterAttach = 55,
    DevCommAttach = 56,
    RecordUpdaterAttach = 58,
    ScadaAttach = 59,
    AsyncFileFind = 60,         // asynchronous file find, lives on for the next files
    ParkingRecordAttach = 61,
    JsonCallEx62 = 62,
    ParkingInfoAttach = 63,
    FaceFindStateAttach = 64,
    JsonCallEx65 = 65,
    Last = 65,
};

// Device information types of afk_device_s::get_info and set_info. G: get,
// S: set; the value is what `data` points at. Values named only by their
// type are kept for the core, which gives them their sense.
enum class DeviceInfo : int32_t {
    QueryAbility = 0,            // GS i32: bit mask of the query forms (set ORs bits in)
    ProtocolVersion = 1,         // GS i32: protocol level of the login answer
    TalkFormat = 2,              // GS 72 bytes: audio format for talk
    RecordProtocol = 3,          // GS i32 (-1): record-search protocol chosen by the core
    CoreValue4 = 4,              // GS i32 (-1)
    SessionId = 5,               // GS u32: login session put into requests
    SystemValue6 = 6,            // GS i32: also the second word of Attribute
    TalkMode = 7,                // GS i32: 0 client talk, 1 server talk
    LoginByte31Bit3 = 8,         // GS i32: bit 3 of login answer byte 31
    SystemValue9 = 9,            // GS i32: also the third word of Attribute
    DecoderChannelCount = 10,    // GS i32: channels of a decoder device
    CoreValue11 = 11,            // GS i32
    CoreValue12 = 12,            // GS i32
    DeviceTypeName = 13,         // GS text: device type name of the description
    EntryTable = 14,             // G 512 bytes, S u32 (entry index << 16 | value)
    LoginByte1 = 15,             // GS i32: login answer byte 1
    KeepAliveNow = 16,           // S: send the keep-alive now
    ConnectionState = 17,        // GS i32: 0 lost, 1 back (re-login needed)
    ReloginStep = 18,            // S: one step of the re-login task
    Online = 19,                 // G i32: whether the main connection is connected
    UserRights = 20,             // GS 80 bytes: the logged-in user's rights, one flag each
    ShortUserName = 21,          // G text: user name, at most 7 characters
    AnswerCallback = 22,          // GS 16 bytes: a callback and its user value for asynchronous answers
    SweepTimeOuts = 23,          // S: time-out sweep of request, asynchronous JSON and search channels
    RecordQueryContinues = 24,   // GS i32: the next record query continues the last one
    ProgressCallback = 25,       // GS 16 bytes: playback progress callback and its user value
    TableAddress = 26,           // G number in, address out
    CoreBlock27 = 27,            // GS 1040 bytes
    Description = 28,            // GS 18504 bytes: the core's description (afk_login_device_type)
    LogoutOnClose = 29,          // GS i32: login answer byte 20
    CleanSockets = 30,           // S: destroy the sockets queued for deferred destruction
    TalkChannel = 31,            // GS i32
    CoreValue32 = 32,            // GS i32 (-1)
    RecordStreamType = 33,       // GS i32: stream type of record queries and playback
    LastLoginTime = 35,          // GS i32: seconds of the last login packet sent by the tasks
    Authorization = 36,          // GS 81 bytes: authorization_info of the login answer
    PicInPicAbility = 37,        // GS i32 (-1): picture-in-picture ability value
    ReloginFrom = 38,            // S i32: store the re-login state, then one step
    DynamicRecord = 39,          // GS afk_dynamic_record
    MediaConnectionChanged = 40,     // S: accepted, nothing happens
    DownloadConnectionChanged = 41,  // S: accepted, nothing happens
    DynamicReady = 42,           // S i32: the core filled the dynamic record
    DynamicStep = 43,            // S: one step of the dynamic task
    ShortAddress = 44,           // G text: device address, at most 15 characters
    Port = 45,                   // G i32
    ShortPassword = 46,          // G text: password, at most 7 characters
    ChannelCount = 47,           // G i32
    ServiceMethods = 48,         // GS afk_service_method_list
    MacAddress = 49,             // GS 6 bytes
    CoreValue50 = 50,            // GS i32 (-1)
    CoreValue51 = 51,            // GS i32
    CoreValue52 = 52,            // GS i32
    LoginStep = 53,              // S: one step of the asynchronous login task
    LoginParameters = 54,        // GS afk_connect_param_t of the main connection
    LoginResult = 55,            // G afk_login_result
    CompositeChannels = 56,      // G list address, S afk_composite_channel_set
    ReloginCount = 57,           // G i32
    AutoReconnect = 58,          // S u8
    AbilityRecord = 59,          // GS 2048 bytes: the device's ability record
    SubConnectionLost = 60,      // S: a sub-connection was lost
    CoreBlock61 = 61,            // GS 132 bytes
    PositionAffirm = 62,         // S afk_positionmanager_affirm_info
    DigitalChannelCount = 63,    // GS i32: the digital channels of a decoder device
    TalkTransferMode = 64,       // GS i32
    CoreByte65 = 65,             // S u8, G i32
    CoreByte66 = 66,             // S u8, G i32
    CloudLoginMark = 67,         // sent by the cloud login; unsupported both ways, only logged
    CaptureSlots = 68,           // S i32: capture slots once the channel count is known
    CorePointer69 = 69,          // GS pointer
    AlarmCounts = 70,            // GS AFK_ALARM_CHANNEL
    ConfigMembers = 71,          // GS list of texts
    SupportsF6 = 72,             // GS i32 (-1): whether the device takes JSON command 0xF6
    RegistrationRecord = 73,     // GS 68 bytes
    RegisteredSubConnection = 74,  // S afk_reg_subconn_info: a registered sub-connection arrived
    LoginByte23 = 75,            // GS u8: login answer byte 23
    TargetMethods = 76,          // GS list of texts
    RecordFilter = 77,           // GS i32
    DesLoginFirst = 78,          // GS u8: re-login starts with the enciphered login
    KeepAliveMode = 79,          // S 8 bytes: keep-alive byte and inactivity time of the login answer
    AwaitedSubConnections = 80,  // G list of u32, S u32: a registered sub-connection is expected
    SpecialChannels = 81,        // GS afk_special_channel
    ValidChannel = 82,           // G i32 in: whether the number is a channel of this device
    CoreBlock83 = 83,            // GS afk_info83
    TalkTalkChannel = 84,        // GS i32: the talk channel of mode QX_TALK_TALK_CHANNEL
    TalkTransfer = 85,           // GS u8: talk transfer switch
    EventAffirm = 86,            // S afk_positionmanager_affirm_info
    HasService = 87,             // G text in: whether the service's method list is kept
    SupportsMethod = 88,         // G text in: whether "service.method" is supported
    UserName = 89,               // G std::string
    Password = 90,               // G std::string
    Busy = 91,                   // GS i32: 1 stops the re-login of this device
    Attribute = 92,              // GS 28 bytes
    TalkWaitReply = 93,          // GS u8
    SubKeepAliveTime = 94,       // S u8: keep-alive time-out of the sub-connections (s)
    SubKeepAliveInterval = 95,   // S u8: keep-alive interval of the sub-connections (s)
    Last = 95,
};

// Channel information types of afk_channel_s::get_info and set_info. Each
// kind reads its own; the same number means different things to different
// kinds, named once per meaning.
enum class ChannelInfo : int32_t {
    // get
    RequestRecord = 0,      // request: the address of the channel's open record (void**)
    ByteCount = 0,          // statistics (any type): the bytes since the last call; data the channel or null
    FrameRate = 0,          // download (any type): the frame rate of the last packet
    TimedOut = 1,           // request, search, asynchronous JSON: whether the wait is over (in: force)
    // set
    TalkAudio = 0,          // talk, transparent serial (any type): afk_talk_data_s to send
    StartUpload = 0,        // upgrade (any type): start sending the file
    DownloadOffset = 0,     // download: two u32 (offset control)
    MediaConnectionId = 1,  // media: the stream's new connection id (int)
    DownloadRestart = 1,    // download: another file, in place (afk_download_channel_param_s)
    SearchFrom = 1,         // search: a new start time (six i32), query again
    FindNextFile = 1,       // JSON file find: ask for the next files
    PlaySpeed = 2,          // download: afk_playspeed_control_param_s
    AnswerRequestType = 2,  // request: the answer's request type (the receive dispatch)
    EndAfterFirst = 2,      // search: end after the first answer (u8)
    CancelQuery = 2,        // asynchronous JSON: end the query without an answer
    IntelligentPlay = 3,    // download: afk_IntelligentSearchPlay_control_param_s
    AnswerTransaction = 3,  // request: the answer's transaction id
    Requery = 3,            // search: query again as a re-query
    DownloadConnectionId = 4,  // download: the stream's new connection id
    EndRemoteQuery = 4,     // asynchronous JSON: send the calls that end the query on the device
    DetachSynopsisObject = 32,  // JSON: afk_task_id_list
    DetachSynopsisState = 33,   // JSON: afk_task_id_list
    StartFileReading = 36,      // JSON: afk_file_reading_info
    Authenticate = 46,          // JSON: afk_json_auth_info, on a sub-connection of its own
    SendText = 48,              // JSON: afk_json_text
    FileFinder = 55,            // JSON: the file-find object (u32)
};

// Events of afk_event_callback.
enum class DeviceEvent : int32_t {
    ConfigChanged = 0,
    ConfigAnswer = 1,
    TalkStarted = 2,
    TalkStopped = 3,
    Event4 = 4,
    PlaybackProgress = 5,
    CleanSockets = 6,       // data: the device; run DeviceInfo::CleanSockets on the cleaning thread
    TextReport = 7,         // data: a text the device reported
    LoginFailure = 8,       // data: i32 engine error
    LiveStreamFault = 9,
    PlaybackFault = 10,
    TalkResult = 11,
};

// Special packets of afk_device_s::sendspecialpacket.
enum class SpecialPacket : int32_t {
    SeveralStreams = 1,  // afk_multi_realplay_param
    KeepAlive = 2,
};

// Engine errors of a login (the error output of try_connect, the login
// result and DeviceEvent::LoginFailure): the device's refusal reason plus 1,
// or the engine's own failures.
enum class LoginError : int32_t {
    None = 0,
    Password = 1,
    UserOrPassword = 2,
    TimedOut = 3,            // no login answer within the wait
    AlreadyLoggedIn = 4,
    Locked = 5,
    Blocked = 6,
    NoDevice = 7,            // the device object could not be made
    SubConnection = 8,       // a sub-connection failed
    NoConnection = 9,        // the main connection failed
    MaxConnections = 10,
    OtherProtocol = 11,      // the device asks for the other login protocol
    Refused12 = 12,
    Refused13 = 13,
    Unreadable = 255,        // the answer could not be read
};

// Request types of the text-protocol request channel (ChannelKind::Request):
// what sendRequestPacket builds, and what the receive dispatch names an
// answer by. The parameter name of each is under "Talvo.Device.".
enum class TextRequest : int32_t {
    None = 0,
    TvCombinSet = 1,              // CfgTVCombin (0xC1), afk_tv_combin_cfg_s
    DigitalChannelSet = 2,        // CfgDigitalChn (0xC1), afk_digital_channel_s
    TvCombinQuery = 3,            // CfgTVCombin (0xA3), the TV number in the pointer
    DigitalChannelQuery = 4,      // CfgDigitalChn (0xA3), the channel in the pointer
    TvConfigQuery = 5,            // VideoOut.TV.CfgTv
    DecodeConfigQuery = 6,        // Decode.Cfg
    MultiCombinAdd = 7,           // VideoOut.TV.MultiCombin, afk_tv_combin_s
    MultiCombinDelete = 8,
    MultiCombinSet = 9,
    MultiCombinQuery = 10,
    TourSet = 11,                 // VideoOut.TV.Scout.CfgScout, afk_tv_tour_s
    TourQuery = 12,
    TvEnableSet = 13,             // afk_tv_enable_s
    DecodePlaybackStart = 14,     // Decode.ControlPlayback.Start, afk_decode_playback_s
    DecodePlaybackControl = 15,   // afk_decode_playback_ctrl_s
    DecodeChannelStateQuery = 16,
    VideoOutDefaultSet = 17,      // VideoOut.General
    DecodeTour = 18,              // Decode.Control
    TipLayoutQuery = 19,
    TipLayoutSet = 20,
    RtspUrlQuery = 21,            // CfgRtspUrl (0xA3)
    RtspUrlSet = 22,              // CfgRtspUrl (0xC1), afk_rtsp_url_s
    IpFilterQuery = 257,
    IpFilterSet = 258,            // afk_ip_filter_s
    IpFilterAdd = 259,            // afk_ip_filter_item_s
    IpFilterDelete = 260,
    TalkConfigQuery = 261,        // Audio.Talkback.Cfg
    TalkConfigSet = 262,
    RecordLengthQuery = 263,
    RecordLengthSet = 264,
    ControlPortAdd = 265,         // answers only: the builder refuses it
    RegisterChoiceQuery = 266,    // Network.CtrolRegister.Choose
    ControlPortQuery = 267,       // Network.ControlConnection.Port
    RegisterChoiceSet = 268,
    ControlPortDelete = 269,      // answers only
    VideoOutNamesQuery = 270,
    EventMessageQuery = 271,      // Network.Mobile.EventMessageSending.Cfg
    EventMessageSet = 272,        // afk_mobile_list_s
    SmsActivationQuery = 273,
    SmsActivationSet = 274,
    DialInQuery = 275,
    DialInSet = 276,
    PassiveConnectionAdd = 277,   // Network.ControlConnection.Passive
    PassiveConnectionDelete = 278,
    BackupExtraQuery = 279,
    BackupExtraSet = 280,         // afk_backup_extra_s
    BackupExtraOptionQuery = 281,
    BackupExtraOptionSet = 282,
    SnifferSet = 283,             // forwarded: the caller composes the text
    SnifferQuery = 284,
    DownloadBitrateSet = 285,
    DownloadBitrateQuery = 286,
    IntelligentNamesQuery = 287,  // forwarded
    IntelligentNamesSet = 288,
    VideoOsdQuery = 289,          // forwarded
    VideoOsdSet = 290,
    Logout = 291,                 // a binary logout packet (the device object at close)
    TvAdjustQuery = 292,
    TvAdjustSet = 293,
    RecordGeneralQuery = 294,     // forwarded
    VehicleGeneralQuery = 295,
    VehicleGeneralSet = 296,
    AtmOverlapGeneralQuery = 297, // forwarded
    AtmOverlapQuery = 298,
    AtmOverlapSet = 299,
    BackupGeneralQuery = 300,
    BackupDeviceQuery = 301,      // text: the device name
    BackupStart = 302,            // afk_backup_start_s
    BackupStop = 303,
    BackupProgress = 304,
    AtmGeneralQuery = 305,
    DecodeTourQuery = 306,        // forwarded
    DecodeTourSet = 307,
    SipConfigQuery = 316,         // forwarded
    SipConfigSet = 317,
    StreamMediaInfoQuery = 318,   // forwarded
    SipStateQuery = 319,
    WifiStateQuery = 320,
    WifiConfigAdd = 321,          // forwarded
    WifiConfigDelete = 322,
    WifiListQuery = 323,
    WifiListSet = 324,
    DecodePolicyQuery = 325,      // forwarded
    DecodePolicySet = 326,
    TalkGeneral = 327,            // Network.Talk.General, afk_talk_request_s
    SubModulesQuery = 336,
    IdeExtInfoQuery = 337,
    SipHardKeyQuery = 338,
    BackupFormatDevice = 339,     // text: the device name
    WifiConnect = 340,            // forwarded
    WifiDisconnect = 341,
    MacFilterQuery = 342,
    MacFilterSet = 343,           // afk_mac_filter_s
    IpMacFilterQuery = 344,
    IpMacFilterSet = 345,         // afk_ipmac_filter_s
    RegSubLinkAdd = 346,          // Network.RegSubLink.Port, afk_regsublink_s
    PlaybackCompressSet = 348,    // afk_playback_compress_s
    PlaybackCompressQuery = 349,
    DecodeConfigQueryAgain = 350, // Decode.Cfg, where no channel waits with DecodeConfigQuery
};

// How a sub-connection is made (afk_connect_param_t::nConnType).
enum class ConnectionKind : int32_t {
    Tcp = 0,
    Udp = 1,
    Multicast = 2,
    Registered = 3,  // a TCP connection the device opens to a listening client
};

// ===========================================================================
// Callbacks the network SDK core gives to the engine at login.
//
// Disconnect report: (device, sub-connection context or null, kind: 0 lost,
// 1 restored, device address text, device port, connection id of a loss or
// the stream purpose of a restore, user data). The core queues the report
// and tells the application later; the engine relies on no result.
using afk_disconnect_callback = void (*)(void* device, void* subConnContext, int flag, char* address, int port,
                                         int connectionId, void* userData);
// Device event: (device, event, event record read during the call only, user
// data).
using afk_event_callback = void (*)(void* device, DeviceEvent event, void* data, void* userData);

// The data callback of every channel: (channel, data, length, kind-specific
// parameter, user data of the open record).
using afk_channel_callback = int (*)(afk_channel_s* channel, unsigned char* data, unsigned int length, void* param,
                                     void* userData);

// ===========================================================================
// Operation tables.

struct afk_device_s {
    virtual ~afk_device_s() = default;

    const char* (*version)(afk_device_s*) = nullptr;
    const char* (*manufactory)(afk_device_s*) = nullptr;
    const char* (*product)(afk_device_s*) = nullptr;
    char* (*ip)(afk_device_s*) = nullptr;
    int (*port)(afk_device_s*) = nullptr;
    int (*type)(afk_device_s*) = nullptr;
    int (*close)(afk_device_s*) = nullptr;
    int (*channelcount)(afk_device_s*) = nullptr;
    int (*alarminputcount)(afk_device_s*) = nullptr;
    int (*alarmoutputcount)(afk_device_s*) = nullptr;
    afk_channel_s* (*get_channel)(afk_device_s*, ChannelKind kind, unsigned int key1, unsigned int key2) = nullptr;
    afk_channel_s* (*open_channel)(afk_device_s*, ChannelKind kind, void* param, int* error) = nullptr;
    int (*channel_is_opened)(afk_device_s*, ChannelKind kind, void* param) = nullptr;
    long (*get_info)(afk_device_s*, DeviceInfo type, void* data) = nullptr;
    int (*set_info)(afk_device_s*, DeviceInfo type, void* data) = nullptr;
    int (*dev_addref)(afk_device_s*) = nullptr;
    int (*dev_decref)(afk_device_s*) = nullptr;
    // The current number of references (the counter itself, which holds a
    // mutex, is never copied out).
    int (*dev_refvalue)(afk_device_s*) = nullptr;
    int (*sendspecialpacket)(afk_device_s*, SpecialPacket kind, void* data) = nullptr;
    // Rearms the wait for a sub-connection that the device registers by
    // connecting to a listening client (ConnectionKind::Registered), before a
    // live stream asks for one.
    void (*reset_reg_subconnect)(afk_device_s*) = nullptr;

protected:
    afk_device_s() = default;
    afk_device_s(const afk_device_s&) = delete;
    afk_device_s& operator=(const afk_device_s&) = delete;
};

struct afk_channel_s {
    virtual ~afk_channel_s() = default;

    afk_device_s* (*get_device)(afk_channel_s*) = nullptr;
    int (*close)(afk_channel_s*) = nullptr;
    int (*pause)(afk_channel_s*, bool) = nullptr;
    int (*get_info)(afk_channel_s*, ChannelInfo type, void* data) = nullptr;
    int (*set_info)(afk_channel_s*, ChannelInfo type, void* data) = nullptr;
    int (*decRef)(afk_channel_s*) = nullptr;
    afk_device_s* m_device = nullptr;
    ChannelKind m_type = ChannelKind::None;

protected:
    afk_channel_s() = default;
    afk_channel_s(const afk_channel_s&) = delete;
    afk_channel_s& operator=(const afk_channel_s&) = delete;
};

// Capability helpers by device type (the answer is not read).
int alarminputCount(int type, unsigned char* answer);
int alarmoutputCount(int type, unsigned char* answer);
int transability(int type);
int talkability(int type);

// ===========================================================================
// Login records.

// The login information record, kept by the device as its description.
struct afk_dvrdevice_info {
    uint32_t type;
    uint32_t channelcount;
    uint32_t alarminputcount;
    uint32_t alarmoutputcount;
    int32_t reserved;
    uint8_t byte28Zero;      // 1 when answer byte 28 was 0
    uint8_t transability;
    uint32_t byte11;
    uint8_t talkability;
    uint8_t previewFlag;     // 1 when answer byte 1 was non-zero
    char szDevType[270];
    uint32_t loginAttemptsLeft;
    int32_t lockLeftTime;
    uint8_t deviceKeepsAlive;
    int32_t keepAliveTimeout;
};
static_assert(sizeof(afk_dvrdevice_info) == 316, "afk_dvrdevice_info layout");
static_assert(offsetof(afk_dvrdevice_info, byte11) == 24);
static_assert(offsetof(afk_dvrdevice_info, szDevType) == 30);
static_assert(offsetof(afk_dvrdevice_info, loginAttemptsLeft) == 300);
static_assert(offsetof(afk_dvrdevice_info, keepAliveTimeout) == 312);

struct authorization_info {
    uint8_t bAuthorization;
    char szAuthorization[64];
    char szMac[16];
};
static_assert(sizeof(authorization_info) == 81, "authorization_info layout");

struct device_cloudlog_param {
    char szRealm[64];
    char szRandom[64];
};
static_assert(sizeof(device_cloudlog_param) == 128, "device_cloudlog_param layout");

// The login result record.
struct afk_parse_logpacket_info {
    afk_dvrdevice_info info;
    int32_t resultCode;
    int32_t protocolVersion;
    int32_t byte31Bit3;
    int32_t byte1;
    int32_t byte20;
    authorization_info auth;
    device_cloudlog_param challenge;
    int32_t thirdProtocolPort;
    uint32_t loginTime;  // the random value every packet of the login carried
    uint8_t byte23;
    uint8_t loginMode;   // 1 when the enciphered or the digest form was accepted
};
static_assert(sizeof(afk_parse_logpacket_info) == 560, "afk_parse_logpacket_info layout");
static_assert(offsetof(afk_parse_logpacket_info, auth) == 336);
static_assert(offsetof(afk_parse_logpacket_info, challenge) == 417);
static_assert(offsetof(afk_parse_logpacket_info, thirdProtocolPort) == 548);
static_assert(offsetof(afk_parse_logpacket_info, loginMode) == 557);

// A SOCKS5 proxy to reach the device through, copied whole. Texts are
// zero-terminated within their fields; ports in host order.
struct __afk_proxy_info {
    char szProxyIp[48];
    char szUser[128];
    char szPassword[128];
    char szTargetIp[48];
    uint16_t nProxyPort;
    uint16_t nTargetPort;
};
static_assert(sizeof(__afk_proxy_info) == 356, "__afk_proxy_info layout");

// ===========================================================================
// Records of the information types.

// The core's description of a device (DeviceInfo::Description).
struct afk_login_device_type {
    ConnectionKind connectionKind;
    char text[128];           // carried by connect parameters beside the address
    unsigned char rest[18504 - 132];
};
static_assert(sizeof(afk_login_device_type) == 18504, "afk_login_device_type layout");

// Method list of one service (DeviceInfo::ServiceMethods, HasService,
// SupportsMethod).
struct afk_service_method_list {
    std::string name;
    std::list<std::string> methods;
};

// Further channel numbers valid beyond the channel count
// (DeviceInfo::SpecialChannels, ValidChannel): the picture-in-picture
// channels the core decides, as {kind, channel}; an id of -1 is undecided.
struct afk_channel_info {
    int32_t kind;
    int32_t channel;
};
struct afk_special_channel {
    int32_t id = -1;
    std::vector<afk_channel_info> channels;
};

// DeviceInfo::CompositeChannels: set takes {entries, count}.
struct afk_composite_channel_set {
    const unsigned char* entries;  // count records of 132 bytes
    int32_t count;
};

// DeviceInfo::AlarmCounts (17 bytes): local alarm inputs, local alarm
// outputs, remote alarm inputs, remote alarm outputs, and whether the cache
// holds them.
struct AFK_ALARM_CHANNEL {
    int32_t counts[4];
    uint8_t valid;
};

// DeviceInfo::DynamicRecord: what the device's stream-recovery task and the
// core exchange about one stream.
struct afk_dynamic_record {
    int32_t connectionId;     // the stream's (task)
    int32_t newConnectionId;  // core; low 24 bits used
    int32_t word3;            // core (6 at construction)
    int32_t word4;            // core
    int64_t value;            // core
    int32_t purpose;          // task
    int32_t word7;            // core
    char text[32];            // core
    int32_t lastWord;         // core
    void* channel;            // task
    void* subConnection;      // task
};
static_assert(sizeof(afk_dynamic_record) == 88, "afk_dynamic_record layout");

// DeviceInfo::CoreBlock83.
struct afk_info83 {
    uint8_t flag;
    int32_t value;
    uint8_t data[256];
};
static_assert(sizeof(afk_info83) == 264, "afk_info83 layout");

// The result of the asynchronous login task (DeviceInfo::LoginResult).
struct afk_login_result {
    int32_t description[4];  // device type, channel count, alarm inputs, alarm outputs
    int32_t count;           // system information kind 2
    int32_t protocolVersion;
    unsigned char reserved[256];
    uint8_t success;
    LoginError failureCode;
    char text[48];        // system information kind 7
    uint8_t byte23;
    int32_t byte29;
    int32_t thirdPort;
};

// The acknowledgement of a position list or an event
// (DeviceInfo::PositionAffirm, EventAffirm).
struct afk_positionmanager_affirm_info {
    uint32_t id;
    uint32_t object;
};

// A registered sub-connection handed to the device
// (DeviceInfo::RegisteredSubConnection).
class CTcpSocket;
struct afk_reg_subconn_info {
    uint32_t connectionId;
    CTcpSocket* socket;
};

// ===========================================================================
// Open records of the channel kinds. Each begins with the caller's callback
// and its user data; the channel copies the record when it is made.

// One sub-connection.
struct afk_connect_param_t {
    char szDevIp[128];
    char szLocalIp[128];
    int32_t nDevPort;
    int32_t nLocalPort;
    int32_t nConnectID;
    uint32_t nRecvBufSize;
    int32_t nConnTimeout;
    int32_t nTryTimes;
    ConnectionKind nConnType;
    int32_t nPurpose;   // 1 live, 3 and 4 record transfer
    int32_t nAckWait;
    void* userdata;     // context of the sub-connection callbacks (the owning channel)
    uint32_t nExpectJsonId;
    void* engine;
    unsigned char* firstPacket;
    int32_t firstPacketLength;
    int32_t nLoginWait;
};
static_assert(sizeof(afk_connect_param_t) == 336, "afk_connect_param_t layout");
static_assert(offsetof(afk_connect_param_t, nDevPort) == 256);
static_assert(offsetof(afk_connect_param_t, nAckWait) == 288);
static_assert(offsetof(afk_connect_param_t, userdata) == 296);
static_assert(offsetof(afk_connect_param_t, engine) == 312);
static_assert(offsetof(afk_connect_param_t, nLoginWait) == 332);

// ChannelKind::Media.
struct afk_media_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_connect_param_t conn;
    int32_t no;          // channel number
    int32_t subtype;     // stream type: 0 main, 1 to 3 extra streams
    uint8_t registerOnly;
    uint32_t requestSeq;
};
static_assert(sizeof(afk_media_channel_param_s) == 368, "afk_media_channel_param_s layout");
static_assert(offsetof(afk_media_channel_param_s, no) == 352);
static_assert(offsetof(afk_media_channel_param_s, requestSeq) == 364);

// ChannelKind::Preview.
struct afk_preview_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_connect_param_t conn;
    int32_t splitType;
    int32_t subMode;
    uint32_t requestSeq;
    int32_t reserved;
};
static_assert(sizeof(afk_preview_channel_param_s) == 368, "afk_preview_channel_param_s layout");

// One entry of a several-streams request (SpecialPacket::SeveralStreams).
class CDvrMediaChannel;
struct afk_channel_connect_handle_param {
    int32_t channel;
    int32_t reserved;
    CDvrMediaChannel* mediaChannel;
    int32_t streamKind;
    int32_t reserved2;
};
static_assert(sizeof(afk_channel_connect_handle_param) == 24, "afk_channel_connect_handle_param layout");

struct afk_multi_realplay_param {
    afk_channel_connect_handle_param* entries;
    int32_t count;
    uint8_t start;
};

// One record file (196 bytes).
struct afk_record_file_info_s {
    int32_t channel;
    char filename[124];
    uint32_t entryValue;
    uint32_t size;
    int32_t startTime[6];  // year, month, day, hour, minute, second
    int32_t endTime[6];
    uint32_t driveNo;
    uint32_t clusterNo;
    uint8_t recordType;  // 4 marks a picture
    uint8_t picIndexHigh;
    uint8_t hint;
    uint8_t lastByte;
};
static_assert(sizeof(afk_record_file_info_s) == 196, "afk_record_file_info_s layout");

// Query kinds of the search channel (afk_search_channel_param_s::queryType).
enum class SearchQuery : int32_t {
    RecordFiles = 0,
    Log = 1,
    ChannelNames = 2,
    AlarmInputs = 3,
    AlarmOutputs = 4,
    Config = 5,
    Alarm = 6,
    DeviceTime = 7,
    Protocol = 8,
    Protocol1 = 9,
    SystemInfo = 10,
    DeviceState = 11,
    AlarmState = 12,
    Protocol2 = 13,
    AlarmTriggerModes = 15,
    SerialPorts = 16,
    TestFunction = 17,
    RecordFilesTimed = 18,   // record files, ended by the channel's own time-out
    NameQuery = 100,         // the name query of a name-server device
};

struct afk_query_record_s {
    int32_t channel;  // -1 all channels
    int32_t queryType;
    int32_t startTime[6];
    int32_t endTime[6];
    char cardText[256];
    uint8_t endTimeFlag;
    int32_t capability;
    int32_t selector;
    uint8_t callerFlag1;
    uint8_t callerFlag2;
    // Used by the search channel: raw answers, re-query, long entries.
    int32_t rawAnswer;
    uint8_t requery;
    uint8_t longEntries;
};

// ChannelKind::Search.
struct afk_search_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;
    SearchQuery queryType;
    int32_t subtype;
    int32_t word2;
    afk_query_record_s query;
    uint8_t state;
    const unsigned char* queryData;
    int32_t queryDataLength;
    int32_t mode;
    int32_t alarmFlag;
    const unsigned char* testData;
    const unsigned char* sysInfoData;
    int32_t sysInfoLength;
    uint32_t timeoutMs;
};

// A synopsis or source record (download mode 3).
struct afk_Synopsis_file_info_s {
    int32_t channel;
    char fileDir[260];
    int32_t startTime[6];
    int32_t endTime[6];
    uint32_t driveNo;
    uint32_t clusterNo;
    uint8_t hint;
};

// Compressed playback of several channels (download mode 4).
struct afk_multiplayback_info {
    const char* subChannels;
    int32_t startTime[6];
    int32_t endTime[6];
    int32_t type;
    int32_t fps;
    int32_t bitRate;
    char resolution[32];
};

// ChannelKind::Download and SynopsisDownload.
struct afk_download_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_connect_param_t conn;
    afk_record_file_info_s file;
    int32_t requestWord;     // iFrames of the record-file request
    uint32_t requestWord2;   // transaction id
    int32_t mode;            // 0 record file, 1 configuration export, 2 black/white list, 3 synopsis, 4 several channels
    uint8_t start;           // download (1) or playback (0)
    int32_t isTime;
    int32_t offLength;
    const char* ip;          // mode 0: text passed with the start
    int32_t direction;
    int32_t listKind;        // mode 2: 0 black, 1 white
    uint32_t listHandle;
    afk_Synopsis_file_info_s synopsis;  // mode 3
    int32_t synopsisKind;               // 1 synopsis record, 2 source record
    int32_t taskId;
    int64_t startOffsetKb;
    int64_t endOffsetKb;
    afk_multiplayback_info multi;       // mode 4
};

// ChannelInfo::PlaySpeed of a download channel.
struct afk_playspeed_control_param_s {
    int32_t channel, speedMode, speed, backward, position, connectionId;
};

// ChannelInfo::IntelligentPlay of a download channel.
struct afk_IntelligentSearchPlay_control_param_s {
    int32_t channel;
    unsigned char block[132];
    uint8_t control;
};

// What an upgrade channel sends (afk_upgrade_channel_param_s::mode).
enum class UpgradeMode : int32_t {
    Nothing = -1,  // opens nothing, no error
    Firmware = 0,
    ConfigImport = 1,
    CameraFirmware = 2,
};

// ChannelKind::Upgrade.
struct afk_upgrade_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    char filepath[256];
    uint32_t size;
    UpgradeMode mode;
    uint8_t resume;
    uint32_t resumeOffset;
    uint8_t target;
    int32_t listKind;
    int32_t channel;
    uint8_t cameraType;
    uint32_t handle;
    int32_t listAction;
    uint8_t firstPacket;
};

// ChannelKind::Talk.
struct afk_talk_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;    // talk index
    int32_t word;  // talk word
    afk_connect_param_t conn;
    uint8_t flag;
};

// ChannelInfo::TalkAudio of the talk and transparent serial channels.
struct afk_talk_data_s {
    const unsigned char* data;
    int32_t length;
};

// Kinds of the configuration channel (afk_config_channel_param_s::kind) and
// the keys its answers are routed by.
enum class ConfigKind : int32_t {
    AnyAnswer = 0,           // the setup answer (0xC1) reaches the open channel whatever its kind
    AlarmOutput = 3,
    Setup = 5,
    RecordState = 6,
    DeviceTime = 7,
    AlarmTriggerModes = 15,
    ForceIFrameAnswer = 19,  // the answer key of a forced I-frame
    LimitFluxAnswer = 20,    // the answer key of a bandwidth limit
    Bandwidth = 99,
    DecoderAlarm = 100,
    ChannelOsd = 101,
    ForceIFrame = 102,
};

// ChannelKind::Config.
struct afk_config_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;
    ConfigKind kind;
    uint16_t configType;
    unsigned char data258[258];
    uint64_t alarmOutput;
    int32_t alarmOutputState;
    uint64_t decoderAlarm;
    const unsigned char* data;
    int32_t dataLength;
    int32_t recordStateWord;
    int32_t deviceTime[6];
    uint8_t iframeStream;
    uint16_t bandwidth;
    int32_t parameter;
    unsigned char osd[36];
    unsigned char triggerModes[16];
    uint8_t triggerByte;
};

// ChannelKind::Control: six words, a pointer and two words.
struct afk_control_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t channel;
    int32_t type;
    int32_t kind;
    int32_t p1;
    int32_t p2;
    int32_t p3;
    const char* text;
    int32_t value;
    int32_t reserved;
};

// ChannelKind::Alarm.
struct afk_alarm_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t protocol;  // 1 new alarm packets, 0 old
};

struct afk_alarm_state_s {
    int32_t channelCount;
    int32_t alarmInputCount;
    uint8_t inputs[16];
    uint8_t second[16];
    uint8_t first[16];
};
static_assert(sizeof(afk_alarm_state_s) == 56, "afk_alarm_state_s layout");

// Alarm information (the alarm state answer).
struct afk_alarm_info_s {
    uint8_t first;
    uint32_t count;
    unsigned char* entries;
    uint8_t second;
};

// ChannelKind::User.
struct afk_user_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t operation;
    const unsigned char* data;
    int32_t length;
};

// ChannelKind::Transparent.
struct afk_trans_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    uint32_t port;  // low 16 bits the index, high 16 bits the port kind
    uint8_t settings[4];
};
static_assert(sizeof(afk_trans_channel_param_s) == 24, "afk_trans_channel_param_s layout");

// ChannelKind::Capture.
using afk_snap_callback = void (*)(void* user, unsigned char* data, unsigned int length, int type, int size,
                                   int64_t last);
struct afk_snap_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;
    afk_snap_callback fun2;
    void* userdata2;
    int64_t last;
    int32_t bufferSize;
    const uint32_t* request;  // ten 32-bit words: 0 channel, 3 mode (-1 off), 5 interval
};

// Subscriptions of the GPS channel (afk_gps_channel_param_s::words[2]).
enum class GpsSubscription : int32_t {
    Alarm = 1,
    TemperatureHumidity = 2,
};

// ChannelKind::Gps.
using afk_gps_callback = int (*)(void* user, unsigned char* data, int64_t length, int64_t param);
struct afk_gps_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_gps_callback fun2;
    void* userdata2;
    int64_t param2;
    int32_t first;
    int32_t second;
    int32_t words[4];  // words[2] (the fifth word) is the subscription kind
};

// ChannelKind::Request.
struct afk_request_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t transactionId;
    TextRequest requestType;
    int32_t requestWord;
    void* requestInfo;
    unsigned char* buffer;
    int32_t bufferSize;
    unsigned char context[16];
    int64_t spare;
    COSEvent* waitEvent;
    int32_t* resultSlot;
    int32_t* lengthSlot;
};

// ChannelKind::NewConfig.
struct afk_newconfig_channel_param {
    afk_channel_callback fun;
    void* userdata;
    uint32_t requestWord;
    unsigned char unused[8];
    const char* body;
    unsigned char* buffer;
    int32_t bufferSize;
    unsigned char context[16];
    int64_t spare;
    COSEvent* waitEvent;
    int32_t* resultSlot;
    int32_t* subResultSlot;
    int32_t* lengthSlot;
};

// The reply record of the request and new-configuration channels.
struct afk_reply_info_s {
    int32_t result;
    unsigned char* buffer;
    int32_t bufferSize;
    void* channel;
    unsigned char context[16];
    int64_t spare;
    COSEvent* waitEvent;
    int32_t* lengthSlot;
    int32_t* resultSlot;
    int32_t subResult;
    int32_t* subResultSlot;
    void* userdata;
};
static_assert(sizeof(afk_reply_info_s) == 104, "afk_reply_info_s layout");

// The JSON kinds (copied whole into the channel).
struct afk_json_channel_param {
    afk_channel_callback fun;
    void* userdata;
    uint32_t requestId;        // the constructor keeps its low 24 bits
    const char* jsonText;      // the request, NUL-terminated
    const unsigned char* binaryData;
    int32_t jsonLength;        // overwritten by each answer with the answer's
    int32_t binaryLength;      // overwritten by each answer with the answer's
    char codeText[128];        // event code name of the traffic-flow detach
    ChannelKind kind;          // the channel's JSON kind (callers: the open kind)
    uint8_t severalFiles;      // "mediaFileFind.findNextFiles" instead of ...File
    unsigned char* recvBuf;    // assembly buffer of the plain channel; null: direct delivery
    int32_t recvBufSize;
    int32_t* lengthSlot;       // bytes assembled
    int32_t* jsonLengthSlot;
    int32_t* binaryLengthSlot;
    int32_t lastIndex;         // header byte 15 of the latest answer
    int32_t prevIndex;         // callers set -1
    COSEvent* waitEvent;
    int32_t* resultSlot;       // status byte, then an error code
    int32_t* status2Slot;      // header byte 13
    uint32_t* objectId;        // remote object id
    afk_connect_param_t conn;  // for kinds that open their own sub-connection
    QXTools::CBaseReferablePtr* answerHolder;  // the extended channel's answer (a CAutoBuffer)
    uint32_t timeoutMs;        // asynchronous queries
    uint32_t procId;
    uint32_t sid;
    int32_t daDirection;       // set from 0xDA answers (extended channel)
};
static_assert(offsetof(afk_json_channel_param, codeText) == 48, "afk_json_channel_param layout");
static_assert(offsetof(afk_json_channel_param, conn) == 264, "afk_json_channel_param layout");
static_assert(sizeof(afk_json_channel_param) == 624, "afk_json_channel_param layout");

// Time of the JSON messages (six u32: year, month, day, hour, minute, second).
struct afk_time_s {
    uint32_t year, month, day, hour, minute, second;
};
// One condition of mediaFileReader.startEx2.
struct akf_downlaod_condition_info {
    int32_t unused;
    int32_t channel;
    afk_time_s start;
    afk_time_s end;
    int32_t timeType;  // 0 snapshot, 1 storage
    int32_t dataType;  // 0 video, 1 picture
    unsigned char reserved[260];
};
static_assert(sizeof(akf_downlaod_condition_info) == 324, "akf_downlaod_condition_info layout");

// ChannelInfo::StartFileReading.
struct afk_file_reading_info {
    int32_t mode;  // 0 by name or paths, 1 by conditions
    const char* fileName;
    const char* const* filePaths;
    int32_t pathCount;
    const akf_downlaod_condition_info* conditions;
    int32_t conditionCount;
};
// ChannelInfo::Authenticate.
struct afk_json_auth_info {
    int32_t devicePort;
    const char* authText;
    int32_t connectTimeoutMs;
    int32_t connectAttempts;
    int32_t recvBufSize;
    int32_t answerWaitMs;
    void* engine;
};
// ChannelInfo::DetachSynopsisObject, DetachSynopsisState.
struct afk_task_id_list {
    const uint32_t* ids;
    int32_t count;
};
// ChannelInfo::SendText.
struct afk_json_text {
    int32_t length;
    const char* text;
};

// ===========================================================================
// Request records of the text-protocol request channel (TextRequest). The
// pointer of several types carries a plain number instead (TvCombinQuery,
// DigitalChannelQuery, TourQuery, DecodeChannelStateQuery, ControlPortQuery,
// RegisterChoiceSet, PassiveConnectionDelete, TvAdjustQuery); the forwarded
// types and BackupDeviceQuery, BackupStop, BackupProgress and
// BackupFormatDevice carry a text; the others not listed here are arrays of
// i32.

// TextRequest::RegSubLinkAdd.
struct afk_regsublink_s {
    char ip[64];
    int32_t use;
    int32_t port;
    char token[128];
    int32_t mode;  // 3: the request channel hands the answer on raw
};

// TextRequest::MultiCombinAdd and MultiCombinSet: a display mode and its
// channel bytes, one per picture of the mode.
struct afk_tv_combin_s {
    int32_t tv;
    int32_t combin;
    int32_t disMode;
    uint8_t channels[64];
};

// TextRequest::TvEnableSet.
struct afk_tv_enable_s {
    int32_t count;
    uint8_t enable[64];
};

// TextRequest::IpFilterSet, MacFilterSet, IpMacFilterSet (entries of 16, 40
// and 64 bytes).
template <int EntrySize>
struct afk_filter_s {
    int32_t enable;
    int32_t type;
    int32_t bannedCount;
    char banned[512][EntrySize];
    int32_t trustedCount;
    char trusted[512][EntrySize];
};
using afk_ip_filter_s = afk_filter_s<16>;
using afk_mac_filter_s = afk_filter_s<40>;
using afk_ipmac_filter_s = afk_filter_s<64>;

// TextRequest::IpFilterAdd, IpFilterDelete.
struct afk_ip_filter_item_s {
    int32_t enable;
    int32_t type;
    char ip[64];
    char first[64];
    char second[64];
};

// TextRequest::EventMessageSet, SmsActivationSet, DialInSet.
struct afk_mobile_list_s {
    int32_t enable;
    int32_t type;       // EventMessageSet
    char title[64];     // EventMessageSet
    int32_t count;
    char entries[256][32];
};

// TextRequest::BackupExtraSet.
struct afk_backup_extra_s {
    int32_t connectionId;
    char fileName[128];
    int32_t fileSize;
};

// TextRequest::PlaybackCompressSet.
struct afk_playback_compress_s {
    char subChannels[256];
    int32_t connectionId;
};

// TextRequest::DecodePlaybackControl.
struct afk_decode_playback_ctrl_s {
    int32_t operation;  // 0 seek, 1 resume, 2 pause, 3 stop
    int32_t channel;
    uint32_t offset;
};

// TextRequest::RtspUrlSet.
struct afk_rtsp_url_s {
    int32_t channel;
    char mainUrl[256];
    char extraUrl[256];
};

// TextRequest::TourSet.
struct afk_tv_tour_s {
    int32_t tv;
    int32_t interval;
    int32_t count;
    uint8_t combin[64];
    uint8_t state[64];
};

// TextRequest::TvCombinSet.
struct afk_tv_combin_cfg_s {
    int32_t tv;
    int32_t disMode;     // also the number of channel bytes
    int32_t layoutKind;  // 2: picture in picture with a group
    int32_t group;
    uint8_t channels[64];
    int32_t enable;
};

// TextRequest::DigitalChannelSet.
struct afk_digital_channel_s {
    int32_t channel;
    int32_t enable;
    char ip[64];
    int32_t port;
    int32_t dstChannel;
    int32_t streamIndex;  // 0 main, 1 second, 2 snap, 3 second2
    char user[64];
    char password[64];
    int32_t connectFlag;  // 0 direct, else transmit
    int32_t serviceKind;  // -1 auto, 0 TCP, 1 UDP, 2 multicast
    char serviceIp[64];
    int32_t servicePort;
    int32_t protocolKind;  // 1-5
    char deviceName[64];
    int32_t inputKind;  // 1 HD, 0 SD
    int32_t snapMode;
    int32_t httpPort;
    int32_t rtspPort;
    uint8_t cameraType;
    int32_t policy;   // 1-7
    int32_t tipFlag;  // 0 or 1
    char dstChannelName[64];
};

// TextRequest::DecodePlaybackStart: a record by time (request word 2) or by
// file (request word 1).
struct afk_decode_playback_s {
    int32_t disChn;
    char ip[64];
    uint16_t port;
    int32_t dstChn;
    char user[64];
    char password[64];
    uint32_t start;  // packed times
    uint32_t end;
    int32_t disk;
    int32_t cluster;
    int32_t hint;
    int32_t fileLength;
    int32_t fileKind;  // 0 "R", else "A"
};

// TextRequest::BackupStart. Each record is nine 32-bit words: channel, a
// type byte and a stream byte (low bytes), packed start, packed end, file
// size, drive number, cluster number, hint, important flag.
struct afk_backup_start_s {
    char deviceName[64];
    int32_t count;
    const uint32_t* records;
};

// TextRequest::TalkGeneral.
struct afk_talk_request_s {
    int32_t channel;
    int32_t encodeFormat;
    int32_t state;         // 1 start, 0 stop
    int32_t connectionId;  // low 24 bits sent
    uint8_t talkMode;
};

// ===========================================================================
// Local network search (engine table slots 10 to 15).

using BroadcastPacketCallback = int (*)(void* socket, unsigned char* packet, unsigned int length, void* extra,
                                        void* user);
using UdpBlockCallback = int (*)(unsigned char* data, int length, void* user);

struct afk_search_deviceInfo {
    long engine;
    const char* request;  // the multicast request text
    int32_t requestLength;
    UdpBlockCallback multicastCallback;
    void* multicastUser;
    uint32_t flags;  // bit 0 broadcast, bit 1 multicast
    uint16_t broadcastLocalPort;
    uint16_t broadcastPort;
    uint16_t multicastPort;
};

struct afk_modify_devive_info {
    uint8_t ipVersion;  // 4 or 6
    const unsigned char* settings;  // 88 bytes; begins with the transport name ("Multicast" selects that form)
    const char* user;
    const char* password;
    const char* request;
    int32_t requestLength;
    long engine;
    UdpBlockCallback multicastCallback;
    void* multicastUser;
    void* searchHandle;  // an existing handle, or null
    uint16_t broadcastLocalPort;
    uint16_t broadcastPort;
    uint16_t multicastPort;
    uint8_t secondFlag;
};

// ===========================================================================
// The engine table: 21 operations in the core's slot order.

// Listener callback of listening connections and of what they accept. Kinds:
// 0 accepted (data = the new connection), -1 lost or adoption failed (data =
// the connection), 1 and 3 registration packets 0xB4 (data = the packet), 2
// registration text (data = zero-terminated text).
using TcpListenerCallback = void (*)(void* owner, char* ip, int port, int kind, void* data, void* user);
// Plain listening socket of the alarm server: reports each accepted
// descriptor, which the callback then owns.
using TcpAcceptCallback = int (*)(long server, int fd, char* ip, unsigned short port, int event, void* data,
                                  unsigned int length, long user);

struct afk_prob_ops {
    afk_device_s* (*try_connect)(long engine, char* ip, int port, char* user, char* password, int loginType,
                                 void* loginParam, afk_disconnect_callback disconnect, afk_event_callback event,
                                 void* userData, int* error, int waitMs, int connectAttempts, bool reconnect,
                                 int connectTimeoutMs, int subConnPauseMs, int receiveBufferSize, int optionWord,
                                 unsigned char byte29, int* thirdPort, int byte24, int* attemptsLeft, int* lockLeft);
    void* (*start_listen)(long engine, char* address, int port, TcpListenerCallback callback, void* userData,
                          int receiveBufferSize, int* error);
    int (*stop_listen)(void* socket, int* error);
    int (*close_client)(void* socket);
    int (*response_reg)(void* socket, bool accept);
    long (*network_startup)();
    long (*network_cleanup)(long engine);
    void* (*start_alarm_server)(long engine, char* address, int port, TcpAcceptCallback callback, long userData,
                                int* error);
    int (*stop_alarm_server)(long server);
    int (*heart_beat)(long engine);
    void* (*start_search_device)(BroadcastPacketCallback answer, void* user, char* localAddress,
                                 afk_search_deviceInfo* info, int* error);
    int (*stop_search_device)(long handle);
    void* (*start_modify_device)(BroadcastPacketCallback answer, void* user, char* localAddress,
                                 afk_modify_devive_info* info, int* error);
    int (*stop_modify_device)(long handle);
    void* (*start_search_devicebyips)(afk_search_deviceInfo* info, char* targetAddress, char* localAddress,
                                      int* error);
    int (*stop_search_devicebyips)(long socket);
    void* (*new_tcp_socket)(char* address, int port, int timeoutMs);
    int (*delete_tcp_socket)(long socket);
    int (*write_data)(long socket, char* data, int length);
    afk_device_s* (*start_connect)(long engine, char* ip, int port, char* user, char* password, int loginType,
                                   void* loginParam, afk_disconnect_callback disconnect, afk_event_callback event,
                                   void* userData, int* error, int connectAttempts, bool reconnect,
                                   int connectTimeoutMs, int receiveBufferSize, int optionWord, int extraTimeoutMs,
                                   int byte24);
    afk_device_s* (*try_dealsocket)(long engine, char* ip, int port, char* user, char* password, int loginType,
                                    void* socketFd, afk_disconnect_callback disconnect, afk_event_callback event,
                                    void* userData, int* error, int ignored1, int waitMs, bool reconnect,
                                    int ignored2, int receiveBufferSize, int optionWord, int* attemptsLeft,
                                    int* lockLeft, int byte24);
};
static_assert(sizeof(afk_prob_ops) == 21 * sizeof(void*), "afk_prob_ops has 21 slots");

struct afk_plugin_info {
    uint32_t version;
    uint32_t kind;
    const char* name;
    void* reserved[2];
    afk_prob_ops* (*create_prob)(void* param);
    void (*clearup_prob)(void* table);
};
// The engine: create_prob builds the table, clearup_prob frees it.
extern const afk_plugin_info _plugin_info;

// ===========================================================================
// Settings an application may change (each read and written whole).

// The login. The two cipher keys are the ones devices expect (they must stay
// unchanged to talk to them); the clear-text retry sends the password in
// clear after a refused enciphered login and stays off unless the
// application asks for it.
struct DvrLoginSettings {
    bool allowClearTextRetry = false;
    std::string credentialKey = "mbqkzdnvha";   // enciphered credentials
    std::string bodyKey = "PaxTirvolMudaKe";    // body of login type 8
};
DvrLoginSettings GetDvrLoginSettings();
// The pause the login makes before each login request it sends.
constexpr int kDvrLoginPauseMs = 50;
void SetDvrLoginSettings(const DvrLoginSettings& settings);

// The JSON channels: the largest answer (JSON text and binary attachment
// together) the extended channel puts together; a longer one is refused with
// 0x80000016 however it is announced.
struct DvrJsonSettings {
    uint32_t maxAnswerBytes = 64u << 20;
};
DvrJsonSettings GetDvrJsonSettings();
void SetDvrJsonSettings(const DvrJsonSettings& settings);

// The device tasks.
struct DvrTaskSettings {
    // How long a re-login step waits for a sub-connection to connect before
    // it skips it.
    unsigned subConnectWaitMs = 10000;
};
DvrTaskSettings GetDvrTaskSettings();
void SetDvrTaskSettings(const DvrTaskSettings& settings);

// At login the engine reads two of the core's network parameters from the
// user data the core gives (its manager object): the disconnect-detect time
// and the keep-alive interval, in seconds. The core installs the reader;
// without user data, or without a reader (false), the login uses 60 s and
// 10 s.
using DvrKeepAliveReader = bool (*)(void* userData, uint8_t* detectTimeS, uint8_t* intervalS);
void SetDvrKeepAliveReader(DvrKeepAliveReader reader);
DvrKeepAliveReader GetDvrKeepAliveReader();

// The waits of calls in progress. A call that waits for a device's answer
// lists its wait for that time (DvrCallWait); a logout of the device
// (WakeDvrCallWaits) or a shut-down of the SDK (WakeAllDvrCallWaits) ends
// every listed wait at once: the waker runs and woken() turns true, and a
// wait listed afterwards is woken as it is listed, until the matching End.
class DvrCallWait {
public:
    using Waker = void (*)(void* arg);
    DvrCallWait(afk_device_s* device, Waker wake, void* arg);
    // Wakes by signalling the event.
    DvrCallWait(afk_device_s* device, COSEvent& event);
    ~DvrCallWait();
    DvrCallWait(const DvrCallWait&) = delete;
    DvrCallWait& operator=(const DvrCallWait&) = delete;
    // True once a logout or shut-down ended the wait.
    bool woken() const;

    struct Entry;

private:
    Entry* m_entry;
};
// Waits for the event as a listed wait of a call on `device`: 0 when the
// event came, -1 on a time-out or when a logout or shut-down ended the wait.
int WaitForDeviceAnswer(afk_device_s* device, COSEvent& event, unsigned timeoutMs);
void WakeDvrCallWaits(afk_device_s* device);
void EndDvrCallWake(afk_device_s* device);
bool DvrCallWaitsWoken(afk_device_s* device);
void WakeAllDvrCallWaits();
void EndAllDvrCallWake();

// A shut-down of the core wakes every login that waits for its answer: the
// waits end at once (the login fails, error LoginError::TimedOut), and logins
// that start before EndDvrLoginAbort() fail the same way without waiting.
void AbortDvrLoginWaits();
void EndDvrLoginAbort();

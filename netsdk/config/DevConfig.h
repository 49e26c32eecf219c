// The binary configuration module of the SDK manager (CDevConfig): raw
// configuration blocks by type over the device's query and configuration
// channels, system information, channel names, record state, the device
// clock, abilities, the alarm ports and weekly schedules, and the numbered
// configuration commands of CLIENT_GetDevConfig / CLIENT_SetDevConfig.
//
// Every request runs on the caller's thread and blocks for at most the
// caller's wait; the device layer's reply callback meets it only through the
// request's receivedata_s. Results are 0 (or a documented positive value),
// a negative SDK code 0x800000nn, or the device layer's own code 0x9000nnnn
// when a channel cannot be opened.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "netsdk/config/ConfigHost.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

// The reply rendezvous of one synchronous request; lives on the requesting
// thread's stack until the request's channel is closed.
struct _USER_MANAGE_INFO;
struct _USER_MANAGE_INFO_EX;
struct _USER_MANAGE_INFO_NEW;
struct QXDEV_TALKFORMAT_LIST;
struct __QXDEV_CAMERA_CFG;
struct QX_DVR_VIDEOOSD_CFG;
struct __QXDEV_VIDEOCOVER_CFG;
struct __QXDEV_WATERMAKE_CFG;
struct tagNET_DEV_CHN_COUNT_INFO;

struct receivedata_s {
    receivedata_s();
    ~receivedata_s();
    receivedata_s(const receivedata_s&) = delete;
    receivedata_s& operator=(const receivedata_s&) = delete;

    char* data = nullptr;
    int32_t maxlen = 0;
    int32_t* datalen = nullptr;
    COSEvent event;
    int32_t result = 0;
    int64_t extra[4] = {};
};

// The alarm-port writes as the module builds them before the device layer
// packs them into its configuration channel record.
struct afk_alarm_control_info_s {  // one alarm input or output
    uint8_t type;                  // the IO kind
    int32_t index;                 // the port
    uint8_t state;                 // 1 on, 0 off
};
struct afk_decoder_alarm_info_s {  // one alarm output of a decoder
    int32_t decoder;
    uint16_t alarm;
    uint16_t state;
};
struct afk_alarm_trriger_mode_s {  // the trigger modes of the alarm outputs
    uint8_t count;                 // the device's alarm output count
    uint8_t modes[16];             // outputs 0 to 15
};

// How a configuration write waits for the device's acknowledgement.
namespace devconfig {
// Acknowledgement status (reply byte 8) of an accepted write.
constexpr int kAckAccepted = 0;
// Configuration types by range: whether QueryConfig / SetupConfig take one.
bool QueryTypeValid(int type);
bool SetupTypeValid(int type);
}  // namespace devconfig

class CDevConfig {
public:
    explicit CDevConfig(IDevConfigHost* host);
    virtual ~CDevConfig();
    CDevConfig(const CDevConfig&) = delete;
    CDevConfig& operator=(const CDevConfig&) = delete;

    int Init() { return 0; }
    int Uninit() { return 0; }
    int CloseChannelOfDevice(afk_device_s* device);

    // --- raw blocks --------------------------------------------------------
    int QueryConfig(afk_device_s* device, int type, int param, char* buffer, int length, int* returned, int waitMs);
    // Sends the block and waits up to waitMs for the device's acknowledgement
    // (0: send only; negative: the default wait). 0, or the refusal as an
    // SDK code.
    int SetupConfig(afk_device_s* device, int type, int param, const char* data, int length, int waitMs = -1);

    // --- simple queries ----------------------------------------------------
    int QuerySystemInfo(afk_device_s* device, int type, char* buffer, int length, int* returned, int waitMs,
                        int param = 0);
    int QueryChannelName(afk_device_s* device, char* buffer, int length, int* count, int waitMs,
                         int* nameLength = nullptr);
    int SetupChannelName(afk_device_s* device, const char* names, int length, bool probe, int nameLength);
    int QueryRecordState(afk_device_s* device, char* buffer, int length, int* returned, int waitMs, int stream);
    int SetupRecordState(afk_device_s* device, const char* data, int length, int stream);
    int QueryDeviceTime(afk_device_s* device, NET_TIME* out, int waitMs);
    int SetupDeviceTime(afk_device_s* device, const NET_TIME* in, int waitMs);
    int QueryComProtocol(afk_device_s* device, int kind, char* buffer, int length, int* returned, int waitMs,
                         int index);
    int QueryTestFunInfo(afk_device_s* device, int kind, char* buffer, int length, int* returned,
                         const unsigned char* payload, int waitMs);
    int QueryAttribute(afk_device_s* device, tagafk_dev_attribute_s& out, int waitMs);
    // A decoder's own channel count (DeviceInfo::DecoderChannelCount); a
    // count the device object does not hold yet is asked of the decoder.
    int DecoderChannelCount(afk_device_s* device, int waitMs);

    // --- abilities ---------------------------------------------------------
    int GetDevFunctionInfo(afk_device_s* device, int type, char* buffer, int length, int* returned, int waitMs);
    void GetFunctionMsk(int position, const char* value, uint32_t* mask, afk_device_s* device, int waitMs);

    // --- alarm ports -------------------------------------------------------
    int QueryIOControlState(afk_device_s* device, int kind, void* buffer, int size, int* count, int waitMs);
    int IOControl(afk_device_s* device, int kind, void* records, int size, int waitMs);

    // --- schedules ---------------------------------------------------------
    int GetDevConfig_WorkSheet(afk_device_s* device, int kind, tagWORKSHEET* sheets, int waitMs, int count,
                               int index);
    int SetDevConfig_WorkSheet(afk_device_s* device, int kind, const tagWORKSHEET* sheets, int waitMs, int count,
                               int index);

    // --- device-wide blocks (commands 1, 4, 8, 10, 11, 18, 19) ---------------
    int GetDevConfig_DevCfg(afk_device_s* device, QXDEV_SYSTEM_ATTR_CFG& cfg, int waitMs);
    int SetDevConfig_DevCfg(afk_device_s* device, const QXDEV_SYSTEM_ATTR_CFG* cfg, int waitMs);
    int GetDevConfig_PreviewCfg(afk_device_s* device, QXDEV_PREVIEW_CFG& cfg, int waitMs);
    int SetDevConfig_PreviewCfg(afk_device_s* device, const QXDEV_PREVIEW_CFG* cfg, int waitMs);
    int SetDevConfig_Devtime(afk_device_s* device, const NET_TIME* time, int waitMs);
    int GetDevConfig_AutoMtCfg(afk_device_s* device, QXDEV_AUTOMT_CFG& cfg, int waitMs);
    int SetDevConfig_AutoMtCfg(afk_device_s* device, const QXDEV_AUTOMT_CFG* cfg, int waitMs);
    int GetDevConfig_VdMtrxCfg(afk_device_s* device, QXDEV_VIDEO_MATRIX_CFG* cfg, int waitMs);
    int SetDevConfig_VdMtrxCfg(afk_device_s* device, const QXDEV_VIDEO_MATRIX_CFG* cfg, int waitMs);
    int GetDevConfig_TransStrategyCfg(afk_device_s* device, QXDEV_TRANSFER_STRATEGY_CFG& cfg, int waitMs);
    int SetDevConfig_TransStrategyCfg(afk_device_s* device, const QXDEV_TRANSFER_STRATEGY_CFG* cfg, int waitMs);
    int GetDevConfig_DownloadStrategyCfg(afk_device_s* device, QXDEV_DOWNLOAD_STRATEGY_CFG& cfg, int waitMs);
    int SetDevConfig_DownloadStrategyCfg(afk_device_s* device, const QXDEV_DOWNLOAD_STRATEGY_CFG* cfg, int waitMs);

    // --- service blocks (commands 28, 29, 33, 34, 81) -------------------------
    int GetDevConfig_NTPCfg(afk_device_s* device, QXDEV_NTP_CFG* cfg, int waitMs);
    int SetDevConfig_NTPCfg(afk_device_s* device, const QXDEV_NTP_CFG* cfg, int waitMs);
    int GetDevConfig_DNSCfg(afk_device_s* device, QXDEV_DNS_CFG* cfg, int waitMs);
    int SetDevConfig_DNSCfg(afk_device_s* device, const QXDEV_DNS_CFG* cfg, int waitMs);
    int GetDevConfig_DSTCfg(afk_device_s* device, QXDEV_DST_CFG* cfg, int waitMs);
    int SetDevConfig_DSTCfg(afk_device_s* device, const QXDEV_DST_CFG* cfg, int waitMs);
    int GetDevConfig_AlarmCenterCfg(afk_device_s* device, ALARMCENTER_UP_CFG* cfg, int waitMs);
    int SetDevConfig_AlarmCenterCfg(afk_device_s* device, const ALARMCENTER_UP_CFG* cfg, int waitMs);
    int GetDevConfig_SyslogCfg(afk_device_s* device, QXDEV_SYSLOG_REMOTE_SERVER* cfg, int waitMs);
    int SetDevConfig_SyslogCfg(afk_device_s* device, const QXDEV_SYSLOG_REMOTE_SERVER* cfg, int waitMs);

    // --- channel blocks (command 3) -------------------------------------------
    // `colourRead`, when given, tells whether a colour section came from the
    // device (the record's colours stay zero when no colour block was read).
    int GetDevConfig_ChnCfg(afk_device_s* device, QXDEV_CHANNEL_CFG& cfg, int channel, int waitMs,
                            bool* colourRead = nullptr);
    int GetDevConfig_AllChnCfg(afk_device_s* device, QXDEV_CHANNEL_CFG* cfg, int count, int waitMs);
    int SetDevConfig_ChnCfg(afk_device_s* device, const QXDEV_CHANNEL_CFG* cfg, int channel, int waitMs);
    // Snapshots (command 13): `count` records from channel 0, at least the
    // snapshot channels.
    int GetDevConfig_SnapCfg(afk_device_s* device, QXDEV_SNAP_CFG_EX* cfg, int count, int waitMs);
    int SetDevConfig_SnapCfg(afk_device_s* device, const QXDEV_SNAP_CFG_EX* cfg, int count, int waitMs);

    // --- record schedules (command 5): below protocol 3, then the newer form -----
    int GetDevConfig_RecCfg(afk_device_s* device, QXDEV_RECORD_CFG& cfg, int channel, int waitMs);
    // `first`: the channel of cfg[0].
    int GetDevConfig_AllRecCfg(afk_device_s* device, QXDEV_RECORD_CFG* cfg, int count, int waitMs, int first = 0);
    int SetDevConfig_RecCfg(afk_device_s* device, const QXDEV_RECORD_CFG* cfg, int channel, int waitMs);
    int GetDevConfig_RecCfgNew(afk_device_s* device, QXDEV_RECORD_CFG& cfg, int channel, int waitMs);
    int GetDevConfig_AllRecCfgNew(afk_device_s* device, QXDEV_RECORD_CFG* cfg, int count, int waitMs);
    int SetDevConfig_RecCfgNew(afk_device_s* device, const QXDEV_RECORD_CFG* cfg, int channel, int waitMs);

    // --- network configuration (command 2) --------------------------------------
    // `cardHint`: the cards assumed when the device has no card list (1 for
    // command 2). `mode` 1 (command 2): the caller's record carries cards 0
    // and 1; any other mode: `nEthernetNum` cards.
    int GetDevConfig_NetCfg(afk_device_s* device, NET_CFG_EX& cfg, int cardHint, int waitMs);
    int SetDevConfig_NetCfg(afk_device_s* device, const NET_CFG_EX* cfg, int mode, int waitMs);
    // Up to ten card records from the card and interface-state lists; `count`
    // in and out.
    int GetDevConfig_EthernetCfg(afk_device_s* device, CONFIG_ETHERNET* cards, int& count, int waitMs);
    int SetDevConfig_EthernetCfg(afk_device_s* device, const CONFIG_ETHERNET* cards, int count, int waitMs);
    int GetDevConfig_EtherDHCPCfg(afk_device_s* device, CONFIG_ETHERNET* cards, int waitMs);
    int SetDevConfig_EtherDHCPCfg(afk_device_s* device, const CONFIG_ETHERNET* cards, int count, int waitMs);

    // --- serial lines (command 6) and their extended form ---------------------------
    int GetDevConfig_ComCfg(afk_device_s* device, QXDEV_COMM_CFG& cfg, int waitMs);
    int SetDevConfig_ComCfg(afk_device_s* device, const QXDEV_COMM_CFG* cfg, int waitMs);
    int GetDevConfig_ComCfg_EX(afk_device_s* device, QXDEV_COMM_CFG_EX& cfg, int waitMs);
    int SetDevConfig_ComCfg_EX(afk_device_s* device, const QXDEV_COMM_CFG_EX* cfg, int waitMs);

    // --- network services (commands 12, 14, 15, 23, 26) ---------------------------
    int GetDevConfig_MultiDdnsCfg(afk_device_s* device, QXDEV_MULTI_DDNS_CFG& cfg, int waitMs);
    int SetDevConfig_MultiDdnsCfg(afk_device_s* device, const QXDEV_MULTI_DDNS_CFG* cfg, int waitMs);
    int GetDevConfig_UrlCfg(afk_device_s* device, QXDEV_URL_CFG& cfg, int waitMs);
    int SetDevConfig_UrlCfg(afk_device_s* device, const QXDEV_URL_CFG* cfg, int waitMs);
    int GetDevConfig_FtpCfg(afk_device_s* device, QXDEV_FTP_PROTO_CFG& cfg, int waitMs);
    int SetDevConfig_FtpCfg(afk_device_s* device, const QXDEV_FTP_PROTO_CFG* cfg, int waitMs);
    int GetDevConfig_AutoRegisterCfg(afk_device_s* device, QXDEV_REGISTER_SERVER* cfg, int waitMs);
    int SetDevConfig_AutoRegisterCfg(afk_device_s* device, const QXDEV_REGISTER_SERVER* cfg, int waitMs);
    int GetDevConfig_SnifferCfg(afk_device_s* device, QXDEV_SNIFFER_CFG* cfg, int waitMs);
    int SetDevConfig_SnifferCfg(afk_device_s* device, const QXDEV_SNIFFER_CFG* cfg, int waitMs);

    // --- mail (command 27) ------------------------------------------------------------
    int GetDevConfig_MailCfg(afk_device_s* device, QXDEV_MAIL_CFG* cfg, int waitMs);
    int SetDevConfig_MailCfg(afk_device_s* device, const QXDEV_MAIL_CFG* cfg, int waitMs);

    // --- wireless and mobile links (commands 21, 22, 36) --------------------------------
    int GetDevConfig_WLANCfg(afk_device_s* device, QXDEV_WLAN_INFO& cfg, int waitMs);
    int SetDevConfig_WLANCfg(afk_device_s* device, const QXDEV_WLAN_INFO* cfg, int waitMs);
    int GetDevConfig_WLANDevCfg(afk_device_s* device, QXDEV_WLAN_DEVICE_LIST* list, int waitMs);
    int SetDevConfig_WLANDevCfg(afk_device_s* device, const QXDEV_WLAN_DEVICE* network, int waitMs);
    // The mobile record in its current layout; `channel` names the link of a
    // device with several.
    int GetDevConfig_GPRSCDMACfg(afk_device_s* device, QXDEV_CDMAGPRS_CFG* cfg, int channel, int waitMs);
    int SetDevConfig_GPRSCDMACfg(afk_device_s* device, const QXDEV_CDMAGPRS_CFG* cfg, int channel, int waitMs);

    // --- storage station (command 31) and the backup video format -------------------
    int GetDevConfig_StorageStateCfg(afk_device_s* device, QX_STORAGE_STATION_CFG& cfg, int channel, int waitMs);
    int GetDevConfig_AllStorageStateCfg(afk_device_s* device, QX_STORAGE_STATION_CFG* cfg, int count, int waitMs);
    // `channel` -1: the records of all channels.
    int SetDevConfig_StorageStateCfg(afk_device_s* device, const QX_STORAGE_STATION_CFG* cfg, int channel, int waitMs);
    int GetDevConfig_BackupVideoFormat(afk_device_s* device, QXDEV_BACKUP_VIDEO_FORMAT* cfg, int waitMs);
    int SetDevConfig_BackupVideoFormat(afk_device_s* device, const QXDEV_BACKUP_VIDEO_FORMAT* cfg, int waitMs);

    // --- camera options (command 24) ------------------------------------------------
    int GetDevConfig_ChnCmrCfg(afk_device_s* device, __QXDEV_CAMERA_CFG& cfg, int channel, int waitMs);
    int GetDevConfig_AllChnCmrCfg(afk_device_s* device, __QXDEV_CAMERA_CFG* cfg, int count, int waitMs);
    // `channel` -1: the records of channels 0 to min(channel count, 16) - 1.
    int SetDevConfig_ChnCmrCfg(afk_device_s* device, const __QXDEV_CAMERA_CFG* cfg, int channel, int waitMs);

    // --- custom titles (command 35) -------------------------------------------------
    int GetDevConfig_VideoOSDCfg(afk_device_s* device, QX_DVR_VIDEOOSD_CFG& cfg, int channel, int waitMs);
    int GetDevConfig_AllVideoOSDCfg(afk_device_s* device, QX_DVR_VIDEOOSD_CFG* cfg, int count, int waitMs);
    // `channel` -1: the records of all channels.
    int SetDevConfig_VideoOSDCfg(afk_device_s* device, const QX_DVR_VIDEOOSD_CFG* cfg, int channel, int waitMs);

    // --- privacy covers (command 17) ------------------------------------------------
    // The single-channel reader keeps what it could read and gives 0 when a
    // cover block is missing or malformed; the all-channel one stops there.
    int GetDevConfig_ChnCoverCfg(afk_device_s* device, __QXDEV_VIDEOCOVER_CFG& cfg, int channel, int waitMs);
    int GetDevConfig_AllChnCoverCfg(afk_device_s* device, __QXDEV_VIDEOCOVER_CFG* cfg, int count, int waitMs);
    int SetDevConfig_ChnCoverCfg(afk_device_s* device, const __QXDEV_VIDEOCOVER_CFG* cfg, int channel, int waitMs);

    // Command 20: the watermarks of block 29 (one text for all channels).
    int GetDevConfig_WaterMakeCfg(afk_device_s* device, __QXDEV_WATERMAKE_CFG* cfg, int channel, int waitMs);
    int GetDevConfig_AllWaterMakeCfg(afk_device_s* device, __QXDEV_WATERMAKE_CFG* cfg, int count, int waitMs);
    int SetDevConfig_WaterMakeCfg(afk_device_s* device, const __QXDEV_WATERMAKE_CFG* cfg, int channel, int waitMs);
    int SetDevConfig_AllWaterMakeCfg(afk_device_s* device, const __QXDEV_WATERMAKE_CFG* cfg, int count, int waitMs);

    // --- inter-video platform blocks (command 16) -----------------------------------
    // `kind` 4, 10, 11 or 51; the buffer holds the kind's record
    // (InterVideoSize). The third argument is not used.
    int GetDevConfig_InterVedioCfg(afk_device_s* device, void* buffer, int ignored, int kind, int waitMs);
    int SetDevConfig_InterVedioCfg(afk_device_s* device, const void* buffer, int ignored, int kind, int waitMs);

    // --- alarms (command 7): below protocol 3 blocks 7 and 6, then one block per kind ---
    int GetDevConfig_AlmCfg(afk_device_s* device, QXDEV_ALARM_SCHEDULE& cfg, int waitMs);
    int SetDevConfig_AlmCfg(afk_device_s* device, const QXDEV_ALARM_SCHEDULE* cfg, int waitMs);
    int GetDevConfig_AlmCfgNew(afk_device_s* device, QXDEV_ALARM_SCHEDULE& cfg, int waitMs);
    int SetDevConfig_AlmCfgNew(afk_device_s* device, const QXDEV_ALARM_SCHEDULE& cfg, int waitMs);
    // Per kind: the first record of the kind's array (16, one for disk and network).
    int GetDevConfig_AlmCfgLocalAlarm(afk_device_s* device, QX_ALARMIN_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgLocalAlarm(afk_device_s* device, const QX_ALARMIN_CFG* cfg, int waitMs);
    int GetDevConfig_AlmCfgNetAlarm(afk_device_s* device, QX_ALARMIN_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgNetAlarm(afk_device_s* device, const QX_ALARMIN_CFG* cfg, int waitMs);
    int GetDevConfig_AlmCfgMotion(afk_device_s* device, QX_MOTION_DETECT_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgMotion(afk_device_s* device, const QX_MOTION_DETECT_CFG* cfg, int waitMs);
    int GetDevConfig_AlmCfgLoss(afk_device_s* device, QX_VIDEO_LOST_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgLoss(afk_device_s* device, const QX_VIDEO_LOST_CFG* cfg, int waitMs);
    int GetDevConfig_AlmCfgBlind(afk_device_s* device, QX_BLIND_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgBlind(afk_device_s* device, const QX_BLIND_CFG* cfg, int waitMs);
    int GetDevConfig_AlmCfgDisk(afk_device_s* device, QX_DISK_ALARM_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgDisk(afk_device_s* device, const QX_DISK_ALARM_CFG* cfg, int waitMs);
    int GetDevConfig_AlmCfgNetBroken(afk_device_s* device, QX_NETBROKEN_ALARM_CFG* cfg, int waitMs);
    int SetDevConfig_AlmCfgNetBroken(afk_device_s* device, const QX_NETBROKEN_ALARM_CFG* cfg, int waitMs);

    // Infrared alarm inputs (command 25) and audio detection (30).
    int GetDevConfig_InfraredCfg(afk_device_s* device, QX_INFRARED_CFG* cfg, int waitMs);
    int SetDevConfig_InfraredCfg(afk_device_s* device, const QX_INFRARED_CFG* cfg, int waitMs);
    int GetDevConfig_AudioDetectCfg(afk_device_s* device, QX_AUDIO_DETECT_CFG* cfg, int waitMs);
    int SetDevConfig_AudioDetectCfg(afk_device_s* device, const QX_AUDIO_DETECT_CFG* cfg, int waitMs);

    // --- numbered commands -------------------------------------------------
    int GetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     uint32_t* returned, int waitMs);
    int SetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size, int waitMs);

    // --- device states (DevState*.cpp) --------------------------------------
    int QueryDevState(afk_device_s* device, int type, char* buffer, int length, int* returned, int waitMs,
                      int extra);
    // One grouped state query (types 62, 63, 64, 65, 67) for one group of 32.
    int QuerryAlarmState(afk_device_s* device, int type, int group, char* buffer, int length, int* returned,
                         int waitMs);
    int GetDevTalkFormatList(afk_device_s* device, QXDEV_TALKFORMAT_LIST* list, int waitMs);
    static int QueryDevStateFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* value,
                                 void* record);

    // States of the device's other services (QueryDevState checks the
    // caller's buffer length first, then calls these).
    // Vehicle summary (QXDEV_VEHICLE_INFO, type 66): 0 or an SDK code.
    int GetVehicleInfo(afk_device_s* device, char* buffer, int length, int waitMs);
    // Ten QXDEV_VEHICLE_3GMODULE at the first one's dwSize (type 68): the
    // modules read; `returned` grows by that dwSize per module.
    int GetDevConfig_3GStatInfo(afk_device_s* device, char* buffer, int* returned, int waitMs);
    // 64 tagQXDEV_NETINTERFACE_INFO (type 69); `returned`: interfaces x dwSize.
    int QueryDevState_NetInterface(afk_device_s* device, char* buffer, int* returned, int waitMs);
    // QXDEV_TOTAL_NET_STATE (type 19).
    int QueryNetUserState(afk_device_s* device, char* buffer, int waitMs);
    // tagNET_TRAFFIC_WORK_STATE (type 59); the reply's "State" into nState.
    int GetEventData(afk_device_s* device, int type, char* buffer, int length, int waitMs);
    static bool ParseEventData(int type, char* buffer, int length, const char* reply);
    // Picture-in-picture channel numbers (type 70), `count` of them.
    int GetDevConfig_PicInPicChn(afk_device_s* device, uint32_t* channels, int maxCount, int* count, int waitMs);
    // Video input and output counts (type 82), current layout.
    int GetChannelCountInfo(afk_device_s* device, tagNET_DEV_CHN_COUNT_INFO& info, int waitMs);
    // tagNET_MULTIPLAYBACK_SPLIT_CAP (type 90); `returned`: its dwSize.
    int GetMultiPlaybackSplitCap(afk_device_s* device, char* buffer, int* returned, int waitMs);
    // tagNET_CLUSTER_STATE_INFO (type 5480).
    int ClusterGetState(afk_device_s* device, char* buffer, int waitMs);
    // SCADA (types 5481, 5482, 5483, 5488, 5489), the caller's versioned records.
    int GetSCADADevPointList(afk_device_s* device, char* buffer, int waitMs);
    int GetSCADADevInfo(afk_device_s* device, char* buffer, int waitMs);
    int GetSCADADevCaps(afk_device_s* device, char* buffer, int waitMs);
    int GetSCADADevInfoByID(afk_device_s* device, char* buffer, int waitMs);
    int GetSCADADeviceList(afk_device_s* device, char* buffer, int waitMs);
    // tagNET_POS_ALL_INFO (type 5493).
    int GetAllPos(afk_device_s* device, char* buffer, int waitMs);

    // --- device accounts over the user channel -------------------------------
    int QueryUserInfo(afk_device_s* device, _USER_MANAGE_INFO* info, int waitMs);
    int QueryUserInfoEx(afk_device_s* device, _USER_MANAGE_INFO_EX* info, int waitMs);
    // By `dwSize`: the new layout or its older form (USER_MANAGE_INFO_NEW_BAK).
    int QueryUserInfoNew(afk_device_s* device, _USER_MANAGE_INFO_NEW* info, int waitMs);
    // One account operation (0..6; 7..9 are 0..2 with size-versioned group
    // records); `newFormat`: the records of the new layout.
    int OperateUserInfoEx(afk_device_s* device, int type, void* value, void* second, int waitMs, bool newFormat);
    // The SDK code of an operation's reply status.
    static int GetOperateResult(int operation, int status);
    static int QueryUserInfoFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void* value,
                                 void* record);
    static int OperateUserInfoFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void* value,
                                   void* record);

    // The lock that a read-modify-write of one device's blocks holds, so
    // that two writers of one device do not lose each other's changes.
    struct DeviceLock {
        std::shared_ptr<std::recursive_mutex> mutex;  // outlives the device's entry while held
        std::unique_lock<std::recursive_mutex> lock;
    };
    DeviceLock LockDevice(afk_device_s* device);

    // Reply callbacks (the device layer's callback signature).
    static int QueryConfigFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value, void* record);
    static int SetupConfigFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value, void* record);
    static int QuerySystemInfoFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                   void* record);
    static int QueryChannelNameFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                    void* record);
    static int QueryRecordStateFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                    void* record);
    static int QueryTimeFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void* value, void* record);
    static int SetupTimeFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value, void* record);
    static int QueryProtocolFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                 void* record);
    static int QueryEffectiveFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void* value,
                                  void* record);
    static int QueryIOControlStateFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                       void* record);

private:
    // Waits for an acknowledgement on a configuration channel the caller
    // opened with `rec` as user data: 0, or an SDK code.
    int WaitAck(afk_channel_s* channel, receivedata_s& rec, int32_t& status, int waitMs);
    int GetAbilityMasks(afk_device_s* device, char* buffer, int* returned, int waitMs);
    int GetDspMask(afk_device_s* device, char* buffer, int* returned, int waitMs);
    int GetIntelliTracker(afk_device_s* device, char* buffer, int* returned, int waitMs);
    int scadaState(afk_device_s* device, int type, char* buffer, int waitMs);
    int SendWritePerPort(afk_device_s* device, int kind, const QX_ALARM_CONTROL* records, int count, int ports,
                         int kept);

    IDevConfigHost* m_host;
    std::mutex m_csLocks;
    std::map<afk_device_s*, std::shared_ptr<std::recursive_mutex>> m_locks;
};

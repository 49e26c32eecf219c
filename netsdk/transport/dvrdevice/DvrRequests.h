// The remaining builders of the binary device protocol: status queries,
// alarm subscription and settings, serial and talk traffic, camera and
// device control, record state and on-screen text, firmware and
// configuration-file transfer, record search and download, and the mobile
// snapshot and GPS reports; with their send-layer forms (_comm).
//
// Caller texts that go into requests are checked: a CR or LF, or a text
// longer than its field, is refused (result 0) and nothing is sent.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstddef>
#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDvrDevice;
class CTcpSocket;

// True when `text` is non-null, at most maxLength bytes and free of CR and LF.
bool DvrTextFieldOk(const char* text, std::size_t maxLength);

// The one-byte constant the burning texts are XOR-ed with. The device's
// firmware holds the same value; it is a setting (default 0).
void DvrSetBurningScrambleByte(uint8_t value);
uint8_t DvrBurningScrambleByte();

int sendQueryChannelName_dvr2(CDvrDevice* device);
int sendQueryAlarmInput_dvr2(CDvrDevice* device);
int sendQueryAlarmOutput_dvr2(CDvrDevice* device);
int sendQueryAlarmTrrigerMode_dvr2(CDvrDevice* device);
int sendQueryDeviceTime_dvr2(CDvrDevice* device);
int sendSetupDeviceTime_dvr2(CDvrDevice* device, int year, int month, int day, int hour, int minute, int second);
int sendQueryProtocol_dvr2(CDvrDevice* device, int kind, uint32_t value);
int sendQuerydevstate_dvr2(CDvrDevice* device, uint8_t kind, uint8_t value);
int sendQueryTransCom_dvr2(CDvrDevice* device, int port);
int sendQueryLog_dvr2(CDvrDevice* device, int offset, int kind, const unsigned char* data, int length);
int sendQuerySystemInfo_dvr2(CDvrDevice* device, int kind, int value, const unsigned char* data, int length);
int sendUserOperate_dvr2(CDvrDevice* device, int operation, const unsigned char* data, int length);
// Kind 3 sends 376 bytes of data: refused when dataLength is smaller.
int sendEmailTestFunc_dvr2(CDvrDevice* device, int kind, int ignored, const unsigned char* data, int dataLength);
int sendAlarmQuery_dvr2(CDvrDevice* device, bool flag, int mode);
int sendQueryAlarmState_dvr2(CDvrDevice* device, int kind, int value, int bit);
// The caller frees the record (delete) and its entries (delete[]). 0 on
// a short answer.
int parseSearchAlarmResult_dvr2(const unsigned char* packet, int length, afk_alarm_info_s** out);
int sendSettingAlarm_dvr2(CDvrDevice* device, uint64_t setting, uint32_t state);
int sendSetingAlarmTrrigerMode_dvr2(CDvrDevice* device, const uint8_t* modes, int count);
int sendSetingDecoderAlarm_dvr2(CDvrDevice* device, uint64_t value);
int sendSetupRecordState_dvr2(CDvrDevice* device, const unsigned char* states, int length, int value);
int sendSetupChannelOsdString_dvr2(CDvrDevice* device, int channel, int flag, const int32_t* values,
                                   const unsigned char* lines, int length);
int sendSettingSerial_dvr2(CDvrDevice* device, const afk_trans_channel_param_s* param, bool set);
int sendTransSerialData_dvr2(CDvrDevice* device, int port, const unsigned char* data, int length);
int sendTalkRequest_dvr2(CDvrDevice* device, int channel, bool start, int value, bool flag);
int sendTalkData_dvr2(CDvrDevice* device, int channel, const unsigned char* data, int length, int value);
int sendTalkDataV6_dvr2(CTcpSocket* socket, int channel, const unsigned char* data, int length, int value);
int sendControl_dvr2(CDvrDevice* device, int channel, int type, int kind, int p1, int p2, int p3, const char* text,
                     int value);
int SendControlForBurning(CDvrDevice* device, int kind, char* text);
int sendUpgradeControl_dvr2(CDvrDevice* device, const afk_upgrade_channel_param_s* param);
int sendUpgradeData_dvr2(CDvrDevice* device, int sequence, const unsigned char* data, int length,
                         afk_upgrade_channel_param_s* param);
int sendImportCfgFile_dvr2(CDvrDevice* device);
int sendImportCfgData_dvr2(CDvrDevice* device, int sequence, const unsigned char* data, int length,
                           afk_upgrade_channel_param_s* param);
int sendIPCUpgrade_dvr2(CDvrDevice* device, const afk_upgrade_channel_param_s* param);
int sendIPCUpgradeData_dvr2(CDvrDevice* device, int sequence, const unsigned char* data, int length,
                            afk_upgrade_channel_param_s* param);
int sendExportCfgFile_dvr2(CDvrDevice* device, bool start, int value);
int LoadBlackWhiteFile_dvr2(CDvrDevice* device, bool start, const afk_download_channel_param_s* param);
int sendSnap_mobile(CDvrDevice* device, const uint32_t* words, uint8_t flag);
int sendGpsAlarm_mobile(CDvrDevice* device, const afk_gps_channel_param_s* param);
int sendGpsTempHumdity_mobile(CDvrDevice* device, const afk_gps_channel_param_s* param);

// Record search and download.
int sendQueryRecord_dvr2(CDvrDevice* device, const afk_query_record_s* query, int mode);
// The caller frees *records (delete[]).
int parseSearchRecordResult_dvr2(int channel, const unsigned char* body, int length, afk_record_file_info_s** records,
                                 int* count, bool shortAnswer, int queryKind, bool longEntries);
int sendDownload_dvr2(CDvrDevice* device, const afk_record_file_info_s* record, bool start, int isTime,
                      int connectionId, int download, int iFrames, int offLength, uint32_t transactionId,
                      const char* ip, int direction);
int sendDownload_control_dvr2(CDvrDevice* device, int channel, uint32_t first, uint32_t second, int connectionId);
int sendDownLoad_pause_dvr2(CDvrDevice* device, int channel, bool flag, int connectionId);
int sendPlaySpeed_control_dvr2(CDvrDevice* device, const afk_playspeed_control_param_s* param);
int sendIntelligentPlayBack_control_dvr2(CDvrDevice* device, const afk_IntelligentSearchPlay_control_param_s* param);
// Synopsis or source record (text protocol always); the file folder is a
// caller text and must be one line within its field.
int sendSynopsisDownload_dvr2(CDvrDevice* device, const afk_Synopsis_file_info_s* file, bool start, int isTime,
                              int connectionId, int iFrames, int offLength, int kind, int taskId, int64_t startOffsetKb,
                              int64_t endOffsetKb);
int sendMultiRecordDownload_dvr2(CDvrDevice* device, const afk_multiplayback_info* info, bool start, int connectionId,
                                 uint32_t transactionId);
int sendSynopsisDownload_comm(CDvrDevice* device, const afk_download_channel_param_s* param, bool start);
int sendMultiRecordDownload_comm(CDvrDevice* device, const afk_download_channel_param_s* param, bool start);

// Name query of a name-server device: a 96-byte 0x81 packet with the first
// min(length, 64) bytes of the name. 1 when queued.
int sendQueryIPByName_DDNS(CDvrDevice* device, const char* name, int length);
int sendQueryIPByName_comm(CDvrDevice* device, const char* name, int length);

// Send layer.
int sendQueryRecord_comm(CDvrDevice* device, const afk_query_record_s* query, int mode);
int sendQueryLog_comm(CDvrDevice* device, int offset, int kind, const unsigned char* data, int length);
int sendAlarmQuery_comm(CDvrDevice* device, bool flag, int mode);
int sendControl_comm(CDvrDevice* device, int channel, int type, int kind, int p1, int p2, int p3, const char* text,
                     int value);
int sendTalkRequest_comm(CDvrDevice* device, int channel, bool start, int value, bool flag);
int sendSettingSerial_comm(CDvrDevice* device, const afk_trans_channel_param_s* param);
int sendUserOperate_comm(CDvrDevice* device, int operation, const unsigned char* data, int length);
int sendSnap_comm(CDvrDevice* device, const uint32_t* words, uint8_t flag);
int sendDownload_comm(CDvrDevice* device, const afk_download_channel_param_s* param, bool start);
int sendUpgradeControl_comm(CDvrDevice* device, const afk_upgrade_channel_param_s* param);
int sendImportCfgFile_comm(CDvrDevice* device);
int sendTransIPCUpgradeFile_comm(CDvrDevice* device, const afk_upgrade_channel_param_s* param);
int sendUpgradeData_comm(CDvrDevice* device, int sequence, const unsigned char* data, int length,
                         afk_upgrade_channel_param_s* param);
int sendImportCfgData_comm(CDvrDevice* device, int sequence, const unsigned char* data, int length,
                           afk_upgrade_channel_param_s* param);
int sendIPCUpgradeData_comm(CDvrDevice* device, int sequence, const unsigned char* data, int length,
                            afk_upgrade_channel_param_s* param);
int sendExportCfgFile_comm(CDvrDevice* device, bool start, int value);
int sendLoadBlackWhiteFile_comm(CDvrDevice* device, bool start, const afk_download_channel_param_s* param);
// The status queries and settings of the search and configuration channels:
// refused (0, nothing sent) for a device outside the standard set.
int sendQueryChannelName_comm(CDvrDevice* device);
int sendQueryAlarmInput_comm(CDvrDevice* device);
int sendQueryAlarmOutput_comm(CDvrDevice* device);
int sendQueryAlarmTrrigerMode_comm(CDvrDevice* device);
int sendQueryDeviceTime_comm(CDvrDevice* device);
int sendSetupDeviceTime_comm(CDvrDevice* device, int year, int month, int day, int hour, int minute, int second);
int sendQueryProtocol_comm(CDvrDevice* device, int kind, uint32_t value);
int sendQuerySystemInfo_comm(CDvrDevice* device, int kind, int value, const unsigned char* data, int length);
int sendQuerydevstate_comm(CDvrDevice* device, uint8_t kind, uint8_t value);
int sendQueryAlarmState_comm(CDvrDevice* device, int kind, int value, int bit);
int sendQueryTransCom_comm(CDvrDevice* device, int port);
// The e-mail test with its second word 0.
int sendTestFunc_comm(CDvrDevice* device, int kind, int ignored, const unsigned char* data, int dataLength);
int sendSettingAlarm_comm(CDvrDevice* device, uint64_t setting, uint32_t state);
// `modes` holds `count` trigger modes, one per alarm output.
int sendSettingAlarmTrrigerMode_comm(CDvrDevice* device, const uint8_t* modes, int count);
int sendSetingDecoderAlarm_comm(CDvrDevice* device, uint64_t value);
int sendSetupRecordState_comm(CDvrDevice* device, const unsigned char* states, int length, int value);
// `osd` is the 36-byte on-screen block of the configuration record: the
// per-line values are its 16-bit words at every fourth byte.
int sendSetupChannelOsdString_comm(CDvrDevice* device, int channel, int flag, const unsigned char* osd,
                                   const unsigned char* lines, int length);
// The GPS subscriptions go to any device; the builder's own result.
int sendGpsAlarm_comm(CDvrDevice* device, const afk_gps_channel_param_s* param);
int sendGpsTempHumdity_comm(CDvrDevice* device, const afk_gps_channel_param_s* param);

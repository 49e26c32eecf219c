// The alarm linkage record that ends every alarm record of the device
// (248 bytes) and the API linkage structures of 32 and 16 channels, in
// both directions; and the alarm kinds of the numbered commands built on it.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/NumberedConfig.h"
#endif

#include <cstdint>

#include "netsdk/include/qxnetsdk_config_ex.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDevConfig;

namespace alarmcfg {

constexpr int kLinkageSize = 248;

// How many channels and alarm outputs a conversion covers.
struct LinkBounds {
    int channels;
    int outputs;
    int tourChannels = 0;       // up to 64 (the second 32 in byTourEx); 0: `channels`
    bool foldSwitches = false;  // matrix and log switches read as 0 or 1
    bool keepSwitchBytes = false;  // matrix and log switches written as they are, not as 0 or 1
};
// Reads one record of exactly `length` bytes into `record`, which has room
// for `capacity` bytes (at least `length`; a longer reply is then a wrong
// length, not a short buffer): 0, or the negative code.
int ReadExact(CDevConfig& config, afk_device_s* device, int type, int param, unsigned char* record, int length,
              int capacity, int waitMs);

// The device's counts, each at most `limit`.
LinkBounds BoundsOf(afk_device_s* device, int limit);

// The eleven action switches of a linkage record as action flag bits and back.
uint32_t PackActions(const unsigned char* linkage);
void UnpackActions(uint32_t flags, unsigned char* linkage);

// Device linkage into an API linkage (filled on top of a zeroed one). The
// COM card's signal link carries the 16-channel linkage after its head.
void LinkFromDevice(const unsigned char* linkage, QX_MSG_HANDLE_EX& out, LinkBounds bounds);
void LinkFromDevice(const unsigned char* linkage, QX_MSG_HANDLE_16& out, LinkBounds bounds);
void LinkFromDevice(const unsigned char* linkage, __COM_CARD_SIGNAL_LINK_CFG& out, LinkBounds bounds);
// An API linkage into the device's: the words it carries are replaced,
// every other byte keeps what was read.
void LinkToDevice(const QX_MSG_HANDLE_EX& in, unsigned char* linkage, LinkBounds bounds);
void LinkToDevice(const QX_MSG_HANDLE_16& in, unsigned char* linkage, LinkBounds bounds);
void LinkToDevice(const __COM_CARD_SIGNAL_LINK_CFG& in, unsigned char* linkage, LinkBounds bounds);

// Device fault alarms: 0 or a negative SDK code.
int GetDevNewConfig_DiskALMCfg(CDevConfig& config, afk_device_s* device, QX_DISK_ALARM_CFG_EX& cfg, int waitMs);
int SetDevNewConfig_DiskALMCfg(CDevConfig& config, afk_device_s* device, const QX_DISK_ALARM_CFG_EX& cfg,
                               int waitMs);
int GetDevNewConfig_NetBrokenALMCfg(CDevConfig& config, afk_device_s* device, QX_NETBROKEN_ALARM_CFG_EX& cfg,
                                    int waitMs);
int SetDevNewConfig_NetBrokenALMCfg(CDevConfig& config, afk_device_s* device, const QX_NETBROKEN_ALARM_CFG_EX& cfg,
                                    int waitMs);
// IP (type 266) or MAC (type 268) address collision.
int GetCollisionAlarm(CDevConfig& config, afk_device_s* device, int type, __ALARM_IP_COLLISION_CFG& cfg,
                      int waitMs);
int SetCollisionAlarm(CDevConfig& config, afk_device_s* device, int type, const __ALARM_IP_COLLISION_CFG& cfg,
                      int waitMs);

// Alarm tables: one record per alarm input or video channel under one
// configuration type, one weekly schedule per record.
enum class AlarmTable : int {
    LocalInputs,    // command 57, type 250, schedules of kind 2
    NetworkInputs,  // command 58, type 251, kind 3
    Motion,         // command 59, type 253, kind 4
    VideoLoss,      // command 60, type 255, kind 6
    Blind,          // command 61, type 254, kind 5
    Static,         // command 72, type 267, kind 18
    Fire,           // command 105, type 274, no schedules
};
// The records of a table the device has: its alarm inputs or video channels.
int TableCount(afk_device_s* device, AlarmTable table);
// Size of the API structure of a table.
uint32_t TableStructSize(AlarmTable table);
// Every record into `array` (n structures, n at least the count).
int GetAlarmTable(CDevConfig& config, afk_device_s* device, AlarmTable table, void* array, int n, int waitMs);
int GetAlarmTableOne(CDevConfig& config, afk_device_s* device, AlarmTable table, void* cfg, int index, int waitMs);
// Index -1 writes one structure per record, any other index one record.
int SetAlarmTable(CDevConfig& config, afk_device_s* device, AlarmTable table, const void* cfg, int index,
                  int waitMs);

// The gate of the alarm kinds: the alarm configuration right (and, when
// `checkCount`, at least one input or channel) and the current protocol:
// 0, or NET_UNSUPPORTED (logged with `countName` when given).
int AlarmGate(afk_device_s* device, int count, bool checkCount, const char* countName);

// Site alarms of one record: ACC power-off (type 271, with a parameter),
// explosion-proof (272) and RAID event (273).
enum class SiteAlarm : int { AccPowerOff = 271, ExplosionProof = 272, RaidEvent = 273 };
// `cfg` is a _QXDEV_ACC_POWEROFF_CFG for ACC power-off, else a QXDEV_SITE_ALARM_CFG.
int GetSiteAlarm(CDevConfig& config, afk_device_s* device, SiteAlarm kind, void* cfg, int waitMs);
int SetSiteAlarm(CDevConfig& config, afk_device_s* device, SiteAlarm kind, const void* cfg, int waitMs);

// A COM card's signal link: command 78 (type 269) or 79 (type 270).
int GetDevNewConfig_ComCardCfg(CDevConfig& config, afk_device_s* device, int type, __COM_CARD_SIGNAL_LINK_CFG& cfg,
                               int waitMs);
int SetDevNewConfig_ComCardCfg(CDevConfig& config, afk_device_s* device, int type,
                               const __COM_CARD_SIGNAL_LINK_CFG& cfg, int waitMs);

// Panorama switch (type 264) or lost focus (265): 16 channel entries.
int GetChannelSwitchAlarm(CDevConfig& config, afk_device_s* device, int type, __ALARM_PANORAMA_SWITCH_CFG& cfg,
                          int waitMs);
int SetChannelSwitchAlarm(CDevConfig& config, afk_device_s* device, int type, const __ALARM_PANORAMA_SWITCH_CFG& cfg,
                          int waitMs);
// One alarm channel (0-7) of a decoder.
constexpr int kDecoderAlarmChannels = 8;
int GetDevNewConfig_AlmDecCfg(CDevConfig& config, afk_device_s* device, int channel, QX_ALARMDEC_CFG& cfg, int waitMs);
int SetDevNewConfig_AlmDecCfg(CDevConfig& config, afk_device_s* device, int channel, const QX_ALARMDEC_CFG& cfg,
                              int waitMs);

}  // namespace alarmcfg

// The numbered configuration commands from 37 up: the dispatchers that
// check the caller's buffer and channel against the command table and the
// readers and writers of the commands kept in the device's configuration
// blocks. Commands whose structures belong to modules this library does not
// carry yet answer NET_UNSUPPORTED once the common checks have passed.
#pragma once

#include <cstdint>
#include <utility>

#include "netsdk/config/ConfigHost.h"
#include "netsdk/config/TextTransport.h"
#include "netsdk/include/qxnetsdk_config_ex.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDevConfig;

namespace numbered {
// Command 80, the FTP upload settings (configuration block 57): 0 or more,
// or a negative SDK code.
int GetDevNewConfig_FtpCfgEX(CDevConfig& config, afk_device_s* device, QXDEV_FTP_PROTO_CFG_EX& cfg, int waitMs);
int SetDevNewConfig_FtpCfgEX(CDevConfig& config, afk_device_s* device, const QXDEV_FTP_PROTO_CFG_EX* cfg, int waitMs);
// Commands 112 (urgency recording) and 113 (elevator attributes), kept as
// "Key:value" text by the device: 0 or more, or a negative SDK code. A
// write takes only the members the caller's dwSize covers.
int GetDevNewConfig_UrgencyRecordCfg(CDevConfig& config, afk_device_s* device, __DEV_URGENCY_RECORD_CFG& cfg,
                                     int waitMs);
int SetDevNewConfig_UrgencyRecordCfg(CDevConfig& config, afk_device_s* device, const __DEV_URGENCY_RECORD_CFG& cfg,
                                     int waitMs);
int GetElevator(CDevConfig& config, afk_device_s* device, __DEV_ELEVATOR_ATTRI_CFG& cfg, int waitMs);
int SetElevator(CDevConfig& config, afk_device_s* device, const __DEV_ELEVATOR_ATTRI_CFG& cfg, int waitMs);
// Command 101, the wireless router (type 138, "Key:value" text both ways;
// caller text with line ends is refused).
int GetWirelessRouting(CDevConfig& config, afk_device_s* device, QXDEV_WIRELESS_ROUTING_CFG& cfg, int waitMs);
int SetWirelessRouting(CDevConfig& config, afk_device_s* device, const QXDEV_WIRELESS_ROUTING_CFG& cfg, int waitMs);
// The first member of command 98's record: the snapshot upload interval.
constexpr uint32_t kCmdSnapUpload = 98;

// Commands the binary configuration module serves (NumberedConfigBinary.cpp).
constexpr uint32_t kCmdComm = 82;
constexpr uint32_t kCmdBackupFormat = 84;
constexpr uint32_t kCmdWlanList = 88;
constexpr uint32_t kCmdNetShort = 91;
constexpr uint32_t kCmdFlow = 93;
constexpr uint32_t kCmdBitRate = 118;
constexpr uint32_t kCmdSnapshots = 119;
// One structure of such a command (one module's or one channel's for 93
// and 119); 0 for other commands.
uint32_t BinaryRowSize(uint32_t command);
// The read (the caller's buffer zeroed, at least one structure; `returned`
// set on success) and the write: 0 or more, or a negative SDK code.
int ReadBinaryRow(CDevConfig& config, afk_device_s* device, uint32_t command, char* out, uint32_t length,
                  uint32_t* returned, int waitMs);
int WriteBinaryRow(CDevConfig& config, afk_device_s* device, uint32_t command, const char* in, uint32_t length,
                   int waitMs);
// Marks a command-91 structure so that its write leaves the device's mail
// settings alone.
void SetSkipMail(NET_CFG_SHORT& cfg);
}  // namespace numbered

class CNumberedConfig {
public:
    // `text` carries the commands whose device side is the text protocol;
    // without it they answer NET_UNSUPPORTED.
    CNumberedConfig(IDevConfigHost& host, CDevConfig& config, TextConfigTransport text = {})
        : m_host(host), m_config(config), m_text(std::move(text))
    {
    }

    // The read: 0 or more with `returned` the bytes delivered, or a negative
    // SDK code.
    int GetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t length,
                        uint32_t* returned, int waitMs);
    // The write: 0 or more, or a negative SDK code.
    int SetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t length,
                        int waitMs);

    // Sizes of caller structures that have their device block's layout.
    static constexpr uint32_t kRtspSize = sizeof(QXDEV_RTSP_CFG);
    static constexpr uint32_t kIpv6Size = sizeof(QXDEV_IPV6_CFG);
    static constexpr uint32_t kSnapUploadSize = sizeof(tagQXDEV_SNAP_UPLOAD_CFG);
    static constexpr uint32_t kMachineSize = sizeof(__QXDEV_MACHINE_CFG);
    static constexpr uint32_t kNotServed = 0x80000017u;

    struct Row;

private:
    int Read(const Row& row, afk_device_s* device, int channel, char* buffer, uint32_t length, uint32_t* returned,
             int waitMs);
    int Write(const Row& row, afk_device_s* device, int channel, const char* buffer, uint32_t length, int waitMs);
    int ReadPerInput(const Row& row, afk_device_s* device, int channel, char* out, uint32_t length,
                     uint32_t* returned, int waitMs);
    int WritePerInput(const Row& row, afk_device_s* device, int channel, const char* in, uint32_t length,
                      int waitMs);
    // Command 52 both ways (`returned` null for the write).
    int DecoderAlarms(const Row& row, afk_device_s* device, int channel, char* buffer, uint32_t length,
                      uint32_t* returned, int waitMs);
    bool AbilityGate(const Row& row, afk_device_s* device, int waitMs);

    IDevConfigHost& m_host;
    CDevConfig& m_config;
    TextConfigTransport m_text;
};

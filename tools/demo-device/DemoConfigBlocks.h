// Block images of the demo device's configuration that concerns the device
// as a whole: the general block (0), preview (12), encode power (16),
// maintenance (18), the video matrix text (30/1), the strategy texts (42,
// 133), the encode abilities (210/0, 210/1), the version, serial and type
// texts (system information 8, 7, 11) and the video-standards text request.
// Installed by tests on a device whose configuration services are in place:
//     talvo::demo::installDeviceBlockImages(dev, services);
#pragma once

#include <string>

#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoStateServices.h"

namespace talvo::demo {

void installDeviceBlockImages(DemoDevice& device, ConfigServices& services);

// The network configuration: the basic block (2), the PPPoE and domain-host
// texts (13, 14; their first four bytes the value that travels in the
// header), the mail text (11), the card list (39/0), the interface states
// (39/1; a write names the default card) and the DHCP list (35), with the
// abilities that announce the card lists. Two cards, eth0 and eth1.
void installNetworkBlockImages(ConfigServices& services);
inline constexpr const char* kDemoCardList =
    "eth0::192.168.1.108::255.255.255.0::192.168.1.1::00:11:22:33:44:55::bond::Auto::100Mbps&&"
    "eth1::10.1.0.5::255.255.0.0::10.1.0.1::00:11:22:33:44:56::balance::Full::1000Mbps";
inline constexpr const char* kDemoInterfaceStates = "eth0,0,1,00:11:22:33:44:55::eth1,1,1,00:11:22:33:44:56&&eth0";
inline constexpr const char* kDemoDhcpList = "eth0::0&&eth1::1";
inline constexpr const char* kDemoMailText =
    "mail.example:25&&ops@example&&&&&&nvr@example&&mailer&&mail-pass&&Alarm&&&&";
// The basic network block: host name "demo-nvr", card 192.168.1.108/24 via
// 192.168.1.1, servers and ports set; the bytes the client does not read
// carry marks of their own.
std::string demoNetworkBlock();

// The serial lines: the decoder protocol list ("PELCOD", "PELCOP" and a name
// of 20 characters), the serial-port functions (mask 0x16: functions 1, 2
// and 4 of five names), the sixteen decoders (block 5; channel 0 at 9600
// baud, channel 1 at 14400, a rate outside the baud table, channel 2 at
// 300), the first port (block 1, function 4 at 115200 baud) and three further
// ports (block 152: functions 1, 2, 4); four serial ports in the attributes.
void installSerialBlockImages(ConfigServices& services);
std::string demoDecoderBlock();
std::string demoPortBlock();
std::string demoMorePortsBlock();
inline constexpr uint32_t kDemoFunctionMask = 0x16;

// The network services: two dynamic-DNS servers with keep-alive periods
// (140), the URL text (36), the FTP block (37; enabled, 10.0.0.21:21,
// directory "/uploads", channel 0's Monday period 08:00-18:30 with its first
// flag), active registration with a long and a short server address (241)
// and the sniffer block (15), with the abilities they need (registration,
// sniffer, storage kinds FTP and DISK). Bytes the client does not read carry
// marks of their own.
void installNetworkServiceImages(ConfigServices& services);
inline constexpr const char* kDemoDdnsText =
    "1&&1&&QuickDDNS&&ddns.example&&80&&cam1.example&&ddns-user&&ddns-pw&&x&&600::"
    "2&&0&&NO-IP&&dynupdate.example&&8245&&cam2.example&&u2&&p2&&e2&&300";
inline constexpr const char* kDemoUrlText = "1::2::10.0.0.1::80::3::a::b::::::c";
inline constexpr const char* kDemoRegisterText =
    "registration-server-one.example.net::7000&&10.0.0.2::7001||1|dev01";
std::string demoFtpBlock();
std::string demoSnifferBlock();

// The wireless and mobile links: a wireless card (system information 18),
// the joined network (block 131/0: "demo-wlan", key format 1, keys "k1" and
// "k2"), three networks seen (135) and the mobile link's text (131/1) with
// its network-kind ability (3G, one link).
void installWirelessImages(ConfigServices& services);
std::string demoWlanBlock();
std::string demoNetworksBlock();
// Alarms of the one-block-per-kind form: the blocks of types 250-259 and
// 263 (marks everywhere the client does not read, linkage switches 0 or 1,
// every mask with bits above 15 set) and zeroed schedules for four alarm
// inputs and four channels (type 125, kinds 2 to 6).
void installAlarmImages(ConfigServices& services);
// One alarm block as installed.
std::string demoAlarmBlock(int type);

// Camera options (block 38): one 128-byte record per channel filled with
// 0xA5, the exposure speed 10 + channel, mirror on, byte 5 0x13 (iris bit 0,
// bit 4 and a device bit 1), signal format 2, exposure values 1.5 and -0.25,
// sunrise hour 6, night exposure value 2.0, external sync 0x1234, the word
// at 70 0x5678 and byte 72 0x77.
std::string demoCameraBlock(int channels);
void installCameraImages(ConfigServices& services, int channels);

// Custom titles (block 44): one 920-byte record per channel filled with
// 0xA5; item i of channel c (at 184 + 92 i) has the colours 0x10203040 + c
// and 0xAABBCCDD, the rectangle (10 i, -5, 100 + i, 200), preview blend 1,
// encode blend 0 and the UTF-8 text "Tür c.i" padded with NULs.
std::string demoOsdBlock(int channels);
void installOsdImages(ConfigServices& services, int channels);

// Privacy covers (block 34, parameter channel + 1): head byte 0 channel + 1,
// byte 1 the cover count, bytes 2-31 the marks 0x40 + i; cover i has the
// rectangle (10 i + channel, 20, 300, 400), colour 0x11223344, type 2,
// encode blend 1, preview blend 0 and 0xA5 in its bytes 23-51. Channel c
// has c % 3 + 1 covers.
std::string demoCoverBlock(int channel, int covers);
void installCoverImages(ConfigServices& services, int channels);

// The watermark text (block 29/0) of `channels` channels: channel c's item
// "c+1::c+5::1::key::mark", text marks ("mark-c", key 1) on even channels,
// data marks ("DATA-c", key 2) on odd ones; installing it also makes system
// information 17 offer watermarks.
std::string demoWatermarkText(int channels);
void installWatermarkImages(ConfigServices& services, int channels);

// Inter-video platform blocks (block 190, parameter the kind): kinds 4, 10
// and 51 of 500, 148 and 256 bytes counting up from the kind; kind 11 of
// 1212 bytes filled with 0xA5: switches 1 and 0, number 0x0102, server
// 10.0.0.190 port 8190, texts "platform-id" (15 bytes), "device-id" (31),
// entry k switched on for odd k with the text "alarm k", and "text-3",
// "text-4", each padded with NULs.
std::string demoInterVideoBlock(int kind);
void installInterVideoImages(ConfigServices& services);

// The user channel (0xA6): the rights (two of them named short, as devices
// do), two groups and two users carrying the seventh field; every account
// operation answered with status 0 (`operationStatus` changes one).
void installUserImages(StateServices& states);
void setOperationStatus(StateServices& states, uint8_t request, uint8_t status);
inline constexpr const char* kDemoRights = "1:GeneralConf:general&&2:NetConf:network&&3:ComConfig:serial";
inline constexpr const char* kDemoGroups = "1:admin:1,2,3:administrators&&2:user:1:operators";
inline constexpr const char* kDemoUsers = "1:admin:adm-pass:1:1,2,3:boss:1&&2:guest:gst-pass:2:1:visitor:0";
inline constexpr const char* kDemoMobileText =
    "iEnable:1\r\niSimStat:2\r\nTypeMask:7\r\niNetType:3\r\nszAPN:internet.example\r\nszDialNum:*99#\r\n"
    "szUserName:mobile-user\r\nszPWD:mobile-pw\r\niAccessStat:1\r\nszDevIP:10.64.0.2\r\n"
    "szSubNetMask:255.255.255.0\r\nszGateWay:10.64.0.1\r\niKeepLive:30\r\n"
    "TimeSection:1 00:00:00-23:59:59\r\nTimeSection:0 00:00:00-00:00:00\r\nTimeSection:0 00:00:00-00:00:00\r\n"
    "TimeSection:0 00:00:00-00:00:00\r\nTimeSection:0 00:00:00-00:00:00\r\nTimeSection:0 00:00:00-00:00:00\r\n"
    "TimeSection:1 08:00:00-12:30:00\r\nActivate:True\r\nszIdentify:nvr-7\r\nszPhyCardNo:8986001\r\n"
    "szPinShow:1\r\nszPinEn:0\r\nszPinCount:3\r\nszPinNO:1234\r\n\r\n";

// The text the device answers to the video-standards request.
inline constexpr const char* kDemoVideoStandards = "SupportItem:PAL\r\nSupportItem:NTSC\r\n";
// The device's answer to the video-standards request `request` naming
// `items` ("SupportItem:" lines).
std::string videoStandardsAnswer(const std::string& request, const std::string& items);

}  // namespace talvo::demo

// Media sub-connection sessions: where a live view, playback, download or
// talk connects and under which connection id, and the addresses a multicast
// or UDP login uses. CDevConfigEx (CoreModules.h) reaches them; this header
// holds the layout of the sub-connection addresses inside the device's
// description (DeviceInfo::Description) and the names of the device object's
// items the sessions use.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstddef>
#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace qxsession {

// The device object's items by what the sessions make of them.
// The byte placed in the top 8 bits of a sub-connection id: the device's
// login count, which changes with every re-login.
constexpr DeviceInfo kConnectionTag = DeviceInfo::ReloginCount;
// Where the multicast addresses come from: -1 not yet probed, 0 the network
// block of the binary configuration, 1 the "Multicast" configuration by name.
constexpr DeviceInfo kMulticastSource = DeviceInfo::CoreValue50;
// The client's registration listening point (RegistrationPoint below).
constexpr DeviceInfo kRegistrationPoint = DeviceInfo::RegistrationRecord;

constexpr int kMulticastUnprobed = -1;
constexpr int kMulticastFromNetworkBlock = 0;
constexpr int kMulticastFromConfigByName = 1;

// The network block of a multicast or UDP login cannot be read.
constexpr uint32_t kNetworkConfigUnread = 0x80000024u;

// Devices from this protocol version on are asked for their sessions.
constexpr int kSessionQueryVersion = 6;

// The registration record (68 bytes): the listening address text and port.
struct RegistrationPoint {
    char szAddress[16];
    int32_t nPort;
    uint8_t reserved[48];
};
static_assert(sizeof(RegistrationPoint) == 68, "RegistrationPoint layout");

// One multicast or UDP address of the description.
struct SessionAddress {
    char szAddress[32];
    uint32_t nPort;
};
static_assert(sizeof(SessionAddress) == 36, "SessionAddress layout");

struct SessionChannel {
    SessionAddress main;
    SessionAddress extra;
};
static_assert(sizeof(SessionChannel) == 72, "SessionChannel layout");

// The channels whose multicast addresses the description keeps: what its
// 18504 bytes hold behind the connection kind and the local address.
constexpr int kDescriptionChannels = 254;

// The device's description as the sessions read it: the core's connection
// kind and local address text first, then the UDP address and the multicast
// address of each channel's two streams.
struct SessionDescription {
    ConnectionKind connectionKind;
    char text[128];
    SessionAddress udp;
    SessionChannel channels[kDescriptionChannels];
    uint8_t reserved[48];
};
static_assert(sizeof(SessionDescription) == sizeof(afk_login_device_type), "SessionDescription layout");
static_assert(offsetof(SessionDescription, text) == offsetof(afk_login_device_type, text), "SessionDescription layout");
static_assert(offsetof(SessionDescription, udp) == 132, "SessionDescription layout");
static_assert(offsetof(SessionDescription, channels) == 168, "SessionDescription layout");

// The device's network block (binary configuration type 2, 88 bytes): the
// offsets the sessions read; addresses in network order, ports little-endian.
constexpr int kNetworkBlockType = 2;
constexpr int kNetworkBlockSize = 88;
constexpr std::size_t kNetworkAddressAt = 24;
constexpr std::size_t kNetworkUdpPortAt = 72;
constexpr std::size_t kNetworkMulticastAddressAt = 76;
constexpr std::size_t kNetworkMulticastPortAt = 80;

// The device's ability masks (function information 26, 2048 bytes): the
// value at byte 200, the "Multicast" row, is non-zero when the device keeps
// its multicast table by name.
constexpr int kAbilityRecordType = 26;
constexpr int kAbilityRecordSize = 2048;
constexpr std::size_t kAbilityMulticastByNameAt = 200;

}  // namespace qxsession

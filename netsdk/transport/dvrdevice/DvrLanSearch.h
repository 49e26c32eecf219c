// Finding and changing devices on the local network: a search request by
// UDP broadcast (to 255.255.255.255) and by IP multicast (239.255.255.251),
// a search addressed to one known address, and the requests that change a
// found device's network settings. Every answer datagram goes to the
// caller's callbacks as it came: these datagrams are unauthenticated, and
// the caller reads them as untrusted input.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>

#include "netsdk/transport/Net/Broadcast.h"
#include "netsdk/transport/Net/DatagramReserve.h"

class CMulticastSocket;

using afk_lan_block_callback = int (*)(unsigned char* data, int length, void* user);

struct afk_search_handle {
    CBroadcast* broadcast;
    CMulticastSocket* multicast;
};

namespace DvrLan {
constexpr const char* kGroup = "239.255.255.251";
constexpr int kReserve = 204800;
// The addressed search is built in a 1024-byte buffer: 992 bytes of text.
constexpr int kMaxAddressedRequest = 992;
}  // namespace DvrLan

void* _start_search_device(BroadcastPacketCallback answer, void* user, char* localAddress, afk_search_deviceInfo* info,
                           int* error);
int _stop_search_device(long handle);
void* _start_modify_device(BroadcastPacketCallback answer, void* user, char* localAddress, afk_modify_devive_info* info,
                           int* error);
int _stop_modify_device(long handle);
void* _start_search_devicebyips(afk_search_deviceInfo* info, char* targetAddress, char* localAddress, int* error);
int _stop_search_devicebyips(long socket);

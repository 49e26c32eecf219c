// The LAN device search of the extended configuration module: one search
// request by UDP broadcast and one by multicast, sent by the device engine,
// and every answer datagram decoded into one DEVICE_NET_INFO_EX per device
// address for the caller's callback. Answers come in the old binary form
// (0xB3) or as a "QXIP" block carrying "client.notifyDevInfo". One search
// runs at a time per module; a new start stops the running one.
//
// Datagrams are unauthenticated input from the local network: every length
// field is checked against the datagram before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_lansearch.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

// What a search needs of the SDK: the engine's operations and network
// instance, and the ports of the device-search settings.
struct LanSearchEngine {
    afk_prob_ops* ops = nullptr;
    long engine = 0;
    uint16_t broadcastLocalPort = 5050;
    uint16_t broadcastPort = 5050;
    uint16_t multicastPort = 37810;
};

class CLanSearch {
public:
    CLanSearch() = default;
    ~CLanSearch();
    CLanSearch(const CLanSearch&) = delete;
    CLanSearch& operator=(const CLanSearch&) = delete;

    // The search handle, or 0 with the failure's code in `error`.
    LLONG StartSearchDevice(fSearchDevicesCB callback, void* userData, char* localAddress,
                            const LanSearchEngine& engine, int* error);
    // 1, or NET_INVALID_HANDLE when the handle is not the running search.
    int StopSearchDevice(LLONG handle);
    // Stops the running search, if any.
    void StopRunning();
    // Decodes one received datagram for the stored callback.
    int OnSearchDevice(const unsigned char* data, unsigned length);

    // The engine's receive callbacks (broadcast, multicast); `user` is the module.
    static int cbStartSearchDevice(void* socket, unsigned char* data, unsigned length, void* extra, void* user);
    static int cbStartSearchDevice_MU(unsigned char* data, int length, void* user);

    // The results one datagram holds, each handed to `emit` in order.
    static void DecodeDatagram(const unsigned char* data, std::size_t length,
                               const std::function<void(DEVICE_NET_INFO_EX&)>& emit);

    // The search request text of the multicast form.
    static const char* RequestText();

private:
    std::mutex m_lock;
    LLONG m_handle = 0;
    fSearchDevicesCB m_callback = nullptr;
    void* m_user = nullptr;
    afk_prob_ops* m_ops = nullptr;
};

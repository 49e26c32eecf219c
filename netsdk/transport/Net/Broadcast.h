// Broadcast side of the LAN device search: sends to 255.255.255.255 and
// hands every answer packet, header included, to its owner.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <vector>

#include "netsdk/transport/Net/DatagramReserve.h"
#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CBroadcast;

class CBroadcast : public NET_TOOL::TPBroadcast, public CDatagramListener, public CDatagramReserve {
public:
    explicit CBroadcast(long engine);
    ~CBroadcast() override;

    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    int onDealData(long engine, int fd, unsigned char* buffer, int length);

    // CreateRecvBuf: CDatagramReserve.
    void SetCallBack(BroadcastPacketCallback callback, void* user);
    // Bound to localIp:localPort, sending to 255.255.255.255:port; 1 or -1.
    int ConnectHost(const char* localIp, int localPort, int port);
    int WriteData(char* data, int length);
    void Disconnect() { Close(); }

    // Packet length: 32 + u32 at bytes 4-7 + byte 2 + u16 at bytes 20-21.
    int GetData(unsigned char* out, int limit);

private:
    void frameDatagram(const unsigned char* data, int length);

    BroadcastPacketCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::vector<unsigned char> m_packet;
};

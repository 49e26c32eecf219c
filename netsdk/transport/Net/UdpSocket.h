// Device sockets over UDP: the UDP sub-connection (CUdpSocket), the multicast
// member (CMulticastSocket, MulticastSocket.h) and the broadcast sender
// (CBroadcast, Broadcast.h). Each copies datagrams into a reserve buffer of
// its own, cuts protocol blocks there and calls its owner's callbacks (the
// block layout and the reserve: DatagramReserve.h).
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include "netsdk/transport/Net/DatagramReserve.h"
#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"

class CUdpSocket : public NET_TOOL::TPUDPClient, public CDatagramListener, public CDeviceBlockReceiver {
public:
    explicit CUdpSocket(long engine);
    ~CUdpSocket() override;

    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    // Alternative receive path: puts numbered blocks in order before delivery.
    int onDealData(long engine, int fd, unsigned char* buffer, int length);

    // CreateRecvBuf, SetCallBack and the copying GetData: CDeviceBlockReceiver.
    int ConnectHost(const char* ip, int port, int unused);
    int ConnectHost(const char* localIp, int localPort, const char* ip, int port, int unused);
    // 0 queued, -1 no data, -3 queue full.
    int WriteData(char* data, int length);
    void Disconnect() { Close(); }
    int SetProxyInfo(void*) { return 1; }
    void GetSockLocalAddr(char* ip, int& port) { GetSocketBindInfo(ip, port); }
};

// Multicast member of the device protocol: joins a group, frames the blocks
// of each datagram (see UdpSocket.h) and hands them to its owner, prefix
// stripped.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <vector>

#include "netsdk/transport/Net/UdpSocket.h"

class CMulticastSocket : public NET_TOOL::TPMulticastClient,
                         public CDatagramListener,
                         public CDeviceBlockReceiver {
public:
    explicit CMulticastSocket(long engine);
    ~CMulticastSocket() override;

    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    int onDealData(long engine, int fd, unsigned char* buffer, int length);

    // CreateRecvBuf, SetCallBack and the copying GetData: CDeviceBlockReceiver.
    // Joins `group` and binds its port (a local port 0 binds the group's port).
    int ConnectHost(const char* group, int port, int unused);
    int ConnectHost(const char* localIp, int localPort, const char* group, int port, int unused);
    int WriteData(char* data, int length);
    void Disconnect() { Close(); }
    int SetProxyInfo(void*) { return 1; }

private:
    // Copies one datagram into the reserve and delivers every block of it.
    void frameDatagram(const unsigned char* data, int length, bool ordered);

    std::vector<unsigned char> m_block;
};

// Multicast member of the device protocol: joins a group, frames the blocks
// of each datagram (see UdpSocket.h) and hands them to its owner, prefix
// stripped.
#pragma once

#include <vector>

#include "netsdk/transport/Net/UdpSocket.h"

class CMulticastSocket : public NET_TOOL::TPMulticastClient, public NET_TOOL::ITPListener {
public:
    explicit CMulticastSocket(long engine);
    ~CMulticastSocket() override;

    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    int onDealData(long engine, int fd, unsigned char* buffer, int length);
    int onSendDataAck(long, int, int) override { return 1; }
    int onConnect(long, int, const char*, int) { return 1; }
    int onAccept(long, int, const char*, int, int) override { return 1; }
    int onClose(long, int) { return 1; }
    int onDisconnect(long, int) override { return 1; }
    int onReconnect(long, int) override { return 1; }

    int CreateRecvBuf(unsigned int size);
    void SetCallBack(UdpBlockCallback first, UdpBlockCallback second, void* user);
    // Joins `group` and binds its port (a local port 0 binds the group's port).
    int ConnectHost(const char* group, int port, int unused);
    int ConnectHost(const char* localIp, int localPort, const char* group, int port, int unused);
    int WriteData(char* data, int length);
    void Disconnect() { Close(); }
    int SetProxyInfo(void*) { return 1; }

    int GetData(unsigned char* out, int limit);

private:
    // Copies one datagram into the reserve and delivers every block of it.
    void frameDatagram(const unsigned char* data, int length, bool ordered);
    void deliver(unsigned char* packet, int length);

    UdpBlockCallback m_first = nullptr;
    UdpBlockCallback m_second = nullptr;
    void* m_user = nullptr;
    int m_validBytes = 0;
    int m_readOffset = 0;
    unsigned char* m_reserve = nullptr;
    unsigned int m_reserveSize = 0;
    QXTools::CReadWriteMutex m_bufferLock;
    QXTools::CReadWriteMutex m_callbackLock;
    std::vector<unsigned char> m_block;
};

// Device sockets over UDP: the UDP sub-connection (CUdpSocket), the multicast
// member (CMulticastSocket, MulticastSocket.h) and the broadcast sender
// (CBroadcast, Broadcast.h). Each copies datagrams into a reserve buffer of
// its own, cuts protocol blocks there and calls its owner's callbacks.
//
// Blocks of the UDP and multicast sockets: an 8-byte prefix (bytes 4-5: the
// sequence index, 0 = not numbered), the 32-byte packet header (extension
// length at header bytes 4-7, so block bytes 12-15), the extension. A block
// whose bytes 4-7 read "QXIP" has no prefix: it is a 32-byte header with its
// length at bytes 16-19, followed by that many bytes. Consumers always get
// the packet from its header on: prefix stripped, "QXIP" blocks as they are.
#pragma once

#include <cstdint>

#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"

using UdpBlockCallback = int (*)(unsigned char* data, int length, void* user);

namespace NetDeviceBlock {

// Blocks whose header plus extension reach this size are refused.
constexpr uint32_t kMaxBlock = 51200;

struct Cut {
    uint32_t skip = 0;    // bytes of the block in the buffer (prefix included)
    uint32_t packet = 0;  // bytes handed to consumers (header + extension)
    bool qxip = false;
};

// Reads the block at p (avail bytes). 1: complete block in cut; 0: incomplete;
// -1: over-long (the stream cannot be trusted).
int cutBlock(const unsigned char* p, uint32_t avail, Cut& cut);

}  // namespace NetDeviceBlock

class CUdpSocket : public NET_TOOL::TPUDPClient, public NET_TOOL::ITPListener {
public:
    explicit CUdpSocket(long engine);
    ~CUdpSocket() override;

    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    // Alternative receive path: puts numbered blocks in order before delivery.
    int onDealData(long engine, int fd, unsigned char* buffer, int length);
    int onSendDataAck(long, int, int) override { return 1; }
    int onConnect(long, int, const char*, int) { return 1; }
    int onClose(long, int) { return 1; }
    int onDisconnect(long, int) override { return 1; }
    int onReconnect(long, int) override { return 1; }
    int onAccept(long, int, const char*, int, int) override { return 1; }

    // -1 when size is 0, a reserve exists or memory runs out; else 1.
    int CreateRecvBuf(unsigned int size);
    // The first callback gets every block, the second (statistics) too, first.
    void SetCallBack(UdpBlockCallback first, UdpBlockCallback second, void* user);
    int ConnectHost(const char* ip, int port, int unused);
    int ConnectHost(const char* localIp, int localPort, const char* ip, int port, int unused);
    // 0 queued, -1 no data, -3 queue full.
    int WriteData(char* data, int length);
    void Disconnect() { Close(); }
    int SetProxyInfo(void*) { return 1; }
    void GetSockLocalAddr(char* ip, int& port) { GetSocketBindInfo(ip, port); }

    // Copying framing: one block copied to out (8-byte prefix first, zeros for
    // a "QXIP" block), its prefixed size as the result, or 0.
    int GetData(unsigned char* out, int limit);

protected:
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
};

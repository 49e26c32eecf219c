// UDP sockets of the transport, served by the poll engine: a plain UDP socket
// with an ordering queue for numbered packets, a multicast member and a
// broadcast sender.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>
#include <deque>
#include <list>

#include "netsdk/transport/TPLayer_Select/TPObject.h"

namespace NET_TOOL {

struct __SF_UDP_PACKET {
    unsigned char* data = nullptr;  // owned, freed with the packet (delete[])
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint32_t index = 0;  // 1 to 65535
};

// Puts numbered packets back in order. Indexes are 16-bit sequence numbers
// compared within a window of 8192.
struct __SF_UDP_SORTQUEUE {
    uint32_t lastIndex = 0;
    uint32_t expectedIndex = 0;
    std::list<__SF_UDP_PACKET*> packets;

    __SF_UDP_SORTQUEUE() = default;
    ~__SF_UDP_SORTQUEUE();
    __SF_UDP_SORTQUEUE(const __SF_UDP_SORTQUEUE&) = delete;
    __SF_UDP_SORTQUEUE& operator=(const __SF_UDP_SORTQUEUE&) = delete;
};

void FreeUdpPacket(__SF_UDP_PACKET* packet);

class TPUDPClient : public TPObject, public IIODriver {
public:
    TPUDPClient(long engine, int receiveBufferSize, ITPListener* listener);
    ~TPUDPClient() override;

    virtual int Close();
    // A null ip: the peer is learnt from the first datagram. An ip that is
    // not a dotted IPv4 address is refused (-1).
    virtual int Connect(const char* ip, int port);
    virtual int Connect(const char* localIp, int localPort, const char* ip, int port);
    // 0, or -3 when the queue is full.
    virtual int Send(int identifier, QXTools::CReferableObj<CAutoBuffer> data);

    void GatherSocket(pollfd* fds, unsigned int& count) override;
    int ProcessSocket(fd_set& readSet, fd_set& writeSet, int threadIndex) override;

    // 1 newer (appended), 0 older (inserted), -1 duplicate of the newest (not
    // taken: the caller frees it).
    static int PushPacket(__SF_UDP_PACKET* packet, __SF_UDP_SORTQUEUE* queue);
    // The next packet in order, or null (see the ordering rules).
    static __SF_UDP_PACKET* PopPacket(__SF_UDP_SORTQUEUE* queue);

    uint32_t GetRemoteAddr() const { return m_remoteAddr; }
    uint16_t GetRemotePortHost() const;
    // Datagrams dropped because they came from another sender than the peer.
    unsigned ForeignDatagrams() const { return m_foreign; }

protected:
    int openAndRegister();
    void clearQueue();

    std::deque<__TP_DATA_ROW*> m_queue;
    QXTools::CReadWriteMutex m_queueLock;
    bool m_writeInterest = false;
    int m_kept = 0;
    int m_bufferSize;
    unsigned char* m_buffer = nullptr;
    __SF_UDP_SORTQUEUE m_sortQueue;
    // A plain UDP socket talks to one peer and takes datagrams from it only
    // (learnt from the first datagram when Connect had no address). Multicast
    // and broadcast sockets hear every sender.
    bool m_peerOnly = true;
    bool m_peerLearnt = false;
    unsigned m_foreign = 0;
};

class TPMulticastClient : public TPUDPClient {
public:
    TPMulticastClient(long engine, int receiveBufferSize, ITPListener* listener);
    ~TPMulticastClient() override;

    int Close() override;
    // Joins `group` on the local address (any interface when none) and binds
    // the group's port (or the local port when one was given).
    int Connect(const char* group, int port) override;
    int Connect(const char* localIp, int localPort, const char* group, int port) override;

protected:
    int m_spareFd = -1;
    bool m_joined = false;
};

class TPBroadcast : public TPUDPClient {
public:
    TPBroadcast(ITPListener* listener, long engine);
    ~TPBroadcast() override;

    // 1 on success, -1 on failure. A null ip sends to 255.255.255.255.
    int Connect(const char* ip, int port) override;
    int Connect(const char* localIp, int localPort, const char* ip, int port) override;
};

}  // namespace NET_TOOL

// CPtcp: the socket-like face of a phony-TCP stream. Bind it to an open UDP
// socket, then connect (active end) or listen (passive end) towards the
// peer's address, then send, writev and recv whole packets; IPtcpNotify tells
// when the stream opens, becomes readable or writable, or breaks.
//
// Behind it, CPhonyTcpTransport owns the engine, writes its datagrams to the
// socket and is fed received datagrams by the shared worker pool and ticks by
// the shared timer (PhonyTcpThread.h). Callbacks arrive on those threads and
// must not close their own stream.
#pragma once

#include <sys/uio.h>

#include "base/Memory/Packet.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/tou/PTCP/PhonyTcp.h"
#include "p2p/tou/PTCP/PhonyTcpThread.h"

namespace Talvo {
namespace NATTraver {
class Address;
class Socket;
}  // namespace NATTraver

namespace Tou {

// The user of a stream (the proxy channel).
class IPtcpNotify {
public:
    virtual void onConnect(int code) = 0;
    virtual void onException(int code) = 0;
    virtual void onClose() = 0;  // never called by the stream itself
    virtual void onReadEnable() = 0;
    virtual void onWriteEnable() = 0;
    virtual ~IPtcpNotify() = default;
};

// An optional parameter of send; not used.
struct PtcpSendParam {
    int reserved = 0;
};

// Options of setsockopt / getsockopt (the value is one int).
enum PtcpSockOpt {
    PtcpSockOptSendBuf = 0,      // engine send buffer size
    PtcpSockOptSysSendBuf = 1,   // the UDP socket's SO_SNDBUF (set only)
    PtcpSockOptRecvBuf = 2,      // engine receive buffer size
    PtcpSockOptSysRecvBuf = 3,   // the UDP socket's SO_RCVBUF (set only)
    PtcpSockOptNoDelay = 4,
    PtcpSockOptAckDelay = 5,     // ms
    PtcpSockOptSendFree = 6,     // get only: free space of the send buffer
    PtcpSockOptRecvWaiting = 7,  // get only: bytes waiting to be received
    PtcpSockOptPacketMode = 8,   // set only: accepted, no effect
};

class CPhonyTcpTransport;

// Drains the stream's socket on a pool worker and ticks its engine.
class CRecvTimer {
public:
    CRecvTimer(CPhonyTcpTransport* transport, int threads);

    // Attaches the receive job to the pool and the tick to the timer (once).
    void startTimer();
    // Detaches both, waiting for a pass or tick in progress.
    void stopTimer();
    // The pool job: hands every waiting datagram to the engine. False (the
    // job ends) when the engine refused one and the stream broke.
    bool recvData();

private:
    CPhonyTcpTransport* m_transport;
    int m_threads;
    bool m_started = false;
};

class CPhonyTcpTransport : public IPhonyTcpNotify {
public:
    // Largest datagram read from the socket: larger than any UDP payload, so
    // nothing is ever cut (a packet cut to a smaller buffer reached the
    // engine as corrupt data, taken in as a whole packet).
    static constexpr unsigned kRecvDatagramSize = 65536;

    CPhonyTcpTransport(IPtcpNotify* user, int threads);
    ~CPhonyTcpTransport() override;
    CPhonyTcpTransport(const CPhonyTcpTransport&) = delete;
    CPhonyTcpTransport& operator=(const CPhonyTcpTransport&) = delete;

    int bind(int fd);
    int listen(const char* ip, int port);
    int connect(const char* ip, int port);
    int send(CPacket& packet, PtcpSendParam* param);
    int writev(CPacket* packets, int* count);
    int recv(CPacket& packet);
    int setsockopt(int option, const void* value, int length);
    int getsockopt(int option, void* value, int length);
    // Detaches from the threads, sends the acknowledgement the engine still
    // owes the peer and deletes the transport.
    void Close();

    void OnTcpOpen(CPhonyTcp* tcp) override;
    void OnTcpReadable(CPhonyTcp* tcp) override;
    void OnTcpWriteable(CPhonyTcp* tcp) override;
    void OnTcpClosed(CPhonyTcp* tcp, unsigned error) override;
    // One gather send on the connected socket. Would-block, no buffer space
    // and transient network errors (refused, unreachable, interrupted) count
    // as loss: WritePacketOk, the engine resends. Errors that no resend can
    // cure (bad descriptor, too large, not connected) give WritePacketFailed.
    int TcpWritePacket(CPhonyTcp* tcp, iovec* iov, int count) override;

    void handleTimeout(unsigned long long now);

    CPhonyTcp* engine() { return m_engine; }

private:
    friend class CRecvTimer;
    int start(const char* ip, int port, bool active);

    int m_fd = -1;
    IPtcpNotify* m_user;
    CPhonyTcp* m_engine;
    Memory::TSharedPtr<NATTraver::Socket>* m_socket = nullptr;
    NATTraver::Address* m_peer = nullptr;
    CRecvTimer* m_recvTimer;
};

class CPtcp {
public:
    CPtcp(IPtcpNotify* user, int threads);
    // Closes a transport that close() has not closed.
    virtual ~CPtcp();
    CPtcp(const CPtcp&) = delete;
    CPtcp& operator=(const CPtcp&) = delete;

    // Uses the open UDP socket fd (not owned). -1 when fd is not a socket.
    int bind(int fd);
    // Passive or active start towards the peer; -1 for a null or unparsable
    // ip, a port outside 1..65535, no bound socket, or a failed start.
    int listen(const char* ip, int port);
    int connect(const char* ip, int port);
    int send(CPacket& packet, PtcpSendParam* param = nullptr);
    int writev(CPacket* packets, int* count);
    int recv(CPacket& packet);
    int setsockopt(int option, const void* value, int length);
    int getsockopt(int option, void* value, int length);
    // Stops the stream, destroys the transport and this object (made with
    // new); the pointer must not be used afterwards.
    void close();

    // The engine, for statistics.
    CPhonyTcp* engine();
    // Liveness on the streams' clock: ms since the last datagram from the
    // peer, and ms that sent bytes have waited unanswered (0: none waiting).
    // 0 for a closed stream.
    int silentMs();
    int unansweredMs();

private:
    CPhonyTcpTransport** m_cell;
};

}  // namespace Tou
}  // namespace Talvo

// TCP connection and listening socket of the transport, served by the poll
// engine. The client connects within a time-out, receives into a buffer that
// its listener parses in place, writes queued rows in order, sends a
// keep-life packet at a fixed interval, declares a silent connection lost and,
// when asked to, re-establishes a lost connection step by step from a
// periodic heartbeat.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <atomic>
#include <deque>

#include "netsdk/transport/TPLayer_Select/TPObject.h"

namespace NET_TOOL {

class TPTCPClient : public TPObject, public IIODriver {
public:
    TPTCPClient(long engine, int receiveBufferSize, ITPListener* listener);
    ~TPTCPClient() override;

    // Closes for good: no reconnection. Rows still queued are written first,
    // for at most the close-flush limit (kCloseFlushMs unless set), before
    // the descriptor is closed.
    virtual int Close();
    // 0 when the connection was established within timeoutMs, -1 otherwise
    // (refused, unreachable, or still under way at the time-out).
    virtual int Connect(const char* host, int port, int timeoutMs);
    virtual int Connect(const char* localIp, int localPort, const char* host, int port, int timeoutMs);
    // Adopts a connected descriptor (accepted by a listening socket).
    virtual int SetSocket(unsigned int fd, const char* ip, int port, bool locked, int lockedIndex);
    // Queues one row: 0, -2 when not connected, -3 when the queue is full.
    virtual int Send(int identifier, QXTools::CReferableObj<CAutoBuffer> data);
    virtual int SetKeepLifePacket(unsigned char* data, int length, unsigned int intervalS, unsigned int timeoutS);
    virtual int Heartbeat();
    virtual int ConnectSubConn();
    virtual void closeSocket();

    void GatherSocket(pollfd* fds, unsigned int& count) override;
    int ProcessSocket(fd_set& readSet, fd_set& writeSet, int threadIndex) override;

    void SetIPPort(const char* host, int port);
    bool IsConnected();
    int closeInside();
    int CreateClientEnvironment();
    int SetTcpNoDelay(bool on);

    bool GetConnected() const { return m_connected.load(); }
    int GetReconnectState() const { return m_reconnectState; }
    int GetQueuedRows();

    static constexpr int kCloseFlushMs = 500;
    // How long Close goes on writing queued rows to a peer that reads
    // slowly; 0 or less: only what the socket takes without waiting.
    void SetCloseFlushLimit(int ms) { m_closeFlushMs = ms; }

protected:
    // Called by the listener from inside onData when the received stream is
    // broken (a protocol error): after onData returns, the connection is
    // treated as lost and shut down.
    void AbortConnection() { m_abort = true; }

    // Connection lost (end of stream, receive or send error, protocol error):
    // connected flag cleared, reconnect state 1, the listener told once.
    void lost();
    // Writes the front row; see ProcessSocket.
    int writeRows();
    // 1 connected, 0 still under way, -1 failed.
    int connectStatus();
    // The connection is up: fresh receive state, connected flag set and the
    // socket registered with its poll thread. AddSocketToThread's result; on
    // failure the connected flag is cleared again.
    int enterConnected();
    void clearQueue();
    void freeRecvBuffer();

    std::atomic<bool> m_connected{false};
    std::atomic<int> m_closeFlushMs{kCloseFlushMs};
    QXTools::CReadWriteMutex m_stateLock;
    std::atomic<unsigned> m_lastRecvTick;
    std::deque<__TP_DATA_ROW*> m_queue;
    QXTools::CReadWriteMutex m_queueLock;
    int m_keepLifeLength = 0;
    QXTools::CReferableObj<CAutoBuffer> m_keepLife;
    unsigned m_heartbeatIntervalS = 10;
    unsigned m_lastKeepLifeTick = 0;
    std::atomic<int> m_reconnectState{0};  // stepped by the heartbeat, set lost by the poll thread
    unsigned m_attemptTick = 0;
    bool m_writeInterest = false;
    int m_kept = 0;
    int m_bufferSize;
    unsigned char* m_buffer = nullptr;
    bool m_abort = false;
};

class TPTCPServer : public TPObject, public IIODriver {
public:
    TPTCPServer(long engine, ITPListener* listener);
    ~TPTCPServer() override;

    virtual int Close();
    // 1 when listening, -1 otherwise. A null ip listens on every address; port
    // 0 on an ephemeral port.
    virtual int Listen(const char* ip, int port);

    void GatherSocket(pollfd* fds, unsigned int& count) override;
    int ProcessSocket(fd_set& readSet, fd_set& writeSet, int threadIndex) override;

    // The port listened on, in host order (0 when not listening).
    int GetListenPort();
};

}  // namespace NET_TOOL

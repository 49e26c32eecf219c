// The transport's poll engine and the base of every transport socket.
//
// The engine is a fixed set of poll threads. Each socket registers itself with
// the least loaded thread as an I/O driver; the thread builds one descriptor
// array from its drivers, waits in poll and lets each driver read, write and
// report to its listener. A socket asks for write readiness only while it has
// queued data, and every thread also polls a wake pipe, so an idle thread
// sleeps in poll until something happens.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <poll.h>
#include <sys/select.h>

#include <atomic>
#include <cstdint>

#include "netsdk/transport/platform/SdkBase.h"

namespace NET_TOOL {

enum __TP_SOCK_TYPE {
    TP_SOCK_TCP = 1,
    TP_SOCK_UDP = 2,
};

// One queued send. The row owns one reference to its data; whoever removes a
// row from a queue releases it (by deleting the row). `written` counts the
// bytes of the row already sent, so a row cut short by a full socket buffer
// resumes where it stopped.
struct __TP_DATA_ROW {
    int identifier = 0;  // -1 marks a keep-life packet
    int fd = -1;
    QXTools::CReferableObj<CAutoBuffer> data;
    int written = 0;
};

// What a poll thread calls on a socket.
class IIODriver {
public:
    // Appends this socket's entry at fds[count] and adds 1 to count, or
    // appends nothing when the socket is not ready to be polled.
    virtual void GatherSocket(pollfd* fds, unsigned int& count) = 0;
    // Acts on the returned events of the socket's own entry: 1 when the
    // socket did much work, 2 when it could not act on its events (the thread
    // then pauses briefly rather than spin), anything else otherwise. The sets
    // are unused.
    virtual int ProcessSocket(fd_set& readSet, fd_set& writeSet, int threadIndex) = 0;

protected:
    ~IIODriver() = default;
};

// What a socket calls on its owner. The first argument is the engine handle,
// the second the descriptor.
class ITPListener {
public:
    // `length` bytes are valid at the start of the socket's receive buffer;
    // returns the bytes the owner left (moved) at the start of the buffer. A
    // TCP connection counts as alive only while the owner takes bytes (a
    // result below `length`).
    virtual int onData(long engine, int fd, unsigned char* buffer, int length) = 0;
    virtual int onSendDataAck(long engine, int fd, int identifier) = 0;
    virtual int onDisconnect(long engine, int fd) = 0;
    virtual int onReconnect(long engine, int fd) = 0;
    // A result of 1 makes the listening socket close `fd` at once.
    virtual int onAccept(long engine, int fd, const char* ip, int port, int threadIndex) = 0;

protected:
    ~ITPListener() = default;
};

struct __TP_ENGINE;
struct __TP_POLL_THREAD;

unsigned TP_RoutineThread(void* start);

class TPObject {
public:
    explicit TPObject(long engine);
    virtual ~TPObject();
    TPObject(const TPObject&) = delete;
    TPObject& operator=(const TPObject&) = delete;

    // Starts the engine with `threads` poll threads (0: one per online
    // processor). The engine handle, or 0 on failure.
    static long Startup(int threads);
    // Stops every thread and frees the engine; 0. Sockets must be closed
    // before.
    static long Cleanup(long engine);
    // Number of poll threads of an engine (0 for a null handle).
    static int ThreadCount(long engine);
    // Drivers registered with one poll thread (for diagnostics and tests).
    static int DriverCount(long engine, int threadIndex);
    // How often a poll thread has returned from poll (diagnostics: an idle
    // thread stays in poll).
    static uint64_t Wakeups(long engine, int threadIndex);

    int Create(__TP_SOCK_TYPE type);
    int ReflushAddrInfo();
    int AddSocketToThread(unsigned int fd, IIODriver* driver, bool locked, int lockedIndex);
    int DelSocketFromThread(unsigned int fd, IIODriver* driver);
    // Wakes this socket's poll thread.
    int NotifyFromPipe();
    int GetNewPort();
    int GetLocalIP(char* out);
    int GetNewClientId();
    int GetSocketBindInfo(char* ip, int& port);
    char* GetSockIP();
    int SetIsReconnect(bool on);
    int SetIsDetectDisconn(bool on);

    int GetSocket() const { return m_fd; }
    int GetThreadIndex() const { return m_threadIndex; }

protected:
    // Asks this socket's poll thread to gather its drivers again before its
    // next poll (a socket whose wanted events changed calls it).
    void RequestGather();
    // True on this socket's poll thread while it processes its drivers (that
    // is, inside one of this socket's listener callbacks).
    bool InOwnPollPass() const;
    // Gathering: puts this socket's entry at fds[count] (read interest, write
    // interest too when wantWrite), remembers it as m_ownEntry and counts it.
    void addOwnEntry(pollfd* fds, unsigned int& count, bool wantWrite);
    // Adds or removes write interest on the entry of the current gather.
    void updateWriteInterest(bool want);

    int m_fd = -1;
    uint32_t m_remoteAddr = 0;  // network order
    uint32_t m_localAddr = 0;   // network order; 0 = any
    uint16_t m_remotePort = 0;  // network order
    uint16_t m_localPort = 0;   // network order; 0 = none chosen
    char m_host[128] = {};
    char m_portText[16] = {};
    int m_family = 2;
    uint32_t m_addrLen = 0;
    unsigned char m_addr[64] = {};
    long m_engineHandle = 0;
    ITPListener* m_listener = nullptr;
    __TP_ENGINE* m_engine = nullptr;
    int m_threadIndex = 0;
    int m_recvBufSize = 131072;
    int m_sendBufSize = 65536;
    bool m_notify = true;
    bool m_reconnect = false;
    bool m_detectDisconnect = true;
    int m_queueLimit = 10000;
    int m_silenceTimeoutS = 60;
    pollfd* m_ownEntry = nullptr;
    // Socket options of Create: address reuse (TCP sockets and the UDP
    // sockets that share a port, multicast and broadcast; never a plain UDP
    // socket, whose automatic port must be its own) and, for multicast
    // receivers, binding to the wildcard address with the local address used
    // as the interface only.
    bool m_reuseAddr = true;
    bool m_bindAnyAddr = false;
};

}  // namespace NET_TOOL

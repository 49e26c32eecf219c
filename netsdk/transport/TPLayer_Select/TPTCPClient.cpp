#include "netsdk/transport/TPLayer_Select/TPTCPClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "netsdk/transport/platform/LogManager.h"

#define TP_LOG(level, code, ...) SDK_LOG("TPTCPClient", level, code, __VA_ARGS__)

namespace NET_TOOL {

namespace {

unsigned elapsedSince(unsigned tick) { return GetTickCountEx() - tick; }

}  // namespace

TPTCPClient::TPTCPClient(long engine, int receiveBufferSize, ITPListener* listener)
    : TPObject(engine), m_lastRecvTick(GetTickCountEx()), m_bufferSize(receiveBufferSize)
{
    m_listener = listener;
}

TPTCPClient::~TPTCPClient()
{
    TPTCPClient::Close();
    freeRecvBuffer();
    m_keepLife = nullptr;
}

void TPTCPClient::SetIPPort(const char* host, int port)
{
    std::memset(m_host, 0, sizeof m_host);
    std::memset(m_portText, 0, sizeof m_portText);
    if (host != nullptr) {
        std::strncpy(m_host, host, sizeof m_host - 1);
        m_remoteAddr = ::inet_addr(m_host);
        m_remotePort = htons(static_cast<uint16_t>(port));
    }
    std::snprintf(m_portText, sizeof m_portText, "%d", port);
}

void TPTCPClient::freeRecvBuffer()
{
    delete[] m_buffer;
    m_buffer = nullptr;
}

int TPTCPClient::CreateClientEnvironment()
{
    if (m_buffer == nullptr && m_bufferSize > 0) m_buffer = new (std::nothrow) unsigned char[m_bufferSize];
    return 1;
}

void TPTCPClient::clearQueue()
{
    QXTools::CReadWriteMutexLock q(m_queueLock, true);
    for (__TP_DATA_ROW* row : m_queue) delete row;
    m_queue.clear();
}

int TPTCPClient::GetQueuedRows()
{
    QXTools::CReadWriteMutexLock q(m_queueLock, true);
    return static_cast<int>(m_queue.size());
}

// 1 connected, 0 not yet, -1 failed. A refused connect also reports
// writable: judged by writability alone it would count as a reconnection
// (onReconnect for a connection that is not there), so SO_ERROR decides.
int TPTCPClient::connectStatus()
{
    if (m_fd == -1) return -1;
    pollfd p{m_fd, POLLOUT, 0};
    int r = ::poll(&p, 1, 0);
    if (r <= 0) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    if ((p.revents & (POLLERR | POLLHUP)) != 0) return -1;
    return (p.revents & POLLOUT) != 0 ? 1 : 0;
}

bool TPTCPClient::IsConnected() { return connectStatus() == 1; }

int TPTCPClient::Connect(const char* host, int port, int timeoutMs)
{
    SetIPPort(host, port);
    if (Create(TP_SOCK_TCP) != 0) return -1;
    CreateClientEnvironment();
    if (host != nullptr) {
        m_remoteAddr = ::inet_addr(m_host);
        m_remotePort = htons(static_cast<uint16_t>(port));
        // A host name: the address actually used is the resolved one.
        if (m_remoteAddr == INADDR_NONE && m_family == AF_INET && m_addrLen >= sizeof(sockaddr_in)) {
            m_remoteAddr = reinterpret_cast<const sockaddr_in*>(m_addr)->sin_addr.s_addr;
        }
    }
    m_connected = false;

    bool ok = m_buffer != nullptr && m_addrLen != 0;
    if (ok) {
        int r = ::connect(m_fd, reinterpret_cast<sockaddr*>(m_addr), m_addrLen);
        ok = r == 0 || errno == EINPROGRESS || errno == EINTR;
    }
    if (ok) {
        // Wait for the outcome; a connect is judged by SO_ERROR, so a refused
        // connect that reports writable is a failure.
        unsigned start = GetTickCountEx();
        int status = 0;
        for (;;) {
            unsigned spent = elapsedSince(start);
            int left = timeoutMs > 0 && static_cast<int>(spent) < timeoutMs ? timeoutMs - static_cast<int>(spent) : 0;
            pollfd p{m_fd, POLLOUT, 0};
            int r = ::poll(&p, 1, left);
            if (r < 0 && errno == EINTR) continue;
            status = r > 0 ? connectStatus() : 0;
            break;
        }
        ok = status == 1;
    }
    if (ok) {
        m_kept = 0;
        m_abort = false;
        m_lastRecvTick = GetTickCountEx();
        m_connected = true;
        if (AddSocketToThread(static_cast<unsigned>(m_fd), this, false, 0) != 0) m_connected = false;
    }
    if (m_connected) return 0;
    DelSocketFromThread(static_cast<unsigned>(m_fd), nullptr);
    m_fd = -1;
    m_ownEntry = nullptr;
    freeRecvBuffer();
    return -1;
}

int TPTCPClient::Connect(const char* localIp, int localPort, const char* host, int port, int timeoutMs)
{
    m_localAddr = localIp != nullptr ? ::inet_addr(localIp) : 0;
    m_localPort = htons(static_cast<uint16_t>(localPort));
    return Connect(host, port, timeoutMs);
}

int TPTCPClient::SetSocket(unsigned int fd, const char* ip, int port, bool locked, int lockedIndex)
{
    m_fd = static_cast<int>(fd);
    if (ip != nullptr) m_remoteAddr = ::inet_addr(ip);
    m_remotePort = htons(static_cast<uint16_t>(port));
    SetIPPort(ip, port);
    m_kept = 0;
    m_abort = false;
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int flags = ::fcntl(m_fd, F_GETFL, 0);
    if (flags != -1) ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    CreateClientEnvironment();
    m_lastRecvTick = GetTickCountEx();
    // Connected before registration: the poll thread gathers only connected
    // sockets.
    m_connected = m_buffer != nullptr;
    if (m_connected && AddSocketToThread(fd, this, locked, lockedIndex) == 0) return 0;
    m_connected = false;
    DelSocketFromThread(fd, nullptr);
    m_fd = -1;
    m_ownEntry = nullptr;
    freeRecvBuffer();
    return -1;
}

int TPTCPClient::Send(int identifier, QXTools::CReferableObj<CAutoBuffer> data)
{
    QXTools::CReadWriteMutexLock state(m_stateLock, false);
    if (!m_connected) return -2;
    bool wasEmpty = false;
    bool sentWhole = false;
    {
        QXTools::CReadWriteMutexLock q(m_queueLock, true);
        if (static_cast<int>(m_queue.size()) > m_queueLimit && identifier != -1) return -3;
        wasEmpty = m_queue.empty();
        // Nothing waits before it: the row goes out from this thread at
        // once, without waking the socket's thread. What the socket does not
        // take now (or an error, which the socket's thread then meets) is
        // queued as before.
        int written = 0;
        CAutoBuffer* buf = data.get();
        const int size = buf != nullptr ? buf->BufferSize() : 0;
        if (wasEmpty && m_fd != -1 && size > 0) {
            while (written < size) {
                const ssize_t n = ::send(m_fd, buf->GetBuf() + written, static_cast<size_t>(size - written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    written += static_cast<int>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            sentWhole = written >= size;
        }
        if (!sentWhole) {
            auto* row = new (std::nothrow) __TP_DATA_ROW;
            if (row == nullptr) return -3;
            row->identifier = identifier;
            row->fd = m_fd;
            row->data = data;
            row->written = written;
            if (identifier == -1) {
                // Keep-life packets go first, but never into the middle of a
                // row that is partly written.
                auto at = m_queue.begin();
                if (at != m_queue.end() && (*at)->written > 0) ++at;
                m_queue.insert(at, row);
            } else {
                m_queue.push_back(row);
            }
        }
    }
    if (sentWhole) {
        if (identifier != -1 && m_listener != nullptr) m_listener->onSendDataAck(m_engineHandle, m_fd, identifier);
        return 0;
    }
    // The socket asks for write readiness only while it has rows: the first
    // row makes its thread gather it again with POLLOUT.
    if (wasEmpty) RequestGather();
    NotifyFromPipe();
    return 0;
}

int TPTCPClient::SetKeepLifePacket(unsigned char* data, int length, unsigned int intervalS, unsigned int timeoutS)
{
    m_silenceTimeoutS = static_cast<int>(timeoutS);
    m_heartbeatIntervalS = intervalS;
    if (data == nullptr || length < 1) return -1;
    CAutoBuffer* buf = CAutoBuffer::CreateBuffer(length, reinterpret_cast<char*>(data), true);
    if (buf == nullptr) return -1;
    m_keepLifeLength = length;
    m_keepLife = buf;
    return 0;
}

void TPTCPClient::GatherSocket(pollfd* fds, unsigned int& count)
{
    // Every gather rebuilds the array: an entry from an earlier gather may
    // now belong to another socket.
    m_ownEntry = nullptr;
    if (m_fd == -1 || !m_connected || m_buffer == nullptr || fds == nullptr) return;
    bool rows = false;
    {
        QXTools::CReadWriteMutexLock q(m_queueLock, true);
        rows = !m_queue.empty();
    }
    m_writeInterest = true;
    addOwnEntry(fds, count, rows);
}

void TPTCPClient::lost()
{
    {
        QXTools::CReadWriteMutexLock state(m_stateLock, true);
        m_connected = false;
        m_reconnectState = 1;
    }
    // The descriptor stays registered until the next close step; it is no
    // longer polled.
    if (m_ownEntry != nullptr) {
        m_ownEntry->fd = -1;
        m_ownEntry->events = 0;
    }
    if (m_listener != nullptr && m_notify) {
        m_notify = false;
        m_kept = 0;
        m_listener->onDisconnect(m_engineHandle, m_fd);
    }
}

int TPTCPClient::writeRows()
{
    int result = 0;
    int ackId = 0;
    bool ack = false;
    bool broken = false;
    {
        QXTools::CReadWriteMutexLock q(m_queueLock, true);
        if (m_queue.empty()) {
            updateWriteInterest(false);
            return 0;
        }
        __TP_DATA_ROW* row = m_queue.front();
        CAutoBuffer* buf = row->data.get();
        int size = buf != nullptr ? buf->BufferSize() : 0;
        const char* bytes = buf != nullptr ? buf->GetBuf() : nullptr;
        while (row->written < size) {
            ssize_t n = ::send(m_fd, bytes + row->written, static_cast<size_t>(size - row->written), MSG_NOSIGNAL);
            if (n > 0) {
                row->written += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // wait for readiness
            broken = true;
            break;
        }
        if (!broken && row->written >= size) {
            m_queue.pop_front();
            ack = row->identifier != -1;
            ackId = row->identifier;
            delete row;
            if (!m_queue.empty()) result = 1;
        }
        updateWriteInterest(!m_queue.empty() && !broken);
    }
    if (broken) {
        // The rest of the row was not sent: it is not acknowledged, and the
        // connection is treated as lost.
        lost();
        return 0;
    }
    if (ack && m_listener != nullptr) m_listener->onSendDataAck(m_engineHandle, m_fd, ackId);
    return result;
}

int TPTCPClient::ProcessSocket(fd_set&, fd_set&, int)
{
    if (m_fd == -1 || m_ownEntry == nullptr || m_ownEntry->fd == -1 || m_ownEntry->revents == 0) return 0;
    short rev = m_ownEntry->revents;
    m_ownEntry->revents = 0;
    if (!m_connected) {
        // Lost on another thread (silence): stop polling it until it is closed.
        m_ownEntry->fd = -1;
        return 0;
    }
    int result = 0;
    if ((rev & (POLLIN | POLLPRI | POLLHUP | POLLERR)) != 0) {
        int room = m_bufferSize - m_kept;
        ssize_t n = room > 0 ? ::recv(m_fd, m_buffer + m_kept, static_cast<size_t>(room), 0) : -1;
        if (room <= 0) errno = ENOBUFS;  // the listener never consumes: the stream is broken
        if (n > 0) {
            bool progressed = true;
            if (m_listener != nullptr) {
                int total = m_kept + static_cast<int>(n);
                int kept = m_listener->onData(m_engineHandle, m_fd, m_buffer, total);
                m_kept = kept < 0 ? 0 : (kept > total ? total : kept);
                // The link is alive while the listener takes what comes
                // (whole packets): bytes it keeps for an unfinished one do
                // not count, so a trickle cannot hold a broken link open.
                progressed = m_kept < total;
            }
            if (progressed) m_lastRecvTick = GetTickCountEx();
            if (n > 20480) result = 1;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            lost();
            return 0;
        }
        if (m_abort) {
            m_abort = false;
            ::shutdown(m_fd, SHUT_RDWR);
            lost();
            return 0;
        }
    }
    if (m_connected && m_writeInterest && (rev & POLLOUT) != 0) result |= writeRows();
    return result;
}

int TPTCPClient::Heartbeat()
{
    if (m_connected) {
        if (m_detectDisconnect && m_lastRecvTick != 0 &&
            elapsedSince(m_lastRecvTick) > static_cast<unsigned>(m_silenceTimeoutS) * 1000u) {
            {
                QXTools::CReadWriteMutexLock state(m_stateLock, true);
                m_connected = false;
                m_reconnectState = 1;
            }
            if (m_listener != nullptr && m_notify) {
                m_listener->onDisconnect(m_engineHandle, m_fd);
                m_notify = false;
                // The kept bytes belong to the poll thread, which stops
                // reading this connection; a reconnection starts afresh.
            }
            m_lastRecvTick = GetTickCountEx();
            return 0;
        }
        if (elapsedSince(m_lastKeepLifeTick) > m_heartbeatIntervalS * 1000u) {
            if (m_keepLifeLength >= 1 && m_keepLife) Send(-1, m_keepLife);
            m_lastKeepLifeTick = GetTickCountEx();
        }
        return 0;
    }
    if (!m_reconnect) return 0;
    for (;;) {
        switch (m_reconnectState) {
        case 1:
            closeInside();
            m_reconnectState = 2;
            continue;
        case 2:
            if (Create(TP_SOCK_TCP) != 0) return 0;
            m_reconnectState = 3;
            continue;
        case 3: {
            ReflushAddrInfo();
            int r = ::connect(m_fd, reinterpret_cast<sockaddr*>(m_addr), m_addrLen);
            if (r >= 0 || errno == EINPROGRESS || errno == EISCONN) {
                m_attemptTick = GetTickCountEx();
                m_reconnectState = 4;
                continue;
            }
            TP_LOG(SDKLOG_ERROR, 0, "connect failed, return %d, errno = %d", r, errno);
            m_reconnectState = 1;
            return 0;
        }
        case 4: {
            int status = connectStatus();
            if (status == 1) {
                if (enterConnected() != 0) return 0;
                if (m_listener != nullptr) {
                    m_listener->onReconnect(m_engineHandle, m_fd);
                    m_notify = true;
                }
            } else if (status < 0 || elapsedSince(m_attemptTick) >= 3000) {
                m_reconnectState = 1;
            }
            return 0;
        }
        default:
            return 0;
        }
    }
}

int TPTCPClient::enterConnected()
{
    m_reconnectState = 0;
    CreateClientEnvironment();
    m_kept = 0;
    m_abort = false;
    m_lastRecvTick = GetTickCountEx();
    {
        QXTools::CReadWriteMutexLock state(m_stateLock, true);
        m_connected = true;
    }
    int r = AddSocketToThread(static_cast<unsigned>(m_fd), this, false, 0);
    if (r != 0) {
        QXTools::CReadWriteMutexLock state(m_stateLock, true);
        m_connected = false;
    }
    return r;
}

int TPTCPClient::ConnectSubConn()
{
    if (m_connected) {
        m_attemptTick = GetTickCountEx();
        return 0;
    }
    if (m_attemptTick != 0 && elapsedSince(m_attemptTick) <= 3000) {
        if (IsConnected()) {
            int r = enterConnected();
            if (r < 0) return r;
            if (m_listener != nullptr && m_notify) m_listener->onReconnect(m_engineHandle, m_fd);
            // Connected again: its next loss is reported too (one
            // onDisconnect per loss), not only the first one it ever had.
            m_notify = true;
            return 0;
        }
        ::usleep(300 * 1000);
        return -1;
    }
    closeInside();
    if (Create(TP_SOCK_TCP) != 0) {
        TP_LOG(SDKLOG_ERROR, 0x90002003, "Failed to create tcp socket");
        return static_cast<int>(0x90002003u);
    }
    bool failed = false;
    int r = ::connect(m_fd, reinterpret_cast<sockaddr*>(m_addr), m_addrLen);
    if (r < 0 && errno != EINPROGRESS && errno != EISCONN) {
        TP_LOG(SDKLOG_ERROR, 0x90002002, "connect failed, return %d, errno = %d", r, errno);
        failed = true;
    }
    if (m_attemptTick != 0 || failed) {
        TP_LOG(SDKLOG_ERROR, 0x9001000D, "Connect failed, socket:%p, IP:%s", static_cast<void*>(this), m_host);
    }
    m_attemptTick = GetTickCountEx();
    if (m_attemptTick == 0) m_attemptTick = 1;
    return failed ? static_cast<int>(0x90002002u) : 1;
}

int TPTCPClient::closeInside()
{
    if (m_fd != -1) {
        DelSocketFromThread(static_cast<unsigned>(m_fd), this);
        m_fd = -1;
        m_ownEntry = nullptr;
    }
    clearQueue();
    return 0;
}

void TPTCPClient::closeSocket()
{
    {
        QXTools::CReadWriteMutexLock state(m_stateLock, true);
        m_connected = false;
        m_reconnectState = 1;
    }
    closeInside();
}

int TPTCPClient::Close()
{
    {
        QXTools::CReadWriteMutexLock state(m_stateLock, true);
        m_connected = false;
        m_reconnect = false;
    }
    // The rows still queued (a logout among them) are written before the
    // descriptor closes, within the flush limit: closing at once lost them.
    // Unregister first: from here on the poll thread no longer touches this
    // socket, so the rows left can be written from this thread.
    DelSocketFromThread(static_cast<unsigned>(-1), this);
    m_ownEntry = nullptr;
    if (m_fd != -1) {
        unsigned start = GetTickCountEx();
        QXTools::CReadWriteMutexLock q(m_queueLock, true);
        while (!m_queue.empty()) {
            __TP_DATA_ROW* row = m_queue.front();
            CAutoBuffer* buf = row->data.get();
            int size = buf != nullptr ? buf->BufferSize() : 0;
            bool stop = false;
            while (row->written < size) {
                ssize_t n = ::send(m_fd, buf->GetBuf() + row->written, static_cast<size_t>(size - row->written),
                                   MSG_NOSIGNAL);
                if (n > 0) {
                    row->written += static_cast<int>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                int left = m_closeFlushMs.load() - static_cast<int>(elapsedSince(start));
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left > 0) {
                    pollfd p{m_fd, POLLOUT, 0};
                    ::poll(&p, 1, left);
                    continue;
                }
                stop = true;
                break;
            }
            if (stop) break;
            m_queue.pop_front();
            delete row;
        }
    }
    DelSocketFromThread(static_cast<unsigned>(m_fd), nullptr);
    m_fd = -1;
    // Closed from one of its own callbacks: the receive buffer is still being
    // parsed below, so it stays until the object goes.
    if (!InOwnPollPass()) freeRecvBuffer();
    clearQueue();
    return 0;
}

int TPTCPClient::SetTcpNoDelay(bool on)
{
    int v = on ? 1 : 0;
    if (m_fd == -1 || ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0) {
        TP_LOG(SDKLOG_ERROR, 0x90002019, "Set tcp no delay err");
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------

TPTCPServer::TPTCPServer(long engine, ITPListener* listener) : TPObject(engine) { m_listener = listener; }

TPTCPServer::~TPTCPServer() { TPTCPServer::Close(); }

int TPTCPServer::Close()
{
    DelSocketFromThread(static_cast<unsigned>(m_fd), m_fd != -1 ? this : nullptr);
    m_fd = -1;
    m_ownEntry = nullptr;
    return 0;
}

int TPTCPServer::Listen(const char* ip, int port)
{
    m_localAddr = ip != nullptr ? ::inet_addr(ip) : 0;
    m_localPort = htons(static_cast<uint16_t>(port));
    if (Create(TP_SOCK_TCP) != 0) return -1;
    if (::listen(m_fd, 5) != 0 || AddSocketToThread(static_cast<unsigned>(m_fd), this, false, 0) != 0) {
        DelSocketFromThread(static_cast<unsigned>(m_fd), nullptr);
        m_fd = -1;
        return -1;
    }
    return 1;
}

int TPTCPServer::GetListenPort()
{
    if (m_fd == -1) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

void TPTCPServer::GatherSocket(pollfd* fds, unsigned int& count)
{
    // Every gather rebuilds the array: an entry from an earlier gather may
    // now belong to another socket.
    m_ownEntry = nullptr;
    if (m_fd == -1 || fds == nullptr) return;
    addOwnEntry(fds, count, false);
}

int TPTCPServer::ProcessSocket(fd_set&, fd_set&, int threadIndex)
{
    if (m_fd == -1 || m_ownEntry == nullptr || m_ownEntry->fd == -1) return 0;
    if ((m_ownEntry->revents & (POLLIN | POLLPRI)) == 0) return 0;
    m_ownEntry->revents = 0;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors or memory: the connection stays pending and the
        // listening socket stays readable, so let the thread pause.
        return (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ? 2 : 0;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (m_recvBufSize > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &m_recvBufSize, sizeof m_recvBufSize);
    if (m_sendBufSize > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &m_sendBufSize, sizeof m_sendBufSize);
    if (m_listener != nullptr) {
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        if (m_listener->onAccept(m_engineHandle, fd, ip, ntohs(peer.sin_port), threadIndex) == 1) {
            DelSocketFromThread(static_cast<unsigned>(fd), nullptr);
        }
    } else {
        ::close(fd);
    }
    return 1;
}

}  // namespace NET_TOOL

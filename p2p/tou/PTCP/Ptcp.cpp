/*
 * Ties one phony-TCP engine to one UDP socket and gives the user a socket-like handle on it. CPtcp
 * forwards calls to the transport, which must be bound before it is started; starting connects the
 * socket to the peer and attaches a receive job and a clock tick to the shared threads. Received
 * datagrams go from the socket through recvData() into the engine, and the engine's own datagrams
 * leave through TcpWritePacket(). Closing runs the other way: the threads are detached first, then
 * a last acknowledgement is sent, then the objects are deleted.
 */
#include "p2p/tou/PTCP/Ptcp.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "p2p/nattraver/Net/Address.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/Net/SocketApi.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

namespace {

constexpr int kMaxPort = 65535;

// Send errors that a resend cannot cure; everything else counts as loss.
bool isHardSendError(int err)
{
    // An error outside this list, such as ENOBUFS or ECONNREFUSED, may be gone by the next
    // attempt, so the datagram is treated as if the network had dropped it.
    switch (err) {
        case EBADF:
        case ENOTSOCK:
        case EINVAL:
        case EMSGSIZE:
        case EDESTADDRREQ:
        case ENOTCONN:
        case EFAULT:
        case EAFNOSUPPORT:
        case EOPNOTSUPP:
            return true;
        default:
            return false;
    }
}

}  // namespace

// --------------------------------------------------------------- CRecvTimer

CRecvTimer::CRecvTimer(CPhonyTcpTransport* transport, int threads) : m_transport(transport), m_threads(threads) {}

// m_started keeps a second listen() or connect() from attaching twice. The pool does not check for
// duplicates, so a second copy of the job would survive the single detach in stopTimer() and run
// on after this object is deleted. The flag has no lock: starts and stops of one stream must not
// overlap.
void CRecvTimer::startTimer()
{
    if (m_started) return;
    m_started = true;
    CPhonyTcpThreadPool::instance(static_cast<unsigned>(m_threads > 0 ? m_threads : 1))
        ->attach(PtcpJob(&CRecvTimer::recvData, this));
    CPhonyTcpTimer::instance()->attach(PtcpTick(&CPhonyTcpTransport::handleTimeout, m_transport));
}

// Once this returns, neither shared thread will enter the transport again, so its members may be
// deleted. It must not be called from the receive job or from a tick, because detaching needs the
// lock that the running pass holds.
void CRecvTimer::stopTimer()
{
    if (!m_started) return;
    m_started = false;
    // The job and the tick are built afresh here and found by comparison, so they must name the
    // same method and object as in startTimer(). If recvData() has already ended the job by
    // returning false, the pool finds nothing to remove, but the tick is still attached and has to
    // go.
    CPhonyTcpThreadPool::instance(static_cast<unsigned>(m_threads > 0 ? m_threads : 1))
        ->detach(PtcpJob(&CRecvTimer::recvData, this));
    CPhonyTcpTimer::instance()->detach(PtcpTick(&CPhonyTcpTransport::handleTimeout, m_transport));
}

bool CRecvTimer::recvData()
{
    // One buffer per worker thread, large enough for any UDP datagram. It is
    // taken from the heap on the thread's first receive: a thread-local array
    // would be part of every thread's static storage, which the C library
    // clears at each thread's start in the whole process.
    constexpr size_t kBufferSize = CPhonyTcpTransport::kRecvDatagramSize;
    // Streams on the same worker share the buffer. Their jobs run one after another, so they never
    // use it at once, but its contents last only until the next receive.
    thread_local std::unique_ptr<char[]> held;
    if (!held) held = std::make_unique<char[]>(kBufferSize);
    char* const buffer = held.get();
    const int fd = m_transport->m_fd;
    for (;;) {
        // MSG_DONTWAIT matters because the worker holds its job list's lock and has other streams
        // to serve. MSG_TRUNC makes recv() return the datagram's full length even when it exceeds
        // the buffer, which the size check below relies on.
        const ssize_t n = ::recv(fd, buffer, kBufferSize, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR) continue;
            if (err != EAGAIN && err != EWOULDBLOCK) {
                TOU_LOG(ProxyLogLevelWarning, "%s:%d, sock recv failed, act_len = %d", __FILE__, __LINE__,
                        static_cast<int>(n));
            }
            // Returning true keeps the job attached, also after a logged error. A connected UDP
            // socket reports, for instance, ECONNREFUSED when the peer's port was closed for a
            // moment; the next pass simply tries again.
            return true;
        }
        if (n == 0) continue;  // an empty datagram carries nothing
        if (static_cast<size_t>(n) > kBufferSize) {
            // Cannot happen for UDP; a cut datagram would be corrupt data.
            TOU_LOG(ProxyLogLevelWarning, "%s:%d, datagram of %d bytes dropped", __FILE__, __LINE__,
                    static_cast<int>(n));
            continue;
        }
        if (m_transport->m_engine->notifyPacket(buffer, static_cast<unsigned>(n)) == 0) {
            TOU_LOG(ProxyLogLevelError, "%s %d notify packet failed!", __FILE__, __LINE__);
            // This runs inside the worker's pass, so the user may note the failure here but must
            // close the stream from another thread.
            if (m_transport->m_user != nullptr) m_transport->m_user->onException(0);
            return false;
        }
    }
}

// ------------------------------------------------------- CPhonyTcpTransport

CPhonyTcpTransport::CPhonyTcpTransport(IPtcpNotify* user, int threads)
    : m_user(user),
      m_engine(new CPhonyTcp(this, Infra::TFunction0<uint32_t>(&ptcpClock))),
      m_recvTimer(new CRecvTimer(this, threads))
{
}

// The threads are detached before anything is deleted, since the receive job and the tick both use
// m_engine. The engine goes before the socket that its datagrams are written to.
CPhonyTcpTransport::~CPhonyTcpTransport()
{
    m_recvTimer->stopTimer();
    delete m_recvTimer;
    delete m_engine;
    delete m_peer;
    delete m_socket;
    m_fd = -1;
}

// Only the file type is checked, so the caller must make sure that the socket is a datagram one.
// Binding again replaces the earlier socket wrapper.
int CPhonyTcpTransport::bind(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        TOU_LOG(ProxyLogLevelError, "%s:%d, fstat sock failed. errno=%d", __FILE__, __LINE__, errno);
        TOU_LOG(ProxyLogLevelError, "%s:%d, this fd is not a valid sockfd.", __FILE__, __LINE__);
        return -1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        TOU_LOG(ProxyLogLevelError, "%s:%d, this fd is not a valid sockfd.", __FILE__, __LINE__);
        return -1;
    }
    m_fd = fd;
    auto* sock = new Memory::TSharedPtr<NATTraver::Socket>(new NATTraver::Socket(fd, false));
    (*sock)->setSockType(NATTraver::SOCKET_TYPE_DGRAM);
    delete m_socket;
    m_socket = sock;
    if ((*m_socket)->getHandle() != fd) {
        TOU_LOG(ProxyLogLevelError, "%s:%d, m_sock_handle = %d, current socket fd = %d", __FILE__, __LINE__,
                (*m_socket)->getHandle(), fd);
        return -1;
    }
    return 0;
}

// The arguments and the bound socket are checked before any state changes. A passive start leaves
// the engine in TCP_LISTEN, waiting for the peer's connect message; an active one also calls the
// engine's connect(), which fails unless the engine is still in TCP_LISTEN.
int CPhonyTcpTransport::start(const char* ip, int port, bool active)
{
    if (ip == nullptr || port <= 0 || port > kMaxPort) return -1;
    NATTraver::Address peer(ip, static_cast<uint16_t>(port));
    if (!peer.valid()) {
        TOU_LOG(ProxyLogLevelError, "%s %d peer address \"%s\" is not an IPv4 address", __FILE__, __LINE__, ip);
        return -1;
    }
    if (m_socket == nullptr) {
        TOU_LOG(ProxyLogLevelError, "%s %d invalid process on user , must be bind before listen or connect!",
                __FILE__, __LINE__);
        return -1;
    }
    delete m_peer;
    m_peer = new NATTraver::Address(peer);
    // Connected: plain send and receive go to and come from the peer only.
    if ((*m_socket)->connect(*m_peer, 0) != 0) return -1;
    // The socket has to be connected by now, because TcpWritePacket() names no destination. On an
    // unconnected socket the write would fail with EDESTADDRREQ or ENOTCONN, which count as hard
    // errors.
    if (active && m_engine->connect() < 0) {
        TOU_LOG(ProxyLogLevelError, "%s:%d, connect ptcp stack failed.", __FILE__, __LINE__);
        TOU_LOG(ProxyLogLevelError, "%s %d do connect failed!this:%p", __FILE__, __LINE__, static_cast<void*>(this));
        return -1;
    }
    // Attached last, so a failure above leaves no thread calling into this transport. Datagrams
    // that arrive in the meantime wait in the socket's receive buffer.
    m_recvTimer->startTimer();
    return 0;
}

int CPhonyTcpTransport::listen(const char* ip, int port) { return start(ip, port, false); }
int CPhonyTcpTransport::connect(const char* ip, int port) { return start(ip, port, true); }

int CPhonyTcpTransport::send(CPacket& packet, PtcpSendParam*) { return m_engine->send(packet); }
int CPhonyTcpTransport::writev(CPacket* packets, int* count) { return m_engine->writev(packets, count); }
int CPhonyTcpTransport::recv(CPacket& packet) { return m_engine->recv(packet); }

// The length is ignored: value must point to an int. The two Sys options act on the UDP socket and
// give -1 before bind(); the others go to the engine under its own option numbers.
int CPhonyTcpTransport::setsockopt(int option, const void* value, int)
{
    if (value == nullptr) return -1;
    const int v = *static_cast<const int*>(value);
    switch (option) {
        case PtcpSockOptSendBuf: return m_engine->setOption(PtcpOptSendBuf, v);
        case PtcpSockOptSysSendBuf:
        case PtcpSockOptSysRecvBuf: {
            const int r = m_fd < 0 ? -1
                          : option == PtcpSockOptSysSendBuf ? NATTraver::setSendBufferSize(m_fd, v)
                                                            : NATTraver::setRecvBufferSize(m_fd, v);
            if (r != 0) TOU_LOG(ProxyLogLevelError, "%s %d set sock opt failed!", __FILE__, __LINE__);
            return r;
        }
        case PtcpSockOptRecvBuf: return m_engine->setOption(PtcpOptRecvBuf, v);
        case PtcpSockOptNoDelay: return m_engine->setOption(PtcpOptNoDelay, v);
        case PtcpSockOptAckDelay: return m_engine->setOption(PtcpOptAckDelay, v);
        case PtcpSockOptSendFree: return m_engine->setOption(PtcpOptSendSpaceFree, v);
        case PtcpSockOptRecvWaiting: return m_engine->setOption(PtcpOptRecvDataWaiting, v);
        case PtcpSockOptPacketMode: return m_engine->setOption(PtcpOptPacketMode, v);
        default: break;
    }
    TOU_LOG(ProxyLogLevelError, "%s %d option[%d] is not support!", __FILE__, __LINE__, option);
    return -1;
}

// The Sys options and PtcpSockOptPacketMode end in the default branch: they are logged, give -1
// and leave *value as it was.
int CPhonyTcpTransport::getsockopt(int option, void* value, int)
{
    if (value == nullptr) return -1;
    int* v = static_cast<int*>(value);
    switch (option) {
        case PtcpSockOptSendBuf: return m_engine->getOption(PtcpOptSendBuf, v);
        case PtcpSockOptRecvBuf: return m_engine->getOption(PtcpOptRecvBuf, v);
        case PtcpSockOptNoDelay: return m_engine->getOption(PtcpOptNoDelay, v);
        case PtcpSockOptAckDelay: return m_engine->getOption(PtcpOptAckDelay, v);
        case PtcpSockOptSendFree: return m_engine->getOption(PtcpOptSendSpaceFree, v);
        case PtcpSockOptRecvWaiting: return m_engine->getOption(PtcpOptRecvDataWaiting, v);
        default: break;
    }
    TOU_LOG(ProxyLogLevelError, "%s %d option[%d] is not support!", __FILE__, __LINE__, option);
    return -1;
}

void CPhonyTcpTransport::Close()
{
    // Detaching comes first so that no datagram or tick can reach the engine during the shutdown.
    // The flush must come before the delete, as it needs both the engine and the socket.
    m_recvTimer->stopTimer();
    // The peer hears that what arrived last was taken: a graceful end on its
    // side (the proxy's close packet, which this side answers by closing)
    // then completes within a round trip instead of waiting out its resends.
    m_engine->flushAck();
    // The transport must have been made with new. The destructor calls stopTimer() again, which
    // returns at once because m_started is already false.
    delete this;
}

void CPhonyTcpTransport::OnTcpOpen(CPhonyTcp* tcp)
{
    if (tcp == m_engine && m_user != nullptr) m_user->onConnect(0);
}

void CPhonyTcpTransport::OnTcpReadable(CPhonyTcp* tcp)
{
    if (tcp == m_engine && m_user != nullptr) m_user->onReadEnable();
}

void CPhonyTcpTransport::OnTcpWriteable(CPhonyTcp* tcp)
{
    if (tcp == m_engine && m_user != nullptr) m_user->onWriteEnable();
}

// The engine may hold its lock here, so the user's onException() must not call send, recv or close
// on this stream.
void CPhonyTcpTransport::OnTcpClosed(CPhonyTcp* tcp, unsigned error)
{
    if (tcp != m_engine || m_user == nullptr) return;
    (void)error;  // the user hears of the close without the engine's code
    TOU_LOG(ProxyLogLevelWarning, "CPhonyTcpTransport::OnTcpClosed onException!");
    m_user->onException(0);
}

int CPhonyTcpTransport::TcpWritePacket(CPhonyTcp*, iovec* iov, int count)
{
    if (m_fd < 0) return WritePacketFailed;
    if (NATTraver::writev(m_fd, iov, count) >= 0) return WritePacketOk;
    // errno is saved at once, since logging may overwrite it. With ENOBUFS the result is
    // WritePacketOk although nothing was sent; with EMSGSIZE it is WritePacketFailed.
    const int err = errno;
    if (!isHardSendError(err)) return WritePacketOk;
    TOU_LOG(ProxyLogLevelError, "%s %d send failed, errno=%d", __FILE__, __LINE__, err);
    return WritePacketFailed;
}

void CPhonyTcpTransport::handleTimeout(unsigned long long now)
{
    int next = 0;
    if (!m_engine->getNextClock(static_cast<unsigned>(now), next)) {
        TOU_LOG(ProxyLogLevelError, "%s %d get next clock failed!", __FILE__, __LINE__);
        return;
    }
    // The timer passes a ptcpClock() value, which already fits in 32 bits, so the cast loses
    // nothing.
    m_engine->notifyClock(static_cast<unsigned>(now));
}

// -------------------------------------------------------------------- CPtcp

CPtcp::CPtcp(IPtcpNotify* user, int threads) : m_cell(new CPhonyTcpTransport*(new CPhonyTcpTransport(user, threads)))
{
}

CPtcp::~CPtcp()
{
    // A stream dropped without close is closed here: left running, its
    // receive job and tick went on calling back into a user that was gone.
    if (*m_cell != nullptr) (*m_cell)->Close();
    delete m_cell;
}

// The forwarding calls use *m_cell unchecked. It is set from construction until close(), and
// close() also deletes this object.
int CPtcp::bind(int fd) { return (*m_cell)->bind(fd); }
int CPtcp::listen(const char* ip, int port) { return (*m_cell)->listen(ip, port); }
int CPtcp::connect(const char* ip, int port) { return (*m_cell)->connect(ip, port); }
int CPtcp::send(CPacket& packet, PtcpSendParam* param) { return (*m_cell)->send(packet, param); }
int CPtcp::writev(CPacket* packets, int* count) { return (*m_cell)->writev(packets, count); }
int CPtcp::recv(CPacket& packet) { return (*m_cell)->recv(packet); }
int CPtcp::setsockopt(int option, const void* value, int length) { return (*m_cell)->setsockopt(option, value, length); }
int CPtcp::getsockopt(int option, void* value, int length) { return (*m_cell)->getsockopt(option, value, length); }
CPhonyTcp* CPtcp::engine() { return (*m_cell)->engine(); }

int CPtcp::silentMs()
{
    CPhonyTcp* e = *m_cell != nullptr ? (*m_cell)->engine() : nullptr;
    // The time must come from ptcpClock(), the clock the engine was built with; the difference
    // from another clock's reading would mean nothing.
    return e != nullptr ? e->silentFor(ptcpClock()) : 0;
}

int CPtcp::unansweredMs()
{
    CPhonyTcp* e = *m_cell != nullptr ? (*m_cell)->engine() : nullptr;
    return e != nullptr ? e->unansweredFor(ptcpClock()) : 0;
}

// The cell is emptied first so that the destructor, run by the delete below, does not close the
// transport a second time. The call blocks until a running pass or tick has ended, so calling it
// from a callback on one of those threads would deadlock.
void CPtcp::close()
{
    CPhonyTcpTransport* transport = *m_cell;
    *m_cell = nullptr;
    if (transport != nullptr) transport->Close();
    delete this;
}

}  // namespace Tou
}  // namespace Talvo

/*
 * Wraps one descriptor for stream or datagram use, normally non-blocking, with waiting done by
 * poll and a millisecond limit. The descriptor is made in the constructor, and setOption, connect,
 * sendTo and bind make a new one if it is gone, while the other transfer calls then fail. Results
 * of sending and receiving pass through getRetErrCode, which separates "try again" (0) from
 * "broken" (-1). recv also needs m_connected, which connect sets and close clears.
 */
#include "p2p/nattraver/Net/Socket.h"

#include <netinet/in.h>
#include <poll.h>

#include <cerrno>

#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/NatLog.h"
#include "p2p/nattraver/Net/SocketApi.h"

namespace Talvo {
namespace NATTraver {

namespace {

// Error 0 counts as "try again" too: the callers clear errno before the system call, so 0 means
// that neither errno nor the socket reported a cause.
bool wouldBlock(int err) { return err == 0 || err == EINTR || err == EAGAIN || err == EWOULDBLOCK; }

void logErrno(const char* what, int err)
{
    char text[128];
    Infra::logLibName(2, kNatLibName, "%s errno = %d, strerror = %s\n", what, err, strError(err, text, sizeof text));
}

}  // namespace

Socket::Socket(SockFamilyType, SOCKET_TYPE type)
    : m_family(AF_INET), m_type(type == SOCKET_TYPE_STREAM ? SOCK_STREAM : SOCK_DGRAM)
{
    // A failure is not reported here; m_fd stays negative and a later call such as bind or sendTo
    // tries again.
    createSocket();
}

Socket::Socket(int fd, bool owns) : m_fd(fd), m_family(AF_INET), m_type(SOCK_STREAM)
{
    if (m_fd >= 0) setNoBlock(m_fd, true);
    m_owns = owns;
}

Socket::~Socket()
{
    if (m_owns && m_fd >= 0) NATTraver::close(m_fd);
}

int Socket::createSocket()
{
    // An existing descriptor is kept and only gets its options set again. A new one is owned, so
    // the destructor closes it.
    if (m_fd < 0) {
        m_fd = NATTraver::socket(m_family, m_type, m_protocol);
        if (m_fd < 0) {
            const int err = errno;
            char text[128];
            Infra::logLibName(2, kNatLibName, "[Socket::createSocket]create socket error, errno %d, info: %s\n", err,
                              strError(err, text, sizeof text));
            return -1;
        }
        m_owns = true;
    }
    setNoBlock(m_fd, true);
    setSendBufferSize(m_fd, kSendBufferSize);
    setRecvBufferSize(m_fd, kRecvBufferSize);
    setNoSigPipe(m_fd, true);
    if (m_type == SOCK_STREAM) setNoDelay(m_fd, true);
    return m_fd;
}

int Socket::close()
{
    if (m_fd >= 0) NATTraver::close(m_fd);
    // The negative value keeps the destructor from closing the same number again, which by then
    // could belong to another file. The type is remembered, so createSocket can make a socket of
    // the same kind.
    m_fd = -1;
    m_connected = false;
    return 0;
}

int Socket::setOption(OptionName name, int value)
{
    // The missing socket is made first, so an option can be set after close() and before the next
    // bind or connect.
    if (m_fd < 0 && createSocket() < 0) return -1;
    switch (name) {
        case OptionReuseAddress: return setReuseAddressEnable(m_fd, value != 0);
        case OptionReusePort: return setReusePortEnable(m_fd, value != 0);
        case OptionSendBufferSize: return setSendBufferSize(m_fd, value);
        case OptionRecvBufferSize: return setRecvBufferSize(m_fd, value);
        case OptionNonBlock: return setNoBlock(m_fd, value != 0);
        case OptionNoDelay: return setNoDelay(m_fd, value != 0);
        case OptionSendTimeOut: return setSendTimeOut(m_fd, static_cast<unsigned>(value));
        case OptionRecvTimeOut: return setRecvTimeOut(m_fd, static_cast<unsigned>(value));
        case OptionBroadcast: return setBroadcast(m_fd, value != 0);
        case OptionMulticastTTL: return setMulticastTTL(m_fd, value);
        case OptionMulticastLoop: return setMulticastLoop(m_fd, value != 0);
        case OptionNoSigPipe: return setNoSigPipe(m_fd, value != 0);
    }
    return -1;
}

int Socket::lastError(int savedErrno)
{
    // errno describes the call that just failed and takes precedence; the socket's own error is
    // asked only when errno says nothing.
    if (savedErrno != 0) return savedErrno;
    return getSysErrno(m_fd);
}

int Socket::waitFor(short events, unsigned ms)
{
    timeval tv{};
    // Splits the time for poll(), which joins it again: 2500 ms becomes 2 s and 500000 us, then
    // 2500 ms.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return poll(events, &tv);
}

int Socket::connect(const Address& address, unsigned ms)
{
    // A connected socket reports success whatever address is passed; close() must come first to
    // reach another peer.
    if (m_connected) return 0;
    if (m_fd < 0 && createSocket() < 0) return -1;
    if (NATTraver::connect(m_fd, address) == 0) {
        m_connected = true;
        return 0;
    }
    // The call's own errno first: the pending error of a connect refused at
    // once reads 0, which was taken for "in progress" and, after the wait
    // for writability, for a connection.
    const int err = lastError(errno);
    if (err != EINPROGRESS) {
        logErrno("[Socket::connect]", err);
        return -1;
    }
    // With no time to wait, an attempt still in progress also returns -1, and m_connected stays
    // false.
    if (ms == 0) return -1;
    const int r = waitFor(2, ms);
    if (r == 0) return -1;
    if (r < 0) {
        const int e = errno;
        char text[128];
        Infra::logLibName(2, kNatLibName, "[Socket::connect] selct return %d, errno = %d, strerror = %s\n", r, e,
                          strError(e, text, sizeof text));
        return -1;
    }
    // Writable also means "failed": the pending error tells which.
    const int pending = getSysErrno(m_fd);
    if (pending != 0) {
        logErrno("[Socket::connect]", pending);
        return -1;
    }
    m_connected = true;
    return 0;
}

int Socket::poll(short events, timeval* timeout)
{
    pollfd p{};
    p.fd = m_fd;
    // Bit 1 asks for readable and bit 2 for writable, which is why callers pass 1 before receiving
    // and 2 while connecting.
    if (events & 1) p.events |= POLLIN;
    if (events & 2) p.events |= POLLOUT;
    // A null timeout becomes -1, which lets the system poll wait without end.
    const int ms = timeout == nullptr ? -1
                                      : static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r >= 0) return r;
        const int err = errno;
        if (err == EINTR || err == EAGAIN) continue;
        logErrno("[Socket::poll]", err);
        return -1;
    }
}

int Socket::getRetErrCode(int result, SocketOpt kind)
{
    // Saved before anything else, because a later call may change errno.
    const int saved = errno;
    if (result != -1) {
        // A receive of 0 bytes is how a stream reports that the peer closed its side. It becomes
        // -1 so that it cannot be mistaken for "nothing there yet", which is 0.
        if (result == 0 && kind == SocketOptRecv) return -1;
        return result;
    }
    if (kind != SocketOptSend && kind != SocketOptRecv) return -1;
    return wouldBlock(lastError(saved)) ? 0 : -1;
}

int Socket::send(const void* data, unsigned len, unsigned ms)
{
    // The iovec is local, so the other send can move its pointer and length without touching the
    // caller's variables. The const is cast away only to fit iovec; the data is just read.
    iovec one{const_cast<void*>(data), len};
    return send(&one, 1, ms);
}

// Writes the pieces in order until all are sent or the time is over, and returns the bytes sent,
// which may be fewer than the total. With ms 0 there is one attempt, and a full send buffer gives
// 0. The caller's iovec entries are used up along the way, so they can't be reused for a second
// send.
int Socket::send(iovec* iov, int count, unsigned ms)
{
    if (m_fd < 0 || iov == nullptr || count <= 0) return -1;
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    size_t sent = 0;
    const uint64_t start = Infra::CTime::getCurrentMilliSecond();
    int first = 0;
    for (;;) {
        while (first < count && iov[first].iov_len == 0) ++first;
        if (first == count) break;
        errno = 0;
        const ssize_t r = NATTraver::writev(m_fd, iov + first, count - first);
        if (r <= 0) {
            // A code of 0 means the socket can't take data now, so control falls through to the
            // time check and the next attempt.
            const int code = getRetErrCode(static_cast<int>(r), SocketOptSend);
            if (code != 0) return code;
        } else {
            sent += static_cast<size_t>(r);
            size_t left = static_cast<size_t>(r);
            // Moves the pieces past what was written. With pieces of 4 and 6 bytes and 7 written,
            // the first ends with length 0 and the second starts 3 bytes later with 3 left.
            for (int i = first; i < count && left > 0; ++i) {
                const size_t take = left < iov[i].iov_len ? left : iov[i].iov_len;
                iov[i].iov_base = static_cast<char*>(iov[i].iov_base) + take;
                iov[i].iov_len -= take;
                left -= take;
            }
        }
        if (sent >= total || ms == 0) break;
        if (Infra::CTime::getCurrentMilliSecond() - start > ms) break;
        Infra::CThread::sleep(kRetrySleepMs);
    }
    return static_cast<int>(sent);
}

int Socket::sendTo(const void* data, unsigned len, const Address& to)
{
    if (m_fd < 0 && createSocket() < 0) return -1;
    errno = 0;
    const ssize_t r = NATTraver::sendto(m_fd, data, len, to);
    if (r >= 0) return static_cast<int>(r);
    // A datagram that can't be sent at the moment gives 0 and is not tried again here; repeating
    // it is up to the caller.
    return getRetErrCode(-1, SocketOptSend);
}

int Socket::recv(void* buffer, unsigned size, unsigned ms)
{
    if (!m_connected || m_fd < 0) return -1;
    // A wait that runs out returns -1, whereas a call with ms 0 that finds nothing returns 0.
    if (ms > 0 && waitFor(1, ms) <= 0) return -1;
    errno = 0;
    const ssize_t r = NATTraver::recv(m_fd, buffer, size);
    return getRetErrCode(static_cast<int>(r), SocketOptRecv);
}

int Socket::recvFrom(void* buffer, unsigned size, Address& from, unsigned ms)
{
    if (m_fd < 0) return -1;
    if (ms > 0 && waitFor(1, ms) <= 0) return -1;
    errno = 0;
    const ssize_t r = NATTraver::recvfrom(m_fd, buffer, size, from);
    return getRetErrCode(static_cast<int>(r), SocketOptRecv);
}

int Socket::bind(Address& address)
{
    if (m_fd < 0 && createSocket() < 0) return -1;
    if (address.getPort() != 0) return NATTraver::bind(m_fd, address);
    // Port 0: the first port of the range that binds; the address reports it.
    for (unsigned port = kFirstBindPort; port <= kLastBindPort; ++port) {
        // Each attempt uses a copy, so the caller's address keeps port 0 if the whole range is
        // taken.
        Address candidate = address;
        candidate.setPort(static_cast<uint16_t>(port));
        if (NATTraver::bind(m_fd, candidate) == 0) {
            address.setPort(static_cast<uint16_t>(port));
            return 0;
        }
    }
    return -1;
}

int Socket::listen() { return NATTraver::listen(m_fd, kListenBacklog); }

int Socket::accept(Address& from, unsigned ms)
{
    if (m_fd < 0) return -1;
    if (ms > 0 && waitFor(1, ms) < 0) return -1;
    const int fd = NATTraver::accept(m_fd, from);
    if (fd < 0) return fd;
    // On Linux an accepted descriptor does not inherit non-blocking mode from the listener, so it
    // is set up afresh. It is returned bare, and closing it is the caller's task.
    setNoBlock(fd, true);
    setSendBufferSize(fd, kSendBufferSize);
    setRecvBufferSize(fd, kRecvBufferSize);
    setNoDelay(fd, true);
    return fd;
}

int Socket::getSockName(Address& address) { return NATTraver::getSockName(m_fd, address); }

}  // namespace NATTraver
}  // namespace Talvo

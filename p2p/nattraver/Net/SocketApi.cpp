/*
 * Puts Address objects in place of raw sockaddr pointers in the system socket calls, and turns
 * int, bool and millisecond settings into setsockopt calls. Functions that take an address refuse
 * an invalid one with EINVAL before the kernel sees it; those that report an address write it only
 * on success. Apart from the SIGPIPE setting made during static initialization, no state is kept
 * here: callers own the descriptors and read errno after a failure.
 */
#include "p2p/nattraver/Net/SocketApi.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Talvo {
namespace NATTraver {

namespace {

// A write to a closed stream must never end the process.
const bool g_sigpipeIgnored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}();

int setIntOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value);
}

// Splits ms into the two fields of a timeval: 2500 gives 2 s and 500000 us. 0 gives an all-zero
// timeval, which the system takes as no time-out.
int setTimeOption(int fd, int name, unsigned ms)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, name, &tv, sizeof tv);
}

}  // namespace

int socket(int family, int type, int protocol)
{
    (void)g_sigpipeIgnored;
    // Close-on-exec is set in the same call, so a fork and exec in another thread can't slip in
    // before it. The socket still blocks until setNoBlock is called.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int close(int fd) { return ::close(fd); }

int bind(int fd, const Address& address)
{
    if (!address.valid()) {
        errno = EINVAL;
        return -1;
    }
    return ::bind(fd, address.sockAddr(), address.length());
}

int listen(int fd, int backlog) { return ::listen(fd, backlog); }

int accept(int fd, Address& from)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    // On Linux the new descriptor doesn't inherit O_NONBLOCK from the listener, so it needs its
    // own setNoBlock.
    int r = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    if (r >= 0) from.setSockAddr(reinterpret_cast<sockaddr*>(&a), len);
    return r;
}

int connect(int fd, const Address& address)
{
    if (!address.valid()) {
        errno = EINVAL;
        return -1;
    }
    return ::connect(fd, address.sockAddr(), address.length());
}

ssize_t send(int fd, const void* data, size_t len) { return ::send(fd, data, len, MSG_NOSIGNAL); }

ssize_t sendto(int fd, const void* data, size_t len, const Address& to)
{
    if (!to.valid()) {
        errno = EINVAL;
        return -1;
    }
    return ::sendto(fd, data, len, MSG_NOSIGNAL, to.sockAddr(), to.length());
}

ssize_t recv(int fd, void* buffer, size_t len) { return ::recv(fd, buffer, len, 0); }

ssize_t recvfrom(int fd, void* buffer, size_t len, Address& from)
{
    sockaddr_storage a{};
    socklen_t alen = sizeof a;
    // On a datagram socket, a datagram longer than len is cut and its rest is lost.
    ssize_t r = ::recvfrom(fd, buffer, len, 0, reinterpret_cast<sockaddr*>(&a), &alen);
    if (r >= 0) from.setSockAddr(reinterpret_cast<sockaddr*>(&a), alen);
    return r;
}

int getSockName(int fd, Address& address)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int r = ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (r == 0) address.setSockAddr(reinterpret_cast<sockaddr*>(&a), len);
    return r;
}

ssize_t writev(int fd, const iovec* iov, int count)
{
    // sendmsg gathers the buffers as writev does but also accepts MSG_NOSIGNAL. The const_cast is
    // needed because msg_iov isn't const; sending leaves the array unchanged.
    msghdr m{};
    m.msg_iov = const_cast<iovec*>(iov);
    m.msg_iovlen = static_cast<size_t>(count);
    return ::sendmsg(fd, &m, MSG_NOSIGNAL);
}

int setNoBlock(int fd, bool on)
{
    if (!on) return ::fcntl(fd, F_SETFL, 0);
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return flags;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int setNoDelay(int fd, bool on) { return setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
int setReuseAddressEnable(int fd, bool on) { return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int setReusePortEnable(int fd, bool on) { return setIntOption(fd, SOL_SOCKET, SO_REUSEPORT, on ? 1 : 0); }
int setRecvBufferSize(int fd, int bytes) { return setIntOption(fd, SOL_SOCKET, SO_RCVBUF, bytes); }
int setSendBufferSize(int fd, int bytes) { return setIntOption(fd, SOL_SOCKET, SO_SNDBUF, bytes); }
int setSendTimeOut(int fd, unsigned ms) { return setTimeOption(fd, SO_SNDTIMEO, ms); }
int setRecvTimeOut(int fd, unsigned ms) { return setTimeOption(fd, SO_RCVTIMEO, ms); }
int setBroadcast(int fd, bool on) { return setIntOption(fd, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int setNoSigPipe(int fd, bool on)
{
#ifdef SO_NOSIGPIPE
    return setIntOption(fd, SOL_SOCKET, SO_NOSIGPIPE, on ? 1 : 0);
#else
    (void)fd;
    (void)on;
    (void)g_sigpipeIgnored;
    return 0;
#endif
}

int setMulticastTTL(int, int) { return -1; }
int setMulticastLoop(int, bool) { return -1; }

int getSysErrno(int fd)
{
    // Saved first because a failing getsockopt overwrites errno. A successful read of SO_ERROR
    // also clears it, so the same error isn't reported twice.
    const int saved = errno;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0) return err;
    return saved;
}

const char* strError(int code, char* buffer, size_t len)
{
    if (buffer == nullptr || len == 0) return buffer;
    const char* text = ::strerror_r(code, buffer, len);
    // This form of strerror_r may return a constant string and leave buffer unused, so that text
    // is copied over. With len 8, "Connection refused" becomes "Connect".
    if (text != buffer) {
        std::strncpy(buffer, text, len - 1);
    }
    buffer[len - 1] = '\0';
    return buffer;
}

}  // namespace NATTraver
}  // namespace Talvo

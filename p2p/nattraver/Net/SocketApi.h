// Thin free functions over the system socket calls, used by Socket and by the
// P2P libraries. Each returns the system call's result (-1 with errno set on
// failure) unless said otherwise. Writes never raise SIGPIPE: the process
// ignores it from start-up, and stream writes pass MSG_NOSIGNAL as well.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>

#include "p2p/nattraver/Net/Address.h"

namespace Talvo {
namespace NATTraver {

int socket(int family, int type, int protocol);
int close(int fd);
int bind(int fd, const Address& address);
int listen(int fd, int backlog);
// The peer's address goes to from.
int accept(int fd, Address& from);
int connect(int fd, const Address& address);
ssize_t send(int fd, const void* data, size_t len);
ssize_t sendto(int fd, const void* data, size_t len, const Address& to);
ssize_t recv(int fd, void* buffer, size_t len);
ssize_t recvfrom(int fd, void* buffer, size_t len, Address& from);
int getSockName(int fd, Address& address);
ssize_t writev(int fd, const iovec* iov, int count);

// on true sets O_NONBLOCK; on false sets the descriptor's status flags to 0.
int setNoBlock(int fd, bool on);
int setNoDelay(int fd, bool on);
int setReuseAddressEnable(int fd, bool on);
int setReusePortEnable(int fd, bool on);
int setRecvBufferSize(int fd, int bytes);
int setSendBufferSize(int fd, int bytes);
int setSendTimeOut(int fd, unsigned ms);
int setRecvTimeOut(int fd, unsigned ms);
int setBroadcast(int fd, bool on);
// Where the system has no per-socket option the process-wide ignore of
// SIGPIPE covers it: 0.
int setNoSigPipe(int fd, bool on);
// Not supported: -1.
int setMulticastTTL(int fd, int ttl);
int setMulticastLoop(int fd, bool on);

// The socket's pending error when it can be read (even when 0), else errno.
int getSysErrno(int fd);
// The system's text for code, cut to len - 1 characters and terminated.
const char* strError(int code, char* buffer, size_t len);

}  // namespace NATTraver
}  // namespace Talvo

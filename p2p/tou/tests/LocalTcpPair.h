// A connected TCP pair on 127.0.0.1 standing for a proxy session's local
// connection (a reset, unlike on a socket pair, reaches the other end), and
// reading one end to its end.
#pragma once

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tools/testsupport/TestSupport.h"

namespace Talvo {
namespace Tou {

// session: the end the proxy session takes; app: the application's end,
// with a receive time-out of 10 s.
struct LocalTcpPair {
    int session = -1;
    int app = -1;
    LocalTcpPair()
    {
        uint16_t port = 0;
        const int listener = talvo::test::listenLoopback(port, 1);
        app = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener >= 0 && ::connect(app, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            session = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (listener >= 0) ::close(listener);
        timeval tv{10, 0};
        ::setsockopt(app, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LocalTcpPair() { ::close(app); }
    LocalTcpPair(const LocalTcpPair&) = delete;
    LocalTcpPair& operator=(const LocalTcpPair&) = delete;
};

// How a connection's reading ended.
struct ReadEnd {
    std::string bytes;  // everything read
    int error = 0;      // errno of the failed receive; 0 for an end of stream
};

// Reads fd until the end of stream or an error (its receive time-out
// included: EAGAIN).
inline ReadEnd readToEnd(int fd)
{
    ReadEnd end;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            end.bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        end.error = n < 0 ? errno : 0;
        return end;
    }
}

}  // namespace Tou
}  // namespace Talvo

// Plain-socket helpers of the demo device tests: a client connection to the
// device on 127.0.0.1 and bounded reads from it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace demotest {

// A connection to 127.0.0.1:port; a failure is a test failure and gives -1.
inline int connectTo(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ADD_FAILURE() << "no connection to 127.0.0.1:" << port;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly n bytes (or fewer when the peer closes or 3 s pass).
inline std::string readN(int fd, std::size_t n)
{
    std::string out;
    std::vector<char> buf(65536);
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) break;
        ssize_t r = ::recv(fd, buf.data(), std::min(buf.size(), n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf.data(), static_cast<std::size_t>(r));
    }
    return out;
}

}  // namespace demotest

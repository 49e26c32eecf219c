// Kernel TCP over the benchmarks' user-space link (two namespaces, delay and
// loss in user space): B sends `total` bytes to A, timed at the receiver.
// The yardstick the phony-TCP and proxy figures are set beside.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "tools/udp-shim/LinkedNamespaces.h"

namespace talvo::bench {

// Seconds from the accept to the last byte; -1 when fewer than total bytes
// arrived.
inline double kernelTcpSeconds(talvo::udpshim::LinkedNamespaces& link, uint64_t total, size_t chunkBytes = 1280)
{
    using talvo::udpshim::LinkedNamespaces;
    int listener = -1;
    uint16_t port = 0;
    link.runInA([&] {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, LinkedNamespaces::kIpA, &a.sin_addr);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    });
    std::thread sender([&] {
        link.runInB([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            ::inet_pton(AF_INET, LinkedNamespaces::kIpA, &a.sin_addr);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                std::vector<char> chunk(chunkBytes, 0x5A);
                for (uint64_t sent = 0; sent < total;) {
                    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<uint64_t>(n);
                }
            }
            ::shutdown(fd, SHUT_WR);
            char b;
            while (::recv(fd, &b, 1, 0) > 0) {
            }
            ::close(fd);
        });
    });
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t got = 0;
    std::vector<char> buffer(1 << 16);
    while (c >= 0) {
        const ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (c >= 0) ::close(c);
    sender.join();
    ::close(listener);
    return got < total ? -1 : seconds;
}

}  // namespace talvo::bench

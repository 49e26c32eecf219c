// Waited device controls: 1,000 CLIENT_ControlDevice(0) commands against the
// demo device on loopback (a 32-byte control packet out, a 32-byte status
// back, each awaited), beside 1,000 round trips of packets of the same sizes
// over a plain TCP connection to an echoing thread: the limit of any
// request-and-answer on this machine. The SDK's command should cost at most
// 1.5 times the bare round trip.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "bench/PairRatio.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoControl.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

constexpr int kCommands = 1000;
constexpr int kPacket = 32;

bool fullIo(int fd, char* data, int length, bool write)
{
    int done = 0;
    while (done < length) {
        const ssize_t n = write ? ::send(fd, data + done, size_t(length - done), MSG_NOSIGNAL)
                                : ::recv(fd, data + done, size_t(length - done), 0);
        if (n <= 0) return false;
        done += int(n);
    }
    return true;
}

// A loopback TCP connection to a thread that answers every 32-byte packet
// with 32 bytes.
struct EchoPair {
    int client = -1;
    std::thread server;

    bool open()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        const int peer = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        server = std::thread([peer] {
            char packet[kPacket];
            while (fullIo(peer, packet, kPacket, false) && fullIo(peer, packet, kPacket, true)) {
            }
            ::close(peer);
        });
        return peer >= 0;
    }
    ~EchoPair()
    {
        if (client >= 0) {
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
        if (server.joinable()) server.join();
    }
};

}  // namespace

int main()
{
    talvo::demo::DemoDevice device;
    talvo::demo::DemoControl control;
    control.install(device);
    if (!device.start() || CLIENT_Init(nullptr, 0) != 1) {
        std::fprintf(stderr, "the demo device or the SDK did not start\n");
        return 1;
    }
    int error = 0;
    const LLONG login = CLIENT_LoginEx2("127.0.0.1", device.port(), "bench", "bench", 20, nullptr, nullptr, &error);
    EchoPair echo;
    if (login == 0 || !echo.open()) {
        std::fprintf(stderr, "no login (%d) or no loopback connection\n", error);
        return 1;
    }
    talvo::bench::PairTimes times;
    const bool ok = talvo::bench::alternate(
        9,
        [&] {
            return talvo::bench::timed([&] {
                for (int i = 0; i < kCommands; ++i) {
                    if (CLIENT_ControlDevice(login, 0, nullptr, 2000) == 0) return false;
                    if (i % 100 == 99) control.clear();  // the device's log stays small
                }
                return true;
            });
        },
        [&] {
            return talvo::bench::timed([&] {
                char packet[kPacket] = {0x60};
                for (int i = 0; i < kCommands; ++i) {
                    if (!fullIo(echo.client, packet, kPacket, true) || !fullIo(echo.client, packet, kPacket, false))
                        return false;
                }
                return true;
            });
        },
        times);
    if (!ok) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    talvo::bench::printPair("Control type 0 x1000", "CLIENT_ControlDevice, waited, demo device",
                            "32-byte TCP round trips to an echoing thread", times);
    CLIENT_Logout(login);
    CLIENT_Cleanup();
    return 0;
}

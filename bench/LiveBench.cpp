// Live media benchmarks against the demo device, which runs in a child
// process so that the CPU time measured here is the client's alone. The
// device streams an H.264 clip packed in its container, as fast as the
// connections take it, in media packets of 8 KB extensions.
//
//   LiveChannels/N: one logged-in device object (protocol level 6, so every
//     stream has its own TCP sub-connection) with N media channels open; the
//     figure is media bytes delivered to the channel callbacks per
//     CPU-second of this process.
//   BareRecv/N: N plain sockets that ask the device for one stream each and
//     are read by one thread with poll and recv, nothing else: the limit for
//     the figure above.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrConnect.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

uint16_t g_devicePort = 0;
long g_engine = 0;
constexpr uint64_t kBytesPerRun = 256ull << 20;
constexpr int kChannels = 64;

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::atomic<uint64_t> g_bytes{0};

int onMedia(afk_channel_s*, unsigned char*, unsigned int length, void*, void*)
{
    g_bytes.fetch_add(length, std::memory_order_relaxed);
    return 0;
}

bool waitForBytes(uint64_t target)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_bytes.load(std::memory_order_relaxed) < target) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void LiveChannels(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    int error = 0;
    std::string ip = "127.0.0.1";
    afk_device_s* d = try_connect_qxdvr(g_engine, ip.data(), g_devicePort, const_cast<char*>("bench"),
                                        const_cast<char*>("bench"), 20, nullptr, nullptr, nullptr, nullptr, &error,
                                        3000, 1, false, 3000, 0, 256 * 1024, 0, 0, nullptr, 4, nullptr, nullptr);
    if (d == nullptr) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<afk_channel_s*> channels;
    for (int i = 0; i < n; ++i) {
        afk_media_channel_param_s r{};
        r.fun = onMedia;
        std::strcpy(r.conn.szDevIp, "127.0.0.1");
        r.conn.nDevPort = g_devicePort;
        r.conn.nConnectID = i;
        r.conn.nRecvBufSize = 256 * 1024;
        r.conn.nConnTimeout = 3000;
        r.conn.nTryTimes = 1;
        r.conn.nPurpose = 1;
        r.conn.nAckWait = 3000;
        r.conn.engine = reinterpret_cast<void*>(g_engine);
        r.no = i;
        afk_channel_s* ch = d->open_channel(d, 1, &r, &error);
        if (ch == nullptr) {
            state.SkipWithError("open channel failed");
            break;
        }
        channels.push_back(ch);
    }
    g_bytes = 0;
    double cpu = 0;
    uint64_t bytes = 0;
    if (static_cast<int>(channels.size()) == n && waitForBytes(16u << 20)) {
        for (auto _ : state) {
            uint64_t start = g_bytes.load();
            double c0 = cpuSeconds();
            if (!waitForBytes(start + kBytesPerRun)) {
                state.SkipWithError("the stream stalled");
                break;
            }
            cpu += cpuSeconds() - c0;
            bytes += g_bytes.load() - start;
        }
    }
    for (afk_channel_s* ch : channels) ch->close(ch);
    d->close(d);
    d->dev_decref(d);
    if (cpu > 0) state.counters["MB_per_cpu_s"] = static_cast<double>(bytes) / (1 << 20) / cpu;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

std::string streamRequest(int channel)
{
    talvo::demo::Packet p = talvo::demo::Packet::make(
        0x11, "ChannelName:" + std::to_string(channel) + "\r\nStream:0\r\nOperate:1\r\nProtocol:tcp\r\n\r\n");
    p.header[3] = 1;
    p.header[26] = 8;
    return p.bytes();
}

void BareRecv(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<pollfd> fds;
    for (int i = 0; i < n; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int rcv = 131072;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(g_devicePort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("cannot connect to the demo device");
            return;
        }
        std::string req = streamRequest(i);
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        fds.push_back({fd, POLLIN, 0});
    }
    std::vector<char> buf(102400);
    auto readBytes = [&](uint64_t target) {
        uint64_t got = 0;
        while (got < target) {
            if (::poll(fds.data(), fds.size(), 1000) <= 0) break;
            for (pollfd& p : fds) {
                if (p.revents & POLLIN) {
                    ssize_t r = ::recv(p.fd, buf.data(), buf.size(), 0);
                    if (r > 0) got += static_cast<uint64_t>(r);
                }
            }
        }
        return got;
    };
    readBytes(16u << 20);
    double cpu = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        double c0 = cpuSeconds();
        bytes += readBytes(kBytesPerRun);
        cpu += cpuSeconds() - c0;
    }
    for (pollfd& p : fds) ::close(p.fd);
    state.counters["MB_per_cpu_s"] = static_cast<double>(bytes) / (1 << 20) / cpu;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(LiveChannels)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BareRecv)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096) {
        lim.rlim_cur = lim.rlim_max < 8192 ? lim.rlim_max : 8192;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string clip = std::string(tmp != nullptr ? tmp : "/tmp") + "/talvo-livebench-640x360-" +
                       std::to_string(::getuid()) + ".h264";
    if (!talvo::demo::makeClip(clip, 640, 360, 25, 250)) {
        std::fprintf(stderr, "cannot make the clip %s (is ffmpeg installed?)\n", clip.c_str());
        return 1;
    }
    int portPipe[2];
    if (::pipe(portPipe) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        talvo::demo::DeviceOptions options;
        options.protocolVersion = 6;
        options.channelCount = kChannels;
        options.mainClip = {clip, 640, 360, 25};
        options.livePace = 0;
        options.liveFramesPerOpen = 0;
        options.mediaPacketSize = 8192;
        talvo::demo::DemoDevice device(options);
        uint16_t port = device.start() ? device.port() : 0;
        [[maybe_unused]] ssize_t w = ::write(portPipe[1], &port, sizeof port);
        ::close(portPipe[1]);
        for (;;) ::pause();
    }
    ::close(portPipe[1]);
    if (::read(portPipe[0], &g_devicePort, sizeof g_devicePort) != sizeof g_devicePort || g_devicePort == 0) {
        std::fprintf(stderr, "the demo device did not start\n");
        ::kill(child, SIGKILL);
        return 1;
    }
    ::close(portPipe[0]);
    g_engine = CTcpSocket::InitNetwork();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CTcpSocket::ClearNetwork(g_engine);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 0;
}

// Transport benchmarks against the demo device, which runs in a child process
// so that the CPU time measured here is the client's alone.
//
//   FramedCallback/N: N device connections stream media packets (8 KB
//     extensions) over loopback into the packet callback of CTcpSocket; the
//     figure is bytes delivered per CPU-second of this process.
//   BareRecv/N: the same streams read by one thread with poll and recv into
//     a buffer, nothing else: the limit for the figure above.
//   IdleEngine/1000: CPU used by the poll engine holding 1,000 idle
//     connections, in percent of one processor.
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
#include <memory>
#include <thread>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

uint16_t g_devicePort = 0;
long g_engine = 0;
constexpr uint64_t kBytesPerRun = 256ull << 20;

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string liveRequest()
{
    talvo::demo::Packet p = talvo::demo::Packet::make(0x11);
    p.header[3] = 1;
    p.header[8] = 1;
    return p.bytes();
}

std::atomic<uint64_t> g_bytes{0};

int countPacket(unsigned char*, int length, void*)
{
    g_bytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
    return 0;
}

void waitForBytes(uint64_t target)
{
    while (g_bytes.load(std::memory_order_relaxed) < target) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void FramedCallback(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CTcpSocket>> socks;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<CTcpSocket>(g_engine);
        s->SetCallBack(nullptr, nullptr, countPacket, nullptr, nullptr);
        if (s->ConnectHost("127.0.0.1", g_devicePort, 2000) != 0) {
            state.SkipWithError("cannot connect to the demo device");
            return;
        }
        socks.push_back(std::move(s));
    }
    std::string req = liveRequest();
    g_bytes = 0;
    for (auto& s : socks) s->WriteData(req.data(), static_cast<int>(req.size()));
    waitForBytes(16u << 20);  // warm up
    double cpu = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        uint64_t start = g_bytes.load();
        double c0 = cpuSeconds();
        waitForBytes(start + kBytesPerRun);
        cpu += cpuSeconds() - c0;
        bytes += g_bytes.load() - start;
    }
    for (auto& s : socks) s->Disconnect();
    state.counters["MB_per_cpu_s"] = static_cast<double>(bytes) / (1 << 20) / cpu;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BareRecv(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<pollfd> fds;
    std::string req = liveRequest();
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

void IdleEngine(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CTcpSocket>> socks;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<CTcpSocket>(g_engine);
        if (s->ConnectHost("127.0.0.1", g_devicePort, 2000) != 0) {
            state.SkipWithError("cannot connect to the demo device");
            return;
        }
        socks.push_back(std::move(s));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        double c0 = cpuSeconds();
        auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += cpuSeconds() - c0;
    }
    for (auto& s : socks) s->Disconnect();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

BENCHMARK(FramedCallback)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BareRecv)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(IdleEngine)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Room for 1,000 connections on each side.
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096) {
        lim.rlim_cur = lim.rlim_max < 8192 ? lim.rlim_max : 8192;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    int portPipe[2];
    if (::pipe(portPipe) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        talvo::demo::DeviceOptions options;
        options.liveFrameSize = 8192;
        options.liveBytesPerOpen = 0;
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

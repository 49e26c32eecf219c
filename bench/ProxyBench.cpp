// A demo-device live stream through the P2P proxy client beside the same
// stream over direct TCP, and four streams through four mapped ports at once.
//
// Everything runs on 127.0.0.1 and on two CPUs (this process and its children
// are pinned to the first two it may use). The demo devices run in a child
// process, the P2P server and the device end (p2p-device's agent) in another,
// so the CPU time measured here is the phone's alone: the network SDK, and
// for the proxied streams the proxy client with its phony-TCP stream.
//
//   LiveDirect: the network SDK logs in to the device and receives channel 0,
//     a clip paced at 8 Mbit/s.
//   LiveThroughProxy: the same through a mapped port of the proxy client.
//   FourProxyChannels: four ports, four logins, four live views of a clip
//     paced at 4 Mbit/s.
//
// Counters: Mbit_s (delivered payload rate over a 30 s window, three loops of
// the clip, after 2 s of warm-up), cpu_pct (this process's CPU time over the
// window, per cent of one CPU); for four channels also the slowest channel's
// rate. The single streams run three times each; a summary compares the
// medians of the proxied stream with those of the direct one.
//
//   cmake --build build/release --target bench_p2p_proxy && build/release/bench/bench_p2p_proxy
#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-server/P2PServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDeviceId = "CAM-BENCH";
constexpr int kWarmUpMs = 2000;
// Whole clip loops (10 s each), so that a window holds the same frames
// however it falls.
constexpr int kWindowMs = 30000;
constexpr int kRepetitions = 3;
constexpr int kFourChannels = 4;
constexpr int kCpus = 2;

uint16_t g_fastDevice = 0;   // 8 Mbit/s clip
uint16_t g_slowDevice = 0;   // 4 Mbit/s clip
uint16_t g_serverPort = 0;
std::unique_ptr<Talvo::Tou::CProxyClient> g_client;

struct Figures {
    double mbits = 0;
    double cpuPct = 0;
};
std::vector<Figures> g_direct;
std::vector<Figures> g_proxied;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A CBR clip of 250 frames (10 s at 25 fps) in $TMPDIR, made once.
std::string clip(int mbits)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/talvo-proxybench-" +
                             std::to_string(mbits) + "M-" + std::to_string(::getuid()) + ".h264";
    if (::access(path.c_str(), R_OK) == 0) return path;
    const std::string rate = std::to_string(mbits) + "M";
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i 'testsrc2=size=1280x720:rate=25,noise=alls=40:allf=t' "
        "-frames:v 250 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -bf 0 -b:v " + rate + " -minrate " +
        rate + " -maxrate " + rate + " -bufsize " + rate + " -x264-params nal-hrd=cbr -f h264 '" + path + ".part' && mv '" +
        path + ".part' '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the clip %s (is ffmpeg installed?)\n", path.c_str());
        return {};
    }
    return path;
}

// A child process that runs serve() and hands two ports back through a pipe.
class Child {
public:
    using Announce = std::function<void(uint16_t, uint16_t)>;
    bool start(const std::function<void(const Announce&)>& serve)
    {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const int out = fds[1];
            serve([out](uint16_t a, uint16_t b) {
                const uint16_t ports[2] = {a, b};
                [[maybe_unused]] ssize_t w = ::write(out, ports, sizeof ports);
                ::close(out);
                for (;;) ::pause();
            });
            ::_exit(1);
        }
        ::close(fds[1]);
        const bool ok = m_pid > 0 && ::read(fds[0], m_ports, sizeof m_ports) == sizeof m_ports && m_ports[0] != 0;
        ::close(fds[0]);
        return ok;
    }
    uint16_t port(int i) const { return m_ports[i]; }
    ~Child()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    uint16_t m_ports[2] = {0, 0};
};

struct Live {
    std::atomic<uint64_t> bytes{0};
    LLONG login = 0;
    LLONG play = 0;
    static void data(LLONG, uint32_t type, unsigned char*, uint32_t size, int32_t, LLONG user)
    {
        if (type == 0) reinterpret_cast<Live*>(user)->bytes.fetch_add(size, std::memory_order_relaxed);
    }
    bool open(uint16_t port)
    {
        NET_DEVICEINFO_Ex info{};
        int32_t error = 0;
        login = CLIENT_LoginEx2("127.0.0.1", port, "admin", "admin", EM_LOGIN_SPEC_CAP_P2P, nullptr, &info, &error);
        if (login == 0) return false;
        play = CLIENT_StartRealPlay(login, 0, nullptr, 0, &Live::data, nullptr, reinterpret_cast<LLONG>(this), 5000);
        return play != 0;
    }
    void close()
    {
        if (play != 0) CLIENT_StopRealPlay(play);
        if (login != 0) CLIENT_Logout(login);
        play = login = 0;
    }
};

// Maps a port to a device service and waits for its channel.
uint16_t mapPort(uint16_t devicePort)
{
    unsigned short local = 0;
    if (!g_client->addPort(kDeviceId, devicePort, local)) return 0;
    Talvo::Tou::MapPortStat stat{};
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (g_client->query(local, stat) != Talvo::Tou::PortChannelConnected) {
        if (Clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return local;
}

// Warms up, then measures the streams over the window.
void measure(benchmark::State& state, std::vector<std::unique_ptr<Live>>& lives, std::vector<Figures>* out)
{
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));
        std::vector<uint64_t> start;
        for (auto& l : lives) start.push_back(l->bytes.load());
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWindowMs));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = cpuSeconds() - cpu0;
        double total = 0;
        double slowest = 1e30;
        for (size_t i = 0; i < lives.size(); ++i) {
            const double mbits = static_cast<double>(lives[i]->bytes.load() - start[i]) * 8 / seconds / 1e6;
            total += mbits;
            slowest = std::min(slowest, mbits);
        }
        state.counters["Mbit_s"] = total;
        state.counters["cpu_pct"] = cpu / seconds * 100;
        if (lives.size() > 1) state.counters["slowest_Mbit_s"] = slowest;
        if (out != nullptr) out->push_back(Figures{total, cpu / seconds * 100});
    }
}

void LiveDirect(benchmark::State& state)
{
    std::vector<std::unique_ptr<Live>> lives;
    lives.push_back(std::make_unique<Live>());
    if (!lives[0]->open(g_fastDevice)) {
        state.SkipWithError("no live view");
        return;
    }
    measure(state, lives, &g_direct);
    lives[0]->close();
}

void LiveThroughProxy(benchmark::State& state)
{
    const uint16_t local = mapPort(g_fastDevice);
    std::vector<std::unique_ptr<Live>> lives;
    lives.push_back(std::make_unique<Live>());
    if (local == 0 || !lives[0]->open(local)) {
        state.SkipWithError("no live view through the proxy");
        return;
    }
    measure(state, lives, &g_proxied);
    lives[0]->close();
    g_client->deletePort(local);
}

void FourProxyChannels(benchmark::State& state)
{
    std::vector<std::unique_ptr<Live>> lives;
    std::vector<uint16_t> ports;
    for (int i = 0; i < kFourChannels; ++i) {
        const uint16_t local = mapPort(g_slowDevice);
        lives.push_back(std::make_unique<Live>());
        if (local == 0 || !lives.back()->open(local)) {
            state.SkipWithError("no live view through the proxy");
            return;
        }
        ports.push_back(local);
    }
    measure(state, lives, nullptr);
    for (auto& l : lives) l->close();
    for (uint16_t p : ports) g_client->deletePort(p);
}

BENCHMARK(LiveDirect)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LiveThroughProxy)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FourProxyChannels)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// This process and its children on the first two CPUs it may use.
bool pinToTwoCpus()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t two;
    CPU_ZERO(&two);
    int n = 0;
    for (int c = 0; c < CPU_SETSIZE && n < kCpus; ++c) {
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &two);
            ++n;
        }
    }
    return n == kCpus && ::sched_setaffinity(0, sizeof two, &two) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!pinToTwoCpus()) std::fprintf(stderr, "cannot pin to two CPUs; running unpinned\n");
    const std::string fast = clip(8);
    const std::string slow = clip(4);
    if (fast.empty() || slow.empty()) return 1;
    // Children first, while this process has no threads.
    Child devices;
    if (!devices.start([&](const Child::Announce& announce) {
            auto options = [](const std::string& path) {
                talvo::demo::DeviceOptions o;
                o.mainClip = {path, 1280, 720, 25};
                o.subClip = o.mainClip;
                o.livePace = 1;
                o.liveFramesPerOpen = 0;
                o.mediaPacketSize = 8192;
                return o;
            };
            talvo::demo::DemoDevice a(options(fast));
            talvo::demo::DemoDevice b(options(slow));
            announce(a.start() ? a.port() : 0, b.start() ? b.port() : 0);
        })) {
        std::fprintf(stderr, "the demo devices did not start\n");
        return 1;
    }
    g_fastDevice = devices.port(0);
    g_slowDevice = devices.port(1);
    Child p2p;
    if (!p2p.start([](const Child::Announce& announce) {
            talvo::p2pserver::Options o;
            o.bindIp = "127.0.0.1";
            o.port = 0;
            talvo::p2pserver::P2PServer server(o);
            if (!server.start()) announce(0, 0);
            talvo::p2pdevice::Options d;
            d.deviceId = kDeviceId;
            d.serverPort = server.port();
            d.password = talvo::p2pserver::kDefaultPassword;
            talvo::p2pdevice::DeviceAgent agent(d);
            agent.start();
            for (int i = 0; i < 500 && !agent.registered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            announce(agent.registered() ? server.port() : 0, 1);
        })) {
        std::fprintf(stderr, "the P2P server or the device end did not start\n");
        return 1;
    }
    g_serverPort = p2p.port(0);
    if (CLIENT_Init(nullptr, 0) == 0) return 1;
    g_client = std::make_unique<Talvo::Tou::CProxyClient>("127.0.0.1", g_serverPort,
                                                          talvo::p2pserver::kDefaultPassword,
                                                          Talvo::Tou::ProxyEventCallback(), nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_client.reset();
    CLIENT_Cleanup();
    auto pick = [](const std::vector<Figures>& runs, double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : runs) v.push_back(f.*field);
        return median(v);
    };
    const double directRate = pick(g_direct, &Figures::mbits);
    const double directCpu = pick(g_direct, &Figures::cpuPct);
    const double proxiedRate = pick(g_proxied, &Figures::mbits);
    const double proxiedCpu = pick(g_proxied, &Figures::cpuPct);
    if (directRate > 0 && proxiedRate > 0) {
        std::printf("medians, proxied / direct: rate %.4f (%.3f vs %.3f Mbit/s), CPU %.2fx (%.2f %% vs %.2f %% of a CPU)\n",
                    proxiedRate / directRate, proxiedRate, directRate, proxiedCpu / std::max(directCpu, 1e-9),
                    proxiedCpu, directCpu);
    }
    return 0;
}

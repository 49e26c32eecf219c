// Scaffolding shared by the benchmarks that run against the demo device: the
// device in a child process (so the CPU time measured in the benchmark is the
// client's alone), this process's CPU time, the throughput measurement over a
// byte counter fed by callbacks, and the bare poll/recv reader that gives the
// limit for the client's figures.
#pragma once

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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::bench {

constexpr uint64_t kBytesPerRun = 256ull << 20;
constexpr uint64_t kWarmUpBytes = 16u << 20;

// User plus system CPU time of this process, in seconds.
inline double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Room for a few thousand connections on each side.
inline void raiseFileLimit()
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096) {
        lim.rlim_cur = lim.rlim_max < 8192 ? lim.rlim_max : 8192;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// An H.264 clip in $TMPDIR (or /tmp) named after stem, the size and the user,
// made with ffmpeg when missing. Returns its path, or "" (with a message) when
// it cannot be made.
inline std::string tempClip(const std::string& stem, int width, int height, int fps, int frames)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string clip = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + stem + "-" + std::to_string(width) + "x" +
                       std::to_string(height) + "-" + std::to_string(::getuid()) + ".h264";
    if (!talvo::demo::makeClip(clip, width, height, fps, frames)) {
        std::fprintf(stderr, "cannot make the clip %s (is ffmpeg installed?)\n", clip.c_str());
        return {};
    }
    return clip;
}

// The demo device running in a forked child process.
class DeviceProcess {
public:
    // Hands the device's port (0: it did not start) to the parent and keeps
    // the child, with everything serve() built, alive until it is killed.
    using Announce = std::function<void(uint16_t port)>;

    // Forks; the child runs serve(announce), which builds and starts the
    // device and then calls announce (which does not return). Returns false,
    // with a message and the child reaped, when no port came back.
    bool start(const std::function<void(const Announce&)>& serve)
    {
        int portPipe[2];
        if (::pipe(portPipe) != 0) return false;
        child_ = ::fork();
        if (child_ < 0) {
            ::close(portPipe[0]);
            ::close(portPipe[1]);
            return false;
        }
        if (child_ == 0) {
            ::close(portPipe[0]);
            const int out = portPipe[1];
            Announce announce = [out](uint16_t port) {
                [[maybe_unused]] ssize_t w = ::write(out, &port, sizeof port);
                ::close(out);
                for (;;) ::pause();
            };
            serve(announce);
            announce(0);
            ::_exit(1);
        }
        ::close(portPipe[1]);
        const bool ok = ::read(portPipe[0], &port_, sizeof port_) == sizeof port_ && port_ != 0;
        ::close(portPipe[0]);
        if (!ok) {
            std::fprintf(stderr, "the demo device did not start\n");
            stop();
        }
        return ok;
    }

    // Starts a plain device with these options.
    bool start(const talvo::demo::DeviceOptions& options)
    {
        return start([&options](const Announce& announce) {
            talvo::demo::DemoDevice device(options);
            announce(device.start() ? device.port() : 0);
        });
    }

    uint16_t port() const { return port_; }

    void stop()
    {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    ~DeviceProcess() { stop(); }

private:
    pid_t child_ = -1;
    uint16_t port_ = 0;
};

// The device the live benchmarks stream from: protocol level 6 (every stream
// on its own TCP sub-connection), channels channels of a 640x360 clip at 25
// fps (made under clipStem), sent as fast as the connections take it in media
// packets of 8 KB extensions.
// pace 0: every stream as fast as its connection takes it (the device is
// then the limit); otherwise that many times the clip's real time, so every
// contender is sent the same bytes at the same rhythm.
inline bool startLiveDevice(DeviceProcess& device, const std::string& clipStem, int channels, double pace = 0)
{
    std::string clip = tempClip(clipStem, 640, 360, 25, 250);
    if (clip.empty()) return false;
    talvo::demo::DeviceOptions options;
    options.protocolVersion = 6;
    options.channelCount = channels;
    options.mainClip = {clip, 640, 360, 25};
    options.livePace = pace;
    options.liveFramesPerOpen = 0;
    options.mediaPacketSize = 8192;
    return device.start(options);
}

// Waits (up to a minute) until counter reaches target.
inline bool waitForBytes(const std::atomic<uint64_t>& counter, uint64_t target)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.load(std::memory_order_relaxed) < target) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Throughput {
    double cpu = 0;
    uint64_t bytes = 0;
};

// Streams whose callbacks add to counter are open (ready: all of them
// opened): after a warm-up, each iteration times the CPU spent while
// kBytesPerRun more bytes arrive, or, with a paced sender (window > 0),
// while the streams run for that many seconds.
inline Throughput measureStreams(benchmark::State& state, std::atomic<uint64_t>& counter, bool ready,
                                 double window = 0)
{
    counter = 0;
    Throughput t;
    if (ready && waitForBytes(counter, window > 0 ? 1 : kWarmUpBytes)) {
        for (auto _ : state) {
            uint64_t start = counter.load();
            double c0 = cpuSeconds();
            if (window > 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(window));
            } else if (!waitForBytes(counter, start + kBytesPerRun)) {
                state.SkipWithError("the stream stalled");
                break;
            }
            t.cpu += cpuSeconds() - c0;
            t.bytes += counter.load() - start;
        }
    }
    return t;
}

// MB per CPU-second, and CPU microseconds per MB received (the figure to
// compare when a paced sender gave every contender the same bytes).
inline void reportThroughput(benchmark::State& state, const Throughput& t)
{
    if (t.cpu > 0) state.counters["MB_per_cpu_s"] = static_cast<double>(t.bytes) / (1 << 20) / t.cpu;
    if (t.bytes > 0) state.counters["cpu_us_per_MB"] = t.cpu * 1e6 / (static_cast<double>(t.bytes) / (1 << 20));
    state.SetBytesProcessed(static_cast<int64_t>(t.bytes));
}

// The device engine through its table, as the network SDK core holds it.
struct DeviceEngine {
    DeviceEngine() : ops(_plugin_info.create_prob(nullptr)), handle(ops->network_startup()) {}
    ~DeviceEngine()
    {
        ops->network_cleanup(handle);
        _plugin_info.clearup_prob(ops);
    }
    DeviceEngine(const DeviceEngine&) = delete;
    DeviceEngine& operator=(const DeviceEngine&) = delete;
    afk_prob_ops* ops;
    long handle;
};

// A device object logged in to the demo device at 127.0.0.1:port through the
// poll engine, with n live media channels (one TCP sub-connection each)
// feeding onMedia. opened() tells whether all n channels opened.
class MediaChannels {
public:
    using OnMedia = int (*)(afk_channel_s*, unsigned char*, unsigned int, void*, void*);

    MediaChannels(benchmark::State& state, const DeviceEngine& engine, uint16_t port, int n, OnMedia onMedia) : n_(n)
    {
        int error = 0;
        std::string ip = "127.0.0.1";
        device_ = engine.ops->try_connect(engine.handle, ip.data(), port, const_cast<char*>("bench"), const_cast<char*>("bench"),
                                    20, nullptr, nullptr, nullptr, nullptr, &error, 3000, 1, false, 3000, 0,
                                    256 * 1024, 0, 0, nullptr, 4, nullptr, nullptr);
        if (device_ == nullptr) {
            state.SkipWithError("login failed");
            return;
        }
        for (int i = 0; i < n; ++i) {
            afk_media_channel_param_s r{};
            r.fun = onMedia;
            std::strcpy(r.conn.szDevIp, "127.0.0.1");
            r.conn.nDevPort = port;
            r.conn.nConnectID = i;
            r.conn.nRecvBufSize = 256 * 1024;
            r.conn.nConnTimeout = 3000;
            r.conn.nTryTimes = 1;
            r.conn.nPurpose = 1;
            r.conn.nAckWait = 3000;
            r.conn.engine = reinterpret_cast<void*>(engine.handle);
            r.no = i;
            afk_channel_s* ch = device_->open_channel(device_, ChannelKind::Media, &r, &error);
            if (ch == nullptr) {
                state.SkipWithError("open channel failed");
                break;
            }
            channels_.push_back(ch);
        }
    }

    MediaChannels(const MediaChannels&) = delete;
    MediaChannels& operator=(const MediaChannels&) = delete;

    bool loggedIn() const { return device_ != nullptr; }
    bool opened() const { return device_ != nullptr && static_cast<int>(channels_.size()) == n_; }

    // Closes the channels, then the device.
    void close()
    {
        for (afk_channel_s* ch : channels_) ch->close(ch);
        channels_.clear();
        if (device_ != nullptr) {
            device_->close(device_);
            device_->dev_decref(device_);
            device_ = nullptr;
        }
    }

    ~MediaChannels() { close(); }

private:
    int n_;
    afk_device_s* device_ = nullptr;
    std::vector<afk_channel_s*> channels_;
};

// n plain sockets to the device at 127.0.0.1:port, each sent request(i), read
// by this thread with poll and recv and nothing else: the limit for what a
// client can deliver from the same streams.
// window > 0: read for that many seconds per iteration (a paced sender)
// instead of kBytesPerRun bytes.
inline void bareRecv(benchmark::State& state, uint16_t port, const std::function<std::string(int)>& request,
                     double window = 0)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<pollfd> fds;
    auto closeAll = [&fds] {
        for (pollfd& p : fds) ::close(p.fd);
    };
    for (int i = 0; i < n; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int rcv = 131072;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("cannot connect to the demo device");
            if (fd >= 0) ::close(fd);
            closeAll();
            return;
        }
        std::string req = request(i);
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        fds.push_back({fd, POLLIN, 0});
    }
    std::vector<char> buf(102400);
    auto readBytes = [&](uint64_t target) {
        uint64_t got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(window);
        while (window > 0 ? std::chrono::steady_clock::now() < end : got < target) {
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
    if (window <= 0) readBytes(kWarmUpBytes);
    Throughput t;
    for (auto _ : state) {
        double c0 = cpuSeconds();
        t.bytes += readBytes(kBytesPerRun);
        t.cpu += cpuSeconds() - c0;
    }
    closeAll();
    reportThroughput(state, t);
}

}  // namespace talvo::bench

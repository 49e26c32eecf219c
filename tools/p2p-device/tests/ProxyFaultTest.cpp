// The proxy client through the NAT test network when the device end fails:
// the p2p-device program killed or stopped during a live view, and channel
// set-up with a share of the datagrams lost. Root only (the tests skip
// otherwise).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/p2p-device/tests/NatPath.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/testsupport/RunQueueDelay.h"

using namespace proxytest;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> g_disconnects{0};
std::atomic<LLONG> g_disconnectedLogin{0};
// When the first disconnect callback came (steady clock, ns since its epoch).
std::atomic<int64_t> g_disconnectedAt{0};

void onDisconnect(LLONG login, char*, int32_t, LLONG)
{
    int64_t none = 0;
    g_disconnectedAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    g_disconnectedLogin = login;
    ++g_disconnects;
}

// livePace 1 (real time) and 0 frames per open: for as long as the view runs.
std::unique_ptr<talvo::demo::DemoDevice> startDemoDevice(NatPath& path, const std::string& clip, double pace = 1.0,
                                                         uint32_t framesPerOpen = 0)
{
    std::unique_ptr<talvo::demo::DemoDevice> device;
    path.net().runIn(TestNetwork::Device, [&] {
        talvo::demo::DeviceOptions o;
        o.authenticate = true;
        o.user = kUser;
        o.password = kPassword;
        o.channelCount = 1;
        o.mainClip = {clip, 640, 360, 25};
        o.subClip = o.mainClip;
        o.livePace = pace;
        o.liveFramesPerOpen = framesPerOpen;
        o.mediaPacketSize = 1000;
        device = std::make_unique<talvo::demo::DemoDevice>(o);
        if (!device->start()) device.reset();
    });
    return device;
}

// Maps the device's port through the proxy client; the local port, 0 when
// the channel did not come up within the limit.
int mapPort(void* client, const char* deviceId, int devicePort, std::chrono::milliseconds limit = 15000ms)
{
    int local = 0;
    if (QXProxyClientAddPort(client, deviceId, devicePort, &local) != 0) return 0;
    int state = -1;
    const auto end = Clock::now() + limit;
    while (state != Talvo::Tou::PortChannelConnected && Clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        if (QXProxyClientChannelstate(client, local, &state) != 0) return 0;
    }
    return state == Talvo::Tou::PortChannelConnected ? local : 0;
}

// A live sink whose data callback takes 1 ms a call: slower than the path.
void slowData(LLONG play, uint32_t type, unsigned char* buffer, uint32_t size, int32_t param, LLONG user)
{
    std::this_thread::sleep_for(1ms);
    LiveSink::data(play, type, buffer, size, param, user);
}

// A login and a live view through a mapped port.
struct LiveView {
    LLONG login = 0;
    LLONG live = 0;
    LiveSink sink;

    bool start(int local, fRealDataCallBackEx data = LiveSink::data)
    {
        NET_DEVICEINFO_Ex info{};
        int32_t error = 0;
        login = CLIENT_LoginEx2("127.0.0.1", local, kUser, kPassword, EM_LOGIN_SPEC_CAP_P2P, nullptr, &info, &error);
        if (login == 0) return false;
        return play(data);
    }
    bool play(fRealDataCallBackEx data)
    {
        live = CLIENT_StartRealPlay(login, 0, nullptr, 0, data, nullptr, reinterpret_cast<LLONG>(&sink), 5000);
        return live != 0;
    }
    void stop()
    {
        if (live != 0) CLIENT_StopRealPlay(live);
        if (login != 0) CLIENT_Logout(login);
        live = login = 0;
    }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Kills (SIGKILL) or stops (SIGTERM) the p2p-device program during a live
// view; the disconnect callback must fire within `bound`, and the app's
// reconnect (a new mapping once the program runs again, a new login and view)
// brings live data back.
void deviceEndFailsDuringALiveView(int sig, std::chrono::milliseconds bound, bool relay = false)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string clip = liveClip();
    ASSERT_FALSE(clip.empty());
    const std::string id = std::string(sig == SIGKILL ? "CAM-NAT-KILLED" : "CAM-NAT-STOPPED") + (relay ? "-RELAY" : "");
    TestNetworkOptions options;
    if (relay) {
        // Random ports on both sides: the check fails and the relay carries
        // the channel.
        options.natA = NatMode::RandomFully;
        options.natB = NatMode::RandomFully;
    }
    NatPath path(options);
    const std::string why = path.start(id);
    if (!path.net().ok()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    std::unique_ptr<talvo::demo::DemoDevice> device = startDemoDevice(path, clip);
    ASSERT_TRUE(device);

    path.net().runIn(TestNetwork::Phone, [&] {
        g_disconnects = 0;
        g_disconnectedAt = 0;
        void* client = startPhone(onDisconnect);
        ASSERT_NE(client, nullptr);
        const int local = mapPort(client, id.c_str(), device->port());
        ASSERT_NE(local, 0);
        LiveView view;
        ASSERT_TRUE(view.start(local)) << std::hex << CLIENT_GetLastError();
        ASSERT_TRUE(waitFor([&] { return view.sink.size() > 50000; }, 10000ms));

        const Clock::time_point failed = Clock::now();
        const size_t atFailure = view.sink.size();
        // Reaping the program takes its own time (a graceful stop waits for
        // the phones' acknowledgements, and the program's exit is slow on a
        // loaded machine): the bound is on when the callback came, which may
        // be before the program was gone.
        path.stopDevice(sig);
        const auto reaped = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - failed);
        ASSERT_TRUE(waitFor([&] { return g_disconnects > 0; }, 40000ms)) << "no disconnect callback";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::time_point(Clock::duration(g_disconnectedAt.load())) - failed);
        std::printf("device end %s: disconnect callback after %lld ms (the program reaped after %lld ms)\n",
                    sig == SIGKILL ? "killed" : "stopped", static_cast<long long>(took.count()),
                    static_cast<long long>(reaped.count()));
        EXPECT_GE(took.count(), 0) << "a disconnect callback before the device end failed";
        EXPECT_LT(took, bound);
        // The callback names the login that was lost.
        EXPECT_EQ(g_disconnectedLogin.load(), view.login);
        // Little arrived after the failure: what was on its way.
        EXPECT_LT(view.sink.size() - atFailure, 2u << 20);

        // The app reconnects once the device end runs again.
        view.stop();
        QXProxyClientDelPort(client, local);
        const std::string again = path.startDevice(id);
        ASSERT_TRUE(again.empty()) << again;
        const int local2 = mapPort(client, id.c_str(), device->port());
        ASSERT_NE(local2, 0);
        LiveView view2;
        ASSERT_TRUE(view2.start(local2)) << std::hex << CLIENT_GetLastError();
        EXPECT_TRUE(waitFor([&] { return view2.sink.size() > 50000; }, 10000ms));
        view2.stop();
        CLIENT_Cleanup();
        EXPECT_EQ(QXProxyClientDelPort(client, local2), 0);
        EXPECT_EQ(QXProxyClientUninit(client), 0);
    });
}

}  // namespace

// A crash of the device end: the phone's stream hears nothing, probes, and
// gives up within the keep-alive interval; the closed local connection ends
// the network SDK's login, whose disconnect callback fires.
TEST(ProxyDeviceFailure, KilledDeviceEndIsReportedAndReconnectBringsLiveBack)
{
    deviceEndFailsDuringALiveView(SIGKILL, 12000ms);
}

// The same through the relay: the relay answers for the dead device end at
// the datagram level, so only the stream's own checks find the loss.
TEST(ProxyDeviceFailure, KilledDeviceEndBehindTheRelayIsReported)
{
    deviceEndFailsDuringALiveView(SIGKILL, 12000ms, true);
}

// A graceful stop: the close message reaches the phone within a round trip;
// the proxy client releases the port at its next once-a-second pass.
TEST(ProxyDeviceFailure, StoppedDeviceEndIsReportedAtOnce)
{
    deviceEndFailsDuringALiveView(SIGTERM, 3000ms);
}

// Channel set-up with 1 % and 5 % of the datagrams through the phone's NAT
// lost (both ways): a lost request, answer, check or connect message is
// resent within a fraction of a second. Median and 95th percentile printed;
// the benchmark keeps the longer series.
TEST(ProxyDeviceFailure, ChannelSetUpUnderLoss)
{
    struct Case {
        double lossPercent;
        int repetitions;
    };
    TestNetworkOptions options;
    NatPath path(options);
    const std::string why = path.start("CAM-NAT-LOSSY");
    if (!path.net().ok()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    std::unique_ptr<TcpService> service;
    path.net().runIn(TestNetwork::Device, [&] { service = std::make_unique<TcpService>(TcpService::echo); });
    for (const Case& c : {Case{1, 8}, Case{5, 8}}) {
        ASSERT_TRUE(path.net().setLoss(TestNetwork::RouterA, c.lossPercent));
        std::vector<double> ms;
        // Each set-up's time less the time the threads doing it stood ready
        // without a core meanwhile: the phone's proxy client and the server
        // (this process) and the device end (its program). The longest
        // bound judges the protocol's resends.
        std::vector<double> ownMs, readyMs;
        path.net().runIn(TestNetwork::Phone, [&] {
            void* client = QXProxyClientInit(TestNetwork::kNetIpA, kServerPort, talvo::p2pserver::kDefaultPassword);
            ASSERT_NE(client, nullptr);
            for (int i = 0; i < c.repetitions; ++i) {
                const talvo::test::RunQueueDelay ready(talvo::test::RunQueueDelay::Threads::Process,
                                                       {path.devicePid()});
                const Clock::time_point t0 = Clock::now();
                const int local = mapPort(client, "CAM-NAT-LOSSY", service->port(), 12000ms);
                ASSERT_NE(local, 0) << c.lossPercent << " % repetition " << i;
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                readyMs.push_back(ready.ms());
                ownMs.push_back(ms.back() - readyMs.back());
                QXProxyClientDelPort(client, local);
            }
            EXPECT_EQ(QXProxyClientUninit(client), 0);
        });
        ASSERT_EQ(ms.size(), static_cast<size_t>(c.repetitions));
        const double median = percentile(ms, 0.5);
        const std::size_t longest = std::max_element(ownMs.begin(), ownMs.end()) - ownMs.begin();
        std::printf("channel set-up at %.0f %% loss: median %.0f ms, 95th percentile %.0f ms, longest %.0f ms; "
                    "most less its delay %.0f ms (%.0f ms ready without a core)\n",
                    c.lossPercent, median, percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()),
                    ownMs[longest], readyMs[longest]);
        EXPECT_LT(median, 1000) << c.lossPercent;
        // A lost connect message of the stream used to cost 3 s on its own.
        // (Where the set-up waits on a resend, every thread of the proxy's
        // ends that wakes for its own passes meanwhile counts: on a loaded
        // machine this bound is loose, the resend's own below is not.)
        EXPECT_LT(ownMs[longest], 2900) << c.lossPercent << " % (less " << readyMs[longest]
                                        << " ms ready without a core)";
    }

    // The phone's first connect message of each stream lost, the rest not:
    // every set-up waits on the connect message's resend, which the phone
    // sends within a fraction of a second of the lost one (its first resend
    // wait is 300 ms). Judged on the wire, by the times the phone's own
    // capture took the two in: a wait on a timer that a loaded machine
    // lengthens only by the sending thread's wake-up; a 3 s wait shows whole.
    // The router drops the first connect message of each flow (kept in a
    // set), not every other one: a set-up whose first message got through
    // alone (a flow whose count the alternation lost) waited on no resend,
    // and one resend too many shifted every later set-up's.
    ASSERT_TRUE(path.net().setLoss(TestNetwork::RouterA, 0));
    // A connect message: "PTCP", no options, the control flag, connect code.
    const std::string connect = "udp[8:4] = 0x50544350 and udp[20] = 0 and udp[21] & 2 = 2 and udp[32] = 0";
    const std::string table = "inet talvo_connect_loss";
    const std::string connectRule = " forward ip saddr " + std::string(TestNetwork::kPhoneIp) +
                                    " '@th,64,32 0x50544350 @th,160,8 0 @th,168,8 & 0x2 == 0x2 @th,256,8 0'";
    const std::string flow = "ip daddr . udp sport . udp dport";
    const auto r = path.net().exec(
        TestNetwork::RouterA,
        "nft add table " + table + " && nft add chain " + table +
            " forward '{ type filter hook forward priority 0; }' && nft add set " + table +
            " seen '{ type ipv4_addr . inet_service . inet_service; }' && nft add rule " + table + connectRule + " " +
            flow + " @seen counter accept && nft add rule " + table + connectRule + " add @seen '{ " + flow +
            " }' counter drop");
    ASSERT_EQ(r.status, 0) << r.output;
    talvo::test::TempDir dir("p2p-connect");
    NamespaceProcess capture;
    ASSERT_TRUE(capture.start(path.net().name(TestNetwork::Phone),
                              {"tcpdump", "-i", "any", "-n", "-U", "--immediate-mode", "-s", "128", "-w",
                               dir.file("phone.pcap"), "udp"},
                              dir.file("tcpdump.log")));
    ASSERT_TRUE(waitFor([&] { return talvo::test::fileExists(dir.file("phone.pcap")); }, 3000ms));
    std::this_thread::sleep_for(300ms);  // the capture is running
    constexpr int kConnectLossRepetitions = 4;
    path.net().runIn(TestNetwork::Phone, [&] {
        void* client = QXProxyClientInit(TestNetwork::kNetIpA, kServerPort, talvo::p2pserver::kDefaultPassword);
        ASSERT_NE(client, nullptr);
        for (int i = 0; i < kConnectLossRepetitions; ++i) {
            const int local = mapPort(client, "CAM-NAT-LOSSY", service->port(), 12000ms);
            ASSERT_NE(local, 0) << "connect lost, repetition " << i;
            QXProxyClientDelPort(client, local);
            // The channel goes at the client's next pass: the next set-up
            // opens a stream of its own.
            int state = -1;
            ASSERT_TRUE(waitFor([&] {
                return QXProxyClientChannelstate(client, local, &state) != 0 || state == Talvo::Tou::PortChannelNone;
            }, 3000ms));
        }
        EXPECT_EQ(QXProxyClientUninit(client), 0);
    });
    std::this_thread::sleep_for(300ms);  // tcpdump writes what it was handed
    capture.stop();
    // The router's counts of passed and dropped connect messages.
    const std::string counted = path.net().exec(TestNetwork::RouterA, "nft list chain " + table + " forward").output;
    path.net().exec(TestNetwork::RouterA, "nft delete table " + table);
    // The phone's connect messages in order, as "seconds source > destination".
    const auto seen = talvo::test::runCommand("tcpdump -tt -n -r '" + dir.file("phone.pcap") + "' 'src host " +
                                              TestNetwork::kPhoneIp + " and " + connect + "' 2>/dev/null");
    ASSERT_EQ(seen.status, 0);
    // The openings: connect messages of one flow, each within 5 s of the last.
    struct Opening {
        std::string flow;
        std::vector<double> at;
    };
    std::vector<Opening> openings;
    std::istringstream lines(seen.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t ip = line.find(" IP ");
        const std::size_t colon = line.find(':', ip == std::string::npos ? 0 : ip);
        if (ip == std::string::npos || colon == std::string::npos) continue;
        const double at = std::atof(line.c_str());
        const std::string flow = line.substr(ip + 4, colon - ip - 4);
        auto o = std::find_if(openings.rbegin(), openings.rend(), [&](const Opening& x) { return x.flow == flow; });
        if (o == openings.rend() || at - o->at.back() > 5.0) {
            openings.push_back({flow, {at}});
        } else {
            o->at.push_back(at);
        }
    }
    ASSERT_EQ(openings.size(), static_cast<size_t>(kConnectLossRepetitions)) << seen.output << counted;
    for (const Opening& o : openings) {
        ASSERT_GE(o.at.size(), 2u) << o.flow << ": the lost connect message was not resent\n"
                                   << seen.output << counted;
        const double resendMs = (o.at[1] - o.at[0]) * 1000;
        std::printf("connect message of %s resent after %.0f ms\n", o.flow.c_str(), resendMs);
        EXPECT_LT(resendMs, 1000) << o.flow;
    }
}

// The device sends a live view as fast as the path takes while the app's
// data callback takes 1 ms a call: the proxy's stream waits for the callback
// (never dropping the view's connection), so the callback gets every byte the
// device sent. A device end killed during such a view is still reported
// within the bound: the proxy resets the connections of the lost channel.
TEST(ProxyDeviceFailure, ASlowDataCallbackGetsEveryByteAndAKillIsReported)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string clip = liveClip();
    ASSERT_FALSE(clip.empty());
    constexpr uint32_t kFrames = 100;  // two loops of the clip, about 2 MB
    NatPath path{TestNetworkOptions{}};
    const std::string why = path.start("CAM-NAT-SLOW");
    if (!path.net().ok()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    std::unique_ptr<talvo::demo::DemoDevice> device = startDemoDevice(path, clip, 0, kFrames);
    ASSERT_TRUE(device);
    const talvo::demo::Clip& frames = device->clip(0);
    ASSERT_FALSE(frames.empty());
    std::string sent;
    for (uint32_t i = 0; i < kFrames; ++i) sent += frames.containerFrames[i % frames.containerFrames.size()];

    path.net().runIn(TestNetwork::Phone, [&] {
        g_disconnects = 0;
        void* client = startPhone(onDisconnect);
        ASSERT_NE(client, nullptr);
        const int local = mapPort(client, "CAM-NAT-SLOW", device->port());
        ASSERT_NE(local, 0);
        LiveView view;
        ASSERT_TRUE(view.start(local, slowData)) << std::hex << CLIENT_GetLastError();
        // Done when the callback has had as many bytes as the device sent
        // (or it stopped getting any).
        size_t last = 0;
        for (int quiet = 0; view.sink.size() < sent.size() && quiet < 50; ++quiet) {
            std::this_thread::sleep_for(100ms);
            if (view.sink.size() != last) quiet = 0;
            last = view.sink.size();
        }
        {
            std::lock_guard<std::mutex> lock(view.sink.mutex);
            EXPECT_EQ(view.sink.bytes.size(), sent.size());
            EXPECT_TRUE(view.sink.bytes == sent);
        }
        EXPECT_EQ(g_disconnects.load(), 0);

        // Another view at the same pace; the device end dies during it.
        CLIENT_StopRealPlay(view.live);
        {
            std::lock_guard<std::mutex> lock(view.sink.mutex);
            view.sink.bytes.clear();
        }
        ASSERT_TRUE(view.play(slowData)) << std::hex << CLIENT_GetLastError();
        ASSERT_TRUE(waitFor([&] { return view.sink.size() > 200000; }, 10000ms));
        const Clock::time_point killed = Clock::now();
        path.stopDevice(SIGKILL);
        ASSERT_TRUE(waitFor([&] { return g_disconnects > 0; }, 40000ms)) << "no disconnect callback";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
        std::printf("device end killed during a slow view: disconnect callback after %lld ms\n",
                    static_cast<long long>(took.count()));
        EXPECT_LT(took, 12000ms);
        EXPECT_EQ(g_disconnectedLogin.load(), view.login);
        view.stop();
        CLIENT_Cleanup();
        EXPECT_EQ(QXProxyClientUninit(client), 0);
    });
}

namespace {

std::atomic<int> g_viewDisconnects{0};
std::atomic<LLONG> g_viewDisconnected{0};
std::atomic<int64_t> g_viewDisconnectedAt{0};

void onViewDisconnect(LLONG handle, _EM_REALPLAY_DISCONNECT_EVENT_TYPE event, void*, LLONG)
{
    if (event != DISCONNECT_EVENT_SUBCONNECT) return;
    g_viewDisconnected = handle;
    g_viewDisconnectedAt = Clock::now().time_since_epoch().count();
    ++g_viewDisconnects;
}

// A data callback that blocks once, for 20 s, when asked.
std::atomic<bool> g_blockOnce{false};
std::atomic<int64_t> g_blockEnded{0};
constexpr auto kBlock = 20s;

void blockingData(LLONG play, uint32_t type, unsigned char* buffer, uint32_t size, int32_t param, LLONG user)
{
    if (g_blockOnce.exchange(false)) {
        std::this_thread::sleep_for(kBlock);
        g_blockEnded = Clock::now().time_since_epoch().count();
    }
    LiveSink::data(play, type, buffer, size, param, user);
}

Clock::time_point at(const std::atomic<int64_t>& t) { return Clock::time_point(Clock::duration(t.load())); }

// The phone's connection to the mapped port that received the most (the
// live view's): its local port, 0 when none.
int busiestConnection(NatPath& path, int local)
{
    const auto r = path.net().exec(TestNetwork::Phone, "ss -tniH state established dst 127.0.0.1 dport = :" +
                                                           std::to_string(local));
    int best = 0;
    long long most = -1;
    std::istringstream lines(r.output);
    std::string line;
    int port = 0;
    while (std::getline(lines, line)) {
        const size_t colon = line.find("127.0.0.1:");
        if (colon != std::string::npos && line.find("bytes_received") == std::string::npos) {
            port = std::atoi(line.c_str() + colon + 10);  // the first address is the local one
            continue;
        }
        const size_t at = line.find("bytes_received:");
        if (at == std::string::npos || port == 0) continue;
        const long long bytes = std::atoll(line.c_str() + at + 15);
        if (bytes > most) {
            most = bytes;
            best = port;
        }
        port = 0;
    }
    return best;
}

}  // namespace

// A live view whose connection is reset, by the proxy after its data
// callback took nothing for the reader's limit (15 s of a 20-s block) and
// by `ss -K` of that connection: the view's own disconnect callback comes
// (once the SDK's thread is back from the blocked callback, at once after
// the kill), the login stays, and the view plays again.
TEST(ProxyDeviceFailure, AResetLiveViewReachesItsCallbackAndPlaysAgain)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    if (!talvo::test::haveProgram("ss")) GTEST_SKIP() << "ss is not installed (run scripts/setup)";
    const std::string clip = liveClip();
    ASSERT_FALSE(clip.empty());
    NatPath path{TestNetworkOptions{}};
    const std::string why = path.start("CAM-NAT-RESET");
    if (!path.net().ok()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    std::unique_ptr<talvo::demo::DemoDevice> device = startDemoDevice(path, clip);
    ASSERT_TRUE(device);
    path.net().runIn(TestNetwork::Phone, [&] {
        g_disconnects = 0;
        g_viewDisconnects = 0;
        void* client = startPhone(onDisconnect);
        ASSERT_NE(client, nullptr);
        const int local = mapPort(client, "CAM-NAT-RESET", device->port());
        ASSERT_NE(local, 0);
        LiveView view;
        NET_DEVICEINFO_Ex info{};
        int32_t error = 0;
        view.login =
            CLIENT_LoginEx2("127.0.0.1", local, kUser, kPassword, EM_LOGIN_SPEC_CAP_P2P, nullptr, &info, &error);
        ASSERT_NE(view.login, 0) << std::hex << CLIENT_GetLastError();
        const auto play = [&] {
            view.live = CLIENT_StartRealPlay(view.login, 0, nullptr, 0, blockingData, onViewDisconnect,
                                             reinterpret_cast<LLONG>(&view.sink), 5000);
            return view.live != 0;
        };
        const auto plays = [&] {
            const size_t before = view.sink.size();
            return waitFor([&] { return view.sink.size() > before + 50000; }, 10000ms);
        };
        ASSERT_TRUE(play()) << std::hex << CLIENT_GetLastError();
        ASSERT_TRUE(plays());

        // The data callback blocks: the proxy resets the connection after
        // 15 s without a byte taken.
        const Clock::time_point blocked = Clock::now();
        g_blockOnce = true;
        ASSERT_TRUE(waitFor([&] { return g_viewDisconnects > 0; }, kBlock + 15s)) << "no live-view callback";
        const auto afterBlock = at(g_viewDisconnectedAt) - blocked;
        const auto afterReturn = at(g_viewDisconnectedAt) - at(g_blockEnded);
        std::printf("reset live view: its callback %lld ms after the block began, %lld ms after it ended\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(afterBlock).count()),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(afterReturn).count()));
        EXPECT_EQ(g_viewDisconnected.load(), view.live);
        EXPECT_GE(afterBlock, 15s) << "before the reader's limit";
        // The SDK reads the reset once its thread is back from the callback.
        EXPECT_LT(afterReturn, 3s);
        EXPECT_EQ(g_disconnects.load(), 0) << "the login was lost";
        CLIENT_StopRealPlay(view.live);
        ASSERT_TRUE(play()) << std::hex << CLIENT_GetLastError();
        EXPECT_TRUE(plays()) << "no data after playing again";

        // The view's connection killed on the phone.
        const int viewPort = busiestConnection(path, local);
        ASSERT_NE(viewPort, 0);
        g_viewDisconnects = 0;
        const Clock::time_point killed = Clock::now();
        const auto kill = path.net().exec(TestNetwork::Phone, "ss -K -tn dst 127.0.0.1 dport = :" +
                                                                  std::to_string(local) + " sport = :" +
                                                                  std::to_string(viewPort));
        ASSERT_EQ(kill.status, 0) << kill.output;
        ASSERT_TRUE(waitFor([&] { return g_viewDisconnects > 0; }, 12000ms)) << "no live-view callback after ss -K";
        EXPECT_LT(at(g_viewDisconnectedAt) - killed, 3s);
        EXPECT_EQ(g_viewDisconnected.load(), view.live);
        EXPECT_EQ(g_disconnects.load(), 0) << "the login was lost";
        CLIENT_StopRealPlay(view.live);
        ASSERT_TRUE(play()) << std::hex << CLIENT_GetLastError();
        EXPECT_TRUE(plays()) << "no data after playing again";

        view.stop();
        CLIENT_Cleanup();
        EXPECT_EQ(QXProxyClientDelPort(client, local), 0);
        EXPECT_EQ(QXProxyClientUninit(client), 0);
    });
}

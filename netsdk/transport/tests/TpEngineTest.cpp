// The poll engine: threads, registration, counters, and an idle engine that
// stays asleep in poll.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "netsdk/transport/TPLayer_Select/TPTCPClient.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

using namespace tptest;

namespace {

// A bare object to reach the instance helpers of the engine.
struct Probe : NET_TOOL::TPObject {
    explicit Probe(long engine) : TPObject(engine) {}
    using TPObject::m_localAddr;
    using TPObject::m_localPort;
    void setThread(int index) { m_threadIndex = index; }
    // As a plain UDP socket: no address reuse.
    void plainUdp() { m_reuseAddr = false; }
};

// A driver that is never ready to be polled.
struct IdleDriver : NET_TOOL::IIODriver {
    void GatherSocket(pollfd*, unsigned int&) override {}
    int ProcessSocket(fd_set&, fd_set&, int) override { return 0; }
};

}  // namespace

TEST(TpEngine, StartsTheRequestedThreadsOrOnePerProcessor)
{
    Engine two(2);
    ASSERT_NE(two.handle, 0);
    EXPECT_EQ(NET_TOOL::TPObject::ThreadCount(two.handle), 2);
    Engine all(0);
    EXPECT_EQ(NET_TOOL::TPObject::ThreadCount(all.handle), static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(NET_TOOL::TPObject::Cleanup(0), 0);
}

TEST(TpEngine, PortAndClientCountersFollowTheirPatterns)
{
    Engine e(1);
    Probe p(e.handle);
    EXPECT_EQ(p.GetNewPort(), 10000);
    EXPECT_EQ(p.GetNewPort(), 10002);
    int last = 0;
    for (int i = 0; i < 4998; ++i) last = p.GetNewPort();
    EXPECT_EQ(last, 19998);
    EXPECT_EQ(p.GetNewPort(), 10000);

    EXPECT_EQ(p.GetNewClientId(), 1);
    EXPECT_EQ(p.GetNewClientId(), 3);
    for (int i = 0; i < 14998; ++i) last = p.GetNewClientId();
    EXPECT_EQ(last, 29999);
    EXPECT_EQ(p.GetNewClientId(), 0);

    Probe none(0);
    EXPECT_EQ(none.GetNewPort(), 0);
    EXPECT_EQ(none.NotifyFromPipe(), -1);
}

TEST(TpEngine, NewDriversGoToTheLeastLoadedThread)
{
    Engine e(3);
    Probe p(e.handle);
    IdleDriver d[6];
    // Equal loads: thread 0 wins ties.
    ASSERT_EQ(p.AddSocketToThread(100, &d[0], false, 0), 0);
    EXPECT_EQ(p.GetThreadIndex(), 0);
    ASSERT_EQ(p.AddSocketToThread(101, &d[1], false, 0), 0);
    EXPECT_EQ(p.GetThreadIndex(), 1);
    ASSERT_EQ(p.AddSocketToThread(102, &d[2], false, 0), 0);
    EXPECT_EQ(p.GetThreadIndex(), 2);
    ASSERT_EQ(p.AddSocketToThread(103, &d[3], false, 0), 0);
    EXPECT_EQ(p.GetThreadIndex(), 0);
    EXPECT_EQ(NET_TOOL::TPObject::DriverCount(e.handle, 0), 2);

    // Removing from thread 0 makes it the lightest again.
    ASSERT_EQ(p.DelSocketFromThread(static_cast<unsigned>(-1), &d[3]), 0);
    EXPECT_EQ(NET_TOOL::TPObject::DriverCount(e.handle, 0), 1);
    ASSERT_EQ(p.AddSocketToThread(104, &d[4], false, 0), 0);
    EXPECT_EQ(p.GetThreadIndex(), 0);

    EXPECT_EQ(p.AddSocketToThread(static_cast<unsigned>(-1), &d[5], false, 0), -1);
    EXPECT_EQ(p.AddSocketToThread(105, nullptr, false, 0), -1);
    Probe none(0);
    EXPECT_EQ(none.AddSocketToThread(106, &d[5], false, 0), -1);

    // Unregister everything before the drivers go.
    for (int t = 0; t < 3; ++t) {
        Probe any(e.handle);
        any.setThread(t);
        for (IdleDriver* drv : {&d[0], &d[1], &d[2], &d[4]}) any.DelSocketFromThread(static_cast<unsigned>(-1), drv);
    }
    for (int t = 0; t < 3; ++t) EXPECT_EQ(NET_TOOL::TPObject::DriverCount(e.handle, t), 0);
}

TEST(TpEngine, DelSocketWithoutDriverOnlyClosesTheDescriptor)
{
    Engine e(1);
    Probe p(e.handle);
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(p.DelSocketFromThread(static_cast<unsigned>(fd), nullptr), 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(TpEngine, UdpCreateBindsAnEvenEnginePortOnAnyAddress)
{
    Engine e(1);
    Probe p(e.handle);
    ASSERT_EQ(p.Create(NET_TOOL::TP_SOCK_UDP), 0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(p.GetSocket(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    int port = ntohs(a.sin_port);
    EXPECT_GE(port, 10000);
    EXPECT_LE(port, 19998);
    EXPECT_EQ(port % 2, 0);
    // No host-name lookup is needed: the wildcard address is used.
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(p.Create(NET_TOOL::TP_SOCK_TCP), -1) << "a socket with a descriptor keeps it";
    p.DelSocketFromThread(static_cast<unsigned>(p.GetSocket()), nullptr);
}

TEST(TpEngine, UdpCreateSkipsTakenPorts)
{
    Engine e(1);
    Probe first(e.handle);
    first.plainUdp();
    ASSERT_EQ(first.Create(NET_TOOL::TP_SOCK_UDP), 0);  // takes 10000 (unless used elsewhere)
    int taken = ntohs(first.m_localPort);
    // A fresh engine hands out the same first port; the bind must move on.
    Engine e2(1);
    Probe second(e2.handle);
    second.plainUdp();
    ASSERT_EQ(second.Create(NET_TOOL::TP_SOCK_UDP), 0);
    EXPECT_NE(ntohs(second.m_localPort), taken);
    first.DelSocketFromThread(static_cast<unsigned>(first.GetSocket()), nullptr);
    second.DelSocketFromThread(static_cast<unsigned>(second.GetSocket()), nullptr);
}

TEST(TpEngine, IdleConnectionsLeaveThePollThreadAsleep)
{
    talvo::demo::DemoDevice dev;
    ASSERT_TRUE(dev.start());
    Engine e(1);
    RecordingListener listener;
    std::vector<std::unique_ptr<NET_TOOL::TPTCPClient>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(std::make_unique<NET_TOOL::TPTCPClient>(e.handle, 4096, &listener));
        ASSERT_EQ(clients.back()->Connect("127.0.0.1", dev.port(), 2000), 0);
    }
    ASSERT_TRUE(dev.waitForConnections(50, 3s));
    std::this_thread::sleep_for(50ms);  // let the thread gather the new sockets
    uint64_t before = NET_TOOL::TPObject::Wakeups(e.handle, 0);
    std::this_thread::sleep_for(300ms);
    uint64_t after = NET_TOOL::TPObject::Wakeups(e.handle, 0);
    // Asking for write readiness on idle sockets would wake it ~30 times in
    // 300 ms (poll returns at once, then a 10 ms pause).
    EXPECT_LE(after - before, 2u);

    // A queued send still wakes it at once and goes out.
    std::string ping = talvo::demo::Packet::make(0xA1).bytes();
    ASSERT_EQ(clients[7]->Send(1, buffer(ping)), 0);
    EXPECT_TRUE(waitFor([&] { return listener.received().size() >= 32; }));
    for (auto& c : clients) c->Close();
}

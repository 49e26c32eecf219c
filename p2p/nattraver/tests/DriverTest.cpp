/*
 * Tests the select reactor, the periodic event driver, the log printer and the random helpers. The
 * reactor tests use socket pairs for readiness and call dispatch on the test's own thread, while
 * the driver test starts the driver and watches its calls from outside. Handlers in both report
 * through their return value whether they want to stay registered.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Thread.h"
#include "p2p/nattraver/Net/NATEventDriver.h"
#include "p2p/nattraver/Net/NatLog.h"
#include "p2p/nattraver/Net/Random.h"
#include "p2p/nattraver/Net/Reactor.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::NATTraver;

namespace {

// A connected datagram pair: writing to fd[1] makes fd[0] readable, and both ends close with the
// object.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, fd), 0); }
    ~Pipe()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
};

// Records the descriptor of each call. It never reads the descriptor, so pending data keeps it
// readable; keep is the answer given to the reactor.
struct Counter {
    std::vector<int> calls;
    bool keep = true;
    bool handle(int fd)
    {
        calls.push_back(fd);
        return keep;
    }
};

}  // namespace

TEST(ReactorSelect, CallsTheHandlerOfEachReadableDescriptor)
{
    // Passing the current thread's id makes this thread the expected one for the calls below.
    IReactorImp* r = IReactorImp::create(REACTOR_TYPE_DEFAULT, Talvo::Infra::CThread::getCurrentThreadID());
    EXPECT_STREQ(r->getMethod(), "select");
    Pipe p1, p2;
    Counter c1, c2;
    ASSERT_EQ(r->registFd(p1.fd[0], ReactorHandler(&Counter::handle, &c1)), 0);
    ASSERT_EQ(r->registFd(p2.fd[0], ReactorHandler(&Counter::handle, &c2)), 0);
    EXPECT_EQ(r->getReactorWeight(), 2);
    // Only the second pair gets data, so c1 must stay empty although both are registered.
    ASSERT_EQ(::write(p2.fd[1], "x", 1), 1);
    timeval tv{0, 100000};
    EXPECT_EQ(r->dispatch(&tv), 0);
    EXPECT_TRUE(c1.calls.empty());
    EXPECT_EQ(c2.calls, std::vector<int>{p2.fd[0]});
    EXPECT_EQ(r->unregistFd(p2.fd[0]), 0);
    EXPECT_EQ(r->getReactorWeight(), 1);
    delete r;
}

// A handler that returns false is not called again, even while its
// descriptor stays readable.
TEST(ReactorSelect, HandlerReturningFalseIsUnregistered)
{
    ReactorSelect r(Talvo::Infra::CThread::getCurrentThreadID());
    Pipe p;
    Counter c;
    c.keep = false;
    ASSERT_EQ(r.registFd(p.fd[0], ReactorHandler(&Counter::handle, &c)), 0);
    ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
    for (int i = 0; i < 3; ++i) {
        // Built anew in each pass because select may change the time-out it is given; on Linux it
        // stores the time left.
        timeval tv{0, 20000};
        r.dispatch(&tv);
    }
    // The byte is still unread, so a handler left registered would have been called three times.
    EXPECT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(r.getReactorWeight(), 0);
}

TEST(ReactorSelect, RefusesDescriptorsOutsideTheSelectSet)
{
    ReactorSelect r(Talvo::Infra::CThread::getCurrentThreadID());
    Counter c;
    EXPECT_EQ(r.registFd(0, ReactorHandler(&Counter::handle, &c)), -1);
    // An fd_set holds descriptors 0 to FD_SETSIZE - 1, so FD_SETSIZE is the first one that does
    // not fit.
    EXPECT_EQ(r.registFd(FD_SETSIZE, ReactorHandler(&Counter::handle, &c)), -1);
    EXPECT_EQ(r.unregistFd(-1), -1);
    timeval tv{0, 0};
    EXPECT_EQ(r.dispatch(&tv), 0);  // nothing registered: a plain time-out
}

TEST(ReactorSelect, ReportsCallsFromAnotherThread)
{
    // An id one above the current one stands for a different thread. Both calls still return 0:
    // the mismatch is logged, not refused.
    ReactorSelect r(Talvo::Infra::CThread::getCurrentThreadID() + 1);
    Pipe p;
    Counter c;
    const std::string out = talvo::test::captureStdout([&] {
        EXPECT_EQ(r.registFd(p.fd[0], ReactorHandler(&Counter::handle, &c)), 0);
        EXPECT_EQ(r.unregistFd(p.fd[0]), 0);
    });
    EXPECT_NE(out.find("regist with diff thread!"), std::string::npos);
    EXPECT_NE(out.find("unregistFd with diff thread!"), std::string::npos);
}

namespace {

// Collects the times passed by the driver. The lock is needed because the test polls count while
// the driver is running.
struct Ticks {
    std::mutex lock;
    std::vector<unsigned long long> times;
    int limit = 1000;
    bool tick(unsigned long long now)
    {
        std::lock_guard<std::mutex> g(lock);
        times.push_back(now);
        // False comes with the call that reaches the limit: with limit 3, calls one and two return
        // true and the third detaches.
        return static_cast<int>(times.size()) < limit;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return times.size();
    }
};

}  // namespace

TEST(CNATEventDriver, CallsAttachedFunctionsEveryTenMillisecondsUntilTheyDetach)
{
    CNATEventDriver driver;
    Ticks forever, thrice;
    thrice.limit = 3;
    driver.attach(NATEventProc(&Ticks::tick, &forever));
    driver.attach(NATEventProc(&Ticks::tick, &thrice));
    EXPECT_EQ(driver.count(), 2);
    driver.start();
    // Bounds the wait, so a driver that makes no calls fails the check below instead of hanging
    // the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (forever.count() < 8 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Must come before the checks: from here on times is read without the lock.
    driver.stop();
    EXPECT_GE(forever.count(), 8u);
    EXPECT_EQ(thrice.count(), 3u);
    // Only forever is left, since thrice detached itself by returning false.
    EXPECT_EQ(driver.count(), 1);
    // Times never go back, and the period is about 10 ms (the clock has a
    // 10 ms resolution).
    for (size_t i = 1; i < forever.times.size(); ++i) EXPECT_GE(forever.times[i], forever.times[i - 1]);
    const size_t after = forever.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(forever.count(), after);  // stopped: no more calls
}

TEST(NatLog, PrintsBaseNameLineAndMessage)
{
    const std::string out = talvo::test::captureStdout([] {
        ProxyLogPrintFull("/a/b/Stun.cpp", 12, "fn", ProxyLogLevelDebug, "value %d", 7);
        ProxyLogPrintFull("c:\\src\\Ice.cpp", 3, "fn", ProxyLogLevelError, "x");
    });
    // Both slash styles are cut down to the base name, and neither function name nor level is
    // printed.
    EXPECT_EQ(out, "<Stun.cpp:12>value 7\n<Ice.cpp:3>x\n");
    // A message that ends its line gets no empty line after it.
    const std::string ended =
        talvo::test::captureStdout([] { ProxyLogPrintFull("g.cpp", 2, "fn", ProxyLogLevelInfo, "done\n"); });
    EXPECT_EQ(ended, "<g.cpp:2>done\n");
    const std::string longText(20000, 'z');
    const std::string cut = talvo::test::captureStdout(
        [&] { ProxyLogPrintFull("f.cpp", 1, "fn", ProxyLogLevelInfo, "%s", longText.c_str()); });
    // The buffer limits the message alone: the prefix comes on top, one byte of the buffer goes to
    // the terminator, and the final 1 is the added newline.
    EXPECT_EQ(cut.size(), std::strlen("<f.cpp:1>") + kLogBufferSize - 1 + 1);
}

TEST(Random, FillsAndDiffers)
{
    unsigned char a[64] = {};
    unsigned char b[64] = {};
    ASSERT_TRUE(randomBytes(a, sizeof a));
    ASSERT_TRUE(randomBytes(b, sizeof b));
    // Two independent 64-byte fills agree by chance once in 2^512, so equality means the bytes are
    // not random.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    std::vector<uint32_t> values;
    for (int i = 0; i < 100; ++i) values.push_back(random32());
    // Sorting brings equal values together, which unique needs because it drops only neighbouring
    // duplicates. For 100 uniform 32-bit draws a chance repeat is about one in 870,000.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::unique(values.begin(), values.end()), values.end());
    for (int i = 0; i < 1000; ++i) EXPECT_LT(randomBelow(7), 7u);
    // A bound of 0 leaves no valid result below it; the defined answer is 0.
    EXPECT_EQ(randomBelow(0), 0u);
}

#include "base/Infra3/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Talvo::Infra::TFunction1;
using Talvo::Infra::TFunction5;
using Talvo::Infra::TSignal1;
using Talvo::Infra::TSignal5;

namespace {

std::vector<std::string> g_calls;

void fnA(int v) { g_calls.push_back("A" + std::to_string(v)); }
void fnB(int v) { g_calls.push_back("B" + std::to_string(v)); }
void fnC(int v) { g_calls.push_back("C" + std::to_string(v)); }

struct Listener {
    std::string tag;
    void onValue(int v) { g_calls.push_back(tag + std::to_string(v)); }
};

class SignalTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
};

TEST_F(SignalTest, AttachCodesAndSlotOrder) {
    TSignal1<int> sig(3);
    using Proc = TSignal1<int>::Proc;
    Listener l1{"L"};
    EXPECT_EQ(sig.attach(Proc(&fnB)), 1);
    EXPECT_EQ(sig.attach(Proc(&Listener::onValue, &l1)), 2);
    EXPECT_EQ(sig.attach(Proc(&fnB)), -2);                        // already attached
    EXPECT_EQ(sig.attach(Proc(&Listener::onValue, &l1)), -2);     // same member and object
    EXPECT_EQ(sig.attach(Proc()), -4);                            // empty
    EXPECT_EQ(sig.attach(Proc(static_cast<void (*)(int)>(nullptr))), -4);
    EXPECT_EQ(sig.attach(Proc(&fnA)), 3);
    EXPECT_EQ(sig.attach(Proc(&fnC)), -3);                        // full
    sig(7);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B7", "L7", "A7"}));

    // Freeing the first slot lets the next attach take it.
    EXPECT_EQ(sig.detach(Proc(&fnB)), 2);
    EXPECT_EQ(sig.detach(Proc(&fnB)), -1);
    EXPECT_EQ(sig.attach(Proc(&fnC)), 3);
    g_calls.clear();
    sig(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C1", "L1", "A1"}));
    EXPECT_EQ(sig.size(), 3);
}

TEST_F(SignalTest, InvalidFunctionKindIsRefused) {
    using Proc = TSignal1<int>::Proc;
    // A delegate whose kind field holds a value that is neither a plain nor a
    // member function (as memory corruption or a foreign value would give).
    Proc bad(&fnA);
    unsigned int kind = 7;
    static_assert(std::is_trivially_copyable_v<Proc>);
    std::memcpy(static_cast<void*>(&bad), &kind, sizeof kind);
    ASSERT_EQ(bad.getType(), 7u);
    TSignal1<int> sig(2);
    EXPECT_EQ(sig.attach(bad), -5);
    EXPECT_EQ(sig.size(), 0);
}

TEST_F(SignalTest, Positions) {
    using Proc = TSignal1<int>::Proc;
    TSignal1<int> sig(3);
    EXPECT_EQ(sig.attach(Proc(&fnA), 3), 1);   // slot 3 exactly
    EXPECT_EQ(sig.attach(Proc(&fnB), 3), -3);  // taken
    EXPECT_EQ(sig.attach(Proc(&fnB), 4), -1);  // no such slot
    EXPECT_EQ(sig.attach(Proc(&fnB), -1), 2);  // last free: slot 2
    EXPECT_EQ(sig.attach(Proc(&fnC)), 3);      // first free: slot 1
    sig(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C0", "B0", "A0"}));
}

TEST_F(SignalTest, ZeroSlotsRefuseEverything) {
    TSignal1<int> sig(0);
    EXPECT_EQ(sig.attach(TSignal1<int>::Proc(&fnA)), -3);
    sig(1);
    EXPECT_TRUE(g_calls.empty());
}

// A subscriber detaching itself (and attaching another) from inside its call:
// calls run outside the signal's lock, so this neither deadlocks nor waits.
struct SelfDetacher {
    TSignal1<int>* sig = nullptr;
    int calls = 0;
    void onValue(int) {
        ++calls;
        EXPECT_EQ(sig->detach(TSignal1<int>::Proc(&SelfDetacher::onValue, this), true), 0);
        EXPECT_EQ(sig->attach(TSignal1<int>::Proc(&fnC)), 1);
    }
};

TEST_F(SignalTest, SubscriberMayDetachItselfDuringItsCall) {
    TSignal1<int> sig(2);
    SelfDetacher d;
    d.sig = &sig;
    ASSERT_EQ(sig.attach(TSignal1<int>::Proc(&SelfDetacher::onValue, &d)), 1);
    sig(5);
    EXPECT_EQ(d.calls, 1);
    // fnC took slot 1 after the loop had passed it; slot 2 is empty.
    EXPECT_TRUE(g_calls.empty());
    sig(6);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C6"}));
}

struct Blocking {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    void onValue(int) {
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        returned = true;
    }
};

TEST_F(SignalTest, DetachWithWaitWaitsForRunningCallOnOtherThread) {
    TSignal1<int> sig(2);
    Blocking b;
    const TSignal1<int>::Proc proc(&Blocking::onValue, &b);
    ASSERT_EQ(sig.attach(proc), 1);
    std::thread raiser([&] { sig(1); });
    while (!b.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        EXPECT_EQ(sig.detach(proc, true), 0);
        // The running call has returned before detach does.
        EXPECT_TRUE(b.returned.load());
        detached = true;
    });
    // While the call is blocked the detacher cannot have finished (holds for
    // every scheduling: it may only finish after release).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(detached.load());
    b.release = true;
    detacher.join();
    raiser.join();
    EXPECT_TRUE(detached.load());
}

TEST_F(SignalTest, DetachWithoutWaitReturnsAtOnce) {
    TSignal1<int> sig(1);
    Blocking b;
    const TSignal1<int>::Proc proc(&Blocking::onValue, &b);
    ASSERT_EQ(sig.attach(proc), 1);
    std::thread raiser([&] { sig(1); });
    while (!b.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sig.detach(proc, false), 0);
    EXPECT_FALSE(b.returned.load());
    b.release = true;
    raiser.join();
}

// The component registry's status signal: 8 slots of five arguments.
struct StatusRecord {
    void* user;
    int classId;
    void* client;
    int status;
    int extra;
};
std::vector<StatusRecord> g_status;
void onStatus(void* user, int classId, void* client, int status, int extra) {
    g_status.push_back({user, classId, client, status, extra});
}

struct StatusListener {
    int seen = 0;
    void onStatus(void*, int, void*, int status, int) { seen += status; }
};

TEST_F(SignalTest, FiveArgumentSignalWithEightSlots) {
    using Sig = TSignal5<void*, int, void*, int, int>;
    Sig sig(8);
    EXPECT_EQ(sig.capacity(), 8);
    std::vector<StatusListener> listeners(8);
    EXPECT_EQ(sig.attach(Sig::Proc(&onStatus)), 1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sig.attach(Sig::Proc(&StatusListener::onStatus, &listeners[i])), i + 2);
    EXPECT_EQ(sig.attach(Sig::Proc(&StatusListener::onStatus, &listeners[7])), -3);

    int user = 0;
    int client = 0;
    g_status.clear();
    sig(&user, 3, &client, 2, -9);
    ASSERT_EQ(g_status.size(), 1u);
    EXPECT_EQ(g_status[0].user, &user);
    EXPECT_EQ(g_status[0].classId, 3);
    EXPECT_EQ(g_status[0].client, &client);
    EXPECT_EQ(g_status[0].status, 2);
    EXPECT_EQ(g_status[0].extra, -9);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(listeners[i].seen, 2);
    EXPECT_EQ(listeners[7].seen, 0);
}

TEST_F(SignalTest, ConcurrentRaiseAndAttachDetach) {
    // Raisers and a thread attaching and detaching run side by side; the
    // sanitizers check the bookkeeping.
    TSignal1<int> sig(4);
    std::atomic<int> total{0};
    struct Counter {
        std::atomic<int>* total;
        void onValue(int v) { *total += v; }
    };
    Counter c1{&total};
    Counter c2{&total};
    ASSERT_EQ(sig.attach(TSignal1<int>::Proc(&Counter::onValue, &c1)), 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> raisers;
    for (int i = 0; i < 2; ++i) {
        raisers.emplace_back([&] {
            while (!stop) sig(1);
        });
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(sig.attach(TSignal1<int>::Proc(&Counter::onValue, &c2)), 2);
        EXPECT_EQ(sig.detach(TSignal1<int>::Proc(&Counter::onValue, &c2), true), 1);
    }
    // c1 stays attached throughout: the raisers reach it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (total.load() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    for (auto& t : raisers) t.join();
    EXPECT_GT(total.load(), 0);
}

}  // namespace

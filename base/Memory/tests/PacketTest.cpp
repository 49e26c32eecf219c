#include "base/Memory/Packet.h"
#include "base/Memory/PacketManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using Talvo::Memory::CPacket;
namespace Detail = Talvo::Memory::Detail;

namespace {

constexpr size_t kPool = 2097152;
constexpr size_t kOrders = 12;

std::vector<size_t> oneRunOf(size_t order, size_t orders = kOrders) {
    std::vector<size_t> v(orders, 0);
    v[order] = 1;
    return v;
}

// Hooks that count their calls.
struct HookCounts {
    std::atomic<int> mallocs{0}, frees{0}, copies{0};
    std::atomic<int> failFrom{-1};  // malloc call number from which it fails; -1 never
    size_t firstSize = 0;
    void* allocate(size_t n) {
        const int call = mallocs++;
        if (call == 0) firstSize = n;
        if (failFrom >= 0 && call >= failFrom) return nullptr;
        return std::malloc(n);
    }
    void release(void* p) {
        ++frees;
        std::free(p);
    }
    void* copy(void* d, const void* s, size_t n) {
        ++copies;
        return std::memcpy(d, s, n);
    }
    bool install() {
        return Detail::setPacketMemoryHooks(Detail::PacketMallocHook(&HookCounts::allocate, this),
                                            Detail::PacketFreeHook(&HookCounts::release, this),
                                            Detail::PacketCopyHook(&HookCounts::copy, this));
    }
};

// Every test starts with a fresh manager and the default settings and hooks.
class PacketTest : public ::testing::Test {
protected:
    void SetUp() override { restoreDefaults(); }
    void TearDown() override { restoreDefaults(); }
    static void restoreDefaults() {
        Detail::resetPacketManagerForTest();
        ASSERT_TRUE(Detail::configPacketManager(Detail::PacketManagerConfig{}));
        ASSERT_TRUE(Detail::resetPacketMemoryHooks());
    }
    static void usePolicy(int policy) {
        Detail::PacketManagerConfig c;
        c.policy = policy;
        ASSERT_TRUE(Detail::configPacketManager(c));
    }

    HookCounts hooks;  // outlives TearDown, which may free the pool through it
};

std::vector<unsigned char> pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 131 + seed * 7 + 3) & 0xFF);
    return v;
}

TEST_F(PacketTest, KilobytePacketHasCapacity1952AndAppendsUpToIt) {
    CPacket p(1024, 0);
    ASSERT_TRUE(p.valid());
    EXPECT_EQ(p.size(), 1024u);
    EXPECT_EQ(p.capacity(), 1952u);
    // The payload starts the run, so it is page aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.getBuffer()) % 1024, 0u);

    ASSERT_TRUE(p.resize(0));
    const auto data = pattern(3000, 1);
    EXPECT_EQ(p.putBuffer(data.data(), data.size()), 1952u);
    EXPECT_EQ(p.size(), 1952u);
    EXPECT_EQ(std::memcmp(p.getBuffer(), data.data(), 1952), 0);
    EXPECT_EQ(p.putBuffer(data.data(), 1), 0u);  // full
}

TEST_F(PacketTest, CapacityIsTheRunLessTheHeaderArea) {
    struct Case {
        size_t size, extra, capacity;
    } cases[] = {
        {0, 0, 928},        {1, 0, 928},       {928, 0, 928},     {929, 0, 1952}, {1024, 0, 1952},
        {4000, 0, 4000},    {4001, 0, 8096},   {1, 4, 924},       {1, 5, 920},    {1, 300, 628},
        {100, 928, 1024},   {65536, 0, 131072 - 96},              {kPool - 96, 0, kPool - 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " extra " << c.extra);
        CPacket p(c.size, c.extra);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.size(), c.size);
        EXPECT_EQ(p.capacity(), c.capacity);
    }
}

TEST_F(PacketTest, PutBufferAppendsAtTheSizeAndResizeStaysWithinCapacity) {
    CPacket p(10, 0);
    const auto head = pattern(10, 2);
    std::memcpy(p.getBuffer(), head.data(), 10);
    const auto tail = pattern(20, 3);
    EXPECT_EQ(p.putBuffer(tail.data(), tail.size()), 20u);
    EXPECT_EQ(p.size(), 30u);
    EXPECT_EQ(std::memcmp(p.getBuffer(), head.data(), 10), 0);
    EXPECT_EQ(std::memcmp(p.getBuffer() + 10, tail.data(), 20), 0);

    EXPECT_FALSE(p.resize(p.capacity() + 1));
    EXPECT_EQ(p.size(), 30u);
    EXPECT_TRUE(p.resize(p.capacity()));
    EXPECT_EQ(p.size(), p.capacity());
    EXPECT_TRUE(p.resize(5));
    EXPECT_EQ(p.putBuffer(nullptr, 4), 0u);
    EXPECT_EQ(p.size(), 5u);
}

TEST_F(PacketTest, InvalidHandleAnswersEmpty) {
    CPacket p;
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(p.size(), 0u);
    EXPECT_EQ(p.getBuffer(), nullptr);
    EXPECT_EQ(p.capacity(), 0u);
    EXPECT_EQ(p.getExtraData(), nullptr);
    const unsigned char b[4] = {1, 2, 3, 4};
    EXPECT_EQ(p.putBuffer(b, 4), 0u);
    EXPECT_FALSE(p.resize(0));
    CPacket q(p);
    q = p;
    EXPECT_FALSE(q.valid());
}

TEST_F(PacketTest, CopiesShareTheBodyAndKeepItAlive) {
    auto* first = new CPacket(500, 0);
    const auto data = pattern(500, 4);
    std::memcpy(first->getBuffer(), data.data(), 500);
    CPacket copy(*first);
    unsigned char* buffer = copy.getBuffer();
    EXPECT_EQ(buffer, first->getBuffer());
    delete first;
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(copy.getBuffer(), buffer);
    EXPECT_EQ(std::memcmp(copy.getBuffer(), data.data(), 500), 0);

    // A change through one handle is seen through the other.
    CPacket other;
    other = copy;
    other.resize(3);
    EXPECT_EQ(copy.size(), 3u);

    // Assignment releases the body it held; self- and same-body assignment are no-ops.
    CPacket third(100, 0);
    third = third;
    third = copy;
    copy = other;
    EXPECT_EQ(third.getBuffer(), buffer);
    CPacket moved(std::move(third));
    EXPECT_FALSE(third.valid());  // NOLINT: a moved-from handle is empty
    EXPECT_EQ(moved.getBuffer(), buffer);
    copy = CPacket();
    other = CPacket();
    moved = CPacket();
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

TEST_F(PacketTest, ExtraAreaKeepsItsWholeSize) {
    struct Case {
        size_t extra;
        bool hasData;
    } cases[] = {{0, false}, {1, true}, {4, true}, {255, true}, {256, true}, {300, true}, {900, true}, {5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "extra " << c.extra);
        CPacket p(64, c.extra);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.getExtraSize(), c.extra);
        if (!c.hasData) {
            EXPECT_EQ(p.getExtraData(), nullptr);
            continue;
        }
        auto* extra = static_cast<unsigned char*>(p.getExtraData());
        ASSERT_NE(extra, nullptr);
        // The extra area follows the payload capacity; filling both must leave
        // the header intact.
        EXPECT_EQ(extra, p.getBuffer() + p.capacity());
        std::memset(extra, 0xEE, c.extra);
        std::memset(p.getBuffer(), 0xDD, p.capacity());
        CPacket copy(p);
        EXPECT_EQ(copy.getExtraSize(), c.extra);
    }
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

TEST_F(PacketTest, FreeingBuddiesMergesRuns) {
    ASSERT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
    auto a = std::make_unique<CPacket>(100, 0);   // order 0
    auto b = std::make_unique<CPacket>(100, 0);   // its buddy
    auto c = std::make_unique<CPacket>(1500, 0);  // order 1, next to them
    ASSERT_TRUE(a->valid() && b->valid() && c->valid());
    // Splitting hands out the upper halves: a and b are buddies.
    EXPECT_EQ(a->getBuffer() - b->getBuffer(), 1024);
    EXPECT_EQ(b->getBuffer() - c->getBuffer(), 2048);
    std::vector<size_t> expect(kOrders, 1);
    expect[0] = expect[1] = expect[11] = 0;
    EXPECT_EQ(Detail::packetPoolFreeRuns(), expect);

    a.reset();
    expect[0] = 1;
    EXPECT_EQ(Detail::packetPoolFreeRuns(), expect);
    b.reset();  // merges with a into one run of order 1, which cannot merge with c
    expect[0] = 0;
    expect[1] = 1;
    EXPECT_EQ(Detail::packetPoolFreeRuns(), expect);
    c.reset();  // everything merges back
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

TEST_F(PacketTest, ExhaustedOrFragmentedPoolGivesInvalidPackets) {
    std::vector<CPacket> packets;
    for (int i = 0; i < 2048; ++i) {
        packets.emplace_back(928, 0);
        ASSERT_TRUE(packets.back().valid()) << i;
    }
    EXPECT_EQ(Detail::packetPoolFreeRuns(), std::vector<size_t>(kOrders, 0));
    CPacket none(1, 0);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.getBuffer(), nullptr);

    // Free every second run: half the pool is free, but only in single blocks.
    for (size_t i = 0; i < packets.size(); i += 2) packets[i] = CPacket();
    std::vector<size_t> scattered(kOrders, 0);
    scattered[0] = 1024;
    EXPECT_EQ(Detail::packetPoolFreeRuns(), scattered);
    EXPECT_FALSE(CPacket(2048, 0).valid());
    EXPECT_FALSE(CPacket(1024, 0).valid());
    EXPECT_FALSE(CPacket(928, 4).valid());
    EXPECT_TRUE(CPacket(928, 0).valid());

    packets.clear();
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

// A full pool serves from the hooks within the reserved room and refuses
// past it; freed bodies give the room back.
TEST_F(PacketTest, ReservedRoomServesBeyondAFullPool) {
    ASSERT_TRUE(hooks.install());
    std::vector<CPacket> pool;
    for (int i = 0; i < 2048; ++i) pool.emplace_back(928, 0);
    ASSERT_TRUE(pool.back().valid());
    EXPECT_FALSE(CPacket(1001, 0).valid());  // nothing reserved yet

    // Header area and payload (1001 rounded to 1004), in steps of 16 so that
    // the header at the body's end stays aligned.
    constexpr size_t kBody = 1104;
    Talvo::Memory::reservePacketMemory(3 * kBody);
    std::vector<CPacket> beyond;
    for (int i = 0; i < 3; ++i) {
        beyond.emplace_back(1001, 0);
        ASSERT_TRUE(beyond.back().valid()) << i;
        ASSERT_GE(beyond.back().capacity(), 1000u);
        const auto data = pattern(1000, static_cast<unsigned>(i));
        std::memcpy(beyond.back().getBuffer(), data.data(), data.size());
    }
    EXPECT_EQ(Talvo::Memory::packetMemoryBeyondPool(), 3 * kBody);
    EXPECT_FALSE(CPacket(1001, 0).valid());  // the room is used up
    for (int i = 0; i < 3; ++i) {
        const auto data = pattern(1000, static_cast<unsigned>(i));
        EXPECT_EQ(std::memcmp(beyond[static_cast<size_t>(i)].getBuffer(), data.data(), 1000), 0) << i;
    }
    beyond.pop_back();
    EXPECT_TRUE(CPacket(1001, 0).valid());  // a freed body makes room again
    beyond.clear();
    EXPECT_EQ(Talvo::Memory::packetMemoryBeyondPool(), 0u);
    Talvo::Memory::releasePacketMemory(3 * kBody);
    EXPECT_FALSE(CPacket(1001, 0).valid());
    Talvo::Memory::releasePacketMemory(1);  // never below nothing
    EXPECT_FALSE(CPacket(1, 0).valid());
    pool.clear();
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
    // The pool and every body beyond it went back through the free hook.
    EXPECT_EQ(hooks.frees, 4);
}

// Threads that take and free bodies beyond a full pool never hold more than
// the reserved room together, and leave nothing held behind.
TEST_F(PacketTest, ConcurrentWorkBeyondThePoolStaysWithinTheRoom) {
    std::vector<CPacket> pool;
    for (int i = 0; i < 2048; ++i) pool.emplace_back(928, 0);
    constexpr size_t kRoom = 64 * 1104;
    Talvo::Memory::reservePacketMemory(kRoom);
    std::atomic<size_t> highest{0};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::deque<CPacket> mine;
            for (int i = 0; i < 2000; ++i) {
                CPacket p(1001, 0);
                if (p.valid()) {
                    ++made;
                    p.getBuffer()[0] = static_cast<unsigned char>(t);
                    mine.push_back(p);
                }
                const size_t held = Talvo::Memory::packetMemoryBeyondPool();
                size_t seen = highest.load();
                while (held > seen && !highest.compare_exchange_weak(seen, held)) {
                }
                if (mine.size() > 20 || (!p.valid() && !mine.empty())) mine.pop_front();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_GT(made.load(), 0);
    EXPECT_LE(highest.load(), kRoom);
    EXPECT_EQ(Talvo::Memory::packetMemoryBeyondPool(), 0u);
    Talvo::Memory::releasePacketMemory(kRoom);
}

TEST_F(PacketTest, OversizedRequestsAreInvalid) {
    CPacket largest(kPool - 96, 0);
    ASSERT_TRUE(largest.valid());
    EXPECT_FALSE(CPacket(1, 0).valid());
    largest = CPacket();
    const size_t big = std::numeric_limits<size_t>::max();
    struct Case {
        size_t size, extra;
    } cases[] = {{kPool - 95, 0}, {kPool, 0}, {kPool - 96, 1}, {big, 0}, {0, big}, {big, big}, {big - 95, 0},
                 {0, big - 95}, {uint64_t{1} << 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " extra " << c.extra);
        EXPECT_FALSE(CPacket(c.size, c.extra).valid());
    }
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

TEST_F(PacketTest, PoolComesFromTheHooksOnce) {
    ASSERT_TRUE(hooks.install());
    {
        CPacket p(100, 0);
        ASSERT_TRUE(p.valid());
        CPacket q(3000, 8);
        const auto data = pattern(50, 5);
        EXPECT_EQ(q.putBuffer(data.data(), data.size()), 50u);
    }
    EXPECT_EQ(hooks.mallocs, 1);
    EXPECT_EQ(hooks.firstSize, 1024u * 2049u);
    EXPECT_EQ(hooks.copies, 0);  // source outside the pool: plain copy
    {
        CPacket a(10, 0), b(0, 0);
        b.resize(0);
        EXPECT_EQ(b.putBuffer(a.getBuffer(), 10), 10u);  // both inside the pool
    }
    EXPECT_EQ(hooks.copies, 1);
    // Settings are closed while the manager lives.
    EXPECT_FALSE(Detail::resetPacketMemoryHooks());
    EXPECT_FALSE(Detail::configPacketManager(Detail::PacketManagerConfig{}));
    Detail::resetPacketManagerForTest();
    EXPECT_EQ(hooks.frees, 1);
}

TEST_F(PacketTest, MissingPoolGivesInvalidPacketsWithoutCrash) {
    hooks.failFrom = 0;
    ASSERT_TRUE(hooks.install());
    CPacket p(100, 0);
    EXPECT_FALSE(p.valid());
    EXPECT_FALSE(CPacket(0, 0).valid());
    EXPECT_TRUE(Detail::packetPoolFreeRuns().empty());
    CPacket copy(p);
    EXPECT_EQ(copy.putBuffer("x", 1), 0u);
    Detail::resetPacketManagerForTest();
    EXPECT_EQ(hooks.frees, 0);
}

TEST_F(PacketTest, SettingsAreChecked) {
    Detail::PacketManagerConfig c;
    c.pageSize = 1000;  // not a power of two
    EXPECT_FALSE(Detail::configPacketManager(c));
    c.pageSize = 64;  // smaller than the header
    EXPECT_FALSE(Detail::configPacketManager(c));
    c.pageSize = 4096;
    c.total = 1024;
    EXPECT_FALSE(Detail::configPacketManager(c));
    EXPECT_FALSE(Detail::setPacketMemoryHooks(Detail::PacketMallocHook(), Detail::PacketFreeHook(&std::free),
                                              Detail::PacketCopyHook(&std::memcpy)));

    // A pool of 5 pages seeds one run of order 2 and one of order 0.
    c.total = 5 * 4096 + 100;
    ASSERT_TRUE(Detail::configPacketManager(c));
    EXPECT_EQ(Detail::packetPoolFreeRuns(), (std::vector<size_t>{1, 0, 1}));
    CPacket p(4000, 0);  // the lone last block, which has no buddy
    EXPECT_EQ(p.capacity(), 4000u);
    CPacket q(4000, 0);
    EXPECT_EQ(Detail::packetPoolFreeRuns(), (std::vector<size_t>{1, 1, 0}));
    p = CPacket();
    q = CPacket();
    EXPECT_EQ(Detail::packetPoolFreeRuns(), (std::vector<size_t>{1, 0, 1}));
}

TEST_F(PacketTest, SystemPolicyTakesBodiesFromTheHooks) {
    usePolicy(1);
    ASSERT_TRUE(hooks.install());
    {
        CPacket p(10, 0);
        ASSERT_TRUE(p.valid());
        EXPECT_GE(p.capacity(), 10u);
        EXPECT_LT(p.capacity(), 18u);
        EXPECT_EQ(hooks.mallocs, 1);
        // The whole capacity and the extra area are usable (the allocation is exact).
        CPacket q(33, 7);
        std::memset(q.getBuffer(), 1, q.capacity());
        std::memset(q.getExtraData(), 2, 7);
        EXPECT_EQ(q.getExtraSize(), 7u);
        const char text[] = "abc";
        q.resize(0);
        EXPECT_EQ(q.putBuffer(text, 3), 3u);
        EXPECT_GE(hooks.copies, 1);
        EXPECT_TRUE(Detail::packetPoolFreeRuns().empty());
    }
    EXPECT_EQ(hooks.frees, 2);
    hooks.failFrom = hooks.mallocs.load();
    EXPECT_FALSE(CPacket(10, 0).valid());
}

TEST_F(PacketTest, SplitPolicyKeepsTheHeaderApart) {
    usePolicy(3);
    ASSERT_TRUE(hooks.install());
    {
        CPacket p(1024, 10);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.capacity(), 1024u);
        std::memset(p.getBuffer(), 3, 1024);
        std::memset(p.getExtraData(), 4, 10);
        CPacket empty(0, 0);
        ASSERT_TRUE(empty.valid());
        EXPECT_EQ(empty.getBuffer(), nullptr);
        EXPECT_EQ(empty.capacity(), 0u);
        EXPECT_EQ(empty.putBuffer("x", 1), 0u);
        EXPECT_EQ(hooks.mallocs, 3);  // pool and two headers
    }
    EXPECT_EQ(hooks.frees, 2);
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
    // A header that cannot be allocated gives the payload back.
    hooks.failFrom = hooks.mallocs.load();
    EXPECT_FALSE(CPacket(100, 0).valid());
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

TEST_F(PacketTest, UnknownPolicyGivesInvalidPackets) {
    usePolicy(4);
    EXPECT_FALSE(CPacket(10, 0).valid());
    EXPECT_TRUE(Detail::packetPoolFreeRuns().empty());
}

// Several threads create, fill, share and release packets of mixed sizes at
// once; each body is checked by whoever releases it last.
// Takes several seconds on two cores under the sanitizers: many threads allocating and sharing
// packets, long enough to meet.
TEST_F(PacketTest, ConcurrentAllocationAndSharing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 1500;
    std::mutex queueLock;
    std::deque<CPacket> handOver;
    std::atomic<int> failures{0};
    const CPacket shared(256, 16);
    std::memset(shared.getBuffer(), 0x5A, 256);

    auto check = [&](const CPacket& p) {
        if (!p.valid()) return;
        // The body and its size asked once: each is a call through the
        // packet's handle, and bodies run to 64 KiB.
        const unsigned char* body = p.getBuffer();
        const size_t size = p.size();
        for (size_t i = 0; i < size; ++i) {
            if (body[i] != body[0]) {
                ++failures;
                return;
            }
        }
    };
    auto worker = [&](int id) {
        std::mt19937 rng(1234u + static_cast<unsigned>(id));
        std::deque<CPacket> window;
        for (int r = 0; r < kRounds; ++r) {
            const size_t size = 64u << (rng() % 11);  // 64 B .. 64 KiB
            CPacket p(size, rng() % 64);
            if (p.valid()) {
                std::memset(p.getBuffer(), id * 16 + r % 16, p.size());
                window.push_back(p);
            }
            CPacket copyOfShared(shared);  // concurrent reference counting of one body
            check(copyOfShared);
            if (window.size() > 8) {
                check(window.front());
                if (r % 3 == 0) {
                    std::lock_guard<std::mutex> g(queueLock);
                    handOver.push_back(window.front());
                }
                window.pop_front();
            }
            std::lock_guard<std::mutex> g(queueLock);
            if (handOver.size() > 16) {
                check(handOver.front());
                handOver.pop_front();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
    for (auto& t : threads) t.join();
    handOver.clear();
    EXPECT_EQ(failures, 0);
    EXPECT_NE(Detail::packetPoolFreeRuns(), oneRunOf(11));  // the shared packet is still held
    EXPECT_EQ(shared.getBuffer()[255], 0x5A);
}

TEST_F(PacketTest, ConcurrentWorkReturnsTheWholePool) {
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                std::mt19937 rng(99u + static_cast<unsigned>(t));
                std::vector<CPacket> live(16);
                for (int r = 0; r < 3000; ++r) {
                    live[rng() % live.size()] = CPacket(1 + rng() % 20000, rng() % 300);
                }
            });
        }
        for (auto& th : threads) th.join();
    }
    EXPECT_EQ(Detail::packetPoolFreeRuns(), oneRunOf(11));
}

}  // namespace

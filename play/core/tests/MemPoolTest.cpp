// Ring buffers, the growing ring list and the numbered block store.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>

#include "play/core/MemPool.h"

using namespace Talvo::Play;

namespace {

struct Block {
    unsigned char* p;
    unsigned n;
};

class Ring : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ring.Create(100), 1); }
    void TearDown() override { ring.Destroy(); }

    unsigned offset(const unsigned char* p) const { return static_cast<unsigned>(p - base()); }
    unsigned char* base() const { return base_; }
    unsigned char* take(unsigned n)
    {
        unsigned char* p = ring.Alloc(n);
        if (base_ == nullptr && p != nullptr) {
            base_ = p;  // the first block of an empty ring sits at the start
        }
        return p;
    }

    CSignalFIFOMemPool ring;
    unsigned char* base_ = nullptr;
};

}  // namespace

TEST_F(Ring, WrapsToTheStartOnlyBelowTheHead)
{
    unsigned char* a = take(40);
    unsigned char* b = take(40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(offset(b), 40u);
    EXPECT_EQ(take(30), nullptr);  // no room at the end, and 0 + 30 is not below head 0
    EXPECT_EQ(ring.Free(a, 40), 1);
    unsigned char* c = take(30);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(offset(c), 0u);  // 0 + 30 is below head 40
    EXPECT_EQ(take(10), nullptr);  // 30 + 10 would reach the head
    EXPECT_NE(take(9), nullptr);
}

TEST_F(Ring, MiddleBlockIsNotGivenBack)
{
    unsigned char* a = take(20);
    unsigned char* b = take(20);
    unsigned char* c = take(20);
    EXPECT_EQ(ring.Free(b, 20), 0);
    EXPECT_EQ(take(41), nullptr);  // nothing was released
    EXPECT_EQ(ring.Free(c, 20), 1);  // newest
    EXPECT_EQ(ring.Free(b, 20), 1);  // now the newest
    EXPECT_EQ(ring.Free(a, 20), 1);
    EXPECT_TRUE(ring.Empty());
}

TEST_F(Ring, BlockAtTheStartIsGivenBackOnlyWhenItIsTheOldest)
{
    unsigned char* a = take(40);
    unsigned char* b = take(40);  // 40..80
    ASSERT_EQ(ring.Free(a, 40), 1);
    unsigned char* c = take(30);  // wraps: 0..30
    unsigned char* d = take(5);   // 30..35
    ASSERT_EQ(offset(c), 0u);
    ASSERT_EQ(offset(d), 30u);
    // c starts the buffer but b is older: giving c back would let the head
    // pass b, whose bytes the next blocks would then overwrite.
    EXPECT_EQ(ring.Free(c, 30), 0);
    unsigned char* e = take(60);
    EXPECT_EQ(e, nullptr);
    std::memset(b, 0xBB, 40);
    unsigned char* f = take(4);  // 35..39, still below b
    ASSERT_NE(f, nullptr);
    std::memset(f, 0xFF, 4);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(b[i], 0xBB);
    }
}

TEST_F(Ring, EmptiedRingHasItsWholeSizeAgain)
{
    unsigned char* a = take(60);
    unsigned char* b = take(30);  // 60..90
    ASSERT_EQ(ring.Free(a, 60), 1);
    unsigned char* c = take(50);  // wraps: 0..50, 90..100 idle
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(offset(c), 0u);
    ASSERT_EQ(ring.Free(b, 30), 1);  // the idle end goes with it
    ASSERT_EQ(ring.Free(c, 50), 1);
    EXPECT_TRUE(ring.Empty());
    unsigned char* whole = take(100);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(offset(whole), 0u);
}

TEST_F(Ring, NewestFirstAfterAWrap)
{
    unsigned char* a = take(50);
    unsigned char* b = take(40);  // 50..90
    ASSERT_EQ(ring.Free(a, 50), 1);
    unsigned char* c = take(20);  // 0..20
    unsigned char* d = take(20);  // 20..40
    ASSERT_EQ(offset(c), 0u);
    EXPECT_EQ(ring.Free(d, 20), 1);
    EXPECT_EQ(ring.Free(c, 20), 1);  // the newer run is gone: the tail is back at 90
    EXPECT_EQ(ring.Free(b, 40), 1);
    EXPECT_TRUE(ring.Empty());
    EXPECT_NE(take(100), nullptr);
}

// A second Create keeps the ring: the blocks taken from it go back to it
// (with a new buffer they were lost with the old one).
TEST_F(Ring, ASecondCreateKeepsTheBlocksTaken)
{
    unsigned char* a = take(30);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ring.Create(100), 0);
    EXPECT_EQ(ring.Free(a, 30), 1);
    EXPECT_TRUE(ring.Empty());
}

TEST_F(Ring, ForeignAndMismatchedBlocksAreRefused)
{
    unsigned char other[8];
    unsigned char* a = take(30);
    EXPECT_EQ(ring.Free(other, 8), 0);
    EXPECT_EQ(ring.Free(a, 31), 0);   // longer than what is in use
    EXPECT_EQ(ring.Free(a, 200), 0);  // past the buffer
    EXPECT_EQ(ring.Free(nullptr, 1), 0);
    unsigned char* none = take(0);  // a block of no bytes, at the tail
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(offset(none), 30u);
    EXPECT_EQ(ring.Free(a, 30), 1);
    EXPECT_EQ(ring.Free(a, 30), 0);  // already given back
}

// Random takes and gives back, oldest or newest first, against a model of the
// blocks in use: no two live blocks overlap, the ring never refuses a block
// while it is empty, and after everything is given back its whole size is
// free again.
// Takes several seconds on two cores under the sanitizers: a model run over many thousand random
// allocations, checked block by block.
TEST(RingModel, LiveBlocksNeverOverlapAndNothingLeaks)
{
    constexpr unsigned kSize = 4096;
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        CSignalFIFOMemPool ring;
        ASSERT_EQ(ring.Create(kSize), 1);
        std::deque<Block> live;
        unsigned char stamp = 1;
        for (int step = 0; step < 3000; ++step) {
            const int action = static_cast<int>(rng() % 10);
            if (action < 5) {
                const unsigned n = 1 + rng() % (round % 2 == 0 ? 700 : 64);
                unsigned char* p = ring.Alloc(n);
                if (live.empty()) {
                    ASSERT_NE(p, nullptr) << "an empty ring refused " << n;
                }
                if (p == nullptr) {
                    continue;
                }
                for (const Block& b : live) {
                    ASSERT_TRUE(p + n <= b.p || b.p + b.n <= p) << "overlap at step " << step;
                }
                std::memset(p, stamp, n);
                live.push_back({p, n});
                ++stamp;
            } else if (action < 9 && !live.empty()) {
                const bool oldest = rng() % 2 == 0;
                const Block b = oldest ? live.front() : live.back();
                ASSERT_EQ(ring.Free(b.p, b.n), 1);
                if (oldest) {
                    live.pop_front();
                } else {
                    live.pop_back();
                }
            } else if (live.size() >= 3) {
                const Block& b = live[1 + rng() % (live.size() - 2)];
                ASSERT_EQ(ring.Free(b.p, b.n), 0);
            }
            // Every live block still holds what was written into it.
            for (const Block& b : live) {
                for (unsigned i = 1; i < b.n; ++i) {
                    ASSERT_EQ(b.p[i], b.p[0]);
                }
            }
        }
        while (!live.empty()) {
            ASSERT_EQ(ring.Free(live.front().p, live.front().n), 1);
            live.pop_front();
        }
        EXPECT_TRUE(ring.Empty());
        EXPECT_NE(ring.Alloc(kSize), nullptr) << "capacity leaked in round " << round;
        ring.Destroy();
    }
}

TEST(FIFOMemPool, GrowsByRingsOfTwiceTheRequest)
{
    CFIFOMemPool pool(65536);
    unsigned char* a = pool.Alloc(100000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.RingCount(), 1u);
    EXPECT_EQ(pool.TotalBytes(), 200000u);
    EXPECT_EQ(pool.GetBlockSize(), 200000u);
    unsigned char* b = pool.Alloc(99999);  // fits the same ring
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.RingCount(), 1u);
    unsigned char* c = pool.Alloc(50000);  // a second ring of the block size
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool.RingCount(), 2u);
    EXPECT_EQ(pool.TotalBytes(), 400000u);
    EXPECT_EQ(pool.Free(c, 50000), 1);
    EXPECT_EQ(pool.Free(b, 99999), 1);
    EXPECT_EQ(pool.Free(a, 100000), 1);
    unsigned char outside[4];
    EXPECT_EQ(pool.Free(outside, 4), 0);
    EXPECT_NE(pool.Alloc(0), nullptr);  // no bytes, from the first ring
    EXPECT_EQ(pool.RingCount(), 2u);
}

TEST(FIFOMemPool, ResetEmptiesRingsAndLimitCapsGrowth)
{
    CFIFOMemPool pool(1000);
    ASSERT_NE(pool.Alloc(900), nullptr);
    pool.Reset(500);
    EXPECT_EQ(pool.GetBlockSize(), 500u);
    EXPECT_NE(pool.Alloc(1000), nullptr);  // the old ring kept its size and is empty
    EXPECT_EQ(pool.RingCount(), 1u);

    CFIFOMemPool capped(4000);
    capped.SetLimit(6000);
    EXPECT_NE(capped.Alloc(1000), nullptr);
    EXPECT_NE(capped.Alloc(3000), nullptr);
    EXPECT_NE(capped.Alloc(1000), nullptr);  // a second ring of what is left: 2000
    EXPECT_EQ(capped.RingCount(), 2u);
    EXPECT_EQ(capped.TotalBytes(), 6000u);
    EXPECT_EQ(capped.Alloc(1500), nullptr);  // no room, and nothing left under the cap
    EXPECT_EQ(capped.RingCount(), 2u);
    capped.SetLimit(8000);
    EXPECT_NE(capped.Alloc(1500), nullptr);
    EXPECT_EQ(capped.RingCount(), 3u);

    CFIFOMemPool small(1048576);
    small.SetLimit(1000);
    EXPECT_EQ(small.Alloc(1001), nullptr);
    EXPECT_NE(small.Alloc(1000), nullptr);
    EXPECT_EQ(small.TotalBytes(), 1000u);
}

TEST(BlockVirtualMemory, NumberedBlocksUpToTheCount)
{
    CBlockVirtualMemory store;
    EXPECT_EQ(store.Alloc(16), -1);  // nothing usable before Create
    ASSERT_EQ(store.Create(500), 1);
    EXPECT_EQ(store.GetFreeCount(), 500);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(store.Alloc(64), i);
    }
    EXPECT_EQ(store.Alloc(64), -1);
    EXPECT_EQ(store.GetFreeCount(), 0);
    EXPECT_EQ(store.Free(123), 1);
    EXPECT_EQ(store.Alloc(64), 123);
    EXPECT_EQ(store.Free(-1), -1);
    EXPECT_EQ(store.Free(500), -1);
    store.Destroy();
}

TEST(BlockVirtualMemory, FreeOfABlockNotInUseIsRefused)
{
    CBlockVirtualMemory store;
    store.Create(4);
    const int b = store.Alloc(32);
    ASSERT_EQ(b, 0);
    EXPECT_EQ(store.Free(b), 1);
    EXPECT_EQ(store.GetFreeCount(), 4);
    EXPECT_EQ(store.Free(b), -1);  // twice
    EXPECT_EQ(store.Free(3), -1);  // never taken
    EXPECT_EQ(store.GetFreeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(store.Alloc(32), i);
    }
    EXPECT_EQ(store.Alloc(32), -1);
}

TEST(BlockVirtualMemory, MemoryIsKeptWhileTheSizeStays)
{
    CBlockVirtualMemory store;
    store.Create(2);
    const int b = store.Alloc(1000);
    unsigned char* first = store.GetAddress(b);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x42, 1000);
    EXPECT_EQ(store.Release(b, first), 1);
    EXPECT_EQ(store.Release(b, nullptr), -1);
    EXPECT_EQ(store.Release(9, first), -1);
    store.Free(b);
    EXPECT_EQ(store.GetAddress(b), nullptr);  // not in use
    ASSERT_EQ(store.Alloc(1000), b);
    EXPECT_EQ(store.GetAddress(b), first);  // same size: same memory
    EXPECT_EQ(first[999], 0x42);
    store.Free(b);
    ASSERT_EQ(store.Alloc(4000), b);
    unsigned char* bigger = store.GetAddress(b);
    ASSERT_NE(bigger, nullptr);
    std::memset(bigger, 0, 4000);  // room for the new size
    EXPECT_EQ(store.Alloc(0), 1);  // a block never taken has size 0: no memory to make
    EXPECT_EQ(store.GetAddress(1), nullptr);
    EXPECT_EQ(store.Alloc(-1), -1);
}

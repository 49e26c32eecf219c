/*
 * Checks a reference-counted pointer by watching when the objects it holds are destroyed. The test
 * objects adjust two global counters as they are built and destroyed, and the fixture clears both
 * before each test. Tests copy, move, cast and reset handles, then compare the reference count
 * with those counters. Misuse is covered by death tests that match the text of the failed
 * condition.
 */
#include "base/Memory/SharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Talvo::Memory::TSharedPtr;

namespace {

// Atomic because the thread that drops the last reference runs the destructor, and that can be a
// worker thread.
std::atomic<int> g_alive{0};
std::atomic<int> g_destroyed{0};

struct Tracked {
    Tracked() { ++g_alive; }
    // Being virtual, it lets a Derived be deleted through a Tracked pointer and makes the type
    // polymorphic, as a dynamic cast from base to derived requires.
    virtual ~Tracked() {
        --g_alive;
        ++g_destroyed;
    }
    int value = 7;
};
struct Derived : Tracked {
    int extra = 9;
};

class SharedPtrTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_alive = 0;
        g_destroyed = 0;
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(SharedPtrTest, LastReferenceDeletesTheObject) {
    {
        TSharedPtr<Tracked> a(new Tracked);
        EXPECT_EQ(a.use_count(), 1);
        {
            TSharedPtr<Tracked> b(a);
            TSharedPtr<Tracked> c;
            c = b;
            // One reference each for a, b and c; b and c give theirs back when the inner scope
            // ends.
            EXPECT_EQ(a.use_count(), 3);
            EXPECT_EQ(c->value, 7);
            EXPECT_EQ((*b).value, 7);
            EXPECT_TRUE(c == a);
        }
        EXPECT_EQ(a.use_count(), 1);
        EXPECT_TRUE(a.unique());
        EXPECT_EQ(g_alive, 1);
        TSharedPtr<Tracked> moved(std::move(a));
        EXPECT_FALSE(a);  // NOLINT: a moved-from handle is empty
        EXPECT_EQ(moved.use_count(), 1);
    }
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(g_destroyed, 1);

    TSharedPtr<Tracked> empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(!empty);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.use_count(), 0);
}

TEST_F(SharedPtrTest, ResetTakesTheNewObjectAndReleasesTheOld) {
    TSharedPtr<Tracked> a(new Tracked);
    TSharedPtr<Tracked> keep(a);
    auto* second = new Tracked;
    a.reset(second);
    EXPECT_EQ(a.get(), second);
    EXPECT_EQ(g_destroyed, 0);  // the first is still held by keep
    keep.reset();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(keep);
    a.reset(new Tracked);
    EXPECT_EQ(g_destroyed, 2);
    // Resetting to null still releases the held object, the third one made here, so none is left
    // alive.
    a.reset(static_cast<Tracked*>(nullptr));
    EXPECT_EQ(g_alive, 0);
}

TEST_F(SharedPtrTest, DeleterRunsOnceWithTheLastReference) {
    int calls = 0;
    Tracked* seen = nullptr;
    {
        // The deleter writes to calls and seen by reference, so both are declared outside the
        // scope that holds the handles. It also has to delete the object itself.
        TSharedPtr<Tracked> a(new Tracked, [&](Tracked* p) {
            ++calls;
            seen = p;
            delete p;
        });
        Tracked* raw = a.get();
        TSharedPtr<Tracked> b(a);
        a.reset();
        EXPECT_EQ(calls, 0);
        b.reset();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, raw);
    }
    // Both handles were already empty when the scope closed, so their destructors must not run the
    // deleter again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_alive, 0);
}

TEST_F(SharedPtrTest, ArraysAreFreedWithArrayDelete) {
    {
        TSharedPtr<Tracked[]> a(new Tracked[5]);
        EXPECT_EQ(g_alive, 5);
        a[3].value = 11;
        TSharedPtr<Tracked[]> b(a);
        EXPECT_EQ(b[3].value, 11);
    }
    // All five destructors must run, one for each array element.
    EXPECT_EQ(g_destroyed, 5);
}

TEST_F(SharedPtrTest, ConvertsToBaseAndBack) {
    TSharedPtr<Derived> d(new Derived);
    TSharedPtr<Tracked> base(d);
    // Handles of different types share one count, so d and base together give 2.
    EXPECT_EQ(d.use_count(), 2);
    TSharedPtr<Derived> back = Talvo::Memory::dynamicPointerCast<Derived>(base);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->extra, 9);
    TSharedPtr<Tracked> other(new Tracked);
    // The object is a plain Tracked, so the cast fails and yields an empty handle.
    EXPECT_FALSE(Talvo::Memory::dynamicPointerCast<Derived>(other));
    d.reset();
    back.reset();
    EXPECT_EQ(g_destroyed, 0);
    base.reset();
    EXPECT_EQ(g_destroyed, 1);  // deleted through the virtual destructor
}

TEST_F(SharedPtrTest, AccessThroughAnEmptyPointerIsFatal) {
    TSharedPtr<Tracked> empty;
    EXPECT_DEATH((void)empty->value, "px != 0");
    EXPECT_DEATH((void)(*empty).value, "px != 0");
    TSharedPtr<int[]> none;
    EXPECT_DEATH((void)none[0], "px != 0");
}

TEST_F(SharedPtrTest, ResetWithTheHeldObjectIsRefused) {
    // If this were accepted, releasing the old reference would delete the very object the handle
    // is about to keep.
    EXPECT_DEATH(
        {
            TSharedPtr<Tracked> a(new Tracked);
            a.reset(a.get());
        },
        "p != px");
}

TEST_F(SharedPtrTest, ConcurrentCopiesReleaseOnce) {
    {
        TSharedPtr<Tracked> shared(new Tracked);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Capturing by value gives each thread its own reference; these are gone after the
            // joins, which brings the count back to 1.
            threads.emplace_back([shared] {
                for (int i = 0; i < 20000; ++i) {
                    TSharedPtr<Tracked> copy(shared);
                    TSharedPtr<Tracked> other;
                    other = copy;
                    if (other->value != 7) std::abort();
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(shared.use_count(), 1);
    }
    EXPECT_EQ(g_destroyed, 1);

    // The last reference may be dropped on any thread.
    for (int round = 0; round < 50; ++round) {
        TSharedPtr<Tracked> p(new Tracked);
        std::vector<std::thread> threads;
        // Each thread resets its own copy while the main thread resets p, so any of the four may
        // be the last owner.
        for (int t = 0; t < 3; ++t) threads.emplace_back([q = p]() mutable { q.reset(); });
        p.reset();
        for (auto& th : threads) th.join();
    }
    EXPECT_EQ(g_alive, 0);
    // One object from the first part plus one for each of the 50 rounds.
    EXPECT_EQ(g_destroyed, 51);
}

}  // namespace

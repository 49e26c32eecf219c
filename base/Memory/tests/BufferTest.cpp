#include "base/Memory/Buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using Talvo::Memory::CBuffer;
namespace Detail = Talvo::Memory::Detail;

namespace {

const unsigned char* bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
std::string contents(const CBuffer& b) {
    // getBuffer() is null at size 0, and a std::string must not be built from a null pointer, so
    // the empty case is handled apart.
    return b.getBuffer() != nullptr ? std::string(reinterpret_cast<const char*>(b.getBuffer()), b.size())
                                    : std::string();
}

// Allocation that fails while g_fail is set; counts the calls.
bool g_fail = false;
int g_calls = 0;
void* testAllocate(size_t n) {
    // Counted before the failure check, so refused requests show up in g_calls too.
    ++g_calls;
    return g_fail ? nullptr : std::malloc(n);
}

class BufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive each test; a g_fail left set by the failure test would otherwise
        // carry over into the next one.
        g_fail = false;
        g_calls = 0;
        Detail::setBufferAllocatorForTest(&testAllocate);
    }
    void TearDown() override { Detail::setBufferAllocatorForTest(nullptr); }
};

TEST_F(BufferTest, FreshBufferIsEmpty) {
    CBuffer b;
    EXPECT_EQ(b.getBuffer(), nullptr);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_TRUE(b.resize(0));
    EXPECT_EQ(b.getBuffer(), nullptr);
    EXPECT_EQ(g_calls, 0);
}

TEST_F(BufferTest, CapacityGrowsToExactlyWhatIsNeeded) {
    CBuffer b;
    EXPECT_EQ(b.putBuffer(bytes("0123456789"), 10), 10u);
    EXPECT_EQ(b.capacity(), 10u);
    EXPECT_EQ(b.putBuffer(bytes("abcde"), 5), 5u);
    EXPECT_EQ(b.capacity(), 15u);
    EXPECT_EQ(contents(b), "0123456789abcde");

    // resize never shrinks the storage; appending within it allocates nothing.
    ASSERT_TRUE(b.resize(4));
    EXPECT_EQ(b.capacity(), 15u);
    const int calls = g_calls;
    // The 4 bytes kept plus these 11 make 15, exactly the capacity, so the count of calls must not
    // move. One byte more then needs a block of 16.
    EXPECT_EQ(b.putBuffer(bytes("ABCDEFGHIJK"), 11), 11u);
    EXPECT_EQ(g_calls, calls);
    EXPECT_EQ(contents(b), "0123ABCDEFGHIJK");
    EXPECT_EQ(b.putBuffer(bytes("!"), 1), 1u);
    EXPECT_EQ(b.capacity(), 16u);

    ASSERT_TRUE(b.resize(40));
    EXPECT_EQ(b.size(), 40u);
    EXPECT_EQ(b.capacity(), 40u);
    EXPECT_EQ(std::memcmp(b.getBuffer(), "0123ABCDEFGHIJK!", 16), 0);
    ASSERT_TRUE(b.resize(0));
    // A null pointer here means size 0, not missing storage: the 40 bytes stay reserved until
    // reset().
    EXPECT_EQ(b.getBuffer(), nullptr);
    EXPECT_EQ(b.capacity(), 40u);

    b.reset();
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.size(), 0u);
    ASSERT_TRUE(b.resize(3));
    EXPECT_EQ(b.capacity(), 3u);
}

TEST_F(BufferTest, FailedAllocationKeepsTheContents) {
    CBuffer b;
    g_fail = true;
    EXPECT_EQ(b.putBuffer(bytes("abc"), 3), 0u);  // first block
    EXPECT_FALSE(b.resize(5));
    EXPECT_EQ(b.getBuffer(), nullptr);
    EXPECT_EQ(b.size(), 0u);

    g_fail = false;
    ASSERT_EQ(b.putBuffer(bytes("abc"), 3), 3u);
    g_fail = true;
    EXPECT_EQ(b.putBuffer(bytes("defg"), 4), 0u);  // growth
    EXPECT_FALSE(b.resize(100));
    EXPECT_EQ(contents(b), "abc");
    EXPECT_EQ(b.capacity(), 3u);
    EXPECT_TRUE(b.resize(1));  // within the capacity: no allocation needed
    EXPECT_EQ(contents(b), "a");

    CBuffer copy(b);  // a copy without memory is empty
    EXPECT_EQ(copy.getBuffer(), nullptr);
}

TEST_F(BufferTest, ImpossibleSizesAndNullDataAreRefused) {
    CBuffer b;
    const size_t huge = std::numeric_limits<size_t>::max();
    EXPECT_EQ(b.putBuffer(bytes("x"), huge), 0u);
    EXPECT_FALSE(b.resize(huge));
    ASSERT_EQ(b.putBuffer(bytes("xy"), 2), 2u);
    // With 2 bytes held, 2 + (max - 1) wraps to 0, which a plain sum would take as fitting the
    // capacity.
    EXPECT_EQ(b.putBuffer(bytes("x"), huge - 1), 0u);  // size + len overflows
    EXPECT_EQ(b.putBuffer(bytes("x"), huge), 0u);
    EXPECT_EQ(b.putBuffer(nullptr, 3), 0u);
    EXPECT_EQ(b.putBuffer(bytes("x"), 0), 0u);
    EXPECT_EQ(contents(b), "xy");
}

TEST_F(BufferTest, CopiesAndMovesOwnTheirBytes) {
    CBuffer a;
    a.putBuffer(bytes("hello"), 5);
    CBuffer b(a);
    b.putBuffer(bytes("!"), 1);
    EXPECT_EQ(contents(a), "hello");
    EXPECT_EQ(contents(b), "hello!");
    a = b;
    EXPECT_EQ(contents(a), "hello!");
    // Self-assignment must leave the bytes intact rather than release them before they are read.
    a = a;
    EXPECT_EQ(contents(a), "hello!");
    CBuffer c(std::move(b));
    EXPECT_EQ(b.getBuffer(), nullptr);  // NOLINT: a moved-from handle is empty
    EXPECT_EQ(contents(c), "hello!");
    c = std::move(a);
    EXPECT_EQ(contents(c), "hello!");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "p2p/tou/PTCP/PtcpBuffer.h"
#include "p2p/tou/tests/PtcpTestUtil.h"

using namespace Talvo::Tou;
using Talvo::Tou::test::makePacket;
using Talvo::Tou::test::packetText;

TEST(CUdpSendBuffer, RefusesAPacketLargerThanTheFreeSpace)
{
    CUdpSendBuffer b(1000);
    unsigned n = 0;
    CPacket big = makePacket(std::string(928, 'a'));
    ASSERT_EQ(b.write(big, &n), FifoOk);
    EXPECT_EQ(n, 928u);
    EXPECT_EQ(b.getWriteRemaining(), 72u);
    CPacket hundred = makePacket(std::string(100, 'b'));
    EXPECT_EQ(b.write(hundred, &n), FifoNoRoom);
    EXPECT_EQ(n, 0u);
    CPacket fit = makePacket(std::string(72, 'c'));
    EXPECT_EQ(b.write(fit, &n), FifoOk);
    EXPECT_EQ(b.getWriteRemaining(), 0u);
    CPacket empty = makePacket("");
    EXPECT_EQ(b.write(empty, &n), FifoFailed);
    CPacket invalid;
    EXPECT_EQ(b.write(invalid, &n), FifoFailed);
}

TEST(CUdpSendBuffer, HandsOutWholePacketsByStreamPosition)
{
    CUdpSendBuffer b(1000);
    unsigned n = 0;
    for (const char* s : {"aaaa", "bb", "cccccc"}) {
        CPacket p = makePacket(s);
        ASSERT_EQ(b.write(p, &n), FifoOk);
    }
    iovec iov{};
    int count = 0;
    unsigned read = 0;
    ASSERT_EQ(b.readOffset(&iov, &count, 1, 4, &read), FifoOk);  // len is not used
    EXPECT_EQ(count, 1);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(static_cast<char*>(iov.iov_base), iov.iov_len), "bb");
    EXPECT_EQ(b.readOffset(&iov, &count, 6, 6, &read), FifoOk);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(b.readOffset(&iov, &count, 1, 5, &read), FifoFailed);   // inside a packet
    EXPECT_EQ(b.readOffset(&iov, &count, 1, 12, &read), FifoNoData);  // at the end
}

TEST(CUdpSendBuffer, ConsumesWholePacketsOnly)
{
    CUdpSendBuffer b(1000);
    unsigned n = 0;
    for (const char* s : {"aaaa", "bb", "cccccc"}) {
        CPacket p = makePacket(s);
        ASSERT_EQ(b.write(p, &n), FifoOk);
    }
    EXPECT_EQ(b.consumeReadData(13), FifoFailed);  // more than the data
    EXPECT_EQ(b.consumeReadData(5), FifoFailed);   // ends inside "bb"
    EXPECT_EQ(b.packetCount(), 3u);                // a failure removes nothing
    EXPECT_EQ(b.getDataLength(), 12u);
    EXPECT_EQ(b.consumeReadData(6), FifoOk);
    EXPECT_EQ(b.packetCount(), 1u);
    EXPECT_EQ(b.getDataLength(), 6u);
    iovec iov{};
    int count = 0;
    unsigned read = 0;
    ASSERT_EQ(b.readOffset(&iov, &count, 6, 0, &read), FifoOk);
    EXPECT_EQ(std::string(static_cast<char*>(iov.iov_base), iov.iov_len), "cccccc");
}

// Three packets written at 200, 100 and then 0 come out in position order and
// the position counter returns to 0.
TEST(CReceiverBuffer, ParkedPacketsFollowTheGap)
{
    CReceiverBuffer b(65535);
    unsigned n = 0;
    CPacket p3 = makePacket(std::string(100, '3'));
    CPacket p2 = makePacket(std::string(100, '2'));
    CPacket p1 = makePacket(std::string(100, '1'));
    ASSERT_EQ(b.writeOffset(p3, 200, &n), FifoOk);
    ASSERT_EQ(b.writeOffset(p2, 100, &n), FifoOk);
    EXPECT_EQ(b.parkedCount(), 2u);
    EXPECT_EQ(b.queuedCount(), 0u);
    ASSERT_EQ(b.writeOffset(p1, 0, &n), FifoOk);
    EXPECT_EQ(b.queuedCount(), 3u);
    EXPECT_EQ(b.parkedCount(), 0u);
    EXPECT_EQ(b.positionCounter(), 0u);
    ASSERT_TRUE(b.consumeWriteBuffer(300));
    CPacket out;
    std::string all;
    while (b.read(out) == FifoOk) all += packetText(out);
    EXPECT_EQ(all, std::string(100, '1') + std::string(100, '2') + std::string(100, '3'));
}

TEST(CReceiverBuffer, ReadWithNothingCountedGivesNoData)
{
    CReceiverBuffer b(1000);
    CPacket out;
    EXPECT_EQ(b.read(out), FifoNoData);
    unsigned n = 0;
    CPacket p = makePacket("abc");
    ASSERT_EQ(b.writeOffset(p, 0, &n), FifoOk);
    EXPECT_EQ(b.read(out), FifoNoData);  // queued but not yet counted
    ASSERT_TRUE(b.consumeWriteBuffer(3));
    EXPECT_EQ(b.read(out), FifoOk);
    EXPECT_EQ(packetText(out), "abc");
    // The count says data but the queue is empty: a reported failure.
    ASSERT_TRUE(b.consumeWriteBuffer(5));
    EXPECT_EQ(b.read(out), FifoFailed);
    char raw[4];
    unsigned read = 0;
    EXPECT_EQ(b.read(raw, sizeof raw, &read), FifoFailed);
}

// A peer cannot make the buffer park overlapping packets, packets beyond the
// free space, or packets that the in-order data has passed.
TEST(CReceiverBuffer, ParkingIsBoundedAndPassedPacketsAreDropped)
{
    CReceiverBuffer b(1000);
    unsigned n = 0;
    auto write = [&](unsigned offset, size_t len, char c) {
        CPacket p = makePacket(std::string(len, c));
        return b.writeOffset(p, offset, &n);
    };
    EXPECT_EQ(write(100, 100, 'a'), FifoOk);
    EXPECT_EQ(write(150, 100, 'b'), FifoNoRoom);  // overlaps the end of 'a'
    EXPECT_EQ(write(50, 100, 'c'), FifoNoRoom);   // overlaps its start
    EXPECT_EQ(write(120, 10, 'd'), FifoNoRoom);   // inside it
    EXPECT_EQ(write(100, 100, 'a'), FifoOk);      // the same packet again
    EXPECT_EQ(write(200, 100, 'e'), FifoOk);      // right after it
    EXPECT_EQ(b.parkedBytes(), 200u);
    EXPECT_EQ(write(1000, 1, 'x'), FifoNoRoom);   // offset + data length reaches the capacity
    EXPECT_EQ(write(400, 801, 'f'), FifoNoRoom);  // more than the free space parked
    // 150 in-order bytes pass 'a' (which started at 100): 'a' is dropped,
    // 'e' stays parked.
    EXPECT_EQ(write(0, 150, 'i'), FifoOk);
    EXPECT_EQ(b.parkedCount(), 1u);
    EXPECT_EQ(b.parkedBytes(), 100u);
    EXPECT_EQ(b.queuedCount(), 1u);
}

TEST(CFifoBuffer, CapacityAndCountRules)
{
    CReceiverBuffer b(100);
    EXPECT_FALSE(b.setCapacity(0));
    ASSERT_TRUE(b.consumeWriteBuffer(60));
    EXPECT_FALSE(b.consumeWriteBuffer(0));
    EXPECT_FALSE(b.consumeWriteBuffer(41));
    EXPECT_FALSE(b.setCapacity(59));
    EXPECT_TRUE(b.setCapacity(60));
    EXPECT_EQ(b.getWriteRemaining(), 0u);
}

// The base buffer fails every packet operation.
TEST(CFifoBuffer, BaseOperationsFail)
{
    CFifoBuffer b(100);
    CPacket p = makePacket("x");
    unsigned n = 0;
    iovec iov{};
    int count = 0;
    char raw[4];
    EXPECT_EQ(b.read(raw, 4, &n), FifoFailed);
    EXPECT_EQ(b.read(p), FifoFailed);
    EXPECT_EQ(b.write(p, &n), FifoFailed);
    EXPECT_EQ(b.readOffset(&iov, &count, 1, 0, &n), FifoFailed);
    EXPECT_EQ(b.writeOffset(p, 0, &n), FifoFailed);
    EXPECT_EQ(b.consumeReadData(1), FifoFailed);
    EXPECT_EQ(b.readOffsetLocked(raw, 4, 0, &n), FifoFailed);
    EXPECT_EQ(b.readOffsetLocked(p, 0, &n), FifoFailed);
    EXPECT_EQ(b.writeOffsetLocked(p, 0, &n), FifoFailed);
}

// JSON, new-style configuration and binary configuration packets, checked on
// the demo device's side of the connection: header fields, fragment cuts and
// the whole message put together again, also when several threads send at
// once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;
using talvo::demo::getU16;
using talvo::demo::getU32;

namespace {

// Each test gets its own fixture object and so its own engine. The engine is a member, so it
// outlives the device and the session, which are locals of the test body and are destroyed first.
class JsonPacketTest : public ::testing::Test {
protected:
    tptest::Engine m_engine{2};
};

// Makes a small JSON object of exactly n characters. The frame takes 8 of them, so text(100) holds
// 92 fill characters. n must be at least 8, because a smaller value would wrap around in the
// subtraction.
std::string text(std::size_t n, char fill = 'x')
{
    std::string s = "{\"t\":\"";
    s += std::string(n - 8, fill);
    s += "\"}";
    return s;
}

}  // namespace

TEST_F(JsonPacketTest, OneFragmentOnProtocolFiveAndTheExtraFieldOnSix)
{
    for (uint8_t protocol : {5, 6}) {
        SCOPED_TRACE(int(protocol));
        DemoDevice dev(account(protocol));
        ASSERT_TRUE(dev.start());
        Session s(dev, m_engine.handle);
        ASSERT_NE(s.d, nullptr);
        std::string t = text(100);
        ASSERT_GE(sendJsonPacket_dvr2(s.dvr(), ChannelKind::JsonCall, 0x123456, t.c_str(), 100, nullptr, 0, 0x01020304), 0);
        ASSERT_TRUE(s.waitFor(0xF6, 1));
        Packet p = s.received(0xF6)[0];
        EXPECT_EQ(p.header[8], 20);
        // The low byte of this word is the 20 checked above, which leaves 24 bits for the packet
        // number.
        EXPECT_EQ(getU32(&p.header[8]) >> 8, 0x123456u);
        // 100 characters plus the terminating zero. This total does not include the 4-byte extra
        // field, so it is the same for both protocols.
        EXPECT_EQ(getU32(&p.header[16]), 101u);
        EXPECT_EQ(getU32(&p.header[20]), 0u);
        EXPECT_EQ(getU32(&p.header[24]), s.dvr()->SessionId());
        EXPECT_EQ(p.header[15], 0);
        if (protocol == 5) {
            EXPECT_EQ(p.extLength(), 101u);
            EXPECT_EQ(p.header[14], 0);
            EXPECT_EQ(p.ext, t + std::string(1, '\0'));
        } else {
            // 4 bytes of extra field come before the 101 bytes of text, and byte 14 marks their
            // presence.
            EXPECT_EQ(p.extLength(), 105u);
            EXPECT_EQ(p.header[14], 1);
            // Only the low 24 bits of the extra value are sent: 0x01020304 arrives as 0x00020304.
            EXPECT_EQ(getU32(reinterpret_cast<const uint8_t*>(p.ext.data())), 0x00020304u);
            EXPECT_EQ(p.ext.substr(4), t + std::string(1, '\0'));
        }
    }
}

TEST_F(JsonPacketTest, TextAndAttachmentAreCutAtTheFragmentSize)
{
    DemoDevice dev(account(5));
    ASSERT_TRUE(dev.start());
    Session s(dev, m_engine.handle);
    ASSERT_NE(s.d, nullptr);
    // With its terminating zero the text is 32736 bytes, exactly one full fragment. The attachment
    // therefore has to open the second one.
    std::string t = text(32735);
    const unsigned char attachment[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_GE(sendJsonPacket_dvr2(s.dvr(), ChannelKind::JsonCall, 7, t.c_str(), static_cast<int>(t.size()), attachment, 10, -1), 0);
    ASSERT_TRUE(s.waitFor(0xF6, 2));
    auto packets = s.received(0xF6);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].extLength(), 32736u);
    EXPECT_EQ(packets[1].extLength(), 10u);
    EXPECT_EQ(packets[0].header[15], 0);
    EXPECT_EQ(packets[1].header[15], 1);
    EXPECT_EQ(packets[1].ext, std::string(reinterpret_cast<const char*>(attachment), 10));
    // The device must join both fragments into one request and still separate text from attachment
    // at the right byte.
    auto requests = dev.jsonRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, t);
    EXPECT_EQ(requests[0].attachment, std::string(reinterpret_cast<const char*>(attachment), 10));

    // Channel kind 65 goes as 0xDA; the attachment may start inside a fragment.
    std::string small = "{\"method\":\"a.b\"}";
    ASSERT_GE(sendJsonPacket_dvr2(s.dvr(), ChannelKind::JsonCallEx65, 8, small.c_str(), static_cast<int>(small.size()), attachment, 10, -1), 0);
    ASSERT_TRUE(s.waitFor(0xDA, 1));
    EXPECT_EQ(s.received(0xDA)[0].ext, small + std::string(1, '\0') + std::string(reinterpret_cast<const char*>(attachment), 10));
    // The two refusals differ: a missing device gives -1, a missing text gives 0.
    EXPECT_EQ(sendJsonPacket_dvr2(nullptr, ChannelKind::JsonCall, 1, "{}", 2, nullptr, 0, -1), -1);
    EXPECT_EQ(sendJsonPacket_comm(s.dvr(), ChannelKind::JsonCall, 1, nullptr, 5, nullptr, 0, -1), 0) << "a null text is refused";
}

TEST_F(JsonPacketTest, MessagesFromSeveralThreadsDoNotInterleave)
{
    DemoDevice dev(account(5));
    ASSERT_TRUE(dev.start());
    Session s(dev, m_engine.handle);
    ASSERT_NE(s.d, nullptr);
    constexpr int kThreads = 4;
    constexpr int kEach = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // 70001 bytes with the terminating zero are cut into 32736, 32736 and 4529.
                // Several fragments per message are what give the threads a chance to interleave.
                std::string body = text(70000, static_cast<char>('a' + t));  // three fragments
                // The number encodes the sender: message 3 of thread 2 is 203. This works as long
                // as a thread sends fewer than 100 messages.
                EXPECT_GE(sendJsonPacket_dvr2(s.dvr(), ChannelKind::JsonCall, static_cast<uint32_t>(t * 100 + i), body.c_str(),
                                              static_cast<int>(body.size()), nullptr, 0, -1),
                          0);
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(tptest::waitFor([&] { return dev.jsonRequests().size() >= kThreads * kEach; }, 10s));
    for (const auto& r : dev.jsonRequests()) {
        // Dividing the number by 100 gives the thread back, and so the expected fill letter: 203
        // leads to 'c'.
        char fill = static_cast<char>('a' + (r.packetId >> 8) / 100);
        EXPECT_EQ(r.text, text(70000, fill)) << "message " << (r.packetId >> 8) << " arrived whole";
    }
    // Every message's fragments are consecutive, indexes 0, 1, 2.
    auto packets = s.received(0xF6);
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(kThreads * kEach * 3));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].header[15], i % 3);
        // i - i % 3 is the first packet of the group, so packet 7 is compared with packet 6. A
        // fragment from another message in between would carry a different number.
        EXPECT_EQ(getU32(&packets[i].header[8]), getU32(&packets[i - i % 3].header[8]));
    }
}

TEST_F(JsonPacketTest, NewConfigurationTextFragments)
{
    DemoDevice dev(account(5));
    ASSERT_TRUE(dev.start());
    Session s(dev, m_engine.handle);
    ASSERT_NE(s.d, nullptr);
    // The largest text that fits one fragment. Unlike the JSON form, no terminating zero is
    // counted here, so one more character is enough to need a second packet.
    std::string one(32736, 'c');
    EXPECT_EQ(sendNewConfigPacket_comm(s.dvr(), 0xAABBCCDD, one.c_str()), 1);
    ASSERT_TRUE(s.waitFor(0xF5, 1));
    Packet p = s.received(0xF5)[0];
    EXPECT_EQ(p.header[15], 0);
    EXPECT_EQ(getU32(&p.header[8]), 0xAABBCCDDu);
    EXPECT_EQ(getU32(&p.header[16]), 32736u);
    EXPECT_EQ(p.ext, one);

    std::string two(32737, 'd');
    EXPECT_EQ(sendNewConfigPacket_comm(s.dvr(), 5, two.c_str()), 1);
    // The count includes the single packet sent before, so the two new fragments are at positions
    // 1 and 2.
    ASSERT_TRUE(s.waitFor(0xF5, 3));
    auto packets = s.received(0xF5);
    // Byte 15 says that the message is split and is 1 in both fragments; the position is in the
    // 16-bit field at byte 20. In JSON packets byte 15 is the index itself.
    EXPECT_EQ(packets[1].header[15], 1);
    EXPECT_EQ(packets[2].header[15], 1);
    EXPECT_EQ(getU16(&packets[1].header[20]), 0);
    EXPECT_EQ(getU16(&packets[2].header[20]), 1);
    EXPECT_EQ(packets[1].ext + packets[2].ext, two);
    EXPECT_EQ(sendNewConfigPacket_dvr2(s.dvr(), 5, ""), 0);
}

TEST_F(JsonPacketTest, ConfigurationQueryAndSetupLayouts)
{
    DemoDevice dev(account(5));
    ASSERT_TRUE(dev.start());
    Session s(dev, m_engine.handle);
    ASSERT_NE(s.d, nullptr);
    // at is the header offset where value must appear, since the place of the parameter depends on
    // the type.
    struct Row {
        int type;
        int parameter;
        uint8_t command;
        std::size_t at;
        uint8_t value;
    };
    const Row rows[] = {
        {260, 3, 0xA3, 24, 11}, {1, 7, 0xA3, 24, 7}, {30, 9, 0xA3, 18, 9}, {59, 4, 0xA3, 17, 4},
        {10, 0, 0xA8, 16, 10},  {125, 0x00050006, 0xA3, 24, 5},
    };
    for (const Row& r : rows) EXPECT_EQ(sendQueryConfig_dvr2(s.dvr(), r.type, r.parameter), 1);
    ASSERT_TRUE(tptest::waitFor([&] { return s.received(0xA3).size() + s.received(0xA8).size() >= std::size(rows); }));
    std::vector<Packet> all;
    // Reading the whole connection keeps the order of arrival across both commands, so packet i
    // belongs to row i. Fetching each command separately would lose that order.
    for (const Packet& p : dev.received(s.mainConn())) {
        if (p.command() == 0xA3 || p.command() == 0xA8) all.push_back(p);
    }
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].type);
        EXPECT_EQ(all[i].command(), rows[i].command);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&all[i].header[8]), 6), "config");
        EXPECT_EQ(all[i].header[rows[i].at], rows[i].value);
    }
    // Type 260 does not fit one byte; it goes out as 124 with 11 in byte 24, which moves the
    // parameter 3 to byte 25.
    EXPECT_EQ(all[0].header[16], 124);
    EXPECT_EQ(all[0].header[25], 3);
    // Type 125 packs two numbers into its parameter: from 0x00050006 the upper half, 5, goes to
    // byte 24 and the lower half, 6, to byte 25.
    EXPECT_EQ(all[5].header[25], 6);

    // Setup type 13: the block's first word goes to byte 20 and leaves the block.
    const unsigned char block[12] = {9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(sendSetupConfig_dvr2(s.dvr(), 13, 0, block, 12), 1);
    // The item word takes 4 bytes, so a block of 3 cannot contain it and nothing may be sent.
    EXPECT_EQ(sendSetupConfig_dvr2(s.dvr(), 13, 0, block, 3), 0) << "no room for the item word";
    ASSERT_TRUE(s.waitFor(0xC1, 1));
    Packet c1 = s.received(0xC1)[0];
    EXPECT_EQ(c1.header[16], 13);
    EXPECT_EQ(c1.header[20], 9);
    // 12 bytes less the 4-byte word leave these 8 as the body.
    EXPECT_EQ(c1.ext, "abcdefgh");
}

// Block framing of the device UDP, multicast and broadcast sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netsdk/transport/Net/Broadcast.h"
#include "netsdk/transport/Net/MulticastSocket.h"
#include "netsdk/transport/Net/UdpSocket.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

using namespace tptest;
using talvo::demo::putU16;
using talvo::demo::putU32;

namespace {

// Header of a packet with `ext` extension bytes (filled with `fill`).
std::string packetBytes(uint8_t cmd, std::size_t ext, char fill)
{
    // The string constructor repeats `fill` `ext` times, so the packet's extension has a known
    // content that tests can tell apart.
    return talvo::demo::Packet::make(cmd, std::string(ext, fill)).bytes();
}

// A block: 8-byte prefix (index at bytes 4-5) in front of a packet.
std::string block(uint16_t index, uint8_t cmd, std::size_t ext, char fill = 'x')
{
    // Bytes 0-3 and 6-7 of the prefix stay zero. Since the packet follows directly, packet byte n
    // is block byte n + 8, and the callbacks' data is compared with substr(8).
    std::string prefix(8, '\0');
    putU16(reinterpret_cast<uint8_t*>(&prefix[4]), index);
    return prefix + packetBytes(cmd, ext, fill);
}

// Builds a block that has no 8-byte prefix: a 32-byte header with the marker at bytes 4-7 and the
// payload length at bytes 16-19, then the payload. A length of 100 gives 132 bytes in total.
std::string qxipBlock(std::size_t len, char fill = 'q')
{
    std::string h(32, '\0');
    h[0] = 0x55;
    std::memcpy(&h[4], "QXIP", 4);
    putU32(reinterpret_cast<uint8_t*>(&h[16]), static_cast<uint32_t>(len));
    return h + std::string(len, fill);
}

// Records the calls of both callbacks in one list, so their relative order can be checked. The
// user pointer given to SetCallBack must be the Calls object itself, and it must outlive the
// socket's deliveries.
struct Calls {
    std::vector<std::pair<char, std::string>> calls;  // which callback, data
    static int first(unsigned char* d, int n, void* u)
    {
        static_cast<Calls*>(u)->calls.emplace_back('1', std::string(reinterpret_cast<char*>(d), static_cast<std::size_t>(n)));
        return 0;
    }
    static int second(unsigned char* d, int n, void* u)
    {
        static_cast<Calls*>(u)->calls.emplace_back('2', std::string(reinterpret_cast<char*>(d), static_cast<std::size_t>(n)));
        return 0;
    }
    // Leaves out the calls of the second callback but keeps the order of the rest.
    std::vector<std::string> firstData() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c.first == '1') out.push_back(c.second);
        }
        return out;
    }
};

// Copies the datagram into a writable buffer, because onData takes a non-const pointer, and hands
// back onData's own result. The buffer is gone on return, so bytes that must wait for more have to
// be held by the socket.
template <typename Socket>
int deliver(Socket& s, const std::string& datagram)
{
    std::vector<unsigned char> buf(datagram.begin(), datagram.end());
    return s.onData(0, -1, buf.data(), static_cast<int>(buf.size()));
}

}  // namespace

TEST(DevUdp, ShortDatagramsAreIgnoredOrWaitForMore)
{
    Engine engine(1);
    CUdpSocket s(engine.handle);
    ASSERT_EQ(s.CreateRecvBuf(204800), 1);
    EXPECT_EQ(s.CreateRecvBuf(1024), -1) << "a second reserve is refused";
    Calls calls;
    s.SetCallBack(Calls::first, nullptr, &calls);
    // The block is 8 + 32 + 20 = 60 bytes long.
    std::string b = block(0, 0xBC, 20);
    EXPECT_EQ(deliver(s, b.substr(0, 8)), 0);  // 8 bytes: ignored
    EXPECT_EQ(deliver(s, b.substr(0, 9)), 0);  // 9 bytes: kept
    EXPECT_TRUE(calls.calls.empty());
    // The remaining 51 bytes complete the block only if the 9 bytes before them were kept and the
    // earlier 8 were dropped. Had those 8 been kept, the block would start at the wrong place.
    deliver(s, b.substr(9));
    ASSERT_EQ(calls.firstData().size(), 1u);
    EXPECT_EQ(calls.firstData()[0], b.substr(8)) << "consumers get the header first";
}

TEST(DevUdp, TwoBlocksOfOneDatagramGiveTwoPairsOfCalls)
{
    Engine engine(1);
    CUdpSocket s(engine.handle);
    s.CreateRecvBuf(204800);
    Calls calls;
    // With both callbacks set, each block goes to the second one before the first, and the first
    // block is finished before the next begins.
    s.SetCallBack(Calls::first, Calls::second, &calls);
    std::string a = block(0, 0xBC, 10, 'a');
    std::string b = block(0, 0xBC, 300, 'b');
    deliver(s, a + b);
    ASSERT_EQ(calls.calls.size(), 4u);
    EXPECT_EQ(calls.calls[0], std::make_pair('2', a.substr(8)));
    EXPECT_EQ(calls.calls[1], std::make_pair('1', a.substr(8)));
    EXPECT_EQ(calls.calls[2], std::make_pair('2', b.substr(8)));
    EXPECT_EQ(calls.calls[3], std::make_pair('1', b.substr(8)));
}

TEST(DevUdp, QxipBlocksAndOverlongBlocks)
{
    Engine engine(1);
    CUdpSocket s(engine.handle);
    s.CreateRecvBuf(204800);
    Calls calls;
    s.SetCallBack(Calls::first, nullptr, &calls);
    std::string q = qxipBlock(100);
    deliver(s, q);
    ASSERT_EQ(calls.firstData().size(), 1u);
    // A block of this form is handed over whole, its 32-byte header included, as there is no
    // prefix to strip.
    EXPECT_EQ(calls.firstData()[0], q);

    // A block of 51200 bytes or more is refused and the buffered bytes go;
    // the next datagram is read afresh.
    std::string bad = block(0, 0xBC, 0);
    // Block byte 12 is packet byte 4, where the extension length sits. 51168 plus the 32-byte
    // header is 51200, exactly the smallest refused size.
    putU32(reinterpret_cast<uint8_t*>(&bad[12]), 51168);
    deliver(s, bad + std::string(100, 'z'));
    std::string good = block(0, 0xBC, 4, 'g');
    deliver(s, good);
    // The count includes the QXIP block from above, so the refused block added nothing and the
    // good one added one.
    ASSERT_EQ(calls.firstData().size(), 2u);
    EXPECT_EQ(calls.firstData()[1], good.substr(8));
}

TEST(DevUdp, OrderedPathPutsNumberedBlocksInOrder)
{
    Engine engine(1);
    CUdpSocket s(engine.handle);
    s.CreateRecvBuf(204800);
    Calls calls;
    s.SetCallBack(Calls::first, nullptr, &calls);
    // Block 3 comes before block 2, so it has to be held back until the gap is filled. This goes
    // through onDealData, while the other tests feed onData.
    for (uint16_t index : {1, 3, 2}) {
        // The fill character is the block's own number, so the last byte of the delivered data
        // tells which block it was.
        std::string b = block(index, 0xBC, 4, static_cast<char>('0' + index));
        std::vector<unsigned char> buf(b.begin(), b.end());
        s.onDealData(0, -1, buf.data(), static_cast<int>(buf.size()));
    }
    std::vector<std::string> got = calls.firstData();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].back(), '1');
    EXPECT_EQ(got[1].back(), '2');
    EXPECT_EQ(got[2].back(), '3');
}

TEST(DevUdp, ReceivesBlocksFromTheDeviceOverLoopback)
{
    Engine engine(2);
    // A plain UDP socket plays the device. It binds to port 0, so the system picks a free port,
    // and getsockname then reads that port back.
    int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in pa = loopback(0);
    ::bind(peer, reinterpret_cast<sockaddr*>(&pa), sizeof pa);
    socklen_t len = sizeof pa;
    ::getsockname(peer, reinterpret_cast<sockaddr*>(&pa), &len);

    CUdpSocket s(engine.handle);
    s.CreateRecvBuf(204800);
    // The callback appends to the list while the test polls it, so both sides take this mutex.
    std::mutex m;
    std::vector<std::string> got;
    struct Ctx {
        std::mutex* m;
        std::vector<std::string>* got;
    } ctx{&m, &got};
    // A lambda without captures converts to a plain function pointer; the mutex and the list
    // therefore travel through the user pointer.
    s.SetCallBack(
        [](unsigned char* d, int n, void* u) {
            auto* c = static_cast<Ctx*>(u);
            std::lock_guard<std::mutex> l(*c->m);
            c->got->emplace_back(reinterpret_cast<char*>(d), static_cast<std::size_t>(n));
            return 0;
        },
        nullptr, &ctx);
    // sin_port is in network byte order, and ConnectHost is given the port in host order.
    ASSERT_EQ(s.ConnectHost("127.0.0.1", ntohs(pa.sin_port), 0), 0);
    char ip[INET_ADDRSTRLEN] = {};
    int port = 0;
    s.GetSockLocalAddr(ip, port);
    ASSERT_GT(port, 0);

    // The two blocks differ in length, 80 and 47 bytes, so a split at the wrong place would show
    // in the comparison.
    std::string a = block(0, 0xBC, 40, 'a');
    std::string b = block(0, 0xBC, 7, 'b');
    std::string both = a + b;
    sockaddr_in to = loopback(static_cast<uint16_t>(port));
    ASSERT_EQ(::sendto(peer, both.data(), both.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(both.size()));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(m);
        return got.size() == 2;
    }));
    EXPECT_EQ(got[0], a.substr(8));
    EXPECT_EQ(got[1], b.substr(8));

    // Now the other direction: the socket sends to the peer it was connected to.
    std::string request = "search";
    ASSERT_EQ(s.WriteData(request.data(), static_cast<int>(request.size())), 0);
    char buf[64];
    // The wait is limited to three seconds, so a lost datagram fails the test instead of blocking
    // in recv.
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    // Both constructor arguments are evaluated before the string is built, so recv has filled the
    // buffer by the time it is copied.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(::recv(peer, buf, sizeof buf, 0))), "search");
    EXPECT_EQ(s.WriteData(request.data(), 0), -1);
    s.Disconnect();
    ::close(peer);
}

TEST(DevMulticast, DeliversEveryBlockOfADatagramWithoutPrefix)
{
    Engine engine(1);
    CMulticastSocket s(engine.handle);
    Calls calls;
    s.SetCallBack(Calls::first, nullptr, &calls);
    std::string one = block(0, 0xB3, 100);
    // The block is 8 + 32 + 100 = 140 bytes, and without a receive buffer the same number comes
    // back and no block is delivered.
    EXPECT_EQ(deliver(s, one), static_cast<int>(one.size())) << "without a reserve the bytes stay";
    ASSERT_EQ(s.CreateRecvBuf(204800), 1);

    EXPECT_EQ(deliver(s, one), 0);
    ASSERT_EQ(calls.firstData().size(), 1u);
    EXPECT_EQ(calls.firstData()[0].size(), 132u);
    EXPECT_EQ(calls.firstData()[0], one.substr(8));

    calls.calls.clear();
    // The blocks are 50 and 60 bytes long, so the second has to be found at offset 50 of the same
    // datagram.
    std::string two = block(0, 0xB3, 10, 'a') + block(0, 0xB3, 20, 'b');
    deliver(s, two);
    ASSERT_EQ(calls.firstData().size(), 2u) << "the second block of a datagram is delivered too";
    EXPECT_EQ(calls.firstData()[1], block(0, 0xB3, 20, 'b').substr(8));

    calls.calls.clear();
    std::string q = qxipBlock(100);
    deliver(s, q);
    ASSERT_EQ(calls.firstData().size(), 1u);
    EXPECT_EQ(calls.firstData()[0], q);
    EXPECT_EQ(calls.firstData()[0].size(), 132u);

    calls.calls.clear();
    // After the prefix, 82 bytes of packet remain, while its length field still announces 32 + 100
    // = 132.
    std::string cut = block(0, 0xB3, 100).substr(0, 90);  // announces more than it carries
    deliver(s, cut);
    EXPECT_TRUE(calls.calls.empty());
}

TEST(DevBroadcast, PacketLengthCountsTheExtraFields)
{
    Engine engine(1);
    CBroadcast s(engine.handle);
    ASSERT_EQ(s.CreateRecvBuf(204800), 1);
    struct Got {
        std::vector<std::string> packets;
        void* socket = nullptr;
    } got;
    // Unlike the other two sockets, this one's callback also gets the socket and an extra pointer,
    // which is null here.
    s.SetCallBack(
        [](void* sock, unsigned char* p, unsigned int n, void* extra, void* user) {
            auto* g = static_cast<Got*>(user);
            EXPECT_EQ(extra, nullptr);
            g->socket = sock;
            g->packets.emplace_back(reinterpret_cast<char*>(p), n);
            return 0;
        },
        &got);
    // The total is the 32-byte header, 200 from the length field at byte 4, 4 from byte 2 and 16
    // from bytes 20-21: 32 + 200 + 4 + 16 = 252. Changing one of these fields means changing the
    // size here too.
    std::string answer(252, 'd');
    std::memset(answer.data(), 0, 32);
    answer[0] = static_cast<char>(0xB3);
    putU32(reinterpret_cast<uint8_t*>(&answer[4]), 200);
    answer[2] = 4;
    putU16(reinterpret_cast<uint8_t*>(&answer[20]), 16);
    deliver(s, answer);
    ASSERT_EQ(got.packets.size(), 1u);
    EXPECT_EQ(got.packets[0], answer);
    EXPECT_EQ(got.socket, &s);

    // 200 bytes would cover the header and part of the extension, but not the announced 252.
    deliver(s, answer.substr(0, 200));  // shorter than announced: dropped
    EXPECT_EQ(got.packets.size(), 1u);
}

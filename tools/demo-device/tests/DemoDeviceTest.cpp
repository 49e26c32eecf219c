// The demo device seen from a plain socket: its framing, its command table and
// the misbehaviour it offers on demand.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/tests/DemoTestSockets.h"

using namespace talvo::demo;
using namespace std::chrono_literals;

using demotest::connectTo;
using demotest::readN;

namespace {

// Waits up to three seconds for the socket to become readable, then takes either end of stream or
// a receive error as closed. A data byte still waiting would be consumed and give false, so
// callers must have read everything sent to them first.
bool peerClosed(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, 0) <= 0;
}

}  // namespace

TEST(DemoDevice, PacketBytesCarryTheExtensionLength)
{
    Packet p = Packet::make(0xF6, "abc");
    std::string b = p.bytes();
    // A header of 32 bytes plus the three of the extension.
    ASSERT_EQ(b.size(), 35u);
    EXPECT_EQ(static_cast<uint8_t>(b[0]), 0xF6);
    EXPECT_EQ(getU32(reinterpret_cast<const uint8_t*>(b.data()) + 4), 3u);
    EXPECT_EQ(b.substr(32), "abc");
}

TEST(DemoDevice, AnswersLoginSentOneByteAtATime)
{
    DemoDevice dev;
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    ASSERT_GE(fd, 0);
    Packet login = Packet::make(0xA0, "user-and-password-block");
    std::string bytes = login.bytes();
    // The 32 header bytes and 23 extension bytes go out in 55 separate sends, so the device has to
    // collect a packet over many reads and may not act on a partial one.
    for (char c : bytes) {
        ASSERT_EQ(::send(fd, &c, 1, MSG_NOSIGNAL), 1);
    }
    std::string answer = readN(fd, 32);
    ASSERT_EQ(answer.size(), 32u);
    EXPECT_EQ(static_cast<uint8_t>(answer[0]), 0xB0);
    auto conns = dev.connections();
    ASSERT_EQ(conns.size(), 1u);
    // The answer alone does not prove that the packet is already in the log, so the test waits for
    // it before taking element 0 of the received list.
    ASSERT_TRUE(dev.waitForPackets(conns[0], 1, 2s));
    EXPECT_EQ(dev.received(conns[0])[0].bytes(), bytes);
    ::close(fd);
}

TEST(DemoDevice, CommandTableAnswers)
{
    DemoDevice dev;
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    ASSERT_GE(fd, 0);

    // No method is registered on this device, so this shows the default: any JSON request is
    // answered with a true result under the id it came with, at byte 8.
    Packet json = Packet::make(0xF6, "{\"method\":\"x\"}");
    putU32(&json.header[8], 0x00ABCD41);
    std::string b = json.bytes();
    ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    std::string head = readN(fd, 32);
    ASSERT_EQ(head.size(), 32u);
    const auto* h = reinterpret_cast<const uint8_t*>(head.data());
    EXPECT_EQ(h[0], 0xF6);
    EXPECT_EQ(getU32(h + 8), 0x00ABCD41u);
    std::string body = readN(fd, getU32(h + 4));
    EXPECT_NE(body.find("\"result\":true"), std::string::npos);

    Packet ack = Packet::make(0xF4, "TransactionID:1\r\nMethod:x\r\n"
                                    "ParameterName:Talvo.Device.Network.ControlConnection.AckSubChannel\r\n\r\n");
    b = ack.bytes();
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    head = readN(fd, 32);
    ASSERT_EQ(head.size(), 32u);
    body = readN(fd, getU32(reinterpret_cast<const uint8_t*>(head.data()) + 4));
    EXPECT_NE(body.find("FaultCode:OK\r\n"), std::string::npos);
    ::close(fd);
}

TEST(DemoDevice, OverlongExtensionClosesTheConnection)
{
    DeviceOptions o;
    o.maxExtLength = 1000;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    Packet p = Packet::make(0x11);
    // The header announces one byte more than the limit of 1000 and no extension follows, so the
    // device has to refuse on the header alone instead of waiting for the data.
    putU32(&p.header[4], 1001);
    // Taken straight from the header array rather than from bytes(), so the false length goes out
    // exactly as it was set.
    std::string b(reinterpret_cast<const char*>(p.header.data()), 32);
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(peerClosed(fd));
    EXPECT_EQ(dev.protocolErrors(), 1u);
    ::close(fd);
}

TEST(DemoDevice, SilenceSplitAndCloseOnDemand)
{
    DemoDevice dev;
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    // The client's connect can finish before the device has registered the connection, and
    // connections()[0] needs an entry to be there.
    ASSERT_TRUE(dev.waitForConnections(1, 2s));
    auto conn = dev.connections()[0];

    dev.setSilent(true);
    std::string login = Packet::make(0xA0).bytes();
    ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
    // A silent device still reads and logs packets. Waiting for the login to arrive first means
    // the quiet poll below shows a withheld answer and not just a packet still on its way.
    ASSERT_TRUE(dev.waitForPackets(conn, 1, 2s));
    pollfd pf{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&pf, 1, 50), 0) << "a silent device answers nothing";
    dev.setSilent(false);

    std::string two = answers::login().bytes() + answers::subConnection(3).bytes();
    ASSERT_TRUE(dev.sendSplit(conn, two, {1, 31, 32, 33, 40}, 1ms));
    // The read goes by total length, so the pieces cannot be seen here; what counts is that every
    // byte arrives in order. It also shows that the login ignored during the silence gets no late
    // answer, which would come before these bytes.
    EXPECT_EQ(readN(fd, two.size()), two);

    ASSERT_TRUE(dev.closeConnection(conn));
    // The split packets have been read in full by now, so the next thing on the socket is the end
    // of the stream, as peerClosed needs.
    EXPECT_TRUE(peerClosed(fd));
    EXPECT_TRUE(dev.waitForClosed(conn, 2s));
    ::close(fd);
}

TEST(DemoDevice, LiveRequestStreamsTheConfiguredBytes)
{
    DeviceOptions o;
    o.liveFrameSize = 1000;
    // Each packet is a 32-byte header plus 1000 bytes of payload, so this limit of 10320 bytes is
    // exactly ten whole packets.
    o.liveBytesPerOpen = 10 * 1032;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    Packet open = Packet::make(0x11);
    open.header[3] = 1;
    open.header[8] = 1;
    std::string b = open.bytes();
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    std::string got = readN(fd, 10 * 1032);
    ASSERT_EQ(got.size(), 10u * 1032);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto* h = reinterpret_cast<const uint8_t*>(got.data()) + i * 1032;
        EXPECT_EQ(h[0], 0xBC);
        EXPECT_EQ(getU32(h + 4), 1000u);
        // Byte 12 holds a running packet number that starts at 0 and grows by one per packet.
        EXPECT_EQ(getU32(h + 12), i);
    }
    pollfd pf{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&pf, 1, 50), 0) << "no more than the configured bytes";
    ::close(fd);
}

TEST(DemoDevice, RegistersWithAListeningClient)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays 0 from the zeroed address, so the system picks a free one; getsockname then
    // reads it back for the device to connect to.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(lfd, 4);
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);

    DemoDevice dev;
    ASSERT_TRUE(dev.start());
    // The listening socket's backlog completes the connection before accept is called, so one
    // thread can do both steps in this order.
    auto conn = dev.connectTo("127.0.0.1", ntohs(a.sin_port));
    ASSERT_NE(conn, 0u);
    int fd = ::accept(lfd, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    // Built a second time with the same arguments as the packet sent, so the two can be compared
    // byte for byte.
    std::string reg = answers::registration(true, "SN0001").bytes();
    dev.sendPacket(conn, answers::registration(true, "SN0001"));
    EXPECT_EQ(readN(fd, reg.size()), reg);
    EXPECT_EQ(static_cast<uint8_t>(reg[17]) & 0x02, 0x02);
    ::close(fd);
    ::close(lfd);
}

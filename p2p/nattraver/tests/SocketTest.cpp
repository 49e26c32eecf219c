/*
 * Checks the Socket class and its helper functions against real kernel sockets, over loopback or a
 * local socket pair. Many expectations turn on two results that are easy to mix up: 0 for a call
 * that made no progress but may be tried again, and -1 for a failure, a refusal or a closed peer.
 * The connection tests share a listener that lets bind pick the port and then offers its address
 * to the client side. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/Net/SocketApi.h"

using namespace Talvo::NATTraver;

namespace {

// A listening TCP socket on 127.0.0.1 with the port it got.
struct Listener {
    Socket sock{SockFamilyIPv4, SOCKET_TYPE_STREAM};
    Address addr{"127.0.0.1", 0};
    Listener()
    {
        // bind writes the port it picked back into addr, so a client can connect to addr once the
        // constructor is done. EXPECT is used because gtest's ASSERT returns from the enclosing
        // function, which does not compile in a constructor.
        EXPECT_EQ(sock.bind(addr), 0);
        EXPECT_EQ(sock.listen(), 0);
    }
};

}  // namespace

// Port 0 takes the first port of 16759..45677 that binds and reports it;
// a taken port is passed over.
TEST(Socket, PortZeroBindsTheFirstFreePortOfTheRangeAndReportsIt)
{
    Socket a(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    Address addr("127.0.0.1", 0);
    ASSERT_EQ(a.bind(addr), 0);
    EXPECT_GE(addr.getPort(), Socket::kFirstBindPort);
    EXPECT_LE(addr.getPort(), Socket::kLastBindPort);
    Address name;
    ASSERT_EQ(a.getSockName(name), 0);
    EXPECT_EQ(name.getPort(), addr.getPort());
    // The first socket is still open and holds its port, so this search has to step over it and
    // end on another one.
    Socket b(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    Address next("127.0.0.1", 0);
    ASSERT_EQ(b.bind(next), 0);
    EXPECT_NE(next.getPort(), addr.getPort());
    EXPECT_GE(next.getPort(), Socket::kFirstBindPort);
    EXPECT_LE(next.getPort(), Socket::kLastBindPort);
    // A port given is bound as given: taking the same one again fails.
    Socket c(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    Address same("127.0.0.1", addr.getPort());
    EXPECT_EQ(c.bind(same), -1);
}

TEST(Socket, CreatedSocketsAreNonBlockingWithTheirBuffers)
{
    Socket s(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    ASSERT_GE(s.getHandle(), 0);
    EXPECT_TRUE(::fcntl(s.getHandle(), F_GETFL) & O_NONBLOCK);
    int rcv = 0;
    socklen_t len = sizeof rcv;
    ::getsockopt(s.getHandle(), SOL_SOCKET, SO_RCVBUF, &rcv, &len);
    EXPECT_GE(rcv, Socket::kRecvBufferSize);  // the kernel doubles what is asked
    EXPECT_EQ(s.setOption(OptionMulticastTTL, 1), -1);
    EXPECT_EQ(s.setOption(OptionMulticastLoop, 1), -1);
    EXPECT_EQ(s.setOption(static_cast<OptionName>(42), 1), -1);
    // Value 0 switches non-blocking mode off again; the flag is read back from the kernel, not
    // from the Socket.
    EXPECT_EQ(s.setOption(OptionNonBlock, 0), 0);
    EXPECT_EQ(::fcntl(s.getHandle(), F_GETFL) & O_NONBLOCK, 0);
}

// A refused connection is a failure, also when the refusal comes at once.
TEST(Socket, ConnectReportsRefusalAndSuccess)
{
    uint16_t closedPort = 0;
    {
        // The inner scope ends the listener before the connect below, which leaves a port number
        // with nobody listening behind it.
        Listener gone;
        closedPort = gone.addr.getPort();
    }
    Socket refused(SockFamilyIPv4, SOCKET_TYPE_STREAM);
    EXPECT_EQ(refused.connect(Address("127.0.0.1", closedPort), 1000), -1);
    EXPECT_FALSE(refused.isConnected());

    Listener l;
    Socket c(SockFamilyIPv4, SOCKET_TYPE_STREAM);
    EXPECT_EQ(c.connect(l.addr, 1000), 0);
    EXPECT_TRUE(c.isConnected());
    EXPECT_EQ(c.connect(l.addr, 1000), 0);  // already connected
    Address from;
    // The kernel completes the handshake for a listening socket on its own, so the connect above
    // succeeds before accept runs. accept hands back a bare descriptor, which the test closes
    // itself.
    const int fd = l.sock.accept(from, 1000);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(from.ipText(), "127.0.0.1");
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    ::close(fd);
}

TEST(Socket, InvalidAddressesAreRefused)
{
    Socket s(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    Address bad("no.such.address", 9);
    EXPECT_EQ(s.sendTo("x", 1, bad), -1);
    EXPECT_EQ(s.connect(bad, 0), -1);
    EXPECT_EQ(s.bind(bad), -1);
}

TEST(Socket, ReceiveMapsNothingToZeroAndPeerCloseToMinusOne)
{
    Listener l;
    Socket c(SockFamilyIPv4, SOCKET_TYPE_STREAM);
    ASSERT_EQ(c.connect(l.addr, 1000), 0);
    Address from;
    const int fd = l.sock.accept(from, 1000);
    ASSERT_GE(fd, 0);
    char buf[16];
    EXPECT_EQ(c.recv(buf, sizeof buf, 0), 0);   // nothing yet: try later
    EXPECT_EQ(c.recv(buf, sizeof buf, 50), -1);  // waited, nothing came
    ASSERT_EQ(::send(fd, "abc", 3, 0), 3);
    EXPECT_EQ(c.recv(buf, sizeof buf, 1000), 3);
    ::close(fd);
    EXPECT_EQ(c.recv(buf, sizeof buf, 1000), -1);  // the peer closed

    Socket unconnected(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    // Without a wait a connected stream gave 0 above; an unconnected datagram socket gives -1 for
    // the same call.
    EXPECT_EQ(unconnected.recv(buf, sizeof buf, 0), -1);
}

TEST(Socket, ErrorCodeMapping)
{
    Socket s(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    struct Case {
        int result;
        SocketOpt kind;
        int err;
        int expected;
    };
    // Columns are the system call's result, the direction, errno and the expected code. A result
    // of 0 means end of stream when receiving (-1) but only no progress when sending (0). EAGAIN
    // and EINTR become 0, as the call can be repeated.
    const Case cases[] = {
        {5, SocketOptSend, 0, 5},         {5, SocketOptRecv, 0, 5},       {0, SocketOptRecv, 0, -1},
        {0, SocketOptSend, 0, 0},         {-1, SocketOptSend, EAGAIN, 0}, {-1, SocketOptRecv, EINTR, 0},
        {-1, SocketOptRecv, ECONNRESET, -1}, {-1, SocketOptSend, EPIPE, -1}, {-1, static_cast<SocketOpt>(3), 0, -1},
    };
    for (const Case& c : cases) {
        // Set directly before the call, as any library call in between could overwrite errno.
        errno = c.err;
        EXPECT_EQ(s.getRetErrCode(c.result, c.kind), c.expected) << c.result << " " << c.kind << " " << c.err;
    }
}

// A gather send whose first write stops inside the second buffer sends the
// rest of that buffer, then the third: the bytes arrive whole and in order.
TEST(Socket, GatherSendContinuesAfterAPartialWrite)
{
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Small buffers on both ends keep the 204000 bytes (1000 + 200000 + 3000) from fitting into
    // one write.
    int small = 4096;
    ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string a(1000, 'a'), b(200000, 'b'), c(3000, 'c');
    iovec iov[3] = {{a.data(), a.size()}, {b.data(), b.size()}, {c.data(), c.size()}};
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[8192];
        while (got.size() < a.size() + b.size() + c.size()) {
            const ssize_t n = ::read(sv[1], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    Socket s(sv[0], true);
    // One try only: some of it goes, the rest stays in the gather list.
    const int first = s.send(iov, 3, 0);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, static_cast<int>(a.size() + b.size() + c.size()));
    // The first send moved the entries of iov past what it wrote, so the same array passed again
    // goes on where it stopped.
    const int rest = s.send(iov, 3, 10000);
    EXPECT_EQ(first + rest, static_cast<int>(a.size() + b.size() + c.size()));
    for (const iovec& v : iov) EXPECT_EQ(v.iov_len, 0u);
    // got belongs to the reader thread until this join; only then may it be compared.
    reader.join();
    EXPECT_EQ(got, a + b + c);
    ::close(sv[1]);
}

TEST(SocketApi, StrErrorIsCutAndTerminated)
{
    // Eight bytes hold seven characters and the terminator, so the text is cut to "Connect".
    char text[8];
    strError(ECONNREFUSED, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("Connection refused").substr(0, 7));
    EXPECT_EQ(setMulticastTTL(0, 1), -1);
}

TEST(SocketApi, PendingErrorIsReadEvenWhenZero)
{
    Socket s(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    // A stale errno is planted first: a healthy socket must still report its own pending error, 0.
    // For descriptor -1 the query itself fails, and errno is the answer.
    errno = EBADF;
    EXPECT_EQ(getSysErrno(s.getHandle()), 0);
    EXPECT_EQ(getSysErrno(-1), EBADF);
}

// The transport's TCP client and server against plain loopback peers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "netsdk/transport/TPLayer_Select/TPTCPClient.h"
#include "netsdk/transport/tests/TpTestUtil.h"

using namespace tptest;

namespace {

// Close() may run twice on one object, or on one that never connected: some tests call it
// themselves and the destructor calls it again.
struct Client : NET_TOOL::TPTCPClient {
    Client(long engine, NET_TOOL::ITPListener* l) : TPTCPClient(engine, 102400, l) {}
    // Unregistered before the object starts to go, as every owner does: the
    // poll thread never calls into a half-destroyed client.
    ~Client() override { Close(); }
    using TPTCPClient::m_silenceTimeoutS;
};

// Repeatable filler that shows lost or shifted bytes. The i / 251 term moves the 26-letter cycle
// on by one every 251 bytes: index 251 gives (1757 + 1) % 26 = 16, 'Q', where i * 7 alone would
// give 'P'. The whole repeats only after 251 * 26 = 6526 bytes.
std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return s;
}

// The client uses the engine and the listener, so it is declared after them and destroyed before
// them. connect() links it to `peer` and keeps the accepted end in `server`, through which the
// tests play the remote side.
class TpTcpClient : public ::testing::Test {
protected:
    Engine engine{2};
    RecordingListener listener;
    RawListener peer;
    std::unique_ptr<Client> client = std::make_unique<Client>(engine.handle, &listener);
    // -1 means there is nothing to close. A test that closes the descriptor itself sets this back,
    // or TearDown would close a number that may already be in use again.
    int server = -1;

    void connect()
    {
        // Connect can finish before accept() is called, because the kernel completes the handshake
        // for a listening socket.
        ASSERT_EQ(client->Connect("127.0.0.1", peer.port, 2000), 0);
        server = peer.accept();
        ASSERT_GE(server, 0);
    }
    void TearDown() override
    {
        // The client goes first, so its Close() still has the other end open.
        client.reset();
        if (server >= 0) ::close(server);
    }
};

}  // namespace

TEST_F(TpTcpClient, RefusedConnectFails)
{
    uint16_t port = talvo::test::freePort();
    EXPECT_EQ(client->Connect("127.0.0.1", port, 1000), -1);
    EXPECT_FALSE(client->GetConnected());
    EXPECT_EQ(client->GetSocket(), -1);
    // -2 means there is no connection; a full queue gives -3 instead, as a later test shows.
    EXPECT_EQ(client->Send(1, buffer("x")), -2);
}

TEST_F(TpTcpClient, RowsGoOutInOrderAndDataComesIn)
{
    connect();
    ASSERT_EQ(client->Send(1, buffer("abc")), 0);
    ASSERT_EQ(client->Send(2, buffer("defg")), 0);
    // TCP keeps no row boundaries, so the two rows are read as one run of 3 + 4 bytes.
    EXPECT_EQ(readAll(server, 7), "abcdefg");
    // The peer can have the bytes before the listener has heard of them, so the acknowledgements
    // are waited for. The list holds the first argument of each Send.
    EXPECT_TRUE(waitFor([&] { return listener.ackList().size() == 2; }));
    EXPECT_EQ(listener.ackList(), (std::vector<int>{1, 2}));
    ASSERT_EQ(::send(server, "xyz", 3, 0), 3);
    EXPECT_TRUE(waitFor([&] { return listener.received() == "xyz"; }));
}

TEST_F(TpTcpClient, FullSocketBufferKeepsTheRestOfTheRowAndWaits)
{
    connect();
    const std::string big = pattern(4 << 20);
    ASSERT_EQ(client->Send(1, buffer(big)), 0);
    // The peer does not read: the row stops part-way and waits for write
    // readiness, without spinning.
    std::this_thread::sleep_for(100ms);
    // The engine has two threads, and only the counter of the one serving this client says
    // anything about spinning.
    uint64_t before = NET_TOOL::TPObject::Wakeups(engine.handle, client->GetThreadIndex());
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(NET_TOOL::TPObject::Wakeups(engine.handle, client->GetThreadIndex()) - before, 3u);
    EXPECT_TRUE(listener.ackList().empty()) << "bytes not sent are not acknowledged";

    // A keep-life packet goes first, but not into the middle of the row.
    ASSERT_EQ(client->Send(-1, buffer("KEEPLIFE")), 0);
    ASSERT_EQ(client->Send(2, buffer("tail")), 0);
    // The 12 extra bytes are "KEEPLIFE" (8) and "tail" (4).
    std::string got = readAll(server, big.size() + 12);
    ASSERT_EQ(got.size(), big.size() + 12);
    EXPECT_TRUE(got.compare(0, big.size(), big) == 0);
    EXPECT_EQ(got.substr(big.size()), "KEEPLIFEtail");
    EXPECT_TRUE(waitFor([&] { return listener.ackList().size() == 2; }));
    // Three sends but two acknowledgements: a packet sent with -1 is not reported.
    EXPECT_EQ(listener.ackList(), (std::vector<int>{1, 2}));
}

TEST_F(TpTcpClient, CloseSendsWhatIsQueuedAndEndsWithFin)
{
    connect();
    ASSERT_EQ(client->Send(1, buffer("LOGOUT-REQUEST")), 0);
    client->Close();
    EXPECT_EQ(readAll(server, 14), "LOGOUT-REQUEST");
    // An orderly end of stream after the last byte shows that Close() did not reset the
    // connection.
    EXPECT_TRUE(readsEof(server));
}

TEST_F(TpTcpClient, CloseFlushesALongQueueWhileThePeerReads)
{
    // The limit only bounds a failing run: the flush ends when the peer has
    // read everything, however slow the machine.
    client->SetCloseFlushLimit(20000);
    connect();
    const std::string big = pattern(2 << 20);
    std::string got;
    // Reading has to go on beside Close(), which waits for the queue to drain; read afterwards,
    // the data could outgrow the socket buffers and hold the flush up.
    std::thread reader([&] { got = readAll(server, big.size() + 6); });
    ASSERT_EQ(client->Send(1, buffer(big)), 0);
    ASSERT_EQ(client->Send(2, buffer("LOGOUT")), 0);
    client->Close();
    // The thread writes `got` without a lock, so it is joined before the string is looked at.
    reader.join();
    EXPECT_EQ(got.size(), big.size() + 6);
    EXPECT_EQ(got.substr(big.size()), "LOGOUT");
}

TEST_F(TpTcpClient, CloseGivesUpTheFlushAtItsLimitWhenThePeerDoesNotRead)
{
    client->SetCloseFlushLimit(50);
    connect();
    const std::string big = pattern(4 << 20);  // more than the socket buffers hold
    ASSERT_EQ(client->Send(1, buffer(big)), 0);
    ASSERT_EQ(client->Send(2, buffer("LOGOUT")), 0);
    client->Close();  // returns although nobody reads
    EXPECT_EQ(client->GetSocket(), -1);
    const std::string got = readAll(server, big.size() + 6);
    EXPECT_TRUE(readsEof(server));
    // Receiving the full row would mean the limit never came into play. Stopping inside it also
    // shows that "LOGOUT" was not sent after a broken row.
    ASSERT_LT(got.size(), big.size());
    EXPECT_TRUE(big.compare(0, got.size(), got) == 0) << "what came is the start of the row";
}

TEST_F(TpTcpClient, PeerCloseReportsOnceAndHeartbeatReconnects)
{
    client->SetIsReconnect(true);
    connect();
    ::close(server);
    server = -1;
    ASSERT_TRUE(waitFor([&] { return listener.disconnects.load() == 1; }));
    // Leaves time for a wrong second report to turn up before the count is checked again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.disconnects.load(), 1);
    EXPECT_EQ(client->GetReconnectState(), 1);
    EXPECT_EQ(client->Send(1, buffer("x")), -2);

    // The condition drives the work: each round calls Heartbeat(), which carries the reconnect
    // forward, until the listener hears of it.
    ASSERT_TRUE(waitFor([&] {
        client->Heartbeat();
        return listener.reconnects.load() == 1;
    }));
    EXPECT_EQ(client->GetReconnectState(), 0);
    // The reconnect is a new connection to the same listening socket, so it needs its own
    // accept().
    server = peer.accept();
    ASSERT_GE(server, 0);
    ASSERT_EQ(client->Send(3, buffer("again")), 0);
    EXPECT_EQ(readAll(server, 5), "again");

    ::close(server);
    server = -1;
    EXPECT_TRUE(waitFor([&] { return listener.disconnects.load() == 2; }));
}

TEST_F(TpTcpClient, RefusedReconnectIsAFailure)
{
    client->SetIsReconnect(true);
    // A listener of its own, so that it can be taken away while the fixture's `peer` stays up.
    auto listening = std::make_unique<RawListener>();
    ASSERT_EQ(client->Connect("127.0.0.1", listening->port, 2000), 0);
    int fd = listening->accept();
    listening.reset();  // nothing listens any more
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return listener.disconnects.load() == 1; }));
    // Several spaced heartbeats give the refusal time to arrive and be handled; a single call
    // might only start the attempt.
    for (int i = 0; i < 5; ++i) {
        client->Heartbeat();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(listener.reconnects.load(), 0);
    EXPECT_FALSE(client->GetConnected());
    EXPECT_NE(client->GetReconnectState(), 0);
}

TEST_F(TpTcpClient, ResetDuringARowLosesTheConnectionWithoutAcknowledgingIt)
{
    connect();
    ASSERT_EQ(client->Send(9, buffer(pattern(8 << 20))), 0);
    std::this_thread::sleep_for(50ms);
    // Lingering switched on with a time of zero makes close() send a reset instead of an orderly
    // end.
    linger l{1, 0};
    ::setsockopt(server, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(server);
    server = -1;
    EXPECT_TRUE(waitFor([&] { return listener.disconnects.load() == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(listener.ackList().empty());
}

TEST_F(TpTcpClient, FullQueueRefusesRowsButNotKeepLife)
{
    connect();
    // One buffer is passed to each call; separate ones would need up to 20000 * 65536 bytes, about
    // 1.3 GB.
    auto shared = buffer(pattern(65536));
    int rc = 0;
    int sent = 0;
    // The refused call is counted too, so `sent` ends one above the number of rows accepted. The
    // bound of 20000 only stops a run in which nothing is refused.
    for (; sent < 20000 && rc == 0; ++sent) rc = client->Send(5, shared);
    EXPECT_EQ(rc, -3);
    EXPECT_GT(sent, 10000);
    EXPECT_EQ(client->Send(-1, buffer("K")), 0);
    EXPECT_GT(client->GetQueuedRows(), 10000);
}

TEST_F(TpTcpClient, SilenceIsALossOnlyWhenDetectionIsOn)
{
    connect();
    unsigned char keep[4] = {'K', 'E', 'E', 'P'};
    ASSERT_EQ(client->SetKeepLifePacket(keep, 4, 1, 0), 0);
    // Detection is on unless switched off: the last test loses a client by silence without calling
    // this.
    client->SetIsDetectDisconn(false);
    std::this_thread::sleep_for(20ms);
    client->Heartbeat();
    EXPECT_EQ(listener.disconnects.load(), 0);
    EXPECT_EQ(readAll(server, 4), "KEEP") << "the first heartbeat sends the keep-life packet";

    client->SetIsDetectDisconn(true);
    std::this_thread::sleep_for(20ms);
    client->Heartbeat();
    // Checked without waiting, because Heartbeat() reports this loss before it returns.
    EXPECT_EQ(listener.disconnects.load(), 1);
    EXPECT_FALSE(client->GetConnected());
    EXPECT_TRUE(listener.ackList().empty()) << "keep-life rows are not acknowledged";
}

TEST_F(TpTcpClient, DrivenConnectCompletesOverSeveralCalls)
{
    client->SetIPPort("127.0.0.1", peer.port);
    // 1 means the connect is still under way and 0 that it is done, so the caller repeats the call
    // until it gets 0.
    ASSERT_EQ(client->ConnectSubConn(), 1);
    int r = 1;
    ASSERT_TRUE(waitFor([&] {
        r = client->ConnectSubConn();
        return r == 0;
    }));
    EXPECT_TRUE(client->GetConnected());
    // A driven connect is announced through the reconnect callback, even the first time.
    EXPECT_EQ(listener.reconnects.load(), 1);
    EXPECT_EQ(client->ConnectSubConn(), 0);
    server = peer.accept();
    ASSERT_EQ(client->Send(1, buffer("sub")), 0);
    EXPECT_EQ(readAll(server, 3), "sub");
}

TEST(TpTcpServer, AcceptsAndReportsThePeer)
{
    Engine engine(2);
    RecordingListener listener;
    NET_TOOL::TPTCPServer server(engine.handle, &listener);
    // Port 0 lets the system choose a free one, which GetListenPort() then reports.
    ASSERT_EQ(server.Listen("127.0.0.1", 0), 1);
    int port = server.GetListenPort();
    ASSERT_GT(port, 0);

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(static_cast<uint16_t>(port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The client's own address, read to compare its port with the one the server reports for the
    // peer.
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    ASSERT_TRUE(waitFor([&] { return listener.accepts.load() == 1; }));
    {
        std::lock_guard<std::mutex> l(listener.mutex);
        EXPECT_EQ(listener.acceptIp, "127.0.0.1");
        EXPECT_EQ(listener.acceptPort, ntohs(local.sin_port));
        // The accepted descriptor belongs to the listener.
        ASSERT_EQ(::send(listener.acceptedFds[0], "hi", 2, MSG_NOSIGNAL), 2);
        ::close(listener.acceptedFds[0]);
    }
    EXPECT_EQ(readAll(fd, 2), "hi");
    ::close(fd);
    server.Close();
    EXPECT_EQ(server.GetSocket(), -1);
}

TEST(TpTcpClientShared, ASocketLeftOutOfTheArrayNeverActsOnAnotherOnesEntry)
{
    // A single thread puts both clients into the same poll array, which the test depends on.
    Engine engine(1);
    RawListener peer;
    RecordingListener la;
    RecordingListener lb;
    Client a(engine.handle, &la);
    Client b(engine.handle, &lb);
    ASSERT_EQ(a.Connect("127.0.0.1", peer.port, 2000), 0);
    // Accepting after each connect ties fa to A and fb to B.
    int fa = peer.accept();
    ASSERT_EQ(b.Connect("127.0.0.1", peer.port, 2000), 0);
    int fb = peer.accept();
    ASSERT_EQ(b.Send(1, buffer("x")), 0);
    // This round trip shows that B is being polled before A is dropped.
    ASSERT_EQ(readAll(fb, 1), "x");

    // A is lost by silence on another thread: it stays registered but the
    // next gather leaves it out, so B takes its place in the array.
    unsigned char keep[1] = {'k'};
    a.SetKeepLifePacket(keep, 1, 3600, 0);
    std::this_thread::sleep_for(20ms);
    a.Heartbeat();
    ASSERT_EQ(la.disconnects.load(), 1);
    ASSERT_EQ(b.Send(2, buffer("y")), 0);  // makes the thread gather again
    ASSERT_EQ(readAll(fb, 1), "y");

    ASSERT_EQ(::send(fb, "data", 4, 0), 4);
    // If A still acted on its old position, it would take the readiness meant for B, and these
    // bytes would not reach B's listener.
    EXPECT_TRUE(waitFor([&] { return lb.received() == "data"; }, 1000ms));
    ::close(fa);
    ::close(fb);
}

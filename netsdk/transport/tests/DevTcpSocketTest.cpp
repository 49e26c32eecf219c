// The device TCP connection: framing, the answers it takes for itself, the
// login gate, registration by listening, and the SOCKS5 proxy, against the
// demo device and a real SOCKS5 proxy.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

using namespace tptest;
using talvo::demo::DemoDevice;
using talvo::demo::Packet;
namespace answers = talvo::demo::answers;

// POSIX has a program declare this variable itself. posix_spawnp gets it below, so the proxy
// process inherits this process's environment.
extern char** environ;

namespace {

// Collects what a connection reports; its address is the user value of the callbacks. The tests
// poll it while packets may still be arriving, so the packet list is kept under the mutex and the
// two counters are atomic. clear() empties the list only: the counters run on for the whole test,
// so a test that needs a fresh count compares with an earlier reading.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> packets;
    std::atomic<int> disconnects{0};
    std::atomic<int> reconnects{0};

    static int onPacket(unsigned char* p, int n, void* user)
    {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> l(r->mutex);
        // The bytes are copied because the receive buffer is reused: feed(), for one, overwrites
        // it with the next read.
        r->packets.emplace_back(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
        return 0;
    }
    static int onDisconnect(void* user)
    {
        ++static_cast<Recorder*>(user)->disconnects;
        return 0;
    }
    static int onReconnect(void* user)
    {
        ++static_cast<Recorder*>(user)->reconnects;
        return 0;
    }
    // Returns a copy, so the caller can index and compare without holding the lock. Two calls in
    // one expression are two snapshots.
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> l(mutex);
        return packets;
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(mutex);
        packets.clear();
    }
};

// A packet is a 32-byte header and its extension, so withExt(0xBC, 100) is 132 bytes long.
std::string withExt(uint8_t cmd, std::size_t extLen, char fill = 'e')
{
    return Packet::make(cmd, std::string(extLen, fill)).bytes();
}

// Feeds `stream` to the connection's receive path in two reads cut at `cut`,
// as the transport does: new bytes after what the connection kept.
void feed(CTcpSocket& s, const std::string& stream, std::size_t cut)
{
    std::vector<unsigned char> buf(CTcpSocket::kRecvBufferSize);
    int kept = 0;
    // The first pass takes the bytes [0, cut), the second [cut, size). With cut at 0 or at the end
    // one of the passes adds nothing, and onData is then called with just the kept bytes.
    for (auto [from, to] : {std::pair<std::size_t, std::size_t>{0, cut}, {cut, stream.size()}}) {
        std::memcpy(buf.data() + kept, stream.data() + from, to - from);
        // onData is given the total in the buffer, kept bytes included, and returns how many bytes
        // at the buffer start are still unused. For a 201-byte stream that starts with a 32-byte
        // packet and is cut at 40, the first call gets 40 and keeps 8; the second pass copies 161
        // bytes to offset 8 and passes 169.
        kept = s.onData(0, -1, buf.data(), kept + static_cast<int>(to - from));
    }
}

// A wait of 0 ms only polls: it tells whether the event is set at this moment and does not block.
bool eventSet(COSEvent& e) { return WaitForSingleObjectEx(e, 0) == 0; }

// The connection under test, the demo device as its peer and the recorder behind its callbacks.
// Members are destroyed in reverse order, so the connection goes first, while the recorder, the
// device and the engine it was made with still exist; a new member that the connection uses
// belongs above it.
class DevTcp : public ::testing::Test {
protected:
    Engine engine{2};
    DemoDevice device;
    Recorder rec;
    std::unique_ptr<CTcpSocket> sock = std::make_unique<CTcpSocket>(engine.handle);

    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        // Set before any connect, so that no early packet or disconnect is missed. A test that
        // replaces the connection has to set the callbacks again.
        sock->SetCallBack(Recorder::onDisconnect, Recorder::onReconnect, Recorder::onPacket, nullptr, &rec);
    }
    // Connects without a proxy, where ConnectHost returns 0; through a proxy it returns 1. Waits
    // for the device to accept and returns the device's id of the newest connection, or 0 if there
    // is none. Failures are recorded with EXPECT, so the calling test runs on.
    DemoDevice::ConnId connect()
    {
        EXPECT_EQ(sock->ConnectHost("127.0.0.1", device.port(), 2000), 0);
        EXPECT_TRUE(device.waitForConnections(1, 3s));
        auto conns = device.connections();
        return conns.empty() ? 0 : conns.back();
    }
    void TearDown() override
    {
        // A test may already have released the connection itself, hence the null check.
        if (sock != nullptr) sock->Disconnect();
        sock.reset();
    }
};

}  // namespace

TEST_F(DevTcp, FramesPacketsCutAtEveryByteBoundary)
{
    const std::string a = withExt(0xB1, 0);
    const std::string b = withExt(0xBC, 100);
    const std::string c = withExt(0xF5, 5);
    const std::string stream = a + b + c;
    // The packets are 32, 132 and 37 bytes, 201 together, so the cut runs from 0 to 201: through
    // each header, each extension and exactly onto the packet borders. No network is involved;
    // feed() calls onData on a connection that was never opened.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        rec.clear();
        feed(*sock, stream, cut);
        ASSERT_EQ(rec.all(), (std::vector<std::string>{a, b, c})) << "cut at " << cut;
    }
}

TEST_F(DevTcp, KeepsAnUnfinishedTailAtTheBufferStart)
{
    const std::string two = withExt(0xB1, 0) + withExt(0xBC, 10);
    const std::string third = withExt(0xBC, 40);
    std::string stream = two + third.substr(0, 20);
    std::vector<unsigned char> buf(CTcpSocket::kRecvBufferSize);
    std::memcpy(buf.data(), stream.data(), stream.size());
    // The stream is 32 + 42 bytes of whole packets and 20 bytes of a third one, 94 in all. The two
    // whole packets are delivered and the 20 bytes are reported as kept.
    EXPECT_EQ(sock->onData(0, -1, buf.data(), static_cast<int>(stream.size())), 20);
    // The tail has to be moved to the buffer start, because the next read is written directly
    // after the kept bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 20), third.substr(0, 20));
    EXPECT_EQ(rec.all().size(), 2u);
    // 31 bytes are not a packet yet; 32 with extension 0 are.
    rec.clear();
    std::string hdr = withExt(0x0B, 0);
    std::memcpy(buf.data(), hdr.data(), 31);
    EXPECT_EQ(sock->onData(0, -1, buf.data(), 31), 31);
    EXPECT_TRUE(rec.all().empty());
    // The whole header is written again, which leaves the first 31 bytes as they were; only the
    // last byte is new to the connection.
    std::memcpy(buf.data(), hdr.data(), 32);
    EXPECT_EQ(sock->onData(0, -1, buf.data(), 32), 0);
    EXPECT_EQ(rec.all().size(), 1u);
}

TEST_F(DevTcp, LongestPacketIsAcceptedAndLongerOnesDropTheConnection)
{
    auto conn = connect();
    // 51167 extension bytes: 51199 in all, the longest packet.
    std::string longest = withExt(0xBC, 51167, 'L');
    ASSERT_TRUE(device.send(conn, longest));
    ASSERT_TRUE(waitFor([&] { return rec.all().size() == 1; }));
    EXPECT_EQ(rec.all()[0], longest);

    // The first length is one byte over the limit. The second checks the arithmetic: 32 +
    // 0xFFFFFFF0 cut to 32 bits would be 16, which would pass as a short packet.
    for (uint32_t ext : {51168u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(ext);
        rec.clear();
        // rec.clear() does not reset the counter, so the drop is seen as a step of one from here.
        int before = rec.disconnects.load();
        Packet bad = Packet::make(0xBC);
        // Only the length field at header bytes 4 to 7 is changed. The announced extension is
        // never sent in full, just 100 bytes of it, so the connection has to reject the packet
        // from its header.
        talvo::demo::putU32(&bad.header[4], ext);
        std::string head(reinterpret_cast<const char*>(bad.header.data()), 32);
        // A good packet in front of the bad header still arrives.
        ASSERT_TRUE(device.send(conn, withExt(0xB1, 3) + head + std::string(100, 'x')));
        // The broken stream is a protocol error: the connection is dropped,
        // not silently emptied.
        EXPECT_TRUE(waitFor([&] { return rec.disconnects.load() == before + 1; }));
        EXPECT_TRUE(device.waitForClosed(conn, 3s));
        EXPECT_EQ(rec.all(), (std::vector<std::string>{withExt(0xB1, 3)}));
        EXPECT_FALSE(sock->GetIsOnline());
        // Reconnect for the second case.
        sock->Disconnect();
        // The dropped connection is replaced by a new object, so nothing kept from the broken
        // stream can reach the next case.
        sock = std::make_unique<CTcpSocket>(engine.handle);
        sock->SetCallBack(Recorder::onDisconnect, Recorder::onReconnect, Recorder::onPacket, nullptr, &rec);
        // Read before connecting, so that the new accept is told apart from the earlier ones.
        std::size_t had = device.acceptedCount();
        ASSERT_EQ(sock->ConnectHost("127.0.0.1", device.port(), 2000), 0);
        ASSERT_TRUE(waitFor([&] { return device.acceptedCount() == had + 1; }));
        conn = device.connections().back();
    }
}

TEST_F(DevTcp, DeliversPacketsSplitAtEveryByteOverTheWire)
{
    auto conn = connect();
    const std::string stream = answers::login().bytes() + answers::json(0x00000141, "{\"result\":true}").bytes();
    std::vector<std::size_t> cuts;
    // Cuts at each inner position send the stream one byte at a time. Both headers, the extension
    // and the border between the two packets are thus all split.
    for (std::size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
    ASSERT_TRUE(device.sendSplit(conn, stream, cuts, 200us));
    ASSERT_TRUE(waitFor([&] { return rec.all().size() == 2; }));
    EXPECT_EQ(rec.all()[0] + rec.all()[1], stream);
    EXPECT_TRUE(eventSet(sock->m_replyEvent));
    // The slot still describes the login answer. This test sets no expected JSON id, so the JSON
    // packet goes to the packet callback alone.
    EXPECT_EQ(sock->m_replyLen, 32);
}

TEST_F(DevTcp, RequestsReachTheDeviceByteExactAndAnswersComeBack)
{
    auto conn = connect();
    // The explicit length of 4 keeps the zero byte and the 0xFF behind it; without it the text
    // would end after two bytes. The device must receive both unchanged.
    Packet login = Packet::make(0xA0, std::string("\x01\x02\x00\xff", 4) + "name-and-credentials");
    std::string bytes = login.bytes();
    ASSERT_EQ(sock->WriteData(bytes.data(), static_cast<int>(bytes.size())), 0);
    ASSERT_TRUE(device.waitForPackets(conn, 1, 3s));
    EXPECT_EQ(device.rawReceived(conn), bytes);
    // The demo device answers the 0xA0 request with a 0xB0 packet, which lands in the reply slot
    // and sets the event.
    ASSERT_EQ(WaitForSingleObjectEx(sock->m_replyEvent, 3000), 0);
    EXPECT_EQ(sock->m_replyBuf[0], 0xB0);
    // A write without data is refused with -1.
    EXPECT_EQ(sock->WriteData(nullptr, 0), -1);
}

namespace {

// One packet and what the connection must do with it. expectedJsonId is the id the connection
// waits for, 0 for none; event tells whether the reply event must be set; check looks at the reply
// slot and is null where the slot is not examined.
struct SpecialCase {
    const char* name;
    std::string packet;
    int expectedJsonId;
    bool event;
    std::function<void(const unsigned char* slot)> check;
};

// Builds the text of a 0xF4 answer, one field to a line. The blank line at the end matters to the
// test: its last two bytes are the ones the connection overwrites with zeros before it hands the
// packet on.
std::string ackText(const char* param, const char* fault)
{
    return std::string("TransactionID:7\r\nMethod:Answer\r\nParameterName:") + param + "\r\nFaultCode:" + fault +
           "\r\n\r\n";
}

std::string jsonPacket(uint32_t id, const std::string& body)
{
    return answers::json(id, body).bytes();
}

std::string b4(uint8_t sub, const std::string& ext, std::size_t pad = 0)
{
    Packet p = answers::b4(sub, ext);
    std::string s = p.bytes();
    s.append(pad, '\0');
    // The header was filled in before the padding was added, so its length field is rewritten as
    // the new total less the 32 header bytes.
    if (pad != 0) talvo::demo::putU32(reinterpret_cast<uint8_t*>(&s[4]), static_cast<uint32_t>(s.size() - 32));
    return s;
}

// An extension of `ext` bytes, all zero but for the count in its first four, so `ext` must be at
// least 4. With 240 bytes a count of 2 is accepted, while a count of 3 makes the slot report 0
// records.
std::string recordCountExt(int32_t n, std::size_t ext)
{
    std::string e(ext, '\0');
    talvo::demo::putU32(reinterpret_cast<uint8_t*>(&e[0]), static_cast<uint32_t>(n));
    return e;
}

}  // namespace

// Feeds each packet to a connection of its own, so no event or slot content carries over from the
// case before. The cases come in pairs around a rule: 200 bytes of login are taken and 256 are
// not, a 0x0B packet counts at 32 bytes but not at 33, and a JSON answer is taken only if its id
// is the expected one and its text parses.
TEST(DevTcpSpecial, AnswersTakenIntoTheReplySlot)
{
    Engine engine(1);
    const char* ack = "Talvo.Device.Network.ControlConnection.AckSubChannel";
    Packet b1 = answers::b4(1, std::string(32, '\0'));
    b1.ext[4] = 0x11;
    b1.ext[5] = 0x22;
    b1.ext[30] = 0x33;
    std::vector<SpecialCase> cases = {
        {"login 200 bytes", withExt(0xB0, 168, 'l'), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 0xB0); EXPECT_EQ(s[199], 'l'); }},
        {"login 256 bytes", withExt(0xB0, 224), 0, false, nullptr},
        {"ack OK", Packet::make(0xF4, ackText(ack, "ok")).bytes(), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(s[8], 0); }},
        {"ack failed", Packet::make(0xF4, ackText(ack, "Busy")).bytes(), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(s[8], 1); }},
        {"other text answer", Packet::make(0xF4, ackText("Talvo.Device.Other", "OK")).bytes(), 0, false, nullptr},
        {"json matching id", jsonPacket(0x00123441, "{\"result\":true}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 1); }},
        {"json result false", jsonPacket(0x00123441, "{\"result\":false}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 0); }},
        {"json result 0", jsonPacket(0x00123441, "{\"result\":0}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 0); }},
        {"json result 2", jsonPacket(0x00123441, "{\"result\":2}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 1); }},
        // Other results read as the SDK's values read as booleans: texts,
        // arrays and objects are true when not empty.
        {"json result object", jsonPacket(0x00123441, "{\"result\":{\"a\":1}}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 1); }},
        {"json result empty array", jsonPacket(0x00123441, "{\"result\":[]}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 0); }},
        {"json result empty text", jsonPacket(0x00123441, "{\"result\":\"\"}"), 0x00123441, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 0); }},
        {"json other id", jsonPacket(0x00123442, "{\"result\":true}"), 0x00123441, false, nullptr},
        {"json without expected id", jsonPacket(0x00123441, "{\"result\":true}"), 0, false, nullptr},
        {"json not json", jsonPacket(0x00123441, "{\"result\":tr"), 0x00123441, false, nullptr},
        {"sub-connection answer", answers::subConnection(5).bytes(), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(s[0], 5); }},
        {"0x0B of 32 bytes", withExt(0x0B, 0), 0, true, nullptr},
        {"0x0B of 33 bytes", withExt(0x0B, 1), 0, false, nullptr},
        {"0xB4 sub 1 of 64 bytes", b1.bytes(), 0, true,
         [](const unsigned char* s) {
             // The slot holds picked bytes, not a plain copy: extension bytes 4, 5 and 30 come out
             // at 32, 33 and 34, and the value of byte 4 appears once more at 35.
             EXPECT_EQ(s[32], 0x11);
             EXPECT_EQ(s[33], 0x22);
             EXPECT_EQ(s[34], 0x33);
             EXPECT_EQ(s[35], 0x11);
         }},
        {"0xB4 sub 7", b4(7, std::string(60, 'q')), 0, true,
         [](const unsigned char* s) {
             // The extension's bytes start at slot offset 36; 48 of the 60 sent are checked.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(s) + 36), std::string(48, 'q'));
         }},
        {"0xB4 sub 2 with 2 records", b4(2, recordCountExt(2, 144 + 96)), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(talvo::demo::getU32(s + 28), 2u); }},
        {"0xB4 sub 2 with a wrong count", b4(2, recordCountExt(3, 144 + 96)), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(talvo::demo::getU32(s + 28), 0u); }},
        {"0xB4 sub 2 huge count", b4(2, recordCountExt(0x7FFFFFFF, 144)), 0, true,
         [](const unsigned char* s) { EXPECT_EQ(talvo::demo::getU32(s + 28), 0u); }},
        {"media packet", withExt(0xBC, 64), 0, false, nullptr},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTcpSocket s(engine.handle);
        Recorder r;
        s.SetCallBack(nullptr, nullptr, Recorder::onPacket, nullptr, &r);
        // Set before the packet is fed, because the id is compared while the packet is being
        // received.
        s.m_expectedJsonId = c.expectedJsonId;
        feed(s, c.packet, c.packet.size());
        EXPECT_EQ(eventSet(s.m_replyEvent), c.event);
        if (c.check) c.check(s.m_replyBuf);
        // Every packet also reaches the packet callback: a text answer with
        // its last two bytes zeroed, every other one unchanged.
        std::string expected = c.packet;
        // The cast is needed where char is signed: 0xF4 would be negative there and never equal
        // the constant.
        if (static_cast<unsigned char>(expected[0]) == 0xF4) {
            expected[expected.size() - 2] = '\0';
            expected[expected.size() - 1] = '\0';
        }
        ASSERT_EQ(r.all().size(), 1u);
        EXPECT_EQ(r.all()[0], expected);
    }
}

// Follows the gate through its states: open on the first connection, closed after a reconnect for
// everything but the login, and open again once m_loginGateOpen is set.
TEST_F(DevTcp, LoginGateAfterADisconnect)
{
    auto conn = connect();
    std::string live = Packet::make(0x11).bytes();
    std::string login = Packet::make(0xA0).bytes();
    EXPECT_EQ(sock->WriteData(live.data(), static_cast<int>(live.size())), 0);
    EXPECT_EQ(sock->WriteData(login.data(), static_cast<int>(login.size())), 0);
    ASSERT_TRUE(device.waitForPackets(conn, 2, 3s));

    // Reconnecting must be switched on before the device closes the connection, or the heartbeats
    // below would have nothing to do.
    sock->SetIsReConn(1);
    device.closeConnection(conn);
    ASSERT_TRUE(waitFor([&] { return rec.disconnects.load() == 1; }));
    // Heartbeat is what drives the reconnect, so it is called on each poll until the reconnect
    // callback has run.
    ASSERT_TRUE(waitFor([&] {
        sock->Heartbeat();
        return rec.reconnects.load() == 1;
    }));
    ASSERT_TRUE(device.waitForConnections(1, 3s));
    auto again = device.connections().back();
    EXPECT_EQ(sock->WriteData(live.data(), static_cast<int>(live.size())), -1);
    EXPECT_EQ(sock->WriteData(login.data(), static_cast<int>(login.size())), 0);
    ASSERT_TRUE(device.waitForPackets(again, 1, 3s));
    // The first packet on the new connection is the login, which shows that the refused 0x11
    // packet was not sent late either.
    EXPECT_EQ(device.received(again)[0].command(), 0xA0);
    // The test sets the flag itself instead of going through a login; the same packet that was
    // refused now passes.
    sock->m_loginGateOpen = true;
    EXPECT_EQ(sock->WriteData(live.data(), static_cast<int>(live.size())), 0);
    EXPECT_TRUE(device.waitForPackets(again, 2, 3s));
}

namespace {

// Records the reports of a listening connection. Kind 0 is an accepted connection and -1 a closed
// one, both with the connection as data; 1 and 3 carry a whole registration packet, and 2 carries
// a text. The raw pointer is kept for comparing, the content is copied into bytes.
struct Registrations {
    std::mutex mutex;
    struct Event {
        void* owner;
        std::string ip;
        int port;
        int kind;
        void* data;
        std::string bytes;
    };
    std::vector<Event> events;
    static void callback(void* owner, char* ip, int port, int kind, void* data, void* user)
    {
        auto* r = static_cast<Registrations*>(user);
        Event e{owner, ip != nullptr ? ip : "", port, kind, data, {}};
        if (kind == 1 || kind == 3) {
            auto* p = static_cast<unsigned char*>(data);
            // The callback gets no length, so it is worked out from the packet: 32 header bytes
            // plus the extension length stored at offset 4.
            e.bytes.assign(reinterpret_cast<char*>(p), 32 + talvo::demo::getU32(p + 4));
        } else if (kind == 2) {
            // This kind arrives as a zero-terminated text, not as a packet.
            e.bytes = static_cast<char*>(data);
        }
        std::lock_guard<std::mutex> l(r->mutex);
        r->events.push_back(e);
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> l(mutex);
        return events.size();
    }
    Event at(std::size_t i)
    {
        std::lock_guard<std::mutex> l(mutex);
        return events.at(i);
    }
};

}  // namespace

TEST_F(DevTcp, ListeningConnectionReportsRegistrations)
{
    Registrations regs;
    // Port 0 lets the system choose a free port, which GetListenPort then returns. StartListen
    // reports success with 1.
    ASSERT_EQ(sock->StartListen("127.0.0.1", 0, Registrations::callback, &regs), 1);
    int port = sock->GetListenPort();
    ASSERT_GT(port, 0);
    // The roles are reversed here: the device dials in and the SDK side accepts.
    auto conn = device.connectTo("127.0.0.1", static_cast<uint16_t>(port));
    ASSERT_NE(conn, 0u);
    ASSERT_TRUE(waitFor([&] { return regs.size() == 1; }));
    auto accepted = regs.at(0);
    EXPECT_EQ(accepted.kind, 0);
    EXPECT_EQ(accepted.owner, sock.get());
    EXPECT_EQ(accepted.ip, "127.0.0.1");
    // The accepted connection is a new object that the receiver of the event has to release; the
    // unique_ptr takes that over.
    std::unique_ptr<CTcpSocket> adopted(static_cast<CTcpSocket*>(accepted.data));

    std::string k1 = answers::registration(false, "SN-1").bytes();
    std::string k3 = answers::registration(true, "SN-3").bytes();
    device.send(conn, k1);
    device.send(conn, k3);
    device.sendPacket(conn, answers::registrationText("serial=42;"));
    // One event for the accept and one for each of the three registrations.
    ASSERT_TRUE(waitFor([&] { return regs.size() == 4; }));
    EXPECT_EQ(regs.at(1).kind, 1);
    EXPECT_EQ(regs.at(1).bytes, k1);
    // The owner stays the listening connection, although the packet came in on the accepted one.
    EXPECT_EQ(regs.at(1).owner, sock.get());
    EXPECT_EQ(regs.at(2).kind, 3);
    EXPECT_EQ(regs.at(2).bytes, k3);
    EXPECT_EQ(regs.at(3).kind, 2);
    EXPECT_EQ(regs.at(3).bytes, "serial=42");  // the last byte gives way to the terminator

    device.closeConnection(conn);
    ASSERT_TRUE(waitFor([&] { return regs.size() == 5; }));
    EXPECT_EQ(regs.at(4).kind, -1);
    EXPECT_EQ(regs.at(4).data, adopted.get());
    adopted->Disconnect();
    sock->StopListen();
}

// --- SOCKS5 ---------------------------------------------------------------

namespace {

// A SOCKS5 proxy (microsocks) on a free loopback port, for one test.
class Socks5Proxy {
public:
    // Starts the proxy and returns once it accepts connections. Without the program it does
    // nothing and ok() stays false, so tests check for the program first and skip.
    Socks5Proxy(const char* user, const char* password)
    {
        if (!talvo::test::haveProgram("microsocks")) return;
        port = talvo::test::freePort();
        std::string p = std::to_string(port);
        std::vector<std::string> args = {"microsocks", "-i", "127.0.0.1", "-p", p};
        if (user != nullptr) {
            args.insert(args.end(), {"-u", user, "-P", password});
        }
        // The pointers refer to the strings in args, which must not change until the process is
        // started. The list ends with a null pointer, as a program's argument list must.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The proxy's own output, descriptors 1 and 2, is kept out of the test output.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawnp returns an error number, not -1. The pid is then set to -1 so that the
        // destructor leaves it alone.
        if (posix_spawnp(&m_pid, "microsocks", &fa, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (m_pid <= 0) return;
        // A started process is not yet listening, so connects are tried until one succeeds. Each
        // try uses a new socket, since one whose connect failed cannot be relied on for another.
        m_ok = waitFor([&] {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(port);
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            return up;
        });
    }
    ~Socks5Proxy()
    {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal. The wait afterwards collects the ended child, so no zombie stays behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would end the same process a second time.
    Socks5Proxy(const Socks5Proxy&) = delete;
    Socks5Proxy& operator=(const Socks5Proxy&) = delete;
    bool ok() const { return m_ok; }
    uint16_t port = 0;

private:
    pid_t m_pid = -1;
    bool m_ok = false;
};

// The record starts zeroed. strcpy checks no lengths, so the texts must fit the record's fields;
// empty texts stand for a proxy without a login.
__afk_proxy_info proxyInfo(uint16_t port, const char* user, const char* password)
{
    __afk_proxy_info info{};
    std::strcpy(info.szProxyIp, "127.0.0.1");
    std::strcpy(info.szUser, user);
    std::strcpy(info.szPassword, password);
    info.nProxyPort = port;
    return info;
}

}  // namespace

TEST_F(DevTcp, ConnectsThroughASocks5ProxyWithUserAndPassword)
{
    Socks5Proxy proxy("camera-admin", "s3cret-pass");
    if (!talvo::test::haveProgram("microsocks")) GTEST_SKIP() << "microsocks is not installed";
    ASSERT_TRUE(proxy.ok());
    __afk_proxy_info info = proxyInfo(proxy.port, "camera-admin", "s3cret-pass");
    sock->SetProxyInfo(&info);
    // Through a proxy ConnectHost returns 1, where a direct connect gives 0.
    ASSERT_EQ(sock->ConnectHost("127.0.0.1", device.port(), 2000), 1);
    EXPECT_TRUE(sock->IsProxyConnected());
    ASSERT_TRUE(device.waitForConnections(1, 3s));
    auto conn = device.connections().back();

    std::string login = Packet::make(0xA0, "who-am-i").bytes();
    ASSERT_EQ(sock->WriteData(login.data(), static_cast<int>(login.size())), 0);
    ASSERT_TRUE(device.waitForPackets(conn, 1, 3s));
    EXPECT_EQ(device.rawReceived(conn), login) << "no handshake byte reaches the device";
    ASSERT_EQ(WaitForSingleObjectEx(sock->m_replyEvent, 3000), 0);
    EXPECT_EQ(sock->m_replyBuf[0], 0xB0);
    ASSERT_TRUE(waitFor([&] { return !rec.all().empty(); }));
    // Gives a stray second packet time to show up, as the count alone could be checked too early.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(rec.all().size(), 1u) << "the proxy's replies are not packets";
    EXPECT_EQ(static_cast<uint8_t>(rec.all()[0][0]), 0xB0);
}

TEST_F(DevTcp, ConnectsThroughASocks5ProxyWithoutAuthentication)
{
    Socks5Proxy proxy(nullptr, nullptr);
    if (!talvo::test::haveProgram("microsocks")) GTEST_SKIP() << "microsocks is not installed";
    ASSERT_TRUE(proxy.ok());
    __afk_proxy_info info = proxyInfo(proxy.port, "", "");
    sock->SetProxyInfo(&info);
    ASSERT_EQ(sock->ConnectHost("127.0.0.1", device.port(), 2000), 1);
    device.waitForConnections(1, 3s);
    auto conn = device.connections().back();
    // The device speaks first here, so the first bytes after the handshake must be framed as a
    // packet.
    ASSERT_TRUE(device.sendPacket(conn, answers::subConnection(0)));
    EXPECT_TRUE(waitFor([&] { return rec.all().size() == 1; }));
}

TEST_F(DevTcp, ProxyRefusalsFailAndNoCredentialReachesTheLog)
{
    talvo::test::TempDir dir("tplog");
    tagLogSetInfo settings{};
    std::string path = dir.file("sdk.log");
    // The last byte is left out of the copy; as the record is zeroed, even a cut path stays
    // terminated.
    std::strncpy(settings.szLogFilePath, path.c_str(), sizeof settings.szLogFilePath - 1);
    settings.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&settings), 0);

    // No proxy host at all.
    __afk_proxy_info none = proxyInfo(1080, "u", "p");
    none.szProxyIp[0] = '\0';
    CTcpSocket direct(engine.handle);
    direct.SetProxyInfo(&none);
    EXPECT_EQ(direct.ConnectHost("127.0.0.1", device.port(), 500), 0) << "an empty proxy host means no proxy";
    direct.Disconnect();

    // A proxy given once stays asked for: a later record without its host
    // leaves the connection with the proxy flag and no host, which fails.
    CTcpSocket emptied(engine.handle);
    __afk_proxy_info some = proxyInfo(1080, "u", "p");
    emptied.SetProxyInfo(&some);
    emptied.SetProxyInfo(&none);
    EXPECT_EQ(emptied.ConnectHost("127.0.0.1", device.port(), 500), -1);

    Socks5Proxy proxy("camera-admin", "s3cret-pass");
    if (talvo::test::haveProgram("microsocks")) {
        ASSERT_TRUE(proxy.ok());
        __afk_proxy_info wrong = proxyInfo(proxy.port, "camera-admin", "Wrong-Pass");
        sock->SetProxyInfo(&wrong);
        EXPECT_EQ(sock->ConnectHost("127.0.0.1", device.port(), 1000), -1);

        CTcpSocket noPassword(engine.handle);
        // A user name without a password is refused by this proxy too. Its first letter differs
        // from the other user's, and the log is searched for both.
        __afk_proxy_info empty = proxyInfo(proxy.port, "zed-user", "");
        noPassword.SetProxyInfo(&empty);
        EXPECT_EQ(noPassword.ConnectHost("127.0.0.1", device.port(), 1000), -1);
    }
    // Nothing listens on this port: the proxy is unreachable.
    CTcpSocket unreachable(engine.handle);
    __afk_proxy_info gone = proxyInfo(talvo::test::freePort(), "camera-admin", "s3cret-pass");
    unreachable.SetProxyInfo(&gone);
    EXPECT_EQ(unreachable.ConnectHost("127.0.0.1", device.port(), 500), -1);
    // Closed before reading, so that the file holds everything the failed connects wrote.
    LogOne_CloseH();

    std::string log = talvo::test::readFile(path);
    // The text may be in MyLog.log in the same directory instead of the named file; an empty
    // result from both fails the test.
    if (log.empty()) log = talvo::test::readFile(dir.file("MyLog.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("Wrong-Pass"), std::string::npos);
    EXPECT_EQ(log.find("user:z"), std::string::npos);
    EXPECT_EQ(log.find("user:c"), std::string::npos);
    // These two messages come from a proxy that refuses the login, so they are expected only if it
    // could be started. The two after them must appear in either case.
    if (talvo::test::haveProgram("microsocks")) {
        EXPECT_NE(log.find("Invalid user or password"), std::string::npos);
        EXPECT_NE(log.find("Failed to send socket 5 data"), std::string::npos);
    }
    EXPECT_NE(log.find("Failed to connect host"), std::string::npos);
    EXPECT_NE(log.find("[90002016] Invalid IP address"), std::string::npos);
}

TEST_F(DevTcp, ReconnectsThroughTheProxyAndPassesTheGate)
{
    Socks5Proxy proxy("camera-admin", "s3cret-pass");
    if (!talvo::test::haveProgram("microsocks")) GTEST_SKIP() << "microsocks is not installed";
    ASSERT_TRUE(proxy.ok());
    __afk_proxy_info info = proxyInfo(proxy.port, "camera-admin", "s3cret-pass");
    sock->SetProxyInfo(&info);
    sock->SetIsReConn(1);
    ASSERT_EQ(sock->ConnectHost("127.0.0.1", device.port(), 2000), 1);
    ASSERT_TRUE(device.waitForConnections(1, 3s));
    device.closeConnection(device.connections().back());
    ASSERT_TRUE(waitFor([&] { return rec.disconnects.load() == 1; }));

    // The heartbeat reconnects to the proxy and repeats the handshake, which
    // the closed login gate does not stop.
    ASSERT_TRUE(waitFor([&] {
        // The reconnect goes forward by heartbeats, so each poll sends one. The wait is longer
        // here because the proxy handshake is part of it.
        sock->Heartbeat();
        return rec.reconnects.load() == 1;
    }, 5000ms));
    EXPECT_TRUE(sock->IsProxyConnected());
    ASSERT_TRUE(device.waitForConnections(1, 3s));
    auto conn = device.connections().back();
    std::string login = Packet::make(0xA0, "again").bytes();
    ASSERT_EQ(sock->WriteData(login.data(), static_cast<int>(login.size())), 0);
    ASSERT_TRUE(device.waitForPackets(conn, 1, 3s));
    // The comparison covers all the device received on the new connection, so the repeated
    // handshake ended at the proxy.
    EXPECT_EQ(device.rawReceived(conn), login);
}

TEST_F(DevTcp, SubConnectionStepsReportProgress)
{
    sock->CreateConn();
    char host[] = "127.0.0.1";
    int r = sock->ConnectSubConn(host, device.port());
    EXPECT_EQ(r, -1) << "the first step only starts the attempt";
    // Each call advances the attempt by one step, with 1 meaning connected. The address is given
    // only on the first call; the later ones pass none.
    ASSERT_TRUE(waitFor([&] { return sock->ConnectSubConn(nullptr, 0) == 1; }));
    EXPECT_EQ(sock->ConnectSubConn(nullptr, 0), 1);
    EXPECT_TRUE(sock->GetIsOnline());
    // Further steps on a finished connection return 1 again without reporting another connect.
    EXPECT_EQ(rec.reconnects.load(), 1);

    // Closing the sub-connection hands it back to the reconnect steps.
    sock->CloseSubConn();
    EXPECT_FALSE(sock->GetIsOnline());
    // The steps still pass no address, so the one from the first call must outlive CloseSubConn.
    ASSERT_TRUE(waitFor([&] { return sock->ConnectSubConn(nullptr, 0) == 1; }));
    EXPECT_TRUE(device.waitForConnections(1, 3s));
}

TEST(DevTcpServer, HandsAcceptedDescriptorsToItsCallback)
{
    Engine engine(2);
    // Filled by the server's callback. It is declared before the server, so it is destroyed after
    // it.
    struct Seen {
        std::mutex mutex;
        long server = 0;
        int fd = -1;
        std::string ip;
        unsigned short port = 0;
        int event = 0;
        long user = 0;
    } seen;
    CTcpSockServer server(engine.handle);
    ASSERT_EQ(server.StartListen("127.0.0.1", 0,
                                 [](long srv, int fd, char* ip, unsigned short port, int event, void*, unsigned int,
                                    long user) {
                                     // The user value travels as a long, so the record's address
                                     // is cast there and back; this needs a long as wide as a
                                     // pointer.
                                     auto* s = reinterpret_cast<Seen*>(user);
                                     std::lock_guard<std::mutex> l(s->mutex);
                                     s->server = srv;
                                     s->fd = fd;
                                     s->ip = ip != nullptr ? ip : "";
                                     s->port = port;
                                     s->event = event;
                                     s->user = user;
                                     return 0;
                                 },
                                 reinterpret_cast<long>(&seen)),
              1);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(static_cast<uint16_t>(server.GetListenPort()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // fd is -1 until the callback has run. The callback fills all the fields under one lock, so
    // once fd is set the others are complete too.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(seen.mutex);
        return seen.fd >= 0;
    }));
    {
        std::lock_guard<std::mutex> l(seen.mutex);
        EXPECT_EQ(seen.server, reinterpret_cast<long>(&server));
        EXPECT_EQ(seen.event, 1);
        EXPECT_EQ(seen.ip, "127.0.0.1");
        EXPECT_GT(seen.port, 0);
        // The accepted descriptor now belongs to the test, which writes through it and closes it.
        ASSERT_EQ(::send(seen.fd, "alarm", 5, MSG_NOSIGNAL), 5) << "the descriptor stays open for the callback";
        ::close(seen.fd);
    }
    // The client end receives the five bytes, so the descriptor handed over is the other end of
    // this very connection.
    EXPECT_EQ(readAll(fd, 5), "alarm");
    ::close(fd);
    server.StopListen();
}

TEST_F(DevTcp, DisconnectFromItsOwnPacketCallbackIsSafe)
{
    // The callback's context: the connection to disconnect and the number of packets handed on.
    struct Ctx {
        CTcpSocket* sock;
        std::atomic<int> calls{0};
    } ctx{sock.get()};
    // Replaces the callbacks set in SetUp, so the recorder sees nothing in this test and
    // disconnects are not reported.
    sock->SetCallBack(nullptr, nullptr,
                      [](unsigned char*, int, void* u) {
                          auto* c = static_cast<Ctx*>(u);
                          // Only the first call disconnects, from inside the connection's own
                          // receive path. A later call would still be counted, which is how the
                          // check below would notice it.
                          if (c->calls++ == 0) c->sock->Disconnect();
                          return 0;
                      },
                      nullptr, &ctx);
    auto conn = connect();
    // Sent as one piece, so that the second and third packets can already be in the receive buffer
    // when the first one's callback disconnects.
    ASSERT_TRUE(device.send(conn, withExt(0xB1, 10) + withExt(0xB1, 20) + withExt(0xB1, 30)));
    ASSERT_TRUE(waitFor([&] { return ctx.calls.load() >= 1; }));
    EXPECT_TRUE(device.waitForClosed(conn, 3s));
    EXPECT_FALSE(sock->GetIsOnline());
    // The packets after the one whose callback disconnected are not handed
    // on: their owner has given the connection up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ctx.calls.load(), 1);
    // Gone before the context its callback points at.
    sock.reset();
}

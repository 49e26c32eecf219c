/*
 * Tests the STUN message builder and parser, the check messages of CSCLink and the STUN client.
 * Messages are either built by the class under test and inspected byte by byte, or put together by
 * hand so that one field can be wrong while the rest stays valid. Independent programs (aioice,
 * tshark, coturn, stund) then read our messages or supply theirs, and those tests skip themselves
 * where the tools are absent. The client tests run against a small server thread on loopback,
 * whose answers each test scripts before starting it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/nattraver/StunPro/SCLink.h"
#include "p2p/nattraver/StunPro/StunClient.h"
#include "p2p/nattraver/StunPro/StunMsg.h"
#include "p2p/nattraver/tests/StunTestUtil.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::NATTraver;
using namespace stuntest;

namespace {

// Builds a bare header with the transaction id 1, 2, ... 12. The length is taken as given, even if
// it does not match what follows; attr overwrites it with the true one.
std::vector<uint8_t> header(uint16_t type, uint16_t length, uint32_t cookie = kStunMagicCookie)
{
    std::vector<uint8_t> m(kStunHeaderSize, 0);
    storeBE16(m.data(), type);
    storeBE16(m.data() + 2, length);
    storeBE32(m.data() + 4, cookie);
    for (unsigned i = 0; i < kStunTransactionIdSize; ++i) m[8 + i] = static_cast<uint8_t>(i + 1);
    return m;
}

// Appends one attribute and brings the header's length up to date. declared puts a false length
// into the attribute alone, so the header stays right and only the attribute walk can notice.
// Example: a 2-byte value is declared as 2, padded to 4 and adds 8 bytes to the message.
void attr(std::vector<uint8_t>& m, uint16_t type, std::vector<uint8_t> value, int declared = -1)
{
    const size_t at = m.size();
    m.resize(at + 4);
    storeBE16(m.data() + at, type);
    storeBE16(m.data() + at + 2, static_cast<uint16_t>(declared < 0 ? value.size() : declared));
    while (value.size() % 4 != 0) value.push_back(0);
    m.insert(m.end(), value.begin(), value.end());
    storeBE16(m.data() + 2, static_cast<uint16_t>(m.size() - kStunHeaderSize));
}

// The value of an IPv4 address attribute: a zero byte, the family, the port in network order and
// four address bytes, 8 in all.
std::vector<uint8_t> ipv4Value(const char* ip, uint16_t port)
{
    std::vector<uint8_t> v(8, 0);
    v[1] = StunFamilyIPv4;
    storeBE16(v.data() + 2, port);
    inet_pton(AF_INET, ip, v.data() + 4);
    return v;
}

sockaddr_in ipv4(const char* ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

}  // namespace

TEST(CStunMSG, ClientRequestIsFortyBytesWithPaddedSoftware)
{
    CStunMSG msg;
    ASSERT_EQ(msg.createBindingRequest(), 0);
    ASSERT_EQ(msg.addSoftware(CStunClient::kSoftware, 15), 0);
    const auto bytes = msg.serialize();
    // 20 bytes of header, 4 of attribute header, 15 of text and 1 of padding. The header's length
    // counts the padding (20), while the attribute's own length does not (15).
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(loadBE16(bytes.data()), 0x0001);
    EXPECT_EQ(loadBE16(bytes.data() + 2), 20);
    EXPECT_EQ(loadBE32(bytes.data() + 4), kStunMagicCookie);
    EXPECT_EQ(loadBE16(bytes.data() + 20), 0x8022);
    EXPECT_EQ(loadBE16(bytes.data() + 22), 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 24), 15), "talvostunclient");
    EXPECT_EQ(bytes[39], 0);
}

TEST(CStunMSG, SoftwareLengthLimitAndPadding)
{
    CStunMSG msg;
    ASSERT_EQ(msg.createBindingRequest(), 0);
    // 763 bytes is the longest text taken. The refused 764-byte call leaves the message usable, as
    // the next call on it succeeds.
    const std::string longText(764, 'x');
    EXPECT_EQ(msg.addSoftware(longText.data(), longText.size()), -1);
    EXPECT_EQ(msg.addSoftware(longText.data(), 763), 0);
    CStunMSG small;
    ASSERT_EQ(small.createBindingRequest(), 0);
    ASSERT_EQ(small.addSoftware("abcde", 5), 0);
    const auto bytes = small.serialize();
    // Five characters are padded to 8, which gives 32 bytes in total and a header length of 4 + 8
    // = 12.
    ASSERT_EQ(bytes.size(), 20u + 4 + 8);
    EXPECT_EQ(loadBE16(bytes.data() + 22), 5);
    EXPECT_EQ(loadBE16(bytes.data() + 2), 12);
}

TEST(CStunMSG, AddressAttributesByFamily)
{
    CStunMSG msg;
    ASSERT_EQ(msg.createBindingRequest(), 0);
    sockaddr_in v4 = ipv4("198.18.1.2", 40000);
    ASSERT_EQ(msg.addSourceAddress(reinterpret_cast<sockaddr*>(&v4)), 0);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(5000);
    inet_pton(AF_INET6, "2001:db8::7", &v6.sin6_addr);
    ASSERT_EQ(msg.createAddress(StunAttrMappedAddress, reinterpret_cast<sockaddr*>(&v6)), 0);
    // An IPv4 address wrapped in IPv6 is refused, and so is a family that is neither of the two.
    // The parse below shows that the addresses added before these refusals are still read back
    // intact.
    sockaddr_in6 mapped = v6;
    inet_pton(AF_INET6, "::ffff:1.2.3.4", &mapped.sin6_addr);
    EXPECT_EQ(msg.createAddress(StunAttrMappedAddress, reinterpret_cast<sockaddr*>(&mapped)), -1);
    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_EQ(msg.createAddress(StunAttrMappedAddress, &other), -1);

    auto bytes = msg.serialize();
    CStunMSG parsed;
    ASSERT_EQ(parsed.parseMessage(bytes.data(), bytes.size()), 0);
    Address source;
    ASSERT_EQ(CSCLink::getLocalAddr(parsed.getMessage(), source), 0);
    EXPECT_EQ(source.ipText(), "198.18.1.2");
    EXPECT_EQ(source.getPort(), 40000);
    NATInfo info{};
    Socket sock(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    ASSERT_EQ(CSCLink::dealMappedAddress(parsed.getMessage(), info, sock), 0);
    EXPECT_STREQ(info.mapAddr, "2001:db8::7");
    EXPECT_EQ(info.mapPort, 5000);
}

TEST(CStunMSG, TransactionIdBytesStayBelow255)
{
    // 2000 ids of 12 bytes are 24000 bytes; if 255 could occur as often as other values, about 94
    // of them would be expected, so a count of 0 is no accident.
    int seen255 = 0;
    for (int i = 0; i < 2000; ++i) {
        CStunMSG msg;
        ASSERT_EQ(msg.createBindingRequest(), 0);
        uint8_t id[kStunTransactionIdSize];
        msg.getMessageId(id);
        for (uint8_t b : id) seen255 += b == 255;
    }
    EXPECT_EQ(seen255, 0);
    CStunMSG a;
    CStunMSG b;
    a.createBindingRequest();
    b.createBindingRequest();
    uint8_t ida[12];
    uint8_t idb[12];
    a.getMessageId(ida);
    b.getMessageId(idb);
    EXPECT_NE(std::memcmp(ida, idb, 12), 0);
}

// Each case: the datagram and whether it is accepted.
TEST(CStunMSG, ParseRefusesMalformedHeadersAndOverruns)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int result;
    };
    std::vector<Case> cases;
    cases.push_back({"empty response", header(0x0101, 0), 0});
    cases.push_back({"19 bytes", std::vector<uint8_t>(19, 0), -1});
    // The header claims 8 bytes of body but the datagram carries only 4 after its 20-byte header.
    auto shortBody = header(0x0101, 8);
    shortBody.resize(24);
    cases.push_back({"length 8, 4 bytes carried", shortBody, -1});
    // Here claimed and carried length agree (6), so only the multiple-of-4 rule can refuse it.
    auto odd = header(0x0101, 6);
    odd.resize(26);
    cases.push_back({"length not a multiple of 4", odd, -1});
    // The cookie is off by one in its last bit, and the type in the next case is 0x0101 with the
    // two top bits added.
    cases.push_back({"wrong cookie", header(0x0101, 0, 0x2112A443), -1});
    cases.push_back({"top type bits set", header(0xC101, 0), -1});
    auto overrun = header(0x0101, 0);
    // attr keeps the header's length correct at 12, so the refusal has to come from the attribute
    // that claims 200 bytes.
    attr(overrun, StunAttrMappedAddress, ipv4Value("1.2.3.4", 5), 200);
    cases.push_back({"attribute past the end", overrun, -1});
    auto good = header(0x0101, 0);
    attr(good, StunAttrMappedAddress, ipv4Value("1.2.3.4", 5));
    cases.push_back({"mapped address", good, 0});
    for (const Case& c : cases) {
        CStunMSG msg;
        EXPECT_EQ(msg.parseMessage(c.data.data(), c.data.size()), c.result) << c.name;
        if (c.result != 0) {
            // After a refusal the parsed view must hold no pointers, otherwise a caller could read
            // attributes of a message that was turned down.
            EXPECT_EQ(msg.getMessage().msg, nullptr) << c.name;
            EXPECT_EQ(msg.getMessage().mapped_addr, nullptr) << c.name;
        }
    }
}

TEST(CStunMSG, WalkStopsAfterIntegrityAndFingerprint)
{
    auto m = header(0x0101, 0);
    attr(m, StunAttrMessageIntegrity, std::vector<uint8_t>(20, 1));
    // SOFTWARE directly after the integrity attribute ends the walk, so the fingerprint behind it
    // is not recorded either. A fingerprint that follows the integrity at once is kept, as
    // AioiceEncodedMessagesParse shows.
    attr(m, StunAttrSoftware, {'a', 'b'});
    attr(m, StunAttrFingerprint, {1, 2, 3, 4});
    CStunMSG msg;
    ASSERT_EQ(msg.parseMessage(m.data(), m.size()), 0);
    EXPECT_NE(msg.getMessage().message_integrity, nullptr);
    EXPECT_EQ(msg.getMessage().software, nullptr);
    EXPECT_EQ(msg.getMessage().fingerprint, nullptr);

    auto f = header(0x0101, 0);
    attr(f, StunAttrFingerprint, {1, 2, 3, 4});
    attr(f, StunAttrSoftware, {'a'});
    CStunMSG fm;
    ASSERT_EQ(fm.parseMessage(f.data(), f.size()), 0);
    EXPECT_NE(fm.getMessage().fingerprint, nullptr);
    EXPECT_EQ(fm.getMessage().software, nullptr);
    // getMessageType gives the method without the class bits, so a response of raw type 0x0101
    // still reports Binding.
    EXPECT_EQ(fm.getMessageType(), kStunMethodBinding);

    auto peers = header(0x0101, 0);
    // One more peer address than the parser has to keep here: the fifth is still stored at index
    // 4, and the sixth shows only through the overflow flag. The message itself is not refused.
    for (int i = 0; i < 6; ++i) attr(peers, StunAttrXorPeerAddress, ipv4Value("1.2.3.4", static_cast<uint16_t>(i)));
    CStunMSG pm;
    ASSERT_EQ(pm.parseMessage(peers.data(), peers.size()), 0);
    EXPECT_TRUE(pm.peerAddressOverflow());
    EXPECT_NE(pm.getMessage().peer_addr[4], nullptr);
}

TEST(CStunMSG, AddressValuesMustHaveTheirFamilysLength)
{
    struct Case {
        uint8_t family;
        size_t length;
        bool ok;
    };
    // An IPv4 value is 4 + 4 = 8 bytes and an IPv6 value 4 + 16 = 20. The parser accepts all of
    // these messages, since their attributes stay within bounds; it is decodeStunAddress that
    // refuses a length that does not fit the family.
    for (const Case& c : {Case{1, 8, true}, Case{2, 20, true}, Case{2, 8, false}, Case{1, 20, false},
                          Case{1, 4, false}, Case{3, 8, false}, Case{1, 0, false}}) {
        std::vector<uint8_t> value(c.length, 0);
        // A value of length 0 has no family byte to write.
        if (c.length > 1) value[1] = c.family;
        auto m = header(0x0101, 0);
        attr(m, StunAttrMappedAddress, value);
        CStunMSG msg;
        ASSERT_EQ(msg.parseMessage(m.data(), m.size()), 0);
        StunAddress a;
        EXPECT_EQ(decodeStunAddress(msg.getMessage().mapped_addr, a), c.ok)
            << "family " << int(c.family) << " length " << c.length;
    }
}

TEST(CSCLink, CheckMessagesHaveTheirLayout)
{
    Socket sender(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    Socket receiver(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    Address any("127.0.0.1", 0);
    ASSERT_EQ(sender.bind(any), 0);
    // bind replaces port 0 with the one it took, so from here on this is the receiver's full
    // address.
    Address to("127.0.0.1", 0);
    ASSERT_EQ(receiver.bind(to), 0);
    CSCLink link;
    link.setSocketFd(sender.getHandle());
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 254};
    link.setId(id);

    // Filled in by the call with the id of the request just sent. That id is then set on the link,
    // and the two responses that follow carry it, which the loop below checks for each datagram.
    uint8_t synId[12];
    ASSERT_EQ(link.sendContrRequest(to, synId), 0);
    EXPECT_TRUE(link.sentSyn(synId));
    link.setTransactionId(synId, 12);
    ASSERT_EQ(link.sendContrAddrResponse(to), 0);
    EXPECT_TRUE(link.sentSynAck(synId));
    ASSERT_EQ(link.sendContrResponse(to), 0);

    // Loopback delivers the datagrams in sending order, so the index tells which message is read:
    // request, response with address, response without. Both responses have the same raw type and
    // differ only in SOURCE-ADDRESS.
    const uint16_t types[3] = {0x0001, 0x0101, 0x0101};
    for (int i = 0; i < 3; ++i) {
        uint8_t buffer[2048];
        Address from;
        const int n = receiver.recvFrom(buffer, sizeof buffer, from, 1000);
        ASSERT_GT(n, 0);
        CStunMSG msg;
        ASSERT_EQ(msg.parseMessage(buffer, static_cast<size_t>(n)), 0);
        EXPECT_EQ(msg.getRawType(), types[i]);
        uint8_t got[12];
        msg.getMessageId(got);
        EXPECT_EQ(std::memcmp(got, synId, 12), 0);
        const turn_message& v = msg.getMessage();
        const uint8_t* idAttr = i == 0 ? v.ice_controlling : v.ice_controlled;
        ASSERT_NE(idAttr, nullptr);
        EXPECT_EQ(std::memcmp(stunAttrValue(idAttr), id, 8), 0);
        EXPECT_EQ(v.source_addr != nullptr, i < 2);
        if (i < 2) {
            Address seen;
            ASSERT_EQ(CSCLink::getLocalAddr(v, seen), 0);
            // SOURCE-ADDRESS carries the address the message was sent to, not the sender's own;
            // the receiver learns from it how it is seen from the other side.
            EXPECT_EQ(seen, to);
            // SYN: header, ICE-CONTROLLING first, SOURCE-ADDRESS second.
            EXPECT_EQ(n, 20 + 12 + 12);
            EXPECT_EQ(loadBE16(buffer + 20), i == 0 ? 0x802A : 0x8029);
            // The identifier attribute takes 4 + 8 = 12 bytes after the 20-byte header, so the
            // second attribute starts at 32.
            EXPECT_EQ(loadBE16(buffer + 32), 0x0004);
        } else {
            EXPECT_EQ(n, 20 + 12);
        }
    }
}

// Our messages read by an independent STUN implementation.
TEST(StunOracle, AioiceDecodesOurMessages)
{
    if (const std::string missing = talvo::test::missingPython("aioice"); !missing.empty()) GTEST_SKIP() << missing;
    CStunMSG syn;
    ASSERT_EQ(syn.createBindingRequest(), 0);
    const uint8_t id[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    syn.addICEControling(id, 8);
    sockaddr_in to = ipv4("198.18.20.1", 40001);
    syn.addSourceAddress(reinterpret_cast<sockaddr*>(&to));
    syn.addSoftware("abcde", 5);
    CStunMSG client;
    client.createBindingRequest();
    client.addSoftware(CStunClient::kSoftware, 15);
    const std::string script =
        "import sys,aioice.stun as s\n"
        "for h in sys.argv[1:]:\n"
        "  m=s.parse_message(bytes.fromhex(h))\n"
        "  a=m.attributes\n"
        "  print(m.message_method.name, m.message_class.name, m.transaction_id.hex(),\n"
        "        a.get('ICE-CONTROLLING'), a.get('SOURCE-ADDRESS'), a.get('SOFTWARE'))\n";
    // The script prints one line per argument, so the output holds the request with all attributes
    // first and the client's own request second.
    const auto out = runPython(script, {hex(syn.serialize()), hex(client.serialize())});
    ASSERT_EQ(out.status, 0) << out.output;
    uint8_t tid[12];
    syn.getMessageId(tid);
    uint64_t idValue = 0;
    // aioice shows the 8-byte identifier as one big-endian number, so the bytes are folded the
    // same way: 10 and 20 give 10 * 256 + 20 = 2580, and so on.
    for (uint8_t b : id) idValue = idValue << 8 | b;
    const std::string first = "BINDING REQUEST " + hex(std::vector<uint8_t>(tid, tid + 12)) + " " +
                              std::to_string(idValue) + " ('198.18.20.1', 40001) abcde\n";
    EXPECT_EQ(out.output.substr(0, first.size()), first);
    // The client's request has only SOFTWARE; the two attributes it lacks are printed as None.
    EXPECT_NE(out.output.find("None None talvostunclient\n"), std::string::npos) << out.output;
}

// Messages an independent implementation encodes, read by ours.
TEST(StunOracle, AioiceEncodedMessagesParse)
{
    if (const std::string missing = talvo::test::missingPython("aioice"); !missing.empty()) GTEST_SKIP() << missing;
    const std::string script =
        "import aioice.stun as s\n"
        "from collections import OrderedDict\n"
        "m=s.Message(s.Method.BINDING,s.Class.RESPONSE,bytes(range(12)))\n"
        "m.attributes['XOR-MAPPED-ADDRESS']=('198.18.10.1',40000)\n"
        "m.attributes['MAPPED-ADDRESS']=('198.18.10.1',40000)\n"
        "m.attributes['SOFTWARE']='oracle'\n"
        "m.attributes['ICE-CONTROLLED']=0x0102030405060708\n"
        "m.add_message_integrity(b'key')\n"
        "print(bytes(m).hex())\n";
    const auto out = runPython(script, {});
    ASSERT_EQ(out.status, 0) << out.output;
    const auto bytes = unhex(out.output);
    CStunMSG msg;
    ASSERT_EQ(msg.parseMessage(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(msg.getRawType(), 0x0101);
    const turn_message& v = msg.getMessage();
    EXPECT_NE(v.xor_mapped_addr, nullptr);
    EXPECT_NE(v.software, nullptr);
    EXPECT_NE(v.message_integrity, nullptr);
    // The script never names a fingerprint: aioice's add_message_integrity appends one right
    // behind the integrity attribute.
    EXPECT_NE(v.fingerprint, nullptr);
    ASSERT_NE(v.ice_controlled, nullptr);
    // Attribute values are in network order, so the last of the eight bytes is the lowest one,
    // 0x08.
    EXPECT_EQ(stunAttrValue(v.ice_controlled)[7], 8);
    NATInfo info{};
    Socket sock(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    ASSERT_EQ(CSCLink::dealMappedAddress(v, info, sock), 0);
    EXPECT_STREQ(info.mapAddr, "198.18.10.1");
    EXPECT_EQ(info.mapPort, 40000);
}

TEST(StunOracle, TsharkDecodesOurMessages)
{
    if (!talvo::test::haveProgram("tshark") || !talvo::test::haveProgram("text2pcap")) {
        GTEST_SKIP() << "tshark or text2pcap is missing";
    }
    CStunMSG syn;
    syn.createBindingRequest();
    const uint8_t id[8] = {1, 1, 1, 1, 1, 1, 1, 2};
    syn.addICEControling(id, 8);
    sockaddr_in to = ipv4("198.18.20.1", 40001);
    syn.addSourceAddress(reinterpret_cast<sockaddr*>(&to));
    // The length of 24 is two attributes of 4 + 8 bytes each, and the attribute types are listed
    // in the order they were added.
    const auto out = tsharkFields(syn.serialize(), "stun.type,stun.length,stun.cookie,stun.att.type");
    ASSERT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("0x0001\t24\t2112a442\t0x802a,0x0004"), std::string::npos) << out.output;
}

// ---- the STUN client ----

namespace {

struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<bool> ok{false};
    NATInfo info{};
    void handle(bool success, const NATInfo& i, void*)
    {
        ok = success;
        info = i;
        // Counted last, after ok and info are written: the asynchronous test waits for calls to
        // change and reads the result only then.
        ++calls;
    }
};

// A UDP server on 127.0.0.1 answering each request per `answer`.
struct FakeStunServer {
    int fd = -1;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    // (request, from) → datagrams to send back through sendFd.
    std::function<std::vector<std::vector<uint8_t>>(const uint8_t*, size_t)> answer;
    // A second socket on another port. With fromOther set, the answers leave through it, so a
    // correct answer reaches the client from an address it did not ask.
    int otherFd = -1;
    bool fromOther = false;

    FakeStunServer()
    {
        fd = udpSocket(port);
        uint16_t unused = 0;
        otherFd = udpSocket(unused);
    }
    // answer and fromOther must be set before this call, as the thread reads them without a lock.
    void run()
    {
        thread = std::thread([this] {
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                // The short poll lets the thread look at stop about every 20 ms when no request
                // arrives.
                if (::poll(&p, 1, 20) != 1) continue;
                uint8_t buffer[2048];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0) continue;
                // Raised before answer is called, so the count that answer sees includes the
                // request it is answering.
                ++requests;
                for (const auto& d : answer(buffer, static_cast<size_t>(n))) {
                    ::sendto(fromOther ? otherFd : fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from),
                             len);
                }
            }
        });
    }
    ~FakeStunServer()
    {
        // The thread is stopped and joined before the sockets are closed, because it polls and
        // sends on them until it ends. If run was never called there is nothing to join.
        stop = true;
        if (thread.joinable()) thread.join();
        ::close(fd);
        ::close(otherFd);
    }
};

std::vector<uint8_t> mappedResponse(const uint8_t* request, bool sameId, uint32_t cookie = kStunMagicCookie)
{
    auto m = header(0x0101, 0, cookie);
    // Bytes 8 to 19 hold the transaction id, copied from the request; with sameId false, one
    // flipped bit makes it a different id.
    std::memcpy(m.data() + 8, request + 8, 12);
    if (!sameId) m[8] ^= 1;
    attr(m, StunAttrMappedAddress, ipv4Value("203.0.113.9", 4321));
    return m;
}

// Runs one request to its end and returns the client's result. async is left unset, so the handler
// has run by the time this returns and the local client may go away. The socket stays open and is
// the caller's to close.
int runBinding(uint16_t port, Outcome& outcome, unsigned timeout, int& clientFd)
{
    uint16_t unused = 0;
    clientFd = udpSocket(unused);
    CStunClient client;
    StunConfigInfo config;
    config.fd = static_cast<uint32_t>(clientFd);
    std::snprintf(config.srvAddr, sizeof config.srvAddr, "127.0.0.1");
    config.srvPort = port;
    config.timeout = timeout;
    config.handler = StunResultHandler(&Outcome::handle, &outcome);
    EXPECT_EQ(client.setConfig(config), 1);
    return client.sendBindingRequest();
}

}  // namespace

TEST(CStunClient, TakesOnlyAnswersWithItsTransactionIdFromTheServer)
{
    struct Case {
        const char* name;
        bool sameId;
        uint32_t cookie;
        bool fromOther;
        bool ok;
    };
    // Each refused case differs from the matching one in a single property, so a failure points at
    // the check concerned.
    for (const Case& c : {Case{"matching answer", true, kStunMagicCookie, false, true},
                          Case{"wrong transaction id", false, kStunMagicCookie, false, false},
                          Case{"wrong cookie", true, 0x01020304, false, false},
                          Case{"wrong sender", true, kStunMagicCookie, true, false}}) {
        FakeStunServer server;
        server.fromOther = c.fromOther;
        server.answer = [&](const uint8_t* req, size_t) {
            return std::vector<std::vector<uint8_t>>{mappedResponse(req, c.sameId, c.cookie)};
        };
        server.run();
        Outcome outcome;
        int fd = -1;
        const int r = runBinding(server.port, outcome, 600, fd);
        ::close(fd);
        EXPECT_EQ(r, c.ok ? 1 : 0) << c.name;
        // The handler runs exactly once whether the binding succeeds or times out.
        EXPECT_EQ(outcome.calls.load(), 1) << c.name;
        EXPECT_EQ(outcome.ok.load(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_STREQ(outcome.info.mapAddr, "203.0.113.9");
            EXPECT_EQ(outcome.info.mapPort, 4321);
        } else {
            EXPECT_STREQ(outcome.info.mapAddr, "0.0.0.0") << c.name;
            // A request every time-out / 10 until the time-out: the answer
            // refused, it asked again (on a loaded machine the server's
            // thread may see only a few of the ten).
            EXPECT_GE(server.requests.load(), 2) << c.name;
        }
    }
}

TEST(CStunClient, AnEmptyAnswerKeepsItWaiting)
{
    FakeStunServer server;
    server.answer = [&](const uint8_t* req, size_t) {
        // A well-formed response with the right id but no address in it. It must neither end the
        // wait nor count as a failure; from the third request on, a usable answer follows it.
        auto empty = header(0x0101, 0);
        std::memcpy(empty.data() + 8, req + 8, 12);
        std::vector<std::vector<uint8_t>> out{empty};
        if (server.requests >= 3) out.push_back(mappedResponse(req, true));
        return out;
    };
    server.run();
    Outcome outcome;
    int fd = -1;
    EXPECT_EQ(runBinding(server.port, outcome, 2000, fd), 1);
    ::close(fd);
    EXPECT_GE(server.requests.load(), 3);
    EXPECT_TRUE(outcome.ok);
}

TEST(CStunClient, RefusesBadConfigurationAndSecondBinding)
{
    CStunClient client;
    StunConfigInfo config;
    EXPECT_EQ(client.setConfig(config), 0);  // descriptor 0
    EXPECT_EQ(client.sendBindingRequest(), 0);  // no handler
    uint16_t port = 0;
    const int fd = udpSocket(port);
    Outcome outcome;
    config.fd = static_cast<uint32_t>(fd);
    std::snprintf(config.srvAddr, sizeof config.srvAddr, "127.0.0.1");
    config.srvPort = port;  // itself: requests come back and are not answers
    // sendBindingRequest now returns 1 as soon as the work has started, and the result comes later
    // through the handler. In between, a new configuration and a second request are both refused.
    config.async = true;
    config.timeout = 300;
    config.handler = StunResultHandler(&Outcome::handle, &outcome);
    ASSERT_EQ(client.setConfig(config), 1);
    ASSERT_EQ(client.sendBindingRequest(), 1);
    EXPECT_EQ(client.setConfig(config), 0);
    EXPECT_EQ(client.sendBindingRequest(), 0);
    // Waits up to 200 * 10 ms = 2 s for a time-out of 300 ms. The socket is closed only at the end
    // of the test, as the running request still uses it.
    for (int i = 0; i < 200 && outcome.calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(outcome.calls.load(), 1);
    EXPECT_FALSE(outcome.ok);
    // Once the request has finished, the same client takes a configuration again.
    EXPECT_EQ(client.setConfig(config), 1);
    ::close(fd);
}

TEST(CStunClient, ComponentIsRegisteredUnderItsName)
{
    // Registration has to come first, as the component is created through the registry by its
    // interface type.
    initStunClientComponentLibrary();
    auto client = Talvo::Component::createComponentObject<IStunClient>();
    ASSERT_TRUE(client);
    EXPECT_STREQ(client->getVersion().name, "StunClient");
}

// Debian's STUN servers judge our requests and our reading of their answers,
// across router A's NAT: the mapped address is router A's public address with
// the phone socket's port. coturn answers the client's own 40-byte request
// (XOR-MAPPED-ADDRESS only, which the client does not read); stund refuses its
// 15-byte SOFTWARE value (it wants lengths in multiples of 4) and answers a
// bare Binding Request with MAPPED-ADDRESS.
TEST(StunOracle, DebianServersAnswerOurRequestsThroughNat)
{
    using talvo::test::TestNetwork;
    TestNetwork net;
    if (!net.ok()) GTEST_SKIP() << net.error();
    struct Server {
        const char* name;
        std::vector<std::string> argv;
        bool software;  // send the client's request with SOFTWARE
    };
    std::vector<Server> servers;
    if (talvo::test::haveProgram("turnserver")) {
        servers.push_back({"coturn",
                           {"turnserver", "--stun-only", "--listening-ip", TestNetwork::kNetIpA, "--listening-port",
                            "3478", "--no-cli", "--no-tls", "--no-dtls", "--log-file", "stdout", "--no-stdout-log"},
                           true});
    }
    if (talvo::test::fileExists("/usr/sbin/stund")) {
        servers.push_back(
            {"stund", {"/usr/sbin/stund", "-h", TestNetwork::kNetIpA, "-a", TestNetwork::kNetIpB, "-p", "3478"}, false});
    }
    if (servers.empty()) GTEST_SKIP() << "neither coturn nor stun-server is installed";
    for (const Server& s : servers) {
        // Declared inside the loop so that each server has its own process object; both listen on
        // port 3478 of the same address.
        talvo::test::NamespaceProcess process;
        ASSERT_TRUE(process.start(net.name(TestNetwork::Net), s.argv)) << s.name;
        int fd = -1;
        uint16_t port = 0;
        // A Linux socket stays in the network namespace it was created in, so the sends below
        // leave from the phone although they are called outside runIn.
        net.runIn(TestNetwork::Phone, [&] { fd = udpSocket(port); });
        CStunMSG request;
        request.createBindingRequest();
        if (s.software) request.addSoftware(CStunClient::kSoftware, 15);
        const auto bytes = request.serialize();
        uint8_t sentId[12];
        request.getMessageId(sentId);
        sockaddr_in server = ipv4(TestNetwork::kNetIpA, 3478);
        uint8_t answer[2048];
        ssize_t n = -1;
        // Up to 50 tries of 200 ms, about 10 s. Each try sends the same bytes with the same id, so
        // an answer to an earlier try also passes the id check.
        for (int attempt = 0; attempt < 50 && n <= 0; ++attempt) {  // the server may still be starting
            ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) == 1) n = ::recv(fd, answer, sizeof answer, 0);
        }
        ::close(fd);
        ASSERT_GT(n, 0) << s.name << " did not answer";
        CStunMSG msg;
        ASSERT_EQ(msg.parseMessage(answer, static_cast<size_t>(n)), 0) << s.name;
        EXPECT_EQ(msg.getRawType(), StunBindingResponse) << s.name;
        uint8_t gotId[12];
        msg.getMessageId(gotId);
        EXPECT_EQ(std::memcmp(gotId, sentId, 12), 0) << s.name;
        StunAddress mapped;
        if (s.software) {
            ASSERT_TRUE(decodeStunAddress(msg.getMessage().xor_mapped_addr, mapped)) << s.name;
            // decodeStunAddress returns the bytes as they stand in the message, so the XOR is
            // undone here: the port with the cookie's upper half, the address with its four bytes
            // from the top. With cookie 0x2112A442, port 40000 (0x9C40) travels as 0xBD52.
            mapped.port ^= kStunMagicCookie >> 16;
            for (int i = 0; i < 4; ++i) mapped.address[i] ^= static_cast<uint8_t>(kStunMagicCookie >> (24 - 8 * i));
        } else {
            ASSERT_TRUE(decodeStunAddress(msg.getMessage().mapped_addr, mapped)) << s.name;
            NATInfo info{};
            Socket sock(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
            ASSERT_EQ(CSCLink::dealMappedAddress(msg.getMessage(), info, sock), 0);
            EXPECT_STREQ(info.mapAddr, TestNetwork::kRouterAWanIp);
        }
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, mapped.address, text, sizeof text);
        EXPECT_STREQ(text, TestNetwork::kRouterAWanIp) << s.name;
        // The router is expected to keep the port, so the mapped port has to equal the one the
        // phone's socket was bound to.
        EXPECT_EQ(mapped.port, port) << s.name;
    }
}

// The direct channel's candidate keys, server name resolution, state word and
// set-up steps, and the proxy client's event queue.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/resource.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "p2p/tou/Proxy/P2PChannel.h"
#include "p2p/tou/Proxy/ProxyClientImpl.h"

namespace Talvo {
namespace Tou {
namespace {

using NATTraver::CandidateInfo;
// The worker count the proxy client gives its streams.
constexpr int kWorkers = static_cast<int>(PTCP_THREAD_DEFAULT_NUM);

std::vector<std::string> entries(const CandidateInfo& c)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < c.count; ++i) out.push_back(std::string(c.addrs[i].addr) + ":" + std::to_string(c.addrs[i].port));
    return out;
}

// The lowest descriptor number not in use.
int lowestFreeDescriptor()
{
    const int fd = ::dup(0);
    if (fd >= 0) ::close(fd);
    return fd;
}

}  // namespace

TEST(CP2PMessageParser, CandidateKeysIntoEntries)
{
    struct Row {
        KeyValueMap keys;
        std::vector<std::string> expected;
    } rows[] = {
        {{{"LocalAddr", "192.168.1.5,10.0.0.2:37777"}, {"PubAddr", "1.2.3.4:5000"}},
         {"192.168.1.5:37777", "10.0.0.2:37777", "1.2.3.4:5000"}},
        {{{"LocalAddr", "10.0.0.2:1"}, {"PortMapAddr", "5.6.7.8,5.6.7.9,5.6.7.10:9"}, {"PubAddr", "1.2.3.4:65535"}},
         {"10.0.0.2:1", "5.6.7.8:9", "5.6.7.9:9", "1.2.3.4:65535"}},
        // No ':' or no key: nothing; ports outside 0-65535 or not numbers: nothing.
        {{{"LocalAddr", "192.168.1.5"}, {"PubAddr", "1.2.3.4:70000"}}, {}},
        {{{"LocalAddr", "10.0.0.1:-1"}, {"PubAddr", "1.2.3.4:port"}}, {}},
        // Empty pieces (a device without private addresses) are not entries.
        {{{"LocalAddr", ":4000"}, {"PubAddr", "1.2.3.4:4000"}}, {"1.2.3.4:4000"}},
    };
    for (const Row& r : rows) {
        CandidateInfo c;
        CP2PMessageParser().msg2Addr(r.keys, c);
        EXPECT_EQ(entries(c), r.expected) << r.keys.begin()->second;
    }
}

TEST(CP2PMessageParser, CountsAreBounded)
{
    std::string many;
    for (int i = 0; i < 20; ++i) many += (i ? "," : "") + std::string("10.0.0.") + std::to_string(i);
    CandidateInfo c;
    CP2PMessageParser().msg2Addr({{"LocalAddr", many + ":80"}, {"PortMapAddr", many + ":81"}, {"PubAddr", many + ":82"}},
                                 c);
    ASSERT_EQ(c.count, NATTraver::kMaxCandidates);
    EXPECT_STREQ(c.addrs[11].addr, "10.0.0.11");
    EXPECT_EQ(c.addrs[12].port, 81u);
    EXPECT_EQ(c.addrs[14].port, 82u);
    // An address longer than the field is cut, not overflowed.
    CandidateInfo longOne{};
    CP2PMessageParser().string2Addr(std::string(300, '7') + ":1", longOne, 1);
    EXPECT_EQ(std::strlen(longOne.addrs[0].addr), sizeof longOne.addrs[0].addr - 1);
}

TEST(CP2PMessageParser, IdentifierBothWays)
{
    CandidateInfo c{};
    CP2PMessageParser().string2Ident("1 2 300", c);
    EXPECT_EQ(c.peerId[0], 1);
    EXPECT_EQ(c.peerId[1], 2);
    EXPECT_EQ(c.peerId[2], 300 & 0xFF);
    EXPECT_EQ(c.peerId[3], 0);
    CP2PMessageParser().string2Ident("9 8 7 6 5 4 3 2 1 0", c);
    EXPECT_EQ(c.peerId[7], 2);

    CandidateInfo local{};
    const uint8_t id[8] = {0, 1, 2, 3, 100, 200, 254, 7};
    std::memcpy(local.ownId, id, 8);
    local.count = 1;
    local.addrs[0].port = 16800;
    std::set<std::string> addresses;
    for (int i = 0; i < 13; ++i) addresses.insert("10.1.0." + std::to_string(10 + i));
    KeyValueMap keys;
    CP2PMessageParser().addr2Msg(local, addresses, keys, CP2PMessageParser::kMaxLocalAddresses);
    EXPECT_EQ(keys["Identify"], "0 1 2 3 100 200 254 7");
    EXPECT_EQ(keys["LocalAddr"],
              "10.1.0.10,10.1.0.11,10.1.0.12,10.1.0.13,10.1.0.14,10.1.0.15,10.1.0.16,10.1.0.17,10.1.0.18,10.1.0.19,"
              "10.1.0.20,10.1.0.21:16800");
    EXPECT_EQ(keys.count("PubAddr"), 0u);

    KeyValueMap relay;
    CP2PMessageParser().addr2MsgRelay(local, "", 0, "198.18.10.100", 40000, relay);
    EXPECT_EQ(relay, (KeyValueMap{{"Identify", "0 1 2 3 100 200 254 7"}, {"PubAddr", "198.18.10.100:40000"}}));
}

TEST(CP2PMessageParser, RelayAddresses)
{
    RelayAddrPort r;
    r.addr = "unchanged";
    EXPECT_EQ(CP2PMessageParser().string2RelayAddr("no-colon", r), -1);
    EXPECT_EQ(r.addr, "unchanged");
    EXPECT_EQ(CP2PMessageParser().string2RelayAddr("1.2.3.4:8801", r), 1);
    EXPECT_EQ(r.addr, "1.2.3.4");
    EXPECT_EQ(r.port, 8801u);
    // The address is taken; a port that is no number, or none from 0 to
    // 65535, counts as none read and leaves the port.
    EXPECT_EQ(CP2PMessageParser().string2RelayAddr("5.6.7.8:x", r), 0);
    EXPECT_EQ(r.addr, "5.6.7.8");
    EXPECT_EQ(CP2PMessageParser().string2RelayAddr("9.9.9.9:99999", r), 0);
    EXPECT_EQ(r.addr, "9.9.9.9");
    EXPECT_EQ(r.port, 8801u);
}

TEST(CDomainParse, AddressesAndNames)
{
    struct Row {
        const char* host;
        int result;
        const char* text;
    } rows[] = {
        {"198.18.10.100", 1, "198.18.10.100"},
        {"localhost", 1, "127.0.0.1"},
        {"", 0, nullptr},                        // not 255.255.255.255
        {"999.1.1.1", 0, nullptr},
        {"1.2.3", 1, "1.2.3"},                   // a form inet_addr takes, copied as it is
        {"12345678901234567890123456789", 0, nullptr},  // digits that do not fit 16 bytes
        {"::1", 0, nullptr},                     // IPv6 only
    };
    for (const Row& r : rows) {
        char out[CDomainParse::kAddressTextSize + 8];
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(CDomainParse::getDomainIP(r.host, 8800, out), r.result) << r.host;
        if (r.text != nullptr) {
            EXPECT_STREQ(out, r.text);
        } else {
            EXPECT_EQ(out[0], 'z') << r.host;  // left unchanged
        }
        EXPECT_EQ(out[CDomainParse::kAddressTextSize], 'z') << r.host;  // nothing past 16 bytes
    }
    EXPECT_EQ(CDomainParse::getDomainIP(nullptr, 1, nullptr), 0);
}

TEST(PrepareCheck, PortGuessingStaysInRange)
{
    struct Row {
        uint32_t port;
        bool guess;
        uint32_t end;
    } rows[] = {{5000, true, 5016}, {65530, true, 65535}, {65535, true, 65535}, {5000, false, 5000}};
    for (const Row& r : rows) {
        CandidateInfo peer{};
        peer.count = 2;
        peer.addrs[0].port = 1000;
        peer.addrs[1].port = r.port;
        const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        prepareCheck(peer, 9, 3000, id, r.guess);
        EXPECT_EQ(peer.addrs[0].endPort, 1000u);
        EXPECT_EQ(peer.addrs[1].startPort, r.port);
        EXPECT_EQ(peer.addrs[1].endPort, r.end) << r.port;
        EXPECT_EQ(peer.fd, 9u);
        EXPECT_EQ(peer.timeout, 3000u);
        EXPECT_EQ(peer.ownId[7], 8);
    }
}

TEST(CP2PChannel, StateWordAndFirstSteps)
{
    CP2PChannel channel("127.0.0.1", 37777, "CAM1", 0, kWorkers, 0);
    ASSERT_NE(channel.localPort(), 0);
    CandidateInfo local;
    EXPECT_EQ(channel.getCandidateAddr(local), 0);
    // Without a STUN configuration the channel waits.
    EXPECT_EQ(channel.dealInitTask(), 1);
    EXPECT_EQ(channel.getState(), ChannelStateWaitStun);
    // The configuration resets the state to 0 and lets the next tick find
    // the local candidate: the bound port on the wildcard address.
    channel.setStunConfig(NATTraver::StunConfigInfo());
    EXPECT_EQ(channel.getState(), ChannelStateInit);
    EXPECT_EQ(channel.dealInitTask(), 1);
    EXPECT_EQ(channel.getState(), ChannelStateStunSuccess);
    ASSERT_EQ(channel.getCandidateAddr(local), 1);
    EXPECT_EQ(entries(local), std::vector<std::string>{"0.0.0.0:" + std::to_string(channel.localPort())});
    // Waiting for candidates: the proxy client acts.
    channel.setState(ChannelStateWaitIce);
    EXPECT_EQ(channel.dealInitTask(), 0);
    // 12 is final.
    channel.setState(ChannelStateDisconnect);
    channel.setState(ChannelStateStunSuccess);
    EXPECT_EQ(channel.getState(), ChannelStateDisconnect);
    channel.setCandidateAddr(CandidateInfo{});
    EXPECT_EQ(channel.getState(), ChannelStateDisconnect);
}

TEST(CP2PChannel, ResendIntervalDoubles)
{
    CP2PChannel channel("127.0.0.1", 37777, "CAM1", 0, kWorkers, 0);
    Request request;
    request.operation = kChannelOperation;
    request.deviceId = "CAM1";
    const ServerInfo nowhere("127.0.0.1", 9, "u", "p");
    for (int expected : {100, 200, 400, 800}) {
        channel.sendRequest(nowhere, request, true);
        EXPECT_EQ(channel.resendInterval(), expected);
        EXPECT_EQ(channel.getChannelTime() - channel.getStartTime() >= static_cast<uint64_t>(expected), true);
    }
}

// A socket that cannot be made leaves the channel final at once, so that the
// proxy client releases its port at the first tick.
// A socket that cannot be made or bound is not checked at construction:
// the channel starts as any other and its later steps fail through the
// socket (or the 10-second limit ends it).
TEST(CP2PChannel, NoSocketIsNotCheckedAtConstruction)
{
    // One channel first: the sanitizers' first checks of these types need
    // descriptors of their own.
    delete new CP2PChannel("127.0.0.1", 37777, "CAM1", 0, kWorkers, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int free = lowestFreeDescriptor();
    ASSERT_GT(free, 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(free);  // no new descriptor fits
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto* channel = new CP2PChannel("127.0.0.1", 37777, "CAM1", 0, kWorkers, 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(channel->localPort(), 0);
    EXPECT_EQ(channel->getState(), ChannelStateInit);
    EXPECT_EQ(channel->dealInitTask(), 1);
    EXPECT_EQ(channel->getState(), ChannelStateWaitStun);
    delete channel;
}

namespace {
struct Recorder {
    std::vector<std::string> seen;
    void onEvent(unsigned short port, EventType type, const char* text)
    {
        seen.push_back(std::to_string(port) + "/" + std::to_string(type) + "/" + text);
    }
};
}  // namespace

// One event per operation: a later report overwrites an earlier one, so
// only the last report of a pass is sent, when the notifier goes; a type
// of 7 sends nothing.
TEST(CEventNotifier, SendsOnlyTheLastReport)
{
    Recorder r;
    const ProxyEventCallback callback(&Recorder::onEvent, &r);
    {
        CEventNotifier n(callback);
        n.set(5000, EventChannelTrouble, "nat resp timeout");
        n.set(5002, EventChannelUnvalid, "unvalid state:direct channel Conn Fail");
        EXPECT_TRUE(r.seen.empty());
    }
    EXPECT_EQ(r.seen, (std::vector<std::string>{"5002/4/unvalid state:direct channel Conn Fail"}));
    {
        CEventNotifier n(callback);
    }
    {
        CEventNotifier n(callback);
        n.set(5000, EventChannelTrouble, "nat resp timeout");
        n.set(5001, EventNone, "nothing");
    }
    EXPECT_EQ(r.seen.size(), 1u);
    const ProxyEventCallback none;
    CEventNotifier quiet(none);
    quiet.set(1, EventMapped, "add port sucess");
}

}  // namespace Tou
}  // namespace Talvo

// The direct channel from the phone to one device service behind a mapped
// port. One UDP socket serves the whole way: the candidate request to the P2P
// server (so the server sees the phone's public address of that very
// socket), the connectivity check against the device's addresses, and then
// the phony-TCP stream of its proxy channel.
//
// The channel is a passive state holder: the proxy client ticks it about every
// 10 ms (dealInitTask) and acts on its state whenever the tick returns 0.
//
//   0 init -> 3 local candidates known -> (proxy client sends them) 5 waiting
//   -> answer -> 6 check -> 7 ok / 8 failed (relay) -> 9 connecting
//   -> 10 connected / 11 failed; 12 final.
//
// Also here: the candidate keys of the P2P server protocol ("LocalAddr",
// "PortMapAddr", "PubAddr", "Identify") and the resolution of the server's
// host name.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/Component/ComPtr.h"
#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/StunPro/StunClient.h"
#include "p2p/tou/P2PSDK/P2PClient.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/Proxy/ProxyChannel.h"
#include "p2p/tou/Proxy/ProxyState.h"

namespace Talvo {
namespace Tou {

// Flags above the state byte of a channel's state word.
constexpr uint32_t kChannelStateMask = 0xFF;
constexpr uint32_t kFlagStunConfig = 1u << 31;       // STUN configuration present
constexpr uint32_t kFlagPeerCandidates = 1u << 30;   // the device's candidates arrived

// A channel's state word: the state in the low byte, flags above it. A value
// of 255 or more (as a signed number) is a flag and is OR-ed in; any other
// value, bit 31 alone included, replaces the state and keeps the flags,
// unless the state is the final one, which never changes.
class CStateWord {
public:
    explicit CStateWord(uint32_t finalState) : m_final(finalState) {}

    int state();
    uint32_t word();
    void set(uint32_t value);
    // ORs flag in, final state or not.
    void addFlag(uint32_t flag);

private:
    Infra::CMutex m_mutex;
    uint32_t m_word = 0;
    const uint32_t m_final;
};

// The address of a relay server or agent, with its token.
struct RelayAddrPort {
    std::string addr;
    std::string token;
    uint32_t port = 0;
};

// What a mapped port leads to.
struct MapPortStat {
    char deviceId[64];
    char peerAddr[64];
    uint16_t peerPort;
};

// Candidate records to the keys of the P2P server protocol and back.
class CP2PMessageParser {
public:
    static constexpr unsigned kMaxLocalAddresses = 12;
    static constexpr unsigned kMaxPublicAddresses = 2;

    // The device's candidates: "LocalAddr" (at most 12), "PortMapAddr" and
    // "PubAddr" (at most 2 each), then "Identify". Returns 1.
    int msg2Addr(const KeyValueMap& keys, NATTraver::CandidateInfo& out);
    // "a[,b...]:port" into entries (at most max from this call, 16 in all).
    // A text without ':' or with a port that is not a number from 0 to 65535
    // adds nothing. Returns 1.
    int string2Addr(const std::string& text, NATTraver::CandidateInfo& out, unsigned max);
    // Up to 8 decimal numbers into the peer identifier (low 8 bits each).
    int string2Ident(const std::string& text, NATTraver::CandidateInfo& out);
    // "Identify", "LocalAddr" (the first max addresses of the set, ':' and
    // entry 0's port) and, for more than one entry, "PubAddr" of entry 1.
    int addr2Msg(const NATTraver::CandidateInfo& local, const std::set<std::string>& localAddresses,
                 KeyValueMap& keys, unsigned max);
    // "Identify" and "PubAddr" = publicAddress:publicPort.
    int addr2MsgRelay(const NATTraver::CandidateInfo& local, const std::string& localAddress, int localPort,
                      const std::string& publicAddress, int publicPort, KeyValueMap& keys);
    // "address:port": 1 when both were read; -1 (record unchanged) without a
    // ':' or a port outside 0 to 65535.
    int string2RelayAddr(const std::string& text, RelayAddrPort& out);
    int string2RelayToken(const std::string& text, RelayAddrPort& out);

    // The identifier as eight decimal numbers joined by spaces.
    static std::string identText(const uint8_t* id);
};

class CDomainParse {
public:
    static constexpr unsigned kAddressTextSize = 16;

    // host as a dotted IPv4 text in out (16 bytes): a dotted address is
    // checked and copied, a name is resolved (its first result must be IPv4).
    // 1 on success; 0 for an empty host, a malformed address, a failed
    // resolution or an IPv6-only name (out unchanged).
    static int getDomainIP(const char* host, int port, char* out);
};

class CP2PChannel {
public:
    static constexpr uint64_t kSetupLimitMs = 10000;
    static constexpr int kFirstResendMs = 100;
    static constexpr uint32_t kCheckTimeoutMs = 3000;
    static constexpr uint32_t kGuessedPorts = 16;
    static constexpr int kCheckedSocketBuffer = 1048576;
    static constexpr int kMaxDatagramsPerTick = 64;

    CP2PChannel(const char* deviceAddress, uint16_t devicePort, const char* deviceId, int mtu, int threads,
                unsigned type);
    ~CP2PChannel();
    CP2PChannel(const CP2PChannel&) = delete;
    CP2PChannel& operator=(const CP2PChannel&) = delete;

    int getState();
    void setState(uint32_t state);
    int setStunConfig(const NATTraver::StunConfigInfo& config);
    void setPortGuesss(bool on) { m_portGuessing = on; }
    int getCandidateAddr(NATTraver::CandidateInfo& out);
    int setCandidateAddr(const NATTraver::CandidateInfo& peer);
    uint32_t getSeq() const { return m_seq; }
    void setSeq(uint32_t seq) { m_seq = seq; }
    bool sendRequest(const ServerInfo& server, Request& request, bool authenticate);
    bool getResponse(Response& out);
    uint64_t getChannelTime() const { return m_lastRequest + static_cast<uint64_t>(m_resendInterval); }
    void updateRtime();
    uint64_t getStartTime() const { return m_start; }
    void setUnAuthCnt() { ++m_unauthorized; }
    uint32_t getUnAuthCnt() const { return m_unauthorized; }
    // The per-tick step: 1 while the channel needs nothing, 0 when the proxy
    // client must act on the state.
    int dealInitTask();
    void processState();
    void heartbeat();
    bool longTimeTaskDeal(uint64_t now);
    void query(MapPortStat& out);
    const std::string& getDevId() const { return m_deviceId; }
    Memory::TSharedPtr<CProxyChannel> getProxyChannel() { return m_proxy; }
    // The bound port of the channel's socket (0 when the bind failed).
    uint16_t localPort() const { return m_localPort; }
    int resendInterval() const { return m_resendInterval; }

    int startStun();
    int startIce();
    int startConnect();
    void onIce(bool ok, const NATTraver::ConnectionInfo& info, void* user);

private:
    CStateWord m_word{ChannelStateDisconnect};
    Memory::TSharedPtr<NATTraver::Socket> m_socket;
    Memory::TSharedPtr<CProxyChannel> m_proxy;
    uint32_t m_seq = 0;
    std::string m_deviceId;
    Component::TComPtr<NATTraver::IICEAgent> m_ice;
    NATTraver::CandidateInfo m_local{};
    NATTraver::CandidateInfo m_peer{};
    NATTraver::ConnectionInfo m_result{};
    uint64_t m_start;
    uint64_t m_lastRequest = 0;
    int m_resendInterval = 0;
    Memory::TSharedPtr<CP2PChannelClient> m_client;
    uint32_t m_unauthorized = 0;
    bool m_portGuessing = false;
    uint16_t m_localPort = 0;
};

// The path of the candidate request ("/device/<id>/p2p-channel").
extern const char* const kChannelOperation;  // "p2p-channel"

// Readies the peer's candidates for a check from the socket fd: each entry
// tries its own port; with guessLast the last one (the public address, parsed
// last) also tries the 16 ports above, never past 65535.
void prepareCheck(NATTraver::CandidateInfo& peer, int fd, uint32_t timeoutMs, const uint8_t* ownId, bool guessLast);

// Copies text into a fixed field (cut, always terminated).
void copyField(char* out, size_t size, const std::string& text);

}  // namespace Tou
}  // namespace Talvo

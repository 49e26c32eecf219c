// The relay channel: when the direct check fails, the phone asks the P2P
// server for a relay server ("/online/relay"), the relay server for an agent
// and a token ("/relay/agent"), announces itself to the agent with the token
// from its own UDP socket ("/relay/start/<token>"), then sends the device a
// candidate request whose public address is the agent's ("p2p-channel"). The
// check and the phony-TCP stream then run through the agent.
//
//   0 -> 1 -> 2 -> 4 -> 5 -> 13 -> 14 -> 16 -> 17 -> 18 -> 20 -> 21
//
// Waiting states resend at a doubling interval (a 401 answer waits for it as
// well) and fail 10 s after creation; the stream must connect within 30 s.
// Every failure state becomes 23 (final) at the next tick.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/Component/ComPtr.h"
#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/tou/P2PSDK/P2PClient.h"
#include "p2p/tou/Proxy/P2PChannel.h"
#include "p2p/tou/Proxy/ProxyChannel.h"
#include "p2p/tou/Proxy/ProxyP2PClient.h"

namespace Talvo {
namespace Tou {

// The relay channel's states without a display name.
constexpr uint32_t kRelayStateWaitStart = 13;       // waiting for the agent's start answer
constexpr uint32_t kRelayStateSendCandidates = 14;  // send the candidate request to the device

// The streams a relay channel carries ("Type" key).
enum RelayStreamType {
    RelayStreamNone = 0,
    RelayStreamAudio = 1,
    // any other value: video
};

class CRelayChannel {
public:
    static constexpr uint64_t kSetupLimitMs = 10000;
    static constexpr uint64_t kConnectLimitMs = 30000;
    static constexpr int kFirstResendMs = 100;
    static constexpr uint32_t kCheckTimeoutMs = 6000;

    CRelayChannel(const ServerInfo& p2pServer, const MapPortStat& port, int mtu, int threads, unsigned type);
    ~CRelayChannel();
    CRelayChannel(const CRelayChannel&) = delete;
    CRelayChannel& operator=(const CRelayChannel&) = delete;

    int getState();
    void setState(uint32_t state);
    void heartbeat(uint64_t now);
    bool longTimeTaskDeal(uint64_t now);
    void query(MapPortStat& out);
    const std::string& getDevId() const { return m_deviceId; }
    Memory::TSharedPtr<CProxyChannel> getProxyChannel() { return m_proxy; }
    int getCandidateAddr(NATTraver::CandidateInfo& out);
    void setRelayAgentInfo(const RelayAddrPort& agent);
    void onRelayResponse(const Response& response);
    void dealP2PMessage();
    int startIce();
    void onIce(bool ok, const NATTraver::ConnectionInfo& info, void* user);
    int startConnect();

    const RelayAddrPort& agent() const { return m_agent; }
    const RelayAddrPort& relayServer() const { return m_relay; }
    int resendInterval() const { return m_resendInterval; }
    // Requests sent so far (all steps, resends included).
    int requestsSent() const { return m_requestsSent; }

private:
    // Sends one step's request through the server client (or, with
    // channelClient, through the channel socket) and notes it as pending.
    void sendStep(const char* path, Request& request, bool channelClient, const ServerInfo& to);
    // A waiting state: back to resendState when the resend interval has
    // passed, failedState 10 s after the channel's start.
    void awaitAnswer(uint64_t now, uint32_t resendState, uint32_t failedState, const char* timeoutText);
    void stepSucceeded();

    ServerInfo m_server;
    Memory::TSharedPtr<CP2PClient> m_serverClient;
    CStateWord m_word{RelayChannelStateDisconnect};
    uint32_t m_seq = 0;
    RelayAddrPort m_relay;
    Component::TComPtr<NATTraver::IICEAgent> m_ice;
    RelayAddrPort m_clientAddress;
    RelayAddrPort m_agent;
    Memory::TSharedPtr<NATTraver::Socket> m_socket;
    Memory::TSharedPtr<CProxyChannel> m_proxy;
    std::string m_deviceId;
    NATTraver::CandidateInfo m_local{};
    NATTraver::CandidateInfo m_peer{};
    NATTraver::ConnectionInfo m_result{};
    uint16_t m_devicePort = 0;
    uint64_t m_start;
    uint64_t m_nextRequest;
    std::map<uint32_t, const char*> m_pending;
    Memory::TSharedPtr<CP2PChannelClient> m_channelClient;
    int m_resendInterval = 0;
    unsigned m_type;
    int m_requestsSent = 0;
};

}  // namespace Tou
}  // namespace Talvo

// The ICE agent component ("ICEAgent"): finds a working UDP path between the
// phone's socket and one of the peer's candidate addresses.
//
// For every (address, port) a CICESession runs a three-way handshake of STUN
// messages (SYN, SYN-ACK, ACK; see StunPro/SCLink.h). The first session that
// completes wins. Each message proves its sender by the sender's 8-byte
// identifier, learnt through the P2P server; answers (SYN-ACK, ACK) are taken
// only when they carry the transaction id of a SYN or SYN-ACK this agent sent.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Component/ComPtr.h"
#include "base/Component/Component.h"
#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Address.h"
#include "p2p/nattraver/Net/NATEventDriver.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/StunPro/SCLink.h"
#include "p2p/nattraver/StunPro/StunMsg.h"

namespace Talvo {
namespace NATTraver {

constexpr unsigned kMaxCandidates = 16;

struct CandidateAddr {
    char addr[128];      // dotted IPv4 text
    uint32_t port;
    uint32_t startPort;  // first port of the range to try
    uint32_t endPort;    // last port of the range
};
static_assert(sizeof(CandidateAddr) == 140, "CandidateAddr layout");

struct CandidateInfo {
    uint32_t fd;
    uint8_t ownId[kIceIdSize];
    uint8_t peerId[kIceIdSize];
    uint32_t timeout;  // ms of the check
    CandidateAddr addrs[kMaxCandidates];
    uint32_t count;
};
static_assert(sizeof(CandidateInfo) == 2268, "CandidateInfo layout");

struct ConnectionInfo {
    char localAddr[128];  // the phone's address as the peer addressed it
    uint32_t localPort;
    char peerAddr[128];   // where the peer's messages came from
    uint32_t peerPort;
};
static_assert(sizeof(ConnectionInfo) == 264, "ConnectionInfo layout");

using ConnInfoHandler = Infra::TFunction3<void, bool, const ConnectionInfo&, void*>;

enum IceAgentState {
    IceAgentIdle = 0,
    IceAgentChecking = 1,
    IceAgentSucceeded = 6,
    IceAgentDone = 8,
    IceAgentAllGone = 9,
};

enum IceSessionState {
    IceSessionCreated = 0,
    IceSessionSynSent = 2,
    IceSessionSynReceived = 3,
    IceSessionSynAckReceived = 4,
    IceSessionAckReceived = 5,
    IceSessionConnected = 6,
    IceSessionTimedOut = 7,
    IceSessionFinished = 8,
    IceSessionSendFailed = 9,
};

class IICEAgent : public Component::IUnknown {
public:
    static const char* iid() { return "ICEAgent"; }

    // n random bytes, each 0 to 254 (peers print them as decimal numbers).
    // 0 when n < 8, else 1.
    static int generateID(uint8_t* buffer, unsigned n);

    virtual int setConfig(const CandidateInfo& info) = 0;
    virtual int setConnInfoHandler(const ConnInfoHandler& handler, void* userData) = 0;
    virtual int startConnectCheck() = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IICEAgent* create(const Infra::flex_string& name1, const Infra::flex_string& name2) = 0;
    };
};

class CICESession {
public:
    static constexpr int kFirstInterval = 100;
    static constexpr int kSpreadMs = 40;  // first SYNs spread by index
    static constexpr int kAckBurst = 5;

    CICESession(const char* peerAddress, uint16_t peerPort, uint32_t index, Memory::TSharedPtr<Socket>& socket,
                Memory::TSharedPtr<CSCLink>& link, uint32_t timeOut, const uint8_t* ownId, const uint8_t* peerId);

    bool heartbeat(unsigned long long now);
    // The message's transaction id was already checked by the agent.
    void onMessage(CStunMSG& msg, const Address& from);
    void notifyFinish(uint32_t index);

    int getState() const { return m_state; }
    uint32_t index() const { return m_index; }
    const char* getRemoteIp(char* buffer, unsigned len) const { return m_peer.getIP(buffer, len); }
    std::string remoteIp() const { return m_peer.ipText(); }
    void getConnInfo(ConnectionInfo& out) const;

private:
    void sendSynMessage();
    void sendSynAckMessage();
    void sendAckMessage();

    Address m_peer;
    Address m_own;
    uint8_t m_transactionId[kStunTransactionIdSize] = {};
    uint32_t m_index;
    int m_state = IceSessionCreated;
    Memory::TSharedPtr<Socket> m_socket;
    Memory::TSharedPtr<CSCLink> m_link;
    long long m_created;
    long long m_lastSend;
    long long m_timeout;
    int m_interval = kFirstInterval;
};

class CICEAgent : public IICEAgent {
public:
    static constexpr uint32_t kMaxTimeoutMs = 10000;
    static constexpr int kWaitStepMs = 100;

    CICEAgent();
    ~CICEAgent() override;

    void destroy() override;
    Infra::CVersion getVersion() override;
    int setConfig(const CandidateInfo& info) override;
    int setConnInfoHandler(const ConnInfoHandler& handler, void* userData) override;
    int startConnectCheck() override;

    // Driver thread, every 10 ms; false detaches it.
    bool heartbeat(unsigned long long now);
    int state();

    // The ports tried for one candidate after its first port, in random order
    // (the phone's own address with the agent's own port left out). -1 for a
    // range that ends before it starts.
    int detectLocal(std::vector<int>& ports, const CandidateAddr& candidate);

    class CFactory : public IICEAgent::IFactory {
    public:
        const char* clsid() override { return Component::ClassID::local.name(); }
        IICEAgent* create(const Infra::flex_string& name1, const Infra::flex_string& name2) override;
    };

private:
    void setState(int s);
    void iceCheck(unsigned long long now);
    void recvMessage();
    void addSession(const char* address, uint16_t port);

    CandidateInfo m_config{};
    Memory::TSharedPtr<Socket> m_socket;
    ConnInfoHandler m_handler;
    void* m_userData = nullptr;
    ConnectionInfo m_result{};
    int m_state = IceAgentIdle;
    Infra::CMutex m_mutex;
    std::map<uint32_t, Memory::TSharedPtr<CICESession>> m_sessions;
    uint32_t m_nextIndex = 0;
    Memory::TSharedPtr<CSCLink> m_link;
    std::set<std::string> m_knownPeers;
    CNATEventDriver m_driver;
};

// Registers the "ICEAgent" factory the first time it is called; it is
// unregistered at process exit.
void initICEAgentComponentLibrary();

}  // namespace NATTraver
}  // namespace Talvo

// The proxy side's hold on the P2P library's server endpoint: creates the
// endpoint for its role, keeps the endpoint's connection state, queues the
// answers it delivers and asks whether the server or a device is online.
//
// The proxy client and each relay channel own one, in mode 1 (client role).
// Mode 0 refuses every request and reports nothing online. Requests that a
// server forwards reach only a device endpoint; a client drops them, and both
// queues are bounded so that a chatty server cannot grow them without end.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/tou/P2PSDK/P2PClient.h"
#include "p2p/tou/P2PSDK/P2PDevice.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/Proxy/ProxyState.h"

namespace Talvo {
namespace Tou {

enum P2PMode {
    P2PModeDisabled = 0,
    P2PModeClient = 1,
};

// A sent request: when and for whom.
struct P2PSequence {
    uint64_t sentMs = 0;
    uint16_t tag = 0;
};

class CP2PClient : public INotify {
public:
    // Longest queues; the oldest entry goes first when one is full. Queues
    // without a bound grew with every message the server or a peer sent that
    // nobody took out (the memory of the process at the mercy of the network).
    static constexpr size_t kMaxQueued = 256;
    static constexpr int kDestroyWaitStepMs = 10;
    static constexpr int kDestroyWaitSteps = 6000;

    explicit CP2PClient(int mode);
    ~CP2PClient() override;
    CP2PClient(const CP2PClient&) = delete;
    CP2PClient& operator=(const CP2PClient&) = delete;

    // Copies the server record and creates the endpoint (a device endpoint
    // with a device id, else a client endpoint). Always true.
    bool setConfig(const ServerInfo& server, const char* deviceId);
    int getState();
    // False in mode 0 or outside state 6; otherwise sent and remembered.
    bool sendRequest(uint16_t tag, Request& request);
    // The oldest queued answer; false (out untouched) when there is none.
    bool getResponse(Response& out);
    void delSeq(uint32_t seq);
    bool isServerOnline(unsigned timeoutMs);
    bool isDeviceOnline(const char* deviceId, unsigned timeoutMs);

    void onEvent(P2PSDKEventType event) override;
    void onRequest(const Request& request) override;
    void onResponse(const Response& response) override;

    size_t queuedRequests();
    size_t pendingSequences() const { return m_sequences.size(); }

private:
    const int m_mode;
    Infra::CMutex m_stateMutex;
    int m_state = P2PStateInit;
    Memory::TSharedPtr<IP2PDevice> m_device;
    Memory::TSharedPtr<IP2PClient> m_client;
    ServerInfo m_server;
    Infra::CMutex m_requestMutex;
    std::deque<Request> m_requests;
    Infra::CMutex m_responseMutex;
    std::deque<Response> m_responses;
    std::map<uint32_t, P2PSequence> m_sequences;  // driver thread only
    Infra::CMutex m_destroyedMutex;
    bool m_destroyed = false;
};

}  // namespace Tou
}  // namespace Talvo

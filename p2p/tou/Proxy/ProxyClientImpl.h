// The engine behind the proxy client functions: for every mapped local port
// a listening TCP socket on 127.0.0.1, the mapping to a device (id, device-side
// address and port) and the channel that carries the port's connections,
// first a direct channel and, when its check fails, a relay channel.
//
// A private "Proxy Event Driver" thread polls the listening sockets (accepts
// become sessions of the port's proxy channel) and runs the heartbeat every
// 10 ms: it drives each direct channel through its set-up, sends its candidate
// request and resends it, starts the relay flow, keeps connected channels
// alive and releases the ports whose channels ended.
//
// Events reach the callback in the order they happened, after the operation
// that produced them has released its locks (so a callback may call the
// client, except to destroy it).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/Thread.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Reactor.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/StunPro/StunClient.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/Proxy/P2PChannel.h"
#include "p2p/tou/Proxy/ProxyP2PClient.h"
#include "p2p/tou/Proxy/RelayChannel.h"

namespace Talvo {
namespace Tou {

enum EventType {
    EventMapFailed = 0,      // "bind socket fail", "repeat local port", "listen socket fail"
    EventMapped = 1,         // "add port sucess"
    EventChannelTrouble = 3, // "nat resp timeout", "ice check fail, start relay flow"
    EventChannelUnvalid = 4, // "unvalid state:" + the state's name
    EventChannelRelease = 6, // "p2p channel release", "relay channel release"
    EventNone = 7,
};

// (local port, event, text)
using ProxyEventCallback = Infra::TFunction3<void, unsigned short, EventType, const char*>;

// The channel state of a local port.
enum PortChannelState {
    PortChannelConnecting = 0,
    PortChannelConnected = 1,
    PortChannelNone = 2,          // never mapped, or released
    PortChannelUnauthorized = 3,  // the server answered 401 three times or more
};

// Holds the one event of an operation (an addPort, a heartbeat pass) and
// sends it when it goes out of scope. A later report overwrites an earlier
// one, so of the reports made in one pass only the last is sent; nothing is
// sent while the type is EventNone.
class CEventNotifier {
public:
    explicit CEventNotifier(const ProxyEventCallback& callback) : m_callback(callback) {}
    ~CEventNotifier();
    CEventNotifier(const CEventNotifier&) = delete;
    CEventNotifier& operator=(const CEventNotifier&) = delete;

    void set(uint16_t port, EventType type, const std::string& text);

private:
    const ProxyEventCallback& m_callback;
    uint16_t m_port = 65535;
    EventType m_type = EventNone;
    std::string m_text;
};

class CProxyEventDriver : public Infra::CThread {
public:
    static constexpr int kPeriodMs = 10;
    static constexpr int kStartWaitMs = 100;

    // Starts the thread; pass runs after every poll.
    CProxyEventDriver(const Infra::TFunction0<void>& pass, int count);
    ~CProxyEventDriver() override;

    // The reactor, made on first use for this thread.
    Memory::TSharedPtr<NATTraver::IReactorImp> getRactor();
    // Registration from any thread: handed to the driver thread, which does
    // it, in order, before its next poll (so the reactor is used by that
    // thread alone, and no table lock is ever held with the driver's).
    void registFd(int fd, const NATTraver::ReactorHandler& handler);
    void unregistFd(int fd);
    void stop();

    void threadProc() override;

private:
    void applyPending();

    Infra::CMutex m_mutex;  // the reactors
    std::vector<Memory::TSharedPtr<NATTraver::IReactorImp>> m_reactors;
    Infra::TFunction0<void> m_pass;
    Infra::CMutex m_pendingMutex;
    std::vector<std::pair<int, NATTraver::ReactorHandler>> m_pending;  // empty handler: unregister
};

class CProxyClientImpl {
public:
    static constexpr const char* kListenAddress = "127.0.0.1";
    static constexpr const char* kDefaultUserName = "P2PClient";
    static constexpr uint64_t kLongTaskPeriodMs = 1000;
    static constexpr uint64_t kAnswerLimitMs = 10000;
    static constexpr unsigned kStateQueryMs = 3000;
    static constexpr uint32_t kUnauthorizedLimit = 3;
    // Settings of every channel: the session MTU (0: the channel's default),
    // port guessing in the direct check, the streams' worker count.
    static constexpr int kMtu = 0;
    static constexpr bool kPortGuessing = true;
    static constexpr int kWorkers = static_cast<int>(PTCP_THREAD_DEFAULT_NUM);

    CProxyClientImpl(const char* server, uint16_t port, const char* password, const ProxyEventCallback& callback,
                     const char* clientName);
    // Stops the driver thread and releases every port.
    ~CProxyClientImpl();
    CProxyClientImpl(const CProxyClientImpl&) = delete;
    CProxyClientImpl& operator=(const CProxyClientImpl&) = delete;

    bool addPort(const char* deviceId, uint16_t devicePort, uint16_t& localPort);
    bool addPort(const char* deviceId, const char* deviceAddress, uint16_t devicePort, uint16_t& localPort);
    bool deletePort(uint16_t localPort);
    int query(uint16_t localPort, Memory::TSharedPtr<CP2PChannel>& out);
    int query(uint16_t localPort, Memory::TSharedPtr<CRelayChannel>& out);
    int query(uint16_t localPort, MapPortStat& out);
    int getState();
    int getState(const char* deviceId);

    const ServerInfo& serverInfo() const { return m_serverInfo; }

private:
    struct Mapping {
        std::string deviceId;
        std::string address;
        uint16_t port = 0;
    };
    using P2PChannelPtr = Memory::TSharedPtr<CP2PChannel>;
    using RelayChannelPtr = Memory::TSharedPtr<CRelayChannel>;

    void heartbeat();
    void longTimeTaskDeal(uint64_t now);
    void dealP2PMessage(P2PChannelPtr& channel);
    void onP2PResponse(const Response& response, P2PChannelPtr& channel);
    void onChannelStateStunSucess(uint16_t port, P2PChannelPtr& channel, CEventNotifier& notifier);
    void onChannelStateIceWaitConfig(uint16_t port, P2PChannelPtr& channel, CEventNotifier& notifier);
    void onChannelStateRelayFlowStart(uint16_t port, P2PChannelPtr& channel, CEventNotifier& notifier);
    void onChannelStateUnvalid(uint16_t port, P2PChannelPtr& channel, CEventNotifier& notifier, int state);
    // Takes the table locks the caller does not hold.
    void release(uint16_t localPort, bool p2pLockHeld, bool relayLockHeld);
    bool onAccept(int fd);

    Memory::TSharedPtr<CP2PClient> m_p2pClient;
    ServerInfo m_serverInfo;
    NATTraver::StunConfigInfo m_stunConfig;
    // Lock order: m_p2pMutex before m_relayMutex, both before m_listenMutex
    // and m_mappingMutex; a thread holding a later one never takes an
    // earlier one.
    Infra::CMutex m_p2pMutex;
    std::map<uint16_t, P2PChannelPtr> m_p2pChannels;
    Infra::CMutex m_relayMutex;
    std::map<uint16_t, RelayChannelPtr> m_relayChannels;
    Infra::CMutex m_listenMutex;
    std::map<uint16_t, Memory::TSharedPtr<NATTraver::Socket>> m_listenSockets;
    std::map<int, uint16_t> m_listenPorts;
    Infra::CMutex m_mappingMutex;
    std::map<uint16_t, Mapping> m_mappings;
    uint64_t m_lastLongTask = 0;
    std::set<std::string> m_localAddresses;
    ProxyEventCallback m_callback;
    Memory::TSharedPtr<CProxyEventDriver> m_driver;
};

}  // namespace Tou
}  // namespace Talvo

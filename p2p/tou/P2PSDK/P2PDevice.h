// The device role of the P2P library: registers a device id with the P2P
// servers, keeps the registration alive with heartbeats and hands the
// requests the server forwards to its owner.
//
//   state 0 idle → start → 1 finding the server ("/online/p2psrv/<id>", "DS")
//   → 2 setting up ("/setup/device/<id>" from the poller's socket) → 200 → 3
//   registered: one heartbeat, or three 1 s apart while unanswered, then 20 s
//   of rest; 75 s without an answer (or a failed answer) → 1 again.
#pragma once

#include <atomic>
#include <string>

#include "base/Infra3/Mutex.h"
#include "p2p/tou/P2PSDK/MsgFilter.h"
#include "p2p/tou/P2PSDK/P2PClient.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/P2PSDK/UdpClient.h"

namespace Talvo {
namespace Tou {

enum P2PDeviceState {
    P2PDeviceIdle = 0,
    P2PDeviceFinding = 1,
    P2PDeviceSettingUp = 2,
    P2PDeviceRegistered = 3,
};

class IP2PDevice {
public:
    // Switches the method names to "QXGET"/"QXPOST" for the process; null for
    // a null argument or a device id outside [A-Za-z0-9_-]{1,63}.
    static IP2PDevice* create(const char* deviceId, INotify* owner);

    virtual void destroy() = 0;
    virtual bool start(const ServerInfo& server) = 0;
    virtual bool stop() = 0;
    virtual bool isWoring() = 0;
    virtual bool sendResponse(Response& response) = 0;

protected:
    virtual ~IP2PDevice() = default;
};

class CP2PDeviceImpl : public IP2PDevice, public IUdpClientNotify {
public:
    static constexpr int kQueryBudgetMs = 3000;
    static constexpr int kRetrySeconds = 10;
    static constexpr int kHeartbeatPauseSeconds = 20;
    static constexpr int kHeartbeatRetrySeconds = 1;
    static constexpr int kHeartbeatRetries = 2;  // extra heartbeats while unanswered
    static constexpr long kDisconnectSeconds = 75;

    CP2PDeviceImpl(const char* deviceId, INotify* owner);

    void destroy() override;
    bool start(const ServerInfo& server) override;
    bool stop() override;
    bool isWoring() override;
    bool sendResponse(Response& response) override;

    void onPacket() override;
    void onClose() override;
    void onTimer() override;

    int state();
    // The owner answered request cseq itself, with text sent from socket (a
    // channel socket, so that the server sees that socket's address): a
    // repeat of the request gets the same text again from the same socket.
    void cacheResponse(int cseq, const std::string& text, const Memory::TSharedPtr<NATTraver::Socket>& socket);
    // The device server's address as the P2P server gave it.
    NATTraver::Address deviceServer();
    // The local port of the poller's socket (the registered one).
    uint16_t localPort();
    // Heartbeats sent since creation.
    int heartbeatsSent() const { return m_heartbeatsSent; }
    // The last heartbeat's answer has been read (true before the first).
    bool heartbeatAnswered() const { return m_answered; }
    // The poller has taken every timer due at the P2P clock's present
    // reading and waits for a later one.
    bool timerAhead();

protected:
    ~CP2PDeviceImpl() override;

private:
    void setState(int s);
    int getServer();
    int doSetup();
    void sendHeatbeat();
    void heartbeatStep();
    void handleRequest(const HTTP_REC& rec, const NATTraver::Address& from);
    HttpReqPars query(const std::string& path);

    std::string m_deviceId;
    ServerInfo m_server;
    INotify* m_owner;
    CUdpClient* m_poller;
    Infra::CMutex m_mutex;  // state, requests, server and device server
    int m_state = P2PDeviceIdle;
    bool m_startRequest = false;
    bool m_stopRequest = false;
    std::string m_dsHost;
    int m_dsPort = 0;
    long m_lastAnswer = 0;
    std::atomic<bool> m_answered{true};
    std::atomic<int> m_heartbeatsSent{0};
    // Each endpoint counts its own heartbeat retries: one count for the whole
    // process let one endpoint's cycle skip another's heartbeats.
    int m_retries = 0;
    CMsgFilter m_filter;
};

}  // namespace Tou
}  // namespace Talvo

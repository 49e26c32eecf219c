// The client-side endpoints of the P2P server protocol.
//
// IP2PClient (CP2PClientImpl): the phone's endpoint towards its P2P server,
// with blocking online checks and requests whose responses reach the owner
// through INotify on the "udp client" thread. CP2PChannelClient: the same
// request/response machinery on a socket that belongs to a channel, whose
// responses wait in a queue.
//
// A response is taken only from the server the request with its CSeq was
// sent to and only while that CSeq is pending (a 100 keeps it pending, any
// other status ends it); everything else is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Address.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/P2PSDK/UdpClient.h"

namespace Talvo {
namespace Tou {

enum P2PSDKEventType {
    P2PEventDestroyed = 0,
    P2PEventRegistered = 1,
    P2PEventOffline = 2,
    P2PEventUnauthorized = 3,
    P2PEventForbidden = 4,
};

class INotify {
public:
    virtual ~INotify() = default;
    virtual void onEvent(P2PSDKEventType event) = 0;
    virtual void onRequest(const Request& request) = 0;
    virtual void onResponse(const Response& response) = 0;
};

// The request side shared by both endpoints: builds and sends requests,
// remembers which CSeq went to which server, and accepts only matching
// responses. Learns the server's clock from 401 answers.
class CP2PRequester {
public:
    // Pending CSeqs are forgotten this long after their last send.
    static constexpr uint64_t kPendingLifetimeMs = 60000;

    // False for a refused device id, a message that cannot be built or a
    // failed send. A CSeq of 0 is replaced by a fresh one, written back.
    bool send(NATTraver::Socket& socket, const ServerInfo& server, Request& request, bool authenticate);
    // Parses a datagram from `from`; true and the response when it answers a
    // pending request of that server.
    bool accept(const char* data, int length, const NATTraver::Address& from, Response& out);
    // The phone's clock minus the server's, in seconds.
    int timeOffset() const;

private:
    mutable Infra::CMutex m_mutex;
    int m_timeOffset = 0;
    struct Pending {
        NATTraver::Address server;
        uint64_t sentMs;
    };
    std::map<int, Pending> m_pending;
};

class IP2PClient {
public:
    // Switches the method names to "QXGET"/"QXPOST" for the process; null
    // when owner is null.
    static IP2PClient* create(INotify* owner);

    virtual void destroy() = 0;
    virtual bool isServerOnline(const ServerInfo& server, int timeoutMs) = 0;
    virtual bool isDeviceOnline(const ServerInfo& server, const char* deviceId, int timeoutMs) = 0;
    virtual bool sendRequest(const ServerInfo& server, Request& request, bool authenticate) = 0;

protected:
    virtual ~IP2PClient() = default;
};

class CP2PClientImpl : public IP2PClient, public IUdpClientNotify {
public:
    explicit CP2PClientImpl(INotify* owner);

    void destroy() override;
    bool isServerOnline(const ServerInfo& server, int timeoutMs) override;
    bool isDeviceOnline(const ServerInfo& server, const char* deviceId, int timeoutMs) override;
    bool sendRequest(const ServerInfo& server, Request& request, bool authenticate) override;

    void onPacket() override;
    void onClose() override;

    int timeOffset() const { return m_requester.timeOffset(); }

protected:
    ~CP2PClientImpl() override;

private:
    INotify* m_owner;
    CUdpClient* m_poller;
    CP2PRequester m_requester;
};

class CP2PChannelClient {
public:
    explicit CP2PChannelClient(Memory::TSharedPtr<NATTraver::Socket>& socket);

    bool sendRequest(const ServerInfo& server, Request& request, bool authenticate);
    // Reads at most one waiting datagram: 1 when one was read (whether or not
    // it was a matching answer), 0 when none was waiting.
    int onPacket();
    // True and the oldest queued response; false when the queue is empty.
    bool getResponse(Response& out);

    int timeOffset() const { return m_requester.timeOffset(); }

private:
    Memory::TSharedPtr<NATTraver::Socket> m_socket;
    CP2PRequester m_requester;
    Infra::CMutex m_mutex;
    std::deque<Response> m_queue;
};

}  // namespace Tou
}  // namespace Talvo

/*
 * Passes requests out through a P2P endpoint and holds what comes back until the owner asks for
 * it. setConfig must run first, since it creates the endpoint and sets the state that sendRequest
 * and isDeviceOnline check. The endpoint then calls back through onEvent, onRequest and
 * onResponse, which only update the state or fill a queue, and getResponse empties the answers by
 * polling. State, each queue and the destroyed flag have separate mutexes, none held while another
 * is taken.
 */
#include "p2p/tou/Proxy/ProxyP2PClient.h"

#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

namespace {

// The endpoints are released through their own destroy operation.
template <typename T>
struct P2PDeleter {
    void operator()(T* p) const
    {
        if (p != nullptr) p->destroy();
    }
};

template <typename T>
void pushBounded(std::deque<T>& queue, const T& item, size_t limit)
{
    // Makes room before the push, so with a limit of 256 the 257th item drops the first and the
    // size stays 256. The limit must be at least 1.
    if (queue.size() >= limit) queue.pop_front();
    queue.push_back(item);
}

}  // namespace

CP2PClient::CP2PClient(int mode) : m_mode(mode) {}

CP2PClient::~CP2PClient()
{
    // Without an endpoint (its creation failed) no end is ever reported:
    // waiting for one held the owner's thread for the whole 60 s.
    const bool hadEndpoint = m_device || m_client;
    // Dropping the pointer runs P2PDeleter, which asks the endpoint to destroy itself. The
    // endpoint was given this object for its callbacks, so the destructor stays until onEvent
    // reports the end, or for 6000 steps of 10 ms.
    m_device.reset();
    m_client.reset();
    for (int i = 0; hadEndpoint && i < kDestroyWaitSteps; ++i) {
        {
            // Held for the check alone: onEvent needs this mutex to set the flag while the loop
            // sleeps.
            Infra::CGuard guard(m_destroyedMutex);
            if (m_destroyed) break;
        }
        Infra::CThread::sleep(kDestroyWaitStepMs);
    }
    TOU_LOG(ProxyLogLevelInfo, "CP2PClient::~CP2PClient() this:[%p]!\n", static_cast<void*>(this));
}

bool CP2PClient::setConfig(const ServerInfo& server, const char* deviceId)
{
    m_server = server;
    if (deviceId != nullptr) {
        if (!m_device) {
            IP2PDevice* device = IP2PDevice::create(deviceId, this);
            if (device != nullptr) m_device = Memory::TSharedPtr<IP2PDevice>(device, P2PDeleter<IP2PDevice>());
        }
    } else if (!m_client) {
        IP2PClient* client = IP2PClient::create(this);
        if (client != nullptr) m_client = Memory::TSharedPtr<IP2PClient>(client, P2PDeleter<IP2PClient>());
    }
    Infra::CGuard guard(m_stateMutex);
    // A client may send at once; any other mode stays in the config state until a registered event
    // arrives.
    m_state = m_mode == P2PModeClient ? P2PStateOnline : P2PStateConfig;
    return true;
}

int CP2PClient::getState()
{
    Infra::CGuard guard(m_stateMutex);
    return m_state;
}

bool CP2PClient::sendRequest(uint16_t tag, Request& request)
{
    if (m_mode == P2PModeDisabled || getState() != P2PStateOnline || !m_client) return false;
    // A request the endpoint could not send is reported as not sent (true
    // would tell the caller it is on its way).
    if (!m_client->sendRequest(m_server, request, true)) return false;
    // Stays in the map until delSeq removes it; a repeated sequence number overwrites the earlier
    // entry.
    m_sequences[static_cast<uint32_t>(request.cseq)] = P2PSequence{Infra::CTime::getCurrentMilliSecond(), tag};
    return true;
}

bool CP2PClient::getResponse(Response& out)
{
    Infra::CGuard guard(m_responseMutex);
    if (m_responses.empty()) return false;
    out = std::move(m_responses.front());
    m_responses.pop_front();
    return true;
}

void CP2PClient::delSeq(uint32_t seq) { m_sequences.erase(seq); }

bool CP2PClient::isServerOnline(unsigned timeoutMs)
{
    // Unlike isDeviceOnline, this does not need the online state, so the server can be asked about
    // while requests are refused.
    if (m_mode == P2PModeDisabled || !m_client) return false;
    return m_client->isServerOnline(m_server, static_cast<int>(timeoutMs));
}

bool CP2PClient::isDeviceOnline(const char* deviceId, unsigned timeoutMs)
{
    if (m_mode == P2PModeDisabled || getState() != P2PStateOnline || !m_client) return false;
    return m_client->isDeviceOnline(m_server, deviceId, static_cast<int>(timeoutMs));
}

void CP2PClient::onEvent(P2PSDKEventType event)
{
    if (event == P2PEventDestroyed) {
        TOU_LOG(ProxyLogLevelInfo, "p2p client event destory! this[%p]\n", static_cast<void*>(this));
        Infra::CGuard guard(m_destroyedMutex);
        m_destroyed = true;
        return;
    }
    int state;
    switch (event) {
        case P2PEventRegistered: state = P2PStateOnline; break;
        case P2PEventOffline: state = P2PStateOffLine; break;
        case P2PEventUnauthorized: state = P2PStateUnauthorized; break;
        case P2PEventForbidden: state = P2PStateForbidden; break;
        // Any other event drops the state to init, which stops requests until the next registered
        // event.
        default: state = P2PStateInit; break;
    }
    Infra::CGuard guard(m_stateMutex);
    m_state = state;
}

void CP2PClient::onRequest(const Request& request)
{
    // Only a device answers forwarded requests; a client has no reader for them.
    if (m_mode == P2PModeClient) return;
    Infra::CGuard guard(m_requestMutex);
    pushBounded(m_requests, request, kMaxQueued);
}

void CP2PClient::onResponse(const Response& response)
{
    Infra::CGuard guard(m_responseMutex);
    pushBounded(m_responses, response, kMaxQueued);
}

size_t CP2PClient::queuedRequests()
{
    Infra::CGuard guard(m_requestMutex);
    return m_requests.size();
}

}  // namespace Tou
}  // namespace Talvo

/*
 * Sends HTTP-style requests over UDP and pairs the replies with them by CSeq. CP2PRequester is the
 * common core: send records a request as pending, and accept admits a response only for a pending
 * CSeq and from the address that request went to. CP2PClientImpl reads from its poller's socket
 * and hands responses straight to its owner, while CP2PChannelClient works on a socket given to it
 * and queues them for getResponse. The two online checks do not use the requester but go through
 * HttpQuery with a timeout.
 */
#include "p2p/tou/P2PSDK/P2PClient.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "p2p/tou/P2PSDK/Wsse.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using NATTraver::Address;
using NATTraver::Socket;

namespace {

const char* const kProbeServerPath = "/probe/p2psrv";
const char* const kOnlinePath = "/online/p2psrv/";
const char* const kProbeDevicePath = "/probe/device/";

HttpReqPars serverQuery(const ServerInfo& server, const std::string& path)
{
    return authenticatedGet(path, server.userName, server.password);
}

}  // namespace

// ---- CP2PRequester ----

bool CP2PRequester::send(Socket& socket, const ServerInfo& server, Request& request, bool authenticate)
{
    std::string path = request.operation;
    if (!request.deviceId.empty()) {
        // The id becomes part of the path, so a malformed one is refused before anything is built
        // or recorded.
        if (!isValidDeviceId(request.deviceId)) {
            TOU_LOG(ProxyLogLevelError, "refused a request for a malformed device id");
            return false;
        }
        path = "/device/" + request.deviceId + "/" + request.operation;
    }
    const Address to(server.host.c_str(), static_cast<uint16_t>(server.port));
    if (!to.valid()) return false;
    // Zero means no number chosen yet. The new one is written back into the caller's request, so
    // the caller can match it with the cseq of the response, and sending the same request again
    // reuses it.
    if (request.cseq == 0) request.cseq = GetRandomInt();
    HttpReqPars pars;
    pars.cseq = request.cseq;
    pars.type = request.body.empty() ? HttpKindGet : HttpKindPost;
    pars.path = path;
    pars.auth = authenticate;
    pars.userName = server.userName;
    pars.password = server.password;
    pars.body = request.body;
    HTTP_REC rec;
    std::string body;
    // timeOffset locks m_mutex itself and has released it before the guarded block below.
    GenerateRequest(pars, rec, body, timeOffset());
    char buffer[kP2PMessageSize];
    const int n = phttp_generate(&rec, buffer, sizeof buffer);
    if (n < 0) return false;
    {
        Infra::CGuard guard(m_mutex);
        const uint64_t now = p2pNowMs();
        // Requests that never got a final answer are cleared here, on the next send, since no
        // timer does it.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            it = now - it->second.sentMs >= kPendingLifetimeMs ? m_pending.erase(it) : std::next(it);
        }
        // Stored before the datagram leaves, so that even a very fast reply read on another thread
        // finds its entry. The entry stays if sendTo fails, until it expires.
        m_pending[request.cseq] = Pending{to, now};
    }
    return socket.sendTo(buffer, static_cast<unsigned>(n), to) > 0;
}

bool CP2PRequester::accept(const char* data, int length, const Address& from, Response& out)
{
    HTTP_REC rec;
    if (phttp_parse(&rec, data, length) < 0 || rec.type != HttpKindResponse) return false;
    {
        Infra::CGuard guard(m_mutex);
        auto it = m_pending.find(rec.cseq);
        // A response from another address is refused but leaves the entry in place, so the real
        // server can still answer.
        if (it == m_pending.end() || it->second.server != from) return false;
        // A Trying status is provisional, so the entry stays for the final response under the same
        // CSeq. Any other status removes it, and a duplicate of that response is then refused.
        if (rec.status != P2PStatusTrying) m_pending.erase(it);
        if (rec.status == P2PStatusUnauthorized && rec.date[0] != '\0') {
            const long serverTime = wsse_get_time(rec.date);
            // The offset is local time minus server time: local 1000 and server 940 give 60. Later
            // sends pass it to GenerateRequest, so a retry after an Unauthorized response uses the
            // corrected clock.
            if (serverTime != 0) m_timeOffset = static_cast<int>(static_cast<long>(std::time(nullptr)) - serverTime);
        }
    }
    out = Response();
    out.cseq = rec.cseq;
    out.status = rec.status;
    out.reason = rec.reason;
    if (rec.contentLength > 0) {
        // The body is copied by its length because ParseKVM takes terminated text.
        const std::string body(rec.body, static_cast<size_t>(rec.contentLength));
        ParseKVM(body.c_str(), out.body);
    }
    return true;
}

int CP2PRequester::timeOffset() const
{
    Infra::CGuard guard(m_mutex);
    return m_timeOffset;
}

// ---- CP2PClientImpl ----

IP2PClient* IP2PClient::create(INotify* owner)
{
    phttp_safemode(1);
    if (owner == nullptr) return nullptr;
    return new CP2PClientImpl(owner);
}

CP2PClientImpl::CP2PClientImpl(INotify* owner) : m_owner(owner), m_poller(new CUdpClient(this))
{
    m_poller->Open(nullptr);
}

CP2PClientImpl::~CP2PClientImpl() { delete m_poller; }

void CP2PClientImpl::destroy()
{
    // The poller is closed while this object is still whole. After the delete the caller's pointer
    // is dead, so this must be the last call on it.
    m_poller->Close();
    delete this;
}

void CP2PClientImpl::onClose() { m_owner->onEvent(P2PEventDestroyed); }

bool CP2PClientImpl::isServerOnline(const ServerInfo& server, int timeoutMs)
{
    HttpReqPars pars = serverQuery(server, kProbeServerPath);
    HttpRespPars resp;
    if (!HttpQuery(Memory::TSharedPtr<Socket>(), pars, server.host.c_str(), server.port, resp, timeoutMs)) {
        return false;
    }
    // False therefore covers both a failed query and an answer with another status.
    const bool online = resp.status == P2PStatusOk;
    TOU_LOG(ProxyLogLevelInfo, online ? "server<%s:%d> is online" : "server<%s:%d> is offline", server.host.c_str(),
            server.port);
    return online;
}

// Works in two steps: the first server is asked where the device is registered, then the server it
// names is asked to probe the device. Each query gets the full timeoutMs, so the call can take
// about twice that.
bool CP2PClientImpl::isDeviceOnline(const ServerInfo& server, const char* deviceId, int timeoutMs)
{
    if (deviceId == nullptr || !isValidDeviceId(deviceId)) return false;
    HttpReqPars pars = serverQuery(server, std::string(kOnlinePath) + deviceId);
    HttpRespPars resp;
    if (!HttpQuery(Memory::TSharedPtr<Socket>(), pars, server.host.c_str(), server.port, resp, timeoutMs)) {
        return false;
    }
    // A missing US key reads as an empty string here, which the next line treats as device not
    // found.
    const std::string us = resp.body["US"];
    if (us.empty()) return false;
    TOU_LOG(ProxyLogLevelInfo, "find device<%s> @ p2psrv us[%s]", deviceId, us.c_str());
    // "host:8800" splits into "host" and 8800. With ":8800" the host is empty, and the server
    // first asked is used with port 8800.
    const size_t colon = us.find(':');
    if (colon == std::string::npos) return false;
    std::string host = us.substr(0, colon);
    const int port = std::atoi(us.c_str() + colon + 1);
    if (host.empty()) host = server.host;
    HttpReqPars probe = serverQuery(server, std::string(kProbeDevicePath) + deviceId);
    HttpRespPars probeResp;
    if (!HttpQuery(Memory::TSharedPtr<Socket>(), probe, host.c_str(), port, probeResp, timeoutMs)) return false;
    const bool online = probeResp.status == P2PStatusOk;
    TOU_LOG(ProxyLogLevelInfo, online ? "device<%s> is online" : "device<%s> is offline", deviceId);
    return online;
}

bool CP2PClientImpl::sendRequest(const ServerInfo& server, Request& request, bool authenticate)
{
    auto socket = m_poller->GetSox();
    if (!socket) return false;
    return m_requester.send(*socket, server, request, authenticate);
}

void CP2PClientImpl::onPacket()
{
    char buffer[kP2PMessageSize];
    Address from;
    // One byte is held back for the terminator written below.
    const int n = m_poller->Recv(buffer, sizeof buffer - 1, from);
    if (n <= 0) return;
    buffer[n] = '\0';
    Response response;
    // The requester's lock is already released when the owner is called, so the owner may send
    // another request from onResponse. Datagrams that match nothing are dropped.
    if (m_requester.accept(buffer, n, from, response)) m_owner->onResponse(response);
}

// ---- CP2PChannelClient ----

CP2PChannelClient::CP2PChannelClient(Memory::TSharedPtr<Socket>& socket) : m_socket(socket) {}

bool CP2PChannelClient::sendRequest(const ServerInfo& server, Request& request, bool authenticate)
{
    if (!m_socket) return false;
    return m_requester.send(*m_socket, server, request, authenticate);
}

// Returns 0 when nothing was read and 1 when a datagram was consumed, even one that accept
// refused, so a caller can repeat it until 0 to drain the socket.
int CP2PChannelClient::onPacket()
{
    if (!m_socket) return 0;
    char buffer[kP2PMessageSize];
    Address from;
    const int n = m_socket->recvFrom(buffer, sizeof buffer - 1, from, 0);
    if (n <= 0) return 0;
    buffer[n] = '\0';
    Response response;
    if (!m_requester.accept(buffer, n, from, response)) return 1;
    // This lock guards only the queue. The requester has its own, already released here.
    Infra::CGuard guard(m_mutex);
    m_queue.push_back(std::move(response));
    return 1;
}

// Hands out responses in order of arrival and leaves out untouched when none is waiting.
bool CP2PChannelClient::getResponse(Response& out)
{
    Infra::CGuard guard(m_mutex);
    if (m_queue.empty()) return false;
    out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

}  // namespace Tou
}  // namespace Talvo

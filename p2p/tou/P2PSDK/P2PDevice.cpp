/*
 * Keeps one device id registered with a P2P server and passes on the requests that arrive for it.
 * start and stop only raise flags under the mutex and wake the timer; onTimer then does the work,
 * going from finding the server through setup to heartbeats, in one tick if all goes well. Once
 * registered, onPacket feeds heartbeat answers to the silence check in heartbeatStep and sends
 * requests through a repeat cache to the owner, whose answer leaves through sendResponse. Owner
 * callbacks run with the mutex released, since the owner may call methods that lock it.
 */
#include "p2p/tou/P2PSDK/P2PDevice.h"

#include <cstdlib>
#include <cstring>

#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using NATTraver::Address;
using NATTraver::Socket;

namespace {

const char* const kOnlinePath = "/online/p2psrv/";
const char* const kSetupPath = "/setup/device/";
const char* const kHeartbeatPath = "/heartbeat/device/";
constexpr int kMinPathPieces = 3;  // "/device/<id>/<operation>"

}  // namespace

IP2PDevice* IP2PDevice::create(const char* deviceId, INotify* owner)
{
    // Runs before the checks, so the process-wide switch happens even when null is returned.
    phttp_safemode(1);
    if (deviceId == nullptr || owner == nullptr || !isValidDeviceId(deviceId)) return nullptr;
    return new CP2PDeviceImpl(deviceId, owner);
}

CP2PDeviceImpl::CP2PDeviceImpl(const char* deviceId, INotify* owner)
    : m_deviceId(deviceId), m_owner(owner), m_poller(new CUdpClient(this))
{
    // Opened in the body because m_poller is initialised before the mutex and the state fields,
    // and a callback must not meet them unbuilt.
    m_poller->Open(nullptr);
}

CP2PDeviceImpl::~CP2PDeviceImpl() { delete m_poller; }

void CP2PDeviceImpl::destroy()
{
    // The poller holds this object as its callback target, so it is closed before the delete.
    m_poller->Close();
    delete this;
}

void CP2PDeviceImpl::onClose() { m_owner->onEvent(P2PEventDestroyed); }

int CP2PDeviceImpl::state()
{
    Infra::CGuard guard(m_mutex);
    return m_state;
}

void CP2PDeviceImpl::setState(int s)
{
    Infra::CGuard guard(m_mutex);
    m_state = s;
}

Address CP2PDeviceImpl::deviceServer()
{
    Infra::CGuard guard(m_mutex);
    return Address(m_dsHost.c_str(), static_cast<uint16_t>(m_dsPort));
}

uint16_t CP2PDeviceImpl::localPort()
{
    auto socket = m_poller->GetSox();
    Address bound;
    if (!socket || socket->getSockName(bound) != 0) return 0;
    return bound.getPort();
}

bool CP2PDeviceImpl::timerAhead() { return m_poller->TimerAhead(); }

bool CP2PDeviceImpl::start(const ServerInfo& server)
{
    {
        Infra::CGuard guard(m_mutex);
        // The state leaves idle only in onTimer, so a second start before that tick also returns
        // true, and its server replaces the first.
        if (m_state != P2PDeviceIdle) return false;
        m_server = server;
        m_startRequest = true;
    }
    m_poller->SetTimer(0);
    return true;
}

bool CP2PDeviceImpl::stop()
{
    {
        Infra::CGuard guard(m_mutex);
        // Accepted in any state: even an idle device reports P2PEventOffline on the next tick.
        m_stopRequest = true;
    }
    m_poller->SetTimer(0);
    return true;
}

bool CP2PDeviceImpl::isWoring() { return state() == P2PDeviceRegistered; }

HttpReqPars CP2PDeviceImpl::query(const std::string& path)
{
    Infra::CGuard guard(m_mutex);
    // The device id is both the end of the path and the user name; m_server.userName is not used
    // here.
    return authenticatedGet(path + m_deviceId, m_deviceId, m_server.password);
}

int CP2PDeviceImpl::getServer()
{
    HttpReqPars pars = query(kOnlinePath);
    ServerInfo server;
    {
        Infra::CGuard guard(m_mutex);
        server = m_server;
    }
    HttpRespPars resp;
    if (!HttpQuery(Memory::TSharedPtr<Socket>(), pars, server.host.c_str(), server.port, resp, kQueryBudgetMs)) {
        return -1;
    }
    const std::string ds = resp.body["DS"];
    const size_t colon = ds.find(':');
    // A 200 without a host:port becomes -1, because P2PStatusOk would send onTimer on to setup
    // with no address to ask.
    if (ds.empty() || colon == std::string::npos) return resp.status == P2PStatusOk ? -1 : resp.status;
    TOU_LOG(ProxyLogLevelInfo, "get p2psrv ds %s", ds.c_str());
    Infra::CGuard guard(m_mutex);
    // "h:8800" gives host h and port 8800; ":8800" has its colon at 0, so the host just asked is
    // kept.
    m_dsHost = colon == 0 ? server.host : ds.substr(0, colon);
    m_dsPort = std::atoi(ds.c_str() + colon + 1);
    return P2PStatusOk;
}

int CP2PDeviceImpl::doSetup()
{
    HttpReqPars pars = query(kSetupPath);
    const Address ds = deviceServer();
    HttpRespPars resp;
    // Sent from the poller's own socket, so the server sees the source address that the heartbeats
    // will use.
    if (!HttpQuery(m_poller->GetSox(), pars, ds.ipText().c_str(), ds.getPort(), resp, kQueryBudgetMs)) return -1;
    return resp.status;
}

void CP2PDeviceImpl::sendHeatbeat()
{
    const std::string text = std::string("GET ") + kHeartbeatPath + m_deviceId + " HTTP/1.1\r\n\r\n";
    // The result is not checked: a failed send looks like an unanswered heartbeat, which
    // heartbeatStep repeats.
    m_poller->SendTo(text.data(), static_cast<int>(text.size()), deviceServer());
    m_answered = false;
    ++m_heartbeatsSent;
    TOU_LOG(ProxyLogLevelInfo, "send heartbeat");
}

void CP2PDeviceImpl::onTimer()
{
    bool startRequested;
    bool stopRequested;
    {
        Infra::CGuard guard(m_mutex);
        startRequested = m_startRequest;
        stopRequested = m_stopRequest;
    }
    if (startRequested) {
        TOU_LOG(ProxyLogLevelInfo, "device start!");
        Infra::CGuard guard(m_mutex);
        m_state = P2PDeviceFinding;
        m_startRequest = false;
        // Lets heartbeatStep begin a new round even if the last heartbeat before a restart went
        // unanswered.
        m_answered = true;
    }
    // When both flags are up, the start above is undone here and the device ends idle. No timer is
    // set on this path; the next start sets one.
    if (stopRequested) {
        TOU_LOG(ProxyLogLevelInfo, "device stop!");
        m_owner->onEvent(P2PEventOffline);
        Infra::CGuard guard(m_mutex);
        m_state = P2PDeviceIdle;
        m_stopRequest = false;
        return;
    }
    int s = state();
    if (s == P2PDeviceFinding) {
        const int status = getServer();
        if (status != P2PStatusOk) {
            // Only 403 and 401 reach the owner. These, a timeout (-1) and other statuses all lead
            // to another try after 10 s.
            if (status == P2PStatusForbidden) m_owner->onEvent(P2PEventForbidden);
            if (status == P2PStatusUnauthorized) m_owner->onEvent(P2PEventUnauthorized);
            TOU_LOG(ProxyLogLevelInfo, "get server fail, retrying...");
            m_poller->SetTimer(kRetrySeconds);
            return;
        }
        setState(P2PDeviceSettingUp);
        s = P2PDeviceSettingUp;
    }
    if (s == P2PDeviceSettingUp) {
        const int status = doSetup();
        TOU_LOG(ProxyLogLevelInfo, "device setup return %d", status);
        if (status != P2PStatusOk) {
            if (status == P2PStatusForbidden) m_owner->onEvent(P2PEventForbidden);
            if (status == P2PStatusUnauthorized) m_owner->onEvent(P2PEventUnauthorized);
            TOU_LOG(ProxyLogLevelInfo, "setup fail, re-get server");
            // Setup failed at the address DS gave, so the next tick asks for DS again instead of
            // repeating the setup there.
            setState(P2PDeviceFinding);
            m_poller->SetTimer(kRetrySeconds);
            return;
        }
        setState(P2PDeviceRegistered);
        m_owner->onEvent(P2PEventRegistered);
        // Starts the 75 s count at registration; the initial 0 or an old value could make the
        // heartbeatStep call below report a disconnect at once.
        m_lastAnswer = p2pNowSeconds();
        s = P2PDeviceRegistered;
    }
    if (s == P2PDeviceRegistered) heartbeatStep();
}

void CP2PDeviceImpl::heartbeatStep()
{
    if (p2pNowSeconds() - m_lastAnswer >= kDisconnectSeconds) {
        TOU_LOG(ProxyLogLevelInfo, "device disconnected!");
        m_owner->onEvent(P2PEventOffline);
        setState(P2PDeviceFinding);
        m_poller->SetTimer(0);
        return;
    }
    // Unanswered round: the first heartbeat sets m_retries to 1, the ticks at 1 and 2 send again,
    // and the tick at 3 gives up and rests 20 s. An answer in between leads to the same rest
    // through the second branch.
    if (m_answered && m_retries == 0) {
        sendHeatbeat();
        m_poller->SetTimer(kHeartbeatRetrySeconds);
        m_retries = 1;
    } else if (m_answered) {
        m_poller->SetTimer(kHeartbeatPauseSeconds);
        m_retries = 0;
    } else if (m_retries++ <= kHeartbeatRetries) {
        sendHeatbeat();
        m_poller->SetTimer(kHeartbeatRetrySeconds);
    } else {
        // Set without an answer, only so that the tick after the rest starts a new round.
        // m_lastAnswer is not touched, so the 75 s keep running.
        m_answered = true;
        m_poller->SetTimer(kHeartbeatPauseSeconds);
        m_retries = 0;
    }
}

void CP2PDeviceImpl::onPacket()
{
    // Before registration the datagram is left unread here; doSetup reads its answer from the same
    // socket itself.
    if (state() != P2PDeviceRegistered) return;
    char buffer[kP2PMessageSize];
    Address from;
    const int n = m_poller->Recv(buffer, sizeof buffer - 1, from);
    if (n <= 0) return;
    buffer[n] = '\0';
    if (from != deviceServer()) return;
    HTTP_REC rec;
    if (phttp_parse(&rec, buffer, n) < 0) return;
    if (rec.type != HttpKindResponse) {
        handleRequest(rec, from);
        return;
    }
    TOU_LOG(ProxyLogLevelInfo, "recv %d %s", rec.status, rec.reason);
    if (rec.status == P2PStatusOk) {
        m_lastAnswer = p2pNowSeconds();
        m_answered = true;
    } else if (rec.status == P2PStatusUnauthorized) {
        // Neither m_answered nor m_lastAnswer changes, so the repeats and the 75 s limit go on as
        // if nothing had come.
        TOU_LOG(ProxyLogLevelWarning, "Not heartbeat recv!");
    } else {
        TOU_LOG(ProxyLogLevelInfo, "device heartbeat fail, will re-get server right now!");
        {
            Infra::CGuard guard(m_mutex);
            // start would refuse, as the state is not idle, so the flag is raised directly;
            // onTimer then moves to finding with the same server.
            m_startRequest = true;
        }
        m_poller->SetTimer(0);
    }
}

void CP2PDeviceImpl::handleRequest(const HTTP_REC& rec, const Address& from)
{
    // A request may arrive again when its answer was lost. An answer already made is sent once
    // more, from the socket it first used, without asking the owner.
    if (auto cached = m_filter.GetRspMsg(rec.cseq)) {
        if (cached->via) {
            cached->via->sendTo(cached->text.data(), static_cast<unsigned>(cached->text.size()), from);
        } else {
            m_poller->SendTo(cached->text.data(), static_cast<int>(cached->text.size()), from);
        }
        return;
    }
    std::vector<std::string> pieces;
    // "/device/abc/open" splits into device, abc and open: three pieces, with the id at 1 and the
    // operation at 2.
    if (StrSplit(rec.path, "/", pieces) < kMinPathPieces) return;
    Request request;
    request.deviceId = pieces[1];
    request.operation = pieces[2];
    request.cseq = rec.cseq;
    if (rec.contentLength > 0) {
        const std::string body(rec.body, static_cast<size_t>(rec.contentLength));
        ParseKVM(body.c_str(), request.body);
    }
    // Seen before but not yet answered: the repeat is dropped, so the owner does not get the same
    // request twice.
    if (m_filter.GetReqMsg(rec.cseq)) {
        TOU_LOG(ProxyLogLevelInfo, "request exist[%d]: op[%s] dev_id[%s]", rec.cseq, request.operation.c_str(),
                request.deviceId.c_str());
        return;
    }
    // Recorded before the owner is called, so a repeat is recognised however long the owner takes
    // to answer.
    m_filter.CacheReqMsg(rec.cseq);
    TOU_LOG(ProxyLogLevelInfo, "onRequest[%d]: op[%s] dev_id[%s]", rec.cseq, request.operation.c_str(),
            request.deviceId.c_str());
    m_owner->onRequest(request);
}

void CP2PDeviceImpl::cacheResponse(int cseq, const std::string& text, const Memory::TSharedPtr<NATTraver::Socket>& socket)
{
    m_filter.CacheRspMsg(cseq, text, socket);
}

bool CP2PDeviceImpl::sendResponse(Response& response)
{
    if (state() != P2PDeviceRegistered) return false;
    HttpRespPars pars;
    pars.cseq = response.cseq;
    pars.status = response.status;
    pars.reason = response.reason;
    pars.body = response.body;
    HTTP_REC rec;
    std::string body;
    GenerateResponse(pars, rec, body);
    char buffer[kP2PMessageSize];
    const int n = phttp_generate(&rec, buffer, sizeof buffer);
    if (n < 0) return false;
    TOU_LOG(ProxyLogLevelInfo, "sendResponse[%d]: %d %s", response.cseq, response.status, response.reason.c_str());
    // Cached before the send, so a repeat of the request gets this text even if the send fails.
    m_filter.CacheRspMsg(response.cseq, std::string(buffer, static_cast<size_t>(n)));
    return m_poller->SendTo(buffer, n, deviceServer()) > 0;
}

}  // namespace Tou
}  // namespace Talvo

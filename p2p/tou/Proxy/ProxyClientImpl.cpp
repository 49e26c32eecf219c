/*
 * Maps local TCP ports to services on devices, over a direct channel first and over a relay
 * channel when ICE fails. addPort opens a loopback listener and enters a channel in the tables;
 * the driver thread then applies queued descriptor changes, dispatches accepts and runs heartbeat,
 * which moves each channel on by its state. Direct channels, relay channels, listeners and
 * mappings are kept by local port, each group under its own mutex, and release clears them
 * together. Where both channel mutexes are needed, the direct one is taken first. deletePort only
 * marks a channel, and the driver thread releases it later.
 */
#include "p2p/tou/Proxy/ProxyClientImpl.h"

#include <unistd.h>

#include <cstring>

#include "base/Infra3/Time.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using NATTraver::Socket;

namespace {

uint64_t nowMs() { return Infra::CTime::getCurrentMilliSecond(); }

// Building a std::string from a null pointer is undefined, so null becomes an empty text first.
std::string orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// ------------------------------------------------------------ CEventNotifier

CEventNotifier::~CEventNotifier()
{
    // The event goes out when the notifier leaves its scope. Functions that take table locks
    // declare it before them, so it is destroyed after the guards and the callback runs with those
    // locks given back. A notifier never set sends nothing.
    if (m_type == EventNone || m_callback.empty()) return;
    m_callback(m_port, m_type, m_text.c_str());
}

void CEventNotifier::set(uint16_t port, EventType type, const std::string& text)
{
    // One notifier carries one event and a later set() replaces the earlier one, which is why
    // longTimeTaskDeal makes a new notifier for each release.
    m_port = port;
    m_type = type;
    m_text = text;
}

// --------------------------------------------------------- CProxyEventDriver

CProxyEventDriver::CProxyEventDriver(const Infra::TFunction0<void>& pass, int)
    : CThread("Proxy Event Driver", 64, 0, 0), m_pass(pass)
{
    // The thread may enter threadProc at once, so this stays in the constructor body, where m_pass
    // and the queues are already initialised.
    createThread();
}

CProxyEventDriver::~CProxyEventDriver()
{
    // The thread dispatches the reactors in its loop, so it is stopped before they are dropped.
    stop();
    Infra::CGuard guard(m_mutex);
    m_reactors.clear();
}

void CProxyEventDriver::stop()
{
    // The check lets stop() be called twice: ~CProxyClientImpl calls it directly, and the driver's
    // destructor calls it again.
    if (!isThreadOver()) destroyThread();
}

Memory::TSharedPtr<NATTraver::IReactorImp> CProxyEventDriver::getRactor()
{
    bool empty;
    {
        Infra::CGuard guard(m_mutex);
        empty = m_reactors.empty();
    }
    // The reactor is created with the driver thread's id, which may still be -1 just after
    // createThread, so a first caller waits a moment. The wait is outside m_mutex so that it does
    // not hold up the driver loop.
    if (empty && getThreadID() == -1) sleep(kStartWaitMs);
    Infra::CGuard guard(m_mutex);
    // Tested again under the lock: two threads may both have seen an empty list above, and only
    // the first may create the reactor.
    if (m_reactors.empty()) {
        m_reactors.emplace_back(NATTraver::IReactorImp::create(NATTraver::REACTOR_TYPE_DEFAULT, getThreadID()),
                                [](NATTraver::IReactorImp* r) { delete r; });
    }
    return m_reactors.front();
}

void CProxyEventDriver::registFd(int fd, const NATTraver::ReactorHandler& handler)
{
    // Only queued: the reactor is changed by the driver thread at the start of its next round.
    // Callers on other threads therefore never touch it while it dispatches.
    Infra::CGuard guard(m_pendingMutex);
    m_pending.emplace_back(fd, handler);
}

void CProxyEventDriver::unregistFd(int fd)
{
    Infra::CGuard guard(m_pendingMutex);
    // An empty handler stands for removal. Both kinds share one list, so their order is kept:
    // removing descriptor 9 and then registering a new 9 leaves the new one registered.
    m_pending.emplace_back(fd, NATTraver::ReactorHandler());
}

void CProxyEventDriver::applyPending()
{
    std::vector<std::pair<int, NATTraver::ReactorHandler>> pending;
    {
        Infra::CGuard guard(m_pendingMutex);
        // The list is swapped out so that m_pendingMutex is not held during the reactor calls, and
        // registFd can queue more meanwhile.
        pending.swap(m_pending);
    }
    if (pending.empty()) return;
    Memory::TSharedPtr<NATTraver::IReactorImp> reactor = getRactor();
    for (const auto& [fd, handler] : pending) {
        if (handler.empty()) {
            reactor->unregistFd(fd);
        } else {
            reactor->registFd(fd, handler);
        }
    }
}

void CProxyEventDriver::threadProc()
{
    while (looping()) {
        // Changes come before dispatch, so that a descriptor unregistered in the last round is no
        // longer served in this one.
        applyPending();
        {
            Infra::CGuard guard(m_mutex);
            for (auto& reactor : m_reactors) {
                // A zero timeout makes dispatch a poll; the pace of the loop comes from the sleep
                // below. Handlers such as onAccept run with m_mutex held and must not call
                // getRactor, which takes it too.
                timeval zero{};
                reactor->dispatch(&zero);
            }
        }
        // Runs after m_mutex is given back, on the same thread as the accept handlers, so onAccept
        // and heartbeat never overlap.
        if (!m_pass.empty()) m_pass();
        sleep(kPeriodMs);
    }
}

// ---------------------------------------------------------- CProxyClientImpl

CProxyClientImpl::CProxyClientImpl(const char* server, uint16_t port, const char* password,
                                   const ProxyEventCallback& callback, const char* clientName)
    : m_p2pClient(new CP2PClient(P2PModeClient)), m_lastLongTask(nowMs()), m_callback(callback)
{
    const std::string name = orEmpty(clientName);
    // An empty client name falls back to kDefaultUserName, so the credentials always carry a user
    // name.
    m_serverInfo = ServerInfo(orEmpty(server), port, name.empty() ? kDefaultUserName : name, orEmpty(password));
    m_p2pClient->setConfig(m_serverInfo, nullptr);
    // STUN requests go to the same host and port as the P2P server.
    copyField(m_stunConfig.srvAddr, sizeof m_stunConfig.srvAddr, m_serverInfo.host);
    m_stunConfig.srvPort = port;
    NATTraver::Address::getLocalIP(m_localAddresses);
    NATTraver::initICEAgentComponentLibrary();
    NATTraver::initStunClientComponentLibrary();
    // Last: the driver runs the heartbeat at once.
    m_driver.reset(new CProxyEventDriver(Infra::TFunction0<void>(&CProxyClientImpl::heartbeat, this), 1));
    // Asking now creates the reactor early, so a failure is logged at construction. The client is
    // kept all the same.
    if (!m_driver->getRactor()) TOU_LOG(ProxyLogLevelError, "get socket reactor fail!\n");
}

CProxyClientImpl::~CProxyClientImpl()
{
    // First of all, so that neither heartbeat nor onAccept can use the tables while they are
    // emptied.
    m_driver->stop();
    // The channels are swapped into local maps and destroyed after the locks are given back, so
    // their destructors do not run under the table mutexes. No release events are sent on this
    // path.
    std::map<uint16_t, RelayChannelPtr> relays;
    std::map<uint16_t, P2PChannelPtr> channels;
    {
        Infra::CGuard guard(m_relayMutex);
        relays.swap(m_relayChannels);
    }
    {
        Infra::CGuard guard(m_p2pMutex);
        channels.swap(m_p2pChannels);
    }
    relays.clear();
    channels.clear();
    {
        Infra::CGuard guard(m_listenMutex);
        m_listenSockets.clear();
        m_listenPorts.clear();
    }
    {
        Infra::CGuard guard(m_mappingMutex);
        m_mappings.clear();
    }
    m_driver.reset();
    m_p2pClient.reset();
}

bool CProxyClientImpl::addPort(const char* deviceId, uint16_t devicePort, uint16_t& localPort)
{
    return addPort(deviceId, kListenAddress, devicePort, localPort);
}

bool CProxyClientImpl::addPort(const char* deviceId, const char* deviceAddress, uint16_t devicePort,
                               uint16_t& localPort)
{
    // Declared first so that it is destroyed last: whichever return is taken, the event goes out
    // after the locks below are released.
    CEventNotifier notifier(m_callback);
    Memory::TSharedPtr<Socket> listener(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_STREAM));
    // Only this machine may use the tunnel: its one user logs in at 127.0.0.1.
    NATTraver::Address local(kListenAddress, localPort);
    if (listener->bind(local) != 0) {
        TOU_LOG(ProxyLogLevelError, "bind socket fail\n");
        notifier.set(localPort, EventMapFailed, "bind socket fail");
        return false;
    }
    // With port 0 the system picks the number, and that real number becomes the key in the tables:
    // asking for 0 and getting 40000 stores everything under 40000.
    localPort = local.getPort();
    TOU_LOG(ProxyLogLevelInfo, "bind local port[%d] sucess\n", localPort);
    {
        Infra::CGuard guard(m_mappingMutex);
        auto it = m_mappings.find(localPort);
        if (it != m_mappings.end()) {
            TOU_LOG(ProxyLogLevelError, "local Port[%d] has mapped device[%s] Ip[%s],Port[%d]\n", localPort,
                    it->second.deviceId.c_str(), it->second.address.c_str(), it->second.port);
            notifier.set(localPort, EventMapFailed, "repeat local port");
            return false;
        }
    }
    if (listener->listen() != 0) {
        TOU_LOG(ProxyLogLevelError, "listen socket fail\n");
        notifier.set(localPort, EventMapFailed, "listen socket fail");
        return false;
    }
    P2PChannelPtr channel(new CP2PChannel(deviceAddress, devicePort, deviceId, kMtu, kWorkers, 0));
    // Set before the channel enters the table, because heartbeat may work on it from the next pass
    // on.
    channel->setPortGuesss(kPortGuessing);
    channel->setStunConfig(m_stunConfig);
    {
        Infra::CGuard guard(m_p2pMutex);
        m_p2pChannels[localPort] = channel;
    }
    {
        Infra::CGuard guard(m_mappingMutex);
        m_mappings[localPort] = Mapping{orEmpty(deviceId), orEmpty(deviceAddress), devicePort};
    }
    const int fd = listener->getHandle();
    {
        Infra::CGuard guard(m_listenMutex);
        m_listenSockets[localPort] = listener;
        // The reactor hands onAccept a descriptor only, so this reverse entry leads back to the
        // local port.
        m_listenPorts[fd] = localPort;
    }
    // Registered last: onAccept looks up the listener, the mapping and the channel, and all of
    // them must be in place by then.
    m_driver->registFd(fd, NATTraver::ReactorHandler(&CProxyClientImpl::onAccept, this));
    // This event says that the port is listening. The tunnel is still being set up, and
    // connections made before it is up are closed by onAccept.
    notifier.set(localPort, EventMapped, "add port sucess");
    return true;
}

// Goes from descriptor to port, listener and mapping, copying each under its own lock so that the
// accept and the session setup run without table locks. It returns false when the descriptor no
// longer leads to a mapping, and true otherwise, even if the connection itself is dropped.
bool CProxyClientImpl::onAccept(int fd)
{
    uint16_t port;
    Memory::TSharedPtr<Socket> listener;
    {
        Infra::CGuard guard(m_listenMutex);
        auto it = m_listenPorts.find(fd);
        if (it == m_listenPorts.end()) {
            TOU_LOG(ProxyLogLevelError, "can't find fd[%d]\n", fd);
            return false;
        }
        port = it->second;
        auto s = m_listenSockets.find(port);
        if (s == m_listenSockets.end()) {
            TOU_LOG(ProxyLogLevelError, "can't find [%d] listen socket\n", port);
            return false;
        }
        listener = s->second;
    }
    Mapping mapping;
    {
        Infra::CGuard guard(m_mappingMutex);
        auto it = m_mappings.find(port);
        if (it == m_mappings.end()) {
            TOU_LOG(ProxyLogLevelError, "can't find [%d] mapping info\n", port);
            return false;
        }
        mapping = it->second;
    }
    TOU_LOG(ProxyLogLevelInfo, "ProxyClient accept fd[%d]\n", fd);
    NATTraver::Address from;
    const int accepted = listener->accept(from, 0);
    // Descriptor 0 is a connection like any other (taking it for a failure
    // left that connection open and unserved).
    if (accepted < 0) {
        TOU_LOG(ProxyLogLevelError, "accept fail, ret[%d]\n", accepted);
        return true;
    }
    Memory::TSharedPtr<CProxyChannel> proxy;
    P2PChannelPtr direct;
    RelayChannelPtr relay;
    // query() fills the pointer for a channel still connecting as well, so the returned state
    // decides and not the pointer. The relay is asked only when the direct channel is not
    // connected.
    if (query(port, direct) == PortChannelConnected) {
        proxy = direct->getProxyChannel();
    } else if (query(port, relay) == PortChannelConnected) {
        proxy = relay->getProxyChannel();
    }
    // The connection is accepted and then closed rather than kept waiting, so the local program
    // has to connect again once the channel is up.
    if (!proxy) {
        TOU_LOG(ProxyLogLevelWarning, "can't find channel or channel on connecting, please wait!\n");
        ::close(accepted);
        return true;
    }
    // A session that cannot be made costs this connection only; the port
    // keeps listening.
    if (!proxy->createSession(accepted, mapping.address.c_str(), mapping.port)) ::close(accepted);
    return true;
}

void CProxyClientImpl::heartbeat()
{
    const uint64_t now = nowMs();
    // Called before any lock is taken here, because it takes both channel mutexes itself.
    longTimeTaskDeal(now);
    CEventNotifier notifier(m_callback);
    {
        Infra::CGuard guard(m_p2pMutex);
        for (auto it = m_p2pChannels.begin(); it != m_p2pChannels.end();) {
            // The handlers below may erase the current entry. Erasing from a std::map leaves other
            // iterators valid, so the next one is fetched beforehand.
            auto next = std::next(it);
            const uint16_t port = it->first;
            // This shared copy keeps the channel alive for the rest of the round even after a
            // handler has erased it from the table.
            P2PChannelPtr channel = it->second;
            dealP2PMessage(channel);
            // The state is acted on only when dealInitTask returns 0; any other result leaves the
            // channel for a later pass.
            if (channel->dealInitTask() == 0) {
                const int state = channel->getState();
                switch (state) {
                    case ChannelStateStunSuccess: onChannelStateStunSucess(port, channel, notifier); break;
                    case ChannelStateWaitIce: onChannelStateIceWaitConfig(port, channel, notifier); break;
                    case ChannelStateIceFail: onChannelStateRelayFlowStart(port, channel, notifier); break;
                    case ChannelStateConnSuccess: channel->heartbeat(); break;
                    default: onChannelStateUnvalid(port, channel, notifier, state); break;
                }
            }
            it = next;
        }
    }
    Infra::CGuard guard(m_relayMutex);
    // The direct lock is already given back. A port moved to a relay channel in the loop above
    // gets its first relay heartbeat in this same pass.
    for (auto& entry : m_relayChannels) entry.second->heartbeat(now);
}

void CProxyClientImpl::dealP2PMessage(P2PChannelPtr& channel)
{
    // Responses are taken only while the server connection is online, and then until none is left.
    if (m_p2pClient->getState() != P2PStateOnline) return;
    Response response;
    while (channel->getResponse(response)) onP2PResponse(response, channel);
}

void CProxyClientImpl::onP2PResponse(const Response& response, P2PChannelPtr& channel)
{
    switch (response.status) {
        case P2PStatusOk: {
            // The answer's body holds the peer's candidate addresses, which the channel needs for
            // its ICE step.
            NATTraver::CandidateInfo peer;
            CP2PMessageParser().msg2Addr(response.body, peer);
            channel->setCandidateAddr(peer);
            break;
        }
        case P2PStatusTrying: channel->updateRtime(); break;
        case P2PStatusUnauthorized:
            TOU_LOG(ProxyLogLevelWarning, "server return [%d, %s]!\n", response.status, response.reason.c_str());
            // Only counted here, and the port is not released. query() reports the refusal once
            // the count reaches kUnauthorizedLimit: with a limit of 3, two refusals still read as
            // connecting.
            channel->setUnAuthCnt();
            break;
        default:
            TOU_LOG(ProxyLogLevelError, "server error, [%d, %s]!\n", response.status, response.reason.c_str());
            break;
    }
}

void CProxyClientImpl::onChannelStateStunSucess(uint16_t, P2PChannelPtr& channel, CEventNotifier&)
{
    NATTraver::CandidateInfo local;
    // 0 means failure. The state stays as it is, so the next pass tries again.
    if (channel->getCandidateAddr(local) == 0) {
        TOU_LOG(ProxyLogLevelError, "call getCandidateAddr failed!\n");
        return;
    }
    Request request;
    CP2PMessageParser().addr2Msg(local, m_localAddresses, request.body, CP2PMessageParser::kMaxLocalAddresses);
    request.operation = kChannelOperation;
    request.deviceId = channel->getDevId();
    request.cseq = static_cast<int>(channel->getSeq());
    channel->sendRequest(m_serverInfo, request, true);
    // The sequence number left in the request is stored, so that a resend after WaitIce goes on
    // from it.
    channel->setSeq(static_cast<uint32_t>(request.cseq));
    channel->setState(ChannelStateWaitIce);
}

void CProxyClientImpl::onChannelStateIceWaitConfig(uint16_t port, P2PChannelPtr& channel, CEventNotifier& notifier)
{
    const uint64_t now = nowMs();
    // Two limits apply: past kAnswerLimitMs from the start the port is given up, while passing the
    // channel time only sends the state back, so that the request is sent again on a later pass.
    if (now - channel->getStartTime() > kAnswerLimitMs) {
        TOU_LOG(ProxyLogLevelError, "nat response timeout! seq[%d] localPort[%d]\n", static_cast<int>(channel->getSeq()),
                port);
        notifier.set(port, EventChannelTrouble, "nat resp timeout");
        // heartbeat holds m_p2pMutex, hence the true. The channel object outlives this call
        // through heartbeat's own pointer, so the state change below is still valid and no longer
        // affects the tables.
        release(port, true, false);
    }
    if (now > channel->getChannelTime()) channel->setState(ChannelStateStunSuccess);
}

// Swaps the direct channel for a relay one under the same local port; listener and mapping stay,
// so the port number given to the user remains good. heartbeat holds m_p2pMutex throughout, so a
// query() from another thread finds the direct channel before the swap or the relay channel after
// it, with no gap between.
void CProxyClientImpl::onChannelStateRelayFlowStart(uint16_t port, P2PChannelPtr& channel, CEventNotifier& notifier)
{
    notifier.set(port, EventChannelTrouble, "ice check fail, start relay flow");
    MapPortStat stat;
    // The port's details are read before the direct channel is erased, as the relay channel is
    // built from them.
    channel->query(stat);
    m_p2pChannels.erase(port);
    RelayChannelPtr relay(new CRelayChannel(m_serverInfo, stat, kMtu, kWorkers, RelayStreamNone));
    Infra::CGuard guard(m_relayMutex);
    m_relayChannels[port] = relay;
}

void CProxyClientImpl::onChannelStateUnvalid(uint16_t port, P2PChannelPtr&, CEventNotifier& notifier, int state)
{
    const std::string name = state2String(static_cast<ChannelState>(state));
    notifier.set(port, EventChannelUnvalid, "unvalid state:" + name);
    TOU_LOG(ProxyLogLevelError, "unvalid p2p channel state[%d:%s]\n", state, name.c_str());
    release(port, true, false);
}

void CProxyClientImpl::longTimeTaskDeal(uint64_t now)
{
    // heartbeat calls this on each pass, but the checks run only once per kLongTaskPeriodMs,
    // counted from construction for the first time.
    if (now - m_lastLongTask < kLongTaskPeriodMs) return;
    m_lastLongTask = now;
    // Every release sends its own event. They go out once the table locks
    // are given back: a callback that calls into the client (a query, a
    // deletePort) would otherwise deadlock on the lock this pass holds.
    struct Released {
        uint16_t port;
        const char* text;
    };
    // The texts are string literals, so keeping bare pointers to them is enough.
    std::vector<Released> released;
    {
        Infra::CGuard guard(m_p2pMutex);
        for (auto it = m_p2pChannels.begin(); it != m_p2pChannels.end();) {
            auto next = std::next(it);
            const uint16_t port = it->first;
            P2PChannelPtr channel = it->second;
            // Channels whose state sorts below ChannelStateConnSuccess are left to heartbeat. This
            // relies on the order of the enum values.
            if (channel->getState() >= ChannelStateConnSuccess && !channel->longTimeTaskDeal(now)) {
                TOU_LOG(ProxyLogLevelInfo, "release p2p channel, localport[%d]\n", port);
                released.push_back(Released{port, "p2p channel release"});
                release(port, true, false);
            }
            it = next;
        }
    }
    {
        // Both tables, in the one order (see m_p2pMutex): releasing a relay
        // channel's port also clears its table entry for direct channels.
        Infra::CGuard p2pGuard(m_p2pMutex);
        Infra::CGuard relayGuard(m_relayMutex);
        for (auto it = m_relayChannels.begin(); it != m_relayChannels.end();) {
            auto next = std::next(it);
            const uint16_t port = it->first;
            RelayChannelPtr channel = it->second;
            if (!channel->longTimeTaskDeal(now)) {
                TOU_LOG(ProxyLogLevelInfo, "release relay channel, localport[%d]\n", port);
                released.push_back(Released{port, "relay channel release"});
                release(port, true, true);
            }
            it = next;
        }
    }
    for (const Released& r : released) {
        // A notifier per turn of the loop sends its event at the end of that turn, with no lock
        // held.
        CEventNotifier notifier(m_callback);
        notifier.set(r.port, EventChannelRelease, r.text);
    }
}

// Removes all that is kept for a port. The flags name the channel mutexes the caller already
// holds: a wrong false would lock the same mutex twice, and a wrong true would erase without
// protection. Missing entries are no error, so it serves direct and relay ports alike.
void CProxyClientImpl::release(uint16_t localPort, bool p2pLockHeld, bool relayLockHeld)
{
    if (p2pLockHeld) {
        m_p2pChannels.erase(localPort);
    } else {
        Infra::CGuard guard(m_p2pMutex);
        m_p2pChannels.erase(localPort);
    }
    if (relayLockHeld) {
        m_relayChannels.erase(localPort);
    } else {
        Infra::CGuard guard(m_relayMutex);
        m_relayChannels.erase(localPort);
    }
    Memory::TSharedPtr<Socket> listener;
    {
        Infra::CGuard guard(m_listenMutex);
        auto it = m_listenSockets.find(localPort);
        if (it != m_listenSockets.end()) {
            listener = it->second;
            // The descriptor's reverse entry goes together with the listener, so the two listen
            // tables stay in step.
            m_listenPorts.erase(listener->getHandle());
            m_listenSockets.erase(it);
        }
    }
    // Unregistered while the descriptor is still open, so that a new socket
    // given the same number is registered after this.
    if (listener) m_driver->unregistFd(listener->getHandle());
    // The mapping goes while the port is still bound: a port added meanwhile
    // was given the number the closed listener had just freed and refused as
    // "repeat local port" while its old mapping was still listed.
    {
        Infra::CGuard guard(m_mappingMutex);
        m_mappings.erase(localPort);
    }
    listener.reset();
    TOU_LOG(ProxyLogLevelInfo, "release port[%d] sucess\n", localPort);
}

int CProxyClientImpl::query(uint16_t localPort, P2PChannelPtr& out)
{
    Infra::CGuard guard(m_p2pMutex);
    auto it = m_p2pChannels.find(localPort);
    if (it == m_p2pChannels.end()) return PortChannelNone;
    // Filled for each entry found, connected or not; deletePort needs the pointer in every state.
    out = it->second;
    // Tested before the refusals, so a channel that did connect counts as connected whatever its
    // earlier 401 answers.
    if (out->getState() == ChannelStateConnSuccess) return PortChannelConnected;
    if (out->getUnAuthCnt() >= kUnauthorizedLimit) return PortChannelUnauthorized;
    return PortChannelConnecting;
}

int CProxyClientImpl::query(uint16_t localPort, RelayChannelPtr& out)
{
    Infra::CGuard guard(m_relayMutex);
    auto it = m_relayChannels.find(localPort);
    if (it == m_relayChannels.end()) return PortChannelNone;
    out = it->second;
    return out->getState() == RelayChannelStateConnectSuccess ? PortChannelConnected : PortChannelConnecting;
}

// Gives one answer for both kinds of channel. The statistics are written only when the result is
// PortChannelConnected and are untouched otherwise. The relay table is asked only if there is no
// direct channel, and the shared pointers keep a channel usable after its lock is released.
int CProxyClientImpl::query(uint16_t localPort, MapPortStat& out)
{
    P2PChannelPtr direct;
    const int p2p = query(localPort, direct);
    if (p2p == PortChannelConnected) {
        direct->query(out);
        return p2p;
    }
    if (p2p != PortChannelNone) return p2p;
    RelayChannelPtr relay;
    const int r = query(localPort, relay);
    if (r == PortChannelConnected) relay->query(out);
    return r;
}

bool CProxyClientImpl::deletePort(uint16_t localPort)
{
    P2PChannelPtr direct;
    if (query(localPort, direct) != PortChannelNone) {
        // Only the state is set; the driver thread does the release in longTimeTaskDeal. Until
        // then the local port stays bound and listed, so adding it again at once fails.
        direct->setState(ChannelStateDisconnect);
        return true;
    }
    RelayChannelPtr relay;
    if (query(localPort, relay) != PortChannelNone) {
        relay->setState(RelayChannelStateDisconnect);
        return true;
    }
    TOU_LOG(ProxyLogLevelError, "can't find channel:[%d]\n", localPort);
    return false;
}

int CProxyClientImpl::getState()
{
    // This may block for the query time, so it runs without holding any of the table locks.
    return m_p2pClient->isServerOnline(kStateQueryMs) ? ProxyStateOnline : ProxyStateOffline;
}

int CProxyClientImpl::getState(const char* deviceId)
{
    return m_p2pClient->isDeviceOnline(deviceId, kStateQueryMs) ? ProxyStateOnline : ProxyStateOffline;
}

}  // namespace Tou
}  // namespace Talvo

/*
 * Looks for a working UDP path to a peer by sending STUN binding messages from one socket to many
 * candidate addresses and ports, and keeps the first pair that completes a SYN, SYN-ACK, ACK
 * exchange. The agent needs its configuration and handler before startConnectCheck, which builds
 * one session per address and port and then starts the driver. From then on the driver's heartbeat
 * moves everything: each pass steps the sessions, drops finished ones and reads at most one
 * datagram, which the sessions act on in the next pass. The sessions share the agent's socket and
 * link. The outcome goes to the handler once, one beat after it is found, and the agent is then
 * done.
 */
#include "p2p/nattraver/ICEAgent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/NatLog.h"
#include "p2p/nattraver/Net/Random.h"

namespace Talvo {
namespace NATTraver {

namespace {

constexpr uint32_t kMaxPort = 65535;
constexpr unsigned kFirstSendDivisor = 10;  // the first SYN may go out time-out / 10 early

// Cuts the text to fit and ends it with a zero byte: a 16-byte buffer takes 15 characters. size
// must be at least 1, since size - 1 would wrap round at 0.
void copyText(char* out, size_t size, const std::string& text)
{
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// Returns 1 when the buffer was filled and 0 when n is below kIceIdSize, in which case the buffer
// is left as it was.
int IICEAgent::generateID(uint8_t* buffer, unsigned n)
{
    if (n < kIceIdSize) {
        NAT_LOG(ProxyLogLevelError, "<ICE>CICEAgent::generateID len mast >= 8!");
        return 0;
    }
    makeTransactionId(buffer, n);
    return 1;
}

// ---- CICESession ----

CICESession::CICESession(const char* peerAddress, uint16_t peerPort, uint32_t index,
                         Memory::TSharedPtr<Socket>& socket, Memory::TSharedPtr<CSCLink>& link, uint32_t timeOut,
                         const uint8_t* /*ownId*/, const uint8_t* /*peerId*/)
    : m_peer(peerAddress, peerPort), m_index(index), m_socket(socket), m_link(link)
{
    m_created = static_cast<long long>(Infra::CTime::getCurrentMilliSecond());
    m_timeout = timeOut;
    // Staggers the first SYNs by index. heartbeat adds the same tenth of the time-out back before
    // comparing, so the two cancel out: with a time-out of 5000 and index 3, m_lastSend is created
    // + 3 * kSpreadMs - 500, and the SYN goes out once now is past created + 3 * kSpreadMs.
    m_lastSend = m_created + static_cast<long long>(kSpreadMs) * index - timeOut / kFirstSendDivisor;
}

void CICESession::sendSynMessage()
{
    if (m_link->sendContrRequest(m_peer, nullptr) == 0) {
        m_state = IceSessionSynSent;
    } else {
        NAT_LOG(ProxyLogLevelError, "<ICE> send message fail, dos or socket close?");
        m_state = IceSessionSendFailed;
    }
}

void CICESession::sendSynAckMessage()
{
    // The link is shared by all sessions, so the id has to be set right before each send. It is
    // the id taken from the peer's SYN, by which the peer matches this answer to its request. On
    // success the state stays as it is, and heartbeat keeps repeating the SYN-ACK until an ACK
    // comes.
    m_link->setTransactionId(m_transactionId, kStunTransactionIdSize);
    if (m_link->sendContrAddrResponse(m_peer) != 0) {
        NAT_LOG(ProxyLogLevelError, "<ICE> send message fail, dos or socket close?");
        m_state = IceSessionSendFailed;
    }
}

void CICESession::sendAckMessage()
{
    m_link->setTransactionId(m_transactionId, kStunTransactionIdSize);
    if (m_link->sendContrResponse(m_peer) != 0) {
        NAT_LOG(ProxyLogLevelError, "<ICE> send message fail, dos or socket close?");
        m_state = IceSessionSendFailed;
    }
}

// Advances the session by one step; nowMs must come from the same clock as m_created. Connected
// lasts for a single beat, because the next call falls into the default case and turns it into
// Finished, as it does with a failed or timed-out session. The caller must therefore read the
// state straight after this call.
bool CICESession::heartbeat(unsigned long long nowMs)
{
    const long long now = static_cast<long long>(nowMs);
    switch (m_state) {
        case IceSessionCreated:
            if (m_lastSend + m_timeout / kFirstSendDivisor < now) {
                sendSynMessage();
                m_lastSend = now;
            }
            break;
        case IceSessionSynSent:
        case IceSessionSynReceived:
            // Each repeat doubles the wait before the next one: a first interval of 500 ms would
            // give waits of 500, 1000 and 2000 ms. The interval counts from the last send, not
            // from the last message received.
            if (m_lastSend + m_interval < now) {
                m_interval *= 2;
                if (m_state == IceSessionSynSent) {
                    sendSynMessage();
                } else {
                    sendSynAckMessage();
                }
                m_lastSend = now;
            }
            break;
        // Nothing answers an ACK, so a lost one would go unnoticed. Several are sent to make it
        // likely that one arrives, and the session then counts as connected without waiting.
        case IceSessionSynAckReceived:
            // A failed ACK ends the session (state 9): taken as connected, the
            // channel went on over a path it could not send on.
            for (int i = 0; i < kAckBurst && m_state == IceSessionSynAckReceived; ++i) sendAckMessage();
            if (m_state == IceSessionSynAckReceived) m_state = IceSessionConnected;
            break;
        case IceSessionAckReceived:
            m_state = IceSessionConnected;
            break;
        default:
            m_state = IceSessionFinished;
            return false;
    }
    // Checked after the step, so the deadline wins: a session that reaches Connected in a beat
    // past its time-out still ends as timed out. The state becomes Finished in the following beat.
    if (now > m_created + m_timeout && m_state != IceSessionFinished) m_state = IceSessionTimedOut;
    return true;
}

// Tells the three messages apart by type and attributes: a response with a source address is a
// SYN-ACK, a response with only the controlled attribute is an ACK, and a request with source
// address and controlling attribute is a SYN. It only records ids, addresses and state; replies
// are sent by the next heartbeat.
void CICESession::onMessage(CStunMSG& msg, const Address& from)
{
    const turn_message& view = msg.getMessage();
    if (msg.getRawType() == StunBindingResponse) {
        if (view.source_addr != nullptr) {  // the peer's SYN-ACK
            Address own;
            if (CSCLink::getLocalAddr(view, own) != 0) return;
            msg.getMessageId(m_transactionId);
            // The sender's real address replaces the candidate, because a NAT may send from
            // another port than the one that was tried; the ACKs must go where the SYN-ACK came
            // from.
            m_peer = from;
            m_own = own;
            m_state = m_state == IceSessionSynAckReceived ? IceSessionConnected : IceSessionSynAckReceived;
        } else if (view.ice_controlled != nullptr) {  // the peer's ACK
            msg.getMessageId(m_transactionId);
            m_state = IceSessionAckReceived;
        }
        return;
    }
    if (msg.getMessageType() == kStunMethodBinding) {  // the peer's SYN
        if (view.source_addr == nullptr || view.ice_controlling == nullptr) return;
        Address own;
        if (CSCLink::getLocalAddr(view, own) != 0) return;
        // Stored even when the state no longer changes, so that after a repeated SYN the next
        // SYN-ACK answers the newest id.
        msg.getMessageId(m_transactionId);
        // Covers Created and SynSent and relies on their coming first in the enum. When both sides
        // send a SYN at once, this turns the session from asking to answering, with the interval
        // back at its first value.
        if (m_state <= IceSessionSynSent) {
            m_interval = kFirstInterval;
            m_state = IceSessionSynReceived;
            m_own = own;
            m_peer = from;
        }
        return;
    }
    NAT_LOG(ProxyLogLevelWarning, "<ICE> recv unkown message! drop it");
}

// Ends only sessions that have heard nothing from the peer; the connected one and those further
// along in the exchange keep their state.
void CICESession::notifyFinish(uint32_t /*index*/)
{
    if (m_state <= IceSessionSynSent) m_state = IceSessionFinished;
}

void CICESession::getConnInfo(ConnectionInfo& out) const
{
    std::memset(&out, 0, sizeof out);
    copyText(out.localAddr, sizeof out.localAddr, m_own.ipText());
    out.localPort = m_own.getPort();
    copyText(out.peerAddr, sizeof out.peerAddr, m_peer.ipText());
    out.peerPort = m_peer.getPort();
}

// ---- CICEAgent ----

CICEAgent::CICEAgent() : m_link(new CSCLink()) {}

// Waits for a running check to end, since the driver calls into this object until then. The state
// becomes Done only after the handler returns, so destroying the agent from inside its handler
// would wait for ever.
CICEAgent::~CICEAgent()
{
    for (;;) {
        const int s = state();
        if (s == IceAgentIdle || s == IceAgentDone) break;
        Infra::CThread::sleep(kWaitStepMs);
    }
    m_driver.stop();
    NAT_LOG(ProxyLogLevelInfo, "<ICE> CICEAgent::~CICEAgent() this [%p]!!!", static_cast<void*>(this));
}

void CICEAgent::destroy() { delete this; }

Infra::CVersion CICEAgent::getVersion() { return Infra::CVersion("ICEAgent", 1, 1, 1, "$Rev: 0 $", "Mar 16 2015"); }

int CICEAgent::state()
{
    Infra::CGuard guard(m_mutex);
    return m_state;
}

void CICEAgent::setState(int s)
{
    Infra::CGuard guard(m_mutex);
    m_state = s;
}

// Returns 1 on success and 0 once checking has started; while the agent is idle, a later call
// replaces the earlier configuration. It must come before startConnectCheck, because the sessions
// and recvMessage use the socket made here.
int CICEAgent::setConfig(const CandidateInfo& info)
{
    {
        Infra::CGuard guard(m_mutex);
        if (m_state > IceAgentIdle) {
            NAT_LOG(ProxyLogLevelError, "CICEAgent::setConfig have already setConfig!");
            return 0;
        }
        m_config = info;
        if (m_config.timeout > kMaxTimeoutMs) m_config.timeout = kMaxTimeoutMs;
        // startConnectCheck walks addrs up to count, so this cap keeps it inside the array.
        if (m_config.count > kMaxCandidates) m_config.count = kMaxCandidates;
    }
    m_socket.reset(new Socket(static_cast<int>(m_config.fd), false));
    m_socket->setSockType(SOCKET_TYPE_DGRAM);
    m_link->setSocketFd(static_cast<int>(m_config.fd));
    m_link->setId(m_config.ownId);
    return 1;
}

int CICEAgent::setConnInfoHandler(const ConnInfoHandler& handler, void* userData)
{
    Infra::CGuard guard(m_mutex);
    if (m_state > IceAgentIdle) {
        NAT_LOG(ProxyLogLevelError, "CICEAgent::setConnInfoHandler have already set ConnectionInfoHandler!");
        return 0;
    }
    m_handler = handler;
    m_userData = userData;
    return 1;
}

// Appends the ports after startPort in random order; startPort itself is left to the caller, which
// puts it first. For 5000 to 5003 it adds 5001, 5002 and 5003 in some order. An end just below the
// start gives an empty range and 0, and anything lower gives -1.
int CICEAgent::detectLocal(std::vector<int>& ports, const CandidateAddr& candidate)
{
    const long long size = static_cast<long long>(candidate.endPort) - candidate.startPort + 1;
    if (size < 0) return -1;
    Address bound;
    uint16_t ownPort = 0;
    if (m_socket && m_socket->getSockName(bound) == 0) ownPort = bound.getPort();
    std::set<std::string> localIps;
    Address::getLocalIP(localIps);
    const bool ownAddress = localIps.count(candidate.addr) > 0;

    std::vector<int> pool;
    for (long long p = static_cast<long long>(candidate.startPort) + 1; p <= candidate.endPort && p <= kMaxPort; ++p) {
        pool.push_back(static_cast<int>(p));
    }
    // A uniformly random order of the rest of the range.
    for (size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[randomBelow(static_cast<uint32_t>(i))]);
    for (int p : pool) {
        // On one of this machine's own addresses the socket's own port is left out, as the agent
        // would otherwise send its SYN to itself.
        if (ownAddress && p == ownPort) {
            NAT_LOG(ProxyLogLevelWarning, "CICEAgent::detectLocal: detect same IP and same Port!");
            continue;
        }
        ports.push_back(p);
    }
    return 0;
}

void CICEAgent::addSession(const char* address, uint16_t port)
{
    // The index is both the key in the map and the session's place in the staggered start, so
    // sessions added earlier send their first SYN sooner.
    const uint32_t index = m_nextIndex++;
    m_sessions[index] = Memory::TSharedPtr<CICESession>(new CICESession(
        address, port, index, m_socket, m_link, m_config.timeout, m_config.ownId, m_config.peerId));
}

int CICEAgent::startConnectCheck()
{
    {
        Infra::CGuard guard(m_mutex);
        if (m_handler.empty()) {
            NAT_LOG(ProxyLogLevelError, "<ICE> ConnectionInfoHandler not set!");
            return 0;
        }
        if (m_state >= IceAgentChecking) {
            NAT_LOG(ProxyLogLevelError, "<ICE> ice is running!");
            return 0;
        }
        // Set under the same lock as the check above, so of two simultaneous calls only one goes
        // on to build sessions.
        m_state = IceAgentChecking;
    }
    m_nextIndex = 0;
    for (uint32_t i = 0; i < m_config.count; ++i) {
        CandidateAddr& c = m_config.addrs[i];
        c.addr[sizeof c.addr - 1] = '\0';
        if (c.addr[0] == '\0') continue;
        std::vector<int> ports;
        if (c.startPort <= kMaxPort) ports.push_back(static_cast<int>(c.startPort));
        detectLocal(ports, c);
        for (int port : ports) addSession(c.addr, static_cast<uint16_t>(port));
        m_knownPeers.insert(c.addr);
    }
    // The sessions are not guarded by the mutex, so they must all exist before the driver starts
    // to work on them. If no candidate was usable, the first beat finds the map empty and the
    // handler is told of a failure.
    m_driver.attach(NATEventProc(&CICEAgent::heartbeat, this));
    m_driver.start();
    return 1;
}

// Returns true to be called again and false when finished. The handler is called without the mutex
// held, and m_result is filled in only when a session connected.
bool CICEAgent::heartbeat(unsigned long long now)
{
    const int s = state();
    if (s == IceAgentChecking) {
        iceCheck(now);
        return true;
    }
    if (s == IceAgentSucceeded) {
        m_handler(true, m_result, m_userData);
    } else if (s == IceAgentAllGone) {
        m_handler(false, m_result, m_userData);
    }
    setState(IceAgentDone);
    NAT_LOG(ProxyLogLevelInfo, "<ICE> heartbeat exit this[%p]!!!", static_cast<void*>(this));
    return false;
}

void CICEAgent::iceCheck(unsigned long long now)
{
    bool succeeded = false;
    for (auto& [index, session] : m_sessions) {
        session->heartbeat(now);
        if (session->getState() == IceSessionConnected) {
            session->getConnInfo(m_result);
            setState(IceAgentSucceeded);
            succeeded = true;
            break;
        }
    }
    if (succeeded) {
        for (auto& [index, session] : m_sessions) session->notifyFinish(index);
    }
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        it = it->second->getState() == IceSessionFinished ? m_sessions.erase(it) : std::next(it);
    }
    // Failed and timed-out sessions stay in the map until their next beat makes them Finished, so
    // failure is declared only when the last one has been removed.
    if (m_sessions.empty() && !succeeded) setState(IceAgentAllGone);
    recvMessage();
}

void CICEAgent::recvMessage()
{
    uint8_t buffer[kStunDatagramSize];
    Address from;
    const int n = m_socket->recvFrom(buffer, sizeof buffer, from, 0);
    if (n <= 0) return;
    CStunMSG msg;
    if (msg.parseMessage(buffer, static_cast<size_t>(n)) != 0) return;
    const turn_message& view = msg.getMessage();
    const uint8_t* idAttr = view.ice_controlled != nullptr ? view.ice_controlled : view.ice_controlling;
    // The length is compared first, so that memcmp reads no further than the attribute's value.
    // Datagrams without the configured peer's id are dropped without a reply.
    if (idAttr == nullptr || stunAttrLength(idAttr) != kIceIdSize ||
        std::memcmp(stunAttrValue(idAttr), m_config.peerId, kIceIdSize) != 0) {
        return;
    }
    // An answer must carry the transaction id of a SYN (SYN-ACK) or of a
    // SYN-ACK (ACK) that this agent sent: otherwise anyone who learnt the
    // peer's identifier could answer for it and take the path.
    if (msg.getRawType() == StunBindingResponse) {
        uint8_t id[kStunTransactionIdSize];
        msg.getMessageId(id);
        const bool known = view.source_addr != nullptr ? m_link->sentSyn(id) : m_link->sentSynAck(id);
        if (!known) return;
    }
    const std::string sender = from.ipText();
    // A peer behind a NAT may appear under an address that was no candidate; it gets a session of
    // its own, so that the loop below finds one to take the message.
    if (m_knownPeers.count(sender) == 0) {
        addSession(sender.c_str(), from.getPort());
        m_knownPeers.insert(sender);
    }
    // A SYN would put each waiting session for this sender into the same exchange, and each would
    // send its own SYN-ACK to the same place. Only the first is kept: with sessions 0 to 2 for the
    // sender and 3 for another address, 0 and 3 remain.
    if (msg.getMessageType() == kStunMethodBinding && m_sessions.size() >= 2) {
        bool keptFirst = false;
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (it->second->remoteIp() != sender) {
                ++it;
            } else if (!keptFirst) {
                keptFirst = true;
                ++it;
            } else {
                it = m_sessions.erase(it);
            }
        }
    }
    for (auto& [index, session] : m_sessions) {
        // Only the address is compared, not the port, since a NAT may have changed the port on the
        // way.
        if (session->remoteIp() == sender) session->onMessage(msg, from);
    }
}

// Both strings are ignored. The agent comes from new, and destroy() deletes it.
IICEAgent* CICEAgent::CFactory::create(const Infra::flex_string&, const Infra::flex_string&) { return new CICEAgent(); }

void initICEAgentComponentLibrary()
{
    static std::once_flag once;
    // Repeated or simultaneous calls register the factory once. The exit handler is set after the
    // static factory has been built, so it runs before the factory is destroyed and unregisters an
    // object that still exists.
    std::call_once(once, [] {
        static CICEAgent::CFactory factory;
        factory.registerFactory(IICEAgent::iid());
        std::atexit([] { factory.unregisterFactory(IICEAgent::iid()); });
    });
}

}  // namespace NATTraver
}  // namespace Talvo

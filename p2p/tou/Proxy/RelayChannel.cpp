/*
 * Drives one relay connection as a state machine that advances on heartbeat. A tick first takes
 * over the stream's state, then acts on the current state by sending a request, checking a wait or
 * starting the next phase, and last reads answers, which onRelayResponse turns into the state that
 * the next tick acts on. m_pending links an answer's sequence number to the step that asked. One
 * UDP socket serves the agent and device requests, then the ICE check, then the stream, so each
 * phase must stop using it before the next begins.
 */
#include "p2p/tou/Proxy/RelayChannel.h"

#include <cstring>

#include "base/Infra3/Time.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using NATTraver::CandidateInfo;
using NATTraver::Socket;

namespace {

const char* const kOnlineRelayPath = "/online/relay";
const char* const kRelayAgentPath = "/relay/agent";
// The token is appended to this when sending, but m_pending keeps only the prefix, so that the
// answer can be matched without knowing the token.
const char* const kRelayStartPath = "/relay/start/";

constexpr int kMaxDatagramsPerTick = CP2PChannel::kMaxDatagramsPerTick;

uint64_t nowMs() { return Infra::CTime::getCurrentMilliSecond(); }

// A missing key gives an empty string, so the parsers cannot tell it from an empty value.
std::string bodyValue(const Response& response, const char* key)
{
    auto it = response.body.find(key);
    return it == response.body.end() ? std::string() : it->second;
}

}  // namespace

// Members are built in the order of their declaration, not of this list: m_start must stay
// declared before m_nextRequest, and m_socket before m_channelClient, because the later one reads
// the earlier.
CRelayChannel::CRelayChannel(const ServerInfo& p2pServer, const MapPortStat& port, int mtu, int threads,
                             unsigned type)
    : m_server(p2pServer),
      m_serverClient(new CP2PClient(P2PModeClient)),
      m_socket(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM)),
      m_proxy(new CProxyChannel(ProxyChannelModeClient, port.peerAddr, port.peerPort, mtu, threads)),
      m_deviceId(port.deviceId),
      m_devicePort(port.peerPort),
      m_start(nowMs()),
      m_nextRequest(m_start),
      m_channelClient(new CP2PChannelClient(m_socket)),
      m_type(type)
{
    m_serverClient->setConfig(m_server, nullptr);
    NATTraver::IICEAgent::generateID(m_local.ownId, NATTraver::kIceIdSize);
    TOU_LOG(ProxyLogLevelInfo, "CRelayChannel::CRelayChannel start... fd:[%d]", m_socket->getHandle());
}

CRelayChannel::~CRelayChannel()
{
    TOU_LOG(ProxyLogLevelInfo, "[%p][%d]release CP2PChannel state[%s]!", static_cast<void*>(this),
            static_cast<int>(m_seq), state2String(static_cast<RelayChannelState>(getState())).c_str());
    // Without these resets the members would go in reverse order of declaration, which drops
    // m_socket before m_ice. The ICE agent works on the socket's handle and calls back into this
    // object, so it goes first and the users of the socket go before the socket.
    m_ice.reset();
    m_channelClient.reset();
    m_proxy.reset();
    m_socket.reset();
    m_serverClient.reset();
}

int CRelayChannel::getState() { return m_word.state(); }

void CRelayChannel::setState(uint32_t state) { m_word.set(state); }

// path is stored as a bare pointer, so it must outlive the pending entry; the constants used here
// do. Without channelClient, the address in to is ignored and the request goes to the server last
// given to m_serverClient->setConfig.
void CRelayChannel::sendStep(const char* path, Request& request, bool channelClient, const ServerInfo& to)
{
    request.cseq = static_cast<int>(m_seq);
    if (channelClient) {
        m_channelClient->sendRequest(to, request, true);
    } else {
        m_serverClient->sendRequest(0, request);
    }
    // The number is read back after sending and offered again on a resend, so a resend under the
    // same number overwrites its m_pending entry instead of adding one.
    m_seq = static_cast<uint32_t>(request.cseq);
    m_pending[m_seq] = path;
    // The waits are 100, 200, 400 ms and so on. If a first step gets no answer, it is sent at
    // about 0, 100, 300, 700, 1500, 3100 and 6300 ms; the next would fall at 12700 ms, after the
    // 10 s limit.
    m_resendInterval = m_resendInterval == 0 ? kFirstResendMs : m_resendInterval * 2;
    m_nextRequest = nowMs() + static_cast<uint64_t>(m_resendInterval);
    ++m_requestsSent;
}

// now must come from the same clock as nowMs() and not lie before m_start, as the unsigned
// difference would wrap and count as a timeout. Going back to resendState sends nothing yet: the
// next heartbeat does that.
void CRelayChannel::awaitAnswer(uint64_t now, uint32_t resendState, uint32_t failedState, const char* timeoutText)
{
    if (now >= m_nextRequest) setState(resendState);
    // Comes second so that failure wins when a resend is due in the same tick. m_start is not
    // renewed between the setup steps, so they share the one 10 s limit.
    if (now - m_start >= kSetupLimitMs) {
        TOU_LOG(ProxyLogLevelError, "%s", timeoutText);
        setState(failedState);
    }
}

// Clears the number and the interval so that the next step does not reuse this step's number and
// starts again at 100 ms.
void CRelayChannel::stepSucceeded()
{
    m_seq = 0;
    m_resendInterval = 0;
}

void CRelayChannel::heartbeat(uint64_t now)
{
    // The stream's state overrides the channel's before the switch below. A failed stream
    // therefore passes through 22 and reaches 23 within the same tick; in other stream states the
    // channel keeps its own.
    switch (m_proxy->getState()) {
        case ProxyChannelStateConnecting: setState(RelayChannelStateConnectStart); break;
        case ProxyChannelStateFailed: setState(RelayChannelStateConnectFail); break;
        case ProxyChannelStateConnected: setState(RelayChannelStateConnectSuccess); break;
        case ProxyChannelStateLost: setState(RelayChannelStateDisconnect); break;
        default: break;
    }
    const int state = getState();
    switch (state) {
        case RelayChannelStateInit: {
            Request request;
            request.operation = kOnlineRelayPath;
            sendStep(kOnlineRelayPath, request, false, m_server);
            setState(RelayChannelStateGetRelayStart);
            break;
        }
        case RelayChannelStateGetRelayStart:
            awaitAnswer(now, RelayChannelStateInit, RelayChannelStateGetRelayFail, "wait relay config timeout!!!");
            break;
        case RelayChannelStateGetRelaySuccess: {
            // From here m_serverClient talks to the relay server, with an empty user name and the
            // P2P server's password. m_server itself stays unchanged, because the device request
            // later goes to the P2P server again.
            m_serverClient->setConfig(ServerInfo(m_relay.addr, static_cast<int>(m_relay.port), "", m_server.password),
                                      nullptr);
            Request request;
            request.operation = kRelayAgentPath;
            sendStep(kRelayAgentPath, request, false, m_server);
            setState(RelayChannelStateAgentStart);
            break;
        }
        case RelayChannelStateAgentStart:
            awaitAnswer(now, RelayChannelStateGetRelaySuccess, RelayChannelStateAgentFail, "wait relay agent timeout!!!");
            break;
        case RelayChannelStateAgentSuccess: {
            Request request;
            request.operation = std::string(kRelayStartPath) + m_agent.token;
            request.body["Client"] = m_clientAddress.addr + ":" + std::to_string(m_clientAddress.port);
            const ServerInfo agent(m_agent.addr, static_cast<int>(m_agent.port), m_server.userName, m_server.password);
            sendStep(kRelayStartPath, request, true, agent);
            setState(kRelayStateWaitStart);
            break;
        }
        case kRelayStateWaitStart:
            awaitAnswer(now, RelayChannelStateAgentSuccess, RelayChannelStateGetRelayFail,
                        "wait relay start config timeout!!!");
            break;
        case kRelayStateSendCandidates: {
            CandidateInfo local{};
            getCandidateAddr(local);
            Request request;
            CP2PMessageParser().addr2MsgRelay(local, m_clientAddress.addr, static_cast<int>(m_clientAddress.port),
                                              m_agent.addr, static_cast<int>(m_agent.port), request.body);
            // The key is left out for RelayStreamNone; a value other than none or audio is sent as
            // video.
            if (m_type != RelayStreamNone) request.body["Type"] = m_type == RelayStreamAudio ? "audio" : "video";
            request.operation = kChannelOperation;
            request.deviceId = m_deviceId;
            sendStep(kChannelOperation, request, true, m_server);
            setState(RelayChannelStateIceWaitConfig);
            break;
        }
        case RelayChannelStateIceWaitConfig:
            // The flag is tested in the whole word, not through getState(). onRelayResponse raises
            // it once m_peer is filled, and until then the candidate request is repeated.
            if ((m_word.word() & kFlagPeerCandidates) != 0) {
                startIce();
            } else {
                awaitAnswer(now, kRelayStateSendCandidates, RelayChannelStateIceFail, "relay bind token timeout!!!");
            }
            break;
        case RelayChannelStateIceSuccess:
            // Restarts the clock so that the 30 s for connecting do not include the time spent on
            // setup.
            m_start = now;
            startConnect();
            break;
        case RelayChannelStateConnectStart:
            if (now - m_start > kConnectLimitMs) {
                TOU_LOG(ProxyLogLevelError, "ptcp connect timeout!");
                // Only the stream is marked as failed here; the next heartbeat carries that over
                // to the channel.
                m_proxy->setState(ProxyChannelStateFailed);
            }
            break;
        case RelayChannelStateGetRelayFail:
        case RelayChannelStateAgentFail:
        case RelayChannelStateIceFail:
        case RelayChannelStateConnectFail:
        case RelayChannelStateDisconnect: setState(RelayChannelStateDisconnect); break;
        default: break;
    }
    // The state is read again because the switch may have changed it. Once startIce has moved it
    // past 16, datagrams on this socket belong to the check and must not be consumed here. The cap
    // keeps a busy socket from holding up the tick.
    if (getState() <= RelayChannelStateIceWaitConfig) {
        for (int i = 0; i < kMaxDatagramsPerTick && m_channelClient->onPacket() > 0; ++i) {
        }
    }
    dealP2PMessage();
    m_proxy->heartbeat();
}

void CRelayChannel::dealP2PMessage()
{
    Response response;
    while (m_serverClient->getResponse(response)) onRelayResponse(response);
    while (m_channelClient->getResponse(response)) onRelayResponse(response);
}

void CRelayChannel::onRelayResponse(const Response& response)
{
    // An answered number is erased below, so a second answer to a resent request ends here and
    // cannot advance the state twice.
    auto it = m_pending.find(static_cast<uint32_t>(response.cseq));
    if (it == m_pending.end()) {
        TOU_LOG(ProxyLogLevelWarning, "recv retran message, [%d, %s]!", response.status, response.reason.c_str());
        return;
    }
    const std::string path = it->second;
    const int state = getState();
    const bool ok = response.status == P2PStatusOk;
    // A 401 is asked again when the step's resend interval has passed, not
    // at the next tick: a server refusing every request got one each 10 ms
    // tick (a flood), and the doubling interval overflowed.
    const bool unauthorized = response.status == P2PStatusUnauthorized;
    auto error = [&](uint32_t failed) {
        TOU_LOG(ProxyLogLevelError, "resp code:[%d][%s]", response.status, response.reason.c_str());
        setState(failed);
    };
    if (path == kOnlineRelayPath) {
        // Init is accepted too: awaitAnswer may have just gone back to it for a resend when the
        // answer to the earlier request arrives. The state limits in the next two branches allow
        // for the same case.
        if (ok && (state == RelayChannelStateInit || state == RelayChannelStateGetRelayStart)) {
            stepSucceeded();
            if (CP2PMessageParser().string2RelayAddr(bodyValue(response, "Address"), m_relay) <= 0) {
                error(RelayChannelStateGetRelayFail);
            } else {
                setState(RelayChannelStateGetRelaySuccess);
            }
        } else if (!ok && !unauthorized) {
            error(RelayChannelStateGetRelayFail);
        }
    } else if (path == kRelayAgentPath) {
        if (ok && state <= RelayChannelStateAgentStart) {
            // Runs before the parsing, so the step's number and interval are cleared even if the
            // answer turns out to be unusable and the channel fails.
            stepSucceeded();
            RelayAddrPort agent;
            CP2PMessageParser parser;
            if (parser.string2RelayAddr(bodyValue(response, "Agent"), agent) <= 0) {
                error(RelayChannelStateAgentFail);
            } else {
                parser.string2RelayToken(bodyValue(response, "Token"), agent);
                setRelayAgentInfo(agent);
                setState(RelayChannelStateAgentSuccess);
            }
        } else if (!ok && !unauthorized) {
            error(RelayChannelStateAgentFail);
        }
    } else if (path == kRelayStartPath) {
        TOU_LOG(ProxyLogLevelInfo, "%s return code: %d", path.c_str(), response.status);
        if (!ok && !unauthorized) TOU_LOG(ProxyLogLevelError, "resp code:[%d][%s]", response.status, response.reason.c_str());
        // Whatever the agent answered, the device request follows.
        if (getState() <= static_cast<int>(kRelayStateWaitStart)) {
            stepSucceeded();
            setState(kRelayStateSendCandidates);
        }
    } else if (path == kChannelOperation) {
        // Returning before the erase keeps the entry, so the final answer with the same number is
        // still recognised.
        if (response.status == P2PStatusTrying) return;  // still pending
        if (ok) {
            // m_peer must be filled before the flag is raised, because the flag is what lets
            // heartbeat call startIce, which reads it.
            CP2PMessageParser().msg2Addr(response.body, m_peer);
            setState(kFlagPeerCandidates);
        } else if (!unauthorized) {
            error(RelayChannelStateAgentFail);
        }
    }
    // The iterator is still valid, since nothing above changes m_pending. A 401 is erased as well;
    // the resend adds a new entry.
    m_pending.erase(it);
    m_serverClient->delSeq(static_cast<uint32_t>(response.cseq));
}

// Returns 1 with the local candidate in state 8 or above 9. In other states it returns 0 and
// leaves out untouched, so the caller should initialise it, as heartbeat does.
int CRelayChannel::getCandidateAddr(CandidateInfo& out)
{
    const int state = getState();
    if (state == RelayChannelStateStunSuccess || state > RelayChannelStateStunFail) {
        out = m_local;
        return 1;
    }
    TOU_LOG(ProxyLogLevelError, "CRelayChannel::getCandidateAddr get nat error, check stun server!");
    return 0;
}

void CRelayChannel::setRelayAgentInfo(const RelayAddrPort& agent)
{
    m_agent = agent;
    TOU_LOG(ProxyLogLevelInfo, "CRelayChannel::setRelayAgentInfo [addr:%s:%u]", m_agent.addr.c_str(), m_agent.port);
}

int CRelayChannel::startIce()
{
    m_ice = Component::createComponentObject<NATTraver::IICEAgent>();
    if (!m_ice) {
        TOU_LOG(ProxyLogLevelError, "CRelayChannel::startIce create ice agent failed");
        setState(RelayChannelStateIceFail);
        return 0;
    }
    // Works on a copy so that preparing the check leaves the received m_peer as it was.
    CandidateInfo peer = m_peer;
    prepareCheck(peer, m_socket->getHandle(), kCheckTimeoutMs, m_local.ownId, false);
    m_ice->setConfig(peer);
    m_ice->setConnInfoHandler(NATTraver::ConnInfoHandler(&CRelayChannel::onIce, this), nullptr);
    // Set before the check starts: a result reported during startConnectCheck sets 18 or 19, and
    // setting 17 afterwards would wipe it out.
    setState(RelayChannelStateIceStart);
    if (m_ice->startConnectCheck() != 1) {
        TOU_LOG(ProxyLogLevelError, "CRelayChannel::startIce start ice fail!");
        setState(RelayChannelStateIceFail);
        return 0;
    }
    return 1;
}

void CRelayChannel::onIce(bool ok, const NATTraver::ConnectionInfo& info, void*)
{
    if (!ok) {
        TOU_LOG(ProxyLogLevelWarning, "CRelayChannel::onIce ICE check fail!");
        setState(RelayChannelStateIceFail);
        return;
    }
    TOU_LOG(ProxyLogLevelInfo, "CRelayChannel::onIce ICE check sucess!");
    m_socket->setOption(NATTraver::OptionRecvBufferSize, CP2PChannel::kCheckedSocketBuffer);
    m_socket->setOption(NATTraver::OptionSendBufferSize, CP2PChannel::kCheckedSocketBuffer);
    // Stored before the state changes, because state 18 makes heartbeat call startConnect, which
    // passes m_result to the stream. The agent is not released inside its own callback;
    // startConnect does that.
    m_result = info;
    setState(RelayChannelStateIceSuccess);
}

int CRelayChannel::startConnect()
{
    if (getState() != RelayChannelStateIceSuccess) {
        TOU_LOG(ProxyLogLevelError, "CRelayChannel::startConnect ice connect check fail");
        return 0;
    }
    // The agent is dropped before the stream receives the same socket, so the two do not work on
    // it together.
    m_ice.reset();
    return m_proxy->startConnect(m_result, m_socket) ? 1 : 0;
}

// False only in state 23, which tells the caller that the channel is finished. The stream's slow
// tasks run from state 20 on, state 23 included.
bool CRelayChannel::longTimeTaskDeal(uint64_t now)
{
    const int state = getState();
    if (state >= RelayChannelStateConnectStart) m_proxy->longTimeTaskDeal(now);
    return state != RelayChannelStateDisconnect;
}

// Zeroing first leaves every field not set below at 0. peerAddr comes from the ICE result and
// stays empty until a check succeeds, while peerPort is the device port given at construction, not
// the port of the checked path.
void CRelayChannel::query(MapPortStat& out)
{
    std::memset(&out, 0, sizeof out);
    copyField(out.deviceId, sizeof out.deviceId, m_deviceId);
    copyField(out.peerAddr, sizeof out.peerAddr, m_result.peerAddr);
    out.peerPort = m_devicePort;
}

}  // namespace Tou
}  // namespace Talvo

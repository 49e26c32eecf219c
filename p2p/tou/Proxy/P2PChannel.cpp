/*
 * Takes one UDP socket from the first local candidate to a running proxy stream, sharing it with
 * the request client, the connectivity check and the proxy channel in turn. Each call of
 * dealInitTask reads the request client, folds the proxy channel's state into the channel's own
 * and runs startStun, startIce or startConnect as that state asks. In between, the caller sends
 * requests, stores the peer's candidates with setCandidateAddr, and the ICE agent reports to
 * onIce. State and flags share one locked word, through which these steps hand over to each other.
 * The parser and resolver turn protocol text into candidate records and host names into IPv4 text.
 */
#include "p2p/tou/Proxy/P2PChannel.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/Infra3/Time.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using NATTraver::CandidateInfo;
using NATTraver::Socket;

const char* const kChannelOperation = "p2p-channel";

namespace {

constexpr uint32_t kMaxPort = 65535;
constexpr const char* kWildcard = "0.0.0.0";

uint64_t nowMs() { return Infra::CTime::getCurrentMilliSecond(); }

// The port after the first ':' of text, when it is a number from 0 to 65535.
bool portAfterColon(const std::string& text, size_t colon, uint32_t& port)
{
    int value = 0;
    // %d stops at the first character that is no digit, so ":8000;x" gives 8000. On a false return
    // port keeps the value the caller gave it.
    if (std::sscanf(text.c_str() + colon + 1, "%d", &value) != 1) return false;
    if (value < 0 || static_cast<uint32_t>(value) > kMaxPort) return false;
    port = static_cast<uint32_t>(value);
    return true;
}

// Separates addresses written in digits from names that need resolving. An empty text passes as
// well, so the caller must rule it out first.
bool onlyDigitsAndDots(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if ((*p < '0' || *p > '9') && *p != '.') return false;
    }
    return true;
}

}  // namespace

void copyField(char* out, size_t size, const std::string& text)
{
    // One byte is kept for the terminator: a 16-byte field takes 15 characters of a longer text.
    // size must be at least 1, because size - 1 would wrap at 0.
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void prepareCheck(CandidateInfo& peer, int fd, uint32_t timeoutMs, const uint8_t* ownId, bool guessLast)
{
    peer.fd = static_cast<uint32_t>(fd);
    peer.timeout = timeoutMs;
    std::memcpy(peer.ownId, ownId, sizeof peer.ownId);
    for (uint32_t i = 0; i < peer.count; ++i) {
        NATTraver::CandidateAddr& entry = peer.addrs[i];
        entry.startPort = entry.endPort = entry.port;
        if (i + 1 == peer.count && guessLast) {
            // Port 40000 is tried as 40000 to 40016, while 65530 stops at 65535.
            entry.endPort = std::min(entry.port + CP2PChannel::kGuessedPorts, kMaxPort);
            TOU_LOG(ProxyLogLevelInfo, "trying to do guess port from [%d] to [%d]", static_cast<int>(entry.startPort),
                    static_cast<int>(entry.endPort));
        }
    }
}

// --------------------------------------------------------- CP2PMessageParser

std::string CP2PMessageParser::identText(const uint8_t* id)
{
    std::string text;
    for (unsigned i = 0; i < NATTraver::kIceIdSize; ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(id[i]);
    }
    return text;
}

// The order of the calls is the order of the entries: "PubAddr" is parsed after the other
// addresses, so when it is valid it becomes the last entry, the one prepareCheck may widen.
int CP2PMessageParser::msg2Addr(const KeyValueMap& keys, CandidateInfo& out)
{
    // string2Addr appends at out.count, so the count has to start at 0. Clearing also zeroes
    // identifier bytes that a short "Identify" leaves unread.
    std::memset(&out, 0, sizeof out);
    auto value = [&keys](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    string2Addr(value("LocalAddr"), out, kMaxLocalAddresses);
    if (keys.count("PortMapAddr") > 0) string2Addr(value("PortMapAddr"), out, kMaxPublicAddresses);
    string2Addr(value("PubAddr"), out, kMaxPublicAddresses);
    string2Ident(value("Identify"), out);
    return 1;
}

int CP2PMessageParser::string2Addr(const std::string& text, CandidateInfo& out, unsigned max)
{
    const size_t colon = text.find(':');
    uint32_t port = 0;
    if (colon == std::string::npos || !portAfterColon(text, colon, port)) return 1;
    std::stringstream list(text.substr(0, colon));
    std::string address;
    unsigned added = 0;
    // The limit of this call and that of the whole record both apply. Empty items are skipped
    // without counting, so "a,,b:80" gives two entries that share port 80.
    while (added < max && out.count < NATTraver::kMaxCandidates && std::getline(list, address, ',')) {
        if (address.empty()) continue;
        NATTraver::CandidateAddr& entry = out.addrs[out.count];
        copyField(entry.addr, sizeof entry.addr, address);
        entry.port = entry.startPort = entry.endPort = port;
        TOU_LOG(ProxyLogLevelInfo, "addr[%d],%s:%d", static_cast<int>(out.count), entry.addr,
                static_cast<int>(port));
        ++out.count;
        ++added;
    }
    return 1;
}

int CP2PMessageParser::string2Ident(const std::string& text, CandidateInfo& out)
{
    std::istringstream in(text);
    unsigned value = 0;
    // Reading stops at the first item that is no number, and the remaining bytes keep what they
    // held. A number above 255 loses its upper bits: 300 is stored as 44.
    for (unsigned i = 0; i < NATTraver::kIceIdSize && in >> value; ++i) out.peerId[i] = static_cast<uint8_t>(value);
    return 1;
}

// Writes the form string2Addr reads: addresses a and b with port 5000 become "a,b:5000". The set
// is sorted as text, so when max cuts the list, the addresses kept are the first in that order.
int CP2PMessageParser::addr2Msg(const CandidateInfo& local, const std::set<std::string>& localAddresses,
                                KeyValueMap& keys, unsigned max)
{
    keys["Identify"] = identText(local.ownId);
    std::string list;
    unsigned n = 0;
    for (const std::string& address : localAddresses) {
        if (n++ == max) break;
        if (!list.empty()) list += ',';
        list += address;
    }
    keys["LocalAddr"] = list + ":" + std::to_string(local.addrs[0].port);
    // Entry 1 exists only when a public address was found. The record built by startStun has one
    // entry, so this key is then left out.
    if (local.count > 1) keys["PubAddr"] = std::string(local.addrs[1].addr) + ":" + std::to_string(local.addrs[1].port);
    return 1;
}

int CP2PMessageParser::addr2MsgRelay(const CandidateInfo& local, const std::string&, int, const std::string& publicAddress,
                                     int publicPort, KeyValueMap& keys)
{
    keys["Identify"] = identText(local.ownId);
    keys["PubAddr"] = publicAddress + ":" + std::to_string(publicPort);
    return 1;
}

int CP2PMessageParser::string2RelayAddr(const std::string& text, RelayAddrPort& out)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return -1;
    // The address is stored before the port is checked. A result of 0 therefore leaves the new
    // address beside the port that out held before.
    out.addr = text.substr(0, colon);
    // A number outside 0 to 65535 is no port: it counts as none read (taken,
    // the relay was asked at another port than the server named).
    uint32_t port = 0;
    if (!portAfterColon(text, colon, port)) return 0;
    out.port = port;
    return 1;
}

int CP2PMessageParser::string2RelayToken(const std::string& text, RelayAddrPort& out)
{
    out.token = text;
    return 1;
}

// -------------------------------------------------------------- CDomainParse

int CDomainParse::getDomainIP(const char* host, int port, char* out)
{
    // An empty host, or digits and dots that are no address (or do not fit
    // the 16 bytes), are refused: copied as they are, they made a client for
    // no server (the broadcast address, or past the caller's buffer).
    if (host == nullptr || host[0] == '\0' || out == nullptr) return 0;
    if (onlyDigitsAndDots(host)) {
        in_addr a{};
        const size_t length = std::strlen(host);
        // A length of 15 is the longest that still fits with its terminator. inet_aton only checks
        // the text here; its binary result is not used.
        if (length >= kAddressTextSize || ::inet_aton(host, &a) == 0) return 0;
        std::memcpy(out, host, length + 1);  // as it is
        return 1;
    }
    // Sixteen bytes hold any 32-bit int in decimal: the longest, -2147483648, takes 11 characters
    // and the terminator.
    char service[16];
    std::snprintf(service, sizeof service, "%i", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host, service, &hints, &result) != 0 || result == nullptr) return 0;
    // From here on every path must reach freeaddrinfo, so the outcome is kept in ok instead of
    // being returned at once.
    int ok = 0;
    if (result->ai_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        ok = ::inet_ntop(AF_INET, &in->sin_addr, out, kAddressTextSize) != nullptr ? 1 : 0;
    } else {
        TOU_LOG(ProxyLogLevelWarning, "CDomainParse::getDomainIP current not support ipv6");
    }
    ::freeaddrinfo(result);
    return ok;
}

// ---------------------------------------------------------------- CStateWord

int CStateWord::state()
{
    Infra::CGuard guard(m_mutex);
    return static_cast<int>(m_word & kChannelStateMask);
}

// Returns state and flags from one locked read. A caller that tests both needs this, as the word
// could change between two separate reads.
uint32_t CStateWord::word()
{
    Infra::CGuard guard(m_mutex);
    return m_word;
}

void CStateWord::set(uint32_t value)
{
    Infra::CGuard guard(m_mutex);
    // The signed comparison splits the two flags. kFlagPeerCandidates is a large positive number
    // and is OR-ed in, but kFlagStunConfig is negative and goes on to the replacement below: it
    // sets bit 31 and puts 0 into the state byte.
    if (static_cast<int32_t>(value) >= static_cast<int32_t>(kChannelStateMask)) {
        m_word |= value;
        return;
    }
    // Later reports from the stream or the check cannot revive a channel that has reached its
    // final state.
    if ((m_word & kChannelStateMask) == m_final) return;
    m_word = (m_word & ~kChannelStateMask) | value;
}

void CStateWord::addFlag(uint32_t flag)
{
    Infra::CGuard guard(m_mutex);
    m_word |= flag;
}

// --------------------------------------------------------------- CP2PChannel

CP2PChannel::CP2PChannel(const char* deviceAddress, uint16_t devicePort, const char* deviceId, int mtu, int threads,
                         unsigned)
    : m_socket(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM)),
      m_proxy(new CProxyChannel(ProxyChannelModeClient, deviceAddress, devicePort, mtu, threads)),
      m_deviceId(deviceId != nullptr ? deviceId : ""),
      m_start(nowMs()),
      m_client(new CP2PChannelClient(m_socket))
{
    // A failed bind is not checked: the socket then takes a port at its first send.
    NATTraver::Address any(kWildcard, 0);
    // Port 0 lets the system choose. The port read back from the address afterwards is what
    // startStun puts into the local candidate.
    m_socket->bind(any);
    m_localPort = any.getPort();
}

CP2PChannel::~CP2PChannel()
{
    TOU_LOG(ProxyLogLevelInfo, "[%p][%u]release CP2PChannel state[%s]!", static_cast<void*>(this), m_seq,
            state2String(static_cast<ChannelState>(getState())).c_str());
    // The agent goes first, because its handler calls onIce on this object. The socket goes last,
    // because the agent, the client and the stream all work on it.
    m_ice.reset();
    m_client.reset();
    m_proxy.reset();
    m_socket.reset();
}

int CP2PChannel::getState() { return m_word.state(); }

void CP2PChannel::setState(uint32_t state) { m_word.set(state); }

// Handing bit 31 to setState also returns the state to init, so a channel already waiting for the
// configuration runs startStun at its next tick.
int CP2PChannel::setStunConfig(const NATTraver::StunConfigInfo&)
{
    // The direct channel asks no STUN server; the configuration only marks
    // the channel ready for its first step.
    setState(kFlagStunConfig);
    return 1;
}

int CP2PChannel::getCandidateAddr(CandidateInfo& out)
{
    const int state = getState();
    // m_local is filled by startStun, so it may be read in the success state and in those numbered
    // above the STUN failure. Otherwise out is left untouched.
    if (state == ChannelStateStunSuccess || state > ChannelStateStunFail) {
        out = m_local;
        return 1;
    }
    TOU_LOG(ProxyLogLevelError, "get nat info error, check stun server!");
    return 0;
}

int CP2PChannel::setCandidateAddr(const CandidateInfo& peer)
{
    // The record is stored before the flag is raised, since the flag is what lets dealInitTask
    // start a check from m_peer.
    m_peer = peer;
    m_word.addFlag(kFlagPeerCandidates);
    return 1;
}

bool CP2PChannel::sendRequest(const ServerInfo& server, Request& request, bool authenticate)
{
    // The wait doubles with each call: 100, 200, then 400 ms. getChannelTime adds it to the time
    // of the last request. It grows even when the send fails, and updateRtime restarts the wait
    // without lengthening it.
    m_resendInterval = m_resendInterval == 0 ? kFirstResendMs : m_resendInterval * 2;
    m_lastRequest = nowMs();
    return m_client->sendRequest(server, request, authenticate);
}

bool CP2PChannel::getResponse(Response& out) { return m_client->getResponse(out); }

void CP2PChannel::updateRtime() { m_lastRequest = nowMs(); }

int CP2PChannel::dealInitTask()
{
    // The request client reads the socket only up to this state. Later datagrams are for the check
    // and then the stream, and reading them here would take them away from those. The bound on the
    // loop keeps a flood from holding up the tick.
    if (getState() <= ChannelStateWaitIce) {
        for (int i = 0; i < kMaxDatagramsPerTick && m_client->onPacket() > 0; ++i) {
        }
    }
    // Done before the word is read, so that this tick already acts on what the stream reached
    // since the last one.
    processState();
    const uint32_t word = m_word.word();
    const int state = static_cast<int>(word & kChannelStateMask);
    // Connected, the channel needs no clock (reading it costs a system call).
    if (state == ChannelStateConnSuccess) return 0;
    const uint64_t now = nowMs();
    // While the server's answer is awaited the proxy client's own limit
    // applies, so that the time-out is reported as such.
    if (state != ChannelStateWaitIce && now - m_start > kSetupLimitMs) {
        setState(ChannelStateDisconnect);
        return 0;
    }
    switch (state) {
        case ChannelStateInit:
            if (word & kFlagStunConfig) {
                startStun();
            } else {
                setState(ChannelStateWaitStun);
            }
            return 1;
        case ChannelStateWaitStun:
        case ChannelStateStunStart:
        case ChannelStateIceStart:
        case ChannelStateConnStart: return 1;
        // While no candidates have come, 0 hands control back to the proxy client. Once they are
        // there, startIce gives 1 for a running check and 0 for a failed start.
        case ChannelStateWaitIce: return (word & kFlagPeerCandidates) ? startIce() : 0;
        case ChannelStateIceSuccess:
            // Connecting gets the full limit of its own: a check that succeeds after 4 s leaves
            // the stream until 14 s after the start.
            m_start = now;
            startConnect();
            return 1;
        default: return 0;
    }
}

// Copies the stream's progress over the channel's state at every tick. A proxy state not listed
// leaves the channel's own state standing.
void CP2PChannel::processState()
{
    switch (m_proxy->getState()) {
        case ProxyChannelStateConnecting: setState(ChannelStateConnStart); break;
        case ProxyChannelStateFailed: setState(ChannelStateConnFail); break;
        case ProxyChannelStateConnected: setState(ChannelStateConnSuccess); break;
        case ProxyChannelStateLost: setState(ChannelStateDisconnect); break;
        default: break;
    }
}

int CP2PChannel::startStun()
{
    if ((m_word.word() & kFlagStunConfig) == 0) return 0;
    // The direct channel asks no STUN server: the P2P server sees the public
    // address of this socket when the candidate request arrives.
    m_local = CandidateInfo{};
    // The address is a placeholder: addr2Msg takes only the port from entry 0 and lists the local
    // addresses from its own argument.
    copyField(m_local.addrs[0].addr, sizeof m_local.addrs[0].addr, kWildcard);
    m_local.addrs[0].port = m_local.addrs[0].startPort = m_local.addrs[0].endPort = m_localPort;
    m_local.count = 1;
    // This identifier is sent as "Identify" and later copied into the check by prepareCheck, so
    // both steps must find the same one in m_local.
    NATTraver::IICEAgent::generateID(m_local.ownId, NATTraver::kIceIdSize);
    setState(ChannelStateStunSuccess);
    return 1;
}

int CP2PChannel::startIce()
{
    m_ice = Component::createComponentObject<NATTraver::IICEAgent>();
    if (!m_ice) {
        setState(ChannelStateIceFail);
        TOU_LOG(ProxyLogLevelError, "create ice agent failed");
        return 0;
    }
    // Works on a copy, so m_peer keeps the candidates as they were received.
    CandidateInfo peer = m_peer;
    prepareCheck(peer, m_socket->getHandle(), kCheckTimeoutMs, m_local.ownId, m_portGuessing);
    m_ice->setConfig(peer);
    m_ice->setConnInfoHandler(NATTraver::ConnInfoHandler(&CP2PChannel::onIce, this), nullptr);
    // Set before the check is started: a result reported during the call would otherwise be
    // overwritten by this state.
    setState(ChannelStateIceStart);
    if (m_ice->startConnectCheck() != 1) {
        setState(ChannelStateIceFail);
        TOU_LOG(ProxyLogLevelError, "start ice fail!");
        return 0;
    }
    return 1;
}

void CP2PChannel::onIce(bool ok, const NATTraver::ConnectionInfo& info, void*)
{
    if (!ok) {
        TOU_LOG(ProxyLogLevelWarning, "ICE check fail!");
        setState(ChannelStateIceFail);
        return;
    }
    TOU_LOG(ProxyLogLevelInfo, "ICE check sucess!");
    m_socket->setOption(NATTraver::OptionRecvBufferSize, kCheckedSocketBuffer);
    m_socket->setOption(NATTraver::OptionSendBufferSize, kCheckedSocketBuffer);
    // Stored before the state changes, because the tick that sees the success state reads m_result
    // in startConnect.
    m_result = info;
    setState(ChannelStateIceSuccess);
}

int CP2PChannel::startConnect()
{
    if (getState() != ChannelStateIceSuccess) {
        TOU_LOG(ProxyLogLevelError, "ice connect check fail");
        return 0;
    }
    // The check is over, and its agent must let go of the socket before the stream reads from it.
    // This runs from the tick, so the agent is not destroyed inside its own callback.
    m_ice.reset();
    return m_proxy->startConnect(m_result, m_socket) ? 1 : 0;
}

void CP2PChannel::heartbeat() { m_proxy->heartbeat(); }

bool CP2PChannel::longTimeTaskDeal(uint64_t now) { return m_proxy->longTimeTaskDeal(now); }

void CP2PChannel::query(MapPortStat& out)
{
    // Before a successful check m_result is still zero, so the peer's address comes out empty and
    // its port 0.
    std::memset(&out, 0, sizeof out);
    copyField(out.deviceId, sizeof out.deviceId, m_deviceId);
    copyField(out.peerAddr, sizeof out.peerAddr, m_result.peerAddr);
    out.peerPort = static_cast<uint16_t>(m_result.peerPort);
}

}  // namespace Tou
}  // namespace Talvo

#include "p2p/tou/Proxy/ProxyChannel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/Infra3/Time.h"
#include "base/Memory/PacketManager.h"
#include "p2p/nattraver/Net/SocketApi.h"
#include "p2p/tou/Proxy/ProxyLog.h"

// The proxy channel's sessions: one local TCP connection each, its write
// queue, and its end (see ProxyChannel.h).

namespace Talvo {
namespace Tou {

using Memory::CPacket;
using NATTraver::Socket;

namespace {

uint64_t sessionClockMs() { return Infra::CTime::getCurrentMilliSecond(); }

std::string sessionStateText(int state) { return state2String(static_cast<SessionState>(state)); }

#if defined(__linux__) && !defined(TCP_RTO_MAX_MS)
#define TCP_RTO_MAX_MS 44  // newer systems' option; older ones refuse it
#endif

// The local connection's reader can drop a segment its full buffer had no
// room for (a window above the memory it holds); the system then resends
// on its retransmission timer, doubled at each try: after a pause of 10 s
// its next try can come 10 s later again, and a reader that took up again
// would get nothing meanwhile. Capped where the system offers the cap, at
// a wait that keeps the system's own give-up (15 unanswered tries: about
// 33 s) beyond the session's stall limit.
void capResendWait(int fd)
{
#ifdef TCP_RTO_MAX_MS
    const int ms = static_cast<int>(CProxySession::kLocalResendCapMs);
    ::setsockopt(fd, IPPROTO_TCP, TCP_RTO_MAX_MS, &ms, sizeof ms);
#else
    (void)fd;
#endif
}

// Whether the system, in loss recovery, has offered the reader nothing
// since stalledMs - boundMs ms after its last take (its resends wait on
// the doubled timer): the reader's silence is then not yet its own.
// False where the system does not tell.
bool resendPending(int fd, uint64_t stalledMs, uint64_t boundMs)
{
#ifdef __linux__
    tcp_info info{};
    socklen_t size = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
    if (info.tcpi_ca_state != TCP_CA_Loss) return false;
    // The last (re)send, in ms after the last take.
    const uint64_t sentAfter = stalledMs > info.tcpi_last_data_sent ? stalledMs - info.tcpi_last_data_sent : 0;
    // One sent after the bound and refused for a moment judges the reader.
    return sentAfter < boundMs || info.tcpi_last_data_sent < CProxySession::kResendAnswerMs;
#else
    (void)fd;
    (void)stalledMs;
    (void)boundMs;
    return false;
#endif
}

}  // namespace

// ---------------------------------------------------------- CTcpPacketBuffer

void CTcpPacketBuffer::push(const PacketNode& node)
{
    m_bytes += node.packet.size() - node.offset;
    m_nodes.push_back(node);
}

void CTcpPacketBuffer::pop()
{
    const PacketNode& node = m_nodes.front();
    m_bytes -= std::min(m_bytes, node.packet.size() - node.offset);
    m_nodes.pop_front();
}

void CTcpPacketBuffer::written(size_t n) { m_bytes -= std::min(m_bytes, n); }

void CTcpPacketBuffer::clear()
{
    m_nodes.clear();
    m_bytes = 0;
}

// ------------------------------------------------------------- CProxySession

CProxySession::CProxySession(uint32_t id, const SessionHandler& handler, const char* address, uint16_t port,
                             int mtu)
    : m_id(id),
      m_start(sessionClockMs()),
      m_handler(handler),
      m_address(address != nullptr ? address : ""),
      m_port(port),
      m_mtu(mtu > 0 ? mtu : CProxyChannel::kDefaultMtu)
{
    TOU_LOG(ProxyLogLevelInfo, "CProxySession MTU :%d\n", m_mtu);
}

CProxySession::~CProxySession()
{
    sendConnectAck(TouStateDisconnect);
    TOU_LOG(ProxyLogLevelInfo, "[%p][%u]CProxySession::~CProxySession state:[%s]()\n", static_cast<void*>(this), m_id,
            sessionStateText(m_state).c_str());
    m_queue.clear();
    m_unsent.clear();
    if (m_socket && !m_keepConnection) m_socket->close();
    if (m_reservedBytes != 0) Memory::releasePacketMemory(m_reservedBytes);
}

bool CProxySession::setSessionFd(int fd)
{
    m_socket.reset(new Socket(fd, false));
    m_socket->setOption(NATTraver::OptionRecvBufferSize, kSocketBufferSize);
    m_socket->setOption(NATTraver::OptionSendBufferSize, kSocketBufferSize);
    capResendWait(fd);
    m_socket->markConnected();
    return true;
}

bool CProxySession::connect(const char* address, uint16_t port)
{
    TOU_LOG(ProxyLogLevelInfo, "session connect <%s:%d>\n", address, port);
    m_socket.reset(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_STREAM));
    // A non-blocking start: the heartbeat sees it complete.
    m_socket->connect(NATTraver::Address(address, port), 0);
    m_socket->setOption(NATTraver::OptionSendBufferSize, kSocketBufferSize);
    capResendWait(m_socket->getHandle());
    Infra::CGuard guard(m_mutex);
    m_start = sessionClockMs();
    m_state = SessionStateConn;
    return true;
}

int CProxySession::getState()
{
    Infra::CGuard guard(m_mutex);
    return m_state;
}

void CProxySession::setState(int state)
{
    Infra::CGuard guard(m_mutex);
    m_state = state;
}

int CProxySession::getFd() const { return m_socket ? m_socket->getHandle() : -1; }

size_t CProxySession::queuedBytes()
{
    Infra::CGuard guard(m_mutex);
    return m_queue.bytes();
}

void CProxySession::setWindow(uint32_t bytes)
{
    Infra::CGuard guard(m_mutex);
    m_window = std::min(bytes, kMaxWindow) & ~1023u;
}

uint64_t CProxySession::unreportedSent() const
{
    const uint64_t taken = m_peerTakenKiB.load() << 10;
    return m_sent > taken ? m_sent - taken : 0;
}

void CProxySession::sendConnectAck(TouState state)
{
    if (m_handler.sendPacket.empty()) return;
    CPacket p = makeTouAnswer(m_id, state);
    // The device end's "CONN" tells its grant (the phone's end never sends
    // one).
    uint32_t window = 0;
    if (state == TouStateConn) {
        Infra::CGuard guard(m_mutex);
        window = m_window;
    }
    if (window > 0 && p.valid()) NATTraver::storeBE16(p.getBuffer() + 8, static_cast<uint16_t>(window >> 10));
    if (m_handler.sendPacket(p) > 0 && window > 0) {
        Infra::CGuard guard(m_mutex);
        m_windowTold = true;
        updateLimitLocked();
    }
}

void CProxySession::takeWindowFields(const TouHeader& header)
{
    if (header.windowKiB == 0) return;
    m_peerWindow = std::min<uint32_t>(header.windowKiB << 10, CProxySession::kMaxWindow);
    const uint64_t last = m_peerTakenKiB.load();
    m_peerTakenKiB = last + ((header.consumedKiB - (last & 0xFFFF)) & 0xFFFF);
    updateLimitLocked();
}

void CProxySession::updateLimitLocked()
{
    // The window is in force once both ends know of it: the peer was told
    // this end's grant and said it speaks windows.
    const bool windowed = m_window > 0 && m_windowTold && m_peerWindow.load() > 0;
    m_queue.setLimit(windowed ? m_window + CTcpPacketBuffer::kLimit : CTcpPacketBuffer::kLimit);
    // What the queue may then hold, in packets (headers and the packets'
    // spare room: twice the data), is reserved beyond the packet pool while
    // the session lasts, as the stream reserves its buffers.
    if (windowed && m_reservedBytes == 0) {
        m_reservedBytes = 2 * m_queue.limit();
        Memory::reservePacketMemory(m_reservedBytes);
    }
}

void CProxySession::reportTakenLocked()
{
    if (m_window == 0 || m_peerWindow.load() == 0 || m_handler.sendPacket.empty()) return;
    const uint64_t takenKiB = m_taken >> 10;
    if (m_windowTold && takenKiB - m_reportedKiB < (m_window >> 10) / kReportsPerWindow) return;
    CPacket report = makeTouWindowReport(m_id, m_window >> 10, takenKiB);
    // A stream with no room for it now: the next heartbeat tries again.
    if (m_handler.sendPacket(report) <= 0) return;
    m_reportedKiB = takenKiB;
    if (!m_windowTold) {
        m_windowTold = true;
        updateLimitLocked();
    }
}

void CProxySession::heartbeat() { heartbeat(sessionClockMs()); }

void CProxySession::heartbeat(uint64_t now)
{
    int state;
    {
        Infra::CGuard guard(m_mutex);
        if (m_state == kSessionStateConnAcked) m_state = SessionStateConnSuccess;
        state = m_state;
        if (state == SessionStateConnSuccess || state == kSessionStatePeerEnded) {
            writeOutLocked(now);
            reportTakenLocked();
            return;
        }
    }
    // Any other state past the connect limit times out, an ended session
    // (before the channel removes it) included.
    if (now > m_start && now - m_start > kConnectTimeoutMs) {
        TOU_LOG(ProxyLogLevelWarning, "connect time out, session[%u], current state[%d]\n", m_id, state);
        sendConnectAck(TouStateDisconnect);
        setState(SessionStateConnTimeout);
        return;
    }
    if (state != SessionStateConn || !m_socket) return;
    timeval zero{};
    if (m_socket->poll(2, &zero) <= 0) return;
    // Writable also means "refused": a failed connect is not reported as one
    // that succeeded.
    const int error = NATTraver::getSysErrno(m_socket->getHandle());
    if (error != 0) {
        TOU_LOG(ProxyLogLevelWarning, "session[%u] connect <%s:%d> failed, errno %d\n", m_id, m_address.c_str(),
                m_port, error);
        sendConnectAck(TouStateDisconnect);
        setState(SessionStateConnFail);
        return;
    }
    sendConnectAck(TouStateConn);
    m_socket->markConnected();
    setState(SessionStateConnSuccess);
}

bool CProxySession::flushUnsent()
{
    if (m_unsent.empty()) return true;
    int count = static_cast<int>(m_unsent.size());
    m_handler.sendPackets(m_unsent.data(), count);
    if (count <= 0) return false;
    m_unsent.erase(m_unsent.begin(), m_unsent.begin() + std::min<size_t>(count, m_unsent.size()));
    return m_unsent.empty();
}

bool CProxySession::read(bool& blocked)
{
    if (getState() == SessionStateDisConnect) {
        TOU_LOG(ProxyLogLevelWarning, "session dis connect!\n");
        return false;
    }
    if (!flushUnsent()) {
        blocked = true;
        return true;
    }
    if (m_readBuffer.empty()) m_readBuffer.resize(kReadBufferSize);
    const int packetSize = m_mtu + static_cast<int>(kTouHeaderSize);
    bool sent = false;
    for (;;) {
        const int space = std::min(static_cast<int>(kReadBufferSize), m_handler.freeSpace());
        const int whole = space / packetSize;
        const int rest = space - whole * packetSize - static_cast<int>(kTouHeaderSize);
        int want = whole * m_mtu + (rest >= 1 ? rest : 0);
        if (want < m_mtu / 2) {
            if (!sent) blocked = true;
            break;
        }
        // Within the peer's window: a session whose reader at the other end
        // is behind waits on its own, and does not count as blocked (the
        // stream has room for the channel's other sessions).
        const uint32_t window = m_peerWindow.load();
        if (window > 0) {
            const uint64_t outstanding = unreportedSent();
            const uint64_t room = outstanding < window ? window - outstanding : 0;
            if (room < std::min<uint64_t>(static_cast<uint64_t>(m_mtu), window)) break;
            want = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(want), room));
        }
        const int got = m_socket->recv(m_readBuffer.data(), static_cast<unsigned>(want), 0);
        if (got < 0) {
            TOU_LOG(ProxyLogLevelWarning, "[%u] CProxySession::read recv < 0 !\n", m_id);
            setState(SessionStateDisConnect);
            return false;
        }
        if (got == 0) break;
        m_sent += static_cast<uint64_t>(got);
        std::vector<CPacket> batch;
        batch.reserve(static_cast<size_t>(got / m_mtu + 1));
        for (int at = 0; at < got; at += m_mtu) {
            batch.push_back(makeTouPacket(TouData, m_id, m_readBuffer.data() + at,
                                          static_cast<unsigned>(std::min(m_mtu, got - at))));
        }
        int count = static_cast<int>(batch.size());
        m_handler.sendPackets(batch.data(), count);
        sent = true;
        if (count >= 0 && static_cast<size_t>(count) < batch.size()) {
            // The stream took only part: the rest goes first next time
            // (dropped, the connection lost bytes in the middle of its data).
            m_unsent.assign(batch.begin() + count, batch.end());
            blocked = true;
            return true;
        }
        if (got < want) break;
    }
    return true;
}

bool CProxySession::onData(CPacket& packet)
{
    const TouHeader header = readTouHeader(packet.getBuffer());
    if (header.type == TouConnAck) {
        TouState answer;
        if (!readTouAnswer(packet.getBuffer(), answer)) {
            TOU_LOG(ProxyLogLevelWarning, "session[%u] unknown answer dropped\n", m_id);
            return false;
        }
        Infra::CGuard guard(m_mutex);
        // The answers move only a session waiting for its answer: a late
        // "CONN" brought an ended session back (never removed, no "DISC"
        // for it), and a "SINV" on a connected one re-opened its connection
        // under a new id in the middle of its data.
        switch (answer) {
            case TouStateConn:
                if (m_state == SessionStateInit) m_state = kSessionStateConnAcked;
                takeWindowFields(header);
                return true;
            case TouStateSessionInvalid:
                if (m_state == SessionStateInit) m_state = SessionStateConnRepeatId;
                return true;
            case TouStateDisconnect:
                TOU_LOG(ProxyLogLevelWarning, "recv dissconn tou message![%d]\n", getFd());
                // The peer's bytes before it are still the application's:
                // the session ends after the queue is written.
                if (m_state != SessionStateDisConnect && m_state != SessionStateConnTimeout && !m_queue.empty()) {
                    TOU_LOG(ProxyLogLevelInfo, "session[%u] ends after %u queued bytes\n", m_id,
                            static_cast<unsigned>(m_queue.bytes()));
                    m_state = kSessionStatePeerEnded;
                } else {
                    m_state = SessionStateDisConnect;
                }
                return false;
        }
        return false;
    }
    if (header.type != TouData) return false;
    if (header.length == 0 && header.windowKiB != 0) {
        // A window report: nothing for the local socket.
        Infra::CGuard guard(m_mutex);
        takeWindowFields(header);
        // A peer heard to speak windows for the first time hears this end's
        // grant.
        reportTakenLocked();
        return false;
    }
    sendMessage(packet);
    return false;
}

int CProxySession::sendNode(PacketNode& node)
{
    const unsigned size = static_cast<unsigned>(node.packet.size());
    const int r = m_socket ? m_socket->send(node.packet.getBuffer() + node.offset, size - node.offset, 0) : -1;
    if (r < 0) {
        if (m_state != SessionStateDisConnect) TOU_LOG(ProxyLogLevelWarning, "send message fail![%d]\n", getFd());
        TOU_LOG(ProxyLogLevelWarning, "CProxySession::sendNode sessionDisconnect !\n");
        m_state = SessionStateDisConnect;
        return -1;
    }
    node.offset += static_cast<unsigned>(r);
    if (r > 0) {
        m_lastTaken = sessionClockMs();
        m_taken += static_cast<uint64_t>(r);
    }
    return r;
}

bool CProxySession::drainLocked()
{
    while (!m_queue.empty()) {
        if (m_state == SessionStateDisConnect || m_state == SessionStateConnTimeout) {
            TOU_LOG(ProxyLogLevelWarning, "socket have closed!\n");
            return false;
        }
        PacketNode& node = m_queue.front();
        const int r = sendNode(node);
        if (r < 0) return false;
        m_queue.written(static_cast<size_t>(r));
        if (node.offset < node.packet.size()) return true;
        m_queue.pop();
    }
    if (m_state == kSessionStatePeerEnded) m_state = SessionStateDisConnect;
    return true;
}

void CProxySession::writeOutLocked(uint64_t now)
{
    if (m_queue.empty() || !drainLocked() || m_queue.empty()) return;
    if (now <= m_lastTaken || now - m_lastTaken < kReaderStallMs) return;
    // The socket's refusal speaks for the reader only once the system
    // offered it bytes after the bound (a take answers at once).
    if (now - m_lastTaken < kReaderStallLimitMs && resendPending(getFd(), now - m_lastTaken, kReaderStallMs)) return;
    TOU_LOG(ProxyLogLevelWarning, "session[%u] reader took nothing of %u queued bytes for %u ms: reset\n", m_id,
            static_cast<unsigned>(m_queue.bytes()), static_cast<unsigned>(now - m_lastTaken));
    abortLocked();
}

void CProxySession::flushQueue()
{
    Infra::CGuard guard(m_mutex);
    if (!m_queue.empty()) drainLocked();
    reportTakenLocked();
}

void CProxySession::sendMessage(CPacket& packet)
{
    Infra::CGuard guard(m_mutex);
    // Nothing of the peer's comes after its "DISC".
    if (m_state == SessionStateDisConnect || m_state == SessionStateConnTimeout ||
        m_state == kSessionStatePeerEnded) {
        TOU_LOG(ProxyLogLevelWarning, "socket have closed!\n");
        return;
    }
    if (!drainLocked()) return;
    PacketNode node;
    node.packet = packet;
    if (m_queue.empty()) {
        if (sendNode(node) < 0) return;
        if (node.offset < node.packet.size()) {
            m_queue.push(node);
            m_lastTaken = sessionClockMs();
        }
    } else {
        // Past the limit the channel stops taking packets from the stream
        // (queueFull), so the queue passes it by one packet at most.
        m_queue.push(node);
    }
    reportTakenLocked();
}

bool CProxySession::queueFull()
{
    Infra::CGuard guard(m_mutex);
    return m_queue.overLimit();
}

bool CProxySession::canResume()
{
    Infra::CGuard guard(m_mutex);
    return m_queue.belowResume() || m_state == SessionStateDisConnect || m_state == SessionStateConnTimeout;
}

void CProxySession::abort()
{
    Infra::CGuard guard(m_mutex);
    abortLocked();
}

void CProxySession::abortLocked()
{
    m_queue.clear();
    // Closed with a zero linger when the session goes (the read job may be
    // using the descriptor until then): the close sends RST.
    if (m_socket) {
        linger reset{1, 0};
        ::setsockopt(m_socket->getHandle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    m_state = SessionStateDisConnect;
}

}  // namespace Tou
}  // namespace Talvo

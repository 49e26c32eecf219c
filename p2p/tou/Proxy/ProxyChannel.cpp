/*
 * Carries many local connections over one phony-TCP stream, each as a session whose identifier
 * stands in the header of its packets. Outgoing data starts in recvSessionData, a job on a shared
 * thread, and enters the stream through sendData or writev. Incoming packets pass from pullStream
 * to onTouPacket, which opens sessions or feeds them; a session with a full queue holds the whole
 * stream until heartbeat finds it drained. longTimeTaskDeal must be called regularly to send
 * keep-alives and notice a lost peer. The session lock may be held while the stream lock is taken,
 * so the stream lock must never be held when asking for the session lock.
 */
#include "p2p/tou/Proxy/ProxyChannel.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/Infra3/Time.h"
#include "base/Memory/PacketManager.h"
#include "p2p/nattraver/Net/Random.h"
#include "p2p/nattraver/Net/SocketApi.h"
#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/PTCP/PhonyTcp.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using Memory::CPacket;
using NATTraver::Socket;

namespace {

constexpr unsigned kTypeMask = 0x0F;
// These offsets count from the start of the packet. A builder that fills a separate body has to
// subtract the header size.
constexpr unsigned kLengthOffset = 2;
constexpr unsigned kSessionIdOffset = 4;
constexpr unsigned kWindowOffset = 8;
constexpr unsigned kTakenOffset = 10;
constexpr unsigned kSynPortOffset = 14;
constexpr unsigned kSynAddressOffset = 16;
constexpr unsigned kAnswerOffset = 12;
constexpr unsigned kAnswerLetters = 4;

// Indexed by TouState, so the order must follow that enum from TouStateConn to TouStateDisconnect.
// Four letters are sent, without the terminator.
constexpr const char* kAnswerTexts[] = {"CONN", "SINV", "DISC"};

uint64_t nowMs() { return Infra::CTime::getCurrentMilliSecond(); }

bool isLoopback(const char* address)
{
    in_addr a{};
    // The whole 127 network counts as local, not just its first address. inet_pton reads numeric
    // addresses only, so a host name is refused too.
    return address != nullptr && ::inet_pton(AF_INET, address, &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

// ------------------------------------------------------------------ framing

TouHeader readTouHeader(const uint8_t* packet)
{
    // Reads fixed positions without a size test. The caller must have at least kTouHeaderSize
    // bytes, which checkTouPacket makes sure of first.
    TouHeader h;
    h.type = packet[0] & kTypeMask;
    h.length = NATTraver::loadBE16(packet + kLengthOffset);
    h.sessionId = NATTraver::loadBE32(packet + kSessionIdOffset);
    h.windowKiB = NATTraver::loadBE16(packet + kWindowOffset);
    h.consumedKiB = NATTraver::loadBE16(packet + kTakenOffset);
    return h;
}

// Only data packets vary in size and take it from the length field. The size of the others follows
// from their type alone.
int expectedTouLength(const TouHeader& header)
{
    switch (header.type) {
        case TouData: return static_cast<int>(kTouHeaderSize + header.length);
        case TouSyn: return kTouSynSize;
        case TouConnAck: return kTouAnswerSize;
        case TouKeepLive:
        case TouClose: return kTouHeaderSize;
        // No packet has this size, so an unknown type fails the comparison in checkTouPacket.
        default: return -1;
    }
}

bool checkTouPacket(const uint8_t* packet, size_t size, TouHeader& header)
{
    if (size < kTouHeaderSize) {
        TOU_LOG(ProxyLogLevelWarning, "unkown message packet! size:%d, dropping\n", static_cast<int>(size));
        return false;
    }
    header = readTouHeader(packet);
    const int expected = expectedTouLength(header);
    // The stream runs in packet mode, so one receive gives one whole packet and the sizes must
    // match exactly. The fixed offsets in readTouSyn and readTouAnswer rely on this check.
    if (static_cast<int>(size) != expected) {
        TOU_LOG(ProxyLogLevelWarning,
                "CProxyChannel::onTouPacket: recv error packet! packet.size()[%d] != [%d]packetLength!\n",
                static_cast<int>(size), expected);
        return false;
    }
    return true;
}

// address must have room for INET_ADDRSTRLEN characters, and the packet must already have passed
// checkTouPacket.
void readTouSyn(const uint8_t* packet, char* address, uint16_t& port)
{
    ::inet_ntop(AF_INET, packet + kSynAddressOffset, address, INET_ADDRSTRLEN);
    port = NATTraver::loadBE16(packet + kSynPortOffset);
}

CPacket makeTouPacket(TouPacketType type, uint32_t sessionId, const void* payload, unsigned len)
{
    CPacket p(kTouHeaderSize + len, 0);
    // Without a buffer the invalid packet itself is the result, so a caller that wants to write
    // more fields has to test valid() first.
    if (!p.valid()) return p;
    uint8_t* b = p.getBuffer();
    // The window fields thereby read as 0 in every packet except the reports, which fill them in
    // afterwards.
    std::memset(b, 0, kTouHeaderSize);
    b[0] = static_cast<uint8_t>(kTouMarker + type);
    // The field has 16 bits, so a payload may be at most 65535 bytes. Other types leave it 0, even
    // when they have a body.
    if (type == TouData) NATTraver::storeBE16(b + kLengthOffset, static_cast<uint16_t>(len));
    NATTraver::storeBE32(b + kSessionIdOffset, sessionId);
    if (len > 0) std::memcpy(b + kTouHeaderSize, payload, len);
    return p;
}

CPacket makeTouSyn(uint32_t sessionId, const char* address, uint16_t port)
{
    in_addr a{};
    if (address == nullptr || ::inet_pton(AF_INET, address, &a) != 1) return CPacket();
    uint8_t body[kTouSynSize - kTouHeaderSize] = {};
    // With a 12-byte header the port lands at byte 2 of the body and the address at byte 4; the
    // two bytes before them stay zero.
    NATTraver::storeBE16(body + (kSynPortOffset - kTouHeaderSize), port);
    // inet_pton already gives network byte order, so the address is copied without conversion.
    std::memcpy(body + (kSynAddressOffset - kTouHeaderSize), &a.s_addr, sizeof a.s_addr);
    CPacket p = makeTouPacket(TouSyn, sessionId, body, sizeof body);
    return p;
}

// A report is a data packet without payload, so it passes the length check like any other and
// reaches its session by identifier.
CPacket makeTouWindowReport(uint32_t sessionId, unsigned windowKiB, uint64_t consumedKiB)
{
    CPacket p = makeTouPacket(TouData, sessionId);
    if (!p.valid()) return p;
    NATTraver::storeBE16(p.getBuffer() + kWindowOffset, static_cast<uint16_t>(windowKiB));
    // Only the low 16 bits travel: a total of 65540 KiB is sent as 4. The field is a wrapping
    // counter, not the full total.
    NATTraver::storeBE16(p.getBuffer() + kTakenOffset, static_cast<uint16_t>(consumedKiB & 0xFFFF));
    return p;
}

CPacket makeTouAnswer(uint32_t sessionId, TouState state)
{
    return makeTouPacket(TouConnAck, sessionId, kAnswerTexts[state], kAnswerLetters);
}

// Leaves state as it was when the letters match none of the texts.
bool readTouAnswer(const uint8_t* packet, TouState& state)
{
    for (int s = TouStateConn; s <= TouStateDisconnect; ++s) {
        if (std::memcmp(packet + kAnswerOffset, kAnswerTexts[s], kAnswerLetters) == 0) {
            state = static_cast<TouState>(s);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------- CProxyChannel

CProxyChannel::CProxyChannel(int mode, const char*, uint16_t, int mtu, int threads)
    : m_mode(mode), m_ptcp(new CPtcp(this, threads)), m_mtu(mtu)
{
    // Attached once the members are set up, because the pool's thread may call recvSessionData
    // from this moment on.
    CProxyThreadPool::instance(1)->attach(PtcpJob(&CProxyChannel::recvSessionData, this));
}

CProxyChannel::~CProxyChannel()
{
    // A channel given up while its stream runs tells the peer, which then
    // ends its side (and frees its buffers) at once instead of waiting for
    // the keep-alive to run out.
    // A peer that went without its close packet leaves every connection of
    // the channel cut short: each ends with a reset, so that its reader sees
    // an error rather than the end of a complete stream.
    const bool peerLost = m_state == ProxyChannelStateLost && !m_peerClosed;
    if (m_state == ProxyChannelStateConnected) sendClose();
    // The job is withdrawn before the sessions are cleared, as its passes walk the same table.
    CProxyThreadPool::instance(1)->detach(PtcpJob(&CProxyChannel::recvSessionData, this));
    {
        Infra::CGuard guard(m_holdMutex);
        // The holder is a second reference to a session. It is dropped here so that clearing the
        // table below can release that session too.
        m_holder.reset();
    }
    {
        Infra::CGuard guard(m_sessionMutex);
        if (peerLost && !m_sessions.empty()) {
            TOU_LOG(ProxyLogLevelWarning, "peer lost: %u local connections reset\n",
                    static_cast<unsigned>(m_sessions.size()));
            for (auto& entry : m_sessions) entry.second->abort();
        }
        m_sessions.clear();
    }
    closeStream();
    // The stream's buffers went with it: its room beyond the packet pool is
    // free for the streams after it.
    if (m_reservedBytes != 0) Memory::releasePacketMemory(m_reservedBytes);
}

void CProxyChannel::closeStream()
{
    CPtcp* stream;
    {
        // Under the lock the pointer is only taken out, so every later user finds null. The close
        // itself runs unlocked, since a worker's pass may be waiting for this lock. A second call
        // does nothing.
        Infra::CGuard guard(m_streamMutex);
        stream = m_ptcp;
        m_ptcp = nullptr;
    }
    if (stream != nullptr) stream->close();
}

namespace {
std::mutex g_buffersMutex;
ProxyStreamBuffers g_buffers;
}  // namespace

// Sets the sizes for all channels of the process. Each stream copies them in startConnect, so a
// change affects only streams started later.
bool setProxyStreamBuffers(const ProxyStreamBuffers& buffers)
{
    if (!buffers.valid()) return false;
    std::lock_guard<std::mutex> lock(g_buffersMutex);
    g_buffers = buffers;
    return true;
}

ProxyStreamBuffers proxyStreamBuffers()
{
    std::lock_guard<std::mutex> lock(g_buffersMutex);
    return g_buffers;
}

bool CProxyChannel::startConnect(const NATTraver::ConnectionInfo& info, Memory::TSharedPtr<Socket> socket)
{
    // Only the destructor takes the stream away, never during this call; the
    // stream lock is not held here because starting attaches the stream to
    // the worker threads, whose passes take that lock.
    CPtcp* stream;
    {
        Infra::CGuard guard(m_streamMutex);
        stream = m_ptcp;
    }
    if (stream == nullptr || !socket) return false;
    int one = 1;
    // Packet mode keeps the borders between packets, without which the receiver could not check
    // each one against its expected length.
    stream->setsockopt(PtcpSockOptPacketMode, &one, sizeof one);
    int ackDelay = kAckDelayMs;
    stream->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
    const ProxyStreamBuffers buffers = proxyStreamBuffers();
    // 0 leaves the stream's default size. A refused size is only logged, and the stream goes on
    // with the one it has.
    if (buffers.send > 0 && stream->setsockopt(PtcpSockOptSendBuf, &buffers.send, sizeof buffers.send) != 0) {
        TOU_LOG(ProxyLogLevelWarning, "ptcp send buffer[%d] refused\n", buffers.send);
    }
    if (buffers.receive > 0 && stream->setsockopt(PtcpSockOptRecvBuf, &buffers.receive, sizeof buffers.receive) != 0) {
        TOU_LOG(ProxyLogLevelWarning, "ptcp receive buffer[%d] refused\n", buffers.receive);
    }
    // What the stream may hold at once: a full send buffer and a full
    // window, each packet with its header area (at most twice the data for
    // the smallest packets a stream keeps), reserved beyond the pool so that
    // the buffers of other streams never leave this one without packets.
    if (m_reservedBytes == 0) {
        const size_t send = buffers.send > 0 ? static_cast<size_t>(buffers.send) : CPhonyTcp::kDefaultSndBufLen;
        const size_t receive =
            buffers.receive > 0 ? static_cast<size_t>(buffers.receive) : CPhonyTcp::kDefaultRcvBufLen;
        // A send buffer of 1 MiB and a receive buffer of 2 MiB reserve 6 MiB plus the slack.
        m_reservedBytes = 2 * (send + receive) + kReserveSlackBytes;
        Memory::reservePacketMemory(m_reservedBytes);
    }
    if (stream->bind(socket->getHandle()) < 0) {
        m_state = ProxyChannelStateFailed;
        TOU_LOG(ProxyLogLevelError, "ptcp bind fd[%d] fail\n", socket->getHandle());
        return false;
    }
    // A window above the default arrives in bursts of up to a window between
    // two passes of the receive job: the socket's own buffers must hold them
    // (the system may cap the size; the stream then still works, slower).
    if (buffers.receive > static_cast<int>(CPhonyTcp::kDefaultRcvBufLen)) {
        const int bytes = 2 * buffers.receive;
        stream->setsockopt(PtcpSockOptSysRecvBuf, &bytes, sizeof bytes);
    }
    if (buffers.send > static_cast<int>(CPhonyTcp::kDefaultSndBufLen)) {
        stream->setsockopt(PtcpSockOptSysSendBuf, &buffers.send, sizeof buffers.send);
    }
    // Set before connecting or listening: the stream may report through onConnect while the call
    // still runs, and a later assignment would overwrite that result.
    m_state = ProxyChannelStateConnecting;
    int r;
    const int peerPort = static_cast<int>(info.peerPort);
    if (m_mode == ProxyChannelModeClient) {
        TOU_LOG(ProxyLogLevelInfo, "clientx m_ptcp->connect [%s:%d]\n", info.peerAddr, peerPort);
        // The silence that longTimeTaskDeal measures starts here, since nothing has been received
        // yet.
        setLastReceiveTime(nowMs());
        r = stream->connect(info.peerAddr, peerPort);
    } else {
        TOU_LOG(ProxyLogLevelInfo, "serverx m_ptcp->listen [%s:%d]\n", info.peerAddr, peerPort);
        r = stream->listen(info.peerAddr, peerPort);
    }
    // Covers a start that is refused at once. A failure found later arrives through onConnect.
    if (r < 0) {
        m_state = ProxyChannelStateFailed;
        TOU_LOG(ProxyLogLevelError, "ptcp connect addr<%s:%d> fail\n", info.peerAddr, peerPort);
        return false;
    }
    return true;
}

uint32_t CProxyChannel::createSessionId()
{
    Infra::CGuard guard(m_sessionMutex);
    return newSessionIdLocked();
}

uint32_t CProxyChannel::newSessionIdLocked()
{
    for (;;) {
        const uint32_t id = NATTraver::random32();
        // 0 stands for the stream as a whole: keep-alive and close packets carry it, so no session
        // may have it.
        if (id == 0) continue;
        if (m_sessions.count(id) == 0) {
            TOU_LOG(ProxyLogLevelInfo, "CProxyChannel::createSessionId: createSessionId:[%u]\n", id);
            return id;
        }
        TOU_LOG(ProxyLogLevelWarning, "repeat key[%d], recreate session id\n", static_cast<int>(id));
    }
}

// Used by both ends, so that every session has the channel as its handler and its window set
// before any data can reach it.
CProxyChannel::SessionPtr CProxyChannel::makeSession(uint32_t id, const char* address, uint16_t port)
{
    SessionPtr session(new CProxySession(id, makeSessionHandler(this), address, port, m_mtu));
    session->setWindow(m_sessionWindow);
    return session;
}

uint32_t CProxyChannel::defaultSessionWindow()
{
    // Room for what the peer's stream holds (its send buffer) and has on its
    // way, and for the reports' lag: a session's window is then never what
    // limits a connection that keeps up.
    constexpr uint64_t kMinWindow = 2u << 20;
    const ProxyStreamBuffers b = proxyStreamBuffers();
    // Two buffers of 1 MiB each give 4 MiB, and two of 0 are raised to the 2 MiB minimum before
    // the cap applies. The sum is made in 64 bits, as large int values would overflow.
    const uint64_t w = 2 * (static_cast<uint64_t>(b.receive) + static_cast<uint64_t>(b.send));
    return static_cast<uint32_t>(std::min<uint64_t>(std::max(w, kMinWindow), CProxySession::kMaxWindow));
}

bool CProxyChannel::openSessionLocked(int fd, const std::string& address, uint16_t port)
{
    // The caller holds the session lock from here until the table is filled, so no other thread
    // can take the same identifier in between.
    const uint32_t id = newSessionIdLocked();
    CPacket syn = makeTouSyn(id, address.c_str(), port);
    // Checked before a session exists, so a refusal leaves no entry behind and hands fd to no one.
    if (!syn.valid()) {
        TOU_LOG(ProxyLogLevelError, "device address[%s] is not an IPv4 address\n", address.c_str());
        return false;
    }
    SessionPtr session = makeSession(id, address.c_str(), port);
    session->setSessionFd(fd);
    // In the table before the answer can arrive.
    m_sessions[id] = session;
    sendData(syn);
    return true;
}

bool CProxyChannel::createSession(int fd, const char* deviceAddress, uint16_t devicePort)
{
    if (m_mode == ProxyChannelModeServer) {
        TOU_LOG(ProxyLogLevelError, "current is server mode!\n");
        return false;
    }
    Infra::CGuard guard(m_sessionMutex);
    // A null address becomes an empty text, which makeTouSyn refuses, so it ends as an ordinary
    // failure.
    return openSessionLocked(fd, deviceAddress != nullptr ? deviceAddress : "", devicePort);
}

bool CProxyChannel::createSession(const char* address, uint16_t port, uint32_t sessionId)
{
    if (m_mode == ProxyChannelModeClient) {
        TOU_LOG(ProxyLogLevelError, "current is client mode!\n");
        return false;
    }
    Infra::CGuard guard(m_sessionMutex);
    // The answer rejects the identifier only. The session that already has it stays untouched, and
    // the new request gets none.
    if (m_sessions.count(sessionId) > 0) {
        TOU_LOG(ProxyLogLevelError, "repeat key, recreate session id[%d]\n", static_cast<int>(sessionId));
        CPacket answer = makeTouAnswer(sessionId, TouStateSessionInvalid);
        sendData(answer);
        return false;
    }
    // The device end reaches only its own services, whatever the phone names.
    if (!isLoopback(address)) {
        TOU_LOG(ProxyLogLevelError, "session[%u] to <%s:%d> refused: not a local service\n", sessionId, address, port);
        CPacket answer = makeTouAnswer(sessionId, TouStateDisconnect);
        sendData(answer);
        return false;
    }
    SessionPtr session = makeSession(sessionId, address, port);
    // The lock is still held, so heartbeats and reading passes meet the session only after its
    // connect was called.
    session->connect(address, port);
    m_sessions[sessionId] = session;
    return true;
}

void CProxyChannel::noteReceived(uint64_t now)
{
    // Receiving only raises a flag, so no clock is read per packet. The time stored is that of the
    // check which finds the flag, slightly later than the arrival; exchange makes sure one arrival
    // is counted once.
    if (m_received.exchange(false)) setLastReceiveTime(now);
}

void CProxyChannel::heartbeat()
{
    // Sessions come first: one that makes room during its heartbeat then frees the held stream in
    // the same call.
    heartbeatSessions();
    resumeIfDrained();
}

void CProxyChannel::resumeIfDrained()
{
    // Tested without the lock, so that the usual tick, with nothing held, costs no locking.
    if (!m_held) return;
    SessionPtr drained;
    {
        Infra::CGuard guard(m_holdMutex);
        if (!m_holder || !m_holder->canResume()) return;
        // This reference lasts until the method returns, so a session that has already left the
        // table is not destroyed under the hold lock.
        drained = m_holder;
        m_holder.reset();
        m_held = false;
    }
    // The waiting packets may bring no further read event, so they are fetched from here. The hold
    // lock must be free by now, because pullLocked takes it when a queue fills again.
    pullStream();
}

void CProxyChannel::heartbeatSessions()
{
    Infra::CGuard guard(m_sessionMutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // The copy keeps the session alive after its entry is erased, which the repeat case below
        // needs.
        SessionPtr session = it->second;
        session->heartbeat();
        const int state = session->getState();
        const uint32_t id = it->first;
        switch (state) {
            case SessionStateConnRepeatId: {
                TOU_LOG(ProxyLogLevelWarning, "repeat session id[%u], recreate session!\n", id);
                // The local connection goes on under a new identifier, so the old session must not
                // end it when it is destroyed.
                session->keepConnection();
                it = m_sessions.erase(it);
                // Descriptor, address and port are read before the old session is released, as
                // they are all the new one starts from.
                const int fd = session->getFd();
                const std::string address = session->address();
                const uint16_t port = session->port();
                session.reset();
                // The variant that expects the lock to be held, since this loop already holds it.
                openSessionLocked(fd, address, port);
                break;
            }
            case SessionStateConnFail:
                TOU_LOG(ProxyLogLevelInfo, "session[%u] connect failed!\n", id);
                it = m_sessions.erase(it);
                break;
            case SessionStateConnTimeout:
                TOU_LOG(ProxyLogLevelInfo, "session[%u] connect timeout!\n", id);
                it = m_sessions.erase(it);
                break;
            case SessionStateDisConnect:
                TOU_LOG(ProxyLogLevelInfo, "session[%u] connect disconnected!\n", id);
                it = m_sessions.erase(it);
                break;
            default:
                ++it;
                break;
        }
    }
}

bool CProxyChannel::longTimeTaskDeal(uint64_t now)
{
    if (m_state == ProxyChannelStateLost) return false;
    // Arrivals since the last check are counted first, otherwise a peer that has just sent
    // something could be judged silent.
    noteReceived(now);
    int silent = 0;
    int unanswered = 0;
    {
        // Both figures are read under one lock, so they describe the same moment. They stay 0
        // without a connected stream, which rules out the answer limit.
        Infra::CGuard guard(m_streamMutex);
        if (m_ptcp != nullptr && m_state == ProxyChannelStateConnected) {
            silent = m_ptcp->silentMs();
            unanswered = m_ptcp->unansweredMs();
        }
    }
    // A held stream is not read, so the peer's keep-alives wait in it: the
    // peer counts as heard while its datagrams (acknowledgements, window
    // probes) arrive.
    if (m_held && silent < kAnswerLimitMs) setLastReceiveTime(now);
    {
        Infra::CGuard guard(m_recvTimeMutex);
        // A gap longer than a minute (the checks did not run meanwhile) starts
        // the silence anew.
        if (now > m_lastRecvTime && now - m_lastRecvTime > kKeepAliveGapResetMs) {
            m_lastRecvTime = now;
        } else if (now > m_lastRecvTime && now - m_lastRecvTime > kKeepAliveLossMs) {
            TOU_LOG(ProxyLogLevelWarning, "p2p channel heartbeat timeout![%lld] [%lld]\n", static_cast<long long>(now),
                    static_cast<long long>(m_lastRecvTime));
            m_state = ProxyChannelStateLost;
            return false;
        }
    }
    // A dead peer answers nothing: bytes that wait unanswered for the
    // keep-alive interval, with no datagram at all from the peer meanwhile,
    // end the stream. A quiet stream is probed with a keep-alive at once,
    // so a peer that died during a one-way flow is found within seconds.
    if (unanswered >= kAnswerLimitMs) {
        TOU_LOG(ProxyLogLevelWarning, "p2p channel peer gone: no answer for %d ms\n", unanswered);
        m_state = ProxyChannelStateLost;
        return false;
    }
    // When bytes are already waiting for an answer they serve as the probe themselves, so an extra
    // keep-alive would tell nothing new.
    const bool probe = silent >= kProbeSilenceMs && unanswered == 0;
    // The count stands to the left of the || and therefore advances at every check, so probes do
    // not shift the regular rhythm.
    if (m_keepAliveCount++ % kKeepAliveEvery == 0 || probe) {
        CPacket keepAlive = makeTouPacket(TouKeepLive, 0);
        sendData(keepAlive);
    }
    Infra::CGuard guard(m_sessionMutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second->getState() == SessionStateDisConnect) {
            // The session itself sends the notice, so it has to happen before its entry is erased.
            it->second->sendConnectAck(TouStateDisconnect);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool CProxyChannel::sendClose()
{
    // Raised even when there is no connection to close. From then on sendData, writev and
    // recvSessionData do nothing.
    m_closing = true;
    if (m_state != ProxyChannelStateConnected) return false;
    Infra::CGuard guard(m_streamMutex);
    // Repeated calls report success without queueing a second close packet.
    if (m_closeQueued) return true;
    if (m_ptcp == nullptr) return false;
    CPacket close = makeTouPacket(TouClose, 0);
    // If the stream does not take the packet, the mark stays false and the caller may try again.
    m_closeQueued = m_ptcp->send(close) > 0;
    return m_closeQueued;
}

// Tells whether everything sent has left the send buffer, by comparing its free space with its
// full size. Without a connected stream, or when the stream gives no figures, the answer is true,
// so that a caller does not wait for something that cannot happen.
bool CProxyChannel::sendQueueEmpty()
{
    Infra::CGuard guard(m_streamMutex);
    if (m_ptcp == nullptr || m_state != ProxyChannelStateConnected) return true;
    int free = 0;
    int size = 0;
    if (m_ptcp->getsockopt(PtcpSockOptSendFree, &free, sizeof free) != 0 ||
        m_ptcp->getsockopt(PtcpSockOptSendBuf, &size, sizeof size) != 0) {
        return true;
    }
    return free >= size;
}

// A result of 0 means the packet was not taken for lack of a usable connection, and -1 is an error
// of the stream. Callers may hold the session lock.
int CProxyChannel::sendData(CPacket& packet)
{
    if (m_state != ProxyChannelStateConnected) return 0;
    Infra::CGuard guard(m_streamMutex);
    // Nothing follows the close packet: the flag is read under the stream
    // lock, which sendClose takes only after raising it.
    if (m_closing) return 0;
    if (m_ptcp == nullptr) {
        TOU_LOG(ProxyLogLevelWarning, "ptcp has closed!\n");
        return 0;
    }
    const int r = m_ptcp->send(packet);
    if (r == -1) TOU_LOG(ProxyLogLevelError, "send ret == -1, error!!!!\n");
    return r;
}

// Passes several packets under one hold of the stream lock, so that no packet from another sender
// falls between them.
int CProxyChannel::writev(CPacket* packets, int& count)
{
    // Not connected, or closing: the packets are dropped.
    if (m_state != ProxyChannelStateConnected) return 0;
    Infra::CGuard guard(m_streamMutex);
    if (m_closing) return 0;
    if (m_ptcp == nullptr) {
        TOU_LOG(ProxyLogLevelWarning, "ptcp has closed!\n");
        return 0;
    }
    const int r = m_ptcp->writev(packets, &count);
    if (r == -1) TOU_LOG(ProxyLogLevelError, "send ret == -1, error!!!!\n");
    return r;
}

int CProxyChannel::queryBuf()
{
    Infra::CGuard guard(m_streamMutex);
    if (m_ptcp == nullptr) return 0;
    int free = 0;
    if (m_ptcp->getsockopt(PtcpSockOptSendFree, &free, sizeof free) != 0) return 0;
    // Space below the reserve is reported as 0. Readers that follow this figure leave room for
    // packets sent without asking, such as keep-alives.
    return std::max(0, free - kFreeSpaceReserve);
}

bool CProxyChannel::recvSessionData()
{
    // A closing channel leaves its local connections unread: the close
    // packet is the stream's last.
    if (m_closing) return true;
    Infra::CGuard guard(m_sessionMutex);
    if (m_sessions.empty()) return true;
    // The session that was blocked last gets the first turn. With sessions 3, 7 and 9 and 7
    // blocked, the order is 7, 9, 3. If it is gone, the pass starts at the beginning.
    auto start = m_sessions.find(m_lastBlockedId);
    if (start == m_sessions.end()) start = m_sessions.begin();
    auto visit = [this](const SessionPtr& session) {
        if (session->getState() != SessionStateConnSuccess) return false;
        bool blocked = false;
        session->read(blocked);
        if (blocked) m_lastBlockedId = session->id();
        return blocked;
    };
    for (auto it = start; it != m_sessions.end(); ++it) {
        // One blocked session ends the pass, because all of them write to the same stream.
        if (visit(it->second)) return true;
    }
    for (auto it = m_sessions.begin(); it != start; ++it) {
        if (visit(it->second)) return true;
    }
    return true;
}

void CProxyChannel::onConnect(int code)
{
    if (code == 1) {
        TOU_LOG(ProxyLogLevelWarning, "CProxyChannel::onConnect: ptcp connect fail!\n");
        m_state = ProxyChannelStateFailed;
        return;
    }
    TOU_LOG(ProxyLogLevelInfo, "ptcp connect sucess!\n");
    // Set before the state, so a check that sees the channel connected also finds a fresh receive
    // time.
    setLastReceiveTime(nowMs());
    m_state = ProxyChannelStateConnected;
}

void CProxyChannel::onException(int code)
{
    TOU_LOG(ProxyLogLevelWarning, "CProxyChannel::onException: PTCP disconnect[%d]!\n", code);
    m_state = ProxyChannelStateLost;
}

void CProxyChannel::onClose() { TOU_LOG(ProxyLogLevelInfo, "CProxyChannel::onClose: ptcp close!\n"); }

void CProxyChannel::onWriteEnable() {}

void CProxyChannel::onReadEnable() { pullStream(); }

void CProxyChannel::pullStream()
{
    // A request that comes while another thread takes packets is left to
    // it: it looks for the flag again after it let go of the lock.
    m_pullWanted = true;
    while (m_pullWanted.load()) {
        // One thread at a time takes packets, which keeps them in stream order on their way to the
        // sessions.
        std::unique_lock<std::mutex> lock(m_pullMutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        // Cleared before the packets are taken: a request that arrives meanwhile raises it again
        // and brings another round. Clearing it afterwards would lose that request.
        m_pullWanted = false;
        pullLocked();
    }
}

void CProxyChannel::pullLocked()
{
    while (!m_held) {
        CPacket packet;
        int r;
        {
            // Held for the receive alone. Handling the packet can take the session lock and send
            // an answer, and both must happen without the stream lock.
            Infra::CGuard guard(m_streamMutex);
            if (m_ptcp == nullptr) return;
            r = m_ptcp->recv(packet);
        }
        // A negative result ends the round without changing the state, while 0 means that the
        // stream itself has ended.
        if (r < 0) return;
        if (r == 0) {
            m_state = ProxyChannelStateLost;
            return;
        }
        m_received = true;
        SessionPtr full = onTouPacket(packet);
        if (full) {
            TOU_LOG(ProxyLogLevelInfo, "session[%u] queue full: the stream waits for its reader\n", full->id());
            Infra::CGuard guard(m_holdMutex);
            // The packet has already been given to the session. Holding stops only the next
            // receive, so nothing is lost, but every other session waits as well.
            m_holder = full;
            m_held = true;
        }
    }
}

CProxyChannel::SessionPtr CProxyChannel::onTouPacket(CPacket& packet)
{
    const uint8_t* b = packet.getBuffer();
    TouHeader header;
    // A malformed packet is dropped by itself, and the stream goes on with the next one.
    if (b == nullptr || !checkTouPacket(b, packet.size(), header)) return SessionPtr();
    switch (header.type) {
        case TouClose:
            // Noted before the state changes: the destructor resets the local connections only
            // when the state is lost without this mark.
            m_peerClosed = true;
            m_state = ProxyChannelStateLost;
            return SessionPtr();
        case TouKeepLive: return SessionPtr();
        case TouSyn: {
            char address[INET_ADDRSTRLEN] = {};
            uint16_t port = 0;
            readTouSyn(b, address, port);
            // The kind of channel is checked there, so a request that reaches a client channel is
            // logged and ignored.
            createSession(address, port, header.sessionId);
            return SessionPtr();
        }
        default: break;
    }
    SessionPtr session;
    {
        Infra::CGuard guard(m_sessionMutex);
        auto it = m_sessions.find(header.sessionId);
        // Packets for a session that has already ended can still be on their way and are dropped
        // without an answer.
        if (it == m_sessions.end()) return SessionPtr();
        session = it->second;
    }
    // The table's lock is released by now, and the copied pointer keeps the session alive even if
    // another thread erases its entry.
    session->onData(packet);
    // Returning the session asks pullLocked to hold the stream. Answers never do so, because only
    // data packets are tested here.
    if (header.type == TouData && session->queueFull()) return session;
    return SessionPtr();
}

size_t CProxyChannel::sessionCount()
{
    Infra::CGuard guard(m_sessionMutex);
    return m_sessions.size();
}

std::vector<uint32_t> CProxyChannel::sessionIds()
{
    Infra::CGuard guard(m_sessionMutex);
    std::vector<uint32_t> ids;
    for (const auto& entry : m_sessions) ids.push_back(entry.first);
    return ids;
}

uint64_t CProxyChannel::lastReceiveTime()
{
    // An arrival still waiting as a flag is turned into a time first, so the result is not older
    // than the last packet.
    if (m_received.load()) noteReceived(nowMs());
    Infra::CGuard guard(m_recvTimeMutex);
    return m_lastRecvTime;
}

void CProxyChannel::setLastReceiveTime(uint64_t ms)
{
    Infra::CGuard guard(m_recvTimeMutex);
    m_lastRecvTime = ms;
}

// ---------------------------------------------------------- CProxyThreadPool

namespace {
std::mutex g_proxyPoolLock;
CProxyThreadPool* g_proxyPool = nullptr;
}  // namespace

// count matters only in the first call, which creates the pool. Later callers get that same pool
// whatever they pass.
CProxyThreadPool* CProxyThreadPool::instance(unsigned count)
{
    std::lock_guard<std::mutex> lock(g_proxyPoolLock);
    // Never destroyed: channels may still be attached while the process ends.
    if (g_proxyPool == nullptr) g_proxyPool = new CProxyThreadPool(count);
    return g_proxyPool;
}

// A constructor cannot be given template arguments directly, so the tag tells the base class which
// thread type to create.
CProxyThreadPool::CProxyThreadPool(unsigned count) : CJobThreadPool(std::in_place_type<CProxySingleThread>, count) {}

}  // namespace Tou
}  // namespace Talvo

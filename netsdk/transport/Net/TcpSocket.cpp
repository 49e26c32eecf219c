/*
 * Runs the device protocol over TCP, as a client, optionally through a SOCKS5 proxy, and as a
 * listener that creates a new socket object for an accepted connection. onData is the hub: it
 * first feeds a pending proxy handshake, then cuts the bytes into packets, lets DealSpecialPacket
 * store replies and wake waiters, and calls the owner's callbacks. Framing state, callbacks,
 * online state and the login answer have separate locks; onData takes the framing lock before the
 * callback lock. CTcpSockServer is a plain listener that reports its events, unframed, through one
 * callback with an event code.
 */
#include "netsdk/transport/Net/TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkJson.h"
#include "netsdk/transport/platform/SdkText.h"

#define TCP_LOG(level, code, ...) SDK_LOG("TcpSocket", level, code, __VA_ARGS__)

namespace {

uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void putLe32(unsigned char* p, uint32_t v)
{
    // Lowest byte first, the reverse of le32: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Takes the address in network order, as m_remoteAddr holds it, so callers pass that field without
// converting it.
std::string dotted(uint32_t networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = networkOrder;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

CTcpSocket::CTcpSocket(long engine)
    : NET_TOOL::TPTCPServer(engine, nullptr), NET_TOOL::TPTCPClient(engine, kRecvBufferSize, nullptr)
{
    // Both base parts have an m_listener of their own, so each is named in full; with one left
    // unset, the events of that part would not reach this object.
    NET_TOOL::TPTCPServer::m_listener = this;
    NET_TOOL::TPTCPClient::m_listener = this;
    CreateEventEx(m_replyEvent, true, false);
    CreateEventEx(m_proxyEvent, false, false);
}

CTcpSocket::~CTcpSocket()
{
    // Unregister both parts before the members their callbacks use go away.
    NET_TOOL::TPTCPClient::Close();
    NET_TOOL::TPTCPServer::Close();
    CloseEventEx(m_replyEvent);
    CloseEventEx(m_proxyEvent);
    delete[] m_reserve;
    m_reserve = nullptr;
    m_reserveSize = 0;
    std::memset(&m_proxy, 0, sizeof m_proxy);
}

long CTcpSocket::InitNetwork() { return NET_TOOL::TPObject::Startup(0); }

void CTcpSocket::ClearNetwork(long engine) { NET_TOOL::TPObject::Cleanup(engine); }

int CTcpSocket::CreateRecvBuf(unsigned int size)
{
    if (size == 0 || m_reserve != nullptr) {
        TCP_LOG(SDKLOG_ERROR, 0x90002015, "Param err when create receive buffer, p1:%d, p2:%p", static_cast<int>(size),
                static_cast<void*>(m_reserve));
        return -1;
    }
    m_reserve = new (std::nothrow) unsigned char[size];
    if (m_reserve == nullptr) {
        TCP_LOG(SDKLOG_ERROR, 0x90002015, "Param err when create receive buffer, p1:%d, p2:%p", static_cast<int>(size),
                static_cast<void*>(m_reserve));
        return -1;
    }
    // onData frames packets in the buffer it is given, not in this one. The size still matters to
    // a listener: DealNewSocket creates the buffer of a new connection with it, and a size of 0
    // makes that fail.
    m_reserveSize = size;
    return 1;
}

void CTcpSocket::SetCallBack(TcpDisconnectCallback disconnect, TcpReconnectCallback reconnect, TcpPacketCallback packet,
                             TcpPacketCallback receive, void* user)
{
    // Besides setting the five values, this clears the lost and listener callbacks.
    // SetLostCallback and StartListen therefore have to come after it, or what they stored is
    // gone.
    QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
    m_onDisconnect = disconnect;
    m_onReconnect = reconnect;
    m_onPacket = packet;
    m_onReceive = receive;
    m_user = user;
    m_onLost = nullptr;
    m_lostUser = nullptr;
    m_listenerCallback = nullptr;
    m_listenerUser = nullptr;
    m_listenerOwner = nullptr;
}

void CTcpSocket::SetLostCallback(TcpLostCallback lost, void* user)
{
    QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
    m_onLost = lost;
    m_lostUser = user;
}

int CTcpSocket::SetKeepLife(unsigned char* data, int length, unsigned int intervalS, unsigned int timeoutS)
{
    return SetKeepLifePacket(data, length, intervalS, timeoutS);
}

int CTcpSocket::SetProxyInfo(__afk_proxy_info* info)
{
    // Null leaves the earlier settings in place and still returns 1. An empty proxy address does
    // not switch an enabled proxy off; ConnectHost then refuses with -1.
    if (info != nullptr) {
        std::memcpy(&m_proxy, info, sizeof m_proxy);
        // Every text is kept zero-terminated within its field.
        m_proxy.szProxyIp[sizeof m_proxy.szProxyIp - 1] = '\0';
        m_proxy.szUser[sizeof m_proxy.szUser - 1] = '\0';
        m_proxy.szPassword[sizeof m_proxy.szPassword - 1] = '\0';
        m_proxy.szTargetIp[sizeof m_proxy.szTargetIp - 1] = '\0';
        if (m_proxy.szProxyIp[0] != '\0') m_bProxy = true;
    }
    return 1;
}

int CTcpSocket::ConnectHost(const char* host, int port, int timeoutMs)
{
    if (!m_bProxy) return NET_TOOL::TPTCPClient::Connect(host, port, timeoutMs);
    if (m_proxy.szProxyIp[0] == '\0') {
        TCP_LOG(SDKLOG_ERROR, 0x90002016, "Invalid IP address");
        return -1;
    }
    // The target is kept in m_proxy because Socks5_send_data reads it from there, also when
    // onReconnect repeats the handshake without a host at hand. Clearing the field and copying one
    // byte less than its size keeps it terminated.
    std::memset(m_proxy.szTargetIp, 0, sizeof m_proxy.szTargetIp);
    if (host != nullptr) std::strncpy(m_proxy.szTargetIp, host, sizeof m_proxy.szTargetIp - 1);
    m_proxy.nTargetPort = static_cast<uint16_t>(port);
    m_proxyState = 0;
    // Replies of the proxy are taken before any packet framing.
    m_proxyExpect = kExpectShort;
    if (NET_TOOL::TPTCPClient::Connect(m_proxy.szProxyIp, m_proxy.nProxyPort, timeoutMs) != 0) {
        m_proxyExpect = kExpectNone;
        TCP_LOG(SDKLOG_ERROR, 0x9001000D, "Failed to connect host, ip:%s, port:%d, timeout:%d", host ? host : "",
                port, timeoutMs);
        return -1;
    }
    // The TCP connection reaches just the proxy at this point. It counts as a connection to the
    // host once the proxy has agreed to the connect request; otherwise it is closed again.
    if (Socks5_send_data(timeoutMs) == 0) return 1;
    TCP_LOG(SDKLOG_ERROR, 0x90010018, "Failed to send socket 5 data");
    NET_TOOL::TPTCPClient::Close();
    return -1;
}

bool CTcpSocket::sendHandshake(const unsigned char* data, int length)
{
    CAutoBuffer* buf = CAutoBuffer::CreateBuffer(length, reinterpret_cast<char*>(const_cast<unsigned char*>(data)),
                                                 true);
    if (buf == nullptr) return false;
    QXTools::CReferableObj<CAutoBuffer> holder(buf);
    // The handshake is not a device packet: it passes the login gate.
    return NET_TOOL::TPTCPClient::Send(0, holder) == 0;
}

bool CTcpSocket::waitProxyReply(int timeoutMs)
{
    // consumeProxyReply sets this event when a whole reply has arrived. On failure the expectation
    // is withdrawn, so onData goes back to packet framing.
    int ret = WaitForSingleObjectEx(m_proxyEvent, static_cast<unsigned>(timeoutMs));
    if (ret != 0) {
        m_proxyExpect = kExpectNone;
        TCP_LOG(SDKLOG_ERROR, 0x90002001, "Wait for response error, ret:%d", ret);
        return false;
    }
    return true;
}

// Runs the SOCKS5 handshake step by step: greeting, login if the proxy asks for one, connect
// request. Each step names the reply it expects, sends, and waits for onData to take the answer.
// The timeout applies to each wait, so with 1000 ms and a login the three waits can add up to
// about 3 seconds.
int CTcpSocket::Socks5_send_data(int timeoutMs)
{
    if (!m_bProxy) {
        TCP_LOG(SDKLOG_ERROR, 0x90010018, "Failed to send socket5 data for not support.");
        return -1;
    }
    // Drops a signal left from an earlier handshake, which would otherwise pass for the answer to
    // this greeting.
    ResetEventEx(m_proxyEvent);
    m_proxyState = 0;
    // Version 5 with two methods on offer: 0, no login, and 2, user name and password.
    const unsigned char greeting[4] = {0x05, 0x02, 0x00, 0x02};
    // Set before the send, because the reply can arrive on another thread before sendHandshake
    // returns.
    m_proxyExpect = kExpectShort;
    if (!sendHandshake(greeting, sizeof greeting) || !waitProxyReply(timeoutMs)) return -1;
    // The second byte is the method the proxy has picked; a value that was not offered ends the
    // handshake.
    if (m_proxyReplyVersion != 5 || (m_proxyReplyStatus != 0 && m_proxyReplyStatus != 2)) {
        TCP_LOG(SDKLOG_ERROR, 0x90004005, "Unsupported receive type:%d", m_proxyReplyVersion);
        return -1;
    }
    if (m_proxyReplyStatus == 2) {
        m_proxyState = 1;
        // Capped at 127 bytes each, which is what auth has room for; longer texts are cut. The
        // protocol gives each length a single byte.
        std::size_t userLen = ::strnlen(m_proxy.szUser, 127);
        std::size_t passLen = ::strnlen(m_proxy.szPassword, 127);
        if (userLen == 0 || passLen == 0) {
            // Never any part of the credentials in the log.
            TCP_LOG(SDKLOG_ERROR, 0x90010019, "Invalid user or password, user empty:%d, password empty:%d",
                    userLen == 0 ? 1 : 0, passLen == 0 ? 1 : 0);
            return -1;
        }
        // One version byte, then each text behind its length byte: a user name of 5 and a password
        // of 8 bytes make n = 3 + 5 + 8 = 16.
        unsigned char auth[3 + 127 + 127] = {};
        std::size_t n = 0;
        auth[n++] = 0x01;
        auth[n++] = static_cast<unsigned char>(userLen);
        std::memcpy(auth + n, m_proxy.szUser, userLen);
        n += userLen;
        auth[n++] = static_cast<unsigned char>(passLen);
        std::memcpy(auth + n, m_proxy.szPassword, passLen);
        n += passLen;
        m_proxyExpect = kExpectShort;
        bool sent = sendHandshake(auth, static_cast<int>(n));
        std::memset(auth, 0, sizeof auth);
        if (!sent || !waitProxyReply(timeoutMs)) return -1;
        // The version byte is not compared with 5 here, since the login exchange has its own
        // version number, 1.
        if (m_proxyReplyStatus != 0) {
            TCP_LOG(SDKLOG_ERROR, 0x90004006, "Invalid header format");
            return -1;
        }
    }
    m_proxyState = 2;
    std::size_t hostLen = ::strnlen(m_proxy.szTargetIp, 47);
    if (hostLen == 0 || m_proxy.nTargetPort == 0) {
        TCP_LOG(SDKLOG_ERROR, 0x90002016, "Invalid ip or port");
        return -1;
    }
    // Type 3 sends the target as text behind a length byte, so a name is resolved by the proxy and
    // not here. The port goes high byte first: a 9-byte host and port 8000 (0x1F40) make 5 + 9 + 2
    // = 16 bytes ending in 1F 40.
    unsigned char req[5 + 47 + 2] = {};
    std::size_t n = 0;
    req[n++] = 0x05;
    req[n++] = 0x01;
    req[n++] = 0x00;
    req[n++] = 0x03;
    req[n++] = static_cast<unsigned char>(hostLen);
    std::memcpy(req + n, m_proxy.szTargetIp, hostLen);
    n += hostLen;
    req[n++] = static_cast<unsigned char>(m_proxy.nTargetPort >> 8);
    req[n++] = static_cast<unsigned char>(m_proxy.nTargetPort & 0xFF);
    // Unlike the two-byte replies before it, this one varies in length with the address type it
    // carries.
    m_proxyExpect = kExpectConnect;
    if (!sendHandshake(req, static_cast<int>(n)) || !waitProxyReply(timeoutMs)) return -1;
    if (m_proxyReplyStatus != 0) {
        TCP_LOG(SDKLOG_ERROR, 0x90004006, "Invalid header ack format");
        return -1;
    }
    m_proxyState = 3;
    return 0;
}

// Takes one proxy reply from the start of data and returns the bytes it used, or 0 if the reply is
// not complete yet. Nothing is changed in that case, so the same bytes can be offered again with
// more behind them.
int CTcpSocket::consumeProxyReply(const unsigned char* data, int length)
{
    int need = 0;
    if (m_proxyExpect == kExpectShort) {
        need = 2;
    } else {
        // VER REP RSV ATYP BND.ADDR BND.PORT
        if (length < 5) return 0;
        switch (data[3]) {
        case 0x01: need = 10; break;
        case 0x04: need = 22; break;
        case 0x03: need = 7 + data[4]; break;
        default: need = length; break;  // unknown address type: take what came, refuse below
        }
    }
    if (length < need) return 0;
    m_proxyReplyVersion = data[0];
    m_proxyReplyStatus = data[1];
    if (m_proxyExpect == kExpectConnect && data[3] != 0x01 && data[3] != 0x03 && data[3] != 0x04) {
        // Overwrites even a status of 0, so that Socks5_send_data sees a refusal.
        m_proxyReplyStatus = 0xFF;
    }
    // The order matters: version and status are stored first, then the expectation is cleared,
    // then the waiter is woken. The woken thread may set its next expectation at once, and
    // clearing after the signal could wipe that out.
    m_proxyExpect = kExpectNone;
    SetEventEx(m_proxyEvent);
    return need;
}

void CTcpSocket::ClearLoginAnswer()
{
    std::lock_guard<std::mutex> lock(m_loginLock);
    m_loginAnswerLength = 0;
}

// Returns the length of the last stored 0xB0 answer, or 0 with out untouched if there has been
// none since ClearLoginAnswer. DealSpecialPacket stores answers shorter than kReplySlotSize, so
// the copy fits in out.
int CTcpSocket::CopyLoginAnswer(unsigned char out[kReplySlotSize])
{
    std::lock_guard<std::mutex> lock(m_loginLock);
    if (m_loginAnswerLength > 0) std::memcpy(out, m_loginAnswer, static_cast<std::size_t>(m_loginAnswerLength));
    return m_loginAnswerLength;
}

void CTcpSocket::Disconnect() { NET_TOOL::TPTCPClient::Close(); }

int CTcpSocket::WriteData(char* data, int length)
{
    // Until the gate is open, the one thing let through is data whose first byte is 0xA0. The cast
    // is needed because a signed char would hold that byte as -96 and not compare equal.
    // onDisconnect closes the gate again.
    if (!m_loginGateOpen && (data == nullptr || length < 1 || static_cast<unsigned char>(data[0]) != 0xA0)) {
        TCP_LOG(SDKLOG_DEBUG, 0x90004002, "Invalid packet type");
        return -1;
    }
    CAutoBuffer* buf = data != nullptr ? CAutoBuffer::CreateBuffer(length, data, true) : nullptr;
    if (buf == nullptr) {
        TCP_LOG(SDKLOG_ERROR, 0x90004003, "Failed to create buffer,size:%d", length);
        return -1;
    }
    QXTools::CReferableObj<CAutoBuffer> holder(buf);
    return NET_TOOL::TPTCPClient::Send(0, holder);
}

int CTcpSocket::Heartbeat() { return NET_TOOL::TPTCPClient::Heartbeat(); }

void CTcpSocket::SetIsReConn(int on) { NET_TOOL::TPTCPClient::SetIsReconnect(on != 0); }

void CTcpSocket::SetIsDetectDisconn(int on) { NET_TOOL::TPTCPClient::SetIsDetectDisconn(on != 0); }

bool CTcpSocket::GetIsOnline()
{
    QXTools::CReadWriteMutexLock state(m_stateLock, false);
    return m_connected;
}

int CTcpSocket::CreateConn()
{
    CreateClientEnvironment();
    return 1;
}

int CTcpSocket::CloseSubConn()
{
    // Marks the connection offline and ready for a new attempt; the socket itself is not closed
    // here. If a packet callback calls this, onData notices the change after that packet and
    // delivers no more from the same read.
    QXTools::CReadWriteMutexLock state(m_stateLock, true);
    m_connected = false;
    NET_TOOL::TPTCPClient::m_reconnect = true;
    m_reconnectState = 1;
    m_attemptTick = 0;
    return 1;
}

int CTcpSocket::ConnectSubConn(char* host, int port)
{
    // A null host keeps the address and port set earlier. The base call reports success as 0,
    // which becomes 1 here.
    if (host != nullptr) SetIPPort(host, port);
    return NET_TOOL::TPTCPClient::ConnectSubConn() == 0 ? 1 : -1;
}

void CTcpSocket::ClearRecvBuffer()
{
    QXTools::CReadWriteMutexLock b(m_bufferLock, true);
    m_validBytes = 0;
    m_readOffset = 0;
}

int CTcpSocket::StartListen(const char* ip, int port, TcpListenerCallback callback, void* user)
{
    // Stored before Listen, since a connection can be accepted as soon as listening starts and
    // onAccept reads both fields.
    m_listenerCallback = callback;
    m_listenerUser = user;
    return NET_TOOL::TPTCPServer::Listen(ip, port);
}

void CTcpSocket::StopListen() { NET_TOOL::TPTCPServer::Close(); }

int CTcpSocket::SetSocket(unsigned int, int fd, const char* ip, int port, TcpListenerCallback callback, void* user,
                          void* owner, bool locked, int lockedIndex)
{
    // This end did not dial the connection, so reconnecting is switched off while loss is still
    // detected.
    NET_TOOL::TPTCPClient::m_reconnect = false;
    NET_TOOL::TPTCPClient::m_detectDisconnect = true;
    // Address and port are kept in network order, the form in which dotted and ntohs read them
    // back for logs and callbacks.
    if (ip != nullptr) NET_TOOL::TPTCPClient::m_remoteAddr = ::inet_addr(ip);
    NET_TOOL::TPTCPClient::m_remotePort = htons(static_cast<uint16_t>(port));
    // Set before the base call takes over the descriptor, because packets that arrive from then on
    // may go to the listener callback.
    m_listenerCallback = callback;
    m_listenerUser = user;
    m_listenerOwner = owner;
    return NET_TOOL::TPTCPClient::SetSocket(static_cast<unsigned>(fd), ip, port, locked, lockedIndex);
}

// Cuts the next packet out of the current read and returns its size, or 0 when no whole packet is
// left. The packet is not copied: it points into the buffer of onData and holds good just for that
// call. The caller must hold m_bufferLock.
int CTcpSocket::GetData(unsigned char*& packet)
{
    int avail = m_validBytes - m_readOffset;
    if (avail < 32 || m_current == nullptr) return 0;
    unsigned char* p = m_current + m_readOffset;
    uint32_t ext = le32(p + 4);
    // Header plus extension, in 64 bits so that a huge length cannot wrap to a small total. An
    // extension of 100 gives 132.
    uint64_t total = 32u + static_cast<uint64_t>(ext);
    if (total >= kMaxPacketSize) {
        TCP_LOG(SDKLOG_ERROR, 0x90004004, "Ext len too long, size:%d, ip:%s, port:%d", static_cast<int>(ext),
                dotted(NET_TOOL::TPTCPClient::m_remoteAddr).c_str(), ntohs(NET_TOOL::TPTCPClient::m_remotePort));
        // The stream has lost its framing: the connection is dropped (and
        // re-established when it reconnects) instead of guessing.
        m_validBytes = 0;
        m_readOffset = 0;
        // Only a mark: onData sees it once its loop has ended and aborts the connection there.
        m_broken = true;
        return 0;
    }
    if (static_cast<uint64_t>(avail) < total) return 0;
    packet = p;
    m_readOffset += static_cast<int>(total);
    return static_cast<int>(total);
}

// Returns how many bytes at the start of buffer are still unused, the beginning of a packet or
// proxy reply whose rest has not come yet.
int CTcpSocket::onData(long, int, unsigned char* buffer, int length)
{
    // The framing state is shared with ClearRecvBuffer on other threads.
    QXTools::CReadWriteMutexLock framing(m_bufferLock, true);
    int offset = 0;
    while (m_proxyExpect != kExpectNone && offset < length) {
        int used = consumeProxyReply(buffer + offset, length - offset);
        if (used == 0) break;
        offset += used;
    }
    // The proxy reply is still incomplete. With 3 bytes of a 10-byte reply nothing is used and 3
    // is returned; no packet framing takes place.
    if (m_proxyExpect != kExpectNone) {
        int tail = length - offset;
        if (offset > 0 && tail > 0) std::memmove(buffer, buffer + offset, static_cast<std::size_t>(tail));
        return tail;
    }

    m_current = buffer;
    m_validBytes = length;
    // Starts behind the proxy's bytes, so packets that came in the same read as its last reply are
    // not lost.
    m_readOffset = offset;
    unsigned char* packet = nullptr;
    int n;
    // Noted before the loop, so that only a change from online to offline during this read stops
    // delivery. A connection already offline at this point still gets its packets delivered.
    const bool wasOnline = GetIsOnline();
    while ((n = GetData(packet)) > 0) {
        {
            QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
            // Runs ahead of the owner's callbacks, so the reply slots are filled and waiters
            // signalled by the time these see the packet.
            DealSpecialPacket(packet, n);
            if (m_onPacket != nullptr) m_onPacket(packet, n, m_user);
            // The second callback counts the packet into the device's
            // statistics: left uncalled, the byte count of a device whose
            // streams all come over TCP would stay 0 however much arrives.
            if (m_onReceive != nullptr) m_onReceive(packet, n, m_user);
        }
        if (wasOnline && !GetIsOnline()) {
            // A callback disconnected: the packets after it in this read
            // belong to a connection its owner has given up, and handing them
            // on would call into an owner that may be freeing itself.
            m_validBytes = 0;
            m_readOffset = 0;
            m_broken = false;
            m_current = nullptr;
            return 0;
        }
    }
    if (m_broken) {
        m_broken = false;
        m_current = nullptr;
        AbortConnection();
        return 0;
    }
    int tail = m_validBytes - m_readOffset;
    // The unused rest moves to the front: of 200 bytes holding one packet of 132, the last 68 are
    // moved and 68 is returned. The regions can overlap, hence memmove.
    if (tail > 0 && m_readOffset > 0) std::memmove(buffer, buffer + m_readOffset, static_cast<std::size_t>(tail));
    m_validBytes = 0;
    m_readOffset = 0;
    m_current = nullptr;
    return tail > 0 ? tail : 0;
}

// Sorts a packet by its first byte, copies what a waiting request needs into m_replyBuf and then
// sets m_replyEvent. Data is written before the signal, so a woken waiter finds it in place. The
// length comes from GetData, so ext equals the extension length in the header. Packets of other
// kinds are left to the callbacks.
void CTcpSocket::DealSpecialPacket(unsigned char* packet, int length)
{
    if (packet == nullptr || length < 32) return;
    const uint8_t cmd = packet[0];
    const uint32_t ext = static_cast<uint32_t>(length - 32);

    if (cmd == 0xB0) {
        if (length < kReplySlotSize) {
            std::memcpy(m_replyBuf, packet, static_cast<std::size_t>(length));
            m_replyLen = length;
            {
                // A second copy under its own lock: later replies write into m_replyBuf, while
                // this one stays until the next 0xB0 packet or ClearLoginAnswer.
                std::lock_guard<std::mutex> lock(m_loginLock);
                std::memcpy(m_loginAnswer, packet, static_cast<std::size_t>(length));
                m_loginAnswerLength = length;
            }
            SetEventEx(m_replyEvent);
        }
        return;
    }
    if (cmd == 0xF4) {
        if (length >= 33) {
            // The last two bytes end the text (the packet callback sees them
            // zeroed too); the text is read from a copy bounded by the packet.
            packet[length - 2] = 0;
            packet[length - 1] = 0;
            std::string text(reinterpret_cast<const char*>(packet) + 32, ext);
            char name[65] = {};
            char fault[65] = {};
            if (GetProtocolValue(text.c_str(), "ParameterName:", "\r\n", name, 64) != nullptr &&
                _stricmp(name, "Talvo.Device.Network.ControlConnection.AckSubChannel") == 0 &&
                GetProtocolValue(text.c_str(), "FaultCode:", "\r\n", fault, 64) != nullptr) {
                // 0 for OK in upper or lower case, 1 for another fault code. A text without the
                // expected name or without a fault code wakes nobody.
                m_replyBuf[8] = _stricmp(fault, "OK") == 0 ? 0 : 1;
                TCP_LOG(SDKLOG_DEBUG, 0, "get AckSubChannel from device %d socket %p", m_connectionId,
                        static_cast<void*>(this));
                SetEventEx(m_replyEvent);
            }
        }
        return;
    }
    if (cmd == 0xF6) {
        // An expected id of 0 means that no answer is awaited. Otherwise bytes 8-11 must match it,
        // so that an answer to another request does not wake this waiter.
        if (length >= 33 && m_expectedJsonId != 0 && static_cast<uint32_t>(m_expectedJsonId) == le32(packet + 8)) {
            try {
                NetSDK::Json::CharReaderBuilder builder;
                std::unique_ptr<NetSDK::Json::CharReader> reader(builder.newCharReader());
                NetSDK::Json::Value root;
                std::string errors;
                const char* begin = reinterpret_cast<const char*>(packet) + 32;
                // The parser gets the end of the text, so the extension needs no terminating zero.
                // A text without "result" leaves the slot and the event alone.
                if (reader->parse(begin, begin + ext, &root, &errors) && root.isObject() && root.isMember("result")) {
                    m_replyBuf[0] = root["result"].asBool() ? 1 : 0;
                    SetEventEx(m_replyEvent);
                }
            } catch (const std::exception&) {
                // An answer that is not JSON leaves the slot alone.
            }
        }
        return;
    }
    // Comes before the general 0xB4 handling below: with a listener callback set, these packets go
    // to it and neither fill m_replyBuf nor set the event. The limit of 1023 bytes leaves at most
    // 991 for the extension, which fits in text.
    if (m_listenerCallback != nullptr && cmd == 0xB4 && length <= 1023 && (packet[8] == 7 || packet[8] == 100)) {
        std::string ip = dotted(NET_TOOL::TPTCPClient::m_remoteAddr);
        int port = ntohs(NET_TOOL::TPTCPClient::m_remotePort);
        if (packet[8] == 7) {
            // Bit 0x02 of byte 17 decides which of two event kinds is reported: 0x06 gives 3, 0x04
            // gives 1.
            int kind = (packet[17] & 0x02) != 0 ? 3 : 1;
            m_listenerCallback(m_listenerOwner, ip.data(), port, kind, packet, m_listenerUser);
        } else {
            char text[1024] = {};
            uint32_t n = le32(packet + 4);
            if (n > ext) n = ext;
            std::memcpy(text, packet + 32, n);
            // The last byte is replaced by the terminator, so an extension of 5 bytes leaves a
            // text of at most 4 characters.
            if (n > 0) text[n - 1] = '\0';
            m_listenerCallback(m_listenerOwner, ip.data(), port, 2, text, m_listenerUser);
        }
        return;
    }
    if (cmd == 0xF1) {
        if (length <= 63) {
            m_replyBuf[0] = packet[14];
            SetEventEx(m_replyEvent);
        }
        return;
    }
    if (cmd == 0x0B) {
        if (length == 32) SetEventEx(m_replyEvent);
        return;
    }
    if (cmd != 0xB4) return;
    if (packet[8] == 1) {
        // The exact length guarantees that bytes 36, 37 and 62 lie within the packet.
        if (length == 64) {
            m_replyBuf[32] = packet[36];
            m_replyBuf[33] = packet[37];
            m_replyBuf[34] = packet[62];
            m_replyBuf[35] = packet[36];
            SetEventEx(m_replyEvent);
        }
    } else if (packet[8] == 7) {
        // At most 48 bytes are copied to offset 36 and a zero follows: an extension of 60 is cut
        // to 48 and its terminator lands at offset 84.
        uint32_t n = ext < 48 ? ext : 48;
        std::memcpy(m_replyBuf + 36, packet + 32, n);
        m_replyBuf[36 + n] = 0;
        SetEventEx(m_replyEvent);
    } else if (packet[8] == 2) {
        // The count is believed only if it accounts for the whole extension: 144 or 288 bytes in
        // front, then 48 per record. With 240 bytes, 240 - 144 = 96 = 2 * 48 confirms a count of
        // 2. The 64-bit product cannot overflow, and a negative count never matches. A mismatch
        // leaves the slot as it was, but the waiter is still woken.
        if (ext >= 144) {
            int32_t count = static_cast<int32_t>(le32(packet + 32));
            int64_t records = static_cast<int64_t>(count) * 48;
            if (static_cast<int64_t>(ext) - 144 == records || (ext >= 288 && static_cast<int64_t>(ext) - 288 == records)) {
                putLe32(m_replyBuf + 28, static_cast<uint32_t>(count));
            }
        }
        SetEventEx(m_replyEvent);
    }
}

int CTcpSocket::onSendDataAck(long, int, int) { return 1; }

int CTcpSocket::onDisconnect(long, int)
{
    ClearRecvBuffer();
    {
        // Held over all three callbacks, so SetCallBack and SetLostCallback on other threads
        // cannot change them halfway. The listener callback gets kind -1 and this socket as its
        // data.
        QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
        if (m_onDisconnect != nullptr) m_onDisconnect(m_user);
        if (m_onLost != nullptr) m_onLost(this, m_lostUser);
        if (m_listenerCallback != nullptr) {
            std::string ip = dotted(NET_TOOL::TPTCPClient::m_remoteAddr);
            int port = ntohs(NET_TOOL::TPTCPClient::m_remotePort);
            TCP_LOG(SDKLOG_ERROR, 0x90010007, "Disconnect, ip:%s, port:%d", ip.c_str(), port);
            m_listenerCallback(m_listenerOwner, ip.data(), port, -1, this, m_listenerUser);
        }
    }
    // The next connection has to log in afresh: until the gate opens again, WriteData takes
    // nothing but 0xA0 packets.
    m_loginGateOpen = false;
    return 1;
}

int CTcpSocket::onReconnect(long, int)
{
    // The renewed connection leads to the proxy, not to the device, so the handshake must be
    // repeated before the owner hears of it. If it fails, the reconnect callback is not called.
    if (m_bProxy) {
        ClearRecvBuffer();
        m_proxyExpect = kExpectShort;
        if (Socks5_send_data(1000) != 0) {
            // Without the proxy's consent the connection is useless: it is
            // dropped again and retried by the next heartbeat.
            TCP_LOG(SDKLOG_ERROR, 0x90010018, "Failed to send socket 5 data");
            m_proxyExpect = kExpectNone;
            closeSocket();
            return 1;
        }
    }
    // A signal left from the old connection must not pass for a reply on the new one.
    ResetEventEx(m_replyEvent);
    QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
    if (m_onReconnect != nullptr) m_onReconnect(m_user);
    return 1;
}

int CTcpSocket::onAccept(long engine, int fd, const char* ip, int port, int threadIndex)
{
    auto* conn = new (std::nothrow) CTcpSocket(engine);
    if (conn == nullptr) return 1;
    char ipText[INET_ADDRSTRLEN] = {};
    if (ip != nullptr) std::strncpy(ipText, ip, sizeof ipText - 1);
    // The socket is attached first and then reported, with kind 0 on success and -1 on failure.
    // The new object goes to the callback in both cases and is not deleted here.
    if (conn->SetSocket(static_cast<unsigned>(-1), fd, ipText, port, m_listenerCallback, m_listenerUser, this, true,
                        threadIndex) >= 0) {
        if (m_listenerCallback != nullptr) m_listenerCallback(this, ipText, port, 0, conn, m_listenerUser);
    } else {
        TCP_LOG(SDKLOG_ERROR, 0x90010007, "Disconnect, ip:%s, port:%d", ipText, port);
        if (m_listenerCallback != nullptr) m_listenerCallback(this, ipText, port, -1, conn, m_listenerUser);
    }
    return 0;
}

int CTcpSocket::DealNewSocket(long engine, unsigned int fd, int adoptFd, char* ip, int port)
{
    auto* conn = new (std::nothrow) CTcpSocket(engine);
    if (conn == nullptr) {
        TCP_LOG(SDKLOG_ERROR, 0x90000002, "New memory error");
        NET_TOOL::TPTCPClient::DelSocketFromThread(fd, nullptr);
        return -1;
    }
    // Until the callback has seen the new object it belongs to this method, so a failure here
    // deletes it and takes the descriptor off its thread.
    if (conn->CreateRecvBuf(m_reserveSize) < 0) {
        delete conn;
        TCP_LOG(SDKLOG_ERROR, 0x9001000F, "Failed to create socket receive buffer");
        NET_TOOL::TPTCPClient::DelSocketFromThread(fd, nullptr);
        return -1;
    }
    // Reported before the descriptor is attached, so the owner can set its callbacks ahead of the
    // first packet. SetSocket stores the listener fields afterwards, which restores them if the
    // owner called SetCallBack, as that clears them.
    if (m_listenerCallback != nullptr) m_listenerCallback(this, ip, port, 0, conn, m_listenerUser);
    if (conn->SetSocket(fd, adoptFd, ip, port, m_listenerCallback, m_listenerUser, this, false, 0) >= 0) return 1;
    TCP_LOG(SDKLOG_ERROR, 0x90010007, "Disconnect, ip:%s, port:%d", ip ? ip : "", port);
    // The owner already knows the object from the call above, so it is told of the failure with -1
    // and the object is not deleted here.
    if (m_listenerCallback != nullptr) m_listenerCallback(this, ip, port, -1, conn, m_listenerUser);
    return -1;
}

// ---------------------------------------------------------------------------

CTcpSockServer::CTcpSockServer(long engine) : NET_TOOL::TPTCPServer(engine, nullptr) { m_listener = this; }

// Closes while the object is still of this class, so events that arrive during the close still
// find its handlers.
CTcpSockServer::~CTcpSockServer() { NET_TOOL::TPTCPServer::Close(); }

int CTcpSockServer::StartListen(const char* ip, int port, TcpAcceptCallback callback, long user)
{
    // Set before Listen, because the first connection can come in before that call returns.
    m_callback = callback;
    m_user = user;
    return Listen(ip, port);
}

void CTcpSockServer::StopListen() { Close(); }

int CTcpSockServer::onData(long, int fd, unsigned char* buffer, int length)
{
    if (m_callback != nullptr) {
        // Event code 2 carries the received bytes as they are, without framing or copying. As no
        // address is known here, the address is null and the port 0xFFFF; fd tells the callback
        // which connection it is.
        m_callback(reinterpret_cast<long>(this), fd, nullptr, 0xFFFF, 2, buffer, static_cast<unsigned>(length), m_user);
    }
    return 1;
}

int CTcpSockServer::onDealData(long, int fd, unsigned char*, int)
{
    // Event code 3 passes on the descriptor alone, with no data and a length of 0.
    if (m_callback != nullptr) m_callback(reinterpret_cast<long>(this), fd, nullptr, 0xFFFF, 3, nullptr, 0, m_user);
    return 1;
}

int CTcpSockServer::onSendDataAck(long, int, int) { return 1; }

int CTcpSockServer::onConnect(long, int fd, const char* ip, int port)
{
    if (m_callback != nullptr) {
        // Event code 1 is the one that carries the peer's address and port. onAccept ends up here
        // too, so an accepted connection is reported in the same way.
        m_callback(reinterpret_cast<long>(this), fd, const_cast<char*>(ip), static_cast<unsigned short>(port), 1,
                   nullptr, 0, m_user);
    }
    return 0;
}

int CTcpSockServer::onAccept(long engine, int fd, const char* ip, int port, int)
{
    return onConnect(engine, fd, ip, port);
}

int CTcpSockServer::onClose(long, int fd)
{
    // Event code 4 reports the close; onDisconnect below reports nothing to the callback.
    if (m_callback != nullptr) m_callback(reinterpret_cast<long>(this), fd, nullptr, 0xFFFF, 4, nullptr, 0, m_user);
    return 1;
}

int CTcpSockServer::onDisconnect(long, int) { return 1; }

int CTcpSockServer::onReconnect(long, int) { return 1; }

// Sub-connections of a device: TCP (announced, acknowledged or opened with a
// first packet of the caller's own), UDP, multicast, and TCP connections the
// device opens itself (registered connections).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "netsdk/transport/Net/MulticastSocket.h"
#include "netsdk/transport/Net/UdpSocket.h"
#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrDispatch.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice";

// Waits for the socket's reply event and resets it: 0 when it came.
int waitReply(CTcpSocket* s, int waitMs)
{
    int r = WaitForSingleObjectEx(s->m_replyEvent, static_cast<unsigned>(waitMs < 0 ? 0 : waitMs));
    ResetEventEx(s->m_replyEvent);
    return r;
}

}  // namespace

// The returned pointer has lost its type. DestroySubConn casts it back by connection kind, so the
// caller must pass the same kind it used here. Null means no connection was made.
void* CDvrDevice::CreateSubConn(afk_connect_param_t* param)
{
    if (param == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    switch (param->nConnType) {
    case ConnectionKind::Tcp: return CreateTcpSubConn(param);
    case ConnectionKind::Udp: return CreateUdpSubConn(param);
    case ConnectionKind::Multicast: return CreateMulticastSubConn(param);
    case ConnectionKind::Registered: return ContrlDynamicReg(param);
    default: break;
    }
    SDK_LOG(kSource, SDKLOG_ERROR, 0x9000200a, "Unspported net type:%d", static_cast<int>(param->nConnType));
    return nullptr;
}

void CDvrDevice::ApplySubKeepAlive(CTcpSocket* socket)
{
    // A nonzero mode byte replaces the usual 32-byte packet: the socket then gets no packet, the
    // largest unsigned count, and the value stored at offset 4 of the mode block.
    if (m_stuKeepAliveMode[0] != 0) {
        socket->SetKeepLife(nullptr, 0, 0xFFFFFFFFu, DvrPacket::GetU32(m_stuKeepAliveMode + 4));
    } else {
        unsigned char packet[32] = {};
        packet[0] = DvrPacket::Cmd::KeepAlive;
        socket->SetKeepLife(packet, 32, m_bySubKeepAliveCount.load(), m_bySubKeepAliveTime.load());
    }
}

// The identifier travels plus one, split over byte 13 (low) and byte 2 (high). Identifier 300
// becomes 301, or 0x12D, so byte 13 is 0x2D and byte 2 is 0x01.
void CDvrDevice::SendSubConnAnnounce(CTcpSocket* socket, int connectionId)
{
    unsigned char packet[32] = {};
    const unsigned id1 = static_cast<unsigned>(connectionId + 1);
    packet[0] = DvrPacket::Cmd::SubConnection;
    packet[2] = static_cast<unsigned char>((id1 >> 8) & 0xFF);
    DvrPacket::SetU32(packet + 8, m_nSessionId.load());
    // On a device with 16 channels, identifier 16 is marked 2 and any other is marked 1.
    packet[12] = static_cast<uint32_t>(connectionId) == m_stuDevInfo.channelcount ? 2 : 1;
    packet[13] = static_cast<unsigned char>(id1 & 0xFF);
    // 0xFF stands for no answer, since the callers read 0 as accepted. Slot and event are prepared
    // before the write; done afterwards, this could wipe a quick answer.
    socket->m_replyBuf[0] = 0xFF;
    ResetEventEx(socket->m_replyEvent);
    socket->WriteData(reinterpret_cast<char*>(packet), sizeof packet);
}

// The return value is the raw wait result, meant for the log; the verdict is in accepted. Byte 8
// of the reply slot starts at 1 and must have become 0 within the wait, so a timeout and a refusal
// both leave accepted false.
int CDvrDevice::SendAckSubChannel(CTcpSocket* socket, int connectionId, int waitMs, bool& accepted)
{
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network."
                          "ControlConnection.AckSubChannel\r\nSessionID:%d\r\nConnectionID:%d\r\n\r\n",
                          static_cast<int>(m_nSessionId.load()), connectionId & 0xFFFFFF);
    unsigned char packet[32 + sizeof text] = {};
    packet[0] = DvrPacket::Cmd::TextProtocol;
    DvrPacket::SetExtLength(packet, static_cast<uint32_t>(n));
    std::memcpy(packet + 32, text, static_cast<std::size_t>(n));
    socket->m_replyBuf[8] = 1;
    ResetEventEx(socket->m_replyEvent);
    socket->WriteData(reinterpret_cast<char*>(packet), 32 + n);
    int r = waitReply(socket, waitMs);
    accepted = r == 0 && socket->m_replyBuf[8] == 0;
    return r;
}

// There are three handshakes, picked in this order: the caller's own first packet, the text
// acknowledgement from protocol level 6 on, and the binary announcement below that. The socket
// joins the list only after its handshake, so a refused one can be deleted here without being
// found there.
CTcpSocket* CDvrDevice::CreateTcpSubConn(afk_connect_param_t* param)
{
    if (param == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    CTcpSocket* s = device_create_connect<CTcpSocket>(param, m_stuProxyInfo.szProxyIp[0] ? &m_stuProxyInfo : nullptr);
    if (s == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Create connect failed");
        return nullptr;
    }
    s->SetTcpNoDelay(true);
    s->SetIsReConn(0);
    s->m_connectionId = param->nConnectID;
    bool refused = false;
    if (param->firstPacket != nullptr && param->firstPacketLength > 0) {
        s->SetIsDetectDisconn(0);
        s->m_expectedJsonId = static_cast<int>(param->nExpectJsonId);
        // The reply slot works the other way round than for the announcement: 0 is the unanswered
        // state and 1 means accepted.
        s->m_replyBuf[0] = 0;
        ResetEventEx(s->m_replyEvent);
        s->WriteData(reinterpret_cast<char*>(param->firstPacket), param->firstPacketLength);
        // Without a positive wait the connection counts as accepted once the packet has been
        // written.
        if (param->nAckWait >= 1) {
            int r = waitReply(s, param->nAckWait);
            if (r != 0 || s->m_replyBuf[0] != 1) {
                SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create third protocol tcp connection, err:%d", r);
                refused = true;
            }
        }
        s->m_expectedJsonId = 0;
        if (!refused) s->SetCallBack(nullptr, nullptr, OnSubOtherPacket, OnSubReceivePacket, param->userdata);
    } else if (m_nProtocolVersion.load() >= 6) {
        bool accepted = false;
        int r = SendAckSubChannel(s, param->nConnectID, param->nAckWait, accepted);
        // Unlike the other two handshakes, this one always demands the answer, even with a wait of
        // 0.
        if (!accepted) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create dynamic tcp connection, err:%d", r);
            refused = true;
        } else {
            ApplySubKeepAlive(s);
            s->SetIsDetectDisconn(1);
            s->SetCallBack(OnSubDisconnect, OnSubReConnect, OnSubOtherPacket, OnSubReceivePacket, param->userdata);
        }
    } else {
        s->SetIsDetectDisconn(0);
        SendSubConnAnnounce(s, param->nConnectID);
        if (param->nAckWait >= 1) {
            int r = waitReply(s, param->nAckWait);
            if (r != 0 || s->m_replyBuf[0] != 0) {
                SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create f1 tcp connection, err:%d", r);
                refused = true;
            }
        }
        if (!refused) {
            s->SetCallBack(nullptr, nullptr, OnOtherPacket, OnReceivePacket, this);
            // No disconnect callback (its context is the device, not a
            // stream), but its loss is told to the streams on it.
            s->SetLostCallback(OnAnnouncedSubLost, this);
        }
    }
    if (refused) {
        s->Disconnect();
        delete s;
        return nullptr;
    }
    QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
    m_lstTcpSubConn.push_back(s);
    return s;
}

CUdpSocket* CDvrDevice::CreateUdpSubConn(afk_connect_param_t* param)
{
    if (param == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    // The main connection's local address is used when the caller gave none. Failing to get it is
    // only logged, and the socket is still created.
    if (m_pMainSocket != nullptr && param->szLocalIp[0] == '\0') {
        char* local = m_pMainSocket->NET_TOOL::TPTCPClient::GetSockIP();
        if (local != nullptr) {
            std::strncpy(param->szLocalIp, local, sizeof param->szLocalIp - 1);
        } else {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90002009, "Failed to get local ip address");
        }
    }
    CUdpSocket* s = device_create_connect<CUdpSocket>(param, nullptr);
    if (s == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Create connect failed");
        return nullptr;
    }
    s->SetCallBack(OnSubOtherPacket, OnSubReceivePacket, param->userdata);
    {
        // A socket already under this identifier leaves the map; it stays
        // its channel's, which gives it back with DestroySubConn.
        QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
        m_mapUdpSubConn[static_cast<uint32_t>(param->nConnectID)] = s;
    }
    int port = 0;
    char local[128] = {};
    s->GetSockLocalAddr(local, port);
    // The address and port the socket really has are written back into the caller's record. The
    // length is limited to the field size less one, which leaves room for the closing zero.
    std::size_t n = ::strnlen(local, sizeof param->szLocalIp - 1);
    std::memcpy(param->szLocalIp, local, n);
    param->szLocalIp[n] = '\0';
    param->nLocalPort = port;
    return s;
}

CMulticastSocket* CDvrDevice::CreateMulticastSubConn(afk_connect_param_t* param)
{
    if (param == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    CMulticastSocket* s = device_create_connect<CMulticastSocket>(param, nullptr);
    if (s == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Create connect failed");
        return nullptr;
    }
    s->SetCallBack(OnSubOtherPacket, OnSubReceivePacket, param->userdata);
    {
        QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
        m_mapMulticastSubConn[static_cast<uint32_t>(param->nConnectID)] = s;
    }
    return s;
}

// Compares IPv4 addresses only, both in network byte order, and ignores the port. If m_szIp is not
// a dotted IPv4 address, inet_pton does not return 1 and the answer is false, as it is for a
// socket without a peer.
bool CDvrDevice::IsOwnPeer(CTcpSocket* socket)
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = socket->NET_TOOL::TPTCPClient::GetSocket();
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
    in_addr own{};
    if (::inet_pton(AF_INET, m_szIp, &own) != 1) return false;
    return own.s_addr == peer.sin_addr.s_addr;
}

// The awaited identifier is struck off only when its connection was found, so a search that fails
// leaves it awaited. The two locks are taken one after the other, not nested.
CTcpSocket* CDvrDevice::FindTcpSubConn(int connectionId, bool eraseAwaited)
{
    CTcpSocket* found = nullptr;
    {
        QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
        for (CTcpSocket* s : m_lstTcpSubConn) {
            if (s->m_connectionId == connectionId) {
                found = s;
                break;
            }
        }
    }
    if (found != nullptr && eraseAwaited) {
        QXTools::CReadWriteMutexLock lock(m_csAwaitSubConnId, true);
        m_lstAwaitSubConnId.remove(static_cast<uint32_t>(connectionId));
    }
    return found;
}

CTcpSocket* CDvrDevice::ContrlDynamicReg(afk_connect_param_t* param)
{
    if (param == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    // The device may have connected before this call, so the list is tried first. The event is
    // reset on that path too, so that a signal for this arrival does not cut short a later wait.
    CTcpSocket* s = FindTcpSubConn(param->nConnectID, true);
    if (s != nullptr) {
        ResetEventEx(m_evSubConn);
    } else {
        int r = WaitForSingleObjectEx(m_evSubConn, static_cast<unsigned>(param->nConnTimeout < 0 ? 0 : param->nConnTimeout));
        ResetEventEx(m_evSubConn);
        if (r != 0) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0, "after wait %d second, id[%d] still not arrived...",
                    param->nConnTimeout, param->nConnectID);
            return nullptr;
        }
        // The event carries no identifier, so the list is searched again after it; if some other
        // connection arrived, the result is null.
        s = FindTcpSubConn(param->nConnectID, true);
        if (s == nullptr) {
            SDK_LOG(kSource, SDKLOG_INFO, 0, "[%p]can not find nConnetID %d from list",
                    static_cast<void*>(this), param->nConnectID);
            return nullptr;
        }
    }
    bool accepted = false;
    int r = SendAckSubChannel(s, param->nConnectID, param->nAckWait, accepted);
    if (!accepted) {
        {
            // This socket is already in the list, unlike one in CreateTcpSubConn at the same
            // stage. It must leave the list before it is deleted, or a later search would return a
            // dangling pointer.
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            m_lstTcpSubConn.remove(s);
        }
        SDK_LOG(kSource, SDKLOG_INFO, 0x90002003, "Wait send AckSubChannel error, timeout or other, err:%d", r);
        s->Disconnect();
        delete s;
        return nullptr;
    }
    ApplySubKeepAlive(s);
    s->SetIsDetectDisconn(1);
    s->SetCallBack(OnSubDisconnect, OnSubReConnect, OnSubOtherPacket, OnSubReceivePacket, param->userdata);
    s->SetTcpNoDelay(true);
    return s;
}

// Takes a connection out of use without deleting it: callbacks off, out of its list or map, into
// the queue of closed sockets, then an event for the cleaning. The caller must not use the pointer
// afterwards.
void CDvrDevice::DestroySubConn(ConnectionKind kind, void* socket, int id)
{
    if (socket == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return;
    }
    switch (kind) {
    case ConnectionKind::Tcp:
    case ConnectionKind::Registered: {
        auto* s = static_cast<CTcpSocket*>(socket);
        s->SetCallBack(nullptr, nullptr, nullptr, nullptr, nullptr);
        if (kind == ConnectionKind::Tcp) s->ClearRecvBuffer();
        {
            // The inner scope frees the list lock before the lock of the closed queue is taken, so
            // this method does not hold both at once.
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            m_lstTcpSubConn.remove(s);
        }
        QXTools::CReadWriteMutexLock lock(m_csClosed, true);
        m_dqClosedTcp.push_back(s);
        break;
    }
    case ConnectionKind::Udp: {
        auto* s = static_cast<CUdpSocket*>(socket);
        s->SetCallBack(nullptr, nullptr, nullptr);
        {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            m_mapUdpSubConn.erase(static_cast<uint32_t>(id));
        }
        QXTools::CReadWriteMutexLock lock(m_csClosed, true);
        m_dqClosedUdp.push_back(s);
        break;
    }
    case ConnectionKind::Multicast: {
        auto* s = static_cast<CMulticastSocket*>(socket);
        s->SetCallBack(nullptr, nullptr, nullptr);
        {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            m_mapMulticastSubConn.erase(static_cast<uint32_t>(id));
        }
        QXTools::CReadWriteMutexLock lock(m_csClosed, true);
        m_dqClosedMulticast.push_back(s);
        break;
    }
    default:
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported get type:%d", static_cast<int>(kind));
        return;
    }
    RaiseEvent(DeviceEvent::CleanSockets, this);
}

void CDvrDevice::ResetRegSubConnectEvent() { ResetEventEx(m_evSubConn); }

// A lost connection that is still in the list counts too, so neither this nor HasTcpSubConn tells
// whether a connection is up.
int CDvrDevice::TcpSubConnCount()
{
    QXTools::CReadWriteMutexLock lock(m_csSubConn, false);
    return static_cast<int>(m_lstTcpSubConn.size());
}

bool CDvrDevice::HasTcpSubConn(int connectionId)
{
    QXTools::CReadWriteMutexLock lock(m_csSubConn, false);
    for (CTcpSocket* s : m_lstTcpSubConn) {
        if (s->m_connectionId == connectionId) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// A lost announced sub-connection (protocol level below 6)
//
// Such a connection carries the streams of one channel (or the
// multi-picture preview) for the whole login, and only a re-login of the
// main connection, which this system does not run, would make it anew. So
// a reset of it alone (a proxy giving up on a stalled reader, a peer gone)
// left the streams on it without data and without a word. The loss is now
// reported to those streams, and the next stream opened on the connection
// makes it anew.

void CDvrDevice::ReportAnnouncedSubLost(int connectionId)
{
    std::vector<CDvrChannel*> streams;
    // Streams are only collected under the list lock, each with a reference that keeps it alive.
    // Reporting comes after the lock is free, so a handler that needs the list is not blocked by
    // this method.
    for (Group g : {gMedia, gPreview}) {
        QXTools::CReadWriteMutexLock lock(m_lists[g].lock, false);
        for (CDvrChannel* c : m_lists[g].items) {
            if (c != nullptr && c->OnAnnouncedSubConn() && c->GetConnectionId() == connectionId &&
                c->channel_tryAddRef()) {
                streams.push_back(c);
            }
        }
    }
    SDK_LOG(kSource, SDKLOG_WARNING, 0, "Sub connection %d lost, %d streams on it", connectionId,
            static_cast<int>(streams.size()));
    for (CDvrChannel* c : streams) {
        ReportDisconnect(static_cast<afk_channel_s*>(c), connectionId);
        c->channel_decRef();
    }
}

// True lets the caller go on: the connection was up, was not in the list, or has been made anew.
// connectMs limits the connecting, and answerMs the wait for the answer that follows.
bool CDvrDevice::ReviveAnnouncedSubConn(int connectionId, int connectMs, int answerMs)
{
    constexpr int kUnpromisedAnswerMs = 1000;
    // A second caller waits here and, if the first one succeeded, finds the connection online
    // instead of making it again.
    std::lock_guard<std::mutex> revive(m_csRevive);
    const unsigned start = GetTickCountEx();
    const auto spent = [start] { return static_cast<int>(GetTickCountEx() - start); };
    // One step at a time under the list's read lock, as the re-login task
    // steps it: the connection stays in the list while it is made anew, and
    // nothing waits long under the lock.
    constexpr int kGone = -1000;
    // The socket is looked up anew for each step, since it may be destroyed while the lock is
    // free. fn must not return -1000 itself: that value tells the caller that the identifier has
    // left the list.
    const auto step = [&](auto&& fn) {
        QXTools::CReadWriteMutexLock lock(m_csSubConn, false);
        for (CTcpSocket* s : m_lstTcpSubConn) {
            if (s->m_connectionId == connectionId) return fn(s);
        }
        return kGone;
    };
    const int online = step([](CTcpSocket* s) { return s->GetIsOnline() ? 1 : 0; });
    if (online != 0) return true;  // up, or none to make
    SDK_LOG(kSource, SDKLOG_WARNING, 0, "Sub connection %d was lost: making it anew", connectionId);
    step([](CTcpSocket* s) { return s->CloseSubConn(); });
    for (;;) {
        // 1 ends the loop; other values are tried again until connectMs has passed. The time is
        // checked after the attempt, so one attempt is made even with a limit of 0.
        const int r = step([](CTcpSocket* s) { return s->ConnectSubConn(nullptr, 0); });
        if (r == 1) break;
        if (r == kGone || spent() >= connectMs) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create f1 tcp connection, err:%d", r);
            return false;
        }
    }
    const int sent = step([&](CTcpSocket* s) {
        s->m_loginGateOpen = true;
        SendSubConnAnnounce(s, connectionId);
        return 0;
    });
    if (sent == kGone) return false;
    // The answer: byte 14 of the device's 0xF1 lands in reply-slot byte 0.
    // A device that does not promise one (login answer byte 9 not 8) may
    // still give it: waited for a little, since the stream's start request
    // goes on the main connection and must not reach the device before it
    // knows this connection (a proxy between makes it a round trip).
    const bool promised = m_pMainSocket != nullptr && m_pMainSocket->m_replyBuf[9] == 8;
    // The answer gets its own time, counted from now. With 700 ms already spent and answerMs at
    // 5000, the limit is 5700 if an answer is promised and 1700 if not.
    const int limit = spent() + (promised ? answerMs : std::min(answerMs, kUnpromisedAnswerMs));
    int answer = 1;
    // An answer of 1 means none yet, 0 accepted, 2 refused and -1000 that the connection is gone;
    // only 1 keeps the loop going. Waiting in slices of 20 ms frees the lock between them, so a
    // writer can get in.
    while (answer == 1 && spent() < limit) {
        answer = step([](CTcpSocket* s) {
            if (WaitForSingleObjectEx(s->m_replyEvent, 20) != 0) return 1;
            ResetEventEx(s->m_replyEvent);
            return s->m_replyBuf[0] == 0 ? 0 : 2;
        });
    }
    // Silence passes only for a device that promised no answer; a refusal fails in both cases.
    if (!promised && answer == 1) return true;
    if (answer != 0) SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create f1 tcp connection, err:%d", answer);
    return answer == 0;
}

// The proxy channel: one phony-TCP stream between the phone and a device,
// carrying any number of TCP connections as sessions.
//
// Every message on the stream is one Tou packet (the stream keeps packet
// boundaries), a 12-byte big-endian header and a body:
//
//   0     1 byte   0x10 + type (receivers look at the low four bits only)
//   1     1 byte   0
//   2     2 bytes  data: payload length; other types 0
//   4     4 bytes  session id (0 in keep-alives)
//   8     4 bytes  0, but for a session window (below)
//
//   type 0 data          12 + payload
//   type 1 open session  20: bytes 14-15 device-side port, 16-19 its IPv4 address
//   type 2 answer        16: "CONN" connected, "SINV" id in use, "DISC" disconnect
//   type 3 keep-alive    12, every 5 s
//   type 4 close         12, ends the stream (never sent by the phone)
//
// The phone's end (mode 1, client) opens a session for each connection
// accepted on its mapped port; the device's end (mode 0, server) connects each
// opened session to its local service and answers "CONN".
//
// Threads: the owner's driver thread calls createSession (client), heartbeat
// and longTimeTaskDeal; the process-wide "ProxyChannel Thread" reads the local
// sockets into the stream (recvSessionData); the stream's threads deliver
// packets (onReadEnable) and write them to the local sockets. Lock order:
// the pull lock, the channel's session lock, a session's own lock, the
// stream lock, the stream's engine lock.
//
// Back-pressure per session (session windows): an end that speaks them
// grants each session a window, the bytes of the session's data it takes
// into its queue ahead of its local reader; the sender reads its local
// connection into the stream only while what it sent and the receiver has
// not reported taken (written to its local connection) stays within the
// window. So a stalled reader holds only its own session: the other
// sessions of the channel (an SDK login's control connection beside a
// stalled video) keep their rate. The window rides in bytes 8-11 of two
// packets: the device end's "CONN" answer carries its grant (bytes 8-9, in
// KiB; 10-11: 0), and a report is an empty data packet (length 0) whose
// bytes 8-9 are the sender's grant in KiB and 10-11 the KiB of the
// session's data it has taken so far, modulo 65536. A non-zero grant says
// that the end speaks windows; reports go only to an end that said so
// (the phone's end says so with its first report, sent once the "CONN"
// told it the device's end speaks them). An end that never says so speaks
// the protocol without windows: its packets keep bytes 8-11 at 0 and it
// never sees a report, and the sessions with it keep the channel-wide
// back-pressure below.
//
// Channel-wide back-pressure, for a peer without session windows (or one
// that sends past the window it was given): a session whose local reader
// falls behind queues the stream's bytes up to its queue's limit
// (CTcpPacketBuffer::kLimit, or the window and that much more); past it the
// channel stops taking packets from the stream, whose receive window then
// closes and whose sender waits. The heartbeat writes the queue out as the
// reader takes it and takes packets again once it is below half the limit.
//
// A session is dropped only when its reader took nothing for
// CProxySession::kReaderStallMs, and a dropped session, like every session
// of a channel whose peer was lost, resets its local connection (an error
// for the reader, never an end of stream in the middle of the data).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Memory/Packet.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/tou/PTCP/PhonyTcpThread.h"
#include "p2p/tou/PTCP/Ptcp.h"
#include "p2p/tou/Proxy/ProxyState.h"

namespace Talvo {
namespace Tou {

enum ProxyChannelMode {
    ProxyChannelModeServer = 0,  // the device's end
    ProxyChannelModeClient = 1,  // the phone's end
};

enum ProxyChannelState {
    ProxyChannelStateCreated = 0,
    ProxyChannelStateConnecting = 1,  // client connecting, server listening
    ProxyChannelStateFailed = 2,
    ProxyChannelStateConnected = 3,
    ProxyChannelStateLost = 4,  // keep-alive time-out, close packet, end of stream or exception
};

// The session state between "CONN" received and the next heartbeat.
constexpr int kSessionStateConnAcked = 5;
// The session state after the peer's "DISC" while bytes for the local socket
// still wait in the write queue: the "DISC" follows the peer's last bytes on
// the stream, so they are written first (like the data before a TCP FIN);
// the session ends (state 7) once they are, or when the local socket fails.
constexpr int kSessionStatePeerEnded = 8;

enum TouPacketType {
    TouData = 0,
    TouSyn = 1,
    TouConnAck = 2,
    TouKeepLive = 3,
    TouClose = 4,
};

enum TouState {
    TouStateConn = 0,
    TouStateSessionInvalid = 1,  // "SINV"
    TouStateDisconnect = 2,      // "DISC"
};

constexpr unsigned kTouHeaderSize = 12;
constexpr unsigned kTouSynSize = 20;
constexpr unsigned kTouAnswerSize = 16;
constexpr uint8_t kTouMarker = 0x10;

// The fields of a received header.
struct TouHeader {
    unsigned type = 0;
    unsigned length = 0;  // the payload length field
    uint32_t sessionId = 0;
    unsigned windowKiB = 0;    // bytes 8-9: a session window's grant (0: none)
    unsigned consumedKiB = 0;  // bytes 10-11: KiB taken, modulo 65536
};

// A session window report: an empty data packet with the grant and the KiB
// taken.
Memory::CPacket makeTouWindowReport(uint32_t sessionId, unsigned windowKiB, uint64_t consumedKiB);

TouHeader readTouHeader(const uint8_t* packet);
// The size a packet of this header must have; -1 for an unknown type.
int expectedTouLength(const TouHeader& header);
// A received packet's header when the packet is at least a header long and
// its size is the one its type needs; false (logged) otherwise.
bool checkTouPacket(const uint8_t* packet, size_t size, TouHeader& header);
// The device-side address (dotted text, 16 bytes) and port of an open packet.
void readTouSyn(const uint8_t* packet, char* address, uint16_t& port);
// A packet of the type with the session id and len payload bytes after the
// header (data: the length field is len).
Memory::CPacket makeTouPacket(TouPacketType type, uint32_t sessionId, const void* payload = nullptr,
                              unsigned len = 0);
// An open packet for the device-side IPv4 address (dotted text) and port;
// invalid when the address is not one.
Memory::CPacket makeTouSyn(uint32_t sessionId, const char* address, uint16_t port);
Memory::CPacket makeTouAnswer(uint32_t sessionId, TouState state);
// The answer's state from its four letters; false for other letters.
bool readTouAnswer(const uint8_t* packet, TouState& state);

// The three delegates a session sends through (bound to its channel).
struct SessionHandler {
    Infra::TFunction1<int, Memory::CPacket&> sendPacket;            // one packet
    Infra::TFunction0<int> freeSpace;                                // room in the stream
    Infra::TFunction2<int, Memory::CPacket*, int&> sendPackets;      // a batch
};

// The handler of an owner with the members sendData, queryBuf and writev.
template <typename Owner>
SessionHandler makeSessionHandler(Owner* owner)
{
    SessionHandler h;
    h.sendPacket = Infra::TFunction1<int, Memory::CPacket&>(&Owner::sendData, owner);
    h.freeSpace = Infra::TFunction0<int>(&Owner::queryBuf, owner);
    h.sendPackets = Infra::TFunction2<int, Memory::CPacket*, int&>(&Owner::writev, owner);
    return h;
}

// Bytes received from the stream that the local socket did not take yet.
struct PacketNode {
    Memory::CPacket packet;  // one whole data packet
    unsigned offset = kTouHeaderSize;  // bytes of the packet already written (or the header)
};

// The write queue of a session. The counter holds the bytes queued and not
// yet written, so it falls as the local socket takes them.
class CTcpPacketBuffer {
public:
    // Past this the channel stops taking packets from the stream; it takes
    // them again once the queue holds less than kResume.
    static constexpr size_t kLimit = 262144;
    static constexpr size_t kResume = kLimit / 2;

    // A session with a window holds up to the window and kLimit more.
    void setLimit(size_t limit) { m_limit = limit; }
    size_t limit() const { return m_limit; }

    bool empty() const { return m_nodes.empty(); }
    PacketNode& front() { return m_nodes.front(); }
    void push(const PacketNode& node);
    void pop();
    // n bytes of the front node were written.
    void written(size_t n);
    void clear();
    size_t bytes() const { return m_bytes; }
    bool overLimit() const { return m_bytes > m_limit; }
    bool belowResume() const { return m_bytes < m_limit / 2; }

private:
    std::deque<PacketNode> m_nodes;
    size_t m_bytes = 0;
    size_t m_limit = kLimit;
};

class CProxySession {
public:
    static constexpr unsigned kReadBufferSize = 131072;
    static constexpr int kSocketBufferSize = 524288;
    static constexpr uint64_t kConnectTimeoutMs = 5000;
    // A local reader that takes nothing of its queued bytes for this long is
    // gone: the session resets its connection. Above any pause a live reader
    // makes (a player's seek, a phone put aside for a few seconds), below the
    // channel's 30-s silence limit, which a held stream must not reach.
    static constexpr uint64_t kReaderStallMs = 15000;
    // The refusal of the local socket counts as the reader's only while the
    // system offers it bytes: in loss recovery its resends wait on a timer
    // that doubles (up to about 13 s at this point), so the reader is
    // judged at the first resend after kReaderStallMs that it did not take
    // within kResendAnswerMs, and at kReaderStallLimitMs whatever the
    // system did (below the channel's silence limit). Where the system
    // caps the wait (kLocalResendCapMs), a resend comes at least that often.
    static constexpr uint64_t kReaderStallLimitMs = 28000;
    static constexpr uint32_t kResendAnswerMs = 500;
    static constexpr uint32_t kLocalResendCapMs = 2500;
    // The largest window a session grants or takes (bytes): the KiB counts
    // of the reports wrap at 64 MiB, which must stay above any window.
    static constexpr uint32_t kMaxWindow = 32u << 20;
    // A report goes out each time this share of the window was taken.
    static constexpr uint64_t kReportsPerWindow = 8;

    CProxySession(uint32_t id, const SessionHandler& handler, const char* address, uint16_t port, int mtu);
    ~CProxySession();
    CProxySession(const CProxySession&) = delete;
    CProxySession& operator=(const CProxySession&) = delete;

    // Client: takes the accepted connection (closed with the session unless
    // keepConnection() was called).
    bool setSessionFd(int fd);
    // Server: starts a non-blocking connect to the local service.
    bool connect(const char* address, uint16_t port);
    // The periodic pass (now: the base clock's milliseconds).
    void heartbeat();
    void heartbeat(uint64_t now);
    int getState();
    void setState(int state);
    int getFd() const;
    uint32_t id() const { return m_id; }
    const std::string& address() const { return m_address; }
    uint16_t port() const { return m_port; }
    int mtu() const { return m_mtu; }

    // Reads the local socket into the stream; false when the session ended.
    // blocked: the stream had no room before anything was sent.
    bool read(bool& blocked);
    // A packet of this session from the stream (data or answer).
    bool onData(Memory::CPacket& packet);
    void sendConnectAck(TouState state);
    // Writes a data packet's payload to the local socket, queueing what does
    // not fit (never dropping it).
    void sendMessage(Memory::CPacket& packet);
    // Writes as much of the queue as the local socket takes.
    void flushQueue();
    // The queue passed its limit: the channel takes no more packets from the
    // stream until canResume().
    bool queueFull();
    // The queue is below half its limit, or the session ended.
    bool canResume();
    // Ends the session with a reset of its local connection (the close of
    // the socket sends RST): what the reader has not taken is lost, and it
    // sees an error, not an end of stream. Queued bytes are dropped.
    void abort();
    // The session is replaced by another on the same connection: its end
    // leaves the connection open.
    void keepConnection() { m_keepConnection = true; }
    size_t queuedBytes();
    // This end speaks session windows and grants the peer's data of this
    // session `bytes` (at most kMaxWindow; 0: it does not speak them). Set
    // before the session carries data.
    void setWindow(uint32_t bytes);
    // The window the peer granted (0: it speaks none, its data is not
    // limited by one), and the bytes sent that it has not reported taken.
    uint32_t peerWindow() const { return m_peerWindow.load(); }
    uint64_t unreportedSent() const;

private:
    // Writes one node from its offset; -1 on a socket error (state 7).
    int sendNode(PacketNode& node);
    void abortLocked();
    // Writes what the local socket takes; resets a reader stalled for
    // kReaderStallMs.
    void writeOutLocked(uint64_t now);
    // Writes queued nodes until one stays incomplete; false on an error. A
    // session whose peer ended (state 8) ends once the queue is empty.
    bool drainLocked();
    bool flushUnsent();
    // Takes the window fields of a packet from the peer.
    void takeWindowFields(const TouHeader& header);
    // Tells a peer that speaks windows what was taken, once a good share of
    // the window was (or this end's grant was never told).
    void reportTakenLocked();
    // The queue's limit: the window and CTcpPacketBuffer::kLimit more once
    // the window is in force, else kLimit.
    void updateLimitLocked();

    const uint32_t m_id;
    Memory::TSharedPtr<NATTraver::Socket> m_socket;
    uint64_t m_start;
    Infra::CMutex m_mutex;  // state and write queue
    int m_state = SessionStateInit;
    SessionHandler m_handler;
    std::vector<uint8_t> m_readBuffer;
    CTcpPacketBuffer m_queue;
    std::vector<Memory::CPacket> m_unsent;  // read job only: a batch the stream did not take whole
    std::string m_address;
    uint16_t m_port;
    int m_mtu;
    bool m_keepConnection = false;
    // When the local socket last took bytes of the queue, or the queue last
    // became non-empty (base clock, ms; under m_mutex).
    uint64_t m_lastTaken = 0;
    // Session window. Own side (under m_mutex): the grant, the peer's data
    // taken (written to the local socket), the KiB of it last reported and
    // whether the grant was told. Peer's side: its grant and the KiB of this
    // end's data it reported taken (stream threads write, the read job
    // reads), and the bytes the read job sent (read job only).
    uint32_t m_window = 0;
    uint64_t m_taken = 0;
    uint64_t m_reportedKiB = 0;
    bool m_windowTold = false;
    std::atomic<uint32_t> m_peerWindow{0};
    std::atomic<uint64_t> m_peerTakenKiB{0};
    uint64_t m_sent = 0;
    size_t m_reservedBytes = 0;  // packet memory reserved for the window's queue
};

// The engine buffers of the streams that proxy channels start from now on
// (process-wide). The receive buffer is what the stream advertises as its
// window: the header's 16-bit window field carries it shifted right by a
// scale of up to 14, so sizes above 65535 are rounded down to a multiple of
// a power of two and need a peer that speaks the window-scale option (every
// peer of this protocol does). The send buffer bounds the bytes in flight.
// Goodput is at most the smaller of the two per round trip: with the
// defaults of 512 KiB, at most about 80 Mbit/s over a 50 ms path.
// Above the engine's own defaults the UDP socket's buffers are raised too
// (receive: twice the window), so that a window's burst is not dropped by
// the system between two passes of the receive job. A stream holds at most
// about twice its two buffers in packets (headers included), which it
// reserves beyond the process's packet pool while it runs.
struct ProxyStreamBuffers {
    static constexpr int kDefaultReceive = 524288;
    static constexpr int kDefaultSend = 524288;
    static constexpr int kMin = 4096;
    static constexpr int kMax = 64 << 20;
    int receive = kDefaultReceive;
    int send = kDefaultSend;
    // Both sizes within kMin and kMax.
    bool valid() const { return receive >= kMin && receive <= kMax && send >= kMin && send <= kMax; }
};
// False (nothing changed) when a size is out of range.
bool setProxyStreamBuffers(const ProxyStreamBuffers& buffers);
ProxyStreamBuffers proxyStreamBuffers();

class CProxyChannel : public IPtcpNotify {
public:
    static constexpr int kDefaultMtu = 1280;
    static constexpr int kAckDelayMs = 10;
    // Room beyond the stream's buffers: control packets and the batch in
    // hand of the receive job.
    static constexpr size_t kReserveSlackBytes = 262144;
    static constexpr int kFreeSpaceReserve = 256;
    static constexpr uint64_t kKeepAliveLossMs = 30000;
    static constexpr uint64_t kKeepAliveGapResetMs = 60000;
    static constexpr int kKeepAliveEvery = 5;  // long-time passes (seconds)
    // A stream whose sent bytes wait this long with nothing at all heard from
    // the peer is lost (the keep-alive interval).
    static constexpr int kAnswerLimitMs = kKeepAliveEvery * 1000;
    // A stream silent this long gets a keep-alive at the next pass.
    static constexpr int kProbeSilenceMs = 2000;

    // Address and port name the device side (kept, not used by the channel).
    CProxyChannel(int mode, const char* address, uint16_t port, int mtu, int threads);
    ~CProxyChannel() override;
    CProxyChannel(const CProxyChannel&) = delete;
    CProxyChannel& operator=(const CProxyChannel&) = delete;

    // Starts the stream on the UDP socket towards the checked peer.
    bool startConnect(const NATTraver::ConnectionInfo& info, Memory::TSharedPtr<NATTraver::Socket> socket);
    int getState() const { return m_state.load(); }
    void setState(ProxyChannelState state) { m_state = state; }
    int mode() const { return m_mode; }

    // Client: a connection accepted on the mapped port.
    bool createSession(int fd, const char* deviceAddress, uint16_t devicePort);
    // Server: an open packet from the phone.
    bool createSession(const char* address, uint16_t port, uint32_t sessionId);
    void heartbeat();
    // About once a second: keep-alive and ended sessions; false when the
    // stream is lost.
    bool longTimeTaskDeal(uint64_t now);

    // Tells the peer that the channel ends (the close packet): a graceful
    // stop. From the first call on, the channel sends nothing else: its
    // sessions are no longer read into the stream, so the close is the last
    // packet and its room is the next the stream frees. False while the
    // stream has not taken the close (no room yet; call again) or cannot
    // (not connected). sendQueueEmpty() is true once the peer acknowledged
    // everything sent (or the stream is gone).
    bool sendClose();
    bool sendQueueEmpty();

    int sendData(Memory::CPacket& packet);
    int writev(Memory::CPacket* packets, int& count);
    int queryBuf();
    // The read job of the "ProxyChannel Thread"; always true.
    bool recvSessionData();

    void onConnect(int code) override;
    void onException(int code) override;
    void onClose() override;
    // Takes the stream's packets while no session's queue is full.
    void onReadEnable() override;
    void onWriteEnable() override;
    // A session's full queue holds the stream (its packets wait in the
    // stream, whose window closes).
    bool holding() const { return m_held.load(); }

    // The window each session of this channel grants its peer's data:
    // twice the stream's two buffers, at least 2 MiB, at most
    // CProxySession::kMaxWindow; 0 turns session windows off (a channel
    // that speaks the protocol without them).
    uint32_t sessionWindow() const { return m_sessionWindow; }
    void setSessionWindow(uint32_t bytes) { m_sessionWindow = std::min(bytes, CProxySession::kMaxWindow); }
    static uint32_t defaultSessionWindow();

    // A fresh session id: random, never 0 and not in use.
    uint32_t createSessionId();
    size_t sessionCount();
    std::vector<uint32_t> sessionIds();
    uint64_t lastReceiveTime();
    // Moves the last receive time (tests of the keep-alive).
    void setLastReceiveTime(uint64_t ms);

private:
    using SessionPtr = Memory::TSharedPtr<CProxySession>;

    // The packet's session when it is a data packet that filled its
    // session's queue.
    SessionPtr onTouPacket(Memory::CPacket& packet);
    // Takes packets from the stream; one thread at a time, in stream order:
    // a caller that finds another thread taking leaves the work to it.
    void pullStream();
    void pullLocked();
    // After the heartbeat's writes: takes packets again when the session
    // that held the stream has drained below half its limit or ended.
    void resumeIfDrained();
    void heartbeatSessions();
    // Turns "something was read" into the last receive time, at the
    // once-a-second check (or when asked): the stream's threads only raise a
    // flag, since reading the base clock costs a system call.
    void noteReceived(uint64_t now);
    SessionPtr makeSession(uint32_t id, const char* address, uint16_t port);
    uint32_t newSessionIdLocked();
    // Client: a new session on fd, entered and announced (session lock held).
    bool openSessionLocked(int fd, const std::string& address, uint16_t port);
    void closeStream();

    const int m_mode;
    std::atomic<int> m_state{ProxyChannelStateCreated};
    Infra::CMutex m_sessionMutex;
    std::map<uint32_t, SessionPtr> m_sessions;
    Infra::CMutex m_streamMutex;  // the stream pointer
    CPtcp* m_ptcp;
    Infra::CMutex m_recvTimeMutex;
    int m_keepAliveCount = 0;
    uint64_t m_lastRecvTime = 0;
    std::atomic<bool> m_received{false};
    int m_mtu;
    size_t m_reservedBytes = 0;  // room beyond the packet pool held for the stream
    uint32_t m_lastBlockedId = 0;
    std::mutex m_pullMutex;  // held while taking packets from the stream
    std::atomic<bool> m_pullWanted{false};
    std::atomic<bool> m_held{false};
    Infra::CMutex m_holdMutex;
    SessionPtr m_holder;  // the session whose full queue holds the stream
    // The peer ended the stream with the close packet (a graceful end): the
    // sessions' connections then end without a reset.
    std::atomic<bool> m_peerClosed{false};
    // sendClose was called: nothing but the close packet goes out any more.
    std::atomic<bool> m_closing{false};
    bool m_closeQueued = false;  // under m_streamMutex
    uint32_t m_sessionWindow = defaultSessionWindow();
};

// A worker of the channels' pool.
class CProxySingleThread : public CJobThread {
public:
    CProxySingleThread() : CJobThread("ProxyChannel Thread") {}
};

// The process-wide pool of "ProxyChannel Thread" workers that run the
// channels' read jobs.
class CProxyThreadPool : public CJobThreadPool {
public:
    // Made by the first call with its count; every caller passes 1.
    static CProxyThreadPool* instance(unsigned count);

private:
    explicit CProxyThreadPool(unsigned count);
};

}  // namespace Tou
}  // namespace Talvo

// CPhonyTcp: the reliable, ordered, packet-preserving stream that runs over one
// UDP socket between the phone and a device. Sequence numbers count bytes and
// start at 0 on both sides; a two-message handshake (the connect messages
// 00 03 01 <scale>) opens the stream; lost segments are resent on a timer,
// after three duplicate acknowledgements, or when the receiver names the gap
// in a hole list. Each packet the user queues is one segment, never split or
// merged, and each recv() gives back exactly one packet as the peer queued it.
//
// The engine never touches a socket: finished datagrams go to the owner's
// TcpWritePacket, and the owner feeds in received datagrams (notifyPacket)
// and clock ticks (notifyClock).
//
// Sequence numbers, acknowledgements and times are compared in serial-number
// arithmetic (RFC 1982 style, 32 bits), so a stream carries on across the
// 4 GiB wrap of its sequence space and the 49-day wrap of the clock.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>

#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Memory/Packet.h"
#include "p2p/tou/PTCP/PtcpSegment.h"
#include "p2p/tou/Proxy/DebugPtcp.h"

namespace Talvo {
namespace Tou {

using Memory::CPacket;

class CPhonyTcp;
class CUdpSendBuffer;
class CReceiverBuffer;

// What TcpWritePacket reports.
enum WritePacketResult {
    WritePacketOk = 0,
    WritePacketTooLarge = 1,  // the segment is offered again at once
    WritePacketFailed = -1,   // any other value
};

// The owner of an engine (the transport).
class IPhonyTcpNotify {
public:
    // The stream is established.
    virtual void OnTcpOpen(CPhonyTcp* tcp) = 0;
    // In-order data became available.
    virtual void OnTcpReadable(CPhonyTcp* tcp) = 0;
    // The send buffer drained after a send had found it full.
    virtual void OnTcpWriteable(CPhonyTcp* tcp) = 0;
    // The stream closed (ECONNABORTED or ECONNRESET). Called with the engine's
    // lock held in some paths: it must not call back into the same engine.
    virtual void OnTcpClosed(CPhonyTcp* tcp, unsigned error) = 0;
    // Sends one datagram made of the gather entries; a WritePacketResult.
    virtual int TcpWritePacket(CPhonyTcp* tcp, iovec* iov, int count) = 0;
    virtual ~IPhonyTcpNotify() = default;
};

enum PhonyTcpState {
    TCP_LISTEN = 0,
    TCP_SYN_SENT = 1,
    TCP_SYN_RECEIVED = 2,
    TCP_ESTABLISHED = 3,
    TCP_CLOSED = 4,
};

// What the receive path asks of the next send attempt.
enum SendFlag {
    SendNone = 0,
    SendDelayedAck = 1,
    SendImmediateAck = 2,
};

// Engine options (getOption / setOption).
enum PhonyTcpOption {
    PtcpOptNoDelay = 0,
    PtcpOptAckDelay = 1,
    PtcpOptRecvBuf = 2,
    PtcpOptSendBuf = 3,
    PtcpOptRecvDataWaiting = 4,
    PtcpOptSendSpaceFree = 5,
    PtcpOptPacketMode = 6,
};

// One entry of the send list and of the retransmission list.
struct SSegment {
    uint32_t seq = 0;
    uint32_t len = 0;
    uint32_t lastHoleRetrans = 0;  // ms; 0 = never resent for a hole list
    uint8_t transmissions = 0;     // 0 before the first; wraps 255 -> 1
    bool control = false;
    bool resendRequested = false;
};

class CPhonyTcp {
public:
    static constexpr uint32_t kDefaultRcvBufLen = 65535;
    static constexpr uint32_t kDefaultSndBufLen = 131072;
    static constexpr uint32_t kMinPacketLength = 296;
    static constexpr uint32_t kDefaultMss = 244;
    static constexpr uint32_t kDefaultMtu = 1480;
    static constexpr uint32_t kMtuOverhead = 52;  // mss = mtu - 52 once open
    static constexpr uint32_t kMinRto = 250;
    static constexpr uint32_t kMaxRto = 60000;
    // The connect message's first resend comes after kOpeningRto; each later
    // wait doubles, up to kOpeningRtoLimit, so one lost datagram of the
    // opening costs a fraction of a second.
    static constexpr uint32_t kOpeningRto = 300;
    static constexpr uint32_t kOpeningRtoLimit = 3000;
    static constexpr uint32_t kDefaultAckDelay = 80;
    static constexpr uint32_t kMaxHoleResendInterval = 200;
    static constexpr uint32_t kProbeGiveUp = 15000;  // ms without any datagram
    static constexpr uint32_t kIdleClock = 4000;
    static constexpr int kClosedClock = 60000;
    static constexpr uint32_t kMaxDatagram = 65536;  // refused from this size
    static constexpr uint8_t kMaxWindowScale = 14;

    // clock: the millisecond clock (low 32 bits); empty uses the base
    // library's monotonic clock. Tests give their own.
    explicit CPhonyTcp(IPhonyTcpNotify* notify, const Infra::TFunction0<uint32_t>& clock = {});
    ~CPhonyTcp();
    CPhonyTcp(const CPhonyTcp&) = delete;
    CPhonyTcp& operator=(const CPhonyTcp&) = delete;

    // Active open: only from TCP_LISTEN (EINVAL otherwise).
    int connect();
    // Queues one packet and tries to send. Its size, or -1 with ENOTCONN (not
    // established), EWOULDBLOCK (no room: OnTcpWriteable follows once the
    // send buffer drains) or EINVAL (an empty or invalid packet).
    int send(CPacket& packet);
    // Queues packets[0..*count-1] in order, stopping at the first that does
    // not fit; *count := the number queued. The bytes queued, -1 only when not
    // established.
    int writev(CPacket* packets, int* count);
    // One packet as the peer queued it: its size, or -1 with ENOTCONN,
    // EWOULDBLOCK (nothing ready) or ECONNABORTED.
    int recv(CPacket& packet);

    // A datagram from the peer. 0 when the stream must be torn down, else 1.
    int notifyPacket(const char* data, unsigned len);
    // The timer tick (about every 10 ms).
    void notifyClock(unsigned now);
    // ms until the next timer would fire (may be negative). Always true.
    bool getNextClock(unsigned now, int& timeout);

    // Sends at once the acknowledgement that the delayed-ack timer still owes
    // the peer, if any: the user is about to close the stream, and a peer
    // that waits for its last packets to be acknowledged (a graceful stop)
    // would otherwise resend them until it gives up.
    void flushAck();

    // ms since the last datagram from the peer (any datagram, even one that
    // was dropped as unusable).
    int32_t silentFor(uint32_t now);
    // ms that sent bytes have waited for an acknowledgement with no usable
    // segment from the peer meanwhile; 0 when nothing is outstanding.
    int32_t unansweredFor(uint32_t now);

    int getOption(int option, int* value);
    int setOption(int option, int value);

    int getError() const { return m_error.load(); }
    PhonyTcpState getState() const { return static_cast<PhonyTcpState>(m_state.load()); }
    const CDebugPtcp& debugRecord() const { return m_debug; }
    // Segments dropped as unusable: resets away from rcv_nxt, control
    // segments without a known code, acknowledgements outside the window,
    // data beyond the receive window.
    uint32_t droppedSegments() const { return m_droppedSegments.load(); }

private:
    friend struct PhonyTcpTestAccess;

    struct OutOfOrder {
        uint32_t seq;
        uint32_t len;
    };

    uint32_t now() const;
    void queueConnectMessage();
    uint32_t queue(CPacket& packet, bool control);
    void attemptSend(SendFlag flag);
    bool transmit(SSegment& segment, uint32_t now);
    int packet(uint32_t seq, uint8_t flags, uint32_t offset, uint32_t len, uint32_t now, bool holeList);
    void sendBareAck(uint32_t now, bool holeList);
    unsigned buildHoleList();
    int parse(const uint8_t* data, unsigned size);
    int process(Segment& seg);
    bool parseOptions(const uint8_t* data, uint32_t len);
    bool applyOption(uint8_t kind, const uint8_t* value, uint8_t len);
    bool acceptableAck(uint32_t ack) const;
    bool processSender(const Segment& seg, uint32_t now);
    // False when no packet could be had for the segment's data.
    bool processReceiver(const Segment& seg, SendFlag& flag, bool& newData, uint32_t now);
    bool retransAckSegment(uint32_t now);
    bool resizeReceiveBuffer(uint32_t size);
    void enterEstablished();
    void closedown(unsigned error);
    void updateReceiveWindow();

    IPhonyTcpNotify* m_notify;
    Infra::TFunction0<uint32_t> m_clock;
    std::atomic<int> m_error{0};
    uint32_t m_conversation = kPtcpConversation;
    std::atomic<int> m_state{TCP_LISTEN};
    bool m_writeEnable = false;
    uint32_t m_lastRecv;
    uint32_t m_lastSend;
    uint32_t m_lastAccepted;  // the last segment that passed the checks

    std::list<OutOfOrder> m_outOfOrder;
    uint32_t m_rcvBufLen = kDefaultRcvBufLen;
    uint32_t m_rcvNxt = 0;
    uint32_t m_rcvWnd = kDefaultRcvBufLen;
    uint8_t m_rcvWndScale = 0;
    CReceiverBuffer* m_rcvBuf;

    std::deque<SSegment> m_sendList;
    uint32_t m_sndBufLen = kDefaultSndBufLen;
    uint32_t m_sndNxt = 0;
    uint32_t m_sndWnd = 1;
    uint32_t m_sndUna = 0;
    uint8_t m_sndWndScale = 0;
    uint32_t m_maxSndWnd = 0;    // the largest window the peer has offered
    uint32_t m_flightSince = 0;  // bytes outstanding since (first send or last progress)
    CUdpSendBuffer* m_sndBuf;
    std::deque<SSegment> m_retransList;

    uint32_t m_mss = kDefaultMss;
    uint32_t m_mtu = kDefaultMtu;
    uint32_t m_rtoBase = 0;
    uint32_t m_tsRecent = 0;
    uint32_t m_tsLastAck = 0;
    uint32_t m_rxRttVar = 0;
    uint32_t m_rxSrtt = 0;
    uint32_t m_rxRto = kOpeningRto;
    uint32_t m_ssthresh = kDefaultRcvBufLen;
    uint32_t m_cwnd = 2 * kDefaultMss;
    uint8_t m_dupAcks = 0;
    uint32_t m_recover = 0;
    uint32_t m_tAck = 0;
    bool m_nagling = true;
    uint32_t m_ackDelay = kDefaultAckDelay;

    uint8_t m_header[kPtcpHeaderSize];
    uint8_t m_options[kPtcpMaxOptionBuffer];
    iovec m_gather[2];

    CDebugPtcp m_debug;
    std::atomic<uint32_t> m_droppedSegments{0};
    Infra::CMutex m_mutex;
};

}  // namespace Tou
}  // namespace Talvo

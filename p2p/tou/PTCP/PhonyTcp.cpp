/*
 * Carries a reliable, ordered stream of packets over datagrams. User packets go through queue into
 * the send buffer and send list; attemptSend moves them to the retransmission list as the windows
 * allow, and packet hands header and data to the notify object. Arriving datagrams pass through
 * parse to process, which lets processSender free acknowledged data before processReceiver files
 * new data. The owner asks getNextClock for the next delay and calls notifyClock, which does the
 * resends, late acknowledgements and window probes. These paths share the buffers, lists and
 * windows under m_mutex.
 */
#include "p2p/tou/PTCP/PhonyTcp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Infra3/Error.h"
#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/PTCP/PtcpBuffer.h"
#include "p2p/tou/Proxy/ByteBuffer.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

namespace {

// Serial-number comparisons of sequence numbers and millisecond times.
inline bool seqLT(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
// Holds across the wrap while the two values are less than half the number range apart: for a =
// 0xFFFFFFF0 and b = 0x10 the difference reads as -32, so a comes first.
inline bool seqLE(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }
// With a deadline as the first argument this is the time left, and 0 or less means the deadline
// has come; the timer code relies on that sign.
inline int32_t elapsed(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }
// 0 marks "not set" for the time members: a real time of 0 is taken as 1.
inline uint32_t stamp(uint32_t now) { return now != 0 ? now : 1; }
inline uint32_t saturatingAdd(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

// A datagram that the owner keeps calling too large is given up after this
// many offers.
constexpr int kTooLargeOffers = 3;
// RTT samples below this are halved.
constexpr int32_t kShortRtt = 20;
}  // namespace

CPhonyTcp::CPhonyTcp(IPhonyTcpNotify* notify, const Infra::TFunction0<uint32_t>& clock)
    : m_notify(notify),
      m_clock(clock),
      m_rcvBuf(new CReceiverBuffer(kDefaultRcvBufLen)),
      m_sndBuf(new CUdpSendBuffer(kDefaultSndBufLen))
{
    // All times start at the present, so that silence and idle time are not measured from 0.
    m_lastRecv = m_lastSend = m_lastAccepted = now();
    INFRA_ASSERT_MSG(m_rcvBufLen + kMinPacketLength < m_sndBufLen, "m_rcv_buf_len + MinPacketLength < m_snd_buf_len");
    std::memset(m_header, 0, sizeof m_header);
    NATTraver::storeBE32(m_header, m_conversation);
    std::memset(m_options, 0, sizeof m_options);
}

CPhonyTcp::~CPhonyTcp()
{
    delete m_rcvBuf;
    delete m_sndBuf;
}

uint32_t CPhonyTcp::now() const
{
    if (!m_clock.empty()) return m_clock();
    // Only the low 32 bits are kept, so the time wraps after about 49.7 days. Compare such values
    // with elapsed or seqLT, not with < or >.
    return static_cast<uint32_t>(Infra::CTime::getCurrentMilliSecond());
}

// ------------------------------------------------------------------ user side

int CPhonyTcp::connect()
{
    Infra::CGuard guard(m_mutex);
    if (m_state != TCP_LISTEN) {
        m_error = EINVAL;
        return -1;
    }
    m_state = TCP_SYN_SENT;
    TOU_LOG(ProxyLogLevelInfo, "%s %d Ptcp current state--tcpStateSynSent", __FILE__, __LINE__);
    // The connect message takes sequence numbers and sits in the lists like data, so the ordinary
    // retransmission timer also covers its loss.
    queueConnectMessage();
    attemptSend(SendNone);
    return 0;
}

int CPhonyTcp::send(CPacket& packet)
{
    if (m_state != TCP_ESTABLISHED) {
        m_error = ENOTCONN;
        return -1;
    }
    Infra::CGuard guard(m_mutex);
    if (!packet.valid() || packet.size() == 0) {
        m_error = EINVAL;
        return -1;
    }
    const unsigned free = m_sndBuf->getWriteRemaining();
    // A packet is queued whole or not at all. m_writeEnable remembers that a writer was turned
    // away; process calls OnTcpWriteable later, when the send buffer has drained far enough.
    if (free == 0 || free < packet.size()) {
        m_writeEnable = true;
        m_error = EWOULDBLOCK;
        return -1;
    }
    const uint32_t queued = queue(packet, false);
    m_debug.bytesQueued += queued;
    m_debug.sendBufferFree = m_sndBuf->getWriteRemaining();
    attemptSend(SendNone);
    return static_cast<int>(queued);
}

int CPhonyTcp::writev(CPacket* packets, int* count)
{
    if (m_state != TCP_ESTABLISHED) {
        m_error = ENOTCONN;
        return -1;
    }
    if (packets == nullptr || count == nullptr) {
        m_error = EINVAL;
        return -1;
    }
    Infra::CGuard guard(m_mutex);
    int done = 0;
    uint32_t bytes = 0;
    // Stops at the first packet that is invalid, empty or too big for the free room. *count then
    // holds the number queued, so the caller can go on from that index. If the first one does not
    // fit, the result is 0 bytes, not -1, with EWOULDBLOCK as the error.
    for (; done < *count; ++done) {
        CPacket& p = packets[done];
        if (!p.valid() || p.size() == 0) break;
        const unsigned free = m_sndBuf->getWriteRemaining();
        if (free == 0 || free < p.size()) {
            m_writeEnable = true;
            m_error = EWOULDBLOCK;
            break;
        }
        bytes += queue(p, false);
    }
    *count = done;
    m_debug.bytesQueued += bytes;
    m_debug.sendBufferFree = m_sndBuf->getWriteRemaining();
    attemptSend(SendNone);
    return static_cast<int>(bytes);
}

int CPhonyTcp::recv(CPacket& packet)
{
    if (m_state != TCP_ESTABLISHED) {
        m_error = ENOTCONN;
        return -1;
    }
    Infra::CGuard guard(m_mutex);
    const int r = m_rcvBuf->read(packet);
    if (r == FifoOk) {
        m_debug.bytesReceived += packet.size();
        updateReceiveWindow();
        return static_cast<int>(packet.size());
    }
    if (r == FifoNoData) {
        m_error = EWOULDBLOCK;
        return -1;
    }
    if (r == FifoFailed) {
        TOU_LOG(ProxyLogLevelError, "%s %d recv failed!", __FILE__, __LINE__);
    } else {
        TOU_LOG(ProxyLogLevelError, "%s %d recv buffer read error!", __FILE__, __LINE__);
    }
    m_error = ECONNABORTED;
    return -1;
}

// After the user took a packet: advertise the larger window once it has grown
// by enough. No bare window update goes out here: an immediate acknowledgement
// counts as none in a send attempt, so the peer learns of a reopened window
// from the answer to its next probe or from our next data segment.
void CPhonyTcp::updateReceiveWindow()
{
    const uint32_t free = m_rcvBuf->getWriteRemaining();
    m_debug.recvBufferFree = free;
    // The window is raised only in steps of at least one MSS or half the buffer, whichever is
    // smaller, so the peer is not tempted into sending tiny amounts. The first test must come
    // first, because the unsigned difference would wrap when free is below m_rcvWnd.
    if (free <= m_rcvWnd || free - m_rcvWnd < std::min(m_rcvBufLen / 2, m_mss)) return;
    const uint32_t before = m_rcvWnd;
    m_rcvWnd = free;
    if (before == 0) attemptSend(SendImmediateAck);
}

// ------------------------------------------------------------------- options

int CPhonyTcp::getOption(int option, int* value)
{
    if (value == nullptr) return -1;
    switch (option) {
        case PtcpOptNoDelay: *value = m_nagling ? 0 : 1; return 0;
        case PtcpOptAckDelay: *value = static_cast<int>(m_ackDelay); return 0;
        case PtcpOptRecvBuf: *value = static_cast<int>(m_rcvBufLen); return 0;
        case PtcpOptSendBuf: *value = static_cast<int>(m_sndBufLen); return 0;
        case PtcpOptRecvDataWaiting: {
            Infra::CGuard guard(m_mutex);
            *value = static_cast<int>(m_rcvBuf->getDataLength());
            return 0;
        }
        case PtcpOptSendSpaceFree: {
            Infra::CGuard guard(m_mutex);
            *value = static_cast<int>(m_sndBuf->getWriteRemaining());
            return 0;
        }
        default: break;
    }
    TOU_LOG(ProxyLogLevelError, "%s %d ptcp is not support opt[%d]", __FILE__, __LINE__, option);
    return -1;
}

int CPhonyTcp::setOption(int option, int value)
{
    switch (option) {
        case PtcpOptNoDelay: m_nagling = value == 0; return 0;
        case PtcpOptAckDelay: m_ackDelay = static_cast<uint32_t>(value); return 0;
        case PtcpOptRecvBuf:
        case PtcpOptSendBuf:
            // The receive size decides the window scale that the connect message announces, and
            // the peer reads our windows by that scale, so sizes are fixed once the stream leaves
            // TCP_LISTEN.
            if (m_state != TCP_LISTEN) {
                TOU_LOG(ProxyLogLevelError, "%s %d ptcp session state need listen state!", __FILE__, __LINE__);
                return -1;
            }
            if (value <= 0) return -1;
            if (option == PtcpOptRecvBuf) {
                if (!resizeReceiveBuffer(static_cast<uint32_t>(value))) {
                    TOU_LOG(ProxyLogLevelError, "%s %d resize recv buffer[%d] failed!", __FILE__, __LINE__, value);
                    return -1;
                }
                return 0;
            }
            if (!m_sndBuf->setCapacity(static_cast<uint32_t>(value))) return -1;
            m_sndBufLen = static_cast<uint32_t>(value);
            return 0;
        case PtcpOptPacketMode:
            TOU_LOG(ProxyLogLevelInfo, "%s %d phony tcp only support packet mode!", __FILE__, __LINE__);
            return 0;
        default: break;
    }
    TOU_LOG(ProxyLogLevelError, "%s %d ptcp is not support opt[%d]", __FILE__, __LINE__, option);
    return -1;
}

bool CPhonyTcp::resizeReceiveBuffer(uint32_t size)
{
    uint8_t scale = 0;
    // Finds the smallest shift that brings the size down to the default. With D for the default, a
    // request of 4D + 3 is halved to 2D + 1 and then to D, which gives scale 2. Shifting back
    // makes the capacity 4D, so the low bits that a scaled window could not express are dropped.
    while (size > kDefaultRcvBufLen) {
        size >>= 1;
        ++scale;
    }
    size <<= scale;
    if (!m_rcvBuf->setCapacity(size)) {
        TOU_LOG(ProxyLogLevelError, "%s %d set capacity failed!", __FILE__, __LINE__);
        return false;
    }
    m_rcvBufLen = size;
    m_rcvWndScale = scale;
    m_ssthresh = size;
    m_rcvWnd = m_rcvBuf->getWriteRemaining();
    return true;
}

// ------------------------------------------------------------------ sending

void CPhonyTcp::queueConnectMessage()
{
    CByteBuffer message(CByteBuffer::ByteOrderNetwork);
    message.writeUInt8(PtcpControlConnect);
    message.writeUInt8(PtcpConnectOptionWindowScale);
    message.writeUInt8(1);
    message.writeUInt8(m_rcvWndScale);
    CPacket packet(message.unread(), 0);
    if (!packet.valid()) {
        TOU_LOG(ProxyLogLevelError, "%s %d no memory for the connect message", __FILE__, __LINE__);
        return;
    }
    std::memcpy(packet.getBuffer(), message.readPointer(), message.unread());
    // Opens the send window for exactly the 4 bytes of this message. User data cannot follow until
    // a segment from the peer brings its real window.
    m_sndWnd = message.unread();
    queue(packet, true);
}

uint32_t CPhonyTcp::queue(CPacket& packet, bool control)
{
    if (m_sndBuf->getWriteRemaining() < packet.size()) {
        if (control) TOU_LOG(ProxyLogLevelError, "%s %d control segment length must zero!", __FILE__, __LINE__);
        return 0;
    }
    SSegment seg;
    // Sequence numbers count bytes, so the new segment starts right after everything buffered:
    // with m_sndUna at 1000 and 300 bytes in the buffer it gets 1300. This has to be read before
    // the write, which makes the buffer longer.
    seg.seq = m_sndUna + m_sndBuf->getDataLength();
    seg.len = static_cast<uint32_t>(packet.size());
    seg.control = control;
    unsigned written = 0;
    if (m_sndBuf->write(packet, &written) != FifoOk) return 0;
    // There is one segment per packet, in sequence order. The list must match the buffer's packets
    // exactly, because the acknowledgement path takes both apart in step.
    m_sendList.push_back(seg);
    return written;
}

void CPhonyTcp::attemptSend(SendFlag flag)
{
    const uint32_t t = now();
    // After more than one retransmission timeout without a send, the old congestion window says
    // little about the path, so it starts again from 4 segments.
    if (elapsed(t, m_lastSend) > static_cast<int32_t>(m_rxRto)) m_cwnd = 4 * m_mss;
    // processReceiver has already sent its immediate acknowledgement before it hands this flag on,
    // so answering it here would send a second one.
    if (flag == SendImmediateAck) flag = SendNone;
    for (;;) {
        uint32_t window = m_cwnd;
        // The first and second duplicate acknowledgements each suggest that a segment has left the
        // path, so each lets one more MSS out without touching m_cwnd itself.
        if (m_dupAcks == 1 || m_dupAcks == 2) window = saturatingAdd(window, m_dupAcks * m_mss);
        window = std::min(m_sndWnd, window);
        const uint32_t inFlight = m_sndNxt - m_sndUna;
        m_debug.inFlight = inFlight;
        // The peer can shrink its window below what is already in flight; the usable part is then
        // 0 and must not wrap.
        const uint32_t usable = inFlight < window ? window - inFlight : 0;
        const uint32_t buffered = m_sndBuf->getDataLength();
        uint32_t available = std::min(buffered > inFlight ? buffered - inFlight : 0, m_mss);
        if (available > usable) {
            // When the window limits the send and less than a quarter of it is usable, it is
            // better to wait for another acknowledgement than to send a small piece. With a window
            // of 8000, 1500 usable bytes wait (6000 < 8000), while 2000 go ahead.
            if (static_cast<uint64_t>(usable) * 4 < window) break;
            available = usable;
        }
        if (available == 0 || m_sendList.empty()) break;
        SSegment& seg = m_sendList.front();
        // Packets are not split: a segment longer than the room left is still sent in full, and
        // then the loop ends. The flag is worked out before transmit, which takes a new segment
        // off the send list and so leaves seg dangling.
        const bool last = seg.len > available;
        if (last) {
            TOU_LOG(ProxyLogLevelDebug,
                    "%s:%d, unenough space! segmentLen: %u nAvailable:%u nUseable:%u dataLen:%u nInFlight:%u "
                    "m_snd_wnd:%u cwnd:%u",
                    __FILE__, __LINE__, seg.len, available, usable, buffered, inFlight, m_sndWnd, m_cwnd);
        }
        if (!transmit(seg, t)) {
            TOU_LOG(ProxyLogLevelError, "%s %d transmit failed", __FILE__, __LINE__);
            closedown(ECONNABORTED);
            return;
        }
        flag = SendNone;
        if (last) return;
    }
    if (flag == SendDelayedAck) {
        // The first segment to be acknowledged only starts the delay. If another arrives while it
        // runs, the acknowledgement goes out at once, so the peer waits for two segments at most.
        // A data segment sent in the loop has carried the acknowledgement already and cleared the
        // flag.
        if (m_tAck != 0) {
            sendBareAck(t, false);
        } else {
            m_tAck = stamp(t);
        }
    }
}

bool CPhonyTcp::transmit(SSegment& segment, uint32_t now)
{
    for (int offers = 1;; ++offers) {
        // The send buffer begins at m_sndUna, so the difference is the segment's place in it. For
        // a resend it shrinks as earlier data is acknowledged, and it is therefore worked out anew
        // each time.
        const int r = packet(segment.seq, segment.control ? PtcpFlagControl : 0, segment.seq - m_sndUna, segment.len,
                             now, false);
        if (r == WritePacketOk) break;
        if (r == WritePacketTooLarge && offers < kTooLargeOffers) continue;
        if (r == 2) {
            TOU_LOG(ProxyLogLevelError, "%s %d packet failed", __FILE__, __LINE__);
        } else {
            TOU_LOG(ProxyLogLevelError, "%s %d this packet must too large!", __FILE__, __LINE__);
        }
        return false;
    }
    // A segment that was not sent before must be the front of the send list, since pop_front
    // removes whatever stands there. It is copied first, and the caller's reference is invalid
    // afterwards.
    if (segment.transmissions == 0) {
        SSegment sent = segment;
        sent.transmissions = 1;
        if (m_sndNxt == m_sndUna) m_flightSince = stamp(now);
        m_sndNxt += sent.len;
        m_sendList.pop_front();
        m_retransList.push_back(sent);
    } else {
        // The count goes from 255 back to 1, not to 0: 0 means "not sent yet" and would advance
        // m_sndNxt a second time and take a wrong entry off the send list.
        segment.transmissions = segment.transmissions == UINT8_MAX ? 1 : segment.transmissions + 1;
    }
    // The timer keeps running for the oldest segment; later sends must not push its deadline back.
    if (m_rtoBase == 0) m_rtoBase = stamp(now);
    return true;
}

unsigned CPhonyTcp::buildHoleList()
{
    // The first three bytes are a total length, the kind and the length of what follows, and are
    // filled in at the end. Then come m_rcvNxt and the holes as inclusive offsets from it. With
    // m_rcvNxt at 1000 and 100 bytes parked at each of 1200 and 1500, the holes are 0 to 199 and
    // 300 to 499. This needs m_outOfOrder sorted by sequence number.
    unsigned pos = 3;
    NATTraver::storeLE32(m_options + pos, m_rcvNxt);
    pos += 4;
    bool first = true;
    uint32_t prevEnd = 0;
    for (const OutOfOrder& e : m_outOfOrder) {
        bool wrote = false;
        if (first) {
            NATTraver::storeLE16(m_options + pos, 0);
            NATTraver::storeLE16(m_options + pos + 2, static_cast<uint16_t>(e.seq - m_rcvNxt - 1));
            wrote = true;
            first = false;
        } else if (e.seq != prevEnd) {
            NATTraver::storeLE16(m_options + pos, static_cast<uint16_t>(prevEnd - m_rcvNxt));
            NATTraver::storeLE16(m_options + pos + 2, static_cast<uint16_t>(e.seq - m_rcvNxt - 1));
            wrote = true;
        }
        prevEnd = e.seq + e.len;
        if (wrote) {
            pos += kHoleBlockSize;
            // Stops while the next block would no longer fit; the holes further on are reported
            // once earlier ones have been filled.
            if (pos + kHoleBlockSize > kPtcpMaxOptionBuffer) break;
        }
    }
    m_options[0] = static_cast<uint8_t>(pos - 1);
    m_options[1] = PtcpOptionHoleList;
    m_options[2] = static_cast<uint8_t>(pos - 3);
    return pos;
}

int CPhonyTcp::packet(uint32_t seq, uint8_t flags, uint32_t offset, uint32_t len, uint32_t now, bool holeList)
{
    Segment header;
    header.conversation = m_conversation;
    header.seq = seq;
    header.ack = m_rcvNxt;
    header.options = 0;
    header.flags = flags;
    header.window = static_cast<uint16_t>(m_rcvWnd >> m_rcvWndScale);
    header.timestamp = now;
    header.timestampEcho = m_tsRecent;
    // Remembers the acknowledgement as sent. processSender compares arriving segments with it to
    // choose the timestamp that is echoed.
    m_tsLastAck = m_rcvNxt;
    m_gather[0].iov_base = m_header;
    m_gather[0].iov_len = kPtcpHeaderSize;
    int count = 1;
    if (len > 0) {
        int entries = 0;
        unsigned read = 0;
        if (m_sndBuf->readOffset(&m_gather[1], &entries, len, offset, &read) != FifoOk) {
            TOU_LOG(ProxyLogLevelError, "%s %d packet failed!", __FILE__, __LINE__);
            return 2;
        }
        if (read != len) {
            TOU_LOG(ProxyLogLevelError, "%s %d read length is not equal, read len:%u need len:%u\n!", __FILE__,
                    __LINE__, read, len);
            return 2;
        }
        // Data and hole list both use the second gather entry, so a list can travel only on a
        // segment without data.
        count = 2;
    } else if (holeList && !m_outOfOrder.empty()) {
        m_gather[1].iov_base = m_options;
        m_gather[1].iov_len = buildHoleList();
        header.options = 1;
        count = 2;
    }
    writeSegmentHeader(m_header, header);
    const int r = m_notify != nullptr ? m_notify->TcpWritePacket(this, m_gather, count) : WritePacketFailed;
    // A refusal is reported for data only. A bare acknowledgement that could not be sent is
    // treated like one lost on the way: the peer resends, and that brings out another.
    if (len > 0 && r != WritePacketOk) {
        TOU_LOG(ProxyLogLevelError, "%s %d TcpWritePacket failed!", __FILE__, __LINE__);
        return r;
    }
    if (len > 0) m_lastSend = now;
    // Each segment carries m_rcvNxt, so any send also does the work of a delayed acknowledgement
    // that was waiting.
    m_tAck = 0;
    return 0;
}

void CPhonyTcp::sendBareAck(uint32_t now, bool holeList) { packet(m_sndNxt, 0, 0, 0, now, holeList); }

// ---------------------------------------------------------------- receiving

int CPhonyTcp::notifyPacket(const char* data, unsigned len)
{
    if (len >= kMaxDatagram) {
        TOU_LOG(ProxyLogLevelError, "%s %d packet too large!", __FILE__, __LINE__);
        return 0;
    }
    return parse(reinterpret_cast<const uint8_t*>(data), len);
}

int CPhonyTcp::parse(const uint8_t* data, unsigned size)
{
    Segment seg;
    switch (parseSegment(data, size, seg)) {
        case SegmentOk: break;
        case SegmentTooShort:
            TOU_LOG(ProxyLogLevelWarning, "%s %d invalid buffer size:%d, we ignore this error!", __FILE__, __LINE__,
                    static_cast<int>(size));
            return 1;
        case SegmentBadConversation:
            TOU_LOG(ProxyLogLevelWarning, "%s %d invalid ptcp magic, we ignore this error!", __FILE__, __LINE__);
            return 1;
        case SegmentBadOptionArea:
            TOU_LOG(ProxyLogLevelWarning, "%s %d option area longer than the datagram[%u], we ignore this error!",
                    __FILE__, __LINE__, size);
            return 1;
    }
    if (seg.options == 1) {
        Infra::CGuard guard(m_mutex);
        // Only marks segments; retransAckSegment resends them at the next notifyClock. A segment
        // must lie wholly inside the hole, whose bounds are inclusive: for 1000 to 1199, 100-byte
        // segments at 1000 and 1100 are marked, one at 1150 is not. The early break relies on the
        // list being in sequence order.
        forEachHoleBlock(seg.optionArea, seg.optionLength, [this](const HoleBlock& block) {
            for (SSegment& s : m_retransList) {
                if (seqLT(block.high, s.seq)) break;
                if (!seqLT(s.seq, block.low) && seqLE(s.seq + s.len - 1, block.high)) s.resendRequested = true;
            }
        });
    }
    return process(seg);
}

void CPhonyTcp::enterEstablished()
{
    m_state = TCP_ESTABLISHED;
    m_mss = m_mtu - kMtuOverhead;
    // Both values are only ever raised here, so a larger threshold from resizeReceiveBuffer is
    // kept.
    m_ssthresh = std::max(m_ssthresh, 4 * m_mss);
    m_cwnd = std::max(m_cwnd, 4 * m_mss);
}

int CPhonyTcp::process(Segment& seg)
{
    // Locked by hand and not with a guard, because the lock is released around the notify
    // callbacks further down. Each early return has to leave the mutex first.
    m_mutex.enter();
    const uint32_t t = now();
    // A segment dropped by the checks below still counts for silentFor; m_lastAccepted moves only
    // after those checks and serves unansweredFor.
    m_lastRecv = t;
    if (m_state == TCP_CLOSED) {
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelDebug, "%s %d ptcp is close!", __FILE__, __LINE__);
        return 0;
    }
    if (seg.flags & PtcpFlagReset) {
        // A reset ends the stream only when it sits exactly at the next
        // expected sequence number; one elsewhere in the receive window is
        // answered with an acknowledgement (a genuine peer that lost its
        // state answers that with an exact reset), and one outside the window
        // is dropped: a blind forger has to guess the sequence number.
        if (seg.seq == m_rcvNxt) {
            m_mutex.leave();
            TOU_LOG(ProxyLogLevelWarning, "%s %d recv rst segment!", __FILE__, __LINE__);
            closedown(ECONNRESET);
            return 0;
        }
        const bool inWindow = seqLT(m_rcvNxt, seg.seq) && seqLT(seg.seq, m_rcvNxt + std::max(m_rcvWnd, 1u));
        if (inWindow) sendBareAck(t, false);
        ++m_droppedSegments;
        const uint32_t rcvNxt = m_rcvNxt;  // the log line runs unlocked
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelWarning, "%s %d reset segment seq:%u outside rcv_nxt:%u, %s", __FILE__, __LINE__, seg.seq,
                rcvNxt, inWindow ? "challenge acknowledgement sent" : "dropped");
        return 1;
    }
    bool opened = false;
    if (seg.flags & PtcpFlagControl) {
        // A control segment without a known code is dropped, not taken for a
        // broken stream: one forged datagram to the port ended the stream.
        if (seg.len <= 1) {
            ++m_droppedSegments;
            m_mutex.leave();
            TOU_LOG(ProxyLogLevelError, "%s %d Missing control code", __FILE__, __LINE__);
            return 1;
        }
        if (seg.data[0] != PtcpControlConnect) {
            ++m_droppedSegments;
            m_mutex.leave();
            TOU_LOG(ProxyLogLevelError, "%s %d Unknown control code:%d", __FILE__, __LINE__, seg.data[0]);
            return 1;
        }
        // The options are the peer's choice at the opening; a connect message
        // that arrives later (a resend, or a forgery) does not change them.
        if (m_state == TCP_LISTEN || m_state == TCP_SYN_SENT) parseOptions(seg.data + 1, seg.len - 1);
        if (m_state == TCP_LISTEN) {
            m_state = TCP_SYN_RECEIVED;
            TOU_LOG(ProxyLogLevelInfo, "%s %d State:TCP_SYN_RECEIVED, this:%p", __FILE__, __LINE__,
                    static_cast<void*>(this));
            // Only queued at this point; the attemptSend at the end of this call puts it on the
            // wire. This side becomes established later, with a segment that lacks the control
            // flag.
            queueConnectMessage();
        } else if (m_state == TCP_SYN_SENT) {
            enterEstablished();
            // The callback waits until processSender has dealt with the acknowledgement and window
            // in this segment, so that the owner can send from within OnTcpOpen.
            opened = true;
            TOU_LOG(ProxyLogLevelInfo, "%s %d State: TCP_ESTABLISHED, this:%p", __FILE__, __LINE__,
                    static_cast<void*>(this));
        }
    }
    if (m_state == TCP_SYN_SENT && !(seg.flags & PtcpFlagControl)) {
        // Before the peer's connect message only that message opens the
        // stream: a segment without the control flag is dropped, not taken
        // for an acknowledgement. A datagram left on the shared socket by the
        // previous stream's peer acknowledged the connect message the path
        // had lost, which was then never resent, and the set-up waited until
        // the channel gave up.
        ++m_droppedSegments;
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelWarning, "%s %d segment before the connect answer dropped, ack:%u", __FILE__, __LINE__,
                seg.ack);
        return 1;
    }
    if (m_state == TCP_ESTABLISHED && !acceptableAck(seg.ack)) {
        // An acknowledgement of bytes never sent, or of bytes older than a
        // window, cannot come from the peer: the segment is dropped whole and
        // answered with the true acknowledgement.
        ++m_droppedSegments;
        sendBareAck(t, false);
        const uint32_t sndUna = m_sndUna;
        const uint32_t sndNxt = m_sndNxt;
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelWarning, "%s %d unacceptable ack:%u (snd_una:%u snd_nxt:%u), segment dropped", __FILE__,
                __LINE__, seg.ack, sndUna, sndNxt);
        return 1;
    }
    m_lastAccepted = t;
    if (!processSender(seg, t)) {
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelError, "%s %d process sender failed!", __FILE__, __LINE__);
        closedown(ECONNABORTED);
        return 0;
    }
    if (m_state == TCP_SYN_RECEIVED && !(seg.flags & PtcpFlagControl)) {
        enterEstablished();
        opened = true;
        TOU_LOG(ProxyLogLevelInfo, "%s %d State: TCP_ESTABLISHED", __FILE__, __LINE__);
    }
    if (opened) {
        m_mutex.leave();
        if (m_notify != nullptr) m_notify->OnTcpOpen(this);
        m_mutex.enter();
    }
    if (m_writeEnable &&
        m_sndBuf->getDataLength() < (static_cast<uint64_t>(m_sndBufLen) + m_rcvBufLen) / 2) {
        // Cleared before the callback, so that a send refused inside OnTcpWriteable can set it
        // again. The threshold is the mean of the two buffer sizes: with 120 KB for sending and 60
        // KB for receiving, writers are called once less than 90 KB is queued, not after each
        // small acknowledgement.
        m_writeEnable = false;
        m_mutex.leave();
        if (m_notify != nullptr) m_notify->OnTcpWriteable(this);
        m_mutex.enter();
    }
    if (m_state == TCP_CLOSED) {
        // Closed by the timer while the lock was released.
        m_mutex.leave();
        return 1;
    }
    SendFlag flag = SendNone;
    bool newData = false;
    if (!processReceiver(seg, flag, newData, t)) {
        // No memory for the segment: the peer would resend it forever while
        // the stream stands still, so the stream ends with the reason.
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelError, "%s %d no memory for a received segment, stream closed", __FILE__, __LINE__);
        closedown(ENOBUFS);
        return 0;
    }
    // Runs after the receiver part, so that outgoing data already carries the new acknowledgement
    // and makes a separate one needless.
    attemptSend(flag);
    m_mutex.leave();
    // Called last and without the lock, and once per segment even if it released several parked
    // packets, so the owner should read until recv reports EWOULDBLOCK.
    if (newData && m_notify != nullptr) m_notify->OnTcpReadable(this);
    return 1;
}

void CPhonyTcp::flushAck()
{
    Infra::CGuard guard(m_mutex);
    // Sends a waiting acknowledgement before its delay has run out; when none is waiting, nothing
    // goes out.
    if (m_state == TCP_ESTABLISHED && m_tAck != 0) sendBareAck(now(), false);
}

int32_t CPhonyTcp::silentFor(uint32_t now)
{
    Infra::CGuard guard(m_mutex);
    return elapsed(now, m_lastRecv);
}

int32_t CPhonyTcp::unansweredFor(uint32_t now)
{
    Infra::CGuard guard(m_mutex);
    if (m_sndUna == m_sndNxt) return 0;
    // Outstanding since the later of: the last progress, the last segment
    // that passed the checks (forged datagrams do not keep a dead peer
    // alive).
    const uint32_t since = seqLT(m_flightSince, m_lastAccepted) ? m_lastAccepted : m_flightSince;
    // The caller may have read its clock just before another thread stamped a newer time, which
    // gives a small negative value; it counts as 0.
    return std::max<int32_t>(elapsed(now, since), 0);
}

bool CPhonyTcp::acceptableAck(uint32_t ack) const
{
    const uint32_t maxWindow = std::max(m_maxSndWnd, kDefaultRcvBufLen);
    // Old acknowledgements are normal when datagrams overtake each other, so one window back is
    // allowed. With m_sndUna at 100000 and maxWindow at 60000, values from 40000 up to m_sndNxt
    // pass.
    return seqLE(ack, m_sndNxt) && seqLE(m_sndUna - maxWindow, ack);
}

bool CPhonyTcp::parseOptions(const uint8_t* data, uint32_t len)
{
    bool sawScale = false;
    uint32_t i = 0;
    while (i < len) {
        const uint8_t kind = data[i++];
        if (kind == PtcpConnectOptionEnd) break;
        if (kind == PtcpConnectOptionNoop) continue;
        // An option is a kind, a length and that many value bytes. Both the length byte and the
        // value must lie within what is left: with len 3 and i at 1, a length of 1 just fits.
        if (i >= len || data[i] > len - i - 1) {
            TOU_LOG(ProxyLogLevelError, "%s %d Invalid option length received", __FILE__, __LINE__);
            return false;
        }
        const uint8_t optionLength = data[i++];
        if (applyOption(kind, data + i, optionLength)) sawScale = true;
        i += optionLength;
    }
    if (!sawScale) {
        TOU_LOG(ProxyLogLevelWarning, "%s %d Peer doesn't support window scaling", __FILE__, __LINE__);
        // A peer that does not know scaling would read our shifted window as far too small, so the
        // buffer returns to the default size, which needs no shift, and its windows are taken
        // unshifted too.
        if (m_rcvWndScale != 0) {
            resizeReceiveBuffer(kDefaultRcvBufLen);
            m_sndWndScale = 0;
        }
    }
    return true;
}

bool CPhonyTcp::applyOption(uint8_t kind, const uint8_t* value, uint8_t len)
{
    if (kind == PtcpConnectOptionMss) {
        TOU_LOG(ProxyLogLevelWarning, "%s %d Peer specified MSS option which is not supported", __FILE__, __LINE__);
    } else if (kind == PtcpConnectOptionWindowScale) {
        if (len != 1) {
            TOU_LOG(ProxyLogLevelError, "%s %d Invalid window scale option received", __FILE__, __LINE__);
            return false;
        }
        // A shift beyond 14 would overflow the window; no honest peer asks it.
        m_sndWndScale = std::min(value[0], kMaxWindowScale);
        return true;
    }
    return false;
}

bool CPhonyTcp::processSender(const Segment& seg, uint32_t now)
{
    // Takes the timestamp only from the segment that covers the last acknowledged point. If 1000
    // was acknowledged last, the segment at 1000 counts and the one at 1100 behind it does not, so
    // the peer's round-trip time includes our acknowledgement delay.
    if (seqLE(seg.seq, m_tsLastAck) && seqLT(m_tsLastAck, seg.seq + seg.len)) m_tsRecent = seg.timestamp;
    const uint32_t peerWindow = static_cast<uint32_t>(seg.window) << m_sndWndScale;
    if (seqLT(m_sndUna, seg.ack) && seqLE(seg.ack, m_sndNxt)) {
        if (seg.timestampEcho != 0) {
            int32_t rtt = elapsed(now, seg.timestampEcho);
            // A negative sample (a clock step or a forged echo) is not a
            // measurement: it is ignored.
            if (rtt >= 0) {
                if (rtt < kShortRtt) rtt /= 2;
                const uint32_t sample = static_cast<uint32_t>(rtt);
                if (m_rxSrtt == 0) {
                    m_rxSrtt = sample;
                    m_rxRttVar = sample / 2;
                } else {
                    // The deviation must be updated before the average it is measured from. With
                    // an average of 100, a deviation of 50 and a sample of 180, delta is 80, the
                    // deviation becomes 230 / 4 = 57, the average 880 / 8 = 110, and the timeout
                    // 110 + 4 * 57 = 338 before clamping.
                    const uint32_t delta = sample > m_rxSrtt ? sample - m_rxSrtt : m_rxSrtt - sample;
                    m_rxRttVar = static_cast<uint32_t>((3ull * m_rxRttVar + delta) / 4);
                    m_rxSrtt = static_cast<uint32_t>((7ull * m_rxSrtt + sample) / 8);
                }
                const uint64_t rto = static_cast<uint64_t>(m_rxSrtt) + std::max<uint64_t>(4ull * m_rxRttVar, 1);
                m_rxRto = static_cast<uint32_t>(std::clamp<uint64_t>(rto, kMinRto, kMaxRto));
            }
        }
        m_sndWnd = peerWindow;
        m_maxSndWnd = std::max(m_maxSndWnd, peerWindow);
        const uint32_t acked = seg.ack - m_sndUna;
        m_sndUna = seg.ack;
        m_flightSince = stamp(now);
        // Progress restarts the retransmission timer for what is still in flight. With nothing in
        // flight it must be off, since notifyClock treats a running timer with an empty list as a
        // broken stream.
        m_rtoBase = m_sndUna == m_sndNxt ? 0 : stamp(now);
        if (m_sndBuf->consumeReadData(acked) != FifoOk) {
            TOU_LOG(ProxyLogLevelError, "call consumeReadData failed, nAcked[%u]!", acked);
            return false;
        }
        uint32_t left = acked;
        while (left > 0) {
            if (m_retransList.empty()) {
                TOU_LOG(ProxyLogLevelError, "%s %d retrans list is crushed empty!", __FILE__, __LINE__);
                return false;
            }
            SSegment& front = m_retransList.front();
            if (front.len > left) {
                // Cannot happen after consumeReadData checked the packet
                // boundaries; kept consistent all the same.
                front.seq += left;
                front.len -= left;
                break;
            }
            left -= front.len;
            m_retransList.pop_front();
        }
        if (m_dupAcks >= 3) {
            // Fast recovery is still on. An acknowledgement short of m_recover means that the next
            // segment was lost as well, so it is marked at once without waiting for three more
            // duplicates. One that reaches m_recover ends the recovery and sets the window anew.
            if (seqLT(m_sndUna, m_recover)) {
                if (!m_retransList.empty()) m_retransList.front().resendRequested = true;
                m_cwnd = saturatingAdd(m_cwnd, std::max(m_mss * m_mss / std::max(m_cwnd, 1u), m_mss / 16));
            } else {
                m_cwnd = saturatingAdd(std::max(m_sndNxt - m_sndUna, m_ssthresh), 8 * m_mss);
                m_dupAcks = 0;
            }
        } else {
            m_dupAcks = 0;
            // Below the threshold the window grows by one MSS per acknowledgement. Above it the
            // step is MSS * MSS / m_cwnd but at least a quarter MSS: with 1200 and 24000 that is
            // 60, raised to 300.
            if (m_cwnd < m_ssthresh) {
                m_cwnd = saturatingAdd(m_cwnd, m_mss);
            } else {
                m_cwnd = saturatingAdd(m_cwnd, std::max(m_mss * m_mss / std::max(m_cwnd, 1u), m_mss / 4));
            }
        }
        m_debug.sendBufferFree = m_sndBuf->getWriteRemaining();
        m_debug.sndWnd = m_sndWnd;
        m_debug.srtt = m_rxSrtt;
        m_debug.rxRto = m_rxRto;
    } else if (seg.ack == m_sndUna) {
        // An acknowledgement that frees nothing can still bring a new window; this is how a window
        // that was closed opens again.
        m_sndWnd = peerWindow;
        m_maxSndWnd = std::max(m_maxSndWnd, peerWindow);
        // Segments with data repeat the same acknowledgement in normal two-way traffic, so only
        // empty ones count as duplicates, and only while something is in flight.
        if (seg.len == 0) {
            if (m_sndUna == m_sndNxt) {
                m_dupAcks = 0;
            } else {
                if (m_dupAcks < UINT8_MAX) ++m_dupAcks;
                if (m_dupAcks == 3) {
                    // The third duplicate is taken as a loss. The end of the data sent so far is
                    // noted as the point where recovery is over, and the oldest segment is marked
                    // for resending without waiting for the timeout.
                    m_recover = m_sndNxt;
                    if (!m_retransList.empty()) m_retransList.front().resendRequested = true;
                    m_ssthresh = std::max(m_sndNxt - m_sndUna, 8 * m_mss);
                    m_cwnd = saturatingAdd(m_ssthresh, 8 * m_mss);
                } else if (m_dupAcks > 3) {
                    m_cwnd = saturatingAdd(m_cwnd, std::max(m_mss * m_mss / std::max(m_cwnd, 1u), m_mss / 4));
                }
            }
        }
    }
    return true;
}

bool CPhonyTcp::processReceiver(const Segment& seg, SendFlag& flag, bool& newData, uint32_t now)
{
    // Anything out of place is answered at once, so the peer soon sees duplicates and hole lists.
    // A window probe also ends up here, as it carries a number already passed, and its answer
    // brings the current window. An empty segment in order gets no answer, or the two ends would
    // acknowledge each other without end.
    if (seg.seq != m_rcvNxt) {
        flag = SendImmediateAck;
    } else if (seg.len > 0) {
        flag = m_ackDelay != 0 ? SendDelayedAck : SendImmediateAck;
    }
    bool holeList = true;
    if (seg.len > 0) {
        const uint32_t free = m_rcvBuf->getWriteRemaining();
        if (seqLT(seg.seq, m_rcvNxt)) {
            // All or part of this data was taken before, so our acknowledgement was probably lost;
            // repeating it is enough, without a hole list.
            holeList = false;
        } else if (static_cast<uint64_t>(seg.seq - m_rcvNxt) + seg.len > free) {
            ++m_droppedSegments;
            TOU_LOG(ProxyLogLevelDebug, "%s %d exceed receiver capacity! discard this packet,seq:%u", __FILE__,
                    __LINE__, seg.seq);
        } else if (seg.flags & PtcpFlagControl) {
            // A control segment takes up sequence numbers, but its bytes are not for the user and
            // do not enter the receive buffer.
            if (seg.seq == m_rcvNxt) m_rcvNxt += seg.len;
        } else {
            CPacket packet(seg.len, 0);
            if (!packet.valid()) return false;
            std::memcpy(packet.getBuffer(), seg.data, seg.len);
            unsigned written = 0;
            // The offset is the distance from the next expected byte, so a segment that came early
            // is parked at its final place and needs no second copy when the hole before it
            // closes.
            const int r = m_rcvBuf->writeOffset(packet, seg.seq - m_rcvNxt, &written);
            if (r == FifoFailed) {
                TOU_LOG(ProxyLogLevelError, "%s %d process write offset falied!", __FILE__, __LINE__);
                return true;
            }
            if (r == FifoOk && seg.seq == m_rcvNxt) {
                m_rcvBuf->consumeWriteBuffer(seg.len);
                m_rcvNxt += seg.len;
                // The window shrinks by what arrived, stopping at 0, so the right edge given to
                // the peer stays where it was. It grows again in updateReceiveWindow when the user
                // reads.
                m_rcvWnd -= std::min(seg.len, m_rcvWnd);
                newData = true;
                // Parked segments that now follow in order were moved by the
                // buffer; segments the new data passed were dropped by it.
                while (!m_outOfOrder.empty()) {
                    // Taken as a copy because pop_front destroys the entry. With m_rcvNxt at 1200
                    // and 100 bytes parked at each of 1200 and 1400, the first is taken and moves
                    // m_rcvNxt to 1300; the second lies beyond that and ends the loop.
                    const OutOfOrder e = m_outOfOrder.front();
                    if (seqLT(m_rcvNxt, e.seq)) break;
                    m_outOfOrder.pop_front();
                    if (e.seq != m_rcvNxt) continue;
                    // A closed hole is acknowledged without delay, since the peer may be in
                    // recovery and waiting for this progress.
                    flag = SendImmediateAck;
                    m_rcvBuf->consumeWriteBuffer(e.len);
                    m_rcvNxt += e.len;
                    m_rcvWnd -= std::min(e.len, m_rcvWnd);
                }
                m_debug.recvBufferFree = m_rcvBuf->getWriteRemaining();
            } else if (r == FifoOk) {
                auto it = m_outOfOrder.begin();
                while (it != m_outOfOrder.end() && seqLT(it->seq, seg.seq)) ++it;
                // The insertion keeps the list sorted for buildHoleList and for the loop above; a
                // repeated segment with the same start and length is not entered twice.
                if (it == m_outOfOrder.end() || it->seq != seg.seq || it->len != seg.len) {
                    m_outOfOrder.insert(it, OutOfOrder{seg.seq, seg.len});
                }
            }
            // FifoNoRoom: an overlapping or over-window packet was dropped.
        }
    }
    if (flag == SendImmediateAck) sendBareAck(now, holeList);
    return true;
}

// -------------------------------------------------------------------- timer

bool CPhonyTcp::getNextClock(unsigned now, int& timeout)
{
    Infra::CGuard guard(m_mutex);
    if (m_state == TCP_CLOSED) {
        timeout = kClosedClock;
        return true;
    }
    // The result is the nearest of up to three deadlines, capped by the idle value. It is negative
    // when one has already passed, so the caller must take 0 or less as "call notifyClock now".
    // The conditions match the tests there.
    int32_t next = static_cast<int32_t>(kIdleClock);
    if (m_tAck != 0) next = std::min(next, elapsed(m_tAck + m_ackDelay, now));
    if (m_rtoBase != 0) next = std::min(next, elapsed(m_rtoBase + m_rxRto, now));
    if (m_sndWnd == 0) next = std::min(next, elapsed(m_lastSend + m_rxRto, now));
    timeout = next;
    return true;
}

void CPhonyTcp::notifyClock(unsigned now)
{
    m_mutex.enter();
    if (m_state == TCP_CLOSED) {
        m_mutex.leave();
        TOU_LOG(ProxyLogLevelDebug, "%s %d ptcp enter Closed status!", __FILE__, __LINE__);
        return;
    }
    if (m_rtoBase != 0 && elapsed(m_rtoBase + m_rxRto, now) <= 0) {
        if (m_retransList.empty()) {
            m_mutex.leave();
            TOU_LOG(ProxyLogLevelError, "%s %d retrans list is empty, process crushed!", __FILE__, __LINE__);
            closedown(ECONNABORTED);
            return;
        }
        // Only the oldest segment is resent on a timeout. Entries of this list have been sent
        // before, so transmit leaves them in place and the reference stays valid.
        if (!transmit(m_retransList.front(), now)) {
            m_mutex.leave();
            TOU_LOG(ProxyLogLevelError, "%s %d retransmit segments failed!", __FILE__, __LINE__);
            closedown(ECONNABORTED);
            return;
        }
        const uint32_t limit = m_state == TCP_ESTABLISHED ? kMaxRto : kOpeningRtoLimit;
        // Doubles the wait after each timeout, for example 400, 800, 1600 ms, up to a limit that
        // differs while the stream is still opening. A fresh round-trip sample brings it down
        // again.
        m_rxRto = static_cast<uint32_t>(std::min<uint64_t>(2ull * m_rxRto, limit));
        // transmit starts the timer only when it is off, so a running one has to be restarted
        // here; otherwise the next call would find it still due.
        m_rtoBase = stamp(now);
    }
    if (m_sndWnd == 0 && elapsed(m_lastSend + m_rxRto, now) <= 0) {
        if (elapsed(now, m_lastRecv) >= static_cast<int32_t>(kProbeGiveUp)) {
            // These are copied so that the log line, written without the lock, shows the values
            // that led to the decision.
            const uint32_t lastRecv = m_lastRecv;
            const int sndWnd = static_cast<int>(m_sndWnd);
            const uint32_t lastSend = m_lastSend;
            const uint32_t rxRto = m_rxRto;
            m_mutex.leave();
            TOU_LOG(ProxyLogLevelError, "%s:%d, now=%u, last_recv=%u, snd_wnd=%d, last_send=%u, rx_rto=%u", __FILE__,
                    __LINE__, now, lastRecv, sndWnd, lastSend, rxRto);
            closedown(ECONNABORTED);
            return;
        }
        // Repeats the number of a byte the peer already has, so nothing new is consumed, but the
        // number is not the one it expects and makes it answer with its current window.
        packet(m_sndNxt - 1, 0, 0, 0, now, false);
        // packet updates this time for data only, so an empty probe has to set it itself; without
        // that, probes would go out at each clock call.
        m_lastSend = now;
        m_rxRto = static_cast<uint32_t>(std::min<uint64_t>(2ull * m_rxRto, kMaxRto));
    }
    if (m_tAck != 0 && elapsed(m_tAck + m_ackDelay, now) <= 0) sendBareAck(now, false);
    // Runs after the timeout part, so segments that a hole list or duplicate acknowledgements
    // marked are resent in the same clock call.
    const bool resent = retransAckSegment(now);
    m_mutex.leave();
    if (!resent) {
        TOU_LOG(ProxyLogLevelError, "%s %d retransmit sack node failed!", __FILE__, __LINE__);
        closedown(ECONNABORTED);
    }
}

bool CPhonyTcp::retransAckSegment(uint32_t now)
{
    const uint32_t interval = std::min(m_rxSrtt, kMaxHoleResendInterval);
    for (SSegment& s : m_retransList) {
        if (!s.resendRequested) continue;
        // A segment is resent for hole lists at most about once per round-trip time, since lists
        // sent before the first resend arrived still name it. The mark is cleared even when the
        // resend is held back; if the hole remains, the next list sets it again.
        if (s.lastHoleRetrans == 0 || elapsed(now, s.lastHoleRetrans) > static_cast<int32_t>(interval)) {
            if (!transmit(s, now)) {
                TOU_LOG(ProxyLogLevelError, "%s:%d, close down.", __FILE__, __LINE__);
                return false;
            }
            s.lastHoleRetrans = stamp(now);
        }
        s.resendRequested = false;
    }
    return true;
}

void CPhonyTcp::closedown(unsigned error)
{
    // The exchange lets just one caller pass when user calls, the receive path and the timer close
    // at the same time, so OnTcpClosed comes once and the first error is the one that is kept.
    if (m_state.exchange(TCP_CLOSED) == TCP_CLOSED) return;
    TOU_LOG(ProxyLogLevelInfo, "%s %d State: TCP_CLOSED", __FILE__, __LINE__);
    m_error = static_cast<int>(error);
    if (m_notify != nullptr) m_notify->OnTcpClosed(this, error);
}

}  // namespace Tou
}  // namespace Talvo

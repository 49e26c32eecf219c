/*
 * Stores a connection's outgoing and incoming packets whole and finds them by byte position in the
 * stream. The base class keeps a capacity and a byte count and refuses packet operations; the
 * derived classes supply the ones they need. Outgoing packets enter through write, are looked up
 * by readOffset and leave by consumeReadData, none of which takes m_mutex, so the caller must
 * serialise them. Incoming packets enter through writeOffset, in order or parked ahead of a gap,
 * and leave by read. On that side queuing and counting are separate steps: a packet becomes
 * readable once consumeWriteBuffer has raised the count to cover it.
 */
#include "p2p/tou/PTCP/PtcpBuffer.h"

#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

// ---------------------------------------------------------------- CFifoBuffer

CFifoBuffer::CFifoBuffer(unsigned capacity) : m_capacity(capacity) {}

CFifoBuffer::~CFifoBuffer() = default;

// FifoFailed (0) differs from the 2 that means no room or no data, so an operation that a derived
// class does not override cannot pass for a full or empty buffer.
int CFifoBuffer::read(void*, unsigned, unsigned*)
{
    TOU_LOG(ProxyLogLevelError, "%s %s is not support!", __FILE__, "read");
    return FifoFailed;
}

int CFifoBuffer::read(CPacket&)
{
    TOU_LOG(ProxyLogLevelError, "%s %s is not support!", __FILE__, "read");
    return FifoFailed;
}

int CFifoBuffer::write(CPacket&, unsigned*)
{
    TOU_LOG(ProxyLogLevelError, "%s %s is not support!", __FILE__, "write");
    return FifoFailed;
}

int CFifoBuffer::readOffset(iovec*, int*, unsigned, unsigned, unsigned*)
{
    TOU_LOG(ProxyLogLevelError, "%s %s is not support!", __FILE__, "readOffset");
    return FifoFailed;
}

int CFifoBuffer::writeOffset(CPacket&, unsigned, unsigned*)
{
    TOU_LOG(ProxyLogLevelError, "%s %s is not support!", __FILE__, "writeOffset");
    return FifoFailed;
}

int CFifoBuffer::consumeReadData(unsigned)
{
    TOU_LOG(ProxyLogLevelError, "%s %s is not support!", __FILE__, "consumeReadData");
    return FifoFailed;
}

int CFifoBuffer::readOffsetLocked(void*, unsigned, unsigned, unsigned*) { return FifoFailed; }
int CFifoBuffer::readOffsetLocked(CPacket&, unsigned, unsigned*) { return FifoFailed; }
int CFifoBuffer::writeOffsetLocked(const CPacket&, unsigned, unsigned*) { return FifoFailed; }

bool CFifoBuffer::setCapacity(unsigned capacity)
{
    Infra::CGuard guard(m_mutex);
    if (capacity == 0) {
        TOU_LOG(ProxyLogLevelError,
                "%s %d buffer do not support set zero size!please check user logic whether or  not crushed", __FILE__,
                __LINE__);
        return false;
    }
    // A capacity equal to the data length passes and leaves no free space.
    if (capacity < m_dataLength) {
        TOU_LOG(ProxyLogLevelError, "%s %d new size[%u] is lower data length[%u]", __FILE__, __LINE__, capacity,
                m_dataLength);
        return false;
    }
    m_capacity = capacity;
    return true;
}

unsigned CFifoBuffer::getCapacity()
{
    Infra::CGuard guard(m_mutex);
    return m_capacity;
}

unsigned CFifoBuffer::getDataLength()
{
    Infra::CGuard guard(m_mutex);
    return m_dataLength;
}

unsigned CFifoBuffer::getWriteRemaining()
{
    Infra::CGuard guard(m_mutex);
    return m_capacity > m_dataLength ? m_capacity - m_dataLength : 0;
}

// Raises the count and queues nothing. With capacity 1000 and 900 bytes counted, n = 100 passes,
// while n = 101 is refused and leaves the count as it was.
bool CFifoBuffer::consumeWriteBuffer(unsigned n)
{
    Infra::CGuard guard(m_mutex);
    if (n == 0) {
        TOU_LOG(ProxyLogLevelError, "%s %d invalied param!", __FILE__, __LINE__);
        return false;
    }
    const unsigned left = m_capacity > m_dataLength ? m_capacity - m_dataLength : 0;
    if (n > left) {
        TOU_LOG(ProxyLogLevelError, "%s %d used[%u] is larger than left length[%u]", __FILE__, __LINE__, n, left);
        return false;
    }
    m_dataLength += n;
    return true;
}

// ------------------------------------------------------------- CUdpSendBuffer

CUdpSendBuffer::CUdpSendBuffer(unsigned capacity) : CFifoBuffer(capacity) {}

int CUdpSendBuffer::write(CPacket& packet, unsigned* written)
{
    unsigned n = 0;
    const int r = writeOffsetLocked(packet, 0, &n);
    // writeOffsetLocked queues the packet but leaves m_dataLength alone, so the count has to be
    // raised here to stay equal to the queued bytes.
    if (r == FifoOk) m_dataLength += n;
    if (written != nullptr) *written = r == FifoOk ? n : 0;
    return r;
}

int CUdpSendBuffer::writeOffsetLocked(const CPacket& packet, unsigned offset, unsigned* written)
{
    if (!packet.valid()) {
        TOU_LOG(ProxyLogLevelError, "%s %d invalid param!", __FILE__, __LINE__);
        return FifoFailed;
    }
    if (packet.size() == 0) {
        TOU_LOG(ProxyLogLevelError, "%s:%d, invalid param, packet size=0", __FILE__, __LINE__);
        return FifoFailed;
    }
    const unsigned free = m_capacity > m_dataLength ? m_capacity - m_dataLength : 0;
    // The packet must fit whole: with capacity 1000 and 900 bytes queued, 100 more are taken and
    // 101 give FifoNoRoom. The 64-bit sum keeps a large offset from wrapping round and passing.
    if (static_cast<uint64_t>(offset) + m_dataLength >= m_capacity || free < packet.size()) return FifoNoRoom;
    m_queue.push_back(packet);
    if (written != nullptr) *written = static_cast<unsigned>(packet.size());
    return FifoOk;
}

// Walks the queue, taking packet sizes off the offset until nothing is left. With packets of 100
// and 200 bytes, offset 100 gives the second, offset 150 ends 50 bytes inside it and fails, and
// offset 300 gives FifoNoData.
int CUdpSendBuffer::readOffset(iovec* iov, int* count, unsigned /*len*/, unsigned offset, unsigned* read)
{
    if (iov == nullptr || count == nullptr || read == nullptr) return FifoFailed;
    if (offset >= m_dataLength) {
        TOU_LOG(ProxyLogLevelDebug, "%s:%d, offset=%u, data_length=%u", __FILE__, __LINE__, offset, m_dataLength);
        return FifoNoData;
    }
    unsigned left = offset;
    for (const CPacket& p : m_queue) {
        const unsigned size = static_cast<unsigned>(p.size());
        if (left == 0) {
            // The entry points at the queued packet's buffer, so it must be used before
            // consumeReadData removes that packet.
            iov[0].iov_base = p.getBuffer();
            iov[0].iov_len = size;
            *count = 1;
            *read = size;
            return FifoOk;
        }
        if (left < size) {
            TOU_LOG(ProxyLogLevelError, "offset[%u] is less than size[%u]!", left, size);
            return FifoFailed;
        }
        left -= size;
    }
    // Reached only when the queued packets add up to less than m_dataLength claims.
    TOU_LOG(ProxyLogLevelError, "%s %d offset[%d] process crushed!", __FILE__, __LINE__, static_cast<int>(offset));
    return FifoFailed;
}

// With packets of 100 and 200 bytes queued, len 300 removes both; len 150 passes the first, has 50
// left against 200 and fails. A len of 0 removes nothing and succeeds.
int CUdpSendBuffer::consumeReadData(unsigned len)
{
    if (len > m_dataLength) {
        TOU_LOG(ProxyLogLevelError, "consume length[%u] is larger than data length[%u]", len, m_dataLength);
        return FifoFailed;
    }
    // Check first that len ends on a packet boundary, so that a failure
    // removes nothing.
    unsigned left = len;
    size_t whole = 0;
    for (const CPacket& p : m_queue) {
        if (left == 0) break;
        const unsigned size = static_cast<unsigned>(p.size());
        if (left < size) {
            TOU_LOG(ProxyLogLevelError, "len[%u] is less than packet size[%u]", left, size);
            return FifoFailed;
        }
        left -= size;
        ++whole;
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(whole));
    m_dataLength -= len;
    return FifoOk;
}

// ------------------------------------------------------------ CReceiverBuffer

namespace {
// Parked keys are rebased before the running position could come near the
// end of its 32-bit range.
constexpr uint32_t kRebaseMark = 1u << 30;
}  // namespace

CReceiverBuffer::CReceiverBuffer(unsigned capacity) : CFifoBuffer(capacity) {}

int CReceiverBuffer::writeOffset(CPacket& packet, unsigned offset, unsigned* written)
{
    Infra::CGuard guard(m_mutex);
    return writeOffsetLocked(packet, offset, written);
}

// The map is sorted by key, so testing the first entry is enough. A packet goes whole even if its
// tail reaches past the position: 50 bytes parked at 100 are dropped once the position is 120. The
// caller holds m_mutex.
void CReceiverBuffer::dropPassedLocked()
{
    while (!m_parked.empty() && m_parked.begin()->first < m_position) {
        m_parkedBytes -= static_cast<unsigned>(m_parked.begin()->second.size());
        m_parked.erase(m_parked.begin());
    }
}

// Parked keys and m_position share one scale: a key is the position at parking time plus the
// offset. m_position is 0 whenever nothing is parked. m_dataLength stays unchanged here.
int CReceiverBuffer::writeOffsetLocked(const CPacket& packet, unsigned offset, unsigned* written)
{
    if (!packet.valid() || packet.size() == 0) {
        TOU_LOG(ProxyLogLevelError, "%s %d invalid param!", __FILE__, __LINE__);
        return FifoFailed;
    }
    if (static_cast<uint64_t>(offset) + m_dataLength >= m_capacity) return FifoNoRoom;
    const unsigned size = static_cast<unsigned>(packet.size());
    if (offset == 0) {
        m_queue.push_back(packet);
        if (!m_parked.empty()) {
            // With 50 bytes parked at key 100, an in-order packet of 100 bytes moves the position
            // to 100, the parked packet joins the queue and the position becomes 150. The loop
            // ends when no key equals the position exactly.
            m_position += size;
            for (auto it = m_parked.find(m_position); it != m_parked.end(); it = m_parked.find(m_position)) {
                const unsigned moved = static_cast<unsigned>(it->second.size());
                m_queue.push_back(it->second);
                m_parkedBytes -= moved;
                m_parked.erase(it);
                m_position += moved;
            }
            // Must come before the rebase: the keys that remain are above m_position, so key -
            // m_position cannot wrap.
            dropPassedLocked();
            if (m_parked.empty()) {
                m_position = 0;
            } else if (m_position >= kRebaseMark) {
                std::map<uint32_t, CPacket> rebased;
                for (auto& [key, p] : m_parked) rebased.emplace(key - m_position, std::move(p));
                m_parked.swap(rebased);
                m_position = 0;
            }
        }
    } else {
        // Added in 64 bits so that a position beyond the key range is refused instead of wrapping
        // to a low key.
        const uint64_t key64 = static_cast<uint64_t>(m_position) + offset;
        if (key64 > UINT32_MAX) return FifoNoRoom;
        const uint32_t key = static_cast<uint32_t>(key64);
        // The same packet again replaces the parked copy; anything else that
        // overlaps a parked packet is refused, and parked bytes stay within
        // the free space. Replacing by key alone let a peer's overlapping
        // packets hand the reader the same bytes twice (a corrupted stream),
        // and an unbounded map let it fill the memory with packets ahead of
        // a gap it never fills.
        auto same = m_parked.find(key);
        // Equal size keeps m_parkedBytes right; the same key with another size falls through to
        // the overlap test and is refused.
        if (same != m_parked.end() && same->second.size() == size) {
            same->second = packet;
            if (written != nullptr) *written = size;
            return FifoOk;
        }
        // Parked packets do not overlap each other, so testing the two neighbours is enough. With
        // 100..149 parked, 20 bytes at 80 end just before it and pass, 30 bytes at 80 are refused,
        // and so is a start at 120.
        auto next = m_parked.lower_bound(key);
        if (next != m_parked.end() && next->first < key64 + size) return FifoNoRoom;
        if (next != m_parked.begin()) {
            auto prev = std::prev(next);
            if (static_cast<uint64_t>(prev->first) + prev->second.size() > key) return FifoNoRoom;
        }
        const unsigned window = m_capacity > m_dataLength ? m_capacity - m_dataLength : 0;
        if (static_cast<uint64_t>(m_parkedBytes) + size > window) return FifoNoRoom;
        m_parked.emplace(key, packet);
        m_parkedBytes += size;
    }
    if (written != nullptr) *written = size;
    return FifoOk;
}

int CReceiverBuffer::read(CPacket& packet)
{
    Infra::CGuard guard(m_mutex);
    unsigned n = 0;
    const int r = readOffsetLocked(packet, 0, &n);
    // readOffsetLocked has already removed the packet; taking its size off under the same lock
    // keeps count and queue in step.
    if (r == FifoOk) m_dataLength -= n;
    return r;
}

int CReceiverBuffer::readOffsetLocked(CPacket& packet, unsigned, unsigned* read)
{
    // A packet that is queued but not yet counted is held back here.
    if (m_dataLength == 0) return FifoNoData;
    if (m_queue.empty()) {
        TOU_LOG(ProxyLogLevelError, "%s %d process crushed!", __FILE__, __LINE__);
        return FifoFailed;
    }
    const unsigned size = static_cast<unsigned>(m_queue.front().size());
    // Handing out more than is counted would make the subtraction in read wrap.
    if (size > m_dataLength) {
        TOU_LOG(ProxyLogLevelError, "%s %d process crushed!", __FILE__, __LINE__);
        return FifoFailed;
    }
    packet = m_queue.front();
    m_queue.pop_front();
    if (read != nullptr) *read = size;
    return FifoOk;
}

int CReceiverBuffer::read(void*, unsigned, unsigned*)
{
    TOU_LOG(ProxyLogLevelError, "%s %d %s is not implement!", __FILE__, __LINE__, "read");
    return FifoFailed;
}

unsigned CReceiverBuffer::positionCounter()
{
    Infra::CGuard guard(m_mutex);
    return m_position;
}

unsigned CReceiverBuffer::parkedBytes()
{
    Infra::CGuard guard(m_mutex);
    return m_parkedBytes;
}

size_t CReceiverBuffer::parkedCount()
{
    Infra::CGuard guard(m_mutex);
    return m_parked.size();
}

// Includes packets that the data length does not cover yet.
size_t CReceiverBuffer::queuedCount()
{
    Infra::CGuard guard(m_mutex);
    return m_queue.size();
}

}  // namespace Tou
}  // namespace Talvo

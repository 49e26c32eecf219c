// The packet buffers of the phony-TCP engine. They hold whole packets, not
// bytes: the send buffer keeps every queued packet until the peer
// acknowledges it and hands a packet out by its byte position in the stream;
// the receive buffer keeps the in-order packets ready for the user and parks
// packets that arrived ahead of a gap until the gap is filled.
//
// Results: FifoFailed (0) for a failure, FifoOk (1) for success, FifoNoRoom
// (2) for no room or no data.
#pragma once
#ifndef TALVO_INSIDE_p2p_tou
#error "p2p_tou keeps this header to itself: include a door of p2p/tou"
#endif

#include <sys/uio.h>

#include <cstdint>
#include <deque>
#include <map>

#include "base/Infra3/Mutex.h"
#include "base/Memory/Packet.h"

namespace Talvo {
namespace Tou {

using Memory::CPacket;

enum FifoResult {
    FifoFailed = 0,
    FifoOk = 1,
    FifoNoRoom = 2,
    FifoNoData = 2,
};

// The base: a capacity and a count of stored bytes. Every packet operation of
// the base fails; the buffers are used through the two derived classes.
class CFifoBuffer {
public:
    explicit CFifoBuffer(unsigned capacity);
    virtual ~CFifoBuffer();
    CFifoBuffer(const CFifoBuffer&) = delete;
    CFifoBuffer& operator=(const CFifoBuffer&) = delete;

    virtual int read(void* buffer, unsigned len, unsigned* read);
    virtual int read(CPacket& packet);
    virtual int write(CPacket& packet, unsigned* written);
    virtual int readOffset(iovec* iov, int* count, unsigned len, unsigned offset, unsigned* read);
    virtual int writeOffset(CPacket& packet, unsigned offset, unsigned* written);
    virtual int consumeReadData(unsigned len);
    virtual int readOffsetLocked(void* buffer, unsigned len, unsigned offset, unsigned* read);
    virtual int readOffsetLocked(CPacket& packet, unsigned offset, unsigned* read);
    virtual int writeOffsetLocked(const CPacket& packet, unsigned offset, unsigned* written);

    // False for 0 and for a capacity below the data length.
    bool setCapacity(unsigned capacity);
    unsigned getCapacity();
    unsigned getDataLength();
    // Capacity minus data length.
    unsigned getWriteRemaining();
    // Counts n more stored bytes; false for 0 or more than the free space.
    bool consumeWriteBuffer(unsigned n);

protected:
    unsigned m_capacity;
    unsigned m_dataLength = 0;
    Infra::CMutex m_mutex;
    std::deque<CPacket> m_queue;
};

// The user's packets, sent and unsent, oldest first; used under the engine's
// lock.
class CUdpSendBuffer : public CFifoBuffer {
public:
    explicit CUdpSendBuffer(unsigned capacity);

    // Appends the packet (shared, not copied).
    int write(CPacket& packet, unsigned* written) override;
    int writeOffsetLocked(const CPacket& packet, unsigned offset, unsigned* written) override;
    // The packet that starts offset bytes after the oldest one, as one gather
    // entry (*count := 1, *read := its size). The whole packet is handed out,
    // whatever len says. An offset inside a packet fails; one at or past the
    // end gives FifoNoData.
    int readOffset(iovec* iov, int* count, unsigned len, unsigned offset, unsigned* read) override;
    // Removes whole packets from the front; a length ending inside a packet
    // or beyond the data fails and removes nothing.
    int consumeReadData(unsigned len) override;

    size_t packetCount() const { return m_queue.size(); }
};

// In-order packets ready for the user, and parked packets keyed by their
// position. The data length counts in-order bytes only: the engine raises it
// (consumeWriteBuffer) as its next expected sequence number advances.
//
// Parked packets are bounded by the window: a packet that would overlap a
// parked one (other than the same packet again) or push the parked bytes past
// the free space is refused with FifoNoRoom, and parked packets that the
// in-order data has passed are dropped.
class CReceiverBuffer : public CFifoBuffer {
public:
    explicit CReceiverBuffer(unsigned capacity);

    // Under the buffer's lock: writeOffsetLocked.
    int writeOffset(CPacket& packet, unsigned offset, unsigned* written) override;
    // offset 0 appends the packet in order, then moves the parked packets
    // that now follow it; offset > 0 parks it at that distance ahead.
    int writeOffsetLocked(const CPacket& packet, unsigned offset, unsigned* written) override;
    // The oldest in-order packet: FifoOk, FifoNoData when no in-order byte
    // is counted, FifoFailed when the count and the queue disagree.
    int read(CPacket& packet) override;
    int read(void* buffer, unsigned len, unsigned* read) override;
    int readOffsetLocked(CPacket& packet, unsigned offset, unsigned* read) override;

    // For tests and statistics.
    unsigned positionCounter();
    unsigned parkedBytes();
    size_t parkedCount();
    size_t queuedCount();

private:
    void dropPassedLocked();

    std::map<uint32_t, CPacket> m_parked;
    uint32_t m_position = 0;
    unsigned m_parkedBytes = 0;
};

}  // namespace Tou
}  // namespace Talvo

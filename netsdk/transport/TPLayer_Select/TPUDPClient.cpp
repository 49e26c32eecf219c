/*
 * Moves datagrams between a UDP socket and a listener on a poll thread, and reorders numbered
 * packets. Connect creates the socket and registers it with its buffer; GatherSocket then offers
 * it for polling and ProcessSocket receives into the buffer, hands the bytes to the listener and
 * sends a queued row. Send merely queues and wakes the poller, so m_queueLock guards the rows
 * shared between the calling and polling threads. PushPacket and PopPacket work separately from
 * this path, on a sort queue supplied by the caller.
 */
#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace NET_TOOL {

namespace {

// Compares indexes that wrap around, where a gap of 8192 or more means the smaller one comes after
// the wrap. With a = 5 and b = 65530 the gap is 65525, so 5 is newer; with the values swapped the
// result is false. Two zeros count as newer, which lets index 0 into a queue whose last index is
// 0.
bool isNewer(uint32_t a, uint32_t b)
{
    return (a > b && a - b < 8192) || (a < b && b - a >= 8192) || (a == 0 && b == 0);
}

}  // namespace

void FreeUdpPacket(__SF_UDP_PACKET* packet)
{
    if (packet == nullptr) return;
    delete[] packet->data;
    delete packet;
}

// The queue owns the packets still in it, so one taken out by PopPacket must be freed by its
// receiver.
__SF_UDP_SORTQUEUE::~__SF_UDP_SORTQUEUE()
{
    for (__SF_UDP_PACKET* p : packets) FreeUdpPacket(p);
    packets.clear();
}

TPUDPClient::TPUDPClient(long engine, int receiveBufferSize, ITPListener* listener)
    : TPObject(engine), m_bufferSize(receiveBufferSize)
{
    m_listener = listener;
    // The automatic port of a plain UDP socket must be its own.
    m_reuseAddr = false;
}

TPUDPClient::~TPUDPClient() { TPUDPClient::Close(); }

uint16_t TPUDPClient::GetRemotePortHost() const { return ntohs(m_remotePort); }

// Leaves either a registered socket with a buffer or neither. A buffer size of zero or less ends
// in the failure branch, because no buffer is allocated.
int TPUDPClient::openAndRegister()
{
    if (m_buffer == nullptr && m_bufferSize > 0) m_buffer = new (std::nothrow) unsigned char[m_bufferSize];
    if (m_buffer == nullptr || AddSocketToThread(static_cast<unsigned>(m_fd), this, false, 0) != 0) {
        DelSocketFromThread(static_cast<unsigned>(m_fd), nullptr);
        m_fd = -1;
        m_ownEntry = nullptr;
        delete[] m_buffer;
        m_buffer = nullptr;
        return -1;
    }
    return 0;
}

int TPUDPClient::Connect(const char* ip, int port)
{
    // An address that is not dotted would read as 255.255.255.255 and every
    // datagram would go to the broadcast address.
    in_addr remote{};
    if (ip != nullptr && ::inet_pton(AF_INET, ip, &remote) != 1) return -1;
    if (Create(TP_SOCK_UDP) != 0) return -1;
    // Zero stands for an unknown peer: ProcessSocket then adopts the sender of the first datagram
    // it receives.
    m_remoteAddr = ip != nullptr ? remote.s_addr : 0;
    m_remotePort = htons(static_cast<uint16_t>(port));
    m_peerLearnt = false;
    m_kept = 0;
    return openAndRegister();
}

int TPUDPClient::Connect(const char* localIp, int localPort, const char* ip, int port)
{
    // The local settings must be stored before the shorter overload runs, since that creates the
    // socket. A null address or a port of 0 leaves the earlier value in place.
    if (localIp != nullptr) m_localAddr = ::inet_addr(localIp);
    if (localPort > 0) m_localPort = htons(static_cast<uint16_t>(localPort));
    return Connect(ip, port);
}

int TPUDPClient::Send(int identifier, QXTools::CReferableObj<CAutoBuffer> data)
{
    bool wasEmpty = false;
    {
        QXTools::CReadWriteMutexLock q(m_queueLock, true);
        if (static_cast<int>(m_queue.size()) > m_queueLimit) return -3;
        auto* row = new (std::nothrow) __TP_DATA_ROW;
        if (row == nullptr) return -3;
        row->identifier = identifier;
        row->fd = m_fd;
        row->data = data;
        wasEmpty = m_queue.empty();
        m_queue.push_back(row);
    }
    // Only the step from empty to non-empty asks for a new gather, as that is when write readiness
    // starts to matter. Both calls come after the lock is released, because GatherSocket takes it
    // too.
    if (wasEmpty) RequestGather();
    NotifyFromPipe();
    return 0;
}

void TPUDPClient::clearQueue()
{
    QXTools::CReadWriteMutexLock q(m_queueLock, true);
    for (__TP_DATA_ROW* row : m_queue) delete row;
    m_queue.clear();
}

int TPUDPClient::Close()
{
    // Deregistering comes before the buffer is freed because ProcessSocket, run by the poll
    // thread, receives into it. Rows still queued are discarded unsent and without
    // acknowledgement.
    DelSocketFromThread(static_cast<unsigned>(m_fd), this);
    m_fd = -1;
    m_ownEntry = nullptr;
    delete[] m_buffer;
    m_buffer = nullptr;
    clearQueue();
    return 0;
}

void TPUDPClient::GatherSocket(pollfd* fds, unsigned int& count)
{
    // Every gather rebuilds the array: an entry from an earlier gather may
    // now belong to another socket.
    m_ownEntry = nullptr;
    if (m_fd == -1 || m_buffer == nullptr || fds == nullptr) return;
    bool rows = false;
    {
        QXTools::CReadWriteMutexLock q(m_queueLock, true);
        rows = !m_queue.empty();
    }
    m_writeInterest = true;
    addOwnEntry(fds, count, rows);
}

int TPUDPClient::ProcessSocket(fd_set&, fd_set&, int)
{
    if (m_fd == -1 || m_ownEntry == nullptr || m_ownEntry->fd == -1 || m_ownEntry->revents == 0) return 0;
    short rev = m_ownEntry->revents;
    // Clearing the events keeps a second call from acting on the same poll result.
    m_ownEntry->revents = 0;
    int result = 0;
    if ((rev & (POLLIN | POLLPRI | POLLERR)) != 0 && m_bufferSize - m_kept <= 0) {
        // A listener that keeps a whole buffer would stop every read: the
        // stale bytes give way to the next datagram.
        m_kept = 0;
    }
    if ((rev & (POLLIN | POLLPRI | POLLERR)) != 0 && m_buffer != nullptr) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, m_buffer + m_kept, static_cast<size_t>(m_bufferSize - m_kept), 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) {
            result = 1;
            bool take = true;
            if (m_remoteAddr == 0 && !m_peerLearnt) {
                m_remoteAddr = from.sin_addr.s_addr;
                m_remotePort = from.sin_port;
                m_peerLearnt = true;
            } else if (m_peerOnly) {
                // Only the peer's datagrams reach the listener: any other
                // sender could otherwise put its bytes into the peer's stream.
                take = from.sin_addr.s_addr == m_remoteAddr && (!m_peerLearnt || from.sin_port == m_remotePort);
            }
            if (!take) {
                // m_kept stays as it was, so the next datagram overwrites the rejected bytes.
                ++m_foreign;
            } else if (m_listener != nullptr) {
                int total = m_kept + static_cast<int>(n);
                int kept = m_listener->onData(m_engineHandle, m_fd, m_buffer, total);
                // The listener returns how many bytes it left at the front of the buffer. With 100
                // kept and 500 received it sees 600; if it returns 40, the next datagram lands at
                // offset 40. Clamping keeps that offset within the received data.
                m_kept = kept < 0 ? 0 : (kept > total ? total : kept);
            }
        }
    }
    if (m_writeInterest && (rev & POLLOUT) != 0) {
        bool ack = false;
        int ackId = 0;
        {
            QXTools::CReadWriteMutexLock q(m_queueLock, true);
            if (!m_queue.empty()) {
                __TP_DATA_ROW* row = m_queue.front();
                CAutoBuffer* buf = row->data.get();
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = m_remotePort;
                to.sin_addr.s_addr = m_remoteAddr;
                bool keep = false;
                ack = true;  // a row without bytes has nothing to send
                if (buf != nullptr && buf->BufferSize() > 0) {
                    ssize_t n;
                    do {
                        n = ::sendto(m_fd, buf->GetBuf(), static_cast<size_t>(buf->BufferSize()), MSG_NOSIGNAL,
                                     reinterpret_cast<sockaddr*>(&to), sizeof to);
                    } while (n < 0 && errno == EINTR);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                        keep = true;  // wait for write readiness
                    } else {
                        // A datagram that failed is dropped and not acknowledged.
                        ack = n >= 0;
                    }
                }
                if (!keep) {
                    ackId = row->identifier;
                    m_queue.pop_front();
                    delete row;
                }
                // One row at most goes out per call, so a result of 1 also reports that more are
                // waiting.
                if (!m_queue.empty()) result = 1;
            }
            updateWriteInterest(!m_queue.empty());
        }
        if (ack && m_listener != nullptr) m_listener->onSendDataAck(m_engineHandle, m_fd, ackId);
    }
    return result;
}

// Returns 1 when the packet is appended as the newest, 0 when it is sorted in as a late one, and
// -1 when it is refused. After -1 the caller still owns the packet; otherwise the queue does.
int TPUDPClient::PushPacket(__SF_UDP_PACKET* packet, __SF_UDP_SORTQUEUE* queue)
{
    if (packet == nullptr || queue == nullptr) return -1;
    uint32_t a = packet->index;
    if (queue->expectedIndex == 0) queue->expectedIndex = a;
    uint32_t b = queue->lastIndex;
    if (isNewer(a, b)) {
        queue->packets.push_back(packet);
        queue->lastIndex = a;
        return 1;
    }
    if (a == b && a != 0) return -1;
    // Walks back to the nearest smaller index within 8190. With 65534 and 2 queued, a late 65535
    // passes 2, as the gap of 65533 is too wide, and goes in after 65534. A repeated older index
    // is also inserted; PopPacket frees it once its twin has been delivered.
    for (auto it = queue->packets.end(); it != queue->packets.begin();) {
        --it;
        uint32_t p = (*it)->index;
        if (a > p && a - p <= 8190) {
            queue->packets.insert(std::next(it), packet);
            return 0;
        }
    }
    if (queue->packets.empty()) queue->lastIndex = a;
    queue->packets.push_front(packet);
    return 0;
}

// Hands out packets in index order and returns null while the next one is missing. The caller owns
// the returned packet.
__SF_UDP_PACKET* TPUDPClient::PopPacket(__SF_UDP_SORTQUEUE* queue)
{
    if (queue == nullptr) return nullptr;
    while (!queue->packets.empty()) {
        __SF_UDP_PACKET* front = queue->packets.front();
        uint32_t a = front->index;
        uint32_t e = queue->expectedIndex;
        if (a == e) {
            queue->packets.pop_front();
            // The sequence runs from 65535 to 1, since an expected index of 0 means not yet set in
            // PushPacket.
            queue->expectedIndex = e >= 65535 ? 1 : e + 1;
            return front;
        }
        // The front packet is behind the expected index, directly or across the wrap: 7 when 10 is
        // expected, or 65534 when 2 is expected. Its turn has passed, so it is freed.
        if ((e > a && e - a <= 8190) || (a > e && a - e > 8190)) {
            queue->packets.pop_front();
            FreeUdpPacket(front);
            continue;
        }
        // With 30 packets waiting, the gap is given up and the front index becomes the expected
        // one. This call still returns null; the next one delivers that packet if it is still in
        // front.
        if (queue->packets.size() >= 30) queue->expectedIndex = a;
        return nullptr;
    }
    return nullptr;
}

}  // namespace NET_TOOL

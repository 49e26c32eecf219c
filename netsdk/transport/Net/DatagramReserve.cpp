/*
 * Holds one received datagram at a time and cuts it into protocol blocks, which go to up to two
 * callbacks. A socket loads a datagram, calls GetData until it returns 0 and then clears the
 * reserve; cutBlock does the measuring for GetData. Numbered blocks can take a detour through
 * deliverOrdered, whose queue holds them back until their turn. Buffer state and callbacks have
 * separate locks.
 */
#include "netsdk/transport/Net/DatagramReserve.h"

#include <cstring>
#include <new>

#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"
#include "netsdk/transport/platform/LogManager.h"

namespace NetDeviceBlock {

int cutBlock(const unsigned char* p, uint32_t avail, Cut& cut)
{
    // 32 bytes cover the length field of either form, the furthest being bytes 16-19.
    if (avail < 32) return 0;
    cut.qxip = std::memcmp(p + 4, "QXIP", 4) == 0;
    uint64_t len = cut.qxip ? le32(p + 16) : le32(p + 12);
    // The 64-bit sum cannot wrap for a length near 4 GiB. A length of 51167 gives 51199 and
    // passes; 51168 reaches the limit and is refused.
    if (32 + len >= kMaxBlock) return -1;
    cut.packet = static_cast<uint32_t>(32 + len);
    // With a length of 100, a prefixed block hands on 132 bytes and takes up 140, while a QXIP
    // block is 132 for both.
    cut.skip = cut.qxip ? cut.packet : cut.packet + 8;
    return avail >= cut.skip ? 1 : 0;
}

int sendCopy(NET_TOOL::TPUDPClient& socket, char* data, int length)
{
    CAutoBuffer* buf = data != nullptr ? CAutoBuffer::CreateBuffer(length, data, true) : nullptr;
    if (buf == nullptr) return -1;
    QXTools::CReferableObj<CAutoBuffer> holder(buf);
    return socket.Send(0, holder);
}

}  // namespace NetDeviceBlock

CDatagramReserve::~CDatagramReserve()
{
    delete[] m_reserve;
    m_reserve = nullptr;
}

int CDatagramReserve::CreateRecvBuf(unsigned int size)
{
    // A second reserve is refused, because replacing the pointer would leak the first one.
    if (size == 0 || m_reserve != nullptr) return -1;
    m_reserve = new (std::nothrow) unsigned char[size];
    if (m_reserve == nullptr) return -1;
    m_reserveSize = size;
    return 1;
}

bool CDatagramReserve::loadDatagram(const unsigned char* data, int length)
{
    QXTools::CReadWriteMutexLock b(m_bufferLock, true);
    m_readOffset = 0;
    if (static_cast<unsigned>(length) > m_reserveSize) {
        m_validBytes = 0;  // larger than the reserve: dropped
        return false;
    }
    std::memcpy(m_reserve, data, static_cast<std::size_t>(length));
    m_validBytes = length;
    return true;
}

void CDatagramReserve::clearReserve()
{
    QXTools::CReadWriteMutexLock b(m_bufferLock, true);
    m_validBytes = 0;
    m_readOffset = 0;
}

void CDeviceBlockReceiver::SetCallBack(UdpBlockCallback first, UdpBlockCallback second, void* user)
{
    QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
    m_first = first;
    m_second = second;
    m_user = user;
}

void CDeviceBlockReceiver::deliver(unsigned char* packet, int length)
{
    QXTools::CReadWriteMutexLock cb(m_callbackLock, true);
    if (m_second != nullptr) m_second(packet, length, m_user);
    if (m_first != nullptr) m_first(packet, length, m_user);
}

void CDeviceBlockReceiver::deliverOrdered(const unsigned char* block, int n, uint32_t index,
                                          NET_TOOL::__SF_UDP_SORTQUEUE& queue, bool reportGaps)
{
    auto* packet = new (std::nothrow) NET_TOOL::__SF_UDP_PACKET;
    unsigned char* copy = new (std::nothrow) unsigned char[n];
    if (packet == nullptr || copy == nullptr) {
        delete packet;
        delete[] copy;
        return;
    }
    std::memcpy(copy, block, static_cast<std::size_t>(n));
    packet->data = copy;
    packet->capacity = packet->length = static_cast<uint32_t>(n);
    packet->index = index;
    // On -1 the queue has not taken the packet, so it is freed here; otherwise it belongs to the
    // queue until PopPacket gives it back.
    if (NET_TOOL::TPUDPClient::PushPacket(packet, &queue) == -1) {
        NET_TOOL::FreeUdpPacket(packet);
    } else if (reportGaps && index != queue.expectedIndex) {
        SDK_LOG(m_logModule, SDKLOG_ERROR, 0, "error packet index. recvIndex=%d, needIndex=%d", static_cast<int>(index),
                static_cast<int>(queue.expectedIndex));
    }
    // One arrival can release several blocks: if 5 was missing while 6 and 7 waited, its arrival
    // lets all three out in this loop.
    while (NET_TOOL::__SF_UDP_PACKET* ready = NET_TOOL::TPUDPClient::PopPacket(&queue)) {
        deliver(ready->data + 8, static_cast<int>(ready->length) - 8);
        NET_TOOL::FreeUdpPacket(ready);
    }
}

int CDeviceBlockReceiver::GetData(unsigned char* out, int limit)
{
    QXTools::CReadWriteMutexLock b(m_bufferLock, true);
    if (out == nullptr || m_reserve == nullptr) return 0;
    int unread = m_validBytes - m_readOffset;
    if (unread < 32) return 0;
    NetDeviceBlock::Cut cut;
    unsigned char* p = m_reserve + m_readOffset;
    int r = NetDeviceBlock::cutBlock(p, static_cast<uint32_t>(unread), cut);
    // The copy is the prefixed block: it must fit with its 8 prefix bytes.
    if (r < 0 || static_cast<int64_t>(cut.packet) + 8 > limit) {
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    // The offset stays where it is; clearing the incomplete rest is left to the caller.
    if (r == 0) return 0;
    if (cut.qxip) {
        // Eight zero bytes stand in for the missing prefix, so a reader finds index 0, not
        // numbered, and the packet at offset 8 as with a prefixed block.
        std::memset(out, 0, 8);
        std::memcpy(out + 8, p, cut.packet);
    } else {
        std::memcpy(out, p, cut.skip);
    }
    m_readOffset += static_cast<int>(cut.skip);
    // The read offset is compared with the bytes received, so every block of
    // a datagram is delivered.
    if (m_readOffset > m_validBytes) {
        SDK_LOG(m_logModule, SDKLOG_ERROR, 0x90000021u, "%s GetData error", m_logOwner);
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    return static_cast<int>(cut.packet) + 8;
}

/*
 * Receives device datagrams into a reserve buffer, cuts protocol blocks out of it and delivers
 * their packets to the owner. onData appends to the reserve and delivers in arrival order, while
 * onDealData restarts the reserve with each datagram and sends numbered blocks through the sort
 * queue. Both share m_validBytes (end of data) and m_readOffset (start of unread data), and drop
 * input until a reserve exists.
 */
#include "netsdk/transport/Net/UdpSocket.h"

#include <cstring>
#include <vector>

CUdpSocket::CUdpSocket(long engine)
    : NET_TOOL::TPUDPClient(engine, 102400, nullptr), CDeviceBlockReceiver("UdpSocket", "CUdpSocket")
{
    m_listener = this;
}

// The reserve is freed after Close (CDatagramReserve).
CUdpSocket::~CUdpSocket() { Close(); }

int CUdpSocket::ConnectHost(const char* ip, int port, int) { return Connect(ip, port); }

int CUdpSocket::ConnectHost(const char* localIp, int localPort, const char* ip, int port, int)
{
    return Connect(localIp, localPort, ip, port);
}

int CUdpSocket::WriteData(char* data, int length) { return NetDeviceBlock::sendCopy(*this, data, length); }

int CUdpSocket::onData(long, int, unsigned char* buffer, int length)
{
    if (buffer == nullptr || length < 9 || m_reserve == nullptr) return 0;
    // The bounds are the reserve's own size: a fixed 102400 bytes would
    // overrun a smaller reserve.
    const int capacity = static_cast<int>(m_reserveSize);
    if (m_validBytes + length <= capacity) {
        std::memcpy(m_reserve + m_validBytes, buffer, static_cast<std::size_t>(length));
        m_validBytes += length;
    } else {
        int unread = m_validBytes - m_readOffset;
        // Moves the unread tail to the front before the offsets change. With capacity 102400,
        // 102000 valid and 101900 read, 100 bytes move and a 1000-byte datagram then ends at 1100.
        // If it still does not fit, the datagram is dropped and the tail kept.
        if (unread > 0 && m_readOffset > 0) {
            std::memmove(m_reserve, m_reserve + m_readOffset, static_cast<std::size_t>(unread));
        }
        m_validBytes = unread;
        m_readOffset = 0;
        if (unread + length < capacity) {
            std::memcpy(m_reserve + m_validBytes, buffer, static_cast<std::size_t>(length));
            m_validBytes += length;
        }
    }
    while (m_validBytes - m_readOffset >= 32) {
        NetDeviceBlock::Cut cut;
        unsigned char* p = m_reserve + m_readOffset;
        int r = NetDeviceBlock::cutBlock(p, static_cast<uint32_t>(m_validBytes - m_readOffset), cut);
        // A negative result discards everything buffered; zero keeps the partial block for the
        // next datagram.
        if (r < 0) {
            m_validBytes = 0;
            m_readOffset = 0;
            break;
        }
        if (r == 0) break;
        m_readOffset += static_cast<int>(cut.skip);
        deliver(cut.qxip ? p : p + 8, static_cast<int>(cut.packet));
    }
    if (m_readOffset == m_validBytes) {
        m_validBytes = 0;
        m_readOffset = 0;
    }
    return 0;
}

int CUdpSocket::onDealData(long, int, unsigned char* buffer, int length)
{
    if (m_reserve == nullptr || buffer == nullptr || length <= 0) return 0;
    {
        QXTools::CReadWriteMutexLock b(m_bufferLock, true);
        if (static_cast<unsigned>(length) > m_reserveSize) return 0;
        std::memcpy(m_reserve, buffer, static_cast<std::size_t>(length));
        m_validBytes = length;
        m_readOffset = 0;
    }
    std::vector<unsigned char> block(NetDeviceBlock::kMaxBlock + 8);
    int n;
    while ((n = GetData(block.data(), static_cast<int>(block.size()))) > 0) {
        // Little-endian block number: bytes 0x34, 0x12 give 0x1234. Zero means unnumbered, so it
        // skips sorting and goes out without its 8-byte prefix.
        uint32_t index = static_cast<uint32_t>(block[4] | (block[5] << 8));
        if (index == 0) {
            deliver(block.data() + 8, n - 8);
            continue;
        }
        deliverOrdered(block.data(), n, index, m_sortQueue, true);
    }
    return 0;
}

/*
 * Receives multicast datagrams and frames them into blocks through the shared reserve. onData
 * hands the blocks on as they come, while onDealData sends numbered ones through m_sortQueue, so
 * that they reach the callbacks in index order. Blocks with index 0 skip the queue on both ways.
 * Without a reserve nothing is delivered.
 */
#include "netsdk/transport/Net/MulticastSocket.h"

CMulticastSocket::CMulticastSocket(long engine)
    : NET_TOOL::TPMulticastClient(engine, 102400, nullptr),
      CDeviceBlockReceiver("MulticastSocket", "CMulticastSocket"),
      m_block(NetDeviceBlock::kMaxBlock + 8)
{
    m_listener = this;
}

// The reserve is freed after Close (CDatagramReserve).
CMulticastSocket::~CMulticastSocket() { Close(); }

int CMulticastSocket::ConnectHost(const char* group, int port, int) { return Connect(group, port); }

int CMulticastSocket::ConnectHost(const char* localIp, int localPort, const char* group, int port, int)
{
    return Connect(localIp, localPort, group, port);
}

int CMulticastSocket::WriteData(char* data, int length) { return NetDeviceBlock::sendCopy(*this, data, length); }

void CMulticastSocket::frameDatagram(const unsigned char* data, int length, bool ordered)
{
    if (!loadDatagram(data, length)) return;
    int n;
    // m_block has 51208 bytes, and the largest block cutBlock accepts needs 51199 + 8 = 51207, so
    // no accepted block fails for lack of room.
    while ((n = GetData(m_block.data(), static_cast<int>(m_block.size()))) > 0) {
        // Little-endian: bytes 0x34 0x12 give 0x1234, which is 4660.
        uint32_t index = static_cast<uint32_t>(m_block[4] | (m_block[5] << 8));
        if (!ordered || index == 0) {
            deliver(m_block.data() + 8, n - 8);
            continue;
        }
        deliverOrdered(m_block.data(), n, index, m_sortQueue, false);
    }
    clearReserve();
}

int CMulticastSocket::onData(long, int, unsigned char* buffer, int length)
{
    if (m_reserve == nullptr) return length;
    if (buffer == nullptr || length <= 0) return 0;
    // Blocks never span datagrams: each datagram is framed on its own and
    // bytes behind its last whole block are dropped.
    frameDatagram(buffer, length, false);
    return 0;
}

int CMulticastSocket::onDealData(long, int, unsigned char* buffer, int length)
{
    if (m_reserve == nullptr || buffer == nullptr || length <= 0) return 0;
    frameDatagram(buffer, length, true);
    return 0;
}

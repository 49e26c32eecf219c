/*
 * Sends broadcast datagrams and cuts the ones that arrive into packets for a single callback. Both
 * receive entry points pass their bytes to frameDatagram, which loads them into the reserve, lets
 * GetData copy out packet after packet and empties the reserve at the end. Nothing is delivered
 * until CreateRecvBuf has made the reserve.
 */
#include "netsdk/transport/Net/Broadcast.h"

#include <cstring>

#include "netsdk/transport/platform/LogManager.h"

namespace {

// Size of m_packet and so the limit that frameDatagram gives GetData: a packet of exactly 51200
// bytes still passes, a longer one empties the reserve.
constexpr uint32_t kMaxPacket = 51200;

}  // namespace

CBroadcast::CBroadcast(long engine) : NET_TOOL::TPBroadcast(nullptr, engine), m_packet(kMaxPacket)
{
    m_listener = this;
}

// The reserve is freed after Close (CDatagramReserve).
CBroadcast::~CBroadcast() { Close(); }

void CBroadcast::SetCallBack(BroadcastPacketCallback callback, void* user)
{
    // Under the buffer lock, which deliveries hold too.
    QXTools::CReadWriteMutexLock b(m_bufferLock, true);
    m_callback = callback;
    m_user = user;
}

int CBroadcast::ConnectHost(const char* localIp, int localPort, int port)
{
    return Connect(localIp, localPort, nullptr, port);
}

int CBroadcast::WriteData(char* data, int length) { return NetDeviceBlock::sendCopy(*this, data, length); }

int CBroadcast::GetData(unsigned char* out, int limit)
{
    QXTools::CReadWriteMutexLock b(m_bufferLock, true);
    if (out == nullptr || m_reserve == nullptr) return 0;
    int unread = m_validBytes - m_readOffset;
    if (unread < 32) return 0;
    const unsigned char* p = m_reserve + m_readOffset;
    // Summed in 64 bits, since the 32-bit field alone could wrap a smaller type. With 100 in bytes
    // 4-7, 8 in byte 2 and 16 in bytes 20-21 the packet takes 32 + 100 + 8 + 16 = 156 bytes.
    uint64_t length = 32u + static_cast<uint64_t>(NetDeviceBlock::le32(p + 4)) + p[2] + (p[20] | (p[21] << 8));
    if (length > static_cast<uint64_t>(limit) || length > static_cast<uint64_t>(unread)) {
        SetBasicInfo("Broadcast", __LINE__, SDKLOG_INFO);
        SDKLogTraceOutBin(static_cast<int>(0x8000004Eu), p, 28);
        // A length that cannot be met leaves no way to find the next packet, so the rest of the
        // datagram is dropped.
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    std::memcpy(out, p, static_cast<std::size_t>(length));
    m_readOffset += static_cast<int>(length);
    if (m_readOffset > m_validBytes) {
        SDK_LOG("Broadcast", SDKLOG_ERROR, 0x90000021u, "CBroadcast GetData error");
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    return static_cast<int>(length);
}

void CBroadcast::frameDatagram(const unsigned char* data, int length)
{
    if (!loadDatagram(data, length)) return;
    int n;
    while ((n = GetData(m_packet.data(), static_cast<int>(m_packet.size()))) > 0) {
        QXTools::CReadWriteMutexLock b(m_bufferLock, true);
        if (m_callback != nullptr) {
            m_callback(this, m_packet.data(), static_cast<unsigned>(n), nullptr, m_user);
        }
    }
    clearReserve();
}

int CBroadcast::onData(long, int, unsigned char* buffer, int length)
{
    if (m_reserve == nullptr) return length;
    if (buffer == nullptr || length <= 0) return 0;
    frameDatagram(buffer, length);
    return 0;
}

int CBroadcast::onDealData(long, int, unsigned char* buffer, int length)
{
    if (m_reserve == nullptr || buffer == nullptr || length <= 0) return 0;
    frameDatagram(buffer, length);
    return 0;
}

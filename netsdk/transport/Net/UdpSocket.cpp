#include "netsdk/transport/Net/UdpSocket.h"

#include <cstring>
#include <new>
#include <vector>

#include "netsdk/transport/platform/LogManager.h"

#define UDP_LOG(level, code, ...)                                 \
    do {                                                          \
        SetBasicInfo("UdpSocket", __LINE__, level);               \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);      \
    } while (0)

namespace {

class WriteGuard {
public:
    explicit WriteGuard(QXTools::CReadWriteMutex& m) : m_m(m) { m_m.Write(true); }
    ~WriteGuard() { m_m.UnWrite(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    QXTools::CReadWriteMutex& m_m;
};

uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

namespace NetDeviceBlock {

int cutBlock(const unsigned char* p, uint32_t avail, Cut& cut)
{
    if (avail < 32) return 0;
    cut.qxip = std::memcmp(p + 4, "QXIP", 4) == 0;
    uint64_t len = cut.qxip ? le32(p + 16) : le32(p + 12);
    if (32 + len >= kMaxBlock) return -1;
    cut.packet = static_cast<uint32_t>(32 + len);
    cut.skip = cut.qxip ? cut.packet : cut.packet + 8;
    return avail >= cut.skip ? 1 : 0;
}

}  // namespace NetDeviceBlock

CUdpSocket::CUdpSocket(long engine) : NET_TOOL::TPUDPClient(engine, 102400, nullptr) { m_listener = this; }

CUdpSocket::~CUdpSocket()
{
    Close();
    delete[] m_reserve;
    m_reserve = nullptr;
}

int CUdpSocket::CreateRecvBuf(unsigned int size)
{
    if (size == 0 || m_reserve != nullptr) return -1;
    m_reserve = new (std::nothrow) unsigned char[size];
    if (m_reserve == nullptr) return -1;
    m_reserveSize = size;
    return 1;
}

void CUdpSocket::SetCallBack(UdpBlockCallback first, UdpBlockCallback second, void* user)
{
    WriteGuard cb(m_callbackLock);
    m_first = first;
    m_second = second;
    m_user = user;
}

int CUdpSocket::ConnectHost(const char* ip, int port, int) { return Connect(ip, port); }

int CUdpSocket::ConnectHost(const char* localIp, int localPort, const char* ip, int port, int)
{
    return Connect(localIp, localPort, ip, port);
}

int CUdpSocket::WriteData(char* data, int length)
{
    CAutoBuffer* buf = data != nullptr ? CAutoBuffer::CreateBuffer(length, data, true) : nullptr;
    if (buf == nullptr) return -1;
    QXTools::CReferableObj<CAutoBuffer> holder(buf);
    return Send(0, holder);
}

void CUdpSocket::deliver(unsigned char* packet, int length)
{
    // Under the callback lock, so that SetCallBack never races a delivery.
    WriteGuard cb(m_callbackLock);
    if (m_second != nullptr) m_second(packet, length, m_user);
    if (m_first != nullptr) m_first(packet, length, m_user);
}

int CUdpSocket::onData(long, int, unsigned char* buffer, int length)
{
    if (buffer == nullptr || length < 9 || m_reserve == nullptr) return 0;
    const int capacity = static_cast<int>(m_reserveSize);
    if (m_validBytes + length <= capacity) {
        std::memcpy(m_reserve + m_validBytes, buffer, static_cast<std::size_t>(length));
        m_validBytes += length;
    } else {
        int unread = m_validBytes - m_readOffset;
        if (unread > 0 && m_readOffset > 0) {
            std::memmove(m_reserve, m_reserve + m_readOffset, static_cast<std::size_t>(unread));
        }
        m_validBytes = unread;
        m_readOffset = 0;
        if (unread + length <= capacity) {
            std::memcpy(m_reserve + m_validBytes, buffer, static_cast<std::size_t>(length));
            m_validBytes += length;
        }
    }
    while (m_validBytes - m_readOffset >= 32) {
        NetDeviceBlock::Cut cut;
        unsigned char* p = m_reserve + m_readOffset;
        int r = NetDeviceBlock::cutBlock(p, static_cast<uint32_t>(m_validBytes - m_readOffset), cut);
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

int CUdpSocket::GetData(unsigned char* out, int limit)
{
    WriteGuard b(m_bufferLock);
    if (out == nullptr || m_reserve == nullptr) return 0;
    int unread = m_validBytes - m_readOffset;
    if (unread < 32) return 0;
    NetDeviceBlock::Cut cut;
    unsigned char* p = m_reserve + m_readOffset;
    int r = NetDeviceBlock::cutBlock(p, static_cast<uint32_t>(unread), cut);
    if (r < 0 || static_cast<int64_t>(cut.packet) + 8 > limit) {
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    if (r == 0) return 0;
    if (cut.qxip) {
        std::memset(out, 0, 8);
        std::memcpy(out + 8, p, cut.packet);
    } else {
        std::memcpy(out, p, cut.skip);
    }
    m_readOffset += static_cast<int>(cut.skip);
    if (m_readOffset > m_validBytes) {
        UDP_LOG(SDKLOG_ERROR, 0x90000021, "CUdpSocket GetData error");
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    return static_cast<int>(cut.packet) + 8;
}

int CUdpSocket::onDealData(long, int, unsigned char* buffer, int length)
{
    if (m_reserve == nullptr || buffer == nullptr || length <= 0) return 0;
    {
        WriteGuard b(m_bufferLock);
        if (static_cast<unsigned>(length) > m_reserveSize) return 0;
        std::memcpy(m_reserve, buffer, static_cast<std::size_t>(length));
        m_validBytes = length;
        m_readOffset = 0;
    }
    std::vector<unsigned char> block(NetDeviceBlock::kMaxBlock + 8);
    int n;
    while ((n = GetData(block.data(), static_cast<int>(block.size()))) > 0) {
        uint32_t index = static_cast<uint32_t>(block[4] | (block[5] << 8));
        if (index == 0) {
            deliver(block.data() + 8, n - 8);
            continue;
        }
        auto* packet = new (std::nothrow) NET_TOOL::__SF_UDP_PACKET;
        unsigned char* data = new (std::nothrow) unsigned char[n];
        if (packet == nullptr || data == nullptr) {
            delete packet;
            delete[] data;
            continue;
        }
        std::memcpy(data, block.data(), static_cast<std::size_t>(n));
        packet->data = data;
        packet->capacity = static_cast<uint32_t>(n);
        packet->length = static_cast<uint32_t>(n);
        packet->index = index;
        if (PushPacket(packet, &m_sortQueue) == -1) {
            NET_TOOL::FreeUdpPacket(packet);
        } else if (index != m_sortQueue.expectedIndex) {
            UDP_LOG(SDKLOG_ERROR, 0, "error packet index. recvIndex=%d, needIndex=%d", static_cast<int>(index),
                    static_cast<int>(m_sortQueue.expectedIndex));
        }
        while (NET_TOOL::__SF_UDP_PACKET* ready = PopPacket(&m_sortQueue)) {
            deliver(ready->data + 8, static_cast<int>(ready->length) - 8);
            NET_TOOL::FreeUdpPacket(ready);
        }
    }
    return 0;
}

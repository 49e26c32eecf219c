#include "netsdk/transport/Net/MulticastSocket.h"

#include <cstring>
#include <new>

#include "netsdk/transport/platform/LogManager.h"

#define MC_LOG(level, code, ...)                                  \
    do {                                                          \
        SetBasicInfo("MulticastSocket", __LINE__, level);         \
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

}  // namespace

CMulticastSocket::CMulticastSocket(long engine)
    : NET_TOOL::TPMulticastClient(engine, 102400, nullptr), m_block(NetDeviceBlock::kMaxBlock + 8)
{
    m_listener = this;
}

CMulticastSocket::~CMulticastSocket()
{
    Close();
    delete[] m_reserve;
    m_reserve = nullptr;
}

int CMulticastSocket::CreateRecvBuf(unsigned int size)
{
    if (size == 0 || m_reserve != nullptr) return -1;
    m_reserve = new (std::nothrow) unsigned char[size];
    if (m_reserve == nullptr) return -1;
    m_reserveSize = size;
    return 1;
}

void CMulticastSocket::SetCallBack(UdpBlockCallback first, UdpBlockCallback second, void* user)
{
    WriteGuard cb(m_callbackLock);
    m_first = first;
    m_second = second;
    m_user = user;
}

int CMulticastSocket::ConnectHost(const char* group, int port, int) { return Connect(group, port); }

int CMulticastSocket::ConnectHost(const char* localIp, int localPort, const char* group, int port, int)
{
    return Connect(localIp, localPort, group, port);
}

int CMulticastSocket::WriteData(char* data, int length)
{
    CAutoBuffer* buf = data != nullptr ? CAutoBuffer::CreateBuffer(length, data, true) : nullptr;
    if (buf == nullptr) return -1;
    QXTools::CReferableObj<CAutoBuffer> holder(buf);
    return Send(0, holder);
}

int CMulticastSocket::GetData(unsigned char* out, int limit)
{
    WriteGuard b(m_bufferLock);
    if (out == nullptr || m_reserve == nullptr) return 0;
    int unread = m_validBytes - m_readOffset;
    if (unread < 32) return 0;
    NetDeviceBlock::Cut cut;
    unsigned char* p = m_reserve + m_readOffset;
    int r = NetDeviceBlock::cutBlock(p, static_cast<uint32_t>(unread), cut);
    if (r < 0 || static_cast<int64_t>(cut.packet) > limit) {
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
    // The read offset is compared with the bytes received, so every block of
    // a datagram is delivered.
    if (m_readOffset > m_validBytes) {
        MC_LOG(SDKLOG_ERROR, 0x90000021, "CMulticastSocket GetData error");
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    return static_cast<int>(cut.packet) + 8;
}

void CMulticastSocket::deliver(unsigned char* packet, int length)
{
    WriteGuard cb(m_callbackLock);
    if (m_second != nullptr) m_second(packet, length, m_user);
    if (m_first != nullptr) m_first(packet, length, m_user);
}

void CMulticastSocket::frameDatagram(const unsigned char* data, int length, bool ordered)
{
    {
        WriteGuard b(m_bufferLock);
        m_readOffset = 0;
        if (static_cast<unsigned>(length) > m_reserveSize) {
            m_validBytes = 0;  // larger than the reserve: dropped
            return;
        }
        std::memcpy(m_reserve, data, static_cast<std::size_t>(length));
        m_validBytes = length;
    }
    int n;
    while ((n = GetData(m_block.data(), static_cast<int>(m_block.size()))) > 0) {
        uint32_t index = static_cast<uint32_t>(m_block[4] | (m_block[5] << 8));
        if (!ordered || index == 0) {
            deliver(m_block.data() + 8, n - 8);
            continue;
        }
        auto* packet = new (std::nothrow) NET_TOOL::__SF_UDP_PACKET;
        unsigned char* copy = new (std::nothrow) unsigned char[n];
        if (packet == nullptr || copy == nullptr) {
            delete packet;
            delete[] copy;
            continue;
        }
        std::memcpy(copy, m_block.data(), static_cast<std::size_t>(n));
        packet->data = copy;
        packet->capacity = packet->length = static_cast<uint32_t>(n);
        packet->index = index;
        if (PushPacket(packet, &m_sortQueue) == -1) NET_TOOL::FreeUdpPacket(packet);
        while (NET_TOOL::__SF_UDP_PACKET* ready = PopPacket(&m_sortQueue)) {
            deliver(ready->data + 8, static_cast<int>(ready->length) - 8);
            NET_TOOL::FreeUdpPacket(ready);
        }
    }
    WriteGuard b(m_bufferLock);
    m_validBytes = 0;
    m_readOffset = 0;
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

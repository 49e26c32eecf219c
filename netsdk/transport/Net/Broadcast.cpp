#include "netsdk/transport/Net/Broadcast.h"

#include <cstring>
#include <new>

#include "netsdk/transport/platform/LogManager.h"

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

constexpr uint32_t kMaxPacket = 51200;

uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CBroadcast::CBroadcast(long engine) : NET_TOOL::TPBroadcast(nullptr, engine), m_packet(kMaxPacket)
{
    m_listener = this;
}

CBroadcast::~CBroadcast()
{
    Close();
    delete[] m_reserve;
    m_reserve = nullptr;
}

int CBroadcast::CreateRecvBuf(unsigned int size)
{
    if (size == 0 || m_reserve != nullptr) return -1;
    m_reserve = new (std::nothrow) unsigned char[size];
    if (m_reserve == nullptr) return -1;
    m_reserveSize = size;
    return 1;
}

void CBroadcast::SetCallBack(BroadcastPacketCallback callback, void* user)
{
    // Under the buffer lock, which deliveries hold too.
    WriteGuard b(m_bufferLock);
    m_callback = callback;
    m_user = user;
}

int CBroadcast::ConnectHost(const char* localIp, int localPort, int port)
{
    return Connect(localIp, localPort, nullptr, port);
}

int CBroadcast::WriteData(char* data, int length)
{
    CAutoBuffer* buf = data != nullptr ? CAutoBuffer::CreateBuffer(length, data, true) : nullptr;
    if (buf == nullptr) return -1;
    QXTools::CReferableObj<CAutoBuffer> holder(buf);
    return Send(0, holder);
}

int CBroadcast::GetData(unsigned char* out, int limit)
{
    WriteGuard b(m_bufferLock);
    if (out == nullptr || m_reserve == nullptr) return 0;
    int unread = m_validBytes - m_readOffset;
    if (unread < 32) return 0;
    const unsigned char* p = m_reserve + m_readOffset;
    uint64_t length = 32u + static_cast<uint64_t>(le32(p + 4)) + p[2] + (p[20] | (p[21] << 8));
    if (length > static_cast<uint64_t>(limit) || length > static_cast<uint64_t>(unread)) {
        SetBasicInfo("Broadcast", __LINE__, SDKLOG_INFO);
        SDKLogTraceOutBin(static_cast<int>(0x8000004Eu), p, 28);
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    std::memcpy(out, p, static_cast<std::size_t>(length));
    m_readOffset += static_cast<int>(length);
    if (m_readOffset > m_validBytes) {
        SetBasicInfo("Broadcast", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000021u), "CBroadcast GetData error");
        m_validBytes = 0;
        m_readOffset = 0;
        return 0;
    }
    return static_cast<int>(length);
}

void CBroadcast::frameDatagram(const unsigned char* data, int length)
{
    {
        WriteGuard b(m_bufferLock);
        m_readOffset = 0;
        if (static_cast<unsigned>(length) > m_reserveSize) {
            m_validBytes = 0;
            return;
        }
        std::memcpy(m_reserve, data, static_cast<std::size_t>(length));
        m_validBytes = length;
    }
    int n;
    while ((n = GetData(m_packet.data(), static_cast<int>(m_packet.size()))) > 0) {
        WriteGuard b(m_bufferLock);
        if (m_callback != nullptr) {
            m_callback(this, m_packet.data(), static_cast<unsigned>(n), nullptr, m_user);
        }
    }
    WriteGuard b(m_bufferLock);
    m_validBytes = 0;
    m_readOffset = 0;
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

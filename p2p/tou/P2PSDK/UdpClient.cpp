#include "p2p/tou/P2PSDK/UdpClient.h"

#include "p2p/tou/P2PSDK/P2PProtocol.h"

namespace Talvo {
namespace Tou {

using NATTraver::Address;
using NATTraver::Socket;

CUdpClient::CUdpClient(IUdpClientNotify* owner) : CThread("udp client", 64, 0, 0), m_owner(owner) {}

CUdpClient::~CUdpClient() { destroyThread(); }

int CUdpClient::Open(Address* local)
{
    Memory::TSharedPtr<Socket> socket(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
    if (socket->getHandle() < 0 && socket->createSocket() < 0) return 0;
    if (local != nullptr && socket->bind(*local) != 0) return 0;
    {
        Infra::CGuard guard(m_mutex);
        m_socket = socket;
    }
    createThread();
    return 1;
}

void CUdpClient::Close()
{
    {
        Infra::CGuard guard(m_mutex);
        if (m_closed) return;
        m_closed = true;
    }
    destroyThread();
    m_owner->onClose();
}

void CUdpClient::SetTimer(int seconds)
{
    Infra::CGuard guard(m_mutex);
    m_interval = seconds;
    m_start = p2pNowSeconds();
    m_armed = true;
}

Memory::TSharedPtr<Socket> CUdpClient::GetSox()
{
    Infra::CGuard guard(m_mutex);
    return m_socket;
}

int CUdpClient::SendTo(const void* data, int length, const Address& to)
{
    auto socket = GetSox();
    if (!socket || length < 0) return -1;
    return socket->sendTo(data, static_cast<unsigned>(length), to);
}

int CUdpClient::Recv(void* buffer, int size, Address& from)
{
    auto socket = GetSox();
    if (!socket || size <= 0) return -1;
    return socket->recvFrom(buffer, static_cast<unsigned>(size), from, 0);
}

void CUdpClient::threadProc()
{
    while (looping()) {
        m_owner->onPacket();
        bool fire = false;
        {
            Infra::CGuard guard(m_mutex);
            const long now = p2pNowSeconds();
            if (m_armed && (now - m_start >= m_interval || now < m_start)) {
                m_armed = false;
                fire = true;
            }
        }
        if (fire) m_owner->onTimer();
        sleep(kPollMs);
    }
    Infra::CGuard guard(m_mutex);
    m_socket.reset();
}

}  // namespace Tou
}  // namespace Talvo

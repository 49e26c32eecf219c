/*
 * Runs the thread that watches one UDP socket and one timer for an endpoint. Each pass sleeps in
 * poll for no longer than the timer allows, offers the owner a read, then fires the timer if it is
 * due. Other threads change the timer or close the client under m_mutex and write a byte to a
 * pipe, which ends the sleep so that the change is seen at once. Callbacks to the owner run
 * without that mutex.
 */
#include "p2p/tou/P2PSDK/UdpClient.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "p2p/tou/P2PSDK/P2PProtocol.h"

namespace Talvo {
namespace Tou {

using NATTraver::Address;
using NATTraver::Socket;

CUdpClient::CUdpClient(IUdpClientNotify* owner) : CThread("udp client", 64, 0, 0), m_owner(owner)
{
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;
}

CUdpClient::~CUdpClient()
{
    // The thread polls the pipe until it has ended, so the descriptors are closed only after
    // destroyThread.
    wake();
    destroyThread();
    for (int fd : m_wake) {
        if (fd >= 0) ::close(fd);
    }
}

void CUdpClient::wake()
{
    if (m_wake[1] < 0) return;
    const char byte = 1;
    // The result does not matter: when the non-blocking pipe is full, the bytes already in it end
    // the poll just as well.
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
}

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
    wake();
    destroyThread();
    m_owner->onClose();
}

void CUdpClient::SetTimer(int seconds)
{
    {
        Infra::CGuard guard(m_mutex);
        m_interval = seconds;
        m_start = p2pNowSeconds();
        m_armed = true;
    }
    wake();
}

bool CUdpClient::TimerAhead()
{
    Infra::CGuard guard(m_mutex);
    return m_armed && m_start + m_interval > p2pNowSeconds();
}

int CUdpClient::waitMs()
{
    Infra::CGuard guard(m_mutex);
    if (!m_armed) return kIdleWaitMs;
    const int64_t deadline = static_cast<int64_t>(m_start + m_interval) * 1000;
    const int64_t left = deadline - static_cast<int64_t>(p2pNowMs());
    // With a start of 100 s, an interval of 5 s and a clock at 104700 ms, 300 ms are left and the
    // sleep is cut to 100.
    return static_cast<int>(std::clamp<int64_t>(left, 0, kIdleWaitMs));
}

Memory::TSharedPtr<Socket> CUdpClient::GetSox()
{
    Infra::CGuard guard(m_mutex);
    return m_socket;
}

int CUdpClient::SendTo(const void* data, int length, const Address& to)
{
    // The local shared pointer keeps the socket alive during the call even if the thread drops
    // m_socket meanwhile.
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
        const int wait = waitMs();
        auto socket = GetSox();
        pollfd fds[2] = {{socket ? socket->getHandle() : -1, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (wait > 0 && ::poll(fds, 2, wait) > 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        // At a wait of 0 poll was skipped, so the owner is offered a read regardless: a datagram
        // that came before the deadline can be taken before onTimer runs.
        if (wait == 0 || (fds[0].revents & (POLLIN | POLLERR)) != 0) {
            m_owner->onPacket();
            // A datagram the owner left waiting (it reads one per call, or
            // none in some states) is offered again after the poll period,
            // not in a busy loop.
            pollfd again{fds[0].fd, POLLIN, 0};
            if (fds[0].fd >= 0 && ::poll(&again, 1, 0) > 0) sleep(kPollMs);
        }
        bool fire = false;
        {
            Infra::CGuard guard(m_mutex);
            const long now = p2pNowSeconds();
            // A clock that was set back to before the start fires the timer too, or it could wait
            // far longer than asked.
            if (m_armed && (now - m_start >= m_interval || now < m_start)) {
                // Disarmed before the callback, so that onTimer can call SetTimer again without
                // losing the new timer.
                m_armed = false;
                fire = true;
            }
        }
        if (fire) m_owner->onTimer();
    }
    Infra::CGuard guard(m_mutex);
    m_socket.reset();
}

}  // namespace Tou
}  // namespace Talvo

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"
#include "netsdk/transport/platform/LogManager.h"

#define TP_LOG(level, code, ...) SDK_LOG("TPMulticastClient", level, code, __VA_ARGS__)

namespace NET_TOOL {

TPMulticastClient::TPMulticastClient(long engine, int receiveBufferSize, ITPListener* listener)
    : TPUDPClient(engine, receiveBufferSize, listener)
{
    m_peerOnly = false;
    // Members of a group share its port; they bind the wildcard address
    // (a socket bound to a unicast address hears no group datagrams) and use
    // the local address as the interface of the membership and of sends.
    m_reuseAddr = true;
    m_bindAnyAddr = true;
}

TPMulticastClient::~TPMulticastClient() { TPMulticastClient::Close(); }

int TPMulticastClient::Connect(const char* group, int port)
{
    // A group that is not one (null, a name, a unicast address) fails the
    // membership below, which logs it.
    m_remoteAddr = group != nullptr ? ::inet_addr(group) : 0;
    m_remotePort = htons(static_cast<uint16_t>(port));
    // Without a local port the socket binds the group's port: on an automatic
    // port it would hear none of the group's datagrams (a multicast
    // sub-connection connects through this form).
    if (m_localPort == 0) m_localPort = m_remotePort;
    if (Create(TP_SOCK_UDP) != 0) {
        TP_LOG(SDKLOG_ERROR, 0x90002003, "Create udp socket failed");
        return -1;
    }
    ip_mreq mreq{};
    mreq.imr_multiaddr.s_addr = m_remoteAddr;
    mreq.imr_interface.s_addr = m_localAddr;
    int ttl = 8;
    int loop = 0;
    const char* failed = nullptr;
    if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
        failed = "Set socket IP_ADD_MEMBERSHIP failed. Local socket:%d";
    } else if (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        failed = "Set socket IP_MULTICAST_TTL failed. Local socket:%d";
    } else if (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
        failed = "Set socket IP_MULTICAST_LOOP failed. Local socket:%d";
    }
    if (failed == nullptr && m_localAddr != 0) {
        in_addr ifAddr{};
        ifAddr.s_addr = m_localAddr;
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof ifAddr);
    }
    if (failed != nullptr) {
        TP_LOG(SDKLOG_ERROR, 0x90002005, failed, m_fd);
        ::close(m_fd);
        m_fd = -1;
        return -1;
    }
    m_joined = true;
    if (openAndRegister() != 0) {
        TP_LOG(SDKLOG_ERROR, 0x90002005, "Add Socket To Thread failed. Local socket:%d", m_fd);
        m_joined = false;
        return -1;
    }
    return 0;
}

int TPMulticastClient::Connect(const char* localIp, int localPort, const char* group, int port)
{
    m_localAddr = localIp != nullptr ? ::inet_addr(localIp) : 0;
    m_localPort = htons(static_cast<uint16_t>(localPort != 0 ? localPort : port));
    return Connect(group, port);
}

int TPMulticastClient::Close()
{
    if (m_fd != -1 && m_joined) {
        ip_mreq mreq{};
        mreq.imr_multiaddr.s_addr = m_remoteAddr;
        mreq.imr_interface.s_addr = m_localAddr;
        ::setsockopt(m_fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mreq, sizeof mreq);
    }
    m_joined = false;
    TPUDPClient::Close();
    if (m_spareFd != -1) {
        ::close(m_spareFd);
        m_spareFd = -1;
    }
    return 0;
}

}  // namespace NET_TOOL

/*
 * Opens a UDP socket for broadcasting: the longer Connect stores the local endpoint and hands over
 * to the shorter one, which creates the socket, permits broadcast and registers it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"
#include "netsdk/transport/platform/LogManager.h"

#define TP_LOG(level, code, ...) SDK_LOG("TPBroadcast", level, code, __VA_ARGS__)

namespace NET_TOOL {

TPBroadcast::TPBroadcast(ITPListener* listener, long engine) : TPUDPClient(engine, 102400, listener)
{
    // Answers to a broadcast come from any device.
    m_peerOnly = false;
    m_reuseAddr = true;
}

TPBroadcast::~TPBroadcast() { TPUDPClient::Close(); }

int TPBroadcast::Connect(const char* ip, int port)
{
    m_remoteAddr = ip != nullptr ? ::inet_addr(ip) : htonl(INADDR_BROADCAST);
    m_remotePort = htons(static_cast<uint16_t>(port));
    if (Create(TP_SOCK_UDP) != 0) {
        TP_LOG(SDKLOG_ERROR, 0x90002003, "Create udp socket failed");
        return -1;
    }
    // Without SO_BROADCAST the kernel refuses sends to a broadcast address with EACCES.
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (openAndRegister() != 0) {
        TP_LOG(SDKLOG_ERROR, 0x90002003, "Add Socket To Thread failed");
        return -1;
    }
    // Success is 1 here, but 0 in TPMulticastClient::Connect.
    return 1;
}

int TPBroadcast::Connect(const char* localIp, int localPort, const char* ip, int port)
{
    m_localAddr = localIp != nullptr ? ::inet_addr(localIp) : 0;
    // Port 0 stays 0, so Create tries automatic ports from the engine's counter: 10000 first, then
    // 10002.
    m_localPort = htons(static_cast<uint16_t>(localPort));
    return Connect(ip, port);
}

}  // namespace NET_TOOL

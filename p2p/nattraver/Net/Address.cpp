/*
 * Holds one IPv4 endpoint in system socket form and converts it to and from dotted text and
 * host-order ports. Other families keep only zeroed storage, and the setters leave them unchanged.
 * The m_valid flag travels with the address: setIp sets or clears it, setSockAddr sets it again,
 * and comparison takes it into account. Separately, getLocalIP asks the kernel for the interface
 * list and keeps no state between calls.
 */
#include "p2p/nattraver/Net/Address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Infra3/PrintLog.h"
#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace NATTraver {

Address::Address(SockFamilyType family) : m_family(family), m_length(kOtherLength)
{
    // Zeroing matters beyond tidiness: operator== compares the whole storage of non-IPv4
    // addresses, so stray bytes would make equal ones differ.
    std::memset(&m_storage, 0, sizeof m_storage);
    if (m_family == SockFamilyIPv4) {
        in4()->sin_family = AF_INET;
        m_length = kIPv4Length;
    }
}

Address::Address(const char* ip, uint16_t port, SockFamilyType family) : Address(family)
{
    if (m_family != SockFamilyIPv4) return;
    setIp(ip);
    setPort(port);
}

bool Address::setIp(const char* ip)
{
    if (m_family != SockFamilyIPv4) return false;
    // The forms inet_addr takes, but a text that does not parse is marked
    // invalid instead of becoming 255.255.255.255: a mistyped server or
    // device address sent every datagram to the local network's broadcast.
    in_addr a{};
    if (ip == nullptr || ::inet_aton(ip, &a) == 0) {
        in4()->sin_addr.s_addr = htonl(INADDR_ANY);
        m_valid = false;
        Infra::logLibName(3, kNatLibName, "[Address] \"%s\" is not an IPv4 address\n", ip != nullptr ? ip : "(null)");
        return false;
    }
    in4()->sin_addr = a;
    m_valid = true;
    return true;
}

void Address::setPort(uint16_t port)
{
    if (m_family != SockFamilyIPv4) return;
    in4()->sin_port = htons(port);
}

void Address::setSockAddr(const sockaddr* addr, socklen_t length)
{
    // The length check protects the copy below, which reads a full sockaddr_in from addr. A
    // refused address leaves the old value and its validity as they were.
    if (m_family != SockFamilyIPv4 || addr == nullptr || addr->sa_family != AF_INET ||
        length < static_cast<socklen_t>(sizeof(sockaddr_in))) {
        return;
    }
    std::memcpy(in4(), addr, sizeof(sockaddr_in));
    m_valid = true;
}

const char* Address::getIP(char* out, unsigned size) const
{
    if (m_family != SockFamilyIPv4 || out == nullptr) return nullptr;
    return ::inet_ntop(AF_INET, &in4()->sin_addr, out, size);
}

std::string Address::ipText() const
{
    char text[INET_ADDRSTRLEN];
    const char* p = getIP(text, sizeof text);
    return p != nullptr ? std::string(p) : std::string();
}

uint16_t Address::getPort() const
{
    if (m_family != SockFamilyIPv4) return 0;
    return ntohs(in4()->sin_port);
}

bool Address::operator==(const Address& o) const
{
    if (m_family != o.m_family || m_valid != o.m_valid) return false;
    if (m_family != SockFamilyIPv4) return std::memcmp(&m_storage, &o.m_storage, sizeof m_storage) == 0;
    // Both sides are in network order, so no conversion is needed, and the padding of sockaddr_in
    // plays no part.
    return in4()->sin_addr.s_addr == o.in4()->sin_addr.s_addr && in4()->sin_port == o.in4()->sin_port;
}

int Address::getLocalIP(std::set<std::string>& out)
{
    out.clear();
    // The socket is only a handle for the ioctl calls; nothing is sent through it.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Infra::logLibName(2, kNatLibName, "socket failed, fd=%d.\n", fd);
        return 0;
    }
    constexpr size_t kListBytes = 4000;
    char list[kListBytes];
    ifconf conf{};
    conf.ifc_len = sizeof list;
    conf.ifc_buf = list;
    if (::ioctl(fd, SIOCGIFCONF, &conf) < 0) {
        Infra::logLibName(2, kNatLibName, "ioctl error, errno=%d.\n", errno);
        ::close(fd);
        return 0;
    }
    // The ioctl has replaced ifc_len with the bytes it filled. With a 40-byte ifreq, 80 bytes mean
    // two entries.
    const size_t count = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
    for (size_t i = 0; i < count; ++i) {
        const ifreq& entry = conf.ifc_req[i];
        if (entry.ifr_addr.sa_family != AF_INET) continue;
        // The flags request writes its answer into the union that also holds the address, so a
        // separate ifreq keeps the entry's address intact for the copy below.
        ifreq flags{};
        std::memcpy(flags.ifr_name, entry.ifr_name, sizeof flags.ifr_name);
        flags.ifr_name[sizeof flags.ifr_name - 1] = '\0';
        // An alias "eth0:1" shares the flags of its interface.
        if (char* colon = std::strchr(flags.ifr_name, ':')) *colon = '\0';
        if (::ioctl(fd, SIOCGIFFLAGS, &flags) < 0) {
            Infra::logLibName(3, kNatLibName, "ioctl failed,errno=%d.\n", errno);
            continue;
        }
        if ((flags.ifr_flags & IFF_UP) == 0) continue;
        sockaddr_in a{};
        std::memcpy(&a, &entry.ifr_addr, sizeof a);
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text) == nullptr) continue;
        if (std::strncmp(text, "127.0.0", 7) == 0 || std::strncmp(text, "0.0.0", 5) == 0) continue;
        out.insert(text);
    }
    ::close(fd);
    return 1;
}

}  // namespace NATTraver
}  // namespace Talvo

// The IPv4 address value of the P2P libraries and the lister of the local
// interfaces' addresses.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <set>
#include <string>

namespace Talvo {
namespace NATTraver {

enum SockFamilyType {
    SockFamilyIPv4 = 0,  // the only family with behaviour
    SockFamilyIPv6 = 1,
};

class Address {
public:
    // Zeroed; for IPv4 the family is set (0.0.0.0, port 0).
    explicit Address(SockFamilyType family = SockFamilyIPv4);
    // ip in dotted form and port in host order. A text that is not an IPv4
    // address leaves the address 0.0.0.0 and marks it invalid (see valid()).
    Address(const char* ip, uint16_t port, SockFamilyType family = SockFamilyIPv4);
    Address(const Address&) = default;
    Address& operator=(const Address&) = default;

    // IPv4 only. False (address 0.0.0.0 and invalid) when ip is null or not
    // a dotted IPv4 address; other families: false, nothing changes.
    bool setIp(const char* ip);
    void setPort(uint16_t port);
    // Takes a system socket address (an IPv4 one for this family).
    void setSockAddr(const sockaddr* addr, socklen_t length);

    // The dotted text written into out (at most size bytes, terminated);
    // returns out, or null for other families or a too small buffer. (One
    // shared text buffer was overwritten by the next address turned into
    // text on any thread.)
    const char* getIP(char* out, unsigned size) const;
    // The dotted text as a string ("" for other families).
    std::string ipText() const;
    // Port in host order; 0 for other families.
    uint16_t getPort() const;

    // False after a text that is not an address was given: sockets refuse to
    // bind, connect or send to an invalid address.
    bool valid() const { return m_valid; }
    SockFamilyType family() const { return m_family; }
    const sockaddr* sockAddr() const { return reinterpret_cast<const sockaddr*>(&m_storage); }
    socklen_t length() const { return m_length; }

    bool operator==(const Address& o) const;
    bool operator!=(const Address& o) const { return !(*this == o); }

    // Clears out and fills it with the addresses of the interfaces that are
    // up, IPv4 only, leaving out "127.0.0*" and "0.0.0*" addresses. Returns 1;
    // 0 when the interface list cannot be read.
    static int getLocalIP(std::set<std::string>& out);

    static constexpr socklen_t kIPv4Length = 16;
    static constexpr socklen_t kOtherLength = 128;

private:
    sockaddr_in* in4() { return reinterpret_cast<sockaddr_in*>(&m_storage); }
    const sockaddr_in* in4() const { return reinterpret_cast<const sockaddr_in*>(&m_storage); }

    SockFamilyType m_family;
    socklen_t m_length;
    sockaddr_storage m_storage;
    bool m_valid = true;
};
static_assert(sizeof(sockaddr_storage) == 128, "the address storage is 128 bytes");

}  // namespace NATTraver
}  // namespace Talvo

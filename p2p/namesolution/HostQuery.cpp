/*
 * Turns a host name with an optional port suffix into an IPv4 address and a port. With useCache
 * set, query looks in the cache first; otherwise, or on a miss, it asks DNS and stores what it
 * found. The mutex guards the map alone and is not held during DNS, so a slow lookup does not hold
 * up cache hits. Two threads may therefore look up the same host, and the later store replaces the
 * earlier.
 */
#include "p2p/namesolution/HostQuery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>

#include "base/Infra3/Time.h"
#include "p2p/namesolution/NameLog.h"

namespace Talvo::Mobile::Query {

constexpr int kMaxPort = 65535;

CHostQuery::CHostQuery(uint64_t lifetimeMs) : m_lifetimeMs(lifetimeMs) {}

// The suffix is cut off whether or not its number is usable: "cam.example:99999" becomes
// "cam.example" and returns 80.
int CHostQuery::getDomainPort(std::string& host)
{
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos) return kDefaultWebPort;
    const std::string suffix = host.substr(colon + 1);
    host.erase(colon);
    int port = 0;
    auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), port);
    if (ec != std::errc() || end == suffix.data() || port < 1 || port > kMaxPort) return kDefaultWebPort;
    return port;
}

bool CHostQuery::query(const std::string& host, std::string& ip, int& port, bool useCache)
{
    const uint64_t now = Infra::CTime::getCurrentMilliSecond();
    if (useCache) {
        Infra::CGuard guard(m_mutex);
        auto it = m_cache.find(host);
        // With a lifetime of 300000, an entry made at 1000 still answers at 300999 but no longer
        // at 301000.
        if (it != m_cache.end() && now - it->second.time < m_lifetimeMs) {
            ip = it->second.ip;
            port = it->second.port;
            QUERY_LOG("query in cache host[%s]->ip[%s:%d]\n\n", host.c_str(), ip.c_str(), port);
            return true;
        }
    }
    std::string name = host;
    const int namePort = getDomainPort(name);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
        QUERY_LOG("parse domain[%s] fail\n\n", name.c_str());
        return false;
    }
    std::string address;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) address = text;
        break;
    }
    freeaddrinfo(found);
    if (address.empty()) {
        QUERY_LOG("query fail, [%s]no ipv4 address!\n\n", name.c_str());
        return false;
    }
    ip = address;
    port = namePort;
    QUERY_LOG("query sucess host[%s]->ip[%s:%d]\n\n", host.c_str(), ip.c_str(), port);
    Infra::CGuard guard(m_mutex);
    // The key keeps the port suffix, and the age counts from before the DNS request. Failures are
    // not stored, so the next call asks again.
    m_cache[host] = HostCache{address, namePort, now};
    return true;
}

}  // namespace Talvo::Mobile::Query

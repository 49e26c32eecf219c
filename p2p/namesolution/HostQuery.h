// CHostQuery: host names to IPv4 addresses, remembered for a lifetime.
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include <cstdint>
#include <map>
#include <string>

#include "base/Infra3/Mutex.h"

namespace Talvo::Mobile::Query {

constexpr int kDefaultWebPort = 80;
constexpr uint64_t kHostCacheLifetimeMs = 300000;

struct HostCache {
    std::string ip;  // dotted IPv4 text
    int32_t port;
    uint64_t time;   // millisecond clock when the entry was made
};

class CHostQuery {
public:
    explicit CHostQuery(uint64_t lifetimeMs);

    // Resolves host ("name" or "name:port") to an IPv4 address and the port
    // of its suffix (80 without one, or when it is not 1..65535). With
    // useCache an entry younger than the lifetime answers without DNS; every
    // successful lookup is stored.
    bool query(const std::string& host, std::string& ip, int& port, bool useCache);
    // Splits a ":port" suffix off host in place and returns the port.
    static int getDomainPort(std::string& host);

private:
    uint64_t m_lifetimeMs;
    Infra::CMutex m_mutex;
    std::map<std::string, HostCache> m_cache;
};

}  // namespace Talvo::Mobile::Query

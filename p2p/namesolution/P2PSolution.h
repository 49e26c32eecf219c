// CP2PSolution: the registered P2P servers, one proxy client per server, and
// the mapping of a device's service port (known by serial number) to a local
// TCP port through a server.
//
// The proxy client is reached through ProxyClientApi, a table of its plain
// functions: the P2P library's proxy client unless a test installs another.
//
// A successful mapping is kept per (serial, server) and reused while its
// channel reads connected; its port is deleted once no login made over it is
// left (the login component's logout notice: idle, logout, disconnect) and no
// resolution is using it.
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "p2p/namesolution/HostQuery.h"
#include "p2p/namesolution/NameSettings.h"

namespace Talvo::Mobile {

// Channel state of a local port, as the proxy client reports it.
enum ProxyChannelState : int {
    PROXY_CHANNEL_CONNECTING = 0,
    PROXY_CHANNEL_CONNECTED = 1,
    PROXY_CHANNEL_NONE = 2,           // no channel for the port (never mapped or released)
    PROXY_CHANNEL_UNAUTHORIZED = 3,   // the P2P server refused the client (401) again and again
};

// State of the proxy client at its server, and of a device there.
enum ProxyState : int {
    PROXY_STATE_OFFLINE = 2,
    PROXY_STATE_ONLINE = 3,
};

using ProxyClientHandle = void*;

// The proxy client's plain functions (0 success, -1 failure; values through
// the pointers).
struct ProxyClientApi {
    ProxyClientHandle (*init)(const char* server, int port, const char* password);
    int (*addPort)(ProxyClientHandle client, const char* deviceId, int devicePort, int* localPort);
    int (*delPort)(ProxyClientHandle client, int localPort);
    int (*channelState)(ProxyClientHandle client, int localPort, int* state);
    int (*clientState)(ProxyClientHandle client, int* state);
    int (*serverState)(ProxyClientHandle client, const char* deviceId, int* state);

    // The table of an absent proxy client: init gives null, the rest -1.
    static ProxyClientApi unsupported();
};

// Installs the proxy client's functions (tests give their own); the previous
// table is returned. Clients and mappings made through the previous table are
// forgotten (their handles mean nothing to another table).
ProxyClientApi setProxyClientApi(const ProxyClientApi& api);
ProxyClientApi proxyClientApi();

class CP2PSolution {
public:
    struct ServerInfo {
        std::string server;    // host name or address of the P2P server (its key)
        std::string password;
        std::string domain;    // host of the name-solution web service for it
        int32_t port = 0;      // UDP port of the P2P server
        ProxyClientHandle client = nullptr;
    };

    static CP2PSolution* GetInstance();

    // Registers a server; a key already registered keeps its first entry.
    // Always 1.
    int addP2PInfo(const std::string& server, const std::string& password, const std::string& domain, int port);
    // The server's web-service host, empty for an unknown key.
    std::string getP2PDomian(const std::string& server);
    // The server's proxy client, created on first use; null when the key is
    // unknown or the client could not be created.
    ProxyClientHandle getClient(const std::string& server);
    // Maps the device's port to a local port through the server: the local
    // port (above 0) or -1. At most 10 attempts of 200 polls 100 ms apart;
    // a budget called off (the program ends) stops it.
    int mapPort(int devicePort, const std::string& serial, const std::string& server, const ResolveBudget& budget);

    // The local port of the device's service through the server for a
    // resolution: a kept mapping whose channel reads connected, or a new one
    // (mapPort). -1 when none could be made. Each port above 0 must be
    // settled with settlePort once the login over it was tried.
    int acquirePort(int devicePort, const std::string& serial, const std::string& server, const ResolveBudget& budget);
    // Ends the resolution's use of the kept mapping; loginHandle (0: the login
    // failed) is a login made over it. A mapping no login and no resolution
    // uses is deleted.
    void settlePort(const std::string& serial, const std::string& server, int64_t loginHandle);
    // The login component logged out the login: it no longer uses its mapping.
    void onLoggedOut(int64_t loginHandle);
    // The kept mapping's local port, 0 without one (tests).
    int keptPort(const std::string& serial, const std::string& server);
    // Drops every client and kept mapping without calling the proxy client.
    void forgetClients();

    // Polls of one attempt, attempts of one mapping, and the poll period.
    static constexpr int kPollsPerAttempt = 200;
    static constexpr int kAttempts = 10;
    static constexpr int kPollPeriodMs = 100;

private:
    CP2PSolution();
    bool initClient(ServerInfo& info);

    struct Mapping {
        ProxyClientHandle client = nullptr;
        int localPort = 0;
        std::set<int64_t> logins;  // logins made over it and not logged out
        int users = 0;             // resolutions between acquirePort and settlePort
    };
    using MappingKey = std::pair<std::string, std::string>;  // serial, server
    // Deletes the mapping's port when nothing uses it; under m_mapMutex.
    void dropIfUnused(std::map<MappingKey, Mapping>::iterator it);

    std::mutex m_mutex;  // the table and the creation of clients
    std::map<std::string, ServerInfo> m_servers;
    std::mutex m_mapMutex;  // the kept mappings
    std::map<MappingKey, Mapping> m_mappings;
    Query::CHostQuery m_hosts;
};

}  // namespace Talvo::Mobile

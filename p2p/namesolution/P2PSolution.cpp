/*
 * Maps local ports to devices through proxy clients, one client per registered server, and shares
 * each mapping among the logins that run over it. The order of use is acquirePort, a login over
 * the local port, then settlePort with its handle; a later logout reaches onLoggedOut through an
 * observer. m_mutex guards the servers and m_mapMutex the mappings. The replaceable table of proxy
 * functions has a mutex of its own, which may be taken inside either of the others but is not held
 * while one of them is taken.
 */
#include "p2p/namesolution/P2PSolution.h"

#include "base/Infra3/Thread.h"
#include "p2p/namesolution/DeviceLogins.h"
#include "p2p/namesolution/NameLog.h"
#include "p2p/tou/Proxy/ProxyClient.h"

namespace Talvo::Mobile {

namespace {

ProxyClientHandle noInit(const char*, int, const char*) { return nullptr; }
int noAddPort(ProxyClientHandle, const char*, int, int*) { return -1; }
int noDelPort(ProxyClientHandle, int) { return -1; }
int noChannelState(ProxyClientHandle, int, int*) { return -1; }
int noClientState(ProxyClientHandle, int*) { return -1; }
int noServerState(ProxyClientHandle, const char*, int*) { return -1; }

std::mutex& apiMutex()
{
    static std::mutex m;
    return m;
}
ProxyClientApi& apiStore()
{
    static ProxyClientApi api{QXProxyClientInit,         QXProxyClientAddPort, QXProxyClientDelPort,
                              QXProxyClientChannelstate, QXProxyClientState,   QXProxyClientServerState};
    return api;
}

}  // namespace

ProxyClientApi ProxyClientApi::unsupported()
{
    return ProxyClientApi{noInit, noAddPort, noDelPort, noChannelState, noClientState, noServerState};
}

// Returns the old functions so that a caller can put them back. forgetClients runs after the lock
// is released: getClient takes m_mutex and then apiMutex, and the reverse order here could
// deadlock.
ProxyClientApi setProxyClientApi(const ProxyClientApi& api)
{
    ProxyClientApi previous;
    {
        std::lock_guard<std::mutex> lock(apiMutex());
        previous = apiStore();
        apiStore() = api;
    }
    CP2PSolution::GetInstance()->forgetClients();
    return previous;
}

ProxyClientApi proxyClientApi()
{
    std::lock_guard<std::mutex> lock(apiMutex());
    return apiStore();
}

CP2PSolution::CP2PSolution() : m_hosts(Query::kHostCacheLifetimeMs) {}

CP2PSolution* CP2PSolution::GetInstance()
{
    // Never destroyed: mappings on other threads may outlive static destruction.
    static CP2PSolution* g_P2PSolution = new CP2PSolution();
    return g_P2PSolution;
}

// The first registration of a server stays: a repeat with another password, domain or port changes
// nothing and also returns 1. The client is made only when getClient first needs it.
int CP2PSolution::addP2PInfo(const std::string& server, const std::string& password, const std::string& domain,
                             int port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_servers.count(server) != 0) {
        P2P_LOG("[Warning] server is already exist\n");
        return 1;
    }
    m_servers.emplace(server, ServerInfo{server, password, domain, port, nullptr});
    return 1;
}

std::string CP2PSolution::getP2PDomian(const std::string& server)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_servers.find(server);
    if (it == m_servers.end()) {
        P2P_LOG("[Warning] server is not exist\n");
        return std::string();
    }
    return it->second.domain;
}

// The caller holds m_mutex. The registered port is used, not the one from the host name. On
// failure info.client stays null, so the next getClient tries again.
bool CP2PSolution::initClient(ServerInfo& info)
{
    std::string ip;
    int unusedPort = 0;
    if (!m_hosts.query(info.server, ip, unusedPort, true)) {
        P2P_LOG("[Error] addP2PInfo gethostbyname fail\n");
        return false;
    }
    info.client = proxyClientApi().init(ip.c_str(), info.port, info.password.c_str());
    if (info.client == nullptr) {
        P2P_LOG("[Error] addP2PInfo QXProxyClientInit fail\n");
        return false;
    }
    return true;
}

ProxyClientHandle CP2PSolution::getClient(const std::string& server)
{
    // Under the lock: one client per server even when several threads ask.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_servers.find(server);
    if (it == m_servers.end()) return nullptr;
    if (it->second.client == nullptr) initClient(it->second);
    return it->second.client;
}

// Adds a port and polls its channel until it connects; an attempt that runs out of polls deletes
// its port and the next adds another. The returned port stays open and is the caller's to delete.
int CP2PSolution::mapPort(int devicePort, const std::string& serial, const std::string& server,
                          const ResolveBudget& budget)
{
    ProxyClientHandle client = getClient(server);
    if (client == nullptr) {
        P2P_LOG("[Error] mapPort cannt find serverInfo\n");
        return -1;
    }
    const ProxyClientApi api = proxyClientApi();
    bool clientOnline = false;
    bool deviceOnline = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int localPort = 0;
        api.addPort(client, serial.c_str(), devicePort, &localPort);
        for (int poll = 0; poll < kPollsPerAttempt; ++poll) {
            int state = 0;
            if (api.channelState(client, localPort, &state) < 0) return -1;
            if (state == PROXY_CHANNEL_CONNECTED) return localPort;
            if (state == PROXY_CHANNEL_NONE) {
                if (!clientOnline) {
                    int clientState = 0;
                    if (api.clientState(client, &clientState) != 0) return -1;
                    clientOnline = clientState == PROXY_STATE_ONLINE;
                }
                // A device reported offline ends the mapping at once; a failed query or another
                // state only means asking again at a later poll.
                if (!deviceOnline) {
                    int deviceState = 0;
                    if (api.serverState(client, serial.c_str(), &deviceState) == 0) {
                        if (deviceState == PROXY_STATE_OFFLINE) return -1;
                        deviceOnline = deviceState == PROXY_STATE_ONLINE;
                    } else {
                        deviceOnline = false;
                    }
                }
            }
            // A resolution called off (the program ends) stops here.
            if (budget.over()) {
                api.delPort(client, localPort);
                return -1;
            }
            Infra::CThread::sleep(kPollPeriodMs);
        }
        api.delPort(client, localPort);
    }
    return -1;
}

// Every resolution of a serial device mapped a port of its own, and no port
// was ever given back: the listening sockets, their P2P channels and the
// device's end of each channel piled up for the life of the process, one
// more per login of the device. A mapping is therefore kept per device and
// server while its channel is connected, shared by the logins over it, and
// deleted when the last of them has been logged out.
int CP2PSolution::acquirePort(int devicePort, const std::string& serial, const std::string& server,
                              const ResolveBudget& budget)
{
    // Logins over a mapping end in the login component; it says so here.
    static std::once_flag observed;
    // Observers are never removed, so this must run once. It goes to the logins in place at the
    // first call, so the login component has to be registered before that.
    std::call_once(observed, [] {
        Talvo::Mobile::deviceLogins().addLogoutObserver(
            [](const std::string&, int64_t loginHandle) { CP2PSolution::GetInstance()->onLoggedOut(loginHandle); });
    });
    const MappingKey key(serial, server);
    const ProxyClientApi api = proxyClientApi();
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        auto it = m_mappings.find(key);
        if (it != m_mappings.end()) {
            int state = PROXY_CHANNEL_NONE;
            if (api.channelState(it->second.client, it->second.localPort, &state) == 0 &&
                state == PROXY_CHANNEL_CONNECTED) {
                // Counts the caller as a user, so that the port outlives a logout that comes
                // before settlePort.
                ++it->second.users;
                P2P_LOG("mapPort[%s] reuse local port %d\n", serial.c_str(), it->second.localPort);
                return it->second.localPort;
            }
            // The channel is gone: so are the logins over it.
            api.delPort(it->second.client, it->second.localPort);
            m_mappings.erase(it);
        }
    }
    // m_mapMutex is free during the long polling, so logouts and other devices are not held up;
    // the map must therefore be searched again afterwards.
    const int localPort = mapPort(devicePort, serial, server, budget);
    if (localPort <= 0) return -1;
    ProxyClientHandle client = getClient(server);
    std::lock_guard<std::mutex> lock(m_mapMutex);
    auto it = m_mappings.find(key);
    if (it != m_mappings.end()) {
        // Another resolution mapped the device meanwhile: share its mapping.
        api.delPort(client, localPort);
        ++it->second.users;
        return it->second.localPort;
    }
    Mapping made;
    made.client = client;
    made.localPort = localPort;
    made.users = 1;
    m_mappings.emplace(key, std::move(made));
    return localPort;
}

// Turns a user counted by acquirePort into a login; call it once for each successful acquirePort.
// Two resolutions sharing a port have users at 2; when both settle with handle 7, users is 0 and
// logins holds 7, and onLoggedOut(7) then deletes the port. A handle of 0 records no login and
// only gives the count back.
void CP2PSolution::settlePort(const std::string& serial, const std::string& server, int64_t loginHandle)
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    auto it = m_mappings.find(MappingKey(serial, server));
    if (it == m_mappings.end()) return;
    if (it->second.users > 0) --it->second.users;
    // Has to come before dropIfUnused, which could otherwise delete the port under the new login.
    if (loginHandle != 0) it->second.logins.insert(loginHandle);
    dropIfUnused(it);
}

void CP2PSolution::onLoggedOut(int64_t loginHandle)
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    for (auto it = m_mappings.begin(); it != m_mappings.end();) {
        // Taken first because dropIfUnused may erase the current entry; other iterators of a map
        // stay valid.
        auto next = std::next(it);
        if (it->second.logins.erase(loginHandle) != 0) dropIfUnused(it);
        it = next;
    }
}

// The caller holds m_mapMutex and must not use the iterator afterwards, as the entry may be gone.
void CP2PSolution::dropIfUnused(std::map<MappingKey, Mapping>::iterator it)
{
    if (!it->second.logins.empty() || it->second.users > 0) return;
    P2P_LOG("mapPort[%s] delete local port %d\n", it->first.first.c_str(), it->second.localPort);
    proxyClientApi().delPort(it->second.client, it->second.localPort);
    m_mappings.erase(it);
}

int CP2PSolution::keptPort(const std::string& serial, const std::string& server)
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    auto it = m_mappings.find(MappingKey(serial, server));
    return it != m_mappings.end() ? it->second.localPort : 0;
}

// Runs after the function table was replaced, so an old client must not reach the new functions:
// mappings and clients are dropped without a delPort. The servers stay registered, and the next
// getClient makes a new client.
void CP2PSolution::forgetClients()
{
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        m_mappings.clear();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [key, info] : m_servers) info.client = nullptr;
}

}  // namespace Talvo::Mobile

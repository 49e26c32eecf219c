#include "p2p/namesolution/P2PSolution.h"

#include "base/Infra3/Thread.h"
#include "p2p/namesolution/NameLog.h"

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
    static ProxyClientApi api = ProxyClientApi::unsupported();
    return api;
}

}  // namespace

ProxyClientApi ProxyClientApi::unsupported()
{
    return ProxyClientApi{noInit, noAddPort, noDelPort, noChannelState, noClientState, noServerState};
}

ProxyClientApi setProxyClientApi(const ProxyClientApi& api)
{
    std::lock_guard<std::mutex> lock(apiMutex());
    ProxyClientApi previous = apiStore();
    apiStore() = api;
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
            if (state == PROXY_CHANNEL_UNAUTHORIZED) {
                // The server keeps refusing the client: no poll will help.
                P2P_LOG("[Error] mapPort[%s] refused by the P2P server\n", serial.c_str());
                api.delPort(client, localPort);
                return -1;
            }
            if (state == PROXY_CHANNEL_NONE) {
                if (!clientOnline) {
                    int clientState = 0;
                    if (api.clientState(client, &clientState) != 0) return -1;
                    clientOnline = clientState == PROXY_STATE_ONLINE;
                }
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

}  // namespace Talvo::Mobile

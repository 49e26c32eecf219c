/*
 * Turns plain C calls on an opaque handle into calls on a CProxyClient, which forwards them to the
 * CProxyClientImpl it owns. The functions check the handle, cut int ports to 16 bits and report 0
 * or -1. Init makes the handle, the other calls use it and Uninit deletes it, so nothing may use
 * it after that.
 */
#include "p2p/tou/Proxy/ProxyClient.h"

#include "p2p/tou/Proxy/ProxyChannel.h"
#include "p2p/tou/Proxy/ProxyLog.h"

using Talvo::Tou::CProxyClient;

namespace Talvo {
namespace Tou {

namespace {

constexpr const char* kBuild = "257554";
constexpr const char* kBuildType = "Beta";

}  // namespace

CProxyClient::CProxyClient(const char* server, unsigned short port, const char* password,
                           const ProxyEventCallback& callback, const char* clientName)
    : m_impl(new CProxyClientImpl(server != nullptr ? server : "", port, password != nullptr ? password : "", callback,
                                  clientName != nullptr ? clientName : ""))
{
    TOU_LOG(ProxyLogLevelInfo, "version information: major[%u]minor[%u]revision[%u]build[%s]type[%s]\r\n",
            kVersionMajor, kVersionMinor, kVersionRevision, kBuild, kBuildType);
}

CProxyClient::~CProxyClient() { delete m_impl; }

bool CProxyClient::addPort(const char* deviceId, unsigned short devicePort, unsigned short& localPort)
{
    // kListenAddress serves here as the address on the device, so the tunnel ends at the device's
    // own loopback.
    return m_impl->addPort(deviceId, CProxyClientImpl::kListenAddress, devicePort, localPort);
}

bool CProxyClient::deletePort(unsigned short localPort) { return m_impl->deletePort(localPort); }

int CProxyClient::query(unsigned short localPort, MapPortStat& stat) { return m_impl->query(localPort, stat); }

int CProxyClient::getState() { return m_impl->getState(); }

int CProxyClient::getState(const char* deviceId) { return m_impl->getState(deviceId); }

}  // namespace Tou
}  // namespace Talvo

namespace {

constexpr unsigned kServerTextSize = 32;

// The callback of clients made through the plain functions: events reach no one.
void eventHandler(unsigned short, Talvo::Tou::EventType, const char*) {}

CProxyClient* client(void* handle)
{
    // Null is only logged and handed back, so each caller must still test the result.
    if (handle == nullptr) TOU_LOG(ProxyLogLevelError, "SDK Clent need has one instance first!\n");
    return static_cast<CProxyClient*>(handle);
}

bool validOut(const void* p)
{
    if (p == nullptr) TOU_LOG(ProxyLogLevelError, "SDK client invalid param!please check input param!\n");
    return p != nullptr;
}

}  // namespace

void* QXProxyClientInit(const char* server, int port, const char* password)
{
    return QXProxyClientInitImp(server, port, password, nullptr);
}

void* QXProxyClientInitImp(const char* server, int port, const char* password, const char* clientName)
{
    char address[kServerTextSize] = {};
    // getDomainIP answers 0 on failure; no client and no thread exist yet at that point, so there
    // is nothing to undo.
    if (Talvo::Tou::CDomainParse::getDomainIP(server, port, address) == 0) {
        TOU_LOG(ProxyLogLevelError, "SDK QXProxyClientInit getDomainIP error!\n");
        return nullptr;
    }
    // The handler does nothing, so users of the plain functions learn of progress by polling the
    // state functions.
    return new CProxyClient(address, static_cast<unsigned short>(port), password,
                            Talvo::Tou::ProxyEventCallback(&eventHandler), clientName);
}

int QXProxyClientUninit(void* handle)
{
    CProxyClient* c = client(handle);
    if (c == nullptr) return -1;
    delete c;
    return 0;
}

int QXProxyClientAddPort(void* handle, const char* deviceId, int devicePort, int* localPort)
{
    CProxyClient* c = client(handle);
    if (c == nullptr) return -1;
    // A null port pointer or device id is refused (it would be read through).
    if (!validOut(localPort) || !validOut(deviceId)) return -1;
    // addPort needs a 16-bit reference, hence the copy. It is written back on failure too: asked
    // for 0, a bind that yields 40000 followed by a failing listen leaves 40000 with a result of
    // -1, so the port counts only when 0 is returned.
    auto port = static_cast<unsigned short>(*localPort);
    const bool ok = c->addPort(deviceId, static_cast<unsigned short>(devicePort), port);
    *localPort = port;
    return ok ? 0 : -1;
}

int QXProxyClientDelPort(void* handle, int localPort)
{
    CProxyClient* c = client(handle);
    if (c == nullptr) return -1;
    // Success means the channel is marked for release, not that the port is free yet. A second
    // call before the release also returns 0.
    return c->deletePort(static_cast<unsigned short>(localPort)) ? 0 : -1;
}

int QXProxyClientChannelstate(void* handle, int localPort, int* state)
{
    CProxyClient* c = client(handle);
    if (c == nullptr || !validOut(state)) return -1;
    // query needs a place for the statistics, which are dropped here. A port without a channel
    // still returns 0, with the answer in *state.
    Talvo::Tou::MapPortStat scratch{};
    *state = c->query(static_cast<unsigned short>(localPort), scratch);
    return 0;
}

int QXProxyClientState(void* handle, int* state)
{
    CProxyClient* c = client(handle);
    if (c == nullptr || !validOut(state)) return -1;
    *state = c->getState();
    return 0;
}

int QXProxyClientServerState(void* handle, const char* deviceId, int* state)
{
    CProxyClient* c = client(handle);
    if (c == nullptr || !validOut(state)) return -1;
    *state = c->getState(deviceId);
    return 0;
}

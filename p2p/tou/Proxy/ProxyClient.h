// The proxy client: reach a TCP service of a device known only by its serial
// number (its device id at a P2P server) through a local port.
//
//   handle = QXProxyClientInit(server, 8800, password);   // once per P2P server
//   int port = 0;
//   QXProxyClientAddPort(handle, serial, 37777, &port);    // listens on 127.0.0.1:port
//   poll QXProxyClientChannelstate(handle, port, &state) until state is 1
//   ... connect to 127.0.0.1:port (for instance CLIENT_LoginEx2) ...
//   QXProxyClientDelPort(handle, port);                    // released at the next pass
//   QXProxyClientUninit(handle);                           // stops the client
//
// Channel states: 0 being set up, 1 connected, 2 no channel (never mapped or
// released: ask QXProxyClientState and QXProxyClientServerState whether to go
// on), 3 the server refused the credentials (three 401 answers).
// Every function returns 0 (done) or -1 (null handle, bad argument, failure).
#pragma once

#include <cstdint>

#include "p2p/tou/Proxy/ProxyClientImpl.h"

namespace Talvo {
namespace Tou {

class CProxyClient {
public:
    // Null texts count as empty. server is a dotted IPv4 address.
    CProxyClient(const char* server, unsigned short port, const char* password, const ProxyEventCallback& callback,
                 const char* clientName);
    ~CProxyClient();
    CProxyClient(const CProxyClient&) = delete;
    CProxyClient& operator=(const CProxyClient&) = delete;

    // Maps localPort (0: one the system picks, written back) to the device's
    // service at 127.0.0.1:devicePort on the device.
    bool addPort(const char* deviceId, unsigned short devicePort, unsigned short& localPort);
    bool deletePort(unsigned short localPort);
    // A PortChannelState; stat is filled when connected.
    int query(unsigned short localPort, MapPortStat& stat);
    // ProxyStateOnline (3) or ProxyStateOffline (2), asking the server (up
    // to 3 s per query).
    int getState();
    int getState(const char* deviceId);

    static constexpr unsigned kVersionMajor = 3;
    static constexpr unsigned kVersionMinor = 0;
    static constexpr unsigned kVersionRevision = 0;

private:
    CProxyClientImpl* m_impl;
};

}  // namespace Tou
}  // namespace Talvo

extern "C" {

// A client for the P2P server (dotted address or host name, resolved to
// IPv4 here); null when the name does not resolve to an IPv4 address.
void* QXProxyClientInit(const char* server, int port, const char* password);
void* QXProxyClientInitImp(const char* server, int port, const char* password, const char* clientName);
// Stops the client's threads and releases its ports; the handle is invalid
// afterwards. Must not be called while another call on the handle runs.
int QXProxyClientUninit(void* handle);
// localPort: in the wanted port (0 for any), out the port bound.
int QXProxyClientAddPort(void* handle, const char* deviceId, int devicePort, int* localPort);
int QXProxyClientDelPort(void* handle, int localPort);
int QXProxyClientChannelstate(void* handle, int localPort, int* state);
int QXProxyClientState(void* handle, int* state);
int QXProxyClientServerState(void* handle, const char* deviceId, int* state);

}  // extern "C"

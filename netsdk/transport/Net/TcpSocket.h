// The TCP connection of the device protocol: cuts the received stream into
// packets (32-byte header plus extension), takes a few short answers into a
// reply slot that a waiting caller reads, reports registration packets of
// listening connections, passes every packet to the device's packet callback
// and counts it through the receive callback (the device's byte statistics),
// writes packets through the transport's send queue behind a login gate, and
// optionally reaches the device through a SOCKS5 proxy.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <atomic>
#include <cstdint>
#include <mutex>

#include "netsdk/transport/TPLayer_Select/TPTCPClient.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

using TcpDisconnectCallback = int (*)(void* user);
using TcpReconnectCallback = int (*)(void* user);
using TcpPacketCallback = int (*)(unsigned char* packet, int length, void* user);
class CTcpSocket;
using TcpLostCallback = void (*)(CTcpSocket* socket, void* user);

class CTcpSocket : public NET_TOOL::ITPListener,
                   public virtual NET_TOOL::TPTCPServer,
                   public virtual NET_TOOL::TPTCPClient {
public:
    static constexpr int kRecvBufferSize = 102400;
    // A packet of this many bytes or more is a protocol error.
    static constexpr uint32_t kMaxPacketSize = 51200;

    explicit CTcpSocket(long engine);
    ~CTcpSocket() override;

    // ITPListener
    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    int onSendDataAck(long engine, int fd, int identifier) override;
    int onDisconnect(long engine, int fd) override;
    int onReconnect(long engine, int fd) override;
    int onAccept(long engine, int fd, const char* ip, int port, int threadIndex) override;

    int Heartbeat() override;
    virtual int DealNewSocket(long engine, unsigned int fd, int adoptFd, char* ip, int port);

    static long InitNetwork();
    static void ClearNetwork(long engine);

    int CreateRecvBuf(unsigned int size);
    // receive: told of every framed packet after the packet callback (used to
    // count the received bytes).
    void SetCallBack(TcpDisconnectCallback disconnect, TcpReconnectCallback reconnect, TcpPacketCallback packet,
                     TcpPacketCallback receive, void* user);
    // Told, with the connection itself, of each loss, after the disconnect
    // callback: the sub-connections that share the device's context learn
    // which one was lost. SetCallBack clears it.
    void SetLostCallback(TcpLostCallback lost, void* user);
    int SetKeepLife(unsigned char* data, int length, unsigned int intervalS, unsigned int timeoutS);
    int SetProxyInfo(__afk_proxy_info* info);
    // 0 connected directly, 1 connected through the proxy, -1 failed.
    int ConnectHost(const char* host, int port, int timeoutMs);
    void Disconnect();
    // 0 queued; -1 refused by the login gate or no buffer; -2 not connected;
    // -3 queue full.
    int WriteData(char* data, int length);
    void SetIsReConn(int on);
    void SetIsDetectDisconn(int on);
    bool GetIsOnline();
    int CreateConn();
    int CloseSubConn();
    int ConnectSubConn(char* host, int port);
    int GetNewClientId() { return NET_TOOL::TPTCPClient::GetNewClientId(); }
    void ClearRecvBuffer();
    int SetTcpNoDelay(bool on) { return NET_TOOL::TPTCPClient::SetTcpNoDelay(on); }
    int StartListen(const char* ip, int port, TcpListenerCallback callback, void* user);
    void StopListen();
    int ResponseReg(bool) { return 1; }
    int SetSocket(unsigned int ignored, int fd, const char* ip, int port, TcpListenerCallback callback, void* user,
                  void* owner, bool locked, int lockedIndex);

    // Framing: the length of the next complete packet (packet points at it),
    // or 0 when none is complete or the stream is broken (see m_broken).
    int GetData(unsigned char*& packet);
    void DealSpecialPacket(unsigned char* packet, int length);
    int Socks5_send_data(int timeoutMs);

    // The port the listening part listens on (host order), 0 when none.
    int GetListenPort() { return NET_TOOL::TPTCPServer::GetListenPort(); }
    bool IsProxyConnected() const { return m_proxyState == 3; }

    // The login answer (0xB0) is also kept apart from the other short
    // answers, because only it completes a login: Clear before sending a
    // login request, then Copy (the answer's length, 0 while none came since
    // the Clear) after each wake-up of the reply event.
    static constexpr int kReplySlotSize = 256;
    void ClearLoginAnswer();
    int CopyLoginAnswer(unsigned char out[kReplySlotSize]);

    // --- state read and written by the login code and the device tasks ---
    COSEvent m_replyEvent;              // manual reset: set when the reply slot was filled
    unsigned char m_replyBuf[kReplySlotSize] = {};  // the last short answer
    int m_replyLen = 0;                 // bytes of a login answer in the slot
    COSEvent m_proxyEvent;              // automatic reset: a proxy reply was stored
    std::atomic<int> m_proxyState{0};   // 0 greeting sent, 1 authenticating, 2 connect sent, 3 established
    bool m_bProxy = false;
    uint8_t m_proxyReplyVersion = 0;
    uint8_t m_proxyReplyStatus = 0;
    int m_expectedJsonId = 0;
    std::atomic<bool> m_loginGateOpen{true};  // false: only 0xA0 packets may be written
    int m_connectionId = -1;

private:
    // Proxy replies are read before packet framing: the reply the handshake
    // is waiting for.
    enum ProxyExpect { kExpectNone = 0, kExpectShort = 1, kExpectConnect = 2 };
    int consumeProxyReply(const unsigned char* data, int length);
    bool sendHandshake(const unsigned char* data, int length);
    bool waitProxyReply(int timeoutMs);

    TcpDisconnectCallback m_onDisconnect = nullptr;
    TcpReconnectCallback m_onReconnect = nullptr;
    TcpPacketCallback m_onPacket = nullptr;
    TcpPacketCallback m_onReceive = nullptr;
    void* m_user = nullptr;
    TcpLostCallback m_onLost = nullptr;
    void* m_lostUser = nullptr;
    TcpListenerCallback m_listenerCallback = nullptr;
    void* m_listenerUser = nullptr;
    void* m_listenerOwner = nullptr;
    int m_validBytes = 0;
    int m_readOffset = 0;
    unsigned char* m_reserve = nullptr;
    unsigned int m_reserveSize = 0;
    QXTools::CReadWriteMutex m_bufferLock;
    unsigned char* m_current = nullptr;
    QXTools::CReadWriteMutex m_callbackLock;
    __afk_proxy_info m_proxy{};
    std::atomic<int> m_proxyExpect{kExpectNone};
    bool m_broken = false;  // set by GetData on an over-long packet
    std::mutex m_loginLock;
    unsigned char m_loginAnswer[kReplySlotSize] = {};
    int m_loginAnswerLength = 0;
};

// Plain listening socket of the alarm server (TcpAcceptCallback).
class CTcpSockServer : public NET_TOOL::TPTCPServer, public NET_TOOL::ITPListener {
public:
    explicit CTcpSockServer(long engine);
    ~CTcpSockServer() override;

    int StartListen(const char* ip, int port, TcpAcceptCallback callback, long user);
    void StopListen();
    int HeartBeat() { return 1; }

    int onData(long engine, int fd, unsigned char* buffer, int length) override;
    int onDealData(long engine, int fd, unsigned char* buffer, int length);
    int onSendDataAck(long engine, int fd, int identifier) override;
    int onConnect(long engine, int fd, const char* ip, int port);
    int onAccept(long engine, int fd, const char* ip, int port, int threadIndex) override;
    int onClose(long engine, int fd);
    int onDisconnect(long engine, int fd) override;
    int onReconnect(long engine, int fd) override;

private:
    TcpAcceptCallback m_callback = nullptr;
    long m_user = 0;
};

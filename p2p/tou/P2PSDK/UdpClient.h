// The socket poller of the P2P endpoints: a thread named "udp client" that
// offers its owner a read as soon as a datagram waits (then at most one every
// 10 ms while datagrams keep waiting) and runs a one-shot timer in seconds of
// the P2P clock. It sleeps in poll() until a datagram, the timer's deadline or
// a change of the timer, so an idle endpoint costs no wake-ups.
#pragma once

#include "base/Infra3/Mutex.h"
#include "base/Infra3/Thread.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Address.h"
#include "p2p/nattraver/Net/Socket.h"

namespace Talvo {
namespace Tou {

class IUdpClientNotify {
public:
    virtual ~IUdpClientNotify() = default;
    virtual void onPacket() = 0;
    virtual void onClose() = 0;
    virtual void onTimer() {}
};

class CUdpClient : public Infra::CThread {
public:
    static constexpr int kPollMs = 10;
    // Longest sleep without a deadline (the P2P clock may be moved by tests).
    static constexpr int kIdleWaitMs = 100;

    explicit CUdpClient(IUdpClientNotify* owner);
    ~CUdpClient() override;

    // Makes a non-blocking UDP socket, binds it to local when given and starts
    // the thread. 1, or 0 when no socket could be made or bound.
    int Open(NATTraver::Address* local);
    // Stops the thread, waits for it, then calls the owner's onClose().
    void Close();
    // Fires onTimer() once, seconds from now (0: at the next pass).
    void SetTimer(int seconds);
    // True while the timer is armed for a second after the P2P clock's
    // present reading: every timer due so far has been taken.
    bool TimerAhead();
    Memory::TSharedPtr<NATTraver::Socket> GetSox();
    int SendTo(const void* data, int length, const NATTraver::Address& to);
    // One non-blocking read: the byte count, or <= 0 when nothing waits.
    int Recv(void* buffer, int size, NATTraver::Address& from);

    void threadProc() override;

private:
    // Ends the poll in progress (timer changed, or closing).
    void wake();
    // How long the thread may sleep: until the timer's deadline, at most
    // kIdleWaitMs.
    int waitMs();

    IUdpClientNotify* m_owner;
    Infra::CMutex m_mutex;  // socket and timer
    Memory::TSharedPtr<NATTraver::Socket> m_socket;
    int m_interval = 0;
    long m_start = 0;
    bool m_armed = false;
    bool m_closed = false;
    int m_wake[2] = {-1, -1};  // self-pipe: read end polled, write end written
};

}  // namespace Tou
}  // namespace Talvo

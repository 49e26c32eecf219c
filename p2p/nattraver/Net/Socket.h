// The socket object of the P2P libraries: an IPv4 stream or datagram socket
// that is always non-blocking. Send and receive never block; a would-block
// comes back as 0 ("try later").
#pragma once

#include <sys/time.h>
#include <sys/uio.h>

#include "p2p/nattraver/Net/Address.h"

namespace Talvo {
namespace NATTraver {

enum SOCKET_TYPE {
    SOCKET_TYPE_STREAM = 0,  // any other value is a datagram socket
    SOCKET_TYPE_DGRAM = 1,
};

// The option names of Socket::setOption.
// Held in an int: a caller's unknown option is refused, not undefined.
enum OptionName : int {
    OptionReuseAddress = 0,
    OptionReusePort = 1,
    OptionSendBufferSize = 2,  // bytes
    OptionRecvBufferSize = 3,  // bytes
    OptionNonBlock = 4,        // 0 sets the descriptor's status flags to 0
    OptionNoDelay = 5,
    OptionSendTimeOut = 6,  // ms
    OptionRecvTimeOut = 7,  // ms
    OptionBroadcast = 8,
    OptionMulticastTTL = 9,   // not supported
    OptionMulticastLoop = 10,  // not supported
    OptionNoSigPipe = 11,
};

// The kind of operation whose result getRetErrCode maps.
enum SocketOpt {
    SocketOptSend = 1,
    SocketOptRecv = 2,
};

class Socket {
public:
    static constexpr int kSendBufferSize = 65536;
    static constexpr int kRecvBufferSize = 262144;
    static constexpr int kListenBacklog = 32;
    static constexpr unsigned kFirstBindPort = 16759;
    static constexpr unsigned kLastBindPort = 45677;
    static constexpr int kRetrySleepMs = 10;

    // Creates its descriptor at once (stream for SOCKET_TYPE_STREAM, else
    // datagram) and owns it.
    Socket(SockFamilyType family, SOCKET_TYPE type);
    // Wraps fd (recorded as a stream socket), switched to non-blocking; only an
    // owned descriptor is closed by the destructor.
    Socket(int fd, bool owns);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Opens a descriptor when there is none and sets it up: non-blocking,
    // send buffer kSendBufferSize, receive buffer kRecvBufferSize, no SIGPIPE,
    // no delay for stream sockets. Returns the descriptor (-1 on failure).
    int createSocket();
    // Closes the descriptor whoever owns it; the object can be used again.
    int close();
    // Applies one option (see OptionName); the system call's result, -1 for an
    // unknown or unsupported option.
    int setOption(OptionName name, int value);

    // 0 when connected (at once when already connected). ms > 0 waits up to
    // ms for a connection in progress; a refusal or time-out gives -1.
    int connect(const Address& address, unsigned ms);
    // events bit 0 readable, bit 1 writable; timeout null waits without end.
    int poll(short events, timeval* timeout);
    // Maps a send or receive result: a count stays; 0 on a receive (peer
    // closed) and a real error give -1; would-block and interruption give 0.
    int getRetErrCode(int result, SocketOpt kind);

    // Sends until len bytes are out: ms = 0 tries once and returns the bytes
    // sent; ms > 0 retries every kRetrySleepMs until ms passed and returns len
    // when done, else the bytes sent. A mapped error (-1) is returned at once.
    int send(const void* data, unsigned len, unsigned ms);
    // The gather form: buffers that went out whole get length 0 and a buffer
    // that went out in part continues with its remainder.
    int send(iovec* iov, int count, unsigned ms);
    int sendTo(const void* data, unsigned len, const Address& to);
    // -1 unless connected; ms > 0 waits for readability first (-1 when
    // nothing came). The count read, 0 when nothing is there, -1 when the peer
    // closed or the call failed.
    int recv(void* buffer, unsigned size, unsigned ms);
    int recvFrom(void* buffer, unsigned size, Address& from, unsigned ms);
    // Port 0 binds the first free port of kFirstBindPort..kLastBindPort and
    // writes it into address.
    int bind(Address& address);
    int listen();
    // The new descriptor (non-blocking, buffers set, no delay; not wrapped).
    int accept(Address& from, unsigned ms);
    int getSockName(Address& address);

    int getHandle() const { return m_fd; }
    int getSockType() const { return m_type; }
    // The transport marks a wrapped descriptor as the datagram socket it is.
    void setSockType(SOCKET_TYPE type) { m_type = type == SOCKET_TYPE_STREAM ? SOCK_STREAM : SOCK_DGRAM; }
    bool isConnected() const { return m_connected; }
    // Marks a wrapped descriptor that is already connected (an accepted
    // connection, or a connect that completed in the background).
    void markConnected() { m_connected = true; }

private:
    int waitFor(short events, unsigned ms);
    // The error of the last failed call: errno saved by the caller, else the
    // socket's pending error.
    int lastError(int savedErrno);

    int m_fd = -1;
    int m_family;
    int m_type;
    int m_protocol = 0;
    bool m_owns = true;
    bool m_connected = false;
};

}  // namespace NATTraver
}  // namespace Talvo

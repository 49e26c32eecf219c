// Receive side shared by the datagram device sockets (CUdpSocket,
// CMulticastSocket, CBroadcast): a reserve buffer that datagrams are copied
// into and cut from, and, for the sockets that carry protocol blocks, the
// block cutter and the owner's callbacks.
//
// Blocks of the UDP and multicast sockets: an 8-byte prefix (bytes 4-5: the
// sequence index, 0 = not numbered), the 32-byte packet header (extension
// length at header bytes 4-7, so block bytes 12-15), the extension. A block
// whose bytes 4-7 read "QXIP" has no prefix: it is a 32-byte header with its
// length at bytes 16-19, followed by that many bytes. Consumers always get
// the packet from its header on: prefix stripped, "QXIP" blocks as they are.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>

#include "netsdk/transport/TPLayer_Select/TPObject.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace NET_TOOL {
class TPUDPClient;
struct __SF_UDP_SORTQUEUE;
}

namespace NetDeviceBlock {

// Blocks whose header plus extension reach this size are refused.
constexpr uint32_t kMaxBlock = 51200;

struct Cut {
    uint32_t skip = 0;    // bytes of the block in the buffer (prefix included)
    uint32_t packet = 0;  // bytes handed to consumers (header + extension)
    bool qxip = false;
};

// Reads the block at p (avail bytes). 1: complete block in cut; 0: incomplete;
// -1: over-long (the stream cannot be trusted).
int cutBlock(const unsigned char* p, uint32_t avail, Cut& cut);

inline uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Copies `length` bytes of `data` into a buffer and queues it on `socket`:
// its Send result, or -1 when there is no data.
int sendCopy(NET_TOOL::TPUDPClient& socket, char* data, int length);

}  // namespace NetDeviceBlock

// The listener side of a datagram socket: only data matters; the other
// events are taken and ignored (1).
class CDatagramListener : public NET_TOOL::ITPListener {
public:
    int onSendDataAck(long, int, int) override { return 1; }
    int onDisconnect(long, int) override { return 1; }
    int onReconnect(long, int) override { return 1; }
    int onAccept(long, int, const char*, int, int) override { return 1; }
    int onConnect(long, int, const char*, int) { return 1; }
    int onClose(long, int) { return 1; }

protected:
    ~CDatagramListener() = default;
};

// The reserve: datagrams are copied in at m_validBytes, read from
// m_readOffset. The reserve is freed with the socket.
class CDatagramReserve {
public:
    CDatagramReserve(const CDatagramReserve&) = delete;
    CDatagramReserve& operator=(const CDatagramReserve&) = delete;

    // -1 when size is 0, a reserve exists or memory runs out; else 1.
    int CreateRecvBuf(unsigned int size);

protected:
    CDatagramReserve() = default;
    ~CDatagramReserve();

    // Under the buffer lock: puts one datagram at the start of the reserve.
    // One larger than the reserve is dropped, the reserve emptied: false.
    bool loadDatagram(const unsigned char* data, int length);
    // Under the buffer lock: empties the reserve.
    void clearReserve();

    int m_validBytes = 0;
    int m_readOffset = 0;
    unsigned char* m_reserve = nullptr;
    unsigned int m_reserveSize = 0;
    QXTools::CReadWriteMutex m_bufferLock;
};

// A reserve that holds protocol blocks, and the two callbacks that get them.
class CDeviceBlockReceiver : public CDatagramReserve {
public:
    // The first callback gets every block, the second (statistics) too, first.
    void SetCallBack(UdpBlockCallback first, UdpBlockCallback second, void* user);

    // Copying framing: one block copied to out (8-byte prefix first, zeros for
    // a "QXIP" block), its prefixed size as the result, or 0. A block that
    // does not fit in `limit` bytes empties the reserve.
    int GetData(unsigned char* out, int limit);

protected:
    // logModule and logOwner name the socket in the log.
    CDeviceBlockReceiver(const char* logModule, const char* logOwner) : m_logModule(logModule), m_logOwner(logOwner)
    {
    }
    ~CDeviceBlockReceiver() = default;

    // Hands one packet (from its header on) to the callbacks, under the
    // callback lock so that SetCallBack never races a delivery.
    void deliver(unsigned char* packet, int length);
    // Puts a copy of a numbered block (n bytes with its prefix, index not 0)
    // in `queue` and delivers every block that is now in order. reportGaps
    // logs a block that is not the one expected next.
    void deliverOrdered(const unsigned char* block, int n, uint32_t index, NET_TOOL::__SF_UDP_SORTQUEUE& queue,
                        bool reportGaps);

    UdpBlockCallback m_first = nullptr;
    UdpBlockCallback m_second = nullptr;
    void* m_user = nullptr;
    QXTools::CReadWriteMutex m_callbackLock;

private:
    const char* m_logModule;
    const char* m_logOwner;
};

// The signalling link: sends built STUN messages through a UDP socket, builds
// the three messages of the connectivity check and decodes address
// attributes.
//
//   SYN      0x0001, fresh transaction id, ICE-CONTROLLING (own id), SOURCE-ADDRESS (destination)
//   SYN-ACK  0x0101, stored transaction id, ICE-CONTROLLED (own id), SOURCE-ADDRESS (destination)
//   ACK      0x0101, stored transaction id, ICE-CONTROLLED (own id)
//
// The link remembers the transaction ids of the SYNs and SYN-ACKs it sent
// lately, so that an answer is taken only when it carries one of them.
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <deque>

#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Address.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/StunPro/StunMsg.h"

namespace Talvo {
namespace NATTraver {

// The result of a STUN binding.
struct NATInfo {
    char mapAddr[128];  // mapped address text
    int mapPort;        // host order
    uint32_t fd;        // the socket's descriptor
};

// Largest datagram the link sends or the readers take.
constexpr unsigned kStunDatagramSize = 2048;

class CSCLink {
public:
    using TransactionId = std::array<uint8_t, kStunTransactionIdSize>;
    // How many sent transaction ids of each kind are remembered.
    static constexpr size_t kRememberedIds = 512;

    CSCLink();
    virtual ~CSCLink();
    CSCLink(const CSCLink&) = delete;
    CSCLink& operator=(const CSCLink&) = delete;

    // Wraps the descriptor (not owned) for the link's own messages.
    void setSocketFd(int fd);
    // Own identifier := the first 8 bytes of id.
    void setId(const uint8_t* id);
    // Copies len bytes (at most 12) into the stored transaction id.
    void setTransactionId(const uint8_t* bytes, size_t len);

    // Gathers the parts into one zeroed 2048-byte buffer and sends it as one
    // datagram to `to` through socket. The result of sendTo; -1 for a message
    // longer than 2048 bytes or an empty socket.
    int sendToSrv(const iovec* parts, int count, const Address& to, Memory::TSharedPtr<Socket>& socket);
    int sendIceInfo(const iovec* parts, int count, const Address& to, Memory::TSharedPtr<Socket>& socket)
    {
        return sendToSrv(parts, count, to, socket);
    }

    // SYN to `to` through the link's socket; its transaction id goes to
    // idOut (12 bytes, may be null). 0, or -1 when the send failed.
    int sendContrRequest(const Address& to, uint8_t* idOut);
    int sendContrAddrResponse(const Address& to);  // SYN-ACK
    int sendContrResponse(const Address& to);      // ACK

    // True when id is the transaction id of a SYN (or SYN-ACK) the link sent
    // lately.
    bool sentSyn(const uint8_t* id) const;
    bool sentSynAck(const uint8_t* id) const;

    // MAPPED-ADDRESS into the address text and port, and the socket's
    // descriptor. -1 when absent or not a well-formed IPv4 or IPv6 value.
    static int dealMappedAddress(const turn_message& msg, NATInfo& info, const Socket& socket);
    // SOURCE-ADDRESS into an Address (IPv4 only). -1 when absent or malformed.
    static int getLocalAddr(const turn_message& msg, Address& out);

private:
    int sendBuilt(CStunMSG& msg, const Address& to);
    // SYN-ACK (with SOURCE-ADDRESS) or ACK carrying the stored transaction id.
    int sendAnswer(const Address& to, bool withSource, const char* failure);
    static void remember(std::deque<TransactionId>& ids, const uint8_t* id);
    static bool contains(const std::deque<TransactionId>& ids, const uint8_t* id);

    TransactionId m_transactionId{};
    uint8_t m_id[kIceIdSize] = {};
    Memory::TSharedPtr<Socket> m_socket;
    std::deque<TransactionId> m_sentSyn;
    std::deque<TransactionId> m_sentSynAck;
};

}  // namespace NATTraver
}  // namespace Talvo

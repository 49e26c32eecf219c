/*
 * Builds the connectivity-check messages, flattens each into one datagram and sends it through a
 * UDP socket the link doesn't own. setSocketFd, setId and setTransactionId supply what the
 * messages carry, so they come before the send calls. Ids go into two bounded queues before
 * sending, and sentSyn and sentSynAck look them up when an answer is to be matched. The static
 * decoders use no link state.
 */
#include "p2p/nattraver/StunPro/SCLink.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace NATTraver {

CSCLink::CSCLink() = default;
CSCLink::~CSCLink() = default;

void CSCLink::setSocketFd(int fd)
{
    // The wrapper doesn't own fd, so replacing it here or destroying the link leaves the
    // descriptor open.
    m_socket.reset(new Socket(fd, false));
    m_socket->setSockType(SOCKET_TYPE_DGRAM);
}

void CSCLink::setId(const uint8_t* id) { std::memcpy(m_id, id, kIceIdSize); }

void CSCLink::setTransactionId(const uint8_t* bytes, size_t len)
{
    // Fewer than 12 bytes replace only the front of the stored id; the rest keeps its earlier
    // value.
    std::memcpy(m_transactionId.data(), bytes, std::min<size_t>(len, kStunTransactionIdSize));
}

int CSCLink::sendToSrv(const iovec* parts, int count, const Address& to, Memory::TSharedPtr<Socket>& socket)
{
    if (!socket || parts == nullptr) return -1;
    uint8_t buffer[kStunDatagramSize] = {};
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        // Checked before the copy: with 2040 bytes used, a part of 8 still fits and one of 9 makes
        // the whole message fail with nothing sent.
        if (used + parts[i].iov_len > sizeof buffer) return -1;
        std::memcpy(buffer + used, parts[i].iov_base, parts[i].iov_len);
        used += parts[i].iov_len;
    }
    return socket->sendTo(buffer, static_cast<unsigned>(used), to);
}

int CSCLink::sendBuilt(CStunMSG& msg, const Address& to)
{
    const iovec* parts = nullptr;
    int count = 0;
    msg.toIOVec(parts, count);
    if (count == 0) return -1;
    // A result of 0 bytes, such as a would-block, counts as a failure too.
    return sendToSrv(parts, count, to, m_socket) > 0 ? 0 : -1;
}

void CSCLink::remember(std::deque<TransactionId>& ids, const uint8_t* id)
{
    TransactionId t;
    std::memcpy(t.data(), id, t.size());
    ids.push_back(t);
    // Drops the oldest id once a 513th is added, so the queue stays bounded. Repeated ids are
    // stored again and take up a place each.
    if (ids.size() > kRememberedIds) ids.pop_front();
}

bool CSCLink::contains(const std::deque<TransactionId>& ids, const uint8_t* id)
{
    return std::any_of(ids.begin(), ids.end(),
                       [id](const TransactionId& t) { return std::memcmp(t.data(), id, t.size()) == 0; });
}

bool CSCLink::sentSyn(const uint8_t* id) const { return contains(m_sentSyn, id); }
bool CSCLink::sentSynAck(const uint8_t* id) const { return contains(m_sentSynAck, id); }

int CSCLink::sendContrRequest(const Address& to, uint8_t* idOut)
{
    CStunMSG msg;
    if (msg.createBindingRequest() != 0 || msg.addICEControling(m_id, kIceIdSize) != 0 ||
        msg.addSourceAddress(to.sockAddr()) != 0) {
        return -1;
    }
    uint8_t id[kStunTransactionIdSize];
    msg.getMessageId(id);
    // Remembered before the send, so an answer that arrives at once already finds its id. A failed
    // send leaves the id in the queue, and idOut is filled as well.
    remember(m_sentSyn, id);
    if (idOut != nullptr) std::memcpy(idOut, id, sizeof id);
    if (sendBuilt(msg, to) != 0) {
        NAT_LOG(ProxyLogLevelError, "<ICE>CSCLink::sendContrRequest: send error!");
        return -1;
    }
    return 0;
}

int CSCLink::sendAnswer(const Address& to, bool withSource, const char* failure)
{
    CStunMSG msg;
    if (msg.createBindingResponse(m_transactionId.data()) != 0 || msg.addICEControled(m_id, kIceIdSize) != 0 ||
        (withSource && msg.addSourceAddress(to.sockAddr()) != 0)) {
        return -1;
    }
    // Only the SYN-ACK expects an answer, the ACK with the same id; the ACK itself ends the
    // exchange and isn't remembered.
    if (withSource) remember(m_sentSynAck, m_transactionId.data());
    if (sendBuilt(msg, to) != 0) {
        NAT_LOG(ProxyLogLevelError, "%s", failure);
        return -1;
    }
    return 0;
}

int CSCLink::sendContrAddrResponse(const Address& to)
{
    return sendAnswer(to, true, "<ICE>CSCLink::sendContrAddrResponse: send error!");
}

int CSCLink::sendContrResponse(const Address& to)
{
    return sendAnswer(to, false, "<ICE>CSCLink::sendContrResponse: send error!");
}

int CSCLink::dealMappedAddress(const turn_message& msg, NATInfo& info, const Socket& socket)
{
    StunAddress a;
    if (!decodeStunAddress(msg.mapped_addr, a)) return -1;
    // decodeStunAddress has already refused malformed values, so a family other than IPv4 is
    // handled as IPv6.
    const int af = a.family == StunFamilyIPv4 ? AF_INET : AF_INET6;
    if (inet_ntop(af, a.address, info.mapAddr, sizeof info.mapAddr) == nullptr) return -1;
    info.mapPort = a.port;
    info.fd = static_cast<uint32_t>(socket.getHandle());
    return 0;
}

int CSCLink::getLocalAddr(const turn_message& msg, Address& out)
{
    StunAddress a;
    // out is assigned only after both checks, so a failure leaves the caller's address as it was.
    if (!decodeStunAddress(msg.source_addr, a) || a.family != StunFamilyIPv4) return -1;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, a.address, text, sizeof text) == nullptr) return -1;
    out = Address(text, a.port);
    return 0;
}

}  // namespace NATTraver
}  // namespace Talvo

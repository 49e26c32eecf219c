/*
 * Builds STUN messages as a list of parts for a gathered send and parses received datagrams into a
 * view of pointers. Building starts with createMsg, which lays down the header; later additions
 * append parts and keep its length field up to date. Parsing copies nothing: m_view points into
 * the caller's bytes. An object is in one mode at a time, since both createMsg and parseMessage
 * first call release and then set m_borrowed, so starting either drops whatever the object held
 * before.
 */
#include "p2p/nattraver/StunPro/StunMsg.h"

#include <netinet/in.h>

#include <cstring>
#include <new>

#include "p2p/nattraver/Net/NatLog.h"
#include "p2p/nattraver/Net/Random.h"
#include "p2p/nattraver/Net/WireBytes.h"

namespace Talvo {
namespace NATTraver {

namespace {

// Rounds up to a multiple of 4 and leaves multiples alone: 15 gives 16, and 16 stays 16.
constexpr size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

// Bytes 0..254: peers print identifiers as decimal numbers below 255.
constexpr uint32_t kIdByteBound = 255;

}  // namespace

void makeTransactionId(uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(randomBelow(kIdByteBound));
}

uint16_t stunAttrLength(const uint8_t* attr) { return loadBE16(attr + 2); }

// The value holds a byte that is not looked at, then family, port and address. The bytes 00 01 22
// 60 C6 12 01 02 give family 1, port 0x2260 = 8800 and 198.18.1.2. They are copied as they stand,
// so the result of an XOR attribute is still masked. A null attr returns before out is touched;
// the other refusals come after out was reset, though family may already be filled in.
bool decodeStunAddress(const uint8_t* attr, StunAddress& out)
{
    if (attr == nullptr) return false;
    const unsigned len = stunAttrLength(attr);
    out = StunAddress();
    if (len != kStunAddrIPv4Length && len != kStunAddrIPv6Length) return false;
    const uint8_t* v = stunAttrValue(attr);
    out.family = v[1];
    // Family and length have to agree: family 1 with a 20-byte value passes the length check above
    // but matches neither branch.
    if (out.family == StunFamilyIPv4 && len == kStunAddrIPv4Length) {
        out.port = loadBE16(v + 2);
        std::memcpy(out.address, v + 4, 4);
        return true;
    }
    if (out.family == StunFamilyIPv6 && len == kStunAddrIPv6Length) {
        out.port = loadBE16(v + 2);
        std::memcpy(out.address, v + 4, 16);
        return true;
    }
    return false;
}

CStunMSG::CStunMSG() = default;

CStunMSG::~CStunMSG() { release(); }

int CStunMSG::release()
{
    // The parts and a built message's view point into m_owned, so all of them are dropped together
    // and no pointer outlives its bytes. m_borrowed is left to the method that starts the next
    // message.
    m_owned.clear();
    m_parts.clear();
    m_view = turn_message();
    m_peerOverflow = false;
    return 0;
}

// Null before createMsg and again after release or parseMessage; this is how addContentToIOVec
// notices that there is no message to append to.
uint8_t* CStunMSG::header() { return m_owned.empty() ? nullptr : m_owned.front().data(); }

int CStunMSG::createMsg(uint16_t type)
{
    release();
    m_borrowed = false;
    try {
        m_owned.emplace_back(kStunHeaderSize, 0);
    } catch (const std::bad_alloc&) {
        NAT_LOG(ProxyLogLevelError, "<TURN>create msg fail!!");
        return -1;
    }
    uint8_t* h = header();
    storeBE16(h, type);
    // The length field leaves out the header itself, so a message without attributes carries 0.
    storeBE16(h + 2, 0);
    storeBE32(h + 4, kStunMagicCookie);
    makeTransactionId(h + 8, kStunTransactionIdSize);
    m_parts.push_back(iovec{h, kStunHeaderSize});
    m_view.msg = h;
    return 0;
}

int CStunMSG::createBindingResponse(const uint8_t* transactionId)
{
    if (createMsg(StunBindingResponse) != 0) return -1;
    // Replaces the random id drawn by createMsg: the requester recognises its answer by the id it
    // sent.
    std::memcpy(header() + 8, transactionId, kStunTransactionIdSize);
    return 0;
}

int CStunMSG::addContentToIOVec(const void* part, size_t size, bool notCounted)
{
    uint8_t* h = header();
    // The header is one of the parts, so at most kStunMaxParts - 1 parts can follow it.
    if (h == nullptr || m_parts.size() >= kStunMaxParts) return -1;
    try {
        const uint8_t* p = static_cast<const uint8_t*>(part);
        // The bytes are copied, so the caller may free its buffer at once; addAttribute relies on
        // this with its local vector.
        m_owned.emplace_back(p, p + size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // This pointer stays good when m_owned grows: the inner vectors are moved, and a moved vector
    // keeps its heap block. The same holds for the header address kept in m_view.msg.
    m_parts.push_back(iovec{m_owned.back().data(), size});
    if (!notCounted) storeBE16(h + 2, static_cast<uint16_t>(loadBE16(h + 2) + size));
    return 0;
}

// The attribute's own length field holds the unpadded size, while the message length grows by
// header plus padded value. A 15-byte text stores 15 here but adds 4 + 16 = 20 to the message,
// which then measures 40 bytes with its header. The vector starts zeroed, which supplies the
// padding.
int CStunMSG::addAttribute(uint16_t type, const void* value, size_t len)
{
    std::vector<uint8_t> attr(kStunAttrHeaderSize + pad4(len), 0);
    storeBE16(attr.data(), type);
    storeBE16(attr.data() + 2, static_cast<uint16_t>(len));
    if (len > 0) std::memcpy(attr.data() + kStunAttrHeaderSize, value, len);
    return addContentToIOVec(attr.data(), attr.size());
}

int CStunMSG::createAddress(uint16_t type, const sockaddr* addr)
{
    if (addr == nullptr) return -1;
    // Zeroed so that the first byte, which is not set below, goes out as 0.
    uint8_t value[kStunAddrIPv6Length] = {};
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        value[1] = StunFamilyIPv4;
        std::memcpy(value + 2, &in->sin_port, 2);  // already network order
        std::memcpy(value + 4, &in->sin_addr, 4);
        return addAttribute(type, value, kStunAddrIPv4Length);
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return -1;
        value[1] = StunFamilyIPv6;
        std::memcpy(value + 2, &in6->sin6_port, 2);
        std::memcpy(value + 4, &in6->sin6_addr, 16);
        return addAttribute(type, value, kStunAddrIPv6Length);
    }
    return -1;
}

int CStunMSG::addSoftware(const char* text, size_t len)
{
    if (text == nullptr || len > kStunMaxSoftware) return -1;
    return addAttribute(StunAttrSoftware, text, len);
}

int CStunMSG::addICEControling(const uint8_t* id, size_t len)
{
    if (id == nullptr) return -1;
    return addAttribute(StunAttrIceControlling, id, len);
}

int CStunMSG::addICEControled(const uint8_t* id, size_t len)
{
    if (id == nullptr) return -1;
    return addAttribute(StunAttrIceControlled, id, len);
}

int CStunMSG::toIOVec(const iovec*& parts, int& count) const
{
    if (m_parts.empty() || m_borrowed) {
        NAT_LOG(ProxyLogLevelError, "<TURN>to iovec error! can't find msg header!");
        parts = nullptr;
        count = 0;
        return 0;
    }
    parts = m_parts.data();
    count = static_cast<int>(m_parts.size());
    return 0;
}

std::vector<uint8_t> CStunMSG::serialize() const
{
    std::vector<uint8_t> out;
    if (m_borrowed) return out;
    for (const iovec& part : m_parts) {
        const uint8_t* p = static_cast<const uint8_t*>(part.iov_base);
        out.insert(out.end(), p, p + part.iov_len);
    }
    return out;
}

// A repeated attribute overwrites the earlier position, so the last one wins. XOR-PEER-ADDRESS
// differs: the first five are kept in order of arrival, and a sixth only sets m_peerOverflow.
void CStunMSG::record(uint16_t type, const uint8_t* attr)
{
    turn_message& v = m_view;
    switch (type) {
        case StunAttrMappedAddress: v.mapped_addr = attr; break;
        case StunAttrResponseAddress: v.response_addr = attr; break;
        case StunAttrSourceAddress: v.source_addr = attr; break;
        case StunAttrChangedAddress: v.changed_addr = attr; break;
        case StunAttrUsername: v.username = attr; break;
        case StunAttrMessageIntegrity: v.message_integrity = attr; break;
        case StunAttrErrorCode: v.error_code = attr; break;
        case StunAttrUnknownAttributes: v.unknown_attributes = attr; break;
        case StunAttrChannelNumber: v.channel_number = attr; break;
        case StunAttrLifetime: v.lifetime = attr; break;
        case StunAttrXorPeerAddress: {
            bool placed = false;
            for (auto& slot : v.peer_addr) {
                if (slot == nullptr) {
                    slot = attr;
                    placed = true;
                    break;
                }
            }
            if (!placed) m_peerOverflow = true;
            break;
        }
        case StunAttrData: v.data = attr; break;
        case StunAttrRealm: v.realm = attr; break;
        case StunAttrNonce: v.nonce = attr; break;
        case StunAttrXorRelayedAddress: v.relayed_addr = attr; break;
        case StunAttrRequestedAddressFamily: v.requested_addr_family = attr; break;
        case StunAttrEvenPort: v.even_port = attr; break;
        case StunAttrRequestedTransport: v.requested_transport = attr; break;
        case StunAttrDontFragment: v.dont_fragment = attr; break;
        case StunAttrXorMappedAddress: v.xor_mapped_addr = attr; break;
        case StunAttrReservationToken: v.reservation_token = attr; break;
        case StunAttrConnectionId: v.connection_id = attr; break;
        case StunAttrSoftware: v.software = attr; break;
        case StunAttrAlternateServer: v.alternate_server = attr; break;
        case StunAttrFingerprint: v.fingerprint = attr; break;
        case StunAttrIceControlled: v.ice_controlled = attr; break;
        case StunAttrIceControlling: v.ice_controlling = attr; break;
        default: break;  // not recorded
    }
}

// Walks the attributes by their length fields and records where each one starts. A header with no
// attributes is accepted. After a refusal the view is empty, yet the object still counts as
// borrowed.
int CStunMSG::parseMessage(const uint8_t* buffer, size_t len)
{
    release();
    m_borrowed = true;
    if (buffer == nullptr || len < kStunHeaderSize) {
        NAT_LOG(ProxyLogLevelDebug, "stun parse: %zu bytes are shorter than a header", len);
        return -1;
    }
    const size_t bodyLen = loadBE16(buffer + 2);
    // Only a declared length beyond the datagram is refused; extra bytes after the declared end
    // are tolerated and not looked at.
    if (bodyLen + kStunHeaderSize > len) {
        NAT_LOG(ProxyLogLevelDebug, "stun parse: length %zu exceeds the datagram", bodyLen);
        return -1;
    }
    if (bodyLen % 4 != 0) {
        NAT_LOG(ProxyLogLevelDebug, "stun parse: length %zu is not a multiple of 4", bodyLen);
        return -1;
    }
    // The cookie and the type's two top bits are checked too: the channel's
    // socket also carries the stream's datagrams, and without them any
    // datagram of the right length was taken for a STUN message.
    if (loadBE32(buffer + 4) != kStunMagicCookie || (buffer[0] & 0xC0) != 0) {
        NAT_LOG(ProxyLogLevelDebug, "stun parse: not a STUN header");
        return -1;
    }
    m_view.msg = buffer;
    const uint8_t* p = buffer + kStunHeaderSize;
    // Stays a multiple of 4 throughout, because bodyLen is one and each step is too. An attribute
    // whose value fits therefore has room for its padding as well.
    size_t remaining = bodyLen;
    bool integritySeen = false;
    while (remaining >= kStunAttrHeaderSize) {
        const uint16_t type = loadBE16(p);
        const size_t valueLen = loadBE16(p + 2);
        // Distance to the next attribute: a value of 5 bytes takes 4 + 8 = 12.
        const size_t step = kStunAttrHeaderSize + pad4(valueLen);
        // An attribute whose value runs past the message refuses the whole
        // message (recorded, it was read past the datagram).
        if (kStunAttrHeaderSize + valueLen > remaining) {
            NAT_LOG(ProxyLogLevelDebug, "stun parse: attribute 0x%04x runs past the message", type);
            m_view = turn_message();
            return -1;
        }
        // MESSAGE-INTEGRITY does not cover what follows it, so only a FINGERPRINT directly after
        // it is still recorded. The bounds check above comes first, so an overrunning attribute in
        // this place still refuses the message.
        if (integritySeen && type != StunAttrFingerprint) break;
        record(type, p);
        // FINGERPRINT closes the message; later bytes are neither recorded nor checked.
        if (type == StunAttrFingerprint) break;
        if (type == StunAttrMessageIntegrity) integritySeen = true;
        // Stops before p would move to the end of the body, where there is no attribute header
        // left to read.
        if (step >= remaining) break;
        p += step;
        remaining -= step;
    }
    return 0;
}

uint16_t CStunMSG::getRawType() const { return m_view.msg == nullptr ? 0 : loadBE16(m_view.msg); }

// The mask clears the class bits 0x0100 and 0x0010, so request 0x0001 and response 0x0101 both
// give 1. Use getRawType to tell them apart.
uint16_t CStunMSG::getMessageType() const { return getRawType() & kStunMethodMask; }

// Needs room for 12 bytes at out, which stays untouched on failure.
int CStunMSG::getMessageId(uint8_t* out) const
{
    if (m_view.msg == nullptr) {
        NAT_LOG(ProxyLogLevelError, "CStunMSG::getMessageId msg is NULL!");
        return -1;
    }
    std::memcpy(out, m_view.msg + 8, kStunTransactionIdSize);
    return 0;
}

}  // namespace NATTraver
}  // namespace Talvo

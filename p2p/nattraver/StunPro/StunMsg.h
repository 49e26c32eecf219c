// STUN messages in the layout of RFC 5389 (magic cookie 0x2112A442), with the
// attribute types of RFC 3489 (SOURCE-ADDRESS), RFC 5389, TURN and ICE.
//
// A built message is a list of parts (header first) ready for a gathered
// send. A parsed message is a view into the caller's buffer: one position per
// recorded attribute type, each pointing at the attribute's 4-byte type and
// length header (null when absent).
//
// Wire (big-endian): type (2), length of the attributes (2), cookie (4),
// transaction id (12), then attributes: type (2), value length (2), value,
// zero padding to a multiple of 4.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Talvo {
namespace NATTraver {

constexpr uint32_t kStunMagicCookie = 0x2112A442;
constexpr unsigned kStunHeaderSize = 20;
constexpr unsigned kStunTransactionIdSize = 12;
constexpr unsigned kStunAttrHeaderSize = 4;
constexpr unsigned kStunMaxParts = 256;
// Longest SOFTWARE text.
constexpr unsigned kStunMaxSoftware = 763;
// Size of the peers' identifiers carried in ICE-CONTROLLING / ICE-CONTROLLED.
constexpr unsigned kIceIdSize = 8;

enum StunMessageType : uint16_t {
    StunBindingRequest = 0x0001,
    StunBindingResponse = 0x0101,
};

// The method with the class bits and the two top bits masked out.
constexpr uint16_t kStunMethodMask = 0x3EEF;
constexpr uint16_t kStunMethodBinding = 1;

enum StunAttrType : uint16_t {
    StunAttrMappedAddress = 0x0001,
    StunAttrResponseAddress = 0x0002,
    StunAttrSourceAddress = 0x0004,
    StunAttrChangedAddress = 0x0005,
    StunAttrUsername = 0x0006,
    StunAttrMessageIntegrity = 0x0008,
    StunAttrErrorCode = 0x0009,
    StunAttrUnknownAttributes = 0x000A,
    StunAttrChannelNumber = 0x000C,
    StunAttrLifetime = 0x000D,
    StunAttrXorPeerAddress = 0x0012,
    StunAttrData = 0x0013,
    StunAttrRealm = 0x0014,
    StunAttrNonce = 0x0015,
    StunAttrXorRelayedAddress = 0x0016,
    StunAttrRequestedAddressFamily = 0x0017,
    StunAttrEvenPort = 0x0018,
    StunAttrRequestedTransport = 0x0019,
    StunAttrDontFragment = 0x001A,
    StunAttrXorMappedAddress = 0x0020,
    StunAttrReservationToken = 0x0022,
    StunAttrConnectionId = 0x002A,
    StunAttrSoftware = 0x8022,
    StunAttrAlternateServer = 0x8023,
    StunAttrFingerprint = 0x8028,
    StunAttrIceControlled = 0x8029,
    StunAttrIceControlling = 0x802A,
};

// Address families of the address attributes.
enum StunAddressFamily : uint8_t {
    StunFamilyIPv4 = 1,
    StunFamilyIPv6 = 2,
};
// Value lengths of the address attributes by family.
constexpr unsigned kStunAddrIPv4Length = 8;
constexpr unsigned kStunAddrIPv6Length = 20;

constexpr unsigned kStunMaxXorPeerAddresses = 5;

// The parsed view; every pointer is null when the attribute is absent and
// otherwise points at the attribute's type field.
struct turn_message {
    const uint8_t* msg = nullptr;  // the 20-byte header
    const uint8_t* mapped_addr = nullptr;
    const uint8_t* response_addr = nullptr;
    const uint8_t* source_addr = nullptr;
    const uint8_t* changed_addr = nullptr;
    const uint8_t* username = nullptr;
    const uint8_t* message_integrity = nullptr;
    const uint8_t* error_code = nullptr;
    const uint8_t* unknown_attributes = nullptr;
    const uint8_t* channel_number = nullptr;
    const uint8_t* lifetime = nullptr;
    const uint8_t* peer_addr[kStunMaxXorPeerAddresses] = {};
    const uint8_t* data = nullptr;
    const uint8_t* realm = nullptr;
    const uint8_t* nonce = nullptr;
    const uint8_t* relayed_addr = nullptr;
    const uint8_t* requested_addr_family = nullptr;
    const uint8_t* even_port = nullptr;
    const uint8_t* requested_transport = nullptr;
    const uint8_t* dont_fragment = nullptr;
    const uint8_t* xor_mapped_addr = nullptr;
    const uint8_t* reservation_token = nullptr;
    const uint8_t* connection_id = nullptr;
    const uint8_t* software = nullptr;
    const uint8_t* alternate_server = nullptr;
    const uint8_t* fingerprint = nullptr;
    const uint8_t* ice_controlled = nullptr;
    const uint8_t* ice_controlling = nullptr;
};

// The value length of the attribute at attr (its type field).
uint16_t stunAttrLength(const uint8_t* attr);
// The attribute's value (4 bytes after its type field).
inline const uint8_t* stunAttrValue(const uint8_t* attr) { return attr + kStunAttrHeaderSize; }

// A decoded address attribute value.
struct StunAddress {
    uint8_t family = 0;    // StunAddressFamily
    uint16_t port = 0;     // host order
    uint8_t address[16] = {};
};
// Decodes the address attribute at attr: family 1 needs a value of exactly 8
// bytes, family 2 exactly 20. False for any other family or length.
bool decodeStunAddress(const uint8_t* attr, StunAddress& out);

class CStunMSG {
public:
    CStunMSG();
    ~CStunMSG();
    CStunMSG(const CStunMSG&) = delete;
    CStunMSG& operator=(const CStunMSG&) = delete;

    // Frees a built message's parts and clears the view. 0 (also for a
    // parsed message, which owns nothing).
    int release();

    // A 20-byte header part of length 0 with the cookie and a fresh random
    // transaction id (12 bytes, each 0 to 254). 0, or -1 when memory runs out.
    int createMsg(uint16_t type);
    int createBindingRequest() { return createMsg(StunBindingRequest); }
    // Header 0x0101 carrying the given 12-byte transaction id.
    int createBindingResponse(const uint8_t* transactionId);

    // Appends a part; unless notCounted, its size is added to the header's
    // length field. -1 when there is no header or the part list is full.
    int addContentToIOVec(const void* part, size_t size, bool notCounted = false);
    // An address attribute of the given type from an IPv4 or IPv6 socket
    // address; -1 for another family and for an IPv4-mapped IPv6 address.
    int createAddress(uint16_t type, const sockaddr* addr);
    int addSourceAddress(const sockaddr* addr) { return createAddress(StunAttrSourceAddress, addr); }
    // SOFTWARE: the length field holds len, the value is zero-padded. -1 when
    // len exceeds kStunMaxSoftware.
    int addSoftware(const char* text, size_t len);
    int addICEControling(const uint8_t* id, size_t len);
    int addICEControled(const uint8_t* id, size_t len);

    // The built parts (header first); 0 and the parts, or -1 when there is no
    // header (logged).
    int toIOVec(const iovec*& parts, int& count) const;
    // All parts joined into one buffer (empty when there is no header).
    std::vector<uint8_t> serialize() const;

    // Parses a received datagram in place (the buffer must outlive the view).
    // 0 when accepted, -1 when refused: shorter than a header, a length that
    // is not a multiple of 4 or that exceeds the datagram, a cookie other than
    // 0x2112A442, a type with either top bit set, or an attribute whose value
    // runs past the declared length.
    int parseMessage(const uint8_t* buffer, size_t len);

    const turn_message& getMessage() const { return m_view; }
    // The raw type field (0 without a header).
    uint16_t getRawType() const;
    // The method: type AND 0x3EEF (1 for Binding requests and responses).
    uint16_t getMessageType() const;
    // Copies the 12-byte transaction id; -1 when there is no header.
    int getMessageId(uint8_t* out) const;

    bool borrowed() const { return m_borrowed; }
    bool peerAddressOverflow() const { return m_peerOverflow; }

private:
    int addAttribute(uint16_t type, const void* value, size_t len);
    void record(uint16_t type, const uint8_t* attr);
    uint8_t* header();

    bool m_borrowed = false;
    bool m_peerOverflow = false;
    turn_message m_view;
    std::vector<std::vector<uint8_t>> m_owned;  // built parts' bytes, header first
    std::vector<iovec> m_parts;
};

// Fills out with n transaction-id bytes, each 0 to 254.
void makeTransactionId(uint8_t* out, size_t n);

}  // namespace NATTraver
}  // namespace Talvo

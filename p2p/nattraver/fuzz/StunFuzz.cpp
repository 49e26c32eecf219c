/*
 * Runs one input through the parser and then through the code that reads its view, aborting when a
 * recorded attribute leaves the message body. Refused inputs end early and count as normal
 * results.
 */
#include "p2p/nattraver/fuzz/StunFuzz.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/nattraver/StunPro/SCLink.h"
#include "p2p/nattraver/StunPro/StunMsg.h"

using namespace Talvo::NATTraver;

namespace {

// Aborts unless the attribute (header and value) lies in [begin, end).
void checkInside(const uint8_t* attr, const uint8_t* begin, const uint8_t* end)
{
    if (attr == nullptr) return;
    // The 4-byte header must be proven inside first, because the next line reads the length from
    // it.
    if (attr < begin || attr + kStunAttrHeaderSize > end) std::abort();
    if (stunAttrValue(attr) + stunAttrLength(attr) > end) std::abort();
    StunAddress a;
    // Run on every attribute whatever its type, to exercise the decoder's length and family
    // checks; the result is not used.
    decodeStunAddress(attr, a);
}

}  // namespace

int StunParseFuzzOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the datagram is caught.
    std::vector<uint8_t> copy(data, data + size);
    CStunMSG msg;
    if (msg.parseMessage(copy.data(), copy.size()) != 0) return 0;
    const turn_message& v = msg.getMessage();
    const uint8_t* begin = copy.data() + kStunHeaderSize;
    // Taken from the declared length, which may be shorter than the input, so this bound is
    // tighter than the end of the copy.
    const uint8_t* end = begin + loadBE16(copy.data() + 2);
    // Lists each attribute pointer of turn_message by hand; a field added there needs an entry
    // here to be checked.
    for (const uint8_t* attr :
         {v.mapped_addr, v.response_addr, v.source_addr, v.changed_addr, v.username, v.message_integrity, v.error_code,
          v.unknown_attributes, v.channel_number, v.lifetime, v.peer_addr[0], v.peer_addr[1], v.peer_addr[2],
          v.peer_addr[3], v.peer_addr[4], v.data, v.realm, v.nonce, v.relayed_addr, v.requested_addr_family,
          v.even_port, v.requested_transport, v.dont_fragment, v.xor_mapped_addr, v.reservation_token,
          v.connection_id, v.software, v.alternate_server, v.fingerprint, v.ice_controlled, v.ice_controlling}) {
        checkInside(attr, begin, end);
    }
    NATInfo info{};
    Socket socket(SockFamilyIPv4, SOCKET_TYPE_DGRAM);
    CSCLink::dealMappedAddress(v, info, socket);
    Address source;
    CSCLink::getLocalAddr(v, source);
    uint8_t id[kStunTransactionIdSize];
    msg.getMessageId(id);
    return 0;
}

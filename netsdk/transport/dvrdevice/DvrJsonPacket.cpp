/*
 * Builds the packets that carry requests to a device and hands them to the send queue. JSON
 * messages and new-style configuration texts are cut into fragments, each behind its own header;
 * the device's fragment lock is held for the whole message so that the pieces of two messages
 * never mix. The numbered query and setup calls fit one packet each and go out without that lock
 * or a retry. Results differ: sendJsonPacket_dvr2 reports failure as a negative number, while the
 * other senders use 1 for success.
 */
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice/dvrpacket_dvr2";

using DvrPacket::SetU16;
using DvrPacket::SetU32;

// Writes one fragment; a full send queue (-3) is waited out in 10 ms steps
// for at most kQueueWaitMs and the same fragment offered again.
int writeFragment(CDvrDevice* device, const unsigned char* packet, int length)
{
    // Counts the sleeps asked for, not the time on a clock, so the real wait can be somewhat
    // longer.
    unsigned waited = 0;
    for (;;) {
        int r = sendcammand_dvr2(device, packet, length);
        // Errors other than -3 return at once. When the limit is reached, -3 itself goes back and
        // callers treat it as a failure. With a limit of 50 ms the fragment would be offered six
        // times, with five sleeps between.
        if (r != -3 || waited >= DvrJsonPacket::kQueueWaitMs) return r;
        // The caller holds the fragment lock during this sleep, so other fragmented messages to
        // the same device wait as well.
        usleep(10000);
        waited += 10;
    }
}

// Expects a zeroed packet and fills bytes 8 to 13 and byte 16. Only the low byte of the type is
// kept, and for some types the callers overwrite the command or type byte afterwards.
void putConfig(unsigned char* packet, uint8_t command, int type)
{
    packet[0] = command;
    std::memcpy(packet + 8, "config", 6);
    packet[16] = static_cast<unsigned char>(type);
}

// Tries once: a full queue, which writeFragment would wait out, counts as a failure here.
bool sendWhole(CDvrDevice* device, const unsigned char* packet, std::size_t length)
{
    return sendcammand_dvr2(device, packet, static_cast<int>(length)) >= 0;
}

// The client's MAC address (device information 49) as twelve hex digits.
std::string macText(CDvrDevice* device)
{
    // Zeroed first, so that an address that is not filled in reads as twelve zeros and not as
    // stray stack bytes.
    unsigned char mac[6] = {};
    device->device_get_info(DeviceInfo::MacAddress, mac);
    // Twelve digits and the terminating NUL.
    char text[13];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace

// Returns the send result of the last fragment, or a negative number as soon as something fails.
// Fragments sent before a failure are not taken back.
int sendJsonPacket_dvr2(CDvrDevice* device, ChannelKind kind, uint32_t requestId, const char* json, int jsonLength,
                        const unsigned char* attachment, int attachmentLength, int extraId)
{
    if (device == nullptr || jsonLength < 0 || attachmentLength < 0 || (json == nullptr && jsonLength > 0) ||
        (attachment == nullptr && attachmentLength > 0)) {
        return -1;
    }
    // Allocated before the lock is taken, so that a slow or failed allocation does not hold up
    // other senders.
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(DvrJsonPacket::kBufferSize);
    } catch (const std::bad_alloc&) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "Failed to malloc memory, size: %d", 32768);
        return -1;
    }
    // The extra id needs protocol version 6 or later; for older devices it is dropped without an
    // error. A negative id means that there is none.
    const bool extra = device->ProtocolVersion() >= 6 && extraId >= 0;
    // Only the low 24 bits travel: 0x1234567 is sent as 0x234567.
    const uint32_t extraValue = static_cast<uint32_t>(extraId) & 0xFFFFFF;
    // Counting the NUL makes the total at least 1, so even an empty text sends one fragment and
    // the result comes from a real send.
    const uint64_t jsonPart = static_cast<uint64_t>(jsonLength) + 1;  // the text and its NUL
    const uint64_t total = jsonPart + static_cast<uint64_t>(attachmentLength);
    if (total > 0xFFFFFFFFu) return -1;
    // The four bytes of the extra id are taken from the payload and added to the header, so a full
    // fragment has the same size with or without it.
    const std::size_t payload = DvrJsonPacket::kFragmentPayload - (extra ? 4 : 0);
    const std::size_t header = DvrPacket::kHeaderSize + (extra ? 4 : 0);
    const uint8_t command = kind == ChannelKind::JsonCallEx65 ? DvrPacket::Cmd::JsonKind65 : DvrPacket::Cmd::Json;
    const uint32_t word8 = (static_cast<uint32_t>(kind) & 0xFF) | (requestId << 8);

    // Held until the last fragment is out. The loop's early return releases it too.
    std::lock_guard<std::mutex> lock(device->FragmentSendLock());
    int result = -1;
    // Wraps after 255, so the 257th fragment carries index 0 again. The loop is driven by pos and
    // does not depend on the index.
    uint8_t index = 0;
    for (uint64_t pos = 0; pos < total; ++index) {
        unsigned char* p = buffer.data();
        // Clears what the previous fragment left in the buffer, so that header bytes not set below
        // are zero.
        std::memset(p, 0, DvrJsonPacket::kBufferSize);
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(payload, total - pos));
        p[0] = command;
        // Length of this fragment only, with the extra id's four bytes counted as payload.
        SetU32(p + 4, static_cast<uint32_t>(n + (extra ? 4 : 0)));
        SetU32(p + 8, word8);
        p[14] = extra ? 1 : 0;
        p[15] = index;
        // Offsets 16 and 20 describe the whole message and are the same in each fragment; the JSON
        // length includes the NUL.
        SetU32(p + 16, static_cast<uint32_t>(jsonPart));
        SetU32(p + 20, static_cast<uint32_t>(attachmentLength));
        SetU32(p + 24, device->SessionId());
        if (extra) SetU32(p + 32, extraValue);
        // The message is the text, its NUL, then the attachment; a fragment
        // may take its head from one and its tail from the other.
        for (std::size_t i = 0; i < n;) {
            // Position in the whole message, which selects the source. With 5 bytes of text and a
            // 10-byte attachment, positions 0 to 4 are text, 5 is the NUL and 6 to 15 are
            // attachment bytes 0 to 9.
            const uint64_t at = pos + i;
            if (at < static_cast<uint64_t>(jsonLength)) {
                std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n - i, jsonLength - at));
                std::memcpy(p + header + i, json + at, k);
                i += k;
            } else if (at == static_cast<uint64_t>(jsonLength)) {
                p[header + i] = 0;  // the terminating NUL, whatever the caller's buffer holds
                ++i;
            } else {
                const uint64_t b = at - jsonPart;
                std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n - i, attachmentLength - b));
                std::memcpy(p + header + i, attachment + b, k);
                i += k;
            }
        }
        // Only the header and the bytes filled in are sent, not the rest of the buffer.
        result = writeFragment(device, p, static_cast<int>(header + n));
        // The rest of the message is not sent: the receiver would only put
        // together a broken message.
        if (result < 0) return result;
        pos += n;
    }
    return result;
}

int sendJsonPacket_comm(CDvrDevice* device, ChannelKind kind, uint32_t requestId, const char* json, int jsonLength,
                        const unsigned char* attachment, int attachmentLength, int extraId)
{
    return sendJsonPacket_dvr2(device, kind, requestId, json, jsonLength, attachment, attachmentLength, extraId) >= 0
               ? 1
               : 0;
}

// Returns 1 when all the text was sent, 0 for a null device, a null or empty text or a failed
// send, and -1 when the buffer cannot be allocated. The terminating NUL is not sent.
int sendNewConfigPacket_dvr2(CDvrDevice* device, uint32_t channelId, const char* text)
{
    if (device == nullptr || text == nullptr) return 0;
    const std::size_t total = std::strlen(text);
    if (total < 1) return 0;
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(DvrJsonPacket::kBufferSize);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(device->FragmentSendLock());
    // Unlike in a JSON packet, byte 15 is not an index here: it is 1 in every fragment of a split
    // text, including the last, and 0 when the text fits one packet. The index is the 16-bit value
    // at offset 20.
    const bool several = total > DvrJsonPacket::kFragmentPayload;
    uint16_t index = 0;
    for (std::size_t pos = 0; pos < total; ++index) {
        unsigned char* p = buffer.data();
        std::memset(p, 0, DvrJsonPacket::kBufferSize);
        const std::size_t n = std::min(DvrJsonPacket::kFragmentPayload, total - pos);
        p[0] = DvrPacket::Cmd::NewConfig;
        // Offset 4 has the length of this fragment, offset 16 that of the whole text.
        SetU32(p + 4, static_cast<uint32_t>(n));
        SetU32(p + 8, channelId);
        p[15] = several ? 1 : 0;
        SetU32(p + 16, static_cast<uint32_t>(total));
        SetU16(p + 20, index);
        std::memcpy(p + 32, text + pos, n);
        if (writeFragment(device, p, static_cast<int>(32 + n)) < 0) return 0;
        pos += n;
    }
    return 1;
}

// Turns the -1 for lack of memory into 0, so callers see only 1 or 0.
int sendNewConfigPacket_comm(CDvrDevice* device, uint32_t channelId, const char* text)
{
    return sendNewConfigPacket_dvr2(device, channelId, text) == 1 ? 1 : 0;
}

// The type decides where the parameter goes in the header and whether a body follows. Types
// without a case of their own send the plain header and ignore the parameter, except those from
// 250 to 275.
int sendQueryConfig_dvr2(CDvrDevice* device, int t, int p)
{
    if (device == nullptr) return 0;
    // Room for the 32-byte header and 1024 bytes of text; the snprintf calls below are bounded by
    // that rest.
    unsigned char packet[1056] = {};
    std::size_t length = 32;
    putConfig(packet, DvrPacket::Cmd::QueryConfig, t);
    const auto low = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
    switch (t) {
    case 0: case 1: case 2: case 26: case 36: case 39: case 129: case 134: case 135: case 154:
        packet[24] = low(p);
        break;
    case 30: packet[18] = low(p); break;
    case 34: case 59: case 190: packet[17] = low(p); break;
    case 10: packet[0] = DvrPacket::Cmd::QueryChannelName; break;
    case 125:
        // Two numbers share the parameter: 0x20005 puts 2 into byte 24 and 5 into byte 25.
        packet[24] = low(p >> 16);
        packet[25] = low(p);
        break;
    case 131:
        // Values up to 1 travel as a single byte. Above that the upper half is an index sent as
        // text: 0x20001 gives "iEthIndex:2", 11 characters and a NUL, so the length field is 12
        // and the packet 44 bytes.
        if (p <= 1) {
            packet[24] = low(p);
        } else {
            packet[24] = 1;
            int n = std::snprintf(reinterpret_cast<char*>(packet + 32), sizeof packet - 32, "iEthIndex:%d", p >> 16);
            SetU32(packet + 4, static_cast<uint32_t>(n + 1));
            length = 32 + static_cast<std::size_t>(n) + 1;
        }
        break;
    case 158: {
        int n = std::snprintf(reinterpret_cast<char*>(packet + 32), sizeof packet - 32, "ClientMac:%s\r\n",
                              macText(device).c_str());
        // No NUL is counted here, unlike for type 131: the text has 24 characters, so the packet
        // is 56 bytes long.
        SetU32(packet + 4, static_cast<uint32_t>(n));
        length = 32 + static_cast<std::size_t>(n);
        break;
    }
    case 210:
        // This command has its own layout, so the "config" mark and the type byte are wiped. The
        // parameter follows with its high byte first: 0x0102 becomes 1 and 2.
        std::memset(packet, 0, 32);
        packet[0] = DvrPacket::Cmd::QueryConfig210;
        packet[8] = low(p >> 8);
        packet[9] = low(p);
        break;
    case 248:
        // For a positive parameter the upper half is sent as a 4-byte body: 0x30000 sends 3.
        // Otherwise only the low byte goes into the header.
        if (p > 0) {
            packet[24] = 1;
            SetU32(packet + 4, 4);
            SetU32(packet + 32, static_cast<uint32_t>(p >> 16));
            length = 36;
        } else {
            packet[24] = low(p);
        }
        break;
    default:
        // These 26 types share type byte 124 and are told apart by byte 24, which counts from 1:
        // type 253 is sent as 4.
        if (t >= 250 && t <= 275) {
            packet[16] = 124;
            packet[24] = static_cast<unsigned char>(t - 250 + 1);
            packet[25] = low(p);
        }
        break;
    }
    return sendWhole(device, packet, length) ? 1 : 0;
}

// Places the parameter much as sendQueryConfig_dvr2 does and appends the caller's block as the
// body. Returns 1 when the packet was sent and 0 otherwise. Type 158 sends a text made from the
// block instead of the block itself.
int sendSetupConfig_dvr2(CDvrDevice* device, int t, int p, const unsigned char* block, int blockLength)
{
    if (device == nullptr || blockLength < 0 || (block == nullptr && blockLength > 0)) return 0;
    const auto low = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
    if (t == 158) {
        // The block's first byte and second word are read: a shorter block
        // would be read past its end.
        if (block == nullptr || blockLength < 8) return 0;
        unsigned char packet[1056] = {};
        putConfig(packet, DvrPacket::Cmd::SetupConfig, 158);
        int n = std::snprintf(reinterpret_cast<char*>(packet + 32), sizeof packet - 32,
                              "Enable:%s\r\nMaxRecordTime:%d\r\nClientMac:%s\r\n", block[0] != 0 ? "1" : "0",
                              static_cast<int>(DvrPacket::GetU32(block + 4)), macText(device).c_str());
        SetU32(packet + 4, static_cast<uint32_t>(n));
        return sendWhole(device, packet, 32 + static_cast<std::size_t>(n)) ? 1 : 0;
    }
    std::vector<unsigned char> packet;
    try {
        // Sized for the whole block; types 13 and 14 later send four bytes less.
        packet.assign(static_cast<std::size_t>(blockLength) + 32, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    putConfig(packet.data(), DvrPacket::Cmd::SetupConfig, t);
    const unsigned char* body = block;
    std::size_t bodyLength = static_cast<std::size_t>(blockLength);
    switch (t) {
    case 0: case 1: case 2: case 26: case 36: case 39: case 129: case 131: case 134: case 135: case 154: case 248:
        // Types 131 and 248 always take the single-byte form here, while a query gives them a body
        // for larger parameters.
        packet[24] = low(p);
        break;
    case 30: packet[18] = low(p); break;
    case 34: case 59: case 190: packet[17] = low(p); break;
    case 13:
    case 14:
        // The block's first word names the item; it travels in the header.
        // A block without that word would be read past its end.
        if (blockLength < 4) return 0;
        // Only the lowest byte of the word is kept, and the word leaves the body: a 20-byte block
        // sends 16 bytes, a 4-byte block sends an empty body.
        packet[20] = block[0];
        body += 4;
        bodyLength -= 4;
        break;
    case 10:
        packet[0] = DvrPacket::Cmd::SetupConfig2;
        // The type byte is cleared along with the change of command; the query for the same type
        // keeps it.
        packet[16] = 0;
        break;
    case 125:
        packet[24] = low(p >> 16);
        packet[25] = low(p);
        break;
    default:
        if (t >= 250 && t <= 275) {
            packet[16] = 124;
            packet[24] = static_cast<unsigned char>(t - 250 + 1);
            packet[25] = low(p);
        }
        break;
    }
    // Written after the switch, since types 13 and 14 have shortened the body by then.
    SetU32(packet.data() + 4, static_cast<uint32_t>(bodyLength));
    // Skipped for an empty body, where the block pointer may be null and must not reach memcpy.
    if (bodyLength > 0) std::memcpy(packet.data() + 32, body, bodyLength);
    return sendWhole(device, packet.data(), 32 + bodyLength) ? 1 : 0;
}

// Sends nothing and returns 0 unless the device is of a standard type. sendQueryConfig_dvr2 itself
// does not check this.
int sendQueryConfig_comm(CDvrDevice* device, int type, int parameter)
{
    if (device == nullptr || !IsStandardDeviceType(device->afk_device_s::type(device))) return 0;
    return sendQueryConfig_dvr2(device, type, parameter);
}

// Applies the same device type check to setup calls, before the block is looked at.
int sendSetupConfig_comm(CDvrDevice* device, int type, int parameter, const unsigned char* block, int blockLength)
{
    if (device == nullptr || !IsStandardDeviceType(device->afk_device_s::type(device))) return 0;
    return sendSetupConfig_dvr2(device, type, parameter, block, blockLength);
}

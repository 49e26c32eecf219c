// Alarm subscription, state queries and settings, the alarm search answer,
// and the record state and on-screen text settings.
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "netsdk/transport/dvrdevice/DvrRequestsShared.h"

using namespace DvrRequestsShared;

namespace {

// Subscribes to alarms, queries and sets alarm state, decodes the alarm search answer, and sends
// record states and on-screen text lines. The subscription walks this type table and sends packets
// per type, or per group of 32 channels for a few types on larger devices. The other senders fill
// one Req, except the on-screen text, which takes six. Where several packets are written, the
// first failed write ends the call with 0, and packets already written are not taken back.
constexpr int kAlarmTypes[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
                               18,  19,  20,  22,  23,  25,  26,  27,  28,  29,  30,  32,  33,  34,  35,  36,  37,
                               38,  39,  40,  41,  42,  43,  156, 161, 162, 164, 165, 166, 167, 168, 169, 170, 171,
                               172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 189, 190, 194, 200, 202};
static_assert(sizeof kAlarmTypes / sizeof kAlarmTypes[0] == 68, "68 alarm types");

}  // namespace

int sendAlarmQuery_dvr2(CDvrDevice* d, bool flag, int mode)
{
    if (d == nullptr) return 0;
    // Mode 0 is a single packet and needs no mask table; mode 1 runs the whole subscription below.
    if (mode == 0) {
        Req r(DvrPacket::Cmd::KeepAlive);
        r[8] = flag ? 14 : 1;
        return r.send(d);
    }
    if (mode != 1) return 0;
    // Word g holds the mask for channels 32*g to 32*g+31. The table starts zeroed, so if the
    // device fills in nothing it counts as empty.
    uint32_t masks[128] = {};
    d->device_get_info(DeviceInfo::EntryTable, masks);
    const int channels = static_cast<int>(d->Description().channelcount);
    bool allZero = true;
    for (int i = 0; i < 32; ++i) allZero = allZero && masks[i] == 0;
    // Writes the same packet twice, with byte 8 first 2 and then 5. The second write is skipped
    // when the first fails.
    auto pair = [&](Req& r) {
        r[8] = 2;
        if (r.write(d) < 0) return false;
        r[8] = 5;
        return r.write(d) >= 0;
    };
    for (int type : kAlarmTypes) {
        const bool grouped = channels > 16 && (type == 1 || type == 2 || type == 3 || type == 4 || type == 23);
        if (grouped) {
            // The device keeps 128 masks: groups past them would read outside
            // the mask table.
            const int groups = std::min((channels + 31) / 32, 128);
            for (int g = 0; g < groups; ++g) {
                // When the first 32 words are all zero, each group is subscribed with all bits
                // set. Otherwise a group whose mask is zero is skipped.
                uint32_t mask = allZero ? 0xFFFFFFFFu : masks[g];
                if (mask == 0) continue;
                Req r(DvrPacket::Cmd::AlarmSubscribe);
                r[12] = static_cast<uint8_t>(type);
                r[13] = static_cast<uint8_t>(g);
                r.u32(28, mask);
                if (!pair(r)) return 0;
            }
        } else {
            Req r(DvrPacket::Cmd::AlarmSubscribe);
            r[12] = static_cast<uint8_t>(type);
            // Ungrouped types send the first mask word as it is, even when it is zero; the
            // all-bits substitute applies to groups only.
            r.u32(28, masks[0]);
            if (!pair(r)) return 0;
        }
    }
    const int t = static_cast<int>(d->Description().type);
    // These two device types get one more packet for alarm type 13, written once with byte 8 = 2
    // and without the second write that pair() makes.
    if (t == 26 || t == 51) {
        Req r(DvrPacket::Cmd::AlarmSubscribe);
        r[8] = 2;
        r[12] = 13;
        if (r.write(d) < 0) return 0;
    }
    return 1;
}

int sendQueryAlarmState_dvr2(CDvrDevice* d, int kind, int value, int bit)
{
    // The packet starts as a keep-alive; the kinds that belong to another command overwrite byte
    // 0. Kinds 0 and 2 send it unchanged.
    Req r(DvrPacket::Cmd::KeepAlive);
    switch (kind) {
    case 0:
    case 2: break;
    case 1:
        r[0] = DvrPacket::Cmd::AlarmSubscribe;
        r[8] = 1;
        r[12] = static_cast<uint8_t>(value);
        r[13] = static_cast<uint8_t>(bit);
        break;
    case 3: r[8] = 11; break;
    case 4: {
        r[8] = 12;
        const uint8_t e[4] = {0, 0xFF, 0, 0};
        r.ext(e, 4);
        break;
    }
    case 5:
        r[0] = DvrPacket::Cmd::UserOperate;
        r[8] = 11;
        break;
    case 6:
        r[8] = 4;
        r[12] = static_cast<uint8_t>(value);
        break;
    case 7:
        r[8] = 13;
        // A value of -1 sends the query without a text part; a value of 2 appends "iEthIndex:2"
        // and a line end. Kind 11 treats -1 the same way.
        if (value != -1) r.ext(fmt("iEthIndex:%d\r\n", value));
        break;
    case 8: r[8] = 15; break;
    case 9: r[8] = 17; break;
    case 10: r[8] = 16; break;
    case 11:
        r[8] = 18;
        if (value != -1) r.ext(fmt("DisChn:%d\r\n", value));
        break;
    case 12:
        r[0] = DvrPacket::Cmd::AlarmSubscribe;
        r[8] = 4;
        r[12] = static_cast<uint8_t>(value);
        r.u16(20, static_cast<uint16_t>(bit));
        break;
    case 13:
        // A negative bit names no channel (and its shift is undefined).
        if (bit < 0) return 0;
        r[0] = DvrPacket::Cmd::AlarmSubscribe;
        r[8] = 1;
        r[12] = static_cast<uint8_t>(value);
        // The channel is split into a group number and a bit within that group: bit 37 gives group
        // 1 and mask 0x20 (bit 5).
        r[13] = static_cast<uint8_t>(bit / 32);
        r.u32(28, 1u << (bit % 32));
        break;
    default: return 0;
    }
    return r.send(d);
}

int parseSearchAlarmResult_dvr2(const unsigned char* p, int length, afk_alarm_info_s** out)
{
    // The 32-byte minimum covers the furthest read below, p[12 + 19]. On failure *out is left
    // untouched.
    if (p == nullptr || out == nullptr || length < 32) return 0;
    auto* info = new (std::nothrow) afk_alarm_info_s{};
    if (info == nullptr) return 0;
    info->first = p[8] == 0 ? 1 : 0;
    info->second = p[10] != 0 ? 1 : 0;
    // With a nonzero byte 9 the record is still returned, but with no entries and a count of 0.
    if (p[9] == 0) {
        info->entries = new (std::nothrow) unsigned char[20]{};
        if (info->entries == nullptr) {
            delete info;
            return 0;
        }
        uint32_t n = 0;
        // The list ends at the first byte equal to 2 or after 20 entries: bytes 1, 0, 2 give a
        // count of 2.
        while (n < 20 && p[12 + n] != 2) {
            info->entries[n] = p[12 + n];
            ++n;
        }
        info->count = n;
    }
    *out = info;
    return 1;
}

int sendSettingAlarm_dvr2(CDvrDevice* d, uint64_t setting, uint32_t state)
{
    // The setting packs two numbers: the low byte is the kind and the upper 32 bits are the output
    // index. 0x0000000300000001 means kind 1, output 3, which lands in byte 15.
    const uint8_t kind = static_cast<uint8_t>(setting & 0xFF);
    const uint32_t index = static_cast<uint32_t>(setting >> 32);
    // An output index of 20 or more has no byte in the packet: refused.
    if (index >= 20) return 0;
    Req r(0);
    if (kind == 5) {
        r[0] = 0x1B;
        r[8] = 101;
    } else if (kind == 2) {
        r[0] = 0x1B;
    } else if (kind == 1) {
        r[0] = 0x23;
        r[8] = 2;
    }
    // The fill must come first: it puts 2 in the bytes of all 20 outputs, and then the addressed
    // one alone gets 0 or 1.
    std::memset(&r[12], 2, 20);
    r[12 + index] = static_cast<uint8_t>(state & 1);
    return r.send(d);
}

int sendSetingAlarmTrrigerMode_dvr2(CDvrDevice* d, const uint8_t* modes, int count)
{
    if (modes == nullptr || count < 0) return 0;
    Req r(0x23);
    r[8] = 6;
    // Modes are renumbered for the packet: 0 becomes 2, 1 becomes 0, and anything else becomes 1.
    // Entries after the 19th are not sent.
    for (int i = 0; i < count && i < 19; ++i) r[12 + static_cast<std::size_t>(i)] = modes[i] == 0 ? 2 : modes[i] == 1 ? 0 : 1;
    return r.send(d);
}

int sendSetingDecoderAlarm_dvr2(CDvrDevice* d, uint64_t value)
{
    const uint32_t index = static_cast<uint32_t>((value >> 32) & 0xFFFF);
    // An output index of 20 or more has no byte in the packet: refused.
    if (index >= 20) return 0;
    Req r(0x1B);
    // The low 32 bits plus 1 go to byte 8, bits 32 to 47 are the output index and bits 48 to 55
    // its new state. 0x0001000300000000 gives byte 8 = 1 and byte 15 = 1.
    r[8] = static_cast<uint8_t>(static_cast<uint32_t>(value) + 1);
    std::memset(&r[12], 2, 20);
    r[12 + index] = static_cast<uint8_t>((value >> 48) & 0xFF);
    return r.send(d);
}

int sendSetupRecordState_dvr2(CDvrDevice* d, const unsigned char* states, int length, int value)
{
    if (states == nullptr || length < 0) return 0;
    Req r(DvrPacket::Cmd::RecordState);
    // Up to 16 states fit in header bytes 8 to 23; a longer list goes after the header, and byte
    // 28 = 3 is set with it.
    if (length <= 16) {
        std::memcpy(&r[8], states, static_cast<std::size_t>(length));
        r[29] = static_cast<uint8_t>(value);
    } else {
        r.ext(states, static_cast<std::size_t>(length));
        r[28] = 3;
        r[29] = static_cast<uint8_t>(value);
    }
    return r.send(d);
}

int sendSetupChannelOsdString_dvr2(CDvrDevice* d, int channel, int flag, const int32_t* values,
                                   const unsigned char* lines, int length)
{
    // The block must be exactly six lines of 20 bytes, since the loop reads it at fixed steps.
    if (length != 120 || lines == nullptr || values == nullptr) return 0;
    for (int i = 0; i < 6; ++i) {
        Req r(DvrPacket::Cmd::BurningControl);
        r[8] = 1;
        r[12] = static_cast<uint8_t>(i);
        r[16] = static_cast<uint8_t>(channel);
        const unsigned char* line = lines + 20 * i;
        // A line starting with a zero byte still gets its packet, but without flag, value or text.
        if (line[0] != 0) {
            r[20] = flag != 0 ? 1 : 0;
            r[24] = static_cast<uint8_t>(values[i]);
            r.ext(line, 20);
        }
        if (r.write(d) < 0) return 0;
    }
    return 1;
}

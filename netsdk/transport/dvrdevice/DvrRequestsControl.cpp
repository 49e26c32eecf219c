// Camera and device control (pan-tilt-zoom, disks, alarm outputs, burning
// texts), firmware upgrade, configuration-file transfer, camera upgrade
// and black and white lists, and the mobile snapshot and GPS reports.
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrRequestsShared.h"
#include "netsdk/transport/platform/SdkTables.h"

using namespace DvrRequestsShared;

namespace {

// Starts at 0, and XOR with 0 leaves a burning text unchanged until a value is set. It is atomic
// because one thread may set it while another builds a request. The value is process-wide, not per
// device.
std::atomic<uint8_t> g_burningScramble{0};

}  // namespace

void DvrSetBurningScrambleByte(uint8_t value) { g_burningScramble = value; }
uint8_t DvrBurningScrambleByte() { return g_burningScramble.load(); }

namespace {
// A caller text as the extension of a device control: a text longer than
// `room` would overrun the request's buffer, and cutting it would send
// another text than the caller's, so it is refused (false).
bool textExtension(Req& r, const char* text, std::size_t room)
{
    // Looking at one byte more than `room` is enough to tell a fitting text from a longer one
    // without scanning the rest: with room 1024, a text of 1024 bytes passes and one of 1025 is
    // refused. The terminator is not counted in the extension length.
    const std::size_t n = ::strnlen(text, room + 1);
    if (n > room) return false;
    r.ext(text, n);
    return true;
}

// Sub-codes of the transparent pan-tilt-zoom control (kind 30), by p1.
int ptzSubCode(int p1)
{
    // A -1 marks a p1 that has no sub-code, and the caller then falls back to the plain form. 0 is
    // a real code (p1 7), so callers must test for a negative result, not for zero.
    static const int codes[45] = {-1, 15, 14, 10, 11, 12, 13, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  -1, -1, -1, -1, -1, -1,
                                  -1, 29, 27, 29, -1, -1, 25, 31, 32, 16, 17, 19, 18, 20, 21, -1, -1, -1, -1, 22, 254, 51};
    return p1 >= 0 && p1 <= 44 ? codes[p1] : -1;
}
}  // namespace

// The type chooses the request family: 1 and 2 fill a Control request, 3 a short device control,
// and 4 goes on to the switch over kind. A refused argument returns 0 before anything is sent;
// otherwise the result is that of the send, except for kind 4 of the device controls, which may
// send two packets.
int sendControl_dvr2(CDvrDevice* d, int channel, int type, int kind, int p1, int p2, int p3, const char* text,
                     int value)
{
    if (d == nullptr) return 0;
    Req r(0);
    const auto b = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
    switch (type) {
    case 1:
        r[0] = DvrPacket::Cmd::Control;
        // The channel is split over two bytes that are not adjacent: channel 300 (0x012C) puts 1
        // in byte 2 and 44 in byte 9.
        r[2] = b(channel >> 8);
        r[9] = b(channel);
        // Only these kinds carry p1 in byte 12. Kinds 15 to 18 below send the same 10 in byte 11
        // but drop p1, and a kind in none of the groups goes out with just the command and channel
        // set.
        if ((kind >= 0 && kind <= 5) || (kind >= 7 && kind <= 10)) {
            r[10] = b(kind);
            r[11] = 10;
            r[12] = b(p1);
        } else if (kind == 14) {
            r[10] = 14;
            r[11] = b(p1);
            r[16] = p2 == 2 ? 99 : p2 == 1 ? 76 : p2 == 0 ? 15 : 0;
        } else if (kind >= 15 && kind <= 18) {
            r[10] = b(kind);
            r[11] = 10;
        }
        return r.send(d);
    case 2:
        r[0] = DvrPacket::Cmd::Control;
        r[2] = b(channel >> 8);
        r[9] = b(channel);
        r[10] = b(kind);
        if (kind == 51 || kind == 67 || kind == 75 || kind == 76) {
            // These kinds need the full 32 bits of their parameters. The last branch keeps only
            // the low byte of each, where a p1 of 1000 would arrive as 232.
            r.u32(20, static_cast<uint32_t>(p1));
            r.u32(24, static_cast<uint32_t>(p2));
            r.u32(28, static_cast<uint32_t>(p3));
        } else if (kind == 17 && text != nullptr && text != reinterpret_cast<const char*>(1) && p3 == 1) {
            // The pointer value 1 is a marker, not an address, so the condition rules it out
            // before the text is read here. The name is set into CRLF-delimited text and has to
            // pass the field check first.
            if (!DvrTextFieldOk(text, 480)) return 0;
            r[11] = b(p1);
            r[12] = b(p2);
            r[16] = 1;
            r.ext(fmt("PresetName:%s\r\n\r\n", text));
        } else if (text == reinterpret_cast<const char*>(1)) {
            // The marker itself is the message: the pointer is never read, and p1 to p3 are not
            // sent.
            r[8] = 1;
        } else {
            r[11] = b(p1);
            r[12] = b(p2);
            if (kind != 77) r[16] = b(p3);
        }
        return r.send(d);
    case 3:
        r[0] = DvrPacket::Cmd::DeviceControl;
        r[8] = p1 == 1 ? 2 : p1 == 0 ? 1 : 0;
        return r.send(d);
    case 4: break;
    default: return r.send(d);
    }
    // Device controls.
    if (kind < 0 || kind > 30) return 0;
    // These are the kinds whose cases read the text without a null check of their own. A new case
    // that does the same must be added here; kinds 0, 2, 4 and 5 to 9 deal with null themselves.
    const bool needsText = kind == 10 || kind == 13 || kind == 17 || kind == 18 || kind == 20 || (kind >= 22 && kind <= 29);
    if (needsText && text == nullptr) return 0;
    r[0] = DvrPacket::Cmd::DeviceControl;
    switch (kind) {
    case 0:
        r[8] = b(p1);
        r[12] = b(p2);
        r[16] = b(p3);
        // Disk commands: the number that the text argument stands for goes
        // as "%ld&&"; the core hands it over as the value (a text argument
        // formatted as a number would send its address). A partition text
        // goes as it is.
        if (p1 == 3) {
            // A partition text wins over the number. Without one, a value of 7 goes out as "7&&".
            if (text != nullptr) {
                if (!textExtension(r, text, 1024)) return 0;
            } else {
                r.ext(fmt("%ld&&", static_cast<long>(value)));
            }
        }
        return r.send(d);
    case 1:
        r[0] = DvrPacket::Cmd::TransPtz2;
        r[8] = b(p1);
        return r.send(d);
    case 2:
        r[0] = p1 != 0 ? 0x1B : 0x1A;
        // A negative index has no byte in the packet (it would write before
        // it): it takes the form of the indexes past 19.
        if (p3 >= 0 && p3 < 20) {
            // Bytes 12 to 31 hold one state for each of 20 indexes. All are filled with 2 first,
            // then only the addressed one gets 1 or 0: p3 5 with a non-zero p2 puts 1 in byte 17.
            std::memset(&r[12], 2, 20);
            r[12 + static_cast<std::size_t>(p3)] = p2 != 0 ? 1 : 0;
        } else if (text != nullptr && !textExtension(r, text, 1024)) {
            return 0;
        }
        return r.send(d);
    case 3:
        r[8] = 6;
        // The parameters are crossed here compared with kind 0: p2 goes to byte 12 and p1 to byte
        // 16.
        r[12] = b(p2);
        r[16] = b(p1);
        return r.send(d);
    case 4: {
        r[0] = DvrPacket::Cmd::RecordState;
        r.u32(8, static_cast<uint32_t>(p2));
        r[12] = b(p3);
        r[16] = b(p1);
        r[28] = 1;
        // The first packet is written at once because a second may follow. A failed write ends the
        // control with 0, and without a second packet the result is 1.
        if (r.write(d) < 0) return 0;
        int32_t m37 = 0;
        // The value starts at 0, so if the query leaves it untouched the second packet is not
        // sent.
        d->device_get_info(DeviceInfo::PicInPicAbility, &m37);
        const int first = text != nullptr ? static_cast<uint8_t>(text[0]) : -1;
        // Only a byte of 32 to 63 names a bit of the 32-bit mask; a shift by
        // more is undefined and names no channel.
        if (text != nullptr && m37 >= 2 && first == static_cast<int>(d->Description().channelcount) + 31 && first >= 32 &&
            first < 64) {
            // The condition lets through only the byte for the last channel, so the bit is
            // channelcount - 1: with 8 channels the text must begin with byte 39, which gives bit
            // 7. The same request is reused, with the mask replacing p2 at byte 8.
            r.u32(8, 1u << (first - 32));
            r[13] = 1;
            return r.send(d);
        }
        return 1;
    }
    case 5: case 6: case 7: case 8: return SendControlForBurning(d, kind, const_cast<char*>(text));
    case 9: {
        if (text == nullptr) return 0;
        r[8] = 10;
        // Exactly four bytes are taken whatever they hold, so the text must point to at least four
        // readable bytes. Kinds 13 and 20 likewise take a fixed 24 and 128 bytes.
        r.ext(text, 4);
        return r.send(d);
    }
    case 10:
        r[8] = 8;
        r[16] = b(p1);
        if (!textExtension(r, text, 1024)) return 0;
        return r.send(d);
    case 11:
        r[8] = 9;
        r[16] = b(p1);
        return r.send(d);
    case 12:
        // An index outside 0-19 has no byte in the packet: refused rather
        // than written outside it.
        if (p3 < 0 || p3 >= 20) return 0;
        r[0] = 0x1B;
        r[8] = 101;
        std::memset(&r[12], 2, 20);
        r[12 + static_cast<std::size_t>(p3)] = p2 != 0 ? 1 : 0;
        return r.send(d);
    case 13:
        r[0] = DvrPacket::Cmd::RecordState;
        r[28] = 2;
        r.ext(text, 24);
        return r.send(d);
    case 14:
        r[8] = 11;
        r[16] = p1 > 0 ? 1 : 0;
        return r.send(d);
    case 15:
    case 16:
        r[8] = 12;
        // Kinds 15 and 16 share code 12 and differ only in this byte.
        r[16] = kind == 15 ? 1 : 0;
        return r.send(d);
    case 17:
    case 18:
        r[8] = kind == 17 ? 13 : 14;
        if (!textExtension(r, text, 10240)) return 0;
        return r.send(d);
    case 19: r[8] = 15; return r.send(d);
    case 21: r[8] = 17; return r.send(d);
    case 20:
        r[8] = 16;
        r.ext(text, 128);
        return r.send(d);
    case 22: case 26: case 27: case 28: case 29: {
        // Indexed by kind - 22, so kind 26 gives 22. The zeros stand at the places of kinds 23 to
        // 25, which have their own cases and never read this table.
        static const uint8_t sub[] = {18, 0, 0, 0, 22, 23, 24, 25};
        r[8] = sub[kind - 22];
        if (!textExtension(r, text, 10240)) return 0;
        return r.send(d);
    }
    case 23:
    case 25:
        // The length must fit the request's 10240 bytes of room.
        if (p1 < 0 || p1 > 10240) return 0;
        r[8] = kind == 23 ? 19 : 21;
        // The length comes from p1 and not from a terminator, so the data may contain zero bytes,
        // and the caller must supply at least p1 of them.
        r.ext(text, static_cast<std::size_t>(p1));
        return r.send(d);
    case 24:
        r[8] = 20;
        if (!textExtension(r, text, 10240)) return 0;
        return r.send(d);
    case 30: {
        if (p1 > 44) return 0;
        int sub = ptzSubCode(p1);
        if (sub < 0) {
            // A p1 without a sub-code, such as 20, is sent as its own number under the other
            // command, with no checksum and without p2 or p3.
            r[0] = DvrPacket::Cmd::TransPtz2;
            r[8] = b(p1);
            return r.send(d);
        }
        r[0] = DvrPacket::Cmd::TransPtz;
        r[15] = 0x90;
        r[16] = b(p2);
        r[17] = b(sub);
        r[18] = b(p3);
        if (p1 == 44) r[19] = b(value);
        if (p1 == 43) {
            r[19] = 0x0F;
            r[20] = 0x02;
            r[21] = 0x0C;
        }
        // The checksum covers bytes 15 to 21 and must be computed after the extra bytes for p1 43
        // and 44 are set. With p1 43, p2 1 and p3 5 the sum is 144+1+254+5+15+2+12 = 433, and its
        // low byte 177 goes to byte 22.
        unsigned sum = 0;
        for (std::size_t i = 15; i <= 21; ++i) sum += r[i];
        r[22] = static_cast<uint8_t>(sum & 0xFF);
        return r.send(d);
    }
    default: return 0;
    }
}

// Kinds 5, 6 and 8 send a scrambled text, while kind 7 sends none and so accepts null. For kinds 6
// and 8 the caller's own buffer is changed, so it must be writable.
int SendControlForBurning(CDvrDevice* d, int kind, char* text)
{
    if (d == nullptr || kind < 5 || kind > 8 || (text == nullptr && kind != 7)) return 0;
    Req r(DvrPacket::Cmd::BurningControl);
    r[8] = 2;
    if (kind == 7) {
        r[12] = 2;
        return r.send(d);
    }
    // Together with the 2 set for kind 7, this byte equals kind - 5.
    r[12] = kind == 5 ? 0 : kind == 6 ? 1 : 3;
    const std::size_t limit = kind == 5 ? 8 : 1024;
    const std::size_t n = ::strnlen(text, limit + 1);
    if (n > limit) return 0;
    if (kind == 6 || kind == 8) {
        for (std::size_t i = 0; i < n; ++i) {
            // Line breaks become zeros, turning the text into a run of zero-terminated lines. The
            // length was measured before this; measured afterwards it would stop at the first
            // line.
            if (text[i] == '\n') text[i] = '\0';
        }
    }
    std::vector<uint8_t> e(text, text + n);
    // One zero ends the last line and the second ends the list: "a\nb" becomes a, 0, b, 0, 0. A
    // text at the limit of 1024 thus makes 1026 bytes.
    e.push_back(0);
    e.push_back(0);
    // The key is read once, so a change by another thread cannot split a text between two keys.
    // The closing zeros are scrambled as well.
    const uint8_t key = DvrBurningScrambleByte();
    for (uint8_t& c : e) c ^= key;
    r.ext(e.data(), e.size());
    return r.send(d);
}

// Opens a firmware upgrade by announcing the target and the total size; the blocks then go through
// sendUpgradeData_dvr2. Byte 24 tells the steps apart: 1 start, 4 first block, 3 later blocks, 2
// end.
int sendUpgradeControl_dvr2(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    if (p == nullptr) return 0;
    Req r(DvrPacket::Cmd::Upgrade);
    r[8] = p->target;
    std::memcpy(&r[10], "start", 6);
    r[24] = 1;
    r.u32(28, p->size);
    return r.send(d);
}

// A negative length is the call that ends the transfer, not an error. Refused arguments give -1;
// otherwise the result is that of the write.
int sendUpgradeData_dvr2(CDvrDevice* d, int sequence, const unsigned char* data, int length,
                         afk_upgrade_channel_param_s* p)
{
    if (d == nullptr || p == nullptr || length > 1024 || (length > 0 && data == nullptr)) return -1;
    Req r(DvrPacket::Cmd::Upgrade);
    r[8] = p->target;
    if (length < 0) {
        // The end packet has room for only the low byte of the sequence, because "End" and its
        // terminator occupy bytes 10 to 13, where data packets carry the full 32 bits.
        r[9] = static_cast<uint8_t>(sequence);
        std::memcpy(&r[10], "End", 4);
        r[24] = 2;
        return r.write(d);
    }
    r.u32(10, static_cast<uint32_t>(sequence));
    r[24] = p->firstPacket != 0 ? 4 : 3;
    r.ext(data, static_cast<std::size_t>(length));
    // Cleared after the first block is built, so the following ones carry 3. It must be set again
    // in the parameters before another file is sent.
    p->firstPacket = 0;
    return r.write(d);
}

// Opens a configuration import. Byte 10 counts the steps: 1 here, then 2 for each block and 3 for
// the end, both from sendImportCfgData_dvr2.
int sendImportCfgFile_dvr2(CDvrDevice* d)
{
    Req r(DvrPacket::Cmd::ConfigFile);
    r[8] = 3;
    r[10] = 1;
    return r.send(d);
}

int sendImportCfgData_dvr2(CDvrDevice* d, int sequence, const unsigned char* data, int length,
                           afk_upgrade_channel_param_s* p)
{
    if (d == nullptr || p == nullptr || length > 1024 || (length > 0 && data == nullptr)) return -1;
    Req r(DvrPacket::Cmd::ConfigFile);
    r[8] = 3;
    r[11] = 1;
    if (length < 0) {
        r[10] = 3;
        return r.write(d);
    }
    r[10] = 2;
    // The file name has a 32-byte field: a longer name is refused.
    const char* name = baseName(p->filepath);
    const std::size_t nameLength = ::strnlen(name, sizeof p->filepath);
    // A name of exactly 32 bytes fills block bytes 8 to 39 with no terminator, right up to the
    // size at byte 40.
    if (nameLength > 32) return -1;
    uint8_t block[1076] = {};
    SetU32(block, p->size);
    SetU16(block + 4, 1);
    std::memcpy(block + 8, name, nameLength);
    SetU32(block + 40, p->size);
    SetU32(block + 44, static_cast<uint32_t>(sequence));
    SetU32(block + 48, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(block + 52, data, static_cast<std::size_t>(length));
    // The whole block goes out each time: 52 bytes of header plus 1024 of data. A shorter last
    // piece is padded with zeros, and the length at byte 48 tells how much of it counts.
    r.ext(block, sizeof block);
    return r.write(d);
}

int sendIPCUpgrade_dvr2(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    Req r(DvrPacket::Cmd::CameraUpgrade);
    r.u32(12, p->handle);
    if (p->listKind == 1 || p->listKind == 2) {
        // Byte 9 marks a list transfer, and sendIPCUpgradeData_dvr2 derives it again from the same
        // listKind. The parameters must therefore stay unchanged between the two calls.
        r[9] = 1;
        r.ext(fmt("Type:%s\r\nAction:%s\r\nFileLength:%d\r\n\r\n", p->listKind == 1 ? "BlackList" : "WhiteList",
                  p->listAction == 1 ? "Append" : "Cover", static_cast<int>(p->size)));
    } else {
        char maker[64] = {};
        TranslateIPCTypeTostr(p->cameraType, maker);
        // Guarantees an end within the buffer for the %s below, whatever the translation wrote.
        maker[sizeof maker - 1] = '\0';
        r.ext(fmt("Channel:%d\r\nManufacturer:%s\r\nFileLength:%d\r\n", p->channel, maker,
                  static_cast<int>(p->size)));
    }
    return r.send(d);
}

int sendIPCUpgradeData_dvr2(CDvrDevice* d, int sequence, const unsigned char* data, int length,
                            afk_upgrade_channel_param_s* p)
{
    if (d == nullptr || p == nullptr || length > 1024 || (length > 0 && data == nullptr)) return -1;
    Req r(DvrPacket::Cmd::CameraUpgrade);
    r[9] = p->listKind == 1 || p->listKind == 2 ? 1 : 0;
    r.u32(12, p->handle);
    if (length < 0) {
        // A negative length ends the transfer: 2 here against 1 for a block, with neither sequence
        // nor data.
        r[8] = 2;
        return r.write(d);
    }
    r[8] = 1;
    r.u32(16, static_cast<uint32_t>(sequence));
    r.ext(data, static_cast<std::size_t>(length));
    return r.write(d);
}

int sendExportCfgFile_dvr2(CDvrDevice* d, bool start, int value)
{
    // Devices with a protocol version above 5 get no request from this function, only the result
    // 0.
    if (d == nullptr || d->ProtocolVersion() > 5) return 0;
    Req r(DvrPacket::Cmd::ConfigFile);
    r[8] = start ? 2 : 4;
    r[9] = static_cast<uint8_t>(value);
    return r.send(d);
}

int LoadBlackWhiteFile_dvr2(CDvrDevice* d, bool start, const afk_download_channel_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    Req r(DvrPacket::Cmd::BlackWhiteList);
    r[8] = start ? 0 : 1;
    r[9] = 1;
    r.u32(12, p->listHandle);
    // The numbering differs from sendIPCUpgrade_dvr2: here 1 is the white list and 0 the black
    // one, there 1 is black and 2 white. Only the start request carries the type.
    if (start) r.ext(fmt("Type:%s\r\n\r\n", p->listKind == 1 ? "WhiteList" : p->listKind == 0 ? "BlackList" : ""));
    return r.send(d);
}

int sendSnap_mobile(CDvrDevice* d, const uint32_t* w, uint8_t flag)
{
    if (w == nullptr) return 0;
    Req r(DvrPacket::Cmd::Monitor);
    r[28] = 10;
    std::vector<uint8_t> body(40, 0);
    if (flag != 0) {
        // Each word keeps the offset it has in the full form (4 times its index), but only words
        // 0, 3 and 5 are sent, and byte 24 is worked out from word 3. A word 3 of 0xFFFFFFFF gives
        // 0.
        SetU32(body.data() + 0, w[0]);
        SetU32(body.data() + 12, w[3]);
        SetU32(body.data() + 20, w[5]);
        body[24] = w[3] != 0xFFFFFFFFu ? 1 : 0;
    } else {
        // Bytes 8-31 hold the channel flags: a channel past them would be
        // written outside the header.
        if (w[0] < 24) r[8 + w[0]] = w[3] != 0xFFFFFFFFu ? 1 : 0;
        // The ten words fill the 40-byte body exactly, so without the flag the caller must supply
        // all ten.
        for (int i = 0; i < 10; ++i) SetU32(body.data() + 4 * i, w[i]);
    }
    r.ext(body.data(), body.size());
    return writeMain(d, r);
}

int sendGpsAlarm_mobile(CDvrDevice* d, const afk_gps_channel_param_s* p)
{
    if (p == nullptr) return 0;
    Req r(DvrPacket::Cmd::AlarmSubscribe);
    // Only whether the pointer is set matters; it is not sent.
    r[8] = p->fun2 != nullptr ? 2 : 3;
    r[12] = 155;
    // The two values go in reverse order: the second at byte 24, the first at byte 28.
    r.u32(24, static_cast<uint32_t>(p->second));
    r.u32(28, static_cast<uint32_t>(p->first));
    return writeMain(d, r);
}

int sendGpsTempHumdity_mobile(CDvrDevice* d, const afk_gps_channel_param_s* p)
{
    if (p == nullptr) return 0;
    Req r(DvrPacket::Cmd::AlarmSubscribe);
    r[8] = p->fun2 != nullptr ? 2 : 3;
    r[12] = 163;
    // Here the second value has only 16 bits, and the first is not sent at all.
    r.u16(26, static_cast<uint16_t>(p->second));
    return writeMain(d, r);
}

/*
 * Builds byte and text images of configuration blocks and hands them to the services that will
 * answer with them. Builder functions return one block as a string, and the install functions
 * store such strings under a block type and parameter. Most binary builders first fill the block
 * with a non-zero mark and then overwrite the known fields at fixed offsets, so a reader that
 * looks at the wrong byte meets the mark and not a plausible zero. Multi-byte numbers are stored
 * low byte first throughout.
 */
#include "tools/demo-device/DemoConfigBlocks.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace talvo::demo {

namespace {

// Takes a list of numbers because a string literal would end at its first zero byte; each value is
// cut to its low eight bits, so 0x99 is stored as that one byte.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Overwrites in place and never grows the string, so the caller must have sized it to at least at
// plus the number of values.
void put(std::string& b, std::size_t at, std::initializer_list<int> values)
{
    for (int v : values) b[at++] = static_cast<char>(v);
}

}  // namespace

std::string demoNetworkBlock()
{
    std::string b(88, '\x5C');
    // Eight letters and eight zeros cover all of bytes 8-23, so none of the 0x5C fill is left
    // behind the name.
    put(b, 8, {'d', 'e', 'm', 'o', '-', 'n', 'v', 'r', 0, 0, 0, 0, 0, 0, 0, 0});
    put(b, 24, {192, 168, 1, 108, 255, 255, 255, 0, 192, 168, 1, 1});
    put(b, 36, {10, 0, 0, 36, 10, 0, 0, 40, 0x58, 0x11});  // aux host; alarm centre, port 4440
    // 0x5D is the fill 0x5C with bit 0 set, so the other seven bits still look like fill.
    put(b, 47, {0x5D});                                      // multicast on (bit 0)
    put(b, 48, {10, 0, 0, 48, 0xA4, 0x14});                  // server 2, port 5284
    put(b, 56, {10, 0, 0, 56, 0xAC, 0x17});                  // server 1, port 6060
    // Four pairs hold the numbers 80, 0x1940 = 6464, 10 and 0x01BB = 443. The pairs 0x91 0x93 and
    // 0x92 0x93 between and after them are marks that differ from the fill.
    put(b, 62, {80, 0, 0x40, 0x19, 0x91, 0x93, 10, 0, 0xBB, 0x01, 0x92, 0x93});
    put(b, 76, {239, 255, 42, 42, 0x3A, 0x8F});              // multicast group, port 36666
    put(b, 84, {1});
    return b;
}

void installNetworkBlockImages(ConfigServices& services)
{
    services.setBlock(2, 0, demoNetworkBlock());
    services.setBlock(13, 0, std::string(4, '\0') + "dialer&&pppoe-pass&&&&eth0");
    // The explicit length 4 is needed: without it the literal would end after its first byte and
    // the text would start three bytes early.
    services.setBlock(14, 0, std::string("\1\0\0\0", 4) + "demo-nvr&&ddns-user&&10.0.0.14&&8080");
    services.setBlock(11, 0, kDemoMailText);
    services.setBlock(39, 0, kDemoCardList);
    services.setBlock(39, 1, kDemoInterfaceStates);
    services.setBlock(35, 0, kDemoDhcpList);
    // A write replaces only what follows the first "&&". With the interface states kept, writing
    // "eth1" leaves both card entries and changes the ending from "&&eth0" to "&&eth1". If the
    // kept text has no "&&", all of it stays and the written part is appended.
    services.setWriteMerge(39, 1, [](const std::string& kept, const std::string& written) {
        return kept.substr(0, kept.find("&&")) + "&&" + written;
    });
    services.setSystemInfo(26, "DHCP:1:RequestIP&&DEFAULTQUERY:1:DQUERY&&Talvo.MultiNet:1:Config");
}

namespace {

// Stores the low byte first, so 0x01020304 becomes 04 03 02 01; the four bytes must already exist
// in the string.
void put32(std::string& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Each name gets a slot of exactly 20 bytes, padded with zeros. A name of 20 characters fills its
// slot and has no terminator, so a reader must stop at the slot's end; a longer one is cut.
std::string names(std::initializer_list<const char*> list)
{
    std::string out;
    for (const char* n : list) {
        std::string slot(20, '\0');
        std::memcpy(slot.data(), n, std::min<std::size_t>(std::strlen(n), 20));
        out += slot;
    }
    return out;
}

// One port record (16 bytes): marks in 0-7, then function, data bits, stop
// bits, parity and the rate.
std::string portRecord(int function, uint32_t rate, int mark)
{
    std::string r(16, static_cast<char>(mark));
    put(r, 8, {function, 8, 0, 1});
    put32(r, 12, rate);
    return r;
}

}  // namespace

// Sixteen records of 32 bytes, 512 in all. The fill is 0x50 plus the record number, so a stray
// byte also tells which record it came from: 0x5F belongs to the last.
std::string demoDecoderBlock()
{
    std::string b;
    for (int i = 0; i < 16; ++i) {
        std::string r(32, static_cast<char>(0x50 + i));
        const uint32_t rates[] = {9600, 14400, 300};
        put32(r, 8, i < 3 ? rates[i] : 2400);
        put(r, 12, {8, 2, 0});
        // The first byte counts records from 1 and the third alternates, so record 3 gets 4, 0, 1,
        // 0.
        put(r, 16, {i + 1, 0, i % 2, 0});
        put(r, 23, {3, 0x77});
        b += r;
    }
    return b;
}

std::string demoPortBlock() { return portRecord(4, 115200, 0x61); }

// Each of the three 16-byte records has its own mark, 0x62 to 0x64, continuing from the 0x61 of
// the first port.
std::string demoMorePortsBlock()
{
    return portRecord(1, 4800, 0x62) + portRecord(2, 38400, 0x63) + portRecord(4, 57600, 0x64);
}

void installSerialBlockImages(ConfigServices& services)
{
    services.setProtocolList(0, names({"PELCOD", "PELCOP", "TWENTY-CHARACTERS-AB"}), 0);
    services.setProtocolList(1, names({"Console", "KeyBoard", "Transparent-Channel", "ATM", "Protocol-Adapter-Ex"}),
                             kDemoFunctionMask);
    services.setBlock(5, 0, demoDecoderBlock());
    services.setBlock(1, 0, demoPortBlock());
    services.setBlock(152, 0, demoMorePortsBlock());
    std::string attribute(32, '\0');
    // Counted from byte 4, this puts the inputs in byte 4, the outputs in byte 5 and the serial
    // ports in byte 9.
    put(attribute, 4, {4, 2, 0, 0, 0, 4});  // 4 alarm inputs, 2 outputs, 4 serial ports
    services.setSystemInfo(1, attribute);
}

// The fields lie end to end: directory at 12, user at 252, password at 316, two words at 380 and
// 384, then 224 records of 36 bytes from 388. These end at 388 + 8064 = 8452, where the last word
// is written. Replacements have the width of the field they cover, so later offsets do not shift.
std::string demoFtpBlock()
{
    std::string b(8580, '\x5A');
    put32(b, 0, 1);
    put(b, 4, {10, 0, 0, 21, 21, 0, 3, 4});  // address, port 21, options 3 and 4
    std::string dir(240, '\0');
    std::memcpy(dir.data(), "/uploads", 8);
    dir[239] = '\x5A';  // the device's own byte after the directory
    b.replace(12, 240, dir);
    std::string user(64, '\0');
    std::memcpy(user.data(), "ftp-user", 8);
    b.replace(252, 64, user);
    std::string password(64, '\x33');
    // Nine bytes take the terminator along. Behind it the field keeps 0x33 rather than zeros, so a
    // reader must stop at the first zero, unlike in the user field, which is zero to its end.
    std::memcpy(password.data(), "ftp-pass", 9);
    b.replace(316, 64, password);
    put32(b, 380, 77);
    put32(b, 384, 88);
    // Clears the times and three words of each record; bytes 6-7 and 20-35 keep the fill. It has
    // to run before the one period below is set, or it would wipe it.
    for (int record = 0; record < 224; ++record) {
        const std::size_t at = 388 + 36 * static_cast<std::size_t>(record);
        put(b, at, {0, 0, 0, 0, 0, 0});
        put32(b, at + 8, 0);
        put32(b, at + 12, 0);
        put32(b, at + 16, 0);
    }
    // Channel 0, Monday (day 1), first period.
    put(b, 388 + 72, {8, 0, 0, 18, 30, 0});
    // Offset 72 is record 2 (2 * 36), so the two records before it belong to day 0; the word at 8
    // is the first of the three cleared above.
    put32(b, 388 + 72 + 8, 1);
    put32(b, 8452, 9);
    return b;
}

std::string demoSnifferBlock()
{
    std::string b(4608, '\x4B');
    put(b, 0, {192, 168, 0, 5});
    put32(b, 4, 9000);
    put(b, 8, {192, 168, 0, 6});
    put32(b, 12, 9001);
    put32(b, 40, 2);  // frame 0: offset 2, length 4, key "ATM"
    put32(b, 44, 4);
    std::string key(16, '\0');
    std::memcpy(key.data(), "ATM", 3);
    // Replaces all 16 bytes, so the three letters are followed by zeros and not by the 0x4B fill.
    b.replace(48, 16, key);
    put32(b, 1144, 5);
    put32(b, 1148, 6);
    return b;
}

void installNetworkServiceImages(ConfigServices& services)
{
    services.setBlock(140, 0, kDemoDdnsText);
    services.setBlock(36, 0, kDemoUrlText);
    services.setBlock(37, 0, demoFtpBlock());
    services.setBlock(241, 0, kDemoRegisterText);
    services.setBlock(15, 0, demoSnifferBlock());
    services.setSystemInfo(26, "AutoRegister:1:Login&&NetSniffer:1:NetSniffer&&STORE POSITION:1:FTP,DISK");
}

// Filled with zeros, unlike most blocks here, so the name and the keys need no terminator of their
// own.
std::string demoWlanBlock()
{
    std::string b(200, '\0');
    put32(b, 0, 0x01020304);
    std::memcpy(&b[4], "demo-wlan", 9);
    put32(b, 40, 2);
    put32(b, 44, 1);  // key format 1: four keys joined by "&&"
    put32(b, 48, 3);
    put32(b, 52, 4);
    // Ten characters without the terminator; split at "&&" they give "k1", "k2" and two empty
    // keys.
    std::memcpy(&b[56], "k1&&k2&&&&", 10);
    put32(b, 184, 0x55);
    b[188] = 0x66;
    return b;
}

// Three records of 44 bytes, 132 in all. The word at 36 is the length of the name in the same
// record, 7 for "net-one" and 9 for "net-three", and must follow the name if that changes.
std::string demoNetworksBlock()
{
    std::string b;
    for (const char* name : {"net-one", "net-two", "net-three"}) {
        std::string r(44, '\0');
        std::memcpy(r.data(), name, std::strlen(name));
        put32(r, 36, static_cast<uint32_t>(std::strlen(name)));
        put32(r, 40, 0x77);
        b += r;
    }
    return b;
}

void installWirelessImages(ConfigServices& services)
{
    services.setSystemInfo(18, std::string("\1\0\0\0", 4));
    services.setBlock(131, 0, demoWlanBlock());
    services.setBlock(135, 0, demoNetworksBlock());
    services.setBlock(131, 1, kDemoMobileText);
    services.setSystemInfo(26, "NWDevType:1:NWDEV_3G");
}

// Looks the type up in a table of layouts and fills that many records; a type without a row gives
// an empty string.
std::string demoAlarmBlock(int type)
{
    struct Layout {
        int type;
        int records;
        std::size_t size;
        // Offset of the linkage part inside a record. A value not below the record size means the
        // record has none, as in the row for 263.
        std::size_t handler;
        int heads;  // head words set to 0/1
    };
    static const Layout kLayouts[] = {
        {250, 16, 256, 8, 2}, {251, 16, 256, 8, 2}, {253, 16, 384, 136, 2}, {254, 16, 256, 8, 2},
        {255, 16, 252, 4, 1}, {256, 1, 252, 4, 1},  {257, 1, 252, 4, 1},    {258, 1, 256, 8, 2},
        {259, 1, 252, 4, 1},  {263, 1, 256, 256, 0},
    };
    for (const Layout& l : kLayouts) {
        if (l.type != type) continue;
        std::string b(static_cast<std::size_t>(l.records) * l.size, '\xA5');
        for (int i = 0; i < l.records; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * l.size;
            // Neighbouring words and neighbouring records differ: with two head words, record 0
            // gets 0, 1 and record 1 gets 1, 0.
            for (int w = 0; w < l.heads; ++w) put32(b, at + 4 * static_cast<std::size_t>(w), static_cast<uint32_t>((i + w) % 2));
            if (l.handler >= l.size) continue;
            const std::size_t h = at + l.handler;
            // Record 3 gets 0xFFFF0008, record 15 gets 0xFFFF8000. A reader that does not mask off
            // the upper half sees sixteen channels too many.
            put32(b, h + 0, 0xFFFF0000u | (1u << (i % 16)));  // record: one channel, high bits set
            put32(b, h + 8, 0xABCD0000u);                      // tour: high bits only
            // Eleven words alternate between 0 and 1, starting with 0 in even records and 1 in odd
            // ones. They end before offset 196, clear of the words set next.
            for (std::size_t sw = 0; sw < 11; ++sw) put32(b, h + 152 + 4 * sw, static_cast<uint32_t>((sw + static_cast<std::size_t>(i)) % 2));
            // The word at 212 is skipped and keeps the 0xA5 fill.
            for (std::size_t word : {204u, 208u, 216u}) put32(b, h + word, 1);
        }
        // This type has no head words and no linkage part, so the word at 4 is the only one that
        // is not fill.
        if (type == 263) put32(b, 4, 42);
        return b;
    }
    return {};
}

void installAlarmImages(ConfigServices& services)
{
    // Each type listed needs a row in kLayouts, otherwise an empty block is installed for it.
    for (int type : {250, 251, 253, 254, 255, 256, 257, 258, 259, 263}) services.setBlock(type, 0, demoAlarmBlock(type));
    // The parameter holds the kind in its upper 16 bits and a number counted from 1 in the lower:
    // kind 2, number 1 is 0x00020001. Five kinds by four numbers make 20 blocks.
    for (int kind = 2; kind <= 6; ++kind)
        for (int i = 1; i <= 4; ++i) services.setBlock(125, (kind << 16) | i, std::string(1180, '\0'));
}

// The count is clamped for the size only; with zero or fewer channels the loop does not run and
// the block is empty.
std::string demoCameraBlock(int channels)
{
    constexpr std::size_t kRecord = 128;
    // Copies the bits of the float instead of converting its value, so 1.5 is stored as 00 00 C0
    // 3F and not as the integer 1.
    const auto putFloat = [](std::string& b, std::size_t at, float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        put32(b, at, u);
    };
    std::string b(static_cast<std::size_t>(std::max(channels, 0)) * kRecord, '\xA5');
    for (int c = 0; c < channels; ++c) {
        const std::size_t at = static_cast<std::size_t>(c) * kRecord;
        put(b, at, {10 + c});
        put(b, at + 3, {1});
        put(b, at + 5, {0x11});  // iris auto (low four bits) and bit 4
        put(b, at + 7, {2});
        putFloat(b, at + 8, 1.5f);
        putFloat(b, at + 12, -0.25f);
        put(b, at + 21, {6});
        putFloat(b, at + 36, 2.0f);
        put(b, at + 66, {0x34, 0x12});
        put(b, at + 70, {0x78, 0x56, 0x77});
    }
    return b;
}

void installCameraImages(ConfigServices& services, int channels)
{
    services.setBlock(38, 0, demoCameraBlock(channels));
}

// Eight items of 92 bytes after the first 184 fill a record exactly: 184 + 736 = 920.
std::string demoOsdBlock(int channels)
{
    constexpr std::size_t kRecord = 920, kFirstItem = 184, kItem = 92, kText = 28, kTextBytes = 64;
    std::string b(static_cast<std::size_t>(std::max(channels, 0)) * kRecord, '\xA5');
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < 8; ++i) {
            // Item 2 of channel 1 starts at 920 + 184 + 184 = 1288.
            const std::size_t at = static_cast<std::size_t>(c) * kRecord + kFirstItem + static_cast<std::size_t>(i) * kItem;
            put32(b, at, 0x10203040u + static_cast<uint32_t>(c));
            put32(b, at + 4, 0xAABBCCDDu);
            put32(b, at + 8, static_cast<uint32_t>(10 * i));
            // A negative coordinate in two's complement, bytes FB FF FF FF; it shows whether the
            // reader treats the field as signed.
            put32(b, at + 12, static_cast<uint32_t>(-5));
            put32(b, at + 16, static_cast<uint32_t>(100 + i));
            put32(b, at + 20, 200);
            put(b, at + 24, {1, 0});
            // The hex escape ends at the r, which is no hex digit; a letter from a to f in that
            // place would be read as part of it.
            std::string text = "T\xC3\xBCr " + std::to_string(c) + "." + std::to_string(i);
            // Padding to the full 64 bytes clears the fill and keeps the replacement the same
            // size, so the following items stay at their offsets.
            text.resize(kTextBytes, '\0');
            b.replace(at + kText, kTextBytes, text);
        }
    }
    return b;
}

void installOsdImages(ConfigServices& services, int channels)
{
    services.setBlock(44, 0, demoOsdBlock(channels));
}

std::string demoCoverBlock(int channel, int covers)
{
    constexpr std::size_t kHead = 32, kCover = 52;
    std::string b(kHead + static_cast<std::size_t>(std::max(covers, 0)) * kCover, '\xA5');
    put(b, 0, {channel + 1, covers});
    // Starts at 2 to spare the two bytes just written; the marks run from 0x42 to 0x5F.
    for (std::size_t i = 2; i < kHead; ++i) b[i] = static_cast<char>(0x40 + i);
    for (int i = 0; i < covers; ++i) {
        const std::size_t at = kHead + static_cast<std::size_t>(i) * kCover;
        // The left edge differs by cover and by channel: cover 1 of channel 2 gets 12.
        put32(b, at, static_cast<uint32_t>(10 * i + channel));
        put32(b, at + 4, 20);
        put32(b, at + 8, 300);
        put32(b, at + 12, 400);
        put32(b, at + 16, 0x11223344u);
        put(b, at + 20, {2, 1, 0});
    }
    return b;
}

void installCoverImages(ConfigServices& services, int channels)
{
    // The parameter counts channels from 1 while the builder counts from 0. The cover counts run
    // 1, 2, 3, 1 and so on, giving blocks of 84, 136 and 188 bytes.
    for (int c = 0; c < channels; ++c) services.setBlock(34, c + 1, demoCoverBlock(c, c % 3 + 1));
}

// For two channels the text is "1::5::1::1::mark-0&&2::6::1::2::DATA-1"; for none it is empty.
std::string demoWatermarkText(int channels)
{
    std::string text;
    for (int c = 0; c < channels; ++c) {
        const bool data = c % 2 == 1;
        if (c > 0) text += "&&";
        text += std::to_string(c + 1) + "::" + std::to_string(c + 5) + "::1::" + (data ? "2::DATA-" : "1::mark-") +
                std::to_string(c);
    }
    return text;
}

void installWatermarkImages(ConfigServices& services, int channels)
{
    services.setSystemInfo(17, std::string("\1\0\0\0", 4));
    services.setBlock(29, 0, demoWatermarkText(channels));
}

std::string demoInterVideoBlock(int kind)
{
    // Pads or cuts the text to the width and replaces as many bytes, so the block keeps its
    // length. The byte after a field keeps its fill, such as byte 27 after the 15 bytes at 12.
    const auto text = [](std::string& b, std::size_t at, std::string t, std::size_t width) {
        t.resize(width, '\0');
        b.replace(at, width, t);
    };
    if (kind != 11) {
        const std::size_t size = kind == 4 ? 500 : kind == 10 ? 148 : 256;
        std::string b(size, '\0');
        // The count wraps at 256, so in the block of kind 4 byte 251 is 255 and byte 252 is 0.
        for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>(kind + i);
        return b;
    }
    std::string b(1212, '\xA5');
    put(b, 0, {1, 0, 0x02, 0x01, 10, 0, 0, 190});
    put(b, 8, {8190 & 0xFF, 8190 >> 8});
    text(b, 12, "platform-id", 15);
    text(b, 28, "device-id", 31);
    for (int k = 0; k < 16; ++k) {
        // Sixteen entries of 36 bytes run from 60 to 635, directly before the text at 636.
        const std::size_t at = 60 + 36 * static_cast<std::size_t>(k);
        put(b, at, {k % 2});
        text(b, at + 4, "alarm " + std::to_string(k), 31);
    }
    text(b, 636, "text-3", 31);
    text(b, 668, "text-4", 31);
    return b;
}

void installInterVideoImages(ConfigServices& services)
{
    for (int kind : {4, 10, 11, 51}) services.setBlock(190, kind, demoInterVideoBlock(kind));
}

// The reply has no text; the outcome is only in the value paired with 12.
void setOperationStatus(StateServices& states, uint8_t request, uint8_t status)
{
    states.setStateReply(request, "", {{12, status}}, 0xA6);
}

void installUserImages(StateServices& states)
{
    states.setStateReply(1, kDemoRights, {}, 0xA6);
    states.setStateReply(5, kDemoGroups, {}, 0xA6);
    states.setStateReply(9, kDemoUsers, {}, 0xA6);
    // Requests 1, 5 and 9 are left out because they answer with the texts set above.
    for (uint8_t request : {2, 3, 4, 6, 7, 8, 10}) setOperationStatus(states, request, 0);
}

// Repeats the request's transaction number so that the answer can be matched to it; without one it
// answers with 0. The items must end with a line break, because the FaultCode line is joined
// straight on.
std::string videoStandardsAnswer(const std::string& request, const std::string& items)
{
    static const std::string kKey = "TransactionID:";
    std::string tid = "0";
    if (const auto at = request.find(kKey); at != std::string::npos) {
        const auto from = at + kKey.size();
        // Without a line break the count becomes huge and substr stops at the end of the request,
        // so the number may also stand last.
        tid = request.substr(from, request.find("\r\n", from) - from);
    }
    return "TransactionID:" + tid +
           "\r\nMethod:GetParameterNamesResponse\r\nParameterName:Talvo.Device.VideoOut.General\r\n" + items +
           "FaultCode:OK\r\n\r\n";
}

void installDeviceBlockImages(DemoDevice& device, ConfigServices& services)
{
    // General block: device number 0x0102, PAL, language 1, overwrite on,
    // 60-minute files, date format 2, separator 1, 24-hour clock, no DST;
    // the bytes the client does not read carry marks of their own.
    services.setBlock(0, 0, bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x02, 0x01, 0, 1, 1, 60, 0x99, 2, 1,
                                   0, 0, 0xAA, 0xBB, 0xCC}));
    services.setBlock(12, 0, bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0}));
    services.setBlock(16, 0, bytes({0x00, 0x10, 0, 0, 4, 0, 2, 0}));
    std::string maintenance(24, '\0');
    maintenance[8] = 1;
    maintenance[9] = 3;
    maintenance[10] = 7;
    services.setBlock(18, 0, maintenance);
    services.setBlock(30, 1, "0::5::1::7&&1::6::0::8");
    services.setBlock(42, 0, "1");
    services.setBlock(133, 0, "1::Fluency-First");
    services.setBlock(210, 0, bytes({0x0F, 0, 0, 0, 0xFF, 0x01, 0, 0}));
    std::string caps(36, '\0');
    caps[0] = 3;
    caps[4] = 0x40;
    services.setBlock(210, 1, caps);
    services.setSystemInfo(8, "2.610");
    services.setSystemInfo(11, "DEMO-NVR");
    // The handler captures nothing, so it does not depend on anything local to this function.
    device.setTextRequest("Talvo.Device.VideoOut.General",
                          [](DemoDevice&, DemoDevice::ConnId, const std::string& request, const Packet&) {
                              return videoStandardsAnswer(request, kDemoVideoStandards);
                          });
}

}  // namespace talvo::demo

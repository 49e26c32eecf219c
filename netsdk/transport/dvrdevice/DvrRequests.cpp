#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace {

const char* const kSource = "dvrdevice/dvrpacket_dvr2";
std::atomic<uint8_t> g_burningScramble{0};

using DvrPacket::SetU16;
using DvrPacket::SetU32;

// One request packet: a 32-byte header and an extension.
struct Req {
    explicit Req(uint8_t command) : bytes(32, 0) { bytes[0] = command; }
    uint8_t& operator[](std::size_t i) { return bytes[i]; }
    void u16(std::size_t at, uint16_t v) { SetU16(bytes.data() + at, v); }
    void u32(std::size_t at, uint32_t v) { SetU32(bytes.data() + at, v); }
    void ext(const void* data, std::size_t n)
    {
        bytes.resize(32);
        if (n > 0) bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        SetU32(bytes.data() + 4, static_cast<uint32_t>(n));
    }
    void ext(const std::string& s) { ext(s.data(), s.size()); }
    int write(CDvrDevice* d) const
    {
        return sendcammand_dvr2(d, bytes.data(), static_cast<int>(bytes.size()));
    }
    int send(CDvrDevice* d) const { return write(d) >= 0 ? 1 : 0; }
    std::vector<uint8_t> bytes;
};

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...)
{
    char buf[2048];
    va_list a;
    va_start(a, f);
    int n = std::vsnprintf(buf, sizeof buf, f, a);
    va_end(a);
    return n < 0 ? std::string() : std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

bool standard(CDvrDevice* d) { return d != nullptr && IsStandardDeviceType(d->afk_device_s::type(d)); }

int writeMain(CDvrDevice* d, const Req& r)
{
    CTcpSocket* s = d != nullptr ? d->GetMainSocket() : nullptr;
    if (s == nullptr) return 0;
    std::vector<uint8_t> copy = r.bytes;
    return s->WriteData(reinterpret_cast<char*>(copy.data()), static_cast<int>(copy.size())) >= 0 ? 1 : 0;
}

void channelBytes(Req& r, int channel)
{
    const unsigned v = static_cast<unsigned>(channel + 1);
    r[2] = static_cast<uint8_t>(v >> 8);
    r[8] = static_cast<uint8_t>(v & 0xFF);
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

constexpr int kAlarmTypes[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
                               18,  19,  20,  22,  23,  25,  26,  27,  28,  29,  30,  32,  33,  34,  35,  36,  37,
                               38,  39,  40,  41,  42,  43,  156, 161, 162, 164, 165, 166, 167, 168, 169, 170, 171,
                               172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 189, 190, 194, 200, 202};
static_assert(sizeof kAlarmTypes / sizeof kAlarmTypes[0] == 68, "68 alarm types");

}  // namespace

bool DvrTextFieldOk(const char* text, std::size_t maxLength)
{
    if (text == nullptr) return false;
    std::size_t n = ::strnlen(text, maxLength + 1);
    if (n > maxLength) return false;
    return std::memchr(text, '\r', n) == nullptr && std::memchr(text, '\n', n) == nullptr;
}

void DvrSetBurningScrambleByte(uint8_t value) { g_burningScramble = value; }
uint8_t DvrBurningScrambleByte() { return g_burningScramble.load(); }

int sendQueryChannelName_dvr2(CDvrDevice* d)
{
    Req a(DvrPacket::Cmd::QueryChannelName);
    Req b(DvrPacket::Cmd::QueryChannelName);
    b[8] = 1;
    int r1 = a.send(d);
    int r2 = b.send(d);
    return r1 != 0 && r2 != 0 ? 1 : 0;
}

int sendQueryAlarmInput_dvr2(CDvrDevice* d) { Req r(0x23); return r.send(d); }
int sendQueryAlarmOutput_dvr2(CDvrDevice* d) { Req r(0x23); r[8] = 1; return r.send(d); }
int sendQueryAlarmTrrigerMode_dvr2(CDvrDevice* d) { Req r(0x23); r[8] = 5; return r.send(d); }
int sendQueryDeviceTime_dvr2(CDvrDevice* d) { Req r(DvrPacket::Cmd::DeviceTime); return r.send(d); }

int sendSetupDeviceTime_dvr2(CDvrDevice* d, int year, int month, int day, int hour, int minute, int second)
{
    Req r(DvrPacket::Cmd::DeviceTime);
    r[8] = 1;
    r[16] = static_cast<uint8_t>(year % 100);
    r[17] = static_cast<uint8_t>(month);
    r[18] = static_cast<uint8_t>(day);
    r[19] = static_cast<uint8_t>(hour);
    r[20] = static_cast<uint8_t>(minute);
    r[21] = static_cast<uint8_t>(second);
    return r.send(d);
}

int sendQueryProtocol_dvr2(CDvrDevice* d, int kind, uint32_t value)
{
    Req r(DvrPacket::Cmd::QueryProtocol);
    r[8] = static_cast<uint8_t>(kind);
    r[9] = static_cast<uint8_t>(value);
    return r.send(d);
}

int sendQuerydevstate_dvr2(CDvrDevice* d, uint8_t kind, uint8_t value)
{
    Req r(DvrPacket::Cmd::QueryDevState);
    r[8] = value;
    r[9] = kind;
    return r.send(d);
}

int sendQueryTransCom_dvr2(CDvrDevice* d, int port)
{
    Req r(DvrPacket::Cmd::Serial);
    r[8] = static_cast<uint8_t>(port + 1);
    r[9] = 5;
    r[15] = static_cast<uint8_t>(static_cast<uint32_t>(port) >> 16);
    return r.send(d);
}

int sendQueryLog_dvr2(CDvrDevice* d, int offset, int kind, const unsigned char* data, int length)
{
    Req r(DvrPacket::Cmd::QueryLog);
    if ((kind == 2 || kind == 3) && (length < 0 || length > 1024 || (data == nullptr && length > 0))) return 0;
    switch (kind) {
    case 0:
        if (offset != -1) {
            if (offset == 0) r[9] = 1;
            r[16] = static_cast<uint8_t>(offset);
        }
        break;
    case 1:
        if (offset != -1) {
            if (offset == 0) r[9] = 1;
            r[16] = static_cast<uint8_t>(offset);
            r[17] = 1;
        }
        break;
    case 2:
        r[9] = 2;
        r[16] = static_cast<uint8_t>(offset);
        r.ext(data, static_cast<std::size_t>(length));
        break;
    case 3:
        r[9] = 3;
        r.ext(data, static_cast<std::size_t>(length));
        break;
    default: break;
    }
    return r.send(d);
}

int sendQuerySystemInfo_dvr2(CDvrDevice* d, int kind, int value, const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    Req r(DvrPacket::Cmd::QuerySystemInfo);
    r[8] = static_cast<uint8_t>(kind);
    r.ext(data, static_cast<std::size_t>(length));
    if (kind == 4) r[12] = 0xFF;
    if (kind == 31) r[20] = 1;
    if (kind == 34) {
        r[12] = static_cast<uint8_t>(value);
        r[20] = static_cast<uint8_t>(value >> 8);
    }
    if (kind == 36 || kind == 47) r[12] = static_cast<uint8_t>(value);
    return r.send(d);
}

int sendUserOperate_dvr2(CDvrDevice* d, int operation, const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    Req r(DvrPacket::Cmd::UserOperate);
    r[8] = static_cast<uint8_t>(operation);
    r.ext(data, static_cast<std::size_t>(length));
    return r.send(d);
}

int sendEmailTestFunc_dvr2(CDvrDevice* d, int kind, int, const unsigned char* data, int dataLength)
{
    Req r(DvrPacket::Cmd::EmailTest);
    r[8] = static_cast<uint8_t>(kind);
    if (kind == 4) {
        if (data == nullptr || dataLength < 0) return 0;
        r.ext(data, ::strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(dataLength)));
    } else if (kind == 3) {
        // The test record is 376 bytes: a shorter buffer is refused, never read past.
        if (data == nullptr || dataLength < 376) return 0;
        r.ext(data, 376);
    }
    return r.send(d);
}

int sendAlarmQuery_dvr2(CDvrDevice* d, bool flag, int mode)
{
    if (d == nullptr) return 0;
    if (mode == 0) {
        Req r(DvrPacket::Cmd::KeepAlive);
        r[8] = flag ? 14 : 1;
        return r.send(d);
    }
    if (mode != 1) return 0;
    uint32_t masks[128] = {};
    d->device_get_info(DeviceInfo::EntryTable, masks);
    const int channels = static_cast<int>(d->Description().channelcount);
    bool allZero = true;
    for (int i = 0; i < 32; ++i) allZero = allZero && masks[i] == 0;
    auto pair = [&](Req& r) {
        r[8] = 2;
        if (r.write(d) < 0) return false;
        r[8] = 5;
        return r.write(d) >= 0;
    };
    for (int type : kAlarmTypes) {
        const bool grouped = channels > 16 && (type == 1 || type == 2 || type == 3 || type == 4 || type == 23);
        if (grouped) {
            const int groups = std::min((channels + 31) / 32, 128);
            for (int g = 0; g < groups; ++g) {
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
            r.u32(28, masks[0]);
            if (!pair(r)) return 0;
        }
    }
    const int t = static_cast<int>(d->Description().type);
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
        if (bit < 0) return 0;
        r[0] = DvrPacket::Cmd::AlarmSubscribe;
        r[8] = 1;
        r[12] = static_cast<uint8_t>(value);
        r[13] = static_cast<uint8_t>(bit / 32);
        r.u32(28, 1u << (bit % 32));
        break;
    default: return 0;
    }
    return r.send(d);
}

int parseSearchAlarmResult_dvr2(const unsigned char* p, int length, afk_alarm_info_s** out)
{
    if (p == nullptr || out == nullptr || length < 32) return 0;
    auto* info = new (std::nothrow) afk_alarm_info_s{};
    if (info == nullptr) return 0;
    info->first = p[8] == 0 ? 1 : 0;
    info->second = p[10] != 0 ? 1 : 0;
    if (p[9] == 0) {
        info->entries = new (std::nothrow) unsigned char[20]{};
        if (info->entries == nullptr) {
            delete info;
            return 0;
        }
        uint32_t n = 0;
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
    const uint8_t kind = static_cast<uint8_t>(setting & 0xFF);
    const uint32_t index = static_cast<uint32_t>(setting >> 32);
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
    std::memset(&r[12], 2, 20);
    r[12 + index] = static_cast<uint8_t>(state & 1);
    return r.send(d);
}

int sendSetingAlarmTrrigerMode_dvr2(CDvrDevice* d, const uint8_t* modes, int count)
{
    if (modes == nullptr || count < 0) return 0;
    Req r(0x23);
    r[8] = 6;
    for (int i = 0; i < count && i < 19; ++i) r[12 + static_cast<std::size_t>(i)] = modes[i] == 0 ? 2 : modes[i] == 1 ? 0 : 1;
    return r.send(d);
}

int sendSetingDecoderAlarm_dvr2(CDvrDevice* d, uint64_t value)
{
    const uint32_t index = static_cast<uint32_t>((value >> 32) & 0xFFFF);
    // An output index of 20 or more has no byte in the packet: refused.
    if (index >= 20) return 0;
    Req r(0x1B);
    r[8] = static_cast<uint8_t>(static_cast<uint32_t>(value) + 1);
    std::memset(&r[12], 2, 20);
    r[12 + index] = static_cast<uint8_t>((value >> 48) & 0xFF);
    return r.send(d);
}

int sendSetupRecordState_dvr2(CDvrDevice* d, const unsigned char* states, int length, int value)
{
    if (states == nullptr || length < 0) return 0;
    Req r(DvrPacket::Cmd::RecordState);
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
    if (length != 120 || lines == nullptr || values == nullptr) return 0;
    for (int i = 0; i < 6; ++i) {
        Req r(DvrPacket::Cmd::BurningControl);
        r[8] = 1;
        r[12] = static_cast<uint8_t>(i);
        r[16] = static_cast<uint8_t>(channel);
        const unsigned char* line = lines + 20 * i;
        if (line[0] != 0) {
            r[20] = flag != 0 ? 1 : 0;
            r[24] = static_cast<uint8_t>(values[i]);
            r.ext(line, 20);
        }
        if (r.write(d) < 0) return 0;
    }
    return 1;
}

int sendSettingSerial_dvr2(CDvrDevice* d, const afk_trans_channel_param_s* p, bool set)
{
    if (p == nullptr) return 0;
    Req r(DvrPacket::Cmd::Serial);
    r[8] = static_cast<uint8_t>((p->port & 0xFFFF) + 1);
    std::memcpy(&r[10], p->settings, 4);
    r[15] = static_cast<uint8_t>(p->port >> 16);
    if (set) {
        r[9] = 1;
        r[14] = 1;
        if (r.write(d) < 0) return 0;
        r[9] = 3;
        return r.send(d);
    }
    r[9] = 3;
    r[14] = 0;
    return r.send(d);
}

int sendTransSerialData_dvr2(CDvrDevice* d, int port, const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    Req r(DvrPacket::Cmd::Serial);
    r[8] = (port & 0xFFFF) != 0 ? 1 : 0;
    r[9] = 2;
    r[15] = static_cast<uint8_t>(static_cast<uint32_t>(port) >> 16);
    r.ext(data, static_cast<std::size_t>(length));
    return r.send(d);
}

int sendTalkRequest_dvr2(CDvrDevice* d, int channel, bool start, int value, bool flag)
{
    if (d == nullptr) return 0;
    int32_t v = 0;
    d->device_get_info(DeviceInfo::TalkTransferMode, &v);
    Req r(DvrPacket::Cmd::Talk);
    r[8] = start ? 2 : 3;
    r[12] = static_cast<uint8_t>(channel);
    r[13] = static_cast<uint8_t>(value);
    r[14] = static_cast<uint8_t>(v);
    r[15] = flag ? 1 : 0;
    int result = r.send(d);
    if (result != 0 && v != 1) {
        Req c(DvrPacket::Cmd::TalkRequest);
        c[8] = static_cast<uint8_t>(channel);
        c[12] = start ? 1 : 0;
        result = c.send(d);
    }
    return result;
}

namespace {
Req talkData(int channel, const unsigned char* data, int length, int value)
{
    Req r(DvrPacket::Cmd::Talk);
    r[8] = 2;
    r[12] = static_cast<uint8_t>(channel);
    r[13] = static_cast<uint8_t>(value);
    r.ext(data, static_cast<std::size_t>(length));
    return r;
}
}  // namespace

int sendTalkData_dvr2(CDvrDevice* d, int channel, const unsigned char* data, int length, int value)
{
    if (length <= 0 || data == nullptr) return 0;
    return talkData(channel, data, length, value).send(d);
}

int sendTalkDataV6_dvr2(CTcpSocket* socket, int channel, const unsigned char* data, int length, int value)
{
    if (length <= 0 || data == nullptr) return 0;
    Req r = talkData(channel, data, length, value);
    return sendSocketData_dvr2(socket, r.bytes.data(), static_cast<int>(r.bytes.size())) >= 0 ? 1 : 0;
}

namespace {
// Sub-codes of the transparent pan-tilt-zoom control (kind 30), by p1.
int ptzSubCode(int p1)
{
    static const int codes[45] = {-1, 15, 14, 10, 11, 12, 13, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  -1, -1, -1, -1, -1, -1,
                                  -1, 29, 27, 29, -1, -1, 25, 31, 32, 16, 17, 19, 18, 20, 21, -1, -1, -1, -1, 22, 254, 51};
    return p1 >= 0 && p1 <= 44 ? codes[p1] : -1;
}
}  // namespace

int sendControl_dvr2(CDvrDevice* d, int channel, int type, int kind, int p1, int p2, int p3, const char* text,
                     int value)
{
    if (d == nullptr) return 0;
    Req r(0);
    const auto b = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
    switch (type) {
    case 1:
        r[0] = DvrPacket::Cmd::Control;
        r[2] = b(channel >> 8);
        r[9] = b(channel);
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
            r.u32(20, static_cast<uint32_t>(p1));
            r.u32(24, static_cast<uint32_t>(p2));
            r.u32(28, static_cast<uint32_t>(p3));
        } else if (kind == 17 && text != nullptr && text != reinterpret_cast<const char*>(1) && p3 == 1) {
            if (!DvrTextFieldOk(text, 480)) return 0;
            r[11] = b(p1);
            r[12] = b(p2);
            r[16] = 1;
            r.ext(fmt("PresetName:%s\r\n\r\n", text));
        } else if (text == reinterpret_cast<const char*>(1)) {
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
    const bool needsText = kind == 10 || kind == 13 || kind == 17 || kind == 18 || kind == 20 || (kind >= 22 && kind <= 29);
    if (needsText && text == nullptr) return 0;
    r[0] = DvrPacket::Cmd::DeviceControl;
    switch (kind) {
    case 0:
        r[8] = b(p1);
        r[12] = b(p2);
        r[16] = b(p3);
        // Disk commands: a partition text goes as it is; otherwise the
        // disk number block goes as a number. No address is ever sent.
        if (p1 == 3) {
            if (text != nullptr) r.ext(text, ::strnlen(text, 1024));
            else r.ext(fmt("%d&&", value));
        }
        return r.send(d);
    case 1:
        r[0] = DvrPacket::Cmd::TransPtz2;
        r[8] = b(p1);
        return r.send(d);
    case 2:
        r[0] = p1 != 0 ? 0x1B : 0x1A;
        if (p3 >= 0 && p3 < 20) {
            std::memset(&r[12], 2, 20);
            r[12 + static_cast<std::size_t>(p3)] = p2 != 0 ? 1 : 0;
        } else if (text != nullptr) {
            r.ext(text, ::strnlen(text, 1024));
        }
        return r.send(d);
    case 3:
        r[8] = 6;
        r[12] = b(p2);
        r[16] = b(p1);
        return r.send(d);
    case 4: {
        r[0] = DvrPacket::Cmd::RecordState;
        r.u32(8, static_cast<uint32_t>(p2));
        r[12] = b(p3);
        r[16] = b(p1);
        r[28] = 1;
        if (r.write(d) < 0) return 0;
        int32_t m37 = 0;
        d->device_get_info(DeviceInfo::PicInPicAbility, &m37);
        const int first = text != nullptr ? static_cast<uint8_t>(text[0]) : -1;
        if (text != nullptr && m37 >= 2 && first == static_cast<int>(d->Description().channelcount) + 31 && first >= 32 &&
            first < 64) {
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
        r.ext(text, 4);
        return r.send(d);
    }
    case 10:
        r[8] = 8;
        r[16] = b(p1);
        r.ext(text, ::strnlen(text, 1024));
        return r.send(d);
    case 11:
        r[8] = 9;
        r[16] = b(p1);
        return r.send(d);
    case 12:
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
        r[16] = kind == 15 ? 1 : 0;
        return r.send(d);
    case 17:
    case 18:
        r[8] = kind == 17 ? 13 : 14;
        r.ext(text, ::strnlen(text, 10240));
        return r.send(d);
    case 19: r[8] = 15; return r.send(d);
    case 21: r[8] = 17; return r.send(d);
    case 20:
        r[8] = 16;
        r.ext(text, 128);
        return r.send(d);
    case 22: case 26: case 27: case 28: case 29: {
        static const uint8_t sub[] = {18, 0, 0, 0, 22, 23, 24, 25};
        r[8] = sub[kind - 22];
        r.ext(text, ::strnlen(text, 10240));
        return r.send(d);
    }
    case 23:
    case 25:
        if (p1 < 0 || p1 > 10240) return 0;
        r[8] = kind == 23 ? 19 : 21;
        r.ext(text, static_cast<std::size_t>(p1));
        return r.send(d);
    case 24:
        r[8] = 20;
        r.ext(text, ::strnlen(text, 10240));
        return r.send(d);
    case 30: {
        if (p1 < 0 || p1 > 44) return 0;
        int sub = ptzSubCode(p1);
        if (sub < 0) {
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
        unsigned sum = 0;
        for (std::size_t i = 15; i <= 21; ++i) sum += r[i];
        r[22] = static_cast<uint8_t>(sum & 0xFF);
        return r.send(d);
    }
    default: return 0;
    }
}

int SendControlForBurning(CDvrDevice* d, int kind, char* text)
{
    if (d == nullptr || kind < 5 || kind > 8 || (text == nullptr && kind != 7)) return 0;
    Req r(DvrPacket::Cmd::BurningControl);
    r[8] = 2;
    if (kind == 7) {
        r[12] = 2;
        return r.send(d);
    }
    r[12] = kind == 5 ? 0 : kind == 6 ? 1 : 3;
    const std::size_t limit = kind == 5 ? 8 : 1024;
    const std::size_t n = ::strnlen(text, limit + 1);
    if (n > limit) return 0;
    if (kind == 6 || kind == 8) {
        for (std::size_t i = 0; i < n; ++i) {
            if (text[i] == '\n') text[i] = '\0';
        }
    }
    std::vector<uint8_t> e(text, text + n);
    e.push_back(0);
    e.push_back(0);
    const uint8_t key = DvrBurningScrambleByte();
    for (uint8_t& c : e) c ^= key;
    r.ext(e.data(), e.size());
    return r.send(d);
}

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

int sendUpgradeData_dvr2(CDvrDevice* d, int sequence, const unsigned char* data, int length,
                         afk_upgrade_channel_param_s* p)
{
    if (d == nullptr || p == nullptr || length > 1024 || (length > 0 && data == nullptr)) return -1;
    Req r(DvrPacket::Cmd::Upgrade);
    r[8] = p->target;
    if (length < 0) {
        r[9] = static_cast<uint8_t>(sequence);
        std::memcpy(&r[10], "End", 4);
        r[24] = 2;
        return r.write(d);
    }
    r.u32(10, static_cast<uint32_t>(sequence));
    r[24] = p->firstPacket != 0 ? 4 : 3;
    r.ext(data, static_cast<std::size_t>(length));
    int result = r.write(d);
    if (result >= 0) p->firstPacket = 0;
    return result;
}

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
    if (nameLength > 32) return -1;
    uint8_t block[1076] = {};
    SetU32(block, p->size);
    SetU16(block + 4, 1);
    std::memcpy(block + 8, name, nameLength);
    SetU32(block + 40, p->size);
    SetU32(block + 44, static_cast<uint32_t>(sequence));
    SetU32(block + 48, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(block + 52, data, static_cast<std::size_t>(length));
    r.ext(block, sizeof block);
    return r.write(d);
}

int sendIPCUpgrade_dvr2(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    Req r(DvrPacket::Cmd::CameraUpgrade);
    r.u32(12, p->handle);
    if (p->listKind == 1 || p->listKind == 2) {
        r[9] = 1;
        r.ext(fmt("Type:%s\r\nAction:%s\r\nFileLength:%d\r\n\r\n", p->listKind == 1 ? "BlackList" : "WhiteList",
                  p->listAction == 1 ? "Append" : "Cover", static_cast<int>(p->size)));
    } else {
        char maker[64] = {};
        TranslateIPCTypeTostr(p->cameraType, maker);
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
        SetU32(body.data() + 0, w[0]);
        SetU32(body.data() + 12, w[3]);
        SetU32(body.data() + 20, w[5]);
        body[24] = w[3] != 0xFFFFFFFFu ? 1 : 0;
    } else {
        if (w[0] < 24) r[8 + w[0]] = w[3] != 0xFFFFFFFFu ? 1 : 0;
        for (int i = 0; i < 10; ++i) SetU32(body.data() + 4 * i, w[i]);
    }
    r.ext(body.data(), body.size());
    return writeMain(d, r);
}

int sendGpsAlarm_mobile(CDvrDevice* d, const afk_gps_channel_param_s* p)
{
    if (p == nullptr) return 0;
    Req r(DvrPacket::Cmd::AlarmSubscribe);
    r[8] = p->fun2 != nullptr ? 2 : 3;
    r[12] = 155;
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
    r.u16(26, static_cast<uint16_t>(p->second));
    return writeMain(d, r);
}

// ---------------------------------------------------------------------------
// Record search and download

int sendQueryRecord_dvr2(CDvrDevice* d, const afk_query_record_s* q, int mode)
{
    if (d == nullptr || q == nullptr) return 0;
    Req r(DvrPacket::Cmd::QueryRecord);
    const uint32_t channels = d->Description().channelcount;
    if (channels <= 255) {
        r[2] = q->channel == -1 ? 0xFF : 0;
        r[8] = q->channel == -1 || q->channel == 255 ? 0xFF : static_cast<uint8_t>(q->channel + 1);
    } else if (q->channel == -1) {
        r[2] = 0xFF;
        r[8] = 0xFF;
    } else {
        r[2] = static_cast<uint8_t>((q->channel + 1) >> 8);
        r[8] = static_cast<uint8_t>((q->channel + 1) & 0xFF);
    }
    r.u16(9, static_cast<uint16_t>(q->startTime[0]));
    for (int i = 1; i < 6; ++i) r[10 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(q->startTime[i]);
    r[16] = static_cast<uint8_t>(q->queryType);
    r[17] = static_cast<uint8_t>(q->capability);
    r[18] = q->callerFlag1;
    int32_t i24 = 0;
    d->device_get_info(DeviceInfo::RecordQueryContinues, &i24);
    r[19] = i24 > 0 ? 1 : 0;
    const std::size_t textLength = ::strnlen(q->cardText, sizeof q->cardText - 1);
    if (q->queryType == 4 || q->queryType == 5 || q->queryType == 10) r.ext(q->cardText, textLength);
    if (q->queryType == 8) {
        if (mode == 0) return 0;
        if (mode == 1) {
            if (textLength > 20) return 0;  // the card text has 20 bytes
            r[16] = 15;
            uint8_t e[28] = {};
            SetU32(e, DvrPacket::PackTime(q->endTime[0], q->endTime[1], q->endTime[2], q->endTime[3], q->endTime[4],
                                          q->endTime[5]));
            std::memcpy(e + 4, q->cardText, textLength);
            e[24] = static_cast<uint8_t>(textLength);
            r.ext(e, sizeof e);
        }
    }
    if (q->queryType == 9) {
        if (mode == 1) r[16] = 0;
        if (mode == 0) {
            r[16] = 6;
            r[25] = 16;
        }
    }
    if (q->callerFlag2 != 0 && q->queryType != 9) r[26] = 1;
    if (q->endTimeFlag != 0 && q->queryType != 4 && q->queryType != 8) {
        r[16] = 6;
        uint8_t e[7];
        SetU16(e, static_cast<uint16_t>(q->endTime[0]));
        for (int i = 1; i < 6; ++i) e[1 + i] = static_cast<uint8_t>(q->endTime[i]);
        r.ext(e, sizeof e);
    }
    if (q->selector == 1) r[20] = 1;
    return r.send(d);
}

int parseSearchRecordResult_dvr2(int, const unsigned char* body, int length, afk_record_file_info_s** records,
                                 int* count, bool shortAnswer, int queryKind, bool longEntries)
{
    if (records == nullptr || count == nullptr) return 0;
    *records = nullptr;
    *count = 0;
    if (body == nullptr || length <= 0) return 1;
    const int size = queryKind == 15 ? 80 : longEntries ? 56 : 24;
    const int n = length / size;
    if (n == 0) return 1;
    auto* out = new (std::nothrow) afk_record_file_info_s[static_cast<std::size_t>(n)]{};
    if (out == nullptr) return 0;
    auto unpack = [](uint32_t packed, int32_t t[6]) {
        int f[6];
        DvrPacket::UnpackTime(packed, f);
        t[0] = f[0];
        for (int i = 1; i < 6; ++i) t[i] = f[i];
    };
    for (int i = 0; i < n; ++i) {
        const unsigned char* e = body + static_cast<std::ptrdiff_t>(i) * size;
        afk_record_file_info_s& r = out[i];
        uint8_t typeByte = e[0];
        if (size == 80) {
            r.driveNo = e[1] | (e[47] << 8);
            r.hint = e[2];
            unpack(DvrPacket::GetU32(e + 4), r.startTime);
            unpack(DvrPacket::GetU32(e + 8), r.endTime);
            r.size = DvrPacket::GetU32(e + 12);
            r.clusterNo = DvrPacket::GetU32(e + 20);
            std::memcpy(r.filename, e + 24, 16);
            std::memcpy(r.filename + 16, e + 40, 4);
            r.picIndexHigh = e[45];
            r.lastByte = e[46];
            uint32_t ch = DvrPacket::GetU32(e + 48);
            r.entryValue = DvrPacket::GetU32(e + 52);
            typeByte = e[76];
            r.channel = ch != 0 ? static_cast<int32_t>(ch - 1) : (typeByte & 0x0F);
        } else {
            r.channel = typeByte & 0x0F;
            unpack(DvrPacket::GetU32(e + 4), r.startTime);
            unpack(DvrPacket::GetU32(e + 8), r.endTime);
            r.size = DvrPacket::GetU32(e + 12);
            r.clusterNo = DvrPacket::GetU32(e + 16);
            r.driveNo = e[20];
            if (!shortAnswer) {
                r.hint = e[21];
                r.picIndexHigh = e[22];
                r.lastByte = e[23];
            }
            if (size == 56) r.entryValue = DvrPacket::GetU32(e + 24);
        }
        r.recordType = (typeByte & 0x30) == 0 ? 4 : static_cast<uint8_t>(typeByte >> 6);
    }
    *records = out;
    *count = n;
    return 1;
}

int sendDownload_dvr2(CDvrDevice* d, const afk_record_file_info_s* f, bool start, int isTime, int connectionId,
                      int download, int iFrames, int offLength, uint32_t transactionId, const char* ip, int direction)
{
    if (d == nullptr || f == nullptr) return 0;
    const char* addr = ip != nullptr ? ip : "";
    if (!DvrTextFieldOk(addr, 64)) return 0;
    const bool picture = f->recordType == 4;
    const int id = connectionId & 0xFFFFFF;
    if (d->ProtocolVersion() > 5) {
        std::string text;
        const std::string pic = picture ? fmt("PicIndex:%d\r\n", (f->picIndexHigh << 8) | f->hint) : std::string();
        const int* s = f->startTime;
        const int* e = f->endTime;
        if (!start) {
            text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                       "Stop\r\nchannel:%d\r\nConnectionID:%d\r\n\r\n",
                       static_cast<int>(transactionId), f->channel + 1, id);
        } else if (download == 0) {
            text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                       "General\r\nchannel:%d\r\nConnectionID:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\nEndTime:%d&%d&%d&%d&"
                       "%d&%d\r\nDriveNo:%d\r\nClusterNo:%d\r\nHint:%d\r\nType:%d\r\nIFrames:%d\r\nIsTime:%d\r\n"
                       "OffLength:%d\r\nDirection:%d\r\n%s\r\n",
                       static_cast<int>(transactionId), f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0],
                       e[1], e[2], e[3], e[4], e[5], static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo),
                       f->hint, f->recordType, iFrames, isTime, offLength, direction, pic.c_str());
        } else {
            text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                       "download\r\nchannel:%d\r\nConnectionID:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\nEndTime:%d&%d&%d&"
                       "%d&%d&%d\r\nDriveNo:%d\r\nClusterNo:%d\r\nHint:%d\r\nType:%d\r\nIsTime:%d\r\nOffLength:%d\r\n"
                       "%s\r\n",
                       static_cast<int>(transactionId), f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0],
                       e[1], e[2], e[3], e[4], e[5], static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo),
                       f->hint, f->recordType, isTime, offLength, pic.c_str());
        }
        Req r(DvrPacket::Cmd::TextProtocol);
        r.ext(text);
        return r.send(d);
    }
    Req r(start ? (download == 0 ? DvrPacket::Cmd::DownloadByFile : DvrPacket::Cmd::DownloadByTime)
                : DvrPacket::Cmd::DownloadStop);
    channelBytes(r, f->channel);
    std::string ext = addr[0] != 0 ? fmt("IP:%s\r\n", addr) : std::string();
    if (start) {
        r.u16(9, static_cast<uint16_t>(f->startTime[0]));
        for (int i = 1; i < 6; ++i) r[10 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(f->startTime[i]);
        r[16] = static_cast<uint8_t>(f->driveNo & 0xFF);
        r.u32(17, f->clusterNo);
        r[21] = picture ? 1 : 0;
        r[22] = f->hint;
        r[24] = static_cast<uint8_t>(iFrames);
        r[26] = static_cast<uint8_t>((f->driveNo >> 8) & 0xFF);
        if (isTime == 1) {
            r[27] = 1;
            const int* e = f->endTime;
            r.u32(28, DvrPacket::PackTime(2000 + e[0] % 100, e[1] % 100, e[2] % 100, e[3] % 100, e[4] % 100,
                                          e[5] % 100));
        }
        if (picture) ext += fmt("PicIndex:%d\r\n", (f->picIndexHigh << 8) | f->hint);
    }
    if (!ext.empty()) r.ext(ext);
    return r.send(d);
}

int sendDownload_control_dvr2(CDvrDevice* d, int channel, uint32_t first, uint32_t second, int connectionId)
{
    if (d == nullptr) return 0;
    if (d->ProtocolVersion() > 5) {
        Req r(DvrPacket::Cmd::TextProtocol);
        const bool byTime = static_cast<int32_t>(second) == -1;
        r.ext(fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Offset"
                  "\r\nchannel:%d\r\nConnectionID:%d\r\nOffsetType:%d\r\nLength:%d\r\n\r\n",
                  channel + 1, connectionId & 0xFFFFFF, byTime ? 1 : 0,
                  static_cast<int>(byTime ? first : second)));
        return r.send(d);
    }
    Req r(DvrPacket::Cmd::DownloadControl);
    channelBytes(r, channel);
    r.u32(9, first);
    r.u32(16, second);
    return r.send(d);
}

int sendDownLoad_pause_dvr2(CDvrDevice* d, int channel, bool flag, int connectionId)
{
    if (d == nullptr) return 0;
    if (d->ProtocolVersion() > 5) {
        Req r(DvrPacket::Cmd::TextProtocol);
        r.ext(fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Pause"
                  "\r\nchannel:%d\r\nConnectionID:%d\r\nPause:%d\r\n\r\n",
                  channel + 1, connectionId & 0xFFFFFF, flag ? 0 : 1));
        return r.send(d);
    }
    Req r(DvrPacket::Cmd::DownloadPause);
    channelBytes(r, channel);
    r[1] = flag ? 0 : 1;
    return r.send(d);
}

int sendPlaySpeed_control_dvr2(CDvrDevice* d, const afk_playspeed_control_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    if (d->ProtocolVersion() > 5) {
        Req r(DvrPacket::Cmd::TextProtocol);
        r.ext(fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.CtlSpeed"
                  "\r\nchannel:%d\r\nConnectionID:%d\r\nspeed:%d\r\nspeedMode:%d\r\nposition:%d\r\n\r\n",
                  p->channel + 1, p->connectionId & 0xFFFFFF, p->backward != 0 ? -p->speed : p->speed, p->speedMode,
                  p->position));
        return r.send(d);
    }
    Req r(DvrPacket::Cmd::PlaySpeed);
    channelBytes(r, p->channel);
    r[11] = static_cast<uint8_t>(p->position);
    r[12] = static_cast<uint8_t>(p->backward);
    r[13] = static_cast<uint8_t>(p->speedMode);
    r[14] = static_cast<uint8_t>(p->speed);
    return r.send(d);
}

int sendIntelligentPlayBack_control_dvr2(CDvrDevice* d, const afk_IntelligentSearchPlay_control_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    Req r(DvrPacket::Cmd::PlaySpeed);
    r[2] = static_cast<uint8_t>((p->channel + 1) >> 8);
    r[15] = p->control;
    r.ext(p->block, sizeof p->block);
    return r.send(d);
}

int sendSynopsisDownload_dvr2(CDvrDevice* d, const afk_Synopsis_file_info_s* f, bool start, int isTime,
                              int connectionId, int iFrames, int offLength, int kind, int taskId, int64_t startOffsetKb,
                              int64_t endOffsetKb)
{
    if (d == nullptr || f == nullptr) return 0;
    const int id = connectionId & 0xFFFFFF;
    std::string text;
    const int* s = f->startTime;
    const int* e = f->endTime;
    if (!start) {
        text = fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Stop\r\n"
                   "channel:%d\r\nConnectionID:%d\r\n\r\n",
                   f->channel + 1, id);
    } else if (kind == 1) {
        text = fmt("TransactionID:0\r\n\t\t\t\t\t\t\t\t\t\t\tMethod:GetParameterNames\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "ParameterName:Talvo.Device.Network.PlayBack.General\r\n\t\t\t\t\t\t\t\t\t\t\tchannel:%d\r\n"
                   "ConnectionID:%d\r\n\t\t\t\t\t\t\t\t\t\t\tStartTime:%d&%d&%d&%d&%d&%d\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "EndTime:%d&%d&%d&%d&%d&%d\r\n\t\t\t\t\t\t\t\t\t\t\tDriveNo:%d\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "ClusterNo:%d\r\n\t\t\t\t\t\t\t\t\t\t\tHint:%d\r\nType:SynopsisRecord\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "IFrames:%d\r\n\t\t\t\t\t\t\t\t\t\t\tIsTime:%d\r\n\t\t\t\t\t\t\t\t\t\t\tOffLength:%d\r\n"
                   "\t\t\t\t\t\t\t\t\t\t\tTaskID:%d\r\n\r\n",
                   f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5],
                   static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo), f->hint, iFrames, isTime, offLength,
                   taskId);
    } else if (kind == 2) {
        // The folder goes into the request text: one line, within its field.
        if (!DvrTextFieldOk(f->fileDir, sizeof f->fileDir - 1)) return 0;
        text = fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.General"
                   "\r\n\t\t\tchannel:%d\r\nConnectionID:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\nEndTime:%d&%d&%d&%d&%d&"
                   "%d\r\nDriveNo:%d\r\nClusterNo:%d\r\nHint:%d\r\nType:SourceRecord\r\nIFrames:%d\r\nIsTime:%d\r\n"
                   "OffLength:%d\r\nTaskID:%d\r\nFileDir:%s\r\n\r\n",
                   f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5],
                   static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo), f->hint, iFrames, isTime, offLength,
                   taskId, f->fileDir);
    }
    if (start && isTime == 2 && text.size() >= 2) {
        text.resize(text.size() - 2);
        text += fmt("StartFileOffset:%lld\r\nEndFileOffset:%lld\r\n\r\n", static_cast<long long>(startOffsetKb * 1024),
                    static_cast<long long>(endOffsetKb * 1024));
    }
    if (text.size() + 32 > 1056) return 0;
    Req r(DvrPacket::Cmd::TextProtocol);
    r.ext(text);
    return r.send(d);
}

int sendMultiRecordDownload_dvr2(CDvrDevice* d, const afk_multiplayback_info* m, bool start, int connectionId,
                                 uint32_t transactionId)
{
    if (d == nullptr || m == nullptr) return 0;
    const int id = connectionId & 0xFFFFFF;
    std::string text;
    if (start) {
        const char* subs = m->subChannels != nullptr ? m->subChannels : "";
        if (!DvrTextFieldOk(subs, 512) || !DvrTextFieldOk(m->resolution, sizeof m->resolution - 1)) return 0;
        const int* s = m->startTime;
        const int* e = m->endTime;
        text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                   "Compress\r\nSubChannels:%s\r\nConnectionID:%d\r\nType:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\n"
                   "EndTime:%d&%d&%d&%d&%d&%d\r\nResolution:%s\r\nBitRate:%d\r\nFPS:%d\r\n",
                   static_cast<int>(transactionId), subs, id, m->type, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1],
                   e[2], e[3], e[4], e[5], m->resolution, m->bitRate, m->fps);
    } else {
        text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Stop"
                   "\r\nchannel:%d\r\nConnectionID:%d\r\n",
                   static_cast<int>(transactionId), 0, id);
    }
    Req r(DvrPacket::Cmd::TextProtocol);
    r.ext(text);
    return r.send(d);
}

// ---------------------------------------------------------------------------
// Send layer

int sendQueryIPByName_DDNS(CDvrDevice* d, const char* name, int length)
{
    if (d == nullptr || d->GetMainSocket() == nullptr || name == nullptr || length < 0) return 0;
    unsigned char p[96] = {};
    const int n = length < 64 ? length : 64;
    p[0] = 0x81;
    DvrPacket::SetU32(p + 4, static_cast<uint32_t>(n));
    DvrPacket::SetU16(p + 8, 50);
    std::memcpy(p + 32, name, static_cast<std::size_t>(n));
    return d->GetMainSocket()->WriteData(reinterpret_cast<char*>(p), sizeof p) >= 0 ? 1 : 0;
}

int sendQueryIPByName_comm(CDvrDevice* d, const char* name, int length)
{
    if (d == nullptr || d->afk_device_s::type(d) != 14) return 0;
    return sendQueryIPByName_DDNS(d, name, length);
}

int sendSynopsisDownload_comm(CDvrDevice* d, const afk_download_channel_param_s* p, bool start)
{
    if (!standard(d) || p == nullptr) return 0;
    auto send = [&](bool s) {
        return sendSynopsisDownload_dvr2(d, &p->synopsis, s, p->isTime, p->conn.nConnectID, p->requestWord, p->offLength,
                                         p->synopsisKind, p->taskId, p->startOffsetKb, p->endOffsetKb);
    };
    send(false);
    return send(start);
}

int sendMultiRecordDownload_comm(CDvrDevice* d, const afk_download_channel_param_s* p, bool start)
{
    if (d == nullptr || p == nullptr) return 0;
    const int t = d->afk_device_s::type(d);
    if (!standard(d) || t == 51 || t == 57) return 0;
    return sendMultiRecordDownload_dvr2(d, &p->multi, start, p->conn.nConnectID, p->requestWord2);
}

int sendQueryRecord_comm(CDvrDevice* d, const afk_query_record_s* q, int mode)
{
    return standard(d) ? sendQueryRecord_dvr2(d, q, mode) : 0;
}
int sendQueryLog_comm(CDvrDevice* d, int offset, int kind, const unsigned char* data, int length)
{
    return standard(d) ? sendQueryLog_dvr2(d, offset, kind, data, length) : 0;
}
int sendAlarmQuery_comm(CDvrDevice* d, bool flag, int mode) { return standard(d) ? sendAlarmQuery_dvr2(d, flag, mode) : 0; }
int sendControl_comm(CDvrDevice* d, int channel, int type, int kind, int p1, int p2, int p3, const char* text, int value)
{
    return standard(d) ? sendControl_dvr2(d, channel, type, kind, p1, p2, p3, text, value) : 0;
}
int sendTalkRequest_comm(CDvrDevice* d, int channel, bool start, int value, bool flag)
{
    return standard(d) ? sendTalkRequest_dvr2(d, channel, start, value, flag) : 0;
}
int sendSettingSerial_comm(CDvrDevice* d, const afk_trans_channel_param_s* p)
{
    return standard(d) ? sendSettingSerial_dvr2(d, p, true) : 0;
}
int sendUserOperate_comm(CDvrDevice* d, int operation, const unsigned char* data, int length)
{
    return standard(d) ? sendUserOperate_dvr2(d, operation, data, length) : 0;
}
int sendSnap_comm(CDvrDevice* d, const uint32_t* words, uint8_t flag) { return standard(d) ? sendSnap_mobile(d, words, flag) : 0; }
int sendDownload_comm(CDvrDevice* d, const afk_download_channel_param_s* p, bool start)
{
    if (!standard(d) || p == nullptr) return 0;
    sendDownload_dvr2(d, &p->file, false, p->isTime, p->conn.nConnectID, p->start, p->requestWord, p->offLength,
                      p->requestWord2, p->ip, p->direction);
    return sendDownload_dvr2(d, &p->file, start, p->isTime, p->conn.nConnectID, p->start, p->requestWord, p->offLength,
                             p->requestWord2, p->ip, p->direction);
}
int sendUpgradeControl_comm(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    return standard(d) ? sendUpgradeControl_dvr2(d, p) : 0;
}
int sendImportCfgFile_comm(CDvrDevice* d) { return standard(d) ? sendImportCfgFile_dvr2(d) : 0; }
int sendTransIPCUpgradeFile_comm(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    if (d == nullptr) return 0;
    int t = d->afk_device_s::type(d);
    return standard(d) && t != 44 && t != 45 ? sendIPCUpgrade_dvr2(d, p) : 0;
}
int sendUpgradeData_comm(CDvrDevice* d, int s, const unsigned char* data, int length, afk_upgrade_channel_param_s* p)
{
    return standard(d) ? sendUpgradeData_dvr2(d, s, data, length, p) : -1;
}
int sendImportCfgData_comm(CDvrDevice* d, int s, const unsigned char* data, int length, afk_upgrade_channel_param_s* p)
{
    return standard(d) ? sendImportCfgData_dvr2(d, s, data, length, p) : -1;
}
int sendIPCUpgradeData_comm(CDvrDevice* d, int s, const unsigned char* data, int length, afk_upgrade_channel_param_s* p)
{
    if (d == nullptr) return -1;
    int t = d->afk_device_s::type(d);
    return standard(d) && t != 44 && t != 45 ? sendIPCUpgradeData_dvr2(d, s, data, length, p) : -1;
}
int sendExportCfgFile_comm(CDvrDevice* d, bool start, int value)
{
    if (!standard(d)) return 0;
    sendExportCfgFile_dvr2(d, false, value);
    return sendExportCfgFile_dvr2(d, start, value);
}
int sendLoadBlackWhiteFile_comm(CDvrDevice* d, bool start, const afk_download_channel_param_s* p)
{
    return standard(d) ? LoadBlackWhiteFile_dvr2(d, start, p) : 0;
}

int sendQueryChannelName_comm(CDvrDevice* d) { return standard(d) ? sendQueryChannelName_dvr2(d) : 0; }
int sendQueryAlarmInput_comm(CDvrDevice* d) { return standard(d) ? sendQueryAlarmInput_dvr2(d) : 0; }
int sendQueryAlarmOutput_comm(CDvrDevice* d) { return standard(d) ? sendQueryAlarmOutput_dvr2(d) : 0; }
int sendQueryAlarmTrrigerMode_comm(CDvrDevice* d) { return standard(d) ? sendQueryAlarmTrrigerMode_dvr2(d) : 0; }
int sendQueryDeviceTime_comm(CDvrDevice* d) { return standard(d) ? sendQueryDeviceTime_dvr2(d) : 0; }
int sendSetupDeviceTime_comm(CDvrDevice* d, int year, int month, int day, int hour, int minute, int second)
{
    return standard(d) ? sendSetupDeviceTime_dvr2(d, year, month, day, hour, minute, second) : 0;
}
int sendQueryProtocol_comm(CDvrDevice* d, int kind, uint32_t value)
{
    return standard(d) ? sendQueryProtocol_dvr2(d, kind, value) : 0;
}
int sendQuerySystemInfo_comm(CDvrDevice* d, int kind, int value, const unsigned char* data, int length)
{
    return standard(d) ? sendQuerySystemInfo_dvr2(d, kind, value, data, length) : 0;
}
int sendQuerydevstate_comm(CDvrDevice* d, uint8_t kind, uint8_t value)
{
    return standard(d) ? sendQuerydevstate_dvr2(d, kind, value) : 0;
}
int sendQueryAlarmState_comm(CDvrDevice* d, int kind, int value, int bit)
{
    return standard(d) ? sendQueryAlarmState_dvr2(d, kind, value, bit) : 0;
}
int sendQueryTransCom_comm(CDvrDevice* d, int port) { return standard(d) ? sendQueryTransCom_dvr2(d, port) : 0; }
int sendTestFunc_comm(CDvrDevice* d, int kind, int, const unsigned char* data, int dataLength)
{
    return standard(d) ? sendEmailTestFunc_dvr2(d, kind, 0, data, dataLength) : 0;
}
int sendSettingAlarm_comm(CDvrDevice* d, uint64_t setting, uint32_t state)
{
    return standard(d) ? sendSettingAlarm_dvr2(d, setting, state) : 0;
}
int sendSettingAlarmTrrigerMode_comm(CDvrDevice* d, const uint8_t* modes, int count)
{
    return standard(d) ? sendSetingAlarmTrrigerMode_dvr2(d, modes, count) : 0;
}
int sendSetingDecoderAlarm_comm(CDvrDevice* d, uint64_t value)
{
    return standard(d) ? sendSetingDecoderAlarm_dvr2(d, value) : 0;
}
int sendSetupRecordState_comm(CDvrDevice* d, const unsigned char* states, int length, int value)
{
    return standard(d) ? sendSetupRecordState_dvr2(d, states, length, value) : 0;
}
int sendSetupChannelOsdString_comm(CDvrDevice* d, int channel, int flag, const unsigned char* osd,
                                   const unsigned char* lines, int length)
{
    if (!standard(d) || osd == nullptr) return 0;
    int32_t values[6];
    for (int i = 0; i < 6; ++i) values[i] = osd[i * 4] | (osd[i * 4 + 1] << 8);
    return sendSetupChannelOsdString_dvr2(d, channel, flag, values, lines, length);
}
int sendGpsAlarm_comm(CDvrDevice* d, const afk_gps_channel_param_s* p) { return sendGpsAlarm_mobile(d, p); }
int sendGpsTempHumdity_comm(CDvrDevice* d, const afk_gps_channel_param_s* p)
{
    return sendGpsTempHumdity_mobile(d, p);
}

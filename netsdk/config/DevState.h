// The device-state dispatcher's inside: one call's arguments, and the
// handlers of the states that the module builds from its own queries.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevConfig.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

namespace devstate {

using devconfig::kConfigHeaderSize;

// One QueryDevState call as the handlers see it; `entry` is the value the
// returned-length variable held on entry (types 12 and 23 send it).
struct Call {
    CDevConfig& config;
    IDevConfigHost& host;
    afk_device_s* device;
    int type;
    char* buffer;
    int length;
    int* returned;
    int entry;
    int waitMs;
    int extra;
};

using Handler = int (*)(Call& call);

// The dwSize a caller's record begins with; 0 for a buffer shorter than it.
inline uint32_t declaredSize(const Call& c)
{
    return c.length >= 4 ? devconfig::getU32(reinterpret_cast<const unsigned char*>(c.buffer)) : 0;
}

constexpr uint32_t kReplyHeader = kConfigHeaderSize;

// What the reply callback received: a body with the status value (the
// device layer's answer to the echoing 0x69 form) or a whole packet.
struct Reply {
    const uint8_t* data;
    uint32_t length;
    int32_t value;
    int channels;
    int alarms;

    bool echo;  // a body of the echoing form, else a whole packet
    int group;  // the request's group (grouped states) or channel

    bool whole() const { return !echo && length >= kReplyHeader; }
    uint8_t command() const { return whole() ? data[0] : 0; }
    uint8_t byte(uint32_t i) const { return i < length ? data[i] : 0; }
    bool packet(uint8_t cmd, uint8_t b8) const { return whole() && data[0] == cmd && data[8] == b8; }
    bool word4() const { return length == 4 && value == 0; }
    uint32_t u32(uint32_t at) const { return at + 4 <= length ? devconfig::getU32(data + at) : 0; }
    std::string_view body() const
    {
        if (echo) return {reinterpret_cast<const char*>(data), length};
        return whole() ? std::string_view(reinterpret_cast<const char*>(data) + kReplyHeader, length - kReplyHeader)
                       : std::string_view();
    }
};

// How a decoder ended: drop the packet (the caller keeps waiting), or
// complete with what it wrote.
enum class Decoded { Drop, Complete };

struct Out {
    char* buffer;
    int32_t size;
    int32_t* returned;
    int32_t result = 0;
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(buffer); }
};

using Decoder = Decoded (*)(const Reply& r, Out& out);

// The decoders of the text replies.
Decoded decodeSwitchState(const Reply& r, Out& out);
Decoded decodeNumberState(const Reply& r, Out& out);
Decoded decodeDriver(const Reply& r, Out& out);
Decoded decodeSpeed(const Reply& r, Out& out);
Decoded decodeMobileSignal(const Reply& r, Out& out);
Decoded decodeTextList(const Reply& r, Out& out);
Decoded decodeIscsiPaths(const Reply& r, Out& out);
Decoded decodePtzLocation(const Reply& r, Out& out);
Decoded decodePresetObjects(const Reply& r, Out& out);
Decoded decodeDiskGroups(const Reply& r, Out& out);
Decoded decodeChannelList(const Reply& r, Out& out);
Decoded decodeDoor(const Reply& r, Out& out);
Decoded decodeActionEvent(const Reply& r, Out& out);
Decoded decodeAddresses(const Reply& r, Out& out);
Decoded decodeChannelAlarm(const Reply& r, Out& out);

// States built from system-information, configuration and test queries.
int DiskStates(Call& call);
int TalkFormats(Call& call);
int SystemInfo12(Call& call);
int SystemInfo16(Call& call);
int SoftwareVersion(Call& call);
int EncodeCaps(Call& call);
int SystemInfo37(Call& call);
int EncodeCapsEx(Call& call);
int StorageDevices(Call& call);
int RecordTimeRange(Call& call);
int RecordPeriods(Call& call);
int DiskStrategies(Call& call);
int SystemInfo39(Call& call);
int DeviceTest(Call& call);
int DiskSmart(Call& call);
// States told as text, and device items.
int ProtocolVersion(Call& call);
int Languages(Call& call);
int TextPair(Call& call);
int DeviceText(Call& call);
int BackupSwitch(Call& call);
int BackupNames(Call& call);
int BackupDevice(Call& call);
int BackupProgress(Call& call);
int AtmTypes(Call& call);
int SipStates(Call& call);
int WifiAccessPoint(Call& call);
int SubModules(Call& call);
int DiskDamage(Call& call);
int CameraProtocols(Call& call);
int HardKey(Call& call);
int SplitModes(Call& call);
int Online(Call& call);
int DeviceFlag(Call& call);
int Burners(Call& call);
int ServerTest(Call& call);
int SnapCaps(Call& call);
int WifiCountries(Call& call);

// States of the device's other services: vehicle, mobile modules, network
// interfaces, network users, event data, picture-in-picture, channel
// counts, playback split, cluster, SCADA and POS.
Decoded decodeRemoteChannel(const Reply& r, Out& out);
int NetUserState(Call& call);
int EventData(Call& call);
int VehicleInfo(Call& call);
int MobileModules(Call& call);
int NetInterfaces(Call& call);
int PicInPicChannels(Call& call);
int ChannelCounts(Call& call);
int PlaybackSplit(Call& call);
int ClusterState(Call& call);
int ScadaState(Call& call);
int AllPos(Call& call);
// States of the device's JSON-RPC objects.
int RecordingWhole(Call& call);
int BurnerDoor(Call& call);
int BurnerDataCheck(Call& call);
int AlarmInChannels(Call& call);
int AlarmCounts(Call& call);
int PtzViewRange(Call& call);
int StreamUrls(Call& call);
int RecordDetails(Call& call);
int PtzPresets(Call& call);
int SmartHome(Call& call);
int UpgradeState(Call& call);
// States of the matrix module: composite channels, power supplies, a monitor
// wall's screen information.
int CompositeChannels(Call& call);
int PowerStatus(Call& call);
int MonitorWallTvInfo(Call& call);
// States of the alarm module (by type) and an air conditioner's state.
int AlarmHostState(Call& call);
int AirConditionState(Call& call);
int AlarmReaderState(Call& call);

// A reply text: the query's result (a failure unchanged, an empty reply
// NET_RETURN_DATA_ERROR) and the text up to its first zero byte.
struct TextReply {
    int result = 0;
    std::string text;
};
constexpr int kTextReplySize = 1024;
TextReply emptyChecked(int r, const std::vector<char>& buffer, int got);
TextReply textQuery(Call& c, TextRequest request, const void* input = nullptr, int size = kTextReplySize);
TextReply systemInfo(Call& c, int type, int size = kTextReplySize, int param = 0);
// Splits at a separator; empty parts are kept (an empty text gives one
// empty part).
std::vector<std::string> split(std::string_view s, std::string_view sep);
// The device's word splitter: words trimmed of blanks; false for an empty
// text; a text that ends with the separator gets an empty last word.
bool deviceWords(std::string_view text, std::string_view sep, std::vector<std::string>& out);

// Key lookups in one reply text. A value ends at "\r\n"; one that is not
// shorter than its bound counts as missing.
class Keys {
public:
    explicit Keys(std::string_view text) : m_text(text) {}

    // Anywhere in the text.
    std::optional<std::string> any(std::string_view key, std::size_t bound) const
    {
        std::size_t after = 0;
        return lookup(key, bound, 0, after);
    }
    // After the previous key of the chain; a missing key ends the chain.
    std::optional<std::string> next(std::string_view key, std::size_t bound)
    {
        if (m_pos == std::string_view::npos) return std::nullopt;
        std::size_t after = 0;
        auto v = lookup(key, bound, m_pos, after);
        m_pos = v ? after : std::string_view::npos;
        return v;
    }

private:
    std::optional<std::string> lookup(std::string_view key, std::size_t bound, std::size_t from,
                                      std::size_t& after) const
    {
        const std::size_t at = m_text.find(key, from);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t value = at + key.size();
        const std::size_t end = m_text.find("\r\n", value);
        if (end == std::string_view::npos || end - value >= bound) return std::nullopt;
        after = end;
        return std::string(m_text.substr(value, end - value));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

inline int number(const std::optional<std::string>& v) { return v ? std::atoi(v->c_str()) : 0; }

inline bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Copies a value into a fixed text member, cut to leave its terminator.
template <std::size_t N>
void copyInto(char (&dst)[N], const std::string& v)
{
    const std::size_t n = std::min(v.size(), N - 1);
    std::memcpy(dst, v.data(), n);
    dst[n] = '\0';
}

// The numbers of a separated list, at most `max` of them.
inline std::vector<int> numberList(std::string_view list, std::string_view sep, std::size_t max)
{
    std::vector<int> out;
    while (!list.empty() && out.size() < max) {
        const std::size_t at = list.find(sep);
        out.push_back(std::atoi(std::string(list.substr(0, at)).c_str()));
        if (at == std::string_view::npos) break;
        list.remove_prefix(at + sep.size());
    }
    return out;
}

}  // namespace devstate

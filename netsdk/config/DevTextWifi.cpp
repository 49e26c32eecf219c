// The access-point list of on-vehicle devices: one table of numbered keys
// ("SSID.%d:" is the SSID of entry %d) read and written by one walker.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/TextConfigUtil.h"
#include "netsdk/include/qxnetsdk_api.h"

using namespace textconfig;

namespace {

using Entry = QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG;


// Turns the access-point list of a vehicle device into text and back, one numbered line for each
// field of each entry. Reading sends a short query, then checks the reply key by key against a
// table that says where and how each value is stored. Writing goes through a second table, builds
// the complete text and hands it to the transport. The public methods check the caller's record
// and settle how many entries apply, and the plain and _EX forms then share the same two helpers,
// ReadWifiList and WriteWifiList.
constexpr int kListBuffer = 102400;
constexpr std::size_t kEnableValue = 256;
constexpr std::size_t kNumberValue = 64;
constexpr const char* kListName = "Talvo.Device.OnVehicle.Wifi.List";

// The position of a name is the number kept in the entry, so "WPA2" is 4. Reordering the names
// would change the meaning of stored numbers. Both tables have seven names, and the range check in
// SetOneWifiApCfg relies on their equal length.
constexpr std::array<const char*, 7> kSafeTypes = {"OPEN", "RESTRICTE", "WEP", "WPA", "WPA2", "WPA-PSK", "WPA2-PSK"};
constexpr std::array<const char*, 7> kEncryptions = {"OPEN", "TKIP", "WEP", "AES", "NONE", "AUTO", "SHARED"};

// How the value of a numbered key goes into an entry.
enum class Put {
    Flag8,     // u8: 1 when not 0
    Text,      // char[128]
    SafeType,  // index of the security names
    // Index of the encryption names, stored as i32 like the security index.
    Encryption,
    Number,    // i32
    Positive,  // i32: 1 when above 0
    Byte,      // u8 number
};

// One row says which key belongs to which field and how to convert it. The width follows from put:
// 128 bytes for Text, one for Flag8 and Byte, four for the rest, so put has to match the type of
// the field at offset.
struct WifiKey {
    const char* key;    // without the entry number and colon
    const char* other;  // read when `key` is missing (null: none)
    Put put;
    std::size_t offset;
    // Looked at when reading; the writer sends every row of its table whatever this says.
    bool required;
};

// "PriLevel" falls back to "Priority", and the writer sends the priority under both names. A reply
// without "Dhcp" or "WepIndex" is still accepted, and those fields then keep what the caller's
// record held.
constexpr WifiKey kReadKeys[] = {
    {"IsScan", nullptr, Put::Flag8, offsetof(Entry, bIsScan), true},
    {"SSID", nullptr, Put::Text, offsetof(Entry, szSSID), true},
    {"SafeType", nullptr, Put::SafeType, offsetof(Entry, nSafeType), true},
    {"Encryprion", nullptr, Put::Encryption, offsetof(Entry, nEncryprion), true},
    {"Key", nullptr, Put::Text, offsetof(Entry, szKey), true},
    {"Strength", nullptr, Put::Number, offsetof(Entry, nStrength), true},
    {"MaxBitRate", nullptr, Put::Number, offsetof(Entry, nMaxBitRate), true},
    {"IsCnnted", nullptr, Put::Positive, offsetof(Entry, bIsConnected), true},
    {"IsSaved", nullptr, Put::Positive, offsetof(Entry, bIsSaved), true},
    {"PriLevel", "Priority", Put::Number, offsetof(Entry, nPriority), true},
    {"HostIP", nullptr, Put::Text, offsetof(Entry, szHostIP), true},
    {"HostNetmask", nullptr, Put::Text, offsetof(Entry, szHostNetmask), true},
    {"HostGateway", nullptr, Put::Text, offsetof(Entry, szHostGateway), true},
    {"WifiFreq", nullptr, Put::Number, offsetof(Entry, nWifiFreq), true},
    {"Dhcp", nullptr, Put::Positive, offsetof(Entry, bDhcp), false},
    {"WepIndex", nullptr, Put::Byte, offsetof(Entry, byWepIndex), false},
};

// The lines of one entry in the order they are sent (the priority twice).
constexpr WifiKey kWriteKeys[] = {
    {"SSID", nullptr, Put::Text, offsetof(Entry, szSSID), true},
    {"SafeType", nullptr, Put::SafeType, offsetof(Entry, nSafeType), true},
    {"Encryprion", nullptr, Put::Encryption, offsetof(Entry, nEncryprion), true},
    {"Key", nullptr, Put::Text, offsetof(Entry, szKey), true},
    {"Priority", nullptr, Put::Number, offsetof(Entry, nPriority), true},
    {"HostIP", nullptr, Put::Text, offsetof(Entry, szHostIP), true},
    {"HostNetmask", nullptr, Put::Text, offsetof(Entry, szHostNetmask), true},
    {"HostGateway", nullptr, Put::Text, offsetof(Entry, szHostGateway), true},
    {"Dhcp", nullptr, Put::Number, offsetof(Entry, bDhcp), true},
    {"PriLevel", nullptr, Put::Number, offsetof(Entry, nPriority), true},
    {"WepIndex", nullptr, Put::Byte, offsetof(Entry, byWepIndex), true},
};

// Gives "SSID.3:" for "SSID" and 3. The closing colon keeps entry 1 from matching the line of
// entry 12.
std::string numbered(const char* key, int i) { return std::string(key) + "." + std::to_string(i) + ":"; }

// Letter case is ignored, so "wpa2" also gives 4. An unknown name gives -1, which readKey reports
// as an unusable value.
int nameIndex(const std::array<const char*, 7>& names, const char* value)
{
    for (std::size_t k = 0; k < names.size(); ++k)
        if (::strcasecmp(names[k], value) == 0) return static_cast<int>(k);
    return -1;
}

// One key of entry i into the entry: false when it is missing or unusable.
bool readKey(const std::string& text, const WifiKey& k, int i, Entry& e)
{
    auto* base = reinterpret_cast<unsigned char*>(&e);
    char value[QX_WIFI_TEXT] = {};
    // Text values may use the full 128 bytes; numbers and names are held to 64.
    const std::size_t size = k.put == Put::Text ? sizeof value : kNumberValue;
    bool found = CTextConfig::GetProtocolValue(text, numbered(k.key, i).c_str(), 0, value, size) != std::string::npos;
    if (!found && k.other != nullptr)
        found = CTextConfig::GetProtocolValue(text, numbered(k.other, i).c_str(), 0, value, size) != std::string::npos;
    if (!found) return false;
    // Converted for every kind of value, though Text ignores the result and the two name kinds
    // replace it with an index.
    int32_t number = std::atoi(value);
    switch (k.put) {
    // The whole buffer is copied, not just the string, so every Text field must be 128 bytes wide
    // or the copy would run into its neighbour.
    case Put::Text: std::memcpy(base + k.offset, value, sizeof value); return true;  // terminated: shorter than 128
    case Put::Flag8: base[k.offset] = number != 0 ? 1 : 0; return true;
    case Put::Byte: base[k.offset] = static_cast<unsigned char>(number); return true;
    case Put::SafeType:
    case Put::Encryption:
        number = nameIndex(k.put == Put::SafeType ? kSafeTypes : kEncryptions, value);
        if (number < 0) return false;
        break;
    case Put::Positive: number = number > 0 ? 1 : 0; break;
    case Put::Number: break;
    }
    // The kinds that reach this point are stored as four bytes. memcpy is used because base is a
    // plain byte pointer.
    std::memcpy(base + k.offset, &number, sizeof number);
    return true;
}

}  // namespace

int CTextConfig::GetOneWifiApCfg(const std::string& text, int capacity, int& count, bool& enabled, Entry* entries)
{
    // Reset first, so a refused call does not leave an old count behind.
    count = 0;
    if (entries == nullptr) return kIllegal;
    char value[kEnableValue] = {};
    if (GetProtocolValue(text, "Enable:", 0, value, sizeof value) == std::string::npos) return kRefused;
    enabled = std::atoi(value) != 0;
    for (int i = 0; i < capacity; ++i) {
        // "IsScan" marks that an entry exists. The first number without it ends the list normally,
        // so entries after a gap are not read.
        if (text.find(numbered("IsScan", i)) == std::string::npos) return 0;
        Entry& e = entries[i];
        for (const WifiKey& k : kReadKeys) {
            // readKey has to stay on the left: with k.required first, the optional keys would not
            // be read at all.
            if (!readKey(text, k, i, e) && k.required) return kRefused;
        }
        // Raised after an entry is complete. If entry 2 is refused, count stays 2 and entries 0
        // and 1 are usable, while entry 2 may be partly filled.
        count = i + 1;
    }
    return 0;
}

int CTextConfig::SetOneWifiApCfg(std::string& text, int count, bool enabled, const Entry* entries)
{
    // A null array is accepted with a count of 0; the text then carries the enable line and no
    // entries.
    if (entries == nullptr && count > 0) return kIllegal;
    TextLines lines;
    lines.add("Method:", "SetParameterValues");
    lines.add("ParameterName:", kListName);
    lines.add("Enable:", enabled ? 1L : 0L);
    for (int i = 0; i < count; ++i) {
        const auto* base = reinterpret_cast<const unsigned char*>(&entries[i]);
        for (const WifiKey& k : kWriteKeys) {
            const std::string key = numbered(k.key, i);
            int32_t number = 0;
            // Kinds other than Text and Byte are loaded as four bytes. The write table holds no
            // Flag8 row, whose field is a single byte.
            if (k.put != Put::Text && k.put != Put::Byte) std::memcpy(&number, base + k.offset, sizeof number);
            switch (k.put) {
            case Put::Text: {
                const char* field = reinterpret_cast<const char*>(base + k.offset);
                // At most 127 characters are taken, so a field without a terminator is cut there
                // and not read past its end.
                lines.add(key.c_str(), std::string(field, ::strnlen(field, QX_WIFI_TEXT - 1)));
                break;
            }
            case Put::SafeType:
            case Put::Encryption:
                // A number outside 0 to 6 has no name to send and refuses the whole list; 7 is the
                // first one too high.
                if (number < 0 || number >= static_cast<int32_t>(kSafeTypes.size())) return kIllegal;
                lines.add(key.c_str(), (k.put == Put::SafeType ? kSafeTypes : kEncryptions)[static_cast<std::size_t>(number)]);
                break;
            case Put::Byte: lines.add(key.c_str(), static_cast<long>(base[k.offset])); break;
            default: lines.add(key.c_str(), static_cast<long>(number)); break;
            }
        }
    }
    if (!lines.ok()) return kIllegal;
    // The caller's string is replaced on success alone; every refusal above leaves it as it was.
    text = lines.text();
    return 0;
}

int CTextConfig::ReadWifiList(afk_device_s* device, int capacity, uint8_t& enabled, int32_t& count, Entry* entries,
                              int waitMs)
{
    TextLines request;
    request.add("Method:", "GetParameterValues");
    request.add("ParameterName:", kListName);
    std::string asked = request.text();
    std::string reply;
    const int r = Query(device, TextRequest::WifiListQuery, asked.data(), kListBuffer, reply, waitMs);
    // A failed query leaves the caller's count and enable flag unchanged. Once a reply is there,
    // both are written below even if parsing fails, so the count tells how many entries were
    // completed.
    if (r < 0) return r;
    int n = 0;
    bool on = false;
    const int parsed = GetOneWifiApCfg(reply, capacity, n, on, entries);
    count = n;
    enabled = on ? 1 : 0;
    return parsed;
}

int CTextConfig::WriteWifiList(afk_device_s* device, int count, bool enabled, const Entry* entries, int waitMs)
{
    std::string text;
    if (SetOneWifiApCfg(text, count, enabled, entries) < 0) return kIllegal;
    // The text has to stay below the list buffer's size, so 102399 characters is the longest one
    // sent.
    if (text.size() >= static_cast<std::size_t>(kListBuffer)) return kIllegal;
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::WifiListSet, text.data(), waitMs);
}

int CTextConfig::GetDevNewConfig_WifiApConfig(afk_device_s* device, QXDEV_VEHICLE_WIFI_AP_CFG* cfg, int waitMs)
{
    if (cfg == nullptr || waitMs < 1) return kIllegal;
    return ReadWifiList(device, QX_MAX_WIFI_AP, cfg->bEnable, cfg->nWifiApNum, cfg->stuWifiAp, waitMs);
}

int CTextConfig::GetDevNewConfig_WifiApConfig_EX(afk_device_s* device, QXDEV_VEHICLE_WIFI_AP_CFG_EX* cfg, int waitMs)
{
    if (cfg == nullptr || cfg->pWifiAp == nullptr || waitMs < 1) return kIllegal;
    // The caller's nMaxWifiApNum is the capacity of its array and bounds the reading. With 0 or
    // less the enable flag is still read, but no entry is.
    return ReadWifiList(device, cfg->nMaxWifiApNum, cfg->bEnable, cfg->nWifiApNum, cfg->pWifiAp, waitMs);
}

int CTextConfig::SetDevNewConfig_WifiApConfig(afk_device_s* device, QXDEV_VEHICLE_WIFI_AP_CFG* cfg, int waitMs)
{
    if (cfg == nullptr || waitMs < 1) return kIllegal;
    // A count above the 64 entries is held to 64, also in the caller's record.
    if (cfg->nWifiApNum > QX_MAX_WIFI_AP) cfg->nWifiApNum = QX_MAX_WIFI_AP;
    return WriteWifiList(device, cfg->nWifiApNum, cfg->bEnable != 0, cfg->stuWifiAp, waitMs);
}

int CTextConfig::SetDevNewConfig_WifiApConfig_EX(afk_device_s* device, const QXDEV_VEHICLE_WIFI_AP_CFG_EX* cfg,
                                                 int waitMs)
{
    if (cfg == nullptr || cfg->pWifiAp == nullptr || waitMs < 1) return kIllegal;
    // The entries the caller filled, never more than its array holds:
    // sending the whole array wrote its unfilled entries to the device as
    // open access points without a name (corrupted data).
    const int count = std::clamp(cfg->nWifiApNum, 0, std::max(cfg->nMaxWifiApNum, 0));
    return WriteWifiList(device, count, cfg->bEnable != 0, cfg->pWifiAp, waitMs);
}

/*
 * Implements the behaviour behind the device, event and favourite records: default settings,
 * copying, automatic names and time parsing. Default user and password come through appDefault,
 * which keeps the parsed property list under a mutex until the file changes. A device copy starts
 * as a newly constructed object with a fresh identifier and the defaults, and the carried fields
 * are then written over it. Automatic door names depend on the device list held by DoorDataCenter.
 */
#include "app/core/Models.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/PropertyList.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// The integer a text begins with, read as the platform's strings read it:
// blanks, a sign and digits (0 when there are none).
int leadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    // The bound ends the loop once the value has nine digits, so it always fits an int:
    // "123456789012" gives 123456789.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000000)
        value = value * 10 + (text[i++] - '0');
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

namespace {

// The parsed defaults file, kept while the file is unchanged (same path,
// size and modification time): every device made asks it twice.
struct DefaultsCache {
    std::string bundle;
    std::string path;
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    fd::Value root;
    bool valid = false;
};

// Held for a whole lookup, so one thread cannot replace the parsed root while another reads from
// it.
std::mutex g_defaultsMutex;
DefaultsCache g_defaults;

bool sameFile(const DefaultsCache& cache)
{
    // The error_code forms make a deleted file count as changed instead of throwing.
    std::error_code ec;
    auto modified = std::filesystem::last_write_time(cache.path, ec);
    if (ec) return false;
    auto size = std::filesystem::file_size(cache.path, ec);
    return !ec && modified == cache.modified && size == cache.size;
}

}  // namespace

// A text setting of the app's defaults ("Defaults.plist" of the bundle);
// empty when the file or the key is missing.
std::string appDefault(std::string_view key)
{
    const std::string& bundle = fd::Bundle::main().bundlePath();
    std::lock_guard lock(g_defaultsMutex);
    // The cached path was found in one particular bundle, so a different bundle path forces a
    // reload too.
    if (!g_defaults.valid || g_defaults.bundle != bundle || !sameFile(g_defaults)) {
        // Clearing first means that each early return below leaves the cache invalid, and the next
        // call tries again.
        g_defaults = DefaultsCache();
        auto path = fd::Bundle::main().pathForResource("Defaults", "plist");
        if (!path) return {};
        std::error_code ec;
        // Time and size are taken before the bytes, so a write that comes later shows as a
        // mismatch at the next lookup.
        auto modified = std::filesystem::last_write_time(*path, ec);
        auto size = std::filesystem::file_size(*path, ec);
        auto bytes = fd::readFileBytes(*path);
        if (ec || !bytes) return {};
        auto root = fd::readPropertyList(*bytes);
        if (!root) return {};
        g_defaults = DefaultsCache{bundle, *path, modified, size, std::move(*root), true};
    }
    const fd::Value& v = g_defaults.root[key];
    // Numbers are accepted as well and turned into text; other kinds give an empty string.
    if (v.isString()) return *v.string();
    return v.isNumber() ? v.stringValue() : std::string();
}

std::string gen_uuid()
{
    return fd::makeUuidString();
}

MMDevice::MMDevice()
    : m_szUUID(gen_uuid()),
      m_szUser(appDefault("DefaultDeviceUser")),
      m_szPassword(appDefault("DefaultDevicePassword"))
{}

std::shared_ptr<MMDevice> MMDevice::copyWithZone() const
{
    // The virtual call gives a QXDevice or DoorDevice a copy of its own class. Members not
    // assigned below, such as m_nDeviceID and m_bPushNotify, keep a new object's values.
    auto copy = makeSameClass();
    copy->m_nPort = m_nPort;
    copy->m_ddnsType = m_ddnsType;
    copy->m_szIP = m_szIP;
    copy->m_szDeviceName = m_szDeviceName;
    copy->m_szPassword = m_szPassword;
    copy->m_szUser = m_szUser;
    return copy;
}

QXDevice::QXDevice() = default;

std::shared_ptr<QXChannel> QXDevice::channelWithID(int channel) const
{
    // Searches by number because the position differs once multi-picture channels come first: in
    // -1, 0, 1 channel 0 sits at index 1.
    for (const auto& c : m_Channels)
        if (c && c->m_nChannel == channel) return c;
    return nullptr;
}

void DoorDevice::resetOrigionInfo()
{
    char name[32];
    // The format must match the one in autoNameIndex, or the name found free would not be the name
    // given. 1 gives "Device01" and 100 gives "Device100".
    std::snprintf(name, sizeof name, "Device%02d", autoNameIndex());
    m_szDeviceName = name;
    m_szIP.clear();
    m_szUser = appDefault("DefaultDeviceUser");
    m_szPassword = appDefault("DefaultDevicePassword");
    m_nPort = 37777;
    m_bPushNotify = true;
}

int DoorDevice::autoNameIndex() const
{
    // The loop ends because N listed devices can take at most N of these names. With Device01 and
    // Device03 taken it returns 2.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Device%02d", n);
        if (!searchFreeIndex(name)) return n;
    }
}

bool DoorDevice::searchFreeIndex(const std::string& name) const
{
    // True means the name is taken, and autoNameIndex relies on that. The calling device is not
    // left out, so its own name counts if it is listed.
    auto& devices = DoorDataCenter::shareInstance().doorDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i] && devices[i]->m_szDeviceName == name) return true;
    return false;
}

void DoorDevice::copyNewDevice(const DoorDevice& other)
{
    // Unlike copyWithZone, this takes over the identifier, number and subscription too, so both
    // objects stand for the same entry. Only mIndex stays as it was.
    m_nDeviceID = other.m_nDeviceID;
    m_nPort = other.m_nPort;
    m_bPushNotify = other.m_bPushNotify;
    m_ddnsType = other.m_ddnsType;
    m_sound = other.m_sound;
    m_szIP = other.m_szIP;
    m_szDeviceName = other.m_szDeviceName;
    m_szPassword = other.m_szPassword;
    m_szUser = other.m_szUser;
    m_szUUID = other.m_szUUID;
    m_szSubscribeTime = other.m_szSubscribeTime;
}

DoorDataCenter& DoorDataCenter::shareInstance()
{
    // Created on first use and never deleted, so references to it stay valid even while static
    // objects are being destroyed at exit.
    static DoorDataCenter* instance = new DoorDataCenter();
    return *instance;
}

void QXEvent::string(std::string_view text, AVTime* time)
{
    // The full form has 19 characters. Fields are read at fixed offsets and the separators are not
    // examined.
    if (!time || text.size() < 19) return;
    int year = leadingInt(text.substr(0, 4));
    if (year < 2000 || year > 2050) return;
    time->nYear = year;
    struct Field {
        size_t at;
        int low, high;
        int32_t AVTime::*member;
    };
    static constexpr Field kFields[] = {
        {5, 1, 12, &AVTime::nMonth},   {8, 1, 31, &AVTime::nDay},     {11, 0, 23, &AVTime::nHour},
        {14, 0, 59, &AVTime::nMinute}, {17, 0, 59, &AVTime::nSecond},
    };
    // Each value is stored as soon as it passes, so a month of 13 leaves the new year in place and
    // the other fields as they were.
    for (const auto& f : kFields) {
        int value = leadingInt(text.substr(f.at, 2));
        if (value < f.low || value > f.high) return;
        time->*f.member = value;
    }
}

std::shared_ptr<QXMultiFavor> QXMultiFavor::copyWithZone() const
{
    auto copy = std::make_shared<QXMultiFavor>();
    copy->m_nFavorID = m_nFavorID;
    copy->m_nType = m_nType;
    copy->m_nWndMod = m_nWndMod;
    copy->m_szName = m_szName.str();
    copy->m_pChannels.reserve(m_pChannels.size());
    // A channel returns itself from memberForCopy, so both groups point to the same object. Null
    // slots are copied as null to keep the positions aligned.
    for (const auto& member : m_pChannels) copy->m_pChannels.push_back(member ? member->memberForCopy() : nullptr);
    return copy;
}

}  // namespace talvo::app

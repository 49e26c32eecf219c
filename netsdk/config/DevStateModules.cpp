// The device states that other services of the device answer: the link state
// of a remote channel, the network users, event data, the vehicle summary, the
// mobile modules, network interfaces, picture-in-picture channels, channel
// counts, the playback split capability, the cluster state, SCADA and POS.
// Records the caller built with an older, shorter layout receive what their
// dwSize covers (the versioned copies below).
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/DevState.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace devconfig;

namespace devstate {
namespace {

namespace pc = ParamConvert;

// Both macros take offset and size from the type itself, so a table built with them follows a
// change of layout without being edited. None of the tables below lists dwSize, which is why the
// working records have theirs set by hand before a conversion.
#define MEMBER_BLOCK(T, m) pc::block(static_cast<uint32_t>(offsetof(T, m)), sizeof(T::m))
#define MEMBER_TEXT(T, m) pc::text(static_cast<uint32_t>(offsetof(T, m)), sizeof(T::m))

// --- the remote channel's link state --------------------------------------------------

constexpr uint8_t kStateAnswer = 0xB1;
constexpr uint8_t kRemoteChannelKind = 18;
constexpr std::size_t kChannelKeyBound = 128;
constexpr std::size_t kValueBound = 1024;
// Everything in front of the first text member. A record shorter than this is refused, so the
// channel, link state and POE port can be read and written without a size test of their own.
constexpr uint32_t kRemoteChannelHead = offsetof(QXDEV_STATE_REMOTE_CHANNEL, szDeviceName);

struct LinkName {
    const char* text;
    int32_t state;
};
constexpr LinkName kLinkNames[] = {
    {"Unconnect", QX_REMOTE_UNCONNECT}, {"Connecting", QX_REMOTE_CONNECTING}, {"Connected", QX_REMOTE_CONNECTED}};

// The text members and the numbers after the head, each written only where
// the caller's dwSize covers the whole member: taken at the sizes 316, 364
// and 368 to 376, "System", "SerialNo" and the three numbers were written
// up to 20 bytes past the record the caller declared.
struct RemoteText {
    const char* key;
    std::size_t offset;
    std::size_t size;
    bool whole = false;  // the value may fill the member without a terminator
};
// The sizes are written out by hand and drive both the clearing and the copying in
// decodeRemoteChannel, so they have to stay equal to the sizes of the members they name.
constexpr RemoteText kRemoteTexts[] = {
    {"DeviceName:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, szDeviceName), 64},
    {"DeviceType:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, szDeviceType), 128, true},
    {"System:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, szSystem), 128},
    {"SerialNo:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, szSerialNo), 48},
};
// The same row type serves the numbers. The size of 4 is what the fit test uses, and it has to
// match the int32_t that is copied in; the whole flag plays no part here.
constexpr RemoteText kRemoteNumbers[] = {
    {"VideoInput:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, nVideoInput), 4},
    {"AudioInput:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, nAudioInput), 4},
    {"AlarmOutput:", offsetof(QXDEV_STATE_REMOTE_CHANNEL, nAlarmOutput), 4},
};

}  // namespace

// Works on a local copy of the caller's record: the declared bytes are copied in, changed, and
// copied back in one go at the end. An answer that is dropped on the way therefore leaves the
// caller's buffer untouched, and members the answer doesn't mention can keep the caller's values.
Decoded decodeRemoteChannel(const Reply& r, Out& out)
{
    if (!r.packet(kStateAnswer, kRemoteChannelKind) || r.body().empty()) return Decoded::Drop;
    // This comparison is signed and comes before dwSize is read, so a negative or tiny buffer size
    // is refused first and the unsigned cast two lines below works on a positive number.
    if (out.size < static_cast<int32_t>(kRemoteChannelHead)) return Decoded::Drop;
    const uint32_t size = pc::SizeOf(out.buffer);
    if (size < kRemoteChannelHead || size > static_cast<uint32_t>(out.size)) return Decoded::Drop;
    // A caller may declare more than the structure known here; the copy then stops at the known
    // structure, and that smaller number is also what gets reported as returned.
    const std::size_t n = std::min<std::size_t>(size, sizeof(QXDEV_STATE_REMOTE_CHANNEL));
    QXDEV_STATE_REMOTE_CHANNEL s{};
    std::memcpy(&s, out.buffer, n);
    const Keys keys(r.body());
    // An answer that names another channel than the one the caller put in nChannel is not the one
    // waited for. An answer without this key is accepted as it is.
    if (const auto channel = keys.any("DisChn:", kChannelKeyBound); channel && std::atoi(channel->c_str()) != s.nChannel)
        return Decoded::Drop;
    // Reset before the lookup, so a missing key or a text that matches none of the names exactly
    // reads as not connected, and not as whatever the caller's record held before.
    s.nLinkState = QX_REMOTE_UNCONNECT;
    s.nPOEPort = 0;
    if (const auto link = keys.any("LinkState:", kValueBound))
        for (const LinkName& l : kLinkNames)
            if (*link == l.text) s.nLinkState = l.state;
    if (const auto poe = keys.any("POEPort:", kValueBound)) s.nPOEPort = std::atoi(poe->c_str());
    auto* bytes = reinterpret_cast<char*>(&s);
    for (const RemoteText& t : kRemoteTexts) {
        // A member that is only partly covered is skipped whole. A 48-byte member at offset 336,
        // for example, ends at 384 and is left out for a record of 364 bytes.
        if (t.offset + t.size > n) continue;
        // Cleared even if the key turns out to be missing, so an absent text comes back empty. The
        // clearing also supplies the terminator, since the copy below stops one byte short: 70
        // characters into a 64-byte member keep the first 63. A row marked whole gives up that
        // last byte.
        std::memset(bytes + t.offset, 0, t.size);
        if (const auto v = keys.any(t.key, kValueBound))
            std::memcpy(bytes + t.offset, v->data(), std::min(v->size(), t.whole ? t.size : t.size - 1));
    }
    for (const RemoteText& t : kRemoteNumbers) {
        if (t.offset + t.size > n) continue;
        // Unlike the texts, a number whose key is missing is not reset and keeps the value the
        // caller passed in.
        if (const auto v = keys.any(t.key, kValueBound)) {
            const int32_t value = std::atoi(v->c_str());
            std::memcpy(bytes + t.offset, &value, sizeof value);
        }
    }
    std::memcpy(out.buffer, &s, n);
    // The bytes written, not always 396: a record shorter than the whole one
    // was told it got more than it holds.
    *out.returned = static_cast<int32_t>(n);
    return Decoded::Complete;
}

// --- network users ---------------------------------------------------------------------

namespace {

constexpr int kSysNetUsers = 30;
constexpr int kNetUsersReplySize = 2048;

bool words(std::string_view text, std::string_view sep, std::vector<std::string>& out)
{
    return deviceWords(text, sep, out);
}
// Lets the parsers below ask for a field without checking how many there are: a position past the
// end reads as an empty string, which numberOf turns into 0. The reference points either to the
// static string or into w, so it must not outlive w.
const std::string& word(const std::vector<std::string>& w, std::size_t i)
{
    static const std::string empty;
    return i < w.size() ? w[i] : empty;
}
// Reads leading digits and stops at the first other character; text without a number gives 0.
// readUser depends on this for the last field of a record, which still has the tail attached.
long numberOf(const std::string& s) { return std::atol(s.c_str()); }

// A text into its member: one that does not leave room for the terminator
// fails.
template <std::size_t N>
bool putText(char (&dst)[N], const std::string& v)
{
    if (v.size() >= N) return false;
    std::memcpy(dst, v.data(), v.size());
    dst[v.size()] = '\0';
    return true;
}

// Splits one record on "::" into two names, a time stamp, a connection count and that many
// connections, with a tail after "||". For "a::b::3/4 10-20-30::1::7:x:9||t" the date parts are 3
// and 4, the time parts 10, 20 and 30, and the single connection is 7, "x", 9 with the tail "t". A
// text too long for its member fails the whole record.
bool readUser(const std::string& record, QXDEV_NET_USER_STATE& u)
{
    std::vector<std::string> fields;
    if (!words(record, "::", fields)) return false;
    if (!putText(u.szName1, word(fields, 0)) || !putText(u.szName2, word(fields, 1))) return false;
    std::vector<std::string> stamp, date, time;
    if (!words(word(fields, 2), " ", stamp) || !words(word(stamp, 0), "/", date) || !words(word(stamp, 1), "-", time))
        return false;
    u.nDatePart1 = static_cast<int32_t>(numberOf(word(date, 0)));
    u.nDatePart2 = static_cast<int32_t>(numberOf(word(date, 1)));
    u.nTimePart1 = static_cast<int32_t>(numberOf(word(time, 0)));
    u.nTimePart2 = static_cast<int32_t>(numberOf(word(time, 1)));
    u.nTimePart3 = static_cast<int32_t>(numberOf(word(time, 2)));
    const long entries = numberOf(word(fields, 3));
    // The device's count is capped at the capacity of stuConn, because it bounds the loop that
    // indexes that array. Connections beyond the cap are dropped without an error.
    u.nConnNum = static_cast<int32_t>(std::min<long>(entries, QX_NET_USER_CONN_MAX));
    for (int j = 0; j < u.nConnNum; ++j) {
        std::vector<std::string> sub;
        // Connections start at field 4, behind the names, the stamp and the count. If the device
        // announced more than it sent, the missing ones read as empty and become zeros and an
        // empty text.
        if (!words(word(fields, 4 + static_cast<std::size_t>(j)), ":", sub)) return false;
        QXDEV_NET_USER_CONN& conn = u.stuConn[j];
        conn.nValue1 = static_cast<int32_t>(numberOf(word(sub, 0)));
        if (!putText(conn.szText, word(sub, 1))) return false;
        conn.nValue2 = static_cast<int32_t>(numberOf(word(sub, 2)));
    }
    std::vector<std::string> tail;
    // This splits the whole record again, independently of the "::" fields. The result is not
    // checked: a record without a tail is valid and gives an empty szTail.
    words(record, "||", tail);
    return putText(u.szTail, word(tail, 1));
}

// The network users into a whole QXDEV_TOTAL_NET_STATE at c.buffer.
int readNetUsers(Call& c)
{
    // Clears the full structure before anything is asked, so a failed query leaves zeros and not
    // old users. The caller must therefore provide the whole structure; no length is looked at
    // here.
    std::memset(c.buffer, 0, sizeof(QXDEV_TOTAL_NET_STATE));
    const TextReply t = systemInfo(c, kSysNetUsers, kNetUsersReplySize);
    if (t.result < 0) return t.result;
    std::vector<std::string> records;
    if (!words(t.text, "&&", records)) return code(NET_RETURN_DATA_ERROR);
    // The caller's buffer may sit anywhere: the record is built aside.
    auto all = std::make_unique<QXDEV_TOTAL_NET_STATE>();
    // Users beyond the capacity of stuUserState are dropped, and the count says how many entries
    // are meant to be filled.
    all->nUserCount = static_cast<int32_t>(std::min<std::size_t>(records.size(), QX_NET_USER_MAX));
    int r = 0;
    // Stops at the first record that can't be read. What was parsed up to then is still copied out
    // below together with the full count, so the error code is what tells the caller that the list
    // is incomplete.
    for (int i = 0; i < all->nUserCount && r == 0; ++i)
        if (!readUser(records[static_cast<std::size_t>(i)], all->stuUserState[i])) r = code(NET_RETURN_DATA_ERROR);
    std::memcpy(c.buffer, all.get(), sizeof *all);
    return r;
}

}  // namespace

// Adds the byte count to what QueryNetUserState does. The count is the whole structure, however
// many users it holds, and is set only on success.
int NetUserState(Call& c)
{
    const int r = c.config.QueryNetUserState(c.device, c.buffer, c.waitMs);
    if (r == 0) *c.returned = sizeof(QXDEV_TOTAL_NET_STATE);
    return r;
}

// --- event data ------------------------------------------------------------------------

namespace {
constexpr int kEventDataReplySize = 1024;
constexpr const char* kEventDataMethod = "eventManager.getEventData";
constexpr const char* kTrafficWorkState = "TrafficWorkState";
}  // namespace

int EventData(Call& c)
{
    tagNET_TRAFFIC_WORK_STATE s{};
    // The record is copied out because the caller's buffer need not be aligned for the structure.
    // A buffer that is too short isn't read at all, so dwSize is then still 0 in the log line
    // below.
    if (c.length >= static_cast<int>(sizeof s)) std::memcpy(&s, c.buffer, sizeof s);
    if (c.length < static_cast<int>(sizeof s) || s.dwSize < sizeof s) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d, nStructSize=%d", c.length,
                   static_cast<int>(sizeof s), static_cast<int>(s.dwSize));
        return code(NET_ILLEGAL_PARAM);
    }
    // The same type and length checks are made again inside, because that method can also be
    // called without passing through here.
    const int r = c.config.GetEventData(c.device, c.type, c.buffer, c.length, c.waitMs);
    if (r == 0) *c.returned = sizeof s;
    return r;
}

// --- mobile modules and the vehicle summary --------------------------------------------------

namespace {

constexpr int kSysModuleCount = 37;
constexpr int kSysModule = 47;
constexpr int kModuleReplySize = 256;
constexpr std::size_t kModuleKeyBound = 64;
constexpr int kSysSerial = 7;
constexpr int kSysDeviceType = 11;
constexpr int kSysBuild = 1;
constexpr int kSysVersion = 8;

const pc::Member kModuleMembers[] = {MEMBER_TEXT(QXDEV_VEHICLE_3GMODULE, szIMSI),
                                     MEMBER_TEXT(QXDEV_VEHICLE_3GMODULE, szMDN)};
void convertModule(const void* from, void* to) { pc::Convert(from, to, kModuleMembers); }

const pc::Member kDiskMembers[] = {MEMBER_BLOCK(QXDEV_VEHICLE_DISK, dwVolume),
                                   MEMBER_BLOCK(QXDEV_VEHICLE_DISK, dwFreeSpace),
                                   MEMBER_BLOCK(QXDEV_VEHICLE_DISK, byDiskInfo1),
                                   MEMBER_BLOCK(QXDEV_VEHICLE_DISK, byDiskInfo2)};
void convertDisk(const void* from, void* to) { pc::Convert(from, to, kDiskMembers); }

// The disks and modules are versioned records themselves, each with its own dwSize. They go
// through their own conversion functions and are not copied as one block, which would ignore the
// caller's element size.
const pc::Member kVehicleMembers[] = {
    MEMBER_BLOCK(QXDEV_VEHICLE_INFO, dwBuildDate),
    MEMBER_TEXT(QXDEV_VEHICLE_INFO, szVersion),
    MEMBER_TEXT(QXDEV_VEHICLE_INFO, szSerialNo),
    MEMBER_TEXT(QXDEV_VEHICLE_INFO, szDeviceType),
    MEMBER_BLOCK(QXDEV_VEHICLE_INFO, nDiskNum),
    pc::nestedArray(offsetof(QXDEV_VEHICLE_INFO, stuDisks), QX_VEHICLE_DISK_MAX, convertDisk),
    MEMBER_BLOCK(QXDEV_VEHICLE_INFO, n3GModuleNum),
    pc::nestedArray(offsetof(QXDEV_VEHICLE_INFO, stu3GModules), QX_3G_MODULE_MAX, convertModule),
};

// A system-information reply of fixed size into `buffer`: the query's
// failure, or NET_RETURN_DATA_ERROR for an empty reply.
int rawInfo(Call& c, int type, char* buffer, int size, int param = 0)
{
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, type, buffer, size, &got, c.waitMs, param);
    if (r < 0) return r;
    // A query that succeeds but delivers nothing counts as a failure, so a result that isn't
    // negative means at least one byte arrived. A reply shorter than the buffer is accepted, which
    // is why the callers zero their buffers first: the part that was not sent then reads as zeros.
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    return got;
}

// The source is a fixed field that may have no terminator, so the search for its end is bounded by
// the source size as well as by the room in the target. A full 64-byte source going into a 48-byte
// target gives 47 characters and the terminator.
template <std::size_t N, std::size_t M>
void textFrom(char (&dst)[N], const char (&src)[M])
{
    const std::size_t n = ::strnlen(src, std::min(N - 1, M));
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The 3G modules into `records` (ten at the stride of the first one's
// dwSize); `returned` grows by that dwSize per module read. The number of
// modules, or a negative code.
int readModules(Call& c, uint8_t* records, int* returned)
{
    if (records == nullptr) return code(NET_ILLEGAL_PARAM);
    const uint32_t stride = pc::SizeOf(records);
    // All ten sizes are checked, however many modules the device has, because all ten records are
    // converted at the end. The loop reads at multiples of the stride with no knowledge of the
    // buffer's length, so the caller of this function must have made sure that ten records fit.
    for (int i = 0; i < QX_3G_MODULE_MAX; ++i) {
        const uint32_t size = pc::SizeOf(records + static_cast<std::size_t>(i) * stride);
        if (size == 0) {
            CONFIG_LOG(kTraceParam, "invalid buf len. dwSize=%d", static_cast<int>(size));
            return code(NET_ILLEGAL_PARAM);
        }
    }
    // The replies are collected in records of the current layout and reach the caller's possibly
    // shorter ones in the last loop. Until then the caller's records are not written, so a query
    // that fails halfway leaves them as they were.
    QXDEV_VEHICLE_3GMODULE work[QX_3G_MODULE_MAX] = {};
    for (QXDEV_VEHICLE_3GMODULE& m : work) m.dwSize = sizeof m;
    char count[kModuleReplySize] = {};
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, kSysModuleCount, count, kModuleReplySize, &got, c.waitMs, 0);
    if (r < 0) return r;
    // The count reply must have exactly the expected length; a shorter one is refused even though
    // just its first byte is used.
    if (got != kModuleReplySize) {
        CONFIG_LOG(kTraceLength, "response data len error. nRetLen=%d, expLen=%d.", got, kModuleReplySize);
        return code(NET_RETURN_DATA_ERROR);
    }
    // The first byte is taken as unsigned, so 200 is read as 200 and not as a negative number, and
    // is then limited to the ten records there are.
    const int modules = std::min<int>(static_cast<uint8_t>(count[0]), QX_3G_MODULE_MAX);
    for (int j = 0; j < modules; ++j) {
        // One query per module, with the module's index as the parameter. A key missing from the
        // reply leaves that text empty and the module still counts.
        const TextReply t = systemInfo(c, kSysModule, kModuleReplySize, j);
        if (t.result < 0) return t.result;
        const Keys keys(t.text);
        if (const auto v = keys.any("IMSI:", kModuleKeyBound)) copyInto(work[j].szIMSI, *v);
        if (const auto v = keys.any("MDN:", kModuleKeyBound)) copyInto(work[j].szMDN, *v);
        *returned += static_cast<int>(stride);
    }
    // Runs over all ten records and not just those read, so the entries past the count receive
    // empty texts in place of what the caller had there.
    for (int i = 0; i < QX_3G_MODULE_MAX; ++i) convertModule(&work[i], records + static_cast<std::size_t>(i) * stride);
    return modules;
}

}  // namespace

// The place where the buffer length is checked, since GetDevConfig_3GStatInfo isn't given one. The
// product alone is not enough: with a stride of 2 ten records take 20 bytes, but the size field of
// the last one starts at 18 and ends at 22. On success the result is the number of modules, not 0.
int MobileModules(Call& c)
{
    const uint32_t stride = declaredSize(c);
    // Each record's size field must lie inside the buffer too: with a first
    // size of 1 to 3 the last records' sizes were read past its end.
    if (c.length < 4 || static_cast<uint64_t>(c.length) < uint64_t{QX_3G_MODULE_MAX} * stride ||
        pc::ElementsWithin(static_cast<uint64_t>(c.length), stride) < QX_3G_MODULE_MAX) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d", c.length,
                   static_cast<int>(QX_3G_MODULE_MAX * stride));
        return code(NET_ILLEGAL_PARAM);
    }
    return c.config.GetDevConfig_3GStatInfo(c.device, c.buffer, c.returned, c.waitMs);
}

int VehicleInfo(Call& c)
{
    const int r = c.config.GetVehicleInfo(c.device, c.buffer, c.length, c.waitMs);
    if (r == 0) *c.returned = sizeof(QXDEV_VEHICLE_INFO);
    return r;
}

namespace {

// The vehicle summary into the caller's QXDEV_VEHICLE_INFO at c.buffer.
int readVehicle(Call& c)
{
    const uint32_t declared = declaredSize(c);
    if (c.length < 4 || static_cast<uint32_t>(c.length) < declared) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d", c.length, static_cast<int>(declared));
        return code(NET_ILLEGAL_PARAM);
    }
    // The nothrow form lets a shortage of memory come back as an error code, as with the other
    // failures here. The caller's record is written by the conversion at the very end, so a return
    // before that leaves it unchanged.
    auto work = std::unique_ptr<QXDEV_VEHICLE_INFO>(new (std::nothrow) QXDEV_VEHICLE_INFO{});
    if (!work) return code(NET_SYSTEM_ERROR);
    work->dwSize = sizeof *work;
    for (QXDEV_VEHICLE_DISK& d : work->stuDisks) d.dwSize = sizeof d;
    // This has to happen before the modules are queried: readModules takes the first dwSize as its
    // stride and refuses a record whose size is 0.
    for (QXDEV_VEHICLE_3GMODULE& m : work->stu3GModules) m.dwSize = sizeof m;

    auto disks = std::unique_ptr<QX_HARDDISK_STATE>(new (std::nothrow) QX_HARDDISK_STATE{});
    auto smart = std::unique_ptr<QXDEV_DISK_SMART>(new (std::nothrow) QXDEV_DISK_SMART{});
    if (!disks || !smart) return code(NET_SYSTEM_ERROR);
    int got = 0;
    int r = c.config.QueryDevState(c.device, QX_DEVSTATE_DISK, reinterpret_cast<char*>(disks.get()), sizeof *disks,
                                   &got, c.waitMs, 0);
    if (r != 0) return r;
    // The device may report more disks than the summary can hold. The cap also bounds the loop
    // that indexes stuDisks.
    work->nDiskNum = std::min<uint32_t>(disks->dwDiskNum, QX_VEHICLE_DISK_MAX);
    for (uint32_t i = 0; i < work->nDiskNum; ++i) {
        QXDEV_VEHICLE_DISK& d = work->stuDisks[i];
        d.dwVolume = disks->stDisks[i].dwVolume;
        d.dwFreeSpace = disks->stDisks[i].dwFreeSpace;
        // One SMART record is reused for every disk, so it is cleared each time to keep one disk's
        // data from showing up under the next. The disk's index goes into the record as well as
        // into the query's last argument.
        std::memset(smart.get(), 0, sizeof *smart);
        smart->byDisk = static_cast<uint8_t>(i);
        r = c.config.QueryDevState(c.device, QX_DEVSTATE_SMART, reinterpret_cast<char*>(smart.get()), sizeof *smart,
                                   &got, c.waitMs, static_cast<int>(i));
        if (r != 0) return r;
        // The device field is split over two members: the first takes its leading bytes and the
        // second continues where the first ended.
        std::memcpy(d.byDiskInfo1, smart->byDevice, sizeof d.byDiskInfo1);
        std::memcpy(d.byDiskInfo2, smart->byDevice + sizeof d.byDiskInfo1, sizeof d.byDiskInfo2);
    }
    char serial[64] = {};
    if ((r = rawInfo(c, kSysSerial, serial, sizeof serial)) < 0) return r;
    textFrom(work->szSerialNo, serial);
    char type[32] = {};
    if ((r = rawInfo(c, kSysDeviceType, type, sizeof type)) < 0) return r;
    textFrom(work->szDeviceType, type);
    int moduleBytes = 0;
    // Goes through the public entry point with the working records as the buffer, so the modules
    // arrive in the current layout. The result is a count when it isn't negative, and becomes
    // n3GModuleNum below; the byte count is not used.
    r = c.config.GetDevConfig_3GStatInfo(c.device, reinterpret_cast<char*>(work->stu3GModules), &moduleBytes,
                                         c.waitMs);
    if (r < 0) return r;
    work->n3GModuleNum = static_cast<uint32_t>(std::min(r, QX_3G_MODULE_MAX));
    unsigned char build[32] = {};
    if ((r = rawInfo(c, kSysBuild, reinterpret_cast<char*>(build), sizeof build)) < 0) return r;
    // Bytes 12 and 13, low byte first, form the upper half; bytes 14 and 15 follow as they are.
    // The bytes E8 07 05 0C give 0x07E8050C. A reply that ends before byte 12 gives 0, because the
    // buffer starts out zeroed.
    work->dwBuildDate = (static_cast<uint32_t>(build[12] | (build[13] << 8)) << 16) | (uint32_t{build[14]} << 8) | build[15];
    char version[64] = {};
    if ((r = rawInfo(c, kSysVersion, version, sizeof version)) < 0) return r;
    textFrom(work->szVersion, version);
    pc::Convert(work.get(), c.buffer, kVehicleMembers);
    return 0;
}

}  // namespace

// --- network interfaces ----------------------------------------------------------------------

namespace {

const pc::Member kInterfaceMembers[] = {
    MEMBER_BLOCK(tagQXDEV_NETINTERFACE_INFO, bValid),
    MEMBER_BLOCK(tagQXDEV_NETINTERFACE_INFO, bVirtual),
    MEMBER_BLOCK(tagQXDEV_NETINTERFACE_INFO, nSpeed),
    MEMBER_BLOCK(tagQXDEV_NETINTERFACE_INFO, nDHCPState),
    MEMBER_TEXT(tagQXDEV_NETINTERFACE_INFO, szName),
    MEMBER_TEXT(tagQXDEV_NETINTERFACE_INFO, szType),
    MEMBER_TEXT(tagQXDEV_NETINTERFACE_INFO, szPhysicalAddress),
    MEMBER_TEXT(tagQXDEV_NETINTERFACE_INFO, szApSSID),
    MEMBER_TEXT(tagQXDEV_NETINTERFACE_INFO, szConnStatus),
    MEMBER_BLOCK(tagQXDEV_NETINTERFACE_INFO, nSupportedModeNum),
    pc::text(offsetof(tagQXDEV_NETINTERFACE_INFO, szSupportedModes), sizeof(tagQXDEV_NETINTERFACE_INFO::szSupportedModes),
             64),
};

}  // namespace

// The buffer length is checked here because QueryDevState_NetInterface isn't told it. A negative
// length would turn into a huge number in the first comparison; clamping it to 0 in the second one
// is what gets it refused.
int NetInterfaces(Call& c)
{
    const uint32_t stride = declaredSize(c);
    // Each record's size field must lie inside the buffer too: with a first
    // size of 1 to 3 the last records' sizes were read past its end.
    if (stride == 0 || static_cast<uint64_t>(c.length) < uint64_t{QX_NET_INTERFACE_MAX} * stride ||
        pc::ElementsWithin(static_cast<uint64_t>(std::max(c.length, 0)), stride) < QX_NET_INTERFACE_MAX) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, dwSize=%d", c.length, static_cast<int>(stride));
        return code(NET_ILLEGAL_PARAM);
    }
    const auto* caller = reinterpret_cast<const uint8_t*>(c.buffer);
    // Every record's own size has to be set, not just the first one's, since readInterfaces
    // converts all of them in both directions.
    for (int i = 0; i < QX_NET_INTERFACE_MAX; ++i) {
        const uint32_t size = pc::SizeOf(caller + static_cast<std::size_t>(i) * stride);
        if (size == 0) {
            CONFIG_LOG(kTraceParam, "invalid dwSize. dwSize=%d", static_cast<int>(size));
            return code(NET_ILLEGAL_PARAM);
        }
    }
    return c.config.QueryDevState_NetInterface(c.device, c.buffer, c.returned, c.waitMs);
}

namespace {

// The 64 interface records at c.buffer (stride: the first one's dwSize).
int readInterfaces(Call& c)
{
    auto* caller = reinterpret_cast<uint8_t*>(c.buffer);
    const uint32_t stride = pc::SizeOf(caller);
    if (stride == 0) return code(NET_ILLEGAL_PARAM);
    std::vector<tagQXDEV_NETINTERFACE_INFO> work(QX_NET_INTERFACE_MAX);
    // The caller's records are converted into the working ones before the query, so what the
    // caller filled in goes along with it, and a record the service doesn't touch comes back with
    // the values it had. The working dwSize is set first because the conversion goes between two
    // records that state their own sizes.
    for (int i = 0; i < QX_NET_INTERFACE_MAX; ++i) {
        work[static_cast<std::size_t>(i)].dwSize = sizeof(tagQXDEV_NETINTERFACE_INFO);
        pc::Convert(caller + static_cast<std::size_t>(i) * stride, &work[static_cast<std::size_t>(i)], kInterfaceMembers);
    }
    // A wait time of zero or less is replaced by the host's default here, before it reaches the
    // service.
    const int waitMs = c.waitMs > 0 ? c.waitMs : c.host.DefaultWaitMs();
    int listed = 0;
    const int r = c.host.QueryStateService(c.device, StateService::NetInterfaces, work.data(),
                                           static_cast<int>(work.size() * sizeof work[0]), &listed, 0, waitMs);
    if (r < 0) return r;
    for (int i = 0; i < QX_NET_INTERFACE_MAX; ++i)
        pc::Convert(&work[static_cast<std::size_t>(i)], caller + static_cast<std::size_t>(i) * stride, kInterfaceMembers);
    // The count is clamped before it is multiplied: 3 interfaces at a stride of 500 give 1500
    // bytes, and a count above 64 is reported as 64 records. The pointer may be null, as the entry
    // point passes it on unchecked.
    if (c.returned != nullptr) *c.returned = std::clamp(listed, 0, QX_NET_INTERFACE_MAX) * static_cast<int>(stride);
    return r;
}

}  // namespace

// --- picture-in-picture, channel counts, playback split, cluster -----------------------------

namespace {
constexpr int32_t kPicInPicDescriptor = 3;
constexpr int kTvReplySize = 4096;
constexpr std::size_t kTvNumBound = 1024;
constexpr int kSplitReplySize = 256;
constexpr std::size_t kSplitBound = 128;

const pc::Member kCountMembers[] = {
    MEMBER_BLOCK(tagNET_CHN_COUNT_INFO, nMaxTotal),  MEMBER_BLOCK(tagNET_CHN_COUNT_INFO, nCurTotal),
    MEMBER_BLOCK(tagNET_CHN_COUNT_INFO, nMaxLocal),  MEMBER_BLOCK(tagNET_CHN_COUNT_INFO, nCurLocal),
    MEMBER_BLOCK(tagNET_CHN_COUNT_INFO, nMaxRemote), MEMBER_BLOCK(tagNET_CHN_COUNT_INFO, nCurRemote),
};
void convertCount(const void* from, void* to) { pc::Convert(from, to, kCountMembers); }
const pc::Member kDevCountMembers[] = {
    // An inner dwSize of 0 counts as the whole inner record.
    pc::nested(offsetof(tagNET_DEV_CHN_COUNT_INFO, stuVideoIn), convertCount, sizeof(tagNET_CHN_COUNT_INFO)),
    pc::nested(offsetof(tagNET_DEV_CHN_COUNT_INFO, stuVideoOut), convertCount, sizeof(tagNET_CHN_COUNT_INFO)),
};
const pc::Member kSplitMembers[] = {MEMBER_BLOCK(tagNET_MULTIPLAYBACK_SPLIT_CAP, nSupportMode),
                                    MEMBER_BLOCK(tagNET_MULTIPLAYBACK_SPLIT_CAP, nSupportModeNum)};

// The sources used for this know one number per kind, so the maximum and the current value are set
// to the same.
void setCounts(tagNET_CHN_COUNT_INFO& c, int32_t total, int32_t local, int32_t remote)
{
    c.nMaxTotal = c.nCurTotal = total;
    c.nMaxLocal = c.nCurLocal = local;
    c.nMaxRemote = c.nCurRemote = remote;
}

// These are positions in the array that the ProductionCounts service fills, so their order is part
// of the exchange with it. kProdCounts is the array's length.
enum ProductionCount { kProdVideoIn = 0, kProdVideoOut = 1, kProdRemoteDecode = 2, kProdCounts = 3 };

// The counts of the video inputs and outputs; 0 or a negative code.
int channelCounts(Call& c, tagNET_DEV_CHN_COUNT_INFO& info)
{
    // Whatever the caller had in the record is discarded, and the inner sizes are set because the
    // two inner records are handed to the services separately.
    info = {};
    info.dwSize = sizeof info;
    info.stuVideoIn.dwSize = info.stuVideoOut.dwSize = sizeof(tagNET_CHN_COUNT_INFO);
    // A method the device does not list leaves its side to the older ways.
    int got = 0;
    int r = c.host.QueryStateService(c.device, StateService::VideoInChannels, &info.stuVideoIn,
                                     sizeof info.stuVideoIn, &got, 0, c.waitMs);
    // Only an unsupported method leads on to the fallbacks. Another failure, such as one of the
    // connection, ends the call, as asking in a different way would not describe the device any
    // better.
    if (r < 0 && r != code(NET_UNSUPPORTED)) return r;
    const bool inAnswered = r >= 0;
    r = c.host.QueryStateService(c.device, StateService::VideoOutChannels, &info.stuVideoOut, sizeof info.stuVideoOut,
                                 &got, 0, c.waitMs);
    if (r < 0 && r != code(NET_UNSUPPORTED)) return r;
    const bool outAnswered = r >= 0;
    // With one side answered and the other not, the code goes on, and the two flags below protect
    // the side that already has its counts.
    if (inAnswered && outAnswered) return r;
    int32_t counts[kProdCounts] = {};
    const int p = c.host.QueryStateService(c.device, StateService::ProductionCounts, counts, sizeof counts, &got, 0,
                                           c.waitMs);
    if (p >= 0) {
        const int32_t in = counts[kProdVideoIn], remote = counts[kProdRemoteDecode], out = counts[kProdVideoOut];
        // Here the first number excludes the remote channels, so the total is a sum: 16 inputs and
        // 4 remote ones give a total of 20, 16 local and 4 remote. Outputs have no remote part.
        if (!inAnswered) setCounts(info.stuVideoIn, in + remote, in, remote);
        if (!outAnswered) setCounts(info.stuVideoOut, out, out, 0);
        return 0;
    }
    if (p != code(NET_UNSUPPORTED)) return p;
    if (!inAnswered) {
        // Here the number is the total with the remote channels in it, so the local part is a
        // difference: a total of 20 with 4 remote ones leaves 16. remote starts at 0 in case the
        // device writes nothing.
        const int32_t total = c.device->channelcount(c.device);
        int32_t remote = 0;
        c.device->get_info(c.device, DeviceInfo::DigitalChannelCount, &remote);
        setCounts(info.stuVideoIn, total, total - remote, remote);
    }
    if (!outAnswered) {
        // Whatever this query gives, the counts stand (an empty reply is
        // not logged here).
        std::vector<char> reply(kTvReplySize + 1, 0);
        int replied = 0;
        const int t = c.host.TextQuery(c.device, TextRequest::TvConfigQuery, nullptr, reply.data(), kTvReplySize,
                                       &replied, c.waitMs);
        // A failed or empty reply is passed over and the function still returns 0, with the output
        // counts left as they are. The buffer has one byte more than the query may fill, and the
        // length search is bounded as well, so an unterminated reply is not read past its end.
        if (t >= 0 && replied > 0)
            if (const auto tv = Keys(std::string_view(reply.data(), ::strnlen(reply.data(), kTvReplySize)))
                                    .any("TvNum:", kTvNumBound)) {
                const int32_t n = std::atoi(tv->c_str());
                setCounts(info.stuVideoOut, n, n, 0);
            }
    }
    return 0;
}

}  // namespace

// Converts between bytes and 32-bit words on both sides: an 18-byte buffer has room for 4
// channels, and 4 channels found are reported as 16 bytes.
int PicInPicChannels(Call& c)
{
    int count = 0;
    const int r = c.config.GetDevConfig_PicInPicChn(c.device, reinterpret_cast<uint32_t*>(c.buffer), c.length / 4,
                                                    &count, c.waitMs);
    if (r >= 0) *c.returned = 4 * count;
    return r;
}

namespace {

// The picture-in-picture channels into `max` 32-bit words at `channels`
// (written bytewise: the caller's array need not be aligned).
int readPicInPic(Call& c, unsigned char* channels, int max, int* count)
{
    // A negative maximum counts as no room, because the cast to an unsigned size would otherwise
    // make the cleared length enormous.
    std::memset(channels, 0, static_cast<std::size_t>(std::max(max, 0)) * 4);
    *count = 0;
    int got = 0;
    // The query is given no buffer for its result. The channels are then read from the device's
    // own information, so the two steps can't be swapped.
    const int r = c.host.QueryStateService(c.device, StateService::PicInPic, nullptr, 0, &got, 0, c.waitMs);
    if (r < 0) return r;
    afk_special_channel decided;
    c.device->get_info(c.device, DeviceInfo::SpecialChannels, &decided);
    // A negative id means there is no list to go through, which leaves the count at 0 without
    // being an error.
    if (decided.id >= 0)
        for (const afk_channel_info& ch : decided.channels) {
            // Once the caller's array is full the remaining channels are dropped silently, and the
            // count then equals the capacity.
            if (*count >= max) break;
            if (ch.kind != kPicInPicDescriptor) continue;
            putU32(channels + 4 * (*count)++, static_cast<uint32_t>(ch.channel));
        }
    return r;
}

}  // namespace

int ChannelCounts(Call& c)
{
    // The caller's record must fit its buffer.
    const uint32_t declared = declaredSize(c);
    if (declared == 0 || declared > static_cast<uint32_t>(c.length)) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, dwSize=%d", c.length, static_cast<int>(declared));
        return code(NET_ILLEGAL_PARAM);
    }
    // The counts are gathered in a full record and converted into the caller's, which may be
    // shorter. If the query fails the caller's record is not written, though the returned size is
    // set in both cases.
    tagNET_DEV_CHN_COUNT_INFO info{};
    const int r = c.config.GetChannelCountInfo(c.device, info, c.waitMs);
    if (r >= 0) pc::Convert(&info, c.buffer, kDevCountMembers);
    *c.returned = static_cast<int>(declared);
    return r;
}

// The length has to be compared with dwSize at this point, as GetMultiPlaybackSplitCap sees just
// the record and believes its dwSize. A size that doesn't fit is reported as an insufficient
// buffer, not as an illegal parameter like in the neighbouring functions.
int PlaybackSplit(Call& c)
{
    const uint32_t declared = declaredSize(c);
    if (declared == 0 || declared > static_cast<uint32_t>(c.length)) return code(NET_INSUFFICIENT_BUFFER);
    return c.config.GetMultiPlaybackSplitCap(c.device, c.buffer, c.returned, c.waitMs);
}

namespace {

// The split capability into the caller's record at c.buffer.
int readPlaybackSplit(Call& c)
{
    const uint32_t declared = declaredSize(c);
    const TextReply t = textQuery(c, TextRequest::PlaybackCompressQuery, nullptr, kSplitReplySize);
    if (t.result < 0) return t.result;
    tagNET_MULTIPLAYBACK_SPLIT_CAP work{};
    work.dwSize = sizeof work;
    // A reply without the key is a success with no modes, while a key with nothing behind it is
    // treated as a malformed reply.
    if (const auto modes = Keys(t.text).any("SupportMode:", kSplitBound)) {
        if (modes->empty()) return code(NET_RETURN_DATA_ERROR);
        // The limit given to numberList is what keeps the copy below inside nSupportMode. A value
        // of "1,4,9" gives three entries and a count of 3.
        const std::vector<int> list = numberList(*modes, ",", QX_SPLIT_MODE_MAX);
        std::copy(list.begin(), list.end(), work.nSupportMode);
        work.nSupportModeNum = static_cast<int32_t>(list.size());
    }
    pc::Convert(&work, c.buffer, kSplitMembers);
    if (c.returned != nullptr) *c.returned = static_cast<int>(declared);
    return 0;
}

}  // namespace

// States whose record holds the caller's versioned input and output: the
// service fills them; here only what the caller must have set is checked.
namespace {

// Where the dwSize values that must not be zero sit, and whether the record
// carries a result array (a pointer and its capacity).
struct VersionedRow {
    int type;
    StateService service;
    std::size_t inner[2];  // offsets of nested dwSize values (0: none)
    std::size_t array;     // offset of the result array pointer (0: none)
    std::size_t capacity;  // offset of its capacity
};
// An offset of 0 can stand for "none" because the outer dwSize sits there, so no nested record or
// array pointer could. Adding a state takes a row here and an entry point that names its type.
const VersionedRow kVersioned[] = {
    {QX_DEVSTATE_CLUSTER, StateService::ClusterState, {0, 0}, 0, 0},
    {QX_DEVSTATE_SCADA_POINTS,
     StateService::ScadaPointList,
     {offsetof(tagNET_SCADA_POINT_LIST_INFO, stuIn), offsetof(tagNET_SCADA_POINT_LIST_INFO, stuOut)},
     0,
     0},
    {QX_DEVSTATE_SCADA_INFO,
     StateService::ScadaInfo,
     {offsetof(tagNET_SCADA_INFO, stuIn), offsetof(tagNET_SCADA_INFO, stuOut)},
     0,
     0},
    {QX_DEVSTATE_SCADA_CAPS,
     StateService::ScadaCaps,
     {offsetof(tagNET_SCADA_CAPS, stuIn), offsetof(tagNET_SCADA_CAPS, stuOut)},
     0,
     0},
    {QX_DEVSTATE_SCADA_BY_ID, StateService::ScadaInfoById, {0, 0}, offsetof(tagNET_SCADA_INFO_BY_ID, pstuInfo),
     offsetof(tagNET_SCADA_INFO_BY_ID, nMaxCount)},
    {QX_DEVSTATE_SCADA_DEVICES, StateService::ScadaDevices, {0, 0}, offsetof(tagNET_SCADA_DEVICE_LIST, pstuDeviceInfo),
     offsetof(tagNET_SCADA_DEVICE_LIST, nMaxCount)},
};

// The order of the checks decides which error the caller sees: a missing result array or a
// capacity below 1 is an illegal parameter even when dwSize is 0 as well, and the size errors come
// after that.
int versionedState(Call& c, const VersionedRow& row)
{
    if (c.length < 4) return code(NET_ILLEGAL_PARAM);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.buffer);
    const uint32_t declared = pc::SizeOf(bytes);
    if (row.array != 0) {
        void* array = nullptr;
        int32_t capacity = 0;
        if (static_cast<std::size_t>(c.length) < row.array + sizeof array) return code(NET_ILLEGAL_PARAM);
        // The pointer and the capacity are copied out bytewise, since the caller's buffer need not
        // be aligned for either of them.
        std::memcpy(&array, bytes + row.array, sizeof array);
        std::memcpy(&capacity, bytes + row.capacity, sizeof capacity);
        if (array == nullptr || capacity < 1) return code(NET_ILLEGAL_PARAM);
    }
    if (declared == 0) return code(NET_ERROR_INVALID_DWSIZE);
    for (std::size_t inner : row.inner) {
        if (inner == 0) continue;
        // The end of the nested size field is tested first, so the field isn't read when the
        // record stops before it. Both cases give the same error.
        if (static_cast<std::size_t>(c.length) < inner + 4 || pc::SizeOf(bytes + inner) == 0)
            return code(NET_ERROR_INVALID_DWSIZE);
    }
    return c.host.QueryStateService(c.device, row.service, c.buffer, c.length, c.returned, 0, c.waitMs);
}

// One of the rows above asked directly: the caller's record is as long as
// its dwSize says.
int versionedOf(CDevConfig& config, IDevConfigHost& host, afk_device_s* device, int type, char* buffer, int waitMs)
{
    const uint32_t declared = pc::SizeOf(buffer);
    int returned = 0;
    // The length is raised to at least 4 so that a dwSize of 0 gets past the minimum length check
    // in versionedState. For a row without a result array it then ends in the error for an invalid
    // dwSize, which is more exact than an illegal parameter.
    Call c{config, host, device, type, buffer, static_cast<int>(std::max<uint32_t>(declared, 4)), &returned, 0, waitMs, 0};
    for (const VersionedRow& row : kVersioned)
        if (row.type == type) return versionedState(c, row);
    return code(NET_ILLEGAL_PARAM);
}

}  // namespace

// ClusterGetState has no length argument and goes by dwSize, so the comparison with the real
// buffer has to be made before the call. A dwSize of 0 passes here and is refused there.
int ClusterState(Call& c)
{
    if (c.length < 4 || declaredSize(c) > static_cast<uint32_t>(c.length)) return code(NET_ILLEGAL_PARAM);
    return c.config.ClusterGetState(c.device, c.buffer, c.waitMs);
}

int ScadaState(Call& c)
{
    // The record must fit the buffer it comes in.
    if (c.length < 4 || declaredSize(c) > static_cast<uint32_t>(c.length)) return code(NET_ILLEGAL_PARAM);
    CDevConfig& m = c.config;
    // The entry points differ in the table row they select; the checks of the result arrays and
    // the nested sizes happen behind them in versionedState.
    switch (c.type) {
    case QX_DEVSTATE_SCADA_POINTS: return m.GetSCADADevPointList(c.device, c.buffer, c.waitMs);
    case QX_DEVSTATE_SCADA_INFO: return m.GetSCADADevInfo(c.device, c.buffer, c.waitMs);
    case QX_DEVSTATE_SCADA_CAPS: return m.GetSCADADevCaps(c.device, c.buffer, c.waitMs);
    case QX_DEVSTATE_SCADA_BY_ID: return m.GetSCADADevInfoByID(c.device, c.buffer, c.waitMs);
    case QX_DEVSTATE_SCADA_DEVICES: return m.GetSCADADeviceList(c.device, c.buffer, c.waitMs);
    default: return code(NET_ILLEGAL_PARAM);
    }
}

// --- POS ---------------------------------------------------------------------------------------

namespace {

constexpr const char* kPosMethod = "POS.getAll";
// The room dwSize itself takes up. The copy in readAllPos starts behind these bytes, so a smaller
// size would make its length wrap around.
constexpr uint32_t kMinimumVersionedSize = 4;

// Name tables: a name's position is its value (exact comparison).
constexpr const char* kConnectNames[] = {"", "Net", "RS232", "RS485"};
// This table, like the stop bits, has a real name at position 0, so an unknown parity can't be
// told from "None". The connection and protocol tables keep an empty name there, which gives
// unknown values a 0 of their own.
constexpr const char* kParityNames[] = {"None", "Odd", "Even", "Mark", "Space"};
constexpr const char* kStopBitNames[] = {"1", "1.5", "2"};
constexpr const char* kProtocolNames[] = {"", "NONE", "POS"};

// "RS485" in the connection table gives 3, while "rs485" gives 0. Empty names are passed over, so
// an empty text never counts as a match and also ends at 0.
template <std::size_t N>
int positionOf(const char* const (&names)[N], const std::string& v)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i][0] != '\0' && v == names[i]) return static_cast<int>(i);
    return 0;
}

// A value that is missing or not a string becomes an empty text, so the member is set in either
// case.
template <std::size_t N>
void jsonText(char (&dst)[N], const NetSDK::Json::Value& v)
{
    copyInto(dst, v.isString() ? v.asString() : std::string());
}

// Expects a zeroed record: the network members and the serial attributes are filled only for the
// matching connection type and otherwise keep what was there. An unknown connection type yields 0
// and fills neither group.
void readPos(const NetSDK::Json::Value& e, tagNET_POS_INFO& p)
{
    p.bEnable = e["Enable"].asBool() ? 1 : 0;
    p.nPosID = e["PosID"].asUInt();
    jsonText(p.szName, e["Name"]);
    p.emConnectType = positionOf(kConnectNames, e["ConnectType"].asString());
    if (p.emConnectType == QX_POS_CONNECT_NET) {
        const NetSDK::Json::Value& net = e["NetAtt"];
        jsonText(p.szSrcIP, net["SrcIP"]);
        p.nSrcPort = net["SrcPort"].asInt();
        jsonText(p.szDstIP, net["DstIP"]);
        p.nDstPort = net["DstPort"].asInt();
    }
    p.nCommChannel = e["CommChannel"].asInt();
    p.nAddress = e["Address"].asInt();
    if (p.emConnectType == QX_POS_CONNECT_RS485) {
        // The attributes are an array whose meaning depends on the position: the first two are
        // numbers, the third a parity name and the fourth a stop bit name.
        const NetSDK::Json::Value& a = e["Attribute"];
        p.byAttribute0 = static_cast<uint8_t>(a[0].asInt());
        p.byAttribute1 = static_cast<uint8_t>(a[1].asInt());
        p.byParity = static_cast<uint8_t>(positionOf(kParityNames, a[2].asString()));
        p.byStopBit = static_cast<uint8_t>(positionOf(kStopBitNames, a[3].asString()));
    }
    p.emProtocol = positionOf(kProtocolNames, e["Protocol"].asString());
    const NetSDK::Json::Value& custom = e["Custom"];
    jsonText(p.szStartStr, custom["StartStr"]);
    p.bAnyCharater = custom["AnyCharater"].asBool() ? 1 : 0;
    jsonText(p.szEndStr, custom["EndStr"]);
    jsonText(p.szLineDelimiter, custom["LineDelimiter"]);
    p.nMoreLine = custom["MoreLine"].asInt();
    jsonText(p.szIgnoreStr, custom["IgnoreStr"]);
    p.bCaseSensitive = custom["CaseSensitive"].asBool() ? 1 : 0;
    p.nTimeOut = e["TimeOut"].asInt();
    const NetSDK::Json::Value& links = e["LinkChannel"];
    // 32 is the bound for the entries written to nLinkChannel. Longer lists are cut, and the
    // stored count is the number actually copied; anything but an array gives 0.
    const int n = links.isArray() ? static_cast<int>(std::min<unsigned>(links.size(), 32)) : 0;
    for (int i = 0; i < n; ++i) p.nLinkChannel[i] = links[i].asInt();
    p.nLinkChannelNum = n;
    p.nPlayBackTime = e["PlayBackTime"].asInt();
}

}  // namespace

int AllPos(Call& c)
{
    // A dwSize beyond the buffer is refused as a short one is: the answer
    // is copied as far as dwSize reaches, past the caller's buffer.
    const uint32_t declared = declaredSize(c);
    if (declared < kMinimumVersionedSize || declared > static_cast<uint32_t>(c.length)) {
        CONFIG_LOG(kTraceParam, "Parameter invalid");
        return code(NET_ILLEGAL_PARAM);
    }
    return c.config.GetAllPos(c.device, c.buffer, c.waitMs);
}

namespace {

// The terminals into the caller's record at c.buffer (c.length: its dwSize).
int readAllPos(Call& c)
{
    const uint32_t declared = declaredSize(c);
    NetSDK::Json::Value params;
    NetSDK::Json::Value reply;
    // The method takes no arguments, so params stays an empty value. On failure the caller's
    // record has not been written yet.
    const int r = c.host.JsonRequest(c.device, kPosMethod, params, reply, c.waitMs);
    if (r < 0) return r;
    auto work = std::unique_ptr<tagNET_POS_ALL_INFO>(new (std::nothrow) tagNET_POS_ALL_INFO{});
    if (!work) return code(NET_SYSTEM_ERROR);
    work->dwSize = sizeof *work;
    const NetSDK::Json::Value& list = reply["pos"];
    // A missing or differently typed list is a success with no terminals. The cap bounds the loop
    // over stuPosInfo.
    work->nPosNum = list.isArray() ? static_cast<int32_t>(std::min<unsigned>(list.size(), QX_POS_MAX)) : 0;
    for (int i = 0; i < work->nPosNum; ++i) readPos(list[i], work->stuPosInfo[i]);
    // The bytes after dwSize, as far as both records reach.
    const std::size_t n = std::min<std::size_t>(declared, sizeof *work);
    // The caller's dwSize is skipped and so keeps its value. This is a plain copy of bytes with no
    // member table behind it, so a shorter record receives the leading part of the full one and
    // may end in the middle of a terminal. The subtraction needs n to be at least 4, which
    // GetAllPos ensures.
    std::memcpy(c.buffer + 4, reinterpret_cast<const char*>(work.get()) + 4, n - 4);
    return r;
}

}  // namespace

}  // namespace devstate

// --- the states' own entry points ----------------------------------------------------------------
// QueryDevState checks the caller's buffer length and hands over to these;
// each may also be called directly.

using devstate::Call;

// There is no length argument, so the buffer must hold a whole QXDEV_TOTAL_NET_STATE; all of it is
// overwritten.
int CDevConfig::QueryNetUserState(afk_device_s* device, char* buffer, int waitMs)
{
    if (device == nullptr || buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    int returned = 0;
    Call c{*this, *m_host, device, QX_DEVSTATE_NET_USERS, buffer, static_cast<int>(sizeof(QXDEV_TOTAL_NET_STATE)),
           &returned, 0, waitMs, 0};
    return devstate::readNetUsers(c);
}

// Takes the device's answer apart and writes a single member, nState, into the caller's record,
// leaving the rest alone. An answer without a true result, without data or with an unfitting
// target returns false before anything is written.
bool CDevConfig::ParseEventData(int type, char* buffer, int length, const char* reply)
{
    if (reply == nullptr) return false;
    NetSDK::Json::Value answer;
    NetSDK::Json::Reader reader;
    if (!reader.parse(std::string(reply), answer, false) || !answer["result"].asBool() || answer["params"].isNull() ||
        answer["params"]["data"].isNull() || type != QX_DEVSTATE_EVENT_DATA || buffer == nullptr ||
        length < static_cast<int>(sizeof(tagNET_TRAFFIC_WORK_STATE)))
        return false;
    const NetSDK::Json::Value& value = answer["params"]["data"]["State"];
    // A state that is missing or not a number is stored as 0 and still counts as a parsed answer.
    const int32_t state = value.isNumeric() ? value.asInt() : 0;
    std::memcpy(buffer + offsetof(tagNET_TRAFFIC_WORK_STATE, nState), &state, sizeof state);
    return true;
}

int CDevConfig::GetEventData(afk_device_s* device, int type, char* buffer, int length, int waitMs)
{
    using devstate::kEventDataReplySize;
    constexpr int kRecordSize = sizeof(tagNET_TRAFFIC_WORK_STATE);
    if (device == nullptr || buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    if (type != QX_DEVSTATE_EVENT_DATA) {
        CONFIG_LOG(kTraceParam, "invalid event type: %d", type);
        return code(NET_ILLEGAL_PARAM);
    }
    if (length < kRecordSize) {
        CONFIG_LOG(kTraceParam, "invalid buf len. dwInBufSize=%d, expValue=%d", length, kRecordSize);
        return code(NET_ILLEGAL_PARAM);
    }
    int32_t index = 0;
    // The index is an input: it is read from the caller's record and tells the device which entry
    // is wanted. It is copied out bytewise because the buffer may be unaligned.
    std::memcpy(&index, buffer + offsetof(tagNET_TRAFFIC_WORK_STATE, nIndex), sizeof index);
    NetSDK::Json::Value root;
    root["method"] = devstate::kEventDataMethod;
    root["params"]["code"] = devstate::kTrafficWorkState;
    root["params"]["index"] = index;
    root["params"]["name"] = "";
    std::string text;
    NetSDK::Json::FastWriter::writeTight(root, text);
    std::vector<char> reply(kEventDataReplySize + 1, 0);
    // The length sent includes the terminator of the text. The reply buffer is zeroed and one byte
    // longer than the limit given here, so the parser finds an end even when the reply uses the
    // full limit.
    const int r = m_host->TransmitJson(device, text.c_str(), static_cast<int>(text.size()) + 1, reply.data(),
                                       kEventDataReplySize, waitMs);
    // Whatever went wrong in the transfer is reported as not supported; the host's own code is not
    // passed on.
    if (r < 0) return code(NET_NOT_SUPPORTED);
    return ParseEventData(type, buffer, length, reply.data()) ? 0 : code(NET_RETURN_DATA_ERROR);
}

int CDevConfig::GetVehicleInfo(afk_device_s* device, char* buffer, int length, int waitMs)
{
    if (device == nullptr || buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    int returned = 0;
    Call c{*this, *m_host, device, QX_DEVSTATE_VEHICLE, buffer, length, &returned, 0, waitMs, 0};
    const uint32_t declared = devstate::declaredSize(c);
    if (length < 4 || static_cast<uint32_t>(length) < declared) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d", length, static_cast<int>(declared));
        return code(NET_ILLEGAL_PARAM);
    }
    return devstate::readVehicle(c);
}

// The length in the call record is 0 because it isn't known here: the buffer must hold ten records
// at the stride of the first one's dwSize. The returned size is added to and not set, so the
// caller should start it at 0. It may be null, in which case the sum goes to a local.
int CDevConfig::GetDevConfig_3GStatInfo(afk_device_s* device, char* buffer, int* returned, int waitMs)
{
    int ignored = 0;
    Call c{*this, *m_host, device, QX_DEVSTATE_3G_MODULES, buffer, 0, returned != nullptr ? returned : &ignored, 0,
           waitMs, 0};
    return devstate::readModules(c, reinterpret_cast<uint8_t*>(buffer), c.returned);
}

// Relies on the caller for 64 complete records, as no length comes in. returned may be null and is
// then left out.
int CDevConfig::QueryDevState_NetInterface(afk_device_s* device, char* buffer, int* returned, int waitMs)
{
    if (device == nullptr || buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    Call c{*this, *m_host, device, QX_DEVSTATE_NET_INTERFACES, buffer, 0, returned, 0, waitMs, 0};
    return devstate::readInterfaces(c);
}

int CDevConfig::GetDevConfig_PicInPicChn(afk_device_s* device, uint32_t* channels, int maxCount, int* count,
                                         int waitMs)
{
    // A null array is accepted as long as no capacity is claimed for it; the count is always
    // needed, since it is written before the query is made.
    if (device == nullptr || count == nullptr || (channels == nullptr && maxCount > 0)) return code(NET_ILLEGAL_PARAM);
    Call c{*this, *m_host, device, QX_DEVSTATE_PICINPIC, reinterpret_cast<char*>(channels), maxCount * 4, count, 0,
           waitMs, 0};
    return devstate::readPicInPic(c, reinterpret_cast<unsigned char*>(channels), maxCount, count);
}

int CDevConfig::GetChannelCountInfo(afk_device_s* device, tagNET_DEV_CHN_COUNT_INFO& info, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    int returned = 0;
    Call c{*this, *m_host, device, QX_DEVSTATE_CHANNEL_COUNTS, reinterpret_cast<char*>(&info),
           static_cast<int>(sizeof info), &returned, 0, waitMs, 0};
    return devstate::channelCounts(c, info);
}

int CDevConfig::GetMultiPlaybackSplitCap(afk_device_s* device, char* buffer, int* returned, int waitMs)
{
    // The null test must come first, because SizeOf reads from the buffer. From here on dwSize is
    // taken as the length of the record.
    if (device == nullptr || buffer == nullptr || ParamConvert::SizeOf(buffer) == 0)
        return code(NET_INSUFFICIENT_BUFFER);
    Call c{*this, *m_host, device, QX_DEVSTATE_PLAYBACK_SPLIT, buffer,
           static_cast<int>(ParamConvert::SizeOf(buffer)), returned, 0, waitMs, 0};
    return devstate::readPlaybackSplit(c);
}

int CDevConfig::ClusterGetState(afk_device_s* device, char* buffer, int waitMs)
{
    // A null buffer or a zero dwSize is an illegal parameter here rather
    // than an invalid size.
    if (buffer == nullptr || ParamConvert::SizeOf(buffer) == 0) return code(NET_ILLEGAL_PARAM);
    return devstate::versionedOf(*this, *m_host, device, QX_DEVSTATE_CLUSTER, buffer, waitMs);
}

// The shared way in for the five SCADA getters below, which differ in the type that selects the
// table row. The device is checked with the host before the buffer is looked at, so a bad handle
// is reported ahead of a bad buffer.
int CDevConfig::scadaState(afk_device_s* device, int type, char* buffer, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    return devstate::versionedOf(*this, *m_host, device, type, buffer, waitMs);
}

int CDevConfig::GetSCADADevPointList(afk_device_s* device, char* buffer, int waitMs)
{
    return scadaState(device, QX_DEVSTATE_SCADA_POINTS, buffer, waitMs);
}
int CDevConfig::GetSCADADevInfo(afk_device_s* device, char* buffer, int waitMs)
{
    return scadaState(device, QX_DEVSTATE_SCADA_INFO, buffer, waitMs);
}
int CDevConfig::GetSCADADevCaps(afk_device_s* device, char* buffer, int waitMs)
{
    return scadaState(device, QX_DEVSTATE_SCADA_CAPS, buffer, waitMs);
}
int CDevConfig::GetSCADADevInfoByID(afk_device_s* device, char* buffer, int waitMs)
{
    return scadaState(device, QX_DEVSTATE_SCADA_BY_ID, buffer, waitMs);
}
int CDevConfig::GetSCADADeviceList(afk_device_s* device, char* buffer, int waitMs)
{
    return scadaState(device, QX_DEVSTATE_SCADA_DEVICES, buffer, waitMs);
}

int CDevConfig::GetAllPos(afk_device_s* device, char* buffer, int waitMs)
{
    // A null buffer is given the size 0, so that the single test below covers it together with a
    // dwSize too small to include itself.
    const uint32_t declared = buffer != nullptr ? ParamConvert::SizeOf(buffer) : 0;
    if (declared <= 3) {
        CONFIG_LOG(kTraceParam, "Parameter invalid");
        return code(NET_ILLEGAL_PARAM);
    }
    int returned = 0;
    Call c{*this, *m_host, device, QX_DEVSTATE_POS, buffer, static_cast<int>(declared), &returned, 0, waitMs, 0};
    return devstate::readAllPos(c);
}

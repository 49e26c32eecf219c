// Device accounts over the user channel: the rights, groups and users lists
// in the three layouts of the SDK, and the account operations (groups and
// users added, deleted and changed, a password changed). Names and passwords
// longer than the device takes are refused, never cut; passwords never
// reach the SDK log.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/transport/platform/SdkConfigText.h"
#include "netsdk/transport/platform/SdkUserList.h"

using namespace devconfig;

namespace {

// Request kinds of the user channel.
enum UserRequest : int32_t {
    kListRights = 1,
    kAddGroup = 2,
    kDeleteGroup = 3,
    kChangeGroup = 4,
    kListGroups = 5,
    kAddUser = 6,
    kDeleteUser = 7,
    kChangeUser = 8,
    kListUsers = 9,
    kChangePassword = 10,
};
// Account operations of OperateUserInfoEx.
enum Operation : int {
    kOpAddGroup = 0,
    kOpDeleteGroup = 1,
    kOpChangeGroup = 2,
    kOpAddUser = 3,
    kOpDeleteUser = 4,
    kOpChangeUser = 5,
    kOpChangePassword = 6,
    kOpFirstSized = 7,  // 7, 8, 9: operations 0, 1, 2 with size-versioned group records
    kOpLastSized = 9,
};
// Indexed by an Operation from 0 to 6, so the order must follow that enum: kOpChangeUser is 5 and
// picks kChangeUser, request 8. The sized operations 7 to 9 have no entries here;
// OperateUserInfoEx folds them onto 0 to 2 before it looks up the request.
constexpr int32_t kRequestOf[] = {kAddGroup, kDeleteGroup, kChangeGroup, kAddUser, kDeleteUser, kChangeUser,
                                  kChangePassword};

constexpr int kOldListBuffer = 8000;
constexpr int kOldUsersBuffer = 80000;
constexpr int kRightsBuffer = 128 * 1024;
constexpr int kGroupsBuffer = 20480;
constexpr int kUsersBuffer = 204800;
constexpr int kOperationBuffer = 4096;
constexpr int kReplyHeader = 32;
// Put into the result before a request goes out and overwritten only by a callback that accepts
// the reply. A status that is still -1 afterwards therefore means no usable answer came.
constexpr int32_t kNoStatus = -1;
constexpr int32_t kStatusBusy = 3;
constexpr int32_t kStatusNoList = 6;
constexpr uint32_t kErrBusy = 0x8000001F;
constexpr uint32_t kErrNoRight = 0x80000019;

// Builder forms: the extended layout, the size-versioned (and new) records,
// the older size-versioned group record.
enum BuilderForm : int { kFormExtended = 0, kFormSized = 1, kFormSizedOlder = 2 };

// Maximum name and password lengths.
constexpr int kDefaultLength = 8;
constexpr int kWideLength = 16;
constexpr int kAbilityLongNames = 28;
constexpr int kSysInfoLengths = 9;
constexpr int kSysInfoLengthsSize = 32;
constexpr int kLengthsFromByte = 9;  // byte 1 at or above this: the device's own maxima
constexpr int kSysInfoVersion = 8;
constexpr int kVersionSize = 64;
// The version text read as a decimal number ("2.10" is 2.1, below this).
constexpr double kWideFromVersion = 2.2;
constexpr int32_t kSeventhFieldMark = 1;                // bit 0 of the device's protocol feature flags
constexpr uint32_t kFlagLengths = 2;
constexpr uint32_t kFlagSeventhField = 1;

// completeRightNames looks for these prefixes and appends kRightNameEnd where it is lacking, so
// "AlarmConf" becomes "AlarmConfig".
constexpr const char* kShortRightNames[] = {"GeneralConf", "EncodeConf", "RecordConf", "ComConf", "NetConf", "AlarmConf"};
constexpr const char* kRightNameEnd = "ig";

// The maxima in characters, without a terminator. They start at 8 and 8; fromDevice turns true
// only when both numbers were taken from the device's own reply, and queryAccounts then reports
// that through kFlagLengths.
struct Lengths {
    int name = kDefaultLength;
    int password = kDefaultLength;
    bool fromDevice = false;
};

// The leading decimal number of a text (after blanks), 0 without one.
double decimalValue(const char* text)
{
    // The scan is bounded by kVersionSize as well as by the terminator, so a text that fills its
    // whole field is not read past its end.
    const char* end = text + ::strnlen(text, kVersionSize);
    while (text < end && std::isspace(static_cast<unsigned char>(*text))) ++text;
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal separator on every host. It stops
    // at the first character that does not fit: "2.10.5" gives 2.1 and the rest is ignored.
    const auto [rest, error] = std::from_chars(text, end, value, std::chars_format::fixed);
    (void)rest;
    return error == std::errc() ? value : 0;
}

// Tries two sources in order. A device with the long-names ability is asked for its own maxima,
// and if that answer is unusable the defaults of 8 stay, without a look at the version. Only a
// device without the ability, or one whose masks could not be read, is judged by its version text.
Lengths learnLengths(CDevConfig& config, afk_device_s* device, int waitMs)
{
    Lengths l;
    QXDEV_ABILITY_MASKS masks{};
    if (ReadAbilityMasks(config, device, masks, waitMs) && masks.dwAbilityMask[kAbilityLongNames] != 0) {
        unsigned char info[kSysInfoLengthsSize] = {};
        int got = 0;
        // The reply counts only when it has exactly 32 bytes and byte 1 is at least 9; a shorter
        // answer or a smaller number leaves the defaults in force.
        if (config.QuerySystemInfo(device, kSysInfoLengths, reinterpret_cast<char*>(info), sizeof info, &got,
                                   waitMs) >= 0 &&
            got == kSysInfoLengthsSize && info[1] >= kLengthsFromByte) {
            l.name = info[1];
            // Byte 2 is the password maximum, and zero there means the name maximum serves for
            // both: bytes 20 and 0 give 20 and 20, bytes 20 and 12 give 20 and 12.
            l.password = info[2] != 0 ? info[2] : info[1];
            l.fromDevice = true;
        }
        return l;
    }
    // One byte more than the query may fill, so the text stays terminated even when the reply uses
    // all 64.
    char version[kVersionSize + 1] = {};
    int got = 0;
    // Version "3.0" passes 2.2 and allows 16 characters; "2.10" reads as 2.1 and keeps 8. An empty
    // or failed answer also keeps 8.
    if (config.QuerySystemInfo(device, kSysInfoVersion, version, kVersionSize, &got, waitMs) >= 0 && got > 0 &&
        version[0] != '\0' && decimalValue(version) >= kWideFromVersion) {
        l.name = l.password = kWideLength;
    }
    return l;
}

// The rights text names some rights short: "NetConf" stands for "NetConfig".
void completeRightNames(std::string& text)
{
    for (const char* name : kShortRightNames) {
        const std::size_t at = text.find(name);
        if (at == std::string::npos) continue;
        const std::size_t after = at + std::strlen(name);
        // The test for an ending already present keeps "NetConfig" from becoming "NetConfigig". At
        // the very end of the text the comparison meets the terminator, fails, and the ending is
        // appended.
        if (::strncasecmp(text.c_str() + after, kRightNameEnd, 2) != 0) text.insert(after, kRightNameEnd);
    }
}

// One request on the user channel: 0 with `status` (kNoStatus when the
// device stored none), or the channel's code or a time-out.
int userRequest(afk_device_s* device, int32_t kind, const std::string& text, afk_channel_callback fun,
                receivedata_s& rec, int waitMs, int32_t& status)
{
    afk_user_channel_param_s p{};
    p.fun = fun;
    p.operation = kind;
    // Only borrowed: `text` must stay alive until RunSync has returned. A list request carries no
    // text and sends a null pointer with length 0.
    p.data = text.empty() ? nullptr : reinterpret_cast<const unsigned char*>(text.data());
    p.length = static_cast<int32_t>(text.size());
    // Must precede RunSync, because the callback may run at any time from then on and its status
    // would be overwritten.
    rec.result = kNoStatus;
    // `rec` travels as the channel's user data and comes back as the `record` argument of the
    // callback, which fills it and sets its event to end the wait.
    const SyncOutcome o = RunSync(device, ChannelKind::User, &p, &p.userdata, rec, waitMs);
    if (o.end == SyncEnd::NoChannel) return o.error;
    if (o.end == SyncEnd::NoWait) {
        status = 0;  // sent; nothing read
        return 0;
    }
    if (o.end == SyncEnd::TimedOut) return code(NET_NETWORK_ERROR);
    // A refusal by the device is not a failure here: the function still returns 0, and the caller
    // has to translate the status for its own request.
    status = rec.result;
    return 0;
}

// A list: 0 with its text, or the code of its status.
int readList(afk_device_s* device, int32_t kind, int size, std::string& text, int waitMs)
{
    std::vector<char> buffer;
    try {
        // The size can reach 200 KB, so a failed allocation is turned into an error code here
        // instead of leaving as an exception.
        buffer.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Failed to malloc memory, size: %d", size);
        return code(NET_SYSTEM_ERROR);
    }
    receivedata_s rec;
    int32_t got = 0;
    // The callback writes straight into the local buffer and `got`, and it refuses a text longer
    // than maxlen.
    rec.data = buffer.data();
    rec.maxlen = size;
    rec.datalen = &got;
    int32_t status = kNoStatus;
    const int r = userRequest(device, kind, {}, CDevConfig::QueryUserInfoFunc, rec, waitMs, status);
    if (r < 0) return r;
    if (status == kStatusBusy) return code(kErrBusy);
    // Status 6 is read as a missing right only for groups and users. For the rights list it falls
    // through to the general data error.
    if (status == kStatusNoList && kind != kListRights) return code(kErrNoRight);
    // Also catches kNoStatus. A list of 9000 bytes for a buffer of 8000 ends here: the callback
    // notes the length, leaves the status at -1, and no truncated list reaches the parsers.
    if (status != 0) return code(NET_RETURN_DATA_ERROR);
    text.assign(buffer.data(), static_cast<std::size_t>(std::clamp(got, 0, size)));
    return 0;
}

// Folds every non-zero parser result into one error code, so that the callers need only their
// usual test for a negative value.
int parsed(int r) { return r == 0 ? 0 : code(NET_RETURN_DATA_ERROR); }

// Remembers on the device object that its user records carry a seventh field. OperateUserInfoEx
// reads bit 0 back through the same DeviceInfo key and has the builder write its text accordingly,
// so this knowledge depends on a users list having been read before.
void markSeventhField(afk_device_s* device)
{
    int32_t mark = kSeventhFieldMark;
    device->set_info(device, DeviceInfo::QueryAbility, &mark);
}

// The account data in the new layout or its older form.
template <typename Info, typename GroupEx, std::size_t Rights>
int queryAccounts(CDevConfig& config, afk_device_s* device, Info& info, int waitMs)
{
    // Set before anything is asked, so the record holds valid maxima even if a later step fails.
    // The three lists are then read in turn, and the first error ends the work with the earlier
    // lists already filled in.
    info.byMaxNameLength = info.byMaxPasswordLength = kDefaultLength;
    info.nInfoFlag = 0;
    const Lengths lengths = learnLengths(config, device, waitMs);
    info.byMaxNameLength = static_cast<uint8_t>(lengths.name);
    info.byMaxPasswordLength = static_cast<uint8_t>(lengths.password);
    if (lengths.fromDevice) info.nInfoFlag = kFlagLengths;

    std::string text;
    int r = readList(device, kListRights, kRightsBuffer, text, waitMs);
    if (r < 0) return r;
    // Has to come before the parse, since the parser copies the names out of this text.
    completeRightNames(text);
    r = parsed(ParseRightItemEx(text.c_str(), static_cast<int>(text.size()), info.stRights, &info.nRightCount, 0,
                                static_cast<int>(Rights)));
    if (r < 0) return r;

    r = readList(device, kListGroups, kGroupsBuffer, text, waitMs);
    if (r < 0) return r;
    // The parser writes size-versioned group records, which the caller's main group array does not
    // hold. They are collected here first, one for each slot of stGroups, and SetGroupListInfo
    // spreads them over the caller's arrays.
    auto groups = std::make_unique<GroupEx[]>(std::size(info.stGroups));
    // One less than the name field, which leaves room for the terminator. `Rights` caps the rights
    // of one group at what its array holds.
    r = parsed(ParseGroupItemEx(text.c_str(), static_cast<int>(text.size()), groups.get(), &info.nGroupCount,
                                static_cast<int>(sizeof groups[0].name) - 1, static_cast<int>(Rights)));
    if (r < 0) return r;
    // The overload is chosen by the two record types. It relies on nGroupCount, which the parse
    // above has just set.
    SetGroupListInfo(&info, groups.get());

    r = readList(device, kListUsers, kUsersBuffer, text, waitMs);
    if (r < 0) return r;
    int seventh = 0;
    r = parsed(ParseUserItemEx(text.c_str(), static_cast<int>(text.size()), info.stUsers,
                               &info.nUserCount, &seventh, static_cast<int>(sizeof info.stUsers[0].name) - 1,
                               static_cast<int>(Rights)));
    // The mark is trusted only after a successful parse; a broken list must not change how later
    // account operations are written.
    if (r == 0 && seventh != 0) {
        markSeventhField(device);
        info.nInfoFlag = kFlagSeventhField;
    }
    return r;
}

// Fills stGroups and then, if the caller's record has them, the size-versioned copies. `groups`
// must hold nGroupCount elements, up to the size of the array being filled.
template <typename Info, typename GroupEx>
void setGroups(Info* info, const GroupEx* groups)
{
    constexpr std::size_t kNameKept = sizeof info->stGroups[0].szName - 1;
    constexpr uint32_t kRights = sizeof info->stGroups[0].nRights / sizeof(uint32_t);
    for (uint32_t i = 0; i < info->nGroupCount && i < std::size(info->stGroups); ++i) {
        auto& g = info->stGroups[i];
        const GroupEx& p = groups[i];
        g.dwSize = sizeof(_USER_GROUP_INFO_NEW);
        g.nID = p.dwID;
        CopyWord(g.szName, TextOf(p.name), kNameKept);
        // Clamped before the copy below, which takes its byte count from it; a larger count would
        // run past nRights.
        g.nRightCount = std::min(p.dwRightNum, kRights);
        std::memcpy(g.nRights, p.rights, g.nRightCount * sizeof(uint32_t));
        CopyWord(g.szMemo, TextOf(p.memo), sizeof g.szMemo - 1);
    }
    // The size-versioned copies, only when the caller's record reaches them.
    if (info->dwSize <= offsetof(Info, stGroupsEx)) return;
    // The caller states the size of its elements in the first four bytes of the first one. Zero
    // means it did not prepare the array, and then nothing is written there.
    uint32_t elementSize = 0;
    std::memcpy(&elementSize, &info->stGroupsEx[0], sizeof elementSize);
    if (elementSize == 0) return;
    auto* base = reinterpret_cast<unsigned char*>(info->stGroupsEx);
    for (uint32_t i = 0; i < info->nGroupCount && i < std::size(info->stGroupsEx); ++i) {
        // The step is the caller's element size, not the size of GroupEx, because the caller may
        // have been built with a shorter or longer record.
        const std::size_t at = offsetof(Info, stGroupsEx) + static_cast<std::size_t>(i) * elementSize;
        // Only elements that lie wholly inside dwSize are written. With elements of 100 bytes and
        // 250 bytes left after the start of the array, elements 0 and 1 are filled; element 2
        // would end at 300 and stops the loop.
        if (at + elementSize > info->dwSize) break;
        // Through an aligned copy: the caller's elements need not be.
        GroupEx element{};
        // The part both sides know. It bounds the copy in and the copy back, so a longer caller
        // element keeps its own tail, and a shorter one is not overrun.
        const std::size_t held = std::min<std::size_t>(elementSize, sizeof element);
        std::memcpy(&element, base + static_cast<std::size_t>(i) * elementSize, held);
        // The conversion goes by the dwSize on both sides, so the target must not claim more than
        // this local element holds.
        element.dwSize = std::min<uint32_t>(elementSize, sizeof element);
        GroupEx from = groups[i];
        from.dwSize = sizeof from;
        InterfaceParamConvert(&from, &element);
        std::memcpy(base + static_cast<std::size_t>(i) * elementSize, &element, held);
    }
}

// A text as long as the maximum still fits: with 8, "operator" passes and "operator1" is refused.
// A field without a terminator counts with its full size.
bool tooLong(const char* text, std::size_t size, int max) { return static_cast<int>(::strnlen(text, size)) > max; }

// Names and passwords the device cannot take whole are refused: cutting them
// to the maximum set an account whose password was not the one the caller
// gave, and reported it as done.
template <typename Group, typename User>
bool recordFits(int operation, const void* record, const void* previous, const Lengths& l)
{
    // For the three group operations only the new record's name is checked; `previous` is not
    // looked at.
    if (operation <= kOpChangeGroup) {
        const auto* g = static_cast<const Group*>(record);
        return !tooLong(g->name, sizeof g->name, l.name);
    }
    const auto* u = static_cast<const User*>(record);
    // Deleting a user skips the length checks, so an account whose name is over the maximum can
    // still be named for removal.
    if (operation == kOpDeleteUser) return true;
    if (tooLong(u->name, sizeof u->name, l.name) || tooLong(u->passWord, sizeof u->passWord, l.password))
        return false;
    // A password change carries two passwords, and the old one must fit as well: shortened, it
    // would no longer match the one in force on the device.
    if (operation == kOpChangePassword && previous != nullptr) {
        const auto* old = static_cast<const User*>(previous);
        return !tooLong(old->passWord, sizeof old->passWord, l.password);
    }
    return true;
}

// A group of the new layout as the size-versioned record the builder takes.
_USER_GROUP_INFO_EX2 widened(const _USER_GROUP_INFO_NEW& g)
{
    _USER_GROUP_INFO_EX2 w{};
    // The size must be set for a size-versioned record; the clamp on the rights count below keeps
    // the copy within the source array.
    w.dwSize = sizeof w;
    w.dwID = g.nID;
    CopyWord(w.name, TextOf(g.szName), sizeof g.szName - 1);
    w.dwRightNum = std::min<uint32_t>(g.nRightCount, std::size(g.nRights));
    std::memcpy(w.rights, g.nRights, w.dwRightNum * sizeof(uint32_t));
    CopyWord(w.memo, TextOf(g.szMemo), sizeof w.memo - 1);
    return w;
}

// Brings a caller's record of any stated size to the full current one. The caller's dwSize must be
// filled in, as the conversion reads it; fields it does not write stay zero.
_USER_GROUP_INFO_EX2 sized(const _USER_GROUP_INFO_EX2* record)
{
    _USER_GROUP_INFO_EX2 w{};
    w.dwSize = sizeof w;
    InterfaceParamConvert(record, &w);
    return w;
}

}  // namespace

namespace devconfig {

// This and the overload below give queryAccounts one name for both layouts; the shared template
// does the work and the result is always 0.
int SetGroupListInfo(_USER_MANAGE_INFO_NEW* info, const _USER_GROUP_INFO_EX2* groups)
{
    setGroups(info, groups);
    return 0;
}

int SetGroupListInfo(USER_MANAGE_INFO_NEW_BAK* info, const USER_GROUP_INFO_EX2_BAK* groups)
{
    setGroups(info, groups);
    return 0;
}

}  // namespace devconfig

int CDevConfig::QueryUserInfoFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void* value, void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    // The list text follows a header of 32 bytes: a packet of 1000 bytes holds 968 of text, and
    // one of 32 or fewer holds none.
    const int32_t text = length > static_cast<unsigned>(kReplyHeader) ? static_cast<int32_t>(length) - kReplyHeader : 0;
    if (rec->data == nullptr || rec->datalen == nullptr || packet == nullptr || text > rec->maxlen) {
        if (rec->datalen != nullptr) *rec->datalen = text;
        // The event is set on the refused path too, or the waiting call would sit out its whole
        // time-out. The result is left alone, so it still reads as no status.
        SetEventEx(rec->event);
        return -1;
    }
    *rec->datalen = text;
    rec->result = valueOf(value);
    if (text > 0) std::memcpy(rec->data, packet + kReplyHeader, static_cast<std::size_t>(text));
    // Must stay last: once the event is set the waiting thread may go on, read the record and
    // release the buffer it points to.
    SetEventEx(rec->event);
    return 1;
}

// Account operations are answered by a status alone, so the packet is ignored and no buffer is
// needed in the record.
int CDevConfig::OperateUserInfoFunc(afk_channel_s*, unsigned char*, unsigned int, void* value, void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    rec->result = valueOf(value);
    SetEventEx(rec->event);
    return 1;
}

// Translates a device status by operation, since the same number means different things: status 5
// gives 0x8000008F for deleting a group and 0x80000098 for deleting a user. Statuses 0 and 1 are
// settled first, alike for all operations, and a pair without a row, such as operation 0 with
// status 4, gives -1.
int CDevConfig::GetOperateResult(int operation, int status)
{
    if (operation < 0 || operation > kOpChangePassword) return code(NET_ILLEGAL_PARAM);
    if (status == kNoStatus) return code(NET_RETURN_DATA_ERROR);
    if (status == 0) return 0;
    if (status == 1) return code(NET_ILLEGAL_PARAM);
    struct Row {
        int operation;
        int status;
        uint32_t result;
    };
    static constexpr Row kRows[] = {
        {0, 2, 0x8000008C}, {0, 3, 0x8000008E}, {0, 11, 0x80000166},
        {1, 4, 0x8000008D}, {1, 5, 0x8000008F}, {1, 6, 0x80000019},
        {2, 2, 0x80000091}, {2, 4, 0x8000008D}, {2, 5, 0x80000090}, {2, 6, 0x80000019},
        {3, 2, 0x80000092}, {3, 4, 0x8000008D}, {3, 6, 0x80000094}, {3, 12, 0x80000167},
        {4, 4, 0x80000093}, {4, 5, 0x80000098}, {4, 6, 0x80000019},
        {5, 2, 0x80000092}, {5, 4, 0x80000093}, {5, 5, 0x80000098}, {5, 6, 0x80000094},
        {6, 6, 0x80000019}, {6, 8, 0x80000096}, {6, 9, 0x80000097}, {6, 10, 0x80000095},
        {6, 11, 0x80000056}, {6, 13, 0x80000201}, {6, 14, 0x80000200},
    };
    for (const Row& r : kRows)
        if (r.operation == operation && r.status == status) return code(r.result);
    return -1;
}

// Reads the oldest layout with the same sequence of rights, groups and users, but through
// ParseListInfo, whose first argument selects the list. The record is cleared first, so after a
// failure it holds only the lists read until then.
int CDevConfig::QueryUserInfo(afk_device_s* device, _USER_MANAGE_INFO* info, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (info == nullptr) return code(NET_ILLEGAL_PARAM);
    *info = {};
    std::string text;
    int r = readList(device, kListRights, kOldListBuffer, text, waitMs);
    if (r < 0) return r;
    completeRightNames(text);
    int seventh = 0;
    r = parsed(ParseListInfo(0, text.c_str(), static_cast<int>(text.size()), info->stRights, &info->nRightCount, &seventh));
    if (r < 0) return r;
    r = readList(device, kListGroups, kOldListBuffer, text, waitMs);
    if (r < 0) return r;
    r = parsed(ParseListInfo(1, text.c_str(), static_cast<int>(text.size()), info->stGroups, &info->nGroupCount, &seventh));
    if (r < 0) return r;
    r = readList(device, kListUsers, kOldUsersBuffer, text, waitMs);
    if (r < 0) return r;
    // Cleared again because the parser shares this output among all three lists, and only what the
    // users list says about the field counts.
    seventh = 0;
    r = parsed(ParseListInfo(2, text.c_str(), static_cast<int>(text.size()), info->stUsers, &info->nUserCount, &seventh));
    if (r == 0 && seventh != 0) {
        markSeventhField(device);
        info->nInfoFlag = kFlagSeventhField;
    }
    return r;
}

// The caller's dwSize picks the layout and must be set beforehand. Any size from the older form up
// to just below the current one is handled as the older form, with at most 320 rights instead of
// 1024. The record is not cleared, because its sizes are still needed for the group copies.
int CDevConfig::QueryUserInfoNew(afk_device_s* device, _USER_MANAGE_INFO_NEW* info, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    // A record smaller than the older form cannot hold what is read.
    if (info == nullptr || info->dwSize < sizeof(USER_MANAGE_INFO_NEW_BAK)) return code(NET_ILLEGAL_PARAM);
    if (info->dwSize < sizeof(_USER_MANAGE_INFO_NEW)) {
        auto* older = reinterpret_cast<USER_MANAGE_INFO_NEW_BAK*>(info);
        return queryAccounts<USER_MANAGE_INFO_NEW_BAK, USER_GROUP_INFO_EX2_BAK, 320>(
            *this, device, *older, waitMs);
    }
    return queryAccounts<_USER_MANAGE_INFO_NEW, _USER_GROUP_INFO_EX2, 1024>(*this, device, *info,
                                                                                           waitMs);
}

int CDevConfig::QueryUserInfoEx(afk_device_s* device, _USER_MANAGE_INFO_EX* info, int waitMs)
{
    if (device == nullptr || info == nullptr) return code(NET_ILLEGAL_PARAM);
    *info = {};
    // Held on the heap because the record, with its rights, groups and users arrays, is too large
    // to place on a stack lightly.
    std::unique_ptr<_USER_MANAGE_INFO_NEW> all(new (std::nothrow) _USER_MANAGE_INFO_NEW{});
    if (!all) return code(NET_SYSTEM_ERROR);
    // Without this QueryUserInfoNew would refuse the zeroed record as too small.
    all->dwSize = sizeof *all;
    for (auto& g : all->stGroupsEx) g.dwSize = sizeof g;
    const int r = QueryUserInfoNew(device, all.get(), waitMs);
    if (r < 0) return r;
    // The extended layout has room for 100 rights, in the list and in each account. Of 130
    // reported rights the first 100 are kept and the count says 100, so it never exceeds what was
    // copied.
    constexpr uint32_t kRights = 100;
    info->nInfoFlag = all->nInfoFlag;
    info->byMaxNameLength = all->byMaxNameLength;
    info->byMaxPasswordLength = all->byMaxPasswordLength;
    info->nRightCount = std::min(all->nRightCount, kRights);
    for (uint32_t i = 0; i < info->nRightCount; ++i) {
        info->stRights[i].dwID = all->stRights[i].dwID;
        std::memcpy(info->stRights[i].name, all->stRights[i].name, sizeof info->stRights[i].name);
        std::memcpy(info->stRights[i].memo, all->stRights[i].memo, sizeof info->stRights[i].memo);
    }
    info->nUserCount = std::min<uint32_t>(all->nUserCount, std::size(info->stUsers));
    for (uint32_t i = 0; i < info->nUserCount; ++i) {
        const _USER_INFO_NEW& from = all->stUsers[i];
        _USER_INFO_EX& to = info->stUsers[i];
        to.dwID = from.dwID;
        to.dwGroupID = from.dwGroupID;
        // The byte counts come from the target fields, here and for the groups below, so the
        // source fields must be at least as large if either layout is changed.
        std::memcpy(to.name, from.name, sizeof to.name);
        std::memcpy(to.passWord, from.passWord, sizeof to.passWord);
        to.dwRightNum = std::min(from.dwRightNum, kRights);
        std::memcpy(to.rights, from.rights, to.dwRightNum * sizeof(uint32_t));
        std::memcpy(to.memo, from.memo, sizeof to.memo);
        to.dwFouctionMask = from.dwFouctionMask;
    }
    info->nGroupCount = std::min<uint32_t>(all->nGroupCount, std::size(info->stGroups));
    for (uint32_t i = 0; i < info->nGroupCount; ++i) {
        const _USER_GROUP_INFO_NEW& from = all->stGroups[i];
        _USER_GROUP_INFO_EX& to = info->stGroups[i];
        to.dwID = from.nID;
        std::memcpy(to.name, from.szName, sizeof to.name);
        to.dwRightNum = std::min(from.nRightCount, kRights);
        std::memcpy(to.rights, from.nRights, to.dwRightNum * sizeof(uint32_t));
        std::memcpy(to.memo, from.szMemo, sizeof to.memo);
    }
    return r;
}

// Checks and converts the caller's records, builds the request text, sends it and translates the
// device's status. What `value` and `second` point to depends on `type` and `newFormat`, so a
// wrong pairing makes the casts below read the wrong layout.
int CDevConfig::OperateUserInfoEx(afk_device_s* device, int type, void* value, void* second, int waitMs,
                                  bool newFormat)
{
    if (device == nullptr || !m_host->IsDeviceValid(device) || value == nullptr) return code(NET_INVALID_HANDLE);
    if (type < 0 || type > kOpLastSized) return code(NET_ILLEGAL_PARAM);
    const bool sizedGroups = type >= kOpFirstSized;
    if (sizedGroups) {
        uint32_t size = 0;
        // The record's type is not settled yet, but in both size-versioned layouts the size comes
        // first, so it can be read without a cast.
        std::memcpy(&size, value, sizeof size);
        if (size == 0) return code(NET_ILLEGAL_PARAM);
    }
    int32_t features = 0;
    device->get_info(device, DeviceInfo::QueryAbility, &features);
    const bool seventh = (features & kSeventhFieldMark) != 0;
    const Lengths lengths = learnLengths(*this, device, waitMs);
    // Type 8 becomes operation 1, deleting a group; from here on only `form` tells the sized
    // variants apart.
    const int operation = sizedGroups ? type - kOpFirstSized : type;

    // The records as the builder takes them.
    const void* record = value;
    const void* previous = second;
    int form = newFormat ? kFormSized : kFormExtended;
    // Declared at this level because `record` and `previous` may point into it until the builder
    // has run.
    _USER_GROUP_INFO_EX2 groups[2];
    if (sizedGroups) {
        uint32_t size = 0;
        std::memcpy(&size, value, sizeof size);
        if (size == sizeof(USER_GROUP_INFO_EX2_BAK)) {
            // A record of exactly the older size goes to the builder as it is, and `second` with
            // it, so both must have the older layout.
            form = kFormSizedOlder;
        } else {
            groups[0] = sized(static_cast<const _USER_GROUP_INFO_EX2*>(value));
            record = &groups[0];
            if (second != nullptr) {
                groups[1] = sized(static_cast<const _USER_GROUP_INFO_EX2*>(second));
                previous = &groups[1];
            }
            form = kFormSized;
        }
    } else if (newFormat && operation <= kOpChangeGroup) {
        groups[0] = widened(*static_cast<const _USER_GROUP_INFO_NEW*>(value));
        record = &groups[0];
        if (second != nullptr) {
            groups[1] = widened(*static_cast<const _USER_GROUP_INFO_NEW*>(second));
            previous = &groups[1];
        }
    }
    bool fits = true;
    // The template types must match `form`, since recordFits casts the untyped records to them.
    // The check comes before the text is built, so an account that does not fit is never sent.
    if (form == kFormExtended) fits = recordFits<_USER_GROUP_INFO_EX, _USER_INFO_EX>(operation, record, previous, lengths);
    else if (form == kFormSizedOlder) fits = recordFits<USER_GROUP_INFO_EX2_BAK, USER_INFO_NEW_BAK>(operation, record, previous, lengths);
    else fits = recordFits<_USER_GROUP_INFO_EX2, _USER_INFO_NEW>(operation, record, previous, lengths);
    if (!fits) return code(NET_ILLEGAL_PARAM);

    std::vector<char> text(kOperationBuffer, 0);
    int length = 0;
    // Names and passwords were checked against their own maxima: the
    // builder cuts neither.
    if (BulidUserInfoBufEx(operation, record, previous, text.data(), &length, kOperationBuffer,
                           std::max(lengths.name, lengths.password), seventh ? reinterpret_cast<const void*>(1) : nullptr,
                           form) != 0)
        return code(NET_ILLEGAL_PARAM);
    if (operation == kOpAddUser || operation == kOpChangeUser) {
        std::unique_ptr<_USER_MANAGE_INFO_NEW> all(new (std::nothrow) _USER_MANAGE_INFO_NEW{});
        if (!all) return code(NET_SYSTEM_ERROR);
        all->dwSize = sizeof *all;
        QueryUserInfoNew(device, all.get(), waitMs);
    }
    receivedata_s rec;
    int32_t status = kNoStatus;
    // Sends only the `length` bytes the builder reported, not the whole zero-filled buffer. A
    // negative result is a channel error or time-out; the device's own answer is in `status` and
    // is translated last.
    const int r = userRequest(device, kRequestOf[operation], std::string(text.data(), static_cast<std::size_t>(length)),
                              OperateUserInfoFunc, rec, waitMs, status);
    if (r < 0) return r;
    return GetOperateResult(operation, status);
}

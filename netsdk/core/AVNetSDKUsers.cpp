// The bridge's users, groups and rights. The library names rights by text;
// the SDK's records number them. Group-level rights of the library widen to
// one numbered right per alarm or door channel.
//
// Channel lists of the library's partial-rights block hold flat channel
// numbers from 1, local channels first and then extension channels; the
// same convention is read and written, so rights read and written back are
// unchanged.
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/transport/platform/SdkUserList.h"

namespace {

using AV_NETSDK::tagAV_AuthorityInfo;
using AV_NETSDK::tagAV_IN_OperateUser;
using AV_NETSDK::tagAV_ModifyParam;
using AV_NETSDK::tagAV_ModifyPassword;
using AV_NETSDK::tagAV_OUT_OperateUser;
using AV_NETSDK::tagAV_PartialRights;
using AV_NETSDK::tagAV_RightsChannels;
using AV_NETSDK::tagAV_User_Group;
using AV_NETSDK::tagAV_User_Info;

using FnListCall = int (*)(void*, int, void*, int);
using FnOperateUserCall = int (*)(void*, const void*, void*);

// The same figure is the second dimension of the library's szRights arrays seen as names per
// record, so it cannot be raised without changing those records.
constexpr int kMaxRightNames = 1024;
// The group and user lists are fetched into blocks of this many library records: 20 groups take
// about 0.76 MB and 200 users about 7.7 MB, which is why roomFor guards these allocations.
constexpr int kMaxGroups = 20;
constexpr int kMaxUsers = 200;
// Slots in one channel list of the partial-rights block; channel counts and list lengths are both
// held to it.
constexpr int kListMax = 256;
using RightNames = char[kMaxRightNames][32];

// Goes through intptr_t so that the integer has pointer width before it is turned into the pointer
// the library expects.
void* handlePtr(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

// A text field of the library, read no further than its size.
template <std::size_t N>
std::string userText(const char (&field)[N])
{
    // strnlen stops at the field's end, so a text that fills its field without a terminator is
    // still read correctly.
    return std::string(field, strnlen(field, N));
}

// Copies text and always terminates it. The length is cut twice, by most and then by the room less
// one: 40 bytes into a 32-byte field with most 31 copy 31 bytes and a zero. Bytes after the
// terminator are left as they were, so callers clear the record first. room must be at least 1, or
// room - 1 would wrap around.
void userCopyText(char* to, std::size_t room, const std::string& text, std::size_t most)
{
    std::size_t n = text.size();
    if (n > most) n = most;
    if (n >= room) n = room - 1;
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// Library records as the library expects them: cleared, with their own and
// their blocks' sizes set.
void prepareGroup(tagAV_User_Group& g)
{
    // Clearing comes first, since it would wipe the sizes as well. It also leaves every text empty
    // and all counts at zero, so members that are not filled later hold defined values.
    std::memset(&g, 0, sizeof g);
    g.dwSize = sizeof g;
    g.stuPartial.dwSize = sizeof g.stuPartial;
}
void prepareUser(tagAV_User_Info& u)
{
    std::memset(&u, 0, sizeof u);
    u.dwSize = sizeof u;
    // The nested time is a record of its own and needs its size, which the group record has no
    // counterpart for.
    u.stuTime.dwSize = sizeof u.stuTime;
    u.stuPartial.dwSize = sizeof u.stuPartial;
}

// The channel rights of one kind: the group-level and partial numbers of
// the table, the list of the partial-rights block, the names and bases.
struct RightKind {
    int groupRight;
    int partialRight;
    // A pointer to member: it names one of the five lists without an object and is applied to
    // whichever partial block is being read or written.
    tagAV_RightsChannels tagAV_PartialRights::*list;
    const char* localFormat;
    int localBase;
    // Null for a kind without extension channels; the loops that would expand or match those
    // channels test for it.
    const char* extFormat;
    int extBase;
    int COnlineDeviceFacts::*localCount;
    int COnlineDeviceFacts::*extCount;
};

// One row per kind, and its position matters: foldRights keeps its lists by this index and its
// kOrder array refers to rows by number, so a row that is moved or inserted requires kOrder to be
// updated. Bypass, confirmation and defence rows all count alarm inputs, the fourth alarm outputs
// and the last access channels.
const RightKind kChannelKinds[] = {
    {AUTHORITY_BYPASS, AUTHORITY_BYPASS_PARTIAL, &tagAV_PartialRights::stuBypass, "Bypass_%d",
     AUTHORITY_BYPASS_LOCAL, "BypassEx_%d", AUTHORITY_BYPASS_EXTENDED, &COnlineDeviceFacts::nAlarmInCount,
     &COnlineDeviceFacts::nExAlarmInCount},
    {AUTHORITY_ALARMCONFIRM, AUTHORITY_ALARMCONFIRM_PARTIAL, &tagAV_PartialRights::stuAlarmConfirm,
     "AlarmConfirm_%d", AUTHORITY_ALARMCONFIRM_LOCAL, "AlarmConfirmEx_%d", AUTHORITY_ALARMCONFIRM_EXTENDED,
     &COnlineDeviceFacts::nAlarmInCount, &COnlineDeviceFacts::nExAlarmInCount},
    {AUTHORITY_DEFENCECONFIG, AUTHORITY_DEFENCECONFIG_PARTIAL, &tagAV_PartialRights::stuDefenceConfig,
     "DefenceConfig_%03d", AUTHORITY_DEFENCECONFIG_LOCAL, "DefenceConfigEx_%03d", AUTHORITY_DEFENCECONFIG_EXTENDED,
     &COnlineDeviceFacts::nAlarmInCount, &COnlineDeviceFacts::nExAlarmInCount},
    {AUTHORITY_ALARMOUT, AUTHORITY_ALARMOUT_PARTIAL, &tagAV_PartialRights::stuAlarmOut, "AlarmOut_%d",
     AUTHORITY_ALARMOUT_LOCAL, "AlarmOutEx_%d", AUTHORITY_ALARMOUT_EXTENDED, &COnlineDeviceFacts::nAlarmOutCount,
     &COnlineDeviceFacts::nExAlarmOutCount},
    {AUTHORITY_ACCESSCONTROL, AUTHORITY_ACCESSCONTROL_PARTIAL, &tagAV_PartialRights::stuAccessControl,
     "AccessControl_%d", AUTHORITY_ACCESSCONTROL_LOCAL, nullptr, 0, &COnlineDeviceFacts::nAccessChannelCount,
     nullptr},
};
constexpr std::size_t kKinds = sizeof kChannelKinds / sizeof kChannelKinds[0];

// Reads one count out of the device facts and holds it to 0 to 256: -1 becomes 0 and 300 becomes
// 256. A null member, as in the access-control row, counts as no channels.
int rightChannelCount(const COnlineDeviceFacts& d, int COnlineDeviceFacts::*member)
{
    if (member == nullptr) return 0;
    int n = d.*member;
    return n < 0 ? 0 : (n > kListMax ? kListMax : n);
}

// Finds the kind whose group-level or partial number this is and tells which of the two through
// partial, which may be null. It returns null for other numbers, including those of single
// channels, and then leaves partial unchanged.
const RightKind* rightKindOf(int right, bool* partial)
{
    for (const RightKind& k : kChannelKinds) {
        if (right == k.groupRight || right == k.partialRight) {
            if (partial != nullptr) *partial = right == k.partialRight;
            return &k;
        }
    }
    return nullptr;
}

// Rights names of a library group or user into numbers (at most 1,024).
std::vector<uint32_t> rightNumbersOf(const CAVNetSDKMgr& bridge, const COnlineDeviceFacts& device,
                                     const RightNames& names, int count, const tagAV_PartialRights& partialBlock)
{
    std::vector<uint32_t> out;
    // The count comes from the library's record, so it is brought into the range of the name array
    // before it is used as an index.
    if (count < 0) count = 0;
    if (count > kMaxRightNames) count = kMaxRightNames;
    auto push = [&](uint32_t v) {
        // The limit is applied at each push because one name may widen into many numbers; what
        // exceeds 1,024 is dropped silently.
        if (out.size() < static_cast<std::size_t>(kMaxRightNames)) out.push_back(v);
    };
    for (int i = 0; i < count; ++i) {
        std::string name = userText(names[i]);
        int number = bridge.GetRightsIntFromString(name.c_str());
        bool partial = false;
        const RightKind* kind = rightKindOf(number, &partial);
        // A right that does not stand for a channel kind needs no widening and passes through as
        // its number.
        if (kind == nullptr) {
            push(static_cast<uint32_t>(number));
            continue;
        }
        int local = rightChannelCount(device, kind->localCount), ext = rightChannelCount(device, kind->extCount);
        // The group-level right covers all channels of the device: with 8 local and 4 extension
        // channels it yields localBase to localBase + 7 and then extBase to extBase + 3.
        if (!partial) {
            for (int k = 0; k < local; ++k) push(static_cast<uint32_t>(kind->localBase + k));
            for (int k = 0; k < ext; ++k) push(static_cast<uint32_t>(kind->extBase + k));
            continue;
        }
        const tagAV_RightsChannels& list = partialBlock.*(kind->list);
        const int n = std::clamp(list.nCount, 0, kListMax);
        for (int j = 0; j < n; ++j) {
            int channel = list.nChannels[j];  // flat, from 1
            // Splits the flat number again. With 8 local and 4 extension channels, 3 becomes
            // localBase + 2 and 11 becomes extBase + 2, while 0 and 13 lie outside the device and
            // are skipped.
            if (channel >= 1 && channel <= local) push(static_cast<uint32_t>(kind->localBase + channel - 1));
            else if (channel > local && channel <= local + ext)
                push(static_cast<uint32_t>(kind->extBase + channel - local - 1));
        }
    }
    return out;
}

// Right numbers into a library record: channel rights into the lists of
// its partial-rights block (flat channel numbers from 1, local channels
// first), then per kind with channels on the device its group-level name
// when the list holds every channel (the list emptied) or else its partial
// name; every other number into a name. Numbers without a name are left
// out: an empty name would read back as another right. NET_INSUFFICIENT_BUFFER
// when more than 1,024 names result, else 0.
uint32_t foldRights(const CAVNetSDKMgr& bridge, const COnlineDeviceFacts& device, const uint32_t* rights, uint32_t count,
                    RightNames& names, int32_t& rightsNum, tagAV_PartialRights& partialBlock)
{
    // Names are collected here first and copied to the record at the end, so a result that is too
    // long is refused before the record is touched.
    std::vector<std::string> out;
    // One list of flat channel numbers per row of kChannelKinds, under the same index.
    std::vector<int32_t> lists[kKinds];
    if (count > 1024) count = 1024;
    char name[33];
    for (uint32_t i = 0; i < count; ++i) {
        int r = static_cast<int>(rights[i]);
        bool channel = false;
        for (std::size_t k = 0; k < kKinds && !channel; ++k) {
            const RightKind& kind = kChannelKinds[k];
            int local = rightChannelCount(device, kind.localCount), ext = rightChannelCount(device, kind.extCount);
            int flat = 0;
            // The inverse of the split in rightNumbersOf: with 8 local channels, localBase + 2
            // becomes 3 and extBase + 2 becomes 8 + 2 + 1 = 11. Flat numbers start at 1, which
            // leaves 0 free to mean no match.
            if (r >= kind.localBase && r < kind.localBase + local) flat = r - kind.localBase + 1;
            else if (kind.extFormat != nullptr && r >= kind.extBase && r < kind.extBase + ext)
                flat = local + (r - kind.extBase) + 1;
            if (flat == 0) continue;
            channel = true;
            // Duplicates have to go, because the list's length is later compared with the device's
            // channel count: a channel given twice could otherwise make an incomplete list look
            // complete.
            if (lists[k].size() < static_cast<std::size_t>(kListMax) &&
                std::find(lists[k].begin(), lists[k].end(), flat) == lists[k].end())
                lists[k].push_back(flat);
        }
        // A channel right is represented by its list from here on; giving it a name as well would
        // state it twice.
        if (channel) continue;
        name[0] = 0;
        if (!bridge.GetRightsStringFromInt(r, name, 32) || name[0] == 0) continue;
        out.emplace_back(name);
    }
    // Access control, alarm output, alarm confirm, bypass, defence configuration.
    static const std::size_t kOrder[] = {4, 3, 1, 0, 2};
    for (std::size_t k : kOrder) {
        const RightKind& kind = kChannelKinds[k];
        int all = rightChannelCount(device, kind.localCount) + rightChannelCount(device, kind.extCount);
        // A kind the device has no channels for gets no name at all, not even the partial one.
        if (all == 0) continue;
        // With 8 local and 4 extension channels, 12 distinct entries mean the whole kind. With
        // fewer, even none, the partial name is used and the list says which channels it covers.
        bool whole = lists[k].size() == static_cast<std::size_t>(all);
        if (whole) lists[k].clear();
        char text[33] = {};
        bridge.GetRightsStringFromInt(whole ? kind.groupRight : kind.partialRight, text, 32);
        out.emplace_back(text);
    }
    // Plain rights and up to five kind names add up: 1,022 plain names and five kinds make 1,027,
    // which is refused.
    if (out.size() > static_cast<std::size_t>(kMaxRightNames)) return NET_INSUFFICIENT_BUFFER;
    for (std::size_t i = 0; i < out.size(); ++i) userCopyText(names[i], sizeof names[i], out[i], 31);
    rightsNum = static_cast<int32_t>(out.size());
    for (std::size_t k = 0; k < kKinds; ++k) {
        tagAV_RightsChannels& list = partialBlock.*(kChannelKinds[k].list);
        // Each length was limited to 256 when the list was built, so the copy below stays within
        // nChannels. A kind that was folded into its group-level name gets a count of 0.
        list.nCount = static_cast<int32_t>(lists[k].size());
        std::copy(lists[k].begin(), lists[k].end(), list.nChannels);
    }
    return 0;
}

// Room for `n` library records, cleared; false when it cannot be had.
template <typename T>
bool roomFor(std::vector<T>& records, std::size_t n)
{
    // Turns an allocation failure into a plain result, so callers can report an error code and no
    // exception leaves the bridge from here.
    try {
        records.assign(n, T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// Fills the table that both lookups below use, so it has to run before either of them. Numbers are
// the keys: putting one a second time replaces its name.
void CAVNetSDKMgr::SetupRightsMap()
{
    auto put = [this](int number, const std::string& name) { m_rights[static_cast<EnAuthority>(number)] = name; };
    put(1, "CtrPanel");
    put(2, "ShutDown");
    put(3, "Monitor");
    char name[32];
    // Sixteen numbered rights per family, each directly after its base: Monitor_01 is 4 and
    // Monitor_16 is 19, so Replay at 20 and Replay_01 at 21 follow without a collision.
    // AlarmConfirm_001 is 20002 and DefenceConfig_001 is 30002, with three digits where the others
    // have two.
    for (int i = 1; i <= 16; ++i) {
        std::snprintf(name, sizeof name, "Monitor_%02d", i);
        put(3 + i, name);
        std::snprintf(name, sizeof name, "Replay_%02d", i);
        put(20 + i, name);
        std::snprintf(name, sizeof name, "NetPreview_%02d", i);
        put(64 + i, name);
        std::snprintf(name, sizeof name, "AlarmConfirm_%03d", i);
        put(20001 + i, name);
        std::snprintf(name, sizeof name, "DefenceConfig_%03d", i);
        put(30001 + i, name);
    }
    put(20, "Replay");
    const char* plain[] = {"Record", "Backup", "MHardisk", "MPTZ", "Account"};
    // Takes 37 for Record up to 41 for Account.
    for (int i = 0; i < 5; ++i) put(37 + i, plain[i]);
    put(43, "Alarm");
    put(45, "QueryLog");
    put(46, "DelLog");
    put(47, "SysUpdate");
    const char* configs[] = {"AutoMaintain", "GeneralConfig", "EncodeConfig", "RecordConfig", "ComConfig",
                             "NetConfig",    "AlarmConfig",   "VideoConfig",  "PtzConfig",    "OutputConfig",
                             "DefaultConfig", "DataFormat",   "",             "",             ""};
    // The position in the array sets the number: AutoMaintain is 49 and DataFormat, the twelfth,
    // is 60. Inserting a name in the middle would renumber all that follow.
    for (int i = 0; i < 15; ++i) put(49 + i, configs[i]);
    put(64, "NetPreview");
    put(266, "Bypass_Partial");
    put(267, "AlarmConfirm_Partial");
    put(268, "DefenceConfig_Partial");
    put(269, "AlarmOut_Partial");
    put(270, "AccessControl_Partial");
    put(300, "Reboot");
    put(301, "Arming");
    put(302, "Disarm");
    put(10002, "Bypass");
    put(20000, "AlarmConfirm");
    put(30000, "DefenceConfig");
    put(40000, "AlarmBell");
    put(40001, "AlarmOut");
    put(50000, "AccessControl");
    put(50130, "Talk");
    put(50131, "WirelessConfig");
    put(50132, "MobileConfig");
}

// Finds the number for a right's name by walking the table and ignoring letter case. The whole
// name has to match, so Monitor does not find Monitor_01. A null or unknown name gives -1.
int CAVNetSDKMgr::GetRightsIntFromString(const char* name) const
{
    if (name == nullptr) return -1;
    for (const auto& [number, text] : m_rights)
        if (strcasecmp(text.c_str(), name) == 0) return number;
    return -1;
}

// Writes the name for a number into buf, cut to len - 1 bytes. When the number is unknown or the
// buffer unusable it returns false and leaves buf as it was, so a caller that ignores the result
// has to clear the buffer beforehand.
bool CAVNetSDKMgr::GetRightsStringFromInt(int number, char* buf, int len) const
{
    auto it = m_rights.find(static_cast<EnAuthority>(number));
    if (it == m_rights.end() || buf == nullptr || len <= 0) return false;
    std::memset(buf, 0, static_cast<std::size_t>(len));
    userCopyText(buf, static_cast<std::size_t>(len), it->second, static_cast<std::size_t>(len) - 1);
    return true;
}

// Fills the caller's list of the rights the device knows. The library names channel rights per
// kind, and each such name is widened to one entry for every channel. The slot is called without a
// test, so it must have been checked before, as QueryUserInfoNew does.
int CAVNetSDKMgr::GetUserAuthList(LLONG handle, const COnlineDeviceFacts& device, _USER_MANAGE_INFO_NEW* info,
                                  int waitTime)
{
    auto fn = m_api.As<FnListCall>(AVSlot::GetUserAuthorityList);
    std::vector<tagAV_AuthorityInfo> entries(kMaxRightNames);
    for (tagAV_AuthorityInfo& e : entries) e.dwSize = sizeof e;
    int count = fn(handlePtr(handle), kMaxRightNames, entries.data(), waitTime);
    // An empty list counts as a failure here, just like a negative result.
    if (count < 1) return FailFromLibrary();
    if (count > kMaxRightNames) count = kMaxRightNames;
    uint32_t written = 0;
    auto add = [&](uint32_t number, const std::string& text) {
        // The limit holds for the widened list and not for the library's names; entries past 1,024
        // are dropped.
        if (written >= 1024) return;
        _OPR_RIGHT_NEW& r = info->stRights[written++];
        std::memset(&r, 0, sizeof r);
        r.dwSize = sizeof r;
        r.dwID = number;
        userCopyText(r.name, sizeof r.name, text, 31);
        userCopyText(r.memo, sizeof r.memo, text, 31);
    };
    // Remembers the kinds already widened. The library may name both the group-level and the
    // partial right of a kind, and both lead to the same channels, which would otherwise be listed
    // twice.
    bool expanded[kKinds] = {};
    char name[40];
    for (int i = 0; i < count; ++i) {
        std::string text = userText(entries[i].szName);
        int number = GetRightsIntFromString(text.c_str());
        const RightKind* kind = rightKindOf(number, nullptr);
        if (kind == nullptr) {
            add(static_cast<uint32_t>(number), text);
            continue;
        }
        // kind points into kChannelKinds, so the difference of the pointers is its row number.
        std::size_t k = static_cast<std::size_t>(kind - kChannelKinds);
        if (expanded[k]) continue;
        expanded[k] = true;
        for (int c = 0; c < rightChannelCount(device, kind->localCount); ++c) {
            // Channel numbers in the names start at 1 and those in the right numbers at the base:
            // the first channel is Bypass_1 with localBase + 0.
            std::snprintf(name, sizeof name, kind->localFormat, c + 1);
            add(static_cast<uint32_t>(kind->localBase + c), name);
        }
        for (int c = 0; kind->extFormat != nullptr && c < rightChannelCount(device, kind->extCount); ++c) {
            std::snprintf(name, sizeof name, kind->extFormat, c + 1);
            add(static_cast<uint32_t>(kind->extBase + c), name);
        }
    }
    info->nRightCount = written;
    return 1;
}

// Reads the library's groups into an array the caller provides, preparing each record first so
// that its sizes are set. count is written by the call itself and is meaningful only when 1 is
// returned.
int CAVNetSDKMgr::GetAVUserGroup(LLONG handle, tagAV_User_Group* groups, int max, int& count, int waitTime)
{
    auto fn = m_api.As<FnListCall>(AVSlot::GetUserGroupList);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (groups == nullptr || max < 1) return Fail(NET_ILLEGAL_PARAM);
    for (int i = 0; i < max; ++i) prepareGroup(groups[i]);
    count = fn(handlePtr(handle), max, groups, waitTime);
    // No groups at all is a failure, which also ends the user query and the writing of a user, as
    // both need group numbers matched to names.
    if (count <= 0) return FailFromLibrary();
    // Guards the loops that follow: the library's count may not lead them past the array.
    if (count > max) count = max;
    return 1;
}

// Turns a library group into the SDK's record, replacing everything out held. Rights are widened
// for this device, so the same group gives different numbers on devices with other channel counts.
void CAVNetSDKMgr::ConvertGroupInfoNew(const COnlineDeviceFacts& device, const tagAV_User_Group& group,
                                       _USER_GROUP_INFO_EX2& out) const
{
    std::memset(&out, 0, sizeof out);
    out.dwSize = sizeof out;
    out.dwID = static_cast<uint32_t>(group.nID);
    userCopyText(out.name, sizeof out.name, userText(group.szName), 127);
    userCopyText(out.memo, sizeof out.memo, userText(group.szMemo), 31);
    std::vector<uint32_t> rights = rightNumbersOf(*this, device, group.szRights, group.nRightsNum, group.stuPartial);
    out.dwRightNum = static_cast<uint32_t>(rights.size());
    std::copy(rights.begin(), rights.end(), out.rights);
}

// Turns a library user into the SDK's record and looks up the group number by name. With takeId
// false the record keeps the number it had, which is how a second read of a user that was already
// listed leaves its identity alone.
void CAVNetSDKMgr::ConvertUserInfoNew(const COnlineDeviceFacts& device, const tagAV_User_Info& user,
                                      const tagAV_User_Group* groups, int groupCount, _USER_INFO_NEW& out,
                                      bool takeId) const
{
    // Saved before the clearing below wipes it.
    const uint32_t id = out.dwID;
    std::memset(&out, 0, sizeof out);
    out.dwSize = sizeof out;
    out.dwID = takeId ? static_cast<uint32_t>(user.nID) : id;
    const std::string groupName = userText(user.szGroupName);
    // The first group with the same name, ignoring case, wins. Without a match dwGroupID stays 0
    // from the clearing.
    for (int g = 0; groups != nullptr && g < groupCount; ++g)
        if (strcasecmp(userText(groups[g].szName).c_str(), groupName.c_str()) == 0) {
            out.dwGroupID = static_cast<uint32_t>(groups[g].nID);
            break;
        }
    userCopyText(out.name, sizeof out.name, userText(user.szName), 32);
    userCopyText(out.passWord, sizeof out.passWord, userText(user.szPassword), 64);
    userCopyText(out.memo, sizeof out.memo, userText(user.szMemo), 31);
    std::vector<uint32_t> rights = rightNumbersOf(*this, device, user.szRights, user.nRightsNum, user.stuPartial);
    out.dwRightNum = static_cast<uint32_t>(rights.size());
    std::copy(rights.begin(), rights.end(), out.rights);
}

// Reads all users in one call and converts them into the caller's record. The groups must have
// been read before, since each user names its group and the number is taken from that list.
int CAVNetSDKMgr::GetUserList(LLONG handle, _USER_MANAGE_INFO_NEW* info, const tagAV_User_Group* groups,
                              int groupCount, int waitTime)
{
    if (info == nullptr || info->dwSize == 0 || groups == nullptr || groupCount < 1) return Fail(NET_ILLEGAL_PARAM);
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    auto fn = m_api.As<FnListCall>(AVSlot::GetUserList);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    std::vector<tagAV_User_Info> users;
    if (!roomFor(users, kMaxUsers)) return Fail(NET_SYSTEM_ERROR);
    for (tagAV_User_Info& u : users) prepareUser(u);
    int count = fn(handlePtr(handle), kMaxUsers, users.data(), waitTime);
    // Only -1 is an error here: a device without users succeeds with a count of 0, unlike the
    // group list.
    if (count == -1) return FailFromLibrary();
    count = std::clamp(count, 0, kMaxUsers);
    info->nUserCount = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) ConvertUserInfoNew(device, users[i], groups, groupCount, info->stUsers[i], true);
    return 1;
}

// Reads one user again by the name already in user and replaces the record, keeping its dwID. The
// library record serves as both question and answer: the name goes in and the complete record
// comes back in the same memory.
int CAVNetSDKMgr::GetSingleUserInfo(LLONG handle, const COnlineDeviceFacts& device, const tagAV_User_Group* groups,
                                    int groupCount, _USER_INFO_NEW& user, int waitTime)
{
    auto one = std::make_unique<tagAV_User_Info>();
    prepareUser(*one);
    userCopyText(one->szName, sizeof one->szName, std::string(user.name, strnlen(user.name, sizeof user.name)), 31);
    // A user that cannot be read again keeps what it held.
    if (OperateUser(handle, AV_NETSDK::AV_USER_GET_USER, one.get(), waitTime) == 0) return 0;
    ConvertUserInfoNew(device, *one, groups, groupCount, user, false);
    return 1;
}

// Fills the caller's record in the order rights, groups, users. The groups come before the users
// because users are matched to them by name. A step that fails ends the query with 0 and leaves
// what earlier steps wrote in the record.
int CAVNetSDKMgr::QueryUserInfoNew(LLONG handle, _USER_MANAGE_INFO_NEW* info, int waitTime)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    // Older, shorter forms of the record lay their members out differently:
    // only the full record is served here (filled as the full record, a
    // shorter caller's record would be written past its end).
    if (info == nullptr || info->dwSize < sizeof(_USER_MANAGE_INFO_NEW)) return Fail(NET_ILLEGAL_PARAM);
    // All three slots are tested before the first call, so a library that lacks one is refused
    // without a partly filled record.
    if (m_api.Slot(AVSlot::GetUserAuthorityList) == nullptr || m_api.Slot(AVSlot::GetUserGroupList) == nullptr ||
        m_api.Slot(AVSlot::GetUserList) == nullptr)
        return Fail(NET_NOT_SUPPORTED);
    if (GetUserAuthList(handle, device, info, waitTime) == 0) return 0;

    // Groups, each into the caller's record as long as its first one says
    // (at most ours).
    std::vector<tagAV_User_Group> groups;
    if (!roomFor(groups, kMaxGroups)) return Fail(NET_SYSTEM_ERROR);
    int groupCount = 0;
    if (GetAVUserGroup(handle, groups.data(), kMaxGroups, groupCount, waitTime) == 0) return 0;
    info->nGroupCount = static_cast<uint32_t>(groupCount);
    // Each group by the size-versioned copy into the caller's group i, at
    // the stride of the first one's dwSize (0: no group is copied), as the
    // binary path does; an element past the caller's record is not written.
    uint32_t stride = info->stGroupsEx[0].dwSize;
    auto* groupOut = reinterpret_cast<uint8_t*>(info->stGroupsEx);
    auto ex = std::make_unique<_USER_GROUP_INFO_EX2>();
    auto element = std::make_unique<_USER_GROUP_INFO_EX2>();
    const std::size_t held = std::min<std::size_t>(stride, sizeof *element);
    for (int i = 0; stride != 0 && i < groupCount; ++i) {
        const std::size_t at = offsetof(_USER_MANAGE_INFO_NEW, stGroupsEx) + static_cast<std::size_t>(stride) * i;
        // The full stride must fit, not just the bytes written. nGroupCount still gives the
        // library's number of groups when copying stops here.
        if (at + stride > info->dwSize) break;
        ConvertGroupInfoNew(device, groups[i], *ex);
        // Through an aligned copy: the caller's elements need not be.
        *element = {};
        std::memcpy(element.get(), groupOut + static_cast<std::size_t>(stride) * i, held);
        // Tells the conversion how much of the element the caller really has, which is the stride
        // or our record's size, whichever is smaller.
        element->dwSize = static_cast<uint32_t>(held);
        InterfaceParamConvert(ex.get(), element.get());
        std::memcpy(groupOut + static_cast<std::size_t>(stride) * i, element.get(), held);
    }

    if (GetUserList(handle, info, groups.data(), groupCount, waitTime) == 0) return 0;
    // These device types list users without all of their rights: each user
    // is read again on its own.
    if (device.nDeviceType == 52 || device.nDeviceType == 54 || device.nDeviceType == 55) {
        // The results are not checked: one user that cannot be read does not fail the query, and
        // its entry keeps the data from the list.
        for (uint32_t i = 0; i < info->nUserCount; ++i)
            GetSingleUserInfo(handle, device, groups.data(), groupCount, info->stUsers[i], waitTime);
    }
    return 1;
}

// Wraps one user operation in the library's records and calls it; all reads and changes of single
// users and groups end here. param has to match type and stay valid during the call. The slot is
// not tested here, so callers check it first.
int CAVNetSDKMgr::OperateUser(LLONG handle, int type, const void* param, int waitTime)
{
    auto fn = m_api.As<FnOperateUserCall>(AVSlot::OperateUser);
    tagAV_IN_OperateUser in{sizeof(tagAV_IN_OperateUser), type, param, waitTime, 0};
    tagAV_OUT_OperateUser out{sizeof(tagAV_OUT_OperateUser)};
    int r = fn(handlePtr(handle), &in, &out);
    // Changing a password and reading a user count as done on any non-zero result, while the other
    // operations need exactly 1.
    bool ok = (type == AV_NETSDK::AV_USER_MODIFY_PASSWORD || type == AV_NETSDK::AV_USER_GET_USER) ? r != 0 : r == 1;
    return ok ? 1 : FailFromLibrary();
}

// Checks the request and passes it on by type: deletes send just a name, a password change sends
// three texts, and adds and modifies build a full library record in WriteGroup or WriteUser. param
// is the new data and sub the present one, needed for both modifies and the password change.
int CAVNetSDKMgr::OperateUserInfoNew(LLONG handle, int type, void* param, void* sub, int waitTime)
{
    if (type > 7 || type < 0 || param == nullptr || (sub == nullptr && (type == 2 || type == 5 || type == 6)))
        return Fail(NET_ILLEGAL_PARAM);
    if (m_api.Slot(AVSlot::OperateUser) == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (type == 7) return 0;
    // The deletes and the password change do not look at the device's facts themselves, so an
    // unknown handle has to be caught here.
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    uint32_t size = 0;
    // dwSize is the first member of each record accepted here, so it can be read before the type
    // of the record is known; memcpy does this without relying on alignment.
    std::memcpy(&size, param, 4);
    if (size == 0) return Fail(NET_ILLEGAL_PARAM);
    switch (type) {
    case AV_NETSDK::AV_USER_DELETE_GROUP: {
        const auto* g = static_cast<const _USER_GROUP_INFO_NEW*>(param);
        // The copy ends the name after 15 bytes at most and supplies the terminator the library
        // needs. It lives until the call has returned.
        std::string name(g->szName, strnlen(g->szName, 15));
        return OperateUser(handle, type, name.c_str(), waitTime);
    }
    case AV_NETSDK::AV_USER_DELETE_USER: {
        const auto* u = static_cast<const _USER_INFO_NEW*>(param);
        std::string name(u->name, strnlen(u->name, 127));
        return OperateUser(handle, type, name.c_str(), waitTime);
    }
    case AV_NETSDK::AV_USER_MODIFY_PASSWORD: {
        // The texts go as given, each terminated within its field.
        const auto* next = static_cast<const _USER_INFO_NEW*>(param);
        // The user and the old password come from sub and only the new password from param; the
        // name in param is not used.
        const auto* now = static_cast<const _USER_INFO_NEW*>(sub);
        std::string user(now->name, strnlen(now->name, sizeof now->name));
        std::string oldPassword(now->passWord, strnlen(now->passWord, sizeof now->passWord));
        std::string newPassword(next->passWord, strnlen(next->passWord, sizeof next->passWord));
        tagAV_ModifyPassword change{sizeof(tagAV_ModifyPassword), user.c_str(), oldPassword.c_str(),
                                    newPassword.c_str()};
        return OperateUser(handle, type, &change, waitTime);
    }
    case AV_NETSDK::AV_USER_ADD_GROUP:
    case AV_NETSDK::AV_USER_MODIFY_GROUP: return WriteGroup(handle, type, param, sub, waitTime);
    default: return WriteUser(handle, type, param, sub, waitTime);
    }
}

// Builds the library's group from the caller's record and adds it, or with the old name from sub
// replaces an existing one. The device's facts are needed because folding the rights depends on
// its channel counts.
int CAVNetSDKMgr::WriteGroup(LLONG handle, int type, const void* param, const void* sub, int waitTime)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    // The caller's group as far as its dwSize reaches.
    _USER_GROUP_INFO_NEW g{};
    uint32_t size = 0;
    std::memcpy(&size, param, 4);
    std::memcpy(&g, param, size < sizeof g ? size : sizeof g);
    auto rec = std::make_unique<tagAV_User_Group>();
    prepareGroup(*rec);
    rec->nID = static_cast<int32_t>(g.nID);
    userCopyText(rec->szName, sizeof rec->szName, std::string(g.szName, strnlen(g.szName, sizeof g.szName)), 127);
    userCopyText(rec->szMemo, sizeof rec->szMemo, std::string(g.szMemo, strnlen(g.szMemo, sizeof g.szMemo)), 31);
    // The count is limited to the whole numbers the caller's record really holds: 10 bytes after
    // the start of nRights make 2 rights, whatever nRightCount says. A record that ends before the
    // array has none.
    uint32_t count = size >= offsetof(_USER_GROUP_INFO_NEW, nRights) ? g.nRightCount : 0;
    uint32_t most = size > offsetof(_USER_GROUP_INFO_NEW, nRights)
                        ? static_cast<uint32_t>((size - offsetof(_USER_GROUP_INFO_NEW, nRights)) / 4)
                        : 0;
    if (count > most) count = most;
    uint32_t err = foldRights(*this, device, g.nRights, count, rec->szRights, rec->nRightsNum, rec->stuPartial);
    if (err != 0) return Fail(err);
    if (type == AV_NETSDK::AV_USER_ADD_GROUP) return OperateUser(handle, type, rec.get(), waitTime);
    const auto* old = static_cast<const _USER_GROUP_INFO_NEW*>(sub);
    // The group is found by its present name, since the new record may carry another one.
    std::string oldName(old->szName, strnlen(old->szName, 15));
    tagAV_ModifyParam modify{sizeof(tagAV_ModifyParam), oldName.c_str(), rec.get()};
    return OperateUser(handle, type, &modify, waitTime);
}

// Works like WriteGroup for a user, with one more step: the group is given as a number but the
// library wants its name, so the group list is read first. If that fails, nothing is written.
int CAVNetSDKMgr::WriteUser(LLONG handle, int type, const void* param, const void* sub, int waitTime)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    _USER_INFO_NEW u{};
    uint32_t size = 0;
    std::memcpy(&size, param, 4);
    // Copies no more than either side holds, so members beyond a shorter record stay zero from the
    // initialiser.
    std::memcpy(&u, param, size < sizeof u ? size : sizeof u);
    // The library's groups, to name the user's group.
    std::vector<tagAV_User_Group> groups;
    if (!roomFor(groups, kMaxGroups)) return Fail(NET_SYSTEM_ERROR);
    int groupCount = 0;
    if (GetAVUserGroup(handle, groups.data(), kMaxGroups, groupCount, waitTime) == 0) return 0;
    auto rec = std::make_unique<tagAV_User_Info>();
    prepareUser(*rec);
    rec->nID = static_cast<int32_t>(u.dwID);
    userCopyText(rec->szName, sizeof rec->szName, std::string(u.name, strnlen(u.name, sizeof u.name)), 31);
    userCopyText(rec->szPassword, sizeof rec->szPassword,
                 std::string(u.passWord, strnlen(u.passWord, sizeof u.passWord)), 63);
    userCopyText(rec->szMemo, sizeof rec->szMemo, std::string(u.memo, strnlen(u.memo, sizeof u.memo)), 31);
    // Looks up the name for the given number, the reverse of what ConvertUserInfoNew does. When no
    // group has it, szGroupName stays empty.
    for (int g = 0; g < groupCount; ++g) {
        if (static_cast<uint32_t>(groups[g].nID) != u.dwGroupID) continue;
        userCopyText(rec->szGroupName, sizeof rec->szGroupName, userText(groups[g].szName), 127);
        break;
    }
    uint32_t count = u.dwRightNum;
    // The same limit as for a group: 4-byte numbers that fit behind the start of rights, and none
    // when the record ends there.
    uint32_t most = size > offsetof(_USER_INFO_NEW, rights)
                        ? static_cast<uint32_t>((size - offsetof(_USER_INFO_NEW, rights)) / 4)
                        : 0;
    if (count > most) count = most;
    uint32_t err = foldRights(*this, device, u.rights, count, rec->szRights, rec->nRightsNum, rec->stuPartial);
    if (err != 0) return Fail(err);
    if (type == AV_NETSDK::AV_USER_ADD_USER) return OperateUser(handle, type, rec.get(), waitTime);
    const auto* old = static_cast<const _USER_INFO_NEW*>(sub);
    std::string oldName(old->name, strnlen(old->name, 127));
    // Refers to oldName and to rec without copying them; both stay in scope until OperateUser has
    // returned.
    tagAV_ModifyParam modify{sizeof(tagAV_ModifyParam), oldName.c_str(), rec.get()};
    return OperateUser(handle, type, &modify, waitTime);
}

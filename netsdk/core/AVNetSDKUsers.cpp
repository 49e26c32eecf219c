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
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"

namespace {

using FnListCall = int (*)(void*, int, void*, int);
using FnOperateUserCall = int (*)(void*, const void*, void*);

// Library record sizes and offsets.
constexpr std::size_t kAuthEntrySize = 68;
constexpr std::size_t kPartialSize = 5144;
constexpr std::size_t kGroupSize = 38084;
constexpr std::size_t kGroupId = 4, kGroupName = 8, kGroupMemo = 136, kGroupRights = 168, kGroupRightsNum = 32936,
                      kGroupPartial = 32940;
constexpr std::size_t kUserSize = 38328;
constexpr std::size_t kUserId = 4, kUserName = 8, kUserPassword = 40, kUserTime = 136, kUserMemo = 168,
                      kUserGroupName = 200, kUserRights = 328, kUserRightsNum = 33096, kUserPartial = 33184;
constexpr int kMaxRightNames = 1024;
constexpr int kMaxGroups = 20;
constexpr int kMaxUsers = 200;
constexpr int kListMax = 256;
static_assert(kGroupPartial + kPartialSize == kGroupSize && kUserPartial + kPartialSize == kUserSize);
static_assert(kGroupRights + 32 * 1024 == kGroupRightsNum);

struct AVInOperateUser {
    uint32_t dwSize;
    int32_t emType;
    const void* pParam;
    int32_t nWaitTime;
    uint32_t reserved;
};
static_assert(sizeof(AVInOperateUser) == 24 && offsetof(AVInOperateUser, nWaitTime) == 16);

struct AVModifyPassword {
    uint32_t dwSize;
    uint32_t reserved;
    const char* pszUser;
    const char* pszOldPassword;
    const char* pszNewPassword;
};
static_assert(sizeof(AVModifyPassword) == 32 && offsetof(AVModifyPassword, pszNewPassword) == 24);

void* handlePtr(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

int32_t userI32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
void userPutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A text field of the library, read no further than its size.
std::string userTextAt(const uint8_t* p, std::size_t size)
{
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, size));
}

void userCopyText(char* to, std::size_t room, const std::string& text, std::size_t most)
{
    std::size_t n = text.size();
    if (n > most) n = most;
    if (n >= room) n = room - 1;
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// The channel rights of one kind: the group-level and partial numbers of
// the table, the list of the partial-rights block, the names and bases.
struct RightKind {
    int groupRight;
    int partialRight;
    std::size_t listOffset;  // within the partial-rights block
    const char* localFormat;
    int localBase;
    const char* extFormat;
    int extBase;
    int COnlineDeviceFacts::*localCount;
    int COnlineDeviceFacts::*extCount;
};

const RightKind kChannelKinds[] = {
    {10002, 266, 3088, "Bypass_%d", 10004, "BypassEx_%d", 15001, &COnlineDeviceFacts::nAlarmInCount,
     &COnlineDeviceFacts::nExAlarmInCount},
    {20000, 267, 1032, "AlarmConfirm_%d", 20002, "AlarmConfirmEx_%d", 25001, &COnlineDeviceFacts::nAlarmInCount,
     &COnlineDeviceFacts::nExAlarmInCount},
    {30000, 268, 4116, "DefenceConfig_%03d", 30002, "DefenceConfigEx_%03d", 35001,
     &COnlineDeviceFacts::nAlarmInCount, &COnlineDeviceFacts::nExAlarmInCount},
    {40001, 269, 2060, "AlarmOut_%d", 40003, "AlarmOutEx_%d", 45001, &COnlineDeviceFacts::nAlarmOutCount,
     &COnlineDeviceFacts::nExAlarmOutCount},
    {50000, 270, 4, "AccessControl_%d", 50002, nullptr, 0, &COnlineDeviceFacts::nAccessChannelCount, nullptr},
};

int rightChannelCount(const COnlineDeviceFacts& d, int COnlineDeviceFacts::*member)
{
    if (member == nullptr) return 0;
    int n = d.*member;
    return n < 0 ? 0 : (n > kListMax ? kListMax : n);
}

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
std::vector<uint32_t> rightNumbersOf(const CAVNetSDKMgr& bridge, const COnlineDeviceFacts& device, const uint8_t* names,
                                int count, const uint8_t* partialBlock)
{
    std::vector<uint32_t> out;
    if (count < 0) count = 0;
    if (count > kMaxRightNames) count = kMaxRightNames;
    auto push = [&](uint32_t v) {
        if (out.size() < static_cast<std::size_t>(kMaxRightNames)) out.push_back(v);
    };
    for (int i = 0; i < count; ++i) {
        std::string name = userTextAt(names + 32 * i, 32);
        int number = bridge.GetRightsIntFromString(name.c_str());
        bool partial = false;
        const RightKind* kind = rightKindOf(number, &partial);
        if (kind == nullptr) {
            push(static_cast<uint32_t>(number));
            continue;
        }
        int local = rightChannelCount(device, kind->localCount), ext = rightChannelCount(device, kind->extCount);
        if (!partial) {
            for (int k = 0; k < local; ++k) push(static_cast<uint32_t>(kind->localBase + k));
            for (int k = 0; k < ext; ++k) push(static_cast<uint32_t>(kind->extBase + k));
            continue;
        }
        const uint8_t* list = partialBlock + kind->listOffset;
        int n = userI32(list);
        if (n < 0) n = 0;
        if (n > kListMax) n = kListMax;
        for (int j = 0; j < n; ++j) {
            int channel = userI32(list + 4 + 4 * j);  // flat, from 1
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
                    uint8_t* names, uint8_t* rightsNum, uint8_t* partialBlock)
{
    std::vector<std::string> out;
    std::vector<int32_t> lists[sizeof kChannelKinds / sizeof kChannelKinds[0]];
    if (count > 1024) count = 1024;
    char name[33];
    for (uint32_t i = 0; i < count; ++i) {
        int r = static_cast<int>(rights[i]);
        bool channel = false;
        for (std::size_t k = 0; k < sizeof kChannelKinds / sizeof kChannelKinds[0] && !channel; ++k) {
            const RightKind& kind = kChannelKinds[k];
            int local = rightChannelCount(device, kind.localCount), ext = rightChannelCount(device, kind.extCount);
            int flat = 0;
            if (r >= kind.localBase && r < kind.localBase + local) flat = r - kind.localBase + 1;
            else if (kind.extFormat != nullptr && r >= kind.extBase && r < kind.extBase + ext)
                flat = local + (r - kind.extBase) + 1;
            if (flat == 0) continue;
            channel = true;
            if (lists[k].size() < static_cast<std::size_t>(kListMax) &&
                std::find(lists[k].begin(), lists[k].end(), flat) == lists[k].end())
                lists[k].push_back(flat);
        }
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
        if (all == 0) continue;
        bool whole = lists[k].size() == static_cast<std::size_t>(all);
        if (whole) lists[k].clear();
        char text[33] = {};
        bridge.GetRightsStringFromInt(whole ? kind.groupRight : kind.partialRight, text, 32);
        out.emplace_back(text);
    }
    if (out.size() > static_cast<std::size_t>(kMaxRightNames)) return NET_INSUFFICIENT_BUFFER;
    for (std::size_t i = 0; i < out.size(); ++i) userCopyText(reinterpret_cast<char*>(names + 32 * i), 32, out[i], 31);
    userPutU32(rightsNum, static_cast<uint32_t>(out.size()));
    for (std::size_t k = 0; k < sizeof kChannelKinds / sizeof kChannelKinds[0]; ++k) {
        uint8_t* list = partialBlock + kChannelKinds[k].listOffset;
        userPutU32(list, static_cast<uint32_t>(lists[k].size()));
        for (std::size_t j = 0; j < lists[k].size(); ++j) userPutU32(list + 4 + 4 * j, static_cast<uint32_t>(lists[k][j]));
    }
    return 0;
}

struct AVModifyParam {
    uint32_t dwSize;
    uint32_t reserved;
    const char* pszName;
    const void* pRecord;
};
static_assert(sizeof(AVModifyParam) == 24 && offsetof(AVModifyParam, pRecord) == 16);

}  // namespace

void CAVNetSDKMgr::SetupRightsMap()
{
    auto& m = m_rights;
    m[1] = "CtrPanel";
    m[2] = "ShutDown";
    m[3] = "Monitor";
    char name[32];
    for (int i = 1; i <= 16; ++i) {
        std::snprintf(name, sizeof name, "Monitor_%02d", i);
        m[3 + i] = name;
        std::snprintf(name, sizeof name, "Replay_%02d", i);
        m[20 + i] = name;
        std::snprintf(name, sizeof name, "NetPreview_%02d", i);
        m[64 + i] = name;
        std::snprintf(name, sizeof name, "AlarmConfirm_%03d", i);
        m[20001 + i] = name;
        std::snprintf(name, sizeof name, "DefenceConfig_%03d", i);
        m[30001 + i] = name;
    }
    m[20] = "Replay";
    const char* plain[] = {"Record", "Backup", "MHardisk", "MPTZ", "Account"};
    for (int i = 0; i < 5; ++i) m[37 + i] = plain[i];
    m[43] = "Alarm";
    m[45] = "QueryLog";
    m[46] = "DelLog";
    m[47] = "SysUpdate";
    const char* configs[] = {"AutoMaintain", "GeneralConfig", "EncodeConfig", "RecordConfig", "ComConfig",
                             "NetConfig",    "AlarmConfig",   "VideoConfig",  "PtzConfig",    "OutputConfig",
                             "DefaultConfig", "DataFormat",   "",             "",             ""};
    for (int i = 0; i < 15; ++i) m[49 + i] = configs[i];
    m[64] = "NetPreview";
    m[266] = "Bypass_Partial";
    m[267] = "AlarmConfirm_Partial";
    m[268] = "DefenceConfig_Partial";
    m[269] = "AlarmOut_Partial";
    m[270] = "AccessControl_Partial";
    m[300] = "Reboot";
    m[301] = "Arming";
    m[302] = "Disarm";
    m[10002] = "Bypass";
    m[20000] = "AlarmConfirm";
    m[30000] = "DefenceConfig";
    m[40000] = "AlarmBell";
    m[40001] = "AlarmOut";
    m[50000] = "AccessControl";
    m[50130] = "Talk";
    m[50131] = "WirelessConfig";
    m[50132] = "MobileConfig";
}

int CAVNetSDKMgr::GetRightsIntFromString(const char* name) const
{
    if (name == nullptr) return -1;
    for (const auto& [number, text] : m_rights)
        if (strcasecmp(text.c_str(), name) == 0) return number;
    return -1;
}

bool CAVNetSDKMgr::GetRightsStringFromInt(int number, char* buf, int len) const
{
    auto it = m_rights.find(number);
    if (it == m_rights.end() || buf == nullptr || len <= 0) return false;
    std::memset(buf, 0, static_cast<std::size_t>(len));
    userCopyText(buf, static_cast<std::size_t>(len), it->second, static_cast<std::size_t>(len) - 1);
    return true;
}

int CAVNetSDKMgr::GetUserAuthList(LLONG handle, const COnlineDeviceFacts& device, _USER_MANAGE_INFO_NEW* info,
                                  int waitTime)
{
    auto fn = m_api.As<FnListCall>(AVSlot::GetUserAuthorityList);
    std::vector<uint8_t> entries(kAuthEntrySize * kMaxRightNames);
    for (int i = 0; i < kMaxRightNames; ++i) userPutU32(&entries[kAuthEntrySize * i], kAuthEntrySize);
    int count = fn(handlePtr(handle), kMaxRightNames, entries.data(), waitTime);
    if (count < 1) return FailFromLibrary();
    if (count > kMaxRightNames) count = kMaxRightNames;
    uint32_t written = 0;
    auto add = [&](uint32_t number, const std::string& text) {
        if (written >= 1024) return;
        _OPR_RIGHT_NEW& r = info->stRights[written++];
        std::memset(&r, 0, sizeof r);
        r.dwSize = sizeof r;
        r.dwID = number;
        userCopyText(r.name, sizeof r.name, text, 31);
        userCopyText(r.memo, sizeof r.memo, text, 31);
    };
    bool expanded[sizeof kChannelKinds / sizeof kChannelKinds[0]] = {};
    char name[40];
    for (int i = 0; i < count; ++i) {
        std::string text = userTextAt(&entries[kAuthEntrySize * i + 4], 64);
        int number = GetRightsIntFromString(text.c_str());
        const RightKind* kind = rightKindOf(number, nullptr);
        if (kind == nullptr) {
            add(static_cast<uint32_t>(number), text);
            continue;
        }
        std::size_t k = static_cast<std::size_t>(kind - kChannelKinds);
        if (expanded[k]) continue;
        expanded[k] = true;
        for (int c = 0; c < rightChannelCount(device, kind->localCount); ++c) {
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

int CAVNetSDKMgr::QueryUserInfoNew(LLONG handle, _USER_MANAGE_INFO_NEW* info, int waitTime)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    // Older, shorter forms of the record lay their members out differently:
    // only the full record is served here.
    if (info == nullptr || info->dwSize < sizeof(_USER_MANAGE_INFO_NEW)) return Fail(NET_ILLEGAL_PARAM);
    auto groupsFn = m_api.As<FnListCall>(AVSlot::GetUserGroupList);
    auto usersFn = m_api.As<FnListCall>(AVSlot::GetUserList);
    if (m_api.Slot(AVSlot::GetUserAuthorityList) == nullptr || groupsFn == nullptr || usersFn == nullptr)
        return Fail(NET_NOT_SUPPORTED);
    if (GetUserAuthList(handle, device, info, waitTime) == 0) return 0;

    // Groups.
    std::vector<uint8_t> groups;
    try {
        groups.assign(kGroupSize * kMaxGroups, 0);
    } catch (const std::bad_alloc&) {
        return Fail(NET_SYSTEM_ERROR);
    }
    for (int i = 0; i < kMaxGroups; ++i) {
        userPutU32(&groups[kGroupSize * i], kGroupSize);
        userPutU32(&groups[kGroupSize * i + kGroupPartial], kPartialSize);
    }
    int groupCount = groupsFn(handlePtr(handle), kMaxGroups, groups.data(), waitTime);
    if (groupCount <= 0) return FailFromLibrary();
    if (groupCount > kMaxGroups) groupCount = kMaxGroups;
    info->nGroupCount = static_cast<uint32_t>(groupCount);
    // The caller's group records: as long as its first one says, at most ours.
    uint32_t stride = info->stGroupsEx[0].dwSize;
    if (stride == 0 || stride > sizeof(_USER_GROUP_INFO_EX2)) stride = sizeof(_USER_GROUP_INFO_EX2);
    if (stride < 8) stride = sizeof(_USER_GROUP_INFO_EX2);
    auto* groupOut = reinterpret_cast<uint8_t*>(info->stGroupsEx);
    for (int i = 0; i < groupCount; ++i) {
        const uint8_t* g = &groups[kGroupSize * i];
        _USER_GROUP_INFO_EX2 ex{};
        ex.dwSize = stride;
        ex.dwID = static_cast<uint32_t>(userI32(g + kGroupId));
        userCopyText(ex.name, sizeof ex.name, userTextAt(g + kGroupName, 128), 127);
        userCopyText(ex.memo, sizeof ex.memo, userTextAt(g + kGroupMemo, 32), 31);
        std::vector<uint32_t> rights =
            rightNumbersOf(*this, device, g + kGroupRights, userI32(g + kGroupRightsNum), g + kGroupPartial);
        ex.dwRightNum = static_cast<uint32_t>(rights.size());
        if (!rights.empty()) std::memcpy(ex.rights, rights.data(), rights.size() * 4);
        std::memcpy(groupOut + static_cast<std::size_t>(stride) * i, &ex, stride);
    }

    // Users.
    std::vector<uint8_t> users;
    try {
        users.assign(kUserSize * kMaxUsers, 0);
    } catch (const std::bad_alloc&) {
        return Fail(NET_SYSTEM_ERROR);
    }
    for (int i = 0; i < kMaxUsers; ++i) {
        userPutU32(&users[kUserSize * i], kUserSize);
        userPutU32(&users[kUserSize * i + kUserTime], 32);
        userPutU32(&users[kUserSize * i + kUserPartial], kPartialSize);
    }
    int userCount = usersFn(handlePtr(handle), kMaxUsers, users.data(), waitTime);
    if (userCount == -1) return FailFromLibrary();
    if (userCount < 0) userCount = 0;
    if (userCount > kMaxUsers) userCount = kMaxUsers;
    info->nUserCount = static_cast<uint32_t>(userCount);
    auto convertUser = [&](const uint8_t* u, _USER_INFO_NEW& out, bool takeId) {
        uint32_t id = out.dwID;
        std::memset(&out, 0, sizeof out);
        out.dwSize = sizeof out;
        out.dwID = takeId ? static_cast<uint32_t>(userI32(u + kUserId)) : id;
        std::string groupName = userTextAt(u + kUserGroupName, 128);
        for (int g = 0; g < groupCount; ++g)
            if (strcasecmp(userTextAt(&groups[kGroupSize * g + kGroupName], 128).c_str(), groupName.c_str()) == 0) {
                out.dwGroupID = static_cast<uint32_t>(userI32(&groups[kGroupSize * g + kGroupId]));
                break;
            }
        userCopyText(out.name, sizeof out.name, userTextAt(u + kUserName, 32), 32);
        userCopyText(out.passWord, sizeof out.passWord, userTextAt(u + kUserPassword, 64), 64);
        userCopyText(out.memo, sizeof out.memo, userTextAt(u + kUserMemo, 32), 31);
        std::vector<uint32_t> rights =
            rightNumbersOf(*this, device, u + kUserRights, userI32(u + kUserRightsNum), u + kUserPartial);
        out.dwRightNum = static_cast<uint32_t>(rights.size());
        if (!rights.empty()) std::memcpy(out.rights, rights.data(), rights.size() * 4);
    };
    for (int i = 0; i < userCount; ++i) convertUser(&users[kUserSize * i], info->stUsers[i], true);

    // These device types list users without all of their rights: each user
    // is read again on its own.
    if (device.nDeviceType == 52 || device.nDeviceType == 54 || device.nDeviceType == 55) {
        std::vector<uint8_t> one(kUserSize);
        for (int i = 0; i < userCount; ++i) {
            std::fill(one.begin(), one.end(), 0);
            userPutU32(&one[0], kUserSize);
            userPutU32(&one[kUserTime], 32);
            userPutU32(&one[kUserPartial], kPartialSize);
            std::string name = userTextAt(&users[kUserSize * i + kUserName], 32);
            userCopyText(reinterpret_cast<char*>(&one[kUserName]), 32, name, 31);
            // A user that cannot be read again keeps what the list gave.
            if (OperateUser(handle, 9, one.data(), waitTime) != 0) convertUser(one.data(), info->stUsers[i], false);
        }
    }
    return 1;
}

int CAVNetSDKMgr::OperateUser(LLONG handle, int type, const void* param, int waitTime)
{
    auto fn = m_api.As<FnOperateUserCall>(AVSlot::OperateUser);
    AVInOperateUser in{sizeof(AVInOperateUser), type, param, waitTime, 0};
    uint32_t out = 4;
    int r = fn(handlePtr(handle), &in, &out);
    bool ok = (type == 6 || type == 9) ? r != 0 : r == 1;
    return ok ? 1 : FailFromLibrary();
}

int CAVNetSDKMgr::OperateUserInfoNew(LLONG handle, int type, void* param, void* sub, int waitTime)
{
    if (type > 7 || type < 0 || param == nullptr || (sub == nullptr && (type == 2 || type == 5 || type == 6)))
        return Fail(NET_ILLEGAL_PARAM);
    if (m_api.Slot(AVSlot::OperateUser) == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (type == 7) return 0;
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    uint32_t size = 0;
    std::memcpy(&size, param, 4);
    if (size == 0) return Fail(NET_ILLEGAL_PARAM);
    switch (type) {
    case 1: {
        const auto* g = static_cast<const _USER_GROUP_INFO_NEW*>(param);
        std::string name(g->szName, strnlen(g->szName, 15));
        return OperateUser(handle, 1, name.c_str(), waitTime);
    }
    case 4: {
        const auto* u = static_cast<const _USER_INFO_NEW*>(param);
        std::string name(u->name, strnlen(u->name, 127));
        return OperateUser(handle, 4, name.c_str(), waitTime);
    }
    case 6: {
        // The texts go as given, each terminated within its field.
        const auto* next = static_cast<const _USER_INFO_NEW*>(param);
        const auto* now = static_cast<const _USER_INFO_NEW*>(sub);
        std::string user(now->name, strnlen(now->name, sizeof now->name));
        std::string oldPassword(now->passWord, strnlen(now->passWord, sizeof now->passWord));
        std::string newPassword(next->passWord, strnlen(next->passWord, sizeof next->passWord));
        AVModifyPassword change{sizeof(AVModifyPassword), 0, user.c_str(), oldPassword.c_str(), newPassword.c_str()};
        return OperateUser(handle, 6, &change, waitTime);
    }
    case 0:
    case 2: return WriteGroup(handle, type, param, sub, waitTime);
    default: return WriteUser(handle, type, param, sub, waitTime);
    }
}

int CAVNetSDKMgr::WriteGroup(LLONG handle, int type, const void* param, const void* sub, int waitTime)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    // The caller's group as far as its dwSize reaches.
    _USER_GROUP_INFO_NEW g{};
    uint32_t size = 0;
    std::memcpy(&size, param, 4);
    std::memcpy(&g, param, size < sizeof g ? size : sizeof g);
    std::vector<uint8_t> rec(kGroupSize, 0);
    userPutU32(&rec[0], kGroupSize);
    userPutU32(&rec[kGroupPartial], kPartialSize);
    userPutU32(&rec[kGroupId], g.nID);
    userCopyText(reinterpret_cast<char*>(&rec[kGroupName]), 128, std::string(g.szName, strnlen(g.szName, sizeof g.szName)),
                 127);
    userCopyText(reinterpret_cast<char*>(&rec[kGroupMemo]), 32, std::string(g.szMemo, strnlen(g.szMemo, sizeof g.szMemo)),
                 31);
    uint32_t count = size >= offsetof(_USER_GROUP_INFO_NEW, nRights) ? g.nRightCount : 0;
    uint32_t most = size > offsetof(_USER_GROUP_INFO_NEW, nRights)
                        ? static_cast<uint32_t>((size - offsetof(_USER_GROUP_INFO_NEW, nRights)) / 4)
                        : 0;
    if (count > most) count = most;
    uint32_t err = foldRights(*this, device, g.nRights, count, &rec[kGroupRights], &rec[kGroupRightsNum],
                              &rec[kGroupPartial]);
    if (err != 0) return Fail(err);
    if (type == 0) return OperateUser(handle, 0, rec.data(), waitTime);
    const auto* old = static_cast<const _USER_GROUP_INFO_NEW*>(sub);
    std::string oldName(old->szName, strnlen(old->szName, 15));
    AVModifyParam modify{sizeof(AVModifyParam), 0, oldName.c_str(), rec.data()};
    return OperateUser(handle, 2, &modify, waitTime);
}

int CAVNetSDKMgr::WriteUser(LLONG handle, int type, const void* param, const void* sub, int waitTime)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    auto groupsFn = m_api.As<FnListCall>(AVSlot::GetUserGroupList);
    if (groupsFn == nullptr) return Fail(NET_NOT_SUPPORTED);
    _USER_INFO_NEW u{};
    uint32_t size = 0;
    std::memcpy(&size, param, 4);
    std::memcpy(&u, param, size < sizeof u ? size : sizeof u);
    // The library's groups, to name the user's group.
    std::vector<uint8_t> groups(kGroupSize * kMaxGroups, 0);
    for (int i = 0; i < kMaxGroups; ++i) {
        userPutU32(&groups[kGroupSize * i], kGroupSize);
        userPutU32(&groups[kGroupSize * i + kGroupPartial], kPartialSize);
    }
    int groupCount = groupsFn(handlePtr(handle), kMaxGroups, groups.data(), waitTime);
    if (groupCount <= 0) return FailFromLibrary();
    if (groupCount > kMaxGroups) groupCount = kMaxGroups;
    std::vector<uint8_t> rec(kUserSize, 0);
    userPutU32(&rec[0], kUserSize);
    userPutU32(&rec[kUserTime], 32);
    userPutU32(&rec[kUserPartial], kPartialSize);
    userPutU32(&rec[kUserId], u.dwID);
    userCopyText(reinterpret_cast<char*>(&rec[kUserName]), 32, std::string(u.name, strnlen(u.name, sizeof u.name)), 31);
    userCopyText(reinterpret_cast<char*>(&rec[kUserPassword]), 64,
                 std::string(u.passWord, strnlen(u.passWord, sizeof u.passWord)), 63);
    userCopyText(reinterpret_cast<char*>(&rec[kUserMemo]), 32, std::string(u.memo, strnlen(u.memo, sizeof u.memo)), 31);
    for (int g = 0; g < groupCount; ++g) {
        const uint8_t* group = &groups[kGroupSize * g];
        if (static_cast<uint32_t>(userI32(group + kGroupId)) != u.dwGroupID) continue;
        userCopyText(reinterpret_cast<char*>(&rec[kUserGroupName]), 128, userTextAt(group + kGroupName, 128), 127);
        break;
    }
    uint32_t count = u.dwRightNum;
    uint32_t most = size > offsetof(_USER_INFO_NEW, rights)
                        ? static_cast<uint32_t>((size - offsetof(_USER_INFO_NEW, rights)) / 4)
                        : 0;
    if (count > most) count = most;
    uint32_t err = foldRights(*this, device, u.rights, count, &rec[kUserRights], &rec[kUserRightsNum], &rec[kUserPartial]);
    if (err != 0) return Fail(err);
    if (type == 3) return OperateUser(handle, 3, rec.data(), waitTime);
    const auto* old = static_cast<const _USER_INFO_NEW*>(sub);
    std::string oldName(old->name, strnlen(old->name, 127));
    AVModifyParam modify{sizeof(AVModifyParam), 0, oldName.c_str(), rec.data()};
    return OperateUser(handle, 5, &modify, waitTime);
}

// Answers that report what a device is and does (read only): the devices of
// a traffic snapshot unit, network capabilities, power, processor and fan
// states, the users logged in and the people-counting summary.
#include <algorithm>
#include <cstring>
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// One of the first eight entries per kind, each at its own index; the count
// is the index of the last entry that carried the value, plus one. (Counting
// only the entries that carried it would hide the last ones: with entry 0
// missing and entry 1 present, a count of 1 shows slot 0 and loses slot 1.)
template <typename T>
int readStates(const Json::Value& list, const char* member, T* values)
{
    int count = 0;
    for (int i = 0; i < 8; ++i) {
        const Json::Value& v = list[i][member];
        if (detail::Present(v)) {
            values[i] = static_cast<T>(v.asInt());
            count = i + 1;
        }
    }
    return count;
}

bool readSummary(const Json::Value& s, tagCFG_CFG_VIDEOSATA_SUMMARY_INFO& info)
{
    if (s.isNull()) {
        return false;
    }
    info.nChannel = s["Channel"].asInt();
    detail::TextIfPresent(s["RuleName"], info.szRuleName);
    GetJsonNetTimeByUTC(s["UTC"], info.stUTC);
    struct Group {
        const char* name;
        int32_t* first;
        int count;
    };
    const Group groups[] = {
        {"EnteredSubtotal", &info.nEnteredTotal, 5},
        {"ExitedSubtotal", &info.nExitedTotal, 5},
        {"AvgInside", &info.nAvgInsideTotal, 4},
        {"MaxInside", &info.nMaxInsideTotal, 4},
    };
    static const char* const kNames[] = {"Total", "Today", "ThisMonth", "ThisYear", "MaxDaily"};
    for (const Group& g : groups) {
        const Json::Value& v = s[g.name];
        if (!detail::Present(v)) {
            continue;
        }
        for (int k = 0; k < g.count; ++k) {
            g.first[k] = v[kNames[k]].asInt();
        }
    }
    return true;
}

void readDeviceStatusList(const Json::Value& status, tagCFG_TRAFFIC_DEVICE_STATUS_LIST& list)
{
    list.nDeviceNum = std::min<int>(static_cast<int>(status.size()), 16);
    for (int i = 0; i < list.nDeviceNum; ++i) {
        const Json::Value& e = status[i];
        tagCFG_TRAFFIC_DEVICE_STATUS& d = list.stDevices[i];
        if (detail::Present(e["WokingState"])) {
            d.nWorkingState = e["WokingState"].asInt();
        }
        detail::TextIfPresent(e["SerialNo"], d.szSerialNo);
        detail::TextIfPresent(e["Vendor"], d.szVendor);
        detail::TextIfPresent(e["Type"], d.szType);
    }
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER_RULE(
    Device_Status_Parse, tagCFG_TRAFFIC_DEVICE_STATUS_LIST,
    (AnswerRule{.missing = Missing::Succeeds, .member = "status", .arrayOnly = true, .wrongType = Missing::Succeeds}),
    readDeviceStatusList)

int Device_Net_Cap_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (out == nullptr || outLength < sizeof(tagCFG_NETAPP_CAPS)) {
        return 0;
    }
    std::memset(out, 0, sizeof(tagCFG_NETAPP_CAPS));
    Json::Value root;
    if (text == nullptr || *text == '\0' || !ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& caps = AnswerCaps(root);
    if (caps.isNull()) {
        detail::SetReturned(returnedLength, 0);
        return 1;
    }
    auto& c = *static_cast<tagCFG_NETAPP_CAPS*>(out);
    const Json::Value& priority = caps["NetAccessPriority"];
    if (detail::Present(priority)) {
        if (detail::Present(priority["NetCardCount"])) {
            c.nNetCardCount = priority["NetCardCount"].asInt();
        }
        const Json::Value& types = priority["NetTypes"];
        if (types.type() == Json::arrayValue) {
            const int n = std::min<int>(static_cast<int>(types.size()), 8);
            for (int i = 0; i < n; ++i) {
                if (!types[i].isNull()) {
                    detail::Text(types[i], c.szNetTypes[c.nNetTypeNum++]);
                }
            }
        }
    }
    detail::SetReturned(returnedLength, sizeof c);
    return 1;
}

int Comm_DEVSTATUS_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_DEVSTATUS_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    // An error answer ("result" there and false) is refused: read as a state
    // it would report the device's failure as a state of zeros.
    if (!ReadAnswer(text, root) || detail::ErrorAnswer(root)) {
        return 0;
    }
    tagCFG_DEVSTATUS_INFO s{};
    const Json::Value& status = root["DeviceStatus"];
    s.nPowerNum = readStates(status["Power"], "Status", s.byPowerStatus);
    s.nCPUNum = readStates(status["CPU"], "Temperature", s.nCPUTemperature);
    s.nFanNum = readStates(status["FAN"], "RotatoSpeed", s.nFanSpeed);
    std::memcpy(out, &s, sizeof s);
    detail::SetReturned(returnedLength, sizeof s);
    return 1;
}

int Comm_ActiveUserAllInfo_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ACTIVEALLUSER_INFO)) {
        return 0;
    }
    // The caller's entries lie at the stride of its first entry's size.
    constexpr std::size_t kFirst = offsetof(tagCFG_ACTIVEALLUSER_INFO, stUsers);
    int32_t stride = 0;
    std::memcpy(&stride, out + kFirst, sizeof stride);
    Json::Value root;
    // An error answer ("result" there and false) fails like text that is not
    // JSON (no users counted): read as a list it would report the device's
    // failure as success with no users.
    const bool parsed = ReadAnswer(text, root) && !detail::ErrorAnswer(root);
    auto local = std::make_unique<tagCFG_ACTIVEALLUSER_INFO>();
    *local = tagCFG_ACTIVEALLUSER_INFO{};
    local->nStructSize = sizeof(tagCFG_ACTIVEALLUSER_INFO);
    const Json::Value& users = AnswerParam(root, "users");
    if (parsed && users.type() == Json::arrayValue) {
        local->nUserNum = std::min<int>(static_cast<int>(users.size()), 64);
        for (int i = 0; i < local->nUserNum; ++i) {
            const Json::Value& e = users[i];
            tagCFG_ACTIVEUSER_INFO& u = local->stUsers[i];
            u.nStructSize = sizeof u;
            if (detail::Present(e["Id"])) {
                u.nId = e["Id"].asInt();
            }
            if (detail::Present(e["GroupLevel"])) {
                u.nGroupLevel = e["GroupLevel"].asInt();
            }
            detail::TextIfPresent(e["Name"], u.szName);
            detail::TextIfPresent(e["Group"], u.szGroup);
            detail::TextIfPresent(e["ClientType"], u.szClientType);
            detail::TextIfPresent(e["ClientAddress"], u.szClientAddress);
            if (detail::Present(e["LoginTime"])) {
                GetJsonTime(e["LoginTime"], u.stLoginTime);
                u.stLoginTime.nStructSize = sizeof u.stLoginTime;
            }
        }
    }
    // An entry stride of 0 or less would put every entry at the first one's
    // place: refused before anything is written.
    if (local->nUserNum > 0 && stride < 1) {
        return 0;
    }
    std::memcpy(out + offsetof(tagCFG_ACTIVEALLUSER_INFO, nUserNum), &local->nUserNum, sizeof local->nUserNum);
    for (int i = 0; i < local->nUserNum; ++i) {
        const uint64_t at = kFirst + static_cast<uint64_t>(i) * static_cast<uint32_t>(stride);
        if (at >= outLength) {
            break;
        }
        // Members are cut at the caller's stride and at the buffer's end: one
        // written whole past a smaller stride would overwrite the next entry's
        // size word, and past outLength the memory behind the caller's buffer.
        const uint64_t reach = std::min<uint64_t>(static_cast<uint32_t>(stride), outLength - at);
        const tagCFG_ACTIVEUSER_INFO& u = local->stUsers[i];
        uint8_t* entry = out + at;
        auto put = [&](std::size_t offset, const void* from, std::size_t width) {
            if (offset + width <= reach) {
                std::memcpy(entry + offset, from, width);
            }
        };
        put(offsetof(tagCFG_ACTIVEUSER_INFO, nId), &u.nId, sizeof u.nId);
        put(offsetof(tagCFG_ACTIVEUSER_INFO, szName), u.szName, sizeof u.szName);
        put(offsetof(tagCFG_ACTIVEUSER_INFO, szGroup), u.szGroup, sizeof u.szGroup);
        put(offsetof(tagCFG_ACTIVEUSER_INFO, nGroupLevel), &u.nGroupLevel, sizeof u.nGroupLevel);
        put(offsetof(tagCFG_ACTIVEUSER_INFO, szClientType), u.szClientType, sizeof u.szClientType);
        put(offsetof(tagCFG_ACTIVEUSER_INFO, szClientAddress), u.szClientAddress, sizeof u.szClientAddress);
        // The login time's six fields after its own size word, zeros when the
        // answer has none: left as they were, the caller's old time would be
        // reported as this user's login.
        put(offsetof(tagCFG_ACTIVEUSER_INFO, stLoginTime) + 4, &u.stLoginTime.nYear, 6 * sizeof(int32_t));
    }
    if (parsed) {
        detail::SetReturned(returnedLength, sizeof(tagCFG_ACTIVEALLUSER_INFO));
    }
    return parsed ? 1 : 0;
}

int Comm_VideoStatSummaryInfo_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_CFG_VIDEOSATA_SUMMARY_INFO)) {
        return 0;
    }
    Json::Value root;
    const bool parsed = ReadAnswer(text, root);
    tagCFG_CFG_VIDEOSATA_SUMMARY_INFO local{};
    local.nStructSize = sizeof local;
    int result = 0;
    // An error answer ("result" there and false) fails like one without its
    // summary: a summary it carries is not the device's, and read it would be
    // reported as success.
    if (parsed && !detail::ErrorAnswer(root)) {
        result = readSummary(AnswerParam(root, "summary"), local) ? 1 : 0;
    }
    if (parsed) {
        // One record is reported also when the answer lacks its summary.
        detail::SetReturned(returnedLength, sizeof local);
    }
    // Every member after the caller's size word: the caller holds the full record.
    std::memcpy(static_cast<uint8_t*>(out) + 4, reinterpret_cast<const uint8_t*>(&local) + 4, sizeof local - 4);
    return result;
}

}  // namespace ConfigSdk

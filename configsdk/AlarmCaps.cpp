// "alarm.getAlarmCaps", "FlashLight" and "CQDTSet": small records without a
// linkage.
#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

void readCaps(const Json::Value& caps, tagCFG_CAP_ALARM_INFO& c)
{
    if (!caps["AlarmPir"].isNull()) {
        c.bAlarmPir = caps["AlarmPir"].asBool() ? 1 : 0;
    }
    if (!caps["Flash"].isNull()) {
        c.bFlash = caps["Flash"].asBool() ? 1 : 0;
    }
    if (!caps["MaxDelay"].isNull()) {
        c.nMaxDelay = caps["MaxDelay"].asInt();
    }
    if (!caps["AlarmBellCount"].isNull()) {
        c.nAlarmBellCount = caps["AlarmBellCount"].asInt();
    }
    if (!caps["MaxBackupAlarmServer"].isNull()) {
        c.nMaxBackupAlarmServer = caps["MaxBackupAlarmServer"].asInt();
    }
    const Json::Value& areas = caps["DefenceAreaTypes"];
    if (areas.type() == Json::arrayValue) {
        static const char* const kAreas[] = {"Intime", "Delay", "Fullday"};
        c.nDefenceAreaTypeNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(areas.size(), 8));
        for (int i = 0; i < c.nDefenceAreaTypeNum; ++i) {
            const std::string name = areas[static_cast<Json::ArrayIndex>(i)].asString();
            c.emDefenceAreaTypes[i] = 0;
            for (int k = 0; k < 3; ++k) {
                if (name == kAreas[k]) {
                    c.emDefenceAreaTypes[i] = k + 1;
                }
            }
        }
    }
    const Json::Value& lists = caps["SupportSenseMethod"];
    if (lists.type() == Json::arrayValue) {
        c.nSupportSenseMethodNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(lists.size(), 32));
        for (int i = 0; i < c.nSupportSenseMethodNum; ++i) {
            const Json::Value& list = lists[static_cast<Json::ArrayIndex>(i)];
            tagCFG_SENSE_METHOD_LIST& m = c.stuSupportSenseMethod[i];
            m.nMethodNum =
                list.type() == Json::arrayValue ? static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), 16)) : 0;
            for (int k = 0; k < m.nMethodNum; ++k) {
                const Json::Value& name = list[static_cast<Json::ArrayIndex>(k)];
                m.emMethods[k] = name.isString() ? SenseMethodStrToEm(name.asCString()) : -1;
            }
        }
    }
    c.nMaxPSTNAlarmServer = caps["MaxPSTNAlarmServer"].asInt();
}

}  // namespace

int Alarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_CAP_ALARM_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& result = root["result"];
    if (!result.isNull() && !EqualNoCase(result.asString().c_str(), "true")) {
        return 0;
    }
    auto& c = *static_cast<tagCFG_CAP_ALARM_INFO*>(out);
    const Json::Value& caps = root["params"]["caps"];
    if (!caps.isNull()) {
        readCaps(caps, c);
    }
    Kit::SetReturned(returnedLength, sizeof c);
    return 1;
}

int Alarm_FlashLight_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_FLASH_LIGHT)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& table = root["params"]["table"];
    if (table.isNull()) {
        Kit::SetReturned(returnedLength, 0);
        return 1;
    }
    auto& f = *static_cast<tagCFG_FLASH_LIGHT*>(out);
    if (!table["Enable"].isNull()) {
        f.bEnable = table["Enable"].asInt() != 0 ? 1 : 0;
    }
    if (!table["Brightness"].isNull()) {
        f.nBrightness = table["Brightness"].asInt();
    }
    const Json::Value& week = table["TimeSection"];
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            const Json::Value& section = week[d][s];
            if (section.isString()) {
                getTimeScheduleFromStr(f.stuTimeSection[d][s], section.asCString());
            }
        }
    }
    Kit::SetReturned(returnedLength, sizeof f);
    return 1;
}

int Alarm_FlashLight_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_FLASH_LIGHT);
    d.shape = PacketShape::AlwaysObject;
    auto write = [](const void* record, Json::Value& t) {
        const auto& f = *static_cast<const tagCFG_FLASH_LIGHT*>(record);
        t["Enable"] = f.bEnable != 0;
        t["Brightness"] = f.nBrightness;
        SetJsonTimeSchedule(t["TimeSection"], &f.stuTimeSection[0][0], 7, 6);
        return true;
    };
    return PacketWith(d, write, in, inLength, out, outLength);
}

int AlarmGoodsWeightParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_GOODS_WEIGHT_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || !Kit::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& t = root["params"]["table"];
    if (t.isNull()) {
        Kit::SetReturned(returnedLength, 0);
        return 1;
    }
    auto& g = *static_cast<tagCFG_GOODS_WEIGHT_INFO*>(out);
    g.nMaxGoodsWeight = t["MaxGoodsWeight"].asInt();
    g.nMinGoodsWeight = t["MinGoodsWeight"].asInt();
    g.nSelfWeight = t["SelfWeight"].asInt();
    g.nStandardWeight = t["StandardWeight"].asInt();
    g.nAlarmWeight = t["AlarmWeight"].asInt();
    g.nCheckTime = t["CheckTime"].asInt();
    Kit::SetReturned(returnedLength, sizeof g);
    return 1;
}

int AlarmGoodsWeightPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_GOODS_WEIGHT_INFO);
    d.shape = PacketShape::AlwaysObject;
    auto write = [](const void* record, Json::Value& t) {
        const auto& g = *static_cast<const tagCFG_GOODS_WEIGHT_INFO*>(record);
        t["MaxGoodsWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nMaxGoodsWeight));
        t["MinGoodsWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nMinGoodsWeight));
        t["SelfWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nSelfWeight));
        t["StandardWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nStandardWeight));
        t["AlarmWeight"] = static_cast<Json::UInt>(static_cast<uint32_t>(g.nAlarmWeight));
        t["CheckTime"] = g.nCheckTime;
        return true;
    };
    return PacketWith(d, write, in, inLength, out, outLength);
}

}  // namespace ConfigSdk

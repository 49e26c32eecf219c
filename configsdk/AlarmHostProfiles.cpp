// "CommGlobal", "AlarmSubSystem", "DefenceAreaDelay", "AlarmShieldRule" and
// "SensorSampling": an alarm host's profiles, subsystems and timing.
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

const char* const kProfiles[7] = {"", "Outdoor", "AtHome", "Whole", "RightNow", "Auto", "Force"};

int profileCode(const std::string& name, int most)
{
    for (int i = 1; i <= most; ++i) {
        if (name == kProfiles[i]) {
            return i;
        }
    }
    return 0;
}

// Codes 1 to 6 by name; anything else a JSON null.
Json::Value profileName(int32_t code)
{
    return code >= 1 && code <= 6 ? Json::Value(kProfiles[code]) : Json::Value();
}

void readProfile(const Json::Value& p, tagCFG_ALARM_PROFILE_INFO& r)
{
    r.emName = p["Name"].isNull() ? 0 : profileCode(p["Name"].asString(), 2);
    const Json::Value& channels = p["AlarmInChannels"];
    if (channels.type() == Json::arrayValue && r.pnAlarmInChannels != nullptr && r.nAlarmInChannelNum >= 1) {
        r.nRetAlarmInChannelNum = static_cast<int32_t>(channels.size());
        r.nAlarmInChannelNum = std::min<int32_t>(r.nAlarmInChannelNum, static_cast<int32_t>(channels.size()));
        for (int i = 0; i < r.nAlarmInChannelNum; ++i) {
            r.pnAlarmInChannels[i] = channels[static_cast<Json::ArrayIndex>(i)].asInt();
        }
    } else {
        r.nAlarmInChannelNum = 0;
        r.nRetAlarmInChannelNum = 0;
    }
}

void readSubSystem(const Json::Value& t, tagCFG_ALARM_SUBSYSTEM_INFO& s)
{
    readTextIf(t["Name"], s.szName);
    auto list = [](const Json::Value& v, int32_t& count, int32_t* items, int most) {
        if (v.type() != Json::arrayValue) {
            count = 0;
            return;
        }
        count = clampCount(v.size(), most);
        for (int i = 0; i < count; ++i) {
            items[i] = v[static_cast<Json::ArrayIndex>(i)].asInt();
        }
    };
    list(t["Zone"], s.nZoneNum, s.anZone, 256);
    list(t["ExZone"], s.nExZoneNum, s.anExZone, 256);
    if (!t["DisableDelay"].isNull()) {
        s.nDisableDelay = t["DisableDelay"].asInt();
    }
    if (!t["EnableDelay"].isNull()) {
        s.nEnableDelay = t["EnableDelay"].asInt();
    }
    if (!t["IsPublic"].isNull()) {
        s.bIsPublic = t["IsPublic"].asBool() ? 1 : 0;
    }
    list(t["PublicSubSystem"], s.nPublicSubSystemNum, s.anPublicSubSystem, 8);
}

void writeSubSystem(const tagCFG_ALARM_SUBSYSTEM_INFO& s, Json::Value& t)
{
    writeText(t["Name"], s.szName);
    const int zones = clampCount(s.nZoneNum, 256);
    for (int i = 0; i < zones; ++i) {
        t["Zone"][static_cast<Json::ArrayIndex>(i)] = s.anZone[i];
    }
    const int exZones = clampCount(s.nExZoneNum, 256);
    for (int i = 0; i < exZones; ++i) {
        t["ExZone"][static_cast<Json::ArrayIndex>(i)] = s.anExZone[i];
    }
    t["DisableDelay"] = s.nDisableDelay;
    t["EnableDelay"] = s.nEnableDelay;
    t["IsPublic"] = s.bIsPublic != 0;
    if (s.bIsPublic) {
        const int n = clampCount(s.nPublicSubSystemNum, 8);
        for (int i = 0; i < n; ++i) {
            t["PublicSubSystem"][static_cast<Json::ArrayIndex>(i)] = s.anPublicSubSystem[i];
        }
    }
}

void readCommGlobal(const Json::Value& t, tagCFG_COMMGLOBAL_INFO& g)
{
    if (!t.isNull()) {
        if (!t["AlarmEnable"].isNull()) {
            g.bAlarmEnable = t["AlarmEnable"].asBool() ? 1 : 0;
        }
        if (!t["ProfileEnable"].isNull()) {
            g.bProfileEnable = t["ProfileEnable"].asBool() ? 1 : 0;
        }
        if (!t["CurrentProfile"].isNull()) {
            g.emCurrentProfile = profileCode(t["CurrentProfile"].asString().substr(0, 31), 6);
        }
        const Json::Value& profiles = t["Profiles"];
        if (profiles.type() == Json::arrayValue) {
            g.nProfileNum = clampCount(profiles.size(), 8);
            for (int i = 0; i < g.nProfileNum; ++i) {
                readProfile(profiles[static_cast<Json::ArrayIndex>(i)], g.stuProfiles[i]);
            }
        }
    }
}

void readSensorSampling(const Json::Value& t, tagCFG_SENSORSAMPLING_INFO& s)
{
    if (!t.isNull()) {
        if (!t["DetectionPeriod"].isNull()) {
            s.nDetectionPeriod = t["DetectionPeriod"].asInt();
        }
        if (!t["StorageItem"].isNull()) {
            s.nStorageItem = t["StorageItem"].asInt();
        }
    }
}

void readDefenceAreaDelay(const Json::Value& t, tagCFG_DEFENCEAREADELAY_INFO& d)
{
    d.nEnterDelay1 = t["EnterDelay1"].asInt();
    d.nEnterDelay2 = t["EnterDelay2"].asInt();
    d.nExitDelay = t["ExitDelay"].asInt();
}

void readAlarmShieldRule(const Json::Value& t, tagCFG_ALARMSHIELDRULE_INFO& r)
{
    const Json::Value& high = t["HighFrequency"];
    if (!high.isNull()) {
        r.nPeriod = high["Period"].asInt();
        r.nMaxCount = high["MaxCount"].asInt();
    }
}

// "CurrentProfile" is written for each of the six codes it is read for:
// writing null for codes 3 to 6 lost the device's current profile when a
// configuration read was written back.
void writeCommGlobal(const tagCFG_COMMGLOBAL_INFO& g, Json::Value& t)
{
    t["AlarmEnable"] = g.bAlarmEnable != 0;
    t["ProfileEnable"] = g.bProfileEnable != 0;
    t["CurrentProfile"] = profileName(g.emCurrentProfile);
    const int n = clampCount(g.nProfileNum, 8);
    for (int i = 0; i < n; ++i) {
        const tagCFG_ALARM_PROFILE_INFO& p = g.stuProfiles[i];
        Json::Value& e = t["Profiles"][static_cast<Json::ArrayIndex>(i)];
        e["Name"] = profileName(p.emName);
        if (p.nAlarmInChannelNum >= 1 && p.pnAlarmInChannels != nullptr) {
            for (int k = 0; k < p.nAlarmInChannelNum; ++k) {
                e["AlarmInChannels"][static_cast<Json::ArrayIndex>(k)] = p.pnAlarmInChannels[k];
            }
        } else {
            e["AlarmInChannels"] = Json::Value();
        }
    }
}

void writeSensorSampling(const tagCFG_SENSORSAMPLING_INFO& s, Json::Value& t)
{
    t["DetectionPeriod"] = s.nDetectionPeriod;
    t["StorageItem"] = s.nStorageItem;
}

void writeDefenceAreaDelay(const tagCFG_DEFENCEAREADELAY_INFO& d, Json::Value& t)
{
    t["EnterDelay1"] = d.nEnterDelay1;
    t["EnterDelay2"] = d.nEnterDelay2;
    t["ExitDelay"] = d.nExitDelay;
}

void writeAlarmShieldRule(const tagCFG_ALARMSHIELDRULE_INFO& r, Json::Value& t)
{
    t["HighFrequency"]["Period"] = r.nPeriod;
    t["HighFrequency"]["MaxCount"] = r.nMaxCount;
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER(CommGlobal_Parse, tagCFG_COMMGLOBAL_INFO, ReadAsRecord, readCommGlobal)

CONFIGSDK_OBJECT_PACKET(CommGlobal_Packet, tagCFG_COMMGLOBAL_INFO, writeCommGlobal)

// Text that is not JSON, a reply that is not true, a null table and a table
// that is neither an object nor an array fail.
int AlarmSubSystem_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseRecordTable<tagCFG_ALARM_SUBSYSTEM_INFO>(text, out, outLength, returnedLength, readSubSystem);
}

// Every record given is written: one as an object, more as an array.
// Writing only the first record dropped every other subsystem a caller gave
// (read back as an array, written back as one object): lost data.
int AlarmSubSystem_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetRecordTable<tagCFG_ALARM_SUBSYSTEM_INFO>(in, inLength, out, outLength, false, writeSubSystem);
}

// The two timing names: the output cleared first, "result" not looked at, a
// missing table fails; the bytes filled are reported (a success that left
// the returned length as the caller had it reported a stale length).
CONFIGSDK_OBJECT_ANSWER_RULE(DefenceAreaDelay_Parse, tagCFG_DEFENCEAREADELAY_INFO,
                             (AnswerRule{.missing = Missing::Fails, .untested = true, .clear = true}),
                             readDefenceAreaDelay)

CONFIGSDK_OBJECT_PACKET(DefenceAreaDelay_Packet, tagCFG_DEFENCEAREADELAY_INFO, writeDefenceAreaDelay)

CONFIGSDK_OBJECT_ANSWER_RULE(AlarmShieldRule_Parse, tagCFG_ALARMSHIELDRULE_INFO,
                             (AnswerRule{.missing = Missing::Fails, .untested = true, .clear = true}),
                             readAlarmShieldRule)

CONFIGSDK_OBJECT_PACKET(AlarmShieldRule_Packet, tagCFG_ALARMSHIELDRULE_INFO, writeAlarmShieldRule)

CONFIGSDK_OBJECT_ANSWER(SensorSample_Parse, tagCFG_SENSORSAMPLING_INFO, ReadAsRecord, readSensorSampling)

CONFIGSDK_OBJECT_PACKET(SensorSample_Packet, tagCFG_SENSORSAMPLING_INFO, writeSensorSampling)

}  // namespace ConfigSdk

// Automatic scene tracking of a PTZ camera ("IntelliTrackScene"): a
// versioned record whose nested records and scene arrays reach the caller
// through the size-aware copy.
#include <algorithm>
#include <cstring>
#include <memory>

#include "configsdk/CodecEntries.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/TrafficFamily.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

const char* const kTrackMode[4] = {"", "InDoor", "OutDoor", "Classroom"};
const char* const kPriorMode[3] = {"", "Detect", "Switch"};
const char* const kSceneDirection[9] = {"",           "Approach",   "Leave",        "Both",        "EastToWest",
                                        "WestToEast", "SouthToNorth", "NorthToSouth", "Other"};

// Letter case significant; anything else 0.
int32_t sceneWord(const Json::Value& v, const char* const* words, int count)
{
    if (!v.isString()) {
        return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (std::strcmp(v.asCString(), words[i]) == 0) {
            return i;
        }
    }
    return 0;
}

template <typename T>
void sceneInt(const Json::Value& v, const char* key, T& member)
{
    if (detail::Present(v[key])) {
        member = v[key].asInt();
    }
}

void readScene(const Json::Value& v, tagCFG_SCENE& s)
{
    s.emDirection = sceneWord(v["Direction"], kSceneDirection, 9);
    sceneInt(v, "PresetID", s.nScenePresetID);
    parseStrtoUtf8(v["Name"], s.szSceneName, sizeof s.szSceneName);
    sceneInt(v, "Duration", s.nSceneDuration);
    if (detail::Present(v["MaxZoom"])) {
        s.dSceneMaxZoom = v["MaxZoom"].asDouble();
    }
    const Json::Value& limit = v["PositionLimit"];
    tag_CFG_POSITION_LIMIT& l = s.stuPositionLimit;
    if (detail::Present(limit["Enable"])) {
        l.bEnable = limit["Enable"].asBool() ? 1 : 0;
    }
    sceneInt(limit, "Type", l.nType);
    sceneInt(limit, "Top", l.nTop);
    sceneInt(limit, "Bottom", l.nBottom);
    sceneInt(limit, "Left", l.nLeft);
    sceneInt(limit, "Right", l.nRight);
    sceneInt(v, "Regression", s.nRegression);
}

void readTrackScene(const Json::Value& t, tagCFG_INTELLITRACKSCENE_INFO& info)
{
    if (detail::Present(t["Enable"])) {
        info.bEnableTrack = t["Enable"].asBool() ? 1 : 0;
    }
    sceneInt(t, "Type", info.nTrackType);
    if (detail::Present(t["MaxZoom"])) {
        info.dMaxZoom = t["MaxZoom"].asDouble();
    }
    parseStrtoUtf8(t["Category"], info.szCategory, sizeof info.szCategory);
    info.dCameraHeight = t["CameraHeight"].asDouble();
    info.nIdleDelay = t["IdleDelay"].asInt();
    info.emTrackMode = sceneWord(t["TrackMode"], kTrackMode, 4);
    sceneInt(t["SingleScene"], "AlarmDelay", info.stuSingleTrack.nSingleAlarmDelay);
    sceneInt(t["SingleScene"], "PresetID", info.stuSingleTrack.nSinglePresetID);
    const Json::Value& multi = t["MultiScene"];
    if (detail::Present(multi)) {
        tagCFG_MULTISCENE& m = info.stuMultiTrack;
        m.emPriorMode = sceneWord(multi["PriorMode"], kPriorMode, 3);
        sceneInt(multi, "AlarmDelay", m.nMultiAlarmDelay);
        const Json::Value& path = multi["TourPath"];
        if (detail::Present(path)) {
            m.nTourPathNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(path.size(), 10));
            for (int i = 0; i < m.nTourPathNum; ++i) {
                sceneInt(path[i], "PresetID", m.stuMultiTourPath[i].nMultiPresetID);
                sceneInt(path[i], "Duration", m.stuMultiTourPath[i].nMultiDuration);
            }
        }
    }
    sceneInt(t["FullScene"], "PresetID", info.stuFullTrack.nFullPresetID);
    sceneInt(t["FullScene"], "AlarmDelay", info.stuFullTrack.nFullAlarmDelay);
    sceneInt(t["FullScene"], "Duration", info.stuFullTrack.nFullDuration);
    const Json::Value& scenes = t["Scene"];
    if (detail::Present(scenes)) {
        info.nSceneNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(scenes.size(), 10));
        for (int i = 0; i < info.nSceneNum; ++i) {
            readScene(scenes[i], info.stuScene[i]);
        }
    }
}

void writeTrackScene(const void* p, Json::Value& t)
{
    const auto& info = *static_cast<const tagCFG_INTELLITRACKSCENE_INFO*>(p);
    t["Enable"] = info.bEnableTrack != 0;
    t["Type"] = info.nTrackType;
    t["MaxZoom"] = info.dMaxZoom;
    t["CameraHeight"] = info.dCameraHeight;
    t["IdleDelay"] = info.nIdleDelay;
    if (info.emTrackMode >= 1 && info.emTrackMode <= 3) {
        t["TrackMode"] = kTrackMode[info.emTrackMode];
    }
    t["Category"] = detail::Str(info.szCategory);
    t["SingleScene"]["AlarmDelay"] = info.stuSingleTrack.nSingleAlarmDelay;
    t["SingleScene"]["PresetID"] = info.stuSingleTrack.nSinglePresetID;
    const tagCFG_MULTISCENE& m = info.stuMultiTrack;
    Json::Value& multi = t["MultiScene"];
    multi["AlarmDelay"] = m.nMultiAlarmDelay;
    if (m.emPriorMode >= 1 && m.emPriorMode <= 2) {
        multi["PriorMode"] = kPriorMode[m.emPriorMode];
    }
    if (m.nTourPathNum >= 0) {
        Json::Value& path = multi["TourPath"];
        path = Json::Value(Json::arrayValue);
        for (int i = 0; i < std::min(m.nTourPathNum, 10); ++i) {
            path[i]["PresetID"] = m.stuMultiTourPath[i].nMultiPresetID;
            path[i]["Duration"] = m.stuMultiTourPath[i].nMultiDuration;
        }
    }
    t["FullScene"]["PresetID"] = info.stuFullTrack.nFullPresetID;
    t["FullScene"]["AlarmDelay"] = info.stuFullTrack.nFullAlarmDelay;
    t["FullScene"]["Duration"] = info.stuFullTrack.nFullDuration;
    if (info.nSceneNum >= 0) {
        Json::Value& scenes = t["Scene"];
        scenes = Json::Value(Json::arrayValue);
        for (int i = 0; i < std::min(info.nSceneNum, 10); ++i) {
            const tagCFG_SCENE& s = info.stuScene[i];
            Json::Value& o = scenes[i];
            if (s.emDirection >= 1 && s.emDirection <= 8) {
                o["Direction"] = kSceneDirection[s.emDirection];
            }
            o["PresetID"] = s.nScenePresetID;
            o["Name"] = detail::Str(s.szSceneName);
            o["Duration"] = s.nSceneDuration;
            o["MaxZoom"] = s.dSceneMaxZoom;
            const tag_CFG_POSITION_LIMIT& l = s.stuPositionLimit;
            o["PositionLimit"]["Enable"] = l.bEnable != 0;
            o["PositionLimit"]["Type"] = l.nType;
            o["PositionLimit"]["Top"] = l.nTop;
            o["PositionLimit"]["Bottom"] = l.nBottom;
            o["PositionLimit"]["Left"] = l.nLeft;
            o["PositionLimit"]["Right"] = l.nRight;
            o["Regression"] = s.nRegression;
        }
    }
}

}  // namespace

// The caller's size must be 1 .. outLen; a missing table clears what the
// caller's sizes cover.
int Intelligent_SceneTrack_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < 4) {
        return 0;
    }
    int32_t size = 0;
    std::memcpy(&size, out, sizeof size);
    Json::Value root;
    if (size < 1 || static_cast<uint32_t>(size) > outLength || !ReadAnswer(text, root) || detail::ErrorAnswer(root)) {
        return 0;
    }
    auto local = std::make_unique<tagCFG_INTELLITRACKSCENE_INFO>();
    std::memset(local.get(), 0, sizeof *local);
    ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, local.get());
    const Json::Value& t = AnswerTable(root);
    if (detail::Present(t)) {
        readTrackScene(t, *local);
    }
    ParamCopy::Copy(ParamCopy::kIntelliTrackScene, local.get(), sizeof *local, out, static_cast<uint32_t>(size));
    detail::SetReturned(returnedLength, static_cast<uint32_t>(size));
    return 1;
}

// A caller's size of 0 or past inLen is refused: no zeroed configuration is
// written over the device's.
int Intelligent_SceneTrack_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return detail::PacketOneVersioned(ParamCopy::kIntelliTrackScene, writeTrackScene, in, inLength, out, outLength);
}

}  // namespace ConfigSdk

// The analysis-global configuration ("VideoAnalyseGlobal"): day and night
// periods, the main scene with its type's detail, jitter and custom data,
// measuring staffs, calibration areas, numbered periods and area groups in
// the caller's arrays, and up to 32 numbered scenes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "configsdk/AnalyseGlobal.h"
#include "configsdk/AnalyseRules.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/transport/platform/SdkDigest.h"

namespace ConfigSdk::detail {

namespace {

// Carries the "VideoAnalyseGlobal" table into tagCFG_ANALYSEGLOBAL_INFO and back. The parse lays
// the keys it finds over a record the caller prepared, so most members without a key keep their
// old values, and the caller's own arrays must be in place with their capacities beforehand. A
// scene's type chooses how its detail is read or written: by a chain of comparisons for the main
// scene, by a table of function pairs for the numbered ones. The packet writes the same parts in
// the same order and limits or checks each count before it indexes an array with it.
constexpr int kNumbered = 32;  // numbered periods, area groups and scenes

bool has(const Json::Value& v)
{
    return !v.isNull();
}

// Objects and texts can have sizes of their own, so a value that is not an array is turned into 0
// before its size is looked at.
int arrayElements(const Json::Value& v, int cap)
{
    if (v.type() != Json::arrayValue) {
        return 0;
    }
    return static_cast<int>(std::min<Json::ArrayIndex>(v.size(), static_cast<Json::ArrayIndex>(cap)));
}

// Keeps at most size - 1 bytes, so a field of 128 holds 127 and the terminator. size must be at
// least 1, or the subtraction wraps round.
void globalCopyText(const std::string& s, char* field, std::size_t size)
{
    const std::size_t n = std::min(s.size(), size - 1);
    std::memcpy(field, s.data(), n);
    field[n] = '\0';
}

// strnlen stops at the field's end, so a caller's field filled to its last byte with no terminator
// is still read within its bounds.
std::string globalFieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The number is appended without padding: "Scene" and 7 give "Scene7".
std::string numberedKey(const char* base, int n)
{
    char key[48];
    std::snprintf(key, sizeof key, "%s%d", base, n);
    return key;
}

// ---------------------------------------------------------------------------
// Time periods

void readPeriod(const Json::Value& v, tagCFG_TIME* day, tagCFG_TIME* night, int32_t& mode)
{
    // Day and night are taken independently: a period with "Day" alone keeps the night times
    // already in the record.
    if (has(v["Day"])) {
        GetJsonTime(v["Day"][0], day[0]);
        GetJsonTime(v["Day"][1], day[1]);
    }
    if (has(v["Night"])) {
        GetJsonTime(v["Night"][0], night[0]);
        GetJsonTime(v["Night"][1], night[1]);
    }
    if (has(v["SwitchMode"])) {
        const std::string m = v["SwitchMode"].asString();
        if (EqualNoCase(m.c_str(), "ByColor")) {
            mode = 1;
        } else if (EqualNoCase(m.c_str(), "ByBrightness")) {
            mode = 2;
        }
    }
}

void writePeriod(const tagCFG_TIME* day, const tagCFG_TIME* night, int32_t mode, Json::Value& v)
{
    SetJsonTime(v["Day"][0], day[0]);
    SetJsonTime(v["Day"][1], day[1]);
    SetJsonTime(v["Night"][0], night[0]);
    SetJsonTime(v["Night"][1], night[1]);
    // Other modes write no "SwitchMode", which readPeriod then takes as leave unchanged.
    if (mode == 1) {
        v["SwitchMode"] = "ByColor";
    } else if (mode == 2) {
        v["SwitchMode"] = "ByBrightness";
    }
}

// Numbered members "<base>1" .. into the caller's array: the count ends as
// the number of keys before the first absent one; keys after a gap are still
// read into their own elements.
template <class E, class Read>
void readNumbered(const Json::Value& table, const char* base, E* list, uint32_t capacity, uint32_t& count, Read read)
{
    // A capacity of 0 leaves count as it was, while a null list with a capacity sets it to 0.
    if (capacity == 0) {
        return;
    }
    count = 0;
    if (list == nullptr) {
        return;
    }
    int firstAbsent = 0;
    const int last = static_cast<int>(std::min<uint32_t>(capacity, kNumbered));
    for (int n = 1; n <= last; ++n) {
        const Json::Value& v = table[numberedKey(base, n)];
        if (has(v)) {
            read(v, list[n - 1]);
            ++count;
        } else if (firstAbsent == 0) {
            firstAbsent = n;
        }
    }
    // With keys 1, 2 and 4 and room for them, the loop fills elements 0, 1 and 3 and counts 3;
    // then firstAbsent, which is 3, brings the count down to 2.
    if (firstAbsent != 0) {
        count = static_cast<uint32_t>(firstAbsent - 1);
    }
}

// ---------------------------------------------------------------------------
// Face details: the main scene's (with its valid flag, case-blind detect
// type) and a numbered scene's (exact detect type)

int32_t detectTypeOf(const std::string& t, bool ignoreCase)
{
    // The code is the row plus 1, so "LargeFace" gives 2. A result of 0 stands for no match, and
    // the callers then keep the type the record had.
    static const char* const kTypes[] = {"SmallFace", "LargeFace", "Both"};
    for (int i = 0; i < 3; ++i) {
        if (ignoreCase ? EqualNoCase(t.c_str(), kTypes[i]) : t == kTypes[i]) {
            return i + 1;
        }
    }
    return 0;
}

// A template because the main and the numbered scene hold the angles in different structs under
// the same names. The fields take values from -128 to 127.
template <class F>
void readFaceAngles(const Json::Value& d, F& f)
{
    if (has(d["FaceAngleDown"])) {
        f.nFaceAngleDown = static_cast<int8_t>(d["FaceAngleDown"].asInt());
    }
    if (has(d["FaceAngleUp"])) {
        f.nFaceAngleUp = static_cast<int8_t>(d["FaceAngleUp"].asInt());
    }
    if (has(d["FaceAngleLeft"])) {
        f.nFaceAngleLeft = static_cast<int8_t>(d["FaceAngleLeft"].asInt());
    }
    if (has(d["FaceAngleRight"])) {
        f.nFaceAngleRight = static_cast<int8_t>(d["FaceAngleRight"].asInt());
    }
}

void readMainFace(const Json::Value& d, tagCFG_FACE_SCENE_INFO& f)
{
    f.bValid = 1;
    if (has(d["CameraHeight"])) {
        f.dCameraHeight = d["CameraHeight"].asDouble();
    }
    if (has(d["CameraDistance"])) {
        f.dCameraDistance = d["CameraDistance"].asDouble();
    }
    const Json::Value& dirs = d["MainDirection"];
    if (has(dirs)) {
        f.nMainDirection = arrayElements(dirs, 20);
        for (int i = 0; i < f.nMainDirection; ++i) {
            if (dirs[i].size() >= 2) {
                f.stuMainDirection[i].nX = dirs[i][0].asInt();
                f.stuMainDirection[i].nY = dirs[i][1].asInt();
            }
        }
    }
    readFaceAngles(d, f);
    if (const int32_t t = detectTypeOf(d["DetectType"].asString(), true); t != 0) {
        f.emDetectType = t;
    }
}

// A numbered scene's face detail: null directions take no slot, so the
// points kept are the first ones of the count. Kept at their JSON index, the
// count would fall short of the last point: packing wrote a hole's stale
// point in its place and the last point was lost on the way back.
void readSceneFace(const Json::Value& d, tagCFG_SCENE_FACE_DETAIL& f)
{
    // Unlike in readMainFace there is no test for the key, so a missing one overwrites the old
    // height or distance.
    f.dCameraHeight = d["CameraHeight"].asDouble();
    f.dCameraDistance = d["CameraDistance"].asDouble();
    const Json::Value& dirs = d["MainDirection"];
    if (dirs.type() == Json::arrayValue) {
        f.nMainDirection = 0;
        const int n = arrayElements(dirs, 20);
        for (int i = 0; i < n; ++i) {
            if (dirs[i].isNull()) {
                continue;
            }
            if (dirs[i].size() >= 2) {
                // The slot is the running count, not i: [[1, 2], null, [3, 4]] fills slots 0 and 1
                // and counts 2. An entry with fewer than two numbers takes a slot but leaves the
                // point there alone.
                f.stuMainDirection[f.nMainDirection].nX = dirs[i][0].asInt();
                f.stuMainDirection[f.nMainDirection].nY = dirs[i][1].asInt();
            }
            ++f.nMainDirection;
        }
    }
    readFaceAngles(d, f);
    if (const int32_t t = detectTypeOf(d["DetectType"].asString(), false); t != 0) {
        f.emDetectType = t;
    }
}

template <class F>
void writeFace(const F& f, Json::Value& d)
{
    d["CameraHeight"] = f.dCameraHeight;
    d["CameraDistance"] = f.dCameraDistance;
    // The count comes from the caller's struct, so it is held to the 20 points the readers allow.
    // At 0 or below "MainDirection" is not written.
    const int n = std::clamp<int32_t>(f.nMainDirection, 0, 20);
    for (int i = 0; i < n; ++i) {
        d["MainDirection"][i][0] = f.stuMainDirection[i].nX;
        d["MainDirection"][i][1] = f.stuMainDirection[i].nY;
    }
    // int8_t is a character type on common platforms; widening it to int makes sure a number is
    // written.
    d["FaceAngleDown"] = static_cast<int>(f.nFaceAngleDown);
    d["FaceAngleUp"] = static_cast<int>(f.nFaceAngleUp);
    d["FaceAngleLeft"] = static_cast<int>(f.nFaceAngleLeft);
    d["FaceAngleRight"] = static_cast<int>(f.nFaceAngleRight);
    static const char* const kTypes[] = {"SmallFace", "LargeFace", "Both"};
    if (f.emDetectType >= 1 && f.emDetectType <= 3) {
        d["DetectType"] = kTypes[f.emDetectType - 1];
    }
}

// ---------------------------------------------------------------------------
// Plate hints and the ground line

void readPlateHints(const Json::Value& d, int32_t& count, char (*hints)[128])
{
    const Json::Value& v = d["PlateHints"];
    if (v.type() == Json::arrayValue) {
        count = arrayElements(v, 8);
        for (int i = 0; i < count; ++i) {
            globalCopyText(v[i].asString(), hints[i], 128);
        }
    }
}

void writePlateHints(int32_t count, const char (*hints)[128], Json::Value& d)
{
    const int n = std::clamp<int32_t>(count, 0, 8);
    for (int i = 0; i < n; ++i) {
        d["PlateHints"][i] = globalFieldText(hints[i], 128);
    }
}

void readLandline(const Json::Value& d, tagCFG_POLYGON* line)
{
    const Json::Value& l = d["Landline"];
    // Exactly two points are needed, or the old line stays. A point that is not an array of two is
    // passed over without losing the other one.
    if (l.type() != Json::arrayValue || l.size() != 2) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (l[i].type() == Json::arrayValue && l[i].size() == 2) {
            line[i].nX = l[i][0].asInt();
            line[i].nY = l[i][1].asInt();
        }
    }
}

void writeLandline(const tagCFG_POLYGON* line, Json::Value& d)
{
    // Both points are written whatever they hold, so the reader's test for exactly two is met.
    for (int i = 0; i < 2; ++i) {
        d["Landline"][i][0] = line[i].nX;
        d["Landline"][i][1] = line[i].nY;
    }
}

// ---------------------------------------------------------------------------
// Numbered scenes: the detail is a union chosen by the exact scene type

struct SceneKind {
    // Matched with strcmp, so "normal" does not find "Normal".
    const char* type;
    // The two functions of a row must use the same member of the union, since another member would
    // lay the same bytes out differently.
    void (*parse)(const Json::Value& detail, tagCFG_SCENE_DETAIL& d);
    void (*packet)(const tagCFG_SCENE_DETAIL& d, Json::Value& detail);
};

// The small functions from here to packetSceneTraffic give the different readers and writers one
// signature, so that they can stand in the table.
void parseSceneFace(const Json::Value& v, tagCFG_SCENE_DETAIL& d)
{
    readSceneFace(v, d.stuFace);
}
void packetSceneFace(const tagCFG_SCENE_DETAIL& d, Json::Value& v)
{
    writeFace(d.stuFace, v);
}
void parseScenePatrol(const Json::Value& v, tagCFG_SCENE_DETAIL& d)
{
    readPlateHints(v, d.stuPatrol.nPlateHintNum, d.stuPatrol.szPlateHints);
}
void packetScenePatrol(const tagCFG_SCENE_DETAIL& d, Json::Value& v)
{
    writePlateHints(d.stuPatrol.nPlateHintNum, d.stuPatrol.szPlateHints, v);
}
void parseSceneNormal(const Json::Value& v, tagCFG_SCENE_DETAIL& d)
{
    tagCFG_SCENE_NORMAL_DETAIL& n = d.stuNormal;
    if (has(v["CameraHeight"])) {
        n.fCameraHeight = v["CameraHeight"].asFloat();
    }
    if (has(v["CameraDistance"])) {
        n.fCameraDistance = v["CameraDistance"].asFloat();
    }
    if (has(v["CameraAngle"])) {
        n.fCameraAngle = v["CameraAngle"].asFloat();
    }
    readLandline(v, n.stuLandLine);
}
void packetSceneNormal(const tagCFG_SCENE_DETAIL& d, Json::Value& v)
{
    v["CameraHeight"] = static_cast<double>(d.stuNormal.fCameraHeight);
    v["CameraDistance"] = static_cast<double>(d.stuNormal.fCameraDistance);
    v["CameraAngle"] = static_cast<double>(d.stuNormal.fCameraAngle);
    writeLandline(d.stuNormal.stuLandLine, v);
}
void parseSceneTraffic(const Json::Value& v, tagCFG_SCENE_DETAIL& d)
{
    deserialize(v, d.stuTraffic);
    // Assigned without a test, so a missing key overwrites the old value, where parseSceneNormal
    // would keep it.
    d.stuTraffic.cameraHeight = v["CameraHeight"].asFloat();
    d.stuTraffic.cameraDistance = v["CameraDistance"].asFloat();
}
void packetSceneTraffic(const tagCFG_SCENE_DETAIL& d, Json::Value& v)
{
    serialize(d.stuTraffic, v);
    v["CameraHeight"] = static_cast<double>(d.stuTraffic.cameraHeight);
    v["CameraDistance"] = static_cast<double>(d.stuTraffic.cameraDistance);
}

// Both face types share one pair of functions and one union member. A new numbered type needs a
// row here; the main scene does not use this table and needs its own branches in readMainDetail
// and writeMainDetail.
const SceneKind kSceneKinds[] = {
    {"FaceDetection", parseSceneFace, packetSceneFace},
    {"FaceRecognition", parseSceneFace, packetSceneFace},
    {"TrafficPatrol", parseScenePatrol, packetScenePatrol},
    {"Normal", parseSceneNormal, packetSceneNormal},
    {"Traffic", parseSceneTraffic, packetSceneTraffic},
};

const SceneKind* sceneKindOf(const char* type)
{
    for (const SceneKind& k : kSceneKinds) {
        if (std::strcmp(k.type, type) == 0) {
            return &k;
        }
    }
    // Callers take null as a type with no known detail: the parse leaves the union alone and the
    // packet writes a null detail.
    return nullptr;
}

// ---------------------------------------------------------------------------
// The main scene

void readCustomData(const Json::Value& v, tagCFG_ANALYSEGLOBAL_INFO& info)
{
    const std::string text = v.asString();
    const int need = NetSdk::Utils::base64DecodeLen(text.c_str());
    // At least one byte is allocated, even if the length comes out as 0 or negative. If the
    // allocation fails, the old custom data stays.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<std::size_t>(std::max(need, 1))]);
    if (!bytes) {
        return;
    }
    // Decoded into its own buffer first, because the text may hold more than the 1024 bytes kept:
    // of 1500 decoded bytes the first 1024 stay, and a negative result gives a length of 0.
    const int n = NetSdk::Utils::base64Decode(bytes.get(), text.c_str());
    info.nCustomDataLen = std::clamp(n, 0, 1024);
    std::memcpy(info.byCustomData, bytes.get(), static_cast<std::size_t>(info.nCustomDataLen));
}

void writeCustomData(const tagCFG_ANALYSEGLOBAL_INFO& info, Json::Value& scene)
{
    const int n = std::min(info.nCustomDataLen, 1024);
    if (n < 1) {
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(NetSdk::Utils::base64EncodeLen(n)));
    NetSdk::Utils::base64Encode(text.data(), reinterpret_cast<const char*>(info.byCustomData), n);
    // Built from the pointer, so the text ends at the first zero byte; this relies on base64Encode
    // writing one.
    scene["CustomData"] = std::string(text.data());
}

void readMainDetail(const Json::Value& d, tagCFG_ANALYSEGLOBAL_INFO& info)
{
    // The type comes from the record, not from the JSON. If the scene had no "Type", the one the
    // caller left in the record decides which branch reads the detail, and an unknown type reads
    // nothing.
    const char* type = info.szSceneType;
    if (std::strcmp(type, "Traffic") == 0) {
        deserialize(d, info);
        info.cameraHeight = d["CameraHeight"].asDouble();
        info.cameraDistance = d["CameraDistance"].asDouble();
    } else if (std::strcmp(type, "FaceRecognition") == 0) {
        // The main scene keeps face recognition and face detection in separate records, so only
        // the one named by the type is changed.
        readMainFace(d, info.stuFaceRecognitionScene);
    } else if (std::strcmp(type, "FaceDetection") == 0) {
        readMainFace(d, info.stuFaceDetectionScene);
    } else if (std::strcmp(type, "TrafficPatrol") == 0) {
        readPlateHints(d, info.plateHintCount, info.plateHints);
    } else if (std::strcmp(type, "Normal") == 0) {
        if (has(d["CameraHeight"])) {
            info.cameraHeight = d["CameraHeight"].asDouble();
        }
        if (has(d["CameraDistance"])) {
            info.cameraDistance = d["CameraDistance"].asDouble();
        }
        if (has(d["CameraAngle"])) {
            info.dCameraAngle = d["CameraAngle"].asDouble();
        }
        readLandline(d, info.stuLandLine);
    }
}

void writeMainDetail(const tagCFG_ANALYSEGLOBAL_INFO& info, Json::Value& d)
{
    const char* type = info.szSceneType;
    if (std::strcmp(type, "Traffic") == 0) {
        serialize(info, d);
        d["CameraHeight"] = info.cameraHeight;
        d["CameraDistance"] = info.cameraDistance;
    } else if (std::strcmp(type, "FaceRecognition") == 0) {
        writeFace(info.stuFaceRecognitionScene, d);
    } else if (std::strcmp(type, "FaceDetection") == 0) {
        writeFace(info.stuFaceDetectionScene, d);
    } else if (std::strcmp(type, "TrafficPatrol") == 0) {
        writePlateHints(info.plateHintCount, info.plateHints, d);
    } else if (std::strcmp(type, "Normal") == 0) {
        d["CameraHeight"] = info.cameraHeight;
        d["CameraDistance"] = info.cameraDistance;
        d["CameraAngle"] = info.dCameraAngle;
        writeLandline(info.stuLandLine, d);
    } else {
        // An unknown type gets a null detail, which the parse takes as no detail.
        d = Json::Value();
    }
}

// Staffs: a null element takes no slot, so the staffs kept are the first
// ones of the count.
void readStaffs(const Json::Value& v, tagCFG_ANALYSEGLOBAL_INFO& info)
{
    // Reset even when the value is no array, so such a value clears the staff count.
    info.nStaffNum = 0;
    const int n = arrayElements(v, 20);
    for (int i = 0; i < n; ++i) {
        const Json::Value& e = v[i];
        if (e.isNull()) {
            continue;
        }
        // The count is also the next free slot: [null, a, b] puts a in slot 0 and b in slot 1,
        // with a count of 2.
        tagCFG_STAFF_INFO& s = info.stuStaffs[info.nStaffNum++];
        if (e["Start"].size() >= 2) {
            s.stuStartLocation.nX = e["Start"][0].asInt();
            s.stuStartLocation.nY = e["Start"][1].asInt();
        }
        if (e["End"].size() >= 2) {
            s.stuEndLocation.nX = e["End"][0].asInt();
            s.stuEndLocation.nY = e["End"][1].asInt();
        }
        if (has(e["Length"])) {
            s.nLenth = e["Length"].asFloat();
        }
    }
}

void writeStaffs(const tagCFG_ANALYSEGLOBAL_INFO& info, Json::Value& scene)
{
    const int n = std::clamp<int32_t>(info.nStaffNum, 0, 20);
    for (int i = 0; i < n; ++i) {
        const tagCFG_STAFF_INFO& s = info.stuStaffs[i];
        Json::Value& e = scene["Staffs"][i];
        e["Start"][0] = s.stuStartLocation.nX;
        e["Start"][1] = s.stuStartLocation.nY;
        e["End"][0] = s.stuEndLocation.nX;
        e["End"][1] = s.stuEndLocation.nY;
        e["Length"] = static_cast<double>(s.nLenth);
    }
}

}  // namespace

int VideoAnalyse_Global_Scene_Parse(const Json::Value& scene, tagCFG_ANALYSEGLOBAL_SCENE& out)
{
    // Tested before out is written, so a return of 0 leaves the slot untouched.
    const Json::Value& detail = scene["Detail"];
    if (detail.isNull()) {
        return 0;
    }
    const Json::Value& type = scene["Type"];
    // A type that is no text is stored as empty, finds no reader and leaves the detail alone, yet
    // the scene still returns 1.
    globalCopyText(type.isString() ? type.asString() : std::string(), out.szSceneType, sizeof out.szSceneType);
    if (const SceneKind* k = sceneKindOf(out.szSceneType)) {
        k->parse(detail, out.stuDetail);
    }
    return 1;
}

void VideoAnalyse_Global_Scene_Packet(Json::Value& scene, const tagCFG_ANALYSEGLOBAL_SCENE& in)
{
    const std::string type = globalFieldText(in.szSceneType, sizeof in.szSceneType);
    scene["Type"] = type;
    Json::Value& detail = scene["Detail"];
    // Made an object first, so that a known type with nothing to write, such as "TrafficPatrol"
    // without hints, still gets an empty object. Left null, it would make the parse take the scene
    // as having no detail.
    detail = Json::Value(Json::objectValue);
    if (const SceneKind* k = sceneKindOf(type.c_str())) {
        k->packet(in.stuDetail, detail);
    } else {
        detail = Json::Value();
    }
}

int ParseAnalyseGlobal(const Json::Value& table, tagCFG_ANALYSEGLOBAL_INFO& info)
{
    const Json::Value& period = table["TimePeriod"];
    readPeriod(period, info.stuDayTime, info.stuNightTime, info.emSwitchMode);
    // The plain "TimePeriod" above fills the record's own fields, while "TimePeriod1" onwards go
    // to the array the caller supplied with its capacity.
    readNumbered(table, "TimePeriod", info.pstuTimePeriod, info.nTimePeriodCapacity, info.nTimePeriodNum,
                 [](const Json::Value& v, tagCFG_TIME_PERIOD_INFO& p) {
                     readPeriod(v, p.stuDay, p.stuNight, p.emSwitchMode);
                 });
    const Json::Value& scene = table["Scene"];
    // Has to come before the detail, because readMainDetail chooses its branch by szSceneType.
    if (has(scene["Type"])) {
        globalCopyText(scene["Type"].asString(), info.szSceneType, sizeof info.szSceneType);
    }
    if (has(scene["Jitter"])) {
        // The valid flag is set here but not cleared; without the key it stays as the caller left
        // it. The same goes for the flag of "Dejitter".
        info.nJitter = scene["Jitter"].asInt();
        info.bJitterValid = 1;
    }
    if (has(scene["Dejitter"])) {
        info.bDejitter = scene["Dejitter"].asBool() ? 1 : 0;
        info.bDejitterValid = 1;
    }
    if (has(scene["CustomData"])) {
        readCustomData(scene["CustomData"], info);
    }
    if (has(scene["Detail"])) {
        readMainDetail(scene["Detail"], info);
    }
    if (has(scene["Staffs"])) {
        readStaffs(scene["Staffs"], info);
    }
    if (has(table["CalibrateArea"])) {
        parseCalibrateArea(table["CalibrateArea"], info.stuCalibrateArea, 10, &info.nCalibrateAreaNum);
    }
    readNumbered(table, "CalibrateArea", info.pstuCalibrateGroup, info.nCalibrateGroupCapacity,
                 info.nCalibrateGroupNum, [](const Json::Value& v, tagCFG_CALIBRATEAREA_GROUP& g) {
                     parseCalibrateArea(v, g.stuCalibrateArea, 10, &g.nCalibrateAreaNum);
                 });
    // Scenes 1 to 32, up to the first absent key (a parse that stopped at 31
    // dropped the last of the 32 scenes the packet writes); a scene without
    // a detail keeps its slot but is not counted.
    info.nSceneNum = 0;
    for (int n = 1; n <= kNumbered; ++n) {
        const Json::Value& v = table[numberedKey("Scene", n)];
        if (v.isNull()) {
            break;
        }
        if (VideoAnalyse_Global_Scene_Parse(v, info.stuScenes[n - 1]) == 1) {
            ++info.nSceneNum;
        }
    }
    return 1;
}

int PacketAnalyseGlobal(Json::Value& table, const tagCFG_ANALYSEGLOBAL_INFO& info)
{
    writePeriod(info.stuDayTime, info.stuNightTime, info.emSwitchMode, table["TimePeriod"]);
    // All or nothing: a count above the stated capacity writes no numbered period at all, as the
    // array cannot hold that many. The calibration groups below follow the same rule.
    if (info.pstuTimePeriod != nullptr && info.nTimePeriodNum != 0 &&
        info.nTimePeriodCapacity >= info.nTimePeriodNum) {
        for (uint32_t n = 1; n <= info.nTimePeriodNum; ++n) {
            const tagCFG_TIME_PERIOD_INFO& p = info.pstuTimePeriod[n - 1];
            writePeriod(p.stuDay, p.stuNight, p.emSwitchMode, table[numberedKey("TimePeriod", static_cast<int>(n))]);
        }
    }
    Json::Value& scene = table["Scene"];
    scene["Type"] = globalFieldText(info.szSceneType, sizeof info.szSceneType);
    scene["Jitter"] = info.nJitter;
    scene["Dejitter"] = info.bDejitter != 0;
    writeCustomData(info, scene);
    writeMainDetail(info, scene["Detail"]);
    writeStaffs(info, scene);
    // Limited while unsigned, so a count above the int range cannot become negative in the cast.
    PacketCalibrateArea(table, info.stuCalibrateArea, static_cast<int>(std::min<uint32_t>(info.nCalibrateAreaNum, 10)),
                        0);
    if (info.pstuCalibrateGroup != nullptr && info.nCalibrateGroupNum != 0 &&
        info.nCalibrateGroupCapacity >= info.nCalibrateGroupNum) {
        for (uint32_t n = 1; n <= info.nCalibrateGroupNum; ++n) {
            const tagCFG_CALIBRATEAREA_GROUP& g = info.pstuCalibrateGroup[n - 1];
            // PacketCalibrateArea leaves the table alone for 0 areas, so an empty group needs its
            // own branch to get a key.
            if (g.nCalibrateAreaNum != 0) {
                PacketCalibrateArea(table, g.stuCalibrateArea,
                                    static_cast<int>(std::min<uint32_t>(g.nCalibrateAreaNum, 10)), n);
            } else {
                // An empty group stands as a JSON null, never as a text.
                table[numberedKey("CalibrateArea", static_cast<int>(n))] = Json::Value();
            }
        }
    }
    // A count above 32 is cut, where the two caller arrays above are left out when their counts
    // are too large.
    const uint32_t scenes = std::min<uint32_t>(info.nSceneNum, kNumbered);
    for (uint32_t n = 1; n <= scenes; ++n) {
        VideoAnalyse_Global_Scene_Packet(table[numberedKey("Scene", static_cast<int>(n))], info.stuScenes[n - 1]);
    }
    return 1;
}

}  // namespace ConfigSdk::detail

namespace ConfigSdk {

int VideoAnalyse_Global_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ANALYSEGLOBAL_INFO)) {
        return 0;
    }
    NetSDK::Json::Value root;
    // "result" is not looked at while the table is there; an error answer
    // without it is refused (read as no configuration it would report the
    // device's failure as success).
    if (!ReadAnswer(text, root) || (AnswerTable(root).isNull() && detail::ErrorAnswer(root))) {
        return 0;
    }
    detail::AlignedRecord<tagCFG_ANALYSEGLOBAL_INFO> g;
    // The parse works on g.info, which take has to supply first; giveBack then hands the result to
    // out.
    if (!g.take(out)) {
        return 0;
    }
    // The caller prepared the record: members whose keys are missing keep
    // what it holds.
    detail::ParseAnalyseGlobal(AnswerTable(root), *g.info);
    g.giveBack(out);
    detail::SetReturned(returnedLength, sizeof(tagCFG_ANALYSEGLOBAL_INFO));
    return 1;
}

int VideoAnalyse_Global_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_ANALYSEGLOBAL_INFO)) {
        return 0;
    }
    // The buffer is cleared first, so a failed take leaves zeros in it and not an earlier text.
    std::memset(out, 0, outLength);
    detail::AlignedRecord<tagCFG_ANALYSEGLOBAL_INFO> g;
    // take asks for a plain void*, hence the cast; the packing below reads g.info through a const
    // reference.
    if (!g.take(const_cast<void*>(in))) {
        return 0;
    }
    NetSDK::Json::Value table(NetSDK::Json::objectValue);
    detail::PacketAnalyseGlobal(table, *g.info);
    return WriteText(table, out, outLength);
}

}  // namespace ConfigSdk

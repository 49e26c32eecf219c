// The master-slave tracker: its channel count, its global settings and
// capabilities (versioned records, through the size-aware copy) and the
// calibration matrices of its slaves.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

const char* const g_szZoomType[3] = {"StationaryExpectMultiple", "IVSAdaptive", "ExpectMultipleAdaptive"};
const char* const g_szTrackingMode[6] = {"AlarmTrack",       "ManualSelectObjectTrack", "AutomaticSelectObjectTrack",
                                         "SelectPointTrack", "MixTrack",                "SlaveCameraSelfControl"};

namespace {

// The position of `name` in `names` (compared byte for byte), -1 when absent.
int masterSlaveIndex(const char* name, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(name, names[i]) == 0) {
            return i;
        }
    }
    return -1;
}

uint32_t callerSize(const void* p)
{
    uint32_t size = 0;
    std::memcpy(&size, p, sizeof size);
    return size;
}

void addCameraType(tagCFG_CAMERA_TYPE_INFO& info, const Json::Value& type, const Json::Value& scene)
{
    tagCFG_CAMERA_TYPE_ENTRY& e = info.stuTypes[info.nCount++];
    detail::Text(type, e.szType);
    detail::Text(scene, e.szSceneType);
}

}  // namespace

// A zoom type by name: a name of the table gives its value, any other text
// CFG_ZOOM_TYPE_UNKNOWN; a null text changes nothing.
void ZoomTypeStr2Int(const char* name, tagCFG_ZOOM_TYPE& type)
{
    if (name != nullptr) {
        type = static_cast<tagCFG_ZOOM_TYPE>(masterSlaveIndex(name, g_szZoomType, 3));
    }
}

// A tracking mode by name: a name of the table gives its value; any other
// text, or a null one, changes nothing.
void TrackingModeStr2Int(const char* name, tagCFG_TRACKING_MODE& mode)
{
    const int i = name != nullptr ? masterSlaveIndex(name, g_szTrackingMode, 6) : -1;
    if (i >= 0) {
        mode = static_cast<tagCFG_TRACKING_MODE>(i);
    }
}

void ParseConfigCameraInfo(const Json::Value& list, tagCFG_CAMERA_TYPE_INFO& info)
{
    if (list.type() != Json::arrayValue) {
        return;
    }
    info.nCount = 0;
    for (Json::ArrayIndex i = 0; i < list.size() && i < 64; ++i) {
        addCameraType(info, list[i]["Type"], list[i]["SceneType"]);
    }
}

// Each element gives one (type, scene type) pair per scene type, or one pair
// with no scene type; at most 64 pairs.
void ParseCapCameraInfo(const Json::Value& list, tagCFG_CAMERA_TYPE_INFO& info)
{
    if (list.type() != Json::arrayValue) {
        return;
    }
    info.nCount = detail::Capped(info.nCount, 64);
    for (Json::ArrayIndex i = 0; i < list.size() && info.nCount < 64; ++i) {
        const Json::Value& scenes = list[i]["SceneType"];
        if (scenes.isNull()) {
            addCameraType(info, list[i]["Type"], Json::Value(""));
            continue;
        }
        for (Json::ArrayIndex j = 0; j < scenes.size() && info.nCount < 64; ++j) {
            addCameraType(info, list[i]["Type"], scenes[j]);
        }
    }
}

void PacketCameraInfo(const tagCFG_CAMERA_TYPE_INFO& info, Json::Value& list)
{
    if (info.nCount < 1 || info.nCount > 64) {
        list = Json::Value();
        return;
    }
    for (int i = 0; i < info.nCount; ++i) {
        list[i]["Type"] = detail::Str(info.stuTypes[i].szType);
        list[i]["SceneType"] = detail::Str(info.stuTypes[i].szSceneType);
    }
}

namespace {

// The record is read into a full working copy that reaches the caller
// through the size-aware copy at the caller's own size (0: nothing is
// copied), never past the full declaration, which the buffer holds. The
// returned length is the caller's size, or `returned` when given.
template <typename T>
int masterSlaveParse(const ParamCopy::Layout& layout, const char* text, void* out, unsigned int outLength,
                     unsigned int* returnedLength, bool (*read)(const Json::Value& root, T& local),
                     const uint32_t* returned = nullptr)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(T)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    auto local = std::make_unique<T>();
    std::memset(local.get(), 0, sizeof(T));
    local->nStructSize = sizeof(T);
    if (!read(root, *local)) {
        return 0;
    }
    ParamCopy::Copy(layout, local.get(), sizeof(T), out, outLength);
    detail::SetReturned(returnedLength, returned != nullptr ? *returned : callerSize(out));
    return 1;
}

bool readCollect(const Json::Value& root, tagCFG_MASTERSLAVETRACKER_INFO& info)
{
    if (root["result"].isBool() && !root["result"].asBool()) {
        return false;
    }
    if (detail::Present(AnswerChannels(root))) {
        info.nChannelNum = AnswerChannels(root).asInt();
    }
    return true;
}

bool readGlobal(const Json::Value& root, tagCFG_MASTERSLAVE_GLOBAL_INFO& g)
{
    const Json::Value& t = AnswerTable(root);
    if (!detail::ResultTrue(root) || t.isNull()) {
        return false;
    }
    const std::pair<const char*, float*> reals[] = {
        {"MaxZoom", &g.fMaxZoom},
        {"MinZoom", &g.fMinZoom},
        {"ExpectMultiple", &g.fExpectMultiple},
        {"PollTrackTime", &g.fPollTrackTime},
        {"SelectPointTrackTime", &g.fSelectPointTrackTime},
        {"ManualSelectObjectTrackTime", &g.fManualSelectObjectTrackTime},
        {"ExpectMultipleEngleX", &g.fExpectMultipleEngleX},
        {"ExpectMultipleEngleY", &g.fExpectMultipleEngleY},
        {"MinFocus", &g.fMinFocus},
        {"MaxFocus", &g.fMaxFocus},
    };
    for (const auto& [key, member] : reals) {
        *member = t[key].asFloat();
    }
    g.fTargetFaceSize0 = t["TargetFaceSize"][0].asFloat();
    g.fTargetFaceSize1 = t["TargetFaceSize"][1].asFloat();
    if (t["ZoomType"].isString()) {
        auto zoom = static_cast<tagCFG_ZOOM_TYPE>(g.emZoomType);
        ZoomTypeStr2Int(t["ZoomType"].asCString(), zoom);
        g.emZoomType = zoom;
    }
    if (t["TrackingMode"].isString()) {
        auto mode = static_cast<tagCFG_TRACKING_MODE>(g.emTrackingMode);
        TrackingModeStr2Int(t["TrackingMode"].asCString(), mode);
        g.emTrackingMode = mode;
    }
    if (detail::Present(t["CameraInfo"])) {
        ParseConfigCameraInfo(t["CameraInfo"]["Camera"], g.stuCamera);
        ParseConfigCameraInfo(t["CameraInfo"]["Dome"], g.stuDome);
    }
    if (detail::Present(t["TrackZoomLevel"])) {
        g.nTrackZoomLevel = t["TrackZoomLevel"].asInt();
    }
    if (detail::Present(t["ReturnPtzPreset"])) {
        g.bReturnPtzPreset = t["ReturnPtzPreset"].asBool() ? 1 : 0;
    }
    return true;
}

bool readCaps(const Json::Value& root, tagCFG_CAP_MASTERSLAVE_INFO& c)
{
    const Json::Value& caps = AnswerCaps(root);
    // "result" is not looked at while "caps" is there; an error answer
    // without it is refused (read as empty capabilities it would report the
    // device's failure as success).
    if (caps.isNull() && detail::ErrorAnswer(root)) {
        return false;
    }
    const Json::Value& modes = caps["SupportedTrackingMode"];
    for (Json::ArrayIndex i = 0; i < modes.size(); ++i) {
        if (!modes[i].isString()) {
            continue;
        }
        auto m = static_cast<tagCFG_TRACKING_MODE>(-1);
        TrackingModeStr2Int(modes[i].asCString(), m);
        if (m >= 0) {
            c.bSupportedTrackingMode[m] = 1;
        }
    }
    ParseCapCameraInfo(caps["SupportedCameraInfo"]["Camera"], c.stuCamera);
    ParseCapCameraInfo(caps["SupportedCameraInfo"]["Dome"], c.stuDome);
    return true;
}

void writeGlobal(const void* p, Json::Value& t)
{
    const auto& g = *static_cast<const tagCFG_MASTERSLAVE_GLOBAL_INFO*>(p);
    const std::pair<const char*, float> reals[] = {
        {"MaxZoom", g.fMaxZoom},
        {"MinZoom", g.fMinZoom},
        {"ExpectMultiple", g.fExpectMultiple},
        {"PollTrackTime", g.fPollTrackTime},
        {"SelectPointTrackTime", g.fSelectPointTrackTime},
        {"ManualSelectObjectTrackTime", g.fManualSelectObjectTrackTime},
        {"ExpectMultipleEngleX", g.fExpectMultipleEngleX},
        {"ExpectMultipleEngleY", g.fExpectMultipleEngleY},
        {"MinFocus", g.fMinFocus},
        {"MaxFocus", g.fMaxFocus},
    };
    for (const auto& [key, value] : reals) {
        t[key] = static_cast<double>(value);
    }
    t["TargetFaceSize"][0] = static_cast<double>(g.fTargetFaceSize0);
    t["TargetFaceSize"][1] = static_cast<double>(g.fTargetFaceSize1);
    if (g.emZoomType >= 0 && g.emZoomType < 3) {
        t["ZoomType"] = g_szZoomType[g.emZoomType];
    }
    if (g.emTrackingMode >= 0 && g.emTrackingMode < 6) {
        t["TrackingMode"] = g_szTrackingMode[g.emTrackingMode];
    }
    PacketCameraInfo(g.stuCamera, t["CameraInfo"]["Camera"]);
    PacketCameraInfo(g.stuDome, t["CameraInfo"]["Dome"]);
    t["TrackZoomLevel"] = g.nTrackZoomLevel;
    t["ReturnPtzPreset"] = g.bReturnPtzPreset != 0;
}

void readCalibrate(const Json::Value& v, tagCFG_CALIBRATE_MATRIX_INFO& m)
{
    if (v["SlaveSN"].isString()) {
        detail::Text(v["SlaveSN"], m.szSlaveSN);
    }
    const Json::Value& matrix = v["Matrix"];
    if (matrix.type() == Json::arrayValue) {
        m.nMatrixNum = std::min<Json::ArrayIndex>(matrix.size(), 8);
        for (uint32_t i = 0; i < m.nMatrixNum; ++i) {
            // The packet writes the matrix as signed numbers (4294967295 as
            // -1): a negative one is read back as the same 32 bits, where the
            // unsigned read would turn a matrix this converter wrote into 0.
            m.dwMatrix[i] = matrix[i].isInt() ? static_cast<uint32_t>(matrix[i].asInt()) : matrix[i].asUInt();
        }
    }
}

void writeCalibrate(const tagCFG_CALIBRATE_MATRIX_INFO& m, Json::Value& v)
{
    v["SlaveSN"] = detail::Str(m.szSlaveSN);
    for (uint32_t i = 0; i < std::min<uint32_t>(m.nMatrixNum, 8); ++i) {
        v["Matrix"][i] = static_cast<Json::Int>(static_cast<int32_t>(m.dwMatrix[i]));
    }
}

}  // namespace

int MasterSlaver_GetCollect_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return masterSlaveParse<tagCFG_MASTERSLAVETRACKER_INFO>(ParamCopy::kMasterSlaveTracker, text, out, outLength,
                                                            returnedLength, readCollect);
}

int MasterSlaver_GLOBAL_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return masterSlaveParse<tagCFG_MASTERSLAVE_GLOBAL_INFO>(ParamCopy::kMasterSlaveGlobal, text, out, outLength,
                                                            returnedLength, readGlobal);
}

// The returned length is 4 whatever the caller's size.
int MasterSlaver_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    constexpr uint32_t kReturned = 4;
    return masterSlaveParse<tagCFG_CAP_MASTERSLAVE_INFO>(ParamCopy::kCapMasterSlave, text, out, outLength,
                                                         returnedLength, readCaps, &kReturned);
}

// The caller's record at its own size into a zeroed full copy (a size of 0
// gives every default); a size past inLen is refused. The text buffer is
// not cleared. (Fewer than 4 bytes hold no size: refused.)
int MasterSlaver_GLOBAL_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < 4 || callerSize(in) > inLength) {
        return 0;
    }
    auto local = std::make_unique<tagCFG_MASTERSLAVE_GLOBAL_INFO>();
    std::memset(local.get(), 0, sizeof *local);
    local->nStructSize = sizeof *local;
    ParamCopy::Copy(ParamCopy::kMasterSlaveGlobal, in, inLength, local.get(), sizeof *local);
    Json::Value doc;
    writeGlobal(local.get(), doc);
    return WriteText(doc, out, outLength, Output::Kept);
}

// Returned length: 4 for an array, one record for an object, untouched for
// a table of another kind.
int MasterSlaver_CalibrateMatrix_Parse(const char* text, void* out, unsigned int outLength,
                                       unsigned int* returnedLength)
{
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_CALIBRATE_MATRIX_INFO), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    if (t.isNull()) {
        return 0;
    }
    auto* records = static_cast<tagCFG_CALIBRATE_MATRIX_INFO*>(out);
    if (t.type() == Json::arrayValue) {
        const std::size_t room = outLength / sizeof(tagCFG_CALIBRATE_MATRIX_INFO);
        for (std::size_t i = 0; i < t.size() && i < room; ++i) {
            readCalibrate(t[static_cast<Json::ArrayIndex>(i)], records[i]);
        }
        detail::SetReturned(returnedLength, 4);
    } else if (t.type() == Json::objectValue) {
        readCalibrate(t, records[0]);
        detail::SetReturned(returnedLength, sizeof(tagCFG_CALIBRATE_MATRIX_INFO));
    }
    return 1;
}

// One record: its object; more: an array; less than one: "null". The text
// buffer is not cleared.
int MasterSlaver_CalibrateMatrix_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    constexpr std::size_t size = sizeof(tagCFG_CALIBRATE_MATRIX_INFO);
    if (in == nullptr || out == nullptr || outLength == 0) {
        return 0;
    }
    const auto* records = static_cast<const tagCFG_CALIBRATE_MATRIX_INFO*>(in);
    Json::Value doc;
    if (inLength == size) {
        writeCalibrate(records[0], doc);
    } else if (inLength > size) {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / size; ++i) {
            writeCalibrate(records[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

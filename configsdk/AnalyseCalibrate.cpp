// Calibration areas (image regions with a reference line, a ground area and
// measuring staffs) and the calibration of analysis scenes
// ("VideoAnalyseCalibrate") with the PTZ position each was made at.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "configsdk/AnalyseRules.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"

namespace ConfigSdk::detail {

namespace {

// Carries calibration scenes between the device's JSON and the caller's structs, both ways. The
// parse copies the caller's header to learn where the scene array is and how many it holds, then
// fills each scene, handing its areas to parseCalibrateArea and its position to readPosition. Most
// members are written only when their key is there, so a prepared record keeps its old values for
// missing keys. The packet walks the same structs in the other direction. The two area functions
// also serve the analysis-global configuration.
const char* const kStaffTypes[] = {"", "Horizontal", "Vertical", "Any", "Cross"};
const char* const kAreaTypes[] = {"", "Groud", "Horizontal", "Vertical", "Any"};

// A value that is not an array counts as 0 elements, so the loops over the result do not run for
// it. The cap must not be negative, as it is cast to an unsigned index.
int areaListSize(const Json::Value& v, int cap)
{
    return static_cast<int>(std::min<Json::ArrayIndex>(v.type() == Json::arrayValue ? v.size() : 0,
                                                       static_cast<Json::ArrayIndex>(cap)));
}

// Folds a to z by subtracting 32, so other bytes must match exactly. If one text ends first, its
// zero differs from the other's character and the loop stops there, before reading past either
// end.
bool areaSame(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

// A name of a five-row table (case ignored) into code; no match keeps it.
void readType(const Json::Value& v, const char* const (&names)[5], int32_t& code)
{
    const std::string text = v.asString();
    // Row 0 is the empty name, so an empty text sets code 0, while an unknown name leaves code
    // alone. The two tables order their names differently: "vertical" is 2 for a staff and 3 for
    // an area.
    for (int i = 0; i < 5; ++i) {
        if (areaSame(names[i], text.c_str())) {
            code = i;
            return;
        }
    }
}

// Every non-null element is counted; one of two entries or more fills its point.
template <class P>
void readAreaPoints(const Json::Value& v, P* points, int32_t& count)
{
    count = 0;
    const int n = areaListSize(v, 20);
    for (int j = 0; j < n; ++j) {
        if (v[j].isNull()) {
            continue;
        }
        ++count;
        if (v[j].size() >= 2) {
            points[j].nX = v[j][0].asInt();
            points[j].nY = v[j][1].asInt();
        }
    }
}

template <class P>
void writeAreaPoints(const P* points, int32_t count, Json::Value& parent, const char* key)
{
    // The key is first touched inside the loop, so a count of 0 or less leaves it out instead of
    // writing an empty array.
    const int n = std::clamp(count, 0, 20);
    for (int j = 0; j < n; ++j) {
        parent[key][j][0] = points[j].nX;
        parent[key][j][1] = points[j].nY;
    }
}

void readArea(const Json::Value& a, tagCFG_CALIBRATEAREA_INFO& area)
{
    if (!a["Line"].isNull()) {
        readAreaPoints(a["Line"], area.stuLine, area.nLinePoint);
    }
    if (!a["Length"].isNull()) {
        area.fLenth = static_cast<float>(a["Length"].asDouble());
    }
    if (!a["Area"].isNull()) {
        readAreaPoints(a["Area"], area.stuCalibratePloygonArea, area.nCalibratePloygonAreaNum);
    }
    if (!a["Staffs"].isNull()) {
        area.nStaffNum = areaListSize(a["Staffs"], 20);
        // A null staff still takes its index: [a, null, c] gives a count of 3 with c at 2, and
        // slot 1 keeps what the caller had there.
        for (int j = 0; j < area.nStaffNum; ++j) {
            const Json::Value& s = a["Staffs"][j];
            if (s.isNull()) {
                continue;
            }
            tagCFG_STAFF_INFO& staff = area.stuStaffs[j];
            if (!s["Start"].isNull() && s["Start"].size() >= 2) {
                staff.stuStartLocation.nX = s["Start"][0].asInt();
                staff.stuStartLocation.nY = s["Start"][1].asInt();
            }
            if (!s["End"].isNull() && s["End"].size() >= 2) {
                staff.stuEndLocation.nX = s["End"][0].asInt();
                staff.stuEndLocation.nY = s["End"][1].asInt();
            }
            if (!s["Length"].isNull()) {
                staff.nLenth = static_cast<float>(s["Length"].asDouble());
            }
            if (!s["Type"].isNull()) {
                readType(s["Type"], kStaffTypes, staff.emType);
            }
        }
    }
    if (!a["Type"].isNull()) {
        readType(a["Type"], kAreaTypes, area.emType);
    }
}

void writeArea(const tagCFG_CALIBRATEAREA_INFO& area, Json::Value& a)
{
    writeAreaPoints(area.stuLine, area.nLinePoint, a, "Line");
    a["Length"] = static_cast<double>(area.fLenth);
    writeAreaPoints(area.stuCalibratePloygonArea, area.nCalibratePloygonAreaNum, a, "Area");
    const int staffs = std::clamp(area.nStaffNum, 0, 20);
    for (int j = 0; j < staffs; ++j) {
        const tagCFG_STAFF_INFO& staff = area.stuStaffs[j];
        Json::Value& s = a["Staffs"][j];
        s["Start"][0] = staff.stuStartLocation.nX;
        s["Start"][1] = staff.stuStartLocation.nY;
        s["End"][0] = staff.stuEndLocation.nX;
        s["End"][1] = staff.stuEndLocation.nY;
        s["Length"] = static_cast<double>(staff.nLenth);
        // The range test keeps the index inside the table and leaves "Type" out for code 0, so the
        // empty name in row 0 is not written.
        if (staff.emType >= 1 && staff.emType <= 4) {
            s["Type"] = kStaffTypes[staff.emType];
        }
    }
    if (area.emType >= 1 && area.emType <= 4) {
        a["Type"] = kAreaTypes[area.emType];
    }
}

// The position as reals: pan and tilt in half turns, zoom as a fraction.
void readPosition(const Json::Value& v, tagCFG_CALIBRATE_SCENE_INFO& scene)
{
    // The three reals belong together: an array of another length changes neither position nor
    // zoom.
    if (v.type() != Json::arrayValue || v.size() != 3) {
        return;
    }
    const double p = v[0].asDouble();
    const double t = v[1].asDouble();
    const double z = v[2].asDouble();
    // A half turn is 1800 units and the added 0.5 rounds, so 0.25 gives 450.
    if (p >= 0 && p <= 1) {
        scene.nPositionX = static_cast<int32_t>(p * 1800 + 0.5);
    } else if (p >= -1 && p < 0) {
        // Negative pans are moved up by a full turn of 3600, so -0.5 gives 2700 and -1 gives 1800,
        // the same as 1 above.
        scene.nPositionX = static_cast<int32_t>(p * 1800 + 3600);
    } else {
        scene.nPositionX = 0;
    }
    if (t >= -1 && t <= 1) {
        // The sign is turned round between JSON and struct: 0.5 becomes -900. The cast cuts
        // towards zero, so 0.5 is added or taken away by sign to round both directions alike.
        const double tilt = t * -1800;
        scene.nPositionY = static_cast<int32_t>(tilt >= 0 ? tilt + 0.5 : tilt - 0.5);
    } else {
        scene.nPositionY = 0;
    }
    scene.nZoom = z >= 0 && z <= 1 ? static_cast<int32_t>(z * 128 + 0.5) : 0;
}

void writePosition(const tagCFG_CALIBRATE_SCENE_INFO& scene, Json::Value& v)
{
    const int32_t pan = scene.nPositionX;
    if (pan >= 0 && pan <= 1799) {
        v[0] = pan / 1800.0;
    } else if (pan >= 1800 && pan <= 3600) {
        v[0] = (pan - 3600) / 1800.0;
    } else {
        v[0] = 0;
    }
    // Tilts from -18000 (ten times the member's lower bound) to 1800 are
    // written as their real; any other tilt writes 0.
    v[1] = scene.nPositionY >= -18000 && scene.nPositionY <= 1800 ? scene.nPositionY / -1800.0 : Json::Value(0);
    v[2] = scene.nZoom >= 1 && scene.nZoom <= 128 ? scene.nZoom / 128.0 : Json::Value(0);
}

}  // namespace

void parseCalibrateArea(const Json::Value& areas, tagCFG_CALIBRATEAREA_INFO* list, int capacity, uint32_t* count)
{
    // Checked before *count is reset, so a refused call leaves list and count as they were. A
    // capacity below 1 must stop here, because areaListSize would cast a negative one to a huge
    // unsigned cap.
    if (list == nullptr || count == nullptr || capacity < 1 || areas.type() != Json::arrayValue) {
        return;
    }
    *count = 0;
    const int n = areaListSize(areas, capacity);
    for (int i = 0; i < n; ++i) {
        if (areas[i].isNull()) {
            continue;
        }
        ++*count;
        readArea(areas[i], list[i]);
    }
}

void PacketCalibrateArea(Json::Value& parent, const tagCFG_CALIBRATEAREA_INFO* list, int count, uint32_t index)
{
    // With nothing to write the parent is not touched, so the key is absent rather than empty.
    if (list == nullptr || count < 1) {
        return;
    }
    char name[32] = "CalibrateArea";
    // Index 0 writes the plain key, while index 3 writes "CalibrateArea3".
    if (index != 0) {
        std::snprintf(name, sizeof name, "CalibrateArea%d", static_cast<int>(index));
    }
    Json::Value& member = parent[name];
    // At most the 10 areas every caller's list holds: a larger count read
    // past the caller's list.
    const int n = std::min(count, 10);
    for (int i = 0; i < n; ++i) {
        writeArea(list[i], member[i]);
    }
}

}  // namespace ConfigSdk::detail

namespace ConfigSdk {

int VideoAnalyseCalibrate_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    NetSDK::Json::Value root;
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_VIDEOANALYSE_CALIBRATE_INFO) ||
        !ReadAnswer(text, root)) {
        return 0;
    }
    const NetSDK::Json::Value& table = AnswerTable(root);
    if (table.type() != NetSDK::Json::arrayValue) {
        return 0;
    }
    tagCFG_VIDEOANALYSE_CALIBRATE_INFO header;
    // out is untyped memory, so the header is worked on in a local copy and copied back, which
    // asks no alignment of the caller.
    std::memcpy(&header, out, sizeof header);
    // The returned length is never written.
    (void)returnedLength;
    if (table.size() == 0) {
        return 1;
    }
    const int count =
        static_cast<int>(std::min<int64_t>(header.nMaxCalibrateSceneNum, static_cast<int64_t>(table.size())));
    header.nRetCalibrateSceneNum = count;
    // Written back before the pointer test, so a caller with a null scene array gets 0 returned
    // but can still read the count.
    std::memcpy(out, &header, sizeof header);
    if (count > 0 && header.pstuCalibrateSceneInfo == nullptr) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const NetSDK::Json::Value& e = table[i];
        // The lookups below go by key, which an array does not offer. Scenes before this one are
        // already filled when 0 is returned.
        if (e.type() == NetSDK::Json::arrayValue) {
            return 0;
        }
        tagCFG_CALIBRATE_SCENE_INFO& scene = header.pstuCalibrateSceneInfo[i];
        if (!e["SceneID"].isNull()) {
            scene.nSceneID = e["SceneID"].asInt();
        }
        if (!e["PtzPresetID"].isNull()) {
            scene.nPtzPresetID = e["PtzPresetID"].asInt();
        }
        const NetSDK::Json::Value& areas = e["CalibrateArea"];
        if (areas.isNull()) {
            scene.bCalibrateAreaValid = 0;
            scene.nCalibrateAreaNum = 0;
        } else {
            scene.bCalibrateAreaValid = 1;
            if (areas.type() == NetSDK::Json::arrayValue && areas.size() > 0) {
                uint32_t filled = 0;
                detail::parseCalibrateArea(areas, scene.stuCalibrateArea, 10, &filled);
                scene.nCalibrateAreaNum = static_cast<int32_t>(filled);
            }
        }
        detail::readPosition(e["Position"], scene);
    }
    return 1;
}

int VideoAnalyseCalibrate_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_VIDEOANALYSE_CALIBRATE_INFO)) {
        return 0;
    }
    tagCFG_VIDEOANALYSE_CALIBRATE_INFO header;
    std::memcpy(&header, in, sizeof header);
    if (header.nRetCalibrateSceneNum > 0 && header.pstuCalibrateSceneInfo == nullptr) {
        return 0;
    }
    // Never more scenes than the caller's array holds: a count past it read
    // beyond the caller's array. No scene writes "null". The text buffer is
    // not cleared.
    const int count = std::clamp(header.nRetCalibrateSceneNum, 0, std::max(header.nMaxCalibrateSceneNum, 0));
    NetSDK::Json::Value table;
    for (int i = 0; i < count; ++i) {
        const tagCFG_CALIBRATE_SCENE_INFO& scene = header.pstuCalibrateSceneInfo[i];
        NetSDK::Json::Value& e = table[i];
        e["SceneID"] = scene.nSceneID;
        e["PtzPresetID"] = scene.nPtzPresetID;
        // The area count alone decides here, not bCalibrateAreaValid. With no areas the key is
        // left out, and the parse then sets that flag to 0.
        detail::PacketCalibrateArea(e, scene.stuCalibrateArea, scene.nCalibrateAreaNum, 0);
        detail::writePosition(scene, e["Position"]);
    }
    return WriteText(table, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

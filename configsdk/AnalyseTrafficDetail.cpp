// The traffic detail of an analysis scene ("Detail" of a "Traffic" scene):
// lanes with their lines, light groups with their attributes, plate options,
// division lines, light colour adjustment and parking spaces. One body serves
// the numbered scene's record and the global record, whose members carry the
// same names in other places.
//
// Reading fills the record in place. Counts never pass their arrays in either
// direction: a list element that is skipped (too short, or null) takes no
// slot, so the points or names kept are the first ones of the count. A list's
// elements are counted by the value's size (an object's members read as null
// elements) unless the key is read only from an array.
#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AnalyseGlobal.h"
#include "configsdk/AnalyseRules.h"
#include "netsdk/requests/SerVideoAnalyse.h"
#include "netsdk/transport/platform/SdkText.h"

namespace ConfigSdk::detail {

namespace {

// The position in the table is the number kept in the record, so the order must not change. Slot 0
// is the empty text, which makes an empty, missing or unknown name all come out as 0.
const char* const s_strJudgment[] = {"", "Lane", "Direction", "Both"};
const char* const s_strReportMode[] = {"", "all", "plate"};
// Slot 0 only fills the place of "no type": readLineType takes 0 as no match, and writeLineType
// starts at 1.
const char* const kLineTypes[] = {"", "WhiteSolid", "WhiteDotted", "Yellow"};

// A missing key and an explicit null look the same here, because looking up an absent member of a
// const value yields null.
bool detailPresent(const Json::Value& v)
{
    return !v.isNull();
}

// Null and plain values have size 0, so loops over them do not run. The minimum is taken in the
// unsigned type before the cast, so a huge size cannot turn negative; 25 elements under a cap of
// 20 give 20.
int elements(const Json::Value& v, int cap)
{
    return static_cast<int>(std::min<Json::ArrayIndex>(v.size(), static_cast<Json::ArrayIndex>(cap)));
}

// Used on the write side, where the count comes from the caller's record. With a cap of 8, -3
// becomes 0 and the loop is skipped, while 12 becomes 8.
int bounded(int32_t count, int cap)
{
    return std::clamp<int32_t>(count, 0, cap);
}

// The text of a value (a boolean reads "true" or "false", anything else
// but a text is empty), cut to the field and terminated: copied over a field
// that held a longer text without its terminator, the old text's tail stayed
// behind the new one in a record the caller had not cleared.
void detailReadText(const Json::Value& v, char* field, std::size_t size)
{
    const std::string s = v.asString();
    // One byte is held back for the terminator, so a field of 16 takes at most 15 bytes of text.
    // The size must be at least 1, or the subtraction would wrap.
    const std::size_t n = std::min(s.size(), size - 1);
    std::memcpy(field, s.data(), n);
    field[n] = '\0';
}

// The length search stops at the field's end, so a field filled to its last byte without a
// terminator is taken whole and nothing behind it is read.
std::string detailText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Index of the exact name in the table, 0 for none.
template <std::size_t N>
int32_t detailIndexOf(const char* const (&table)[N], const std::string& text)
{
    // An empty text matches slot 0 at once, which gives the same answer as finding nothing.
    // Callers therefore cannot tell the two apart and treat both as "none".
    for (std::size_t i = 0; i < N; ++i) {
        if (text == table[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// A null or too short value leaves both coordinates as the record had them. Elements after the
// second are ignored.
void detailReadPoint(const Json::Value& v, tagCFG_POLYGON& p)
{
    if (detailPresent(v) && v.size() >= 2) {
        p.nX = v[0].asInt();
        p.nY = v[1].asInt();
    }
}

// Indexing a null value makes it an array, so the caller can hand over a freshly created member.
// There is no flag for an unset point: it is written with whatever the record holds.
void detailWritePoint(const tagCFG_POLYGON& p, Json::Value& v)
{
    v[0] = p.nX;
    v[1] = p.nY;
}

// A lane line: the elements with two members, kept in order.
void readLine(const Json::Value& v, tagCFG_POLYLINE* line, int32_t& count)
{
    // The count doubles as the next free slot and moves only for a usable element:
    // [[1,2],[3],[5,6]] stores (1,2) and (5,6) with a count of 2. The cap of 20 is on elements
    // looked at, so one short element among the first 20 leaves 19 points even if more follow.
    count = 0;
    const int n = elements(v, 20);
    for (int j = 0; j < n; ++j) {
        const Json::Value& e = v[j];
        if (e.size() >= 2) {
            line[count].nX = e[0].asInt();
            line[count].nY = e[1].asInt();
            ++count;
        }
    }
}

// The key is touched only inside the loop, so a line with no points leaves it out. readLane takes
// an absent key as "keep what the record has", not as an empty line.
void writeLine(const char* key, const tagCFG_POLYLINE* line, int32_t count, Json::Value& lane)
{
    const int n = bounded(count, 20);
    for (int k = 0; k < n; ++k) {
        lane[key][k][0] = line[k].nX;
        lane[key][k][1] = line[k].nY;
    }
}

// A missing or unknown name keeps the type already in the record, unlike judgment and reportMode,
// which fall to 0.
void readLineType(const Json::Value& v, int32_t& type)
{
    if (detailPresent(v)) {
        const int32_t t = detailIndexOf(kLineTypes, v.asString());
        if (t != 0) {
            type = t;
        }
    }
}

void writeLineType(const char* key, int32_t type, Json::Value& lane)
{
    // The range check keeps the index inside the table and leaves the key out for 0, so no empty
    // type name is sent.
    if (type >= 1 && type <= 3) {
        lane[key] = kLineTypes[type];
    }
}

// The flag is set in either case, so a missing key clears it. The points and their count are then
// left as they were and mean nothing while the flag is 0.
void readFlaggedLine(const Json::Value& v, uint8_t& valid, tagCFG_POLYLINE* line, int32_t& count)
{
    valid = detailPresent(v) ? 1 : 0;
    if (valid != 0) {
        ParsePolygonPoints(v, elements(v, 20), line, &count);
    }
}

void writeFlaggedLine(const char* key, uint8_t valid, const tagCFG_POLYLINE* line, int32_t count, Json::Value& lane)
{
    // The flag decides here, not the count: a valid line with no points still gets its key,
    // because indexing the lane creates the member.
    if (valid != 0) {
        PacketPolygonPoints(line, bounded(count, 20), lane[key]);
    }
}

// Updates the lane in place: a missing key keeps the field's former value. The exceptions are the
// flags of the detect, pre and post lines, which follow the text each time.
void readLane(const Json::Value& v, tagCFG_TRAFFIC_LANE_INFO& lane)
{
    // The driving direction is read element by element up to the first
    // missing one; the lane's other members are read whatever it holds:
    // leaving the lane there lost its number and lines (a lane written
    // without a direction word read back empty) and packing it again wiped
    // them on the device.
    const Json::Value& dd = v["DrivingDirection"];
    // Each position is looked at only when the one before it is present, so [null, "a", "b"]
    // changes nothing. A first word that is neither of the two known ones keeps the former number,
    // but the texts behind it are still read.
    if (detailPresent(dd) && detailPresent(dd[0])) {
        const std::string d = dd[0].asString();
        if (d == "Approach") {
            lane.drivingDirection = 0;
        } else if (d == "Leave") {
            lane.drivingDirection = 1;
        }
        if (detailPresent(dd[1])) {
            detailReadText(dd[1], lane.drivingDirectionText1, 16);
            if (detailPresent(dd[2])) {
                detailReadText(dd[2], lane.drivingDirectionText2, 16);
            }
        }
    }
    if (detailPresent(v["Number"])) {
        lane.number = v["Number"].asInt();
    }
    const Json::Value& dir = v["Direction"];
    // This key comes in two forms, a single number or a list of names. An empty list fits neither
    // branch and leaves the direction alone.
    if (dir.isIntegral()) {
        lane.direction = dir.asInt();
    } else if (dir.size() >= 1) {
        lane.directionByName = 1;
        // The count starts again from 0 because it is also the slot index. A null name takes no
        // slot, so ["a", null, "b"] ends with two names side by side.
        lane.directionNameCount = 0;
        const int n = elements(dir, 8);
        for (int j = 0; j < n; ++j) {
            if (detailPresent(dir[j])) {
                detailReadText(dir[j], lane.directionNames[lane.directionNameCount], 128);
                ++lane.directionNameCount;
            }
        }
    }
    if (detailPresent(v["LeftLine"])) {
        readLine(v["LeftLine"], lane.leftLine, lane.leftLineCount);
    }
    readLineType(v["LeftLineType"], lane.leftLineType);
    if (detailPresent(v["RightLine"])) {
        readLine(v["RightLine"], lane.rightLine, lane.rightLineCount);
    }
    readLineType(v["RightLineType"], lane.rightLineType);
    if (detailPresent(v["StopLine"])) {
        readLine(v["StopLine"], lane.stopLine, lane.stopLineCount);
    }
    if (detailPresent(v["TrafficLightNumber"])) {
        lane.trafficLightNumber = v["TrafficLightNumber"].asInt();
    }
    // These calls stand without a presence check because the helper needs to see the null to clear
    // the flag.
    readFlaggedLine(v["DetectLine"], lane.detectLineValid, lane.detectLine, lane.detectLineCount);
    readFlaggedLine(v["PreLine"], lane.preLineValid, lane.preLine, lane.preLineCount);
    readFlaggedLine(v["PostLine"], lane.postLineValid, lane.postLine, lane.postLineCount);
}

void writeLane(const tagCFG_TRAFFIC_LANE_INFO& lane, Json::Value& v)
{
    v["Number"] = lane.number;
    // The two texts belong at positions 1 and 2. With a number other than 0 or 1, position 0 is
    // left null rather than letting the texts move up.
    if (lane.drivingDirection == 0) {
        v["DrivingDirection"][0] = "Approach";
    } else if (lane.drivingDirection == 1) {
        v["DrivingDirection"][0] = "Leave";
    }
    v["DrivingDirection"][1] = detailText(lane.drivingDirectionText1, 16);
    v["DrivingDirection"][2] = detailText(lane.drivingDirectionText2, 16);
    writeLine("LeftLine", lane.leftLine, lane.leftLineCount, v);
    writeLineType("LeftLineType", lane.leftLineType, v);
    writeLine("RightLine", lane.rightLine, lane.rightLineCount, v);
    writeLineType("RightLineType", lane.rightLineType, v);
    // One key carries either form, so the flag picks exactly one. With the flag set and no names
    // counted, the key is not written.
    if (lane.directionByName != 0) {
        const int n = bounded(lane.directionNameCount, 8);
        for (int j = 0; j < n; ++j) {
            v["Direction"][j] = detailText(lane.directionNames[j], 128);
        }
    } else {
        v["Direction"] = lane.direction;
    }
    writeLine("StopLine", lane.stopLine, lane.stopLineCount, v);
    v["TrafficLightNumber"] = lane.trafficLightNumber;
    writeFlaggedLine("DetectLine", lane.detectLineValid, lane.detectLine, lane.detectLineCount, v);
    writeFlaggedLine("PreLine", lane.preLineValid, lane.preLine, lane.preLineCount, v);
    writeFlaggedLine("PostLine", lane.postLineValid, lane.postLine, lane.postLineCount, v);
}

// Texts of an attribute: one cleared slot per element read (a non-text is
// empty). The count is the elements read: grown from what an uncleared record
// held, it ran past the eight slots.
void readTexts(const Json::Value& v, char (*texts)[128], int32_t& count)
{
    const int n = elements(v, 8);
    // The count is replaced, not added to, so ten elements in the text give 8 whatever the record
    // held before.
    count = n;
    for (int k = 0; k < n; ++k) {
        GetJsonString(v[k], texts[k], 128, true);
    }
}

// The key appears only when there is at least one text. Each row is 128 bytes and is read up to
// its terminator or its end.
void writeTexts(const char* key, const char (*texts)[128], int32_t count, Json::Value& v)
{
    const int n = bounded(count, 8);
    for (int k = 0; k < n; ++k) {
        v[key][k] = detailText(texts[k], 128);
    }
}

void readLightGroup(const Json::Value& v, tagCFG_TRAFFIC_LIGHT_GROUP_INFO& g)
{
    if (detailPresent(v["Number"])) {
        g.number = v["Number"].asInt();
    }
    const Json::Value& area = v["Area"];
    // The area is taken as a whole or not at all: three numbers leave all four old values, and a
    // fifth is ignored.
    if (detailPresent(area) && area.size() >= 4) {
        for (int i = 0; i < 4; ++i) {
            g.area[i] = area[i].asInt();
        }
    }
    if (detailPresent(v["Direction"])) {
        const std::string d = v["Direction"].asString();
        if (d == "Horizontal") {
            g.direction = 1;
        } else if (d == "Vertical") {
            g.direction = 2;
        }
    }
    if (detailPresent(v["ExternalDetection"])) {
        g.externalDetection = v["ExternalDetection"].asBool() ? 1 : 0;
    }
    if (detailPresent(v["SwingDetection"])) {
        g.swingDetection = v["SwingDetection"].asBool() ? 1 : 0;
    }
    const Json::Value& attrs = v["LightAttribute"];
    if (detailPresent(attrs)) {
        // The count is replaced even if single elements are null. Such an element still owns its
        // slot, and since its members read as null too, the slot keeps its former content.
        g.attributeCount = elements(attrs, 8);
        for (int a = 0; a < g.attributeCount; ++a) {
            const Json::Value& av = attrs[a];
            tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO& at = g.attributes[a];
            if (detailPresent(av["Enable"])) {
                at.enable = av["Enable"].asBool() ? 1 : 0;
            }
            if (detailPresent(av["YellowTime"])) {
                at.yellowTime = av["YellowTime"].asInt();
            }
            // An absent list leaves the old texts and their count, while an empty one passes this
            // check and sets the count to 0.
            if (detailPresent(av["Types"])) {
                readTexts(av["Types"], at.types, at.typeCount);
            }
            if (detailPresent(av["Direction"])) {
                readTexts(av["Direction"], at.directions, at.directionCount);
            }
        }
    }
}

void writeLightGroup(const tagCFG_TRAFFIC_LIGHT_GROUP_INFO& g, Json::Value& v)
{
    v["Number"] = g.number;
    for (int i = 0; i < 4; ++i) {
        v["Area"][i] = g.area[i];
    }
    // A direction other than 1 or 2 writes no key, which readLightGroup takes as no change.
    if (g.direction == 2) {
        v["Direction"] = "Vertical";
    } else if (g.direction == 1) {
        v["Direction"] = "Horizontal";
    }
    v["ExternalDetection"] = g.externalDetection != 0;
    v["SwingDetection"] = g.swingDetection != 0;
    const int n = bounded(g.attributeCount, 8);
    for (int a = 0; a < n; ++a) {
        const tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO& at = g.attributes[a];
        // Indexing creates the attribute in the list, so the list itself exists only when the
        // group has at least one attribute.
        Json::Value& av = v["LightAttribute"][a];
        av["Enable"] = at.enable != 0;
        av["YellowTime"] = at.yellowTime;
        writeTexts("Direction", at.directions, at.directionCount, av);
        writeTexts("Types", at.types, at.typeCount, av);
    }
}

void readParkingSpace(const Json::Value& v, tagCFG_TRAFFIC_PARKING_SPACE_INFO& p)
{
    // Read without a presence check, unlike a lane's number: a missing key gives 0 and does not
    // keep the old value.
    p.number = v["Number"].asInt();
    ParsePolygonPoints(v["Area"], 20, p.area, &p.areaCount);
    const Json::Value& shields = v["ShieldArea"];
    // A missing list has size 0, so the count drops to 0. At most 16 shield areas are kept, each
    // with its own limit of 20 points.
    p.shieldAreaCount = elements(shields, 16);
    for (int j = 0; j < p.shieldAreaCount; ++j) {
        ParsePolygonPoints(shields[j], 20, p.shieldAreas[j].points, &p.shieldAreas[j].pointCount);
    }
}

void writeParkingSpace(const tagCFG_TRAFFIC_PARKING_SPACE_INFO& p, Json::Value& v)
{
    v["Number"] = p.number;
    PacketPolygonPoints(p.area, bounded(p.areaCount, 20), v["Area"]);
    // Both levels are bounded separately: the number of shield areas by 16 here, and the points of
    // each one by 20 inside the loop.
    const int n = bounded(p.shieldAreaCount, 16);
    for (int j = 0; j < n; ++j) {
        PacketPolygonPoints(p.shieldAreas[j].points, bounded(p.shieldAreas[j].pointCount, 20), v["ShieldArea"][j]);
    }
}

// The two record types are tied to this body by member names alone, so a member renamed or retyped
// in one must stay in step with the other. The first half keeps old values for missing keys; from
// yellowPlateLetter on, missing keys reset the field. The result is true in every case.
template <class T>
bool readTraffic(const Json::Value& d, T& s)
{
    const Json::Value& mode = d["CompatibleModeOfTrafficRule"];
    if (detailPresent(mode)) {
        const std::string m = mode.asString();
        // Three outcomes: 1 for the new rule, 0 for the old one and -1 for another text. The valid
        // flag says that the key was there, not that its text was known.
        s.compatibleMode = m == "NewTrafficRule" ? 1 : (m == "OldTrafficRule" ? 0 : -1);
        s.compatibleModeValid = 1;
    }
    detailReadPoint(d["NearDetectPoint"], s.nearDetectPoint);
    detailReadPoint(d["FarDetectPoint"], s.farDetectPoint);
    if (detailPresent(d["NearDistance"])) {
        s.nearDistance = d["NearDistance"].asInt();
    }
    if (detailPresent(d["FarDistance"])) {
        s.farDistance = d["FarDistance"].asInt();
    }
    if (detailPresent(d["Type"])) {
        detailReadText(d["Type"], s.subType, sizeof s.subType);
    }
    const Json::Value& hints = d["PlateHints"];
    // Only a real array replaces the hints; another value keeps the old ones with their count. A
    // null hint still takes its slot, as an empty text.
    if (hints.type() == Json::arrayValue) {
        s.plateHintCount = elements(hints, 8);
        for (int i = 0; i < s.plateHintCount; ++i) {
            detailReadText(hints[i], s.plateHints[i], 128);
        }
    }
    const Json::Value& lanes = d["Lanes"];
    if (lanes.type() == Json::arrayValue) {
        s.laneCount = elements(lanes, 8);
        // A null lane is counted too: its slot keeps its former values apart from the three line
        // flags, which become 0.
        for (int i = 0; i < s.laneCount; ++i) {
            readLane(lanes[i], s.lanes[i]);
        }
    }
    const Json::Value& groups = d["LightGroups"];
    if (detailPresent(groups)) {
        s.lightGroupCount = elements(groups, 8);
        for (int g = 0; g < s.lightGroupCount; ++g) {
            readLightGroup(groups[g], s.lightGroups[g]);
        }
    }
    // From here on the values are assigned unconditionally. Null converts to false, 0 or an empty
    // text, so a missing key switches the option off.
    s.yellowPlateLetter = d["YellowPlateLetter"].asBool() ? 1 : 0;
    s.hangingWordPlate = d["HangingWordPlate"].asBool() ? 1 : 0;
    s.nonStdPolicePlate = d["NonStdPolicePlate"].asBool() ? 1 : 0;
    s.judgment = detailIndexOf(s_strJudgment, d["Judgment"].asString());
    s.reportMode = detailIndexOf(s_strReportMode, d["ReportMode"].asString());
    s.plateMatch = d["PlateMatch"].asInt();
    ParsePolygonPoints(d["LeftDivisionLine"], 20, s.leftDivisionLine, &s.leftDivisionLineCount);
    ParsePolygonPoints(d["RightDivisionLine"], 20, s.rightDivisionLine, &s.rightDivisionLineCount);
    VideoAnalyse::deserialize(d["AdjustLightColor"], s.adjustLightColor);
    const Json::Value& spaces = d["ParkingSpace"];
    // A missing list leaves no parking spaces, whereas missing lanes or light groups leave the old
    // ones in place.
    s.parkingSpaceCount = elements(spaces, 6);
    for (int p = 0; p < s.parkingSpaceCount; ++p) {
        readParkingSpace(spaces[p], s.parkingSpaces[p]);
    }
    return true;
}

// Lists are set index by index, so elements that the target already holds past the count would
// stay. A list with a count of 0 leaves its key out; the division lines are the exception, their
// keys being created in any case.
template <class T>
bool writeTraffic(const T& s, Json::Value& d)
{
    detailWritePoint(s.nearDetectPoint, d["NearDetectPoint"]);
    detailWritePoint(s.farDetectPoint, d["FarDetectPoint"]);
    d["NearDistance"] = s.nearDistance;
    d["FarDistance"] = s.farDistance;
    d["Type"] = detailText(s.subType, sizeof s.subType);
    const int hints = bounded(s.plateHintCount, 8);
    for (int i = 0; i < hints; ++i) {
        d["PlateHints"][i] = detailText(s.plateHints[i], 128);
    }
    const int lanes = bounded(s.laneCount, 8);
    for (int i = 0; i < lanes; ++i) {
        writeLane(s.lanes[i], d["Lanes"][i]);
    }
    const int groups = bounded(s.lightGroupCount, 8);
    for (int g = 0; g < groups; ++g) {
        writeLightGroup(s.lightGroups[g], d["LightGroups"][g]);
    }
    d["YellowPlateLetter"] = s.yellowPlateLetter != 0;
    d["HangingWordPlate"] = s.hangingWordPlate != 0;
    d["NonStdPolicePlate"] = s.nonStdPolicePlate != 0;
    // Checked before the table is indexed. A number outside 1 to 3 is written as an empty text,
    // which reads back as 0.
    d["Judgment"] = (s.judgment >= 1 && s.judgment <= 3) ? s_strJudgment[s.judgment] : "";
    d["ReportMode"] = (s.reportMode >= 1 && s.reportMode <= 2) ? s_strReportMode[s.reportMode] : "";
    d["PlateMatch"] = s.plateMatch;
    PacketPolygonPoints(s.leftDivisionLine, bounded(s.leftDivisionLineCount, 20), d["LeftDivisionLine"]);
    PacketPolygonPoints(s.rightDivisionLine, bounded(s.rightDivisionLineCount, 20), d["RightDivisionLine"]);
    VideoAnalyse::serialize(s.adjustLightColor, d["AdjustLightColor"]);
    const int spaces = bounded(s.parkingSpaceCount, 6);
    for (int p = 0; p < spaces; ++p) {
        writeParkingSpace(s.parkingSpaces[p], d["ParkingSpace"][p]);
    }
    return true;
}

}  // namespace

// The shared body sits in the unnamed namespace, so other source files reach it through these
// overloads, and the record's type picks the instance.
bool deserialize(const Json::Value& detail, tagCFG_TRAFFIC_SCENE_INFO& scene)
{
    return readTraffic(detail, scene);
}

bool serialize(const tagCFG_TRAFFIC_SCENE_INFO& scene, Json::Value& detail)
{
    return writeTraffic(scene, detail);
}

// The global record uses the same keys as the numbered scene, so a key added to the shared body
// changes both formats at once.
bool deserialize(const Json::Value& detail, tagCFG_ANALYSEGLOBAL_INFO& info)
{
    return readTraffic(detail, info);
}

bool serialize(const tagCFG_ANALYSEGLOBAL_INFO& info, Json::Value& detail)
{
    return writeTraffic(info, detail);
}

}  // namespace ConfigSdk::detail

// Analysis modules ("VideoAnalyseModule"): up to 16 detection modules with
// their regions, size filter, object filters, special regions, attributes
// and vehicle categories.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "configsdk/AnalyseRules.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"

namespace ConfigSdk::detail {

namespace {

// The vehicle and plate categories by index; 0 is no category. "Tractor"
// stands twice: a name reads as its last row.
constexpr int nTypeNumber = CFG_CATEGORY_TYPE_COUNT;
// The index of a row is the number held in emCategoryType, so rows must keep their places.
// ParseCategoryFromJson hands every row from 1 up to caseless without a null check, so the table
// needs a name for each value below nTypeNumber.
const char* const szCategoryType[nTypeNumber] = {
    "",
    "Motor",
    "Non-Motor",
    "Bus",
    "Bicycle",
    "Motorcycle",
    "UnlicensedMotor",
    "LargeCar",
    "MicroCar",
    "EmbassyCar",
    "MarginalCar",
    "AreaoutCar",
    "ForeignCar",
    "DualTriWheelMotorcycle",
    "LightMotorcycle",
    "EmbassyMotorcycle",
    "MarginalMotorcycle",
    "AreaoutMotorcycle",
    "ForeignMotorcycle",
    "FarmTransmitCar",
    "Tractor",
    "Trailer",
    "CoachCar",
    "CoachMotorcycle",
    "TrialCar",
    "TrialMotorcycle",
    "TemporaryEntryCar",
    "TemporaryEntryMotorcycle",
    "TemporarySteerCar",
    "PassengerCar",
    "LargeTruck",
    "MidTruck",
    "SaloonCar",
    "Microbus",
    "MicroTruck",
    "Tricycle",
    "Passerby",
    "Normal",
    "Yellow",
    "DoubleYellow",
    "Police",
    "Armed",
    "Military",
    "DoubleMilitary",
    "SAR",
    "Trainning",
    "Personal",
    "Agri",
    "Embassy",
    "Moto",
    "Tractor",
    "OfficialCar",
    "PersonalCar",
    "WarCar",
    "Other",
    "Civilaviation",
    "Black",
};
// Position is the stored number in this table and the next two. indexOf turns a name into it and
// packetModule turns it back, so a new order changes the meaning of saved records. The row counts
// 4, 3 and 2 are repeated by hand in the indexOf calls and in the range tests of packetModule, and
// must change along with the tables.
const char* const kModuleFilterTypes[] = {"ByLength", "ByArea", "ByWidthHeight", "ByRatio"};
const char* const kModuleMeasureModes[] = {"Pixel", "Metric", "CalibratedPixel"};
const char* const kBackgrounds[] = {"Normal", "Highlight"};
const char* const kSpecialProperties[] = {nullptr, "Highlight", "RegularBlink", "IrregularBlink"};  // by value

// Compares two zero-terminated strings, folding a to z into capitals by taking 32 off ('b' 98
// becomes 'B' 66). Other bytes must match exactly. Neither pointer may be null.
bool caseless(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) {
            return false;
        }
        // Both characters are equal here, so a zero means both strings end together. A shorter
        // string has already failed above, where its zero met a letter.
        if (x == 0) {
            return true;
        }
    }
}

// The index of a name (case ignored) among count names, or -1.
int indexOf(const char* const* names, int count, const Json::Value& v)
{
    const std::string text = v.asString();
    for (int i = 0; i < count; ++i) {
        // Null rows are skipped because caseless reads through both pointers.
        if (names[i] != nullptr && caseless(names[i], text.c_str())) {
            return i;
        }
    }
    return -1;
}

// The field must be at least 128 bytes, since that size is passed on whatever array the caller
// hands in.
void readText(const Json::Value& v, char* field)
{
    detail::ReadText(v, field, 128);
}

// Gives the number of entries to handle in a list: its size held to cap, or 0 for anything that is
// not an array, an absent key included. Callers pass the size of the fixed array they fill, so 25
// polygons with a cap of 10 give 10 and the rest are dropped.
int moduleListSize(const Json::Value& v, int cap)
{
    return static_cast<int>(std::min<Json::ArrayIndex>(v.type() == Json::arrayValue ? v.size() : 0,
                                                       static_cast<Json::ArrayIndex>(cap)));
}

// An entry that is not there reads as null and gives 0, so a short array yields a zero height
// rather than a failure. The MinSize and MaxSize callers ask for two entries beforehand, while the
// area and ratio sizes come here unchecked.
void readSizePair(const Json::Value& v, tagCFG_SIZE& s)
{
    s.nWidth = static_cast<float>(v[0].asDouble());
    s.nHeight = static_cast<float>(v[1].asDouble());
}
void writeSizePair(const tagCFG_SIZE& s, Json::Value& v)
{
    v[0] = static_cast<double>(s.nWidth);
    v[1] = static_cast<double>(s.nHeight);
}

// Points of a region read where present with two entries; the count is the
// array's size held to 20.
void readRegion(const Json::Value& v, tagCFG_POLYGON* points, int32_t& count)
{
    // The count is set even when the key is absent, which makes it 0. A malformed point still
    // takes up its place in the count, and its slot keeps what it held.
    count = moduleListSize(v, 20);
    for (int i = 0; i < count; ++i) {
        if (!v[i].isNull() && v[i].size() >= 2) {
            points[i].nX = v[i][0].asInt();
            points[i].nY = v[i][1].asInt();
        }
    }
}
// With no points v is left untouched, so a key that the caller has just created by looking it up
// stays null instead of becoming an empty array.
void writePoints(const tagCFG_POLYGON* points, int32_t count, Json::Value& v)
{
    // The count comes from the caller's record and may hold anything: -3 becomes 0 and 25 becomes
    // 20, which keeps the loop inside the point array.
    const int n = std::clamp(count, 0, 20);
    for (int i = 0; i < n; ++i) {
        v[i][0] = points[i].nX;
        v[i][1] = points[i].nY;
    }
}

// Most settings here have two fields: a flag saying that the key was present, and the value
// itself. Absent keys leave both alone. packetModule uses several of these flags to decide which
// keys to write back, so the flag must be set together with the value.
void parseSizeFilterOfModule(const Json::Value& f, tagCFG_ANALYSE_MODULE& m)
{
    if (!f["BySize"].isNull()) {
        m.abBySize = 1;
        m.bBySize = f["BySize"].asBool() ? 1 : 0;
    }
    if (!f["Type"].isNull()) {
        m.bFilterTypeEnable = 1;
        // An unknown name leaves nFilterType as it was, though the flag set above still records
        // that the key was there.
        const int t = indexOf(kModuleFilterTypes, 4, f["Type"]);
        if (t >= 0) {
            m.nFilterType = static_cast<uint8_t>(t);
        }
    }
    if (!f["MinSize"].isNull()) {
        m.bFilterMinSizeEnable = 1;
        // The flag stands for the key, not for a usable value: an array with fewer than two
        // entries sets it and leaves the size unchanged.
        if (f["MinSize"].size() >= 2) {
            readSizePair(f["MinSize"], m.stuFilterMinSize);
        }
    }
    if (!f["MaxSize"].isNull()) {
        m.bFilterMaxSizeEnable = 1;
        if (f["MaxSize"].size() >= 2) {
            readSizePair(f["MaxSize"], m.stuFilterMaxSize);
        }
    }
    if (!f["MeasureMode"].isNull()) {
        m.bMeasureModeEnable = 1;
        const int mm = indexOf(kModuleMeasureModes, 3, f["MeasureMode"]);
        if (mm >= 0) {
            m.bMeasureMode = static_cast<uint8_t>(mm);
        }
    }
    if (!f["CalibrateBoxs"].isNull()) {
        ParseCalibrateBox(f["CalibrateBoxs"], m.stuCalibrateBoxs, m.nCalibrateBoxNum);
    }
    if (!f["AreaCalibrateBoxs"].isNull()) {
        ParseCalibrateBox(f["AreaCalibrateBoxs"], m.stuAreaCalibrateBoxs, m.nAreaCalibrateBoxNum);
    }
    if (!f["RatioCalibrateBoxs"].isNull()) {
        ParseCalibrateBox(f["RatioCalibrateBoxs"], m.stuRatioCalibrateBoxs, m.nRatioCalibrateBoxs);
    }
    // The presence of ByArea, not its value, opens the area limits. With ByArea false and MinArea
    // 5 the 5 is stored, but without a ByArea key MinArea is ignored. ByRatio below works the same
    // way.
    if (!f["ByArea"].isNull()) {
        m.abByArea = 1;
        m.bByArea = f["ByArea"].asBool() ? 1 : 0;
        if (!f["MinArea"].isNull()) {
            m.abMinArea = 1;
            m.nMinArea = static_cast<float>(f["MinArea"].asDouble());
        }
        if (!f["MaxArea"].isNull()) {
            m.abMaxArea = 1;
            m.nMaxArea = static_cast<float>(f["MaxArea"].asDouble());
        }
        if (!f["MinAreaSize"].isNull()) {
            m.abMinAreaSize = 1;
            readSizePair(f["MinAreaSize"], m.stuMinAreaSize);
        }
        if (!f["MaxAreaSize"].isNull()) {
            m.abMaxAreaSize = 1;
            readSizePair(f["MaxAreaSize"], m.stuMaxAreaSize);
        }
    }
    if (!f["ByRatio"].isNull()) {
        m.abByRatio = 1;
        m.bByRatio = f["ByRatio"].asBool() ? 1 : 0;
        if (!f["MinRatio"].isNull()) {
            m.abMinRatio = 1;
            m.dMinRatio = f["MinRatio"].asDouble();
        }
        if (!f["MaxRatio"].isNull()) {
            m.abMaxRatio = 1;
            m.dMaxRatio = f["MaxRatio"].asDouble();
        }
        if (!f["MinRatioSize"].isNull()) {
            m.abMinRatioSize = 1;
            readSizePair(f["MinRatioSize"], m.stuMinRatioSize);
        }
        if (!f["MaxRatioSize"].isNull()) {
            m.abMaxRatioSize = 1;
            readSizePair(f["MaxRatioSize"], m.stuMaxRatioSize);
        }
    }
}

// Reads one module object into m. Scalar keys that are absent leave their fields alone, so the
// starting values come from the fresh record made in VideoAnalyse_Module_Parse. The regions are
// different: their counts are set on every call, to 0 where the key is absent.
void parseModule(const Json::Value& v, tagCFG_ANALYSE_MODULE& m)
{
    if (!v["ObjectType"].isNull()) {
        readText(v["ObjectType"], m.szObjectType);
    }
    if (!v["PtzPresetId"].isNull()) {
        m.nPtzPresetId = v["PtzPresetId"].asInt();
    }
    // Pairs a JSON key with the byte it fills, so that one loop treats all the on/off settings
    // alike. The pointers lead into m and are used just within this call.
    struct Switch {
        const char* key;
        uint8_t* field;
    };
    const Switch switches[] = {{"AntiDisturbance", &m.bAntiDisturbance},
                               {"Backlight", &m.bBacklight},
                               {"Shadow", &m.bShadow},
                               {"SnapShot", &m.bSnapShot},
                               {"ContourAssistantTrack", &m.bContourAssistantTrack}};
    for (const Switch& s : switches) {
        if (!v[s.key].isNull()) {
            *s.field = v[s.key].asBool() ? 1 : 0;
        }
    }
    if (!v["Sensitivity"].isNull()) {
        // The field is one byte wide and keeps the low eight bits of the number, so 300 would be
        // stored as 44.
        m.bSensitivity = static_cast<uint8_t>(v["Sensitivity"].asUInt());
    }
    readRegion(v["DetectRegion"], m.stuDetectRegion, m.nDetectRegionPoint);
    const Json::Value& exclude = v["ExcludeRegion"];
    m.nExcludeRegionNum = moduleListSize(exclude, 10);
    for (int j = 0; j < m.nExcludeRegionNum; ++j) {
        const Json::Value& polygon = exclude[j];
        // A null polygon is passed over but keeps its index, so later polygons stay at the
        // positions they have in the JSON.
        if (polygon.isNull()) {
            continue;
        }
        tagCFG_REGION_POLYGON& r = m.stuExcludeRegion[j];
        r.nPointNum = 0;
        const int n = moduleListSize(polygon, 20);
        for (int k = 0; k < n; ++k) {
            if (polygon[k].size() >= 2) {
                ++r.nPointNum;
                r.stuPoints[k].nX = polygon[k][0].asInt();
                r.stuPoints[k].nY = polygon[k][1].asInt();
            }
        }
    }
    readRegion(v["TrackRegion"], m.stuTrackRegion, m.nTrackRegionPoint);
    // The key is spelled this way on both sides, here and in packetModule. Changing the spelling
    // in one place would stop a written table from being read back.
    if (!v["Backgroud"].isNull()) {
        m.bBackgroudEnable = 1;
        const int b = indexOf(kBackgrounds, 2, v["Backgroud"]);
        if (b >= 0) {
            m.byBackgroud = static_cast<uint8_t>(b);
        }
    }
    // Like Switch, but for numbers that also need a presence flag. The flag lets packetModule tell
    // a stored 0, which it writes, from a key that was absent, which it leaves out.
    struct Small {
        const char* key;
        uint8_t* flag;
        uint8_t* field;
    };
    const Small smalls[] = {{"Accuracy", &m.bAccuracy, &m.byAccuracy},
                            {"MovingStep", &m.bMovingStep, &m.byMovingStep},
                            {"ScalingFactor", &m.bScalingFactor, &m.byScalingFactor}};
    for (const Small& s : smalls) {
        if (!v[s.key].isNull()) {
            *s.flag = 1;
            *s.field = static_cast<uint8_t>(v[s.key].asInt());
        }
    }
    if (!v["DetectBalance"].isNull()) {
        m.bDetectBalance = 1;
        m.nDetectBalance = v["DetectBalance"].asInt();
    }
    if (!v["SizeFilter"].isNull()) {
        parseSizeFilterOfModule(v["SizeFilter"], m);
    }
    if (!v["ObjectFilter"].isNull()) {
        m.nObjectFilterNum = moduleListSize(v["ObjectFilter"], 16);
        // The filter count is already held to 16 here, and an entry without one of its keys still
        // takes its slot, so filter i in the record matches entry i in the JSON.
        for (int i = 0; i < m.nObjectFilterNum; ++i) {
            const Json::Value& f = v["ObjectFilter"][i];
            if (!f["ObjectType"].isNull()) {
                readText(f["ObjectType"], m.stObjectFilter[i].szObjectType);
            }
            if (!f["SizeFilter"].isNull()) {
                ParseSizeFilter(f["SizeFilter"], &m.stObjectFilter[i].stSizeFilter);
            }
        }
    }
    if (!v["ObjectImageSize"].isNull()) {
        const Json::Value& s = v["ObjectImageSize"];
        m.abObjectImageSize = 1;
        m.stObjectImageSize.nWidth = static_cast<float>(s["Width"].asUInt());
        m.stObjectImageSize.nHeight = static_cast<float>(s["Height"].asUInt());
        // A size counts as present when both sides are given. With Width 64 alone, the record
        // holds 64 and 0 but the flag goes back to 0, and packetModule then leaves the whole key
        // out.
        if (s["Width"].isNull() || s["Height"].isNull()) {
            m.abObjectImageSize = 0;
        }
    }
    if (!v["SpecialDetectRegion"].isNull()) {
        m.nSpecailDetectNum = moduleListSize(v["SpecialDetectRegion"], 10);
        for (int i = 0; i < m.nSpecailDetectNum; ++i) {
            const Json::Value& r = v["SpecialDetectRegion"][i];
            tagCFG_SPECIAL_DETECT_REGION& d = m.stSpecialDetectRegions[i];
            if (!r["SpecialRegion"].isNull()) {
                // The caps of 20 points here and 4 properties below are the same limits that
                // packetModule clamps to when it writes the region back.
                ParsePolygonPoints(r["SpecialRegion"], moduleListSize(r["SpecialRegion"], 20), d.stDetectRegion,
                                   &d.nDetectNum);
            }
            if (!r["Property"].isNull()) {
                ParseSpecialDetectPropertys(r["Property"], moduleListSize(r["Property"], 4), d.nPropertys,
                                            &d.nPropertyNum);
            }
        }
    }
    if (!v["Attributes"].isNull()) {
        m.nAttribute = moduleListSize(v["Attributes"], 16);
        for (int i = 0; i < m.nAttribute; ++i) {
            if (!v["Attributes"][i].isNull()) {
                readText(v["Attributes"][i], m.szAttributes[i]);
            }
        }
    }
    // Tests for an array rather than for null, so a Category of another kind leaves the old count
    // and entries as they are.
    if (v["Category"].type() == Json::arrayValue) {
        m.nCategoryNum = moduleListSize(v["Category"], 128);
        for (int i = 0; i < m.nCategoryNum; ++i) {
            const Json::Value& c = v["Category"][i];
            // An entry that is not a string becomes 0, no category, and keeps its place in the
            // list.
            m.emCategoryType[i] = c.isString() ? ParseCategoryFromJson(c) : 0;
        }
    }
    if (!v["PlateAnalyseMode"].isNull()) {
        m.abPlateAnalyseMode = 1;
        m.nPlateAnalyseMode = v["PlateAnalyseMode"].asInt();
    }
}

// Writes one module into v, the reverse of parseModule. The basic settings, the detection region
// and the size filter are written every time; the other keys depend on a presence flag or a count
// that is not 0. Even looking up a key on v creates it as null, so optional keys must be touched
// only inside their conditions.
void packetModule(const tagCFG_ANALYSE_MODULE& m, Json::Value& v)
{
    v["ObjectType"] = detail::TextOf(m.szObjectType, sizeof m.szObjectType);
    // Comparing with 0 makes the JSON value true or false; the bare byte would be written as a
    // number.
    v["SnapShot"] = m.bSnapShot != 0;
    v["Sensitivity"] = static_cast<int>(m.bSensitivity);
    v["PtzPresetId"] = m.nPtzPresetId;
    v["AntiDisturbance"] = m.bAntiDisturbance != 0;
    v["Backlight"] = m.bBacklight != 0;
    v["Shadow"] = m.bShadow != 0;
    v["ContourAssistantTrack"] = m.bContourAssistantTrack != 0;
    writePoints(m.stuDetectRegion, m.nDetectRegionPoint, v["DetectRegion"]);
    if (m.nExcludeRegionNum != 0) {
        const int n = std::clamp(m.nExcludeRegionNum, 0, 10);
        Json::Value& exclude = v["ExcludeRegion"];
        for (int j = 0; j < n; ++j) {
            // Looking up exclude[j] creates the entry, so a polygon without points is written as
            // null and the polygons after it keep their positions.
            writePoints(m.stuExcludeRegion[j].stuPoints, m.stuExcludeRegion[j].nPointNum, exclude[j]);
        }
    }
    if (m.nTrackRegionPoint != 0) {
        writePoints(m.stuTrackRegion, m.nTrackRegionPoint, v["TrackRegion"]);
    }
    // The flag alone is not enough: the byte is used as an index into a table of two rows, so a
    // value of 2 or more drops the key instead of reading past the end. The filter type and
    // measure mode below are guarded alike.
    if (m.bBackgroudEnable != 0 && m.byBackgroud < 2) {
        v["Backgroud"] = kBackgrounds[m.byBackgroud];
    }
    if (m.bAccuracy != 0) {
        v["Accuracy"] = static_cast<int>(m.byAccuracy);
    }
    if (m.bMovingStep != 0) {
        v["MovingStep"] = static_cast<int>(m.byMovingStep);
    }
    if (m.bScalingFactor != 0) {
        v["ScalingFactor"] = static_cast<int>(m.byScalingFactor);
    }
    if (m.bDetectBalance != 0) {
        v["DetectBalance"] = m.nDetectBalance;
    }
    Json::Value& f = v["SizeFilter"];
    if (m.bFilterTypeEnable != 0 && m.nFilterType < 4) {
        f["Type"] = kModuleFilterTypes[m.nFilterType];
    }
    if (m.bFilterMinSizeEnable != 0) {
        writeSizePair(m.stuFilterMinSize, f["MinSize"]);
    }
    if (m.bFilterMaxSizeEnable != 0) {
        writeSizePair(m.stuFilterMaxSize, f["MaxSize"]);
    }
    if (m.bMeasureModeEnable != 0 && m.bMeasureMode < 3) {
        f["MeasureMode"] = kModuleMeasureModes[m.bMeasureMode];
    }
    PacketCalibrateBox(m.stuCalibrateBoxs, m.nCalibrateBoxNum, f["CalibrateBoxs"]);
    PacketCalibrateBox(m.stuAreaCalibrateBoxs, m.nAreaCalibrateBoxNum, f["AreaCalibrateBoxs"]);
    PacketCalibrateBox(m.stuRatioCalibrateBoxs, m.nRatioCalibrateBoxs, f["RatioCalibrateBoxs"]);
    // The area and ratio settings are written without regard to their ab flags. A record whose
    // abByArea is 0 therefore yields ByArea and its limits in the JSON, and reading that text back
    // sets abByArea to 1.
    f["ByArea"] = m.bByArea != 0;
    f["MinArea"] = static_cast<double>(m.nMinArea);
    f["MaxArea"] = static_cast<double>(m.nMaxArea);
    writeSizePair(m.stuMinAreaSize, f["MinAreaSize"]);
    writeSizePair(m.stuMaxAreaSize, f["MaxAreaSize"]);
    f["ByRatio"] = m.bByRatio != 0;
    f["MinRatio"] = m.dMinRatio;
    f["MaxRatio"] = m.dMaxRatio;
    writeSizePair(m.stuMinRatioSize, f["MinRatioSize"]);
    writeSizePair(m.stuMaxRatioSize, f["MaxRatioSize"]);
    // BySize, unlike ByArea and ByRatio, is written only if its flag says that it was given.
    if (m.abBySize != 0) {
        f["BySize"] = m.bBySize != 0;
    }
    if (m.nObjectFilterNum != 0) {
        // A negative count passes the test for not 0 above, and the clamp then turns it into an
        // empty loop. The lists below follow the same pattern with their own limits.
        const int n = std::clamp(m.nObjectFilterNum, 0, 16);
        for (int j = 0; j < n; ++j) {
            Json::Value& o = v["ObjectFilter"][j];
            o["ObjectType"] = detail::TextOf(m.stObjectFilter[j].szObjectType, 128);
            PacketSizeFilter(&m.stObjectFilter[j].stSizeFilter, o["SizeFilter"], true);
        }
    }
    if (m.abObjectImageSize != 0) {
        v["ObjectImageSize"]["Width"] = static_cast<double>(m.stObjectImageSize.nWidth);
        v["ObjectImageSize"]["Height"] = static_cast<double>(m.stObjectImageSize.nHeight);
    }
    if (m.nSpecailDetectNum != 0) {
        const int n = std::clamp(m.nSpecailDetectNum, 0, 10);
        for (int j = 0; j < n; ++j) {
            const tagCFG_SPECIAL_DETECT_REGION& d = m.stSpecialDetectRegions[j];
            Json::Value& r = v["SpecialDetectRegion"][j];
            // Both counts are clamped before the call because the arrays have a fixed size, and
            // PacketSpecialDetectPropertys walks exactly as many values as it is told.
            PacketPolygonPoints(d.stDetectRegion, std::clamp(d.nDetectNum, 0, 20), r["SpecialRegion"]);
            PacketSpecialDetectPropertys(d.nPropertys, std::clamp(d.nPropertyNum, 0, 4), r["Property"]);
        }
    }
    if (m.nAttribute != 0) {
        const int n = std::clamp(m.nAttribute, 0, 16);
        for (int i = 0; i < n; ++i) {
            v["Attributes"][i] = detail::TextOf(m.szAttributes[i], 128);
        }
    }
    if (m.nCategoryNum != 0) {
        const int n = std::clamp(m.nCategoryNum, 0, 128);
        Json::Value& list = v["Category"];
        for (int i = 0; i < n; ++i) {
            // The stored number may lie outside the category range. PacketCategoryToJson checks it
            // and writes null, so the cast needs no test of its own and the entry keeps its
            // position.
            PacketCategoryToJson(static_cast<tagCFG_CATEGORY_TYPE>(m.emCategoryType[i]), list[i]);
        }
    }
    if (m.abPlateAnalyseMode != 0) {
        v["PlateAnalyseMode"] = m.nPlateAnalyseMode;
    }
}

}  // namespace

// Gives the category index of a name, ignoring case, or 0 when no row matches. The loop must not
// stop at the first hit: for "tractor" found becomes 20 and is then replaced by 50. A record
// holding 20 is thus written as "Tractor" and comes back as 50.
int ParseCategoryFromJson(const Json::Value& name)
{
    // The last row that matches: "Tractor" stands at 20 and 50.
    int found = 0;
    const std::string text = name.asString();
    // Starts at 1 because row 0 stands for no category, which is already the result when nothing
    // is found.
    for (int i = 1; i < nTypeNumber; ++i) {
        if (caseless(szCategoryType[i], text.c_str())) {
            found = i;
        }
    }
    return found;
}

// An index outside the table replaces whatever the node held with null. The return value is 1
// either way, so it does not tell the caller whether a name was written.
int PacketCategoryToJson(tagCFG_CATEGORY_TYPE index, Json::Value& node)
{
    if (index >= 0 && index < nTypeNumber) {
        node = szCategoryType[index];
    } else {
        node = Json::Value();
    }
    return 1;
}

// Turns property numbers into names, keeping positions: 1, 0, 3 gives "Highlight", null,
// "IrregularBlink". The caller must make sure that values holds n entries. A null pointer returns
// 0 and leaves the list alone, as does a count of 0 except that it returns 1.
int PacketSpecialDetectPropertys(const int32_t* values, int n, Json::Value& list)
{
    if (values == nullptr) {
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        // Row 0 of the name table is a null pointer, so the range begins at 1 and ends at the last
        // row, 3.
        if (values[k] >= 1 && values[k] <= 3) {
            list[k] = kSpecialProperties[values[k]];
        } else {
            list[k] = Json::Value();
        }
    }
    return 1;
}

// A table that is not an array counts as no modules and still returns 1, so a caller that wants to
// refuse such an answer must test for it beforehand. Modules past the sixteenth are dropped.
int ParseAnalyseModules(const Json::Value& table, tagCFG_ANALYSEMODULES_INFO& info)
{
    info.nMoudlesNum = moduleListSize(table, 16);
    for (int i = 0; i < info.nMoudlesNum; ++i) {
        // A null entry is counted but not parsed, which leaves its record as it was and keeps the
        // later modules at their own indexes.
        if (!table[i].isNull()) {
            parseModule(table[i], info.stuModuleInfo[i]);
        }
    }
    return 1;
}

int PacketAnalyseModules(Json::Value& table, const tagCFG_ANALYSEMODULES_INFO& info)
{
    // Made an array up front so that a record without modules is written as an empty list and not
    // as null.
    table = Json::Value(Json::arrayValue);
    const int n = std::clamp(info.nMoudlesNum, 0, 16);
    for (int i = 0; i < n; ++i) {
        packetModule(info.stuModuleInfo[i], table[i]);
    }
    return 1;
}

}  // namespace ConfigSdk::detail

namespace ConfigSdk {

// Reads an answer text into the caller's buffer, returning 1 on success and 0 otherwise. Parsing
// goes into a separate record that is copied over at the end, so the buffer holds either a
// complete result or zeros, not a half-read one. The refusals before the clearing step leave the
// buffer as it was.
int VideoAnalyse_Module_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ANALYSEMODULES_INFO)) {
        return 0;
    }
    // The braces give the record defined starting values, which matters because absent keys leave
    // fields unset. The nothrow form returns null when memory runs out, so that case ends in a 0
    // instead of an exception.
    std::unique_ptr<tagCFG_ANALYSEMODULES_INFO> work(new (std::nothrow) tagCFG_ANALYSEMODULES_INFO{});
    if (!work) {
        return 0;
    }
    // Clears the full length the caller gave, which may exceed the record; the bytes behind the
    // record stay zero after the copy.
    std::memset(out, 0, outLength);
    NetSDK::Json::Value root;
    // "result" is not looked at while the table is there; an error answer
    // without it is refused (read as no modules it would report the device's
    // failure as success).
    if (!ReadAnswer(text, root) || (AnswerTable(root).isNull() && detail::ErrorAnswer(root))) {
        return 0;
    }
    detail::ParseAnalyseModules(AnswerTable(root), *work);
    // A byte copy, so the caller's buffer does not have to be aligned for the record type.
    std::memcpy(out, work.get(), sizeof *work);
    detail::SetReturned(returnedLength, sizeof(tagCFG_ANALYSEMODULES_INFO));
    return 1;
}

// Writes the caller's record as JSON text. The output is cleared before the later checks, so a
// refusal for memory or for the module count leaves it zeroed, while the refusals just below do
// not touch it.
int VideoAnalyse_Module_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_ANALYSEMODULES_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    // The caller's record is read in place when it lies aligned, else from
    // an aligned copy.
    std::unique_ptr<tagCFG_ANALYSEMODULES_INFO> copy;
    const auto* info = static_cast<const tagCFG_ANALYSEMODULES_INFO*>(in);
    if (reinterpret_cast<std::uintptr_t>(in) % alignof(tagCFG_ANALYSEMODULES_INFO) != 0) {
        // No braces are needed here, since the copy below overwrites the whole record. The pointer
        // is declared outside this block because info refers to the copy until the table is built.
        copy.reset(new (std::nothrow) tagCFG_ANALYSEMODULES_INFO);
        if (!copy) {
            return 0;
        }
        std::memcpy(copy.get(), in, sizeof *copy);
        info = copy.get();
    }
    // More than 16 modules is refused outright, although PacketAnalyseModules could clamp it, so
    // the caller learns that the record does not fit. A negative count passes and is clamped to 0
    // there, which gives an empty list.
    if (info->nMoudlesNum > 16) {
        return 0;
    }
    NetSDK::Json::Value table;
    detail::PacketAnalyseModules(table, *info);
    return WriteText(table, out, outLength);
}

}  // namespace ConfigSdk

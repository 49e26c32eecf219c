// How a traffic camera takes its pictures ("TrafficSnapshot", and up to 8 of
// them as "TrafficSnapshotNew"): violation snapshot counts, radar settings,
// the detectors of 6 lanes, the picture overlays and the linkage.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/CodecEntries.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The position of a name here is its index in nBreakingSnapTimes, and both TrafficSnapShot_Parse
// and TrafficSnapShot_Packet walk the table by that index. Parse also treats positions 29, 30 and
// 31 specially by number, so inserting or reordering names would move counts to other members and
// apply those special rules to the wrong keys.
const char* const kBreakingSnapTimes[32] = {
    "Normal",         "RunRedLight",         "OverLine",         "OverYellowLine",     "Retrograde",
    "UnderSpeed",     "OverSpeed",           "WrongRunningRoute", "YellowInRoute",     "SpecialRetrograde",
    "TurnLeft",       "TurnRight",           "CrossLane",        "U-Turn",             "Parking",
    "WaitingArea",    "WrongRoute",          "ParkingSpaceParking", "ParkingSpaceNoParking", "RunYellowLight",
    "Stay",           "PedestrainPriority",  "VehicleInBusRoute", "Backing",           "OverStopLine",
    "ParkingOnYellowBox", "RestrictedPlate", "NoPassing",        "WithoutSafeBelt",    "DriverSmoking",
    "DriverCalling",  "PedestrianRunRedLight"};
// Index i names the JSON key of nRadar[i]. Position 5, "DetectBreaking", is handled as unsigned by
// number in both directions, so the order must stay in step with those tests.
const char* const kRadar[13] = {"Angle",       "AntiJammingValue",  "ComeInValue", "ComeOutValue", "DelayTime",
                                "DetectBreaking", "DetectMode",     "InstallMode", "Level",        "MultiTargetFilter",
                                "WentEndValue",   "WentInValue",    "WentOutValue"};
// The order follows six int32_t values laid out from nDelayFlashID onward, because the detector
// code steps through them with a pointer. That is why the second and third serial numbers come
// last instead of beside the first.
const char* const kCoil[6] = {"DelayFlashID", "FlashSerialNum", "RedDirection", "TriggerMode", "FlashSerialNum2",
                              "FlashSerialNum3"};

// A key that is not present leaves the member as it was, so the caller's earlier value acts as the
// default. The cast lets one helper serve members of different integer types.
template <typename T>
void snapInt(const Json::Value& v, const char* key, T& member)
{
    if (detail::Present(v[key])) {
        member = static_cast<T>(v[key].asInt());
    }
}

// Flags are held as bytes, so a present value is stored as exactly 1 or 0, and a missing key keeps
// the old byte.
void snapBool(const Json::Value& v, const char* key, uint8_t& member)
{
    if (detail::Present(v[key])) {
        member = v[key].asBool() ? 1 : 0;
    }
}

// A title mask by the integer read, except that an unsigned number keeps its
// value: read as an integer, a mask with bit 31 set gave 0, and writing it
// back (as unsigned) cleared every title bit on the device.
void snapMask(const Json::Value& v, const char* key, uint32_t& member)
{
    const Json::Value& x = v[key];
    if (detail::Present(x)) {
        // The type test keeps fractions and text on the plain integer read. For example,
        // 2147483649 (bit 31 and bit 0) fails isInt but passes isUInt and is kept whole, while -1
        // passes isInt and is cast to 4294967295.
        const bool whole = x.type() == Json::intValue || x.type() == Json::uintValue;
        member = whole && !x.isInt() && x.isUInt() ? x.asUInt() : static_cast<uint32_t>(x.asInt());
    }
}

// An unsigned member by the unsigned read (a negative number gives 0).
void snapUnsigned(const Json::Value& v, const char* key, uint32_t& member)
{
    // This differs from snapMask for negative input: -1 gives 0 here, but all 32 bits set there.
    if (detail::Present(v[key])) {
        member = v[key].asUInt();
    }
}

// N comes from the member array, so elements past its end are ignored. A shorter JSON array fills
// only the leading members: two numbers for a member of three leave the third unchanged.
template <std::size_t N>
void snapInts(const Json::Value& v, int32_t (&out)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (detail::Present(v[static_cast<Json::ArrayIndex>(i)])) {
            out[i] = v[static_cast<Json::ArrayIndex>(i)].asInt();
        }
    }
}

// All N elements are written whatever they hold, so the JSON array has the full length of the
// member, zeros included.
template <std::size_t N>
void writeInts(const int32_t (&in)[N], Json::Value& v)
{
    for (std::size_t i = 0; i < N; ++i) {
        v[static_cast<Json::ArrayIndex>(i)] = in[i];
    }
}

// Maps a pair of words to 1 and 2, ignoring letter case; any other text, or a value that is not
// text, gives 0. With "TOP" and "BOTTOM", the text "bottom" gives 2. writeWord is the inverse.
int snapWord(const Json::Value& v, const char* a, const char* b)
{
    if (!v.isString()) {
        return 0;
    }
    return strcasecmp(v.asCString(), a) == 0 ? 1 : (strcasecmp(v.asCString(), b) == 0 ? 2 : 0);
}

// A value other than 1 or 2 adds no key at all. An unknown word that was read as 0 is therefore
// left out of the packet instead of being written as some default word.
void writeWord(Json::Value& v, const char* key, int32_t value, const char* a, const char* b)
{
    if (value == 1) {
        v[key] = a;
    } else if (value == 2) {
        v[key] = b;
    }
}

// Fills one lane's detector, leaving most members alone when their key is missing. schemesGlobal
// is shared by all detectors of one configuration: this method can only clear it, so the caller
// must set it to 1 before the first detector.
void readDetector(const Json::Value& v, tagDETECTOR_INFO& d, uint8_t& schemesGlobal)
{
    snapBool(v, "Enable", d.bEnable);
    snapInt(v, "DetectBreaking", d.nDetectBreaking);
    snapBool(v, "MaskRetrograde", d.bMaskRetrograde);
    const Json::Value& coils = v["CoilConfig"];
    // The device may list more coils than the three handled here; the extra ones are dropped.
    for (Json::ArrayIndex i = 0; i < coils.size() && i < 3; ++i) {
        // The six members are reached as c[0] to c[5] from the first one, in the order of kCoil,
        // so c[4] takes "FlashSerialNum2".
        int32_t* c = &d.stCoilConfig[i].nDelayFlashID;
        for (int k = 0; k < 6; ++k) {
            snapInt(coils[i], kCoil[k], c[k]);
        }
    }
    snapInt(v, "RoadType", d.nRoadType);
    snapInt(v, "SnapMode", d.nSnapMode);
    snapInt(v, "DelayMode", d.nDelayMode);
    snapInt(v, "DelayTime", d.nDelayTime);
    snapInt(v, "TriggerMode", d.nTriggerMode);
    snapInt(v, "ErrorRange", d.nErrorRange);
    if (detail::Present(v["SpeedCorrection"])) {
        d.dSpeedCorrection = v["SpeedCorrection"].asDouble();
    }
    // The limits are taken only as a complete pair. An array of one or three numbers is ignored
    // and both old limits stay, so a new lower limit is never mixed with an old upper one.
    if (v["YellowSpeedLimit"].type() == Json::arrayValue && v["YellowSpeedLimit"].size() == 2) {
        d.nYellowSpeedLimit[0] = v["YellowSpeedLimit"][0].asInt();
        d.nYellowSpeedLimit[1] = v["YellowSpeedLimit"][1].asInt();
    }
    const Json::Value& direction = v["Direction"];
    // Each position accepts one word only: the first is set by "Obverse" and the second by
    // "Reverse", in any letter case. Any other content of a two-element array stores 0, and an
    // array of another length changes nothing.
    if (direction.type() == Json::arrayValue && direction.size() == 2) {
        d.nDirection[0] = direction[0].isString() && strcasecmp(direction[0].asCString(), "Obverse") == 0 ? 1 : 0;
        d.nDirection[1] = direction[1].isString() && strcasecmp(direction[1].asCString(), "Reverse") == 0 ? 1 : 0;
    }
    snapInt(v, "RoadwayNumber", d.nRoadwayNumber);
    detail::TextIfPresent(v["CustomParkNo"], d.szCustomParkNo);
    // The numeric form is read first and turned into text: 0 becomes "Approach" and any other
    // number "Leave". It fills only the first of the three texts.
    if (detail::Present(v["DrivingDirection"])) {
        detail::Text(Json::Value(v["DrivingDirection"].asInt() != 0 ? "Leave" : "Approach"), d.szDrivingDirection[0]);
    }
    const Json::Value& places = v["DrivingDirection1"];
    // This must follow the numeric form because the text list wins when both are present. With
    // "DrivingDirection" 0 and a first text of "Leave", the member ends as "Leave".
    if (detail::Present(places[0])) {
        detail::Text(Json::Value(places[0].asString()), d.szDrivingDirection[0]);
    }
    if (places.size() >= 2) {
        parseStrtoUtf8(places[1], d.szDrivingDirection[1], sizeof d.szDrivingDirection[1]);
    }
    if (places.size() >= 3) {
        parseStrtoUtf8(places[2], d.szDrivingDirection[2], sizeof d.szDrivingDirection[2]);
    }
    snapInt(v, "RoadwayDirection", d.nRoadwayDirection);
    snapInt(v, "RedLightCardNum", d.nRedLightCardNum);
    snapInt(v, "CoilsNumber", d.nCoilsNumber);
    snapInt(v, "OperationType", d.nOperationType);
    snapInts(v["CoilsDistance"], d.arnCoilsDistance);
    snapInt(v, "CoilsWidth", d.nCoilsWidth);
    snapBool(v, "SpeedLimitForSize", d.bSpeedLimitForSize);
    snapInts(v["SmallCarSpeedLimit"], d.arnSmallCarSpeedLimit);
    snapInts(v["BigCarSpeedLimit"], d.arnBigCarSpeedLimit);
    snapInt(v, "OverPercentage", d.nOverPercentage);
    // One detector carrying either scheme key is enough to make the schemes per detector for the
    // whole configuration. TrafficSnapShot_Parse then skips the top-level schemes, and the packet
    // writes each detector's own values.
    if (detail::Present(v["CarScheme"])) {
        schemesGlobal = 0;
        d.nCarScheme = v["CarScheme"].asInt();
    }
    if (detail::Present(v["SigScheme"])) {
        schemesGlobal = 0;
        d.nSigScheme = v["SigScheme"].asInt();
    }
    snapInt(v, "OverSpeedMargin", d.nOverSpeedMargin);
    snapInt(v, "BigCarOverSpeedMargin", d.nBigCarOverSpeedMargin);
    snapInt(v, "UnderSpeedMargin", d.nUnderSpeedMargin);
    snapInt(v, "BigCarUnderSpeedMargin", d.nBigCarUnderSpeedMargin);
}

// One detector; the schemes come from detector 0 while they are global.
bool TrafficSnapShot_PacketDetector(const tagDETECTOR_INFO* detector, const tagDETECTOR_INFO* first, Json::Value& v,
                                    bool schemesGlobal)
{
    // The first detector is required even when schemesGlobal is false and its schemes are not
    // used.
    if (detector == nullptr || first == nullptr) {
        return false;
    }
    const tagDETECTOR_INFO& d = *detector;
    v["Enable"] = d.bEnable != 0;
    v["MaskRetrograde"] = d.bMaskRetrograde != 0;
    v["DetectBreaking"] = d.nDetectBreaking;
    // All three coils are written with all six keys, whether or not the device sent that many.
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        const int32_t* c = &d.stCoilConfig[i].nDelayFlashID;
        for (int k = 0; k < 6; ++k) {
            v["CoilConfig"][i][kCoil[k]] = c[k];
        }
    }
    v["RoadwayNumber"] = d.nRoadwayNumber;
    v["CustomParkNo"] = detail::Str(d.szCustomParkNo);
    // The number can tell only two cases apart: "Approach" in any letter case gives 0, and every
    // other text, empty included, gives 1. The full texts go out separately in
    // "DrivingDirection1", which has priority when read back.
    v["DrivingDirection"] = strcasecmp(detail::Str(d.szDrivingDirection[0]).c_str(), "Approach") == 0 ? 0 : 1;
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        v["DrivingDirection1"][i] = detail::Str(d.szDrivingDirection[i]);
    }
    v["RoadwayDirection"] = d.nRoadwayDirection;
    v["RedLightCardNum"] = d.nRedLightCardNum;
    v["TriggerMode"] = d.nTriggerMode;
    v["CoilsNumber"] = d.nCoilsNumber;
    v["OperationType"] = d.nOperationType;
    writeInts(d.arnCoilsDistance, v["CoilsDistance"]);
    v["CoilsWidth"] = d.nCoilsWidth;
    v["SpeedLimitForSize"] = d.bSpeedLimitForSize != 0;
    writeInts(d.arnSmallCarSpeedLimit, v["SmallCarSpeedLimit"]);
    writeInts(d.arnBigCarSpeedLimit, v["BigCarSpeedLimit"]);
    v["OverSpeedMargin"] = d.nOverSpeedMargin;
    v["BigCarOverSpeedMargin"] = d.nBigCarOverSpeedMargin;
    v["UnderSpeedMargin"] = d.nUnderSpeedMargin;
    v["BigCarUnderSpeedMargin"] = d.nBigCarUnderSpeedMargin;
    v["OverPercentage"] = d.nOverPercentage;
    writeInts(d.nYellowSpeedLimit, v["YellowSpeedLimit"]);
    v["RoadType"] = d.nRoadType;
    v["SnapMode"] = d.nSnapMode;
    v["DelayMode"] = d.nDelayMode;
    v["DelayTime"] = d.nDelayTime;
    v["ErrorRange"] = d.nErrorRange;
    v["SpeedCorrection"] = d.dSpeedCorrection;
    v["Direction"][0] = d.nDirection[0] == 1 ? "Obverse" : "";
    v["Direction"][1] = d.nDirection[1] == 1 ? "Reverse" : "";
    // With schemesGlobal set and a car scheme of 3 in detector 0, all six detectors are written
    // with 3, whatever they hold themselves. Since both keys are written in either case, reading
    // this packet back clears the global flag and gives each detector its own copy.
    const tagDETECTOR_INFO& schemes = schemesGlobal ? *first : d;
    v["SigScheme"] = schemes.nSigScheme;
    v["CarScheme"] = schemes.nCarScheme;
    return true;
}

}  // namespace

// Serves both the "OSD" and the "MergeOSD" objects. Parts missing from the JSON mostly leave their
// members alone, so the result builds on what the caller already had in the structure.
void TrafficSnapShot_ParseOSD(tagOSD_INFO* osd, const Json::Value& v)
{
    if (osd == nullptr) {
        return;
    }
    const Json::Value& band = v["OSDBlackRegion"];
    if (detail::Present(band)) {
        snapInt(band, "Height", osd->nBlackRegionHeight);
        if (detail::Present(band["OSDPosition"])) {
            // A position that is present but matches neither word resets the member to 0, while a
            // missing one keeps the old value.
            osd->emBlackRegionPosition = snapWord(band["OSDPosition"], "TOP", "BOTTOM");
        }
    }
    if (detail::Present(v["OSDCustom"])) {
        const Json::Value& general = v["OSDCustom"]["General"];
        // The count is capped before it is stored, so both this loop and later users of the count
        // stay within the eight flags.
        osd->nOSDCustomGeneralNum = std::min<Json::ArrayIndex>(general.size(), 8);
        for (uint32_t i = 0; i < osd->nOSDCustomGeneralNum; ++i) {
            osd->bOSDCustomGeneral[i] = general[i].asBool() ? 1 : 0;
        }
    }
    if (detail::Present(v["OSDAttrScheme"])) {
        osd->emAttrScheme = snapWord(v["OSDAttrScheme"], "Whole", "Every Item");
        const Json::Value& whole = v["OSDWholeAttr"];
        // The scheme has to be decoded just above, since the whole-picture attributes are read
        // only when it is "Whole" (1). For "Every Item" (2) they are skipped even if the device
        // sent them.
        if (osd->emAttrScheme == 1 && detail::Present(whole)) {
            snapBool(whole, "PositionAsBlackRegion", osd->bPositionAsBlackRegion);
            snapBool(whole, "NewLine", osd->bNewLine);
            snapBool(whole, "LoneVehicle", osd->bLoneVehicle);
            if (detail::Present(whole["Position"])) {
                GetJsonRect(whole["Position"], osd->stPosition);
            }
        }
    }
    if (detail::Present(v["OSDContentScheme"])) {
        osd->emOSDContentScheme = snapWord(v["OSDContentScheme"], "Mask", "CustomizeSort");
    }
    if (detail::Present(v["RedLightTimeDisplay"])) {
        osd->emRedLightTimeDisplay = snapWord(v["RedLightTimeDisplay"], "Last", "All");
    }
    const Json::Value& sorts = v["OSDCustomizeSort"];
    if (sorts.type() == Json::arrayValue) {
        osd->nCustomSortNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(sorts.size(), 8));
        for (int i = 0; i < osd->nCustomSortNum; ++i) {
            const Json::Value& elements = sorts[i]["Element"];
            // An entry without an element list keeps its slot and is still counted, so the later
            // entries stay at the same index as in the JSON.
            if (elements.type() != Json::arrayValue) {
                continue;
            }
            tagOSD_CUSTOMSORT_INFO& sort = osd->stCustomSorts[i];
            sort.nElementNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(elements.size(), 8));
            for (int j = 0; j < sort.nElementNum; ++j) {
                tagOSD_CUSTOMELEMENT_INFO& e = sort.stElements[j];
                snapInt(elements[j], "NameType", e.nNameType);
                snapInt(elements[j], "SeperaterCount", e.nSeperaterCount);
                detail::TextIfPresent(elements[j]["Name"], e.szName);
                detail::TextIfPresent(elements[j]["Prefix"], e.szPrefix);
                detail::TextIfPresent(elements[j]["Postfix"], e.szPostfix);
            }
        }
    }
    // A number is the separator's byte; the one-character text the packet
    // writes reads back as that character (read as a number it gave 0, and
    // the separator was lost on every round trip).
    const Json::Value& separator = v["Seperater"];
    // Only text of exactly one byte is accepted: "," is kept, while ", " or a character that takes
    // several UTF-8 bytes gives 0. A number keeps its low byte, so both 44 and 300 give the comma.
    if (separator.isString()) {
        osd->cSeperater = std::strlen(separator.asCString()) == 1 ? separator.asCString()[0] : 0;
    } else if (detail::Present(separator)) {
        osd->cSeperater = static_cast<char>(separator.asInt() & 0xff);
    }
    detail::TextIfPresent(v["OSDOrder"], osd->szOSDOrder);
}

// Mirrors TrafficSnapShot_ParseOSD for both overlays. A null structure returns 0 and leaves v
// untouched.
int TrafficSnapShot_PacketOSD(const tagOSD_INFO* osd, Json::Value& v)
{
    if (osd == nullptr) {
        return 0;
    }
    v["OSDBlackRegion"]["Height"] = osd->nBlackRegionHeight;
    writeWord(v["OSDBlackRegion"], "OSDPosition", osd->emBlackRegionPosition, "TOP", "BOTTOM");
    writeWord(v, "OSDAttrScheme", osd->emAttrScheme, "Whole", "Every Item");
    // Matches the condition used when reading: the whole-picture attributes go out only with the
    // "Whole" scheme.
    if (osd->emAttrScheme == 1) {
        Json::Value& whole = v["OSDWholeAttr"];
        whole["PositionAsBlackRegion"] = osd->bPositionAsBlackRegion != 0;
        whole["NewLine"] = osd->bNewLine != 0;
        whole["LoneVehicle"] = osd->bLoneVehicle != 0;
        SetJsonRect(whole["Position"], osd->stPosition);
    }
    writeWord(v, "OSDContentScheme", osd->emOSDContentScheme, "Mask", "CustomizeSort");
    writeWord(v, "RedLightTimeDisplay", osd->emRedLightTimeDisplay, "Last", "All");
    // Both counts come from the caller's structure, so each is capped at the eight entries held.
    // The JSON path is created as it is indexed, so with no sorts the "OSDCustomizeSort" key is
    // not added.
    for (int i = 0; i < detail::Capped(osd->nCustomSortNum, 8); ++i) {
        const tagOSD_CUSTOMSORT_INFO& sort = osd->stCustomSorts[i];
        for (int j = 0; j < detail::Capped(sort.nElementNum, 8); ++j) {
            Json::Value& e = v["OSDCustomizeSort"][i]["Element"][j];
            e["NameType"] = sort.stElements[j].nNameType;
            e["SeperaterCount"] = sort.stElements[j].nSeperaterCount;
            e["Name"] = detail::Str(sort.stElements[j].szName);
            e["Prefix"] = detail::Str(sort.stElements[j].szPrefix);
            e["Postfix"] = detail::Str(sort.stElements[j].szPostfix);
        }
    }
    // A zero byte means no separator and is written as empty text, because a one-character string
    // holding a zero byte would not be empty. The reader turns empty text back into 0.
    v["Seperater"] = osd->cSeperater == 0 ? std::string() : std::string(1, osd->cSeperater);
    v["OSDOrder"] = detail::Str(osd->szOSDOrder);
    for (uint32_t i = 0; i < std::min<uint32_t>(osd->nOSDCustomGeneralNum, 8); ++i) {
        v["OSDCustom"]["General"][i] = osd->bOSDCustomGeneral[i] != 0;
    }
    return 1;
}

// Reads one configuration and returns 0 only for a null structure. Missing keys mostly keep the
// value already in the structure, so callers who want zeros for them must clear it first.
int TrafficSnapShot_Parse(tagCFG_TRAFFICSNAPSHOT_INFO* info, const Json::Value& v)
{
    if (info == nullptr) {
        return 0;
    }
    // Assume global schemes until a detector proves otherwise. This must come before the detector
    // loop, which can only clear the flag.
    info->abSchemeRange = 1;
    const Json::Value& breaking = v["BreakingSnapTimes"];
    for (int i = 0; i < 32; ++i) {
        const Json::Value& x = breaking[kBreakingSnapTimes[i]];
        // A missing key, text or a fraction leaves these two counts as they were.
        if (i == 29 || i == 30) {  // "DriverSmoking", "DriverCalling": whole numbers only
            if (x.isInt()) {
                info->nBreakingSnapTimes[i] = x.asInt();
            }
        } else if (i == 31 || detail::Present(x)) {
            // Index 31 is assigned even when its key is missing, and a null value reads as 0. The
            // other counts keep their old value in that case.
            info->nBreakingSnapTimes[i] = x.asInt();
        }
    }
    const Json::Value& radar = v["Radar"];
    for (int i = 0; i < 13; ++i) {
        if (i == 5) {
            // The member is signed but the JSON number is unsigned, so it goes through a copy. The
            // copy starts from the current value so that a missing key changes nothing. 4294967295
            // is stored as -1 and cast back to 4294967295 by the packet.
            uint32_t detect = static_cast<uint32_t>(info->nRadar[5]);
            snapUnsigned(radar, kRadar[i], detect);
            info->nRadar[5] = static_cast<int32_t>(detect);
        } else {
            snapInt(radar, kRadar[i], info->nRadar[i]);
        }
    }
    const Json::Value& detectors = v["Detector"];
    // Lanes past the sixth are ignored, so they have no influence on abSchemeRange either.
    for (Json::ArrayIndex i = 0; i < detectors.size() && i < 6; ++i) {
        readDetector(detectors[i], info->arstDetector[i], info->abSchemeRange);
    }
    if (detail::Present(v["DeviceAddress"])) {
        detail::Text(Json::Value(v["DeviceAddress"].asString()), info->szDeviceAddress);
    }
    snapMask(v, "VideoTitleMask", info->nVideoTitleMask);
    snapInt(v, "RedLightMargin", info->nRedLightMargin);
    if (detail::Present(v["LongVehicleLengthLevel"])) {
        info->fLongVehicleLengthLevel = v["LongVehicleLengthLevel"].asFloat();
    }
    if (detail::Present(v["MotoVehicleLengthLevel"])) {
        info->fMotoVehicleLengthLevel = v["MotoVehicleLengthLevel"].asFloat();
    }
    const std::pair<const char*, float*> levels[] = {{"LargeVehicleLengthLevel", info->arfLargeVehicleLengthLevel},
                                                     {"MediumVehicleLengthLevel", info->arfMediumVehicleLengthLevel},
                                                     {"SmallVehicleLengthLevel", info->arfSmallVehicleLengthLevel}};
    // Each key holds a pair of floats, and each half is tested separately, so a list with one
    // number updates only the first.
    for (const auto& [key, level] : levels) {
        for (Json::ArrayIndex k = 0; k < 2; ++k) {
            if (detail::Present(v[key][k])) {
                level[k] = v[key][k].asFloat();
            }
        }
    }
    // This has to wait until all detectors are read. If none had its own scheme, the top-level
    // values go into detector 0, which the packet uses as the source for all six. With
    // per-detector schemes, storing them here would overwrite detector 0.
    if (info->abSchemeRange != 0) {
        snapInt(v, "CarScheme", info->arstDetector[0].nCarScheme);
        snapInt(v, "SigScheme", info->arstDetector[0].nSigScheme);
    }
    snapInt(v, "CarType", info->nCarType);
    snapInt(v, "MaxSpeed", info->nMaxSpeed);
    snapInt(v, "FrameMode", info->nFrameMode);
    snapInts(v["AdaptiveSpeed"], info->arnAdaptiveSpeed);
    snapMask(v, "VideoTitleMask1", info->nVideoTitleMask1);
    snapMask(v, "MergeVideoTitleMask", info->nMergeVideoTitleMask);
    snapMask(v, "MergeVideoTitleMask1", info->nMergeVideoTitleMask1);
    snapInt(v, "TriggerSource", info->nTriggerSource);
    snapInt(v, "SnapMode", info->nSnapMode);
    snapInt(v, "WorkMode", info->nWorkMode);
    snapInt(v, "CarThreShold", info->nCarThreShold);
    snapInt(v, "SnapType", info->nSnapType);
    // Once the key is an array, all three members are assigned: [10, 20] gives 10, 20 and 0. This
    // differs from snapInts, which would leave the third unchanged.
    if (v["CustomFrameInterval"].type() == Json::arrayValue) {
        for (Json::ArrayIndex k = 0; k < 3; ++k) {
            info->nCustomFrameInterval[k] = v["CustomFrameInterval"][k].asInt();
        }
    }
    snapInt(v, "KeepAlive", info->nKeepAlive);
    if (detail::Present(v["ValidUntilTime"])) {
        GetJsonTime(v["ValidUntilTime"], info->stValidUntilTime);
    }
    if (detail::Present(v["OSD"])) {
        TrafficSnapShot_ParseOSD(&info->stOSD, v["OSD"]);
    }
    if (detail::Present(v["MergeOSD"])) {
        TrafficSnapShot_ParseOSD(&info->stMergeOSD, v["MergeOSD"]);
    }
    detail::Text(v["RoadwayCode"], info->szRoadwayCode);
    ParseStrtoEventHandle(v["EventHandler"], &info->stuEventHandler);
    // The schedule lies inside the event handler structure, so it is read after the handler and
    // its result is the one that stays.
    GetJsonTimeSchedule(v["EventHandler"]["TimeSection"], info->stuEventHandler.stuTimeSchedule);
    return 1;
}

// Writes the full set of counts, radar values and all six detectors, not just what the device once
// sent. Objects and arrays in v are created as they are indexed, and keys already in v that are
// not written here remain.
int TrafficSnapShot_Packet(const tagCFG_TRAFFICSNAPSHOT_INFO* info, Json::Value& v)
{
    if (info == nullptr) {
        return 0;
    }
    for (int i = 0; i < 32; ++i) {
        v["BreakingSnapTimes"][kBreakingSnapTimes[i]] = info->nBreakingSnapTimes[i];
    }
    for (int i = 0; i < 13; ++i) {
        if (i == 5) {
            // Undoes the signed storage: a stored -1 goes out as 4294967295, not as a negative
            // number.
            v["Radar"][kRadar[i]] = static_cast<uint32_t>(info->nRadar[i]);
        } else {
            v["Radar"][kRadar[i]] = info->nRadar[i];
        }
    }
    for (Json::ArrayIndex i = 0; i < 6; ++i) {
        // Detector 0 is passed along with each detector as the source of the schemes while
        // abSchemeRange is set.
        if (!TrafficSnapShot_PacketDetector(&info->arstDetector[i], &info->arstDetector[0], v["Detector"][i],
                                            info->abSchemeRange != 0)) {
            return 0;
        }
    }
    v["DeviceAddress"] = detail::Str(info->szDeviceAddress);
    v["VideoTitleMask"] = info->nVideoTitleMask;
    v["RedLightMargin"] = info->nRedLightMargin;
    v["LongVehicleLengthLevel"] = static_cast<double>(info->fLongVehicleLengthLevel);
    v["MotoVehicleLengthLevel"] = static_cast<double>(info->fMotoVehicleLengthLevel);
    for (Json::ArrayIndex k = 0; k < 2; ++k) {
        v["LargeVehicleLengthLevel"][k] = static_cast<double>(info->arfLargeVehicleLengthLevel[k]);
        v["MediumVehicleLengthLevel"][k] = static_cast<double>(info->arfMediumVehicleLengthLevel[k]);
        v["SmallVehicleLengthLevel"][k] = static_cast<double>(info->arfSmallVehicleLengthLevel[k]);
    }
    v["CarType"] = info->nCarType;
    v["MaxSpeed"] = info->nMaxSpeed;
    v["FrameMode"] = info->nFrameMode;
    writeInts(info->arnAdaptiveSpeed, v["AdaptiveSpeed"]);
    v["VideoTitleMask1"] = info->nVideoTitleMask1;
    v["MergeVideoTitleMask"] = info->nMergeVideoTitleMask;
    v["MergeVideoTitleMask1"] = info->nMergeVideoTitleMask1;
    v["TriggerSource"] = info->nTriggerSource;
    v["SnapMode"] = info->nSnapMode;
    v["WorkMode"] = info->nWorkMode;
    v["CarThreShold"] = info->nCarThreShold;
    v["SnapType"] = info->nSnapType;
    writeInts(info->nCustomFrameInterval, v["CustomFrameInterval"]);
    v["KeepAlive"] = info->nKeepAlive;
    // The top-level schemes are written from detector 0 in either mode, the same place
    // TrafficSnapShot_Parse stores them.
    v["SigScheme"] = info->arstDetector[0].nSigScheme;
    v["CarScheme"] = info->arstDetector[0].nCarScheme;
    SetJsonTime(v["ValidUntilTime"], info->stValidUntilTime);
    v["RoadwayCode"] = detail::Str(info->szRoadwayCode);
    TrafficSnapShot_PacketOSD(&info->stOSD, v["OSD"]);
    TrafficSnapShot_PacketOSD(&info->stMergeOSD, v["MergeOSD"]);
    BuildEventHandletoStr(&info->stuEventHandler, v["EventHandler"]);
    // Must follow the building of the handler, because it adds the time section to that same
    // "EventHandler" object.
    SetJsonTimeSchedule(v["EventHandler"]["TimeSection"], info->stuEventHandler.stuTimeSchedule);
    return 1;
}

namespace {

// The dispatch has cleared the whole buffer before the text is read.
void readTrafficSnapshot(const Json::Value& t, tagCFG_TRAFFICSNAPSHOT_INFO& info)
{
    // On the cleared buffer, the keys that the parser leaves alone when missing end as 0.
    TrafficSnapShot_Parse(&info, t);
}

// The count keeps the device's number of configurations; 8 are filled.
void readTrafficSnapshots(const Json::Value& t, tagCFG_TRAFFICSNAPSHOT_NEW_INFO& all)
{
    // Anything but an array fills nothing, and the cleared buffer then reports a count of 0.
    if (t.type() == Json::arrayValue) {
        // Ten configurations give a count of 10 with the first eight filled, so code walking
        // stInfo must cap the count itself. The limit 0x7fffffff keeps a large unsigned size from
        // turning negative in the signed member.
        all.nCount = static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 0x7fffffff));
        for (Json::ArrayIndex i = 0; i < t.size() && i < 8; ++i) {
            TrafficSnapShot_Parse(&all.stInfo[i], t[i]);
        }
    }
}

}  // namespace

// "result" is not looked at; the whole buffer is cleared before the text is
// read.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyze_IntellectiveTrafficSnapShot_Parse, tagCFG_TRAFFICSNAPSHOT_INFO,
                             (AnswerRule{.missing = Missing::Fails, .untested = true, .clear = true}),
                             readTrafficSnapshot)

int VideoAnalyze_IntellectiveTrafficSnapShot_Packet(const void* in, unsigned int inLength, char* out,
                                                    unsigned int outLength)
{
    // The input must hold the complete structure, because the packet reads members throughout it.
    // A longer buffer is accepted and the excess ignored.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TRAFFICSNAPSHOT_INFO)) {
        return 0;
    }
    Json::Value doc;
    // The result need not be tested: it is 0 only for null pointers, and in was tested above.
    TrafficSnapShot_Packet(static_cast<const tagCFG_TRAFFICSNAPSHOT_INFO*>(in), doc);
    return WriteText(doc, out, outLength);
}

// Follows the same answer rule as the single form but expects an array of configurations. Clearing
// the buffer matters here because the slots past the last configuration received are not touched
// by the reader.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyze_TrafficSnapShot_Parse, tagCFG_TRAFFICSNAPSHOT_NEW_INFO,
                             (AnswerRule{.missing = Missing::Fails, .untested = true, .clear = true}),
                             readTrafficSnapshots)

// A count above the 8 held writes the 8.
int VideoAnalyze_TrafficSnapShot_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The size is tested against the structure with the count and all eight slots, even if the
    // count says fewer are in use.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TRAFFICSNAPSHOT_NEW_INFO)) {
        return 0;
    }
    const auto& all = *static_cast<const tagCFG_TRAFFICSNAPSHOT_NEW_INFO*>(in);
    Json::Value doc;
    // A count of 10 kept from reading a device writes the eight configurations held.
    for (int i = 0; i < detail::Capped(all.nCount, 8); ++i) {
        // Indexing by number makes doc an array that grows with each configuration, so a count of
        // 0 leaves it a null value.
        TrafficSnapShot_Packet(&all.stInfo[i], doc[i]);
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk

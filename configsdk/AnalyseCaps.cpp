// Video analysis capabilities ("devVideoAnalyse.getCaps"): the scenes a
// device supports and, per scene, its rules, parameters and calibration
// planes. Parse only.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "configsdk/AnalyseRules.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace ConfigSdk::detail {

namespace {

// Turns a capabilities answer into one fixed-size record. VideoAnalyse_Caps_Parse builds it in
// zeroed heap memory, where readCaps fills the device-wide limits and calls readSceneCaps for each
// scene, which in turn calls readRuleCaps for each rule; the finished record is then copied to the
// caller. Because the record starts at zero, the readers write only what they find, and a missing
// key mostly shows up as 0. Lists are cut to a fixed cap before they are copied, so extra entries
// are dropped.
int capsListSize(const Json::Value& v, int cap)
{
    return static_cast<int>(std::min<Json::ArrayIndex>(v.type() == Json::arrayValue ? v.size() : 0,
                                                       static_cast<Json::ArrayIndex>(cap)));
}

bool capsSame(const char* a, const char* b)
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

// A list of names: the count is the array's size held to cap; every element
// below it is a text (anything else: empty), at most 127 bytes.
template <class Count>
void readNames(const Json::Value& list, char (*names)[128], int cap, Count& count)
{
    const int n = capsListSize(list, cap);
    count = static_cast<Count>(n);
    for (int i = 0; i < n; ++i) {
        detail::ReadText(list[i], names[i], 128);
    }
}

// The object types, and the actions or detect types, of a scene or rule: at
// most 16 names; 1 when at least one was stored.
int ParseObjectType(const Json::Value& list, char (*names)[128], int& count)
{
    readNames(list, names, 16, count);
    return count > 0 ? 1 : 0;
}
int ParseActionsType(const Json::Value& list, char (*names)[128], int& count)
{
    readNames(list, names, 16, count);
    return count > 0 ? 1 : 0;
}

// A missing key leaves the field alone, which in the zeroed work record means 0.
template <class T>
void readInt(const Json::Value& v, T& field)
{
    if (!v.isNull()) {
        field = static_cast<T>(v.asInt());
    }
}
void readFlag(const Json::Value& v, uint8_t& field)
{
    if (!v.isNull()) {
        field = v.asBool() ? 1 : 0;
    }
}

// The row number is stored as emType, and the loop that uses the table starts at 1. The texts are
// looked up as JSON keys letter by letter, so a changed spelling would leave that plane unread.
const char* const kPlaneKinds[] = {"", "Groud", "Horizontal", "Vertical", "Any"};
// Name k fills byte k counted from bDisturbance in tagCFG_VIDEOANALYSE_SCENE_CAPS, so this order
// must follow the order of the flag fields there, with no other field between them. A name added
// here also needs the 17 of the loop in readSceneCaps raised.
const char* const kModuleParams[] = {"Disturbance",   "AntiDisturbance", "Backlight",      "Shadow",
                                     "Accuracy",      "MovingStep",      "ScalingFactor",  "ThresholdY",
                                     "ThresholdUV",   "ThresholdEdge",   "DetectBalance",  "AlgorithmIndex",
                                     "Highlight",     "Snapshot",        "DetectRegion",   "ExcludeRegion",
                                     "ContourAssistantTrack"};

void readRuleCaps(const std::string& name, const Json::Value& r, tagCFG_VIDEOANALYSE_RULE_CAPS& rule)
{
    // The rule's name is its key in "SupportedRules", not a member of r. It is cut to 259
    // characters before its code is looked up.
    rule.dwRuleType = static_cast<int32_t>(AlarmTypeToInt(name.substr(0, 259).c_str()));
    if (!r["SupportedObjectTypes"].isNull()) {
        ParseObjectType(r["SupportedObjectTypes"], rule.szObjectTypeName, rule.nSupportedObjectTypeNum);
    }
    if (!r["SupportedActions"].isNull()) {
        ParseActionsType(r["SupportedActions"], rule.szSupportedActions, rule.nSupportedActionsNum);
    }
    if (!r["SupportedDetectTypes"].isNull()) {
        ParseActionsType(r["SupportedDetectTypes"], rule.szSupportedDetectTypes, rule.nSupportedDetectTypeNum);
    }
    readFlag(r["TriggerPosition"], rule.bTriggerPosition);
    if (!r["SupportedHumanFaceTypes"].isNull()) {
        readNames(r["SupportedHumanFaceTypes"], rule.szSupportFaceTypes, 8, rule.nSupportFaceTypeNum);
    }
}

// caps is the whole capabilities object: sub-types lie beside the scenes there, keyed by scene
// name, and not inside s.
void readSceneCaps(const std::string& name, const Json::Value& s, const Json::Value& caps,
                   tagCFG_VIDEOANALYSE_SCENE_CAPS& scene)
{
    detail::CopyName(name.substr(0, 259), scene.szSceneName, sizeof scene.szSceneName);
    if (!s["SupportedObjectTypes"].isNull()) {
        ParseObjectType(s["SupportedObjectTypes"], scene.szObjectTypeName, scene.nSupportedObjectTypeNum);
    }
    const Json::Value& rules = s["SupportedRules"];
    if (rules.type() == Json::objectValue) {
        const Json::Value::Members names = rules.getMemberNames();
        // Limited while still size_t, so the narrowing cast sees at most 128. Rules land in the
        // order getMemberNames gives them.
        scene.nSupportRules = static_cast<int32_t>(std::min<std::size_t>(names.size(), 128));
        for (int j = 0; j < scene.nSupportRules; ++j) {
            readRuleCaps(names[static_cast<std::size_t>(j)], rules[names[static_cast<std::size_t>(j)]],
                         scene.stSpportRules[j]);
        }
    }
    const Json::Value& calibrate = s["SupportedCalibrateParams"];
    for (int kind = 1; kind <= 4; ++kind) {
        const Json::Value& plane = calibrate[kPlaneKinds[kind]];
        if (plane.isNull() || scene.nCalibratePlaneNum >= 4) {
            continue;
        }
        // Planes found are packed without gaps, so the slot is not the kind: with "Horizontal" and
        // "Any" alone, slot 0 gets emType 2 and slot 1 gets 4.
        tagCFG_CALIBRATE_PLANE_CAPS& p = scene.stuCalibratePlanes[scene.nCalibratePlaneNum++];
        p.emType = kind;
        // std::pair holds each staff array as a pointer, so writing through pair reaches the
        // record and not a copy.
        for (const auto& [key, pair] : {std::pair{"HorizontalStaffs", p.szSupportHorizontalStaffs},
                                        std::pair{"VerticalStaffs", p.szSupportVerticalStaffs}}) {
            const Json::Value& staffs = plane[key];
            if (staffs.type() == Json::arrayValue && staffs.size() >= 2) {
                // The order is turned round: JSON [2, 8] is stored as 8 in slot 0 and 2 in slot 1.
                pair[0] = static_cast<uint8_t>(staffs[1].asInt());
                pair[1] = static_cast<uint8_t>(staffs[0].asInt());
            }
        }
    }
    if (!calibrate["MaxCelibateAreas"].isNull()) {
        scene.nMaxCalibrateAreaNum = calibrate["MaxCelibateAreas"].asUInt();
    }
    const Json::Value& sceneParams = s["SupportedSceneParams"];
    readFlag(sceneParams["CameraAspect"], scene.bCameraAspect);
    readFlag(sceneParams["Jitter"], scene.bJitter);
    readFlag(sceneParams["Dejitter"], scene.bDejitter);
    const Json::Value& moduleParams = s["SupportedModuleParams"];
    uint8_t* flags = &scene.bDisturbance;
    for (int k = 0; k < 17; ++k) {
        readFlag(moduleParams[kModuleParams[k]], flags[k]);
    }
    // Relies on a missing key reading as null at each step, so an absent "SizeFilter" leaves the
    // three flags at 0.
    const Json::Value& measure = moduleParams["SizeFilter"]["MeasureMode"];
    readFlag(measure["Pixel"], scene.bPixel);
    readFlag(measure["Metric"], scene.bMetric);
    readFlag(measure["CalibratedPixel"], scene.bCalibratedPixel);
    const Json::Value& subTypes = caps["SupportedSceneSubType"];
    if (!subTypes.isNull() && subTypes[name].type() == Json::arrayValue) {
        const Json::Value& list = subTypes[name];
        scene.nSubTypeNum = capsListSize(list, 32);
        for (int j = 0; j < scene.nSubTypeNum; ++j) {
            detail::ReadText(list[j], scene.szSubType[j], 64);
        }
    }
}

void readCaps(const Json::Value& c, tagCFG_VIDEOANALYSE_CAPS& caps)
{
    if (!c["SupportedScene"].isNull()) {
        readNames(c["SupportedScene"], caps.szSceneName, 32, caps.nSupportedSceneNum);
    }
    readInt(c["MaxModules"], caps.nMaxMoudles);
    if (!c["SupportedObjectType"].isNull()) {
        readNames(c["SupportedObjectType"], caps.szObjectTypeName, 16, caps.nSupportedObjectTypeNum);
    }
    readInt(c["MaxRules"], caps.nMaxRules);
    if (!c["SupportedRules"].isNull()) {
        const Json::Value& rules = c["SupportedRules"];
        caps.nSupportedRulesNum = static_cast<uint32_t>(capsListSize(rules, 128));
        for (uint32_t i = 0; i < caps.nSupportedRulesNum; ++i) {
            // A null rule still takes its index and keeps code 0 from the zeroed record, so the
            // codes stay at their JSON places.
            if (!rules[i].isNull()) {
                caps.dwSupportedRules[i] = static_cast<int32_t>(AlarmTypeToInt(rules[i].asString().substr(0, 127).c_str()));
            }
        }
    }
    readInt(c["MaxStaffs"], caps.nMaxStaffs);
    readInt(c["MaxPointOfLine"], caps.nMaxPointOfLine);
    readInt(c["MaxPointOfRegion"], caps.nMaxPointOfRegion);
    readInt(c["MaxInternalOptions"], caps.nMaxInternalOptions);
    readFlag(c["ComplexSizeFilter"], caps.bComplexSizeFilter);
    readFlag(c["SpecifiedObjectFilter"], caps.bSpecifiedObjectFilter);
    const Json::Value& exclude = c["MaxExcludeRegions"];
    readInt(exclude, caps.nMaxExcludeRegionNum);
    if (exclude.type() == Json::arrayValue && exclude.size() >= 2) {
        caps.nMaxExcludeRegionLimitB = exclude[1].asInt();
        caps.nMaxExcludeRegionLimitA = exclude[0].asInt();
    }
    readInt(c["MaxSpecialDetectRegions"], caps.nMaxSpecialDetectRegions);
    // Unlike the limits above, absence does not mean 0 here: without the key 6 is reported.
    caps.nSupportedTimeSectionNum = c["SupportedTimeSectionNum"].isNull()
                                        ? 6
                                        : static_cast<uint32_t>(c["SupportedTimeSectionNum"].asInt());
    const Json::Value& properties = c["SupportedSpecialDetectRegionProperty"];
    // The callee adds to the count and does not reset it, which works because the record starts at
    // 0. The 4 bounds the index it uses on the values.
    ParseSpecialDetectPropertys(properties, capsListSize(properties, 4), caps.nSupportedSpecialDetectPropertys,
                                &caps.nSpecialDetectPropertyNum);
    const Json::Value& channelTypes = c["SupportedVideoChannelType"];
    for (int i = 0; i < capsListSize(channelTypes, 1 << 16); ++i) {
        const std::string t = channelTypes[i].asString();
        // Each name sets its own bit, so ["Digital", "Both"] gives 1 | 4 = 5. Unknown names add
        // nothing, and repeats change nothing.
        caps.nSupportedVideoChannelType |=
            capsSame(t.c_str(), "Digital") ? 1u : capsSame(t.c_str(), "Anolog") ? 2u : capsSame(t.c_str(), "Both") ? 4u : 0u;
    }
    readFlag(c["SupportMultiSceneSwitch"], caps.bSupportMultiSceneSwitch);
    const Json::Value& scenes = c["SupportedScenes"];
    if (scenes.type() == Json::objectValue) {
        const Json::Value::Members names = scenes.getMemberNames();
        caps.nSupportScenes = static_cast<int32_t>(std::min<std::size_t>(names.size(), 32));
        for (int i = 0; i < caps.nSupportScenes; ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            readSceneCaps(name, scenes[name], c, caps.stSupportScenes[i]);
        }
    }
}

}  // namespace

int ParseSpecialDetectPropertys(const Json::Value& list, int n, int32_t* values, int32_t* count)
{
    static const char* const kNames[] = {"Highlight", "RegularBlink", "IrregularBlink"};
    if (values == nullptr || count == nullptr) {
        return 0;
    }
    // n has to fit values, as the function does not know its length, and *count must hold a
    // starting value from the caller.
    for (int k = 0; k < n; ++k) {
        const Json::Value& p = list[k];
        if (p.isNull()) {
            continue;
        }
        ++*count;
        const std::string text = p.asString();
        for (int i = 0; i < 3; ++i) {
            if (capsSame(kNames[i], text.c_str())) {
                // Codes start at 1, so "RegularBlink" gives 2. An unknown name is counted but
                // leaves its value as it was, 0 in a zeroed record.
                values[k] = i + 1;
                break;
            }
        }
    }
    return 1;
}

}  // namespace ConfigSdk::detail

namespace ConfigSdk {

int VideoAnalyse_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_VIDEOANALYSE_CAPS)) {
        return 0;
    }
    // Up to 32 scenes with 128 rules each make the record large, so it lives on the heap. The
    // nothrow form turns a failed allocation into a return of 0, before the caller's buffer is
    // touched.
    std::unique_ptr<tagCFG_VIDEOANALYSE_CAPS> work(new (std::nothrow) tagCFG_VIDEOANALYSE_CAPS{});
    if (!work) {
        return 0;
    }
    // Clears outLength bytes, which may be more than the record, so an answer that cannot be read
    // leaves zeros behind.
    std::memset(out, 0, outLength);
    NetSDK::Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const NetSDK::Json::Value& caps = AnswerCaps(root);
    if (!caps.isNull()) {
        detail::readCaps(caps, *work);
    }
    // Copied and measured before "result" is looked at, so a refused answer still delivers what
    // was read.
    std::memcpy(out, work.get(), sizeof *work);
    detail::SetReturned(returnedLength, sizeof(tagCFG_VIDEOANALYSE_CAPS));
    const NetSDK::Json::Value& result = root["result"];
    if (result.isNull()) {
        return 1;
    }
    const std::string said = result.asString();
    // Setting the bit worth 32 folds upper case to lower, so "TRUE" passes as "true" does. "false"
    // already fails on its length of 5, and a missing result was taken as success above.
    return said.size() == 4 && (said[0] | 32) == 't' && (said[1] | 32) == 'r' && (said[2] | 32) == 'u' &&
                   (said[3] | 32) == 'e'
               ? 1
               : 0;
}

}  // namespace ConfigSdk

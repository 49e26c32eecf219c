// The rule kinds that watch lines, regions, objects, crowds, faces and the
// picture itself: their own "Config" members as rows.
#include "configsdk/AnalyseRuleRows.h"

namespace ConfigSdk::detail {

namespace {

using enum RowFlag;

// A name's position in the table is its code, so Center is 0, LeftCenter 1 and BottomCenter 4.
// Many row tables below share this list with the two TriggerPosition functions at the end, so
// reordering it changes the stored codes for all of them. Add a new name at the end.
const char* const kTriggerPositionNames[] = {"Center", "LeftCenter", "TopCenter", "RightCenter", "BottomCenter"};
const char* const kLineDirectionNames[] = {"LeftToRight", "RightToLeft", "Both"};
// Fills a "Direction" member just as kLineDirectionNames does, but with another meaning: code 0 is
// Enter for a region and LeftToRight for a line. Only Both has the same code, 2, in the two
// tables, so they can't be swapped.
const char* const kRegionDirectionNames[] = {"Enter", "Leave", "Both"};
const char* const kActionNames[] = {"Appear", "Disappear", "Inside", "Cross"};
// The empty first entry holds slot 0 and so puts ByVideo at 1, ByAudio at 2 and Both at 3. Without
// it each mode would move down by one and no longer fit the lower limit of 1 given to names()
// below.
const char* const kFightModeNames[] = {"", "ByVideo", "ByAudio", "Both"};
// Differs from kRunTypeNames in slot 0 alone, FastMove against FastRun. Codes 1 and 2 agree, but
// merging the tables would change the JSON text of one of the two rule kinds.
const char* const kMoveTypeNames[] = {"FastMove", "AbruptSpeedup", "AbruptSlowdown"};
const char* const kRunTypeNames[] = {"FastRun", "AbruptSpeedup", "AbruptSlowdown"};
const char* const kNumberStatTypeNames[] = {"Region", "Entrance", ""};
// Sixteen names give the codes 0 to 15; SceneChange is 5 and OverExposure 15. A name put in the
// middle would renumber those after it, and a changed spelling would no longer match the text in
// existing configurations.
const char* const s_strVideoAbnormalType[] = {"Loss",     "Cover",    "Frozen",     "Light",   "Dark",   "SceneChange",
                                      "Striation", "Noise",   "Unbalance",  "Blur",    "Contrast", "Motion",
                                      "Filckering", "Color",  "UnFocus",    "OverExposure"};
const char* const kFaceModeNames[] = {"Normal", "Area", "Auto"};
const char* const kFaceAreaNames[] = {"Eyebrow", "Eye", "Nose", "Mouth", "Cheek"};

// Objects in one source file are initialised in the order they are defined. Keep the name tables
// first, the rows that mention them next and the codecs last, so that nothing is built from an
// object not yet set up.
const Names kTriggerPositions = names(kTriggerPositionNames);
const Names kLineDirections = names(kLineDirectionNames);
const Names kRegionDirections = names(kRegionDirectionNames);
const Names kActions = names(kActionNames);
// The empty name reads as 0 and a name outside the table as 255; only 1 to 3
// are written.
const Names kFightModes = names(kFightModeNames, 1, 255);
const Names kMoveTypes = names(kMoveTypeNames);
const Names kRunTypes = names(kRunTypeNames);
const Names kNumberStatTypes = names(kNumberStatTypeNames);
const Names kAbnormalTypes = names(s_strVideoAbnormalType);
const Names kFaceModes = names(kFaceModeNames);
const Names kFaceAreas = names(kFaceAreaNames);

// Line and region rules: the rule-level "TrackEnable", and a flag that
// writes the linkage's sections as null for two of them.
template <class T>
constexpr Common lineCommon(bool sectionsFlag)
{
    // Starts from what CommonOf gives for the record and then adds the track offset. That offsetof
    // has no guard, so a T without bTrackEnable fails to compile instead of losing the member
    // unnoticed.
    Common c = CommonOf<T>();
    c.track = static_cast<int32_t>(offsetof(T, bTrackEnable));
    if constexpr (requires { &T::bDisableTimeSection; }) {
        if (sectionsFlag) {
            c.noSections = static_cast<int32_t>(offsetof(T, bDisableTimeSection));
        }
    }
    return c;
}

// T is the record whose members the row macros refer to. The #undef after each table is needed
// because redefining T with another value is an error, and a T left defined would also replace the
// parameter name of a later template.
#define T tagCFG_CROSSLINE_INFO
const Row kCrossLineRows[] = {
    RULE_POINTS(T, nDetectLinePoint, stuDetectLine, "DetectLine", Always | SharedReader),
    RULE_ENUM(T, nDirection, "Direction", kLineDirections),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_FILTER(T, 0),
};
#undef T
// Two separate lines, each an array with its own count member. The count named in a row must
// belong to the array beside it, since both lines have the same form and a mix-up would be easy to
// miss.
#define T tagCFG_CROSSFENCEDETECTION_INFO
const Row kCrossFenceRows[] = {
    RULE_POINTS(T, nUpstairsLinePointNumber, stuUpstairsLine, "UpstairsLine", SharedReader | SharedWriter),
    RULE_POINTS(T, nDownstairsLinePointNumber, stuDownstairsLine, "DownstairsLine", SharedReader | SharedWriter),
    RULE_ENUM(T, nDirection, "Direction", kLineDirections),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_FILTER(T, 0),
};
#undef T
// Here "Direction" uses the region names, and "Action" is a list of codes with its count in
// nActionType; Appear is 0 and Cross 3.
#define T tagCFG_CROSSREGION_INFO
const Row kCrossRegionRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", 0),
    RULE_ENUM(T, nDirection, "Direction", kRegionDirections),
    RULE_CODES(T, nActionType, bActionType, "Action", kActions, 0),
    RULE_NUM(T, nMinTargets, "MinTargets", Int, 0),
    RULE_NUM(T, nMaxTargets, "MaxTargets", Int, 0),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nReportInterval, "ReportInterval", Int, 0),
    RULE_FILTER(T, 0),
};
#undef T
// Has the same keys, kinds and flags as the paste table that follows, but the offsets belong to
// another record type, so one array can't serve both rules.
#define T tagCFG_FIRE_INFO
const Row kFireRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nSensitivity, "Sensitivity", Int, Always),
};
#undef T
#define T tagCFG_PASTE_INFO
const Row kPasteRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nSensitivity, "Sensitivity", Int, Always),
};
#undef T
#define T tagCFG_FIGHT_INFO
const Row kFightRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nSensitivity, "Sensitivity", Int, 0),
    // Set to 0 before the name is read: an absent name reads as the empty one.
    RULE_ENUM_F(T, emDetectMode, "DetectMode", kFightModes, Always),
};
#undef T
// bSensitivity is handled as an Int here despite the prefix it shares with real flags. In the two
// CODES rows the member starting with n is the count and the one starting with b holds the codes.
#define T tagCFG_MOVE_INFO
const Row kMoveRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nTriggerSpeed, "TriggerSpeed", Int, 0),
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_FILTER(T, 0),
    RULE_CODES(T, nDetectType, bDetectType, "DetectType", kMoveTypes, 0),
};
#undef T
#define T tagCFG_STAY_INFO
const Row kStayRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_NUM(T, nTriggerTargetsNumber, "TriggerTargetsNumber", Int, 0),
    RULE_NUM(T, nReportInterval, "ReportInterval", Int, 0),
    RULE_FILTER(T, 0),
};
#undef T
#define T tagCFG_LEFT_INFO
const Row kLeftRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_FILTER(T, 0),
};
#undef T
// "ReportInterval" is UInt with Signed here but plain Int in the other tables of this file, so
// this row can't be copied from or to them unchanged.
#define T tagCFG_RIOTER_INFO
const Row kRioterRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, bAreaPercent, "AreaPercent", Int, 0),
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
    RULE_NUM(T, nReportInterval, "ReportInterval", UInt, Signed),
    RULE_PAIR(T, stuMinDetectRect, "MinDetectRect", ExactTwo | UnsignedRead),
};
#undef T
#define T tagCFG_FLOWSTAT_INFO
const Row kFlowStatRows[] = {
    RULE_POINTS(T, nDetectLinePoint, stuDetectLine, "DetectLine", Always),
    RULE_NUM(T, nPeriod, "Period", Int, 0),
    RULE_NUM(T, nUpperLimit, "UpperLimit", Int, 0),
};
#undef T
// "Direction" is a RULE_PAIR here, while the line rules use the same key for a name and the
// retrograde rule for a counted point list. The key alone doesn't tell the form of the JSON.
#define T tagCFG_NUMBERSTAT_INFO
const Row kNumberStatRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nReportInterval, "ReportInterval", Int, 0),
    RULE_NUM(T, nUpperLimit, "UpperLimit", Int, 0),
    RULE_NUM(T, nRecordInterval, "RecordInterval", Int, 0),
    RULE_ENUM(T, emType, "Type", kNumberStatTypes),
    RULE_PAIR(T, stDirection, "Direction", 0),
};
#undef T
#define T tagCFG_RETROGRADEDETECTION_INFO
const Row kRetrogradeDetectionRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_POINTS(T, nDirectionPoint, stuDirection, "Direction", SharedReader | SharedWriter),
    RULE_FILTER(T, 0),
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
};
#undef T
#define T tagCFG_ABNORMALRUNDETECTION_INFO
const Row kAbnormalRunRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_CODES(T, nTriggerPosition, bTriggerPosition, "TriggerPosition", kTriggerPositions, KeyAlways),
    RULE_NUM(T, nTriggerSpeed, "TriggerSpeed", Int, 0),
    RULE_CODES(T, nDetectType, bDetectType, "DetectType", kRunTypes, 0),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
    RULE_FILTER(T, 0),
};
#undef T
// The count and the codes of "DetectType" have unlike names, nDetection and bDetectType, but they
// belong together.
#define T tagCFG_VIDEOABNORMALDETECTION_INFO
const Row kVideoAbnormalRows[] = {
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
    RULE_CODES(T, nDetection, bDetectType, "DetectType", kAbnormalTypes, 0),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
};
#undef T
// The only table in this file with no point list. The "Important" key maps to byImportantRank, a
// UInt rather than a flag.
#define T tagCFG_FACERECOGNITION_INFO
const Row kFaceRecognitionRows[] = {
    RULE_NUM(T, bySimilarity, "Similarity", Int, 0),
    RULE_NUM(T, byAccuracy, "Accuracy", Int, 0),
    RULE_ENUM(T, byMode, "Mode", kFaceModes),
    RULE_NUM(T, byImportantRank, "Important", UInt, 0),
    RULE_CODES(T, nAreaNum, byAreas, "Areas", kFaceAreas, 0),
    RULE_NUM(T, nMaxCandidate, "MaxCandidate", Int, 0),
};
#undef T
// "HumanFaceTypes" is kept as text rather than turned into codes, so no name table limits it. The
// filter row is the only one in this file with FilterIfSet.
#define T tagCFG_FACEDETECT_INFO
const Row kFaceDetectRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_TEXTS(T, nHumanFaceTypeCount, szHumanFaceType, "HumanFaceTypes", 0),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nSensitivity, "Sensitivity", Int, Always),
    RULE_NUM(T, nReportInterval, "ReportInterval", Int, Always),
    RULE_FILTER(T, FilterIfSet),
};
#undef T

}  // namespace

// The tripwire is the one rule codec that zeroes its record first.
const RuleCodec kCrossLine =
    Clearing(Codec<tagCFG_CROSSLINE_INFO>(kCrossLineRows, lineCommon<tagCFG_CROSSLINE_INFO>(true)));
// Not wrapped in Clearing, and neither are the codecs below: a record field that nothing writes
// during reading keeps whatever the caller left in it.
const RuleCodec kCrossFence =
    Codec<tagCFG_CROSSFENCEDETECTION_INFO>(kCrossFenceRows, lineCommon<tagCFG_CROSSFENCEDETECTION_INFO>(false));
// Passes true as the tripwire does, so its bDisableTimeSection is taken into account; the fence
// rule above passes false.
const RuleCodec kCrossRegion =
    Codec<tagCFG_CROSSREGION_INFO>(kCrossRegionRows, lineCommon<tagCFG_CROSSREGION_INFO>(true));
// The type argument and the row table must name the same record. Row is one plain type for every
// rule, so a table made for another record would still compile and its offsets would then point at
// the wrong members.
const RuleCodec kFire = Codec<tagCFG_FIRE_INFO>(kFireRows);
const RuleCodec kPaste = Codec<tagCFG_PASTE_INFO>(kPasteRows);
const RuleCodec kFight = Codec<tagCFG_FIGHT_INFO>(kFightRows);
const RuleCodec kMove = Codec<tagCFG_MOVE_INFO>(kMoveRows);
const RuleCodec kStay = Codec<tagCFG_STAY_INFO>(kStayRows);
const RuleCodec kLeft = Codec<tagCFG_LEFT_INFO>(kLeftRows);
const RuleCodec kRioter = Codec<tagCFG_RIOTER_INFO>(kRioterRows);
const RuleCodec kFlowStat = Codec<tagCFG_FLOWSTAT_INFO>(kFlowStatRows);
const RuleCodec kNumberStat = Codec<tagCFG_NUMBERSTAT_INFO>(kNumberStatRows);
const RuleCodec kRetrogradeDetection = Codec<tagCFG_RETROGRADEDETECTION_INFO>(kRetrogradeDetectionRows);
const RuleCodec kAbnormalRun = Codec<tagCFG_ABNORMALRUNDETECTION_INFO>(kAbnormalRunRows);
const RuleCodec kVideoAbnormal = Codec<tagCFG_VIDEOABNORMALDETECTION_INFO>(kVideoAbnormalRows);
const RuleCodec kFaceRecognition = Codec<tagCFG_FACERECOGNITION_INFO>(kFaceRecognitionRows);
const RuleCodec kFaceDetect = Codec<tagCFG_FACEDETECT_INFO>(kFaceDetectRows);

// Applies the shared position table outside a rule codec. The limit passed on is never above 8: n
// = 12 becomes 8 and n = 5 stays 5, while zero or a negative n goes through unchanged. The result
// is that of ParseCodeList.
int ParseTriggerPosition(const Json::Value& positions, int n, uint8_t* codes, int* count)
{
    return ParseCodeList(kTriggerPositions, positions, std::min(n, 8), codes, count);
}

// The reverse of ParseTriggerPosition with the same table and the same cap, so a count of 10
// passes on 8. Keep the two caps equal, or a list written here may be longer than the one that can
// be read back.
int PacketTriggerPosition(const uint8_t* codes, int count, Json::Value& positions)
{
    return PacketCodeList(kTriggerPositions, codes, std::min(count, 8), positions);
}

}  // namespace ConfigSdk::detail

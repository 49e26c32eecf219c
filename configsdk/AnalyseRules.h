// The video analysis rules: one table of rule kinds by event code, the rows
// that describe each kind's own "Config" members and the one walker that
// reads and writes them, the members every rule shares, the point-list, size
// filter and calibration box codecs other configurations reuse, and the
// framing of one rule into a caller's rule buffer.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>
#include <string>

#include "netsdk/include/qxconfigsdk_analyse.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk::detail {

namespace Json = NetSDK::Json;

// ---------------------------------------------------------------------------
// Member codecs shared with other configurations

// Points until the first null element (at most n); an element shorter than
// two numbers is skipped keeping its index. False for null outputs.
template <class P>
bool ParsePolygonPoints(const Json::Value& list, int n, P* points, int32_t* count)
{
    if (points == nullptr || count == nullptr) {
        return false;
    }
    *count = 0;
    for (int i = 0; i < n; ++i) {
        const Json::Value& p = list[i];
        if (p.isNull()) {
            break;
        }
        if (p.size() >= 2) {
            points[i].nX = p[0].asInt();
            points[i].nY = p[1].asInt();
            ++*count;
        }
    }
    return true;
}

// Point i as [x, y] for i below n; n of 0 leaves list as it was.
template <class P>
bool PacketPolygonPoints(const P* points, int n, Json::Value& list)
{
    if (points == nullptr) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        list[i][0] = points[i].nX;
        list[i][1] = points[i].nY;
    }
    return true;
}

int ParseCalibrateBox(const Json::Value& boxes, tagCFG_CALIBRATEBOX_INFO* list, int32_t& count);
int PacketCalibrateBox(const tagCFG_CALIBRATEBOX_INFO* list, int32_t count, Json::Value& boxes);
int ParseSizeFilter(const Json::Value& filter, tagCFG_SIZEFILTER_INFO* info);
int PacketSizeFilter(const tagCFG_SIZEFILTER_INFO* info, Json::Value& filter, bool present);

// ---------------------------------------------------------------------------
// Rows of a rule kind's own members

// Names of a coded member, indexed by code. A null name is never matched
// nor written.
struct Names {
    const char* const* names;
    int count;
    int firstWritten = 0;    // codes below are not written
    int unknown = -1;        // a present name matching none stores this (-1: the member is kept)
    const char* other = nullptr;  // word lists and maps: written for a code without a name (null: nothing)
    int exactBelow = 0;           // codes below compare with case, the others without
    bool storeUnknown = false;    // `unknown` is stored even when negative
    bool nullWhenNameless = false;  // a code without a name (and no `other`) is written as null
};
template <std::size_t N>
constexpr Names names(const char* const (&n)[N], int firstWritten = 0, int unknown = -1, const char* other = nullptr)
{
    return Names{n, static_cast<int>(N), firstWritten, unknown, other};
}
// A word map: `unknown` stored for a present name matching none (whatever
// its sign), codes below exactBelow compared with case.
template <std::size_t N>
constexpr Names wordMap(const char* const (&n)[N], int unknown, int firstWritten = 0, const char* other = nullptr,
                        int exactBelow = 0)
{
    return Names{n, static_cast<int>(N), firstWritten, unknown, other, exactBelow, true};
}

// A word map whose codes without a name are written as null.
template <std::size_t N>
constexpr Names wordMapOrNull(const char* const (&n)[N], int unknown, int firstWritten)
{
    return Names{n, static_cast<int>(N), firstWritten, unknown, nullptr, 0, true, true};
}

// One-byte code lists by name (see the walker): null codes give 0.
int ParseCodeList(const Names& names, const Json::Value& list, int n, uint8_t* codes, int32_t* count);
int PacketCodeList(const Names& names, const uint8_t* codes, int count, Json::Value& list);

// The target's trigger positions ("Center" 0 .. "BottomCenter" 4): parse reads
// n elements (the caller's min(size, 8)); packet writes min(count, 8).
int ParseTriggerPosition(const Json::Value& positions, int n, uint8_t* codes, int* count);
int PacketTriggerPosition(const uint8_t* codes, int count, Json::Value& positions);

enum class Kind : uint8_t {
    Int,         // integer read (width 1: its low 8 bits); written signed (Valid: a one-byte flag at `count`
                 // set when read; written only while it is set)
    UInt,        // unsigned read (width 1: low 8 bits); written unsigned (Signed: signed); cap 2: a range,
                 // two read only from an array of exactly two
    Bool,        // boolean read; written as a boolean
    Real,        // real read into a double (width 8) or a float (width 4); written as a real; cap 2: a
                 // range of two floats, read only from an array of exactly two
    Enum,        // a name of `names` (width 1 or 4); a name matching none keeps the member
    Points,      // int32 count at `count`, `cap` points at the offset
    PointPair,   // two points, no count
    TextList,    // int32 count at `count`, `cap` texts of 128 bytes
    CodeList,    // int32 count at `count`, `cap` one-byte codes of `names`; null elements skipped
    WordList,    // int32 count at `count`, `cap` int32 codes of `names`; every element counted; read only
                 // from an array unless Always
    SizeFilter,  // one-byte present flag at `count`, the filter at the offset
    Schedule,    // 7 days of 6 sections as texts
    SpeedPair,   // "SpeedLimit" element 0 at the offset, element 1 at `count`
    Pairs,       // int32 count at `count`, `cap` point pairs kept at their element's index
    Text,        // `cap` bytes of text, cut to cap - 1 (non-texts read empty); always written
    OptInt,      // int32; absent reads -1, written unless -1 (Valid: the flag decides both)
    Linkage,     // the alarm linkage at the offset, its 7 x 6 sections at `count`; read even when absent,
                 // into a record the entry has cleared (`count` 0: the linkage alone, kept where absent)
};

enum RowFlag : uint32_t {
    Always = 1 << 0,          // read whatever the member holds (absent: 0)
    IfInteger = 1 << 1,       // read only a JSON signed integer within int32
    NonEmpty = 1 << 2,        // lists: read only a non-empty array
    SharedReader = 1 << 3,    // points: stop at the first null element
    SharedWriter = 1 << 4,    // points: the key is always written (null without points)
    KeyAlways = 1 << 5,       // code lists: the key is always written (null without codes)
    Signed = 1 << 6,          // UInt: written as a signed integer
    UnsignedRead = 1 << 7,    // pairs and speed limits: unsigned reads
    ExactTwo = 1 << 8,        // point pairs: read only an array of exactly two elements
    FilterIfSet = 1 << 9,     // size filter: written only when its flag is set
    FilterAlways = 1 << 10,   // size filter: written whatever the flag (else: null when it is clear)
    Valid = 1 << 11,
    ReadOnly = 1 << 12,       // read, never written          // texts and optional integers: a one-byte valid flag at `count`, set when present
    IfPresent = 1 << 13,
    Wide = 1 << 14,           // Bool: a four-byte switch (0 or 1)
    VersionedForm = 1 << 15,  // Linkage: the versioned linkage record at the offset (no sections); read even
                              // when absent
    ClassicForm = 1 << 16,    // Linkage: the classic linkage (read clearing it, even when absent), its 7 x 6
                              // sections at `count` read from and written into its own "TimeSection"
    AsNumber = 1 << 17,       // Bool: true when the integer conversion is not 0      // the linkage: read only when its key is present (absent: kept as it was)
};

struct Row {
    const char* key;
    uint32_t offset;
    Kind kind;
    uint8_t width = 4;
    uint32_t flags = 0;
    int32_t cap = 0;
    uint32_t count = 0;
    const Names* names = nullptr;
};

void ParseRows(const Row* rows, std::size_t n, const Json::Value& config, uint8_t* record);
void PacketRows(const Row* rows, std::size_t n, const uint8_t* record, Json::Value& config);

// A row of a single value (a number, switch, name or text) written straight
// as the fast writer's text of the value PacketRows would give its key.
enum class RowText : uint8_t {
    Written,  // appended to out
    None,     // the row writes no value (out untouched)
    Tree,     // a row of another kind: out untouched, PacketRows writes it
};
RowText AppendRowText(const Row& r, const uint8_t* record, std::string& out);

// Where a rule record keeps the members every rule shares.
struct Common {
    uint32_t name;
    uint32_t enable;
    int32_t typeCount;  // -1: no object types and no preset (the audio rule)
    uint32_t types;
    uint32_t preset;
    uint32_t handler;
    uint32_t sections;
    int32_t track = -1;       // the rule-level "TrackEnable" (line and region rules)
    int32_t noSections = -1;  // the flag that writes "TimeSection" as null
};

template <class T>
constexpr Common CommonOf()
{
    return Common{static_cast<uint32_t>(offsetof(T, szRuleName)),     static_cast<uint32_t>(offsetof(T, bRuleEnable)),
                  static_cast<int32_t>(offsetof(T, nObjectTypeNum)),  static_cast<uint32_t>(offsetof(T, szObjectTypes)),
                  static_cast<uint32_t>(offsetof(T, nPtzPresetId)),   static_cast<uint32_t>(offsetof(T, stuEventHandler)),
                  static_cast<uint32_t>(offsetof(T, stuTimeSection))};
}

// One rule kind: its record size, common members and own rows.
struct RuleCodec {
    uint32_t size;
    Common common;
    const Row* rows;
    std::size_t rowCount;
    bool clearsFirst = false;  // the parse zeroes the whole record before it reads the rule
};
template <class T, std::size_t N>
constexpr RuleCodec Codec(const Row (&rows)[N], Common common = CommonOf<T>())
{
    return RuleCodec{static_cast<uint32_t>(sizeof(T)), common, rows, N};
}
// The same codec, zeroing its record before each parse.
constexpr RuleCodec Clearing(RuleCodec codec)
{
    codec.clearsFirst = true;
    return codec;
}

// The kinds of the rule table, by record type.
extern const RuleCodec kCrossLine, kCrossFence, kCrossRegion, kFire, kPaste, kFight, kMove, kStay, kLeft, kRioter,
    kFlowStat, kNumberStat, kRetrogradeDetection, kAbnormalRun, kVideoAbnormal, kFaceRecognition, kFaceDetect;
extern const RuleCodec kTrafficControl, kTrafficAccident, kTrafficJunction, kTrafficGate, kTrafficJam, kTollGate,
    kParking, kRunRedLight, kWrongRoute, kBusRoute, kOverYellowLine, kUTurn, kOverSpeed, kTrafficRetrograde,
    kPedestrainPriority, kParkingOnYellowBox, kParkingSpaceParking, kParkingSpaceNoParking, kParkingSpaceOverLine,
    kWithoutSafeBelt, kDriverSmoking, kPedestrain, kPrisonerRise, kQueue, kAudioAbnormal, kClimb, kLeave, kGetOutBed,
    kPatrol, kOnDuty, kHeatMap;

// The members every rule shares, read from the rule object into a record
// (object types and preset only where it has them, "TrackEnable" only for
// the line and region rules).
void ParseAnalyseRuleGeneral(const Json::Value& rule, const Common& c, uint8_t* record);
// Writes them into the rule object; the linkage only when asked.
void PacketAnalyseRuleGeneral(uint32_t eventCode, Json::Value& rule, const Common& c, const uint8_t* record,
                              bool linkage);

// A rule kind's codec pair on an aligned record.
int ParseRuleCodec(const RuleCodec& k, const Json::Value& rule, uint8_t* record);
int PacketRuleCodec(const RuleCodec& k, uint32_t code, Json::Value& rule, const uint8_t* record, bool linkage);

// ---------------------------------------------------------------------------
// The rule table and its framing

struct RuleKind {
    uint32_t code;
    const char* type;       // the "Type" packet writes
    const RuleCodec* codec;
    // Frame one rule: bytes used (8 + record size) or 0.
    int (*parseRule)(int code, const Json::Value& rule, char* dest, int room);
    int (*packetRule)(uint32_t code, Json::Value& rule, const char* entry, const char* end);
};

const RuleKind* FindRuleKind(uint32_t code);
const RuleKind* RuleKinds(std::size_t& count);

// The record size of an event code's rule kind (0 for a code without one;
// "TrafficNoPassing" is sized though it has no codec).
int32_t GetAlarmTypeSize(uint32_t code);

// Reads the common members and the code's "Config" into an aligned record;
// 0 when the code has no row.
int ParseAnalyseRuleDetail(uint32_t code, const Json::Value& rule, uint8_t* record);

// Fills the caller's rule buffer from an array of rules (at most 32); the
// count is set on success only.
bool ParseRuleInfo(const Json::Value& rules, tagCFG_ANALYSERULES_INFO& set);
// Writes the set's rules as elements of an array; false for a broken set.
bool PacketRuleInfo(const tagCFG_ANALYSERULES_INFO& set, Json::Value& rules);

// The analysis modules of one channel: parse reads up to 16 from the array
// into a zeroed record; packet writes min(count, 16) modules.
int ParseAnalyseModules(const Json::Value& table, tagCFG_ANALYSEMODULES_INFO& info);
int PacketAnalyseModules(Json::Value& table, const tagCFG_ANALYSEMODULES_INFO& info);

// Special-region properties: every present element below n is counted (the
// count is not reset); "Highlight" 1, "RegularBlink" 2, "IrregularBlink" 3.
int ParseSpecialDetectPropertys(const Json::Value& list, int n, int32_t* values, int32_t* count);
// The special-region properties by name: 1 "Highlight", 2 "RegularBlink",
// 3 "IrregularBlink"; any other value's slot null. 0 for null values.
int PacketSpecialDetectPropertys(const int32_t* values, int n, Json::Value& list);
// A category's index by name (ignoring case, the last row that matches), 0
// for none; and its name into `node` (index 0 the empty text, an index
// outside the table null). PacketCategoryToJson returns 1.
int ParseCategoryFromJson(const Json::Value& name);
int PacketCategoryToJson(tagCFG_CATEGORY_TYPE index, Json::Value& node);

// Calibration areas: at most capacity areas of an array, kept at their index
// (null elements skipped, not counted); written under "CalibrateArea", or
// "CalibrateArea<index>" for an index above 0.
void parseCalibrateArea(const Json::Value& areas, tagCFG_CALIBRATEAREA_INFO* list, int capacity, uint32_t* count);
void PacketCalibrateArea(Json::Value& parent, const tagCFG_CALIBRATEAREA_INFO* list, int count, uint32_t index);

}  // namespace ConfigSdk::detail

namespace ConfigSdk {
int VideoAnalyseCalibrate_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoAnalyseCalibrate_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoAnalyse_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoAnalyse_Module_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoAnalyse_Module_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoAnalyse_Rule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoAnalyse_Rule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Fram_Rule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
}  // namespace ConfigSdk

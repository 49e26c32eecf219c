// Analysis rule sets ("VideoAnalyseRule", "AudioAnalyseRule", "IVSFramRule"):
// the table of rule kinds by event code, the framing of one rule into the
// caller's rule buffer and back, and the entries.
//
// Records lie back to back in the caller's buffer and hold doubles, so they
// are never reached in place: parse builds each record in an aligned heap
// temporary and copies it in one piece; packet copies a record out into an
// aligned temporary before its codec reads it. Bounds are compared as
// integers, never by pointers past the buffer.
#include <cstring>
#include <memory>
#include <new>

#include "configsdk/AnalyseRules.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace ConfigSdk::detail {

namespace {

// An aligned, zeroed block for one record behind its 8-byte head.
struct Block {
    // Owns the allocation. The address handed out by data may lie up to 15 bytes further in, so
    // only this pointer may be freed.
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* data = nullptr;  // 16-aligned
};
// Returns false when memory runs out, which the framing code turns into a failed rule instead of
// an exception.
bool takeBlock(std::size_t size, Block& b)
{
    // The 16 spare bytes cover the largest shift the alignment can need, which is 15.
    b.bytes.reset(new (std::nothrow) uint8_t[size + 16]);
    if (!b.bytes) {
        return false;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(b.bytes.get());
    // An address ending 8 past a multiple of 16 moves on by 8. The outer remainder turns a shift
    // of 16 into 0 for an address that is already aligned.
    b.data = b.bytes.get() + ((16 - at % 16) % 16);
    std::memset(b.data, 0, size);
    return true;
}

// One rule into the buffer: the head (code, record size) and the record.
template <class T>
struct RuleParser {
    // Writes code, record size and record at dest and returns the bytes used, or 0 when the room
    // is too small or memory runs out. ParseRuleInfo adds the result to its position, so it must
    // be exactly the framed length.
    static int ParseRule(int code, const Json::Value& rule, char* dest, int room)
    {
        // A record of 1000 bytes makes an entry of 1008: four bytes of code, four of size, then
        // the record.
        constexpr int kEntry = static_cast<int>(sizeof(T)) + 8;
        if (dest == nullptr || room < kEntry) {
            return 0;
        }
        const int32_t size = static_cast<int32_t>(sizeof(T));
        // A record that lies aligned for its type is built in place: the
        // reading never fails once the room is known, so the destination
        // ends as a temporary copied in one piece would leave it.
        if (reinterpret_cast<std::uintptr_t>(dest + 8) % alignof(T) == 0) {
            std::memcpy(dest, &code, 4);
            std::memcpy(dest + 4, &size, 4);
            // The codec may leave members of absent keys untouched, so the record has to start
            // zeroed or old buffer bytes would show through.
            std::memset(dest + 8, 0, sizeof(T));
            ParseAnalyseRuleDetail(static_cast<uint32_t>(code), rule, reinterpret_cast<uint8_t*>(dest + 8));
            return kEntry;
        }
        Block b;
        // The extra 8 bytes make up for the head starting at data + 8. With the 8-byte head after
        // that, the record begins at data + 16.
        if (!takeBlock(kEntry + 8, b)) {
            return 0;
        }
        // The record starts 16 bytes in, aligned for its doubles.
        uint8_t* head = b.data + 8;
        std::memcpy(head, &code, 4);
        std::memcpy(head + 4, &size, 4);
        ParseAnalyseRuleDetail(static_cast<uint32_t>(code), rule, head + 8);
        // Only now is the caller's buffer touched, and with the finished entry in one copy, so
        // dest may have any alignment.
        std::memcpy(dest, head, kEntry);
        return kEntry;
    }
};

// One rule out of the buffer, read from an aligned copy of its record.
template <class T>
struct RulePacketer {
    // Turns the entry at entry into JSON and returns how far the next one lies, or 0 on failure.
    // The caller must guarantee the 8 head bytes before end, because the size is read before any
    // bound is tested.
    static int PacketRule(uint32_t code, Json::Value& rule, const char* entry, const char* end)
    {
        int32_t size = 0;
        std::memcpy(&size, entry + 4, 4);
        // The signed comparison also refuses a negative size, so the widening to unsigned below is
        // exact. A larger size is accepted: the record's known part is read and the rest skipped.
        if (size < static_cast<int32_t>(sizeof(T))) {
            return 0;
        }
        const auto left = static_cast<uint64_t>(end - entry);
        // The sum is made in 64 bits and so cannot wrap. It also keeps size + 8 within the int
        // returned below, since the buffer's length is itself an int.
        if (8 + static_cast<uint64_t>(size) > left) {
            return 0;
        }
        const RuleKind* kind = FindRuleKind(code);
        if (kind == nullptr) {
            return 0;
        }
        const auto* record = reinterpret_cast<const uint8_t*>(entry + 8);
        Block b;
        // An aligned record is read where it lies; only a misaligned one costs an allocation and a
        // copy.
        if (reinterpret_cast<std::uintptr_t>(record) % alignof(T) != 0) {
            if (!takeBlock(sizeof(T), b)) {
                return 0;
            }
            std::memcpy(b.data, record, sizeof(T));
            record = b.data;
        }
        if (PacketRuleCodec(*kind->codec, code, rule, record, true) == 0) {
            return 0;
        }
        // Steps by the stored size, not by sizeof(T): a stored size of 1200 returns 1208 even when
        // the type has only 1000 bytes.
        return size + 8;
    }
};

// Ties a code to its codec and to the framing functions of its record type. The codec's size must
// equal sizeof(T): ParseRuleInfo reserves room by the first and the framing uses the second.
template <class T>
constexpr RuleKind kind(uint32_t code, const char* type, const RuleCodec& codec)
{
    return RuleKind{code, type, &codec, &RuleParser<T>::ParseRule, &RulePacketer<T>::PacketRule};
}
// Pedestrians and throwing are framed as throwing on parse and read as
// pedestrians on packet; the two records share one layout.
constexpr RuleKind pedestrain(uint32_t code, const char* type)
{
    return RuleKind{code, type, &kPedestrain, &RuleParser<tagCFG_TRAFFIC_THROW_INFO>::ParseRule,
                    &RulePacketer<tagCFG_TRAFFIC_PEDESTRAIN_INFO>::PacketRule};
}
// Parsing stores the throwing record's size, and packing refuses a size below the pedestrian
// record's. If the throwing record were smaller, each parsed rule of codes 301 and 302 would be
// refused on the way back.
static_assert(sizeof(tagCFG_TRAFFIC_THROW_INFO) == sizeof(tagCFG_TRAFFIC_PEDESTRAIN_INFO));

// clang-format off
const RuleKind s_AnalyseRuleFn[] = {
    kind<tagCFG_CROSSLINE_INFO>(2, "CrossLineDetection", kCrossLine),
    kind<tagCFG_CROSSFENCEDETECTION_INFO>(287, "CrossFenceDetection", kCrossFence),
    kind<tagCFG_CROSSREGION_INFO>(3, "CrossRegionDetection", kCrossRegion),
    kind<tagCFG_FIRE_INFO>(12, "FireDetection", kFire),
    kind<tagCFG_FIRE_INFO>(13, "SmokeDetection", kFire),
    kind<tagCFG_PASTE_INFO>(4, "PasteDetection", kPaste),
    kind<tagCFG_PASTE_INFO>(8, "Preservation", kPaste),
    kind<tagCFG_PASTE_INFO>(10, "TailDetection", kPaste),
    kind<tagCFG_PASTE_INFO>(272, "ElectroSparkDetection", kPaste),
    kind<tagCFG_FIGHT_INFO>(14, "FightDetection", kFight),
    kind<tagCFG_MOVE_INFO>(9, "MoveDetection", kMove),
    kind<tagCFG_STAY_INFO>(6, "StayDetection", kStay),
    kind<tagCFG_STAY_INFO>(7, "WanderDetection", kStay),
    kind<tagCFG_LEFT_INFO>(5, "LeftDetection", kLeft),
    kind<tagCFG_LEFT_INFO>(277, "TakenAwayDetection", kLeft),
    kind<tagCFG_LEFT_INFO>(278, "ParkingDetection", kLeft),
    kind<tagCFG_RIOTER_INFO>(11, "RioterDetection", kRioter),
    kind<tagCFG_FLOWSTAT_INFO>(15, "FlowStat", kFlowStat),
    kind<tagCFG_NUMBERSTAT_INFO>(16, "NumberStat", kNumberStat),
    kind<tagCFG_RETROGRADEDETECTION_INFO>(275, "RetrogradeDetection", kRetrogradeDetection),
    kind<tagCFG_ABNORMALRUNDETECTION_INFO>(274, "RunDetection", kAbnormalRun),
    kind<tagCFG_VIDEOABNORMALDETECTION_INFO>(19, "VideoAbnormalDetection", kVideoAbnormal),
    kind<tagCFG_FACERECOGNITION_INFO>(279, "FaceRecognition", kFaceRecognition),
    kind<tagCFG_TRAFFICCONTROL_INFO>(21, "TrafficControl", kTrafficControl),
    kind<tagCFG_TRAACCIDENT_INFO>(22, "TrafficAccident", kTrafficAccident),
    kind<tagCFG_TRAJUNCTION_INFO>(23, "TrafficJunction", kTrafficJunction),
    kind<tagCFG_TRAFFICGATE_INFO>(24, "TrafficGate", kTrafficGate),
    kind<tagCFG_FACEDETECT_INFO>(26, "FaceDetection", kFaceDetect),
    kind<tagCFG_TRAFFICJAM_INFO>(27, "TrafficJam", kTrafficJam),
    kind<tagCFG_TRAFFICJAM_INFO>(303, "TrafficIdle", kTrafficJam),
    kind<tagCFG_TRAFFIC_PARKING_INFO>(264, "TrafficParking", kParking),
    kind<tagCFG_TRAFFIC_RUNREDLIGHT_INFO>(256, "TrafficRunRedLight", kRunRedLight),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(265, "TrafficWrongRoute", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(266, "TrafficCrossLane", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(257, "TrafficOverLine", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(259, "TrafficTurnLeft", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(260, "TrafficTurnRight", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(270, "TrafficYellowInRoute", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(283, "TrafficVehicleInRoute", kWrongRoute),
    kind<tagCFG_TRAFFIC_WRONGROUTE_INFO>(293, "TrafficBacking", kWrongRoute),
    kind<tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO>(292, "TrafficVehicleInBusRoute", kBusRoute),
    kind<tagCFG_TRAFFIC_OVERYELLOWLINE_INFO>(267, "TrafficOverYellowLine", kOverYellowLine),
    kind<tagCFG_TRAFFIC_UTURN_INFO>(261, "TrafficU-Turn", kUTurn),
    kind<tagCFG_TRAFFIC_OVERSPEED_INFO>(262, "TrafficOverSpeed", kOverSpeed),
    kind<tagCFG_TRAFFIC_OVERSPEED_INFO>(263, "TrafficUnderSpeed", kOverSpeed),
    kind<tagCFG_PRISONRISEDETECTION_INFO>(286, "PrisonerRiseDetection", kPrisonerRise),
    kind<tagCFG_TRAFFICTOLLGATE_INFO>(288, "TrafficTollGate", kTollGate),
    kind<tagCFG_TRAFFIC_RETROGRADE_INFO>(258, "TrafficRetrograde", kTrafficRetrograde),
    kind<tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO>(271, "TrafficPedestrainPriority", kPedestrainPriority),
    kind<tagCFG_IVS_QUEUEDETECTION_INFO>(291, "QueueDetection", kQueue),
    kind<tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO>(294, "AudioAbnormalDetection", kAudioAbnormal),
    kind<tagCFG_IVS_CLIMBDETECTION_INFO>(296, "ClimbDetection", kClimb),
    kind<tagCFG_IVS_LEAVEDETECTION_INFO>(297, "LeaveDetection", kLeave),
    kind<tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO>(298, "TrafficParkingOnYellowBox", kParkingOnYellowBox),
    kind<tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO>(299, "TrafficParkingSpaceParking", kParkingSpaceParking),
    kind<tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO>(300, "TrafficParkingSpaceNoParking", kParkingSpaceNoParking),
    kind<tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO>(308, "TrafficParkingSpaceOverLine", kParkingSpaceOverLine),
    kind<tagCFG_TRAFFIC_WITHOUT_SAFEBELT>(312, "TrafficWithoutSafeBelt", kWithoutSafeBelt),
    kind<tagCFG_TRAFFIC_DRIVER_SMOKING>(313, "TrafficDriverSmoking", kDriverSmoking),
    kind<tagCFG_TRAFFIC_DRIVER_SMOKING>(314, "TrafficDriverCalling", kDriverSmoking),
    pedestrain(301, "TrafficPedestrain"),
    pedestrain(302, "TrafficThrow"),
    kind<tagCFG_IVS_GETOUTBEDDETECTION_INFO>(341, "GetOutBedDetection", kGetOutBed),
    kind<tagCFG_IVS_PATROLDETECTION_INFO>(342, "PatrolDetection", kPatrol),
    kind<tagCFG_IVS_ONDUTYDETECTION_INFO>(343, "OnDutyDetection", kOnDuty),
    kind<tagCFG_IVS_HEATMAP_INFO>(351, "HeatMap", kHeatMap),
    kind<tagCFG_TRAFFIC_RUNREDLIGHT_INFO>(315, "TrafficPedestrianRunRedLight", kRunRedLight),
};
// clang-format on
static_assert(sizeof(s_AnalyseRuleFn) / sizeof(s_AnalyseRuleFn[0]) == 67, "the rule table holds 67 kinds");

// Rules past the 32nd are ignored without an error, and the reported count is then 32.
constexpr int kMaxRules = 32;
// This code has a record size but no entry in the rule table, so GetAlarmTypeSize answers for it
// while FindRuleKind returns null.
constexpr uint32_t kNoPassing = 273;

}  // namespace

// The table is not sorted by code, so it is searched from the front. Null means an unknown code,
// and callers must test for it.
const RuleKind* FindRuleKind(uint32_t code)
{
    for (const RuleKind& k : s_AnalyseRuleFn) {
        if (k.code == code) {
            return &k;
        }
    }
    return nullptr;
}

// The returned array is static and lives as long as the program, so the caller must not free it.
const RuleKind* RuleKinds(std::size_t& count)
{
    count = sizeof(s_AnalyseRuleFn) / sizeof(s_AnalyseRuleFn[0]);
    return s_AnalyseRuleFn;
}

// Gives the record's size without its 8-byte head; 0 stands for an unknown code.
int32_t GetAlarmTypeSize(uint32_t code)
{
    if (code == kNoPassing) {
        return static_cast<int32_t>(sizeof(tagCFG_TRAFFIC_NOPASSING_INFO));
    }
    const RuleKind* k = FindRuleKind(code);
    return k == nullptr ? 0 : static_cast<int32_t>(k->codec->size);
}

int ParseAnalyseRuleDetail(uint32_t code, const Json::Value& rule, uint8_t* record)
{
    const RuleKind* k = FindRuleKind(code);
    if (k == nullptr) {
        return 0;
    }
    return ParseRuleCodec(*k->codec, rule, record);
}

// Works in two passes. The first finds each rule's code and adds up the room, so an unknown type
// or a short buffer is refused before the buffer changes. The second frames the rules one after
// another. set.nRuleCount changes only on success.
bool ParseRuleInfo(const Json::Value& rules, tagCFG_ANALYSERULES_INFO& set)
{
    // Anything but an array counts as an empty set, which succeeds with a count of 0 and a zeroed
    // buffer.
    const int count = static_cast<int>(
        std::min<Json::ArrayIndex>(rules.type() == Json::arrayValue ? rules.size() : 0, kMaxRules));
    uint32_t codes[kMaxRules] = {};
    uint64_t need = 0;
    for (int i = 0; i < count; ++i) {
        const Json::Value& type = rules[i]["Type"];
        // A rule without a type keeps code 0 and adds no room. No kind has code 0, so the second
        // pass refuses the whole set when it gets there.
        if (type.isNull()) {
            continue;
        }
        codes[i] = AlarmTypeToInt(type.asString().c_str());
        const int32_t size = GetAlarmTypeSize(codes[i]);
        if (size <= 0) {
            return false;
        }
        // Two rules with records of 1000 and 500 bytes need 1008 + 508 = 1516 bytes.
        need += 8 + static_cast<uint64_t>(size);
    }
    // The negative test comes first because the cast below would turn a negative length into a
    // huge one. A null buffer passes only with length 0, and then only for a set that needs no
    // room.
    if (set.nRuleLen < 0 || (set.pRuleBuf == nullptr && set.nRuleLen > 0) ||
        static_cast<uint64_t>(set.nRuleLen) < need) {
        return false;
    }
    // The whole buffer ends zeroed but for the records: the bytes past the
    // records now, each record by its framing, and on a failure the rest.
    if (set.pRuleBuf != nullptr) {
        std::memset(set.pRuleBuf + need, 0, static_cast<std::size_t>(set.nRuleLen - static_cast<int64_t>(need)));
    }
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const RuleKind* k = FindRuleKind(codes[i]);
        const int n = k == nullptr ? 0
                                   : k->parseRule(static_cast<int>(codes[i]), rules[i], set.pRuleBuf + used,
                                                  set.nRuleLen - used);
        // Entries framed before this one stay in the buffer; the span from the failed one up to
        // need is cleared. The count is left unset, so the caller's header does not announce them.
        if (n < 1) {
            if (set.pRuleBuf != nullptr) {
                std::memset(set.pRuleBuf + used, 0, need - static_cast<std::size_t>(used));
            }
            return false;
        }
        used += n;
    }
    set.nRuleCount = count;
    return true;
}

// Walks the entries by the length each packer returns and succeeds only once nRuleCount of them
// are packed. On failure the rules already packed stay in the array, so the caller has to discard
// it.
bool PacketRuleInfo(const tagCFG_ANALYSERULES_INFO& set, Json::Value& rules)
{
    if (set.pRuleBuf == nullptr || set.nRuleCount < 1 || set.nRuleLen < 0) {
        return false;
    }
    const int64_t length = set.nRuleLen;
    const char* end = set.pRuleBuf + length;
    int64_t at = 0;
    int index = 0;
    // At least one byte must follow the 8-byte head, so reading code and size here and in
    // PacketRule stays inside the buffer.
    while (at + 8 < length) {
        uint32_t code = 0;
        std::memcpy(&code, set.pRuleBuf + at, 4);
        const RuleKind* k = FindRuleKind(code);
        if (k == nullptr) {
            return false;
        }
        const int n = k->packetRule(code, rules[index], set.pRuleBuf + at, end);
        if (n < 1) {
            return false;
        }
        // Leaves as soon as the count is reached, so the zeroed bytes after the last record are
        // never taken for a rule with code 0.
        if (++index == set.nRuleCount) {
            return true;
        }
        at += n;
    }
    // The buffer ran out before the announced number of rules was found.
    return false;
}

}  // namespace ConfigSdk::detail

namespace ConfigSdk {

namespace {

// Shared by both parse entries; fram chooses where the rules are looked up. Returns 1 on success
// and 0 on failure, when the header in out is left as the caller filled it.
int parseRuleSet(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, bool fram)
{
    NetSDK::Json::Value root;
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ANALYSERULES_INFO) || !ReadAnswer(text, root)) {
        return 0;
    }
    tagCFG_ANALYSERULES_INFO header;
    // The out block is also input: the caller must have set pRuleBuf and nRuleLen in it. Copying
    // it means out need not be aligned for the struct.
    std::memcpy(&header, out, sizeof header);
    header.nRuleCount = 0;
    const NetSDK::Json::Value& rules = fram ? root["VideoAnalyseRule"] : AnswerTable(root);
    // "result" is not looked at while the rules are there; an error answer
    // without them is refused (read as an empty set it would report the
    // device's failure as success).
    if (rules.isNull() && detail::ErrorAnswer(root)) {
        return 0;
    }
    if (!detail::ParseRuleInfo(rules, header)) {
        return 0;
    }
    // Only the count goes back, to the very start of out, so nRuleCount has to stay the struct's
    // first member. The records are already in the caller's own buffer.
    std::memcpy(out, &header.nRuleCount, sizeof header.nRuleCount);
    // Reports the header's size alone; the bytes used in the rule buffer are not included.
    detail::SetReturned(returnedLength, sizeof(tagCFG_ANALYSERULES_INFO));
    return 1;
}

}  // namespace

int VideoAnalyse_Rule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseRuleSet(text, out, outLength, returnedLength, false);
}

int Fram_Rule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseRuleSet(text, out, outLength, returnedLength, true);
}

// Returns what WriteText returns, or 0 when the set could not be packed.
int VideoAnalyse_Rule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_ANALYSERULES_INFO)) {
        return 0;
    }
    // Clearing first means a set that fails halfway leaves an empty text rather than old contents.
    std::memset(out, 0, outLength);
    tagCFG_ANALYSERULES_INFO header;
    std::memcpy(&header, in, sizeof header);
    NetSDK::Json::Value rules(NetSDK::Json::arrayValue);
    if (!detail::PacketRuleInfo(header, rules)) {
        // A broken set leaves the empty array's text when nothing was packed.
        if (header.pRuleBuf == nullptr || header.nRuleCount < 1) {
            // The empty array is written for the caller to read, yet the call still returns 0.
            WriteText(NetSDK::Json::Value(NetSDK::Json::arrayValue), out, outLength);
        }
        return 0;
    }
    return WriteText(rules, out, outLength);
}

}  // namespace ConfigSdk

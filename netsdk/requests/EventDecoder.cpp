// The event decoder: one walker over per-code field tables. Each table lists
// a record's fields in order (the walker places them at their natural
// alignment, as the record structures of qxnetsdk_events.h declare them) and
// where each value comes from; the few fields that need more than a table
// row are filled by a per-code hook after the walk.
#include "netsdk/requests/EventDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "netsdk/requests/EventJsonReaders.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace NetSdkEvents {
namespace {

// ---------------------------------------------------------------------------
// Word tables

struct Word {
    const char* text;
    int value;
};

// One table of words with the rules for using it. A text that is there but unknown and a key that
// is not there are told apart by other and missing, so a record can show the difference where the
// two values differ. The map only points at its words, which therefore have to live as long as it
// does.
struct WordMap {
    const Word* words;
    int count;
    bool caseless;  // compare without regard to case
    int cap;        // texts of cap bytes or more match nothing (0: no limit)
    int other;      // value for a text that matches no word
    int missing;    // value for a missing key
};

// The count is taken from the array type, so adding a word needs no second edit. The arguments
// stand in another order than the members: words(kTrigger, true, 0, 0, 64) means other 0, missing
// 0 and cap 64.
template <std::size_t N>
constexpr WordMap words(const Word (&w)[N], bool caseless, int other = 0, int missing = 0, int cap = 0)
{
    return WordMap{w, static_cast<int>(N), caseless, cap, other, missing};
}

// The first matching word wins. The cap counts the text without its terminator and shuts out its
// own value: with a cap of 64, a text of 63 bytes is still compared and one of 64 gives other at
// once.
int lookup(const WordMap& map, const std::string& text)
{
    if (map.cap > 0 && text.size() >= static_cast<std::size_t>(map.cap)) {
        return map.other;
    }
    for (int i = 0; i < map.count; ++i) {
        bool equal = map.caseless ? _stricmp(text.c_str(), map.words[i].text) == 0 : text == map.words[i].text;
        if (equal) {
            return map.words[i].value;
        }
    }
    return map.other;
}

// A missing key is settled here and does not reach lookup, so an empty text and an absent member
// can give different values. With mAccStatus, "On" gives 1, any other text 2 and a missing key 0.
int lookupMember(const WordMap& map, const Json::Value& v)
{
    return present(v) ? lookup(map, textOf(v)) : map.missing;
}

const Word kCqdtAlarmType[] = {{"High", 0}, {"Low", 1}, {"Weight", 2}};
const Word kParkingCardType[] = {{"Send", 1}, {"Detect", 2}};
const Word kOnOff[] = {{"On", 1}};
const Word kPoliceCheck[] = {{"", 0}, {"Signin", 1}, {"Signout", 2}};
const Word kCallerType[] = {{"Platform", 1}};
const Word kPowerType[] = {{"Main", 0}, {"Backup", 1}};
// "Lost" is the fault the field names: read as always 0, the field could
// never tell the fault the device reported.
const Word kPowerFault[] = {{"Lost", 1}};
const Word kArmMode[] = {{"Disarming", 0}, {"Arming", 1}};
const Word kArmProfile[] = {{"Outdoor", 1}, {"AtHome", 2}, {"Whole", 3}, {"RightNow", 4}};
const Word kTrigger[] = {{"", 0}, {"Net", 1}, {"Keyboard", 2}, {"RemoteControl", 3}};
const Word kZoneType[] = {{"Alarm", 1}, {"AnalogAlarm", 2}};
const Word kBypassMode[] = {{"Bypass", 1}, {"Normal", 2}, {"Isolated", 3}};
const Word kAccessType[] = {{"Entry", 1}, {"Exit", 2}};
const Word kAnalogStatus[] = {{"normal", 0}, {"invalid", 1}, {"upper1", 2}, {"upper2", 3}, {"upper3", 4},
                              {"upper4", 5}, {"lower1", 6},  {"lower2", 7},  {"lower3", 8}, {"lower4", 9}};
const Word kSnapType[] = {{"Card", 1}, {"Password", 2}};
const Word kEmergencyType[] = {{"Fire", 1}, {"Duress", 2}, {"Robber", 3}, {"Medical", 4}, {"Emergency", 5}};
const Word kEmergencyMode[] = {{"Keyboard", 1}, {"WirelessControl", 2}};
const Word kSubSystemState[] = {{"Active", 1}, {"Inactive", 2}};
const Word kModuleType[] = {{"M-BUS", 1}};
const Word kGuardType[] = {{"OnGuard", 1}, {"OffGuard", 2}};
const Word kDevSrcType[] = {{"Digit", 1}, {"Analog", 2}, {"SmartLock", 3}};
const Word kProfileAlarmType[] = {{"PreventRemove", 1}, {"LowerPower", 2}, {"Key", 3}, {"Duress", 4}};
const Word kLockStatus[] = {{"Open", 1}, {"Close", 2}};
const Word kCardOperate[] = {{"Insert", 1}, {"Update", 2}, {"Remove", 3}};
const Word kCrossLineDir[] = {{"", 0}, {"LeftToRight", 1}, {"RightToLeft", 2}, {"Any", 3}};
const Word kCrossRegionDir[] = {{"", 0}, {"Enter", 1}, {"Leave", 2}, {"Appear", 3}, {"Disappear", 4}};
const Word kCrossRegionAction[] = {{"", 0}, {"Inside", 1}, {"Cross", 2}, {"Appear", 3}, {"Disappear", 4}};
// "Cover " carries a trailing blank and "Filckering" its spelling: these are
// the words devices send.
const Word kAbnormalType[] = {{"Loss", 0},        {"Cover ", 1},     {"Frozen", 2},    {"Light", 3},
                              {"Dark", 4},        {"SceneChange", 5}, {"Striation", 6}, {"Noise", 7},
                              {"Unbalance", 8},   {"Blur", 9},       {"Contrast", 10}, {"Motion", 11},
                              {"Filckering", 12}, {"Color", 13},     {"UnFocus", 14},  {"OverExposure", 15}};
const Word kHotPlugAction[] = {{"Add", 1}, {"Remove", 2}};
const Word kSceneMode[] = {{"Indoor", 1}, {"Outdoor", 2}};
const Word kIscsiStatus[] = {{"Connected", 1},      {"Not Connected", 2},  {"Connect Failed", 3},
                             {"Authentication Failed", 4}, {"Connect Timeout", 5}, {"NotExist", 6}};
const Word kPosOperate[] = {{"Add", 0}, {"Remove", 1}, {"Modify", 2}};
const Word kPosProtocol[] = {{"", 0}, {"NONE", 1}, {"POS", 2}};
const Word kCarDetector[] = {{"OffLine", 0}, {"OnLine", 1}, {"LoopOffLine", 2}};
const Word kAuxState[] = {{"OffLine", 0}, {"OnLine", 1}};
const Word kICCardStatus[] = {{"Normal", 0}, {"NoCard", 1}, {"LowCard", 2}, {"FullCards", 3}};
const Word kWorkMode[] = {{"Offline", 1}, {"Online", 2}};
// The values are single bits because Op::Bits joins several words into one number: "DriveAllow"
// with "LoadGoods" gives 2 | 8 = 10. A new word needs the next free bit, 32, not the next number.
const Word kBusAlarmType[] = {{"LimitSpeed", 1}, {"DriveAllow", 2}, {"ForbidDrive", 4}, {"LoadGoods", 8}, {"UploadGoods", 16}};
// Also single bits for Op::Bits. kEnclosureAction has the same four words with running numbers, so
// the two tables cannot be exchanged: "Overspeed" is 4 here and 2 there.
const Word kBusAlarmDetail[] = {{"DriveIn", 1}, {"DriveOut", 2}, {"Overspeed", 4}, {"SpeedClear", 8}};
const Word kBusState[] = {{"Illegal", 1}, {"Legal", 2}};
const Word kTyreFlag[] = {{"Normal", 1},   {"HighPressure", 2},         {"LowerPressure", 3}, {"HighTemp", 4},
                          {"HighTempHighPressure", 5}, {"HighTempLowPressure", 6}, {"None", 0}};
const Word kNtpCheck[] = {{"Disable", 1}, {"Successful", 2}, {"Failed", 3}};
// The numbers equal those of kBusAlarmType, but readCodes stores each word in a byte of its own
// instead of joining them, so a value here has to fit in one byte.
const Word kEnclosureType[] = {{"LimitSpeed", 1}, {"DriveAllow", 2}, {"ForbidDrive", 4}, {"LoadGoods", 8}, {"UploadGoods", 16}};
// Plain numbers, not bits: readCodes writes one byte for each listed action.
const Word kEnclosureAction[] = {{"DriveIn", 0}, {"DriveOut", 1}, {"Overspeed", 2}, {"SpeedClear", 3}};
const Word kTemperatureUnit[] = {{"", 0}, {"Centigrade", 1}, {"Fahrenheit", 2}};
const Word kHeatResult[] = {{"", 0}, {"Value", 1}, {"Max", 2}, {"Min", 3}, {"Aver", 4}, {"Std", 5}, {"Mid", 6}, {"ISO", 7}};
const Word kHeatCondition[] = {{"", 0}, {"Below", 1}, {"Match", 2}, {"Above", 3}};

const WordMap mCqdtAlarmType = words(kCqdtAlarmType, false);
const WordMap mParkingCardType = words(kParkingCardType, false);
// One word is enough for three states: "On" is 1, every other text is 2 through other, and a
// missing key is 0.
const WordMap mAccStatus = words(kOnOff, false, 2, 0);
const WordMap mPoliceCheck = words(kPoliceCheck, false);
const WordMap mCallerType = words(kCallerType, true);
const WordMap mPowerType = words(kPowerType, true);
const WordMap mPowerFault = words(kPowerFault, true);
// An unknown mode gives -1, while a missing key gives 0, the same value as "Disarming".
const WordMap mArmMode = words(kArmMode, true, -1, 0);
const WordMap mArmProfile = words(kArmProfile, true);
const WordMap mTrigger = words(kTrigger, true, 0, 0, 64);
const WordMap mZoneType = words(kZoneType, true);
const WordMap mBypassMode = words(kBypassMode, true);
const WordMap mAccessType = words(kAccessType, true);
// Here 0 is a real state, "normal", so both an unknown text and a missing key give -1.
const WordMap mAnalogStatus = words(kAnalogStatus, true, -1, -1);
const WordMap mSnapType = words(kSnapType, false);
const WordMap mEmergencyType = words(kEmergencyType, true, 0, 0, 128);
const WordMap mEmergencyMode = words(kEmergencyMode, true, 0, 0, 128);
const WordMap mSubSystemState = words(kSubSystemState, true, 0, 0, 64);
const WordMap mModuleType = words(kModuleType, true, 0, 0, 32);
const WordMap mGuardType = words(kGuardType, true);
const WordMap mDevSrcType = words(kDevSrcType, true);
const WordMap mProfileAlarmType = words(kProfileAlarmType, true);
const WordMap mLockStatus = words(kLockStatus, true, 0, 0, 64);
const WordMap mCardOperate = words(kCardOperate, true, 0, 0, 64);
const WordMap mCrossLineDir = words(kCrossLineDir, false);
const WordMap mCrossRegionDir = words(kCrossRegionDir, false);
const WordMap mCrossRegionAction = words(kCrossRegionAction, false);
const WordMap mAbnormalType = words(kAbnormalType, true, 0, 0, 128);
const WordMap mHotPlugAction = words(kHotPlugAction, false);
const WordMap mSceneMode = words(kSceneMode, true);
const WordMap mIscsiStatus = words(kIscsiStatus, true);
const WordMap mPosOperate = words(kPosOperate, false);
const WordMap mPosProtocol = words(kPosProtocol, false);
// An unknown text gives -1. A missing key gives 0, the value of "OffLine"; the table row that uses
// this map carries the flag P, which leaves the same 0 from the cleared record.
const WordMap mCarDetector = words(kCarDetector, false, -1, 0);
const WordMap mAuxState = words(kAuxState, false, -1, 0);
const WordMap mICCardStatus = words(kICCardStatus, false, -1, 0);
const WordMap mWorkMode = words(kWorkMode, false, 0, 0);
const WordMap mBusAlarmType = words(kBusAlarmType, true);
const WordMap mBusAlarmDetail = words(kBusAlarmDetail, true);
const WordMap mBusState = words(kBusState, true);
// An unknown flag gives 7, the first number after the listed ones, and so stays apart from a
// missing key, which reads like "None".
const WordMap mTyreFlag = words(kTyreFlag, true, 7, 0);
const WordMap mNtpCheck = words(kNtpCheck, true);
const WordMap mEnclosureType = words(kEnclosureType, true);
const WordMap mEnclosureAction = words(kEnclosureAction, true);
const WordMap mTemperatureUnit = words(kTemperatureUnit, false);
const WordMap mHeatResult = words(kHeatResult, false);
const WordMap mHeatCondition = words(kHeatCondition, false);

// ---------------------------------------------------------------------------
// Field tables

enum class Op : uint8_t {
    Size,      // u32: the record length
    Chan,      // i32: the entry's "Index"
    Act,       // i32: the entry's "Action" in encoding n
    ActB,      // u8: the same in one byte
    Utc,       // NET_TIME: the general information's UTC date-time
    EvId,      // i32: the general information's event id
    I32,       // i32 <- asInt(key)
    U32,       // u32 <- asUInt(key)
    F32,       // float <- asDouble(key)
    I64,       // i64 <- key truncated toward zero
    Txt,       // char[n] <- text(key)
    Map,       // i32 <- words(key)
    Bool8,     // u8 <- asBool(key)
    BoolTrue,  // i32: 1 when key is present and true
    Gps,       // _NET_GPS_STATUS_INFO <- key
    Res,       // n reserved bytes
    Ptr,       // a pointer, filled by the hook
    Rect,      // QX_RECT, filled by the hook
    IvsGen,    // intelligent-video header from the general information
    IvsData,   // intelligent-video header from "Data" (each member when present)
    GenInfo,   // EVENT_GENERAL_INFO, a copy of the entry's
    Time6,     // six i32 <- "%d-%d-%d %d:%d:%d"
    JTime,     // NET_TIME <- "%04d-%02d-%02d %02d:%02d:%02d"
    SecTime,   // NET_TIME <- asInt(key) seconds broken down in UTC
    CountIds,  // i32 count, then n i32 <- array key
    IdsCount,  // n i32 <- array key, then i32 count
    Sense,     // i32 <- sensor name (255 when unknown)
    StorErr,   // i32 <- storage error name
    RuleType,  // u32 <- rule type name
    StorPoint, // u32 <- storage point name
    Confirm,   // i32 <- "Yes" 1, "No" 2, else 0
    Bits,      // i32 <- OR of words over a text or an array of texts
    Status8,   // u8: 1 when key is missing, else its truth value
    CardType,  // i32: 0..5 and 255 kept, else -1; missing -1
    Method,    // i32: open method table
    CardResult,// i32: missing 2, an integer 1, else 0
    IntRange,  // i32: an integer 1..5 kept, else 0
    Valid,     // i32: missing -1, else the truth value
    // Has to be the last row of a table: it takes everything up to the record length, so a row
    // after it would run over the end and stop the walk. The walker writes nothing into it; the
    // record's hook fills what it needs.
    Tail,      // reserved bytes up to the record length
};

// Flags
constexpr uint8_t P = 1;  // only when the key is present
// A field passed over because of a flag still takes up its width, so the fields behind it keep
// their offsets, and its own bytes stay zero. This also means that a Map row with P does not use
// its map's missing value.
constexpr uint8_t S = 2;  // only when the value is a text
constexpr uint8_t I = 4;  // only when the value is an integer

// Action encodings (see applyAction)
enum Enc : int16_t { ACode, StopFlag, StartFlag, StopBit, TriState, PulseState };

// One row of a record table. The meaning of n depends on op: a byte count for Txt and Res, the
// highest number of ids for CountIds and IdsCount, and the action encoding for Act and ActB. Only
// Map and Bits look at map, and they read it without a null test, so rows of these two kinds have
// to name one.
struct Field {
    Op op;
    const char* key;
    int16_t n;
    const WordMap* map;
    uint8_t flags;
};

// The size is narrowed to 16 bits, so one row can describe at most 32767 bytes. This also holds
// for rows whose size comes from a sizeof.
constexpr Field F(Op op, const char* key = nullptr, int n = 0, const WordMap* map = nullptr, uint8_t flags = 0)
{
    return Field{op, key, static_cast<int16_t>(n), map, flags};
}
constexpr Field SIZE = F(Op::Size);
constexpr Field CHAN = F(Op::Chan);
constexpr Field UTC = F(Op::Utc);
constexpr Field ACT(Enc e)
{
    return F(Op::Act, nullptr, e);
}
constexpr Field ACTB(Enc e)
{
    return F(Op::ActB, nullptr, e);
}
constexpr Field RES(int n)
{
    return F(Op::Res, nullptr, n);
}
constexpr Field TXT(const char* key, int n, uint8_t flags = 0)
{
    return F(Op::Txt, key, n, nullptr, flags);
}
constexpr Field INT(const char* key, uint8_t flags = 0)
{
    return F(Op::I32, key, 0, nullptr, flags);
}
constexpr Field UINT(const char* key, uint8_t flags = 0)
{
    return F(Op::U32, key, 0, nullptr, flags);
}
constexpr Field MAP(const char* key, const WordMap& map, uint8_t flags = 0)
{
    return F(Op::Map, key, 0, &map, flags);
}
constexpr Field GPS(uint8_t flags = 0)
{
    return F(Op::Gps, "GPS", 0, nullptr, flags);
}

// Context of one entry.
struct Ctx {
    // The references lead to the arguments and locals of ParseEventInfo, so a Ctx is good only
    // while that call runs and a hook must not keep it.
    const Json::Value& entry;
    const Json::Value& data;
    // Also 0 when the "Action" text is missing or unknown, because only "Start" and "Stop" are
    // told apart.
    int action;  // 0 pulse or other, 1 start, 2 stop
    int32_t channel;
    const EVENT_GENERAL_INFO& general;
    uint32_t length;
};

using Hook = void (*)(uint8_t* record, const Ctx& ctx);

// Ties an event code to the size of its record, the table that fills it and an optional hook that
// runs after the table. The length serves three ends: the allocation, the bound of the walk and
// the data length reported to the caller.
struct Record {
    int code;
    uint32_t length;
    const Field* fields;
    int count;
    Hook hook;
};

// Translates the action (0 pulse, 1 start, 2 stop) into the form a record wants. The encodings
// differ mainly in what a pulse becomes: StopFlag gives 1 for it as for a stop, StopBit and
// StartFlag give 0, TriState gives -1, and PulseState gives 2 while start and stop both give -1.
// An unknown encoding gives 0.
int32_t applyAction(int action, int enc)
{
    switch (enc) {
    case ACode:
        return action;
    case StopFlag:
        return action == 1 ? 0 : 1;
    case StartFlag:
        return action == 1 ? 1 : 0;
    case StopBit:
        return action == 2 ? 1 : 0;
    case TriState:
        return action == 1 ? 0 : action == 2 ? 1 : -1;
    case PulseState:
        return action == 0 ? 2 : -1;
    default:
        return 0;
    }
}

// Copies bytes instead of storing through an int32_t pointer, so neither the alignment nor the
// type of the buffer matters.
void put32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}
void putU32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Gives the width and alignment of a field, from which walk works out all offsets. Both have to
// agree with the member of the record structure, because a wrong width here moves every later
// field of each table that uses the op. What is not listed is four bytes wide with an alignment of
// four.
std::size_t widthOf(const Field& f, std::size_t& align)
{
    align = 4;
    switch (f.op) {
    case Op::ActB:
    case Op::Bool8:
    case Op::Status8:
        align = 1;
        return 1;
    case Op::Txt:
    case Op::Res:
        align = 1;
        return static_cast<std::size_t>(f.n);
    case Op::Utc:
    case Op::JTime:
    case Op::SecTime:
    case Op::Time6:
        // Six 32-bit numbers. Time6 writes them one by one, the other three copy a NET_TIME, so
        // all four share one width.
        return 24;
    case Op::I64:
    case Op::Ptr:
        // The width is that of a pointer on a 64-bit platform.
        align = 8;
        return 8;
    case Op::Rect:
        align = 8;
        return 32;
    case Op::Gps:
        align = 8;
        return sizeof(_NET_GPS_STATUS_INFO);
    case Op::IvsGen:
    case Op::IvsData:
        align = 8;
        return 56;
    case Op::GenInfo:
        align = 8;
        return sizeof(EVENT_GENERAL_INFO);
    case Op::CountIds:
    case Op::IdsCount:
        // One count and n ids of four bytes each: 64 ids take 4 + 4 * 64 = 260 bytes. The order of
        // count and ids does not change the width.
        return 4 + 4 * static_cast<std::size_t>(f.n);
    case Op::Tail:
        align = 1;
        // The real width depends on the offset reached and is worked out in walk.
        return 0;
    default:
        return 4;
    }
}

void putTime(uint8_t* p, const NET_TIME& t)
{
    std::memcpy(p, &t, sizeof t);
}

// Takes the places of the count and the ids separately, so the same code serves records with the
// count before the ids and records with it after them. A list longer than cap is cut: 300 ids with
// a cap of 256 store a count of 256. A value that is no array leaves both parts zero.
void fillIdList(uint8_t* counter, uint8_t* ids, const Json::Value& v, int cap)
{
    if (!isArrayValue(v)) {
        return;
    }
    int count = v.size() < static_cast<unsigned>(cap) ? static_cast<int>(v.size()) : cap;
    put32(counter, count);
    for (int i = 0; i < count; ++i) {
        put32(ids + 4 * i, v[i].asInt());
    }
}

// The head that the intelligent-video records share (56 bytes).
struct IvsHead {
    uint32_t dwSize;
    int32_t nChannelID;
    double PTS;
    NET_TIME_EX UTC;
    int32_t nEventID;
};
// widthOf gives 56 bytes to this head and fillIvsHeader copies the whole structure, so a change of
// its size has to stop the build before it can write into the next field.
static_assert(sizeof(IvsHead) == 56);

// Fills the shared head either from the general information or from "Data". It is built in a
// zeroed local and copied in one piece, so members that "Data" does not name stay zero. Size and
// channel are set for both sources.
void fillIvsHeader(uint8_t* p, const Ctx& c, bool fromData)
{
    IvsHead head{};
    // The length of the whole record, not the 56 bytes of the head.
    head.dwSize = c.length;
    head.nChannelID = c.channel;
    if (fromData) {
        ParseCommonEventInfo(c.data, &head);
    } else {
        head.PTS = c.general.PTS;
        head.UTC = c.general.UTC;
        head.nEventID = c.general.nEventID;
    }
    std::memcpy(p, &head, sizeof head);
}

// Maps the device's method number to the number kept in the record. 0 to 7 move up by one, 8 and 9
// become 10 and 11, and 11 to 13 become 12 to 14; 10 and everything outside 0 to 13 give 0. So 0
// stands for unknown, and the device's own 0 is stored as 1.
int openMethod(int method)
{
    static const int kStored[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 0, 12, 13, 14};
    if (method < 0 || method > 13 || method == 10) {
        return 0;
    }
    return kStored[method];
}

// Walks the fields of one table over the record at base (length bytes), or
// only measures the table when base is null. Returns the bytes described.
std::size_t walk(const Field* fields, int count, uint8_t* base, const Ctx* ctx, uint32_t length)
{
    // The same arithmetic runs in both modes, so the measured span is also what a real walk
    // covers. The caller hands over a zeroed record, because skipped and reserved fields are
    // passed over without a write.
    std::size_t off = 0;
    for (int i = 0; i < count; ++i) {
        const Field& f = fields[i];
        std::size_t align = 1;
        std::size_t width = widthOf(f, align);
        // Rounds the offset up to the field's alignment: offset 5 with alignment 4 gives (5 + 3) /
        // 4 * 4 = 8. Padding between members of a structure therefore needs no row of its own.
        off = (off + align - 1) / align * align;
        if (f.op == Op::Tail) {
            // Nothing is left when the fields before have reached the end; the test keeps the
            // unsigned subtraction from wrapping.
            width = length > off ? length - off : 0;
        }
        // The value returned is larger than length, so EventTableSpan shows such a table as too
        // long. In a real walk the fields before it stay written.
        if (off + width > length) {
            return off + width;  // a broken table; never write past the record
        }
        // Measuring ends here for each field, before ctx is used, which is why EventTableSpan can
        // pass null for it.
        if (base == nullptr) {
            off += width;
            continue;
        }
        const Ctx& c = *ctx;
        uint8_t* p = base + off;
        // Rows without a key get the shared null value, so v is a valid reference for every op and
        // the flag tests below need no special case.
        const Json::Value& v = f.key != nullptr ? member(c.data, f.key) : Json::Value::nullSingleton();
        // The flags are tested one by one and a single failed test is enough to skip. Rows without
        // flags go on even when the key is missing and then store what their op makes of a null
        // value.
        bool skip = ((f.flags & P) && !present(v)) || ((f.flags & S) && !isTextValue(v)) ||
                    ((f.flags & I) && !v.isIntegral());
        if (skip) {
            off += width;
            continue;
        }
        switch (f.op) {
        case Op::Size:
            putU32(p, length);
            break;
        case Op::Chan:
            // The channel comes from the entry's "Index". The channel number handed to
            // ParseEventInfo is a different one and lands only in the general information.
            put32(p, readIndex(c.entry["Index"]));
            break;
        case Op::Act:
            put32(p, applyAction(c.action, f.n));
            break;
        case Op::ActB:
            *p = static_cast<uint8_t>(applyAction(c.action, f.n));
            break;
        case Op::Utc:
            putTime(p, netTimeOf(c.general.UTC));
            break;
        case Op::EvId:
            put32(p, c.general.nEventID);
            break;
        case Op::I32:
            put32(p, v.asInt());
            break;
        case Op::U32:
            putU32(p, v.asUInt());
            break;
        case Op::F32: {
            float x = v.asFloat();
            std::memcpy(p, &x, 4);
            break;
        }
        case Op::I64: {
            // Sizes come as doubles: truncated toward zero; out of range 0.
            int64_t x = 0;
            if (v.isIntegral()) {
                x = v.asInt64();
            } else if (v.isDouble()) {
                // The limit lies just inside the 64-bit range, which ends at about 9.223e18, so
                // the cast is defined for every value let through. A NaN fails both comparisons
                // and gives 0 as well.
                double d = v.asDouble();
                x = (d > -9.2e18 && d < 9.2e18) ? static_cast<int64_t>(d) : 0;
            }
            std::memcpy(p, &x, 8);
            break;
        }
        case Op::Txt:
            CopyJsonText(v, reinterpret_cast<char*>(p), f.n);
            break;
        case Op::Map:
            put32(p, lookupMember(*f.map, v));
            break;
        case Op::Bool8:
            *p = v.asBool() ? 1 : 0;
            break;
        case Op::BoolTrue:
            put32(p, present(v) && v.asBool() ? 1 : 0);
            break;
        case Op::Gps:
            ParseGPSStatusInfo(v, reinterpret_cast<_NET_GPS_STATUS_INFO*>(p));
            break;
        case Op::IvsGen:
            fillIvsHeader(p, c, false);
            break;
        case Op::IvsData:
            fillIvsHeader(p, c, true);
            break;
        case Op::GenInfo:
            std::memcpy(p, &c.general, sizeof c.general);
            break;
        case Op::Time6: {
            // sscanf stops at the first part that does not fit and leaves the rest at 0, so
            // "2024-05-06" gives 2024, 5, 6, 0, 0, 0. The result is not checked for valid dates.
            int t[6] = {0, 0, 0, 0, 0, 0};
            std::sscanf(textOf(v).c_str(), "%d-%d-%d %d:%d:%d", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
            std::memcpy(p, t, sizeof t);
            break;
        }
        case Op::JTime: {
            // Starts zeroed, so parts that GetJsonTime does not set reach the record as 0.
            NET_TIME t{};
            GetJsonTime(v, t);
            putTime(p, t);
            break;
        }
        case Op::SecTime:
            putTime(p, netTimeOf(timeFromUtcSeconds(v.asInt())));
            break;
        case Op::CountIds:
            fillIdList(p, p + 4, v, f.n);
            break;
        case Op::IdsCount:
            // The count stands behind room for all n ids, however many the device sent: with n =
            // 32 it is at byte 128 of the field.
            fillIdList(p + 4 * f.n, p, v, f.n);
            break;
        case Op::Sense: {
            int type = 0;
            std::string name = textOf(v);
            // StrToSenseType returns 0 when it knows the name. Any other result is stored as 255,
            // which keeps an unknown sensor apart from type 0.
            put32(p, StrToSenseType(name.c_str(), type) == 0 ? type : 255);
            break;
        }
        case Op::StorErr:
            put32(p, ParseStorageError(textOf(v)));
            break;
        case Op::RuleType: {
            std::string name = textOf(v);
            putU32(p, AlarmTypeToInt(name.c_str()));
            break;
        }
        case Op::StorPoint: {
            std::string name = textOf(v);
            putU32(p, static_cast<uint32_t>(StoragePointTypeToInt(name.c_str())));
            break;
        }
        case Op::Confirm: {
            std::string t = textOf(v);
            put32(p, _stricmp(t.c_str(), "Yes") == 0 ? 1 : _stricmp(t.c_str(), "No") == 0 ? 2 : 0);
            break;
        }
        case Op::Bits: {
            // Accepts one text or an array of them. For an array the values are joined with OR, so
            // ["LimitSpeed", "LoadGoods"] gives 1 | 8 = 9; a repeated word changes nothing and
            // elements that are not texts are passed over. The maps used here give 0 for an
            // unknown word, which adds no bit.
            int bits = 0;
            if (isArrayValue(v)) {
                for (unsigned k = 0; k < v.size(); ++k) {
                    if (isTextValue(v[k])) {
                        bits |= lookup(*f.map, v[k].asString());
                    }
                }
            } else if (isTextValue(v)) {
                bits = lookup(*f.map, v.asString());
            }
            put32(p, bits);
            break;
        }
        // A missing key counts as 1 here, unlike Bool8, where the missing key goes through asBool.
        case Op::Status8:
            *p = !present(v) ? 1 : (v.asBool() ? 1 : 0);
            break;
        case Op::CardType: {
            int t = v.asInt();
            // Presence has to be tested as well, because a missing key would otherwise read as 0,
            // which is one of the kept types.
            put32(p, present(v) && ((t >= 0 && t <= 5) || t == 255) ? t : -1);
            break;
        }
        case Op::Method:
            // The test for presence keeps a missing key at 0; without it the null would read as
            // method 0 and be stored as 1.
            put32(p, present(v) ? openMethod(v.asInt()) : 0);
            break;
        case Op::CardResult:
            put32(p, !present(v) ? 2 : (v.isIntegral() ? 1 : 0));
            break;
        case Op::IntRange: {
            int t = v.asInt();
            // A number outside the range is replaced, not clamped: 7 becomes 0, not 5.
            put32(p, t >= 1 && t <= 5 ? t : 0);
            break;
        }
        case Op::Valid:
            // Three states in one number: -1 says that the device did not tell.
            put32(p, !present(v) ? -1 : (v.asBool() ? 1 : 0));
            break;
        // These fields keep the zeros of the cleared record. Where such a field means something,
        // the hook writes it after the walk.
        case Op::Res:
        case Op::Ptr:
        case Op::Rect:
        case Op::Tail:
            break;
        }
        off += width;
    }
    return off;
}

// ---------------------------------------------------------------------------
// Hooks for fields beyond a table row

template <typename T>
T* as(uint8_t* record)
{
    // Only good when T is the type that the code's REC row names, because the buffer has exactly
    // that type's size.
    return reinterpret_cast<T*>(record);
}

// The table covers the device ids and the lane only as reserved bytes, since the id list also has
// to set a separate first id. ParseWindingInfo writes them here.
void hookWinding(uint8_t* r, const Ctx& c)
{
    ParseWindingInfo(c.data, as<__ALARM_WINGDING_INFO>(r));
}

// The event data itself is the GPS object here, not a member named "GPS", so the table is one
// reserved block and the whole record is read in this hook.
void hookGpsWhole(uint8_t* r, const Ctx& c)
{
    ParseGPSStatusInfo(c.data, as<_NET_GPS_STATUS_INFO>(r));
}

// Fills the count and the pointer that the table leaves at zero. The array behind the pointer is a
// second allocation, which EventRecordFree releases by the event code.
void hookTyre(uint8_t* r, const Ctx& c)
{
    const Json::Value& tyres = c.data["TyreInfo"];
    if (present(tyres)) {
        ParseTyreInfoEventInfo(tyres, as<tagEVENT_TYRE_INFO>(r));
    }
}

// Fills three sub-records, each only when its member is present; the others stay zero. The vehicle
// and the communication part can own further memory, so EventRecordFree has a branch for this
// record.
void hookSuspiciousCar(uint8_t* r, const Ctx& c)
{
    auto* info = as<tagALARM_TRAFFICSUSPICIOUSCAR_INFO>(r);
    if (present(c.data["Vehicle"])) {
        ParseStrtoObject(c.data["Vehicle"], &info->stuVehicle);
    }
    if (present(c.data["CarInfo"])) {
        readTrafficListRecord(c.data["CarInfo"], info->stuCarInfo);
    }
    if (present(c.data["CommInfo"])) {
        ParseCommInfo(c.data["CommInfo"], info->stuCommInfo);
    }
}

void hookAnalogAlarm(uint8_t* r, const Ctx& c)
{
    ParseAnalogAlarmEventInfo(c.data, as<tagALARM_ANALOGALARM_EVENT_INFO>(r));
}

void hookAnalogPulse(uint8_t* r, const Ctx& c)
{
    ParseAnalogPulseEventInfo(c.data, as<tagALARM_ANALOGPULSE_INFO>(r));
}

// Depends on the walk having run first: ParseCommPortInfo refuses a record whose dwSize is still
// 0, and the table's SIZE row is what sets it.
void hookCommPort(uint8_t* r, const Ctx& c)
{
    if (present(c.data["CommPortInfo"])) {
        ParseCommPortInfo(c.data["CommPortInfo"], as<tagALARM_COMM_PORT_EVENT_INFO>(r));
    }
}

// Writes around the action, which the table has already stored at byte 96. The hook has to leave
// that member alone.
void hookHeat(uint8_t* r, const Ctx& c)
{
    DeserializeHeatImgTemper(c.data, *as<tagALARM_HEATIMG_TEMPER_INFO>(r));
}

// The rectangle and the reserved blocks of the table are filled from here; the action and the
// channel come from the walk.
void hookFire(uint8_t* r, const Ctx& c)
{
    DeserializeFireWarning(c.data, *as<tagALARM_FIREWARNING_INFO>(r));
}

// ---------------------------------------------------------------------------
// The tables, by family

// Vehicle, transport and traffic
const Field tCoilFault[] = {RES(4), RES(4), UTC, ACT(StartFlag), CHAN, RES(28), RES(4), RES(32)};
const Field tCqdtInfo[] = {SIZE, UINT("GoodsWeight"), UINT("SelfWeight"), UINT("TotalWeight"), UINT("StandardWeight"),
                           UINT("WeightScale"), TXT("CardNO", 32)};
const Field tCqdtAlarm[] = {SIZE, ACT(StopFlag), MAP("AlarmType", mCqdtAlarmType), UINT("GoodsWeight"),
                            UINT("SelfWeight"), UINT("TotalWeight"), UINT("StandardWeight"), UINT("WeightScale"),
                            UINT("MaxGoodsWeight"), UINT("MinGoodsWeight"), UINT("AlarmWeight"), INT("WeightChange"),
                            INT("CheckTime")};
const Field tGps[] = {RES(sizeof(_NET_GPS_STATUS_INFO))};
// Serves two codes, so both record structures have to keep the same layout. The action is a single
// byte, which together with the 1023 reserved bytes makes 1024.
const Field tTurnover[] = {GPS(), ACTB(ACode), RES(1023)};
// RES(4) after SIZE spells out the padding in front of the GPS block, which starts on a multiple
// of 8. The reserved bytes at the end let the table reach the full size of the structure.
const Field tConfirmInfo[] = {SIZE, RES(4), GPS(), ACTB(ACode), RES(3), TXT("Info", 128, P), RES(4)};
const Field tLargeAngle[] = {SIZE, RES(4), GPS(), ACTB(ACode), RES(3), CHAN};
// The reserved words and the pointer are places for hookTyre. The pointer starts at byte 16, after
// four fields of four bytes each.
const Field tTyre[] = {SIZE, ACT(ACode), RES(4), RES(4), F(Op::Ptr)};
const Field tRegisterOff[] = {SIZE, RES(4), GPS(), ACTB(ACode), RES(7)};
const Field tTrafficFlow[] = {F(Op::GenInfo), CHAN, ACTB(ACode), RES(3), UINT("Lane", P), UINT("Count", P),
                              UINT("Speed", P), UINT("OverPercent", P), UINT("MetersUints", P), RES(1028)};
const Field tTicket[] = {SIZE, RES(4), GPS(P), F(Op::JTime, "Time", 0, nullptr, P), INT("Count.Normal", P),
                         INT("Count.Discount", P), INT("Count.Subsidy", P), INT("Count.Driver", P),
                         INT("Price.Normal", P), INT("Price.Discount", P), INT("Price.Subsidy", P), RES(4)};
// The action here is the driver's "Yes" or "No" out of the data, not the start or stop of the
// event. Without a text it stays 0.
const Field tMission[] = {SIZE, TXT("Title", 256, P), TXT("ID", 256, P), TXT("Comment", 256, P), RES(4), GPS(P),
                          F(Op::Confirm, "Action", 0, nullptr, S), RES(4)};
const Field tMsgNotify[] = {SIZE, TXT("Msg", 256, P), RES(4), GPS(P)};
const Field tStanding[] = {SIZE, RES(4), GPS(P), F(Op::Time6, "Time", 0, nullptr, P), RES(16)};
// The first three fields are sums of bits and take a text or an array of texts. Everything but the
// size carries the flag P, so a missing key leaves 0.
const Field tEnclosure[] = {SIZE, F(Op::Bits, "AlarmType", 0, &mBusAlarmType, P),
                            F(Op::Bits, "AlarmDetail", 0, &mBusAlarmDetail, P),
                            F(Op::Bits, "State", 0, &mBusState, P), INT("DriverNo", P), INT("EnclosureID", P),
                            INT("LimitSpeed", P), INT("CurrentSpeed", P), F(Op::Time6, "CurrentTime", 0, nullptr, P),
                            RES(16), GPS(P)};
const Field tAuxState[] = {SIZE, MAP("CarDetector", mCarDetector, P), MAP("LED", mAuxState, P),
                           MAP("ICDetectBoard", mAuxState, P), MAP("ICSenderBoard", mAuxState, P),
                           MAP("ICCardStatus", mICCardStatus, P), MAP("WorkMode", mWorkMode, P)};
const Field tParkingCard[] = {SIZE, MAP("Type", mParkingCardType, P), UINT("CardNo", P), TXT("Plate", 16, P)};
const Field tVehicleAcc[] = {SIZE, MAP("Status", mAccStatus), ACT(StopFlag), RES(4), GPS(),
                             MAP("ConstantElectricStatus", mAccStatus), RES(4)};
// The walk stores only size and action; Tail covers the remaining sub-records, which
// hookSuspiciousCar fills.
const Field tSuspiciousCar[] = {SIZE, ACT(PulseState), F(Op::Tail)};
// Most fields are read only when the device sent the right type of value, a text or, for the type
// number, an integer. Anything else leaves the field zero instead of a converted value.
const Field tFinace[] = {SIZE, CHAN, TXT("BusinessSeverID", 64, S), F(Op::IntRange, "BusinessSeverType", 0, nullptr, I),
                         F(Op::JTime, "FinaceSchemeTime", 0, nullptr, S), F(Op::JTime, "SchemeStartTime", 0, nullptr, S),
                         F(Op::JTime, "SchemeEndTime", 0, nullptr, S), TXT("ProductName", 128, S), TXT("CardNo", 64, S),
                         TXT("PersonID", 64, S), TXT("PersonName", 64, S), TXT("OrgNo", 64, S), TXT("StuffID", 64, S),
                         F(Op::JTime, "RecStartTime", 0, nullptr, S), F(Op::JTime, "RecEndTime", 0, nullptr, S)};
const Field tBusGps[] = {SIZE, RES(4), GPS(P)};
// The head is read from "Data", with the channel and the size set by the decoder.
const Field tPoliceCheck[] = {F(Op::IvsData), ACT(ACode), TXT("ID", 32), TXT("Name", 32), MAP("Type", mPoliceCheck),
                              GPS(P), TXT("Comment", 1024)};

// Alarm host, access control, intercom and power
const Field tBatteryLow[] = {SIZE, ACT(StopFlag), RES(4), UTC, RES(4)};
const Field tInvite[] = {SIZE, MAP("Caller", mCallerType), UTC, TXT("CallID", 64), INT("Level")};
// Because of the flag P a missing sensor name stays 0, while a name that is there but unknown
// gives 255.
const Field tAlarmLocal[] = {SIZE, CHAN, ACT(StopFlag), UTC, F(Op::Sense, "SenseMethod", 0, nullptr, P)};
const Field tPowerFault[] = {SIZE, MAP("PowerType", mPowerType), MAP("Fault", mPowerFault), UTC, ACT(StopFlag)};
const Field tChassis[] = {SIZE, ACT(StopFlag), UTC, CHAN, RES(32)};
// Serves three codes, so a change here has to suit all three record structures.
const Field tAlarmExtended[] = {SIZE, CHAN, ACT(StopFlag), UTC};
const Field tArmMode[] = {SIZE, UTC, MAP("Mode", mArmMode), MAP("Profile", mArmProfile), UINT("ID"),
                          MAP("TriggerMode", mTrigger)};
const Field tBypass[] = {SIZE, CHAN, UTC, MAP("Type", mZoneType), F(Op::BoolTrue, "Extended"), MAP("Mode", mBypassMode),
                         UINT("ID"), MAP("TriggerMode", mTrigger)};
// The status is one byte, and RES(3) spells out the padding to the next four-byte field. A missing
// "Status" is stored as 1, a missing card type as -1 and a missing method as 0.
const Field tAccess[] = {SIZE, CHAN, TXT("Name", 128), RES(24), MAP("Type", mAccessType), F(Op::Status8, "Status"), RES(3),
                         F(Op::CardType, "CardType"), F(Op::Method, "Method"), TXT("CardNo", 32), TXT("Password", 64),
                         TXT("ReaderID", 32), TXT("UserID", 64), TXT("SnapURL", 256), INT("ErrorCode")};
const Field tEmergency[] = {SIZE, UTC, UINT("ID", P)};
// Tail covers the sensor part of the record. Its members can be absent one by one and the analog
// pulse record shares most of them, so readAnalog fills both.
const Field tAnalogAlarm[] = {SIZE, CHAN, ACT(StopFlag), UTC, F(Op::Tail)};
const Field tAccessSnap[] = {SIZE, MAP("Type", mSnapType), TXT("CardNo", 32), TXT("Password", 64), TXT("FtpUrl", 260),
                             INT("Numbers"), RES(24)};
const Field tHangup[] = {SIZE, UTC};
const Field tBankCard[] = {SIZE, ACT(TriState)};
const Field tRcEmergency[] = {SIZE, ACT(TriState), MAP("AlarmType", mEmergencyType), UTC, MAP("Mode", mEmergencyMode),
                              UINT("ID")};
const Field tSubSystem[] = {SIZE, CHAN, UTC, MAP("Status", mSubSystemState)};
const Field tBatteryPower[] = {SIZE, RES(4), UTC, INT("Percent")};
const Field tLoginFailure[] = {SIZE, ACT(StopFlag), RES(4), TXT("Name", 128), TXT("Type", 128), TXT("Address", 128),
                               INT("Error")};
// The address list takes 4 + 4 * 256 = 1028 bytes whatever the number of addresses, so the fields
// after it stand at fixed offsets.
const Field tModuleLost[] = {SIZE, UTC, CHAN, MAP("Type", mModuleType), F(Op::CountIds, "Addr", 256), TXT("DevType", 64),
                             F(Op::Bool8, "Online"), RES(3)};
const Field tAnalogPulse[] = {SIZE, CHAN, UTC, F(Op::Tail)};
const Field tGuardDetect[] = {SIZE, ACT(StopFlag), RES(4), F(Op::CountIds, "ID", 64), UTC};
const Field tGuardUpdate[] = {SIZE, MAP("Type", mGuardType), F(Op::CountIds, "ID", 64), UTC};
const Field tScada[] = {SIZE, CHAN, UTC, TXT("DevName", 64), TXT("Desc", 256), ACT(ACode), TXT("ID", 32),
                        TXT("DeviceId", 32), TXT("FSUID", 32), TXT("PointName", 64)};
// With the flag S a sensor value that is not a text leaves 0, where tAlarmLocal would go on to
// look the name up.
const Field tProfileAlarm[] = {SIZE, CHAN, ACT(StopFlag), UTC, F(Op::Sense, "SenseMethod", 0, nullptr, S),
                               TXT("UserID", 128, S), MAP("DevSrcType", mDevSrcType, S),
                               MAP("AlarmType", mProfileAlarmType, S)};
const Field tLockStatus[] = {SIZE, CHAN, UTC, MAP("Status", mLockStatus)};
// For events that carry nothing but their code; the record then only states its own size.
const Field tSizeOnly[] = {SIZE};
const Field tCardOperate[] = {SIZE, MAP("ActionType", mCardOperate), TXT("CardNo", 32), F(Op::CardResult, "Result"), CHAN};
const Field tAlarmClear[] = {SIZE, CHAN, ACTB(ACode), RES(3), UTC};

// Video analysis, storage and device status
const Field tTemperature[] = {SIZE, TXT("Name", 64), RES(4), ACT(StopFlag), F(Op::F32, "Current"), RES(24)};
// Size, action and three names of 128 bytes end at 392, already a multiple of 8, so the two 64-bit
// sizes follow without padding. The last RES(4) takes the record from 412 to 416 bytes, again a
// multiple of 8.
const Field tLowSpace[] = {SIZE,          ACT(StopFlag),        TXT("Name", 128),    TXT("Device", 128),
                           TXT("Group", 128), F(Op::I64, "Total"), F(Op::I64, "Free"), INT("Percent"), RES(4)};
const Field tFanSpeed[] = {SIZE, ACT(StopFlag), CHAN, TXT("Name", 64), RES(24), UINT("Current")};
const Field tStorageFailure[] = {SIZE, ACT(StopFlag), TXT("Name", 128), TXT("Device", 128), TXT("Group", 128),
                                 TXT("Path", 260), F(Op::StorErr, "Error")};
const Field tRecordFailure[] = {SIZE, ACT(StopFlag), CHAN};
const Field tBreakdown[] = {SIZE, ACT(StopFlag)};
const Field tVideoInInvalid[] = {SIZE, CHAN};
const Field tVideoTiming[] = {SIZE, ACT(ACode), CHAN};
const Field tUps[] = {SIZE, ACT(ACode), F(Op::Tail)};
// StopBit gives 1 only for a stop, so a pulse is stored as 0, unlike in the tables with StopFlag.
const Field tAudioAnomaly[] = {SIZE, ACT(StopBit), CHAN, INT("Decibel"), INT("Frequency")};
const Field tAudioMutation[] = {SIZE, ACT(StopBit), CHAN};
const Field tFalling[] = {SIZE, ACTB(ACode), RES(3)};
const Field tCrossLine[] = {F(Op::IvsGen), ACT(ACode), MAP("Direction", mCrossLineDir), INT("Count"), INT("Level")};
// The head and five numbers end at 56 + 20 = 76; RES(4) brings the record to 80, a multiple of the
// head's alignment of 8.
const Field tCrossRegion[] = {F(Op::IvsGen), ACT(ACode), MAP("Direction", mCrossRegionDir),
                              MAP("Action", mCrossRegionAction), INT("Count"), INT("Level"), RES(4)};
const Field tLeft[] = {F(Op::IvsGen), ACT(ACode), INT("Count"), INT("Level"), RES(4)};
const Field tFace[] = {F(Op::IvsGen), ACT(ACode), RES(4)};
const Field tAlarmIpc[] = {SIZE, CHAN, ACT(ACode)};
const Field tTakenAway[] = {F(Op::IvsData), ACT(ACode), INT("Count"), INT("Level"), RES(4)};
const Field tAbnormal[] = {F(Op::IvsData), ACT(ACode), MAP("Type", mAbnormalType), INT("Value"), INT("Count")};
const Field tMotion[] = {F(Op::IvsData), ACT(ACode), RES(4)};
// Starts directly with the action, as this record has no size field. The "Action" key read next is
// the one inside the data and tells whether the device was added or removed.
const Field tHotPlug[] = {ACT(StopFlag), MAP("Action", mHotPlugAction), TXT("Device", 128), TXT("Media", 32),
                          TXT("BUS", 32), TXT("MountOn", 128), INT("PhysicNo"), INT("LogicNo"), RES(256)};
const Field tVideoStatic[] = {SIZE, ACT(StopFlag), MAP("Mode", mSceneMode, P), CHAN};
const Field tIscsi[] = {SIZE, CHAN, TXT("Address", 32, P), TXT("Name", 64, P), TXT("UserName", 64, P),
                        MAP("Status", mIscsiStatus, P)};
// Only the action is placed by the walk. The blocks before and after it belong to hookHeat, so
// their sizes have to keep the action at byte 96.
const Field tHeat[] = {RES(96), ACT(TriState), RES(240)};
const Field tNewFile[] = {SIZE, CHAN, F(Op::EvId), F(Op::RuleType, "Event", 0, nullptr, P), INT("Size"), INT("Index"),
                          F(Op::StorPoint, "StoragePoint", 0, nullptr, P), TXT("File", 128, P)};
// The rectangle starts at byte 8 and ends at 40, the 20 reserved bytes lead to 60, where the
// channel stands, and the last block ends at 320.
const Field tFire[] = {RES(4), ACT(TriState), F(Op::Rect), RES(20), CHAN, RES(256)};
const Field tRecordLoss[] = {CHAN, ACT(ACode), TXT("IP", 40), INT("Port"), RES(1024)};
const Field tVolumeFailure[] = {CHAN, ACT(ACode), RES(1024)};
// The one-byte result puts the path at byte 9 and its end at 269. The 1027 reserved bytes are 3 to
// reach 272 and 1024 more, which makes 1296.
const Field tSnapUpload[] = {CHAN, ACT(ACode), F(Op::Bool8, "result"), TXT("FilePath", 260), RES(1027)};
const Field tAudioDetect[] = {ACT(ACode), CHAN, RES(512)};
const Field tUploadPic[] = {INT("FailCount"), RES(1024)};
// Here the ids come before their count: they run from byte 76 to 204, and the count follows at
// 204.
const Field tPosManage[] = {ACT(ACode), MAP("Type", mPosOperate), UINT("PosID"), TXT("Name", 64),
                            F(Op::IdsCount, "LinkChannel", 32), MAP("Protocol", mPosProtocol), RES(1024)};

// Takes the record size and the number of rows from the type and the table, so neither can drift
// from its source. The table has to be a real array, as std::size does not work on a pointer.
#define REC(code, type, table, hook) {code, sizeof(type), table, static_cast<int>(std::size(table)), hook}

// The codes the decoder knows, each listed once. The order does not matter to findRecord, but
// DecodedEventCode hands the codes out by position. A new row needs a table whose span fits its
// structure, which EventTableSpan can measure, and a branch in EventRecordFree if the record owns
// further memory.
const Record kRecords[] = {
    // vehicle, transport and traffic
    REC(8473, __ALARM_WINGDING_INFO, tCoilFault, hookWinding),
    REC(8513, tagALARM_CQDTINFO_INFO, tCqdtInfo, nullptr),
    REC(8514, tagALARM_CQDTALARM_INFO, tCqdtAlarm, nullptr),
    REC(8515, _NET_GPS_STATUS_INFO, tGps, hookGpsWhole),
    REC(8551, tagALARM_VEHICLETURNOVER_INFO, tTurnover, nullptr),
    REC(8552, tagALARM_VEHICLECOLLISION_INFO, tTurnover, nullptr),
    REC(8553, tagALARM_VEHICLECONFIRMINFO_INFO, tConfirmInfo, nullptr),
    REC(8560, tagALARM_VEHICLELARGEANGLE_INFO, tLargeAngle, nullptr),
    REC(8576, tagEVENT_TYRE_INFO, tTyre, hookTyre),
    REC(8578, tagALARM_REGISTEROFF_INFO, tRegisterOff, nullptr),
    REC(12297, tagALARM_TRAFFICFLOWINFO_INFO, tTrafficFlow, nullptr),
    REC(12691, tagALARM_TICKETSTATISTIC_INFO, tTicket, nullptr),
    REC(12696, tagALARM_MISSIONCONFIRM_INFO, tMission, nullptr),
    REC(12697, tagALARM_DEVICEMSGNOTIFY_INFO, tMsgNotify, nullptr),
    REC(12698, tagALARM_VEHICLESTANDINGOVERTIME_INFO, tStanding, nullptr),
    REC(12699, tagALARM_ENCLOSUREALARM_INFO, tEnclosure, nullptr),
    REC(12707, tagALARM_AUXILIARYDEVSTATE_INFO, tAuxState, nullptr),
    REC(12708, tagALARM_PARKINGCARD_INFO, tParkingCard, nullptr),
    REC(12710, tagALARM_VEHICLEACC_INFO, tVehicleAcc, nullptr),
    REC(12711, tagALARM_TRAFFICSUSPICIOUSCAR_INFO, tSuspiciousCar, hookSuspiciousCar),
    REC(12713, tagALARM_FINACESCHEME_INFO, tFinace, nullptr),
    REC(12716, tagALARM_BUSSHARPTURN_INFO, tBusGps, nullptr),
    REC(12717, tagALARM_BUSSCRAM_INFO, tBusGps, nullptr),
    REC(12718, tagALARM_BUSSHARPACCELERATE_INFO, tBusGps, nullptr),
    REC(12719, tagALARM_BUSSHARPDECELERATE_INFO, tBusGps, nullptr),
    REC(12721, tagALARM_POLICE_CHECK_INFO, tPoliceCheck, nullptr),
    // alarm host, access control, intercom and power
    REC(8500, tagALARM_BATTERYLOWPOWER_INFO, tBatteryLow, nullptr),
    REC(8561, tagALARM_TALKING_INVITE_INFO, tInvite, nullptr),
    REC(8565, tagALARM_ALARMLOCAL_INFO, tAlarmLocal, nullptr),
    REC(12658, tagALARM_POWERFAULT_INFO, tPowerFault, nullptr),
    REC(12659, tagALARM_CHASSISINTRUDED_INFO, tChassis, nullptr),
    REC(12660, tagALARM_ALARMEXTENDED_INFO, tAlarmExtended, nullptr),
    REC(12661, tagALARM_ARMMODECHANGE_INFO, tArmMode, nullptr),
    REC(12662, tagALARM_BYPASSMODECHANGE_INFO, tBypass, nullptr),
    REC(12673, tagALARM_ACCESSCONTROL_INFO, tAccess, nullptr),
    REC(12674, tagALARM_EMERGENCY_INFO, tEmergency, nullptr),
    REC(12675, tagALARM_ALARMINPUTSOURCESIGNAL_INFO, tAlarmExtended, nullptr),
    REC(12676, tagALARM_ANALOGALARM_EVENT_INFO, tAnalogAlarm, hookAnalogAlarm),
    REC(12678, tagALARM_ACCESSSNAP_INFO, tAccessSnap, nullptr),
    REC(12681, tagALARM_HANGUP_INFO, tHangup, nullptr),
    REC(12682, tagALARM_BANKCARDINSERT_INFO, tBankCard, nullptr),
    REC(12683, tagALARM_RCEMERGENCYCALL_INFO, tRcEmergency, nullptr),
    REC(12687, tagALARM_SUBSYSTEM_STATE_CHANGE_INFO, tSubSystem, nullptr),
    REC(12688, tagALARM_BATTERYPOWER_INFO, tBatteryPower, nullptr),
    REC(12692, tagALARM_LOGINFAILURE_INFO, tLoginFailure, nullptr),
    REC(12693, tagALARM_MODULELOST_INFO, tModuleLost, nullptr),
    REC(12694, tagALARM_PSTNBREAKLINE_INFO, tAlarmExtended, nullptr),
    REC(12695, tagALARM_ANALOGPULSE_INFO, tAnalogPulse, hookAnalogPulse),
    REC(12700, tagALARM_GUARDDETECT_INFO, tGuardDetect, nullptr),
    REC(12701, tagALARM_GUARDINFOUPDATE_INFO, tGuardUpdate, nullptr),
    REC(12706, tagALARM_SCADADEVALARM_INFO, tScada, nullptr),
    REC(12709, tagALARM_PROFILEALARMTRANSMIT_INFO, tProfileAlarm, nullptr),
    REC(12712, tagALARM_LOCKSTATUS_INFO, tLockStatus, nullptr),
    REC(12715, tagALARM_IGNOREINVITE_INFO, tSizeOnly, nullptr),
    REC(12720, tagALARM_ACCESSCONTROLCARDOPERATE_INFO, tCardOperate, nullptr),
    REC(12724, tagALARM_ALARMCLEAR_INFO, tAlarmClear, nullptr),
    // video analysis, storage and device status
    REC(8501, tagALARM_TEMPERATUREALARM_INFO, tTemperature, nullptr),
    REC(8517, tagALARM_STORAGELOWSPACE_INFO, tLowSpace, nullptr),
    REC(8546, tagALARM_FANSPEEDALARM_INFO, tFanSpeed, nullptr),
    REC(8547, tagALARM_STORAGEFAILURE_INFO, tStorageFailure, nullptr),
    REC(8548, tagALARM_RECORDFAILURE_INFO, tRecordFailure, nullptr),
    REC(8549, tagALARM_STORAGEBREAKDOWN_INFO, tBreakdown, nullptr),
    REC(8550, tagALARM_VIDEOININVALID_INFO, tVideoInInvalid, nullptr),
    REC(8566, tagALARM_VIDEOTIMING_INFO, tVideoTiming, nullptr),
    REC(8567, tagALARM_COMM_PORT_EVENT_INFO, tUps, hookCommPort),
    REC(8568, tagALARM_AUDIOANOMALY_INFO, tAudioAnomaly, nullptr),
    REC(8569, tagALARM_AUDIOMUTATION_INFO, tAudioMutation, nullptr),
    REC(8580, tagALARM_ALARMFALLING_INFO, tFalling, nullptr),
    REC(8584, tagALARM_CROSSLINEDETECTION_INFO, tCrossLine, nullptr),
    REC(8585, tagALARM_CROSSREGIONDETECTION_INFO, tCrossRegion, nullptr),
    REC(8586, tagALARM_LEFTDETECTION_INFO, tLeft, nullptr),
    REC(8587, tagALARM_FACEDETECTION_INFO, tFace, nullptr),
    REC(8588, tagALARM_ALARMIPC_INFO, tAlarmIpc, nullptr),
    REC(8589, tagALARM_TAKENAWAY_DETECTION_INFO, tTakenAway, nullptr),
    REC(8590, tagALARM_VIDEOABNORMAL_DETECTION_INFO, tAbnormal, nullptr),
    REC(8591, tagALARM_MOTIONDETECT_INFO, tMotion, nullptr),
    REC(8593, tagALARM_HOTPLUG_INFO, tHotPlug, nullptr),
    REC(12703, tagALARM_VIDEOSTATIC_INFO, tVideoStatic, nullptr),
    REC(12704, tagALARM_REGISTERREONLINE_INFO, tSizeOnly, nullptr),
    REC(12705, tagALARM_ISCSISTATUS_INFO, tIscsi, nullptr),
    REC(12714, tagALARM_HEATIMG_TEMPER_INFO, tHeat, hookHeat),
    REC(12723, tagALARM_NEWFILE_INFO, tNewFile, nullptr),
    REC(12725, tagALARM_FIREWARNING_INFO, tFire, hookFire),
    REC(12726, tagALARM_RECORDLOSS_INFO, tRecordLoss, nullptr),
    REC(12727, tagALARM_VIDEOFRAMELOSS_INFO, tRecordLoss, nullptr),
    REC(12728, tagALARM_RECORDVOLUMEFAILURE_INFO, tVolumeFailure, nullptr),
    REC(12729, tagALARM_SNAPUPLOAD_INFO, tSnapUpload, nullptr),
    REC(12730, tagALARM_AUDIODETECT_INFO, tAudioDetect, nullptr),
    REC(12731, tagALARM_UPLOADPIC_INFO, tUploadPic, nullptr),
    REC(12732, tagALARM_POSMANAGE_INFO, tPosManage, nullptr),
};

#undef REC

// A plain search from the start. Null means that there is no record for the code, which the
// callers answer with 0 and do not treat as an error.
const Record* findRecord(int code)
{
    for (const Record& r : kRecords) {
        if (r.code == code) {
            return &r;
        }
    }
    return nullptr;
}

// Analog sensor fields from the sensor type on; both record layouts share
// the field order, with the valid flag only in the alarm form.
template <typename T>
void readAnalog(const Json::Value& data, T* info, int32_t* valid)
{
    // Without the key the member keeps the value it had, 0 in a record fresh from the decoder; an
    // unknown name gives 255.
    if (present(data["SenseMethod"])) {
        int type = 0;
        std::string name = textOf(data["SenseMethod"]);
        info->emSensorType = StrToSenseType(name.c_str(), type) == 0 ? type : 255;
    }
    if (present(data["Name"])) {
        CopyJsonText(data["Name"], info->szName, sizeof info->szName);
    }
    // The pulse record has no such member and passes null. In the alarm record a missing "IsValid"
    // is written as -1.
    if (valid != nullptr) {
        *valid = present(data["IsValid"]) ? (data["IsValid"].asBool() ? 1 : 0) : -1;
    }
    // Written on every call, unlike its neighbours: a missing "status" stores -1 over the cleared
    // 0, which would mean "normal".
    info->emStatus = lookupMember(mAnalogStatus, data["status"]);
    if (present(data["value"])) {
        info->fValue = data["value"].asFloat();
    }
    if (present(data["time"])) {
        info->stuCollectTime = netTimeOf(timeFromUtcSeconds(data["time"].asInt()));
    }
    if (present(data["GPS"])) {
        ParseGPSStatusInfo(data["GPS"], &info->stuGPS);
    }
}

// The codes whose record allocation failure is logged; the others fail
// silently.
bool allocationFailureLogged(int code)
{
    static const int kLogged[] = {8515,  8553,  8560,  8561,  8565,  8566,  8567,  8568,  8569,  8576,  8584,
                                  8585,  8586,  8587,  8588,  12678, 12681, 12682, 12688, 12700, 12701, 12704,
                                  12705, 12706, 12709, 12710, 12711, 12712, 12713, 12714, 12720, 12723};
    // The codes 12725 to 12732 stand next to each other and are tested as a range, so they are not
    // in the list above.
    if (code >= 12725 && code <= 12732) {
        return true;
    }
    return std::find(std::begin(kLogged), std::end(kLogged), code) != std::end(kLogged);
}

void logAllocationFailure(int code, uint32_t size)
{
    if (!allocationFailureLogged(code)) {
        return;
    }
    SetBasicInfo("ReqListenEvent", __LINE__, SDKLOG_ERROR);
    if (code == 12678) {
        SDKLogTraceOut(static_cast<int>(0x90000002u), "Failed to malloc memory, size: %d", static_cast<int>(size));
    } else {
        SDKLogTraceOut(static_cast<int>(0x90000002u), "Failed to malloc memory, size:%d", static_cast<int>(size));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points

uint32_t EventRecordLength(int code)
{
    const Record* r = findRecord(code);
    // 0 says that the code has no record.
    return r != nullptr ? r->length : 0;
}

int DecodedEventCount()
{
    return static_cast<int>(std::size(kRecords));
}

int DecodedEventCode(int i)
{
    // Together with DecodedEventCount this lets a caller run through all codes; a position out of
    // range gives 0.
    return i >= 0 && i < DecodedEventCount() ? kRecords[i].code : 0;
}

uint32_t EventTableSpan(int code)
{
    const Record* r = findRecord(code);
    if (r == nullptr) {
        return 0;
    }
    // A walk without a buffer only adds up the fields. The result equals the record length when
    // the table covers the whole structure, is smaller when the table stops early and larger when
    // a field would run over the end.
    return static_cast<uint32_t>(walk(r->fields, r->count, nullptr, nullptr, r->length));
}

int ParseGeneralInfo(const Json::Value& data, EVENT_GENERAL_INFO& info, int channel)
{
    // The structure is reset first, so nothing from an earlier event remains and missing members
    // read as zero.
    info = EVENT_GENERAL_INFO{};
    info.nChannelID = channel;
    // At most 128 bytes of the name: the terminator of a 128-byte name falls
    // into the first reserved byte.
    char name[sizeof info.szName + 1];
    CopyJsonText(data["Name"], name, sizeof name);
    // Copies 128 of the 129 bytes, leaving out the last one, which only serves to hold the
    // terminator of a full-length name.
    std::memcpy(info.szName, name, sizeof info.szName);
    info.PTS = data["PTS"].asDouble();
    if (present(data["UTC"])) {
        info.UTC = timeFromUtcSeconds(data["UTC"].asUInt());
    }
    // Has to follow the assignment of the whole UTC structure, which would otherwise overwrite the
    // milliseconds. They are set even when "UTC" is missing.
    info.UTC.dwMillisecond = data["UTCMS"].asUInt();
    info.nEventID = data["EventID"].asInt();
    return 0;
}

int ParseEventInfo(const Json::Value& entry, __EVENT_DATA& record, int channel)
{
    // Decodes one entry and returns 1 only when a record was made. With 0 the code, and the event
    // id if there was one, are still filled in, while pData and nDataLen are left as the caller
    // had them.
    std::string name = textOf(entry["Code"]);
    record.nCode = static_cast<int32_t>(EventStrToCode(name.c_str()));
    std::string actionText = textOf(entry["Action"]);
    // Case does not matter. Everything that is neither "Start" nor "Stop", a missing action
    // included, counts as a pulse.
    int action = _stricmp(actionText.c_str(), "Start") == 0 ? 1 : _stricmp(actionText.c_str(), "Stop") == 0 ? 2 : 0;
    const Json::Value& data = entry["Data"];
    EVENT_GENERAL_INFO general{};
    ParseGeneralInfo(data, general, channel);
    // The flag tells an event id of 0 sent by the device from no id at all. When the id is missing
    // both members are left untouched.
    if (present(data) && present(data["EventID"])) {
        record.bHasEventID = 1;
        record.nEventID = data["EventID"].asInt();
    }
    const Record* r = findRecord(record.nCode);
    if (r == nullptr) {
        return 0;
    }
    // Raw memory of the record's size, to be matched by operator delete in EventRecordFree. The
    // nothrow form makes a failure show up as null, which is reported as no record.
    void* memory = ::operator new(r->length, std::nothrow);
    if (memory == nullptr) {
        logAllocationFailure(r->code, r->length);
        return 0;
    }
    // Table and hooks rely on this: skipped fields, reserved bytes and missing members are not
    // written later, and unset pointers have to be null when the record is freed.
    std::memset(memory, 0, r->length);
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    // The channel in the context is the entry's "Index"; the channel argument of this function is
    // only in general.
    Ctx ctx{entry, data, action, readIndex(entry["Index"]), general, r->length};
    walk(r->fields, r->count, bytes, &ctx, r->length);
    // The hook comes after the walk because it may need what the table has set, such as the record
    // size in hookCommPort.
    if (r->hook != nullptr) {
        r->hook(bytes, ctx);
    }
    // The caller now owns the memory and hands it back through EventRecordFree with the same code.
    record.pData = memory;
    record.nDataLen = r->length;
    return 1;
}

// Releases a record made by ParseEventInfo. The code has to be the one the record was decoded
// with, because it alone decides which structure the bytes are read as and which inner memory goes
// first. A null record is accepted.
void EventRecordFree(int code, void* record)
{
    if (record == nullptr) {
        return;
    }
    if (code == 8576) {
        auto* tyre = static_cast<tagEVENT_TYRE_INFO*>(record);
        // The tyre array was made with new[] in ParseTyreInfoEventInfo; without tyres the pointer
        // is null and delete[] does nothing.
        delete[] tyre->pTyres;
        tyre->pTyres = nullptr;
    } else if (code == 12711) {
        auto* car = static_cast<tagALARM_TRAFFICSUSPICIOUSCAR_INFO*>(record);
        // Both parts are released before the record that holds them, since the pointers to their
        // memory lie inside it.
        DelObjectInfo(car->stuVehicle);
        DelCommInfo(car->stuCommInfo);
    }
    ::operator delete(record);
}

// ---------------------------------------------------------------------------
// Per-family readers

int ParseTriggerMode(const Json::Value& data)
{
    // An unknown mode, a missing one and a text of 64 bytes or more all give 0.
    return lookupMember(mTrigger, data["TriggerMode"]);
}

int ParseAnalogAlarmEventInfo(const Json::Value& data, tagALARM_ANALOGALARM_EVENT_INFO* info)
{
    if (info == nullptr) {
        return -1;
    }
    // Missing members keep what the caller's structure held, apart from the status and the valid
    // flag, which are set in any case.
    readAnalog(data, info, &info->nIsValid);
    return 0;
}

int ParseAnalogPulseEventInfo(const Json::Value& data, tagALARM_ANALOGPULSE_INFO* info)
{
    if (info == nullptr) {
        return -1;
    }
    // Null for the valid flag, because this structure has none.
    readAnalog(data, info, nullptr);
    return 0;
}

int ParseSubSystemStateChangeInfo(const Json::Value& data, tagALARM_SUBSYSTEM_STATE_CHANGE_INFO* info)
{
    if (info == nullptr) {
        return -1;
    }
    info->emState = lookupMember(mSubSystemState, data["Status"]);
    return 0;
}

int ParseCommPortInfo(const Json::Value& commPortInfo, tagALARM_COMM_PORT_EVENT_INFO* info)
{
    // Only a structure that already states its size is filled. The result 0 means refused; 1 is
    // also returned when there was no "UPSInfo" to read.
    if (info == nullptr || info->dwSize == 0) {
        return 0;
    }
    const Json::Value& ups = commPortInfo["UPSInfo"];
    if (!present(ups)) {
        return 1;
    }
    tagNET_UPS_INFO& u = info->stuUPSInfo;
    u.dwSize = sizeof(tagNET_UPS_INFO);
    // Pairs a key with a pointer to member, so one loop can read all the measured values. A new
    // float value needs only another line in the list.
    struct FloatKey {
        const char* key;
        float tagNET_UPS_INFO::*field;
    };
    static const FloatKey kFloats[] = {
        {"InputVoltage", &tagNET_UPS_INFO::fInputVoltage},   {"InputAbnormalVoltage", &tagNET_UPS_INFO::fInputAbnormalVoltage},
        {"OutputVoltage", &tagNET_UPS_INFO::fOutputVoltage}, {"OutputCurrent", &tagNET_UPS_INFO::fOutputCurrent},
        {"InputFrequency", &tagNET_UPS_INFO::fInputFrequency}, {"Voltage", &tagNET_UPS_INFO::fVoltage},
        {"Temp", &tagNET_UPS_INFO::fTemp},
    };
    for (const FloatKey& k : kFloats) {
        if (present(ups[k.key])) {
            u.*k.field = ups[k.key].asFloat();
        }
    }
    std::string status = textOf(ups["Status"]);
    // The text is stored back to front: its first character goes to byStatus[7]. "101" sets [7] to
    // 1, [6] to 0 and [5] to 1 and leaves the others alone. Characters after the eighth are
    // ignored.
    for (std::size_t i = 0; i < status.size() && i < 8; ++i) {
        u.byStatus[7 - i] = static_cast<uint8_t>(status[i] - '0');
    }
    if (present(ups["Version"])) {
        CopyJsonText(ups["Version"], u.szVersion, sizeof u.szVersion);
    }
    return 1;
}

void ParseWindingInfo(const Json::Value& data, __ALARM_WINGDING_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    const Json::Value& ids = data["DevID"];
    if (present(ids)) {
        // A "DevID" that is there but is no array counts as an empty list, which sets the count
        // and the first id to 0.
        unsigned n = isArrayValue(ids) ? ids.size() : 0;
        info->nDevIDCount = n < 8 ? n : 8;
        for (unsigned i = 0; i < info->nDevIDCount; ++i) {
            info->nDevIDs[i] = ids[i].asUInt();
        }
        // The first id is kept a second time in a member of its own, with 0 for an empty list.
        info->nDevID = info->nDevIDCount > 0 ? info->nDevIDs[0] : 0;
    }
    if (present(data["Lane"])) {
        info->nLane = data["Lane"].asUInt();
    }
}

int ParseTyreInfoEventInfo(const Json::Value& tyreInfo, tagEVENT_TYRE_INFO* info)
{
    if (info == nullptr || !isArrayValue(tyreInfo)) {
        return 0;
    }
    // The list is cut at 128 tyres, which bounds the allocation whatever the device sends.
    unsigned count = tyreInfo.size() < 128 ? tyreInfo.size() : 128;
    info->nTyreCount = count;
    if (count == 0) {
        return 0;
    }
    // The parentheses zero the entries, so tyre members missing from the JSON read as 0.
    tagNET_TYRE_ENTRY* tyres = new (std::nothrow) tagNET_TYRE_ENTRY[count]();
    if (tyres == nullptr) {
        SetBasicInfo("ReqListenEvent", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000002u), "Failed to new memory, size:%d",
                       static_cast<int>(count * sizeof(tagNET_TYRE_ENTRY)));
        // The count was set before the allocation and is taken back, so that it does not promise
        // entries behind a null pointer.
        info->nTyreCount = 0;
        return static_cast<int>(0x90000002u);
    }
    for (unsigned i = 0; i < count; ++i) {
        const Json::Value& t = tyreInfo[i];
        tagNET_TYRE_ENTRY& e = tyres[i];
        const Json::Value& sensors = t["SensorID"];
        if (isArrayValue(sensors)) {
            // An entry has room for 20 sensor ids; the rest of a longer list is dropped.
            e.nSensorIDCount = sensors.size() < 20 ? static_cast<int>(sensors.size()) : 20;
            for (int k = 0; k < e.nSensorIDCount; ++k) {
                e.nSensorIDs[k] = sensors[k].asInt();
            }
        }
        if (present(t["TyreNum"])) {
            e.nTyreNum = t["TyreNum"].asUInt();
        }
        if (present(t["TyrePlace"])) {
            e.nTyrePlace = t["TyrePlace"].asUInt();
        }
        // Set without a test for presence, as the map itself covers that case: 0 for a missing
        // flag and 7 for an unknown one.
        e.nAlarmFlag = lookupMember(mTyreFlag, t["AlarmFlag"]);
        if (present(t["Temp"])) {
            e.nTemp = t["Temp"].asInt();
        }
        if (present(t["TempLimit"])) {
            e.nTempLimit = t["TempLimit"].asInt();
        }
        if (present(t["Pressure"])) {
            e.fPressure = t["Pressure"].asFloat();
        }
        if (present(t["UpperLimit"])) {
            e.fUpperLimit = t["UpperLimit"].asFloat();
        }
        if (present(t["LowerLimit"])) {
            e.fLowerLimit = t["LowerLimit"].asFloat();
        }
        if (present(t["Voltage"])) {
            e.fVoltage = t["Voltage"].asFloat();
        }
    }
    // The record takes over the array. A pointer already there is not freed, so the structure
    // should hold none when this is called.
    info->pTyres = tyres;
    return 0;
}

int ParseBusAlarmType(const Json::Value& value)
{
    // Reads a single text only; an array gives 0. Joining the bits of several words is done by
    // Op::Bits in the walk.
    return isTextValue(value) ? lookup(mBusAlarmType, value.asString()) : 0;
}

int ParseBusAlarmDetail(const Json::Value& value)
{
    return isTextValue(value) ? lookup(mBusAlarmDetail, value.asString()) : 0;
}

int ParseBusState(const Json::Value& value)
{
    return isTextValue(value) ? lookup(mBusState, value.asString()) : 0;
}

int ParseCarDetectorState(const char* text)
{
    // Null is treated as an empty text. That is not a word of the table, so both give -1.
    return lookup(mCarDetector, text != nullptr ? text : "");
}

int ParseAuxiliaryState(const char* text)
{
    return lookup(mAuxState, text != nullptr ? text : "");
}

int ParseICCardStatus(const char* text)
{
    return lookup(mICCardStatus, text != nullptr ? text : "");
}

int ParseAuxiliaryWorkMode(const char* text)
{
    // Here null and unknown texts give 0, where the two device state readers give -1.
    return lookup(mWorkMode, text != nullptr ? text : "");
}

bool ParseCommInfo(const Json::Value& commInfo, tagEVENT_COMM_INFO& info)
{
    if (present(commInfo["NTPCheckTime"])) {
        info.emNTPStatus = lookup(mNtpCheck, textOf(commInfo["NTPCheckTime"]));
    }
    // At most 256 drivers are kept: each costs a whole object record, and a
    // device's list must not make the decoder allocate without bound.
    constexpr unsigned kMaxDrivers = 256;
    const Json::Value& drivers = commInfo["Drivers"];
    unsigned listed = isArrayValue(drivers) ? drivers.size() : 0;
    // With more than 256 drivers the first 256 are kept and the rest is dropped without a sign to
    // the caller.
    int count = static_cast<int>(listed < kMaxDrivers ? listed : kMaxDrivers);
    if (count <= 0) {
        return true;
    }
    // The entries are zeroed before they are read, so a driver with few members leaves no stray
    // pointers for the later release.
    auto* list = new (std::nothrow) tagQX_MSG_OBJECT_EX[count]();
    if (list == nullptr) {
        info.nDriversNum = 0;
        SetBasicInfo("ReqRealPicture", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000002u), "New pstDriversInfo Failed");
        // The only failure reported. The time check status set above stays in the structure.
        return false;
    }
    for (int i = 0; i < count; ++i) {
        ParseStrtoObject(drivers[i], &list[i]);
    }
    // Pointer and count are set together once the array is filled, and DelCommInfo uses both to
    // free it. An earlier list is not released here, so info should hold none.
    info.pstDriversInfo = list;
    info.nDriversNum = count;
    return true;
}

void DelCommInfo(tagEVENT_COMM_INFO& info)
{
    // Frees what the structure owns and sets each pointer to null, so a second call finds nothing
    // left to free.
    delete[] info.pszFilePath;
    info.pszFilePath = nullptr;
    delete[] info.pszFTPPath;
    info.pszFTPPath = nullptr;
    delete[] info.pszVideoPath;
    info.pszVideoPath = nullptr;
    if (info.pstDriversInfo != nullptr) {
        for (int i = 0; i < info.nDriversNum; ++i) {
            // Each driver can own memory of its own, which has to go before the array with the
            // pointers to it.
            ReleaseObjectInfo(info.pstDriversInfo[i]);
        }
        delete[] info.pstDriversInfo;
    }
    info.pstDriversInfo = nullptr;
    info.nDriversNum = 0;
}

void DelObjectInfo(QX_MSG_OBJECT& object)
{
    ReleaseObjectInfo(object);
}

bool DeserializeHeatImgTemper(const Json::Value& data, tagALARM_HEATIMG_TEMPER_INFO& info)
{
    // The key is read with exactly this spelling. An unknown condition gives 0, as does an empty
    // text.
    info.nAlarmCondition = lookup(mHeatCondition, textOf(data["AlarmContion"]));
    info.nAlarmId = data["AlarmId"].asInt();
    info.nResult = lookup(mHeatResult, textOf(data["Result"]));
    info.fTemperatureValue = data["Value"].asFloat();
    info.nTemperatureUnit = lookup(mTemperatureUnit, textOf(data["TemperatureUnit"]));
    GetJsonPoint(data["Coordinate"], info.stuCoordinate);
    CopyJsonText(data["Name"], info.szName, sizeof info.szName);
    info.nPresetID = data["PresetID"].asInt();
    // This channel is the one named in the data, not the entry's "Index" that other records carry.
    info.nChannel = data["Channel"].asInt();
    return true;
}

bool DeserializeFireWarning(const Json::Value& data, tagALARM_FIREWARNING_INFO& info)
{
    info.nPresetId = data["PresetId"].asInt();
    info.nDistance = data["Distance"].asUInt();
    info.nTemperatureUnit = lookup(mTemperatureUnit, textOf(data["TemperatureUnit"]));
    info.fTemperature = data["Temperature"].asFloat();
    // The rectangle goes into the eight-aligned Rect field that the table leaves free. The action
    // and the channel of the record are not touched here.
    GetJsonRect(data["BoundingBox"], info.stuBoundingBox);
    info.nLatitude = data["GPS"]["Latitude"].asUInt();
    info.nLongitude = data["GPS"]["Longitude"].asUInt();
    return true;
}

// ---------------------------------------------------------------------------
// Position notifications

void TransTimeStr(const NET_TIME_EX* time, _QXDEVTIME* out)
{
    if (time == nullptr || out == nullptr) {
        return;
    }
    // Packs the time into 32 bits, from the low end: six bits each for second and minute, five
    // each for hour and day, four for the month and six for the years since 2000. 2024-03-05
    // 06:07:08 becomes 8 + 7 * 64 + 6 * 4096 + 5 * 131072 + 3 * 4194304 + 24 * 67108864 =
    // 1623876040. Only the years 2000 to 2063 fit; 2064 would read as 2000 again.
    out->value = (time->dwSecond & 0x3Fu) | ((time->dwMinute & 0x3Fu) << 6) | ((time->dwHour & 0x1Fu) << 12) |
                 ((time->dwDay & 0x1Fu) << 17) | ((time->dwMonth & 0x0Fu) << 22) |
                 (((time->dwYear - 2000u) & 0x3Fu) << 26);
}

namespace {

uint32_t positionLength(int code)
{
    // Also serves as the list of known position codes: a length of 0 makes ParsePositionInfo build
    // no record and PositionRecordFree do nothing.
    switch (code) {
    case 8480:
        return sizeof(POSITION_OVERSPEED_INFO);
    case 8481:
        return sizeof(POSITION_DRIVER_CHECK_INFO);
    case 8486:
        return sizeof(POSITION_ENCLOSURE_INFO);
    case 8515:
        return sizeof(_NET_GPS_STATUS_INFO);
    default:
        return 0;
    }
}

void readDevTime(const Json::Value& v, _QXDEVTIME& out)
{
    // A missing time leaves the packed value at zero instead of storing the start of the UTC
    // count.
    if (!present(v)) {
        return;
    }
    NET_TIME_EX t = timeFromUtcSeconds(v.asUInt());
    TransTimeStr(&t, &out);
}

uint32_t readUnsigned(const Json::Value& v)
{
    return present(v) ? v.asUInt() : 0;
}

void readPositionText(const Json::Value& v, char* field, int size)
{
    if (present(v)) {
        CopyJsonText(v, field, size);
    }
}

void readCodes(const Json::Value& list, const WordMap& map, int32_t& count, uint8_t* out)
{
    if (!isArrayValue(list)) {
        return;
    }
    // The target has 16 bytes, one for each code, so a longer list is cut and the count says how
    // many were stored. A value that is no list leaves both alone.
    count = list.size() < 16 ? static_cast<int32_t>(list.size()) : 16;
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(lookup(map, textOf(list[i])));
    }
}

}  // namespace

int ParsePositionInfo(const Json::Value& entry, uint32_t infoListId, __EVENT_DATA& record)
{
    // The id of the information list takes the place of an event id. It and the code are set even
    // when the function returns 0 because there is no detail, no known code or no memory.
    record.nEventID = static_cast<int32_t>(infoListId);
    std::string type = textOf(entry["Type"]);
    record.nCode = static_cast<int32_t>(EventStrToCode(type.c_str()));
    const Json::Value& realTime = entry["RealTime"];
    // The flag is turned round: only a "RealTime" that is present and false gives 1, so a device
    // that does not send the member counts as real time.
    uint8_t notRealTime = present(realTime) && !realTime.asBool() ? 1 : 0;
    const Json::Value& detail = entry["Detail"];
    uint32_t length = positionLength(record.nCode);
    if (!present(detail) || length == 0) {
        return 0;
    }
    void* memory = ::operator new(length, std::nothrow);
    if (memory == nullptr) {
        return 0;
    }
    // The readers below skip missing members and rely on these zeros.
    std::memset(memory, 0, length);
    // The cases have to cover the same codes as positionLength. A code added only there would end
    // up in the default branch and be filled as a GPS record.
    switch (record.nCode) {
    case 8480: {
        auto* p = static_cast<POSITION_OVERSPEED_INFO*>(memory);
        readPositionText(detail["Type"], p->szType, sizeof p->szType);
        p->nLimitSpeed = readUnsigned(detail["LimitSpeed"]);
        p->nSpeed = readUnsigned(detail["Speed"]);
        if (present(detail["Longitude"])) {
            // The same conversion serves longitude and latitude in all branches.
            p->nLongitude = TransLongitudetoUInt(detail["Longitude"]);
        }
        if (present(detail["Latitude"])) {
            p->nLatitude = TransLongitudetoUInt(detail["Latitude"]);
        }
        readDevTime(detail["UTC"], p->stuTime);
        p->bNotRealTime = notRealTime;
        break;
    }
    case 8481: {
        auto* p = static_cast<POSITION_DRIVER_CHECK_INFO*>(memory);
        // A fixed text of 11 characters and its terminator, so the field needs at least 12 bytes.
        std::strcpy(p->szEvent, "DriverCheck");
        readPositionText(detail["Type"], p->szType, sizeof p->szType);
        readPositionText(detail["DriverNo"], p->szDriverNo, sizeof p->szDriverNo);
        readDevTime(detail["UTC"], p->stuTime);
        p->bNotRealTime = notRealTime;
        break;
    }
    case 8486: {
        auto* p = static_cast<POSITION_ENCLOSURE_INFO*>(memory);
        readCodes(detail["Type"], mEnclosureType, p->nTypeNum, p->byType);
        readCodes(detail["Action"], mEnclosureAction, p->nActionNum, p->byAction);
        readPositionText(detail["DriverNo"], p->szDriverNo, sizeof p->szDriverNo);
        p->nEnclosureID = readUnsigned(detail["EnclosureID"]);
        p->nLimitSpeed = readUnsigned(detail["LimitSpeed"]);
        p->nSpeed = readUnsigned(detail["Speed"]);
        if (present(detail["UTC"])) {
            // This record keeps the time as a full NET_TIME, not in the packed form the other two
            // use.
            p->stuTime = netTimeOf(timeFromUtcSeconds(detail["UTC"].asUInt()));
        }
        if (present(detail["Longitude"])) {
            p->nLongitude = TransLongitudetoUInt(detail["Longitude"]);
        }
        if (present(detail["Latitude"])) {
            p->nLatitude = TransLongitudetoUInt(detail["Latitude"]);
        }
        p->bNotRealTime = notRealTime;
        break;
    }
    default: {  // 8515
        auto* p = static_cast<_NET_GPS_STATUS_INFO*>(memory);
        ParseGPSStatusInfo(detail, p);
        // Set after the GPS reader has run, so the entry's own "RealTime" decides this member
        // whatever the reader stored.
        p->bOffline = notRealTime;
        break;
    }
    }
    // From here on the caller owns the record and returns it through PositionRecordFree.
    record.pData = memory;
    record.nDataLen = length;
    return 1;
}

void PositionRecordFree(int code, void* record)
{
    // A code without a position record leaves the memory alone, so the caller has to pass the code
    // the record was made with. One delete is enough, as no branch above allocates anything inside
    // the record.
    if (record == nullptr || positionLength(code) == 0) {
        return;
    }
    ::operator delete(record);
}

}  // namespace NetSdkEvents

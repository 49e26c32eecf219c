// The video intercom configurations: building numbering, call numbering,
// dialling rules, forwarding of unanswered calls, the accepted call time,
// device lists, the talk phone settings and shortcut calls (the last on the
// generic path).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/GenericPath.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_intercom.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// A missing member is the null value, so the record keeps what it held before the call. A member
// that is present is stored as exactly 1 or 0.
void boolIf(const Json::Value& v, uint8_t& member)
{
    if (!v.isNull()) {
        member = v.asBool() ? 1 : 0;
    }
}

// Same rule as boolIf: only null is skipped, so a 0 sent by the device does overwrite the record's
// number.
void intIf(const Json::Value& v, int32_t& member)
{
    if (!v.isNull()) {
        member = v.asInt();
    }
}

// The counts of "BuildingExternal" travel as decimal texts; a number or a
// text without digits reads as 0.
int32_t decimalText(const Json::Value& v)
{
    if (!v.isString()) {
        return 0;
    }
    // Base 10 is given outright, so a leading zero does not switch to octal: "010" reads as 10.
    // Reading stops at the first character that is not a digit, so "12F" reads as 12.
    return static_cast<int32_t>(std::strtol(v.asCString(), nullptr, 10));
}

// The reverse of decimalText, so that counts go out as texts again. The longest text,
// "-2147483648", takes 11 characters and its terminator, which fits the 16 bytes.
Json::Value decimalValue(int32_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    return Json::Value(text);
}

// The common gate of the packet functions written out below; it must pass before the input pointer
// is cast to its record. A buffer larger than the record is accepted. The output length is only
// tested for 0, since the size of the text is not known yet.
bool packetArgs(const void* in, unsigned int inLength, const char* out, unsigned int outLength, std::size_t size)
{
    return in != nullptr && out != nullptr && inLength >= size && outLength != 0;
}

// Updates the group in place. The room number changes only if it is present, and the count and
// numbers only if "ForwardNumbers" is an array. With ten numbers sent, the first eight are read
// and the count is 8; slots beyond a smaller count keep their old text.
void readForwardGroup(const Json::Value& g, tagCFG_VT_NOANSWER_FORWARD_GROUP& x)
{
    readTextIf(g["RoomNumber"], x.szRoomNumber);
    const Json::Value& numbers = g["ForwardNumbers"];
    if (numbers.type() == Json::arrayValue) {
        x.nForwardNumberCount = clampCount(numbers.size(), 8);
        for (int i = 0; i < x.nForwardNumberCount; ++i) {
            readText(numbers[static_cast<Json::ArrayIndex>(i)], x.szForwardNumbers[i]);
        }
    }
}

// The "ForwardNumbers" member comes into being with its first element, so a count of 0 leaves it
// out altogether. readForwardGroup then finds no array and leaves its count alone.
void writeForwardGroup(const tagCFG_VT_NOANSWER_FORWARD_GROUP& x, Json::Value& g)
{
    writeText(g["RoomNumber"], x.szRoomNumber);
    const int n = clampCount(x.nForwardNumberCount, 8);
    for (int i = 0; i < n; ++i) {
        writeText(g["ForwardNumbers"][static_cast<Json::ArrayIndex>(i)], x.szForwardNumbers[i]);
    }
}

// Unlike the readers that use the "If" helpers, this one reads every member without a test for
// null, so it is meant to fill a whole entry rather than to merge into one. Dev_List_Info_Parse
// uses it both for array elements and for a lone object.
void readDevice(const Json::Value& d, tagCFG_DEV_LIST& x)
{
    readText(d["DevType"], x.szDevType);
    readText(d["DevName"], x.szDevName);
    readText(d["IP"], x.szIP);
    x.nPort = d["Port"].asInt();
    readText(d["UserName"], x.szUserName);
    readText(d["PassWord"], x.szPassWord);
    readText(d["DevID"], x.szDevID);
    readText(d["ParentID"], x.szParentID);
}

// Uses the same member names as readDevice; a name changed in one must be changed in the other, or
// the member no longer survives a read followed by a write.
void writeDevice(const tagCFG_DEV_LIST& x, Json::Value& d)
{
    writeText(d["DevType"], x.szDevType);
    writeText(d["DevName"], x.szDevName);
    writeText(d["IP"], x.szIP);
    d["Port"] = x.nPort;
    writeText(d["UserName"], x.szUserName);
    writeText(d["PassWord"], x.szPassWord);
    writeText(d["DevID"], x.szDevID);
    writeText(d["ParentID"], x.szParentID);
}

// The position in this table is the number kept in emPositionType, so "Hospital" is 3. Both the
// shortcut reader and writer index it; reordering the names would change the meaning of stored
// numbers, and adding one means raising the limits 6 and 5 used there.
const char* const kPositionTypes[6] = {"", "Supermarket", "Restaurant", "Hospital", "Manager", "Custom"};

// Gives the typed deserialize the untyped signature that the generic path calls. The cast holds
// because ShortcutCall_Parse hands over this function together with the size of the same record
// type.
bool shortcutParse(const Json::Value& in, void* record)
{
    return deserialize(in, *static_cast<tagCFG_SHORTCUT_CALL_INFO*>(record)) != 0;
}

// The writing counterpart of shortcutParse. A refusal by serialize comes back as false.
bool shortcutWrite(const void* record, Json::Value& out)
{
    return serialize(*static_cast<const tagCFG_SHORTCUT_CALL_INFO*>(record), out) != 0;
}

// Merges into the record: a member absent from the table leaves its field as the caller had it, so
// a partial reply changes only what it names.
void readBuildingNumbers(const Json::Value& t, tagCFG_BUILDING_NUMBERING& b)
{
    readTextIf(t["IssueNumber"], b.szIssueNumber);
    readTextIf(t["SectionNumber"], b.szSectionNumber);
    readTextIf(t["BuildingNumber"], b.szBuildingNumber);
    readTextIf(t["BuildingUnitNumber"], b.szBuildingUnitNumber);
    readTextIf(t["SectionUnitNumber"], b.szSectionUnitNumber);
    intIf(t["UnitFloorNumber"], b.nUnitFloorNumber);
    intIf(t["FloorPerRoomNumber"], b.nFloorPerRoomNumber);
    boolIf(t["CreateRoom"], b.bCreateRoom);
    if (!t["SystemType"].isNull()) {
        const int type = t["SystemType"].asInt();
        // Only 1 and 2 are taken over; another number, such as 3, is stored as 0. An absent member
        // does not get here and leaves the field alone.
        b.emSystemType = type == 1 || type == 2 ? type : 0;
    }
}

void readBuildingExternal(const Json::Value& t, tagCFG_BUILDING_EXTERNAL_NUMBERING& b)
{
    // The null test is needed because decimalText turns null into 0, which would wipe the record's
    // count when the member is merely absent.
    if (!t["FloorCount"].isNull()) {
        b.nFloorCount = decimalText(t["FloorCount"]);
    }
    if (!t["RoomCount"].isNull()) {
        b.nRoomCount = decimalText(t["RoomCount"]);
    }
    const Json::Value& begin = t["BeginNumber"];
    if (begin.type() == Json::arrayValue) {
        // The record has room for 128 numbers: an array of 200 gives a count of 128 and the rest
        // is dropped. The loop runs on the clamped count, not on the array's size.
        b.nBeginNumberCount = clampCount(begin.size(), 128);
        for (int i = 0; i < b.nBeginNumberCount; ++i) {
            readText(begin[static_cast<Json::ArrayIndex>(i)], b.szBeginNumber[i]);
        }
    }
    if (!t["TotalBuildingNumber"].isNull()) {
        b.nTotalBuildingNumber = decimalText(t["TotalBuildingNumber"]);
    }
    if (!t["BuildingPerUintNumber"].isNull()) {
        b.nBuildingPerUintNumber = decimalText(t["BuildingPerUintNumber"]);
    }
}

// The group count is that of the groups read, at most 32: the device's
// array size beside the record's 32 groups had a caller's loop run past the
// end of the record.
void readNoAnswerForward(const Json::Value& t, tagCFG_VT_NOANSWER_FORWARD_SET& f)
{
    boolIf(t["Enable"], f.bEnable);
    const Json::Value& groups = t["Groups"];
    if (groups.type() == Json::arrayValue) {
        f.nGroupCount = clampCount(groups.size(), 32);
        for (int i = 0; i < f.nGroupCount; ++i) {
            const Json::Value& g = groups[static_cast<Json::ArrayIndex>(i)];
            // A null group still takes its place in nGroupCount. Its slot keeps its former
            // content, and later groups keep the same index in the record as in the array.
            if (!g.isNull()) {
                readForwardGroup(g, f.stuGroups[i]);
            }
        }
    }
}

// Merges like readBuildingNumbers, leaving the fields of absent members alone. The member names,
// "VTOLongNumbrPrefix" included, are repeated letter for letter in writeVtoCallNumbers and must
// stay the same in both.
void readVtoCallNumbers(const Json::Value& t, tagCFG_VTO_CALL_NUMBERING& c)
{
    boolIf(t["AreaEnable"], c.bAreaEnable);
    readTextIf(t["AreaNumber"], c.szAreaNumber);
    boolIf(t["MiddleNumberCallEnable"], c.bMiddleNumberCallEnable);
    readTextIf(t["VTHMiddleNumberPrefix"], c.szVTHMiddleNumberPrefix);
    readTextIf(t["VTHLongNumberPrefix"], c.szVTHLongNumberPrefix);
    readTextIf(t["VTOShortNumber"], c.szVTOShortNumber);
    readTextIf(t["VTOMiddleNumberPrefix"], c.szVTOMiddleNumberPrefix);
    readTextIf(t["VTOLongNumbrPrefix"], c.szVTOLongNumbrPrefix);
    readTextIf(t["VTSLongNumber"], c.szVTSLongNumber);
    readTextIf(t["VillaCallVTHNum"], c.szVillaCallVTHNum);
}

void readDialRule(const Json::Value& t, tagCFG_DIAL_RULE_SET& d)
{
    boolIf(t["BuildingModeEnable"], d.bBuildingModeEnable);
    boolIf(t["UnitModeEnable"], d.bUnitModeEnable);
    boolIf(t["ExtentionModeEnable"], d.bExtentionModeEnable);
    if (!t["Seperator"].isNull()) {
        // Only the first character counts: "-/" gives '-'. An empty text yields its terminating
        // zero, and a value that is not a text gives 0 as well, so 0 stands for no separator.
        d.chSeperator = t["Seperator"].isString() ? t["Seperator"].asCString()[0] : 0;
    }
}

void readCalledTime(const Json::Value& t, tagCFG_TIME_SECTION& section)
{
    // The temporary string lives until the call has ended, so the pointer stays valid for the
    // scan. An empty text leaves the section as it was, and a text that breaks off changes just
    // the fields before the break.
    GetTimeSection(t["CalledEnable"].asString().c_str(), section);
}

void readTalkPhoneSettings(const Json::Value& t, tagCFG_VIDEO_TALK_PHONE_SETTINGS& p)
{
    readText(t["RingFile"], p.szRingFile);
    p.nRingVolume = t["RingVolume"].asInt();
    p.nTalkVolume = t["TalkVolume"].asInt();
    // The size is set here because this overload of GetJsonTime fills the date and time fields
    // only.
    p.stuDisableRingStartTime.nStructSize = sizeof(tagCFG_NET_TIME);
    GetJsonTime(t["DisableRingStartTime"], p.stuDisableRingStartTime);
    p.stuDisableRingEndTime.nStructSize = sizeof(tagCFG_NET_TIME);
    GetJsonTime(t["DisableRingEndTime"], p.stuDisableRingEndTime);
    const Json::Value& limits = t["TimeLimit"];
    // Anything but an array counts as no limits. At most three are read; with two sent, the third
    // entry of stuTimeLimit is not written here.
    const int n = limits.type() == Json::arrayValue ? clampCount(limits.size(), 3) : 0;
    for (int i = 0; i < n; ++i) {
        const Json::Value& l = limits[static_cast<Json::ArrayIndex>(i)];
        p.stuTimeLimit[i].nMaxRingingTime = l["MaxRingingTime"].asInt();
        p.stuTimeLimit[i].nMaxConnectingTime = l["MaxConnectingTime"].asInt();
    }
    p.nMaxMonitorTime = t["MaxMonitorTime"].asInt();
    p.nMaxRecordTime = t["MaxRecordTime"].asInt();
    p.bSnapEnable = t["SnapEnable"].asBool() ? 1 : 0;
}

void writeBuildingNumbers(const tagCFG_BUILDING_NUMBERING& b, Json::Value& t)
{
    writeText(t["IssueNumber"], b.szIssueNumber);
    writeText(t["SectionNumber"], b.szSectionNumber);
    writeText(t["BuildingNumber"], b.szBuildingNumber);
    writeText(t["BuildingUnitNumber"], b.szBuildingUnitNumber);
    writeText(t["SectionUnitNumber"], b.szSectionUnitNumber);
    t["UnitFloorNumber"] = b.nUnitFloorNumber;
    t["FloorPerRoomNumber"] = b.nFloorPerRoomNumber;
    // The comparison makes the value a JSON boolean; assigning the field itself would write a
    // number.
    t["CreateRoom"] = b.bCreateRoom != 0;
    // A type other than 1 or 2 is left out rather than written as 0. A record that later reads
    // this table keeps its own emSystemType.
    if (b.emSystemType == 1 || b.emSystemType == 2) {
        t["SystemType"] = b.emSystemType;
    }
}

void writeBuildingExternal(const tagCFG_BUILDING_EXTERNAL_NUMBERING& b, Json::Value& t)
{
    // Counts go out as texts, 12 as "12", which is the form decimalText needs: it reads a plain
    // number as 0.
    t["FloorCount"] = decimalValue(b.nFloorCount);
    t["RoomCount"] = decimalValue(b.nRoomCount);
    const int n = clampCount(b.nBeginNumberCount, 128);
    for (int i = 0; i < n; ++i) {
        writeText(t["BeginNumber"][static_cast<Json::ArrayIndex>(i)], b.szBeginNumber[i]);
    }
    t["TotalBuildingNumber"] = decimalValue(b.nTotalBuildingNumber);
    t["BuildingPerUintNumber"] = decimalValue(b.nBuildingPerUintNumber);
}

// With a count of 0 no "Groups" member is made, so the table then holds "Enable" alone. The limit
// of 32 matches the reader's and keeps the loop inside stuGroups.
void writeNoAnswerForward(const tagCFG_VT_NOANSWER_FORWARD_SET& f, Json::Value& t)
{
    t["Enable"] = f.bEnable != 0;
    const int n = clampCount(f.nGroupCount, 32);
    for (int i = 0; i < n; ++i) {
        writeForwardGroup(f.stuGroups[i], t["Groups"][static_cast<Json::ArrayIndex>(i)]);
    }
}

void writeVtoCallNumbers(const tagCFG_VTO_CALL_NUMBERING& c, Json::Value& t)
{
    t["AreaEnable"] = c.bAreaEnable != 0;
    writeText(t["AreaNumber"], c.szAreaNumber);
    t["MiddleNumberCallEnable"] = c.bMiddleNumberCallEnable != 0;
    writeText(t["VTHMiddleNumberPrefix"], c.szVTHMiddleNumberPrefix);
    writeText(t["VTHLongNumberPrefix"], c.szVTHLongNumberPrefix);
    writeText(t["VTOShortNumber"], c.szVTOShortNumber);
    writeText(t["VTOMiddleNumberPrefix"], c.szVTOMiddleNumberPrefix);
    writeText(t["VTOLongNumbrPrefix"], c.szVTOLongNumbrPrefix);
    writeText(t["VTSLongNumber"], c.szVTSLongNumber);
    writeText(t["VillaCallVTHNum"], c.szVillaCallVTHNum);
}

void writeDialRule(const tagCFG_DIAL_RULE_SET& d, Json::Value& t)
{
    t["BuildingModeEnable"] = d.bBuildingModeEnable != 0;
    t["UnitModeEnable"] = d.bUnitModeEnable != 0;
    t["ExtentionModeEnable"] = d.bExtentionModeEnable != 0;
    // A zero separator becomes an empty text. Building a string from it directly would give one
    // character holding a zero byte instead. readDialRule turns the empty text back into 0.
    t["Seperator"] = d.chSeperator == 0 ? std::string() : std::string(1, d.chSeperator);
}

}  // namespace

// These lines tie an entry point's name to its record type and to the reader or writer above that
// takes this type; the three have to be changed together.
CONFIGSDK_OBJECT_ANSWER(Building_Parse, tagCFG_BUILDING_NUMBERING, Fails, readBuildingNumbers)

CONFIGSDK_OBJECT_PACKET(Building_Packet, tagCFG_BUILDING_NUMBERING, writeBuildingNumbers)

CONFIGSDK_OBJECT_ANSWER(BuildingExternal_Parse, tagCFG_BUILDING_EXTERNAL_NUMBERING, Fails, readBuildingExternal)

CONFIGSDK_OBJECT_PACKET(BuildingExternal_Packet, tagCFG_BUILDING_EXTERNAL_NUMBERING, writeBuildingExternal)

CONFIGSDK_OBJECT_ANSWER(VTNoAnswerForward_Parse, tagCFG_VT_NOANSWER_FORWARD_SET, Fails, readNoAnswerForward)

CONFIGSDK_OBJECT_PACKET(VTNoAnswerForward_Packet, tagCFG_VT_NOANSWER_FORWARD_SET, writeNoAnswerForward)

CONFIGSDK_OBJECT_ANSWER(VTOCall_Parse, tagCFG_VTO_CALL_NUMBERING, Fails, readVtoCallNumbers)

CONFIGSDK_OBJECT_PACKET(VTOCall_Packet, tagCFG_VTO_CALL_NUMBERING, writeVtoCallNumbers)

CONFIGSDK_OBJECT_ANSWER(DialRule_Parse, tagCFG_DIAL_RULE_SET, Fails, readDialRule)

CONFIGSDK_OBJECT_PACKET(DialRule_Packet, tagCFG_DIAL_RULE_SET, writeDialRule)

CONFIGSDK_OBJECT_ANSWER(VTS_Call_Info_Parse, tagCFG_TIME_SECTION, Succeeds, readCalledTime)

int VTS_Call_Info_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!packetArgs(in, inLength, out, outLength, sizeof(tagCFG_TIME_SECTION))) {
        return 0;
    }
    Json::Value t;
    // The whole section becomes one text: mask 1 from 8:00:00 to 18:30:00 is written as "1
    // 08:00:00-18:30:00".
    SetTimeSection(t["CalledEnable"], *static_cast<const tagCFG_TIME_SECTION*>(in));
    return writeKeep(t, out, outLength);
}

// The record is both input and output: the caller supplies the array in pstuDevList and its
// capacity in nMaxCount, and gets the entries and nRetCount back. Nothing is allocated here.
int Dev_List_Info_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_DEV_LIST_SET)) {
        return 0;
    }
    auto& s = *static_cast<tagCFG_DEV_LIST_SET*>(out);
    // At least one slot is required up front; the single-object case below relies on it when it
    // fills entry 0.
    if (s.pstuDevList == nullptr || s.nMaxCount == 0) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // No table is a success with length 0. nRetCount and the entries stay as the caller left them,
    // so the length is what tells this case from a filled list.
    if (t.isNull()) {
        setLength(returnedLength, 0);
        return 1;
    }
    if (t.type() == Json::arrayValue) {
        const uint32_t n = std::min<uint32_t>(t.size(), s.nMaxCount);
        // nRetCount takes the number of devices in the reply, not the number stored. With room for
        // 4 and 10 sent, four entries are filled and nRetCount is 10, so a loop over the list must
        // stop at the smaller of nRetCount and nMaxCount.
        s.nRetCount = t.size();
        for (uint32_t i = 0; i < n; ++i) {
            readDevice(t[i], s.pstuDevList[i]);
        }
    } else if (t.type() == Json::objectValue) {
        readDevice(t, s.pstuDevList[0]);
        s.nRetCount = 1;
    } else {
        return 1;
    }
    // The length covers the set record alone, not the entries behind its pointer.
    setLength(returnedLength, sizeof s);
    return 1;
}

int Dev_List_Info_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!packetArgs(in, inLength, out, outLength, sizeof(tagCFG_DEV_LIST_SET))) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_DEV_LIST_SET*>(in);
    if (s.pstuDevList == nullptr || s.nMaxCount == 0) {
        return 0;
    }
    Json::Value t(Json::arrayValue);
    // Here nMaxCount is the number of entries to send; nRetCount is not consulted. A caller that
    // passes on a list it has read must set nMaxCount to the entries that are really filled.
    for (uint32_t i = 0; i < s.nMaxCount; ++i) {
        writeDevice(s.pstuDevList[i], t[i]);
    }
    return writeKeep(t, out, outLength);
}

CONFIGSDK_OBJECT_ANSWER_RULE(Video_Talk_Phone_General_Parse, tagCFG_VIDEO_TALK_PHONE_SETTINGS,
                             (AnswerRule{.missing = Missing::Passes}), readTalkPhoneSettings)

int Video_Talk_Phone_General_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!packetArgs(in, inLength, out, outLength, sizeof(tagCFG_VIDEO_TALK_PHONE_SETTINGS))) {
        return 0;
    }
    const auto& p = *static_cast<const tagCFG_VIDEO_TALK_PHONE_SETTINGS*>(in);
    Json::Value t;
    writeText(t["RingFile"], p.szRingFile);
    t["RingVolume"] = p.nRingVolume;
    t["TalkVolume"] = p.nTalkVolume;
    SetJsonTime(t["DisableRingStartTime"], p.stuDisableRingStartTime);
    SetJsonTime(t["DisableRingEndTime"], p.stuDisableRingEndTime);
    // All three limits are written, as the record has no count of those in use. The time texts
    // above are built from the date and time fields only, without looking at nStructSize.
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        t["TimeLimit"][i]["MaxRingingTime"] = p.stuTimeLimit[i].nMaxRingingTime;
        t["TimeLimit"][i]["MaxConnectingTime"] = p.stuTimeLimit[i].nMaxConnectingTime;
    }
    t["MaxMonitorTime"] = p.nMaxMonitorTime;
    t["MaxRecordTime"] = p.nMaxRecordTime;
    t["SnapEnable"] = p.bSnapEnable != 0;
    return writeKeep(t, out, outLength);
}

int deserialize(const Json::Value& in, tagCFG_SHORTCUT_CALL& call)
{
    readText(in["CallNumber"], call.szCallNumber);
    // Set beforehand so that a name missing from the table ends as 0. The comparison is exact:
    // "Hospital" gives 3, "hospital" gives 0.
    call.emPositionType = 0;
    const std::string position = in["PositionType"].asString();
    for (int i = 0; i < 6; ++i) {
        if (position == kPositionTypes[i]) {
            call.emPositionType = i;
            break;
        }
    }
    return 1;
}

int serialize(const tagCFG_SHORTCUT_CALL& call, Json::Value& out)
{
    writeText(out["CallNumber"], call.szCallNumber);
    // The range test keeps the index inside kPositionTypes. A number such as 7 is written as an
    // empty text, the same as 0.
    out["PositionType"] =
        call.emPositionType >= 1 && call.emPositionType <= 5 ? kPositionTypes[call.emPositionType] : "";
    return 1;
}

// Fills the caller's array, which must be there beforehand with its capacity in nMaxNum. Unlike
// the device list, nRetNum is the number actually stored: with room for 5 and 8 sent, it is 5.
int deserialize(const Json::Value& in, tagCFG_SHORTCUT_CALL_INFO& info)
{
    if (info.pShortcutCallInfo == nullptr) {
        return 0;
    }
    info.nRetNum = static_cast<int32_t>(std::min<int64_t>(info.nMaxNum, detail::SizeOf(in)));
    for (int32_t i = 0; i < info.nRetNum; ++i) {
        deserialize(in[static_cast<Json::ArrayIndex>(i)], info.pShortcutCallInfo[i]);
    }
    return 1;
}

// Writes nRetNum entries, not nMaxNum, so a record filled by deserialize can be passed back
// unchanged. A count above the capacity is refused before an entry is touched.
int serialize(const tagCFG_SHORTCUT_CALL_INFO& info, Json::Value& out)
{
    if (info.pShortcutCallInfo == nullptr || info.nRetNum > info.nMaxNum) {
        return 0;
    }
    for (int32_t i = 0; i < info.nRetNum; ++i) {
        serialize(info.pShortcutCallInfo[i], out[static_cast<Json::ArrayIndex>(i)]);
    }
    return 1;
}

int ShortcutCall_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // The size passed along is that of the record shortcutParse casts to; the two must name the
    // same type.
    return CommonCfgParse_imp(text, out, outLength, returnedLength, shortcutParse, sizeof(tagCFG_SHORTCUT_CALL_INFO), 0,
                              false, false);
}

// A record the writer refuses (no entries, or more entries than the array
// holds) fails: the writer's refusal went unseen and the call reported
// success with a "null" table. A count of 0 writes that table.
int ShortcutCall_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || inLength < sizeof(tagCFG_SHORTCUT_CALL_INFO)) {
        return 0;
    }
    const auto& info = *static_cast<const tagCFG_SHORTCUT_CALL_INFO*>(in);
    // The same conditions as in serialize for this record; keep the two tests in step.
    if (info.pShortcutCallInfo == nullptr || info.nRetNum > info.nMaxNum) {
        return 0;
    }
    // The record's own size is passed instead of inLength, so a larger buffer from the caller is
    // still handled as exactly one record.
    return CommonCfgPacket_imp(in, sizeof(tagCFG_SHORTCUT_CALL_INFO), out, outLength, shortcutWrite,
                               sizeof(tagCFG_SHORTCUT_CALL_INFO), 0, false);
}

}  // namespace ConfigSdk

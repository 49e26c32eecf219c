// The frame of the event decoder (codes, actions, channels, event ids, the
// general information), the edge cases of the record families, and bodies
// that are malformed, mistyped or truncated.
#include "netsdk/requests/tests/EventTestUtil.h"

#include <malloc.h>

#include <cstddef>
#include <memory>

#include "netsdk/transport/platform/SdkTables.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
// Sanitizers replace the C library's allocator, so its own counters would not show the program's
// allocations. The __has_feature test is nested because a compiler without that macro could not
// parse it in the outer condition.
#define TALVO_SANITIZER_HEAP 1
#endif
#endif

using namespace eventtest;

namespace {

// The bytes the process holds on its heap: the sanitizer's allocator's
// count where one runs, else the C library's (mmapped blocks included).
std::size_t heapBytesInUse()
{
#ifdef TALVO_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// One entry decoded on its own; the record is released on destruction.
struct One {
    // The record points to memory owned by this object, so references from as() are valid only
    // while it lives. The default channel of -1 matches that of a listen request.
    explicit One(const std::string& json, int channel = -1)
    {
        entry = parse(json);
        result = NetSdkEvents::ParseEventInfo(entry, record, channel);
    }
    // The release needs the event code as well as the pointer. It also runs for entries that gave
    // no record, where pData is null.
    ~One() { NetSdkEvents::EventRecordFree(record.nCode, record.pData); }
    // Two copies would hold the same pData and release it twice.
    One(const One&) = delete;
    One& operator=(const One&) = delete;

    // Comparing nDataLen with the size of T catches a test that names the wrong record type for
    // its event code.
    template <typename T>
    const T& as() const
    {
        EXPECT_NE(record.pData, nullptr);
        EXPECT_EQ(record.nDataLen, sizeof(T));
        return *static_cast<const T*>(record.pData);
    }

    Value entry;
    // Zeroed before decoding, so a test can tell that an unknown code left the fields untouched.
    __EVENT_DATA record{};
    int result = 0;
};

// The data is pasted in as raw JSON, so the caller supplies the braces or brackets. "Index" is
// fixed at 1.
std::string entryOf(const std::string& code, const std::string& data, const std::string& action = "Pulse")
{
    return "{\"Code\":\"" + code + "\",\"Action\":\"" + action + "\",\"Index\":1,\"Data\":" + data + "}";
}

// Builds a run of rising numbers for the array limits: repeatedArray(3, 5) gives "[5,6,7]" and a
// count of 0 gives "[]".
std::string repeatedArray(int n, int first = 0)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + std::to_string(first + i);
    }
    return s + "]";
}

}  // namespace

TEST(EventDecoderTest, UnknownAndUndecodedCodesGiveNoRecord)
{
    // The code is absent, unknown, or a number instead of a name. In each case the record stays
    // entirely empty.
    for (const char* json : {R"({"Action":"Start","Data":{}})", R"({"Code":"NoSuchEvent","Data":{}})",
                             R"({"Code":17,"Data":{}})"}) {
        One one(json);
        EXPECT_EQ(one.result, 0) << json;
        EXPECT_EQ(one.record.nCode, 0);
        EXPECT_EQ(one.record.pData, nullptr);
        EXPECT_EQ(one.record.nDataLen, 0u);
    }
    // These names are known but have no record layout. The result is 0 and pData is null, yet the
    // event code and the event id are still filled in, so a caller must not take a non-zero nCode
    // as proof of a record.
    const std::pair<const char*, int> undecoded[] = {
        {"OverspeedEvent", 8480}, {"DriverCheckEvent", 8481},    {"EnclosureEvent", 8486}, {"DoorNotClosed", 12663},
        {"BreakIn", 12664},       {"RepeatEnter", 12665},        {"Duress", 12672},        {"DoorStatus", 12677},
        {"CIDEvent", 12680},      {"OpenDoorGroup", 12684},      {"Fingerprint", 12685},   {"BellStatus", 12689},
        {"DefenceStatusChange", 12690}, {"NodeActive", 12702},
    };
    for (const auto& [name, code] : undecoded) {
        One one(entryOf(name, R"({"EventID":5})"));
        EXPECT_EQ(one.result, 0) << name;
        EXPECT_EQ(one.record.nCode, code) << name;
        EXPECT_EQ(one.record.pData, nullptr) << name;
        EXPECT_EQ(one.record.bHasEventID, 1) << name;
        EXPECT_EQ(one.record.nEventID, 5) << name;
    }
}

TEST(EventDecoderTest, CodeNamesIgnoreCaseAndBothAudioNamesShareOneCode)
{
    One lower(entryOf("videomotion", "{}"));
    EXPECT_EQ(lower.record.nCode, 8591);
    EXPECT_EQ(lower.result, 1);
    // Two different names lead to the same code, so the name cannot be recovered from the code
    // alone.
    One a(entryOf("AudioAnomaly", "{}"));
    One b(entryOf("AudioAbnormalDetection", "{}"));
    EXPECT_EQ(a.record.nCode, 8568);
    EXPECT_EQ(b.record.nCode, 8568);
}

TEST(EventDecoderTest, ActionWordsIndexAndEventId)
{
    struct Row {
        const char* action;
        int code;  // action code stored by "RecordLoss"
    };
    // Start and Stop match in any letter case; Pulse, unknown words and an empty text all give 0.
    // Other records use their own action numbers, as the bank card and audio cases below show.
    const Row rows[] = {{"Start", 1}, {"start", 1}, {"STOP", 2}, {"Pulse", 0}, {"Begin", 0}, {"", 0}};
    for (const Row& r : rows) {
        One one(entryOf("RecordLoss", "{}", r.action));
        EXPECT_EQ(one.as<tagALARM_RECORDLOSS_INFO>().nAction, r.code) << r.action;
    }
    One noAction(R"({"Code":"RecordLoss","Index":2})");
    EXPECT_EQ(noAction.as<tagALARM_RECORDLOSS_INFO>().nAction, 0);

    // "Index" is stored as the channel without a range check: -3 stays -3, the text "12" reads as
    // 0, and 4294967295 wraps to -1 in 32 bits.
    One negative(R"({"Code":"RecordLoss","Index":-3,"Data":{}})");
    EXPECT_EQ(negative.as<tagALARM_RECORDLOSS_INFO>().nChannelID, -3);
    One text(R"({"Code":"RecordLoss","Index":"12","Data":{}})");
    EXPECT_EQ(text.as<tagALARM_RECORDLOSS_INFO>().nChannelID, 0);
    One big(R"({"Code":"RecordLoss","Index":4294967295,"Data":{}})");
    EXPECT_EQ(big.as<tagALARM_RECORDLOSS_INFO>().nChannelID, -1);

    One withId(entryOf("RecordLoss", R"({"EventID":17})"));
    EXPECT_EQ(withId.record.bHasEventID, 1);
    EXPECT_EQ(withId.record.nEventID, 17);
    // An absent id and an id of 0 both leave nEventID at 0; bHasEventID is what tells them apart.
    One withoutId(entryOf("RecordLoss", "{}"));
    EXPECT_EQ(withoutId.record.bHasEventID, 0);
    EXPECT_EQ(withoutId.record.nEventID, 0);
}

TEST(EventDecoderTest, EntryWithoutDataStillGivesTheRecordWithPresets)
{
    // With no "Data" at all the record is still allocated. Presets are not all zero: the status
    // defaults to 1 and the card type to -1, so clearing the memory alone would not be enough.
    One access(R"({"Code":"AccessControl","Action":"Pulse","Index":4})");
    ASSERT_EQ(access.result, 1);
    const auto& r = access.as<tagALARM_ACCESSCONTROL_INFO>();
    EXPECT_EQ(r.dwSize, 628u);
    EXPECT_EQ(r.nDoor, 4);
    EXPECT_EQ(r.bStatus, 1);      // missing "Status"
    EXPECT_EQ(r.emCardType, -1);  // missing "CardType"
    EXPECT_EQ(r.emOpenMethod, 0);
    EXPECT_STREQ(r.szCardNo, "");

    One analog(R"({"Code":"AnalogAlarm"})");
    EXPECT_EQ(analog.as<tagALARM_ANALOGALARM_EVENT_INFO>().nIsValid, -1);
    EXPECT_EQ(analog.as<tagALARM_ANALOGALARM_EVENT_INFO>().emStatus, -1);
}

TEST(EventDecoderTest, GeneralInformationAndUtcZero)
{
    // A time of 0 is a real time, the start of 1970, and must not be treated as absent.
    One zero(entryOf("Hangup", R"({"UTC":0})"));
    expectTime(zero.as<tagALARM_HANGUP_INFO>().stuTime, 1970, 1, 1, 0, 0, 0);

    // A name as long as the 128-byte field or longer is cut to 128 bytes,
    // its terminator in the first reserved byte; one a byte shorter fits
    // whole with its terminator.
    for (std::size_t length : {127u, 128u, 129u, 200u}) {
        SCOPED_TRACE(length);
        // 1714979289 is 2024-05-06 07:08:09 UTC; the milliseconds come from the separate "UTCMS"
        // member.
        Value data = parse(R"({"PTS":12.5,"UTC":1714979289,"UTCMS":999,"EventID":-4})");
        data["Name"] = std::string(length, 'n');
        EVENT_GENERAL_INFO info;
        // The fill byte exposes fields the parser does not write: the reserved bytes read as zero
        // only if it clears them.
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(NetSdkEvents::ParseGeneralInfo(data, info, 3), 0);
        EXPECT_EQ(info.nChannelID, 3);
        // A name of 128 bytes has no terminator inside the field, so the length is searched with a
        // bound instead of reading on as a C string.
        EXPECT_EQ(std::string(info.szName, strnlen(info.szName, sizeof info.szName)),
                  std::string(length < 128 ? length : 128, 'n'));
        EXPECT_TRUE(allZero(info.byReserved, sizeof info.byReserved));
        EXPECT_DOUBLE_EQ(info.PTS, 12.5);
        expectFixtureTime(info.UTC, 999);
        EXPECT_EQ(info.nEventID, -4);
    }

    // The listen request's own channel (-1) reaches the general information.
    One flow(entryOf("TrafficFlowInfo", R"({"Name":"x"})"));
    EXPECT_EQ(flow.as<tagALARM_TRAFFICFLOWINFO_INFO>().stuGeneral.nChannelID, -1);
}

TEST(EventDecoderTest, TextsAreBoundedAndTerminated)
{
    std::string longText(300, 'x');
    // Both 300-character texts are cut to 127 characters, which leaves the last byte of the field
    // for the terminator.
    One one(entryOf("LoginFailure", R"({"Name":")" + longText + R"(","Type":"Web","Address":")" + longText + "\"}"));
    const auto& r = one.as<tagALARM_LOGINFAILURE_INFO>();
    EXPECT_EQ(std::string(r.szName), std::string(127, 'x'));
    EXPECT_STREQ(r.szType, "Web");
    EXPECT_EQ(std::string(r.szAddr), std::string(127, 'x'));
    EXPECT_EQ(r.nError, 0);

    // Sixteen characters meet a sixteen-byte field, so the final F gives way to the terminator.
    One exact(entryOf("ParkingCard", R"({"Plate":"0123456789ABCDEF"})"));
    EXPECT_STREQ(exact.as<tagALARM_PARKINGCARD_INFO>().szPlate, "0123456789ABCDE");
}

// ---------------------------------------------------------------------------
// Vehicle family

TEST(EventDecoderTest, VehicleFamilyEdgeCases)
{
    // Ten ids are sent and eight kept, 5 to 12. The single nDevID repeats the first element, or
    // stays 0 when there is none.
    One coil(entryOf("CoilFault", R"({"DevID":[5,6,7,8,9,10,11,12,13,14]})"));
    const auto& c = coil.as<__ALARM_WINGDING_INFO>();
    EXPECT_EQ(c.nDevIDCount, 8u);
    EXPECT_EQ(c.nDevIDs[0], 5u);
    EXPECT_EQ(c.nDevIDs[7], 12u);
    EXPECT_EQ(c.nDevID, 5u);
    One coilNone(entryOf("CoilFault", "{}"));
    EXPECT_EQ(coilNone.as<__ALARM_WINGDING_INFO>().nDevIDCount, 0u);
    EXPECT_EQ(coilNone.as<__ALARM_WINGDING_INFO>().nDevID, 0u);

    std::string tyres = "[";
    // 130 tyres are cut to 128, so index 127 holds tyre number 127 and the last two are dropped.
    for (int i = 0; i < 130; ++i) {
        tyres += std::string(i ? "," : "") + R"({"TyreNum":)" + std::to_string(i) + "}";
    }
    tyres += "]";
    One many(entryOf("TyreInfoEvent", R"({"TyreInfo":)" + tyres + "}"));
    EXPECT_EQ(many.as<tagEVENT_TYRE_INFO>().nTyreCount, 128u);
    EXPECT_EQ(many.as<tagEVENT_TYRE_INFO>().pTyres[127].nTyreNum, 127u);
    // The inner array has its own limit: of the sensor ids 1 to 25, the first 20 are kept, which
    // puts 20 at index 19.
    One sensors(entryOf("TyreInfoEvent", R"({"TyreInfo":[{"SensorID":)" + repeatedArray(25, 1) +
                                             R"(,"AlarmFlag":"none"}]})"));
    EXPECT_EQ(sensors.as<tagEVENT_TYRE_INFO>().pTyres[0].nSensorIDCount, 20);
    EXPECT_EQ(sensors.as<tagEVENT_TYRE_INFO>().pTyres[0].nSensorIDs[19], 20);
    EXPECT_EQ(sensors.as<tagEVENT_TYRE_INFO>().pTyres[0].nAlarmFlag, 0);
    // An object where an array is expected counts as no tyres, and the pointer stays null with the
    // count.
    One noTyres(entryOf("TyreInfoEvent", R"({"TyreInfo":{"TyreNum":1}})"));
    EXPECT_EQ(noTyres.as<tagEVENT_TYRE_INFO>().nTyreCount, 0u);
    EXPECT_EQ(noTyres.as<tagEVENT_TYRE_INFO>().pTyres, nullptr);

    // A type may be a single text as well as a list. The two details are combined into one mask, 9
    // = 8 + 1.
    One single(entryOf("EnclosureAlarm", R"({"AlarmType":"ForbidDrive","AlarmDetail":["DriveIn","SpeedClear"]})"));
    EXPECT_EQ(single.as<tagALARM_ENCLOSUREALARM_INFO>().dwAlarmType, 4);
    EXPECT_EQ(single.as<tagALARM_ENCLOSUREALARM_INFO>().dwAlarmDetail, 9);
    // Although 4 is a valid result for this field, the number 4 is not accepted as input; only the
    // words are translated.
    One wrongType(entryOf("EnclosureAlarm", R"({"AlarmType":4,"State":{"x":1}})"));
    EXPECT_EQ(wrongType.as<tagALARM_ENCLOSUREALARM_INFO>().dwAlarmType, 0);
    EXPECT_EQ(wrongType.as<tagALARM_ENCLOSUREALARM_INFO>().emState, 0);

    // An absent status gives 0, which differs from the 2 given for "on".
    One accMissing(entryOf("VehicleACC", "{}"));
    EXPECT_EQ(accMissing.as<tagALARM_VEHICLEACC_INFO>().nACCStatus, 0);
    One accLower(entryOf("VehicleACC", R"({"Status":"on"})"));
    EXPECT_EQ(accLower.as<tagALARM_VEHICLEACC_INFO>().nACCStatus, 2);

    // Unlike most words here, this one is matched with its letter case: "signin" gives 0 and
    // "Signin" gives 1.
    One police(entryOf("PoliceCheck", R"({"Type":"signin"})"));
    EXPECT_EQ(police.as<tagALARM_POLICE_CHECK_INFO>().emType, 0);
    One policeIn(entryOf("PoliceCheck", R"({"Type":"Signin"})"));
    EXPECT_EQ(policeIn.as<tagALARM_POLICE_CHECK_INFO>().emType, 1);

    // This record has its own action numbers: Start gives -1 here, where RecordLoss stores 1, and
    // an entry without "Action" gives 2.
    One carStart(entryOf("TrafficSuspiciousCar", "{}", "Start"));
    EXPECT_EQ(carStart.as<tagALARM_TRAFFICSUSPICIOUSCAR_INFO>().nAction, -1);
    One carNone(R"({"Code":"TrafficSuspiciousCar","Data":{"CommInfo":{"Drivers":[]}}})");
    EXPECT_EQ(carNone.as<tagALARM_TRAFFICSUSPICIOUSCAR_INFO>().nAction, 2);
    EXPECT_EQ(carNone.as<tagALARM_TRAFFICSUSPICIOUSCAR_INFO>().stuCommInfo.nDriversNum, 0);
    EXPECT_EQ(carNone.as<tagALARM_TRAFFICSUSPICIOUSCAR_INFO>().stuCommInfo.pstDriversInfo, nullptr);

    // An out-of-range number and a number written as text both fall back to 0, so a numeric field
    // takes neither on trust.
    One finace7(entryOf("FinaceScheme", R"({"BusinessSeverType":7})"));
    EXPECT_EQ(finace7.as<tagALARM_FINACESCHEME_INFO>().emBusinessSeverType, 0);
    One finaceText(entryOf("FinaceScheme", R"({"BusinessSeverType":"4","ProductName":5})"));
    EXPECT_EQ(finaceText.as<tagALARM_FINACESCHEME_INFO>().emBusinessSeverType, 0);
    EXPECT_STREQ(finaceText.as<tagALARM_FINACESCHEME_INFO>().szProductName, "");

    // The "Action" inside "Data" is read here, not the entry's own, which entryOf sets to Pulse. A
    // number in its place gives 0.
    One confirmNo(entryOf("MissionConfirm", R"({"Action":"NO"})"));
    EXPECT_EQ(confirmNo.as<tagALARM_MISSIONCONFIRM_INFO>().emConfirmType, 2);
    One confirmNumber(entryOf("MissionConfirm", R"({"Action":1})"));
    EXPECT_EQ(confirmNumber.as<tagALARM_MISSIONCONFIRM_INFO>().emConfirmType, 0);
}

TEST(EventDecoderTest, AuxiliaryAndBusDecoders)
{
    // The fallback differs by parser: an unknown detector state or a null text gives -1, while an
    // unknown work mode gives 0.
    EXPECT_EQ(NetSdkEvents::ParseCarDetectorState("LoopOffLine"), 2);
    EXPECT_EQ(NetSdkEvents::ParseCarDetectorState("online"), -1);
    EXPECT_EQ(NetSdkEvents::ParseAuxiliaryState(nullptr), -1);
    EXPECT_EQ(NetSdkEvents::ParseICCardStatus("NoCard"), 1);
    EXPECT_EQ(NetSdkEvents::ParseAuxiliaryWorkMode("Offline"), 1);
    EXPECT_EQ(NetSdkEvents::ParseAuxiliaryWorkMode("Standby"), 0);
    // Bus words are matched without regard to case, and a number is refused even when it equals a
    // valid code, as 16 does.
    EXPECT_EQ(NetSdkEvents::ParseBusAlarmType(Value("uploadgoods")), 16);
    EXPECT_EQ(NetSdkEvents::ParseBusAlarmType(Value(16)), 0);
    EXPECT_EQ(NetSdkEvents::ParseBusAlarmDetail(Value("DriveOut")), 2);
    EXPECT_EQ(NetSdkEvents::ParseBusState(Value("LEGAL")), 2);
}

// ---------------------------------------------------------------------------
// Alarm-host family

TEST(EventDecoderTest, AlarmHostFamilyEdgeCases)
{
    struct ModeRow {
        const char* data;
        int mode;
        int trigger;
    };
    // An unknown mode gives -1 but an absent one gives 0, the same value as Disarming. For the
    // trigger, an unknown word and an absent one both give 0.
    const ModeRow modes[] = {{R"({"Mode":"arming","TriggerMode":"keyboard"})", 1, 2},
                             {R"({"Mode":"Disarming","TriggerMode":"Net"})", 0, 1},
                             {R"({"Mode":"Sleep","TriggerMode":"Remote"})", -1, 0},
                             {"{}", 0, 0}};
    for (const ModeRow& row : modes) {
        One one(entryOf("ArmModeChange", row.data));
        EXPECT_EQ(one.as<tagALARM_ARMMODECHANGE_INFO>().bArm, row.mode) << row.data;
        EXPECT_EQ(one.as<tagALARM_ARMMODECHANGE_INFO>().emTriggerMode, row.trigger) << row.data;
    }
    // A trigger text that fills its 64-byte buffer matches nothing.
    One longTrigger(entryOf("BypassModeChange", R"({"TriggerMode":")" + std::string(70, 'N') + "\"}"));
    EXPECT_EQ(longTrigger.as<tagALARM_BYPASSMODECHANGE_INFO>().emTriggerMode, 0);
    EXPECT_EQ(NetSdkEvents::ParseTriggerMode(parse(R"({"TriggerMode":"remotecontrol"})")), 3);

    struct AccessRow {
        const char* data;
        uint8_t status;
        int cardType;
        int method;
    };
    // The method codes are not a plain shift: 0 becomes 1 and 2 becomes 3, but 8 becomes 10 and 9
    // becomes 11, then 11 becomes 12 and 13 becomes 14. Method 10 and -1 give 0. Card types 0, 3,
    // 5 and 255 pass unchanged, while 7 or an absent type gives -1. A status counts as 1 unless it
    // is zero or false.
    const AccessRow access[] = {
        {R"({})", 1, -1, 0},
        {R"({"Status":0,"CardType":7,"Method":10})", 0, -1, 0},
        {R"({"Status":3,"CardType":5,"Method":8})", 1, 5, 10},
        {R"({"Status":true,"CardType":0,"Method":0})", 1, 0, 1},
        {R"({"Status":false,"CardType":"1","Method":13})", 0, 0, 14},  // "1" reads as 0
        {R"({"CardType":3.0,"Method":2.0})", 1, 3, 3},
        {R"({"CardType":255,"Method":11})", 1, 255, 12},
        {R"({"Method":9})", 1, -1, 11},
        {R"({"Method":-1})", 1, -1, 0},
    };
    for (const AccessRow& row : access) {
        One one(entryOf("AccessControl", row.data));
        const auto& r = one.as<tagALARM_ACCESSCONTROL_INFO>();
        EXPECT_EQ(r.bStatus, row.status) << row.data;
        EXPECT_EQ(r.emCardType, row.cardType) << row.data;
        EXPECT_EQ(r.emOpenMethod, row.method) << row.data;
    }

    One upper(entryOf("AnalogAlarm", R"({"status":"UPPER2","IsValid":false})"));
    EXPECT_EQ(upper.as<tagALARM_ANALOGALARM_EVENT_INFO>().emStatus, 3);
    EXPECT_EQ(upper.as<tagALARM_ANALOGALARM_EVENT_INFO>().nIsValid, 0);
    // The two fields of one record have different markers for an unknown word: -1 for the status
    // and 255 for the sensor type.
    One odd(entryOf("AnalogPulse", R"({"status":"upper9","SenseMethod":"NoSuchSensor"})"));
    EXPECT_EQ(odd.as<tagALARM_ANALOGPULSE_INFO>().emStatus, -1);
    EXPECT_EQ(odd.as<tagALARM_ANALOGPULSE_INFO>().emSensorType, 255);
    // With a null record pointer the parsers return -1 instead of writing.
    EXPECT_EQ(NetSdkEvents::ParseAnalogAlarmEventInfo(Value(), nullptr), -1);
    EXPECT_EQ(NetSdkEvents::ParseAnalogPulseEventInfo(Value(), nullptr), -1);
    EXPECT_EQ(NetSdkEvents::ParseSubSystemStateChangeInfo(Value(), nullptr), -1);

    // 70 ids are cut to 64. The ids count up from 0, so the last one kept equals its own index,
    // 63; the module addresses below stop at 256 in the same way.
    One guards(entryOf("GuardDetect", R"({"ID":)" + repeatedArray(70) + "}"));
    EXPECT_EQ(guards.as<tagALARM_GUARDDETECT_INFO>().nIDCount, 64);
    EXPECT_EQ(guards.as<tagALARM_GUARDDETECT_INFO>().anID[63], 63);
    One guardNumber(entryOf("GuardInfoUpdate", R"({"ID":5})"));
    EXPECT_EQ(guardNumber.as<tagALARM_GUARDINFOUPDATE_INFO>().nIDCount, 0);
    One modules(entryOf("ModuleLost", R"({"Addr":)" + repeatedArray(300) + "}"));
    EXPECT_EQ(modules.as<tagALARM_MODULELOST_INFO>().nAddr, 256);
    EXPECT_EQ(modules.as<tagALARM_MODULELOST_INFO>().anAddr[255], 255);

    // A number is stored as it is, an absent result gives 2, and a boolean or text gives 0. So
    // true and 1 do not mean the same here.
    const std::pair<const char*, int> results[] = {
        {R"({"Result":true})", 0}, {R"({"Result":1})", 1}, {"{}", 2}, {R"({"Result":"1"})", 0}};
    for (const auto& [data, expected] : results) {
        One one(entryOf("AccessControlCardOperate", data));
        EXPECT_EQ(one.as<tagALARM_ACCESSCONTROLCARDOPERATE_INFO>().nResult, expected) << data;
    }

    One power(entryOf("PowerFault", R"({"PowerType":"Solar","Fault":"Short"})"));
    EXPECT_EQ(power.as<tagALARM_POWERFAULT_INFO>().emPowerType, 0);
    EXPECT_EQ(power.as<tagALARM_POWERFAULT_INFO>().emPowerFaultEvent, 0);

    // Start gives 0 and Pulse gives -1, so 0 is a real action in this record and not the mark of
    // an unknown one.
    One bankPulse(entryOf("BankCardInsert", "{}", "Pulse"));
    EXPECT_EQ(bankPulse.as<tagALARM_BANKCARDINSERT_INFO>().nAction, -1);
    One bankStart(entryOf("BankCardInsert", "{}", "Start"));
    EXPECT_EQ(bankStart.as<tagALARM_BANKCARDINSERT_INFO>().nAction, 0);

    One caller(entryOf("Invite", R"({"Caller":"Device"})"));
    EXPECT_EQ(caller.as<tagALARM_TALKING_INVITE_INFO>().emCaller, 0);
}

// ---------------------------------------------------------------------------
// Video family

TEST(EventDecoderTest, VideoFamilyEdgeCases)
{
    // The direction is matched with its letter case, so "any" falls back to 0.
    One any(entryOf("CrossLineDetection", R"({"Direction":"Any"})"));
    EXPECT_EQ(any.as<tagALARM_CROSSLINEDETECTION_INFO>().emDirection, 3);
    One anyLower(entryOf("CrossLineDetection", R"({"Direction":"any"})"));
    EXPECT_EQ(anyLower.as<tagALARM_CROSSLINEDETECTION_INFO>().emDirection, 0);

    // The words must match as the decoder spells them: "Cover " with its trailing blank gives 1
    // and "Cover" gives 0, and "Filckering" gives 12 where "Flickering" gives 0. Tidying these
    // spellings would change the results.
    const std::pair<const char*, int> abnormal[] = {
        {"Cover", 0}, {"Cover ", 1}, {"frozen", 2}, {"Filckering", 12}, {"Flickering", 0}, {"overexposure", 15}};
    for (const auto& [type, expected] : abnormal) {
        Value entry = parse(entryOf("VideoAbnormalDetection", "{}"));
        entry["Data"]["Type"] = type;
        __EVENT_DATA record{};
        // Stops the test before the cast below could follow a null pointer.
        ASSERT_EQ(NetSdkEvents::ParseEventInfo(entry, record), 1);
        EXPECT_EQ(static_cast<tagALARM_VIDEOABNORMAL_DETECTION_INFO*>(record.pData)->emType, expected) << type;
        // This loop decodes without the One helper, so it has to release each record itself.
        NetSdkEvents::EventRecordFree(record.nCode, record.pData);
    }

    // The status text is stored backwards from the end of the array: the first character goes to
    // byte 7, the second to byte 6. "11" therefore sets the last two bytes, and of "123456789" the
    // ninth character is dropped.
    One two(entryOf("UPSInfoReport", R"({"CommPortInfo":{"UPSInfo":{"Status":"11"}}})"));
    const uint8_t twoBytes[8] = {0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(std::memcmp(two.as<tagALARM_COMM_PORT_EVENT_INFO>().stuUPSInfo.byStatus, twoBytes, 8), 0);
    One nine(entryOf("UPSInfoReport", R"({"CommPortInfo":{"UPSInfo":{"Status":"123456789"}}})"));
    const uint8_t nineBytes[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(nine.as<tagALARM_COMM_PORT_EVENT_INFO>().stuUPSInfo.byStatus, nineBytes, 8), 0);
    // Without the port information the nested block stays zero, its size field included, so a size
    // of 0 tells a reader that it was not filled.
    One noPort(entryOf("UPSInfoReport", "{}"));
    EXPECT_EQ(noPort.as<tagALARM_COMM_PORT_EVENT_INFO>().stuUPSInfo.dwSize, 0u);
    EXPECT_TRUE(allZero(&noPort.as<tagALARM_COMM_PORT_EVENT_INFO>().stuUPSInfo, sizeof(tagNET_UPS_INFO)));
    // Here the caller's structure has a size field of 0; the parse returns 0 and leaves that field
    // as it was.
    tagALARM_COMM_PORT_EVENT_INFO unsized{};
    EXPECT_EQ(NetSdkEvents::ParseCommPortInfo(parse(R"({"UPSInfo":{"Temp":3}})"), &unsized), 0);
    EXPECT_EQ(unsized.stuUPSInfo.dwSize, 0u);

    // 40 channels are cut to 32, and the unlisted protocol "pos" gives 0, which is distinct from
    // the 1 for an explicit "NONE".
    One pos(entryOf("POSManage", R"({"LinkChannel":)" + repeatedArray(40) + R"(,"Protocol":"pos"})"));
    EXPECT_EQ(pos.as<tagALARM_POSMANAGE_INFO>().nLinkChannelNum, 32);
    EXPECT_EQ(pos.as<tagALARM_POSMANAGE_INFO>().nLinkChannel[31], 31);
    EXPECT_EQ(pos.as<tagALARM_POSMANAGE_INFO>().emProtocol, 0);
    One posNone(entryOf("POSManage", R"({"LinkChannel":[],"Protocol":"NONE","Type":"Add"})"));
    EXPECT_EQ(posNone.as<tagALARM_POSMANAGE_INFO>().nLinkChannelNum, 0);
    EXPECT_EQ(posNone.as<tagALARM_POSMANAGE_INFO>().emProtocol, 1);

    One plug(entryOf("HotPlug", R"({"Action":"remove"})"));
    EXPECT_EQ(plug.as<tagALARM_HOTPLUG_INFO>().emHotPlugAction, 0);

    // A fraction is cut towards zero, so -12.9 gives -12 and not -13; a number written as text
    // reads as 0.
    One negative(entryOf("StorageLowSpace", R"({"Total":-12.9,"Free":"5"})"));
    EXPECT_EQ(negative.as<tagALARM_STORAGELOWSPACE_INFO>().nTotalSpace, -12);
    EXPECT_EQ(negative.as<tagALARM_STORAGELOWSPACE_INFO>().nFreeSpace, 0);

    // In this record Pulse is 0 and Stop is 1, unlike RecordLoss, where Stop is 2.
    One pulse(entryOf("AudioAnomaly", "{}", "Pulse"));
    EXPECT_EQ(pulse.as<tagALARM_AUDIOANOMALY_INFO>().nAction, 0);
    One stop(entryOf("AudioAnomaly", "{}", "Stop"));
    EXPECT_EQ(stop.as<tagALARM_AUDIOANOMALY_INFO>().nAction, 1);

    One staticLower(entryOf("VideoStatic", R"({"Mode":"INDOOR"})", "Stop"));
    EXPECT_EQ(staticLower.as<tagALARM_VIDEOSTATIC_INFO>().emSceneMode, 1);
    EXPECT_EQ(staticLower.as<tagALARM_VIDEOSTATIC_INFO>().nAction, 1);

    One storage(entryOf("StorageFailure", R"({"Error":"raidfailed"})"));
    EXPECT_EQ(storage.as<tagALARM_STORAGEFAILURE_INFO>().emError, 0);

    // Only the members that are present change the header of the records
    // that read it from "Data".
    One motion(entryOf("VideoMotion", R"({"UTCMS":7})"));
    const auto& m = motion.as<tagALARM_MOTIONDETECT_INFO>();
    EXPECT_EQ(m.UTC.dwYear, 0u);
    EXPECT_EQ(m.UTC.dwMillisecond, 7u);
    EXPECT_EQ(m.nEventID, 0);

    // Three numbers are too few for a box of four, and the right edge stays 0 instead of taking
    // the third.
    One fire(entryOf("FireWarning", R"({"BoundingBox":[1,2,3]})", "Pulse"));
    EXPECT_EQ(fire.as<tagALARM_FIREWARNING_INFO>().nAction, -1);
    EXPECT_EQ(fire.as<tagALARM_FIREWARNING_INFO>().stuBoundingBox.right, 0);
}

// ---------------------------------------------------------------------------
// Malformed bodies

TEST(EventDecoderTest, MistypedMembersNeverCrashAndKeepPresets)
{
    // Every decoded code, with "Data" of each wrong shape and with every key a
    // record reads given a value of the wrong type.
    const char* shapes[] = {"null", "[]", "[1,2]", "\"text\"", "42", "true", "{}",
                            R"({"GPS":"x","Name":[1],"TyreInfo":"x","Vehicle":5,"CarInfo":[],"CommInfo":{"Drivers":"x"},
                                "CommPortInfo":{"UPSInfo":[1]},"ID":{"a":1},"Addr":"1","LinkChannel":{"a":1},
                                "UTC":"yesterday","time":"x","Time":[2024],"Count":{"Normal":"x"},"Status":[],
                                "AlarmType":{"a":1},"Type":7,"Direction":[],"Mode":{},"Action":[],"Index":"x",
                                "Coordinate":[1],"BoundingBox":"x","Total":"big","Current":{},"Decibel":"x",
                                "EventID":"x","PTS":"x","Event":5,"StoragePoint":{},"File":1,"TriggerMode":[]})"};
    // The codes come from the decoder's own table, so an event added there is covered without
    // touching this test, provided EventCodeToStr knows its name.
    for (int i = 0; i < NetSdkEvents::DecodedEventCount(); ++i) {
        int code = NetSdkEvents::DecodedEventCode(i);
        char name[128];
        EventCodeToStr(static_cast<unsigned>(code), name, sizeof name);
        for (const char* shape : shapes) {
            // "Action" and "Index" are mistyped too, so the frame of the entry is tested together
            // with its data.
            std::string json = std::string(R"({"Code":")") + name + R"(","Action":{},"Index":[],"Data":)" + shape + "}";
            One one(json);
            // Wrong types do not make decoding fail: a full-length record is still delivered,
            // holding the presets.
            EXPECT_EQ(one.result, 1) << json;
            EXPECT_EQ(one.record.nCode, code);
            EXPECT_EQ(one.record.nDataLen, NetSdkEvents::EventRecordLength(code));
        }
    }
}

TEST(EventDecoderTest, MalformedAndTruncatedNotifications)
{
    std::string full = fixtureText("video.json");
    // The loop below needs a real text: for an empty one, size() - 3 would wrap round to a huge
    // number.
    ASSERT_FALSE(full.empty());
    // Every truncation of a real notification is refused or decoded, never
    // read past its end.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), full.size() / 4, full.size() / 2, full.size() - 3}) {
        CReqListenEvent request;
        request.m_requestKind = LISTEN_KIND_EVENT_ATTACH;
        std::string part = full.substr(0, cut);
        EXPECT_EQ(request.Deserialize(part.c_str(), static_cast<int>(part.size())), 0) << cut;
        EXPECT_TRUE(request.TakeEvents().empty());
    }
    // The list works inwards: no text, no JSON, no "params", a wrong or empty "eventList", entries
    // that cannot be decoded, and finally a wrong or absent method. Each gives 0 and leaves
    // nothing to take.
    const char* bad[] = {
        nullptr,
        "",
        "not json",
        R"({"method":"client.notifyEventStream"})",
        R"({"method":"client.notifyEventStream","params":{"eventList":{}}})",
        R"({"method":"client.notifyEventStream","params":{"eventList":[]}})",
        R"({"method":"client.notifyEventStream","params":{"eventList":[1,"x",null,[],{"Code":"NoSuch"}]}})",
        R"({"method":"client.notifySomethingElse","params":{"eventList":[{"Code":"VideoMotion"}]}})",
        R"({"params":{"eventList":[{"Code":"VideoMotion"}]}})",
        R"({"result":false,"method":"client.notifyEventStream"})",
    };
    for (const char* text : bad) {
        CReqListenEvent request;
        request.m_requestKind = LISTEN_KIND_EVENT_ATTACH;
        // strlen must not be called on a null pointer, so the null case passes a length of 0.
        EXPECT_EQ(request.Deserialize(text, text ? static_cast<int>(std::strlen(text)) : 0), 0)
            << (text ? text : "(null)");
        EXPECT_TRUE(request.TakeEvents().empty());
    }
    // Bad entries beside good ones are skipped; the good ones stay in order.
    CReqListenEvent request;
    request.m_requestKind = LISTEN_KIND_EVENT_ATTACH;
    // The method name matches in any letter case. Of the four entries, the number 7 and the
    // unknown code are skipped, which leaves VideoMotion and Hangup.
    const char* mixed =
        R"({"method":"CLIENT.NOTIFYEVENTSTREAM","params":{"eventList":[7,{"Code":"VideoMotion","Action":"Start"},
           {"Code":"Unknown"},{"Code":"Hangup","Data":{"UTC":1714979289}}]}})";
    // The return value is 1 although two events were decoded: it signals success and is not a
    // count.
    EXPECT_EQ(request.Deserialize(mixed, static_cast<int>(std::strlen(mixed))), 1);
    EXPECT_EQ(request.GetRespondTpye(), 1);
    // Taking the events moves the duty of releasing them to the caller, in two steps: DelEventData
    // frees the record and clears pData, then delete frees the entry itself.
    std::list<__EVENT_DATA*> events = request.TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.front()->nCode, 8591);
    EXPECT_EQ(events.back()->nCode, 12681);
    for (__EVENT_DATA* e : events) {
        request.DelEventData(e);
        EXPECT_EQ(e->pData, nullptr);
        delete e;
    }
}

TEST(EventDecoderTest, RecordsLeftInTheRequestAreReleasedWithIt)
{
    // Decoded records that nobody takes out are freed by the request, tyre
    // arrays and object paths included: the heap is left as the decode
    // found it. (The first decode may set up what lives on; another thread
    // may allocate meanwhile, so a few rounds get the chance.)
    const std::string text = fixtureText("vehicle.json");
    std::size_t before = 0, held = 0, after = 0;
    // At least two rounds run, so that one-time allocations of the first are not counted as lost.
    // Further rounds, up to six, run only while the two readings differ.
    for (int round = 0; round < 6 && (round < 2 || after != before); ++round) {
        before = heapBytesInUse();
        auto request = std::make_unique<CReqListenEvent>();
        request->m_requestKind = LISTEN_KIND_EVENT_ATTACH;
        EXPECT_EQ(request->Deserialize(text.c_str(), static_cast<int>(text.size())), 1);
        held = heapBytesInUse();
        // The request has to be destroyed before the last reading, because its destructor is what
        // releases the records.
        request.reset();
        after = heapBytesInUse();
    }
    EXPECT_GT(held, before) << "the decoded records do not show on the heap";
    EXPECT_EQ(after, before) << "bytes left on the heap: " << static_cast<long long>(after - before);
    // Releasing a null record is allowed, so callers need no check of their own.
    NetSdkEvents::EventRecordFree(8576, nullptr);
}

TEST(EventDecoderTest, CommonInformationDriversAreBounded)
{
    std::string drivers = "[";
    for (int i = 0; i < 300; ++i) {
        drivers += std::string(i ? "," : "") + R"({"ObjectID":)" + std::to_string(i) + "}";
    }
    drivers += "]";
    tagEVENT_COMM_INFO info{};
    // 300 drivers are cut to 256. They are numbered from 0, so the last one kept has object id
    // 255.
    EXPECT_TRUE(NetSdkEvents::ParseCommInfo(parse(R"({"NTPCheckTime":"Failed","Drivers":)" + drivers + "}"), info));
    EXPECT_EQ(info.emNTPStatus, 3);
    // Stops here on a wrong count, because the next check reads the element at index 255.
    ASSERT_EQ(info.nDriversNum, 256);
    EXPECT_EQ(info.pstDriversInfo[255].stuBase.nObjectID, 255);
    // The driver array belongs to the caller after parsing. Its release also clears the pointer
    // and the count, so the structure does not keep a stale array.
    NetSdkEvents::DelCommInfo(info);
    EXPECT_EQ(info.pstDriversInfo, nullptr);
    EXPECT_EQ(info.nDriversNum, 0);

    tagEVENT_COMM_INFO other{};
    // 9 is a marker the parser does not produce here: an unknown word overwrites it with 0,
    // whereas an absent key leaves it alone.
    other.emNTPStatus = 9;
    EXPECT_TRUE(NetSdkEvents::ParseCommInfo(parse(R"({"NTPCheckTime":"Sometimes"})"), other));
    EXPECT_EQ(other.emNTPStatus, 0);
    other.emNTPStatus = 9;
    EXPECT_TRUE(NetSdkEvents::ParseCommInfo(parse("{}"), other));
    EXPECT_EQ(other.emNTPStatus, 9);  // missing key leaves it
}

TEST(EventDecoderTest, CommonEventInfoOfTheIntelligentVideoRecords)
{
    tagALARM_TAKENAWAY_DETECTION_INFO taken{};
    // Set beforehand to show that the parser writes only the members it finds, so callers must
    // initialise the record first.
    taken.nEventID = 9;
    EXPECT_TRUE(NetSdkEvents::ParseCommonEventInfo(parse(R"({"PTS":5.5,"UTC":1714979289,"UTCMS":3})"), &taken));
    EXPECT_DOUBLE_EQ(taken.PTS, 5.5);
    expectFixtureTime(taken.UTC, 3);
    EXPECT_EQ(taken.nEventID, 9);  // absent: kept
    tagALARM_POLICE_CHECK_INFO police{};
    EXPECT_TRUE(NetSdkEvents::ParseCommonEventInfo(parse(R"({"EventID":12})"), &police));
    EXPECT_EQ(police.nEventID, 12);
    EXPECT_EQ(police.UTC.dwYear, 0u);
    // The record type is spelled out because a null pointer gives the template nothing to deduce
    // it from; the call answers false instead of writing.
    EXPECT_FALSE(NetSdkEvents::ParseCommonEventInfo<tagALARM_MOTIONDETECT_INFO>(Value(), nullptr));
}

// One real-shaped notification per record family (fixtures/events/*.json),
// decoded through the listen request and compared field by field with what
// each event's "Data" says.
#include "netsdk/requests/tests/EventTestUtil.h"

#include <cmath>

#include "netsdk/transport/platform/SdkTables.h"

using namespace eventtest;

namespace {

// Gives a check its record back as a typed reference. The checks all share one signature with an
// untyped pointer, so the row's code is the only thing that ties the memory to a type. The cast
// tests nothing: if T is not the record decoded for that code, the fields are read at the wrong
// offsets and the failures look like decoding errors. Nothing is copied, so the reference is good
// only as long as the memory behind p.
template <typename T>
const T& rec(const void* p)
{
    return *static_cast<const T*>(p);
}

// ---------------------------------------------------------------------------
// Vehicle, transport and traffic

const Check kVehicle[] = {
    {8473,
     [](const void* p, const Value&) {
         const auto& r = rec<__ALARM_WINGDING_INFO>(p);
         EXPECT_EQ(r.nLane, 3u);
         EXPECT_EQ(r.nDevID, 5u);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.nState, 1);
         EXPECT_EQ(r.nChannelID, 2);
         // The count and the array are checked together. With three IDs the valid slots are 0 to
         // 2, so slot 2 holds the last ID (7) and slot 3, the first one past the count, must still
         // read zero. A reader has to stop at nDevIDCount.
         EXPECT_EQ(r.nDevIDCount, 3u);
         EXPECT_EQ(r.nDevIDs[0], 5u);
         EXPECT_EQ(r.nDevIDs[2], 7u);
         EXPECT_EQ(r.nDevIDs[3], 0u);
     }},
    {8513,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_CQDTINFO_INFO>(p);
         // The expected size is a literal, not sizeof. If the layout changed, sizeof would move
         // along with it and hide the change, while 56 makes the test fail. The same holds for the
         // other literal dwSize checks in these tables.
         EXPECT_EQ(r.dwSize, 56u);
         // The weights all differ, so two swapped fields cannot pass unnoticed. The total of 2000
         // is the goods weight 1200 plus the vehicle's own 800.
         EXPECT_EQ(r.nGoodsWeight, 1200u);
         EXPECT_EQ(r.nSelfWeight, 800u);
         EXPECT_EQ(r.nTotalWeight, 2000u);
         EXPECT_EQ(r.nStandardWeight, 1900u);
         EXPECT_EQ(r.nWeightScale, 5u);
         EXPECT_STREQ(r.szCardNo, "CQ-0042");
     }},
    {8514,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_CQDTALARM_INFO>(p);
         EXPECT_EQ(r.dwSize, 52u);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.nAlarmType, 2);
         EXPECT_EQ(r.nGoodsWeight, 1200u);
         EXPECT_EQ(r.nWeightScale, 5u);
         EXPECT_EQ(r.nMaxGoodsWeight, 1500u);
         EXPECT_EQ(r.nMinGoodsWeight, 100u);
         EXPECT_EQ(r.nAlarmWeight, 2100u);
         // A negative change must come through with its sign. If it were read as unsigned, -30
         // would turn into a value above four billion.
         EXPECT_EQ(r.nWeightChange, -30);
         EXPECT_EQ(r.nCheckTime, 12);
     }},
    {8515, [](const void* p, const Value& d) { expectGps(rec<_NET_GPS_STATUS_INFO>(p), d, false); }},
    {8551,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_VEHICLETURNOVER_INFO>(p);
         // The position is a nested object in these events, so the helper gets the "GPS" member.
         // The 8515 row passes the whole of Data instead, because there the record itself is the
         // GPS block.
         expectGps(r.stuGPS, d["GPS"], false);
         EXPECT_EQ(r.bEventAction, 1);
         // The reserved bytes must stay zero. A field written at a wrong offset or with too great
         // a width into this area shows up here, even when the named fields still compare equal.
         EXPECT_TRUE(allZero(r.byReserved, sizeof r.byReserved));
     }},
    {8552,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_VEHICLECOLLISION_INFO>(p);
         expectGps(r.stuGPS, d["GPS"], false);
         EXPECT_EQ(r.bEventAction, 2);
     }},
    {8553,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_VEHICLECONFIRMINFO_INFO>(p);
         EXPECT_EQ(r.dwSize, 928u);
         expectGps(r.stuGPS, d["GPS"], false);
         EXPECT_EQ(r.bEventAction, 1);
         EXPECT_STREQ(r.szInfo, "driver confirmed the load");
     }},
    {8560,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_VEHICLELARGEANGLE_INFO>(p);
         EXPECT_EQ(r.dwSize, 800u);
         expectGps(r.stuGPS, d["GPS"], false);
         EXPECT_EQ(r.bEventAction, 2);
         EXPECT_EQ(r.nChannelID, 4);
     }},
    {8576,
     [](const void* p, const Value&) {
         const auto& r = rec<tagEVENT_TYRE_INFO>(p);
         EXPECT_EQ(r.dwSize, 24u);
         EXPECT_EQ(r.nAction, 1);
         // The next two checks are fatal because the lines below follow pTyres and index entry 1.
         // With fewer than two entries or a null pointer, going on would read invalid memory. A
         // fatal check returns from this lambda only; it does not by itself leave the function
         // that called it.
         ASSERT_EQ(r.nTyreCount, 2u);
         ASSERT_NE(r.pTyres, nullptr);
         const tagNET_TYRE_ENTRY& t = r.pTyres[0];
         EXPECT_EQ(t.nReserved, 0);
         // The first tyre has two sensor IDs and the second, further down, has none, so the count
         // belongs to each entry and must not be carried over from the one before.
         EXPECT_EQ(t.nSensorIDCount, 2);
         EXPECT_EQ(t.nSensorIDs[0], 11);
         EXPECT_EQ(t.nSensorIDs[1], 12);
         EXPECT_EQ(t.nTyreNum, 1u);
         EXPECT_EQ(t.nTyrePlace, 2u);
         EXPECT_EQ(t.nAlarmFlag, 4);  // "highTemp": the comparison ignores case
         // The temperature of 88 is below its limit of 90, yet the alarm flag above is set. The
         // flag therefore follows the word in the event and is not worked out from these two
         // numbers.
         EXPECT_EQ(t.nTemp, 88);
         EXPECT_EQ(t.nTempLimit, 90);
         EXPECT_FLOAT_EQ(t.fPressure, 2.5f);
         EXPECT_FLOAT_EQ(t.fUpperLimit, 3.0f);
         EXPECT_FLOAT_EQ(t.fLowerLimit, 1.5f);
         EXPECT_FLOAT_EQ(t.fVoltage, 3.25f);
         // Reading the second entry also proves the spacing of the array: if the entries were
         // written at a different stride than the type has, tyre number 2 would not be found here.
         EXPECT_EQ(r.pTyres[1].nTyreNum, 2u);
         EXPECT_EQ(r.pTyres[1].nAlarmFlag, 7);  // a word not in the list
         EXPECT_EQ(r.pTyres[1].nSensorIDCount, 0);
     }},
    {8578,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_REGISTEROFF_INFO>(p);
         EXPECT_EQ(r.dwSize, 800u);
         expectGps(r.stuGPS, d["GPS"], false);
         EXPECT_EQ(r.bEventAction, 2);
     }},
    {12297,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_TRAFFICFLOWINFO_INFO>(p);
         // The record has two channel fields, one in the general block and one of its own. They
         // hold -1 and 6 here, so neither can be filled from the other, and code that needs the
         // channel must choose the right one.
         EXPECT_EQ(r.stuGeneral.nChannelID, -1);
         EXPECT_STREQ(r.stuGeneral.szName, "Lane rule 1");
         EXPECT_DOUBLE_EQ(r.stuGeneral.PTS, 4321.5);
         // The second argument belongs to this event's data and changes from row to row: 250 here,
         // 500 for 12721 and 120 for 8584. It must be changed together with the fixture.
         expectFixtureTime(r.stuGeneral.UTC, 250);
         EXPECT_EQ(r.stuGeneral.nEventID, 77);
         EXPECT_EQ(r.nChannelID, 6);
         EXPECT_EQ(r.bEventAction, 1);
         EXPECT_EQ(r.nLane, 2u);
         EXPECT_EQ(r.nCount, 15u);
         EXPECT_EQ(r.nSpeed, 48u);
         EXPECT_EQ(r.nOverPercent, 10u);
         EXPECT_EQ(r.nMetersUints, 1u);
     }},
    {12691,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_TICKETSTATISTIC_INFO>(p);
         EXPECT_EQ(r.dwSize, 848u);
         expectGps(r.stuGPS, d["GPS"], true);
         expectFixtureTime(r.stuTime);
         // The four counts and three prices are all different numbers, so a value that lands in a
         // neighbouring field fails the comparison.
         EXPECT_EQ(r.nNormalCount, 10);
         EXPECT_EQ(r.nDiscountCount, 3);
         EXPECT_EQ(r.nSubsidyCount, 2);
         EXPECT_EQ(r.nDriverCount, 1);
         EXPECT_EQ(r.nNormalPrice, 200);
         EXPECT_EQ(r.nDiscountPrice, 100);
         EXPECT_EQ(r.nSubsidyPrice, 50);
     }},
    {12696,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_MISSIONCONFIRM_INFO>(p);
         EXPECT_EQ(r.dwSize, 1568u);
         EXPECT_STREQ(r.szTitle, "Route 12");
         EXPECT_STREQ(r.szID, "M-77");
         EXPECT_STREQ(r.szComment, "deliver before noon");
         expectGps(r.stuGPS, d["GPS"], true);  // absent: untouched
         EXPECT_EQ(r.emConfirmType, 1);
     }},
    {12697,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_DEVICEMSGNOTIFY_INFO>(p);
         EXPECT_EQ(r.dwSize, 1048u);
         EXPECT_STREQ(r.szMsg, "door open while moving");
         expectGps(r.stuGPS, d["GPS"], true);
     }},
    {12698,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_VEHICLESTANDINGOVERTIME_INFO>(p);
         EXPECT_EQ(r.dwSize, 832u);
         expectGps(r.stuGPS, d["GPS"], true);
         // This record keeps its time in six plain integers and not in a time structure, so the
         // time helpers do not fit. The parts are 2024, 5, 6, 7, 8 and 9, all different, which
         // shows up any mix-up such as day and month.
         EXPECT_EQ(r.nYear, 2024);
         EXPECT_EQ(r.nMonth, 5);
         EXPECT_EQ(r.nDay, 6);
         EXPECT_EQ(r.nHour, 7);
         EXPECT_EQ(r.nMinute, 8);
         EXPECT_EQ(r.nSecond, 9);
     }},
    {12699,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_ENCLOSUREALARM_INFO>(p);
         EXPECT_EQ(r.dwSize, 856u);
         // Two names set one bit each in the same mask: 8 + 1 = 9. Users must test single bits
         // here, since comparing the whole value with one type would miss an event that carries
         // both.
         EXPECT_EQ(r.dwAlarmType, 9);   // LimitSpeed | LoadGoods
         EXPECT_EQ(r.dwAlarmDetail, 4); // Overspeed
         EXPECT_EQ(r.emState, 1);       // "illegal" in any case
         EXPECT_EQ(r.nDriverNo, 1234);
         EXPECT_EQ(r.nEnclosureID, 9);
         EXPECT_EQ(r.nLimitSpeed, 60);
         EXPECT_EQ(r.nCurrentSpeed, 72);
         // Only the first and the last of the time parts are compared in this row; the 12698 row
         // goes through all six for its own record.
         EXPECT_EQ(r.nYear, 2024);
         EXPECT_EQ(r.nSecond, 9);
         expectGps(r.stuGPS, d["GPS"], true);
     }},
    {12707,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_AUXILIARYDEVSTATE_INFO>(p);
         EXPECT_EQ(r.dwSize, 28u);
         // Each field here gets its own number from its own word. The -1 below is what a word that
         // does not match gives, unlike the tyre flag in 8576, where an unlisted word gives 7. The
         // fallback has to be known field by field.
         EXPECT_EQ(r.emCarDetector, 2);
         EXPECT_EQ(r.emLED, 1);
         EXPECT_EQ(r.emICDetectBoard, -1);  // "offline": exact comparison
         EXPECT_EQ(r.emICSenderBoard, 0);
         EXPECT_EQ(r.emICCardStatus, 3);
         EXPECT_EQ(r.emWorkMode, 2);
     }},
    {12708,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_PARKINGCARD_INFO>(p);
         EXPECT_EQ(r.dwSize, 28u);
         EXPECT_EQ(r.emType, 2);
         // 4000000000 is above 2147483647, the largest signed 32-bit value, so this passes only if
         // the number is kept unsigned all the way. A signed step in between could clamp it or
         // turn it negative.
         EXPECT_EQ(r.dwCardNo, 4000000000u);
         EXPECT_STREQ(r.szPlate, "ABC1234");
     }},
    {12710,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_VEHICLEACC_INFO>(p);
         EXPECT_EQ(r.dwSize, 808u);
         EXPECT_EQ(r.nACCStatus, 1);
         EXPECT_EQ(r.nAction, 1);
         expectGps(r.stuGPS, d["GPS"], false);
         EXPECT_EQ(r.nConstantElectricStatus, 2);
     }},
    {12711,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_TRAFFICSUSPICIOUSCAR_INFO>(p);
         EXPECT_EQ(r.dwSize, 3136u);
         // This is the one row that expects -1; the other nAction checks in these tables expect 0,
         // 1 or 2. Code that switches on nAction, or uses it as an index, must allow for it.
         EXPECT_EQ(r.nAction, -1);
         EXPECT_EQ(r.stuVehicle.nObjectID, 31);
         EXPECT_STREQ(r.stuVehicle.szObjectType, "Vehicle");
         EXPECT_STREQ(r.stuVehicle.szText, "ABC1234");
         // The cast gives the comparison a plain 64-bit temporary, so it does not depend on the
         // width of the coordinate type or on where the member lies in the packed record.
         EXPECT_EQ(static_cast<int64_t>(r.stuVehicle.BoundingBox.right), 110);
         const char* path = r.stuVehicle.stPicInfo.pszFilePath;  // packed record: copy first
         ASSERT_NE(path, nullptr);
         EXPECT_STREQ(path, "/mnt/sd/car.jpg");
         EXPECT_STREQ(r.stuCarInfo.szPlateNumber, "ABC1234");
         EXPECT_STREQ(r.stuCarInfo.szMasterOfCar, "J. Doe");
         EXPECT_EQ(r.stuCarInfo.emPlateColor, 2);
         EXPECT_EQ(r.stuCarInfo.emVehicleType, 3);
         expectTime(r.stuCarInfo.stuBeginTime, 2024, 1, 1, 0, 0, 0);
         EXPECT_EQ(r.stuCommInfo.emNTPStatus, 2);
         // The drivers are in a separate array reached through a pointer. Both the count and the
         // pointer must hold before element 1 is read, which is why these two checks stop the row
         // on failure.
         ASSERT_EQ(r.stuCommInfo.nDriversNum, 2);
         ASSERT_NE(r.stuCommInfo.pstDriversInfo, nullptr);
         // Each driver element carries its own dwSize, and it must be the size of the outer
         // element, not of the stuBase inside it. Checking the second element shows that the size
         // is set beyond the first and that the stride is right, since object 2 and its picture
         // path are found there.
         EXPECT_EQ(r.stuCommInfo.pstDriversInfo[1].dwSize, sizeof(tagQX_MSG_OBJECT_EX));
         EXPECT_EQ(r.stuCommInfo.pstDriversInfo[1].stuBase.nObjectID, 2);
         const char* driverPath = r.stuCommInfo.pstDriversInfo[1].stuBase.stPicInfo.pszFilePath;
         EXPECT_STREQ(driverPath, "/mnt/sd/driver2.jpg");
         // This path stays null, although the vehicle and the driver have one. Code that uses the
         // record must test each of these pointers by itself before following it.
         EXPECT_EQ(r.stuCommInfo.pszFilePath, nullptr);
         EXPECT_TRUE(allZero(r.byReserved, sizeof r.byReserved));
         (void)d;
     }},
    {12713,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_FINACESCHEME_INFO>(p);
         EXPECT_EQ(r.dwSize, 644u);
         EXPECT_EQ(r.nChannelID, 3);
         EXPECT_STREQ(r.szBusinessSeverID, "BS-9");
         EXPECT_EQ(r.emBusinessSeverType, 4);
         expectFixtureTime(r.stuFinaceSchemeTime);
         // The scheme runs from 07:00 to 08:00 and the recording from 07:01 to 07:59, so the four
         // times differ and lie within each other. A swapped start and end, or a scheme time
         // stored as a recording time, fails.
         expectTime(r.stuSchemeStartTime, 2024, 5, 6, 7, 0, 0);
         expectTime(r.stuSchemeEndTime, 2024, 5, 6, 8, 0, 0);
         EXPECT_STREQ(r.szProductName, "Fund A");
         EXPECT_STREQ(r.szCardNo, "6222");
         EXPECT_STREQ(r.szPersonID, "P-1");
         EXPECT_STREQ(r.szPersonName, "Ann");
         EXPECT_STREQ(r.szOrgNo, "ORG-3");
         EXPECT_STREQ(r.szStuffID, "S-8");
         expectTime(r.stuRecStartTime, 2024, 5, 6, 7, 1, 0);
         expectTime(r.stuRecEndTime, 2024, 5, 6, 7, 59, 0);
     }},
    {12716,
     [](const void* p, const Value& d) {
         // The sharp-turn, scram and acceleration rows each compare a position taken from the
         // event. The deceleration row further down covers the case where the event has none.
         EXPECT_EQ(rec<tagALARM_BUSSHARPTURN_INFO>(p).dwSize, 792u);
         expectGps(rec<tagALARM_BUSSHARPTURN_INFO>(p).stuGPS, d["GPS"], true);
     }},
    {12717, [](const void* p, const Value& d) { expectGps(rec<tagALARM_BUSSCRAM_INFO>(p).stuGPS, d["GPS"], true); }},
    {12718,
     [](const void* p, const Value& d) { expectGps(rec<tagALARM_BUSSHARPACCELERATE_INFO>(p).stuGPS, d["GPS"], true); }},
    {12719,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_BUSSHARPDECELERATE_INFO>(p);
         EXPECT_EQ(r.dwSize, 792u);
         // The whole block is compared byte by byte, padding included, so even a single default
         // value written into the position would fail. An all-zero block is how a user of this
         // record recognises that no position came with it.
         EXPECT_TRUE(allZero(&r.stuGPS, sizeof r.stuGPS));  // no "GPS": not read
     }},
    {12721,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_POLICE_CHECK_INFO>(p);
         EXPECT_EQ(r.dwSize, 1936u);
         EXPECT_EQ(r.nChannelID, 5);
         EXPECT_DOUBLE_EQ(r.PTS, 99.5);
         expectFixtureTime(r.UTC, 500);
         EXPECT_EQ(r.nEventID, 41);
         EXPECT_EQ(r.nAction, 2);
         EXPECT_STREQ(r.szID, "PC-1");
         EXPECT_STREQ(r.szName, "Officer K");
         EXPECT_EQ(r.emType, 2);
         expectGps(r.stuGPS, d["GPS"], true);
         EXPECT_STREQ(r.szComment, "routine check");
     }},
};

// ---------------------------------------------------------------------------
// Alarm host, access control, intercom and power

const Check kAlarmHost[] = {
    {8500,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_BATTERYLOWPOWER_INFO>(p);
         EXPECT_EQ(r.dwSize, 40u);
         EXPECT_EQ(r.nAction, 0);
         expectFixtureTime(r.stuTime);
     }},
    {8561,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_TALKING_INVITE_INFO>(p);
         EXPECT_EQ(r.dwSize, 100u);
         EXPECT_EQ(r.emCaller, 1);
         expectFixtureTime(r.stuTime);
         EXPECT_STREQ(r.szCallID, "call-0001");
         EXPECT_EQ(r.nLevel, 2);
     }},
    {8565,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ALARMLOCAL_INFO>(p);
         EXPECT_EQ(r.dwSize, 40u);
         EXPECT_EQ(r.nChannelID, 3);
         EXPECT_EQ(r.nAction, 1);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emSenseType, 3);
     }},
    {12658,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_POWERFAULT_INFO>(p);
         EXPECT_EQ(r.dwSize, 40u);
         EXPECT_EQ(r.emPowerType, 1);
         EXPECT_EQ(r.emPowerFaultEvent, 1);  // "Lost"
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.nAction, 0);
     }},
    {12659,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_CHASSISINTRUDED_INFO>(p);
         EXPECT_EQ(r.dwSize, 68u);
         EXPECT_EQ(r.nAction, 0);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.nChannelID, 1);
     }},
    {12660,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ALARMEXTENDED_INFO>(p);
         EXPECT_EQ(r.dwSize, 36u);
         EXPECT_EQ(r.nChannelID, 12);
         EXPECT_EQ(r.nAction, 1);
         expectFixtureTime(r.stuTime);
     }},
    {12661,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ARMMODECHANGE_INFO>(p);
         EXPECT_EQ(r.dwSize, 44u);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.bArm, 1);
         // Two enumerated fields lie around the ID and both are 2 in this event; the 12662 row has
         // 3 in both its mode and its trigger.
         EXPECT_EQ(r.emSceneMode, 2);
         EXPECT_EQ(r.dwID, 7u);
         EXPECT_EQ(r.emTriggerMode, 2);
     }},
    {12662,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_BYPASSMODECHANGE_INFO>(p);
         EXPECT_EQ(r.dwSize, 52u);
         EXPECT_EQ(r.nChannelID, 4);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emDefenceAreaType, 2);
         EXPECT_EQ(r.nIsExtended, 1);
         EXPECT_EQ(r.emMode, 3);
         EXPECT_EQ(r.dwID, 8u);
         EXPECT_EQ(r.emTriggerMode, 3);
     }},
    {12673,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ACCESSCONTROL_INFO>(p);
         EXPECT_EQ(r.dwSize, 628u);
         EXPECT_EQ(r.nDoor, 1);
         EXPECT_STREQ(r.szDoorName, "Front door");
         EXPECT_EQ(r.emEventType, 2);
         EXPECT_EQ(r.bStatus, 0);
         EXPECT_EQ(r.emCardType, 255);
         // The number in the event is translated, not copied: 8 comes in and 10 comes out. The
         // enumeration does not follow the device's own numbering, so a plain cast of "Method"
         // would give a wrong open method.
         EXPECT_EQ(r.emOpenMethod, 10);  // "Method" 8
         // The card number stays text with its prefix and is not converted to a number. In the
         // 12708 row the card number is an integer, so the two cannot be compared directly.
         EXPECT_STREQ(r.szCardNo, "0xA1B2C3");
         EXPECT_STREQ(r.szPwd, "");
         EXPECT_STREQ(r.szReaderID, "R-2");
         EXPECT_STREQ(r.szUserID, "U-17");
         EXPECT_STREQ(r.szSnapURL, "ftp://10.0.0.2/snap/1.jpg");
         EXPECT_EQ(r.nErrorCode, 16);
     }},
    {12674,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_EMERGENCY_INFO>(p);
         EXPECT_EQ(r.dwSize, 32u);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.dwID, 99u);
     }},
    {12675,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ALARMINPUTSOURCESIGNAL_INFO>(p);
         EXPECT_EQ(r.nChannelID, 6);
         EXPECT_EQ(r.nAction, 0);
         expectFixtureTime(r.stuTime);
     }},
    {12676,
     [](const void* p, const Value& d) {
         const auto& r = rec<tagALARM_ANALOGALARM_EVENT_INFO>(p);
         EXPECT_EQ(r.dwSize, 992u);
         EXPECT_EQ(r.nChannelID, 2);
         EXPECT_EQ(r.nAction, 0);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emSensorType, 11);
         EXPECT_STREQ(r.szName, "Boiler");
         EXPECT_EQ(r.nIsValid, 1);
         EXPECT_EQ(r.emStatus, 3);  // "UPPER2"
         EXPECT_FLOAT_EQ(r.fValue, 87.5f);
         // The time of collection is separate from the event time checked above. It has its own
         // expected value, so filling both from one source would fail.
         expectTime(r.stuCollectTime, 2024, 5, 6, 7, 8, 0);
         expectGps(r.stuGPS, d["GPS"], true);
     }},
    {12678,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ACCESSSNAP_INFO>(p);
         EXPECT_EQ(r.dwSize, 392u);
         EXPECT_EQ(r.emType, 2);
         EXPECT_STREQ(r.szCardNo, "1234");
         EXPECT_STREQ(r.szPassword, "9999");
         EXPECT_STREQ(r.szFtpUrl, "ftp://10.0.0.3/a");
         EXPECT_EQ(r.nNumbers, 3);
     }},
    {12681,
     [](const void* p, const Value&) {
         // The size and the time are the only fields checked for this record, so the typed
         // reference is taken in place and not given a name.
         EXPECT_EQ(rec<tagALARM_HANGUP_INFO>(p).dwSize, 28u);
         expectFixtureTime(rec<tagALARM_HANGUP_INFO>(p).stuTime);
     }},
    {12682,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_BANKCARDINSERT_INFO>(p).dwSize, 8u);
         EXPECT_EQ(rec<tagALARM_BANKCARDINSERT_INFO>(p).nAction, 1);
     }},
    {12683,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_RCEMERGENCYCALL_INFO>(p);
         EXPECT_EQ(r.dwSize, 44u);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_EQ(r.emType, 4);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emMode, 2);
         EXPECT_EQ(r.dwID, 5u);
     }},
    {12687,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_SUBSYSTEM_STATE_CHANGE_INFO>(p);
         EXPECT_EQ(r.dwSize, 36u);
         EXPECT_EQ(r.nChannelID, 2);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emState, 2);
     }},
    {12688,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_BATTERYPOWER_INFO>(p);
         EXPECT_EQ(r.dwSize, 36u);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.nPercent, 42);
     }},
    {12692,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_LOGINFAILURE_INFO>(p);
         EXPECT_EQ(r.dwSize, 400u);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_STREQ(r.szName, "admin");
         EXPECT_STREQ(r.szType, "Web");
         EXPECT_STREQ(r.szAddr, "10.0.0.9");
         EXPECT_EQ(r.nError, 3);
     }},
    {12693,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_MODULELOST_INFO>(p);
         EXPECT_EQ(r.dwSize, 1132u);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.nChannelID, 1);
         EXPECT_EQ(r.emBusType, 1);
         EXPECT_EQ(r.nAddr, 3);
         // The first and third addresses are checked, which shows that the list is stored in order
         // and beyond its first entry.
         EXPECT_EQ(r.anAddr[0], 3);
         EXPECT_EQ(r.anAddr[2], 5);
         EXPECT_STREQ(r.szDevType, "Keyboard");
         EXPECT_EQ(r.bOnline, 1);
     }},
    {12694,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_PSTNBREAKLINE_INFO>(p);
         EXPECT_EQ(r.nAction, 0);
         expectFixtureTime(r.stuTime);
     }},
    {12695,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ANALOGPULSE_INFO>(p);
         EXPECT_EQ(r.dwSize, 984u);
         EXPECT_EQ(r.nChannelID, 3);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emSensorType, 4);
         EXPECT_STREQ(r.szName, "Pump");
         EXPECT_EQ(r.emStatus, 6);
         EXPECT_FLOAT_EQ(r.fValue, 1.25f);
         // This is the Unix epoch, the date that zero seconds stand for, and not an all-zero
         // structure. Code that looks for year 0 to find a missing time would take this for a real
         // date.
         expectTime(r.stuCollectTime, 1970, 1, 1, 0, 0, 0);
         EXPECT_TRUE(allZero(&r.stuGPS, sizeof r.stuGPS));
     }},
    {12700,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_GUARDDETECT_INFO>(p);
         EXPECT_EQ(r.dwSize, 296u);
         EXPECT_EQ(r.nAction, 0);
         // Three IDs fill slots 0 to 2, so anID[2] is the last valid one. Here it equals the count
         // by chance of the numbers; the 12701 row has two IDs and finds 20 in slot 1, which keeps
         // the count and the values apart.
         EXPECT_EQ(r.nIDCount, 3);
         EXPECT_EQ(r.anID[2], 3);
         expectFixtureTime(r.stuTime);
     }},
    {12701,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_GUARDINFOUPDATE_INFO>(p);
         EXPECT_EQ(r.dwSize, 292u);
         EXPECT_EQ(r.emType, 2);
         EXPECT_EQ(r.nIDCount, 2);
         EXPECT_EQ(r.anID[1], 20);
         expectFixtureTime(r.stuTime);
     }},
    {12706,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_SCADADEVALARM_INFO>(p);
         EXPECT_EQ(r.dwSize, 516u);
         EXPECT_EQ(r.nChannelID, 1);
         expectFixtureTime(r.stuTime);
         EXPECT_STREQ(r.szDevName, "Rectifier");
         EXPECT_STREQ(r.szDesc, "output low");
         // The action is 2 here, where most alarm host rows expect 0 or 1, so the field is not a
         // simple on/off flag and must not be treated as a boolean.
         EXPECT_EQ(r.nAction, 2);
         EXPECT_STREQ(r.szID, "P-01");
         EXPECT_STREQ(r.szDeviceId, "D-5");
         EXPECT_STREQ(r.szFSUID, "F-9");
         EXPECT_STREQ(r.szPointName, "Voltage");
     }},
    {12709,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_PROFILEALARMTRANSMIT_INFO>(p);
         EXPECT_EQ(r.dwSize, 176u);
         EXPECT_EQ(r.nChannelID, 2);
         EXPECT_EQ(r.nAction, 0);
         expectFixtureTime(r.stuTime);
         // Zero is the expected result for this field, while the two enumerations below expect 3
         // and 4. The three are looked up separately and share no numbering that could be relied
         // on.
         EXPECT_EQ(r.emSenseMethod, 0);
         EXPECT_STREQ(r.szUserID, "U-3");
         EXPECT_EQ(r.emDevSrcType, 3);
         EXPECT_EQ(r.emAlarmType, 4);
     }},
    {12712,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_LOCKSTATUS_INFO>(p);
         EXPECT_EQ(r.dwSize, 36u);
         EXPECT_EQ(r.nChannelID, 1);
         expectFixtureTime(r.stuTime);
         EXPECT_EQ(r.emLockStatus, 2);
     }},
    {12715, [](const void* p, const Value&) { EXPECT_EQ(rec<tagALARM_IGNOREINVITE_INFO>(p).dwSize, 4u); }},
    {12720,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ACCESSCONTROLCARDOPERATE_INFO>(p);
         EXPECT_EQ(r.dwSize, 48u);
         EXPECT_EQ(r.emActionType, 2);
         EXPECT_STREQ(r.szCardNo, "C-55");
         EXPECT_EQ(r.nResult, 1);
         EXPECT_EQ(r.nChannelID, 2);
     }},
    {12724,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ALARMCLEAR_INFO>(p);
         EXPECT_EQ(r.dwSize, 36u);
         EXPECT_EQ(r.nChannelID, 9);
         EXPECT_EQ(r.bEventAction, 2);
         expectFixtureTime(r.stuTime);
     }},
};

// ---------------------------------------------------------------------------
// Video analysis, storage and device status

const Check kVideo[] = {
    {8501,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_TEMPERATUREALARM_INFO>(p);
         EXPECT_EQ(r.dwSize, 104u);
         EXPECT_STREQ(r.szSensorName, "CPU");
         EXPECT_EQ(r.nAction, 0);
         EXPECT_FLOAT_EQ(r.fCurrentTemperature, 71.5f);
     }},
    {8517,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_STORAGELOWSPACE_INFO>(p);
         EXPECT_EQ(r.dwSize, 416u);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_STREQ(r.szName, "Disk1");
         EXPECT_STREQ(r.szDevice, "/dev/sda");
         EXPECT_STREQ(r.szGroup, "G1");
         // About two trillion bytes needs far more than 32 bits, whose unsigned limit is
         // 4294967295. The field and every step before it must be 64-bit, and the LL suffix marks
         // the expected value as such.
         EXPECT_EQ(r.nTotalSpace, 2000398934016LL);  // fraction truncated
         EXPECT_EQ(r.nFreeSpace, 1073741824LL);
         // The percentage is taken as sent. Dividing the free space by the total gives about 0.05
         // percent, not 3, so the field is not computed from the two sizes.
         EXPECT_EQ(r.nPercent, 3);
     }},
    {8546,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_FANSPEEDALARM_INFO>(p);
         EXPECT_EQ(r.dwSize, 104u);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_EQ(r.nChannelID, 1);
         EXPECT_STREQ(r.szName, "Fan2");
         EXPECT_EQ(r.nCurrent, 1200u);
     }},
    {8547,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_STORAGEFAILURE_INFO>(p);
         EXPECT_EQ(r.dwSize, 656u);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_STREQ(r.szName, "Disk2");
         EXPECT_STREQ(r.szDevice, "/dev/sdb");
         EXPECT_STREQ(r.szGroup, "G2");
         EXPECT_STREQ(r.szPath, "/mnt/sdb1");
         EXPECT_EQ(r.emError, 6);
     }},
    {8548,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_RECORDFAILURE_INFO>(p).nAction, 1);
         EXPECT_EQ(rec<tagALARM_RECORDFAILURE_INFO>(p).nChannelID, 4);
     }},
    {8549, [](const void* p, const Value&) { EXPECT_EQ(rec<tagALARM_STORAGEBREAKDOWN_INFO>(p).nAction, 0); }},
    {8550,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_VIDEOININVALID_INFO>(p).dwSize, 8u);
         EXPECT_EQ(rec<tagALARM_VIDEOININVALID_INFO>(p).nChannelID, 5);
     }},
    {8566,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_VIDEOTIMING_INFO>(p).nAction, 2);
         EXPECT_EQ(rec<tagALARM_VIDEOTIMING_INFO>(p).nChannelID, 6);
     }},
    {8567,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_COMM_PORT_EVENT_INFO>(p);
         EXPECT_EQ(r.dwSize, 168u);
         EXPECT_EQ(r.nAction, 1);
         // The UPS block is a record inside the record and has a dwSize of its own. Of the 168
         // bytes outside, 160 belong to the block, which leaves 8 for the outer size and action.
         // Both sizes change if a field is added to the block.
         const tagNET_UPS_INFO& u = r.stuUPSInfo;
         EXPECT_EQ(u.dwSize, 160u);
         EXPECT_FLOAT_EQ(u.fInputVoltage, 220.5f);
         EXPECT_FLOAT_EQ(u.fInputAbnormalVoltage, 180.0f);
         EXPECT_FLOAT_EQ(u.fOutputVoltage, 219.0f);
         EXPECT_FLOAT_EQ(u.fOutputCurrent, 3.5f);
         EXPECT_FLOAT_EQ(u.fInputFrequency, 50.0f);
         EXPECT_FLOAT_EQ(u.fVoltage, 12.5f);
         EXPECT_FLOAT_EQ(u.fTemp, 31.0f);
         // The status is eight separate bytes, not bits in one number. Comparing the block as raw
         // memory checks the six zeros in the middle too, and the ones at index 0 and 7 show that
         // both ends are stored.
         const uint8_t status[8] = {1, 0, 0, 0, 0, 0, 0, 1};
         EXPECT_EQ(std::memcmp(u.byStatus, status, 8), 0);
         EXPECT_STREQ(u.szVersion, "UPS-2.1");
     }},
    {8568,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_AUDIOANOMALY_INFO>(p);
         EXPECT_EQ(r.dwSize, 20u);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.nChannelID, 1);
         EXPECT_EQ(r.nDecibel, 85);
         EXPECT_EQ(r.nFrequency, 440);
     }},
    {8569, [](const void* p, const Value&) { EXPECT_EQ(rec<tagALARM_AUDIOMUTATION_INFO>(p).nAction, 1); }},
    {8580, [](const void* p, const Value&) { EXPECT_EQ(rec<tagALARM_ALARMFALLING_INFO>(p).bEventAction, 1); }},
    {8584,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_CROSSLINEDETECTION_INFO>(p);
         EXPECT_EQ(r.dwSize, 72u);
         EXPECT_EQ(r.nChannelID, 0);
         EXPECT_DOUBLE_EQ(r.PTS, 1000.5);
         expectFixtureTime(r.UTC, 120);
         // The detection rows from 8584 to 8591 that check an event ID expect numbers from 501 to
         // 507, one for each. A record paired with the wrong event of this family is therefore
         // caught even where the other fields agree.
         EXPECT_EQ(r.nEventID, 501);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.emDirection, 3);
         EXPECT_EQ(r.nObjectCount, 2);
         EXPECT_EQ(r.nLevel, 1);
     }},
    {8585,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_CROSSREGIONDETECTION_INFO>(p);
         EXPECT_EQ(r.dwSize, 80u);
         EXPECT_DOUBLE_EQ(r.PTS, 2000.0);
         // The second argument is an explicit 0 here, as opposed to the 120 used for 8584, so this
         // row covers a time without that extra part.
         expectFixtureTime(r.UTC, 0);
         EXPECT_EQ(r.nEventID, 502);
         EXPECT_EQ(r.nAction, 2);
         EXPECT_EQ(r.emDirection, 2);
         EXPECT_EQ(r.emActionType, 2);
         EXPECT_EQ(r.nObjectCount, 1);
         EXPECT_EQ(r.nLevel, 2);
     }},
    {8586,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_LEFTDETECTION_INFO>(p);
         EXPECT_EQ(r.nEventID, 503);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_EQ(r.nObjectCount, 4);
         EXPECT_EQ(r.nLevel, 3);
     }},
    {8587,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_FACEDETECTION_INFO>(p);
         EXPECT_EQ(r.dwSize, 64u);
         EXPECT_EQ(r.nEventID, 504);
         EXPECT_EQ(r.nAction, 1);
     }},
    {8588,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_ALARMIPC_INFO>(p).nChannelID, 7);
         EXPECT_EQ(rec<tagALARM_ALARMIPC_INFO>(p).nAction, 2);
     }},
    {8589,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_TAKENAWAY_DETECTION_INFO>(p);
         EXPECT_EQ(r.dwSize, 72u);
         EXPECT_DOUBLE_EQ(r.PTS, 3000.25);
         expectFixtureTime(r.UTC, 10);
         EXPECT_EQ(r.nEventID, 505);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.nObjectCount, 1);
         EXPECT_EQ(r.nLevel, 2);
     }},
    {8590,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_VIDEOABNORMAL_DETECTION_INFO>(p);
         EXPECT_EQ(r.nEventID, 506);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.emType, 2);  // "frozen"
         EXPECT_EQ(r.nValue, 80);
         EXPECT_EQ(r.nCount, 1);
     }},
    {8591,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_MOTIONDETECT_INFO>(p).nEventID, 507);
         EXPECT_EQ(rec<tagALARM_MOTIONDETECT_INFO>(p).nAction, 2);
     }},
    {8593,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_HOTPLUG_INFO>(p);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_EQ(r.emHotPlugAction, 2);
         EXPECT_STREQ(r.szDevice, "/dev/sdc");
         EXPECT_STREQ(r.szMedia, "USB");
         EXPECT_STREQ(r.szBUS, "usb2");
         EXPECT_STREQ(r.szMountOn, "/mnt/usb");
         EXPECT_EQ(r.nPhysicNo, 1);
         EXPECT_EQ(r.nLogicNo, 2);
     }},
    {12703,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_VIDEOSTATIC_INFO>(p);
         EXPECT_EQ(r.dwSize, 16u);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_EQ(r.emSceneMode, 2);
         EXPECT_EQ(r.nChannelID, 8);
     }},
    {12704, [](const void* p, const Value&) { EXPECT_EQ(rec<tagALARM_REGISTERREONLINE_INFO>(p).dwSize, 4u); }},
    {12705,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_ISCSISTATUS_INFO>(p);
         EXPECT_EQ(r.dwSize, 172u);
         EXPECT_EQ(r.nChannelID, 1);
         EXPECT_STREQ(r.szAddress, "10.0.0.20");
         EXPECT_STREQ(r.szName, "iqn.2024-05.store");
         EXPECT_STREQ(r.szUserName, "ops");
         EXPECT_EQ(r.emStatus, 5);
     }},
    {12714,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_HEATIMG_TEMPER_INFO>(p);
         EXPECT_STREQ(r.szName, "Spot 1");
         EXPECT_EQ(r.nAlarmId, 3);
         EXPECT_EQ(r.nResult, 2);
         EXPECT_EQ(r.nAlarmCondition, 3);
         // The number can be read only together with its unit field: the unit is 1 in this row and
         // 2 in 12725. Comparing temperatures from two events without looking at the units mixes
         // scales.
         EXPECT_FLOAT_EQ(r.fTemperatureValue, 65.5f);
         EXPECT_EQ(r.nTemperatureUnit, 1);
         EXPECT_EQ(r.stuCoordinate.nx, 100);
         EXPECT_EQ(r.stuCoordinate.ny, 200);
         EXPECT_EQ(r.nPresetID, 2);
         EXPECT_EQ(r.nChannel, 1);
         EXPECT_EQ(r.nAction, 0);
     }},
    {12723,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_NEWFILE_INFO>(p);
         EXPECT_EQ(r.dwSize, 156u);
         EXPECT_EQ(r.nChannelID, 2);
         EXPECT_EQ(r.nEventID, 600);
         // This must stand beside the next line, whose expected value comes from the library's own
         // lookup. If that lookup gave 0 for the name and the decoder stored 0 as well, the two
         // would agree and hide the failure; this check rules that out.
         EXPECT_NE(r.dwEvent, 0u);
         EXPECT_EQ(r.dwEvent, AlarmTypeToInt("VideoMotion"));
         EXPECT_EQ(r.nFileSize, 4096);
         EXPECT_EQ(r.nIndex, 5);
         EXPECT_EQ(r.dwStoragePoint, 4097u);
         EXPECT_STREQ(r.szFileName, "/mnt/sd/2024-05-06/001/07.08.09.jpg");
     }},
    {12725,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_FIREWARNING_INFO>(p);
         EXPECT_EQ(r.nPresetId, 4);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.stuBoundingBox.left, 1);
         EXPECT_EQ(r.stuBoundingBox.bottom, 400);
         EXPECT_EQ(r.nTemperatureUnit, 2);
         EXPECT_FLOAT_EQ(r.fTemperature, 451.0f);
         EXPECT_EQ(r.nDistance, 120u);
         EXPECT_EQ(r.nLongitude, 120500000u);
         EXPECT_EQ(r.nLatitude, 30260000u);
         EXPECT_EQ(r.nChannel, 3);
     }},
    {12726,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_RECORDLOSS_INFO>(p);
         EXPECT_EQ(r.nChannelID, 1);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_STREQ(r.szIP, "10.0.0.30");
         EXPECT_EQ(r.nPort, 37777);
     }},
    {12727,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_VIDEOFRAMELOSS_INFO>(p);
         EXPECT_EQ(r.nAction, 2);
         EXPECT_STREQ(r.szIP, "10.0.0.31");
         EXPECT_EQ(r.nPort, 554);
     }},
    {12728,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_RECORDVOLUMEFAILURE_INFO>(p).nChannelID, 2);
         EXPECT_EQ(rec<tagALARM_RECORDVOLUMEFAILURE_INFO>(p).nAction, 1);
     }},
    {12729,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_SNAPUPLOAD_INFO>(p);
         EXPECT_EQ(r.nChannelID, 3);
         EXPECT_EQ(r.nAction, 0);
         EXPECT_EQ(r.bUploadResult, 1);
         EXPECT_STREQ(r.szFilePath, "/snap/3.jpg");
     }},
    {12730,
     [](const void* p, const Value&) {
         EXPECT_EQ(rec<tagALARM_AUDIODETECT_INFO>(p).nAction, 1);
         EXPECT_EQ(rec<tagALARM_AUDIODETECT_INFO>(p).nChannelID, 4);
     }},
    {12731, [](const void* p, const Value&) { EXPECT_EQ(rec<tagALARM_UPLOADPIC_INFO>(p).nFailCount, 6); }},
    {12732,
     [](const void* p, const Value&) {
         const auto& r = rec<tagALARM_POSMANAGE_INFO>(p);
         EXPECT_EQ(r.nAction, 1);
         EXPECT_EQ(r.emOperateType, 2);
         EXPECT_EQ(r.nPosID, 12u);
         EXPECT_STREQ(r.szName, "Till 1");
         // With three linked channels the last valid index is 2, and the next line reads exactly
         // that slot, so both the count and the end of the list are covered.
         EXPECT_EQ(r.nLinkChannelNum, 3);
         EXPECT_EQ(r.nLinkChannel[2], 5);
         EXPECT_EQ(r.emProtocol, 2);
     }},
};

}  // namespace

// The fixture file and the table form a pair: a new event in this family needs its notification in
// the JSON file and a row with the same code in kVehicle. The last test in the file counts the
// rows, but it does not look into the fixtures.
TEST(EventRecordsTest, VehicleTransportAndTrafficFamily)
{
    runFamily("vehicle.json", kVehicle);
}

TEST(EventRecordsTest, AlarmHostAccessIntercomAndPowerFamily)
{
    runFamily("alarmhost.json", kAlarmHost);
}

TEST(EventRecordsTest, VideoAnalysisStorageAndStatusFamily)
{
    runFamily("video.json", kVideo);
}

// Holds the three tables and the decoder's own list of codes together, so that an event cannot be
// added to one side only. It decodes nothing; it compares counts, sizes and names, and so catches
// gaps that the family tests cannot see because they run just the rows they have.
TEST(EventRecordsTest, EveryDecodedCodeHasAFixtureRowAndASoundTable)
{
    // Counts the rows for each code over all three tables, so a code that was entered twice shows
    // up as 2, even when the two rows are in different families.
    std::map<int, int> rows;
    for (const Check& c : kVehicle) {
        rows[c.code]++;
    }
    for (const Check& c : kAlarmHost) {
        rows[c.code]++;
    }
    for (const Check& c : kVideo) {
        rows[c.code]++;
    }
    // The total is written out on purpose: 26 vehicle rows, 30 alarm host rows and 34 video rows
    // make 90. Adding an event means changing this number and the one at the end along with the
    // tables.
    EXPECT_EQ(NetSdkEvents::DecodedEventCount(), 90);
    for (int i = 0; i < NetSdkEvents::DecodedEventCount(); ++i) {
        int code = NetSdkEvents::DecodedEventCode(i);
        // Adds the code to the message of any failure within this pass of the loop. Without it, a
        // mismatch would show two numbers and not say which of the 90 events they belong to.
        SCOPED_TRACE("event code " + std::to_string(code));
        // Indexing the map inserts a zero for a code that has no row, so a missing row fails here
        // as 0 against 1 and a doubled one as 2 against 1.
        EXPECT_EQ(rows[code], 1);
        // Each field table describes exactly its record: no field falls
        // outside, and none is missing at the end.
        EXPECT_EQ(NetSdkEvents::EventTableSpan(code), NetSdkEvents::EventRecordLength(code));
        char name[128];
        EventCodeToStr(static_cast<unsigned>(code), name, sizeof name);
        // The name must lead back to the same code. If two codes shared a name, the reverse lookup
        // could return only one of them and the other would fail here; a name cut off by the
        // 128-byte buffer would normally not be found either.
        EXPECT_EQ(EventStrToCode(name), static_cast<unsigned>(code));
    }
    // Catches the opposite case, a row whose code the decoder does not list. The loop never visits
    // such a row, but it stays in the map and raises the size to 91. A missing row is not seen
    // here, because the lookup in the loop has already added its key; that case is left to the
    // check inside the loop.
    EXPECT_EQ(rows.size(), 90u);
}

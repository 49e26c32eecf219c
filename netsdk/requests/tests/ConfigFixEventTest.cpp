// The event configuration names of the fixed-name converter and their linkage
// ("EventHandler") in its three forms.
#include <memory>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"

using namespace fixtest;

namespace {

// Zeroes the whole object after construction, so a test starts from known bytes whatever defaults
// the type declares. The memset is valid only for plain data types. The caller owns the record
// through the returned pointer.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Hands the packer the record's raw bytes with exactly sizeof(T) as the length. T is taken from
// the argument, so the test must pass the record type that belongs to the name; nothing here
// checks the pairing.
template <typename T>
Packed packRecord(const char* name, const T& record)
{
    return packBytes(name, &record, sizeof record);
}

// Writes into the caller's record in place. What the table leaves out is judged against the bytes
// already there, so the tests fill the record first and then check which fields survive. The
// result is 1 when the table was accepted and -1 when the call was refused.
template <typename T>
int parseRecord(const char* name, const std::string& table, T& record)
{
    return parseBytes(name, table, &record, sizeof record);
}

}  // namespace

// Packs the same record twice, first all zero and then filled, to separate the members that are
// written regardless from those that need a nonzero entry.
TEST(ConfigFixEventTest, LinkagePacksListsOnlyWhenSet)
{
    auto alarm = zeroed<QX_ALARMIN_CFG_EX>();
    // A reference into the record, so what is set through h below is seen by the second pack of
    // *alarm.
    QX_MSG_HANDLE_EX& h = alarm->stHandle;
    Packed p = packRecord("Alarm", *alarm);
    ASSERT_TRUE(p.result);
    // Refers into the first p.table, so it may only be read before p is assigned again further
    // down.
    const Value& empty = p.table["EventHandler"];
    for (const char* key : {"RecordChannels", "AlarmOutChannels", "SnapshotChannels", "PtzLink"}) {
        EXPECT_FALSE(empty.isMember(key)) << key;
    }
    // Unlike the four lists above, the tour is written even when off, as a single entry with
    // "Enable" false.
    EXPECT_FALSE(empty["MonitorTour"][0]["Enable"].asBool());
    EXPECT_EQ(empty["MailDetail"]["AttachmentType"].asString(), "picture");
    EXPECT_EQ(empty["TimeSection"].size(), 7u);
    // Day index 6 and section index 5 are both zero-based. A zero section still gives a full text:
    // the switch, then begin and end as two-digit fields.
    EXPECT_EQ(empty["TimeSection"][6][5].asString(), "0 00:00:00-00:00:00");

    // The flags cover recording, tour and snapshot only. The PTZ links set below are expected in
    // the table even so, since a nonzero nType is enough for a link to be written.
    h.dwActionFlag = QX_ALARM_ACTION_RECORD | QX_ALARM_ACTION_TOUR | QX_ALARM_ACTION_SNAPSHOT;
    h.byRecord[3] = 1;
    h.byRecord[4] = 2;  // only 1 counts
    h.bySnapshot[20] = 1;
    h.byTour[31] = 1;
    // A link becomes [type name, value, 0, 0, slot], so slot 6 holding a tour with value 4 reads
    // ["Tour",4,0,0,6]. The slot has to travel along because empty slots are skipped.
    h.stPtzLink[6] = QX_EVENT_PTZ_LINK{QX_PTZ_LINK_TOUR, 4};
    // Type 9 has no name. The link is still written because its type is not 0, and the name falls
    // back to "None".
    h.stPtzLink[9] = QX_EVENT_PTZ_LINK{9, 1};
    // The table carries the latch as a signed 32-bit number, so 0xFFFFFFFF comes out as -1.
    h.dwRecordLatch = 0xFFFFFFFF;
    // 7 names no attachment type, so the member is left out, whereas the 0 of the first pack gave
    // "picture".
    h.byMailAttachType = 7;
    // The record counts kilobytes in one byte and the table counts bytes: 200 becomes 200 * 1024 =
    // 204800.
    h.byMailMaxSize = 200;
    // The switch value 6 is written as it stands, not reduced to 1, and leads the text "6
    // 08:00:00-18:30:00".
    alarm->stSect[0][0] = QX_TSECT{6, 8, 0, 0, 18, 30, 0};
    p = packRecord("Alarm", *alarm);
    const Value& handler = p.table["EventHandler"];
    EXPECT_TRUE(handler["RecordEnable"].asBool());
    EXPECT_EQ(handler["RecordChannels"], reqtest::parse("[3]"));
    EXPECT_EQ(handler["SnapshotChannels"], reqtest::parse("[20]"));
    EXPECT_EQ(handler["MonitorTour"], reqtest::parse(R"([{"Enable":true,"Channels":[31]}])"));
    EXPECT_EQ(handler["PtzLink"], reqtest::parse(R"([["Tour",4,0,0,6],["None",1,0,0,9]])"));
    EXPECT_EQ(handler["RecordLatch"].asInt(), -1);
    EXPECT_FALSE(handler["MailDetail"].isMember("AttachmentType"));
    EXPECT_EQ(handler["MailDetail"]["MaxSize"].asInt(), 200 * 1024);
    EXPECT_EQ(handler["TimeSection"][0][0].asString(), "6 08:00:00-18:30:00");
}

// Runs three parses over one record: an empty linkage, a linkage with odd values, and one with a
// proper tour list and time sections. The first two start from the same linkage; the third builds
// on what the second left behind.
TEST(ConfigFixEventTest, LinkageReadClearsItsListsAndKeepsTheRest)
{
    auto alarm = zeroed<QX_ALARMIN_CFG_EX>();
    QX_MSG_HANDLE_EX& h = alarm->stHandle;
    // 0x1 and 0x80 are set beside the record flag to show that the parser changes single bits and
    // does not rebuild the whole word.
    h.dwActionFlag = 0x1 | QX_ALARM_ACTION_RECORD | 0x80;
    h.byRecord[1] = 1;
    h.byAlarmOut[2] = 1;
    h.bySnapshot[20] = 1;
    h.byTour[5] = 1;
    h.stPtzLink[0] = QX_EVENT_PTZ_LINK{1, 1};
    h.dwRecordLatch = 7;
    h.byMailMaxSize = 3;
    // Has to be copied after the setup and before the first parse, because it is both the
    // yardstick for "kept" and the source for restoring the linkage.
    const QX_ALARMIN_CFG_EX before = *alarm;
    // An empty linkage clears the record, alarm-out, PTZ, first 16 snapshot
    // and tour lists (an absent "MonitorTour" counts as a list) and keeps
    // every flag, latch and mail byte.
    ASSERT_EQ(parseRecord("Alarm", R"({"EventHandler":{}})", *alarm), 1);
    EXPECT_EQ(h.byRecord[1], 0);
    EXPECT_EQ(h.byAlarmOut[2], 0);
    EXPECT_EQ(h.stPtzLink[0].nType, 0);
    EXPECT_EQ(h.byTour[5], 0);
    EXPECT_EQ(h.bySnapshot[20], 1);
    EXPECT_EQ(h.dwActionFlag, before.stHandle.dwActionFlag);
    EXPECT_EQ(h.dwRecordLatch, 7u);
    EXPECT_EQ(h.byMailMaxSize, 3);
    // Assigning through the reference puts the linkage inside *alarm back to its starting state,
    // so the lists cleared by the first parse are set again for the second.
    h = before.stHandle;

    // The -1 can name no channel, yet the parse still returns 1: an odd entry does not fail the
    // call. The fifth element of each link is its slot, and the second link gives a number where
    // the type name belongs.
    ASSERT_EQ(parseRecord("Alarm", R"({"EventHandler":{"RecordEnable":1,"AlarmOutEnable":true,
        "RecordChannels":[3,40,-1],"SnapshotChannels":[20,2],
        "PtzLink":[["Preset",5,0,0,2],[7,9,0,0,3],["Bogus",1,0,0,40]],
        "MailDetail":{"AttachmentType":"VIDEO","MaxSize":307200,"MaxTimeLength":9},
        "MonitorTour":{"Enable":true}, "MessageEnable":true, "Dejitter":5}})", *alarm), 1);
    // The record flag was already set and survives, "AlarmOutEnable" adds its own bit, and 0x1 and
    // 0x80 stay.
    EXPECT_EQ(h.dwActionFlag, 0x1u | QX_ALARM_ACTION_RECORD | 0x80u | QX_ALARM_ACTION_ALARM_OUT);  // 1 is no switch
    EXPECT_EQ(h.byRecord[1], 0);
    EXPECT_EQ(h.byRecord[3], 1);
    EXPECT_EQ(h.byAlarmOut[2], 0);      // no "AlarmOutChannels": cleared
    EXPECT_EQ(h.bySnapshot[20], 1);     // beyond the first 16: kept
    EXPECT_EQ(h.bySnapshot[2], 1);
    EXPECT_EQ(h.stPtzLink[0].nType, 0);  // the links were replaced
    EXPECT_EQ(h.stPtzLink[2].nType, QX_PTZ_LINK_PRESET);
    EXPECT_EQ(h.stPtzLink[2].nValue, 5);
    EXPECT_EQ(h.stPtzLink[3].nType, QX_PTZ_LINK_PRESET);  // type taken over
    EXPECT_EQ(h.stPtzLink[3].nValue, 9);
    // Names match without regard to case: "VIDEO" gives code 1, where "picture" is code 0.
    EXPECT_EQ(h.byMailAttachType, 1);
    // 307200 / 1024 = 300, and 300 - 256 = 44 is what one byte keeps.
    EXPECT_EQ(h.byMailMaxSize, 44);  // 300 kilobytes cut to the byte
    EXPECT_EQ(h.byMailMaxTime, 9);
    EXPECT_EQ(h.byTour[5], 1);  // a tour that is no list changes nothing
    EXPECT_EQ(h.dwActionFlag & QX_ALARM_ACTION_TOUR, 0u);
    EXPECT_EQ(h.bMessageEnable, 1);
    EXPECT_EQ(h.dwDejitter, 5u);

    // With a real list the old tour channels are dropped first, so channel 5 goes off, channel 1
    // comes on and the tour flag is set from "Enable".
    ASSERT_EQ(parseRecord("Alarm", R"({"EventHandler":{"MonitorTour":[{"Enable":true,"Channels":[1]}],
        "MailDetail":{"MaxSize":1000},"TimeSection":[["1 8:00:00-18:30:00","1 123:00:00-18:00:00",7]]}})", *alarm), 1);
    EXPECT_EQ(h.byTour[5], 0);
    EXPECT_EQ(h.byTour[1], 1);
    EXPECT_NE(h.dwActionFlag & QX_ALARM_ACTION_TOUR, 0u);
    // The division to kilobytes rounds down, so 1000 bytes become 0.
    EXPECT_EQ(h.byMailMaxSize, 0);
    const QX_TSECT& s0 = alarm->stSect[0][0];
    // The hour was given as a single digit, "8:00:00"; the reader accepts one or two digits
    // although the writer pads to two.
    EXPECT_EQ(s0.iBeginHour, 8);
    EXPECT_EQ(s0.iEndMin, 30);
    // A text that stops half way stores the fields read before the mismatch
    // (1 and 12: every later field takes at most two digits).
    const QX_TSECT& s1 = alarm->stSect[0][1];
    EXPECT_EQ(s1.bEnable, 1);
    EXPECT_EQ(s1.iBeginHour, 12);
    EXPECT_EQ(s1.iBeginMin, before.stSect[0][1].iBeginMin);
    EXPECT_EQ(s1.iEndHour, before.stSect[0][1].iEndHour);
    EXPECT_TRUE(sameBytes(alarm->stSect[0][2], before.stSect[0][2]));  // not a text
}

// Both names use the same record type but treat the switch differently. "Alarm" turns the stored 2
// into false, since only 1 is on, while "NetAlarm" passes the number 2 through.
TEST(ConfigFixEventTest, AlarmAndNetAlarmMembers)
{
    auto alarm = zeroed<QX_ALARMIN_CFG_EX>();
    alarm->byAlarmEn = 2;
    alarm->bySensorType = 3;
    EXPECT_FALSE(packRecord("Alarm", *alarm).table["Enable"].asBool());
    EXPECT_EQ(packRecord("NetAlarm", *alarm).table["Enable"].asInt(), 2);
    // A sensor code without a name is left out of the table instead of being written as a default.
    EXPECT_FALSE(packRecord("Alarm", *alarm).table.isMember("SensorType"));
    // A number other than 0 counts as on and is stored as 1, so 5 does not reach the record. The
    // name "nc" matches in lower case and gives code 0.
    ASSERT_EQ(parseRecord("Alarm", R"({"Enable":5,"SensorType":"nc"})", *alarm), 1);
    EXPECT_EQ(alarm->byAlarmEn, 1);
    EXPECT_EQ(alarm->bySensorType, 0);
    ASSERT_EQ(parseRecord("NetAlarm", R"({"SensorType":"closed"})", *alarm), 1);
    EXPECT_EQ(alarm->bySensorType, 0);
    // A buffer one byte shorter than the record is refused before the table matters: even "{}"
    // gives -1.
    EXPECT_EQ(parseBytes("Alarm", "{}", alarm.get(), sizeof *alarm - 1), -1);
}

// In text mode the buffer is itself a JSON document with its own member names ("En", "Record",
// "EventLatch"). Packing translates that document into the table, and parsing rewrites the
// document in place from the table.
TEST(ConfigFixEventTest, AlarmTextDocument)
{
    // Channel lists in this form are positional: entry n switches channel n, so
    // [{"En":0},{"En":1}] means channel 1 alone.
    const std::string doc = R"({"Alarm":{"En":1,"Name":"door","SensorType":"NO","EventHandler":{
        "RecordEn":1,"Record":[{"En":0},{"En":1}],"AlarmOut":[{"En":0}],"Snapshot":[{"En":0}],
        "PtzLink":[{"Type":"None","Value":3},{"Type":"Preset","Value":2},{"Value":1}],
        "EventLatch":4,"TourEn":1,"Tour":[{"En":1}],"TimeSection":[["1 00:00:00-23:59:59"]]}}})";
    Packed p = packText("Alarm", doc);
    ASSERT_TRUE(p.result);
    EXPECT_TRUE(p.table["Enable"].asBool());
    EXPECT_EQ(p.table["Name"].asString(), "door");
    const Value& h = p.table["EventHandler"];
    EXPECT_EQ(h["RecordChannels"], reqtest::parse("[1]"));
    // The text has an "AlarmOut" list with nothing switched on, so the table gets an empty list
    // and not a missing member.
    EXPECT_EQ(h["AlarmOutChannels"], reqtest::parse("[]"));
    // The text's "Snapshot" list has no counterpart in the table here, although "AlarmOut" with
    // the same content has one.
    EXPECT_FALSE(h.isMember("SnapshotChannels"));
    // "None" is written short and its value 3 is dropped to 0. The preset at position 1 carries
    // its slot, and the third entry, which has no "Type", is skipped.
    EXPECT_EQ(h["PtzLink"], reqtest::parse(R"([["None",0],["Preset",2,0,0,1]])"));
    // The text's "EventLatch" is the table's "Dejitter", not its "RecordLatch".
    EXPECT_EQ(h["Dejitter"].asInt(), 4);
    EXPECT_EQ(h["MonitorTour"], reqtest::parse(R"([{"Enable":true,"Channels":[0]}])"));
    EXPECT_EQ(h["TimeSection"][0][0].asString(), "1 00:00:00-23:59:59");

    // A document without an "Alarm" member still packs. The two copied members show up as null,
    // the switch is left out, and only text that does not parse makes the call fail.
    p = packText("Alarm", R"({"Other":{}})");
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table, reqtest::parse(R"({"Name":null,"SensorType":null})"));
    EXPECT_FALSE(packText("Alarm", "{x").result);

    // The parser writes the new document back into this buffer, so it is larger than the text put
    // into it.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", doc.c_str());
    ASSERT_EQ(parseBytes("Alarm", R"({"Enable":false,"EventHandler":{"RecordChannels":[1,0,9],"PtzLink":[["Tour",7,0,0,1]],
                                      "BeepEnable":true}})",
                         buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT),
              1);
    const Value m = reqtest::parse(buffer)["Alarm"];
    EXPECT_EQ(m["En"].asInt(), 0);
    EXPECT_EQ(m["Name"].asString(), "door");
    const Value& e = m["EventHandler"];
    // The text's list keeps its length of two. Channels 1 and 0 are switched on, and channel 9 has
    // no entry to go to.
    EXPECT_EQ(e["Record"], reqtest::parse(R"([{"En":1},{"En":1}])"));
    // The list again keeps its three entries. Slot 1 takes the tour, and the slots the table does
    // not name are reset, so the old value 3 of slot 0 and the preset are gone.
    EXPECT_EQ(e["PtzLink"], reqtest::parse(R"([{"Type":"None","Value":0},{"Type":"Tour","Value":7},{"Type":"None","Value":0}])"));
    EXPECT_EQ(e["BeepEn"].asInt(), 1);
    // Every member is written: a missing switch is 0, a missing copied member
    // null, a missing list switches the text's channels off.
    EXPECT_EQ(e["RecordEn"].asInt(), 0);
    EXPECT_EQ(e["EventLatch"].asInt(), 0);
    EXPECT_EQ(e["TourEn"].asInt(), 0);
    EXPECT_EQ(e["Tour"], reqtest::parse(R"([{"En":0}])"));
    EXPECT_EQ(e["MailEn"].asInt(), 0);
    EXPECT_TRUE(e.isMember("RecordLatch"));
    EXPECT_TRUE(e["RecordLatch"].isNull());
    EXPECT_TRUE(e["TimeSection"].isNull());
    // "RecordChannels" [1] against a text list of one entry switches it off.
    char one[512] = R"({"Alarm":{"EventHandler":{"Record":[{"En":1}]}}})";
    ASSERT_EQ(parseBytes("Alarm", R"({"EventHandler":{"RecordChannels":[1],"MonitorTour":{}}})", one, sizeof one, 0,
                         QX_FIX_MODE_TEXT),
              1);
    const Value oneHandler = reqtest::parse(one)["Alarm"]["EventHandler"];
    EXPECT_EQ(oneHandler["Record"], reqtest::parse(R"([{"En":0}])"));
    // A text without the lists holds them as null after; a tour that is no
    // list leaves "TourEn" alone.
    EXPECT_TRUE(oneHandler.isMember("AlarmOut"));
    EXPECT_TRUE(oneHandler["AlarmOut"].isNull());
    EXPECT_FALSE(oneHandler.isMember("TourEn"));

    // A table that is an array changes nothing but the text still goes back.
    char again[1024];
    // Works on a copy so that buffer stays as the reference for the comparison below.
    std::memcpy(again, buffer, sizeof again);
    ASSERT_EQ(parseBytes("Alarm", "[1]", again, sizeof again, 0, QX_FIX_MODE_TEXT), 1);
    // Compares the parsed values, not the characters, so a different layout of the rewritten text
    // does not matter.
    EXPECT_EQ(reqtest::parse(again), reqtest::parse(buffer));
}

// One disk record serves three names, each with its own item in stDiskItem, so a parse under one
// name must leave the items of the others alone.
TEST(ConfigFixEventTest, DiskAndNetworkFaults)
{
    auto disks = zeroed<QX_DISK_ALARM_CFG_EX>();
    disks->stDiskItem[1].byValue = 20;
    disks->stDiskItem[1].byAlarmEn = 1;
    disks->stDiskItem[2].byAlarmEn = 1;
    Packed p = packRecord("StorageLowSpace", *disks);
    EXPECT_EQ(p.table["LowerLimit"].asInt(), 20);
    EXPECT_TRUE(p.table["Enable"].asBool());
    // Items 1 and 2 are on at this point, so a false here shows that "StorageNotExist" reads
    // neither of them.
    EXPECT_FALSE(packRecord("StorageNotExist", *disks).table["Enable"].asBool());
    const QX_DISK_ALARM_CFG_EX before = *disks;
    ASSERT_EQ(parseRecord("StorageFailure", R"({"Enable":false,"LowerLimit":5,"EventHandler":{"RecordChannels":[1]}})", *disks), 1);
    EXPECT_EQ(disks->stDiskItem[2].byAlarmEn, 0);
    EXPECT_EQ(disks->stDiskItem[2].stHandle.byRecord[1], 1);
    // Items 0 and 1 are compared byte by byte, which would also show a stray write into their
    // linkage.
    EXPECT_TRUE(sameBytes(disks->stDiskItem[0], before.stDiskItem[0]));
    EXPECT_TRUE(sameBytes(disks->stDiskItem[1], before.stDiskItem[1]));

    auto net = zeroed<QX_NETBROKEN_ALARM_CFG_EX>();
    // 2 reads as off here because only 1 counts, while the address conflict record below takes the
    // same 2 as on.
    net->byEnable = 2;
    p = packRecord("NetAbort", *net);
    EXPECT_FALSE(p.table["Enable"].asBool());
    // This linkage is written without time sections, unlike the one of "Alarm".
    EXPECT_FALSE(p.table["EventHandler"].isMember("TimeSection"));

    auto ip = zeroed<__ALARM_IP_COLLISION_CFG>();
    ip->byEnable = 2;
    ip->stHandle.byRecord[2] = 1;
    // The link is set so that its absence from the table means something: this smaller linkage
    // does not carry PTZ links, and parsing leaves the stored value 8 alone.
    ip->stHandle.stPtzLink[1] = QX_EVENT_PTZ_LINK{1, 8};
    ip->stHandle.dwActionFlag = QX_ALARM_ACTION_RECORD;
    p = packRecord("IPConflict", *ip);
    EXPECT_TRUE(p.table["Enable"].asBool());
    EXPECT_EQ(p.table["EventHandler"]["RecordChannels"], reqtest::parse("[2]"));
    EXPECT_FALSE(p.table["EventHandler"].isMember("PtzLink"));
    ip->stHandle.dwRecordLatch = 9;
    const __ALARM_IP_COLLISION_CFG ipBefore = *ip;
    // Without "EventHandler" the 16-channel linkage reads as empty: its
    // switches are cleared, its flags and latches kept.
    ASSERT_EQ(parseRecord("IPConflict", R"({})", *ip), 1);
    EXPECT_EQ(ip->stHandle.byRecord[2], 0);
    EXPECT_EQ(ip->stHandle.dwActionFlag, ipBefore.stHandle.dwActionFlag);
    EXPECT_EQ(ip->stHandle.dwRecordLatch, 9u);
    EXPECT_EQ(ip->stHandle.stPtzLink[1].nValue, 8);
    // "MacConflict" is read into the same record type. Channel 20 lies past its 16 channels, and
    // the reserved bytes have to come through unchanged.
    ASSERT_EQ(parseRecord("MacConflict", R"({"EventHandler":{"RecordChannels":[2,20],"PtzLink":[["Tour",1,0,0,1]]}})", *ip), 1);
    EXPECT_EQ(ip->stHandle.byRecord[2], 1);
    EXPECT_EQ(ip->stHandle.stPtzLink[1].nValue, 8);  // not carried by this record
    EXPECT_TRUE(sameBytes(ip->byReserved, ipBefore.byReserved));

    const std::string doc = R"({"StorageLowSpace":{"En":1,"LowerLimit":15}})";
    p = packText("StorageLowSpace", doc);
    EXPECT_EQ(p.table, reqtest::parse(R"({"Enable":true,"LowerLimit":15})"));
}

// Each row of the grid travels as one number in which bit n is column n.
TEST(ConfigFixEventTest, VideoDetection)
{
    auto motion = zeroed<QX_MOTION_DETECT_CFG_EX>();
    motion->wMotionRow = 2;
    motion->wMotionCol = 3;
    // Columns 0 and 2 of row 0 give 1 + 4 = 5, and row 1 is empty, hence [5,0]. The cell at [5][5]
    // lies outside the 2 by 3 grid and is not written.
    motion->byDetected[0][0] = 1;
    motion->byDetected[0][2] = 1;
    motion->byDetected[5][5] = 1;
    Packed p = packRecord("MotionDetect", *motion);
    EXPECT_EQ(p.table["Region"], reqtest::parse("[5,0]"));
    EXPECT_EQ(p.table["Col"].asInt(), 3);

    motion->byDetected[1][1] = 1;
    ASSERT_EQ(parseRecord("MotionDetect", R"({"Region":[5]})", *motion), 1);
    EXPECT_EQ(motion->byDetected[0][1], 0);
    EXPECT_EQ(motion->byDetected[0][2], 1);
    EXPECT_EQ(motion->byDetected[1][1], 0);  // a row the array lacks is cleared
    EXPECT_EQ(motion->byDetected[5][5], 1);  // outside the grid in use
    ASSERT_EQ(parseRecord("MotionDetect", R"({"Col":40,"Row":18,"Level":70000})", *motion), 1);
    EXPECT_EQ(motion->wMotionCol, 32);
    EXPECT_EQ(motion->wMotionRow, 18);
    EXPECT_EQ(motion->wSenseLevel, 70000 & 0xFFFF);  // its low 16 bits
    // Rows and columns: their low 16 bits, at most 32.
    ASSERT_EQ(parseRecord("MotionDetect", R"({"Col":65537,"Row":-1})", *motion), 1);
    EXPECT_EQ(motion->wMotionCol, 1);
    EXPECT_EQ(motion->wMotionRow, 32);
    // The stored column count is 1 when this call starts. Cell 31 can only be set if the new "Col"
    // is applied before "Region" is spread over the cells, so that order has to stay.
    ASSERT_EQ(parseRecord("MotionDetect", R"({"Region":[-1],"Row":1,"Col":32})", *motion), 1);
    EXPECT_EQ(motion->byDetected[0][31], 1);
    EXPECT_EQ(packRecord("MotionDetect", *motion).table["Region"][0].asInt(), -1);
    // A stored cell byte other than 0 or 1 is one cell, not the cells beside it.
    motion->byDetected[0][0] = 3;
    std::memset(&motion->byDetected[0][1], 0, 31);
    EXPECT_EQ(packRecord("MotionDetect", *motion).table["Region"][0].asInt(), 1);

    auto blind = zeroed<QX_BLIND_CFG_EX>();
    blind->byBlindLevel = 3;
    EXPECT_EQ(packRecord("BlindDetect", *blind).table["Level"].asInt(), 3);
    // 260 - 256 = 4.
    ASSERT_EQ(parseRecord("BlindDetect", R"({"Level":260})", *blind), 1);
    EXPECT_EQ(blind->byBlindLevel, 4);  // its low 8 bits

    auto loss = zeroed<QX_VIDEO_LOST_CFG_EX>();
    loss->stSect[1][1].iEndHour = 9;
    loss->stHandle.byRecord[0] = 1;
    const QX_VIDEO_LOST_CFG_EX lossBefore = *loss;
    // Without "EventHandler" this record keeps its linkage, whereas "IPConflict" treats the
    // missing member as an empty one and clears its channels. Setting the switch back to 0 then
    // makes the records equal byte for byte.
    ASSERT_EQ(parseRecord("LossDetect", R"({"Enable":true})", *loss), 1);
    EXPECT_EQ(loss->byAlarmEn, 1);
    loss->byAlarmEn = 0;
    EXPECT_TRUE(sameBytes(*loss, lossBefore));

    // The text protocol's regions.
    p = packText("MotionDetect", R"({"MotionDetect":{"Region":[{"En":"101"},{"En":5}],"Row":2}})");
    EXPECT_EQ(p.table["Region"], reqtest::parse("[5,0]"));
    EXPECT_EQ(p.table["Row"].asInt(), 2);
    char buffer[512] = R"({"MotionDetect":{"Region":[]}})";
    // The text's "Region" starts empty and still receives a row, so this list grows to fit, unlike
    // the channel lists. The row is padded on the left to the column count: 5 over 4 columns is
    // "0101", with column 0 as the last digit.
    ASSERT_EQ(parseBytes("MotionDetect", R"({"Region":[5],"Col":4})", buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(buffer)["MotionDetect"]["Region"][0]["En"].asString(), "0101");
    // The column count 4000 is limited to 32, so the row is 29 zeros followed by "101".
    ASSERT_EQ(parseBytes("MotionDetect", R"({"Region":[5],"Col":4000})", buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(buffer)["MotionDetect"]["Region"][0]["En"].asString(), std::string(29, '0') + "101");
    // A row with column 31 on, as the binary packer writes it (a negative number).
    ASSERT_EQ(parseBytes("MotionDetect", R"({"Region":[-2147483643],"Col":32})", buffer, sizeof buffer, 0,
                         QX_FIX_MODE_TEXT),
              1);
    EXPECT_EQ(reqtest::parse(buffer)["MotionDetect"]["Region"][0]["En"].asString(), "1" + std::string(28, '0') + "101");
}

// The name exists only for text mode, and its table wraps the values in "HealthReport". Intervals
// differ by a factor of 60: 30 becomes 1800 on the way out, and 90 comes back as 1 because the
// division rounds down. The same record name in binary mode is refused both ways.
TEST(ConfigFixEventTest, HealthMailIsTextOnly)
{
    const Packed p = packText("HealthMail", R"({"HealthMail":{"En":1,"Interval":30}})");
    EXPECT_EQ(p.table, reqtest::parse(R"({"HealthReport":{"Enable":true,"Interval":1800}})"));
    char buffer[128] = R"({"HealthMail":{"En":1,"Interval":30}})";
    ASSERT_EQ(parseBytes("HealthMail", R"({"HealthReport":{"Interval":90}})", buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(buffer), reqtest::parse(R"({"HealthMail":{"En":1,"Interval":1}})"));
    char record[64] = {};
    EXPECT_FALSE(packBytes("HealthMail", record, sizeof record).result);
    EXPECT_EQ(parseBytes("HealthMail", "{}", record, sizeof record), -1);
}

// Packs a random record, damages a copy and expects parsing to restore the copy byte for byte. The
// random values are limited to what the table can express, because anything else could not survive
// the trip.
TEST(ConfigFixEventTest, RoundTripsOfRandomRecords)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        auto alarm = zeroed<QX_ALARMIN_CFG_EX>();
        scramble(*alarm, seed);
        alarm->byAlarmEn = gen() % 2;
        alarm->bySensorType = gen() % 2;
        for (auto& day : alarm->stSect) {
            for (QX_TSECT& s : day) {
                // The braces evaluate left to right, so a seed gives the same record on each run.
                // The switch stays below 100 because a section text takes at most two digits per
                // later field and the times stay within a real day.
                s = QX_TSECT{static_cast<int32_t>(gen() % 100), static_cast<int32_t>(gen() % 24),
                             static_cast<int32_t>(gen() % 60), static_cast<int32_t>(gen() % 60),
                             static_cast<int32_t>(gen() % 24), static_cast<int32_t>(gen() % 60),
                             static_cast<int32_t>(gen() % 60)};
            }
        }
        QX_MSG_HANDLE_EX& h = alarm->stHandle;
        for (uint8_t* list : {h.byAlarmOut, h.byRecord, h.bySnapshot, h.byTour}) {
            for (int n = 0; n < QX_MAX_LINK_CHANNELS; ++n) {
                // Only 0 and 1 survive, since a channel list records whether a channel is on, not
                // the byte behind it.
                list[n] = gen() % 2;
            }
        }
        for (QX_EVENT_PTZ_LINK& link : h.stPtzLink) {
            link = QX_EVENT_PTZ_LINK{static_cast<int32_t>(gen() % 4), static_cast<int32_t>(gen() % 256)};
            // Links of type 0 are not written, and reading resets unnamed slots, so a leftover
            // value beside type 0 would come back as 0 and break the comparison.
            if (link.nType == 0) {
                link.nValue = 0;
            }
        }
        h.bMessageEnable = gen() % 2;
        h.bMMSEnable = gen() % 2;
        h.bMatrixEnable = gen() % 2;
        h.bLogEnable = gen() % 2;
        h.byMailAttachType = gen() % 2;
        QX_ALARMIN_CFG_EX back = *alarm;
        // Each change below hits something the table carries, so a correct parse has to undo it. A
        // new change belongs here only if its field is written by the packer.
        back.byAlarmEn ^= 1;
        back.stSect[3][2].iEndMin = 77;
        back.stHandle.byRecord[7] ^= 1;
        back.stHandle.stPtzLink[4].nValue += 1;
        // Flips both flags, which only works if the table also states a switch that is off.
        back.stHandle.dwActionFlag ^= QX_ALARM_ACTION_BEEP | QX_ALARM_ACTION_TOUR;
        ASSERT_EQ(parseRecord("Alarm", textOf(packRecord("Alarm", *alarm).table), back), 1);
        EXPECT_TRUE(sameBytes(back, *alarm)) << seed;
    }
}

// The converter's public linkage and section writers, called as they are.
TEST(ConfigFixEventTest, LinkageAndSectionWritersByName)
{
    // Uses EXPECT and not ASSERT because the fatal form returns without a value, which a lambda
    // returning a Value cannot do.
    const auto json = [](const char* text) {
        Value v;
        EXPECT_TRUE(NetSDK::Json::Reader().parse(text, v, false)) << text;
        return v;
    };
    QX_TSECT section{6, 8, 30, 0, 17, 45, 30};  // switch, begin, end
    Value text;
    EXPECT_EQ(CReqConfigProtocolFix::PacketNormalTime(section, text), 1);
    EXPECT_EQ(text.asString(), "6 08:30:00-17:45:30");
    // The record form reduces the switch to 0 or 1, so 6 becomes 1, while the normal form above
    // keeps the 6.
    EXPECT_EQ(CReqConfigProtocolFix::PacketRecordTime(section, text), 1);
    EXPECT_EQ(text.asString(), "1 08:30:00-17:45:30");
    section.bEnable = 0;
    CReqConfigProtocolFix::PacketRecordTime(section, text);
    EXPECT_EQ(text.asString(), "0 08:30:00-17:45:30");

    // Binary record to table and back; a null record writes and reads nothing.
    auto h = zeroed<QX_MSG_HANDLE_EX>();
    h->dwActionFlag = QX_ALARM_ACTION_RECORD;
    h->byRecord[1] = h->byRecord[3] = 1;
    h->dwRecordLatch = 10;
    Value handler;
    EXPECT_EQ(CReqConfigProtocolFix::Packet_EventHandler_Binary(handler, nullptr), -1);
    EXPECT_TRUE(handler.isNull());
    // These linkage functions return -1 with a record as well as without one, so the filled table,
    // not the result, shows that the work was done.
    EXPECT_EQ(CReqConfigProtocolFix::Packet_EventHandler_Binary(handler, h.get()), -1);
    EXPECT_TRUE(handler["RecordEnable"].asBool());
    ASSERT_EQ(handler["RecordChannels"].size(), 2u);
    EXPECT_EQ(handler["RecordChannels"][1].asInt(), 3);
    auto back = zeroed<QX_MSG_HANDLE_EX>();
    EXPECT_EQ(CReqConfigProtocolFix::Parse_EventHandler_Binary(handler, nullptr), -1);
    EXPECT_EQ(CReqConfigProtocolFix::Parse_EventHandler_Binary(handler, back.get()), -1);
    EXPECT_EQ(back->dwActionFlag & QX_ALARM_ACTION_RECORD, QX_ALARM_ACTION_RECORD);
    EXPECT_EQ(back->byRecord[3], 1);
    EXPECT_EQ(back->byRecord[2], 0);
    EXPECT_EQ(back->dwRecordLatch, 10u);

    // The older text protocol's form to the table and back.
    Value f5 = json(R"({"RecordEn":1,"Record":[{"En":0},{"En":1},{"En":0}],"EventLatch":4})");
    Value table;
    EXPECT_EQ(CReqConfigProtocolFix::Packet_EventHandler_F5(table, f5), -1);
    EXPECT_TRUE(table["RecordEnable"].asBool());
    EXPECT_EQ(table["RecordChannels"], json("[1]"));
    EXPECT_EQ(table["Dejitter"].asInt(), 4);
    // Swaps the channels in the table so that the write-back has to switch off entry 1 and switch
    // on entries 0 and 2 in the same three-entry text list.
    table["RecordChannels"] = json("[0,2]");
    EXPECT_EQ(CReqConfigProtocolFix::Parse_EventHandler_F5(table, f5), -1);
    EXPECT_EQ(f5["Record"], json(R"([{"En":1},{"En":0},{"En":1}])"));
}

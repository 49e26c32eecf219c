// Record-set writers and readers (one field table per kind, used both ways)
// and the "RecordUpdater" requests: writer goldens judged by python3, reader
// fixtures, every kind written and read back equal, and the read of a record
// of an older, shorter layout given back in a buffer of exactly its size.
// Times of the local calendar are taken in a zone nine hours east.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "netsdk/requests/ReqRecordUpdater.h"
#include "netsdk/requests/ReqStorage.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace recordsettest {

std::string compact(const Value& v)
{
    NetSDK::Json::FastWriter w;
    // FastWriter ends its output with a line feed by default. Without this call each text would
    // carry one.
    w.omitEndingLineFeed();
    return w.write(v);
}

// Several tests call this and drop the text, because the request is to be serialized before its
// reply is read.
std::string textOf(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

int read(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// The array's length is deduced from the field. The last byte is never written, so the field has
// to be zeroed beforehand to be terminated. strncpy pads the rest with zeros, which the byte
// comparisons below need.
template <std::size_t N>
void put(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
}

// Members go in the order year, month, day, hour, minute, second. Leaving out the last three means
// midnight.
NET_TIME at(uint32_t y, uint32_t mo, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0)
{
    return NET_TIME{y, mo, d, h, mi, s};
}

bool sameTime(const NET_TIME& a, const NET_TIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The time zone belongs to the whole process, so it is set before each test and put back
// afterwards. Without that, the expected seconds would depend on the machine and later tests would
// run in the wrong zone.
class RecordSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied into a string before setenv runs, since setenv may make the pointer from getenv
        // invalid.
        m_oldTz = tz != nullptr ? tz : "";
        // Remembered apart from the text, because an unset TZ and an empty one mean different
        // things.
        m_hadTz = tz != nullptr;
        // POSIX counts the offset westward, so "JST-9" lies nine hours ahead of UTC.
        setenv("TZ", "JST-9", 1);
        // Makes the C library take over the changed variable, for localtime and mktime alike.
        tzset();
    }
    void TearDown() override
    {
        // A variable that was not there is removed again. Setting it to an empty text would select
        // UTC instead of the system's zone.
        if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_oldTz;
    bool m_hadTz = false;
};

// --- writers -----------------------------------------------------------------------------

TEST_F(RecordSetTest, WritersMatchTheirGoldens)
{
    // Each pair is the text written and its golden. They are collected here and judged by python3
    // in one call at the end.
    std::vector<std::pair<std::string, std::string>> pairs;

    auto burn = std::make_unique<tagNET_BURN_CASE_INFO>();
    burn->nChannel = 2;
    burn->stuStartTime = at(2026, 1, 2, 3, 4, 5);
    burn->stuEndTime = at(2026, 1, 2, 4, 0, 0);
    burn->nTitleNo = 1;
    burn->nTitleNum = 5;
    burn->nDiscNum = 2;
    put(burn->szName, "case");
    // The two names stand in slots 3 and 7 with empty slots around them. The golden has
    // ["Ann","Bo"], so the writer skips empty slots, and a list without any name, like the
    // suspects, becomes null.
    put(burn->szPolice[3], "Ann");
    put(burn->szPolice[7], "Bo");
    Value v;
    CReqRecordUpdaterPacket::PacketNetBurnCaseInfo(v, *burn);
    pairs.emplace_back(compact(v), R"({"StartTime":"2026-01-02 03:04:05","EndTime":"2026-01-02 04:00:00","Channel":2,
        "TitleInfo":{"no":1,"num":5,"discNum":2,"name":"case","place":"","police":["Ann","Bo"],"suspect":null,
        "memo":"","videoName":"","clonePerson":""}})");

    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->stuCreateTime = at(1970, 1, 1);  // before 1970 in UTC: 0
    put(card->szCardNo, "C1");
    // Claims more doors than the array's 32 elements. The writer must stop at 32 and not read on
    // into the members behind.
    card->nDoorNum = 40;
    for (int i = 0; i < 32; ++i) card->nDoors[i] = i;
    card->nTimeSectionNum = 0;
    card->bHandicap = 1;
    // A fresh value for each record, so a member left by the previous writer cannot satisfy a
    // check on this one.
    v = Value();
    CReqRecordUpdaterPacket::PacketNetRecordsetAccessCtlCard(v, *card);
    EXPECT_EQ(v["Doors"].size(), 32u);
    EXPECT_EQ(v["Doors"][31u].asInt(), 31);
    // No time sections are written as a member that is present and null, neither left out nor an
    // empty array. Both halves are tested because reading a missing member also yields null.
    EXPECT_TRUE(v["TimeSections"].isNull() && v.isMember("TimeSections"));
    // Midnight local time is 15:00 UTC on the day before, -32400 seconds. The writer gives 0 in
    // place of the negative number.
    pairs.emplace_back(compact(v["CreateTime"]), "0");
    pairs.emplace_back(compact(v["Handicap"]), "true");
    card->stuCreateTime = at(2040, 1, 1, 9);  // 2208988800 seconds, narrowed to 32 signed bits
    v = Value();
    CReqRecordUpdaterPacket::PacketNetRecordsetAccessCtlCard(v, *card);
    // 09:00 local time is midnight UTC, so the full count is 2208988800, and 2208988800 -
    // 4294967296 = -2085978496.
    pairs.emplace_back(compact(v["CreateTime"]), "-2085978496");

    tagNET_RECORD_COMMODITY_NOTICE notice{};
    // The source 3 has no word and is written as an empty text, while the member itself stays. A
    // time that was never set is written as all zeros.
    notice.emSource = 3;
    notice.fPrice = 12.5f;
    v = Value();
    CReqRecordUpdaterPacket::PacketNetRecordCommodityNotice(v, notice);
    pairs.emplace_back(compact(v), R"({"SaleTime":"0000-00-00 00:00:00","Name":"","Source":"","URL":"","Price":12.5,"ID":""})");

    tagNET_RECORD_GPS_LOCATION_INFO gps{};
    // 120.25 and 30.5 are exact in binary, so the golden can hold their short decimal form. The
    // radius is a text field and stays a string.
    gps.dbLongitude = 120.25;
    gps.dbLatitude = 30.5;
    put(gps.szRadius, "50");
    v = Value();
    CReqRcordUpdaterImport::PacketGpsLocationRecords(v, &gps);
    pairs.emplace_back(compact(v), R"({"Longitude":120.25,"Latitude":30.5,"PlaceName":"","Radius":"50"})");

    tagNET_TRAFFIC_LIST_RECORD red{};
    put(red.szPlateNumber, "A123");
    red.emPlateType = 15;
    red.nAuthorityNum = 2;
    // Both items have the same authority, the first enabled and the second not. As they share one
    // "OpenGate" member, the later item decides and the golden says false.
    red.stuAuthorityList[0] = {sizeof(tagNET_AUTHORITY_ITEM), 1, 1, {}};
    red.stuAuthorityList[1] = {sizeof(tagNET_AUTHORITY_ITEM), 1, 0, {}};
    v = Value();
    CReqRecordUpdaterPacket::PacketNetTrafficListRecord(v, red, NET_RECORD_TRAFFICREDLIST);
    // The blank after "OfficialCar" belongs to the word and must not be trimmed.
    pairs.emplace_back(compact(v["PlateType"]), R"("OfficialCar ")");
    pairs.emplace_back(compact(v["AuthorityList"]), R"({"OpenGate":false})");
    // One record type serves both lists and the kind decides what is written: the red list gets
    // "AuthorityList", the black list gets "ControlledType", and neither gets the other's member.
    EXPECT_FALSE(v.isMember("ControlledType"));
    red.emControlledType = 4;
    v = Value();
    CReqRecordUpdaterPacket::PacketNetTrafficListRecord(v, red, NET_RECORD_TRAFFICBLACKLIST);
    pairs.emplace_back(compact(v["ControlledType"]), R"("Breaking")");
    EXPECT_FALSE(v.isMember("AuthorityList"));

    tagNET_RECORD_REGISTER_USER_STATE user{};
    // Neither value has a word to be written. These members are then left out, unlike the
    // commodity source above, which is written as an empty text.
    user.emSupportLock = 0;
    user.emVideoTalkState = 7;
    v = Value();
    CReqRecordUpdaterPacket::PacketNetRecordRegisterUserState(v, user);
    EXPECT_FALSE(v.isMember("SupportLock"));
    EXPECT_FALSE(v.isMember("VideoTalkState"));

    reqtest::expectPythonReadsAsGolden(pairs, "recordset-goldens");
}

// --- readers -----------------------------------------------------------------------------

TEST_F(RecordSetTest, ReadersFollowTheirFixtures)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    // Loaded with values the reply has to replace, so the checks below can tell a reset from a
    // field that was never touched.
    card->nDoorNum = 7;
    card->bHandicap = 1;
    std::string forty(40, 'x');
    // The inner lambda runs at once and yields the numbers 100 to 139. Door i thus carries 100 +
    // i, and the last one that fits is door 31 with 131.
    ASSERT_EQ(CReqFindNextDBRecord::ParseAccessControlCardInfo(
                  parse(R"({"Doors":)" + std::string("[") + [] {
                      std::string s;
                      for (int i = 0; i < 40; ++i) s += (i ? "," : "") + std::to_string(i + 100);
                      return s;
                  }() + R"(],"TimeSections":[3,5],"CardNo":")" + forty + R"(","CreateTime":0})"),
                  *card),
              1);
    EXPECT_EQ(card->dwSize, sizeof(tagNET_RECORDSET_ACCESS_CTL_CARD));
    // The count is cut along with the list: 32, not the 40 that were sent.
    EXPECT_EQ(card->nDoorNum, 32);
    EXPECT_EQ(card->nDoors[31], 131);
    EXPECT_EQ(card->nTimeSectionNum, 2);
    EXPECT_EQ(card->nTimeSections[1], 5);
    // 40 characters into a field of 32 bytes leave 31 and the terminator.
    EXPECT_EQ(std::string(card->szCardNo), forty.substr(0, 31));
    EXPECT_EQ(card->bHandicap, 0);  // missing reads false
    EXPECT_TRUE(sameTime(card->stuCreateTime, at(1970, 1, 1, 9)));  // 0 seconds, read in the writer's calendar
    ASSERT_EQ(CReqFindNextDBRecord::ParseAccessControlCardInfo(parse(R"({"Doors":[]})"), *card), 1);
    EXPECT_EQ(card->nDoorNum, 0);
    card->nDoorNum = 4;
    // A value that is no array leaves the old count, whereas the empty array above sets it to 0.
    ASSERT_EQ(CReqFindNextDBRecord::ParseAccessControlCardInfo(parse(R"({"Doors":5})"), *card), 1);
    EXPECT_EQ(card->nDoorNum, 4);
    card->dwSize = 12;
    // A null record is reported with 0 and changes nothing. The odd size of 12 is a marker to show
    // that not even dwSize is rewritten.
    EXPECT_EQ(CReqFindNextDBRecord::ParseAccessControlCardInfo(Value(), *card), 0);
    EXPECT_EQ(card->dwSize, 12u);

    tagNET_TRAFFIC_LIST_RECORD car{};
    car.emPlateColor = 6;
    car.emControlledType = 2;
    put(car.szMasterOfCar, "Kim");
    put(car.szPlateNumber, "B77");
    // Both members are of no use to the reader: the colour is a number where a text is wanted, and
    // "breaking" is not the exact word. The preset 6 and 2 must stay.
    ASSERT_EQ(CReqFindNextDBRecord::ParseTrafficListRecord(parse(R"({"PlateColor":3,"ControlledType":"breaking"})"),
                                                           car, NET_RECORD_TRAFFICBLACKLIST),
              1);
    EXPECT_EQ(car.emPlateColor, 6);
    EXPECT_EQ(car.emControlledType, 2);
    EXPECT_STREQ(car.szMasterOfCar, "Kim");  // missing texts keep the record's
    EXPECT_STREQ(car.szPlateNumber, "B77");
    ASSERT_EQ(CReqFindNextDBRecord::ParseTrafficListRecord(parse(R"({"PlateColor":"Purple","ControlledType":"Breaking"})"),
                                                           car, NET_RECORD_TRAFFICBLACKLIST),
              1);
    // A colour given as a text does replace the old value, even when, as here, the result is 0.
    // Only a value of the wrong kind keeps it.
    EXPECT_EQ(car.emPlateColor, 0);
    EXPECT_EQ(car.emControlledType, 4);
    // The array form: element i fills item i, each "OpenGate" raises the
    // record's count; the writer's object form reads no item; the count never
    // passes the 16 items.
    tagNET_TRAFFIC_LIST_RECORD red{};
    ASSERT_EQ(CReqFindNextDBRecord::ParseTrafficListRecord(parse(R"({"AuthorityList":[{"OpenGate":true}]})"), red,
                                                           NET_RECORD_TRAFFICREDLIST),
              1);
    EXPECT_EQ(red.nAuthorityNum, 1);
    EXPECT_EQ(red.stuAuthorityList[0].emAuthority, 1);
    EXPECT_EQ(red.stuAuthorityList[0].bEnable, 1);
    ASSERT_EQ(CReqFindNextDBRecord::ParseTrafficListRecord(parse(R"({"AuthorityList":{"OpenGate":false}})"), red,
                                                           NET_RECORD_TRAFFICREDLIST),
              1);
    EXPECT_EQ(red.nAuthorityNum, 1);
    EXPECT_EQ(red.stuAuthorityList[0].bEnable, 1);
    // The count starts at 5 on purpose. It is raised from what the record held and not reset, so
    // one "OpenGate" makes 6. The items are still filled from index 0, so a caller who wants a
    // true count has to clear it first.
    red = {};
    red.nAuthorityNum = 5;
    ASSERT_EQ(CReqFindNextDBRecord::ParseTrafficListRecord(parse(R"({"AuthorityList":[{},{"OpenGate":false}]})"), red,
                                                           NET_RECORD_TRAFFICREDLIST),
              1);
    EXPECT_EQ(red.nAuthorityNum, 6);
    // The entry without "OpenGate" gets its size and no authority, and does not raise the count.
    EXPECT_EQ(red.stuAuthorityList[0].dwSize, sizeof(tagNET_AUTHORITY_ITEM));
    EXPECT_EQ(red.stuAuthorityList[0].emAuthority, 0);
    EXPECT_EQ(red.stuAuthorityList[1].emAuthority, 1);
    EXPECT_EQ(red.stuAuthorityList[1].bEnable, 0);
    std::string many = "[";
    // Starting from the 6 of the previous reply, 40 more would make 46. The count has to stop at
    // 16.
    for (int i = 0; i < 40; ++i) many += std::string(i ? "," : "") + R"({"OpenGate":true})";
    ASSERT_EQ(CReqFindNextDBRecord::ParseTrafficListRecord(parse(R"({"AuthorityList":)" + many + "]}"), red,
                                                           NET_RECORD_TRAFFICREDLIST),
              1);
    EXPECT_EQ(red.nAuthorityNum, 16);

    tagNET_RECORD_REGISTER_USER_STATE user{};
    // The talk state is read from a number, where 2 gives 3. "MonitorState" is missing and ends at
    // 3 as well, so a 3 there does not prove that the reply named a state.
    ASSERT_EQ(CReqFindNextDBRecord::ParseRegisterUserStateInfo(parse(R"({"VideoTalkState":2})"), user), 1);
    EXPECT_EQ(user.emVideoTalkState, 3);
    EXPECT_EQ(user.emMonitorState, 3);
    ASSERT_EQ(CReqFindNextDBRecord::ParseRegisterUserStateInfo(parse(R"({"VideoTalkState":"Idle"})"), user), 1);
    EXPECT_EQ(user.emVideoTalkState, 0);

    tagNET_RECORD_VIDEO_TALK_CONTACT contact{};
    ASSERT_EQ(CReqFindNextDBRecord::ParseVideoTalkContactInfo(
                  parse(R"({"Nickname":"a","NickName":"b","Type":"vth"})"), contact),
              1);
    EXPECT_STREQ(contact.szNickname, "b");
    EXPECT_EQ(contact.emContactType, 0);

    tagNET_RECORD_COMMODITY_NOTICE notice{};
    notice.fPrice = 3.0f;
    // A whole number is not taken as a price, so the old 3.0 stays. Only a number with a fraction
    // part, as in 12.5, is read.
    ASSERT_EQ(CReqFindNextDBRecord::ParseCommodityNoticeInfo(parse(R"({"Price":12})"), notice), 1);
    EXPECT_EQ(notice.fPrice, 3.0f);
    ASSERT_EQ(CReqFindNextDBRecord::ParseCommodityNoticeInfo(parse(R"({"Price":12.5})"), notice), 1);
    EXPECT_EQ(notice.fPrice, 12.5f);
}

// --- round trips ---------------------------------------------------------------------------

// Every kind's record written and read back compares equal member for member.
TEST_F(RecordSetTest, EveryKindReadsBackWhatItWrote)
{
    // Writes the record, parses the text again and reads it into a zeroed buffer of the same size.
    // The final memcmp also covers padding and the bytes behind each text, so `record` must have
    // been zeroed before it was filled.
    auto check = [](_EM_NET_RECORD_TYPE kind, const void* record, std::size_t size) {
        Value v;
        // A failed ASSERT leaves only this lambda. The test goes on with the next kind, so one
        // broken kind does not hide the others.
        ASSERT_TRUE(CReqRecordUpdaterPacket::PacketRecord(v, kind, record));
        // Taken from the record's second 32-bit word, which is nRecNo right after dwSize. The
        // number is added here so that the reader can restore it. A kind laid out differently
        // cannot use this lambda.
        v["RecNo"] = reinterpret_cast<const int32_t*>(record)[1];
        std::vector<unsigned char> back(size, 0);
        ASSERT_EQ(CReqFindNextDBRecord::ParseRecord(parse(compact(v)), kind, back.data()), 1) << kind;
        EXPECT_EQ(std::memcmp(back.data(), record, size), 0) << "kind " << kind << ": " << compact(v);
    };
    // The explicit T() zeroes the record before the fields are set, which the comparison by bytes
    // needs.
    tagNET_TRAFFIC_LIST_RECORD red = tagNET_TRAFFIC_LIST_RECORD();
    red.dwSize = sizeof red;
    red.nRecNo = 4;
    put(red.szPlateNumber, "B77");
    put(red.szMasterOfCar, "Kim");
    red.emPlateType = 2;
    red.emPlateColor = 3;
    red.emVehicleType = 5;
    red.emVehicleColor = 9;
    red.stuBeginTime = at(2026, 5, 6, 7, 8, 9);
    // The authorities are written as one object, which reads back no item
    // (devices answer with an array): the round trip carries none.
    check(NET_RECORD_TRAFFICREDLIST, &red, sizeof red);
    // Set only after the red list was checked. That kind does not write "ControlledType", so the
    // value would be lost and the comparison would fail.
    red.emControlledType = 3;
    check(NET_RECORD_TRAFFICBLACKLIST, &red, sizeof red);

    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    card->nRecNo = 9;
    card->stuCreateTime = at(2026, 12, 13, 8, 30, 0);
    put(card->szCardNo, "A1B2");
    put(card->szPassword, "4321");
    // Two doors, of which the first keeps the number 0. A door 0 is an ordinary entry and must not
    // be taken for the end of the list.
    card->nDoorNum = 2;
    card->nDoors[1] = 3;
    card->nTimeSectionNum = 1;
    card->nTimeSections[0] = 255;
    card->bIsValid = 1;
    card->bHandicap = 1;
    put(card->szCardName, "front");
    // The end of the validity stays unset, so an all-zero time has to survive the trip beside a
    // real one.
    card->stuValidDateStart = at(2026, 1, 1);
    check(NET_RECORD_ACCESSCTLCARD, card.get(), sizeof *card);

    tagNET_RECORDSET_ACCESS_CTL_PWD pwd = tagNET_RECORDSET_ACCESS_CTL_PWD();
    pwd.dwSize = sizeof pwd;
    pwd.nRecNo = 2;
    // The last second of a leap day: a slip in the calendar or the zone would show up as another
    // date.
    pwd.stuCreateTime = at(2000, 2, 29, 23, 59, 59);
    put(pwd.szDoorOpenPwd, "secret");
    pwd.nDoorNum = 1;
    pwd.nDoors[0] = 6;
    check(NET_RECORD_ACCESSCTLPWD, &pwd, sizeof pwd);

    // The fractions used are exact in binary, so the way through decimal text gives back the same
    // bits. Values such as 0.1f would make the test depend on the number of digits written.
    tagNET_RECORD_TRAFFIC_FLOW_STATE flow{sizeof flow, 3, 1, 2, 30, 42.5f, 0.25f, 0.5f, 8.0f, 1.5f, 4, 5, 6, 12.0f};
    check(NET_RECORD_TRAFFICFLOW_STATE, &flow, sizeof flow);

    tagNET_RECORD_VIDEO_TALK_LOG log = tagNET_RECORD_VIDEO_TALK_LOG();
    log.dwSize = sizeof log;
    log.nRecNo = 5;
    log.stuCreateTime = at(2026, 3, 1, 12);
    // These word-coded members are all non-zero, so a word missing from the table would read back
    // as 0 and be noticed. The later records follow the same idea where they can.
    log.emCallType = 2;
    log.emEndState = 1;
    log.emPeerType = 3;
    put(log.szPeerNumber, "1001");
    log.nTalkTime = 30;
    check(NET_RECORD_VIDEOTALKLOG, &log, sizeof log);

    tagNET_RECORD_REGISTER_USER_STATE user = tagNET_RECORD_REGISTER_USER_STATE();
    user.dwSize = sizeof user;
    user.nRecNo = 6;
    user.stuCreateTime = at(2026, 3, 1, 12);
    user.bOnline = 1;
    user.nPort = 5060;
    user.emVideoTalkState = 0;  // written as a word, which reads back as 0 (devices answer with a number)
    user.stuOnlineTime = at(2026, 3, 1, 13);
    user.emDevType = 4;
    user.emSupportLock = 2;
    // 3 is also what the reader gives when "MonitorState" is missing, so this member compares
    // equal whether or not it was written.
    user.emMonitorState = 3;
    check(NET_RECORD_REGISTERUSERSTATE, &user, sizeof user);

    tagNET_RECORD_VIDEO_TALK_CONTACT contact = tagNET_RECORD_VIDEO_TALK_CONTACT();
    contact.dwSize = sizeof contact;
    contact.nRecNo = 7;
    contact.stuCreateTime = at(2026, 3, 1, 12);
    put(contact.szFirstName, "Ida");
    contact.emVTSlaveBindMode = 2;
    put(contact.szNickname, "ida");
    contact.emContactType = 2;
    contact.emRegisterType = 1;
    put(contact.szVTHPassword, "888888");
    contact.nVTSlavePort = 5060;
    check(NET_RECORD_VIDEOTALKCONTACT, &contact, sizeof contact);

    tagNET_RECORD_COMMODITY_NOTICE notice = tagNET_RECORD_COMMODITY_NOTICE();
    notice.dwSize = sizeof notice;
    notice.nRecNo = 8;
    notice.stuSaleTime = at(2026, 4, 4, 4, 4, 4);
    // Must be a source that has a word. The 3 of the writer test is written as an empty text and
    // could not come back.
    notice.emSource = 2;
    notice.fPrice = 12.5f;
    put(notice.szURL, "http://127.0.0.1/x");
    check(NET_RECORD_COMMODITYNOTICE, &notice, sizeof notice);

    tagNET_RECORD_HEALTH_CARE_NOTICE health = tagNET_RECORD_HEALTH_CARE_NOTICE();
    health.dwSize = sizeof health;
    health.nRecNo = 9;
    health.stuStartTime = at(2026, 4, 4, 8);
    health.stuEndTime = at(2026, 4, 4, 9);
    health.emOffice = 1;
    put(health.szDoctorName, "Lee");
    check(NET_RECORD_HEALTHCARENOTICE, &health, sizeof health);

    auto burn = std::make_unique<tagNET_BURN_CASE_INFO>();
    burn->dwSize = sizeof *burn;
    burn->nChannel = 1;
    burn->nTitleNum = 5;
    burn->stuStartTime = at(2026, 1, 1, 1, 1, 1);
    burn->stuEndTime = at(2026, 1, 1, 2, 1, 1);
    // The names have to start in slot 0: the writer closes gaps, so a name in a later slot would
    // come back further up and the bytes would differ.
    put(burn->szPolice[0], "Ann");
    put(burn->szSuspect[0], "X");
    put(burn->szMemo, "memo");
    // The burn case has no nRecNo: its second word is the channel.
    Value v;
    // Goes by hand through writer and reader for the same reason `check` cannot be used: it would
    // put the channel into "RecNo".
    CReqRecordUpdaterPacket::PacketNetBurnCaseInfo(v, *burn);
    auto back = std::make_unique<tagNET_BURN_CASE_INFO>();
    ASSERT_EQ(CReqBurnSessionManagerNotifyCase::ParseCaseInfo(parse(compact(v)), *back), 1);
    EXPECT_EQ(std::memcmp(back.get(), burn.get(), sizeof *burn), 0);
}

// A burn case is read into a cleared record: what the caller's record held
// before does not survive where the case says nothing.
TEST_F(RecordSetTest, ABurnCaseIsReadIntoAClearedRecord)
{
    auto info = std::make_unique<tagNET_BURN_CASE_INFO>();
    // Refills the whole record with non-zero bytes before a read, so that anything the reader does
    // not clear is visible.
    auto stale = [&] { std::memset(info.get(), 0x5A, sizeof *info); };
    stale();
    EXPECT_EQ(CReqBurnSessionManagerNotifyCase::ParseCaseInfo(Value(), *info), 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(info.get())[100], 0x5A) << "a null record leaves the caller's";

    // "TitleInfo" null: channel and times only, every title member empty.
    ASSERT_EQ(CReqBurnSessionManagerNotifyCase::ParseCaseInfo(
                  parse(R"({"Channel":2,"StartTime":"2026-01-02 03:04:05","EndTime":"2026-01-02 04:04:05",)"
                        R"("TitleInfo":null})"),
                  *info),
              1);
    // Everything not set here is zero. Comparing the full record proves that the stale fill is
    // gone from every byte, not just from the named members.
    auto expected = std::make_unique<tagNET_BURN_CASE_INFO>();
    expected->dwSize = sizeof *expected;
    expected->nChannel = 2;
    expected->stuStartTime = at(2026, 1, 2, 3, 4, 5);
    expected->stuEndTime = at(2026, 1, 2, 4, 4, 5);
    EXPECT_EQ(std::memcmp(info.get(), expected.get(), sizeof *info), 0);

    // 40 police names keep the first 32; a name of 40 characters its first 31.
    Value names(NetSDK::Json::arrayValue);
    // Apart from the long first one, each name carries its own index, so slot 31 must hold "n31".
    // A shifted or dropped entry would show another number.
    for (int i = 0; i < 40; ++i) names.append(i == 0 ? std::string(40, 'p') : "n" + std::to_string(i));
    Value record;
    record["TitleInfo"]["police"] = names;
    record["TitleInfo"]["suspect"] = names;
    record["TitleInfo"]["name"] = std::string(200, 'c');
    stale();
    ASSERT_EQ(CReqBurnSessionManagerNotifyCase::ParseCaseInfo(record, *info), 1);
    EXPECT_EQ(std::string(info->szPolice[0]), std::string(31, 'p'));
    EXPECT_STREQ(info->szPolice[31], "n31");
    EXPECT_STREQ(info->szSuspect[31], "n31");
    // 200 characters are cut to 127, one less than the field's 128 bytes.
    EXPECT_EQ(std::string(info->szName), std::string(127, 'c'));
    // The record has no "Channel", so a 0 here comes from the clearing and not from the reply.
    EXPECT_EQ(info->nChannel, 0);
    EXPECT_STREQ(info->szMemo, "");
    EXPECT_EQ(info->dwSize, sizeof *info);
}

// --- requests ------------------------------------------------------------------------------

constexpr tagReqPublicParam kHeader{77, (0x1234u << 8) | 43u, 0x5101};

TEST_F(RecordSetTest, RequestsWriteTheirParams)
{
    CReqRecordUpdaterInstance instance(CReqRecordUpdaterInstance::GetRecordNameByType(NET_RECORD_TRAFFICBLACKLIST));
    EXPECT_EQ(parse(textOf(instance))["params"], parse(R"({"name":"TrafficBlackList"})"));
    // Kinds without a record set give an empty name and not a null pointer, which EXPECT_STREQ
    // would report as different.
    for (int kind : {0, 6, 7, 12, 13, 16, 18, -1})
        EXPECT_STREQ(CReqRecordUpdaterInstance::GetRecordNameByType(kind), "") << kind;

    int32_t recno = 12;
    CReqRecordUpdaterRemove remove;
    // For a removal the buffer is the bare record number, 4 bytes long, and not a record.
    remove.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, &recno, 4});
    EXPECT_EQ(parse(textOf(remove))["params"], parse(R"({"recno":12})"));

    auto burn = std::make_unique<tagNET_BURN_CASE_INFO>();
    burn->dwSize = sizeof *burn;
    burn->nTitleNum = 5;
    CReqRecordUpdaterUpdate update;
    // The burn case has no record number, so nTitleNum stands in and 5 goes out as "recno", here
    // and in the get request below. The buffer length is 0 in both and does not stop them.
    update.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_BURN_CASE, burn.get(), 0});
    const Value u = parse(textOf(update));
    EXPECT_EQ(u["params"]["recno"].asInt(), 5);
    EXPECT_TRUE(u["params"]["record"]["TitleInfo"].isObject());
    CReqRcordUpdaterGet get;
    get.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_BURN_CASE, burn.get(), 0});
    EXPECT_EQ(parse(textOf(get))["params"], parse(R"({"recno":5})"));

    // Import: whole GPS records only; another kind sends "params": null.
    std::vector<tagNET_RECORD_GPS_LOCATION_INFO> gps(3);
    for (auto& g : gps) g.dwSize = sizeof g;
    // One byte short of three records, so only the 2 complete ones may be sent and the third must
    // not be read in part.
    CReqRcordUpdaterImport import;
    import.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_GPS_LOCATION, gps.data(),
                                    static_cast<int32_t>(3 * sizeof gps[0] - 1)});
    EXPECT_EQ(parse(textOf(import))["params"]["records"].size(), 2u);
    CReqRcordUpdaterImport other;
    other.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, gps.data(), 500});
    const Value o = parse(textOf(other));
    EXPECT_TRUE(o.isMember("params") && o["params"].isNull());
    // With no buffer there is nothing to send and no text is built. This differs from the wrong
    // kind above, which still sends a request with null "params".
    CReqRcordUpdaterImport none;
    none.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_GPS_LOCATION, nullptr, 500});
    EXPECT_EQ(textOf(none), "");

    // Insert replies.
    CReqRcordUpdaterInsert insert;
    EXPECT_EQ(read(insert, R"({"id":1,"result":true,"params":{"recno":31}})"), 0);
    EXPECT_EQ(insert.m_param.stuInsertResult.nRecNo, 31);
    CReqRcordUpdaterInsert bare;
    // The 9 shows that a successful reply without "params" sets the number to 0 and does not leave
    // the old one.
    bare.m_param.stuInsertResult.nRecNo = 9;
    EXPECT_EQ(read(bare, R"({"id":1,"result":true})"), 0);
    EXPECT_EQ(bare.m_param.stuInsertResult.nRecNo, 0);

    // "result" is read as a boolean: a non-zero number or a non-empty text is
    // true, 0, "" and a missing "result" are false.
    for (const auto& [reply, code, recno] :
         std::vector<std::tuple<const char*, int, int32_t>>{
             {R"({"id":1,"result":1,"params":{"recno":7}})", 0, 7},
             {R"({"id":1,"result":"ok","params":{"recno":8}})", 0, 8},
             {R"({"id":1,"result":0,"params":{"recno":9}})", static_cast<int>(NET_SDK_ERROR_RETURN_DATA), -1},
             {R"({"id":1,"result":"","params":{"recno":9}})", static_cast<int>(NET_SDK_ERROR_RETURN_DATA), -1},
             {R"({"id":1,"params":{"recno":9}})", static_cast<int>(NET_SDK_ERROR_RETURN_DATA), -1}}) {
        CReqRcordUpdaterInsert one;
        // The refused replies carry a "recno" of 9. Finding -1 afterwards proves that the reader
        // looks at "result" first and leaves the number alone.
        one.m_param.stuInsertResult.nRecNo = -1;
        EXPECT_EQ(read(one, reply), code) << reply;
        EXPECT_EQ(one.m_param.stuInsertResult.nRecNo, recno) << reply;
    }
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    CReqRcordUpdaterGet numbered;
    numbered.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, card.get(),
                                      static_cast<int32_t>(sizeof *card)});
    textOf(numbered);
    EXPECT_EQ(read(numbered, R"({"id":1,"result":1,"params":{"record":{"CardNo":"R1"}}})"), 0);
    // The order is fixed: set the request up, serialize it, read the reply, then give the record
    // back. Only after this last call does the test look at the caller's card.
    numbered.GiveBack();
    EXPECT_STREQ(card->szCardNo, "R1");
}

TEST_F(RecordSetTest, AFailedReadLeavesTheRecordAndAnOlderRecordIsWrittenOnlyWithinItsSize)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    card->nRecNo = 3;
    put(card->szCardNo, "keep");
    // A copy of all bytes, so that the comparison after the failed read notices any change and not
    // only one to the card number.
    const auto before = *card;
    CReqRcordUpdaterGet get;
    get.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, card.get(),
                                 static_cast<int32_t>(sizeof *card)});
    textOf(get);
    // For an access card a reply without "record" is an error, while the traffic flow below takes
    // the same reply as a success.
    EXPECT_EQ(read(get, R"({"id":1,"result":true,"params":{}})"), static_cast<int>(NET_SDK_ERROR_RETURN_DATA));
    EXPECT_EQ(std::memcmp(&before, card.get(), sizeof before), 0);

    // Traffic flow: {} succeeds and changes nothing but what the reader sets.
    tagNET_RECORD_TRAFFIC_FLOW_STATE flow{};
    flow.dwSize = sizeof flow;
    flow.nLane = 4;
    CReqRcordUpdaterGet getFlow;
    // 56 is the full record: 14 members of 4 bytes each.
    getFlow.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_TRAFFICFLOW_STATE, &flow, 56});
    textOf(getFlow);
    EXPECT_EQ(read(getFlow, R"({"id":1,"result":true,"params":{}})"), 0);
    getFlow.GiveBack();
    EXPECT_EQ(flow.nLane, 4);

    // A caller's card of an older layout, ending before the fingerprint:
    // the buffer is exactly that long, so ASan sees any byte past it.
    constexpr std::size_t kOld = offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, stuFingerprint);
    std::unique_ptr<unsigned char[]> old(new unsigned char[kOld]());
    const uint32_t oldSize = kOld;
    // The size is the record's first word. It goes in with memcpy because the buffer is plain
    // bytes and too short to be treated as a whole card.
    std::memcpy(old.get(), &oldSize, 4);
    CReqRcordUpdaterGet getOld;
    getOld.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, old.get(),
                                    static_cast<int32_t>(kOld)});
    textOf(getOld);
    ASSERT_EQ(read(getOld, R"({"id":1,"result":true,"params":{"record":{"CardNo":"N1","CardName":"far",
        "Handicap":true,"UseTime":4}}})"),
              0);
    getOld.GiveBack();
    uint32_t size = 0;
    std::memcpy(&size, old.get(), 4);
    EXPECT_EQ(size, kOld);  // the caller's size stays
    // Members are reached by their offsets for the same reason: a reference to the full type would
    // reach beyond the buffer's end.
    EXPECT_STREQ(reinterpret_cast<const char*>(old.get() + offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, szCardNo)), "N1");
    int32_t useTime = 0;
    std::memcpy(&useTime, old.get() + offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, nUseTime), 4);
    // The use time lies before the cut, so it must arrive like the card number does.
    EXPECT_EQ(useTime, 4);
}

// Oversized, truncated and wrong-kind answers: the reader's code, nothing
// written past a member or a record.
TEST_F(RecordSetTest, HostileAnswersStayInsideTheRecord)
{
    std::string doors = "[";
    // 100000 entries, used for the doors and for the time sections, each of which has room for 32.
    for (int i = 0; i < 100000; ++i) doors += i ? ",7" : "7";
    doors += "]";
    // 1048576 characters, sent for a field of 32 bytes and for one of 64. The lengths 31 and 63
    // below leave one byte for the terminator.
    const std::string megabyte(1 << 20, 'q');
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    CReqRcordUpdaterGet get;
    get.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, card.get(),
                                 static_cast<int32_t>(sizeof *card)});
    textOf(get);
    ASSERT_EQ(read(get, R"({"id":1,"result":true,"params":{"record":{"Doors":)" + doors + R"(,"TimeSections":)" + doors +
                            R"(,"CardNo":")" + megabyte + R"(","CardName":")" + megabyte + R"("}}})"),
              0);
    get.GiveBack();
    EXPECT_EQ(card->nDoorNum, 32);
    EXPECT_EQ(card->nTimeSectionNum, 32);
    EXPECT_EQ(std::strlen(card->szCardNo), 31u);
    EXPECT_EQ(std::strlen(card->szCardName), 63u);

    const int kReturnData = static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    // In turn: text that breaks off, an empty "result", "params" as an array, "record" as an
    // array, an array as the whole reply, and no text at all.
    for (const std::string& bad : {std::string(R"({"id":1,"result":true,"params":{"record":)"),
                                   std::string(R"({"id":1,"result":"","params":{"record":{}}})"),
                                   std::string(R"({"id":1,"result":true,"params":[1,2]})"),
                                   std::string(R"({"id":1,"result":true,"params":{"record":[1,2]}})"),
                                   std::string(R"([])"), std::string("")}) {
        CReqRcordUpdaterGet g;
        g.SetRequestInfo(kHeader, {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_ACCESSCTLCARD, card.get(),
                                   static_cast<int32_t>(sizeof *card)});
        textOf(g);
        const int r = read(g, bad);
        EXPECT_NE(r, 0) << bad;
        // Replies that say true must fail with exactly this code, since it is their data that is
        // wrong. For the others any error will do.
        if (bad.find("true") != std::string::npos) EXPECT_EQ(r, kReturnData) << bad;
    }

    // Every reader takes every kind of value where a record should be.
    for (int kind : {1, 2, 3, 4, 5, 8, 9, 10, 11, 14, 15}) {
        // The last entry is an object whose members have the wrong kind, to get past the first
        // check and reach the field readers.
        for (const char* v : {"null", "1", "\"x\"", "[1,{}]", R"({"Doors":{"a":1},"AuthorityList":"x","TitleInfo":5,
            "VideoTalkState":-1,"SupportLock":"1","Online":"x","Price":"12","OnlineTime":[],"CreateTime":-5})"}) {
            // The buffer has exactly the size of the record, so a memory checker sees a write past
            // the end. The result of the read is ignored, as no particular code is asked for.
            std::vector<unsigned char> record(recordset::RecordSize(kind), 0);
            CReqFindNextDBRecord::ParseRecord(parse(v), kind, record.data());
        }
    }
}

}  // namespace recordsettest

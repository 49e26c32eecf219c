// Read-only answers (device states, capabilities, users, people counting)
// and the equipment, platform-access and audio-detection configurations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Builds a JSON array of n copies of one entry: arrayOf(3, "7") gives [7,7,7], and n of 0 gives
// []. The entry is pasted in as it stands, so it must itself be valid JSON.
std::string arrayOf(int n, const std::string& entry)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + entry;
    }
    return s + "]";
}

// Both answers hold more entries than their records have room for; the surplus is dropped without
// failing the parse.
TEST(DeviceStates, TrafficStatusAndNetCaps)
{
    auto list = std::make_unique<tagCFG_TRAFFIC_DEVICE_STATUS_LIST>();
    // A nonzero start shows that the parse itself writes the 0 when the answer has no status list.
    // That case still returns success.
    unsigned int ret = 5;
    ASSERT_EQ(CLIENT_ParseData("trafficSnap.getDeviceStatus", R"({"result":true,"params":{}})", list.get(),
                               sizeof *list, &ret),
              1);
    EXPECT_EQ(ret, 0u);
    ASSERT_EQ(CLIENT_ParseData(
                  "trafficSnap.getDeviceStatus",
                  (R"({"result":true,"params":{"status":)" + arrayOf(20, R"({"Type":"radar","WokingState":1})") + "}}")
                      .c_str(),
                  list.get(), sizeof *list, &ret),
              1);
    // Twenty entries arrive and sixteen are kept; the check of slot 15 shows that the last one was
    // really filled.
    EXPECT_EQ(list->nDeviceNum, 16);
    EXPECT_STREQ(list->stDevices[15].szType, "radar");

    tagCFG_NETAPP_CAPS caps;
    // The fill is nonzero so that the empty last name below can only come from the parse clearing
    // it.
    std::memset(&caps, 0x11, sizeof caps);
    ASSERT_EQ(CLIENT_ParseData("netApp.getCaps",
                               R"({"result":true,"params":{"caps":{"NetAccessPriority":{"NetCardCount":2,)"
                               R"("NetTypes":["Eth",null,"WLan","3G","a","b","c","d","e","f","g","h"]}}}})",
                               &caps, sizeof caps, &ret),
              1);
    EXPECT_EQ(caps.nNetCardCount, 2);
    EXPECT_EQ(caps.nNetTypeNum, 7);  // eight looked at, the null skipped
    // Names close up over a skipped null: "WLan" is third in the answer but lands in slot 1. The
    // limit of eight applies to the positions in the answer, so "e" and later names are not used
    // to fill the free slot.
    EXPECT_STREQ(caps.szNetTypes[1], "WLan");
    EXPECT_STREQ(caps.szNetTypes[7], "");
}

TEST(DeviceStates, DeviceStatusCountsTheLastFilledEntry)
{
    tagCFG_DEVSTATUS_INFO s;
    unsigned int ret = 0;
    // For this name the table sits at the top of the answer under its own name, not under
    // "params", and no "result" is needed for success.
    ASSERT_EQ(CLIENT_ParseData("DeviceStatus", R"({"DeviceStatus":{"Power":[{"Status":1},{"Status":300}]}})", &s,
                               sizeof s, &ret),
              1);
    EXPECT_EQ(s.nPowerNum, 2);
    // The status is kept in one byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(s.byPowerStatus[1], 44);
    // A missing entry 0 and a present entry 1: the count covers index 1, and
    // slot 0 is clear.
    std::memset(&s, 0x33, sizeof s);
    ASSERT_EQ(
        CLIENT_ParseData("DeviceStatus", R"({"DeviceStatus":{"CPU":[{},{"Temperature":61}]}})", &s, sizeof s, &ret), 1);
    EXPECT_EQ(s.nCPUNum, 2);
    EXPECT_EQ(s.nCPUTemperature[0], 0);
    EXPECT_EQ(s.nCPUTemperature[1], 61);
    EXPECT_EQ(s.nFanNum, 0);
    // An answer without the table succeeds with every count at zero; the CPU count of 2 from the
    // parse before must not survive.
    ASSERT_EQ(CLIENT_ParseData("DeviceStatus", R"({"id":1})", &s, sizeof s, &ret), 1);
    EXPECT_EQ(s.nPowerNum + s.nCPUNum + s.nFanNum, 0);
    // An error answer is not a state of zeros.
    EXPECT_EQ(CLIENT_ParseData("DeviceStatus", R"({"result":false,"DeviceStatus":{}})", &s, sizeof s, &ret), 0);
}

// The size word in the first entry tells the parse how far apart the entries lie, so that callers
// built with another entry size still find theirs. The test tries the true size, zero and one far
// too large.
TEST(DeviceStates, ActiveUsersAtTheCallersEntryStride)
{
    auto all = std::make_unique<tagCFG_ACTIVEALLUSER_INFO>();
    std::memset(all.get(), 0, sizeof *all);
    all->nStructSize = sizeof *all;
    // Only the first entry's size is set; it serves as the distance for all 64.
    all->stUsers[0].nStructSize = sizeof all->stUsers[0];
    const std::string answer =
        R"({"params":{"users":)" +
        arrayOf(70, R"({"Id":3,"Name":"admin","LoginTime":"2017-03-04 05:06:07","ClientAddress":"10.1.1.1"})") + "}}";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", answer.c_str(), all.get(), sizeof *all, &ret), 1);
    EXPECT_EQ(ret, sizeof *all);
    EXPECT_EQ(all->nUserNum, 64);
    // Entry 63 lies where the declared array puts it only if each step was exactly one entry.
    // Seventy users arrive, so this is also the last one kept.
    const tagCFG_NET_TIME& t = all->stUsers[63].stLoginTime;
    EXPECT_EQ(t.nYear, 2017);
    EXPECT_EQ(t.nMonth, 3);
    EXPECT_EQ(t.nDay, 4);
    EXPECT_EQ(t.nSecond, 7);
    EXPECT_STREQ(all->stUsers[63].szName, "admin");

    // A stride of 0 would pile every entry on the first: refused untouched.
    std::memset(all.get(), 0, sizeof *all);
    EXPECT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", answer.c_str(), all.get(), sizeof *all, &ret), 0);
    EXPECT_EQ(all->nUserNum, 0);
    // A large stride: entries past the buffer are left out, nothing is written beyond it.
    std::vector<uint8_t> buf(sizeof(tagCFG_ACTIVEALLUSER_INFO) + 64, 0xAB);
    std::memset(buf.data(), 0, sizeof(tagCFG_ACTIVEALLUSER_INFO));
    // The size word is the first member of an entry, so it is copied to the start of the user
    // array.
    const int32_t stride = 4000;
    std::memcpy(buf.data() + offsetof(tagCFG_ACTIVEALLUSER_INFO, stUsers), &stride, 4);
    ASSERT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", answer.c_str(), buf.data(),
                               sizeof(tagCFG_ACTIVEALLUSER_INFO), &ret),
              1);
    for (std::size_t i = sizeof(tagCFG_ACTIVEALLUSER_INFO); i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], 0xAB);
    }
    // An error answer fails like text that is not JSON: no users left counted.
    all->nUserNum = 5;
    EXPECT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", R"({"result":false,"params":{"users":[{"Id":1}]}})",
                               all.get(), sizeof *all, &ret),
              0);
    EXPECT_EQ(all->nUserNum, 0);
    // Text that is not JSON: no users are left counted and no length is reported.
    all->nUserNum = 5;
    // The 7 must survive: on this failure the parse clears the user count but leaves the caller's
    // length variable alone.
    ret = 7;
    EXPECT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", "{", all.get(), sizeof *all, &ret), 0);
    EXPECT_EQ(all->nUserNum, 0);
    EXPECT_EQ(ret, 7u);
}

// Entries may be shorter than the current type. A member that does not fit whole within the
// caller's entry size must be skipped, or it would run into the next entry.
TEST(DeviceStates, ActiveUserEntriesKeepToTheCallersVersion)
{
    constexpr std::size_t kFirst = offsetof(tagCFG_ACTIVEALLUSER_INFO, stUsers);
    const std::string two = R"({"params":{"users":[{"Id":1,"LoginTime":"2017-03-04 05:06:07"},{"Id":2}]}})";
    unsigned int ret = 0;
    // A user without a login time: its time reads zero, not the caller's old one.
    auto all = std::make_unique<tagCFG_ACTIVEALLUSER_INFO>();
    // The fill makes stale data visible as nonzero values. Only the first entry's size is then put
    // right; the outer size word keeps the fill, and the parse succeeds all the same.
    std::memset(all.get(), 0x5A, sizeof *all);
    all->stUsers[0].nStructSize = sizeof all->stUsers[0];
    ASSERT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", two.c_str(), all.get(), sizeof *all, &ret), 1);
    EXPECT_EQ(all->stUsers[0].stLoginTime.nYear, 2017);
    EXPECT_EQ(all->stUsers[1].nId, 2);
    EXPECT_EQ(all->stUsers[1].stLoginTime.nYear, 0);
    EXPECT_EQ(all->stUsers[1].stLoginTime.nSecond, 0);
    // An older caller's entries end inside the address: the address is left
    // out and the second entry's size word stays as the caller set it.
    const int32_t stride = static_cast<int32_t>(offsetof(tagCFG_ACTIVEUSER_INFO, szClientAddress)) + 4;
    std::vector<uint8_t> buf(sizeof(tagCFG_ACTIVEALLUSER_INFO), 0);
    std::memcpy(buf.data() + kFirst, &stride, 4);
    // At this distance the second entry does not lie at stUsers[1], so its words are set and read
    // by byte offset.
    std::memcpy(buf.data() + kFirst + stride, &stride, 4);
    const std::string addressed = R"({"params":{"users":[{"Id":1,"ClientAddress":"10.1.1.1"},{"Id":2}]}})";
    ASSERT_EQ(CLIENT_ParseData("userManager.getActiveUserInfoAll", addressed.c_str(), buf.data(), buf.size(), &ret), 1);
    int32_t word = 0;
    std::memcpy(&word, buf.data() + kFirst + stride, 4);
    EXPECT_EQ(word, stride);
    std::memcpy(&word, buf.data() + kFirst + stride + offsetof(tagCFG_ACTIVEUSER_INFO, nId), 4);
    EXPECT_EQ(word, 2);
}

// Failures come in two kinds here. Valid JSON without a usable summary reports one record's
// length, text that is not JSON reports none, and both clear the members but keep the size word.
TEST(DeviceStates, VideoStatSummary)
{
    tagCFG_CFG_VIDEOSATA_SUMMARY_INFO s;
    std::memset(&s, 0x44, sizeof s);
    // The fill has overwritten the size word, so it has to be set again after each memset.
    s.nStructSize = sizeof s;
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("videoStatServer.getSummary", R"({"params":{}})", &s, sizeof s, &ret), 0);
    EXPECT_EQ(ret, sizeof s);  // one record reported, its members cleared
    EXPECT_EQ(s.nChannel, 0);
    ret = 0;
    std::memset(&s, 0x44, sizeof s);
    s.nStructSize = sizeof s;
    EXPECT_EQ(CLIENT_ParseData("videoStatServer.getSummary", "not json", &s, sizeof s, &ret), 0);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(s.nEnteredTotal, 0);
    EXPECT_EQ(s.nStructSize, static_cast<int32_t>(sizeof s));
    ASSERT_EQ(CLIENT_ParseData("videoStatServer.getSummary",
                               R"({"params":{"summary":{"Channel":2,"RuleName":"door","UTC":28799,)"
                               R"("EnteredSubtotal":{"Total":10,"MaxDaily":4},"MaxInside":{"ThisYear":8}}}})",
                               &s, sizeof s, &ret),
              1);
    EXPECT_EQ(ret, sizeof s);
    EXPECT_EQ(s.nChannel, 2);
    EXPECT_STREQ(s.szRuleName, "door");
    // The time 28799 is one second short of 8 hours (28800). It comes out with a zero year and not
    // as a date in 1970.
    EXPECT_EQ(s.stUTC.dwYear, 0u);
    EXPECT_EQ(s.nEnteredTotal, 10);
    EXPECT_EQ(s.nEnteredMaxDaily, 4);
    EXPECT_EQ(s.nMaxInsideThisYear, 8);
    // An error answer fails like one without its summary, also when it
    // carries one: one record reported, its members cleared.
    ret = 0;
    EXPECT_EQ(CLIENT_ParseData("videoStatServer.getSummary", R"({"result":false,"params":{"summary":{"Channel":9}}})",
                               &s, sizeof s, &ret),
              0);
    EXPECT_EQ(ret, sizeof s);
    EXPECT_EQ(s.nChannel, 0);
    EXPECT_EQ(s.nEnteredTotal, 0);
}

// Checks how words become numbers and back. Matching ignores case: "MIDDLE" is read as 4 and
// written back as "Middle".
TEST(DeviceEquipment, AirConditionWords)
{
    auto a = std::make_unique<tagCFG_AIRCONDITION_INFO>();
    std::memset(a.get(), 0, sizeof *a);
    ASSERT_EQ(
        CLIENT_ParseData("AirCondition",
                         dt::answerOf(R"([{"Mode":"cold","WindMode":"MIDDLE","State":"Close","Comm":{"Address":)" +
                                      arrayOf(20, "7") + R"(}},{"State":"Half","Mode":"Freeze"},{"State":"open"}])")
                             .c_str(),
                         a.get(), sizeof *a, nullptr),
        1);
    EXPECT_EQ(a->nAirConditionNum, 3);
    EXPECT_EQ(a->stAirConditions[0].emMode, 3);
    EXPECT_EQ(a->stAirConditions[0].emWindMode, 4);
    EXPECT_EQ(a->stAirConditions[0].emState, 0);
    EXPECT_EQ(a->stAirConditions[0].nAddressNum, 16);
    // An unknown word is not an error. "Half" gives 0, the same value as "Close", and "Freeze"
    // gives mode 0.
    EXPECT_EQ(a->stAirConditions[1].emState, 0);
    EXPECT_EQ(a->stAirConditions[1].emMode, 0);
    EXPECT_EQ(a->stAirConditions[2].emState, 1);
    // A mode without a word is written as an empty text, and the rest of the entry is still
    // written.
    a->stAirConditions[0].emMode = 7;
    Json::Value v = dt::valueOf(dt::packed("AirCondition", a.get(), sizeof *a));
    EXPECT_EQ(v[0]["Mode"].asString(), "");
    EXPECT_EQ(v[0]["WindMode"].asString(), "Middle");
    a->nAirConditionNum = 0;
    // With no entries the packet still produces text, a JSON null, where other packets would build
    // nothing.
    EXPECT_EQ(dt::packed("AirCondition", a.get(), sizeof *a), "null\n");
    ASSERT_EQ(CLIENT_ParseData("AirCondition", dt::answerOf(arrayOf(20, "{}")).c_str(), a.get(), sizeof *a, nullptr),
              1);
    EXPECT_EQ(a->nAirConditionNum, 16);
}

TEST(DeviceEquipment, OilMassKeepsTheReturnedLength)
{
    tagCFG_OIL_MASS_INFO o{1, 2, 3, 4};
    // Success leaves this variable as it was, so a caller must set it beforehand and cannot take
    // it as the length of what was read.
    unsigned int ret = 12345;
    ASSERT_EQ(CLIENT_ParseData("OilMassInfo", dt::answerOf(R"({"LowOil":9})").c_str(), &o, sizeof o, &ret), 1);
    EXPECT_EQ(ret, 12345u);
    EXPECT_EQ(o.nLowOil, 9);
    // Only LowOil was in the answer; the other members keep the values given at the start.
    EXPECT_EQ(o.nTankVolume, 1);
}

// The table has two forms: a flat list of groups for a single channel, or a list of channels that
// each hold a list of groups. The reported length counts the channels, including empty ones.
TEST(DeviceEquipment, LightingChannelsCountWhatWasFilled)
{
    std::vector<tagCFG_LIGHTING_INFO> l(3);
    // With every byte at 0x22 an untouched integer reads 0x22222222, which tells a channel the
    // parse never reached from one it cleared to 0.
    auto reset = [&] { std::memset(l.data(), 0x22, l.size() * sizeof l[0]); };
    unsigned int ret = 0;
    reset();
    // The flat form: the one object is a group of channel 0, so one record is reported although
    // there is room for three.
    ASSERT_EQ(
        CLIENT_ParseData("Lighting", dt::answerOf(R"([{"Mode":"zoomprio","Correction":"5","Sensitive":3}])").c_str(),
                         l.data(), 3 * sizeof l[0], &ret),
        1);
    EXPECT_EQ(ret, sizeof l[0]);
    EXPECT_EQ(l[0].nLightingDetailNum, 1);
    EXPECT_EQ(l[0].stLightingDetail[0].emMode, 2);
    EXPECT_EQ(l[0].stLightingDetail[0].nSensitive, 3);
    EXPECT_EQ(l[0].stLightingDetail[0].nCorrection, 0x22222222);  // a text is not read

    // Two channels with room for three: two reported, the third untouched.
    reset();
    ASSERT_EQ(
        CLIENT_ParseData("Lighting",
                         dt::answerOf(R"([[{"NearLight":[{"Light":5,"Enable":true}]}],[{"Mode":"Manual"}]])").c_str(),
                         l.data(), 3 * sizeof l[0], &ret),
        1);
    EXPECT_EQ(ret, 2 * sizeof l[0]);
    EXPECT_EQ(l[0].stLightingDetail[0].nNearLightNum, 1);
    EXPECT_EQ(l[0].stLightingDetail[0].stNearLights[0].nLight, 5);
    EXPECT_EQ(l[1].stLightingDetail[0].emMode, 1);
    EXPECT_EQ(l[2].nLightingDetailNum, 0x22222222);
    // A channel without groups inside the table is cleared.
    reset();
    ASSERT_EQ(CLIENT_ParseData("Lighting", dt::answerOf(R"([[],[{"Mode":"Manual"}]])").c_str(), l.data(),
                               3 * sizeof l[0], &ret),
              1);
    EXPECT_EQ(ret, 2 * sizeof l[0]);
    EXPECT_EQ(l[0].nLightingDetailNum, 0);
    // ... also the last one: the count is the table's channels that fit.
    reset();
    ASSERT_EQ(CLIENT_ParseData("Lighting", dt::answerOf(R"([[{"Mode":"Manual"}],[]])").c_str(), l.data(),
                               3 * sizeof l[0], &ret),
              1);
    EXPECT_EQ(ret, 2 * sizeof l[0]);
    EXPECT_EQ(l[1].nLightingDetailNum, 0);
    EXPECT_EQ(l[2].nLightingDetailNum, 0x22222222);
    // A table with no channels at all fails, whereas a channel with no groups, as above, is
    // accepted and cleared.
    EXPECT_EQ(CLIENT_ParseData("Lighting", dt::answerOf("[]").c_str(), l.data(), 3 * sizeof l[0], &ret), 0);

    l[0].nLightingDetailNum = 1;
    l[0].stLightingDetail[0].nNearLightNum = 0;
    // The far light count of 40 is cut to 16 when written, while a near light count of 0 leaves
    // its member out altogether.
    l[0].stLightingDetail[0].nFarLightNum = 40;
    l[1] = l[0];
    // One record is written in the flat form, so v[0] is a group. Two records give the nested
    // form, in which v[1] is a channel's own list.
    Json::Value v = dt::valueOf(dt::packed("Lighting", l.data(), sizeof l[0]));
    ASSERT_TRUE(v.isArray());
    EXPECT_FALSE(v[0].isMember("NearLight"));
    EXPECT_EQ(v[0]["FarLight"].size(), 16u);
    v = dt::valueOf(dt::packed("Lighting", l.data(), 2 * sizeof l[0]));
    EXPECT_TRUE(v[1].isArray());
}

// The answer is an object keyed by name and not an array, so the order of the items comes from the
// sorted names.
TEST(DeviceEquipment, EmergencyRecordsByName)
{
    tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO e;
    std::string table = "{";
    // The names go in backwards, from j to a, each with its distance from 'a' as the time. The
    // parse returns them from a onwards and stops after eight, so slot 7 is "h" with 7, and i and
    // j are dropped.
    for (char c = 'j'; c >= 'a'; --c) {
        table += std::string(c == 'j' ? "" : ",") + "\"" + c + R"(":{"Enable":true,"MaxTime":)" +
                 std::to_string(c - 'a') + "}";
    }
    table += "}";
    ASSERT_EQ(CLIENT_ParseData("EmergencyRecordForPull", dt::answerOf(table).c_str(), &e, sizeof e, nullptr), 1);
    EXPECT_EQ(e.nItemNum, 8);
    EXPECT_STREQ(e.stItems[0].szName, "a");
    EXPECT_STREQ(e.stItems[7].szName, "h");
    EXPECT_EQ(e.stItems[7].nMaxTime, 7);
    e.nItemNum = 2;
    // One item without a name refuses the whole packet, even though the first item is valid.
    e.stItems[1].szName[0] = '\0';
    std::vector<char> out(512, 'x');
    EXPECT_EQ(CLIENT_PacketData("EmergencyRecordForPull", &e, sizeof e, out.data(), 512), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(DevicePlatform, PlatformAccess)
{
    auto v = std::make_unique<tagCFG_VSP_GAYS_INFO>();
    std::memset(v.get(), 0, sizeof *v);
    // Set before the parse to show what it leaves alone: the port arrives as a text and the second
    // channel as null.
    v->nSipSvrPort = 5060;
    v->stChannelInfo[1].nAlarmLevel = 3;
    ASSERT_EQ(CLIENT_ParseData("VSP_GAYS",
                               dt::answerOf(R"({"localSipPort":70000,"sipSvrPort":"5061","channelSum":5,)"
                                            R"("channelInfo":[{"id":"c0"},null],"alarmInfo":)" +
                                            arrayOf(40, R"({"alarmLevel":2})") + "}")
                                   .c_str(),
                               v.get(), sizeof *v, nullptr),
              1);
    // Ports are kept in 16 bits, so 70000 becomes 70000 - 65536 = 4464.
    EXPECT_EQ(v->nLocalSipPort, 4464);
    EXPECT_EQ(v->nSipSvrPort, 5060);
    // The channel count comes from the length of the list, null entry included, and not from the 5
    // the answer claims.
    EXPECT_EQ(v->nChannelSum, 2);
    EXPECT_STREQ(v->stChannelInfo[0].szId, "c0");
    EXPECT_EQ(v->stChannelInfo[1].nAlarmLevel, 3);  // the null entry keeps the slot
    EXPECT_EQ(v->nAlarmInSum, 32);
    // The count is cut to the capacity before it is written, so the sum and the length of the list
    // agree at 256.
    v->nChannelSum = 300;
    v->nAlarmInSum = 0;
    const Json::Value j = dt::valueOf(dt::packed("VSP_GAYS", v.get(), sizeof *v));
    EXPECT_EQ(j["channelSum"].asUInt(), 256u);
    EXPECT_EQ(j["channelInfo"].size(), 256u);
    // Without alarms the sum is still written, as 0, and only the list is left out.
    EXPECT_EQ(j["alarmInSum"].asUInt(), 0u);
    EXPECT_FALSE(j.isMember("alarmInfo"));
}

TEST(DevicePlatform, AudioDetectChannels)
{
    const std::size_t one = sizeof(tagCFG_AUDIO_DETECT_INFO);
    // The records live in plain bytes so that lengths other than whole records can be passed as
    // well.
    std::vector<uint8_t> buf(3 * one);
    auto* a = reinterpret_cast<tagCFG_AUDIO_DETECT_INFO*>(buf.data());
    unsigned int ret = 0;
    std::memset(buf.data(), 0x01, buf.size());
    // Five entries meet room for two: the length passed in sets the limit, and two records are
    // reported.
    ASSERT_EQ(CLIENT_ParseData("AudioDetect", dt::answerOf(arrayOf(5, R"({"MinVolume":3})")).c_str(), buf.data(),
                               static_cast<unsigned>(2 * one), &ret),
              1);
    EXPECT_EQ(ret, 2 * one);
    EXPECT_EQ(a[1].nMinVolume, 3);
    // One entry with room for three: one reported, the rest untouched.
    std::memset(buf.data(), 0x01, buf.size());
    ASSERT_EQ(CLIENT_ParseData("AudioDetect", dt::answerOf(R"([{"MinVolume":"7","MaxVolume":9}])").c_str(), buf.data(),
                               static_cast<unsigned>(3 * one), &ret),
              1);
    EXPECT_EQ(ret, one);
    // The minimum arrives as a text and is not read, so the fill stays; the maximum beside it is a
    // number and is taken.
    EXPECT_EQ(a[0].nMinVolume, 0x01010101);
    EXPECT_EQ(a[0].nMaxVolume, 9);
    EXPECT_EQ(a[1].nMaxVolume, 0x01010101);
    // A null entry inside the table clears its slot.
    ASSERT_EQ(CLIENT_ParseData("AudioDetect", dt::answerOf(R"([null,{"MaxVolume":4}])").c_str(), buf.data(),
                               static_cast<unsigned>(3 * one), &ret),
              1);
    EXPECT_EQ(ret, 2 * one);
    EXPECT_EQ(a[0].nMaxVolume, 0);
    // ... also the last one: the count is the table's entries that fit.
    std::memset(buf.data(), 0x01, buf.size());
    ASSERT_EQ(CLIENT_ParseData("AudioDetect", dt::answerOf(R"([{"MaxVolume":4},null])").c_str(), buf.data(),
                               static_cast<unsigned>(3 * one), &ret),
              1);
    EXPECT_EQ(ret, 2 * one);
    EXPECT_EQ(a[1].nMaxVolume, 0);
    EXPECT_EQ(a[2].nMaxVolume, 0x01010101);
    // A bare object in place of a list is taken as the first and only record.
    ASSERT_EQ(
        CLIENT_ParseData("AudioDetect", dt::answerOf(R"({"Enable":true,"EventHandler":{"RecordEnable":true}})").c_str(),
                         buf.data(), static_cast<unsigned>(3 * one), &ret),
        1);
    EXPECT_EQ(ret, one);
    EXPECT_EQ(a[0].bEnable, 1);
    // One and a half records count as one, since only whole records are written, and a single one
    // becomes an object. Two become an array.
    EXPECT_TRUE(dt::valueOf(dt::packed("AudioDetect", buf.data(), one + one / 2)).isObject());
    const Json::Value v = dt::valueOf(dt::packed("AudioDetect", buf.data(), 2 * one));
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v.size(), 2u);
    // The member name is matched in exactly this spelling.
    EXPECT_TRUE(v[0].isMember("MutationThreold"));
}

}  // namespace

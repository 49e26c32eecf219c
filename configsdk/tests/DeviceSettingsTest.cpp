// Device-wide settings of one record: locale, language, time
// synchronisation, maintenance, the access filter, keep-alive and the
// client's own data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Each case goes through the parse, then a few indexes go the other way through the packet. Only a
// text is accepted as the table: an object, even one naming a language, and an array are both
// refused.
TEST(DeviceLocale, LanguageTable)
{
    struct Case {
        const char* table;
        int result;
        int language;
    };
    // Names match without regard to case, so "BOSNIAN" gives 37. An unknown name still succeeds
    // and yields 0, the same index as "english", so the result alone does not tell the two apart.
    const Case cases[] = {
        {R"("english")", 1, 0},
        {R"("BOSNIAN")", 1, 37},
        {R"("Klingon")", 1, 0},
        {R"("SimpChinese")", 1, 1},
        {R"({"Language":"English"})", 0, -1},
        {"[]", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto l = dt::versioned<AV_CFG_Language>();
        // No case expects -1 from a successful parse, so a -1 left afterwards shows that a refused
        // table did not touch the member.
        l.nLanguage = -1;
        unsigned int ret = 0;
        EXPECT_EQ(CLIENT_ParseData("Language", dt::answerOf(c.table).c_str(), &l, sizeof l, &ret), c.result);
        EXPECT_EQ(l.nLanguage, c.language);
        EXPECT_EQ(ret, c.result == 1 ? sizeof l : 0u);
    }
    auto l = dt::versioned<AV_CFG_Language>();
    l.nLanguage = 1;
    // The newline at the end is part of the packed text, so an exact comparison has to include it.
    EXPECT_EQ(dt::packed("Language", &l, sizeof l), "\"SimpChinese\"\n");
    // An index outside the table builds nothing: no "null" over the device's language.
    for (int bad : {38, -1, 1000}) {
        l.nLanguage = bad;
        dt::packed("Language", &l, sizeof l, 0);
    }
}

// Covers two records that are each written as a single JSON object, together with the lengths the
// parse reports and the inputs the packet refuses.
TEST(DeviceLocale, LocalesAndAutoMaintainAreOneObject)
{
    auto loc = dt::versioned<AV_CFG_Locales>();
    // The caller sets the size of each nested record too.
    loc.stDSTStart.nStructSize = loc.stDSTEnd.nStructSize = sizeof(AV_CFG_DSTTime);
    // Starting at 7 makes the later check for 0 meaningful: the zero must have been written by a
    // parse.
    unsigned int ret = 7;
    EXPECT_EQ(CLIENT_ParseData("Locales", dt::answerOf("[]").c_str(), &loc, sizeof loc, &ret), 0);
    // An answer with no table succeeds with length 0, while the array above, a table of the wrong
    // kind, fails. Callers have to look at the length as well as the result.
    ASSERT_EQ(CLIENT_ParseData("Locales", R"({"result":true,"params":{}})", &loc, sizeof loc, &ret), 1);
    EXPECT_EQ(ret, 0u);
    ASSERT_EQ(
        CLIENT_ParseData("Locales",
                         dt::answerOf(R"({"TimeFormat":"yyyy-MM-dd","DSTEnable":true,"DSTStart":{"Month":3,"Week":-1},)"
                                      R"("DSTEnd":{"Month":10,"Hour":2}})")
                             .c_str(),
                         &loc, sizeof loc, &ret),
        1);
    EXPECT_EQ(ret, sizeof loc);
    EXPECT_STREQ(loc.szTimeFormat, "yyyy-MM-dd");
    EXPECT_EQ(loc.stDSTStart.nWeek, -1);
    EXPECT_EQ(loc.stDSTEnd.nHour, 2);
    // The parse fills the nested record but keeps the size word the caller put in it.
    EXPECT_EQ(loc.stDSTEnd.nStructSize, static_cast<int32_t>(sizeof(AV_CFG_DSTTime)));

    // A caller whose size covers only the time format: the rest is written as zero.
    AV_CFG_Locales old = loc;
    // The 36 bytes are the 4-byte size word and 32 bytes of time format. The copy still holds
    // DSTEnable true and a start month of 3 behind them, so the false and 0 below show that
    // nothing past the stated size is read.
    old.nStructSize = 4 + 32;
    const Json::Value v = dt::valueOf(dt::packed("Locales", &old, 36));
    EXPECT_EQ(v["TimeFormat"].asString(), "yyyy-MM-dd");
    EXPECT_FALSE(v["DSTEnable"].asBool());
    EXPECT_EQ(v["DSTStart"]["Month"].asInt(), 0);

    auto m = dt::versioned<AV_CFG_AutoMaintain>();
    ASSERT_EQ(
        CLIENT_ParseData("AutoMaintain",
                         dt::answerOf(R"({"AutoRebootDay":2,"AutoStartUpHour":7,"AutoRebootEnable":true})").c_str(), &m,
                         sizeof m, nullptr),
        1);
    EXPECT_EQ(m.nAutoRebootDay, 2);
    EXPECT_EQ(m.nAutoStartUpHour, 7);
    EXPECT_EQ(m.bAutoRebootEnable, 1);
    // Given two records, the packet writes only the first, as an object and not as an array: the
    // day comes out as 2, not 5.
    AV_CFG_AutoMaintain two[2] = {m, m};
    two[1].nAutoRebootDay = 5;
    const Json::Value mv = dt::valueOf(dt::packed("AutoMaintain", two, sizeof two));
    EXPECT_TRUE(mv.isObject());
    EXPECT_EQ(mv["AutoRebootDay"].asInt(), 2);
    EXPECT_EQ(mv["AutoStartUpHour"].asInt(), 7);
    // Short input: no "null" text.
    dt::packed("AutoMaintain", &m, sizeof m - 1, 0);
    dt::packed("Locales", &loc, sizeof loc - 1, 0);
}

TEST(DeviceLocale, NtpWritesOnlyWhatIsPresent)
{
    tagCFG_NTP_INFO n{};
    // These values are set before the parse so that untouched members can be recognised. Port is
    // present and changes from 1 to 123; Enable is null, which counts as absent, so it stays 1;
    // Address is missing and keeps its text.
    n.bEnable = 1;
    n.nPort = 1;
    std::strcpy(n.szAddress, "keep");
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("NTP", dt::answerOf(R"({"Port":123,"Enable":null,"TimeZone":4294967295})").c_str(), &n,
                               sizeof n, &ret),
              1);
    EXPECT_EQ(ret, sizeof n);
    EXPECT_EQ(n.nPort, 123);
    EXPECT_EQ(n.bEnable, 1);
    EXPECT_STREQ(n.szAddress, "keep");
    EXPECT_EQ(n.nTimeZone, 4294967295u);
    // Unlike Locales, which accepts an answer without its table and reports length 0, NTP fails on
    // one.
    EXPECT_EQ(CLIENT_ParseData("NTP", R"({"result":true,"params":{}})", &n, sizeof n, &ret), 0);
    const Json::Value v = dt::valueOf(dt::packed("NTP", &n, sizeof n));
    EXPECT_EQ(v["TimeZone"].asUInt(), 4294967295u);
    EXPECT_EQ(v["Address"].asString(), "keep");
    // The input length must match the record: a single extra byte is enough for the packet to be
    // refused.
    std::vector<uint8_t> more(sizeof n + 1);
    dt::packed("NTP", more.data(), more.size(), 0);
    // A period above 2^31 - 1 goes back as the number read, not as a negative one.
    ASSERT_EQ(CLIENT_ParseData("NTP", dt::answerOf(R"({"UpdatePeriod":3000000000})").c_str(), &n, sizeof n, &ret), 1);
    EXPECT_EQ(n.nUpdatePeriod, 3000000000u);
    // Passed through a signed 32-bit number, 3000000000 would come out as 3000000000 - 4294967296
    // = -1294967296.
    EXPECT_EQ(dt::valueOf(dt::packed("NTP", &n, sizeof n))["UpdatePeriod"].asUInt(), 3000000000u);
}

// These packets write only their text and its zero: the bytes after it, and
// all of them when the text does not fit, stay as they were.
TEST(DeviceLocale, PacketsKeepTheBufferAroundTheText)
{
    auto locales = dt::versioned<AV_CFG_Locales>();
    auto language = dt::versioned<AV_CFG_Language>();
    auto maintain = dt::versioned<AV_CFG_AutoMaintain>();
    auto filter = std::make_unique<AV_CFG_AccessFilter>();
    // The record comes zeroed from make_unique, so its size word has to be set by hand, as the
    // versioned helper does for the records above.
    filter->nStructSize = sizeof *filter;
    tagCFG_NTP_INFO ntp{};
    tagCFG_CLIENT_CUSTOM_INFO custom{};
    // Pointer and length are kept without a type so that records of different types can share one
    // loop. The custom data record has a null text pointer and length 0, so its packet must also
    // cope with having no text.
    const std::pair<const char*, std::pair<const void*, std::size_t>> cases[] = {
        {"Locales", {&locales, sizeof locales}},   {"Language", {&language, sizeof language}},
        {"AutoMaintain", {&maintain, sizeof maintain}}, {"AccessFilter", {filter.get(), sizeof *filter}},
        {"NTP", {&ntp, sizeof ntp}},                {"ClientCustomData", {&custom, sizeof custom}}};
    for (const auto& [name, in] : cases) {
        dt::expectKeptAroundText(name, in.first, in.second);
    }
}

// Parses lists longer than the record can hold, then changes the type and the counts in the same
// record to see which members the packet writes.
TEST(DeviceAccess, AccessFilterListsAndEnables)
{
    auto f = std::make_unique<AV_CFG_AccessFilter>();
    std::memset(f.get(), 0, sizeof *f);
    f->nStructSize = sizeof *f;
    std::string trust = "[";
    // Each entry's text is its own index, so the last slot shows both the cut and the order: of
    // 1500 entries the first 1024 are kept, and slot 1023 holds "1023".
    for (int i = 0; i < 1500; ++i) {
        trust += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    }
    trust += "]";
    const std::string long100(100, 'x');
    ASSERT_EQ(CLIENT_ParseData(
                  "AccessFilter",
                  dt::answerOf(R"({"Enable":true,"Type":"trustlist","TrustList":)" + trust + R"(,"BannedList":[")" +
                               long100 + R"("],"TrustEnable":[true],"BannedEnable":[true,false]})")
                      .c_str(),
                  f.get(), sizeof *f, nullptr),
              1);
    EXPECT_EQ(f->nType, 0);  // the type compares exactly
    EXPECT_EQ(f->nTrustListNum, 1024);
    EXPECT_STREQ(f->szTrustList[1023], "1023");
    EXPECT_EQ(f->nBannedListNum, 1);
    // The 100 characters are cut to 95, which leaves room for the terminating zero in the entry.
    EXPECT_EQ(std::strlen(f->szBannedList[0]), 95u);
    EXPECT_EQ(f->bListEnable[0], 1);  // the banned enables are the ones read
    EXPECT_EQ(f->bListEnable[1], 0);

    // Type 1 with an empty trust list: "TrustList" [] and no "TrustEnable".
    f->nType = 1;
    // The slots still hold the 1024 parsed texts; the count alone decides that the list is written
    // empty.
    f->nTrustListNum = 0;
    Json::Value v = dt::valueOf(dt::packed("AccessFilter", f.get(), sizeof *f));
    EXPECT_EQ(v["Type"].asString(), "TrustList");
    EXPECT_TRUE(v["TrustList"].isArray());
    EXPECT_EQ(v["TrustList"].size(), 0u);
    EXPECT_EQ(v["BannedList"].size(), 1u);
    EXPECT_FALSE(v.isMember("TrustEnable"));
    // Type 2: "TrustList" as the type, the banned enables written.
    f->nType = 2;
    v = dt::valueOf(dt::packed("AccessFilter", f.get(), sizeof *f));
    EXPECT_EQ(v["Type"].asString(), "TrustList");
    // Two enables were parsed, but only one is written: their number follows the banned list's
    // count, which is 1.
    EXPECT_EQ(v["BannedEnable"].size(), 1u);
    // Counts beyond the capacity are cut to it.
    f->nBannedListNum = 5000;
    v = dt::valueOf(dt::packed("AccessFilter", f.get(), sizeof *f));
    EXPECT_EQ(v["BannedList"].size(), 1024u);
}

// Calls the packet function directly instead of through the helper, because the output buffer has
// to be examined after a refusal.
TEST(DeviceAccess, KeepAliveInterval)
{
    tagCFG_DEVICE_KEEPALIVE_INFO k{};
    std::vector<char> out(256, 'x');
    // The smallest accepted interval lies between these two values: 9 is refused and 10 is
    // written.
    k.nInterval = 9;
    EXPECT_EQ(CLIENT_PacketData("DeviceKeepAlive", &k, sizeof k, out.data(), 256), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[255], 0);  // left all zero
    k.nInterval = 10;
    EXPECT_EQ(CLIENT_PacketData("DeviceKeepAlive", &k, sizeof k, out.data(), 256), 1);
    EXPECT_EQ(dt::valueOf(out.data())["Interval"].asInt(), 10);
    // Input short of a record, or none, is refused before anything is read;
    // the output is cleared first, as for every packet of this name.
    std::fill(out.begin(), out.end(), 'x');
    EXPECT_EQ(CLIENT_PacketData("DeviceKeepAlive", &k, sizeof k - 1, out.data(), 256), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[255], 0);
    std::fill(out.begin(), out.end(), 'x');
    EXPECT_EQ(ConfigSdk::Device_KeepAlive_Packet(nullptr, sizeof k, out.data(), 256), 0);
    EXPECT_EQ(out[255], 0);

    // With no table in the answer this name succeeds, reports a full record and leaves the members
    // as they were, so the length does not prove that anything was read.
    k.nFailTimes = 3;
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("DeviceKeepAlive", R"({"result":true,"params":{}})", &k, sizeof k, &ret), 1);
    EXPECT_EQ(ret, sizeof k);
    EXPECT_EQ(k.nFailTimes, 3);
    ASSERT_EQ(CLIENT_ParseData("DeviceKeepAlive", dt::answerOf(R"({"FailTimes":6})").c_str(), &k, sizeof k, &ret), 1);
    EXPECT_EQ(k.nFailTimes, 6);
    // The interval set before the parses is still there, because neither answer carried one.
    EXPECT_EQ(k.nInterval, 10);
}

TEST(DeviceAccess, ClientCustomDataStaysInTheCallersBuffers)
{
    char data[8];
    std::memset(data, 'q', sizeof data);
    tagCFG_CLIENT_CUSTOM_INFO c{};
    c.pszData = data;
    // The caller offers 6 of the 8 bytes. Five characters and a zero fill them, giving "01234",
    // and the 'q' at index 6 shows that the write stopped there.
    c.nDataLen = 6;
    ASSERT_EQ(
        CLIENT_ParseData("ClientCustomData",
                         dt::answerOf(R"({"Description":"d","Data":"0123456789","Binary":[1,4294967295]})").c_str(), &c,
                         sizeof c, nullptr),
        1);
    EXPECT_STREQ(data, "01234");
    EXPECT_EQ(data[6], 'q');
    EXPECT_EQ(c.bBinary, 1);
    EXPECT_EQ(c.nBinaryNum, 2);
    EXPECT_EQ(c.nBinary[1], 4294967295u);
    Json::Value v = dt::valueOf(dt::packed("ClientCustomData", &c, sizeof c));
    EXPECT_EQ(v["Data"].asString(), "01234");
    // Written as signed 32-bit numbers, and read back to the same bits.
    EXPECT_EQ(v["Binary"][1].asInt(), -1);
    EXPECT_NE(dt::packed("ClientCustomData", &c, sizeof c).find("[ 1, -1 ]"), std::string::npos);
    // This record points at the same text buffer as the first. That works because the packed text
    // is complete in a string of its own before the parse writes to the buffer.
    tagCFG_CLIENT_CUSTOM_INFO back{};
    back.pszData = data;
    back.nDataLen = 6;
    ASSERT_EQ(CLIENT_ParseData("ClientCustomData", dt::answerOf(dt::packed("ClientCustomData", &c, sizeof c)).c_str(),
                               &back, sizeof back, nullptr),
              1);
    EXPECT_EQ(back.nBinary[1], 4294967295u);

    // A text that fills the caller's buffer without a terminator is read
    // only as far as the buffer goes.
    std::memset(data, 'z', sizeof data);
    c.nDataLen = sizeof data;
    v = dt::valueOf(dt::packed("ClientCustomData", &c, sizeof c));
    EXPECT_EQ(v["Data"].asString(), std::string(8, 'z'));

    // A Binary that is not an array does not fail the parse; it clears the flag, and the packet
    // then leaves the member out.
    ASSERT_EQ(CLIENT_ParseData("ClientCustomData", dt::answerOf(R"({"Binary":5})").c_str(), &c, sizeof c, nullptr), 1);
    EXPECT_EQ(c.bBinary, 0);
    v = dt::valueOf(dt::packed("ClientCustomData", &c, sizeof c));
    EXPECT_FALSE(v.isMember("Binary"));
    // The packet takes exactly one record, so the length of two is refused.
    std::vector<uint8_t> two(2 * sizeof c);
    dt::packed("ClientCustomData", two.data(), two.size(), 0);
    EXPECT_EQ(CLIENT_ParseData("ClientCustomData", R"({"result":true,"params":{}})", &c, sizeof c, nullptr), 0);
}

}  // namespace

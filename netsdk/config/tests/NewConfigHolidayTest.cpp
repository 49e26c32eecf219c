// The holiday row of "Record" kept in "HolidaySchedule" by devices of the
// older generation.
#include "netsdk/config/tests/NewConfigTestUtil.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {
constexpr int kWait = 1000;
}

// A text starts with a decimal mask, and the rows pin how its bits move. From older to newer, 1
// becomes 2, 2 becomes 4 and 4 becomes 1, so 3 (1 + 2) gives 6. The other direction undoes this: 1
// gives 4. Older 16 and newer 8 have no counterpart and give 0, while newer 16 becomes older 8.
// The times after the mask are carried over as they are.
TEST(HolidaySection, MasksMoveBetweenTheGenerations)
{
    struct Case {
        const char* from;
        bool olderToNewer;
        const char* to;  // "" when not converted
    } cases[] = {
        {"3 01:02:03-04:05:06", true, "6 01:02:03-04:05:06"},
        {"1 00:00:00-23:59:59", false, "4 00:00:00-23:59:59"},
        {"16 00:00:00-01:00:00", true, "0 00:00:00-01:00:00"},
        {"8 00:00:00-01:00:00", false, "0 00:00:00-01:00:00"},
        {"4 10:00:00-11:00:00", true, "1 10:00:00-11:00:00"},
        {"16 10:00:00-11:00:00", false, "8 10:00:00-11:00:00"},
        {"01:02:03-04:05:06", true, ""},
    };
    for (const Case& c : cases) {
        const Value from(c.from);
        // The preset text shows whether the target was written: a text without a mask must return
        // false and leave "unchanged" in place.
        Value to("unchanged");
        EXPECT_EQ(CDevNewConfig::HolidayEnTrans(&from, &to, c.olderToNewer), *c.to != '\0') << c.from;
        EXPECT_EQ(to.asString(), *c.to != '\0' ? c.to : "unchanged") << c.from;
    }
    const Value from("1 00:00:00-01:00:00");
    // A missing target or a missing source is refused with false. The cast merely lets the
    // constant value stand in as a target that must not be written.
    EXPECT_FALSE(CDevNewConfig::HolidayEnTrans(&from, nullptr, true));
    EXPECT_FALSE(CDevNewConfig::HolidayEnTrans(nullptr, &const_cast<Value&>(from), true));
}

class HolidayTest : public NewConfigTest {
protected:
    // Prepares a device with an eight-row "Record" and a separate "HolidaySchedule". The base
    // set-up runs first so that it cannot overwrite the host values set here.
    void SetUp() override
    {
        NewConfigTest::SetUp();
        m_host.protocol = 1;
        // This word switches the holiday handling on; the read test sets it back to 0 and then
        // expects no schedule request.
        m_host.words[34] = 1;
        std::string rows = "[";
        // Rows 0 to 7 with six empty sections each. Row 7 is the one the holiday sections go into,
        // so a table with fewer rows has no place for them.
        for (int r = 0; r < 8; ++r) {
            rows += r == 0 ? "" : ",";
            rows += R"(["0 00:00:00-00:00:00","0 00:00:00-00:00:00","0 00:00:00-00:00:00",)"
                    R"("0 00:00:00-00:00:00","0 00:00:00-00:00:00","0 00:00:00-00:00:00"])";
        }
        m_manager.setTextConfig("Record", R"({"TimeSection":)" + rows + "]}");
        // The entry for "Chn" 2 comes first on purpose: the entry has to be found by its "Chn"
        // value and not by its position. Channel 0 of the calls below belongs to "Chn" 1, as the
        // device counts from 1.
        m_manager.setTextConfig("HolidaySchedule",
                                R"({"HolidaySchedule":[{"Chn":2,"En":0,"TimeSectionGroup":[]},)"
                                R"({"Chn":1,"En":1,"TimeSectionGroup":["3 08:00:00-12:00:00","1 13:00:00-14:00:00",)"
                                R"("0 00:00:00-00:00:00","0 00:00:00-00:00:00","0 00:00:00-00:00:00",)"
                                R"("0 00:00:00-00:00:00"]}]})");
    }
};

TEST_F(HolidayTest, ARecordReadFillsTheHolidayRow)
{
    char out[8192] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Record", 0, out, sizeof out, nullptr, kWait), 0);
    const Value table = parseJson(out)["params"]["table"];
    // The masks are converted on the way in: stored 3 is read as 6 and stored 1 as 2. Row 6 keeps
    // what the record itself held.
    EXPECT_EQ(table["TimeSection"][7][0].asString(), "6 08:00:00-12:00:00");
    EXPECT_EQ(table["TimeSection"][7][1].asString(), "2 13:00:00-14:00:00");
    EXPECT_EQ(table["TimeSection"][6][0].asString(), "0 00:00:00-00:00:00");
    EXPECT_TRUE(table["HolidayEnable"].asBool());
    const auto texts = m_manager.textRequests();
    // One request for the record, then one for the schedule, in that order. The second names
    // channel 1 for the caller's channel 0.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], R"({"Request":{"Channel":1,"Name":"HolidaySchedule","OperateType":"GetConfig"}})");

    // Without the ability the device is not asked for its holidays.
    m_host.words[34] = 0;
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Record", 0, out, sizeof out, nullptr, kWait), 0);
    EXPECT_FALSE(parseJson(out)["params"]["table"].isMember("HolidayEnable"));
    // Two requests from the first read plus one for the record alone makes three.
    EXPECT_EQ(m_manager.textRequests().size(), 3u);
}

// With a single row in the record, the read does not grow the table to eight rows to make room for
// the holiday sections. The switch is a member of its own and is still filled in from the
// schedule.
TEST_F(HolidayTest, ARecordReadWithoutTheHolidayRowStaysWithoutIt)
{
    m_manager.setTextConfig("Record", R"({"TimeSection":[["0 00:00:00-00:00:00"]]})");
    char out[8192] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Record", 0, out, sizeof out, nullptr, kWait), 0);
    const Value table = parseJson(out)["params"]["table"];
    EXPECT_EQ(table["TimeSection"].size(), 1u);
    EXPECT_TRUE(table["HolidayEnable"].asBool());
}

TEST_F(HolidayTest, ARecordWriteStoresTheHolidayRow)
{
    char out[8192] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Record", 0, out, sizeof out, nullptr, kWait), 0);
    // The write starts from a table that was just read, so it already has eight rows and a
    // "HolidayEnable" member to change.
    Value table = parseJson(out)["params"]["table"];
    table["TimeSection"][7][0] = "1 01:00:00-02:00:00";
    table["HolidayEnable"] = false;
    NetSDK::Json::FastWriter w;
    std::string text = w.write(table);
    int error = -1, restart = -1;
    // The length passed counts the terminating zero, hence size() + 1.
    ASSERT_EQ(m_config->SetDevConfig(dev(), "Record", 0, text.data(), static_cast<uint32_t>(text.size() + 1), &error,
                                     &restart, kWait),
              0);
    const Value schedule = parseJson(m_manager.textConfig("HolidaySchedule"))["HolidaySchedule"];
    ASSERT_EQ(schedule.size(), 2u);
    // Newer mask 1 is stored as older mask 4. Index 1 is the entry with "Chn" 1, and the entry of
    // the other channel must survive the rewrite of the whole schedule.
    EXPECT_EQ(schedule[1]["TimeSectionGroup"][0].asString(), "4 01:00:00-02:00:00");
    EXPECT_TRUE(schedule[1]["En"].isIntegral()) << "the device's integer switch stays an integer";
    EXPECT_EQ(schedule[1]["En"].asInt(), 0);
    EXPECT_EQ(schedule[0]["Chn"].asInt(), 2) << "other channels kept";

    // Only seven rows: the holiday schedule is not written.
    const std::size_t before = m_manager.textRequests().size();
    // Dropping row 7 is enough to leave the schedule alone, although "HolidayEnable" is still in
    // the table.
    table["TimeSection"].resize(7);
    text = w.write(table);
    ASSERT_EQ(m_config->SetDevConfig(dev(), "Record", 0, text.data(), static_cast<uint32_t>(text.size() + 1), &error,
                                     &restart, kWait),
              0);
    EXPECT_EQ(m_manager.textRequests().size(), before + 2) << "the record's read and write only";
}

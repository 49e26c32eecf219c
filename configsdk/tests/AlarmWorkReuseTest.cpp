// One working record serves every entry of a sensor-alarm answer: clearing
// only what a copy carries must leave the outputs as a fresh record would.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace alarm_work_reuse_test {

using T = tagAV_CFG_TemperatureAlarm;
using H = tagAV_CFG_EventHandler;

// Offsets from the start of the whole record. The last two point at the first tour and the first
// title, whose leading word is the size that a Shape can replace.
constexpr uint32_t kHandlerAt = offsetof(T, stuEventHandler);
constexpr uint32_t kToursAt = kHandlerAt + offsetof(H, stuTour);
constexpr uint32_t kTitlesAt = kHandlerAt + offsetof(H, stuVideoTitle);

void putWord(std::vector<uint8_t>& b, std::size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A caller record: stale bytes everywhere, then the size words given
// (negative: the declared ones left by Prepare).
struct Shape {
    // This one is written as it stands, with no test for a negative value, so each shape has to
    // give a real size.
    int32_t top;
    int32_t handler;
    int32_t tourStride;
    int32_t titleStride;
};
// The order of the steps matters: stale bytes go in first and damage size words, the declared
// sizes are then put back, and the shape's own sizes come last so that they win.
std::vector<uint8_t> callerRecord(const Shape& s)
{
    std::vector<uint8_t> b(sizeof(T), 0);
    ParamCopy::Prepare(ParamCopy::kTemperatureAlarm, b.data());
    // A step of 7 moves through all four positions of a word (0, 7, 14 and 21 leave 0, 3, 2 and
    // 1), so the stale bytes do not line up with one byte of each field.
    for (std::size_t i = 0; i < b.size(); i += 7) {
        b[i] = static_cast<uint8_t>(0x5A + i);
    }
    // keep every declared size word but those the shape names
    std::vector<uint8_t> sizes(sizeof(T), 0);
    // Prepare runs on a zeroed buffer here, so a non-zero word marks a size it wrote. The record b
    // can no longer tell, because its stale bytes are non-zero too.
    ParamCopy::Prepare(ParamCopy::kTemperatureAlarm, sizes.data());
    // The scan relies on size words lying at multiples of 4.
    for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
        int32_t w = 0;
        std::memcpy(&w, sizes.data() + i, 4);
        if (w != 0) {
            putWord(b, i, w);
        }
    }
    putWord(b, 0, s.top);
    if (s.handler >= 0) {
        putWord(b, kHandlerAt, s.handler);
    }
    if (s.tourStride >= 0) {
        putWord(b, kToursAt, s.tourStride);
    }
    if (s.titleStride >= 0) {
        putWord(b, kTitlesAt, s.titleStride);
    }
    return b;
}

// The first six shapes keep the full record size and vary the sizes inside the handler, among them
// zero and one byte short. The last three shorten the record itself and leave the inner words as
// declared.
const Shape kShapes[] = {
    {static_cast<int32_t>(sizeof(T)), -1, -1, -1},
    {static_cast<int32_t>(sizeof(T)), 0, -1, -1},
    {static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(sizeof(H)) - 1, -1, -1},
    {static_cast<int32_t>(sizeof(T)), 1400, -1, -1},
    {static_cast<int32_t>(sizeof(T)), -1, static_cast<int32_t>(sizeof(tagAV_CFG_TourLink)) - 4, -1},
    {static_cast<int32_t>(sizeof(T)), -1, 0, 100},
    {148, -1, -1, -1},
    {136, -1, -1, -1},
    {9, -1, -1, -1},
};

// Clear is given the caller's record as well as the work record, because the sizes in the caller
// decide what Copy carries. The test holds the two functions to the same reach in both directions.
TEST(AlarmWorkReuse, ClearTakesExactlyWhatACopyCarries)
{
    // A zeroed and prepared record is the reference for what a fresh work record looks like.
    std::vector<uint8_t> pristine(sizeof(T), 0);
    ParamCopy::Prepare(ParamCopy::kTemperatureAlarm, pristine.data());
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << s.top << " " << s.handler << " " << s.tourStride << " " << s.titleStride);
        const std::vector<uint8_t> caller = callerRecord(s);

        // into the caller: a stale work record cleared against it copies as a fresh one
        std::vector<uint8_t> stale(sizeof(T), 0xEE);
        ParamCopy::Clear(ParamCopy::kTemperatureAlarm, stale.data(), caller.data(), caller.size());
        // Both targets start from the same caller bytes, so the parts that Copy leaves alone
        // compare equal and a difference can only come from the work record.
        std::vector<uint8_t> viaStale = caller;
        std::vector<uint8_t> viaFresh = caller;
        ParamCopy::Copy(ParamCopy::kTemperatureAlarm, stale.data(), sizeof(T), viaStale.data(), viaStale.size());
        ParamCopy::Copy(ParamCopy::kTemperatureAlarm, pristine.data(), sizeof(T), viaFresh.data(), viaFresh.size());
        EXPECT_EQ(viaStale, viaFresh);

        // from the caller: clearing after the copy gives the fresh record back
        std::vector<uint8_t> work = pristine;
        ParamCopy::Copy(ParamCopy::kTemperatureAlarm, caller.data(), caller.size(), work.data(), work.size());
        ParamCopy::Clear(ParamCopy::kTemperatureAlarm, work.data(), caller.data(), caller.size());
        EXPECT_EQ(work, pristine);
    }
}

// A rich entry followed by a bare one: the second comes out as it does alone.
TEST(AlarmWorkReuse, AnEntryLeavesNothingForTheNext)
{
    // Two tours are given, so the second one's place depends on the tour stride that some shapes
    // change.
    const std::string rich =
        R"({"Name":"a long sensor name that fills much of its field","Enable":true,"Normal":[1.5,2.5],)"
        R"("EventHandler":{"RecordEnable":true,"RecordChannels":[0,5,1023],"PtzLinkEnable":true,)"
        R"("PtzLink":[["Preset",3,0,0,0]],"VideoTitle":[{"Text":"title"}],"DB":["db1"],"JpegSummary":"j",)"
        R"("MonitorTour":[{"Enable":true,"Channels":[1,2,3]},{"Enable":true,"Channels":[7]}]}})";
    const std::string bare = R"({"Name":"b"})";
    const std::string both = R"({"result":true,"params":{"table":[)" + rich + "," + bare + "]}}";
    const std::string alone = R"({"result":true,"params":{"table":[)" + bare + "]}}";
    for (const Shape& s : kShapes) {
        if (s.top != static_cast<int32_t>(sizeof(T))) {
            continue;  // two entries at the full stride
        }
        SCOPED_TRACE(::testing::Message() << s.handler << " " << s.tourStride << " " << s.titleStride);
        const std::vector<uint8_t> one = callerRecord(s);
        // The pair and the single record start from identical bytes, stale ones included, so a
        // later difference comes from parsing alone.
        std::vector<uint8_t> two(one);
        two.insert(two.end(), one.begin(), one.end());
        std::vector<uint8_t> single(one);
        unsigned int ret = 0;
        ASSERT_EQ(
            CLIENT_ParseData("TemperatureAlarm", both.c_str(), two.data(), static_cast<unsigned>(two.size()), &ret), 1);
        ASSERT_EQ(ret, two.size());
        ASSERT_EQ(CLIENT_ParseData("TemperatureAlarm", alone.c_str(), single.data(),
                                   static_cast<unsigned>(single.size()), &ret),
                  1);
        // The second record starts at sizeof(T). The comparison is by bytes, so leftovers behind a
        // text's terminator or in an unused slot count as well.
        EXPECT_TRUE(std::memcmp(two.data() + sizeof(T), single.data(), sizeof(T)) == 0);

        // packing: the pair writes what each record writes alone
        std::vector<char> pair(1 << 20), first(1 << 20), second(1 << 20);
        ASSERT_EQ(CLIENT_PacketData("TemperatureAlarm", two.data(), static_cast<unsigned>(two.size()), pair.data(),
                                    static_cast<unsigned>(pair.size())),
                  1);
        // A length of one record limits the call to the first entry of the pair.
        ASSERT_EQ(CLIENT_PacketData("TemperatureAlarm", two.data(), sizeof(T), first.data(),
                                    static_cast<unsigned>(first.size())),
                  1);
        // The record parsed alone stands in for the second of the pair.
        ASSERT_EQ(CLIENT_PacketData("TemperatureAlarm", single.data(), sizeof(T), second.data(),
                                    static_cast<unsigned>(second.size())),
                  1);
        // Parsed documents are compared instead of texts, since the pair and the single records
        // sit in lists of different length.
        NetSDK::Json::Value p, a, b;
        NetSDK::Json::Reader reader;
        ASSERT_TRUE(reader.parse(pair.data(), p, false));
        ASSERT_TRUE(reader.parse(first.data(), a, false));
        ASSERT_TRUE(reader.parse(second.data(), b, false));
        ASSERT_EQ(p.size(), 2u);
        EXPECT_TRUE(p[0u] == a[0u]);
        EXPECT_TRUE(p[1u] == b[0u]);
    }
}

}  // namespace alarm_work_reuse_test

// The table of rule kinds: 67 distinct codes, every row of every kind within
// its record and apart from the common members and the other rows, and the
// record sizes by event code.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "configsdk/AnalyseRules.h"

namespace analyse_rule_table_test {

using namespace ConfigSdk::detail;

// The bytes one row owns: [begin, end) pairs.
std::vector<std::pair<uint32_t, uint32_t>> spansOf(const Row& r)
{
    // A row's cap counts elements, so the byte span depends on the kind: 8 bytes a point, 128 a
    // text, 1 a code, 4 a word, 16 a pair. Points at offset 100 with cap 20 own [100, 260) and
    // four more bytes at their count.
    switch (r.kind) {
    case Kind::Points: return {{r.offset, r.offset + 8u * r.cap}, {r.count, r.count + 4}};
    case Kind::TextList: return {{r.offset, r.offset + 128u * r.cap}, {r.count, r.count + 4}};
    case Kind::CodeList: return {{r.offset, r.offset + 1u * r.cap}, {r.count, r.count + 4}};
    case Kind::WordList: return {{r.offset, r.offset + 4u * r.cap}, {r.count, r.count + 4}};
    case Kind::Pairs: return {{r.offset, r.offset + 16u * r.cap}, {r.count, r.count + 4}};
    // Here the member at r.count is one byte wide, not four; a wider span would report a clash
    // with a neighbour placed right behind it.
    case Kind::SizeFilter:
        return {{r.offset, r.offset + static_cast<uint32_t>(sizeof(tagCFG_SIZEFILTER_INFO))}, {r.count, r.count + 1}};
    case Kind::PointPair: return {{r.offset, r.offset + 16}};
    case Kind::Schedule: return {{r.offset, r.offset + 7 * 6 * static_cast<uint32_t>(sizeof(tagCFG_TIME_SECTION))}};
    case Kind::SpeedPair: return {{r.offset, r.offset + 4}, {r.count, r.count + 4}};
    // Kinds without a case of their own own just r.width bytes at their offset. A new kind that
    // also uses r.count needs a case above, or its count stays out of the overlap check.
    default: return {{r.offset, r.offset + r.width}};
    }
}

TEST(AnalyseRuleTable, RowsLieWithinTheirRecordsAndApart)
{
    std::size_t count = 0;
    const RuleKind* kinds = RuleKinds(count);
    ASSERT_EQ(count, 67u);
    std::set<uint32_t> codes;
    for (std::size_t i = 0; i < count; ++i) {
        const RuleKind& k = kinds[i];
        SCOPED_TRACE(k.type);
        EXPECT_TRUE(codes.insert(k.code).second) << "code twice: " << k.code;
        // Comparing addresses shows that the lookup returns this very row and not another one with
        // the same code.
        EXPECT_EQ(FindRuleKind(k.code), &k);
        EXPECT_EQ(GetAlarmTypeSize(k.code), static_cast<int32_t>(k.codec->size));
        const Common& c = k.codec->common;
        std::vector<std::pair<uint32_t, uint32_t>> taken = {
            {c.name, c.name + 128},
            {c.enable, c.enable + 1},
            {c.handler, c.handler + static_cast<uint32_t>(sizeof(tagCFG_ALARM_MSG_HANDLE))},
            {c.sections, c.sections + 70 * static_cast<uint32_t>(sizeof(tagCFG_TIME_SECTION))},
        };
        EXPECT_EQ(c.sections, c.handler + sizeof(tagCFG_ALARM_MSG_HANDLE)) << "sections follow the linkage";
        // A negative typeCount marks a record without object types; its names and preset are then
        // left out of the spans as well.
        if (c.typeCount >= 0) {
            const auto typeCount = static_cast<uint32_t>(c.typeCount);
            taken.push_back({typeCount, typeCount + 4});
            taken.push_back({c.types, c.types + 16 * 128});
            taken.push_back({c.preset, c.preset + 4});
            EXPECT_EQ(c.types, typeCount + 4) << "the names follow their count";
        }
        // These two flags are optional one by one, and a negative offset means the record has no
        // such member.
        for (int32_t flag : {c.track, c.noSections}) {
            if (flag >= 0) {
                taken.push_back({static_cast<uint32_t>(flag), static_cast<uint32_t>(flag) + 1});
            }
        }
        for (std::size_t r = 0; r < k.codec->rowCount; ++r) {
            for (const auto& span : spansOf(k.codec->rows[r])) {
                taken.push_back(span);
            }
        }
        // After sorting by start, comparing neighbours is enough to find an overlap: {0, 128} and
        // {128, 129} pass, while {0, 128} and {127, 131} fail because 128 is above 127.
        std::sort(taken.begin(), taken.end());
        for (std::size_t j = 0; j < taken.size(); ++j) {
            EXPECT_LE(taken[j].second, k.codec->size) << "past the record at " << taken[j].first;
            if (j > 0) {
                EXPECT_LE(taken[j - 1].second, taken[j].first) << "two members share byte " << taken[j].first;
            }
        }
    }
}

TEST(AnalyseRuleTable, RecordSizesByEventCode)
{
    EXPECT_EQ(GetAlarmTypeSize(0), 0);
    EXPECT_EQ(GetAlarmTypeSize(17), 0);
    EXPECT_EQ(GetAlarmTypeSize(2), static_cast<int32_t>(sizeof(tagCFG_CROSSLINE_INFO)));
    EXPECT_EQ(GetAlarmTypeSize(270), static_cast<int32_t>(sizeof(tagCFG_TRAFFIC_WRONGROUTE_INFO)));
    EXPECT_EQ(GetAlarmTypeSize(302), static_cast<int32_t>(sizeof(tagCFG_TRAFFIC_THROW_INFO)));
    EXPECT_EQ(GetAlarmTypeSize(294), static_cast<int32_t>(sizeof(tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO)));
    // Sized for the rule sets, though no codec reads it.
    EXPECT_GT(GetAlarmTypeSize(273), 0);
    // A size without a row is allowed, whereas the test above requires a matching size for each
    // row.
    EXPECT_EQ(FindRuleKind(273), nullptr);
}

}  // namespace analyse_rule_table_test

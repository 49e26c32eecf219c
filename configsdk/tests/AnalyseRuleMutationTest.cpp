// One "Config" key of a golden rule changed changes only the bytes of the
// member that key maps to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/AnalyseRules.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "tools/testsupport/TestSupport.h"

namespace analyse_rule_mutation_test {

using namespace ConfigSdk::detail;
namespace Json = NetSDK::Json;

// Parses each rule of the golden answer twice, once as it stands and once with a single "Config"
// key altered, and compares the two binary records byte by byte. parsedRecord wraps one rule in an
// answer of its own and returns the filled buffer, with 8 header bytes before the record. ownedBy
// then decides from the codec's row table whether a differing byte belongs to the altered key.
// Both buffers start with the same filler, so bytes the parser leaves alone compare equal.
std::vector<char> parsedRecord(const Json::Value& rule, std::size_t size)
{
    Json::Value table(Json::arrayValue);
    table[0] = rule;
    Json::Value root;
    root["params"]["table"] = table;
    std::vector<char> buffer(8 + size, '\x11');
    tagCFG_ANALYSERULES_INFO set{0, buffer.data(), static_cast<int32_t>(buffer.size())};
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("VideoAnalyseRule", root.toFastString().c_str(), &set, sizeof set, &ret), 1);
    return buffer;
}

// The bytes of the rows that read key, with their counts.
bool ownedBy(const RuleCodec& k, const std::string& key, std::size_t byte)
{
    // The search goes on after a match outside the extent, since several rows may read the same
    // key.
    for (std::size_t r = 0; r < k.rowCount; ++r) {
        const Row& row = k.rows[r];
        if (key != row.key) {
            continue;
        }
        std::size_t extent = row.width;
        switch (row.kind) {
        case Kind::Points: extent = 8u * static_cast<std::size_t>(row.cap); break;
        case Kind::PointPair: extent = 16; break;
        case Kind::SpeedPair: extent = 4; break;
        default: break;
        }
        // For a speed pair row.count is the offset of the second value, so this half of the test
        // covers a value and not a count.
        if ((byte >= row.offset && byte < row.offset + extent) || (byte >= row.count && byte < row.count + 4)) {
            return true;
        }
    }
    return false;
}

TEST(AnalyseRuleMutation, OneKeyChangedChangesOneMember)
{
    const std::string text =
        talvo::test::readFile(talvo::test::sourceDir() + "/configsdk/tests/golden/VideoAnalyseRule.answer.json");
    const Json::Value rules = convert_test::Doc(text)["params"]["table"];
    ASSERT_EQ(rules.size(), 32u);
    int changed = 0;
    for (const Json::Value& rule : rules) {
        const uint32_t code = AlarmTypeToInt(rule["Type"].asString().c_str());
        const RuleKind* kind = FindRuleKind(code);
        ASSERT_NE(kind, nullptr) << rule["Type"].asString();
        const std::vector<char> base = parsedRecord(rule, kind->codec->size);
        // Each key is altered in a fresh copy of the rule, so changes never add up.
        for (const std::string& key : rule["Config"].getMemberNames()) {
            Json::Value mutated = rule;
            Json::Value& v = mutated["Config"][key];
            if (v.isBool()) {
                v = !v.asBool();
            } else if (v.isIntegral()) {
                v = v.asInt() + 1;
            } else if (v.isDouble()) {
                // A quarter is exact in binary, so the step is not lost when an ordinary value is
                // narrowed to float.
                v = v.asDouble() + 0.25;
            } else if (v.isArray() && v.size() > 0 && v[0].isArray() && v[0].size() == 2 && v[0][0].isIntegral()) {
                v[0][0] = v[0][0].asInt() + 1;
            } else {
                continue;  // names, texts and objects have rows of their own tests
            }
            SCOPED_TRACE(rule["Type"].asString() + " " + key);
            const std::vector<char> after = parsedRecord(mutated, kind->codec->size);
            int differing = 0;
            // The header is skipped, and b - 8 turns a buffer index into the record offset that
            // rows use: byte 20 is offset 12.
            for (std::size_t b = 8; b < after.size(); ++b) {
                if (after[b] != base[b]) {
                    ++differing;
                    EXPECT_TRUE(ownedBy(*kind->codec, key, b - 8)) << "byte " << b - 8 << " changed";
                }
            }
            // Without this a key that no row reads would pass, as there would be no differing byte
            // to judge.
            EXPECT_GT(differing, 0) << "the change reached no member";
            ++changed;
        }
    }
    // Guards against the loop skipping nearly everything and passing with little compared.
    EXPECT_GT(changed, 60);
}

}  // namespace analyse_rule_mutation_test

// Golden tables: every configuration name packed from one fixed record (or,
// for the names of the older text protocol only, one fixed document) must
// give the table kept in fixtures/config/golden/<name>.json, compared as
// parsed JSON. After a deliberate change of a table, rewrite the files with
// TALVO_WRITE_GOLDEN=1 and review their diff.
#include <cstdlib>
#include <vector>

#include "netsdk/requests/tests/ConfigFixTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace fixtest;

namespace {

constexpr std::size_t kRecordBytes = 32768;
// "ChannelTitle" converts a channel's 64-byte name held in a 65-byte buffer.
constexpr int kChannelNameBuffer = 65;
constexpr int kLetters = 26;

// Letters in a pattern that repeats every 26 bytes at no field's period.
std::vector<char> fixedRecord()
{
    std::vector<char> record(kRecordBytes);
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<char>('a' + (i * 7) % kLetters);
    }
    return record;
}

const char* textDocument(const std::string& name)
{
    if (name == "HealthMail") {
        return R"({"HealthMail":{"En":1,"Interval":30}})";
    }
    if (name == "VideoWidget") {
        return R"({"Encode":{"ChnTitle":{"FrontColor":{"Red":1,"Green":2,"Blue":3,"Alpha":4},
                  "Rect":{"Left":0,"Top":0,"Right":100,"Bottom":50},"Show":1},"TimeTitle":{"Show":0},
                  "Covers":{"CoverBlock":[{"Rect":{"Left":1,"Top":1,"Right":2,"Bottom":2},"EncodeBlend":1}]},
                  "UserDefinedOSD":{"OSDs":[{"PreviewBlend":1}]}}})";
    }
    return nullptr;
}

std::string goldenPath(const std::string& name)
{
    return talvo::test::sourceDir() + "/netsdk/requests/tests/fixtures/config/golden/" + name + ".json";
}

}  // namespace

TEST(ConfigFixGoldenTest, EveryNamePacksItsGoldenTable)
{
    const std::vector<char> record = fixedRecord();
    const bool write = std::getenv("TALVO_WRITE_GOLDEN") != nullptr;
    for (int i = 0; i < CReqConfigProtocolFix::NameCount(); ++i) {
        const std::string name = CReqConfigProtocolFix::NameAt(i);
        const char* doc = textDocument(name);
        const int length = name == "ChannelTitle" ? kChannelNameBuffer : static_cast<int>(record.size());
        const Packed p = doc != nullptr ? packText(name.c_str(), doc)
                                        : packBytes(name.c_str(), record.data(), length, 1,
                                                    R"({"params":{"table":{"Merged":true}}})");
        EXPECT_TRUE(p.result) << name;
        if (write) {
            ASSERT_TRUE(talvo::test::writeFile(goldenPath(name), p.table.toStyledString())) << name;
            continue;
        }
        const std::string golden = talvo::test::readFile(goldenPath(name));
        ASSERT_FALSE(golden.empty()) << "no golden table for " << name;
        EXPECT_EQ(p.table, reqtest::parse(golden)) << name;
    }
}

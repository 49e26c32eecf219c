// Golden answers of the alarm names: each answer is parsed, its records are
// packed back, and python3 judges the text against the table the device
// expects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Round-trips one record per configuration name: the stored answer goes through CLIENT_ParseData
// into a zeroed block, and CLIENT_PacketData turns that block back into text for judge.py. The
// name in each row is at once the command, the stem of the golden files and the stem of the output
// file. The length the parser returns is the length given to the packer, so both halves must agree
// on the record's size.
std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// The record comes from calloc, so it must go back through free; unique_ptr's default deleter
// cannot delete a void pointer.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

TEST(AlarmGolden, AnswersParseAndPackBack)
{
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {"NetAlarm", sizeof(tagCFG_NETALARM_INPUT_INFO)},
        {"LossDetect", sizeof(tagCFG_VIDEO_LOSS_INFO)},
        {"BlindDetect", sizeof(tagCFG_SHELTER_INFO)},
        {"IPConflict", sizeof(tagCFG_LINKED_ALARM_INFO)},
        {"StorageLowSpace", sizeof(tagCFG_STORAGE_LOW_SPACE_INFO)},
        {"FetchMoneyOverTime", sizeof(tagCFG_FETCH_MONEY_OVERTIME_INFO)},
        {"DiskFluxAlarm", sizeof(tagCFG_FLUX_ALARM_INFO)},
        {"BurnFull", sizeof(tagCFG_BURN_FULL_INFO)},
        {"PowerFault", sizeof(tagCFG_POWERFAULT_INFO)},
        {"RCEmergencyCall", sizeof(tagCFG_RCEMERGENCYCALL_INFO)},
        {"SCADADev", sizeof(tagCFG_SCADA_DEV_INFO)},
        {"FlashLight", sizeof(tagCFG_FLASH_LIGHT)},
        {"CQDTSet", sizeof(tagCFG_GOODS_WEIGHT_INFO)},
    };
    talvo::test::TempDir dir("configsdk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = talvo::test::readFile(golden(std::string(c.name) + ".answer.json"));
        ASSERT_FALSE(answer.empty());
        // Zeroed memory makes a field that the parser leaves alone pack as 0 on each run, not as
        // stray bytes.
        std::unique_ptr<void, FreeDeleter> record(std::calloc(1, c.size));
        ASSERT_NE(record, nullptr);
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), record.get(), static_cast<unsigned>(c.size), &ret), 1);
        EXPECT_EQ(ret, c.size);
        std::string text(1 << 16, '\0');
        ASSERT_EQ(CLIENT_PacketData(c.name, record.get(), ret, text.data(), static_cast<unsigned>(text.size())), 1);
        const std::string ours = dir.file(std::string(c.name) + ".ours.json");
        // c_str() stops at the first null, so only the packed text reaches the file, not the rest
        // of the 64 KiB buffer.
        ASSERT_TRUE(talvo::test::writeFile(ours, text.c_str()));
        const talvo::test::CommandResult r =
            talvo::test::runCommand(talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " +
                                        golden(std::string(c.name) + ".table.json"),
                                    true);
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace

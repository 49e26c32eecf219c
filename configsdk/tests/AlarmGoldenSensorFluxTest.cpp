// Golden answers of the sensor alarms (versioned records at the caller's
// full size, with the linkage's own sizes prepared as a caller does) and of
// the network flux alarm: parsed, packed back, and judged by python3 against
// the table the device expects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "tools/testsupport/TestSupport.h"

namespace alarm_golden_sensor_flux_test {

std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// Records of `size` bytes, each with its size word and, when versioned, its
// linkage's sizes at `handlerAt`.
std::vector<uint8_t> records(std::size_t size, int count, bool versioned, std::size_t handlerAt)
{
    std::vector<uint8_t> buf(size * count, 0);
    for (int i = 0; versioned && i < count; ++i) {
        const uint32_t s = static_cast<uint32_t>(size);
        std::memcpy(buf.data() + i * size, &s, 4);
        ConfigSdk::InitEventHandler(reinterpret_cast<tagAV_CFG_EventHandler*>(buf.data() + i * size + handlerAt));
    }
    return buf;
}

TEST(AlarmGoldenSensorFlux, AnswersParseAndPackBack)
{
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    struct Case {
        const char* name;
        std::size_t size;
        int records;
        bool versioned;
        std::size_t handlerAt;
    };
    const Case cases[] = {
        {"TemperatureAlarm", sizeof(tagAV_CFG_TemperatureAlarm), 2, true,
         offsetof(tagAV_CFG_TemperatureAlarm, stuEventHandler)},
        {"FanSpeedAlarm", sizeof(tagAV_CFG_FanSpeedAlarm), 1, true, offsetof(tagAV_CFG_FanSpeedAlarm, stuEventHandler)},
        {"NetFluxAlarm", sizeof(tagCFG_FLUX_ALARM_INFO), 1, false, 0},
    };
    talvo::test::TempDir dir("configsdk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = talvo::test::readFile(golden(std::string(c.name) + ".answer.json"));
        ASSERT_FALSE(answer.empty());
        std::vector<uint8_t> buf = records(c.size, c.records, c.versioned, c.handlerAt);
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), buf.data(), static_cast<unsigned>(buf.size()), &ret), 1);
        EXPECT_EQ(ret, buf.size());
        std::string text(1 << 20, '\0');
        ASSERT_EQ(CLIENT_PacketData(c.name, buf.data(), ret, text.data(), static_cast<unsigned>(text.size())), 1);
        const std::string ours = dir.file(std::string(c.name) + ".ours.json");
        ASSERT_TRUE(talvo::test::writeFile(ours, text.c_str()));
        const talvo::test::CommandResult r =
            talvo::test::runCommand(talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " +
                                        golden(std::string(c.name) + ".table.json"),
                                    true);
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace alarm_golden_sensor_flux_test

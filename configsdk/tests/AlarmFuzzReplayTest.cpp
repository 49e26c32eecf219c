// Replays the kept fuzz corpus seeded with the alarm names (inputs,
// detections, event, sensor, burn, flux and linked alarms) through the
// fuzzer's own body, by count: every input must run clean under the
// sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "configsdk/fuzz/ConfigFuzzBody.h"
#include "tools/testsupport/TestSupport.h"

namespace alarm_fuzz_replay_test {

TEST(AlarmFuzzReplay, KeptCorpusRunsClean)
{
    const std::filesystem::path dir = talvo::test::sourceDir() + "/configsdk/fuzz/corpus/alarm";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 100u);
    constexpr std::size_t kBudget = 600;  // inputs, not seconds
    std::size_t run = 0;
    for (const auto& file : files) {
        if (run++ == kBudget) {
            break;
        }
        const std::string bytes = talvo::test::readFile(file.string());
        EXPECT_EQ(ConfigSdk::ConfigFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << file.filename();
    }
}

}  // namespace alarm_fuzz_replay_test

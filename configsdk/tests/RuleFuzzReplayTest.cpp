// Replays the kept fuzz corpus of the rule sets through the fuzzer's own
// body, by count: every input must run clean under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "configsdk/fuzz/ConfigFuzzBody.h"
#include "tools/testsupport/TestSupport.h"

namespace rule_fuzz_replay {

TEST(RuleFuzzReplay, KeptCorpusRunsClean)
{
    const std::filesystem::path dir = talvo::test::sourceDir() + "/configsdk/fuzz/corpus/rules";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 30u);
    constexpr std::size_t kBudget = 200;  // inputs, not seconds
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

}  // namespace rule_fuzz_replay

// Replays a kept fuzz corpus through the fuzzer's own body, by count (the
// first `budget` files in name order): every input must run clean under
// the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "configsdk/fuzz/ConfigFuzzBody.h"
#include "tools/testsupport/TestSupport.h"

namespace configsdk_fuzz_replay {

// `corpus` names a folder of configsdk/fuzz/corpus holding at least
// `atLeast` inputs.
inline void replayKeptCorpus(const std::string& corpus, std::size_t atLeast, std::size_t budget)
{
    const std::filesystem::path dir = talvo::test::sourceDir() + "/configsdk/fuzz/corpus/" + corpus;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), atLeast);
    std::size_t run = 0;
    for (const auto& file : files) {
        if (run++ == budget) {
            break;
        }
        const std::string bytes = talvo::test::readFile(file.string());
        EXPECT_EQ(ConfigSdk::ConfigFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << file.filename();
    }
}

}  // namespace configsdk_fuzz_replay

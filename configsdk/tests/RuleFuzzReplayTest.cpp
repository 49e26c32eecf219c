// Replays the kept fuzz corpus of the rule sets through the fuzzer's own
// body, by count: every input must run clean under the sanitizers.
#include <gtest/gtest.h>

#include "configsdk/tests/FuzzReplay.h"

namespace rule_fuzz_replay {

TEST(RuleFuzzReplay, KeptCorpusRunsClean)
{
    configsdk_fuzz_replay::replayKeptCorpus("rules", 30, 200);  // inputs, not seconds
}

}  // namespace rule_fuzz_replay

// Replays the kept fuzz corpus of the alarm-host, access-control, intercom,
// camera and diagnosis names through the fuzzer's own body, by count: every
// input must run clean under the sanitizers.
#include <gtest/gtest.h>

#include "configsdk/tests/FuzzReplay.h"

namespace {

TEST(HostFuzzReplay, KeptCorpusRunsClean)
{
    configsdk_fuzz_replay::replayKeptCorpus("host", 50, 600);  // inputs, not seconds
}

}  // namespace

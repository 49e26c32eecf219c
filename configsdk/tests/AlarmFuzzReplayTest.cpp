// Replays the kept fuzz corpus seeded with the alarm names (inputs,
// detections, event, sensor, burn, flux and linked alarms) through the
// fuzzer's own body, by count: every input must run clean under the
// sanitizers.
#include <gtest/gtest.h>

#include "configsdk/tests/FuzzReplay.h"

namespace alarm_fuzz_replay_test {

TEST(AlarmFuzzReplay, KeptCorpusRunsClean)
{
    configsdk_fuzz_replay::replayKeptCorpus("alarm", 100, 600);  // inputs, not seconds
}

}  // namespace alarm_fuzz_replay_test

// Runs the fuzz bodies over a seeded corpus of generated and mutated inputs,
// so the test suite covers what the libFuzzer programs exercise.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "p2p/tou/fuzz/PtcpFuzz.h"
#include "p2p/tou/tests/PtcpTestUtil.h"

using Talvo::Tou::test::SeededRandom;

namespace {

constexpr int kInputs = 400;

std::vector<uint8_t> randomInput(SeededRandom& r, size_t maxLen)
{
    std::vector<uint8_t> v(r.below(static_cast<uint32_t>(maxLen)) + 1);
    for (uint8_t& b : v) b = static_cast<uint8_t>(r.next());
    return v;
}

}  // namespace

TEST(PtcpFuzzCorpus, SegmentParserSurvivesRandomDatagrams)
{
    SeededRandom r(27);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<uint8_t> in = randomInput(r, 2048);
        // Half of the inputs favour well-formed headers.
        if (i % 2 == 0) {
            for (size_t j = 0; j < in.size(); j += 16) in[j] |= 0x80;
        }
        PtcpSegmentFuzzOneInput(in.data(), in.size());
    }
}

TEST(PtcpFuzzCorpus, ReceiverBufferKeepsItsInvariants)
{
    SeededRandom r(28);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<uint8_t> in = randomInput(r, 4096);
        ReceiverBufferFuzzOneInput(in.data(), in.size());
    }
}

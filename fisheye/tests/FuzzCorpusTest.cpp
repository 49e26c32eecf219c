// The fuzz body over a deterministic corpus: random option and command
// sequences on small pictures of every variant run clean under the
// sanitizers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fisheye/fuzz/FisheyeFuzz.h"

TEST(FisheyeFuzzCorpus, RandomSequencesRunClean)
{
    std::mt19937 rng(20261212);
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> input(static_cast<size_t>(rng() % 600));
        for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
        // Pull the first bytes towards a phone view on a general-path handle
        // most of the time, so that sequences reach the dewarp.
        if (input.size() > 16 && (i % 3) != 0) {
            input[0] = 0;  // variant 1..5 from the next bytes
            input[5] = 0;
            input[10] = 0;
        }
        EXPECT_EQ(FisheyeFuzzOneInput(input.data(), input.size()), 0);
    }
}

TEST(FisheyeFuzzCorpus, LayoutSequencesRunClean)
{
    // Sequences that configure a layout show mode first, so that command
    // sequences meet built maps and the pending steps of map passes.
    std::mt19937 rng(33);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> input(static_cast<size_t>(200 + rng() % 500));
        for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
        // Variant, width, height and creation mode in range, then options as
        // the first step.
        for (size_t k : {0, 5, 10, 15, 20}) input[k] = 0;
        EXPECT_EQ(FisheyeFuzzOneInput(input.data(), input.size()), 0);
    }
}

TEST(FisheyeFuzzCorpus, TinyInputs)
{
    for (size_t n = 0; n < 40; ++n) {
        std::vector<uint8_t> input(n, static_cast<uint8_t>(n * 37));
        EXPECT_EQ(FisheyeFuzzOneInput(input.data(), input.size()), 0);
    }
}

// The fuzz bodies of the audio decoders over seeded random inputs, so that
// every test run goes through them once.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "play/media/audio/fuzz/AudioFuzz.h"

namespace Talvo::Play {
namespace {

std::vector<std::vector<uint8_t>> corpus(unsigned seed, int count, size_t maxSize)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> inputs;
    for (int i = 0; i < count; ++i) {
        // Mostly short inputs, some near the limits of the codecs.
        size_t n = rng() % 4 == 0 ? rng() % maxSize : rng() % 600;
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = uint8_t(rng());
        inputs.push_back(std::move(v));
    }
    return inputs;
}

TEST(AudioFuzzBodies, SimpleCodecsSurviveRandomFrames)
{
    for (const auto& input : corpus(1, 600, 20000)) AudioFuzz::SimpleCodecs(input.data(), input.size());
}

TEST(AudioFuzzBodies, FramedAndLibraryCodecsSurviveRandomStreams)
{
    for (const auto& input : corpus(2, 300, 20000)) AudioFuzz::FramedCodecs(input.data(), input.size());
}

}  // namespace
}  // namespace Talvo::Play

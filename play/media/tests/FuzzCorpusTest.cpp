// The fuzz body over a deterministic corpus: real H.264, H.265, MPEG-4 and
// Motion JPEG streams,
// a slice-table frame and a picture, each with a budget of mutations
// (flipped bytes, cut and repeated stretches), and the inputs fuzzing found
// faults with.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "play/media/DecoderMessage.h"
#include "play/media/fuzz/MediaFuzz.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kMutantsPerSeed = 60;

Bytes withHeader(std::initializer_list<uint8_t> header, const std::string& body)
{
    Bytes b(header);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes mutate(const Bytes& seed, uint32_t& state)
{
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    Bytes m = seed;
    if (m.size() <= 3) {
        return m;
    }
    switch (next() % 3) {
    case 0:  // flip bytes (never the header's mode)
        for (int i = 0, n = 1 + next() % 8; i < n; ++i) {
            m[1 + next() % (m.size() - 1)] ^= static_cast<uint8_t>(1 + next() % 255);
        }
        break;
    case 1:  // cut the tail or a stretch
        m.resize(3 + next() % (m.size() - 3));
        break;
    default: {  // repeat a stretch
        const size_t at = 3 + next() % (m.size() - 3);
        const size_t n = std::min<size_t>(m.size() - at, 1 + next() % 512);
        m.insert(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at),
                 m.begin() + static_cast<long>(at + n));
        break;
    }
    }
    return m;
}

// Inputs the fuzz program found faults with, kept as they were found (hex, as
// scripts/fuzz prints them).
const char* const kFindings[] = {
    // MPEG-4, 64x48: a damaged stream left a frame of the pool held by the
    // decoder after it was closed.
    "04030200bf0000012c34c872f001000000012008d48d080055020406141035000001b6104eab17fdfe0165e69d209d6f2576ee69d209"
    "d6f2574a166bb2b792b86ec330d42083c07efeec0f644d2d4942ff2f8ea93817e0f01fbd890c0304046620ebe004040404ff2d0000"
    "0120644d2d9b054e9e2fa7644d2d",
};

Bytes fromHex(const std::string& hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return b;
}

// Each kept finding runs as it was found: the body aborts on a broken
// invariant (the test program then dies, naming the test).
TEST(FuzzCorpus, KeptFindingsKeepTheInvariants)
{
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    Talvo::Play::SetDecoderMessages(false);
    for (const char* hex : kFindings) {
        const Bytes input = fromHex(hex);
        ASSERT_EQ(input.size() * 2, std::string(hex).size());
        PlayMediaFuzzOneInput(input.data(), input.size());
    }
    av_log_set_level(level);
    Talvo::Play::SetDecoderMessages(true);
}

TEST(FuzzCorpus, MutatedFramesKeepTheInvariants)
{
    const std::string h264 = talvo::test::mediaFixture(
        "pm_fuzz_64x48.h264", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -c:v libx264 -bf 2 -g 3 "
                              "-pix_fmt yuv420p -f h264");
    const std::string h265 = talvo::test::mediaFixture(
        "pm_fuzz_64x48.h265", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -c:v libx265 "
                              "-x265-params log-level=error -pix_fmt yuv420p -f hevc");
    if (h264.empty() || h265.empty()) {
        GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed";
    }
    std::vector<Bytes> seeds;
    seeds.push_back(withHeader({0, 3, 2}, talvo::test::readFile(h264)));
    seeds.push_back(withHeader({1, 3, 2}, talvo::test::readFile(h265)));
    seeds.push_back(withHeader({0, 0, 0}, talvo::test::readFile(h264)));  // frames too small for the pictures
    Bytes slices = {2, 0, 0, 24, 1, 2, 0, 0, 32, 0, 0};
    const uint16_t table[] = {0, 0, 8, 8, 0, 0, 0, 0, 8, 0, 16, 8, 4, 0, 0, 0};
    for (uint16_t v : table) {
        slices.push_back(static_cast<uint8_t>(v));
        slices.push_back(static_cast<uint8_t>(v >> 8));
    }
    slices.resize(slices.size() + 16, 0x41);
    seeds.push_back(slices);
    seeds.push_back(withHeader({0x0b, 3, 3}, talvo::test::readFile(h264).substr(0, 2000)));
    seeds.push_back(withHeader({0xfb, 1, 1}, std::string(300, '\x80')));
    // The own decoders: MPEG-4 (with four vectors and B-VOPs) and Motion JPEG.
    const std::string mpeg4 = talvo::test::mediaFixture(
        "pm_fuzz_64x48.m4v", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -c:v mpeg4 -bf 1 -g 3 "
                             "-flags +mv4 -f m4v");
    const std::string mjpeg = talvo::test::mediaFixture(
        "pm_fuzz_64x48.mjpeg", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 3 -c:v mjpeg -pix_fmt yuvj422p "
                               "-f mjpeg");
    // Without B-VOPs the own decoder keeps the layer (the others go to
    // libavcodec); a layer with them after one without moves from the one
    // to the other.
    const std::string simple = talvo::test::mediaFixture(
        "pm_fuzz_64x48_simple.m4v", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -c:v mpeg4 -bf 0 -g 3 "
                                    "-f m4v");
    if (!mpeg4.empty() && !mjpeg.empty() && !simple.empty()) {
        seeds.push_back(withHeader({4, 3, 2}, talvo::test::readFile(mpeg4)));
        seeds.push_back(withHeader({4, 3, 2}, talvo::test::readFile(simple) + talvo::test::readFile(mpeg4)));
        seeds.push_back(withHeader({4, 0, 0}, talvo::test::readFile(mpeg4)));  // frames too small
        seeds.push_back(withHeader({5, 3, 2}, talvo::test::readFile(mjpeg)));
    }

    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    Talvo::Play::SetDecoderMessages(false);
    uint32_t state = 2463534242u;
    int runs = 0;
    for (const Bytes& seed : seeds) {
        PlayMediaFuzzOneInput(seed.data(), seed.size());
        ++runs;
        for (int i = 0; i < kMutantsPerSeed; ++i) {
            const Bytes m = mutate(seed, state);
            PlayMediaFuzzOneInput(m.data(), m.size());
            ++runs;
        }
    }
    av_log_set_level(level);
    Talvo::Play::SetDecoderMessages(true);
    EXPECT_EQ(runs, static_cast<int>(seeds.size()) * (kMutantsPerSeed + 1));
}

}  // namespace

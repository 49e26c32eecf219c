// Runs the fuzz body over a deterministic corpus: recordings with each audio
// kind, H.265, a resolution change, and a bounded number of seeded mutations
// of them. Under ASan any overread or crash fails the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/streamconvertor/fuzz/SCFuzz.h"
#include "media/streamconvertor/tests/ConvTestUtil.h"

using namespace sctest;

namespace {

// The cut applies to the recording alone: four more bytes go in front later, so a seed holds at
// most 49156 bytes.
constexpr size_t kSeedLimit = 48 * 1024;
constexpr int kMutationsPerSeed = 8;

// A xorshift generator. Its state must not start at 0, because shifts and XORs of 0 give 0 for
// ever. A fixed start gives the same mutations on each run.
struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
};

Bytes mutate(const Bytes& seed, Rng& rng)
{
    Bytes b = seed;
    const int edits = 1 + static_cast<int>(rng.below(8));
    // Positions are drawn afresh because edits change the size. An emptied buffer ends the loop,
    // since no byte is left to index.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        const uint32_t pos = rng.below(static_cast<uint32_t>(b.size()));
        switch (rng.below(5)) {
        case 0: b[pos] ^= static_cast<unsigned char>(1u << rng.below(8)); break;
        case 1: b[pos] = static_cast<unsigned char>(rng.next()); break;
        // Removes 1 to 256 bytes, clamped to the end: at pos 10 of 50 bytes, a draw of 99 would
        // reach 110 and stops at 50.
        case 2: b.erase(b.begin() + pos, b.begin() + std::min<size_t>(b.size(), pos + 1 + rng.below(256))); break;
        case 3: {
            // Lengths, start codes and the container's magic.
            static const unsigned char kValues[] = {0x00, 0x01, 0xFF, 0x7F, 0x80, 'Q', 0xFD, 0xF0, 0x47};
            b[pos] = kValues[rng.below(sizeof kValues)];
            break;
        }
        default: b.resize(pos); break;
        }
    }
    return b;
}

std::vector<Bytes> seeds()
{
    std::vector<Bytes> out;
    auto add = [&out](const Recording& r) {
        Bytes b = makeRecording(r);
        if (b.empty()) return;
        b.resize(std::min(b.size(), kSeedLimit));
        // Inserted after the cut, so the prefix does not count against the limit. mutate() may
        // change it like the other bytes.
        b.insert(b.begin(), {0x03, 17, 200, 3});  // block sizes for the fuzz body
        out.push_back(std::move(b));
    };
    for (Audio a : {Audio::Alaw, Audio::Ulaw, Audio::Pcm8, Audio::Pcm16}) {
        Recording r;
        r.audio = a;
        add(r);
    }
    Recording hevc;
    hevc.segments = {Segment{Video::H265, 320, 240, 25, 1}};
    add(hevc);
    Recording change;
    change.segments = {Segment{Video::H264, 320, 240, 25, 1}, Segment{Video::H264, 352, 288, 25, 1}};
    add(change);
    return out;
}

}  // namespace

TEST(FuzzCorpus, ConverterSurvivesMutatedRecordings)
{
    const auto corpus = seeds();
    if (corpus.empty()) GTEST_SKIP() << "ffmpeg is needed to make the seeds";
    Rng rng{0x5EED1234u};
    int runs = 0;
    for (const Bytes& seed : corpus) {
        SCFuzzOneInput(seed.data(), seed.size());
        ++runs;
        for (int i = 0; i < kMutationsPerSeed; ++i) {
            const Bytes m = mutate(seed, rng);
            SCFuzzOneInput(m.data(), m.size());
            ++runs;
        }
    }
    // Each seed runs once as made and eight times mutated, so six seeds give 54 runs.
    EXPECT_EQ(runs, static_cast<int>(corpus.size()) * (kMutationsPerSeed + 1));
}

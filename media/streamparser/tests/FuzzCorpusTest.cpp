// Runs the fuzz body over a deterministic corpus: sound seeds (the maker's
// container and its older formats, raw H.264, H.265 and MPEG-4 pieces, PS, TS,
// FLV, AVI and WAV pieces, RTP packets, intelligent-video records) and bounded
// numbers of seeded mutations of them. Under ASan any overread or
// crash fails the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/streamparser/fuzz/SPFuzz.h"
#include "media/streamparser/tests/QXAVBuilder.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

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
    for (int e = 0; e < edits && !b.empty(); ++e) {
        const uint32_t pos = rng.below(static_cast<uint32_t>(b.size()));
        switch (rng.below(6)) {
        case 0: b[pos] ^= static_cast<unsigned char>(1u << rng.below(8)); break;
        case 1: b[pos] = static_cast<unsigned char>(rng.next()); break;
        case 2: b.erase(b.begin() + pos, b.begin() + std::min<size_t>(b.size(), pos + 1 + rng.below(64))); break;
        case 3: {
            const Bytes ins = pattern(1 + rng.below(32), rng.next());
            b.insert(b.begin() + pos, ins.begin(), ins.end());
            break;
        }
        case 4: {
            // Interesting values: lengths and start codes.
            static const unsigned char kValues[] = {0x00, 0x01, 0xFF, 0x7F, 0x80, 0x99, 0x9C, 0x95, 0x88};
            b[pos] = kValues[rng.below(sizeof(kValues))];
            break;
        }
        default:
            b.resize(pos);
            break;
        }
    }
    return b;
}

Bytes seedFile(const char* name, const char* args, size_t limit)
{
    const std::string path = talvo::test::mediaFixture(name, args);
    if (path.empty()) {
        return {};
    }
    const std::string data = talvo::test::readFile(path);
    return Bytes(data.begin(), data.begin() + static_cast<long>(std::min(limit, data.size())));
}

constexpr int kMutationsPerSeed = 50;

std::vector<Bytes> seeds()
{
    std::vector<Bytes> out;
    Bytes qxav;
    for (int i = 0; i < 6; ++i) {
        QXAVFrame f;
        f.kind = i == 0 ? 0xFD : 0xFC;
        f.seq = static_cast<uint32_t>(i + 1);
        f.ext = {0x80, 1, 40, 30, 0x81, 0, 8, 25, 0x99, 1, 1, 0, 0, 0, 0, 0};
        f.ext.resize(f.ext.size() + 16, 0);
        f.ext.insert(f.ext.end(), {0x9C, 1, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4, 0x95, 0, 0, 0, 32, 0, 0, 0});
        f.payload = pattern(200, static_cast<unsigned>(i));
        append(qxav, f.build());
    }
    out.push_back(qxav);
    Bytes ivs = {1, 0, 2, 0, 1, 0, 0, 0, 1, 12, 0, 1, 0, 0, 0, 0};
    append(ivs, pattern(120, 3));
    out.push_back(ivs);
    // The other stream formats: pieces of files made by ffmpeg's muxers and
    // hand-made units of the maker's older formats, PS packs and RTP packets.
    for (auto b : {seedFile("sp_ts_h264_aac.ts",
                            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 "
                            "-t 2 -pix_fmt yuv420p -c:v libx264 -bf 0 -g 25 -c:a aac -pes_payload_size 0 -f mpegts",
                            6016),
                   seedFile("sp_flv_aac.flv",
                            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                            "-t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -c:a aac -f flv",
                            6000),
                   seedFile("sp_avi_h264.avi",
                            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 "
                            "-t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -bf 0 -c:a pcm_alaw -f avi",
                            12000),
                   seedFile("sp_pcm.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1.3 -c:a pcm_s16le -f wav",
                            3000)}) {
        if (!b.empty()) {
            out.push_back(b);
        }
    }
    {
        // Program stream: pack header, map, video and audio PES.
        Bytes ps = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
        append(ps, {0, 0, 1, 0xBC, 0, 18, 0x80, 1, 0, 0, 0, 8, 0x1B, 0xE0, 0, 0, 0x90, 0xC0, 0, 0, 0, 0, 0, 0});
        Bytes video = {0, 0, 1, 0xE0, 0, 100, 0x80, 0x80, 5, 0x21, 0, 1, 0, 1, 0, 0, 0, 1, 0x67};
        video.resize(106, 0x33);
        append(ps, video);
        Bytes audio = {0, 0, 1, 0xC0, 0, 60, 0x80, 0x80, 5, 0x21, 0, 1, 0, 1};
        audio.resize(66, 0xD5);
        append(ps, audio);
        const Bytes pack = ps;
        append(ps, pack);
        append(ps, pack);
        out.push_back(ps);
        // QXPT block, short audio, New-format key and short predicted
        // pictures, an HB packet.
        Bytes old = {'Q', 'X', 'P', 'T', 12, 0, 0, 0, 0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB6, 0x10, 0x20, 0x30};
        append(old, {0, 0, 1, 0xF0, 14, 11, 4, 0, 1, 2, 3, 4});
        append(old, {0, 0, 1, 0xFD, 0, 0x79, 40, 30, 0, 0, 0, 0x60, 8, 0, 0, 0, 0, 0, 0, 1, 0x67, 1, 2, 3});
        append(old, {0, 0, 1, 0xFC, 4, 0, 0, 0, 0, 0, 1, 0x41});
        Bytes hb = {0, 0, 1, 0xF2, 0, 200, 0xA0, 0x1E, 0, 0, 0, 0, 10, 0, 0, 0};
        append(hb, pattern(1024, 7));
        append(old, hb);
        append(old, {0, 0, 1, 0xF1, 5, 0, 0, 0});
        out.push_back(old);
        // One RTP packet: an FU-A start fragment (selector bytes follow the
        // reader's choice of payload type 96 and coding).
        Bytes rtp = {0x80, 0xE0, 0x00, 0x01, 0, 0, 0, 0, 1, 2, 3, 4, 0x7C, 0x85};
        append(rtp, pattern(300, 11));
        out.push_back(rtp);
    }
    // Media of the kinds outside tools make: delimiters and slices on
    // three-byte start codes, several slices per picture, AAC at 48 kHz
    // stereo in a transport stream, MPEG audio in a program stream, mono AAC
    // in FLV, a fragmented MP4.
    for (auto b : {seedFile("fz_aud.h264",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p -c:v libx264 -bf 2 "
                            "-x264-params aud=1 -f h264",
                            6000),
                   seedFile("fz_slices.h264",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p -c:v libx264 -slices 3 "
                            "-f h264",
                            6000),
                   seedFile("fz_aac48.ts",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                            "-t 1 -pix_fmt yuv420p -c:v libx264 -c:a aac -ac 2 -f mpegts",
                            8000),
                   seedFile("fz_mp2.mpg",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                            "-t 1 -pix_fmt yuv420p -c:v libx264 -c:a mp2 -f mpeg",
                            8000),
                   seedFile("fz_mono.flv",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                            "-t 1 -pix_fmt yuv420p -c:v libx264 -c:a aac -ac 1 -f flv",
                            6000),
                   seedFile("fz_frag.mp4",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p -c:v libx264 -g 5 "
                            "-movflags frag_keyframe+empty_moov -f mp4",
                            6000)}) {
        if (!b.empty()) {
            out.push_back(b);
        }
    }
    for (auto b : {seedFile("sp_h264.h264",
                            "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264",
                            6000),
                   seedFile("sp_h265.hevc",
                            "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx265 -x265-params "
                            "log-level=error:keyint=25 -f hevc",
                            6000),
                   seedFile("sp_mpeg4.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v mpeg4 -g 25 -f m4v",
                            6000)}) {
        if (!b.empty()) {
            out.push_back(b);
        }
    }
    return out;
}

}  // namespace

// Takes several seconds on two cores under the sanitizers: a fixed corpus of mutations, budgeted
// by count.
TEST(SPFuzzCorpus, SeedsAndMutationsRunClean)
{
    const auto corpus = seeds();
    ASSERT_GE(corpus.size(), 2u);
    Rng rng{0x12345678u};
    int runs = 0;
    for (const Bytes& seed : corpus) {
        // The first bytes of a fuzz input choose block sizes (low three bits
        // of the first byte) and the other forced reader (the bits above).
        for (unsigned char selector : {0, 3, 7, 9, 18, 27, 36, 45, 54}) {
            Bytes input = {selector, 1, 17, 200, 3, 90, 255, 2};
            append(input, seed);
            SPFuzzOneInput(input.data(), input.size());
            ++runs;
        }
        // A regression corpus, not the search: scripts/fuzz runs thousands
        // of inputs per target.
        for (int i = 0; i < kMutationsPerSeed; ++i) {
            Bytes input = mutate(seed, rng);
            input.insert(input.begin(), static_cast<unsigned char>(rng.next()));
            for (int k = 0; k < 7; ++k) {
                input.insert(input.begin() + 1, static_cast<unsigned char>(rng.next()));
            }
            SPFuzzOneInput(input.data(), input.size());
            ++runs;
        }
    }
    EXPECT_GT(runs, 300);
}

TEST(SPFuzzCorpus, TinyInputs)
{
    for (size_t n = 0; n < 64; ++n) {
        Bytes input = pattern(n, static_cast<unsigned>(n));
        SPFuzzOneInput(input.data(), input.size());
    }
}

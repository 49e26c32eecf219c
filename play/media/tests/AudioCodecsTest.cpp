// The simple codecs: G.711 and IMA ADPCM bit for bit against ffmpeg, the
// single-predictor ADPCM against an independent numpy replica, and the size
// limits of each.
#include <random>

#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

using AudioTest::audioFrame;
using AudioTest::pcmOf;
using AudioTest::fileBytes;
using talvo::test::runCommand;
using talvo::test::TempDir;

// Payloads are wrapped by audioFrame, decoded by CAudioDecode::Decode and compared, by status,
// length or bytes, with a reference or a hand-worked value. Stream tests feed one decoder in order
// and append each block's PCM through pcmOf before the next Decode, because blocks share one
// buffer. The ADPCM step and the IMA entry points are also called directly, to reach state and
// error codes that a frame does not show. Random payloads come from std::mt19937 with fixed seeds,
// so every run decodes the same bytes.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

TEST(G711, EveryCodeMatchesFfmpeg)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    TempDir dir("g711");
    // The cast below wraps at 256, so each code appears four times in ascending order. With the
    // 3000 random bytes the input is 4024 bytes: twelve frames of 320 and a last one of 184.
    std::vector<uint8_t> all(256 * 4);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i);
    auto shuffled = randomBytes(3000, 7);
    all.insert(all.end(), shuffled.begin(), shuffled.end());
    talvo::test::writeFile(dir.file("in.g711"), std::string(all.begin(), all.end()));
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // after it convert to that type.
    for (auto [type, format] : {std::pair{SF_AUDIO_G711A, "alaw"}, {SF_AUDIO_G711U, "mulaw"}}) {
        const std::string out = dir.file(std::string(format) + ".raw");
        ASSERT_EQ(runCommand("ffmpeg -v error -y -f " + std::string(format) + " -ar 8000 -ac 1 -i " +
                             dir.file("in.g711") + " -f s16le " + out)
                      .status,
                  0);
        CAudioDecode decode;
        std::vector<uint8_t> ours;
        // Frames of the sizes devices send, the last one short.
        for (size_t pos = 0; pos < all.size(); pos += 320) {
            std::vector<uint8_t> payload(all.begin() + long(pos), all.begin() + long(std::min(all.size(), pos + 320)));
            auto f = audioFrame(type, payload);
            __SF_AUDIO_DECODE block{};
            ASSERT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK);
            auto pcm = pcmOf(block);
            ours.insert(ours.end(), pcm.begin(), pcm.end());
        }
        // Comparing whole vectors checks the length too: 4024 codes must give 8048 bytes.
        EXPECT_EQ(ours, fileBytes(out)) << format;
    }
}

TEST(G711, PayloadLimitIsHalfTheBlock)
{
    for (int type : {int(SF_AUDIO_G711A), int(SF_AUDIO_G711U)}) {
        CAudioDecode decode;
        // Each code becomes two bytes, so 32767 codes give 65534. One more would give 65536, and
        // that is already refused.
        std::vector<uint8_t> fits(32767, 0x55), over(32768, 0x55);
        __SF_AUDIO_DECODE block{};
        auto a = audioFrame(type, fits);
        ASSERT_EQ(decode.Decode(&a, &block), SF_AUDIO_DECODE_OK);
        EXPECT_EQ(block.nPcmLength, 65534u);
        auto b = audioFrame(type, over);
        EXPECT_EQ(decode.Decode(&b, &block), SF_AUDIO_DECODE_NO_PCM);
    }
}

TEST(Pcm, SizeLimitsAndTheEightBitOffset)
{
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    // The limit counts bytes, not samples: an odd 65535 passes and keeps its length, while 65536
    // is refused for 16-bit PCM. The 8-bit payload below may have the full 65536.
    std::vector<uint8_t> p16(65535, 1), p16over(65536, 1);
    auto a = audioFrame(SF_AUDIO_PCM16, p16);
    ASSERT_EQ(decode.Decode(&a, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 65535u);
    auto b = audioFrame(SF_AUDIO_PCM16_B, p16over);
    EXPECT_EQ(decode.Decode(&b, &block), SF_AUDIO_DECODE_NO_PCM);
    std::vector<uint8_t> p8(65536, 0x80);
    // With p8[0] these are the middle, lowest and highest unsigned samples. Taking 0x80 off each,
    // modulo 256, gives 0x00, 0x80 (-128) and 0x7F (127).
    p8[1] = 0x00;
    p8[2] = 0xFF;
    auto c = audioFrame(SF_AUDIO_PCM8, p8, 8000, 8);
    ASSERT_EQ(decode.Decode(&c, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 65536u);
    EXPECT_EQ(block.pPcmData[0], 0x00);
    EXPECT_EQ(block.pPcmData[1], 0x80);
    EXPECT_EQ(block.pPcmData[2], 0x7F);
}

// --- single-predictor ADPCM against numpy ------------------------------------

// The same decoding written independently with numpy's fixed-width integers.
constexpr char kAdpcmReplica[] = R"PY(
import sys, numpy as np
data = np.fromfile(sys.argv[1], dtype=np.uint8)
adapt = np.array([230, 230, 230, 230, 307, 409, 512, 614], dtype=np.int32)
pred = np.int32(np.frombuffer(data[0:2].tobytes(), dtype='<i2')[0])
step = np.int32(np.frombuffer(data[2:4].tobytes(), dtype='<i2')[0])
codes = np.empty(2 * (len(data) - 4), dtype=np.int32)
codes[0::2] = data[4:] & 15
codes[1::2] = data[4:] >> 4
out = np.empty(len(codes), dtype=np.int16)
for i, c in enumerate(codes):
    m = c & 7
    d = np.int32(m) * step
    pred = np.int32(np.clip(pred - d if c & 8 else pred + d, -32768, 32767))
    out[i] = pred
    step = np.int32(np.int16(np.int32((adapt[m] * step) >> 8).astype(np.int16)))
    if step < 16: step = np.int32(16)
out.astype('<i2').tofile(sys.argv[2])
)PY";

// A payload starts with the predictor and the step, each a little-endian 16-bit value. The codes
// follow, two to a byte with the low half first. Decoder and replica read the same file contents,
// so any difference lies in the arithmetic.
TEST(SinglePredictorAdpcm, MatchesAnIndependentReplica)
{
    if (const std::string missing = talvo::test::missingPython("numpy"); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir("adpcm");
    talvo::test::writeFile(dir.file("replica.py"), kAdpcmReplica);
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
    };
    auto noise = randomBytes(4000, 3);
    // The step starts at 0x7F00 = 32512. A code of magnitude 7 would make it 614 × 32512 >> 8 =
    // 77978, which is 12442 in 16 bits: wrapped, yet positive, so the floor of 16 does not hide
    // it.
    noise[2] = 0x00, noise[3] = 0x7F;  // a large starting step: the step wraps through 16 bits
    auto quiet = randomBytes(2000, 4);
    // Predictor 0 and step 16, the smallest. A small code gives 230 × 16 >> 8 = 14, which is
    // raised to 16 again.
    quiet[0] = quiet[1] = 0, quiet[2] = 16, quiet[3] = 0;
    auto negative = randomBytes(1000, 5);
    // The step lies between -256 and -1, so the first difference has its sign reversed. Adapting
    // it leaves it below 16, and from the second code on the step is 16 or more.
    negative[3] = 0xFF;  // a negative starting step
    const Case cases[] = {{"noise", noise}, {"quiet", quiet}, {"negative step", negative},
                          {"largest", randomBytes(kAdpcmMaxPayload, 6)}};
    for (const auto& c : cases) {
        talvo::test::writeFile(dir.file("in"), std::string(c.payload.begin(), c.payload.end()));
        // The cases share the names in and out. Asserting on the status keeps a failed run from
        // being compared with the previous case's output.
        ASSERT_EQ(runCommand(talvo::test::python3() + " " + dir.file("replica.py") + " " + dir.file("in") + " " + dir.file("out"),
                             true)
                      .status,
                  0);
        CAudioDecode decode;
        __SF_AUDIO_DECODE block{};
        auto f = audioFrame(SF_AUDIO_ADPCM, c.payload);
        ASSERT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK) << c.name;
        // The four header bytes give no samples and each later byte gives two of 16 bits: 4000
        // bytes give 4 × 3996 = 15984.
        EXPECT_EQ(block.nPcmLength, 4 * (c.payload.size() - 4)) << c.name;
        EXPECT_EQ(pcmOf(block), fileBytes(dir.file("out"))) << c.name;
    }
}

TEST(SinglePredictorAdpcm, StepRulesAndLimits)
{
    MS_ADPCM_HANDLE s{0, 16};
    // The difference is magnitude times step, 7 × 16 = 112, added to a predictor of 0 because the
    // sign bit (8) is clear.
    EXPECT_EQ(decode_one_sample(&s, 7), 112);
    // The multiplication binds before the shift: 9824 >> 8 = 38.
    EXPECT_EQ(s.step, 16 * 614 >> 8);
    MS_ADPCM_HANDLE wrap{0, 20000};
    decode_one_sample(&wrap, 7);  // 614 × 20000 >> 8 = 47968: negative in 16 bits
    // 47968 - 65536 = -17568, which is under the floor and so becomes 16.
    EXPECT_EQ(wrap.step, 16);
    MS_ADPCM_HANDLE clip{32000, 2000};
    // 32000 + 7 × 2000 = 46000 is clamped. The predictor saturates, whereas the step wraps.
    EXPECT_EQ(decode_one_sample(&clip, 7), 32767);

    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    std::vector<uint8_t> five = {0, 0, 16, 0, 0x00};
    auto f5 = audioFrame(SF_AUDIO_ADPCM, five);
    ASSERT_EQ(decode.Decode(&f5, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 4u) << "one code byte gives two samples";
    std::vector<uint8_t> tooLong(kAdpcmMaxPayload + 1, 0);
    auto over = audioFrame(SF_AUDIO_ADPCM, tooLong);
    EXPECT_EQ(decode.Decode(&over, &block), SF_AUDIO_DECODE_NO_PCM) << "its samples would run past the block";
}

// --- IMA ADPCM against ffmpeg --------------------------------------------

// Encodes a tone-and-noise clip to WAVE IMA ADPCM with ffmpeg and returns
// the file's blocks and ffmpeg's own decoding of it.
struct ImaClip {
    AudioTest::Wav wav;
    std::vector<uint8_t> reference;
};

// The checks are EXPECT and not ASSERT because a GoogleTest ASSERT returns without a value, which
// a function returning ImaClip cannot do.
ImaClip imaClip(const TempDir& dir, int channels, int blockSize)
{
    const std::string wav = dir.file("ima.wav"), raw = dir.file("ima.raw");
    const std::string ch = std::to_string(channels);
    EXPECT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i 'sine=frequency=700:duration=1.5' -f lavfi -i "
                         "'anoisesrc=duration=1.5:amplitude=0.3:seed=9' -filter_complex amix=inputs=2 -ar 8000 -ac " +
                         ch + " -c:a adpcm_ima_wav -block_size " + std::to_string(blockSize) + " " + wav)
                  .status,
              0);
    EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + wav + " -f s16le " + raw).status, 0);
    return {AudioTest::readWav(wav), fileBytes(raw)};
}

// The loop condition leaves out a short block at the end. Every block must decode, but a failure
// is only recorded, so the caller still gets the PCM gathered so far.
std::vector<uint8_t> decodeBlocks(const AudioTest::Wav& wav, size_t blockSize)
{
    CAudioDecode decode;
    std::vector<uint8_t> ours;
    for (size_t pos = 0; pos + blockSize <= wav.data.size(); pos += blockSize) {
        std::vector<uint8_t> payload(wav.data.begin() + long(pos), wav.data.begin() + long(pos + blockSize));
        auto f = audioFrame(SF_AUDIO_IMA_ADPCM, payload, 8000, 4, uint8_t(wav.channels));
        __SF_AUDIO_DECODE block{};
        EXPECT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK);
        auto pcm = pcmOf(block);
        ours.insert(ours.end(), pcm.begin(), pcm.end());
    }
    return ours;
}

TEST(Ima, MonoAndStereoMatchFfmpeg)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    TempDir dir("ima");
    for (auto [channels, blockSize] : {std::pair{1, 256}, {1, 1024}, {2, 512}, {2, 2048}}) {
        auto clip = imaClip(dir, channels, blockSize);
        ASSERT_EQ(clip.wav.blockAlign, blockSize);
        auto ours = decodeBlocks(clip.wav, clip.wav.blockAlign);
        ASSERT_FALSE(ours.empty());
        // ffmpeg decodes the whole blocks the same way (a short last block
        // is not a frame of ours).
        ASSERT_LE(ours.size(), clip.reference.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), clip.reference.begin()))
            << channels << " channels, block " << blockSize;
    }
}

TEST(Ima, BlockSizesAndLimits)
{
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    std::vector<uint8_t> mono(256, 0x11);
    // The mono header: the first sample, little-endian (0x1234), then step index 10 and a zero
    // byte.
    mono[0] = 0x34, mono[1] = 0x12, mono[2] = 10, mono[3] = 0;
    auto f = audioFrame(SF_AUDIO_IMA_ADPCM, mono);
    ASSERT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK);
    // 252 code bytes give 504 samples, and the header's own makes 505, at two bytes each.
    EXPECT_EQ(block.nPcmLength, 1010u);
    EXPECT_EQ(block.pPcmData[0] | block.pPcmData[1] << 8, 0x1234) << "the first sample is the header's";

    std::vector<uint8_t> stereo(512, 0x22);
    auto s = audioFrame(SF_AUDIO_IMA_ADPCM, stereo, 8000, 4, 2);
    ASSERT_EQ(decode.Decode(&s, &block), SF_AUDIO_DECODE_OK);
    // Two headers take 8 bytes. The other 504 give 1008 samples, and one more per channel makes
    // 1010, or 2020 bytes.
    EXPECT_EQ(block.nPcmLength, 2020u);

    // A longer frame after a shorter one gets a state of its own size, and
    // decodes the same as in a fresh decoder.
    std::vector<uint8_t> longer = randomBytes(1000, 11);
    // The random step index is replaced by one inside IMA's range of 0 to 88.
    longer[2] = 30, longer[3] = 0;
    auto l = audioFrame(SF_AUDIO_IMA_ADPCM, longer);
    ASSERT_EQ(decode.Decode(&l, &block), SF_AUDIO_DECODE_OK);
    auto afterChange = pcmOf(block);
    CAudioDecode fresh;
    ASSERT_EQ(fresh.Decode(&l, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(afterChange, pcmOf(block));
    EXPECT_EQ(afterChange.size(), size_t(ImaPcmBytesPerBlock(1000)));

    // What does not fit a 10,240-byte work buffer is refused.
    std::vector<uint8_t> monoMax(2563, 0), monoOver(2564, 0), stereoMax(5126, 0), stereoOver(5128, 0);
    auto a = audioFrame(SF_AUDIO_IMA_ADPCM, monoMax);
    EXPECT_EQ(decode.Decode(&a, &block), SF_AUDIO_DECODE_OK);
    auto b = audioFrame(SF_AUDIO_IMA_ADPCM, monoOver);
    EXPECT_EQ(decode.Decode(&b, &block), SF_AUDIO_DECODE_NO_PCM);
    auto c = audioFrame(SF_AUDIO_IMA_ADPCM, stereoMax, 8000, 4, 2);
    EXPECT_EQ(decode.Decode(&c, &block), SF_AUDIO_DECODE_OK);
    auto d = audioFrame(SF_AUDIO_IMA_ADPCM, stereoOver, 8000, 4, 2);
    EXPECT_EQ(decode.Decode(&d, &block), SF_AUDIO_DECODE_NO_PCM);

    // Neither one nor two channels: success without PCM.
    auto three = audioFrame(SF_AUDIO_IMA_ADPCM, mono, 8000, 4, 3);
    ASSERT_EQ(decode.Decode(&three, &block), SF_AUDIO_DECODE_OK);
    // The status alone does not promise samples here, so a caller has to look at nPcmLength as
    // well.
    EXPECT_EQ(block.nPcmLength, 0u);
}

TEST(Ima, EntryPointsKeepPartialBlocksAndCheckTheirArguments)
{
    IMA_HANDLE h = nullptr;
    EXPECT_EQ(IMA_Init(nullptr), IMA_ERR_NULL);
    ASSERT_EQ(IMA_Init(&h), IMA_OK);
    std::vector<short> pcm(2000);
    // The capacity is in bytes: 2000 samples are 4000 bytes, ample for one block's 1010.
    IMA_OUTPUT out{pcm.data(), 0, int(pcm.size() * 2)};
    auto data = randomBytes(512, 12);
    // Both blocks, at offsets 0 and 256, get a step index within range in place of a random one.
    data[2] = 0;
    data[256 + 2] = 5;
    // The two refused calls must leave nothing in the handle: the 300-byte call after them counts
    // on starting with no kept bytes.
    EXPECT_EQ(IMA_Decode(h, reinterpret_cast<char*>(data.data()), 0, 256, &out), IMA_ERR_EMPTY);
    EXPECT_EQ(IMA_Decode(nullptr, reinterpret_cast<char*>(data.data()), 10, 256, &out), IMA_ERR_ARGUMENT);
    ASSERT_EQ(IMA_Decode(h, reinterpret_cast<char*>(data.data()), 300, 256, &out), IMA_OK);
    EXPECT_EQ(out.bytes, 1010) << "one whole block, 44 bytes kept";
    ASSERT_EQ(IMA_Decode(h, reinterpret_cast<char*>(data.data()) + 300, 212, 256, &out), IMA_OK);
    // The count is for this call and not a running total: 44 kept bytes and 212 new ones make one
    // block of 256.
    EXPECT_EQ(out.bytes, 1010) << "the kept bytes complete the second block";
    // This handle has already decoded blocks of 256, and another block size is refused rather than
    // adopted.
    EXPECT_EQ(IMA_Decode(h, reinterpret_cast<char*>(data.data()), 256, 128, &out), IMA_ERR_BLOCK_SIZE);
    IMA_OUTPUT small{pcm.data(), 0, 1000};
    // One block needs 1010 bytes, ten more than this output offers.
    EXPECT_EQ(IMA_Decode(h, reinterpret_cast<char*>(data.data()), 256, 256, &small), IMA_ERR_OUTPUT_FULL);
    EXPECT_EQ(IMA_Cleanup(h), IMA_OK);
    EXPECT_EQ(IMA_Cleanup(nullptr), IMA_ERR_NULL);
}

}  // namespace
}  // namespace Talvo::Play

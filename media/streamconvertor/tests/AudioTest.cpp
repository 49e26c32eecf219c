// G.711, the channel converter, the AAC and Layer II recoders.
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include "media/streamconvertor/AudioEncoders.h"
#include "media/streamconvertor/AudioRecode.h"
#include "media/streamconvertor/ContainerConv.h"
#include "media/streamconvertor/G711.h"
#include "media/streamconvertor/tests/ConvTestUtil.h"

using namespace Talvo::StreamConvertor;

namespace {

// The sample count is truncated, so 8000 Hz for 0.5 s gives 4000 samples. The default peak of
// 12000 stays well inside 16 bits.
std::vector<int16_t> tone(int rate, double seconds, double hz = 440, double amp = 12000)
{
    std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
    }
    return s;
}

std::string asString(const void* p, size_t n)  // bytes as a string
{
    return std::string(static_cast<const char*>(p), n);
}

}  // namespace

// One G.711 law: ffmpeg's codec name and the pair of functions tested against it. The name must
// start with the four characters "pcm_", because the tests use codec + 4 both as ffmpeg's raw
// format name ("alaw", "mulaw") and as the test's suffix.
struct G711Case {
    const char* codec;  // ffmpeg's
    int (*decode)(const unsigned char*, short*, int, int*);
    int (*encode)(const short*, unsigned char*, int, int*);
};

class G711 : public ::testing::TestWithParam<G711Case> {};

TEST_P(G711, DecodeAndEncodeMatchFfmpeg)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::TempDir dir("sc_g711");
    const G711Case& c = GetParam();
    // Every code through ffmpeg's decoder against ours.
    std::vector<unsigned char> codes(256);
    // A code is one byte, so 256 inputs cover the whole decoder and the comparison can ask for
    // exact equality.
    for (int i = 0; i < 256; ++i) codes[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    talvo::test::writeFile(dir.file("codes"), asString(codes.data(), codes.size()));
    talvo::test::runCommand(std::string("ffmpeg -v error -nostdin -y -f ") + (c.codec + 4) + " -ar 8000 -ac 1 -i '" +
                            dir.file("codes") + "' -f s16le '" + dir.file("codes.s16") + "'");
    const std::string theirs = talvo::test::readFile(dir.file("codes.s16"));
    std::vector<short> ours(256);
    int outLen = 0;
    ASSERT_EQ(c.decode(codes.data(), ours.data(), 256, &outLen), G711_OK);
    // Decoding reports its output in bytes, 256 samples of 2 bytes, although the input length is a
    // count of codes.
    EXPECT_EQ(outLen, 512);
    // This has to stop the test on a mismatch, since the memcmp below reads 512 bytes of ffmpeg's
    // output.
    ASSERT_EQ(theirs.size(), 512u);
    EXPECT_EQ(std::memcmp(ours.data(), theirs.data(), 512), 0);

    // A tone through ffmpeg's encoder against ours.
    const auto pcm = tone(8000, 0.5);
    // The samples are written in the host's byte order, which agrees with the s16le given to
    // ffmpeg on little-endian machines only.
    talvo::test::writeFile(dir.file("tone.s16"), asString(pcm.data(), pcm.size() * 2));
    talvo::test::runCommand(std::string("ffmpeg -v error -nostdin -y -f s16le -ar 8000 -ac 1 -i '") +
                            dir.file("tone.s16") + "' -c:a " + c.codec + " -f " + (c.codec + 4) + " '" +
                            dir.file("tone.g711") + "'");
    std::vector<unsigned char> enc(pcm.size());
    ASSERT_EQ(c.encode(pcm.data(), enc.data(), static_cast<int>(pcm.size()), &outLen), G711_OK);
    // Encoding takes a count of samples, not bytes, and gives one code for each, so the two
    // numbers are equal.
    EXPECT_EQ(outLen, static_cast<int>(pcm.size()));
    // ffmpeg rounds the input to 14 bits first, G.711's own rule truncates to
    // 13 (A-law) or 14 bits: the codes agree but for inputs next to a decision
    // level, where they are neighbours.
    const std::string ref = talvo::test::readFile(dir.file("tone.g711"));
    ASSERT_EQ(ref.size(), enc.size());
    size_t same = 0;
    for (size_t i = 0; i < enc.size(); ++i) {
        const auto theirs = static_cast<unsigned char>(ref[i]);
        same += enc[i] == theirs ? 1 : 0;
        short a = 0;
        short b = 0;
        int n = 0;
        // Both codes are decoded again because the distance between two codes says little about
        // the distance between their levels. The steps grow with the level, so the tolerance does
        // too: 32 near silence, but 1000 at a level of 8000.
        c.decode(&enc[i], &a, 1, &n);
        c.decode(&theirs, &b, 1, &n);
        // Neighbouring levels at most; and never further from the input than
        // half a step of the level found.
        EXPECT_LE(std::abs(a - b), std::max(32, std::abs(b) / 8)) << i;
        EXPECT_LE(std::abs(a - pcm[i]), std::max(32, std::abs(a) / 8)) << i;
    }
    // Of the 4000 codes more than 3600 must be identical; the rest may differ only within the
    // tolerance above.
    EXPECT_GT(same, enc.size() * 9 / 10);
}

// A refused call must leave the output length alone, so n starts at -7, a value no successful call
// would give, and is checked once at the end.
TEST_P(G711, ArgumentErrors)
{
    const G711Case& c = GetParam();
    unsigned char b[4] = {};
    short s[4] = {};
    int n = -7;
    EXPECT_EQ(c.decode(nullptr, s, 4, &n), G711_ERR_NULL);
    EXPECT_EQ(c.decode(b, nullptr, 4, &n), G711_ERR_NULL);
    EXPECT_EQ(c.decode(b, s, 4, nullptr), G711_ERR_NULL);
    EXPECT_EQ(c.decode(b, s, 0, &n), G711_ERR_LENGTH);
    EXPECT_EQ(c.encode(s, b, -1, &n), G711_ERR_LENGTH);
    EXPECT_EQ(n, -7);
}

INSTANTIATE_TEST_SUITE_P(Laws, G711,
                         ::testing::Values(G711Case{"pcm_alaw", g711a_Decode, g711a_Encode},
                                           G711Case{"pcm_mulaw", g711u_Decode, g711u_Encode}),
                         [](const auto& i) { return std::string(i.param.codec + 4); });

// Pcm16ReChannel works in place and returns the new number of samples over all channels. 30000 +
// 10000 is clamped to 32767 and twice -32768 to -32768. A lone sample makes no stereo pair and
// gives 0. Going from mono to stereo needs a buffer twice as long as the input, hence six places
// for three samples. Equal or unsupported channel counts return the length unchanged.
TEST(Pcm16ReChannel, SumsStereoClampedAndDoublesMono)
{
    short stereo[4] = {30000, 10000, -32768, -32768};
    EXPECT_EQ(Pcm16ReChannel(stereo, 4, 2, 1), 2u);
    EXPECT_EQ(stereo[0], 32767);  // summed and clamped, not averaged
    EXPECT_EQ(stereo[1], -32768);
    short one[1] = {5};
    EXPECT_EQ(Pcm16ReChannel(one, 1, 2, 1), 0u);
    short mono[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(Pcm16ReChannel(mono, 3, 1, 2), 6u);
    const short expect[6] = {1, 1, 2, 2, 3, 3};
    EXPECT_EQ(std::memcmp(mono, expect, sizeof expect), 0);
    EXPECT_EQ(Pcm16ReChannel(mono, 6, 2, 2), 6u);
    EXPECT_EQ(Pcm16ReChannel(mono, 6, 3, 1), 6u);
}

// An 8-bit sample is unsigned with its middle at 128, so the result is (sample - 128) * 256: 0
// gives -32768, 255 gives 32512 and 129 gives 256. The length holds the room in bytes on entry and
// the bytes written on return, here 8 for four samples.
TEST(PcmDecode, EightBitSamplesLoseTheirOffset)
{
    const unsigned char body[4] = {0, 128, 255, 129};
    SP_FRAME_INFO f = AudioFrameRecord(AUDIO_ENC_PCM8, body, 4, 8000, 8, 1);
    CPCMDecode d;
    short out[4];
    int len = sizeof out;
    ASSERT_EQ(d.Decode(&f, reinterpret_cast<unsigned char*>(out), &len), 0);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 32512);
    EXPECT_EQ(out[3], 256);
    len = 7;  // too small: refused
    EXPECT_EQ(d.Decode(&f, reinterpret_cast<unsigned char*>(out), &len), -1);
}

// An AAC frame takes 1024 samples, and input lengths are in bytes. 1000 bytes stage 500 samples
// and give no output, which is still a success. Another 1100 bytes add 550, making 1050: one frame
// is encoded and 26 samples stay staged.
TEST(AacEncoder, StagesUntilAFrameIsComplete)
{
    void* h = nullptr;
    ASSERT_EQ(AAC_Enc_Init(&h), AAC_ENC_OK);
    AAC_ENC_Format bad{8000, 0, 16000, 0};
    EXPECT_EQ(AAC_Enc_SetFormat(&bad, &h), AAC_ENC_ERR_CHANNELS);
    AAC_ENC_Format format{8000, 1, 16000, 0};
    ASSERT_EQ(AAC_Enc_SetFormat(&format, &h), AAC_ENC_OK);
    std::vector<int16_t> pcm(1100, 1000);
    std::vector<unsigned char> out(8192);
    PcmFrame in{pcm.data(), 8000, 1000, 16, 2, 1};
    // The length is the output room on entry and the bytes produced on return, so it must be set
    // again before the next encode.
    int outLen = static_cast<int>(out.size());
    ASSERT_EQ(AAC_Enc_Encode(h, &in, out.data(), &outLen), AAC_ENC_OK);
    EXPECT_EQ(outLen, 0);
    EXPECT_EQ(AAC_Enc_Staged(h), 500);
    EXPECT_EQ(AAC_Enc_FramesEncoded(h), 0);
    in.length = 1100;
    outLen = static_cast<int>(out.size());
    ASSERT_EQ(AAC_Enc_Encode(h, &in, out.data(), &outLen), AAC_ENC_OK);
    EXPECT_EQ(AAC_Enc_FramesEncoded(h), 1);
    EXPECT_EQ(AAC_Enc_Staged(h), 26);

    // Refusals.
    PcmFrame odd = in;
    // Seven bytes are not a whole number of 16-bit samples.
    odd.length = 7;
    EXPECT_EQ(AAC_Enc_Encode(h, &odd, out.data(), &outLen), AAC_ENC_ERR_LENGTH);
    PcmFrame stereo = in;
    stereo.channels = 2;
    EXPECT_EQ(AAC_Enc_Encode(h, &stereo, out.data(), &outLen), AAC_ENC_ERR_CHANNELS);
    PcmFrame narrow = in;
    narrow.blockAlign = 1;
    EXPECT_EQ(AAC_Enc_Encode(h, &narrow, out.data(), &outLen), AAC_ENC_ERR_ALIGN);
    // Output room below what the input can give is refused before staging.
    in.length = 2200;
    // With 26 samples staged, 1100 more would complete a frame, and 100 bytes are too little room
    // for it. The staged count is still 26 afterwards, so the caller can repeat the call with a
    // larger buffer without doubling any sound.
    outLen = 100;
    EXPECT_EQ(AAC_Enc_Encode(h, &in, out.data(), &outLen), AAC_ENC_ERR_CAPACITY);
    EXPECT_EQ(AAC_Enc_Staged(h), 26);
    EXPECT_EQ(AAC_Enc_DeInit(h), AAC_ENC_OK);
    EXPECT_EQ(AAC_Enc_DeInit(nullptr), AAC_ENC_ERR_NULL);
}

TEST(AacEncoder, AdtsStreamDecodesWithFfmpegAndFaad)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    talvo::test::TempDir dir("sc_aac");
    CAACEncode enc;
    ASSERT_EQ(enc.Init(), 0);
    AAC_ENC_Format format{16000, 2, 32000, 0};
    ASSERT_EQ(enc.SetFormat(&format), 0);
    // Stereo G.711 A-law through the recoder.
    const auto mono = tone(16000, 2.0);
    std::vector<unsigned char> alaw(mono.size() * 2);
    // Both channels carry the same sample, interleaved as one byte each.
    for (size_t i = 0; i < mono.size(); ++i) {
        alaw[2 * i] = LinearToAlaw(mono[i]);
        alaw[2 * i + 1] = LinearToAlaw(mono[i]);
    }
    std::string adts;
    int frames = 0;
    // 1280 bytes are 640 samples per channel, less than a frame, so some calls return no output
    // and others must join the staged rest with new input.
    for (size_t at = 0; at < alaw.size(); at += 1280) {
        SP_FRAME_INFO f = AudioFrameRecord(AUDIO_ENC_G711A, alaw.data() + at,
                                           static_cast<uint32_t>(std::min<size_t>(1280, alaw.size() - at)), 16000, 16, 2);
        std::vector<char> out(static_cast<size_t>(enc.MaxOutput(&f)));
        int len = static_cast<int>(out.size());
        ASSERT_EQ(enc.Encode(&f, out.data(), &len), AAC_ENC_OK);
        for (int pos = 0; pos < len;) {
            const int n = AdtsFrameLength(reinterpret_cast<unsigned char*>(out.data()) + pos, len - pos);
            // AdtsFrameLength gives 0 for a header it does not accept; without this stop the loop
            // would then stay at the same position for ever.
            ASSERT_GE(n, kAdtsHeaderSize);
            pos += n;
            ++frames;
        }
        adts.append(out.data(), static_cast<size_t>(len));
    }
    // 32000 samples per channel make 31.25 frames; the limit of 28 leaves room for what the
    // encoder still holds, as nothing flushes it here.
    EXPECT_GE(frames, 28);  // 2 s of 1024-sample frames, less the encoder's delay
    const std::string path = dir.file("tone.aac");
    talvo::test::writeFile(path, adts);
    EXPECT_EQ(sctest::probeValue(path, "", "stream=channels"), "2");
    EXPECT_EQ(sctest::decodeErrors(path), "");
    if (talvo::test::haveProgram("faad")) {
        const auto r = talvo::test::runCommand("faad -q -o '" + dir.file("tone.wav") + "' '" + path + "'", true);
        EXPECT_EQ(r.status, 0) << r.output;
        // Two seconds of 16 kHz stereo at 16 bits are 128000 bytes, so the limit tolerates a few
        // missing frames but not a largely failed decode.
        EXPECT_GT(talvo::test::readFile(dir.file("tone.wav")).size(), 100000u);
    }
}

// The length is made of the low two bits of byte 3, all of byte 4 and the top three bits of byte
// 5: here 2, 1 and 1, giving 4096 + 8 + 1 = 4105. The second header holds a plausible length of
// 128 but is refused for its MPEG-2 bit, and six bytes are too short for a header.
TEST(AdtsFrameLength, ReadsThirteenBitsAfterTheSyncWord)
{
    const unsigned char h[7] = {0xFF, 0xF1, 0x50, 0x80 | 0x02, 0x01, 0x3F, 0xFC};
    EXPECT_EQ(AdtsFrameLength(h, 7), (2 << 11) | (1 << 3) | 1);
    const unsigned char mpeg2[7] = {0xFF, 0xF9, 0x50, 0x80, 0x10, 0x1F, 0xFC};
    EXPECT_EQ(AdtsFrameLength(mpeg2, 7), 0);
    EXPECT_EQ(AdtsFrameLength(h, 6), 0);
}

// A Layer II frame is 1152 samples, 2304 bytes in 16-bit mono. The 4608 bytes put in exceed one
// frame, so the first is encoded; the 2304 left are exactly one frame, not more, and wait for
// further input.
TEST(AudioToMpeg2, EncodesOnlyWhileMoreThanAFrameIsPending)
{
    CAudioToMpeg2 a;
    ASSERT_EQ(a.Init(), 1);
    ASSERT_EQ(a.SetResampleAttr(AUDIO_ENC_PCM16, 16000, 16, 1, 16000), 1);
    std::vector<int16_t> pcm(2304, 100);  // exactly two frames
    unsigned char* out = nullptr;
    int outLen = -1;
    ASSERT_EQ(a.Convert(reinterpret_cast<unsigned char*>(pcm.data()), 4608, out, outLen), 1);
    EXPECT_GT(outLen, 0);
    EXPECT_EQ(a.EncodedSamples(), 1152);
    EXPECT_EQ(a.PendingBytes(), 2304);
    // Layer II frames start with their sync word.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1] & 0xE0, 0xE0);
    // Too much input for the decode area is refused.
    std::vector<int16_t> big(70000, 0);
    EXPECT_EQ(a.Convert(reinterpret_cast<unsigned char*>(big.data()), 140000, out, outLen), -1);
    EXPECT_EQ(outLen, 0);
}

// The result is -1 although the output is set: out points at the caller's own input, not at a
// copy, and outLen is its length. A caller has to look at the output as well as the result, and
// may use it only while the input buffer lives.
TEST(AudioToMpeg2, LayerTwoInputIsHandedBack)
{
    CAudioToMpeg2 a;
    ASSERT_EQ(a.Init(), 1);
    ASSERT_EQ(a.SetResampleAttr(AUDIO_ENC_MP2, 16000, 16, 1, 16000), 1);
    unsigned char in[10] = {0xFF, 0xF4};
    unsigned char* out = nullptr;
    int outLen = 0;
    EXPECT_EQ(a.Convert(in, 10, out, outLen), -1);
    EXPECT_EQ(out, in);
    EXPECT_EQ(outLen, 10);
}

TEST(PcmResample, Upsamples8kAlawToMono16Bit)
{
    CPcmResample r;
    ASSERT_EQ(r.Init(), 0);
    EXPECT_EQ(r.Init(), -1);
    Pcm_Format format{8000, 11025, 16, 1};
    ASSERT_EQ(r.SetFormat(&format), 0);
    std::vector<unsigned char> alaw(320, 0xD5);
    SP_FRAME_INFO f = AudioFrameRecord(AUDIO_ENC_G711A, alaw.data(), 320, 8000, 16, 1);
    std::vector<char> out(4096);
    unsigned len = static_cast<unsigned>(out.size());
    ASSERT_EQ(r.Encode(&f, out.data(), &len), 0);
    // 320 samples at 8000 Hz become 441 at 11025 Hz, or 882 bytes; the margin of 4 bytes allows
    // the resampler two samples either way.
    EXPECT_NEAR(static_cast<double>(len), 2 * 320 * 11025 / 8000.0, 4);
    // An output area too small: nothing, -1.
    len = 100;
    EXPECT_EQ(r.Encode(&f, out.data(), &len), -1);
    EXPECT_EQ(len, 0u);
    // A coding it cannot decode.
    SP_FRAME_INFO aac = AudioFrameRecord(AUDIO_ENC_AAC, alaw.data(), 320, 8000, 16, 1);
    // The failed call above set the length to 0, so the full room is restored here; otherwise the
    // refusal could come from the size and not from the coding.
    len = static_cast<unsigned>(out.size());
    EXPECT_EQ(r.Encode(&aac, out.data(), &len), -1);
}

// A stream that names an absurd sampling rate gets the audio refused, not an
// overflowing bit rate.
TEST(AacEncoder, Mp4ConverterRefusesAudioWithAnAbsurdRate)
{
    talvo::test::TempDir dir("sc_aac_rate");
    // The extremes would overflow a bit rate computed from them, negative and zero rates make no
    // sense, and 12345 is moderate in size but not a standard AAC rate. A new converter for each
    // rate keeps one refusal from influencing the next.
    for (int rate : {INT_MAX, INT_MIN, -8000, 0, 12345}) {
        CMP4StreamConv conv(3);
        const std::string path = dir.file("out.mp4");
        ASSERT_EQ(conv.CreateContxt(const_cast<char*>(path.c_str()), 0), 0);
        std::vector<unsigned char> pcm(640, 0);
        _CONV_FRAME_INFO info{};
        info.frameKind = CONV_FRAME_AUDIO;
        info.encodeType = AUDIO_ENC_PCM16;
        info.sampleRate = rate;
        info.bitsPerSample = 16;
        info.channels = 1;
        int outLen = 0;
        EXPECT_EQ(conv.StreamConv(nullptr, outLen, pcm.data(), static_cast<int>(pcm.size()), &info), -1) << rate;
        // Ending the input after a refused frame also checks that a file without any accepted
        // audio can be finished.
        conv.EndInput();
    }
}

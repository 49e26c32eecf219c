// The library-backed decoders against ffmpeg's decoders of streams ffmpeg
// made (AAC, MP3, Vorbis: signal-to-noise after aligning), AMR-NB bit for bit
// against opencore's own decoder, and the framing rules of each wrapper.
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <random>

#include "play/media/audio/FramedCodecs.h"
#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

using AudioTest::audioFrame;
using AudioTest::pcmOf;
using AudioTest::fileBytes;
using talvo::test::runCommand;
using talvo::test::TempDir;
using AudioTest::alignedSnr;
using AudioTest::samplesOf;

long firstMismatch(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t n, int tolerance);

// Feeds a file to one CAudioDecode in payloads of the given sizes (cycled)
// and returns all the PCM.
std::vector<uint8_t> decodeInPayloads(int type, const std::vector<uint8_t>& file, std::vector<size_t> sizes,
                                      uint32_t rate, uint8_t channels, int* blocks = nullptr, int nudges = 0)
{
    CAudioDecode decode;
    std::vector<uint8_t> pcm;
    size_t pos = 0, k = 0;
    while (pos < file.size()) {
        const size_t n = std::min(sizes[k++ % sizes.size()], file.size() - pos);
        std::vector<uint8_t> payload(file.begin() + long(pos), file.begin() + long(pos + n));
        pos += n;
        auto f = audioFrame(type, payload, rate, 16, channels);
        __SF_AUDIO_DECODE block{};
        if (decode.Decode(&f, &block) == SF_AUDIO_DECODE_OK) {
            EXPECT_LE(block.nPcmLength, kSFAudioDecodeBufferSize);
            auto p = pcmOf(block);
            pcm.insert(pcm.end(), p.begin(), p.end());
            if (blocks) ++*blocks;
        }
    }
    // A block that filled keeps the rest of its samples for the next call:
    // payloads of one byte of nothing let them out.
    std::vector<uint8_t> nudge = {0};
    for (int i = 0; i < nudges; ++i) {
        auto f = audioFrame(type, nudge, rate, 16, channels);
        __SF_AUDIO_DECODE block{};
        if (decode.Decode(&f, &block) != SF_AUDIO_DECODE_OK) continue;
        auto p = pcmOf(block);
        pcm.insert(pcm.end(), p.begin(), p.end());
    }
    return pcm;
}

struct Encoded {
    std::vector<uint8_t> file;
    std::vector<int16_t> reference;
};

// A clip of tones and noise encoded by ffmpeg (a media fixture, made once a
// machine) and decoded back by ffmpeg.
Encoded ffmpegClip(const std::string& name, int rate, int channels, const std::string& codecArgs)
{
    const std::string out = talvo::test::mediaFixture(
        name, "-f lavfi -i 'sine=frequency=523:duration=3' -f lavfi -i 'anoisesrc=duration=3:amplitude=0.1:seed=5' "
              "-filter_complex amix=inputs=2 -ar " +
                  std::to_string(rate) + " -ac " + std::to_string(channels) + " " + codecArgs);
    EXPECT_FALSE(out.empty());
    if (out.empty()) return {};
    const auto raw = talvo::test::judgeOutput("ffmpeg -v error -nostdin -i '" + out + "' -f s16le -");
    EXPECT_EQ(raw.status, 0);
    return {fileBytes(out), samplesOf(std::vector<uint8_t>(raw.output.begin(), raw.output.end()))};
}

// Streams ffmpeg encodes with the given arguments at two formats, decoded by
// us in payloads of the given sizes, against ffmpeg's own decoding.
void expectAgreesWithFfmpeg(int type, const char* name, const std::string& codecArgs, std::vector<size_t> sizes,
                            std::pair<int, int> first, std::pair<int, int> second, int maxLag, double minSnr)
{
    for (auto [rate, channels] : {first, second}) {
        auto clip = ffmpegClip(name, rate, channels, codecArgs);
        ASSERT_FALSE(clip.file.empty());
        auto ours = samplesOf(decodeInPayloads(type, clip.file, sizes, uint32_t(rate), uint8_t(channels)));
        ASSERT_GT(ours.size(), clip.reference.size() / 2);
        EXPECT_GE(alignedSnr(ours, clip.reference, channels, maxLag), minSnr) << name << " " << rate << " Hz";
    }
}

TEST(AacDecode, AdtsFromFfmpegAgreesWithItsDecoder)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    expectAgreesWithFfmpeg(SF_AUDIO_AAC, "clip.aac", "-c:a aac -b:a 96k -aac_pns 0 -f adts", {500, 37, 1500, 8},
                           {44100, 2}, {16000, 1}, 2048, 60.0);
}

// A frame whose container misdeclares the sound (an FLV tag says stereo for
// every AAC stream, some give 8 bits): the block carries the format of the
// PCM the decoder wrote, so a mono stream is not played as stereo at twice
// its speed.
TEST(AacDecode, TheBlockTellsTheDecodedFormatNotTheFramesClaim)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("mono.aac", 16000, 1, "-c:a aac -b:a 32k -f adts");
    ASSERT_FALSE(clip.file.empty());
    CAudioDecode decode;
    size_t samples = 0;
    int blocks = 0;
    for (size_t pos = 0; pos < clip.file.size(); pos += 700) {
        std::vector<uint8_t> payload(clip.file.begin() + long(pos),
                                     clip.file.begin() + long(std::min(pos + 700, clip.file.size())));
        auto f = audioFrame(SF_AUDIO_AAC, payload, 16000, 8, 2);
        __SF_AUDIO_DECODE block{};
        if (decode.Decode(&f, &block) != SF_AUDIO_DECODE_OK) continue;
        ++blocks;
        EXPECT_EQ(block.nChannels, 1u);
        EXPECT_EQ(block.nBitsPerSample, 16u);
        samples += block.nPcmLength / 2;
    }
    ASSERT_GT(blocks, 0);
    EXPECT_NEAR(double(samples), double(clip.reference.size()), 2048.0);
}

// The ADTS frames of a file: offsets and lengths.
std::vector<std::pair<size_t, size_t>> adtsFrames(const std::vector<uint8_t>& f)
{
    std::vector<std::pair<size_t, size_t>> frames;
    for (size_t pos = 0; pos + 7 <= f.size();) {
        const size_t len = size_t((f[pos + 3] & 3) << 11 | f[pos + 4] << 3 | f[pos + 5] >> 5);
        frames.emplace_back(pos, len);
        pos += len;
    }
    return frames;
}

TEST(AacDecode, FramingRules)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("f.aac", 44100, 2, "-c:a aac -b:a 96k -aac_pns 0 -f adts");
    auto frames = adtsFrames(clip.file);
    ASSERT_GT(frames.size(), 40u);
    auto slice = [&](size_t from, size_t n) {
        return std::vector<uint8_t>(clip.file.begin() + long(from), clip.file.begin() + long(from + n));
    };
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    // The decoder's first frame primes it (FAAD2 gives its samples one
    // frame late).
    auto prime = slice(frames[0].first, frames[0].second);
    auto f0 = audioFrame(SF_AUDIO_AAC, prime, 44100, 16, 2);
    decode.Decode(&f0, &block);
    // Two frames in one payload: both in the block.
    auto two = slice(frames[1].first, frames[1].second + frames[2].second);
    auto f2 = audioFrame(SF_AUDIO_AAC, two, 44100, 16, 2);
    ASSERT_EQ(decode.Decode(&f2, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 2u * 4096);
    // Half a frame: nothing yet; the rest completes it.
    const auto [at, len] = frames[3];
    auto firstHalf = slice(at, len / 2), secondHalf = slice(at + len / 2, len - len / 2);
    auto h1 = audioFrame(SF_AUDIO_AAC, firstHalf, 44100, 16, 2), h2 = audioFrame(SF_AUDIO_AAC, secondHalf, 44100, 16, 2);
    EXPECT_EQ(decode.Decode(&h1, &block), SF_AUDIO_DECODE_NO_PCM);
    ASSERT_EQ(decode.Decode(&h2, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 4096u);
    // Three garbage bytes before a frame are skipped.
    auto garbage = slice(frames[4].first, frames[4].second);
    garbage.insert(garbage.begin(), {0x12, 0x34, 0x56});
    auto g = audioFrame(SF_AUDIO_AAC, garbage, 44100, 16, 2);
    ASSERT_EQ(decode.Decode(&g, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 4096u);
    // Fewer than 8 bytes into an empty window: nothing decoded.
    CAudioDecode fresh;
    auto tiny = slice(frames[0].first, 7);
    auto t = audioFrame(SF_AUDIO_AAC, tiny, 44100, 16, 2);
    EXPECT_EQ(fresh.Decode(&t, &block), SF_AUDIO_DECODE_NO_PCM);
}

// A payload whose PCM would not fit the block: the block is filled as far
// as whole frames go, the rest comes out of later calls; nothing is lost.
template <class Make>
void bigPayloadIsKept(int type, const std::vector<uint8_t>& file, uint32_t rate, uint8_t channels, Make)
{
    auto chunked = decodeInPayloads(type, file, {700}, rate, channels);
    CAudioDecode decode;
    std::vector<uint8_t> ours;
    __SF_AUDIO_DECODE block{};
    auto whole = audioFrame(type, file, rate, 16, channels);
    ASSERT_EQ(decode.Decode(&whole, &block), SF_AUDIO_DECODE_OK);
    EXPECT_LE(block.nPcmLength, kSFAudioDecodeBufferSize);
    auto p = pcmOf(block);
    ours.insert(ours.end(), p.begin(), p.end());
    std::vector<uint8_t> nudge = {0};  // a byte of nothing lets the kept input through
    for (int i = 0; i < 200; ++i) {
        auto n = audioFrame(type, nudge, rate, 16, channels);
        if (decode.Decode(&n, &block) != SF_AUDIO_DECODE_OK) continue;
        auto q = pcmOf(block);
        ours.insert(ours.end(), q.begin(), q.end());
    }
    ASSERT_GE(ours.size(), chunked.size() - 4608 * 2);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + long(std::min(ours.size(), chunked.size())), chunked.begin()));
}

TEST(AacDecode, OutputIsBoundedAndTheInputKept)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("b.aac", 44100, 2, "-c:a aac -b:a 96k -aac_pns 0 -f adts");
    bigPayloadIsKept(SF_AUDIO_AAC, clip.file, 44100, 2, 0);
}

TEST(Mp3Decode, LameStreamsAgreeWithFfmpeg)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    expectAgreesWithFfmpeg(SF_AUDIO_MP3, "clip.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0", {3000, 417, 1},
                           {44100, 2}, {22050, 1}, 2400, 70.0);
}

TEST(Mp3Decode, OutputIsBoundedAndTheInputKept)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("b.mp3", 44100, 2, "-c:a libmp3lame -b:a 128k -write_xing 0");
    bigPayloadIsKept(SF_AUDIO_MP3, clip.file, 44100, 2, 0);
}

// Bytes that are no frame (no sync word among them) between the frames of
// a stream are passed over: the samples stay ffmpeg's, sample for sample.
TEST(Mp3Decode, BytesBetweenFramesArePassedOver)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("g.mp3", 44100, 2, "-c:a libmp3lame -b:a 128k -write_xing 0");
    // The muxer's ID3v2 tag goes first, as it is.
    const std::vector<uint8_t>& f = clip.file;
    size_t pos = 0;
    if (f.size() > 10 && f[0] == 'I' && f[1] == 'D' && f[2] == '3')
        pos = 10 + (size_t(f[6]) << 21 | size_t(f[7]) << 14 | size_t(f[8]) << 7 | f[9]);
    std::vector<uint8_t> dirty(f.begin(), f.begin() + long(pos));
    int frames = 0;
    while (pos + 4 <= clip.file.size()) {
        MpaHeader h;
        const uint32_t word = uint32_t(clip.file[pos]) << 24 | clip.file[pos + 1] << 16 | clip.file[pos + 2] << 8 |
                              clip.file[pos + 3];
        ASSERT_TRUE(MpaHeaderValid(word)) << pos;
        ASSERT_EQ(MpaHeaderDecode(word, 0, &h), 0);
        if (frames++ % 7 == 3) dirty.insert(dirty.end(), {0x00, 0xFF, 0x12, 0x34});
        const size_t end = std::min(clip.file.size(), pos + size_t(h.frameSize));
        dirty.insert(dirty.end(), clip.file.begin() + long(pos), clip.file.begin() + long(end));
        pos = end;
    }
    ASSERT_GT(frames, 50);
    auto ours = samplesOf(decodeInPayloads(SF_AUDIO_MP3, dirty, {1000, 3}, 44100, 2));
    ASSERT_EQ(ours.size(), clip.reference.size());
    EXPECT_EQ(firstMismatch(ours, clip.reference, ours.size(), 0), -1);
}

TEST(VorbisDecode, OggFromFfmpegAgreesWithItsDecoder)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    expectAgreesWithFfmpeg(SF_AUDIO_OGG, "clip.ogg", "-c:a libvorbis -q:a 5", {4096, 100, 64}, {44100, 2}, {16000, 1},
                           2048, 60.0);
}

TEST(VorbisDecode, HeadersGiveNoPcmAndShortInputIsOnlyBuffered)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("h.ogg", 16000, 1, "-c:a libvorbis -q:a 3");
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    std::vector<uint8_t> first(clip.file.begin(), clip.file.begin() + 63);
    auto f = audioFrame(SF_AUDIO_OGG, first, 16000, 16, 1);
    EXPECT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_NO_PCM);
    // Input goes to the Ogg layer in whole 64-byte chunks: the stream's last
    // page comes out once bytes after it complete its chunk.
    auto padded = clip.file;
    padded.resize(padded.size() + kVorbisChunkSize - 1, 0);
    auto ours = samplesOf(decodeInPayloads(SF_AUDIO_OGG, padded, {100}, 16000, 1));
    EXPECT_GE(ours.size() + 2048, clip.reference.size());
    EXPECT_GE(alignedSnr(ours, clip.reference, 1, 2048), 60.0);
}

TEST(VorbisDecode, OutputIsBoundedAndTheInputKept)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    auto clip = ffmpegClip("b.ogg", 44100, 2, "-c:a libvorbis -q:a 5");
    bigPayloadIsKept(SF_AUDIO_OGG, clip.file, 44100, 2, 0);
}

// --- AAC, MPEG audio and Vorbis against ffmpeg, sample for sample ---------

struct LibraryClip {
    const char* name;
    int type;
    int rate;
    int channels;
    const char* codecArgs;
};

// Clips ffmpeg makes with everyday options; ours must give ffmpeg's own
// decoding within 2 per sample, from the first sample to the last.
const LibraryClip kLibraryClips[] = {
    {"lc_8k_mono.aac", SF_AUDIO_AAC, 8000, 1, "-c:a aac -b:a 24k -f adts"},
    {"lc_16k_stereo.aac", SF_AUDIO_AAC, 16000, 2, "-c:a aac -b:a 48k -f adts"},
    {"lc_22k_mono.aac", SF_AUDIO_AAC, 22050, 1, "-c:a aac -b:a 48k -f adts"},
    {"lc_32k_stereo.aac", SF_AUDIO_AAC, 32000, 2, "-c:a aac -b:a 96k -f adts"},
    {"lc_44k_stereo.aac", SF_AUDIO_AAC, 44100, 2, "-c:a aac -b:a 128k -f adts"},
    {"lc_48k_mono.aac", SF_AUDIO_AAC, 48000, 1, "-c:a aac -b:a 64k -f adts"},
    {"main_48k_stereo.aac", SF_AUDIO_AAC, 48000, 2, "-c:a aac -profile:a aac_main -b:a 128k -f adts"},
    {"vorbis_8k_mono.ogg", SF_AUDIO_OGG, 8000, 1, "-c:a libvorbis -q:a 3"},
    {"vorbis_22k_stereo.ogg", SF_AUDIO_OGG, 22050, 2, "-c:a libvorbis -q:a 4"},
    {"vorbis_48k_stereo.ogg", SF_AUDIO_OGG, 48000, 2, "-c:a libvorbis -q:a 6"},
    {"l3_44k_stereo.mp3", SF_AUDIO_MP3, 44100, 2, "-c:a libmp3lame -b:a 128k -write_xing 0"},
    {"l3_48k_joint.mp3", SF_AUDIO_MP3, 48000, 2, "-c:a libmp3lame -b:a 320k -write_xing 0"},
    {"l3_22k_mono.mp3", SF_AUDIO_MP3, 22050, 1, "-c:a libmp3lame -b:a 32k -write_xing 0"},
    {"l3_8k_mono.mp3", SF_AUDIO_MP3, 8000, 1, "-c:a libmp3lame -b:a 16k -write_xing 0"},
    {"l2_32k_stereo.mp3", SF_AUDIO_MP3, 32000, 2, "-c:a mp2 -b:a 384k -f mp2"},
};

// The first sample where two streams differ by more than `tolerance`, or -1.
long firstMismatch(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t n, int tolerance)
{
    for (size_t i = 0; i < n; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return long(i);
    return -1;
}

class LibraryAudioDecode : public ::testing::TestWithParam<LibraryClip> {};

TEST_P(LibraryAudioDecode, AgreesWithFfmpegSampleForSample)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    {
        const LibraryClip& c = GetParam();
        auto clip = ffmpegClip(c.name, c.rate, c.channels, c.codecArgs);
        ASSERT_FALSE(clip.file.empty());
        ASSERT_FALSE(clip.reference.empty());
        // Vorbis input reaches the Ogg layer in whole 64-byte chunks: bytes
        // after the last page let it through.
        auto input = clip.file;
        if (c.type == SF_AUDIO_OGG) input.resize(input.size() + kVorbisChunkSize - 1, 0);
        auto ours = samplesOf(decodeInPayloads(c.type, input, {333, 1, 4096, 77}, uint32_t(c.rate),
                                               uint8_t(c.channels), nullptr, 8));
        if (c.type != SF_AUDIO_OGG) {
            // Every frame decodes to its samples: exactly ffmpeg's count.
            ASSERT_EQ(ours.size(), clip.reference.size());
        } else {
            // ffmpeg trims the last Ogg page to its granule position; the
            // wrapper hands out the whole last block.
            ASSERT_GE(ours.size(), clip.reference.size());
            EXPECT_LT(ours.size() - clip.reference.size(), size_t(4096 * c.channels));
        }
        EXPECT_EQ(firstMismatch(ours, clip.reference, clip.reference.size(), 2), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, LibraryAudioDecode, ::testing::ValuesIn(kLibraryClips),
                         [](const ::testing::TestParamInfo<LibraryClip>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A second Open keeps the codec it opened (LeakSanitizer judges the first
// handle); Close then releases it once.
TEST(LibraryAudioDecode, ASecondOpenKeepsTheCodec)
{
    CAAC aac;
    COGG ogg;
    CAMR amr;
    CMP3 mp3;
    for (ISFAudioDecode* codec : std::initializer_list<ISFAudioDecode*>{&aac, &ogg, &amr, &mp3}) {
        ASSERT_EQ(codec->Open(), 1);
        ASSERT_EQ(codec->Open(), 1);
        EXPECT_EQ(codec->Close(), 1);
    }
    EXPECT_EQ(ogg.Close(), -1);
    EXPECT_EQ(amr.Close(), -1);
    EXPECT_EQ(mp3.Close(), -1);
}

// --- AMR-NB ----------------------------------------------------------------

struct AmrStream {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> reference;  // opencore's decoding, frame by frame
};

AmrStream amrStream(const std::vector<int16_t>& speech, const std::vector<Mode>& modes)
{
    AmrStream s;
    void* enc = Encoder_Interface_init(0);
    void* dec = Decoder_Interface_init();
    for (size_t i = 0; i + kAmrFrameSamples <= speech.size(); i += kAmrFrameSamples) {
        uint8_t out[64];
        const int n = Encoder_Interface_Encode(enc, modes[(i / kAmrFrameSamples) % modes.size()], &speech[i], out, 0);
        s.frames.emplace_back(out, out + n);
        int16_t pcm[kAmrFrameSamples];
        Decoder_Interface_Decode(dec, out, pcm, 0);
        s.reference.insert(s.reference.end(), reinterpret_cast<uint8_t*>(pcm),
                           reinterpret_cast<uint8_t*>(pcm + kAmrFrameSamples));
    }
    Encoder_Interface_exit(enc);
    Decoder_Interface_exit(dec);
    return s;
}

std::vector<int16_t> speechLike(size_t n)
{
    std::mt19937 rng(4);
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = int16_t(6000 * std::sin(i * 0.07) * std::sin(i * 0.0013) + int(rng() % 800) - 400);
    return v;
}

TEST(AmrDecode, BitExactWithOpencoreInAnyPayloads)
{
    auto stream = amrStream(speechLike(8000 * 3), {MR122, MR475, MR795, MR102, MR59});
    std::vector<uint8_t> file(kAmrFileHeader, kAmrFileHeader + kAmrFileHeaderSize);
    for (auto& f : stream.frames) file.insert(file.end(), f.begin(), f.end());
    for (std::vector<size_t> sizes : {std::vector<size_t>{60}, {13, 20, 7, 64, 1}, {5000}}) {
        auto ours = decodeInPayloads(SF_AUDIO_AMR, file, sizes, 8000, 1);
        EXPECT_EQ(ours, stream.reference) << "payload sizes starting " << sizes[0];
    }
    if (!talvo::test::haveProgram("ffmpeg")) return;
    TempDir dir("amr");
    talvo::test::writeFile(dir.file("s.amr"), std::string(file.begin(), file.end()));
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + dir.file("s.amr") + " -f s16le " + dir.file("s.raw")).status, 0);
    EXPECT_GE(alignedSnr(samplesOf(stream.reference), samplesOf(fileBytes(dir.file("s.raw"))), 1, 200), 15.0)
        << "ffmpeg's own AMR decoder hears the same speech";
}

TEST(AmrDecode, FramingRules)
{
    auto stream = amrStream(speechLike(8000), {MR475, MR122});
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    // The file header alone.
    std::vector<uint8_t> header(kAmrFileHeader, kAmrFileHeader + kAmrFileHeaderSize);
    auto h = audioFrame(SF_AUDIO_AMR, header);
    EXPECT_EQ(decode.Decode(&h, &block), SF_AUDIO_DECODE_NO_PCM);
    // A 13-byte frame (type 0) gives 320 bytes.
    ASSERT_EQ(stream.frames[0].size(), 13u);
    auto f0 = audioFrame(SF_AUDIO_AMR, stream.frames[0]);
    ASSERT_EQ(decode.Decode(&f0, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 320u);
    // A 32-byte frame (type 7) split 20 + 12: staged, then decoded.
    ASSERT_EQ(stream.frames[1].size(), 32u);
    std::vector<uint8_t> a(stream.frames[1].begin(), stream.frames[1].begin() + 20),
        b(stream.frames[1].begin() + 20, stream.frames[1].end());
    auto fa = audioFrame(SF_AUDIO_AMR, a), fb = audioFrame(SF_AUDIO_AMR, b);
    EXPECT_EQ(decode.Decode(&fa, &block), SF_AUDIO_DECODE_NO_PCM);
    ASSERT_EQ(decode.Decode(&fb, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 320u);
    // A no-data frame (type 15) decodes too.
    std::vector<uint8_t> noData = {15 << 3 | 4};
    auto nd = audioFrame(SF_AUDIO_AMR, noData);
    ASSERT_EQ(decode.Decode(&nd, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 320u);

    // Several frames in one payload: every one is decoded.
    std::vector<uint8_t> many;
    for (size_t i = 2; i < 12; ++i) many.insert(many.end(), stream.frames[i].begin(), stream.frames[i].end());
    auto m = audioFrame(SF_AUDIO_AMR, many);
    ASSERT_EQ(decode.Decode(&m, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 10u * 320);
}

}  // namespace
}  // namespace Talvo::Play

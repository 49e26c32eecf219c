// G.723.1 and Layer II: the framing rules, and whole streams made by ffmpeg
// (mp2, twolame in joint stereo and free format, g723_1) agreeing with
// ffmpeg's decoding of them.
#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

using AudioTest::audioFrame;
using AudioTest::pcmOf;
using AudioTest::fileBytes;
using talvo::test::runCommand;
using talvo::test::TempDir;

std::vector<uint8_t> decodeAll(int type, const std::vector<uint8_t>& file, std::vector<size_t> sizes, uint8_t channels)
{
    CAudioDecode decode;
    std::vector<uint8_t> pcm;
    size_t pos = 0, k = 0;
    while (pos < file.size()) {
        const size_t n = std::min(sizes[k++ % sizes.size()], file.size() - pos);
        std::vector<uint8_t> payload(file.begin() + long(pos), file.begin() + long(pos + n));
        pos += n;
        auto f = audioFrame(type, payload, 8000, 16, channels);
        __SF_AUDIO_DECODE block{};
        if (decode.Decode(&f, &block) == SF_AUDIO_DECODE_OK) {
            auto p = pcmOf(block);
            pcm.insert(pcm.end(), p.begin(), p.end());
        }
    }
    return pcm;
}

// Signal-to-noise in dB after lining the two up (within two frames). The
// first two frames are left out: a decoder that starts a stream one frame
// later (ffmpeg drops the first frame of some streams) begins with another
// filter history.
double snrDb(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& ref, int channels = 1)
{
    auto o = AudioTest::samplesOf(ours), r = AudioTest::samplesOf(ref);
    const size_t lead = size_t(2 * kMp2SamplesPerFrame * channels);
    if (o.size() <= lead || r.size() <= lead) return -1;
    o.erase(o.begin(), o.begin() + long(lead));
    r.erase(r.begin(), r.begin() + long(lead));
    return AudioTest::alignedSnr(o, r, channels, kMp2SamplesPerFrame * 2);
}

constexpr char kSource[] =
    "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=2' -f lavfi -i "
    "'sine=frequency=1250:duration=2' -filter_complex amerge=inputs=2 ";

// --- Layer II ----------------------------------------------------------------

// Takes several seconds on two cores under the sanitizers: two encoders' streams decoded and
// compared sample by sample.
TEST(Mp2Decode, FfmpegAndTwolameStreamsAgreeWithFfmpegsDecoder)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    TempDir dir("mp2");
    struct Case {
        const char* name;
        std::string encode;  // arguments after the source, writing s.mp2
        int channels;
    };
    std::vector<Case> cases = {
        {"48 kHz stereo", "-ar 48000 -ac 2 -c:a mp2 -b:a 192k", 2},
        {"44.1 kHz stereo", "-ar 44100 -ac 2 -c:a mp2 -b:a 256k", 2},
        {"32 kHz mono", "-ar 32000 -ac 1 -c:a mp2 -b:a 64k", 1},
        {"24 kHz stereo", "-ar 24000 -ac 2 -c:a mp2 -b:a 96k", 2},
        {"16 kHz mono", "-ar 16000 -ac 1 -c:a mp2 -b:a 32k", 1},
        {"44.1 kHz joint stereo", "-ar 44100 -ac 2 -c:a libtwolame -mode joint_stereo -b:a 128k", 2},
    };
    for (const auto& c : cases) {
        const std::string out = dir.file("s.mp2"), raw = dir.file("s.raw");
        ASSERT_EQ(runCommand(std::string(kSource) + c.encode + " -f mp2 " + out).status, 0) << c.name;
        ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + out + " -f s16le " + raw).status, 0);
        auto ours = decodeAll(SF_AUDIO_MP2, fileBytes(out), {1000, 333, 1}, uint8_t(c.channels));
        auto ref = fileBytes(raw);
        ASSERT_GT(ours.size(), ref.size() / 2) << c.name;
        EXPECT_GE(snrDb(ours, ref, c.channels), 60.0) << c.name;
    }
    // Free format: ffmpeg reads no free-format files, but twolame's free
    // format at 192 kbit/s and 48 kHz makes the very frames of its fixed
    // 192 kbit/s stream (576 bytes, no padding) with bit-rate index 0.
    if (!talvo::test::haveProgram("twolame")) return;
    const std::string wav = dir.file("s.wav"), free = dir.file("free.mp2"), fixed = dir.file("fixed.mp2");
    const std::string raw = dir.file("fixed.raw");
    ASSERT_EQ(runCommand(std::string(kSource) + "-ar 48000 -ac 2 " + wav).status, 0);
    ASSERT_EQ(runCommand("twolame --quiet --freeformat -b 192 " + wav + " " + free).status, 0);
    ASSERT_EQ(runCommand("twolame --quiet -b 192 " + wav + " " + fixed).status, 0);
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + fixed + " -f s16le " + raw).status, 0);
    auto file = fileBytes(free);
    ASSERT_EQ(file[2] >> 4, 0) << "a free-format stream";
    auto ours = decodeAll(SF_AUDIO_MP2, file, {700}, 2);
    EXPECT_EQ(ours.size(), file.size() / 576 * 4608);
    EXPECT_GE(snrDb(ours, fileBytes(raw), 2), 60.0) << "free format";
}

TEST(Mp2Decode, HeadersAndFrameSizes)
{
    struct Case {
        uint32_t header;
        bool valid;
        int layer, rate, bitRate, channels, size;
    };
    const Case cases[] = {
        {0xFFFDA400, true, 2, 48000, 192000, 2, 576},   // MPEG-1 Layer II 192k 48 kHz stereo
        {0xFFFDC2C0, true, 2, 44100, 256000, 1, 836},   // padding bit, single channel
        {0xFFF59800, true, 2, 16000, 80000, 2, 720},    // lower rates
        {0xFFE59800, true, 2, 8000, 80000, 2, 1440},    // the 8 kHz extension
        {0xFFFBB000, true, 3, 44100, 192000, 2, 626},   // Layer III passes the test
        {0xFFFDF400, false, 0, 0, 0, 0, 0},             // bit-rate index 15
        {0xFFFDAC00, false, 0, 0, 0, 0, 0},             // sampling-frequency index 3
        {0xFFF9A400, false, 0, 0, 0, 0, 0},             // layer bits 00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MpaHeaderValid(c.header), c.valid) << std::hex << c.header;
        if (!c.valid) continue;
        MpaHeader h;
        EXPECT_EQ(MpaHeaderDecode(c.header, 0, &h), 0);
        EXPECT_EQ(h.layer, c.layer) << std::hex << c.header;
        EXPECT_EQ(h.sampleRate, c.rate) << std::hex << c.header;
        EXPECT_EQ(h.bitRate, c.bitRate) << std::hex << c.header;
        EXPECT_EQ(h.channels, c.channels) << std::hex << c.header;
        EXPECT_EQ(h.frameSize, c.size) << std::hex << c.header;
    }
    MpaHeader free;
    EXPECT_EQ(MpaHeaderDecode(0xFFFD0400, 0, &free), 1) << "free format, length unknown";
    EXPECT_EQ(MpaHeaderDecode(0xFFFD0600, 600, &free), 0);
    EXPECT_EQ(free.frameSize, 601);
    EXPECT_EQ(free.bitRate, 200000);
}

TEST(Mp2Decode, FramingRules)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    TempDir dir("mp2f");
    ASSERT_EQ(runCommand(std::string(kSource) + "-ar 48000 -ac 2 -c:a mp2 -b:a 192k -f mp2 " + dir.file("s.mp2")).status, 0);
    auto file = fileBytes(dir.file("s.mp2"));
    ASSERT_EQ(file.size() % 576, 0u);
    auto frames = [&](size_t from, size_t n) {
        return std::vector<uint8_t>(file.begin() + long(from * 576), file.begin() + long((from + n) * 576));
    };
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    auto two = frames(0, 2);
    auto f = audioFrame(SF_AUDIO_MP2, two, 48000, 16, 2);
    ASSERT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 9216u);
    // Garbage before a frame is dropped byte by byte.
    auto garbage = frames(2, 1);
    garbage.insert(garbage.begin(), {0x00, 0xFF, 0x13});
    auto g = audioFrame(SF_AUDIO_MP2, garbage, 48000, 16, 2);
    ASSERT_EQ(decode.Decode(&g, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 4608u);
    // A frame split over two payloads.
    auto split = frames(3, 1);
    std::vector<uint8_t> a(split.begin(), split.begin() + 100), b(split.begin() + 100, split.end());
    auto fa = audioFrame(SF_AUDIO_MP2, a, 48000, 16, 2), fb = audioFrame(SF_AUDIO_MP2, b, 48000, 16, 2);
    EXPECT_EQ(decode.Decode(&fa, &block), SF_AUDIO_DECODE_NO_PCM);
    ASSERT_EQ(decode.Decode(&fb, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 4608u);
    // Twenty stereo frames in one payload: the block takes fourteen, the
    // rest come with the next call.
    auto twenty = frames(4, 20);
    auto t = audioFrame(SF_AUDIO_MP2, twenty, 48000, 16, 2);
    ASSERT_EQ(decode.Decode(&t, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 14u * 4608);
    auto next = frames(24, 1);
    auto n = audioFrame(SF_AUDIO_MP2, next, 48000, 16, 2);
    ASSERT_EQ(decode.Decode(&n, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 7u * 4608);

    // A frame longer than the 1,792 bytes taken (8 kHz-extension family,
    // 11,025 Hz, 160 kbit/s: 2,089 bytes) is passed over whole: a header-like
    // word in its tail does not swallow the real frame after it.
    {
        std::vector<uint8_t> payload = {0xFF, 0xE5, 0xE0, 0xC0};
        payload.resize(2089, 0);
        const uint8_t falseHeader[] = {0xFF, 0xFD, 0xA4, 0x00};
        std::copy(std::begin(falseHeader), std::end(falseHeader), payload.begin() + 1900);
        auto real = frames(30, 1);
        payload.insert(payload.end(), real.begin(), real.end());
        CAudioDecode alone, after;
        auto r = audioFrame(SF_AUDIO_MP2, real, 48000, 16, 2), p = audioFrame(SF_AUDIO_MP2, payload, 48000, 16, 2);
        ASSERT_EQ(alone.Decode(&r, &block), SF_AUDIO_DECODE_OK);
        const auto expected = pcmOf(block);
        ASSERT_EQ(after.Decode(&p, &block), SF_AUDIO_DECODE_OK);
        EXPECT_EQ(pcmOf(block), expected);
    }

    // Layer III frames are passed over, not decoded as Layer II.
    ASSERT_EQ(runCommand(std::string(kSource) + "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -f mp3 " +
                         dir.file("s.mp3"))
                  .status,
              0);
    auto mp3 = fileBytes(dir.file("s.mp3"));
    EXPECT_TRUE(decodeAll(SF_AUDIO_MP2, mp3, {5000}, 2).empty());
}

// --- G.723.1 ---------------------------------------------------------------

TEST(G723Decode, FfmpegStreamAgreesWithFfmpegsDecoder)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    TempDir dir("g723");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i 'sine=frequency=300:duration=2' -ar 8000 -ac 1 -c:a g723_1 "
                         "-b:a 6300 -f g723_1 " + dir.file("s.g723"))
                  .status,
              0);
    ASSERT_EQ(runCommand("ffmpeg -v error -y -f g723_1 -i " + dir.file("s.g723") + " -f s16le " + dir.file("s.raw")).status,
              0);
    auto file = fileBytes(dir.file("s.g723"));
    ASSERT_EQ(file.size() % 24, 0u);
    auto ours = decodeAll(SF_AUDIO_G723_1, file, {48, 30, 7, 240}, 1);
    auto ref = fileBytes(dir.file("s.raw"));
    EXPECT_EQ(ours.size(), file.size() / 24 * 480);
    EXPECT_GE(snrDb(ours, ref), 40.0);
    EXPECT_EQ(ours, ref);
}

TEST(G723Decode, FramingRules)
{
    // Frames of 6.3 kbit/s start with rate bits 00 (24 bytes); 5.3 kbit/s
    // with 01 (20 bytes); SID 10; untransmitted 11.
    std::vector<uint8_t> high(48, 0);
    high[0] = 0x00, high[24] = 0x00;
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    auto f = audioFrame(SF_AUDIO_G723_1, high);
    ASSERT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 960u);
    std::vector<uint8_t> thirty(30, 0);
    auto t = audioFrame(SF_AUDIO_G723_1, thirty);
    ASSERT_EQ(decode.Decode(&t, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 480u) << "one frame, six bytes kept";
    std::vector<uint8_t> eighteen(18, 0);
    auto e = audioFrame(SF_AUDIO_G723_1, eighteen);
    ASSERT_EQ(decode.Decode(&e, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 480u) << "the kept six complete the next frame";

    for (uint8_t rateBits : {1, 2, 3}) {
        G723_HANDLE h = nullptr;
        ASSERT_EQ(g723dec_init(&h), 0);
        std::vector<short> pcm(2000);
        G723_OUTPUT out{pcm.data(), 0, 0, int(pcm.size() * 2)};
        std::vector<char> in(40, 0);
        in[0] = char(rateBits);
        in[20] = char(rateBits);
        ASSERT_EQ(g723dec(h, in.data(), int(in.size()), &out), 0);
        EXPECT_EQ(g723dec_frameSize(h), 20) << int(rateBits);
        EXPECT_EQ(out.bytes, 960);
        EXPECT_EQ(g723dec(h, in.data(), 0, &out), -3);
        EXPECT_EQ(g723dec(nullptr, in.data(), 4, &out), -2);
        g723dec_deInit(&h);
    }

    // Each cut gives its one frame: a 5.3 kbit/s frame in a stream cut at
    // 24 bytes leaves its last 4 bytes (here a SID frame's rate bits)
    // undecoded, and a 6.3 kbit/s frame in a stream cut at 20 bytes decodes.
    for (auto [first, second, tail] : {std::tuple{0, 1, 2}, {1, 0, 0}}) {
        G723_HANDLE h = nullptr;
        ASSERT_EQ(g723dec_init(&h), 0);
        std::vector<short> pcm(2000);
        G723_OUTPUT out{pcm.data(), 0, 0, int(pcm.size() * 2)};
        const int cut = first == 0 ? 24 : 20;
        std::vector<char> in(size_t(2 * cut), 0);
        in[0] = char(first);
        in[size_t(cut)] = char(second);
        if (cut == 24) in[size_t(cut) + 20] = char(tail);
        ASSERT_EQ(g723dec(h, in.data(), int(in.size()), &out), 0);
        EXPECT_EQ(g723dec_frameSize(h), cut);
        EXPECT_EQ(out.bytes, 960) << "cut at " << cut;
        g723dec_deInit(&h);
    }
    // A second Open keeps the decoder and the bytes it holds.
    {
        CG723_1 codec;
        ASSERT_EQ(codec.Open(), 1);
        std::vector<uint8_t> buffer(65536);
        __SF_AUDIO_DECODE out{};
        out.pPcmData = buffer.data();
        out.nBufferSize = uint32_t(buffer.size());
        std::vector<uint8_t> thirtyBytes(30, 0), rest(18, 0);
        auto a = audioFrame(SF_AUDIO_G723_1, thirtyBytes), b = audioFrame(SF_AUDIO_G723_1, rest);
        EXPECT_EQ(codec.Decode(&a, &out), 480);
        ASSERT_EQ(codec.Open(), 1);
        EXPECT_EQ(codec.Decode(&b, &out), 480) << "the six held bytes complete a frame";
    }

    std::vector<uint8_t> tooLong(32768, 0);
    auto big = audioFrame(SF_AUDIO_G723_1, tooLong);
    EXPECT_EQ(decode.Decode(&big, &block), SF_AUDIO_DECODE_NO_PCM);
    // 200 frames in one payload: 136 fit the block, the rest come next.
    CAudioDecode fresh;
    std::vector<uint8_t> many(200 * 24, 0);
    auto m = audioFrame(SF_AUDIO_G723_1, many);
    ASSERT_EQ(fresh.Decode(&m, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 136u * 480);
    std::vector<uint8_t> one(24, 0);
    auto o = audioFrame(SF_AUDIO_G723_1, one);
    ASSERT_EQ(fresh.Decode(&o, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 65u * 480);
}

TEST(G723Decode, TwoStreamsKeepTheirOwnState)
{
    AUDIO_TEST_REQUIRE_FFMPEG();
    TempDir dir("g723s");
    for (const char* name : {"a", "b"})
        ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i 'anoisesrc=duration=1:amplitude=0.3:seed=" +
                             std::string(name[0] == 'a' ? "1" : "2") + "' -ar 8000 -ac 1 -c:a g723_1 -b:a 6300 -f g723_1 " +
                             dir.file(name))
                      .status,
                  0);
    auto a = fileBytes(dir.file("a")), b = fileBytes(dir.file("b"));
    auto aloneA = decodeAll(SF_AUDIO_G723_1, a, {24}, 1), aloneB = decodeAll(SF_AUDIO_G723_1, b, {24}, 1);
    CAudioDecode da, db;
    std::vector<uint8_t> mixedA, mixedB;
    for (size_t pos = 0; pos < std::min(a.size(), b.size()); pos += 24) {
        for (auto [decode, file, out] : {std::tuple{&da, &a, &mixedA}, {&db, &b, &mixedB}}) {
            std::vector<uint8_t> p(file->begin() + long(pos), file->begin() + long(pos + 24));
            auto f = audioFrame(SF_AUDIO_G723_1, p);
            __SF_AUDIO_DECODE block{};
            ASSERT_EQ(decode->Decode(&f, &block), SF_AUDIO_DECODE_OK);
            auto pcm = pcmOf(block);
            out->insert(out->end(), pcm.begin(), pcm.end());
        }
    }
    EXPECT_EQ(mixedA, aloneA);
    EXPECT_EQ(mixedB, aloneB);
}

}  // namespace
}  // namespace Talvo::Play

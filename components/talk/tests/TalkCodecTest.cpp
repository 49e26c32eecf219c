// The talk encoders against ffmpeg's G.711 coders (and python3's audioop as a
// second opinion) for every 16-bit value, and the two talk frames byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/talk/AudioEncoder.h"
#include "components/talk/AudioPacker.h"
#include "tools/testsupport/TestSupport.h"
#include "components/talk/tests/TalkTestSupport.h"

using namespace Talvo::Mobile::Talk;
using talvo::test::haveProgram;
using talvo::test::runCommand;
using talvo::test::TempDir;

using talktest::le32;

namespace {

// Every 16-bit value once, little-endian (the machine's order).
std::string allSamples()
{
    // Two bytes a sample, 131,072 in all. Position `i` holds sample `i - 32768`, so the tests turn
    // an index back into its sample value with the same subtraction.
    std::string pcm(65536 * 2, '\0');
    for (int i = 0; i < 65536; ++i) {
        auto s = static_cast<int16_t>(i - 32768);
        std::memcpy(&pcm[2 * i], &s, 2);
    }
    return pcm;
}

std::string ours(int type, const std::string& pcm)
{
    std::string out;
    __AENC_OPEN_PARAM open{8000, 16, type};
    void* enc = CAudioEncoderManager::getAudioEncoder(open);
    // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_NE(enc, nullptr);
    // In blocks of 2,048 bytes, as the capture delivers at most.
    for (size_t at = 0; at < pcm.size(); at += 2048) {
        // The block length is fixed and not cut to what is left, so the input must be a multiple
        // of 2,048 bytes. The 131,072 bytes of `allSamples` make exactly 64 blocks; a shorter tail
        // would be read past its end.
        __AENC_INPUT_PARAM in{reinterpret_cast<const uint8_t*>(pcm.data() + at), 2048};
        // The 28 bytes left free in front are the room for the QXAV header. The codes therefore
        // start at `pOut + 28`, and `nOutLen` counts the codes alone.
        __AENC_OUTPUT_PARAM o{nullptr, 0, 28};
        EXPECT_EQ(CAudioEncoderManager::encode(enc, in, o), 0);
        // The result lies in the encoder's own buffer, so it is copied out here, before the next
        // block is encoded and before the encoder is released.
        out.append(reinterpret_cast<const char*>(o.pOut + 28), static_cast<size_t>(o.nOutLen));
    }
    CAudioEncoderManager::releaseAudioEncoder(enc);
    return out;
}

// Samples (inclusive runs) where python3's audioop codes G.711 differently
// from ffmpeg: audioop cuts the sample to the level below, ffmpeg rounds to
// the nearest level. Ours follows ffmpeg, so these are the runs where ours
// and audioop differ.
const std::vector<std::pair<int, int>> kAlawDiffers = {
    {-31744, -31741}, {-30720, -30717}, {-29696, -29693}, {-28672, -28669}, {-27648, -27645}, {-26624, -26621},
    {-25600, -25597}, {-24576, -24573}, {-23552, -23549}, {-22528, -22525}, {-21504, -21501}, {-20480, -20477},
    {-19456, -19453}, {-18432, -18429}, {-17408, -17405}, {-16508, -16385}, {-15872, -15869}, {-15360, -15357},
    {-14848, -14845}, {-14336, -14333}, {-13824, -13821}, {-13312, -13309}, {-12800, -12797}, {-12288, -12285},
    {-11776, -11773}, {-11264, -11261}, {-10752, -10749}, {-10240, -10237}, {-9728, -9725},   {-9216, -9213},
    {-8704, -8701},   {-8252, -8193},   {-7936, -7933},   {-7680, -7677},   {-7424, -7421},   {-7168, -7165},
    {-6912, -6909},   {-6656, -6653},   {-6400, -6397},   {-6144, -6141},   {-5888, -5885},   {-5632, -5629},
    {-5376, -5373},   {-5120, -5117},   {-4864, -4861},   {-4608, -4605},   {-4352, -4349},   {-4124, -4097},
    {-3968, -3965},   {-3840, -3837},   {-3712, -3709},   {-3584, -3581},   {-3456, -3453},   {-3328, -3325},
    {-3200, -3197},   {-3072, -3069},   {-2944, -2941},   {-2816, -2813},   {-2688, -2685},   {-2560, -2557},
    {-2432, -2429},   {-2304, -2301},   {-2176, -2173},   {-2060, -2049},   {-1984, -1981},   {-1920, -1917},
    {-1856, -1853},   {-1792, -1789},   {-1728, -1725},   {-1664, -1661},   {-1600, -1597},   {-1536, -1533},
    {-1472, -1469},   {-1408, -1405},   {-1344, -1341},   {-1280, -1277},   {-1216, -1213},   {-1152, -1149},
    {-1088, -1085},   {-1028, -1025},   {-992, -989},     {-960, -957},     {-928, -925},     {-896, -893},
    {-864, -861},     {-832, -829},     {-800, -797},     {-768, -765},     {-736, -733},     {-704, -701},
    {-672, -669},     {-640, -637},     {-608, -605},     {-576, -573},     {-544, -541},     {-496, -493},
    {-480, -477},     {-464, -461},     {-448, -445},     {-432, -429},     {-416, -413},     {-400, -397},
    {-384, -381},     {-368, -365},     {-352, -349},     {-336, -333},     {-320, -317},     {-304, -301},
    {-288, -285},     {-272, -269},     {-256, -253},     {-240, -237},     {-224, -221},     {-208, -205},
    {-192, -189},     {-176, -173},     {-160, -157},     {-144, -141},     {-128, -125},     {-112, -109},
    {-96, -93},       {-80, -77},       {-64, -61},       {-48, -45},       {-32, -29},       {-16, -13},
    {512, 515},       {1024, 1031},     {2048, 2063},     {4096, 4127},     {8192, 8255},     {16384, 16511}};
const std::vector<std::pair<int, int>> kUlawDiffers = {
    {-16376, -16249}, {-8120, -8057}, {-3992, -3961}, {-1928, -1913}, {-896, -889}, {-380, -377}, {-124, -121},
    {124, 127},       {380, 383},     {892, 899},     {1916, 1931},   {3964, 3995}, {8060, 8123}, {16252, 16379}};

// One G.711 law with its names in both reference programs. `audioopDiffers` points at one of the
// lists above, which live as long as the program, so the case owns nothing.
struct LawCase {
    int type;
    const char* ffmpegFormat;
    const char* audioopFunction;
    const std::vector<std::pair<int, int>>* audioopDiffers;
};

class G711Test : public ::testing::TestWithParam<LawCase> {};

// Writes all samples to a raw file, has ffmpeg code it and compares byte by byte with our encoder.
// Without ffmpeg the test is skipped, not failed.
TEST_P(G711Test, EveryValueMatchesFfmpeg)
{
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string pcm = allSamples();
    ASSERT_TRUE(talvo::test::writeFile(dir.file("in.raw"), pcm));
    // Raw files carry no header, so sample format, rate and channel count have to be given for the
    // input. The output is raw as well, one code byte a sample, which is what lets the two results
    // be compared by index.
    auto r = runCommand("ffmpeg -v error -y -f s16le -ar 8000 -ac 1 -i " + dir.file("in.raw") + " -f " +
                        GetParam().ffmpegFormat + " " + dir.file("out.raw"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string want = talvo::test::readFile(dir.file("out.raw"));
    const std::string got = ours(GetParam().type, pcm);
    // Both sizes are fixed before the loop, which indexes `got` by the length of `want`.
    ASSERT_EQ(want.size(), 65536u);
    ASSERT_EQ(got.size(), 65536u);
    int differing = 0;
    // The count goes up inside the condition, so each mismatch is counted but only the first five
    // are printed. A wholly wrong table then gives five messages and a total instead of 65,536
    // messages.
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i] && ++differing <= 5)
            ADD_FAILURE() << "sample " << static_cast<int>(i) - 32768 << ": ffmpeg "
                          << (static_cast<unsigned>(want[i]) & 0xFF) << ", ours "
                          << (static_cast<unsigned>(got[i]) & 0xFF);
    EXPECT_EQ(differing, 0);
}

// audioop as a second opinion: equal everywhere but on the listed runs.
TEST_P(G711Test, EveryValueMatchesAudioop)
{
    // The helper's text doubles as the reason for skipping; an empty text means that python3 and
    // audioop are there.
    auto missing = talvo::test::missingPython("audioop");
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    const std::string pcm = allSamples();
    ASSERT_TRUE(talvo::test::writeFile(dir.file("in.raw"), pcm));
    // `-W ignore` keeps Python's warnings, such as audioop's deprecation notice, out of the
    // output. The 2 passed to the audioop function is the sample width in bytes.
    auto r = runCommand(talvo::test::python3() +
                        " -W ignore -c \"import audioop,sys; d=open(sys.argv[1],'rb').read(); "
                        "open(sys.argv[2],'wb').write(audioop." +
                        GetParam().audioopFunction + "(d,2))\" " + dir.file("in.raw") + " " + dir.file("out.raw"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string theirs = talvo::test::readFile(dir.file("out.raw"));
    const std::string got = ours(GetParam().type, pcm);
    ASSERT_EQ(theirs.size(), got.size());
    // Folds the differing samples into inclusive runs. Indexes 32892 to 32895 are samples 124 to
    // 127: the first opens (124, 124) and the next three stretch it to (124, 127).
    std::vector<std::pair<int, int>> runs;
    for (size_t i = 0; i < got.size(); ++i) {
        if (theirs[i] == got[i]) continue;
        int s = static_cast<int>(i) - 32768;
        if (!runs.empty() && runs.back().second == s - 1) runs.back().second = s;
        else runs.emplace_back(s, s);
    }
    // Equality works both ways: a new difference fails, and so does a listed one that has gone.
    // Neighbouring runs must be listed as one, because the loop above merges them.
    EXPECT_EQ(runs, *GetParam().audioopDiffers);
}

// The last argument names each instance after its ffmpeg format, so a failure reads `alaw` or
// `mulaw` instead of an index. These names must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Laws, G711Test,
                         ::testing::Values(LawCase{kAudioTypeG711A, "alaw", "lin2alaw", &kAlawDiffers},
                                           LawCase{kAudioTypeG711U, "mulaw", "lin2ulaw", &kUlawDiffers}),
                         [](const auto& info) { return std::string(info.param.ffmpegFormat); });

// Types without an encoder, here 11 and 0, give null. Encoding with null answers -1 and releasing
// null is allowed, so a caller need not check before either call.
TEST(AudioEncoderTest, ManagerChoosesByType)
{
    struct Case {
        int type;
        bool made;
    };
    for (Case c : {Case{7, true}, Case{16, true}, Case{14, true}, Case{22, true}, Case{11, false}, Case{0, false}}) {
        void* enc = CAudioEncoderManager::getAudioEncoder({8000, 16, c.type});
        EXPECT_EQ(enc != nullptr, c.made) << c.type;
        CAudioEncoderManager::releaseAudioEncoder(enc);
    }
    __AENC_INPUT_PARAM in{nullptr, 0};
    __AENC_OUTPUT_PARAM out{nullptr, 0, 8};
    EXPECT_EQ(CAudioEncoderManager::encode(nullptr, in, out), -1);
    CAudioEncoderManager::releaseAudioEncoder(nullptr);
}

TEST(AudioEncoderTest, RawPcmCopiesAtOffset)
{
    void* enc = CAudioEncoderManager::getAudioEncoder({8000, 16, 16});
    std::vector<uint8_t> src(1024);
    // Multiples of 7 cut to a byte repeat only after 256 steps, so a copy that starts a few bytes
    // off would not compare equal.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
    __AENC_INPUT_PARAM in{src.data(), 1024};
    __AENC_OUTPUT_PARAM out{nullptr, 0, 8};
    ASSERT_EQ(CAudioEncoderManager::encode(enc, in, out), 0);
    EXPECT_EQ(out.nOutLen, 1024);
    EXPECT_EQ(std::memcmp(out.pOut + 8, src.data(), 1024), 0);
    CAudioEncoderManager::releaseAudioEncoder(enc);
}

// Input whose result would not leave room for the frame around it is refused
// and nothing is written: 28 + n + 8 must stay within the 8,192-byte buffer.
TEST(AudioEncoderTest, OversizeInputRefused)
{
    struct Case {
        int type;
        int offset;
        int srcLen;
        int answer;
    };
    // Larger than the longest `srcLen` below, so even the refused cases name memory that exists.
    // The filler is not zero, so raw PCM written by mistake would show in the zeroed buffer.
    std::vector<uint8_t> src(20000, 0x11);
    // Type 16 keeps its length: 28 + 8156 + 8 = 8192 just fits, and 8158 does not. Types 14 and 22
    // halve it: 16312 bytes become 8156 codes and fit, while 16314 become 8157 and are one byte
    // too many. The last three cases are a negative offset, an offset beyond the buffer and a
    // negative length.
    for (Case c : {Case{16, 28, 8156, 0}, Case{16, 28, 8158, -1}, Case{16, 8, 8176, 0}, Case{16, 8, 8178, -1},
                   Case{14, 28, 16312, 0}, Case{14, 28, 16314, -1}, Case{22, 28, 16314, -1}, Case{16, -1, 2, -1},
                   Case{14, 9000, 2, -1}, Case{22, 28, -2, -1}}) {
        auto* enc = static_cast<IAudioEncoder*>(CAudioEncoderManager::getAudioEncoder({8000, 16, c.type}));
        uint8_t* buf = nullptr;
        // A length no encoding can give, so the check below shows that a refused call leaves the
        // caller's length alone.
        int len = -5;
        // The buffer starts zeroed; a refused call leaves it so.
        int answer = enc->encode(src.data(), c.srcLen, &buf, c.offset, &len);
        EXPECT_EQ(answer, c.answer) << c.type << " " << c.offset << " " << c.srcLen;
        if (answer != 0) {
            EXPECT_EQ(len, -5);
            uint8_t* probe = nullptr;
            int probeLen = 0;
            // Encoding zero bytes at offset 0 succeeds and hands back the start of the buffer,
            // which makes its full length readable. `buf` cannot serve here, since the refused
            // call need not have set it.
            ASSERT_EQ(enc->encode(src.data(), 0, &probe, 0, &probeLen), 0);
            bool clean = true;
            for (int i = 0; i < kEncoderBufferSize; ++i) clean = clean && probe[i] == 0;
            EXPECT_TRUE(clean) << c.type << " " << c.srcLen;
        }
        CAudioEncoderManager::releaseAudioEncoder(enc);
    }
}

// After `uninit` the encoder has no buffer, and `encode` must answer -1 instead of writing. The
// later release then gets an encoder that was already uninitialised, so it has to cope with that
// too.
TEST(AudioEncoderTest, G711WithoutBufferAnswersMinusOne)
{
    for (int type : {14, 22, 16}) {
        auto* enc = static_cast<IAudioEncoder*>(CAudioEncoderManager::getAudioEncoder({8000, 16, type}));
        enc->uninit();
        uint8_t src[4] = {};
        uint8_t* out = nullptr;
        int len = 0;
        EXPECT_EQ(enc->encode(src, 4, &out, 28, &len), -1) << type;
        CAudioEncoderManager::releaseAudioEncoder(enc);
    }
}

// Encodes `pcmLen` bytes of PCM with `type` and frames them in a QXAV frame.
struct Framed {
    std::vector<uint8_t> bytes;
};

// Encodes behind a gap of `kHeaderLength` bytes, so `pack` can write the header in front of the
// codes and the trailer after them in the same buffer. The frame is copied before the release,
// because the encoder owns that memory.
Framed frameQxav(QXAVAudioPacker& packer, int type, int rate, int pcmLen, bool command = false)
{
    void* enc = CAudioEncoderManager::getAudioEncoder({rate, 16, type});
    std::vector<uint8_t> pcm(static_cast<size_t>(pcmLen), 0x40);
    __AENC_INPUT_PARAM in{pcm.data(), pcmLen};
    __AENC_OUTPUT_PARAM out{nullptr, 0, QXAVAudioPacker::kHeaderLength};
    EXPECT_EQ(CAudioEncoderManager::encode(enc, in, out), 0);
    int total = packer.pack(out.pOut, out.nOutLen, type, rate, 16, command);
    Framed f;
    f.bytes.assign(out.pOut, out.pOut + total);
    CAudioEncoderManager::releaseAudioEncoder(enc);
    return f;
}

TEST(AudioPackerTest, QxavFrames)
{
    struct Case {
        int type;
        int rate;
        int pcmLen;
        int total;
        int timeStamp;
        int rateCode;
    };
    // The total is 28 + codes + 8. The time stamp is codes * 1000 / (rate * 2), rounded down: 1024
    // PCM bytes of type 14 at 8000 give 512 codes, a total of 548 and 512000 / 16000 = 32. At
    // 44100 the 2048 raw bytes give 2048000 / 88200, cut to 23.
    for (Case c :
         {Case{14, 8000, 1024, 548, 32, 2}, Case{16, 8000, 1024, 1060, 64, 2}, Case{22, 16000, 640, 356, 10, 4},
          Case{14, 12000, 1200, 636, 25, 2}, Case{16, 44100, 2048, 2084, 23, 8}, Case{7, 48000, 960, 996, 10, 9},
          Case{14, 11025, 400, 236, 9, 3}}) {
        // A new packer for each case, since sequence and time stamp are kept in the packer and
        // would otherwise carry over.
        QXAVAudioPacker packer;
        Framed f = frameQxav(packer, c.type, c.rate, c.pcmLen);
        const uint8_t* b = f.bytes.data();
        ASSERT_EQ(static_cast<int>(f.bytes.size()), c.total) << c.type << " " << c.rate;
        EXPECT_EQ(std::memcmp(b, "QXAV", 4), 0);
        EXPECT_EQ(b[4], 0xF0);
        EXPECT_EQ(b[5], 0);
        EXPECT_EQ(b[6] | b[7], 0);
        EXPECT_EQ(le32(b + 8), 0u);
        EXPECT_EQ(le32(b + 12), static_cast<uint32_t>(c.total));
        EXPECT_EQ(le32(b + 16), 0u);
        EXPECT_EQ(b[20] | b[21] << 8, c.timeStamp) << c.type << " " << c.rate;
        EXPECT_EQ(b[22], 4);
        unsigned sum = 0;
        // The sum stops before byte 23, which holds the checksum itself. The bytes from 24 on, and
        // so the audio, are not covered.
        for (int i = 0; i < 23; ++i) sum += b[i];
        EXPECT_EQ(b[23], sum & 0xFF);
        EXPECT_EQ(b[24], 0x83);
        EXPECT_EQ(b[25], 1);
        EXPECT_EQ(b[26], c.type);
        EXPECT_EQ(b[27], c.rateCode);
        // The trailer is the lower-case mark followed by the same total as at byte 12, so both
        // lengths must agree.
        EXPECT_EQ(std::memcmp(b + c.total - 8, "qxav", 4), 0);
        EXPECT_EQ(le32(b + c.total - 4), static_cast<uint32_t>(c.total));
    }
}

// The checksum is the byte sum of bytes 0 to 22 cut to its low byte (a sum
// of 0x1A3 or 0x2A3 gives 0xA3); every packed header starts above 0xFF.
TEST(AudioPackerTest, ChecksumWrapsToOneByte)
{
    // The lengths vary the size and time stamp fields and with them the sum. The count makes sure
    // that at least one of the 900 headers really ended in 0xA3.
    int wrappedToA3 = 0;
    std::vector<uint8_t> buf(1024, 0);
    for (int n = 0; n < 900; ++n) {
        QXAVAudioPacker packer;
        ASSERT_EQ(packer.pack(buf.data(), n, 14, 8000, 16, false), n + 36);
        unsigned sum = 0;
        for (int i = 0; i < 23; ++i) sum += buf[i];
        // The four letters of the mark alone add up to 320, so the sum exceeds one byte whatever
        // the length.
        ASSERT_GT(sum, 0xFFu);
        ASSERT_EQ(buf[23], sum & 0xFF) << n;
        wrappedToA3 += (sum & 0xFF) == 0xA3;
    }
    EXPECT_GT(wrappedToA3, 0);
}

// In a QXAV frame the command flag turns byte 4 from 0xF0 to 0xF1 and byte 5 from 0 to 3. The old
// frame has no place for it, so both calls must give the same 12 bytes.
TEST(AudioPackerTest, CommandFlag)
{
    QXAVAudioPacker q;
    std::vector<uint8_t> buf(64, 0);
    q.pack(buf.data(), 4, 14, 8000, 16, true);
    EXPECT_EQ(buf[4], 0xF1);
    EXPECT_EQ(buf[5], 3);
    OldPacker o;
    std::vector<uint8_t> a(64, 0), b(64, 0);
    EXPECT_EQ(o.pack(a.data(), 4, 14, 8000, 16, true), 12);
    EXPECT_EQ(o.pack(b.data(), 4, 14, 8000, 16, false), 12);
    EXPECT_EQ(a, b);
}

TEST(AudioPackerTest, OldFrames)
{
    struct Case {
        int type;
        int rate;
        int length;
        std::vector<uint8_t> header;
    };
    // After four fixed bytes come a type code, the rate code and the payload length, low byte
    // first: 300 is 0x012C and is stored as 2C 01. Types 16 and 11 share the code 0x0C, so the
    // type cannot always be told from the header.
    const std::vector<Case> cases = {
        {22, 16000, 320, {0x00, 0x00, 0x01, 0xF0, 0x0A, 0x04, 0x40, 0x01}},
        {14, 8000, 512, {0x00, 0x00, 0x01, 0xF0, 0x0E, 0x02, 0x00, 0x02}},
        {7, 32000, 2048, {0x00, 0x00, 0x01, 0xF0, 0x07, 0x07, 0x00, 0x08}},
        {16, 22050, 1, {0x00, 0x00, 0x01, 0xF0, 0x0C, 0x06, 0x01, 0x00}},
        {11, 12000, 300, {0x00, 0x00, 0x01, 0xF0, 0x0C, 0x02, 0x2C, 0x01}},
    };
    for (const Case& c : cases) {
        OldPacker packer;
        // The filler stands for the payload; byte 8 must still hold it afterwards, which shows
        // that the header ends at byte 7.
        std::vector<uint8_t> buf(8 + static_cast<size_t>(c.length), 0x5A);
        EXPECT_EQ(packer.pack(buf.data(), c.length, c.type, c.rate, 16, false), c.length + 8);
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8), c.header) << c.type;
        EXPECT_EQ(buf[8], 0x5A);
    }
}

// Sequence and time stamp run on from packet to packet, command packets
// included; a new packer starts again at 0.
TEST(AudioPackerTest, SequenceAndTimeStampRunOn)
{
    QXAVAudioPacker packer;
    std::vector<uint8_t> buf(2200, 0);
    int expectTs = 0;
    for (int i = 0; i < 5; ++i) {
        bool command = i == 2;
        packer.pack(buf.data(), 512, 14, 8000, 16, command);
        // 512 bytes at 16,000 bytes a second are 32 ms. The time is added before the field is
        // written, so the first frame already carries 32 while its sequence number is 0.
        expectTs += 32;
        EXPECT_EQ(le32(buf.data() + 8), static_cast<uint32_t>(i));
        EXPECT_EQ(buf[20] | buf[21] << 8, expectTs);
    }
    // No byte rate: the time stamp stays.
    packer.pack(buf.data(), 512, 14, 0, 16, false);
    // A rate of 0 would mean a division by zero, so the time stays at 160. The frame still uses up
    // a sequence number, here 5.
    EXPECT_EQ(buf[20] | buf[21] << 8, expectTs);
    EXPECT_EQ(le32(buf.data() + 8), 5u);
    // The time stamp field keeps the low 16 bits of the running total.
    QXAVAudioPacker longRun;
    for (int i = 0; i < 2100; ++i) longRun.pack(buf.data(), 1024, 16, 8000, 16, false);
    // 2100 frames of 64 ms make 134,400; less 2 * 65,536 that leaves 3328 in the field.
    EXPECT_EQ(buf[20] | buf[21] << 8, (2100 * 64) & 0xFFFF);
    EXPECT_EQ(longRun.pack(buf.data(), -1, 16, 8000, 16, false), -1);
}

TEST(AudioPackerTest, RateCodes)
{
    // 12000 and 0 have no code of their own and fall back to 2, the code of 8000.
    const std::vector<std::pair<int, int>> table = {{8000, 2},  {11025, 3}, {16000, 4}, {20000, 5}, {22050, 6},
                                                    {32000, 7}, {44100, 8}, {48000, 9}, {12000, 2}, {0, 2}};
    for (auto [rate, code] : table) EXPECT_EQ(audioRateCode(rate), code) << rate;
}

}  // namespace

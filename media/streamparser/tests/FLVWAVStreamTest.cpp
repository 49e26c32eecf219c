// FLV and WAV read as streams: files made by ffmpeg's muxers, our frames
// against ffprobe's packets (and, for FLV video, against ffmpeg's own Annex B
// conversion of the same pictures).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/streamparser/FLVStream.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

std::vector<Got> ofType(const std::vector<Got>& all, int type)
{
    std::vector<Got> out;
    for (const auto& g : all) {
        if (g.info.nType == type && !(type == SP_FRAME_TYPE_AUDIO && g.info.nFrameSeq == 0)) {
            out.push_back(g);
        }
    }
    return out;
}

struct FlvFixture {
    const char* name;
    const char* args;
    int audioEncode;
    int sampleRate;
    int adts;  // bytes our audio frames carry in front of ffprobe's packet
};

const FlvFixture kFlv[] = {
    {"sp_flv_aac.flv",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -g 25 -c:a aac -f flv",
     26, 44100, 7},
    {"sp_flv_alaw.flv",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -g 25 -c:a pcm_alaw -f flv",
     14, 5500, 0},
};

class FlvStreams : public ::testing::TestWithParam<FlvFixture> {};

}  // namespace

TEST_P(FlvStreams, TagsMatchFfprobe)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const FlvFixture& fx = GetParam();
    const std::string path = talvo::test::mediaFixture(fx.name, fx.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << fx.name;
    }
    talvo::test::TempDir dir;
    const std::string annexb = dir.file("v.h264");
    ASSERT_EQ(talvo::test::runCommand("ffmpeg -hide_banner -loglevel error -y -i '" + path +
                                      "' -an -c:v copy -bsf:v h264_mp4toannexb -f h264 '" + annexb + "'")
                  .status,
              0);
    const auto pictures = cutElementary(annexb);
    const Bytes stream = fileBytes(path);
    const Bytes original = stream;
    const auto packets = probePackets(path);
    const auto video = only(packets, 'v');
    const auto audio = only(packets, 'a');
    ASSERT_EQ(pictures.size(), video.size());
    for (int forced : {0, 1}) {
        for (const BlockSize& sizes : {whole(), randomSizes(3000, 9), fixed(500)}) {
            SP_HANDLE h = forced ? SP_CreateStreamParserEx(SP_STREAM_FLV, 0) : SP_CreateStreamParser(0);
            Bytes input = stream;
            const auto got = parseAll(h, input, sizes);
            SP_Destroy(h);
            const auto v = ofType(got, SP_FRAME_TYPE_VIDEO);
            const auto a = ofType(got, SP_FRAME_TYPE_AUDIO);
            ASSERT_EQ(v.size(), video.size());
            for (size_t i = 0; i < v.size(); ++i) {
                // The same units (ffmpeg's conversion puts the parameter
                // sets after a leading SEI, ours go first).
                auto ours = annexBUnits(v[i].body);
                auto theirs = annexBUnits(pictures[i].bytes);
                std::sort(ours.begin(), ours.end());
                std::sort(theirs.begin(), theirs.end());
                EXPECT_TRUE(ours == theirs) << i;
                EXPECT_EQ(v[i].info.nSubType == 0, video[i].key) << i;
                EXPECT_EQ(v[i].info.nScanMode, 2) << i;
                EXPECT_EQ(v[i].info.nTimeStamp, 0) << i;  // the reader gives no time
                EXPECT_EQ(v[i].info.nEncodeType, SP_ENCODE_VIDEO_H264_ES);
                EXPECT_EQ(v[i].info.nStreamType, SP_STREAM_FLV);
                EXPECT_EQ(v[i].info.nWidth, 320);
                EXPECT_EQ(v[i].info.nHeight, 240);
                EXPECT_EQ(v[i].info.nFrameSeq, static_cast<int>(i) + 1);
            }
            ASSERT_EQ(a.size(), audio.size());
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].body.size(), audio[i].size + static_cast<size_t>(fx.adts)) << i;
                EXPECT_EQ(a[i].info.nTimeStamp, 0) << i;
                EXPECT_EQ(a[i].info.nEncodeType, fx.audioEncode);
                EXPECT_EQ(a[i].info.nSamplesPerSec, fx.sampleRate);
                EXPECT_EQ(a[i].info.nFrameSeq, static_cast<int>(i) + 1);
                if (fx.adts != 0) {
                    // A sound ADTS header: sync word and the frame length.
                    ASSERT_GE(a[i].body.size(), 7u);
                    EXPECT_EQ(a[i].body[0], 0xFF);
                    EXPECT_EQ(a[i].body[1] & 0xF6, 0xF0);
                    const size_t length = ((a[i].body[3] & 3u) << 11) | (a[i].body[4] << 3) | (a[i].body[5] >> 5);
                    EXPECT_EQ(length, a[i].body.size());
                }
            }
            // Start codes and ADTS headers are built in the reader's own
            // memory: the caller's bytes are untouched.
            EXPECT_EQ(input, original);
        }
    }
    if (fx.adts != 0) {
        // ffprobe reads our ADTS frames back as AAC.
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_FLV, 0);
        const auto got = parseAll(h, stream, whole());
        SP_Destroy(h);
        Bytes adts;
        for (const auto& g : ofType(got, SP_FRAME_TYPE_AUDIO)) {
            append(adts, g.body);
        }
        const std::string aac = dir.file("a.aac");
        ASSERT_TRUE(talvo::test::writeFile(aac, std::string(adts.begin(), adts.end())));
        const auto back = probePackets(aac);
        ASSERT_EQ(back.size(), audio.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].size, audio[i].size + 7) << i;  // ADTS packets hold their header
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FlvStreams, ::testing::ValuesIn(kFlv), sptest::CaseName());

// The AAC configuration's fields from its two bytes, first bit first.
TEST(FlvStream, AudioSpecificConfigFields)
{
    struct Case {
        unsigned char bytes[2];
        int objectType, frequencyIndex, channels, frameLength, dependsOnCore, extension;
    };
    const Case cases[] = {
        {{0x12, 0x10}, 2, 4, 2, 0, 0, 0},   // AAC LC, 44,100 Hz, stereo
        {{0x15, 0x88}, 2, 11, 1, 0, 0, 0},  // AAC LC, 8,000 Hz, mono
        {{0xF8, 0x07}, 31, 0, 0, 1, 1, 1},  // every flag, nothing else
        {{0x12, 0x14}, 2, 4, 2, 1, 0, 0},   // each flag alone
        {{0x12, 0x12}, 2, 4, 2, 0, 1, 0},
        {{0x12, 0x11}, 2, 4, 2, 0, 0, 1},
        {{0x07, 0xF8}, 0, 15, 15, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Talvo::StreamParser::AUDIOSPECONFIG a = Talvo::StreamParser::ReadAudioSpecConfig(c.bytes);
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]));
        EXPECT_EQ(a.audioObjectType, c.objectType);
        EXPECT_EQ(a.samplingFrequencyIndex, c.frequencyIndex);
        EXPECT_EQ(a.channelConfiguration, c.channels);
        EXPECT_EQ(a.frameLengthFlag, c.frameLength);
        EXPECT_EQ(a.dependsOnCoreCoder, c.dependsOnCore);
        EXPECT_EQ(a.extensionFlag, c.extension);
    }
}

TEST(FlvStream, DamagedTrailingSizeResynchronises)
{
    // Three G.711 tags; the second one's PreviousTagSize is wrong. The reader
    // does not wait for it for ever: the third tag still comes out.
    Bytes s = {'F', 'L', 'V', 1, 4, 0, 0, 0, 9, 0, 0, 0, 0};
    for (int t = 0; t < 3; ++t) {
        const Bytes pcm = pattern(160, static_cast<unsigned>(t));
        const unsigned size = 161;
        Bytes tag = {8, 0, static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size), 0, 0,
                     static_cast<unsigned char>(40 * t), 0, 0, 0, 0, 0x72};
        append(tag, pcm);
        const unsigned previous = t == 1 ? 999 : size + 11;
        tag.insert(tag.end(), {0, 0, static_cast<unsigned char>(previous >> 8), static_cast<unsigned char>(previous)});
        append(s, tag);
    }
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_FLV, 0);
    const auto got = parseAll(h, s, fixed(50));
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, pattern(160, 0));
    EXPECT_EQ(got[1].body, pattern(160, 2));
    EXPECT_EQ(got[1].info.nTimeStamp, 0);
    EXPECT_EQ(got[0].info.nEncodeType, SP_ENCODE_AUDIO_G711A);
    EXPECT_EQ(got[0].info.nChannels, 1);
    EXPECT_EQ(got[0].info.nBitsPerSample, 16);
}

namespace {

// An FLV tag of kind 8 or 9 with its body and trailing size.
Bytes flvTag(int kind, const Bytes& body)
{
    const size_t n = body.size();
    Bytes tag = {static_cast<unsigned char>(kind), static_cast<unsigned char>(n >> 16),
                 static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n), 0, 0, 0, 0, 0, 0, 0};
    append(tag, body);
    const size_t previous = n + 11;
    tag.insert(tag.end(), {0, 0, static_cast<unsigned char>(previous >> 8), static_cast<unsigned char>(previous)});
    return tag;
}

Bytes flvStream(const std::vector<Bytes>& tags)
{
    Bytes s = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    for (const Bytes& t : tags) {
        append(s, t);
    }
    return s;
}

}  // namespace

// AAC tags: the sequence header is delivered as it is (its two
// configuration bytes, no sequence number, the rate of its frequency
// index); raw frames get an ADTS header from the stored configuration and
// the channels of the tag's sound type (FLV marks AAC stereo whatever it
// holds); a raw frame before any configuration gets a header of the empty
// configuration.
TEST(FlvStream, AacTagsAsTheReaderStatesThem)
{
    const unsigned char soundAac = 0xAF;  // AAC, 44 kHz, 16 bits, stereo
    const Bytes raw = pattern(300, 5);
    Bytes rawBody = {soundAac, 1};
    append(rawBody, raw);
    // Mono AAC LC at 22,050 Hz (index 7): 0x13 0x88.
    const Bytes config = {soundAac, 0, 0x13, 0x88};
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_FLV, 0);
    const auto got = parseAll(h, flvStream({flvTag(8, rawBody), flvTag(8, config), flvTag(8, rawBody)}), whole());
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 3u);
    // Before the configuration: object type 0 gives profile 3, index 0.
    ASSERT_EQ(got[0].body.size(), 307u);
    EXPECT_EQ(got[0].body[0], 0xFF);
    EXPECT_EQ(got[0].body[2], 0xC0);
    EXPECT_EQ(Bytes(got[0].body.begin() + 7, got[0].body.end()), raw);
    EXPECT_EQ(got[0].info.nFrameSeq, 1);
    EXPECT_EQ(got[0].info.nSamplesPerSec, 96000);
    // The configuration itself.
    EXPECT_EQ(got[1].body, Bytes({0x13, 0x88}));
    EXPECT_EQ(got[1].info.nFrameSeq, 0);
    EXPECT_EQ(got[1].info.nSamplesPerSec, 22050);
    EXPECT_EQ(got[1].info.nEncodeType, SP_ENCODE_AUDIO_AAC);
    // Then: profile 1, index 7, one channel in the header; two in the record.
    ASSERT_EQ(got[2].body.size(), 307u);
    EXPECT_EQ(got[2].body[2], (1 << 6) | (7 << 2));
    EXPECT_EQ(got[2].body[3] >> 6, 1);
    EXPECT_EQ(got[2].info.nChannels, 2);
    EXPECT_EQ(got[2].info.nSamplesPerSec, 22050);
    EXPECT_EQ(got[2].info.nFrameSeq, 2);
}

// An AVC tag whose second unit says it runs past the tag: the tag body is
// handed on as it stands, never start codes over the next tag's bytes.
TEST(FlvStream, AUnitPastItsTagLeavesTheTagBody)
{
    Bytes body = {0x27, 1, 0, 0, 0};  // inter frame, AVC, coded picture
    body.insert(body.end(), {0, 0, 0, 4, 0x41, 1, 2, 3});
    body.insert(body.end(), {0, 0, 0, 40, 0x41, 9, 9});  // 40 bytes said, 3 there
    Bytes after = {0x27, 1, 0, 0, 0, 0, 0, 0, 3, 0x41, 7, 7};
    append(after, pattern(60, 1));  // room for the 40 bytes in the window
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_FLV, 0);
    const auto got = parseAll(h, flvStream({flvTag(9, body), flvTag(9, after)}), whole());
    SP_Destroy(h);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0].body, body);
    EXPECT_EQ(got[0].info.nFrameSeq, 1);
    EXPECT_EQ(got[0].info.nEncodeType, SP_ENCODE_VIDEO_H264_ES);
}

TEST(WavStream, FramesMatchFfprobe)
{
    struct Case {
        const char* name;
        const char* args;
        int encode;
        int bits;
    };
    // The G.711 files have an 18-byte format chunk and a fact chunk before
    // their data (with encode type 0, as the table has tags 6 and 7, the
    // player could neither time nor play them: FileStreamSource's
    // PureAudioFileTimedLikeSox).
    const Case cases[] = {
        {"sp_pcm.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1.3 -c:a pcm_s16le -f wav", 16, 16},
        {"sp_alaw.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1.3 -c:a pcm_alaw -f wav", 14, 8},
        {"sp_mulaw.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1.3 -c:a pcm_mulaw -f wav", 10, 8},
    };
    for (const Case& c : cases) {
        const std::string path = talvo::test::mediaFixture(c.name, c.args);
        if (path.empty()) {
            GTEST_SKIP() << "ffmpeg missing";
        }
        const Bytes stream = fileBytes(path);
        const auto packets = probePackets(path);
        for (const BlockSize& sizes : {whole(), randomSizes(1000, 4), fixed(7)}) {
            SP_HANDLE h = SP_CreateStreamParser(0);
            const auto got = parseAll(h, stream, sizes);
            SP_Destroy(h);
            ASSERT_EQ(got.size(), packets.size()) << c.name;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].body.size(), packets[i].size) << i;
                EXPECT_EQ(got[i].info.nStreamType, SP_STREAM_WAV);
                EXPECT_EQ(got[i].info.nEncodeType, c.encode);
                EXPECT_EQ(got[i].info.nBitsPerSample, c.bits);
                EXPECT_EQ(got[i].info.nSamplesPerSec, 8000);
                EXPECT_EQ(got[i].info.nChannels, 1);
                EXPECT_EQ(got[i].info.nFrameSeq, static_cast<int>(i) + 1);
            }
        }
    }
}

TEST(WavStream, CanonicalHeaderAndDataSize)
{
    // 10,000 data bytes: 4,096, 4,096, 1,808; bytes after the chunk yield
    // nothing.
    Bytes s = {'R', 'I', 'F', 'F'};
    putLE(s, 36 + 10000, 4);
    s.insert(s.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(s, 16, 4);
    putLE(s, 1, 2);
    putLE(s, 1, 2);
    putLE(s, 16000, 4);
    putLE(s, 32000, 4);
    putLE(s, 2, 2);
    putLE(s, 16, 2);
    s.insert(s.end(), {'d', 'a', 't', 'a'});
    putLE(s, 10000, 4);
    const Bytes samples = pattern(10000, 8);
    append(s, samples);
    append(s, pattern(3000, 9));
    SP_HANDLE h = SP_CreateStreamParser(0);
    const auto got = parseAll(h, s, fixed(1500));
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].body.size(), 4096u);
    EXPECT_EQ(got[1].body.size(), 4096u);
    EXPECT_EQ(got[2].body.size(), 1808u);
    EXPECT_EQ(got[2].info.nFrameSeq, 3);
    EXPECT_EQ(got[0].info.nSamplesPerSec, 16000);
    Bytes joined;
    for (const auto& g : got) {
        append(joined, g.body);
    }
    EXPECT_EQ(joined, samples);
}

namespace {

// A canonical WAV header: format tag, block align, bits and the data
// chunk's size.
Bytes wavHeader(int tag, int align, int bits, uint32_t dataSize)
{
    Bytes s = {'R', 'I', 'F', 'F'};
    putLE(s, 36 + 10000, 4);
    s.insert(s.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(s, 16, 4);
    putLE(s, static_cast<uint64_t>(tag), 2);
    putLE(s, 1, 2);
    putLE(s, 8000, 4);
    putLE(s, 8000, 4);
    putLE(s, static_cast<uint64_t>(align), 2);
    putLE(s, static_cast<uint64_t>(bits), 2);
    s.insert(s.end(), {'d', 'a', 't', 'a'});
    putLE(s, dataSize, 4);
    return s;
}

}  // namespace

// Headers the writer could not finish or fill: a data size of 0xFFFFFFFF
// (a writer that cannot go back to it: read as -1 it gave no frame at all)
// and an IMA ADPCM block align of 0 (frames of no bytes: nothing came and
// the window held the whole file). Both give frames of 4,096 bytes.
TEST(WavStream, UnfinishedHeadersStillGiveTheirSound)
{
    struct Case {
        const char* what;
        int tag, align, bits;
        uint32_t dataSize;
        int encode;
    };
    const Case cases[] = {
        {"data size unknown", 1, 2, 16, 0xFFFFFFFFu, SP_ENCODE_AUDIO_PCM16},
        {"block align 0", 0x11, 0, 4, 10000, SP_ENCODE_AUDIO_IMA_ADPCM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s = wavHeader(c.tag, c.align, c.bits, c.dataSize);
        const Bytes samples = pattern(10000, 3);
        append(s, samples);
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseAll(h, s, fixed(1000));
        SP_Destroy(h);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0].body.size(), 4096u);
        EXPECT_EQ(got[1].body.size(), 4096u);
        EXPECT_EQ(got[0].info.nEncodeType, c.encode);
        EXPECT_EQ(got[1].info.nFrameSeq, 2);
        EXPECT_EQ(Bytes(samples.begin(), samples.begin() + 4096), got[0].body);
    }
}

// A first block that ends between the data chunk's code and the end of its
// size: the window waits for the size. (Dropped, the code never came again
// and no frame was ever delivered.)
TEST(WavStream, DataCodeBeforeItsSizeWaits)
{
    // A list chunk of 1,000 bytes between the format and the data chunks
    // (the stream is recognised from its first bytes: the data chunk's code
    // comes in a later call).
    Bytes s = wavHeader(1, 2, 16, 10000);
    const Bytes data(s.end() - 8, s.end());
    s.resize(s.size() - 8);
    s.insert(s.end(), {'L', 'I', 'S', 'T'});
    putLE(s, 1000, 4);
    append(s, Bytes(1000, 0x20));
    const size_t code = s.size();
    append(s, data);
    const Bytes samples = pattern(10000, 4);
    append(s, samples);
    for (const size_t first : {code + 4, code + 5, code + 7}) {
        SCOPED_TRACE(first);
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseAll(h, s, [first](size_t i) { return i == 0 ? first : size_t(1) << 20; });
        SP_Destroy(h);
        ASSERT_EQ(got.size(), 3u);
        Bytes joined;
        for (const auto& g : got) {
            append(joined, g.body);
        }
        EXPECT_EQ(joined, samples);
    }
}

namespace {

struct AviFixture {
    const char* name;
    const char* args;
    int videoEncode;
    int audioEncode;
    int sampleRate;
    int bits;  // of the audio frames: 8 a byte of the stream header's sample size
};

// ffmpeg's MP2 track leaves the stream header's handler at 1 and its sample
// size at 0: the format tag names the coding (taken by the handler, MP2 was
// played as PCM) and the frames get 16 bits (with 0 the player dropped
// them).
const AviFixture kAvi[] = {
    {"sp_avi_h264.avi",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -g 25 -bf 0 -c:a pcm_alaw -f avi",
     2, 14, 8000, 8},
    {"sp_avi_mpeg4.avi",
     "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 "
     "-c:v mpeg4 -g 25 -c:a pcm_s16le -f avi",
     1, 16, 16000, 16},
    {"sp_avi_mp2.avi",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -g 25 -bf 0 -c:a mp2 -f avi",
     2, SP_ENCODE_AUDIO_MP2, 48000, 16},
};

class AviStreams : public ::testing::TestWithParam<AviFixture> {};

}  // namespace

TEST_P(AviStreams, ChunksMatchFfprobe)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const AviFixture& fx = GetParam();
    const std::string path = talvo::test::mediaFixture(fx.name, fx.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << fx.name;
    }
    const Bytes stream = fileBytes(path);
    const auto packets = probePackets(path);
    const auto video = only(packets, 'v');
    const auto audio = only(packets, 'a');
    for (int forced : {0, 1}) {
        for (const BlockSize& sizes : {whole(), randomSizes(3000, 2), fixed(333)}) {
            SP_HANDLE h = forced ? SP_CreateStreamParserEx(SP_STREAM_AVI, 0) : SP_CreateStreamParser(0);
            const auto got = parseAll(h, stream, sizes);
            SP_Destroy(h);
            const auto v = ofType(got, SP_FRAME_TYPE_VIDEO);
            const auto a = ofType(got, SP_FRAME_TYPE_AUDIO);
            ASSERT_EQ(v.size(), video.size());
            ASSERT_EQ(a.size(), audio.size());
            for (size_t i = 0; i < v.size(); ++i) {
                EXPECT_EQ(v[i].body.size(), video[i].size) << i;
                EXPECT_EQ(v[i].info.nSubType == 0, video[i].key) << i;
                EXPECT_EQ(v[i].info.nEncodeType, fx.videoEncode);
                EXPECT_EQ(v[i].info.nFrameRate, 25);
                EXPECT_EQ(v[i].info.nStreamType, SP_STREAM_AVI);
                EXPECT_EQ(v[i].info.nFrameSeq, static_cast<int>(i) + 1);
            }
            EXPECT_EQ(v[0].info.nWidth, fx.videoEncode == 2 ? 320 : 352);
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].body.size(), audio[i].size) << i;
                EXPECT_EQ(a[i].info.nEncodeType, fx.audioEncode);
                EXPECT_EQ(a[i].info.nSamplesPerSec, fx.sampleRate);
                EXPECT_EQ(a[i].info.nBitsPerSample, fx.bits);
            }
        }
    }
    // Started inside the movie list: raw mode, the pictures still come out
    // with their sizes (the first P-pictures before a key one included).
    const Bytes tag = {'0', '0', 'd', 'c'};
    auto it = std::search(stream.begin() + 2000, stream.end(), tag.begin(), tag.end());
    ASSERT_NE(it, stream.end());
    const Bytes middle(it, stream.end());
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_AVI, 0);
    const auto got = parseAll(h, middle, fixed(4096));
    SP_Destroy(h);
    const auto v = ofType(got, SP_FRAME_TYPE_VIDEO);
    ASSERT_FALSE(v.empty());
    const size_t skipped = video.size() - v.size();
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].body.size(), video[skipped + i].size) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AviStreams, ::testing::ValuesIn(kAvi), sptest::CaseName());

TEST(AviStream, OddChunkWithPadByte)
{
    Bytes s;
    for (int k = 0; k < 3; ++k) {
        s.insert(s.end(), {'0', '1', 'w', 'b'});
        putLE(s, 161, 4);
        append(s, pattern(161, static_cast<unsigned>(k)));
        s.push_back(0);  // RIFF pad byte
    }
    s.insert(s.end(), {'i', 'd', 'x', '1', 16, 0, 0, 0, '0', '1', 'w', 'b'});
    s.resize(s.size() + 12, 0);
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_AVI, 0);
    const auto got = parseAll(h, s, whole());
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(got[static_cast<size_t>(k)].info.nFrameError, 0);
        EXPECT_EQ(got[static_cast<size_t>(k)].body, pattern(161, static_cast<unsigned>(k)));
    }
}

// One runner over the container file readers (MP4, MKV, AVI, ASF, FLV): each
// row is a file ffmpeg makes with everyday options, indexed through
// SP_CreateFileParser and judged against ffprobe's packets (count, offsets,
// sizes with the known Annex B and ADTS differences, key pictures, times,
// codings); the frames read back must form streams a decoder takes whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;

namespace {

// How an index entry lies against ffprobe's packet.
enum class Offsets {
    Exact,         // the frame offset is the packet's position (MP4, FLV)
    ChunkHeader,   // 8 bytes of chunk header before the packet (AVI)
    BlockPayload,  // inside the block ffprobe names, 4 bytes on unless laced (MKV)
    InPacket,      // inside the data packet ffprobe names; each kind in its own order (ASF)
};

// What the file goes through before it is indexed.
enum class Prep {
    None,
    DropAviIndex,  // the has-index flag cleared: the movi list is walked
    Mkvmerge,      // rewritten by mkvmerge (laced audio)
};

// Which times are compared with ffprobe's.
enum class Times {
    None,
    VideoFromFirst,  // video times counted from the first picture's (MP4 edit lists)
    VideoFrames,     // video at 40 ms a picture (AVI)
    Audio,           // audio times (ASF)
    All,             // every frame, laced frames within 3 ms (MKV)
};

struct ContainerCase {
    const char* name;
    const char* args;  // after the test pattern and a sine of `audioRate`
    int audioRate;
    Prep prep;
    int streamType;
    Offsets offsets;
    int headerBytes;  // container bytes in front of the frame read back (AVI chunk header)
    int encode;       // video nEncodeType
    const char* es;   // ffprobe's format of the video read back
    int audio;        // audio nEncodeType
    const char* audioEs;  // ffprobe's format of the audio read back, "" for none
    bool keyGrows;    // key pictures carry the parameter sets in front
    bool adts;        // AAC frames carry a 7-byte ADTS header
    bool sameBytes;   // a request gives what indexing gave
    Times times;
    bool headerTags;  // sequence-header tags indexed, read back without data (FLV)
};

constexpr int k44 = 44100;
constexpr int k8 = 8000;
constexpr int kH264 = SP_ENCODE_VIDEO_H264;
constexpr int kH264Es = SP_ENCODE_VIDEO_H264_ES;
constexpr int kH265 = SP_ENCODE_VIDEO_H265;
constexpr int kMpeg4 = SP_ENCODE_VIDEO_MPEG4;
constexpr int kAac = SP_ENCODE_AUDIO_AAC;

const ContainerCase kCases[] = {
    // MP4 and MOV
    {"fc_h264_aac.mp4", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -b:a 64k -f mp4", k44, Prep::None,
     SP_STREAM_MP4, Offsets::Exact, 0, kH264, "h264", kAac, "aac", true, true, true, Times::VideoFromFirst, false},
    {"fc_h264_faststart.mp4", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k -movflags +faststart -f mp4",
     k44, Prep::None, SP_STREAM_MP4, Offsets::Exact, 0, kH264, "h264", kAac, "aac", true, true, true,
     Times::VideoFromFirst, false},
    {"fc_h265_aac.mp4",
     "-c:v libx265 -x265-params log-level=error -g 25 -bf 0 -tag:v hvc1 -pix_fmt yuv420p -c:a aac -f mp4", k44,
     Prep::None, SP_STREAM_MP4, Offsets::Exact, 0, kH265, "hevc", kAac, "aac", true, true, true, Times::VideoFromFirst,
     false},
    {"fc_mpeg4_aac.mp4", "-c:v mpeg4 -g 25 -bf 0 -c:a aac -f mp4", k44, Prep::None, SP_STREAM_MP4, Offsets::Exact, 0,
     kMpeg4, "m4v", kAac, "aac", true, true, true, Times::VideoFromFirst, false},
    {"fc_h264_alaw.mov", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f mov", k44, Prep::None,
     SP_STREAM_MP4, Offsets::Exact, 0, kH264, "h264", SP_ENCODE_AUDIO_G711A, "", true, false, true,
     Times::VideoFromFirst, false},
    // Matroska
    {"fc_h264_aac.mkv", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f matroska", k44, Prep::None,
     SP_STREAM_MKV, Offsets::BlockPayload, 0, kH264Es, "h264", kAac, "aac", true, true, true, Times::All, false},
    {"fc_h264_bframes.mkv", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a aac -f matroska", k44, Prep::None,
     SP_STREAM_MKV, Offsets::BlockPayload, 0, kH264Es, "h264", kAac, "aac", true, true, true, Times::All, false},
    {"fc_h265_aac.mkv", "-c:v libx265 -x265-params log-level=error -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f matroska",
     k44, Prep::None, SP_STREAM_MKV, Offsets::BlockPayload, 0, kH265, "hevc", kAac, "aac", true, true, true,
     Times::All, false},
    {"fc_mpeg4_alaw.mkv", "-c:v mpeg4 -g 25 -bf 0 -c:a pcm_alaw -f matroska", k44, Prep::None, SP_STREAM_MKV,
     Offsets::BlockPayload, 0, kMpeg4, "m4v", SP_ENCODE_AUDIO_G711A, "", true, false, true, Times::All, false},
    {"fc_h264_aac_laced.mkv", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f matroska", k44, Prep::Mkvmerge,
     SP_STREAM_MKV, Offsets::BlockPayload, 0, kH264Es, "h264", kAac, "aac", true, true, true, Times::All, false},
    {"fc_h264_mp2.mkv", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a mp2 -b:a 64k -f matroska", k44, Prep::None,
     SP_STREAM_MKV, Offsets::BlockPayload, 0, kH264Es, "h264", SP_ENCODE_AUDIO_MP2, "mp3", true, false, true,
     Times::All, false},
    {"fc_mpeg4_mp3_laced.mkv", "-c:v mpeg4 -g 25 -bf 0 -c:a libmp3lame -f matroska", k44, Prep::Mkvmerge,
     SP_STREAM_MKV, Offsets::BlockPayload, 0, kMpeg4, "m4v", SP_ENCODE_AUDIO_WAVE_MP3, "mp3", true, false, true,
     Times::All, false},
    // AVI, through its idx1 and through the movi list
    {"fc_h264_alaw.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f avi", k8, Prep::None,
     SP_STREAM_AVI, Offsets::ChunkHeader, 8, kH264, "h264", SP_ENCODE_AUDIO_G711A, "", false, false, true,
     Times::VideoFrames, false},
    {"fc_h264_alaw.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f avi", k8, Prep::DropAviIndex,
     SP_STREAM_AVI, Offsets::ChunkHeader, 8, kH264, "h264", SP_ENCODE_AUDIO_G711A, "", false, false, true,
     Times::VideoFrames, false},
    {"fc_mpeg4_pcm.avi", "-c:v mpeg4 -g 25 -bf 0 -c:a pcm_s16le -f avi", k8, Prep::None, SP_STREAM_AVI,
     Offsets::ChunkHeader, 8, kMpeg4, "m4v", SP_ENCODE_AUDIO_PCM16, "", false, false, true, Times::VideoFrames, false},
    {"fc_mpeg4_pcm.avi", "-c:v mpeg4 -g 25 -bf 0 -c:a pcm_s16le -f avi", k8, Prep::DropAviIndex, SP_STREAM_AVI,
     Offsets::ChunkHeader, 8, kMpeg4, "m4v", SP_ENCODE_AUDIO_PCM16, "", false, false, true, Times::VideoFrames, false},
    {"fc_h264_mp2.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a mp2 -b:a 64k -f avi", k44, Prep::None,
     SP_STREAM_AVI, Offsets::ChunkHeader, 8, kH264, "h264", SP_ENCODE_AUDIO_MP2, "mp3", false, false, true,
     Times::VideoFrames, false},
    {"fc_h264_mp2.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a mp2 -b:a 64k -f avi", k44, Prep::DropAviIndex,
     SP_STREAM_AVI, Offsets::ChunkHeader, 8, kH264, "h264", SP_ENCODE_AUDIO_MP2, "mp3", false, false, true,
     Times::VideoFrames, false},
    {"fc_h264_mulaw.avi", "-c:v libx264 -g 10 -bf 0 -pix_fmt yuv420p -c:a pcm_mulaw -f avi", k8, Prep::None,
     SP_STREAM_AVI, Offsets::ChunkHeader, 8, kH264, "h264", SP_ENCODE_AUDIO_G711U_WAVE, "", false, false, true,
     Times::VideoFrames, false},
    // ASF
    {"fc_h264_alaw.asf", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f asf", k8, Prep::None,
     SP_STREAM_ASF, Offsets::InPacket, 0, kH264Es, "h264", SP_ENCODE_AUDIO_G711A, "", true, false, true, Times::Audio,
     false},
    {"fc_mpeg4_mulaw.asf", "-c:v mpeg4 -vtag MP4S -g 25 -bf 0 -c:a pcm_mulaw -f asf", k8, Prep::None, SP_STREAM_ASF,
     Offsets::InPacket, 0, kMpeg4, "m4v", SP_ENCODE_AUDIO_G711U_WAVE, "", true, false, true, Times::Audio, false},
    // FLV
    {"fc_h264_aac.flv", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f flv", k44, Prep::None, SP_STREAM_FLV,
     Offsets::Exact, 0, kH264Es, "h264", kAac, "aac", true, true, false, Times::None, true},
};

class ContainerFiles : public ::testing::TestWithParam<ContainerCase> {};

// The file to index: the fixture, prepared as the row asks; "" to skip.
std::string prepared(const ContainerCase& c, talvo::test::TempDir& dir, std::string& skip)
{
    const std::string lavfi = "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=" +
                              std::to_string(c.audioRate) + " -t 3 ";
    std::string path = talvo::test::mediaFixture(c.name, lavfi + c.args);
    if (path.empty()) {
        skip = std::string("ffmpeg cannot make ") + c.name;
        return {};
    }
    if (c.prep == Prep::DropAviIndex) {
        std::string bytes = talvo::test::readFile(path);
        const size_t avih = bytes.find("avih");
        if (avih == std::string::npos) {
            return {};
        }
        bytes[avih + 8 + 12] = static_cast<char>(bytes[avih + 8 + 12] & ~0x10);
        path = dir.file("noindex.avi");
        talvo::test::writeFile(path, bytes);
    } else if (c.prep == Prep::Mkvmerge) {
        if (!talvo::test::haveProgram("mkvmerge")) {
            skip = "mkvmerge missing";
            return {};
        }
        const std::string laced = path + ".laced.mkv";
        if (talvo::test::readFile(laced).empty()) {
            talvo::test::runCommand("mkvmerge -q -o '" + laced + ".tmp' '" + path + "' && mv '" + laced + ".tmp' '" +
                                    laced + "'");
        }
        path = laced;
    }
    return path;
}

std::string caseName(const ::testing::TestParamInfo<ContainerCase>& info)
{
    return sptest::CaseName()(info) + (info.param.prep == Prep::DropAviIndex ? "_movi" : "");
}

}  // namespace

TEST_P(ContainerFiles, IndexMatchesFfprobeAndFramesDecode)
{
    const ContainerCase& c = GetParam();
    talvo::test::TempDir dir;
    std::string skip;
    const std::string path = prepared(c, dir, skip);
    if (path.empty()) {
        ASSERT_FALSE(skip.empty()) << c.name << " could not be prepared";
        GTEST_SKIP() << skip;
    }
    auto packets = probePackets(path);
    ASSERT_FALSE(packets.empty());
    if (c.offsets != Offsets::InPacket) {
        std::stable_sort(packets.begin(), packets.end(),
                         [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    }

    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    EXPECT_EQ(ix.progress.back(), 100);

    // Each entry with the bytes a request gives.
    struct Read {
        const Entry* entry;
        Bytes back;
    };
    std::vector<Read> reads;
    size_t headers = 0;
    for (const auto& e : ix.entries) {
        int r = -1;
        Bytes back = readBack(h, e, nullptr, &r);
        EXPECT_EQ(r, 0);
        if (c.headerTags && back.empty()) {
            ++headers;  // a sequence header: the configuration, no frame
            continue;
        }
        reads.push_back({&e, std::move(back)});
    }
    EXPECT_LE(headers, 2u);
    ASSERT_EQ(reads.size(), packets.size());

    // Pairs of entry and packet: in file order, or each kind in its own.
    std::vector<std::pair<const Read*, const Packet*>> pairs;
    if (c.offsets != Offsets::InPacket) {
        for (size_t i = 0; i < reads.size(); ++i) {
            pairs.emplace_back(&reads[i], &packets[i]);
        }
    } else {
        for (const std::string kind : {"video", "audio"}) {
            std::vector<const Read*> ours;
            std::vector<const Packet*> theirs;
            for (const auto& r : reads) {
                if (r.entry->frame.nType == (kind == "video" ? 1 : 2)) {
                    ours.push_back(&r);
                }
            }
            for (const auto& p : packets) {
                if (p.type == kind) {
                    theirs.push_back(&p);
                }
            }
            ASSERT_EQ(ours.size(), theirs.size()) << kind;
            for (size_t i = 0; i < ours.size(); ++i) {
                pairs.emplace_back(ours[i], theirs[i]);
            }
        }
    }

    Bytes video;
    Bytes audio;
    size_t videoCount = 0;
    long long firstVideoTime = -1;
    double firstVideoPts = 0;
    bool laced = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Entry& e = *pairs[i].first->entry;
        const Bytes& back = pairs[i].first->back;
        const Packet& p = *pairs[i].second;
        SCOPED_TRACE(std::string(c.name) + " " + p.type + " " + std::to_string(i));
        const bool isVideo = p.type == "video";
        EXPECT_EQ(e.frame.nType, isVideo ? 1 : 2);
        EXPECT_EQ(e.frame.nStreamType, c.streamType);
        switch (c.offsets) {
        case Offsets::Exact:
            EXPECT_EQ(e.index.nFrameOffset, p.pos);
            break;
        case Offsets::ChunkHeader:
            EXPECT_EQ(e.index.nFrameOffset, p.pos - 8);
            EXPECT_EQ(e.index.nBodyOffset, p.pos);
            break;
        case Offsets::BlockPayload:
            ASSERT_GE(e.index.nFrameOffset, p.pos + 4);
            laced = laced || e.index.nFrameOffset != p.pos + 4;
            break;
        case Offsets::InPacket:
            EXPECT_GE(e.index.nFrameOffset, p.pos);
            EXPECT_LT(e.index.nFrameOffset, p.pos + 65536);
            break;
        }
        if (c.sameBytes) {
            EXPECT_EQ(back, e.whole);
        }
        ASSERT_GE(back.size(), static_cast<size_t>(c.headerBytes));
        const Bytes payload(back.begin() + c.headerBytes, back.end());
        if (isVideo) {
            EXPECT_EQ(e.frame.nEncodeType, c.encode);
            // Key pictures 0; the others P (1) or B (2) by their slices.
            EXPECT_EQ(e.frame.nSubType == 0, p.key);
            EXPECT_TRUE(e.frame.nSubType >= 0 && e.frame.nSubType <= 2) << e.frame.nSubType;
            EXPECT_EQ(e.frame.nWidth, 320);
            EXPECT_EQ(e.frame.nHeight, 240);
            EXPECT_EQ(e.frame.nFrameRate, 25);
            if (c.keyGrows && p.key) {
                EXPECT_GE(static_cast<long long>(payload.size()), p.size);
            } else {
                EXPECT_EQ(static_cast<long long>(payload.size()), p.size);
            }
            if (c.encode != kMpeg4) {
                EXPECT_TRUE(startsWith(payload, {0, 0, 0, 1}) || startsWith(payload, {0, 0, 1}));
            }
            if (c.times == Times::VideoFromFirst) {
                if (firstVideoTime < 0) {
                    firstVideoTime = e.frame.nTimeStamp;
                    firstVideoPts = p.pts;
                }
                EXPECT_NEAR(e.frame.nTimeStamp - firstVideoTime, (p.pts - firstVideoPts) * 1000.0, 1.0);
            } else if (c.times == Times::VideoFrames) {
                EXPECT_EQ(e.frame.nTimeStamp, static_cast<int>(videoCount * 40));
            }
            video.insert(video.end(), payload.begin(), payload.end());
            ++videoCount;
        } else {
            EXPECT_EQ(e.frame.nEncodeType, c.audio);
            EXPECT_EQ(e.frame.nSamplesPerSec, c.audioRate);
            // FLV marks AAC stereo whatever it holds, and the reader gives
            // the tag's sound type (the decoder reads the channels from the
            // ADTS header).
            EXPECT_EQ(e.frame.nChannels, c.streamType == SP_STREAM_FLV ? 2 : 1);
            // The player takes no audio without a sample size.
            EXPECT_GT(e.frame.nBitsPerSample, 0);
            EXPECT_EQ(static_cast<long long>(payload.size()), p.size + (c.adts ? 7 : 0));
            if (c.adts) {
                ASSERT_TRUE(startsWith(payload, {0xFF, 0xF1}));
                const unsigned frameLength = ((payload[3] & 3u) << 11) | (payload[4] << 3) | (payload[5] >> 5);
                EXPECT_EQ(frameLength, payload.size());
            }
            if (c.times == Times::Audio) {
                EXPECT_EQ(e.frame.nTimeStamp, std::lround(p.pts * 1000));
            }
            audio.insert(audio.end(), payload.begin(), payload.end());
        }
        if (c.times == Times::All) {
            // Laced frames: we step by the exact frame duration, ffprobe by
            // whole milliseconds.
            EXPECT_NEAR(e.frame.nTimeStamp, std::lround(p.pts * 1000), c.prep == Prep::Mkvmerge ? 3 : 0) << p.pts;
        }
    }
    if (c.offsets == Offsets::BlockPayload) {
        EXPECT_EQ(laced, c.prep == Prep::Mkvmerge);
    }
    EXPECT_EQ(SP_Destroy(h), 0);

    // The frames as handed out form streams a decoder takes whole.
    const std::string es = dir.file("video.es");
    ASSERT_TRUE(talvo::test::writeFile(es, std::string(video.begin(), video.end())));
    EXPECT_EQ(countDecodedFrames(es, c.es), static_cast<long long>(videoCount));
    if (*c.audioEs != '\0') {
        const std::string a = dir.file("audio.es");
        ASSERT_TRUE(talvo::test::writeFile(a, std::string(audio.begin(), audio.end())));
        EXPECT_EQ(countDecodedFrames(a, c.audioEs), static_cast<long long>(pairs.size() - videoCount));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerFiles, ::testing::ValuesIn(kCases), caseName);

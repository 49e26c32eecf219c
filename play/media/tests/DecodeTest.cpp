// H.264 and H.265 through the decoder front into pool frames, judged by
// ffmpeg's framemd5 from the same libavcodec; the refusals (not 8-bit 4:2:0,
// a picture larger than the frame handed for it); the front's and the entry
// points' contracts.
#include <gtest/gtest.h>

#include "play/media/LavcDecoder.h"
#include "play/media/tests/MediaFixtures.h"

namespace pmtest {
namespace {

struct Clip {
    const char* name;
    const char* args;
    AVCodecID id;
    int codecType;
    int width;
    int height;
};

const Clip kH264BFrames = {"pm_h264_bframes_352x288.h264",
                           "-f lavfi -i testsrc2=size=352x288:rate=25 -t 2 -c:v libx264 -preset fast -bf 3 -g 25 "
                           "-pix_fmt yuv420p -f h264",
                           AV_CODEC_ID_H264, VIDEO_CODEC_H264, 352, 288};
const Clip kH264Mbaff = {"pm_h264_mbaff_352x288.h264",
                         "-f lavfi -i testsrc2=size=352x288:rate=25 -t 1 -c:v libx264 -preset fast -bf 2 "
                         "-x264-params interlaced=1:tff=1 -pix_fmt yuv420p -f h264",
                         AV_CODEC_ID_H264, VIDEO_CODEC_H264_2, 352, 288};
const Clip kH264Odd = {"pm_h264_odd_322x242.h264",
                       "-f lavfi -i testsrc2=size=322x242:rate=25 -t 1 -c:v libx264 -preset fast -bf 2 "
                       "-pix_fmt yuv420p -f h264",
                       AV_CODEC_ID_H264, VIDEO_CODEC_H264, 322, 242};
const Clip kH264FullRange = {"pm_h264_yuvj_176x144.h264",
                             "-f lavfi -i testsrc2=size=176x144:rate=25 -t 1 -c:v libx264 -preset fast "
                             "-pix_fmt yuvj420p -f h264",
                             AV_CODEC_ID_H264, VIDEO_CODEC_H264, 176, 144};
const Clip kHevc = {"pm_hevc_416x240.h265",
                    "-f lavfi -i testsrc2=size=416x240:rate=25 -t 1 -c:v libx265 -preset fast "
                    "-x265-params log-level=error:bframes=3 -pix_fmt yuv420p -f hevc",
                    AV_CODEC_ID_HEVC, VIDEO_CODEC_H265, 416, 240};
const Clip kHevcOdd = {"pm_hevc_odd_330x186.h265",
                       "-f lavfi -i testsrc2=size=330x186:rate=25 -t 1 -c:v libx265 -preset fast "
                       "-x265-params log-level=error -pix_fmt yuv420p -f hevc",
                       AV_CODEC_ID_HEVC, VIDEO_CODEC_H265, 330, 186};
const Clip kHevc10Bit = {"pm_hevc_10bit_320x240.h265",
                         "-f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 -c:v libx265 -preset fast "
                         "-x265-params log-level=error -pix_fmt yuv420p10le -f hevc",
                         AV_CODEC_ID_HEVC, VIDEO_CODEC_H265, 320, 240};
const Clip kH264422 = {"pm_h264_422_320x240.h264",
                       "-f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 -c:v libx264 -preset fast "
                       "-pix_fmt yuv422p -f h264",
                       AV_CODEC_ID_H264, VIDEO_CODEC_H264, 320, 240};
const Clip kH264Vga = {"pm_h264_640x480.h264",
                       "-f lavfi -i testsrc2=size=640x480:rate=25 -t 0.4 -c:v libx264 -preset fast -bf 0 "
                       "-pix_fmt yuv420p -f h264",
                       AV_CODEC_ID_H264, VIDEO_CODEC_H264, 640, 480};

std::string fixture(const Clip& clip)
{
    return talvo::test::mediaFixture(clip.name, clip.args);
}

#define REQUIRE_FIXTURE(path)                                          \
    if ((path).empty()) {                                              \
        GTEST_SKIP() << "ffmpeg with libx264/libx265 is needed";       \
    }

struct Md5Case {
    const Clip* clip;
    int threads;
    const char* oraclePixelFormat;
};

class FrameMd5 : public ::testing::TestWithParam<Md5Case> {};

TEST_P(FrameMd5, EveryPictureEqualsFfmpeg)
{
    const Md5Case& c = GetParam();
    const std::string path = fixture(*c.clip);
    REQUIRE_FIXTURE(path);
    const std::vector<std::string> expected = ffmpegFrameMd5("-i '" + path + "'", c.oraclePixelFormat);
    ASSERT_FALSE(expected.empty());
    const std::vector<Bytes> packets = splitPackets(path, c.clip->id);
    const DecodeRun run = decodeAll(packets, c.clip->codecType, c.clip->width, c.clip->height, c.threads);
    EXPECT_EQ(run.failures, 0);
    EXPECT_EQ(run.noFrame, 0);
    EXPECT_EQ(run.heldAfterClose, 0);
    ASSERT_EQ(run.md5s.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.md5s[i], expected[i]) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, FrameMd5,
    ::testing::Values(Md5Case{&kH264BFrames, 0, "yuv420p"}, Md5Case{&kH264BFrames, 4, "yuv420p"},
                      Md5Case{&kH264Mbaff, 0, "yuv420p"}, Md5Case{&kH264Odd, 0, "yuv420p"},
                      Md5Case{&kH264FullRange, 0, "yuvj420p"}, Md5Case{&kHevc, 0, "yuv420p"},
                      Md5Case{&kHevc, 3, "yuv420p"}, Md5Case{&kHevcOdd, 0, "yuv420p"}),
    [](const ::testing::TestParamInfo<Md5Case>& info) {
        std::string name = info.param.clip->name;
        name = name.substr(3, name.find('.') - 3);
        return name + "_threads" + std::to_string(info.param.threads);
    });

// Pictures the frames cannot take are refused: -1 from every frame, and no
// frame stays held.
struct RefusalCase {
    const Clip* clip;
    int poolWidth;
    int poolHeight;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, EveryFrameFailsAndNothingStaysHeld)
{
    const RefusalCase& c = GetParam();
    const std::string path = fixture(*c.clip);
    REQUIRE_FIXTURE(path);
    std::vector<Bytes> packets = splitPackets(path, c.clip->id);
    ASSERT_GE(packets.size(), 5u);

    // The key frame itself is refused by the entry point: -1, and the frame
    // handed for it is not kept.
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(c.poolWidth, c.poolHeight);
    DEC_REF_FRAME* ref = pool.GetRefFrame(nullptr);
    DEC_OUTPUT_PARAM out{};
    DEC_INPUT_PARAM in{};
    in.pRefFrame = ref;
    in.pData = packets[0].data();
    in.nLength = static_cast<int32_t>(packets[0].size());
    if (c.clip->id == AV_CODEC_ID_H264) {
        H264_Dec_Init(nullptr);
        H264_OPEN_PARAM open{1, 1, {0, 0}};
        void* handle = H264_Dec_Open(&open);
        EXPECT_EQ(H264_Dec_Decode(handle, &in, &out), -1);
        H264_Dec_Close(handle);
    } else {
        HEVC_OPEN_PARAM open{1, HEVC_THREAD_FRAME, 0, 7, 0};
        void* handle = Hevc_Dec_Open(&open);
        HEVC_DEC_INPUT hin{ref, in.pData, in.nLength};
        EXPECT_EQ(Hevc_Dec_Decode(handle, &hin, &out), -1);
        Hevc_Dec_Close(handle);
    }
    EXPECT_EQ(out.nIsUseful, 0);
    EXPECT_NE(LoadInUse(ref->pInUse), REF_FRAME_HELD);

    // Through the front: no picture from the whole stream, a failure for
    // every packet (the front makes a new decoder for the next one, which
    // then lacks the parameter sets), and no frame held at the end.
    const DecodeRun run = decodeAll(packets, c.clip->codecType, c.poolWidth, c.poolHeight);
    EXPECT_TRUE(run.md5s.empty());
    EXPECT_GE(run.failures, static_cast<int>(packets.size()) - 1);
    EXPECT_EQ(run.heldAfterClose, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Refusal,
                         ::testing::Values(RefusalCase{&kHevc10Bit, 320, 240}, RefusalCase{&kH264422, 320, 240},
                                           RefusalCase{&kH264Vga, 320, 240}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name = info.param.clip->name;
                             return name.substr(3, name.find('.') - 3);
                         });

TEST(FrameFit, APoolOfTheRightSizeTakesTheSameStream)
{
    const std::string path = fixture(kH264Vga);
    REQUIRE_FIXTURE(path);
    const DecodeRun run = decodeAll(splitPackets(path, AV_CODEC_ID_H264), VIDEO_CODEC_H264, 640, 480);
    EXPECT_EQ(run.failures, 0);
    EXPECT_EQ(run.md5s.size(), 10u);
}


// A lost picture leaves a gap the codec fills with a picture it makes up,
// which takes the packet's pool frame; the packet's own picture then lies in
// memory of the decoder's own and is not shown, and the pictures after it are
// predicted from it with the pool frames' line length. That memory is laid
// out like a pool frame, so the pictures after the gap equal ffmpeg's decode
// of the same damaged stream (a 640-wide picture: the pool's lines are longer
// than the width rounded to 64, which is what the codec read past before).
TEST(FrameFit, PicturesAfterALostOneEqualFfmpegs)
{
    const std::string path = fixture(kH264Vga);
    REQUIRE_FIXTURE(path);
    std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_H264);
    ASSERT_EQ(packets.size(), 10u);
    packets.erase(packets.begin() + 4);  // a P picture: the next one names it
    talvo::test::TempDir dir("pm-gap");
    std::string damaged;
    for (const Bytes& p : packets) {
        damaged.append(p.begin(), p.end());
    }
    ASSERT_TRUE(talvo::test::writeFile(dir.file("gap.h264"), damaged));
    std::vector<std::string> expected = ffmpegFrameMd5("-f h264 -i '" + dir.file("gap.h264") + "'");
    ASSERT_EQ(expected.size(), 9u);
    expected.erase(expected.begin() + 4);  // the packet's own picture at the gap
    for (int threads : {1, 4}) {
        const DecodeRun run = decodeAll(packets, VIDEO_CODEC_H264, 640, 480, threads);
        EXPECT_EQ(run.heldAfterClose, 0);
        ASSERT_EQ(run.md5s.size(), expected.size()) << threads << " threads";
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(run.md5s[i], expected[i]) << "picture " << i << ", " << threads << " threads";
        }
    }
}
// ---- entry points ----

class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = fixture(kH264BFrames);
        if (path.empty()) {
            GTEST_SKIP() << "ffmpeg with libx264 is needed";
        }
        packets = splitPackets(path, AV_CODEC_ID_H264);
        pool.Create(8);
        pool.Reset(352, 288);
        H264_Dec_Init(nullptr);
    }

    DEC_INPUT_PARAM input(size_t packet, DEC_REF_FRAME* ref)
    {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = ref;
        in.pData = packets[packet].data();
        in.nLength = static_cast<int32_t>(packets[packet].size());
        return in;
    }

    std::string path;
    std::vector<Bytes> packets;
    CRefFramePool pool;
};

TEST_F(EntryPoints, ThreadCountsAreLimitedToOneToEight)
{
    struct {
        int asked;
        int threads;
    } const cases[] = {{0, 1}, {-3, 1}, {1, 1}, {20, 8}};
    for (const auto& c : cases) {
        H264_OPEN_PARAM open{c.asked, 1, {0, 0}};
        void* handle = H264_Dec_Open(&open);
        ASSERT_NE(handle, nullptr) << c.asked;
        EXPECT_EQ(static_cast<LavcDecoder*>(handle)->ThreadsAsked(), c.threads) << c.asked;
        H264_Dec_Close(handle);
    }
    EXPECT_EQ(H264_Dec_Open(nullptr), nullptr);
    H264_Dec_Close(nullptr);
}

// Frame threads give a picture out only once as many packets as they are
// were handed over: a stream starts on one thread (its first picture comes
// out of its first packet), and the threads take over at the first refresh
// picture after it; after a drain the next packet starts on one again. The
// pictures are ffmpeg's throughout.
TEST(EntryPointThreads, AStreamStartsOnOneThreadAndTheFrameThreadsTakeOverAtARefresh)
{
    const Clip clip = {"pm_h264_refresh5_320x240.h264",
                       "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 12 -c:v libx264 -preset fast -bf 0 "
                       "-g 5 -keyint_min 5 -pix_fmt yuv420p -f h264",
                       AV_CODEC_ID_H264, VIDEO_CODEC_H264, 320, 240};
    const std::string path = fixture(clip);
    REQUIRE_FIXTURE(path);
    const std::vector<std::string> expected = ffmpegFrameMd5("-i '" + path + "'");
    const std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_H264);
    ASSERT_EQ(packets.size(), 12u);
    ASSERT_EQ(expected.size(), 12u);
    CRefFramePool pool;
    pool.Create(8);
    pool.Reset(320, 240);
    H264_Dec_Init(nullptr);
    H264_OPEN_PARAM open{4, 1, {0, 0}};
    void* handle = H264_Dec_Open(&open);
    ASSERT_NE(handle, nullptr);
    auto* decoder = static_cast<LavcDecoder*>(handle);
    std::vector<std::string> shown;
    auto decode = [&](size_t i) {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = takeFrame(pool);
        in.pData = const_cast<unsigned char*>(packets[i].data());
        in.nLength = static_cast<int32_t>(packets[i].size());
        DEC_OUTPUT_PARAM out{};
        EXPECT_GT(H264_Dec_Decode(handle, &in, &out), 0) << "packet " << i;
        if (out.nIsUseful != 0) shown.push_back(pictureMd5(out));
        return out.nIsUseful != 0;
    };
    EXPECT_TRUE(decode(0)) << "the first picture out of the first packet";
    for (size_t i = 1; i <= 5; ++i) {
        EXPECT_FALSE(decoder->FrameThreads()) << "before packet " << i;
        decode(i);
    }
    EXPECT_TRUE(decoder->FrameThreads()) << "after the refresh picture (packet 5)";
    for (size_t i = 6; i < packets.size(); ++i) decode(i);
    for (;;) {
        DEC_INPUT_PARAM drain{};
        DEC_OUTPUT_PARAM out{};
        if (H264_Dec_Decode(handle, &drain, &out) < 0 || out.nIsUseful == 0) break;
        shown.push_back(pictureMd5(out));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(decode(0)) << "the first picture after a drain";
    EXPECT_FALSE(decoder->FrameThreads());
    H264_Dec_Close(handle);
}

TEST_F(EntryPoints, CountsDrainsAndReorderedIndexes)
{
    H264_OPEN_PARAM open{1, 1, {0, 0}};
    void* handle = H264_Dec_Open(&open);
    ASSERT_NE(handle, nullptr);
    DEC_OUTPUT_PARAM out{};
    EXPECT_EQ(H264_Dec_Decode(nullptr, nullptr, &out), -1);
    EXPECT_EQ(H264_Dec_Decode(handle, nullptr, nullptr), -1);

    // The first packet (with B-frames behind it) is consumed without a
    // picture: its length comes back with the useful flag clear.
    DEC_REF_FRAME* first = pool.GetRefFrame(nullptr);
    DEC_INPUT_PARAM in = input(0, first);
    EXPECT_EQ(H264_Dec_Decode(handle, &in, &out), in.nLength);
    EXPECT_EQ(out.nIsUseful, 0);
    EXPECT_EQ(LoadInUse(first->pInUse), REF_FRAME_HELD);

    // Data with length 0: no codec call.
    DEC_REF_FRAME* ref = pool.GetRefFrame(nullptr);
    in = input(1, ref);
    in.nLength = 0;
    EXPECT_EQ(H264_Dec_Decode(handle, &in, &out), 0);
    EXPECT_EQ(LoadInUse(ref->pInUse), REF_FRAME_FREE);

    // Feed until pictures come out in display order: some come from a frame
    // other than the one handed with the packet that produced them.
    int reordered = 0;
    int pictures = 0;
    for (size_t p = 1; p < packets.size(); ++p) {
        DEC_REF_FRAME* f = pool.GetRefFrame(nullptr);
        ASSERT_NE(f, nullptr);
        in = input(p, f);
        out = {};
        ASSERT_GT(H264_Dec_Decode(handle, &in, &out), 0);
        if (out.nIsUseful != 0) {
            ++pictures;
            reordered += out.nIndex != f->nIndex ? 1 : 0;
            const DEC_REF_FRAME& holder = pool.Frame(out.nIndex);
            EXPECT_EQ(out.pY, holder.pY);
            EXPECT_EQ(out.nYStride, holder.nYStride);
            EXPECT_EQ(out.nUStride, holder.nYStride / 2);
            EXPECT_EQ(out.nYWidth, 352);
            EXPECT_EQ(out.nUHeight, 144);
        }
    }
    EXPECT_GT(reordered, 0);
    // A null input drains the delayed pictures, one per call; then 0 and
    // no picture.
    int drained = 0;
    for (;;) {
        out = {};
        EXPECT_EQ(H264_Dec_Decode(handle, nullptr, &out), 0);
        if (out.nIsUseful == 0) {
            break;
        }
        ++drained;
    }
    EXPECT_EQ(pictures + drained, static_cast<int>(packets.size()));
    EXPECT_GT(drained, 0);
    H264_Dec_Close(handle);
    for (int i = 0; i < pool.GetCount(); ++i) {
        EXPECT_NE(LoadInUse(pool.Frame(i).pInUse), REF_FRAME_HELD) << i;
    }
}

TEST_F(EntryPoints, HevcEmptyPacketsAndFramesTakenOnlyForPictures)
{
    const std::string hevc = fixture(kHevc);
    REQUIRE_FIXTURE(hevc);
    const std::vector<Bytes> units = splitPackets(hevc, AV_CODEC_ID_HEVC);
    pool.Reset(kHevc.width, kHevc.height);
    HEVC_OPEN_PARAM open{1, HEVC_THREAD_FRAME, 0, 7, 0};
    void* handle = Hevc_Dec_Open(&open);
    ASSERT_NE(handle, nullptr);
    DEC_OUTPUT_PARAM out{};
    HEVC_DEC_INPUT in{};
    EXPECT_EQ(Hevc_Dec_Decode(handle, nullptr, &out), -1);
    EXPECT_EQ(Hevc_Dec_Decode(handle, &in, &out), kHevcNoPicture);

    // The parameter sets alone (the first packet up to its first slice)
    // make no picture: the handed frame is not taken.
    const Bytes& first = units[0];
    size_t cut = 0;
    for (size_t i = 0; i + 4 < first.size(); ++i) {
        if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && ((first[i + 3] >> 1) & 0x3f) < 32) {
            cut = i > 0 && first[i - 1] == 0 ? i - 1 : i;
            break;
        }
    }
    ASSERT_GT(cut, 0u);
    Bytes headers(first.begin(), first.begin() + static_cast<long>(cut));
    DEC_REF_FRAME* ref = pool.GetRefFrame(nullptr);
    in = {ref, headers.data(), static_cast<int32_t>(headers.size())};
    EXPECT_GE(Hevc_Dec_Decode(handle, &in, &out), 0);
    EXPECT_EQ(out.nIsUseful, 0);
    EXPECT_EQ(LoadInUse(ref->pInUse), REF_FRAME_FREE);

    // The first slice then lands in the frame handed with it.
    Bytes slice(first.begin() + static_cast<long>(cut), first.end());
    in = {ref, slice.data(), static_cast<int32_t>(slice.size())};
    EXPECT_GT(Hevc_Dec_Decode(handle, &in, &out), 0);
    EXPECT_EQ(LoadInUse(ref->pInUse), REF_FRAME_HELD);
    Hevc_Dec_Close(handle);
    EXPECT_EQ(LoadInUse(ref->pInUse), REF_FRAME_RELEASED);
}

// A seek decodes from a key frame whose pictures name references from
// before it (x265's open groups): the codec makes those up, each in a
// whole picture of memory of its own. A second seek to the same place takes
// the memory the first one's gave back (taken fresh each time, every seek
// paid its page faults and clearing), and shows the same pictures: the
// whole decode's from the key frame on.
TEST(SeekDecoding, PicturesMadeUpAtAKeyFrameReuseTheirMemory)
{
    const Clip open = {"pm_hevc_open_320x240.h265",
                       "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v libx265 -preset ultrafast "
                       "-x265-params log-level=error:bframes=3:keyint=25:min-keyint=25:open-gop=1 "
                       "-pix_fmt yuv420p -f hevc",
                       AV_CODEC_ID_HEVC, VIDEO_CODEC_H265, 320, 240};
    const std::string path = fixture(open);
    REQUIRE_FIXTURE(path);
    const std::vector<Bytes> units = splitPackets(path, AV_CODEC_ID_HEVC);
    // The first unit past the start whose first slice is a clean random
    // access picture (type 21).
    size_t key = 0;
    for (size_t u = 1; u < units.size() && key == 0; ++u) {
        const Bytes& b = units[u];
        for (size_t i = 0; i + 3 < b.size(); ++i) {
            if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) continue;
            const int type = (b[i + 3] >> 1) & 0x3f;
            if (type < 32) {
                if (type == 21) key = u;
                break;
            }
        }
    }
    ASSERT_GT(key, 0u) << "no open key frame";
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        CRefFramePool pool;
        pool.Create(4);
        pool.Reset(open.width, open.height);
        HEVC_OPEN_PARAM param{threads, HEVC_THREAD_FRAME, 0, 7, 0};
        void* handle = Hevc_Dec_Open(&param);
        ASSERT_NE(handle, nullptr);
        auto* decoder = static_cast<LavcDecoder*>(handle);
        // Every unit from one on, then the pictures held back; the next
        // unit starts the decoder afresh, as after a seek.
        auto decodeFrom = [&](size_t from) {
            std::vector<std::string> shown;
            DEC_OUTPUT_PARAM out{};
            for (size_t u = from; u < units.size(); ++u) {
                DEC_REF_FRAME* ref = takeFrame(pool);
                if (ref == nullptr) {
                    ADD_FAILURE() << "no free frame";
                    break;
                }
                HEVC_DEC_INPUT in{ref, const_cast<unsigned char*>(units[u].data()),
                                  static_cast<int32_t>(units[u].size())};
                EXPECT_GT(Hevc_Dec_Decode(handle, &in, &out), 0) << "unit " << u;
                if (out.nIsUseful != 0) shown.push_back(pictureMd5(out));
            }
            for (int i = 0; i < 64; ++i) {
                HEVC_DEC_INPUT drain{};
                if (Hevc_Dec_Decode(handle, &drain, &out) != 0 || out.nIsUseful == 0) break;
                shown.push_back(pictureMd5(out));
            }
            return shown;
        };
        const std::vector<std::string> whole = decodeFrom(0);
        ASSERT_EQ(whole.size(), units.size());
        const size_t atStart = decoder->FreshSpareBlocks();
        const std::vector<std::string> first = decodeFrom(key);
        const size_t madeUp = decoder->FreshSpareBlocks() - atStart;
        EXPECT_GT(madeUp, 0u) << "no reference made up at the key frame";
        const std::vector<std::string> second = decodeFrom(key);
        EXPECT_EQ(decoder->FreshSpareBlocks(), atStart + madeUp) << "the second seek took memory anew";
        ASSERT_FALSE(first.empty());
        ASSERT_LE(first.size(), whole.size());
        EXPECT_EQ(first, std::vector<std::string>(whole.end() - std::ptrdiff_t(first.size()), whole.end()));
        EXPECT_EQ(second, first);
        Hevc_Dec_Close(handle);
    }
}

// ---- the front ----

class Front : public EntryPoints {
protected:
    int decode(CVideoDecode& front, int codecType, size_t packet, DEC_OUTPUT_PARAM& out, bool strict = false)
    {
        DEC_REF_FRAME* ref = pool.GetRefFrame(nullptr);
        DEC_INPUT_PARAM in = input(packet, ref);
        out = {};
        if (strict) {
            return front.Decode(codecType, &in, &out);
        }
        DEC_EXT_INFO ext{};
        const int r = front.Decode(codecType, &in, &out, &ext);
        lastExtCodec = ext.nCodecType;
        return r;
    }
    int lastExtCodec = 0;
};

TEST_F(Front, CodecTypesMakeTheirDecoders)
{
    CVideoDecode front;
    DEC_OUTPUT_PARAM out{};
    EXPECT_GT(decode(front, VIDEO_CODEC_H264, 0, out), 0);
    EXPECT_EQ(lastExtCodec, VIDEO_CODEC_H264);
    // Type 4 is the same decoder, made anew: the next packet (not a key
    // frame) can no longer be decoded into a picture.
    EXPECT_GE(decode(front, VIDEO_CODEC_H264_2, 0, out), 0);
    EXPECT_EQ(lastExtCodec, VIDEO_CODEC_H264_2);
    // The own MPEG-4 and Motion JPEG decoders find nothing of theirs in an
    // H.264 packet; unknown types have no decoder: -1 each time.
    for (int type : {int{VIDEO_CODEC_MPEG4}, int{VIDEO_CODEC_MJPEG}, 7, 0, -4, 13}) {
        EXPECT_EQ(decode(front, type, 0, out), -1) << type;
        EXPECT_EQ(decode(front, type, 0, out, true), -1) << type;
    }
    EXPECT_EQ(front.Close(), -1);
}

TEST_F(Front, ResetClosesOnlyOnANewSize)
{
    CVideoDecode front;
    DEC_OUTPUT_PARAM out{};
    EXPECT_EQ(front.Reset(0, 288), -1);
    EXPECT_EQ(front.Reset(352, -1), -1);
    EXPECT_EQ(front.Reset(352, 288), -1);  // a new size, no decoder to close
    EXPECT_GT(decode(front, VIDEO_CODEC_H264, 0, out), 0);
    EXPECT_EQ(front.Reset(352, 288), 1);
    EXPECT_EQ(front.Reset(0, 0), -1);
    // Still the same decoder: the stream goes on.
    EXPECT_GT(decode(front, VIDEO_CODEC_H264, 1, out), 0);
    EXPECT_EQ(front.Reset(176, 144), 1);  // closed
    EXPECT_EQ(front.Close(), -1);
}

TEST_F(Front, StrictDecodeFailsWithoutAPictureInTheHandedFrame)
{
    CVideoDecode front;
    DEC_OUTPUT_PARAM out{};
    // The B-frame stream's first packet gives no picture yet.
    EXPECT_EQ(decode(front, VIDEO_CODEC_H264, 0, out, true), -1);
    EXPECT_EQ(front.Close(), -1);  // closed by the failure
    // A failed lenient decode reports the closed decoder.
    DEC_EXT_INFO ext{};
    DEC_OUTPUT_PARAM o{};
    DEC_INPUT_PARAM in{};
    Bytes junk(64, 0x00);
    junk[3] = 1;
    in.pRefFrame = nullptr;
    in.pData = junk.data();
    in.nLength = static_cast<int32_t>(junk.size());
    EXPECT_EQ(front.Decode(VIDEO_CODEC_H265, &in, &o, nullptr), -1);
    // Without a frame to decode into, the H.265 slice is refused.
    const std::string hevc = fixture(kHevc);
    REQUIRE_FIXTURE(hevc);
    Bytes unit = splitPackets(hevc, AV_CODEC_ID_HEVC)[0];
    in.pData = unit.data();
    in.nLength = static_cast<int32_t>(unit.size());
    EXPECT_EQ(front.Decode(VIDEO_CODEC_H265, &in, &o, &ext), -1);
    EXPECT_EQ(ext.nCodecType, -1);
}

TEST(VideoDecoders, ThreadCountsAndKeys)
{
    H264VideoDecoder h264;
    EXPECT_EQ(h264.SetThreadNum(0), -1);
    EXPECT_EQ(h264.SetThreadNum(12), 1);
    DEC_OPEN_PARAM open{352, 288};
    ASSERT_EQ(h264.Open(&open), 1);
    EXPECT_EQ(open.nWidth, kH264OpenSize);
    EXPECT_EQ(open.nHeight, kH264OpenSize);
    EXPECT_EQ(h264.SetThreadNum(2), -1);  // refused while open
    const unsigned char key[16] = {};
    EXPECT_EQ(h264.SetKey(key, sizeof key), -1);
    DEC_OUTPUT_PARAM out{};
    EXPECT_EQ(h264.DecodeGetFrame(&out, 0), -1);
    EXPECT_EQ(h264.Close(), 1);
    EXPECT_EQ(h264.Close(), -1);

    H265VideoDecoder h265;
    EXPECT_EQ(h265.SetThreadNum(-1), -1);
    EXPECT_EQ(h265.SetThreadNum(3), 1);
    open = {352, 288};
    ASSERT_EQ(h265.Open(&open), 1);
    EXPECT_EQ(open.nWidth, 352);
    EXPECT_EQ(h265.SetThreadNum(2), 1);
    EXPECT_EQ(h265.DecodeGetFrame(&out, 0), -1);
    EXPECT_EQ(h265.SetKey(key, sizeof key), -1);

    // The own decoders open at their fixed sizes (the stream sets the real
    // one) and close once.
    Mpeg4Decoder mpeg4;
    open = {352, 288};
    EXPECT_EQ(mpeg4.Open(&open), 1);
    EXPECT_EQ(open.nWidth, kMpeg4OpenWidth);
    EXPECT_EQ(open.nHeight, kMpeg4OpenHeight);
    EXPECT_EQ(mpeg4.Close(), 1);
    EXPECT_EQ(mpeg4.Close(), -1);
    MjpegDecode mjpeg;
    EXPECT_EQ(mjpeg.Open(&open), 1);
    EXPECT_EQ(open.nWidth, kMjpegOpenSize);
    EXPECT_EQ(mjpeg.Close(), 1);
}

}  // namespace
}  // namespace pmtest

// The play graph's frame path pieces (dropping, continuity, frame times,
// decryption, de-shifting), its queries, and the callback manager's records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Play;

// Every field not set here stays zero: no error, no encryption, no payload, no exact rate, stream
// type 0 and nInterlace 0. Each test then sets just the fields its case depends on. The fixed 25
// frames a second make one frame last 1000000 / 25 = 40000 in the time checks below.
__SF_FRAME_INFO VideoFrame(uint8_t subType, uint32_t seq, uint16_t width = 704, uint16_t height = 576)
{
    __SF_FRAME_INFO f{};
    f.nSize = kSFFrameInfoSize;
    f.nFrameType = SF_FRAME_TYPE_VIDEO;
    f.nFrameSubType = subType;
    f.nFrameSeq = seq;
    f.nWidth = width;
    f.nHeight = height;
    f.nFrameRate = 25;
    return f;
}

// ThrowFrame answers 1 for a frame to drop and -1 for one to keep. The verdict depends on picture
// size, frame kind, speed and sequence number, so the table changes one of these at a time against
// the same graph.
TEST(PlayGraphFrames, DroppingBySizeAndSpeed)
{
    CPlayGraph graph(301);
    graph.SetLastFrameRate(25);
    graph.SetPlaySpeedValue(4.0f);
    // The base for the second key-frame kind in the table: sequence 4 is 1 after it and is
    // dropped, while 6 and 7 are 3 and 4 after it and are kept.
    graph.SetLastSequence(3);
    struct Case {
        const char* name;
        __SF_FRAME_INFO frame;
        int result;
    } cases[] = {
        {"large P at 4x", VideoFrame(SF_FRAME_SUB_TYPE_P, 4, 1920, 1080), 1},
        {"large I at 4x", VideoFrame(SF_FRAME_SUB_TYPE_I, 4, 1920, 1080), -1},
        {"large key of the second kind, multiple of 3", VideoFrame(SF_FRAME_SUB_TYPE_KEY_ALONE, 6, 1920, 1080), -1},
        {"large key of the second kind, 1 after the last", VideoFrame(SF_FRAME_SUB_TYPE_KEY_ALONE, 4, 1920, 1080), 1},
        {"large key of the second kind, 4 after the last", VideoFrame(SF_FRAME_SUB_TYPE_KEY_ALONE, 7, 1920, 1080), -1},
        {"D1 P at 4x", VideoFrame(SF_FRAME_SUB_TYPE_P, 4), -1},
    };
    for (const Case& c : cases) {
        // The table is walked by const reference and ThrowFrame takes a pointer to a changeable
        // header, so each case hands over its own copy.
        __SF_FRAME_INFO f = c.frame;
        EXPECT_EQ(graph.ThrowFrame(SF_PLAY_FORWARD, &f), c.result) << c.name;
    }
    __SF_FRAME_INFO audio{};
    audio.nFrameType = SF_FRAME_TYPE_AUDIO;
    EXPECT_EQ(graph.ThrowFrame(SF_PLAY_FORWARD, &audio), -1);
    // The same D1 P-frame was kept at 4x, where 25 frames a second become 100. At 16x they become
    // 400, and now the small picture is dropped too.
    graph.SetPlaySpeedValue(16.0f);
    __SF_FRAME_INFO small = VideoFrame(SF_FRAME_SUB_TYPE_P, 4);
    EXPECT_EQ(graph.ThrowFrame(SF_PLAY_FORWARD, &small), 1) << "D1 P at 16x";
    // Speed and frame stay as they were, so the changed answer comes from the adjustment switch
    // alone.
    graph.EnableLargePicAdjustment(0);
    EXPECT_EQ(graph.ThrowFrame(SF_PLAY_FORWARD, &small), -1) << "never dropped without adjustment";
}

// CheckFrame decides whether a frame may follow what came before (1) or must be refused (-1).
// GetFrameCostTime gives the time a frame stands for, in microseconds. Both work on the graph's
// sequence state, so the order of the calls in this test matters.
TEST(PlayGraphFrames, ContinuityAndFrameTimes)
{
    CPlayGraph graph(302);
    __SF_FRAME_INFO i = VideoFrame(SF_FRAME_SUB_TYPE_I, 10);
    EXPECT_EQ(graph.CheckFrame(&i), 1);
    EXPECT_EQ(graph.GetFrameCostTime(&i), 40000);
    __SF_FRAME_INFO next = VideoFrame(SF_FRAME_SUB_TYPE_P, 11);
    EXPECT_EQ(graph.CheckFrame(&next), 1);
    // Sequence 12 counts as a gap although 11 was accepted just before: passing CheckFrame does
    // not by itself make 11 the last frame. GetFrameCostTime was called for 10 only, and 12 is 2
    // after that.
    __SF_FRAME_INFO gap = VideoFrame(SF_FRAME_SUB_TYPE_P, 12);
    EXPECT_EQ(graph.CheckFrame(&gap), -1) << "a P-frame after a gap waits for a key frame";
    // An I-frame whose number follows on from 10 would otherwise be welcome, so the refusal is due
    // to nFrameError alone.
    __SF_FRAME_INFO broken = VideoFrame(SF_FRAME_SUB_TYPE_I, 11);
    broken.nFrameError = 3;
    EXPECT_EQ(graph.CheckFrame(&broken), -1);

    // The exact rate wins over the whole-number one, which is still 25 here and would give 40000.
    // 1000000 / 29.97 is 33366.7, and the fraction is cut off, not rounded.
    __SF_FRAME_INFO exact = VideoFrame(SF_FRAME_SUB_TYPE_P, 11);
    exact.fExactFrameRate = 29.97f;
    EXPECT_EQ(graph.GetFrameCostTime(&exact), 33366);
    // With neither rate known the time is 0, so a caller has to expect a frame without a duration.
    __SF_FRAME_INFO noRate = VideoFrame(SF_FRAME_SUB_TYPE_P, 12);
    noRate.nFrameRate = 0;
    EXPECT_EQ(graph.GetFrameCostTime(&noRate), 0);

    // File-like streams of I-frames only: each stands for the frames between.
    CPlayGraph file(303);
    ASSERT_EQ(file.SetStreamOpenMode(SF_STREAM_FILE_LIKE), 1);
    // The first frame has no predecessor to measure from and counts as one frame time. The second
    // is 110 - 100 = 10 numbers later and so stands for ten of them, 400000 in all.
    __SF_FRAME_INFO a = VideoFrame(SF_FRAME_SUB_TYPE_I, 100);
    __SF_FRAME_INFO b = VideoFrame(SF_FRAME_SUB_TYPE_I, 110);
    EXPECT_EQ(file.GetFrameCostTime(&a), 40000);
    EXPECT_EQ(file.GetFrameCostTime(&b), 10 * 40000);
}

// ProcessAes works in place on the payload and answers 1 when it has decrypted, 0 for a damaged
// frame and -1 when the graph has no key. Only whole blocks of 16 bytes are touched.
TEST(PlayGraphFrames, DecryptsWholeBlocksWithinThePayload)
{
    CPlayGraph graph(304);
    const std::vector<unsigned char> key(16, 0x5A);
    ASSERT_EQ(graph.SetDecryptKey(key.data(), 16), 1);
    std::vector<unsigned char> payload(100);
    // A pattern that differs from block to block, so a block skipped, repeated or put in the wrong
    // place would show in the comparison.
    for (size_t n = 0; n < payload.size(); ++n) payload[n] = static_cast<unsigned char>(n * 7);
    std::vector<unsigned char> expected = payload;
    aes_ctx_t* ctx = aes_alloc_ctx(key.data(), 16);
    // The expected bytes are made apart from the graph, each block decrypted on its own without
    // chaining to the one before. The offsets run 0, 16 and so on to 80, which is six blocks or 96
    // of the 100 bytes.
    for (size_t at = 0; at + 16 <= 96; at += 16) aes_decrypt(ctx, expected.data() + at, expected.data() + at);
    aes_free_ctx(ctx);

    __SF_FRAME_INFO f = VideoFrame(SF_FRAME_SUB_TYPE_I, 1);
    f.nEncryptType = SF_ENCRYPT_AES;
    f.nEncryptLength = 100;
    f.pContent = payload.data();
    f.nFrameBodyLength = 100;
    EXPECT_EQ(graph.ProcessAes(&f), 1);
    EXPECT_EQ(payload, expected) << "6 blocks, the last 4 bytes as they were";

    // An encrypted length beyond the payload decrypts the payload's blocks only.
    std::vector<unsigned char> shortPayload(40, 0x33);
    f.pContent = shortPayload.data();
    f.nFrameBodyLength = 40;
    // The length in the header must not lead past the buffer: 40 bytes hold two whole blocks. Byte
    // 31 is the last one of the second block and changes, byte 39 lies in the 8 bytes left over
    // and does not.
    f.nEncryptLength = 4096;
    EXPECT_EQ(graph.ProcessAes(&f), 1);
    EXPECT_EQ(shortPayload[39], 0x33);
    EXPECT_NE(shortPayload[31], 0x33);

    f.nFrameError = 4;
    EXPECT_EQ(graph.ProcessAes(&f), 0);
    CPlayGraph keyless(305);
    // The error is cleared again so that the missing key is the only reason left for the refusal.
    f.nFrameError = 0;
    EXPECT_EQ(keyless.ProcessAes(&f), -1);
}

// The sender's shift is undone by subtracting nDataChangeValue from the first nDataChangeCount
// bytes, in place. With 3 and 4 the bytes 3, 4, 5, 6 become 0, 1, 2, 3, and the fifth byte keeps
// its 7.
TEST(PlayGraphFrames, DataChangeIsUndoneWithinThePayload)
{
    std::vector<unsigned char> payload = {3, 4, 5, 6, 7};
    __SF_FRAME_INFO f = VideoFrame(SF_FRAME_SUB_TYPE_I, 1);
    f.pContent = payload.data();
    f.nFrameBodyLength = 5;
    f.nDataChangeFlag = 1;
    f.nDataChangeCount = 4;
    f.nDataChangeValue = 3;
    EXPECT_EQ(CPlayGraph::ProcessCustomDataChange(&f), 1);
    EXPECT_EQ(payload, (std::vector<unsigned char>{0, 1, 2, 3, 7}));
    f.nDataChangeCount = 255;  // more than the payload holds
    EXPECT_EQ(CPlayGraph::ProcessCustomDataChange(&f), 1);
    // The second pass starts from the bytes the first one left and covers all five. Subtraction
    // wraps within a byte: 0 - 3 gives 253, 2 - 3 gives 255, 3 - 3 gives 0, and the 7 becomes 4.
    EXPECT_EQ(payload, (std::vector<unsigned char>{253, 254, 255, 0, 4}));
    f.nFrameSubType = SF_FRAME_SUB_TYPE_P;
    CPlayGraph::ProcessCustomDataChange(&f);
    EXPECT_EQ(payload[0], 253) << "only I-frames are shifted";
}

// Two conditions must hold together: a stream type that carries the flag, and a flag that says
// interlaced. VideoFrame leaves nInterlace at 0, which counts as interlaced, so the two loops vary
// the type alone.
TEST(PlayGraphFrames, InterlaceOnlyForTheContainersThatCarryIt)
{
    __SF_FRAME_INFO f = VideoFrame(SF_FRAME_SUB_TYPE_I, 1);
    for (uint8_t type : {3, 4, 5, 8, 13}) {
        f.nStreamType = type;
        EXPECT_TRUE(IsInterlaced(&f)) << int(type);
    }
    for (uint8_t type : {7, 12, 20, 0}) {
        f.nStreamType = type;
        EXPECT_FALSE(IsInterlaced(&f)) << int(type);
    }
    // Type 8 passed in the first loop with nInterlace 0. Here only the flag changes, and 2 means
    // progressive.
    f.nStreamType = 8;
    f.nInterlace = 2;
    EXPECT_FALSE(IsInterlaced(&f));
}

TEST(PlayGraphQueries, RefusalsBeforeAnyPicture)
{
    CPlayGraph graph(306);
    char buffer[64];
    // A value no query would return, so that a refused call shows whether it wrote the size or
    // left it alone.
    int returned = -5;
    // One byte short of the 24 needed. The call is refused, yet the caller learns the size to come
    // back with.
    EXPECT_EQ(graph.QueryInfo(PLAY_QUERY_FRAME_TIME, buffer, 23, &returned), 0);
    EXPECT_EQ(returned, 24) << "set before the size test";
    // This query behaves differently from the one above: a buffer that is too small is refused and
    // the returned size is not touched.
    returned = -5;
    EXPECT_EQ(graph.QueryInfo(PLAY_QUERY_RENDER_NUM, buffer, 4, &returned), 0);
    EXPECT_EQ(returned, -5);
    for (int type : {1, 2, 4, 5, 6}) EXPECT_EQ(graph.QueryInfo(type, nullptr, 64, &returned), 0) << type;
    EXPECT_EQ(graph.QueryInfo(7, buffer, 64, &returned), 0);
    // Filled with a non-zero pattern first, as otherwise a call that wrote nothing could pass for
    // one that wrote zeros.
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(graph.QueryInfo(PLAY_QUERY_MEDIA_INFO, buffer, 24, &returned), 1) << "zeros without a picture";
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(returned, 24);
    EXPECT_EQ(graph.FisheyeEptzUpdate(nullptr, 1), 0);
    // Without a picture the snapshot has to fail before it creates anything, or an empty file
    // would be left behind.
    EXPECT_EQ(graph.CatchPicEx("/tmp/never-written.jpg", PicFormat_JPEG), 0);
    EXPECT_FALSE(talvo::test::fileExists("/tmp/never-written.jpg"));
}

// Each writer makes the missing folders and a file an outside reader takes
// for a picture of that kind and size.
TEST(PlayGraphQueries, SnapshotWritersMakeFilesAnOutsideReaderKnows)
{
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    talvo::test::TempDir dir("snapshot-writers");
    constexpr int kW = 32, kH = 16;
    // A planar 4:2:0 picture of 768 bytes: 512 of luma, then two chroma planes of 128 bytes each.
    // The loop below patterns the luma only, and the chroma stays at the neutral 128.
    std::vector<unsigned char> yuv(kW * kH * 3 / 2, 128);
    for (int i = 0; i < kW * kH; ++i) yuv[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7);
    const int size = static_cast<int>(yuv.size());
    // The writers run while this array is being filled, so all files exist before the loop starts
    // and a failure shows up as written other than 1. For the bitmaps the last argument chooses
    // the depth: 1 gives 24 bits, 0 gives 32.
    struct Case {
        std::string path;
        int written;
        const char* probe;  // codec and pixel layout as ffprobe names them
    } cases[] = {
        {dir.file("a/b/shot.jpg"), CPlayGraph::ConvertToJpegFile(yuv.data(), kW, kH, 3, 90, dir.file("a/b/shot.jpg").c_str()),
         "mjpeg"},
        {dir.file("c/shot.tif"), CPlayGraph::ConvertToTiffFile(yuv.data(), size, kW, kH, 3, dir.file("c/shot.tif").c_str()),
         "tiff"},
        {dir.file("d/e/f/shot24.bmp"),
         CPlayGraph::ConvertToBmpFileEx(yuv.data(), size, kW, kH, 3, dir.file("d/e/f/shot24.bmp").c_str(), 1),
         "bmp,bgr24"},
        {dir.file("shot32.bmp"), CPlayGraph::ConvertToBmpFileEx(yuv.data(), size, kW, kH, 3, dir.file("shot32.bmp").c_str(), 0),
         "bmp,bgr0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(c.written, 1);
        const auto r = talvo::test::judgeOutput(
            "ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 '" + c.path + "'",
            {c.path});
        ASSERT_EQ(r.status, 0) << r.output;
        // The part before the comma is the codec. Without a comma, find gives npos and substr
        // takes the whole text, so "mjpeg" is looked for as it stands.
        EXPECT_NE(r.output.find(std::string(c.probe).substr(0, std::string(c.probe).find(','))), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("32,16"), std::string::npos) << r.output;
        // Only the bitmap cases name a pixel layout after the comma, since it is what tells the
        // 24-bit file from the 32-bit one.
        if (std::strchr(c.probe, ',') != nullptr)
            EXPECT_NE(r.output.find(std::strchr(c.probe, ',') + 1), std::string::npos) << r.output;
    }
    // A path that is no file: nothing written.
    EXPECT_EQ(CPlayGraph::ConvertToJpegFile(yuv.data(), kW, kH, 3, 90, dir.path().c_str()), 0);
    // A file that takes no byte (a full disk): the snapshot failed.
    if (::access("/dev/full", W_OK) == 0)
        EXPECT_EQ(CPlayGraph::ConvertToBmpFileEx(yuv.data(), size, kW, kH, 3, "/dev/full", 1), 0);
}

// The format number chooses both the file type and the JPEG quality: 1 and 5 are both JPEG, at 100
// and 10. Numbers such as 8 and -1 do not fail but fall back to the 32-bit bitmap.
TEST(PlayGraphQueries, PictureFormats)
{
    struct Case {
        int format;
        __SF_IMAGE_TYPE type;
        int quality;
    } cases[] = {{1, SF_IMAGE_JPEG, 100}, {5, SF_IMAGE_JPEG, 10},  {7, SF_IMAGE_TIFF, 100}, {0, SF_IMAGE_BMP32, 100},
                 {8, SF_IMAGE_BMP32, 100}, {-1, SF_IMAGE_BMP32, 100}, {6, SF_IMAGE_BMP24, 100}};
    for (const Case& c : cases) {
        __SF_IMAGE_TYPE type = SF_IMAGE_JPEG;
        // No case expects quality 0, so a call that left the value unset would be noticed.
        int quality = 0;
        CPlayGraph::GetImageTypeAndQuality(c.format, type, quality);
        EXPECT_EQ(type, c.type) << c.format;
        EXPECT_EQ(quality, c.quality) << c.format;
    }
    // The two conversions are used in a chain: the format gives the bitmap kind, and the kind
    // gives the image type. Together they must agree with the table above for formats 6 and 0.
    EXPECT_EQ(CPlayGraph::GetBmpType(6), 1);
    EXPECT_EQ(CPlayGraph::GetImageType(CPlayGraph::GetBmpType(6)), SF_IMAGE_BMP24);
    EXPECT_EQ(CPlayGraph::GetImageType(CPlayGraph::GetBmpType(0)), SF_IMAGE_BMP32);
}

// Carries data both ways between a test and DemuxRecorder through the user pointer: the test sets
// drop before a call and reads the description afterwards.
struct DemuxSeen {
    DEMUX_FRAME_DESCRIPTION description{};
    int drop = 0;
    int calls = 0;
};

void DemuxRecorder(long, char*, long, void* description, void* data, void* user)
{
    auto* seen = static_cast<DemuxSeen*>(user);
    // Copied whole, so the test can look at it after the callback has returned.
    seen->description = *static_cast<DEMUX_FRAME_DESCRIPTION*>(description);
    static_cast<DEMUX_FRAME_DATA*>(data)->nDrop = seen->drop;
    ++seen->calls;
}

// The answer tells whether the frame goes on: 1 to keep it, 0 when the callback asked for a drop
// or there is no frame. Having no callback keeps the frame.
TEST(CallBackManager, DemuxRecordsAndDropFlag)
{
    CCallBackManager manager(5);
    __SF_FRAME_INFO f = VideoFrame(SF_FRAME_SUB_TYPE_KEY_ALONE, 77);
    EXPECT_EQ(manager.OnDemuxCallBackFunc(&f), 1) << "no callback";
    DemuxSeen seen;
    manager.SetDemuxCallBack(&DemuxRecorder, &seen);
    f.nTimeStamp = 123456;
    f.nYear = 2026;
    EXPECT_EQ(manager.OnDemuxCallBackFunc(&f), 1);
    EXPECT_EQ(seen.description.nFrameSubType, 1u) << "the second key-frame kind reads as an I-frame";
    EXPECT_EQ(seen.description.nFrameSeq, 77u);
    EXPECT_EQ(seen.description.nTimeStamp, 123456u);
    EXPECT_EQ(seen.description.nYear, 2026u);
    f.nFrameSubType = SF_FRAME_SUB_TYPE_P;
    // The recorder passes this on as nDrop, which turns the answer from 1 to 0. The description is
    // still filled in, with a P-frame reported as 2.
    seen.drop = 1;
    EXPECT_EQ(manager.OnDemuxCallBackFunc(&f), 0);
    EXPECT_EQ(seen.description.nFrameSubType, 2u);
    EXPECT_EQ(manager.OnDemuxCallBackFunc(nullptr), 0);
}

TEST(PlayGraphRecording, TheWritersNoticesDeliverNothing)
{
    // The recording's notices reach the callback manager, which has no
    // callback for them: they answer 1 and leave the writer's slot alone.
    CPlayGraph graph(309);
    // Called through the interface, as a recorder holding only a listener would do it.
    IRecordEventListener& listener = graph;
    int slot = 7;
    char text[] = "avi";
    EXPECT_EQ(listener.OnFrameRateChanged(25, 30, &slot, text), 1);
    EXPECT_EQ(listener.OnResolutionChanged(704, 576, 25, &slot, text), 1);
    EXPECT_EQ(listener.OnRecordOccurError(), 1);
    EXPECT_EQ(slot, 7);
    EXPECT_STREQ(text, "avi");
}

TEST(CallBackManager, VisibleDecodeRefusals)
{
    CCallBackManager manager(5);
    int calls = 0;
    // Video and audio both arrive at this one callback, and the lambda captures nothing, so it can
    // serve as a plain function pointer. The counter travels as the user pointer.
    manager.SetVisibleDecodeCallBack([](long, FRAME_DECODE_INFO*, FRAME_INFO_EX*, void* user) { ++*static_cast<int*>(user); },
                                     &calls);
    unsigned char plane[64] = {};
    DEC_OUTPUT_PARAM picture{};
    // One buffer stands behind all three planes. At 4 by 4 the picture stays well inside its 64
    // bytes.
    picture.pY = picture.pU = picture.pV = plane;
    picture.nYWidth = 0;
    picture.nYHeight = 4;
    __SF_FRAME_INFO video = VideoFrame(SF_FRAME_SUB_TYPE_I, 1);
    EXPECT_EQ(manager.OnDisplayVideoCallBack(&video, &picture, nullptr, 0), 0);
    // The size is valid from here on, so the next refusals can only come from a frame type that
    // does not fit the call: audio given as video, then video given as audio.
    picture.nYWidth = 4;
    __SF_FRAME_INFO audio{};
    audio.nFrameType = SF_FRAME_TYPE_AUDIO;
    EXPECT_EQ(manager.OnDisplayVideoCallBack(&audio, &picture, nullptr, 0), 0);
    __SF_AUDIO_DECODE block{};
    EXPECT_EQ(manager.OnDisplayAudioCallBack(&video, &block), 0);
    // Counted before the two good calls, so it shows that none of the refusals reached the
    // callback. The total of 2 at the end is one picture and one audio block.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(manager.OnDisplayVideoCallBack(&video, &picture, nullptr, 0), 1);
    EXPECT_EQ(manager.OnDisplayAudioCallBack(&audio, &block), 1);
    EXPECT_EQ(calls, 2);
    // A data frame of sub-type 7 without drawer is not parsed.
    __SF_FRAME_INFO data{};
    data.nFrameType = SF_FRAME_TYPE_DATA;
    data.nFrameSubType = SF_DATA_IVS_TRACK;
    EXPECT_EQ(manager.OnDataCallBackFunc(&data), 1);
}

TEST(CallBackManager, DirectoriesAndFreeSpace)
{
    talvo::test::TempDir dir("cbm-dirs");
    const std::string path = dir.file("one/two/picture.jpg");
    // The whole file path is passed. Everything up to the last slash becomes folders, and the last
    // part is left for the file to be written.
    EXPECT_TRUE(CDirectoryHelper::CreateAllDirectory(path.c_str()));
    struct stat st {};
    EXPECT_EQ(stat(dir.file("one/two").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(stat(path.c_str(), &st), 0) << "the file name is not made a folder";
    // A path of 1024 characters is refused instead of being cut short.
    EXPECT_FALSE(CDirectoryHelper::CreateAllDirectory(std::string(1024, 'a').c_str()));
    // Asking for 0 bytes succeeds even where the folder does not exist, while the largest 64-bit
    // number is more than a disk can offer.
    EXPECT_TRUE(CDirectoryHelper::IsDiskFreeSpaceEnough("/nonexistent/folder/x", 0));
    EXPECT_FALSE(CDirectoryHelper::IsDiskFreeSpaceEnough(path.c_str(), ~0ull));
}

// A drawer that was never opened refuses input and drawing with 0, even when handed null pointers,
// and closing it is allowed.
TEST(IvsDrawer, ClosedDrawerDoesNothing)
{
    CIvsDrawer drawer(5);
    char data[4] = {};
    EXPECT_EQ(drawer.InputIVSInfo(data, SF_IVS_KIND_TRACK, 4, 1, nullptr), 0);
    EXPECT_EQ(drawer.DrawIvs(nullptr), 0);
    drawer.Close();
    EXPECT_FALSE(drawer.IsOpen());
}

}  // namespace

namespace {

using namespace Talvo::Play;

// A reference frame of the play method filled with a pattern, as a decoder
// would leave a picture in it.
DEC_OUTPUT_PARAM DecodedInto(DEC_REF_FRAME* ref, int width, int height, unsigned seed)
{
    DEC_OUTPUT_PARAM p{};
    // The picture borrows the reference frame's planes and owns no memory, so it is valid only as
    // long as that frame is.
    p.pY = ref->pY;
    p.pU = ref->pU;
    p.pV = ref->pV;
    p.nYStride = ref->nYStride;
    p.nUStride = ref->nUStride;
    p.nVStride = ref->nVStride;
    p.nYWidth = width;
    p.nUWidth = p.nVWidth = width / 2;
    p.nYHeight = height;
    p.nUHeight = p.nVHeight = height / 2;
    p.nIsUseful = 1;
    p.nIndex = ref->nIndex;
    uint32_t x = seed;
    for (int plane = 0; plane < 3; ++plane) {
        unsigned char* base = plane == 0 ? p.pY : plane == 1 ? p.pU : p.pV;
        const int stride = plane == 0 ? p.nYStride : p.nUStride;
        for (int y = 0; y < (plane == 0 ? height : height / 2); ++y)
            for (int c = 0; c < (plane == 0 ? width : width / 2); ++c) {
                // A linear congruential step, which wraps in 32 bits by design. The state runs on
                // through all three planes, so the same seed always gives the same picture. The
                // byte is taken from bits 16 to 23 because the low bits of such a generator repeat
                // quickly.
                x = x * 1103515245u + 12345u;
                base[static_cast<ptrdiff_t>(y) * stride + c] = static_cast<unsigned char>(x >> 16);
            }
    }
    return p;
}

// Play comes first, then the resolution for the reference frames, then a frame from that pool to
// act as decoded output. The same raw picture goes through ProcessYuvData twice, with only
// nInterlace differing.
TEST(PlayGraphPictures, InterlacedD1IsWovenProgressivePassesThrough)
{
    CPlayGraph graph(307);
    ASSERT_EQ(graph.Play(nullptr), 1);
    ASSERT_EQ(graph.PlayMethod().ResetRefResolution(704, 576), 1);
    DEC_REF_FRAME* ref = graph.PlayMethod().GetRefFrame(nullptr);
    ASSERT_NE(ref, nullptr);
    DEC_OUTPUT_PARAM raw = DecodedInto(ref, 704, 576, 5);
    unsigned char payload[8] = {};
    DEC_INPUT_PARAM input{};
    input.pRefFrame = ref;
    input.pData = payload;
    input.nLength = sizeof payload;

    __SF_FRAME_INFO progressive = VideoFrame(SF_FRAME_SUB_TYPE_I, 1);
    progressive.nStreamType = SF_STREAM_TYPE_CONTAINER;
    progressive.nInterlace = 2;
    DEC_OUTPUT_PARAM out{};
    // On success the answer is 0 here, unlike the 1 of most calls in these tests.
    ASSERT_EQ(graph.ProcessYuvData(sizeof payload, &progressive, &input, &raw, &out), 0);
    EXPECT_EQ(out.pY, raw.pY) << "no copy on the usual path";
    EXPECT_EQ(out.pV, raw.pV);

    // The two fields lie one above the other; the result is woven into a
    // fresh picture exactly as the post-processing weave does.
    __SF_FRAME_INFO interlaced = progressive;
    interlaced.nInterlace = 0;
    ASSERT_EQ(graph.ProcessYuvData(sizeof payload, &interlaced, &input, &raw, &out), 0);
    EXPECT_NE(out.pY, raw.pY);
    // The result has the full height again, two fields of 288 rows each, and not the height of one
    // field.
    EXPECT_EQ(out.nYHeight, 576);
    std::vector<unsigned char> y(704 * 576), u(352 * 288), v(352 * 288);
    POSTPROCESS_Picture top{{raw.pY, raw.pU, raw.pV}, 704, 288, {raw.nYStride, raw.nUStride, raw.nVStride}};
    POSTPROCESS_Picture bottom = top;
    // The second field starts halfway down each plane: 288 rows into the luma, and 144 into the
    // chroma planes, which have half as many rows.
    bottom.plane[0] += static_cast<ptrdiff_t>(raw.nYStride) * 288;
    bottom.plane[1] += static_cast<ptrdiff_t>(raw.nUStride) * 144;
    bottom.plane[2] += static_cast<ptrdiff_t>(raw.nVStride) * 144;
    POSTPROCESS_Picture woven{{y.data(), u.data(), v.data()}, 704, 576, {704, 352, 352}};
    ASSERT_EQ(POSTPROCESS_deInterlace(&top, &bottom, &woven, nullptr, 4, 0, 0), 0);
    // Compared row by row because the graph's picture has its own stride, while the expected one
    // is packed at 704 and 352 bytes a row.
    for (int row = 0; row < 576; ++row)
        ASSERT_EQ(0, std::memcmp(out.pY + static_cast<ptrdiff_t>(row) * out.nYStride, y.data() + row * 704, 704))
            << "row " << row;
    for (int row = 0; row < 288; ++row)
        ASSERT_EQ(0, std::memcmp(out.pV + static_cast<ptrdiff_t>(row) * out.nVStride, v.data() + row * 352, 352))
            << "chroma row " << row;
    graph.Stop();
}

}  // namespace

namespace {

// The stream's own header switches the dehaze algorithm on and off: ProcessYuvData reads the mode
// from each frame and starts or stops the algorithm to match.
TEST(PlayGraphPictures, DehazeFollowsTheStream)
{
    CPlayGraph graph(308);
    ASSERT_EQ(graph.Play(nullptr), 1);
    ASSERT_EQ(graph.PlayMethod().ResetRefResolution(64, 32), 1);
    DEC_REF_FRAME* ref = graph.PlayMethod().GetRefFrame(nullptr);
    ASSERT_NE(ref, nullptr);
    DEC_OUTPUT_PARAM raw = DecodedInto(ref, 64, 32, 9);
    unsigned char payload[4] = {};
    DEC_INPUT_PARAM input{};
    input.pRefFrame = ref;
    input.pData = payload;
    input.nLength = sizeof payload;
    __SF_FRAME_INFO f = VideoFrame(SF_FRAME_SUB_TYPE_I, 1, 64, 32);
    f.nInterlace = 2;
    f.nDehazePresent = 1;
    DEC_OUTPUT_PARAM out{};
    // The order counts. Mode 0 starts it, so that mode 2 has something to stop, and mode 1 starts
    // it again and leaves it running for the check after the loop.
    for (auto [mode, started] : {std::pair{0, 1}, {2, 0}, {1, 1}}) {
        f.nDehazeMode = static_cast<uint8_t>(mode);
        ASSERT_EQ(graph.ProcessYuvData(sizeof payload, &f, &input, &raw, &out), 0);
        EXPECT_EQ(graph.Algorithms().IsStart(SF_ALGORITHM_DEHAZE), started) << "mode " << mode;
    }
    // Shown through the chain: the stand-in dehaze inverts the picture.
    DEC_OUTPUT_PARAM shown{};
    ASSERT_EQ(ProcessVideoAlgorithm(graph.Algorithms(), &raw, &shown), 1);
    // No byte equals 255 minus itself, so this also shows that the result lies in other memory and
    // the raw picture was not overwritten.
    EXPECT_EQ(shown.pY[0], 255 - raw.pY[0]);
    graph.Stop();
}

}  // namespace

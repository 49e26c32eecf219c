// Sliced pictures: columns encoded apart by libx264, packed into container
// frames with a slice tag by our packager, cut by the stream parser and
// decoded on parallel workers; the joined picture equals ffmpeg's
// horizontal stack of the columns. Slice tables and joins that do not add
// up are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "media/streampackage/StreamPackage.h"
#include "play/media/tests/MediaFixtures.h"

namespace pmtest {
namespace {

// Columns of one testsrc2 picture, each its own H.264 stream.
struct Columns {
    // Left to right, one file per column. It is either complete or empty, and empty means that a
    // fixture could not be made.
    std::vector<std::string> paths;
    int columnWidth = 0;
    int height = 0;
};

// Every column is cropped from the same full-width source, so the columns side by side make up one
// picture. With 3 columns of 640 the source is 1920 wide and the crops start at 0, 640 and 1280.
// The file name holds only the stem and the index, so a caller with another size, length or x264
// option needs another stem.
Columns makeColumns(const std::string& stem, int columns, int columnWidth, int height, int frames,
                    const std::string& x264)
{
    Columns c;
    c.columnWidth = columnWidth;
    c.height = height;
    for (int i = 0; i < columns; ++i) {
        const std::string name = stem + "_" + std::to_string(i) + ".h264";
        const std::string args = "-f lavfi -i testsrc2=size=" + std::to_string(columns * columnWidth) + "x" +
                                 std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                                 " -vf crop=" + std::to_string(columnWidth) + ":" + std::to_string(height) + ":" +
                                 std::to_string(i * columnWidth) + ":0 -c:v libx264 -preset ultrafast " + x264 +
                                 " -pix_fmt yuv420p -f h264";
        const std::string path = talvo::test::mediaFixture(name, args);
        // One missing column drops them all, so a partial set never reaches the packer and
        // REQUIRE_COLUMNS has to look at paths alone.
        if (path.empty()) {
            return {};
        }
        c.paths.push_back(path);
    }
    return c;
}

// hstack places its inputs in the order of the -i options, so the order of paths decides which
// column lands where. The result has one checksum per stacked picture.
std::vector<std::string> stackedMd5(const Columns& c)
{
    std::string inputs;
    for (const auto& p : c.paths) {
        inputs += "-i '" + p + "' ";
    }
    return ffmpegFrameMd5(inputs + "-filter_complex hstack=inputs=" + std::to_string(c.paths.size()));
}

// Appends the low n bytes of v, lowest first, and drops the rest: 640 (0x0280) with n = 2 gives
// 0x80, 0x02.
void putLE(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// Appends instead of assigning, so a frame that the packer hands out in several pieces still
// arrives whole in the sink.
void collect(SGOutputData* out, void* user)
{
    auto* bytes = static_cast<Bytes*>(user);
    bytes->insert(bytes->end(), out->data, out->data + out->length);
}

// One container frame per picture: the columns' access units back to back,
// with a slice tag whose table gives each column's place and offset.
Bytes packSliced(const Columns& c, int frameWidth, int frameHeight)
{
    // Indexed as units[column][picture]. The loop below takes its length from column 0, so there
    // must be at least one column, and each must have as many access units as the first.
    std::vector<std::vector<Bytes>> units;
    for (const auto& p : c.paths) {
        units.push_back(splitPackets(p, AV_CODEC_ID_H264));
    }
    Bytes stream;
    Bytes sink;
    SGCreateParam param{};
    param.size = sizeof(param);
    param.user = &sink;
    param.output = &collect;
    SG_HANDLE packer = SG_CreateHandle(SG_PACKET_DAV, &param);
    SG_CreateHeader(packer);
    const size_t columns = units.size();
    for (size_t n = 0; n < units[0].size(); ++n) {
        Bytes payload;
        Bytes table;
        for (size_t i = 0; i < columns; ++i) {
            // One 16-byte entry: left, top, right and bottom edge in 2 bytes each, the 4-byte
            // offset of the column's data, then 4 zero bytes. Column 1 of three 640x1080 columns
            // gets 640, 0, 1280, 1080.
            putLE(table, i * static_cast<size_t>(c.columnWidth), 2);
            putLE(table, 0, 2);
            putLE(table, (i + 1) * static_cast<size_t>(c.columnWidth), 2);
            putLE(table, static_cast<uint64_t>(c.height), 2);
            // The payload's size before this column is appended is the column's offset, so this
            // has to come before the insert below.
            putLE(table, payload.size(), 4);
            putLE(table, 0, 4);
            payload.insert(payload.end(), units[i][n].begin(), units[i][n].end());
        }
        SGFrameInfo f{};
        f.size = sizeof(f);
        f.data = payload.data();
        f.length = static_cast<uint32_t>(payload.size());
        f.frame_type = SG_FRAME_VIDEO;
        f.sub_type = n == 0 ? 0 : 1;
        f.encode_type = SG_ENC_H264;
        // 25 pictures a second are 40 ms apart.
        f.timestamp = static_cast<uint32_t>(n * 40);
        // The picture size comes from the caller and not from the columns, so that a test can
        // declare a size the slices do not add up to.
        f.width = static_cast<uint32_t>(frameWidth);
        f.height = static_cast<uint32_t>(frameHeight);
        f.frame_rate = 25;
        f.split_flag = 1;
        f.split_dim1 = static_cast<uint32_t>(columns);
        f.split_dim2 = 1;
        // Only the two split counts tell how many entries the table has; no length is set here.
        // The table and the payload are locals of this round and must stay alive until
        // SG_InputFrame returns.
        f.split_data = table.data();
        // Emptied before each frame, so the stream gets every frame's bytes once. This also drops
        // whatever the calls before the loop put there.
        sink.clear();
        SG_InputFrame(packer, &f);
        stream.insert(stream.end(), sink.begin(), sink.end());
    }
    SG_DestroyHandle(packer);
    return stream;
}

// The play graph's part: receives joined pictures.
class Owner : public IMultiVideoDecode {
public:
    int OnMultiVideoDecodeFinished(__SF_PLAY_DIRECTION, __SF_AVINDEX_INFO*, DEC_OUTPUT_PARAM* picture) override
    {
        // The checksum is taken during the callback, while the picture is valid. The struct copy
        // kept in last is read later only for its sizes.
        md5s.push_back(pictureMd5(*picture));
        last = *picture;
        return 1;
    }
    std::vector<std::string> md5s;
    DEC_OUTPUT_PARAM last{};
};

// Parses a container stream and runs every video frame through a
// multi-decoder into frames of a target pool; frames may be edited first.
class SlicedPlayer : public ISFParserCallback {
public:
    // The decoder keeps a pointer to owner, which is why owner is declared before it: members are
    // built in that order and destroyed in reverse. The pool size is given apart from the picture
    // size, so a test can offer a target that is too small.
    SlicedPlayer(int poolWidth, int poolHeight) : decoder(&owner)
    {
        pool.Create(4);
        pool.Reset(poolWidth, poolHeight);
    }

    // Feeds the whole stream in one call, and frames come back through onOutputFrame. The tests
    // read the results without a lock as soon as this returns, so they count on the callbacks
    // being finished by the end of Close.
    void play(Bytes& stream)
    {
        CSFStreamParser parser;
        parser.Open(SF_PLAY_FORWARD, this, 0);
        parser.InputData(SF_PLAY_FORWARD, stream.data(), static_cast<unsigned>(stream.size()));
        parser.Close();
    }

    int onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) override
    {
        // The graph passes on only sound video frames (the parser marks the
        // junction of two streams with an empty one).
        if (frame->nFrameType != SF_FRAME_TYPE_VIDEO || frame->nFrameError != 0 || frame->nFrameBodyLength == 0) {
            return 0;
        }
        __SF_AVINDEX_INFO index{};
        index.frame = *frame;
        // The edit works on a copy of the frame's description, numbered from 0 over the frames
        // that passed the check above. The copy's pointers still lead to the parser's memory, so
        // an edit that alters the payload must bring its own buffer.
        if (edit) {
            edit(index.frame, frameCount);
        }
        ++frameCount;
        IsMultiDecode(&index.frame) ? ++sliced : 0;
        DEC_REF_FRAME* target = pool.GetRefFrame(nullptr);
        // -100 marks a pool with no frame to give, to keep it apart from the 0 and 1 the tests
        // expect of Decode.
        results.push_back(target == nullptr ? -100 : decoder.Decode(direction, &index, target));
        // Sampled after every frame, so a restart of the workers can be pinned to the frame that
        // caused it.
        workers.push_back(decoder.GetRunningWorkers());
        return 0;
    }
    int onOutputData(unsigned char*, unsigned int, int) override { return 0; }

    Owner owner;
    CMultiDecode decoder;
    CRefFramePool pool;
    std::function<void(__SF_FRAME_INFO&, int)> edit;
    std::vector<int> results;
    std::vector<size_t> workers;
    int frameCount = 0;
    int sliced = 0;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself.
#define REQUIRE_COLUMNS(c)                                      \
    if ((c).paths.empty()) {                                    \
        GTEST_SKIP() << "ffmpeg with libx264 is needed";        \
    }

TEST(MultiDecode, ThreeColumnsOf1080pJoinAsFfmpegStacksThem)
{
    // No B-frames, so pictures leave the decoder in the order they went in. A key frame every 3
    // pictures leaves the others referring to earlier pictures of their own column, so each column
    // needs a decoder that lasts from frame to frame.
    const Columns c = makeColumns("pm_slice_1080p", 3, 640, 1080, 6, "-bf 0 -g 3");
    REQUIRE_COLUMNS(c);
    const std::vector<std::string> expected = stackedMd5(c);
    ASSERT_EQ(expected.size(), 6u);
    Bytes stream = packSliced(c, 1920, 1080);
    SlicedPlayer player(1920, 1080);
    player.play(stream);
    EXPECT_EQ(player.sliced, 6);
    EXPECT_EQ(player.results, std::vector<int>(6, 1));
    EXPECT_EQ(player.owner.md5s, expected);
    EXPECT_EQ(player.workers, std::vector<size_t>(6, 3));
    const DEC_OUTPUT_PARAM& p = player.owner.last;
    EXPECT_EQ(p.nYWidth, 1920);
    EXPECT_EQ(p.nYStride, 1920);
    EXPECT_EQ(p.nUStride, 960);
    EXPECT_EQ(p.nUWidth, 960);
    // H.264 codes whole 16-row macroblocks, so a 1080-row column is stored as 1088 rows. The
    // joined picture must have only the visible ones.
    EXPECT_EQ(p.nYHeight, 1080);
    EXPECT_EQ(p.nUHeight, 540);
    EXPECT_EQ(p.nIsUseful, 1);
}

TEST(MultiDecode, ALayoutChangeRestartsTheWorkers)
{
    // 3 x 160 and 2 x 240 are both 480 wide, so only the division into columns changes between the
    // two streams, not the picture size.
    const Columns three = makeColumns("pm_slice_3x160", 3, 160, 120, 3, "-bf 0");
    const Columns two = makeColumns("pm_slice_2x240", 2, 240, 120, 3, "-bf 0");
    REQUIRE_COLUMNS(three);
    REQUIRE_COLUMNS(two);
    Bytes stream = packSliced(three, 480, 120);
    const Bytes second = packSliced(two, 480, 120);
    stream.insert(stream.end(), second.begin(), second.end());
    SlicedPlayer player(480, 120);
    player.play(stream);
    EXPECT_EQ(player.results, std::vector<int>(6, 1));
    // The new worker count has to be in place with the first frame of the second layout, and that
    // frame must be joined too.
    EXPECT_EQ(player.workers, (std::vector<size_t>{3, 3, 3, 2, 2, 2}));
    std::vector<std::string> expected = stackedMd5(three);
    const std::vector<std::string> expectedTwo = stackedMd5(two);
    expected.insert(expected.end(), expectedTwo.begin(), expectedTwo.end());
    EXPECT_EQ(player.owner.md5s, expected);
    player.decoder.Stop();
    EXPECT_EQ(player.decoder.GetRunningWorkers(), 0u);
}

// A frame with a broken slice fails alone: the next frame is joined from
// its own slices only (ready flags of the failed frame do not count).
TEST(MultiDecode, AFailedFrameLeavesNothingForTheNext)
{
    // Every picture is a key frame, so the picture after a broken one decodes without referring to
    // it. With longer groups the damage would spread to later frames.
    const Columns c = makeColumns("pm_slice_intra_3x160", 3, 160, 120, 8, "-bf 0 -g 1");
    REQUIRE_COLUMNS(c);
    const std::vector<std::string> expected = stackedMd5(c);
    Bytes stream = packSliced(c, 480, 120);
    SlicedPlayer player(480, 120);
    // Frames 2 and 5: the middle slice's data is garbage (the decoder sees
    // no picture and fails).
    std::vector<Bytes> broken;
    player.edit = [&broken](__SF_FRAME_INFO& f, int n) {
        if (n != 2 && n != 5) {
            return;
        }
        // The payload belongs to the parser, so the damage is done to a copy. Offsets in the table
        // stay valid because the copy has the same length and layout.
        Bytes copy(f.pContent, f.pContent + f.nFrameBodyLength);
        const unsigned char* table = f.pHeader + f.nSliceTableOffset;
        uint32_t at = 0;
        uint32_t end = 0;
        // Byte 8 of an entry holds its data offset. The middle slice runs from the offset in entry
        // 1 up to the offset in entry 2.
        std::memcpy(&at, table + kSliceEntrySize + 8, 4);
        std::memcpy(&end, table + 2 * kSliceEntrySize + 8, 4);
        // A run of 0x5A holds no 00 00 01 start code, so the decoder finds no NAL unit in this
        // slice.
        std::memset(copy.data() + at, 0x5A, end - at);
        broken.push_back(copy);
        f.pContent = broken.back().data();
    };
    // Room for both copies up front, so the vector does not reallocate while a frame points into
    // one of them.
    broken.reserve(2);
    player.play(stream);
    ASSERT_EQ(player.results.size(), 8u);
    std::vector<std::string> want;
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(player.results[static_cast<size_t>(n)], n == 2 || n == 5 ? 0 : 1) << n;
        // The owner gets nothing for a failed frame, so the expected list is that of pictures 0,
        // 1, 3, 4, 6 and 7.
        if (n != 2 && n != 5) {
            want.push_back(expected[static_cast<size_t>(n)]);
        }
    }
    EXPECT_EQ(player.owner.md5s, want);
}

// Slices that do not make up the picture, or a target that cannot hold it.
TEST(MultiDecode, JoinsThatDoNotAddUpAreRefused)
{
    const Columns c = makeColumns("pm_slice_3x160", 3, 160, 120, 3, "-bf 0");
    REQUIRE_COLUMNS(c);
    // The first two cases have a target larger than the picture, so its size cannot be the cause
    // of the refusal. The third declares the right picture size but offers a target only one
    // column wide.
    struct {
        const char* what;
        int frameWidth, frameHeight, poolWidth, poolHeight;
    } const cases[] = {
        {"widths add up to 480, not 500", 500, 120, 640, 240},
        {"slices are 120 high, not 100", 480, 100, 640, 240},
        {"target frame of 160x120", 480, 120, 160, 120},
    };
    for (const auto& k : cases) {
        Bytes stream = packSliced(c, k.frameWidth, k.frameHeight);
        SlicedPlayer player(k.poolWidth, k.poolHeight);
        player.play(stream);
        EXPECT_EQ(player.results, std::vector<int>(3, 0)) << k.what;
        EXPECT_TRUE(player.owner.md5s.empty()) << k.what;
    }
}

// Slice tables are checked before anything is decoded.
TEST(MultiDecode, ParseChecksTheTable)
{
    // A frame: 24 bytes of header, a 3-entry table at offset 24, then a
    // payload of 300 bytes.
    Bytes frame(24 + 3 * kSliceEntrySize + 300, 0);
    // Writes an entry in place with top 0 and leaves its last 4 bytes zero. The offset is signed
    // so that a case can store a negative one.
    auto entry = [&frame](int i, int left, int right, int height, int32_t offset) {
        unsigned char* e = frame.data() + 24 + i * kSliceEntrySize;
        const uint16_t v[4] = {static_cast<uint16_t>(left), 0, static_cast<uint16_t>(right),
                               static_cast<uint16_t>(height)};
        std::memcpy(e, v, sizeof v);
        std::memcpy(e + 8, &offset, 4);
    };
    // Rewrites all three entries on every call, which undoes what the case before changed in the
    // shared buffer. The slices then take payload bytes 0 to 99, 100 to 249 and 250 to 299.
    auto base = [&]() {
        entry(0, 0, 160, 120, 0);
        entry(1, 160, 320, 120, 100);
        entry(2, 320, 480, 120, 250);
        __SF_FRAME_INFO f{};
        f.pHeader = frame.data();
        f.nFrameLength = static_cast<uint32_t>(frame.size());
        f.pContent = frame.data() + 24 + 3 * kSliceEntrySize;
        f.nFrameBodyLength = 300;
        f.nSliceRows = 1;
        f.nSliceColumns = 3;
        f.nSliceTableOffset = 24;
        f.nSliceTableLength = 3 * kSliceEntrySize;
        f.nEncodeType = VIDEO_CODEC_H264;
        return f;
    };
    Owner owner;
    CMultiDecode decoder(&owner);
    __SF_FRAME_INFO f = base();
    // The unchanged frame is accepted, so each refusal below is due to that case's change.
    EXPECT_TRUE(decoder.Parse(&f));

    struct Case {
        const char* what;
        std::function<void(__SF_FRAME_INFO&)> change;
    };
    // Cases that take x change only the frame's description; the others overwrite an entry in the
    // shared buffer. The whole frame is 24 + 48 + 300 = 372 bytes and its table ends at 72, so a
    // length of 60 cuts into the table and an offset of 400 lies outside. For two rows and nine
    // columns the table length is adjusted (6 x 16 = 96, 9 x 16 = 144), so it agrees with the
    // counts.
    const Case cases[] = {
        {"table of 32 bytes for 3 slices", [](__SF_FRAME_INFO& x) { x.nSliceTableLength = 32; }},
        {"two rows", [](__SF_FRAME_INFO& x) { x.nSliceRows = 2; x.nSliceTableLength = 96; }},
        {"nine columns", [](__SF_FRAME_INFO& x) { x.nSliceColumns = 9; x.nSliceTableLength = 144; }},
        {"no slices", [](__SF_FRAME_INFO& x) { x.nSliceColumns = 0; x.nSliceTableLength = 0; }},
        {"table past the frame's end", [](__SF_FRAME_INFO& x) { x.nFrameLength = 60; }},
        {"table offset past the end", [](__SF_FRAME_INFO& x) { x.nSliceTableOffset = 400; }},
        {"offsets not rising", [&](__SF_FRAME_INFO&) { entry(2, 320, 480, 120, 100); }},
        {"first offset negative", [&](__SF_FRAME_INFO&) { entry(0, 0, 160, 120, -8); }},
        {"offset at the payload's end", [&](__SF_FRAME_INFO&) { entry(2, 320, 480, 120, 300); }},
        {"width 0", [&](__SF_FRAME_INFO&) { entry(1, 160, 160, 120, 100); }},
        {"right before left", [&](__SF_FRAME_INFO&) { entry(1, 320, 160, 120, 100); }},
        {"height 0", [&](__SF_FRAME_INFO&) { entry(0, 0, 160, 0, 0); }},
        {"no payload", [](__SF_FRAME_INFO& x) { x.pContent = nullptr; }},
    };
    for (const Case& c : cases) {
        // The base must be built before the change, or it would overwrite the edited entry.
        __SF_FRAME_INFO g = base();
        c.change(g);
        EXPECT_FALSE(decoder.Parse(&g)) << c.what;
        __SF_AVINDEX_INFO index{};
        index.frame = g;
        CRefFramePool pool;
        pool.Create(1);
        // The target fits the 480x120 picture, so Decode's 0 cannot come from the target's size.
        pool.Reset(480, 120);
        EXPECT_EQ(decoder.Decode(SF_PLAY_FORWARD, &index, pool.GetRefFrame(nullptr)), 0) << c.what;
    }
    // Neither the accepted Parse nor any of the refused Decode calls has started a worker.
    EXPECT_EQ(decoder.GetRunningWorkers(), 0u);
    EXPECT_TRUE(owner.md5s.empty());
}

}  // namespace
}  // namespace pmtest

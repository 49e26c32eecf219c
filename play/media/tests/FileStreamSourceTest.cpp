// The file stream source with a recording sink in place of the play graph:
// reading through the index (bytes, marks, the end record), seeking by time
// and turning round, streaming a file that has no index with a seek by byte
// position, a pure audio file timed against sox, the events it passes on, and
// a frame read before a seek that a play method then drops.
#include <gtest/gtest.h>

#include <climits>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "play/core/tests/FileFixtures.h"
#include "play/media/PlayMethod.h"
#include "play/media/graph/FileStreamSource.h"
#include "play/media/tests/MediaFixtures.h"

using namespace Talvo::Play;

namespace {

struct Got {
    int index;      // video frame index, -1 when streamed
    int mark;
    int type;
    uint64_t pos;
    bool bytesMatch;
    uint32_t seq;
    uint32_t error;
    uint32_t body = 0;  // payload bytes
    std::string payload = {};
    bool sound() const { return type == SF_FRAME_TYPE_VIDEO && error == 0; }
};

// Records what the source hands on, checking each frame's bytes against the
// file.
struct Sink : ISFDataCallback, ISFFileSourceListener {
    std::mutex lock;
    pctest::Bytes file;
    std::vector<Got> frames;
    std::vector<__SF_AVINDEX_INFO> ends;
    std::vector<float> progress;
    int indexFinished = -1;
    int seeks = 0;
    unsigned start = 0, end = 0;
    const unsigned char* lastData = nullptr;
    unsigned lastLength = 0;
    // Holds the read thread in onFileFrame while holdIf(frames) is true, and
    // the index thread in OnFileTime while holdTime is set.
    using Hold = std::function<bool(const std::vector<Got>&)>;
    std::condition_variable released;
    Hold holdIf;
    bool holdTime = false;
    bool holding = false;

    void hold(Hold frameHold, bool time)
    {
        std::lock_guard<std::mutex> g(lock);
        holdIf = std::move(frameHold);
        holdTime = time;
        released.notify_all();
    }
    int onFileFrame(__SF_PLAY_DIRECTION, __SF_AVINDEX_INFO* e, int mark) override
    {
        std::unique_lock<std::mutex> g(lock);
        bool match = true;
        if (e->nVideoFrameIndex >= 0) {  // read through the index: its bytes lie at its place
            match = e->frame.pHeader == lastData && e->frame.nFrameLength == lastLength &&
                    e->nFilePos + e->frame.nFrameLength <= file.size() &&
                    std::memcmp(e->frame.pHeader, file.data() + e->nFilePos, e->frame.nFrameLength) == 0;
        }
        frames.push_back({int(e->nVideoFrameIndex), mark, int(e->frame.nFrameType), uint64_t(e->nFilePos), match,
                          uint32_t(e->frame.nFrameSeq), uint32_t(e->frame.nFrameError),
                          uint32_t(e->frame.nFrameBodyLength), {}});
        if (e->frame.pContent != nullptr)
            frames.back().payload.assign(reinterpret_cast<const char*>(e->frame.pContent), e->frame.nFrameBodyLength);
        holding = holdIf && holdIf(frames);
        released.wait(g, [&] { return !holdIf || !holdIf(frames); });
        holding = false;
        return 0;
    }
    int onFileData(unsigned char* data, unsigned int length) override
    {
        std::lock_guard<std::mutex> g(lock);
        lastData = data;
        lastLength = length;
        return 0;
    }
    int onFinished(__SF_PLAY_DIRECTION, __SF_AVINDEX_INFO* e) override
    {
        std::lock_guard<std::mutex> g(lock);
        ends.push_back(*e);
        return 1;
    }
    int OnIndexFinished(int indexed, int) override
    {
        std::lock_guard<std::mutex> g(lock);
        indexFinished = indexed;
        return 0;
    }
    int OnFileTime(unsigned s, unsigned e) override
    {
        std::unique_lock<std::mutex> g(lock);
        start = s;
        end = e;
        released.wait(g, [&] { return !holdTime; });
        return 0;
    }
    int OnIndexInfo(__SF_AVINDEX_INFO*, int) override { return 0; }
    int OnFileSeek() override
    {
        std::lock_guard<std::mutex> g(lock);
        ++seeks;
        return 0;
    }
    int OnFileIndexProgress(float f) override
    {
        std::unique_lock<std::mutex> g(lock);
        progress.push_back(f);
        // The index holds here from holdProgressAt on, until that is raised.
        indexHeld = f >= holdProgressAt;
        released.wait(g, [&] { return f < holdProgressAt; });
        indexHeld = false;
        return 0;
    }
    float holdProgressAt = 2.0f;  // never
    bool indexHeld = false;
    // Holds the index thread where the index's reader is made, before it is
    // handed back, while holdReader is set.
    bool holdReader = false;
    bool readerHeld = false;
    void readerMade()
    {
        std::unique_lock<std::mutex> g(lock);
        readerHeld = holdReader;
        released.wait(g, [&] { return !holdReader; });
        readerHeld = false;
    }
    void releaseReader()
    {
        std::lock_guard<std::mutex> g(lock);
        holdReader = false;
        released.notify_all();
    }
    void holdIndexFrom(float at)
    {
        std::lock_guard<std::mutex> g(lock);
        holdProgressAt = at;
        released.notify_all();
    }

    template <class F>
    bool until(F f)
    {
        return talvo::test::waitFor([&] {
            std::lock_guard<std::mutex> g(lock);
            return f();
        });
    }
    std::vector<Got> take()
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Got> out;
        out.swap(frames);
        return out;
    }
};

struct OneFileStreamSourceHour {
    pctest::Bytes bytes;
    talvo::test::TempDir dir{"fsrc"};
    std::string path;
    OneFileStreamSourceHour()
    {
        bytes = pctest::datedContainer(pctest::oneHourDate);
        path = dir.file("hour.dav");
        talvo::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    }
};

// Prepares the source on path and waits for the index.
bool prepareIndexed(CFileStreamSource& source, Sink& sink, const std::string& path)
{
    source.SetFileSourceListener(&sink);
    if (source.SetSourcePath(path.c_str()) != 1 || source.PrepareStream(&sink) != 1) return false;
    return sink.until([&] { return sink.indexFinished >= 0; }) && source.IsIndexDone();
}

// The one-hour file with a source and a sink over it.
class FileStreamSourceHour : public testing::Test {
protected:
    void SetUp() override
    {
        if (f.bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
        sink.file = f.bytes;
    }
    talvo::test::ScopedTimeZone utc{"UTC"};
    OneFileStreamSourceHour f;
    Sink sink;
    CFileStreamSource source;  // ends its threads before the sink goes
    void TearDown() override  // never leave a thread held
    {
        sink.hold(nullptr, false);
        sink.releaseReader();
    }
    void seekWhileIndexingThenThroughTheIndex(bool readerLate);
};

// The same, with the index's reader held back, once made, until reading
// through the index waits for it: the index is complete a moment before its
// reader is handed back (its maker's thread slow to wake on a busy machine).
class FileStreamSourceHourReaderLate : public FileStreamSourceHour {
protected:
    FileStreamSourceHourReaderLate()
    {
        sink.holdReader = true;
        source.SetReaderMadeHook([this] { sink.readerMade(); });
        source.SetReadPointHook([this](SFReadPoint point, int) {
            if (point == SFReadPoint::ReaderAwaited) sink.releaseReader();
        });
    }
};

}  // namespace

// Indexed before the start: every frame in order with its own bytes, marks 0,
// and one end record with the last video frame index and the total time.
TEST_F(FileStreamSourceHour, ReadsThroughTheIndexToOneEndRecord)
{
    ASSERT_TRUE(prepareIndexed(source, sink, f.path));
    EXPECT_EQ(sink.indexFinished, 1);
    EXPECT_EQ(sink.end - sink.start, 3600u);
    unsigned start = 0, end = 0;
    EXPECT_EQ(source.GetFileTime(start, end), 1);
    EXPECT_EQ(source.GetTotalFrames(), 100);
    EXPECT_EQ(source.GetTotalTimes(), 99u * 40u);
    long long size = 0;
    ASSERT_EQ(source.GetFileSize(&size), 1);
    EXPECT_EQ(size, (long long)f.bytes.size());

    ASSERT_EQ(source.Start(), 1);
    EXPECT_EQ(source.Start(), -1);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    EXPECT_EQ(source.Stop(), 0);
    EXPECT_EQ(source.Stop(), -1);
    const std::vector<Got> got = sink.take();
    ASSERT_EQ(got.size(), 100u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].index, int(i));
        EXPECT_EQ(got[i].mark, SF_MARK_ORDINARY);
        EXPECT_TRUE(got[i].bytesMatch) << i;
    }
    ASSERT_EQ(sink.ends.size(), 1u);  // reported once, although the thread kept polling
    EXPECT_EQ(uint64_t(sink.ends[0].nFilePos), uint64_t(f.bytes.size()));
    EXPECT_EQ(int(sink.ends[0].nVideoFrameIndex), 99);
    EXPECT_EQ(int(sink.ends[0].nPlayTime), 99 * 40);
}

// A frame whose bytes the file does not give at the first read is read
// again and handed on in its place; one it never gives is reported lost and
// the rest still come. The end comes once, after every frame.
TEST_F(FileStreamSourceHour, AFrameWhoseReadFailsIsReadAgainOrReportedLost)
{
    constexpr int kRefused = 40;  // the video frame whose reads fail
    struct Case {
        int failures;  // reads of it that fail
        bool lost;
    };
    const Case cases[] = {{1, false}, {int(kSFFetchTries) - 1, false}, {int(kSFFetchTries), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << " failed reads");
        Sink one;
        one.file = f.bytes;
        CFileStreamSource src;
        int failuresLeft = c.failures;
        src.SetFetchFailHook([&](const __SF_AVINDEX_INFO& e) {
            if (e.nVideoFrameIndex != kRefused || failuresLeft == 0) return false;
            --failuresLeft;
            return true;
        });
        ASSERT_TRUE(prepareIndexed(src, one, f.path));
        ASSERT_EQ(src.Start(), 1);
        size_t framesAtEnd = 0;
        ASSERT_TRUE(one.until([&] {
            framesAtEnd = one.frames.size();
            return !one.ends.empty();
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a few passes at the end
        src.Stop();
        const std::vector<Got> got = one.take();
        EXPECT_EQ(failuresLeft, 0);
        EXPECT_EQ(src.LostFrames(), c.lost ? 1 : 0);
        const size_t expected = c.lost ? 99u : 100u;
        EXPECT_EQ(framesAtEnd, expected) << "frames handed on before the end";
        ASSERT_EQ(got.size(), expected);
        for (size_t i = 0, index = 0; i < got.size(); ++i, ++index) {
            if (c.lost && index == size_t(kRefused)) ++index;
            EXPECT_EQ(got[i].index, int(index)) << i;
            EXPECT_TRUE(got[i].bytesMatch) << i;
        }
        EXPECT_EQ(one.ends.size(), 1u);
    }
}

// The read thread goes on polling after the end, through the index and
// while streaming: the end is still reported once.
TEST_F(FileStreamSourceHour, PollingOnAfterTheEndReportsOneEnd)
{
    ASSERT_TRUE(prepareIndexed(source, sink, f.path));
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // some 15 passes at the end
    EXPECT_EQ(sink.ends.size(), 1u);
    source.Stop();
}

namespace {

// 256 KiB of bytes no reader knows, the same for the same seed.
std::string noiseBytes(uint32_t state)
{
    std::string noise(256 * 1024, '\0');
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    return noise;
}

}  // namespace

// Files no reader knows, or without a byte: nothing is streamed and the index
// finds nothing, so the end comes (once) instead of a silent wait.
TEST(FileStreamSource, AFileWithNothingToReadEndsOnce)
{
    talvo::test::TempDir dir("fsnone");
    const std::string noise = noiseBytes(7);
    const std::pair<const char*, std::string> files[] = {{"noise.bin", noise}, {"five.bin", "12345"}, {"empty.bin", ""}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        talvo::test::writeFile(path, bytes);
        Sink sink;
        CFileStreamSource source;
        source.SetFileSourceListener(&sink);
        ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
        ASSERT_EQ(source.PrepareStream(&sink), 1);
        ASSERT_EQ(source.Start(), 1);
        ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source.Stop();
        EXPECT_EQ(sink.ends.size(), 1u);
        EXPECT_TRUE(sink.take().empty());
        EXPECT_EQ(source.GetTotalFrames(), -1);
    }
}

// A seek by time selects the key frame before the time: frames up to the
// sought one are marked 1, the sought one 2. Turning round reads backward
// from a frame, group by group; the same direction again is refused. The end
// is reported again after each repositioning.
TEST_F(FileStreamSourceHour, SeekByTimeMarksAndBackwardReading)
{
    ASSERT_TRUE(prepareIndexed(source, sink, f.path));
    ASSERT_EQ(source.SetPlayPos(0.4949f), 1);  // 1,959 ms: frame 49 of the group from 25
    EXPECT_EQ(sink.seeks, 1);
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    std::vector<Got> got = sink.take();
    ASSERT_EQ(got.size(), 100u - 25u);
    for (const Got& g : got) {
        const int expected = g.index < 49 ? SF_MARK_BEFORE_TARGET : g.index == 49 ? SF_MARK_TARGET : SF_MARK_ORDINARY;
        EXPECT_EQ(g.mark, expected) << g.index;
    }
    EXPECT_EQ(got.front().index, 25);

    EXPECT_EQ(source.SetPlayDirection(SF_PLAY_FORWARD, 10), -1);
    ASSERT_EQ(source.SetPlayDirection(SF_PLAY_BACKWARD, 60), 1);
    ASSERT_TRUE(sink.until([&] { return sink.ends.size() == 2; }));
    source.Stop();
    got = sink.take();
    ASSERT_FALSE(got.empty());
    // Group by group, each from its key frame: 50 to 60, 25 to 49, 0 to 24;
    // the first frame after turning round carries mark 2.
    std::vector<int> order;
    for (int from : {50, 25, 0})
        for (int i = from; i <= (from == 50 ? 60 : from + 24); ++i) order.push_back(i);
    ASSERT_EQ(got.size(), order.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].index, order[i]) << i;
        EXPECT_EQ(got[i].mark, i == 0 ? SF_MARK_TARGET : SF_MARK_ORDINARY) << i;
        EXPECT_TRUE(got[i].bytesMatch) << i;
    }
    // The backward end carries nothing.
    EXPECT_EQ(uint64_t(sink.ends[1].nFilePos), 0u);
    EXPECT_EQ(int(sink.ends[1].nVideoFrameIndex), 0);
}

namespace {

uint64_t fsGenerationFrozenUs() { return 1000000000ull; }

// Takes what the play method shows and counts it (the method may show
// queued frames whatever the clock says).
struct FsGenerationNoDisplay : IPlayMethod {
    std::atomic<int> shown{0};
    int OnPlayVideo(DEC_OUTPUT_PARAM*, __SF_FRAME_INFO*, int) override
    {
        ++shown;
        return 1;
    }
    int OnPlayLastVideo(DEC_OUTPUT_PARAM*, __SF_FRAME_INFO*, int) override { return 1; }
    int OnPlayAudio(__SF_AUDIO_DECODE*, __SF_FRAME_INFO*, int) override { return 1; }
    int OnPlayFinished(__SF_PLAY_DIRECTION) override { return 1; }
};

// The sink as the play graph is to the play method: a seek empties it, the
// sought frame empties it itself, and each frame past the ones before the
// target is handed over; what the play method makes of each is kept.
struct FsGenerationSink : Sink {
    CPlayMethod* method = nullptr;
    FsGenerationNoDisplay* display = nullptr;  // its count starts again at a seek
    std::vector<std::pair<int, int>> handed;  // video frame index, AddVideoFrame's result
    int onFileFrame(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* e, int mark) override
    {
        Sink::onFileFrame(direction, e, mark);
        if (mark == SF_MARK_TARGET) method->ClearOwnFrame();
        if (mark == SF_MARK_BEFORE_TARGET || e->frame.nFrameType != SF_FRAME_TYPE_VIDEO) return 0;
        const int result = method->AddVideoFrame(direction, nullptr, e, 40000, 0);
        std::lock_guard<std::mutex> g(lock);
        handed.emplace_back(int(e->nVideoFrameIndex), result);
        return 0;
    }
    int OnFileSeek() override
    {
        Sink::OnFileSeek();
        method->Clear();
        if (display != nullptr) display->shown = 0;
        return 0;
    }
};

}  // namespace

// A frame read before a seek and handed on after it (the read thread was on
// its way with it) is dropped by the play method; the frames read at the
// place sought are queued, from the sought one on.
TEST(FileStreamSource, AFrameReadBeforeASeekIsDroppedWhenHandedOnAfterIt)
{
    OneFileStreamSourceHour f;
    if (f.bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
    talvo::test::ScopedTimeZone utc{"UTC"};
    CPlayTimer timer(&fsGenerationFrozenUs, 1);
    CPlayMethod method(1, &timer);
    FsGenerationNoDisplay display;
    ASSERT_EQ(method.Start(&display, 0), 1);
    FsGenerationSink sink;
    sink.file = f.bytes;
    sink.method = &method;
    sink.display = &display;
    {
        CFileStreamSource source;
        source.SetFrameReadHook([&](int mark) {
            if (mark == kSFBeforeRead)
                method.BeginFrameRead();
            else
                method.EndFrameRead(mark != SF_MARK_ORDINARY);
        });
        ASSERT_TRUE(prepareIndexed(source, sink, f.path));
        sink.hold([](const std::vector<Got>& got) { return got.size() == 10; }, false);
        ASSERT_EQ(source.Start(), 1);
        ASSERT_TRUE(sink.until([&] { return sink.holding; }));
        ASSERT_EQ(source.SetPlayPos(0.4949f), 1);  // the frame of 1,959 ms: 49, from the key frame 25
        sink.hold(nullptr, false);
        ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
        source.Stop();
    }
    using Handed = std::vector<std::pair<int, int>>;
    Handed expected{{9, 0}};
    for (int i = 49; i <= 99; ++i) expected.emplace_back(i, 1);
    const auto handed = sink.handed;
    EXPECT_EQ(handed.front().first, 0);
    ASSERT_GE(handed.size(), 10u);
    EXPECT_EQ(Handed(handed.begin() + 9, handed.end()), expected);
    // Every frame from the sought one on is queued (or, the first of them,
    // already shown), the one from before the seek none of them.
    // Every frame from the sought one on is queued or already shown, the
    // one read before the seek neither.
    const int queued = method.GetQueuedVideoCount();
    EXPECT_EQ(queued + display.shown.load(), 99 - 49 + 1) << display.shown.load() << " shown";
    EXPECT_EQ(method.Stop(), 1);
}

// A seek while the file is still being indexed moves the file to that byte:
// the next frame handed on carries mark 2 (and makes the parser drop what it
// held from before). Once the index is complete, reading goes on through it
// from where streaming stood, not from the seek position: the positions
// counted from the seek byte match no entry, so the last sound frame streamed
// is found again by its sequence and reading resumes right after it (no frame
// is handed on twice).
TEST_F(FileStreamSourceHour, SeekWhileIndexingThenReadingGoesOnThroughTheIndex)
{
    seekWhileIndexingThenThroughTheIndex(false);
}

// The same where the index is complete before its reader is handed back.
TEST_F(FileStreamSourceHourReaderLate, SeekWhileIndexingThenReadingGoesOnThroughTheIndex)
{
    seekWhileIndexingThenThroughTheIndex(true);
}

void FileStreamSourceHour::seekWhileIndexingThenThroughTheIndex(bool readerLate)
{
    constexpr size_t kBeforeSeek = 10;
    sink.hold([](const std::vector<Got>& f) { return f.size() == kBeforeSeek; }, true);  // the index waits
    source.SetFileSourceListener(&sink);
    ASSERT_EQ(source.SetSourcePath(f.path.c_str()), 1);
    ASSERT_EQ(source.PrepareStream(&sink), 1);
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return sink.holding; }));
    EXPECT_EQ(source.IsIndexDone(), 0);
    ASSERT_EQ(source.SetPlayPos(0.5f), 1);
    EXPECT_EQ(sink.seeks, 1);
    EXPECT_EQ(source.StreamedPosition(), (long long)(0.5f * float(f.bytes.size())));

    // Streaming goes on to two sound pictures after the seek, then waits.
    auto twoAfterSeek = [](const std::vector<Got>& f) {
        return f.size() > kBeforeSeek + 1 &&
               std::count_if(f.begin() + long(kBeforeSeek) + 1, f.end(), [](const Got& g) { return g.sound(); }) == 2;
    };
    sink.hold(twoAfterSeek, true);
    ASSERT_TRUE(sink.until([&] { return sink.holding && twoAfterSeek(sink.frames); }));
    sink.hold(twoAfterSeek, false);  // the index completes while streaming waits
    ASSERT_TRUE(talvo::test::waitFor([&] { return source.IsIndexDone() != 0; }));
    // Nothing reads through the index while streaming waits: the reader is
    // still held, the index complete before it is handed back.
    if (readerLate) {
        ASSERT_TRUE(sink.until([&] { return sink.readerHeld; }));
    }
    sink.hold(nullptr, false);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    source.Stop();
    EXPECT_EQ(source.LostFrames(), 0);

    const std::vector<Got> got = sink.take();
    const auto indexed = std::find_if(got.begin(), got.end(), [](const Got& g) { return g.index >= 0; });
    ASSERT_NE(indexed, got.end());
    const size_t streamed = size_t(indexed - got.begin());
    ASSERT_GT(streamed, kBeforeSeek + 2);
    for (size_t i = 0; i < streamed; ++i) EXPECT_EQ(got[i].mark, i == kBeforeSeek ? SF_MARK_TARGET : SF_MARK_ORDINARY) << i;
    // Nothing more from before the seek: the rest of that block is dropped
    // (a piece the parser finds no header for carries no sequence).
    EXPECT_TRUE(got[kBeforeSeek].seq == 0 || got[kBeforeSeek].seq > got[kBeforeSeek - 1].seq + 30);
    const auto lastSound = std::find_if(got.rend() - long(streamed), got.rend(), [](const Got& g) { return g.sound(); });
    const auto firstAfter = std::find_if(got.begin() + long(kBeforeSeek), indexed, [](const Got& g) { return g.sound(); });
    EXPECT_GT(firstAfter->seq, got[kBeforeSeek - 1].seq + 30);  // the file's middle
    EXPECT_EQ(indexed->seq, lastSound->seq + 1);  // after the one found by its sequence, not at the seek position
    for (auto it = indexed; it != got.end(); ++it) {
        EXPECT_EQ(it->mark, SF_MARK_ORDINARY);
        EXPECT_TRUE(it->bytesMatch);
        if (it != indexed) {
            EXPECT_EQ(it->index, (it - 1)->index + 1);
        }
    }
    EXPECT_EQ(got.back().index, 99);
    EXPECT_EQ(sink.ends.size(), 1u);
}

// Whether the index of a file of `size` bytes, read in pieces of 1 MiB,
// reports a progress between a quarter and a half of the way (the tests
// hold it at the first report from a quarter on): one of those pieces ends
// at a whole multiple of 5 percent from 25 to 50.
bool reportsAQuarter(size_t size)
{
    for (size_t piece = 1; piece * 1048576 < size; ++piece) {
        const size_t percent = piece * 1048576 * 100 / size;
        if (percent >= 25 && percent <= 50 && percent % 5 == 0) return true;
    }
    return false;
}

// The fixture pictures over and over, dated as they play (25 a second), to
// at least minBytes and whole groups of pictures, until the index reports a
// progress at a quarter or later: a file its indexer reads in several
// blocks.
pctest::Bytes longDatedContainer(size_t minBytes, size_t& count)
{
    const std::string video = talvo::test::mediaFixture(
        "pc_video_320x240.h264", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -preset ultrafast "
                                 "-g 25 -bf 0 -pix_fmt yuv420p -f h264");
    if (video.empty()) return {};
    const std::vector<pctest::Picture> pictures = pctest::cutPictures(pctest::readBytes(video));
    pctest::Bytes out;
    SG_HANDLE packer = pctest::containerPacker(out);
    pctest::Bytes file = out;
    size_t i = 0;
    for (; file.size() < minBytes || i % 25 != 0 || !reportsAQuarter(file.size()); ++i) {
        const int s = int(i / 25);
        SGFrameInfo f = pctest::pictureFrame(pictures[i % pictures.size()], i,
                                             pctest::packDate(2020, 1, 1, s / 3600, s / 60 % 60, s % 60));
        const pctest::Bytes frame = pctest::package(packer, f, out);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    SG_DestroyHandle(packer);
    count = i;
    return file;
}

// A seek while the file is still being indexed, to a moment the part already
// indexed holds, goes through the index as after it: from the key frame
// before the moment (mark 1) to the frame of the moment (mark 2), not to a
// byte position. Nothing streamed is handed on after the seek; reading waits
// at the end of the part indexed and goes on as the index grows, to one end.
TEST(FileStreamSource, SeekWhileIndexingIntoTheIndexedPartGoesThroughTheIndex)
{
    size_t count = 0;
    const pctest::Bytes bytes = longDatedContainer(size_t(3.5 * 1048576), count);
    if (bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
    talvo::test::TempDir dir{"fsrc-early"};
    const std::string path = dir.file("long.dav");
    talvo::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    Sink sink;
    sink.file = bytes;
    CFileStreamSource source;
    struct Release {
        Sink& sink;
        ~Release()
        {
            sink.hold(nullptr, false);
            sink.holdIndexFrom(2.0f);
        }
    } release{sink};
    constexpr size_t kBeforeSeek = 10;
    sink.hold([](const std::vector<Got>& f) { return f.size() == kBeforeSeek; }, false);
    sink.holdIndexFrom(0.25f);  // the index stops a quarter of the way in
    source.SetFileSourceListener(&sink);
    ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
    ASSERT_EQ(source.PrepareStream(&sink), 1);
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return sink.holding && sink.indexHeld && sink.end != 0; }));
    const unsigned span = sink.end - sink.start;
    EXPECT_EQ(span, unsigned((count - 1) / 25));
    EXPECT_EQ(source.IsIndexDone(), 0);

    // A twentieth of the span: the first picture at or after that play time,
    // from the key frame of its group.
    const int ms = int(0.05f * float(span * 1000u));
    const int target = (ms + 39) / 40;
    const int key = target / 25 * 25;
    ASSERT_EQ(source.SetPlayPos(0.05f), 1);
    EXPECT_EQ(sink.seeks, 1);
    EXPECT_EQ(source.IsIndexDone(), 0);
    sink.hold(nullptr, false);
    ASSERT_TRUE(sink.until([&] {
        return std::any_of(sink.frames.begin(), sink.frames.end(), [&](const Got& g) { return g.index > target; });
    }));
    sink.holdIndexFrom(2.0f);  // the index completes
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.Stop();

    const std::vector<Got> got = sink.take();
    ASSERT_GT(got.size(), kBeforeSeek);
    for (size_t i = 0; i < kBeforeSeek; ++i) EXPECT_EQ(got[i].index, -1) << i;  // streamed before the seek
    std::vector<int> indexes;
    int wrongMarks = 0, wrongBytes = 0;
    for (size_t i = kBeforeSeek; i < got.size(); ++i) {
        const Got& g = got[i];
        wrongBytes += g.bytesMatch ? 0 : 1;
        const int mark = g.index < target ? SF_MARK_BEFORE_TARGET : g.index == target ? SF_MARK_TARGET : SF_MARK_ORDINARY;
        if (g.mark != mark) ADD_FAILURE() << "mark " << g.mark << " at " << g.index << " (" << ++wrongMarks << ")";
        if (wrongMarks > 5) break;
        indexes.push_back(g.index);
    }
    EXPECT_EQ(wrongBytes, 0);
    std::vector<int> expected;
    for (int i = key; i < int(count); ++i) expected.push_back(i);
    EXPECT_EQ(indexes, expected);
    ASSERT_EQ(sink.ends.size(), 1u);
    EXPECT_EQ(int(sink.ends[0].nVideoFrameIndex), int(count) - 1);
}

// A seek by byte position while the file is still being indexed, between two
// blocks streamed: the parser holds the start of the frame the first block
// ended in. The first frame handed on after the seek (mark 2) is one of the
// place sought, not that frame completed with the bytes found there.
TEST(FileStreamSource, AByteSeekLeavesNothingOfTheBytesReadBeforeIt)
{
    size_t count = 0;
    const pctest::Bytes bytes = longDatedContainer(size_t(2.5 * 1048576), count);
    if (bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
    talvo::test::TempDir dir{"fsrc-byte-seek"};
    const std::string path = dir.file("long.dav");
    talvo::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    Sink sink;
    CFileStreamSource source;
    struct Release {
        Sink& sink;
        ~Release() { sink.hold(nullptr, false); }
    } release{sink};
    sink.hold(nullptr, true);  // the index waits in its time measurement
    int blocks = 0;
    size_t before = 0;
    source.SetFrameReadHook([&](int mark) {
        if (mark != kSFBeforeRead || ++blocks != 2) return;
        {
            std::lock_guard<std::mutex> g(sink.lock);
            before = sink.frames.size();
        }
        source.SetPlayPos(0.75f);
    });
    source.SetFileSourceListener(&sink);
    ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
    ASSERT_EQ(source.PrepareStream(&sink), 1);
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return sink.seeks == 1 && !sink.ends.empty(); }));  // streamed to the end
    source.Stop();
    EXPECT_EQ(source.IsIndexDone(), 0);
    const std::vector<Got> got = sink.take();
    ASSERT_GT(before, 0u);
    ASSERT_GT(got.size(), before);
    EXPECT_EQ(got[before].mark, SF_MARK_TARGET);
    // The first block is 1 MiB of 2.5: the place sought lies frames away.
    // Every frame after the seek is of that place (a piece the parser finds
    // no header for carries no sequence), and the first sound one too.
    const uint32_t limit = got[before - 1].seq + uint32_t(count / 10);
    for (size_t i = before; i < got.size(); ++i)
        EXPECT_TRUE(got[i].seq == 0 || got[i].seq > limit) << "a frame begun before the seek: " << got[i].seq;
    const auto sound = std::find_if(got.begin() + long(before), got.end(), [](const Got& g) { return g.sound(); });
    ASSERT_NE(sound, got.end());
    EXPECT_GT(sound->seq, limit);
}

// A long file whose index stops a quarter of the way in, until a test lets
// it go on: the source is prepared, not started.
class FileStreamSourceQuarterIndexed : public testing::Test {
protected:
    void SetUp() override
    {
        bytes = longDatedContainer(size_t(3.5 * 1048576), count);
        if (bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
        path = dir.file("long.dav");
        talvo::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
        sink.file = bytes;
        sink.holdIndexFrom(0.25f);
        source.SetFileSourceListener(&sink);
        source.SetReaderMadeHook([this] { sink.readerMade(); });
        ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
        ASSERT_EQ(source.PrepareStream(&sink), 1);
        ASSERT_TRUE(sink.until([&] { return sink.indexHeld && sink.end != 0; }));
        measured = source.GetTotalTimes();
    }
    void TearDown() override  // never leave the index held
    {
        sink.releaseReader();
        sink.holdIndexFrom(2.0f);
    }

    // The first frame handed on marked as the one sought, if any.
    std::optional<Got> firstTarget()
    {
        std::lock_guard<std::mutex> g(sink.lock);
        for (const Got& got : sink.frames)
            if (got.mark == SF_MARK_TARGET) return got;
        return std::nullopt;
    }
    int firstTargetIndex()
    {
        const std::optional<Got> got = firstTarget();
        return got ? got->index : -2;
    }

    size_t count = 0;
    pctest::Bytes bytes;
    talvo::test::TempDir dir{"fsrc-quarter"};
    std::string path;
    unsigned measured = 0;  // the span measured while indexing, in ms
    Sink sink;
    CFileStreamSource source;  // after the sink: stopped before it goes
};

// The same, with the index's reader made and indexing but not yet handed
// back to the source (its maker's thread slow to wake on a busy machine).
class FileStreamSourceQuarterIndexedReaderHeld : public FileStreamSourceQuarterIndexed {
protected:
    FileStreamSourceQuarterIndexedReaderHeld() { sink.holdReader = true; }
};

// A seek by play time is taken on the span of its own moment: the measured
// one (whole seconds) while the file is indexed, the indexed play time of the
// last picture once it is. A time asked while indexing goes to that frame
// through the part indexed; one asked after the index completed, with the
// span a caller queried before it (shorter), still reaches its frame.
TEST_F(FileStreamSourceQuarterIndexed, ASeekByTimeReachesTheFrameOfThatTime)
{
    const unsigned indexed = unsigned(count - 1) * 40;
    ASSERT_EQ(measured, (sink.end - sink.start) * 1000);
    ASSERT_LT(measured, indexed);
    ASSERT_EQ(source.Start(), 1);
    float fraction = -1.0f;
    // While indexing: 1,000 ms lie in the part indexed, frame 25.
    ASSERT_EQ(source.SetPlayTime(1000, fraction), 1);
    EXPECT_FLOAT_EQ(fraction, 1000.0f / float(measured));
    ASSERT_TRUE(sink.until([&] { return sink.seeks == 1; }));
    ASSERT_TRUE(talvo::test::waitFor([&] { return firstTargetIndex() != -2; }));
    EXPECT_EQ(firstTargetIndex(), 25);
    sink.holdIndexFrom(2.0f);
    ASSERT_TRUE(talvo::test::waitFor([&] { return source.IsIndexDone() != 0; }));
    sink.take();
    // After it: the time of the last whole second measured, on the index.
    const unsigned ms = measured - 1000;
    ASSERT_EQ(source.SetPlayTime(ms, fraction), 1);
    EXPECT_FLOAT_EQ(fraction, float(ms) / float(indexed));
    ASSERT_TRUE(talvo::test::waitFor([&] { return firstTargetIndex() != -2; }));
    EXPECT_EQ(firstTargetIndex(), int(ms / 40));
    // Past the end: the last frame.
    sink.take();
    ASSERT_EQ(source.SetPlayTime(indexed + 5000, fraction), 1);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    ASSERT_TRUE(talvo::test::waitFor([&] { return firstTargetIndex() != -2; }));
    EXPECT_EQ(firstTargetIndex(), int(count) - 1);
    source.Stop();
}

// A seek by time into the part indexed before the index's reader is handed
// back still goes through the index: reading waits for the reader, and the
// first frame marked as the one sought is the frame of that time, with its
// bytes, none lost (not a frame streamed from a byte position seconds away).
TEST_F(FileStreamSourceQuarterIndexedReaderHeld, ASeekIntoThePartIndexedWaitsForTheIndexReader)
{
    ASSERT_TRUE(sink.until([&] { return sink.readerHeld; }));
    ASSERT_EQ(source.Start(), 1);
    float fraction = -1.0f;
    ASSERT_EQ(source.SetPlayTime(1000, fraction), 1);  // frame 25
    EXPECT_FLOAT_EQ(fraction, 1000.0f / float(measured));
    // Held past every try a read of a frame's bytes gets before the frame is
    // given up: a read made meanwhile would lose frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kSFFetchTries * kSFFetchRetryWaitMs));
    sink.releaseReader();
    ASSERT_TRUE(talvo::test::waitFor([&] { return firstTargetIndex() != -2; }));
    const std::optional<Got> target = firstTarget();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->index, 25);
    EXPECT_TRUE(target->bytesMatch);
    EXPECT_EQ(source.LostFrames(), 0);
    EXPECT_EQ(source.IsIndexDone(), 0);
    source.Stop();
}

// While indexing, a seek into the part indexed reads through the index; a
// second seek, to a moment the index does not hold yet, streams from that
// place (its byte position on the measured span): the first frame handed on
// after it lies there, marked as the target, and reading does not play on
// from the first seek through the index.
TEST_F(FileStreamSourceQuarterIndexed, ASeekPastThePartIndexedAfterASeekIntoItStreamsFromThere)
{
    ASSERT_EQ(source.Start(), 1);
    float fraction = -1.0f;
    ASSERT_EQ(source.SetPlayTime(1000, fraction), 1);  // frame 25, through the index
    ASSERT_TRUE(talvo::test::waitFor([&] { return firstTargetIndex() == 25; }))
        << "first frame marked as the one sought: index " << firstTargetIndex() << " (-1 streamed, -2 none)";
    ASSERT_EQ(source.IsIndexDone(), 0);

    sink.take();
    const unsigned ms = measured * 3 / 4;
    ASSERT_EQ(source.SetPlayTime(ms, fraction), 1);
    EXPECT_FLOAT_EQ(fraction, float(ms) / float(measured));
    const uint64_t place = uint64_t(fraction * float(bytes.size()));
    ASSERT_TRUE(talvo::test::waitFor([&] { return firstTarget().has_value(); })) << "no frame of the place sought came";
    std::vector<Got> got = sink.take();
    const auto first = std::find_if(got.begin(), got.end(), [](const Got& g) { return g.mark == SF_MARK_TARGET; });
    ASSERT_NE(first, got.end());
    EXPECT_EQ(first->index, -1) << "streamed, not read through the index";
    EXPECT_GT(first->pos, place);
    EXPECT_LT(first->pos, place + bytes.size() / 10);  // the next key frame, well within a tenth of the file
    // After the target nothing comes from before the place sought.
    for (auto it = first; it != got.end(); ++it) EXPECT_GT(it->pos, place) << "frame " << (it - got.begin());

    // The index completes and takes over where streaming is: reading goes on
    // forward from there to one end.
    sink.holdIndexFrom(2.0f);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    source.Stop();
    got = sink.take();
    for (const Got& g : got) EXPECT_GT(g.pos, place) << "index " << g.index;
    EXPECT_EQ(sink.ends.size(), 1u);
}

// A transport stream has no file index: the source streams it, reports the
// end with the file size and no frame index, and a seek by position moves
// the file to that byte, the first frame after it marked 2.
TEST(FileStreamSource, StreamsAFileWithoutIndexAndSeeksByBytePosition)
{
    const std::string path = talvo::test::mediaFixture(
        "fs_clip.ts", "-f lavfi -i testsrc2=size=160x120:rate=25 -t 4 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
                      "-pix_fmt yuv420p -f mpegts");
    if (path.empty()) GTEST_SKIP() << "ffmpeg is missing";
    const long long size = (long long)talvo::test::readFile(path).size();
    Sink sink;
    CFileStreamSource source;
    source.SetFileSourceListener(&sink);
    ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
    ASSERT_EQ(source.PrepareStream(&sink), 1);
    ASSERT_TRUE(sink.until([&] { return sink.indexFinished >= 0; }));
    EXPECT_EQ(sink.indexFinished, 0);
    EXPECT_EQ(source.GetTotalFrames(), -1);
    EXPECT_EQ(source.IsIndexDone(), 0);

    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    std::vector<Got> got = sink.take();
    ASSERT_GT(got.size(), 50u);
    for (const Got& g : got) {
        EXPECT_EQ(g.index, -1);
        EXPECT_EQ(g.mark, SF_MARK_ORDINARY);
    }
    EXPECT_EQ(uint64_t(sink.ends[0].nFilePos), uint64_t(size));
    EXPECT_EQ(int(sink.ends[0].nVideoFrameIndex), -1);

    ASSERT_EQ(source.SetPlayPos(0.5f), 1);
    EXPECT_EQ(sink.seeks, 1);
    ASSERT_TRUE(sink.until([&] { return sink.ends.size() == 2; }));  // the end again, once more
    source.Stop();
    got = sink.take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().mark, SF_MARK_TARGET);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].mark, SF_MARK_ORDINARY);
    EXPECT_LT(got.size(), 80u);  // only the second half
    EXPECT_GE(source.StreamedPosition(), 0);
}

namespace {

// A source whose index thread is held where the file's span comes in,
// before the source takes it, until release() or the end of the test: until
// then nothing knows where a time lies (the index and the stream scan come
// after the span).
struct HeldSpan {
    Sink sink;
    CFileStreamSource source;
    HeldSpan()
    {
        sink.hold(nullptr, true);
        source.SetFileTimeHook([this] {
            std::unique_lock<std::mutex> g(sink.lock);
            sink.released.wait(g, [&] { return !sink.holdTime; });
        });
        source.SetFileSourceListener(&sink);
    }
    // Lets the index thread go before the source is closed.
    ~HeldSpan() { release(); }
    void release() { sink.hold(nullptr, false); }
    bool start(const std::string& path)
    {
        return source.SetSourcePath(path.c_str()) == 1 && source.PrepareStream(&sink) == 1 && source.Start() == 1;
    }
};

// A 4 s transport stream: its frames carry no dates, so its span is measured
// by reading it whole (empty when ffmpeg is missing).
std::string heldSpanClip()
{
    return talvo::test::mediaFixture(
        "fs_clip.ts",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -t 4 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
        "-pix_fmt yuv420p -f mpegts");
}

}  // namespace

// A transport stream played to its end while its span is held: a seek by
// time then is kept (1, share 0), and a seek by byte position after it
// replaces it: streaming goes on from that place at once, to a second end,
// with the span still held.
TEST(FileStreamSource, ASeekByTimeKeptForTheSpanGivesWayToALaterSeek)
{
    const std::string path = heldSpanClip();
    if (path.empty()) GTEST_SKIP() << "ffmpeg is missing";
    HeldSpan held;
    Sink& sink = held.sink;
    CFileStreamSource& source = held.source;
    ASSERT_TRUE(held.start(path));
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    ASSERT_EQ(source.GetTotalTimes(), 0u);
    sink.take();

    float fraction = -1.0f;
    ASSERT_EQ(source.SetPlayTime(3000, fraction), 1) << "the seek was refused";
    EXPECT_EQ(fraction, 0.0f);
    ASSERT_EQ(source.SetPlayPos(0.5f), 1);
    ASSERT_TRUE(sink.until([&] { return sink.ends.size() == 2; })) << "reading waits for the seek replaced";
    EXPECT_EQ(source.GetTotalTimes(), 0u);
    EXPECT_EQ(sink.seeks, 2);
    source.Stop();
    const std::vector<Got> got = sink.take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().mark, SF_MARK_TARGET);
    const auto pictures =
        std::count_if(got.begin(), got.end(), [](const Got& g) { return g.type == SF_FRAME_TYPE_VIDEO; });
    EXPECT_GT(pictures, 25) << "the second half, not the last second";
    EXPECT_LT(pictures, 80) << "the second half";
}

// A seek by time kept just as the read thread, streaming at the file's end,
// is about to read again: the read is not made, so no end is reported for
// the place the seek made while the seek waits; once the span comes, the
// seek is placed and the file plays on to a second end.
TEST(FileStreamSource, ASeekKeptJustBeforeAReadAtTheEndReportsNoEndMeanwhile)
{
    const std::string path = heldSpanClip();
    if (path.empty()) GTEST_SKIP() << "ffmpeg is missing";
    HeldSpan held;
    Sink& sink = held.sink;
    CFileStreamSource& source = held.source;
    // 1: the next read first keeps a seek (from the read thread, in the
    // moment between its look at kept seeks and its read); 2: taken.
    std::atomic<int> armed{0};
    std::atomic<int> kept{-1};
    source.SetFrameReadHook([&](int mark) {
        int one = 1;
        if (mark != kSFBeforeRead || !armed.compare_exchange_strong(one, 2)) return;
        float fraction = -1.0f;
        kept.store(source.SetPlayTime(3000, fraction));
    });
    ASSERT_TRUE(held.start(path));
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    armed.store(1);
    ASSERT_TRUE(talvo::test::waitFor([&] { return kept.load() != -1; }));
    EXPECT_EQ(kept.load(), 1) << "the seek was refused";
    // Streaming at the end reads again every few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_EQ(sink.ends.size(), 1u) << "an end while the seek waits";
    }
    held.release();
    EXPECT_TRUE(sink.until([&] { return sink.ends.size() >= 2; })) << "no end after the seek was placed";
    source.Stop();
}

// A seek by time in a file nothing can place a time in (no frame, no span,
// nothing for the scan) is kept while the span is measured and the index
// made, then given up: reading goes on and the end still comes, once. Asked
// again once all is over, it is refused.
TEST(FileStreamSource, ASeekByTimeNothingCanPlaceIsGivenUpAndTheEndComes)
{
    talvo::test::TempDir dir("fsnoplace");
    const std::string noise = noiseBytes(11);
    const std::string path = dir.file("noise.bin");
    talvo::test::writeFile(path, noise);
    HeldSpan held;
    Sink& sink = held.sink;
    CFileStreamSource& source = held.source;
    ASSERT_TRUE(held.start(path));
    float fraction = -1.0f;
    ASSERT_EQ(source.SetPlayTime(1000, fraction), 1) << "the seek was refused";
    EXPECT_EQ(fraction, 0.0f);
    held.release();
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); })) << "no end after the seek was given up";
    EXPECT_EQ(source.SetPlayTime(1000, fraction), 0);
    source.Stop();
    EXPECT_EQ(sink.ends.size(), 1u);
    EXPECT_TRUE(sink.take().empty());
}

// A G.711 WAV file is read through the raw audio index: its total time is
// sox's, nothing is told of the finished index, and a seek by played time
// moves the reading.
TEST(FileStreamSource, PureAudioFileTimedLikeSox)
{
    if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is missing";
    const std::string path = talvo::test::mediaFixture(
        "fs_alaw.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 3.3 -c:a pcm_alaw");
    if (path.empty()) GTEST_SKIP() << "ffmpeg is missing";
    const double soxSeconds = std::atof(talvo::test::runCommand("sox --i -D '" + path + "'").output.c_str());
    ASSERT_GT(soxSeconds, 3.0);
    Sink sink;
    CFileStreamSource source;
    source.SetFileSourceListener(&sink);
    ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
    EXPECT_EQ(source.SetRawAudioPlayedTime(0), 0);  // not indexed yet
    ASSERT_EQ(source.PrepareStream(&sink), 1);
    ASSERT_TRUE(talvo::test::waitFor([&] { return source.IsIndexDone() != 0; }));
    EXPECT_TRUE(source.IsRawAudio());
    EXPECT_EQ(double(source.GetTotalTimes()), soxSeconds * 1000.0);
    EXPECT_EQ(source.GetRawAudioFileTime(), source.GetTotalTimes());
    EXPECT_EQ(sink.indexFinished, -1);

    ASSERT_EQ(source.SetRawAudioPlayedTime(source.GetTotalTimes() / 2), 1);
    EXPECT_EQ(sink.seeks, 1);
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    source.Stop();
    const std::vector<Got> got = sink.take();
    ASSERT_FALSE(got.empty());
    for (const Got& g : got) EXPECT_EQ(g.type, SF_FRAME_TYPE_AUDIO);
    EXPECT_EQ(uint64_t(sink.ends[0].nFilePos), 0u);  // the audio end record is empty
}

// Index progress goes on in steps of 5 percent, each value once; a video key
// frame's rate is given to the frames of its group.
TEST(FileStreamSource, ProgressStepsAndKeyFrameRate)
{
    Sink sink;
    CFileStreamSource source;
    source.SetFileSourceListener(&sink);
    for (int percent : {3, 5, 5, 7, 10}) source.OnFileIndexProgress(percent);
    ASSERT_EQ(sink.progress.size(), 2u);
    EXPECT_FLOAT_EQ(sink.progress[0], 0.05f);
    EXPECT_FLOAT_EQ(sink.progress[1], 0.10f);

    __SF_AVINDEX_INFO key{}, p{};
    key.frame.nFrameType = p.frame.nFrameType = SF_FRAME_TYPE_VIDEO;
    key.frame.nFrameSubType = SF_FRAME_SUB_TYPE_I;
    key.frame.nFrameRate = 25;
    p.frame.nFrameSubType = SF_FRAME_SUB_TYPE_P;
    p.frame.nFrameRate = 0;
    // Video: the raw audio index is of no use, so the bytes are not wanted.
    EXPECT_EQ(source.OnIndexInfo(&key), -1);
    source.OnIndexInfo(&p);
    EXPECT_EQ(p.frame.nFrameRate, 25);
}

// An "efs://" address reaches the file through the remote-store adapter (the
// stand-in beside this program): it is indexed through the stream parser's
// adapter and read to one end report like a local file. The measurement reads
// only local files, so the span is the indexed play time from 0.
TEST_F(FileStreamSourceHour, RemoteFileThroughTheAdapter)
{
    const std::string address = "efs://viewer:secret@127.0.0.1:8000/" + f.path.substr(1);
    ASSERT_TRUE(prepareIndexed(source, sink, address));
    EXPECT_EQ(sink.indexFinished, 1);
    EXPECT_EQ(sink.start, 0u);
    EXPECT_EQ(sink.end, 4u);  // 3,960 ms of play time
    long long size = 0;
    ASSERT_EQ(source.GetFileSize(&size), 1);
    EXPECT_EQ(size, (long long)f.bytes.size());
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
    source.Stop();
    const std::vector<Got> got = sink.take();
    ASSERT_EQ(got.size(), 100u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].bytesMatch) << i;
    EXPECT_EQ(sink.ends.size(), 1u);
}

namespace {

// Packets of one kind ("v" or "a") in a file, as ffprobe counts them.
int ffprobePackets(const std::string& path, const char* stream)
{
    const auto r = talvo::test::judgeOutput(std::string("ffprobe -v error -count_packets -select_streams ") + stream +
                                                " -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'",
                                            {path});
    return r.status == 0 ? std::atoi(r.output.c_str()) : -1;
}

struct HandOverClip {
    const char* name;
    const char* args;
};

class FileStreamSourceHandOver : public testing::TestWithParam<HandOverClip> {};

}  // namespace

// Streaming hands over to the index after any frame: every video and audio
// frame of the file is delivered once, none twice, none lost, whichever frame
// streaming delivered last. Containers' offsets differ from the streamed byte
// count, so only the frame's kind and sequence can tell where reading goes on.
TEST_P(FileStreamSourceHandOver, EveryFrameOnceWhereverTheIndexTakesOver)
{
    const HandOverClip& clip = GetParam();
    const std::string path = talvo::test::mediaFixture(clip.name, clip.args);
    if (path.empty()) GTEST_SKIP() << "ffmpeg is missing";
    const int videoPackets = ffprobePackets(path, "v");
    const int audioPackets = ffprobePackets(path, "a");
    ASSERT_GT(videoPackets, 0);
    ASSERT_GT(audioPackets, 0);
    const std::string text = talvo::test::readFile(path);
    for (size_t streamed : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 12u, 17u, 25u, 40u}) {
        SCOPED_TRACE(streamed);
        Sink sink;
        sink.file.assign(text.begin(), text.end());
        struct Release {
            Sink& sink;
            ~Release() { sink.hold(nullptr, false); }  // never leave a thread held
        };
        CFileStreamSource source;  // ends its threads after the holds are released
        const Release release{sink};
        auto held = [streamed](const std::vector<Got>& f) { return f.size() == streamed; };
        sink.hold(held, true);  // the index waits until streaming has delivered that many
        source.SetFileSourceListener(&sink);
        ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
        ASSERT_EQ(source.PrepareStream(&sink), 1);
        ASSERT_EQ(source.Start(), 1);
        ASSERT_TRUE(sink.until([&] { return sink.holding; }));
        sink.hold(held, false);  // the index completes while streaming waits
        ASSERT_TRUE(talvo::test::waitFor([&] { return source.IsIndexDone() != 0; }));
        sink.hold(nullptr, false);
        ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
        source.Stop();

        const std::vector<Got> got = sink.take();
        // Chunks without payload (a muxer's empty audio chunks) are not packets.
        const auto count = [&](int type) {
            return std::count_if(got.begin(), got.end(), [&](const Got& g) { return g.type == type && g.body > 0; });
        };
        EXPECT_EQ(count(SF_FRAME_TYPE_VIDEO), videoPackets);
        EXPECT_EQ(count(SF_FRAME_TYPE_AUDIO), audioPackets);
        for (const Got& g : got) {
            if (g.index >= 0) {
                EXPECT_TRUE(g.bytesMatch);
            }
        }
        EXPECT_EQ(sink.ends.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, FileStreamSourceHandOver,
    testing::Values(
        HandOverClip{"fs_h264_mp2.avi",
                     "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i sine=frequency=300:sample_rate=8000:duration=2 "
                     "-frames:v 60 -c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p "
                     "-c:a mp2 -ar 32000 -b:a 64k"},
        HandOverClip{"fs_h264_mulaw.avi",
                     "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i sine=frequency=300:sample_rate=8000:duration=2 "
                     "-frames:v 60 -c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p -c:a pcm_mulaw"}),
    [](const testing::TestParamInfo<HandOverClip>& info) {
        std::string n = info.param.name + 3;
        for (char& c : n)
            if (c == '.') c = '_';
        return n;
    });

// Cut copies of a clip (a run of bytes missing: the index and streaming pass
// over it differently, and the index may not know the last frame streamed),
// the index completing while streaming waits in the graph after a given
// frame, before and after the cut: the pictures come once each, in the
// file's order, and none is lost (where the index cannot take over,
// streaming plays on with the rest of its block).
TEST(FileStreamSource, ACutCopyHandsOverWithoutGoingBack)
{
    const std::string clip = pmtest::damageClip("sd_h264.avi");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    const pmtest::DamagedCopies damaged = pmtest::damagedCopies(talvo::test::readFile(clip));
    talvo::test::TempDir dir("fsrc-cut");
    for (size_t copy = 0; copy < damaged.copies.size(); ++copy) {
        if (!damaged.cut[copy]) continue;

        const std::string& text = damaged.copies[copy];
        const std::string path = dir.file("cut" + std::to_string(copy) + ".avi");
        ASSERT_TRUE(talvo::test::writeFile(path, text));
        for (size_t streamed : {10u, 40u, 70u, 95u}) {
            SCOPED_TRACE(testing::Message() << "copy " << copy << ", hand-over after " << streamed);
            Sink sink;
            struct Release {
                Sink& sink;
                ~Release() { sink.hold(nullptr, false); }
            };
            CFileStreamSource source;
            const Release release{sink};
            auto held = [streamed](const std::vector<Got>& f) { return f.size() == streamed; };
            sink.hold(held, true);
            source.SetFileSourceListener(&sink);
            ASSERT_EQ(source.SetSourcePath(path.c_str()), 1);
            ASSERT_EQ(source.PrepareStream(&sink), 1);
            ASSERT_EQ(source.Start(), 1);
            // A copy whose streaming ends before that many frames has no
            // hand-over to make there.
            bool holding = false;
            ASSERT_TRUE(sink.until([&] {
                holding = sink.holding;
                return holding || !sink.ends.empty();
            }));
            sink.hold(held, false);  // the index completes while streaming waits
            if (holding) {
                ASSERT_TRUE(talvo::test::waitFor([&] { return source.IsIndexDone() != 0; }));
            }
            sink.hold(nullptr, false);
            ASSERT_TRUE(sink.until([&] { return !sink.ends.empty(); }));
            source.Stop();
            size_t at = 0;
            int back = 0, pictures = 0;
            for (const Got& g : sink.take()) {
                if (g.type != SF_FRAME_TYPE_VIDEO || g.payload.size() < 16) continue;
                const size_t found = text.find(g.payload, at);
                if (found != std::string::npos) {
                    at = found + 1;
                    ++pictures;
                    continue;
                }
                if (text.find(g.payload) != std::string::npos) ++back;
            }
            EXPECT_EQ(back, 0) << "pictures again or out of order";
            EXPECT_GE(pictures, 95) << "pictures lost";  // of 100, a cut costs one or two
        }
    }
}

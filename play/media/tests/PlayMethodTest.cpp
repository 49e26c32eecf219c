// The play method with a recording listener: cost times, backward play by
// GOP (pictures of odd sizes and wide strides come out byte for byte), the
// redraw rule on an injected clock, stepping and pause, emptying (no hold
// left), dropping lagging audio, waiting for reference frames without the
// lock, low-memory pools with a real H.264 stream whose decoder keeps many
// references (every picture equals ffmpeg's), and a run of every thread at
// once for ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "play/media/PlayMethod.h"
#include "play/media/tests/MediaFixtures.h"

namespace pmtest {
namespace {

using namespace std::chrono_literals;

// A render timer that calls each client once after it joins and then never
// again: its clock stands still. The tests call OnTime themselves.
uint64_t frozenClockUs()
{
    return 1000000000ull;
}

std::atomic<uint64_t> g_tickMs{100000};

uint64_t fakeTickMs()
{
    return g_tickMs.load();
}

// The same timer, whose wakes are only counted: the tests that call OnTime
// themselves keep a timer that never calls on its own.
class QuietTimer : public CPlayTimer {
public:
    QuietTimer() : CPlayTimer(&frozenClockUs, 1) {}
    int Wake(int) override
    {
        wakes.fetch_add(1);
        return 1;
    }
    std::atomic<int> wakes{0};
};

// A play method that counts its timer calls.
class CountedPlayMethod : public CPlayMethod {
public:
    using CPlayMethod::CPlayMethod;
    int OnTime(int catchUp, int* nextInterval) override
    {
        // Counted once the call is over: a test that waits for the timer's
        // first call then finds it done, not about to run.
        const int result = CPlayMethod::OnTime(catchUp, nextInterval);
        calls.fetch_add(1);
        return result;
    }
    std::atomic<int> calls{0};
};

struct Event {
    enum Kind { Video, LastVideo, Audio, Finished } kind;
    int flag;  // skip, or refresh for LastVideo
    uint32_t seq;
    bool picture;
    uint64_t tick;
};

// Records what it is handed; checks each shown picture against the pattern
// its frame sequence names (see fillPicture).
class Listener : public IPlayMethod {
public:
    int OnPlayVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int skip) override
    {
        if (picture != nullptr && skip == 0 && !pictureMatches(*picture, frame->nFrameSeq)) {
            mismatches.fetch_add(1);
        }
        record({Event::Video, skip, frame->nFrameSeq, picture != nullptr, g_tickMs.load()});
        return 1;
    }
    int OnPlayLastVideo(DEC_OUTPUT_PARAM*, __SF_FRAME_INFO* frame, int refresh) override
    {
        record({Event::LastVideo, refresh, frame->nFrameSeq, true, g_tickMs.load()});
        return 1;
    }
    int OnPlayAudio(__SF_AUDIO_DECODE* audio, __SF_FRAME_INFO* frame, int skip) override
    {
        audio->nFlags = audioFlags;
        record({Event::Audio, skip, frame->nFrameSeq, false, g_tickMs.load()});
        return 1;
    }
    int OnPlayFinished(__SF_PLAY_DIRECTION) override
    {
        record({Event::Finished, 0, 0, false, g_tickMs.load()});
        return 1;
    }

    static bool pictureMatches(const DEC_OUTPUT_PARAM& p, uint32_t seq)
    {
        auto plane = [](const unsigned char* at, int w, int h, int stride, unsigned char value) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (at[static_cast<ptrdiff_t>(y) * stride + x] != value) {
                        return false;
                    }
                }
            }
            return true;
        };
        return plane(p.pY, p.nYWidth, p.nYHeight, p.nYStride, static_cast<unsigned char>(seq)) &&
               plane(p.pU, p.nUWidth, p.nUHeight, p.nUStride, static_cast<unsigned char>(seq + 100)) &&
               plane(p.pV, p.nVWidth, p.nVHeight, p.nVStride, static_cast<unsigned char>(seq + 200));
    }

    std::vector<Event> take()
    {
        std::lock_guard<std::mutex> g(lock);
        return std::move(events);
    }
    std::vector<Event> peek()
    {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return events.size();
    }

    std::atomic<int> mismatches{0};
    uint32_t audioFlags = 0;

private:
    void record(const Event& e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
    }
    std::mutex lock;
    std::vector<Event> events;
};

// Writes the pattern of seq into the picture's visible bytes: Y = seq,
// U = seq + 100, V = seq + 200.
void fillPicture(const DEC_OUTPUT_PARAM& p, uint32_t seq)
{
    for (int y = 0; y < p.nYHeight; ++y) {
        std::memset(p.pY + static_cast<ptrdiff_t>(y) * p.nYStride, static_cast<unsigned char>(seq), static_cast<size_t>(p.nYWidth));
    }
    for (int y = 0; y < p.nUHeight; ++y) {
        std::memset(p.pU + static_cast<ptrdiff_t>(y) * p.nUStride, static_cast<unsigned char>(seq + 100), static_cast<size_t>(p.nUWidth));
        std::memset(p.pV + static_cast<ptrdiff_t>(y) * p.nVStride, static_cast<unsigned char>(seq + 200), static_cast<size_t>(p.nVWidth));
    }
}

// A picture in a reference frame: width x height, 4:2:0 with chroma rounded up.
DEC_OUTPUT_PARAM pictureIn(const DEC_REF_FRAME& f, int width, int height)
{
    DEC_OUTPUT_PARAM p{};
    p.pY = f.pY;
    p.pU = f.pU;
    p.pV = f.pV;
    p.nYStride = f.nYStride;
    p.nUStride = f.nUStride;
    p.nVStride = f.nVStride;
    p.nYWidth = width;
    p.nUWidth = p.nVWidth = (width + 1) / 2;
    p.nYHeight = height;
    p.nUHeight = p.nVHeight = (height + 1) / 2;
    p.nIsUseful = 1;
    p.nIndex = f.nIndex;
    return p;
}

// A picture in memory of the test's own, rows wider than the picture.
struct OwnPicture {
    OwnPicture(int width, int height, int stride, uint32_t seq)
    {
        const int cw = (width + 1) / 2;
        const int ch = (height + 1) / 2;
        y.assign(static_cast<size_t>(stride) * height, 0xEE);
        u.assign(static_cast<size_t>(stride / 2) * ch, 0xEE);
        v.assign(static_cast<size_t>(stride / 2) * ch, 0xEE);
        out = DEC_OUTPUT_PARAM{y.data(), u.data(), v.data(), stride, stride / 2, stride / 2,
                               width, cw, cw, height, ch, ch, 1, -1};
        fillPicture(out, seq);
    }
    std::vector<unsigned char> y, u, v;
    DEC_OUTPUT_PARAM out;
};

__SF_AVINDEX_INFO videoIndex(uint32_t seq, uint8_t subType, float exactRate = 0.0f)
{
    __SF_AVINDEX_INFO index{};
    index.nVideoFrameIndex = -1;
    index.nPlayTime = -1;
    index.frame.nSize = kSFFrameInfoSize;
    index.frame.nFrameType = SF_FRAME_TYPE_VIDEO;
    index.frame.nFrameSubType = subType;
    index.frame.nFrameSeq = seq;
    index.frame.fExactFrameRate = exactRate;
    return index;
}

constexpr int kFrameUs = 40000;

class PlayMethodTest : public ::testing::Test {
protected:
    void SetUp() override { g_tickMs = 100000; }

    // Starts with the timer gone quiet after its first call.
    void start(CountedPlayMethod& pm, int lowMemory = 0)
    {
        ASSERT_EQ(pm.Start(&listener, lowMemory), 1);
        ASSERT_TRUE(talvo::test::waitFor([&] { return pm.calls.load() >= 1; }));
    }

    int tick(CPlayMethod& pm, int catchUp = 0)
    {
        int interval = -12345;
        pm.OnTime(catchUp, &interval);
        return interval;
    }

    void addAudio(CPlayMethod& pm, uint32_t seq, uint32_t bytes = 320, uint32_t rate = 8000, uint8_t channelCount = 1)
    {
        std::vector<unsigned char> pcm(bytes, static_cast<unsigned char>(seq));
        __SF_FRAME_INFO frame{};
        frame.nSize = kSFFrameInfoSize;
        frame.nFrameType = SF_FRAME_TYPE_AUDIO;
        frame.nFrameSeq = seq;
        frame.nAudioChannelCount = channelCount;
        __SF_AUDIO_DECODE audio{};
        audio.pPcmData = pcm.data();
        audio.nBufferSize = kSFAudioDecodeBufferSize;
        audio.nPcmLength = bytes;
        audio.nSamplesPerSec = rate;
        audio.nBitsPerSample = 16;
        audio.nChannels = 1;
        ASSERT_EQ(pm.AddAudioFrame(SF_PLAY_FORWARD, &frame, &audio), 1);
    }

    // Queues a picture of the pool (the play method's own frames).
    DEC_OUTPUT_PARAM addPooled(CPlayMethod& pm, uint32_t seq, uint8_t subType = SF_FRAME_SUB_TYPE_P)
    {
        DEC_REF_FRAME* f = pm.GetRefFrame(nullptr);
        EXPECT_NE(f, nullptr);
        if (f == nullptr) {
            return {};
        }
        DEC_OUTPUT_PARAM p = pictureIn(*f, 64, 48);
        fillPicture(p, seq);
        __SF_AVINDEX_INFO index = videoIndex(seq, subType);
        EXPECT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, &p, &index, kFrameUs, 0), 1);
        return p;
    }

    static void expectNoHolds(CPlayMethod& pm)
    {
        pm.WithRefFramePool([](const CRefFramePool& pool) {
            for (int i = 0; i < kRefFrameMaxCount; ++i) {
                EXPECT_FALSE(pool.DisplayHeld(i)) << "frame " << i;
            }
            EXPECT_EQ(pool.GetLastFrame(), -1);
            return 0;
        });
    }

    QuietTimer timer;
    Listener listener;
};

// Cost time = duration / speed, the speed being the current one unless the
// entry was added in the other throw-frame state (then its own), except for
// backward entries while frames are thrown; real-time streams with an exact
// frame rate are drawn at the next timer call.
TEST_F(PlayMethodTest, CostTimeIsDurationOverSpeed)
{
    struct Case {
        const char* name;
        float speedAdded;
        int throwAdded;
        float speedPlayed;
        int throwPlayed;
        __SF_PLAY_DIRECTION direction;
        int openMode;
        float exactRate;
        int interval;
    } const cases[] = {
        {"normal", 1.0f, 0, 1.0f, 0, SF_PLAY_FORWARD, 2, 0.0f, 40000},
        {"double", 1.0f, 0, 2.0f, 0, SF_PLAY_FORWARD, 2, 0.0f, 20000},
        {"half", 1.0f, 0, 0.5f, 0, SF_PLAY_FORWARD, 2, 0.0f, 80000},
        {"thirds", 1.2f, 0, 1.2f, 0, SF_PLAY_FORWARD, 2, 0.0f, 33333},
        {"thrown then normal: the entry's speed", 2.0f, 1, 1.0f, 0, SF_PLAY_FORWARD, 2, 0.0f, 20000},
        {"normal then thrown: the entry's speed", 1.0f, 0, 4.0f, 1, SF_PLAY_FORWARD, 2, 0.0f, 40000},
        {"normal then thrown, backward: current", 1.0f, 0, 4.0f, 1, SF_PLAY_BACKWARD, 2, 0.0f, 10000},
        {"real-time with exact rate", 1.0f, 0, 1.0f, 0, SF_PLAY_FORWARD, 0, 25.0f, 0},
        {"real-time without exact rate", 1.0f, 0, 1.0f, 0, SF_PLAY_FORWARD, 0, 0.0f, 40000},
        {"file-like with exact rate", 1.0f, 0, 1.0f, 0, SF_PLAY_FORWARD, 1, 25.0f, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedPlayMethod pm(1, &timer, &fakeTickMs);
        start(pm);
        pm.SetStreamOpenMode(c.openMode);
        pm.SetPlayDirection(c.direction);
        pm.SetPlaySpeed(c.speedAdded);
        pm.SetThrowFrameFlag(c.throwAdded);
        // A key frame of the second kind goes to the play list in either
        // direction.
        __SF_AVINDEX_INFO index = videoIndex(1, SF_FRAME_SUB_TYPE_KEY_ALONE, c.exactRate);
        ASSERT_EQ(pm.AddVideoFrame(c.direction, nullptr, &index, kFrameUs, 0), 1);
        EXPECT_EQ(pm.GetDelayTime(), kFrameUs);
        pm.SetPlaySpeed(c.speedPlayed);
        pm.SetThrowFrameFlag(c.throwPlayed);
        EXPECT_EQ(tick(pm), c.interval);
        EXPECT_EQ(pm.GetDelayTime(), 0);
        EXPECT_EQ(pm.Stop(), 1);
    }
}

// I P P I P backward: P P I once the second I arrives, then P I once the end
// mark arrives, then the end. The pictures (33x17, strides wider than the
// rows, chroma of 9 rows) come out of the GOP store byte for byte.
TEST_F(PlayMethodTest, BackwardPlayHandsOutEachGopReversed)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    pm.SetPlayDirection(SF_PLAY_BACKWARD);
    const uint8_t types[] = {SF_FRAME_SUB_TYPE_I, SF_FRAME_SUB_TYPE_P, SF_FRAME_SUB_TYPE_P, SF_FRAME_SUB_TYPE_I,
                             SF_FRAME_SUB_TYPE_P};
    std::vector<std::unique_ptr<OwnPicture>> pictures;
    for (uint32_t seq = 1; seq <= 5; ++seq) {
        pictures.push_back(std::make_unique<OwnPicture>(33, 17, 48, seq));
        __SF_AVINDEX_INFO index = videoIndex(seq, types[seq - 1]);
        ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_BACKWARD, &pictures.back()->out, &index, kFrameUs, 0), 1);
        // The picture was copied: the caller's memory may be reused at once.
        fillPicture(pictures.back()->out, 0);
    }
    EXPECT_EQ(pm.GetQueuedVideoCount(), 5);
    for (int i = 0; i < 4; ++i) {
        tick(pm);
    }
    std::vector<uint32_t> order;
    for (const Event& e : listener.take()) {
        if (e.kind == Event::Video) {
            EXPECT_EQ(e.flag, 0);
            order.push_back(e.seq);
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1}));

    __SF_AVINDEX_INFO end{};
    ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_BACKWARD, nullptr, &end, 0, 1), 1);
    for (int i = 0; i < 4; ++i) {
        tick(pm);
    }
    std::vector<Event> rest = listener.take();
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].kind, Event::Video);
    EXPECT_EQ(rest[0].seq, 5u);
    EXPECT_EQ(rest[1].kind, Event::Video);
    EXPECT_EQ(rest[1].seq, 4u);
    EXPECT_EQ(rest[2].kind, Event::Finished);
    EXPECT_EQ(listener.mismatches.load(), 0);
    // Only the picture on screen keeps its block.
    EXPECT_EQ(pm.GetGopFreeCount(), kPlayGopBlocks - 1);
    EXPECT_EQ(pm.GetQueuedVideoCount(), 0);
    pm.Clear();
    EXPECT_EQ(pm.GetGopFreeCount(), kPlayGopBlocks);
    EXPECT_EQ(pm.Stop(), 1);
}

// Backward: decoding waits while more than three I frames are queued, and
// goes on as soon as the render side plays one: the wait holds no lock.
TEST_F(PlayMethodTest, BackwardDecodingWaitsForQueuedKeyFramesWithoutTheLock)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    pm.SetPlayDirection(SF_PLAY_BACKWARD);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    for (uint32_t seq = 1; seq <= 4; ++seq) {
        __SF_AVINDEX_INFO index = videoIndex(seq, SF_FRAME_SUB_TYPE_I);
        ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_BACKWARD, nullptr, &index, kFrameUs, 0), 1);
    }
    auto waiting = std::async(std::launch::async, [&] { return pm.GetRefFrame(nullptr); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    tick(pm);  // plays the first I frame: three left
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_NE(waiting.get(), nullptr);
    EXPECT_EQ(pm.Stop(), 1);
}

// The redraw: every 500 ms without pictures to play, every 100 ms paused;
// nothing before a picture was shown; RefreshPlay asks with refresh 1.
TEST_F(PlayMethodTest, LastPictureIsShownAgainEvery500msOr100msWhenPaused)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    for (int ms = 0; ms < 1200; ++ms) {
        ++g_tickMs;
        tick(pm);
    }
    EXPECT_EQ(listener.count(), 0u);
    EXPECT_FALSE(pm.RefreshPlay());

    addPooled(pm, 7);
    const uint64_t shown = g_tickMs.load();
    tick(pm);
    auto redrawsOver = [&](int ms) {
        listener.take();
        for (int i = 0; i < ms; ++i) {
            ++g_tickMs;
            tick(pm);
        }
        std::vector<uint64_t> at;
        for (const Event& e : listener.take()) {
            EXPECT_EQ(e.kind, Event::LastVideo);
            EXPECT_EQ(e.flag, 0);
            EXPECT_EQ(e.seq, 7u);
            at.push_back(e.tick);
        }
        return at;
    };
    EXPECT_EQ(redrawsOver(1600), (std::vector<uint64_t>{shown + 500, shown + 1000, shown + 1500}));
    ASSERT_EQ(pm.Pause(1), 1);
    const uint64_t paused = g_tickMs.load();
    EXPECT_EQ(redrawsOver(350), (std::vector<uint64_t>{paused + 1, paused + 101, paused + 201, paused + 301}));

    EXPECT_TRUE(pm.RefreshPlay());
    const std::vector<Event> refresh = listener.take();
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].kind, Event::LastVideo);
    EXPECT_EQ(refresh[0].flag, 1);
    EXPECT_EQ(pm.Stop(), 1);
    EXPECT_EQ(pm.Stop(), -1);
}

// A late timer's catch-up calls skip the pictures a newer one replaces but
// show the newest queued one (and the first one since the start); redraws
// then show that one again. Audio in a catch-up is skipped either way.
TEST_F(PlayMethodTest, CatchUpShowsTheNewestQueuedPicture)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    for (uint32_t seq = 1; seq <= 4; ++seq) {
        addPooled(pm, seq);
        addAudio(pm, 100 + seq);
    }
    for (int i = 0; i < 4; ++i) tick(pm, 1);
    std::vector<std::pair<uint32_t, int>> video;
    for (const Event& e : listener.take()) {
        if (e.kind == Event::Video) {
            video.emplace_back(e.seq, e.flag);
        } else if (e.kind == Event::Audio) {
            EXPECT_EQ(e.flag, 1) << e.seq;
        }
    }
    EXPECT_EQ(video, (std::vector<std::pair<uint32_t, int>>{{1, 0}, {2, 1}, {3, 1}, {4, 0}}));
    EXPECT_EQ(listener.mismatches.load(), 0);
    g_tickMs += 600;
    tick(pm);
    const std::vector<Event> redraw = listener.take();
    ASSERT_EQ(redraw.size(), 1u);
    EXPECT_EQ(redraw[0].kind, Event::LastVideo);
    EXPECT_EQ(redraw[0].seq, 4u);
    EXPECT_EQ(pm.Stop(), 1);
}

// Frames without a picture (thrown or undecodable ones) replace nothing on
// the screen: a late timer shows the last picture before them, so a file
// whose last frames have none still ends with its last picture shown.
TEST_F(PlayMethodTest, CatchUpShowsTheLastPictureBeforeFramesWithoutOne)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    for (uint32_t seq = 1; seq <= 3; ++seq) addPooled(pm, seq);
    for (uint32_t seq = 4; seq <= 5; ++seq) {
        __SF_AVINDEX_INFO index = videoIndex(seq, SF_FRAME_SUB_TYPE_P);
        ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &index, kFrameUs, 0), 1);
    }
    __SF_AVINDEX_INFO end = videoIndex(6, SF_FRAME_SUB_TYPE_P);
    ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &end, 0, 1), 1);
    for (int i = 0; i < 6; ++i) tick(pm, 1);
    std::vector<std::pair<uint32_t, int>> video;
    int finished = 0;
    for (const Event& e : listener.take()) {
        if (e.kind == Event::Video) video.emplace_back(e.seq, e.flag);
        if (e.kind == Event::Finished) ++finished;
    }
    EXPECT_EQ(video, (std::vector<std::pair<uint32_t, int>>{{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 1}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_EQ(pm.Stop(), 1);
    expectNoHolds(pm);
}

// The first picture since the start (an opened file) and the first since an
// emptying (a seek) are shown even by a late timer that finds the next
// picture already queued: the catch-up passes over none of them.
TEST_F(PlayMethodTest, CatchUpNeverPassesOverTheFirstPictureSinceStartOrClear)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    // A frame without a picture first: the first picture is still to come.
    __SF_AVINDEX_INFO none = videoIndex(1, SF_FRAME_SUB_TYPE_P);
    ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &none, kFrameUs, 0), 1);
    addPooled(pm, 2);
    addPooled(pm, 3);
    addPooled(pm, 4);
    for (int i = 0; i < 2; ++i) tick(pm, 1);
    // A seek empties the queue; the decoder queues two pictures of the new
    // place before the late timer comes.
    ASSERT_EQ(pm.Clear(), 1);
    g_tickMs += 10;
    addPooled(pm, 10);
    addPooled(pm, 11);
    tick(pm, 1);
    // A second seek at once, before any picture of the first was played.
    ASSERT_EQ(pm.Clear(), 1);
    addPooled(pm, 20);
    addPooled(pm, 21);
    addPooled(pm, 22);
    for (int i = 0; i < 3; ++i) tick(pm, 1);
    std::vector<std::pair<uint32_t, int>> video;
    for (const Event& e : listener.take()) {
        if (e.kind == Event::Video) video.emplace_back(e.seq, e.flag);
    }
    EXPECT_EQ(video, (std::vector<std::pair<uint32_t, int>>{
                         {1, 1}, {2, 0}, {3, 1}, {4, 1}, {10, 0}, {11, 1}, {20, 0}, {21, 1}, {22, 0}}));
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_EQ(pm.Stop(), 1);
    expectNoHolds(pm);
}

// A timer that stays late while decoding keeps one picture ahead: each
// catch-up call finds a newer picture queued. It still shows a picture once
// none was shown for the redraw time, and the file's last one at its end.
TEST_F(PlayMethodTest, ATimerThatStaysLateStillShowsAPictureEveryRedrawTime)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    const uint64_t started = g_tickMs.load();
    constexpr uint32_t kLast = 40;
    addPooled(pm, 1);
    for (uint32_t seq = 2; seq <= kLast; ++seq) {
        addPooled(pm, seq);
        tick(pm, 1);
        g_tickMs += 40;
    }
    __SF_AVINDEX_INFO end = videoIndex(kLast + 1, SF_FRAME_SUB_TYPE_P);
    ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &end, 0, 1), 1);
    tick(pm, 1);
    tick(pm, 1);
    std::vector<uint32_t> shown;
    uint64_t last = started;
    uint64_t longest = 0;
    int finished = 0;
    for (const Event& e : listener.take()) {
        if (e.kind == Event::Finished) ++finished;
        if (e.kind != Event::Video || e.flag != 0) continue;
        shown.push_back(e.seq);
        longest = std::max(longest, e.tick - last);
        last = e.tick;
    }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), kLast);
    EXPECT_LE(longest, kPlayRedrawMs + 40) << "longest time without a picture shown";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_EQ(pm.Stop(), 1);
    expectNoHolds(pm);
}

// The first picture since the start, and the first since an emptying (a
// seek), wakes the timer so that it is shown at once; once a picture has
// been shown, queuing more does not (they keep their pace), nor does a
// frame without a picture.
TEST_F(PlayMethodTest, FirstPictureSinceStartOrClearWakesTheTimer)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    __SF_AVINDEX_INFO bare = videoIndex(1, SF_FRAME_SUB_TYPE_P);
    ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &bare, kFrameUs, 0), 1);
    EXPECT_EQ(timer.wakes.load(), 0);
    addPooled(pm, 2, SF_FRAME_SUB_TYPE_I);
    EXPECT_EQ(timer.wakes.load(), 1);
    tick(pm);  // the bare frame
    tick(pm);  // picture 2, shown
    addPooled(pm, 3);
    addPooled(pm, 4);
    EXPECT_EQ(timer.wakes.load(), 1);
    EXPECT_EQ(pm.Clear(), 1);
    addPooled(pm, 5, SF_FRAME_SUB_TYPE_I);
    EXPECT_EQ(timer.wakes.load(), 2);
    EXPECT_EQ(pm.Stop(), 1);
}

// With a running timer on a clock that stands still: a picture shown with
// 40 ms to its successor leaves the port due 40 ms ahead; after an emptying
// the next picture is still shown, before the clock moves at all, and the
// one queued behind it waits for its pace.
TEST_F(PlayMethodTest, FirstPictureAfterClearIsShownBeforeItsPaceSlot)
{
    CPlayTimer running(&frozenClockUs, 1);
    CountedPlayMethod pm(1, &running, &fakeTickMs);
    ASSERT_EQ(pm.Start(&listener, 0), 1);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    auto shown = [&](uint32_t seq) {
        return talvo::test::waitFor([&] {
            for (const Event& e : listener.peek())
                if (e.kind == Event::Video && e.seq == seq && e.flag == 0) return true;
            return false;
        });
    };
    addPooled(pm, 1, SF_FRAME_SUB_TYPE_I);
    ASSERT_TRUE(shown(1));  // the first since the start
    addPooled(pm, 2);  // due 40 ms after picture 1: emptied unshown
    EXPECT_EQ(pm.Clear(), 1);
    listener.take();
    addPooled(pm, 3, SF_FRAME_SUB_TYPE_I);
    ASSERT_TRUE(shown(3));
    addPooled(pm, 4);
    std::this_thread::sleep_for(30ms);
    for (const Event& e : listener.take()) {
        EXPECT_NE(e.seq, 4u) << "the second picture keeps its pace";
    }
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_EQ(pm.Stop(), 1);
}

// Paused, a queued picture waits; stepping plays exactly the asked number
// (audio skipped); StepGo plays one at once; a count below 1 changes nothing.
TEST_F(PlayMethodTest, PauseAndStepping)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    addPooled(pm, 1, SF_FRAME_SUB_TYPE_I);
    addAudio(pm, 2);
    addPooled(pm, 3);
    addPooled(pm, 4);
    ASSERT_EQ(pm.Pause(1), 1);
    tick(pm);
    EXPECT_EQ(listener.count(), 0u);

    EXPECT_EQ(pm.PlayNextVideoFrames(0), 0);
    ASSERT_EQ(pm.PlayNextVideoFrames(2), 1);
    EXPECT_EQ(pm.PlayNextVideoFrames(0), 0);  // the two steps stay
    for (int i = 0; i < 4; ++i) {
        tick(pm);
    }
    std::vector<Event> events = listener.take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Event::Video);
    EXPECT_EQ(events[0].seq, 1u);
    EXPECT_EQ(events[0].flag, 0);
    EXPECT_EQ(events[1].kind, Event::Audio);
    EXPECT_EQ(events[1].flag, 1);
    EXPECT_EQ(events[2].kind, Event::Video);
    EXPECT_EQ(events[2].seq, 3u);

    EXPECT_TRUE(pm.StepGo());
    events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].seq, 4u);
    EXPECT_EQ(events[0].flag, 0);
    EXPECT_FALSE(pm.StepGo());
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_EQ(pm.Stop(), 1);
    EXPECT_EQ(pm.Pause(1), 0);  // no listener after the stop
}

// Clear hands every entry over as skipped (the end mark without
// OnPlayFinished) and leaves no display hold, no last frame, no GOP block
// and nothing counted; the pool then gives out every frame again.
TEST_F(PlayMethodTest, ClearLeavesNoHold)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    addPooled(pm, 1, SF_FRAME_SUB_TYPE_I);
    tick(pm);  // shown: the pool's last frame
    addPooled(pm, 2);
    addAudio(pm, 3);
    addPooled(pm, 4);
    pm.SetPlayDirection(SF_PLAY_BACKWARD);
    for (uint32_t seq = 5; seq <= 6; ++seq) {
        OwnPicture picture(64, 48, 64, seq);
        __SF_AVINDEX_INFO index = videoIndex(seq, SF_FRAME_SUB_TYPE_P);
        ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_BACKWARD, &picture.out, &index, kFrameUs, 0), 1);
    }
    __SF_AVINDEX_INFO end{};
    ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &end, 0, 1), 1);
    EXPECT_EQ(pm.GetGopFreeCount(), kPlayGopBlocks - 2);
    EXPECT_EQ(pm.GetDelayTime(), 4 * kFrameUs);
    listener.take();

    EXPECT_EQ(pm.Clear(), 1);
    std::vector<uint32_t> seqs;
    for (const Event& e : listener.take()) {
        EXPECT_NE(e.kind, Event::Finished);
        EXPECT_EQ(e.flag, 1) << e.seq;
        seqs.push_back(e.seq);
    }
    EXPECT_EQ(seqs, (std::vector<uint32_t>{2, 3, 4, 6, 5}));
    expectNoHolds(pm);
    EXPECT_EQ(pm.GetGopFreeCount(), kPlayGopBlocks);
    EXPECT_EQ(pm.GetQueuedVideoCount(), 0);
    EXPECT_EQ(pm.GetQueuedAudioCount(), 0);
    EXPECT_EQ(pm.GetDelayTime(), 0);
    __SF_FRAME_INFO last{};
    EXPECT_EQ(pm.GetLastFrameInfo(last), 0);

    pm.SetPlayDirection(SF_PLAY_FORWARD);
    addPooled(pm, 10);
    tick(pm);
    addPooled(pm, 11);
    EXPECT_EQ(pm.Stop(), 1);
    expectNoHolds(pm);
}

// Audio alone on the talk ports: a listener that marks blocks as droppable
// and more than 2 s queued drop the queued audio, and only the audio: the
// picture queued among it keeps its frame until it is played.
TEST_F(PlayMethodTest, LaggingAudioIsDroppedOnlyOnTheTalkPortsAndOnlyAudio)
{
    for (int port : {kPlayRawPcmPort, kPlayTalkAudioPort, 5}) {
        SCOPED_TRACE(port);
        const bool drops = port != 5;
        CountedPlayMethod pm(port, &timer, &fakeTickMs);
        start(pm);
        listener.audioFlags = 1;
        ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
        for (uint32_t seq = 1; seq <= 60; ++seq) {
            addAudio(pm, seq);  // 20 ms each
        }
        const DEC_OUTPUT_PARAM picture = addPooled(pm, 61, SF_FRAME_SUB_TYPE_I);
        for (uint32_t seq = 62; seq <= 121; ++seq) {
            addAudio(pm, seq);
        }
        __SF_AVINDEX_INFO end{};
        ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &end, 0, 1), 1);
        ASSERT_EQ(pm.GetQueuedAudioCount(), 120);

        EXPECT_EQ(tick(pm), 20000);  // 122 entries queued × 20 ms > 2 s
        EXPECT_EQ(pm.GetQueuedAudioCount(), drops ? 0 : 119);
        EXPECT_EQ(pm.GetQueuedVideoCount(), 1);
        EXPECT_TRUE(pm.WithRefFramePool([&](const CRefFramePool& pool) { return pool.DisplayHeld(picture.nIndex); }));
        listener.take();
        if (drops) {
            tick(pm);  // the picture, then the end mark
            const std::vector<Event> events = listener.take();
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].seq, 61u);
            EXPECT_EQ(events[0].flag, 0);
            EXPECT_EQ(events[1].kind, Event::Finished);
            addAudio(pm, 200);
            EXPECT_EQ(pm.GetQueuedAudioCount(), 1);
        }
        listener.audioFlags = 0;
        EXPECT_EQ(pm.Stop(), 1);
        expectNoHolds(pm);
        listener.take();
    }
}

// Audio alone is paced by each block's own length, to the microsecond
// (44.1 kHz blocks are not whole milliseconds), shared by the stream's audio
// channels.
TEST_F(PlayMethodTest, AudioAloneIsPacedByTheBlockLength)
{
    struct Case {
        uint32_t bytes, rate;
        uint8_t channelCount;
        int interval;
    } const cases[] = {{320, 8000, 1, 20000}, {2048, 44100, 1, 23219}, {640, 8000, 2, 20000}, {1, 8000, 1, 62}};
    for (const Case& c : cases) {
        CountedPlayMethod pm(1, &timer, &fakeTickMs);
        start(pm);
        addAudio(pm, 1, c.bytes, c.rate, c.channelCount);
        EXPECT_EQ(tick(pm), c.interval) << c.bytes << " at " << c.rate;
        EXPECT_EQ(pm.Stop(), 1);
    }
}

TEST_F(PlayMethodTest, RefusalsQueueNothing)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    __SF_AVINDEX_INFO index = videoIndex(1, SF_FRAME_SUB_TYPE_I);
    EXPECT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, &index, kFrameUs, 0), -1);  // stopped
    EXPECT_EQ(pm.Start(nullptr, 0), -1);
    EXPECT_EQ(pm.Stop(), -1);
    start(pm);
    EXPECT_EQ(pm.Start(&listener, 0), -1);  // already started
    EXPECT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, nullptr, nullptr, kFrameUs, 0), -1);

    unsigned char pcm[320] = {};
    __SF_FRAME_INFO frame{};
    frame.nFrameType = SF_FRAME_TYPE_AUDIO;
    __SF_AUDIO_DECODE audio{};
    audio.pPcmData = pcm;
    audio.nPcmLength = sizeof pcm;
    EXPECT_EQ(pm.AddAudioFrame(SF_PLAY_BACKWARD, &frame, &audio), -1);
    __SF_AUDIO_DECODE empty = audio;
    empty.pPcmData = nullptr;
    EXPECT_EQ(pm.AddAudioFrame(SF_PLAY_FORWARD, &frame, &empty), -1);
    empty = audio;
    empty.nPcmLength = 0;
    EXPECT_EQ(pm.AddAudioFrame(SF_PLAY_FORWARD, &frame, &empty), -1);
    EXPECT_EQ(pm.GetQueuedAudioCount(), 0);
    EXPECT_EQ(pm.Stop(), 1);
    EXPECT_EQ(pm.AddAudioFrame(SF_PLAY_FORWARD, &frame, &audio), -1);
    EXPECT_EQ(pm.GetRefFrame(nullptr), nullptr);
}

// A backward frame the GOP store cannot take is dropped and not left
// counted (a counted frame would inflate the delay for good).
TEST_F(PlayMethodTest, BackwardFrameWithoutRoomIsDroppedAndUncounted)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    pm.SetPlayDirection(SF_PLAY_BACKWARD);
    OwnPicture picture(16, 16, 16, 1);
    for (int i = 0; i <= kPlayGopBlocks; ++i) {
        __SF_AVINDEX_INFO index = videoIndex(static_cast<uint32_t>(i), SF_FRAME_SUB_TYPE_P);
        ASSERT_EQ(pm.AddVideoFrame(SF_PLAY_BACKWARD, &picture.out, &index, 1000, 0), 1);
    }
    EXPECT_EQ(pm.GetGopFreeCount(), 0);
    EXPECT_EQ(pm.GetQueuedVideoCount(), kPlayGopBlocks);
    EXPECT_EQ(pm.GetDelayTime(), kPlayGopBlocks * 1000);
    EXPECT_EQ(pm.Stop(), 1);
}

// A decoder waiting for a frame gives up when the queue is emptied.
TEST_F(PlayMethodTest, ClearEndsAWaitForAFrame)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    for (uint32_t seq = 1; seq <= kPlayRefFrames; ++seq) {
        addPooled(pm, seq);  // every frame held for display
    }
    auto waiting = std::async(std::launch::async, [&] { return pm.GetRefFrame(nullptr); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    pm.Clear();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_NE(pm.GetRefFrame(nullptr), nullptr);
    EXPECT_EQ(pm.Stop(), 1);
}

// Seek generations: a picture (and audio) read before an emptying and handed
// over after it is dropped, with no hold left on its frame; what is read
// after it, or at the place sought while it happened, is queued and shown.
// The first frame at the place sought empties the queue itself and stays;
// a seek after its reading drops it all the same.
TEST_F(PlayMethodTest, WhatWasReadBeforeAnEmptyingIsDroppedWhenHandedOver)
{
    enum Step { Begin, EndOrdinary, EndSought, Clear, ClearOwn };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool shown;
    };
    const Case cases[] = {
        {"a pushed stream reads nothing itself", {Clear}, true},
        {"read, no emptying", {Begin, EndOrdinary}, true},
        {"read, then emptied", {Begin, EndOrdinary, Clear}, false},
        {"emptied while an ordinary frame was read", {Begin, Clear, EndOrdinary}, false},
        {"emptied while the place sought was read", {Begin, Clear, EndSought}, true},
        {"read after the emptying", {Clear, Begin, EndOrdinary}, true},
        {"the first frame sought empties the queue itself", {Begin, EndSought, ClearOwn}, true},
        {"sought again before the first frame sought empties", {Begin, EndSought, Clear, ClearOwn}, false},
        {"sought again after the first frame sought emptied", {Begin, EndSought, ClearOwn, Clear}, false},
        {"emptied by a fisheye size change of a stream", {ClearOwn}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedPlayMethod pm(1, &timer, &fakeTickMs);
        start(pm);
        ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
        addPooled(pm, 1, SF_FRAME_SUB_TYPE_I);
        tick(pm);
        listener.take();
        for (Step step : c.steps) {
            switch (step) {
            case Begin: pm.BeginFrameRead(); break;
            case EndOrdinary: pm.EndFrameRead(false); break;
            case EndSought: pm.EndFrameRead(true); break;
            case Clear: pm.Clear(); break;
            case ClearOwn: pm.ClearOwnFrame(); break;
            }
        }
        auto handOver = [&](uint32_t seq) {
            DEC_REF_FRAME* f = pm.GetRefFrame(nullptr);
            EXPECT_NE(f, nullptr);
            if (f == nullptr) return -2;
            DEC_OUTPUT_PARAM p = pictureIn(*f, 64, 48);
            fillPicture(p, seq);
            __SF_AVINDEX_INFO index = videoIndex(seq, SF_FRAME_SUB_TYPE_I);
            const int video = pm.AddVideoFrame(SF_PLAY_FORWARD, &p, &index, kFrameUs, 0);
            std::vector<unsigned char> pcm(320, 1);
            __SF_FRAME_INFO frame{};
            frame.nSize = kSFFrameInfoSize;
            frame.nFrameType = SF_FRAME_TYPE_AUDIO;
            frame.nFrameSeq = seq + 1;
            __SF_AUDIO_DECODE audio{};
            audio.pPcmData = pcm.data();
            audio.nBufferSize = kSFAudioDecodeBufferSize;
            audio.nPcmLength = 320;
            audio.nSamplesPerSec = 8000;
            audio.nBitsPerSample = 16;
            audio.nChannels = 1;
            EXPECT_EQ(pm.AddAudioFrame(SF_PLAY_FORWARD, &frame, &audio), video);
            return video;
        };
        auto shownNow = [&](uint32_t seq) {
            tick(pm);
            tick(pm);
            bool seen = false;
            for (const Event& e : listener.take())
                seen = seen || (e.kind == Event::Video && e.seq == seq && e.flag == 0);
            return seen;
        };
        EXPECT_EQ(handOver(7), c.shown ? 1 : 0);
        EXPECT_EQ(shownNow(7), c.shown);
        if (!c.shown) {
            EXPECT_EQ(pm.GetQueuedVideoCount(), 0);
            EXPECT_EQ(pm.GetQueuedAudioCount(), 0);
            expectNoHolds(pm);
            // The next read is of the generation now.
            pm.BeginFrameRead();
            pm.EndFrameRead(false);
            EXPECT_EQ(handOver(8), 1);
            EXPECT_TRUE(shownNow(8));
        }
        EXPECT_EQ(listener.mismatches.load(), 0);
        EXPECT_EQ(pm.Stop(), 1);
        // A new start reads nothing until it is told of a read.
        ASSERT_EQ(pm.Start(&listener, 0), 1);
        ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
        pm.Clear();
        EXPECT_EQ(handOver(9), 1);
        EXPECT_EQ(pm.Stop(), 1);
        listener.take();
    }
}

// Low-memory mode with an H.264 stream whose decoder keeps more frames than
// 2 to 4 (four references, three B-frames): the pool grows past 4 as the
// references need, and every picture comes out, equal to ffmpeg's, paced by
// a real render timer as a real-time stream.
TEST_F(PlayMethodTest, LowMemoryPoolGrowsToWhatTheStreamKeeps)
{
    const std::string path = talvo::test::mediaFixture(
        "pm_h264_refs4_176x144.h264",
        "-f lavfi -i testsrc2=size=176x144:rate=25 -t 2 -c:v libx264 -preset fast -bf 3 -refs 4 -g 50 "
        "-pix_fmt yuv420p -f h264");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with libx264 is needed";
    }
    const std::vector<std::string> expected = ffmpegFrameMd5("-i '" + path + "'");
    ASSERT_EQ(expected.size(), 50u);
    const std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_H264);

    class Md5Listener : public IPlayMethod {
    public:
        int OnPlayVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO*, int skip) override
        {
            std::lock_guard<std::mutex> g(lock);
            md5s.push_back(picture != nullptr && skip == 0 ? pictureMd5(*picture) : "skipped");
            return 1;
        }
        int OnPlayLastVideo(DEC_OUTPUT_PARAM*, __SF_FRAME_INFO*, int) override { return 1; }
        int OnPlayAudio(__SF_AUDIO_DECODE*, __SF_FRAME_INFO*, int) override { return 1; }
        int OnPlayFinished(__SF_PLAY_DIRECTION) override { return 1; }
        size_t count()
        {
            std::lock_guard<std::mutex> g(lock);
            return md5s.size();
        }
        std::mutex lock;
        std::vector<std::string> md5s;
    } md5Listener;

    CPlayTimer realTimer;
    CPlayMethod pm(1, &realTimer);
    ASSERT_EQ(pm.Start(&md5Listener, 1), 1);
    pm.SetStreamOpenMode(kPlayRealTimeStream);
    EXPECT_EQ(pm.WithRefFramePool([](const CRefFramePool& pool) { return pool.GetMaximum(); }),
              kPlayLowMemoryRefMaximum);
    // Should the pool stall, the watchdog empties the queue: the decoder then
    // gets no frame and the test fails instead of hanging.
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> g(doneLock);
        if (!doneSignal.wait_for(g, 30s, [&] { return done; })) {
            g.unlock();
            pm.Clear();
        }
    });

    CVideoDecode front;
    front.Reset(176, 144);
    uint32_t seq = 0;
    int noFrame = 0;
    auto decode = [&](const Bytes* packet) {
        pm.ResetRefResolution(176, 144);
        DEC_REF_FRAME* ref = pm.GetRefFrame(nullptr);
        if (ref == nullptr) {
            ++noFrame;
            return false;
        }
        DEC_INPUT_PARAM in{};
        in.pRefFrame = ref;
        in.pData = packet != nullptr ? const_cast<unsigned char*>(packet->data()) : nullptr;
        in.nLength = packet != nullptr ? static_cast<int32_t>(packet->size()) : 0;
        in.nMode1 = in.nMode2 = 1;
        in.nFlags = kDecodeNormalSpeed;
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        const int r = front.Decode(VIDEO_CODEC_H264, &in, &out, &ext);
        if (r < 0 || out.nIsUseful == 0) {
            return false;
        }
        __SF_AVINDEX_INFO index = videoIndex(++seq, SF_FRAME_SUB_TYPE_P, 25.0f);
        EXPECT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, &out, &index, kFrameUs, 0), 1);
        return true;
    };
    for (const Bytes& packet : packets) {
        decode(&packet);
        if (noFrame != 0) {
            break;  // stalled: the watchdog emptied the queue
        }
    }
    while (noFrame == 0 && decode(nullptr)) {
    }
    EXPECT_TRUE(talvo::test::waitFor([&] { return md5Listener.count() >= seq; }, 30s));
    {
        std::lock_guard<std::mutex> g(doneLock);
        done = true;
    }
    doneSignal.notify_one();
    watchdog.join();
    EXPECT_EQ(noFrame, 0);
    EXPECT_GT(pm.WithRefFramePool([](const CRefFramePool& pool) { return pool.GetMaximum(); }),
              kPlayLowMemoryRefMaximum);
    front.Close();
    EXPECT_EQ(pm.Stop(), 1);
    // A picture queued while the timer catches up on a late visit is handed
    // on as skipped; every shown one must be right.
    std::lock_guard<std::mutex> g(md5Listener.lock);
    ASSERT_EQ(md5Listener.md5s.size(), expected.size());
    int skipped = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (md5Listener.md5s[i] == "skipped") {
            ++skipped;
        } else {
            EXPECT_EQ(md5Listener.md5s[i], expected[i]) << "picture " << i;
        }
    }
    EXPECT_LE(skipped, 2);
}

// Every thread at once (a decoder, the render timer, a controller): shown
// pictures are never overwritten while queued, counts stay whole, and the
// stop leaves no hold. Run under ThreadSanitizer by the tsan preset.
TEST_F(PlayMethodTest, DecoderRendererAndControllerTogether)
{
    CPlayTimer realTimer(nullptr, 2);
    CPlayMethod pm(1, &realTimer);
    ASSERT_EQ(pm.Start(&listener, 0), 1);
    pm.SetStreamOpenMode(1);
    std::atomic<bool> stop{false};
    std::thread decoder([&] {
        uint32_t seq = 0;
        while (!stop.load()) {
            ++seq;
            pm.ResetRefResolution(64, 48);
            DEC_REF_FRAME* f = pm.GetRefFrame(nullptr);
            if (f == nullptr) {
                continue;  // emptied meanwhile
            }
            DEC_OUTPUT_PARAM p = pictureIn(*f, 64, 48);
            fillPicture(p, seq);
            const bool key = seq % 5 == 1;
            __SF_AVINDEX_INFO index = videoIndex(seq, key ? SF_FRAME_SUB_TYPE_I : SF_FRAME_SUB_TYPE_P);
            const __SF_PLAY_DIRECTION direction = (seq / 40) % 2 == 0 ? SF_PLAY_FORWARD : SF_PLAY_BACKWARD;
            pm.SetPlayDirection(direction);
            pm.AddVideoFrame(direction, &p, &index, 2000, 0);
            if (direction == SF_PLAY_FORWARD && seq % 3 == 0) {
                unsigned char pcm[64] = {};
                __SF_FRAME_INFO frame{};
                frame.nFrameType = SF_FRAME_TYPE_AUDIO;
                frame.nAudioChannelCount = 1;
                __SF_AUDIO_DECODE audio{};
                audio.pPcmData = pcm;
                audio.nPcmLength = sizeof pcm;
                audio.nSamplesPerSec = 8000;
                audio.nBitsPerSample = 16;
                audio.nChannels = 1;
                pm.AddAudioFrame(direction, &frame, &audio);
            }
        }
    });
    std::thread controller([&] {
        CYuvConvert converter;
        __SF_AVINDEX_INFO index{};
        for (int round = 0; !stop.load(); ++round) {
            pm.SetPlaySpeed(round % 3 == 0 ? 4.0f : 1.0f);
            pm.SetThrowFrameFlag(round % 4 == 0);
            pm.Pause(round % 7 == 0);
            if (round % 5 == 0) {
                pm.Clear();
            }
            pm.StepGo();
            pm.RefreshPlay();
            pm.GetLastFrame(converter);
            pm.GetLastIndexInfo(index);
            (void)pm.GetDelayTime();
            std::this_thread::sleep_for(3ms);
        }
    });
    std::this_thread::sleep_for(1500ms);
    stop = true;
    controller.join();
    pm.Pause(0);
    pm.Clear();  // ends a decoder's wait
    decoder.join();
    EXPECT_EQ(pm.Stop(), 1);
    expectNoHolds(pm);
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_GT(listener.count(), 50u);
}

}  // namespace
}  // namespace pmtest

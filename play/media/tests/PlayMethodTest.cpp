// The play method's pacing and display with a recording listener: cost
// times, backward play by GOP (pictures of odd sizes and wide strides come
// out byte for byte), the redraw rule on an injected clock, catching up,
// stepping and pause, and emptying (no hold left).
#include "play/media/tests/PlayMethodFixture.h"

namespace pmtest {
namespace {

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
        {"no usable speed: the entry's own time", 1.0f, 0, 0.0f, 0, SF_PLAY_FORWARD, 2, 0.0f, 40000},
        {"a negative speed: the entry's own time", 1.0f, 0, -2.0f, 0, SF_PLAY_FORWARD, 2, 0.0f, 40000},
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
    // Counted as passed over: the two pictures not shown.
    EXPECT_EQ(pm.GetPassedOverPictures(), 2u);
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
    // Frames without a picture pass no picture over.
    EXPECT_EQ(pm.GetPassedOverPictures(), 1u);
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
    // The emptyings' pictures (3, 4 and 11) are not passed over by a late
    // timer: 21 alone is.
    EXPECT_EQ(pm.GetPassedOverPictures(), 1u);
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

}  // namespace
}  // namespace pmtest

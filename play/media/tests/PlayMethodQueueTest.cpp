// The play method's queues: dropping lagging audio, refusals, waiting for
// reference frames without the lock and giving up when emptied, what was
// read before an emptying, low-memory pools with a real H.264 stream whose
// decoder keeps many references (every picture equals ffmpeg's), and a run
// of every thread at once for ThreadSanitizer.
#include "play/media/tests/PlayMethodFixture.h"

namespace pmtest {
namespace {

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
    // The emptying must come while the decoder waits: a thread started late
    // on a loaded machine would otherwise ask after it and rightly be given
    // a frame. Once the thread runs, 100 ms puts it well inside its wait.
    std::atomic<bool> asking{false};
    auto waiting = std::async(std::launch::async, [&] {
        asking = true;
        return pm.GetRefFrame(nullptr);
    });
    ASSERT_TRUE(talvo::test::waitFor([&] { return asking.load(); }, 5000ms));
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    pm.Clear();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_NE(pm.GetRefFrame(nullptr), nullptr);
    EXPECT_EQ(pm.Stop(), 1);
}

// A decoder waiting for a frame takes the one the render side lets go (a
// picture shown frees the one shown before it) at once, not at its next
// look at the pool (8 ms on; a minute here, so that only the frame let go
// can end the wait): after a seek its decoding starts then, and a paused
// seek's picture comes that much sooner. An emptying ends the wait at once
// as well.
TEST_F(PlayMethodTest, AFrameLetGoEndsAWaitForOneAtOnce)
{
    CountedPlayMethod pm(1, &timer, &fakeTickMs);
    start(pm);
    pm.SetFrameLookTimeForTests(60000);
    ASSERT_EQ(pm.ResetRefResolution(64, 48), 1);
    for (uint32_t seq = 1; seq <= kPlayRefFrames; ++seq) addPooled(pm, seq);  // every frame held for display
    tick(pm);  // the first shown: it frees none (it stays on the screen)
    for (int r = 0; r < 3; ++r) {
        std::atomic<bool> asking{false};
        auto waiting = std::async(std::launch::async, [&] {
            asking = true;
            return pm.GetRefFrame(nullptr);
        });
        ASSERT_TRUE(talvo::test::waitFor([&] { return asking.load(); }, 5000ms));
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << "a frame handed out while none was free";
        tick(pm);
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "round " << r;
        DEC_REF_FRAME* f = waiting.get();
        ASSERT_NE(f, nullptr);
        // Queued again, so that the pool stays without a free frame.
        DEC_OUTPUT_PARAM p = pictureIn(*f, 64, 48);
        fillPicture(p, 10 + uint32_t(r));
        __SF_AVINDEX_INFO index = videoIndex(10 + uint32_t(r), SF_FRAME_SUB_TYPE_P);
        EXPECT_EQ(pm.AddVideoFrame(SF_PLAY_FORWARD, &p, &index, kFrameUs, 0), 1);
    }
    auto waiting = std::async(std::launch::async, [&] { return pm.GetRefFrame(nullptr); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    pm.Clear();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "the emptying";
    EXPECT_EQ(waiting.get(), nullptr);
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

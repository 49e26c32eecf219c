// The play method's test fixture: a render timer that stays quiet, a play
// method that counts its timer calls, a listener that records what it is
// handed, and pictures whose bytes tell their frame number.
#pragma once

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

using namespace std::chrono_literals;

// A render timer that calls each client once after it joins and then never
// again: its clock stands still. The tests call OnTime themselves.
inline uint64_t frozenClockUs()
{
    return 1000000000ull;
}

inline std::atomic<uint64_t> g_tickMs{100000};

inline uint64_t fakeTickMs()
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
inline void fillPicture(const DEC_OUTPUT_PARAM& p, uint32_t seq)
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
inline DEC_OUTPUT_PARAM pictureIn(const DEC_REF_FRAME& f, int width, int height)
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

inline __SF_AVINDEX_INFO videoIndex(uint32_t seq, uint8_t subType, float exactRate = 0.0f)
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

inline constexpr int kFrameUs = 40000;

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

}  // namespace pmtest

// A port closed or released from its own callbacks, on the engine's own
// threads: the display callback (a render timer thread), the demux callback
// (the file's read thread, a pushed stream's frame thread) and the file-end
// callback, and a port released on
// another thread while a display callback holds its graph through a call
// that takes no port lock. Nothing may run in freed memory (ASan judges),
// no thread may wait for itself, and the port plays a file to its end
// afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "play/core/tests/StreamFixtures.h"
#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace std::chrono_literals;

const char* const kClipArgs =
    "-f lavfi -i testsrc2=size=160x120:rate=30 -frames:v 30 -c:v libx264 -preset ultrafast "
    "-g 10 -bf 0 -pix_fmt yuv420p";

std::string Clip()
{
    return talvo::test::mediaFixture("rc_h264.mp4", kClipArgs);
}

enum class Where { Display, Demux, FileEnd, StreamDemux };
enum class What { Release, StopCloseRelease, StopOnly };

struct Case {
    const char* name;
    Where where;
    What what;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// A callback's stop, close and release run after it has returned, on the
// port table's own thread; true once all of them are done.
bool AllHandedWorkDone()
{
    return talvo::test::waitFor([] { return Talvo::Play::CPortMgr::Instance().PendingWork() == 0; });
}

// What a callback did, once.
struct Done {
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> taken{false};
    bool finished = false;
    int ends = 0;
    What what = What::Release;
    bool closeStream = false;

    void Act(long port)
    {
        if (taken.exchange(true)) return;
        if (what != What::Release) PLAY_Stop(port);
        if (what == What::StopCloseRelease && closeStream) PLAY_CloseStream(port);
        else if (what == What::StopCloseRelease) PLAY_CloseFile(port);
        if (what != What::StopOnly) PLAY_ReleasePort(port);
        std::lock_guard<std::mutex> g(lock);
        finished = true;
        changed.notify_all();
    }
    bool Wait(std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, timeout, [this] { return finished; });
    }
};

void OnDisplay(long port, FRAME_DECODE_INFO* decode, FRAME_INFO_EX*, void* user)
{
    if (decode->nType == 0) static_cast<Done*>(user)->Act(port);
}

void OnDemux(long port, char*, long, void*, void*, void* user)
{
    static_cast<Done*>(user)->Act(port);
}

void OnFileEnd(unsigned int port, void* user)
{
    static_cast<Done*>(user)->Act(static_cast<long>(port));
}

void OnEndCount(unsigned int, void* user)
{
    auto* d = static_cast<Done*>(user);
    std::lock_guard<std::mutex> g(d->lock);
    ++d->ends;
    d->changed.notify_all();
}

// The port plays the clip to its end.
void PlaysToTheEnd(long port, const std::string& clip)
{
    Done end;
    ASSERT_EQ(PLAY_SetFileEndCallBack(port, &OnEndCount, &end), 1);
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    {
        std::unique_lock<std::mutex> g(end.lock);
        EXPECT_TRUE(end.changed.wait_for(g, 20s, [&] { return end.ends > 0; })) << "no end";
    }
    EXPECT_EQ(PLAY_Stop(port), 1);
    EXPECT_EQ(PLAY_CloseFile(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}

const char* const kStreamArgs =
    "-f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v libx264 -preset ultrafast "
    "-g 25 -bf 0 -pix_fmt yuv420p -f h264";

// A second of pictures packed into the container, as a device sends them.
pctest::Bytes PackedStream()
{
    const std::string clip = talvo::test::mediaFixture("rc_live_160x120.h264", kStreamArgs);
    if (clip.empty()) return {};
    const std::vector<pctest::Picture> pictures = pctest::cutPictures(pctest::readBytes(clip));
    pctest::Bytes out;
    pctest::Bytes stream;
    SG_HANDLE packer = pctest::containerPacker(out);
    for (size_t i = 0; i < pictures.size(); ++i) {
        SGFrameInfo f = pctest::pictureFrame(pictures[i], i, pctest::kPackedDate);
        const pctest::Bytes frame = pctest::package(packer, f, out);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    SG_DestroyHandle(packer);
    return stream;
}

// The port's pushed stream: its frame thread calls the demux callback, which
// stops, closes and releases the port.
void StreamReleasedFromItsFrameThread()
{
    pctest::Bytes stream = PackedStream();
    if (stream.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    Done done;
    done.what = What::StopCloseRelease;
    done.closeStream = true;
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, 1 << 20), 1);
    ASSERT_EQ(PLAY_SetDemuxCallBack(port, &OnDemux, &done), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    // Pushed until the port is gone; a refused block is the end of it.
    for (size_t at = 0; at < stream.size() && !done.taken.load();) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(1400, stream.size() - at));
        if (PLAY_InputData(port, stream.data() + at, n) == 1) at += n;
        else std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(done.Wait()) << "the callback never acted";
    ASSERT_TRUE(AllHandedWorkDone());
    EXPECT_EQ(PLAY_InputData(port, stream.data(), 1400), 0) << "a released port takes no data";
    EXPECT_FALSE(Talvo::Play::CPortMgr::Instance().HandedOut(static_cast<uint32_t>(port)))
        << "the release asked from the callback gave the port back";
}

class PlayReleaseFromCallback : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(PlayReleaseFromCallback, NothingRunsInFreedMemoryAndThePortIsReused)
{
    const Case& c = GetParam();
    if (c.where == Where::StreamDemux) {
        StreamReleasedFromItsFrameThread();
        if (HasFatalFailure() || IsSkipped()) return;
    }
    const std::string clip = Clip();
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    Done done;
    done.what = c.what;
    switch (c.where) {
    case Where::Display: ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(port, &OnDisplay, &done), 1); break;
    case Where::Demux: ASSERT_EQ(PLAY_SetDemuxCallBack(port, &OnDemux, &done), 1); break;
    case Where::FileEnd: ASSERT_EQ(PLAY_SetFileEndCallBack(port, &OnFileEnd, &done), 1); break;
    case Where::StreamDemux: PlaysToTheEnd(port, clip); return;
    }
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    ASSERT_TRUE(done.Wait()) << "the callback never acted";
    ASSERT_TRUE(AllHandedWorkDone());
    if (c.what != What::StopOnly) {
        EXPECT_FALSE(Talvo::Play::CPortMgr::Instance().HandedOut(static_cast<uint32_t>(port)))
            << "the release asked from the callback gave the port back";
    }
    if (c.what == What::StopOnly) {
        EXPECT_EQ(PLAY_CloseFile(port), 1);
        EXPECT_EQ(PLAY_ReleasePort(port), 1);
    }
    PlaysToTheEnd(port, clip);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayReleaseFromCallback,
                         testing::Values(Case{"DisplayRelease", Where::Display, What::Release},
                                         Case{"DisplayStopCloseRelease", Where::Display, What::StopCloseRelease},
                                         Case{"DisplayStop", Where::Display, What::StopOnly},
                                         Case{"DemuxRelease", Where::Demux, What::Release},
                                         Case{"DemuxStopCloseRelease", Where::Demux, What::StopCloseRelease},
                                         Case{"DemuxStop", Where::Demux, What::StopOnly},
                                         Case{"StreamDemuxStopCloseRelease", Where::StreamDemux,
                                              What::StopCloseRelease},
                                         Case{"FileEndRelease", Where::FileEnd, What::Release},
                                         Case{"FileEndStopCloseRelease", Where::FileEnd, What::StopCloseRelease}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// A display callback that keeps asking a lockless question while the port is
// released on another thread: the question's hold on the graph is then often
// the last one, and the graph would go on the render thread.
struct Asking {
    std::atomic<int> calls{0};
    std::atomic<bool> answered{false};
    std::atomic<bool> gone{false};
};

void OnDisplayAsk(long port, FRAME_DECODE_INFO* decode, FRAME_INFO_EX*, void* user)
{
    auto* a = static_cast<Asking*>(user);
    if (decode->nType != 0 || a->gone.load()) return;
    a->calls.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until) {
        if (PLAY_SetIdentity(port, 0) != 1) {
            a->gone.store(true);
            return;
        }
        a->answered.store(true);
    }
}

}  // namespace

TEST(PlayReleaseFromCallback, ReleasedWhileALocklessCallOnTheRenderThreadHoldsTheGraph)
{
    const std::string clip = Clip();
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    constexpr int kRounds = 16;
    // Each round's record outlives the test's rounds: a released graph may
    // still show a picture while it goes.
    std::deque<Asking> rounds(kRounds);
    long port = -1;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(PLAY_GetFreePort(&port), 1);
        Asking& asking = rounds[static_cast<size_t>(round)];
        ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(port, &OnDisplayAsk, &asking), 1);
        ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
        ASSERT_EQ(PLAY_Play(port, nullptr), 1);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!asking.answered.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(asking.answered.load()) << "no picture shown";
        // Released without a stop: the render thread is inside the callback.
        EXPECT_EQ(PLAY_ReleasePort(port), 1);
        while (!asking.gone.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(asking.gone.load()) << "the graph outlived its release";
    }
    ASSERT_TRUE(AllHandedWorkDone());
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    PlaysToTheEnd(port, clip);
}

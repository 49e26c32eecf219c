// The port table and the PLAY_ functions: the port state machine as one
// table, port allocation, ranges, the calls without port lock, sound ports
// and the raw-PCM port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "base/Log/MobileLog.h"
#include "play/core/SFUtils.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Play;

constexpr unsigned kPool = 2 * 1024 * 1024;

PORT_STATE StateOf(long port) { return CPortMgr::Instance().GetState(static_cast<uint32_t>(port)); }

TEST(PlayApi, PortStateMachine)
{
    const long port = 7;
    unsigned char bytes[16] = {};
    struct Step {
        const char* name;
        std::function<int()> call;
        int result;
        PORT_STATE after;
    } steps[] = {
        {"play a free port", [&] { return PLAY_Play(port, nullptr); }, 0, PORT_STATE_FREE},
        {"stop a free port", [&] { return PLAY_Stop(port); }, 0, PORT_STATE_FREE},
        {"input on a free port", [&] { return PLAY_InputData(port, bytes, sizeof bytes); }, 0, PORT_STATE_FREE},
        {"open with no pool", [&] { return PLAY_OpenStream(port, nullptr, 0, 0); }, 0, PORT_STATE_FREE},
        {"open a never allocated port", [&] { return PLAY_OpenStream(port, nullptr, 0, kPool); }, 1,
         PORT_STATE_OPENED},
        {"open again", [&] { return PLAY_OpenStream(port, nullptr, 0, kPool); }, 0, PORT_STATE_OPENED},
        {"input while opened", [&] { return PLAY_InputData(port, bytes, sizeof bytes); }, 0, PORT_STATE_OPENED},
        {"open mode while opened", [&] { return PLAY_SetStreamOpenMode(port, 0); }, 1, PORT_STATE_OPENED},
        {"play", [&] { return PLAY_Play(port, nullptr); }, 1, PORT_STATE_PLAYING},
        {"open mode while playing", [&] { return PLAY_SetStreamOpenMode(port, 0); }, 0, PORT_STATE_PLAYING},
        {"position while playing a stream", [&] { return PLAY_SetPlayPos(port, 0.5f); }, 0, PORT_STATE_PLAYING},
        {"stop", [&] { return PLAY_Stop(port); }, 1, PORT_STATE_STOPPED},
        {"stop again", [&] { return PLAY_Stop(port); }, 0, PORT_STATE_STOPPED},
        {"position while stopped", [&] { return PLAY_SetPlayPos(port, 0.5f); }, 0, PORT_STATE_STOPPED},
        {"input while stopped", [&] { return PLAY_InputData(port, bytes, sizeof bytes); }, 0, PORT_STATE_STOPPED},
        {"buffer type 2", [&] { return PLAY_ResetBuffer(port, 2); }, 1, PORT_STATE_STOPPED},
        {"buffer type 5", [&] { return PLAY_ResetBuffer(port, 5); }, 0, PORT_STATE_STOPPED},
        {"play again", [&] { return PLAY_Play(port, nullptr); }, 1, PORT_STATE_PLAYING},
        {"close while playing", [&] { return PLAY_CloseStream(port); }, 1, PORT_STATE_FREE},
        {"release a free port", [&] { return PLAY_ReleasePort(port); }, 1, PORT_STATE_FREE},
        {"close a free port", [&] { return PLAY_CloseStream(port); }, 0, PORT_STATE_FREE},
        {"a file does not open yet", [&] { return PLAY_OpenFile(port, const_cast<char*>("/nonexistent")); }, 0,
         PORT_STATE_FREE},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.call(), s.result) << s.name;
        EXPECT_EQ(StateOf(port), s.after) << s.name;
    }
    EXPECT_EQ(CPortMgr::Instance().PeekPlayGraph(port), nullptr) << "a free port keeps no graph";
}

TEST(PlayApi, FreePortsFrom101UntilExhausted)
{
    long port = -1;
    std::vector<long> taken;
    while (PLAY_GetFreePort(&port) == 1) taken.push_back(port);
    ASSERT_EQ(taken.size(), 411u);
    EXPECT_EQ(taken.front(), 101);
    EXPECT_EQ(taken.back(), 511);
    port = 42;
    EXPECT_EQ(PLAY_GetFreePort(&port), 0);
    EXPECT_EQ(port, 42) << "the out value is left alone";
    EXPECT_EQ(PLAY_GetFreePort(nullptr), 0);
    EXPECT_EQ(PLAY_Play(101, nullptr), 0) << "allocated, not opened";
    for (long p : taken) EXPECT_EQ(PLAY_ReleasePort(p), 1);
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    EXPECT_EQ(port, 101);
    PLAY_ReleasePort(port);
}

// A closed port is free but stays its caller's until released: the grid's
// windows let ports go and take them on several threads at once, and a port
// handed on between one window's close and its release was freed under the
// next window by that release, which then showed nothing.
TEST(PlayApi, AClosedPortIsNotHandedOnBeforeItsRelease)
{
    long first = -1;
    ASSERT_EQ(PLAY_GetFreePort(&first), 1);
    ASSERT_EQ(PLAY_OpenStream(first, nullptr, 0, kPool), 1);
    ASSERT_EQ(PLAY_Play(first, nullptr), 1);
    ASSERT_EQ(PLAY_CloseStream(first), 1);
    EXPECT_EQ(StateOf(first), PORT_STATE_FREE);

    long second = -1;
    ASSERT_EQ(PLAY_GetFreePort(&second), 1);
    EXPECT_NE(second, first) << "handed on before its caller released it";
    ASSERT_EQ(PLAY_OpenStream(second, nullptr, 0, kPool), 1);
    ASSERT_EQ(PLAY_Play(second, nullptr), 1);
    EXPECT_EQ(PLAY_ReleasePort(first), 1);
    EXPECT_EQ(StateOf(second), PORT_STATE_PLAYING) << "the first caller's release freed the second's port";

    // Released, it is handed out again.
    long again = -1;
    ASSERT_EQ(PLAY_GetFreePort(&again), 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(PLAY_ReleasePort(again), 1);
    EXPECT_EQ(PLAY_Stop(second), 1);
    EXPECT_EQ(PLAY_CloseStream(second), 1);
    EXPECT_EQ(PLAY_ReleasePort(second), 1);
}

// A port's lock held on a thread of its own, as through a long stop or
// close, until the holder is dropped or `limit` has passed.
class PortLockHolder {
public:
    PortLockHolder(long port, std::chrono::milliseconds limit)
        : m_thread([this, port, limit] {
              CSFAutoMutexLock guard(CPortMgr::Instance().GetMutex(static_cast<uint32_t>(port)));
              m_held = true;
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!m_drop && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              m_released = true;
          })
    {
        while (!m_held) std::this_thread::yield();
    }
    ~PortLockHolder()
    {
        m_drop = true;
        m_thread.join();
    }
    bool released() const { return m_released; }

private:
    std::atomic<bool> m_held{false}, m_drop{false}, m_released{false};
    std::thread m_thread;
};

// A port busy on another thread does not hold up the allocation of another
// one; with every other port taken, the allocation waits for the busy one.
TEST(PlayApi, FreePortPassesOverABusyPort)
{
    long first = -1;
    ASSERT_EQ(PLAY_GetFreePort(&first), 1);
    ASSERT_EQ(PLAY_ReleasePort(first), 1);
    long port = -1;
    {
        PortLockHolder busy(first, std::chrono::seconds(5));
        ASSERT_EQ(PLAY_GetFreePort(&port), 1);
        EXPECT_FALSE(busy.released()) << "the allocation waited for the busy port";
        EXPECT_NE(port, first);
    }
    EXPECT_EQ(PLAY_ReleasePort(port), 1);

    // Every port but the busy one taken: the second pass waits for it.
    std::vector<long> taken;
    long p = -1;
    while (PLAY_GetFreePort(&p) == 1) {
        if (p != first) taken.push_back(p);
    }
    ASSERT_EQ(PLAY_ReleasePort(first), 1);
    {
        PortLockHolder busy(first, std::chrono::milliseconds(50));
        ASSERT_EQ(PLAY_GetFreePort(&p), 1);
        EXPECT_TRUE(busy.released());
        EXPECT_EQ(p, first);
    }
    EXPECT_EQ(PLAY_ReleasePort(first), 1);
    for (long t : taken) EXPECT_EQ(PLAY_ReleasePort(t), 1);
}

TEST(PlayApi, RangesAndWindowIndexes)
{
    EXPECT_EQ(PLAY_OpenStream(512, nullptr, 0, kPool), 0);
    EXPECT_EQ(PLAY_OpenStream(-1, nullptr, 0, kPool), 0);
    ASSERT_EQ(PLAY_OpenStream(511, nullptr, 0, kPool), 1);
    EXPECT_EQ(PLAY_Scale(511, 2.0f, 0), 1);
    for (int index : {-1, 17, 1000}) {
        EXPECT_EQ(PLAY_Scale(511, 2.0f, index), 0) << index;
        EXPECT_EQ(PLAY_CleanScreen(511, 0, 0, 0, 255, index), 0) << index;
        EXPECT_EQ(PLAY_GetTranslateX(511, index), 0.0f) << index;
    }
    EXPECT_EQ(PLAY_CleanScreen(511, 0, 0, 0, 255, 16), 1);
    EXPECT_EQ(PLAY_CloseStream(511), 1);
}

TEST(PlayApi, LocklessCallsOnAPortWithoutGraphMakeNone)
{
    const long port = 12;
    EXPECT_EQ(PLAY_Scale(port, 2.0f, 0), 0);
    EXPECT_EQ(PLAY_GetScale(port, 0), 0.0f);
    EXPECT_EQ(PLAY_CleanScreen(port, 0, 0, 0, 255, 0), 0);
    int returned = 0;
    int value = 0;
    EXPECT_EQ(PLAY_QueryInfo(port, PLAY_QUERY_RENDER_NUM, reinterpret_cast<char*>(&value), 4, &returned), 0);
    EXPECT_EQ(PLAY_FisheyeEptzUpdate(port, nullptr, 0), 0);
    EXPECT_EQ(CPortMgr::Instance().PeekPlayGraph(port), nullptr);
}

TEST(PlayApi, LocklessCallsRaceOpenAndClose)
{
    const long port = 13;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                PLAY_Scale(port, 1.5f, 0);
                PLAY_GetTranslateX(port, 0);
                int value = 0;
                int returned = 0;
                PLAY_QueryInfo(port, PLAY_QUERY_MEDIA_INFO, reinterpret_cast<char*>(&value), 4, &returned);
                calls.fetch_add(1);
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), 1);
        ASSERT_EQ(PLAY_CloseStream(port), 1);
    }
    stop.store(true);
    for (auto& t : readers) t.join();
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(CPortMgr::Instance().PeekPlayGraph(port), nullptr);
}

TEST(PlayApi, SoundPortFollowsPlaySoundAndStopSound)
{
    EXPECT_EQ(PLAY_StopSound(), 0) << "no sound port";
    ASSERT_EQ(PLAY_OpenStream(20, nullptr, 0, kPool), 1);
    ASSERT_EQ(PLAY_OpenStream(21, nullptr, 0, kPool), 1);
    PLAY_PlaySound(20);
    EXPECT_EQ(CPortMgr::Instance().GetSoundPort(), 20u);
    PLAY_PlaySound(21);
    EXPECT_EQ(CPortMgr::Instance().GetSoundPort(), 21u);
    EXPECT_EQ(PLAY_StopSoundShare(21), 0) << "now is sound mode";
    // Closing the sound port leaves it the sound port: the next stop acts on
    // it (no graph there any more: nothing to stop) and clears it.
    EXPECT_EQ(PLAY_CloseStream(21), 1);
    EXPECT_EQ(CPortMgr::Instance().GetSoundPort(), 21u);
    EXPECT_EQ(PLAY_StopSoundShare(20), 0) << "now is sound mode";
    EXPECT_EQ(PLAY_StopSound(), 0);
    EXPECT_EQ(CPortMgr::Instance().GetSoundPort(), kNoSoundPort);
    EXPECT_EQ(PLAY_StopSoundShare(20), 0) << "port is not included";
    EXPECT_EQ(PLAY_CloseStream(20), 1);
}

// A new sound port stops the sound of the present one as PLAY_StopSound
// does, its entry trace included.
TEST(PlayApi, PlaySoundTracesTheStopOfThePresentSound)
{
    ASSERT_EQ(PLAY_OpenStream(22, nullptr, 0, kPool), 1);
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "PlayEngine");
    VC6LogTrace::SetMobileLogOutput(true);
    const std::string traced = talvo::test::captureStdout([] { PLAY_PlaySound(22); });
    VC6LogTrace::SetMobileLogOutput(false);
    const size_t play = traced.find("Enter PLAY_PlaySound.port:22");
    const size_t stop = traced.find("Enter PLAY_StopSound.");
    EXPECT_NE(play, std::string::npos) << traced;
    EXPECT_NE(stop, std::string::npos) << traced;
    EXPECT_LT(play, stop) << traced;
    EXPECT_EQ(PLAY_StopSound(), 1);
    EXPECT_EQ(PLAY_CloseStream(22), 1);
}

TEST(PlayApi, PlayMethodTimesAndSpeeds)
{
    CPlayGraph graph(300);
    EXPECT_EQ(graph.SetPlayMethod(240, 0, 2000, 0), 1);
    ASSERT_EQ(graph.OpenStream(kPool), 1);
    EXPECT_EQ(graph.StartTime(), 120000) << "the open puts back the real-time defaults";
    EXPECT_EQ(graph.FastTime(), 240000);
    struct Case {
        int start, slow, fast, failed, result;
    } cases[] = {{240, 0, 2000, 0, 1},       {100, 200, 150, 0, 0},    {0, 0, 1, 0, 1},
                 {-1, 0, 10, 0, 0},          {100001, 0, 200000, 0, 0}, {0, 0, 200001, 0, 0},
                 {50, 0, 40, 0, 0},          {10, 0, 100, 100, 0},     {10, 0, 100, 101, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(graph.SetPlayMethod(c.start, c.slow, c.fast, c.failed), c.result)
            << c.start << " " << c.slow << " " << c.fast << " " << c.failed;
    EXPECT_EQ(graph.SetPlayMethod(240, 0, 2000, 0), 1);
    EXPECT_EQ(graph.StartTime(), 240000);
    EXPECT_EQ(graph.FastTime(), 2000000);
    EXPECT_EQ(graph.SetStreamOpenMode(1), 1);
    EXPECT_EQ(graph.SetPlayMethod(0, 0, 1, 0), 0) << "refused in file-like mode";
    EXPECT_EQ(graph.SetStreamOpenMode(2), 0);
    EXPECT_EQ(graph.SetPlaySpeed(0.01f), 0);
    EXPECT_EQ(graph.SetPlaySpeed(65.0f), 0);
    EXPECT_EQ(graph.SetPlaySpeed(2.0f), 1);
    EXPECT_FLOAT_EQ(graph.PlaySpeed(), 2.0f);
    graph.CloseStream();
}

TEST(PlayApi, RawPcmBlocksOf64KiBAndMoreGoInPieces)
{
    const long port = 100;
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), 1);
    struct Seen {
        std::mutex lock;
        std::vector<uint32_t> payloads;
        std::vector<std::vector<unsigned char>> headers;
    } seen;
    ASSERT_EQ(PLAY_SetDemuxCallBack(
                  port,
                  [](long, char* frame, long, void*, void* data, void* user) {
                      auto* s = static_cast<Seen*>(user);
                      auto* d = static_cast<DEMUX_FRAME_DATA*>(data);
                      std::lock_guard<std::mutex> guard(s->lock);
                      s->payloads.push_back(d->nPayloadLength);
                      s->headers.emplace_back(frame, frame + 8);
                  },
                  &seen),
              1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    std::vector<unsigned char> pcm(70000, 0x11);
    EXPECT_EQ(PLAY_InputData(port, pcm.data(), static_cast<unsigned>(pcm.size())), 1);
    // The stream is recognised by its headers: a few more blocks.
    std::vector<unsigned char> more(1000, 0x22);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(PLAY_InputData(port, more.data(), static_cast<unsigned>(more.size())), 1);
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard<std::mutex> guard(seen.lock);
            if (seen.payloads.size() >= 2) break;
        }
        CSFSystem::SFSleep(10);
    }
    PLAY_CloseStream(port);
    std::lock_guard<std::mutex> guard(seen.lock);
    ASSERT_GE(seen.payloads.size(), 2u);
    EXPECT_EQ(seen.payloads[0], 65535u);
    EXPECT_EQ(seen.payloads[1], 4465u);
    EXPECT_EQ(seen.headers[0], (std::vector<unsigned char>{0x00, 0x00, 0x01, 0xF0, 0x1E, 0x02, 0xFF, 0xFF}));
    EXPECT_EQ(seen.headers[1], (std::vector<unsigned char>{0x00, 0x00, 0x01, 0xF0, 0x1E, 0x02, 0x71, 0x11}));
}

}  // namespace

// Live view from the demo device into a play port: the network SDK's live
// data goes through PLAY_InputData, and the pictures shown are counted
// against the pictures the device sent.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "play/media/graph/PlayGraph.h"
#include "play/media/tests/GLFixtures.h"

namespace {

using namespace coretest;
using pmtest::haveGL;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;

constexpr uint32_t kFrames = 25;
constexpr unsigned kLivePool = 2 * 1024 * 1024;

struct Port {
    long port = -1;
    std::atomic<int> refused{0};
    std::mutex lock;
    std::set<int> shown;     // frame sequences of the pictures shown
    std::set<int> demuxed;   // frame sequences handed to decoding

    static void data(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, int32_t, LLONG user)
    {
        auto* p = reinterpret_cast<Port*>(user);
        if (type != 0)
            return;
        while (PLAY_InputData(p->port, buffer, size) == 0) {
            if (p->refused.fetch_add(1) > 2000)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    static void picture(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user)
    {
        if (decode->nType != 0)
            return;
        auto* p = static_cast<Port*>(user);
        std::lock_guard<std::mutex> guard(p->lock);
        p->shown.insert(info->nFrameSeq);
    }
    static void demux(long, char*, long, void* description, void*, void* user)
    {
        auto* p = static_cast<Port*>(user);
        auto* d = static_cast<DEMUX_FRAME_DESCRIPTION*>(description);
        if (d->nFrameType != 1)
            return;
        std::lock_guard<std::mutex> guard(p->lock);
        p->demuxed.insert(static_cast<int>(d->nFrameSeq));
    }
};

class PlayLiveDevice : public SdkTest {};

TEST_F(PlayLiveDevice, DeviceLiveStreamIsDecodedAndShown)
{
    REQUIRE_GL();
    if (!talvo::test::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string clip =
        talvo::test::mediaFixture("play-live-320x240.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 "
                                                            "-c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    DeviceOptions o = account();
    o.mainClip = {clip, 320, 240, 25};
    o.subClip = {clip, 320, 240, 25};
    o.livePace = 0;
    o.liveFramesPerOpen = kFrames;
    o.mediaPacketSize = 1000;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);

    talvo::platform::gl::OffscreenView view(320, 240);
    Port p;
    ASSERT_EQ(PLAY_GetFreePort(&p.port), 1);
    ASSERT_EQ(PLAY_OpenStream(p.port, nullptr, 0, kLivePool), 1);
    ASSERT_EQ(PLAY_SetStreamOpenMode(p.port, 0), 1);
    ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(p.port, &Port::picture, &p), 1);
    ASSERT_EQ(PLAY_SetDemuxCallBack(p.port, &Port::demux, &p), 1);
    ASSERT_EQ(PLAY_Play(p.port, &view), 1);

    LLONG live = CLIENT_StartRealPlay(h, 0, nullptr, 0, Port::data, nullptr, reinterpret_cast<LLONG>(&p), 3000);
    ASSERT_NE(live, 0) << std::hex << CLIENT_GetLastError();
    // The last picture stays with the parser until a next one begins.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(p.lock);
        return p.demuxed.size() >= kFrames - 1 && p.shown.count(*p.demuxed.rbegin()) == 1;
    }, std::chrono::seconds(15))) << [&] {
        std::lock_guard<std::mutex> guard(p.lock);
        std::string seen = std::to_string(p.demuxed.size()) + " demuxed, shown:";
        for (int seq : p.shown) seen += " " + std::to_string(seq);
        return seen;
    }();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // Every picture the device sent reaches decoding (the last one may
        // wait for a next frame).
        EXPECT_GE(p.demuxed.size(), kFrames - 1);
        EXPECT_LE(p.demuxed.size(), kFrames);
        // Pictures the render timer is late for are skipped (how many
        // depends on the machine's load); none is invented, and the first
        // and the last are shown.
        EXPECT_LE(p.shown.size(), p.demuxed.size());
        EXPECT_EQ(p.shown.count(*p.demuxed.begin()), 1u);
        for (int seq : p.shown) EXPECT_EQ(p.demuxed.count(seq), 1u) << seq;
    }
    EXPECT_EQ(p.refused.load(), 0);
    EXPECT_EQ(CLIENT_StopRealPlay(live), 1);
    EXPECT_EQ(PLAY_Stop(p.port), 1);
    EXPECT_EQ(PLAY_CloseStream(p.port), 1);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

}  // namespace

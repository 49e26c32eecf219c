// The talkers without a device: framing of captured blocks, the record
// requests of the RTSP talker, the life cycle and the handle object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/talk/AudioPacker.h"
#include "components/talk/AudioTalk.h"
#include "components/talk/Talker.h"
#include "play/media/graph/PlayApi.h"
#include "components/talk/tests/TalkTestSupport.h"

using namespace Talvo::Mobile::Talk;

using talktest::le32;

namespace {

// An RTSP talker whose sends are kept, and whose capture callback a test
// can drive by hand.
class KeepingTalker : public RTSPTalker {
public:
    std::vector<std::string> sent;
    int sendAudioData(const uint8_t* data, int, int length) override
    {
        sent.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        return 1;
    }
    void capture(const std::vector<uint8_t>& pcm) { onCaptured(pcm.data(), static_cast<unsigned>(pcm.size())); }
    long port() const { return m_port.load(); }
};

class TalkerTest : public ::testing::Test {
protected:
    KeepingTalker* make(int type, int rate, int pack)
    {
        auto* t = new KeepingTalker;
        auto* target = new RTSPTalkTarget;
        target->encodeType = type;
        target->sampleRate = rate;
        target->packType = pack;
        t->setTalkerTartget(target);
        m_talker.reset(t);
        return t;
    }
    std::unique_ptr<KeepingTalker> m_talker;
};

// A capture block larger than one piece is framed in pieces of at most
// 2,048 PCM bytes; sequence and time stamp run on over stop and restart.
TEST_F(TalkerTest, LargeBlocksAreFramedInPieces)
{
    KeepingTalker* t = make(14, 8000, 0);
    ASSERT_EQ(t->startTalk(100), 1);
    t->capture(std::vector<uint8_t>(10000, 0x20));
    ASSERT_EQ(t->sent.size(), 5u);
    const int payloads[5] = {1024, 1024, 1024, 1024, 904};
    int ts = 0;
    for (int i = 0; i < 5; ++i) {
        const auto* b = reinterpret_cast<const uint8_t*>(t->sent[static_cast<size_t>(i)].data());
        EXPECT_EQ(t->sent[static_cast<size_t>(i)].size(), static_cast<size_t>(payloads[i] + 36));
        EXPECT_EQ(le32(b + 8), static_cast<uint32_t>(i));
        ts += payloads[i] * 1000 / 16000;
        EXPECT_EQ(b[20] | b[21] << 8, ts);
    }
    EXPECT_EQ(t->stopTalk(100), 1);
    ASSERT_EQ(t->startTalk(100), 1);
    t->capture(std::vector<uint8_t>(1024, 0x20));
    const auto* b = reinterpret_cast<const uint8_t*>(t->sent.back().data());
    EXPECT_EQ(le32(b + 8), 5u);
    EXPECT_EQ(b[20] | b[21] << 8, ts + 32);
    EXPECT_EQ(t->stopTalk(100), 1);
}

TEST_F(TalkerTest, OldFrameWhenPackTypeIsSet)
{
    KeepingTalker* t = make(22, 16000, 1);
    ASSERT_EQ(t->startTalk(100), 1);
    t->capture(std::vector<uint8_t>(640, 0));
    ASSERT_EQ(t->sent.size(), 1u);
    EXPECT_EQ(t->sent[0].substr(0, 8), std::string("\x00\x00\x01\xF0\x0A\x04\x40\x01", 8));
    EXPECT_EQ(t->sent[0].size(), 328u);
    t->stopTalk(100);
}

TEST_F(TalkerTest, RecordRequestsAreCommandPackets)
{
    KeepingTalker* t = make(22, 16000, 0);
    EXPECT_EQ(t->requestOtherSideToStopRecord(), 0);  // no packer before the first start
    ASSERT_EQ(t->startTalk(100), 1);
    ASSERT_EQ(t->requestOtherSideToStopRecord(), 1);
    ASSERT_EQ(t->requestOtherSideToStartRecord(), 1);
    ASSERT_EQ(t->sent.size(), 2u);
    struct Want {
        uint8_t code;
        const char* text;
    };
    const Want want[2] = {{1, "AudioTalk.PressDown"}, {2, "AudioTalk.PopUp"}};
    for (int i = 0; i < 2; ++i) {
        const std::string& f = t->sent[static_cast<size_t>(i)];
        const auto* b = reinterpret_cast<const uint8_t*>(f.data());
        const size_t payload = 4 + std::strlen(want[i].text) + 1;
        ASSERT_EQ(f.size(), payload + 36);
        EXPECT_EQ(b[4], 0xF1);
        EXPECT_EQ(b[5], 3);
        EXPECT_EQ(b[26], 14);
        EXPECT_EQ(b[27], 2);
        EXPECT_EQ(le32(b + 8), static_cast<uint32_t>(i));
        EXPECT_EQ(b[28], want[i].code);
        EXPECT_EQ(f.substr(29, 3), std::string(3, '\0'));
        EXPECT_EQ(f.substr(32, payload - 4), std::string(want[i].text, payload - 4));
    }
    t->stopTalk(100);
}

TEST_F(TalkerTest, StopBeforeStartTouchesNothing)
{
    KeepingTalker* t = make(14, 8000, 0);
    EXPECT_EQ(t->stopTalk(100), 0);
    EXPECT_EQ(t->playSound(), 0);
    EXPECT_EQ(t->stopSound(), 0);
    EXPECT_EQ(t->port(), -1);
    // Device audio and captured blocks before a talk are dropped.
    const uint8_t block[320] = {};
    EXPECT_EQ(t->recvAudioData(block, 0, sizeof block), 0);
    t->capture(std::vector<uint8_t>(1024, 1));
    EXPECT_TRUE(t->sent.empty());
}

// A format without encoder refuses the start and holds no port.
TEST_F(TalkerTest, FailedStartHoldsNoPort)
{
    long before = -1;
    ASSERT_EQ(PLAY_GetFreePort(&before), 1);
    PLAY_ReleasePort(before);
    KeepingTalker* t = make(11, 8000, 0);
    EXPECT_EQ(t->startTalk(100), 0);
    EXPECT_EQ(t->port(), -1);
    long after = -1;
    ASSERT_EQ(PLAY_GetFreePort(&after), 1);
    PLAY_ReleasePort(after);
    EXPECT_EQ(after, before);
}

// The capture's start answers 1 whether or not a capture opened; a second
// start while talking is refused and keeps the first play port.
TEST_F(TalkerTest, CaptureStartAlwaysOneAndSecondStartRefused)
{
    RTSPTalker bare;
    EXPECT_EQ(bare.startSampleAudio(), 1);
    KeepingTalker* t = make(14, 8000, 0);
    ASSERT_EQ(t->startTalk(100), 1);
    const long port = t->port();
    EXPECT_EQ(t->startTalk(100), 0);
    EXPECT_EQ(t->port(), port);
    EXPECT_EQ(t->stopTalk(0), 1);
    long free = -1;
    ASSERT_EQ(PLAY_GetFreePort(&free), 1);
    PLAY_ReleasePort(free);
    EXPECT_EQ(free, port);
}

TEST_F(TalkerTest, CaptureBlockLength)
{
    const std::vector<std::pair<int, int>> table = {{8000, 1024}, {16000, 1024}, {31999, 1024},
                                                    {32000, 2048}, {44100, 2048}, {48000, 2048}};
    for (auto [rate, block] : table)
        EXPECT_EQ(Talker::captureBlockLength(rate), block) << rate;
}

// A talker destroyed while talking and capturing closes both first.
TEST_F(TalkerTest, DestroyedWhileCapturing)
{
    KeepingTalker* t = make(14, 8000, 0);
    ASSERT_EQ(t->startTalk(100), 1);
    EXPECT_EQ(t->startSampleAudio(), 1);
    m_talker.reset();
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    PLAY_ReleasePort(port);
}

class CountingListener : public IOSITalkerListener {
public:
    int ready = 0;
    int lastState = -1;
    void onPlayReady() override { ++ready; }
    void onState(int s) override { lastState = s; }
};

// The handle object owns its talker and the bridge; the bridge relays to the
// handle's listener and lets the handle go.
TEST_F(TalkerTest, HandleObjectAndBridge)
{
    EXPECT_EQ(audioTalk::createKaveoTalk(14, 8000, 16, 0, 0), nullptr);
    auto handle = audioTalk::createRTSPTalk("rtsp://127.0.0.1/talk", true, "key", 14, 8000, 16, 0);
    ASSERT_TRUE(handle);
    auto* target = static_cast<RTSPTalkTarget*>(handle->talker()->getTalkerTarget());
    EXPECT_EQ(target->url, "rtsp://127.0.0.1/talk");
    EXPECT_EQ(target->encrypt, 1);
    auto listener = std::make_shared<CountingListener>();
    handle->setListener(listener);
    std::weak_ptr<IOSITalker> weak = handle;
    // A bridge relays to the handle while it lives, and to nobody after.
    CTalkerBridgeListener bridge(handle);
    bridge.onPlayReady();
    bridge.onState(7);
    EXPECT_EQ(listener->ready, 1);
    EXPECT_EQ(listener->lastState, 7);
    EXPECT_EQ(handle->startTalk(100), 1);
    audioTalk::destroyTalk(handle);
    EXPECT_EQ(handle->talker(), nullptr);
    EXPECT_EQ(handle->stopTalk(100), 0);
    handle.reset();
    EXPECT_TRUE(weak.expired());
    bridge.onState(9);
    EXPECT_EQ(listener->lastState, 7);
}

}  // namespace

// PTZ control and talk through the CLIENT_ functions against the demo
// device: the PTZ packets it logs with their arrival times, and the talk both
// ways in the binary and the text protocol.
#include <gtest/gtest.h>

#include "netsdk/core/Manager.h"
#include "netsdk/core/PtzControl.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "tools/demo-device/DemoCoreServices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace coretest;
using talvo::demo::CoreServicesLog;
using talvo::demo::DemoDevice;

class PtzTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        m_dev = std::make_unique<DemoDevice>(account());
        talvo::demo::installCoreServices(*m_dev, &m_log);
        ASSERT_TRUE(m_dev->start());
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        CLIENT_Logout(m_login);
        SdkTest::TearDown();
    }

    // A first command through the device engine's control channel.
    bool firstCommand() { return CLIENT_QXPTZControl(m_login, 0, 10, 0, 1, 0, 0, nullptr) == 1; }
    // Everything the device got, once a last one-off command on the channel
    // (the first command's kind at a speed no test uses otherwise) has
    // arrived behind it: one connection keeps the order.
    std::vector<talvo::demo::PtzCommand> logUpToAMarker(int channel)
    {
        constexpr int kMarkerSpeed = 9;
        EXPECT_EQ(CLIENT_QXPTZControl(m_login, channel, 10, 0, kMarkerSpeed, 0, 0, nullptr), 1);
        EXPECT_TRUE(waitFor([&] {
            auto log = m_log.ptz();
            return !log.empty() && log.back().channel == channel && log.back().param2 == kMarkerSpeed;
        }));
        auto log = m_log.ptz();
        if (!log.empty()) log.pop_back();
        return log;
    }

    CoreServicesLog m_log;
    std::unique_ptr<DemoDevice> m_dev;
    LLONG m_login = 0;
};

TEST_F(PtzTest, RefusedCommandsAndTheJsonRoadOfAnUnlistedMethod)
{
    for (uint32_t command : {51u, 67u, 128u, 200u}) {
        for (BOOL stop : {0, 1}) {
            EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, command, 1, 1, 1, stop, nullptr), 0);
            EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
        }
    }
    tagPTZ_Control_Absolutely abs{};
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, 69, 0, 0, 0, 0, &abs), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0xFFFFFFFFu) << "the device does not list ptz.moveAbsolutely: -1";
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, 70, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x90000001u) << "a missing record: the road's trace code";
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, 75, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // A stop of a command that does not repeat sends nothing.
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, 10, 0, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_TRUE(logUpToAMarker(0).empty()) << "none of them reached the device";
}

// The two reading operations on the channel's PTZ object: asked only of a
// device that lists them, the object made for the question and destroyed.
TEST_F(PtzTest, StatusAndPresetsAreReadFromTheChannelsPtzObject)
{
    using talvo::demo::JsonRequest;
    CReqPtzControl ptz(&GetManager());
    auto* d = reinterpret_cast<afk_device_s*>(m_login);
    QX_PTZ_LOCATION_INFO status{};
    tagNET_PTZ_PRESET presets[2] = {};
    tagNET_PTZ_PRESET_LIST list{sizeof(tagNET_PTZ_PRESET_LIST), 2, 0, presets};
    // Not listed: nothing is sent.
    EXPECT_EQ(ptz.PTZControl_GetStatus(d, 1, &status, 1000), -1);
    EXPECT_EQ(static_cast<uint32_t>(ptz.PTZControl_GetPresetList(d, 1, &list, 1000)), NET_UNSUPPORTED);
    EXPECT_EQ(static_cast<uint32_t>(ptz.PTZControl_GetStatus(d, 1, nullptr, 1000)), NET_ILLEGAL_PARAM);

    m_dev->setJsonMethod("ptz.listMethod", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"method":["ptz.getStatus","ptz.getPresets"]})");
    });
    m_dev->setJsonMethod("ptz.factory.instance", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                    const JsonRequest& r) {
        return R"({"id":)" + std::to_string(r.id) + R"(,"result":31,"session":)" + std::to_string(r.session) + "}";
    });
    m_dev->setJsonMethod("ptz.getStatus", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"status":{"PresetID":6,"MoveStatus":"Moving","Action":"Tour"}})");
    });
    m_dev->setJsonMethod("ptz.getPresets", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"presets":[{"Index":1,"Name":"door"},{"Index":4,"Name":"yard"},)"
                                         R"({"Index":9,"Name":"gate"}]})");
    });
    // A fresh login asks for the method lists again.
    CLIENT_Logout(m_login);
    m_login = setUpLogin(*m_dev);
    ASSERT_NE(m_login, 0);
    d = reinterpret_cast<afk_device_s*>(m_login);
    ASSERT_EQ(ptz.PTZControl_GetStatus(d, 1, &status, 2000), 0);
    EXPECT_EQ(status.dwPresetID, 6u);
    EXPECT_EQ(status.bState, 1);
    ASSERT_EQ(ptz.PTZControl_GetPresetList(d, 1, &list, 2000), 0);
    EXPECT_EQ(list.dwRetPresetNum, 3u);
    EXPECT_STREQ(presets[1].szName, "yard");
    int made = 0, destroyed = 0;
    for (const JsonRequest& r : m_dev->jsonRequests()) {
        made += r.method == "ptz.factory.instance" ? 1 : 0;
        destroyed += r.method == "ptz.destroy" ? 1 : 0;
    }
    EXPECT_EQ(made, 2);
    EXPECT_EQ(destroyed, 2);
}

// The repeats on the timer's own thread and the real clock: they come, and
// end with the stop. (Their rhythm is pinned on the hand-moved clock below.)
TEST_F(PtzTest, HoldToMoveRepeatsOnTheTimerThreadUntilTheStop)
{
    ASSERT_TRUE(firstCommand()) << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 2, 0, 5, 6, 0, 0, nullptr), 1);  // up
    ASSERT_TRUE(waitFor([&] { return m_log.ptzCount() >= 4; })) << "sent at the call and on the ticks";
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 2, 0, 0, 0, 0, 1, nullptr), 1);  // release
    ASSERT_TRUE(waitFor([&] { return !m_log.ptz().empty() && m_log.ptz().back().stop; }));
    EXPECT_EQ(m_log.ptz()[1].command, 0);
}

// The repeat rhythm on a clock the test moves: while it is on, the SDK's
// timers run no thread and each tick runs on the test's thread when the
// clock reaches it.
class PtzClockTest : public PtzTest {
protected:
    void SetUp() override
    {
        CQXTimer::UseManualClock(true);
        PtzTest::SetUp();
    }
    void TearDown() override
    {
        PtzTest::TearDown();
        CQXTimer::UseManualClock(false);
    }
    static void advance(unsigned ms) { CQXTimer::AdvanceManualClock(ms); }
};

TEST_F(PtzClockTest, HoldToMoveRepeatsEveryHundredMillisecondsUntilTheStop)
{
    ASSERT_TRUE(firstCommand()) << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 2, 0, 5, 6, 0, 0, nullptr), 1);  // up, sent at once
    advance(99);
    advance(1);  // 100 ms: the first repeat
    advance(99);
    advance(1);  // 200 ms
    advance(100);  // 300 ms
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 2, 0, 0, 0, 0, 1, nullptr), 1);  // release
    advance(100);
    advance(100);  // nothing after the stop
    const auto log = logUpToAMarker(2);
    ASSERT_EQ(log.size(), 6u) << "the first command, up at the call and on three ticks, the stop";
    for (std::size_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].channel, 2);
        EXPECT_EQ(log[i].command, 0);
        EXPECT_FALSE(log[i].stop);
        EXPECT_EQ(log[i].param1, 5);
        EXPECT_EQ(log[i].param2, 6);
    }
    EXPECT_TRUE(log[5].stop);
    EXPECT_EQ(log[5].channel, 2);
}

TEST_F(PtzClockTest, ANewDirectionReplacesTheHeldOneAndNewSpeedsKeepTheRhythm)
{
    ASSERT_TRUE(firstCommand()) << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 0, 1, 1, 0, 0, nullptr), 1);  // up
    advance(100);  // up repeated
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 2, 3, 3, 0, 0, nullptr), 1);  // left replaces up
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 2, 7, 7, 0, 0, nullptr), 1);  // faster left
    advance(99);  // the left counts from its own start
    advance(1);
    advance(100);
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 2, 0, 0, 0, 1, nullptr), 1);
    advance(100);
    const auto log = logUpToAMarker(0);
    struct Want {
        int command;
        int speed;
        bool stop;
    };
    const Want want[] = {{0, 1, false}, {0, 1, false}, {2, 3, false}, {2, 7, false},
                         {2, 7, false}, {2, 7, false}, {2, 0, true}};
    ASSERT_EQ(log.size(), 1 + std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i + 1].command, want[i].command);
        EXPECT_EQ(log[i + 1].param1, want[i].speed);
        EXPECT_EQ(log[i + 1].stop, want[i].stop);
    }
}

TEST_F(PtzTest, AStopWhenNothingRepeatsIsSentAndSaysSo)
{
    ASSERT_TRUE(firstCommand()) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 1, 2, 0, 0, 0, 1, nullptr), 0) << "nothing repeated";
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    ASSERT_TRUE(waitFor([&] { return m_log.ptzCount() == 2; }));
    EXPECT_TRUE(m_log.ptz().back().stop);
}

namespace {

struct Audio {
    std::mutex mutex;
    std::string bytes;
    std::atomic<int> wrongFlag{0};
    static void callback(LLONG, char* data, uint32_t size, uint8_t flag, LLONG user)
    {
        auto* a = reinterpret_cast<Audio*>(user);
        if (flag != 1) ++a->wrongFlag;
        std::lock_guard<std::mutex> lock(a->mutex);
        a->bytes.append(data, size);
    }
    std::string snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }
};

}  // namespace

class TalkTest : public SdkTest {};

TEST_F(TalkTest, TheDemoToneIsAlawThatFfmpegDecodes)
{
    // Our A-law coder, judged by ffmpeg's decoder: every sample comes back
    // within the quantisation step of its segment.
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    talvo::test::TempDir dir;
    std::vector<int16_t> samples;
    std::string coded;
    for (int i = -32768; i < 32768; i += 7) {
        samples.push_back(static_cast<int16_t>(i));
        coded.push_back(static_cast<char>(talvo::demo::linearToAlaw(static_cast<int16_t>(i))));
    }
    talvo::test::writeFile(dir.path() + "/in.alaw", coded);
    auto r = talvo::test::runCommand("ffmpeg -v error -y -f alaw -ar 8000 -ac 1 -i '" + dir.path() +
                                     "/in.alaw' -f s16le '" + dir.path() + "/out.raw'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string pcm = talvo::test::readFile(dir.path() + "/out.raw");
    ASSERT_EQ(pcm.size(), samples.size() * 2);
    int bad = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        int16_t d = 0;
        std::memcpy(&d, pcm.data() + 2 * i, 2);
        int o = samples[i];
        int limit = std::max(32, std::abs(o) / 16 + 16);
        if (std::abs(d - o) > limit) ++bad;
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(TalkTest, AudioTravelsBothWays)
{
    auto o = account();
    o.talkAudioPackets = 8;
    CoreServicesLog log;  // outlives the device, whose thread writes it
    DemoDevice dev(o);
    talvo::demo::installCoreServices(dev, &log);
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    QXDEV_TALKDECODE_INFO enc{1, 8, 8000, {}};
    ASSERT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_ENCODE_TYPE, &enc), 1);
    ASSERT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_SERVER_MODE, nullptr), 1);
    Audio audio;
    LLONG talk = CLIENT_StartTalkEx(h, Audio::callback, reinterpret_cast<LLONG>(&audio));
    ASSERT_NE(talk, 0) << std::hex << CLIENT_GetLastError();
    ASSERT_TRUE(waitFor([&] { return log.talkStarts() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !log.audioOut().empty() && audio.snapshot().size() >= log.audioOut().size(); }));
    EXPECT_TRUE(audio.snapshot() == log.audioOut()) << "the device's audio, byte for byte";
    EXPECT_EQ(audio.wrongFlag.load(), 0);

    std::string tone = talvo::demo::alawTone(1600);
    for (std::size_t at = 0; at < tone.size(); at += 320) {
        EXPECT_EQ(CLIENT_TalkSendData(talk, tone.data() + at, 320), 320);
    }
    ASSERT_TRUE(waitFor([&] { return log.audioIn().size() >= tone.size(); }));
    EXPECT_TRUE(log.audioIn() == tone) << "the client's audio, byte for byte";

    EXPECT_EQ(CLIENT_StartTalkEx(h, nullptr, 0), 0) << "one talk per device and channel";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_TALK_OPENED);
    EXPECT_EQ(CLIENT_TalkSendData(talk, tone.data(), 0), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_StopTalkEx(talk), 1);
    EXPECT_TRUE(waitFor([&] { return log.talkStops() == 1; }));
    EXPECT_EQ(CLIENT_TalkSendData(talk, tone.data(), 320), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// A talk format taken from the device: a device that lists no format at all
// refuses the talk.
TEST_F(TalkTest, ADeviceListingNoTalkFormatRefusesTheTalk)
{
    CoreServicesLog log;  // outlives the device, whose thread writes it
    DemoDevice dev(account());
    talvo::demo::installCoreServices(dev, &log);
    dev.addFilter(0xA4, [](DemoDevice& d, DemoDevice::ConnId c, const talvo::demo::Packet& p) {
        if (p.header[8] != 10) return false;
        d.sendPacket(c, talvo::demo::answers::b4(10, std::string(32, '\0')));  // a head of 0 records
        return true;
    });
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    QXDEV_TALKDECODE_INFO fromDevice{0xFFFF, 0, 0, {}};
    ASSERT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_ENCODE_TYPE, &fromDevice), 1);
    ASSERT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_SERVER_MODE, nullptr), 1);
    EXPECT_EQ(CLIENT_StartTalkEx(h, nullptr, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_UNSUPPORTED) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(log.talkStarts(), 0) << "no talk channel was opened";
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(TalkTest, UnknownHandles)
{
    EXPECT_EQ(CLIENT_TalkSendData(0x55, const_cast<char*>("x"), 1), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_StopTalkEx(0x55), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(TalkTest, NewerDevicesAgreeTheTalkOverTheTextProtocol)
{
    for (int refusal : {-1, 3, 9}) {
        SCOPED_TRACE(refusal);
        auto o = account();
        o.protocolVersion = 6;
        o.talkRefusal = refusal;
        CoreServicesLog log;  // outlives the device, whose thread writes it
        DemoDevice dev(o);
        talvo::demo::installCoreServices(dev, &log);
        ASSERT_TRUE(dev.start());
        LLONG h = login(dev);
        ASSERT_NE(h, 0);
        LLONG talk = CLIENT_StartTalkEx(h, nullptr, 0);
        if (refusal < 0) {
            ASSERT_NE(talk, 0) << std::hex << CLIENT_GetLastError();
            auto requests = log.talkRequests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_NE(requests[0].find("State:1\r\n"), std::string::npos) << requests[0];
            EXPECT_EQ(CLIENT_StopTalkEx(talk), 1);
            requests = log.talkRequests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_NE(requests[1].find("State:0\r\n"), std::string::npos) << requests[1];
        } else {
            EXPECT_EQ(talk, 0);
            EXPECT_EQ(CLIENT_GetLastError(), refusal == 3 ? NET_ERROR_TALK_UNSUPPORTED_ENCODE : NET_ERROR_TALK_FAILED);
            // Nothing is left behind: the same talk can be tried again.
            EXPECT_EQ(CLIENT_StartTalkEx(h, nullptr, 0), 0);
            EXPECT_NE(CLIENT_GetLastError(), NET_ERROR_TALK_OPENED);
        }
        EXPECT_EQ(CLIENT_Logout(h), 1);
    }
}

TEST_F(TalkTest, AStartWaitingForItsDeviceDoesNotHoldUpOtherTalks)
{
    NET_PARAM p{};
    p.nLoginWaitMs = 1500;  // also the wait for the device's talk answer
    CLIENT_SetNetworkParam(&p);
    auto silent = account();
    silent.talkResult = -1;  // never answers a talk start
    // The logs outlive the devices, whose threads write them.
    CoreServicesLog slowLog;
    CoreServicesLog fastLog;
    DemoDevice slow(silent);
    talvo::demo::installCoreServices(slow, &slowLog);
    DemoDevice fast(account());
    talvo::demo::installCoreServices(fast, &fastLog);
    ASSERT_TRUE(slow.start());
    ASSERT_TRUE(fast.start());
    LLONG hs = login(slow);
    LLONG hf = login(fast);
    ASSERT_NE(hs, 0);
    ASSERT_NE(hf, 0);
    // The slow device's talk waits for an answer that never comes.
    struct {
        int32_t size;
        int32_t transfer;
        int32_t channel;
        uint8_t wait;
        uint8_t pad[3];
    } mode{16, 0, 0, 1, {}};
    ASSERT_EQ(CLIENT_SetDeviceMode(hs, QX_TALK_MODE3, &mode), 1);
    std::atomic<bool> slowDone{false};
    std::atomic<uint32_t> slowError{0};
    std::thread t([&] {
        LLONG talk = CLIENT_StartTalkEx(hs, nullptr, 0);
        if (talk == 0) slowError = CLIENT_GetLastError();
        slowDone = true;
    });
    const bool slowStarted = waitFor([&] { return slowLog.talkStarts() == 1; }, 1000ms);
    if (!slowStarted) t.join();
    ASSERT_TRUE(slowStarted) << "the slow device was asked for its talk";
    auto t0 = std::chrono::steady_clock::now();
    LLONG talk = CLIENT_StartTalkEx(hf, nullptr, 0);
    ASSERT_NE(talk, 0) << std::hex << CLIENT_GetLastError();
    std::string tone = talvo::demo::alawTone(320);
    EXPECT_EQ(CLIENT_TalkSendData(talk, tone.data(), 320), 320);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 700ms) << "not held up by the other device's wait";
    EXPECT_FALSE(slowDone.load());
    EXPECT_EQ(CLIENT_StopTalkEx(talk), 1);
    t.join();
    EXPECT_EQ(slowError.load(), NET_NETWORK_ERROR) << "no answer within the wait";
    EXPECT_EQ(CLIENT_Logout(hs), 1);
    EXPECT_EQ(CLIENT_Logout(hf), 1);
}

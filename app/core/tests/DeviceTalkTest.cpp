// The camera-mode talk against the demo device: start and stop, a second
// start to the same device, a switch to another device, plain talks and
// answered door calls (call state, subscription, hang-up, the device's end
// of the call), a talk cut off by the device, and a switch behind the
// waiting overlay that leaves the main thread free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/QXDeviceManager.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/core/tests/GlueFixture.h"
#include "components/talk/AudioTalk.h"
#include "platform/audio/Audio.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoVideoTalk.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;
using talvo::demo::DemoDomain;
using talvo::demo::DemoVideoTalk;

// The voice unit is made once per process: a tone as the microphone, the
// null backend as the speaker, both paced in real time.
bool configureSound()
{
    static const bool configured = [] {
        talvo::platform::audio::Configuration c;
        c.output = talvo::platform::audio::OutputBackend::Null;
        c.input = talvo::platform::audio::InputSource::Tone;
        talvo::platform::audio::configure(c);
        return true;
    }();
    return configured;
}

// One talk-format record (A-law, 16 bits, 8 kHz) in the device's list.
std::string alawFormatList()
{
    std::string reply(32, '\0');
    reply[0] = 1;
    std::string r(72, '\0');
    r[0] = 2;
    r[2] = 16;
    const uint32_t rate = 8000;
    for (int i = 0; i < 4; ++i) r[4 + static_cast<size_t>(i)] = static_cast<char>(rate >> (8 * i));
    return reply + r;
}

struct Calls {
    std::atomic<int> count{0};
    std::atomic<bool> withTalker{false};
    std::atomic<bool> onMain{false};
    std::function<void()> first;  // runs before the call is counted
    TalkInfo::Result callback()
    {
        return [this](std::shared_ptr<QXDevice>, std::shared_ptr<IOSITalker> talker) {
            if (first) first();
            withTalker = talker != nullptr;
            onMain = fd::isMainThread();
            ++count;
        };
    }
};

class DeviceTalkTest : public GlueTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configureSound());
        GlueTest::SetUp();
        QXDeviceManager::resetInstance();
        QXPushAlarmCenter::shareInstance().setPLastPlayEvent(nullptr);
    }
    void TearDown() override
    {
        auto& m = manager();
        if (m.isTalking()) m.stopTalkToDevice({}, false);
        settle();
        QXPushAlarmCenter::shareInstance().setPLastPlayEvent(nullptr);
        QXDeviceManager::resetInstance();
        GlueTest::TearDown();
    }
    static QXDeviceManager& manager() { return QXDeviceManager::instance(); }

    // A demo device that talks (and plays a door station through `domain`).
    std::shared_ptr<QXDevice> talkingDevice(const std::string& name = "talk")
    {
        auto config = std::make_unique<talvo::demo::ConfigServices>();
        config->setSystemInfo(10, alawFormatList());
        auto* raw = config.get();
        m_configs.push_back(std::move(config));
        // A recorder's channels are the targets of its calls.
        m_domain.setSupportTarget({"All"});
        m_domain.setTargetMethods("0", DemoVideoTalk::methods());
        auto& dev = startDevice({}, [this, raw](talvo::demo::DemoDevice& d) {
            m_domain.install(d);
            talvo::demo::installConfigServices(d, raw);
        });
        return addDevice(dev, name);
    }
    talvo::demo::DemoDevice& demo(size_t i = 0) { return *m_demo.at(i)->device; }

    // A push event of the device's channel 0 with the call id.
    std::shared_ptr<QXEvent> pushEvent(const std::shared_ptr<QXDevice>& d, const std::string& callId)
    {
        auto e = std::make_shared<QXEvent>();
        e->m_pDevice = d;
        e->m_nChannel = 0;
        e->m_szCallID = callId;
        QXPushAlarmCenter::shareInstance().setPLastPlayEvent(e);
        return e;
    }
    int count(const std::string& method) const
    {
        const auto m = m_domain.methods();
        return static_cast<int>(std::count(m.begin(), m.end(), method));
    }

    // Before the devices that use them go (the fixture's devices go last).
    std::vector<std::unique_ptr<talvo::demo::ConfigServices>> m_configs;
    DemoDomain m_domain{DemoVideoTalk::objects()};
    DemoVideoTalk m_phone{m_domain};
};

TEST_F(DeviceTalkTest, StartAndStop)
{
    EXPECT_EQ(manager().getTalkerWinIndex(), -1);
    auto d = talkingDevice();
    HeardObjects states(kTalkStateChangeNotification);
    Calls started, stopped;
    manager().startTalkToDevice(d, 0, 3, started.callback(), false);
    ASSERT_EQ(started.count.load(), 1);
    ASSERT_TRUE(started.withTalker.load());
    EXPECT_TRUE(manager().isTalking());
    EXPECT_TRUE(manager().isTalking(d->m_szUUID));
    EXPECT_FALSE(manager().isTalking("another"));
    EXPECT_EQ(manager().getTalkerWinIndex(), 3);
    EXPECT_EQ(manager().mTalker->mDeviceID, d->m_szUUID);
    EXPECT_FALSE(manager().mTalker->isTalkToChannel);
    EXPECT_EQ(refs(*d), 1);
    // The microphone reaches the device (0x1D).
    ASSERT_TRUE(talvo::test::waitFor([&] { return demo().talkAudioReceived().size() >= 2048; }));

    manager().stopTalkToDevice(stopped.callback(), false);
    EXPECT_EQ(stopped.count.load(), 1);
    EXPECT_TRUE(stopped.withTalker.load());
    EXPECT_FALSE(manager().isTalking());
    EXPECT_EQ(manager().getTalkerWinIndex(), 3);
    EXPECT_EQ(refs(*d), 0);
    // A second stop does nothing.
    manager().stopTalkToDevice(stopped.callback(), false);
    EXPECT_EQ(stopped.count.load(), 1);
    std::lock_guard<std::mutex> lock(states.mutex);
    ASSERT_EQ(states.objects.size(), 2u);
    EXPECT_EQ(states.objects[0], fd::Value(true));
    EXPECT_EQ(states.objects[1], fd::Value(false));
}

// A start to the device that talks, even for another channel, does nothing;
// one to another device stops the first (its stored stop callback once).
TEST_F(DeviceTalkTest, SameDeviceDoesNothingAnotherDeviceSwitches)
{
    auto a = talkingDevice("a");
    auto b = talkingDevice("b");
    Calls first, again, second, firstStop;
    manager().startTalkToDevice(a, 0, 1, first.callback(), false);
    ASSERT_TRUE(manager().isTalking(a->m_szUUID));
    const auto logins = demo(0).loginsAccepted();
    manager().startTalkToDevice(a, 1, 2, again.callback(), false);
    EXPECT_EQ(again.count.load(), 0);
    EXPECT_EQ(manager().getTalkerWinIndex(), 1);
    EXPECT_EQ(demo(0).loginsAccepted(), logins);

    manager().mTalker->mStopResult = firstStop.callback();
    manager().startTalkToDevice(b, 0, 5, second.callback(), false);
    EXPECT_EQ(firstStop.count.load(), 1);
    EXPECT_TRUE(firstStop.onMain.load());  // without the overlay: on the calling thread
    EXPECT_EQ(second.count.load(), 1);
    EXPECT_TRUE(second.withTalker.load());
    EXPECT_TRUE(manager().isTalking(b->m_szUUID));
    EXPECT_EQ(manager().getTalkerWinIndex(), 5);
    EXPECT_EQ(refs(*a), 0);
    EXPECT_EQ(refs(*b), 1);
}

// Behind the overlay the old talk stops on the worker of the new start: the
// main thread only queues the work.
TEST_F(DeviceTalkTest, SwitchBehindTheOverlayLeavesTheMainThreadFree)
{
    auto a = talkingDevice("a");
    auto b = talkingDevice("b");
    Calls first, second, firstStop;
    manager().startTalkToDevice(a, 0, 1, first.callback(), false);
    ASSERT_TRUE(manager().isTalking());
    showWindow();
    // The main loop keeps turning while the switch runs (the turn observer
    // counts the turns; a probe queued every millisecond records how long
    // the queue waited); the main thread's own part is the call itself. The
    // old talk's stop, on the worker, holds the switch until the loop has
    // turned more than ten times: a main thread that waited for the switch
    // would never get there, however fast the switch itself is.
    constexpr int kTurnsWhileSwitching = 10;
    static std::atomic<bool> recording{false};
    static std::atomic<int> turns{0};
    static bool observed = [] {
        fd::MainLoop::addTurnObserver([] {
            if (recording.load()) ++turns;
        });
        return true;
    }();
    ASSERT_TRUE(observed);
    turns = 0;
    firstStop.first = [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (turns.load() <= kTurnsWhileSwitching && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    manager().mTalker->mStopResult = firstStop.callback();
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> probing{true};
    std::atomic<int64_t> longestWaitUs{0};
    std::thread prober([&] {
        while (probing.load()) {
            const auto posted = Clock::now();
            fd::dispatchAsyncMain([posted, &longestWaitUs] {
                const int64_t waited =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
                int64_t seen = longestWaitUs.load();
                while (waited > seen && !longestWaitUs.compare_exchange_weak(seen, waited)) {}
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    recording = true;
    const auto begin = Clock::now();
    manager().startTalkToDevice(b, 0, 2, second.callback(), true);
    const auto spent = Clock::now() - begin;
    // Only queued: no device work on this thread (the check after it shows
    // the old talk still stopping). The bound leaves room for a thread
    // sanitizer build on a loaded machine (36 ms seen at 20).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 250);
    EXPECT_FALSE(manager().isTalking());  // the old talk is stopping, the new one not yet live
    const bool switched = waitMain([&] { return second.count.load() == 1 && manager().isTalking(); });
    probing = false;
    prober.join();
    settle();
    recording = false;
    ASSERT_TRUE(switched);
    EXPECT_GT(turns.load(), kTurnsWhileSwitching);
    // The probes' longest wait is the machine's as much as the switch's (the
    // overlay alone, with a worker that only sleeps, shows the same on a
    // loaded machine): it is recorded, not judged.
    RecordProperty("longest_main_queue_wait_us", std::to_string(longestWaitUs.load()));
    EXPECT_EQ(firstStop.count.load(), 1);
    EXPECT_FALSE(firstStop.onMain.load());  // the old talk stopped on the worker
    EXPECT_FALSE(second.onMain.load());
    EXPECT_TRUE(manager().isTalking(b->m_szUUID));
    EXPECT_EQ(refs(*a), 0);

    // The stop behind the overlay.
    Calls stopped;
    manager().stopTalkToDevice(stopped.callback(), true);
    EXPECT_FALSE(manager().isTalking());
    ASSERT_TRUE(waitMain([&] { return stopped.count.load() == 1; }));
    settle();
    EXPECT_EQ(refs(*b), 0);
}

// A push event of the device and channel without a call id: a plain talk, no
// call-state query.
TEST_F(DeviceTalkTest, PushEventWithoutCallIdStartsAPlainTalk)
{
    auto d = talkingDevice();
    pushEvent(d, "");
    Calls started;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(started.withTalker.load());
    EXPECT_EQ(count("VideoTalkPhone.getCallState"), 0);
    EXPECT_EQ(count("VideoTalkPhone.attachCallState"), 0);
    EXPECT_EQ(manager().attachVTOHandle, 0);
}

// An answered door call: its state is asked, its changes subscribed, and the
// stop hangs it up once and empties the call id.
TEST_F(DeviceTalkTest, DoorCallIsAnsweredAndHungUp)
{
    auto d = talkingDevice();
    auto event = pushEvent(d, "c-1");
    m_phone.setCallState("c-1", "Calling");
    Calls started, stopped;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(started.withTalker.load());
    EXPECT_EQ(count("VideoTalkPhone.getCallState"), 1);
    EXPECT_EQ(count("VideoTalkPhone.attachCallState"), 1);
    EXPECT_NE(manager().attachVTOHandle, 0);
    EXPECT_TRUE(manager().mTalker->isTalkToChannel);  // a recorder: the call goes to its channel
    for (const auto& e : m_domain.log())
        if (e.method == "VideoTalkPhone.getCallState") EXPECT_EQ(e.target, "0") << e.text;
    EXPECT_EQ(m_phone.subscribers(), 1);

    manager().stopTalkToDevice(stopped.callback(), false);
    EXPECT_EQ(stopped.count.load(), 1);
    EXPECT_EQ(m_phone.callState("c-1"), "Idle");
    EXPECT_EQ(count("VideoTalkPhone.disconnect"), 1);
    EXPECT_EQ(manager().attachVTOHandle, 0);
    EXPECT_TRUE(event->m_szCallID.empty());
    EXPECT_TRUE(talvo::test::waitFor([&] { return m_phone.subscribers() == 0; }));
    EXPECT_EQ(refs(*d), 0);
}

// A door station's own call: asked and hung up without a target, the talk
// is not to a channel.
TEST_F(DeviceTalkTest, DoorStationCallHasNoTarget)
{
    auto d = talkingDevice();
    attributes().setDeviceTypeText("VTO2202F");
    d->m_bVTO = true;
    pushEvent(d, "c-6");
    m_phone.setCallState("c-6", "Calling");
    Calls started;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(started.withTalker.load());
    EXPECT_FALSE(manager().mTalker->isTalkToChannel);
    EXPECT_NE(manager().attachVTOHandle, 0);
    manager().stopTalkToDevice({}, false);
    EXPECT_EQ(m_phone.callState("c-6"), "Idle");
    for (const auto& e : m_domain.log())
        if (e.method.rfind("VideoTalkPhone.", 0) == 0) EXPECT_EQ(e.target, "") << e.text;
}

// The device ends the answered call (state "Disconnect" for its call id):
// the talk stops and "TalkStateDisconnect" goes out on the main thread;
// another call id changes nothing.
TEST_F(DeviceTalkTest, TheDeviceEndsTheCall)
{
    auto d = talkingDevice();
    pushEvent(d, "c-2");
    m_phone.setCallState("c-2", "Calling");
    HeardObjects cut(kTalkStateDisconnectNotification);
    Calls started;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(manager().isTalking());
    ASSERT_EQ(m_phone.pushCallState("c-9", "Disconnect"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    settle();
    EXPECT_TRUE(manager().isTalking());
    ASSERT_EQ(m_phone.pushCallState("c-2", "Disconnect"), 1);
    ASSERT_TRUE(waitMain([&] { return cut.count() == 1 && !manager().isTalking(); }));
    settle();
    std::lock_guard<std::mutex> lock(cut.mutex);
    EXPECT_TRUE(cut.onMain.front());
    EXPECT_EQ(refs(*d), 0);
}

// A call answered elsewhere (state "Called"): no talk, the call id emptied,
// no login kept. A call-state query that fails: a talk without subscription.
TEST_F(DeviceTalkTest, DoorCallFailures)
{
    auto d = talkingDevice();
    auto event = pushEvent(d, "c-3");
    m_phone.setCallState("c-3", "Called");
    Calls refused;
    manager().startTalkToDevice(d, 0, 0, refused.callback(), false);
    EXPECT_EQ(refused.count.load(), 1);
    EXPECT_FALSE(refused.withTalker.load());
    EXPECT_FALSE(manager().isTalking());
    EXPECT_EQ(manager().mTalker, nullptr);
    settle();
    EXPECT_TRUE(event->m_szCallID.empty());
    EXPECT_EQ(refs(*d), 0);
    EXPECT_EQ(count("VideoTalkPhone.attachCallState"), 0);

    event->m_szCallID = "c-4";
    m_domain.script("VideoTalkPhone.getCallState", DemoDomain::Script{DemoDomain::Script::NoResult, "{}"});
    Calls started;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(started.withTalker.load());
    EXPECT_EQ(manager().attachVTOHandle, 0);
    EXPECT_EQ(count("VideoTalkPhone.attachCallState"), 0);
    EXPECT_TRUE(manager().mTalker->isTalkToChannel);
}

// No login at the stop: the hang-up is skipped, the talk still torn down.
TEST_F(DeviceTalkTest, StopWithoutLoginSkipsTheHangUp)
{
    auto d = talkingDevice();
    auto event = pushEvent(d, "c-5");
    m_phone.setCallState("c-5", "Calling");
    Calls started, stopped;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(started.withTalker.load());
    CLoginManager::instance()->logout(d->m_szUUID.c_str());
    demo().stop();
    manager().stopTalkToDevice(stopped.callback(), false);
    EXPECT_EQ(stopped.count.load(), 1);
    EXPECT_FALSE(manager().isTalking());
    EXPECT_EQ(count("VideoTalkPhone.disconnect"), 0);
    EXPECT_EQ(event->m_szCallID.str(), "c-5");
    EXPECT_EQ(refs(*d), 0);
}

// The device's talk cut-off message (0x3003) stops the talk and posts
// "TalkStateDisconnect" on the main thread.
TEST_F(DeviceTalkTest, TalkCutOffMessageStopsTheTalk)
{
    auto d = talkingDevice();
    HeardObjects cut(kTalkStateDisconnectNotification);
    Calls started;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    ASSERT_TRUE(manager().isTalking());
    const auto conns = demo().connections();
    ASSERT_FALSE(conns.empty());
    talvo::demo::Packet p = talvo::demo::Packet::make(0x1E);
    p.header[8] = 3;
    ASSERT_TRUE(demo().sendPacket(conns.front(), p));
    ASSERT_TRUE(waitMain([&] { return cut.count() == 1 && !manager().isTalking(); }));
    settle();
    std::lock_guard<std::mutex> lock(cut.mutex);
    EXPECT_TRUE(cut.onMain.front());
    EXPECT_EQ(refs(*d), 0);
}

// No login at the start: the callback gets no talker and nothing is held.
TEST_F(DeviceTalkTest, UnreachableDeviceGivesNoTalk)
{
    auto d = addUnreachableDevice();
    Calls started;
    manager().startTalkToDevice(d, 0, 0, started.callback(), false);
    EXPECT_EQ(started.count.load(), 1);
    EXPECT_FALSE(started.withTalker.load());
    EXPECT_FALSE(manager().isTalking());
    EXPECT_EQ(manager().getTalkerWinIndex(), -1);
    EXPECT_EQ(refs(*d), 0);
}

// The channel pickers' selection flags and devices by identifier.
class DeviceSelectionTest : public StoreTest {};

TEST_F(DeviceSelectionTest, FlagsAndLookups)
{
    auto a = makeDevice("a", 3, "x");
    auto b = makeDevice("b", 2, "x");
    a->m_nDeviceID = 7;
    b->m_nDeviceID = 9;
    config().pDevicesArray_ = {a, b};
    QXDeviceManager::setDeviceChannelSelect(9, 1, true);
    QXDeviceManager::setDeviceChannelSelect(7, 5, true);   // no such channel
    QXDeviceManager::setDeviceChannelSelect(8, 0, true);   // no such device
    QXDeviceManager::setDeviceChannelSelect(a->m_Channels[2], true);
    auto selected = [&] {
        std::string s;
        for (const auto& d : config().pDevicesArray_)
            for (const auto& c : d->m_Channels) s += c->m_bSelected ? '1' : '0';
        return s;
    };
    EXPECT_EQ(selected(), "00101");
    QXDeviceManager::clearDeviceSelect();
    EXPECT_EQ(selected(), "00000");

    EXPECT_EQ(QXDeviceManager::getDeviceByUUID(b->m_szUUID), b);
    std::string lower = b->m_szUUID;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(QXDeviceManager::getDeviceByUUID(lower), nullptr);
    EXPECT_EQ(QXDeviceManager::getDeviceByUUID(""), nullptr);
}

}  // namespace
}  // namespace talvo::app::test

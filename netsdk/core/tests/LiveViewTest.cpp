// Live view through CLIENT_StartRealPlay against the demo device: the data
// callback gets the stream the device sent, byte for byte; time-outs,
// refusals, stop, logout and the use references.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;

namespace {

constexpr int kFrames = 25;

std::string clipPath()
{
    return talvo::test::mediaFixture("core-live-320x240.h264",
                                     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 -c:v libx264 "
                                     "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
}

uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The test's own reader of the container: "QXAV" header of 24 bytes (frame
// length at 12, extension length at 22), payload, "qxav" and the length.
int readContainer(const std::string& c, std::string& elementary)
{
    const auto* p = reinterpret_cast<const unsigned char*>(c.data());
    std::size_t at = 0;
    int frames = 0;
    while (c.size() - at >= 24) {
        if (c.compare(at, 4, "QXAV") != 0) return -1;
        uint32_t length = le32(p + at + 12);
        uint8_t ext = p[at + 22];
        if (length < 32u + ext) return -1;
        if (c.size() - at < length) break;
        if (c.compare(at + length - 8, 4, "qxav") != 0 || le32(p + at + length - 4) != length) return -1;
        elementary.append(c, at + 24 + ext, length - 24 - ext - 8);
        ++frames;
        at += length;
    }
    return frames;
}

struct Sink {
    std::mutex mutex;
    std::string bytes;
    std::vector<LLONG> handles;
    std::atomic<std::size_t> calls{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> lastEvent{-1};

    static void data(LLONG handle, uint32_t type, unsigned char* buf, uint32_t size, int32_t, LLONG user)
    {
        auto* s = reinterpret_cast<Sink*>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        if (type == 0) s->bytes.append(reinterpret_cast<const char*>(buf), size);
        if (s->handles.empty() || s->handles.back() != handle) s->handles.push_back(handle);
        ++s->calls;
    }
    static void disconnect(LLONG, _EM_REALPLAY_DISCONNECT_EVENT_TYPE event, void*, LLONG user)
    {
        auto* s = reinterpret_cast<Sink*>(user);
        s->lastEvent = event;
        ++s->disconnects;
    }
    std::string snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }
};

class LiveViewTest : public SdkTest {
protected:
    DeviceOptions liveOptions(uint32_t framesPerOpen = kFrames)
    {
        DeviceOptions o = account();
        o.mainClip = {m_clip, 320, 240, 25};
        o.subClip = {m_clip, 320, 240, 25};
        o.livePace = 0;
        o.liveFramesPerOpen = framesPerOpen;
        o.mediaPacketSize = 1000;
        return o;
    }
    void SetUp() override
    {
        SdkTest::SetUp();
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        m_clip = clipPath();
        ASSERT_FALSE(m_clip.empty());
    }
    std::string m_clip;
};

}  // namespace

TEST_F(LiveViewTest, TheCallbackReceivesTheDeviceStreamByteForByte)
{
    DemoDevice dev(liveOptions());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    Sink sink;
    CManager::SetLastError(0x80000123u);
    LLONG live = CLIENT_StartRealPlay(h, 2, nullptr, 0, Sink::data, Sink::disconnect, reinterpret_cast<LLONG>(&sink),
                                      3000);
    ASSERT_NE(live, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000123u) << "a success leaves the thread's code as it was";
    std::string es;
    ASSERT_TRUE(waitFor([&] {
        es.clear();
        return readContainer(sink.snapshot(), es) >= kFrames;
    }));
    // From the very first byte: packets that came before the start returned
    // were delivered too, under the same handle.
    std::string want = talvo::test::readFile(m_clip);
    ASSERT_EQ(es.size(), want.size());
    EXPECT_TRUE(es == want);
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        ASSERT_EQ(sink.handles.size(), 1u);
        EXPECT_EQ(sink.handles[0], live);
    }
    talvo::test::TempDir dir;
    std::string out = dir.path() + "/received.h264";
    talvo::test::writeFile(out, es);
    auto r = talvo::test::runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(std::atoi(r.output.c_str()), kFrames);
    EXPECT_EQ(CLIENT_StopRealPlay(live), 1);
    EXPECT_EQ(CLIENT_StopRealPlay(live), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LiveViewTest, StopEndsTheDeviceStreamAndLogoutStopsTheRest)
{
    DemoDevice dev(liveOptions(0));
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    Sink a;
    Sink b;
    LLONG la = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, nullptr, reinterpret_cast<LLONG>(&a), 3000);
    LLONG lb = CLIENT_StartRealPlay(h, 1, nullptr, 3, Sink::data, nullptr, reinterpret_cast<LLONG>(&b), 3000);
    ASSERT_NE(la, 0);
    ASSERT_NE(lb, 0);
    ASSERT_TRUE(waitFor([&] { return dev.liveStreamCount() == 2; }));
    EXPECT_EQ(CLIENT_StopRealPlay(la), 1);
    ASSERT_TRUE(waitFor([&] { return dev.liveStreamCount() == 1; })) << "the other keeps running";
    std::size_t before = b.calls.load();
    ASSERT_TRUE(waitFor([&] { return b.calls.load() > before + 10; }));
    EXPECT_EQ(CLIENT_Logout(h), 1);
    ASSERT_TRUE(waitFor([&] { return dev.liveStreamCount() == 0; }));
    std::size_t after = b.calls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(b.calls.load(), after) << "no callback after logout";
    EXPECT_EQ(CLIENT_StopRealPlay(lb), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

// A grid page opens its windows at once: live views of one login started
// from many threads together each get their own channel's stream.
TEST_F(LiveViewTest, ConcurrentStartsOnOneLoginAllStream)
{
    constexpr int kViews = 16;
    DeviceOptions o = liveOptions(0);
    o.channelCount = kViews;
    o.livePace = 1;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    std::vector<Sink> sinks(kViews);
    std::vector<LLONG> lives(kViews, 0);
    std::vector<uint32_t> errors(kViews, 0);
    std::vector<std::thread> threads;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kViews; ++i)
        threads.emplace_back([&, i] {
            lives[i] =
                CLIENT_StartRealPlay(h, i, nullptr, 0, Sink::data, nullptr, reinterpret_cast<LLONG>(&sinks[i]), 3000);
            errors[i] = CLIENT_GetLastError();
        });
    for (auto& t : threads) t.join();
    // No start waits out its time for an answer another one took.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    for (int i = 0; i < kViews; ++i) EXPECT_NE(lives[i], 0) << "channel " << i << " error " << std::hex << errors[i];
    EXPECT_TRUE(waitFor([&] { return dev.liveStreamCount() == kViews; })) << dev.liveStreamCount();
    for (int i = 0; i < kViews; ++i) {
        EXPECT_TRUE(waitFor([&] { return sinks[i].calls.load() > 0; })) << "channel " << i;
        if (lives[i] != 0) EXPECT_EQ(CLIENT_StopRealPlay(lives[i]), 1);
    }
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LiveViewTest, ASilentDeviceStillGivesALiveViewAfterTheWait)
{
    DemoDevice dev(liveOptions());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    // The device answers its configuration queries but not the live request.
    const int mute = dev.addFilter(0x11, [](DemoDevice&, DemoDevice::ConnId, const talvo::demo::Packet&) { return true; });
    Sink sink;
    auto start = std::chrono::steady_clock::now();
    // No answer within the wait: the single live view runs, its answer may
    // still come.
    LLONG silent = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, nullptr, reinterpret_cast<LLONG>(&sink), 200);
    EXPECT_NE(silent, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    dev.removeFilter(mute);
    if (silent != 0) EXPECT_EQ(CLIENT_StopRealPlay(silent), 1);
    // Nothing was left behind: the same channel starts again.
    LLONG live = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, nullptr, reinterpret_cast<LLONG>(&sink), 3000);
    EXPECT_NE(live, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LiveViewTest, ArgumentsAreChecked)
{
    DemoDevice dev(liveOptions());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    EXPECT_EQ(CLIENT_StartRealPlay(h, 4, nullptr, 0, nullptr, nullptr, 0, 100), 0) << "channel count is 4";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_StopRealPlay(0x99), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_StartRealPlay(h, 0, nullptr, 13, nullptr, nullptr, 0, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE) << "an unknown stream type leaves the last error";
    EXPECT_EQ(CLIENT_StartRealPlay(h, 9, nullptr, 7, nullptr, nullptr, 0, 100), 0) << "preview channel check";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LiveViewTest, WithoutDataCallbackTheStartDoesNotWait)
{
    DemoDevice dev(liveOptions());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    dev.setSilent(true);
    LLONG live = CLIENT_StartRealPlay(h, 1, nullptr, 0, nullptr, nullptr, 0, 5000);
    EXPECT_NE(live, 0);
    // With a data callback a wait of 0 is no wait either: a device that has
    // not answered yet leaves the start a time-out, which fails a
    // multi-picture preview at once; the manager's request wait (1000 ms) is
    // not waited instead.
    Sink sink;
    const auto t0 = std::chrono::steady_clock::now();
    LLONG preview = CLIENT_StartRealPlay(h, 0, nullptr, 1, Sink::data, nullptr, reinterpret_cast<LLONG>(&sink), 0);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(preview, 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NETWORK_ERROR);
    EXPECT_LT(took, 1000ms);
    dev.setSilent(false);
    EXPECT_EQ(CLIENT_StopRealPlay(live), 1);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LiveViewTest, LogoutEndsTheWaitOfACallInProgress)
{
    DemoDevice dev(liveOptions());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    dev.setSilent(true);
    // A live view start that would wait 3 s holds the device.
    auto packetsIn = [&dev] {
        std::size_t n = 0;
        for (DemoDevice::ConnId c : dev.connections()) n += dev.received(c).size();
        return n;
    };
    const std::size_t before = packetsIn();
    std::atomic<LLONG> result{1};
    std::atomic<uint32_t> error{0};
    std::atomic<int64_t> tookMs{0};
    std::thread t([&] {
        Sink sink;
        const auto t0 = std::chrono::steady_clock::now();
        result = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, nullptr, reinterpret_cast<LLONG>(&sink), 3000);
        error = CLIENT_GetLastError();
        tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    });
    // The start's request has reached the device, which does not answer: the
    // call is in progress.
    ASSERT_TRUE(waitFor([&] { return packetsIn() > before; }));
    // The logout ends the call's wait, waits for it to leave and succeeds,
    // long before the call's own wait would have ended.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(CLIENT_Logout(h), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_NE(error.load(), 0u);
    EXPECT_LT(tookMs.load(), 2000);
    // The handle is gone: a call on it is refused.
    EXPECT_EQ(CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, nullptr, 0, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(LiveViewTest, ALostStreamConnectionReachesThatLiveViewsCallback)
{
    auto o = liveOptions(0);
    o.protocolVersion = 6;  // every stream on its own connection
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    Sink a;
    Sink b;
    LLONG la = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, Sink::disconnect, reinterpret_cast<LLONG>(&a), 3000);
    ASSERT_NE(la, 0) << std::hex << CLIENT_GetLastError();
    auto before = dev.connections();
    LLONG lb = CLIENT_StartRealPlay(h, 1, nullptr, 0, Sink::data, Sink::disconnect, reinterpret_cast<LLONG>(&b), 3000);
    ASSERT_NE(lb, 0);
    auto after = dev.connections();
    ASSERT_EQ(after.size(), before.size() + 1);
    // The manager's connection-event callback hears of the lost stream too,
    // before the live view's own callback.
    struct ConnectEvents {
        std::atomic<int> count{0};
        std::atomic<LLONG> channel{0};
        std::atomic<LLONG> login{0};
        std::atomic<int> viewCallbacksBefore{-1};
        Sink* view = nullptr;
        static void callback(int32_t, uint8_t, void* channel, LLONG login, LLONG user)
        {
            auto* self = reinterpret_cast<ConnectEvents*>(user);
            self->channel = reinterpret_cast<LLONG>(channel);
            self->login = login;
            self->viewCallbacksBefore = self->view->disconnects.load();
            ++self->count;
        }
    } events;
    events.view = &b;
    GetManager().SetConnectEventCallBack(ConnectEvents::callback, reinterpret_cast<LLONG>(&events));
    struct Unset {
        ~Unset() { GetManager().SetConnectEventCallBack(nullptr, 0); }
    } unset;
    // The newest connection carries the second stream.
    dev.closeConnection(after.back(), true);
    ASSERT_TRUE(waitFor([&] { return b.disconnects.load() >= 1; }));
    EXPECT_EQ(b.lastEvent.load(), DISCONNECT_EVENT_SUBCONNECT);
    EXPECT_EQ(events.count.load(), 1);
    EXPECT_EQ(events.channel.load(), lb);
    EXPECT_EQ(events.login.load(), h);
    EXPECT_EQ(events.viewCallbacksBefore.load(), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(a.disconnects.load(), 0) << "each live view has its own callback";
    EXPECT_EQ(m_disconnects.count.load(), 0) << "the device itself is still connected";
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// On protocol level 5 a channel's stream comes on the sub-connection the
// login announced for it. When that connection alone is reset (the device's
// main connection stays), the live view on it hears of it through its own
// callback, and the next live view of the channel makes the connection
// anew and gets the stream on it.
TEST_F(LiveViewTest, ALostAnnouncedStreamConnectionReachesTheViewAndIsMadeAnewForTheNextOne)
{
    DemoDevice dev(liveOptions(0));
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    // The main connection first, then the announced ones by identifier
    // (the channel's number).
    const auto connections = dev.connections();
    ASSERT_EQ(connections.size(), 1u + 4u + 1u);
    Sink a;
    LLONG la = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, Sink::disconnect, reinterpret_cast<LLONG>(&a), 3000);
    ASSERT_NE(la, 0) << std::hex << CLIENT_GetLastError();
    ASSERT_TRUE(waitFor([&] { return a.calls.load() > 0; }));
    dev.closeConnection(connections[1], true);
    ASSERT_TRUE(waitFor([&] { return a.disconnects.load() >= 1; })) << "no live-view callback";
    EXPECT_EQ(a.lastEvent.load(), DISCONNECT_EVENT_SUBCONNECT);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_disconnects.count.load(), 0) << "the device itself is still connected";
    EXPECT_EQ(a.disconnects.load(), 1);

    CLIENT_StopRealPlay(la);
    Sink b;
    LLONG lb = CLIENT_StartRealPlay(h, 0, nullptr, 0, Sink::data, Sink::disconnect, reinterpret_cast<LLONG>(&b), 3000);
    ASSERT_NE(lb, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_TRUE(waitFor([&] { return b.calls.load() > 0; })) << "no data on the view played again";
    // The lost connection was made anew: as many as after the login, the
    // main one still the first.
    const auto now = dev.connections();
    EXPECT_EQ(now.size(), connections.size());
    EXPECT_EQ(now.front(), connections.front());
    EXPECT_EQ(b.disconnects.load(), 0);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LiveViewTest, MultiPicturePreview)
{
    DemoDevice dev(liveOptions(0));
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    Sink sink;
    LLONG live = CLIENT_StartRealPlay(h, 3, nullptr, 1, Sink::data, nullptr, reinterpret_cast<LLONG>(&sink), 1000);
    if (live == 0) {
        // A device that does not answer previews fails with a reason.
        EXPECT_NE(CLIENT_GetLastError(), 0u);
    } else {
        EXPECT_EQ(CLIENT_StopRealPlay(live), 1);
    }
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// CLIENT_Cleanup against calls in progress on other threads: a login whose
// answer the device holds back, a well-behaved login, a record search the
// device never answers, a download, sixteen live views being started, and
// eight logins with eight threads cleaning up at once. One table; each race
// runs in rounds with the clean-up landing at another point of the call.
// Twenty rounds where a round is cheap; where each round needs a new login
// first (the clean-up ends the last one), which costs most of the round
// under ThreadSanitizer, fewer rounds that still put the clean-up at every
// point the race has (named at each race).
// The clean-up must wake the calls (they fail with NET_NO_INIT within 2 s
// of its start, long before their own waits end), wait for them to leave
// and only then free the engine: the sanitizers of the dev and tsan builds
// watch for a call or a callback that outlives what it uses. After every round a call on the old
// handle and a new login fail cleanly, CLIENT_Init works again, and at the
// end a new login succeeds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/demo-device/DemoFaults.h"
#include "tools/demo-device/DemoRecordServices.h"
#include "tools/testsupport/RunQueueDelay.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;

namespace {

using Clock = std::chrono::steady_clock;

// A call the clean-up must wake waits for something that does not come
// before the test is over: a login for its held answer (after which it
// would succeed), a search or a login's detail query for the device's
// answer. The clean-up and the call it wakes end before that wait would.
constexpr auto kHeldLogin = std::chrono::milliseconds(30000);
constexpr int kOwnWaitMs = static_cast<int>(kHeldLogin.count());
// A woken call returns within this of the clean-up's start (its wake), and
// the time the threads doing the work (the caller's, the clean-up's) stood
// ready without a core on a loaded machine.
constexpr int kWokenWithinMs = 2000;

int msSince(Clock::time_point t0)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

struct Outcome {
    std::atomic<bool> done{false};
    std::atomic<bool> ok{false};
    std::atomic<uint32_t> error{0};
    std::atomic<int> tookMs{0};
    std::atomic<pid_t> tid{0};                // the calling thread's kernel id
    std::atomic<Clock::rep> endedAt{0};        // when the call returned
};

// Runs `call` (true: success) and keeps what the caller saw.
void timed(Outcome& o, const std::function<bool()>& call)
{
    o.tid = talvo::test::RunQueueDelay::currentTid();
    const auto t0 = Clock::now();
    const bool ok = call();
    o.endedAt = Clock::now().time_since_epoch().count();
    o.error = ok ? 0u : CLIENT_GetLastError();
    o.tookMs = msSince(t0);
    o.ok = ok;
    o.done = true;
}

// The wake of calls in progress: the clean-up's start, and the run-queue
// delay of the threads that call and clean up from then on.
class Wake {
public:
    explicit Wake(std::vector<pid_t> threads)
    {
        threads.push_back(talvo::test::RunQueueDelay::currentTid());
        m_ready.emplace(talvo::test::RunQueueDelay::ThreadIds{std::move(threads)});
        m_at = Clock::now();
    }
    // Success when the call `o` returned within kWokenWithinMs of the wake,
    // and the delay meanwhile.
    ::testing::AssertionResult calledBack(const Outcome& o) const
    {
        const double readyMs = m_ready->ms();
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(o.endedAt.load())) - m_at)
                .count();
        return (ms <= kWokenWithinMs + readyMs ? ::testing::AssertionSuccess() : ::testing::AssertionFailure())
               << "the call returned " << ms << " ms after the clean-up's start, " << readyMs
               << " ms of it ready without a core";
    }

private:
    std::optional<talvo::test::RunQueueDelay> m_ready;
    Clock::time_point m_at;
};

// The kernel id of the thread of `o` once it has started.
pid_t callerOf(const Outcome& o)
{
    while (o.tid.load() == 0) std::this_thread::yield();
    return o.tid.load();
}

std::string recordingClip()
{
    return talvo::test::mediaFixture(
        "core-record-30-320.h264",
        "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 30 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
}

std::string liveClip()
{
    return talvo::test::mediaFixture("core-live-320x240.h264",
                                     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 -c:v libx264 "
                                     "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
}

struct Downloads {
    std::atomic<int> calls{0};
    static void pos(LLONG, uint32_t, uint32_t, LLONG user) { ++reinterpret_cast<Downloads*>(user)->calls; }
};

struct LiveSink {
    std::atomic<uint64_t> bytes{0};
    static void data(LLONG, uint32_t, unsigned char*, uint32_t size, int32_t, LLONG user)
    {
        reinterpret_cast<LiveSink*>(user)->bytes += size;
    }
};

class CleanupRaceTest;

struct Race {
    const char* name;
    // Rounds of the race (20; fewer where a round waits long on purpose).
    int rounds;
    // One round: start the calls, clean up at the round's moment, join.
    std::function<void(CleanupRaceTest&, int round)> round;
};

void PrintTo(const Race& r, std::ostream* os) { *os << r.name; }

class CleanupRaceTest : public SdkTest, public ::testing::WithParamInterface<Race> {
public:
    void SetUp() override
    {
        SdkTest::SetUp();
        setParams();
    }
    void TearDown() override
    {
        CLIENT_Cleanup();
        m_rec.reset();  // before its device
        m_devices.clear();
        SdkTest::TearDown();
    }

    static void setParams()
    {
        NET_PARAM p{};
        p.nLoginWaitMs = kOwnWaitMs + 10000;  // longer than the held answer: only the clean-up ends those logins
        p.nConnectTimeoutMs = 1000;
        p.nConnectTries = 1;
        p.nRequestWaitMs = kOwnWaitMs;  // a login's detail queries
        CLIENT_SetNetworkParam(&p);
    }

    DemoDevice& device(const std::string& kind)
    {
        for (auto& [k, d] : m_devices) {
            if (k == kind) return *d;
        }
        DeviceOptions o = account();
        if (kind == "live") {
            o.channelCount = 16;
            o.mainClip = {liveClip(), 320, 240, 25};
            o.livePace = 1.0;
            o.mediaPacketSize = 4096;
        }
        if (kind == "store") {
            o.recordings = {{recordingClip(), 320, 240, 25}};
            o.downloadPacketSize = 1024;
            o.downloadGapMicros = 3000;  // the download lasts while the clean-up lands
        }
        auto d = std::make_unique<DemoDevice>(o);
        if (kind == "held") talvo::demo::faults::holdLoginAnswer(*d, kHeldLogin);
        if (kind == "silent") talvo::demo::faults::silentAfterLogin(*d);
        if (kind == "mute") {
            // Record searches are read and never answered.
            d->addFilter(0xA5, [this](DemoDevice&, DemoDevice::ConnId, const talvo::demo::Packet&) {
                ++m_searchesSeen;
                return true;
            });
        }
        EXPECT_TRUE(d->start());
        if (kind == "store") m_rec = talvo::demo::installRecordServices(*d);
        m_devices.emplace_back(kind, std::move(d));
        return *m_devices.back().second;
    }

    LLONG loginTo(const std::string& kind) { return login(device(kind)); }
    LLONG loginAt(DemoDevice& d) { return login(d); }

    // Cleans up and returns how long it took.
    static int cleanup()
    {
        const auto t0 = Clock::now();
        CLIENT_Cleanup();
        return msSince(t0);
    }

    // A login that the clean-up cuts short fails with NET_NO_INIT in time.
    static void expectCutShort(const Outcome& o, const Wake& wake)
    {
        EXPECT_TRUE(o.done.load());
        EXPECT_FALSE(o.ok.load());
        EXPECT_EQ(o.error.load(), NET_NO_INIT) << std::hex << o.error.load();
        EXPECT_TRUE(wake.calledBack(o));
    }

    std::atomic<int> m_searchesSeen{0};
    NET_RECORDFILE_INFO m_file{};
    bool m_haveFile = false;

private:
    std::vector<std::pair<std::string, std::unique_ptr<DemoDevice>>> m_devices;
    std::unique_ptr<talvo::demo::RecordServices> m_rec;
};

// A login whose answer is held back, cleaned up `afterMs` into it.
void heldLogin(CleanupRaceTest& t, int afterMs)
{
    DemoDevice& held = t.device("held");
    Outcome o;
    std::thread caller([&] { timed(o, [&] { return t.loginAt(held) != 0; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    const Wake wake({callerOf(o)});
    const int cleanupMs = CleanupRaceTest::cleanup();
    caller.join();
    CleanupRaceTest::expectCutShort(o, wake);
    EXPECT_LT(cleanupMs, kOwnWaitMs);
}

const Race kRaces[] = {
    {"HeldLoginCleanedUpAtOnce", 20, [](CleanupRaceTest& t, int) { heldLogin(t, 0); }},
    {"HeldLoginCleanedUpAfter100ms", 20, [](CleanupRaceTest& t, int) { heldLogin(t, 100); }},
    // Five rounds: every round parks the login in the same answer wait for
    // half a second; more rounds add time, not interleavings.
    {"HeldLoginCleanedUpAfter500ms", 5, [](CleanupRaceTest& t, int) { heldLogin(t, 500); }},
    {"WellBehavedLogin", 20,
     [](CleanupRaceTest& t, int round) {
         // The clean-up lands anywhere from before the connection to after
         // the answer: the login succeeds or is cut short, nothing else.
         static constexpr int kAfterMs[] = {0, 1, 2, 4, 7, 10, 15, 20, 30, 50};
         DemoDevice& good = t.device("good");
         Outcome o;
         std::thread caller([&] { timed(o, [&] { return t.loginAt(good) != 0; }); });
         std::this_thread::sleep_for(std::chrono::milliseconds(kAfterMs[round % std::size(kAfterMs)]));
         CleanupRaceTest::cleanup();
         caller.join();
         if (!o.ok.load()) {
             EXPECT_EQ(o.error.load(), NET_NO_INIT) << std::hex << o.error.load();
         }
     }},
    // The device answers the login and nothing after it: the clean-up lands
    // while the login asks for the device's details. The login is cut
    // short, not handed back as a handle the shut-down logs out.
    {"LoginCutInItsDetailQueries", 5,
     [](CleanupRaceTest& t, int) {
         DemoDevice& silent = t.device("silent");
         Outcome o;
         std::thread caller([&] { timed(o, [&] { return t.loginAt(silent) != 0; }); });
         std::this_thread::sleep_for(300ms);  // answered; the first detail query waits
         const Wake wake({callerOf(o)});
         const int cleanupMs = CleanupRaceTest::cleanup();
         caller.join();
         CleanupRaceTest::expectCutShort(o, wake);
         EXPECT_LT(cleanupMs, kOwnWaitMs);
     }},
    // The search waits at the same point every round.
    {"RecordSearchTheDeviceNeverAnswers", 12,
     [](CleanupRaceTest& t, int) {
         const LLONG h = t.loginTo("mute");
         ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
         const int before = t.m_searchesSeen.load();
         Outcome o;
         std::thread caller([&] {
             timed(o, [&] {
                 std::vector<NET_RECORDFILE_INFO> files(64);
                 NET_TIME from{2026, 3, 14, 0, 0, 0};
                 NET_TIME to{2026, 3, 15, 0, 0, 0};
                 int32_t count = 0;
                 return CLIENT_QueryRecordFile(h, 0, 0, &from, &to, nullptr, files.data(),
                                               static_cast<int32_t>(files.size() * sizeof files[0]), &count, kOwnWaitMs,
                                               0) != 0;
             });
         });
         // The search waits for its answer when the clean-up comes.
         EXPECT_TRUE(waitFor([&] { return t.m_searchesSeen.load() > before; }, std::chrono::milliseconds(kOwnWaitMs)));
         const Wake wake({callerOf(o)});
         const int cleanupMs = CleanupRaceTest::cleanup();
         caller.join();
         EXPECT_FALSE(o.ok.load());
         EXPECT_EQ(o.error.load(), NET_NO_INIT) << std::hex << o.error.load();
         EXPECT_TRUE(wake.calledBack(o));
         EXPECT_LT(cleanupMs, kOwnWaitMs);
         // The old handle is refused.
         std::vector<NET_RECORDFILE_INFO> files(4);
         NET_TIME from{2026, 3, 14, 0, 0, 0};
         int32_t count = 0;
         EXPECT_EQ(CLIENT_QueryRecordFile(h, 0, 0, &from, &from, nullptr, files.data(),
                                          static_cast<int32_t>(files.size() * sizeof files[0]), &count, 100, 0),
                   0);
         EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE) << "a handle that is no longer listed";
     }},
    // Six rounds before the first piece, six while the pieces come.
    {"Download", 12,
     [](CleanupRaceTest& t, int round) {
         if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
         const LLONG h = t.loginTo("store");
         ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
         if (!t.m_haveFile) {
             std::vector<NET_RECORDFILE_INFO> files(4);
             NET_TIME from{2026, 3, 14, 8, 0, 0};
             NET_TIME to{2026, 3, 14, 12, 0, 0};
             int32_t count = 0;
             ASSERT_EQ(CLIENT_QueryRecordFile(h, 0, 0, &from, &to, nullptr, files.data(),
                                              static_cast<int32_t>(files.size() * sizeof files[0]), &count, 2000, 0),
                       1);
             ASSERT_GE(count, 1);
             t.m_file = files[0];
             t.m_haveFile = true;
         }
         talvo::test::TempDir dir;
         const std::string path = dir.path() + "/download.dav";
         auto progress = std::make_unique<Downloads>();
         const LLONG d = CLIENT_DownloadByRecordFile(h, &t.m_file, const_cast<char*>(path.c_str()), Downloads::pos,
                                                     reinterpret_cast<LLONG>(progress.get()));
         ASSERT_NE(d, 0) << std::hex << CLIENT_GetLastError();
         // The clean-up lands before or while the pieces come.
         if (round % 2 == 1) waitFor([&] { return progress->calls.load() > 0; }, 2000ms);
         CleanupRaceTest::cleanup();
         // No progress is told after the clean-up returned: the record goes now.
         const int calls = progress->calls.load();
         std::this_thread::sleep_for(10ms);
         EXPECT_EQ(progress->calls.load(), calls);
         progress.reset();
         EXPECT_EQ(CLIENT_StopDownload(d), 0);
     }},
    // Eight rounds: the clean-up after 0 to 16 started views, spread.
    {"SixteenLiveViewsBeingStarted", 8,
     [](CleanupRaceTest& t, int round) {
         if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
         const LLONG h = t.loginTo("live");
         ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
         auto sink = std::make_unique<LiveSink>();
         std::atomic<int> started{0};
         std::atomic<int> refused{0};
         std::atomic<bool> wrongError{false};
         std::thread caller([&] {
             for (int channel = 0; channel < 16; ++channel) {
                 const LLONG live = CLIENT_StartRealPlay(h, channel, nullptr, 0, LiveSink::data, nullptr,
                                                         reinterpret_cast<LLONG>(sink.get()), 3000);
                 if (live != 0) {
                     ++started;
                 } else {
                     ++refused;
                     const uint32_t e = CLIENT_GetLastError();
                     if (e != NET_NO_INIT && e != NET_INVALID_HANDLE) wrongError = true;
                 }
             }
         });
         // The clean-up lands among the starts, or once all stream.
         static constexpr int kStartedBefore[] = {0, 1, 3, 5, 8, 11, 14, 16};
         const int before = kStartedBefore[round % std::size(kStartedBefore)];
         waitFor([&] { return started.load() >= before; }, 3000ms);
         CleanupRaceTest::cleanup();
         caller.join();
         EXPECT_EQ(started.load() + refused.load(), 16);
         EXPECT_FALSE(wrongError.load());
         // No data is delivered after the clean-up returned.
         const uint64_t bytes = sink->bytes.load();
         std::this_thread::sleep_for(10ms);
         EXPECT_EQ(sink->bytes.load(), bytes);
         sink.reset();
     }},
    // The eight logins wait for their held answers at the same point.
    {"EightLoginsAndEightCleanupsAtOnce", 12,
     [](CleanupRaceTest& t, int) {
         DemoDevice& held = t.device("held");
         std::vector<std::unique_ptr<Outcome>> outcomes;
         std::vector<std::thread> callers;
         for (int i = 0; i < 8; ++i) {
             outcomes.push_back(std::make_unique<Outcome>());
             Outcome* o = outcomes.back().get();
             callers.emplace_back([&t, &held, o] { timed(*o, [&] { return t.loginAt(held) != 0; }); });
         }
         std::this_thread::sleep_for(100ms);
         // The cleaners start together once the wake is timed.
         std::vector<std::thread> cleaners;
         std::vector<std::promise<pid_t>> started(8);
         std::promise<void> go;
         std::shared_future<void> going = go.get_future().share();
         for (int i = 0; i < 8; ++i) {
             cleaners.emplace_back([&started, going, i] {
                 started[static_cast<size_t>(i)].set_value(talvo::test::RunQueueDelay::currentTid());
                 going.wait();
                 CLIENT_Cleanup();
             });
         }
         std::vector<pid_t> threads;
         for (auto& p : started) threads.push_back(p.get_future().get());
         for (const auto& o : outcomes) threads.push_back(callerOf(*o));
         const Wake wake(threads);
         go.set_value();
         for (auto& c : cleaners) c.join();
         for (auto& c : callers) c.join();
         for (const auto& o : outcomes) CleanupRaceTest::expectCutShort(*o, wake);
     }},
};

}  // namespace

TEST_P(CleanupRaceTest, CallsInProgressEndBeforeTheEngineGoes)
{
    const Race& race = GetParam();
    for (int round = 0; round < race.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            ASSERT_EQ(CLIENT_Init(Disconnects::callback, reinterpret_cast<LLONG>(&m_disconnects)), 1);
            setParams();
        }
        race.round(*this, round);
        // A failed round has said what it found; the next would wait as long.
        if (HasFailure() || IsSkipped()) return;
        // After the clean-up a login fails cleanly.
        EXPECT_EQ(login(device("good")), 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_NO_INIT);
    }
    // The SDK starts again and logs in.
    ASSERT_EQ(CLIENT_Init(Disconnects::callback, reinterpret_cast<LLONG>(&m_disconnects)), 1);
    setParams();
    const LLONG h = login(device("good"));
    EXPECT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    if (h != 0) {
        EXPECT_EQ(CLIENT_Logout(h), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Races, CleanupRaceTest, ::testing::ValuesIn(kRaces),
                         [](const ::testing::TestParamInfo<Race>& i) { return std::string(i.param.name); });

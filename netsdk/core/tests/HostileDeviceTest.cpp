// The SDK against a device that logs in properly and then answers as a
// compromised or broken device would: late, oversized, never-ending,
// misaddressed or mistaken answers. One table of scripted device behaviours,
// each with the SDK call it aims at and what the caller must see: a clear
// error (or the success a sound answer deserves) within the caller's wait,
// never a crash, a write into the caller's memory after the call returned,
// or a success made of failures. The sanitizers of the dev build watch the
// memory side.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "tools/demo-device/DemoRecordServices.h"
#include "tools/testsupport/RunQueueDelay.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;
using talvo::demo::JsonRequest;
using talvo::demo::Packet;

namespace {

using Clock = std::chrono::steady_clock;
using Conn = DemoDevice::ConnId;
using Threads = talvo::test::RunQueueDelay::Threads;

constexpr int kWaitMs = 400;        // the caller's wait for answers and searches
constexpr int kLoginWaitMs = 1000;  // the login's answer wait
constexpr int kSetupLoginWaitMs = 5000;  // a login the behaviour comes after
// The wait of a call whose outcome is the device's answer: one that comes
// well within it on a loaded machine too (the call ends on the answer).
constexpr int kAnswerWaitMs = 5000;
// The call's own work past its waits (or after the answer): at most 80 ms
// seen in the sanitizer trees, less what the threads doing it stood ready
// without a core, which is allowed for apart (below). A call that waits
// one of its waits twice runs past it.
constexpr int kSlackMs = 300;

// What the caller saw, and the time the threads doing the call's work stood
// ready without a core meanwhile.
struct Outcome {
    bool ok = false;
    uint32_t error = 0;
    int tookMs = 0;
    double readyMs = 0;
};

class HostileDeviceTest;

struct Behaviour {
    const char* name;
    // What the device says of itself.
    std::function<void(DeviceOptions&)> describe;
    // How it misbehaves (handlers and filters, before it starts).
    std::function<void(DemoDevice&, HostileDeviceTest&)> script;
    // The call it aims at; a behaviour aimed at the login leaves `login` out.
    std::function<Outcome(HostileDeviceTest&)> call;
    bool login;            // log in before the call
    bool expectOk;         // the sound outcome
    uint32_t expectError;  // 0: any error
    // The call returns within this, and the time the threads doing its
    // work stood ready without a core on a loaded machine: the caller's
    // where its own waits end it at the latest (a bound of those waits and
    // the slack: what the device sends can only end it sooner), every
    // thread of the process where the device's answer must end it before
    // its wait (the SDK's receiving threads and the device's carry it).
    int maxMs;
    Threads threads;
};

// Test names carry the behaviour's name, not its bytes.
void PrintTo(const Behaviour& b, std::ostream* os) { *os << b.name; }

std::string answerText(const JsonRequest& r, const std::string& result, const std::string& extra = {})
{
    return "{\"id\":" + std::to_string(r.id) + ",\"result\":" + result + ",\"params\":null" + extra +
           ",\"session\":" + std::to_string(r.session) + "}";
}

// A record-search entry of 24 bytes (channel 0, record type 0).
std::string entry(int64_t start, int64_t end, uint32_t cluster)
{
    uint8_t e[24] = {};
    e[0] = 0x10;
    talvo::demo::putU32(e + 4, talvo::demo::packDemoTime(start));
    talvo::demo::putU32(e + 8, talvo::demo::packDemoTime(end));
    talvo::demo::putU32(e + 12, 100);
    talvo::demo::putU32(e + 16, cluster);
    return std::string(reinterpret_cast<const char*>(e), sizeof e);
}

// The start time of a record search request (header bytes 9-15).
int64_t searchStart(const Packet& p)
{
    std::tm t{};
    t.tm_year = talvo::demo::getU16(&p.header[9]) - 1900;
    t.tm_mon = p.header[11] - 1;
    t.tm_mday = p.header[12];
    t.tm_hour = p.header[13];
    t.tm_min = p.header[14];
    t.tm_sec = p.header[15];
    return static_cast<int64_t>(::timegm(&t));
}

long maxRssKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class HostileDeviceTest : public SdkTest, public ::testing::WithParamInterface<Behaviour> {
public:
    void SetUp() override
    {
        SdkTest::SetUp();
        setParams(kLoginWaitMs);
    }
    static void setParams(int loginWaitMs)
    {
        NET_PARAM p{};
        p.nLoginWaitMs = loginWaitMs;
        p.nConnectTimeoutMs = 1000;
        p.nConnectTries = 1;
        p.nRequestWaitMs = kWaitMs;
        p.byLinkLossSeconds = 2;
        p.byKeepAliveSeconds = 2;
        CLIENT_SetNetworkParam(&p);
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_dev.reset();
        SdkTest::TearDown();
    }

    // Times a call, and measures the run-queue delay of the behaviour's
    // threads meanwhile; `ok` is what it returned as success.
    Outcome timed(const std::function<bool()>& call) const
    {
        const talvo::test::RunQueueDelay ready(m_threads);
        const auto t0 = Clock::now();
        Outcome o;
        o.ok = call();
        o.error = o.ok ? 0 : CLIENT_GetLastError();
        o.tookMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        o.readyMs = ready.ms();
        return o;
    }

    Outcome loginOutcome(int loginWaitMs = kLoginWaitMs)
    {
        int error = 0;
        setParams(loginWaitMs);
        Outcome o = timed([&] {
            m_login = login(*m_dev, nullptr, "operator", "s3cret-pass", &error);
            return m_login != 0;
        });
        setParams(kLoginWaitMs);
        return o;
    }

    Outcome findFile(int waitMs = kWaitMs)
    {
        return timed([&] {
            NET_IN_MEDIA_QUERY_FILE c{};
            c.dwSize = sizeof c;
            c.nMediaType = 2;
            c.stuStartTime = {2026, 3, 14, 0, 0, 0};
            c.stuEndTime = {2026, 3, 15, 0, 0, 0};
            LLONG h = CLIENT_FindFileEx(m_login, 4, &c, nullptr, waitMs);
            if (h != 0) CLIENT_FindCloseEx(h);
            return h != 0;
        });
    }

    Outcome queryRecords(int waitMs = kWaitMs)
    {
        return timed([&] {
            std::vector<NET_RECORDFILE_INFO> files(4096);
            NET_TIME from{2026, 3, 14, 0, 0, 0};
            NET_TIME to{2026, 3, 15, 0, 0, 0};
            int32_t count = 0;
            return CLIENT_QueryRecordFile(m_login, 0, 0, &from, &to, nullptr, files.data(),
                                          static_cast<int32_t>(files.size() * sizeof files[0]), &count, waitMs,
                                          0) != 0;
        });
    }

    // Answers `method` with `text(request)` after `delay(request)`.
    static void answerLate(DemoDevice& dev, const std::string& method, uint8_t status,
                           std::function<std::string(const JsonRequest&)> text,
                           std::function<int()> delayMs)
    {
        dev.setJsonMethod(method, [=](DemoDevice& d, Conn c, const std::string&, const JsonRequest& r) {
            d.sendLater(c, DemoDevice::jsonAnswerBytes(r.command, r.packetId, text(r), {}, status),
                        std::chrono::milliseconds(delayMs()));
            return std::string();
        });
    }

    bool waitForLoss(std::chrono::milliseconds timeout)
    {
        return waitFor([&] { return m_disconnects.count.load() > 0; }, timeout);
    }

    std::unique_ptr<DemoDevice> m_dev;
    LLONG m_login = 0;
    std::atomic<int> m_round{0};
    Threads m_threads = Threads::Calling;  // whose delay the call's bound allows
};

// The delays around the end of the caller's wait, round after round.
int aroundTheWait(std::atomic<int>& round)
{
    static constexpr int kOffsets[] = {-30, -8, -2, 0, 2, 8, 30};
    return kWaitMs + kOffsets[static_cast<std::size_t>(round++) % std::size(kOffsets)];
}

const Behaviour kBehaviours[] = {
    {"ErrorAnswersArriveAsEachWaitEnds", nullptr,
     [](DemoDevice& d, HostileDeviceTest& t) {
         auto failure = [](const JsonRequest& r) { return DemoDevice::jsonError(r, 0x11030001, "refused"); };
         for (const char* m : {"mediaFileFind.factory.create", "mediaFileFind.findFile"})
             HostileDeviceTest::answerLate(d, m, 1, failure, [&t] { return aroundTheWait(t.m_round); });
     },
     [](HostileDeviceTest& t) {
         // Several rounds, each landing the answers elsewhere around the
         // wait's end; not one may come out as a success.
         Outcome all;
         for (int i = 0; i < 7; ++i) {
             Outcome o = t.findFile();
             all.ok = all.ok || o.ok;
             // The round furthest over its own waits is judged.
             if (i == 0 || o.tookMs - o.readyMs > all.tookMs - all.readyMs) {
                 all.tookMs = o.tookMs;
                 all.readyMs = o.readyMs;
             }
             all.error = o.error;
         }
         return all;
     },
     true, false, 0, 2 * kWaitMs + kSlackMs, Threads::Calling},
    {"FirstFragmentAnnouncesTwoGibibytes", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setJsonMethod("mediaFileFind.factory.create", [](DemoDevice& dev, Conn c, const std::string&,
                                                            const JsonRequest& r) {
             Packet p = Packet::make(r.command, "{\"id\":1,");
             talvo::demo::putU32(&p.header[8], r.packetId);
             talvo::demo::putU32(&p.header[16], 0x7FFFFFF0u);
             dev.sendPacket(c, p);
             return std::string();
         });
     },
     [](HostileDeviceTest& t) { return t.findFile(); }, true, false, 0, kWaitMs + kSlackMs,
     Threads::Calling},
    {"AnnouncedAnswerNeverComes", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         // 60 MiB announced, within the answer limit, and 8 bytes sent:
         // the wait ends it, and only what came was held.
         d.setJsonMethod("mediaFileFind.factory.create", [](DemoDevice& dev, Conn c, const std::string&,
                                                            const JsonRequest& r) {
             for (int i = 0; i < 20; ++i) {
                 Packet p = Packet::make(r.command, "{\"id\":1,");
                 talvo::demo::putU32(&p.header[8], r.packetId);
                 talvo::demo::putU32(&p.header[16], 60u << 20);
                 dev.sendPacket(c, p);
             }
             return std::string();
         });
     },
     [](HostileDeviceTest& t) {
         const long before = maxRssKb();
         Outcome o = t.findFile();
         EXPECT_LT(maxRssKb() - before, 32 * 1024) << "memory follows the bytes received, not the announcement";
         return o;
     },
     true, false, 0, kWaitMs + kSlackMs, Threads::Calling},
    {"AnswerInThreeHundredFragments", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setJsonMethod("mediaFileFind.factory.create", [](DemoDevice& dev, Conn c, const std::string&,
                                                            const JsonRequest& r) {
             const std::string text = answerText(r, "7", ",\"pad\":\"" + std::string(300 * 16, 'p') + "\"");
             dev.sendJsonAnswer(c, r.command, r.packetId, text, {}, 0, 16);
             return std::string();
         });
         d.setJsonMethod("mediaFileFind.findFile", [](DemoDevice&, Conn, const std::string&, const JsonRequest& r) {
             return DemoDevice::jsonResult(r);
         });
     },
     // What is judged is the answer put together, not the wait: a loaded
     // machine may take longer than the short one to carry 300 pieces.
     [](HostileDeviceTest& t) { return t.findFile(kAnswerWaitMs); }, true, true, 0, kSlackMs, Threads::Process},
    {"FailureStatusWithoutACode", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setJsonMethod("mediaFileFind.factory.create", [](DemoDevice&, Conn, const std::string&,
                                                            const JsonRequest& r) { return answerText(r, "7"); });
         d.setJsonMethod("mediaFileFind.findFile", [](DemoDevice& dev, Conn c, const std::string&,
                                                      const JsonRequest& r) {
             dev.sendJsonAnswer(c, r.command, r.packetId, "{\"id\":" + std::to_string(r.id) + "}", {}, 1);
             return std::string();
         });
     },
     [](HostileDeviceTest& t) { return t.findFile(kAnswerWaitMs); }, true, false, NET_RETURN_DATA_ERROR, kSlackMs,
     Threads::Process},
    {"AnswerCarriesAnotherRequestsId", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setJsonMethod("mediaFileFind.factory.create", [](DemoDevice&, Conn, const std::string&,
                                                            const JsonRequest& r) {
             JsonRequest other = r;
             other.id += 256;
             return answerText(other, "7");
         });
     },
     [](HostileDeviceTest& t) { return t.findFile(); }, true, false, 0, kWaitMs + kSlackMs,
     Threads::Calling},
    {"AnswerCarriesAnotherSession", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setJsonMethod("mediaFileFind.factory.create", [](DemoDevice&, Conn, const std::string&,
                                                            const JsonRequest& r) {
             JsonRequest other = r;
             other.session ^= 0x5A5A;
             return answerText(other, "7");
         });
     },
     [](HostileDeviceTest& t) { return t.findFile(); }, true, false, 0, kWaitMs + kSlackMs,
     Threads::Calling},
    {"KeepAliveAnswersTheLogin", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setHandler(0xA0, [](DemoDevice& dev, Conn c, const Packet&) { dev.sendPacket(c, Packet::make(0x0B)); });
     },
     [](HostileDeviceTest& t) { return t.loginOutcome(); }, false, false, 0x80000066u, kLoginWaitMs + kSlackMs,
     Threads::Calling},
    {"SubConnectionAnswerAnswersTheLogin", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setHandler(0xA0, [](DemoDevice& dev, Conn c, const Packet&) {
             dev.sendPacket(c, talvo::demo::answers::subConnection(0));
         });
     },
     [](HostileDeviceTest& t) { return t.loginOutcome(); }, false, false, 0x80000066u, kLoginWaitMs + kSlackMs,
     Threads::Calling},
    {"DiskAnswerAnswersTheLogin", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.setHandler(0xA0, [](DemoDevice& dev, Conn c, const Packet&) {
             dev.sendPacket(c, talvo::demo::answers::b4(2, std::string(144, '\0')));
         });
     },
     [](HostileDeviceTest& t) { return t.loginOutcome(); }, false, false, 0x80000066u, kLoginWaitMs + kSlackMs,
     Threads::Calling},
    {"OtherAnswersBeforeTheLoginAnswer", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.addFilter(0xA0, [](DemoDevice& dev, Conn c, const Packet&) {
             dev.sendPacket(c, Packet::make(0x0B));
             dev.sendPacket(c, talvo::demo::answers::subConnection(0));
             return false;  // the login answer follows
         });
     },
     [](HostileDeviceTest& t) { return t.loginOutcome(kAnswerWaitMs); }, false, true, 0, kSlackMs, Threads::Process},
    {"KeepAliveFiguresOverflow",
     [](DeviceOptions& o) {
         o.keepAliveByDevice = true;
         o.keepAliveInterval = 99999999;
         o.keepAliveInactive = 99999999;
     },
     nullptr, [](HostileDeviceTest& t) { return t.loginOutcome(kAnswerWaitMs); }, false, true, 0, kSlackMs,
     Threads::Process},
    {"ProtocolFiveWith65535Channels",
     [](DeviceOptions& o) {
         o.protocolVersion = 5;
         o.channelCount = 65535;
     },
     nullptr, [](HostileDeviceTest& t) { return t.loginOutcome(kAnswerWaitMs); }, false, false, 0x8000006du, kSlackMs,
     Threads::Process},
    {"ProtocolFiveWithMoreChannelsThanTheWaitAllows",
     [](DeviceOptions& o) {
         o.protocolVersion = 5;
         o.channelCount = 1000;
     },
     nullptr, [](HostileDeviceTest& t) { return t.loginOutcome(); }, false, false, 0x8000006du,
     2 * kLoginWaitMs + kSlackMs, Threads::Calling},
    {"RecordSearchNeverMovesOn", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.addFilter(0xA5, [](DemoDevice& dev, Conn c, const Packet&) {
             std::string body;
             const int64_t fixed = 1773478800;  // 2026-03-14 09:00:00
             for (uint32_t i = 0; i < 16; ++i) body += entry(fixed, fixed + 59, i + 1);
             dev.sendPacket(c, Packet::make(0xB6, body));
             return true;
         });
     },
     [](HostileDeviceTest& t) { return t.queryRecords(kAnswerWaitMs); }, true, false, NET_RETURN_DATA_ERROR, kSlackMs,
     Threads::Process},
    {"RecordSearchBatchesAsEachWaitEnds", nullptr,
     [](DemoDevice& d, HostileDeviceTest&) {
         d.addFilter(0xA5, [](DemoDevice& dev, Conn c, const Packet& p) {
             const int64_t at = searchStart(p);
             std::string body;
             for (uint32_t i = 0; i < 16; ++i) body += entry(at + i * 60, at + i * 60 + 59, i + 1);
             dev.sendLater(c, Packet::make(0xB6, body).bytes(), std::chrono::milliseconds(kWaitMs - 60));
             return true;
         });
     },
     [](HostileDeviceTest& t) { return t.queryRecords(); }, true, false, NET_NETWORK_ERROR, kWaitMs + kSlackMs,
     Threads::Calling},
    {"TrickleKeepsNoLinkAlive", nullptr, nullptr,
     [](HostileDeviceTest& t) {
         // One byte every 200 ms of a packet that never completes: the link
         // counts as lost after its 2 s of silence (the call's success).
         Packet big = Packet::make(0xB1, std::string(4000, 'x'));
         std::vector<std::size_t> cuts;
         for (std::size_t i = 1; i < 60; ++i) cuts.push_back(i);
         t.m_dev->sendSplit(t.m_dev->connections().front(), big.bytes(), cuts, std::chrono::milliseconds(200));
         return t.timed([&] { return t.waitForLoss(std::chrono::milliseconds(8000)); });
     },
     true, true, 0, 6000, Threads::Process},
};

}  // namespace

TEST_P(HostileDeviceTest, GetsAClearAnswerInTime)
{
    const Behaviour& b = GetParam();
    DeviceOptions o = account();
    if (b.describe) b.describe(o);
    m_dev = std::make_unique<DemoDevice>(o);
    if (b.script) b.script(*m_dev, *this);
    ASSERT_TRUE(m_dev->start());
    if (b.login) {
        // The login before the behaviour is not what is timed: it may take
        // longer on a loaded machine.
        setParams(kSetupLoginWaitMs);
        m_login = login(*m_dev);
        setParams(kLoginWaitMs);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    }
    // The bound is the call's own waits and slack, plus the time the
    // threads doing its work stood ready without a core.
    m_threads = b.threads;
    const Outcome o2 = b.call(*this);
    EXPECT_EQ(o2.ok, b.expectOk) << "error " << std::hex << o2.error;
    if (!b.expectOk && b.expectError != 0) {
        EXPECT_EQ(o2.error, b.expectError) << std::hex << o2.error;
    }
    RecordProperty("took_ms", o2.tookMs);
    RecordProperty("ready_ms", static_cast<int>(o2.readyMs));
    EXPECT_LE(double(o2.tookMs), b.maxMs + o2.readyMs) << o2.readyMs << " ms ready without a core";
}

INSTANTIATE_TEST_SUITE_P(Behaviours, HostileDeviceTest, ::testing::ValuesIn(kBehaviours),
                         [](const ::testing::TestParamInfo<Behaviour>& i) { return std::string(i.param.name); });

// The device tasks against the demo device: a dropped connection comes back,
// the re-login runs step by step and the live stream starts again; a refused
// re-login is reported and tried again later; a slow login answer is awaited,
// not answered with another login; the JSON acknowledgements; the
// asynchronous login task.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/tests/ChanTestUtil.h"
#include "tools/demo-device/DemoFaults.h"
#include "tools/testsupport/TestSupport.h"

using namespace chantest;

namespace {

// Counts what a session reports. The callbacks are static and reach their object through the user
// pointer, so a Core has to outlive its session; the tests declare it first for this reason. The
// counters are atomic because a test polls them while callbacks may be changing them.
struct Core {
    std::atomic<int> lost{0};
    std::atomic<int> restored{0};
    std::atomic<int> refusals{0};
    std::atomic<int> lastRefusal{0};
    static void onDisconnect(void*, void*, int flag, char*, int, int, void* user)
    {
        auto* c = static_cast<Core*>(user);
        // Flag 1 reports a restored connection; any other flag is counted as a loss.
        if (flag == 1) ++c->restored;
        else ++c->lost;
    }
    static void onEvent(void*, DeviceEvent type, void* data, void* user)
    {
        auto* c = static_cast<Core*>(user);
        // The data pointer is read only for this type of event, where it leads to a 32-bit refusal
        // code.
        if (type == DeviceEvent::LoginFailure) {
            ++c->refusals;
            c->lastRefusal = *static_cast<int32_t*>(data);
        }
    }
};

// Receives live packets and counts them without looking at their content; the tests need only know
// whether the stream is moving.
struct Media {
    std::atomic<std::size_t> packets{0};
    static int callback(afk_channel_s*, unsigned char*, unsigned int, void*, void* user)
    {
        ++static_cast<Media*>(user)->packets;
        return 0;
    }
    // The live record of main stream `channel`, counted here.
    afk_media_channel_param_s record(const DemoDevice& dev, long engine, int channel)
    {
        // Starting from r{} leaves the fields not set below at zero.
        afk_media_channel_param_s r{};
        r.fun = callback;
        // The callback casts this pointer back to Media, so the object must stay alive until the
        // channel is closed.
        r.userdata = this;
        r.conn = loopbackConnection(dev, engine, channel, 256 * 1024, 1);
        r.no = channel;
        return r;
    }
};

std::string clip()
{
    // The arguments make 25 frames at 25 frames a second, so one second of a generated test
    // picture. A key frame interval of 25 and no B-frames mean that each repeat of the clip starts
    // with a key frame and the frames are stored in the order they are shown.
    return talvo::test::mediaFixture("task-160x120.h264",
                                     "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 25 -c:v libx264 -pix_fmt "
                                     "yuv420p -g 25 -bf 0 -f h264");
}

// A device streaming the clip again and again at twice its frame rate.
DeviceOptions liveOptions(uint8_t protocol)
{
    DeviceOptions o = account(protocol);
    // The numbers repeat what the ffmpeg arguments produce, 160 by 120 at 25 frames a second, and
    // have to be changed together with them.
    o.mainClip = {clip(), 160, 120, 25};
    o.subClip = o.mainClip;
    o.livePace = 2;
    o.liveFramesPerOpen = 0;
    o.mediaPacketSize = 1000;
    return o;
}

// Steps the core's heartbeat: keep-alive and reconnect, then the re-login.
bool stepUntil(afk_device_s* d, const std::function<bool()>& done, std::chrono::milliseconds limit = 8000ms)
{
    // The condition is looked at after both steps and a pause of 20 ms, so it sees the state they
    // lead to. Steps follow each other far more often than an answer may need, which the slow
    // login test below depends on.
    return tptest::waitFor(
        [&] {
            d->set_info(d, DeviceInfo::KeepAliveNow, nullptr);
            d->set_info(d, DeviceInfo::ReloginStep, nullptr);
            std::this_thread::sleep_for(20ms);
            return done();
        },
        limit);
}

}  // namespace

TEST(ReloginTest, DroppedConnectionComesBackWithItsLiveStream)
{
    // The clip is made with ffmpeg, so without the program the test is skipped instead of failing
    // for a reason outside the SDK.
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    tptest::Engine engine{2};
    DemoDevice dev(liveOptions(5));
    ASSERT_TRUE(dev.start());
    Core core;
    Session s(dev, engine.handle, Core::onDisconnect, Core::onEvent, &core, true);
    ASSERT_NE(s.d, nullptr);
    Media media;
    afk_media_channel_param_s r = media.record(dev, engine.handle, 1);
    int error = -1;
    afk_channel_s* ch = s.d->open_channel(s.d, ChannelKind::Media, &r, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    // The stream has to be running before the drop, otherwise packets at the end would not show
    // that it was started again.
    ASSERT_TRUE(tptest::waitFor([&] { return media.packets.load() > 10; }));

    dev.closeAll();
    // The loss is reported without any step of the task, so a plain wait is enough here.
    ASSERT_TRUE(tptest::waitFor([&] { return core.lost.load() >= 1; }));
    // Once the device counts no live stream, the single stream expected at the end must be a new
    // one and not the old one living on.
    ASSERT_TRUE(tptest::waitFor([&] { return dev.liveStreamCount() == 0; }));
    int state = 0;
    // State 1 lies between the return of the connection and the end of the re-login. It can be
    // caught because the re-login takes several steps and the state is read after each round.
    ASSERT_TRUE(stepUntil(s.d, [&] {
        s.d->get_info(s.d, DeviceInfo::ConnectionState, &state);
        return state == 1;
    })) << "the connection came back and asks for a re-login";
    ASSERT_TRUE(stepUntil(s.d, [&] { return core.restored.load() >= 1; })) << "re-login finished";
    // The first login and one re-login; a higher number would mean the device was logged in to
    // more often than needed.
    EXPECT_EQ(dev.loginsAccepted(), 2u);
    s.d->get_info(s.d, DeviceInfo::ConnectionState, &state);
    EXPECT_EQ(state, 0);
    // The counter still holds the packets from before the drop, so growth from this point is what
    // counts.
    const std::size_t before = media.packets.load();
    ASSERT_TRUE(tptest::waitFor([&] { return media.packets.load() > before + 10; }))
        << "the live stream was started again";
    EXPECT_EQ(dev.liveStreamCount(), 1u);
    // Closed while media and the session still exist, since the channel's callback writes into
    // media.
    ch->close(ch);
}

TEST(ReloginTest, LevelSixStreamIsRecoveredByTheDynamicTask)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    tptest::Engine engine{2};
    DemoDevice dev(liveOptions(6));
    ASSERT_TRUE(dev.start());
    Core core;
    Session s(dev, engine.handle, Core::onDisconnect, Core::onEvent, &core, true);
    ASSERT_NE(s.d, nullptr);
    Media media;
    // This time channel 2 is opened, so the stream to recover is not the first one.
    afk_media_channel_param_s r = media.record(dev, engine.handle, 2);
    int error = -1;
    afk_channel_s* ch = s.d->open_channel(s.d, ChannelKind::Media, &r, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return media.packets.load() > 10; }));

    dev.closeAll();
    // At this level the count rises twice: first when the main connection has logged in again, and
    // a second time when the stream is back, which the loop below waits for.
    ASSERT_TRUE(stepUntil(s.d, [&] { return core.restored.load() >= 1; })) << "the main connection logged in again";
    EXPECT_EQ(s.dvr()->Relogin(), ReloginState::FindStream) << "handed over to the dynamic task";
    // The core's part: it is told a stream needs a connection, gives it the
    // connection id the device expects, and steps the task.
    bool recovered = tptest::waitFor(
        [&] {
            int step = s.d->set_info(s.d, DeviceInfo::DynamicStep, nullptr);
            // Both step results get the same answer: read the record, enter the expected
            // connection id as the new one, write the record back and report ready. Any other
            // result just leads to the next step.
            if (step == 2 || step == 3) {
                afk_dynamic_record rec{};
                s.d->get_info(s.d, DeviceInfo::DynamicRecord, &rec);
                rec.newConnectionId = rec.connectionId;
                s.d->set_info(s.d, DeviceInfo::DynamicRecord, &rec);
                // Ready is reported only after the record has been written back, so the id is in
                // place when the task goes on.
                int ready = 1;
                s.d->set_info(s.d, DeviceInfo::DynamicReady, &ready);
            }
            std::this_thread::sleep_for(20ms);
            // The stream's recovery is reported through the same callback as the main
            // connection's, hence the second restoration.
            return core.restored.load() >= 2;
        },
        8000ms);
    ASSERT_TRUE(recovered) << "state " << static_cast<int>(s.dvr()->Relogin());
    const std::size_t before = media.packets.load();
    ASSERT_TRUE(tptest::waitFor([&] { return media.packets.load() > before + 10; }))
        << "the live stream runs again on its new sub-connection";
    ch->close(ch);
}

TEST(ReloginTest, RefusedReloginIsReportedAndStopsForGood)
{
    tptest::Engine engine{2};
    DemoDevice dev(account(6));
    ASSERT_TRUE(dev.start());
    Core core;
    Session s(dev, engine.handle, Core::onDisconnect, Core::onEvent, &core, true);
    ASSERT_NE(s.d, nullptr);

    // Set after the session has logged in and before the connections drop, so it hits the re-login
    // and not the first login.
    dev.setForcedRefusal(0);
    dev.closeAll();
    ASSERT_TRUE(stepUntil(s.d, [&] { return core.refusals.load() >= 1; }));
    EXPECT_EQ(core.lastRefusal.load(), 1) << "code 0 is reported as 1";
    // Started at the opposite of the expected value, so the 0 must have been written by the call;
    // busy below starts at 0 for the same reason.
    int state = 1;
    s.d->get_info(s.d, DeviceInfo::ConnectionState, &state);
    EXPECT_EQ(state, 0) << "the task is no longer armed";
    int busy = 0;
    s.d->get_info(s.d, DeviceInfo::Busy, &busy);
    EXPECT_EQ(busy, 1) << "the re-login of this device is stopped";

    // Further steps send nothing.
    const std::size_t refused = dev.loginsRefused();
    // Twenty steps spread over about 200 ms leave time for a login that should not be sent to
    // arrive and be counted.
    for (int i = 0; i < 20; ++i) {
        s.d->set_info(s.d, DeviceInfo::ReloginStep, nullptr);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(dev.loginsRefused(), refused);
    EXPECT_EQ(core.refusals.load(), 1);
    // The refusal must not be followed by a report that the connection was restored.
    EXPECT_EQ(core.restored.load(), 0);
}

// A device whose first login was accepted in plain form (login mode 0) is
// logged in again with the plain login where the application lets the
// password travel in clear, and with the enciphered one otherwise.
TEST(ReloginTest, PlainReloginOnlyWhereClearPasswordsAreAllowed)
{
    // These settings are shared by the whole process, so they are kept here and put back after the
    // loop for the tests that follow.
    const DvrLoginSettings saved = GetDvrLoginSettings();
    for (bool clearAtRelogin : {true, false}) {
        SCOPED_TRACE(clearAtRelogin ? "clear allowed" : "clear not allowed");
        DvrLoginSettings settings = saved;
        // The first login needs the clear password in both rounds, because the key set below keeps
        // enciphered ones from matching. Only the re-login is meant to differ.
        settings.allowClearTextRetry = true;
        SetDvrLoginSettings(settings);
        DeviceOptions o = account(6);
        o.credentialKey = "a-key-of-its-own";  // enciphered texts never match
        tptest::Engine engine{2};
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        Core core;
        Session s(dev, engine.handle, Core::onDisconnect, Core::onEvent, &core, true);
        ASSERT_NE(s.d, nullptr);
        // Changed once the session exists, so the new value applies to the re-login alone.
        settings.allowClearTextRetry = clearAtRelogin;
        SetDvrLoginSettings(settings);
        dev.closeAll();
        // Success and refusal both end the wait, so the round that expects a refusal does not have
        // to run into the time limit.
        ASSERT_TRUE(stepUntil(s.d, [&] { return core.restored.load() >= 1 || core.refusals.load() >= 1; }));
        EXPECT_EQ(core.restored.load() >= 1, clearAtRelogin);
        // The form byte (27) of the last login packet the device received.
        int form = -1;
        // Connections are numbered from 1. Each login packet (command 0xA0) overwrites the form
        // found before, so the value of the last connection remains.
        for (std::size_t id = 1; id <= dev.acceptedCount(); ++id) {
            for (const auto& p : dev.received(static_cast<DemoDevice::ConnId>(id))) {
                if (p.command() == 0xA0) form = static_cast<unsigned char>(p.bytes()[27]);
            }
        }
        // 0 is the plain form and 1 the enciphered one.
        EXPECT_EQ(form, clearAtRelogin ? 0 : 1);
    }
    SetDvrLoginSettings(saved);
}

// A device that answers an enciphered login with the digest challenge, and
// a session logged in to it that logs in again after a loss.
class DigestReloginTest : public ::testing::Test {
protected:
    // Static, because it supplies the initial value of the member dev while the fixture is still
    // being built.
    static DeviceOptions digestAccount()
    {
        DeviceOptions o = account(6);
        o.offerDigest = true;
        return o;
    }
    // The device must be listening before a session can log in, so the session is created here and
    // not together with the other members.
    void SetUp() override
    {
        ASSERT_TRUE(dev.start());
        session = std::make_unique<Session>(dev, engine.handle, Core::onDisconnect, Core::onEvent, &core, true);
        ASSERT_NE(session->d, nullptr);
    }

    // Members are destroyed from the last to the first: the session goes before the counters its
    // callbacks write to, the device it talks to and the engine it runs on.
    tptest::Engine engine{2};
    DemoDevice dev{digestAccount()};
    Core core;
    std::unique_ptr<Session> session;  // ends first
};

TEST_F(DigestReloginTest, TheChallengeIsAnsweredOnReLogin)
{
    Session& s = *session;
    // The login in SetUp may already have been answered with a challenge, which counts as a
    // refusal, so only the difference from here on is compared.
    const std::size_t refused = dev.loginsRefused();
    dev.closeAll();
    ASSERT_TRUE(stepUntil(s.d, [&] { return core.restored.load() >= 1; }));
    // One loss, one re-login: the counts of the core's reports tell a second
    // loss from a second attempt.
    EXPECT_EQ(dev.loginsAccepted(), 2u) << "losses reported " << core.lost.load() << ", restorations "
                                        << core.restored.load() << ", logins refused "
                                        << dev.loginsRefused() - refused;
    EXPECT_EQ(dev.loginsRefused(), refused + 1) << "the enciphered login was answered with the challenge, once";
    // The device counts its challenge as a refused login, but the client treats it as part of the
    // login and reports no failure.
    EXPECT_EQ(core.refusals.load(), 0);
}

TEST_F(DigestReloginTest, AChallengeIsAnsweredAlsoWhenTheFirstLoginDidNotEndWithIt)
{
    Session& s = *session;
    uint8_t desFirst = 0;
    // With this flag at 0 the re-login starts without the mark left by the first login, and the
    // challenge has to be answered all the same.
    s.d->set_info(s.d, DeviceInfo::DesLoginFirst, &desFirst);
    dev.closeAll();
    ASSERT_TRUE(stepUntil(s.d, [&] { return core.restored.load() >= 1; }))
        << "logins accepted " << dev.loginsAccepted() << ", refused " << dev.loginsRefused();
    EXPECT_EQ(dev.loginsAccepted(), 2u);
    EXPECT_EQ(core.refusals.load(), 0);
}

TEST_F(DigestReloginTest, SlowLoginAnswersAreAwaitedNotTriedAgain)
{
    Session& s = *session;
    // The re-login waits as long for its answers as the session's login.
    afk_connect_param_t p{};
    s.d->get_info(s.d, DeviceInfo::LoginParameters, &p);
    EXPECT_EQ(p.nLoginWait, kSessionLoginWaitMs);

    // From here on every login answer comes 300 ms after its request: far
    // longer than a step of the task, far shorter than its wait.
    talvo::demo::faults::holdLoginAnswer(dev, 300ms);
    const std::size_t refused = dev.loginsRefused();
    // Taken before the drop, so that the single connection added by the reconnect can be told from
    // further ones.
    const std::size_t connections = dev.acceptedCount();
    dev.closeAll();
    ASSERT_TRUE(stepUntil(s.d, [&] { return core.restored.load() >= 1; }))
        << "logins accepted " << dev.loginsAccepted() << ", connections " << dev.acceptedCount() - connections;
    EXPECT_EQ(dev.loginsAccepted(), 2u) << "one re-login, not one per step without its answer";
    EXPECT_EQ(dev.loginsRefused(), refused + 1) << "one challenge";
    // Giving up on a slow answer and connecting anew would add a second connection here.
    EXPECT_EQ(dev.acceptedCount(), connections + 1) << "the restored connection was kept";
    EXPECT_EQ(core.lost.load(), 1);
    EXPECT_EQ(core.restored.load(), 1);
    EXPECT_EQ(core.refusals.load(), 0);
}

TEST(AffirmTest, PositionAndEventAcknowledgements)
{
    tptest::Engine engine{2};
    DemoDevice dev(account(6));
    ASSERT_TRUE(dev.start());
    Session s(dev, engine.handle);
    ASSERT_NE(s.d, nullptr);
    // The first number is the id that goes into the request's parameters, and the second is sent
    // as its object.
    afk_positionmanager_affirm_info a{11, 22};
    EXPECT_EQ(s.d->set_info(s.d, DeviceInfo::PositionAffirm, &a), 1);
    // Only the id changes, so the two requests can be told apart by 11 and 33.
    a.id = 33;
    EXPECT_EQ(s.d->set_info(s.d, DeviceInfo::EventAffirm, &a), 1);
    // Both calls return before the device has necessarily read the requests, so its list is waited
    // for before it is indexed.
    ASSERT_TRUE(tptest::waitFor([&] { return dev.jsonRequests().size() >= 2; }));
    auto r = dev.jsonRequests();
    EXPECT_EQ(r[0].method, "PositionManager.affirmUniformInfoList");
    // The low byte tells the kind of request, 38 for the position list and 37 for the event
    // receipt. The rest of the id is left out of the comparison.
    EXPECT_EQ(r[0].id & 0xFF, 38);
    EXPECT_EQ(parse(r[0].text)["params"]["infoListID"].asUInt(), 11u);
    EXPECT_EQ(parse(r[0].text)["object"].asUInt(), 22u);
    EXPECT_EQ(r[1].method, "eventManager.receipt");
    EXPECT_EQ(r[1].id & 0xFF, 37);
    // The packet around the JSON text carries the same low byte as the request inside it.
    EXPECT_EQ(r[0].packetId & 0xFF, 38u);
    EXPECT_EQ(parse(r[1].text)["params"]["eventID"].asUInt(), 33u);
}

TEST(LoginTaskTest, AsynchronousLoginStepsToTheEnd)
{
    tptest::Engine engine{2};
    for (uint8_t protocol : {5, 6}) {
        SCOPED_TRACE(int(protocol));
        DemoDevice dev(account(protocol));
        ASSERT_TRUE(dev.start());
        // The socket is passed to the device object and is not deleted by the test.
        auto* sock = new CTcpSocket(engine.handle);
        ASSERT_GE(sock->CreateRecvBuf(256 * 1024), 0);
        afk_dvrdevice_info info{};
        info.type = 6;
        auto* d = new CDvrDevice(info, sock, "127.0.0.1", dev.port(), "viewer", "pw", nullptr, nullptr, nullptr, 20,
                                 nullptr, 0, nullptr, 0);
        afk_connect_param_t p{};
        std::strcpy(p.szDevIp, "127.0.0.1");
        p.nDevPort = dev.port();
        p.nRecvBufSize = 256 * 1024;
        p.nConnTimeout = 2000;
        p.nLoginWait = 2000;
        p.engine = reinterpret_cast<void*>(engine.handle);
        // The parameters are handed over before the first step, which has nothing else to take the
        // address, the waits and the buffer size from.
        d->device_set_info(DeviceInfo::LoginParameters, &p);
        int r = -1;
        // A step gives -1 while the login is still under way; any other value ends the loop. The
        // short pause keeps the loop from spinning, as each step returns without waiting for the
        // end.
        ASSERT_TRUE(tptest::waitFor(
            [&] {
                r = d->device_set_info(DeviceInfo::LoginStep, nullptr);
                std::this_thread::sleep_for(5ms);
                return r != -1;
            },
            10s));
        // 1 means only that the task has ended. Whether the login worked is told by the success
        // field below, as a refused login can end with 1 too.
        EXPECT_EQ(r, 1);
        afk_login_result result{};
        // The block has the size of afk_parse_logpacket_info, and the result is copied from its
        // start. memcpy is used because a byte array must not be read directly through another
        // struct type.
        unsigned char block[sizeof(afk_parse_logpacket_info)] = {};
        d->device_get_info(DeviceInfo::LoginResult, block);
        std::memcpy(&result, block, sizeof result);
        EXPECT_EQ(result.success, 1) << "failure " << static_cast<int>(result.failureCode);
        EXPECT_EQ(result.protocolVersion, protocol);
        EXPECT_EQ(result.description[1], 4) << "channel count";
        EXPECT_EQ(dev.loginsAccepted(), 1u);
        EXPECT_STREQ(result.text, "DEMO0000SN0001");
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(result.description[2], 4) << "alarm inputs from the system information";
        if (protocol == 5) {
            // The device has four channels, so four sub-connections and one more make five.
            EXPECT_EQ(d->TcpSubConnCount(), 5) << "one per channel and the extra one";
        }
        // The connection is closed first and the reference given up after that; the object is not
        // deleted directly.
        d->device_close();
        d->device_DecRef();
    }
    // A device that refuses: the failure code is the refusal code + 1.
    DeviceOptions o = account(6);
    // The client still sends "pw", so the device answers with a wrong password.
    o.password = "other";
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    auto* sock = new CTcpSocket(engine.handle);
    ASSERT_GE(sock->CreateRecvBuf(256 * 1024), 0);
    afk_dvrdevice_info info{};
    info.type = 6;
    auto* d = new CDvrDevice(info, sock, "127.0.0.1", dev.port(), "viewer", "pw", nullptr, nullptr, nullptr, 20, nullptr,
                             0, nullptr, 0);
    afk_connect_param_t p{};
    std::strcpy(p.szDevIp, "127.0.0.1");
    p.nDevPort = dev.port();
    p.nConnTimeout = 2000;
    p.nLoginWait = 2000;
    d->device_set_info(DeviceInfo::LoginParameters, &p);
    int r = -1;
    ASSERT_TRUE(tptest::waitFor([&] {
        r = d->device_set_info(DeviceInfo::LoginStep, nullptr);
        // Only the end of the task is awaited; what came of it is read from the result block.
        return r != -1;
    }));
    afk_login_result result{};
    unsigned char block[sizeof(afk_parse_logpacket_info)] = {};
    d->device_get_info(DeviceInfo::LoginResult, block);
    std::memcpy(&result, block, sizeof result);
    // The block started as zeros, so the failure code checked next is what proves that a result
    // was written.
    EXPECT_EQ(result.success, 0);
    EXPECT_EQ(result.failureCode, LoginError::Password) << "wrong password (code 0) + 1";
    d->device_close();
    d->device_DecRef();
}

namespace {

// Steps the asynchronous login of a fresh device object to its end; the
// object and the task's result.
struct AsyncLogin {
    CDvrDevice* d = nullptr;
    // -1 is also what a step gives while the login is under way, so a result still at -1 means the
    // time ran out.
    int result = -1;
    afk_login_result out{};
    AsyncLogin(long engine, const DemoDevice& dev)
    {
        auto* sock = new CTcpSocket(engine);
        // The checks in this constructor use EXPECT because the ASSERT macros return from the
        // function, which a constructor does not allow. The tests therefore look at result
        // themselves.
        EXPECT_GE(sock->CreateRecvBuf(256 * 1024), 0);
        afk_dvrdevice_info info{};
        info.type = 6;
        d = new CDvrDevice(info, sock, "127.0.0.1", dev.port(), "viewer", "pw", nullptr, nullptr, nullptr, 20, nullptr, 0,
                           nullptr, 0);
        afk_connect_param_t p{};
        std::strcpy(p.szDevIp, "127.0.0.1");
        p.nDevPort = dev.port();
        p.nRecvBufSize = 256 * 1024;
        p.nConnTimeout = 2000;
        p.nLoginWait = 2000;
        p.engine = reinterpret_cast<void*>(engine);
        d->device_set_info(DeviceInfo::LoginParameters, &p);
        EXPECT_TRUE(tptest::waitFor(
            [&] {
                result = d->device_set_info(DeviceInfo::LoginStep, nullptr);
                std::this_thread::sleep_for(5ms);
                return result != -1;
            },
            10s));
        unsigned char block[sizeof(afk_parse_logpacket_info)] = {};
        // Read in any case, also after a failed login, since the failure code is part of the same
        // result.
        d->device_get_info(DeviceInfo::LoginResult, block);
        std::memcpy(&out, block, sizeof out);
    }
    ~AsyncLogin()
    {
        // Runs also when an assertion ends the test early. The reference is given up once per
        // object, so an AsyncLogin must not be copied.
        d->device_close();
        d->device_DecRef();
    }
};

}  // namespace

TEST(LoginTaskTest, AsynchronousLoginKeepsTheDevicesOwnKeepAlive)
{
    // A device that keeps the connection alive itself gets no keep-alive
    // packets from the client after an asynchronous login.
    tptest::Engine engine{2};
    DeviceOptions o = account(6);
    o.keepAliveByDevice = true;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    AsyncLogin login(engine.handle, dev);
    ASSERT_EQ(login.result, 1);
    ASSERT_EQ(login.out.success, 1);
    // With exactly one connection, the entry taken below must be the one the login ran on.
    ASSERT_EQ(dev.connections().size(), 1u);
    const auto conn = dev.connections()[0];
    // Packets received up to here belong to the login and are left out of the check.
    const std::size_t before = dev.received(conn).size();
    login.d->device_set_info(DeviceInfo::KeepAliveNow, nullptr);
    // A keep-alive would go at once: the first heartbeat finds none sent yet.
    std::this_thread::sleep_for(200ms);
    // Packets of other kinds may still arrive; only the keep-alive command 0xA1 counts as an
    // error.
    for (std::size_t i = before; i < dev.received(conn).size(); ++i) {
        EXPECT_NE(dev.received(conn)[i].command(), 0xA1) << "a keep-alive packet went to a device that keeps alive itself";
    }
}

TEST(LoginTaskTest, AChannelCountBeyondTheLevelIsRefusedWithTheSubConnectionFailure)
{
    // Protocol level 5 makes one sub-connection per channel; a count that no
    // device of this level serves ends the task with failure 8 at once.
    tptest::Engine engine{2};
    DeviceOptions o = account(5);
    o.channelCount = 2000;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    AsyncLogin login(engine.handle, dev);
    // The task ends normally with 1 although the login failed; the reason is in the result.
    EXPECT_EQ(login.result, 1);
    EXPECT_EQ(login.out.success, 0);
    EXPECT_EQ(login.out.failureCode, LoginError::SubConnection);
    // The count is refused before sub-connections are kept: with 2000 channels announced, none is
    // left on the device object.
    EXPECT_EQ(login.d->TcpSubConnCount(), 0);
}

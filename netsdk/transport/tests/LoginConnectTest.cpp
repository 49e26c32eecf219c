// Connect and login against the demo device: every login variant with right
// and wrong credentials, each refusal code, the clear-text retry setting,
// keep-alive and its loss, and the sub-connections made at login.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrConnect.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrLogin.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

using namespace std::chrono_literals;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;

namespace {

// How long a login waits for the device's answers.
constexpr int kLoginWaitMs = 2000;

// The network SDK core as far as the engine sees it: the two callbacks and
// the keep-alive values of its network parameters.
struct FakeCore {
    // Raised by onDisconnect and polled from the test body. Both counters are atomic so that the
    // callback may run on another thread while a test waits on them.
    std::atomic<int> lost{0};
    std::atomic<int> restored{0};
    std::mutex mutex;
    std::vector<DeviceEvent> events;
    // Keep-alive values in seconds, handed out by readKeepAlive. The defaults are far longer than
    // a test runs, so a test that wants to see keep-alive traffic or loss lowers them before it
    // logs in.
    uint8_t detectS = 60;
    uint8_t intervalS = 10;

    // Flag 0 counts as a lost connection and any other value as a restored one. The user pointer
    // must be the FakeCore that was passed at login.
    static void onDisconnect(void*, void*, int flag, char*, int, int, void* user)
    {
        auto* core = static_cast<FakeCore*>(user);
        (flag == 0 ? core->lost : core->restored)++;
    }
    static void onEvent(void*, DeviceEvent type, void*, void* user)
    {
        auto* core = static_cast<FakeCore*>(user);
        // The vector has no protection of its own, so each append takes the lock in case events
        // arrive from several threads.
        std::lock_guard<std::mutex> lock(core->mutex);
        core->events.push_back(type);
    }
    // Installed for all logins by SetUp. It casts the user pointer without a check, so it depends
    // on the login having been given a FakeCore.
    static bool readKeepAlive(void* user, uint8_t* detect, uint8_t* interval)
    {
        auto* core = static_cast<FakeCore*>(user);
        *detect = core->detectS;
        *interval = core->intervalS;
        return true;
    }
};

// The start values differ from the results the tests expect, so an output slot that the login
// leaves untouched shows up as a failed comparison instead of passing by chance.
struct LoginResult {
    afk_device_s* device = nullptr;
    int error = -1;
    int thirdPort = -1;
    int attemptsLeft = -1;
    int lockLeft = -99;
};

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reader and the login settings are set through free functions, not per device, so
        // they outlive a test. SetUp saves the settings before the test body can change them.
        SetDvrKeepAliveReader(FakeCore::readKeepAlive);
        m_saved = GetDvrLoginSettings();
    }
    void TearDown() override
    {
        // Puts back what a test may have changed, such as the cipher key or the clear-text retry,
        // so that the order of the tests does not matter.
        SetDvrLoginSettings(m_saved);
        SetDvrKeepAliveReader(nullptr);
    }

    // Runs one login with the fixture's callbacks and collects all outputs. A device in the result
    // belongs to the caller, who passes it to release(); a refused login yields null and needs no
    // cleanup.
    LoginResult login(DemoDevice& dev, const char* user, const char* password, int type = 20, void* param = nullptr)
    {
        LoginResult r;
        std::string ip = "127.0.0.1";
        // The interface takes char* for its texts. The address therefore lives in a local string
        // with a writable buffer, while user and password are only cast.
        r.device = try_connect_qxdvr(m_engine.handle, ip.data(), dev.port(), const_cast<char*>(user),
                                     const_cast<char*>(password), type, param, FakeCore::onDisconnect,
                                     FakeCore::onEvent, &m_core, &r.error, kLoginWaitMs, 1, false, 2000, 0, 256 * 1024,
                                     0, 0, &r.thirdPort, 4, &r.attemptsLeft, &r.lockLeft);
        return r;
    }

    // Closes first and drops the reference last, because the object may be gone once its reference
    // is given up. Null is accepted, so a failed login can be passed in too.
    static void release(afk_device_s* d)
    {
        if (d == nullptr) return;
        d->close(d);
        d->dev_decref(d);
    }

    // Options of a device that demands a login. The four channels matter to the sub-connection
    // test: channel ids run from 0 to 3, which makes id 4 the extra connection.
    static DeviceOptions account(uint8_t protocol = 6)
    {
        DeviceOptions o;
        o.authenticate = true;
        o.user = "operator";
        o.password = "s3cret-pass";
        o.protocolVersion = protocol;
        o.channelCount = 4;
        return o;
    }

    // Members are destroyed in reverse order, so m_core goes before the engine. Devices hold a
    // pointer to m_core for their callbacks and must be released before the test body ends.
    tptest::Engine m_engine{2};
    FakeCore m_core;
    DvrLoginSettings m_saved;
};

}  // namespace

TEST_F(LoginTest, EveryVariantLogsInWithTheRightCredentials)
{
    char extra[] = "box-extra";
    // One way to log in: the login type with its extra parameter, whether the device offers a
    // digest challenge, and the mode that the device object should report afterwards.
    struct Variant {
        const char* name;
        int type;
        void* param;
        bool digest;
        uint8_t mode;  // login mode recorded by the device object
    } variants[] = {
        {"enciphered (common)", 20, nullptr, false, 1},
        {"enciphered (type 0)", 0, nullptr, false, 1},
        {"body key (type 8)", 8, nullptr, false, 0},
        {"box (type 9)", 9, extra, false, 1},
        {"directory (type 12)", 12, nullptr, false, 1},
        {"cloud (type 17)", 17, nullptr, false, 0},
        {"digest challenge", 20, nullptr, true, 1},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        DeviceOptions o = account();
        o.offerDigest = v.digest;
        // A new device for each variant keeps the count of accepted logins at 1 and prevents one
        // variant from influencing the next.
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        LoginResult r = login(dev, "operator", "s3cret-pass", v.type, v.param);
        ASSERT_NE(r.device, nullptr) << "error " << r.error;
        EXPECT_EQ(dev.loginsAccepted(), 1u);
        EXPECT_EQ(r.device->type(r.device), 31);
        EXPECT_EQ(r.device->channelcount(r.device), 4);
        // 9 is neither of the two expected modes, so the check fails if get_info writes nothing.
        uint8_t mode = 9;
        r.device->get_info(r.device, DeviceInfo::DesLoginFirst, &mode);
        EXPECT_EQ(mode, v.mode);
        int version = 0;
        r.device->get_info(r.device, DeviceInfo::ProtocolVersion, &version);
        EXPECT_EQ(version, 6);
        afk_connect_param_t p{};
        r.device->get_info(r.device, DeviceInfo::LoginParameters, &p);
        EXPECT_EQ(p.nLoginWait, kLoginWaitMs) << "the re-login waits as long as the login";
        release(r.device);
    }
}

TEST_F(LoginTest, WrongCredentialsAreRefusedForEveryVariant)
{
    char extra[] = "x";
    struct Variant {
        int type;
        void* param;
        bool digest;
    } variants[] = {{20, nullptr, false}, {8, nullptr, false}, {9, extra, false},
                    {12, nullptr, false}, {17, nullptr, false}, {20, nullptr, true}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.type);
        DeviceOptions o = account();
        o.offerDigest = v.digest;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        // The reported error is the device's result code plus one: a wrong password is code 0 and
        // arrives as 1. The failed attempt also lowers the number of attempts left, here to 4.
        LoginResult wrongPass = login(dev, "operator", "guess", v.type, v.param);
        EXPECT_EQ(wrongPass.device, nullptr);
        EXPECT_EQ(wrongPass.error, 1) << "result code 0 + 1";
        EXPECT_EQ(wrongPass.attemptsLeft, 4);
        // An unknown user gets a different code from a wrong password, so the two cases can be
        // told apart: code 1 arrives as error 2.
        LoginResult wrongUser = login(dev, "intruder", "s3cret-pass", v.type, v.param);
        EXPECT_EQ(wrongUser.device, nullptr);
        EXPECT_EQ(wrongUser.error, 2) << "result code 1 + 1";
        EXPECT_EQ(dev.loginsAccepted(), 0u);
    }
}

TEST_F(LoginTest, EachRefusalCodeIsReported)
{
    // The credentials are right, so the refusal comes from forcedRefusal alone. Code 2 must arrive
    // as error 3, and code 12 as error 13. Codes 10 and 11 have their own blocks below because
    // more is expected of them.
    for (int code : {2, 3, 5, 6, 7, 9, 12}) {
        DeviceOptions o = account();
        o.forcedRefusal = code;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        LoginResult r = login(dev, "operator", "s3cret-pass");
        EXPECT_EQ(r.device, nullptr) << code;
        EXPECT_EQ(r.error, code + 1) << code;
    }
    {
        DeviceOptions o = account();
        o.forcedRefusal = 10;
        // With refusal code 10 the device also names a port, which the login must copy to its
        // third-port output although no device is returned.
        o.thirdProtocolPort = 37777;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        LoginResult r = login(dev, "operator", "s3cret-pass");
        EXPECT_EQ(r.device, nullptr);
        EXPECT_EQ(r.error, 11) << "third protocol only";
        EXPECT_EQ(r.thirdPort, 37777);
    }
    {
        DeviceOptions o = account();
        o.forcedRefusal = 11;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        LoginResult r = login(dev, "operator", "s3cret-pass");
        EXPECT_EQ(r.device, nullptr) << "code 11 refuses even with byte 8 = 0";
        EXPECT_EQ(r.error, 12);
    }
}

TEST_F(LoginTest, RepeatedWrongPasswordsLockTheAccount)
{
    DeviceOptions o = account();
    // With two attempts allowed, the first bad password leaves 1 and the second leaves 0. The
    // third login uses the right password and is still refused, with error 5, because the account
    // is locked by then.
    o.maxAttempts = 2;
    o.lockSeconds = 120;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    EXPECT_EQ(login(dev, "operator", "bad").attemptsLeft, 1);
    EXPECT_EQ(login(dev, "operator", "bad").attemptsLeft, 0);
    LoginResult locked = login(dev, "operator", "s3cret-pass");
    EXPECT_EQ(locked.device, nullptr);
    EXPECT_EQ(locked.error, 5);
    // The remaining lock time counts down from 120 seconds while the test runs, so a range is
    // checked; it leaves room for a delay of almost 20 seconds.
    EXPECT_GT(locked.lockLeft, 100);
    EXPECT_LE(locked.lockLeft, 120);
}

TEST_F(LoginTest, RefusedEncipheredLoginIsNotRetriedInClearByDefault)
{
    DeviceOptions o = account();
    o.credentialKey = "a-key-of-its-own";  // enciphered texts never match
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    LoginResult r = login(dev, "operator", "s3cret-pass");
    EXPECT_EQ(r.device, nullptr);
    // The same error as for an unknown user: the device cannot match the enciphered name with its
    // own key.
    EXPECT_EQ(r.error, 2);
    // Exactly one login packet reached the device, and no clear password.
    std::size_t loginPackets = 0;
    // Walks connection ids from 1 to the number accepted instead of using connections(), which
    // lists open connections and would miss one that ended after the refusal.
    for (std::size_t id = 1; id <= dev.acceptedCount(); ++id) {
        for (const auto& p : dev.received(static_cast<DemoDevice::ConnId>(id))) {
            if (p.command() == 0xA0) {
                ++loginPackets;
                EXPECT_EQ(p.bytes().find("s3cret-pass"), std::string::npos);
            }
        }
    }
    EXPECT_EQ(loginPackets, 1u);

    // The same device and credentials, now with the retry allowed. The enciphered attempt fails as
    // before, and the plain one that follows it is accepted.
    DvrLoginSettings s = GetDvrLoginSettings();
    s.allowClearTextRetry = true;
    SetDvrLoginSettings(s);
    LoginResult retried = login(dev, "operator", "s3cret-pass");
    ASSERT_NE(retried.device, nullptr) << retried.error;
    uint8_t mode = 9;
    retried.device->get_info(retried.device, DeviceInfo::DesLoginFirst, &mode);
    EXPECT_EQ(mode, 0) << "the plain form was what the device accepted";
    release(retried.device);
}

TEST_F(LoginTest, CustomCipherKeysAreSettings)
{
    DeviceOptions o = account();
    o.credentialKey = "another-key";
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    DvrLoginSettings s = GetDvrLoginSettings();
    // Both sides now use the same key, so the enciphered texts match. The clear-text retry is not
    // switched on here, so a success cannot come from the plain form.
    s.credentialKey = "another-key";
    SetDvrLoginSettings(s);
    LoginResult r = login(dev, "operator", "s3cret-pass");
    ASSERT_NE(r.device, nullptr) << r.error;
    release(r.device);
}

TEST_F(LoginTest, KeepAliveIsSentAndItsLossIsReported)
{
    // Must be set before the login, so that the device object never works with the defaults of 60
    // and 10 seconds.
    m_core.detectS = 1;
    m_core.intervalS = 1;
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LoginResult r = login(dev, "operator", "s3cret-pass");
    ASSERT_NE(r.device, nullptr);
    // Indexing connections() with 0 is valid only once the device lists a connection.
    ASSERT_TRUE(dev.waitForConnections(1, 2s));
    auto main = dev.connections()[0];
    // The core's heartbeat (information type 16) sends the keep-alive once
    // the interval has passed; the device answers it.
    auto keepAlives = [&] {
        // Counts the whole packet history of the main connection again on each call, so the result
        // never falls between polls.
        std::size_t n = 0;
        for (const auto& p : dev.received(main)) n += p.command() == 0xA1 ? 1 : 0;
        return n;
    };
    // No real core runs here, so the test plays its heartbeat and asks for a keep-alive on each
    // poll. Requests made before the one-second interval has passed need not send anything; three
    // seconds leave room for that.
    ASSERT_TRUE(tptest::waitFor(
        [&] {
            r.device->set_info(r.device, DeviceInfo::KeepAliveNow, nullptr);
            return keepAlives() >= 1;
        },
        3s));
    int online = 0;
    r.device->get_info(r.device, DeviceInfo::Online, &online);
    EXPECT_EQ(online, 1);
    // Answered keep-alives must not be taken for a loss.
    EXPECT_EQ(m_core.lost.load(), 0);

    // A device that goes silent is declared lost after the detect time.
    dev.setSilent(true);
    // The heartbeat has to go on, since the loss is noticed through it. Four seconds allow for the
    // detect time of one second plus the polling.
    ASSERT_TRUE(tptest::waitFor(
        [&] {
            r.device->set_info(r.device, DeviceInfo::KeepAliveNow, nullptr);
            return m_core.lost.load() == 1;
        },
        4s));
    // Starts at the opposite of the expected value, so the 0 below must have been written by
    // get_info.
    int state = 1;
    r.device->get_info(r.device, DeviceInfo::ConnectionState, &state);
    EXPECT_EQ(state, 0);
    release(r.device);
}

TEST_F(LoginTest, DroppedConnectionIsReported)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LoginResult r = login(dev, "operator", "s3cret-pass");
    ASSERT_NE(r.device, nullptr);
    ASSERT_TRUE(dev.waitForConnections(1, 2s));
    // Here the closed connection itself must trigger the report. The wait below sends no
    // heartbeat, and the detect time stays at 60 seconds, so a keep-alive timeout cannot be the
    // cause.
    dev.closeConnection(dev.connections()[0]);
    ASSERT_TRUE(tptest::waitFor([&] { return m_core.lost.load() == 1; }));
    int online = 1;
    r.device->get_info(r.device, DeviceInfo::Online, &online);
    EXPECT_EQ(online, 0);
    release(r.device);
}

TEST_F(LoginTest, ProtocolFiveMakesTheSubConnectionsAtLogin)
{
    for (uint8_t mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        DeviceOptions o = account(5);
        o.subConnectionMode = mode;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        LoginResult r = login(dev, "operator", "s3cret-pass");
        ASSERT_NE(r.device, nullptr) << r.error;
        auto* d = static_cast<CDvrDevice*>(r.device);
        // Mode 0 makes one connection per channel plus the extra one, 4 + 1 = 5. Mode 1 makes the
        // extra one alone.
        const int expect = mode == 0 ? 5 : 1;
        EXPECT_EQ(d->TcpSubConnCount(), expect);
        EXPECT_TRUE(d->HasTcpSubConn(4));
        // The main connection counts too, so the device sees 6 connections in mode 0 and 2 in mode
        // 1.
        ASSERT_TRUE(dev.waitForConnections(static_cast<std::size_t>(1 + expect), 2s));
        // A copy taken while everything is open. Entry 0 is the main connection, which the login
        // made first; its id is needed again after the device has been closed.
        auto conns = dev.connections();
        // The login packet and then one keep-alive per sub-connection.
        EXPECT_TRUE(dev.waitForPackets(conns[0], static_cast<std::size_t>(1 + expect), 2s));
        std::size_t keepAlives = 0;
        for (const auto& p : dev.received(conns[0])) keepAlives += p.command() == 0xA1 ? 1 : 0;
        EXPECT_EQ(keepAlives, static_cast<std::size_t>(expect));
        std::size_t announcements = 0;
        // Read before the release, because the logout packet is compared with it when the device
        // object is already gone.
        uint32_t session = 0;
        r.device->get_info(r.device, DeviceInfo::SessionId, &session);
        EXPECT_NE(session, 0u);
        for (std::size_t i = 1; i < conns.size(); ++i) {
            ASSERT_TRUE(dev.waitForPackets(conns[i], 1, 2s));
            const auto a = dev.received(conns[i])[0];
            announcements += a.command() == 0xF1 ? 1 : 0;
            // Connection id + 1 in bytes 13 and 2, the session, and byte 12 =
            // 2 for the extra connection (id = channel count).
            int id = (a.header[13] | (a.header[2] << 8)) - 1;
            // The extra connection has id 4 and is sent as 5: byte 13 holds 5 and byte 2 holds 0,
            // and taking off one gives 4 again. Channel connections carry 1 in byte 12.
            EXPECT_EQ(a.header[12], id == 4 ? 2 : 1);
            EXPECT_EQ(talvo::demo::getU32(&a.header[8]), session);
            if (mode == 1) {
                EXPECT_EQ(id, 4);
            }
        }
        EXPECT_EQ(announcements, static_cast<std::size_t>(expect));
        release(r.device);
        // Waiting for the connections to end also lets a logout sent before the close arrive, so
        // the scan below sees the full history.
        EXPECT_TRUE(tptest::waitFor([&] { return dev.connections().empty(); }))
            << "closing the device ends every connection it made";
        // Answer byte 20 = 1 also asks for the logout when the device closes.
        bool logout = false;
        for (const auto& p : dev.received(conns[0])) {
            if (p.command() == 0x0A) {
                logout = true;
                EXPECT_EQ(talvo::demo::getU32(&p.header[8]), session);
            }
        }
        // Mode 0 must not send a logout, so its absence is checked as well as its presence.
        EXPECT_EQ(logout, mode == 1);
    }
}

TEST_F(LoginTest, NoCredentialsGiveANameServerDevice)
{
    DemoDevice dev;
    ASSERT_TRUE(dev.start());
    // Without user and password the login still succeeds, but it yields a device of type 14
    // instead of the 31 seen after a normal login.
    LoginResult r = login(dev, nullptr, nullptr);
    ASSERT_NE(r.device, nullptr);
    EXPECT_EQ(r.device->type(r.device), 14);
    EXPECT_NE(dynamic_cast<CDvrDevice_DDNS*>(static_cast<CDvrDevice*>(r.device)), nullptr);
    int error = 12345;
    EXPECT_EQ(r.device->open_channel(r.device, ChannelKind::Media, nullptr, &error), nullptr);
    EXPECT_EQ(error, 12345) << "a name server opens nothing and leaves the error slot alone";
    release(r.device);
}

TEST_F(LoginTest, UnknownDeviceTypeFailsAfterTheExchange)
{
    DeviceOptions o = account();
    // The device accepts the login, and the failure comes from its unknown type afterwards. Error
    // 7 would also result from refusal code 6, so the accepted count of 1 is what separates the
    // two cases.
    o.deviceKind = 73;
    o.deviceSubKind = 5;  // type 0
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    LoginResult r = login(dev, "operator", "s3cret-pass");
    EXPECT_EQ(r.device, nullptr);
    EXPECT_EQ(r.error, 7);
    EXPECT_EQ(dev.loginsAccepted(), 1u);
}

TEST_F(LoginTest, MissingAnswerTimesOutAndFailedConnectIsError9)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    // Silenced before the login: the connection itself succeeds, and the login then waits for an
    // answer that never comes.
    dev.setSilent(true);
    LoginResult r;
    std::string ip = "127.0.0.1";
    // Called directly to shorten the login wait to 200 ms and to pass null for the callbacks and
    // for the third-port, attempts and lock outputs, which must be optional.
    r.device = try_connect_qxdvr(m_engine.handle, ip.data(), dev.port(), const_cast<char*>("operator"),
                                 const_cast<char*>("s3cret-pass"), 20, nullptr, nullptr, nullptr, nullptr, &r.error,
                                 200, 1, false, 1000, 0, 65536, 0, 0, nullptr, 4, nullptr, nullptr);
    EXPECT_EQ(r.device, nullptr);
    EXPECT_EQ(r.error, 3);

    // Nothing listens on a free port, so the connect itself fails. The result is reused and still
    // holds error 3, so 9 has to come from this second call.
    uint16_t closed = talvo::test::freePort();
    r.device = try_connect_qxdvr(m_engine.handle, ip.data(), closed, const_cast<char*>("u"), const_cast<char*>("p"),
                                 20, nullptr, nullptr, nullptr, nullptr, &r.error, 200, 2, false, 300, 0, 65536, 0, 0,
                                 nullptr, 4, nullptr, nullptr);
    EXPECT_EQ(r.device, nullptr);
    EXPECT_EQ(r.error, 9);
}

TEST_F(LoginTest, EngineTableAndHeartbeat)
{
    afk_prob_ops* ops = _plugin_info.create_prob(nullptr);
    ASSERT_NE(ops, nullptr);
    // The table must lead to the very function the other tests call directly.
    EXPECT_EQ(ops->try_connect, &try_connect_qxdvr);
    // Zero is refused as a handle with -1, here and in the two socket calls below.
    EXPECT_EQ(ops->heart_beat(0), -1);
    EXPECT_EQ(ops->heart_beat(5), 1);
    EXPECT_EQ(ops->delete_tcp_socket(0), -1);
    EXPECT_EQ(ops->write_data(0, nullptr, 0), -1);
    EXPECT_STREQ(_plugin_info.name, "talvo dvr");
    _plugin_info.clearup_prob(ops);
    // Cleaning up a null table must be harmless.
    _plugin_info.clearup_prob(nullptr);
}

TEST_F(LoginTest, CloudLoginOverAHandedOverSocket)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    // The test connects the socket itself and hands over the finished connection, so the login has
    // no connect step of its own.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = tptest::loopback(dev.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int error = -1;
    int attempts = -1;
    int lock = -1;
    std::string ip = "127.0.0.1";
    // The refusal must leave the descriptor open and unused, because the next call logs in over
    // the same one.
    EXPECT_EQ(
        _try_dealsocket_qxdvr(m_engine.handle, ip.data(), dev.port(), const_cast<char*>("operator"),
                              const_cast<char*>("s3cret-pass"), 20, &fd, FakeCore::onDisconnect, FakeCore::onEvent,
                              &m_core, &error, 0, kLoginWaitMs, false, 0, 65536, 0, &attempts, &lock, 4),
        nullptr)
        << "only login type 16";
    afk_device_s* d =
        _try_dealsocket_qxdvr(m_engine.handle, ip.data(), dev.port(), const_cast<char*>("operator"),
                              const_cast<char*>("s3cret-pass"), 16, &fd, FakeCore::onDisconnect, FakeCore::onEvent,
                              &m_core, &error, 0, kLoginWaitMs, false, 0, 65536, 0, &attempts, &lock, 4);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(dev.loginsAccepted(), 1u);
    auto packets = dev.received(dev.connections()[0]);
    // Exactly two packets also shows that the refused call above sent nothing over the shared
    // socket.
    ASSERT_EQ(packets.size(), 2u) << "challenge, then the digest";
    EXPECT_EQ(packets[0].header[27], 6);
    EXPECT_EQ(packets[1].bytes().find("s3cret-pass"), std::string::npos) << "the password never travels";
    afk_connect_param_t p{};
    d->get_info(d, DeviceInfo::LoginParameters, &p);
    EXPECT_EQ(p.nLoginWait, kLoginWaitMs) << "the re-login waits as long as the login";
    release(d);
}

TEST_F(LoginTest, RegisteredConnectionLogin)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    // Created and connected by the test, then given to the login as its parameter. After a
    // successful login the test does not delete it; it releases the device that uses it.
    auto* s = new CTcpSocket(m_engine.handle);
    s->CreateRecvBuf(65536);
    ASSERT_GE(s->ConnectHost("127.0.0.1", dev.port(), 2000), 0);
    // Login type 2 needs a socket in the parameter. Without one it fails and sets the error to 0,
    // which differs from the start value of -1.
    LoginResult missing = login(dev, "operator", "s3cret-pass", 2, nullptr);
    EXPECT_EQ(missing.device, nullptr);
    EXPECT_EQ(missing.error, 0);
    LoginResult r = login(dev, "operator", "s3cret-pass", 2, s);
    ASSERT_NE(r.device, nullptr) << r.error;
    // The device must go on using the given socket rather than open a connection of its own.
    EXPECT_EQ(static_cast<CDvrDevice*>(r.device)->GetMainSocket(), s);
    release(r.device);
}

namespace {
struct Accepted {
    std::atomic<int> count{0};
    std::atomic<void*> socket{nullptr};
    static void callback(void*, char*, int, int kind, void* data, void* user)
    {
        auto* a = static_cast<Accepted*>(user);
        if (kind == 0) {
            // The socket is stored before the count goes up. A test that sees the count reach 1
            // can therefore rely on the pointer being set.
            a->socket = data;
            ++a->count;
        }
    }
};
}  // namespace

TEST_F(LoginTest, ListeningServerRawSocketsAndAlarmServer)
{
    Accepted accepted;
    int error = -1;
    std::string any = "127.0.0.1";
    // Port 0 lets the system choose a free port, which is why the test asks the listener for its
    // port afterwards.
    void* listener = start_listen_qxdvr(m_engine.handle, any.data(), 0, Accepted::callback, &accepted, 65536, &error);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(error, 0);
    int port = static_cast<CTcpSocket*>(listener)->GetListenPort();
    DemoDevice dev;
    ASSERT_TRUE(dev.start());
    // The roles are reversed here: the device connects to the SDK's listener.
    ASSERT_NE(dev.connectTo("127.0.0.1", static_cast<uint16_t>(port)), 0u);
    ASSERT_TRUE(tptest::waitFor([&] { return accepted.count.load() == 1; }));
    EXPECT_EQ(response_reg_qxdvr(accepted.socket.load(), true), 1);
    // The accepted connection is closed before the listener that produced it is stopped.
    EXPECT_EQ(close_client_qxdvr(accepted.socket.load()), 1);
    EXPECT_EQ(close_client_qxdvr(nullptr), 0);
    EXPECT_EQ(stop_listen_qxdvr(listener, &error), 1);
    EXPECT_EQ(stop_listen_qxdvr(nullptr, &error), 0);
    // The value does not fit a positive int and is stored as a negative one, so it is compared as
    // unsigned.
    EXPECT_EQ(static_cast<unsigned>(error), 0x90000001u);

    // A raw socket whose connect fails is not handed out.
    SetRawSocketEngine(m_engine.handle);
    std::string ip = "127.0.0.1";
    EXPECT_EQ(_new_tcp_socket(ip.data(), talvo::test::freePort(), 300), nullptr);
    void* raw = _new_tcp_socket(ip.data(), dev.port(), 2000);
    ASSERT_NE(raw, nullptr);
    std::string login = talvo::demo::Packet::make(0xA0).bytes();
    EXPECT_EQ(_write_data(reinterpret_cast<long>(raw), login.data(), static_cast<int>(login.size())), 0);
    // Looks through all connections, because the device may still list the one it made to the
    // listener and the raw socket's position is not known.
    EXPECT_TRUE(tptest::waitFor([&] {
        for (auto c : dev.connections()) {
            for (const auto& p : dev.received(c)) {
                if (p.command() == 0xA0) return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(_delete_tcp_socket(reinterpret_cast<long>(raw)), 1);
    // The engine ends with this test, so its handle must not stay behind for later raw sockets.
    SetRawSocketEngine(0);

    // Starts without a callback and on a port chosen by the system; the returned pointer, passed
    // as a number, is what stops the server.
    void* alarm = _start_alarm_server(m_engine.handle, ip.data(), 0, nullptr, 0, &error);
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(_stop_alarm_server(reinterpret_cast<long>(alarm)), 1);
    EXPECT_EQ(_stop_alarm_server(0), 0);
}

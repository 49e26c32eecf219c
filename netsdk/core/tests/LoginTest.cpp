// Login, the device description, the refusal codes, device modes and logout.
#include <gtest/gtest.h>

#include "netsdk/requests/tests/GuardedRecord.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"
#include "tools/demo-device/DemoStateServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;

class LoginTest : public SdkTest {};

TEST_F(LoginTest, LoginFillsTheDescriptionAndLogoutEndsTheConnection)
{
    // Six channels differ from the four that the plain account options give, so the 6 expected
    // below can only come from this device.
    auto o = account();
    o.channelCount = 6;
    o.deviceKind = 65;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    NET_DEVICEINFO_Ex info;
    // The pattern makes unwritten fields visible: a field that still holds 0x5A after the login
    // was not touched. A zeroed structure could not tell "left alone" from "set to 0".
    std::memset(&info, 0x5A, sizeof info);
    int error = -1;
    LLONG h = login(dev, &info, "operator", "s3cret-pass", &error);
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(info.nChannels, 6);
    EXPECT_GT(info.nDevType, 0);
    EXPECT_STREQ(info.szSerial, "DEMO0000SN0001") << "the serial number the device tells";
    EXPECT_EQ(info.byRefusalDetail, 0x5A) << "written only on failure";
    EXPECT_EQ(dev.loginsAccepted(), 1u);

    EXPECT_EQ(CLIENT_Logout(h), 1);
    // The device notices the closed connection in its own time, so the test polls for it instead
    // of checking once.
    EXPECT_TRUE(waitFor([&] { return dev.connections().empty(); }));
    EXPECT_EQ(CLIENT_Logout(h), 0) << "twice";
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(LoginTest, EachRefusalBecomesItsCode)
{
    // One refusal per row. A forced value of -1 leaves the decision to the device's real account
    // check; any other value makes the device refuse with that number even though the name and
    // password are right. The engine column is what the error out-parameter must hold, and code is
    // what CLIENT_GetLastError must return. In the forced rows the engine number is the device's
    // number plus one, for example 3 gives 4 and 12 gives 13.
    struct Case {
        const char* user;
        const char* password;
        int forced;
        int engine;
        uint32_t code;
    } cases[] = {
        {"operator", "wrong", -1, 1, NET_LOGIN_ERROR_PASSWORD},
        {"nobody", "s3cret-pass", -1, 2, NET_LOGIN_ERROR_USER},
        {"operator", "s3cret-pass", 3, 4, NET_LOGIN_ERROR_RELOGGIN},
        {"operator", "s3cret-pass", 5, 6, NET_LOGIN_ERROR_BLACKLIST},
        {"operator", "s3cret-pass", 6, 7, NET_LOGIN_ERROR_BUSY},
        {"operator", "s3cret-pass", 7, 8, NET_LOGIN_ERROR_SUBCONNECT},
        {"operator", "s3cret-pass", 9, 10, NET_LOGIN_ERROR_MAXCONNECT},
        // "The other protocol only": the bridge to the outside library tries
        // next and, that library being absent, answers "not supported".
        {"operator", "s3cret-pass", 10, 11, NET_NOT_SUPPORTED},
        {"operator", "s3cret-pass", 11, 12, NET_LOGIN_ERROR_OTHER1},
        {"operator", "s3cret-pass", 12, 13, NET_LOGIN_ERROR_OTHER2},
    };
    // Each row gets its own device, so neither a forced refusal nor a failed attempt carries over
    // into the next row.
    for (const Case& c : cases) {
        // The engine number is unique in the table, so it names the failing row in the test
        // output.
        SCOPED_TRACE(c.engine);
        auto o = account();
        o.forcedRefusal = c.forced;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        int error = -1;
        EXPECT_EQ(login(dev, nullptr, c.user, c.password, &error), 0);
        EXPECT_EQ(error, c.engine);
        EXPECT_EQ(CLIENT_GetLastError(), c.code);
    }
}

// The core login's own code for "the other protocol only", before the
// bridge takes over.
TEST_F(LoginTest, CoreLoginReportsTheOtherProtocol)
{
    // The same forced refusal 10 as in the table above, but sent through the manager's login
    // directly. There the result stays engine code 11 with NET_LOGIN_ERROR_PROTOCOL3_ONLY, whereas
    // the public login ends with NET_NOT_SUPPORTED for the same device.
    auto o = account();
    o.forcedRefusal = 10;
    o.thirdProtocolPort = 37777;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int engine = -1;
    int detail = 0;
    constexpr int kMarkerWithoutBridge = 4;  // what the public login passes when no bridge library is loaded
    EXPECT_EQ(GetManager().Login_DevEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", EM_LOGIN_SPEC_CAP_MOBILE,
                                        nullptr, nullptr, &engine, &detail, kMarkerWithoutBridge),
              nullptr);
    EXPECT_EQ(engine, 11);
    EXPECT_EQ(CLIENT_GetLastError(), NET_LOGIN_ERROR_PROTOCOL3_ONLY);
}

TEST_F(LoginTest, LockedAccountReportsTheTimeLeft)
{
    auto o = account();
    // With one attempt allowed, the first wrong password uses it up and the second login meets the
    // locked account. That is why only the second result is compared with code 5.
    o.maxAttempts = 1;
    o.lockSeconds = 90;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    NET_DEVICEINFO_Ex info{};
    int error = 0;
    EXPECT_EQ(login(dev, &info, "operator", "bad", &error), 0);
    EXPECT_EQ(login(dev, &info, "operator", "bad", &error), 0);
    EXPECT_EQ(error, 5);
    EXPECT_EQ(CLIENT_GetLastError(), NET_LOGIN_ERROR_LOCKED);
    // The time left is a running value, so the test accepts a range: more than 0 and at most the
    // 90 seconds configured above.
    EXPECT_GT(info.nLockTimeLeft, 0);
    EXPECT_LE(info.nLockTimeLeft, 90);
}

TEST_F(LoginTest, NoDeviceAndSilentDevice)
{
    quickParams();
    // A free port has no listener, so the connection itself fails and the engine code is 9. The
    // second half has a device that listens but does not answer, which must give the different
    // code 3.
    uint16_t port = talvo::test::freePort();
    int error = 0;
    EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", port, "a", "b", 20, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, 9);
    EXPECT_EQ(CLIENT_GetLastError(), NET_LOGIN_ERROR_CONNECT);

    // Only the login wait is given; the other members stay 0. The 300 ms keep the time-out case
    // below short.
    NET_PARAM p{};
    p.nLoginWaitMs = 300;
    CLIENT_SetNetworkParam(&p);
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    dev.setSilent(true);
    EXPECT_EQ(login(dev, nullptr, "operator", "s3cret-pass", &error), 0);
    EXPECT_EQ(error, 3);
    EXPECT_EQ(CLIENT_GetLastError(), NET_LOGIN_ERROR_TIMEOUT);
}

TEST_F(LoginTest, ArgumentsAreCheckedBeforeConnecting)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    // A name of 65 characters must be refused by the client itself. The counter at the end of the
    // test proves that the device never saw the attempt.
    std::string longName(65, 'u');
    int error = -1;
    EXPECT_EQ(login(dev, nullptr, longName.c_str(), "x", &error), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_LoginEx2(nullptr, dev.port(), "a", "b", 20, nullptr, nullptr, &error), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // Two things are checked for an unknown login type. The error out-parameter is written with 0,
    // hence its reset to -1 on every pass, and the last error is not touched: the
    // NET_ILLEGAL_PARAM seen here is still the one left by the null address call before the loop.
    // Moving another call in between would change what this checks.
    for (int type : {5, 21}) {
        error = -1;
        EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", type, nullptr, nullptr, &error),
                  0);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM) << "an unknown login type records nothing";
    }
    // The cast is needed because the parameter is not const while the literal is. Type 2 takes the
    // device's registered name here, and no such device has registered.
    EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 2, const_cast<char*>("dev-1"),
                              nullptr, &error),
              0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000053u) << "no device registered at a listen server";
    std::string longParam(65, 'p');
    EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 9, longParam.data(), nullptr,
                              &error),
              0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // This must stay the last check: it covers all the refused calls above, the device having been
    // up and reachable the whole time.
    EXPECT_EQ(dev.acceptedCount(), 0u) << "nothing was connected";
}

TEST_F(LoginTest, OptimiseModeSkipsTheExtraQueries)
{
    // The mode is set without a login handle, so it is not tied to the login made here. It has to
    // be in place before the login, which is when the extra queries would go out, and it is put
    // back to the default at the end for the tests that follow.
    EXPECT_EQ(CLIENT_SetOptimizeMode(EM_OPT_TYPE_MOBILE_V1, nullptr), 1);
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    NET_DEVICEINFO_Ex info;
    std::memset(&info, 0x11, sizeof info);
    LLONG h = login(dev, &info);
    ASSERT_NE(h, 0);
    EXPECT_EQ(info.nChannels, 4);
    // Four untouched bytes of 0x11 read as one 32-bit integer, 0x11111111. The channel count above
    // is still filled in, so the login does write the structure, just not this part.
    EXPECT_EQ(info.nAlarmIn, 0x11111111) << "not written in optimised mode";
    EXPECT_EQ(info.szSerial[0], 0x11);
    EXPECT_EQ(CLIENT_Logout(h), 1);
    CLIENT_SetOptimizeMode(EM_OPT_TYPE_DEFAULT, nullptr);
}

TEST_F(LoginTest, DeviceModesCheckTheirValues)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_SERVER_MODE, nullptr), 1);
    QXDEV_TALKDECODE_INFO enc{1, 16, 8000, {}};
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_ENCODE_TYPE, &enc), 1);
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_ENCODE_TYPE, nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // Channels count from 0 and the device has four, so 3 is the last one accepted and 4 the first
    // one refused.
    int32_t channel = 3;
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_SPEAK_PARAM, &channel), 1);
    channel = 4;
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_SPEAK_PARAM, &channel), 0) << "beyond the channel count";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // The record starts with its own size, so a lone zero integer is a record that claims to hold
    // nothing, and it is refused.
    int32_t size = 0;
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_MODE3, &size), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // A talk mode record of 5 and of 9 bytes: no word is read past them.
    for (int32_t shortSize : {5, 9}) {
        // The record is exactly as long as it says. Five bytes hold one whole 32-bit word and one
        // byte more, nine hold two words and one byte; the next word would end at byte 8 or 12,
        // past the record. Both sizes must still be accepted.
        testrecord::GuardedRecord rec(static_cast<size_t>(shortSize), 1);
        ASSERT_TRUE(rec.ok());
        rec.put<int32_t>(0, shortSize);
        EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_TALK_MODE3, rec.as<void>()), 1) << shortSize;
    }
    int32_t authority = 0;
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_CONFIG_AUTHORITY_MODE, &authority), 1);
    authority = 1;
    unsigned char rights[80];
    // The rights are first stored as all zero. Without this, the 80 ones expected below could have
    // been there since the login, and the mode call would prove nothing.
    std::memset(rights, 0, sizeof rights);
    // A login handle is the device object's address as an integer, which lets the test reach the
    // device's own set_info and get_info.
    auto* d = reinterpret_cast<afk_device_s*>(h);
    d->set_info(d, DeviceInfo::UserRights, rights);
    EXPECT_EQ(CLIENT_SetDeviceMode(h, QX_CONFIG_AUTHORITY_MODE, &authority), 1)
        << "the device gives no user list: nothing restricts the rights";
    // Overwritten again before reading, so the ones counted next must have been delivered by
    // get_info.
    std::memset(rights, 0x5A, sizeof rights);
    d->get_info(d, DeviceInfo::UserRights, rights);
    EXPECT_EQ(std::count(rights, rights + 80, 1), 80) << "so every right is held";
    EXPECT_EQ(CLIENT_SetDeviceMode(h, 99, &authority), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LoginTest, DisconnectReachesTheCallbackOnItsOwnThread)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    dev.closeAll();
    ASSERT_TRUE(waitFor([&] { return m_disconnects.count.load() >= 1; }));
    {
        // The callback fills the list on another thread, so it is read under the same mutex.
        std::lock_guard<std::mutex> lock(m_disconnects.mutex);
        EXPECT_EQ(m_disconnects.seen[0].first, h);
        EXPECT_EQ(m_disconnects.seen[0].second, "127.0.0.1:" + std::to_string(dev.port()));
    }
    // The handle stays valid until the application logs out.
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(LoginTest, ADisconnectAfterLogoutCallsNothing)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    EXPECT_EQ(CLIENT_Logout(h), 1);
    dev.closeAll();
    // The absence of a callback cannot be waited for; the pause gives a stray one 100 ms to show
    // up before the counter is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_disconnects.count.load(), 0);
}

TEST_F(LoginTest, TheRightsOfTheLoggedInUserComeFromTheDevicesLists)
{
    auto o = account();
    o.user = "viewer";
    o.password = "view-pass";
    DemoDevice dev(o);
    talvo::demo::StateServices states;
    talvo::demo::installStateServices(dev, &states);
    // Rights by number; "MPTZ" and "Replay_02" are held by the viewer,
    // "Alarm" and "AlarmConfig" are not; "Monitor_03" belongs to another
    // user only. Names are matched whatever their letter case.
    states.setStateReply(1, "1:Alarm:alarms&&2:AlarmConfig:alarm setup&&3:mptz:ptz&&4:Replay_02:replay two&&"
                            "5:Monitor_03:live three&&6:Unknown:not a slot", {}, 0xA6);
    // The three replies work together: the first names the rights by number, this one lists the
    // groups and the next one the users. For the login "viewer" the entry "VIEWER" counts, with
    // rights 3, 4 and 6. Number 3 is "mptz", which gives slot 56; 4 is "Replay_02", slot 21; 6 is
    // a name without a slot and changes nothing. Numbers 1, 2 and 5 are named by the device but
    // missing from the user's entry, so slots 59, 71 and 5 become 0.
    states.setStateReply(5, "1:admin:1,2,3,4,5,6:administrators&&2:user:3,4:operators", {}, 0xA6);
    states.setStateReply(9, "1:admin:adm-pass:1:1,2,3,4,5,6:boss:1&&2:VIEWER:vpass:2:3,4,6:watcher:0", {}, 0xA6);
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev, nullptr, "viewer", "view-pass");
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    // The value 1 makes the mode call work out the rights from the device's lists, so the replies
    // must be in place by then.
    int32_t analyse = 1;
    ASSERT_EQ(CLIENT_SetDeviceMode(h, QX_CONFIG_AUTHORITY_MODE, &analyse), 1) << std::hex << CLIENT_GetLastError();
    unsigned char rights[80];
    auto* d = reinterpret_cast<afk_device_s*>(h);
    d->get_info(d, DeviceInfo::UserRights, rights);
    // Slots: Monitor_03 5, Replay_02 21, MPTZ 56, Alarm 59, AlarmConfig 71.
    EXPECT_EQ(rights[56], 1) << "MPTZ held";
    EXPECT_EQ(rights[21], 1) << "Replay_02 held";
    EXPECT_EQ(rights[59], 0) << "Alarm listed, not held";
    EXPECT_EQ(rights[71], 0) << "AlarmConfig listed, not held";
    EXPECT_EQ(rights[5], 0) << "Monitor_03: another user's";
    // A slot is cleared only when the device names its right and the user lacks it. Slots the
    // device says nothing about stay 1.
    EXPECT_EQ(rights[0], 1) << "CtrPanel: not named by the device";
    EXPECT_EQ(rights[79], 1) << "an empty slot";
    // Mode 4 with 0: every right, whatever the device says.
    int32_t all = 0;
    ASSERT_EQ(CLIENT_SetDeviceMode(h, QX_CONFIG_AUTHORITY_MODE, &all), 1);
    d->get_info(d, DeviceInfo::UserRights, rights);
    EXPECT_EQ(std::count(rights, rights + 80, 1), 80);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// A login through a SOCKS5 proxy named by "host&&port[&&user[&&password]]":
// a parameter that does not name one is refused before anything connects;
// host and port alone reach the device through a proxy without an account.
TEST_F(LoginTest, ALoginThroughASocks5Proxy)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    // In order: nothing at all, no port, port 0, a port above 65535, no host, a letter after the
    // port, and five fields where the form allows four.
    for (const char* bad : {"", "127.0.0.1", "127.0.0.1&&0", "127.0.0.1&&70000", "&&1080", "127.0.0.1&&1080x",
                            "a&&1&&b&&c&&d"}) {
        SCOPED_TRACE(bad);
        int32_t error = -1;
        EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 15, const_cast<char*>(bad),
                                  nullptr, &error),
                  0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    }
    EXPECT_EQ(dev.acceptedCount(), 0u) << "nothing connected";
    // Skipped only here, so that the refusals above are checked on machines without the proxy
    // program as well.
    if (!talvo::test::haveProgram("microsocks")) GTEST_SKIP() << "microsocks is not installed";
    const uint16_t port = talvo::test::freePort();
    const std::string portText = std::to_string(port);
    pid_t pid = -1;
    const char* argv[] = {"microsocks", "-i", "127.0.0.1", "-p", portText.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 of the child go to /dev/null, which keeps the proxy's messages out of
    // the test's output.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawnp(&pid, "microsocks", &fa, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Stops the proxy on every way out of the test, including a failed ASSERT, and waits for it so
    // that no zombie process remains. It is created only after the spawn has succeeded: with pid
    // still -1, kill would signal every process the user may signal.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    const std::string proxy = "127.0.0.1&&" + portText;
    LLONG h = 0;
    // The spawn returns before the proxy listens, so the first logins may fail; the login is
    // repeated until one gives a handle.
    ASSERT_TRUE(waitFor([&] {
        int32_t error = -1;
        h = CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 15, const_cast<char*>(proxy.c_str()),
                            nullptr, &error);
        return h != 0;
    })) << std::hex << CLIENT_GetLastError();
    EXPECT_GE(dev.loginsAccepted(), 1u);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

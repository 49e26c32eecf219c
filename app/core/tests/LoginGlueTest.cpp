// The device login glue against the demo device: the texts of the login
// error codes, the refusal of unsupported devices, the channel lists a real
// login builds (judged in the stored file by the sqlite3 shell), door
// stations, disconnections, the hand-over to pre-login and the task runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXPubfun.h"
#include "app/core/TaskManager.h"
#include "app/core/tests/GlueFixture.h"
#include "p2p/namesolution/NameSolution.h"
#include "p2p/namesolution/PreLogin.h"
#include "platform/driver/ScreenDump.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

class LoginErrorTextTest : public AppCoreTest {};

TEST_F(LoginErrorTextTest, CodesGiveTheirTexts)
{
    for (const ErrorTextCase& c : kErrorTextCases) {
        SCOPED_TRACE(c.code);
        const std::string text = MMPublicFun::getErrDescription(c.code);
        EXPECT_EQ(text, QXPubfun::DPLocalizedString(c.key));
        EXPECT_FALSE(text.empty());
    }
    EXPECT_EQ(MMPublicFun::getErrDescription(0x80000064), MMPublicFun::getErrDescription(0x80000065));
}

TEST(SupportedDeviceTest, TypeNumbersAndTexts)
{
    struct Case {
        int type;
        const char* typeText;
        const char* version;
        bool supported;
    };
    const Case cases[] = {
        {26, "", "", false},
        {26, "", "V2", false},
        {5, "", "V3.KL.1", false},
        {5, "", "V3.200", true},
        {1, "", "KL", false},
        {15, "", "xKLx", false},
        {25, "", "KL", false},
        {50, "", "KL", false},
        {31, "NVR", "KL", false},
        {3, "", "KL", true},
        {16, "", "KL", true},
        {44, "", "KL", true},
        {0, "", "KL", true},
        {51, "", "KL", true},
        {60, "", "V1.KL", true},
        {60, "NVD0405", "", false},
        {0, "HCVR-NVD", "", false},
        {31, "", "kl", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.typeText + " " + c.version);
        EXPECT_EQ(isSupportedDevice(c.type, c.typeText, c.version), c.supported);
    }
}

class LoginGlueTest : public GlueTest {
protected:
    struct Outcome {
        int calls = 0;
        int64_t handle = 0;
        int dvrType = -1;
        std::string reason;
        bool failed = false;
    };
    static Outcome login(const QXDevice& d)
    {
        Outcome o;
        MMPublicFun::getDeviceLoginHandle(
            d, false,
            [&](LoginHandle* h) {
                ++o.calls;
                o.handle = h->handle;
                o.dvrType = h->dvrType;
            },
            [&](const std::string& reason) {
                ++o.calls;
                o.failed = true;
                o.reason = reason;
            });
        return o;
    }
    std::string channelRows(const QXDevice& d)
    {
        return sqlite("SELECT CHANNELID, ZEROCHANNELNUMBER, HAVEVTO, NAME FROM CHANNELS WHERE DEVICEID = " +
                      std::to_string(d.m_nDeviceID) + " ORDER BY ID;");
    }
};

// Unsupported devices are refused with "common_msg_dev_not_supported" and
// leave no login; a failed attribute query counts as supported.
TEST_F(LoginGlueTest, RefusalsOfUnsupportedDevices)
{
    struct Case {
        const char* what;
        uint8_t kind;  // the login answer's device kind: 12 gives type 26, 65 type 31, 77 type 51
        const char* typeText;
        const char* version;
        bool shortAttributes;
        bool supported;
        int dvrType;
    };
    const Case cases[] = {
        {"type 26", 12, nullptr, nullptr, false, false, 26},
        {"type 31 with KL", 65, nullptr, "V3.KL.210", false, false, 31},
        {"NVD type text", 65, "NVD0405DH", "V3.200", false, false, 31},
        {"type 51 with KL", 77, nullptr, "V1.KL", false, true, 51},
        // The mobile login reads the two version texts and reports no error
        // of theirs: a device that answers them empty is judged without them.
        {"type 26, version texts unanswered", 12, nullptr, nullptr, true, false, 26},
        {"type 31", 65, "NVR4104", "V3.200", false, true, 31},
    };
    const std::string refused = QXPubfun::DPLocalizedString("common_msg_dev_not_supported");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        talvo::demo::DeviceOptions o;
        o.deviceKind = c.kind;
        auto& dev = startDevice(o);
        if (c.typeText) attributes(i).setDeviceTypeText(c.typeText);
        if (c.version) attributes(i).setSoftwareVersionText(c.version);
        attributes(i).setVersionAnswerShort(c.shortAttributes);
        auto d = addDevice(dev, c.what);
        const Outcome o2 = login(*d);
        EXPECT_EQ(o2.calls, 1);
        EXPECT_GE(attributes(i).versionQueries(), 1);
        if (c.supported) {
            EXPECT_FALSE(o2.failed) << o2.reason;
            EXPECT_NE(o2.handle, 0);
            EXPECT_EQ(o2.dvrType, c.dvrType);
        } else {
            EXPECT_TRUE(o2.failed);
            EXPECT_EQ(o2.reason, refused);
        }
        EXPECT_EQ(refs(*d), 0);
        settle();
    }
}

// A real login builds the channel list: the multi-picture channels first
// (4 pictures each below 9 channels, else 16), then the channels; a second
// login with the same count keeps the objects and their flags.
TEST_F(LoginGlueTest, ChannelListsOfARealLogin)
{
    struct Case {
        int channels;
        bool multi;
        std::vector<std::string> rows;
    };
    auto plain = [](int from, int to) {
        std::vector<std::string> r;
        for (int n = from; n < to; ++n) r.push_back(std::to_string(n) + "|0|0|Channel" + std::to_string(n + 1));
        return r;
    };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {16, true, join({"-1|16|0|0Channel-0"}, plain(0, 16))},
        {8, true, join({"-1|4|0|0Channel-0", "-2|4|0|0Channel-1"}, plain(0, 8))},
        {4, false, plain(0, 4)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.channels);
        talvo::demo::DeviceOptions o;
        o.channelCount = static_cast<uint16_t>(c.channels);
        o.previewAbility = c.multi;
        auto& dev = startDevice(o);
        auto d = addDevice(dev, "ch" + std::to_string(c.channels));
        ASSERT_FALSE(login(*d).failed);
        settle();
        std::string expected;
        for (const auto& r : c.rows) expected += r + "\n";
        EXPECT_EQ(channelRows(*d), expected);
        ASSERT_EQ(d->m_Channels.size(), c.rows.size());
        EXPECT_EQ(d->m_nAnalogChnNum, static_cast<uint64_t>(c.channels));
        EXPECT_EQ(d->m_bSupportZeroChannel, c.multi);
        EXPECT_EQ(d->m_deviceType, 31);

        // The same count again: the same objects, flags kept (once is enough).
        if (i > 0) continue;
        const auto before = d->m_Channels;
        before.back()->m_bFavor = true;
        before.front()->m_bSelected = true;
        CLoginManager::instance()->logout(d->m_szUUID.c_str());
        ASSERT_FALSE(login(*d).failed);
        settle();
        EXPECT_EQ(d->m_Channels, before);
        EXPECT_TRUE(d->m_Channels.back()->m_bFavor);
        EXPECT_TRUE(d->m_Channels.front()->m_bSelected);
    }
}

// A login made on the main thread has filled in the channels when its caller
// hears of the handle.
TEST_F(LoginGlueTest, MainThreadLoginFillsChannelsBeforeItsCaller)
{
    ASSERT_TRUE(fd::isMainThread());
    talvo::demo::DeviceOptions o;
    o.channelCount = 4;
    o.previewAbility = false;
    auto& dev = startDevice(o);
    auto d = addDevice(dev);
    size_t seen = 0;
    MMPublicFun::getDeviceLoginHandle(
        *d, false, [&](LoginHandle*) { seen = d->m_Channels.size(); },
        [](const std::string& reason) { ADD_FAILURE() << reason; });
    EXPECT_EQ(seen, 4u);
    EXPECT_EQ(channelRows(*d), "0|0|0|Channel1\n1|0|0|Channel2\n2|0|0|Channel3\n3|0|0|Channel4\n");
    settle();
}

// A type text holding "VTO" makes the device a door station and every one of
// its channels stored with HAVEVTO 1; another text makes it none again.
TEST_F(LoginGlueTest, DoorStationsMarkTheirChannels)
{
    talvo::demo::DeviceOptions o;
    o.channelCount = 2;
    o.previewAbility = false;
    auto& dev = startDevice(o);
    attributes().setDeviceTypeText("VTO2202F");
    auto d = addDevice(dev);
    ASSERT_FALSE(login(*d).failed);
    settle();
    EXPECT_TRUE(d->m_bVTO);
    EXPECT_EQ(channelRows(*d), "0|0|1|Channel1\n1|0|1|Channel2\n");
    for (const auto& c : d->m_Channels) EXPECT_EQ(c->m_bHaveVto, 1);

    attributes().setDeviceTypeText("NVR4104");
    CLoginManager::instance()->logout(d->m_szUUID.c_str());
    ASSERT_FALSE(login(*d).failed);
    settle();
    EXPECT_FALSE(d->m_bVTO);
}

// A login of a device that is not in the list, or that reports no channels,
// changes nothing.
TEST_F(LoginGlueTest, UnlistedDevicesAndNoChannelsChangeNothing)
{
    talvo::demo::DeviceOptions o;
    o.channelCount = 4;
    auto& dev = startDevice(o);
    auto d = addDevice(dev);
    config().pDevicesArray_.clear();
    ASSERT_FALSE(login(*d).failed);
    settle();
    EXPECT_TRUE(d->m_Channels.empty());
    EXPECT_EQ(channelRows(*d), "");

    talvo::demo::DeviceOptions none;
    none.channelCount = 0;
    auto& empty = startDevice(none);
    auto e = addDevice(empty, "empty");
    ASSERT_FALSE(login(*e).failed);
    settle();
    EXPECT_TRUE(e->m_Channels.empty());
    EXPECT_EQ(e->m_deviceType, 0);
}

// An unreachable device: the failure callback with the text of its code,
// and with popMsg the tip 0.4 s later; without popMsg no tip.
TEST_F(LoginGlueTest, UnreachableDeviceGivesTheReasonAndATip)
{
    fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    showWindow();
    auto gone = addUnreachableDevice();
    std::string quiet;
    std::string shown;
    std::thread worker([&] {
        MMPublicFun::getDeviceLoginHandle(*gone, false, [](LoginHandle*) { ADD_FAILURE(); },
                                          [&](const std::string& r) { quiet = r; });
        MMPublicFun::getDeviceLoginHandle(*gone, true, [](LoginHandle*) { ADD_FAILURE(); },
                                          [&](const std::string& r) { shown = r; });
    });
    worker.join();
    // A refused connection: the SDK's code of a connection not made, told
    // apart from a device that never answers.
    EXPECT_EQ(quiet, "login_connect_refused");
    EXPECT_EQ(shown, quiet);
    EXPECT_EQ(refs(*gone), 0);
    settle();
    EXPECT_EQ(platform::driver::dumpScreen().find(quiet), std::string::npos);
    advance(0.4);
    const std::string screen = platform::driver::dumpScreen();
    EXPECT_NE(screen.find("\"" + quiet + "\""), std::string::npos) << screen;
    // One tip: the quiet call showed none.
    EXPECT_EQ(screen.find(quiet), screen.rfind(quiet)) << screen;
}

// A device that goes away: "DeviceDisconnect" with the device's identifier.
TEST_F(LoginGlueTest, DisconnectCarriesTheDeviceIdentifier)
{
    auto& dev = startDevice();
    auto d = addDevice(dev);
    HeardObjects heard(kDeviceDisconnectNotification);
    TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(*d);
    std::string server;
    const LoginHandle h = NameSolution::GetDeviceHandle(&info, &server);
    ASSERT_NE(h.handle, 0);
    dev.closeAll();
    ASSERT_TRUE(talvo::test::waitFor([&] { return heard.count() >= 1; }));
    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_NE(heard.objects.front().string(), nullptr);
    EXPECT_EQ(*heard.objects.front().string(), d->m_szUUID);
    CLoginManager::instance()->release(d->m_szUUID.c_str());
}

// The login component keeps its listeners for the process: an app started
// again in one process (its callback made anew each time) hears each
// disconnect once, and once its callback is gone a login neither fills in
// the device's channels nor posts a disconnect.
TEST_F(LoginGlueTest, OnlyTheLatestLivingCallbackIsServed)
{
    auto second = GlobalLoginCallback::init();
    auto third = GlobalLoginCallback::init();
    EXPECT_EQ(GlobalLoginCallback::current(), third);
    EXPECT_EQ(second->listnener, third->listnener) << "one listener for the process";
    HeardObjects heard(kDeviceDisconnectNotification);
    auto dropOnce = [&](const std::shared_ptr<QXDevice>& d, talvo::demo::DemoDevice& dev) {
        TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(*d);
        std::string server;
        const LoginHandle h = NameSolution::GetDeviceHandle(&info, &server);
        EXPECT_NE(h.handle, 0);
        settle();
        dev.closeAll();
    };

    talvo::demo::DeviceOptions o;
    o.channelCount = 2;
    o.previewAbility = false;
    auto& a = startDevice(o);
    auto devA = addDevice(a, "a");
    dropOnce(devA, a);
    ASSERT_TRUE(talvo::test::waitFor([&] { return heard.count() >= 1; }));
    waitMain([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(heard.count(), 1u);
    EXPECT_EQ(devA->m_Channels.size(), 2u);
    CLoginManager::instance()->release(devA->m_szUUID.c_str());

    m_loginCallback.reset();
    second.reset();
    third.reset();
    EXPECT_EQ(GlobalLoginCallback::current(), nullptr);
    auto& b = startDevice(o);
    auto devB = addDevice(b, "b");
    dropOnce(devB, b);
    waitMain([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(heard.count(), 1u) << "a gone callback posts nothing";
    EXPECT_TRUE(devB->m_Channels.empty()) << "nor fills in the channels";
    CLoginManager::instance()->release(devB->m_szUUID.c_str());
}

// A login thread that still asks for the callback while the process ends
// meets nothing the exit freed: the record it reads stays for the process
// (its destruction at the exit raced with such a thread; the
// ThreadSanitizer tree reports that race, the others a use after free when
// the two meet).
TEST(LoginGlueExitTest, AThreadAskingForTheCallbackWhileTheProcessEndsMeetsNothingFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GlobalLoginCallback::init().reset();  // only the record of it is left
            std::atomic<bool> asking{false};
            std::thread([&asking] {
                for (;;) {
                    if (GlobalLoginCallback::current() != nullptr) std::abort();
                    asking.store(true);
                }
            }).detach();
            while (!asking.load()) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Pre-login takes the first five P2P devices (kinds 0 and 4) in list order.
TEST_F(LoginGlueTest, PreLoginTakesTheFirstFiveP2PDevices)
{
    setPreLoginDeviceList({});
    std::vector<std::string> p2p;
    for (int i = 0; i < 10; ++i) {
        auto d = makeDevice("d" + std::to_string(i), 0, "x");
        const bool serial = i != 1 && i != 4 && i != 8;
        d->m_ddnsType = serial ? (i % 2 == 0 ? 0 : 4) : 3;
        if (serial) p2p.push_back(d->m_szUUID);
        config().pDevicesArray_.push_back(d);
    }
    ASSERT_EQ(p2p.size(), 7u);
    MMPreLoginModule::setDevices();
    std::vector<std::string> listed;
    for (const auto& [id, held] : Talvo::Mobile::PreLogin::listedDevices()) listed.push_back(id);
    EXPECT_EQ(listed, std::vector<std::string>(p2p.begin(), p2p.begin() + 5));

    // Without P2P devices the list stays as it was.
    config().pDevicesArray_.clear();
    auto other = makeDevice("addr", 0, "x");
    other->m_ddnsType = 3;
    config().pDevicesArray_.push_back(other);
    MMPreLoginModule::setDevices();
    listed.clear();
    for (const auto& [id, held] : Talvo::Mobile::PreLogin::listedDevices()) listed.push_back(id);
    EXPECT_EQ(listed.size(), 5u);
    setPreLoginDeviceList({});
}

// The task runner: an unreachable device gets the work once with handle 0
// and its error code, and no reference is given back; a reachable one holds
// its reference during the work only. With the overlay the work runs on a
// worker.
TEST_F(LoginGlueTest, TaskRunnerCallsTheWorkOnce)
{
    auto gone = addUnreachableDevice();
    int calls = 0;
    int64_t handle = -1;
    int32_t code = 0;
    int param = 7;
    TaskManager::dealTaskByHandle(gone, false,
                                  [&](LoginHandle* h, void* p) {
                                      ++calls;
                                      handle = h->handle;
                                      code = h->errorCode;
                                      EXPECT_EQ(p, &param);
                                  },
                                  &param);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handle, 0);
    EXPECT_NE(code, 0);
    EXPECT_EQ(refs(*gone), 0);

    auto& dev = startDevice();
    auto d = addDevice(dev);
    std::atomic<int> held{-1};
    std::atomic<bool> onMain{true};
    std::atomic<int> blockCalls{0};
    TaskManager::dealTaskByHandle(d, true,
                                  [&](LoginHandle* h, void*) {
                                      ++blockCalls;
                                      onMain = fd::isMainThread();
                                      held = h->handle != 0 ? refs(*d) : -2;
                                  },
                                  nullptr);
    ASSERT_TRUE(waitMain([&] { return blockCalls.load() == 1; }));
    settle();
    EXPECT_EQ(blockCalls.load(), 1);
    EXPECT_FALSE(onMain.load());
    EXPECT_EQ(held.load(), 1);
    EXPECT_EQ(refs(*d), 0);
}

}  // namespace
}  // namespace talvo::app::test

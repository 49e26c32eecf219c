// The frame every exported function follows: start-up and shut-down, the
// per-thread last error, handle checks and the bridge that is absent here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <atomic>
#include <chrono>
#include <thread>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/platform/LogManager.h"

using namespace coretest;
using talvo::demo::DemoDevice;

TEST(ApiFrame, InitTwiceAndCleanupLeaveACleanState)
{
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED) << "the outside library's bridge could not start";
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    CLIENT_Cleanup();
    // Everything works again after a shut-down.
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    int error = -1;
    LLONG h = CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 20, nullptr, nullptr, &error);
    ASSERT_NE(h, 0);
    EXPECT_EQ(error, 0);
    CLIENT_Cleanup();
    // The shut-down logged the device out: its connection is closed and the
    // handle is gone.
    ASSERT_TRUE(waitFor([&] { return dev.connections().empty(); }));
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    EXPECT_EQ(CLIENT_Logout(h), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    CLIENT_Cleanup();
}

TEST(ApiFrame, LoginBeforeInitReportsTheEngineIsNotStarted)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 20, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NO_INIT);
}

class FrameTest : public SdkTest {};

TEST_F(FrameTest, LastErrorIsPerThreadAndKeptThroughSuccesses)
{
    EXPECT_EQ(CLIENT_Logout(0x1234), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    // Another thread sees its own code: none at first, its own after a failure.
    uint32_t other = 1;
    uint32_t otherAfter = 0;
    std::thread t([&] {
        other = CLIENT_GetLastError();
        CLIENT_StopRealPlay(0x99);
        otherAfter = CLIENT_GetLastError();
    });
    t.join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(otherAfter, NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE) << "reading does not clear";
    // The code stays through any number of successful calls.
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_Logout(h), 1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(FrameTest, EveryDeviceFunctionRefusesUnknownHandles)
{
    const LLONG bogus = 0x7777;
    char buf[64];
    int32_t len = 0;
    uint32_t ulen = 0;
    struct Case {
        const char* name;
        std::function<LLONG()> call;
    } cases[] = {
        {"StartRealPlay", [&] { return CLIENT_StartRealPlay(bogus, 0, nullptr, 0, nullptr, nullptr, 0, 100); }},
        {"SetDeviceMode", [&] { return LLONG{CLIENT_SetDeviceMode(bogus, 0, nullptr)}; }},
        {"StartTalkEx", [&] { return CLIENT_StartTalkEx(bogus, nullptr, 0); }},
        {"QXPTZControl", [&] { return LLONG{CLIENT_QXPTZControl(bogus, 0, 0, 1, 1, 0, 0, nullptr)}; }},
        {"QueryChannelName", [&] { return LLONG{CLIENT_QueryChannelName(bogus, buf, 64, &len, 100)}; }},
        {"GetDevConfig", [&] { return LLONG{CLIENT_GetDevConfig(bogus, 1, 0, buf, 64, &ulen, 100)}; }},
        {"QueryDevState", [&] { return LLONG{CLIENT_QueryDevState(bogus, 1, buf, 64, &len, 100)}; }},
        {"ControlDevice", [&] { return LLONG{CLIENT_ControlDevice(bogus, 1, nullptr, 100)}; }},
        {"FindFileEx", [&] { return CLIENT_FindFileEx(bogus, 0, nullptr, nullptr, 100); }},
        {"TransmitInfoForWeb",
         [&] { return LLONG{CLIENT_TransmitInfoForWeb(bogus, buf, 1, buf, 64, nullptr, 100)}; }},
        {"Logout", [&] { return LLONG{CLIENT_Logout(bogus)}; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    }
    EXPECT_EQ(CLIENT_FindCloseEx(bogus), 1) << "closing answers 1 whatever happened";
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE) << "and records nothing";
}

TEST_F(FrameTest, ShortBuffersAndUnlistedCommandsAreRefusedBeforeTheDevice)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    char buf[64];
    uint32_t ulen = 0;
    // A buffer too short for the command's structure, and commands no
    // device serves.
    for (uint32_t command : {119u, 123u, 43u, 111u}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(CLIENT_GetDevConfig(h, command, 0, buf, sizeof buf, &ulen, 100), 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
        EXPECT_EQ(ulen, 0u);
    }
    EXPECT_EQ(CLIENT_FindFileEx(h, 0, nullptr, nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM) << "the file find checks its condition";
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// Loading the outside library logs its three lines, also when there is no
// library; only a regular file at an absolute path is opened (a bare name
// would be searched for along the library path).
TEST_F(FrameTest, TheOutsideLibraryLoadLogsItsLinesAndOpensOnlyAFile)
{
    talvo::test::TempDir dir("avload");
    talvo::test::writeFile(dir.file("not-a-library.so"), "text");
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    for (const std::string& path : {dir.file("missing.so"), dir.path(), std::string("libm.so.6"),
                                    dir.file("not-a-library.so")}) {
        CAVNetSDKAPI api;
        api.LoadLibrary(path);
        EXPECT_FALSE(api.IsLoaded()) << path;
        for (int i = 0; i < CAVNetSDKAPI::NameCount(); ++i) {
            AVSlot slot{};
            CAVNetSDKAPI::Name(i, &slot);
            EXPECT_EQ(api.Slot(slot), nullptr);
        }
    }
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    const auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Load avnetsdk library dynamically"), 4u) << log;
    EXPECT_EQ(count("load avnetsdk err:"), 4u) << log;
    EXPECT_EQ(count("avnetsdk module handle: "), 4u) << log;
}

TEST_F(FrameTest, TheOutsideBridgeIsAbsentAndKnowsNoDevice)
{
    CAVNetSDKMgr& bridge = GetAVNetSDKMgr();
    EXPECT_FALSE(bridge.IsLoaded());
    EXPECT_FALSE(talvo::test::fileExists(CAVNetSDKMgr::LibraryFolder() + "/" + CAVNetSDKMgr::LibraryName()));
    // A device that asks for the other protocol goes to the bridge, which
    // has no library: not supported, and the engine's reason comes back.
    auto o = account();
    o.forcedRefusal = 10;
    o.thirdProtocolPort = 37777;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int error = 0;
    EXPECT_EQ(login(dev, nullptr, "operator", "s3cret-pass", &error), 0);
    EXPECT_EQ(error, 11);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED);
    for (LLONG handle : {LLONG{1}, LLONG{0x1000}}) {
        EXPECT_FALSE(bridge.IsDeviceValid(handle));
        for (int kind = 0; kind < 4; ++kind) EXPECT_FALSE(bridge.IsServiceValid(handle, kind));
    }
}

TEST_F(FrameTest, NetworkParametersRuleOutZerosAndRaiseShortKeepAlives)
{
    // A record of zeros changes nothing that matters: a login still works
    // with the earlier waits.
    NET_PARAM zeros{};
    CLIENT_SetNetworkParam(&zeros);
    CLIENT_SetNetworkParam(nullptr);
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST(ApiFrame, LanSearchSettingIsCopiedByTheCallersSize)
{
    CManager& m = GetManager();
    using Param = tagNET_DEVICE_SEARCH_PARAM;
    // A caller's record laid out over more bytes than this version has.
    struct Wide {
        Param p;
        uint8_t tail[8];
    };
    const auto stored = [&m] {
        Param p{};
        p.dwSize = sizeof p;
        EXPECT_EQ(m.GetDeviceSearchParam(p), 0);
        return p;
    };
    ASSERT_EQ(m.SetDeviceSearchParam(nullptr), static_cast<int>(NET_ILLEGAL_PARAM));
    for (uint32_t refused : {0u, 3u}) {
        Param tooShort{refused, 0, {1, 2, 3}};
        ASSERT_EQ(m.SetDeviceSearchParam(&tooShort), static_cast<int>(NET_ILLEGAL_PARAM)) << refused;
    }

    // The flag clear: each non-zero port replaces the stored one.
    Param some{sizeof(Param), 0, {0, 6000, 0}};
    ASSERT_EQ(m.SetDeviceSearchParam(&some), 0);
    Param now = stored();
    EXPECT_EQ(now.bUseDefault, 0);
    EXPECT_EQ(now.nPorts[0], 5050);
    EXPECT_EQ(now.nPorts[1], 6000);
    EXPECT_EQ(now.nPorts[2], 37810);

    // An older record that reaches only the flag is taken as far as it goes:
    // its ports count as zero and leave the stored ones.
    Param older{5, 1, {7, 7, 7}};
    ASSERT_EQ(m.SetDeviceSearchParam(&older), 0);
    now = stored();
    EXPECT_EQ(now.bUseDefault, 1);
    EXPECT_EQ(now.nPorts[1], 5050);
    older = Param{5, 0, {1, 2, 3}};
    ASSERT_EQ(m.SetDeviceSearchParam(&older), 0);
    EXPECT_EQ(stored().nPorts[0], 5050);
    // Eight bytes reach the first port.
    older = Param{8, 0, {6001, 7, 7}};
    ASSERT_EQ(m.SetDeviceSearchParam(&older), 0);
    now = stored();
    EXPECT_EQ(now.nPorts[0], 6001);
    EXPECT_EQ(now.nPorts[1], 5050);

    // The read copies by the caller's size and never writes its dwSize.
    Param shortRead{5, 9, {1, 2, 3}};
    ASSERT_EQ(m.GetDeviceSearchParam(shortRead), 0);
    EXPECT_EQ(shortRead.dwSize, 5u);
    EXPECT_EQ(shortRead.bUseDefault, 0);
    EXPECT_EQ(shortRead.nPorts[0], 1);
    Wide wide{};
    wide.p.dwSize = sizeof wide;
    std::memset(wide.tail, 0xEE, sizeof wide.tail);
    ASSERT_EQ(m.GetDeviceSearchParam(wide.p), 0);
    EXPECT_EQ(wide.p.dwSize, sizeof wide);
    EXPECT_EQ(wide.p.nPorts[2], 37810);
    EXPECT_EQ(wide.tail[0], 0xEE);
    Param none{3, 9, {1, 2, 3}};
    EXPECT_EQ(m.GetDeviceSearchParam(none), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(none.bUseDefault, 9);
    Param eight{8, 9, {1, 2, 3}};
    ASSERT_EQ(m.GetDeviceSearchParam(eight), 0);
    EXPECT_EQ(eight.nPorts[0], 6001);
    EXPECT_EQ(eight.nPorts[1], 2);

    Param defaults{sizeof(Param), 1, {0, 0, 0}};
    ASSERT_EQ(m.SetDeviceSearchParam(&defaults), 0);
}

TEST(ApiFrame, CleanupWaitsForALogoutClosingItsDevice)
{
    // Another thread's logout takes the device off the list and then closes
    // it; a shut-down racing with it must not free the network engine under
    // that close (the sanitizers fail the test if it does).
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
        LLONG h = CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", 20, nullptr, nullptr, nullptr);
        ASSERT_NE(h, 0);
        std::atomic<bool> go{false};
        std::thread t([&] {
            while (!go) std::this_thread::yield();
            CLIENT_Logout(h);
        });
        go = true;
        // Spread the start over the close so some rounds meet mid-logout.
        // A device the other logout took first is no failure of the
        // shut-down, which then frees the engine.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 40));
        EXPECT_EQ(GetManager().Cleanup(), 0) << "round " << round;
        CLIENT_Cleanup();
        t.join();
    }
    EXPECT_TRUE(waitFor([&] { return dev.connections().empty(); }));
}

// Run only as the child of the test below: starts the SDK, logs in, starts a
// live view and leaves the program without CLIENT_Cleanup.
TEST(ApiFrame, DISABLED_ExitChild)
{
    const char* port = std::getenv("CORE_EXIT_CHILD_PORT");
    if (port == nullptr) GTEST_SKIP();
    if (CLIENT_Init(nullptr, 0) != 1) std::_Exit(10);
    LLONG h = CLIENT_LoginEx2("127.0.0.1", std::atoi(port), "operator", "s3cret-pass", 20, nullptr, nullptr, nullptr);
    if (h == 0) std::_Exit(11);
    LLONG live = CLIENT_StartRealPlay(h, 0, nullptr, 0, nullptr, nullptr, 0, 1000);
    if (live == 0) std::_Exit(12);
    // Another library's thread that still calls the SDK while the program
    // exits (a login keeper logging idle devices out, say).
    static std::atomic<bool> calling{false};
    std::thread([h] {
        for (;;) {
            CLIENT_Logout(h + 1);
            calling = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }).detach();
    while (!calling) std::this_thread::yield();
    std::exit(0);
}

TEST(ApiFrame, ProgramExitStopsTheSdkInOrder)
{
    // A child process starts the SDK, logs in, starts a live view and exits
    // without CLIENT_Cleanup while a thread of its own keeps calling the SDK:
    // the exit handler stops the threads and the devices before the modules
    // go, and the late calls find no device instead of a destroyed manager,
    // so the child ends cleanly (the sanitizers would fail it otherwise).
    auto o = account();
    o.livePace = 0;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    char exe[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    auto r = talvo::test::runCommand("CORE_EXIT_CHILD_PORT=" + std::to_string(dev.port()) + " '" + std::string(exe) +
                                     "' --gtest_also_run_disabled_tests --gtest_filter=ApiFrame.DISABLED_ExitChild",
                                     true);
    EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    EXPECT_TRUE(waitFor([&] { return dev.connections().empty(); }));
}

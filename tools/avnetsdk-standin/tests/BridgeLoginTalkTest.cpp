// The bridge with the outside library present (the stand-in beside this
// program): loading, login through it when the SDK's own login is refused
// with login error 11, logout, connection reports and two-way talk.
#include <gtest/gtest.h>

#include <cstring>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/avnetsdk-standin/StandIn.h"

using namespace coretest;
using talvo::demo::DemoDevice;

namespace {

// The copy goes through memcpy because an offset in a byte vector need not be aligned for T. A
// field that does not fit whole reads as zero: 4 bytes at offset 64 of a 72-byte record are read,
// as 68 is within 72, while 8 bytes at 68 would give zero.
template <typename T>
T field(const std::vector<uint8_t>& rec, std::size_t offset)
{
    T v{};
    if (offset + sizeof v <= rec.size()) std::memcpy(&v, rec.data() + offset, sizeof v);
    return v;
}

// A device that sends every login to the other protocol (login error 11).
talvo::demo::DeviceOptions otherProtocol()
{
    // The port set here comes back twice in the login test, at offset 16 of the AV_Login record
    // and as nAVPort, so a change must be made there too.
    auto o = account();
    o.forcedRefusal = 10;
    o.thirdProtocolPort = 37777;
    return o;
}

class BridgeTest : public SdkTest {
protected:
    void SetUp() override
    {
        // The reset comes before the base set-up, which already starts the library. The other way
        // round it would wipe the AV_Startup call that InitStartsTheLibrary counts on.
        avstandin::Reset();
        SdkTest::SetUp();
    }
    LLONG bridgeLogin(NET_DEVICEINFO_Ex* info = nullptr, int* error = nullptr)
    {
        // The device is made at the first login of a test and kept, so tests that log in several
        // times in a loop meet the same device and port. If it cannot start, the caller gets
        // handle 0 and its error variable stays as it was.
        if (!m_dev) {
            m_dev = std::make_unique<DemoDevice>(otherProtocol());
            if (!m_dev->start()) return 0;
        }
        // User and password are spelled out because the login test compares them with the texts
        // that reached the library.
        return login(*m_dev, info, "operator", "s3cret-pass", error);
    }
    std::unique_ptr<DemoDevice> m_dev;
};

}  // namespace

TEST(BridgeLoader, EveryNameOfTheLibraryIsBoundAndTheNetworkSlotStaysEmpty)
{
    const CAVNetSDKAPI& api = GetAVNetSDKMgr().Api();
    ASSERT_TRUE(api.IsLoaded()) << "the stand-in lies beside this program";
    ASSERT_EQ(CAVNetSDKAPI::NameCount(), 72);
    // Name hands out the slot belonging to the name through its second argument, so name table and
    // slot table are checked against each other. A failure is traced to its name.
    for (int i = 0; i < CAVNetSDKAPI::NameCount(); ++i) {
        AVSlot slot{};
        const char* name = CAVNetSDKAPI::Name(i, &slot);
        SCOPED_TRACE(name);
        EXPECT_NE(api.Slot(slot), nullptr);
    }
    // The loop above found a function behind the slot of each listed name, so this empty slot
    // belongs to none of them.
    EXPECT_EQ(api.Slot(AVSlot::SetNetworkParam), nullptr);
    NET_PARAM p{};
    p.nConnectTries = 3;
    // There is nothing to compare here: the call has to notice the empty slot, since calling
    // through a null pointer would end the test program.
    CLIENT_SetNetworkParam(&p);  // nothing reaches the library
}

TEST_F(BridgeTest, InitStartsTheLibrary)
{
    // The count is taken first because the fixture has already started the library; what follows
    // is checked as a difference of one.
    std::size_t before = avstandin::CallsNamed("AV_Startup").size();
    EXPECT_GE(before, 1u) << "the fixture's start-up";
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    EXPECT_EQ(avstandin::CallsNamed("AV_Startup").size(), before + 1);
    // A library that does not start does not fail the SDK's start-up.
    avstandin::SetResult("AV_Startup", 0);
    // The error code has to be in place before Startup runs, as that is when the bridge fetches it
    // and makes it the SDK's last error.
    avstandin::SetLastError(0x80000099u);
    EXPECT_EQ(GetAVNetSDKMgr().Startup(), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000099u);
    avstandin::SetResult("AV_Startup", 1);
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000099u) << "a library that starts records nothing; the code stays";
}

TEST_F(BridgeTest, ARefusedLoginGoesThroughTheLibraryAndLogsOut)
{
    // The answer reads in order: accepted, login error, series, model, channels, extra channels,
    // the extra login value, alarm inputs and alarm outputs. The checks below find these numbers
    // again in info and in the bridge's facts.
    avstandin::SetLogin({true, 0, 12, "ah2000", 200, 100, 9, 4, 2});
    // Both capability answers must be set before the login, because the bridge asks for them while
    // logging in. Their counts 2 and 3 differ from the login's 4 and 2, so a mix-up of the two
    // sources shows.
    avstandin::SetSystemInfoAnswer("alarm.getExAlarmCaps",
                                   R"({"result":true,"params":{"caps":{"AlarmIn":2,"AlarmOut":3}}})");
    avstandin::SetSystemInfoAnswer("accessControlManager.getCaps",
                                   R"({"result":true,"params":{"caps":{"AccessControlChannels":5}}})");
    NET_DEVICEINFO_Ex info{};
    int error = -1;
    LLONG h = bridgeLogin(&info, &error);
    ASSERT_NE(h, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(info.nChannels, 255) << "200 + 100 channels are reported as 255";
    EXPECT_EQ(info.nAlarmIn, 4);
    EXPECT_EQ(info.nAlarmOut, 2);
    EXPECT_EQ(info.nDevType, 53) << "series 12, second model name, any case";
    ASSERT_TRUE(GetAVNetSDKMgr().IsDeviceValid(h));

    auto logins = avstandin::CallsNamed("AV_Login");
    ASSERT_EQ(logins.size(), 1u);
    // Pointers take 8 bytes in this 72-byte record: size at 0, address at 8, port at 16, user at
    // 24, password at 32. The texts are read through the recorded pointers after the login has
    // returned, so the memory behind them must still be there by then.
    const auto& in = logins[0].inputs[0];
    ASSERT_EQ(in.size(), 72u);
    EXPECT_EQ(field<uint32_t>(in, 0), 72u);
    EXPECT_EQ(field<int32_t>(in, 16), 37777) << "the port the SDK's login was sent to";
    EXPECT_STREQ(field<const char*>(in, 8), "127.0.0.1");
    EXPECT_STREQ(field<const char*>(in, 24), "operator");
    EXPECT_STREQ(field<const char*>(in, 32), "s3cret-pass") << "the password as given";
    EXPECT_EQ(field<int32_t>(in, 40), 1);
    EXPECT_NE(field<void*>(in, 48), nullptr);
    EXPECT_NE(field<void*>(in, 56), nullptr);
    EXPECT_EQ(field<int32_t>(in, 64), 1);

    COnlineDeviceFacts facts;
    ASSERT_TRUE(GetAVNetSDKMgr().CopyDeviceInfo(h, facts));
    // The facts keep 200 and 100 apart and uncapped, unlike the caller's info, where the sum was
    // cut to 255.
    EXPECT_EQ(facts.nChannelCount, 200);
    EXPECT_EQ(facts.nExtraChannelCount, 100);
    EXPECT_EQ(facts.nLoginExtra, 9);
    EXPECT_EQ(facts.nExAlarmInCount, 2);
    EXPECT_EQ(facts.nExAlarmOutCount, 3);
    EXPECT_EQ(facts.nAccessChannelCount, 5);
    // Two ports are kept: the one the caller logged in to, which connection reports use later, and
    // the one handed to the library.
    EXPECT_EQ(facts.nPort, m_dev->port());
    EXPECT_EQ(facts.nAVPort, 37777);
    EXPECT_EQ(facts.strDeviceModel, "ah2000");

    ASSERT_EQ(CLIENT_Logout(h), 1);
    EXPECT_EQ(avstandin::CallsNamed("AV_Logout").size(), 1u);
    EXPECT_FALSE(GetAVNetSDKMgr().IsDeviceValid(h));
    EXPECT_EQ(CLIENT_Logout(h), 0) << "the handle is gone";
}

// The channel count is the sum of both counts, at most 255; a device's
// negative sum is reported as it is.
TEST_F(BridgeTest, TheChannelCountIsTheSumAtMost255)
{
    struct Case {
        // The last case is about overflow: INT32_MAX twice would wrap to -2 in 32 bits and slip
        // under the limit, so the sum has to be formed without wrapping. -5 + 2 gives -3, as there
        // is no lower limit.
        int channels, extra, reported;
    } cases[] = {{200, 100, 255}, {3, 4, 7}, {-5, 2, -3}, {INT32_MAX, INT32_MAX, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        avstandin::Reset();
        avstandin::SetLogin({true, 0, 0, "x", c.channels, c.extra, 0, 1, 1});
        NET_DEVICEINFO_Ex info{};
        int error = -1;
        LLONG h = bridgeLogin(&info, &error);
        ASSERT_NE(h, 0);
        EXPECT_EQ(info.nChannels, c.reported);
        // Logging out ends the round, so the next one logs in afresh with its own counts.
        EXPECT_EQ(CLIENT_Logout(h), 1);
    }
}

TEST_F(BridgeTest, DeviceTypesFollowTheSeriesAndModel)
{
    // Within series 12 the model decides, in any case of letters, and an unknown model gives 55.
    // Series 13, 14 and 15 have one type here with an empty model. Series 3 gives 0 although its
    // model name is known in series 12. The remaining type, 53, is covered by the login test.
    struct Case {
        int serial;
        const char* model;
        int type;
    } cases[] = {{12, "AH1000", 52}, {12, "ah3000", 54}, {12, "other", 55}, {13, "", 56},
                 {14, "", 58},       {15, "", 59},       {3, "AH1000", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(CAVNetSDKMgr::DeviceTypeOf(c.serial, c.model), c.type);
    }
}

TEST_F(BridgeTest, CapabilityAnswersThatFailLeaveTheCountsZero)
{
    // One text answers both capability questions, and the reader of each picks its own key.
    // Expected values show the conversion: 4.7 is cut to 4, the text "6" counts as 0 and true as
    // 1.
    struct Case {
        const char* name;
        const char* text;
        bool fill;
        int exAlarmIn, access;
    } cases[] = {
        {"no answer", nullptr, false, 0, 0},
        {"result false", R"({"result":false,"params":{"caps":{"AlarmIn":2,"AccessControlChannels":2}}})", false, 0, 0},
        {"not JSON", "AlarmIn=2", false, 0, 0},
        {"null values", R"({"result":true,"params":{"caps":{"AlarmIn":null,"AccessControlChannels":null}}})", false, 0,
         0},
        // An "unterminated" answer filled with spaces after the JSON still
        // parses; the reader never runs past the buffer.
        {"unterminated", R"({"result":true,"params":{"caps":{"AlarmIn":2,"AccessControlChannels":2}}})", true, 2, 2},
        // Any value that is not null is read as a number, a negative one too.
        {"a negative and a real", R"({"result":true,"params":{"caps":{"AlarmIn":-3,"AccessControlChannels":4.7}}})",
         false, -3, 4},
        {"a text and a flag", R"({"result":true,"params":{"caps":{"AlarmIn":"6","AccessControlChannels":true}}})", false,
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Besides emptying the call record, the reset drops the answers set for the round before,
        // so one case cannot feed the next.
        avstandin::Reset();
        avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 1, 1});
        if (c.text != nullptr) {
            avstandin::SetSystemInfoAnswer("alarm.getExAlarmCaps", c.text, c.fill);
            avstandin::SetSystemInfoAnswer("accessControlManager.getCaps", c.text, c.fill);
        }
        LLONG h = bridgeLogin();
        ASSERT_NE(h, 0) << "the login stands whatever the capability answers";
        COnlineDeviceFacts facts;
        ASSERT_TRUE(GetAVNetSDKMgr().CopyDeviceInfo(h, facts));
        EXPECT_EQ(facts.nExAlarmInCount, c.exAlarmIn);
        EXPECT_EQ(facts.nAccessChannelCount, c.access);
        auto asks = avstandin::CallsNamed("AV_QueryNewSystemInfo");
        // Two questions are expected in every case, so a bad first answer must not keep the second
        // question from being asked.
        ASSERT_EQ(asks.size(), 2u);
        EXPECT_EQ(field<int32_t>(asks[0].inputs[0], 32), 3072);
        EXPECT_EQ(CLIENT_Logout(h), 1);
    }
}

TEST_F(BridgeTest, ALoginTheLibraryRefusesReportsItsErrors)
{
    avstandin::SetLogin({false, 3, 0, "", 0, 0, 0, 0, 0});
    avstandin::SetLastError(0x80000064u);
    NET_DEVICEINFO_Ex info{};
    // The 7 is put there so that the later zero proves the refused login wrote to info.
    info.nChannels = 7;
    int error = -1;
    EXPECT_EQ(bridgeLogin(&info, &error), 0);
    EXPECT_EQ(error, 3) << "the library's login error reaches the caller";
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000064u);
    EXPECT_EQ(info.nChannels, 0);
    EXPECT_EQ(info.nLockTimeLeft, -1);
    // No entry may stay behind for a login that never got a handle.
    EXPECT_EQ(GetAVNetSDKMgr().DeviceCount(), 0u);
}

TEST_F(BridgeTest, ConnectionReportsReachTheDisconnectCallbackForKnownLoginsOnly)
{
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    LLONG h = bridgeLogin();
    ASSERT_NE(h, 0);
    // A report for a handle the bridge does not know calls nothing.
    static char stranger;
    // The callback is called directly, with the address of a static variable as handle, which
    // cannot be the address of a login object. The manager goes in as the user pointer.
    CAVNetSDKMgr::OnDeviceConnectStatus(&stranger, 0, const_cast<char*>("10.0.0.9"), 1, &GetManager());
    EXPECT_EQ(m_disconnects.count.load(), 0);
    // The report carries port 9999 on purpose. The callback must name the device's own port
    // instead, so the bridge has to look it up from the login.
    avstandin::ReportStatus(reinterpret_cast<void*>(h), 0, "127.0.0.1", 9999);
    ASSERT_EQ(m_disconnects.count.load(), 1);
    {
        std::lock_guard<std::mutex> lock(m_disconnects.mutex);
        EXPECT_EQ(m_disconnects.seen[0].first, h);
        EXPECT_EQ(m_disconnects.seen[0].second, "127.0.0.1:" + std::to_string(m_dev->port()))
            << "the port the caller logged in to";
    }
    // Restored: no reconnect callback is set, so nothing more.
    avstandin::ReportStatus(reinterpret_cast<void*>(h), 1, "127.0.0.1", 9999);
    EXPECT_EQ(m_disconnects.count.load(), 1);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

namespace {

// The sink's address travels as the user value, so a sink has to outlive its talk: stop the talk
// before the sink goes out of scope. The counters are atomic and can be read without the lock; the
// list needs it.
struct TalkSink {
    std::mutex mutex;
    std::vector<std::pair<LLONG, int>> seen;  // talk handle, flag
    std::atomic<long long> count{0};
    std::atomic<uint32_t> largest{0};
    static void callback(LLONG talk, char*, uint32_t length, uint8_t flag, LLONG user)
    {
        auto* s = reinterpret_cast<TalkSink*>(user);
        ++s->count;
        if (length > s->largest.load()) s->largest = length;
        std::lock_guard<std::mutex> lock(s->mutex);
        // The list stops at 16 entries so that a streaming talk does not grow it without end,
        // while count goes on.
        if (s->seen.size() < 16) s->seen.emplace_back(talk, flag);
    }
};

}  // namespace

TEST_F(BridgeTest, TalkDataDuringTheStartReachesTheCallerAndFramesAreForwarded)
{
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    LLONG h = bridgeLogin();
    ASSERT_NE(h, 0);
    // Kinds 1 and 0 map to flags 0 and 2; kind 4 is dropped.
    avstandin::SetTalkDuringStart({1, 4, 0});
    TalkSink sink;
    LLONG talk = CLIENT_StartTalkEx(h, TalkSink::callback, reinterpret_cast<LLONG>(&sink));
    ASSERT_NE(talk, 0);
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        ASSERT_EQ(sink.seen.size(), 2u);
        // The talk handle is not yet known to the caller at this moment, so the login handle takes
        // its place.
        EXPECT_EQ(sink.seen[0], std::make_pair(h, 0)) << "keyed by the login while the talk starts";
        EXPECT_EQ(sink.seen[1], std::make_pair(h, 2));
    }
    auto starts = avstandin::CallsNamed("AV_StartTalk");
    ASSERT_EQ(starts.size(), 1u);
    const auto& in = starts[0].inputs[0];
    ASSERT_EQ(in.size(), 224u);
    // Both texts lie inside the 224-byte record itself, at 8 and 72, and are not passed as
    // pointers.
    EXPECT_STREQ(reinterpret_cast<const char*>(in.data() + 8), "RTP");
    EXPECT_STREQ(reinterpret_cast<const char*>(in.data() + 72), "UDP");
    EXPECT_EQ(starts[0].inputs[1].size(), 4u);

    char frame[320];
    // The frame runs through all byte values and begins with a zero, so treating it as text
    // anywhere on the way would cut it at once.
    for (int i = 0; i < 320; ++i) frame[i] = static_cast<char>(i);
    EXPECT_EQ(CLIENT_TalkSendData(talk, frame, sizeof frame), 320);
    auto sends = avstandin::CallsNamed("AV_SendTalkData");
    ASSERT_EQ(sends.size(), 1u);
    // A 24-byte record goes out first and the sound data is recorded as a separate input, which
    // must match byte for byte.
    EXPECT_EQ(sends[0].inputs[0].size(), 24u);
    EXPECT_EQ(sends[0].inputs[1], std::vector<uint8_t>(frame, frame + 320));
    avstandin::SetResult("AV_SendTalkData", 0);
    avstandin::SetLastError(0x80000011u);
    // Success returns the number of bytes, 320, and a failure -1, not 0.
    EXPECT_EQ(CLIENT_TalkSendData(talk, frame, sizeof frame), -1);

    ASSERT_EQ(CLIENT_StopTalkEx(talk), 1);
    EXPECT_EQ(avstandin::CallsNamed("AV_StopTalk").size(), 1u);
    // Service kind 3 stands for talks here; the stop has to remove the bridge's entry.
    EXPECT_FALSE(GetAVNetSDKMgr().IsServiceValid(talk, 3));
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// Talk data of a negative length reaches no callback: as the unsigned length
// of the callback it would tell of some 4 GB behind the data pointer.
TEST_F(BridgeTest, TalkDataOfANegativeLengthIsDropped)
{
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    LLONG h = bridgeLogin();
    ASSERT_NE(h, 0);
    // Both messages are of a kind that is otherwise passed on, so the length alone can be why they
    // are dropped. Let through, -1 would show as 4294967295 in largest.
    avstandin::SetTalkDuringStart({1, 1}, -1);
    TalkSink sink;
    LLONG talk = CLIENT_StartTalkEx(h, TalkSink::callback, reinterpret_cast<LLONG>(&sink));
    ASSERT_NE(talk, 0);
    EXPECT_EQ(sink.count.load(), 0);
    EXPECT_EQ(sink.largest.load(), 0u);
    ASSERT_EQ(CLIENT_StopTalkEx(talk), 1);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(BridgeTest, ATalkThatFailsToStartLeavesNoEntry)
{
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    LLONG h = bridgeLogin();
    ASSERT_NE(h, 0);
    avstandin::SetResult("AV_StartTalk", 0);
    avstandin::SetLastError(0x80000022u);
    TalkSink sink;
    EXPECT_EQ(CLIENT_StartTalkEx(h, TalkSink::callback, reinterpret_cast<LLONG>(&sink)), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000022u);
    // The login handle is asked for, because a talk is keyed by it while starting; an entry left
    // after the failure would be found under that key.
    EXPECT_FALSE(GetAVNetSDKMgr().IsServiceValid(h, 3));
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

// Live view is not the library's: its handles are refused whatever the
// stream type, one beyond the table included.
TEST_F(BridgeTest, LiveViewOnALibraryLoginIsRefused)
{
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    LLONG h = bridgeLogin();
    ASSERT_NE(h, 0);
    for (int32_t type : {0, 13}) {
        // The error is cleared in each round, so the second stream type cannot pass on the code
        // the first one left.
        CManager::SetLastError(0);
        EXPECT_EQ(CLIENT_StartRealPlay(h, 0, nullptr, type, nullptr, nullptr, 0, 1000), 0) << type;
        EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED) << type;
    }
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(BridgeTest, StoppingATalkWhileTheLibraryStreamsIsSafe)
{
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    LLONG h = bridgeLogin();
    ASSERT_NE(h, 0);
    avstandin::SetTalkStream(true);
    for (int round = 0; round < 5; ++round) {
        // The sink lives for one round only. Data delivered after the stop would be written into a
        // sink that may already be destroyed.
        TalkSink sink;
        LLONG talk = CLIENT_StartTalkEx(h, TalkSink::callback, reinterpret_cast<LLONG>(&sink));
        ASSERT_NE(talk, 0);
        // Waiting for more than 20 messages makes sure the stop meets a running stream and not one
        // that is still starting.
        ASSERT_TRUE(waitFor([&] { return sink.count.load() > 20; }));
        ASSERT_EQ(CLIENT_StopTalkEx(talk), 1);
        // The count is read once the stop has returned, and the short sleep gives a late message
        // time to show up as a difference.
        long long after = sink.count.load();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(sink.count.load(), after) << "no data after the stop returned";
    }
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

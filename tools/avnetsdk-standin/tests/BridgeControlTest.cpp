// PTZ control and device modes on a device the outside library logged in,
// compared with the records the stand-in received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/avnetsdk-standin/tests/BridgeFixture.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"
#include "netsdk/include/qxnetsdk_textconfig.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "tools/avnetsdk-standin/StandIn.h"

using namespace coretest;
using bridgetest::fieldAt;
using talvo::demo::DemoDevice;

namespace {

// Each test starts on a device that is already logged in with 4 channels. The login answer is
// given by position, in the order of LoginAnswer's fields: ok, error, serial, model, channels,
// then the four remaining counts, so reordering that struct changes what is sent here.
class BridgeControlTest : public bridgetest::BridgeLoggedInTest {
protected:
    void SetUp() override
    {
        BridgeLoggedInTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the login would go on with a half-built fixture.
        if (!HasFatalFailure()) logIn({true, 0, 0, "x", 4, 0, 0, 0, 0});
    }
};

}  // namespace

// Runs a table of client commands through CLIENT_QXPTZControl and reads back what reached the
// library: one session opened on the channel, one control with its command number and parameter
// record, and one session closed.
TEST_F(BridgeControlTest, PtzCommandsBecomeTheLibrarysCommandsAndRecords)
{
    // One row is a client command with its three parameter bytes, then the library command and
    // record size expected. Only the offsets listed in floats and ints are compared, so an empty
    // list leaves the content unchecked. Speeds are eighths: 4 becomes 0.5 and 8 becomes 1.0, with
    // the sign giving the direction. With stop set, command 0 gives the same 4-byte command 25 as
    // command 40. For command 13 the third byte picks the library command: 76 gives 15, 96 gives
    // 16 and 99 gives 17.
    struct Case {
        uint32_t command;
        uint8_t p1, p2, p3;
        bool stop;
        // The library numbers its commands differently, and several client commands share one
        // number: 0, 2, 5, 33, 39, 113 and 124 all become 3 and differ only in the three floats at
        // 8, 12 and 16.
        int libCommand;
        // Size of the whole parameter record. Where a row expects 72 at offset 4, a nested record
        // with its own size word starts there, which makes 4 + 72 = 76 bytes.
        uint32_t paramSize;
        std::vector<std::pair<std::size_t, float>> floats;  // offset, value
        std::vector<std::pair<std::size_t, int32_t>> ints;
    } cases[] = {
        {40, 1, 2, 3, false, 25, 4, {}, {}},
        {0, 1, 2, 3, true, 25, 4, {}, {}},
        {0, 0, 4, 0, false, 3, 24, {{8, 0.0f}, {12, 0.5f}, {16, 0.0f}}, {{4, 16}}},
        {2, 0, 8, 0, false, 3, 24, {{8, -1.0f}, {12, 0.0f}}, {}},
        {5, 0, 4, 0, false, 3, 24, {{16, -0.5f}}, {}},
        {6, 0, 4, 0, false, 4, 8, {{4, 0.5f}}, {}},
        {9, 0, 4, 0, false, 5, 8, {{4, -0.5f}}, {}},
        {10, 0, 7, 0, false, 9, 28, {}, {{4, 7}, {8, 0}, {24, 1}}},
        {11, 0, 3, 0, false, 8, 76, {}, {{4, 72}, {8, 3}}},
        {12, 0, 5, 0, false, 10, 8, {}, {{4, 5}}},
        {13, 9, 0, 76, false, 15, 8, {}, {{4, 9}}},
        {13, 9, 0, 96, false, 16, 8, {}, {{4, 9}}},
        {13, 9, 0, 99, false, 17, 4, {}, {}},
        {33, 8, 4, 0, false, 3, 24, {{8, 0.5f}, {12, 1.0f}}, {}},
        {37, 2, 6, 0, false, 14, 12, {}, {{4, 2}, {8, 6}}},
        {38, 4, 0, 0, false, 12, 8, {}, {{4, 4}}},
        {39, 0, 0, 0, false, 3, 24, {{8, 0.125f}}, {}},
        {45, 2, 0, 0, false, 18, 76, {}, {{8, 2}}},
        {46, 1, 0, 0, false, 19, 8, {}, {{4, 1}}},
        {47, 1, 0, 0, false, 21, 8, {}, {}},
        {48, 1, 0, 0, false, 22, 8, {}, {}},
        {49, 1, 0, 0, false, 20, 8, {}, {}},
        {51, 128, 64, 32, false, 2, 40, {{8, 128 / 8192.0f}, {12, 64 / 8192.0f}, {16, 32 / 8192.0f}},
         {{4, 16}, {20, 16}, {36, 1}}},
        {53, 12, 0, 0, false, 24, 24, {}, {{16, 0}}},
        {54, 0, 0, 0, false, 23, 8, {}, {{4, 6}}},
        {58, 0, 0, 0, false, 23, 8, {}, {{4, 0}}},
        {61, 0, 0, 0, false, 23, 8, {}, {{4, 3}}},
        {67, 180, 90, 64, false, 0, 40, {{8, -0.9f}, {12, -0.8f}, {16, 0.5f}}, {}},
        {68, 9, 9, 9, false, 2, 40, {{8, 0.0f}, {12, 0.0f}, {16, 0.0f}}, {}},
        {113, 8, 0, 0, false, 3, 24, {{8, 0.0f}, {12, -1.0f}, {16, 1.0f}}, {}},
        {124, 8, 0, 0, false, 3, 24, {{8, -1.0f}, {12, 1.0f}, {16, -1.0f}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Clears the calls of the row before, so the counts of exactly one below hold for this row
        // alone.
        avstandin::Reset();
        EXPECT_EQ(CLIENT_QXPTZControl(m_login, 2, c.command, c.p1, c.p2, c.p3, c.stop, nullptr), 1);
        auto starts = avstandin::CallsNamed("AV_StartPTZ");
        ASSERT_EQ(starts.size(), 1u);
        // The session record is 8 bytes: its own size at 0 and the channel at 4.
        EXPECT_EQ(fieldAt<uint32_t>(starts[0].inputs[0], 0), 8u);
        EXPECT_EQ(fieldAt<int32_t>(starts[0].inputs[0], 4), 2) << "the channel";
        auto controls = avstandin::CallsNamed("AV_ControlPTZ");
        ASSERT_EQ(controls.size(), 1u);
        // The first input is the fixed 24-byte control record, and the command's own parameter
        // record follows as the second.
        EXPECT_EQ(controls[0].inputs[0].size(), 24u);
        EXPECT_EQ(controls[0].number, c.libCommand);
        const auto& param = controls[0].inputs[1];
        EXPECT_EQ(param.size(), c.paramSize);
        // Floats are compared with a small tolerance, since values such as 128 / 8192 or -0.9 come
        // out of a division or scaling.
        for (auto [offset, value] : c.floats) EXPECT_FLOAT_EQ(fieldAt<float>(param, offset), value) << offset;
        for (auto [offset, value] : c.ints) EXPECT_EQ(fieldAt<int32_t>(param, offset), value) << offset;
        EXPECT_EQ(avstandin::CallsNamed("AV_StopPTZ").size(), 1u) << "the session is closed";
    }
    // The names of the named parameters.
    avstandin::Reset();
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 11, 0, 3, 0, 0, nullptr), 1);
    // The list of calls is a temporary, so the bytes are copied out of it. A reference into it
    // would dangle after this line.
    auto named = avstandin::CallsNamed("AV_ControlPTZ").at(0).inputs[1];
    // The name sits at 12, behind the outer size at 0, the inner size at 4 and the preset number
    // at 8. It is made from the number: preset 3 becomes "preset3".
    EXPECT_STREQ(reinterpret_cast<const char*>(named.data() + 12), "preset3");
}

// Two kinds of refusal are kept apart: a known command with a third byte it has no meaning for (13
// with 5) gives NET_SYSTEM_ERROR, while a command number without an entry gives NET_ILLEGAL_PARAM.
TEST_F(BridgeControlTest, PtzCommandsOutsideTheTableFailBeforeTheLibrary)
{
    struct Case {
        uint32_t command;
        uint8_t p3;
        uint32_t error;
    } cases[] = {{13, 5, NET_SYSTEM_ERROR}, {15, 0, NET_ILLEGAL_PARAM}, {50, 0, NET_ILLEGAL_PARAM},
                 {128, 0, NET_ILLEGAL_PARAM}, {1000, 0, NET_ILLEGAL_PARAM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        avstandin::Reset();
        EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, c.command, 1, 1, c.p3, 0, nullptr), 0);
        EXPECT_EQ(CLIENT_GetLastError(), c.error);
        // Not even a session may be opened, so the command has to be looked up before AV_StartPTZ
        // is called.
        EXPECT_TRUE(avstandin::Calls().empty());
    }
    // A session the library does not open: its error, no control.
    avstandin::SetResult("AV_StartPTZ", 0);
    // An unusual code, so the check below can only pass if the library's own error is handed on.
    avstandin::SetLastError(0x80000033u);
    // Command 0 is a valid one, so this failure comes from the session and not from the command
    // table.
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, 0, 1, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000033u);
    EXPECT_TRUE(avstandin::CallsNamed("AV_ControlPTZ").empty());
}

TEST_F(BridgeControlTest, LightAndWiperAreTwoCallsOfOneSession)
{
    // Command 14 carries its on or off value in the first parameter byte. The 1 given here is
    // expected at offset 16 of the parameter record.
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 14, 1, 0, 0, 0, nullptr), 1);
    auto controls = avstandin::CallsNamed("AV_ControlPTZ");
    // One client command gives two library controls with the same number 24, yet only one session
    // is opened for both.
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].number, 24);
    EXPECT_EQ(controls[1].number, 24);
    EXPECT_EQ(fieldAt<int32_t>(controls[0].inputs[1], 16), 1);
    EXPECT_EQ(avstandin::CallsNamed("AV_StartPTZ").size(), 1u);
    // The first failing: no second call, the library's error.
    avstandin::Reset();
    // Every control now fails, so a count of one shows that the second is skipped after the first
    // has failed.
    avstandin::SetResult("AV_ControlPTZ", 0);
    avstandin::SetLastError(0x80000044u);
    EXPECT_EQ(CLIENT_QXPTZControl(m_login, 0, 14, 1, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(avstandin::CallsNamed("AV_ControlPTZ").size(), 1u);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000044u);
}

TEST_F(BridgeControlTest, AddingAPresetToATourCreatesTheTourOnlyWhenMissing)
{
    // The device has tours 1 and 3. Asking for tour 2 must first create it, while asking for tour
    // 3 must go straight to adding the preset.
    avstandin::SetTours({1, 3});
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 36, 2, 5, 0, 0, nullptr), 1);
    auto controls = avstandin::CallsNamed("AV_ControlPTZ");
    ASSERT_EQ(controls.size(), 2u);
    // Command 11 creates the tour and has to come before 13, which adds preset 5 to tour 2. The
    // tour's name is made from its number.
    EXPECT_EQ(controls[0].number, 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(controls[0].inputs[1].data() + 12), "Tour2");
    EXPECT_EQ(controls[1].number, 13);
    EXPECT_EQ(fieldAt<int32_t>(controls[1].inputs[1], 4), 2);
    EXPECT_EQ(fieldAt<int32_t>(controls[1].inputs[1], 8), 5);
    auto query = avstandin::CallsNamed("AV_QuerySystemInfo").at(0).inputs[0];
    // The answer buffer holds 9216 / 72 = 128 tour entries.
    EXPECT_EQ(fieldAt<int32_t>(query, 24), 9216);
    avstandin::Reset();
    avstandin::SetTours({1, 3});
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 36, 3, 5, 0, 0, nullptr), 1);
    ASSERT_EQ(avstandin::CallsNamed("AV_ControlPTZ").size(), 1u) << "tour 3 exists";
    // A length past the buffer is capped to it.
    avstandin::Reset();
    // The answered length of 1 << 30 bytes is far past the 9216-byte buffer. Used as it is, the
    // search would read on beyond the 128 entries that fit.
    avstandin::SetTours({1}, 1 << 30);
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 36, 1, 5, 0, 0, nullptr), 1);
    EXPECT_EQ(avstandin::CallsNamed("AV_ControlPTZ").size(), 1u);
    // A length with no entry written leaves the first entry's size 0: no
    // entry is counted (the count is not divided by 0) and the tour is made.
    avstandin::Reset();
    // No entry is written, but 72 bytes are reported, so the number of entries cannot be worked
    // out from the entry's own size.
    avstandin::SetTours({}, 72);
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 0, 36, 4, 5, 0, 0, nullptr), 1);
    controls = avstandin::CallsNamed("AV_ControlPTZ");
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].number, 11);
    EXPECT_EQ(controls[1].number, 13);
}

TEST_F(BridgeControlTest, DeviceModesBecomeTheLibrarysModes)
{
    // Encode type 3 → 7 with the values reordered; unknown type 6 → 0.
    int32_t encode[4] = {3, 16, 8000, 20};
    ASSERT_EQ(CLIENT_SetDeviceMode(m_login, 2, encode), 1);
    encode[0] = 6;
    ASSERT_EQ(CLIENT_SetDeviceMode(m_login, 2, encode), 1);
    auto modes = avstandin::CallsNamed("AV_SetDeviceMode");
    // Both calls are looked at together because there is no Reset between them: the first has type
    // 3, the second type 6.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].number, 2);
    // A reference is enough here, because modes is a local that outlives it.
    const auto& rec = modes[0].inputs[0];
    ASSERT_EQ(rec.size(), 28u);
    // The order changes on the way: the client gives type, 16, 8000, 20 and the library gets 7,
    // 8000, 16, 20, after the size word at 0.
    EXPECT_EQ(fieldAt<int32_t>(rec, 4), 7);
    EXPECT_EQ(fieldAt<int32_t>(rec, 8), 8000);
    EXPECT_EQ(fieldAt<int32_t>(rec, 12), 16);
    EXPECT_EQ(fieldAt<int32_t>(rec, 16), 20);
    EXPECT_EQ(fieldAt<int32_t>(modes[1].inputs[0], 4), 0);

    // The modes 5, 3 and 10 are given a valid pointer, so the mode alone causes the refusal. Modes
    // 2 and 9 are supported but need a record, so null is refused with another error.
    struct Refused {
        int mode;
        void* param;
        uint32_t error;
    } refused[] = {{5, encode, NET_UNSUPPORTED}, {3, encode, NET_UNSUPPORTED}, {10, encode, NET_UNSUPPORTED},
                   {2, nullptr, NET_ILLEGAL_PARAM}, {9, nullptr, NET_ILLEGAL_PARAM}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.mode);
        avstandin::Reset();
        EXPECT_EQ(CLIENT_SetDeviceMode(m_login, r.mode, r.param), 0);
        EXPECT_EQ(CLIENT_GetLastError(), r.error);
        EXPECT_TRUE(avstandin::Calls().empty());
    }
    avstandin::Reset();
    // Mode 1 takes no record, so null is accepted here although modes 2 and 9 refuse it.
    ASSERT_EQ(CLIENT_SetDeviceMode(m_login, 1, nullptr), 1);
    EXPECT_EQ(avstandin::CallsNamed("AV_SetDeviceMode").at(0).number, 1);
}

// Mode 9 does two things: it sends two library modes at once, and it keeps four values that are
// only sent when the next talk starts.
TEST_F(BridgeControlTest, TalkModeValuesGoToTheNextTalkStart)
{
    // The record is built by byte offset: three ints from 4, a 64-bit value at 16, the kind and
    // its value at 24 and 28, a 40-byte target at 32 and two 16-bit numbers at 72 and 74.
    unsigned char mode9[80] = {};
    int32_t v1 = 11, v2 = 22, v3 = 33, kind = 16, kindValue = 5;
    // Wider than 32 bits on purpose: a copy cut to an int would arrive as 0x23456789.
    int64_t v4 = 0x123456789LL;
    uint16_t first = 7, second = 9;
    std::memcpy(mode9 + 4, &v1, 4);
    std::memcpy(mode9 + 8, &v2, 4);
    std::memcpy(mode9 + 12, &v3, 4);
    std::memcpy(mode9 + 16, &v4, 8);
    std::memcpy(mode9 + 24, &kind, 4);
    std::memcpy(mode9 + 28, &kindValue, 4);
    std::memset(mode9 + 32, 'T', 40);  // a full 40-character target, unterminated
    std::memcpy(mode9 + 72, &first, 2);
    std::memcpy(mode9 + 74, &second, 2);
    // Both library calls fail, yet CLIENT_SetDeviceMode must still succeed and the second call
    // must still be made.
    avstandin::SetResult("AV_SetDeviceMode", 0);  // answers are ignored
    ASSERT_EQ(CLIENT_SetDeviceMode(m_login, 9, mode9), 1);
    auto modes = avstandin::CallsNamed("AV_SetDeviceMode");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].number, 3);
    EXPECT_EQ(modes[0].inputs[0].size(), 12u);
    // The kind is translated, 16 becoming 4, while its value 5 is passed on unchanged.
    EXPECT_EQ(fieldAt<int32_t>(modes[0].inputs[0], 4), 4);
    EXPECT_EQ(fieldAt<int32_t>(modes[0].inputs[0], 8), 5);
    EXPECT_EQ(modes[1].number, 4);
    const auto& target = modes[1].inputs[0];
    ASSERT_EQ(target.size(), 60u);
    // The string is read up to the first zero byte, so this also shows that the library's record
    // ends the 40 characters although the client's field did not.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.data() + 4)), std::string(40, 'T'));
    // The two 16-bit numbers are widened to ints and change places: the second (9) comes first,
    // the first (7) after it.
    EXPECT_EQ(fieldAt<int32_t>(target, 52), 9);
    EXPECT_EQ(fieldAt<int32_t>(target, 56), 7);

    // Reset forgets only the library's calls and answers. The talk values are kept on the client
    // side and must still be there for the start below.
    avstandin::Reset();
    LLONG talk = CLIENT_StartTalkEx(m_login, nullptr, 0);
    ASSERT_NE(talk, 0);
    const auto in = avstandin::CallsNamed("AV_StartTalk").at(0).inputs[0];
    // The kept values land far apart in the start record: 11 at 4, 22 at 184, 33 at 208 and the
    // 64-bit one at 216.
    EXPECT_EQ(fieldAt<int32_t>(in, 4), 11);
    EXPECT_EQ(fieldAt<int32_t>(in, 184), 22);
    EXPECT_EQ(fieldAt<int32_t>(in, 208), 33);
    EXPECT_EQ(fieldAt<int64_t>(in, 216), v4);
    EXPECT_EQ(CLIENT_StopTalkEx(talk), 1);
}

TEST_F(BridgeControlTest, JsonConfigurationGoesThroughTheLibrary)
{
    avstandin::SetConfigAnswer("Encode", R"({"x":1})");
    char buf[64] = {};
    // A marker value, so that a write to the error by the client shows.
    int error = 77;
    ASSERT_EQ(CLIENT_GetNewDevConfig(m_login, const_cast<char*>("Encode"), 1, buf, sizeof buf, &error, 100), 1);
    EXPECT_STREQ(buf, R"({"x":1})");
    EXPECT_EQ(error, 77) << "the error is written only without the library's call";
    auto reads = avstandin::CallsNamed("AV_QueryConfig");
    ASSERT_EQ(reads.size(), 1u);
    // The channel is at 16 of the input record, and the buffer length is at 16 of the output
    // record.
    EXPECT_EQ(fieldAt<int32_t>(reads[0].inputs[0], 16), 1);
    EXPECT_EQ(fieldAt<int32_t>(reads[0].inputs[1], 16), 64);
    EXPECT_EQ(reads[0].number, 100) << "the wait";
    avstandin::SetLastError(0x80000055u);
    // No text was set for this name, so the library's call fails and its error code is the one
    // reported.
    EXPECT_EQ(CLIENT_GetNewDevConfig(m_login, const_cast<char*>("Other"), 1, buf, sizeof buf, &error, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000055u);

    // Only bit 1 of the options word means a restart: 2 and 3 give 1, while 0 and 1 give 0. Bit 0
    // must not count.
    struct Case {
        int options;
        int restart;
    } cases[] = {{2, 1}, {1, 0}, {3, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        avstandin::Reset();
        avstandin::SetSetupOptions(c.options);
        // Starts at -1, so a result of 0 shows that the value was written.
        int restart = -1;
        ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, const_cast<char*>("Encode"), 0, const_cast<char*>("{}"), 2, &error,
                                         &restart, 100),
                  1);
        EXPECT_EQ(restart, c.restart);
        auto sets = avstandin::CallsNamed("AV_SetupConfig");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].inputs[0].size(), 32u);
        // The third input holds the configuration name and its JSON text joined by a bar.
        EXPECT_EQ(std::string(sets[0].inputs[2].begin(), sets[0].inputs[2].end()), "Encode|{}");
    }

    // Set after the loop, since the Reset in each round would have removed it.
    avstandin::SetSystemInfoAnswer("magicBox.getDeviceType", R"({"type":"x"})");
    char info[128] = {};
    ASSERT_EQ(CLIENT_QueryNewSystemInfo(m_login, const_cast<char*>("magicBox.getDeviceType"), 0, info, sizeof info,
                                        &error, 100),
              1);
    EXPECT_STREQ(info, R"({"type":"x"})");
    auto asks = avstandin::CallsNamed("AV_QueryNewSystemInfo");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(fieldAt<int32_t>(asks[0].inputs[0], 36), 100);
}

TEST_F(BridgeControlTest, BinaryConfigurationCommandsFailWithoutAParser)
{
    char names[32 * 16];
    int32_t count = 0;
    // The read itself succeeds, so the failure below comes from the step after it, turning the
    // text into the binary names.
    avstandin::SetConfigAnswer("ChannelTitle", "{}");
    EXPECT_EQ(CLIENT_QueryChannelName(m_login, names, sizeof names, &count, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0xFFFFFFFFu);
    auto reads = avstandin::CallsNamed("AV_QueryConfig");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(std::string(reads[0].inputs[2].begin(), reads[0].inputs[2].end()), "ChannelTitle");
    // Channel -1 asks for all channels in one read, into a buffer of 204800 bytes.
    EXPECT_EQ(fieldAt<int32_t>(reads[0].inputs[0], 16), -1);
    EXPECT_EQ(fieldAt<int32_t>(reads[0].inputs[1], 16), 204800);

    avstandin::Reset();
    char modes[16] = {1, 2};
    // Refused before any library call, unlike the channel names above, which are read first.
    EXPECT_EQ(CLIENT_SetupRecordState(m_login, modes, sizeof modes), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED);
    EXPECT_TRUE(avstandin::Calls().empty());

    // The 256 spare bytes stay behind the size given to the call, so a write past that size shows
    // up.
    std::vector<char> big(sizeof(__DEV_TVADJUST_CFG) + 256);
    uint32_t ret = 5;
    struct Case {
        uint32_t command;
        uint32_t size;
        uint32_t error;
    } cases[] = {
        {65, sizeof(__DEV_TVADJUST_CFG), NET_NOT_SUPPORTED},
        {65, sizeof(__DEV_TVADJUST_CFG) - 1, NET_ILLEGAL_PARAM},
        {3, 64, 0xFFFFFFFFu},
        {1000, 64, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        avstandin::Reset();
        // Refilled for each case, because the call before has cleared part of the buffer.
        std::fill(big.begin(), big.end(), 'x');
        EXPECT_EQ(CLIENT_GetDevConfig(m_login, c.command, 0, big.data(), c.size, &ret, 100), 0);
        EXPECT_EQ(CLIENT_GetLastError(), c.error);
        EXPECT_TRUE(avstandin::CallsNamed("AV_QueryConfig").empty()) << "nothing is read";
        // The caller's buffer is cleared first, also when it is too small.
        EXPECT_EQ(std::count(big.begin(), big.begin() + c.size, '\0'), static_cast<long>(c.size));
        // The first byte after the given size must keep its filler, so clearing stops exactly
        // there.
        EXPECT_EQ(big[c.size], 'x');
        EXPECT_EQ(ret, 5u) << "the returned length is not written";
    }
}

// The remote-channel list: the channel count from the library's state 7,
// the two abilities set, the list read from "RemoteDevice" of every channel
// and then refused for want of a parser.
TEST_F(BridgeControlTest, RemoteChannelListTakesItsCountFromTheLibrary)
{
    std::vector<char> buf(sizeof(__DEV_ENCODER_CFG), 'x');
    uint32_t ret = 5;
    // One byte too short: that many bytes are cleared, and the last one keeps its 'x'.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 64, 0, buf.data(), sizeof(__DEV_ENCODER_CFG) - 1, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::Calls().empty());
    EXPECT_EQ(buf[0], '\0') << "cleared before the size is looked at";
    EXPECT_EQ(buf.back(), 'x');

    avstandin::SetConfigAnswer("RemoteDevice", "{}");
    // The four bytes are the int 5, low byte first, at offset 8 of the 16-byte answer.
    avstandin::SetStateAnswer(7, {5, 0, 0, 0}, 8);
    // Channel 2 is asked for, but the read below carries -1, so the list always covers every
    // channel.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 64, 2, buf.data(), sizeof(__DEV_ENCODER_CFG), &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED);
    __DEV_ENCODER_CFG list{};
    // Copied into a real record instead of casting the char buffer, which need not be aligned for
    // it.
    std::memcpy(&list, buf.data(), sizeof list);
    // The count and abilities are filled in although the call fails, so a caller finds them in the
    // buffer beside the error.
    EXPECT_EQ(list.nChannelNum, 5);
    QX_ENCODER_LIST_ABILITY ability{};
    std::memcpy(&ability, list.byReserved, sizeof ability);
    EXPECT_EQ(ability.byHDAbility, 0);
    EXPECT_EQ(ability.bTVAdjust, 1);
    EXPECT_EQ(ability.byTourMaxChn, 0);
    EXPECT_EQ(ability.bRemotePTZCtrl, 1);
    auto states = avstandin::CallsNamed("AV_QueryState");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(fieldAt<int32_t>(states[0].inputs[0], 4), 7);
    EXPECT_EQ(fieldAt<int32_t>(states[0].inputs[2], 16), 16);
    auto reads = avstandin::CallsNamed("AV_QueryConfig");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(std::string(reads[0].inputs[2].begin(), reads[0].inputs[2].end()), "RemoteDevice");
    EXPECT_EQ(fieldAt<int32_t>(reads[0].inputs[0], 16), -1);

    // A count past the record's channels is not passed on; a failed read
    // gives the library's error.
    avstandin::Reset();
    // The library reports 100 channels, and the record keeps QX_MAX_ENCODER_CHANNELS instead.
    // Reset also removed the RemoteDevice text, which makes the read fail.
    avstandin::SetStateAnswer(7, {100, 0, 0, 0}, 8);
    avstandin::SetLastError(0x80000066u);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 64, 0, buf.data(), sizeof(__DEV_ENCODER_CFG), &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000066u);
    std::memcpy(&list, buf.data(), sizeof list);
    EXPECT_EQ(list.nChannelNum, QX_MAX_ENCODER_CHANNELS);
}

TEST_F(BridgeControlTest, AbilityAnswersAreFixedAndRefuseShortBuffers)
{
    std::vector<char> buf(2048, 'x');
    int32_t len = -1;
    ASSERT_EQ(CLIENT_QuerySystemInfo(m_login, 26, buf.data(), 2048, &len, 100), 1);
    EXPECT_EQ(len, 2048);
    // Word index and value of the abilities that are set. The answer is 2048 / 4 = 512 words, and
    // each one not listed here must be 0.
    const std::map<int, int32_t> set = {{3, 7}, {4, 1}, {19, 1}, {20, 7}, {30, 1}, {33, 1}};
    for (int i = 0; i < 512; ++i) {
        int32_t w = 0;
        std::memcpy(&w, buf.data() + 4 * i, 4);
        EXPECT_EQ(w, set.count(i) ? set.at(i) : 0) << i;
    }
    // Type 257 is answered with a much shorter record, so 12 bytes are enough for it.
    ASSERT_EQ(CLIENT_QuerySystemInfo(m_login, 257, buf.data(), 12, &len, 100), 1);
    EXPECT_EQ(len, 12);
    // A buffer too small is refused, not answered with an empty success.
    len = -1;
    // 100 bytes are too few for the 2048 of type 26. The returned length is set to 0, so the -1
    // put in before must be gone.
    EXPECT_EQ(CLIENT_QuerySystemInfo(m_login, 26, buf.data(), 100, &len, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(len, 0);
    // Another type: the library's last error.
    avstandin::SetLastError(0x80000066u);
    EXPECT_EQ(CLIENT_QuerySystemInfo(m_login, 5, buf.data(), 2048, &len, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000066u);
    EXPECT_TRUE(avstandin::CallsNamed("AV_QueryState").empty()) << "no call reaches the library";
}

TEST_F(BridgeControlTest, DeviceControlsBecomeTheLibrarysControls)
{
    tagNET_CTRL_ACCESS_OPEN open{};
    // The size word tells the callee how much of the record may be read, so it has to be set
    // before the call.
    open.dwSize = sizeof open;
    open.nChannelID = 3;
    open.szTargetID = "cascade-1";
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 254, &open, 500), 1);
    auto calls = avstandin::CallsNamed("AV_ControlDevice");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, 7);
    EXPECT_EQ(calls[0].inputs[0].size(), 16u);
    // Size 8, then channel 3. The target text is held by pointer in the client's record and has no
    // place in this one.
    EXPECT_EQ(calls[0].inputs[1], (std::vector<uint8_t>{8, 0, 0, 0, 3, 0, 0, 0})) << "the channel only";
    EXPECT_EQ(calls[0].inputs[2].size(), 2132u);
    // The fourth input holds the wait, low byte first: 500 & 0xFF is 244.
    EXPECT_EQ(calls[0].inputs[3].at(0), 500 & 0xFF);

    // The size column is the dwSize given in the record. Type 264 is tried twice: with 8 the
    // channel 3 is read, with 4 the record ends before its channel and 0 is sent, although the
    // memory still holds 3.
    struct Case {
        int type;
        uint32_t size;
        int libType;
        int32_t channel;  // -1: no parameter
    } cases[] = {{0, 0, 0, -1}, {1, 0, 0, -1}, {110, 0, 2, -1}, {112, 0, 9, -1}, {251, 0, 4, -1}, {409, 0, 20, -1},
                 {252, 8, 5, 3}, {253, 8, 6, 3}, {260, 8, 16, 3}, {264, 8, 19, 3}, {264, 4, 19, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        avstandin::Reset();
        open.dwSize = c.size;
        ASSERT_EQ(CLIENT_ControlDevice(m_login, c.type, &open, 100), 1);
        auto call = avstandin::CallsNamed("AV_ControlDevice").at(0);
        EXPECT_EQ(call.number, c.libType);
        if (c.channel < 0) {
            // Control types without a parameter pass no record on, even though the client gave
            // one.
            EXPECT_TRUE(call.inputs[1].empty());
        } else {
            EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), c.channel);
        }
    }
    // The door-close record: its door is the library's channel.
    avstandin::Reset();
    tagNET_CTRL_ACCESS_CLOSE close{sizeof close, 6};
    ASSERT_EQ(CLIENT_ControlDevice(m_login, NET_CTRL_ACCESS_CLOSE, &close, 100), 1);
    auto closed = avstandin::CallsNamed("AV_ControlDevice").at(0);
    EXPECT_EQ(closed.number, 16);
    EXPECT_EQ(fieldAt<int32_t>(closed.inputs[1], 4), 6);

    struct Refused {
        int type;
        void* param;
        uint32_t error;
    } refused[] = {{254, nullptr, NET_ILLEGAL_PARAM}, {257, nullptr, NET_ILLEGAL_PARAM},
                   {423, &open, NET_NOT_SUPPORTED}, {999, &open, NET_NOT_SUPPORTED}};
    tagNET_CTRL_ACCESS_OPEN empty{};
    // Types 254 and 257 need a record, so null is a wrong parameter. Types 423 and 999 have a
    // record but no library control, which gives NET_NOT_SUPPORTED.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.type);
        avstandin::Reset();
        EXPECT_EQ(CLIENT_ControlDevice(m_login, r.type, r.param, 100), 0);
        EXPECT_EQ(CLIENT_GetLastError(), r.error);
        EXPECT_TRUE(avstandin::Calls().empty());
    }
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, &empty, 100), 0) << "a zero-sized record";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::Calls().empty());
    // A WPAN record of 4 bytes (no inner record): the inner size is not read
    // past its end (the record ends at a guard page), the record goes on.
    {
        testrecord::GuardedRecord wpan(4, 4);
        ASSERT_TRUE(wpan.ok());
        // The record's only field is its size, which says that nothing follows.
        wpan.put<uint32_t>(0, 4);
        avstandin::Reset();
        EXPECT_EQ(CLIENT_ControlDevice(m_login, NET_CTRL_LOWRATEWPAN_MODIFY, wpan.as<void>(), 100), 1);
        EXPECT_EQ(avstandin::CallsNamed("AV_ControlDevice").at(0).number, 26);
    }
    // An answer without bit 0: the library's error.
    avstandin::SetResult("AV_ControlDevice", 2);
    avstandin::SetLastError(0x80000099u);
    // The loop above left the size at 4. The full size is put back, so that the failure comes from
    // the library's answer and not from the record.
    open.dwSize = sizeof open;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, &open, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000099u);
}

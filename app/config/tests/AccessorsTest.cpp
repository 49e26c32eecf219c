// The configuration accessors against the demo device: each configuration
// read into its form and written back by read-change-write (the device's
// stored table, read by python3, differs from the seed only in the members
// the form holds), the failures with their log lines and texts, counts,
// capabilities, rights, channel names and the password change.
#include <gtest/gtest.h>

#include <cstring>

#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEncodeInfo.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEventInfo.h"
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"
#include "app/config/RemoteConfigView/QXConfigDeviceUserInfo.h"
#include "app/config/tests/RemoteConfigFixture.h"
#include "app/core/QXPubfun.h"

namespace talvo::app::test {
namespace {

using Paths = std::vector<std::string>;

// The mask holds 512 flags, 32 to a word: n = 40 is bit 8 of word 1. n must be within 0 to 511, as
// nothing checks it.
bool bit(const uint32_t (&mask)[16], int n) { return (mask[n / 32] >> (n % 32)) & 1u; }

// Gives each test a demo device that is already logged in, and a place to collect the texts the
// accessors hand out. A typical test reads a form, changes a few members, writes it back and
// compares the paths that changed in the device's table.
class AccessorsTest : public RemoteConfigTest {
protected:
    void SetUp() override
    {
        RemoteConfigTest::SetUp();
        startRemote();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // handle of 0.
        ASSERT_NE(login(), 0);
    }
    // Texts add up over the calls of a test, so a test with several cases clears this before each
    // one.
    std::vector<std::string> m_texts;
    ConfigTextBlock block()
    {
        // The lambda holds the fixture's this pointer, so it must not be called after the test has
        // ended.
        return [this](const std::string& t) { m_texts.push_back(t); };
    }
};

TEST_F(AccessorsTest, RecordPlanReadChangedAndWrittenBack)
{
    InterRecordProjectConfig form{};
    form.channelID = 3;
    ASSERT_TRUE(QXConfigDeviceRecordInfo::getRecordProjectInfo(form, block(), login()));
    EXPECT_EQ(form.channelID, 3);
    // A copy, because its mask is used again below to switch on the section that is added.
    const InterTimeSection s = form.timeSheet.timeSheet[3][1];
    EXPECT_NE(s.mask, 0);
    EXPECT_EQ(s.startHour, 11);
    EXPECT_EQ(s.endHour, 18);
    EXPECT_EQ(form.timeSheet.timeSheet[3][2].mask, 0);
    EXPECT_NE(form.timeSheet.timeSheet[0][0].mask, 0);
    EXPECT_FALSE(logLine("getRecordProjectInfo ").empty());

    // Fills the section that was found empty above with 19:00:00 to 21:30:00. Its row already
    // holds a section in use, which has to survive the write.
    form.timeSheet.timeSheet[3][2] = {s.mask, 19, 0, 0, 21, 30, 0};
    ASSERT_TRUE(QXConfigDeviceRecordInfo::setRecordProjectInfo(form, block(), login()));
    // The path stops at row 3 of channel 3 and does not name the section, so a change to one
    // section shows as a change of its row.
    EXPECT_EQ(changedPaths("Record"), (Paths{"/3/TimeSection/3"}));
    // Starts from zero with only the channel set, so whatever else matches the first form must
    // have come from the device.
    InterRecordProjectConfig again{};
    again.channelID = 3;
    ASSERT_TRUE(QXConfigDeviceRecordInfo::getRecordProjectInfo(again, block(), login()));
    // Compares the whole form, and so also covers the rows and sections that are not looked at one
    // by one above.
    EXPECT_EQ(std::memcmp(&again, &form, sizeof form), 0);
    EXPECT_TRUE(m_texts.empty());
}

TEST_F(AccessorsTest, VideoBlindReadChangedAndWrittenBack)
{
    InterVideoBlindConfig form{};
    form.channelID = 2;
    ASSERT_TRUE(QXConfigDeviceEventInfo::getVideoBlindConfig(form, block(), login()));
    EXPECT_TRUE(form.blindEnable);
    EXPECT_EQ(form.base.sensilility, 4);
    EXPECT_TRUE(form.base.recordEnable);
    EXPECT_EQ(form.base.recordDelaySecond, 15);
    EXPECT_EQ(form.base.alarmOutDelaySecond, 10);
    // Channels 2, 40 and 511 lie in words 0, 1 and 15 of the mask, so a read that filled only the
    // first word would fail here.
    for (int c : {2, 40, 511}) EXPECT_TRUE(bit(form.base.recordSelectMask, c)) << c;
    EXPECT_TRUE(bit(form.base.alarmOutSelectMask, 33));
    EXPECT_EQ(form.base.timeSheetConfig.timeSheet[2][1].startHour, 8);

    form.base.sensilility = 5;
    form.base.alarmOutDelaySecond = 20;
    // Sets channel 5 with an OR, so that the channels already chosen in this word, such as 2, stay
    // chosen.
    form.base.recordSelectMask[0] |= 1u << 5;
    ASSERT_TRUE(QXConfigDeviceEventInfo::setVideoBlindConfig(form, block(), login()));
    // Three members were changed and three paths are expected: the output delay is stored as
    // AlarmOutLatch, the channel mask as RecordChannels and the sensitivity as Level. The lists
    // are compared in order.
    EXPECT_EQ(changedPaths("BlindDetect"),
              (Paths{"/2/EventHandler/AlarmOutLatch", "/2/EventHandler/RecordChannels", "/2/Level"}));
    EXPECT_FALSE(logLine("setVideoBlindConfig ").empty());
    EXPECT_TRUE(m_texts.empty());
}

// The device holds three windows here, while the form has one sensitivity and one region grid. The
// read takes 60 as the sensitivity, and the write must leave windows 1 and 2 as they were.
TEST_F(AccessorsTest, MotionDetectAsWindowsChangesTheFirstWindowOnly)
{
    InterMotionDetectConfig form{};
    form.channelID = 1;
    ASSERT_TRUE(QXConfigDeviceEventInfo::getMotionDetectConfig(form, block(), login()));
    // 1 marks the form with windows; the older form, tested next, gives 0.
    EXPECT_EQ(form.abDetectRegion, 1);
    EXPECT_TRUE(form.motionDetectEnable);
    EXPECT_EQ(form.base.sensilility, 60);
    EXPECT_EQ(form.motionRegionRow, 3);
    EXPECT_EQ(form.dejitterSecond, 2);
    EXPECT_EQ(form.flashlightDelaySecond, 5);
    EXPECT_TRUE(logHolds("there are have 3 region count"));

    form.base.sensilility = 70;
    // Marks one cell in the last of the three rows, which must reach the device as a change to the
    // region of window 0.
    form.checkRegionArea[2][0] = 1;
    ASSERT_TRUE(QXConfigDeviceEventInfo::setMotionDetectConfig(form, block(), login()));
    const Paths changed = changedPaths("MotionDetect");
    EXPECT_EQ(changed, (Paths{"/1/MotionDetectWindow/0/Region", "/1/MotionDetectWindow/0/Sensitive"}));
}

TEST_F(AccessorsTest, MotionDetectInTheOlderForm)
{
    // Must come before the read, because it decides which form the device answers in.
    m_rc.setMotionWindows(false);
    InterMotionDetectConfig form{};
    form.channelID = 1;
    ASSERT_TRUE(QXConfigDeviceEventInfo::getMotionDetectConfig(form, block(), login()));
    EXPECT_EQ(form.abDetectRegion, 0);
    // In this form the sensitivity is read as 4, against 60 for the same channel with windows.
    EXPECT_EQ(form.base.sensilility, 4);
    EXPECT_EQ(form.motionRegionRow, 3);
    EXPECT_EQ(form.motionRegionCol, 32);
    form.base.sensilility = 6;
    ASSERT_TRUE(QXConfigDeviceEventInfo::setMotionDetectConfig(form, block(), login()));
    m_rc.setMotionWindows(false);  // the seed of this form
    InterMotionDetectConfig seeded{};
    seeded.channelID = 1;
    // Putting the seed back drops the 6 written above, so a fresh read must give 4 again.
    ASSERT_TRUE(QXConfigDeviceEventInfo::getMotionDetectConfig(seeded, block(), login()));
    EXPECT_EQ(seeded.base.sensilility, 4);
}

TEST_F(AccessorsTest, AlarmInputReadChangedAndWrittenBack)
{
    InterAlarmLinkConfig form{};
    form.channelID = 3;
    ASSERT_TRUE(QXConfigDeviceAlarmInfo::getAlarmLinkConfig(form, block(), login()));
    EXPECT_TRUE(form.enable);
    EXPECT_EQ(form.channelID, 3);
    EXPECT_EQ(form.sensorType, 1);
    EXPECT_EQ(form.dejitterSecond, 4);
    EXPECT_FALSE(form.flashlightEnable);
    EXPECT_EQ(form.flashlightDelaySecond, 5);
    // The alarm form shares its base with the event forms; the sensitivity in it is expected to be
    // 0 after the read.
    EXPECT_EQ(form.base.sensilility, 0);
    form.enable = false;
    form.sensorType = 0;
    ASSERT_TRUE(QXConfigDeviceAlarmInfo::setAlarmLinkConfig(form, block(), login()));
    // The two members changed above give exactly two paths, both under channel 3. The delays and
    // the flashlight members of the form are written back unchanged.
    EXPECT_EQ(changedPaths("Alarm"), (Paths{"/3/Enable", "/3/SensorType"}));
}

TEST_F(AccessorsTest, FlashLightIsAlwaysChannelZero)
{
    // No channel is set, unlike in the other forms, and the changed path below has no channel
    // number in front: "/Brightness", not "/0/Brightness".
    InterFlashLightConfig form{};
    ASSERT_TRUE(QXConfigDeviceAlarmInfo::getFlashlightConfig(form, block(), login()));
    EXPECT_TRUE(form.enable);
    EXPECT_EQ(form.brightness, 60);
    EXPECT_EQ(form.setTime.timeSheet[5][1].startHour, 19);
    form.brightness = 80;
    ASSERT_TRUE(QXConfigDeviceAlarmInfo::setFlashlightConfig(form, block(), login()));
    EXPECT_EQ(changedPaths("FlashLight"), (Paths{"/Brightness"}));
}

// Runs ten failing calls from one table. Each must return false and log the text of the step that
// failed, and only the two blind reads may also hand a text to the block.
TEST_F(AccessorsTest, FailuresLogTheirStepAndGiveTheirTexts)
{
    const std::string cfgFailed = QXPubfun::DPLocalizedString("common_msg_get_cfg_failed");
    struct Case {
        const char* what;
        // Empty in the cases without a login, where no fault is set on the device.
        const char* name;  // configuration with the fault
        talvo::demo::RemoteConfigDevice::Fault fault;
        // Passes a handle of 0 in place of a real login.
        bool noLogin;
        std::function<bool(int64_t, const ConfigTextBlock&)> call;
        const char* logText;
        bool blockCalled;
    };
    auto recordGet = [](int64_t h, const ConfigTextBlock& b) {
        InterRecordProjectConfig f{};
        f.channelID = 1;
        return QXConfigDeviceRecordInfo::getRecordProjectInfo(f, b, h);
    };
    auto recordSet = [](int64_t h, const ConfigTextBlock& b) {
        // The form is zero but for its channel. As the device refuses the write, none of this may
        // reach the stored table, which is checked after the loop.
        InterRecordProjectConfig f{};
        f.channelID = 1;
        return QXConfigDeviceRecordInfo::setRecordProjectInfo(f, b, h);
    };
    auto blindGet = [](int64_t h, const ConfigTextBlock& b) {
        InterVideoBlindConfig f{};
        f.channelID = 1;
        return QXConfigDeviceEventInfo::getVideoBlindConfig(f, b, h);
    };
    auto blindSet = [](int64_t h, const ConfigTextBlock& b) {
        InterVideoBlindConfig f{};
        f.channelID = 1;
        return QXConfigDeviceEventInfo::setVideoBlindConfig(f, b, h);
    };
    auto motionSet = [](int64_t h, const ConfigTextBlock& b) {
        InterMotionDetectConfig f{};
        f.channelID = 1;
        return QXConfigDeviceEventInfo::setMotionDetectConfig(f, b, h);
    };
    // Used with two faults. A setter reads the stored configuration before it changes and writes
    // it, so a failing device read must fail the set as well, with a log text of its own.
    auto alarmSet = [](int64_t h, const ConfigTextBlock& b) {
        InterAlarmLinkConfig f{};
        f.channelID = 1;
        return QXConfigDeviceAlarmInfo::setAlarmLinkConfig(f, b, h);
    };
    auto flashGet = [](int64_t h, const ConfigTextBlock& b) {
        InterFlashLightConfig f{};
        return QXConfigDeviceAlarmInfo::getFlashlightConfig(f, b, h);
    };
    using Fault = talvo::demo::RemoteConfigDevice::Fault;
    // The text tells which step failed: an alarm write logs one line when its read fails and
    // another when the device refuses the result.
    const Case cases[] = {
        {"record read, no login", "", {}, true, recordGet, "getRecordProjectInfo ", false},
        {"record read, device read", "Record", Fault{true, 0, false}, false, recordGet, "get record project failed!", false},
        {"record write, refused", "Record", Fault{false, 0, true}, false, recordSet, "set record data failed! error:",
         false},
        {"blind read, device read", "BlindDetect", Fault{true, 0, false}, false, blindGet,
         "get video blind config failed!", true},
        {"blind read, no login", "", {}, true, blindGet, "get video blind config failed!", true},
        {"blind write, refused", "BlindDetect", Fault{false, 0, true}, false, blindSet, "packet data failed! error:",
         false},
        {"motion write, refused", "MotionDetect", Fault{false, 0, true}, false, motionSet,
         "CLIENT_SetNewDevConfig! error:", false},
        {"alarm write, device read", "Alarm", Fault{true, 0, false}, false, alarmSet,
         "get alarmlink config failed! error:", false},
        {"alarm write, refused", "Alarm", Fault{false, 0, true}, false, alarmSet, "set alarm link config failed, error:",
         false},
        {"flash read, device read", "FlashLight", Fault{true, 0, false}, false, flashGet, "get falsh config failed, error:",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.name) m_rc.setFault(c.name, c.fault);
        // Both blind reads expect the same log line, so a line left from the first would let the
        // second pass without logging anything.
        clearLog();
        m_texts.clear();
        EXPECT_FALSE(c.call(c.noLogin ? 0 : login(), block()));
        EXPECT_TRUE(logHolds(c.logText));
        if (c.blockCalled) {
            // Compares the whole list, so a text given twice fails as well.
            EXPECT_EQ(m_texts, (std::vector<std::string>{cfgFailed}));
        } else {
            EXPECT_TRUE(m_texts.empty());
        }
        // Takes the fault off again, so that it cannot reach into a later case or the table checks
        // after the loop.
        if (*c.name) m_rc.setFault(c.name, {});
    }
    // Every table still as seeded.
    for (const char* name : {"Record", "BlindDetect", "MotionDetect", "Alarm", "FlashLight"})
        EXPECT_TRUE(changedPaths(name).empty()) << name;
}

// With the restart flag set, the setter must still return true and the new value must be in the
// device's table.
TEST_F(AccessorsTest, AWriteThatAsksForARestartStillSucceeds)
{
    m_rc.setRestartFlag(true);
    InterFlashLightConfig form{};
    ASSERT_TRUE(QXConfigDeviceAlarmInfo::getFlashlightConfig(form, block(), login()));
    form.enable = false;
    EXPECT_TRUE(QXConfigDeviceAlarmInfo::setFlashlightConfig(form, block(), login()));
    EXPECT_EQ(changedPaths("FlashLight"), (Paths{"/Enable"}));
}

TEST_F(AccessorsTest, CountsCapabilitiesAndRights)
{
    // No count can be -1, so a value still at -1 afterwards shows that the block was not called.
    int in = -1, out = -1;
    EXPECT_TRUE(QXConfigDeviceAlarmInfo::getAlarmInChannelNum([&](int n) { in = n; }, login()));
    EXPECT_TRUE(QXConfigDeviceAlarmInfo::getAlarmOutChannelNum([&](int n) { out = n; }, login()));
    EXPECT_EQ(in, 4);
    EXPECT_EQ(out, 2);
    m_rc.config.setAlarmStates(false, {});
    m_rc.config.setAlarmStates(true, {});
    in = out = -1;
    // With both state lists emptied, the two counts behave differently: the input count returns
    // false and never calls its block, while the output count returns true and reports 0.
    EXPECT_FALSE(QXConfigDeviceAlarmInfo::getAlarmInChannelNum([&](int n) { in = n; }, login()));
    EXPECT_EQ(in, -1);
    EXPECT_TRUE(QXConfigDeviceAlarmInfo::getAlarmOutChannelNum([&](int n) { out = n; }, login()));
    EXPECT_EQ(out, 0);

    // Kept as int rather than bool so that -1 can stand for a block that was not called; a false
    // answer then shows as 0.
    int flash = -1, pir = -1;
    EXPECT_TRUE(QXConfigDeviceAlarmInfo::getFlashlightAndPIRCaps(
        [&](bool f, bool p) {
            flash = f;
            pir = p;
        },
        login()));
    EXPECT_EQ(flash, 0);
    EXPECT_EQ(pir, 1);

    EXPECT_TRUE(QXConfigDeviceRecordInfo::checkRecordInfoAuthority(block(), login()));
    EXPECT_TRUE(QXConfigDeviceEventInfo::checkVideoBlindAndMotionDetechAuthority(block(), login()));
    // Has to stand before the encode check, which is refused and adds the one text expected below.
    EXPECT_TRUE(m_texts.empty());
    EXPECT_FALSE(QXConfigDeviceEncodeInfo::checkEncodeConfigAuthority(block(), login()));
    EXPECT_EQ(m_texts, (std::vector<std::string>{QXPubfun::DPLocalizedString("common_msg_no_permission")}));
}

// First tries three changes that must fail without touching the account, then one that succeeds,
// and then shows that only the new password logs in.
TEST_F(AccessorsTest, PasswordChangeAndTheNextLogin)
{
    // An unusual string, so that the search through the log below cannot hit it by chance.
    const std::string fresh = "n3w-Secret!";
    struct Case {
        const char* what;
        std::string user, old, next;
        const char* key;
    } cases[] = {
        {"wrong old password", "admin", "wrong-old", fresh, "common_msg_pwd_modify_pwd_error"},
        {"unknown user", "nobody", "admin", fresh, "common_msg_pwd_modify_faild"},
        {"128-byte password", "admin", "admin", std::string(128, 'p'), "common_msg_pwd_modify_faild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_texts.clear();
        EXPECT_FALSE(QXConfigDeviceUserInfo::modifyDevicePassword(c.user, c.old, c.next, login(), block()));
        // Each failure gives exactly one text. Only the wrong old password has its own; the
        // unknown user and the 128-byte password share the general one.
        EXPECT_EQ(m_texts, (std::vector<std::string>{QXPubfun::DPLocalizedString(c.key)}));
    }
    // Checked before the successful change, which raises the count to 1.
    EXPECT_EQ(m_rc.passwordChanges(), 0);
    EXPECT_EQ(m_dev->accountPassword(), "admin");

    m_texts.clear();
    ASSERT_TRUE(QXConfigDeviceUserInfo::modifyDevicePassword("admin", "admin", fresh, login(), block()));
    EXPECT_TRUE(m_texts.empty());
    EXPECT_EQ(m_rc.passwordChanges(), 1);
    // Covers the failed tries too: the new password was passed in two of them and "wrong-old" in
    // the first, and neither may appear in a log line.
    for (const std::string& line : log()) {
        EXPECT_EQ(line.find(fresh), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong-old"), std::string::npos) << line;
    }

    // A fresh login: the old password fails, the new one works.
    m_hold.release();
    // Ends the login made under the old password, so that the next request for a handle has to log
    // in again.
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    // m_device still carries "admin", which the device no longer accepts, so the handle is 0.
    EXPECT_EQ(QXRemoteConfigHelper::getDeviceHandle(*m_device).handle(), 0);
    m_device->m_szPassword = fresh;
    // The changed record is also stored, so that the database and the object agree on the password
    // before the next login.
    ASSERT_TRUE(db().modifyDevice(m_device));
    EXPECT_NE(QXRemoteConfigHelper::getDeviceHandle(*m_device).handle(), 0);
}

// Several codes share one text: three mean that the change is not allowed and two that the
// password is wrong. 0x80000001 and 0 get the general failure text.
TEST_F(AccessorsTest, UserErrorTexts)
{
    struct Case {
        uint32_t error;
        const char* key;
    } cases[] = {
        {0x80000019, "common_msg_pwd_modify_not_allowed"}, {0x8000017B, "common_msg_pwd_modify_not_allowed"},
        {0x80000190, "common_msg_pwd_modify_not_allowed"}, {0x80000064, "common_msg_pwd_modify_pwd_error"},
        {0x80000096, "common_msg_pwd_modify_pwd_error"},   {0x80000097, "common_msg_pwd_modify_dif_pwd"},
        {0x80000001, "common_msg_pwd_modify_faild"},       {0, "common_msg_pwd_modify_faild"},
    };
    // A failing code is printed in hexadecimal, so that it can be found in the table above.
    for (const Case& c : cases)
        EXPECT_EQ(QXConfigDeviceUserInfo::errorMessageFor(c.error), QXPubfun::DPLocalizedString(c.key)) << std::hex << c.error;
}

}  // namespace
}  // namespace talvo::app::test

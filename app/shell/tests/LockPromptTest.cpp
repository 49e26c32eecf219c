/*
 * Exercises the password prompt shown at launch and on return to the foreground. Each test begins
 * with launchLocked, which launches once to store the lock settings and again to meet the prompt.
 * From there the tests type into the alert and press its buttons, then compare the bProtectPop
 * flag with the number of prompts found in the screen dump, so that the app's state and what is
 * drawn are checked together.
 */
#include "app/shell/tests/ShellFixture.h"

#include "app/core/QXPushAlarmCenter.h"
#include "platform/ui/Alert.h"

namespace talvo::app::test {
namespace {

class LockPromptTest : public ShellTest {
protected:
    // A first launch that sets the lock (with this password, or none), then
    // the launch under test.
    void launchLocked(const std::optional<std::string>& password, fd::DeviceProfile device = fd::DeviceProfile())
    {
        launchPastSplash(device);
        settings().setBPswProtect(true);
        settings().setProtectPassword(password);
        // Saved before the relaunch, so that the second start finds the lock in the settings
        // files.
        settings().saveConfigFile();
        launch(device);
    }
    static int prompts() { return count("RC_account_enter_password"); }
    static int count(const std::string& text)
    {
        int n = 0;
        // The quotes make the whole text match, not a part of a longer one. Moving on by one keeps
        // find from returning the same hit for ever.
        for (size_t at = 0; (at = dumpText().find("\"" + text + "\"", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    static std::string dumpText() { return s_driver->screen(); }
    void SetUp() override { s_driver = &driver; }
    // The counting helpers are static and so can't use the fixture's driver member; SetUp points
    // this at the current test's driver.
    static inline platform::driver::Driver* s_driver = nullptr;

    std::string fieldText() const
    {
        auto* panel = platform::ui::AlertPanel::topPanel();
        auto* alert = dynamic_cast<platform::ui::AlertView*>(panel);
        // Covers no panel at all, a panel of another kind and an alert without a text field, since
        // a cast of null gives null.
        if (!alert || !alert->textFieldAtIndex(0)) return "<no field>";
        return alert->textFieldAtIndex(0)->text();
    }
};

TEST_F(LockPromptTest, PromptIsUpAtLaunchAndTheRightPasswordOpens)
{
    launchLocked("1234");
    expectGolden("lock-prompt.txt", driver.screen());
    EXPECT_TRUE(app().bProtectPop);
    run("type 1234");
    run("alert 0");
    EXPECT_FALSE(app().bProtectPop);
    EXPECT_EQ(prompts(), 0);
}

TEST_F(LockPromptTest, ForegroundAsksAgainButNeverStacksASecondPrompt)
{
    launchLocked("1234");
    run("background");
    run("foreground");
    // The prompt from the launch is still unanswered here, so coming to the foreground must leave
    // one, not two.
    EXPECT_EQ(prompts(), 1);
    run("type 1234");
    run("alert 0");
    run("background");
    run("foreground");
    EXPECT_EQ(prompts(), 1);
    EXPECT_TRUE(app().bProtectPop);
}

TEST_F(LockPromptTest, FieldTakesBelowThirtyTwoBytes)
{
    launchLocked("1234");
    run("type " + std::string(31, 'a'));
    EXPECT_EQ(fieldText(), std::string(31, 'a'));
    // The 32nd byte is refused and the text stays as it was. The limit counts UTF-8 bytes, not
    // characters, as the entries below show.
    run("type b");
    EXPECT_EQ(fieldText(), std::string(31, 'a'));
    run("type \\b");
    EXPECT_EQ(fieldText(), std::string(30, 'a'));
    run("type \\b");
    EXPECT_EQ(fieldText(), std::string(29, 'a'));
    run("type 漢");  // three bytes: 29 + 3 reaches 32
    EXPECT_EQ(fieldText(), std::string(29, 'a'));
    run("type é");  // two bytes: 31
    EXPECT_EQ(fieldText(), std::string(29, 'a') + "é");
}

struct WrongCase {
    const char* version;
    const char* golden;
};

class WrongPasswordTest : public LockPromptTest, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongPasswordTest, WrongPasswordAlertsThenPromptsAgain)
{
    fd::DeviceProfile device;
    device.systemVersion = GetParam().version;
    launchLocked("1234", device);
    run("type 9999");
    run("alert 0");
    expectGolden(GetParam().golden, driver.screen());
    EXPECT_TRUE(app().bProtectPop);
    EXPECT_EQ(count("login_psw_error"), 1);
    // Closes the error alert, after which the prompt must be back with the error text gone.
    run("alert 0");
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(count("login_psw_error"), 0);
    run("type 1234");
    run("alert 0");
    EXPECT_FALSE(app().bProtectPop);
}

INSTANTIATE_TEST_SUITE_P(Versions, WrongPasswordTest,
                         ::testing::Values(WrongCase{"9.3", "wrong-password-9.txt"},
                                           WrongCase{"7.0", "wrong-password-7.txt"}),
                         [](const ::testing::TestParamInfo<WrongCase>& info) {
                             // Test names can't hold a dot, so \"9.3\" becomes System9. Two
                             // versions with the same first digit would clash.
                             return std::string("System") + info.param.version[0];
                         });

TEST_F(LockPromptTest, WithoutAStoredPasswordOnlyAnEmptyEntryOpens)
{
    launchLocked(std::nullopt);
    // With no password stored, a non-empty entry still counts as wrong and keeps the lock up.
    run("type x");
    run("alert 0");
    EXPECT_TRUE(app().bProtectPop);
    run("alert 0");  // the wrong-password alert
    run("alert 0");  // an empty entry
    EXPECT_FALSE(app().bProtectPop);
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Drives the app-lock pages through the text commands of a driver and checks the screen, the first
 * responder and the stored settings. The fixture opens the lock page with a chosen lock state and
 * password; a table of journeys then covers the ways through its switch and its change row.
 * Further tests look closely at the password prompt, and a derived fixture goes on to the change
 * page, where it tests focus, trimming, length limits and the stored hash. Screen texts are
 * matched by their localization keys.
 */
#include "app/shell/tests/MoreFixture.h"

#include "app/shell/QXPasscodeViewController.h"
#include "app/shell/QXPasswordModifyViewController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace talvo::app::test {
namespace {

class AppLockTest : public MoreTest {
protected:
    // The lock page, with the lock and password set before (none: no
    // password stored).
    void openLockPage(bool locked, const std::optional<std::string>& password,
                      fd::DeviceProfile device = fd::DeviceProfile())
    {
        // The settings are written after More is opened and before the row is tapped, so the lock
        // page opens on the wanted state. An ASSERT in this helper leaves only the helper, not the
        // test that called it.
        openMore(device);
        settings().setBPswProtect(locked);
        settings().setProtectPassword(password);
        run("row 0/1");
        ASSERT_TRUE(topAs<QXPasscodeViewController>());
    }
    // Dereferences the top page without a check, so it needs the lock page on top.
    static QXPasscodeViewController& page() { return *topAs<QXPasscodeViewController>(); }
    // The switch is looked up by its tag on every call, so the answer follows the current screen.
    // A switch that is not found reads as off.
    bool switchOn() const
    {
        auto* toggle =
            dynamic_cast<ui::Switch*>(driver.find("#" + std::to_string(QXPasscodeViewController::kSwitchTag)));
        return toggle && toggle->isOn();
    }
    static bool prompting() { return count("RC_account_enter_password") > 0; }
    // Counts the texts on screen that equal the key. The quotes are part of the search, so a
    // longer text that merely contains the key does not count.
    static int count(const std::string& key)
    {
        std::string s = s_driver->screen();
        int n = 0;
        for (size_t at = 0; (at = s.find("\"" + key + "\"", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // The static helpers have no fixture object to reach the driver through, so the pointer is set
    // to the current test's driver before its body runs.
    void SetUp() override { s_driver = &driver; }
    static inline platform::driver::Driver* s_driver = nullptr;

    // The alert's buttons by title (the alert controller and the older
    // alert view alike).
    void answer(const std::string& title) { run("alert " + title); }
    // The text of the first responder, a field.
    static std::string fieldText()
    {
        // The marker text keeps a missing field apart from an empty one in a failure message.
        auto* field = dynamic_cast<ui::TextField*>(ui::Responder::firstResponder());
        return field ? field->text() : "<no field>";
    }
};

// Every way through the lock page, as one table of journeys: the state
// before, what the person does, and what is stored and shown after.
struct Journey {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // "9.3" leads to the alert controller and "7.0" to the older alert view, so the same steps can
    // be run against both.
    const char* version;                  // system version
    bool locked;                          // lock on before
    // No value means that no password was ever stored, which is not the same as a stored empty
    // one.
    std::optional<std::string> password;  // stored before
    std::vector<std::string> steps;       // driver commands
    bool lockedAfter;
    // What the switch shows, which can differ from the stored lock while a password is being asked
    // for. Like rowsAfter, it is checked only when the journey ends on the lock page.
    bool switchAfter;
    bool promptAfter;
    // One row while the lock is off; the row for changing the password makes it two while it is
    // on.
    int rowsAfter;
    const char* topAfter;  // "lock", "modify"
    std::optional<std::string> passwordAfter;
};

class LockJourneyTest : public AppLockTest, public ::testing::WithParamInterface<Journey> {};

TEST_P(LockJourneyTest, Journey)
{
    const Journey& j = GetParam();
    fd::DeviceProfile device;
    device.systemVersion = j.version;
    openLockPage(j.locked, j.password, device);
    EXPECT_EQ(switchOn(), j.locked);
    // Taken after the page is open, so only faults raised by the journey's own steps count.
    size_t faults = ui::faultCount();
    for (const auto& step : j.steps) run(step);
    EXPECT_EQ(ui::faultCount(), faults);  // no alert over an alert, no second cancel
    EXPECT_EQ(settings().bPswProtect(), j.lockedAfter);
    EXPECT_EQ(prompting(), j.promptAfter);
    if (std::string(j.topAfter) == "lock") {
        ASSERT_TRUE(topAs<QXPasscodeViewController>());
        EXPECT_EQ(switchOn(), j.switchAfter);
        EXPECT_EQ(page().mytable_->numberOfRowsInSection(0), j.rowsAfter);
        // Back on the lock page, no earlier tap on the change row may still be pending, or the
        // next right password could be taken for the wrong purpose.
        EXPECT_FALSE(page().bModifyPasswordRowClicked_);
    } else {
        EXPECT_TRUE(topAs<QXPasswordModifyViewController>());
    }
    // The password itself is untouched by the lock page.
    EXPECT_EQ(settings().protectPasswordStr().has_value(), j.passwordAfter.has_value());
    // The password is stored as a hash, so it is checked by offering the expected one and not by
    // comparing strings.
    if (j.passwordAfter) EXPECT_TRUE(settings().checkProtectPassword(*j.passwordAfter));
}

const std::string kSwitch = "tap #" + std::to_string(QXPasscodeViewController::kSwitchTag);

// A tap moves the switch at once, while the stored lock waits for the right password. That is why
// OffWithPasswordAsks ends with the lock off but the switch on, and OnWrongPasswordAlerts with the
// lock on but the switch off. In the journeys with a wrong and then a right entry, the first
// confirm sends 9999, the second closes the error and brings the prompt back, and the third sends
// 1234.
INSTANTIATE_TEST_SUITE_P(
    Edges, LockJourneyTest,
    ::testing::Values(
        // Lock off, no password: the change page at once; back leaves the switch off.
        Journey{"OffNoPasswordOpensTheChangePage",
                "9.3",
                false,
                std::nullopt,
                {kSwitch},
                false,
                false,
                false,
                1,
                "modify",
                std::nullopt},
        Journey{"OffNoPasswordBackLeavesTheSwitchOff",
                "9.3",
                false,
                std::nullopt,
                {kSwitch, "back"},
                false,
                false,
                false,
                1,
                "lock",
                std::nullopt},
        // Lock off, a password stored: asked for before switching on.
        Journey{"OffWithPasswordAsks", "9.3", false, "1234", {kSwitch}, false, true, true, 1, "lock", "1234"},
        Journey{"OffWithPasswordRightOneTurnsOn",
                "9.3",
                false,
                "1234",
                {kSwitch, "type 1234", "alert common_confirm"},
                true,
                true,
                false,
                2,
                "lock",
                "1234"},
        // Lock on: a wrong password alerts, then asks again; the right one turns it off.
        Journey{"OnWrongPasswordAlerts",
                "9.3",
                true,
                "1234",
                {kSwitch, "type 9999", "alert common_confirm"},
                true,
                false,
                false,
                2,
                "lock",
                "1234"},
        Journey{"OnWrongThenRightTurnsOff",
                "9.3",
                true,
                "1234",
                {kSwitch, "type 9999", "alert common_confirm", "alert common_confirm", "advance 0.5", "type 1234",
                 "alert common_confirm"},
                false,
                false,
                false,
                1,
                "lock",
                "1234"},
        Journey{"OnWrongThenRightTurnsOffOldAlerts",
                "7.0",
                true,
                "1234",
                {kSwitch, "type 9999", "alert common_confirm", "alert common_confirm", "advance 0.5", "type 1234",
                 "alert common_confirm"},
                false,
                false,
                false,
                1,
                "lock",
                "1234"},
        // Cancel restores the switch.
        Journey{"CancelRestoresTheSwitch",
                "9.3",
                true,
                "1234",
                {kSwitch, "alert common_cancel"},
                true,
                true,
                false,
                2,
                "lock",
                "1234"},
        Journey{"CancelRestoresTheSwitchOldAlerts",
                "7.0",
                true,
                "1234",
                {kSwitch, "alert common_cancel"},
                true,
                true,
                false,
                2,
                "lock",
                "1234"},
        // Row 1, the right password: the change page.
        Journey{"ChangeRowRightPassword",
                "9.3",
                true,
                "1234",
                {"row 0/1", "type 1234", "alert common_confirm"},
                true,
                true,
                false,
                2,
                "modify",
                "1234"},
        Journey{"ChangeRowCancelled",
                "9.3",
                true,
                "1234",
                {"row 0/1", "alert common_cancel"},
                true,
                true,
                false,
                2,
                "lock",
                "1234"},
        // A stored empty password is matched by an empty entry.
        Journey{"EmptyPasswordMatchesAnEmptyEntry",
                "9.3",
                true,
                "",
                {kSwitch, "alert common_confirm"},
                false,
                false,
                false,
                1,
                "lock",
                ""}),
    [](const ::testing::TestParamInfo<Journey>& info) { return std::string(info.param.name); });

// Checks that the error and the prompt take turns: the first confirm replaces the prompt with the
// error, the second replaces the error with a new prompt.
TEST_F(AppLockTest, WrongPasswordShowsTheErrorThenThePromptAgain)
{
    openLockPage(true, "1234");
    run(kSwitch);
    EXPECT_TRUE(prompting());
    run("type 9999");
    answer("common_confirm");
    EXPECT_EQ(count("login_psw_error"), 1);
    EXPECT_FALSE(prompting());
    answer("common_confirm");
    EXPECT_TRUE(prompting());
    EXPECT_EQ(count("login_psw_error"), 0);
}

TEST_F(AppLockTest, PromptFieldTakesThirtyOneBytesThenOnlyDeletion)
{
    // Both alert styles must apply the same limit; the trace names the system version in a
    // failure.
    for (const char* version : {"9.3", "7.0"}) {
        SCOPED_TRACE(version);
        fd::DeviceProfile device;
        device.systemVersion = version;
        openLockPage(true, "1234", device);
        // The same command opened the lock page from More; here it taps the lock page's second
        // row, which asks for the password.
        run("row 0/1");
        run("type " + std::string(31, 'a'));
        EXPECT_EQ(fieldText(), std::string(31, 'a'));
        // 31 + 1 reaches 32, so the letter is refused and the text stays as it was.
        run("type b");
        EXPECT_EQ(fieldText(), std::string(31, 'a'));
        // A deletion adds no bytes, so the full field accepts it: two of them take 31 down to 29.
        run("type \\b\\b");
        EXPECT_EQ(fieldText(), std::string(29, 'a'));
        run("type 漢");  // three bytes: 29 + 3 reaches 32
        EXPECT_EQ(fieldText(), std::string(29, 'a'));
        // Two bytes: 29 + 2 is 31, still below the limit, so this one goes in where the three-byte
        // character did not.
        run("type é");
        EXPECT_EQ(fieldText(), std::string(29, 'a') + "é");
    }
}

// Adds the change page, reached through the lock page, and a check of the stored password that
// does not rely on the app's own hashing.
class ChangePageTest : public AppLockTest {
protected:
    // The change page reached by switching the lock on with no password.
    void openChangePage()
    {
        openLockPage(false, std::nullopt);
        run(kSwitch);
        ASSERT_TRUE(topAs<QXPasswordModifyViewController>());
    }
    // Like page(), it needs the matching page on top.
    static QXPasswordModifyViewController& modify() { return *topAs<QXPasswordModifyViewController>(); }
    // The stored form checked from outside: pbkdf2_hmac over the salt.
    void expectStoredHashOf(const std::string& password) const
    {
        // Without Python the whole check is skipped and the test goes on.
        if (!hasPython()) return;
        std::string line = pythonSettings("configFile1");
        size_t at = line.find("pbkdf2-sha256$");
        ASSERT_NE(at, std::string::npos) << line;
        // The stored form runs from its prefix to the closing quote and has four parts separated
        // by "$": the scheme, the iteration count, the salt and the hash, the last two in base64.
        std::string stored = line.substr(at, line.find('"', at) - at);
        // The file and the settings in memory must hold the same form.
        EXPECT_EQ(stored, *settings().protectPasswordStr());
        // The hash matches the password, and the password is nowhere in the
        // file's decoded bytes.
        std::string script =
            "import base64,hashlib,sys\n"
            "_,n,s,h=sys.argv[1].split('$')\n"
            "d=hashlib.pbkdf2_hmac('sha256',sys.argv[2].encode(),base64.b64decode(s),int(n),len(base64.b64decode(h)))\n"
            "raw=base64.b64decode(open(sys.argv[3],'rb').read())\n"
            "clear=len(sys.argv[2])>0 and sys.argv[2].encode() in raw\n"
            "print('match' if d==base64.b64decode(h) else 'differ', 'clear' if clear else 'hidden')\n";
        std::string path = m_dir.file("check.py");
        ASSERT_TRUE(talvo::test::writeFile(path, script));
        // The single quotes keep the shell from expanding the "$" separators, so a password given
        // to this helper must not contain a single quote itself.
        auto r = talvo::test::runCommand(talvo::test::python3() + " '" + path + "' '" + stored + "' '" + password +
                                             "' '" + QXConfigration::configFilePath("configFile1") + "'",
                                         true);
        // An empty password counts as hidden by the length test in the script, since an empty byte
        // string is found in any data.
        EXPECT_EQ(r.output, "match hidden\n");
    }
};

// Follows the focus: Next on the first field moves to the second, and Done on the second closes
// the keyboard.
TEST_F(ChangePageTest, KeyboardOpensOnTheNewPasswordAndNextMovesToTheConfirmation)
{
    openChangePage();
    expectGolden("password-change.txt", driver.screen());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_EQ(ui::Responder::firstResponder(), modify().newPassword_.get());
    EXPECT_EQ(modify().newPassword_->returnKeyType(), ui::ReturnKeyType::Next);
    EXPECT_EQ(modify().confirmPassword_->returnKeyType(), ui::ReturnKeyType::Done);
    EXPECT_EQ(modify().newPassword_->tag(), 0);
    EXPECT_EQ(modify().confirmPassword_->tag(), 1);
    EXPECT_TRUE(modify().newPassword_->isSecureTextEntry());
    // The quotes let the command carry the outer spaces, which must be gone once Return ends the
    // editing.
    run("type \" ab1 \"");
    run("return");
    EXPECT_EQ(ui::Responder::firstResponder(), modify().confirmPassword_.get());
    EXPECT_EQ(modify().newPassword_->text(), "ab1");  // trimmed when editing ended
    run("type ab1");
    run("return");
    EXPECT_EQ(ui::Responder::firstResponder(), nullptr);
    EXPECT_FALSE(ui::Keyboard::isVisible());
}

// The entries differ only in their last letter, and neither the lock nor a password may be stored;
// both fields keep their text so that the user can correct it.
TEST_F(ChangePageTest, DifferentEntriesOnlyShowTheTip)
{
    openChangePage();
    run("type abcd");
    run("return");
    run("type abce");
    run("return");
    run("tap common_confirm");
    EXPECT_TRUE(onScreen("common_msg_pwd_modify_dif_pwd"));
    EXPECT_TRUE(topAs<QXPasswordModifyViewController>());
    EXPECT_FALSE(settings().bPswProtect());
    EXPECT_FALSE(settings().protectPasswordStr());
    EXPECT_EQ(modify().newPassword_->text(), "abcd");
    EXPECT_EQ(modify().confirmPassword_->text(), "abce");
    run("back");  // leaving stores nothing either
    EXPECT_FALSE(settings().bPswProtect());
    EXPECT_FALSE(settings().protectPasswordStr());
}

TEST_F(ChangePageTest, EqualEntriesStoreTheHashTurnTheLockOnAndClose)
{
    openChangePage();
    // The "ä" takes two bytes in UTF-8, so the hash matches Python's only if both sides hash the
    // same encoded bytes.
    run("type pässwort");
    run("return");
    run("type pässwort");
    run("return");
    run("tap common_confirm");
    EXPECT_TRUE(onScreen("common_msg_pwd_modify_success"));
    // The page has closed itself: the lock page is on top again, without a "back" command.
    EXPECT_TRUE(topAs<QXPasscodeViewController>());
    EXPECT_TRUE(settings().bPswProtect());
    EXPECT_TRUE(settings().checkProtectPassword("pässwort"));
    expectStoredHashOf("pässwort");
    EXPECT_EQ(page().mytable_->numberOfRowsInSection(0), 2);
}

// Two untouched fields are equal entries, so they are accepted like any other pair and a hash is
// stored.
TEST_F(ChangePageTest, BothEmptyLockWithTheEmptyPasswordAndTheLaunchPromptTakesAnEmptyEntry)
{
    openChangePage();
    run("tap common_confirm");
    EXPECT_TRUE(settings().bPswProtect());
    // Must hold before the next call, which dereferences the stored value.
    ASSERT_TRUE(settings().protectPasswordStr());
    expectStoredHashOf("");
    // A fresh launch with the lock on raises the prompt, and bProtectPop shows that it is waiting.
    launch();
    EXPECT_TRUE(app().bProtectPop);
    // Picks the button by index; 0 is the prompt's confirm button.
    run("alert 0");  // an empty entry
    EXPECT_FALSE(app().bProtectPop);
}

TEST_F(ChangePageTest, FieldsTakeBelowThirtyTwoBytes)
{
    openChangePage();
    run("type " + std::string(30, 'x') + "é");  // 32 bytes: the last one refused
    EXPECT_EQ(modify().newPassword_->text(), std::string(30, 'x'));
    // 30 + 1 is 31 and fits, so the refused "é" has not closed the field to a shorter character.
    run("type y");
    EXPECT_EQ(modify().newPassword_->text(), std::string(30, 'x') + "y");
    // 31 + 1 would be 32, so the size stays at 31; the deletion after it is still accepted and
    // leaves 30.
    run("type z");
    EXPECT_EQ(modify().newPassword_->text().size(), 31u);
    run("type \\b");
    EXPECT_EQ(modify().newPassword_->text().size(), 30u);
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Checks what a launch sets up: the demo device, the default favourites group, the pre-login list,
 * analytics and application settings such as the device token. Many tests launch, change stored
 * data or a setting, and launch again, because these steps depend on what the earlier run left
 * behind. Table contents are read with the sqlite3 shell, so the file itself is checked and not
 * the objects in memory. Tests that need the shell are skipped where it is not installed.
 */
#include <algorithm>

#include "app/core/QXDataBaseOperation.h"
#include "app/shell/tests/ShellFixture.h"
#include "p2p/namesolution/PreLogin.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Permissions.h"
#include "platform/media/Album.h"

namespace talvo::app::test {
namespace {

class LaunchTableTest : public ShellTest {
protected:
    // The database's answer in the sqlite3 shell (rows as "a|b|c").
    static std::string sqlite(const std::string& query)
    {
        // The query stands inside double quotes in a shell command, so it must not contain double
        // quotes, dollar signs or backquotes.
        auto r = talvo::test::runCommand("sqlite3 '" + QXDataBaseOperation::databaseFilePath() + "' \"" + query + "\"",
                                         true);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and the output is returned all the same.
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    static bool haveSqlite() { return talvo::test::runCommand("command -v sqlite3").status == 0; }

    // Type 3 is addressed by IP; other types get a serial made from the name, such as SNd0. The
    // device goes into the database, and the test launches again to have it loaded.
    static std::shared_ptr<QXDevice> storedDevice(const std::string& name, int ddnsType)
    {
        auto device = std::make_shared<QXDevice>();
        device->m_szDeviceName = name;
        device->m_szIP = ddnsType == 3 ? "127.0.0.1" : "SN" + name;
        device->m_ddnsType = ddnsType;
        EXPECT_TRUE(QXDataBaseOperation::shareInstance().addDevice(device));
        return device;
    }
};

TEST_F(LaunchTableTest, DemoDeviceIsAddedOnceAndSavedWithoutItsPassword)
{
    if (!haveSqlite()) GTEST_SKIP() << "no sqlite3 shell";
    launchPastSplash();
    EXPECT_TRUE(settings().bDemoAdded());
    launch();
    // Nothing follows the last bar, so the password column is empty although the loaded device has
    // its password.
    EXPECT_EQ(sqlite("SELECT NAME, IP, PORT, USER, PASSWORD FROM DEVICES"), "Demo|127.0.0.1|37777|guest|\n");
    ASSERT_EQ(settings().pDevicesArray_.size(), 1u);
    EXPECT_EQ(settings().pDevicesArray_[0]->m_szPassword, "vomar");  // from the secret store
}

TEST_F(LaunchTableTest, DefaultGroupIsMadeAgainAfterEveryGroupWasDeleted)
{
    if (!haveSqlite()) GTEST_SKIP() << "no sqlite3 shell";
    launchPastSplash();
    ASSERT_EQ(settings().pMultiChannelsArray_.size(), 1u);
    EXPECT_EQ(settings().pMultiChannelsArray_[0]->m_szName.str(), "default_favorite");
    EXPECT_TRUE(settings().bDefaultFavoriteAdded());
    launch();  // a group there: none added
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM MULTIFAVOR WHERE TYPE = 0"), "1\n");
    ASSERT_TRUE(QXDataBaseOperation::shareInstance().deleteMultiFavor(settings().pMultiChannelsArray_[0]));
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM MULTIFAVOR WHERE TYPE = 0"), "0\n");
    // The added flag was already set when the group was deleted, so the flag alone must not keep
    // the group from being made again.
    launch();
    ASSERT_EQ(settings().pMultiChannelsArray_.size(), 1u);
    EXPECT_EQ(sqlite("SELECT NAME FROM MULTIFAVOR WHERE TYPE = 0"), "default_favorite\n");
}

TEST_F(LaunchTableTest, FirstFiveOfSevenSerialDevicesGoToPreLogin)
{
    launchPastSplash();
    EXPECT_TRUE(Talvo::Mobile::PreLogin::listedDevices().empty());  // the demo device is addressed by IP
    // Entries 1 and 5 are of type 3 and do not count. That leaves d0, d2, d3, d4, d6, d7 and d8,
    // of which the first five are taken and d7 and d8 left out.
    const int kinds[] = {0, 3, 4, 0, 4, 3, 0, 4, 4};
    for (size_t i = 0; i < std::size(kinds); ++i) storedDevice("d" + std::to_string(i), kinds[i]);
    launch();
    std::vector<std::string> listed;
    // The list holds ids only, so each one is turned back into a name. The names keep the order of
    // the list, which the comparison therefore checks too.
    for (const auto& [id, held] : Talvo::Mobile::PreLogin::listedDevices())
        for (const auto& d : settings().pDevicesArray_)
            if (d->m_szUUID == id) listed.push_back(d->m_szDeviceName);
    EXPECT_EQ(listed, (std::vector<std::string>{"d0", "d2", "d3", "d4", "d6"}));
}

TEST_F(LaunchTableTest, NetworkDownAndUpTwiceStopsAndStartsPreLoginTwice)
{
    launchPastSplash();
    EXPECT_EQ(app().preLoginStarts(), 0);  // the launch itself starts nothing
    testing::internal::CaptureStderr();
    // Each round is one loss and one return of the network, so two rounds must give exactly two
    // stops and two starts. The console search only shows that each line came at least once.
    for (int i = 0; i < 2; ++i) {
        run("reachability off");
        run("reachability on");
    }
    // Console lines, one per change.
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("Notif Says Unreachable\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Notif Says Reachable\n"), std::string::npos) << console;
    EXPECT_EQ(app().preLoginStops(), 2);
    EXPECT_EQ(app().preLoginStarts(), 2);
}

// True when a start call with this application key was recorded.
bool started(const std::string& key)
{
    auto records = fd::Analytics::records();
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& r) { return r.call == "start" && r.args["appKey"].stringValue() == key; });
}

TEST_F(LaunchTableTest, AnalyticsStartsOnlyForMembersOfTheExperienceProgramme)
{
    launchPastSplash();
    EXPECT_TRUE(started("talvo-phone"));
    auto records = fd::Analytics::records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) {
        return r.call == "beginEvent" && r.args["name"].stringValue() == "MMMenuViewController";
    }));
    settings().setBJoinExperience(false);
    // The setter changes the value in memory; it has to be saved for the next launch to read it.
    settings().saveConfigFile();
    launch();
    EXPECT_FALSE(fd::Analytics::isStarted());
    run("tap image:door_mainmenu_camera_n");  // pages come and go
    // The launch left no records from the earlier run, and opening a page must not add an event
    // while analytics is off.
    EXPECT_TRUE(fd::Analytics::records().empty());
}

TEST_F(LaunchTableTest, LaunchStoresTheTokenKeepsTheScreenAwakeAndRegistersForAllTypes)
{
    launchPastSplash();
    EXPECT_EQ(settings().deviceToken(), fd::Application::deviceToken());
    EXPECT_TRUE(fd::Application::shared().isIdleTimerDisabled());
    // 7 is 1 + 2 + 4, the three type bits together.
    EXPECT_EQ(fd::Application::shared().enabledRemoteNotificationTypes(), 7u);
    EXPECT_TRUE(app().bOutApp());
    EXPECT_FALSE(app().m_bPushShow);
    // The album call without a picture only asks for the photos permission.
    EXPECT_EQ(fd::Permissions::requestCount(fd::Permission::Photos), 1);
    EXPECT_TRUE(platform::media::Outbox::records().empty());
}

}  // namespace
}  // namespace talvo::app::test

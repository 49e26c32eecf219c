#include <cstdlib>
#include <sstream>

#include "platform/driver/AppTest.h"
#include "platform/driver/Console.h"
#include "platform/driver/demo/DemoApp.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::driver::test {

namespace {

namespace fd = foundation;
using namespace ui;

// Compares with a file under tests/golden; with TALVO_UPDATE_GOLDEN=1 in
// the environment the file is written instead.
void expectGolden(const std::string& name, const std::string& actual)
{
    std::string path = talvo::test::sourceDir() + "/platform/driver/tests/golden/" + name;
    if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(fd::writeFileBytes(path, actual, false));
        return;
    }
    std::string expected = talvo::test::readFile(path);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

class DemoTest : public AppTest {
protected:
    void SetUp() override
    {
        demo::writeDemoBundle(bundlePath());
        startApp(demo::makeDemoApp());
    }
};

TEST_F(DemoTest, HomeScreenDumpsAsGolden)
{
    expectGolden("demo-home.txt", driver.screen());
    // Stable: a second dump is the same.
    EXPECT_EQ(driver.screen(), driver.screen());
}

TEST_F(DemoTest, SettingsPageTreeDumpsAsGolden)
{
    run("row 0/0");
    expectGolden("demo-settings-tree.txt", driver.tree());
}

TEST_F(DemoTest, ConsoleScriptDrivesTheDemo)
{
    std::istringstream script(
        "# open the settings, switch the lock, type a password\n"
        "tap key:demo_settings\n"
        "tap #20\n"
        "tap key:demo_password\n"
        "type \"secret\\b\\b\"\n"
        "screen\n"
        "return\n"
        "back\n"
        "# an alert with a text field\n"
        "row 0/1\n"
        "type Ann\n"
        "alert demo_ok\n"
        "# a sheet: the copy button is 1\n"
        "row 0/2\n"
        "alert 1\n"
        "wait text \"demo_sheet 1\" timeout 1\n"
        "# the help page and its link\n"
        "row 0/3\n"
        "link \"More help\"\n"
        "screen\n"
        "back\n"
        "back\n"
        "tap nothing-here\n"
        "screen\n");
    std::ostringstream out;
    int failures = runConsole(script, out, driver);
    EXPECT_EQ(failures, 1);  // the tap on nothing
    expectGolden("demo-console.txt", out.str());
}

TEST_F(DemoTest, TargetsByTextKeyImageTagsAndPoints)
{
    std::string error;
    View* cell = driver.find("demo_alert", &error);
    ASSERT_NE(cell, nullptr) << error;
    EXPECT_TRUE(cell->isKindOf<TableViewCell>());
    EXPECT_EQ(driver.find("key:demo_alert"), cell);
    EXPECT_EQ(driver.find("#7")->tag(), 7);
    EXPECT_EQ(driver.find("\"demo_alert\"[0]"), cell);
    EXPECT_EQ(driver.find("demo_alert[1]", &error), nullptr);
    EXPECT_NE(error.find("no match 1"), std::string::npos);
    EXPECT_EQ(driver.find("image:nothing", &error), nullptr);
    EXPECT_NE(error.find("nothing on the screen"), std::string::npos);
    View* atPoint = driver.find("@160,130");
    ASSERT_NE(atPoint, nullptr);
    EXPECT_TRUE(atPoint->isDescendantOfView(cell));
    EXPECT_EQ(driver.find("#3/#x", &error), nullptr);
    EXPECT_NE(error.find("bad tag path"), std::string::npos);
    auto p = driver.pointOf("160,130");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Point{160, 130}));
}

TEST_F(DemoTest, CommandLinesSplitWithQuotesAndEscapes)
{
    EXPECT_EQ(splitCommand("tap \"two words\" times 2"), (std::vector<std::string>{"tap", "two words", "times", "2"}));
    EXPECT_EQ(splitCommand("type a\\bc"), (std::vector<std::string>{"type", "a\bc"}));
    EXPECT_EQ(splitCommand("type \"\""), (std::vector<std::string>{"type", ""}));
    EXPECT_FALSE(driver.execute("fly away").ok);
    EXPECT_FALSE(driver.execute("type x").ok);  // no keyboard
    EXPECT_FALSE(driver.execute("alert 0").ok);  // no alert
}

// An app that records what the system tells it.
class Recording : public fd::ApplicationDelegate {
public:
    std::vector<std::string> log;
    std::shared_ptr<Window> window;
    std::shared_ptr<Label> label;
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        auto vc = std::make_shared<ViewController>();
        window->setRootViewController(vc);
        label = std::make_shared<Label>(Rect(10, 100, 300, 20));
        vc->view().addSubview(label);
        // The text shows 2 s after launch.
        fd::dispatchAfterMain(2.0, [this] { label->setText("ready"); });
        fd::NotificationCenter::defaultCenter().addObserver(fd::kReachabilityChangedNotification, fd::Value(),
                                                            [this](const fd::Notification&) { log.push_back("reachability"); });
        monitor = fd::Reachability::forInternetConnection();
        monitor->startNotifier();
        return true;
    }
    void willResignActive(fd::Application&) override { log.push_back("resign"); }
    void didEnterBackground(fd::Application&) override { log.push_back("background"); }
    void willEnterForeground(fd::Application&) override { log.push_back("foreground"); }
    void didBecomeActive(fd::Application&) override { log.push_back("active"); }
    void didReceiveMemoryWarning(fd::Application&) override { log.push_back("memory"); }
    void didReceiveRemoteNotification(fd::Application&, const fd::Value& payload) override
    {
        log.push_back("push " + payload["alarmInfo"]["DevID"].stringValue());
    }
    std::shared_ptr<fd::Reachability> monitor;
};

TEST_F(AppTest, SystemEventsWaitsAndPushes)
{
    auto app = std::make_shared<Recording>();
    startApp(app);
    app->log.clear();
    Outcome early = driver.wait("text", "ready", 1);
    EXPECT_FALSE(early.ok);
    EXPECT_NE(early.text.find("did not show"), std::string::npos);
    run("wait text ready timeout 2");
    run("background");
    run("foreground");
    run("memory-warning");
    run("reachability off");
    std::string payload = m_dir.file("push.json");
    ASSERT_TRUE(fd::writeFileBytes(payload, std::string(R"({"aps":{"alert":"x"},"alarmInfo":{"DevID":"ABC123","channel":1,"type":"VideoMotion"}})"), false));
    run("push " + payload);
    EXPECT_EQ(app->log, (std::vector<std::string>{"resign", "background", "foreground", "active", "memory", "reachability",
                                                  "push ABC123"}));
    EXPECT_FALSE(driver.execute("push " + m_dir.file("missing.json")).ok);
    EXPECT_FALSE(driver.execute("reachability maybe").ok);
}

TEST_F(AppTest, RotationFromTheConsole)
{
    class Turning : public fd::ApplicationDelegate {
    public:
        std::shared_ptr<Window> window;
        bool didFinishLaunching(fd::Application&, const fd::Value&) override
        {
            class Any : public ViewController {
                unsigned supportedInterfaceOrientations() const override { return kOrientationMaskAll; }
            };
            window = std::make_shared<Window>();
            window->makeKeyAndVisible();
            window->setRootViewController(std::make_shared<Any>());
            return true;
        }
    };
    startApp(std::make_shared<Turning>());
    Outcome o = driver.execute("rotate landscape-right");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.text, "interface landscape-right");
    EXPECT_NE(driver.screen().find("window level=0 [key] (0,0 568x320)"), std::string::npos);
    EXPECT_FALSE(driver.execute("rotate sideways").ok);
}

}  // namespace

}  // namespace talvo::platform::driver::test

/*
 * Drives the demo app and two small apps of its own through the driver, by console scripts, single
 * commands and direct lookups. Results are checked against golden dumps, against the exact words
 * of error messages and against a log of the callbacks the app received. DemoTest installs the
 * demo bundle and starts the demo before each of its tests; the tests on the plain fixture start
 * their own app first. Most waits run on the platform clock, and one test lets real time pass.
 */
#include <cstdlib>
#include <sstream>

#include "tools/testsupport/AppTest.h"
#include "platform/driver/Console.h"
#include "platform/driver/demo/DemoApp.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/SecretStore.h"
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
    // Only the exact value 1 switches to writing; with anything else set, the comparison still
    // takes place.
    if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(fd::writeFileBytes(path, actual, false));
        return;
    }
    std::string expected = talvo::test::readFile(path);
    // An empty file is treated like a missing one, so a golden file must never be empty.
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

// The bundle is written before the app starts, because the home screen already looks up its texts
// while it loads.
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
    // Row 0/0 pushes the settings page. The tree form also covers the folded parts of the
    // controls, which the screen form leaves out.
    run("row 0/0");
    expectGolden("demo-settings-tree.txt", driver.tree());
}

TEST_F(DemoTest, ConsoleScriptDrivesTheDemo)
{
    // One session through the settings, alert, sheet and help rows, where each step starts from
    // the screen the last one left. The doubled backslashes put \b into the script, which the
    // command splitter turns into backspace characters. Following the link adds a page to the web
    // history, hence two backs at the end of the help part.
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
    // Exactly one, so every other command has to succeed, the wait for the sheet's result
    // included.
    EXPECT_EQ(failures, 1);  // the tap on nothing
    expectGolden("demo-console.txt", out.str());
}

TEST_F(DemoTest, ConsoleTakesRelativeFileNamesInItsFolderAndDumpsAfterEachCommand)
{
    // The rule, case by case: a relative name after a file command gets the folder in front and is
    // quoted, an absolute one is only quoted, and a quote inside a name stays escaped. The word
    // none, commands that take no file and a command without its argument come back unchanged.
    struct Case {
        const char* line;
        const char* resolved;
    } cases[] = {
        {"picture shot.png", "picture \"/out/shot.png\""},
        {"picture /abs/shot.png", "picture \"/abs/shot.png\""},
        {"frames cells", "frames \"/out/cells\""},
        {"push \"my alarm.json\"", "push \"/out/my alarm.json\""},
        {"camera a.png /b.png", "camera \"/out/a.png\" \"/b.png\""},
        {"camera none", "camera none"},
        {"picture a\\\"b.png", "picture \"/out/a\\\"b.png\""},
        {"tap shot.png", "tap shot.png"},
        {"picture", "picture"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveFileNames(c.line, "/out"), c.resolved) << c.line;
    // Without a folder the line is passed through as it is, without even quotes added.
    EXPECT_EQ(resolveFileNames("picture shot.png", ""), "picture shot.png");
    // The resolved line splits back into the same words.
    EXPECT_EQ(splitCommand(resolveFileNames("picture a\\\"b.png", "/out")),
              (std::vector<std::string>{"picture", "/out/a\"b.png"}));

    talvo::test::TempDir folder("console");
    ConsoleOptions options;
    options.fileFolder = folder.path();
    // Asks for a dump after each command. The screen command already prints one, so it must not be
    // followed by a second.
    options.dumpAfterEach = true;
    std::istringstream script("picture shot.png\nscreen\nquit\nscreen\n");
    std::ostringstream out;
    EXPECT_EQ(runConsole(script, out, driver, options), 0);
    EXPECT_TRUE(fd::FileManager::defaultManager().fileExists(folder.file("shot.png")));
    // Taken after the script has run. It can be compared with the output because neither picture
    // nor screen changes what the app shows.
    const std::string dump = driver.screen();
    // One dump after the picture, the one of "screen" itself, nothing after "quit".
    EXPECT_EQ(out.str().find("> screen\n" + dump), out.str().find("> screen"));
    size_t count = 0;
    // Searching on from at + 1 finds every place where the dump occurs. The expected two are the
    // one after picture and the one printed by screen; a third would mean that the commands went
    // on after quit.
    for (size_t at = out.str().find(dump); at != std::string::npos; at = out.str().find(dump, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << out.str();
}

// Covers the ways to name a target: plain text, key, tag, a quoted text with an index, image name,
// and a point. A failed lookup returns null and puts the reason in error.
TEST_F(DemoTest, TargetsByTextKeyImageTagsAndPoints)
{
    std::string error;
    // The text sits in the cell's label, but the lookup answers with the cell.
    View* cell = driver.find("demo_alert", &error);
    ASSERT_NE(cell, nullptr) << error;
    EXPECT_TRUE(cell->isKindOf<TableViewCell>());
    EXPECT_EQ(driver.find("key:demo_alert"), cell);
    EXPECT_EQ(driver.find("#7")->tag(), 7);
    EXPECT_EQ(driver.find("\"demo_alert\"[0]"), cell);
    // Only one element matches, so index 0 is the cell and index 1 fails with a message about the
    // index, not about the text.
    EXPECT_EQ(driver.find("demo_alert[1]", &error), nullptr);
    EXPECT_NE(error.find("no match 1"), std::string::npos);
    EXPECT_EQ(driver.find("image:nothing", &error), nullptr);
    EXPECT_NE(error.find("nothing on the screen"), std::string::npos);
    // Row 1 covers y 44 to 88 in the table. The point at y 130 falls into it because window
    // coordinates also count the bars above the list.
    View* atPoint = driver.find("@160,130");
    ASSERT_NE(atPoint, nullptr);
    // A point finds the view that lies there, which may be a part inside the cell, so the test
    // asks for a descendant and not for the cell itself.
    EXPECT_TRUE(atPoint->isDescendantOfView(cell));
    // A tag that is not a number is reported as a malformed path, not as a target that could not
    // be found.
    EXPECT_EQ(driver.find("#3/#x", &error), nullptr);
    EXPECT_NE(error.find("bad tag path"), std::string::npos);
    auto p = driver.pointOf("160,130");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Point{160, 130}));
}

TEST_F(DemoTest, CommandLinesSplitWithQuotesAndEscapes)
{
    // Quotes keep words together, \b becomes a single backspace character, and an empty pair of
    // quotes still counts as a word.
    EXPECT_EQ(splitCommand("tap \"two words\" times 2"), (std::vector<std::string>{"tap", "two words", "times", "2"}));
    EXPECT_EQ(splitCommand("type a\\bc"), (std::vector<std::string>{"type", "a\bc"}));
    EXPECT_EQ(splitCommand("type \"\""), (std::vector<std::string>{"type", ""}));
    EXPECT_FALSE(driver.execute("fly away").ok);
    EXPECT_FALSE(driver.execute("type x").ok);  // no keyboard
    EXPECT_FALSE(driver.execute("alert 0").ok);  // no alert
}

// Words a command cannot use are refused with the command's usage, before
// anything happens; "help" lists every command.
TEST_F(DemoTest, CommandsRefuseWordsTheyCannotUse)
{
    // Each line is paired with a part of the message it must produce. Besides malformed numbers
    // the cases cover missing arguments, values below a command's minimum and an unknown command.
    // The word inf is refused too, although common number parsers accept it.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"advance abc", "'abc' is not a number (usage: advance SECONDS)"},
        {"advance -1", "advance: -1 is below 0"},
        {"advance", "usage: advance SECONDS"},
        {"advance inf", "'inf' is not a number"},
        {"longpress Settings soon", "'soon' is not a number"},
        {"pan Settings 10 x", "'x' is not a number"},
        {"tap Settings times 0", "tap: 0 is below 1"},
        {"wait text Settings timeout never", "'never' is not a number"},
        {"wait-for Settings", "usage: wait-for TEXT SECONDS"},
        {"wait-for Settings soon", "'soon' is not a number"},
        {"sleep -2", "sleep: -2 is below 0"},
        {"fly away", "unknown command fly (help lists the commands)"},
    };
    // Taken before the loop and compared after it, which shows that none of the refused commands
    // touched the screen.
    const std::string before = driver.screen();
    for (const auto& c : cases) {
        Outcome o = driver.execute(c.line);
        EXPECT_FALSE(o.ok) << c.line;
        EXPECT_NE(o.text.find(c.says), std::string::npos) << c.line << " said: " << o.text;
    }
    EXPECT_EQ(driver.screen(), before);
    EXPECT_TRUE(driver.execute("advance 0.5").ok);
    // Moves may go left and up.
    EXPECT_EQ(driver.execute("pan @160,130 -5 5").text.find("not a number"), std::string::npos);

    Outcome help = driver.execute("help");
    ASSERT_TRUE(help.ok);
    for (const char* command : {"tap TARGET", "advance SECONDS", "wait text|image", "outbox", "picture FILE", "quit"})
        EXPECT_NE(help.text.find(command), std::string::npos) << command;
    std::istringstream script("help\n");
    std::ostringstream out;
    EXPECT_EQ(runConsole(script, out, driver), 0);
    // The console echoes the command after "> " and prints the result from the next line on.
    EXPECT_NE(out.str().find("> help\ncommands:\n  tap TARGET"), std::string::npos) << out.str();
}

// An app that records what the system tells it.
class Recording : public fd::ApplicationDelegate {
public:
    // Callbacks in the order they arrived. Launching may add entries of its own, so a test that
    // compares the whole log clears it after startApp.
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
        // Reachability reaches the log through a notification, unlike the other events, which come
        // as delegate calls.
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
        // Logs the device id from inside the payload, which shows that the JSON file arrived as a
        // nested value.
        log.push_back("push " + payload["alarmInfo"]["DevID"].stringValue());
    }
    // A member, so that the monitor started during launch is still held when a test switches the
    // network off.
    std::shared_ptr<fd::Reachability> monitor;
};

TEST_F(AppTest, SystemEventsWaitsAndPushes)
{
    auto app = std::make_shared<Recording>();
    startApp(app);
    app->log.clear();
    // The label changes 2 s after launch, so a wait of 1 s runs out. The failed wait has used up
    // its second, and the next one, with a limit of 2 s, passes the 2 s mark.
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
    // The order matters: going to the background gives resign before background, and coming back
    // gives foreground before active.
    EXPECT_EQ(app->log, (std::vector<std::string>{"resign", "background", "foreground", "active", "memory", "reachability",
                                                  "push ABC123"}));
    // A missing file and an unknown word must come back as failures and not be ignored.
    EXPECT_FALSE(driver.execute("push " + m_dir.file("missing.json")).ok);
    EXPECT_FALSE(driver.execute("reachability maybe").ok);
}

// The real-time waits: the platform clock keeps pace, so the app's own
// timer (2 s after launch) runs while a script waits; a wait that runs out
// fails, names its command, and counts as the console's failure.
TEST_F(AppTest, RealTimeWaitsKeepThePlatformClockAlong)
{
    startApp(std::make_shared<Recording>());
    // Read from the platform clock, not the system's, since the test is about how far the waits
    // move it.
    const fd::Date start = fd::now();
    run("sleep 0.2");
    EXPECT_GE(fd::now().since1970 - start.since1970, 0.2);
    // The first wait ends well before the label's 2 s and fails. The 60 is only an upper bound:
    // the second wait returns soon after the label changes, so the test takes seconds, not a
    // minute.
    std::istringstream script("wait-for absent 0.3\nwait-for ready 60\nscreen\n");
    std::ostringstream out;
    // The failed wait counts once, and the script goes on to the next line.
    EXPECT_EQ(runConsole(script, out, driver), 1);
    EXPECT_NE(out.str().find("error: wait-for \"absent\" 0.3: the screen did not show it within 0.3 s"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\"ready\" shows after"), std::string::npos) << out.str();
    EXPECT_GE(fd::now().since1970 - start.since1970, 2.0);
}

TEST_F(AppTest, SecretsListsAccountsNeverValues)
{
    startApp(std::make_shared<Recording>());
    EXPECT_EQ(driver.execute("secrets").text, "(empty)");
    // The device entry is stored first but expected second, so the listing does not follow the
    // order of storing. The expected text holds service and account names only, without the two
    // stored values.
    ASSERT_TRUE(fd::SecretStore::set("device", "7", "vomar"));
    ASSERT_TRUE(fd::SecretStore::set("app", "ddnsPassword", "hidden"));
    Outcome o = driver.execute("secrets");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.text, "app ddnsPassword\ndevice 7");
}

TEST_F(AppTest, RotationFromTheConsole)
{
    // A minimal app whose only page allows every orientation, so that the rotation is not held
    // back by what the page supports.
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
    // The upright window of 320x568 has its sides swapped, so the layout really turned and not
    // just the reported orientation.
    EXPECT_NE(driver.screen().find("window level=0 [key] (0,0 568x320)"), std::string::npos);
    EXPECT_FALSE(driver.execute("rotate sideways").ok);
}

}  // namespace

}  // namespace talvo::platform::driver::test

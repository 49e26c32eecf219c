/*
 * Tests the option page alone on a navigation stack, without launching the whole app. The test,
 * the page and the delegate share one index array: the page changes it in place and passes that
 * same array to the delegate. With single choice the report comes at each tap, with multiple
 * choice when the page is left, and the tests check the recorded reports, the shared array and the
 * drawn ticks against each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/tests/AppCoreFixture.h"
#include "app/shell/QXOptionViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/ui/Navigation.h"

namespace talvo::app::test {
namespace {

class Reports : public OptionViewControllerDelegate {
public:
    void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) override
    {
        EXPECT_EQ(&indexes, controller.selectIndexes().get());  // the caller's own array
        // Stored as a copy, because the array stays in use and later taps change its contents.
        reports.push_back(indexes);
    }
    std::vector<std::vector<long>> reports;
};

class OptionViewTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    }

    // The page on a navigation stack in a key window, options "opt0".."opt5".
    void show(bool multi, std::vector<long> ticked)
    {
        // The fixture keeps its own reference, so a test can read the page's changes directly
        // through indexes.
        indexes = std::make_shared<std::vector<long>>(std::move(ticked));
        page = QXOptionViewController::initWithStyle(ui::TableViewStyle::Plain);
        page->setOptions({"opt0", "opt1", "opt2", "opt3", "opt4", "opt5"});
        page->setSelectIndexes(indexes);
        page->setBMultiSelect(multi);
        page->setDelegate(&reports);
        page->setOptionControllerTitle("remote_stream_type:main");
        // A page underneath gives the option page something to go back to, which the multiple
        // choice report depends on.
        auto first = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(first);
        styleNavigationBar(*navigation);
        m_window = std::make_shared<ui::Window>();
        m_window->makeKeyAndVisible();
        m_window->setRootViewController(navigation);
        navigation->pushViewController(page, false);
        // Lets the push and the layout finish before a test reads the screen.
        settle();
    }
    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        // A failed ASSERT leaves this helper but not the test that called it; the message names
        // the command that failed.
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }
    static std::string screen() { return platform::driver::dumpScreen(); }
    static bool ticked(const std::string& text)
    {
        std::string s = screen();
        size_t at = s.find("\"" + text + "\"");
        if (at == std::string::npos) return false;
        // The search ends at the line break, so a tick on a following row isn't credited to this
        // one. A text that isn't on screen counts as not ticked.
        size_t end = s.find('\n', at);
        return s.substr(at, end - at).find("accessory=checkmark") != std::string::npos;
    }

    // The page is given this object's address as its delegate. Members are destroyed in reverse
    // order, so being declared before the page lets it outlast the fixture's reference to the
    // page.
    Reports reports;
    std::shared_ptr<std::vector<long>> indexes;
    std::shared_ptr<QXOptionViewController> page;
    std::shared_ptr<ui::NavigationController> navigation;
    platform::driver::Driver driver;
};

TEST_F(OptionViewTest, SingleChoiceReportsTheTappedRowAtOnce)
{
    show(false, {2});
    EXPECT_EQ(page->title(), "remote_stream_type");
    EXPECT_TRUE(ticked("opt2")) << screen();
    ASSERT_TRUE(page->m_nCursel());
    EXPECT_EQ(page->m_nCursel()->row, 2);

    // The tap replaces the earlier choice: {2} becomes {4}, not {2, 4}.
    run("tap opt4");
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0], std::vector<long>({4}));
    EXPECT_FALSE(ticked("opt2"));
    EXPECT_TRUE(ticked("opt4"));
    EXPECT_EQ(page->m_nCursel()->row, 4);

    run("tap opt4");  // the same row again stays chosen
    ASSERT_EQ(reports.reports.size(), 2u);
    EXPECT_EQ(reports.reports[1], std::vector<long>({4}));
    EXPECT_EQ(*indexes, std::vector<long>({4}));
    EXPECT_TRUE(ticked("opt4"));
    EXPECT_EQ(navigation->viewControllers().back(), page);  // the page does not close itself
}

TEST_F(OptionViewTest, MultipleChoiceReportsSortedWhenGoingBack)
{
    // Starts unsorted on purpose: adding 0 and taking out 3 leaves 1 and 0, which must be reported
    // as {0, 1}. The shared array ends up sorted too.
    show(true, {3, 1});
    EXPECT_TRUE(ticked("opt1"));
    EXPECT_TRUE(ticked("opt3"));
    run("tap opt0");
    run("tap opt3");
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_FALSE(ticked("opt3"));
    run("tap image:common_nav_back_n");
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0], std::vector<long>({0, 1}));
    EXPECT_EQ(*indexes, std::vector<long>({0, 1}));

    const char* update = std::getenv("TALVO_UPDATE_GOLDEN");
    std::string path = talvo::test::sourceDir() + "/app/shell/tests/golden/OptionMulti.txt";
    // With the variable set to 1 the golden file is rewritten from the current screen and nothing
    // is compared; with another value or none it is the reference.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(talvo::test::writeFile(path, screen()));
    } else {
        EXPECT_EQ(screen(), talvo::test::readFile(path));
    }
}

TEST_F(OptionViewTest, TitleAndRotation)
{
    show(false, {});
    struct Case {
        const char* text;
        const char* title;
    };
    // The title is the text before the first colon: later colons don't matter, a text without one
    // is kept whole, and a leading colon gives an empty title.
    for (const Case& c : {Case{"label:value:more", "label"}, Case{"whole", "whole"}, Case{":x", ""}}) {
        page->setOptionControllerTitle(c.text);
        EXPECT_EQ(page->title(), c.title) << c.text;
    }
    EXPECT_FALSE(page->shouldAutorotate());
    EXPECT_EQ(page->supportedInterfaceOrientations(), unsigned(ui::kOrientationMaskPortrait));
    // The per-orientation question accepts upside down although the mask above names portrait
    // alone, so the two answers are checked separately.
    EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    // A tap without a delegate reports to nobody and still ticks.
    page->setDelegate(nullptr);
    run("tap opt5");
    EXPECT_EQ(*indexes, std::vector<long>({5}));
    EXPECT_TRUE(reports.reports.empty());
}

}  // namespace
}  // namespace talvo::app::test

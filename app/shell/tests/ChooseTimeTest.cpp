/*
 * Runs the time chooser in a real window and checks that turning its wheel writes into the
 * caller's own time object and is reported through a delegate. The fixture builds the page, puts
 * its view on the screen and prepares a time of 10:20:45, but leaves setDate to the tests, so that
 * a button or a latest time can be set first. Reports collect in one string that is compared
 * whole, so their order and number are checked as well as their content.
 */
#include <gtest/gtest.h>

#include "app/core/tests/AppCoreFixture.h"
#include "app/shell/QXChooseTimeViewController_Phone.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/foundation/DateFormat.h"

namespace talvo::app::test {
namespace {

// Each callback appends one entry with a trailing space. The button entry also records the time as
// it stands during the call, which shows that the value was already changed when the report went
// out.
class TimeCalls : public ChooseTimeViewControllerDelegate_Phone {
public:
    void ChooseTimeBackgroundTap() override { calls += "background "; }
    void didChooseTime() override { calls += "chosen "; }
    void button_didChooseTimeFinished(ui::Button& button, Talvo::Mobile::TimeInfo& time) override
    {
        calls += "button(" + button.titleForState(ui::kControlStateNormal) + "," + std::to_string(time.hour) + ":" +
                 std::to_string(time.minute) + ":" + std::to_string(time.second) + ") ";
    }
    std::string calls;
};

class ChooseTimeTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        showWindow();
        page = std::make_shared<QXChooseTimeViewController_Phone>();
        page->setDelegate(&calls);
        time = std::make_shared<Talvo::Mobile::TimeInfo>();
        time->year = 2026;
        time->month = 12;
        time->day = 13;
        time->hour = 10;
        time->minute = 20;
        time->second = 45;
        m_screen->view().addSubview(page->sharedView());
        settle();
    }
    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }
    TimeCalls calls;
    std::shared_ptr<QXChooseTimeViewController_Phone> page;
    std::shared_ptr<Talvo::Mobile::TimeInfo> time;
    platform::driver::Driver driver;
};

TEST_F(ChooseTimeTest, TheWheelEditsTheCallersValueInPlace)
{
    auto button = std::make_shared<ui::Button>();
    button->setTitle("start", ui::kControlStateNormal);
    page->setButtonLabel(button);
    page->setDate(time);
    EXPECT_EQ(page->starttime(), time);  // the value itself
    EXPECT_EQ(page->nSecond(), 45u);
    // The wheel gets 10:20:00, while the 45 seconds are kept apart in nSecond and come back when a
    // new time is written.
    fd::DateComponents shown = fd::Calendar::components(page->startDate()->date());
    EXPECT_EQ(shown.hour, 10);
    EXPECT_EQ(shown.minute, 20);
    EXPECT_EQ(shown.second, 0);

    page->startDate()->spin(1, 2);  // a person turns the hours two rows
    settle();
    EXPECT_EQ(time->hour, 12);
    EXPECT_EQ(time->minute, 20);
    EXPECT_EQ(time->second, 45);  // the seconds the chooser was given
    EXPECT_EQ(time->day, 13);
    EXPECT_EQ(calls.calls, "button(start,12:20:45) chosen ");

    run("tap 160,100");  // outside the wheel
    EXPECT_EQ(calls.calls, "button(start,12:20:45) chosen background ");
}

TEST_F(ChooseTimeTest, LimitsAndNoValue)
{
    page->didValueChange();  // nothing without a value
    EXPECT_EQ(calls.calls, "");
    // A copy, so that lowering the limit leaves the edited value alone. Three rows on from 10:20
    // would be 13:20, later than 11:00, so both hour and minute are taken from the limit.
    Talvo::Mobile::TimeInfo latest = *time;
    latest.hour = 11;
    latest.minute = 0;
    page->setMaxData(latest);
    page->setDate(time);
    page->startDate()->spin(1, 3);  // past the latest: kept at 11:00
    settle();
    EXPECT_EQ(time->hour, 11);
    EXPECT_EQ(time->minute, 0);
    EXPECT_EQ(calls.calls, "chosen ");  // no button: only the plain report
    EXPECT_FALSE(page->shouldAutorotate());
    EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    // Unloading drops the wheel, and a value change after that must return without a report, so
    // the log stays as it was.
    page->viewDidUnload();
    EXPECT_FALSE(page->startDate());
    page->didValueChange();
    EXPECT_EQ(calls.calls, "chosen ");
}

}  // namespace
}  // namespace talvo::app::test

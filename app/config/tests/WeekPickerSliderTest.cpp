/*
 * Drives the week picker and the range slider page through taps and checks what each reports to
 * its delegate. The fixture builds a picker over seven day rows, with an optional row for all days
 * in front, and recording delegates keep the reports. Selections are set before the page is shown;
 * taps then change them, and the save or back button ends the page. The slider cases reuse one
 * page, so its limits are set anew before each push.
 */
#include <gtest/gtest.h>

#include "app/config/RemoteConfigView/QXRangViewController.h"
#include "app/config/RemoteConfigView/QXWeekViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "platform/ui/Controls.h"

namespace talvo::app::test {
namespace {

// Records the picker's reports. The flags steer the picker through its own questions: multiple
// allows several rows, and numbers says whether day numbers are wanted; with it off the picker
// reports texts.
class Picks : public QXWeekDelegate {
public:
    bool multiple = false;
    bool numbers = true;
    bool weekControllerDidSupportWeeksMultiplySelection(QXWeekViewController&) override { return multiple; }
    bool implementsDidSelectWeekIndex() const override { return true; }
    void weekController_didSelectWeekIndex(QXWeekViewController&, std::size_t row) override { index.push_back(row); }
    bool implementsDidWeeksSaved() const override { return numbers; }
    void weekController_didWeeksSaved(QXWeekViewController&, const std::vector<std::size_t>& d) override { days = d; }
    bool implementsDidSelectWeekFinished() const override { return true; }
    void weekController_didSelectWeekFinished(QXWeekViewController&, const std::vector<std::string>& t) override
    {
        texts = t;
    }
    std::vector<std::size_t> index;
    std::vector<std::size_t> days;
    std::vector<std::string> texts;
};

class WeekPickerTest : public ConfigPagesTest {
protected:
    const std::vector<std::string> week{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    // With the all row in front each day moves down by one: Monday is row 1 without it and row 2
    // with it.
    std::shared_ptr<QXWeekViewController> picker(bool all)
    {
        auto p = std::make_shared<QXWeekViewController>();
        p->setDelegate(&picks);
        std::vector<std::string> rows;
        if (all) rows.push_back("whole_all");
        rows.insert(rows.end(), week.begin(), week.end());
        p->addDataSource(rows);
        return p;
    }
    // Finds the first quoted match in the screen dump and looks for the checkmark on that line
    // alone, so a tick on a neighbouring row does not count. A text that is not on the screen also
    // answers false.
    bool ticked(const std::string& text) const
    {
        std::string s = screen();
        size_t at = s.find("\"" + text + "\"");
        if (at == std::string::npos) return false;
        size_t from = s.rfind('\n', at);
        from = from == std::string::npos ? 0 : from;
        // On a last line without a newline find gives npos; the count is then huge and substr
        // stops at the end of the text.
        return s.substr(from, s.find('\n', at) - from).find("accessory=checkmark") != std::string::npos;
    }
    Picks picks;
};

TEST_F(WeekPickerTest, SingleChoiceReportsTheRowAndReturns)
{
    auto p = picker(false);
    p->setSelectionByIndex(1);
    showOnStack(p);
    EXPECT_TRUE(ticked("mon"));
    EXPECT_FALSE(onScreen("image:common_nav_save_n"));
    run("tap wed");
    EXPECT_EQ(picks.index, std::vector<std::size_t>{3});
    EXPECT_NE(top(), p);
}

TEST_F(WeekPickerTest, TheAllRowAndTheFixedRow)
{
    picks.multiple = true;
    auto p = picker(true);
    p->setSelectionByIndex(2);  // Monday, fixed
    p->setUnchangeableIndex(2);
    p->setAllSelectionIndex(0);
    showOnStack(p);
    EXPECT_TRUE(ticked("mon"));
    run("tap whole_all");
    for (const auto& d : week) EXPECT_TRUE(ticked(d)) << d;
    EXPECT_TRUE(ticked("whole_all"));
    run("tap whole_all");
    // Taking everything back still leaves Monday, the fixed row.
    for (const auto& d : week) EXPECT_EQ(ticked(d), d == "mon") << d;
    EXPECT_FALSE(ticked("whole_all"));
    run("tap mon");  // the fixed row does not change
    EXPECT_TRUE(ticked("mon"));
    // Every day one by one ticks the all row; unticking one unticks it.
    for (const auto& d : week)
        if (d != "mon") run("tap " + d);
    EXPECT_TRUE(ticked("whole_all"));
    run("tap thu");
    EXPECT_FALSE(ticked("whole_all"));
    EXPECT_FALSE(ticked("thu"));
    run("tap image:common_nav_save_n");
    // These are day numbers, not rows: Thursday is row 5 here but day 4, the one missing, so the
    // all row's shift is taken out.
    EXPECT_EQ(picks.days, (std::vector<std::size_t>{0, 1, 2, 3, 5, 6}));
    EXPECT_NE(top(), p);
}

TEST_F(WeekPickerTest, SelectionByObjectAndTheTextReport)
{
    picks.multiple = true;
    picks.numbers = false;
    auto p = picker(true);
    p->setAllSelectionIndex(0);
    p->setSelectionByObject("");
    EXPECT_TRUE(p->selectedData.empty());
    p->setSelectionByObject("mon, fri");
    showOnStack(p);
    EXPECT_TRUE(ticked("mon"));
    EXPECT_TRUE(ticked("fri"));
    EXPECT_FALSE(ticked("tue"));
    run("tap tue");
    run("tap image:common_nav_save_n");
    // The text is split at the comma alone, so " fri" keeps its space in the report although it
    // matched the row fri. The order is that of selection, with the tapped tue last.
    EXPECT_EQ(picks.texts, (std::vector<std::string>{"mon", " fri", "tue"}));
}

// Naming every day before the rows exist ticks the all row too, once the
// rows are there: one tap on it then clears the days.
TEST_F(WeekPickerTest, SelectionByObjectOfEveryDayTicksTheAllRow)
{
    picks.multiple = true;
    auto p = picker(true);
    p->setAllSelectionIndex(0);
    p->setSelectionByObject("sun,mon,tue,wed,thu,fri,sat");
    showOnStack(p);
    for (const std::string& day : week) EXPECT_TRUE(ticked(day)) << day;
    EXPECT_TRUE(ticked("whole_all"));
    run("tap whole_all");
    for (const std::string& day : week) EXPECT_FALSE(ticked(day)) << day;
}

TEST_F(WeekPickerTest, TheBackButtonReportsNothing)
{
    picks.multiple = true;
    auto p = picker(true);
    showOnStack(p);
    run("tap sun");
    run("tap image:common_nav_back_n");
    EXPECT_TRUE(picks.days.empty());
    EXPECT_TRUE(picks.texts.empty());
    EXPECT_NE(top(), p);
}

class Values : public QXRangViewControllerDelegate {
public:
    void QXRangViewController_BackwithValue(QXRangViewController&, int value) override { got.push_back(value); }
    std::vector<int> got;
};

using SliderTest = ConfigPagesTest;

TEST_F(SliderTest, RoundingAndClampingAtBothEnds)
{
    struct Case {
        int min, max, current;
        double slide;  // < 0: the slider is not touched
        int shown;
    };
    // 20.5 rounds up to 21 and 20.49 down to 20; a slide to 0 or 99 on a range of 5 to 30 ends at
    // 5 or 30.
    const Case cases[] = {
        {0, 10, 5, -1, 5},  {0, 10, -3, -1, 0},   {0, 10, 14, -1, 10}, {1, 100, 50, 20.5, 21},
        {1, 100, 50, 20.49, 20}, {5, 30, 10, 0, 5}, {5, 30, 10, 99, 30},
    };
    Values values;
    auto page = std::make_shared<QXRangViewController>();
    page->setDelegate(&values);
    showOnStack(std::make_shared<ui::ViewController>());
    for (const Case& c : cases) {
        // In the callers' order: the maximum, the minimum, the current value.
        page->setNMaxVaulue(c.max);
        page->setNMinValue(c.min);
        page->setNCurValue(c.current);
        EXPECT_EQ(page->nMinValue, c.min);
        EXPECT_EQ(page->nMaxVaulue, c.max);
        // The setters do not clamp: 14 stays 14 against a maximum of 10, and the limits apply to
        // the shown and reported value.
        EXPECT_EQ(page->nCurValue, c.current);
        navigation->pushViewController(page, false);
        settleAll();
        ASSERT_TRUE(page->rangSlider());
        if (c.slide >= 0) {
            page->rangSlider()->setValue(c.slide);
            page->sliderChange(*page->rangSlider());
            EXPECT_EQ(page->nCurValue, c.shown);
        }
        EXPECT_TRUE(onScreen(std::to_string(c.shown))) << c.current << screen();
        run("tap image:common_nav_back_n");
        ASSERT_FALSE(values.got.empty());
        EXPECT_EQ(values.got.back(), c.shown) << c.min << " " << c.max << " " << c.current << " " << c.slide;
    }
    // Each back tap reports once, also when the slider was not touched.
    EXPECT_EQ(values.got.size(), std::size(cases));
}

}  // namespace
}  // namespace talvo::app::test

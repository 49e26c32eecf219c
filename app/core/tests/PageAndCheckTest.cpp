/*
 * Sets up page dots and a check box by direct calls, then compares their geometry, images and
 * callbacks with fixed expectations. Touches go through the driver as text commands. Before a tap,
 * both tests show the window, add the control to the screen's view and settle, in that order.
 */
#include <gtest/gtest.h>

#include "app/core/BECheckBox.h"
#include "app/core/QXPageControl.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"

namespace talvo::app::test {
namespace {

class PageAndCheckTest : public AppCoreTest {
protected:
    std::shared_ptr<QXPageControl> dots(long pages, long current)
    {
        auto control = std::make_shared<QXPageControl>(ui::Rect(0, 0, 200, 20));
        control->setNumberOfPages(pages);
        control->setCurrentPage(current);
        control->setM_nDotWidth(10);
        control->setM_nSpace(6);
        control->setM_nDotHeightNormal(6);
        control->setM_nDotheightHightlighted(10);
        return control;
    }
    // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }
    platform::driver::Driver driver;
};

TEST_F(PageAndCheckTest, DotsCentredWithTheCurrentOneRaised)
{
    auto control = dots(3, 1);
    control->setImagePageStateNormal(ui::Image::imageNamed("cameralist_body_check_n"));
    control->setImagePageStateHightlighted(ui::Image::imageNamed("cameralist_body_check_h"));
    ASSERT_EQ(control->subviews().size(), 3u);
    // Dots 10 wide with a space of 6 lie 16 apart, and the middle one of three sits at half the
    // width: 100 - 16 = 84 and 100 + 16 = 116.
    const double xs[] = {84, 100, 116};
    for (size_t i = 0; i < 3; ++i) {
        auto* dot = dynamic_cast<ui::ImageView*>(control->subviews()[i].get());
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->center().x, xs[i]);
        EXPECT_EQ(dot->center().y, i == 1 ? 8 : 10);  // raised by (10 - 6) / 2
        EXPECT_EQ(dot->frame().size, (ui::Size{10, 10}));
        EXPECT_EQ(dot->image()->name(), i == 1 ? "cameralist_body_check_h" : "cameralist_body_check_n");
    }

    auto single = dots(1, 0);
    single->setImagePageStateNormal(ui::Image::imageNamed("cameralist_body_check_n"));
    ASSERT_EQ(single->subviews().size(), 1u);
    EXPECT_EQ(single->subviews()[0]->center().x, 100);

    // With no images set, even an explicit update adds no subviews.
    auto bare = dots(3, 0);
    bare->updateDots();
    EXPECT_TRUE(bare->subviews().empty());

    // A tap on the right half turns the page and the dots follow.
    showWindow();
    control->setFrame(ui::Rect(60, 300, 200, 20));
    control->setTag(31);
    m_screen->view().addSubview(control);
    settle();
    // The control starts at x 60, so this point is 180 of 200 across; the page goes from 1 to 2.
    run("tap 240,310");
    EXPECT_EQ(control->currentPage(), 2);
    auto* last = dynamic_cast<ui::ImageView*>(control->subviews()[2].get());
    EXPECT_EQ(last->image()->name(), "cameralist_body_check_h");
    EXPECT_EQ(last->center().y, 8);
}

TEST_F(PageAndCheckTest, CheckBoxCallsItsTargetOnTapsOnly)
{
    showWindow();
    auto box = BECheckBox::initWithFrame(ui::Rect(20, 200, 120, 30));
    auto target = std::make_shared<std::vector<bool>>();
    // The callback holds the list weakly, so it does not keep its own target alive.
    std::weak_ptr<std::vector<bool>> seen = target;
    box->setTarget_fun(target, [seen](BECheckBox& b) {
        if (auto states = seen.lock()) states->push_back(b.isChecked());
    });
    m_screen->view().addSubview(box);
    settle();
    EXPECT_FALSE(box->isChecked());
    // Both taps find the box by its picture, so the second works only if the first has swapped the
    // unchecked image for the checked one.
    run("tap image:cameralist_body_check_n");
    run("tap image:cameralist_body_check_h");
    EXPECT_EQ(*target, (std::vector<bool>{true, false}));
    box->setIsChecked(true);
    EXPECT_EQ(target->size(), 2u);
    EXPECT_NE(platform::driver::dumpScreen().find("image=cameralist_body_check_h"), std::string::npos);
    box->setTarget_fun(nullptr, nullptr);
}

}  // namespace
}  // namespace talvo::app::test

// The cell tool bar: its layout, the window text, flashing and steady marks,
// index errors, and the flash timers of a bar that leaves its window or goes.
#include <gtest/gtest.h>

#include "components/video/tests/VideoTestSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace videotest {
namespace {

class VideoToolbarTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            putImage("n" + std::to_string(i), 8, 8, 0xff00ff00);
            putImage("f" + std::to_string(i), 8, 8, 0xffff0000);
        }
        makeGrid(4, 2);
        auto resource = playWin->getResource();
        for (int i = 0; i < 3; ++i) resource->setToolbarBtnImage(i, "n" + std::to_string(i), "f" + std::to_string(i));
        page->refreshAllCellWindow();
    }
    CellWindowBar& bar(int slot = 1) { return *cell(slot).getToolBar(); }
    std::string picture(int button, int slot = 1)
    {
        auto image = bar(slot).buttonView(button)->image();
        return image ? image->name() : "-";
    }
};

TEST_F(VideoToolbarTest, ButtonsSitAtTheRightEndAndTheLabelKeepsItsWidth)
{
    auto resource = playWin->getResource();
    resource->setBtnWidth(20);
    resource->setBtnWithMargin(4, 2);
    bar().setCellWindowBarFrame(ui::Rect(0, 100, 200, 21));
    EXPECT_EQ(bar().frame(), ui::Rect(0, 100, 200, 21));
    EXPECT_EQ(bar().label()->frame(), ui::Rect(6, 0, 122, 21));
    EXPECT_EQ(bar().buttonView(0)->frame(), ui::Rect(132, 0, 20, 21));
    EXPECT_EQ(bar().buttonView(1)->frame(), ui::Rect(154, 0, 20, 21));
    EXPECT_EQ(bar().buttonView(2)->frame(), ui::Rect(176, 0, 20, 21));
    // Margin and gap move the buttons, never the label.
    resource->setBtnWithMargin(10, 8);
    bar().setCellWindowBarFrame(ui::Rect(0, 100, 200, 21));
    EXPECT_EQ(bar().label()->frame().width(), 122);
    EXPECT_EQ(bar().buttonView(2)->frame().x(), 170);
}

// The name in a window as narrow as one of 16 on a phone (80 points, three
// 10-point marks): a short name shows whole in a smaller font, a longer one
// is cut with an ellipsis after a whole character.
TEST_F(VideoToolbarTest, ANarrowWindowsNameShrinksThenIsCutAfterAWholeCharacter)
{
    auto resource = playWin->getResource();
    resource->setToolbarTextFont(ui::Font::fontWithName("Arial", 10));
    resource->setBtnWidth(10);
    resource->setBtnWithMargin(5, 5);
    bar().reflashToolbarImage();
    bar().setCellWindowBarFrame(ui::Rect(0, 0, 80, 16));
    struct Case {
        std::string name;
        bool whole;
        size_t kept;  // characters at least before the ellipsis
    };
    std::string twoByte;
    for (int i = 0; i < 12; ++i) twoByte += "\xc3\xa9";  // é
    for (const Case& c : {Case{"Cam-01", true, 6}, Case{"Demo-Channel1", false, 4}, Case{twoByte, false, 2}}) {
        bar().setToolbarText(c.name);
        const auto lines = bar().label()->displayedLines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const std::string& shown = lines[0];
        if (c.whole) {
            EXPECT_EQ(shown, c.name);
            EXPECT_LT(bar().label()->effectiveFont().pointSize(), 10);
            continue;
        }
        const std::string ellipsis = "\xe2\x80\xa6";
        ASSERT_GT(shown.size(), ellipsis.size()) << c.name;
        ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
        const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
        EXPECT_TRUE(c.name.starts_with(kept)) << shown;
        // The smaller font keeps more than the full size would ("De" of
        // "Demo-Channel1"), and the cut falls between characters.
        EXPECT_GE(ui::utf8CharacterCount(kept), c.kept) << shown;
        const unsigned char next = static_cast<unsigned char>(c.name[kept.size()]);
        EXPECT_NE(next & 0xC0, 0x80) << shown;
    }
}

TEST_F(VideoToolbarTest, TheWindowsTextComesFromThePageModel)
{
    ASSERT_EQ(setToolbarText(1, "Gate", h()), 1);
    bar(1).reflashToolbarText();
    EXPECT_EQ(bar(1).label()->text(), "Gate");
    // A window without stored text, and an empty slot, show an empty label.
    bar(0).setToolbarText("old");
    bar(0).reflashToolbarText();
    EXPECT_EQ(bar(0).label()->text(), "");
    bar(3).setToolbarText("old");
    bar(3).reflashToolbarText();
    EXPECT_EQ(bar(3).label()->text(), "");
    bar(1).clearToolbarText();
    EXPECT_EQ(bar(1).label()->text(), "");
}

TEST_F(VideoToolbarTest, AFlashStoppedAfterThreeTicksEndsOnTheNormalPicture)
{
    EXPECT_EQ(picture(1), "n1");
    ASSERT_TRUE(bar().startShining(1, 1));
    EXPECT_TRUE(bar().isFlashing(1));
    std::vector<std::string> seen;
    settle();  // the first tick is at once
    seen.push_back(picture(1));
    advance(0.5);
    seen.push_back(picture(1));
    advance(0.5);
    seen.push_back(picture(1));
    EXPECT_EQ(seen, (std::vector<std::string>{"f1", "n1", "f1"}));
    // A steady stop leaves the timer running.
    ASSERT_TRUE(bar().stopShining(1, 0));
    EXPECT_EQ(picture(1), "n1");
    advance(0.5);
    EXPECT_EQ(picture(1), "f1");
    ASSERT_TRUE(bar().stopShining(1, 1));
    EXPECT_EQ(picture(1), "n1");
    EXPECT_TRUE(bar().isButtonNormal(1));
    advance(2);
    EXPECT_EQ(picture(1), "n1");
    // The other buttons never moved.
    EXPECT_EQ(picture(0), "n0");
    EXPECT_EQ(picture(2), "n2");
}

TEST_F(VideoToolbarTest, SteadyMarksAndIndexErrors)
{
    ASSERT_TRUE(bar().startShining(2, 0));
    EXPECT_EQ(picture(2), "f2");
    advance(1);
    EXPECT_EQ(picture(2), "f2");
    ASSERT_TRUE(bar().stopShining(2, 0));
    EXPECT_EQ(picture(2), "n2");
    // A reset returns the pictures to normal.
    ASSERT_TRUE(bar().startShining(0, 3));
    bar().resetToolbarImage();
    EXPECT_EQ(picture(0), "n0");

    EXPECT_FALSE(bar().startShining(3, 1));
    EXPECT_FALSE(bar().stopShining(-1, 1));
    EXPECT_FALSE(bar().isFlashing(3));
    std::string printed = talvo::test::captureStdout([&] {
        bar().setToolbarImageVisible(5, true);
        bar().setToolbarImageVisible(-1, false);
    });
    EXPECT_EQ(printed, "[error] setToolbarImageVisible invalid btn index\n");
    bar().setToolbarImageVisible(1, false);
    EXPECT_TRUE(bar().buttonView(1)->isHidden());
    // A key's picture on a button.
    playWin->getResource()->setToolbarImage("mark", "f0");
    bar().showToolbarImage(2, "mark");
    EXPECT_EQ(picture(2), "f0");
    bar().showToolbarImage(4, "mark");
    // No name leaves the view as it was.
    bar().showToolbarImage(2, "unknown");
    EXPECT_EQ(picture(2), "f0");
}

TEST_F(VideoToolbarTest, ADiscardedCellsTimersStop)
{
    settle();
    const size_t before = fd::MainLoop::pendingItems();
    auto extra = std::make_shared<CellWindow>();
    extra->initWithFrame(ui::Rect(0, 0, 100, 80), playWin.get(), page.get(), playWin->getResource(), 40);
    EXPECT_EQ(fd::MainLoop::pendingItems(), before + 3) << "three parked flash timers";
    page->addSubview(extra);
    extra->setCellWinowFrame(ui::Rect(0, 0, 100, 80));
    ASSERT_TRUE(extra->startToolbarBtnFlash(0, 1));
    settle();
    EXPECT_EQ(extra->getToolBar()->buttonView(0)->image()->name(), "f0");

    // Out of the window: no timer is left on the run loop and nothing ticks.
    extra->removeFromSuperview();
    EXPECT_EQ(fd::MainLoop::pendingItems(), before);
    advance(2);
    EXPECT_EQ(extra->getToolBar()->buttonView(0)->image()->name(), "f0");
    // Back in a window it flashes again.
    page->addSubview(extra);
    EXPECT_EQ(fd::MainLoop::pendingItems(), before + 3);
    settle();
    EXPECT_EQ(extra->getToolBar()->buttonView(0)->image()->name(), "n0");
    advance(0.5);
    EXPECT_EQ(extra->getToolBar()->buttonView(0)->image()->name(), "f0");

    // Discarded while flashing in its window: its timers go with it.
    std::weak_ptr<CellWindow> gone = extra;
    extra->removeFromSuperview();
    extra.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(fd::MainLoop::pendingItems(), before);
    advance(2);
    EXPECT_EQ(fd::MainLoop::pendingItems(), before);
}

TEST_F(VideoToolbarTest, FocusColoursAndPattern)
{
    auto resource = playWin->getResource();
    bar().hideFocus();
    EXPECT_EQ(bar().backgroundColor(), ui::Color(1, 1, 0, 1));
    // No focus colour and no pattern: the focus clears the background.
    bar().showFocus();
    EXPECT_TRUE(bar().backgroundColor().isClear());
    resource->setFocusImage("", "f1");
    bar().showFocus();
    ASSERT_TRUE(bar().backgroundColor().patternImage());
    EXPECT_EQ(bar().backgroundColor().patternImage()->name(), "f1");
    resource->setToolbarBGColor(ui::Color::whiteColor(), ui::Color::blueColor());
    bar().showFocus();
    EXPECT_EQ(bar().backgroundColor(), ui::Color::blueColor());
    bar().notifyConfigChange();
    EXPECT_EQ(bar().backgroundColor(), ui::Color::whiteColor());
}

}  // namespace
}  // namespace videotest

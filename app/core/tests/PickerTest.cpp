/*
 * Tests a picker of up to three wheels and the sheet that slides it into a window. The fixture
 * owns one recording delegate that serves both, so a test reads back what was reported and in
 * which order. Sheet tests build on the picker fixture: they show the window, let shownSheet()
 * wrap and show a picker, then step the clock or send taps. Tests that depend on the system
 * version restart the platform with a device profile before they build any view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/core/QXPickerView.h"
#include "app/core/QXPickerViewSheet.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/ui/Font.h"

namespace talvo::app::test {
namespace {

// The text of a row equals its index, so a label showing "3" proves that row 3 was read.
std::shared_ptr<std::vector<std::string>> digits()
{
    auto rows = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 10; ++i) rows->push_back(std::to_string(i));
    return rows;
}

// Compares with a file under app/core/tests/golden; TALVO_UPDATE_GOLDEN=1
// writes it instead.
void expectGolden(const std::string& name, const std::string& actual)
{
    std::string path = talvo::test::sourceDir() + "/app/core/tests/golden/" + name;
    // Another value, such as "0", still compares. A writing run returns before the comparison, so
    // it proves nothing about the text itself.
    if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(talvo::test::writeFile(path, actual));
        return;
    }
    EXPECT_EQ(actual, talvo::test::readFile(path)) << "golden file " << path;
}

// Records what the picker and the sheet report. The sheet's calls are joined into one string, so a
// single comparison checks both their number and their order.
class Answers : public QXPickerViewDelegate, public QXPickerViewSheetDelegate {
public:
    void onSelectResponse_withView(const std::map<std::string, std::string>& answer, QXPickerView&) override
    {
        answers.push_back(answer);
    }
    std::optional<double> pickerViewComponentTwoFontOfSize(QXPickerView&) override { return 18; }
    bool onSheetDidDone() override
    {
        // A refused done leaves no trace in the string. The sheet then asks OnMultiSheetDidDone,
        // and "multi-done " appears alone.
        calls += answerDone ? "done " : "";
        return answerDone;
    }
    bool OnMultiSheetDidDone(ui::View&) override
    {
        calls += "multi-done ";
        return true;
    }
    bool onSheetDidCancel() override
    {
        calls += "cancel ";
        return true;
    }
    std::vector<std::map<std::string, std::string>> answers;
    std::string calls;
    bool answerDone = true;
};

class PickerTest : public AppCoreTest {
protected:
    std::shared_ptr<QXPickerView> ptzPicker()
    {
        // The delegate is handed over as the bare address of a fixture member, so the picker must
        // not report after the fixture has gone.
        auto picker = QXPickerView::initWithColumn(3);
        picker->dataSourceOne = digits();
        picker->dataSourceTwo = digits();
        picker->dataSourceThree = digits();
        picker->setBackDelegate(&answers);
        return picker;
    }
    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }
    Answers answers;
    platform::driver::Driver driver;
};

TEST_F(PickerTest, ColumnsWidthsAndSelection)
{
    // A request for five columns ends up as three components. The default widths fit 300 points
    // shared out: 100 each for three columns, 150 for two, and 0 for none.
    auto five = QXPickerView::initWithColumn(5);
    EXPECT_EQ(five->numberOfComponents(), 3);
    EXPECT_TRUE(five->showsSelectionIndicator());
    EXPECT_EQ(five->pickerView_numberOfRowsInComponent(*five, 0), 0);  // no array yet
    EXPECT_EQ(five->pickerView_widthForComponent(*five, 1), 100);
    // The object asked decides the width, not the picker passed as argument: the argument has
    // three components, yet the answer is that of a two-column picker.
    EXPECT_EQ(QXPickerView::initWithColumn(2)->pickerView_widthForComponent(*five, 0), 150);
    EXPECT_EQ(QXPickerView::initWithColumn(0)->pickerView_widthForComponent(*five, 0), 0);
    EXPECT_EQ(five->pickerView_rowHeightForComponent(*five, 0), 50);

    auto picker = ptzPicker();
    picker->columnWidthOne = picker->columnWidthTwo = picker->columnWidthThree = 70;
    EXPECT_EQ(picker->pickerView_widthForComponent(*picker, 2), 70);
    EXPECT_EQ(picker->pickerView_widthForComponent(*picker, 7), 100);  // another column: the default
    // The three wheels are components 0 to 2; a component beyond them has no rows instead of
    // failing.
    EXPECT_EQ(picker->pickerView_numberOfRowsInComponent(*picker, 3), 0);

    showWindow();
    picker->setFrame(ui::Rect(0, 300, 320, 216));
    m_screen->view().addSubview(picker);
    settle();
    // spin() takes the component first and then the row, while selectRow() below takes the row
    // first and then the component.
    picker->spin(2, 7);  // a person turns the third wheel seven rows
    settle();
    ASSERT_EQ(answers.answers.size(), 1u);
    EXPECT_EQ(answers.answers[0], (std::map<std::string, std::string>{{"row", "7"}, {"component", "2"}}));
    EXPECT_EQ(picker->currentrow, 7);
    EXPECT_EQ(picker->currentcolumn, 2);

    picker->selectRow(4, 1, false);  // from code: recorded, nobody told
    EXPECT_EQ(picker->currentrow, 4);
    EXPECT_EQ(picker->currentcolumn, 1);
    EXPECT_EQ(answers.answers.size(), 1u);
}

TEST_F(PickerTest, RowLabelsTakeTheDelegatesFontAndTheVersionsColour)
{
    struct Case {
        const char* version;
        ui::Color colour;
    };
    for (const Case& c : {Case{"9.3", ui::Color::whiteColor()}, Case{"6.1", ui::Color::blackColor()}}) {
        // The platform starts with this round's version before the picker exists, so the label
        // colour is chosen under that version.
        fd::DeviceProfile device;
        device.systemVersion = c.version;
        start(device);
        auto picker = ptzPicker();
        auto one = std::dynamic_pointer_cast<ui::Label>(
            picker->pickerView_viewForRow_forComponent_reusingView(*picker, 3, 0, nullptr));
        ASSERT_TRUE(one);
        EXPECT_EQ(one->text(), "3");
        EXPECT_EQ(one->font().pointSize(), 25);
        EXPECT_EQ(one->frame(), ui::Rect(0, 0, 70, 30));
        EXPECT_EQ(one->textColor(), c.colour) << c.version;
        // The label passed in comes back changed, so the checks on the first label have to stand
        // before this call: afterwards both pointers show the second column's font.
        auto two = std::dynamic_pointer_cast<ui::Label>(
            picker->pickerView_viewForRow_forComponent_reusingView(*picker, 3, 1, one));
        EXPECT_EQ(two, one);  // reused
        EXPECT_EQ(two->font().pointSize(), 18);
        // A column without data still gets a label, with empty text and the default size of 25.
        auto other = std::dynamic_pointer_cast<ui::Label>(
            picker->pickerView_viewForRow_forComponent_reusingView(*picker, 3, 5, nullptr));
        EXPECT_EQ(other->text(), "");
        EXPECT_EQ(other->font().pointSize(), 25);
    }
}

class SheetTest : public PickerTest {
protected:
    // Builds the sheet in the order the tests rely on: the picker gets its frame, is wrapped, the
    // delegate is set, the sheet is shown, and then the portrait orientation is given. It returns
    // while the slide is still running, so a test that needs the sheet at rest must advance the
    // clock first.
    std::shared_ptr<QXPickerViewSheet> shownSheet()
    {
        auto picker = ptzPicker();
        picker->setFrame(ui::Rect(10, 0, 230, 76));
        auto sheet = QXPickerViewSheet::initWithContentView(picker, ui::Rect(0, 0, 320, 76));
        sheet->setSheetDelegate(&answers);
        sheet->show();
        sheet->setOrtation(static_cast<int64_t>(ui::InterfaceOrientation::Portrait));
        return sheet;
    }
};

TEST_F(SheetTest, SlidesUpToItsPlaceAndClosesThroughTheDelegate)
{
    showWindow();
    auto sheet = shownSheet();
    // The sheet is 76 high, so its lower edge is at 484 + 38 = 522. The centre is already the
    // final one although the slide has only begun.
    EXPECT_EQ(sheet->center(), (ui::Point{160, 484}));  // 46 points above the bottom edge
    EXPECT_EQ(sheet->window(), m_window);
    EXPECT_TRUE(sheet->isSliding());
    EXPECT_DOUBLE_EQ(sheet->lastAnimationDuration(), 0.3);
    // The slide lasts 0.3 s: after 0.25 s it still runs, and 0.1 s more takes it past the end.
    advance(0.25);
    EXPECT_TRUE(sheet->isSliding());
    advance(0.1);
    EXPECT_FALSE(sheet->isSliding());
    // The offset is added to the resting centre, 484 + 60 = 544. The next call puts the sheet
    // back, which the dump and the tap further down need.
    sheet->reSetFrame_withOffset(1, 60);  // where the slide starts
    EXPECT_EQ(sheet->center(), (ui::Point{160, 544}));
    sheet->reSetFrame_withOffset(1, 0);
    // The button is 39 wide and ends 26 short of the right edge, so x is 255. At 78 high from -1
    // it passes the 76 high sheet by one point above and below.
    EXPECT_EQ(sheet->doneButton()->frame(), ui::Rect(320 - 39 - 26, -1, 39, 78));
    expectGolden("PickerSheet.txt", platform::driver::dumpScreen());

    run("tap image:stream_locate_ok.png");
    EXPECT_EQ(answers.calls, "done ");
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(sheet->backgroundView()->superview(), nullptr);

    // Shown again: the same dimming; a touch on it cancels.
    auto dimming = sheet->backgroundView();
    sheet->show();
    sheet->setOrtation(1);
    EXPECT_EQ(sheet->backgroundView(), dimming);
    settle();
    // The sheet's upper edge is at 484 - 38 = 446, so a point at y 100 hits the dimming and not
    // the sheet.
    run("tap 160,100");
    EXPECT_EQ(answers.calls, "done cancel ");

    // A delegate without the plain done hears the content form.
    answers.answerDone = false;
    sheet->show();
    sheet->done();
    EXPECT_EQ(answers.calls, "done cancel multi-done ");
}

// A screen may keep its sheet for the next use (the PTZ panel keeps its
// preset picker): the sheet must not keep the window, and with it the
// screen, alive in turn.
TEST_F(SheetTest, AKeptSheetLetsItsWindowAndScreenGo)
{
    showWindow();
    auto sheet = shownSheet();
    // Closed before the references are dropped, because a sheet that is still shown and its window
    // hold each other.
    sheet->done();
    advance(1.0);
    // Stands for a screen that keeps its sheet. The chain is window, screen, view, holder, sheet;
    // a strong pointer from the closed sheet back to the window would close a ring, and none of
    // them would be freed.
    struct Holder : ui::View {
        std::shared_ptr<QXPickerViewSheet> kept;
    };
    auto holder = std::make_shared<Holder>();
    holder->kept = sheet;
    m_screen->view().addSubview(holder);
    std::weak_ptr<ui::Window> window = m_window;
    std::weak_ptr<ui::Responder> screen = m_screen;
    std::weak_ptr<ui::View> kept = sheet;
    // From here the test gives up its own strong pointers one after another. What the weak
    // pointers still see after settling is held by the objects themselves.
    holder.reset();
    sheet.reset();
    m_window->setHidden(true);
    m_window.reset();
    m_screen.reset();
    settle();
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(screen.expired());
    EXPECT_TRUE(kept.expired());
}

TEST_F(SheetTest, TitlesMoveTheContentDown)
{
    showWindow();
    auto sheet = shownSheet();
    auto* picker = dynamic_cast<QXPickerView*>(sheet->currentView().get());
    picker->columnWidthOne = picker->columnWidthTwo = picker->columnWidthThree = 70;
    sheet->setColOneTitle_colTwoTitle_colThreeTitle("a", "b", "c");
    // A second call changes nothing: the content stays at 30 instead of moving to 60, and the
    // third title keeps "c".
    sheet->setColOneTitle_colTwoTitle_colThreeTitle("x", "y", "z");  // once only
    EXPECT_EQ(sheet->currentView()->frame().origin.y, 30);
    EXPECT_EQ(sheet->titleOneLab()->frame(), ui::Rect(10, 5, 70, 30));
    // Titles as wide as the columns, 70, with 5 between them start 75 apart: 10, 85, 160.
    EXPECT_EQ(sheet->titleTwoLab()->frame(), ui::Rect(85, 5, 70, 30));
    EXPECT_EQ(sheet->titleThreeLab()->frame(), ui::Rect(160, 5, 70, 30));
    EXPECT_EQ(sheet->titleThreeLab()->text(), "c");
    // The sheet title takes another 30 points, so the content moves from 30 to 60 and the column
    // titles' space is kept.
    sheet->setSheetTitle("preset");
    EXPECT_EQ(sheet->currentView()->frame().origin.y, 60);
    EXPECT_EQ(sheet->titleLab()->frame(), ui::Rect(12, 5, 230, 30));
    sheet->disMissView();  // a shown sheet and its window hold each other
}

TEST_F(SheetTest, PlacementAndTurnsBySystemVersion)
{
    struct Case {
        const char* version;
        ui::Point landscapeRight;
        double turn;
    };
    // Before 8 the sheet turns itself (0.38 s a quarter) and sits by the
    // window's centre; from 8 on the screen turns.
    const Case cases[] = {{"9.3", {284, 235}, 0}, {"7.1", {85, 284}, 0.38}, {"6.1", {85, 284}, 0.38}};
    for (const Case& c : cases) {
        fd::DeviceProfile device;
        device.systemVersion = c.version;
        start(device);
        showWindow();
        auto sheet = shownSheet();
        EXPECT_EQ(sheet->center(), (ui::Point{160, 484})) << c.version;
        sheet->reSetFrame_withOffset(static_cast<int64_t>(ui::InterfaceOrientation::LandscapeRight), 0);
        EXPECT_EQ(sheet->center(), c.landscapeRight) << c.version;
        // The time is that of one quarter, counted from portrait. The placement for landscape
        // right above moved the sheet but did not count as a turn.
        sheet->setPickerOrtation(static_cast<int64_t>(ui::InterfaceOrientation::LandscapeLeft));
        // Read now, because the next turn overwrites the duration.
        double there = sheet->lastAnimationDuration();
        EXPECT_NEAR(sheet->angle(), -M_PI / 2, 1e-6);
        sheet->setPickerOrtation(static_cast<int64_t>(ui::InterfaceOrientation::Portrait));
        EXPECT_NEAR(there, c.turn, 1e-6) << c.version;
        EXPECT_NEAR(sheet->lastAnimationDuration(), there, 1e-6) << c.version;
        EXPECT_EQ(sheet->lastOrtation(), 1);
        // Upside down to landscape left is a quarter turn, not three.
        sheet->setPickerOrtation(static_cast<int64_t>(ui::InterfaceOrientation::PortraitUpsideDown));
        sheet->setPickerOrtation(static_cast<int64_t>(ui::InterfaceOrientation::LandscapeLeft));
        EXPECT_NEAR(sheet->lastAnimationDuration(), c.turn, 1e-6) << c.version;
        settle();
        advance(1);
        sheet->disMissView();
    }
}

TEST_F(SheetTest, ATaggedWindowSendsTheSheetToTheHighestVisibleLevel)
{
    showWindow();
    // The tag on the window is what makes show() look for the highest visible level. Without it,
    // as further down, the sheet goes to the key window whatever the alert's level is.
    m_window->setTag(1000);
    auto alert = std::make_shared<ui::Window>();
    alert->setWindowLevel(2000);
    alert->setHidden(false);
    auto hidden = std::make_shared<ui::Window>();
    hidden->setWindowLevel(3000);  // hidden: not taken
    auto sheet = shownSheet();
    EXPECT_EQ(sheet->window(), alert);
    EXPECT_EQ(sheet->superview(), alert.get());

    m_window->setTag(0);  // no tag: the key window
    // The sheet is still in the alert window here; showing it again moves it over without a
    // dismissal in between.
    sheet->show();
    EXPECT_EQ(sheet->window(), m_window);
    // A null view leaves the sheet where it is, so it still hangs in the window from the call
    // before.
    sheet->showInView(nullptr);  // nothing
    EXPECT_EQ(sheet->superview(), m_window.get());
    sheet->disMissView();
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Builds a few small controls, places them in the fixture's window and acts on them with the
 * driver's tap, type and long-press commands. Two helper classes supply the surroundings: one
 * feeds a table and keeps the cells it hands out, the other turns delegate calls into a string
 * whose order can be compared. Views are added to the screen and settled before the driver touches
 * them.
 */
#include <gtest/gtest.h>

#include "app/core/CustButton.h"
#include "app/core/MMCommonCell.h"
#include "app/core/MMDeviceDetailTypeCell.h"
#include "app/core/MMLabel.h"
#include "app/core/MMZCoderView.h"
#include "app/core/QXTextField.h"
#include "app/core/QXToolbar.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/ui/Font.h"

namespace talvo::app::test {
namespace {

class SmallControlsTest : public AppCoreTest {
protected:
    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }
    static std::shared_ptr<ui::Button> item(int tag, const std::string& title)
    {
        auto b = std::make_shared<ui::Button>(ui::Rect(0, 0, 75, 29));
        b->setTag(tag);
        b->setTitle(title, ui::kControlStateNormal);
        return b;
    }
    platform::driver::Driver driver;
};

TEST_F(SmallControlsTest, ToolbarSpreadsItemsAndKeepsOneSelected)
{
    showWindow();
    auto bar = QXToolbar::initWithFrame(ui::Rect(0, 400, 320, 44));
    m_screen->view().addSubview(bar);
    bar->AddItem(item(1, "tab1"));
    bar->AddItem(item(2, "tab2"));
    bar->AddItem(item(100, "action"));
    // Each of the three items gets a third of the bar's width, 320 / 3 rounded down to 106, and is
    // centred in it: 53, 53 + 106 = 159, 265. The y of 29.5 puts the lower edge of a 29-high
    // button at 29.5 + 14.5 = 44, flush with the bar's bottom.
    const double xs[] = {53, 159, 265};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bar->items()[i]->center(), (ui::Point{xs[i], 29.5})) << i;
    settle();

    run("tap tab2");
    EXPECT_TRUE(bar->items()[1]->isSelected());
    run("tap action");  // an action button takes no selection
    EXPECT_TRUE(bar->items()[1]->isSelected());
    EXPECT_FALSE(bar->items()[2]->isSelected());
    run("tap tab1");
    EXPECT_TRUE(bar->items()[0]->isSelected());
    EXPECT_FALSE(bar->items()[1]->isSelected());
    // SelectItem takes a tag, not a position: 2 is the item at index 1.
    bar->SelectItem(2);
    EXPECT_TRUE(bar->items()[1]->isSelected());
    bar->SelectItem(7);  // no item carries it
    // An unknown tag clears the selection instead of leaving tab2 selected.
    for (const auto& b : bar->items()) EXPECT_FALSE(b->isSelected());

    auto side = QXToolbar::initWithFrame(ui::Rect(0, 0, 44, 300));
    side->setOrientation(1);
    for (int i = 0; i < 3; ++i) side->AddItem(item(i + 1, "v"));
    // Turned upright, the bar divides its 300 points of height into 100 each, giving centres at
    // 50, 150 and 250. Across, 6.5 + 75 / 2 = 44 lines the buttons' right edges up with the bar's.
    EXPECT_EQ(side->items()[0]->center(), (ui::Point{6.5, 50}));
    EXPECT_EQ(side->items()[2]->center(), (ui::Point{6.5, 250}));
    EXPECT_EQ(bar->backgroundColor(), ui::Color::lightGrayColor());
}

// Sections of one and three rows of common cells with both lines, and a
// detail cell whose data source answers nothing.
class Form : public ui::TableViewDataSource, public MMDeviceDetailTypeCellDataSource {
public:
    long numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    long tableView_numberOfRowsInSection(ui::TableView&, long section) override { return section == 0 ? 1 : 3; }
    std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath at) override
    {
        auto cell = MMCommonCell::cellWithType(0, ui::TableViewCellStyle::Default, "form");
        cell->setHasTopLine(true);
        cell->setHasBottomLine(true);
        cell->cellDraw_inTableView(at, table);
        // Keeps the cells alive in the order the table asked for them, so the test can address
        // them by number: 0 is the single row of section 0, 1 to 3 are the rows of section 1.
        cells.push_back(cell);
        return cell;
    }
    std::vector<std::shared_ptr<MMCommonCell>> cells;
};

TEST_F(SmallControlsTest, FormCellsDrawTheirLinesBySectionPosition)
{
    showWindow();
    Form form;
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 64, 320, 400));
    table->setRowHeight(50);
    table->setDataSource(&form);
    m_screen->view().addSubview(table);
    table->reloadData();
    settle();
    ASSERT_GE(form.cells.size(), 4u);
    struct Case {
        size_t cell;
        bool top;
        ui::Rect bottom;
    };
    // A row is 50 high, so the 1-point bottom line lies at y 49. Where another row of the section
    // follows, it starts at 15 and is 320 - 15 = 305 wide; under the last row it spans the full
    // width. The top line shows on a section's first row only, and a lone row is first and last at
    // once.
    const Case cases[] = {
        {0, true, {0, 49, 320, 1}},    // one-row section
        {1, true, {15, 49, 305, 1}},   // first of three
        {2, false, {15, 49, 305, 1}},  // middle
        {3, false, {0, 49, 320, 1}},   // last
    };
    for (const Case& c : cases) {
        const auto& cell = form.cells[c.cell];
        ASSERT_TRUE(cell->topLine() && cell->bottomLine()) << c.cell;
        EXPECT_EQ(!cell->topLine()->isHidden(), c.top) << c.cell;
        EXPECT_EQ(cell->bottomLine()->frame(), c.bottom) << c.cell;
        EXPECT_EQ(cell->topLine()->tag(), 1000);
        EXPECT_EQ(cell->bottomLine()->tag(), 1001);
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    }

    auto detail = std::dynamic_pointer_cast<MMDeviceDetailTypeCell>(
        MMCommonCell::cellWithType(1, ui::TableViewCellStyle::Default, "detail"));
    ASSERT_TRUE(detail);
    detail->cellDraw_inTableView(ui::IndexPath{0, 0}, *table);  // no data source
    EXPECT_EQ(detail->titleLabel()->text(), "");
    EXPECT_EQ(detail->titleLabel()->frame(), ui::Rect(16, 12, 230, 24));
    EXPECT_EQ(detail->titleLabel()->font().pointSize(), 14);
    EXPECT_FALSE(detail->diyControl());
    // Form derives from this data source without overriding any of it, so the base class's default
    // answers apply and must still leave the cell without a control.
    detail->setDataSource(&form);  // answers nothing either
    detail->cellDraw_inTableView(ui::IndexPath{0, 0}, *table);
    EXPECT_FALSE(detail->diyControl());
    // The table took a plain pointer to form and stays in the screen's view after this function
    // returns, while form is destroyed on return; the pointer has to go first.
    table->setDataSource(nullptr);
}

class SerialCalls : public MMZCoderViewDelegate {
public:
    void imageBtnClickEvent() override { calls += "scan "; }
    void SNNumSet(const std::string& text) override { calls += "set(" + std::to_string(text.size()) + ") "; }
    void rememberCurrentTextField(ui::TextField&) override { calls += "begin "; }
    std::string calls;
};

TEST_F(SmallControlsTest, SerialFieldStopsAt95BytesAndShowsItsButtonWhenEmpty)
{
    showWindow();
    SerialCalls calls;
    auto serial = MMZCoderView::initWithImage_withText(ui::Image::imageNamed("cameralist_body_check_n"), "unused");
    serial->setDelegate(&calls);
    serial->setFrame(ui::Rect(20, 100, 280, 40));
    m_screen->view().addSubview(serial);
    settle();
    EXPECT_FALSE(serial->gButton()->isHidden());
    // While the button shows, the field gives up the button's 24 points and a gap of 15: 280 - 24
    // - 15 = 241. The button sits at 280 - 24 = 256.
    EXPECT_EQ(serial->gTextfield()->frame(), ui::Rect(0, 0, 280 - 24 - 15, 40));
    EXPECT_EQ(serial->gButton()->frame(), ui::Rect(256, 0, 24, 24));
    run("tap image:cameralist_body_check_n");
    EXPECT_EQ(calls.calls, "scan ");

    // The point lies inside the view, 40 from its left edge and well short of the button, so the
    // tap starts editing; that alone hides the button, before there is any text.
    run("tap 60,120");
    EXPECT_TRUE(serial->gButton()->isHidden());
    std::string ninety(90, 'A');
    run("type " + ninety);
    run("type \xE5\xBA\x8F");  // a 3-byte character: 93 bytes
    run("type \xE5\xBA\x8F");  // would make 96: refused
    run("type BC");            // 94, then 95
    run("type D");             // refused
    EXPECT_EQ(serial->gTextfield()->text(), ninety + "\xE5\xBA\x8F" + "BC");
    EXPECT_EQ(serial->gTextfield()->text().size(), 95u);
    run("type \\b");  // deleting is always possible
    EXPECT_EQ(serial->gTextfield()->text().size(), 94u);
    EXPECT_FALSE(serial->gTextfield()->paste("XY"));  // would cross the limit: refused whole
    EXPECT_EQ(serial->gTextfield()->text().size(), 94u);
    EXPECT_TRUE(serial->gTextfield()->paste("X"));
    EXPECT_EQ(serial->gTextfield()->text().size(), 95u);
    run("return");  // Done ends editing
    EXPECT_EQ(calls.calls, "scan begin set(95) ");
    // With text in it, the field keeps the button hidden after editing and takes the full 280.
    EXPECT_TRUE(serial->gButton()->isHidden());
    EXPECT_EQ(serial->gTextfield()->frame(), ui::Rect(0, 0, 280, 40));

    serial->resetCoderViewText("");  // changes nothing
    EXPECT_EQ(serial->gTextfield()->text().size(), 95u);
    serial->resetCoderViewText("SN1");
    EXPECT_EQ(serial->gTextfield()->text(), "SN1");
}

TEST_F(SmallControlsTest, AFieldWithoutEditingOffersNoMenu)
{
    showWindow();
    auto field = std::make_shared<QXTextField>(ui::Rect(20, 200, 200, 30));
    field->setText("secret");
    m_screen->view().addSubview(field);
    settle();
    run("longpress 60,215");
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->canPerformAction("paste:", nullptr));
    field->setEditable(false);
    run("longpress 60,215");
    for (const char* action : {"paste:", "copy:", "cut:", "select:", "selectAll:"})
        EXPECT_FALSE(field->canPerformAction(action, nullptr)) << action;
    EXPECT_FALSE(field->paste("more"));
    EXPECT_EQ(field->text(), "secret");

    MMLabel label;
    EXPECT_EQ(label.font().pointSize(), 14);
    EXPECT_EQ(label.font().fontName(), "STXihei");
    CustButton button;
    button.setM_nIndecPath(ui::IndexPath{1, 4});
    // The std::string is spelled out because std::any_cast needs the exact stored type: a bare
    // literal would be held as const char* and the cast below would throw.
    button.setData(std::string("row data"));
    EXPECT_EQ(button.m_nIndecPath()->row, 4);
    EXPECT_EQ(std::any_cast<std::string>(button.data()), "row data");
}

}  // namespace
}  // namespace talvo::app::test

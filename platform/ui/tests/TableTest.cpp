/*
 * Puts table views into a key window and checks what they ask of their data source and delegate,
 * and how cells, selection, deletion and insertion follow. Each test shows a screen that owns a
 * table and answers its questions; showing settles the loop, so the first layout is over when the
 * test goes on. Tests then touch the table or call it directly, let the loop run, and compare a
 * text log, the cells or the fault count. Row counts live in the screen, so a test changes them
 * there before it tells the table of inserted or deleted rows.
 */
#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Event.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

// Section first, then row: section 1, row 0 gives "1/0". The expected log texts below rely on this
// form.
std::string ipText(IndexPath ip) { return std::to_string(ip.section) + "/" + std::to_string(ip.row); }

// A screen with a table that logs every question the table asks.
class LoggingScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    CallLog log;
    // One entry per section, holding that section's row count. The braces make a list with the
    // single element 3, so the default is one section of three rows, not three sections.
    std::vector<long> rows{3};
    double rowHeight = 44;
    // Read once, when the view loads, so a test has to set it before showing the screen.
    double tableHeight = 504;
    // Runs inside the cell question, after the text is set and before the table gets the cell
    // back.
    std::function<void(TableView&, TableViewCell&, IndexPath)> onCell;
    std::function<void(TableView&, TableViewCell&, IndexPath)> onDisplay;
    // Null until the view has loaded; tests use it only after showing the screen.
    std::shared_ptr<TableView> table;

    void viewDidLoad() override
    {
        table = std::make_shared<TableView>(Rect(0, 0, 320, tableHeight));
        table->setDataSource(this);
        table->setDelegate(this);
        view().addSubview(table);
    }
    long numberOfSectionsInTableView(TableView&) override
    {
        log("sections");
        return static_cast<long>(rows.size());
    }
    long tableView_numberOfRowsInSection(TableView&, long s) override
    {
        log("rows " + std::to_string(s));
        // The section is not range-checked: the table must ask only for sections below the count
        // it was given.
        return rows[static_cast<size_t>(s)];
    }
    double tableView_heightForRowAtIndexPath(TableView&, IndexPath ip) override
    {
        log("height " + ipText(ip));
        return rowHeight;
    }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, IndexPath ip) override
    {
        log("cell " + ipText(ip));
        // A reused cell keeps whatever a hook added to it earlier, since only the text is written
        // anew below. Hooks that add subviews have to allow for that.
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
        cell->textLabel().setText("row " + ipText(ip));
        if (onCell) onCell(t, *cell, ip);
        return cell;
    }
    void tableView_willDisplayCell_forRowAtIndexPath(TableView& t, TableViewCell& c, IndexPath ip) override
    {
        log("willDisplay " + ipText(ip));
        if (onDisplay) onDisplay(t, c, ip);
    }
    std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView&, IndexPath ip) override
    {
        log("willSelect " + ipText(ip));
        // Handing back the same path lets the selection go on with the row that was tapped.
        return ip;
    }
    void tableView_didHighlightRowAtIndexPath(TableView&, IndexPath ip) override { log("highlight " + ipText(ip)); }
    std::optional<IndexPath> tableView_willDeselectRowAtIndexPath(TableView&, IndexPath ip) override
    {
        log("willDeselect " + ipText(ip));
        return ip;
    }
    void tableView_didDeselectRowAtIndexPath(TableView&, IndexPath ip) override { log("didDeselect " + ipText(ip)); }
    void tableView_didSelectRowAtIndexPath(TableView&, IndexPath ip) override { log("didSelect " + ipText(ip)); }
};

class TableTest : public UiTest {
protected:
    // Taps the middle of a row through the hit test.
    void tapRow(TableView& table, IndexPath ip)
    {
        // The row's rect is in the table's coordinates, while a touch starts at a window point;
        // converting to a null view bridges the two. With 44-point rows, row 3 spans 132 to 176,
        // so its middle is at 154 before the conversion.
        Rect r = table.rectForRowAtIndexPath(ip);
        Point p = table.convertPointToView({r.midX(), r.midY()}, nullptr);
        int id = TouchInput::begin(p);
        // A failed assertion here leaves only this helper; the calling test runs on and fails at
        // its own checks.
        ASSERT_GT(id, 0);
        advance(0.05);
        TouchInput::end(id);
        // Gives the selection time to finish before the caller reads the log or the cells.
        advance(0.5);
    }
};

// Heights are asked for all five rows before the first cell, but cells only for the four rows in
// sight. Each cell is announced for display before the next one is asked for.
TEST_F(TableTest, LayoutAsksSectionsRowsHeightsThenCellsWithWillDisplay)
{
    auto screen = std::make_shared<LoggingScreen>();
    screen->rows = {2, 3};
    screen->tableHeight = 44 * 4;  // four rows fit
    show(screen);
    EXPECT_EQ(screen->log.joined(),
              "sections\nrows 0\nrows 1\n"
              "height 0/0\nheight 0/1\nheight 1/0\nheight 1/1\nheight 1/2\n"
              "cell 0/0\nwillDisplay 0/0\ncell 0/1\nwillDisplay 0/1\ncell 1/0\nwillDisplay 1/0\ncell 1/1\nwillDisplay 1/1\n");
    // Scrolling down shows the last row only.
    screen->log.clear();
    // One row height further down, the visible span is 44 to 220. Rows 0/1 to 1/1 already have
    // cells, so only 1/2 is asked for, and neither counts nor heights are asked again.
    screen->table->setContentOffset({0, 44});
    settle();
    EXPECT_EQ(screen->log.joined(), "cell 1/2\nwillDisplay 1/2\n");
}

// The home menu's first row is selected from inside the cell question the
// first time it is produced; selecting from code tells the delegate
// nothing; a tap runs the whole selection sequence.
TEST_F(TableTest, HomeMenuFirstRowSelectedFromCodeThenATapSelectsAnother)
{
    auto screen = std::make_shared<LoggingScreen>();
    screen->rows = {8};
    // Limits the selection to the first time row 0 is produced. Without it, producing that row
    // again would select it again and undo a later choice.
    bool first = true;
    screen->onCell = [&](TableView& t, TableViewCell&, IndexPath ip) {
        if (ip.row == 0 && first) {
            first = false;
            // The table has not received this cell yet, so it must remember the selection and
            // apply it once the cell is there; the isSelected check below proves that it does.
            t.selectRowAtIndexPath(ip, true, TableViewScrollPosition::None);
        }
    };
    show(screen);
    std::string all = screen->log.joined();
    EXPECT_EQ(all.find("willSelect"), std::string::npos);
    EXPECT_EQ(all.find("didSelect"), std::string::npos);
    // Stops the test here if the row has no cell, as the next line dereferences it.
    ASSERT_TRUE(screen->table->cellForRowAtIndexPath({0, 0}));
    EXPECT_TRUE(screen->table->cellForRowAtIndexPath({0, 0})->isSelected());
    screen->log.clear();
    tapRow(*screen->table, {0, 3});
    // The new row is asked about and highlighted first, then the old row is let go, and didSelect
    // comes last. A delegate therefore hears of the old row's deselection before the new selection
    // is reported.
    EXPECT_EQ(screen->log.joined(), "willSelect 0/3\nhighlight 0/3\nwillDeselect 0/0\ndidDeselect 0/0\ndidSelect 0/3\n");
    EXPECT_TRUE(screen->table->cellForRowAtIndexPath({0, 3})->isSelected());
    EXPECT_FALSE(screen->table->cellForRowAtIndexPath({0, 0})->isSelected());
    // Deselecting from code: no delegate call.
    screen->log.clear();
    screen->table->deselectRowAtIndexPath({0, 3}, true);
    EXPECT_TRUE(screen->log.lines.empty());
    EXPECT_FALSE(screen->table->indexPathForSelectedRow());
}

// The password page: two subtitle rows whose text field is found as the
// first subview of exactly the text-field class; row 0's field takes the
// keyboard inside the cell question.
class MarkedField : public TextField {
public:
    using TextField::TextField;
};

TEST_F(TableTest, PasswordRowsFindTheirFieldByExactClassAndOpenTheKeyboard)
{
    auto screen = std::make_shared<LoggingScreen>();
    screen->rows = {2};
    std::vector<std::string> keyboard;
    auto& center = fd::NotificationCenter::defaultCenter();
    // The observers must be in place before the screen is shown, because row 0's field takes the
    // keyboard during the first layout.
    center.addObserver(kKeyboardWillShowNotification, fd::Value(), [&](const fd::Notification&) { keyboard.push_back("willShow"); });
    center.addObserver(kKeyboardDidShowNotification, fd::Value(), [&](const fd::Notification&) { keyboard.push_back("didShow"); });
    std::vector<std::shared_ptr<TextField>> fields(2);
    screen->onCell = [&](TableView&, TableViewCell& cell, IndexPath ip) {
        // Filling adds two fields, which brings the count from 3 to 5. A reused cell therefore
        // fails this check and does not get a second pair.
        if (cell.contentView().subviews().size() == 3) {  // new: image, text and detail labels
            // A field of a subclass first: the exact-class search skips it.
            cell.contentView().addSubview(std::make_shared<MarkedField>(Rect(0, 0, 10, 10)));
            auto f = std::make_shared<TextField>(Rect(110, 5, 180, 33));
            f->setSecureTextEntry(true);
            cell.contentView().addSubview(f);
        }
        TextField* field = nullptr;
        for (auto& sub : cell.contentView().subviews())
            if (sub->isMemberOf<TextField>()) {
                // The exact-class check has passed, so the static cast holds. A dynamic cast would
                // also accept the MarkedField, which was added earlier and would be found first.
                field = static_cast<TextField*>(sub.get());
                break;
            }
        ASSERT_NE(field, nullptr);
        field->setTag(static_cast<int>(ip.row));
        // Shares ownership of the field with the cell, so the checks after the layout still have
        // it to look at.
        fields[static_cast<size_t>(ip.row)] = std::static_pointer_cast<TextField>(field->sharedView());
        if (ip.row == 0) field->becomeFirstResponder();
    };
    show(screen);
    ASSERT_TRUE(fields[0] && fields[1]);
    EXPECT_TRUE(fields[0]->isFirstResponder());
    EXPECT_EQ(fields[1]->tag(), 1);
    // Settling the loop does not carry the keyboard animation to its end, so only the first
    // notification has come. Advancing by the animation's duration brings the second.
    EXPECT_EQ(keyboard, (std::vector<std::string>{"willShow"}));
    advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(keyboard, (std::vector<std::string>{"willShow", "didShow"}));
}

// The flash light page adds its controls when the rows are about to be
// displayed, and its time row's buttons are found there.
TEST_F(TableTest, FlashLightRowsGetTheirControlsAtWillDisplay)
{
    auto screen = std::make_shared<LoggingScreen>();
    screen->rows = {1, 2};
    int switches = 0;
    // Section 0 gets a switch and row 1/0 a label; row 1/1 is left as it is. The hook adds without
    // looking for earlier controls, so the counter follows how often the section 0 row is
    // displayed.
    screen->onDisplay = [&](TableView&, TableViewCell& cell, IndexPath ip) {
        if (ip.section == 0) {
            auto s = std::make_shared<Switch>(Rect(210, 8, 70, 30));
            s->setOn(true);
            cell.contentView().addSubview(s);
            ++switches;
        } else if (ip.row == 0) {
            auto label = std::make_shared<Label>(Rect(60, 0, 200, 44));
            // The tag is the only handle on the label later: the test finds it again through the
            // cell, not through a kept pointer.
            label->setTag(101);
            label->setText("sun_week,mon_week");
            cell.contentView().addSubview(label);
        }
    };
    show(screen);
    EXPECT_EQ(switches, 1);
    auto* cell = screen->table->cellForRowAtIndexPath({1, 0});
    ASSERT_NE(cell, nullptr);
    // The cast gives null both when no view has the tag and when the view is no label, so one
    // assertion covers both.
    auto* label = dynamic_cast<Label*>(cell->viewWithTag(101));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "sun_week,mon_week");
    // will-display comes right after each cell.
    auto& lines = screen->log.lines;
    // The iterator points into the live log, so it has to be used before the log is cleared below.
    auto at = std::find(lines.begin(), lines.end(), "cell 1/0");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "willDisplay 1/0");
    // A reload asks again and reuses the cells.
    screen->log.clear();
    screen->table->reloadData();
    settle();
    // The reload displays the section 0 row once more, taking the counter from 1 to 2.
    EXPECT_EQ(switches, 2);
    EXPECT_NE(screen->log.joined().find("sections\n"), std::string::npos);
}

// The door event list: 52-point rows, swipe-to-delete of one event, and a
// delete-all confirmation whose button 1 confirms.
class EventList : public ViewController, public TableViewDataSource, public TableViewDelegate, public AlertViewDelegate {
public:
    std::vector<std::string> events{"call 3", "alarm 2", "call 1"};
    std::shared_ptr<TableView> table;
    // When set, the reported count is one more than the events held, which gives the table a wrong
    // answer on purpose.
    bool countsLie = false;
    void viewDidLoad() override
    {
        table = std::make_shared<TableView>(view().bounds());
        table->setDataSource(this);
        table->setDelegate(this);
        view().addSubview(table);
    }
    long tableView_numberOfRowsInSection(TableView&, long) override
    {
        return static_cast<long>(events.size()) + (countsLie ? 1 : 0);
    }
    double tableView_heightForRowAtIndexPath(TableView&, IndexPath) override { return 52; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, IndexPath ip) override
    {
        auto cell = t.dequeueReusableCellWithIdentifier("EventDetailViewCell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "EventDetailViewCell");
        // With countsLie set, the table may ask for the row just past the last event; the bound
        // check answers "?" instead of reading beyond the list.
        cell->textLabel().setText(ip.row < static_cast<long>(events.size()) ? events[static_cast<size_t>(ip.row)] : "?");
        return cell;
    }
    // Makes rows open to the swipe. LoggingScreen does not answer this question, and its rows
    // offer none.
    bool tableView_canEditRowAtIndexPath(TableView&, IndexPath) override { return true; }
    void tableView_commitEditingStyle_forRowAtIndexPath(TableView& t, TableViewCellEditingStyle style, IndexPath ip) override
    {
        if (style != TableViewCellEditingStyle::Delete) return;
        // The event goes before the table is told, because the table checks the new count against
        // the deletion: 3 rows less 1 must give 2.
        events.erase(events.begin() + ip.row);
        t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }
    void deleteAll()
    {
        if (events.empty()) return;
        // The cancel button has index 0 and the confirm button index 1. Nothing is deleted here;
        // the answer arrives later in the clicked-button callback, with this screen as the
        // delegate.
        auto alert = std::make_shared<AlertView>("common_msg_title", "common_msg_del_confirm", this, "common_cancel",
                                                 std::vector<std::string>{"common_confirm"});
        alert->show();
    }
    void alertView_clickedButtonAtIndex(AlertView&, long index) override
    {
        if (index == 1) {
            events.clear();
            table->reloadData();
        }
    }
};

TEST_F(TableTest, DoorEventsSwipeOneAwayAndConfirmDeletingAll)
{
    auto screen = std::make_shared<EventList>();
    show(screen);
    auto& table = *screen->table;
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).y(), 52);
    // A swipe to the left on row 1 shows its delete button; tapping it
    // commits the deletion.
    Rect r = table.rectForRowAtIndexPath({0, 1});
    Point p = table.convertPointToView({r.midX(), r.midY()}, nullptr);
    int id = TouchInput::begin(p);
    // Ten moves of 15 points, 0.015 seconds apart, travel 150 points to the left in 0.15 seconds.
    // The height stays the same, so the drag is purely sideways.
    for (int i = 1; i <= 10; ++i) {
        advance(0.015);
        TouchInput::move(id, {p.x - 15.0 * i, p.y});
    }
    TouchInput::end(id);
    advance(0.5);
    ASSERT_TRUE(table.rowShowingDeleteConfirmation());
    EXPECT_EQ(*table.rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
    // The delete button sits at the row's right end, so a point 10 inside that edge hits it.
    Point button = table.convertPointToView({r.maxX() - 10, r.midY()}, nullptr);
    id = TouchInput::begin(button);
    TouchInput::end(id);
    advance(0.5);
    // Row 1 held "alarm 2"; "call 1" moves up into its place, as the cell check below also shows.
    EXPECT_EQ(screen->events, (std::vector<std::string>{"call 3", "call 1"}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->textLabel().text(), "call 1");
    EXPECT_EQ(faultCount(), 0u);

    // Delete all: cancel keeps everything, button 1 clears.
    screen->deleteAll();
    settle();
    ASSERT_NE(AlertPanel::topPanel(), nullptr);
    EXPECT_EQ(AlertPanel::topPanel()->cancelButtonIndex(), 0);
    AlertPanel::topPanel()->clickButtonAtIndex(0);
    settle();
    EXPECT_EQ(screen->events.size(), 2u);
    screen->deleteAll();
    settle();
    AlertPanel::topPanel()->clickButtonAtIndex(1);
    settle();
    EXPECT_TRUE(screen->events.empty());
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    // With nothing left, no confirmation shows.
    screen->deleteAll();
    settle();
    EXPECT_EQ(AlertPanel::topPanel(), nullptr);
}

TEST_F(TableTest, DeletingRowsTheDataSourceStillCountsIsAFault)
{
    auto screen = std::make_shared<EventList>();
    show(screen);
    screen->countsLie = true;  // the data source forgets to drop the row
    // Two events are left, but the count still says 2 + 1 = 3. After one deletion from three rows
    // the table expects 2, and the mismatch is reported as a fault.
    screen->events.erase(screen->events.begin());
    screen->table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None);
    // Asserted, not just expected, because the next line reads the first fault.
    ASSERT_EQ(faultCount(), 1u);
    EXPECT_NE(faults()[0].find("Invalid update"), std::string::npos);
}

// A row with a disclosure or a tick shows its mark on top, in the
// accessory's room (a white row's background does not hide it); an
// accessory view of its own, or none, shows no mark.
TEST_F(TableTest, StandardAccessoriesAreDrawnOverTheRow)
{
    auto screen = std::make_shared<LoggingScreen>();
    screen->rows = {4};
    screen->onCell = [](TableView&, TableViewCell& cell, IndexPath ip) {
        auto white = std::make_shared<View>(cell.bounds());
        white->setBackgroundColor(Color::whiteColor());
        cell.setBackgroundView(white);
        // Row 3 asks for a disclosure mark and also gets a switch as its own accessory view, which
        // shows that the view wins over the type.
        static const TableViewCellAccessoryType kinds[] = {
            TableViewCellAccessoryType::DisclosureIndicator, TableViewCellAccessoryType::Checkmark,
            TableViewCellAccessoryType::None, TableViewCellAccessoryType::DisclosureIndicator};
        cell.setAccessoryType(kinds[ip.row]);
        cell.setAccessoryView(ip.row == 3 ? std::make_shared<Switch>(Rect(0, 0, 51, 31)) : nullptr);
    };
    show(screen);
    settle();
    for (long row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        TableViewCell* cell = screen->table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        // The last subview is the frontmost one, so a mark has to be found here to lie over the
        // white background.
        View& top = *cell->subviews().back();
        const bool marked = row < 2;
        // Counts as a mark when the top view is neither the accessory view nor the content view
        // and starts at or beyond the content view's right edge.
        const bool isMark = &top != cell->accessoryView().get() && &top != &cell->contentView() &&
                            top.frame().x() >= cell->contentView().frame().maxX();
        EXPECT_EQ(isMark, marked);
        if (!marked) continue;
        auto drawing = top.drawing();
        ASSERT_TRUE(drawing);
        int ink = 0;
        // Only pixels whose top eight bits are all set count as ink. Finding the view alone would
        // not show that anything is drawn in it.
        for (int y = 0; y < drawing->height(); ++y)
            for (int x = 0; x < drawing->width(); ++x) ink += (drawing->pixel(x, y) >> 24) == 0xff;
        EXPECT_GT(ink, 20) << "a visible chevron or tick";
    }
}

TEST_F(TableTest, RowsWithoutEditingOfferNoSwipe)
{
    auto screen = std::make_shared<LoggingScreen>();
    show(screen);
    // Asks the table directly instead of swiping, so the refusal cannot come from a gesture that
    // was not recognised.
    EXPECT_FALSE(screen->table->showDeleteConfirmation({0, 0}));
}

// Several rows inserted at once are numbered as after the insertion: a
// shown row below them moves past all of them, and each new row gets a
// cell of its own.
TEST_F(TableTest, InsertingSeveralRowsMovesTheRowsBelowPastAllOfThem)
{
    auto screen = std::make_shared<LoggingScreen>();
    screen->rows = {3};
    show(screen);
    // Kept as plain pointers to compare identity: the same cell objects must turn up at the new
    // rows, not fresh ones with equal text.
    TableViewCell* second = screen->table->cellForRowAtIndexPath({0, 1});
    TableViewCell* third = screen->table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(second && third);
    // The data source must already report 3 + 3 = 6 rows when the insertion is made, or the counts
    // would not agree.
    screen->rows = {6};
    screen->log.clear();
    screen->table->insertRowsAtIndexPaths({{0, 1}, {0, 2}, {0, 3}}, TableViewRowAnimation::None);
    settle();
    // Three rows went in above it, so old row 1 is now row 4 and old row 2 is row 5.
    EXPECT_EQ(screen->table->cellForRowAtIndexPath({0, 4}), second);
    EXPECT_EQ(screen->table->cellForRowAtIndexPath({0, 5}), third);
    EXPECT_EQ(faultCount(), 0u);
    const std::string log = screen->log.joined();
    // The line end belongs to the search text, so "cell 0/1" cannot match a longer row number such
    // as 0/10.
    for (const char* fresh : {"cell 0/1\n", "cell 0/2\n", "cell 0/3\n"})
        EXPECT_NE(log.find(fresh), std::string::npos) << fresh << " in\n" << log;
}

}  // namespace

}  // namespace talvo::platform::ui::test

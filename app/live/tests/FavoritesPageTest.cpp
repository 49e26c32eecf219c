// The favourite groups page and its channel picker: names, adding,
// renaming, deleting, filling a group; every change read back with the
// sqlite3 shell.
#include <gtest/gtest.h>

#include "FavoritesFixture.h"
#include "app/live/QXDeviceListViewController.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app::test {
namespace {

// Drives the favourite groups page and its channel picker, partly by calling their methods and
// partly with driver commands, then compares three things: what the page shows, the shared list of
// groups in memory, and the rows the sqlite3 shell reads. A dialog is answered with "alert 1" to
// confirm and "alert 0" to dismiss or cancel. Channels put into a group directly reach the
// database through updateMultiFavor, and the page takes them up in viewWillAppear after a
// "settle". A row must then be opened before the picker can be pushed for its group.
class FavoritesPageTest : public FavoritesTestBase {};

// Checks the rule at three levels: the static function, the field's delegate call and real typing.
// A page that has the rule but does not apply it to its field fails at the later levels.
TEST_F(FavoritesPageTest, TypingRuleCountsBytesOfThreeByteCharactersAndRefusesWholePastes)
{
    const std::string han = "\xE4\xB8\xAD";  // three bytes in UTF-8
    // The limit is 60 bytes of current text plus replacement. 57 letters and one three-byte
    // character make 60 and pass; 58 letters make 61 and are refused, although that is only 59
    // characters.
    struct Case {
        std::string current, replacement;
        bool accepted;
    } cases[] = {
        {std::string(57, 'a'), han, true},               // exactly 60 bytes
        {std::string(57, 'a') + han, han, false},        // 63 bytes
        {std::string(58, 'a'), han, false},              // 61 bytes
        {std::string(60, 'a'), "", true},                // deleting
        {std::string(60, 'a'), "\n", true},              // return
        {"", std::string(20, 'a') + han + std::string(38, 'a'), false},  // a 61-byte paste is refused whole
        {"", "a'b", false},                              // the apostrophe is refused
        {"", "a#b", false},
        {"", "a.b-c_d@e\"", true},                       // the allowed punctuation
        {"", "\xE3\x80\x82", false},                     // U+3002
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.size());
        SCOPED_TRACE(c.replacement);
        EXPECT_EQ(QXFavoritesViewController::acceptsNameEdit(c.current, c.replacement), c.accepted);
    }
    // The replaced range is not subtracted: a full field takes no
    // replacement of a selected character.
    page().addFavorGroup();
    auto* alert = shownAlert();
    ASSERT_TRUE(alert);
    // The field belongs to the open dialog, so the dialog stays up until the last step of the
    // test.
    auto& field = *alert->textFields().front();
    field.setText(std::string(57, 'a'));
    EXPECT_TRUE(page().textField(field, {0, 1}, han));
    field.setText(std::string(58, 'a'));
    // Replacing three of the 58 letters would leave 58 bytes, yet the call is refused because the
    // rule adds 58 and 3 and gets 61.
    EXPECT_FALSE(page().textField(field, {0, 3}, han));
    // Through the keyboard: 57 letters, then one three-byte character fits,
    // a second one does not.
    field.setText("");
    // The layout has to be finished before the field's middle is converted to window coordinates
    // for the tap.
    run("settle");
    {
        ui::Point p = field.convertPointToView({field.bounds().width() / 2, field.bounds().height() / 2}, nullptr);
        run("tap " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
    // The result is tested instead of going through run, so a field without keyboard focus gives
    // one clear failure and the dialog is still closed at the end.
    if (driver.execute("type " + std::string(57, 'a')).ok) {
        run("type " + han);
        run("type " + han);
        EXPECT_EQ(field.text(), std::string(57, 'a') + han);
        // A refused character is not dropped without a word: a tip names it.
        field.setText("Bob");
        run("type \"'\"");
        EXPECT_EQ(field.text(), "Bob");
        EXPECT_NE(driver.screen().find("\"common_name_char_refused '\""), std::string::npos) << driver.screen();
        // Lets the tip's time run out, so that the search after the next letter shows both that
        // the tip has gone and that an accepted letter brings up no new one.
        run("advance 1.5");
        run("type s");
        EXPECT_EQ(field.text(), "Bobs");
        EXPECT_EQ(driver.screen().find("common_name_char_refused"), std::string::npos) << driver.screen();
    } else {
        ADD_FAILURE() << "the name field does not take the keyboard";
    }
    // Ending an edit trims and cuts by whole characters.
    EXPECT_EQ(QXFavoritesViewController::nameWhenEditingEnds("  " + std::string(59, 'b') + han + " \n"),
              std::string(59, 'b'));
    run("alert 0");
}

// The cases build on each other: a name accepted in one row is in the list for the rows after it.
// That is why the second "Home" is refused while "home" and " Home" pass as different names.
TEST_F(FavoritesPageTest, AddingChecksEmptyAndCaseSensitiveDuplicateNamesAndStoresEachGroup)
{
    struct Case {
        std::string name;
        const char* message;  // error message shown, or nullptr
    } cases[] = {
        {"", "common_name_null"},
        {" \n ", "common_name_null"},
        {"Home", nullptr},
        {"Home", "common_name_exist"},
        {"home", nullptr},
        {" Home", nullptr},  // compared untrimmed
    };
    // Grows by one line for each accepted name, so after a refused case the comparison also proves
    // that nothing was written.
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.name + "]");
        addGroup(c.name);
        auto* shown = shownAlert();
        if (c.message) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->message(), c.message);
            run("alert 0");  // reopens an empty add dialog
            ASSERT_TRUE(shownAlert());
            EXPECT_EQ(shownAlert()->title(), "common_name_input");
            EXPECT_EQ(shownAlert()->textFields().front()->text(), "");
            // This is the only kind of step here that adds to alertShows. Three of the six cases
            // are refused and end in this cancel, which gives the three false entries expected at
            // the end.
            run("alert 0");  // cancel
        } else {
            EXPECT_FALSE(shown);
            // A new group is stored with 0 in both WNDMOD and TYPE.
            expected += c.name + "|0|0\n";
        }
        EXPECT_EQ(stored(), expected);
    }
    ASSERT_EQ(groups().size(), 3u);
    EXPECT_EQ(page().tableView_numberOfRowsInSection(*page().myTable, 0), 3);
    EXPECT_EQ(groups()[1]->m_szName.str(), "home");
    EXPECT_GT(groups()[0]->m_nFavorID, 0);
    // Every cancel of the add dialog says the dialog is gone.
    EXPECT_EQ(alertShows, std::vector<bool>(3, false));
}

// A group's own name does not count as a duplicate: "One" on row 0 closes the dialog without an
// error, while "Two" on the same row collides with the other group.
TEST_F(FavoritesPageTest, RenamingToItsOwnNameDoesNothingToAnotherNameIsRefusedElseStored)
{
    addGroup("One");
    addGroup("Two");
    struct Case {
        int64_t row;
        std::string name;
        const char* message;
        const char* stored;
    } cases[] = {
        {0, "One", nullptr, "One|0|0\nTwo|0|0\n"},
        {0, "Two", "common_name_exist", "One|0|0\nTwo|0|0\n"},
        {0, "  ", "common_name_null", "One|0|0\nTwo|0|0\n"},
        {1, "Zwei", nullptr, "One|0|0\nZwei|0|0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // modifyGroupName takes the group to rename from this row number, so it has to be set
        // before the call.
        page().m_groupNO = c.row;
        page().modifyGroupName();
        ASSERT_TRUE(shownAlert());
        EXPECT_EQ(shownAlert()->title(), "fav_group_rename");
        EXPECT_EQ(shownAlert()->textFields().front()->text(), "");  // never prefilled
        shownAlert()->textFields().front()->setText(c.name);
        run("alert 1");
        if (c.message) {
            ASSERT_TRUE(shownAlert());
            EXPECT_EQ(shownAlert()->message(), c.message);
            // Dismissing the error brings the rename dialog back, so a second "alert 0" is needed
            // before the next case can start from a page without a dialog.
            run("alert 0");
            ASSERT_TRUE(shownAlert());
            EXPECT_EQ(shownAlert()->title(), "fav_group_rename");
            run("alert 0");
        } else {
            EXPECT_FALSE(shownAlert());
        }
        EXPECT_EQ(stored(), c.stored);
    }
    // The page's own row has to carry the new name as well as the database.
    EXPECT_EQ(page().nodes[1]->title(), "Zwei");
}

// Works on two groups so that each deletion can be seen to leave the other group's rows as they
// were.
TEST_F(FavoritesPageTest, DeletingTheLastChannelKeepsTheGroupAndDeletingAGroupRemovesItsRows)
{
    addGroup("G1");
    addGroup("G2");
    // DevA's second channel. Its m_nID is 102, but the row is read back as "1|2": device id and
    // channel number.
    groups()[0]->m_pChannels = {channel(0, 1)};
    groups()[1]->m_pChannels = {channel(1, 0), channel(0, 0)};
    QXDataBaseOperation::shareInstance().updateMultiFavor(groups()[0]);
    QXDataBaseOperation::shareInstance().updateMultiFavor(groups()[1]);
    // The page hears of the change only once the run loop has turned; viewWillAppear then rebuilds
    // the rows from it.
    run("settle");
    page().viewWillAppear(false);  // the database's change marked the page
    // Channel rows come back in the order they were inserted, so G2 lists DevB's channel before
    // DevA's, just as its list was filled.
    EXPECT_EQ(stored(), "G1|0|0\nG2|0|0\nG1|1|2\nG2|2|1\nG2|1|1\n");

    page().tableView_didSelectRowAtIndexPath(*page().myTable, {0, 0});
    EXPECT_EQ(page().title(), "G1");
    EXPECT_FALSE(page().m_favorChannelTableView->isHidden());
    ASSERT_EQ(page().tableView_numberOfRowsInSection(*page().m_favorChannelTableView, 0), 1);
    // Makes the call that the table makes when the user confirms a deletion. The row index refers
    // to the channels of the group that is open.
    page().tableView_commitEditingStyle_forRowAtIndexPath(*page().m_favorChannelTableView,
                                                          ui::TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(page().tableView_numberOfRowsInSection(*page().m_favorChannelTableView, 0), 0);
    EXPECT_EQ(stored(), "G1|0|0\nG2|0|0\nG2|2|1\nG2|1|1\n");
    ASSERT_EQ(groups().size(), 2u);
    EXPECT_TRUE(groups()[0]->m_pChannels.empty());
    page().backToFavoirGroupTableView();
    EXPECT_EQ(page().title(), "fun_favorite");
    EXPECT_TRUE(page().m_favorChannelTableView->isHidden());

    // Row 1 is G2, which still holds two channels when it is deleted.
    page().tableView_commitEditingStyle_forRowAtIndexPath(*page().myTable, ui::TableViewCellEditingStyle::Delete,
                                                          {0, 1});
    EXPECT_EQ(stored(), "G1|0|0\n");
    ASSERT_EQ(groups().size(), 1u);
    EXPECT_EQ(page().nodes.size(), 1u);
    EXPECT_EQ(page().tableView_numberOfRowsInSection(*page().myTable, 0), 1);
}

// Adds the way into the picker and a lookup for its device rows. Each test starts from a group
// "G"; the picker fills the group that is open on the page.
class FavoritePickerTest : public FavoritesTestBase {
protected:
    // Opens group "G" (holding DevA-2) and pushes the picker.
    QXDeviceListViewController& openPicker()
    {
        // The order matters: the group must exist before it gets a channel, the page must reload
        // before row 0 is opened, and the right button leads to the picker only while a group is
        // open.
        addGroup("G");
        groups()[0]->m_pChannels = {channel(0, 1)};
        QXDataBaseOperation::shareInstance().updateMultiFavor(groups()[0]);
        run("settle");
        page().viewWillAppear(false);
        page().tableView_didSelectRowAtIndexPath(*page().myTable, {0, 0});
        tapRightButton();
        run("settle");
        auto* picker = dynamic_cast<QXDeviceListViewController*>(delegate_->navigation->topViewController());
        EXPECT_TRUE(picker);
        return *picker;
    }
    // Finds a row by the device it holds, not by position, since expanding a device shifts the
    // rows below it. The type is compared first because any_cast throws when a node holds another
    // kind of data. Returns nullptr if no row matches.
    std::shared_ptr<TreeNode> deviceNode(QXDeviceListViewController& picker, size_t device)
    {
        for (const auto& n : picker.nodes)
            if (n->type() == 3 && std::any_cast<std::shared_ptr<QXDevice>>(n->data()) ==
                                      QXConfigration::shareInstance().pDevicesArray_[device])
                return n;
        return nullptr;
    }
};

TEST_F(FavoritePickerTest, SaveAppendsInDeviceThenChannelOrderAndLeavesTheSharedFlagsAlone)
{
    // The live page's marks of channels open in its grid.
    channel(0, 0)->m_bSelected = true;
    QXConfigration::shareInstance().pDevicesArray_[1]->m_bAllselected = true;
    auto& picker = openPicker();
    EXPECT_EQ(picker.curFavorGroup(), groups()[0]);
    ASSERT_EQ(picker.nodes.size(), 2u);  // devices start collapsed
    // Chosen in reverse order: DevB-2, DevA-1; DevA-2 is in the group already.
    picker.clickChannel(channel(1, 1));
    picker.clickChannel(channel(0, 0));
    // DevA-2 already belongs to the group, so this click chooses nothing and saving does not add
    // it twice.
    picker.clickChannel(channel(0, 1));
    EXPECT_FALSE(picker.isChosen(*channel(0, 1)));
    EXPECT_FALSE(picker.rowChecked(*deviceNode(picker, 0)));  // no zero channel: only its own check marks it
    picker.save();
    // Saving returns to the page by itself after some time, so the clock is moved in steps of 0.1,
    // at most 100 of them, until the page is on top.
    for (int i = 0; i < 100 && delegate_->navigation->topViewController() != &page(); ++i) run("advance 0.1");
    EXPECT_EQ(delegate_->navigation->topViewController(), &page());
    // DevA-2 stays first because it was there before. The new ones follow as DevA-1, then DevB-2,
    // although they were clicked the other way round.
    EXPECT_EQ(stored(), "G|0|0\nG|1|2\nG|1|1\nG|2|2\n");
    EXPECT_TRUE(channel(0, 0)->m_bSelected);
    EXPECT_TRUE(QXConfigration::shareInstance().pDevicesArray_[1]->m_bAllselected);
    page().viewWillAppear(false);
    EXPECT_EQ(page().tableView_numberOfRowsInSection(*page().m_favorChannelTableView, 0), 3);
}

TEST_F(FavoritePickerTest, DeviceMarksFollowChoicesOnlyWithAZeroChannelAndBackChangesNothing)
{
    auto& picker = openPicker();
    auto devA = deviceNode(picker, 0);
    auto devB = deviceNode(picker, 1);
    // The steps share one picker and add up, so their order must not change. Each gives the marks
    // expected for both devices, which also shows that a click on one leaves the other's mark
    // alone.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool devAChecked, devBChecked;
    } steps[] = {
        {"DevA-1 alone completes DevA but it has no zero channel", [&] { picker.clickChannel(channel(0, 0)); },
         false, false},
        {"DevA's own check", [&] { picker.clickChannel(channel(0, 0)), picker.check(devA); }, true, false},
        {"DevB-1", [&] { picker.clickChannel(channel(1, 0)); }, true, false},
        {"DevB-2", [&] { picker.clickChannel(channel(1, 1)); }, true, false},
        {"DevB-3 (zero channel) completes DevB", [&] { picker.clickChannel(channel(1, 2)); }, true, true},
        {"DevB's check clears its channels", [&] { picker.check(devB); }, true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(picker.rowChecked(*devA), s.devAChecked);
        EXPECT_EQ(picker.rowChecked(*devB), s.devBChecked);
    }
    // Clearing DevB took its channels out of the choice and left DevA's choice in place.
    EXPECT_FALSE(picker.isChosen(*channel(1, 0)));
    EXPECT_TRUE(picker.isChosen(*channel(0, 0)));
    // Expanding a second device collapses the first.
    devA->setExpanded(true);
    picker.onExpand(devA);
    // Two device rows plus DevA's two channels make 4. With DevB expanded in its place it is two
    // plus three, so 5.
    EXPECT_EQ(picker.nodes.size(), 4u);
    devB->setExpanded(true);
    picker.onExpand(devB);
    EXPECT_FALSE(devA->expanded());
    EXPECT_EQ(picker.nodes.size(), 5u);

    picker.back();
    run("settle");
    EXPECT_EQ(delegate_->navigation->topViewController(), &page());
    EXPECT_EQ(stored(), "G|0|0\nG|1|2\n");
    EXPECT_EQ(groups()[0]->m_pChannels.size(), 1u);
    // The next visit starts with nothing chosen.
    page().addFavorChannel();
    run("settle");
    // The same picker object is pushed again, so choices left over from the last visit would still
    // be there if they were not cleared.
    ASSERT_EQ(delegate_->navigation->topViewController(), &picker);
    EXPECT_FALSE(picker.isChosen(*channel(0, 0)));
    EXPECT_FALSE(picker.rowChecked(*devA));
}

TEST_F(FavoritePickerTest, ASecondTapOnAddWhileThePickerIsPushedDoesNotPushTwice)
{
    addGroup("G");
    page().tableView_didSelectRowAtIndexPath(*page().myTable, {0, 0});
    tapRightButton();
    // The button goes disabled as soon as the push starts, before the transition has settled.
    EXPECT_FALSE(static_cast<ui::Control*>(page().m_rightFunButton->customView().get())->isEnabled());
    // Calls the action directly, past the disabled button, so the page itself has to refuse the
    // second push. The stack then holds two controllers: the page and one picker.
    page().addFavorChannel();
    run("settle");
    EXPECT_EQ(delegate_->navigation->viewControllers().size(), 2u);
    EXPECT_EQ(delegate_->navigation->topViewController()->title(), "G");
}

}  // namespace
}  // namespace talvo::app::test

namespace talvo::app::test {
namespace {

class FavoritesGestureTest : public FavoritesTestBase {
protected:
    double screenWidth() { return page().myTable->frame().width(); }
    // Gives a point 22 below the top of the row's cell as "x,y" in window coordinates, ready for a
    // driver command. A row without a cell is reported as a failure and yields "0,0", so the null
    // cell is not used.
    std::string rowPoint(long row, double x = 100)
    {
        auto* cell = page().myTable->cellForRowAtIndexPath({0, row});
        EXPECT_TRUE(cell);
        if (!cell) return "0,0";
        ui::Point p = cell->convertPointToView({x, 22}, nullptr);
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
};

TEST_F(FavoritesGestureTest, ASwipeDeletesTheRowAndALongPressRenamesTheRowUnderTheFinger)
{
    addGroup("One");
    addGroup("Two");
    addGroup("Three");
    run("settle");
    // Starts at x 250 and moves 150 to the left, which uncovers the row's delete button without
    // deleting yet.
    run("pan " + rowPoint(0, 250) + " -150 0 0.15");
    run("settle");
    ASSERT_TRUE(page().myTable->rowShowingDeleteConfirmation());
    // Ten points from the right edge lies on the uncovered button.
    run("tap " + rowPoint(0, screenWidth() - 10));
    EXPECT_EQ(stored(), "Two|0|0\nThree|0|0\n");
    ASSERT_EQ(groups().size(), 2u);
    EXPECT_EQ(page().tableView_numberOfRowsInSection(*page().myTable, 0), 2);

    run("settle");
    // With "One" gone the rows have moved up, so row 1 is now "Three". The settle before it lets
    // the table finish, or the point could be taken from a cell still on its way.
    run("longpress " + rowPoint(1) + " 1.1");
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->title(), "fav_group_rename");
    EXPECT_EQ(page().m_groupNO, 1);
    shownAlert()->textFields().front()->setText("Drei");
    run("alert 1");
    EXPECT_EQ(stored(), "Two|0|0\nDrei|0|0\n");
}

}  // namespace
}  // namespace talvo::app::test

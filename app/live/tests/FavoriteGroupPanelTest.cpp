// The live page's favourites panel in the launched app: the selected
// window's channel goes into a tapped or new group, a group opens in the
// grid, and the dialog flag keeps the panel through a rotation.
#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/live/QXFavoriteGroupPanel.h"
#include "app/live/QXLivePreviewManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"

namespace talvo::app::test {
namespace {

// Runs the favourites panel inside the launched live page and checks each action from two sides:
// the panel and groups in memory, and the database file as a separate sqlite3 process reads it.
// SetUp adds one device with three channels and two groups, then tests open the panel with a
// channel or with null, standing for a window without one. Posts of the dialog flag are collected
// in shows_, so their whole order can be compared.
class FavoriteGroupPanelTest : public LiveAppTest {
protected:
    void SetUp() override
    {
        // The skip comes before the app is opened and before device_ is set, which is why TearDown
        // has to cope with a null device.
        if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
        openCameraMode();
        device_ = std::make_shared<QXDevice>();
        device_->m_nDeviceID = 7;
        device_->m_szDeviceName = "Cam";
        for (int c = 1; c <= 3; ++c) {
            auto channel = std::make_shared<QXChannel>();
            // The id (701 to 703) and the channel number (1 to 3) differ on purpose of telling
            // them apart: the stored rows expected below hold the number. Index i in m_Channels is
            // channel number i + 1.
            channel->m_nID = 700 + c;
            channel->m_nChannel = c;
            channel->m_szName = "Cam-" + std::to_string(c);
            channel->m_pDevice = device_;
            device_->m_Channels.push_back(channel);
        }
        QXConfigration::shareInstance().pDevicesArray_.push_back(device_);
        fd::NotificationCenter::defaultCenter().addObserver(
            "addGruopAlertViewShow", fd::Value(),
            [this](const fd::Notification& n) { shows_.push_back(n.userInfo["bAlertViewShow"].boolValue()); });
        // Two groups besides the start-up's default one: "Full" with
        // channels 3 and 1, "Empty" with none.
        for (const char* name : {"Full", "Empty"}) {
            auto group = std::make_shared<QXMultiFavor>();
            group->m_szName = name;
            if (std::string(name) == "Full") group->m_pChannels = {device_->m_Channels[2], device_->m_Channels[0]};
            // A group has to be entered twice: in the database, which storedRows reads, and in the
            // shared array, which rowOf searches.
            QXDataBaseOperation::shareInstance().addMultiFavor(group);
            groups().push_back(group);
        }
    }
    void TearDown() override
    {
        // The channels point back at their device, so emptying the list undoes the loop between
        // them. GoogleTest calls TearDown after a skipped SetUp too, hence the null check.
        if (device_) device_->m_Channels.clear();
        LiveAppTest::TearDown();
    }
    static std::vector<std::shared_ptr<QXMultiFavor>>& groups()
    {
        return QXConfigration::shareInstance().pMultiChannelsArray_;
    }
    std::shared_ptr<QXFavoriteGroupPanel> showPanel(std::shared_ptr<QXChannel> channel)
    {
        auto panel = QXFavoriteGroupPanel::create(&live(), std::move(channel));
        live().showPanelView(panel);
        run("settle");
        return panel;
    }
    static bool shown(const QXFavoriteGroupPanel& panel) { return panel.superview() != nullptr; }
    // The rows of the named group as the sqlite3 shell reads them.
    static std::string storedRows(const std::string& name)
    {
        // Rows come back as device|channel in the order they were inserted, for example 7|3 and
        // then 7|1 for "Full". The name goes into the SQL and the shell command as it stands, so
        // group names used here must hold no quotes.
        auto r = talvo::test::runCommand("sqlite3 -batch '" + QXDataBaseOperation::databaseFilePath() +
                                             "' \"SELECT R.DEVICEID, R.CHANNELID FROM R_FAVOR_CHANNEL R JOIN "
                                             "MULTIFAVOR M ON M.FAVORID = R.FAVORID WHERE M.NAME = '" +
                                             name + "' ORDER BY R.ROWID;\"",
                                         true);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    // Gives null when there is no key window, no root controller, or when the presented controller
    // is not an alert.
    ui::AlertController* alert() const
    {
        auto window = ui::Window::keyWindow();
        auto* root = window ? window->rootViewController() : nullptr;
        return root ? dynamic_cast<ui::AlertController*>(root->presentedViewController()) : nullptr;
    }
    // The position in the shared array serves as the table row. An unknown name gives
    // groups().size(), one past the last row, so callers can test for absence.
    size_t rowOf(const std::string& name) const
    {
        for (size_t i = 0; i < groups().size(); ++i)
            if (groups()[i]->m_szName.str() == name) return i;
        return groups().size();
    }

    std::shared_ptr<QXDevice> device_;
    std::vector<bool> shows_;
};

TEST_F(FavoriteGroupPanelTest, ATappedGroupTakesTheChannelOnceAndThePanelHides)
{
    auto channel = device_->m_Channels[1];
    // The cases run in order on the same database: the second finds the channel the first one
    // stored. A channel that is already in the group adds no row but still hides the panel; a null
    // channel does neither.
    struct Case {
        const char* group;
        std::shared_ptr<QXChannel> channel;
        bool hides;
        const char* rows;
    } cases[] = {
        {"Empty", channel, true, "7|2\n"},
        {"Empty", channel, true, "7|2\n"},                // already there: not again
        {"Full", nullptr, false, "7|3\n7|1\n"},           // no selected channel: nothing
        {"Full", device_->m_Channels[2], true, "7|3\n7|1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto panel = showPanel(c.channel);
        auto& page = *panel->favoritesViewController();
        EXPECT_TRUE(page.m_bLivePreview);
        EXPECT_EQ(page.myTable->frame().height(), 88);
        page.tableView_didSelectRowAtIndexPath(*page.myTable, {0, static_cast<long>(rowOf(c.group))});
        EXPECT_EQ(shown(*panel), !c.hides);
        EXPECT_EQ(storedRows(c.group), c.rows);
        // The case without a channel leaves its panel up, so it is taken down here before the next
        // one is shown.
        live().hidePanelView();
    }
}

TEST_F(FavoriteGroupPanelTest, ANewGroupFromThePanelTakesTheChannelAndTheDialogFlagFollows)
{
    auto panel = showPanel(device_->m_Channels[0]);
    panel->addGruopButtonClicked();
    ASSERT_TRUE(alert());
    EXPECT_EQ(shows_, std::vector<bool>{true});
    run("rotate landscape-left");  // the dialog is up: the panel stays
    EXPECT_TRUE(shown(*panel));
    run("rotate portrait");
    run("alert 0");  // cancel
    EXPECT_EQ(shows_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(shown(*panel));

    panel->addGruopButtonClicked();
    ASSERT_TRUE(alert());
    // The new group's name is typed into the dialog's first field, and button 1 confirms. Closing
    // posts false, the group takes channel number 1, and the panel hides.
    alert()->textFields().front()->setText("New");
    run("alert 1");
    EXPECT_EQ(shows_, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(shown(*panel));
    EXPECT_EQ(storedRows("New"), "7|1\n");

    // Without a channel the new group is empty and the panel stays.
    panel = showPanel(nullptr);
    panel->addGruopButtonClicked();
    alert()->textFields().front()->setText("Bare");
    run("alert 1");
    EXPECT_TRUE(shown(*panel));
    EXPECT_EQ(storedRows("Bare"), "");
    // Empty output above would also fit a group that was not created, so its presence is checked
    // separately.
    EXPECT_LT(rowOf("Bare"), groups().size());
    EXPECT_EQ(shows_.back(), false);
}

TEST_F(FavoriteGroupPanelTest, APreviewButtonOpensChannelIInWindowIAndAnEmptyGroupDoesNothing)
{
    auto panel = showPanel(nullptr);
    auto& page = *panel->favoritesViewController();
    // With no channels to open, the panel stays and no window gets a channel.
    page.preViewFavorsInGroup("Empty");
    EXPECT_TRUE(shown(*panel));
    EXPECT_TRUE(live().getLivemanager()->channelsBindtoPlayer().empty());
    auto cell = std::dynamic_pointer_cast<QXCollectionCell>(
        page.tableView_cellForRowAtIndexPath(*page.myTable, {0, static_cast<long>(rowOf("Empty"))}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->preViewBtn->isHidden());
    EXPECT_EQ(cell->preViewBtn->titleForState(ui::kControlStateNormal), "(0)");

    cell = std::dynamic_pointer_cast<QXCollectionCell>(
        page.tableView_cellForRowAtIndexPath(*page.myTable, {0, static_cast<long>(rowOf("Full"))}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->preViewBtn->titleForState(ui::kControlStateNormal), "(2)");
    // Sends the button's own touch-up action, so the path from the cell to the page is covered as
    // well.
    cell->preViewBtn->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_FALSE(shown(*panel));
    const auto bound = live().getLivemanager()->channelsBindtoPlayer();
    ASSERT_EQ(bound.size(), 2u);
    // Windows fill in the group's order, not by channel number: channel 3 comes first, then
    // channel 1.
    EXPECT_EQ(bound[0], device_->m_Channels[2]);
    EXPECT_EQ(bound[1], device_->m_Channels[0]);
}

TEST_F(FavoriteGroupPanelTest, TheFavouritesCommandShowsThePanelForTheEmptySelectedWindow)
{
    // Goes through the page's own command instead of showPanel. No channel has been opened, so the
    // selected window is empty, and the panel must still list the groups and close on cancel.
    live().onShowFavoritePanel();
    run("settle");
    EXPECT_TRUE(onScreen("add_group"));
    EXPECT_TRUE(onScreen("Full"));
    run("tap common_cancel");
    EXPECT_FALSE(onScreen("add_group"));
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Drives the local settings page and the option lists pushed from it, comparing the value labels
 * as drawn, the settings object in memory and, where python is present, the settings files. Each
 * test calls openMore and then openSettings, because row 0/0 leads to the settings page from the
 * More page. While an option page covers the settings page, page() can't be used: it dereferences
 * a cast of whatever is on top.
 */
#include "app/shell/tests/MoreFixture.h"

#include "app/shell/QXConfigurationViewController.h"
#include "app/shell/QXOptionViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app::test {
namespace {

class LocalSettingsTest : public MoreTest {
protected:
    void openSettings()
    {
        run("row 0/0");
        ASSERT_TRUE(topAs<QXConfigurationViewController>());
    }
    static QXConfigurationViewController& page() { return *topAs<QXConfigurationViewController>(); }
    // The value label's text of a row as drawn.
    static std::string shown(long row)
    {
        // The bracketed answers for a missing cell or label keep those failures apart from a row
        // whose value is an empty text, which some tests expect.
        auto* cell = page().tableView().cellForRowAtIndexPath(ui::IndexPath{0, row});
        if (!cell) return "<no cell>";
        for (const auto& sub : cell->contentView().subviews())
            if (auto* label = dynamic_cast<ui::Label*>(sub.get());
                label && label->tag() != QXConfigurationViewController::kTitleLabelTag)
                return label->text();
        return "<no value>";
    }
    static std::string rows() { return shown(0) + "|" + shown(1) + "|" + shown(2) + "|" + shown(3); }
    void expectStored(const std::string& key, int value)
    {
        // Without python this check passes silently, leaving the in-memory settings as the
        // evidence. The step is looked up in configFile1, the other keys in configFile2.
        if (!hasPython()) return;
        std::string root = pythonSettings(key == "nPtzStep" ? "configFile1" : "configFile2");
        // The step is matched by its number with a bool leaf right behind it, not by its key.
        if (key == "nPtzStep")
            EXPECT_NE(root.find("[\"int\", " + std::to_string(value) + "], [\"bool\""), std::string::npos) << root;
        else  // numbers of this file are kept as texts or as numbers
            EXPECT_TRUE(root.find("\"" + key + "\": [\"int\", " + std::to_string(value) + "]") != std::string::npos ||
                        root.find("\"" + key + "\": [\"str\", \"" + std::to_string(value) + "\"]") != std::string::npos)
                << root;
    }
};

TEST_F(LocalSettingsTest, FreshInstallShowsTheDefaults)
{
    openMore();
    openSettings();
    expectGolden("local-settings.txt", driver.screen());
    // The row texts and the selection indexes agree by position: step 5 is index 4, since steps
    // count from 1.
    EXPECT_EQ(rows(), "5|1x|30S|30S");
    EXPECT_EQ(page().m_curPtzStepSel, 4);
    EXPECT_EQ(page().m_curSnapShotModeSel, 0);
    EXPECT_EQ(page().m_curPushTimeSel, 1);
    EXPECT_EQ(page().m_curPreplaybackTimeSel, 5);
}

TEST_F(LocalSettingsTest, PickingAnOptionStoresItsValueAndReturns)
{
    openMore();
    openSettings();
    struct Pick {
        long row;
        const char* option;
        const char* key;  // in the settings files
        int stored;
        const char* rowsAfter;
    };
    // The picks build on each other, so every rowsAfter also holds the choices made before it;
    // reordering the list changes the expected texts.
    for (const Pick& p :
         {Pick{1, "5x", "Snapshot", 5, "5|5x|30S|30S"}, Pick{2, "1M", "pushTime", 4, "5|5x|1M|30S"},
          Pick{3, "60S", "fastPlayBackTime", 60, "5|5x|1M|60S"}, Pick{0, "8", "nPtzStep", 8, "8|5x|1M|60S"}}) {
        SCOPED_TRACE(p.option);
        // Read before the row is tapped, while the settings page is still on top. The option
        // page's title is this label up to its colon, or all of it if there is none.
        std::string title = page().fieldLabels[static_cast<size_t>(p.row)];
        run("row 0/" + std::to_string(p.row));
        auto* options = topAs<QXOptionViewController>();
        ASSERT_TRUE(options);
        EXPECT_EQ(options->title(), title.substr(0, title.find(':')));
        run(std::string("tap ") + p.option);
        ASSERT_TRUE(topAs<QXConfigurationViewController>());
        EXPECT_EQ(rows(), p.rowsAfter);
        expectStored(p.key, p.stored);
    }
    EXPECT_EQ(settings().nSnapshot(), 5);
    EXPECT_EQ(settings().emPushTime(), 4);
    EXPECT_EQ(settings().nFastPlayBackTime(), 60);
    EXPECT_EQ(settings().nPtzStep(), 8);
    EXPECT_EQ(page().m_curPreplaybackTimeSel, 11);
}

TEST_F(LocalSettingsTest, StoredValuesOutsideTheListsShowNothing)
{
    struct Stored {
        int pushTime;
        int fastPlayBack;
        const char* rows;
    };
    // The expected texts fit whole steps of five seconds, index = value / 5 - 1: 7 gives 0 (5S)
    // and 64 gives 11 (60S), while 3 gives -1 and 65 gives 12, both outside the list.
    for (const Stored& s : {Stored{2, 7, "5|1x|30S|5S"}, Stored{3, 3, "5|1x||"}, Stored{16, 65, "5|1x|5M|"},
                            Stored{0, 64, "5|1x||60S"}}) {
        SCOPED_TRACE(s.rows);
        openMore();
        // Set after openMore, which wipes the sandbox, and before the settings page is opened and
        // reads them.
        settings().setEmPushTime(s.pushTime);
        settings().setNFastPlayBackTime(s.fastPlayBack);
        openSettings();
        EXPECT_EQ(rows(), s.rows);
    }
}

TEST_F(LocalSettingsTest, BackFromTheOptionPageStoresThePreselectedOption)
{
    openMore();
    settings().setNFastPlayBackTime(7);
    settings().setEmPushTime(3);
    openSettings();
    // Nothing is tapped on the option page, yet going back reports its preselected index 0, so the
    // stored 7 becomes 5.
    run("row 0/3");
    EXPECT_TRUE(onScreen("5S"));
    run("back");
    ASSERT_TRUE(topAs<QXConfigurationViewController>());
    EXPECT_EQ(settings().nFastPlayBackTime(), 5);
    expectStored("fastPlayBackTime", 5);
    // A push time of no option preselects the index last found: 0 here.
    run("row 0/2");
    run("back");
    EXPECT_EQ(settings().emPushTime(), 1);
    EXPECT_EQ(rows(), "5|1x|15S|5S");
}

// An answer of the option page without an index of the row's list stores
// nothing.
TEST_F(LocalSettingsTest, AnAnswerWithoutAnOptionStoresNothing)
{
    openMore();
    openSettings();
    // Held by a shared pointer because page() no longer finds the settings page once the option
    // page is pushed.
    auto settingsPage = std::dynamic_pointer_cast<QXConfigurationViewController>(page().shared_from_this());
    ASSERT_TRUE(settingsPage);
    run("row 0/0");
    ASSERT_TRUE(settingsPage->optionController);
    // Index 8 is one past the last step. The answers are looped over by value because the callback
    // takes a non-const reference.
    for (std::vector<long> answer : {std::vector<long>{}, std::vector<long>{8}, std::vector<long>{-1}}) {
        settingsPage->Controller_didSelectedIndexes(*settingsPage->optionController, answer);
        EXPECT_EQ(settings().nPtzStep(), 5);
    }
}

}  // namespace
}  // namespace talvo::app::test

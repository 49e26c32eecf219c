// The page indicator under the grid: dots for 2 to 8 pages, the text
// "page/pages" for 9 or more, neither for one page; the manager's starting
// values and the notifications it follows.
#include <gtest/gtest.h>

#include "app/core/QXPageControl.h"
#include "app/live/tests/LiveFixture.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app::test {
namespace {

// The rows stand on both sides of the limits: 1 shows neither, 8 is the last count with dots and 9
// the first with text. Both orientations go through the same rows.
TEST_F(LivePageTest, ThePageIndicatorShowsDotsOrTextByThePageCount)
{
    show();
    auto* manager = page().getLivemanager();
    auto& dots = *manager->pager();
    auto& text = *manager->lblPager();
    struct Row {
        long pages;
        bool textShown;
        bool dotsShown;
    };
    const Row rows[] = {{1, false, false}, {5, false, true}, {8, false, true}, {9, true, false}, {12, true, false}};
    for (const char* orientation : {"portrait", "landscape-left"}) {
        run(std::string("rotate ") + orientation);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(orientation) + " " + std::to_string(row.pages));
            // The current page counts from 1 here, while the dots count from 0: page 3 is dot 2.
            // With one page the dots stay at 0.
            manager->updatePager_current(row.pages, 3);
            // The text is kept up to date even while hidden, so with one page it reads "3/1"
            // without being seen.
            EXPECT_EQ(text.text(), "3/" + std::to_string(row.pages));
            EXPECT_EQ(!text.isHidden(), row.textShown);
            EXPECT_EQ(!dots.isHidden(), row.dotsShown);
            EXPECT_EQ(dots.numberOfPages(), row.pages);
            EXPECT_EQ(dots.currentPage(), row.pages == 1 ? 0 : 2);
            // Sizes and centres come from a layout pass, so the main loop has to settle before
            // they are checked.
            fd::MainLoop::settle();
            EXPECT_EQ(dots.frame().size, (ui::Size{100, 10}));
            EXPECT_EQ(text.frame().size, (ui::Size{60, 15}));
            EXPECT_EQ(dots.center(), text.center());
        }
    }
    // In landscape the indicator sits at the top centre, in portrait at the
    // top of the control row.
    EXPECT_EQ(text.center(), (ui::Point{568 / 2.0, 12}));
    run("rotate portrait");
    // Works out to (160, 392): half the portrait width, and 504 - 46 - 76 + 10 from the top.
    EXPECT_EQ(text.center(), (ui::Point{160, 504 - 46 - 76 + 10}));
}

// Outside view mode the grid gives the page count; in view mode the number of saved views replaces
// it.
TEST_F(LivePageTest, ThePageCountComesFromTheGridOrTheSavedViews)
{
    show();
    auto* manager = page().getLivemanager();
    auto& dots = *manager->pager();
    auto& text = *manager->lblPager();
    manager->onPageCountChanged();  // 4 windows a page, 16 windows: 4 pages
    EXPECT_EQ(dots.numberOfPages(), grid().getTotalPageCount());
    EXPECT_EQ(!dots.isHidden(), grid().getTotalPageCount() > 1 && grid().getTotalPageCount() < 9);
    manager->setBInViewMode(true);
    for (size_t views : {12u, 5u, 1u}) {
        SCOPED_TRACE(views);
        // The same empty view is repeated, since the number of entries is what counts. Twelve
        // gives text, five gives dots and one gives neither.
        manager->pViewsGroups.assign(views, std::make_shared<QXMultiFavor>());
        manager->onPageCountChanged();
        EXPECT_EQ(dots.numberOfPages(), static_cast<long>(views));
        EXPECT_EQ(!text.isHidden(), views >= 9);
        EXPECT_EQ(!dots.isHidden(), views > 1 && views < 9);
    }
}

// Checks what the manager holds once the page is shown and before any command: its idle values,
// its three window indexes and its links to the grid and the page.
TEST_F(LivePageTest, TheManagerStartsWithNoPtzCommandAndTheColourRecordSized)
{
    show();
    auto* manager = page().getLivemanager();
    EXPECT_EQ(manager->ptzCmd, 128u);
    EXPECT_FALSE(manager->bAudioOpened());
    EXPECT_EQ(manager->videoColor_.nStructSize, 1352);
    // The size has to be filled in at three levels: the record, its colour entries and the time
    // section inside each entry. Setting the outer one alone would fail here.
    for (const auto& entry : manager->videoColor_.stuColor) {
        EXPECT_EQ(entry.nStructSize, 56);
        EXPECT_EQ(entry.stuTimeSection.nStructSize, 32);
    }
    EXPECT_EQ(manager->eptazIndex(), 0);
    EXPECT_EQ(manager->audioIndex(), 1);
    EXPECT_EQ(manager->recordIndex(), 2);
    EXPECT_EQ(manager->mPlayWindow(), &grid());
    // The manager holds the page as its callback base, so the page's address is converted to that
    // base before the comparison.
    EXPECT_EQ(manager->callback(), static_cast<liveManagerCallback*>(&page()));
    // The link goes both ways: the manager knows the grid, and the grid reports to the manager as
    // its window listener.
    EXPECT_EQ(grid().getWinListener().get(), manager);
}

// The manager follows its notifications from construction to its end.
class CountingManager : public QXLivePreviewManager {
public:
    static std::shared_ptr<CountingManager> make()
    {
        auto m = std::make_shared<CountingManager>();
        m->init();
        return m;
    }
    std::vector<std::string> heard;
    void applicationDidEnterBackground() override { heard.push_back("background"); }
    void applicationWillEnterForeground() override { heard.push_back("foreground"); }
    void onDeviceDisconnect(const std::string& uuid) override { heard.push_back("disconnect " + uuid); }
    void handlePswProtectConfirm() override { heard.push_back("psw"); }
    void onTalkDisconnect() override { heard.push_back("talk"); }
    void answerCalling() override { heard.push_back("answer"); }
    void hangUpCalling() override { heard.push_back("hangup"); }
    void handleCalling() override { heard.push_back("calling"); }
    void onChannelNameChanged() override { heard.push_back("names"); }
};

TEST_F(LivePageTest, TheManagerHearsItsNotificationsUntilItEnds)
{
    show();
    auto manager = CountingManager::make();
    auto& centre = fd::NotificationCenter::defaultCenter();
    centre.post(fd::kApplicationDidEnterBackgroundNotification);
    centre.post(fd::kApplicationWillEnterForegroundNotification);
    // The device's id travels as the notification's object and has to reach the handler as the
    // string "7".
    centre.post("DeviceDisconnect", fd::Value("7"));
    for (const char* name : {"pswProtectConfirm", "TalkStateDisconnect", "door_answerCallingNotify",
                             "door_hangUpCallingNotify", "door_callingNotify", "ChannelNameChangeNotify"})
        centre.post(name);
    // The list is compared as a whole, so a handler called twice, missed or called out of order
    // fails too.
    EXPECT_EQ(manager->heard, (std::vector<std::string>{"background", "foreground", "disconnect 7", "psw", "talk",
                                                        "answer", "hangup", "calling", "names"}));
    // Counted just before the manager ends, so that observers registered by the page cancel out in
    // the difference.
    const size_t before = centre.observerCount();
    manager.reset();
    // Eleven observers go with the manager, two more than the nine notifications posted above. One
    // left behind would still be registered for an object that has ended. A change in the number
    // of notifications followed has to change this number too.
    EXPECT_EQ(centre.observerCount(), before - 11);
}

}  // namespace
}  // namespace talvo::app::test

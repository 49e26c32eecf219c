/*
 * Checks the help window that lays pages over the application, and the small helpers behind bar
 * items, second-level pages and buttons with picture and text. The help tests work on one shared
 * window: a page is a subview of it, and whether a page may still be shown is a flag in the
 * settings that outlives a launch. The helper tests mostly launch first, some with a device
 * profile of their own, because the results depend on the system version and the idiom.
 */
#include "app/shell/MMHelpWindow.h"
#include "app/shell/QXSecondLevelViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "app/shell/UIButtonML.h"
#include "app/shell/tests/ShellFixture.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app::test {
namespace {

namespace ui = platform::ui;

// Counting subviews tells how many help pages are stacked. The hidden state is asked separately,
// because the window must also go away once its last page has been tapped off.
class HelpWindowTest : public ShellTest {
protected:
    static MMHelpWindow& help() { return MMHelpWindow::shareInstance(); }
    static size_t pages() { return help().helpWindow().subviews().size(); }
    static bool shown() { return !help().helpWindow().isHidden(); }
};

TEST_F(HelpWindowTest, LandscapeShowsNothingAndLeavesTheFlagSet)
{
    launchPastSplash();
    run("tap image:door_mainmenu_camera_n");  // the live page turns
    run("tap 160,300");                       // its own help page
    run("rotate landscape-left");
    // In landscape the call must neither add a page nor use up the flag. Otherwise the same call
    // after turning back to portrait would find the flag cleared and the user would never see this
    // page.
    help().showPage(3);
    EXPECT_EQ(pages(), 0u);
    EXPECT_TRUE(settings().bShowHelp4());
    run("rotate portrait");
    help().showPage(3);
    EXPECT_EQ(pages(), 1u);
    EXPECT_FALSE(settings().bShowHelp4());
}

TEST_F(HelpWindowTest, TypesOneAndTwoTakeTwoTapsAndAreShownOnce)
{
    launchPastSplash();
    // Both pages lie in the window together, so the first tap takes the count from 2 to 1 with the
    // window still shown, and the second empties and hides it. Asking for type 1 again adds
    // nothing, since showing it cleared its flag.
    help().showPage(1);
    help().showPage(2);
    run("settle");
    expectGolden("help-pages.txt", driver.screen());
    run("tap 160,300");
    EXPECT_EQ(pages(), 1u);
    EXPECT_TRUE(shown());
    run("tap 160,300");
    EXPECT_EQ(pages(), 0u);
    EXPECT_FALSE(shown());
    help().showPage(1);
    EXPECT_EQ(pages(), 0u);
    launch();  // the flags were saved
    EXPECT_FALSE(help().shouldShowPage(1));
    EXPECT_FALSE(help().shouldShowPage(2));
    EXPECT_FALSE(help().shouldShowPage(5));
}

TEST_F(HelpWindowTest, AMissingPictureStillCoversAndClearsItsFlag)
{
    launchPastSplash();
    help().showPage(4);  // no door-station help picture in the bundle
    EXPECT_EQ(pages(), 1u);
    EXPECT_FALSE(settings().bShowHelp1_door());
    // Had the tap reached the chooser below, it would have opened the camera mode and stored index
    // 1. The index staying at 0 shows that the cover took it.
    run("tap image:door_mainmenu_camera_n");  // the cover takes the tap
    EXPECT_FALSE(shown());
    EXPECT_EQ(settings().nCurrentControllerIndex(), 0);
}

TEST_F(HelpWindowTest, ShortScreensGetTheSmallPictures)
{
    fd::DeviceProfile device;
    device.screen = fd::kScreenShort;
    launchPastSplash(device);
    EXPECT_EQ(MMHelpWindow::pictureOf(0), "4s help11_vto.png");
    EXPECT_EQ(MMHelpWindow::pictureOf(4), "door_4s_help1.png");
    EXPECT_EQ(MMHelpWindow::pictureOf(7), "");
}

class BasesTest : public ShellTest {};

TEST_F(BasesTest, BarItemsGetTheSpacerFromSystemSevenOn)
{
    struct Case {
        const char* version;
        size_t withItem;
        size_t withoutItem;
    };
    // On 8.0 a spacer goes in front of the item, so one item gives two entries and a null item
    // leaves the spacer alone. On 6.0 there is no spacer, which gives one entry and none.
    for (const Case& c : {Case{"8.0", 2, 1}, Case{"6.0", 1, 0}}) {
        SCOPED_TRACE(c.version);
        fd::DeviceProfile device;
        device.systemVersion = c.version;
        launchPastSplash(device);
        ui::NavigationItem item;
        setLeftBarButtonItem(item, ui::BarButtonItem::withTitle("x", ui::BarButtonItem::Style::Plain, {}));
        ASSERT_EQ(item.leftBarButtonItems().size(), c.withItem);
        // The spacer has to be the first entry, as its negative width acts on what follows it.
        if (c.withItem == 2) EXPECT_EQ(item.leftBarButtonItems()[0]->width(), -12);
        setRightBarButtonItem(item, nullptr);
        ASSERT_EQ(item.rightBarButtonItems().size(), c.withoutItem);
        if (c.withoutItem == 1)
            EXPECT_EQ(item.rightBarButtonItems()[0]->systemItem(), ui::BarButtonItem::SystemItem::FixedSpace);
    }
}

TEST_F(BasesTest, NavigationButtonTypeTwoPlacesNothing)
{
    launchPastSplash();
    ui::ViewController page;
    int taps = 0;
    // Type 2 leaves both sides of the bar empty, so this handler has no button to run it. The
    // later count of one tap therefore comes from the type 1 button alone.
    QXUIButtonHelper::initNavigationButton(page, ui::Rect(0, 0, 32, 32), "common_nav_menu_n", "missing", 2,
                                           [&] { ++taps; });
    EXPECT_TRUE(page.navigationItem().leftBarButtonItems().empty());
    EXPECT_TRUE(page.navigationItem().rightBarButtonItems().empty());
    QXUIButtonHelper::initNavigationButton(page, ui::Rect(0, 0, 32, 32), "common_nav_menu_n", "missing", 1,
                                           [&] { ++taps; });
    // The button is the last entry, because a spacer may stand before it.
    auto item = page.navigationItem().rightBarButtonItems().back();
    auto* button = dynamic_cast<ui::Button*>(item->customView().get());
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->backgroundImageForState(ui::kControlStateNormal));
    button->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(BasesTest, SecondLevelPageHasAHomeButtonOnAPhoneOnly)
{
    for (auto idiom : {fd::Idiom::Phone, fd::Idiom::Tablet}) {
        fd::DeviceProfile device;
        device.idiom = idiom;
        launchPastSplash(device);
        auto root = std::make_shared<ui::ViewController>();
        auto navigation = std::make_shared<ui::NavigationController>(root);
        auto page = std::make_shared<QXSecondLevelViewController>();
        navigation->pushViewController(page, false);
        // Asking for the view makes sure that it is loaded before the bar items are read.
        page->view();
        bool phone = idiom == fd::Idiom::Phone;
        ASSERT_EQ(page->navigationItem().leftBarButtonItems().size(), phone ? 2u : 0u);
        if (!phone) continue;
        // Entry 0 is the spacer and entry 1 the home button. Pressing it takes the navigation
        // stack from two pages back to the root.
        auto* button = dynamic_cast<ui::Button*>(page->navigationItem().leftBarButtonItems()[1]->customView().get());
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
}

TEST_F(BasesTest, IconAndTextButtonsGetTheirTextRoom)
{
    // Shorter texts get 15 points on top of their width, as 100 becomes 115 and 199 becomes 214. A
    // width of 250 gets only 215, less than the text itself needs.
    EXPECT_EQ(textRoomForWidth(250), 215);
    EXPECT_EQ(textRoomForWidth(100), 115);
    EXPECT_EQ(textRoomForWidth(199), 214);
    launchPastSplash();
    auto image = bundleImage("menu_body_home_n");
    ASSERT_TRUE(image);
    // Both orientations keep the button's origin and height and replace its zero width by text
    // room plus picture width. Only in orientation 3 is the picture pushed right by the text room,
    // which puts it behind the words; in orientation 2 its left inset stays 0.
    for (int orientation : {2, 3}) {
        ui::Button button(ui::Rect(10, 20, 0, 40));
        std::string text = "Door";
        setImage_withLabel_forState_ortion(button, image, text, ui::kControlStateNormal, orientation);
        double room = textRoomForWidth(button.titleLabel().font().sizeOfText(text).width);
        EXPECT_EQ(button.frame(), ui::Rect(10, 20, room + image->size().width, 40));
        EXPECT_EQ(button.titleForState(ui::kControlStateNormal), text);
        EXPECT_EQ(button.imageEdgeInsets().left, orientation == 3 ? room : 0);
    }
    // Text before the image (the door title and its arrow): laid out, the
    // image starts after the words and ends inside the button, for a short
    // and a long title.
    auto arrow = bundleImage("door_livepreview_title_down_n");
    ASSERT_TRUE(arrow);
    for (std::string text : {"Live view", "Playback", "A much longer title for the door page"}) {
        ui::Button button(ui::Rect(0, 0, 0, 36));
        button.titleLabel().setFont(ui::Font::boldSystemFontOfSize(20));
        setImage_withLabel_forState_ortion(button, arrow, text, ui::kControlStateNormal, 3);
        // The button is in no window, so nothing else would lay it out before the frames are read.
        button.layoutSubviews();
        const ui::Rect words = button.titleLabel().frame(), picture = button.imageView().frame();
        EXPECT_GE(picture.x(), words.maxX()) << text;
        // Half a point is allowed for rounding at the right edge.
        EXPECT_LE(picture.maxX(), button.bounds().width() + 0.5) << text;
        EXPECT_GE(words.x(), 0) << text;
    }
}

}  // namespace
}  // namespace talvo::app::test

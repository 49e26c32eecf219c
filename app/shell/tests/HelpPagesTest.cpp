/*
 * Opens the help topics from the More page and checks which document each one loads, how a failed
 * load looks and how back moves through followed links. Most tests go by rows, links and back
 * commands of the driver and then compare the file name in the web view's current address. A name
 * does not prove that anything was drawn, so one test also compares pixels and finds a link by its
 * colour.
 */
#include "app/shell/tests/MoreFixture.h"

#include <filesystem>

#include "app/shell/QXHelpViewcontroller.h"
#include "app/shell/QXHelpsViewController.h"
#include "app/shell/QXMoreViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/WebView.h"

namespace talvo::app::test {
namespace {

class HelpPagesTest : public MoreTest {
protected:
    void openTopics(fd::DeviceProfile device = fd::DeviceProfile())
    {
        openMore(std::move(device));
        run("row 1/0");
        ASSERT_TRUE(topAs<QXHelpsViewController>());
    }
    // Null when the top page is of another type, so tests assert on it before they reach into the
    // page.
    static QXHelpViewcontroller* help() { return topAs<QXHelpViewcontroller>(); }
    // The document shown, by its file name.
    static std::string document()
    {
        auto* page = help();
        // The two placeholder texts let a failed comparison tell a wrong page from a help page
        // that has loaded nothing.
        if (!page || !page->helpWebView) return "<no help page>";
        auto url = page->helpWebView->currentUrl();
        return url ? std::filesystem::path(url->path()).filename().string() : "<nothing>";
    }
};

TEST_F(HelpPagesTest, DocumentFollowsTheLanguageAndTheIdiom)
{
    struct Case {
        const char* language;
        fd::Idiom idiom;
        const char* file;
    };
    // Simplified Chinese, with or without a region, gets the plain file name, while traditional
    // Chinese and English both get the _en one. The tablet case repeats the first language and
    // differs only in idiom, so the changed file name comes from the idiom.
    for (const Case& c :
         {Case{"zh-Hans-CN", fd::Idiom::Phone, "Playback_Phone.html"},
          Case{"zh-Hans", fd::Idiom::Phone, "Playback_Phone.html"},
          Case{"zh-Hant", fd::Idiom::Phone, "Playback_Phone_en.html"},
          Case{"en-US", fd::Idiom::Phone, "Playback_Phone_en.html"}, Case{"zh-Hans-CN", fd::Idiom::Tablet, "help"}}) {
        SCOPED_TRACE(std::string(c.language) + " " + c.file);
        fd::DeviceProfile device;
        device.preferredLanguages = {c.language};
        device.idiom = c.idiom;
        openTopics(device);
        run("row 0/2");
        ASSERT_TRUE(help());
        EXPECT_EQ(help()->title(), "fun_playback");
        EXPECT_EQ(document(), c.file);
        // A finished load shows in three places: no failure picture, a fully opaque web view and
        // no waiting view left behind.
        EXPECT_FALSE(onScreen("image:common_body_fail_n"));
        EXPECT_EQ(help()->helpWebView->alpha(), 1);
        EXPECT_FALSE(help()->waitview);
    }
}

TEST_F(HelpPagesTest, TopicsOpenTheirDocuments)
{
    openTopics();
    expectGolden("help-topics.txt", driver.screen());
    // In the order of the rows, so row 0 expects Newfeature_Phone_en.html and row 7
    // Push_Phone_en.html. Going back in each round puts the topics list on top again for the next
    // row command.
    const char* files[] = {"Newfeature", "Preview", "Playback", "Device", "Files", "E-map", "Fav", "Push"};
    for (long row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        run("row 0/" + std::to_string(row));
        EXPECT_EQ(document(), std::string(files[row]) + "_Phone_en.html");
        run("back");
        ASSERT_TRUE(topAs<QXHelpsViewController>());
    }
}

TEST_F(HelpPagesTest, MissingDocumentShowsTheFailureViewAndBackLeaves)
{
    openTopics();
    // Row 6 is the Fav topic. Its file has to go before the row is opened, so that the load itself
    // fails.
    std::filesystem::remove(fd::Bundle::main().bundlePath() + "/Fav_Phone_en.html");
    // Captured only around the opening of the row, so output of the launch cannot satisfy the
    // search below.
    testing::internal::CaptureStderr();
    run("row 0/6");
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(help());
    // The failure's description is a console line.
    EXPECT_NE(console.find("The requested URL was not found on this server.\n"), std::string::npos) << console;
    expectGolden("help-missing.txt", driver.screen());
    EXPECT_TRUE(onScreen("image:common_body_fail_n"));
    EXPECT_TRUE(onScreen("The requested URL was not found on this server."));
    // The words are read whole at 12 points or more (shrunk to one line
    // they were 6 points high).
    ASSERT_TRUE(help()->loadFailedLabel);
    EXPECT_GE(help()->loadFailedLabel->effectiveFont().pointSize(), 12);
    EXPECT_FALSE(help()->loadFailedLabel->isTruncated());
    // The web view is made transparent on failure, so that no empty page shows together with the
    // failure view.
    EXPECT_EQ(help()->helpWebView->alpha(), 0);
    run("back");
    EXPECT_TRUE(topAs<QXHelpsViewController>());
}

TEST_F(HelpPagesTest, BackReturnsThroughFollowedLinksBeforeClosing)
{
    openTopics();
    run("row 0/1");
    EXPECT_EQ(document(), "Preview_Phone_en.html");
    // Each followed link adds a step to the web view's history. With Preview, Playback and Device
    // visited, two backs walk through the documents and only the third closes the page.
    run("link Playback");
    EXPECT_EQ(document(), "Playback_Phone_en.html");
    run("link Devices");
    EXPECT_EQ(document(), "Device_Phone_en.html");
    run("back");
    EXPECT_EQ(document(), "Playback_Phone_en.html");
    run("back");
    EXPECT_EQ(document(), "Preview_Phone_en.html");
    run("back");
    EXPECT_TRUE(topAs<QXHelpsViewController>());
}

// The help page draws its document: its heading's rows are the pixels of the
// same heading drawn alone, and a tap on the "next topic" link (found by its
// blue letters) opens that topic.
TEST_F(HelpPagesTest, PageDrawsItsHeadingAndItsNextTopicLinkOpensByATap)
{
    openTopics();
    run("row 0/3");
    ASSERT_EQ(document(), "Device_Phone_en.html");
    auto& web = *help()->helpWebView;
    auto page = web.drawing();
    ASSERT_TRUE(page);

    // A second web view of the same bounds wraps and scales its text like the page, so its heading
    // can be compared pixel by pixel. It joins the same superview to be laid out and drawn there.
    auto alone = std::make_shared<ui::WebView>(web.bounds());
    web.superview()->addSubview(alone);
    alone->loadHTMLString("<html><body><h1>Devices</h1></body></html>", std::nullopt);
    run("settle");
    auto heading = alone->drawing();
    // Taken away again, as it would otherwise lie over the page and catch the tap on the link. The
    // drawing is held separately.
    alone->removeFromSuperview();
    ASSERT_TRUE(heading);
    ASSERT_EQ(heading->width(), page->width());
    // A pixel is ink when one of its channels is below 160. White is not, black is, and so is pure
    // blue, because its red and green are 0.
    auto ink = [](uint32_t p) { return ((p >> 16) & 0xFF) < 160 || ((p >> 8) & 0xFF) < 160 || (p & 0xFF) < 160; };
    // The rows of the heading's letters (the first rows with ink).
    int first = -1, last = -1;
    // The scan ends at the first empty row after the letters, so first and last enclose a single
    // line of text.
    for (int y = 0; y < heading->height(); ++y) {
        bool any = false;
        for (int x = 0; x < heading->width() && !any; ++x) any = ink(heading->pixel(x, y));
        if (any && first < 0) first = y;
        if (any) last = y;
        if (!any && first >= 0) break;
    }
    // Without ink both stay at -1 and the difference is 0, so a blank drawing fails here and does
    // not pass the comparison with nothing compared.
    ASSERT_GT(last - first, 10);
    // Compared at the same row numbers and over the full width, so a heading that is shifted or
    // has something beside it fails too.
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < page->width(); ++x)
            ASSERT_EQ(page->pixel(x, y), heading->pixel(x, y)) << "row " << y << " column " << x;

    // The link's letters: the blue ones of the page's last line of text.
    int lastInk = page->height() - 1, lineTop = 0;
    auto rowInk = [&](int y) {
        for (int x = 0; x < page->width(); ++x)
            if (ink(page->pixel(x, y))) return true;
        return false;
    };
    while (lastInk > 0 && !rowInk(lastInk)) --lastInk;
    // From the lowest row with ink, go up while the row above has ink as well; the gap between
    // lines ends the climb.
    lineTop = lastInk;
    while (lineTop > 0 && rowInk(lineTop - 1)) --lineTop;
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = lineTop; y <= lastInk; ++y)
        for (int x = 0; x < page->width(); ++x) {
            uint32_t p = page->pixel(x, y);
            // Strong blue with little red picks the link's letters and leaves out black text and
            // white ground. The sums give the average position of these pixels.
            if ((p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 100) sx += x, sy += y, ++n;
        }
    // This also keeps the division by n below from dividing by zero.
    ASSERT_GT(n, 20);
    // The drawing counts pixels and taps count points. With 640 pixels over 320 points the scale
    // is 2, and pixel column 200 is point 100. A null target view converts to window coordinates,
    // which the tap needs.
    double scale = page->width() / web.bounds().width();
    ui::Point at = web.convertPointToView(ui::Point{sx / n / scale, sy / n / scale}, nullptr);
    run("tap " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
    EXPECT_EQ(document(), "Files_Phone_en.html");
    run("back");
    EXPECT_EQ(document(), "Device_Phone_en.html");
}

TEST_F(HelpPagesTest, DeclarationFromTheAboutPage)
{
    openMore();
    run("row 1/1");
    run("row 0/0");
    ASSERT_TRUE(help());
    EXPECT_EQ(help()->title(), "help_declare");
    EXPECT_EQ(document(), "Declare_Phone_en.html");
    EXPECT_TRUE(onScreen("Declaration"));
}

TEST_F(HelpPagesTest, WebAddressesAreEscapedBeforeLoading)
{
    openMore();
    // The space and the ü cannot stand in an address as they are. The host ends in .invalid, which
    // is reserved and never resolves, so the load fails and no current address is set.
    auto page = QXHelpViewcontroller::initWithUrlString("http://feedback.invalid/a b/ü", "t");
    centre()->pushViewController(page, false);
    run("settle");
    EXPECT_TRUE(onScreen("image:common_body_fail_n"));
    EXPECT_EQ(page->helpWebView->currentUrl(), std::nullopt);
}

}  // namespace
}  // namespace talvo::app::test

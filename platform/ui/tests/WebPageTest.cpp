// The web view's drawing of a page (laid out by HtmlPainter): headings,
// paragraphs, list markers and pictures land where a reader expects them,
// a tap on a link opens its page, a long page scrolls.
#include <cstdint>
#include <vector>

#include "platform/foundation/Url.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

using WebPageTest = ScreenTest;

uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }
bool ink(uint32_t p) { return channel(p, 16) < 160 || channel(p, 8) < 160 || channel(p, 0) < 160; }
bool red(uint32_t p) { return channel(p, 16) > 200 && channel(p, 8) < 40 && channel(p, 0) < 40; }
bool linkBlue(uint32_t p) { return channel(p, 0) > 120 && channel(p, 16) < 100; }

// Runs of rows holding ink: [first, last] pixel rows of each band.
std::vector<std::pair<int, int>> inkBands(const Bitmap& b, int x0, int x1)
{
    std::vector<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = 0; y < b.height(); ++y) {
        bool any = false;
        for (int x = x0; x < x1 && !any; ++x) any = ink(b.pixel(x, y));
        if (any && !inside) bands.push_back({y, y});
        if (any) bands.back().second = y;
        inside = any;
    }
    return bands;
}

class NavigationLog : public WebViewDelegate {
public:
    std::vector<std::string> asked;
    bool webView_shouldStartLoadWithRequest_navigationType(WebView&, const fd::Url& url,
                                                           WebViewNavigationType type) override
    {
        asked.push_back(url.absoluteString().substr(url.absoluteString().rfind('/') + 1) + " " +
                        std::to_string(static_cast<int>(type)));
        return true;
    }
};

std::string redPicture(int w, int h)
{
    ImageContext context(Size{double(w), double(h)}, true, 1);
    context.context().setFillColor(Color::redColor());
    context.context().fillRect(Rect(0, 0, w, h));
    auto bytes = context.bitmap()->encodePng();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(WebPageTest, HeadingParagraphListAndPictureAreDrawnInOrder)
{
    putBundleFile("red.png", redPicture(40, 20));
    putBundleFile("Topic_en.html",
                  "<html><head><title>Topic</title></head><body>"
                  "<h1>Heading</h1><p>plain words</p><ul><li>item</li></ul><p><img src=\"red.png\"></p></body></html>");
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    screen->view().addSubview(web);
    web->loadRequest(fd::Url::fileUrl(bundleFile("Topic_en.html")));
    settle();
    auto bitmap = web->drawing();
    ASSERT_TRUE(bitmap);
    double s = bitmap->width() / 320.0;

    // The picture at its own size, once.
    long reds = 0;
    int redTop = bitmap->height();
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x)
            if (red(bitmap->pixel(x, y))) ++reds, redTop = std::min(redTop, y);
    EXPECT_NEAR(double(reds), 40 * 20 * s * s, 40 * s * 2);

    // Text bands above it: the heading, the paragraph, the list item; the
    // heading's letters are taller than the paragraph's.
    auto bands = inkBands(*bitmap, 0, bitmap->width());
    ASSERT_GE(bands.size(), 4u);
    EXPECT_LT(bands[2].second, redTop);
    int heading = bands[0].second - bands[0].first;
    int paragraph = bands[1].second - bands[1].first;
    EXPECT_GT(heading, paragraph * 3 / 2);
    // The list item's marker stands left of the text's indent, the
    // paragraph's words start at the body's margin.
    auto firstInkX = [&](std::pair<int, int> band) {
        for (int x = 0; x < bitmap->width(); ++x)
            for (int y = band.first; y <= band.second; ++y)
                if (ink(bitmap->pixel(x, y))) return x;
        return -1;
    };
    EXPECT_LT(firstInkX(bands[1]), int(20 * s));
    int marker = firstInkX(bands[2]);
    EXPECT_GT(marker, int(20 * s));
    EXPECT_LT(marker, int(48 * s));
    // The marker and the item's text are apart: a gap of white columns.
    auto band = bands[2];
    bool gap = false;
    for (int x = marker + 1; x < int(48 * s) + 8 && !gap; ++x) {
        bool any = false;
        for (int y = band.first; y <= band.second; ++y) any = any || ink(bitmap->pixel(x, y));
        gap = !any;
    }
    EXPECT_TRUE(gap);
}

TEST_F(WebPageTest, TappingALinkOpensItsPageAndTappingBesideItDoesNot)
{
    putBundleFile("First_en.html",
                  "<html><head><title>First</title></head><body><p>Read on:</p>"
                  "<p><a href=\"Second_en.html\">Next topic</a></p></body></html>");
    putBundleFile("Second_en.html", "<html><head><title>Second</title></head><body><h2>Second</h2></body></html>");
    NavigationLog log;
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    web->setDelegate(&log);
    screen->view().addSubview(web);
    web->loadRequest(fd::Url::fileUrl(bundleFile("First_en.html")));
    settle();
    auto bitmap = web->drawing();
    ASSERT_TRUE(bitmap);
    double s = bitmap->width() / 320.0;
    // The link's letters are the page's blue ones.
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x)
            if (linkBlue(bitmap->pixel(x, y))) sx += x, sy += y, ++n;
    ASSERT_GT(n, 20);
    Point onLink{sx / n / s, sy / n / s};
    Point window = web->convertPointToView(onLink, nullptr);

    auto tap = [&](Point p) {
        int id = TouchInput::begin(p);
        advance(0.05);
        TouchInput::end(id);
        settle();
    };
    tap(Point{window.x + 200, window.y});  // beside the link, on the same line
    EXPECT_EQ(web->documentTitle(), "First");
    tap(window);
    EXPECT_EQ(web->documentTitle(), "Second");
    EXPECT_TRUE(web->canGoBack());
    EXPECT_EQ(log.asked, (std::vector<std::string>{"First_en.html 5", "Second_en.html 0"}));
}

TEST_F(WebPageTest, ALongPageScrollsByADragWithinItsHeight)
{
    std::string body;
    for (int i = 0; i < 60; ++i) body += "<p>line " + std::to_string(i) + "</p>";
    putBundleFile("Long_en.html", "<html><body>" + body + "</body></html>");
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 300));
    screen->view().addSubview(web);
    web->loadRequest(fd::Url::fileUrl(bundleFile("Long_en.html")));
    settle();
    double height = web->contentHeight();
    ASSERT_GT(height, 1000);
    auto before = web->drawing()->hash();
    Point from = web->convertPointToView(Point{160, 250}, nullptr);
    int id = TouchInput::begin(from);
    for (int step = 1; step <= 10; ++step) TouchInput::move(id, Point{from.x, from.y - 20 * step});
    TouchInput::end(id);
    settle();
    EXPECT_DOUBLE_EQ(web->scrollOffset(), 200);
    EXPECT_NE(web->drawing()->hash(), before);
    web->setScrollOffset(1e9);
    EXPECT_DOUBLE_EQ(web->scrollOffset(), height - 300);
    web->setScrollOffset(-5);
    EXPECT_DOUBLE_EQ(web->scrollOffset(), 0);
}

}  // namespace

}  // namespace talvo::platform::ui::test

/*
 * Renders through the toolkit's drawing calls and reads the results back as pixels, encoded files,
 * text measurements and descriptions. The view tests add a view below a shown controller, call
 * settle() to have it drawn, and then inspect drawing(), whose pictures have two pixels per point.
 * The image tests draw into an ImageContext instead, whose last argument is the scale, and take
 * the result from image(). Pixels are compared as premultiplied ARGB words, so a probe has to lie
 * well inside a shape unless its edge is what is tested.
 */
#include <cairo.h>

#include <cmath>
#include <functional>

#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layer.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

class DrawingTest : public UiTest {};

// Takes the top byte of the ARGB word, so 0x80800000 gives 0x80. The coordinates are pixels of the
// bitmap, not points of the view.
uint8_t alphaAt(const Bitmap& b, int x, int y) { return static_cast<uint8_t>(b.pixel(x, y) >> 24); }

// Draws shapes whose positions the pixel probes of the first test rely on, and counts its draws so
// that the test can tell a repaint from a kept picture.
class Plan : public View {
public:
    using View::View;
    int draws = 0;
    void drawRect(const Rect&) override
    {
        ++draws;
        GraphicsContext* c = currentContext();
        // A failed assertion leaves only drawRect, not the test around it. The draw has been
        // counted by then, so the count tells that drawRect ran, not that it finished.
        ASSERT_NE(c, nullptr);
        // A rounded rectangle filled red, and a closed path (a triangle)
        // filled blue with a 2-point green stroke.
        c->setFillColor(Color::redColor());
        c->beginPath();
        c->addRoundedRect(Rect(0, 0, 40, 40), 10);
        c->fillPath();
        c->setFillColor(Color::blueColor());
        c->setStrokeColor(Color::greenColor());
        c->setLineWidth(2);
        // A fresh path keeps the rounded rectangle out of the triangle's fill and stroke.
        c->beginPath();
        c->moveTo(50, 10);
        c->addLineTo(90, 10);
        c->addLineTo(50, 50);
        // Filling closes a path by itself but stroking does not: without this the side from
        // (50,50) back to (50,10) would get no green line.
        c->closePath();
        // The stroke is centred on the path, so the top edge at y = 10 covers y from 9 to 11,
        // which is pixel rows 18 to 21 at 2x.
        c->drawPath(PathDrawingMode::FillStroke);
    }
};

TEST_F(DrawingTest, DrawRectPaintsPathsAtTheScreensScale)
{
    auto vc = std::make_shared<ViewController>();
    show(vc);
    auto plan = std::make_shared<Plan>(Rect(0, 100, 100, 60));
    vc->view().addSubview(plan);
    settle();
    ASSERT_EQ(plan->draws, 1);
    auto bitmap = plan->drawing();
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->width(), 200);  // 2x screen
    ASSERT_EQ(bitmap->height(), 120);
    // Premultiplied ARGB: opaque red inside the rounded rectangle.
    EXPECT_EQ(bitmap->pixel(40, 40), 0xffff0000u);
    // The rounded corner leaves the very corner transparent.
    EXPECT_EQ(alphaAt(*bitmap, 0, 0), 0);
    // Inside the triangle blue, on its edge green, outside nothing.
    EXPECT_EQ(bitmap->pixel(2 * 55, 2 * 20), 0xff0000ffu);
    // Row 20 lies within the stroke's rows 18 to 21, so the green must hide the blue fill here.
    EXPECT_EQ(bitmap->pixel(2 * 70, 2 * 10), 0xff00ff00u);
    // The slanted side runs along x + y = 100. The point (85,40) adds up to 125 and is outside,
    // while (55,20) adds up to 75 and is inside.
    EXPECT_EQ(alphaAt(*bitmap, 2 * 85, 2 * 40), 0);
    // The byte order is B, G, R, A in memory.
    const uint8_t* row = bitmap->data() + 40 * bitmap->stride();
    // The stride is counted in bytes and may be larger than four times the width, so rows are
    // reached through it. Pixel 40 starts at byte 160 of its row, with its red at byte 162.
    EXPECT_EQ(row[40 * 4 + 2], 0xff);
    EXPECT_EQ(row[40 * 4 + 3], 0xff);
    EXPECT_EQ(row[40 * 4 + 0], 0x00);
    // Drawn again only when marked.
    settle();
    // The first settle() used up the need to draw, so a second one without a mark must leave the
    // count at 1.
    EXPECT_EQ(plan->draws, 1);
    plan->setNeedsDisplay();
    settle();
    EXPECT_EQ(plan->draws, 2);
}

TEST_F(DrawingTest, ViewsThatDoNotDrawKeepNoBitmap)
{
    auto vc = std::make_shared<ViewController>();
    show(vc);
    auto plain = std::make_shared<View>(Rect(0, 0, 50, 50));
    vc->view().addSubview(plain);
    settle();
    EXPECT_FALSE(plain->drawing());
}

// A view whose drawRect is the given body.
class Body : public View {
public:
    Body(const Rect& frame, std::function<void(Body&)> body) : View(frame), m_body(std::move(body)) {}
    void drawRect(const Rect& r) override
    {
        m_body(*this);
        // The base runs after the body, so the cases can tell a drawRect that falls through to the
        // base from one that replaces it.
        if (callBase) View::drawRect(r);
    }
    bool callBase = false;

private:
    std::function<void(Body&)> m_body;
};

// What a view keeps of its drawRect: the picture is made only when the
// drawing first touches the context, and what the view keeps is the same as
// when every drawRect drew into a picture made beforehand.
TEST_F(DrawingTest, KeptPictureFollowsWhatDrawRectDid)
{
    // The centre is compared only where a picture exists. In a row with kept false its 0 is a
    // filler, while in a kept row 0 means a fully transparent pixel.
    struct Case {
        const char* name;
        bool callBase;
        std::function<void(Body&)> body;
        bool kept;
        uint32_t centre;  // the pixel at the centre of a kept picture
    };
    const auto fill = [](Body&) {
        currentContext()->setFillColor(Color::redColor());
        currentContext()->fillRect(Rect(0, 0, 50, 50));
    };
    // A picture is missing only where the base was called and the body painted nothing. Without
    // the base call even an empty body leaves a blank picture, and a saved and restored state does
    // not count as drawing.
    const Case cases[] = {
        {"only the base", true, [](Body&) {}, false, 0},
        {"colours set, nothing drawn, no base", false,
         [](Body&) { currentContext()->setFillColor(Color::redColor()); }, true, 0},
        {"nothing drawn, no base", false, [](Body&) {}, true, 0},
        {"drawn, then the base", true, fill, true, 0xffff0000u},
        {"drawn, no base", false, fill, true, 0xffff0000u},
        {"state saved and restored, then the base", true,
         [](Body&) {
             currentContext()->saveGState();
             currentContext()->restoreGState();
         },
         false, 0},
        {"drawn through Cairo itself, then the base", true,
         [](Body&) {
             // Painting on the native context goes past the wrapper's own drawing calls, yet the
             // picture must be kept just the same.
             cairo_t* cr = currentContext()->native();
             cairo_set_source_rgb(cr, 0, 0, 1);
             cairo_paint(cr);
         },
         true, 0xff0000ffu},
    };
    auto vc = std::make_shared<ViewController>();
    show(vc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<Body>(Rect(0, 0, 50, 50), c.body);
        // This has to be set before settle(), which is when drawRect reads it.
        view->callBase = c.callBase;
        vc->view().addSubview(view);
        settle();
        const auto bitmap = view->drawing();
        // Stops the whole test on a mismatch, so the later cases do not run; the trace above names
        // the case that failed.
        ASSERT_EQ(bitmap != nullptr, c.kept);
        if (bitmap) {
            EXPECT_EQ(bitmap->width(), 100);  // 2x screen
            EXPECT_EQ(bitmap->height(), 100);
            EXPECT_EQ(bitmap->pixel(50, 50), c.centre);
        }
        // Takes the view away so that the next case starts without it at the same place.
        view->removeFromSuperview();
    }
}

TEST_F(DrawingTest, ImagesDrawStretchedAndTranslucentColoursPremultiply)
{
    // At scale 1 a point is a pixel: the left column becomes opaque blue and the right one
    // half-transparent red.
    ImageContext source({2, 2}, false, 1);
    source.context().setFillColor(Color(0, 0, 1, 1));
    source.context().fillRect(Rect(0, 0, 1, 2));
    source.context().setFillColor(Color(1, 0, 0, 0.5));
    source.context().fillRect(Rect(1, 0, 1, 2));
    auto image = source.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{2, 2}));
    // Half-transparent red premultiplied: alpha 0x80, red 0x80.
    EXPECT_EQ(image->bitmap()->pixel(1, 0), 0x80800000u);

    ImageContext target({20, 10}, false, 1);
    // Each source pixel is stretched to 10 by 5 pixels, which puts the seam between the colours at
    // x = 10. The probes at x = 2 and x = 17 stay clear of it, since scaling may blend the colours
    // there.
    target.context().drawImage(*image, Rect(0, 0, 20, 10));
    auto drawn = target.image()->bitmap();
    EXPECT_EQ(drawn->pixel(2, 5), 0xff0000ffu);
    EXPECT_EQ(drawn->pixel(17, 5), 0x80800000u);
}

TEST_F(DrawingTest, BezierPathsFillStrokeAndContainPoints)
{
    auto path = BezierPath::bezierPathWithRoundedRect(Rect(0, 0, 20, 20), 5);
    EXPECT_TRUE(path.containsPoint({10, 10}));
    // The corner's arc has its centre at (5,5) and radius 5. The point (0.5,0.5) is about 6.4 away
    // from that centre, so it is cut off although it lies within the bounds.
    EXPECT_FALSE(path.containsPoint({0.5, 0.5}));
    EXPECT_NEAR(path.bounds().width(), 20, 1e-9);
    ImageContext ctx({20, 20}, false, 1);
    ctx.context().setFillColor(Color::greenColor());
    // No context is passed: the path fills the current one, which is ctx from its construction on.
    path.fill();
    EXPECT_EQ(ctx.image()->bitmap()->pixel(10, 10), 0xff00ff00u);
}

TEST_F(DrawingTest, PngAndJpegRoundTripAndOutsideToolsAgree)
{
    ImageContext ctx({64, 32}, true, 1);
    ctx.context().setFillColor(Color::whiteColor());
    // Only the left half is painted. The right half of this opaque context is expected to come out
    // black.
    ctx.context().fillRect(Rect(0, 0, 32, 32));
    auto image = ctx.image();
    auto png = image->pngRepresentation();
    ASSERT_TRUE(png);
    auto back = Image::imageWithData(*png);
    ASSERT_TRUE(back);
    // PNG loses nothing, so the pixels must match exactly; the JPEG below can only be held to
    // limits.
    EXPECT_EQ(back->bitmap()->hash(), image->bitmap()->hash());

    auto jpeg = image->jpegRepresentation(0.0);
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 100u);
    std::string path = m_dir.file("written.jpg");
    ASSERT_TRUE(fd::writeFileBytes(path, *jpeg, false));
    auto decoded = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size{64, 32}));
    EXPECT_EQ(decoded->name(), "written.jpg");
    // Even at the strongest compression white stays near white and black
    // near black.
    EXPECT_GT(decoded->bitmap()->pixel(8, 16) & 0xff, 0xe0u);
    // One channel is enough to judge a grey. Both probes, at x = 8 and x = 56, keep away from the
    // edge at x = 32, where strong compression smears.
    EXPECT_LT(decoded->bitmap()->pixel(56, 16) & 0xff, 0x20u);
    // Skipping only here lets the checks above run on machines without ffprobe too.
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    auto probe = talvo::test::runCommand("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 " + path);
    EXPECT_EQ(probe.output, "mjpeg,64,32\n");
}

// The strongest compression still keeps a picture's colours: a floor plan's
// pale green (227, 236, 217) came back grey (224, 224, 224) when quality 0
// meant libjpeg's 1.
TEST_F(DrawingTest, TheStrongestJpegCompressionKeepsPaleColours)
{
    struct Case {
        unsigned rgb;
    };
    for (const Case c : {Case{0xe3ecd9}, Case{0xf3f0e8}, Case{0xd8bead}, Case{0x4a7fb5}}) {
        ImageContext ctx({64, 64}, true, 1);
        ctx.context().setFillColor(Color::rgb(c.rgb));
        ctx.context().fillRect(Rect(0, 0, 64, 64));
        auto jpeg = ctx.image()->jpegRepresentation(0.0);
        ASSERT_TRUE(jpeg);
        auto back = Image::imageWithData(*jpeg);
        ASSERT_TRUE(back);
        const uint32_t p = back->bitmap()->pixel(32, 32);
        // Unpacks the channels in the order red, green, blue: 0x4a7fb5 gives 74, 127 and 181.
        const int want[3] = {int(c.rgb >> 16 & 0xff), int(c.rgb >> 8 & 0xff), int(c.rgb & 0xff)};
        const int got[3] = {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
        // A tolerance of 6 is tight enough to catch the grey described above: its 224 is 12 away
        // from the green 236 and 7 away from the blue 217, though only 3 from the red 227.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 6) << std::hex << c.rgb << " channel " << k << std::dec << ": " << got[0] << ","
                                            << got[1] << "," << got[2];
    }
}

TEST_F(DrawingTest, PicturesMadeByFfmpegDecodeAndDamagedOnesDoNot)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* name : {"red.png", "red.jpg"}) {
        std::string path = m_dir.file(name);
        // ffmpeg chooses the encoder by the file's extension, so one command makes both the PNG
        // and the JPEG.
        auto made = talvo::test::runCommand("ffmpeg -v error -y -f lavfi -i color=c=red:s=30x20 -frames:v 1 " + path);
        ASSERT_EQ(made.status, 0) << made.output;
        auto image = Image::imageWithContentsOfFile(path);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size(), (Size{30, 20}));
        uint32_t p = image->bitmap()->pixel(15, 10);
        EXPECT_GT((p >> 16) & 0xff, 0xe0u) << name;
        EXPECT_LT(p & 0xff, 0x20u) << name;
        auto bytes = fd::readFileBytes(path);
        ASSERT_TRUE(bytes);
        // Every cut-off file fails cleanly (no crash, no overread).
        for (size_t n = 0; n < bytes->size(); n += 7) {
            // Keeps the first n bytes, beginning with none at all. A prefix may still decode, for
            // instance when little is missing at the end, and then the width must be right.
            Bytes cut(bytes->begin(), bytes->begin() + static_cast<long>(n));
            auto b = Bitmap::decode(cut);
            if (b) {
                EXPECT_EQ(b->width(), 30);
            }
        }
    }
    EXPECT_FALSE(Image::imageWithData(fd::toBytes("not a picture")));
}

TEST_F(DrawingTest, BundleImagesPreferTheScreensScaleAndStretchWithCaps)
{
    ImageContext one({10, 10}, true, 1);
    // The same size in points at scale 2 means 20 by 20 pixels, which is why the loaded image
    // still reports a size of 10 by 10.
    ImageContext two({10, 10}, true, 2);
    putBundleFile("btn.png", fd::toString(*one.image()->pngRepresentation()));
    putBundleFile("btn@2x.png", fd::toString(*two.image()->pngRepresentation()));
    auto image = Image::imageNamed("btn");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "btn");
    EXPECT_DOUBLE_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size{10, 10}));
    EXPECT_FALSE(Image::imageNamed("missing"));
    auto stretch = image->stretchableImageWithLeftCapWidth(4, 3);
    // The insets read top, left, bottom, right. One point stays stretchable between the caps, so
    // the bottom is 10 - 3 - 1 = 6 and the right is 10 - 4 - 1 = 5.
    EXPECT_EQ(stretch->capInsets(), (EdgeInsets{3, 4, 6, 5}));
    EXPECT_TRUE(stretch->isResizable());
}

TEST_F(DrawingTest, ABundleImageIsFoundOnceAndKeptUntilThePlatformStartsAgain)
{
    ImageContext small({10, 10}, true, 1);
    ImageContext large({20, 20}, true, 1);
    // A name not found is not remembered: the file put later is found.
    EXPECT_FALSE(Image::imageNamed("kept"));
    putBundleFile("kept.png", fd::toString(*small.image()->pngRepresentation()));
    auto first = Image::imageNamed("kept");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (Size{10, 10}));
    // Asked again, the same picture (neither searched for nor decoded again).
    EXPECT_EQ(Image::imageNamed("kept"), first);
    // A platform started afresh reads its bundle afresh.
    putBundleFile("kept.png", fd::toString(*large.image()->pngRepresentation()));
    startPlatform();
    auto fresh = Image::imageNamed("kept");
    ASSERT_TRUE(fresh);
    // Comparing pointers is sound because first is still held, so the new image cannot have been
    // given the same address.
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->size(), (Size{20, 20}));
}

TEST_F(DrawingTest, TextIsMeasuredWithThePinnedFont)
{
    Font f = Font::systemFontOfSize(16);
    double w = f.widthOfText("Hello, world");
    EXPECT_GT(w, 60);
    EXPECT_LT(w, 120);
    // Every name maps onto the same family; widths scale with the size.
    EXPECT_DOUBLE_EQ(Font::fontWithName("Arial", 16).widthOfText("Hello, world"), w);
    // The width must grow in exact proportion to the size, which leaves no room for rounding each
    // glyph to whole pixels.
    EXPECT_NEAR(Font::systemFontOfSize(32).widthOfText("Hello, world"), 2 * w, 1e-6);
    EXPECT_GT(Font::boldSystemFontOfSize(16).widthOfText("Hello, world"), w);
    EXPECT_TRUE(Font::fontWithName("Arial-BoldMT", 10).isBold());
    EXPECT_NEAR(f.lineHeight(), f.ascender() - f.descender(), 1e-9);
    // The limit is exactly the width of "one two", so a line that just fits must not be broken.
    auto lines = f.linesForText("one two three four", f.widthOfText("one two"));
    EXPECT_EQ(lines, (std::vector<std::string>{"one two", "three", "four"}));
}

TEST_F(DrawingTest, LabelsTruncateAndShrinkToFit)
{
    auto label = std::make_shared<Label>(Rect(0, 0, 60, 20));
    label->setFont(Font::systemFontOfSize(16));
    label->setText("a rather long text");
    EXPECT_TRUE(label->isTruncated());
    auto lines = label->displayedLines();
    ASSERT_EQ(lines.size(), 1u);
    // These three bytes are the UTF-8 form of the ellipsis character, so a truncated line must end
    // in it.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "\xe2\x80\xa6");
    EXPECT_LE(label->font().widthOfText(lines[0]), 60);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    EXPECT_LT(label->effectiveFont().pointSize(), 16);
    // The scale factor limits the shrinking: 16 * 0.5 = 8 points is the smallest size allowed.
    EXPECT_GE(label->effectiveFont().pointSize(), 8);
    label->setText("ok");
    EXPECT_FALSE(label->isTruncated());
    // Shrinking affects only the effective font. The label's own 16 points remain, so a short text
    // returns to full size.
    EXPECT_DOUBLE_EQ(label->effectiveFont().pointSize(), 16);
}

TEST_F(DrawingTest, PatternColoursAndButtonsNameTheirImagesInDescriptions)
{
    ImageContext ctx({4, 4}, true, 1);
    putBundleFile("bg.png", fd::toString(*ctx.image()->pngRepresentation()));
    auto v = std::make_shared<View>();
    // The name travels from the bundle file to the image, from there to the colour, and ends up in
    // the view's description.
    v->setBackgroundColor(Color::colorWithPatternImage(Image::imageNamed("bg")));
    Description d;
    v->describe(d);
    ASSERT_EQ(d.values.size(), 1u);
    EXPECT_EQ(d.values[0], (std::pair<std::string, std::string>{"background", "bg"}));
    auto b = std::make_shared<Button>(Rect(0, 0, 32, 32));
    b->setBackgroundImage(Image::imageNamed("bg"), kControlStateNormal);
    Description bd;
    b->describe(bd);
    // A button reports its background image in the description's image field, not in the list of
    // values used for the colour above.
    EXPECT_EQ(bd.image, "bg");
}

}  // namespace

}  // namespace talvo::platform::ui::test

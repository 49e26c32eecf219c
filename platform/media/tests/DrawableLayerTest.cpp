// The drawable layer under the play engine's OpenGL ES renderer: a known
// picture drawn through the engine's shaders into a cell, written by the
// driver as the cell's PNG, equals an independent replica of the colours;
// the engine's limits (views under 2 pixels, pictures over 3,840 wide) and
// the background state refuse drawing; the layer's size follows the view.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Device.h"
#include "platform/media/tests/MediaTestSupport.h"

namespace talvo::platform::media::test {
namespace {

using Talvo::Play::CVideoOpenGLES;

using DrawableLayer = MediaAppTest;

TEST_F(DrawableLayer, KnownPictureThroughTheEngineEqualsTheCellsPng)
{
    REQUIRE_GL();
    // The replica script needs numpy. The check comes before anything is drawn, so a machine
    // without it skips the whole test and not just the comparison.
    if (const std::string missing = talvo::test::missingPython("numpy"); !missing.empty()) GTEST_SKIP() << missing;
    // 80 x 60 points on a 2x screen: 160 x 120 pixels, the picture's size.
    auto cell = addCell(ui::Rect(20, 100, 80, 60));
    gl::GLView* drawable = drawableOf(*cell);
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->pixelSize().width, 160);
    EXPECT_EQ(drawable->pixelSize().height, 120);
    // Made in exactly the drawable's pixel size, so each picture pixel meets one screen pixel and
    // no scaling blurs the comparison.
    TestPicture picture = gradientPicture(160, 120);
    CVideoOpenGLES render;
    ASSERT_EQ(render.AddWindow(drawable), 1);
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(drawableLayerOf(*cell)->frameCount(), 1);

    talvo::test::TempDir dir("media-cell");
    Outcome written = driver.frames(dir.file("frames"));
    ASSERT_TRUE(written.ok) << written.text;
    EXPECT_NE(written.text.find("cell-00.png VideoCell"), std::string::npos) << written.text;
    EXPECT_NE(written.text.find("frames=1"), std::string::npos) << written.text;
    auto bytes = fd::readFileBytes(dir.file("frames/cell-00.png"));
    ASSERT_TRUE(bytes);
    auto png = ui::Bitmap::decode(*bytes);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width(), 160);
    ASSERT_EQ(png->height(), 120);

    // The same planes the engine has just drawn go to the script, which turns them into colours on
    // its own, without any of the shaders.
    const std::vector<uint8_t> planes = picture.packed();
    ASSERT_TRUE(talvo::test::writeFile(dir.file("planes"), std::string(planes.begin(), planes.end())));
    auto r = talvo::test::runCommand(talvo::test::python3() + " " + talvo::test::sourceDir() + "/platform/media/tests/yuv_replica.py " +
                                         dir.file("planes") + " 160 120 " + dir.file("rgb"),
                                     true);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string expected = talvo::test::readFile(dir.file("rgb"));
    // Three bytes per pixel and no alpha: 57,600 bytes. Checked first, since the loop below
    // indexes into this string.
    ASSERT_EQ(expected.size(), 160u * 120 * 3);
    // Holds the largest difference of any channel, so a colour error gives one failure with its
    // size and not thousands of lines.
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const uint32_t got = png->pixel(x, y);
            EXPECT_EQ(got >> 24, 0xffu);
            // The pixel is 0xAARRGGBB, taken apart here into red, green and blue, the order of the
            // script's output.
            const int channels[3] = {static_cast<int>((got >> 16) & 0xff), static_cast<int>((got >> 8) & 0xff),
                                     static_cast<int>(got & 0xff)};
            // The expected byte is cast to unsigned first: where char is signed, a value of 200
            // would read as -56 and give a huge difference.
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(channels[c] - static_cast<uint8_t>(expected[(y * 160 + x) * 3 + c])));
        }
    // A difference of up to 2 of 255 is allowed, as the shaders and the script need not round
    // alike.
    EXPECT_LE(worst, 2);

    // The dump line names the frame count and the frame's hash.
    const std::string hash = drawableLayerOf(*cell)->frameHash();
    EXPECT_NE(driver.screen().find("VideoCell (20,100 80x60) frames=1 frame=" + hash.substr(0, 8)), std::string::npos)
        << driver.screen();
    // The decoded PNG hashes like the layer's own frame, so writing and reading the file changed
    // no pixel.
    EXPECT_EQ(png->hash(), hash);
    render.Close();
}

TEST_F(DrawableLayer, ViewsUnderTwoPixelsAreNotDrawnInto)
{
    REQUIRE_GL();
    // Half a point on a 2x screen is one pixel.
    auto thin = addCell(ui::Rect(0, 100, 0.5, 40));
    // One point is two pixels, the narrowest view that is still drawn into; together the two cells
    // sit on either side of the limit.
    auto fine = addCell(ui::Rect(10, 100, 1, 40));
    TestPicture picture = flatPicture(16, 16);
    for (auto* cell : {thin.get(), fine.get()}) {
        CVideoOpenGLES render;
        render.AddWindow(drawableOf(*cell));
        DEC_OUTPUT_PARAM p = picture.output();
        // Neither of the two results Render gives here, so a call that never stored its result
        // cannot pass.
        int drawn = -1;
        const std::string log = engineLog([&] { drawn = render.Render(&p, nullptr); });
        const bool tooThin = cell == thin.get();
        EXPECT_EQ(drawn, tooThin ? 0 : 1);
        // Compares two truths: the message must be there for the thin cell and must be missing for
        // the other.
        EXPECT_EQ(log.find("OpenGLES Render Failed. error view size") != std::string::npos, tooThin) << log;
        EXPECT_EQ(drawableLayerOf(*cell)->frameCount(), tooThin ? 0 : 1);
        render.Close();
    }
    // Without a frame the driver writes no file for the thin cell.
    talvo::test::TempDir dir("media-thin");
    Outcome o = driver.frames(dir.file("f"));
    ASSERT_TRUE(o.ok) << o.text;
    EXPECT_NE(o.text.find("(no frame) VideoCell (0,100 0.5x40) frames=0"), std::string::npos) << o.text;
    EXPECT_FALSE(talvo::test::fileExists(dir.file("f/cell-00.png")));
    // The thin cell keeps its number although it has no file, so the second cell is still cell-01.
    EXPECT_TRUE(talvo::test::fileExists(dir.file("f/cell-01.png")));
}

TEST_F(DrawableLayer, PicturesUpTo3840WideAreDrawn)
{
    REQUIRE_GL();
    auto cell = addCell(ui::Rect(0, 100, 64, 32));
    CVideoOpenGLES render;
    render.AddWindow(drawableOf(*cell));
    struct Case {
        int width;
        int drawn;
    };
    int frames = 0;
    // 3840 is the last width drawn and 3841 the first refused. The 3838 case comes after two
    // refusals on purpose: it shows that a refused picture leaves the renderer able to draw.
    for (Case c : {Case{3840, 1}, Case{3841, 0}, Case{3842, 0}, Case{3838, 1}}) {
        TestPicture picture = flatPicture(c.width, 8);
        DEC_OUTPUT_PARAM p = picture.output();
        int drawn = -1;
        const std::string log = engineLog([&] { drawn = render.Render(&p, nullptr); });
        EXPECT_EQ(drawn, c.drawn) << c.width;
        // A picture that is too wide is refused silently, unlike a view that is too thin, which is
        // logged.
        EXPECT_EQ(log.find("Failed"), std::string::npos) << "nothing is logged: " << log;
        // Adds 1 or 0, so the expected count runs 1, 1, 1, 2 over the four cases.
        frames += c.drawn;
        EXPECT_EQ(drawableLayerOf(*cell)->frameCount(), frames) << c.width;
    }
    render.Close();
}

TEST_F(DrawableLayer, TheBackgroundStateRefusesOpeningAndDrawing)
{
    REQUIRE_GL();
    auto cell = addCell(ui::Rect(0, 100, 32, 32));
    TestPicture picture = flatPicture(32, 32);
    CVideoOpenGLES render;
    render.AddWindow(drawableOf(*cell));
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);

    run("background");
    EXPECT_TRUE(drawableOf(*cell)->isBackground());
    int drawn = -1;
    std::string log = engineLog([&] { drawn = render.Render(&p, nullptr); });
    EXPECT_EQ(drawn, 0);
    EXPECT_NE(log.find("OpenGLES Render Failed. error appState"), std::string::npos) << log;
    // Opening again in the background fails and also gives up the context opened before. This is
    // why drawing still fails after the return to the foreground, until the window is added once
    // more.
    log = engineLog([&] { render.AddWindow(drawableOf(*cell)); });
    EXPECT_NE(log.find("OpenGLES Failed. error appState."), std::string::npos) << log;
    EXPECT_EQ(render.Render(&p, nullptr), 0);
    // Still the one frame from before: neither of the refused calls presented anything.
    EXPECT_EQ(drawableLayerOf(*cell)->frameCount(), 1);

    run("foreground");
    EXPECT_FALSE(drawableOf(*cell)->isBackground());
    EXPECT_EQ(render.Render(&p, nullptr), 0) << "the failed open left no context";
    // Opening anew in the foreground is the step that makes drawing work again; the state change
    // alone is not enough.
    render.AddWindow(drawableOf(*cell));
    EXPECT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(drawableLayerOf(*cell)->frameCount(), 2);
    render.Close();
}

TEST_F(DrawableLayer, TheFramebufferFollowsTheViewsSize)
{
    REQUIRE_GL();
    auto cell = addCell(ui::Rect(0, 100, 40, 30));
    CVideoOpenGLES render;
    render.AddWindow(drawableOf(*cell));
    TestPicture picture = flatPicture(32, 32);
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    // 40 points at 2 pixels each; below, 160 x 90 points become 320 x 180.
    EXPECT_EQ(drawableLayerOf(*cell)->lastFrame()->width(), 80);
    // The grid maximises the cell: the next frame has the new size.
    cell->setFrame(ui::Rect(0, 100, 160, 90));
    EXPECT_EQ(drawableOf(*cell)->pixelSize().width, 320);
    // No window is added again: the same renderer notices the new size by itself when it next
    // draws.
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    auto frame = drawableLayerOf(*cell)->lastFrame();
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 180);
    render.Close();
}

TEST_F(DrawableLayer, OnlyRgba8StorageIsGiven)
{
    REQUIRE_GL();
    auto cell = addCell(ui::Rect(0, 100, 16, 16));
    // A reference into the cell's own layer, so the cell has to stay alive as long as it is used.
    auto& layer = *drawableLayerOf(*cell);
    EXPECT_TRUE(layer.isOpaque());
    EXPECT_FALSE(layer.retainedBacking());
    EXPECT_EQ(layer.colorFormat(), kEAGLColorFormatRGBA8);
    // Has to come before AddWindow, which opens the engine on the drawable with the properties it
    // has by then.
    layer.setDrawableProperties({{kEAGLDrawablePropertyColorFormat, "EAGLColorFormatRGB565"}});
    CVideoOpenGLES render;
    render.AddWindow(drawableOf(*cell));
    TestPicture picture = flatPicture(16, 16);
    DEC_OUTPUT_PARAM p = picture.output();
    EXPECT_EQ(render.Render(&p, nullptr), 0) << "no storage, no framebuffer, no context";
    EXPECT_EQ(layer.frameCount(), 0);
    render.Close();
}

// The display scale as the engine's view object computes it.
TEST(DisplayScale, LargerOfScreenAndNativeScaleRounded)
{
    struct Case {
        const char* version;
        double scale;
        double nativeScale;
        double expected;
    };
    // With 3 and 2.608 the larger is 3; with 2 and 2.34 it is 2.34, rounded to 2; with 2.6 and no
    // native scale, 2.6 rounds up to 3. On 7.1 the native 3 is ignored and 2 remains.
    for (Case c : {Case{"9.3", 2, 2, 2}, Case{"9.3", 3, 2.608, 3}, Case{"9.3", 2, 2.34, 2}, Case{"8.1", 1, 1, 1},
                   Case{"7.1", 2, 3, 2} /* no native scale before 8 */, Case{"9.3", 2.6, 0, 3}}) {
        fd::DeviceProfile profile;
        profile.systemVersion = c.version;
        profile.scale = c.scale;
        profile.nativeScale = c.nativeScale;
        fd::Device::setProfile(profile);
        EXPECT_EQ(displayScale(), c.expected) << c.version << " " << c.scale << " " << c.nativeScale;
    }
    // The profile is shared by the whole process, so the default is put back for the tests that
    // run after this one.
    fd::Device::setProfile(fd::DeviceProfile());
}

}  // namespace
}  // namespace talvo::platform::media::test

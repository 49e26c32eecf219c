// Screen pictures: colours, rounded clipping, alpha, hidden views, label
// text, images, drawRect output, borders, a switch, a camera preview and a
// video cell's last frame composed into one picture of the screen; the
// driver writes it as a PNG that ffprobe reads.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/RunLoop.h"
#include "platform/media/tests/MediaTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::media::test {
namespace {

using Talvo::Play::CVideoOpenGLES;

// 0xAARRGGBB premultiplied, as bitmaps hold them.
constexpr uint32_t kWhite = 0xffffffffu;
// These colours are fully opaque, so their premultiplied form equals the plain one and pixels can
// be compared exactly.
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kYellow = 0xffffff00u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kMagenta = 0xffff00ffu;

// Fills only 5 to 35 of its 40 points, which leaves a bare margin: the test can tell what drawRect
// painted from the parent's white showing through.
class YellowSquare : public ui::View {
public:
    using View::View;
    void drawRect(const ui::Rect&) override
    {
        ui::GraphicsContext* c = ui::currentContext();
        c->setFillColor(ui::Color(1, 1, 0));
        c->fillRect(ui::Rect(5, 5, 30, 30));
    }
};

// Hands the view back with its own type, so that a test can create it, add it and go on to set a
// label's text or a switch's state.
template <class T>
std::shared_ptr<T> add(ui::View& parent, std::shared_ptr<T> view)
{
    parent.addSubview(view);
    return view;
}

// Pixel at a point of the screen (2x).
uint32_t at(const ui::Bitmap& b, double x, double y) { return b.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }

// Shift 16 gives red, 8 green and 0 blue; 0xffff0000 with shift 16 gives 255. The result is
// signed, so differences can be taken without wrapping.
int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

using ScreenPicture = MediaAppTest;

TEST_F(ScreenPicture, ComposesWhatAPersonSees)
{
    ui::View& r = root();
    r.setBackgroundColor(ui::Color::whiteColor());
    auto red = add(r, std::make_shared<ui::View>(ui::Rect(10, 30, 100, 50)));
    red->setBackgroundColor(ui::Color::redColor());
    red->layer().setCornerRadius(10);
    red->setClipsToBounds(true);
    auto hidden = add(r, std::make_shared<ui::View>(ui::Rect(120, 30, 50, 50)));
    hidden->setBackgroundColor(ui::Color::greenColor());
    hidden->setHidden(true);
    auto half = add(r, std::make_shared<ui::View>(ui::Rect(180, 30, 60, 60)));
    half->setBackgroundColor(ui::Color::blueColor());
    half->setAlpha(0.5);
    auto label = add(r, std::make_shared<ui::Label>(ui::Rect(10, 100, 200, 30)));
    label->setText("Door station");
    auto image = add(r, std::make_shared<ui::ImageView>(ui::Rect(10, 140, 40, 40)));
    // The 2 to 1 image fitted into the 40 x 40 view becomes 40 x 20 and lies from y 150 to 170. So
    // y 160 is green while y 142 shows the white behind.
    image->setImage(solidImage(20, 10, kGreen, 2));
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    add(r, std::make_shared<YellowSquare>(ui::Rect(60, 140, 40, 40)));
    auto framed = add(r, std::make_shared<ui::View>(ui::Rect(10, 200, 60, 40)));
    framed->layer().setBorderWidth(2);
    framed->layer().setBorderColor(ui::Color::greenColor());
    // The frame gives only a position; the size is the switch's own, and the sample at (110, 215)
    // must fall inside it.
    auto onSwitch = add(r, std::make_shared<ui::Switch>(ui::Rect(100, 200, 0, 0)));
    onSwitch->setOn(true);
    fd::MainLoop::settle();

    auto picture = screenPicture();
    // 320 x 568 points at 2 pixels each.
    ASSERT_EQ(picture->width(), 640);
    ASSERT_EQ(picture->height(), 1136);
    EXPECT_EQ(at(*picture, 300, 400), kWhite);
    EXPECT_EQ(at(*picture, 60, 55), kRed);
    // The corner's arc has its centre at (20, 40) and a radius of 10. This point is about 13.4
    // away from it, outside the arc, although it is inside the view's frame.
    EXPECT_EQ(at(*picture, 10.5, 30.5), kWhite) << "the rounded corner is cut";
    EXPECT_EQ(at(*picture, 145, 55), kWhite) << "hidden views show nothing";
    const uint32_t blended = at(*picture, 210, 60);
    // Blue at half alpha over white: red and green are each 255 x 0.5, about 128, while blue gets
    // half from either side and stays at 255.
    EXPECT_NEAR(channel(blended, 16), 128, 2);
    EXPECT_NEAR(channel(blended, 8), 128, 2);
    EXPECT_EQ(channel(blended, 0), 255);
    int dark = 0;
    // The label's frame in pixels, without its last 20 columns. Counting dark pixels shows that
    // there is text without depending on the font's exact shapes.
    for (int y = 200; y < 260; ++y)
        for (int x = 20; x < 400; ++x) dark += channel(picture->pixel(x, y), 16) < 100;
    EXPECT_GT(dark, 100) << "the label's text is drawn";
    // Aspect fit: the 20 x 10 point image fills the width, centred.
    EXPECT_EQ(at(*picture, 30, 160), kGreen);
    EXPECT_EQ(at(*picture, 30, 142), kWhite);
    EXPECT_EQ(at(*picture, 80, 160), kYellow);
    EXPECT_EQ(at(*picture, 62, 142), kWhite);
    EXPECT_EQ(at(*picture, 10.5, 220), kGreen) << "the border";
    // The view has a border but no background, so its middle shows the white of the screen.
    EXPECT_EQ(at(*picture, 40, 220), kWhite);
    EXPECT_EQ(channel(at(*picture, 110, 215), 8), 0xd9) << "a switch that is on is green";

    // The driver's PNG is the same picture; ffprobe reads it.
    talvo::test::TempDir dir("media-picture");
    run("picture " + dir.file("screen.png"));
    auto bytes = fd::readFileBytes(dir.file("screen.png"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ui::Bitmap::decode(*bytes)->hash(), picture->hash());
    // Only an extra check: without ffprobe the rest of the test still counts, so there is no skip
    // here.
    if (talvo::test::haveProgram("ffprobe")) {
        auto probe = talvo::test::runCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                                             dir.file("screen.png"));
        EXPECT_EQ(probe.output, "png,640,1136\n");
    }
    // The command goes by the file name's ending and refuses this one.
    EXPECT_FALSE(driver.execute("picture " + dir.file("screen.gif")).ok);
}

// The progress overlay's tip and its waiting form are what a person reads
// of a failure or a wait: a dark box in the middle with the text in white.
TEST_F(ScreenPicture, ShowsTheProgressOverlaysText)
{
    ui::View& r = root();
    r.setBackgroundColor(ui::Color::whiteColor());
    auto hud = ui::ProgressHud::showHUDAddedTo(&r, false);
    hud->setMode(ui::ProgressHudMode::Text);
    hud->setLabelText("Wrong user name or password");
    fd::MainLoop::settle();
    auto picture = screenPicture();
    const ui::Rect b = r.bounds();
    // Taken 14 points above the middle, where the box is to be seen and the white letters of the
    // line of text are not in the way.
    EXPECT_LT(channel(at(*picture, b.width() / 2, b.height() / 2 - 14), 16), 80) << "the box is dark";
    EXPECT_EQ(at(*picture, 10, b.height() / 2), kWhite) << "the box leaves the sides";
    int light = 0;
    // The height in points is also the middle row in pixels, as there are two pixels to a point.
    // The loop covers 40 pixel rows on either side of it.
    for (int y = static_cast<int>(b.height()) - 40; y < static_cast<int>(b.height()) + 40; ++y)
        for (int x = 100; x < 540; ++x) light += channel(picture->pixel(x, y), 16) > 200;
    EXPECT_GT(light, 300) << "the text is drawn in the box";

    // Hidden, it shows nothing.
    hud->hide(false);
    fd::MainLoop::settle();
    // A new picture is taken, since the earlier one still shows the overlay.
    EXPECT_EQ(at(*screenPicture(), b.width() / 2, b.height() / 2), kWhite);
}

// A tip shown while the keyboard is up (a name prompt refusing a character)
// is drawn above the keyboard, not under it.
TEST_F(ScreenPicture, PutsATipAboveTheKeyboard)
{
    ui::View& r = root();
    r.setBackgroundColor(ui::Color::whiteColor());
    auto field = add(r, std::make_shared<ui::TextField>(ui::Rect(10, 80, 200, 30)));
    field->becomeFirstResponder();
    fd::MainLoop::settle();
    // Without a keyboard the check at the end would prove nothing, so the test stops here if there
    // is none.
    ASSERT_TRUE(ui::Keyboard::isVisible());
    auto hud = ui::ProgressHud::showHUDAddedTo(&r, false);
    hud->setMode(ui::ProgressHudMode::Text);
    hud->setMargin(10);
    // Asks for a place 120 points below the middle, towards the keyboard, so the tip is put to the
    // test and does not clear it merely by being centred.
    hud->setYOffset(120);
    hud->setLabelText("A name cannot hold this character: '");
    fd::MainLoop::settle();
    auto picture = screenPicture();
    const double keyboardTop = ui::Keyboard::frame().y();
    int dark = 0, darkUnder = 0;
    // Samples each point row but only every fourth point across, and leaves 40 points out on
    // either side.
    for (double y = 0; y < r.bounds().height(); y += 1)
        for (double x = 40; x < 280; x += 4) {
            const bool isDark = channel(at(*picture, x, y), 16) < 80;
            dark += isDark;
            // Counts a dark sample from the keyboard's top edge down. This relies on the sampled
            // part of the keyboard itself being lighter than the limit of 80.
            darkUnder += isDark && y >= keyboardTop;
        }
    EXPECT_GT(dark, 200) << "the tip is drawn";
    EXPECT_EQ(darkUnder, 0) << "none of it under the keyboard";
}

TEST_F(ScreenPicture, ShowsTheVideoCellsLastFrame)
{
    REQUIRE_GL();
    root().setBackgroundColor(ui::Color::whiteColor());
    auto cell = addCell(ui::Rect(40, 120, 80, 60));
    // The brightness changes from pixel to pixel, between 16 and 215, so a frame that is shifted,
    // mirrored or scaled on the screen would not match.
    TestPicture picture(
        64, 48, [](int x, int y, uint8_t& Y) { Y = static_cast<uint8_t>(16 + (x * 3 + y * 2) % 200); },
        [](int x, int, uint8_t& U, uint8_t& V) {
            U = static_cast<uint8_t>(60 + x * 4);
            V = 150;
        });
    CVideoOpenGLES render;
    render.AddWindow(drawableOf(*cell));
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    auto frame = drawableLayerOf(*cell)->lastFrame();
    ASSERT_TRUE(frame) << "the cell shows no frame after a render";
    ASSERT_EQ(frame->width(), 160);
    ASSERT_EQ(frame->height(), 120);
    auto screen = screenPicture();
    // Every differing pixel is counted, but only the first one is reported, with its position. The
    // offsets 80 and 240 are the cell's origin (40, 120) in pixels.
    int differ = 0;
    for (int y = 0; y < frame->height(); ++y)
        for (int x = 0; x < frame->width(); ++x)
            if (screen->pixel(80 + x, 240 + y) != frame->pixel(x, y) && differ++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y << ": screen " << std::hex
                              << screen->pixel(80 + x, 240 + y) << ", frame " << frame->pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels of the cell that differ from its last frame";
    // One point to the left of the cell, so the frame does not spill over its edge.
    EXPECT_EQ(at(*screen, 39, 150), kWhite);
    // A hidden cell (the player stopped) shows the area behind it.
    cell->setHidden(true);
    // The renderer is still open and its frame was not cleared; hiding the cell is enough to take
    // it off the screen.
    EXPECT_EQ(at(*screenPicture(), 80, 150), kWhite);
    render.Close();
}

TEST_F(ScreenPicture, ShowsTheCameraPreview)
{
    talvo::test::TempDir dir("media-preview");
    auto scene = solidImage(60, 80, kMagenta, 2);
    ASSERT_TRUE(writePictureFile(*scene, dir.file("scene.png")));
    run("camera " + dir.file("scene.png"));
    auto session = std::make_shared<CaptureSession>();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)));
    // Ignores its frames: the output needs a delegate here, but the test looks at the preview
    // layer alone.
    struct Nobody : CaptureVideoDataOutputSampleBufferDelegate {
        void captureOutput_didOutputSampleBuffer_fromConnection(CaptureOutput&, const SampleBuffer&,
                                                                CaptureConnection*) override
        {
        }
    } nobody;
    auto output = std::make_shared<CaptureVideoDataOutput>();
    output->setSampleBufferDelegate(&nobody, fd::DispatchQueue::serial("myQueue"));
    output->setVideoSettings({kCVPixelFormatType_32BGRA, 320, 240});
    session->addOutput(output);
    auto preview = CaptureVideoPreviewLayer::layerWithSession(session);
    preview->setFrame(root().bounds());
    // Aspect fill covers the whole view whatever the shapes of the scene and the screen, so the
    // sampled point cannot fall on a bare strip.
    preview->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    preview->setBackgroundColor(ui::Color::blackColor());
    // Index 0 puts the preview beneath the root layer's other sublayers, so the label added next
    // is drawn over it.
    root().layer().insertSublayerAtIndex(preview, 0);
    auto title = add(root(), std::make_shared<ui::Label>(ui::Rect(63, 26, 195, 32)));
    title->setText("dev_scan");
    // Shows the layer's own background, as the session has not been started yet.
    EXPECT_EQ(at(*screenPicture(), 160, 300), 0xff000000u) << "black until the first frame";
    session->startRunning();
    fd::MainLoop::advance(0.1);
    session->stopRunning();
    auto screen = screenPicture();
    EXPECT_EQ(at(*screen, 160, 300), kMagenta) << "the camera's picture fills the view";
    int text = 0;
    // The label's frame in pixels: (63, 26) and 195 x 32 points, doubled. Magenta has full red, so
    // dark pixels here are text; a preview still black would count too, which the check above
    // rules out.
    for (int y = 52; y < 116; ++y)
        for (int x = 126; x < 516; ++x) text += channel(screen->pixel(x, y), 16) < 100;
    EXPECT_GT(text, 50) << "the controls are above it";
}

}  // namespace
}  // namespace talvo::platform::media::test

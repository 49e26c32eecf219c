/*
 * Checks the pixel access of images, the buttons that use it to let touches through, and the
 * setters for layer effects. The pictures are made at run time: a test builds RGBA bytes, makePng
 * turns them into a PNG with ImageMagick, and the image is loaded back from disk, so these tests
 * skip when convert is missing. The expected pixel values come from a separate numpy calculation,
 * and the touch test sends taps through the driver and counts which button's action ran.
 */
#include <sstream>

#include "app/core/Palette.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace talvo::app::test {
namespace {

using ImageTest = AppCoreTest;

// A PNG made by ImageMagick from RGBA bytes; empty when it cannot be made.
std::string makePng(const std::string& path, int w, int h, const std::string& rgba)
{
    // An empty result stands for every failure here, be it a missing program, a failed write or a
    // failed conversion, so callers need only test for empty.
    if (!talvo::test::haveProgram("convert")) return {};
    std::string raw = path + ".rgba";
    if (!talvo::test::writeFile(raw, rgba)) return {};
    // Raw rgba input has no header, so size and depth must be given, and the string must hold w *
    // h * 4 bytes. PNG32 keeps an alpha channel even when all pixels are opaque.
    auto r = talvo::test::runCommand(
        "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:" + raw + " PNG32:" + path,
        true);
    return r.status == 0 ? path : std::string();
}

TEST_F(ImageTest, ArgbDataMatchesNumpysPremultipliedPixels)
{
    if (auto missing = talvo::test::missingPython("numpy"); !missing.empty()) GTEST_SKIP() << missing;
    // Width and height differ, so code that swaps them would give other bytes.
    const int w = 13, h = 7;
    std::string rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The four channels follow different formulas, so a swapped channel or a shifted row
            // changes the result.
            rgba += static_cast<char>(x * 19 % 256);
            rgba += static_cast<char>(y * 37 % 256);
            rgba += static_cast<char>((x * y * 11 + 5) % 256);
            rgba += static_cast<char>(x == 0 ? 0 : (x * 29 + y * 7) % 256);  // a transparent column
        }
    std::string png = makePng(m_dir.file("pixels.png"), w, h, rgba);
    if (png.empty()) GTEST_SKIP() << "ImageMagick's convert is not available";
    auto image = ui::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(image);
    auto data = ARGBData(*image);
    ASSERT_TRUE(data);
    // Four bytes for each pixel: 13 * 7 * 4 = 364.
    ASSERT_EQ(data->size(), static_cast<size_t>(w * h * 4));

    // numpy reads the file's pixels through ImageMagick and premultiplies.
    ASSERT_TRUE(talvo::test::writeFile(m_dir.file("argb.py"),
                                       "import subprocess, sys, numpy as np\n"
                                       "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
                                       "raw = subprocess.run(['convert', sys.argv[1], '-depth', '8', 'rgba:-'],"
                                       " check=True, capture_output=True).stdout\n"
                                       "p = np.frombuffer(raw, dtype=np.uint8).reshape(h, w, 4).astype(np.uint32)\n"
                                       "a = p[:, :, 3]\n"
                                       "def pm(c):\n"
                                       "    t = c * a + 128\n"
                                       "    return (t + (t >> 8)) >> 8\n"
                                       "out = np.stack([a, pm(p[:, :, 0]), pm(p[:, :, 1]), pm(p[:, :, 2])], axis=2)\n"
                                       "sys.stdout.write(out.astype(np.uint8).tobytes().hex())\n"));
    // The script puts alpha first, the order expected of ARGBData. Its pm divides by 255 with
    // rounding, using integers only: for red 228 and alpha 92 at x 12, y 0, t is 20976 + 128 =
    // 21104, t >> 8 is 82, and (21104 + 82) >> 8 gives 82, the rounded value of 82.26.
    auto r = talvo::test::runCommand(talvo::test::python3() + " " + m_dir.file("argb.py") + " " + png + " " +
                                     std::to_string(w) + " " + std::to_string(h));
    ASSERT_EQ(r.status, 0) << r.output;
    // Two lowercase hex digits for each byte, the form Python's hex() prints, so the texts can be
    // compared directly.
    std::ostringstream mine;
    for (uint8_t b : *data) {
        char x[3];
        std::snprintf(x, sizeof x, "%02x", b);
        mine << x;
    }
    EXPECT_EQ(mine.str(), r.output);

    // Transparency reads the alpha byte of the pixel at a whole point.
    EXPECT_TRUE(isPointTransparent(*image, 0, 3));
    // The alpha here is 1 * 29 + 3 * 7 = 50, while column 0 has alpha 0 in every row.
    EXPECT_FALSE(isPointTransparent(*image, 1, 3));
    // Points beyond the pixels count as transparent and read nothing outside.
    EXPECT_TRUE(isPointTransparent(*image, 0, h));
    EXPECT_TRUE(isPointTransparent(*image, 1000, 1000));
    EXPECT_TRUE(isPointTransparent(*image, -1, -1));
}

TEST_F(ImageTest, PointsOfAScaledImageStayInsideTheBuffer)
{
    // An "@2x" image: the offset uses the width in points, so points of the
    // lower half fall past the pixels.
    std::string rgba;
    // The explicit length is needed: without it the string would end at the first zero byte and
    // hold one byte instead of four.
    for (int i = 0; i < 8 * 8; ++i) rgba += std::string("\xff\x00\x00\xff", 4);
    std::string png = makePng(m_dir.file("dot@2x.png"), 8, 8, rgba);
    if (png.empty()) GTEST_SKIP() << "ImageMagick's convert is not available";
    auto image = ui::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(image);
    // At scale 2 the 8 pixels of a side make 4 points, which is why the loops below stop before 4.
    ASSERT_EQ(image->scale(), 2);
    EXPECT_FALSE(isPointTransparent(*image, 0, 0));
    EXPECT_FALSE(isPointTransparent(*image, 3, 3));
    for (double x = 0; x < 4; x += 0.5)
        for (double y = 0; y < 4; y += 0.5) (void)isPointTransparent(*image, x, y);  // ASan checks the reads

    // An image without pixels is never transparent and has no data.
    ASSERT_TRUE(talvo::test::writeFile(m_dir.file("broken.png"), "\x89PNG\r\n\x1a\nbroken"));
    auto broken = ui::Image::imageWithContentsOfFile(m_dir.file("broken.png"));
    // The loader may refuse the damaged file or return an image without pixels; the test accepts
    // both.
    if (broken) {
        EXPECT_FALSE(ARGBData(*broken));
        EXPECT_FALSE(isPointTransparent(*broken, 0, 0));
    }
    // The missing buffer is told on standard error.
    const ui::Image empty("empty", ui::Size{4, 4}, 1, "", nullptr);
    // The capture spans only the one call. Its result is kept in a variable and checked after the
    // capture ends, so a failure message is not swallowed with the captured text.
    testing::internal::CaptureStderr();
    const bool got = ARGBData(empty).has_value();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(got);
    EXPECT_NE(said.find("Context not created!"), std::string::npos) << said;
}

TEST_F(ImageTest, TapsOnTransparentCornersReachTheViewBehind)
{
    // 40 x 40 points, the top-left 20 x 20 transparent.
    std::string rgba;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            rgba += x < 20 && y < 20 ? std::string(4, '\0') : std::string("\x20\x80\xe0\xff", 4);
    // Written to the bundle directory so that imageNamed can find the picture by its name below.
    if (makePng(bundlePath() + "/corner_button.png", 40, 40, rgba).empty())
        GTEST_SKIP() << "ImageMagick's convert is not available";
    fd::Device::setScreen(fd::kScreenTall, 1, 1);
    showWindow();
    ui::View& root = m_screen->view();
    int behindTaps = 0, irregularTaps = 0, plainTaps = 0;
    auto behind = std::make_shared<ui::Button>(ui::Rect{0, 100, 100, 100});
    behind->setTitle("behind", ui::kControlStateNormal);
    behind->setTag(7);
    behind->addTarget([&](ui::Control&) { ++behindTaps; }, ui::kControlEventTouchUpInside);
    root.addSubview(behind);
    // Added after the button behind and inside its frame, so it lies on top and would take the
    // touch if it did not look at its pixels.
    auto irregular = std::make_shared<IrregularShapedButton>(ui::Rect{0, 100, 40, 40});
    irregular->setImage(ui::Image::imageNamed("corner_button"), ui::kControlStateNormal);
    irregular->addTarget([&](ui::Control&) { ++irregularTaps; }, ui::kControlEventTouchUpInside);
    root.addSubview(irregular);
    // Without images: every touch inside its bounds.
    auto plain = std::make_shared<IrregularShapedButton>(ui::Rect{200, 100, 40, 40});
    plain->addTarget([&](ui::Control&) { ++plainTaps; }, ui::kControlEventTouchUpInside);
    root.addSubview(plain);
    settle();

    platform::driver::Driver driver;
    // The layout above is in root's coordinates; the tap command gets the converted point as text.
    auto pointOfRoot = [&](double x, double y) {
        ui::Point p = root.convertPointToView({x, y}, nullptr);
        return std::to_string(p.x) + "," + std::to_string(p.y);
    };
    // Root point 10, 110 is 10, 10 inside the irregular button, in the transparent quarter, so the
    // button behind must get the tap.
    auto corner = driver.execute("tap " + pointOfRoot(10, 110));
    ASSERT_TRUE(corner.ok) << corner.text;
    EXPECT_NE(corner.text.find("tapped Button"), std::string::npos) << corner.text;
    EXPECT_EQ(behindTaps, 1);
    EXPECT_EQ(irregularTaps, 0);

    // This is 30, 130 less the button's origin 0, 100, so 30, 30 in the picture, which is opaque.
    auto opaque = driver.execute("tap " + pointOfRoot(30, 130));
    ASSERT_TRUE(opaque.ok) << opaque.text;
    EXPECT_NE(opaque.text.find("tapped IrregularShapedButton"), std::string::npos) << opaque.text;
    EXPECT_EQ(irregularTaps, 1);
    EXPECT_EQ(behindTaps, 1);

    // One point in from the plain button's corner, a spot that would be transparent if it carried
    // the picture.
    auto any = driver.execute("tap " + pointOfRoot(201, 101));
    ASSERT_TRUE(any.ok) << any.text;
    EXPECT_NE(any.text.find("tapped IrregularShapedButton"), std::string::npos) << any.text;
    EXPECT_EQ(plainTaps, 1);

    // The button's background image serves when it has no image.
    irregular->setImage(nullptr, ui::kControlStateNormal);
    // The same picture now serves as background, with the normal image removed first, so the tap
    // at 5, 5 of the button must again fall through and raise behindTaps from 1 to 2.
    irregular->setBackgroundImage(ui::Image::imageNamed("corner_button"), ui::kControlStateNormal);
    settle();
    ASSERT_TRUE(driver.execute("tap " + pointOfRoot(5, 105)).ok);
    EXPECT_EQ(behindTaps, 2);
    EXPECT_EQ(irregularTaps, 1);
}

TEST(LayerEffects, SettersReachTheLayer)
{
    // The numbers and the two colours differ from one another, so a setter that wrote to the wrong
    // property would show.
    ui::View v(ui::Rect{0, 0, 10, 10});
    setCornerRadius(v, 4);
    setBorder(v, Color::redColor(), 2);
    setShadow(v, Color::blackColor(), 0.5, ui::Size{1, 2}, 6);
    EXPECT_EQ(v.layer().cornerRadius(), 4);
    EXPECT_EQ(v.layer().borderColor(), Color::redColor());
    EXPECT_EQ(v.layer().borderWidth(), 2);
    EXPECT_EQ(v.layer().shadowColor(), Color::blackColor());
    EXPECT_EQ(v.layer().shadowOpacity(), 0.5);
    EXPECT_EQ(v.layer().shadowOffset(), (ui::Size{1, 2}));
    EXPECT_EQ(v.layer().shadowRadius(), 6);
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Checks how colour texts are parsed and whether the named colours agree with their table. The
 * first test feeds good and malformed texts to the parser and compares channel by channel. The
 * second samples some fixed entries, then walks the accessor lists of two classes against the set
 * of names taken from the table.
 */
#include <cmath>
#include <set>
#include <sstream>

#include "app/core/Palette.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/ui/Image.h"

namespace talvo::app::test {
namespace {

// Channels run from 0 to 255 but alpha from 0 to 1; sameColour divides the channels before
// comparing.
struct Rgba {
    int r, g, b;
    double a;
};

::testing::AssertionResult sameColour(const Color& c, Rgba want)
{
    // The margin absorbs rounding in the division and stays far below one channel step, 1/255 or
    // about 0.004.
    auto near = [](double v, double w) { return std::fabs(v - w) < 1e-9; };
    if (near(c.red(), want.r / 255.0) && near(c.green(), want.g / 255.0) && near(c.blue(), want.b / 255.0) &&
        near(c.alpha(), want.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << c.describe() << " is not " << want.r << "," << want.g << "," << want.b
                                         << " alpha " << want.a;
}

TEST(HexColour, TextsOfTheTable)
{
    struct Case {
        const char* text;
        Rgba want;
    };
    // Six digits give an opaque colour; eight put alpha first, so 80FF0000 is red at 128/255.
    // Texts of 3, 5 or 7 digits, or none, give opaque black instead of an error.
    const Case cases[] = {
        {"#FF0000", {255, 0, 0, 1}},
        {"0xff0000", {255, 0, 0, 1}},
        {"FFFF0000", {255, 0, 0, 1}},
        {" ff0000 ", {255, 0, 0, 1}},
        {"\n#0E9EDA\t", {14, 158, 218, 1}},
        {"80FF0000", {255, 0, 0, 128 / 255.0}},
        {"F00", {0, 0, 0, 1}},
        {"#FFF", {0, 0, 0, 1}},
        {"#12345", {0, 0, 0, 1}},
        {"1234567", {0, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
        {"0x#1G2030", {1, 32, 48, 1}},  // "0X" then "#" dropped; a pair reads its leading hex digits
        {"ZZ1020", {0, 16, 32, 1}},     // a pair without digits reads 0
    };
    for (const auto& c : cases) EXPECT_TRUE(sameColour(colorWithHexString(c.text), c.want)) << '"' << c.text << '"';
    EXPECT_TRUE(sameColour(HexColor::colorWithHexString("#FF0000"), {255, 0, 0, 1}));
    EXPECT_TRUE(sameColour(MMColor::colorWithHexString("#FF0000"), {255, 0, 0, 1}));
}

TEST(PaletteTable, EntriesAndAccessorsAgree)
{
    EXPECT_TRUE(sameColour(HexColor::colour_list_background_n(), {244, 244, 244, 1}));
    EXPECT_EQ(HexColor::colour_list_background_n(), HexColor::colour_form_background_n());
    EXPECT_TRUE(sameColour(HexColor::common_seclist_text18_white(), {255, 225, 255, 1}));
    EXPECT_TRUE(sameColour(HexColor::colour_thumbnail_shadow_n(), {255, 255, 255, 0.4}));
    EXPECT_TRUE(sameColour(HexColor::colour_listcell_background_h(), {252, 128, 47, 1}));
    EXPECT_TRUE(sameColour(MMColor::titleViewBgColor(), {14, 158, 218, 1}));
    EXPECT_TRUE(sameColour(MMColor::modelBgColor(), {49, 49, 49, 0.3}));
    EXPECT_TRUE(sameColour(HexColor::SmartConfigPageGrayFontColor(), {187, 187, 187, 1}));
    EXPECT_TRUE(HexColor::colour_menulist_background_n().isClear());

    // Every accessor is an entry of the one table, every name once.
    std::set<std::string> names;
    for (const auto& e : paletteEntries()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    // Compared with the size of the set at the end: an entry without an accessor makes the set
    // larger, a name in both lists makes this count larger.
    size_t accessors = 0;
#define COUNT(name)                           \
    ++accessors;                              \
    EXPECT_TRUE(names.count(#name)) << #name; \
    EXPECT_EQ(*paletteColor(#name), (HexColor::name)()) << #name;
    // The list macro applies COUNT to its names, which is why COUNT is dropped and defined again
    // before the second class.
    TALVO_HEXCOLOR_ENTRIES(COUNT)
#undef COUNT
#define COUNT(name)                           \
    ++accessors;                              \
    EXPECT_TRUE(names.count(#name)) << #name; \
    EXPECT_EQ(*paletteColor(#name), (MMColor::name)()) << #name;
    TALVO_MMCOLOR_ENTRIES(COUNT)
#undef COUNT
    EXPECT_EQ(accessors, names.size());
    EXPECT_FALSE(paletteColor("no_such_colour"));
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Supplies the app's named colours, along with helpers for image pixels and view layers. The
 * colour table is built once, on first use, and each accessor generated by the macros looks up its
 * own name there, so the macro lists and the table must agree. Hexadecimal text goes through a
 * lenient parser that falls back to black when the length is wrong. The pixel test lets
 * IrregularShapedButton refuse touches on transparent parts of its picture.
 */
#include "app/core/Palette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {

// Colour channels use the scale 0 to 255 but alpha uses 0 to 1: rgb(252, 128, 47) becomes about
// 0.988, 0.502, 0.184 at alpha 1.
Color rgb(int r, int g, int b, double a = 1)
{
    return Color(r / 255.0, g / 255.0, b / 255.0, a);
}

// Knows capital letters only, so callers must upper-case the text first, as colorWithHexString
// does. -1 marks a character that is not a digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal scan of a pair's leading digits: "1G" reads 1, "ZZ" 0.
int scanPair(std::string_view pair)
{
    int value = 0;
    for (char c : pair) {
        int d = hexDigit(c);
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

// The names are lookup keys for paletteColor, which returns the first match, so a second entry
// under the same name would never be found.
std::vector<PaletteEntry> makePalette()
{
    const Color white = Color::whiteColor();
    const Color clear = Color::clearColor();
    // Held in one constant because several highlight entries share it and should change together.
    const Color orange = rgb(252, 128, 47);
    const Color form = rgb(244, 244, 244);
    return {
        // Text colours.
        {"common_title_text24_white", white},
        {"common_button_text22_white", rgb(255, 255, 255)},
        {"common_list_text22_white", rgb(255, 255, 255)},
        {"common_label_text22_white", rgb(255, 255, 255)},
        {"common_button_text22_black", rgb(0, 0, 0)},
        {"common_list_text22_black", rgb(60, 60, 60)},
        {"common_seclist_text18_black", rgb(60, 60, 60)},
        {"common_label_text22_black", rgb(60, 60, 60)},
        {"common_list_text22_darkgray", rgb(128, 128, 128)},
        {"common_seclist_text18_darkgray", rgb(128, 128, 128)},
        {"common_list_text22_gray", rgb(196, 196, 196)},
        {"common_list_text22_lightgray", rgb(191, 191, 191)},
        {"common_list_text22_gray2", rgb(152, 152, 152)},
        {"common_seclist_text18_lightgray", rgb(217, 217, 217)},
        {"common_seclist_text18_white", rgb(255, 225, 255)},
        {"common_thirdlist_text10_white", rgb(255, 225, 255)},
        // Backgrounds, lines and states.
        {"colour_menulist_background_n", clear},
        {"colour_imageview_background_n", clear},
        {"colour_label_background_n", clear},
        {"colour_list_background_n", form},
        {"colour_form_background_n", form},
        {"colour_listcell_background_n", rgb(255, 255, 255)},
        {"colour_video_timescale_n", rgb(255, 255, 255)},
        {"colour_app_background_n", rgb(255, 255, 255)},
        {"colour_popup_background_n", rgb(255, 255, 255)},
        {"colour_listcell_background_h", orange},
        {"colour_app_background_h", orange},
        {"colour_window_informationbar_h", orange},
        {"colour_list_dividingline_n", rgb(214, 214, 214)},
        {"colour_video_timebg_n", rgb(119, 119, 119)},
        {"colour_video_recording_n", rgb(66, 133, 48)},
        {"colour_fav_rename_n", rgb(201, 201, 201)},
        {"colour_fav_delete_n", rgb(255, 82, 82)},
        {"colour_thumbnail_shadow_n", rgb(255, 255, 255, 0.4)},
        {"colour_thumbnail_informationbar_n", rgb(194, 194, 194)},
        {"colour_window_informationbar_n", rgb(194, 194, 194)},
        {"colour_body_shadow_n", rgb(0, 0, 0, 0.15)},
        {"colour_window_background_h", rgb(216, 190, 173)},
        {"colour_cloud_login_h", rgb(216, 190, 173)},
        {"colour_window_background_n", rgb(206, 206, 206)},
        {"colour_window_dividebg_n", rgb(206, 206, 206)},
        {"colcour_window_refresh_n", rgb(46, 46, 46)},
        {"colour_window_deletebg_n", rgb(46, 46, 46)},
        {"colour_window_dividingline_n", rgb(229, 229, 229)},
        {"colour_window_bg_n", rgb(243, 243, 243)},
        {"colour_window_informationbartext", white},
        {"colour_cloud_login_n", rgb(205, 205, 205)},
        {"SmartConfigPageDefaultFontColor", colorWithHexString("666666")},
        {"SmartConfigPageGrayFontColor", colorWithHexString("bbbbbb")},
        // The door-station palette.
        {"titleViewBgColor", colorWithHexString("#0E9EDA")},
        {"titleColor", white},
        {"separtorlineColor", colorWithHexString("#C8C8C8")},
        {"tableViewBgColor", colorWithHexString("#F7F6F9")},
        {"lighterTextColor", colorWithHexString("#8A8A8A")},
        {"darkerTextColor", colorWithHexString("2F2F2F")},
        {"grayBgColor", colorWithHexString("E1E1E1")},
        {"tableHeaderColor", colorWithHexString("F3F3F3")},
        {"modelBgColor", rgb(49, 49, 49, 0.3)},
        {"doorTextColor", colorWithHexString("B2B2B2")},
        {"tabColor", colorWithHexString("F8B386")},
    };
}

// Dereferences the result without a test, so a name added to a macro list needs its table entry in
// the same change; otherwise the optional is empty and the behaviour undefined.
Color entry(std::string_view name)
{
    // Every accessor names an entry of the table (the tests check them all).
    return *paletteColor(name);
}

}  // namespace

Color colorWithHexString(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string s(text);
    // Upper-casing comes before the prefix test and the digit scan, which both expect capitals;
    // this is how "0x" and "bbbbbb" are accepted.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The length is tested before the prefix goes and again after. "#FFF" stops here, while
    // "#12345" has six characters, passes, and turns black below with five digits left.
    if (s.size() < 6) return Color::blackColor();
    if (s.starts_with("0X")) s.erase(0, 2);
    if (s.starts_with("#")) s.erase(0, 1);
    // Eight digits carry the alpha first, not last: "80FF0000" is red with alpha 128/255.
    if (s.size() != 6 && s.size() != 8) return Color::blackColor();
    // Six digits mean an opaque colour: "0E9EDA" becomes "FF0E9EDA", which reads as alpha 255, red
    // 14, green 158, blue 218.
    if (s.size() == 6) s = "FF" + s;
    int a = scanPair(std::string_view(s).substr(0, 2));
    int r = scanPair(std::string_view(s).substr(2, 2));
    int g = scanPair(std::string_view(s).substr(4, 2));
    int b = scanPair(std::string_view(s).substr(6, 2));
    return Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

const std::vector<PaletteEntry>& paletteEntries()
{
    // A local static is initialised once even when several threads arrive together, and the
    // reference handed out stays valid because the vector is const.
    static const std::vector<PaletteEntry> entries = makePalette();
    return entries;
}

std::optional<Color> paletteColor(std::string_view name)
{
    // A linear search with an exact, case-sensitive match; an unknown name gives nullopt, not a
    // substitute colour.
    for (const auto& e : paletteEntries())
        if (name == e.name) return e.color;
    return std::nullopt;
}

// The accessor's own name is turned into the lookup key, so renaming an accessor means renaming
// its table entry too.
#define TALVO_PALETTE_DEFINE(cls, name) \
    Color cls::name()                   \
    {                                   \
        return entry(#name);            \
    }
// The entry lists call a macro with the name alone, so these two wrappers fix the class for each
// list.
#define TALVO_HEX_DEFINE(name) TALVO_PALETTE_DEFINE(HexColor, name)
#define TALVO_MM_DEFINE(name) TALVO_PALETTE_DEFINE(MMColor, name)
TALVO_HEXCOLOR_ENTRIES(TALVO_HEX_DEFINE)
TALVO_MMCOLOR_ENTRIES(TALVO_MM_DEFINE)
#undef TALVO_HEX_DEFINE
#undef TALVO_MM_DEFINE
#undef TALVO_PALETTE_DEFINE

std::optional<platform::foundation::Bytes> ARGBData(const ui::Image& image)
{
    auto bitmap = image.uprightBitmap();
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) {
        // No pixels to draw over: no buffer either.
        std::fputs("Context not created!", stderr);
        return std::nullopt;
    }
    const int w = bitmap->width();
    const int h = bitmap->height();
    // The cast makes the whole product size_t, so a large image cannot overflow int. The output
    // has no padding between rows: 2 by 2 pixels take 16 bytes.
    platform::foundation::Bytes out(static_cast<size_t>(w) * h * 4);
    // Source rows are found through the stride, since a row in memory may be longer than its
    // pixels.
    const uint8_t* rows = bitmap->data();
    uint8_t* o = out.data();
    for (int y = 0; y < h; ++y) {
        // The bitmap keeps 0xAARRGGBB words in the machine's order.
        const auto* row = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(y) * bitmap->stride());
        for (int x = 0; x < w; ++x) {
            // Shifting the word, instead of copying its bytes, gives the same order on every
            // machine: 0xFF0E9EDA is written as FF, 0E, 9E, DA.
            uint32_t p = row[x];
            *o++ = static_cast<uint8_t>(p >> 24);
            *o++ = static_cast<uint8_t>(p >> 16);
            *o++ = static_cast<uint8_t>(p >> 8);
            *o++ = static_cast<uint8_t>(p);
        }
    }
    return out;
}

bool isPointTransparent(const ui::Image& image, double x, double y)
{
    // The byte of the ARGB buffer that the offset names, read straight from
    // the pixels: the same answer as rendering the whole buffer first.
    auto bitmap = image.uprightBitmap();
    // An image without pixels counts as not transparent, so hitTest goes on to the ordinary button
    // test.
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return false;
    const double rowBytes = std::trunc(4 * image.size().width);
    // For a bitmap and image 10 wide, the point (3, 2) gives 12 + 80 = 92. That is byte 0 of pixel
    // 23, so column 3, row 2, and the shift of 24 below selects the alpha.
    const double offset = std::trunc(4 * x + rowBytes * y);
    const double total = 4.0 * bitmap->width() * bitmap->height();
    // The negated form also catches NaN, for which both comparisons are false. It must come before
    // the cast, because converting a negative or NaN double to size_t is undefined.
    if (!(offset >= 0 && offset < total)) return true;
    const auto k = static_cast<size_t>(offset);
    const size_t pixel = k / 4;
    const int px = static_cast<int>(pixel % static_cast<size_t>(bitmap->width()));
    const int py = static_cast<int>(pixel / static_cast<size_t>(bitmap->width()));
    const uint32_t p = bitmap->pixel(px, py);
    const int shift = 24 - 8 * static_cast<int>(k % 4);  // alpha, red, green, blue
    return ((p >> shift) & 0xff) == 0;
}

ui::View* IrregularShapedButton::hitTest(ui::Point p, ui::Event* event)
{
    // Points outside are refused before any pixel is read.
    if (!pointInside(p, event)) return nullptr;
    // The highlighted image defines the touch shape in every state, with the current background as
    // the fallback. With neither image the button behaves like a plain one.
    auto image = imageForState(platform::ui::kControlStateHighlighted);
    if (!image) image = currentBackgroundImage();
    // The point is passed on unscaled, so the picture should be drawn from the button's origin at
    // its own size for shape and touch to agree.
    if (image && isPointTransparent(*image, p.x, p.y)) return nullptr;
    return Button::hitTest(p, event);
}

void setCornerRadius(ui::View& view, double radius)
{
    // Only the layer's radius is set; clipping the content is left to the caller.
    view.layer().setCornerRadius(radius);
}

void setBorder(ui::View& view, const Color& color, double width)
{
    view.layer().setBorderColor(color);
    view.layer().setBorderWidth(width);
}

void setShadow(ui::View& view, const Color& color, double opacity, ui::Size offset, double blurRadius)
{
    // All four shadow properties are set on each call, so nothing remains from an earlier shadow.
    auto& layer = view.layer();
    layer.setShadowColor(color);
    layer.setShadowOpacity(opacity);
    layer.setShadowOffset(offset);
    layer.setShadowRadius(blurRadius);
}

}  // namespace talvo::app

// The app's palette (every colour a screen uses, by name, from one table),
// the hexadecimal colour texts, the transparency test on images, the button
// that answers touches on the opaque pixels of its image only, and one-call
// setters of a view's corner radius, border and shadow.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace talvo::platform::ui {
class Image;
class View;
}  // namespace talvo::platform::ui

namespace talvo::app {

using platform::ui::Color;

// "#RRGGBB", "0xRRGGBB", "RRGGBB" or "AARRGGBB" (blanks around it ignored, any
// case); black for anything else.
Color colorWithHexString(std::string_view text);

// One entry of the palette.
struct PaletteEntry {
    const char* name;
    Color color;
};
// Every entry, in the order of the tables (text colours, backgrounds and
// states, the door-station palette).
const std::vector<PaletteEntry>& paletteEntries();
// An entry by name; nothing for a name the palette lacks.
std::optional<Color> paletteColor(std::string_view name);

// clang-format off
#define TALVO_HEXCOLOR_ENTRIES(X)        \
    X(common_title_text24_white)         \
    X(common_button_text22_white)        \
    X(common_list_text22_white)          \
    X(common_label_text22_white)         \
    X(common_button_text22_black)        \
    X(common_list_text22_black)          \
    X(common_seclist_text18_black)       \
    X(common_label_text22_black)         \
    X(common_list_text22_darkgray)       \
    X(common_seclist_text18_darkgray)    \
    X(common_list_text22_gray)           \
    X(common_list_text22_lightgray)      \
    X(common_list_text22_gray2)          \
    X(common_seclist_text18_lightgray)   \
    X(common_seclist_text18_white)       \
    X(common_thirdlist_text10_white)     \
    X(colour_menulist_background_n)      \
    X(colour_imageview_background_n)     \
    X(colour_label_background_n)         \
    X(colour_list_background_n)          \
    X(colour_form_background_n)          \
    X(colour_listcell_background_n)      \
    X(colour_video_timescale_n)          \
    X(colour_app_background_n)           \
    X(colour_popup_background_n)         \
    X(colour_listcell_background_h)      \
    X(colour_app_background_h)           \
    X(colour_window_informationbar_h)    \
    X(colour_list_dividingline_n)        \
    X(colour_video_timebg_n)             \
    X(colour_video_recording_n)          \
    X(colour_fav_rename_n)               \
    X(colour_fav_delete_n)               \
    X(colour_thumbnail_shadow_n)         \
    X(colour_thumbnail_informationbar_n) \
    X(colour_window_informationbar_n)    \
    X(colour_body_shadow_n)              \
    X(colour_window_background_h)        \
    X(colour_cloud_login_h)              \
    X(colour_window_background_n)        \
    X(colour_window_dividebg_n)          \
    X(colcour_window_refresh_n)          \
    X(colour_window_deletebg_n)          \
    X(colour_window_dividingline_n)      \
    X(colour_window_bg_n)                \
    X(colour_window_informationbartext)  \
    X(colour_cloud_login_n)              \
    X(SmartConfigPageDefaultFontColor)   \
    X(SmartConfigPageGrayFontColor)

#define TALVO_MMCOLOR_ENTRIES(X) \
    X(titleViewBgColor)          \
    X(titleColor)                \
    X(separtorlineColor)         \
    X(tableViewBgColor)          \
    X(lighterTextColor)          \
    X(darkerTextColor)           \
    X(grayBgColor)               \
    X(tableHeaderColor)          \
    X(modelBgColor)              \
    X(doorTextColor)             \
    X(tabColor)
// clang-format on

#define TALVO_PALETTE_ACCESSOR(name) static Color name();

// The palette of the camera mode and the shared screens.
struct HexColor {
    static Color colorWithHexString(std::string_view text) { return app::colorWithHexString(text); }
    TALVO_HEXCOLOR_ENTRIES(TALVO_PALETTE_ACCESSOR)
};

// The palette of the door-station mode.
struct MMColor {
    static Color colorWithHexString(std::string_view text) { return app::colorWithHexString(text); }
    TALVO_MMCOLOR_ENTRIES(TALVO_PALETTE_ACCESSOR)
};

#undef TALVO_PALETTE_ACCESSOR

// The image's pixels as bytes alpha, red, green, blue (premultiplied), rows
// from the top, width x 4 bytes each; nothing when the image has no pixels.
std::optional<platform::foundation::Bytes> ARGBData(const platform::ui::Image& image);

// Whether the byte of the ARGB buffer at trunc(4x + trunc(4W)y) is 0 (W the
// width in points): for an image of scale 1 the alpha of pixel (x, y). A
// point whose byte lies outside the buffer counts as transparent; an image
// without pixels is never transparent.
bool isPointTransparent(const platform::ui::Image& image, double x, double y);

// A button that takes touches only where its image (for the highlighted
// state, else its background image) is not transparent.
class IrregularShapedButton : public platform::ui::Button {
public:
    using Button::Button;
    platform::ui::View* hitTest(platform::ui::Point p, platform::ui::Event* event) override;
};

// Layer effects of a view.
void setCornerRadius(platform::ui::View& view, double radius);
void setBorder(platform::ui::View& view, const Color& color, double width);
void setShadow(platform::ui::View& view, const Color& color, double opacity, platform::ui::Size offset,
               double blurRadius);

}  // namespace talvo::app

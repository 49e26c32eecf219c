// Shared internals of the views layer; not for the app.
#pragma once
#ifndef TALVO_INSIDE_platform_ui
#error "platform_ui keeps this header to itself: include a door of platform/ui"
#endif

#include <string_view>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace talvo::platform::ui {

class Font;

namespace detail {

// The cairo font of a font at its size (owned by the layer).
cairo_scaled_font_t* scaledFont(const Font& font);
// Warns on standard error and counts: the platform would raise an exception
// or log a complaint here (an app fault a test should notice).
void fault(std::string_view text);

}  // namespace detail
}  // namespace talvo::platform::ui

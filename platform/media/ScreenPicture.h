// Screen pictures: what a person would see, composed with Cairo from the
// view trees. Every visible window in level order (the lowest first), each
// view back to front: its background colour (or pattern), its layer's
// content, its class's own look (label text, image views by content mode,
// button backgrounds, text fields with their text or placeholder, switches,
// sliders, segmented and page controls, activity indicators, navigation
// bars), what its drawRect drew, the last frame of a video drawable, a
// camera preview's picture, then its subviews (clipped where the view
// clips, rounded where the layer is), its layer's border, all at the view's
// alpha. The keyboard shows as a grey panel. Pixels are at the screen's
// scale.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Image.h"

namespace talvo::platform::ui {
class View;
}

namespace talvo::platform::media {

// Lays the windows out first (as the end of a turn does). Main thread.
std::shared_ptr<ui::Bitmap> screenPicture();
// The view and its subviews over the view's bounds.
std::shared_ptr<ui::Bitmap> viewPicture(const ui::View& view);
// The screen picture as a PNG file.
bool writeScreenPicture(const std::string& path);

}  // namespace talvo::platform::media

// Small helpers of the shell's screens: user texts, bundle images and
// pattern colours, the look of the app's navigation bars and the app-wide
// bar button setters (a -12 point spacer before the item on system 7 and
// later, the item alone before).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace talvo::platform::ui {
class BarButtonItem;
class NavigationController;
class NavigationItem;
class ViewController;
}  // namespace talvo::platform::ui

namespace talvo::app {

namespace ui = platform::ui;

std::string localized(const std::string& key);
// White space (and line breaks) cut from both ends.
std::string trimmed(const std::string& text);
std::shared_ptr<ui::Image> bundleImage(const std::string& name);
// The pattern of a bundle image; clear when the image is missing.
ui::Color patternColor(const std::string& name);
// Title in `common_title_text24_white`, system font 20, the bar's
// background the pattern of "common_nav_bg_n" (bar tint from system 7 on).
void styleNavigationBar(ui::NavigationController& navigation);

void setLeftBarButtonItem(ui::NavigationItem& item, std::shared_ptr<ui::BarButtonItem> button);
void setRightBarButtonItem(ui::NavigationItem& item, std::shared_ptr<ui::BarButtonItem> button);

// A 32 x 32 bar button with "common_nav_menu_n"/"_h" that opens or closes
// the left panel of the drawer holding the page.
std::shared_ptr<ui::BarButtonItem> menuBarButtonItem(ui::ViewController& page);

}  // namespace talvo::app

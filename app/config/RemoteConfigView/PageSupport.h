// Small helpers the configuration pages share: the page itself from a weak
// reference (for actions that may outlive it), navigation buttons, the
// cell look and a tip.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {
class TableViewCell;
class ViewController;
class View;
}  // namespace talvo::platform::ui

namespace talvo::app {

// A function that answers the page while it lives, else nullptr.
template <class Page>
std::function<std::shared_ptr<Page>()> weakPage(Page& page)
{
    std::weak_ptr<Page> weak = std::static_pointer_cast<Page>(page.shared_from_this());
    return [weak] { return weak.lock(); };
}

// A 32 x 32 bar button with the images "<image>_n" / "<image>_h": left
// (type 0) or right (type 1).
void configNavButton(platform::ui::ViewController& page, const std::string& image, int type, std::function<void()> action);
// The list cell of the pages: palette backgrounds and a bottom line.
void styleConfigCell(platform::ui::TableViewCell& cell, double width, double height);
// A tip of the key's text for 1.0 second, unless the text is empty; from any
// thread.
void showKeyTip(const std::string& key);
void showTextTip(const std::string& text);
// Pops the page off its navigation stack (animated).
void popPage(platform::ui::ViewController& page);

}  // namespace talvo::app

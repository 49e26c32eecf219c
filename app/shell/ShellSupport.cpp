/*
 * Shared helpers that the screens call for texts, images and bar items. The image lookups go
 * through bundleImage, and patternColor builds the bar background on top of it. Both bar item
 * setters pass their button through withMargin, so the system version check for the spacing is in
 * one place. The menu button looks up its drawer at the time of the tap, so it can be made before
 * the page is put into one.
 */
#include "app/shell/ShellSupport.h"

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;

std::string localized(const std::string& key)
{
    return QXPubfun::DPLocalizedString(key);
}

std::string trimmed(const std::string& text)
{
    constexpr const char* kBlank = " \t\r\n\v\f";
    size_t begin = text.find_first_not_of(kBlank);
    // Text that is empty or all blank ends here; below, both positions are valid.
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(kBlank);
    // For " ab " begin is 1 and end is 2, so 2 characters are kept.
    return text.substr(begin, end - begin + 1);
}

std::shared_ptr<ui::Image> bundleImage(const std::string& name)
{
    return ui::Image::imageNamed(name);
}

ui::Color patternColor(const std::string& name)
{
    auto image = bundleImage(name);
    return image ? ui::Color::colorWithPatternImage(image) : ui::Color::clearColor();
}

void styleNavigationBar(ui::NavigationController& navigation)
{
    auto& bar = navigation.navigationBar();
    ui::TitleTextAttributes attributes;
    attributes.textColor = HexColor::common_title_text24_white();
    attributes.font = ui::Font::systemFontOfSize(20);
    bar.setTitleTextAttributes(attributes);
    ui::Color background = patternColor("common_nav_bg_n");
    // From system 7 on, the tint colour applies to the bar's items and the background has its own
    // property; before that, the tint is the background.
    if (fd::Device::answers(fd::Capability::BarTintColor)) bar.setBarTintColor(background);
    else bar.setTintColor(background);
    bar.setTranslucent(false);
}

namespace {

// Returns the items in the order they are placed, with the spacer first, next to the screen's
// edge. A null button gives a list without a button, which clears that side of the bar.
std::vector<std::shared_ptr<ui::BarButtonItem>> withMargin(std::shared_ptr<ui::BarButtonItem> button)
{
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    if (fd::Device::systemVersionNumber() >= 7) {
        auto spacer = ui::BarButtonItem::withSystemItem(ui::BarButtonItem::SystemItem::FixedSpace);
        // A negative width pulls the button 12 points towards the edge, against the margin the
        // system adds.
        spacer->setWidth(-12);
        items.push_back(spacer);
    }
    if (button) items.push_back(std::move(button));
    return items;
}

}  // namespace

void setLeftBarButtonItem(ui::NavigationItem& item, std::shared_ptr<ui::BarButtonItem> button)
{
    item.setLeftBarButtonItems(withMargin(std::move(button)));
}

void setRightBarButtonItem(ui::NavigationItem& item, std::shared_ptr<ui::BarButtonItem> button)
{
    item.setRightBarButtonItems(withMargin(std::move(button)));
}

std::shared_ptr<ui::BarButtonItem> menuBarButtonItem(ui::ViewController& page)
{
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
    button->setImage(bundleImage("common_nav_menu_n"), ui::kControlStateNormal);
    button->setImage(bundleImage("common_nav_menu_h"), ui::kControlStateHighlighted);
    // The page owns the button through its navigation item, so the handler holds it weakly and
    // does nothing once the page is gone.
    std::weak_ptr<ui::Responder> weak = page.weak_from_this();
    button->addTarget(
        [weak](ui::Control&) {
            auto strong = std::dynamic_pointer_cast<ui::ViewController>(weak.lock());
            if (!strong) return;
            if (auto* drawer = ui::DrawerController::drawerControllerOf(strong.get()))
                drawer->toggleDrawerSide(ui::DrawerSide::Left, true);
        },
        ui::kControlEventTouchUpInside);
    return ui::BarButtonItem::withCustomView(button);
}

}  // namespace talvo::app

#include "app/shell/ListLook.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace talvo::app {

double screenShortSide()
{
    ui::Rect screen = ui::Screen::bounds();
    return std::min(screen.width(), screen.height());
}

double screenLongSide()
{
    ui::Rect screen = ui::Screen::bounds();
    return std::max(screen.width(), screen.height());
}

bool isTallScreen()
{
    constexpr double kShortScreenLongSide = 480;
    return screenLongSide() > kShortScreenLongSide;
}

std::shared_ptr<ui::View> dividingLine(ui::Rect frame)
{
    auto line = std::make_shared<ui::View>(frame);
    line->setBackgroundColor(HexColor::colour_list_dividingline_n());
    return line;
}

std::shared_ptr<ui::View> listSectionHeader(double width, double height)
{
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    header->setBackgroundColor(HexColor::colour_form_background_n());
    auto line = dividingLine(ui::Rect(0, height - 1, width, 1));
    line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    header->addSubview(line);
    return header;
}

void styleListCell(ui::TableViewCell& cell)
{
    auto background = std::make_shared<ui::View>(cell.frame());
    background->setBackgroundColor(HexColor::colour_listcell_background_n());
    cell.setBackgroundView(background);
    auto selected = std::make_shared<ui::View>(cell.frame());
    selected->setBackgroundColor(HexColor::colour_listcell_background_h());
    cell.setSelectedBackgroundView(selected);
    cell.textLabel().setTextColor(HexColor::common_list_text22_black());
    cell.textLabel().setHighlightedTextColor(HexColor::common_list_text22_white());
    cell.textLabel().setBackgroundColor(ui::Color::clearColor());
    cell.textLabel().setFont(ui::Font::systemFontOfSize(16));
}

std::shared_ptr<ui::Button> setBackBarButton(ui::ViewController& page, std::function<void()> action)
{
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
    button->setBackgroundImage(bundleImage("common_nav_back_n"), ui::kControlStateNormal);
    button->setBackgroundImage(bundleImage("common_nav_back_h"), ui::kControlStateHighlighted);
    button->addTarget(
        [action = std::move(action)](ui::Control&) {
            if (action) action();
        },
        ui::kControlEventTouchUpInside);
    setLeftBarButtonItem(page.navigationItem(), ui::BarButtonItem::withCustomView(button));
    return button;
}

}  // namespace talvo::app

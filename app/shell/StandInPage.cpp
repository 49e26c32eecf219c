/*
 * Sets the page's background and adds one tagged label, sized from the view's bounds and showing
 * the title as it is at the time of the call, so the title must be set first.
 */
#include "app/shell/StandInPage.h"

#include "app/core/Palette.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ViewController.h"

namespace talvo::app {

namespace ui = platform::ui;

void addStandInLabel(ui::ViewController& page)
{
    auto& view = page.view();
    view.setBackgroundColor(HexColor::colour_app_background_n());
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, view.bounds().width(), 30));
    label->setCenter(ui::Point{view.bounds().width() / 2, view.bounds().height() / 2});
    // The width follows the view and both vertical margins stretch, so the label stays centred
    // after a rotation.
    label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin |
                               ui::kAutoresizingFlexibleBottomMargin);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::systemFontOfSize(16));
    label->setTextColor(HexColor::common_label_text22_black());
    label->setText(page.title());
    label->setTag(kStandInLabelTag);
    view.addSubview(label);
}

}  // namespace talvo::app

/*
 * Builds an image button, wraps it in a bar item and hands it to the shared setters, so it gets
 * the same margin as the other bar buttons.
 */
#include "app/shell/QXUIButtonHelper.h"

#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/ViewController.h"

namespace talvo::app {

void QXUIButtonHelper::initNavigationButton(ui::ViewController& controller, ui::Rect frame,
                                            const std::string& nomalImage, const std::string& highlightImage,
                                            int32_t ButtonType, std::function<void()> selector)
{
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundImage(bundleImage(nomalImage), ui::kControlStateNormal);
    button->setBackgroundImage(bundleImage(highlightImage), ui::kControlStateHighlighted);
    // The action is moved into the handler and lives as long as the button does; whatever it
    // captures lives that long too.
    button->addTarget(
        [selector = std::move(selector)](ui::Control&) {
            // Calling an empty std::function throws, so a button made without an action ignores
            // taps.
            if (selector) selector();
        },
        ui::kControlEventTouchUpInside);
    auto item = ui::BarButtonItem::withCustomView(button);
    if (ButtonType == 0) setLeftBarButtonItem(controller.navigationItem(), item);
    else if (ButtonType == 1) setRightBarButtonItem(controller.navigationItem(), item);
}

}  // namespace talvo::app

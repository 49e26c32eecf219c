/*
 * Gives a page its way back and ties rotation to its layout. On loading, any device not known to
 * be a tablet gets a home button whose tap runs pushBack. A rotation goes to the base class first
 * and then to LayoutViews, which derived pages override.
 */
#include "app/shell/QXSecondLevelViewController.h"

#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;

void QXSecondLevelViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The idiom is read only if the device can answer; one that can't is treated as a phone and
    // gets the button.
    if (fd::Device::answers(fd::Capability::UserInterfaceIdiom) &&
        fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet)
        return;
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
    button->setImage(bundleImage("qx_navbar_home.png"), ui::kControlStateNormal);
    // The page holds the button through its bar item, so a strong pointer here would keep the page
    // alive for good.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<QXSecondLevelViewController>(weak.lock())) self->pushBack();
        },
        ui::kControlEventTouchUpInside);
    setLeftBarButtonItem(navigationItem(), ui::BarButtonItem::withCustomView(button));
}

void QXSecondLevelViewController::pushBack()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QXSecondLevelViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to,
                                                                            double duration)
{
    MMViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    LayoutViews(to);
}

}  // namespace talvo::app

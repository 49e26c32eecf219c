#include "app/shell/MMViewController.h"

#include "platform/foundation/Analytics.h"

namespace talvo::app {

void MMViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Analytics stays off for the whole run unless the launch started it.
    if (platform::foundation::Analytics::isStarted()) platform::foundation::Analytics::beginEvent(className());
}

void MMViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (platform::foundation::Analytics::isStarted()) platform::foundation::Analytics::endEvent(className());
}

}  // namespace talvo::app

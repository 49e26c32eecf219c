#include "app/shell/QXCompositeDeviceManagerViewController.h"

#include "app/shell/ShellSupport.h"
#include "app/shell/StandInPage.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXCompositeDeviceManagerViewController::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    addStandInLabel(*this);
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
}

}  // namespace talvo::app

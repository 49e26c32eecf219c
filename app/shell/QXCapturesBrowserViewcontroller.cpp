#include "app/shell/QXCapturesBrowserViewcontroller.h"

#include "app/shell/ShellSupport.h"
#include "app/shell/StandInPage.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXCapturesBrowserViewcontroller::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    addStandInLabel(*this);
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
}

}  // namespace talvo::app

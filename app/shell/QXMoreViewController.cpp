#include "app/shell/QXMoreViewController.h"

#include "app/shell/ShellSupport.h"
#include "app/shell/StandInPage.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXMoreViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    addStandInLabel(*this);
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
}

}  // namespace talvo::app

/*
 * On load, this puts the title label on the page and a menu button where the base's home button
 * was.
 */
#include "app/shell/QXPlayBackController.h"

#include "app/shell/ShellSupport.h"
#include "app/shell/StandInPage.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXPlayBackController::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    addStandInLabel(*this);
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
}

}  // namespace talvo::app

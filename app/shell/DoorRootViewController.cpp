#include "app/shell/DoorRootViewController.h"

#include "app/shell/ShellSupport.h"
#include "app/shell/StandInPage.h"

namespace talvo::app {

void DoorRootViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    setTitle(trimmed(localized("mian_menu_door")));
    addStandInLabel(*this);
}

}  // namespace talvo::app

#include "app/shell/QXLivePreviewViewController.h"

#include "app/shell/MMHelpWindow.h"
#include "app/shell/ShellSupport.h"
#include "app/shell/StandInPage.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXLivePreviewViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    setTitle(trimmed(localized("fun_preview")));
    addStandInLabel(*this);
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
    MMHelpWindow::shareInstance().showPage(0);
}

void QXLivePreviewViewController::willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to,
                                                                   double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    MMHelpWindow::shareInstance().hideAllpage();
}

}  // namespace talvo::app

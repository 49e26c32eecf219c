#include "app/door/DoorLoclFileViewController.h"

#include "app/core/QXPubfun.h"
#include "app/shell/StandInPage.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void DoorLoclFileViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    if (auto* parent = parentViewController()) view().setFrame(parent->view().bounds());
    view().setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth | platform::ui::kAutoresizingFlexibleHeight);
    setTitle(QXPubfun::DPLocalizedString("fun_playback"));
    addStandInLabel(*this);
}

void DoorLoclFileViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
}

}  // namespace talvo::app

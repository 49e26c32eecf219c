/*
 * Holds the slide, layout and float panel behaviour that concrete panels such as ColorPanel
 * inherit. A derived panel calls init() once, which attaches the view transparent and subscribes
 * it to window selection; showPanel() and hidePanel() then move it by its own height of 76 and
 * flip mOpen. setPortraitLayout() reads mOpen, so a new layout puts the strip where the slide
 * would have left it.
 */
#include "app/live/BasePanel.h"

#include <algorithm>
#include <cstdio>

#include "app/live/QXLivePreviewViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

bool isPortraitOrientation(ui::InterfaceOrientation o)
{
    return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
}

void BasePanel::init(ui::View& parent, QXLivePreviewViewController* control, bool havePanel)
{
    mParent = &parent;
    mParentControl = control;
    mOpen = false;
    _winIndex = -1;
    parent.addSubview(sharedView());
    setHidden(false);
    setAlpha(0);
    if (havePanel) mFloatPannel = FloatOperatePannel::create(parent, control);
    // The observer calls a virtual method, so a derived panel can close itself here where the base
    // only logs.
    fd::NotificationCenter::defaultCenter().addObserver<BasePanel>(
        self<BasePanel>(), "Panel_SelectWinIndexChange", fd::Value(),
        [](BasePanel& panel, const fd::Notification&) { panel.onSelectWinIndexChange(); });
}

void BasePanel::showPanel(int winIndex)
{
    // Without this check a second call would lift the strip another 76 and replace the window
    // index in use.
    if (mOpen) return;
    _winIndex = winIndex;
    setHidden(false);
    ui::View::animate(0.4, [this] {
        setCenter({center().x, center().y - 76});
        setAlpha(1);
        mOpen = true;
    });
}

void BasePanel::hidePanel()
{
    if (!mOpen) return;
    _winIndex = -1;
    ui::View::animate(0.4, [this] {
        setCenter({center().x, center().y + 76});
        setAlpha(0);
        mOpen = false;
    });
    if (mFloatPannel) mFloatPannel->hideFloatPannel();
}

void BasePanel::initButton(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    setButtonImages(button, normal, highlighted);
}

void BasePanel::doShowOrHideFloatPannel(long code, const std::string& topNormal, const std::string& topHighlight,
                                        const std::string& downNormal, const std::string& downHighlight)
{
    if (!mFloatPannel) return;
    // A second press of the same opener closes the float panel; a different code while it is
    // visible falls through and shows it again with the new images.
    if (mFloatPannel->isVisiable() && mFloatPannel->getType() == code) {
        mFloatPannel->hideFloatPannel();
        return;
    }
    mFloatPannel->showFloatPannel(code, topNormal, topHighlight, downNormal, downHighlight);
}

void BasePanel::setPortraitLayout()
{
    const ui::Rect screen = ui::Screen::bounds();
    const double L = std::max(screen.size.width, screen.size.height);
    const double S = std::min(screen.size.width, screen.size.height);
    // On a 320 by 568 screen the closed top is 568 - 64 - 46 = 458 and the open one 382, the same
    // step of 76 as the slide.
    setFrame({0, mOpen ? L - 64 - 46 - 76 : L - 64 - 46, S, 76});
    setBackgroundColor(ui::Color::whiteColor());
}

void BasePanel::setLandscapeLayout()
{
    std::fprintf(stderr, "basepanel setLandscapeLayout\n");
}

void BasePanel::willRotateToInterfaceOrientation(ui::InterfaceOrientation to)
{
    if (isPortraitOrientation(to)) setPortraitLayout();
    else setLandscapeLayout();
    if (mFloatPannel) mFloatPannel->willRotateToInterfaceOrientation(to);
}

void BasePanel::onSelectWinIndexChange()
{
    std::fprintf(stderr, "recieve onSelectCellChange event\n");
}

}  // namespace talvo::app

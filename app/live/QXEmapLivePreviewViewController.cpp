/*
 * Plays one channel in a single-window grid of fixed size. The grid is built when the view loads,
 * and it must exist before startPreview, which uses it without a test. Each appearance sets up the
 * grid and the manager again and starts the video; each disappearance tells the manager to stop.
 */
#include "app/live/QXEmapLivePreviewViewController.h"

#include "app/core/Palette.h"
#include "app/live/DirectWindowPolicy.h"
#include "app/live/LiveGridLook.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/shell/QXUIButtonHelper.h"
#include "components/video/PlayWindow.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;
using Talvo::Mobile::PlayWindow;

unsigned QXEmapLivePreviewViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

void QXEmapLivePreviewViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    view().setBackgroundColor(HexColor::colour_app_background_n());
    PlayWindow::doNothing();
    m_playWindow = std::make_shared<PlayWindow>(ui::Rect(0, 0, kGridWidth, kGridHeight));
    view().addSubview(m_playWindow);
    if (auto channel = m_pChannel.lock()) {
        setTitle(channel->m_szName.str());
        navigationItem().setTitle(channel->m_szName.str());
    }
    // The button's handler holds the page weakly, so the page and its own button do not keep each
    // other alive.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_back_n", "common_nav_back_h", 0,
                                           [weak] {
                                               if (auto page = std::dynamic_pointer_cast<QXEmapLivePreviewViewController>(
                                                       weak.lock()))
                                                   page->Back();
                                           });
}

void QXEmapLivePreviewViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    // Only the centre moves; the size stays 320 by 260. In a view 400 wide the grid starts at x =
    // 40.
    if (m_playWindow) m_playWindow->setCenter(view().bounds().center());
}

void QXEmapLivePreviewViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    startPreview();
}

void QXEmapLivePreviewViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    // The manager is kept after this, so the next appearance reuses it.
    if (m_manager) m_manager->exitLiveMoudle();
}

// Grid and manager are tied together and configured before the channel is opened, so the preview
// starts in a grid that already has its policy, look and split mode.
void QXEmapLivePreviewViewController::startPreview()
{
    if (!m_manager) m_manager = QXLivePreviewManager::create();
    auto& grid = *m_playWindow;
    grid.setWindowPolicy(std::make_shared<DirectWindowPolicy>());
    m_manager->setMPlayWindow(m_playWindow.get());
    applyLiveGridLook(grid);
    grid.setOpenImage("");
    grid.setSplitMode(1);
    grid.setWindowListener(m_manager);
    m_manager->setBSingleWin(true);
    m_manager->setBAudioOpened(false);
    // A channel that no longer exists opens nothing.
    if (auto channel = m_pChannel.lock()) m_manager->previewWithChannel(channel);
}

void QXEmapLivePreviewViewController::Back()
{
    // Does nothing when the page is not in a navigation stack.
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace talvo::app

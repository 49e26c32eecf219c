#include "app/live/QXEmapLivePreviewViewController.h"

#include "app/core/Palette.h"
#include "app/live/DirectWindowPolicy.h"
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
    if (m_manager) m_manager->exitLiveMoudle();
}

void QXEmapLivePreviewViewController::startPreview()
{
    if (!m_manager) m_manager = QXLivePreviewManager::create();
    auto& grid = *m_playWindow;
    grid.setWindowPolicy(std::make_shared<DirectWindowPolicy>());
    m_manager->setMPlayWindow(m_playWindow.get());
    grid.setPlayWinBGColor(HexColor::colour_window_background_n());
    grid.setCellBorderColor(HexColor::colour_window_dividingline_n());
    grid.setOpenImage("");
    grid.setSplitMode(1);
    grid.setRefreshImage("livepreview_body_refresh_n");
    grid.setBtnWithMargin(5, 5);
    grid.setBtnWidth(10);
    grid.setToolbarHeight(15);
    grid.setToolbarTextFont(ui::Font::fontWithName("Arial", 10));
    grid.setToolbarTextColor(HexColor::colour_window_informationbartext());
    grid.setSurfaceBGColor(HexColor::colour_window_background_n(), HexColor::colour_window_background_h());
    grid.setToolbarBGColor(HexColor::colour_window_informationbar_n(), HexColor::colour_window_informationbar_h());
    grid.setWindowListener(m_manager);
    m_manager->setBSingleWin(true);
    m_manager->setBAudioOpened(false);
    // A channel that no longer exists opens nothing.
    if (auto channel = m_pChannel.lock()) m_manager->previewWithChannel(channel);
}

void QXEmapLivePreviewViewController::Back()
{
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace talvo::app

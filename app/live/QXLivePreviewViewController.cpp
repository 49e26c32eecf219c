/*
 * Builds the live video page and keeps its parts in step: a grid of video windows, the manager
 * that fills them, a control row, two tool strips and the pop-up panels. Window events go from the
 * grid to the manager, which calls back into the page; channels picked in a chooser come in as
 * delegate calls and go on to the manager. viewDidLoad creates everything in a fixed order, and
 * viewDidLayoutSubviews places it for portrait or landscape. Pop-ups share one full-screen mask
 * that holds a single panel at a time. exit() notes whether cameras were open, and the next
 * lasting appearance of the page reopens them.
 */
#include "app/live/QXLivePreviewViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPageControl.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/live/ColorPanel.h"
#include "app/live/ControlPanel.h"
#include "app/live/DirectWindowPolicy.h"
#include "app/live/LiveGridLook.h"
#include "app/live/EncodePanel.h"
#include "app/live/HorizontalButtomBar.h"
#include "app/live/LightPanel.h"
#include "app/live/PTZPanel.h"
#include "app/live/QXChooseViewPannel.h"
#include "app/live/VerticalButtomBar.h"
#include "app/shell/MMHelpWindow.h"
#include "app/shell/ShellSupport.h"
#include "components/video/CellWindow.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;
using Talvo::Mobile::PlayWindow;

QXLivePreviewViewController::QXLivePreviewViewController() = default;

QXLivePreviewViewController::~QXLivePreviewViewController()
{
    // Ends the observations registered in viewDidLoad, whose handlers work on this page.
    fd::NotificationCenter::defaultCenter().removeObserver(this);
}

// The order matters: the manager comes first because createPager and createPlayWindow hand their
// views to it. m_bSingleWin is read here and in createPlayWindow to decide what gets built, so it
// has to be set before the view loads; changing it later does not rebuild the grid or the page
// indicator.
void QXLivePreviewViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    liveManager = QXLivePreviewManager::create();
    liveManager->setCallback(this);
    liveManager->setBSingleWin(m_bSingleWin);

    view().setBackgroundColor(HexColor::colour_app_background_n());
    bAddGruopAlertViewShow_ = false;
    if (!m_bSingleWin) {
        setTitle(localized("fun_preview"));
        createPager();
    }
    createPlayWindow();
    createNavigationBar();
    createBarsAndPanels();

    auto& centre = fd::NotificationCenter::defaultCenter();
    using P = QXLivePreviewViewController;
    auto me = self<P>();
    centre.addObserver<P>(me, "talkStateChangeNotification", fd::Value(), [](P& page, const fd::Notification& n) {
        page.onTalkStateChangeNotification(n.object.boolValue());
    });
    // Keeps the flag that willRotateToInterfaceOrientation consults before it closes a pop-up.
    centre.addObserver<P>(me, "addGruopAlertViewShow", fd::Value(), [](P& page, const fd::Notification& n) {
        page.bAddGruopAlertViewShow_ = n.userInfo["bAlertViewShow"].boolValue();
    });
    centre.addObserver<P>(me, fd::kApplicationWillEnterForegroundNotification, fd::Value(),
                          [](P& page, const fd::Notification&) { page.closeFisheye(); });
    MMHelpWindow::shareInstance().showPage(0);
}

// Makes the dots and the text label for the grid's pages. Both start hidden and go to the manager;
// viewDidLayoutSubviews later sets their place and colours for each orientation. Single-window
// mode never gets here, so m_pager and m_lblPager stay null there and have to be tested before
// use.
void QXLivePreviewViewController::createPager()
{
    m_pager = std::make_shared<QXPageControl>(ui::Rect{0, 0, 100, 10});
    m_pager->setM_nDotWidth(14);
    m_pager->setM_nDotHeightNormal(4);
    m_pager->setM_nDotheightHightlighted(5);
    m_pager->setM_nSpace(5);
    m_pager->setImagePageStateNormal(ui::Image::imageNamed("livepreview_body_selected_n"));
    m_pager->setImagePageStateHightlighted(ui::Image::imageNamed("livepreview_body_selected_h"));
    m_pager->setNumberOfPages(1);
    m_pager->setCurrentPage(0);
    m_pager->setUserInteractionEnabled(false);
    m_pager->setHidden(true);

    m_lblPager = std::make_shared<ui::Label>(ui::Rect{0, 0, 60, 15});
    m_lblPager->setCenter(m_pager->center());
    m_lblPager->setBackgroundColor(ui::Color(0, 0, 0, 0.3));
    m_lblPager->setTextAlignment(ui::TextAlignment::Center);
    m_lblPager->setTextColor(ui::Color::whiteColor());
    m_lblPager->setFont(ui::Font::systemFontOfSize(14));
    m_lblPager->setClipsToBounds(true);
    m_lblPager->setHidden(true);
    view().addSubview(m_pager);
    view().addSubview(m_lblPager);
    liveManager->setPager(m_pager);
    liveManager->setLblPager(m_lblPager);
}

void QXLivePreviewViewController::createPlayWindow()
{
    // These three numbers are the tool-bar slots of a window. The manager and the setToolbarImage
    // calls below have to use the same ones, or a button would show one function's picture and
    // trigger another.
    eptzIndex = 0;
    audioIndex = 1;
    recordIndex = 2;
    liveManager->setEptazIndex(eptzIndex);
    liveManager->setAudioIndex(audioIndex);
    liveManager->setRecordIndex(recordIndex);
    const double W = view().bounds().size.width, H = view().bounds().size.height;
    if (!m_bSingleWin) {
        m_rubbishView = std::make_shared<ui::ImageView>(ui::Image::imageNamed("livepreview_body_delete_n"));
        m_rubbishView->setFrame({0, 0, W, 32});
        m_rubbishView->setAutoresizingMask(2);
        view().addSubview(m_rubbishView);
        liveManager->setRubbishView(m_rubbishView);
    }

    PlayWindow::doNothing();
    m_playWindow = std::make_shared<PlayWindow>();
    m_playWindow->setAutoresizingMask(2 | 16);
    view().addSubview(m_playWindow);
    m_playWindow->setWindowPolicy(std::make_shared<DirectWindowPolicy>());
    // The manager is the grid's listener, so a touch on a window reaches this page only through
    // the manager's callbacks, such as clickCross. It also gets a plain pointer to the grid while
    // the page keeps the ownership: whoever replaces m_playWindow has to call setMPlayWindow
    // again.
    m_playWindow->setWindowListener(liveManager);
    liveManager->setMPlayWindow(m_playWindow.get());

    auto& grid = *m_playWindow;
    applyLiveGridLook(grid);
    const char* arrows[] = {"ptz_arrow_left_h",    "ptz_arrow_right_h",   "ptz_arrow_up_h",
                            "ptz_arrow_down_h",    "ptz_arrow_leftup_h",  "ptz_arrow_rightup_h",
                            "ptz_arrow_leftdown_h", "ptz_arrow_rightdown_h"};
    // Directions count from 1 but the array from 0: direction 1 takes arrows[0], the left arrow,
    // and direction 8 takes arrows[7], right-down. The order of the names therefore fixes which
    // picture each direction gets.
    for (int d = 1; d <= 8; ++d) grid.setCloudImage(d, arrows[d - 1]);
    grid.setToolbarImage(recordIndex, "livepreview_body_video_n", "livepreview_body_video_h");
    grid.setToolbarImage(audioIndex, "livepreview_body_talk_n", "livepreview_body_talk_h");
    grid.setToolbarImage(eptzIndex, "livepreview_body_eptz_n", "livepreview_body_eptz_h");
    if (m_bSingleWin) {
        grid.setSplitMode(1);
    } else {
        grid.init(16, 4, 0);
        grid.setOpenImage("livepreview_body_openvideo_n");
        // Gives windows 0 to 15, all those asked for in init, their open button, including those
        // outside the first split of 4. A missing window is skipped.
        for (int w = 0; w < 16; ++w)
            if (auto* cell = grid.getWindow(w)) cell->showOpenBtn();
        grid.setSplitMode(4);
    }

    // The backdrop leaves out the 76-high control row and the 46-high bottom bar: a view 667 high
    // gives 545. It is sent to the back because it is added last and would otherwise cover the
    // grid.
    playWindowBackground = std::make_shared<ui::View>(ui::Rect{0, 0, W, H - 46 - 76});
    playWindowBackground->setBackgroundColor(HexColor::colour_window_bg_n());
    view().addSubview(playWindowBackground);
    view().sendSubviewToBack(playWindowBackground.get());
}

void QXLivePreviewViewController::createNavigationBar()
{
    // Also runs in single-window mode, where viewDidLoad sets no title.
    setTitle(trimmed(localized("fun_preview")));
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
    btnplaylist = std::make_shared<ui::Button>(ui::Rect{0, 0, 32, 32});
    btnplaylist->setBackgroundColor(ui::Color::clearColor());
    btnplaylist->setBackgroundImage(ui::Image::imageNamed("common_nav_cameralist_n"), ui::kControlStateNormal);
    btnplaylist->setBackgroundImage(ui::Image::imageNamed("common_nav_cameralist_h"), ui::kControlStateHighlighted);
    // The page owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and the page would never be freed. The weak pointer has the base type
    // Responder, hence the cast back.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    btnplaylist->addTarget(
        [weak](ui::Control&) {
            if (auto page = std::dynamic_pointer_cast<QXLivePreviewViewController>(weak.lock()))
                page->onClickPlayListButton();
        },
        ui::kControlEventTouchUpInside);
    setRightBarButtonItem(navigationItem(), ui::BarButtonItem::withCustomView(btnplaylist));
    if (auto* navigation = navigationController()) navigation->navigationBar().setTranslucent(false);
}

// Every part gets the root view and this page when it is made. The grid already exists by now, so
// the bars and panels come after it in the view.
void QXLivePreviewViewController::createBarsAndPanels()
{
    auto& root = view();
    mControlPanel = ControlPanel::create(root, this);
    mHorizButtomBar = HorizontalButtomBar::create(root, this);
    mVerticalButtomBar = VerticalButtomBar::create(root, this);
    m_ptzPanel = PTZPanel::create(root, this);
    m_lightPanel = LightPanel::create(root, this);
    m_colorPanel = ColorPanel::create(root, this);
    m_encodePanel = EncodePanel::create(root, this);
    // The four panels are of different classes, so the loop runs over pointers to their common
    // base.
    for (BasePanel* panel : std::initializer_list<BasePanel*>{m_ptzPanel.get(), m_lightPanel.get(),
                                                              m_colorPanel.get(), m_encodePanel.get()})
        panel->setEventListener(this);
    fisheyePanel = BasePanel::create();
}

void QXLivePreviewViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Applies the present orientation as if the device had just turned, with no duration. The
    // device may have turned, or another page may have changed the status or navigation bar, while
    // this one was away. Unless the add-group alert flag is set, this also closes a pop-up.
    willRotateToInterfaceOrientation(interfaceOrientation(), 0);
}

void QXLivePreviewViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    if (!m_reopenOnReturn) return;
    std::weak_ptr<QXLivePreviewViewController> weak = self<QXLivePreviewViewController>();
    // The reopening waits for a later turn of the main queue, so that reopenAfterReturn can test
    // whether the page is still the one on screen. The flag is left set here; a passing appearance
    // therefore does not use it up.
    fd::dispatchAsyncMain([weak] {
        if (auto page = weak.lock()) page->reopenAfterReturn();
    });
}

void QXLivePreviewViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    hidePanelView();
}

bool QXLivePreviewViewController::shouldAutorotate() const
{
    auto* drawer = ui::DrawerController::drawerControllerOf(this);
    // Without a drawer around the page, turning is allowed.
    return !drawer || drawer->openSide() == ui::DrawerSide::None;
}

// Both kinds of panel are as wide as the screen's shorter side, whichever way the device is held.
// On a 667 by 375 landscape view, a side panel gets {0, 0, 375, 375} and a bottom panel {146, 199,
// 375, 176}, centred and flush with the lower edge. In portrait the same sum gives x = 0.
ui::Rect QXLivePreviewViewController::panelFrameInMask(const ui::View& panel) const
{
    const ui::Rect frame = const_cast<QXLivePreviewViewController*>(this)->view().frame();
    const double W = frame.size.width, H = frame.size.height;
    const ui::Rect screen = ui::Screen::bounds();
    const double m = std::min(screen.size.width, screen.size.height);
    if (panel.tag() == 1002) return {0, 0, m, H};
    return {(W - m) / 2, H - 176, m, 176};
}

void QXLivePreviewViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    // Layout can run before viewDidLoad has built the page. The grid stands in for all the parts
    // here: the bars used below are not tested one by one.
    if (!m_playWindow) return;
    const ui::Rect frame = view().frame();
    const double W = frame.size.width, H = frame.size.height;
    if (isPortraitOrientation(interfaceOrientation())) {
        // Centres the 295-high grid in the space above the control row and bottom bar. With H =
        // 667 the space is 545 and y is 125; the control row then starts at 545 and the bar at
        // 621.
        m_playWindow->setWindowFrame({0, (H - 46 - 76 - 295) / 2, W, 295});
        mVerticalButtomBar->setFrame({0, H - 46, W, 46});
        mVerticalButtomBar->viewDidLayoutSubviews();
        mControlPanel->setFrame({0, H - 46 - 76, W, 76});
        if (m_lblPager) {
            m_lblPager->setCenter({mControlPanel->frame().size.width / 2, mControlPanel->frame().origin.y + 10});
            m_lblPager->setBackgroundColor(ui::Color::clearColor());
            m_lblPager->setTextColor(ui::Color(130 / 255.0, 130 / 255.0, 130 / 255.0, 1));
            m_pager->setCenter(m_lblPager->center());
            m_pager->setBackgroundColor(ui::Color::clearColor());
            m_pager->setAlpha(1);
        }
        playWindowBackground->setFrame({0, 0, W, H - 46 - 76});
    } else {
        // The windows take the whole screen; the strip lies over their foot.
        const bool stripIn = mHorizButtomBar->isPannelOpen();
        m_playWindow->setWindowFrame({0, 0, W, H});
        // A closed strip is parked just below the lower edge: with H = 375 it sits at y = 375, and
        // at 329 when open. Reading its state here keeps a relayout from opening or closing it.
        mHorizButtomBar->setFrame({0, stripIn ? H - 46 : H, W, 46});
        mHorizButtomBar->viewDidLayoutSubviews();
        view().bringSubviewToFront(mHorizButtomBar.get());
        // Has to follow the raising of the strip, so that an open pop-up and its mask stay above
        // it.
        if (panelMaskView_) view().bringSubviewToFront(panelMaskView_.get());
        if (m_lblPager) {
            m_lblPager->setCenter({W / 2, 12});
            m_lblPager->setBackgroundColor(ui::Color(0, 0, 0, 0.3));
            m_lblPager->setTextColor(ui::Color::whiteColor());
            m_pager->setCenter(m_lblPager->center());
            m_pager->setBackgroundColor(ui::Color::blackColor());
            m_pager->setAlpha(0.7);
        }
        playWindowBackground->setFrame(m_playWindow->frame());
    }
    if (m_rubbishView) m_rubbishView->setFrame({0, m_playWindow->frame().origin.y, W, 32});
    if (panelMaskView_) {
        panelMaskView_->setFrame({0, 0, W, H});
        // A panel shown while the device turns gets its frame for the new size here, by the same
        // rule showPanelView uses.
        for (auto& panel : panelMaskView_->subviews()) panel->setFrame(panelFrameInMask(*panel));
    }
    // The page indicator is raised last so the grid and strip cannot cover it, but not while a
    // pop-up is open, as it would then lie on top of the mask.
    if ((!panelMaskView_ || panelMaskView_->isHidden()) && m_lblPager) {
        view().bringSubviewToFront(m_lblPager.get());
        view().bringSubviewToFront(m_pager.get());
    }
}

void QXLivePreviewViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    auto* navigation = navigationController();
    if (ui::isLandscape(to)) {
        ui::StatusBar::setHidden(true);
        if (navigation) navigation->setNavigationBarHidden(true, false);
        MMHelpWindow::shareInstance().hideAllpage();
    } else {
        ui::StatusBar::setHidden(false);
        if (navigation) navigation->setNavigationBarHidden(false, false);
    }
    // This may be called before viewDidLoad has made the panels. They are created together, so
    // testing the first one covers the other six calls.
    if (m_ptzPanel) {
        m_ptzPanel->willRotateToInterfaceOrientation(to);
        m_lightPanel->willRotateToInterfaceOrientation(to);
        m_colorPanel->willRotateToInterfaceOrientation(to);
        m_encodePanel->willRotateToInterfaceOrientation(to);
        mControlPanel->willRotateToInterfaceOrientation(to);
        mHorizButtomBar->willRotateToInterfaceOrientation(to);
        mVerticalButtomBar->willRotateToInterfaceOrientation(to);
    }
    // While the add-group alert is showing, the pop-up survives the turn and viewDidLayoutSubviews
    // fits it to the new size. Otherwise it closes.
    if (!bAddGruopAlertViewShow_) hidePanelView();
}

// The panel's tag has to be set before this call, since both the frame and the slide direction
// depend on it. The mask is made on first use and then kept; touching it closes the pop-up.
void QXLivePreviewViewController::showPanelView(std::shared_ptr<ui::View> panel)
{
    if (!panel) return;
    if (!panelMaskView_) {
        panelMaskView_ = std::make_shared<ui::Control>();
        panelMaskView_->setBackgroundColor(HexColor::colour_body_shadow_n());
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        panelMaskView_->addTarget(
            [weak](ui::Control&) {
                if (auto page = std::dynamic_pointer_cast<QXLivePreviewViewController>(weak.lock()))
                    page->hidePanelView();
            },
            ui::kControlEventTouchDown);
    }
    // Empties and detaches the mask first, so no more than one panel is ever in it. This has to
    // come before the mask is added and shown, as hidePanelView hides it. Passing the panel
    // already on show is fine: the shared pointer keeps it alive while it is taken out and put
    // back.
    hidePanelView();
    const ui::Rect frame = view().frame();
    view().addSubview(panelMaskView_);
    view().bringSubviewToFront(panelMaskView_.get());
    panelMaskView_->addSubview(panel);
    panelMaskView_->setHidden(false);
    panelMaskView_->setFrame({0, 0, frame.size.width, frame.size.height});
    for (auto& shown : panelMaskView_->subviews()) shown->setFrame(panelFrameInMask(*shown));

    const ui::Point c = panel->center();
    const ui::Rect screen = ui::Screen::bounds();
    const double m = std::min(screen.size.width, screen.size.height);
    // The panel starts off screen and slides to its final centre c. A side panel 375 wide begins
    // with its centre at 187.5 - 375 = -187.5, just beyond the left edge; a bottom panel, 176
    // high, begins 200 lower, its top 24 below the view's edge.
    panel->setCenter(panel->tag() == 1002 ? ui::Point{c.x - m, c.y} : ui::Point{c.x, c.y + 200});
    ui::View::animate(0.25, 0, ui::View::kAnimationCurveEaseInOut, [panel, c] { panel->setCenter(c); });
}

void QXLivePreviewViewController::hidePanelView()
{
    if (!panelMaskView_) return;
    // Works on a copy of the list, since removing a panel changes the mask's own. Calling this
    // with nothing shown does no harm, which is why the page calls it so freely.
    auto shown = panelMaskView_->subviews();
    for (auto& panel : shown) panel->removeFromSuperview();
    panelMaskView_->setHidden(true);
    panelMaskView_->removeFromSuperview();
}

void QXLivePreviewViewController::exit()
{
    // Has to be asked before exitLiveMoudle closes the windows. The "or" keeps an earlier yes: a
    // second exit, with the windows already closed, must not cancel the reopening still due.
    m_reopenOnReturn = m_reopenOnReturn || (liveManager && liveManager->hasCameras());
    if (liveManager) liveManager->exitLiveMoudle();
    if (mControlPanel) mControlPanel->notifyCloseAllState(true);
}

void QXLivePreviewViewController::reopenAfterReturn()
{
    // Only once the page stays on screen: the menu passes through it on its
    // way to another screen.
    auto* navigation = navigationController();
    // When the page is not really on screen the flag stays set, and the next viewDidAppear tries
    // again. Without a navigation controller the test for the top page is skipped.
    if (!m_reopenOnReturn || !isViewLoaded() || !view().window() || (navigation && navigation->topViewController() != this))
        return;
    // Cleared before the manager is asked, so each leaving leads to one attempt at most, even if
    // the manager declines.
    m_reopenOnReturn = false;
    // As the memory button does: the view remembered when the windows closed.
    if (liveManager && liveManager->shouldClose(true)) {
        liveManager->closeAndOpen(false);
        if (mControlPanel) mControlPanel->notifyCloseAllState(false);
    }
}

void QXLivePreviewViewController::clickCloseAll()
{
    if (liveManager) liveManager->closeAll();
}

void QXLivePreviewViewController::previewWithDevice(const std::shared_ptr<QXDevice>& device)
{
    if (auto* navigation = navigationController()) navigation->popToViewController(this, true);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The closure keeps the device alive but not the page; if the page goes away within the delay,
    // nothing is opened.
    fd::dispatchAfterMain(0.1, [weak, device] {
        if (auto page = std::dynamic_pointer_cast<QXLivePreviewViewController>(weak.lock()))
            page->preparePreviewDevice(device);
    });
}

void QXLivePreviewViewController::preparePreviewDevice(const std::shared_ptr<QXDevice>& device)
{
    if (liveManager) liveManager->previewWithDevice(device);
    MMHelpWindow::shareInstance().showPage(1);
    // A device with 5 or more channels has more than the first split of 4 can show, and gets a
    // further help page; one with exactly 4 does not.
    if (device && device->m_Channels.size() > 4) MMHelpWindow::shareInstance().showPage(2);
}

// --- channel choice and manager callbacks ---------------------------------------------

void QXLivePreviewViewController::didSelectChannel(const std::shared_ptr<QXChannel>& channel)
{
    // Pops only when a chooser page lies on top, as in portrait. In landscape the chooser sits in
    // the mask, this page is already on top, and hidePanelView closes it.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() != this)
        navigation->popViewControllerAnimated(true);
    hidePanelView();
    // A null channel still brings the user back and closes the panel, so it acts as a cancelled
    // choice.
    if (!channel) return;
    if (channelIsOpened(channel)) {
        const std::string text = QXPubfun::DPLocalizedString("remote_chn_already_open");
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
        return;
    }
    MMHelpWindow::shareInstance().showPage(1);
    std::weak_ptr<QXLivePreviewManager> weak = liveManager;
    fd::dispatchAfterMain(0.1, [weak, channel] {
        if (auto manager = weak.lock()) manager->previewWithChannel(channel);
    });
}

void QXLivePreviewViewController::didSelectChannels(const std::vector<std::shared_ptr<QXChannel>>& channels)
{
    // Talk is stopped at once, before the delay, so it is not left running while the windows are
    // given new channels.
    if (liveManager) liveManager->stopTalk();
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() != this)
        navigation->popViewControllerAnimated(true);
    std::weak_ptr<QXLivePreviewManager> weak = liveManager;
    fd::dispatchAfterMain(0.1, [weak, channels] {
        if (auto manager = weak.lock()) manager->previewWithChannels(channels);
    });
}

// Compares objects, not identifiers: a second QXChannel object describing the same camera counts
// as not open.
bool QXLivePreviewViewController::channelIsOpened(const std::shared_ptr<QXChannel>& channel)
{
    if (!liveManager || !channel) return false;
    for (const auto& open : liveManager->channelsBindtoPlayer())
        if (open == channel) return true;
    return false;
}

// Opens the channel straight away, with neither the delay nor the already-open test of
// didSelectChannel. If the last alarm event leads to no channel, the user gets a tip instead.
void QXLivePreviewViewController::startPushLivePreviewPlay()
{
    auto channel = QXPublicFun::getPushPlayChannel(QXPushAlarmCenter::shareInstance().pLastPlayEvent());
    if (channel) {
        if (liveManager) liveManager->previewWithChannel(channel);
        return;
    }
    const std::string text = QXPubfun::DPLocalizedString("common_msg_checkout_event_failed");
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

bool QXLivePreviewViewController::shouldChangeCharacters(std::string_view current, std::string_view replacement)
{
    // Deleting and the return key pass before the length is looked at, so a text already over the
    // limit can still be shortened.
    if (replacement.empty() || replacement == "\n") return true;
    // Lengths are in bytes, so a character of three UTF-8 bytes counts as 3: added to 57 bytes it
    // gives 60 and passes, added to 58 it gives 61 and is refused.
    return current.size() + replacement.size() <= 60 && !QXPubfun::illegalCharacterInString(replacement);
}

void QXLivePreviewViewController::onCameraBinded()
{
    // The opposite of the call in exit(): with a camera in a window, the button goes back to
    // offering to close.
    if (mControlPanel) mControlPanel->notifyCloseAllState(false);
}

void QXLivePreviewViewController::onOpenDoorButtonState(bool on)
{
    if (mVerticalButtomBar) mVerticalButtomBar->notifyLockEvent(on);
}

// Answers the open button of an empty window with a chooser for one channel: a pushed page in
// portrait, a side panel over the video in landscape. The window index is not needed, because the
// choice opens in the selected window.
void QXLivePreviewViewController::clickCross(int /*winIndex*/)
{
    // The landscape strip's, not the page's PTZ and fisheye closing.
    if (mHorizButtomBar) mHorizButtomBar->hidePanel();
    const ui::InterfaceOrientation o = ui::StatusBar::orientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown) {
        auto chooser = std::make_shared<QXChooseViewController>();
        chooser->setDelegate(this);
        chooser->setListMode(0);
        chooser->setM_bShowButtons(false);
        chooser->setTitle(QXPubfun::DPLocalizedString("common_dev_list"));
        if (auto* navigation = navigationController()) navigation->pushViewController(chooser, true);
        return;
    }
    // The chooser is kept in a member because showPanelView takes only its view; without an owner
    // the controller behind that view would be gone when this method returns.
    m_chooseViewPannel = std::make_shared<QXChooseViewPannel>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()), 0);
    // The tag makes it a side panel and has to be set before showPanelView reads it.
    m_chooseViewPannel->view().setTag(1002);
    showPanelView(m_chooseViewPannel->sharedView());
}

void QXLivePreviewViewController::onClickPlayListButton()
{
    auto chooser = std::make_shared<QXChooseViewController>();
    chooser->setTitle(QXPubfun::DPLocalizedString("common_dev_list"));
    // With its buttons shown, the chooser serves for picking several channels; clickCross turns
    // them off for a single pick.
    chooser->setM_bShowButtons(true);
    chooser->setDelegate(this);
    if (auto* navigation = navigationController()) navigation->pushViewController(chooser, false);
}

void QXLivePreviewViewController::didSelectChannel_channel_beginTime_endTime(
    QXChooseViewController&, const std::shared_ptr<QXChannel>& channel, std::shared_ptr<Talvo::Mobile::TimeInfo>,
    std::shared_ptr<Talvo::Mobile::TimeInfo>)
{
    // The chooser also passes a time range, which means nothing for live video and is dropped here
    // and in the method below.
    didSelectChannel(channel);
}

void QXLivePreviewViewController::didSelectChannels_Channel_Starttime_Endtime(
    QXChooseViewController&, const std::vector<std::shared_ptr<QXChannel>>& channels,
    std::shared_ptr<Talvo::Mobile::TimeInfo>, std::shared_ptr<Talvo::Mobile::TimeInfo>)
{
    didSelectChannels(channels);
}

}  // namespace talvo::app

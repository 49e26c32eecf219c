/*
 * Builds the screen in viewDidLoad and carries calls both ways between its views and the playback
 * manager. Touches on the panel and the slider arrive through delegate calls and go on to the
 * manager. The manager's reports come back through onMain, which moves them to the main queue
 * before a view is touched. The manager gets its delegate, the grid and the file url before
 * playback starts, so setMFileUrl has to be called before the view loads.
 */
#include "app/door/DoorPlaybackVideoController.h"

#include "app/core/Palette.h"
#include "app/core/QXPublicFun.h"
#include "app/door/DoorRecordManager.h"
#include "app/shell/QXUIButtonHelper.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using Talvo::Mobile::PlayWindow;

namespace {
// The view is filled from the bottom up: panel, slider, then the window centred in what is left.
// In a view 568 high the panel starts at 498, the slider at 434 and the window at (434 - 296) / 2
// = 69. Below a height of 430, the sum of the three, the window's top turns negative.
constexpr double kPannelHeight = 70;
constexpr double kSliderHeight = 64;
constexpr double kWindowHeight = 296;
}  // namespace

DoorPlaybackVideoController::DoorPlaybackVideoController()
    : mPlaybackManager(std::make_shared<DoorPlaybackManager>())
{
}

DoorPlaybackVideoController::~DoorPlaybackVideoController()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    // Null when the view never loaded. The window is shared through playWindow() and may outlive
    // this screen, so the listener is taken off explicitly.
    if (mPlayWindow) mPlayWindow->setWindowListener(nullptr);
}

ui::Rect DoorPlaybackVideoController::pannelFrame()
{
    const double w = view().bounds().width(), h = view().bounds().height();
    return {0, h - kPannelHeight, w, kPannelHeight};
}

ui::Rect DoorPlaybackVideoController::sliderFrame()
{
    const double w = view().bounds().width(), h = view().bounds().height();
    return {0, h - kPannelHeight - kSliderHeight, w, kSliderHeight};
}

ui::Rect DoorPlaybackVideoController::windowFrame()
{
    const double w = view().bounds().width(), h = view().bounds().height();
    return {0, (h - kPannelHeight - kSliderHeight - kWindowHeight) / 2, w, kWindowHeight};
}

void DoorPlaybackVideoController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The manager keeps this as a weak pointer: the screen owns the manager, and a strong pointer
    // back would keep both alive for good.
    mPlaybackManager->delegate = std::static_pointer_cast<DoorPlaybackManagerDelegate>(
        self<DoorPlaybackVideoController>());
    view().setBackgroundColor(MMColor::tableHeaderColor());
    QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_back_n", "common_nav_back_h", 0,
                                           [this] { back(); });

    mControlPannel = std::make_shared<DoorPlaybackControlPannel>(pannelFrame());
    mControlPannel->setDelegate(this);
    view().addSubview(mControlPannel);

    mPlayTimeSliderBar = std::make_shared<DoorPlayTimeSliderBar>(sliderFrame());
    mPlayTimeSliderBar->setBackgroundColor(ui::Color::whiteColor());
    mPlayTimeSliderBar->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
    mPlayTimeSliderBar->setDelegate(this);
    view().addSubview(mPlayTimeSliderBar);

    mSpeedIndex = 1;
    mEptzIndex = 2;
    mPlaybackManager->setSpeedIndex(mSpeedIndex);
    mPlaybackManager->setEptazIndex(mEptzIndex);
    PlayWindow::doNothing();
    mPlayWindow = std::make_shared<PlayWindow>(windowFrame());
    view().addSubview(mPlayWindow);
    mPlayWindow->setHidden(false);
    mPlayWindow->setCellBorderColor(HexColor::colour_window_dividingline_n());
    mPlayWindow->setSurfaceBGColor(HexColor::colour_window_background_n(), HexColor::colour_window_background_h());
    mPlayWindow->setToolbarBGColor(HexColor::colour_window_informationbar_n(),
                                   HexColor::colour_window_informationbar_h());
    mPlayWindow->setToolbarTextColor(HexColor::colour_window_informationbartext());
    mPlayWindow->setRefreshImage("livepreview_body_refresh_n");
    mPlayWindow->setReplayImage("livepreview_body_replay_n");
    mPlayWindow->setToolbarHeight(15);
    mPlayWindow->setToolbarTextFont(ui::Font::fontWithName("Arial", 10));
    mPlayWindow->setBtnWithMargin(5, 5);
    mPlayWindow->setBtnWidth(10);
    for (const char* key : {"playback_1_8x_h", "playback_1_4x_h", "playback_1_2x_h", "playback_2x_h",
                            "playback_4x_h", "playback_8x_h"})
        mPlayWindow->setToolbarImage(std::string(key), std::string(key));
    mPlayWindow->setToolbarImage(mEptzIndex, "livepreview_body_eptz_n", "livepreview_body_eptz_h");
    mPlayWindow->setPlayWinBGColor(HexColor::colour_window_background_n());
    // The listener is in place before the grid is set up and the file plays. The manager holds the
    // window weakly, so this screen's mPlayWindow keeps it alive.
    mPlayWindow->setWindowListener(mPlaybackManager);
    mPlayWindow->init(1, 1, 0);

    mPlaybackManager->setMPlayWindow(mPlayWindow);
    mPlaybackManager->setMFileUrl(mFileUrl);
    mPlaybackManager->playOrPauseLocalVideo();

    // Registered last: the handler uses the manager, the slider and the panel without null checks,
    // and by now all three exist.
    fd::NotificationCenter::defaultCenter().addObserver<DoorPlaybackVideoController>(
        self<DoorPlaybackVideoController>(), fd::kApplicationDidEnterBackgroundNotification, fd::Value(),
        [](DoorPlaybackVideoController& screen, const fd::Notification&) { screen.applicationDidEnterBackground(); });
}

void DoorPlaybackVideoController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    // A layout pass can come before the views are made. The window is made after the panel and the
    // slider, so once it is set they are too.
    if (!mPlayWindow) return;
    mControlPannel->setFrame(pannelFrame());
    mPlayTimeSliderBar->setFrame(sliderFrame());
    mPlayWindow->setWindowFrame(windowFrame());
}

unsigned DoorPlaybackVideoController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait | ui::kOrientationMaskPortraitUpsideDown;
}

void DoorPlaybackVideoController::back()
{
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void DoorPlaybackVideoController::functionButtonEvent(long event)
{
    // Events 2 and 3 are also the codes updatePanelUI gets for playing and not playing. Both lead
    // to the same call, so the manager decides which way to switch. Other codes do nothing.
    switch (event) {
    case 0: mPlaybackManager->slowLocalVideo(); break;
    case 1:
        if (!mSnapShotManager) {
            mSnapShotManager = std::make_shared<DoorRecordManager>();
            mSnapShotManager->setManagerOwner(mPlayWindow);
        }
        mSnapShotManager->recordPhoto();
        break;
    case 2:
    case 3: mPlaybackManager->playOrPauseLocalVideo(); break;
    default: break;
    }
}

void DoorPlaybackVideoController::seekAtTime(double secondsSince1970)
{
    auto time = QXPublicFun::timeInfoConvertFromNSTime(secondsSince1970);
    if (time) mPlaybackManager->requestSeek(*time);
}

void DoorPlaybackVideoController::onMain(std::function<void(DoorPlaybackVideoController&)> work)
{
    // Only a weak pointer travels with the queued work, so a waiting report does not prolong the
    // screen's life. If the screen is gone by then, the work is skipped.
    std::weak_ptr<DoorPlaybackVideoController> weak = self<DoorPlaybackVideoController>();
    fd::dispatchAsyncMain([weak, work = std::move(work)] {
        if (auto screen = weak.lock()) work(*screen);
    });
}

void DoorPlaybackVideoController::onPlayOrPauseBtnStateChange(bool playing)
{
    onMain([playing](DoorPlaybackVideoController& s) {
        // A file that ended (and stopped its player: status 1) before this
        // report of its start came through leaves the button off.
        if (playing && s.mPlayWindow && s.mPlayWindow->getPlayerStatus(s.mPlayWindow->getSelectedWindowIndex()) == 1)
            return;
        // A report of not playing gets here unchecked; only a start is compared with the player's
        // status, read when the queued work runs.
        s.mControlPannel->updatePanelUI(playing ? 2 : 3, true);
    });
}

void DoorPlaybackVideoController::onFileStartTime(int64_t start, int64_t end)
{
    onMain([start, end](DoorPlaybackVideoController& s) {
        s.mPlayTimeSliderBar->setStartTime(static_cast<double>(start));
        s.mPlayTimeSliderBar->setEndTime(static_cast<double>(end));
    });
}

void DoorPlaybackVideoController::onPlayerTime(int, int64_t time)
{
    onMain([time](DoorPlaybackVideoController& s) { s.mPlayTimeSliderBar->updateTimeSlider(static_cast<double>(time)); });
}

void DoorPlaybackVideoController::onPlayFinished(int)
{
    onMain([](DoorPlaybackVideoController& s) {
        s.mPlayTimeSliderBar->resetTimeSlider();
        s.mControlPannel->updatePanelUI(3, true);
    });
}

void DoorPlaybackVideoController::applicationDidEnterBackground()
{
    // The slider and the button get the same state as in onPlayFinished, directly and without
    // waiting for a report from the manager.
    mPlaybackManager->applicationDidEnterBackground();
    mPlayTimeSliderBar->resetTimeSlider();
    mControlPannel->updatePanelUI(3, true);
}

}  // namespace talvo::app

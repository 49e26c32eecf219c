/*
 * Shows one door station's live video and ties the panels around it to the managers for video,
 * talk, recording and door opening. viewDidLoad builds the views and the first managers, so it
 * must run before a station is opened or a call is handled. Button codes and list choices arrive
 * through delegate methods and go on to a manager, whose answer comes back as a delegate call or a
 * callback that updates the info line and the buttons. The live and the talk station are kept by
 * their managers, not here. Leaving the screen stops video and talk and puts the list away.
 */
#include "app/door/DoorLivePreViewController.h"

#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMDeviceManager.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXPublicFun.h"
#include "app/core/MainThread.h"
#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorDefultBgView.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorLiveInfoView.h"
#include "app/door/DoorTip.h"
#include "app/door/DoorVTOLockManager.h"
#include "app/shell/MMHelpWindow.h"
#include "app/shell/MMRootViewController.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using Talvo::Mobile::PlayWindow;

namespace {

// Used in portrait only; in landscape the video takes the whole view.
constexpr double kVideoHeight = 296;
constexpr double kPanelHeight = 44;
constexpr double kWndPanelHeight = 76;
// Distance of the window panel's top edge from the bottom: its own 76 plus the 44 of the function
// panel, so the two touch without overlapping. A change to either height has to be carried over
// here.
constexpr double kWndPanelBottom = 120;
constexpr double kListHeight = 240;
constexpr double kSlide = 0.3;
// The same number must be given when the layer is opened and when it is dismissed, or the list's
// layer would stay up.
constexpr int kListLayer = 0;

}  // namespace

DoorLivePreViewController::~DoorLivePreViewController()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    // The window exists only once the view was loaded. It is shared through playWindow() and may
    // outlive this screen, so it is detached from the live manager here.
    if (mPlayWindow) mPlayWindow->setWindowListener(nullptr);
}

// Answers false until the view is loaded, so an early caller gets the portrait treatment. The
// loaded test comes first, so the bounds are not read before there is a view.
bool DoorLivePreViewController::landscape()
{
    // Read from the view as it is laid out (wider than tall).
    return isViewLoaded() && view().bounds().width() > view().bounds().height();
}

void DoorLivePreViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    auto self = std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    if (auto* parent = parentViewController()) view().setFrame(parent->view().bounds());
    view().setBackgroundColor(MMColor::tableHeaderColor());
    view().setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    if (auto* navigation = navigationController())
        navigation->view().setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    const double w = view().bounds().width(), h = view().bounds().height();

    // The managers are made only when absent, so a second load of the view keeps them together
    // with the stations they hold. The live manager refers back through a weak pointer, which
    // keeps the two objects from owning each other.
    if (!mLiveManager) {
        mLiveManager = DoorLiveManager::create();
        mLiveManager->delegate = self;
    }
    if (!mTalkManager) {
        mTalkManager = DoorTalkManager::create();
        mTalkManager->delegate = self;
    }

    // Centres the video in the space above the window panel. With a height of 568 the top is (568
    // - 120 - 296) / 2 = 76 and the video ends at 372, leaving the same 76 down to the panel at
    // 448.
    const ui::Rect videoFrame{0, (h - kWndPanelBottom - kVideoHeight) / 2, w, kVideoHeight};
    mDefultView = std::make_shared<DoorDefultBgView>(videoFrame, ui::Image::imageNamed("door_livepreview_body_no_n"), "");
    mDefultView->setBackgroundColor(MMColor::grayBgColor());
    // The recognizer belongs to a view this controller owns, so a strong capture would form a
    // cycle and the screen would never be freed.
    std::weak_ptr<DoorLivePreViewController> weak = self;
    mDefultView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->wndOnClickEvent();
    }));
    // Added before the play window and with the same frame, so it lies underneath and is what the
    // user sees while the window is hidden.
    view().addSubview(mDefultView);

    PlayWindow::doNothing();
    mPlayWindow = std::make_shared<PlayWindow>(videoFrame);
    view().addSubview(mPlayWindow);
    mPlayWindow->setCellBorderColor(HexColor::colour_window_dividingline_n());
    mPlayWindow->setSurfaceBGColor(HexColor::colour_window_background_n(), HexColor::colour_window_background_h());
    mPlayWindow->setPlayWinBGColor(MMColor::grayBgColor());
    // Stays hidden until openVideo shows it, and closeVideo hides it again.
    mPlayWindow->setHidden(true);
    mPlayWindow->setRefreshImage("livepreview_body_refresh_n");
    // A station that dropped stays stopped until asked: the words say how.
    mPlayWindow->setRefreshText(QXPubfun::DPLocalizedString("preview_refresh_hint"));
    mPlayWindow->init(1, 1, 0);
    mPlayWindow->setToolbarHeight(0);
    // Grid events go to the live manager first; what concerns the screen comes back through the
    // delegate methods. The manager keeps only a weak pointer to the window, so this controller
    // has to hold it for as long as video is wanted.
    mPlayWindow->setWindowListener(mLiveManager);
    mLiveManager->setManagerOwner(mPlayWindow);

    mRubbishView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, 35});
    mRubbishView->setBackgroundColor(ui::Color::clearColor());
    mRubbishView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    mRubbishView->setHidden(true);
    mPlayWindow->addSubview(mRubbishView);
    mLiveManager->mRubbishView = mRubbishView;

    mInfoView = std::make_shared<DoorLiveInfoView>(ui::Rect{0, 0, w, 27});
    mInfoView->setBackgroundColor(ui::Color::clearColor());
    mInfoView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    mPlayWindow->addSubview(mInfoView);

    mWndPanel = std::make_shared<DoorWndFunctionPanel>(ui::Rect{0, h - kWndPanelBottom, w, kWndPanelHeight});
    mWndPanel->delegate = self;
    mWndPanel->setAutoresizingMask(ui::kAutoresizingFlexibleTopMargin);
    view().addSubview(mWndPanel);

    mPanel = std::make_shared<DoorLiveFunctionPanel>(ui::Rect{0, h - kPanelHeight, w, kPanelHeight});
    mPanel->delegate = self;
    mPanel->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
    view().addSubview(mPanel);

    auto& center = fd::NotificationCenter::defaultCenter();
    center.addObserver<DoorLivePreViewController>(self, kDoorTalkStateChangeNotification, fd::Value(),
                                                  [](DoorLivePreViewController& s, const fd::Notification& n) {
                                                      const bool talking = n.object.boolValue();
                                                      // The notification's handler is not taken to run on
                                                      // the main thread, so the button update is passed
                                                      // there. The strong pointer keeps the screen alive
                                                      // until that has run.
                                                      auto strong = s.self<DoorLivePreViewController>();
                                                      onMainThread([strong, talking] {
                                                          strong->onAppTalkStateChanged(talking);
                                                      });
                                                  });
    center.addObserver<DoorLivePreViewController>(self, fd::kApplicationDidEnterBackgroundNotification, fd::Value(),
                                                  [](DoorLivePreViewController& s, const fd::Notification&) {
                                                      s.applicationDidEnterBackground();
                                                  });
    MMHelpWindow::shareInstance().showPage(4);
}

// Sets the frames again on each layout pass, from the current bounds. The views are used without a
// test, so this counts on viewDidLoad having built them.
void DoorLivePreViewController::viewWillLayoutSubviews()
{
    MMViewController::viewWillLayoutSubviews();
    const double w = view().bounds().width(), h = view().bounds().height();
    if (!landscape()) {
        const ui::Rect video{0, (h - kWndPanelBottom - kVideoHeight) / 2, w, kVideoHeight};
        mDefultView->setFrame(video);
        mPlayWindow->setWindowFrame(video);
        mPanel->setFrame(ui::Rect{0, h - kPanelHeight, w, kPanelHeight});
        mWndPanel->setFrame(ui::Rect{0, h - kWndPanelBottom, w, kWndPanelHeight});
    } else {
        // The window panel is put back at the right edge below, so the flag that says it has slid
        // out is cleared along with it.
        bOutScreen = false;
        // The sheet for adding a station is not carried into landscape: it is closed without
        // animation and forgotten, so the next pass does not dismiss it twice.
        if (alertSheet) {
            alertSheet->dismissViewControllerAnimated(false);
            alertSheet = nullptr;
        }
        mDefultView->setFrame(ui::Rect{0, 0, w, h});
        mPlayWindow->setWindowFrame(ui::Rect{0, 0, w, h});
        // In landscape the panel becomes a column 44 wide at the right edge; wndOnClickEvent reads
        // this width to know how far to slide it.
        mWndPanel->setFrame(ui::Rect{w - 44, 60, 44, 160});
    }
    // These two lie inside the play window, so their width comes from its bounds, and they must be
    // set after the window got its new frame.
    mInfoView->setFrame(ui::Rect{0, 0, mPlayWindow->bounds().width(), 27});
    mRubbishView->setFrame(ui::Rect{0, 0, mPlayWindow->bounds().width(), 35});
}

void DoorLivePreViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    showBars(!landscape());
}

void DoorLivePreViewController::showBars(bool show)
{
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(!show, false);
    ui::StatusBar::setHidden(!show);
}

void DoorLivePreViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    // The bar shows the parent's navigation item, not this controller's, so a button set there for
    // another module is removed through the parent.
    if (auto* parent = parentViewController()) parent->navigationItem().setRightBarButtonItem(nullptr);
}

// Also runs when the station form is pushed on top, so video and talk stop there too. Nothing here
// starts them again on return; a new openVideo is needed.
void DoorLivePreViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    closeVideo();
    closeTalk();
    dismissDeviceList();
}

unsigned DoorLivePreViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskAll;
}

void DoorLivePreViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    MMHelpWindow::shareInstance().hideAllpage();
    // Goes by the orientation being turned to instead of landscape(), which depends on how the
    // view is laid out at that moment.
    showBars(!ui::isLandscape(to));
}

void DoorLivePreViewController::back()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// --- video ---------------------------------------------------------------------------

void DoorLivePreViewController::openVideo(const std::shared_ptr<DoorDevice>& device)
{
    if (mPlayWindow->isHidden()) mPlayWindow->setHidden(false);
    // Button 103 shows true for the main stream and false for the sub-stream. A preview starts on
    // the sub-stream, so a state left by the previous station is cleared.
    mWndPanel->updateWndPanelUI(103, false);
    mLiveManager->previewWithDevice(device);
}

void DoorLivePreViewController::closeVideo()
{
    // Without a live manager the view was never loaded, and there is no play window to hide
    // either.
    if (!mLiveManager) return;
    mLiveManager->closePreView();
    if (!mPlayWindow->isHidden()) mPlayWindow->setHidden(true);
}

void DoorLivePreViewController::removeWndEvent()
{
    closeVideo();
}

void DoorLivePreViewController::recordFinishTip()
{
    doorTip("pb_record_finish");
}

void DoorLivePreViewController::closeVideonNotifyUIUpdate()
{
    // When called off the main thread this queues the same call there and returns, so the code
    // below touches the views on the main thread only.
    if (againOnMainThread(std::static_pointer_cast<DoorLivePreViewController>(shared_from_this()),
                          [](DoorLivePreViewController& c) { c.closeVideonNotifyUIUpdate(); }))
        return;
    // recordVideoWnd is a toggle: the same call starts and stops. The isRecording test makes sure
    // it can only stop here; without it, closing a video would begin a recording.
    if (mRecordManager && mRecordManager->isRecording()) {
        auto info = mInfoView;
        mRecordManager->recordVideoWnd([info](bool done, bool) {
            if (!done) return;
            info->stopRecord();
            doorTip("pb_record_finish");
        });
    }
    mInfoView->resetInfo("");
    mWndPanel->updateWndPanelUI(103, false);
}

void DoorLivePreViewController::playDevice(const std::shared_ptr<DoorDevice>& device, int64_t resultCode)
{
    const std::string name = device ? device->m_szDeviceName : std::string();
    // A failure names its cause: the code is the device error the login or
    // the stream's opening ended with.
    const bool kept = mLiveManager && mLiveManager->keptRefusalShown();
    // The unsigned comparison lets only 0 and 1 through as plain results that show the name alone.
    // A negative code such as -1 turns into a huge number, fails the test and is shown as a
    // failure.
    if (static_cast<uint64_t>(resultCode) < 2) mInfoView->resetInfo(name);
    else if (kept)
        mInfoView->resetInfo(QXPublicFun::failureWithCause(MMPublicFun::getErrDescription(resultCode),
                                                           QXPubfun::DPLocalizedString("door_login_not_retried")) +
                             " -- " + name);
    else mInfoView->resetInfo(MMPublicFun::getErrDescription(resultCode) + " -- " + name);
}

void DoorLivePreViewController::onDeviceDisconnect(const std::string& deviceId)
{
    auto self = std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    // The stations are compared when the block runs on the main thread, not when the notice came,
    // so a station opened in between is not marked as disconnected.
    fd::dispatchAsyncMain([self, deviceId] {
        auto live = self->mLiveManager->mDevice;
        if (live && live->m_szUUID == deviceId) {
            self->mInfoView->resetInfo(QXPubfun::DPLocalizedString("dev_state_disconnected") + " -- " +
                                       live->m_szDeviceName);
            self->mInfoView->stopRecord();
        }
        // The talk can be with another station than the one on screen, for instance after a call
        // whose video was not opened, so it is checked separately.
        auto talk = self->mTalkManager->mDevice;
        if (talk && talk->m_szUUID == deviceId) self->closeTalk();
    });
}

void DoorLivePreViewController::wndOnClickEvent()
{
    // The panels slide only in landscape, where they lie over the video; in portrait a tap does
    // nothing.
    if (!landscape()) return;
    bOutScreen = !bOutScreen;
    const double dx = mWndPanel->frame().width();
    const double dy = mPanel->frame().height() + 20;
    auto wnd = mWndPanel;
    auto panel = mPanel;
    // One formula serves both directions: +1 pushes the window panel right by its width of 44 and
    // the function panel down by 44 + 20 = 64, and -1 brings both back by the same amounts.
    const double sign = bOutScreen ? 1 : -1;
    ui::View::animate(kSlide, [wnd, panel, dx, dy, sign] {
        ui::Rect a = wnd->frame();
        a.origin.x += sign * dx;
        wnd->setFrame(a);
        ui::Rect b = panel->frame();
        b.origin.y += sign * dy;
        panel->setFrame(b);
    });
}

// --- talk --------------------------------------------------------------------------------

void DoorLivePreViewController::callUpClick()
{
    // The talk station is replaced only while no talk runs. During a talk switchTalk has to end it
    // with the station it was begun with, even if another one is on screen by now.
    if (!MMDeviceManager::instance().isTalking()) {
        if (!mLiveManager->mDevice) return;
        mTalkManager->mDevice = mLiveManager->mDevice;
    }
    mTalkManager->switchTalk();
}

void DoorLivePreViewController::onTalkStateChange(bool talking)
{
    mPanel->updatePanelUI(1002, talking);
    // For button 100 true means not muted, so each change of the talk state puts the mute button
    // back to that look.
    mWndPanel->updateWndPanelUI(100, true);
}

void DoorLivePreViewController::onAppTalkStateChanged(bool talking)
{
    onTalkStateChange(talking);
}

void DoorLivePreViewController::closeTalk()
{
    // switchTalk toggles, so it may be called only while a talk runs; otherwise closing would
    // start one.
    if (MMDeviceManager::instance().isTalking() && mTalkManager) mTalkManager->switchTalk();
    if (mWndPanel) mWndPanel->updateWndPanelUI(100, true);
}

void DoorLivePreViewController::processCalling(const std::shared_ptr<DoorEvent>& event)
{
    if (!event) return;
    auto device = std::dynamic_pointer_cast<DoorDevice>(event->m_pDevice);
    // The video is opened before the talk manager gets the call. An event whose device is no
    // DoorDevice, or whose m_sound is set, leaves the video as it is but is still passed on.
    if (device && !device->m_sound) openVideo(device);
    mTalkManager->processCall(event);
}

void DoorLivePreViewController::applicationDidEnterBackground()
{
    // Only talk and list are handled here; the live manager stops and resumes the video by its own
    // notifications.
    closeTalk();
    dismissDeviceList();
}

// --- panels --------------------------------------------------------------------------------

void DoorLivePreViewController::ensureRecordManager()
{
    // Made at the first snapshot or recording and then kept, so one manager knows about a running
    // recording across button presses.
    if (mRecordManager) return;
    mRecordManager = std::make_shared<DoorRecordManager>();
    mRecordManager->setManagerOwner(mPlayWindow);
    mRecordManager->delegate = std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
}

void DoorLivePreViewController::wndFuncButtonEvent(int64_t code)
{
    switch (code) {
    case 100: {
        // Muting makes sense only during a talk, so the button is ignored outside one. The button
        // is changed in the callback, from the state the device reports, not from the press.
        if (!MMDeviceManager::instance().isTalking()) return;
        auto wnd = mWndPanel;
        MMDeviceManager::instance().switchMuteDevice([wnd](bool muted) { wnd->updateWndPanelUI(100, !muted); });
        return;
    }
    case 101:
        ensureRecordManager();
        mRecordManager->recordPhoto();
        return;
    case 102: {
        ensureRecordManager();
        auto info = mInfoView;
        auto self = std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
        // One button starts and stops: the callback's second value tells which it was. A failed
        // attempt changes nothing on screen, and the finish tip appears only after a stop.
        mRecordManager->recordVideoWnd([info, self](bool done, bool recording) {
            if (!done) return;
            info->switchRecordState(recording);
            if (!recording) {
                onMainThread([self] { self->recordFinishTip(); });
            }
        });
        return;
    }
    case 103:
        // The button follows the stream the manager says it is on after the switch, so the two
        // cannot drift apart.
        mWndPanel->updateWndPanelUI(103, mLiveManager->switchStream());
        return;
    default:
        return;
    }
}

void DoorLivePreViewController::stopRecordViewState()
{
    mInfoView->stopRecord();
}

void DoorLivePreViewController::functionButtonEvent(int64_t code)
{
    if (code == 1000) {
        showDeviceList();
        return;
    }
    // Opening the door needs a station, so without one the user is not even asked. Codes other
    // than 1000 and 1001 are ignored; talk comes through callUpClick.
    if (code != 1001 || !unlockDevice()) return;
    if (!mVTOManager) mVTOManager = std::make_shared<DoorVTOLockManager>();
    showAlertForVTOUnlock();
}

std::shared_ptr<DoorDevice> DoorLivePreViewController::unlockDevice() const
{
    // The door of the station talked to, else of the one shown; never one
    // chosen elsewhere.
    if (mTalkManager && mTalkManager->mDevice) return mTalkManager->mDevice;
    return mLiveManager ? mLiveManager->mDevice : nullptr;
}

void DoorLivePreViewController::showAlertForVTOUnlock()
{
    auto alert = ui::AlertController::alertControllerWithTitle("", QXPubfun::DPLocalizedString("door_open_makesure"),
                                                                ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("common_cancel"),
                                                      ui::AlertActionStyle::Cancel, {}));
    // The station is taken when the user confirms, as the screen shows it then.
    std::weak_ptr<DoorLivePreViewController> weak =
        std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    alert->addAction(ui::AlertAction::actionWithTitle(
        QXPubfun::DPLocalizedString("common_confirm"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
            // The weak pointer is tested after the 0.1 delay, so if the screen has gone by then,
            // the door is not opened.
            fd::dispatchAfterMain(0.1, [weak] {
                if (auto self = weak.lock()) self->unLockVTO();
            });
        }));
    MMRootViewController::shareInstance()->presentViewController(alert, true);
}

void DoorLivePreViewController::unLockVTO()
{
    // Looked up again here because the station may have changed or gone while the question was on
    // screen.
    auto device = unlockDevice();
    if (!device) return;
    if (!mVTOManager) mVTOManager = std::make_shared<DoorVTOLockManager>();
    mVTOManager->tryVTOOpenAction(device, 0);
}

// --- station picker ---------------------------------------------------------------------

void DoorLivePreViewController::initDeviceList()
{
    auto self = std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    std::weak_ptr<DoorLivePreViewController> weak = self;
    // The list is placed in a layer of the root controller, not in this view. The layer keeps the
    // callback, which holds the screen weakly.
    auto layer = MMRootViewController::shareInstance()->showModelViewType(kListLayer, [weak] {
        if (auto s = weak.lock()) s->dismissDeviceList();
    });
    const double w = view().bounds().width(), h = view().bounds().height();
    if (!mDeviceListView) {
        // Created once, just below the visible area, so the first showing has somewhere to slide
        // up from. Later showings add the same view to a new layer.
        mDeviceListView = std::make_shared<DoorDeviceListView>(ui::Rect{0, h + 64, w, kListHeight});
        mDeviceListView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        mDeviceListView->setDelegate(self);
    }
    if (layer) layer->addSubview(mDeviceListView);
}

void DoorLivePreViewController::deviceListViewAnimationShow(bool show, std::function<void()> completion)
{
    const double h = view().bounds().height();
    auto* navigation = navigationController();
    // 64 stands for the bars above the view and is left out only when the navigation bar is
    // hidden; without a navigation controller it is counted.
    const double top = (navigation && navigation->navigationBar().isHidden()) ? 0 : 64;
    auto list = mDeviceListView;
    ui::View::animate(
        kSlide,
        [list, show, top, h] {
            ui::Rect f = list->frame();
            // With a height of 504 and the bar shown, the list of 240 rests at 64 + 504 - 240 =
            // 328 and ends at 568, which is also where it starts when hidden.
            f.origin.y = show ? top + h - f.height() : h + 64;
            list->setFrame(f);
        },
        [completion](bool) {
            if (completion) completion();
        });
}

void DoorLivePreViewController::showDeviceList()
{
    initDeviceList();
    m_listShown = true;
    auto list = mDeviceListView;
    deviceListViewAnimationShow(true, [list] { list->reloadData(); });
}

void DoorLivePreViewController::dismissDeviceList()
{
    // Several paths call this, such as a row choice followed by the screen's disappearance. The
    // flag is cleared before the animation, so a second call does not start another one.
    if (!mDeviceListView || !m_listShown) return;
    m_listShown = false;
    auto list = mDeviceListView;
    // The list leaves its layer and the layer is dismissed only when the slide is over; done
    // earlier, the list would vanish at once.
    deviceListViewAnimationShow(false, [list] {
        list->reloadData();
        list->removeFromSuperview();
        MMRootViewController::shareInstance()->dismissModelView(kListLayer);
    });
}

void DoorLivePreViewController::playDevice(int64_t row)
{
    dismissDeviceList();
    auto& devices = DoorDataCenter::shareInstance().doorDevices();
    // A row outside the store (changed under the list) would be read past
    // its end: such a choice does nothing.
    if (row < 0 || static_cast<size_t>(row) >= devices.size()) return;
    // The index is converted only after the test for negative rows, so the cast cannot turn one
    // into a huge position.
    openVideo(devices[static_cast<size_t>(row)]);
}

void DoorLivePreViewController::editOldDeviceEvent(int64_t row)
{
    dismissDeviceList();
    auto& devices = DoorDataCenter::shareInstance().doorDevices();
    // As for playing: a row outside the store does nothing.
    if (row < 0 || static_cast<size_t>(row) >= devices.size()) return;
    // The form works on a copy, so edits that are given up do not reach the stored station; the
    // row tells the form which entry it belongs to.
    auto copy = std::make_shared<DoorDevice>();
    copy->copyNewDevice(*devices[static_cast<size_t>(row)]);
    pushDevieDetail(copy, row);
}

void DoorLivePreViewController::newDevice(int32_t kind)
{
    auto device = std::make_shared<DoorDevice>();
    device->resetOrigionInfo();
    // Set after the reset, so the reset cannot overwrite the chosen kind: 0 for the "p_to_p"
    // entry, 3 for "ip_domian".
    device->m_ddnsType = kind;
    pushDevieDetail(device, -1);
}

void DoorLivePreViewController::addNewDeviceEvent()
{
    dismissDeviceList();
    auto sheet = ui::AlertController::alertControllerWithTitle("", "", ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<DoorLivePreViewController> weak =
        std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    sheet->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("p_to_p"),
                                                      ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                                                          if (auto s = weak.lock()) {
                                                              s->alertSheet = nullptr;
                                                              s->newDevice(0);
                                                          }
                                                      }));
    sheet->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("ip_domian"),
                                                      ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                                                          if (auto s = weak.lock()) {
                                                              s->alertSheet = nullptr;
                                                              s->newDevice(3);
                                                          }
                                                      }));
    sheet->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("common_cancel"),
                                                      ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
                                                          if (auto s = weak.lock()) {
                                                              s->alertSheet = nullptr;
                                                              s->showDeviceList();
                                                          }
                                                      }));
    // Kept so that a turn to landscape can close the sheet. Each action clears it again, and the
    // actions hold the screen weakly because the screen now owns the sheet.
    alertSheet = sheet;
    MMRootViewController::shareInstance()->presentViewController(sheet, true);
}

void DoorLivePreViewController::pushDevieDetail(const std::shared_ptr<DoorDevice>& device, int64_t index)
{
    auto detail = std::make_shared<DoorDeviceDetailController>();
    detail->m_device = device;
    detail->delegate = std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    // -1 marks a new station; otherwise this is the row being edited.
    detail->nOrignalIndex = index;
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void DoorLivePreViewController::notifyLiveViewControllerPlay(const std::shared_ptr<DoorDevice>& device)
{
    std::weak_ptr<DoorLivePreViewController> weak =
        std::static_pointer_cast<DoorLivePreViewController>(shared_from_this());
    // Waits half a second before playing. The station is held strongly and survives the wait,
    // while the screen is held weakly, so nothing plays if it has gone.
    fd::dispatchAfterMain(0.5, [weak, device] {
        if (auto self = weak.lock()) self->openVideo(device);
    });
}

}  // namespace talvo::app

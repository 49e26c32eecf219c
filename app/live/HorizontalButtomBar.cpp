/*
 * Runs a scrolling strip of tool buttons along the bottom of its parent and hands their taps to
 * the preview controller. Window taps arrive as notifications, which open or close the strip and
 * refresh the buttons that depend on the window. mOpen records whether the strip is up or down and
 * keeps the relative slides from adding up. A delayed hidePanel closes it; touching a button
 * cancels that delay and letting go starts it again. The notify methods work the other way,
 * turning outside state into images and a marker.
 */
#include "app/live/HorizontalButtomBar.h"

#include <algorithm>
#include <cstdlib>

#include "app/live/BasePanel.h"
#include "app/live/FloatOperatePannel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

std::shared_ptr<const ui::Image> landscapePng(const std::string& name)
{
    return ui::Image::imageNamed(name + ".png");
}

}  // namespace

std::shared_ptr<HorizontalButtomBar> HorizontalButtomBar::create(ui::View& parent,
                                                                 QXLivePreviewViewController* control)
{
    auto bar = std::make_shared<HorizontalButtomBar>();
    bar->init(parent, control);
    return bar;
}

HorizontalButtomBar::~HorizontalButtomBar()
{
    // The delayed hide and the observer are both registered for this object, so both are withdrawn
    // before it goes.
    fd::cancelPreviousPerformRequests(this);
    fd::NotificationCenter::defaultCenter().removeObserver(this);
}

void HorizontalButtomBar::init(ui::View& parent, QXLivePreviewViewController* control)
{
    mParent = &parent;
    mParentControl = control;
    mLiveManager = control ? control->getLivemanager() : nullptr;
    // Matches the frame set below, which is the raised position. In portrait the rotation call at
    // the end of init then lowers the bar.
    mOpen = true;
    const double W = parent.bounds().size.width, H = parent.bounds().size.height;
    setFrame({0, H - 46, W, 46});
    parent.addSubview(sharedView());

    const ui::Rect screen = ui::Screen::bounds();
    const double longer = std::max(screen.size.width, screen.size.height);
    horizontalbgImgView = std::make_shared<ui::ImageView>(
        landscapePng(longer > 480 ? "horizontal_softkey_bg5_n" : "horizontal_softkey_bg4s_n"));
    horizontalbgImgView->setFrame(bounds());
    addSubview(horizontalbgImgView);
    bottomScroll = std::make_shared<ui::ScrollView>();
    bottomScroll->setPagingEnabled(false);
    bottomScroll->setShowsHorizontalScrollIndicator(false);
    bottomScroll->setShowsVerticalScrollIndicator(false);
    bottomScroll->setDelegate(this);
    addSubview(bottomScroll);
    rightIc = std::make_shared<ui::ImageView>(landscapePng("livepreview_softkey_rightpull_n"));
    addSubview(rightIc);

    using B = HorizontalButtomBar;
    // With a single window the button is never made. A null btnSwitchMode is what later code
    // tests, both to skip the button and to move the others one slot left.
    if (!(control && control->bSingleWin())) {
        btnSwitchMode = setButton("", "", &B::onClickSpliteButton);
        // The icon stands for the split a tap leads to, so this one suits a grid of 4.
        // setSpliteModeBtnImage picks the right one when the bar next slides in.
        btnSwitchMode->setImage(landscapePng("horizontal_livepreview_9window_n"), ui::kControlStateNormal);
        btnSwitchMode->setImage(landscapePng("horizontal_livepreview_9window_h"), ui::kControlStateHighlighted);
    }
    btnTakePic = setButton("horizontal_livepreview_camera_n", "horizontal_livepreview_camera_h", &B::clickTakePic);
    btnRecordAV = setButton("horizontal_livepreview_video_n", "horizontal_livepreview_video_h", &B::clickRecord);
    btnCollection = setButton("horizontal_livepreview_collection_n", "horizontal_livepreview_collection_h",
                              &B::clickCollection);
    btnTalk = setButton("horizontal_livepreview_talkoff_n", "horizontal_livepreview_talkoff_h", &B::clickTalk);
    btnCloud = setButton("horizontal_livepreview_ptz_n", "horizontal_livepreview_ptz_n", &B::clickCloud);
    btnFisheye = setButton("horizontal_livepreview_fisheye_n", "horizontal_livepreview_fisheye_h", &B::clickFisheye);
    // Fisheye shows its on state through the button's selected flag, whereas PTZ, talk, sound and
    // record have their images replaced.
    btnFisheye->setImage(landscapePng("horizontal_livepreview_fisheye_h"), ui::kControlStateSelected);
    btnAlarm = setButton("horizontal_livepreview_alarm_n", "horizontal_livepreview_alarm_h", &B::clickAlarm);
    btnVoice = setButton("horizontal_livepreview_soundoff_n", "horizontal_livepreview_soundoff_h", &B::clickVoice);

    m_pSelectedBg = std::make_shared<ui::ImageView>(landscapePng("livepreview_body_selected_h"));
    m_pSelectedBg->setHidden(true);
    // Placed inside the scroll view, so the marker shares the buttons' coordinates and scrolls
    // with them.
    bottomScroll->addSubview(m_pSelectedBg);
    // Must come after all the buttons and the marker, as the layout uses them unchecked.
    viewDidLayoutSubviews();

    fd::NotificationCenter::defaultCenter().addObserver<HorizontalButtomBar>(
        self<HorizontalButtomBar>(), "Panel_ClickCell", fd::Value(),
        [](HorizontalButtomBar& b, const fd::Notification& n) { b.onClickWindow(n.object.stringValue()); });
    willRotateToInterfaceOrientation(control ? control->interfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

// Makes a button with three actions: the given method on a release inside, a stop of the hide
// timer on press, and a restart of it on any release. The actions hold the bar weakly because the
// bar owns the buttons.
std::shared_ptr<ui::Button> HorizontalButtomBar::setButton(const std::string& normal, const std::string& highlighted,
                                                           void (HorizontalButtomBar::*action)())
{
    auto button = std::make_shared<ui::Button>();
    if (!normal.empty()) button->setImage(landscapePng(normal), ui::kControlStateNormal);
    if (!highlighted.empty()) button->setImage(landscapePng(highlighted), ui::kControlStateHighlighted);
    std::weak_ptr<ui::View> weak = sharedView();
    button->addTarget(
        [weak, action](ui::Control&) {
            if (auto self = std::static_pointer_cast<HorizontalButtomBar>(weak.lock())) ((*self).*action)();
        },
        ui::kControlEventTouchUpInside);
    // While a finger is down the bar must not slide away under it.
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<HorizontalButtomBar>(weak.lock())) self->onTouchDown();
        },
        ui::kControlEventTouchDown);
    // A release outside skips the button's own action but still restarts the timer; otherwise the
    // bar would stay up after a cancelled tap.
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<HorizontalButtomBar>(weak.lock())) self->onTouchUp();
        },
        ui::kControlEventTouchUpInside | ui::kControlEventTouchUpOutside);
    bottomScroll->addSubview(button);
    return button;
}

void HorizontalButtomBar::viewDidLayoutSubviews()
{
    const double width = bounds().size.width, height = bounds().size.height;
    // The 24 kept free on the right hold the arrow, 16 wide, and a gap of 8.
    bottomScroll->setFrame({0, 0, width - 24, height});
    rightIc->setFrame({width - 16, 7, 16, 32});
    m_pSelectedBg->setFrame({3, 41, 32, 3});
    horizontalbgImgView->setFrame(bounds());
    setLandscapeLayout();
}

void HorizontalButtomBar::setLandscapeLayout()
{
    const bool single = !btnSwitchMode;
    // Each slot takes 62, a button of 32 and a gap of 30, after a margin of 16: 8 * 62 + 16 = 512
    // for eight buttons, 9 * 62 + 16 = 574 for nine.
    bottomScroll->setContentSize({single ? 512.0 : 574.0, bounds().size.height});
    const int m = single ? 0 : 1;
    if (btnSwitchMode) btnSwitchMode->setFrame({16, 7, 32, 32});
    btnTakePic->setFrame({62.0 * m + 16, 7, 32, 32});
    ui::Button* row[] = {btnRecordAV.get(), btnCollection.get(), btnTalk.get(),
                         btnCloud.get(),    btnFisheye.get(),    btnAlarm.get()};
    // The slot number shifts by m. Talk (i = 2) lands at 62 * 3 + 16 = 202 with a single window
    // and at 264 with the split button present.
    for (int i = 0; i < 6; ++i) row[i]->setFrame({62.0 * (m + i + 1) + 16, 7, 32, 32});
    btnVoice->setFrame({62.0 * (m + 7) + 16, 7, 32, 32});
}

void HorizontalButtomBar::willRotateToInterfaceOrientation(ui::InterfaceOrientation to)
{
    if (isPortraitOrientation(to)) {
        // Hidden before it is lowered, so the slide is not seen. Lowering it still matters: it
        // clears mOpen, which lets showPanel raise the bar on the next turn to landscape.
        setHidden(true);
        setPortraitLayout();
        return;
    }
    // Forgets the last tapped window, so the first tap after a turn does not count as a repeat and
    // close the bar.
    nSelectIndex = -1;
    setHidden(false);
    setLandscapeLayout();
    showPanel();
}

void HorizontalButtomBar::scrollViewDidScroll(ui::ScrollView& scroll)
{
    rightIc->setHidden(scroll.contentOffset().x > scroll.contentSize().width / 2);
}

void HorizontalButtomBar::showPanel()
{
    // Returns before the timer is touched, so tapping a different window while the bar is up does
    // not lengthen its stay.
    if (mOpen) return;
    // The grid's split may have changed while the bar was down.
    setSpliteModeBtnImage();
    if (auto* parent = mParent.get()) parent->bringSubviewToFront(this);
    ui::View::animate(0.4, [this] {
        // Moves by the bar's own height, from just below the parent's bottom edge to just inside
        // it.
        setCenter({center().x, center().y - 46});
        mOpen = true;
    });
    // Closing by a tap leaves the old timer running. If the bar opens at 0 s, is tapped shut at 1
    // s and opened again at 3 s, that timer would otherwise close it at 4 s.
    cannelAutoHide();
    postToAutoHide();
}

void HorizontalButtomBar::hidePanel()
{
    // A timer that fires after the bar has gone down ends here; a second shift would put it 92
    // below its raised place.
    if (!mOpen) return;
    ui::View::animate(0.4, [this] {
        setCenter({center().x, center().y + 46});
        mOpen = false;
    });
    if (auto* parent = mParent.get()) parent->bringSubviewToFront(this);
}

void HorizontalButtomBar::postToAutoHide()
{
    std::weak_ptr<ui::View> weak = sharedView();
    // The name and the empty value are the key cannelAutoHide cancels by, so the two must stay the
    // same. An older request is not dropped here; showPanel and onTouchDown cancel first.
    fd::performAfterDelay(this, "hidePanel", fd::Value(), 4.0, [weak] {
        if (auto self = std::static_pointer_cast<HorizontalButtomBar>(weak.lock())) self->hidePanel();
    });
}

void HorizontalButtomBar::cannelAutoHide()
{
    fd::cancelPreviousPerformRequests(this, "hidePanel", fd::Value());
}

void HorizontalButtomBar::onClickWindow(const std::string& winIndex)
{
    // Text that is not a number gives 0 and so counts as window 0.
    const int index = std::atoi(winIndex.c_str());
    // Tapping window 2 opens a closed bar and tapping 2 again closes it. Tapping 3 instead leaves
    // it open, and a further tap on 3 closes it. The comparison needs the previous index, so
    // nSelectIndex is updated afterwards.
    if (index == nSelectIndex && mOpen) hidePanel();
    else showPanel();
    nSelectIndex = index;
    notifyFastPlaybackEvent(index);
    // Asks the manager about its own selected window, not about the index passed here.
    updateRecordState();
}

void HorizontalButtomBar::onClickSpliteButton()
{
    auto* grid = mLiveManager ? mLiveManager->mPlayWindow() : nullptr;
    if (!grid) return;
    const int split = grid->getSplitNumber();
    // The splits go round 4, 9, 16 and back to 4. At any other number next stays 0 and the grid is
    // left as it is.
    int next = 0;
    if (split == 4) next = 9;
    else if (split == 9) next = 16;
    else if (split == 16) next = 4;
    if (next) grid->setSplitMode(next);
    setSpliteModeBtnImage();
}

void HorizontalButtomBar::setSpliteModeBtnImage()
{
    auto* grid = mLiveManager ? mLiveManager->mPlayWindow() : nullptr;
    if (!grid || !btnSwitchMode) return;
    const int split = grid->getSplitNumber();
    const char* base = nullptr;
    if (split == 4) base = "horizontal_livepreview_9window";
    else if (split == 9) base = "horizontal_livepreview_16window";
    else if (split == 16) base = "horizontal_livepreview_4window";
    // For a split outside the cycle the button keeps its last icon.
    if (!base) return;
    setButtonImages(*btnSwitchMode, std::string(base) + "_n", std::string(base) + "_h");
}

void HorizontalButtomBar::setSelectButtomBar(int x)
{
    // Zero doubles as "no marker". It cannot clash with a button, since the leftmost centre is at
    // 16 + 16 = 32.
    if (x == 0) {
        m_pSelectedBg->setHidden(true);
        return;
    }
    m_pSelectedBg->setHidden(false);
    m_pSelectedBg->setCenter({static_cast<double>(x), 41});
}

void HorizontalButtomBar::markButton(const ui::Button& button)
{
    setSelectButtomBar(static_cast<int>(button.center().x));
}

void HorizontalButtomBar::setPTZBtnImage(bool on)
{
    const char* name = on ? "horizontal_livepreview_ptz_h" : "horizontal_livepreview_ptz_n";
    // One image serves both states, so the button looks the same while pressed.
    setButtonImages(*btnCloud, name, name);
}

void HorizontalButtomBar::notifyPTZEvent(bool on)
{
    setPTZBtnImage(on);
    // PTZ and fisheye share one marker, and switching either off hides it wherever it stands. When
    // going from one to the other, send the off before the on.
    if (on) markButton(*btnCloud);
    else setSelectButtomBar(0);
}

void HorizontalButtomBar::notifyFisheyeEvent(bool on)
{
    // Sets the flag outright, so it overrides the toggle made in clickFisheye when the real state
    // differs.
    btnFisheye->setSelected(on);
    if (on) markButton(*btnFisheye);
    else setSelectButtomBar(0);
}

void HorizontalButtomBar::updateRecordState()
{
    // Without a live manager the plain video icon is shown.
    const std::string base =
        mLiveManager && mLiveManager->isSelectedWindowRecording() ? "horizontal_livepreview_recording" : "horizontal_livepreview_video";
    setButtonImages(*btnRecordAV, base + "_n", base + "_h");
}

void HorizontalButtomBar::notifyTalkStateChange(bool on)
{
    const std::string base = on ? "horizontal_livepreview_talkon" : "horizontal_livepreview_talkoff";
    setButtonImages(*btnTalk, base + "_n", base + "_h");
}

void HorizontalButtomBar::notifyAudioStateChange(bool on)
{
    const std::string base = on ? "horizontal_livepreview_soundon" : "horizontal_livepreview_soundoff";
    setButtonImages(*btnVoice, base + "_n", base + "_h");
}

void HorizontalButtomBar::notifyFastPlaybackEvent(int selectedIndex)
{
    // An index of -1 means no window plays fast, and the first test keeps a selected index of -1
    // from matching it. onFastPlaybackStateChange just stores the index, so the buttons follow at
    // the next call here.
    if (nFastPlaybackIndex != -1 && nFastPlaybackIndex == selectedIndex) enableFastPlaybackMode();
    else disableFastPlaybackMode();
}

void HorizontalButtomBar::setFastplaybackState(bool selectedIsFast)
{
    // With window 2 playing fast, selecting 2 disables alarm, PTZ and fisheye, and selecting 3
    // enables them again. While no window plays fast they stay enabled even if true is passed.
    const bool enabled = !(nFastPlaybackIndex != -1 && selectedIsFast);
    btnAlarm->setEnabled(enabled);
    btnCloud->setEnabled(enabled);
    btnFisheye->setEnabled(enabled);
}

void HorizontalButtomBar::clickTakePic()
{
    if (auto* s = mParentControl.get()) s->onClickSnapshotButton();
}
void HorizontalButtomBar::clickRecord()
{
    // The icon is not touched here; updateRecordState sets it from what the manager reports, not
    // from the tap.
    if (auto* s = mParentControl.get()) s->onClickRecordVideoButton();
}
void HorizontalButtomBar::clickCollection()
{
    if (auto* s = mParentControl.get()) s->onShowFavoritePanel();
}
void HorizontalButtomBar::clickTalk()
{
    // The talk icon waits for notifyTalkStateChange, so it does not change on the tap alone.
    if (auto* s = mParentControl.get()) s->onClickTalkerButton();
}
void HorizontalButtomBar::clickCloud()
{
    if (auto* s = mParentControl.get()) s->onClickPTZButton();
}
void HorizontalButtomBar::clickFisheye()
{
    // Flipped first, so the controller receives the new state: true when fisheye is being switched
    // on.
    btnFisheye->setSelected(!btnFisheye->isSelected());
    if (auto* s = mParentControl.get()) s->onClickFisheyeButton(btnFisheye->isSelected());
}
void HorizontalButtomBar::clickAlarm()
{
    if (auto* s = mParentControl.get()) s->onShowAlarmPanel();
}
void HorizontalButtomBar::clickVoice()
{
    if (auto* s = mParentControl.get()) s->onClickAudioButton();
}

}  // namespace talvo::app

/*
 * Builds the portrait strip of tool buttons along the bottom of its parent view and keeps their
 * look in step with the live page. A tap runs a click method, or the press and release handlers of
 * the talk button, and these ask the page behind mParentControl to act. State comes back through
 * the notify and state change methods and through two notifications, which swap images, enable
 * buttons and move the marker. The strip has a single marker, and each UIHide method clears it
 * whichever button it stands under, so hiding has to come before showing.
 */
#include "app/live/VerticalButtomBar.h"

#include "app/live/BasePanel.h"
#include "app/live/EncodePanel.h"
#include "app/live/FloatOperatePannel.h"
#include "app/live/PTZPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// Takes the image name without its extension, which is added here.
std::shared_ptr<const ui::Image> pngNamed(const std::string& name)
{
    return ui::Image::imageNamed(name + ".png");
}

}  // namespace

// Two steps, because init() hands out sharedView() and so can run only once a shared_ptr owns the
// bar, not from the constructor.
std::shared_ptr<VerticalButtomBar> VerticalButtomBar::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto bar = std::make_shared<VerticalButtomBar>();
    bar->init(parent, control);
    return bar;
}

// Both observers registered in init() go with this one call.
VerticalButtomBar::~VerticalButtomBar()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
}

// Without a control the bar is still built: there is no live manager, fast playback starts enabled
// and the orientation counts as portrait.
void VerticalButtomBar::init(ui::View& parent, QXLivePreviewViewController* control)
{
    mParent = &parent;
    mParentControl = control;
    mLiveManager = control ? control->getLivemanager() : nullptr;
    const double W = parent.bounds().size.width, H = parent.bounds().size.height;
    setFrame({0, H - 46, W, 46});
    parent.addSubview(sharedView());

    // Added first so that it lies beneath the icon and the strip.
    bg = std::make_shared<ui::ImageView>(pngNamed("common_softkey_bg_n"));
    bg->setFrame(bounds());
    addSubview(bg);
    rightIc = std::make_shared<ui::ImageView>(pngNamed("livepreview_softkey_rightpull_n"));
    rightIc->setFrame({bounds().size.width - 16, 7, 16, 32});
    addSubview(rightIc);
    // The strip ends 24 points before the bar's right edge, which leaves room for the 16-point
    // icon.
    bottomScroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, bounds().size.width - 24, bounds().size.height});
    bottomScroll->setPagingEnabled(false);
    bottomScroll->setShowsHorizontalScrollIndicator(false);
    bottomScroll->setShowsVerticalScrollIndicator(false);
    bottomScroll->setContentSize({760, bounds().size.height});
    bottomScroll->setDelegate(this);
    addSubview(bottomScroll);

    // Slot k starts at 16 + 62k, so the centres are 32, 94, 156 and so on. The last slot, 11,
    // covers 698 to 730, inside the content width of 760.
    auto rect = [](int k) { return ui::Rect{16 + 62.0 * k, 7, 32, 32}; };
    using B = VerticalButtomBar;
    auto& strip = *bottomScroll;
    btnTakePic = setButtonInRect(rect(0), "livepreview_softkey_snapshot_n", "livepreview_softkey_snapshot_h",
                                 &B::clickTakePic, strip);
    btnRecordAV = setButtonInRect(rect(1), "livepreview_softkey_record_n", "livepreview_softkey_record_h",
                                  &B::clickRecord, strip);
    btnFastPlayback = setButtonInRect(rect(2), "livepreview_softkey_realtime_n", "livepreview_softkey_realtime_h",
                                      &B::clickFastPlayback, strip);
    btnFastPlayback->setEnabled(!(control && control->bSingleWin()));
    // No click action is given, because talk needs the press and the release separately; the two
    // targets below supply them.
    btnTalk_ = setButtonInRect(rect(3), "livepreview_softkey_talkoff_n", "livepreview_softkey_talkoff_h", nullptr,
                               strip);
    // The bar owns the buttons and the buttons own their handlers, so a strong pointer here would
    // keep the bar alive for good. The cast back is valid because the pointer was taken from this
    // bar.
    std::weak_ptr<ui::View> weak = sharedView();
    btnTalk_->addTarget(
        [weak](ui::Control& sender) {
            auto self = std::static_pointer_cast<VerticalButtomBar>(weak.lock());
            if (self && self->mParentControl) self->mParentControl->onClickTalkDown(static_cast<ui::Button*>(&sender));
        },
        ui::kControlEventTouchDown);
    btnTalk_->addTarget(
        [weak](ui::Control& sender) {
            auto self = std::static_pointer_cast<VerticalButtomBar>(weak.lock());
            if (self && self->mParentControl) self->mParentControl->onClickTalkUp(static_cast<ui::Button*>(&sender));
        },
        ui::kControlEventTouchUpInside);
    lockbtn = setButtonInRect(rect(4), "livepreview_softkey_vto_n", "livepreview_softkey_vto_h", &B::clickLock, strip);
    // The lock stays disabled until notifyLockEvent(true).
    lockbtn->setEnabled(false);
    btnCloud = setButtonInRect(rect(5), "livepreview_softkey_ptz_n", "livepreview_softkey_ptz_h", &B::clickCloud, strip);
    btnFisheye = setButtonInRect(rect(6), "livepreview_softkey_fisheye_n", "livepreview_softkey_fisheye_h",
                                 &B::clickFisheye, strip);
    // Fisheye shows its on state through the button's selected state, while the other panel
    // buttons have their normal image replaced.
    btnFisheye->setImage(pngNamed("livepreview_softkey_fisheye_h"), ui::kControlStateSelected);
    btnStream_ = setButtonInRect(rect(7), "livepreview_softkey_encoding_n", "livepreview_softkey_encoding_h",
                                 &B::clickStream, strip);
    btnRelayout_ = setButtonInRect(rect(8), "livepreview_softkey_alarmout_n", "livepreview_softkey_alarmout_h",
                                   &B::clickRelayout, strip);
    btnSound_ = setButtonInRect(rect(9), "livepreview_softkey_audiooff_n", "livepreview_softkey_audiooff_h",
                                &B::clickSound, strip);
    btnLight = setButtonInRect(rect(10), "livepreview_softkey_light_n", "livepreview_softkey_light_h", &B::clickLight,
                               strip);
    btnColor = setButtonInRect(rect(11), "livepreview_softkey_imageadjustment_n",
                               "livepreview_softkey_imageadjustment_h", &B::clickColor, strip);
    // The lock button is not in this list and keeps its 32-point frame.
    for (auto* b : {btnTakePic.get(), btnRecordAV.get(), btnFastPlayback.get(), btnTalk_.get(), btnCloud.get(),
                    btnFisheye.get(), btnStream_.get(), btnRelayout_.get(), btnSound_.get(), btnLight.get(),
                    btnColor.get()})
        reSetButtonSize(*b);

    m_pSelectedBg = std::make_shared<ui::ImageView>(pngNamed("livepreview_body_selected_h"));
    m_pSelectedBg->setFrame({0, 41, 32, 3});
    m_pSelectedBg->setHidden(true);
    bottomScroll->addSubview(m_pSelectedBg);

    auto& centre = fd::NotificationCenter::defaultCenter();
    // The order matters: hideAllPanel() clears the shared marker, so it has to run before
    // notifyFastPlaybackEvent(), which may set the marker under the fast playback button.
    centre.addObserver<VerticalButtomBar>(self<VerticalButtomBar>(), "Panel_SelectWinIndexChange", fd::Value(),
                                          [](VerticalButtomBar& b, const fd::Notification&) {
                                              b.hideAllPanel();
                                              // Stays -1 without a manager or play window, and
                                              // notifyFastPlaybackEvent() then takes the selected
                                              // window as not being in fast playback.
                                              int selected = -1;
                                              if (b.mLiveManager && b.mLiveManager->mPlayWindow())
                                                  selected = b.mLiveManager->mPlayWindow()->getSelectedWindowIndex();
                                              b.notifyFastPlaybackEvent(selected);
                                              b.updateRecordState();
                                          });
    centre.addObserver<VerticalButtomBar>(self<VerticalButtomBar>(), "Panel_ResumeWindow", fd::Value(),
                                          [](VerticalButtomBar& b, const fd::Notification&) { b.UIHidePTZPanel(); });
    // Sets mOpen and the bar's visibility for the first time, as no rotation has happened yet.
    willRotateToInterfaceOrientation(control ? control->interfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

// Makes a button with its two images and adds it to the given parent. A null action leaves it
// without a target, and a tap that comes after the bar is gone does nothing.
std::shared_ptr<ui::Button> VerticalButtomBar::setButtonInRect(ui::Rect rect, const std::string& normal,
                                                               const std::string& highlighted,
                                                               void (VerticalButtomBar::*action)(), ui::View& parent)
{
    auto button = std::make_shared<ui::Button>(rect);
    button->setImage(pngNamed(normal), ui::kControlStateNormal);
    button->setImage(pngNamed(highlighted), ui::kControlStateHighlighted);
    if (action) {
        std::weak_ptr<ui::View> weak = sharedView();
        button->addTarget(
            [weak, action](ui::Control&) {
                if (auto self = std::static_pointer_cast<VerticalButtomBar>(weak.lock())) ((*self).*action)();
            },
            ui::kControlEventTouchUpInside);
    }
    parent.addSubview(button);
    return button;
}

// Grows the button to 39 by 39 about its centre, so the marker position does not change. Slot 0
// has its centre at (32, 23) and goes from {16, 7, 32, 32} to {12.5, 3.5, 39, 39}.
void VerticalButtomBar::reSetButtonSize(ui::Button& button)
{
    const ui::Point c = button.center();
    button.setFrame({c.x - 19.5, c.y - 19.5, 39, 39});
}

void VerticalButtomBar::viewDidLayoutSubviews()
{
    bg->setFrame(bounds());
}

// The bar belongs to portrait only: any other orientation hides it, and isPannelOpen() then
// answers false.
void VerticalButtomBar::willRotateToInterfaceOrientation(ui::InterfaceOrientation to)
{
    mOpen = isPortraitOrientation(to);
    setHidden(!mOpen);
}

void VerticalButtomBar::scrollViewDidScroll(ui::ScrollView& scroll)
{
    // With a content width of 760 the icon disappears once the offset passes 380 and comes back at
    // 380 or less.
    rightIc->setHidden(scroll.contentOffset().x > scroll.contentSize().width / 2);
}

void VerticalButtomBar::setSelectButtomBar(int x)
{
    // Zero is free to mean "no marker" because the leftmost button centre is at 32.
    if (x == 0) {
        m_pSelectedBg->setHidden(true);
        return;
    }
    m_pSelectedBg->setHidden(false);
    // The marker is 3 points high, so a centre at 41 puts it from 39.5 to 42.5. Its x is in strip
    // coordinates, and it scrolls along with the buttons.
    m_pSelectedBg->setCenter({static_cast<double>(x), 41});
}

void VerticalButtomBar::markButton(const ui::Button& button)
{
    // The centres are whole numbers (32 + 62k), so the cast loses nothing; the PTZ button in slot
    // 5 gives 342.
    setSelectButtomBar(static_cast<int>(button.center().x));
}

void VerticalButtomBar::setNormalImage(ui::Button& button, const std::string& name)
{
    button.setImage(pngNamed(name), ui::kControlStateNormal);
}

// The pairs from here on change only the button's look and the marker; they neither open nor close
// a panel.
void VerticalButtomBar::UIShowPTZPanel()
{
    setNormalImage(*btnCloud, "livepreview_softkey_ptz_h");
    markButton(*btnCloud);
}
void VerticalButtomBar::UIHidePTZPanel()
{
    setNormalImage(*btnCloud, "livepreview_softkey_ptz_n");
    setSelectButtomBar(0);
}
void VerticalButtomBar::UIShowFisheyePanel()
{
    btnFisheye->setSelected(true);
    markButton(*btnFisheye);
}
void VerticalButtomBar::UIHideFisheyePanel()
{
    btnFisheye->setSelected(false);
    setSelectButtomBar(0);
}
void VerticalButtomBar::UIShowEncodePanel()
{
    setNormalImage(*btnStream_, "livepreview_softkey_encoding_h");
    markButton(*btnStream_);
}
void VerticalButtomBar::UIHideEncodePanel()
{
    setNormalImage(*btnStream_, "livepreview_softkey_encoding_n");
    setSelectButtomBar(0);
}
void VerticalButtomBar::UIShowColorPanel()
{
    setNormalImage(*btnColor, "livepreview_softkey_imageadjustment_h");
    markButton(*btnColor);
}
void VerticalButtomBar::UIHideColorPanel()
{
    setNormalImage(*btnColor, "livepreview_softkey_imageadjustment_n");
    setSelectButtomBar(0);
}
void VerticalButtomBar::UIShowLightPanel()
{
    setNormalImage(*btnLight, "livepreview_softkey_light_h");
    markButton(*btnLight);
}
void VerticalButtomBar::UIHideLightPanel()
{
    setNormalImage(*btnLight, "livepreview_softkey_light_n");
    setSelectButtomBar(0);
}
void VerticalButtomBar::UIShowFastPlayback()
{
    setNormalImage(*btnFastPlayback, "livepreview_softkey_realtime_h");
    markButton(*btnFastPlayback);
}
void VerticalButtomBar::UIHideFastPlayback()
{
    setNormalImage(*btnFastPlayback, "livepreview_softkey_realtime_n");
    setSelectButtomBar(0);
}

// Switching on first resets the other buttons and only then shows this one. The other way round,
// their hide calls would remove the marker just placed. The encode, colour and flash events follow
// the same order.
void VerticalButtomBar::notifyPTZEvent(bool on)
{
    if (!on) return UIHidePTZPanel();
    hideOtherPanel(btnCloud.get());
    UIShowPTZPanel();
}
void VerticalButtomBar::notifyEncodeEvent(bool on)
{
    if (!on) return UIHideEncodePanel();
    hideOtherPanel(btnStream_.get());
    UIShowEncodePanel();
}
void VerticalButtomBar::notifyColorEvent(bool on)
{
    if (!on) return UIHideColorPanel();
    hideOtherPanel(btnColor.get());
    UIShowColorPanel();
}
void VerticalButtomBar::notifyFlashEvent(bool on)
{
    if (!on) return UIHideLightPanel();
    hideOtherPanel(btnLight.get());
    UIShowLightPanel();
}
void VerticalButtomBar::notifyFisheyeEvent(bool on)
{
    if (on) UIShowFisheyePanel();
    else UIHideFisheyePanel();
}

// Compares by address, so keep must be one of the bar's own buttons. Fisheye and fast playback
// keep their images, though the shared marker is cleared.
void VerticalButtomBar::hideOtherPanel(ui::Button* keep)
{
    if (keep != btnCloud.get()) UIHidePTZPanel();
    if (keep != btnColor.get()) UIHideColorPanel();
    if (keep != btnLight.get()) UIHideLightPanel();
}

// Resets five buttons and the marker. Fast playback is left out; its look is settled by
// notifyFastPlaybackEvent().
void VerticalButtomBar::hideAllPanel()
{
    UIHideColorPanel();
    UIHideLightPanel();
    UIHidePTZPanel();
    UIHideEncodePanel();
    UIHideFisheyePanel();
}

void VerticalButtomBar::notifyLockEvent(bool on)
{
    lockbtn->setEnabled(on);
}

void VerticalButtomBar::onAudioStateChange(bool on)
{
    const std::string base = on ? "livepreview_softkey_audioon" : "livepreview_softkey_audiooff";
    setButtonImages(*btnSound_, base + "_n", base + "_h");
}

void VerticalButtomBar::onTalkStateChange(bool on)
{
    const std::string base = on ? "livepreview_softkey_talkon" : "livepreview_softkey_talkoff";
    setButtonImages(*btnTalk_, base + "_n", base + "_h");
}

// Reads the manager afresh on each call, so it has to be called again when recording or the
// selected window changes. Without a manager the plain record images are used.
void VerticalButtomBar::updateRecordState()
{
    const std::string base =
        mLiveManager && mLiveManager->isSelectedWindowRecording() ? "livepreview_softkey_recording" : "livepreview_softkey_record";
    setButtonImages(*btnRecordAV, base + "_n", base + "_h");
}

// onFastPlaybackStateChange() only stores the window index; the buttons follow when this method
// runs. The test against -1 keeps "no fast window" from matching "no selected window", which is
// also -1.
void VerticalButtomBar::notifyFastPlaybackEvent(int selectedIndex)
{
    if (nFastPlaybackIndex != -1 && nFastPlaybackIndex == selectedIndex) enableFastPlaybackMode();
    else disableFastPlaybackMode();
}

void VerticalButtomBar::enableFastPlaybackMode()
{
    setFastplaybackState(true);
    UIShowFastPlayback();
}

void VerticalButtomBar::disableFastPlaybackMode()
{
    setFastplaybackState(false);
    UIHideFastPlayback();
}

// With no fast window, all seven buttons are enabled. With window 2 in fast playback, selecting
// window 2 leaves fast playback enabled and disables the other six, while selecting window 0 does
// the reverse.
void VerticalButtomBar::setFastplaybackState(bool selectedIsFast)
{
    bool fastEnabled = true, othersEnabled = true;
    if (nFastPlaybackIndex != -1) {
        if (selectedIsFast) othersEnabled = false;
        else fastEnabled = false;
    }
    btnFastPlayback->setEnabled(fastEnabled);
    for (auto* b : {btnColor.get(), btnRelayout_.get(), btnStream_.get(), btnCloud.get(), btnFisheye.get(),
                    btnLight.get()})
        b->setEnabled(othersEnabled);
    // Comes last so that it overrides the result above: a single-window page has no fast playback
    // button to press in any state.
    if (auto* screen = mParentControl.get(); screen && screen->bSingleWin()) btnFastPlayback->setEnabled(false);
}

void VerticalButtomBar::clickTakePic()
{
    if (auto* s = mParentControl.get()) s->onClickSnapshotButton();
}
void VerticalButtomBar::clickRecord()
{
    if (auto* s = mParentControl.get()) s->onClickRecordVideoButton();
}
void VerticalButtomBar::clickFastPlayback()
{
    if (auto* s = mParentControl.get()) s->fastPlayback();
}
void VerticalButtomBar::clickLock()
{
    if (auto* s = mParentControl.get()) s->openClock();
}
// The page acts first, and the panel is asked afterwards, so the highlight follows what really
// happened rather than the tap. clickStream() does the same with the encode panel.
void VerticalButtomBar::clickCloud()
{
    auto* s = mParentControl.get();
    if (!s) return;
    s->onClickPTZButton();
    if (s->ptzPanel() && s->ptzPanel()->isPannelOpen()) UIShowPTZPanel();
    else UIHidePTZPanel();
}
// The button flips before the page is told, so the page receives the new state.
void VerticalButtomBar::clickFisheye()
{
    btnFisheye->setSelected(!btnFisheye->isSelected());
    if (auto* s = mParentControl.get()) s->onClickFisheyeButton(btnFisheye->isSelected());
}
void VerticalButtomBar::clickStream()
{
    auto* s = mParentControl.get();
    if (!s) return;
    s->onClickEncodeButton();
    if (s->encodePanel() && s->encodePanel()->isPannelOpen()) UIShowEncodePanel();
    else UIHideEncodePanel();
}
void VerticalButtomBar::clickRelayout()
{
    if (auto* s = mParentControl.get()) s->onShowAlarmPanel();
}
void VerticalButtomBar::clickSound()
{
    if (auto* s = mParentControl.get()) s->onClickAudioButton();
}
// Only passes the tap on. The highlight changes through notifyFlashEvent(), and that of the colour
// button through notifyColorEvent().
void VerticalButtomBar::clickLight()
{
    if (auto* s = mParentControl.get()) s->onClickFlashButton();
}
void VerticalButtomBar::clickColor()
{
    if (auto* s = mParentControl.get()) s->onClickColorButton();
}

}  // namespace talvo::app

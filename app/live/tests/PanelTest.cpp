// The slide-in panels and the pop-up panel host of the live page: the
// events the panels send, their opening and closing, the PTZ preset
// picker, and the mask that shows one pop-up panel at a time.
#include <gtest/gtest.h>

#include <sstream>

#include "app/live/DirectWindowPolicy.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "components/video/EventManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app::test {
namespace {

using Calls = std::vector<std::string>;

// Sends the control's actions directly, without a touch or hit test, so it also works on a button
// that is covered or hidden.
void send(ui::Control& control, unsigned events) { control.sendActionsForControlEvents(events); }

std::string imageOf(ui::Button& button, unsigned state = ui::kControlStateNormal)
{
    // A button without a picture gives an empty string and not a null pointer; the stream panel's
    // test relies on that to see that a picture is not set yet.
    auto image = button.imageForState(state);
    return image ? image->name() : std::string();
}

// The code in a press event is that of the button that opened the float panel; the second number
// is 1 for the top button and 0 for the lower one. A release sends 64 whatever the opener was.
TEST_F(LivePageTest, FloatButtonsSendTheOpenersCodeOnPressAnd64OnRelease)
{
    show();
    struct Opener {
        BasePanel* panel;
        ui::Button* button;  // the panel button that opens the float panel; none for the light
        long code;
        const char* topImage;
        const char* downImage;
    };
    auto& p = page();
    // The light panel has no opener button: its float panel is shown by the switch, so the switch
    // is turned on before the loop.
    p.lightPanel()->setSwitchFlag(true);
    EXPECT_EQ(takeCalls(), Calls{});  // the device's state is shown without an event
    const Opener openers[] = {
        {p.ptzPanel().get(), p.ptzPanel()->btnPtzZoom.get(), 48, "ptz_body_enlargebig_n", "ptz_body_enlargenarrow_n"},
        {p.ptzPanel().get(), p.ptzPanel()->btnPtzFoom.get(), 49, "ptz_body_focusbig_n", "ptz_body_focusnarrow_n"},
        {p.ptzPanel().get(), p.ptzPanel()->btnPtzAoom.get(), 50, "ptz_body_aperturebig_n",
         "ptz_body_aperturenarrow_n"},
        {p.lightPanel().get(), nullptr, 52, "filllight_body_big_n", "filllight_body_narrow_n"},
        {p.colorPanel().get(), p.colorPanel()->contrast_brightness.get(), 53, "contrast_body_brightnessbig_n",
         "contrast_body_brightnessreduce_n"},
        {p.colorPanel().get(), p.colorPanel()->contrast_contrast.get(), 54, "contrast_body_contrastbig_n",
         "contrast_body_contrastreduce_n"},
        {p.colorPanel().get(), p.colorPanel()->contrast_chroma.get(), 55, "contrast_body_chromabig_n",
         "contrast_body_chromareduce_n"},
        {p.colorPanel().get(), p.colorPanel()->contrast_saturation.get(), 56, "contrast_body_saturationbig_n",
         "contrast_body_saturationreduce_n"},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.code);
        // For PTZ and colour the float panel is still up from the row before, so the next opener
        // has to change its code and pictures while it is shown.
        if (o.button) send(*o.button, ui::kControlEventTouchUpInside);
        auto& pannel = *o.panel->floatPannel();
        ASSERT_TRUE(pannel.isVisiable());
        EXPECT_EQ(pannel.getType(), o.code);
        EXPECT_EQ(imageOf(*pannel.getTopButton()), std::string(o.topImage) + ".png");
        EXPECT_EQ(imageOf(*pannel.getDownButton()), std::string(o.downImage) + ".png");
        send(*pannel.getTopButton(), ui::kControlEventTouchDown);
        send(*pannel.getTopButton(), ui::kControlEventTouchUpInside);
        send(*pannel.getDownButton(), ui::kControlEventTouchDown);
        // The finger is lifted outside the button this time. The release has to be sent all the
        // same, or the movement begun by the press would get no end.
        send(*pannel.getDownButton(), ui::kControlEventTouchUpOutside);
        const std::string c = std::to_string(o.code);
        EXPECT_EQ(takeCalls(), (Calls{"event " + c + " 1", "event 64 1", "event " + c + " 0", "event 64 0"}));
    }
    // The float panel sits at the right edge, above the grid's middle.
    auto& pannel = *p.colorPanel()->floatPannel();
    // In numbers: x is 320 - 65 = 255; the rest of the height is 568 - 64 - 46 - 76 - 295 = 87,
    // halved in whole numbers to 43, so y is 185 + 43 = 228.
    EXPECT_EQ(pannel.frame(), ui::Rect(320 - 65, 185 + (568 - 64 - 46 - 76 - 295) / 2, 56, 83));
}

// The float panel is put up by force while the switch is off, which shows that the buttons are
// held back by the switch's state and not merely by being hidden.
TEST_F(LivePageTest, TheLightSwitchGatesTheBrightnessButtons)
{
    show();
    auto& light = *page().lightPanel();
    auto& pannel = *light.floatPannel();
    light.setSwitchFlag(false);
    EXPECT_FALSE(pannel.isVisiable());
    // Float buttons pressed while the switch is off (the panel was shown
    // before) send nothing.
    pannel.showFloatPannel(52, "a", "b", "c", "d");
    send(*pannel.getTopButton(), ui::kControlEventTouchDown);
    send(*pannel.getTopButton(), ui::kControlEventTouchUpInside);
    EXPECT_EQ(takeCalls(), Calls{});
    // The user turns it on: 4096 first, then the brightness steps.
    light.pushSwitch->setOn(true);
    send(*light.pushSwitch, ui::kControlEventValueChanged);
    EXPECT_TRUE(pannel.isVisiable());
    send(*pannel.getDownButton(), ui::kControlEventTouchDown);
    EXPECT_EQ(takeCalls(), (Calls{"event 4096 1", "event 52 0"}));
    // And off: the float panel goes.
    light.pushSwitch->setOn(false);
    send(*light.pushSwitch, ui::kControlEventValueChanged);
    EXPECT_FALSE(pannel.isVisiable());
    // Hiding also takes the opener's code back to -1, so no old code stays behind in the hidden
    // panel.
    EXPECT_EQ(pannel.getType(), -1);
    EXPECT_EQ(takeCalls(), Calls{"event 4096 0"});
}

// The same button again closes the float panel, another colour button takes it over, and the
// default button closes it if it is up and sends 57 in either case.
TEST_F(LivePageTest, ColourButtonsToggleAndSwitchTheFloatPanelAndDefaultSendsFiftySeven)
{
    show();
    auto& colour = *page().colorPanel();
    auto& pannel = *colour.floatPannel();
    send(*colour.contrast_default, ui::kControlEventTouchUpInside);  // float panel not shown
    EXPECT_EQ(takeCalls(), Calls{"event 57 1"});
    EXPECT_FALSE(pannel.isVisiable());
    send(*colour.contrast_brightness, ui::kControlEventTouchUpInside);
    EXPECT_TRUE(pannel.isVisiable());
    send(*colour.contrast_brightness, ui::kControlEventTouchUpInside);
    EXPECT_FALSE(pannel.isVisiable());
    send(*colour.contrast_brightness, ui::kControlEventTouchUpInside);
    send(*colour.contrast_contrast, ui::kControlEventTouchUpInside);
    EXPECT_TRUE(pannel.isVisiable());
    EXPECT_EQ(pannel.getType(), 54);
    EXPECT_EQ(imageOf(*pannel.getTopButton()), "contrast_body_contrastbig_n.png");
    send(*colour.contrast_default, ui::kControlEventTouchUpInside);
    EXPECT_FALSE(pannel.isVisiable());
    // Four opener presses came before this, and still 57 is the one event: opening, closing and
    // switching the float panel send nothing.
    EXPECT_EQ(takeCalls(), Calls{"event 57 1"});
}

// Takes four panels through the same course: closed, opened for window 2, asked again for window
// 3, closed by the notification, and closed once more.
TEST_F(LivePageTest, PanelsSlideForOneWindowAndCloseSilentlyOnASelectedWindowChange)
{
    show();
    auto& p = page();
    for (BasePanel* panel : std::initializer_list<BasePanel*>{p.ptzPanel().get(), p.lightPanel().get(),
                                                              p.colorPanel().get(), p.encodePanel().get()}) {
        SCOPED_TRACE(panel->tag());
        const double closedY = panel->frame().origin.y;
        // The closed place is y = 458, at the lower edge of the grid area; opening moves the panel
        // up by its height of 76 to 382.
        EXPECT_EQ(closedY, 568 - 64 - 46);
        EXPECT_EQ(panel->alpha(), 0);
        EXPECT_EQ(panel->winIndex(), -1);
        panel->showPanel(2);
        EXPECT_TRUE(panel->isPannelOpen());
        EXPECT_EQ(panel->frame().origin.y, closedY - 76);
        EXPECT_EQ(panel->alpha(), 1);
        panel->showPanel(3);  // already open: nothing changes
        // The second call must not rebind the panel: it stays with window 2, and its place does
        // not move up a second time.
        EXPECT_EQ(panel->winIndex(), 2);
        EXPECT_EQ(panel->frame().origin.y, closedY - 76);
        // Not every panel has a float panel, so the pointer is tested. Where there is one it is
        // put up, so that closing the panel has to take it down as well.
        if (auto* pannel = panel->floatPannel()) pannel->showFloatPannel(99, "a", "b", "c", "d");
        fd::NotificationCenter::defaultCenter().post("Panel_SelectWinIndexChange");
        EXPECT_FALSE(panel->isPannelOpen());
        EXPECT_EQ(panel->winIndex(), -1);
        EXPECT_EQ(panel->frame().origin.y, closedY);
        if (auto* pannel = panel->floatPannel()) {
            EXPECT_FALSE(pannel->isVisiable());
        }
        panel->hidePanel();  // closed already: nothing changes
        EXPECT_EQ(panel->frame().origin.y, closedY);
    }
    // Read once after the loop: none of the four panels sent an event while opening or closing,
    // which is the silence in the test's name.
    EXPECT_EQ(takeCalls(), Calls{});
}

TEST_F(LivePageTest, StreamPanelButtonsSwitchTheStreamAndOpenItsSettings)
{
    show();
    auto& encode = *page().encodePanel();
    EXPECT_EQ(encode.btnBitExtra->frame(), ui::Rect(40, 30, 74, 30));
    EXPECT_EQ(encode.btnBitMainConfig->frame(), ui::Rect(245, 30, 35, 30));
    // The stream buttons get their pictures only from the screen's stream choice.
    EXPECT_EQ(imageOf(*encode.btnBitMain), "");
    EXPECT_EQ(imageOf(*encode.btnBitMainConfig), "stream_body_edit_n.png");
    // Sets the choice from code: the pictures change but no event goes out, as the list at the end
    // begins with the user's press.
    encode.setStreamType(0);
    EXPECT_EQ(imageOf(*encode.btnBitMain), "stream_body_clear_h.png");
    send(*encode.btnBitExtra, ui::kControlEventTouchUpInside);
    EXPECT_EQ(encode.streamType(), 1);
    EXPECT_EQ(imageOf(*encode.btnBitMain), "stream_body_clear_n.png");
    EXPECT_EQ(imageOf(*encode.btnBitExtra), "stream_body_smooth_h.png");
    // While the chosen button is held down it shows the picture of the other state, so the press
    // can be seen.
    EXPECT_EQ(imageOf(*encode.btnBitExtra, ui::kControlStateHighlighted), "stream_body_smooth_n.png");
    // The settings buttons name their own stream, 0 for main and 1 for extra, whichever stream is
    // chosen; the current choice stays as it was.
    send(*encode.btnBitMainConfig, ui::kControlEventTouchUpInside);
    send(*encode.btnBitExtraConfig, ui::kControlEventTouchUpInside);
    send(*encode.btnBitMain, ui::kControlEventTouchUpInside);
    EXPECT_EQ(encode.streamType(), 0);
    EXPECT_EQ(takeCalls(), (Calls{"switchStreamType:1", "editStreamConfig:0", "editStreamConfig:1",
                                  "switchStreamType:0"}));
}

// The three wheels are the digits of one preset number: 2, 5 and 6 give 2 * 100 + 5 * 10 + 6 =
// 256. Three zeros are sent as preset 0 and not dropped.
TEST_F(LivePageTest, ThePresetPickerSendsHundredsTensAndUnits)
{
    show();
    auto& ptz = *page().ptzPanel();
    send(*ptz.btnPtzZoom, ui::kControlEventTouchUpInside);
    EXPECT_TRUE(ptz.floatPannel()->isVisiable());
    send(*ptz.btnPtzPoint, ui::kControlEventTouchUpInside);
    // Opening the picker takes down the float panel that the zoom button had put up.
    EXPECT_FALSE(ptz.floatPannel()->isVisiable());
    auto picker = ptz.ptzPointPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(ptz.ptzPointPickerSheet()->superview());
    for (long c = 0; c < 3; ++c) {
        EXPECT_EQ(picker->selectedRowInComponent(c), 0);
        EXPECT_EQ(picker->pickerView_numberOfRowsInComponent(*picker, c), 10);
    }
    const std::tuple<long, long, long, int> choices[] = {{0, 0, 7, 7}, {9, 9, 9, 999}, {2, 5, 6, 256}, {0, 0, 0, 0}};
    for (auto [d1, d2, d3, preset] : choices) {
        SCOPED_TRACE(preset);
        // The first choice uses the sheet opened above. Done takes the sheet away, so for the
        // later choices it has to be opened again.
        if (!ptz.ptzPointPickerSheet()->superview()) send(*ptz.btnPtzPoint, ui::kControlEventTouchUpInside);
        picker->selectRow(d1, 0, false);
        picker->selectRow(d2, 1, false);
        picker->selectRow(d3, 2, false);
        ptz.ptzPointPickerSheet()->done();
        // The second lets the sheet finish leaving; its missing superview is what the next turn
        // goes by.
        fd::MainLoop::advance(1.0);
        EXPECT_EQ(takeCalls(), Calls{"event 51 " + std::to_string(preset)});
    }
    // The same picker again, keeping its last choice; a cancel sends nothing.
    send(*ptz.btnPtzPoint, ui::kControlEventTouchUpInside);
    // Compares the pointers, so a picker built anew for the second opening would fail here.
    EXPECT_EQ(ptz.ptzPointPicker(), picker);
    ptz.ptzPointPickerSheet()->docancel();
    fd::MainLoop::advance(1.0);
    EXPECT_EQ(takeCalls(), Calls{});
}

// The mask is the host: showing a panel puts it into the mask and takes out the one before, and
// closing removes the panel and then the mask itself from the page.
TEST_F(LivePageTest, ThePopUpHostShowsOnePanelAtATime)
{
    show();
    auto& p = page();
    auto first = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    auto second = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    p.showPanelView(first);
    ASSERT_TRUE(p.panelMaskView());
    EXPECT_EQ(first->superview(), p.panelMaskView().get());
    // The 10 by 10 frame given by the caller is replaced: the panel takes the width of 320 and the
    // lowest 176 points, from y = 328.
    EXPECT_EQ(first->frame(), ui::Rect(0, 504 - 176, 320, 176));
    p.showPanelView(second);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), p.panelMaskView().get());
    // One subview proves that the first panel was replaced and not just covered.
    EXPECT_EQ(p.panelMaskView()->subviews().size(), 1u);
    EXPECT_EQ(p.panelMaskView()->frame(), ui::Rect(0, 0, 320, 504));

    // A touch on the mask outside the panel closes it at touch-down.
    send(*p.panelMaskView(), ui::kControlEventTouchDown);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_TRUE(p.panelMaskView()->isHidden());
    EXPECT_EQ(p.panelMaskView()->superview(), nullptr);

    // Through the screen as a person touches it.
    p.showPanelView(first);
    // Gives the panel time to come up before a real touch goes through hit testing. The tap at y =
    // 100 is well above the panel, so it lands on the mask.
    fd::MainLoop::advance(0.3);
    run("tap 160,100");
    EXPECT_EQ(first->superview(), nullptr);

    // A side panel fills the height at the left.
    auto side = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    // The tag has to be set before the panel is shown, because it selects the side layout: full
    // height instead of the lowest 176 points.
    side->setTag(1002);
    p.showPanelView(side);
    EXPECT_EQ(side->frame(), ui::Rect(0, 0, 320, 504));
}

// The dialog announces itself by notification, and the page keeps that as a flag. While the flag
// is set a turn keeps the panel and lays it out again; once it is cleared the next turn closes the
// panel.
TEST_F(LivePageTest, TurningClosesThePopUpPanelUnlessTheAddGroupDialogIsUp)
{
    show();
    auto& p = page();
    auto panel = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    auto& centre = fd::NotificationCenter::defaultCenter();
    // The notification's name and the key have to be spelled exactly as here, as the page finds
    // them by these strings.
    centre.post("addGruopAlertViewShow", fd::Value(), fd::Value::dictionary({{"bAlertViewShow", true}}));
    EXPECT_TRUE(p.addGroupAlertViewShown());
    p.showPanelView(panel);
    run("rotate landscape-left");
    EXPECT_EQ(panel->superview(), p.panelMaskView().get());
    // The next layout gives it its landscape place.
    EXPECT_EQ(panel->frame(), ui::Rect((568 - 320) / 2.0, 320 - 176, 320, 176));
    centre.post("addGruopAlertViewShow", fd::Value(), fd::Value::dictionary({{"bAlertViewShow", false}}));
    run("rotate portrait");
    EXPECT_EQ(panel->superview(), nullptr);
}

// The policy is checked twice: by its answers, and by the colour seen on the grid while a window
// is dragged.
TEST_F(LivePageTest, TheGridGetsTheDirectPolicy)
{
    show();
    auto policy = std::dynamic_pointer_cast<DirectWindowPolicy>(grid().getPolicy());
    ASSERT_TRUE(policy);
    EXPECT_FALSE(policy->isPageCountWithLastUse());
    EXPECT_TRUE(policy->isShowSwapWindowColor());
    // A plain base policy gives the values to compare with, so these five answers stay tied to the
    // defaults even if the defaults change.
    Talvo::Mobile::WindowPolicy base;
    EXPECT_EQ(policy->isWindowSwapInMoving(), base.isWindowSwapInMoving());
    EXPECT_EQ(policy->isWindowSwapInMoveEnd(), base.isWindowSwapInMoveEnd());
    EXPECT_EQ(policy->getMoveFlag(), base.getMoveFlag());
    EXPECT_EQ(policy->isToolbarOnTop(), base.isToolbarOnTop());
    EXPECT_EQ(policy->isRemoveAllReset(), base.isRemoveAllReset());

    // While window 0 is dragged over window 1 both show the focus colour
    // (the swap colour the policy asks for).
    auto focused = [&] {
        int n = 0;
        std::istringstream lines(driver.screen());
        // Counts in the text dump of the screen: a line has to name a cell window and carry the
        // focus mark to count.
        for (std::string line; std::getline(lines, line);)
            if (line.find("CellPlayWindow") != std::string::npos && line.find("[focus]") != std::string::npos) ++n;
        return n;
    };
    // One cell has the focus before the drag, the selected one; this is the value that the 2 at
    // the end is measured against.
    EXPECT_EQ(focused(), 1);
    auto* moving = grid().getWindow(0);
    auto* target = grid().getWindow(1);
    ASSERT_TRUE(moving && target);
    // Only a window with a camera moves.
    Talvo::Mobile::DirectRTCamera camera;
    camera.channel = 0;
    grid().addCamera(&camera, 0);
    // Puts window 0 exactly over window 1, so the centre passed on the next line lies within the
    // target.
    moving->setFrame(target->frame());
    grid().getEventManager()->onMovingWindow(0, moving->center());
    EXPECT_EQ(focused(), 2);
}

}  // namespace
}  // namespace talvo::app::test

namespace talvo::app::test {
namespace {

// Turning lays out the same panel objects again, so the references taken before stay good, and
// turning back has to restore the portrait pictures and frames.
TEST_F(LivePageTest, PanelsTakeTheirLandscapePlaces)
{
    show();
    auto& p = page();
    // Taken in portrait, before the turn, as the value that the landscape place is compared with.
    const double encodeY = p.encodePanel()->center().y;
    run("rotate landscape-left");
    auto& ptz = *p.ptzPanel();
    EXPECT_EQ(ptz.bounds().size, (ui::Size{54, 245}));
    // The open place would have its centre at 213.5 - 76 = 137.5.
    EXPECT_EQ(ptz.center(), (ui::Point{32, 213.5}));  // closed: 76 below its open place
    EXPECT_EQ(imageOf(*ptz.btnPtzFoom), "horizontal_ptz_focus_n.png");
    EXPECT_EQ(imageOf(*ptz.btnPtzFoom, ui::kControlStateHighlighted), "horizontal_ptz_focus_H.png");
    EXPECT_EQ(ptz.btnPtzPoint->frame(), ui::Rect(7, 183, 39, 61));
    EXPECT_EQ(p.encodePanel()->center().y, encodeY + 76);
    EXPECT_EQ(p.lightPanel()->floatPannel()->frame().origin, (ui::Point{568 - 65, 185}));
    run("rotate portrait");
    EXPECT_EQ(imageOf(*ptz.btnPtzFoom), "ptz_body_focus_n.png");
    EXPECT_EQ(ptz.btnPtzPoint->frame(), ui::Rect(240, 18, 80, 39));
}

// The page is covered by another controller first, so previewing a device has to take that one off
// the stack and not push a second page.
TEST_F(LivePageTest, PreviewWithADeviceComesBackToThePage)
{
    show();
    auto& p = page();
    auto other = std::make_shared<ui::ViewController>();
    p.navigationController()->pushViewController(other, false);
    fd::MainLoop::settle();
    auto device = std::make_shared<QXDevice>();
    // Five channels are one more than a page of four windows holds.
    for (int i = 0; i < 5; ++i) device->m_Channels.push_back(std::make_shared<QXChannel>());
    p.previewWithDevice(device);
    // Gives the return to the page time to finish before the stack is counted.
    fd::MainLoop::advance(1.0);
    EXPECT_EQ(p.navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(p.navigationController()->topViewController(), &p);
}

}  // namespace
}  // namespace talvo::app::test

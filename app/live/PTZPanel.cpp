/*
 * Builds four buttons with the tags 48 to 51 and turns taps and picker choices into value events
 * for the panel's listener. Tags 48 to 50 show or hide the float panel, whose presses come back
 * through onClick_Button; 51 opens the three-wheel picker, whose done button sends the preset
 * number. create has to run first, because the layouts and image setters use the buttons it makes.
 * The picker and its sheet are built at the first showing and kept for later ones.
 */
#include "app/live/PTZPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/live/QXLivePreviewViewController.h"
#include "platform/foundation/Device.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// Float images of the zoom, focus and iris openers (codes 48 to 50).
const char* const kPtzFloatImages[] = {"ptz_body_enlarge", "ptz_body_focus", "ptz_body_aperture"};

// Every call returns its own list, "0" to "9", in which a row's index equals the digit shown.
// OnMultiSheetDidDone relies on that when it reads row numbers as digits.
std::shared_ptr<std::vector<std::string>> digitRows()
{
    auto rows = std::make_shared<std::vector<std::string>>();
    for (int d = 0; d < 10; ++d) rows->push_back(std::to_string(d));
    return rows;
}

}  // namespace

std::shared_ptr<PTZPanel> PTZPanel::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto panel = std::make_shared<PTZPanel>();
    panel->init(parent, control, true);
    panel->mFloatPannel->setEventListener(panel.get());
    // The order of this array fixes the tags: 48 + i gives 48 for the first button and 51 for the
    // last, and buttonClick tells them apart by that number.
    std::shared_ptr<ui::Button>* buttons[] = {&panel->btnPtzZoom, &panel->btnPtzFoom, &panel->btnPtzAoom,
                                              &panel->btnPtzPoint};
    for (int i = 0; i < 4; ++i) {
        *buttons[i] = std::make_shared<ui::Button>();
        (*buttons[i])->setTag(48 + i);
        panel->initButton(**buttons[i], "", "");
        panel->addSubview(*buttons[i]);
    }
    // Comes last because it reads all four buttons; it also gives them their portrait images.
    panel->setPortraitLayout();
    return panel;
}

void PTZPanel::initButton(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    BasePanel::initButton(button, normal, highlighted);
    // A button that already has a touch-up action gets no second one, so setting it up again does
    // not make one tap count twice. The action holds the panel weakly: the button does not keep
    // its own panel alive, and a tap after the panel is gone does nothing.
    if (button.hasActionsForEvents(ui::kControlEventTouchUpInside)) return;
    std::weak_ptr<ui::View> weak = sharedView();
    button.addTarget(
        [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<PTZPanel>(weak.lock()))
                self->buttonClick(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchUpInside);
}

void PTZPanel::buttonClick(ui::Button& button)
{
    const int tag = button.tag();
    if (tag >= 48 && tag <= 50) {
        // Tag 49 picks entry 1, "ptz_body_focus", so the first image name passed on is
        // "ptz_body_focusbig_n".
        const std::string base = kPtzFloatImages[tag - 48];
        doShowOrHideFloatPannel(tag, base + "big_n", base + "big_h", base + "narrow_n", base + "narrow_h");
    } else if (tag == 51) {
        // The float panel is put away first, so that it does not stay open along with the preset
        // sheet.
        if (mFloatPannel) mFloatPannel->hideFloatPannel();
        showPZTPointPickerView();
    }
}

void PTZPanel::onClick_Button(long code, bool top)
{
    if (auto* listener = mListener.get()) listener->onPanelEvent_Value(code, top ? 1 : 0);
    else std::fprintf(stderr, "PTZPanel listener is invalid\n");
}

bool PTZPanel::OnMultiSheetDidDone(ui::View&)
{
    // Looked up before the wheels are read: with no listener the choice is logged and dropped.
    auto* listener = mListener.get();
    if (!listener) {
        std::fprintf(stderr, "PTZPanel listener is invalid\n");
        return true;
    }
    const long d1 = _ptzPointPicker->selectedRowInComponent(0);
    const long d2 = _ptzPointPicker->selectedRowInComponent(1);
    const long d3 = _ptzPointPicker->selectedRowInComponent(2);
    // Wheels at 0, 4 and 2 give 100 * 0 + 10 * 4 + 2 = 42. The event's code is the preset button's
    // own tag.
    listener->onPanelEvent_Value(51, static_cast<int>(100 * d1 + 10 * d2 + d3));
    return true;
}

void PTZPanel::showPZTPointPickerView()
{
    // Built once. The wheels are set to row 0 only here, so a later showing does not reset them.
    if (!_ptzPointPicker) {
        const ui::Rect screen = ui::Screen::bounds();
        // Long and short side are taken whatever way the screen is turned, so the sheet's frame is
        // always in upright terms: on 320 by 480 its top lies at 480 - 46 - 76 = 358.
        const double L = std::max(screen.size.width, screen.size.height);
        const double S = std::min(screen.size.width, screen.size.height);
        _dataSourceThreeArray = digitRows();
        auto picker = std::make_shared<QXPickerView>(3, ui::Rect{20, -42, 228, 76});
        picker->dataSourceOne = digitRows();
        picker->dataSourceTwo = digitRows();
        picker->dataSourceThree = _dataSourceThreeArray;
        picker->columnWidthOne = picker->columnWidthTwo = picker->columnWidthThree = 70;
        picker->rowHeight = 50;
        picker->setBackDelegate(this);
        // Halves the height only, so a row of 50 points is drawn 25 high.
        picker->setTransform(ui::AffineTransform::scale(1, 0.5));
        _ptzPointPicker = picker;
        _ptzPointPickerSheet = QXPickerViewSheet::initWithContentView(picker, {0, L - 46 - 76, S, 76});
        _ptzPointPickerSheet->setPickerSheetBgImgName("ptz_popup_locatebg_n");
        if (fd::Device::systemVersionNumber() > 6.9)
            _ptzPointPickerSheet->setDoneButtonNormalImgName_andHighLightedImgName("ptz_popup_okios7_n",
                                                                                   "ptz_popup_okios7_h");
        else
            _ptzPointPickerSheet->setDoneButtonNormalImgName_andHighLightedImgName("ptz_popup_okios6_n",
                                                                                   "ptz_popup_okios6_h");
        _ptzPointPickerSheet->setSheetDelegate(this);
        for (long column = 0; column < 3; ++column) picker->selectRow(0, column, false);
    }
    _ptzPointPickerSheet->show();
    // Set at every showing, as the screen may have turned since the last one. If the parent page
    // is gone, portrait is used.
    auto* screen = mParentControl.get();
    _ptzPointPickerSheet->setOrtation(
        static_cast<int64_t>(screen ? screen->interfaceOrientation() : ui::InterfaceOrientation::Portrait));
}

void PTZPanel::setPortraitLayout()
{
    BasePanel::setPortraitLayout();
    // The last button create makes, so once it exists the other three do too. Before that only the
    // base layout is done.
    if (!btnPtzPoint) return;
    const ui::Rect screen = ui::Screen::bounds();
    const double S = std::min(screen.size.width, screen.size.height);
    // Cut to whole points: a short side of 375 gives 93, with buttons at 0, 93, 186 and 279 and 3
    // points left over at the right.
    const double w = std::trunc(S * 0.25);
    ui::Button* buttons[] = {btnPtzZoom.get(), btnPtzFoom.get(), btnPtzAoom.get(), btnPtzPoint.get()};
    for (int i = 0; i < 4; ++i) buttons[i]->setFrame({w * i, 18, w, 39});
    setPortraitImage();
}

void PTZPanel::setLandscapeLayout()
{
    setFrame({5, 15, 54, 245});
    setBackgroundColor(ui::Color::blackColor());
    if (mOpen && mParent) mParent->bringSubviewToFront(this);
    ui::Button* buttons[] = {btnPtzZoom.get(), btnPtzFoom.get(), btnPtzAoom.get(), btnPtzPoint.get()};
    // The tops are 0, 61, 122 and 183, so the last button ends at 244, just inside the panel's
    // height of 245.
    for (int i = 0; i < 4; ++i) buttons[i]->setFrame({7, 61.0 * i, 39, 61});
    // A closed panel sits lower: a centre of 213.5 with a height of 245 puts its top at 91 instead
    // of 15.
    if (!mOpen) setCenter({32, 213.5});
    setLandscapeImage();
}

void PTZPanel::setPortraitImage()
{
    setButtonImages(*btnPtzZoom, "ptz_body_enlarge_n", "ptz_body_enlarge_h");
    setButtonImages(*btnPtzFoom, "ptz_body_focus_n", "ptz_body_focus_h");
    setButtonImages(*btnPtzAoom, "ptz_body_aperture_n", "ptz_body_aperture_h");
    setButtonImages(*btnPtzPoint, "ptz_body_locate_n", "ptz_body_locate_h");
}

void PTZPanel::setLandscapeImage()
{
    setButtonImages(*btnPtzZoom, "horizontal_ptz_enlarge_n", "horizontal_ptz_enlarge_h");
    setButtonImages(*btnPtzFoom, "horizontal_ptz_focus_n", "horizontal_ptz_focus_H");
    setButtonImages(*btnPtzAoom, "horizontal_ptz_aperture_n", "horizontal_ptz_aperture_h");
    setButtonImages(*btnPtzPoint, "horizontal_ptz_locate_n", "horizontal_ptz_locate_h");
}

void PTZPanel::willRotateToInterfaceOrientation(ui::InterfaceOrientation to)
{
    BasePanel::willRotateToInterfaceOrientation(to);
    // Only a sheet on screen is turned here; a hidden one gets its orientation when it is next
    // shown.
    if (_ptzPointPickerSheet && _ptzPointPickerSheet->superview())
        _ptzPointPickerSheet->setPickerOrtation(static_cast<int64_t>(to));
}

}  // namespace talvo::app

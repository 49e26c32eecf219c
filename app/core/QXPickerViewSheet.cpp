/*
 * Shows a content view, usually a picker, with a confirm button in a sheet above a dimming
 * background. A caller builds the sheet, may add titles, shows it in a window and then gives the
 * orientation, which places the sheet and slides it in; later rotations go through a separate
 * method. Below system 8 the sheet turns itself and is placed from the window remembered by show,
 * so show must come before the orientation call. Confirming, or touching the background, tells the
 * delegate and then removes both views.
 */
#include "app/core/QXPickerViewSheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/Palette.h"
#include "app/core/QXPickerView.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

constexpr double kSlideOffset = 60;
constexpr double kSlideSeconds = 0.3;
constexpr double kQuarterTurnSeconds = 0.38;

// From system 8 on, windows rotate with the interface, so the sheet needs no transform of its own
// there. Below that, coordinates stay portrait and the sheet must turn itself.
bool fromSystem8()
{
    return fd::Device::systemVersionNumber() >= 8;
}

// Any value other than the three named ones gets the landscape-left angle of minus a quarter turn.
float angleOf(int64_t orientation)
{
    switch (static_cast<ui::InterfaceOrientation>(orientation)) {
    case ui::InterfaceOrientation::Portrait: return 0;
    case ui::InterfaceOrientation::PortraitUpsideDown: return static_cast<float>(M_PI);
    case ui::InterfaceOrientation::LandscapeRight: return static_cast<float>(M_PI / 2);
    default: return static_cast<float>(-M_PI / 2);
    }
}

}  // namespace

QXPickerViewSheet::QXPickerViewSheet(const ui::Rect& frame) : ui::View(frame) {}

bool QXPickerViewSheet::isIOS7()
{
    return fd::Device::systemVersionNumber() > 6.9;
}

std::shared_ptr<QXPickerViewSheet> QXPickerViewSheet::initWithContentView(std::shared_ptr<ui::View> content,
                                                                          const ui::Rect& frame)
{
    auto sheet = std::make_shared<QXPickerViewSheet>(frame);
    const double W = frame.size.width, H = frame.size.height;
    if (isIOS7()) sheet->setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed("stream_bg.png")));
    else sheet->setBackgroundColor(HexColor::colour_popup_background_n());
    sheet->_currentView = std::move(content);
    // The button is centred vertically and keeps a margin on the right: in a 320 by 200 sheet with
    // the margin of 26 it starts at x 255, y 61.
    auto button = std::make_shared<ui::Button>(ui::Rect(W - 39 - (isIOS7() ? 26 : 15), (H - 78) / 2, 39, 78),
                                               ui::ButtonType::Custom);
    button->titleLabel().setFont(ui::Font::systemFontOfSize(16));
    button->setBackgroundColor(ui::Color::clearColor());
    button->setImage(ui::Image::imageNamed("stream_locate_ok.png"), ui::kControlStateNormal);
    button->setImage(ui::Image::imageNamed("stream_locate_ok_h.png"), ui::kControlStateHighlighted);
    // The sheet owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and keep the sheet alive for good.
    std::weak_ptr<ui::View> weak = sheet;
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<QXPickerViewSheet>(weak.lock())) self->done();
        },
        ui::kControlEventTouchUpInside);
    sheet->_doneButton = button;
    if (sheet->_currentView) sheet->addSubview(sheet->_currentView);
    sheet->addSubview(button);
    // The button must lie above the content, or a content view reaching under it would take its
    // touches.
    sheet->bringSubviewToFront(button.get());
    return sheet;
}

void QXPickerViewSheet::setDoneButtonNormalImgName_andHighLightedImgName(const std::string& normal,
                                                                         const std::string& highlighted)
{
    if (!_doneButton) return;
    _doneButton->setImage(ui::Image::imageNamed(normal), ui::kControlStateNormal);
    _doneButton->setImage(ui::Image::imageNamed(highlighted), ui::kControlStateHighlighted);
    const double W = frame().size.width, H = frame().size.height;
    // The replacement images get a wider button over the full height: at width 320 with margin 20
    // it starts at x 251.
    _doneButton->setFrame(ui::Rect(W - 49 - (isIOS7() ? 20 : 15), 0, 49, H));
}

void QXPickerViewSheet::setDoneButtonTitle(const std::string& title)
{
    if (_doneButton) _doneButton->setTitle(title, ui::kControlStateNormal);
}

void QXPickerViewSheet::setPickerSheetBgImgName(const std::string& name)
{
    // Below system 7 the plain background colour stays and the name is ignored.
    if (isIOS7()) setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed(name)));
}

void QXPickerViewSheet::setSheetTitle(const std::string& title)
{
    // The title is set once. A second call returns here, which also keeps the content from being
    // pushed down another 30 points.
    if (_titleLab || !_currentView) return;
    ui::Rect content = _currentView->frame();
    content.origin.y += 30;
    _currentView->setFrame(content);
    _titleLab = std::make_shared<ui::Label>(ui::Rect(12, 5, content.size.width, 30));
    _titleLab->setTextColor(ui::Color::whiteColor());
    _titleLab->setTextAlignment(ui::TextAlignment::Left);
    _titleLab->setFont(ui::Font::systemFontOfSize(20));
    _titleLab->setBackgroundColor(ui::Color::clearColor());
    _titleLab->setText(title);
    addSubview(_titleLab);
}

void QXPickerViewSheet::setColOneTitle_colTwoTitle_colThreeTitle(const std::string& one, const std::string& two,
                                                                 const std::string& three)
{
    if (_titleOneLab || !_currentView) return;
    ui::Rect content = _currentView->frame();
    content.origin.y += 30;
    _currentView->setFrame(content);
    // The column widths of a picker content; 0 for another view.
    double widths[3] = {0, 0, 0};
    // The widths are read once, so the picker's column widths must be set before this call; later
    // changes don't move the labels.
    if (auto* picker = dynamic_cast<QXPickerView*>(_currentView.get())) {
        widths[0] = static_cast<double>(picker->columnWidthOne);
        widths[1] = static_cast<double>(picker->columnWidthTwo);
        widths[2] = static_cast<double>(picker->columnWidthThree);
    }
    // Labels start at the content's left edge with gaps of 5: x 10 and widths 80, 100 and 60 put
    // them at 10, 95 and 200.
    double x = content.origin.x;
    const std::string texts[3] = {one, two, three};
    std::shared_ptr<ui::Label>* labels[3] = {&_titleOneLab, &_titleTwoLab, &_titleThreeLab};
    for (int i = 0; i < 3; ++i) {
        auto label = std::make_shared<ui::Label>(ui::Rect(x, 5, widths[i], 30));
        label->setTextColor(ui::Color::whiteColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::systemFontOfSize(16));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setText(texts[i]);
        addSubview(label);
        *labels[i] = label;
        x += widths[i] + 5;
    }
}

void QXPickerViewSheet::show()
{
    auto& app = fd::Application::shared();
    std::shared_ptr<fd::ApplicationWindow> chosen = app.keyWindow();
    auto windows = app.windows();
    // A window tagged 1000 switches the choice from the key window to the highest visible window,
    // which need not be the tagged one.
    bool tagged = std::any_of(windows.begin(), windows.end(), [](const auto& w) { return w && w->tag() == 1000; });
    if (tagged) {
        double highest = -3;
        std::shared_ptr<fd::ApplicationWindow> best;
        for (const auto& w : windows) {
            auto window = std::dynamic_pointer_cast<ui::Window>(w);
            if (!window || window->isHidden()) continue;
            // The strict comparison keeps the first of equal levels: with 0, 2 and 2 the first
            // window at 2 wins. If no visible window qualifies, the key window remains the choice.
            if (window->windowLevel() > highest) {
                highest = window->windowLevel();
                MobileLogPrintFull(nullptr, 0, nullptr, 3, "QXPickerViewSheet", "%f", highest);
                best = w;
            }
        }
        if (best) chosen = best;
    }
    auto window = std::dynamic_pointer_cast<ui::Window>(chosen);
    // Remembered for the placement below system 8, which works from this window's centre.
    m_window = window;
    showInView(window.get());
}

void QXPickerViewSheet::showInView(ui::View* view)
{
    if (!view) return;
    // Built on the first showing and reused afterwards, so the cancel handler is attached just
    // once.
    if (!_backgroundView) {
        _backgroundView = std::make_shared<ui::Control>();
        _backgroundView->setBackgroundColor(ui::Color(0, 0, 0, 0.4));
        _backgroundView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
        std::weak_ptr<ui::View> weak = self<ui::View>();
        _backgroundView->addTarget(
            [weak](ui::Control&) {
                if (auto self = std::static_pointer_cast<QXPickerViewSheet>(weak.lock())) self->docancel();
            },
            ui::kControlEventTouchDown);
    }
    _backgroundView->setFrame(view->bounds());
    _backgroundView->removeFromSuperview();
    // The background goes in before the sheet, so the sheet lies above it and touches on the sheet
    // don't reach the cancel handler.
    view->addSubview(_backgroundView);
    ui::Size screen = ui::Screen::bounds().size;
    double larger = std::max(screen.width, screen.height);
    ui::Rect f = frame();
    // A sheet parked below the screen is brought back by one screen length: on a 320 by 568
    // screen, y 800 becomes 232. Taking the larger side makes this independent of the orientation.
    if (f.origin.y > larger) {
        f.origin.y -= larger;
        setFrame(f);
    }
    removeFromSuperview();
    view->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void QXPickerViewSheet::setOrtation(int64_t orientation)
{
    m_lastOrtation = orientation;
    // The absolute angle stored here is the base from which setPickerOrtation works out its next
    // turn.
    m_angle = angleOf(orientation);
    if (!fromSystem8()) setTransform(ui::AffineTransform::rotation(m_angle));
    m_transform = transform();
    // The sheet is first put at the offset position without animation, so the slide that follows
    // has a distance to cover.
    reSetFrame_withOffset(orientation, kSlideOffset);
    _eraserIn(orientation);
}

void QXPickerViewSheet::slide(int64_t orientation, double offset)
{
    m_lastDuration = kSlideSeconds;
    // A count rather than a flag, because a new slide may start before the last one has ended;
    // each completion takes back its own step.
    ++m_sliding;
    std::weak_ptr<ui::View> weak = self<ui::View>();
    ui::View::animate(
        kSlideSeconds, 0, ui::View::kAnimationCurveEaseIn,
        [this, orientation, offset] { reSetFrame_withOffset(orientation, offset); },
        [weak](bool) {
            if (auto self = std::static_pointer_cast<QXPickerViewSheet>(weak.lock())) --self->m_sliding;
        });
}

void QXPickerViewSheet::_eraserIn(int64_t orientation)
{
    slide(orientation, 0);
}
void QXPickerViewSheet::_eraserOut(int64_t orientation)
{
    slide(orientation, kSlideOffset);
}

void QXPickerViewSheet::reSetFrame_withOffset(int64_t orientation, double offset)
{
    ui::Size screen = ui::Screen::bounds().size;
    const double S = std::max(screen.width, screen.height), s = std::min(screen.width, screen.height);
    // The drop from the centre depends on the longer side: 568 gives 200, while 480 still gives
    // 158.
    const double E = S > 480 ? 200 : 158;
    const auto o = static_cast<ui::InterfaceOrientation>(orientation);
    if (fromSystem8()) {
        // On a 320 by 568 screen the portrait centre starts at y 544 with offset 60 and rests at
        // 484. The landscape branch doesn't use the offset, so a slide there moves nothing.
        if (o == ui::InterfaceOrientation::Portrait) setCenter(ui::Point{s / 2, S / 2 + E + offset});
        else if (o == ui::InterfaceOrientation::PortraitUpsideDown) setCenter(ui::Point{0, 0});
        else setCenter(ui::Point{S / 2, s / 2 + 75});
        return;
    }
    auto window = m_window.lock();
    ui::Point c = window ? window->center() : ui::Point{s / 2, S / 2};
    switch (o) {
    case ui::InterfaceOrientation::Portrait: setCenter(ui::Point{c.x, c.y + E + offset}); break;
    // In fixed portrait coordinates the landscape sheet slides along x: from a window centre of
    // 160 it goes from 25 to 85 here, and from 295 to 235 in the default case.
    case ui::InterfaceOrientation::LandscapeRight: setCenter(ui::Point{c.x - 75 - offset, c.y}); break;
    case ui::InterfaceOrientation::PortraitUpsideDown: setCenter(ui::Point{0, 0}); break;
    default: setCenter(ui::Point{c.x + 75 + offset, c.y}); break;
    }
}

void QXPickerViewSheet::setPickerOrtation(int64_t orientation)
{
    m_lastOrtation = orientation;
    const float next = angleOf(orientation);
    double d = static_cast<double>(next) - m_angle;
    // Takes the short way round: from minus a quarter turn to a half turn the difference is three
    // quarters, which becomes one quarter the other way. The slack of 0.1 keeps rounding from
    // flipping an exact half turn.
    if (std::fabs(d) > M_PI + 0.1) d += d > 0 ? -2 * M_PI : 2 * M_PI;
    m_lastDuration = 0;
    if (!fromSystem8()) {
        // The time grows with the angle, so the speed stays the same: 0.38 seconds for a quarter
        // turn, 0.76 for a half.
        m_lastDuration = kQuarterTurnSeconds * std::fabs(d) / (M_PI / 2);
        ui::AffineTransform turned = transform().rotated(d);
        ui::View::animate(m_lastDuration, 0, ui::View::kAnimationCurveEaseInOut,
                          [this, turned] { setTransform(turned); });
    }
    m_transform = transform();
    m_angle = next;
    // The new centre is set outside the animation block above, with no slide offset.
    reSetFrame_withOffset(orientation, 0);
}

void QXPickerViewSheet::done()
{
    if (auto* delegate = m_sheetDelegate.get()) {
        // A true answer from the plain callback ends the matter; on false the delegate is asked
        // again with the content view, so one delegate can tell several sheets apart.
        if (!delegate->onSheetDidDone() && _currentView) delegate->OnMultiSheetDidDone(*_currentView);
    }
    // Dismissal comes after the callbacks, so the delegate still finds the content in place, and
    // it happens without a delegate too.
    disMissView();
}

void QXPickerViewSheet::docancel()
{
    if (auto* delegate = m_sheetDelegate.get()) {
        if (!delegate->onSheetDidCancel() && _currentView) delegate->OnMultiSheetDidCancel(*_currentView);
    }
    disMissView();
}

void QXPickerViewSheet::disMissView()
{
    auto keep = shared_from_this();  // the superview may hold the last reference
    // The background is only detached; the sheet keeps it for the next showing.
    if (_backgroundView) _backgroundView->removeFromSuperview();
    removeFromSuperview();
}

}  // namespace talvo::app

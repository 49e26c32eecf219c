#include "platform/ui/Overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

const char* modeName(ProgressHudMode m)
{
    switch (m) {
    case ProgressHudMode::Indeterminate: return "spinner";
    case ProgressHudMode::Determinate:
    case ProgressHudMode::DeterminateHorizontalBar:
    case ProgressHudMode::AnnularDeterminate: return "progress";
    case ProgressHudMode::CustomView: return "custom";
    case ProgressHudMode::Text: return "text";
    }
    return "";
}

struct OverlayState {
    std::weak_ptr<ActivityOverlay> current;
};

OverlayState& overlayState()
{
    static OverlayState s;
    return s;
}

}  // namespace

namespace detail {

void resetComponents() { overlayState() = OverlayState{}; }

}  // namespace detail

// --- ProgressHud ----------------------------------------------------------------------

ProgressHud::ProgressHud(View* view) : View(view ? view->bounds() : Rect())
{
    setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setOpaque(false);
    setAlpha(0);
}

std::shared_ptr<ProgressHud> ProgressHud::showHUDAddedTo(View* view, bool animated)
{
    auto hud = std::make_shared<ProgressHud>(view);
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHudMode ProgressHud::mode() const
{
    std::lock_guard lk(m_mutex);
    return m_mode;
}

void ProgressHud::setMode(ProgressHudMode mode)
{
    {
        std::lock_guard lk(m_mutex);
        m_mode = mode;
    }
    changed();
}

std::string ProgressHud::labelText() const
{
    std::lock_guard lk(m_mutex);
    return m_label;
}

void ProgressHud::setLabelText(std::string text)
{
    {
        std::lock_guard lk(m_mutex);
        m_label = std::move(text);
    }
    changed();
}

std::string ProgressHud::detailsLabelText() const
{
    std::lock_guard lk(m_mutex);
    return m_details;
}

void ProgressHud::setDetailsLabelText(std::string text)
{
    {
        std::lock_guard lk(m_mutex);
        m_details = std::move(text);
    }
    changed();
}

double ProgressHud::progress() const
{
    std::lock_guard lk(m_mutex);
    return m_progress;
}

void ProgressHud::setProgress(double progress)
{
    {
        std::lock_guard lk(m_mutex);
        m_progress = progress;
    }
    changed();
}

void ProgressHud::show(bool)
{
    ++m_hideSerial;
    m_shown = true;
    setAlpha(1);
}

void ProgressHud::hide(bool animated)
{
    if (!m_shown) return;
    m_shown = false;
    setAlpha(0);
    if (animated) {
        std::weak_ptr<Responder> weak = weak_from_this();
        uint64_t serial = ++m_hideSerial;
        fd::dispatchAfterMain(kAnimationDuration, [weak, serial] {
            auto self = std::static_pointer_cast<ProgressHud>(weak.lock());
            if (self && self->m_hideSerial == serial) self->done();
        });
    } else {
        done();
    }
}

void ProgressHud::hide(bool animated, double afterDelay)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    fd::dispatchAfterMain(afterDelay, [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) self->hide(animated);
    });
}

void ProgressHud::done()
{
    auto keep = shared_from_this();
    if (m_removeOnHide) removeFromSuperview();
    if (m_completion) {
        auto c = std::move(m_completion);
        c();
    }
    if (auto* d = delegate()) d->hudWasHidden(*this);
}

void ProgressHud::showWhileExecuting(std::function<void()> work, bool animated)
{
    show(animated);
    std::weak_ptr<Responder> weak = weak_from_this();
    auto keep = std::static_pointer_cast<ProgressHud>(shared_from_this());
    fd::detachThread([keep, work = std::move(work), animated] {
        if (work) work();
        std::weak_ptr<Responder> w = keep;
        fd::dispatchAsyncMain([w, animated] {
            if (auto self = std::static_pointer_cast<ProgressHud>(w.lock())) self->hide(animated);
        });
    });
}

void ProgressHud::changed()
{
    if (fd::isMainThread()) {
        setNeedsDisplay();
        return;
    }
    std::weak_ptr<Responder> weak = weak_from_this();
    fd::dispatchAsyncMain([weak] {
        if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) self->setNeedsDisplay();
    });
}

void ProgressHud::drawRect(const Rect&)
{
    auto* gc = currentContext();
    if (!gc) return;
    constexpr double kSpinner = 37, kGap = 4, kRadius = 10, kSide = 20;
    const ProgressHudMode mode = this->mode();
    const Font labelFont = Font::boldSystemFontOfSize(16), detailsFont = Font::boldSystemFontOfSize(12);
    const Rect b = bounds();
    const double room = std::max(0.0, b.width() - 2 * kSide - 2 * m_margin);
    auto linesOf = [room](const Font& f, const std::string& text) {
        return text.empty() ? std::vector<std::string>{} : f.linesForText(text, room);
    };
    const std::vector<std::string> label = linesOf(labelFont, labelText());
    const std::vector<std::string> details = linesOf(detailsFont, detailsLabelText());
    const bool indicator = mode != ProgressHudMode::Text && mode != ProgressHudMode::CustomView;
    double width = indicator ? kSpinner : 0, height = 0;
    int parts = 0;
    auto part = [&](double h) {
        height += (parts++ > 0 ? kGap : 0) + h;
    };
    if (indicator) part(kSpinner);
    for (const auto* lines : {&label, &details}) {
        const Font& f = lines == &label ? labelFont : detailsFont;
        if (lines->empty()) continue;
        for (const auto& line : *lines) width = std::max(width, f.widthOfText(line));
        part(f.lineHeight() * static_cast<double>(lines->size()));
    }
    if (width == 0 && height == 0) return;
    const double boxW = std::min(b.width() - 2 * kSide, width + 2 * m_margin);
    const double boxH = height + 2 * m_margin;
    Rect box(b.x() + (b.width() - boxW) / 2, b.y() + (b.height() - boxH) / 2 + m_yOffset, boxW, boxH);
    // Above the keyboard while it is up, so that the words are not under it.
    if (Keyboard::isVisible()) {
        const double keyboardTop = convertRectFromView(Keyboard::frame(), nullptr).y();
        if (box.maxY() > keyboardTop - kGap * 2)
            box.origin.y = std::max(b.y() + kSide, keyboardTop - kGap * 2 - boxH);
    }
    // Opaque: the rounded path's pieces overlap, which a see-through fill shows.
    gc->setFillColor(Color::colorWithWhite(0.15, 1));
    gc->beginPath();
    gc->addRoundedRect(box, kRadius);
    gc->fillPath();
    double y = box.y() + m_margin;
    const double cx = box.x() + box.width() / 2;
    if (indicator) {
        gc->setStrokeColor(Color::whiteColor());
        gc->setLineWidth(3);
        gc->setLineCap(LineCap::Round);
        const double r = kSpinner / 2 - 2, cy = y + kSpinner / 2;
        if (mode == ProgressHudMode::Indeterminate) {
            // Twelve spokes fading round the circle.
            for (int i = 0; i < 12; ++i) {
                const double a = i * M_PI / 6;
                gc->setAlpha(0.25 + 0.75 * i / 11.0);
                gc->beginPath();
                gc->moveTo(cx + std::cos(a) * r * 0.5, cy + std::sin(a) * r * 0.5);
                gc->addLineTo(cx + std::cos(a) * r, cy + std::sin(a) * r);
                gc->strokePath();
            }
            gc->setAlpha(1);
        } else {
            gc->beginPath();
            gc->addArc(cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::clamp(progress(), 0.0, 1.0), true);
            gc->strokePath();
        }
        y += kSpinner + kGap;
    }
    for (const auto* lines : {&label, &details}) {
        const Font& f = lines == &label ? labelFont : detailsFont;
        for (const auto& line : *lines) {
            gc->drawText(line, Rect(box.x() + m_margin, y, box.width() - 2 * m_margin, f.lineHeight()), f,
                         Color::whiteColor(), TextAlignment::Center);
            y += f.lineHeight();
        }
        if (!lines->empty()) y += kGap;
    }
}

void ProgressHud::describe(Description& d) const
{
    View::describe(d);
    std::string label = labelText();
    if (!label.empty()) d.setText(label);
    std::string details = detailsLabelText();
    if (!details.empty()) d.add("details", "\"" + details + "\"");
    d.add("mode", modeName(mode()));
    d.add("kind", "progress-overlay");
}

// --- ActivityOverlay -------------------------------------------------------------------------

ActivityOverlay::ActivityOverlay(Rect frame, std::string label, bool bezel)
    : View(frame), m_label(std::move(label)), m_bezel(bezel)
{
    setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setBackgroundColor(Color::colorWithWhite(0, bezel ? 0 : 0.5));
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    spinner->setFoldedInDumps(true);
    spinner->setCenter({frame.width() / 2, frame.height() / 2});
    addSubview(spinner);
    spinner->startAnimating();
}

std::shared_ptr<ActivityOverlay> ActivityOverlay::activityViewForView(View* view, std::string label, bool bezel)
{
    removeView(false);
    if (!view) return nullptr;
    auto overlay = std::make_shared<ActivityOverlay>(view->bounds(), std::move(label), bezel);
    view->addSubview(overlay);
    overlayState().current = overlay;
    return overlay;
}

ActivityOverlay* ActivityOverlay::currentActivityView() { return overlayState().current.lock().get(); }

void ActivityOverlay::removeView(bool animated)
{
    auto current = overlayState().current.lock();
    overlayState().current.reset();
    if (!current) return;
    if (!animated) {
        current->removeFromSuperview();
        return;
    }
    current->setAlpha(0);
    fd::dispatchAfterMain(ProgressHud::kAnimationDuration, [current] { current->removeFromSuperview(); });
}

void ActivityOverlay::describe(Description& d) const
{
    View::describe(d);
    d.setText(m_label);
    d.add("kind", m_bezel ? "activity-overlay(bezel)" : "activity-overlay");
}

}  // namespace talvo::platform::ui

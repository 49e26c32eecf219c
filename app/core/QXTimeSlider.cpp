/*
 * Keeps a current value inside a window one interval long, draws that window as a track with bars
 * and a thumb, and turns drags into new values. setCurrentValue alone computes the window, and
 * switchRange and noneRange go through it; a changed minimum or maximum reaches the window only at
 * the next such call, so the range is set before the value. A drag enters at handlePan, and
 * touchesmoved and touchesended map the finger through valueAt before they tell the delegate.
 */
#include "app/core/QXTimeSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/Palette.h"
#include "platform/ui/Graphics.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {

constexpr double kTrackInset = 16;  // the track runs from 16 to W - 16
constexpr double kInnerInset = 17;  // bars and thumb from 17 to W - 17
constexpr double kThumbSide = 28;
constexpr float kNarrowest = 0.00001f;

// Two decimals without trailing zeros: 12.50 becomes "12.5". The zeros stop at the point, so
// 3600.00 ends as "3600" and keeps its own zeros.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

QXTimeSlider::QXTimeSlider(const ui::Rect& frame) : ui::View(frame)
{
    loadThumb();
}

void QXTimeSlider::loadThumb()
{
    thumImage_ = ui::Image::imageNamed("playback_slider.png");
    if (thumImage_) {
        // The size is kept in pixels, points times scale; without the image both numbers stay 0.
        thumImageWith_ = static_cast<uint64_t>(std::lround(thumImage_->size().width * thumImage_->scale()));
        thumImageHeight_ = static_cast<uint64_t>(std::lround(thumImage_->size().height * thumImage_->scale()));
    }
}

std::shared_ptr<QXTimeSlider> QXTimeSlider::initWithFrame(const ui::Rect& frame)
{
    auto slider = std::make_shared<QXTimeSlider>(frame);
    slider->thumStartPoint_ = ui::Point{14, (frame.size.height - static_cast<double>(slider->thumImageHeight_)) / 2};
    slider->_nProgressHeight = 3;
    return slider;
}

std::shared_ptr<QXTimeSlider> QXTimeSlider::initWithCoder(const ui::Rect& frame)
{
    auto slider = std::make_shared<QXTimeSlider>(frame);
    slider->m_segments = std::make_shared<Segments>();
    slider->m_segments->reserve(4);
    // The handler holds the slider weakly, so it does not keep the slider alive and a late pan
    // finds nothing to act on.
    std::weak_ptr<ui::View> weak = slider;
    slider->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& pan) {
        if (auto self = std::static_pointer_cast<QXTimeSlider>(weak.lock())) self->handlePan(pan);
    }));
    return slider;
}

void QXTimeSlider::setMinValue(float value)
{
    m_minValue = value;
    setNeedsDisplay();
}

void QXTimeSlider::setMaxValue(float value)
{
    m_maxValue = value;
    setNeedsDisplay();
}

// With an interval of 3600, the value 4000 gives k = 1 and the window 3600 to 7200; with 300 it
// gives k = 13 and 3900 to 4200. Both ends are then cut to the allowed range.
void QXTimeSlider::setCurrentValue(float value)
{
    value = std::min(std::max(value, m_minValue), m_maxValue);
    m_currentValue = value;
    // A day fits easily; a screen's range far beyond it (or not a number)
    // saturates instead of overflowing the integer step.
    double whole = std::trunc(static_cast<double>(value));
    // The negated comparison also catches a value that is not a number, which a plain "less than"
    // would let through to the integer cast.
    if (!(whole > -1e15)) whole = -1e15;
    if (whole > 1e15) whole = 1e15;
    long long k = m_timeInterval > 0 ? static_cast<long long>(whole) / m_timeInterval : 0;
    m_curMinValue = std::max(static_cast<float>(k * m_timeInterval), m_minValue);
    m_curMaxValue = std::min(static_cast<float>((k + 1) * m_timeInterval), m_maxValue);
    setNeedsDisplay();
}

void QXTimeSlider::setTimeSegments(std::shared_ptr<Segments> segments)
{
    m_segments = std::move(segments);
    setNeedsDisplay();
}

void QXTimeSlider::switchRange()
{
    static constexpr int32_t kSeconds[] = {3600, 300, 1800};
    // The whole-day index 3 falls outside the test and restarts at 0, the hour, as does index 2.
    m_interval = (m_interval >= -1 && m_interval <= 1) ? m_interval + 1 : 0;
    if (m_interval > 2) m_interval = 0;
    m_timeInterval = kSeconds[m_interval];
    setCurrentValue(m_currentValue);
}

void QXTimeSlider::noneRange()
{
    // Index 3 lies past the table in switchRange, so it must not be used to look up seconds there.
    m_interval = 3;
    m_timeInterval = 86400;
    setCurrentValue(m_currentValue);
}

void QXTimeSlider::drawRect(const ui::Rect&)
{
    ui::GraphicsContext* g = ui::currentContext();
    if (!g) return;
    const double W = bounds().size.width, H = bounds().size.height;
    const double cy = H / 2, r = _nProgressHeight;
    g->setLineWidth(1);
    g->beginPath();
    g->addRoundedRect(ui::Rect(kTrackInset, cy - r, W - 2 * kTrackInset, 2 * r), r);
    g->setStrokeColor(m_lineColor);
    g->strokePath();
    g->beginPath();
    g->addRoundedRect(ui::Rect(kTrackInset, cy - r, W - 2 * kTrackInset, 2 * r), r);
    g->setFillColor(ui::Color::lightGrayColor());
    g->fillPath();
    // An empty window, as before a range is set, leaves just the bare track; going on would divide
    // by a zero span.
    if (!(m_curMaxValue > m_curMinValue)) return;

    const double L = W - 2 * kInnerInset;
    const double span = m_curMaxValue - m_curMinValue;
    // Maps a value to its x: at width 320, L is 286, so 5400 in the window 3600 to 7200 lands at
    // 17 + 143 = 160.
    auto xOf = [&](double v) { return kInnerInset + L * (v - m_curMinValue) / span; };
    if (m_segments) {
        g->setFillColor(HexColor::colour_video_timebg_n());
        const double rho = r - 1;
        for (const auto& segment : *m_segments) {
            if (!segment || segment->start() > m_curMaxValue || segment->end() < m_curMinValue) continue;
            // A stretch that began before the window is drawn from the window's left edge.
            double s = std::max<double>(segment->start(), m_curMinValue);
            double x0 = xOf(s);
            double len = L * (std::min<double>(segment->end(), m_curMaxValue) - s) / span;
            double x1;
            // The bar is lengthened by its end radius when that still fits. With width 320,
            // half-height 3 and the window 3600 to 7200, a stretch from 4500 to 5400 has x0 =
            // 88.5, len = 71.5 and rho = 2, so it ends at 162.
            if (rho <= len && x0 + len + rho <= W - kInnerInset) {
                x1 = x0 + len + rho;
            } else if (len > rho) {
                // The added radius would cross the right inset, so the bar stops there.
                x1 = W - kInnerInset;
            } else if (len > 0 && len < rho) {
                // Too short for a bar with two round ends, so a half disc marks it.
                g->beginPath();
                g->addArc(x0 + rho, cy, rho, M_PI / 2, 3 * M_PI / 2, false);
                g->closePath();
                g->fillPath();
                continue;
            } else {
                continue;
            }
            g->beginPath();
            g->addRoundedRect(ui::Rect(x0, cy - rho, x1 - x0, 2 * rho), rho);
            g->fillPath();
        }
    }
    thumImage_ = ui::Image::imageNamed("playback_slider.png");
    // Half the thumb's side is taken off so that its centre sits on the value; x = 160 gives a
    // left edge of 146.
    thumStartPoint_ = ui::Point{xOf(m_currentValue) - kThumbSide / 2, cy - kThumbSide / 2};
    if (thumImage_) g->drawImage(*thumImage_, ui::Rect(thumStartPoint_.x, thumStartPoint_.y, kThumbSide, kThumbSide));
}

void QXTimeSlider::describe(ui::Description& d) const
{
    ui::View::describe(d);
    d.add("value", number(m_currentValue));
    d.add("window", number(m_curMinValue) + "-" + number(m_curMaxValue));
    d.add("segments", std::to_string(m_segments ? m_segments->size() : 0));
    d.touchable = true;
}

// At width 320 the track is 288 long, so x = 160 is halfway and gives 5400 in the window 3600 to
// 7200. Touches beyond either end give that end of the window. On false the value is left
// untouched, so callers fill it beforehand.
bool QXTimeSlider::valueAt(double x, float& value) const
{
    const double W = bounds().size.width;
    if (x > kTrackInset && x < W - kTrackInset) {
        value = static_cast<float>(m_curMinValue +
                                   (x - kTrackInset) / (W - 2 * kTrackInset) * (m_curMaxValue - m_curMinValue));
    } else if (x < kTrackInset) {
        value = m_curMinValue;
    } else if (x > W - kTrackInset) {
        value = m_curMaxValue;
    } else {
        return false;
    }
    return true;
}

void QXTimeSlider::handlePan(ui::GestureRecognizer& recognizer)
{
    size_t touches = recognizer.numberOfTouches();
    if (touches == 0 || touches >= 2) return;
    switch (recognizer.state()) {
    case ui::GestureRecognizer::State::Began:
        // Moves and the end of a drag are ignored until this flag is set.
        m_bStartTouch = true;
        setNeedsDisplay();
        if (m_delegate) m_delegate->didEditBegin(*this);
        break;
    case ui::GestureRecognizer::State::Changed: touchesmoved(recognizer); break;
    case ui::GestureRecognizer::State::Ended: touchesended(recognizer); break;
    default: break;
    }
}

void QXTimeSlider::touchesmoved(ui::GestureRecognizer& recognizer)
{
    if (!m_bStartTouch || m_curMaxValue - m_curMinValue < kNarrowest) return;
    float value = m_currentValue;
    // The value is assigned directly, not through setCurrentValue, so the window stands still
    // under the finger. It is stored before the delegate call, which can then read it from the
    // slider.
    if (valueAt(recognizer.locationOfTouch(0, this).x, value)) m_currentValue = value;
    if (m_delegate) m_delegate->didValueChanged(*this);
    setNeedsDisplay();
}

void QXTimeSlider::touchesended(ui::GestureRecognizer& recognizer)
{
    if (!m_bStartTouch || m_curMaxValue - m_curMinValue < kNarrowest) return;
    float value = m_currentValue;
    if (valueAt(recognizer.locationOfTouch(0, this).x, value)) m_currentValue = value;
    setNeedsDisplay();
    // The delegate is told while bStartTouch() still answers true; the flag falls afterwards.
    if (m_delegate) m_delegate->didEditEnd(*this);
    m_bStartTouch = false;
}

}  // namespace talvo::app

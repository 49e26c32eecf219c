/*
 * Gives each control its response to a touch by overriding the tracking hooks, plus a line of
 * state for dumps. The slider follows the finger through begin, continue and end, while the
 * switch, segments and page control act only when the touch is lifted. A change made by touch
 * stores the value first and then sends value-changed; the setters used by code change the value
 * without sending anything. The activity indicator takes no touches and ties its visibility to
 * whether it is animating.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"

namespace talvo::platform::ui {

namespace {

constexpr double kLargeIndicatorSide = 37;
constexpr double kIndicatorSide = 20;
constexpr double kSegmentHeight = 29;
constexpr double kPageControlHeight = 37;

}  // namespace

// --- Switch ------------------------------------------------------------------------

Switch::Switch(Rect frame) : Control(Rect(frame.origin, kSize)) {}

// Only the origin is taken from the frame, so a switch keeps its fixed size whatever a layout asks
// for.
void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, kSize)); }

void Switch::setOn(bool on, bool) { m_on = on; }

void Switch::endTrackingWithTouch(const Touch& touch, Event*)
{
    // Uses the same margin as the base class, so the switch flips exactly when the base goes on to
    // send touch-up-inside.
    if (!bounds().insetBy(-kTrackingMargin, -kTrackingMargin).contains(touch.locationInView(this))) return;
    m_on = !m_on;
    sendActionsForControlEvents(kControlEventValueChanged);
}

void Switch::describe(Description& d) const
{
    Control::describe(d);
    d.states.push_back(m_on ? "on" : "off");
}

// --- Slider ------------------------------------------------------------------------

Slider::Slider(Rect frame) : Control(frame) {}

// std::clamp needs a lower bound no greater than the upper one, which the inner max guarantees.
void Slider::setValue(double value, bool) { m_value = std::clamp(value, m_min, std::max(m_min, m_max)); }

void Slider::setMinimumValue(double v)
{
    m_min = v;
    // The limit set last wins: with a range of 0 to 10, a minimum of 20 raises the maximum to 20,
    // and the value follows.
    if (m_max < m_min) m_max = m_min;
    setValue(m_value);
}

void Slider::setMaximumValue(double v)
{
    m_max = v;
    if (m_min > m_max) m_min = m_max;
    setValue(m_value);
}

// Maps a position to a value, with the inset at both ends outside the track. Halfway along a range
// of 10 to 20 gives 15; positions beyond the ends give the limits.
double Slider::valueAt(double x) const
{
    double track = bounds().width() - 2 * kTrackInset;
    // A slider too narrow to have a track would otherwise divide by zero or by a negative width.
    if (track <= 0) return m_min;
    double f = std::clamp((x - kTrackInset) / track, 0.0, 1.0);
    return m_min + f * (m_max - m_min);
}

bool Slider::beginTrackingWithTouch(const Touch& touch, Event*)
{
    double v = valueAt(touch.locationInView(this).x);
    // A touch that leaves the value as it was sends no event, which keeps small movements from
    // repeating the same value.
    if (v != m_value) {
        m_value = v;
        if (m_continuous) sendActionsForControlEvents(kControlEventValueChanged);
    }
    return true;
}

bool Slider::continueTrackingWithTouch(const Touch& touch, Event*)
{
    double v = valueAt(touch.locationInView(this).x);
    if (v != m_value) {
        m_value = v;
        if (m_continuous) sendActionsForControlEvents(kControlEventValueChanged);
    }
    return true;
}

void Slider::endTrackingWithTouch(const Touch& touch, Event*)
{
    double v = valueAt(touch.locationInView(this).x);
    bool changed = v != m_value;
    m_value = v;
    // A slider that is not continuous stayed silent while dragging, so it reports here even if the
    // lift itself changed nothing. A continuous one reports only a last difference.
    if (!m_continuous || changed) sendActionsForControlEvents(kControlEventValueChanged);
}

void Slider::describe(Description& d) const
{
    Control::describe(d);
    d.add("value", formatNumber(m_value));
    d.add("range", formatNumber(m_min) + "~" + formatNumber(m_max));
}

// --- SegmentedControl -----------------------------------------------------------------

SegmentedControl::SegmentedControl(std::vector<std::string> items)
    : Control(Rect(0, 0, 0, kSegmentHeight)), m_titles(std::move(items)), m_enabled(m_titles.size(), true)
{
}

void SegmentedControl::insertSegmentWithTitle(std::string title, size_t index, bool)
{
    // An index past the end appends the segment.
    index = std::min(index, m_titles.size());
    m_titles.insert(m_titles.begin() + static_cast<long>(index), std::move(title));
    // The enabled flags must grow and shrink together with the titles, as both are read by the
    // same index.
    m_enabled.insert(m_enabled.begin() + static_cast<long>(index), true);
    // The selection stays on the same segment: with 1 selected, inserting at 0 makes it 2.
    if (m_selected >= static_cast<long>(index)) ++m_selected;
}

void SegmentedControl::removeAllSegments()
{
    m_titles.clear();
    m_enabled.clear();
    m_selected = kNoSegment;
}

void SegmentedControl::setTitle(std::string title, size_t segment)
{
    if (segment < m_titles.size()) m_titles[segment] = std::move(title);
}

std::string SegmentedControl::titleForSegmentAtIndex(size_t segment) const
{
    return segment < m_titles.size() ? m_titles[segment] : std::string();
}

void SegmentedControl::setSelectedSegmentIndex(long index)
{
    // An index out of range clears the selection and is not clamped to the nearest segment.
    m_selected = index >= 0 && index < static_cast<long>(m_titles.size()) ? index : kNoSegment;
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, size_t segment)
{
    if (segment < m_enabled.size()) m_enabled[segment] = enabled;
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t segment) const
{
    return segment < m_enabled.size() && m_enabled[segment];
}

void SegmentedControl::endTrackingWithTouch(const Touch& touch, Event*)
{
    // Keeps the segment width below from being computed with zero segments or zero width.
    if (m_titles.empty() || bounds().width() <= 0) return;
    Point p = touch.locationInView(this);
    if (!bounds().contains(p)) return;
    // Segments share the width equally: with three in 300, x = 250 gives 2.5, cut to segment 2.
    // The clamp keeps rounding at the right edge from giving an index past the last.
    long segment = static_cast<long>(p.x / (bounds().width() / static_cast<double>(m_titles.size())));
    segment = std::clamp(segment, 0L, static_cast<long>(m_titles.size()) - 1);
    if (!m_enabled[static_cast<size_t>(segment)]) return;
    // Tapping the selected segment again is no change, unless the control is momentary and keeps
    // no selection.
    if (segment == m_selected && !m_momentary) return;
    m_selected = m_momentary ? kNoSegment : segment;
    sendActionsForControlEvents(kControlEventValueChanged);
    if (m_momentary) m_selected = kNoSegment;
}

void SegmentedControl::describe(Description& d) const
{
    Control::describe(d);
    std::string items;
    for (size_t i = 0; i < m_titles.size(); ++i) items += (i ? "|" : "") + m_titles[i];
    d.add("segments", "\"" + items + "\"");
    d.add("selected", std::to_string(m_selected));
}

// --- PageControl -----------------------------------------------------------------------

PageControl::PageControl(Rect frame) : Control(frame.isEmpty() ? Rect(frame.origin, {0, kPageControlHeight}) : frame) {}

void PageControl::setNumberOfPages(long n)
{
    m_pages = std::max(0L, n);
    // Fewer pages pull the current one back: page 4 of 5 becomes page 2 of 3. With no pages it is
    // 0.
    m_current = std::clamp(m_current, 0L, std::max(0L, m_pages - 1));
}

void PageControl::setCurrentPage(long page) { m_current = std::clamp(page, 0L, std::max(0L, m_pages - 1)); }

void PageControl::endTrackingWithTouch(const Touch& touch, Event*)
{
    Point p = touch.locationInView(this);
    if (!bounds().contains(p) || m_pages < 2) return;
    // The left half goes one page back and the right half one forward, wherever the dots are.
    long page = p.x < bounds().width() / 2 ? m_current - 1 : m_current + 1;
    page = std::clamp(page, 0L, m_pages - 1);
    // At the first or last page the clamp gives the same page, so no event is sent.
    if (page == m_current) return;
    m_current = page;
    sendActionsForControlEvents(kControlEventValueChanged);
}

void PageControl::describe(Description& d) const
{
    Control::describe(d);
    d.add("page", std::to_string(m_current) + "/" + std::to_string(m_pages));
}

// --- ActivityIndicatorView ---------------------------------------------------------------

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : m_style(style)
{
    double side = style == ActivityIndicatorViewStyle::WhiteLarge ? kLargeIndicatorSide : kIndicatorSide;
    setFrame(Rect(0, 0, side, side));
    setUserInteractionEnabled(false);
    setOpaque(false);
    // Starts hidden, since it is not animating yet. The qualified call names the base version
    // explicitly.
    View::setHidden(true);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style) { m_style = style; }

void ActivityIndicatorView::startAnimating()
{
    m_animating = true;
    // When hiding on stop is off, starting and stopping leave the visibility to the caller.
    if (m_hidesWhenStopped) setHidden(false);
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool on)
{
    m_hidesWhenStopped = on;
    // Turning the option on hides a stopped indicator at once; turning it off does not show it
    // again.
    if (on && !m_animating) setHidden(true);
}

void ActivityIndicatorView::describe(Description& d) const
{
    View::describe(d);
    if (m_animating) d.states.push_back("spinning");
}

}  // namespace talvo::platform::ui

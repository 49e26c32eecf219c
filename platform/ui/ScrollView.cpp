/*
 * Moves and zooms a content by changing the view's bounds origin, which serves as the content
 * offset, and by putting a transform on the view the delegate names. Pan and pinch handlers
 * compute a target from the value saved when the gesture began, clamp it, and pass it to
 * setContentOffset or applyZoom, which notify the delegate. Moves take effect at once; the 0.3 s
 * timers merely report when a settle or an animated scroll counts as over.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace talvo::platform::ui {

namespace fd = foundation;

ScrollView::ScrollView(Rect frame) : View(frame)
{
    setClipsToBounds(true);
    m_pan = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) { onPan(r); });
    addGestureRecognizer(m_pan);
    m_pinch = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& r) { onPinch(r); });
    addGestureRecognizer(m_pinch);
    m_pan->setBuiltIn(true);
    m_pinch->setBuiltIn(true);
    m_ownGestures.owner = this;
    m_pan->setDelegate(&m_ownGestures);
    m_pinch->setDelegate(&m_ownGestures);
}

bool ScrollView::OwnGestures::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                                                  GestureRecognizer& b)
{
    GestureRecognizer* pan = owner->m_pan.get();
    GestureRecognizer* pinch = owner->m_pinch.get();
    // The two recognizers may arrive in either order, so both are tested. Any other pair gets
    // false.
    return (&a == pan && &b == pinch) || (&a == pinch && &b == pan);
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    Rect b = bounds();
    // An unchanged offset sends no did-scroll. The offset is taken as given, without clamping, so
    // callers that need it in range clamp it first.
    if (!(b.origin == offset)) {
        b.origin = offset;
        setBounds(b);
        didScroll();
    }
    if (animated) {
        // The weak reference lets the view die before the timer fires; the delegate is looked up
        // at that time, not now.
        std::weak_ptr<Responder> weak = weak_from_this();
        fd::dispatchAfterMain(kSettleDuration, [weak] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (self)
                if (auto* d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

void ScrollView::didScroll()
{
    if (auto* d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

Point ScrollView::minimumOffset() const { return {-m_inset.left, -m_inset.top}; }

Point ScrollView::maximumOffset() const
{
    // The maximum is raised to the minimum when the content is smaller than the view: content 100
    // high in a view 400 high gives -300, which becomes 0. This also keeps the bounds valid for
    // std::clamp.
    Point min = minimumOffset();
    return {std::max(min.x, m_contentSize.width + m_inset.right - bounds().width()),
            std::max(min.y, m_contentSize.height + m_inset.bottom - bounds().height())};
}

bool ScrollView::canScrollHorizontally() const
{
    return m_bounceHorizontal || m_contentSize.width + m_inset.left + m_inset.right > bounds().width();
}

bool ScrollView::canScrollVertically() const
{
    return m_bounceVertical || m_contentSize.height + m_inset.top + m_inset.bottom > bounds().height();
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (&recognizer == m_pan.get()) {
        if (!m_scrollEnabled) return false;
        Point t = m_pan->translationInView(this);
        // The larger movement picks the axis, and a tie counts as vertical. A drag along an axis
        // that cannot scroll is refused as a whole.
        bool horizontal = std::fabs(t.x) > std::fabs(t.y);
        return horizontal ? canScrollHorizontally() : canScrollVertically();
    }
    if (&recognizer == m_pinch.get()) return m_maxZoom > m_minZoom && zoomView();
    return View::gestureRecognizerShouldBegin(recognizer);
}

void ScrollView::onPan(GestureRecognizer& recognizer)
{
    using State = GestureRecognizer::State;
    // Delegate calls below may release the last outside reference to this view, so it is held
    // until the handler returns.
    auto keep = shared_from_this();
    switch (recognizer.state()) {
    case State::Began:
        m_dragging = true;
        m_dragStart = contentOffset();
        if (auto* d = delegate()) d->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    case State::Changed: {
        Point t = m_pan->translationInView(this);
        Point min = minimumOffset(), max = maximumOffset();
        Point target = contentOffset();
        // The translation is applied to the offset at the start of the drag, against the finger:
        // start 100 and a translation of -30 give 130.
        if (canScrollHorizontally()) target.x = std::clamp(m_dragStart.x - t.x, min.x, max.x);
        if (canScrollVertically()) target.y = std::clamp(m_dragStart.y - t.y, min.y, max.y);
        setContentOffset(target);
        break;
    }
    case State::Ended:
    case State::Cancelled: {
        m_dragging = false;
        Point target = contentOffset();
        if (m_paging && recognizer.state() == State::Ended) {
            Point v = m_pan->velocityInView(this);
            auto settle = [](double offset, double page, double velocity, double min, double max) {
                if (page <= 0) return offset;
                double raw = offset / page;
                // A finger moving left or up has negative velocity and raises the offset. With
                // pages of 320 and an offset of 400, raw is 1.25: a slow release settles at 320, a
                // velocity of -500 at 640, and 500 at 320.
                double p = velocity < -kFlickVelocity ? std::ceil(raw)
                           : velocity > kFlickVelocity ? std::floor(raw)
                                                       : std::round(raw);
                return std::clamp(p * page, min, max);
            };
            Point min = minimumOffset(), max = maximumOffset();
            if (canScrollHorizontally()) target.x = settle(target.x, bounds().width(), v.x, min.x, max.x);
            if (canScrollVertically()) target.y = settle(target.y, bounds().height(), v.y, min.y, max.y);
        }
        // Equal offsets mean there is nothing to settle, so the decelerating calls are skipped. A
        // cancelled pan ends up here too, since its target is left alone.
        bool decelerate = !(target == contentOffset());
        if (auto* d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
        if (decelerate) {
            m_decelerating = true;
            if (auto* d = delegate()) d->scrollViewWillBeginDecelerating(*this);
            setContentOffset(target);
            std::weak_ptr<Responder> weak = weak_from_this();
            fd::dispatchAfterMain(kSettleDuration, [weak] {
                auto self = std::static_pointer_cast<ScrollView>(weak.lock());
                if (!self) return;
                self->m_decelerating = false;
                if (auto* d = self->delegate()) d->scrollViewDidEndDecelerating(*self);
            });
        }
        break;
    }
    default:
        break;
    }
}

View* ScrollView::zoomView()
{
    auto* d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::onPinch(GestureRecognizer& recognizer)
{
    using State = GestureRecognizer::State;
    auto keep = shared_from_this();
    View* target = zoomView();
    if (!target) return;
    switch (recognizer.state()) {
    case State::Began:
        m_zooming = true;
        m_zoomStart = m_zoomScale;
        if (auto* d = delegate()) d->scrollViewWillBeginZooming(*this, target);
        [[fallthrough]];
    case State::Changed:
        // The pinch scale is relative to the zoom at its start: 2 times 1.5 asks for 3, cut to the
        // maximum.
        applyZoom(std::clamp(m_zoomStart * m_pinch->scale(), m_minZoom, m_maxZoom));
        break;
    case State::Ended:
    case State::Cancelled:
        m_zooming = false;
        if (auto* d = delegate()) d->scrollViewDidEndZooming(*this, target, m_zoomScale);
        break;
    default:
        break;
    }
}

void ScrollView::applyZoom(double scale)
{
    View* target = zoomView();
    if (target) {
        // The unscaled size is read again whenever the zoom is exactly 1, and otherwise kept, so
        // repeated zooming does not build on scaled sizes.
        if (m_zoomScale == 1 || m_zoomViewSize.width <= 0) m_zoomViewSize = target->bounds().size;
        target->setTransform(AffineTransform::scale(scale, scale));
        Size s{m_zoomViewSize.width * scale, m_zoomViewSize.height * scale};
        // Centring at half the scaled size keeps the top left corner at the content origin: 200 by
        // 100 at scale 2 has its centre at (200, 100) and a content size of 400 by 200.
        target->setCenter({s.width / 2, s.height / 2});
        m_contentSize = s;
    }
    bool changed = scale != m_zoomScale;
    m_zoomScale = scale;
    // The limits depend on the content size stored above, so they are computed after it; zooming
    // out can leave the old offset beyond them.
    Point max = maximumOffset(), min = minimumOffset();
    Point o = contentOffset();
    Point clamped{std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
    if (!(clamped == o)) setContentOffset(clamped);
    if (changed)
        if (auto* d = delegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool)
{
    applyZoom(std::clamp(scale, m_minZoom, m_maxZoom));
}

void ScrollView::setMinimumZoomScale(double scale)
{
    m_minZoom = scale;
    if (m_zoomScale < m_minZoom && zoomView()) applyZoom(m_minZoom);
}

void ScrollView::setMaximumZoomScale(double scale)
{
    m_maxZoom = scale;
    if (m_zoomScale > m_maxZoom && zoomView()) applyZoom(m_maxZoom);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect b = bounds();
    Point o = b.origin;
    // The far edge is handled before the near one, so a rectangle larger than the view shows its
    // start: a view 100 high at 0 and a rectangle from 50 to 250 give 150, then 50.
    if (rect.maxX() > b.maxX()) o.x = rect.maxX() - b.width();
    if (rect.minX() < o.x) o.x = rect.minX();
    if (rect.maxY() > b.maxY()) o.y = rect.maxY() - b.height();
    if (rect.minY() < o.y) o.y = rect.minY();
    Point min = minimumOffset(), max = maximumOffset();
    o = {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
    setContentOffset(o, animated);
}

void ScrollView::describe(Description& d) const
{
    View::describe(d);
    if (!(contentOffset() == Point{})) d.add("offset", ui::describe(contentOffset()));
    if (m_zoomScale != 1) d.add("zoom", formatNumber(m_zoomScale));
    if (m_paging && bounds().width() > 0) {
        // Pages are horizontal and counted from the minimum offset, rounded to the nearest.
        double page = std::round((contentOffset().x - minimumOffset().x) / bounds().width());
        d.add("page", formatNumber(page));
    }
}

}  // namespace talvo::platform::ui

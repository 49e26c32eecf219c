// Scroll views: a content larger than the view, moved by a one- or
// several-finger pan (along the axes where it is larger, or where bouncing
// is asked for), paged when paging is on, and zoomed by a pinch between the
// minimum and maximum zoom scales when the delegate names a view to zoom.
// Moves end where the finger leaves them; a paging scroll view settles on
// the nearest page (or the next one in the direction of a fast flick) over
// 0.3 s on the platform clock.
#pragma once

#include <memory>

#include "platform/ui/Gesture.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {

class ScrollView;

// Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*decelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View*) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View*, double /*scale*/) {}
};

class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }
    ScrollViewDelegate* delegate() const { return m_delegate.get(); }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Tells the delegate (did-scroll; after 0.3 s the end of the scrolling
    // animation when animated).
    void setContentOffset(Point offset, bool animated = false);
    const EdgeInsets& contentInset() const { return m_inset; }
    void setContentInset(EdgeInsets inset) { m_inset = inset; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }
    bool alwaysBounceVertical() const { return m_bounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_bounceVertical = on; }
    bool alwaysBounceHorizontal() const { return m_bounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_bounceHorizontal = on; }
    bool showsHorizontalScrollIndicator() const { return m_hIndicator; }
    void setShowsHorizontalScrollIndicator(bool on) { m_hIndicator = on; }
    bool showsVerticalScrollIndicator() const { return m_vIndicator; }
    void setShowsVerticalScrollIndicator(bool on) { m_vIndicator = on; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    double zoomScale() const { return m_zoomScale; }
    // Kept between the minimum and the maximum; tells the delegate
    // did-zoom.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double scale);
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool on) { m_bouncesZoom = on; }
    bool isZooming() const { return m_zooming; }

    // Scrolls the least so that the rectangle (content coordinates) shows.
    void scrollRectToVisible(const Rect& rect, bool animated);
    PanGestureRecognizer& panGestureRecognizer() { return *m_pan; }
    PinchGestureRecognizer& pinchGestureRecognizer() { return *m_pinch; }

    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    void describe(Description& d) const override;

    // Time a paging scroll view takes to settle, and a programmed animated
    // scroll.
    static constexpr double kSettleDuration = 0.3;
    // Finger speed (points per second) above which a paging flick turns the
    // page.
    static constexpr double kFlickVelocity = 300;

protected:
    Point minimumOffset() const;
    Point maximumOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    virtual void didScroll();

private:
    void onPan(GestureRecognizer& recognizer);
    void onPinch(GestureRecognizer& recognizer);
    void applyZoom(double scale);
    View* zoomView();

    WeakRef<ScrollViewDelegate> m_delegate;
    Size m_contentSize;
    EdgeInsets m_inset;
    bool m_scrollEnabled = true;
    bool m_paging = false;
    bool m_bounces = true;
    bool m_bounceVertical = false;
    bool m_bounceHorizontal = false;
    bool m_hIndicator = true;
    bool m_vIndicator = true;
    bool m_scrollsToTop = true;
    bool m_dragging = false;
    bool m_decelerating = false;
    double m_zoomScale = 1;
    double m_minZoom = 1;
    double m_maxZoom = 1;
    bool m_bouncesZoom = true;
    bool m_zooming = false;
    double m_zoomStart = 1;
    Size m_zoomViewSize;  // the zoomed view's size at scale 1
    Point m_dragStart;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<PinchGestureRecognizer> m_pinch;
    // Lets the scroll view's own pan and pinch run together.
    struct OwnGestures : GestureRecognizerDelegate {
        ScrollView* owner = nullptr;
        bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                                GestureRecognizer& b) override;
    };
    OwnGestures m_ownGestures;
};

}  // namespace talvo::platform::ui

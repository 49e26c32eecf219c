// One page of the door media viewer: a scroll view (its own delegate) with
// the picture fitted into it. It names no view for zooming, so the picture
// stays fitted. A single tap asks the owning screen, half a second later, to
// show or hide its chrome; a double tap cancels that request.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace talvo::app {

class DoorMediaViewDelegate {
public:
    virtual ~DoorMediaViewDelegate() = default;
    virtual void toggleChromeDisplay() = 0;
};

class DoorMediaView : public platform::ui::ScrollView, public platform::ui::ScrollViewDelegate {
public:
    explicit DoorMediaView(platform::ui::Rect frame);
    ~DoorMediaView() override;

    void setImage(std::shared_ptr<const platform::ui::Image> image);
    void setImageWithURL(const std::string& url, std::shared_ptr<const platform::ui::Image> placeholder);
    long index() const { return index_; }
    void setIndex(long index) { index_ = index; }
    DoorMediaViewDelegate* scroller() const { return m_scroller.get(); }
    void setScroller(DoorMediaViewDelegate* scroller) { m_scroller = scroller; }
    platform::ui::ImageView& imageView() const { return *imageView_; }

    // Zoom requests: the page has no view to zoom, so they leave it fitted.
    void zoomToLocation(platform::ui::Point) {}
    void turnOffZoom() {}

    void layoutSubviews() override;
    void touchesBegan(const platform::ui::TouchSet& touches, platform::ui::Event* event) override;
    void touchesEnded(const platform::ui::TouchSet& touches, platform::ui::Event* event) override;
    platform::ui::View* viewForZoomingInScrollView(platform::ui::ScrollView&) override { return nullptr; }

private:
    std::shared_ptr<platform::ui::ImageView> imageView_;
    long index_ = 0;
    platform::ui::WeakRef<DoorMediaViewDelegate> m_scroller;
};

}  // namespace talvo::app

/*
 * Shows one picture fitted inside a scrolling page and turns taps into chrome requests. Setting a
 * picture only marks the layout dirty; the layout pass then computes the image view's frame from
 * the picture's proportions. The end of a single tap schedules a delayed request, and a touch
 * beginning with tap count two withdraws it, so a double tap does not flicker the chrome.
 */
#include "app/door/DoorMediaView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {
// Scheduling and cancelling must both use this key, or a double tap would leave the first tap's
// request pending.
constexpr const char* kToggleSelector = "toggleChromeDisplay";
}

DoorMediaView::DoorMediaView(ui::Rect frame) : ui::ScrollView(frame)
{
    setDelegate(this);
    setMinimumZoomScale(1);
    setMaximumZoomScale(5);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.width(), frame.height()});
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(imageView_);
}

DoorMediaView::~DoorMediaView()
{
    fd::cancelPreviousPerformRequests(this);
}

void DoorMediaView::setImage(std::shared_ptr<const ui::Image> image)
{
    imageView_->setImage(std::move(image));
    setNeedsLayout();
}

void DoorMediaView::setImageWithURL(const std::string&, std::shared_ptr<const ui::Image> placeholder)
{
    if (placeholder) setImage(std::move(placeholder));
}

void DoorMediaView::layoutSubviews()
{
    ui::ScrollView::layoutSubviews();
    const ui::Rect b = bounds();
    // Starts from the full page so that a picture with no usable size still fills it after a
    // resize; the fitting below then narrows the frame.
    if (zoomScale() == minimumZoomScale() && !(imageView_->frame() == b)) imageView_->setFrame(b);
    auto image = imageView_->image();
    if (!image) return;
    const double pw = image->size().width, ph = image->size().height;
    const double bw = b.width(), bh = b.height();
    if (pw <= 0 || ph <= 0) return;
    // Compares the two aspect ratios by cross-multiplying, which avoids a division. A 400x300
    // picture on a 320x480 page gives 192000 > 96000, so the width is filled, the height becomes
    // 240 and the top margin 120.
    if (pw * bh > ph * bw) {
        const double h = ph * bw / pw;
        imageView_->setFrame({b.origin.x, b.origin.y + (bh - h) / 2, bw, h});
    } else {
        const double w = pw * bh / ph;
        imageView_->setFrame({b.origin.x + (bw - w) / 2, b.origin.y, w, bh});
    }
}

void DoorMediaView::touchesBegan(const ui::TouchSet& touches, ui::Event* event)
{
    ui::ScrollView::touchesBegan(touches, event);
    if (touches.empty() || touches.front()->tapCount() != 2) return;
    fd::cancelPreviousPerformRequests(this, kToggleSelector, fd::Value());
    zoomToLocation(touches.front()->locationInView(this));
}

void DoorMediaView::touchesEnded(const ui::TouchSet& touches, ui::Event* event)
{
    ui::ScrollView::touchesEnded(touches, event);
    if (touches.empty() || touches.front()->tapCount() != 1) return;
    // The delayed block holds the page weakly, so a page unloaded within the half second is
    // neither kept alive nor called.
    std::weak_ptr<DoorMediaView> weak = self<DoorMediaView>();
    fd::performAfterDelay(this, kToggleSelector, fd::Value(), 0.5, [weak] {
        auto page = weak.lock();
        if (!page) return;
        if (auto* scroller = page->scroller()) scroller->toggleChromeDisplay();
    });
}

}  // namespace talvo::app

/*
 * Shows a list of pictures as full-screen pages in a horizontally paging scroll view, building
 * pages around the current one as the user moves. mediaViews_ has one slot per picture, and an
 * empty slot means that the page is not loaded. loadView creates the scroll view, viewDidLoad
 * sizes the slots, and viewWillAppear loads and scrolls to the start page. From then on
 * scrollViewDidScroll turns the offset into a page number and setCurrentIndex loads and releases
 * pages. Rotation is handled in two steps, which save the position in pages and restore it at the
 * new width.
 */
#include "app/door/DoorMediaScrollViewController.h"

#include <cmath>

#include "app/core/Palette.h"
#include "app/shell/QXUIButtonHelper.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

bool isPortrait(ui::InterfaceOrientation o)
{
    // An unknown orientation counts as portrait, so the navigation bar is not forced away before
    // the device has reported one.
    return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown ||
           o == ui::InterfaceOrientation::Unknown;
}

}  // namespace

DoorMediaScrollViewController::DoorMediaScrollViewController(std::vector<std::shared_ptr<DoorPhoto>> dataSource,
                                                             unsigned long startIndex)
    : dataSource_(std::move(dataSource)), startWithIndex_(startIndex)
{
}

DoorMediaScrollViewController::~DoorMediaScrollViewController()
{
    // The scroll view holds this object as its delegate and may be kept alive elsewhere, so the
    // link is cut here.
    if (scrollView_) scrollView_->setDelegate(nullptr);
}

// Limits the memory a picture takes by drawing large ones into a smaller image. A picture that
// could not be read arrives as null and is passed on as null.
std::shared_ptr<const ui::Image> DoorMediaScrollViewController::fittedPicture(std::shared_ptr<const ui::Image> image)
{
    if (!image) return image;
    const double w = image->size().width, h = image->size().height;
    if (w * h <= kMaxPixels) return image;
    // The limit is on the area, so each side shrinks by the square root of the ratio and the
    // proportions stay. A picture with four times kMaxPixels gets the factor 0.5: half the width
    // and half the height.
    const float factor = std::sqrt(static_cast<float>(kMaxPixels / (w * h)));
    ui::Size scaled{w * factor, h * factor};
    ui::ImageContext context(scaled, false, 1);
    context.context().drawImage(*image, ui::Rect{0, 0, scaled.width, scaled.height});
    return context.image();
}

ui::Rect DoorMediaScrollViewController::frameForPagingScrollView()
{
    ui::Rect f = view().frame();
    // The strip reaches 20 beyond the view on both sides, which leaves a gap between pictures
    // while a resting page still fills the screen. A view 320 wide gives x -20 and width 360.
    return ui::Rect{f.origin.x - 20, f.origin.y, f.width() + 40, f.height()};
}

ui::Rect DoorMediaScrollViewController::frameForPageAtIndex(long index)
{
    const ui::Rect strip = scrollView_ ? scrollView_->bounds() : frameForPagingScrollView();
    // Takes the 20 on each side off again. With a strip of 360, page 2 starts at 2 * 360 + 20 =
    // 740 and is 320 wide.
    return ui::Rect{static_cast<double>(index) * strip.width() + 20, 0, strip.width() - 40, strip.height()};
}

void DoorMediaScrollViewController::setScrollViewContentSize()
{
    // An empty list still gets the width of one page.
    const double count = static_cast<double>(mediaCount_ == 0 ? 1 : mediaCount_);
    const ui::Rect strip = scrollView_->bounds();
    // The content is only half as high as the strip, so there is nothing to scroll vertically.
    scrollView_->setContentSize({strip.width() * count, strip.height() * 0.5});
}

void DoorMediaScrollViewController::loadView()
{
    MMViewController::loadView();
    scrollView_ = std::make_shared<ui::ScrollView>(frameForPagingScrollView());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setBackgroundColor(HexColor::colour_app_background_n());
    scrollView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight |
                                     ui::kAutoresizingFlexibleTopMargin);
    scrollView_->setDelegate(this);
    view().addSubview(scrollView_);
}

void DoorMediaScrollViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_back_n", "common_nav_back_h", 0,
                                           [this] { back(); });
    // The count has to be set before setScrollViewContentSize, which multiplies the page width by
    // it.
    mediaCount_ = static_cast<long>(dataSource_.size());
    scrollView_->setFrame(frameForPagingScrollView());
    setScrollViewContentSize();
    mediaViews_.assign(dataSource_.size(), nullptr);
}

void DoorMediaScrollViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    setScrollViewContentSize();
    // The index is set directly as well as scrolled to: for page 0 the offset may not change, and
    // then no scroll callback would load the first pages. The content size comes before both,
    // since the scroll target has to lie inside it.
    setCurrentIndex(static_cast<long>(startWithIndex_));
    scrollToIndex(static_cast<long>(startWithIndex_));
}

unsigned DoorMediaScrollViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskAll;
}

DoorMediaView* DoorMediaScrollViewController::pageAt(long index) const
{
    if (index < 0 || index >= static_cast<long>(mediaViews_.size())) return nullptr;
    return mediaViews_[static_cast<size_t>(index)].get();
}

void DoorMediaScrollViewController::setCurrentIndex(long index)
{
    // Page numbers outside the list, as they occur when the user pulls past either end, leave the
    // current page as it is.
    if (index < 0 || index >= mediaCount_) return;
    currentIndex_ = index;
    // Keeps the page and its direct neighbours ready and releases those two away. Going from 3 to
    // 4 loads 5 and drops 2. loadPhoto and unloadPhoto check the range themselves, so the ends
    // need no special case.
    loadPhoto(index);
    loadPhoto(index + 1);
    loadPhoto(index - 1);
    unloadPhoto(index + 2);
    unloadPhoto(index - 2);
}

void DoorMediaScrollViewController::loadPhoto(long index)
{
    if (index < 0 || index >= mediaCount_ || static_cast<size_t>(index) >= mediaViews_.size()) return;
    auto& slot = mediaViews_[static_cast<size_t>(index)];
    if (slot) {
        // A page that is already there only has its zoom reset, so a picture left zoomed in is
        // back to normal size when the user returns to it.
        slot->turnOffZoom();
        return;
    }
    // The file is read and scaled down right here, on the calling thread, each time an empty slot
    // is filled.
    auto page = std::make_shared<DoorMediaView>(frameForPageAtIndex(index));
    page->setScroller(this);
    page->setIndex(index);
    page->setBackgroundColor(ui::Color::clearColor());
    if (!dataSource_.empty()) {
        auto image = ui::Image::imageWithContentsOfFile(dataSource_[static_cast<size_t>(index)]->picPath);
        page->setImage(fittedPicture(image));
    }
    scrollView_->addSubview(page);
    slot = page;
}

void DoorMediaScrollViewController::unloadPhoto(long index)
{
    if (index < 0 || index >= static_cast<long>(mediaViews_.size())) return;
    auto& slot = mediaViews_[static_cast<size_t>(index)];
    if (!slot) return;
    // The page is held both by the scroll view and by the slot, so both have to let go. The empty
    // slot makes loadPhoto build the page anew.
    slot->removeFromSuperview();
    slot = nullptr;
}

void DoorMediaScrollViewController::scrollToIndex(long index)
{
    const ui::Rect strip = scrollView_->bounds();
    scrollView_->scrollRectToVisible({static_cast<double>(index) * strip.width(), 0, strip.width(), strip.height()},
                                     false);
}

void DoorMediaScrollViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    const float width = static_cast<float>(scrollView.bounds().width());
    if (width <= 0) return;
    // Adding 0.5 before floor switches pages at the halfway point. At width 360 an offset of 170
    // is still page 0, while 200 is page 1; pulling back to -200 gives -1, which setCurrentIndex
    // refuses.
    const long page = static_cast<long>(std::floor(static_cast<float>(scrollView.contentOffset().x) / width + 0.5f));
    // This runs on every scroll step, so the test keeps zoom resets and loading down to real page
    // changes.
    if (page != currentIndex_) setCurrentIndex(page);
}

void DoorMediaScrollViewController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    hideChrome();
}

void DoorMediaScrollViewController::toggleChrome(bool hide)
{
    // The wish is remembered even where it has no visible effect: in landscape the navigation bar
    // is hidden regardless, and the rotation back to portrait applies the stored value.
    isChromeHidden_ = hide;
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(isPortrait(interfaceOrientation()) ? hide : true, true);
    if (scrollView_)
        scrollView_->setBackgroundColor(hide ? ui::Color::blackColor() : HexColor::colour_app_background_n());
}

void DoorMediaScrollViewController::back()
{
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void DoorMediaScrollViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    // Offset and width still belong to the old orientation here, so the position is saved as a
    // page number plus a fraction. Width 360 and offset 900 give page 2 and 0.5.
    const float width = static_cast<float>(scrollView_->bounds().width());
    const float offset = static_cast<float>(scrollView_->contentOffset().x);
    if (width <= 0) return;
    if (offset >= 0) {
        firstVisiblePageIndexBeforeRotation_ = static_cast<int>(std::floor(offset / width));
        percentScrolledIntoFirstVisiblePage_ =
            (offset - width * static_cast<float>(firstVisiblePageIndexBeforeRotation_)) / width;
    } else {
        // When pulled past the left end, the page stays 0 and the fraction is negative: offset -36
        // at width 360 gives -0.1.
        firstVisiblePageIndexBeforeRotation_ = 0;
        percentScrolledIntoFirstVisiblePage_ = offset / width;
    }
}

void DoorMediaScrollViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to,
                                                                            double duration)
{
    MMViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(isPortrait(to) ? isChromeHidden_ : true, false);
    ui::Rect strip = frameForPagingScrollView();
    scrollView_->setFrame(strip);
    ui::Rect b = scrollView_->bounds();
    // Resets the scroll origin to zero while the sizes change; the final offset is set at the end.
    scrollView_->setBounds({0, 0, b.width(), b.height()});
    setScrollViewContentSize();
    for (auto& page : mediaViews_) {
        if (!page) continue;
        // Page frames derive from the strip's width, so the loaded pages are placed again after
        // the strip has its new size. Pages loaded later get the right frame in loadPhoto.
        page->setFrame(frameForPageAtIndex(page->index()));
        page->setNeedsLayout();
    }
    const double width = scrollView_->bounds().width();
    // Turns the saved position back into an offset at the new width. Page 2 with fraction 0.5 at
    // width 520 gives 1040 + 260 = 1300, the same place between the same two pictures.
    scrollView_->setContentOffset(
        {width * firstVisiblePageIndexBeforeRotation_ + width * percentScrolledIntoFirstVisiblePage_, 0});
}

}  // namespace talvo::app

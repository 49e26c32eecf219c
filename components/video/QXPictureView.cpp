/*
 * Draws and runs one cell of the picture grid: a scroll view with the picture in it, a selection
 * overlay, a waiting spinner and, for index 0 only, a centre button. initWithFrame builds the
 * views and has to run first, on a cell already held by a shared_ptr; setNIndex then adds the
 * button. Taps on the picture and on the button reach the delegate through separate calls.
 * Borders, the empty picture and the overlay's visibility are settled in drawRect, so a change of
 * state shows only after a redraw.
 */
#include "components/video/QXPictureView.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"

namespace Talvo {
namespace Mobile {

namespace {

constexpr char kOpenImage[] = "livepreview_body_openvideo_n";
constexpr char kRefreshImage[] = "livepreview_body_refresh_n";
constexpr char kEmptyImage[] = "common_body_noprojects_n";
constexpr unsigned kStretch = ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleWidth |
                              ui::kAutoresizingFlexibleRightMargin | ui::kAutoresizingFlexibleTopMargin |
                              ui::kAutoresizingFlexibleHeight | ui::kAutoresizingFlexibleBottomMargin;

// A single-tap recogniser calling the handler while the cell lives.
template <void (QXPictureView::*Handler)(ui::GestureRecognizer&)>
std::shared_ptr<ui::TapGestureRecognizer> singleTap(QXPictureView& cell)
{
    // The weak pointer is empty if no shared_ptr owns the cell yet, and the recogniser would then
    // ignore every tap. Locking it also keeps the cell alive until the handler returns, even if
    // the handler's work drops the last other owner.
    std::weak_ptr<ui::Responder> self = cell.weak_from_this();
    QXPictureView* raw = &cell;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([self, raw](ui::GestureRecognizer& r) {
        if (auto keep = self.lock()) (raw->*Handler)(r);
    });
    tap->setNumberOfTapsRequired(1);
    return tap;
}

ui::Point middleOf(const ui::Rect& bounds)
{
    return {bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2};
}

}  // namespace

QXPictureView::QXPictureView() = default;
QXPictureView::~QXPictureView() = default;

QXPictureView* QXPictureView::initWithFrame(ui::Rect frame, bool zoomable, const QXPictureViewColors& colors)
{
    setFrame(frame);
    m_colors = colors;
    // Cuts a zoomed picture off at the cell's edge instead of letting it spill over the
    // neighbours.
    setClipsToBounds(true);

    // For a frame of 100 by 80 this gives x 2, y 4, width 96 and height 76: a strip of 2 stays
    // free at each side and 4 at the top for the borders.
    const ui::Rect inner(2, 4, frame.width() - 4, frame.height() - 4);
    _PictureFrame = std::make_shared<ui::ScrollView>(inner);
    // Needed for zooming: the scroll view asks its delegate, through viewForZoomingInScrollView,
    // which view to scale.
    _PictureFrame->setDelegate(this);
    if (zoomable) {
        _PictureFrame->setBouncesZoom(true);
        _PictureFrame->setMaximumZoomScale(kMaximumZoom);
        _PictureFrame->setMinimumZoomScale(kMinimumZoom);
    }
    _PictureFrame->setShowsHorizontalScrollIndicator(false);
    _PictureFrame->setShowsVerticalScrollIndicator(false);
    _PictureFrame->setUserInteractionEnabled(true);
    _bZoomable = zoomable;

    m_background = std::make_shared<ui::ImageView>(_PictureFrame->bounds());
    m_background->setBackgroundColor(m_colors.background);
    setBackgroundColor(m_colors.background);

    _PictureFrame->addGestureRecognizer(singleTap<&QXPictureView::onTap>(*this));

    m_background->setAutoresizingMask(kStretch);
    _PictureFrame->addSubview(m_background);
    _PictureFrame->setAutoresizingMask(kStretch);
    addSubview(_PictureFrame);

    _selectedBackground = std::make_shared<ui::ImageView>(_PictureFrame->bounds());
    _selectedBackground->setBackgroundColor(m_colors.selectedBackground.withAlpha(0.6));
    // Stays hidden until drawRect finds the cell both empty and selected.
    _selectedBackground->setHidden(true);
    addSubview(_selectedBackground);
    return this;
}

void QXPictureView::setNIndex(int index)
{
    m_nIndex = index;
    // A cell given index 0 again keeps its one button: a second one covered
    // the first, kept the open image whatever the cell showed and took the
    // taps.
    if (index != 0 || centerButton()) return;
    auto button = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kCenterButtonSize, kCenterButtonSize));
    button->setTag(kCenterButtonTag);
    button->setContentMode(ui::ContentMode::ScaleToFill);
    button->setCenter(middleOf(bounds()));
    button->setUserInteractionEnabled(true);
    button->addGestureRecognizer(singleTap<&QXPictureView::onCenterTap>(*this));
    // The button must be in the view tree before showOpenBtn, which finds it by tag; called
    // earlier, it would record the state but set no image.
    addSubview(button);
    showOpenBtn();
}

ui::ImageView* QXPictureView::centerButton() const
{
    // Null both when no view has the tag and when the tagged view isn't an image view, so callers
    // have to check.
    return dynamic_cast<ui::ImageView*>(viewWithTag(kCenterButtonTag));
}

void QXPictureView::setCenterImage(const char* name, int state)
{
    if (ui::ImageView* button = centerButton()) {
        auto image = ui::Image::imageNamed(name);
        button->setImage(image);
        // The same image serves as the highlighted one, so a highlight doesn't change the picture.
        button->setHighlightedImage(image);
        button->setHidden(false);
    }
    // Recorded even for a cell without a button, so the state can be read whatever the index.
    m_centerBtnShowState = state;
}

void QXPictureView::showOpenBtn()
{
    setCenterImage(kOpenImage, kShowOpen);
}

void QXPictureView::showRefreshBtn()
{
    setCenterImage(kRefreshImage, kShowRefresh);
    setNeedsDisplay();
}

void QXPictureView::hiddenCenterButton()
{
    // Leaves m_centerBtnShowState alone, so it still names the last image chosen while the button
    // is hidden.
    if (ui::ImageView* button = centerButton()) button->setHidden(true);
}

void QXPictureView::startWaitingView()
{
    // An earlier spinner is taken out first, so starting twice leaves one on the cell and one stop
    // is enough.
    if (m_waitview) m_waitview->removeFromSuperview();
    m_waitview = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    m_waitview->setCenter(middleOf(bounds()));
    addSubview(m_waitview);
    m_waitview->startAnimating();
    hiddenCenterButton();
}

// Does nothing without a spinner. The centre button hidden by startWaitingView stays hidden until
// showOpenBtn or showRefreshBtn is called.
void QXPictureView::stopWaitingView()
{
    if (!m_waitview) return;
    m_waitview->stopAnimating();
    m_waitview->removeFromSuperview();
    m_waitview.reset();
}

void QXPictureView::ResetPicture()
{
    if (_PictureFrame) _PictureFrame->setZoomScale(1);
}

void QXPictureView::zoomin()
{
    // Each step multiplies the current scale: from 1 it asks for 1.1, then 1.21. One step in and
    // one out gives 0.99, not 1; ResetPicture asks for exactly 1.
    if (_PictureFrame) _PictureFrame->setZoomScale(_PictureFrame->zoomScale() * 1.1);
}

void QXPictureView::zoomout()
{
    if (_PictureFrame) _PictureFrame->setZoomScale(_PictureFrame->zoomScale() * 0.9);
}

void QXPictureView::setSelected(bool selected)
{
    ui::Control::setSelected(selected);
    // The selected frame is painted in drawRect, so without this the old border would stay on
    // screen.
    setNeedsDisplay();
}

void QXPictureView::drawRect(const ui::Rect&)
{
    ui::GraphicsContext* context = ui::currentContext();
    if (!context) return;
    const ui::Rect all = bounds();
    context->setStrokeColor(m_colors.dividingLine);
    context->strokeRectWithWidth(all, 1);
    if (isSelected()) {
        // Drawn after the dividing line and wider, 2 against 1, so the selected colour covers it.
        context->setStrokeColor(m_colors.selectedFrame);
        context->strokeRectWithWidth(all, 2);
    }
    // Empty means the picture view is hidden. Index 0 is left out because its centre button takes
    // the middle of the cell.
    const bool empty = m_background && m_background->isHidden() && m_nIndex != 0;
    if (empty) {
        if (auto image = ui::Image::imageNamed(kEmptyImage)) {
            const ui::Point middle = middleOf(all);
            context->drawImage(*image, ui::Rect(middle.x - kEmptyImageSize / 2, middle.y - kEmptyImageSize / 2,
                                                kEmptyImageSize, kEmptyImageSize));
        }
    }
    // The overlay follows the state found in this pass, so code that hides or shows m_background
    // needs a redraw for it to catch up.
    if (_selectedBackground) _selectedBackground->setHidden(!(empty && isSelected()));
}

void QXPictureView::layoutSubviews()
{
    if (ui::ImageView* button = centerButton()) {
        const ui::Point middle = middleOf(bounds());
        // The centre was worked out from the bounds at creation, so it has to be set again once
        // the cell's size changes.
        button->setCenter(middle);
        if (m_waitview) m_waitview->setCenter(middle);
    }
    ui::Control::layoutSubviews();
}

ui::View* QXPictureView::viewForZoomingInScrollView(ui::ScrollView&)
{
    // A null answer leaves the scroll view nothing to scale, which keeps a cell built as not
    // zoomable at its size.
    return _bZoomable ? m_background.get() : nullptr;
}

void QXPictureView::onTap(ui::GestureRecognizer& recognizer)
{
    // Other recogniser states are dropped, so the delegate hears of a finished tap only. It gets
    // the view's tag, not m_nIndex.
    if (recognizer.state() != ui::GestureRecognizer::State::Ended) return;
    if (auto* d = delegate()) d->QXPictureView_Tag(*this, tag());
}

void QXPictureView::onCenterTap(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizer::State::Ended) return;
    if (auto* d = delegate()) d->QXPictureViewChoose(*this, tag());
}

}  // namespace Mobile
}  // namespace Talvo

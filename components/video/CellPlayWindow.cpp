/*
 * Builds the picture area of a video cell by stacking views over a render view: a caption, centred
 * buttons, a spinner and short-lived gesture arrows. Most overlays exist only while shown; a show
 * call makes a fresh view and a hide call drops it, so a null field means nothing is there.
 * initWithFrame has to run first, because resizing and the play notices use the render view
 * without a check. Taps come in through hitPoint, which tests the visible buttons and reports a
 * code to the owning cell. Arrows are taken down by a one-shot timer that holds only weak
 * references.
 */
#include "components/video/CellPlayWindow.h"

#include <algorithm>

#include "components/video/CellWindow.h"
#include "components/video/GestureDirection.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindowResource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layer.h"

namespace Talvo {
namespace Mobile {

namespace fd = ::talvo::platform::foundation;

namespace {

// The refresh button's words: their size in points, and their distance
// from the button and from the cell's edges.
constexpr double kRefreshTextSize = 10;
constexpr double kRefreshTextGap = 4;
constexpr double kRefreshPlatePad = 4;      // the plate around the words, each side
constexpr double kRefreshPlateAlpha = 0.65;
// The caption: its size in points, its margin from the cell's corner and
// the room around its words.
constexpr double kCaptionTextSize = 10;
constexpr double kCaptionMargin = 3;
constexpr double kCaptionPadding = 3;

}  // namespace

CellPlayWindow::CellPlayWindow() = default;
CellPlayWindow::~CellPlayWindow() = default;

// Returns the object itself for chaining; no ownership passes with the pointer. The config may be
// null: its readers in this class check it and fall back to empty names or fixed defaults.
CellPlayWindow* CellPlayWindow::initWithFrame(ui::Rect frame, std::shared_ptr<IPlayWindowConfig> config,
                                              CellWindow* win)
{
    setFrame(frame);
    mbCloudControl = false;
    mPlayWindowConfig = std::move(config);
    mWin = win;
    mPlayRender = std::make_shared<PlayRender>(frame);
    // Index 0 keeps the picture at the bottom of the stack, so views added later with addSubview
    // lie over it.
    insertSubviewAtIndex(mPlayRender, 0);
    // Touches go through to the cell, whose gestures test the overlays: a
    // control under the finger would keep the cell's taps from it.
    setUserInteractionEnabled(false);
    return this;
}

// Lays out again what depends on the cell's size. The order matters: the buttons are centred
// before placeRefreshText, which reads the refresh button's frame to put the words below it.
void CellPlayWindow::setCellPlayWinowFrame(ui::Rect frame)
{
    setFrame(frame);
    const double W = frame.width(), H = frame.height();
    // The render view is a child, so it takes the cell's size at origin 0,0 and not the cell's own
    // position in its parent.
    mPlayRender->setFrame(ui::Rect(0, 0, W, H));
    const ui::Point centre{W / 2, H / 2};
    if (mProcessView) mProcessView->setCenter(centre);
    for (auto* v : {&mRefreshView, &mOpenView, &mReplayView})
        if (*v) (*v)->setCenter(centre);
    placeRefreshText();
    placeCaption();
}

// Empty text removes the label altogether, and caption() then answers an empty string. Other text
// reuses the label if there is one, so font and colours are set only once, when it is made.
void CellPlayWindow::setCaption(const std::string& text)
{
    if (text.empty()) {
        if (mCaption) mCaption->removeFromSuperview();
        mCaption.reset();
        return;
    }
    if (!mCaption) {
        mCaption = std::make_shared<ui::Label>(ui::Rect{});
        mCaption->setFont(ui::Font::boldSystemFontOfSize(kCaptionTextSize));
        mCaption->setTextColor(ui::Color::whiteColor());
        mCaption->setBackgroundColor(ui::Color::colorWithWhite(0, 0.6));
        mCaption->setTextAlignment(ui::TextAlignment::Center);
        mCaption->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
        addSubview(mCaption);
    }
    mCaption->setText(text);
    // The label's width follows its words, so each new text needs a new placing.
    placeCaption();
}

std::string CellPlayWindow::caption() const
{
    return mCaption ? mCaption->text() : std::string();
}

// Sizes the label to its text but never wider than the cell less both margins. In a cell 100 wide
// the room is 94: text 40 wide gives a label of 46, while text 120 wide would need 126, gets 94
// and ends in an ellipsis.
void CellPlayWindow::placeCaption()
{
    if (!mCaption) return;
    const ui::Size size = mCaption->font().sizeOfText(mCaption->text());
    // A cell narrower than the two margins would give a negative width; the room stops at 0
    // instead.
    const double room = std::max(0.0, bounds().width() - 2 * kCaptionMargin);
    mCaption->setFrame(ui::Rect(kCaptionMargin, kCaptionMargin, std::min(room, size.width + 2 * kCaptionPadding),
                                size.height + kCaptionPadding));
    bringSubviewToFront(mCaption.get());
}

void CellPlayWindow::notifyPlay()
{
    mPlayRender->setHidden(false);
}

void CellPlayWindow::notifyStop()
{
    mPlayRender->setHidden(true);
}

// The colour comes from the last notifyConfigChange; until one has found a colour or an image, a
// default-constructed colour is used.
void CellPlayWindow::showFocus()
{
    m_focused = true;
    setBackgroundColor(mFocusColor.value_or(ui::Color()));
}

void CellPlayWindow::hideFocus()
{
    m_focused = false;
    // Without a config there is no normal colour to return to, so the background stays as it is
    // and only the flag changes.
    if (mPlayWindowConfig) setBackgroundColor(mPlayWindowConfig->getSurfaceNormalColor());
}

// Works out the focus colour anew: a plain colour wins, and an image name is used as a pattern
// only when there is no colour. The background itself is not repainted here; showFocus applies the
// result.
void CellPlayWindow::notifyConfigChange()
{
    mFocusColor.reset();
    if (!mPlayWindowConfig) return;
    if (auto color = mPlayWindowConfig->getSurfaceFocusColor()) {
        mFocusColor = *color;
    } else if (const std::string name = mPlayWindowConfig->getSurfaceFocusImage(); !name.empty()) {
        mFocusColor = ui::Color::colorWithPatternImage(ui::Image::imageNamed(name));
    }
}

// Puts a new centred image view into the given field. An older view is taken out of the superview
// first, since overwriting the field alone would leave it on screen with nothing here able to
// remove it.
std::shared_ptr<ui::ImageView> CellPlayWindow::showOverlay(std::shared_ptr<ui::ImageView>& field,
                                                           const std::string& image)
{
    if (field) field->removeFromSuperview();
    field = std::make_shared<ui::ImageView>(image.empty() ? nullptr : ui::Image::imageNamed(image));
    addSubview(field);
    // The view's own frame supplies the size and only its origin is changed, so the image has to
    // be set before this step.
    field->setFrame(getCenterPosition(*field));
    bringSubviewToFront(field.get());
    return field;
}

// Safe to call twice: an empty field returns at once. The reset matters as much as the removal, as
// hitPoint and the layout code take a filled field for a button in place.
void CellPlayWindow::hideOverlay(std::shared_ptr<ui::ImageView>& field)
{
    if (!field) return;
    field->setHidden(true);
    field->removeFromSuperview();
    field.reset();
}

// Button and words are rebuilt from the config on each call, so changed texts or images show the
// next time. With no text configured the button stands alone.
void CellPlayWindow::showRefreshBtn()
{
    showOverlay(mRefreshView, mPlayWindowConfig ? mPlayWindowConfig->getRefreshImage() : std::string());
    // The old words go before the check for empty text; otherwise they would stay under a button
    // that now has none.
    if (mRefreshText) mRefreshText->removeFromSuperview();
    mRefreshText.reset();
    const std::string text = mPlayWindowConfig ? mPlayWindowConfig->getRefreshText() : std::string();
    if (text.empty()) return;
    mRefreshText = std::make_shared<ui::Label>(ui::Rect{});
    mRefreshText->setText(text);
    mRefreshText->setFont(ui::Font::systemFontOfSize(kRefreshTextSize));
    // The words sit on the cell's light surface or on the window's last
    // picture, often black: dark grey words were lost on black. White on a
    // dark see-through plate reads on both.
    mRefreshText->setTextColor(ui::Color::whiteColor());
    mRefreshText->setBackgroundColor(ui::Color(0, 0, 0, kRefreshPlateAlpha));
    mRefreshText->layer().setCornerRadius(kRefreshPlatePad);
    mRefreshText->setTextAlignment(ui::TextAlignment::Center);
    addSubview(mRefreshText);
    placeRefreshText();
}

// Example: in a cell of 200 by 150 a button of 40 by 40 ends at y 95. Words of 60 by 12 get a
// plate of 68 by 16 at x 66, y 99, ending at 115, which is within the limit of 146. In a cell 70
// wide x would be 1, below the gap of 4, so the words are hidden.
void CellPlayWindow::placeRefreshText()
{
    if (!mRefreshText || !mRefreshView) return;
    // One line under the button, inside the cell; a cell too small for the
    // whole text shows the button alone.
    ui::Size size = mRefreshText->font().sizeOfText(mRefreshText->text());
    size = {size.width + 2 * kRefreshPlatePad, size.height + kRefreshPlatePad};
    const ui::Rect button = mRefreshView->frame();
    const double W = bounds().width(), H = bounds().height();
    const ui::Rect place{(W - size.width) / 2, button.y() + button.height() + kRefreshTextGap, size.width, size.height};
    const bool fits = place.x() >= kRefreshTextGap && place.y() + place.height() <= H - kRefreshTextGap;
    mRefreshText->setFrame(place);
    // Set both ways on every placing, so words hidden in a small cell come back once it grows.
    mRefreshText->setHidden(!fits);
    bringSubviewToFront(mRefreshText.get());
}
void CellPlayWindow::showOpenBtn()
{
    showOverlay(mOpenView, mPlayWindowConfig ? mPlayWindowConfig->getOpenImage() : std::string());
}
void CellPlayWindow::showReplayBtn()
{
    showOverlay(mReplayView, mPlayWindowConfig ? mPlayWindowConfig->getReplayImage() : std::string());
}
// The words are a separate view from the button and have to be removed along with it.
void CellPlayWindow::hideRefreshBtn()
{
    hideOverlay(mRefreshView);
    if (mRefreshText) mRefreshText->removeFromSuperview();
    mRefreshText.reset();
}
void CellPlayWindow::hideOpenBtn()
{
    hideOverlay(mOpenView);
}
void CellPlayWindow::hideReplayBtn()
{
    hideOverlay(mReplayView);
}

void CellPlayWindow::showWaitProgress()
{
    if (mProcessView) mProcessView->removeFromSuperview();
    mProcessView = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    addSubview(mProcessView);
    // Only the centre is set, which leaves the spinner the size its style gives it.
    mProcessView->setCenter({bounds().width() / 2, bounds().height() / 2});
    mProcessView->startAnimating();
    bringSubviewToFront(mProcessView.get());
}

void CellPlayWindow::hideWaitPorgress()
{
    if (!mProcessView) return;
    mProcessView->setHidden(true);
    mProcessView->removeFromSuperview();
    mProcessView.reset();
}

// The edges do not count as inside: for a rectangle from x 10 to 50, a point at 10 or 50 misses.
// An empty rectangle therefore contains no point.
bool CellPlayWindow::isContainPoint(const ui::Rect& rect, ui::Point point)
{
    return rect.x() < point.x && point.x < rect.x() + rect.width() && rect.y() < point.y &&
           point.y < rect.y() + rect.height();
}

// Expects the point in the coordinates of the cell's parent, since the button frames are converted
// to that view before the test. True means a button was hit, even if there is no cell to tell.
bool CellPlayWindow::hitPoint(ui::Point point)
{
    CellWindow* win = mWin.get();
    const ui::View* page = win ? win->getParent() : nullptr;
    struct Candidate {
        const std::shared_ptr<ui::ImageView>* view;
        int code;
    };
    // The buttons share the cell's centre and can overlap; the first visible one in this order
    // takes the tap, and only its code is sent.
    for (const Candidate& c : {Candidate{&mOpenView, 0}, Candidate{&mRefreshView, 1}, Candidate{&mReplayView, 2}}) {
        const auto& view = *c.view;
        if (!view || view->isHidden()) continue;
        if (isContainPoint(convertRectToView(view->frame(), page), point)) {
            if (win) win->onControlClick(c.code);
            return true;
        }
    }
    // The refresh button's words work as the button.
    if (mRefreshView && mRefreshText && !mRefreshText->isHidden() &&
        isContainPoint(convertRectToView(mRefreshText->frame(), page), point)) {
        if (win) win->onControlClick(1);
        return true;
    }
    return false;
}

// The position helpers keep the view's size and work in the cell's own coordinates. On an axis
// that is neither centred nor tied to the far edge, the view's present origin is kept.
ui::Rect CellPlayWindow::getLeftPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect(f.x(), (frame().height() - f.height()) / 2, f.width(), f.height());
}
ui::Rect CellPlayWindow::getRightPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect(frame().width() - f.width(), (frame().height() - f.height()) / 2, f.width(), f.height());
}
ui::Rect CellPlayWindow::getUpPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect((frame().width() - f.width()) / 2, f.y(), f.width(), f.height());
}
ui::Rect CellPlayWindow::getDownPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect((frame().width() - f.width()) / 2, frame().height() - f.height(), f.width(), f.height());
}
ui::Rect CellPlayWindow::getLeftUpPosition(const ui::View& v) const
{
    return v.frame();
}
ui::Rect CellPlayWindow::getRightUpPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect(frame().width() - f.width(), f.y(), f.width(), f.height());
}
ui::Rect CellPlayWindow::getLeftDownPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect(f.x(), frame().height() - f.height(), f.width(), f.height());
}
// A view of 40 by 30 in a cell of 200 by 150 goes to 160, 120, touching both far edges.
ui::Rect CellPlayWindow::getRightDownPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect(frame().width() - f.width(), frame().height() - f.height(), f.width(), f.height());
}
ui::Rect CellPlayWindow::getCenterPosition(const ui::View& v) const
{
    const ui::Rect f = v.frame();
    return ui::Rect((frame().width() - f.width()) / 2, (frame().height() - f.height()) / 2, f.width(), f.height());
}

// An unknown direction leaves the view where it is.
ui::Rect CellPlayWindow::positionFor(const ui::View& view, int direction) const
{
    switch (direction) {
    case kDirectionLeft: return getLeftPosition(view);
    case kDirectionRight: return getRightPosition(view);
    case kDirectionUp: return getUpPosition(view);
    case kDirectionDown: return getDownPosition(view);
    case kDirectionLeftUp: return getLeftUpPosition(view);
    case kDirectionRightUp: return getRightUpPosition(view);
    case kDirectionLeftDown: return getLeftDownPosition(view);
    case kDirectionRightDown: return getRightDownPosition(view);
    default: return view.frame();
    }
}

// Placed only after the image is set, as the position depends on the view's size. The superview
// keeps the arrow alive, so callers need not store it.
std::shared_ptr<ui::ImageView> CellPlayWindow::getCloudImage(const std::string& image, int direction)
{
    auto view = std::make_shared<ui::ImageView>(image.empty() ? nullptr : ui::Image::imageNamed(image));
    addSubview(view);
    view->setFrame(positionFor(*view, direction));
    return view;
}

std::shared_ptr<ui::ImageView> CellPlayWindow::addCloudImage(const std::string& image, int direction)
{
    return getCloudImage(image, direction);
}

// Pass the arrow to remove, or null for the zoom arrows, which are found through their fields.
void CellPlayWindow::scheduleArrowTimer(std::shared_ptr<ui::View> arrow)
{
    const double seconds = mPlayWindowConfig ? mPlayWindowConfig->getCloudSnapTime() : 0.5;
    // Weak references let the area or the arrow go before the timer fires; a strong one would keep
    // them alive until then. This needs the area to be owned by a shared pointer.
    std::weak_ptr<ui::Responder> self = weak_from_this();
    std::weak_ptr<ui::View> shown = arrow;
    auto timer = fd::Timer::scheduled(seconds, false, fd::Value(), [self, shown](fd::Timer& t) {
        auto area = self.lock();
        if (!area) return t.invalidate();
        // The locked pointer holds the arrow through the call, which receives only a raw one.
        auto view = shown.lock();
        static_cast<CellPlayWindow*>(area.get())->timerCloud(t, view.get());
    });
    timer->setFireDate(fd::Date{fd::now().since1970 + seconds});
}

void CellPlayWindow::gesture_Direction(int direction)
{
    if (!isDirection(direction)) return;
    const std::string image = mPlayWindowConfig ? mPlayWindowConfig->getCloudImage(direction) : std::string();
    scheduleArrowTimer(addCloudImage(image, direction));
}

void CellPlayWindow::addZoomImage(const std::string& image, int zoom)
{
    // zoom is the corner (a diagonal direction) the picture goes to.
    auto view = getCloudImage(image, zoom);
    if (zoom == kDirectionLeftUp) imageView1 = view;
    else if (zoom == kDirectionRightUp) imageView2 = view;
    else if (zoom == kDirectionLeftDown) imageView3 = view;
    else imageView4 = view;
}

// Empty fields are skipped, so this may run at any time, with or without arrows on screen.
void CellPlayWindow::removeZoomArrows()
{
    for (auto* v : {&imageView1, &imageView2, &imageView3, &imageView4}) {
        if (*v) (*v)->removeFromSuperview();
        v->reset();
    }
}

// 1 means outwards and 0 inwards; other values are ignored before anything on screen is touched.
void CellPlayWindow::gesture_Zoom(int zoom)
{
    if (zoom != 0 && zoom != 1) return;
    // The four fields are about to be overwritten, and arrows still held there could no longer be
    // removed through them.
    removeZoomArrows();
    auto image = [&](int direction) {
        return mPlayWindowConfig ? mPlayWindowConfig->getCloudImage(direction) : std::string();
    };
    if (zoom == 1) {
        // Outwards: each diagonal arrow in its own corner.
        for (int d : {kDirectionLeftUp, kDirectionRightUp, kDirectionLeftDown, kDirectionRightDown})
            addZoomImage(image(d), d);
    } else {
        // Inwards: each diagonal arrow in the opposite corner.
        addZoomImage(image(kDirectionRightDown), kDirectionLeftUp);
        addZoomImage(image(kDirectionLeftDown), kDirectionRightUp);
        addZoomImage(image(kDirectionRightUp), kDirectionLeftDown);
        addZoomImage(image(kDirectionLeftUp), kDirectionRightDown);
    }
    scheduleArrowTimer(nullptr);
}

void CellPlayWindow::timerCloud(fd::Timer& timer, ui::View* arrow)
{
    if (arrow) arrow->removeFromSuperview();
    removeZoomArrows();
    timer.invalidate();
}

// Gives the visible overlays as a comma-separated list in fixed order, such as "refresh,spinner",
// or an empty string when there are none.
std::string CellPlayWindow::shownOverlays() const
{
    std::string out;
    auto add = [&](bool shown, const char* name) {
        if (shown) out += (out.empty() ? "" : ",") + std::string(name);
    };
    add(mRefreshView && !mRefreshView->isHidden(), "refresh");
    add(mOpenView && !mOpenView->isHidden(), "open");
    add(mReplayView && !mReplayView->isHidden(), "replay");
    add(mProcessView && !mProcessView->isHidden(), "spinner");
    return out;
}

int CellPlayWindow::arrowCount() const
{
    int n = 0;
    for (const auto& v : subviews())
        if (v.get() != mPlayRender.get() && v != mRefreshView && v != mOpenView && v != mReplayView &&
            v != mProcessView)
            ++n;
    return n;
}

// Adds the cell's state to the base description. The overlays entry is left out when nothing is
// shown, so a reader must not expect it every time.
void CellPlayWindow::describe(ui::Description& d) const
{
    ui::Control::describe(d);
    // What a person taps (the touches reach the cell under it).
    d.touchable = true;
    d.add("render", mPlayRender && !mPlayRender->isHidden() ? "shown" : "hidden");
    const std::string overlays = shownOverlays();
    if (!overlays.empty()) d.add("overlays", overlays);
    if (const int arrows = arrowCount()) d.add("arrows", std::to_string(arrows));
    if (m_focused) d.states.push_back("focus");
}

}  // namespace Mobile
}  // namespace Talvo

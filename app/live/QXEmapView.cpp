/*
 * Shows a zoomable map picture with channel markers that can be tapped, dragged, bound to a
 * channel or dropped in a bin. Markers sit beside the scroll view, not inside it, so they keep
 * their size under zoom but must be placed again after every scroll, zoom or layout. The model
 * stores each position as a fraction of the picture. In a drag, the touch filter notes the touched
 * view, the pan handlers move it by way of Offset, and the end of the pan stores the fraction. A
 * newly picked picture stays in a separate file until it is committed or discarded.
 */
#include "app/live/QXEmapView.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/core/Palette.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

constexpr char kLongpressSelector[] = "handleLongpress";

// A key whose text is empty shows no tip.
void emapTip(const char* key)
{
    std::string text = QXPubfun::DPLocalizedString(key);
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

std::string emapFolder()
{
    std::string folder = QXPubfun::supportFolder() + "/EMaps";
    auto& files = fd::FileManager::defaultManager();
    if (!files.fileExists(folder)) files.createDirectory(folder, false);
    return folder;
}

// The number is padded to six digits, so map 42 with the suffix .jpg ends in /000042.jpg. The
// result is limited to 254 bytes.
std::string emapFile(int32_t mapID, const char* suffix)
{
    char path[512];
    std::snprintf(path, sizeof path, "%s/%06d%s", emapFolder().c_str(), mapID, suffix);
    std::string out = path;
    if (out.size() > 254) out.resize(254);
    return out;
}

bool insideRect(const ui::Rect& r, ui::Point p)
{
    return r.contains(p);
}

}  // namespace

QXEmapView::QXEmapView(ui::Rect frame) : ui::View(frame)
{
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::clearColor());
    const ui::Rect b = bounds();
    constexpr unsigned kAllFlexible = 1 | 2 | 4 | 8 | 16 | 32;
    _Background = std::make_shared<ui::ImageView>(b);
    _Background->setAutoresizingMask(kAllFlexible);
    _EMapFrame = std::make_shared<ui::ScrollView>(b);
    _EMapFrame->setDelegate(this);
    _EMapFrame->setBouncesZoom(true);
    _EMapFrame->setMinimumZoomScale(1.0);
    _EMapFrame->setMaximumZoomScale(3.0);
    _EMapFrame->setAutoresizingMask(kAllFlexible);
    _EMapFrame->addSubview(_Background);
    addSubview(_EMapFrame);

    // The bin starts fully transparent along the bottom edge. It is faded in by handleLongpress
    // and out again when a drag ends.
    _Rubbish = std::make_shared<ui::ImageView>(
        ui::Rect(0, b.height() - kRubbishHeight, b.width(), kRubbishHeight));
    _Rubbish->setAutoresizingMask(2 | 8);  // width and top margin flexible
    _Rubbish->setContentMode(ui::ContentMode::ScaleAspectFit);
    _Rubbish->setImage(ui::Image::imageNamed("qx_emap_rubbish.png"));
    _Rubbish->setBackgroundColor(HexColor::colour_popup_background_n());
    _Rubbish->setAlpha(0);
    addSubview(_Rubbish);

    m_pan = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) { handlePan(g); });
    // As delegate the view sees each touch before the pan begins, which is how it learns which
    // marker is under the finger.
    m_pan->setDelegate(this);
    addGestureRecognizer(m_pan);
}

QXEmapView::~QXEmapView()
{
    // A delayed call captures this view, so none may remain pending once it is gone.
    fd::cancelPreviousPerformRequests(this);
    // A picture that was picked but never committed is deleted along with the view.
    discardPickedPicture();
}

// The subviews are the only list of marker views. The result is a separate vector, so a caller
// such as Refresh can remove views while looping over it.
std::vector<QXEmapChannelView*> QXEmapView::markerViews() const
{
    std::vector<QXEmapChannelView*> out;
    for (const auto& v : subviews())
        if (auto* marker = dynamic_cast<QXEmapChannelView*>(v.get())) out.push_back(marker);
    return out;
}

void QXEmapView::setM_nCurrentTouchView(ui::View* view)
{
    m_currentTouchView = view ? view->sharedView() : std::shared_ptr<ui::View>();
}

// Creates the view and adds it on top, but leaves its position to the caller. Interaction is
// enabled so that the marker can receive taps and be the touched view of a pan.
std::shared_ptr<QXEmapChannelView> QXEmapView::makeMarkerView(const std::shared_ptr<QXEmapChannel>& marker,
                                                              const char* image)
{
    auto view = std::make_shared<QXEmapChannelView>(ui::Image::imageNamed(image));
    view->setPChannel(marker);
    view->setUserInteractionEnabled(true);
    view->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { handleTap(g); }));
    addSubview(view);
    return view;
}

void QXEmapView::Refresh()
{
    // Cleared before the views are removed, because it is a plain pointer to one of them.
    selectedChannel = nullptr;
    for (auto* marker : markerViews()) marker->removeFromSuperview();
    // Zoom and scroll are reset before the markers are placed, so fractions map straight onto the
    // view. In a view of 320 by 240, a marker at 0.5 and 0.25 lands at (160, 60).
    _EMapFrame->setZoomScale(1);
    _EMapFrame->setFrame(bounds());
    _Background->setFrame(bounds());
    _EMapFrame->setContentOffset({0, 0});
    if (!_EMap) return;
    _Background->setImage(_EMap->szImagePath.empty() ? nullptr
                                                     : ui::Image::imageWithContentsOfFile(_EMap->szImagePath.str()));
    const double w = bounds().width(), h = bounds().height();
    for (const auto& marker : _EMap->pChannels) {
        auto view = makeMarkerView(marker, "map_body_channeltach_n");
        view->setCenter(_EMapFrame->convertPointToView({w * marker->dx, h * marker->dy}, this));
    }
    // All markers were created with the same image; this gives each the one that fits its binding.
    RefreshchannelImage();
}

// Places every marker from its stored fraction. The picture's frame grows with the zoom, so
// dividing by z gives a point in the picture's own coordinates, and the conversion then applies
// zoom and scroll. At zoom 2 with a frame 640 wide, 0.5 gives 160 in the picture, which shows at
// 320 minus the scroll offset.
void QXEmapView::RefreshImagePos()
{
    const double z = _EMapFrame->zoomScale();
    const ui::Rect f = _Background->frame();
    for (auto* marker : markerViews()) {
        const auto& m = marker->pChannel();
        if (!m) continue;
        ui::Point p{f.width() * m->dx / z, f.height() * m->dy / z};
        marker->setCenter(_Background->convertPointToView(p, this));
    }
}

void QXEmapView::RefreshchannelImage()
{
    // A marker counts as bound once it has a device; binding and selection together pick one of
    // four images.
    for (auto* marker : markerViews()) {
        const bool bound = marker->pChannel() && marker->pChannel()->pDevice;
        const bool selected = marker == selectedChannel;
        const char* name = bound ? (selected ? "map_body_channeltach_h" : "map_body_channeltach_n")
                                 : (selected ? "map_body_channeluntach_h" : "map_body_channeluntach_n");
        marker->setImage(ui::Image::imageNamed(name));
    }
}

void QXEmapView::ResetMap()
{
    _EMapFrame->setZoomScale(1);
}

void QXEmapView::layoutSubviews()
{
    ui::View::layoutSubviews();
    // A new size changes the picture's frame, so the markers are placed again from their
    // fractions.
    if (_EMap) RefreshImagePos();
}

ui::View* QXEmapView::viewForZoomingInScrollView(ui::ScrollView&)
{
    return _Background.get();
}

void QXEmapView::scrollViewDidScroll(ui::ScrollView&)
{
    // Markers are outside the scroll view and would otherwise stay put while the picture moves
    // beneath them.
    RefreshImagePos();
}

void QXEmapView::scrollViewDidZoom(ui::ScrollView&)
{
    RefreshImagePos();
}

// --- picture files ---------------------------------------------------------

std::string QXEmapView::pictureFilePath(int32_t mapID)
{
    return emapFile(mapID, ".jpg");
}

// Each side is scaled and rounded down to whole pixels. Returns null if a side would fall below
// one pixel or the image has no bitmap.
std::shared_ptr<ui::Image> QXEmapView::scaleImage_toScale(const ui::Image& image, float scale)
{
    const float w = static_cast<float>(image.size().width) * scale;
    const float h = static_cast<float>(image.size().height) * scale;
    const ui::Size size{std::floor(static_cast<double>(w)), std::floor(static_cast<double>(h))};
    auto source = image.uprightBitmap();
    if (size.width < 1 || size.height < 1 || !source) return nullptr;
    // Linear interpolation, as a plain redraw into a bitmap does.
    auto out = std::make_shared<ui::Bitmap>(static_cast<int>(size.width), static_cast<int>(size.height));
    cairo_t* cr = cairo_create(out->surface());
    // The factors come from the real pixel sizes, not from scale, so the source fills the target
    // exactly even after rounding down.
    cairo_scale(cr, size.width / source->width(), size.height / source->height());
    cairo_set_source_surface(cr, source->surface(), 0, 0);
    // The filter belongs to the current source pattern, so it must be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Replaces the target's pixels instead of blending with them, so transparency is carried over
    // unchanged.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo drew straight into the surface, so the bitmap has to be told that its pixels changed.
    out->markDirty();
    return ui::Image::withBitmap(std::move(out), 1);
}

// Shrinks the image if it exceeds the area limit, encodes it by the path's extension and writes
// it. Returns false, with nothing written, when the image is missing, the path is empty, or
// scaling or encoding fails.
bool QXEmapView::writeImage_toFileAtPath(const ui::Image* image, const std::string& path)
{
    if (!image || path.empty()) return false;
    std::shared_ptr<const ui::Image> picture;
    const float area = static_cast<float>(image->size().width) * static_cast<float>(image->size().height);
    if (area > static_cast<float>(kMaxPictureArea)) {
        // The square root is needed because both sides are scaled: an area four times the limit
        // gives 0.5 per side and so a quarter of the area.
        const float factor = std::sqrt(static_cast<float>(kMaxPictureArea) / area);
        picture = scaleImage_toScale(*image, factor);
        if (!picture) return false;
        // From here on image points into picture, which must stay in scope until the encoding is
        // done.
        image = picture.get();
    }
    // Only the extension "png" exactly is PNG; anything else is JPEG, whatever its extension says.
    const bool png = fd::pathExtension(path) == "png";
    auto bitmap = image->uprightBitmap();
    if (!bitmap) return false;
    fd::Bytes data = png ? bitmap->encodePng() : bitmap->encodeJpeg(0.0);
    if (data.empty()) return false;
    return fd::writeFileBytes(path, data, true);
}

void QXEmapView::setBackgroundImage(const std::shared_ptr<const ui::Image>& image)
{
    if (!_EMap) return;
    // The pick goes to a file of its own, such as 000007-picked.jpg for map 7, so the map's saved
    // picture stays intact until the pick is committed.
    const std::string path = emapFile(_EMap->nMapID, "-picked.jpg");
    if (writeImage_toFileAtPath(image.get(), path)) {
        m_pickedPath = path;
        _EMap->szImagePath = path;
        _Background->setImage(ui::Image::imageWithContentsOfFile(path));
    } else {
        // A null image also ends up here: an earlier pick is deleted and the map is left without a
        // picture path.
        discardPickedPicture();
        _EMap->szImagePath = "";
    }
}

// Turns the pending pick into the picture of the map with the given number, which may differ from
// the number it was picked under. With nothing pending this counts as success and changes nothing.
bool QXEmapView::commitPickedPicture(int32_t mapID)
{
    if (m_pickedPath.empty()) return true;
    const std::string target = pictureFilePath(mapID);
    const bool moved = std::rename(m_pickedPath.c_str(), target.c_str()) == 0;
    // Runs before the path is cleared, since the discard needs the path to find the file.
    if (!moved) discardPickedPicture();
    m_pickedPath.clear();
    if (_EMap) _EMap->szImagePath = moved ? target : std::string();
    return moved;
}

void QXEmapView::discardPickedPicture()
{
    if (m_pickedPath.empty()) return;
    fd::FileManager::defaultManager().removeItem(m_pickedPath);
    m_pickedPath.clear();
}

// --- markers ---------------------------------------------------------------

void QXEmapView::addChannel()
{
    // A marker is stored in the map, so without a map there is nothing to add to.
    if (!_EMap) return;
    auto marker = std::make_shared<QXEmapChannel>();
    _EMap->pChannels.push_back(marker);
    auto view = makeMarkerView(marker, "map_body_channeluntach_n");
    view->setCenter({bounds().width() / 2, bounds().height() / 2});
    // Works RefreshImagePos backwards to get the fraction of the view's centre. At zoom 2 with a
    // frame 640 wide, a picture coordinate of 160 gives 160 / 640 * 2 = 0.5.
    const ui::Point p = convertPointToView(view->center(), _Background.get());
    const double z = _EMapFrame->zoomScale();
    marker->dx = p.x / _Background->frame().width() * z;
    marker->dy = p.y / _Background->frame().height() * z;
    selectedChannel = view.get();
    // Forces a layout pass at once, which places the new marker from the fraction just stored.
    setNeedsLayout();
    layoutIfNeeded();
    RefreshchannelImage();
}

// Binds the selected marker to a channel. A device and channel number may appear on one marker
// only; if another marker has the pair, a tip is shown and the old binding stays.
void QXEmapView::setSelectedChannel(const std::shared_ptr<QXChannel>& channel)
{
    if (!selectedChannel || !channel || !_EMap) return;
    const auto& selected = selectedChannel->pChannel();
    const auto& device = channel->m_pDevice;
    for (const auto& other : _EMap->pChannels) {
        // Skipping the marker itself allows it to be bound again to the channel it already has.
        if (other == selected) continue;
        // The first test keeps unbound markers from clashing, as two null devices would compare
        // equal.
        if (other->pDevice && other->pDevice == device && other->nChannel == channel->m_nChannel) {
            emapTip("emap_chn_already_bind");
            return;
        }
    }
    selected->pDevice = device;
    selected->nChannel = channel->m_nChannel;
    RefreshchannelImage();
}

// Removes a marker from both the model and the screen. The view may be destroyed here, so a caller
// that still needs it must hold a shared pointer.
void QXEmapView::removeMarkerView(QXEmapChannelView* view)
{
    if (_EMap) {
        auto& list = _EMap->pChannels;
        std::erase(list, view->pChannel());
    }
    // Compared before the removal, while the pointer is still known to be valid.
    if (m_nCurrentTouchView() == view) m_currentTouchView.reset();
    view->removeFromSuperview();
    auto rest = markerViews();
    // Selection passes to the first marker left, or to none, so it does not keep pointing at the
    // removed view.
    selectedChannel = rest.empty() ? nullptr : rest.front();
}

void QXEmapView::deleteSelected()
{
    if (!selectedChannel) return;
    removeMarkerView(selectedChannel);
    RefreshchannelImage();
}

// Unlike deleteSelected, this refreshes the images even when nothing is selected.
void QXEmapView::deleteSelectedAnimationStop()
{
    if (selectedChannel) removeMarkerView(selectedChannel);
    RefreshchannelImage();
}

// Removes a marker that has no device yet, such as one from addChannel that was never given a
// channel. Bound markers stay.
void QXEmapView::deleteSelectedIfnotAttached()
{
    if (selectedChannel && selectedChannel->pChannel() && !selectedChannel->pChannel()->pDevice) deleteSelected();
}

ui::Rect QXEmapView::selectChannelRect() const
{
    // The null rectangle: an infinite origin and no size.
    const double inf = std::numeric_limits<double>::infinity();
    return selectedChannel ? selectedChannel->frame() : ui::Rect(inf, inf, 0, 0);
}

// --- dragging --------------------------------------------------------------

bool QXEmapView::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch)
{
    // Only the first finger sets the touched view; a second one landing elsewhere does not switch
    // the drag to another marker.
    if (&recognizer == m_pan.get() && recognizer.numberOfTouches() == 0) setM_nCurrentTouchView(touch.view());
    return true;
}

bool QXEmapView::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&,
                                                                                    ui::GestureRecognizer&)
{
    // Lets the pan run alongside the scroll view's own gestures and the marker taps.
    return true;
}

void QXEmapView::handlePan(ui::GestureRecognizer& g)
{
    // With two or more fingers down the marker is left alone, so a pinch can zoom the map without
    // dragging it.
    if (g.numberOfTouches() >= 2) return;
    switch (g.state()) {
    case ui::GestureRecognizer::State::Began: touchesbegan(g); break;
    case ui::GestureRecognizer::State::Changed: touchesmoved(g); break;
    case ui::GestureRecognizer::State::Ended: touchesended(g); break;
    case ui::GestureRecognizer::State::Cancelled: touchescancelled(g); break;
    default: break;
    }
}

// Cancelling first makes this a restart: with a call on every move, the bin appears only after the
// finger has rested for half a second.
void QXEmapView::scheduleLongpress()
{
    cancelLongpress();
    fd::performAfterDelay(this, kLongpressSelector, fd::Value(), 0.5, [this] { handleLongpress(); });
}

void QXEmapView::cancelLongpress()
{
    // Names the same selector and empty value as the schedule, so that exactly this pending call
    // is found.
    fd::cancelPreviousPerformRequests(this, kLongpressSelector, fd::Value());
}

void QXEmapView::touchesbegan(ui::GestureRecognizer& g)
{
    auto* marker = dynamic_cast<QXEmapChannelView*>(m_nCurrentTouchView());
    // A pan that starts off a marker, or while editing is off, moves no marker.
    if (!marker || !_bEditable) return;
    const ui::Point a = g.locationInView(_Background.get());
    const double z = _EMapFrame->zoomScale();
    const ui::Point c = marker->center();
    // Offset covers both the scroll position and where the finger took hold. With zoom 2, a scroll
    // of 100, the marker at 200 and the finger at 205, the finger is at 152.5 in the picture, so
    // Offset is 305 - 200 = 105. Subtracting it from later finger positions gives the marker's
    // centre in the view.
    Offset = {a.x * z - c.x, a.y * z - c.y};
    ui::View::animate(0.2, [marker] { marker->setTransform(ui::AffineTransform::scale(1.09, 1.09)); });
    selectedChannel = marker;
    const ui::Rect f = _Background->frame();
    marker->pChannel()->dx = a.x * z / f.width();
    marker->pChannel()->dy = a.y * z / f.height();
    RefreshchannelImage();
    scheduleLongpress();
}

// Moves the touched marker to p if p lies within the map area less a margin on each side;
// otherwise the marker keeps its last position. The bin turns red according to p itself, even when
// the marker did not follow.
void QXEmapView::moveSelected(ui::Point p)
{
    auto* marker = dynamic_cast<QXEmapChannelView*>(m_nCurrentTouchView());
    if (!marker) return;
    const ui::Rect b = _Background->bounds();
    const ui::Rect inner(b.x() + kDragInset, b.y() + kDragInset, b.width() - 2 * kDragInset,
                         b.height() - 2 * kDragInset);
    if (insideRect(inner, p)) marker->setCenter(p);
    _Rubbish->setBackgroundColor(insideRect(_Rubbish->frame(), p) ? ui::Color(0.91, 0, 0, 0.5)
                                                                  : HexColor::colour_popup_background_n());
}

void QXEmapView::touchesmoved(ui::GestureRecognizer& g)
{
    if (!dynamic_cast<QXEmapChannelView*>(m_nCurrentTouchView()) || !_bEditable) return;
    const ui::Point a = g.locationInView(_Background.get());
    const double z = _EMapFrame->zoomScale();
    moveSelected({a.x * z - Offset.x, a.y * z - Offset.y});
    // Every move restarts the delay, so a steady drag does not bring up the bin.
    scheduleLongpress();
}

void QXEmapView::touchesended(ui::GestureRecognizer& g)
{
    // Otherwise the bin could still appear after the finger was lifted.
    cancelLongpress();
    auto* marker = dynamic_cast<QXEmapChannelView*>(m_nCurrentTouchView());
    if (marker && _bEditable) {
        const ui::Point a = g.locationInView(_Background.get());
        const double z = _EMapFrame->zoomScale();
        moveSelected({a.x * z - Offset.x, a.y * z - Offset.y});
        // Reads the centre after the move, so a final position that moveSelected refused does not
        // count.
        const ui::Point c = marker->center();
        selectedChannel = marker;
        const ui::Rect f = _Background->frame();
        // Adding Offset turns the view position back into scaled picture coordinates. With a
        // centre of 200, an Offset of 105 and a frame 640 wide, 305 / 640 stores about 0.477.
        double dx = (c.x + Offset.x) / f.width();
        double dy = (c.y + Offset.y) / f.height();
        marker->pChannel()->dx = dx >= 1 ? 1.0 : dx;
        marker->pChannel()->dy = dy >= 1 ? 1.0 : dy;
        // The marker stays alive for the animation even when the bin took it.
        auto keep = std::static_pointer_cast<QXEmapChannelView>(marker->sharedView());
        // The bin takes the marker only while it is visible, which needs a long hold; a quick drag
        // across the bottom edge deletes nothing. The marker was made the selected one above, so
        // deleteSelected removes the right one.
        if (insideRect(_Rubbish->frame(), c) && _Rubbish->alpha() > 0.5) deleteSelected();
        if (insideRect(_Background->bounds(), c)) {
            ui::View::animate(0.6, [this, keep] {
                keep->setTransform(ui::AffineTransform::identity());
                _Rubbish->setAlpha(0);
            });
        }
        _Rubbish->setImage(ui::Image::imageNamed("qx_emap_rubbish.png"));
    }
}

void QXEmapView::touchescancelled(ui::GestureRecognizer&)
{
    cancelLongpress();
}

void QXEmapView::handleLongpress()
{
    // The final 0.8 lies above the 0.5 that touchesended requires before the bin accepts a marker.
    ui::View::animate(0.3, [this] { _Rubbish->setAlpha(0.8); });
}

// --- taps ------------------------------------------------------------------

void QXEmapView::handleTap(ui::GestureRecognizer& g)
{
    if (g.state() != ui::GestureRecognizer::Recognized) return;
    auto* marker = dynamic_cast<QXEmapChannelView*>(g.view());
    if (!marker) return;
    // The marker is selected even without a delegate, but redrawing, reporting and removal all
    // need one.
    selectedChannel = marker;
    auto* d = delegate();
    if (!d) return;
    if (_bEditable) RefreshchannelImage();
    const auto& m = marker->pChannel();
    // Null when the marker is unbound or its device has no channel with that number.
    std::shared_ptr<QXChannel> channel = m && m->pDevice ? m->pDevice->channelWithID(m->nChannel) : nullptr;
    if (channel) {
        d->QXEmapView_select(*this, channel);
    } else {
        emapTip("common_msg_unknow_error");
        // A marker that leads to no channel is removed after the tip, and selection moves to
        // another marker if one is left.
        deleteSelected();
        RefreshchannelImage();
    }
}

}  // namespace talvo::app

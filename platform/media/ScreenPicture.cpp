/*
 * Paints the windows' view trees into a bitmap with cairo. screenPicture() brings layout up to
 * date, fills the canvas black, sends each window through paintView() and lays the keyboard on
 * top; viewPicture() does the same walk for one view. paintView() moves cairo into the view's own
 * coordinates, paints its background, layer pictures and class content, then calls itself for the
 * subviews and finishes with the border. Coordinates are points throughout, because canvas()
 * applies the device scale once; each level saves and restores the cairo state around its work.
 */
#include "platform/media/ScreenPicture.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/media/Camera.h"
#include "platform/media/DrawableLayer.h"
#include "platform/media/Pictures.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace talvo::platform::media {

using namespace ui;

namespace {

// Alpha below which a view is not drawn (nor touched).
constexpr double kInvisibleAlpha = 0.01;

// The look of the platform's own controls.
const Color kSwitchOn = Color::rgb(0x4cd964);
const Color kControlLine = Color::rgb(0xe5e5e5);
const Color kSliderTrack = Color::rgb(0xb7b7b7);
const Color kPlaceholder = Color::rgb(0xc7c7cd);
const Color kBarBackground = Color::rgb(0xf7f7f7);
const Color kBarHairline = Color::rgb(0xb2b2b2);
const Color kKeyboard = Color::rgb(0xd1d5db);
const Color kPageOther = Color(1, 1, 1, 0.3);
constexpr double kSliderThumbRadius = 14;
constexpr double kPageDot = 7;
// From one dot's centre to the next.
constexpr double kPageDotPitch = 16;
constexpr int kSpinnerSpokes = 12;
constexpr double kFieldInset = 7;
constexpr double kSegmentFontSize = 13;
// Where a text view's first line starts: from the top, and from each side.
constexpr double kTextViewTop = 8;
constexpr double kTextViewSide = 5;
constexpr char kSecureBullet[] = "\xe2\x80\xa2";
// The progress and activity overlays' box: its colour, corner, the text's
// size, the spinner's diameter, the gap below it, the least margin inside
// and the room kept beside it in the view.
const Color kOverlayPanel = Color(0, 0, 0, 0.8);
constexpr double kOverlayRadius = 10;
constexpr double kOverlayFontSize = 16;
constexpr double kOverlaySpinner = 37;
// Also the room kept between the box and the limit below it.
constexpr double kOverlayGap = 8;
constexpr double kOverlayMinMargin = 14;
constexpr double kOverlaySide = 20;

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha()); }

// The rectangle with rounded corners as the current path.
void roundedPath(cairo_t* cr, const Rect& r, double radius)
{
    // The path stays on the cairo context after this wrapper is gone, and the callers fill, stroke
    // or clip it.
    GraphicsContext g(cr);
    g.beginPath();
    g.addRoundedRect(r, radius);
}

// Fills the rounded rectangle with a colour or its pattern image (tiled).
void fillRounded(cairo_t* cr, const Rect& r, double radius, const Color& color)
{
    if (color.isClear()) return;
    GraphicsContext g(cr);
    g.setFillColor(color);
    g.beginPath();
    g.addRoundedRect(r, radius);
    g.fillPath();
}

// A bitmap stretched over the rectangle.
void paintBitmap(cairo_t* cr, const Bitmap& bitmap, const Rect& r)
{
    // A zero scale would put the cairo context into an error state, after which it ignores all
    // further drawing.
    if (r.width() <= 0 || r.height() <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    // Keeps the soft edge made by the smoothing filter inside the rectangle.
    cairo_clip(cr);
    cairo_translate(cr, r.x(), r.y());
    // One bitmap pixel becomes one unit of the source: 200 pixels over 100 points give a factor of
    // 0.5, which at a device scale of 2 is pixel for pixel.
    cairo_scale(cr, r.width() / bitmap.width(), r.height() / bitmap.height());
    cairo_set_source_surface(cr, bitmap.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Where a picture of `size` goes in `b` for the content mode.
Rect contentRect(ContentMode mode, Size size, const Rect& b)
{
    double w = size.width, h = size.height;
    // Without a size there is no ratio to divide by, so the whole rectangle is used.
    if (w <= 0 || h <= 0) return b;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // For a picture of 200 by 100 in a square of 100, fitting takes 0.5 and gives 100 by 50 at
        // y 25; filling takes 1 and gives 200 by 100 at x -50, overhanging both sides.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(b.width() / w, b.height() / h)
                                                       : std::max(b.width() / w, b.height() / h);
        w *= s;
        h *= s;
        break;
    }
    default: break;
    }
    // Centred first; the edge modes then replace one coordinate and the corner modes both. A
    // picture of 20 by 10 at the bottom right of 100 by 50 lands at (80, 40).
    double x = b.x() + (b.width() - w) / 2, y = b.y() + (b.height() - h) / 2;
    if (mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight) y = b.y();
    if (mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight)
        y = b.maxY() - h;
    if (mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft) x = b.x();
    if (mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight)
        x = b.maxX() - w;
    return Rect(x, y, w, h);
}

void paintTextField(GraphicsContext& g, const TextField& f)
{
    const Rect b = f.bounds();
    cairo_t* cr = g.native();
    if (f.borderStyle() == TextBorderStyle::RoundedRect || f.borderStyle() == TextBorderStyle::Line ||
        f.borderStyle() == TextBorderStyle::Bezel) {
        // A stroke is centred on its path, so the half-point inset keeps the one-point line wholly
        // inside the bounds.
        roundedPath(cr, Rect(b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1),
                    f.borderStyle() == TextBorderStyle::RoundedRect ? 5 : 0);
        // paintView() has already painted a background the field has of its own, and white would
        // cover it.
        if (f.borderStyle() == TextBorderStyle::RoundedRect && f.backgroundColor().isClear()) {
            setColor(cr, Color::whiteColor());
            cairo_fill_preserve(cr);
        }
        setColor(cr, f.borderStyle() == TextBorderStyle::RoundedRect ? kControlLine : Color::blackColor());
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    const bool empty = f.text().empty();
    std::string shown = f.text();
    if (!empty && f.isSecureTextEntry()) {
        shown.clear();
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx): an
        // accented letter of two bytes gets one bullet.
        for (size_t i = 0; i < f.text().size(); ++i)
            if ((static_cast<unsigned char>(f.text()[i]) & 0xc0) != 0x80) shown += kSecureBullet;
    }
    const Font& font = f.font();
    // One line, centred vertically: with a height of 30 and a line height of 20 it starts 5 below
    // the top.
    const Rect line(b.x() + kFieldInset, b.y() + (b.height() - font.lineHeight()) / 2, b.width() - 2 * kFieldInset,
                    font.lineHeight());
    g.drawText(empty ? f.placeholder() : shown, line, font, empty ? kPlaceholder : f.textColor(), f.textAlignment());
}

void paintSwitch(cairo_t* cr, const Switch& s)
{
    const Rect b = s.bounds();
    roundedPath(cr, b, b.height() / 2);
    setColor(cr, s.isOn() ? kSwitchOn : Color::whiteColor());
    cairo_fill_preserve(cr);
    setColor(cr, s.isOn() ? kSwitchOn : kControlLine);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The knob sits half the height in from its end and 1.5 short of the edge. In a switch of 51
    // by 31 its radius is 14 and its centre x is 15.5 when off, 35.5 when on.
    const double r = b.height() / 2 - 1.5;
    const double cx = s.isOn() ? b.maxX() - b.height() / 2 : b.x() + b.height() / 2;
    cairo_new_path(cr);
    cairo_arc(cr, cx, b.y() + b.height() / 2, r, 0, 2 * M_PI);
    setColor(cr, Color::whiteColor());
    cairo_fill_preserve(cr);
    setColor(cr, kControlLine);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

void paintSlider(cairo_t* cr, const Slider& s)
{
    const Rect b = s.bounds();
    const double left = b.x() + Slider::kTrackInset, right = b.maxX() - Slider::kTrackInset;
    const double range = s.maximumValue() - s.minimumValue();
    // An empty range puts the knob at the left end rather than dividing by zero. With a track from
    // 10 to 110 and a range of 0 to 10, the value 2.5 lands at 35.
    const double at = left + (range > 0 ? (s.value() - s.minimumValue()) / range : 0) * (right - left);
    const double y = b.y() + b.height() / 2;
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    cairo_move_to(cr, left, y);
    cairo_line_to(cr, at, y);
    setColor(cr, s.tintColor());
    cairo_stroke(cr);
    cairo_move_to(cr, at, y);
    cairo_line_to(cr, right, y);
    setColor(cr, kSliderTrack);
    cairo_stroke(cr);
    // Drawn last to cover the joint of the two halves. The stroke before it emptied the path, so
    // no line runs from the track's end into the circle.
    cairo_arc(cr, at, y, kSliderThumbRadius, 0, 2 * M_PI);
    setColor(cr, Color::whiteColor());
    cairo_fill_preserve(cr);
    setColor(cr, kControlLine);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

void paintSegments(GraphicsContext& g, const SegmentedControl& s)
{
    cairo_t* cr = g.native();
    const Rect b = s.bounds();
    const size_t n = s.numberOfSegments();
    if (n == 0) return;
    const double w = b.width() / static_cast<double>(n);
    const Font font = Font::systemFontOfSize(kSegmentFontSize);
    for (size_t i = 0; i < n; ++i) {
        const Rect seg(b.x() + w * static_cast<double>(i), b.y(), w, b.height());
        // Compared as signed numbers, so a negative index selects no segment.
        const bool selected = static_cast<long>(i) == s.selectedSegmentIndex();
        if (selected) {
            cairo_rectangle(cr, seg.x(), seg.y(), seg.width(), seg.height());
            setColor(cr, s.tintColor());
            cairo_fill(cr);
        }
        g.drawText(s.titleForSegmentAtIndex(i),
                   Rect(seg.x(), seg.y() + (seg.height() - font.lineHeight()) / 2, seg.width(), font.lineHeight()),
                   font, selected ? Color::whiteColor() : s.tintColor(), TextAlignment::Center);
    }
    // The outline comes after the fills so that they don't cover it. It also has to come before
    // the dividers, because roundedPath() starts a new path; one stroke then draws them together.
    roundedPath(cr, Rect(b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1), 4);
    for (size_t i = 1; i < n; ++i) {
        cairo_move_to(cr, b.x() + w * static_cast<double>(i), b.y());
        cairo_line_to(cr, b.x() + w * static_cast<double>(i), b.maxY());
    }
    setColor(cr, s.tintColor());
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void paintPageControl(cairo_t* cr, const PageControl& p)
{
    if (p.numberOfPages() <= 0 || (p.hidesForSinglePage() && p.numberOfPages() == 1)) return;
    const Rect b = p.bounds();
    // The distance between the first and last dots' centres. Three pages span 32, so in a width of
    // 100 the dots are at 34, 50 and 66; a single page has no span and sits in the middle.
    const double span = kPageDotPitch * static_cast<double>(p.numberOfPages() - 1);
    for (long i = 0; i < p.numberOfPages(); ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, b.x() + (b.width() - span) / 2 + kPageDotPitch * static_cast<double>(i),
                  b.y() + b.height() / 2, kPageDot / 2, 0, 2 * M_PI);
        setColor(cr, i == p.currentPage() ? Color::whiteColor() : kPageOther);
        cairo_fill(cr);
    }
}

// The spokes of a spinner of radius r around (cx, cy), fading in turn.
void paintSpokes(cairo_t* cr, double cx, double cy, double r, const Color& c)
{
    cairo_set_line_width(cr, r / 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < kSpinnerSpokes; ++i) {
        const double angle = 2 * M_PI * i / kSpinnerSpokes;
        cairo_new_path(cr);
        cairo_move_to(cr, cx + std::cos(angle) * r / 2, cy + std::sin(angle) * r / 2);
        // The round cap adds half the line width, r / 8, so the spoke's tip ends exactly at r.
        cairo_line_to(cr, cx + std::cos(angle) * (r - r / 8), cy + std::sin(angle) * (r - r / 8));
        // From 0.3 on the first spoke to about 0.94 on the last. The picture is a still one: the
        // spokes don't depend on the time.
        setColor(cr, c.withAlpha(0.3 + 0.7 * i / kSpinnerSpokes));
        cairo_stroke(cr);
    }
}

void paintSpinner(cairo_t* cr, const ActivityIndicatorView& a)
{
    // A stopped spinner that doesn't hide is drawn just like a running one.
    if (!a.isAnimating() && a.hidesWhenStopped()) return;
    const Rect b = a.bounds();
    const Color c = a.style() == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
    paintSpokes(cr, b.x() + b.width() / 2, b.y() + b.height() / 2, std::min(b.width(), b.height()) / 2, c);
}

void paintBar(cairo_t* cr, const NavigationBar& bar)
{
    const Rect b = bar.bounds();
    // The bar tint (a colour or a tiled picture) covers the bar's own
    // background, which every bar has from its making.
    if (!bar.barTintColor().isClear()) fillRounded(cr, b, 0, bar.barTintColor());
    else if (bar.backgroundColor().isClear()) fillRounded(cr, b, 0, kBarBackground);
    // The lowest half point inside the bar: in a bar 44 high it runs from 43.5 to 44.
    cairo_rectangle(cr, b.x(), b.maxY() - 0.5, b.width(), 0.5);
    setColor(cr, kBarHairline);
    cairo_fill(cr);
}

// The overlays' box: a dark rounded panel in the middle of the view (moved
// by `yOffset`), with a spinner above the text unless it shows text only;
// its bottom kept above `bottom` (the keyboard's top while it is up).
void paintOverlayBox(GraphicsContext& g, const Rect& b, const std::string& text, bool spinner, double margin,
                     double yOffset, double bottom)
{
    cairo_t* cr = g.native();
    const Font font = Font::boldSystemFontOfSize(kOverlayFontSize);
    // The text wraps once the box would come nearer than kOverlaySide to the view's sides: a view
    // 320 wide with a margin of 14 leaves 252 for it.
    const double textWidth = std::min(font.widthOfText(text), b.width() - 2 * margin - 2 * kOverlaySide);
    const std::vector<std::string> lines = text.empty() ? std::vector<std::string>{} : font.linesForText(text, textWidth);
    const double spin = spinner ? kOverlaySpinner + (lines.empty() ? 0 : kOverlayGap) : 0;
    const double width = std::max(spinner ? kOverlaySpinner : 0, textWidth) + 2 * margin;
    const double height = spin + font.lineHeight() * static_cast<double>(lines.size()) + 2 * margin;
    Rect box(b.x() + (b.width() - width) / 2, b.y() + (b.height() - height) / 2 + yOffset, width, height);
    // That box of 93 in a view 480 high starts at 193.5 and ends at 286.5. With the keyboard's top
    // at 264 it may reach only 256, so it moves up to 163. When room is short the upper limit
    // wins, and the box stays kOverlaySide below the view's top.
    if (box.maxY() > bottom - kOverlayGap) box.origin.y = std::max(b.y() + kOverlaySide, bottom - kOverlayGap - height);
    roundedPath(cr, box, kOverlayRadius);
    setColor(cr, kOverlayPanel);
    cairo_fill(cr);
    if (spinner)
        paintSpokes(cr, box.x() + box.width() / 2, box.y() + margin + kOverlaySpinner / 2, kOverlaySpinner / 2,
                    Color::whiteColor());
    double y = box.y() + margin + spin;
    for (const std::string& line : lines) {
        g.drawText(line, Rect(box.x() + margin, y, box.width() - 2 * margin, font.lineHeight()), font,
                   Color::whiteColor(), TextAlignment::Center);
        y += font.lineHeight();
    }
}

// What the view's class shows of itself.
void paintContent(GraphicsContext& g, const View& v)
{
    cairo_t* cr = g.native();
    // A tip shown while the keyboard is up is read above it.
    const double bottom =
        Keyboard::isVisible() ? v.convertRectFromView(Keyboard::frame(), nullptr).y() : v.bounds().maxY();
    // The first match ends the chain, so a class derived from another one listed here has to be
    // tested before its base.
    if (auto* hud = dynamic_cast<const ProgressHud*>(&v)) {
        paintOverlayBox(g, v.bounds(), hud->labelText(), hud->mode() != ProgressHudMode::Text,
                        std::max(hud->margin(), kOverlayMinMargin), hud->yOffset(), bottom);
    } else if (auto* activity = dynamic_cast<const ActivityOverlay*>(&v)) {
        // Its spinner is a view of its own in the middle: the text below it.
        if (!activity->labelText().empty())
            paintOverlayBox(g, v.bounds(), activity->labelText(), false, kOverlayMinMargin, kOverlaySpinner + kOverlayGap,
                            bottom);
    } else if (auto* label = dynamic_cast<const Label*>(&v)) {
        // drawTextInRect() is given no context, so g is made the current one while it runs.
        ScopedCurrentContext current(&g);
        const_cast<Label*>(label)->drawTextInRect(label->bounds());
    } else if (auto* imageView = dynamic_cast<const ImageView*>(&v)) {
        if (auto image = imageView->currentImage())
            g.drawImage(*image, contentRect(v.contentMode(), image->size(), v.bounds()));
    } else if (auto* button = dynamic_cast<const Button*>(&v)) {
        if (auto image = button->currentBackgroundImage()) g.drawImage(*image, v.bounds());
    } else if (auto* field = dynamic_cast<const TextField*>(&v)) {
        paintTextField(g, *field);
    } else if (auto* text = dynamic_cast<const TextView*>(&v)) {
        // Measured from the content's origin, not from the bounds' origin, so the text moves as
        // the view scrolls.
        double y = kTextViewTop;
        size_t start = 0;
        const std::string& all = text->text();
        // The equal case gives an empty text, or one ending in a newline, its last empty line. For
        // "a\n" the pieces are "a" and "", then start is 3, past the size of 2, and the loop ends.
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            g.drawText(std::string_view(all).substr(start, end - start),
                       Rect(kTextViewSide, y, v.bounds().width() - 2 * kTextViewSide, text->font().lineHeight()), text->font(),
                       text->textColor());
            y += text->font().lineHeight();
            start = end + 1;
        }
    } else if (auto* s = dynamic_cast<const Switch*>(&v)) {
        paintSwitch(cr, *s);
    } else if (auto* slider = dynamic_cast<const Slider*>(&v)) {
        paintSlider(cr, *slider);
    } else if (auto* segments = dynamic_cast<const SegmentedControl*>(&v)) {
        paintSegments(g, *segments);
    } else if (auto* pages = dynamic_cast<const PageControl*>(&v)) {
        paintPageControl(cr, *pages);
    } else if (auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&v)) {
        paintSpinner(cr, *spinner);
    } else if (auto* bar = dynamic_cast<const NavigationBar*>(&v)) {
        paintBar(cr, *bar);
    }
}

// Plain sublayers of a view's layer: their backgrounds, a camera preview's
// picture.
void paintSublayers(cairo_t* cr, const Layer& layer)
{
    for (const auto& sub : layer.sublayers()) {
        if (sub->isHidden()) continue;
        const Rect f = sub->frame();
        cairo_save(cr);
        cairo_rectangle(cr, f.x(), f.y(), f.width(), f.height());
        // Cuts off a preview picture that overhangs when filling, and everything the nested
        // sublayers paint outside this frame.
        cairo_clip(cr);
        fillRounded(cr, f, 0, sub->backgroundColor());
        if (auto* preview = dynamic_cast<const CaptureVideoPreviewLayer*>(sub.get())) {
            if (auto picture = preview->session() ? preview->session()->lastPicture() : nullptr) {
                // A gravity that is neither of the two tested is shown as aspect fit.
                const std::string& gravity = preview->videoGravity();
                const ContentMode mode = gravity == AVLayerVideoGravityResizeAspectFill ? ContentMode::ScaleAspectFill
                                         : gravity == AVLayerVideoGravityResize ? ContentMode::ScaleToFill
                                                                                : ContentMode::ScaleAspectFit;
                paintBitmap(cr, *picture->uprightBitmap(), contentRect(mode, picture->size(), f));
            }
        }
        // Only now, since the painting above used the parent's coordinates while nested frames
        // count from this layer's corner.
        cairo_translate(cr, f.x(), f.y());
        paintSublayers(cr, *sub);
        cairo_restore(cr);
    }
}

void paintView(cairo_t* cr, const View& v)
{
    // Returning here leaves out the whole subtree, whatever the subviews' own alpha.
    if (v.isHidden() || v.alpha() < kInvisibleAlpha) return;
    cairo_save(cr);
    const Rect b = v.bounds();
    // Cairo applies the last of these moves first: the bounds' centre goes to the origin, the
    // transform turns or scales around it, and the result goes to the view's centre. With the
    // centre at (60, 40) and bounds of 100 by 50 from zero, the point (0, 0) lands at (10, 15);
    // with the bounds' origin at (0, 30), the point (0, 30) lands there instead, which is how
    // scrolling shows.
    cairo_translate(cr, v.center().x, v.center().y);
    if (!v.transform().isIdentity()) {
        const AffineTransform& t = v.transform();
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -(b.x() + b.width() / 2), -(b.y() + b.height() / 2));
    const bool group = v.alpha() < 1;
    // The view and its subviews are painted opaque into a group and faded once at the end. Fading
    // each on its own would let the view show through its children.
    if (group) cairo_push_group(cr);

    const Layer& layer = v.layer();
    const double radius = layer.cornerRadius();
    fillRounded(cr, b, radius, v.backgroundColor());
    // Holds the rounded clip and the pen settings of the content painting, so that neither reaches
    // the subviews.
    cairo_save(cr);
    if (radius > 0 && v.clipsToBounds()) {
        roundedPath(cr, b, radius);
        cairo_clip(cr);
    }
    // From here on each step covers the one before: layer contents, the drawable's last frame,
    // sublayers, the class's content, then the view's own drawing.
    if (const auto& contents = layer.contents())
        if (auto bitmap = contents->uprightBitmap()) paintBitmap(cr, *bitmap, b);
    if (auto* drawable = dynamic_cast<const EAGLLayer*>(&layer))
        if (auto frame = drawable->lastFrame()) paintBitmap(cr, *frame, b);
    paintSublayers(cr, layer);
    {
        GraphicsContext g(cr);
        paintContent(g, v);
    }
    if (auto drawing = v.drawing()) paintBitmap(cr, *drawing, b);
    cairo_restore(cr);

    // The subviews get a clip of their own, which also applies with square corners.
    cairo_save(cr);
    if (v.clipsToBounds()) {
        roundedPath(cr, b, radius);
        cairo_clip(cr);
    }
    // In list order, so a later subview covers an earlier one.
    for (const auto& sub : v.subviews()) paintView(cr, *sub);
    cairo_restore(cr);

    // After the subviews and outside their clip, so the border lies over them. For a width of 2
    // and a radius of 10 the path is inset by 1 with a radius of 9, which puts the line's outer
    // edge on the bounds.
    if (layer.borderWidth() > 0) {
        const double w = layer.borderWidth();
        roundedPath(cr, Rect(b.x() + w / 2, b.y() + w / 2, b.width() - w, b.height() - w), std::max(0.0, radius - w / 2));
        setColor(cr, layer.borderColor());
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }
    if (group) {
        // Must come before the restore below, because a group has to be closed at the save level
        // where it was opened.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, v.alpha());
    }
    cairo_restore(cr);
}

std::shared_ptr<Bitmap> canvas(Size points, double scale, cairo_t** cr)
{
    // 375 by 667 points at scale 2 make 750 by 1334 pixels. The caller owns the context put into
    // cr and has to destroy it.
    auto bitmap = std::make_shared<Bitmap>(static_cast<int>(std::lround(points.width * scale)),
                                           static_cast<int>(std::lround(points.height * scale)));
    *cr = cairo_create(bitmap->surface());
    cairo_scale(*cr, scale, scale);
    return bitmap;
}

}  // namespace

std::shared_ptr<Bitmap> screenPicture()
{
    // Done before any painting, so that the frames and drawings read below are current.
    layoutAndDisplayWindows();
    const Rect screen = Screen::bounds();
    cairo_t* cr = nullptr;
    auto bitmap = canvas(screen.size, Screen::scale(), &cr);
    // Shows wherever no window paints.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (const auto& w : Window::allWindows()) paintView(cr, *w);
    // After the windows, so that it covers them; it is a plain rectangle without keys.
    if (Keyboard::isVisible()) {
        const Rect k = Keyboard::frame();
        cairo_rectangle(cr, k.x(), k.y(), k.width(), k.height());
        setColor(cr, kKeyboard);
        cairo_fill(cr);
    }
    // The context is finished before the bitmap is marked as changed and handed out.
    cairo_destroy(cr);
    bitmap->markDirty();
    return bitmap;
}

std::shared_ptr<Bitmap> viewPicture(const View& view)
{
    // No layout is run and no background laid here: the view is painted as it stands, and a hidden
    // one adds nothing. The shift below cancels the one paintView() makes to the view's centre,
    // but the view's transform still applies, so a turned view can reach past the canvas.
    cairo_t* cr = nullptr;
    auto bitmap = canvas(view.bounds().size, Screen::scale(), &cr);
    // The view's own coordinates, whatever its place.
    cairo_translate(cr, -view.center().x + view.bounds().width() / 2, -view.center().y + view.bounds().height() / 2);
    paintView(cr, view);
    cairo_destroy(cr);
    bitmap->markDirty();
    return bitmap;
}

bool writeScreenPicture(const std::string& path)
{
    auto picture = screenPicture();
    // The extension picks PNG or JPEG, the latter at the default quality; another extension gives
    // false, after the picture has been painted.
    return picture && writeBitmapFile(*picture, path);
}

}  // namespace talvo::platform::media

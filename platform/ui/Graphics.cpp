/*
 * Turns drawing calls into Cairo calls on one context, which may be opened on first use. Fill
 * colour, stroke colour and alpha are kept here and become a Cairo source just before a fill or
 * stroke; the transform, clip, line settings and current path live in the Cairo context, so saving
 * and restoring must move both halves together. Path objects record their elements and replay them
 * into a context to draw, hit-test or measure. They draw into the thread's current context, which
 * an image context sets to its own bitmap for as long as it lives.
 */
#include "platform/ui/Graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/Device.h"
#include "platform/ui/UiInternal.h"

namespace talvo::platform::ui {

namespace {

// Not owned, and separate for each thread, so drawing on one thread does not change where another
// draws. Null while no scope has set a context.
thread_local GraphicsContext* t_current = nullptr;

// Adds four quarter circles; Cairo joins the end of one arc to the start of the next with a
// straight line, which makes the sides. The radius is cut to half the shorter side so that
// opposite corners cannot overlap: a 100 by 20 rectangle with radius 30 gets radius 10, and its
// short ends become half circles.
void roundedRectPath(cairo_t* cr, const Rect& r, double radius)
{
    double rad = std::min(radius, std::min(r.width(), r.height()) / 2);
    if (rad <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // Starts afresh, as cairo_arc would otherwise draw a line from the path's current point to the
    // first corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Adds a unit circle under a transform that stretches it to the rectangle. Path points are
// transformed as they are added, so the transform can be restored at once while the oval stays in
// the path, and a later stroke keeps an even line width.
void ovalPath(cairo_t* cr, const Rect& r)
{
    // A scale of zero cannot be inverted and would put the Cairo context into an error state that
    // stops all later drawing.
    if (r.width() <= 0 || r.height() <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, r.midX(), r.midY());
    cairo_scale(cr, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Paints the part `src` (pixels) of the bitmap into `dst` (points).
void paintPart(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh, const Rect& dst,
               double alpha)
{
    // Empty parts are skipped, which lets drawImage pass caps of zero size, and it also keeps the
    // divisions and the scale below valid.
    if (sw <= 0 || sh <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / sw, dst.height() / sh);
    // The offset brings source pixel (sx, sy) to the corner of `dst`, and the clip hides the rest
    // of the bitmap. With a 20 pixel part on 10 points the scale is 0.5, so the part fills the
    // clip exactly.
    cairo_set_source_surface(cr, surface, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Samples beyond the bitmap's edge repeat the edge pixels; otherwise smoothing would blend the
    // border with transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

GraphicsContext::GraphicsContext(cairo_t* cr) : m_cr(cr) {}

GraphicsContext::GraphicsContext(std::function<cairo_t*()> open) : m_cr(nullptr), m_open(std::move(open)) {}

// Opens the context on the first use and drops the opener, so it runs at most once even when it
// answers null. This is why the members are mutable and why the methods here go through cr() and
// not m_cr.
cairo_t* GraphicsContext::cr() const
{
    if (m_cr == nullptr && m_open) {
        m_cr = m_open();
        m_open = nullptr;
    }
    return m_cr;
}

// Saves both halves of the state. Cairo does not count the current path as part of it, so a path
// under construction survives a save and restore.
void GraphicsContext::saveGState()
{
    cairo_save(cr());
    m_saved.push_back(m_state);
}

void GraphicsContext::restoreGState()
{
    // Needs a matching save: Cairo goes into an error state on a restore without one, and the
    // check below guards just the colours and alpha.
    cairo_restore(cr());
    if (!m_saved.empty()) {
        m_state = m_saved.back();
        m_saved.pop_back();
    }
}

// Colours are just remembered, so setting one does not open a context that waits for its first
// use.
void GraphicsContext::setFillColor(const Color& color) { m_state.fill = color; }
void GraphicsContext::setStrokeColor(const Color& color) { m_state.stroke = color; }
void GraphicsContext::setLineWidth(double width) { cairo_set_line_width(cr(), width); }

void GraphicsContext::setLineCap(LineCap cap)
{
    cairo_set_line_cap(cr(), cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    cairo_set_line_join(cr(), join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

// Values outside 0 to 1 are clamped. It multiplies the alpha of plain colours in applyColor;
// drawImage takes its own alpha instead.
void GraphicsContext::setAlpha(double alpha) { m_state.alpha = std::clamp(alpha, 0.0, 1.0); }

void GraphicsContext::translate(double dx, double dy) { cairo_translate(cr(), dx, dy); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(cr(), sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(cr(), radians); }

// The new transform comes before the existing one: a point goes through `t` first and then through
// what was already set.
void GraphicsContext::concat(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr(), &m);
}

// Clipping uses up the current path, including anything added to it before this call, and can only
// shrink the clip. Widening it again takes restoreGState.
void GraphicsContext::clipToRect(const Rect& r)
{
    cairo_rectangle(cr(), r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr());
}

void GraphicsContext::beginPath() { cairo_new_path(cr()); }
void GraphicsContext::moveTo(double x, double y) { cairo_move_to(cr(), x, y); }
void GraphicsContext::addLineTo(double x, double y) { cairo_line_to(cr(), x, y); }

void GraphicsContext::addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y)
{
    cairo_curve_to(cr(), cp1x, cp1y, cp2x, cp2y, x, y);
}

void GraphicsContext::addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise)
{
    // With y downwards, increasing angles turn clockwise on the screen.
    if (clockwise)
        cairo_arc(cr(), cx, cy, radius, startAngle, endAngle);
    else
        cairo_arc_negative(cr(), cx, cy, radius, startAngle, endAngle);
}

void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(cr(), r.x(), r.y(), r.width(), r.height()); }
void GraphicsContext::addEllipseInRect(const Rect& r) { ovalPath(cr(), r); }
void GraphicsContext::addRoundedRect(const Rect& r, double radius) { roundedRectPath(cr(), r, radius); }
void GraphicsContext::closePath() { cairo_close_path(cr()); }

// Makes the colour the Cairo source. An image colour becomes a repeating pattern, to which the
// context's alpha is not applied.
void GraphicsContext::applyColor(const Color& c)
{
    if (const auto& image = c.patternImage()) {
        auto bitmap = image->uprightBitmap();
        if (bitmap) {
            cairo_pattern_t* p = cairo_pattern_create_for_surface(bitmap->surface());
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t m;
            // A pattern matrix maps from user space to the pattern, the reverse of a drawing
            // transform. At image scale 2 one point steps over two pixels, so a 40 pixel tile
            // covers 20 points.
            cairo_matrix_init_scale(&m, image->scale(), image->scale());
            cairo_pattern_set_matrix(p, &m);
            cairo_set_source(cr(), p);
            // Drops the reference made here; the context holds its own.
            cairo_pattern_destroy(p);
            return;
        }
        // An image without a bitmap paints nothing, instead of leaving the previous source in use.
        cairo_set_source_rgba(cr(), 0, 0, 0, 0);
        return;
    }
    cairo_set_source_rgba(cr(), c.red(), c.green(), c.blue(), c.alpha() * m_state.alpha);
}

void GraphicsContext::fillPath()
{
    applyColor(m_state.fill);
    cairo_set_fill_rule(cr(), CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr());
}

void GraphicsContext::eoFillPath()
{
    applyColor(m_state.fill);
    cairo_set_fill_rule(cr(), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr());
    // Back to the default rule, since clearRect fills without setting one.
    cairo_set_fill_rule(cr(), CAIRO_FILL_RULE_WINDING);
}

void GraphicsContext::strokePath()
{
    applyColor(m_state.stroke);
    cairo_stroke(cr());
}

void GraphicsContext::drawPath(PathDrawingMode mode)
{
    bool evenOdd = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    bool fill = mode != PathDrawingMode::Stroke;
    bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                  mode == PathDrawingMode::EOFillStroke;
    cairo_set_fill_rule(cr(), evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    if (fill) {
        applyColor(m_state.fill);
        // A plain fill would use up the path and leave nothing to stroke. The stroke comes second
        // so that the inner half of the line lies over the fill.
        if (stroke)
            cairo_fill_preserve(cr());
        else
            cairo_fill(cr());
    }
    if (stroke) {
        applyColor(m_state.stroke);
        cairo_stroke(cr());
    }
    cairo_set_fill_rule(cr(), CAIRO_FILL_RULE_WINDING);
}

// Drops a path under construction; strokeRect, clearRect and fillEllipseInRect do the same.
void GraphicsContext::fillRect(const Rect& r)
{
    cairo_new_path(cr());
    addRect(r);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& r)
{
    cairo_new_path(cr());
    addRect(r);
    strokePath();
}

void GraphicsContext::strokeRectWithWidth(const Rect& r, double width)
{
    // Restores the line width alone, so the saved colours need no entry of their own.
    cairo_save(cr());
    cairo_set_line_width(cr(), width);
    strokeRect(r);
    cairo_restore(cr());
}

void GraphicsContext::clearRect(const Rect& r)
{
    cairo_save(cr());
    // This operator erases whatever the source colour is, and must not outlast the call.
    cairo_set_operator(cr(), CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr());
    addRect(r);
    cairo_fill(cr());
    cairo_restore(cr());
}

void GraphicsContext::fillEllipseInRect(const Rect& r)
{
    cairo_new_path(cr());
    addEllipseInRect(r);
    fillPath();
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha)
{
    auto bitmap = image.uprightBitmap();
    if (!bitmap) return;
    double s = image.scale();
    double pw = bitmap->width(), ph = bitmap->height();
    if (!image.isResizable()) {
        paintPart(cr(), bitmap->surface(), 0, 0, pw, ph, r, alpha);
        return;
    }
    // Nine parts: the caps keep their size, the middle stretches.
    const EdgeInsets& c = image.capInsets();
    // Cuts in bitmap pixels, then below in points. A 40 pixel wide image at scale 2 with side caps
    // of 5 is cut at 0, 10, 30 and 40; drawn 100 points wide from 0 it lands at 0, 5, 95 and 100,
    // so the middle 20 pixels stretch over 90 points. When the caps exceed the rectangle the
    // middle gets a negative size and is skipped.
    double xs[4] = {0, c.left * s, pw - c.right * s, pw};
    double ys[4] = {0, c.top * s, ph - c.bottom * s, ph};
    double xd[4] = {r.x(), r.x() + c.left, r.maxX() - c.right, r.maxX()};
    double yd[4] = {r.y(), r.y() + c.top, r.maxY() - c.bottom, r.maxY()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            paintPart(cr(), bitmap->surface(), xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row],
                      Rect(xd[col], yd[row], xd[col + 1] - xd[col], yd[row + 1] - yd[row]), alpha);
}

void GraphicsContext::drawText(std::string_view text, const Rect& r, const Font& font, const Color& color,
                               TextAlignment alignment)
{
    if (text.empty()) return;
    cairo_scaled_font_t* sf = detail::scaledFont(font);
    if (!sf) return;
    double w = font.widthOfText(text);
    double x = r.x();
    // Text 40 wide centred in 100 starts 30 in. Text wider than the rectangle is not cut: centred
    // it sticks out on both sides, right-aligned on the left.
    if (alignment == TextAlignment::Center) x = r.x() + (r.width() - w) / 2;
    if (alignment == TextAlignment::Right) x = r.maxX() - w;
    // Cairo needs a terminating zero, which a string view does not promise.
    std::string s(text);
    cairo_save(cr());
    cairo_set_scaled_font(cr(), sf);
    cairo_set_source_rgba(cr(), color.red(), color.green(), color.blue(), color.alpha());
    // Cairo places text by its baseline, so the ascender is added to the top.
    cairo_move_to(cr(), x, r.y() + font.ascender());
    cairo_show_text(cr(), s.c_str());
    cairo_restore(cr());
}

GraphicsContext* currentContext() { return t_current; }

// Scopes nest by remembering the context they replace, so they must end in the reverse order of
// their creation.
ScopedCurrentContext::ScopedCurrentContext(GraphicsContext* context) : m_previous(t_current) { t_current = context; }
ScopedCurrentContext::~ScopedCurrentContext() { t_current = m_previous; }

ImageContext::ImageContext(Size size, bool opaque, double scale)
    : m_scale(scale > 0 ? scale : foundation::Device::screenScale())
{
    // Rounded up so that a part of a pixel still has room: 10.2 points at scale 2 give 21 pixels.
    // An empty size gives one pixel, so there is always a bitmap to draw into.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * m_scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * m_scale)));
    m_bitmap = std::make_shared<Bitmap>(w, h);
    m_cr = cairo_create(m_bitmap->surface());
    if (opaque) {
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_paint(m_cr);
    }
    cairo_scale(m_cr, m_scale, m_scale);
    m_context = std::make_unique<GraphicsContext>(m_cr);
    m_current = std::make_unique<ScopedCurrentContext>(m_context.get());
}

// The order matters: the previous context becomes current again before the one it replaced is
// freed, and that one goes before the Cairo context it draws through.
ImageContext::~ImageContext()
{
    m_current.reset();
    m_context.reset();
    cairo_destroy(m_cr);
}

// Answers a copy, so drawing that continues afterwards does not change an image already taken.
std::shared_ptr<Image> ImageContext::image() const
{
    cairo_surface_flush(m_bitmap->surface());
    auto copy = std::make_shared<Bitmap>(m_bitmap->width(), m_bitmap->height());
    cairo_t* cr = cairo_create(copy->surface());
    cairo_set_source_surface(cr, m_bitmap->surface(), 0, 0);
    // Replaces the pixels of the copy, alpha included, instead of blending onto them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return Image::withBitmap(std::move(copy), m_scale);
}

// The meaning of the six numbers depends on the operation, and addTo must read them in the order
// stored here.
BezierPath BezierPath::bezierPathWithRect(const Rect& r)
{
    BezierPath p;
    p.m_elements.push_back({Op::Rect, {r.x(), r.y(), r.width(), r.height(), 0, 0}});
    return p;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const Rect& r)
{
    BezierPath p;
    p.m_elements.push_back({Op::Oval, {r.x(), r.y(), r.width(), r.height(), 0, 0}});
    return p;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const Rect& r, double cornerRadius)
{
    BezierPath p;
    p.m_elements.push_back({Op::Rounded, {r.x(), r.y(), r.width(), r.height(), cornerRadius, 0}});
    return p;
}

void BezierPath::moveToPoint(Point p) { m_elements.push_back({Op::Move, {p.x, p.y, 0, 0, 0, 0}}); }
void BezierPath::addLineToPoint(Point p) { m_elements.push_back({Op::Line, {p.x, p.y, 0, 0, 0, 0}}); }

// The end point comes first in the arguments but last in the element, which follows Cairo's order.
void BezierPath::addCurveToPoint(Point end, Point cp1, Point cp2)
{
    m_elements.push_back({Op::Curve, {cp1.x, cp1.y, cp2.x, cp2.y, end.x, end.y}});
}

void BezierPath::addArcWithCenter(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    m_elements.push_back({clockwise ? Op::Arc : Op::ArcNegative, {center.x, center.y, radius, startAngle, endAngle, 0}});
}

void BezierPath::closePath() { m_elements.push_back({Op::Close, {0, 0, 0, 0, 0, 0}}); }

// Appends without clearing, so callers that want this path alone begin a new one first. The points
// go through the transform in force now, not the one at the time of recording.
void BezierPath::addTo(GraphicsContext& context) const
{
    cairo_t* cr = context.native();
    for (const auto& e : m_elements) {
        const double* v = e.v;
        switch (e.op) {
        case Op::Move: cairo_move_to(cr, v[0], v[1]); break;
        case Op::Line: cairo_line_to(cr, v[0], v[1]); break;
        case Op::Curve: cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]); break;
        case Op::Arc: cairo_arc(cr, v[0], v[1], v[2], v[3], v[4]); break;
        case Op::ArcNegative: cairo_arc_negative(cr, v[0], v[1], v[2], v[3], v[4]); break;
        case Op::Close: cairo_close_path(cr); break;
        case Op::Rect: cairo_rectangle(cr, v[0], v[1], v[2], v[3]); break;
        case Op::Oval: ovalPath(cr, Rect(v[0], v[1], v[2], v[3])); break;
        case Op::Rounded: roundedRectPath(cr, Rect(v[0], v[1], v[2], v[3]), v[4]); break;
        }
    }
}

void BezierPath::fill() const
{
    GraphicsContext* c = currentContext();
    if (!c) return;
    c->beginPath();
    addTo(*c);
    c->fillPath();
}

void BezierPath::stroke() const
{
    GraphicsContext* c = currentContext();
    if (!c) return;
    // Keeps this path's line width from staying behind in the context.
    cairo_save(c->native());
    c->setLineWidth(m_lineWidth);
    c->beginPath();
    addTo(*c);
    c->strokePath();
    cairo_restore(c->native());
}

// Cairo's fill test is pure geometry and ignores the size of the surface, so one pixel is enough.
// The fresh context has no transform, so `p` is in the path's own coordinates, and the winding
// rule applies.
bool BezierPath::containsPoint(Point p) const
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    GraphicsContext c(cr);
    addTo(c);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return inside;
}

// Measures the geometry without the line width; an empty path gives a rectangle of zeros.
Rect BezierPath::bounds() const
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    GraphicsContext c(cr);
    addTo(c);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace talvo::platform::ui

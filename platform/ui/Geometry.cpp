/*
 * Rectangle and affine transform arithmetic, plus the short number text used to describe points
 * and rectangles. Transforms treat points as row vectors, so concat applies the left operand
 * first.
 */
#include "platform/ui/Geometry.h"

#include <cstdio>

namespace talvo::platform::ui {

Rect Rect::intersection(const Rect& o) const
{
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that merely share an edge have no intersection.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& o) const
{
    // An empty rectangle adds nothing, so its origin does not stretch the union.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::rotation(double radians)
{
    double c = std::cos(radians), s = std::sin(radians);
    // Rounding noise of right angles would show in frames.
    auto clean = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    return {clean(c), clean(s), clean(-s), clean(c), 0, 0};
}

// Order matters: a move by 10 followed by a scale of 2 gives tx 20, while the scale followed by
// the move gives 10.
AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    // A transform that flattens the plane has no inverse and is returned unchanged.
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// Gives the upright box around the four moved corners. A quarter turn takes a 10x20 rectangle at
// the origin to x -20, y 0, size 20x10.
Rect AffineTransform::applyToRect(const Rect& r) const
{
    Point p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                  apply({r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string formatNumber(double v)
{
    // Keeps tiny negative values from printing as "-0".
    if (std::fabs(v) < 0.005) v = 0;
    char buf[64];
    // Near-whole values lose their decimals, so 2.996 gives "3"; 12.5 takes the other branch,
    // where "12.50" is trimmed to "12.5".
    if (std::fabs(v - std::round(v)) < 0.005) {
        std::snprintf(buf, sizeof buf, "%.0f", std::round(v));
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", v);
        std::string s = buf;
        while (s.back() == '0') s.pop_back();
        return s;
    }
    return buf;
}

std::string describe(const Rect& r)
{
    return "(" + formatNumber(r.x()) + "," + formatNumber(r.y()) + " " + formatNumber(r.width()) + "x" +
           formatNumber(r.height()) + ")";
}

std::string describe(Point p) { return "(" + formatNumber(p.x) + "," + formatNumber(p.y) + ")"; }

}  // namespace talvo::platform::ui

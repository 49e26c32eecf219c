// Plane geometry in points: points, sizes, rectangles, edge insets, affine
// transforms, text ranges and table index paths.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/foundation/Device.h"

namespace talvo::platform::ui {

using Size = foundation::Size;

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // The edges belong to the rectangle at the top and left only.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const
    {
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    Rect intersection(const Rect& o) const;
    Rect unionWith(const Rect& o) const;
    Rect insetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy}; }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Insets of the four edges (positive values move an edge inwards).
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
    Rect inset(const Rect& r) const
    {
        return {r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom};
    }
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform rotation(double radians);
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    bool isIdentity() const { return *this == AffineTransform{}; }
    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const;
    AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    Rect applyToRect(const Rect& r) const;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// A range of characters (UTF-8 bytes in this layer).
struct Range {
    size_t location = 0;
    size_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// A row of a table section, or an item of a picker column.
struct IndexPath {
    long section = 0;
    long row = 0;
    static IndexPath forRow(long row, long section) { return {section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// A short text of numbers for dumps: integers without a fraction, otherwise
// at most two decimals with trailing zeros dropped.
std::string formatNumber(double v);
std::string describe(const Rect& r);
std::string describe(Point p);

}  // namespace talvo::platform::ui

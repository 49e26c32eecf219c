// Two-dimensional drawing on a Cairo context: what a view's drawRect draws
// with (paths, stroke and fill colours, rectangles, rounded rectangles,
// arcs, images in rectangles, text), bitmap image contexts, and Bezier
// paths. Coordinates are points with y growing downwards; the context maps
// them onto pixels at the screen's scale.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

typedef struct _cairo cairo_t;

namespace talvo::platform::ui {

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };
enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };

class GraphicsContext {
public:
    // Draws through the Cairo context (not owned).
    explicit GraphicsContext(cairo_t* cr);
    // Draws through the Cairo context `open` answers (not owned), asked for
    // on the first call that draws: a drawing that draws nothing costs no
    // pixels.
    explicit GraphicsContext(std::function<cairo_t*()> open);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void saveGState();
    void restoreGState();
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setAlpha(double alpha);

    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    void clipToRect(const Rect& r);

    // The current path.
    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    // Angles in radians; clockwise on the screen when `clockwise`.
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void closePath();
    // Each of these uses up the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void strokeRectWithWidth(const Rect& r, double width);
    // Makes the rectangle transparent.
    void clearRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);

    // The image stretched to the rectangle (resizable images keep their caps).
    void drawImage(const Image& image, const Rect& r, double alpha = 1);
    // One line of text with its top at the rectangle's top, aligned in it.
    void drawText(std::string_view text, const Rect& r, const Font& font, const Color& color,
                  TextAlignment alignment = TextAlignment::Left);

    cairo_t* native() const { return cr(); }

private:
    void applyColor(const Color& c);
    cairo_t* cr() const;
    mutable cairo_t* m_cr;
    mutable std::function<cairo_t*()> m_open;
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double alpha = 1;
    };
    State m_state;
    std::vector<State> m_saved;
};

// The context of the drawing in progress on this thread (a view's drawRect
// or an image context), or nullptr.
GraphicsContext* currentContext();

// Makes a context current for the calling thread for its life (the layer's
// drawing code uses it around drawRect).
class ScopedCurrentContext {
public:
    explicit ScopedCurrentContext(GraphicsContext* context);
    ~ScopedCurrentContext();
    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

private:
    GraphicsContext* m_previous;
};

// A bitmap context made current while it lives: draw into it, then take an
// image of it. A scale of 0 means the screen's scale.
class ImageContext {
public:
    ImageContext(Size size, bool opaque, double scale);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    GraphicsContext& context() { return *m_context; }
    std::shared_ptr<Image> image() const;
    const std::shared_ptr<Bitmap>& bitmap() const { return m_bitmap; }

private:
    std::shared_ptr<Bitmap> m_bitmap;
    double m_scale;
    cairo_t* m_cr;
    std::unique_ptr<GraphicsContext> m_context;
    std::unique_ptr<ScopedCurrentContext> m_current;
};

// A path object drawn into the current context.
class BezierPath {
public:
    static BezierPath bezierPath() { return {}; }
    static BezierPath bezierPathWithRect(const Rect& r);
    static BezierPath bezierPathWithOvalInRect(const Rect& r);
    static BezierPath bezierPathWithRoundedRect(const Rect& r, double cornerRadius);

    void moveToPoint(Point p);
    void addLineToPoint(Point p);
    void addCurveToPoint(Point end, Point cp1, Point cp2);
    void addArcWithCenter(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath();
    void setLineWidth(double width) { m_lineWidth = width; }
    double lineWidth() const { return m_lineWidth; }

    // Into the current context with its fill or stroke colour.
    void fill() const;
    void stroke() const;
    // Adds the path to the context's current path.
    void addTo(GraphicsContext& context) const;
    bool containsPoint(Point p) const;
    Rect bounds() const;

private:
    enum class Op { Move, Line, Curve, Arc, ArcNegative, Close, Rect, Oval, Rounded };
    struct Element {
        Op op;
        double v[6];
    };
    std::vector<Element> m_elements;
    double m_lineWidth = 1;
};

}  // namespace talvo::platform::ui

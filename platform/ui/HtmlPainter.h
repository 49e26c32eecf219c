// Lays out and draws an HTML document for the web view: the document is
// parsed and laid out by litehtml, and this painter gives it the layer's
// fonts (the pinned family, bold and sizes), its pictures (files beside the
// document) and its drawing (backgrounds, borders, text, list markers) on
// the current Cairo context.
#pragma once
#ifndef TALVO_INSIDE_platform_ui
#error "platform_ui keeps this header to itself: include a door of platform/ui"
#endif

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {

class GraphicsContext;

class HtmlPainter {
public:
    // `baseUrl` resolves the pictures' and links' addresses.
    HtmlPainter(const std::string& html, const std::string& baseUrl);
    ~HtmlPainter();
    HtmlPainter(const HtmlPainter&) = delete;
    HtmlPainter& operator=(const HtmlPainter&) = delete;

    // Lays the document out for the width (again only when it changed);
    // answers the height it takes.
    double layout(double width);
    // Draws the laid-out document with its top left corner at the origin.
    void draw(GraphicsContext& context, const Rect& clip);
    // The address of the link at the point (resolved against the base), or
    // empty when the point is on no link.
    std::string linkAt(Point p);

    class Container;

private:
    std::unique_ptr<Container> m_container;
};

}  // namespace talvo::platform::ui

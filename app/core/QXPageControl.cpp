/*
 * Draws the page dots as image views that are thrown away and rebuilt together, after an image is
 * set, when a touch ends, or on request. The size setters don't trigger a rebuild.
 */
#include "app/core/QXPageControl.h"

#include "platform/ui/Control.h"

namespace talvo::app {

namespace ui = platform::ui;

void QXPageControl::setImagePageStateNormal(std::shared_ptr<const ui::Image> image)
{
    m_normal = std::move(image);
    updateDots();
}

void QXPageControl::setImagePageStateHightlighted(std::shared_ptr<const ui::Image> image)
{
    m_highlighted = std::move(image);
    updateDots();
}

ui::Point QXPageControl::getCenterPoint(long index) const
{
    const double W = bounds().size.width, H = bounds().size.height;
    const double n = static_cast<double>(numberOfPages());
    // Centres the row on the view: width 100, three dots of 10 and space 5 give x 35, 50 and 65.
    return ui::Point{W / 2 + (m_dotWidth + m_space) * (static_cast<double>(index) - (n - 1) / 2), H / 2};
}

void QXPageControl::updateDots()
{
    auto views = subviews();
    for (const auto& v : views) v->removeFromSuperview();
    if (!m_normal && !m_highlighted) return;
    const long n = numberOfPages();
    for (long i = 0; i < n; ++i) {
        const bool current = i == currentPage();
        auto dot = std::make_shared<ui::ImageView>(ui::Rect(0, 0, m_dotWidth, m_dotHeightHighlighted));
        dot->setImage(current ? m_highlighted : m_normal);
        ui::Point c = getCenterPoint(i);
        // With heights 10 and 6 the current dot rises by 2.
        if (current) c.y -= (m_dotHeightHighlighted - m_dotHeightNormal) / 2;
        dot->setCenter(c);
        addSubview(dot);
    }
}

void QXPageControl::endTrackingWithTouch(const ui::Touch& touch, ui::Event* event)
{
    // The base class goes first, so the rebuild reads the page it settled on.
    ui::PageControl::endTrackingWithTouch(touch, event);
    updateDots();
}

}  // namespace talvo::app

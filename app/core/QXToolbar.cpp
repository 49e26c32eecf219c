/*
 * Holds a row or column of buttons and keeps their selection exclusive. AddItem hooks each
 * button's tap to ButtonClicked and lays out the whole bar again, as each new button narrows the
 * slots.
 */
#include "app/core/QXToolbar.h"

#include <cmath>

namespace talvo::app {

namespace ui = platform::ui;

QXToolbar::QXToolbar(const ui::Rect& frame) : ui::View(frame)
{
    m_items.reserve(4);
    setBackgroundColor(ui::Color::lightGrayColor());
}

std::shared_ptr<QXToolbar> QXToolbar::initWithFrame(const ui::Rect& frame)
{
    return std::make_shared<QXToolbar>(frame);
}

void QXToolbar::AddItem(const std::shared_ptr<ui::Button>& button)
{
    if (!button) return;
    // self() needs the bar to be owned by a shared pointer already, so buttons are added after
    // construction.
    std::weak_ptr<ui::View> weak = self<ui::View>();
    button->addTarget(
        [weak](ui::Control& sender) {
            auto bar = std::static_pointer_cast<QXToolbar>(weak.lock());
            if (auto* tapped = dynamic_cast<ui::Button*>(&sender); bar && tapped) bar->ButtonClicked(*tapped);
        },
        ui::kControlEventTouchUpInside);
    m_items.push_back(button);
    addSubview(button);
    LayoutItems();
}

void QXToolbar::LayoutItems()
{
    if (m_items.empty()) return;
    const double n = static_cast<double>(m_items.size());
    const ui::Size size = frame().size;
    // Any orientation but 1 is horizontal. Three buttons on a width of 320 get slots of 106 and
    // centres at 53, 159 and 265; each button's bottom edge rests on the bar's bottom. The
    // vertical case aligns right edges instead.
    if (m_orientation != 1) {
        const double slot = std::trunc(size.width / n);
        for (size_t i = 0; i < m_items.size(); ++i) {
            double h = m_items[i]->frame().size.height;
            m_items[i]->setCenter(
                ui::Point{std::trunc(slot / 2) + static_cast<double>(i) * slot, std::trunc(size.height) - h / 2});
        }
    } else {
        const double slot = std::trunc(size.height / n);
        for (size_t i = 0; i < m_items.size(); ++i) {
            double w = m_items[i]->frame().size.width;
            m_items[i]->setCenter(
                ui::Point{std::trunc(size.width) - w / 2, std::trunc(slot / 2) + static_cast<double>(i) * slot});
        }
    }
}

void QXToolbar::ButtonClicked(ui::Button& button)
{
    // Leaving before the loop keeps the present selection.
    if (button.tag() == 100) return;
    for (const auto& item : m_items) item->setSelected(false);
    button.setSelected(true);
}

// A tag that no button carries clears the selection.
void QXToolbar::SelectItem(int tag)
{
    for (const auto& item : m_items) item->setSelected(item->tag() == tag);
}

}  // namespace talvo::app

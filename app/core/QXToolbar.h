// A tab tool bar: buttons spread evenly along the bar, one selected at a
// time by tag (tag 100 is an action button that takes no selection).
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Control.h"

namespace talvo::app {

class QXToolbar : public platform::ui::View {
public:
    static std::shared_ptr<QXToolbar> initWithFrame(const platform::ui::Rect& frame);
    explicit QXToolbar(const platform::ui::Rect& frame);

    void AddItem(const std::shared_ptr<platform::ui::Button>& button);
    void LayoutItems();
    void ButtonClicked(platform::ui::Button& button);
    void SelectItem(int tag);

    const std::vector<std::shared_ptr<platform::ui::Button>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<platform::ui::Button>> items) { m_items = std::move(items); }
    // 0 horizontal, 1 vertical.
    int64_t orientation() const { return m_orientation; }
    void setOrientation(int64_t orientation) { m_orientation = orientation; }

private:
    std::vector<std::shared_ptr<platform::ui::Button>> m_items;
    int64_t m_orientation = 0;
};

}  // namespace talvo::app

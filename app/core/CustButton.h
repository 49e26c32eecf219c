// A button that carries the table row it stands in and an object of the
// screen's.
#pragma once

#include <any>
#include <optional>

#include "platform/ui/Control.h"

namespace talvo::app {

class CustButton : public platform::ui::Button {
public:
    explicit CustButton(platform::ui::Rect frame = {}) : platform::ui::Button(frame) {}

    const std::optional<platform::ui::IndexPath>& m_nIndecPath() const { return m_indexPath; }
    void setM_nIndecPath(std::optional<platform::ui::IndexPath> indexPath) { m_indexPath = indexPath; }
    const std::any& data() const { return m_data; }
    void setData(std::any data) { m_data = std::move(data); }

private:
    std::optional<platform::ui::IndexPath> m_indexPath;
    std::any m_data;
};

}  // namespace talvo::app

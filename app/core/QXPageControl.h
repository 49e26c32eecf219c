// The platform's page dots drawn with two images of the screen's choice
// and sizes of its own; the current dot stands higher by half the height
// difference.
#pragma once

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"

namespace talvo::app {

class QXPageControl : public platform::ui::PageControl {
public:
    explicit QXPageControl(platform::ui::Rect frame = {}) : platform::ui::PageControl(frame) {}

    const std::shared_ptr<const platform::ui::Image>& imagePageStateNormal() const { return m_normal; }
    void setImagePageStateNormal(std::shared_ptr<const platform::ui::Image> image);
    const std::shared_ptr<const platform::ui::Image>& imagePageStateHightlighted() const { return m_highlighted; }
    void setImagePageStateHightlighted(std::shared_ptr<const platform::ui::Image> image);

    // Stored only: the screens set them before the images.
    float m_nDotWidth() const { return m_dotWidth; }
    void setM_nDotWidth(float value) { m_dotWidth = value; }
    float m_nDotHeightNormal() const { return m_dotHeightNormal; }
    void setM_nDotHeightNormal(float value) { m_dotHeightNormal = value; }
    float m_nDotheightHightlighted() const { return m_dotHeightHighlighted; }
    void setM_nDotheightHightlighted(float value) { m_dotHeightHighlighted = value; }
    float m_nSpace() const { return m_space; }
    void setM_nSpace(float value) { m_space = value; }

    // Rebuilds the dots; screens call it after changing the page or count.
    void updateDots();
    void endTrackingWithTouch(const platform::ui::Touch& touch, platform::ui::Event* event) override;
    platform::ui::Point getCenterPoint(long index) const;
    void resetCenter() {}

private:
    std::shared_ptr<const platform::ui::Image> m_normal;
    std::shared_ptr<const platform::ui::Image> m_highlighted;
    float m_dotWidth = 0, m_dotHeightNormal = 0, m_dotHeightHighlighted = 0, m_space = 0;
};

}  // namespace talvo::app

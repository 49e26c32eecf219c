/*
 * Builds pattern colours and turns colours into short text for dumps, where a pattern takes
 * precedence over the components.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Image.h"

namespace talvo::platform::ui {

Color Color::colorWithPatternImage(std::shared_ptr<const Image> image)
{
    Color c(1, 1, 1, 1);
    c.m_pattern = std::move(image);
    return c;
}

std::string Color::describe() const
{
    if (m_pattern) return "pattern(" + m_pattern->name() + ")";
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buf[16];
    // Tests the rounded byte, so an alpha of 0.999 (254.7, rounded to 255) prints as opaque.
    if (byte(m_a) == 255)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(m_r), byte(m_g), byte(m_b));
    else
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(m_r), byte(m_g), byte(m_b), byte(m_a));
    return buf;
}

}  // namespace talvo::platform::ui

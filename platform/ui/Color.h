// Colours: RGBA components from 0 to 1, or a pattern of an image (drawn by
// tiling the image; a dump names the image).
#pragma once

#include <memory>
#include <string>

namespace talvo::platform::ui {

// A declaration is enough here, since the header only holds and passes shared pointers to images.
class Image;

class Color {
public:
    Color() = default;  // clear
    // Components are stored as given, without clamping to 0..1; describe() clamps them only for
    // its text.
    Color(double r, double g, double b, double a = 1) : m_r(r), m_g(g), m_b(b), m_a(a) {}

    static Color colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color brownColor() { return {0.6, 0.4, 0.2, 1}; }
    // 0xRRGGBB
    static Color rgb(unsigned hex, double alpha = 1)
    {
        // Takes one byte per component: 0xff8000 gives 1, 128/255 (about 0.502) and 0. Bits above
        // the lowest 24 are ignored.
        return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha};
    }
    static Color colorWithPatternImage(std::shared_ptr<const Image> image);

    double red() const { return m_r; }
    double green() const { return m_g; }
    double blue() const { return m_b; }
    double alpha() const { return m_a; }
    // The copy keeps the pattern as well as the components, so a pattern colour stays one.
    Color withAlpha(double a) const
    {
        Color c = *this;
        c.m_a = a;
        return c;
    }
    // A pattern is not clear even with an alpha of 0. A default-constructed colour is clear, which
    // the label uses to mean "not set".
    bool isClear() const { return !m_pattern && m_a == 0; }
    const std::shared_ptr<const Image>& patternImage() const { return m_pattern; }

    // "#rrggbb" or "#rrggbbaa" when not opaque; "pattern(name)" for a pattern.
    std::string describe() const;

    // Components compare exactly, without a tolerance. Patterns compare by pointer, so two
    // separately loaded images with the same pixels make unequal colours.
    friend bool operator==(const Color& a, const Color& b)
    {
        return a.m_r == b.m_r && a.m_g == b.m_g && a.m_b == b.m_b && a.m_a == b.m_a && a.m_pattern == b.m_pattern;
    }

private:
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0;
    std::shared_ptr<const Image> m_pattern;
};

}  // namespace talvo::platform::ui

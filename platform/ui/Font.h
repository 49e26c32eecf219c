// Fonts and text measuring. Every font is drawn and measured with one pinned
// family, DejaVu Sans (regular, or bold for bold names), whatever name the
// app asks for, so layouts and dumps repeat on every machine; the name asked
// for is kept for dumps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {

class Font {
public:
    Font() : Font(kSystemName, kDefaultSize, false) {}
    static Font systemFontOfSize(double size) { return {kSystemName, size, false}; }
    static Font boldSystemFontOfSize(double size) { return {kSystemBoldName, size, true}; }
    // Any name; a name with "Bold" in it draws bold.
    static Font fontWithName(const std::string& name, double size);

    const std::string& fontName() const { return m_name; }
    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    Font fontWithSize(double size) const { return {m_name, size, m_bold}; }

    double ascender() const;
    double descender() const;  // negative
    double lineHeight() const;
    // The advance of one line of text.
    double widthOfText(std::string_view text) const;
    Size sizeOfText(std::string_view text) const { return {widthOfText(text), lineHeight()}; }
    // The text broken into lines no wider than `width`: at line breaks, then
    // at blanks, a word wider than the width by characters.
    std::vector<std::string> linesForText(std::string_view text, double width) const;
    // The size the text takes wrapped to the width (at most maxLines lines
    // when above 0).
    Size boundingSize(std::string_view text, double width, int maxLines = 0) const;

    // "System 16" style text for dumps.
    std::string describe() const;
    friend bool operator==(const Font&, const Font&) = default;

    static constexpr double kDefaultSize = 17;
    static constexpr const char* kSystemName = "System";
    static constexpr const char* kSystemBoldName = "System-Bold";

private:
    Font(std::string name, double size, bool bold) : m_name(std::move(name)), m_size(size), m_bold(bold) {}
    std::string m_name;
    double m_size;
    bool m_bold;
};

// The text cut at its end, with "…" added, to fit `width` ("" when not even
// the ellipsis fits).
std::string truncateTail(const Font& font, std::string_view text, double width);

// UTF-8 helpers of the text views.
size_t utf8CharacterCount(std::string_view text);
// Byte offset of the start of the last character (text.size() when empty).
size_t utf8LastCharacterStart(std::string_view text);

}  // namespace talvo::platform::ui

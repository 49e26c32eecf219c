/*
 * Measures text with cairo and FreeType and breaks or cuts it to a width. Each measurement goes
 * through detail::scaledFont, which finds or makes a cairo font for a weight and size from faces
 * loaded once per process. When it returns null, the metrics fall back to fixed fractions of the
 * point size, so layout still works without the font files. Line breaking and truncation build on
 * widthOfText and step through the bytes by whole UTF-8 characters.
 */
#include "platform/ui/Font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/ui/UiInternal.h"

namespace talvo::platform::ui {

namespace {

constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Stand-in metrics (in ems) when the font files are missing.
constexpr double kFallbackAdvance = 0.55;
constexpr double kFallbackAscent = 0.928;
constexpr double kFallbackDescent = 0.236;
constexpr const char* kEllipsis = "\xe2\x80\xa6";
constexpr double kWidthTolerance = 0.01;

// Process-wide font state. The mutex guards the scaled map; the other fields are set while the
// object is built and just read afterwards.
struct Faces {
    std::mutex m;
    FT_Library library = nullptr;
    cairo_font_face_t* faces[2] = {nullptr, nullptr};
    std::map<std::pair<bool, double>, cairo_scaled_font_t*> scaled;
    bool missing = false;
};

// The static initializer runs once even with several threads, and the object is never deleted. One
// unusable file marks both weights as missing, so regular and bold text do not mix real and
// estimated widths.
Faces& faces()
{
    static Faces* f = [] {
        auto* f = new Faces;
        if (FT_Init_FreeType(&f->library) != 0) {
            f->missing = true;
            return f;
        }
        const char* files[2] = {kRegularFile, kBoldFile};
        for (int i = 0; i < 2; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(f->library, files[i], 0, &face) != 0) {
                f->missing = true;
                detail::fault(std::string("font file missing: ") + files[i] + " (text widths are estimates)");
                return f;
            }
            f->faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
        }
        return f;
    }();
    return *f;
}

// UTF-8 continuation bytes have the top bits 10. In the ellipsis, e2 starts the character and 80
// and a6 continue it.
bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

}  // namespace

namespace detail {

// Returns null when the fonts are missing. Otherwise the map keeps the reference, so callers must
// not destroy the result.
cairo_scaled_font_t* scaledFont(const Font& font)
{
    Faces& f = faces();
    if (f.missing) return nullptr;
    std::lock_guard lk(f.m);
    // The font's name is not in the key: fonts of equal weight and size share one entry whatever
    // they are called.
    auto key = std::make_pair(font.isBold(), font.pointSize());
    auto it = f.scaled.find(key);
    if (it != f.scaled.end()) return it->second;
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, font.pointSize(), font.pointSize());
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without hinting, advances are not rounded to whole pixels and keep their fractions.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* sf = cairo_scaled_font_create(f.faces[font.isBold() ? 1 : 0], &size, &identity, options);
    cairo_font_options_destroy(options);
    f.scaled.emplace(key, sf);
    return sf;
}

}  // namespace detail

Font Font::fontWithName(const std::string& name, double size)
{
    return {name, size, name.find("Bold") != std::string::npos || name.find("bold") != std::string::npos};
}

double Font::ascender() const
{
    cairo_scaled_font_t* sf = detail::scaledFont(*this);
    if (!sf) return kFallbackAscent * m_size;
    cairo_font_extents_t e;
    cairo_scaled_font_extents(sf, &e);
    return e.ascent;
}

double Font::descender() const
{
    cairo_scaled_font_t* sf = detail::scaledFont(*this);
    if (!sf) return -kFallbackDescent * m_size;
    cairo_font_extents_t e;
    cairo_scaled_font_extents(sf, &e);
    // Cairo gives the descent as a positive distance below the baseline; the sign is turned here,
    // and lineHeight relies on that when it subtracts.
    return -e.descent;
}

double Font::lineHeight() const { return ascender() - descender(); }

double Font::widthOfText(std::string_view text) const
{
    if (text.empty()) return 0;
    cairo_scaled_font_t* sf = detail::scaledFont(*this);
    if (!sf) return kFallbackAdvance * m_size * static_cast<double>(utf8CharacterCount(text));
    // Cairo reads up to a zero byte, which a string_view need not have at its end, hence the copy.
    std::string s(text);
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(sf, s.c_str(), &e);
    return e.x_advance;
}

// Fills each line greedily, paragraph by paragraph. The result has at least one line: empty text
// gives one empty line, and "a\n" gives "a" and an empty line.
std::vector<std::string> Font::linesForText(std::string_view text, double width) const
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t blank = para.find(' ', i);
            // A word takes its following blank with it, so joining words keeps the spacing; a
            // second blank in a row counts as a word of its own.
            size_t end = blank == std::string_view::npos ? para.size() : blank + 1;
            std::string word(para.substr(i, end - i));
            std::string candidate = line + word;
            // Trailing blanks do not count against the width.
            std::string trimmed = candidate;
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
            if (widthOfText(trimmed) <= width || line.empty()) {
                if (line.empty() && widthOfText(trimmed) > width) {
                    // A word wider than the line: by characters.
                    std::string piece;
                    for (size_t k = 0; k < word.size();) {
                        size_t len = 1;
                        while (k + len < word.size() && isContinuation(static_cast<unsigned char>(word[k + len]))) ++len;
                        std::string next = piece + word.substr(k, len);
                        // A piece takes at least one character, so a width narrower than one
                        // character still moves forward. If three characters fit, "abcdefgh" adds
                        // "abc" and "def" and leaves "gh" as the current line, which later words
                        // may join.
                        if (!piece.empty() && widthOfText(next) > width) {
                            lines.push_back(piece);
                            piece = word.substr(k, len);
                        } else {
                            piece = next;
                        }
                        k += len;
                    }
                    line = piece;
                } else {
                    line = candidate;
                }
            } else {
                while (!line.empty() && line.back() == ' ') line.pop_back();
                lines.push_back(line);
                line = word;
            }
            i = end;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

Size Font::boundingSize(std::string_view text, double width, int maxLines) const
{
    auto lines = linesForText(text, width);
    // The cut comes before measuring, so dropped lines do not widen the result.
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<size_t>(maxLines));
    double w = 0;
    for (const auto& l : lines) w = std::max(w, widthOfText(l));
    return {w, lineHeight() * static_cast<double>(lines.size())};
}

std::string Font::describe() const { return m_name + " " + formatNumber(m_size); }

std::string truncateTail(const Font& font, std::string_view text, double width)
{
    // Widths that agree to a hundredth of a point fit (sums of advances
    // differ in their last bits).
    width += kWidthTolerance;
    // At size 10 with the fallback advance of 5.5 per character, "abcdefgh" measures 44. In a
    // width of 30 it is shortened to "abcd…", which measures 27.5; "abcde…" would need 33.
    if (font.widthOfText(text) <= width) return std::string(text);
    std::string s(text);
    while (!s.empty()) {
        s.erase(utf8LastCharacterStart(s));
        if (font.widthOfText(s + kEllipsis) <= width) return s + kEllipsis;
    }
    return font.widthOfText(kEllipsis) <= width ? kEllipsis : "";
}

// Counts the bytes that start a character, so an accent stored as its own code point counts
// separately.
size_t utf8CharacterCount(std::string_view text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if (!isContinuation(c)) ++n;
    return n;
}

// For "a…", which is four bytes, the result is 1; erasing from there removes the whole ellipsis.
size_t utf8LastCharacterStart(std::string_view text)
{
    if (text.empty()) return 0;
    size_t i = text.size() - 1;
    while (i > 0 && isContinuation(static_cast<unsigned char>(text[i]))) --i;
    return i;
}

}  // namespace talvo::platform::ui

/*
 * Decodes UTF-8 one sequence at a time, and cuts text to a byte limit by walking those sequences
 * so that none is split.
 */
#include "app/core/AppText.h"

namespace talvo::app {

Utf8Char utf8At(std::string_view text, std::size_t pos)
{
    Utf8Char bad{0xFFFD, 1, false};
    if (pos >= text.size()) return {0, 0, false};
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t len;
    char32_t code;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, code = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, code = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, code = b0 & 0x07, min = 0x10000;
    } else {
        return bad;
    }
    if (pos + len > text.size()) return bad;
    for (std::size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return bad;
        code = (code << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below the 0x80 where two-byte sequences
    // start. Surrogate values are not valid in UTF-8 either.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return bad;
    return {code, len, true};
}

std::string cutToField(std::string_view text, std::size_t fieldSize)
{
    std::size_t limit = fieldSize ? fieldSize - 1 : 0;
    if (text.size() <= limit) return std::string(text);
    std::size_t end = 0;
    while (end < text.size()) {
        Utf8Char c = utf8At(text, end);
        // For "aé" in a field of 3 the limit is 2: after the a, 1 + 2 exceeds it and "a" is left.
        if (end + c.length > limit) break;
        end += c.length;
    }
    return std::string(text.substr(0, end));
}

}  // namespace talvo::app

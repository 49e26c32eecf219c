// Text helpers of the app core: the fixed-size text fields of the models
// (kept as strings, cut to the field less its terminator at a UTF-8
// character boundary) and the walk over the characters of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvo::app {

// The longest prefix of `text` that fits a zero-terminated field of
// `fieldSize` bytes (fieldSize - 1 bytes of text) and does not end inside a
// UTF-8 character.
std::string cutToField(std::string_view text, std::size_t fieldSize);

// The code point at `pos` and the length of its sequence; an ill-formed
// sequence answers (U+FFFD, 1) so that callers move past one byte.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
    bool valid = false;
};
Utf8Char utf8At(std::string_view text, std::size_t pos);

// A text field of a fixed byte size: whatever is written is cut to fit.
template <std::size_t N>
class FixedText {
public:
    static constexpr std::size_t kFieldSize = N;
    FixedText() = default;
    explicit FixedText(std::string_view text) : m_text(cutToField(text, N)) {}
    explicit FixedText(const char* text) : m_text(cutToField(text ? text : "", N)) {}
    FixedText& operator=(std::string_view text)
    {
        m_text = cutToField(text, N);
        return *this;
    }
    FixedText& operator=(const char* text) { return *this = std::string_view(text ? text : ""); }
    const std::string& str() const { return m_text; }
    operator const std::string&() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    friend bool operator==(const FixedText& a, const FixedText& b) { return a.m_text == b.m_text; }
    friend bool operator==(const FixedText& a, std::string_view b) { return a.m_text == b; }

private:
    std::string m_text;
};

}  // namespace talvo::app

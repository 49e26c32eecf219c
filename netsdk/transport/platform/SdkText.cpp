/*
 * Moves text between device messages, fixed-size arrays and JSON values, and cuts texts into
 * words. The charset conversions are byte copies with different bounds and different treatment of
 * zero bytes, and the JSON helpers build on them. CStrParse keeps the words of its last Parse and
 * a cursor, so the separator and trim setting must be set before Parse, and every getWord or
 * getValue moves the position for the next call without an index.
 */
#include "netsdk/transport/platform/SdkText.h"

#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkJson.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copies up to n bytes, stopping at a zero byte of src; the rest of the n
// bytes become zeros.
void copyText(const char* src, char* dst, int n)
{
    int i = 0;
    // src needs no terminator if it has n readable bytes. The index carries on into the second
    // loop, which pads from where the text ended.
    for (; i < n && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    for (; i < n; ++i) {
        dst[i] = '\0';
    }
}

}  // namespace

// Returns the smaller of the two lengths, not the length of the text. "abcde" with srcLen 5 and
// dstLen 3 writes "abc" without a terminator and returns 3.
int ConvertUtf8ToAnsi(const char* src, int srcLen, char* dst, int dstLen)
{
    if (src == nullptr || dst == nullptr || srcLen <= 0 || dstLen <= 0) {
        return 0;
    }
    int n = srcLen < dstLen ? srcLen : dstLen;
    copyText(src, dst, n);
    return n;
}

std::string ConvertUtf8ToAnsi(const std::string& s) { return s; }

std::string ConvertAnsiToUtf8(const std::string& s) { return s; }

int ConvertUtf8ToAnsi(const std::string& s, char* dst, int size)
{
    // An empty text returns before dst is touched, so earlier content stays unless the caller
    // cleared it.
    if (dst == nullptr || size <= 0 || s.empty()) {
        return 0;
    }
    int len = static_cast<int>(s.size());
    int n = len < size ? len : size;
    copyText(s.data(), dst, n);
    return n;
}

int ConvertAnsiToUtf8(const char* src, int srcLen, char* dst, int dstLen)
{
    if (src == nullptr || dst == nullptr || srcLen <= 0 || dstLen <= 0) {
        return 0;
    }
    int n = srcLen < dstLen ? srcLen : dstLen;
    // Unlike the opposite direction, this copy doesn't stop at a zero byte and doesn't pad; bytes
    // of dst past n keep their content.
    std::memcpy(dst, src, static_cast<std::size_t>(n));
    return n;
}

void Change_Utf8_Assic(const unsigned char* src, char* dst)
{
    if (src == nullptr || dst == nullptr) {
        return;
    }
    std::strcpy(dst, reinterpret_cast<const char*>(src));
}

int Change_Assic_UTF8(const char* src, int srcLen, char* dst, int dstLen)
{
    return ConvertAnsiToUtf8(src, srcLen, dst, dstLen);
}

int Cut_UTF8_Tail(unsigned char* buf, int len)
{
    if (buf == nullptr || len < 0) {
        return -1;
    }
    int range;
    if (len == 0) {
        range = static_cast<int>(std::strlen(reinterpret_cast<const char*>(buf)));
    } else {
        // A zero byte inside the first len bytes means the text ended by itself and wasn't cut at
        // the boundary, so there is nothing to clear.
        if (static_cast<int>(strnlen(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len))) < len) {
            return 0;
        }
        range = len;
    }
    int lead = -1;
    // Bytes from 0xC0 up start a multi-byte character. With 8 bytes searched, at most 7 can follow
    // the one found, so the return value 8 is free to mean "none".
    for (int i = range - 1; i >= 0 && i >= range - 8; --i) {
        if (buf[i] >= 0xC0) {
            lead = i;
            break;
        }
    }
    if (lead < 0) {
        return 8;
    }
    int j = range - 1 - lead;
    int ones = 0;
    // The leading one bits of a lead byte give the length of its character: 0xE4 is 11100100, so 3
    // bytes. The cast drops the bit shifted out, which ends the loop.
    for (unsigned char c = buf[lead]; (c & 0x80) != 0; c = static_cast<unsigned char>(c << 1)) {
        ++ones;
    }
    int k = ones - 1;
    // For a text ending in E4 B8, one byte follows the lead (j = 1) but two are needed (k = 2), so
    // both bytes are zeroed. A complete character, or one with plain text after it, has j >= k and
    // stays.
    if (j < k) {
        std::memset(buf + lead, 0, static_cast<std::size_t>(j) + 1);
    }
    return j;
}

int GetJsonString(const Json::Value& v, char* out, int size, bool convert)
{
    if (out == nullptr || size <= 0) {
        return 0;
    }
    // At most size - 1 bytes are copied below, so this fill also supplies the terminator.
    std::memset(out, 0, static_cast<std::size_t>(size));
    if (!v.isString()) {
        return 0;
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    v.getString(&begin, &end);
    int len = static_cast<int>(end - begin);
    if (len <= 0 || size == 1) {
        return 1;
    }
    // The converting copy stops at a zero byte inside the JSON string; the plain one copies such
    // bytes too.
    if (convert) {
        ConvertUtf8ToAnsi(begin, len, out, size - 1);
    } else {
        int n = len < size - 1 ? len : size - 1;
        std::memcpy(out, begin, static_cast<std::size_t>(n));
    }
    return 1;
}

int SetJsonString(Json::Value& v, const char* text, bool convert)
{
    if (text == nullptr) {
        return 0;
    }
    if (!convert) {
        v = Json::Value(text);
        return 1;
    }
    std::size_t len = std::strlen(text);
    // The spare zeroed bytes terminate the text: 10 characters get a buffer of 16. An empty text
    // copies nothing and leaves a single zero, giving an empty JSON string.
    std::vector<char> work(len * 3 / 2 + 1, '\0');
    ConvertAnsiToUtf8(text, static_cast<int>(len), work.data(), static_cast<int>(work.size()));
    v = Json::Value(work.data());
    return 1;
}

int packetStrToJsonNode(Json::Value& v, const char* text, int)
{
    return SetJsonString(v, text, true);
}

int parseJsonNodeToStr(const Json::Value& v, char* out, int size)
{
    // Tested here because GetJsonString would clear out even for a missing value; this way the
    // caller's default stays.
    if (out == nullptr || v.isNull()) {
        return 0;
    }
    return GetJsonString(v, out, size, true);
}

const char* GetProtocolValue(const char* text, const char* key, const char* end, char* out, int size)
{
    if (text == nullptr || key == nullptr || end == nullptr || out == nullptr) {
        return nullptr;
    }
    const char* at = std::strstr(text, key);
    if (at == nullptr) {
        return nullptr;
    }
    const char* value = at + std::strlen(key);
    const char* stop = std::strstr(value, end);
    if (stop == nullptr) {
        return nullptr;
    }
    if (size <= 0) {
        return nullptr;
    }
    std::memset(out, 0, static_cast<std::size_t>(size));
    long n = stop - value;
    // A value must leave room for its terminator: with size 4, "abc" fits and "abcd" gives null. A
    // value that is too long leaves out empty, not shortened.
    if (n >= size) {
        return nullptr;
    }
    std::memcpy(out, value, static_cast<std::size_t>(n));
    return value;
}

int split_str(const char* src, char* word, char* rest, const char* separator, unsigned long maxLen)
{
    if (src == nullptr || *src == '\0' || word == nullptr || rest == nullptr) {
        return -1000;
    }
    std::string copy(src);
    if (maxLen != 0 && copy.size() >= maxLen) {
        copy.resize(maxLen);
    }
    // A null or empty separator counts as not found, so the whole bounded text becomes the word
    // and rest becomes empty.
    std::size_t at = (separator != nullptr && *separator != '\0') ? copy.find(separator) : std::string::npos;
    if (at == std::string::npos) {
        // The word is the bounded copy, not the whole source: a source longer
        // than maxLen would overrun a word buffer of that size.
        std::memcpy(word, copy.c_str(), copy.size() + 1);
        rest[0] = '\0';
    } else {
        std::string before = copy.substr(0, at);
        std::string after = copy.substr(at + std::strlen(separator));
        std::memcpy(word, before.c_str(), before.size() + 1);
        std::memcpy(rest, after.c_str(), after.size() + 1);
    }
    return 0;
}

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int trim_blank(char* s, unsigned long maxLen)
{
    if (s == nullptr || *s == '\0') {
        return 0;
    }
    std::size_t len = std::strlen(s);
    if (maxLen != 0 && len >= maxLen) {
        len = maxLen;
        s[len] = '\0';
    }
    std::size_t start = 0;
    while (start < len && isBlank(s[start])) {
        ++start;
    }
    std::size_t end = len;
    // Stopping at start makes a text of blanks only end up empty.
    while (end > start && isBlank(s[end - 1])) {
        --end;
    }
    std::memmove(s, s + start, end - start);
    s[end - start] = '\0';
    // The count of blanks removed, not the new length: "  ab " has 5 characters, keeps 2 and
    // returns 3.
    return static_cast<int>(len - (end - start));
}

// ---------------------------------------------------------------------------
// CStrParse

namespace {
constexpr const char* kFallbackWord = "Access Violation! Possibly a fatal error, check your code.";
}

const char* CStrParse::fallbackWord() { return kFallbackWord; }

CStrParse::CStrParse() : m_separator(":"), m_trim(true), m_cursor(0) {}

CStrParse::CStrParse(const std::string& text, const std::string& separator)
    : m_separator(separator), m_trim(true), m_cursor(0)
{
    Parse(text);
}

CStrParse::~CStrParse() = default;

int CStrParse::Parse(const std::string& text)
{
    m_cursor = 0;
    m_words.clear();
    m_text = text;
    if (text.empty() || m_separator.empty()) {
        return 0;
    }
    std::string rest = text;
    while (!rest.empty()) {
        std::size_t at = rest.find(m_separator);
        std::string word;
        if (at == std::string::npos) {
            word = rest;
            rest.clear();
        } else {
            word = rest.substr(0, at);
            rest.erase(0, at + m_separator.size());
        }
        if (m_trim && !word.empty()) {
            std::vector<char> buf(word.begin(), word.end());
            buf.push_back('\0');
            trim_blank(buf.data(), 0);
            word = buf.data();
        }
        m_words.push_back(word);
    }
    // The loop ends once the rest is empty and so misses the empty word behind a final separator.
    // With ":" the text "a:b:" gives "a" and "b" there, and "" here.
    if (text.size() >= m_separator.size() &&
        _stricmp(text.c_str() + (text.size() - m_separator.size()), m_separator.c_str()) == 0) {
        m_words.emplace_back();
    }
    return 1;
}

std::string CStrParse::getWord(int i)
{
    // The cursor is one more than the index last read. After getWord(2) it is 3, so getWord()
    // reads word 3. Reading past the end moves it as well.
    unsigned p = i >= 0 ? static_cast<unsigned>(i) + 1 : m_cursor + 1;
    m_cursor = p;
    if (p - 1 < m_words.size()) {
        return m_words[p - 1];
    }
    return kFallbackWord;
}

long CStrParse::getValue(int i) { return std::atol(getWord(i).c_str()); }

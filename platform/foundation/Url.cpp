/*
 * Parses absolute URLs and resolves references against them. Each Url comes out of fromString,
 * which checks the characters and then cuts the text into parts; fileUrl and resolving build a
 * string and send it through the same parser. The path is kept escaped and decoded only when
 * path() is called, so an escaped slash does not act as a separator during resolving.
 */
#include "platform/foundation/Url.h"

#include <cctype>
#include <vector>

namespace talvo::platform::foundation {

namespace {

// Covers space, control characters, DEL and all bytes outside ASCII. The percent sign is included,
// so callers that accept existing escapes have to treat it separately.
bool mustEscape(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7f) return true;
    switch (c) {
    case '"': case '%': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return false;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Removes "." and ".." segments of an absolute path.
std::string normalisePath(const std::string& path)
{
    // "/a/b/../c/." becomes "/a/c/": ".." drops b, and the closing dot leaves a slash. A ".." at
    // the root is ignored, empty segments vanish, and the result is never empty.
    std::vector<std::string> parts;
    size_t i = 0;
    bool trailingSlash = !path.empty() && path.back() == '/';
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string seg = path.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
            trailingSlash = true;
        } else if (seg == ".") {
            trailingSlash = true;
        } else if (!seg.empty()) {
            parts.push_back(seg);
            trailingSlash = j < path.size() && path.back() == '/';
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    if (out.empty() || trailingSlash) out += "/";
    return out;
}

}  // namespace

// "a b%" gives "a%20b%25"; text that is already escaped has its percent signs escaped again.
std::string addingPercentEscapes(std::string_view text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (mustEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string removingPercentEscapes(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An incomplete or malformed escape, such as "%2" at the end or "%zz", is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<Url> Url::fromString(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
            continue;
        }
        if (mustEscape(c)) return std::nullopt;
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    Url u;
    u.m_text = std::string(text);
    for (size_t i = 0; i < colon; ++i) u.m_scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut off first, because a "?" after the "#" belongs to it: "x:a#b?c" has the
    // fragment "b?c" and no query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        u.m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        u.m_query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        // Without a slash the whole rest is the host and the path is empty. A port stays in the
        // host, as in "h:80".
        u.m_host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    u.m_rawPath = std::string(rest);
    return u;
}

Url Url::fileUrl(const std::string& path)
{
    std::string abs = path.empty() || path[0] != '/' ? "/" + path : path;
    // The optional always holds a value here: escaping has replaced every character that
    // fromString rejects, and the scheme is valid.
    return *fromString("file://" + addingPercentEscapes(abs));
}

std::string Url::path() const { return removingPercentEscapes(m_rawPath); }

std::string Url::withoutFragment() const
{
    size_t hash = m_text.find('#');
    return hash == std::string::npos ? m_text : m_text.substr(0, hash);
}

std::optional<Url> Url::resolving(std::string_view reference) const
{
    if (auto absolute = fromString(reference)) return absolute;
    std::string ref(reference);
    for (char c : ref)
        if (mustEscape(static_cast<unsigned char>(c)) && c != '%') return std::nullopt;
    std::string head = m_scheme + "://" + m_host;
    if (ref.empty()) return fromString(m_text);
    if (ref[0] == '#') return fromString(withoutFragment() + ref);
    // Has to come before the single-slash case: "//h/p" names a new host and takes only the scheme
    // from the base.
    if (ref.rfind("//", 0) == 0) return fromString(m_scheme + ":" + ref);
    std::string suffix;
    // Query and fragment are set aside so that dots and slashes in them are not normalised.
    size_t cut = ref.find_first_of("?#");
    if (cut != std::string::npos) {
        suffix = ref.substr(cut);
        ref = ref.substr(0, cut);
    }
    std::string path;
    if (!ref.empty() && ref[0] == '/') {
        path = ref;
    } else if (ref.empty()) {
        path = m_rawPath;
    } else {
        size_t lastSlash = m_rawPath.rfind('/');
        // The reference replaces what follows the base's last slash: "/a/b" with "../c" gives
        // "/a/../c", which normalises to "/c".
        path = (lastSlash == std::string::npos ? std::string("/") : m_rawPath.substr(0, lastSlash + 1)) + ref;
    }
    return fromString(head + normalisePath(path) + suffix);
}

}  // namespace talvo::platform::foundation

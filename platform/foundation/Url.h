// Addresses of documents: the platform's URL as far as the app uses it
// (packaged files and web addresses), and percent escapes of address texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform::foundation {

class Url {
public:
    // An address from its text; nothing when the text holds characters that
    // an address may not carry unescaped (spaces, non-ASCII, quotes, angle
    // brackets, braces, a lone "%") or has no scheme.
    static std::optional<Url> fromString(std::string_view text);
    // The file address of an absolute path ("file:///a/b%20c.html").
    static Url fileUrl(const std::string& path);

    const std::string& absoluteString() const { return m_text; }
    const std::string& scheme() const { return m_scheme; }  // lower case
    const std::string& host() const { return m_host; }
    // The path with its escapes decoded.
    std::string path() const;
    const std::string& query() const { return m_query; }
    const std::string& fragment() const { return m_fragment; }
    bool isFileUrl() const { return m_scheme == "file"; }
    // A reference ("b.html", "../c.html#x", "http://h/p") read against this
    // address; nothing when the result is no valid address.
    std::optional<Url> resolving(std::string_view reference) const;
    // The address without its fragment.
    std::string withoutFragment() const;

    friend bool operator==(const Url& a, const Url& b) { return a.m_text == b.m_text; }

private:
    Url() = default;
    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    std::string m_rawPath;
    std::string m_query;
    std::string m_fragment;
};

// The text with every character escaped that an address may not carry as it
// is (UTF-8 bytes as %XX with upper-case digits): spaces, non-ASCII bytes,
// control characters, and " % < > \ ^ ` { | }. Reserved characters such as
// / ? # : & = stay.
std::string addingPercentEscapes(std::string_view text);
// Decodes %XX escapes; a "%" not followed by two hexadecimal digits stays.
std::string removingPercentEscapes(std::string_view text);

}  // namespace talvo::platform::foundation

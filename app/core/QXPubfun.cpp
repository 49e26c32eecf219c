/*
 * Looks up user texts with English as the fallback language, checks typed names against a fixed
 * set of refused characters, and validates whole texts by pattern. The name checks rest on one
 * scan that walks the UTF-8 by whole characters; the edit-field check turns that scan's result
 * into a tip worded through the same text lookup. Nothing is kept here between calls, so the
 * functions need no particular order.
 */
#include "app/core/QXPubfun.h"

#include <array>
#include <cmath>
#include <regex>

#include "app/core/AppText.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXHudPrecess.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// The languages the app has its own texts for (first preferred language
// begins with one of them).
constexpr std::array<std::string_view, 15> kOwnLanguages = {"en", "de", "es", "fr",      "it",      "ja", "ko",   "nl",
                                                            "pl", "pt", "ru", "zh-Hans", "zh-Hant", "cs", "pt-PT"};

// Compared code point by code point, so the full-width and typographic forms are listed on their
// own beside the ASCII ones. "@", "-", "_" and "." are not in the set and pass.
constexpr std::u32string_view kIllegal =
    U"`~!#$%^&*+=|{}()':;,\\[]<>/?"
    U"\uFF01\uFF08\uFF09\uFF1B\uFF1A\uFF0C\uFF1F\u00A5\u22EF\u2014\u3010\u3011\u2018\u2019\u201C\u201D\u3002\u3001";

}  // namespace

std::string QXPubfun::DPLocalizedString(const std::string& key)
{
    std::string text = fd::Bundle::main().localizedString(key, "");
    auto languages = fd::Device::preferredLanguages();
    std::string first = languages.empty() ? std::string() : languages.front();
    // A prefix test, so regional tags count too: "de-AT" begins with "de". With no preferred
    // language `first` is empty, matches nothing and leads to the English text.
    for (auto prefix : kOwnLanguages)
        if (first.starts_with(prefix)) return text;
    auto path = fd::Bundle::main().pathForResource("en", "lproj");
    if (!path) return text;
    auto english = fd::Bundle::withPath(*path);
    return english ? english->localizedString(key, "") : text;
}

bool QXPubfun::illegalCharacterInString(std::string_view text)
{
    return !firstIllegalCharacter(text).empty();
}

std::string QXPubfun::firstIllegalCharacter(std::string_view text)
{
    for (size_t pos = 0; pos < text.size();) {
        // The loop ends only if `utf8At` gives a length of at least 1 for undecodable bytes too.
        // Such bytes are stepped over and not reported as refused.
        Utf8Char c = utf8At(text, pos);
        if (c.valid && kIllegal.find(c.code) != std::u32string_view::npos) return std::string(text.substr(pos, c.length));
        pos += c.length;
    }
    return {};
}

bool QXPubfun::refuseIllegalCharacters(std::string_view typed)
{
    const std::string refused = firstIllegalCharacter(typed);
    if (refused.empty()) return false;
    const std::string text = DPLocalizedString("common_name_char_refused");
    // A missing tip text silences only the tip; the typed text is still refused.
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text + " " + refused, 1.0, nullptr);
    return true;
}

std::string QXPubfun::documentFolder()
{
    return QXFolderPath::documentFolder();
}

std::string QXPubfun::supportFolder()
{
    return QXFolderPath::supportFolder();
}

std::string QXPubfun::eventFolder()
{
    return fd::appendingPathComponent(supportFolder(), "Event");
}

float QXPubfun::getDisplayScale()
{
    double scale = 1;
    if (fd::Device::answers(fd::Capability::ScreenScale)) scale = std::max(fd::Device::screenScale(), 1.0);
    if (fd::Device::answers(fd::Capability::NativeScale)) scale = std::max(scale, fd::Device::nativeScale());
    // Rounds halves up: a native scale of 2.6 gives floor(3.1) = 3. The floor of 1.0 above keeps
    // the result from ever being 0.
    return static_cast<float>(std::floor(scale + 0.5));
}

bool validateWithRegex(std::string_view text, const std::string& pattern)
{
    // Matching can throw the same exception type as compiling the pattern, for instance when it
    // grows too complex, so both stand inside the try and count as no match.
    try {
        std::regex re(pattern, std::regex::ECMAScript);
        return std::regex_match(text.begin(), text.end(), re);
    } catch (const std::regex_error&) {
        return false;
    }
}

bool isEmailAddress(std::string_view text)
{
    return validateWithRegex(text, "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
}

}  // namespace talvo::app

// User texts by key, the illegal-character check of names, the e-mail and
// pattern checks of texts, the app's main folders and the display scale.
#pragma once

#include <string>
#include <string_view>

namespace talvo::app {

class QXPubfun {
public:
    // The text of the key in the bundle's default table, in the localisation
    // the platform picks; for a first preferred language the app has no
    // texts of, the English text. A key no table holds gives the key.
    static std::string DPLocalizedString(const std::string& key);
    // Whether the text holds one of the characters refused in names.
    static bool illegalCharacterInString(std::string_view text);
    // The first refused character of the text (UTF-8), empty when none.
    static std::string firstIllegalCharacter(std::string_view text);
    // For a name field's edit: true (and a tip naming the character) when
    // the typed text holds a refused character, so that it is not dropped
    // without a word.
    static bool refuseIllegalCharacters(std::string_view typed);
    static std::string documentFolder();
    static std::string supportFolder();
    // Library/Support/Event; never made here.
    static std::string eventFolder();
    // The screen's scale, the native scale where the system has one, rounded
    // to a whole number.
    static float getDisplayScale();
};

// Checks on any text: the whole text matches the pattern (an invalid
// pattern matches nothing).
bool validateWithRegex(std::string_view text, const std::string& pattern);
bool isEmailAddress(std::string_view text);

}  // namespace talvo::app

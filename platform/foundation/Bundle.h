// The app's bundle: a read-only folder with the information dictionary
// ("Info.plist"), resources by name and type, images by name (with their
// "@2x" forms) and string tables in localisation folders ("en.lproj/
// Localizable.strings"). Texts are looked up in the localisation that the
// platform chooses from the user's preferred languages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Device.h"
#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

// Texts (the normal mode) or keys: in keys mode every lookup answers its key,
// so screen dumps do not depend on the texts of a language.
enum class StringsMode { Texts, Keys };

struct ImageResource {
    std::string path;
    double scale = 1;  // 2 for an "@2x" file
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Size in points.
    Size size() const { return {pixelWidth / scale, pixelHeight / scale}; }
};

class Bundle {
public:
    // The bundle folder given at the platform's start.
    static Bundle& main();
    // A bundle at a folder (for example a localisation folder of the main
    // bundle); nullptr when there is no folder there.
    static std::shared_ptr<Bundle> withPath(const std::string& path);
    explicit Bundle(std::string path);
    // Distinct for every bundle made in the process (a main bundle made
    // afresh at a platform start has a new one): the key of what others keep
    // of a bundle's contents.
    uint64_t identity() const { return m_identity; }

    static void setStringsMode(StringsMode mode);
    static StringsMode stringsMode();

    const std::string& bundlePath() const { return m_path; }
    // "Info.plist" of the bundle (XML or binary); an empty dictionary when
    // there is none or it cannot be read.
    const Value& infoDictionary() const;
    Value objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundleIdentifier() const;

    // Localisation folder names without ".lproj" ("Base" excluded), sorted.
    std::vector<std::string> localizations() const;
    // The localisation chosen for the user's preferred languages (empty when
    // the bundle has none).
    std::string preferredLocalization() const;
    // The platform's choice: for each preferred language in turn, the exact
    // localisation, else one without the region or script (a Chinese region
    // implies its script: CN and SG simplified, TW, HK and MO traditional);
    // when no preferred language matches, the development region
    // ("CFBundleDevelopmentRegion", default "en"), else the first one.
    static std::string chooseLocalization(const std::vector<std::string>& available,
                                          const std::vector<std::string>& preferredLanguages,
                                          const std::string& developmentRegion);

    // "<name>.<type>" (type may be empty, the name then carries any
    // extension), first outside the localisation folders, then in the chosen
    // one.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subdirectory = "") const;

    // The text of the key in the table ("Localizable" when empty) of the
    // chosen localisation, else of the bundle's own folder; a missing key
    // yields `value` or, when that is empty, the key.
    std::string localizedString(const std::string& key, const std::string& value = "",
                                const std::string& table = "") const;

    // An image by name: "name" means "name.png"; names with an extension and
    // with spaces are taken as they are. The form for the screen's scale is
    // preferred ("@2x" on a 2x screen), the other used when it is missing.
    std::optional<ImageResource> imageNamed(const std::string& name) const;

private:
    const Value& table(const std::string& folder, const std::string& name) const;

    std::string m_path;
    uint64_t m_identity;
    mutable std::mutex m_mutex;
    mutable std::optional<Value> m_info;
    mutable std::map<std::string, Value> m_tables;
};

}  // namespace talvo::platform::foundation

/*
 * Resolves texts, images and files inside a bundle folder, picking a localisation folder by
 * matching language tags against the folder names found on disk. Text lookup goes from the chosen
 * localisation to a string table that is parsed on first use and then kept in the bundle, as the
 * information dictionary is. Both caches are filled under the bundle's own mutex and are not
 * refreshed, so later changes to those files go unseen by that object. The main bundle and the
 * strings mode are process-wide state, and resetBundles replaces the first and restores the
 * second.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/PlatformInternal.h"
#include "platform/foundation/PropertyList.h"

namespace talvo::platform::foundation {

namespace {

constexpr char kInfoFile[] = "Info.plist";
constexpr char kLocalizationSuffix[] = ".lproj";
constexpr char kBaseLocalization[] = "Base";
constexpr char kDefaultTable[] = "Localizable";
constexpr char kDefaultDevelopmentRegion[] = "en";

// Shared by all bundles, and atomic so that lookups can read it without taking a lock.
std::atomic<StringsMode> g_stringsMode{StringsMode::Texts};

struct MainState {
    std::mutex m;
    std::shared_ptr<Bundle> bundle;
};

// The state is allocated once and not destroyed, so code that runs during static destruction can
// still lock the mutex.
MainState& mainState()
{
    static MainState* s = new MainState;
    return *s;
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
}

// An empty tag gives one empty part, so callers can read parts[0] without a check. Empty parts
// between separators are kept too.
std::vector<std::string> splitTag(const std::string& tag)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : tag) {
        if (c == '-' || c == '_') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// The tags to try for one preferred language, most specific first.
std::vector<std::string> candidates(const std::string& language)
{
    std::vector<std::string> parts = splitTag(lower(language));
    // A Chinese tag without a script gets the script its region implies.
    if (parts[0] == "zh" && (parts.size() == 1 || parts[1].size() != 4)) {
        std::string region = parts.size() > 1 ? parts[1] : "";
        bool traditional = region == "tw" || region == "hk" || region == "mo";
        parts.insert(parts.begin() + 1, traditional ? "hant" : "hans");
    }
    std::vector<std::string> out;
    // Drops one trailing part per round. "zh_TW" has become zh, hant, tw by now and yields
    // "zh-hant-tw", "zh-hant", "zh"; "en-GB" yields "en-gb", "en".
    for (size_t n = parts.size(); n >= 1; --n) {
        std::string tag = parts[0];
        for (size_t i = 1; i < n; ++i) tag += "-" + parts[i];
        out.push_back(tag);
    }
    return out;
}

int readBe32(const Bytes& b, size_t at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; }

// Pixel size of a PNG or JPEG file; zeros when it is neither.
void imagePixelSize(const std::string& path, int& width, int& height)
{
    width = height = 0;
    auto bytes = readFileBytes(path);
    if (!bytes) return;
    const Bytes& b = *bytes;
    static const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // In a PNG the width sits at offset 16 and the height at 20, four bytes each, so 24 bytes are
    // enough to read both.
    if (b.size() >= 24 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), b.begin())) {
        width = readBe32(b, 16);
        height = readBe32(b, 20);
        return;
    }
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return;
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return;
        uint8_t marker = b[i + 1];
        // A marker may be preceded by extra 0xFF fill bytes, so step one byte and look again.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        size_t len = (b[i + 2] << 8) | b[i + 3];
        // Frame headers, which carry the size, use 0xC0 to 0xCF, except that C4, C8 and CC in that
        // range are other segments.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The loop only guarantees four bytes, while the size ends at offset 8 of the segment.
            // Height is stored before width.
            if (i + 9 > b.size()) return;
            height = (b[i + 5] << 8) | b[i + 6];
            width = (b[i + 7] << 8) | b[i + 8];
            return;
        }
        // The length counts its own two bytes, so a smaller value is malformed. The step below
        // adds 2 for the marker: a length of 16 moves on by 18.
        if (len < 2) return;
        i += 2 + len;
    }
}

}  // namespace

namespace detail {

void resetBundles()
{
    auto fresh = std::make_shared<Bundle>(Platform::config().bundle);
    // Declared outside the locked block so that the previous bundle, if this was its last owner,
    // is destroyed after the mutex is released.
    std::shared_ptr<Bundle> old;
    {
        std::lock_guard lk(mainState().m);
        old = std::exchange(mainState().bundle, fresh);
    }
    g_stringsMode = StringsMode::Texts;
}

}  // namespace detail

Bundle& Bundle::main()
{
    std::lock_guard lk(mainState().m);
    // Made on first use when resetBundles has not run yet. The lock keeps two threads from each
    // making one.
    if (!mainState().bundle) mainState().bundle = std::make_shared<Bundle>(Platform::config().bundle);
    return *mainState().bundle;
}

std::shared_ptr<Bundle> Bundle::withPath(const std::string& path)
{
    bool dir = false;
    if (!FileManager::defaultManager().fileExists(path, &dir) || !dir) return nullptr;
    return std::make_shared<Bundle>(path);
}

Bundle::Bundle(std::string path) : m_path(std::move(path))
{
    // Counting starts at 1, and the atomic increment gives bundles made on different threads
    // different numbers.
    static std::atomic<uint64_t> s_made{0};
    m_identity = ++s_made;
}

void Bundle::setStringsMode(StringsMode mode) { g_stringsMode = mode; }

StringsMode Bundle::stringsMode() { return g_stringsMode; }

const Value& Bundle::infoDictionary() const
{
    std::lock_guard lk(m_mutex);
    // A missing, unreadable or non-dictionary file is stored as an empty dictionary, so it is not
    // read again. The value is set once, which keeps the returned reference valid for the bundle's
    // lifetime.
    if (!m_info) {
        auto bytes = readFileBytes(appendingPathComponent(m_path, kInfoFile));
        std::optional<Value> v = bytes ? readPropertyList(*bytes) : std::nullopt;
        m_info = v && v->isDictionary() ? std::move(*v) : Value::dictionary();
    }
    return *m_info;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const { return infoDictionary()[key]; }

std::string Bundle::bundleIdentifier() const { return infoDictionary()["CFBundleIdentifier"].stringValue(); }

std::vector<std::string> Bundle::localizations() const
{
    std::vector<std::string> out;
    if (m_path.empty()) return out;
    auto names = FileManager::defaultManager().contentsOfDirectory(m_path);
    if (!names) return out;
    const std::string suffix = kLocalizationSuffix;
    for (const auto& n : *names) {
        // The size test also skips an entry named just ".lproj", which would give an empty
        // localisation name.
        if (n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        std::string loc = n.substr(0, n.size() - suffix.size());
        if (loc != kBaseLocalization) out.push_back(loc);
    }
    return out;
}

// All shortened forms of one language are tried before the next language: with "de" and "fr"
// available, preferences "fr-CA", "de" give "fr". Matching ignores case and treats "_" as "-", but
// the result keeps the spelling in `available`, since callers build folder paths from it.
std::string Bundle::chooseLocalization(const std::vector<std::string>& available,
                                       const std::vector<std::string>& preferredLanguages,
                                       const std::string& developmentRegion)
{
    auto find = [&](const std::string& tag) -> std::optional<std::string> {
        for (const auto& a : available)
            if (lower(a) == tag) return a;
        return std::nullopt;
    };
    for (const auto& language : preferredLanguages)
        for (const auto& tag : candidates(language))
            if (auto hit = find(tag)) return *hit;
    if (auto hit = find(lower(developmentRegion))) return *hit;
    return available.empty() ? std::string() : available.front();
}

std::string Bundle::preferredLocalization() const
{
    std::string region = infoDictionary()["CFBundleDevelopmentRegion"].stringValue();
    return chooseLocalization(localizations(), Device::preferredLanguages(),
                              region.empty() ? kDefaultDevelopmentRegion : region);
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory) const
{
    std::string file = type.empty() ? name : name + "." + type;
    if (file.empty() || m_path.empty()) return std::nullopt;
    // The bundle folder comes first here, the reverse of the order in localizedString.
    std::vector<std::string> folders{m_path};
    std::string loc = preferredLocalization();
    if (!loc.empty()) folders.push_back(appendingPathComponent(m_path, loc + kLocalizationSuffix));
    for (const auto& folder : folders) {
        std::string p = appendingPathComponent(appendingPathComponent(folder, subdirectory), file);
        if (FileManager::defaultManager().fileExists(p)) return p;
    }
    return std::nullopt;
}

const Value& Bundle::table(const std::string& folder, const std::string& name) const
{
    static const Value kNoTable = Value::dictionary();
    if (folder.empty()) return kNoTable;
    std::string path = appendingPathComponent(folder, name + ".strings");
    // The lock is held through reading and parsing, so a table is loaded once even when threads
    // ask for it together. Map nodes do not move on insertion, so references handed out earlier
    // stay valid.
    std::lock_guard lk(m_mutex);
    auto it = m_tables.find(path);
    if (it != m_tables.end()) return it->second;
    auto bytes = readFileBytes(path);
    std::optional<Value> v;
    if (bytes) {
        std::string error;
        v = readStringsFile(*bytes, &error);
        if (!v) detail::warn("string table " + path + ": " + error);
    }
    // A failed load is cached as an empty table, so its warning appears once per bundle and path.
    return m_tables.emplace(path, v && v->isDictionary() ? std::move(*v) : Value::dictionary()).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& tableName) const
{
    if (stringsMode() == StringsMode::Keys) return key;
    std::string name = tableName.empty() ? kDefaultTable : tableName;
    std::vector<std::string> folders;
    std::string loc = preferredLocalization();
    if (!loc.empty()) folders.push_back(appendingPathComponent(m_path, loc + kLocalizationSuffix));
    folders.push_back(m_path);
    for (const auto& folder : folders) {
        const Value& text = table(folder, name)[key];
        // An entry that is not a string counts as missing, and the search goes on to the bundle's
        // own folder.
        if (text.isString()) return *text.string();
    }
    return value.empty() ? key : value;
}

std::optional<ImageResource> Bundle::imageNamed(const std::string& name) const
{
    if (name.empty() || m_path.empty()) return std::nullopt;
    std::string ext = pathExtension(name);
    std::string lowerExt = lower(ext);
    // Only these extensions are split off. "v1.2" keeps its dot and becomes "v1.2.png", while
    // "Photo.JPG" keeps its upper-case extension in the file names tried.
    bool hasImageExtension = lowerExt == "png" || lowerExt == "jpg" || lowerExt == "jpeg";
    std::string base = hasImageExtension ? deletingPathExtension(name) : name;
    if (!hasImageExtension) ext = "png";
    int screen = static_cast<int>(std::lround(Device::screenScale()));
    std::vector<int> scales;
    for (int s = std::max(screen, 1); s >= 1; --s) scales.push_back(s);
    for (int s = screen + 1; s <= 3; ++s) scales.push_back(s);
    for (int s : scales) {
        std::string file = base + (s == 1 ? "" : "@" + std::to_string(s) + "x") + "." + ext;
        std::string path = appendingPathComponent(m_path, file);
        if (!FileManager::defaultManager().fileExists(path)) continue;
        ImageResource image;
        image.path = path;
        image.scale = s;
        // An existing file of another format is still returned, with both pixel sizes zero.
        imagePixelSize(path, image.pixelWidth, image.pixelHeight);
        return image;
    }
    return std::nullopt;
}

}  // namespace talvo::platform::foundation

/*
 * Fills an app bundle with small files and checks how resources, texts and images are found in it.
 * The fixture's appText puts the app's own language rule on top of Bundle's lookup, so tests can
 * hold the platform's choice against the text the app shows. Tests steer the results through
 * shared state: the preferred languages, the strings mode and the device profile. A test that
 * changes one of these has to do so before the lookup it is meant to affect.
 */
#include <gtest/gtest.h>

#include "PlatformFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace talvo::platform::foundation {
namespace {

class BundleTest : public test::PlatformTest {
protected:
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        // The development region set here is what the platform falls back to when no preferred
        // language has a table, as "tr" shows below.
        putBundleFile("Info.plist", toString(*writePropertyList(
                                        Value::dictionary({{"CFBundleShortVersionString", "2.1.0"},
                                                           {"CFBundleIdentifier", "org.talvo.phone"},
                                                           {"CFBundleDevelopmentRegion", "en"}}),
                                        PlistFormat::Xml)));
        // Every table has the shared key, whose text names its language, and one key that no other
        // table has. The shared key tells which table answered; the private one shows whether a
        // lookup strays into another language.
        for (const char* loc : {"en", "de", "pt", "zh-Hans", "zh-Hant", "sv-FI"})
            putBundleFile(std::string(loc) + ".lproj/Localizable.strings",
                          "\"fun_preview\" = \"preview " + std::string(loc) + "\";\n\"only_" + loc + "\" = \"x\";\n");
        // The Base folder holds no language of its own and must not turn up among the
        // localizations.
        putBundleFile("Base.lproj/Main.storyboardc", "");
        putBundleFile("b.caf", "sound");
        putBundleFile("Help Pages/Declare.html", "<html/>");
    }

    // The app's lookup: the platform's choice, unless the first preferred
    // language is none of the app's languages; then the English table.
    std::string appText(const std::string& key)
    {
        static const char* kAppLanguages[] = {"en", "de", "es", "fr", "it", "ja", "ko", "nl",
                                              "pl", "pt", "ru", "zh-Hans", "zh-Hant", "cs", "pt-PT"};
        std::string text = Bundle::main().localizedString(key, "");
        // Only the first preferred language counts for the app, while the platform looks at the
        // whole list. The list must not be empty here.
        std::string first = Device::preferredLanguages().front();
        // Compares by prefix, so "pt-BR" passes as "pt". "zh-HK" begins with neither "zh-Hans" nor
        // "zh-Hant" and therefore drops through to English, although the platform has found a
        // table for it.
        for (const char* l : kAppLanguages)
            if (first.rfind(l, 0) == 0) return text;
        // Opens the en.lproj folder as a bundle of its own, which takes the preferred languages
        // out of the lookup. The path is dereferenced unchecked and relies on SetUp having written
        // an English table.
        auto english = Bundle::withPath(*Bundle::main().pathForResource("en", "lproj"));
        return english ? english->localizedString(key, "") : text;
    }
};

TEST_F(BundleTest, InfoDictionaryAndResources)
{
    Bundle& b = Bundle::main();
    EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleShortVersionString"), Value("2.1.0"));
    EXPECT_EQ(b.bundleIdentifier(), "org.talvo.phone");
    EXPECT_TRUE(b.objectForInfoDictionaryKey("Missing").isNil());
    EXPECT_EQ(b.pathForResource("b", "caf"), bundleFile("b.caf"));
    // The whole file name with an empty extension finds the same file as name and extension given
    // apart.
    EXPECT_EQ(b.pathForResource("b.caf", ""), bundleFile("b.caf"));
    EXPECT_EQ(b.pathForResource("Declare", "html", "Help Pages"), bundleFile("Help Pages/Declare.html"));
    EXPECT_FALSE(b.pathForResource("apns-production", "pem"));
    // The list comes back sorted, not in the order in which SetUp wrote the folders.
    EXPECT_EQ(b.localizations(), (std::vector<std::string>{"de", "en", "pt", "sv-FI", "zh-Hans", "zh-Hant"}));
}

// Each row gives one preferred language, the table the platform must choose and the text the app
// must show. The two agree except for "zh-HK", where the app's rule overrides the platform.
TEST_F(BundleTest, LocalisationChoiceOfTheAppsTextLookup)
{
    struct Case {
        const char* language;
        const char* platformChoice;
        const char* appText;
    } cases[] = {
        {"pt-BR", "pt", "preview pt"},
        {"en-GB", "en", "preview en"},
        {"zh-Hans-CN", "zh-Hans", "preview zh-Hans"},
        {"de-AT", "de", "preview de"},
        {"sv", "en", "preview en"},              // no Swedish table ("sv-FI" is another): the development region
        {"tr", "en", "preview en"},
        {"zh-HK", "zh-Hant", "preview en"},      // the platform picks traditional; the app wants English
        {"zh-Hant-TW", "zh-Hant", "preview zh-Hant"},
    };
    for (const auto& c : cases) {
        Device::setPreferredLanguages({c.language});
        EXPECT_EQ(Bundle::main().preferredLocalization(), c.platformChoice) << c.language;
        EXPECT_EQ(appText("fun_preview"), c.appText) << c.language;
    }
    // The platform goes down the whole list before the development region.
    Device::setPreferredLanguages({"sv", "de"});
    EXPECT_EQ(Bundle::main().preferredLocalization(), "de");
    // Platform and app part ways here: "de" is second in the list, but the app looks at "sv"
    // alone, which is not one of its languages.
    EXPECT_EQ(appText("fun_preview"), "preview en");
}

TEST_F(BundleTest, MissingKeysKeysModeAndOtherTables)
{
    Device::setPreferredLanguages({"de"});
    Bundle& b = Bundle::main();
    EXPECT_EQ(b.localizedString("fun_preview"), "preview de");
    EXPECT_EQ(b.localizedString("only_en"), "only_en");  // no fall-through to another language
    // The second argument stands in for a missing text; without it the key itself comes back, as
    // the next line shows.
    EXPECT_EQ(b.localizedString("no_such_key", "fallback"), "fallback");
    EXPECT_EQ(b.localizedString("no_such_key"), "no_such_key");
    // In this mode a key comes back as it is even though its table has a text. The mode belongs to
    // the class and not to one bundle, so it is put back before the next lookup.
    Bundle::setStringsMode(StringsMode::Keys);
    EXPECT_EQ(b.localizedString("fun_preview"), "fun_preview");
    Bundle::setStringsMode(StringsMode::Texts);
    putBundleFile("de.lproj/Door.strings", "\"door_call\" = \"Anruf\";");
    // The third argument names the strings file, here Door.strings, which is searched in the
    // preferred language like the default table.
    EXPECT_EQ(b.localizedString("door_call", "", "Door"), "Anruf");
}

TEST_F(BundleTest, ImagesByNameAndScale)
{
    // Minimal PNG headers: signature, IHDR length and type, width, height.
    auto png = [](uint32_t w, uint32_t h) {
        std::string s = "\x89PNG\r\n\x1a\n";
        // The length is given because the literal starts with zero bytes; taken as a plain C
        // string it would be empty.
        s += std::string("\0\0\0\x0dIHDR", 8);
        // Width and height follow as four bytes each, highest byte first: 32 becomes 00 00 00 20.
        for (uint32_t v : {w, h})
            for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    putBundleFile("common_nav_back_n.png", png(32, 32));
    putBundleFile("common_nav_back_n@2x.png", png(64, 64));
    putBundleFile("common_nav_back_h.png", png(32, 32));
    putBundleFile("icon.phone.png", png(152, 152));
    putBundleFile("menu body bg@2x.png", png(640, 1136));
    Bundle& b = Bundle::main();
    auto n = b.imageNamed("common_nav_back_n");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->path, bundleFile("common_nav_back_n@2x.png"));
    EXPECT_EQ(n->scale, 2);
    // The size is in points: 64 pixels at scale 2 give 32, the same as the plain file at scale 1.
    // Layout therefore does not depend on which file was picked.
    EXPECT_EQ(n->size(), (Size{32, 32}));
    // This image has no @2x file, so the plain one serves on the 2x screen and keeps scale 1.
    auto h = b.imageNamed("common_nav_back_h");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->scale, 1);
    EXPECT_EQ(h->size(), (Size{32, 32}));
    // The extension may be part of the name, and the dot inside "icon.phone" must not be taken for
    // the start of one.
    auto icon = b.imageNamed("icon.phone.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelWidth, 152);
    auto spaced = b.imageNamed("menu body bg");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->size(), (Size{320, 568}));
    // Names must match in full; being the beginning of two existing names is not enough.
    EXPECT_FALSE(b.imageNamed("common_nav_back"));
    // On a 1x screen the plain file comes first.
    DeviceProfile oneX;
    oneX.scale = oneX.nativeScale = 1;
    startPlatform(oneX);
    EXPECT_EQ(Bundle::main().imageNamed("common_nav_back_n")->scale, 1);
}

}  // namespace
}  // namespace talvo::platform::foundation

/*
 * Tests the app's helpers for folders, translated texts, input checks, display scale, sounds and
 * the log switch. Tests on the shared fixture work inside its home and bundle folders and place
 * their own files there. The others need no running platform, or start one for each case. The mail
 * test takes its expected answers from Python and the sound test its input from sox, and both are
 * skipped where the tool is absent. Sounds are followed by advancing the clock and reading what
 * the delegate recorded.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/core/MMAudioPlayer.h"
#include "app/core/MMLogModule.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXPubfun.h"
#include "app/core/tests/AppCoreFixture.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/Device.h"

namespace talvo::app::test {
namespace {

using PubfunTest = AppCoreTest;

TEST_F(PubfunTest, FoldersAreMadeOnRequestOnly)
{
    auto& files = fd::FileManager::defaultManager();
    const std::string documents = homePath() + "/Documents";
    EXPECT_EQ(QXFolderPath::documentFolder(), documents);
    EXPECT_EQ(QXPubfun::documentFolder(), documents);

    // Made once, the same path both times.
    EXPECT_EQ(QXFolderPath::capturesFolder(), documents + "/Captures");
    bool isDir = false;
    ASSERT_TRUE(files.fileExists(documents + "/Captures", &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_EQ(QXFolderPath::capturesFolder(), documents + "/Captures");
    EXPECT_EQ(QXFolderPath::videosFolder(), documents + "/Videos");

    // A file of that name stays a file; the path comes back all the same.
    ASSERT_TRUE(talvo::test::writeFile(documents + "/Door", "x"));
    // The name is already taken by a file, so no folder can be made. A caller that gets a path
    // back cannot conclude that it is a directory.
    EXPECT_EQ(QXFolderPath::folderPathInDocuments("Door"), documents + "/Door");
    ASSERT_TRUE(files.fileExists(documents + "/Door", &isDir));
    EXPECT_FALSE(isDir);

    // Before the settings store makes Support, nothing is made under it.
    const std::string support = homePath() + "/Library/Support";
    EXPECT_EQ(QXFolderPath::supportFolder(), support);
    EXPECT_EQ(QXPubfun::supportFolder(), support);
    EXPECT_EQ(QXFolderPath::eMapsFolder(), support + "/EMaps");
    // Looked at after the three getters above have run, so it shows that none of them made the
    // missing parent.
    EXPECT_FALSE(files.fileExists(support));
    EXPECT_FALSE(files.fileExists(support + "/EMaps"));
    // With the parent in place the same calls begin to create their folders.
    ASSERT_TRUE(files.createDirectory(support, true));
    EXPECT_EQ(QXFolderPath::eMapsFolder(), support + "/EMaps");
    EXPECT_TRUE(files.fileExists(support + "/EMaps"));
    EXPECT_EQ(QXFolderPath::thumbsFolder(), support + "/Thumbs");
    EXPECT_TRUE(files.fileExists(support + "/Thumbs"));
    // This getter only names the path: the folder stays absent even though its parent now exists.
    EXPECT_EQ(QXPubfun::eventFolder(), support + "/Event");
    EXPECT_FALSE(files.fileExists(support + "/Event"));
}

TEST_F(PubfunTest, LanguagesWithoutTextsOfTheirOwnGetEnglish)
{
    // Tables whose texts differ per language.
    const char* langs[] = {"en", "en-GB", "pt-BR", "pt", "zh-Hans", "sv", "tr", "zh-HK"};
    for (const char* l : langs)
        putBundleFile(std::string(l) + ".lproj/Localizable.strings",
                      std::string("\"greeting\" = \"hello ") + l + "\";\n");
    struct Case {
        const char* preferred;
        const char* want;
    };
    // sv, tr and zh-HK have tables here and still get English, so the choice does not depend on
    // which files exist. A region after the script is ignored: zh-Hans-CN reads zh-Hans.
    const Case cases[] = {
        {"pt-BR", "hello pt-BR"}, {"en-GB", "hello en-GB"}, {"zh-Hans-CN", "hello zh-Hans"},
        {"sv", "hello en"},       {"tr", "hello en"},       {"zh-HK", "hello en"},
        {"en", "hello en"},
    };
    for (const auto& c : cases) {
        fd::Device::setPreferredLanguages({c.preferred});
        EXPECT_EQ(QXPubfun::DPLocalizedString("greeting"), c.want) << c.preferred;
        // A missing key comes back as its own text, so a caller shows the key instead of an empty
        // label.
        EXPECT_EQ(QXPubfun::DPLocalizedString("no_such_key"), "no_such_key") << c.preferred;
    }
}

TEST_F(PubfunTest, ResourceTablesHoldTheCoreKeys)
{
    // No table is written here, unlike in the test above: the texts come from the resources the
    // fixture already has.
    fd::Device::setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_EQ(QXPubfun::DPLocalizedString("login_timeout"), "登录超时");
    fd::Device::setPreferredLanguages({"sv"});
    EXPECT_EQ(QXPubfun::DPLocalizedString("login_timeout"), "Login timed out");
}

// Uses the suite name Pubfun because gtest does not allow TEST and TEST_F to share one suite.
TEST(Pubfun, IllegalCharacters)
{
    struct Case {
        const char* text;
        bool illegal;
    };
    // Look-alikes fall on different sides: straight double quotes and U+2026 are allowed, while
    // curly quotes and the centred U+22EF are not. One listed character anywhere makes the whole
    // text illegal; an empty text is legal.
    const Case cases[] = {
        {"Front door 2_a-b.c", false},
        {"say \"hi\" @home", false},
        {"", false},
        {"\u2026 more", false},  // the ordinary ellipsis
        {"caf\u00e9", false},
        {"a#b", true},
        {"a\\b", true},
        {"\u3010x\u3011", true},
        {"wait\u22ef", true},
        {"`", true},
        {"x?", true},
        {"\u00a5100", true},
        {"\u2014", true},
        {"\u201chi\u201d", true},
        {"\u3002", true},
        {"\uff01", true},
    };
    for (const auto& c : cases) EXPECT_EQ(QXPubfun::illegalCharacterInString(c.text), c.illegal) << c.text;
    // All 45 characters of the set, one at a time.
    const char* all[] = {"`",  "~",  "!",  "#",  "$", "%",  "^", "&",  "*",  "+", "=", "|", "{",  "}",  "(",
                         ")",  "'",  ":",  ";",  ",", "\\", "[", "]",  "<",  ">", "/", "?", "！", "（", "）",
                         "；", "：", "，", "？", "¥", "⋯",  "—", "【", "】", "‘", "’", "“", "”",  "。", "、"};
    // Guards the list itself: a forgotten comma would silently join two neighbouring literals into
    // one entry and lower the count.
    EXPECT_EQ(std::size(all), 45u);
    // Placed between plain letters, so the character has to be found inside the text and not just
    // at its start or end.
    for (const char* c : all) EXPECT_TRUE(QXPubfun::illegalCharacterInString(std::string("ab") + c + "cd")) << c;
}

// Python judges the same texts with a full match of the same kind of pattern, and the two answers
// must agree line by line.
TEST(Pubfun, EmailAddressesAgreeWithPython)
{
    if (auto missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    const std::vector<std::string> cases = {
        "user@example.com",    "first.last+tag@mail.example.org",
        "a_b%c-d@host-1.net",  "x@y.info",
        "user@example.museum", "user@examplecom",
        "@example.com",        "user@example.com ",
        " user@example.com",   "user@@example.com",
        "user@example.c",      "user@.com",
        "USER@EXAMPLE.COM",    "us er@example.com",
        "user@example.co1",    "ü@example.com",
        "user@exa_mple.com",   "user@example..com",
    };
    talvo::test::TempDir dir("email");
    std::ostringstream list;
    for (const auto& c : cases) list << c << '\n';
    ASSERT_TRUE(talvo::test::writeFile(dir.file("cases.txt"), list.str()));
    // Each text ends with a newline, so splitting leaves an empty last item, which [:-1] removes.
    // Spaces at the ends of a text are kept, since they are part of two cases.
    ASSERT_TRUE(talvo::test::writeFile(dir.file("check.py"),
                                       "import re, sys\n"
                                       "p = r'[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}'\n"
                                       "for line in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
                                       "    print(1 if re.fullmatch(p, line) else 0)\n"));
    auto r = talvo::test::runCommand(talvo::test::python3() + " " + dir.file("check.py") + " " + dir.file("cases.txt"));
    // Stops here if the script failed, because its output would otherwise be read as answers.
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream answers(r.output);
    size_t valid = 0;
    for (const auto& c : cases) {
        int want = -1;
        answers >> want;
        EXPECT_EQ(isEmailAddress(c), want == 1) << '"' << c << '"';
        valid += want == 1;
    }
    // Without this, a script that printed 0 for each line and a check that refused everything
    // would agree.
    EXPECT_GE(valid, 4u);  // the list holds both kinds
    // A pattern that does not compile counts as no match and does not throw. The two checks after
    // it show that the whole text must match, not a part of it.
    EXPECT_FALSE(validateWithRegex("abc", "(unclosed"));
    EXPECT_TRUE(validateWithRegex("abc", "a.c"));
    EXPECT_FALSE(validateWithRegex("abcd", "a.c"));
}

TEST(Pubfun, DisplayScale)
{
    talvo::test::TempDir dir("scale");
    struct Case {
        const char* version;
        double scale, nativeScale;
        float want;
    };
    // From 8 on the native scale decides and goes up to a whole number, 2.608 to 3. On 7.1 the
    // same native scale is ignored and the plain scale of 2 stands.
    const Case cases[] = {
        {"9.3", 2.0, 2.608, 3}, {"9.3", 3.0, 2.608, 3},
        {"9.3", 2.0, 2.0, 2},   {"7.1", 2.0, 2.608, 2},  // no native scale before 8
        {"7.1", 0.5, 0.5, 1},                            // a scale below 1 counts as 1
    };
    for (const auto& c : cases) {
        fd::PlatformConfig config;
        config.home = dir.file("home");
        config.bundle = dir.file("App.app");
        config.device.systemVersion = c.version;
        config.device.scale = c.scale;
        config.device.nativeScale = c.nativeScale;
        // Lives for one round, so each case runs on a platform of its own; the configuration has
        // to be complete before this line.
        fd::ScopedPlatform platform(config);
        EXPECT_EQ(QXPubfun::getDisplayScale(), c.want) << c.version << " " << c.scale << "/" << c.nativeScale;
    }
}

// Keeps one entry for each finished sound, with a mark if it failed, so the size of the list is
// the number of reports.
class CountingDelegate : public fd::AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(fd::AudioPlayer& player, bool ok) override
    {
        finished.push_back(player.path() + (ok ? "" : " (failed)"));
    }
    std::vector<std::string> finished;
};

TEST_F(PubfunTest, ASoundPlayedTwicePlaysOnce)
{
    // A WAV file made by sox, 0.5 s.
    if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    auto r =
        talvo::test::runCommand("sox -n -r 8000 -c 1 -b 16 " + bundlePath() + "/ring.wav synth 0.5 sine 440", true);
    ASSERT_EQ(r.status, 0) << r.output;

    auto delegate = std::make_shared<CountingDelegate>();
    auto& audio = MMAudioPlayer::shareInstance();
    // Starts from another category, so the switch to Playback below can be seen.
    fd::AudioSession::shared().setCategory(fd::AudioCategory::Ambient);
    audio.playSound("ring.wav", delegate);
    // This pointer keeps the first player alive until the comparison, so a new player cannot get
    // the same address by chance.
    auto first = audio.NotificationSound();
    ASSERT_TRUE(first);
    EXPECT_EQ(fd::AudioSession::shared().category(), fd::AudioCategory::Playback);
    // Less than the 0.5 s of the sound, so the second call comes while the first still plays.
    advance(0.2);
    audio.playSound("ring.wav", delegate);
    EXPECT_NE(audio.NotificationSound(), first);
    first.reset();
    // Long enough for both sounds to end. Only one report arrives although two were started, so
    // the replaced player never tells the delegate that it finished.
    advance(1.0);
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(fd::AudioPlayer::startedSounds().size(), 2u);

    // Names without exactly one dot do nothing, the session included.
    fd::AudioSession::shared().setCategory(fd::AudioCategory::Ambient);
    for (const char* name : {"ring", "ring.wav.wav", ""}) {
        audio.playSound(name, delegate);
        EXPECT_EQ(fd::AudioSession::shared().category(), fd::AudioCategory::Ambient) << name;
    }
    EXPECT_EQ(fd::AudioPlayer::startedSounds().size(), 2u);

    // A name that names no resource plays nothing but switches the session.
    audio.playSound("missing.caf", delegate);
    // The session is switched although nothing will play, and the player from before is gone as
    // well.
    EXPECT_EQ(fd::AudioSession::shared().category(), fd::AudioCategory::Playback);
    EXPECT_FALSE(audio.NotificationSound());

    // The bundle's own ring, then stop.
    audio.playSound("b.caf", delegate);
    ASSERT_TRUE(audio.NotificationSound());
    EXPECT_TRUE(audio.NotificationSound()->isPlaying());
    // stop() keeps the player object but silences it, and leaves the session in PlayAndRecord with
    // the speaker option, not in the category from before the sound.
    audio.stop();
    EXPECT_EQ(fd::AudioSession::shared().category(), fd::AudioCategory::PlayAndRecord);
    EXPECT_EQ(fd::AudioSession::shared().categoryOptions(), unsigned{fd::kAudioCategoryOptionDefaultToSpeaker});
    ASSERT_TRUE(audio.NotificationSound());
    EXPECT_FALSE(audio.NotificationSound()->isPlaying());
    // Time passes and the count stays at 1: a stopped sound is not reported as finished.
    advance(3);
    EXPECT_EQ(delegate->finished.size(), 1u);
}

TEST_F(PubfunTest, TheLogSwitchIsSeenInTheLogFile)
{
    // The log file goes into this folder, and asking for its path does not create it.
    ASSERT_TRUE(fd::FileManager::defaultManager().createDirectory(QXFolderPath::supportFolder(), true));
    MMLogModule::setMobileLogFile();
    MMLogModule::enableLog(true);
    // The three lines use different levels, 4, 0 and 1. Those at 4 and 1 are written while the
    // switch is on, and the one at 0 is dropped while it is off.
    MobileLogPrintFull(nullptr, 0, nullptr, 4, "AppCoreTest", "line while on");
    MMLogModule::enableLog(false);
    MobileLogPrintFull(nullptr, 0, nullptr, 0, "AppCoreTest", "line while off");
    MMLogModule::enableLog(true);
    MobileLogPrintFull(nullptr, 0, nullptr, 1, "AppCoreTest", "line on again");
    // Away from the test's sandbox before it goes.
    setMobileLogFile("", 0, -1);
    // The file on disk carries an added "_0.log" after the name mobileLog.txt.
    const std::string text = talvo::test::readFile(QXFolderPath::supportFolder() + "/mobileLog.txt_0.log");
    EXPECT_NE(text.find("line while on"), std::string::npos) << text;
    EXPECT_EQ(text.find("line while off"), std::string::npos) << text;
    EXPECT_NE(text.find("line on again"), std::string::npos) << text;
}

}  // namespace
}  // namespace talvo::app::test

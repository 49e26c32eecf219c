/*
 * Checks that settings, secrets, the demo device and favourites survive on disk and that files
 * from older formats are taken over. One direction sets values through the configuration and
 * decodes the files in python; the other writes files by pythonWrite or writePlist, then calls
 * reread() and looks at the getters. reread() drops the shared instance before loading, so the
 * tests take a new reference after each call. The store tests use restartStore() and loadAll() in
 * the same way for the database.
 */
#include "StoreFixture.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXPubfun.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

class SettingsTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready first. A skip raised here also keeps the test body from
        // running, so no test needs its own check for python.
        StoreTest::SetUp();
        if (!talvo::test::missingPython().empty()) GTEST_SKIP() << talvo::test::missingPython();
    }
    static std::string path(const std::string& name) { return QXConfigration::configFilePath(name); }
    static std::string script() { return talvo::test::sourceDir() + "/app/core/tests/settings_archive.py"; }
    // The file's root as python decodes it ([kind, value] per leaf).
    static std::string pythonRead(const std::string& name)
    {
        auto r = talvo::test::runCommand(talvo::test::python3() + " " + script() + " read '" + path(name) + "'", true);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    static void pythonWrite(const std::string& name, const std::string& json)
    {
        // The JSON passes through the shell in single quotes, so it must not contain one itself. A
        // text starting with "str:" is stored as a string object without that prefix. The
        // assertion leaves only this helper, and the calling test runs on after a failure.
        auto r = talvo::test::runCommand(
            talvo::test::python3() + " " + script() + " write '" + path(name) + "' '" + json + "'", true);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void writePlist(const std::string& name, const fd::Value& root)
    {
        auto bytes = fd::writePropertyList(root, fd::PlistFormat::Xml);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(fd::writeFileBytes(path(name), *bytes, false));
    }
    // A fresh run reading the files.
    static QXConfigration& reread()
    {
        // Without the reset the getters could answer from memory, and nothing would be shown about
        // the files.
        QXConfigration::resetShareInstance();
        QXConfigration::shareInstance().getConfigFile();
        return QXConfigration::shareInstance();
    }
};

TEST_F(SettingsTest, SavedFilesDecodeInPythonToTheKeysAndKindsOwnerOnly)
{
    config().getConfigFile();  // a first start: nothing there
    EXPECT_EQ(config().nPtzStep(), 5);
    EXPECT_TRUE(config().bJoinExperience());
    config().setDdnsAccount("someone");
    config().saveConfigFile();
    // The items are, in order, demo added, PTZ step and password protection. A fourth, the
    // password, appears only once one has been set.
    EXPECT_EQ(pythonRead("configFile1"), "[[\"bool\", false], [\"int\", 5], [\"bool\", false]]\n");
    // The whole text is compared, so a change in the order of keys or in a kind fails too:
    // fastPlayBackTime is saved as the text "30" but pushTime as the integer 2.
    EXPECT_EQ(
        pythonRead("configFile2"),
        "{\"PictureChannel\": [\"bool\", false], \"fastPlayBackTime\": [\"str\", \"30\"], \"Snapshot\": [\"str\", "
        "\"1\"], \"pushTime\": [\"int\", 2], \"ddnscount\": [\"str\", \"someone\"], \"ddnsAutologin\": [\"bool\", "
        "false], \"clouddiskAutologin\": [\"bool\", false], \"clouddiskType\": [\"str\", \"0\"], \"ddnsType\": "
        "[\"str\", \"0\"], \"lastP2pType\": [\"str\", \"0\"], \"showHelper\": [\"bool\", false], "
        "\"defaultFavoriteAdded\": [\"bool\", false], \"showGuide1\": [\"bool\", true], \"showGuide2\": "
        "[\"bool\", true], \"showGuide3\": [\"bool\", true], \"showHelp1\": [\"bool\", true], \"showHelp2\": "
        "[\"bool\", true], \"showHelp3\": [\"bool\", true], \"showHelp4\": [\"bool\", true], \"showHelp1_Door\": "
        "[\"bool\", true], \"logWrite\": [\"bool\", false], \"splashShow\": [\"bool\", false], "
        "\"joinExperience\": [\"bool\", true], \"currentControllerIndex\": [\"int\", 0]}\n");
    EXPECT_EQ(modeOf(path("configFile1")), 0600);
    EXPECT_EQ(modeOf(path("configFile2")), 0600);

    // No saveConfigFile() follows these calls, so the values found after reread() show that each
    // setter writes its file itself.
    config().setNPtzStep(8);
    config().setNFastPlayBackTime(45);
    config().setBJoinExperience(false);
    config().setBPswProtect(true);
    config().setProtectPassword(std::string("1234"));
    auto& again = reread();
    EXPECT_EQ(again.nPtzStep(), 8);
    EXPECT_EQ(again.nFastPlayBackTime(), 45);
    EXPECT_FALSE(again.bJoinExperience());
    EXPECT_TRUE(again.bPswProtect());
    EXPECT_EQ(again.ddnsAccount(), "someone");
    EXPECT_TRUE(again.checkProtectPassword("1234"));
    EXPECT_FALSE(again.checkProtectPassword("12345"));
    EXPECT_FALSE(again.checkProtectPassword(""));
}

TEST_F(SettingsTest, TheLockHashIsPbkdf2ThatPythonRecomputes)
{
    config().setProtectPassword(std::string("pässwort"));
    const std::string stored = config().protectPasswordStr().value_or("");
    // The stored form is scheme, iteration count, salt and hash, joined by "$". Searching
    // backwards from position 0 can match only at the very start, so this is a prefix test.
    ASSERT_EQ(stored.rfind("pbkdf2-sha256$100000$", 0), 0u) << stored;
    std::string file1 = pythonRead("configFile1");
    EXPECT_NE(file1.find(stored), std::string::npos);
    EXPECT_EQ(file1.find("pässwort"), std::string::npos);
    // Python takes salt and count from the stored text and derives the hash again from the
    // password's UTF-8 bytes. The stored text stands in single quotes because the shell would
    // expand its "$" signs. The 16 in the expected output is the salt's length in bytes.
    auto r = talvo::test::runCommand(
        talvo::test::python3() +
        " -c \"import base64,hashlib,sys;_,n,s,h=sys.argv[1].split('\\$');"
        "print(len(base64.b64decode(s)), hashlib.pbkdf2_hmac('sha256','pässwort'.encode(),base64.b64decode(s),int(n))"
        "==base64.b64decode(h))\" '" +
        stored + "'");
    EXPECT_EQ(r.output, "16 True\n");
}

TEST_F(SettingsTest, ArchivesWrittenByPythonReadBackAndLegacySecretsMove)
{
    // Three items, numbers as texts.
    pythonWrite("configFile1", R"([true, "7", false])");
    pythonWrite("configFile2", R"({"fastPlayBackTime": "str:15", "Snapshot": 3, "ddnscount": "acct",)"
                               R"( "ddnsPassword": "pw-in-clear", "logWrite": true})");
    auto& c = reread();
    EXPECT_TRUE(c.bDemoAdded());
    EXPECT_EQ(c.nPtzStep(), 7);
    EXPECT_FALSE(c.protectPasswordStr());
    EXPECT_TRUE(c.checkProtectPassword(""));
    EXPECT_EQ(c.nFastPlayBackTime(), 15);
    EXPECT_EQ(c.nSnapshot(), 3);
    EXPECT_TRUE(c.bLogWrite());
    EXPECT_TRUE(c.bJoinExperience());  // the key is missing
    EXPECT_EQ(c.ddnsPassword(), "pw-in-clear");
    // Loading alone moves the password: it is now in the secret store, its key is gone from the
    // file, and grep finds the text in no file under the home folder. The next reread() must
    // therefore get it from the store.
    EXPECT_EQ(fd::SecretStore::get("app", "ddnsPassword"), "pw-in-clear");
    EXPECT_EQ(pythonRead("configFile2").find("ddnsPassword"), std::string::npos);
    EXPECT_EQ(talvo::test::runCommand("grep -r -l -a pw-in-clear '" + homePath() + "'").output, "");
    EXPECT_EQ(reread().ddnsPassword(), "pw-in-clear");

    // Four items, the password an NS.string object in clear (older versions):
    // it matches once and is then kept hashed.
    pythonWrite("configFile1", R"([false, 4, true, "str:0000"])");
    auto& d = reread();
    EXPECT_EQ(d.protectPasswordStr(), "0000");
    EXPECT_FALSE(d.checkProtectPassword("1111"));
    EXPECT_EQ(d.protectPasswordStr(), "0000");
    EXPECT_TRUE(d.checkProtectPassword("0000"));
    EXPECT_EQ(d.protectPasswordStr()->rfind("pbkdf2-sha256$", 0), 0u);
    // The quotes in the search matter, since the bare digits 0000 also occur in the iteration
    // count 100000.
    EXPECT_EQ(pythonRead("configFile1").find("\"0000\""), std::string::npos);
    EXPECT_TRUE(reread().checkProtectPassword("0000"));

    // An empty password (four items) is matched by an empty text only.
    pythonWrite("configFile1", R"([false, 4, true, ""])");
    auto& e = reread();
    // Asked twice because a first match can change the stored form, as it did for the password
    // above.
    EXPECT_TRUE(e.checkProtectPassword(""));
    EXPECT_TRUE(e.checkProtectPassword(""));
    EXPECT_FALSE(e.checkProtectPassword("x"));
}

TEST_F(SettingsTest, OldFilesWinUntilTheNextSaveAndTheOldSecondFileMigratesAtOnce)
{
    // Both files exist with different steps, 8 in the new and 3 in the old, so the 3 below shows
    // which one wins. Loading leaves the old file in place; saving writes its values to
    // configFile1 and removes it.
    pythonWrite("configFile1", R"([false, 8, false])");
    writePlist("config.plist", fd::Value::array({true, 3, false}));
    auto& c = reread();
    EXPECT_EQ(c.nPtzStep(), 3);
    EXPECT_TRUE(talvo::test::fileExists(path("config.plist")));
    c.saveConfigFile();
    EXPECT_FALSE(talvo::test::fileExists(path("config.plist")));
    EXPECT_EQ(reread().nPtzStep(), 3);

    fd::Value old = fd::Value::dictionary();
    old.set("fastPlayBackTime", "10");
    writePlist("config.plist2", old);
    // For the second file the load itself writes configFile2 and deletes the old one, with no save
    // in between.
    auto& d = reread();
    EXPECT_EQ(d.nFastPlayBackTime(), 10);
    EXPECT_FALSE(talvo::test::fileExists(path("config.plist2")));
    EXPECT_NE(pythonRead("configFile2").find("\"fastPlayBackTime\": [\"str\", \"10\"]"), std::string::npos);
}

TEST_F(SettingsTest, DamagedRootsChangeNothing)
{
    struct Case {
        const char* first;
        const char* second;
    };
    // Roots of the wrong kind, counts other than 3 or 4, and values that are
    // neither numbers nor texts.
    const Case cases[] = {
        {R"([[1], {"a": 1}, [true]])", R"({"Snapshot": [5], "pushTime": {"x": 1}, "joinExperience": [false]})"},
        {R"({"a": 1})", R"(["fastPlayBackTime", "10"])"},
        {R"([true, 2])", R"("text")"},
        {R"([1, 2, 3, 4, 5])", R"({"nSnapshot": 5})"},
    };
    // A bad part leaves the default standing. [true, 2] is refused as a whole for its count, so
    // even its valid first item is not taken, and five items leave the step at 5, not 2.
    // "nSnapshot" is not the key that is read, which is "Snapshot", so that value stays 1.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.first);
        pythonWrite("configFile1", k.first);
        pythonWrite("configFile2", k.second);
        auto& c = reread();
        EXPECT_FALSE(c.bDemoAdded());
        EXPECT_EQ(c.nPtzStep(), 5);
        EXPECT_EQ(c.nSnapshot(), 1);
        EXPECT_EQ(c.emPushTime(), 2);
        EXPECT_EQ(c.nFastPlayBackTime(), 30);
        EXPECT_TRUE(c.bJoinExperience());
    }
    ASSERT_TRUE(fd::writeFileBytes(path("configFile1"), std::string_view("!!not base64!!"), false));
    EXPECT_EQ(reread().nPtzStep(), 5);
}

TEST_F(SettingsTest, TextsAreReadForTheirIntegerOrBooleanValue)
{
    // Whatever a number or a text holds is taken: a text by its leading
    // digits (0 without any), a boolean text by its first letter or digit.
    pythonWrite("configFile1", R"(["str:yes", "str: 7 steps", "str:0"])");
    pythonWrite("configFile2", R"({"fastPlayBackTime": "str:ten", "Snapshot": "str:3x", "joinExperience": "str:maybe",)"
                               R"( "showHelp1": "str:True", "logWrite": "str:0"})");
    // A text that cannot be read still replaces the default: "ten" gives 0 and not 30, and "maybe"
    // gives false although joinExperience starts as true. Leading spaces are passed over, so " 7
    // steps" gives 7.
    auto& c = reread();
    EXPECT_TRUE(c.bDemoAdded());
    EXPECT_EQ(c.nPtzStep(), 7);
    EXPECT_FALSE(c.bPswProtect());
    EXPECT_EQ(c.nFastPlayBackTime(), 0);
    EXPECT_EQ(c.nSnapshot(), 3);
    EXPECT_FALSE(c.bJoinExperience());
    EXPECT_TRUE(c.bShowHelp1());
    EXPECT_FALSE(c.bLogWrite());
}

TEST_F(SettingsTest, SupportFolderTakesOldDocumentsAndTheDemoDeviceIsStored)
{
    // Removed first so that createSupportFolder() has to build it anew and take over the database
    // file; the checked folders stay in the documents.
    fd::FileManager::defaultManager().removeItem(QXFolderPath::supportFolder());
    const std::string docs = QXFolderPath::documentFolder();
    for (const char* folder : {"Captures", "Videos", "Door"})
        ASSERT_TRUE(fd::FileManager::defaultManager().createDirectory(docs + "/" + folder, true));
    ASSERT_TRUE(fd::writeFileBytes(docs + "/Devices.sqlite3", std::string_view(""), false));
    config().createSupportFolder();
    EXPECT_TRUE(talvo::test::fileExists(docs + "/Captures"));
    EXPECT_TRUE(talvo::test::fileExists(docs + "/Door"));
    EXPECT_FALSE(talvo::test::fileExists(docs + "/Devices.sqlite3"));
    EXPECT_TRUE(talvo::test::fileExists(path("Devices.sqlite3")));

    loadAll();
    config().addDemoDevice();
    ASSERT_EQ(config().pDevicesArray_.size(), 1u);
    restartStore();
    loadAll();
    ASSERT_EQ(config().pDevicesArray_.size(), 1u);
    const auto& demo = *config().pDevicesArray_[0];
    EXPECT_EQ(demo.m_szDeviceName, "Demo");
    EXPECT_EQ(demo.m_szIP, "127.0.0.1");
    EXPECT_EQ(demo.m_nPort, 37777);
    EXPECT_EQ(demo.m_szUser, "guest");
    EXPECT_EQ(demo.m_szPassword, "vomar");
    EXPECT_EQ(demo.m_ddnsType, 3);
    ASSERT_EQ(demo.m_Channels.size(), 4u);
    // Channel names are the localized prefix and a two-digit number counted from 1, so index 3
    // ends in "04".
    EXPECT_EQ(demo.m_Channels[0]->m_szName.str(), QXPubfun::DPLocalizedString("remote_chn_num") + "01");
    EXPECT_EQ(demo.m_Channels[3]->m_szName.str(), QXPubfun::DPLocalizedString("remote_chn_num") + "04");
    EXPECT_EQ(talvo::test::runCommand("grep -r -l -a vomar '" + homePath() + "'").output, "");
}

TEST_F(SettingsTest, OldFavouriteFlagsBecomeTheDefaultGroupOnce)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    // The fifth value of a channel row is the old favourite flag, set for c0 and c2, so the
    // default group gets 2 channels. The existing group has ID 4, so the new one takes 5 but is
    // placed in front.
    sqlite(
        "INSERT INTO DEVICES VALUES(1,'a','192.0.2.1',37777,'x','y',0,'',0);\n"
        "INSERT INTO CHANNELS VALUES(1,1,'c0',0,1,0,0),(2,1,'c1',1,0,0,0),(3,1,'c2',2,1,0,0);\n"
        "INSERT INTO MULTIFAVOR VALUES(4,'A',0,0);\n");
    loadAll();
    EXPECT_TRUE(config().bDefaultFavoriteAdded());
    auto& groups = config().pMultiChannelsArray_;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->m_szName.str(), QXPubfun::DPLocalizedString("default_favorite"));
    EXPECT_EQ(groups[0]->m_nFavorID, 5);
    EXPECT_EQ(groups[0]->m_nWndMod, -1);
    ASSERT_EQ(groups[0]->m_pChannels.size(), 2u);
    // The old demo address loads as the demo device, its row unchanged.
    EXPECT_EQ(config().pDevicesArray_[0]->m_szIP, "127.0.0.1");
    EXPECT_EQ(config().pDevicesArray_[0]->m_szUser, "guest");
    EXPECT_EQ(sqlite("select IP, USER from DEVICES;"), "192.0.2.1|x\n");
    // On the second start the saved flag is read before loading, and the channel rows still carry
    // their old marks. The count must stay at 2, as a repeated takeover would make it 3.
    restartStore();
    config().getConfigFile();
    loadAll();
    EXPECT_EQ(config().pMultiChannelsArray_.size(), 2u);
}

}  // namespace
}  // namespace talvo::app::test

/*
 * Checks how a device record becomes the description that a login is made from: its login type,
 * the order of its P2P servers and which password it carries. The fixture puts test hosts into the
 * shared name settings and gives the old ones back afterwards. Devices built in memory test the
 * mapping itself, while those added to the database test that the stored password wins over the
 * one in the object. The last test passes a description on to GetDeviceHandle and then searches
 * the log file for the password.
 */
#include <string>
#include <vector>

#include "app/core/MMPublicFun.h"
#include "app/core/tests/StoreFixture.h"
#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "p2p/namesolution/NameSettings.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app::test {
namespace {

namespace ns = Talvo::Mobile;

// The .invalid ending is reserved and never resolves, so these names cannot reach a real host.
constexpr const char* kMaker = "maker-p2p.test.invalid";
constexpr const char* kCloud = "cloud-p2p.test.invalid";

// The store's sandbox, with the two P2P hosts set to the test's own.
class LoginDescriptionTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_saved = ns::nameSolutionSettings();
        // Starts from a copy, so settings other than the two hosts keep their values.
        ns::NameSolutionSettings s = m_saved;
        s.makerP2PServerHost = kMaker;
        s.cloudP2PServerHost = kCloud;
        ns::setNameSolutionSettings(s);
    }
    void TearDown() override
    {
        // The settings outlive the fixture; left in place, the test hosts would leak into later
        // tests.
        ns::setNameSolutionSettings(m_saved);
        StoreTest::TearDown();
    }

    // The record is never added to the database, so its id stays 0 and its own password is used.
    static QXDevice device(int kind, const std::string& password)
    {
        QXDevice d;
        d.m_szIP = "SN-0042-ABCD";
        d.m_nPort = 37778;
        d.m_szUser = "operator";
        d.m_szPassword = password;
        d.m_ddnsType = kind;
        return d;
    }

    ns::NameSolutionSettings m_saved;
};

TEST_F(LoginDescriptionTest, AddressKindsGiveTheirLoginTypeAndServers)
{
    using Servers = std::vector<std::string>;
    struct Case {
        int kind;
        int32_t loginType;
        Servers servers;
    };
    // Kinds 0 and 4 both log in by serial and differ only in which server comes first. Numbers
    // without a meaning, such as 7 and -1, give login type -1 and no servers.
    const Case cases[] = {
        {0, DEVICE_LOGIN_BY_SERIAL, {kMaker, kCloud}},
        {1, DEVICE_LOGIN_BY_DDNS, {}},
        {2, DEVICE_LOGIN_BY_DDNS, {}},
        {3, DEVICE_LOGIN_BY_ADDRESS, {}},
        {4, DEVICE_LOGIN_BY_SERIAL, {kCloud, kMaker}},
        {7, -1, {}},
        {-1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const QXDevice d = device(c.kind, "kind-pass");
        const TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(d);
        EXPECT_EQ(info.nLoginType, c.loginType);
        EXPECT_EQ(info.vecP2PServers, c.servers);
        EXPECT_EQ(info.strDomain, "SN-0042-ABCD");
        EXPECT_EQ(info.strDeviceSeq, "SN-0042-ABCD");
        EXPECT_EQ(info.strUser, "operator");
        EXPECT_EQ(info.strPassword, "kind-pass");
        EXPECT_EQ(info.nPort, 37778);
        EXPECT_EQ(info.strDeviceID, d.m_szUUID);
        EXPECT_FALSE(info.useThread);
    }
}

TEST_F(LoginDescriptionTest, TheServersFollowTheSettings)
{
    ns::NameSolutionSettings s = ns::nameSolutionSettings();
    s.makerP2PServerHost = "other-maker.test.invalid";
    ns::setNameSolutionSettings(s);
    // Only the first host changes, which shows that the settings are read at each call and the
    // order stays.
    EXPECT_EQ(MMPublicFun::getLoginDevice(device(0, "")).vecP2PServers,
              (std::vector<std::string>{"other-maker.test.invalid", kCloud}));
}

TEST_F(LoginDescriptionTest, ASavedDeviceLogsInWithTheStoredPassword)
{
    ASSERT_TRUE(db().createDevicesSQL()) << db().lastError();
    auto saved = makeDevice("saved", 1, "stored-pass");
    saved->m_ddnsType = 3;
    ASSERT_TRUE(db().addDevice(saved));
    // A positive id marks the device as stored, and the stored password is used only for such a
    // device.
    ASSERT_GT(saved->m_nDeviceID, 0);
    // An edit not saved does not reach the login; a saved one does.
    saved->m_szPassword = "unsaved-edit";
    EXPECT_EQ(MMPublicFun::getLoginDevice(*saved).strPassword, "stored-pass");
    // This writes the edited password to the store. Clearing it in the object afterwards leaves
    // the store as the only place it can come from.
    ASSERT_TRUE(db().modifyDevice(saved));
    saved->m_szPassword.clear();
    EXPECT_EQ(MMPublicFun::getLoginDevice(*saved).strPassword, "unsaved-edit");

    // A device not yet saved, and one the store has no item for, bring
    // their own.
    const QXDevice fresh = device(3, "fresh-pass");
    ASSERT_EQ(fresh.m_nDeviceID, 0);
    EXPECT_EQ(MMPublicFun::getLoginDevice(fresh).strPassword, "fresh-pass");
    QXDevice unknown = device(3, "own-pass");
    // Only one device was added, so an id 100 higher matches no stored item, and the password
    // falls back to the object's own.
    unknown.m_nDeviceID = saved->m_nDeviceID + 100;
    EXPECT_EQ(MMPublicFun::getLoginDevice(unknown).strPassword, "own-pass");
}

TEST_F(LoginDescriptionTest, NoLogHoldsThePasswordAndAnUnknownKindIsRefusedWithoutALogin)
{
    const std::string logPath = m_dir.file("login-log");
    // Set before the first description is built and with all levels on, so that even the most
    // detailed messages land in the file searched below.
    setMobileLogFile(logPath.c_str(), 0, ns::LOG_FILE_ROLL);
    setMobileLogLevel(ns::LOG_LEVEL_ALL, "");
    const std::string password = "never-in-the-log-7Q";

    for (int kind : {0, 1, 2, 3, 4, 7}) MMPublicFun::getLoginDevice(device(kind, password));
    ASSERT_TRUE(db().createDevicesSQL()) << db().lastError();
    auto saved = makeDevice("logged", 1, password);
    // Kind 7 gives login type -1, which GetDeviceHandle must refuse as not resolved, with no
    // reference left in the login manager.
    saved->m_ddnsType = 7;
    ASSERT_TRUE(db().addDevice(saved));
    TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(*saved);
    // Without this check a password missing from the log could simply mean it was never in the
    // description.
    ASSERT_EQ(info.strPassword, password);
    ASSERT_EQ(info.nLoginType, -1);

    std::string server;
    LoginHandle handle = GetDeviceHandle(info, server);
    EXPECT_EQ(handle.handle, 0);
    EXPECT_EQ(handle.errorCode, LOGIN_ERROR_NOT_RESOLVED);
    EXPECT_EQ(CLoginManager::instance()->getRefCount(info.strDeviceID.c_str()), 0);
    EXPECT_EQ(server, "");
    // A marker written last; finding it shows that the log was recorded and read back up to its
    // end.
    MobileLogPrintFull(nullptr, 0, nullptr, ns::LOG_LEVEL_DEBUG, "AppCoreTest", "login description test end");

    // Away from the test's sandbox before it goes.
    setMobileLogFile("", 0, -1);
    std::string text;
    // The log was opened in rolling mode, so both files are read and searched as one text.
    for (const char* suffix : {"_0.log", "_1.log"}) text += talvo::test::readFile(logPath + suffix);
    // Comes before the password search, which an empty or unread log would pass without proving
    // anything.
    ASSERT_NE(text.find("login description test end"), std::string::npos) << text;
    EXPECT_EQ(text.find(password), std::string::npos) << text;
}

}  // namespace
}  // namespace talvo::app::test

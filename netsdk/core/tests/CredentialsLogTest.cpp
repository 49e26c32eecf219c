// No SDK log line carries a password or anything made from it: after
// logins in every form the engine speaks (accepted and refused, with the
// digest and cloud challenges, and with the clear-text retry allowed), the
// log file holds neither the distinctive password nor its Base64 form, its
// enciphered forms (as bytes or as the log's hex groups) or any digest (no
// run of 32 hexadecimal digits at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "tools/demo-device/DemoCrypto.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;

namespace {

const char* const kUser = "auditor";
const char* const kPassword = "Zq7#Lantern-Quokka!";
// The enciphered form carries only the first eight characters: a wrong
// password must differ there to be refused in that form.
const char* const kWrongPassword = "Wx4%Harbour-Walrus?";

// The log's hex-group form of some bytes ("%02X " each).
std::string hexGroups(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

std::string base64(const std::string& s)
{
    std::vector<char> out(static_cast<std::size_t>(NetSdk::Utils::base64EncodeLen(static_cast<int>(s.size()))) + 1);
    NetSdk::Utils::base64Encode(out.data(), s.c_str(), static_cast<int>(s.size()));
    return out.data();
}

// Every form of a password that must not show, made by the demo device's own
// cipher: the enciphered header form and the type-8 body under its key.
std::vector<std::string> formsOf(const std::string& password)
{
    const DvrLoginSettings keys = GetDvrLoginSettings();
    const std::string cipher = democrypto::EncipheredCredential(password, keys.credentialKey);
    const std::string body = democrypto::Des(password.substr(0, 63), keys.bodyKey, false);
    return {password, base64(password), hexGroups(password), cipher, hexGroups(cipher), body, hexGroups(body)};
}

// The device engine through its table, as the core holds it.
struct Engine {
    Engine() : ops(_plugin_info.create_prob(nullptr)), handle(ops->network_startup()) {}
    ~Engine()
    {
        ops->network_cleanup(handle);
        _plugin_info.clearup_prob(ops);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    afk_prob_ops* ops;
    long handle;
};

class CredentialsLogTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        m_saved = GetDvrLoginSettings();
        tagLogSetInfo info{};
        std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", m_dir.file("sdk.log").c_str());
        info.nPrintStrategy = 1;
        ASSERT_EQ(Log_OpenFn(&info), 0);
    }
    void TearDown() override
    {
        LogOne_CloseH();
        SetDvrLoginSettings(m_saved);
        SdkTest::TearDown();
    }

    // One login of the engine in the given form; the device is released.
    void engineLogin(DemoDevice& dev, const char* password, int type, void* param = nullptr)
    {
        int error = 0;
        std::string ip = "127.0.0.1";
        afk_device_s* d = m_engine.ops->try_connect(m_engine.handle, ip.data(), dev.port(), const_cast<char*>(kUser),
                                            const_cast<char*>(password), type, param, nullptr, nullptr, nullptr,
                                            &error, 1000, 1, false, 1000, 0, 64 * 1024, 0, 0, nullptr, 4, nullptr,
                                            nullptr);
        if (d != nullptr) {
            d->close(d);
            d->dev_decref(d);
        }
    }

    talvo::test::TempDir m_dir{"credlog"};
    Engine m_engine;
    DvrLoginSettings m_saved;
};

}  // namespace

TEST_F(CredentialsLogTest, NoLogLineCarriesAPasswordOrItsDigest)
{
    DeviceOptions o;
    o.authenticate = true;
    o.user = kUser;
    o.password = kPassword;
    o.maxAttempts = 100;
    char extra[] = "box-extra";
    struct Form {
        int type;
        void* param;
        bool digest;
    } forms[] = {{20, nullptr, false}, {0, nullptr, false},  {8, nullptr, false},
                 {9, extra, false},    {12, nullptr, false}, {17, nullptr, false},
                 {20, nullptr, true}};
    for (bool clearRetry : {false, true}) {
        DvrLoginSettings s = m_saved;
        s.allowClearTextRetry = clearRetry;
        SetDvrLoginSettings(s);
        for (const Form& f : forms) {
            DeviceOptions d = o;
            d.offerDigest = f.digest;
            DemoDevice dev(d);
            ASSERT_TRUE(dev.start());
            engineLogin(dev, kPassword, f.type, f.param);
            engineLogin(dev, kWrongPassword, f.type, f.param);
            EXPECT_GE(dev.loginsAccepted(), 1u) << "form " << f.type;
            EXPECT_GE(dev.loginsRefused(), 1u) << "form " << f.type;
        }
    }
    // The SDK's own login, accepted and refused.
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int error = 0;
    LLONG h = login(dev, nullptr, kUser, kPassword, &error);
    EXPECT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    if (h != 0) CLIENT_Logout(h);
    EXPECT_EQ(login(dev, nullptr, kUser, kWrongPassword, &error), 0);

    LogOne_CloseH();
    const std::string log = talvo::test::readFile(m_dir.file("sdk.log"));
    ASSERT_NE(log.find("Parse login response err"), std::string::npos) << "the refusals were logged";
    for (const char* password : {kPassword, kWrongPassword}) {
        for (const std::string& form : formsOf(password)) {
            ASSERT_FALSE(form.empty());
            EXPECT_EQ(log.find(form), std::string::npos) << "the log carries a form of " << password;
        }
    }
    static const std::regex digest("[0-9A-Fa-f]{32}");
    std::smatch m;
    EXPECT_FALSE(std::regex_search(log, m, digest)) << "a digest in the log: " << m.str();
}

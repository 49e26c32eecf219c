// Configuration tables between the demo device and the converter: the
// device's configuration services, reads and writes by name, and the stored
// table judged against the expected one by python3's json equality.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_newconfig.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/testsupport/TestSupport.h"

namespace coretest {

// A test seeds m_manager with a table, calls read and write over the login that SetUp prepared,
// and ends with expectStored. The helpers use fatal assertions, which leave only the helper
// itself, so a caller must wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
class ConfigEndToEndTest : public DeviceTest {
protected:
    static constexpr int kConfigWait = 2000;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](talvo::demo::DemoDevice& d) {
            talvo::demo::installConfigServices(d, &m_services);
            talvo::demo::installConfigManager(d, &m_manager);
        });
    }

    static std::string golden(const std::string& file)
    {
        return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
    }
    static NetSDK::Json::Value parsed(const std::string& text)
    {
        NetSDK::Json::Value v;
        // EXPECT, because ASSERT cannot be used in a function that returns a value: text that does
        // not parse fails the test, yet the caller still gets v.
        EXPECT_TRUE(NetSDK::Json::Reader().parse(text, v, false)) << text.substr(0, 200);
        return v;
    }

    // The device's answer for all channels of `name`.
    void read(const char* name, std::string& answer)
    {
        std::vector<char> buffer(1 << 20);
        int error = -1;
        // A writable copy with its terminator, so "Encode" takes 7 bytes.
        std::vector<char> nameBuf(name, name + std::strlen(name) + 1);
        ASSERT_EQ(
            CLIENT_GetNewDevConfig(m_login, nameBuf.data(), -1, buffer.data(), buffer.size(), &error, kConfigWait), 1)
            << std::hex << CLIENT_GetLastError();
        // Copies up to the first zero byte, which drops the unused rest of the 1 MiB buffer.
        answer = buffer.data();
    }

    // Channel -1 addresses all channels at once, so text holds the whole array, not one channel's
    // object.
    void write(const char* name, const std::string& text)
    {
        int error = -1;
        int restart = -1;
        std::vector<char> nameBuf(name, name + std::strlen(name) + 1);
        std::vector<char> textBuf(text.begin(), text.end());
        // The terminator is counted in the size passed below.
        textBuf.push_back('\0');
        ASSERT_EQ(CLIENT_SetNewDevConfig(m_login, nameBuf.data(), -1, textBuf.data(), static_cast<int>(textBuf.size()),
                                         &error, &restart, kConfigWait),
                  1)
            << std::hex << CLIENT_GetLastError();
    }

    // The device's stored `name` equals `expected` (python3 judges).
    void expectStored(const char* name, const NetSDK::Json::Value& expected)
    {
        // The skip returns from this helper only; the reads and writes before it have already been
        // checked, but the stored table is not.
        if (!talvo::test::missingPython().empty()) {
            GTEST_SKIP() << "python3 is missing";
        }
        talvo::test::TempDir dir("configsdk-e2e");
        const std::string stored = dir.file("stored.json");
        const std::string wanted = dir.file("expected.json");
        ASSERT_TRUE(talvo::test::writeFile(stored, m_manager.table(name)));
        ASSERT_TRUE(talvo::test::writeFile(wanted, NetSDK::Json::FastWriter().write(expected)));
        const talvo::test::CommandResult r = talvo::test::runCommand(
            talvo::test::python3() + " " + golden("judge.py") + " " + stored + " " + wanted, true);
        // The judge reports equality by exit status 0; its output is shown otherwise.
        EXPECT_EQ(r.status, 0) << r.output;
    }

    talvo::demo::ConfigServices m_services;
    talvo::demo::ConfigManager m_manager;
};

}  // namespace coretest

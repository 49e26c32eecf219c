// The configuration module's tests: a started SDK logged in to a demo
// device with its configuration services, and a CDevConfig of the test's
// own whose host knows that one device.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"

namespace configtest {

using namespace std::chrono_literals;

class TestHost : public IDevConfigHost {
public:
    afk_device_s* device = nullptr;
    int defaultWait = 300;
    std::atomic<uint32_t> lastError{0};
    std::string recordGeneral;  // the text reply of the record-general request ("" fails)
    std::string services;       // the "system.listService" reply ("" fails)
    int streamProtocol = -1;    // the stream-media ability (-1 fails)

    bool IsDeviceValid(afk_device_s* d) override { return d != nullptr && d == device; }
    int DefaultWaitMs() override { return defaultWait; }
    void SetLastError(uint32_t code) override { lastError = code; }
    int TextQuery(afk_device_s*, TextRequest, const char*, char* reply, int size, int* returned, int) override
    {
        if (recordGeneral.empty()) return static_cast<int>(NET_NETWORK_ERROR);
        std::snprintf(reply, static_cast<std::size_t>(size), "%s", recordGeneral.c_str());
        *returned = static_cast<int>(std::strlen(reply));
        return 0;
    }
    int ListServices(afk_device_s*, char* reply, int size, int* returned, int) override
    {
        if (services.empty()) return static_cast<int>(NET_UNSUPPORTED);
        std::snprintf(reply, static_cast<std::size_t>(size), "%s", services.c_str());
        *returned = static_cast<int>(std::strlen(reply));
        return 0;
    }
    int StreamMediaAbility(afk_device_s*, QX_STREAM_MEDIA_EN* out, int) override
    {
        if (streamProtocol < 0) return static_cast<int>(NET_UNSUPPORTED);
        out->emProtocolType = streamProtocol;
        return 0;
    }
};

inline int code(uint32_t c) { return static_cast<int>(c); }

// Little-endian words of a device block held as a string.
inline void put32(std::string& s, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
inline uint32_t get32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

inline talvo::demo::DeviceOptions deviceOptions(uint16_t channels = 4)
{
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = "operator";
    o.password = "s3cret-pass";
    o.channelCount = channels;
    return o;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { start(deviceOptions()); }
    void start(const talvo::demo::DeviceOptions& options)
    {
        ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
        NET_PARAM p{};
        p.nLoginWaitMs = 2000;
        p.nConnectTimeoutMs = 1000;
        p.nConnectTries = 1;
        p.nRequestWaitMs = 1000;
        CLIENT_SetNetworkParam(&p);
        m_dev = std::make_unique<talvo::demo::DemoDevice>(options);
        talvo::demo::installConfigServices(*m_dev, &m_services);
        ASSERT_TRUE(m_dev->start());
        int error = 0;
        // The set-up login may take longer on a loaded machine than the
        // short wait the tests' own calls get.
        NET_PARAM longer{};  // zero fields keep their values
        longer.nLoginWaitMs = 10000;
        CLIENT_SetNetworkParam(&longer);
        m_login = CLIENT_LoginEx2("127.0.0.1", m_dev->port(), "operator", "s3cret-pass", EM_LOGIN_SPEC_CAP_MOBILE,
                                  nullptr, &m_info, &error);
        longer.nLoginWaitMs = 2000;
        CLIENT_SetNetworkParam(&longer);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
        m_host.device = reinterpret_cast<afk_device_s*>(m_login);
        m_config = std::make_unique<CDevConfig>(&m_host);
    }
    void TearDown() override
    {
        m_config.reset();
        if (m_login != 0) CLIENT_Logout(m_login);
        CLIENT_Cleanup();
        m_dev.reset();
    }
    afk_device_s* dev() { return m_host.device; }
    // Configuration requests the device saw of one command.
    std::size_t seen(uint8_t command) const
    {
        std::size_t n = 0;
        for (const auto& r : m_services.requests()) n += r.command == command ? 1 : 0;
        return n;
    }

    talvo::demo::ConfigServices m_services;
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    TestHost m_host;
    std::unique_ptr<CDevConfig> m_config;
    NET_DEVICEINFO_Ex m_info{};
    LLONG m_login = 0;
};

}  // namespace configtest

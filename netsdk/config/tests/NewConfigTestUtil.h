// The configuration-by-name tests: a started SDK logged in to a demo device
// with its configuration manager, and a CDevNewConfig of the test's own
// whose host answers the transport question and the ability words as the
// test sets them and records what reaches the binary bridge.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

namespace newconfigtest {

inline int code(uint32_t c) { return static_cast<int>(c); }

// A converter between the older text and JSON-RPC tables for the tests:
// the older text of these tests is already a JSON object of members, which
// becomes "params"."table" as it is.
class TestFixConverter : public INewConfigFixConverter {
public:
    bool Serialize(const NewConfigFixRequest& r, std::string& reply) override
    {
        NetSDK::Json::Value members, out;
        NetSDK::Json::Reader reader;
        if (!reader.parse(std::string(r.packet, static_cast<std::size_t>(r.packetLength)), members, false)) return false;
        // A text with one member "Table" stands for a table that is not an object.
        out["params"]["table"] = members.isMember("Table") ? members["Table"] : members;
        out["result"] = true;
        out["channel"] = r.channel;
        NetSDK::Json::FastWriter w;
        reply = w.write(out);
        return true;
    }
    int Deserialize(const NewConfigFixRequest& r, const char* table) override
    {
        NetSDK::Json::Value current, overlay;
        NetSDK::Json::Reader reader;
        if (!reader.parse(std::string(table), overlay, false) || !reader.parse(std::string(r.parse), current, false))
            return 0;
        if (overlay.isMember("Refuse")) return -1;  // a table the converter will not lay over
        for (const std::string& k : overlay.getMemberNames()) current[k] = overlay[k];
        NetSDK::Json::FastWriter w;
        w.setTight(true);
    w.omitEndingLineFeed();
        const std::string text = w.write(current);
        if (static_cast<int>(text.size()) >= r.parseLength) return -1;
        std::snprintf(r.parse, static_cast<std::size_t>(r.parseLength), "%s", text.c_str());
        return 1;
    }
};

struct BridgeCall {
    bool write = false;
    std::string name;
    int channel = 0;
    std::string table;
};

class TestNewConfigHost : public INewConfigHost {
public:
    afk_device_s* device = nullptr;
    int protocol = 2;  // the generation every configuration question gets
    int methodProtocol = 2;
    std::map<int, uint32_t> words;
    int deviceType = 0;
    int channels = 4;
    bool converter = true;
    int bridgeResult = 0;
    std::function<void()> onBridge;  // run as the bridge is asked (on the asking thread)
    int snapInterval = -1;  // the numbered snapshot-upload interval (-1: not served)
    std::atomic<uint32_t> sequence{0x400000};
    std::vector<std::string> listed{"log.getCaps", "videoDiagnosisServerManager.getCaps"};

    bool IsDeviceValid(afk_device_s* d) override { return d != nullptr && d == device; }
    uint32_t PacketSequence() override { return ++sequence; }
    int GeneralWaitMs() override { return 1000; }
    int QuerySupportProtocol(afk_device_s*, ProtocolPurpose purpose, int, const char*, const char*) override
    {
        return purpose == ProtocolPurpose::ConfigByName ? protocol : methodProtocol;
    }
    bool IsMethodSupported(afk_device_s*, const char* method, int) override
    {
        for (const std::string& m : listed)
            if (m == method) return true;
        return false;
    }
    uint32_t AbilityWord(afk_device_s*, int word, bool, int) override
    {
        auto it = words.find(word);
        return it == words.end() ? 0 : it->second;
    }
    int DeviceType(afk_device_s*) override { return deviceType; }
    int ChannelCount(afk_device_s*) override { return channels; }
    int GetDevConfigFromBinary(afk_device_s*, const char* name, int channel, char* out, uint32_t size, int) override
    {
        record({false, name, channel, {}});
        if (onBridge) onBridge();
        if (bridgeResult >= 0) std::snprintf(out, size, "{\"result\":true,\"params\":{\"table\":{\"From\":\"B2\"}}}");
        return bridgeResult;
    }
    int SetDevConfigFromBinary(afk_device_s*, const char* name, int channel, const char* table, uint32_t, int) override
    {
        record({true, name, channel, table});
        if (onBridge) onBridge();
        return bridgeResult;
    }
    int GetSnapUploadInterval(afk_device_s*, int, int32_t* interval, int) override
    {
        if (snapInterval < 0) return code(NET_UNSUPPORTED);
        *interval = snapInterval;
        return 0;
    }
    int SetSnapUploadInterval(afk_device_s*, int32_t interval, int) override
    {
        if (snapInterval < 0) return code(NET_UNSUPPORTED);
        snapInterval = interval;
        return 0;
    }
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override
    {
        if (!converter) return nullptr;
        return std::make_unique<TestFixConverter>();
    }

    std::vector<BridgeCall> bridgeCalls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void record(const BridgeCall& c)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(c);
    }
    mutable std::mutex m_mutex;
    std::vector<BridgeCall> m_calls;
};

inline NetSDK::Json::Value parseJson(const std::string& text)
{
    NetSDK::Json::Value v;
    NetSDK::Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

class NewConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
        NET_PARAM p{};
        p.nLoginWaitMs = 2000;
        p.nConnectTimeoutMs = 1000;
        p.nConnectTries = 1;
        p.nRequestWaitMs = 1000;
        CLIENT_SetNetworkParam(&p);
        talvo::demo::DeviceOptions o;
        o.channelCount = 4;
        m_dev = std::make_unique<talvo::demo::DemoDevice>(o);
        talvo::demo::installConfigManager(*m_dev, &m_manager);
        ASSERT_TRUE(m_dev->start());
        int error = 0;
        // The set-up login may take longer on a loaded machine than the
        // short wait the tests' own calls get.
        NET_PARAM longer{};  // zero fields keep their values
        longer.nLoginWaitMs = 10000;
        CLIENT_SetNetworkParam(&longer);
        m_login = CLIENT_LoginEx2("127.0.0.1", m_dev->port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                                  &m_info, &error);
        longer.nLoginWaitMs = 2000;
        CLIENT_SetNetworkParam(&longer);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
        m_host.device = reinterpret_cast<afk_device_s*>(m_login);
        m_config = std::make_unique<CDevNewConfig>(&m_host);
        m_first = m_dev->jsonRequests().size();
    }
    void TearDown() override
    {
        m_config.reset();
        if (m_login != 0) CLIENT_Logout(m_login);
        CLIENT_Cleanup();
        m_dev.reset();
    }
    afk_device_s* dev() { return m_host.device; }

    // The JSON requests the device received since the test began.
    std::vector<talvo::demo::JsonRequest> requests() const
    {
        auto all = m_dev->jsonRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_first), all.end()};
    }
    std::vector<talvo::demo::JsonRequest> requests(const std::string& method) const
    {
        std::vector<talvo::demo::JsonRequest> out;
        for (const auto& r : requests())
            if (r.method == method) out.push_back(r);
        return out;
    }
    // Every request text the device received, judged by python3's json.loads
    // (one run: python's start is slow on a loaded machine).
    void everyRequestIsJson()
    {
        std::vector<std::string> texts;
        // One text a line: the line feed the compact writer ends a text with
        // is the line's own.
        for (const auto& r : m_dev->jsonRequests()) {
            std::string t = r.text;
            while (!t.empty() && t.back() == '\n') t.pop_back();
            texts.push_back(t);
        }
        for (const auto& t : m_manager.textRequests()) texts.push_back(t);
        if (texts.empty()) return;
        if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
        // A folder of this test's own: tests of this binary run side by side.
        talvo::test::TempDir dir("newconfig-json");
        const std::string path = dir.file("requests.txt");
        {
            std::ofstream f(path, std::ios::binary);
            for (const std::string& t : texts) f << t << '\n';
        }
        const std::string cmd = talvo::test::python3() +
                                " -c \"import json,sys\nfor l in open(sys.argv[1], encoding='utf-8'): "
                                "json.loads(l)\" " + path;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "a request the device received is not JSON";
    }

    talvo::demo::ConfigManager m_manager;
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    TestNewConfigHost m_host;
    std::unique_ptr<CDevNewConfig> m_config;
    NET_DEVICEINFO_Ex m_info{};
    LLONG m_login = 0;
    std::size_t m_first = 0;
};

}  // namespace newconfigtest

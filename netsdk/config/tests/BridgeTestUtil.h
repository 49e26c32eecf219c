// The binary bridge's test fixture: a logged-in demo device with its
// configuration services, a bridge host whose commands below 37 go to the
// binary module and the others to the numbered commands, a by-name text
// store of its own, and a fixed-name converter that shows a structure's
// bytes as hex ("Bytes") and lays "Set" ({"offset": byte}) or a "Title"
// over them. A table may address one stage of a merged name by the stage's
// name ({"Network_DNS": {"Set": ...}}); the other stages then see no change.
#pragma once

#include "netsdk/config/BinaryConfigBridge.h"
#include "netsdk/config/NumberedConfig.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace bridgetest {

using namespace configtest;

inline std::string hexOf(const char* p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline std::string tight(const NetSDK::Json::Value& v)
{
    NetSDK::Json::FastWriter w;
    w.setTight(true);
    return w.write(v);
}

struct ConverterLog {
    std::vector<int> merges;
    std::vector<std::string> previous;
    bool refuseSerialize = false;
    int videoStandard = -1;  // of the last request
    // Every conversion's name and data type, in order ("Email/0").
    std::vector<std::string> stages;
    // Adds members a test's stage answers carry to a read's table.
    std::function<void(const NewConfigFixRequest&, NetSDK::Json::Value& table)> decorate;
};

// The member a stage of a merged name answers with (null: "Bytes").
inline const char* memberOf(const std::string& name)
{
    if (name == "DVRIP_REGISTER") return "RegisterServer";
    if (name == "DVRIP_TRANS") return "StreamPolicy";
    return nullptr;
}

class ByteConverter : public INewConfigFixConverter {
public:
    explicit ByteConverter(ConverterLog& log) : m_log(log) {}
    bool Serialize(const NewConfigFixRequest& r, std::string& reply) override
    {
        if (m_log.refuseSerialize || r.packet == nullptr) return false;
        m_log.stages.push_back(std::string(r.name) + "/" + std::to_string(r.dataType));
        m_log.merges.push_back(r.merge);
        m_log.videoStandard = r.videoStandard;
        m_log.previous.push_back(r.previousAnswer != nullptr ? r.previousAnswer : "");
        NetSDK::Json::Value out;
        out["channel"] = r.channel;
        out["id"] = 0;
        NetSDK::Json::Value& table = out["params"]["table"];
        if (std::string(r.name) == "ChannelTitle") table["Title"] = std::string(r.packet);
        else if (std::string(r.name) == "RemoteStorageLimit") table[0]["Bytes"] = hexOf(r.packet, r.packetLength);
        else if (const char* member = memberOf(r.name)) table[member] = hexOf(r.packet, r.packetLength);
        else table["Bytes"] = hexOf(r.packet, r.packetLength);
        if (r.merge != 0) table["Merged"] = true;
        if (m_log.decorate) m_log.decorate(r, table);
        out["result"] = true;
        reply = tight(out);
        return true;
    }
    int Deserialize(const NewConfigFixRequest& r, const char* text) override
    {
        m_log.stages.push_back(std::string(r.name) + "/" + std::to_string(r.dataType));
        m_log.merges.push_back(r.merge);
        m_log.videoStandard = r.videoStandard;
        NetSDK::Json::Value table;
        NetSDK::Json::Reader reader;
        if (!reader.parse(std::string(text), table, false)) return 0;
        if (table.isArray() && !table.empty()) table = NetSDK::Json::Value(table[0]);  // a table of one entry
        if (!table.isObject()) return 0;
        if (table.isMember(r.name)) table = NetSDK::Json::Value(table[r.name]);  // the part of one stage
        if (!table.isObject()) return 0;
        if (table.isMember("Refuse")) return -1;
        // A table that one stage of a two-stage name does not take ("RefuseStage": its merge value).
        if (table.isMember("RefuseStage") && table["RefuseStage"].asInt() == r.merge) return -1;
        if (table.isMember("Title")) {
            std::snprintf(r.parse, static_cast<std::size_t>(r.parseLength), "%s", table["Title"].asCString());
            return 1;
        }
        for (const std::string& k : table["Set"].getMemberNames()) {
            const int at = std::atoi(k.c_str());
            if (at < 0 || at >= r.parseLength) return -1;
            r.parse[at] = static_cast<char>(table["Set"][k].asInt());
        }
        return 1;
    }

private:
    ConverterLog& m_log;
};

// The bridge's way to the test's modules: commands below 37 are the
// binary module's, the others the numbered commands'.
class BridgeHost : public IBinaryBridgeHost {
public:
    BridgeHost(TestHost& host, std::unique_ptr<CDevConfig>& config) : m_host(host), m_config(config) {}
    ConverterLog log;
    bool converter = true;
    // Codes the host answers for a command's reads or writes instead of the device.
    std::map<uint32_t, int> readFails;
    std::map<uint32_t, int> writeFails;
    bool IsDeviceValid(afk_device_s* d) override { return m_host.IsDeviceValid(d); }
    int ChannelCount(afk_device_s*) override { return 4; }
    int GetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     uint32_t* returned, int waitMs) override
    {
        if (const auto it = readFails.find(command); it != readFails.end()) return it->second;
        if (command >= kFirstNumbered)
            return CNumberedConfig(m_host, *m_config)
                .GetDevNewConfig(device, command, channel, buffer, size, returned, waitMs);
        return m_config->GetDevConfig(device, command, channel, buffer, size, returned, waitMs);
    }
    int SetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     int waitMs) override
    {
        if (const auto it = writeFails.find(command); it != writeFails.end()) return it->second;
        if (command >= kFirstNumbered)
            return CNumberedConfig(m_host, *m_config).SetDevNewConfig(device, command, channel, buffer, size, waitMs);
        return m_config->SetDevConfig(device, command, channel, buffer, size, waitMs);
    }
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override
    {
        if (!converter) return nullptr;
        return std::make_unique<ByteConverter>(log);
    }
    // The configurations by name: texts the test sets; a name without one
    // answers as a device without it.
    std::map<std::string, std::string> texts;
    int textWriteResult = 0;
    std::vector<std::pair<std::string, int>> byName;  // name and channel of every request
    int GetConfigByName(afk_device_s*, const char* name, int channel, char* out, uint32_t outSize, int) override
    {
        byName.emplace_back(name, channel);
        const auto it = texts.find(name);
        if (it == texts.end()) return code(NET_UNSUPPORTED);
        if (it->second.size() >= outSize) return code(NET_INSUFFICIENT_BUFFER);
        std::memcpy(out, it->second.c_str(), it->second.size() + 1);
        return 0;
    }
    int SetConfigByName(afk_device_s*, const char* name, int channel, char* text, uint32_t textSize, int) override
    {
        byName.emplace_back(name, channel);
        if (textWriteResult < 0) return textWriteResult;
        texts[name] = std::string(text, ::strnlen(text, textSize));
        return 0;
    }

private:
    static constexpr uint32_t kFirstNumbered = 37;
    TestHost& m_host;
    std::unique_ptr<CDevConfig>& m_config;
};

constexpr uint8_t kRead = 0xA3;
constexpr uint8_t kWrite = 0xC1;
constexpr int kWait = 1000;

class BinaryBridgeTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installDeviceBlockImages(*m_dev, m_services);
        m_host.recordGeneral = talvo::demo::kDemoVideoStandards;
        m_services.setBlock(0, 1, "3&&2026,3,5,0,2,0::2026,10,5,0,3,0");
        m_services.setBlock(120, 0, std::string("\x03\0\0\0\x11\0\0\0", 8));
        m_services.setBlock(2, 0, std::string(88, '\0'));
    }
    int get(const char* name, int channel, std::string& answer, uint32_t size = 65536)
    {
        std::vector<char> out(size, 'x');
        const int r = bridge().GetDevConfigFromBinary(dev(), name, channel, out.data(), size, kWait);
        answer = r == 1 ? std::string(out.data()) : std::string();
        return r;
    }
    int set(const char* name, int channel, const std::string& table)
    {
        return bridge().SetDevConfigFromBinary(dev(), name, channel, table.c_str(),
                                               static_cast<uint32_t>(table.size()), kWait);
    }
    // Configuration requests of one kind from `from` on.
    std::vector<talvo::demo::ConfigRequest> requestsSince(std::size_t from, uint8_t command) const
    {
        std::vector<talvo::demo::ConfigRequest> out;
        const auto all = m_services.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].command == command) out.push_back(all[i]);
        return out;
    }
    std::string answerOf(int channel, const std::string& bytes)
    {
        NetSDK::Json::Value v;
        v["channel"] = channel;
        v["id"] = 0;
        v["params"]["table"]["Bytes"] = bytes;
        v["result"] = true;
        return tight(v);
    }

    CBinaryConfigBridge bridge() { return CBinaryConfigBridge(m_bridgeHost, *m_config); }

    BridgeHost m_bridgeHost{m_host, m_config};
};

}  // namespace bridgetest

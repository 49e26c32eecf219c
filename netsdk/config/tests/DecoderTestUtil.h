// The decoder tests' demo device (the configuration tests' logged-in demo
// device): a decoder whose "Decode.Cfg" answer the test sets, which answers every channel's source-encoder read
// ("CfgDigitalChn") with an encoder of its own (10.0.0.<channel>, port
// 37000 + channel) and acknowledges every switch, keeping what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoDevice.h"

namespace decodertest {

using talvo::demo::DemoDevice;
using talvo::demo::Packet;

using configtest::code;

constexpr uint32_t kCmdList = 64;
constexpr int kWait = 1000;

inline std::string valueOf(const std::string& text, const std::string& key)
{
    std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    std::string v = text.substr(at + key.size());
    return v.substr(0, v.find("\r\n"));
}

// A decoder on the demo device: its "Decode.Cfg" answer, the source encoder
// of each channel ("CfgDigitalChn" reads), and the switches it was sent.
class DecoderTest : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(configtest::ConfigTest::SetUp());
        m_dev->setTextRequest("Talvo.Device.Decode.Cfg",
                              [this](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                                  return "TransactionID:" + valueOf(text, "TransactionID:") +
                                         "\r\nMethod:GetParameterValuesResponse\r\nParameterName:"
                                         "Talvo.Device.Decode.Cfg\r\n" + decodeLines + "FaultCode:OK\r\n\r\n";
                              });
        m_dev->setHandler(0xA3, [this](DemoDevice& d, DemoDevice::ConnId c, const Packet& p) {
            const int channel = std::stoi(valueOf(p.ext, "DisChn:"));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_asked.push_back(channel);
            }
            if (channel == silentChannel) return;
            Packet a = Packet::make(0xB3, "ProtocolType:CfgDigitalChn\r\nPacketSequence:" +
                                              valueOf(p.ext, "PacketSequence:") + "\r\nResult:OK\r\nIP:10.0.0." +
                                              std::to_string(channel) + "\r\nPort:" + std::to_string(37000 + channel) +
                                              "\r\nEnable:True\r\nDstChn:" + std::to_string(channel % 7) +
                                              "\r\nProtoType:TalvoRtsp\r\nUserName:u" + std::to_string(channel) +
                                              "\r\n\r\n");
            a.header[16] = p.header[16];
            d.sendPacket(c, a);
        });
        m_dev->setHandler(0xC1, [this](DemoDevice& d, DemoDevice::ConnId c, const Packet& p) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_switches.push_back(p.ext);
            }
            Packet a = Packet::make(0xC1, "ProtocolType:CfgDigitalChn\r\nPacketSequence:" +
                                              valueOf(p.ext, "PacketSequence:") + "\r\nResult:OK\r\n\r\n");
            a.header[16] = p.header[16];
            d.sendPacket(c, a);
        });
    }
    std::vector<int> asked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }
    std::vector<std::string> switches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_switches;
    }
    // The SDK's result of a numbered read or write: 0, or the last error.
    int get(uint32_t command, void* record, uint32_t size, uint32_t* returned, int wait = kWait)
    {
        return CLIENT_GetDevConfig(m_login, command, -1, record, size, returned, wait) ? 0
                                                                                        : code(CLIENT_GetLastError());
    }
    int set(uint32_t command, void* record, uint32_t size)
    {
        return CLIENT_SetDevConfig(m_login, command, -1, record, size, kWait) ? 0 : code(CLIENT_GetLastError());
    }

    std::string decodeLines;
    std::atomic<int> silentChannel{-1};
    std::mutex m_mutex;
    std::vector<int> m_asked;
    std::vector<std::string> m_switches;
};

}  // namespace decodertest

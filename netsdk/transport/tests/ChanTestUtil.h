// Helpers of the channel and request tests: a demo device to log in to, the
// login itself, and a JSON channel record with its slots and wait event.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrConnect.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

// Channel kinds in test messages and in the arithmetic of request ids.
inline int number(ChannelKind k) { return static_cast<int>(k); }
inline std::ostream& operator<<(std::ostream& o, ChannelKind k) { return o << static_cast<int>(k); }

namespace chantest {

inline NetSDK::Json::Value parse(const std::string& text)
{
    NetSDK::Json::Value v;
    NetSDK::Json::Reader().parse(text, v, false);
    return v;
}

using namespace std::chrono_literals;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;
using talvo::demo::Packet;

inline DeviceOptions account(uint8_t protocol)
{
    DeviceOptions o;
    o.authenticate = true;
    o.user = "viewer";
    o.password = "pw";
    o.protocolVersion = protocol;
    o.channelCount = 4;
    return o;
}

// The sub-connection a channel opens itself: to the demo device on
// 127.0.0.1, one try, 2 s to connect and 2 s for the acknowledgement.
inline afk_connect_param_t loopbackConnection(const DemoDevice& dev, long engine, int32_t connectId,
                                              uint32_t recvBufSize, int32_t purpose = 0)
{
    afk_connect_param_t c{};
    std::strcpy(c.szDevIp, "127.0.0.1");
    c.nDevPort = dev.port();
    c.nConnectID = connectId;
    c.nRecvBufSize = recvBufSize;
    c.nConnTimeout = 2000;
    c.nTryTimes = 1;
    c.nPurpose = purpose;
    c.nAckWait = 2000;
    c.engine = reinterpret_cast<void*>(engine);
    return c;
}

// What a channel's callback delivered, call by call: a copy of the data (up
// to 16 MB), the length, the parameter and whether the data was null.
struct Deliveries {
    struct Call {
        std::string data;
        unsigned length;
        intptr_t param;
        bool nullData;
    };
    std::mutex mutex;
    std::vector<Call> calls;

    void add(unsigned char* data, unsigned int length, void* param)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Call call{};
        call.length = length;
        call.param = reinterpret_cast<intptr_t>(param);
        call.nullData = data == nullptr;
        if (data != nullptr && length < (1u << 24)) call.data.assign(reinterpret_cast<char*>(data), length);
        calls.push_back(call);
    }
    // The channel callback; the user value is the Deliveries.
    static int callback(afk_channel_s*, unsigned char* data, unsigned int length, void* param, void* user)
    {
        static_cast<Deliveries*>(user)->add(data, length, param);
        return 0;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    Call at(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.at(i);
    }
};

// How long a session's login waits for the device's answers.
constexpr int kSessionLoginWaitMs = 2000;

// A logged-in device; closed and released at the end.
struct Session {
    explicit Session(DemoDevice& dev, long engine, afk_disconnect_callback disconnect = nullptr,
                     afk_event_callback event = nullptr, void* user = nullptr, bool reconnect = false)
        : device(dev)
    {
        int error = 0;
        std::string ip = "127.0.0.1";
        d = try_connect_qxdvr(engine, ip.data(), dev.port(), const_cast<char*>("viewer"), const_cast<char*>("pw"), 20,
                              nullptr, disconnect, event, user, &error, kSessionLoginWaitMs, 1, reconnect, 2000, 0,
                              256 * 1024, 0, 0, nullptr, 4, nullptr, nullptr);
        EXPECT_NE(d, nullptr) << "login error " << error;
        if (d != nullptr) {
            dev.waitForConnections(1, 2s);
            conns = dev.connections();
        }
    }
    ~Session()
    {
        if (d != nullptr) {
            d->close(d);
            d->dev_decref(d);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    CDvrDevice* dvr() const { return static_cast<CDvrDevice*>(d); }
    // The device's end of the main connection (the first one accepted).
    DemoDevice::ConnId mainConn() const { return conns.empty() ? 0 : conns.front(); }
    // Packets of one command the device received on its main connection.
    std::vector<Packet> received(uint8_t command) const
    {
        std::vector<Packet> out;
        for (const Packet& p : device.received(mainConn())) {
            if (p.command() == command) out.push_back(p);
        }
        return out;
    }
    bool waitFor(uint8_t command, std::size_t count, std::chrono::milliseconds timeout = 3000ms) const
    {
        return tptest::waitFor([&] { return received(command).size() >= count; }, timeout);
    }

    DemoDevice& device;
    afk_device_s* d = nullptr;
    std::vector<DemoDevice::ConnId> conns;
};

// A test logged in to its own demo device: startDevice (from SetUp or the
// test) makes, starts and logs in; the session ends before the device.
class DeviceFixture : public ::testing::Test {
protected:
    // `prepare` runs on the device before it starts (filters, handlers).
    void startDevice(const DeviceOptions& options, const std::function<void(DemoDevice&)>& prepare = {})
    {
        m_dev = std::make_unique<DemoDevice>(options);
        if (prepare) prepare(*m_dev);
        ASSERT_TRUE(m_dev->start());
        m_session = std::make_unique<Session>(*m_dev, m_engine.handle);
        ASSERT_NE(m_session->d, nullptr);
    }
    void TearDown() override
    {
        m_session.reset();
        m_dev.reset();
    }

    tptest::Engine m_engine{2};
    std::unique_ptr<DemoDevice> m_dev;
    std::unique_ptr<Session> m_session;
};

// What a JSON channel's caller keeps: slots, receive buffer, wait event, and
// every delivered answer.
struct JsonCaller {
    explicit JsonCaller(std::size_t bufferSize = 64 * 1024) : buffer(bufferSize)
    {
        CreateEventEx(event, false, false);
    }
    ~JsonCaller() { CloseEventEx(event); }

    static int callback(afk_channel_s*, unsigned char* data, unsigned int length, void* record, void* user)
    {
        auto* self = static_cast<JsonCaller*>(user);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->answers.emplace_back(data != nullptr ? std::string(reinterpret_cast<char*>(data), length)
                                                       : std::string());
            if (record != reinterpret_cast<void*>(-1) && record != nullptr) {
                self->lastJsonLength = static_cast<afk_json_channel_param*>(record)->jsonLength;
            }
        }
        SetEventEx(self->event);
        return 0;
    }

    afk_json_channel_param record(uint32_t requestId, const std::string& json, bool useBuffer = true)
    {
        request = json;
        afk_json_channel_param p{};
        p.fun = callback;
        p.userdata = this;
        p.requestId = requestId;
        p.jsonText = request.c_str();
        p.jsonLength = static_cast<int32_t>(request.size());
        p.recvBuf = useBuffer ? buffer.data() : nullptr;
        p.recvBufSize = static_cast<int32_t>(buffer.size());
        p.lengthSlot = &length;
        p.jsonLengthSlot = &jsonLength;
        p.binaryLengthSlot = &binaryLength;
        p.prevIndex = -1;
        p.waitEvent = &event;
        p.resultSlot = &result;
        p.status2Slot = &status2;
        p.objectId = &objectId;
        p.answerHolder = &holder;
        return p;
    }
    bool wait(unsigned ms = 3000) { return WaitForSingleObjectEx(event, ms) == 0; }
    std::vector<std::string> delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answers;
    }

    std::vector<unsigned char> buffer;
    std::string request;
    COSEvent event;
    int32_t length = 0, jsonLength = 0, binaryLength = 0, result = 0, status2 = 0;
    uint32_t objectId = 0;
    QXTools::CBaseReferablePtr holder;
    std::mutex mutex;
    std::vector<std::string> answers;
    int32_t lastJsonLength = 0;
};

}  // namespace chantest

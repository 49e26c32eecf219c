// The device end of the P2P path, for tests and benchmarks: registers a device
// id with a P2P server, answers each "p2p-channel" request from a new channel
// socket (so that the server sees that socket's public address), checks the
// path back to the phone, and on success runs the device end of a proxy
// channel on that socket, connecting every session the phone opens to the
// named port of a service on this machine (127.0.0.1).
//
// A repeated request (same CSeq) gets the same answer again from the same
// channel socket. Channels that never connect are dropped after a while;
// connected ones live until their stream is lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Component/ComPtr.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/tou/P2PSDK/P2PDevice.h"
#include "p2p/tou/Proxy/ProxyChannel.h"

namespace talvo::p2pdevice {

struct Options {
    std::string deviceId;
    std::string serverHost = "127.0.0.1";
    uint16_t serverPort = 8800;
    std::string password;
    // The check also tries the 16 ports above the phone's public port.
    bool guessPorts = false;
    // When set ("address:port"), answers name only this address, as the
    // device's public one, so that the phone cannot reach the channel socket
    // directly (tests of the relay on one machine).
    std::string publicAddress;
};

struct Counters {
    int requests = 0;      // channel requests answered
    int checksOk = 0;
    int checksFailed = 0;
    int connected = 0;     // streams that came up
    int lost = 0;          // streams lost or never connected
};

class DeviceAgent : public Talvo::Tou::INotify {
public:
    static constexpr uint32_t kCheckTimeoutMs = 6000;
    static constexpr uint64_t kConnectLimitMs = 30000;
    static constexpr int kLoopMs = 10;
    static constexpr uint64_t kLongTaskMs = 1000;
    // How long stop() waits for the phones to acknowledge the close packet.
    static constexpr uint64_t kCloseWaitMs = 1000;

    explicit DeviceAgent(const Options& options);
    ~DeviceAgent() override;
    DeviceAgent(const DeviceAgent&) = delete;
    DeviceAgent& operator=(const DeviceAgent&) = delete;

    // Starts registering and the channel thread; false for a refused id.
    bool start();
    // Ends registering and every channel; live channels tell their phone
    // with the close packet first.
    void stop();
    bool registered();
    // The last event of the registration (-1: none yet): the server refused
    // the password (P2PEventUnauthorized) or the id (P2PEventForbidden), ...
    int lastEvent() const { return m_lastEvent; }
    Counters counters();
    // Proxy channels alive now (connected or connecting).
    int channels();

    void onEvent(Talvo::Tou::P2PSDKEventType event) override;
    void onRequest(const Talvo::Tou::Request& request) override;
    void onResponse(const Talvo::Tou::Response&) override {}

private:
    struct Check;
    struct Live {
        Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket> socket;
        Talvo::Memory::TSharedPtr<Talvo::Tou::CProxyChannel> proxy;
        uint64_t startMs = 0;
        bool up = false;  // counted as connected
    };

    void run();
    void startChannels();
    void driveChannels(uint64_t now);

    Options m_options;
    Talvo::Tou::CP2PDeviceImpl* m_device = nullptr;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Check>> m_checks;
    std::vector<Live> m_live;
    Counters m_counters;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_lastEvent{-1};
    std::thread m_thread;
    uint64_t m_lastLongTask = 0;
};

}  // namespace talvo::p2pdevice

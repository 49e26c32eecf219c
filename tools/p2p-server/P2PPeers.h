// The two ends of the P2P signalling path as the tests and the benchmark run
// them against our server: a phone that asks for a device's candidates from
// its channel socket and checks the path, and a device that registers, answers
// each channel request from a new channel socket and checks the path back.
//
// Candidates travel as "LocalAddr" (addresses joined by ',' then ':' port),
// "PubAddr" (address:port) and "Identify" (eight decimal numbers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Component/ComPtr.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/tou/P2PSDK/P2PClient.h"
#include "p2p/tou/P2PSDK/P2PDevice.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"

namespace talvo::p2pserver {

// Candidate keys of a local UDP socket: own identifier, the machine's
// addresses and the socket's port.
Talvo::Tou::KeyValueMap candidateKeys(const uint8_t* ownId, uint16_t port);
// The peer's candidates from its keys, in the order local addresses, then
// "PubAddr"; with guessing the last entry covers its port and the 16 above.
void candidatesFromKeys(const Talvo::Tou::KeyValueMap& keys, Talvo::NATTraver::CandidateInfo& out, bool guessPorts);

// The outcome of one connectivity check.
struct CheckResult {
    bool done = false;
    bool ok = false;
    Talvo::NATTraver::ConnectionInfo info{};
};

// Runs an ICE agent on fd against the peer's candidates and waits for its
// result (the agent is released before the call returns).
class IceRun {
public:
    bool start(Talvo::NATTraver::CandidateInfo& peer);
    // Waits up to ms; the result (done false when the check has not ended).
    CheckResult wait(int ms);
    void onResult(bool ok, const Talvo::NATTraver::ConnectionInfo& info, void*);
    ~IceRun();

private:
    Talvo::Component::TComPtr<Talvo::NATTraver::IICEAgent> m_agent;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    CheckResult m_result;
};

class DevicePeer : public Talvo::Tou::INotify {
public:
    DevicePeer(const std::string& deviceId, bool guessPorts = false);
    ~DevicePeer() override;

    bool start(const Talvo::Tou::ServerInfo& server);
    // Waits until the device is registered.
    bool waitRegistered(int ms);
    // The result of the check of the latest channel request.
    CheckResult waitCheck(int ms);
    int requests() const { return m_requests; }
    Talvo::Tou::CP2PDeviceImpl* endpoint() { return m_device; }
    std::vector<int> events();

    void onEvent(Talvo::Tou::P2PSDKEventType event) override;
    void onRequest(const Talvo::Tou::Request& request) override;
    void onResponse(const Talvo::Tou::Response&) override {}

private:
    std::string m_id;
    bool m_guess;
    Talvo::Tou::CP2PDeviceImpl* m_device = nullptr;
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_events;
    Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket> m_channel;
    std::unique_ptr<IceRun> m_ice;
};

// The phone's side: one channel socket, one candidate request, one check.
class PhoneChannel {
public:
    // The request's first resend; each next one waits twice the last.
    static constexpr int kFirstResendMs = 100;
    struct Timing {
        uint64_t firstRequestUs = 0;
        uint64_t answerUs = 0;   // the device's candidates arrived
        uint64_t checkedUs = 0;  // the check completed
        int requestsSent = 0;
    };

    PhoneChannel();
    // Sends the request (resending at 100, 200, 400 ... ms) until the answer
    // 200, then checks the path; false when either failed within budgetMs.
    bool connect(const Talvo::Tou::ServerInfo& server, const std::string& deviceId, bool guessPorts, int budgetMs);
    const Timing& timing() const { return m_timing; }
    const CheckResult& result() const { return m_result; }
    const Talvo::Tou::Response& answer() const { return m_answer; }
    Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>& socket() { return m_socket; }

private:
    Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket> m_socket;
    Talvo::Tou::CP2PChannelClient m_client;
    Timing m_timing;
    CheckResult m_result;
    Talvo::Tou::Response m_answer;
};

// Microseconds of a steady clock.
uint64_t steadyMicros();

}  // namespace talvo::p2pserver

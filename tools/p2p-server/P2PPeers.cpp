/*
 * Plays both ends of a peer-to-peer channel setup: a device that answers "p2p-channel" requests
 * and a phone that sends one. Each end advertises a random id and its local addresses as text
 * keys, turns the other end's keys into a candidate list, and hands that list to an ICE agent for
 * the connectivity check. Signalling and check share one UDP socket per end, so the advertised
 * port is the one being checked. Results arrive through callbacks and are handed to waiting
 * callers under a mutex and condition variable.
 */
#include "tools/p2p-server/P2PPeers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "p2p/tou/P2PSDK/PHttp.h"

namespace talvo::p2pserver {

using namespace Talvo;
using NATTraver::Address;
using NATTraver::CandidateInfo;
using NATTraver::Socket;

namespace {

// Limits per address list, not overall: 12 from LocalAddr and 2 each from PortMapAddr and PubAddr
// give at most 16 entries, fewer if kMaxCandidates is smaller.
constexpr unsigned kMaxLocalAddresses = 12;
constexpr unsigned kMaxPublicAddresses = 2;
constexpr uint32_t kGuessedPorts = 16;
constexpr uint32_t kCheckTimeoutMs = 3000;

// Binding to port 0 lets the system pick a free port, which portOf reads back.
Memory::TSharedPtr<Socket> boundUdpSocket()
{
    Memory::TSharedPtr<Socket> s(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
    Address any("0.0.0.0", 0);
    s->bind(any);
    return s;
}

uint16_t portOf(Socket& s)
{
    Address bound;
    return s.getSockName(bound) == 0 ? bound.getPort() : 0;
}

// "a,b,c:port" into entries (at most max).
void addAddresses(const std::string& text, CandidateInfo& out, unsigned max)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return;
    const int port = std::atoi(text.c_str() + colon + 1);
    std::stringstream list(text.substr(0, colon));
    std::string ip;
    unsigned added = 0;
    while (std::getline(list, ip, ',') && added < max && out.count < NATTraver::kMaxCandidates) {
        NATTraver::CandidateAddr& c = out.addrs[out.count++];
        std::snprintf(c.addr, sizeof c.addr, "%s", ip.c_str());
        c.port = c.startPort = c.endPort = static_cast<uint32_t>(port);
        ++added;
    }
}

}  // namespace

uint64_t steadyMicros()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The id is written as decimal byte values separated by spaces, the form candidatesFromKeys parses
// back. All local addresses share the one port.
Tou::KeyValueMap candidateKeys(const uint8_t* ownId, uint16_t port)
{
    Tou::KeyValueMap keys;
    std::string id;
    for (unsigned i = 0; i < NATTraver::kIceIdSize; ++i) {
        if (i > 0) id += ' ';
        id += std::to_string(ownId[i]);
    }
    keys["Identify"] = id;
    std::set<std::string> ips;
    Address::getLocalIP(ips);
    std::string local;
    unsigned n = 0;
    for (const std::string& ip : ips) {
        if (n++ == kMaxLocalAddresses) break;
        if (!local.empty()) local += ',';
        local += ip;
    }
    keys["LocalAddr"] = local + ":" + std::to_string(port);
    return keys;
}

void candidatesFromKeys(const Tou::KeyValueMap& keys, CandidateInfo& out, bool guessPorts)
{
    // Clears fd, timeout and ownId too, so callers must set those after this call.
    std::memset(&out, 0, sizeof out);
    auto text = [&](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    addAddresses(text("LocalAddr"), out, kMaxLocalAddresses);
    addAddresses(text("PortMapAddr"), out, kMaxPublicAddresses);
    addAddresses(text("PubAddr"), out, kMaxPublicAddresses);
    std::stringstream ident(text("Identify"));
    unsigned value = 0;
    // A short or malformed id ends the loop early and leaves the remaining bytes zero.
    for (unsigned i = 0; i < NATTraver::kIceIdSize && ident >> value; ++i) out.peerId[i] = static_cast<uint8_t>(value);
    // Widens only the last entry added, which is a PubAddr one when that key gave any: port 40000
    // becomes the range 40000 to 40016.
    if (guessPorts && out.count > 0) out.addrs[out.count - 1].endPort += kGuessedPorts;
}

// ---- IceRun ----

bool IceRun::start(CandidateInfo& peer)
{
    NATTraver::initICEAgentComponentLibrary();
    m_agent = Component::createComponentObject<NATTraver::IICEAgent>();
    if (!m_agent) return false;
    // The steps run in order and stop at the first failure. The handler is installed before the
    // check starts, so that no result can be missed.
    return m_agent->setConfig(peer) == 1 &&
           m_agent->setConnInfoHandler(NATTraver::ConnInfoHandler(&IceRun::onResult, this), nullptr) == 1 &&
           m_agent->startConnectCheck() == 1;
}

void IceRun::onResult(bool ok, const NATTraver::ConnectionInfo& info, void*)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result.done = true;
    m_result.ok = ok;
    m_result.info = info;
    m_cv.notify_all();
}

// On timeout the returned copy has done still false; the check itself is not cancelled, so a later
// call can still get its result.
CheckResult IceRun::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_result.done; });
    return m_result;
}

// Releases the agent while the mutex, condition variable and result that onResult uses still
// exist.
IceRun::~IceRun() { m_agent.reset(); }

// ---- DevicePeer ----

DevicePeer::DevicePeer(const std::string& deviceId, bool guessPorts) : m_id(deviceId), m_guess(guessPorts)
{
    m_device = static_cast<Tou::CP2PDeviceImpl*>(Tou::IP2PDevice::create(deviceId.c_str(), this));
}

DevicePeer::~DevicePeer()
{
    if (m_device != nullptr) m_device->destroy();
    m_ice.reset();
}

bool DevicePeer::start(const Tou::ServerInfo& server) { return m_device != nullptr && m_device->start(server); }

bool DevicePeer::waitRegistered(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is re-evaluated when onEvent notifies and once more at the timeout.
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_device->isWoring(); });
}

std::vector<int> DevicePeer::events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void DevicePeer::onEvent(Tou::P2PSDKEventType event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_cv.notify_all();
}

void DevicePeer::onRequest(const Tou::Request& request)
{
    ++m_requests;
    if (request.operation != "p2p-channel") return;
    std::unique_ptr<IceRun> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::move(m_ice);
    }
    // The old agent was given the descriptor of the current m_channel, so it must go before that
    // socket is replaced. Destroying it outside the lock keeps onEvent and events from waiting on
    // the teardown.
    previous.reset();
    m_channel = boundUdpSocket();
    CandidateInfo peer;
    candidatesFromKeys(request.body, peer, m_guess);
    peer.fd = static_cast<uint32_t>(m_channel->getHandle());
    peer.timeout = kCheckTimeoutMs;
    NATTraver::IICEAgent::generateID(peer.ownId, NATTraver::kIceIdSize);

    // The answer leaves from the channel socket, so that the server sees the
    // address the check will use.
    Tou::HttpRespPars pars;
    pars.cseq = request.cseq;
    pars.status = Tou::P2PStatusOk;
    pars.reason = "OK";
    pars.body = candidateKeys(peer.ownId, portOf(*m_channel));
    Tou::HTTP_REC rec;
    std::string body;
    Tou::GenerateResponse(pars, rec, body);
    char buffer[Tou::kP2PMessageSize];
    const int n = Tou::phttp_generate(&rec, buffer, sizeof buffer);
    if (n > 0) m_channel->sendTo(buffer, static_cast<unsigned>(n), m_device->deviceServer());

    auto run = std::make_unique<IceRun>();
    run->start(peer);
    // Published only after start has returned, so waitCheck never picks up a run that is still
    // being set up.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ice = std::move(run);
}

CheckResult DevicePeer::waitCheck(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        IceRun* run;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            run = m_ice.get();
        }
        // The run gets the full ms again, however long it took to appear, so the call can last
        // nearly twice ms.
        if (run != nullptr) return run->wait(ms);
        if (std::chrono::steady_clock::now() >= until) return CheckResult();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---- PhoneChannel ----

PhoneChannel::PhoneChannel() : m_socket(boundUdpSocket()), m_client(m_socket) {}

bool PhoneChannel::connect(const Tou::ServerInfo& server, const std::string& deviceId, bool guessPorts, int budgetMs)
{
    const uint64_t deadline = steadyMicros() + static_cast<uint64_t>(budgetMs) * 1000;
    CandidateInfo own{};
    NATTraver::IICEAgent::generateID(own.ownId, NATTraver::kIceIdSize);
    Tou::Request request;
    request.operation = "p2p-channel";
    request.deviceId = deviceId;
    request.body = candidateKeys(own.ownId, portOf(*m_socket));
    m_timing = Timing();
    m_timing.firstRequestUs = steadyMicros();
    uint64_t nextSend = m_timing.firstRequestUs;
    uint64_t interval = PhoneChannel::kFirstResendMs * 1000;
    bool answered = false;
    while (!answered && steadyMicros() < deadline) {
        if (steadyMicros() >= nextSend) {
            m_client.sendRequest(server, request, true);
            ++m_timing.requestsSent;
            // The gap doubles after each send: with a first gap of F, requests leave at about 0,
            // F, 3F and 7F until an answer or the deadline.
            nextSend = steadyMicros() + interval;
            interval *= 2;
        }
        m_client.onPacket();
        Tou::Response response;
        while (m_client.getResponse(response)) {
            if (response.status == Tou::P2PStatusOk) {
                m_answer = response;
                answered = true;
            } else if (response.status == Tou::P2PStatusTrying) {
                // A provisional reply postpones the resend by the current gap without doubling it.
                // Any other status but OK is ignored and resending goes on.
                nextSend = steadyMicros() + interval;
            }
        }
        if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (!answered) return false;
    m_timing.answerUs = steadyMicros();
    CandidateInfo peer;
    candidatesFromKeys(m_answer.body, peer, guessPorts);
    peer.fd = static_cast<uint32_t>(m_socket->getHandle());
    peer.timeout = kCheckTimeoutMs;
    // The check must use the id already sent in the request, because the device knows this end by
    // it.
    std::memcpy(peer.ownId, own.ownId, sizeof peer.ownId);
    IceRun run;
    if (!run.start(peer)) return false;
    // The check gets what remains of the budget: 5000 ms with 1200 used leaves 3800. The min keeps
    // the unsigned subtraction from wrapping once the deadline has passed, giving 0.
    const int left = static_cast<int>((deadline - std::min(deadline, steadyMicros())) / 1000);
    m_result = run.wait(left);
    m_timing.checkedUs = steadyMicros();
    return m_result.done && m_result.ok;
}

}  // namespace talvo::p2pserver

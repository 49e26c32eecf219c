// Our P2P server, relay server and relay agents in one object, speaking the
// P2P server text protocol over UDP (QXGET/QXPOST, CSeq, WSSE, XML bodies):
//
//   server port:  /probe/p2psrv, /online/p2psrv/<id> ("US", "DS"),
//                 /probe/device/<id>, /setup/device/<id>, /heartbeat/device/<id>,
//                 /device/<id>/<op> (forwarded to the device), /online/relay
//   relay port:   /relay/agent ("Agent", "Token"; one agent port per token)
//   agent ports:  /relay/start/<token> from the phone's channel socket; then
//                 the agent carries datagrams between the phone and the
//                 device, and only between them.
//
// An agent learns its two peers, never taking a stranger for one: the phone
// is the sender of the start request with the agent's token; the device is
// the sender of the first check message (STUN) that carries the device's
// identifier, which the device gave in its answer to a channel request that
// this phone (its address) sent through this server naming the agent as its
// public address. Identifiers and token travel only between the server and
// the peers, so another host (even one behind the same public address) can
// neither take a peer's place nor receive a peer's datagrams: whatever else
// arrives at an agent's port is dropped.
//
// A request for a device goes to the address the device registered from,
// with the phone's observed address added as "PubAddr" (unless present) and
// a CSeq of the server's own; the device's answer, from whatever socket it
// comes, is mapped back to the phone's CSeq with the device's observed
// address added as "PubAddr" (unless present).
//
// The thread serves its sockets in turns of at most kTurnDatagrams each, so
// that agents sharing the server share it evenly.
//
// Faults for tests: a skewed clock (401 with the server's Date), 100 before
// a forwarded answer, dropped, duplicated and wrongly sourced answers.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvo::p2pserver {

// Defaults of the shared secret settings (the realm's is the library's).
constexpr const char* kDefaultPassword = "Kp7vTn2w-Qd-Lm8_";

struct Options {
    std::string bindIp = "127.0.0.1";  // "0.0.0.0": every interface
    uint16_t port = 8800;     // 0: the system picks
    uint16_t relayPort = 0;   // 0: the system picks
    // The address written into "Address" and "Agent"; empty: the bind address
    // (127.0.0.1 when that is the wildcard).
    std::string advertiseIp;
    std::string realm;        // empty: the library's default realm
    std::string password = kDefaultPassword;
    int createdWindowSeconds = 300;  // accepted distance of Created from the server's clock
    int deviceTimeoutSeconds = 75;   // a device without heartbeat is offline after this
    // Receive and send buffer of each relay agent's socket, bytes. An agent
    // carries whole streams: a window's burst (the proxy streams' default
    // window is 512 KiB, up to 1 MiB and more when raised) arrives between
    // two passes of the server's thread, and with the system's default of
    // about 208 KiB a tenth of the datagrams was dropped at 50 ms round trip.
    // Set past the system's cap where the process may (CAP_NET_ADMIN), else
    // up to the cap.
    int agentBuffer = kDefaultAgentBuffer;
    static constexpr int kDefaultAgentBuffer = 4 << 20;
    static constexpr int kMinAgentBuffer = 4096;
    static constexpr int kMaxAgentBuffer = 256 << 20;
};

struct Faults {
    int skewSeconds = 0;       // the server's clock runs this far ahead
    bool provisional = false;  // "100 Trying" before a forwarded answer
    int dropAnswers = 0;       // drop the next N answers (-1: every answer)
    std::string dropPathPrefix;  // drop answers to requests whose path starts so
    bool duplicate = false;    // send every answer twice
    bool wrongSource = false;  // send answers from another socket
};

struct Counters {
    int requests = 0;
    int unauthorized = 0;
    int forwarded = 0;       // requests forwarded to devices
    int deviceAnswers = 0;   // device answers mapped back
    int heartbeats = 0;
    int setups = 0;
    int dropped = 0;
    int agents = 0;          // relay agents handed out
    int strays = 0;          // datagrams at agents from neither peer, dropped
};

class P2PServer {
public:
    static constexpr int kTurnDatagrams = 16;

    explicit P2PServer(const Options& options);
    ~P2PServer();
    P2PServer(const P2PServer&) = delete;
    P2PServer& operator=(const P2PServer&) = delete;

    // Binds the sockets and starts the thread; false with the reason in error().
    bool start();
    void stop();
    const std::string& error() const { return m_error; }

    uint16_t port() const { return m_port; }
    uint16_t relayPort() const { return m_relayPort; }
    void setFaults(const Faults& faults);
    Counters counters();
    // True when the device registered and sent a heartbeat lately.
    bool deviceOnline(const std::string& id);
    // The address the device registered from ("ip:port", empty when unknown).
    std::string deviceAddress(const std::string& id);
    // The ports of the relay agents handed out and not yet expired.
    std::vector<uint16_t> agentPorts();

private:
    struct Device {
        sockaddr_in address{};
        uint64_t lastSeenMs = 0;
    };
    struct Forward {
        sockaddr_in phone{};
        int phoneCseq = 0;
        std::string path;
        uint64_t createdMs = 0;
        // The agent the phone's channel request named as its public address
        // (0: none): the device's answer tells that agent the device's
        // identifier.
        uint16_t agentPort = 0;
    };
    struct Agent {
        int fd = -1;
        uint16_t port = 0;
        std::string token;
        sockaddr_in phone{};
        sockaddr_in device{};
        bool hasPhone = false;
        bool hasDevice = false;
        // Identifiers the device answered with (a resent request may have
        // been answered anew), until the device is known.
        std::vector<std::array<uint8_t, 8>> deviceIds;
        uint64_t lastActiveMs = 0;
        sockaddr_in asker{};  // the request that got it (a resend gets it again)
        int askCseq = 0;
    };
    struct Received;

    void run();
    // Reads at most kTurnDatagrams from fd; false when it has no more.
    bool serveTurn(int fd, char* buffer, size_t size);
    void onServerDatagram(const Received& in);
    void onRelayDatagram(const Received& in);
    void onAgentDatagram(Agent& agent, const Received& in);
    // A check message carrying one of the device identifiers the agent
    // waits for.
    static bool fromTheDevice(const Agent& agent, const Received& in);
    Agent* agentOnPort(uint16_t port);
    void relay(int fd, const Received& in, const sockaddr_in& to);
    void onDeviceAnswer(const Received& in);
    void forwardToDevice(const Received& in, const std::string& deviceId);
    bool authorised(const Received& in);
    // An answer to a request (faults apply), sent from fd.
    void answer(int fd, const Received& in, int status, const char* reason,
                const std::map<std::string, std::string>& body = {}, bool withDate = false);
    void sendAnswerText(int fd, const sockaddr_in& to, const std::string& text, const std::string& path);
    bool alive(const Device& d, uint64_t now) const;
    std::string advertised() const;
    long serverTime() const;
    void expire(uint64_t now);

    Options m_options;
    std::string m_error;
    int m_fd = -1;
    int m_relayFd = -1;
    int m_otherFd = -1;  // the wrong source
    uint16_t m_port = 0;
    uint16_t m_relayPort = 0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;

    std::mutex m_mutex;  // everything below
    Faults m_faults;
    Counters m_counters;
    std::map<std::string, Device> m_devices;
    std::map<int, Forward> m_forwards;                       // server CSeq → phone
    std::map<std::pair<std::string, int>, int> m_forwardIds;  // (phone, phone CSeq) → server CSeq
    std::vector<Agent> m_agents;
};

}  // namespace talvo::p2pserver

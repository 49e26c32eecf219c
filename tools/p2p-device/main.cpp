// p2p-device: the device end of the P2P path, for tests and benchmarks. It
// registers a device id with a P2P server and carries every session the
// phone opens to a service on this machine (127.0.0.1, the port the phone
// names). Runs until SIGINT or SIGTERM; its options are listed by
// `p2p-device --help`.
//
// The password comes from --password-file (first line) or the environment
// variable TALVO_P2P_PASSWORD, else the server's default; it is never printed.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "p2p/tou/P2PSDK/P2PDevice.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/P2PSDK/Wsse.h"
#include "p2p/tou/Proxy/ProxyChannel.h"
#include "tools/cli/CommandLine.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-server/P2PServer.h"

namespace {

// The type that a signal handler may write portably; volatile makes the loop in main read it
// afresh each time.
volatile std::sig_atomic_t g_stop = 0;

// Sets a flag and nothing more, because agent.stop() locks mutexes and joins a thread, which a
// signal handler must not do. The loop in main sees the flag within about 50 ms.
void onSignal(int) { g_stop = 1; }

// Without registration this long, the person is told that the server does
// not answer (one query's budget).
constexpr auto kNoAnswerNotice =
    std::chrono::milliseconds(Talvo::Tou::CP2PDeviceImpl::kQueryBudgetMs);

// One line on standard error for each new trouble of the registration.
class RegistrationNotices {
public:
    // The time without registration counts from here, so a server that is silent from the start is
    // reported as well.
    explicit RegistrationNotices(const talvo::p2pdevice::Options& o)
        : m_server(o.serverHost + ":" + std::to_string(o.serverPort)), m_since(std::chrono::steady_clock::now())
    {
    }
    void check(talvo::p2pdevice::DeviceAgent& agent, bool registered)
    {
        const int event = agent.lastEvent();
        // Compares with the event of the previous call, so a refusal that repeats on each retry
        // prints one line. Unauthorized, then Forbidden, then Unauthorized again prints three, if
        // each was current at some call.
        if (event != m_event) {
            m_event = event;
            if (event == Talvo::Tou::P2PEventUnauthorized)
                say("the P2P server at " + m_server + " refused the password");
            if (event == Talvo::Tou::P2PEventForbidden) say("the P2P server at " + m_server + " refused the device id");
        }
        // While registered, the clock is pushed forward and the notice is armed again, so a later
        // outage is reported once after its own full waiting time.
        if (registered) {
            m_since = std::chrono::steady_clock::now();
            m_told = false;
        } else if (!m_told && std::chrono::steady_clock::now() - m_since >= kNoAnswerNotice) {
            // Set even when the line below is withheld. After a refusal the server has evidently
            // answered, so "no answer" would be false, and the notice stays spent until the next
            // registration.
            m_told = true;
            if (event != Talvo::Tou::P2PEventUnauthorized && event != Talvo::Tou::P2PEventForbidden)
                say("no answer from the P2P server at " + m_server + " (is it running? still trying)");
        }
    }

private:
    static void say(const std::string& line) { std::fprintf(stderr, "p2p-device: %s\n", line.c_str()); }

    std::string m_server;
    std::chrono::steady_clock::time_point m_since;
    int m_event = -1;
    bool m_told = false;
};

}  // namespace

int main(int argc, char** argv)
{
    talvo::p2pdevice::Options options;
    // Later sources overwrite earlier ones: the built-in password, then the environment, then
    // --password-file during parse(). A variable that is set but empty still replaces the built-in
    // password.
    options.password = talvo::p2pserver::kDefaultPassword;
    if (const char* env = std::getenv("TALVO_P2P_PASSWORD")) options.password = env;
    talvo::cli::CommandLine cli("p2p-device",
                                "Registers a device id with a P2P server and carries every session the phone opens\n"
                                "to a service on 127.0.0.1. The password comes from --password-file or\n"
                                "TALVO_P2P_PASSWORD, else the server's built-in one.");
    // The callback returns an empty string to accept the value, or the text of the complaint to
    // refuse it.
    cli.custom("--id", "DEVICEID", "the device id to register (required; 1 to 63 of A-Z a-z 0-9 _ -)",
               [&](const std::string& v) {
                   if (!Talvo::Tou::isValidDeviceId(v)) return std::string("not a device id (1 to 63 of A-Z a-z 0-9 _ -)");
                   options.deviceId = v;
                   return std::string();
               });
    cli.address("--server", "the P2P server's address", options.serverHost);
    cli.port("--port", "the P2P server's port", options.serverPort, false);
    cli.firstLineOf("--password-file", "read the password from the first line of PATH", options.password);
    // Applied during parsing and not kept in options, so it is in force before the agent is
    // created.
    cli.custom("--realm", "TEXT", "the realm of the password digest (default: the library's)",
               [&](const std::string& v) {
                   Talvo::Tou::setWsseRealm(v);
                   return std::string();
               });
    cli.flag("--guess-ports", "the path check also tries the 16 ports above the phone's public port",
             options.guessPorts);
    Talvo::Tou::ProxyStreamBuffers buffers;
    using Buffers = Talvo::Tou::ProxyStreamBuffers;
    cli.integer("--send-buffer", "BYTES",
                "the stream's send buffer, which bounds the bytes in flight toward the phone (goodput is at most "
                "this much per round trip)",
                buffers.send, Buffers::kMin, Buffers::kMax);
    cli.integer("--receive-buffer", "BYTES", "the stream's receive buffer, the window offered to the phone",
                buffers.receive, Buffers::kMin, Buffers::kMax);
    cli.example("p2p-device --id CAM7 --server 127.0.0.1 --port 8800");
    // A status of zero or more ends the program with that exit code; a negative one means to go
    // on.
    if (int status = cli.parse(argc, argv); status >= 0) return status;
    if (options.deviceId.empty()) return cli.refuse("--id is required (see --help)");
    // Set before the agent exists, because its thread creates the proxy channels that use these
    // sizes.
    if (!Talvo::Tou::setProxyStreamBuffers(buffers)) return cli.refuse("buffer size out of range (see --help)");
    talvo::p2pdevice::DeviceAgent agent(options);
    if (!agent.start()) return cli.fail("the device did not start");
    // Until here a signal ends the process in the default way; from now on it leads to
    // agent.stop() and the close packets.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("p2p-device: %s via %s:%u\n", options.deviceId.c_str(), options.serverHost.c_str(),
                static_cast<unsigned>(options.serverPort));
    // Standard output to a file or pipe is fully buffered, so without the flush a reader of the
    // log would not see the line while the program runs.
    std::fflush(stdout);
    RegistrationNotices notices(options);
    bool announced = false;
    while (g_stop == 0) {
        const bool registered = agent.registered();
        // Printed once per run, not again after a lost registration is regained. NatPath counts
        // the word "registered" in this program's log to learn that a new run is up, so the
        // wording and the single print matter.
        if (!announced && registered) {
            announced = true;
            std::printf("p2p-device: registered\n");
            std::fflush(stdout);
        }
        notices.check(agent, registered);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Called here on the main thread, and it may take about a second while phones acknowledge the
    // close. The destructor calls it again, with nothing left to do.
    agent.stop();
    return 0;
}

// p2p-server: our P2P server, relay server and relay agents for tests and
// benchmarks. Runs until SIGINT or SIGTERM; its options are listed by
// `p2p-server --help`. It listens on 127.0.0.1 unless --bind names another
// address (0.0.0.0: every interface).
//
// The password comes from --password-file (first line) or the environment
// variable TALVO_P2P_PASSWORD, else the default; it is never printed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/cli/CommandLine.h"
#include "tools/p2p-server/P2PServer.h"

namespace {

// Written by the signal handler and read by the loop in main. This type can be written whole
// inside a handler, and volatile makes the loop read it afresh on each pass.
volatile std::sig_atomic_t g_stop = 0;

// Sets only the flag, because little else may be done inside a signal handler; main notices it and
// stops the server on its own thread.
void onSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv)
{
    using talvo::cli::CommandLine;
    talvo::p2pserver::Options options;
    talvo::p2pserver::Faults faults;
    // Read before the command line is parsed, so that a password from --password-file replaces
    // this one. An unset variable gives null and leaves the default in place.
    if (const char* env = std::getenv("TALVO_P2P_PASSWORD")) options.password = env;
    CommandLine cli("p2p-server",
                    "Our P2P server, relay server and relay agents, until interrupted. The password comes from\n"
                    "--password-file or TALVO_P2P_PASSWORD, else the built-in one.");
    cli.address("--bind", "the address to listen on ; 0.0.0.0 opens it to other machines", options.bindIp);
    cli.port("--port", "the server port, 0 lets the system pick", options.port);
    cli.port("--relay-port", "the relay port, 0 lets the system pick", options.relayPort);
    cli.address("--advertise", "the address written into answers (default: the bind address)", options.advertiseIp);
    cli.integer("--agent-buffer", "BYTES",
                "receive and send buffer of each relay agent's socket (past the system's cap when the process may)",
                options.agentBuffer, talvo::p2pserver::Options::kMinAgentBuffer,
                talvo::p2pserver::Options::kMaxAgentBuffer);
    cli.firstLineOf("--password-file", "read the password from the first line of PATH", options.password);
    cli.text("--realm", "TEXT", "the realm of the password digest (default: the library's)", options.realm);
    // The range is 366 days either way, 31622400 seconds, which fits a 32-bit int; a negative
    // value sets the clock back.
    cli.integer("--skew", "SECONDS", "run the server's clock this far ahead (a fault)", faults.skewSeconds, -86400 * 366,
                86400 * 366);
    cli.flag("--provisional", "send \"100 Trying\" before a forwarded answer (a fault)", faults.provisional);
    // The word "all" is stored as -1. The range below starts at 0, so typing -1 is refused and
    // cannot be mistaken for it; "3" stores 3.
    cli.custom("--drop", "N|all", "drop the next N answers, or all (a fault)", [&](const std::string& v) {
        long long n = -1;
        if (v == "all") {
            faults.dropAnswers = -1;
            return std::string();
        }
        // An empty string means the number was accepted, otherwise it is the reason for refusal.
        // The upper bound keeps the later cast to int lossless.
        std::string why = CommandLine::parseInteger(v, 0, 1000000, n);
        if (!why.empty()) return why + " and not \"all\"";
        faults.dropAnswers = static_cast<int>(n);
        return std::string();
    }, "0");
    cli.text("--drop-path", "PREFIX", "drop answers to requests whose path starts so (a fault)", faults.dropPathPrefix);
    cli.flag("--duplicate", "send every answer twice (a fault)", faults.duplicate);
    cli.flag("--wrong-source", "send answers from another socket (a fault)", faults.wrongSource);
    cli.example("p2p-server --port 8800 --password-file /tmp/p2p-password");
    // A status of 0 or more ends the program with that exit code; a negative one means carry on.
    if (int status = cli.parse(argc, argv); status >= 0) return status;

    talvo::p2pserver::P2PServer server(options);
    if (!server.start()) return cli.fail(server.error());
    server.setFaults(faults);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The ports are asked of the started server, since an option of 0 leaves the choice to the
    // system.
    std::printf("p2p-server: %s port %u, relay port %u\n", options.bindIp.c_str(), server.port(), server.relayPort());
    // Output to a pipe or file is buffered, so without this a script waiting for the ports might
    // see nothing until exit.
    std::fflush(stdout);
    while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    return 0;
}

// p2p-server: our P2P server, relay server and relay agents for tests and
// benchmarks. Runs until SIGINT or SIGTERM.
//
//   p2p-server [--bind IP] [--port N] [--relay-port N] [--advertise IP]
//              [--password-file PATH] [--realm TEXT] [--skew SECONDS]
//              [--provisional] [--drop N|all] [--drop-path PREFIX]
//              [--duplicate] [--wrong-source]
//
// The password comes from --password-file (first line) or the environment
// variable TALVO_P2P_PASSWORD, else the default; it is never printed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tools/p2p-server/P2PServer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

int usage()
{
    std::fprintf(stderr,
                 "usage: p2p-server [--bind IP] [--port N] [--relay-port N] [--advertise IP]\n"
                 "                  [--password-file PATH] [--realm TEXT] [--skew SECONDS] [--provisional]\n"
                 "                  [--drop N|all] [--drop-path PREFIX] [--duplicate] [--wrong-source]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    talvo::p2pserver::Options options;
    talvo::p2pserver::Faults faults;
    if (const char* env = std::getenv("TALVO_P2P_PASSWORD")) options.password = env;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--provisional") {
            faults.provisional = true;
        } else if (arg == "--duplicate") {
            faults.duplicate = true;
        } else if (arg == "--wrong-source") {
            faults.wrongSource = true;
        } else if ((v = value()) == nullptr) {
            return usage();
        } else if (arg == "--bind") {
            options.bindIp = v;
        } else if (arg == "--port") {
            options.port = static_cast<uint16_t>(std::atoi(v));
        } else if (arg == "--relay-port") {
            options.relayPort = static_cast<uint16_t>(std::atoi(v));
        } else if (arg == "--advertise") {
            options.advertiseIp = v;
        } else if (arg == "--realm") {
            options.realm = v;
        } else if (arg == "--password-file") {
            std::ifstream in(v);
            if (!in || !std::getline(in, options.password)) {
                std::fprintf(stderr, "p2p-server: cannot read the password file\n");
                return 1;
            }
        } else if (arg == "--skew") {
            faults.skewSeconds = std::atoi(v);
        } else if (arg == "--drop") {
            faults.dropAnswers = std::strcmp(v, "all") == 0 ? -1 : std::atoi(v);
        } else if (arg == "--drop-path") {
            faults.dropPathPrefix = v;
        } else {
            return usage();
        }
    }
    talvo::p2pserver::P2PServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "p2p-server: %s\n", server.error().c_str());
        return 1;
    }
    server.setFaults(faults);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("p2p-server: port %u, relay port %u\n", server.port(), server.relayPort());
    std::fflush(stdout);
    while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    return 0;
}

// p2p-device: the device end of the P2P path, for tests and benchmarks. It
// registers a device id with a P2P server and carries every session the
// phone opens to a service on this machine (127.0.0.1, the port the phone
// names). Runs until SIGINT or SIGTERM.
//
//   p2p-device --id DEVICEID [--server IP] [--port N] [--password-file PATH]
//              [--realm TEXT] [--guess-ports]
//
// The password comes from --password-file (first line) or the environment
// variable TALVO_P2P_PASSWORD, else the server's default; it is never printed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "p2p/tou/P2PSDK/Wsse.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-server/P2PServer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

int usage()
{
    std::fprintf(stderr,
                 "usage: p2p-device --id DEVICEID [--server IP] [--port N] [--password-file PATH] [--realm TEXT]\n"
                 "                  [--guess-ports]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    talvo::p2pdevice::Options options;
    options.password = talvo::p2pserver::kDefaultPassword;
    if (const char* env = std::getenv("TALVO_P2P_PASSWORD")) options.password = env;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--guess-ports") {
            options.guessPorts = true;
        } else if ((v = value()) == nullptr) {
            return usage();
        } else if (arg == "--id") {
            options.deviceId = v;
        } else if (arg == "--server") {
            options.serverHost = v;
        } else if (arg == "--port") {
            options.serverPort = static_cast<uint16_t>(std::atoi(v));
        } else if (arg == "--realm") {
            Talvo::Tou::setWsseRealm(v);
        } else if (arg == "--password-file") {
            std::ifstream in(v);
            if (!in || !std::getline(in, options.password)) {
                std::fprintf(stderr, "p2p-device: cannot read the password file\n");
                return 1;
            }
        } else {
            return usage();
        }
    }
    if (options.deviceId.empty()) return usage();
    talvo::p2pdevice::DeviceAgent agent(options);
    if (!agent.start()) {
        std::fprintf(stderr, "p2p-device: the device id is not valid\n");
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("p2p-device: %s via %s:%u\n", options.deviceId.c_str(), options.serverHost.c_str(),
                static_cast<unsigned>(options.serverPort));
    std::fflush(stdout);
    bool announced = false;
    while (g_stop == 0) {
        if (!announced && agent.registered()) {
            announced = true;
            std::printf("p2p-device: registered\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    agent.stop();
    return 0;
}

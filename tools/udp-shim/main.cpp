// udp-shim: forwards UDP between two ports with seeded loss, duplication,
// reordering and delay, until SIGINT or SIGTERM; then prints its counts.
//
//   udp-shim [--bind IP] [--port-a N] [--port-b N] [--peer-a IP:PORT]
//            [--peer-b IP:PORT] [--seed N] [--loss P] [--dup P]
//            [--reorder P] [--delay MS] [--jitter MS]
//
// Chances P are fractions (0.01 = 1 %). It prints "ports A B" once it runs.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/udp-shim/UdpShim.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

bool parseEndpoint(const char* text, talvo::udpshim::Endpoint& out)
{
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr) return false;
    out.ip.assign(text, colon);
    const long port = std::strtol(colon + 1, nullptr, 10);
    if (port <= 0 || port > 65535) return false;
    out.port = static_cast<uint16_t>(port);
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: udp-shim [--bind IP] [--port-a N] [--port-b N] [--peer-a IP:PORT] [--peer-b IP:PORT]\n"
                 "                [--seed N] [--loss P] [--dup P] [--reorder P] [--delay MS] [--jitter MS]\n");
    return 2;
}

void printDirection(const char* name, const talvo::udpshim::DirectionStats& s)
{
    std::printf("%s received %llu sent %llu dropped %llu duplicated %llu reordered %llu unroutable %llu\n", name,
                static_cast<unsigned long long>(s.received), static_cast<unsigned long long>(s.sent),
                static_cast<unsigned long long>(s.dropped), static_cast<unsigned long long>(s.duplicated),
                static_cast<unsigned long long>(s.reordered), static_cast<unsigned long long>(s.unroutable));
}

}  // namespace

int main(int argc, char** argv)
{
    talvo::udpshim::ShimOptions options;
    std::string bind = "127.0.0.1";
    uint16_t portA = 0;
    uint16_t portB = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (arg == "--bind") {
            bind = value;
        } else if (arg == "--port-a") {
            portA = static_cast<uint16_t>(std::atoi(value));
        } else if (arg == "--port-b") {
            portB = static_cast<uint16_t>(std::atoi(value));
        } else if (arg == "--peer-a") {
            if (!parseEndpoint(value, options.peerA)) return usage();
        } else if (arg == "--peer-b") {
            if (!parseEndpoint(value, options.peerB)) return usage();
        } else if (arg == "--seed") {
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (arg == "--loss") {
            options.loss = std::atof(value);
        } else if (arg == "--dup") {
            options.duplicate = std::atof(value);
        } else if (arg == "--reorder") {
            options.reorder = std::atof(value);
        } else if (arg == "--delay") {
            options.delayMs = static_cast<unsigned>(std::atoi(value));
        } else if (arg == "--jitter") {
            options.jitterMs = static_cast<unsigned>(std::atoi(value));
        } else {
            return usage();
        }
    }
    talvo::udpshim::UdpShim shim(options);
    if (!shim.start(bind, portA, portB)) {
        std::fprintf(stderr, "udp-shim: %s\n", shim.error().c_str());
        return 1;
    }
    ::signal(SIGINT, onSignal);
    ::signal(SIGTERM, onSignal);
    std::printf("ports %u %u\n", shim.portA(), shim.portB());
    std::fflush(stdout);
    while (!g_stop) ::pause();
    shim.stop();
    const talvo::udpshim::ShimStats s = shim.stats();
    printDirection("a->b", s.aToB);
    printDirection("b->a", s.bToA);
    return 0;
}

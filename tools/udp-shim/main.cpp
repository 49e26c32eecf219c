// udp-shim: forwards UDP between two ports with seeded loss, duplication,
// reordering and delay, until SIGINT or SIGTERM; then prints its counts.
// Its options are listed by `udp-shim --help`.
//
// Chances P are fractions (0.01 = 1 %). It prints "ports A B" once it runs.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/udp-shim/UdpShim.h"

namespace {

// The one thing the handler and main share. volatile makes the wait loop read it again each time,
// and sig_atomic_t is the type a handler may write without a torn value.
volatile sig_atomic_t g_stop = 0;

// Sets the flag and nothing more, because printing or joining a thread is not allowed inside a
// signal handler; main does that work once its wait loop ends.
void onSignal(int) { g_stop = 1; }

// "" when text is IP:PORT (a dotted IPv4 address and a port 1..65535).
std::string parseEndpoint(const std::string& text, talvo::udpshim::Endpoint& out)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return "not of the form IP:PORT";
    const std::string ip = text.substr(0, colon);
    if (!talvo::cli::CommandLine::isIpv4(ip)) return "'" + ip + "' is not an IPv4 address";
    long long port = 0;
    // The range starts at 1 because port 0 in an Endpoint means a learned peer, so a fixed peer
    // cannot ask for it by accident. An empty result means the number was accepted; otherwise it
    // holds the reason.
    const std::string why = talvo::cli::CommandLine::parseInteger(text.substr(colon + 1), 1, 65535, port);
    if (!why.empty()) return "port " + why;
    // Written only after both parts have passed, so a refused value leaves the endpoint as it was.
    // The cast below cannot cut anything off, as the port is at most 65535.
    out.ip = ip;
    out.port = static_cast<uint16_t>(port);
    return "";
}

void printDirection(const char* name, const talvo::udpshim::DirectionStats& s)
{
    // uint64_t is a different type from platform to platform, so each count is cast to the type
    // that %llu expects.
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
    talvo::cli::CommandLine cli("udp-shim",
                                "Forwards UDP between side A and side B with seeded loss, duplication, reordering\n"
                                "and delay; prints \"ports A B\" once it runs and its counts when interrupted.\n"
                                "Chances P are fractions from 0 to 1 (0.01 = 1 %).");
    cli.address("--bind", "the address of both sides", bind);
    cli.port("--port-a", "the port of side A, 0 lets the system pick", portA);
    cli.port("--port-b", "the port of side B, 0 lets the system pick", portB);
    cli.custom("--peer-a", "IP:PORT", "the fixed peer of side A (default: learned from its first datagram)",
               [&](const std::string& v) { return parseEndpoint(v, options.peerA); });
    cli.custom("--peer-b", "IP:PORT", "the fixed peer of side B (default: learned from its first datagram)",
               [&](const std::string& v) { return parseEndpoint(v, options.peerB); });
    // The seed has its own parser because it may use all 64 bits, while parseInteger delivers a
    // long long, which ends at 9223372036854775807.
    cli.custom("--seed", "N", "the seed of the shim's decisions", [&](const std::string& v) {
        char* end = nullptr;
        // strtoull sets errno only on failure, so an older ERANGE left here would make a good seed
        // look out of range.
        errno = 0;
        const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        // strtoull itself skips leading blanks and takes a sign, turning "-1" into
        // 18446744073709551615, so the first character must be a digit. The check on end refuses
        // trailing text such as "12x".
        if (v.empty() || v[0] < '0' || v[0] > '9' || *end != '\0') return std::string("not a whole number");
        if (errno == ERANGE) return std::string("out of range (0 to 18446744073709551615)");
        options.seed = n;
        // Spelled as a std::string because all returns of a lambda without a declared return type
        // must have the same type.
        return std::string();
    }, std::to_string(options.seed));
    cli.real("--loss", "P", "chance of dropping a datagram", options.loss, 0, 1);
    cli.real("--dup", "P", "chance of sending a datagram twice", options.duplicate, 0, 1);
    cli.real("--reorder", "P", "chance of holding a datagram back until the next has gone", options.reorder, 0, 1);
    cli.integer("--delay", "MS", "milliseconds added to every datagram", options.delayMs, 0, 60000);
    cli.integer("--jitter", "MS", "plus 0 to MS milliseconds, drawn per datagram", options.jitterMs, 0, 60000);
    cli.example("udp-shim --port-a 9000 --peer-b 127.0.0.1:8800 --seed 7 --loss 0.05 --delay 20");
    // A status of 0 or more ends the program with that exit code; a negative one means carry on.
    if (int status = cli.parse(argc, argv); status >= 0) return status;

    talvo::udpshim::UdpShim shim(options);
    if (!shim.start(bind, portA, portB)) return cli.fail(shim.error());
    ::signal(SIGINT, onSignal);
    ::signal(SIGTERM, onSignal);
    // The ports are asked from the shim, not taken from the options, since 0 there lets the system
    // choose.
    std::printf("ports %u %u\n", shim.portA(), shim.portB());
    // Output to a pipe is buffered in full, so without the flush a script waiting for the ports
    // would see nothing until the program ends.
    std::fflush(stdout);
    while (!g_stop) ::pause();
    shim.stop();
    // One copy, taken after stop(), feeds both lines.
    const talvo::udpshim::ShimStats s = shim.stats();
    printDirection("a->b", s.aToB);
    printDirection("b->a", s.bToA);
    return 0;
}

// name-service: the project's name-solution web service as a program. Its
// options are listed by `name-service --help`.
//
// TEXT is the answer's "return" text, for example "ip:0.0.0.0,port:37777,".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/cli/CommandLine.h"
#include "tools/name-service/NameService.h"

namespace {
// A volatile sig_atomic_t is a type that a signal handler may write. The handler only sets the
// flag; the loop at the end of main does the actual stopping.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Splits at the first separator, so the value may contain more of them: A=x=y gives A and x=y.
// Without a separator it returns false and leaves both outputs alone; empty halves are let through
// for the caller to judge.
bool splitPair(const std::string& arg, char sep, std::string& key, std::string& value)
{
    const std::size_t at = arg.find(sep);
    if (at == std::string::npos) return false;
    key = arg.substr(0, at);
    value = arg.substr(at + 1);
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    using talvo::cli::CommandLine;
    talvo::names::NameServiceOptions options;
    // Entries are collected first because the service can only be built once all options are
    // known.
    struct Entry {
        char kind;
        std::string key, value;
    };
    std::vector<Entry> entries;
    talvo::names::Behaviour behaviour = talvo::names::Behaviour::Answer;
    int delayMs = 0, pieces = 1, pauseMs = 0;
    bool silent = false, close = false;
    CommandLine cli("name-service", "Answers the name-solution web service's requests until interrupted.");
    cli.address("--bind", "the address to listen on", options.bindAddress);
    cli.port("--port", "the port to listen on, 0 lets the system pick", options.port);
    // Makes the parser of one repeatable option. An empty result means accepted, other text is the
    // error message. The inner function copies kind, form and sep since it is called after this
    // one has returned, and it refers to entries, which lives on in main.
    auto entry = [&](char kind, const char* form, char sep) {
        return [&entries, kind, form, sep](const std::string& v) {
            std::string key, value, email, password;
            // The text is split off first, at the first equals sign, then the key is split when
            // sep is set. An empty label, serial or e-mail is refused, but an empty password or
            // text is accepted.
            if (!splitPair(v, '=', key, value) || key.empty() ||
                (sep != 0 && (!splitPair(key, sep, email, password) || email.empty())))
                return std::string("not of the form ") + form;
            entries.push_back({kind, key, value});
            return std::string();
        };
    };
    cli.custom("--domain", "LABEL=TEXT", "answer TEXT for this dynamic-DNS label (repeatable)",
               entry('d', "LABEL=TEXT", 0));
    cli.custom("--serial", "SERIAL=TEXT", "answer TEXT for this serial number (repeatable)",
               entry('s', "SERIAL=TEXT", 0));
    cli.custom("--account", "EMAIL:PASSWORD=TEXT", "answer TEXT for this account (repeatable)",
               entry('a', "EMAIL:PASSWORD=TEXT", ':'));
    cli.integer("--delay", "MS", "wait this long before each answer", delayMs, 0, 600000);
    cli.flag("--silent", "read requests and never answer", silent);
    cli.flag("--close", "close each connection at once", close);
    cli.custom("--split", "PIECES:PAUSE_MS", "send each answer in PIECES pieces, PAUSE_MS apart",
               [&](const std::string& v) {
                   std::string a, b;
                   long long n = 0, ms = 0;
                   if (!splitPair(v, ':', a, b)) return std::string("not of the form PIECES:PAUSE_MS");
                   // Both numbers are parsed before either is stored, so a bad pause leaves the
                   // piece count unchanged. The upper limits also make the later casts to int
                   // exact.
                   std::string why = CommandLine::parseInteger(a, 1, 100000, n);
                   if (!why.empty()) return "PIECES " + why;
                   why = CommandLine::parseInteger(b, 0, 600000, ms);
                   if (!why.empty()) return "PAUSE_MS " + why;
                   pieces = static_cast<int>(n);
                   pauseMs = static_cast<int>(ms);
                   return std::string();
               }, "1:0");
    cli.text("--prefix", "PREFIX", "the prefix of the answer's envelope", options.envelopePrefix);
    cli.example("name-service --port 8080 --serial ABC123=ip:127.0.0.1,port:37777,");
    // A negative status means to carry on; otherwise the program ends with that status.
    if (int status = cli.parse(argc, argv); status >= 0) return status;
    if (silent && close) return cli.fail("--silent and --close exclude each other");
    if (silent) behaviour = talvo::names::Behaviour::Silent;
    if (close) behaviour = talvo::names::Behaviour::CloseAtOnce;

    talvo::names::NameService service(options);
    // Applied in command-line order, so the last text given for a repeated key wins.
    for (const Entry& e : entries) {
        std::string email, password;
        if (e.kind == 'd') service.setDomain(e.key, e.value);
        if (e.kind == 's') service.setSerial(e.key, e.value);
        // The pair was checked while parsing, so this second split finds the same e-mail and
        // password again.
        if (e.kind == 'a' && splitPair(e.key, ':', email, password)) service.setAccount(email, password, e.value);
    }
    // The settings are made before start() so that the very first request already meets them.
    service.setBehaviour(behaviour);
    service.setDelay(std::chrono::milliseconds(delayMs));
    service.setSplit(pieces, std::chrono::milliseconds(pauseMs));
    // Cleared because start() can fail without setting errno, for example on an address text that
    // inet_pton does not accept. The message then falls back to its general wording.
    errno = 0;
    if (!service.start()) {
        const int error = errno;
        return cli.fail("cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + ": " +
                        (error != 0 ? std::strerror(error) : "the service did not start"));
    }
    std::printf("name-service listening on %s\n", service.hostText().c_str());
    // Output to a pipe is buffered, so without the flush a script waiting for this line, and for
    // the port in it, would not see it.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Returns only after the service's threads have ended, which also cuts short answers still
    // being delayed.
    service.stop();
    return 0;
}

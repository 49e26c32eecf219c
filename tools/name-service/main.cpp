// name-service: the project's name-solution web service as a program.
//
//   name-service [--bind ADDRESS] [--port PORT]
//                [--domain LABEL=TEXT]... [--serial SERIAL=TEXT]...
//                [--account EMAIL:PASSWORD=TEXT]...
//                [--delay MS] [--silent] [--close] [--split PIECES:PAUSE_MS]
//                [--prefix PREFIX]
//
// TEXT is the answer's "return" text, for example "ip:0.0.0.0,port:37777,".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/name-service/NameService.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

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
    talvo::names::NameServiceOptions options;
    struct Entry {
        char kind;
        std::string key, value;
    };
    std::vector<Entry> entries;
    talvo::names::Behaviour behaviour = talvo::names::Behaviour::Answer;
    int delayMs = 0, pieces = 1, pauseMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        std::string key, value;
        if (a == "--bind" && hasValue) {
            options.bindAddress = argv[++i];
        } else if (a == "--port" && hasValue) {
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (a == "--prefix" && hasValue) {
            options.envelopePrefix = argv[++i];
        } else if ((a == "--domain" || a == "--serial" || a == "--account") && hasValue &&
                   splitPair(argv[i + 1], '=', key, value)) {
            entries.push_back({a[2], key, value});
            ++i;
        } else if (a == "--delay" && hasValue) {
            delayMs = std::atoi(argv[++i]);
        } else if (a == "--silent") {
            behaviour = talvo::names::Behaviour::Silent;
        } else if (a == "--close") {
            behaviour = talvo::names::Behaviour::CloseAtOnce;
        } else if (a == "--split" && hasValue && splitPair(argv[i + 1], ':', key, value)) {
            pieces = std::atoi(key.c_str());
            pauseMs = std::atoi(value.c_str());
            ++i;
        } else {
            std::fprintf(stderr, "usage: name-service [--bind A] [--port P] [--domain L=T] [--serial S=T] "
                                 "[--account E:P=T] [--delay MS] [--silent|--close] [--split N:MS] [--prefix P]\n");
            return 2;
        }
    }
    talvo::names::NameService service(options);
    for (const Entry& e : entries) {
        std::string email, password;
        if (e.kind == 'd') service.setDomain(e.key, e.value);
        if (e.kind == 's') service.setSerial(e.key, e.value);
        if (e.kind == 'a' && splitPair(e.key, ':', email, password)) service.setAccount(email, password, e.value);
    }
    service.setBehaviour(behaviour);
    service.setDelay(std::chrono::milliseconds(delayMs));
    service.setSplit(pieces, std::chrono::milliseconds(pauseMs));
    if (!service.start()) {
        std::fprintf(stderr, "name-service: cannot listen on %s:%u\n", options.bindAddress.c_str(), options.port);
        return 1;
    }
    std::printf("name-service listening on %s\n", service.hostText().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.stop();
    return 0;
}

// The demo device as a program: serves the device protocol until it is
// interrupted.
//     demo-device [--bind ADDRESS] [--port PORT]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "tools/demo-device/DemoDevice.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    talvo::demo::DeviceOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--bind" && i + 1 < argc) {
            options.bindAddress = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--bind ADDRESS] [--port PORT]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    talvo::demo::DemoDevice device(options);
    if (!device.start()) {
        std::fprintf(stderr, "demo-device: cannot listen on %s:%u\n", options.bindAddress.c_str(),
                     static_cast<unsigned>(options.port));
        return 1;
    }
    std::printf("demo-device listening on %s:%u\n", device.address().c_str(),
                static_cast<unsigned>(device.port()));
    std::fflush(stdout);
    while (g_stop == 0) {
        ::pause();
    }
    device.stop();
    return 0;
}

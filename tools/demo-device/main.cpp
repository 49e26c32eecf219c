// The demo device as a program: serves the device protocol until it is
// interrupted.
//     demo-device [--bind ADDRESS] [--port PORT] [--user NAME --password TEXT]
//                 [--channels N] [--kind BYTE] [--protocol VERSION]
//                 [--clips FOLDER] [--recordings FOLDER] [--pace FACTOR]
// With --user the device checks every login; with --clips it makes (once,
// with ffmpeg) and streams an H.264 clip per stream type.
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
        } else if (arg == "--user" && i + 1 < argc) {
            options.user = argv[++i];
            options.authenticate = true;
        } else if (arg == "--password" && i + 1 < argc) {
            options.password = argv[++i];
            options.authenticate = true;
        } else if (arg == "--channels" && i + 1 < argc) {
            options.channelCount = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (arg == "--kind" && i + 1 < argc) {
            options.deviceKind = static_cast<uint8_t>(std::atoi(argv[++i]));
        } else if (arg == "--protocol" && i + 1 < argc) {
            options.protocolVersion = static_cast<uint8_t>(std::atoi(argv[++i]));
        } else if (arg == "--pace" && i + 1 < argc) {
            options.livePace = std::atof(argv[++i]);
        } else if (arg == "--recordings" && i + 1 < argc) {
            // Three recordings the device holds for search and download.
            std::string dir = argv[++i];
            for (int k = 0; k < 3; ++k) {
                std::string path = dir + "/demo-record-" + std::to_string(k) + ".h264";
                if (!talvo::demo::makeClip(path, 320, 240, 25, 50 + 25 * static_cast<uint32_t>(k))) {
                    std::fprintf(stderr, "demo-device: cannot make the recordings in %s\n", dir.c_str());
                    return 1;
                }
                options.recordings.push_back({path, 320, 240, 25});
            }
        } else if (arg == "--clips" && i + 1 < argc) {
            std::string dir = argv[++i];
            options.mainClip = {dir + "/demo-main-640x360.h264", 640, 360, 25};
            options.subClip = {dir + "/demo-sub-320x180.h264", 320, 180, 25};
            if (!talvo::demo::makeClip(options.mainClip.path, 640, 360, 25, 250) ||
                !talvo::demo::makeClip(options.subClip.path, 320, 180, 25, 250)) {
                std::fprintf(stderr, "demo-device: cannot make the clips in %s (is ffmpeg installed?)\n", dir.c_str());
                return 1;
            }
        } else {
            std::fprintf(stderr,
                         "usage: %s [--bind ADDRESS] [--port PORT] [--user NAME] [--password TEXT] [--channels N]"
                         " [--kind BYTE] [--protocol VERSION] [--clips FOLDER] [--recordings FOLDER] [--pace FACTOR]\n",
                         argv[0]);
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

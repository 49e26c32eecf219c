// The demo device as a program: serves the device protocol until it is
// interrupted. Its options are listed by `demo-device --help`.
// With --user the device checks every login; with --clips it makes (once,
// with ffmpeg) and streams an H.264 clip per stream type, its frames dated
// with the device's clock, and keeps the last minutes of what it streams as
// a recording of every channel (--recent-recording). With
// --push-folder it keeps the push subscriptions phones write and reads
// commands from its standard input as a door station: "ring CALLID
// [CHANNEL]" writes the payload of an unanswered call into the folder for
// every subscribed phone, "hangup CALLID" ends the call. It answers the
// talk-format query and accepts talk sessions; with --talk-folder it keeps
// each session's audio there as talk-N.wav.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/demo-device/DemoAlarmOutputs.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoPush.h"
#include "tools/demo-device/DemoRemoteConfig.h"
#include "tools/demo-device/DemoStationConsole.h"
#include "tools/demo-device/DemoTalkKeeper.h"
#include "tools/demo-device/DemoVideoTalk.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

bool isFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

int main(int argc, char** argv)
{
    talvo::demo::DeviceOptions options;
    std::string clips, recordings;
    talvo::cli::CommandLine cli("demo-device", "Serves the device protocol on ADDRESS:PORT until interrupted.");
    cli.address("--bind", "the address to listen on", options.bindAddress);
    cli.port("--port", "the port to listen on, 0 lets the system pick", options.port);
    cli.custom("--user", "NAME", "check every login against this user and --password",
               [&](const std::string& v) {
                   options.user = v;
                   options.authenticate = true;
                   return std::string();
               }, "none, every login is accepted");
    cli.custom("--password", "TEXT", "the password of --user", [&](const std::string& v) {
        options.password = v;
        options.authenticate = true;
        return std::string();
    }, options.password);
    cli.integer("--channels", "N", "video channels the device has", options.channelCount, 1, 65535);
    cli.integer("--kind", "BYTE", "device kind in the login answer, 65 a video recorder", options.deviceKind, 0, 255);
    cli.integer("--protocol", "VERSION", "protocol version in the login answer", options.protocolVersion, 0, 15);
    cli.text("--clips", "FOLDER", "make (once, with ffmpeg) and stream an H.264 clip per stream type from FOLDER",
             clips);
    int recent = 600;
    cli.integer("--recent-recording", "SECONDS",
                "with --clips: live frames carry the device's clock and the last SECONDS of every channel's clips "
                "are kept as a recording (record search, playback), 0 none", recent, 0, 86400);
    cli.text("--recordings", "FOLDER", "make three record files in FOLDER for search and download", recordings);
    cli.real("--pace", "FACTOR", "live speed: 1 real time, 2 twice as fast, 0 as fast as the connection takes",
             options.livePace, 0, 1000);
    std::string pushFolder;
    cli.text("--push-folder", "FOLDER", "keep push subscriptions and play a door station; the command \"ring CALLID "
             "[CHANNEL]\" on standard input writes a call's payload per subscribed phone into FOLDER, \"hangup "
             "CALLID\" ends the call", pushFolder);
    std::string remoteConfig;
    cli.text("--remote-config", "FOLDER",
             "serve the remote configuration pages (encode, record plan, detection, alarm inputs, flash light, "
             "users); when the device stops, each stored configuration is written to FOLDER as NAME.json",
             remoteConfig);
    std::string talkFolder;
    cli.text("--talk-folder", "FOLDER", "keep the audio of every talk session in FOLDER as talk-N.wav (16-bit PCM)",
             talkFolder);
    cli.example("demo-device --port 37777 --user admin --password admin --clips /tmp/demo-clips");
    if (int status = cli.parse(argc, argv); status >= 0) return status;

    if (!recordings.empty()) {
        // Three recordings the device holds for search and download.
        if (!isFolder(recordings)) return cli.fail("--recordings " + recordings + ": folder missing");
        for (int k = 0; k < 3; ++k) {
            std::string path = recordings + "/demo-record-" + std::to_string(k) + ".h264";
            if (!talvo::demo::makeClip(path, 320, 240, 25, 50 + 25 * static_cast<uint32_t>(k)))
                return cli.fail("cannot make " + path + " with ffmpeg (is it installed, is the folder writable?)");
            options.recordings.push_back({path, 320, 240, 25});
        }
    }
    if (!clips.empty()) {
        if (!isFolder(clips)) return cli.fail("--clips " + clips + ": folder missing");
        options.mainClip = {clips + "/demo-main-640x360.h264", 640, 360, 25};
        options.subClip = {clips + "/demo-sub-320x180.h264", 320, 180, 25};
        options.liveDatedNow = true;
        options.recentRecordingSeconds = recent;
        for (const talvo::demo::ClipSource* c : {&options.mainClip, &options.subClip}) {
            if (!talvo::demo::makeClip(c->path, c->width, c->height, c->fps, 250))
                return cli.fail("cannot make " + c->path + " with ffmpeg (is it installed, is the folder writable?)");
        }
    }
    for (const talvo::demo::ClipSource& c : {options.mainClip, options.subClip}) {
        talvo::demo::Clip clip;
        std::string error;
        if (!c.path.empty() && !talvo::demo::loadClip(c, clip, &error))
            return cli.fail(error.empty() ? "cannot use " + c.path : error);
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!pushFolder.empty() && !isFolder(pushFolder)) return cli.fail("--push-folder " + pushFolder + ": folder missing");
    if (!remoteConfig.empty() && !isFolder(remoteConfig))
        return cli.fail("--remote-config " + remoteConfig + ": folder missing");
    if (!talkFolder.empty() && !isFolder(talkFolder)) return cli.fail("--talk-folder " + talkFolder + ": folder missing");
    // The program streams no multi-picture channel, so it does not announce
    // the ability (a client would list a channel it cannot open).
    options.previewAbility = false;
    talvo::demo::DemoDevice device(options);
    talvo::demo::installTalkFormats(device);
    std::unique_ptr<talvo::demo::TalkKeeper> talkKeeper;
    if (!talkFolder.empty()) {
        talkKeeper = std::make_unique<talvo::demo::TalkKeeper>(talkFolder);
        device.setTalkObserver(talkKeeper.get());
    }
    // Four alarm outputs, the second one on.
    talvo::demo::AlarmOutputs alarmOutputs;
    alarmOutputs.setStates({0, 1, 0, 0});
    talvo::demo::installAlarmOutputs(device, &alarmOutputs);
    std::unique_ptr<talvo::demo::RemoteConfigDevice> remote;
    if (!remoteConfig.empty()) {
        remote = std::make_unique<talvo::demo::RemoteConfigDevice>();
        if (!options.user.empty()) remote->account = options.user;
        talvo::demo::installRemoteConfig(device, remote.get());
    }
    // The door station keeps its push subscriptions among the configurations
    // by name: the remote configuration's tables when it serves them.
    talvo::demo::ConfigManager configs;
    talvo::demo::DemoDomain domain(talvo::demo::DemoVideoTalk::objects());
    talvo::demo::DemoVideoTalk phone(domain);
    std::unique_ptr<talvo::demo::DemoPush> push;
    std::unique_ptr<talvo::demo::DemoStationConsole> console;
    if (!pushFolder.empty()) {
        if (remote) {
            // One method list for both: the station's objects and the
            // remote configuration's capability methods.
            std::vector<std::string> methods = domain.served();
            methods.push_back("encode.getConfigCaps");
            domain.setMethods(methods);
        } else {
            talvo::demo::installConfigManager(device, &configs);
        }
        domain.install(device);
        push = std::make_unique<talvo::demo::DemoPush>(pushFolder, remote ? remote->manager : configs, &phone);
        console = std::make_unique<talvo::demo::DemoStationConsole>(*push, phone);
    }
    errno = 0;
    if (!device.start()) {
        const int error = errno;
        return cli.fail("cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + ": " +
                        (error != 0 ? std::strerror(error) : "the device did not start"));
    }
    std::printf("demo-device listening on %s:%u\n", device.address().c_str(),
                static_cast<unsigned>(device.port()));
    std::fflush(stdout);
    if (push) {
        // The console: one command a line, until the input ends.
        std::thread([&console] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::printf("%s\n", console->execute(line).c_str());
                std::fflush(stdout);
            }
        }).detach();
    }
    while (g_stop == 0) {
        ::pause();
    }
    device.stop();
    // What the logins came to: a client that keeps trying a wrong password
    // shows here as a locked account.
    std::printf("logins: %zu accepted, %zu refused; the account was locked %zu time(s)\n", device.loginsAccepted(),
                device.loginsRefused(), device.loginLocks());
    std::fflush(stdout);
    if (remote) {
        for (const auto& [name, seed] : talvo::demo::RemoteConfigDevice::seedTables()) {
            const std::string path = remoteConfig + "/" + name + ".json";
            FILE* f = std::fopen(path.c_str(), "w");
            if (!f) return cli.fail("cannot write " + path + ": " + std::strerror(errno));
            const std::string text = remote->manager.table(name);
            const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            if (std::fclose(f) != 0 || !written) return cli.fail("cannot write " + path);
        }
    }
    device.setTalkObserver(nullptr);
    talkKeeper.reset();  // writes a session the client did not stop
    return 0;
}

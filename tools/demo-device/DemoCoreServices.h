// What the SDK core's tests follow on the demo device: PTZ control packets
// (0x12) kept in a log with their arrival times, and the device's talk (its
// talk feature answers; the log observes the text-protocol talk requests,
// starts and stops, and the audio both ways). Installed on a device by tests
// and benchmarks that need them:
//     talvo::demo::CoreServicesLog log;
//     talvo::demo::installCoreServices(dev, &log);
// How the device talks (its answer, its audio, a refusal) is set in its
// DeviceOptions.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

// One PTZ packet as the device read it.
struct PtzCommand {
    std::chrono::steady_clock::time_point at;
    int channel = 0;
    int command = 0;
    int param1 = 0;
    int param2 = 0;
    int param3 = 0;
    bool stop = false;
    std::string text;  // the preset name text that follows a preset set
};

class CoreServicesLog : public TalkObserver {
public:
    void addPtz(const PtzCommand& c);
    std::vector<PtzCommand> ptz() const;
    std::size_t ptzCount() const;
    void addTalkRequest(const std::string& text);
    std::vector<std::string> talkRequests() const;
    // Talk audio: what the client sent, what the device sent, and the
    // starts and stops the device saw.
    void addAudioIn(const std::string& bytes);
    void addAudioOut(const std::string& bytes);
    std::string audioIn() const;
    std::string audioOut() const;
    void countTalk(bool start);
    int talkStarts() const;
    int talkStops() const;

    // TalkObserver
    void talkRequest(const std::string& text) override { addTalkRequest(text); }
    void talkStarted(bool start) override { countTalk(start); }
    void audioIn(const std::string& bytes) override { addAudioIn(bytes); }
    void audioOut(const std::string& bytes) override { addAudioOut(bytes); }

private:
    mutable std::mutex m_mutex;
    std::vector<PtzCommand> m_ptz;
    std::vector<std::string> m_talk;
    std::string m_audioIn;
    std::string m_audioOut;
    int m_starts = 0;
    int m_stops = 0;
};

// Registers the PTZ log and the talk observer on `device` (before or after
// start()). `log` must outlive the device's use of it.
void installCoreServices(DemoDevice& device, CoreServicesLog* log);

}  // namespace talvo::demo

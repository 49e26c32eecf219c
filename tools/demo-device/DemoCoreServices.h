// What the demo device answers for the SDK core's own features: PTZ control
// packets (0x12) kept in a log with their arrival times, two-way talk (the
// talk request 0xC0, audio 0x1D both ways as G.711 A-law) and the text-
// protocol talk session ("Talvo.Device.Network.Talk.General"). Installed on
// a device by tests and benchmarks that need them:
//     talvo::demo::CoreServicesLog log;
//     talvo::demo::installCoreServices(dev, &log);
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

class CoreServicesLog {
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

private:
    mutable std::mutex m_mutex;
    std::vector<PtzCommand> m_ptz;
    std::vector<std::string> m_talk;
    std::string m_audioIn;
    std::string m_audioOut;
    int m_starts = 0;
    int m_stops = 0;
};

// G.711 A-law of a 16-bit linear sample.
uint8_t linearToAlaw(int16_t sample);
// `count` bytes of a 1 kHz tone sampled at 8 kHz, A-law coded.
std::string alawTone(std::size_t count);

struct CoreServicesOptions {
    // The "ErrorReason:" of a refused talk start; -1 accepts.
    int talkRefusal = -1;
    // Talk audio the device sends after a talk starts: packets of 0x1D on
    // the talk channel, each `talkAudioPacket` bytes of an A-law tone.
    int talkAudioPackets = 8;
    std::size_t talkAudioPacket = 320;
    // The answer (0xC0, byte 8) to a talk request; -1 sends none.
    int talkAnswer = 1;
};

// Registers the handlers on `device` (before or after start()). `log` must
// outlive the device's use of it.
void installCoreServices(DemoDevice& device, CoreServicesLog* log, CoreServicesOptions options = {});

}  // namespace talvo::demo

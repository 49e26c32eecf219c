// The features of the demo device and the core they share. The core
// (DemoDevice.cpp) runs the loop, cuts packets, keeps the connections and
// the command table, and dispatches text-protocol and JSON requests; each
// feature installs its handlers on the table when the device is made and
// keeps the state of its own:
//
//     feature     commands and names                       file
//     login       0xA0 login, 0xA1, 0x0A, 0x0B, 0xA4       DemoLogin.cpp
//     live        0xF1, 0x11, AckSubChannel, Monitor        DemoLive.cpp
//     snapshot    0x11 with byte 28 = 10                    DemoLive.cpp
//     store       0xA5, 0xC2, 0xCB, 0xCC, 0xC9, PlayBack.*  DemoStore.cpp
//     config      0xA3, 0xC1, 0xF3 import                   DemoConfig.cpp
//     upgrade     0xC7                                      DemoConfig.cpp
//     talk        0xC0, 0x1D, Talk.General                  DemoTalk.cpp
//
// Handlers run on the loop thread with the core's mutex held; the device's
// accessors take the same mutex. Only the device's own files include this.
#pragma once
#ifndef TALVO_INSIDE_demo_device
#error "demo_device keeps this header to itself: include a door of tools/demo-device"
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo::detail {

using Clock = std::chrono::steady_clock;
using ConnId = DemoDevice::ConnId;

// "Key:" value of a text (up to its line end, leading blanks dropped).
std::string textValue(const std::string& text, const std::string& key);
// The NUL-terminated text of at most 8 header bytes from `at`.
std::string headerText(const Packet& p, std::size_t at);
// A random decimal token.
std::string randomToken();
std::string lower(std::string s);
// UTC seconds of {year, month, day, hour, minute, second}.
int64_t utcOf(const int t[6]);

// What the features share with the core.
class Core {
public:
    Core(DemoDevice& device, DeviceOptions options) : device(device), options(std::move(options)) {}
    virtual ~Core() = default;

    DemoDevice& device;
    DeviceOptions options;
    mutable std::recursive_mutex mutex;
    std::condition_variable_any changed;
    bool silent = false;

    // The device's own text-protocol names (by "ParameterName:", letter case
    // ignored): consulted after the handlers a test set.
    std::map<std::string, DemoDevice::TextHandler> textNames;
    void addTextName(const std::string& name, DemoDevice::TextHandler handler) { textNames[lower(name)] = std::move(handler); }

    // Sub-connections by connection id (announced with 0xF1, or acknowledged
    // by text), and the connection a stream of id goes on.
    std::map<int, ConnId> subConnById;
    // The last connection id handed out by a session query (text protocol).
    int lastSessionId = 0;
    ConnId dataConnFor(ConnId session, int id);

    // Connections, for features that queue from the loop thread.
    virtual bool isOpen(ConnId conn) = 0;
    virtual std::size_t queuedBytes(ConnId conn) = 0;
    virtual void enqueue(ConnId conn, std::string bytes) = 0;
    virtual void wake() = 0;
};

class Feature {
public:
    explicit Feature(Core& core) : core(core) {}
    virtual ~Feature() = default;
    Feature(const Feature&) = delete;
    Feature& operator=(const Feature&) = delete;
    // When the device starts (under the lock, before the loop): false fails
    // the start.
    virtual bool start() { return true; }
    // After the loop ended (without the lock).
    virtual void stop() {}
    // On the loop thread, under the lock: sends what is due; the poll
    // time-out in milliseconds (-1: none).
    virtual int pump(Clock::time_point) { return -1; }

protected:
    Core& core;
};

class LoginFeature : public Feature {
public:
    explicit LoginFeature(Core& core);
    std::size_t accepted() const { return m_accepted; }
    std::size_t refused() const { return m_refused; }
    std::size_t locks() const { return m_locks; }

private:
    Packet loginAnswer(uint8_t refusedFlag, uint8_t code, const std::string& body = {}) const;
    Packet accept();
    Packet refuse(uint8_t code, const std::string& body = {});
    Packet challenge(ConnId conn, uint8_t code);
    Packet check(ConnId conn, const Packet& p);

    struct Challenge {
        std::string realm;
        std::string random;
    };
    std::map<ConnId, Challenge> m_challenges;  // handed out per connection
    std::size_t m_accepted = 0;
    std::size_t m_refused = 0;
    unsigned m_wrongPasswords = 0;
    std::size_t m_locks = 0;
    Clock::time_point m_lockedUntil{};
};

class LiveFeature : public Feature {
public:
    explicit LiveFeature(Core& core);
    bool start() override;
    int pump(Clock::time_point now) override;
    const Clip& clip(int streamType) const { return m_clips[streamType == 0 ? 0 : 1]; }
    std::size_t streams() const { return m_lives.size(); }
    uint64_t mediaBytes() const { return m_mediaBytes; }

private:
    struct Live {
        ConnId session = 0;  // connection the monitor request came on
        ConnId data = 0;     // connection the media goes on
        int channel = 0;
        int streamType = 0;
        std::size_t frame = 0;
        uint64_t framesLeft = 0;
        bool limited = false;
        Clock::time_point next{};
    };
    bool clipMode() const { return !m_clips[0].empty(); }
    void stopLive(ConnId session, int channel);
    void startLive(ConnId session, ConnId data, int channel, int streamType);
    bool queueFrame(Live& l);
    void monitorBinary(ConnId conn, const Packet& p);
    std::string monitorText(ConnId conn, const std::string& text);

    Clip m_clips[2];
    // Each container frame already cut into media packets (channel 0), and
    // where their headers are, so that queuing a frame is one copy.
    std::vector<std::string> m_packed[2];
    std::vector<std::vector<std::size_t>> m_packedHeaders[2];
    std::vector<Live> m_lives;
    uint64_t m_mediaBytes = 0;
};

class SnapshotFeature : public Feature {
public:
    explicit SnapshotFeature(Core& core);
};

class StoreFeature : public Feature {
public:
    explicit StoreFeature(Core& core);
    ~StoreFeature() override;
    bool start() override;
    void stop() override;
    std::string file(std::size_t index) const;
    std::size_t count() const { return m_bytes.size(); }
    std::vector<DemoRecordFile> files(int channel) const;  // -1: all
    int searches() const { return m_searches; }
    int pauses() const { return m_pauses; }
    uint64_t bytesSent() const { return m_sent; }
    std::size_t served() const { return m_served; }

private:
    struct Stream;
    void search(ConnId conn, const Packet& p);
    void serve(ConnId conn, int channel, uint32_t cluster);
    // The recent recording (DeviceOptions::recentRecordingSeconds): its
    // files of the channel on a record stream from `from` on, appended to a
    // search answer of `count` entries (16 at most); the bytes of one of its
    // clusters (empty: none such).
    void searchRecent(std::string& body, int& count, int channel, bool sub, int64_t from) const;
    std::string recentFile(uint32_t cluster) const;
    void pause(ConnId conn, int channel, bool paused);
    void stopStream(ConnId conn, int channel);
    std::string textPlayback(ConnId conn, const std::string& text, const std::string& name);

    std::vector<std::string> m_bytes;
    std::vector<DemoRecordFile> m_files;
    Clip m_recent[2];  // main and sub clip of the recent recording
    int64_t m_recentLength[2] = {0, 0};  // seconds per file
    int m_searches = 0;
    int m_pauses = 0;
    std::atomic<uint64_t> m_sent{0};
    std::size_t m_served = 0;
    // Playback streams by (connection, channel), each sent from a thread of
    // its own; replaced ones wait in m_finished to be joined.
    std::mutex m_streamMutex;
    std::map<std::pair<ConnId, int>, std::shared_ptr<Stream>> m_streams;
    std::vector<std::shared_ptr<Stream>> m_finished;
};

class ConfigFeature : public Feature {
public:
    explicit ConfigFeature(Core& core);
    std::map<int, std::string> blocks;
    // The configuration file import: its data, the blocks' sequence numbers,
    // the announced length and whether the end mark came.
    std::string importData;
    std::vector<uint32_t> importSeqs;
    uint32_t importLength = 0;
    bool importDone = false;
};

class UpgradeFeature : public Feature {
public:
    explicit UpgradeFeature(Core& core);
    std::string data;
    std::vector<uint32_t> seqs;
    uint32_t length = 0;
    bool done = false;
};

class TalkFeature : public Feature {
public:
    explicit TalkFeature(Core& core);
    std::string audio;  // received from the client
    TalkObserver* observer = nullptr;
};

}  // namespace talvo::demo::detail

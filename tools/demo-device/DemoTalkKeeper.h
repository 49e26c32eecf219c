// The demo device program's talk service: the talk-format query (system
// information type 10) answered with one A-law, 16-bit, 8 kHz record, and
// the audio a client sends in a talk session kept as a WAV file (16-bit
// PCM, mono) in a folder, one file per session ("talk-N.wav", N from 1),
// written when the session stops and, for a session still running, when
// the keeper goes. The client's audio arrives in frames (the 8-byte frame
// 00 00 01 F0 or the 28-byte "QXAV" frame with its 8-byte trailer); A-law,
// mu-law and 16-bit PCM payloads are decoded, other bytes are skipped.
//     talvo::demo::installTalkFormats(device);
//     talvo::demo::TalkKeeper keeper("/tmp/out");
//     device.setTalkObserver(&keeper);
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

// The talk-format list: a 32-byte head (byte 0 the record count) and one
// 72-byte record (byte 0 the coding, 2 = A-law; byte 2 the bits; bytes 4-7
// the sample rate).
std::string talkFormatList();
// Answers the talk-format query with talkFormatList() (before or after start()).
void installTalkFormats(DemoDevice& device);

// 16-bit linear samples of G.711 A-law and mu-law bytes.
int16_t alawToLinear(uint8_t code);
int16_t ulawToLinear(uint8_t code);

class TalkKeeper : public TalkObserver {
public:
    explicit TalkKeeper(std::string folder);
    ~TalkKeeper() override;
    TalkKeeper(const TalkKeeper&) = delete;
    TalkKeeper& operator=(const TalkKeeper&) = delete;

    void talkRequest(const std::string&) override {}
    void talkStarted(bool start) override;
    void audioIn(const std::string& bytes) override;
    void audioOut(const std::string&) override {}

    // The files written so far, oldest first.
    std::vector<std::string> files() const;
    // Samples decoded in the running session.
    std::size_t samples() const;
    // The last write's failure ("" when every write succeeded).
    std::string error() const;

private:
    void decodeFrames();
    void writeSession();

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::string m_pending;         // bytes not yet framed
    std::vector<int16_t> m_pcm;    // the running session's samples
    uint32_t m_rate = 8000;
    int m_sessions = 0;
    std::vector<std::string> m_files;
    std::string m_error;
};

}  // namespace talvo::demo

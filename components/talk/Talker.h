// Talkers: two-way audio with a device. A talker plays the device's audio on
// a play-engine port and sends the captured microphone, encoded and framed,
// back. `DeviceTalker` reaches a device through the network SDK;
// `RTSPTalker` plays and captures locally and exchanges nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "components/talk/AudioEncoder.h"

namespace Talvo::Mobile::Talk {

class IAudioPacker;

// Talk targets: the addressing and the audio format of a talk. A talker
// deletes its target through the base, so the base has a virtual destructor
// (the RTSP target's texts would leak otherwise).
struct ITalkTarget {
    virtual ~ITalkTarget() = default;
};

struct TalkerTarget : ITalkTarget {
    int encodeType = kAudioTypeG711A;  // an audio type number of AudioEncoder.h
    int sampleRate = 8000;
    int bitsPerSample = 16;
    int packType = 0;     // 0 QXAV frame, otherwise the old 8-byte frame
};

struct DeviceTalkTarget : TalkerTarget {
    int64_t loginHandle = 0;
    bool talkToChannel = false;
    int channel = 0;
    bool autoDecide = false;
};

struct RTSPTalkTarget : TalkerTarget {
    std::string url;
    int encrypt = 0;
    std::string psk;
};

class ITalkerListener {
public:
    virtual void onPlayReady() = 0;
    virtual void onState(int state) = 0;

protected:
    ~ITalkerListener() = default;
};

class ITalker {
public:
    virtual ~ITalker() = default;
    virtual void setTalkerTartget(TalkerTarget* target) = 0;
    virtual void setListener(ITalkerListener* listener) = 0;
    virtual int startTalk(int waitMs) = 0;
    virtual int stopTalk(int waitMs) = 0;
    virtual int playSound() = 0;
    virtual int stopSound() = 0;
    virtual int startSampleAudio() = 0;
    virtual int stopSampleAudio() = 0;
    virtual int requestOtherSideToStopRecord() = 0;
    virtual int requestOtherSideToStartRecord() = 0;
    virtual void startTransferAudio() = 0;
    virtual void stopTransferAudio() = 0;
    virtual int getStream(int waitMs) = 0;
    virtual int closeStream(int waitMs) = 0;
    virtual int recvAudioData(const uint8_t* data, int unused, int length) = 0;
    virtual int sendAudioData(const uint8_t* data, int unused, int length) = 0;
    virtual TalkerTarget* getTalkerTarget() = 0;
};

class Talker : public ITalker {
public:
    Talker() = default;
    Talker(const Talker&) = delete;
    Talker& operator=(const Talker&) = delete;
    // Closes a capture, talk and sound still running, then releases the
    // encoder, the packer and the target.
    ~Talker() override;

    void setTalkerTartget(TalkerTarget* target) override;
    void setListener(ITalkerListener* listener) override;
    int startTalk(int waitMs) override;
    int stopTalk(int waitMs) override;
    int playSound() override;
    int stopSound() override;
    // 1 when the capture opened, 0 when it did not.
    int startSampleAudio() override;
    int stopSampleAudio() override;
    void startTransferAudio() override;
    void stopTransferAudio() override;
    // Feeds a block of device audio to the playback port; dropped while no
    // port is held.
    int recvAudioData(const uint8_t* data, int unused, int length) override;
    TalkerTarget* getTalkerTarget() override;

    // Capture block length for a sample rate (1024 bytes below 32 kHz,
    // else 2048), and the largest PCM piece framed at once.
    static int captureBlockLength(int sampleRate);
    static constexpr int kMaxPiece = 2048;

protected:
    // Frames and sends one captured PCM block (in pieces of at most
    // kMaxPiece bytes).
    void onCaptured(const uint8_t* data, unsigned length);
    // Ends the talk in the destructor of the most derived class, while its
    // closeStream still exists.
    void shutdown();

    void* m_encoder = nullptr;
    IAudioPacker* m_packer = nullptr;
    ITalkerListener* m_listener = nullptr;
    std::atomic<bool> m_transfer{false};
    TalkerTarget* m_target = nullptr;
    std::atomic<long> m_port{-1};
    bool m_talking = false;
    bool m_capturing = false;

private:
    bool openAudioPlay();
    void closeAudioPlay();
    static void captureCallback(unsigned char* data, unsigned int length, void* user);
    // Serialises framing with the release of encoder and packer.
    std::mutex m_codecLock;
};

class DeviceTalker : public Talker {
public:
    DeviceTalker();
    ~DeviceTalker() override;
    int requestOtherSideToStopRecord() override;
    int requestOtherSideToStartRecord() override;
    int getStream(int waitMs) override;
    int closeStream(int waitMs) override;
    int sendAudioData(const uint8_t* data, int unused, int length) override;

    // The preference list of talk formats (SDK encode type, bits, rate).
    struct Format {
        int encodeType;
        int bits;
        int sampleRate;
    };
    static constexpr Format kPreferred[8] = {{2, 16, 8000}, {2, 16, 16000}, {4, 16, 8000}, {4, 16, 16000},
                                              {1, 16, 8000}, {1, 16, 16000}, {2, 16, 8192}, {4, 16, 8192}};

private:
    static void audioCallback(int64_t talkHandle, char* data, uint32_t size, uint8_t flag, int64_t user);
    int chooseFormat(DeviceTalkTarget& target, int waitMs);

    std::atomic<int64_t> m_talkHandle{-1};
};

class RTSPTalker : public Talker {
public:
    ~RTSPTalker() override;
    int requestOtherSideToStopRecord() override;
    int requestOtherSideToStartRecord() override;
    int getStream(int waitMs) override;
    int closeStream(int waitMs) override;
    int sendAudioData(const uint8_t* data, int unused, int length) override;

private:
    int sendCommand(int code, const char* text);
};

}  // namespace Talvo::Mobile::Talk

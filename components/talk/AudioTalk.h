// The app's door to two-way talk: the factory `audioTalk` and the handle
// object `IOSITalker` over a talker. The handle object owns its talker and
// the bridge that relays the talker's events to the handle's listener; the
// bridge refers back to the handle weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/talk/Talker.h"

namespace Talvo::Mobile::Talk {

// The listener of a handle object; both events are optional.
class IOSITalkerListener {
public:
    virtual ~IOSITalkerListener() = default;
    virtual void onPlayReady() {}
    virtual void onState(int) {}
};

class CTalkerBridgeListener;

class IOSITalker : public std::enable_shared_from_this<IOSITalker> {
public:
    IOSITalker();
    ~IOSITalker();
    IOSITalker(const IOSITalker&) = delete;
    IOSITalker& operator=(const IOSITalker&) = delete;

    // Takes the talker (owned) and gives it a bridge to this object; the
    // object must already be held by a shared_ptr.
    void init(ITalker* talk);
    void setListener(std::shared_ptr<IOSITalkerListener> listener);

    int startTalk(int waitMs);
    int stopTalk(int waitMs);
    int playSound();
    int stopSound();
    int startSampleAudio();
    int stopSampleAudio();
    int requestOtherSideToStopRecord();
    int requestOtherSideToStartRecord();

    void onPlayReady();
    void onState(int state);
    // Deletes the talker (ending what it still runs).
    void destroyTalk();

    ITalker* talker() const { return mTalk.get(); }

private:
    std::shared_ptr<IOSITalkerListener> TalkerListener;
    std::unique_ptr<ITalker> mTalk;
    std::unique_ptr<CTalkerBridgeListener> bridgeListener;
};

class CTalkerBridgeListener : public ITalkerListener {
public:
    explicit CTalkerBridgeListener(std::weak_ptr<IOSITalker> talker) : m_talker(std::move(talker)) {}
    virtual ~CTalkerBridgeListener() = default;
    void onPlayReady() override;
    void onState(int state) override;

private:
    std::weak_ptr<IOSITalker> m_talker;
};

class audioTalk {
public:
    static std::shared_ptr<IOSITalker> createDeviceTalk(int64_t loginHandle, bool talkToChannel, int channel);
    static std::shared_ptr<IOSITalker> createDeviceTalk(int64_t loginHandle, bool autoDecide, bool talkToChannel,
                                                        int channel, int encodeType, int sampleRate, int bits,
                                                        int packType);
    static std::shared_ptr<IOSITalker> createRTSPTalk(const std::string& url, bool encrypt, const std::string& psk,
                                                      int encodeType, int sampleRate, int bits, int packType);
    // Talk through the cloud platform does not exist here: none.
    static std::shared_ptr<IOSITalker> createKaveoTalk(int encodeType, int sampleRate, int bits, int packType,
                                                       int reserved);
    static void destroyTalk(const std::shared_ptr<IOSITalker>& talker);
    static void setSaveFilePath(const std::string& path);
};

}  // namespace Talvo::Mobile::Talk

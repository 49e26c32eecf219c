/*
 * Builds talkers for the app and wraps each in a shared handle that forwards calls down and events
 * up. A create function fills a target, gives it to a new talker and gives that talker to an
 * IOSITalker, whose init hooks in the bridge listener. Calls go straight to the talker and answer
 * 0 once it is gone. Events go from the talker to the bridge, which locks its weak reference, and
 * from there to the app's listener if one is set.
 */
#include "components/talk/AudioTalk.h"

#include <mutex>

namespace Talvo::Mobile::Talk {

namespace {

// Guards g_savePath, since assigning one string from two threads at once would be a data race.
std::mutex g_saveLock;
std::string g_savePath;

}  // namespace

IOSITalker::IOSITalker() = default;

IOSITalker::~IOSITalker()
{
    // The talker holds a raw pointer to the bridge, and members are destroyed in reverse order,
    // bridge first. Deleting the talker here keeps that pointer valid while it shuts down.
    destroyTalk();
}

void IOSITalker::init(ITalker* talk)
{
    mTalk.reset(talk);
    // An earlier talker is already deleted at this point, so replacing its bridge leaves no
    // pointer behind. Without an owning shared_ptr the weak reference would be empty and events
    // would be dropped.
    bridgeListener = std::make_unique<CTalkerBridgeListener>(weak_from_this());
    if (mTalk)
        mTalk->setListener(bridgeListener.get());
}

void IOSITalker::setListener(std::shared_ptr<IOSITalkerListener> listener)
{
    TalkerListener = std::move(listener);
}

int IOSITalker::startTalk(int waitMs)
{
    return mTalk ? mTalk->startTalk(waitMs) : 0;
}

int IOSITalker::stopTalk(int waitMs)
{
    return mTalk ? mTalk->stopTalk(waitMs) : 0;
}

int IOSITalker::playSound()
{
    return mTalk ? mTalk->playSound() : 0;
}

int IOSITalker::stopSound()
{
    return mTalk ? mTalk->stopSound() : 0;
}

int IOSITalker::startSampleAudio()
{
    return mTalk ? mTalk->startSampleAudio() : 0;
}

int IOSITalker::stopSampleAudio()
{
    return mTalk ? mTalk->stopSampleAudio() : 0;
}

int IOSITalker::requestOtherSideToStopRecord()
{
    return mTalk ? mTalk->requestOtherSideToStopRecord() : 0;
}

int IOSITalker::requestOtherSideToStartRecord()
{
    return mTalk ? mTalk->requestOtherSideToStartRecord() : 0;
}

void IOSITalker::onPlayReady()
{
    if (TalkerListener)
        TalkerListener->onPlayReady();
}

void IOSITalker::onState(int state)
{
    if (TalkerListener)
        TalkerListener->onState(state);
}

void IOSITalker::destroyTalk()
{
    // Can be repeated; the handle itself lives on for whoever still shares it.
    mTalk.reset();
}

void CTalkerBridgeListener::onPlayReady()
{
    // The lock keeps the handle alive for the length of the call; once its last owner has let go,
    // the event is dropped.
    if (auto talker = m_talker.lock())
        talker->onPlayReady();
}

void CTalkerBridgeListener::onState(int state)
{
    if (auto talker = m_talker.lock())
        talker->onState(state);
}

std::shared_ptr<IOSITalker> audioTalk::createDeviceTalk(int64_t loginHandle, bool talkToChannel, int channel)
{
    // The zero format values are placeholders that the format query replaces when the talk starts;
    // pack type 0 selects the QXAV frame.
    return createDeviceTalk(loginHandle, true, talkToChannel, channel, 0, 0, 0, 0);
}

std::shared_ptr<IOSITalker> audioTalk::createDeviceTalk(int64_t loginHandle, bool autoDecide, bool talkToChannel,
                                                        int channel, int encodeType, int sampleRate, int bits,
                                                        int packType)
{
    auto* target = new DeviceTalkTarget;
    target->loginHandle = loginHandle;
    target->autoDecide = autoDecide;
    target->talkToChannel = talkToChannel;
    target->channel = channel;
    target->encodeType = encodeType;
    target->sampleRate = sampleRate;
    target->bitsPerSample = bits;
    target->packType = packType;
    auto* talker = new DeviceTalker;
    // Ownership passes along the chain: the talker deletes the target, and the handle deletes the
    // talker.
    talker->setTalkerTartget(target);
    auto handle = std::make_shared<IOSITalker>();
    handle->init(talker);
    return handle;
}

std::shared_ptr<IOSITalker> audioTalk::createRTSPTalk(const std::string& url, bool encrypt, const std::string& psk,
                                                      int encodeType, int sampleRate, int bits, int packType)
{
    auto* target = new RTSPTalkTarget;
    target->url = url;
    target->encrypt = encrypt ? 1 : 0;
    target->psk = psk;
    target->encodeType = encodeType;
    target->sampleRate = sampleRate;
    target->bitsPerSample = bits;
    target->packType = packType;
    auto* talker = new RTSPTalker;
    talker->setTalkerTartget(target);
    auto handle = std::make_shared<IOSITalker>();
    handle->init(talker);
    return handle;
}

std::shared_ptr<IOSITalker> audioTalk::createKaveoTalk(int, int, int, int, int)
{
    return nullptr;
}

void audioTalk::destroyTalk(const std::shared_ptr<IOSITalker>& talker)
{
    if (talker)
        talker->destroyTalk();
}

void audioTalk::setSaveFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_saveLock);
    g_savePath = path;
}

}  // namespace Talvo::Mobile::Talk

/*
 * Runs each start, stop and mute as a job on one serial executor, so no two of them touch a talker
 * at once. Public calls check the state early, then startWork and stopWork check it again inside
 * the job, since an earlier job may have changed it. m_lock guards only the record, its talker and
 * the mute flag, and is released before talker calls, callbacks and notifications. A successful
 * start keeps its login reference until stopTalkInternal gives it back.
 */
#include "app/core/MMDeviceManager.h"

#include "app/core/MMPublicFun.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "components/talk/AudioTalk.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::Talk::audioTalk;

namespace {

// Passed to both startTalk and stopTalk.
constexpr int kDoorTalkWaitMs = 2000;

void doorTalkLog(const char* text)
{
    MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_DEBUG, "MMDeviceManager", "%s", text);
}

}  // namespace

MMDeviceManager& MMDeviceManager::instance()
{
    static std::once_flag once;
    static MMDeviceManager* manager = nullptr;
    std::call_once(once, [] { manager = new MMDeviceManager(); });
    return *manager;
}

MMDeviceManager::MMDeviceManager() : m_executor(fd::DispatchQueue::serial("door.talk")) {}

// A stopped talk's record can stay in mTalkerInfo, so the flag decides, not the pointer alone.
bool MMDeviceManager::isTalking() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return mTalkerInfo && !mTalkerInfo->mStopFlag;
}

// Stopping a talk leaves this value as it was; the next successful start sets it to false.
bool MMDeviceManager::isMuted() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return mMute;
}

std::shared_ptr<MMDevice> MMDeviceManager::talkingDevice() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return mTalkerInfo && !mTalkerInfo->mStopFlag ? mTalkerInfo->mDevice : nullptr;
}

void MMDeviceManager::notifyTalkState(bool talking)
{
    fd::NotificationCenter::defaultCenter().post(kDoorTalkStateChangeNotification, fd::Value(talking));
}

// The queue is serial, so the empty job returns only after those queued before it.
void MMDeviceManager::drain()
{
    m_executor->sync([] {});
}

void MMDeviceManager::run(std::function<void()> work, bool block)
{
    auto executor = m_executor;
    auto job = [this, executor, work] {
        std::string tip;
        executor->sync([&] {
            work();
            // Taken within the same job as the work, so a tip goes to the caller whose start
            // failed and not to the next one.
            tip.swap(m_tip);
        });
        if (!tip.empty()) QXPublicFun::showMsg(QXPubfun::DPLocalizedString(tip));
    };
    if (block) QXHudPrecess::sharedInstance().showWaiting("", job, true, nullptr);
    else job();
}

void MMDeviceManager::startTalkToDevice(const std::shared_ptr<MMDevice>& device, int channel, int winIndex,
                                        MMTalkInfo::Result startResult, bool block)
{
    // The device already talking: back at once, before any waiting overlay.
    if (device && talkingDevice() == device) return;
    run([this, device, channel, winIndex, startResult] { startWork(device, channel, winIndex, startResult); }, block);
}

void MMDeviceManager::stopTalkToDevice(MMTalkInfo::Result stopResult, bool block)
{
    if (!isTalking()) return;
    run([this, stopResult] { stopWork(stopResult); }, block);
}

// The talker is called without m_lock but inside the job, so no stop can destroy it meanwhile. The
// answer goes out after the job has ended, leaving the executor free.
void MMDeviceManager::switchMuteDevice(const MuteResult& block)
{
    bool muted = false;
    m_executor->sync([&] {
        std::shared_ptr<IOSITalker> talker;
        bool wasMuted = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Only a live talker is reached: a stopped talk's talker has been
            // destroyed (calling it would use freed state). Without one the
            // flag still flips and the answer still comes.
            if (mTalkerInfo && !mTalkerInfo->mStopFlag) talker = mTalkerInfo->getTalker();
            wasMuted = mMute;
        }
        if (talker) {
            // From unmuted, sampling stops and the flag becomes true; the next call starts
            // sampling and returns it to false.
            if (wasMuted) talker->startSampleAudio();
            else talker->stopSampleAudio();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        mMute = !wasMuted;
        muted = mMute;
    });
    if (block) block(muted);
}

void MMDeviceManager::startWork(const std::shared_ptr<MMDevice>& device, int channel, int winIndex,
                                MMTalkInfo::Result startResult)
{
    std::shared_ptr<MMTalkInfo> previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (mTalkerInfo && !mTalkerInfo->mStopFlag) {
            if (mTalkerInfo->mDevice == device) return;
            // Flag and pointer change under one lock, so from here isTalking is false while the
            // old talk is still being closed.
            mTalkerInfo->mStopFlag = true;
            previous = mTalkerInfo;
            mTalkerInfo = nullptr;
        }
    }
    // Changing from device A to B posts false here, then true only if B starts.
    if (previous) stopTalkInternal(previous);
    auto talk = std::make_shared<MMTalkInfo>(device, std::move(startResult));
    talk->nChannelID = channel;
    talk->nWinIndex = winIndex;
    talk->mStopFlag = false;
    startTalkInteranl(talk);
}

void MMDeviceManager::stopWork(MMTalkInfo::Result stopResult)
{
    std::shared_ptr<MMTalkInfo> talk;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Of two stops queued for the same talk, the second ends here without a callback.
        if (!mTalkerInfo || mTalkerInfo->mStopFlag) return;
        mTalkerInfo->mStopFlag = true;
        mTalkerInfo->mStopResult = std::move(stopResult);
        talk = mTalkerInfo;
    }
    stopTalkInternal(talk);
}

// Each failure answers the start callback with null and posts no notification. Once a login handle
// has been obtained, every failing path also releases it, exactly once.
void MMDeviceManager::startTalkInteranl(const std::shared_ptr<MMTalkInfo>& talk)
{
    TagLoginDeviceInfo info = talk->mDevice ? MMPublicFun::getLoginDevice(*talk->mDevice) : TagLoginDeviceInfo{};
    std::string server;
    const LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
    if (handle.handle == 0) {
        doorTalkLog("startTalkInteranl: loginHandle invalid");
        talk->startCallBack(nullptr);
        return;
    }
    auto release = [&info] { CLoginManager::instance()->release(info.strDeviceID.c_str()); };
    talk->isTalkToChannel = false;
    auto talker = audioTalk::createDeviceTalk(handle.handle, talk->isTalkToChannel, talk->nChannelID);
    if (!talker) {
        talk->startCallBack(nullptr);
        release();
        m_tip = "preview_talk_failed";
        return;
    }
    if (talker->startTalk(kDoorTalkWaitMs) != 1) {
        doorTalkLog("startTalkInteranl: startTalk fail");
        audioTalk::destroyTalk(talker);
        talk->startCallBack(nullptr);
        release();
        m_tip = "preview_talk_failed";
        return;
    }
    // A microphone that fails to start is only logged; the talk goes on.
    if (talker->startSampleAudio() != 1) doorTalkLog("startTalkInteranl: startSampleAudio fail");
    // stopTalkInternal releases the login by this ID.
    talk->mDeviceID = info.strDeviceID;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        mMute = false;
        // Published only after startTalk has succeeded, so other threads never see a half-started
        // talk as running.
        mTalkerInfo = talk;
        talk->mTalker = talker;
    }
    // The caller gets its talker before observers hear of the talk; both run without m_lock, which
    // isn't recursive, so they can call isTalking.
    talk->startCallBack(talker);
    notifyTalkState(true);
}

void MMDeviceManager::stopTalkInternal(const std::shared_ptr<MMTalkInfo>& talk)
{
    std::shared_ptr<IOSITalker> talker;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        talker = talk->getTalker();
    }
    if (talker) {
        talker->stopSampleAudio();
        talker->stopSound();
        talker->stopTalk(kDoorTalkWaitMs);
    }
    // Comes before destroyTalk, so the callback receives a talker that is stopped but still
    // exists.
    talk->stopCallBack(talker);
    if (talker) audioTalk::destroyTalk(talker);
    {
        // A destroyed talker is reachable no more (a late mute finds none).
        std::lock_guard<std::mutex> lock(m_lock);
        talk->mTalker = nullptr;
    }
    CLoginManager::instance()->release(talk->mDeviceID.c_str());
    notifyTalkState(false);
}

}  // namespace talvo::app

/*
 * Starts and stops the audio talk with a device, answers or hangs up a door call along with it,
 * and keeps the selection flags of channels. A start or stop first takes a snapshot on the calling
 * thread, then runs its work either there or behind the waiting overlay. The manager's mTalker and
 * attachVTOHandle describe the current talk and are set on the main thread once a start has
 * succeeded. A call-state callback from the device ends the talk when the call is over. The push
 * alarm centre at the end supplies the event that holds the call id.
 */
#include "app/core/MainThread.h"
#include "app/core/QXDeviceManager.h"

#include <cstring>
#include <optional>

#include "app/core/MMDeviceManager.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/core/QXPushAlarmCenter.h"
#include "base/Log/MobileLog.h"
#include "components/talk/AudioTalk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::Talk::audioTalk;

namespace {

constexpr int kTalkWaitMs = 2000;
constexpr int kQueryWaitMs = 5000;
constexpr int kHangUpWaitMs = 1000;
constexpr int32_t kVideoTalkSubClass = 1;
constexpr int kCallStateCalling = EM_NET_VTP_CALL_STATE_TYPE_CALLING;

std::unique_ptr<QXDeviceManager>& managerSlot()
{
    // The slot itself is allocated once and not freed, so no destructor runs on it at program
    // exit; resetInstance empties it and the next instance() fills it again.
    static auto* slot = new std::unique_ptr<QXDeviceManager>();
    return *slot;
}

void talkLog(const char* text)
{
    // The text goes through "%s", so a percent sign in it is not read as a format.
    MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_DEBUG, "QXDeviceManager", "%s", text);
}

void tip(const char* key)
{
    QXPublicFun::showMsg(QXPubfun::DPLocalizedString(key));
}

// A text into a fixed field, cut to leave its terminator.
template <std::size_t N>
void putText(char (&field)[N], const std::string& text)
{
    // An 8-byte field takes "1234567" from "123456789". Bytes behind the terminator are not
    // touched; callers pass zeroed structures.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The door call a talk answers: the last push event, when it is of the
// talk's device (the same object) and channel and carries a call id. Taken
// on the thread that asks for the talk, so that the work reads its own copy.
struct AnsweredCall {
    // Kept so that the call id can be emptied in the event itself later; callId below is a
    // separate copy that this does not affect.
    std::shared_ptr<QXEvent> event;
    std::string callId;
    // The SDK structures point straight into this string, so the AnsweredCall must outlive the SDK
    // call that uses them.
    std::string channelText;  // for a device that is not a door station
    bool toChannel = false;
};

std::optional<AnsweredCall> answeredCall(const TalkInfo& talk)
{
    // Holding the shared pointer keeps the event alive even if another one becomes the last event
    // meanwhile.
    auto event = QXPushAlarmCenter::shareInstance().pLastPlayEvent();
    if (!event || !talk.mDevice || event->m_pDevice != talk.mDevice || event->m_nChannel != talk.nChannelID ||
        event->m_szCallID.empty())
        return std::nullopt;
    AnsweredCall call;
    call.event = event;
    call.callId = event->m_szCallID.str();
    // A door station is addressed without a target. For other devices the channel number is the
    // target, so channel 3 gives "3".
    if (!talk.mDevice->m_bVTO) {
        call.channelText = std::to_string(event->m_nChannel);
        call.toChannel = true;
    }
    return call;
}

// The call id of an answered or refused call is emptied on the main thread,
// where the event belongs, so that it is answered once.
void forgetCallId(const std::shared_ptr<QXEvent>& event)
{
    // The lambda shares ownership of the event. Once the id is empty, answeredCall finds no call
    // for this event and the call-state callback no longer matches it.
    onMainThread([event] { event->m_szCallID = ""; });
}

}  // namespace

QXDeviceManager& QXDeviceManager::instance()
{
    auto& slot = managerSlot();
    if (!slot) slot = std::make_unique<QXDeviceManager>();
    return *slot;
}

// References obtained from instance() before this call are no longer valid after it.
void QXDeviceManager::resetInstance()
{
    managerSlot().reset();
}

void QXDeviceManager::setDeviceChannelSelect(int deviceId, int channel, bool select)
{
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
        if (!device || device->m_nDeviceID != deviceId) continue;
        for (const auto& c : device->m_Channels)
            if (c && c->m_nChannel == channel) {
                c->m_bSelected = select;
                return;
            }
        // The search ends at the first device with the identifier, even when it has no such
        // channel; an unknown device or channel changes nothing.
        return;
    }
}

void QXDeviceManager::setDeviceChannelSelect(const std::shared_ptr<QXChannel>& channel, bool select)
{
    if (channel) channel->m_bSelected = select;
}

void QXDeviceManager::clearDeviceSelect()
{
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_)
        if (device)
            for (const auto& c : device->m_Channels)
                if (c) c->m_bSelected = false;
}

std::shared_ptr<QXDevice> QXDeviceManager::getDeviceByUUID(const std::string& uuid)
{
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_)
        if (device && device->m_szUUID == uuid) return device;
    return nullptr;
}

bool QXDeviceManager::isTalking() const
{
    // Both tests are needed: stopTalkToDevice sets the flag but leaves mTalker in place, so a
    // stopped talk can still be there.
    return mTalker && !mTalker->mStopFlag;
}

bool QXDeviceManager::isTalking(const std::string& serial) const
{
    return isTalking() && mTalker->mDevice && mTalker->mDevice->m_szUUID == serial;
}

int QXDeviceManager::getTalkerWinIndex() const
{
    // Since a stopped talk may remain in mTalker, its window index is still returned after a stop;
    // -1 means there is no talk object.
    return mTalker ? mTalker->nWinIndex : -1;
}

void QXDeviceManager::notifyTalkState(bool talking)
{
    // Posts on the thread that runs the work, without moving to the main thread, so observers may
    // be called on the overlay's worker.
    fd::NotificationCenter::defaultCenter().post(kTalkStateChangeNotification, fd::Value(talking));
}

// --- start ---------------------------------------------------------------------

namespace {

struct StartContext {
    std::shared_ptr<TalkInfo> talk;
    std::optional<AnsweredCall> call;
};

// What a stop needs, taken out of the manager so that a later start can fill its fields anew. An
// attachHandle of 0 means no call-state subscription.
struct StopContext {
    std::shared_ptr<TalkInfo> talk;
    int64_t attachHandle = 0;
    std::optional<AnsweredCall> call;
};

}  // namespace

// The work of a start once its snapshot is taken.
static void qxTalkStartWork(QXDeviceManager& manager, const StartContext& context);
// The work of a stop once its snapshot is taken.
static void qxTalkStopWork(QXDeviceManager& manager, const StopContext& context);

void QXDeviceManager::startTalkToDevice(const std::shared_ptr<QXDevice>& device, int channel, int winIndex,
                                        TalkInfo::Result startResult, bool block)
{
    std::optional<StopContext> previous;
    if (isTalking()) {
        // A talk with the same device simply goes on, even for another channel or window, and
        // startResult is not called.
        if (device && mTalker->mDevice && mTalker->mDevice->m_nDeviceID == device->m_nDeviceID) return;
        mTalker->mStopFlag = true;
        // The snapshot has to come before the two fields are cleared. Clearing the handle hands
        // the duty to detach it to this stop alone.
        previous = StopContext{mTalker, attachVTOHandle, answeredCall(*mTalker)};
        attachVTOHandle = 0;
        mTalker = nullptr;
        // Without the overlay the old talk stops here, on the calling thread;
        // with it, on the worker of the new start, so that the screen never
        // waits for the device.
        if (!block) {
            qxTalkStopWork(*this, *previous);
            previous.reset();
        }
    }
    auto talk = std::make_shared<TalkInfo>(device, std::move(startResult));
    talk->nChannelID = channel;
    talk->nWinIndex = winIndex;
    talk->mStopFlag = false;
    // Taken after nChannelID is set, because answeredCall compares the channel of the talk with
    // that of the event.
    StartContext context{talk, answeredCall(*talk)};
    if (block) {
        QXHudPrecess::sharedInstance().showWaiting(
            "",
            [this, previous, context] {
                // Both contexts are captured by value, and the old talk is ended before the new
                // one begins.
                if (previous) qxTalkStopWork(*this, *previous);
                qxTalkStartWork(*this, context);
            },
            true, nullptr);
    } else {
        qxTalkStartWork(*this, context);
    }
}

// Starts the given talk on the calling thread without looking at a talk already running; a null
// talk is ignored.
void QXDeviceManager::startTalkInteranl(const std::shared_ptr<TalkInfo>& talk)
{
    if (talk) qxTalkStartWork(*this, StartContext{talk, answeredCall(*talk)});
}

static void qxTalkStartWork(QXDeviceManager& manager, const StartContext& context)
{
    const auto& talk = context.talk;
    TagLoginDeviceInfo info = talk->mDevice ? MMPublicFun::getLoginDevice(*talk->mDevice) : TagLoginDeviceInfo{};
    std::string server;
    // Each failing path below that got a handle gives the login back through release. The
    // successful path keeps it for the length of the talk, and the stop releases it.
    const LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
    if (handle.handle == 0) {
        talkLog("startTalkInteranl: loginHandle invalid");
        // A null talker tells the requester that the start failed. There is no login to release
        // here.
        talk->startCallBack(nullptr);
        tip("preview_talk_failed");
        return;
    }
    auto release = [&info] { CLoginManager::instance()->release(info.strDeviceID.c_str()); };
    talk->isTalkToChannel = false;
    int64_t attach = 0;
    if (context.call) {
        const AnsweredCall& call = *context.call;
        tagNET_GET_VTP_CALLSTATE query{};
        query.dwSize = sizeof query;
        query.emSubClassID = kVideoTalkSubClass;
        putText(query.szCallID, call.callId);
        if (call.toChannel) {
            query.szTargetID = call.channelText.c_str();
            talk->isTalkToChannel = true;
        }
        int32_t returned = 0;
        // When the query itself fails, the talk is still tried, without a subscription to the call
        // state.
        if (CLIENT_QueryDevState(handle.handle, QX_DEVSTATE_VTP_CALLSTATE, reinterpret_cast<char*>(&query),
                                 static_cast<int32_t>(sizeof query), &returned, kQueryWaitMs)) {
            // The call is no longer ringing, so the talk is refused and the call id dropped; a
            // repeated attempt would not find this call again.
            if (query.emCallState != kCallStateCalling) {
                onMainThread([] { tip("talk_session_existed"); });
                talk->startCallBack(nullptr);
                forgetCallId(call.event);
                release();
                return;
            }
            tagNET_IN_VTP_CALL_STATE_ATTACH in{};
            in.dwSize = sizeof in;
            in.emSubClassID = kVideoTalkSubClass;
            in.cbCallState = &QXDeviceManager::fVTOCallStateCallBack;
            in.dwUser = reinterpret_cast<LLONG>(&manager);
            if (call.toChannel) in.szTargetID = call.channelText.c_str();
            tagNET_OUT_VTP_CALL_STATE_ATTACH out{};
            out.dwSize = sizeof out;
            // A result of 0 is not an error for the talk: it goes on, but the end of the call is
            // then not reported.
            attach = CLIENT_AttachVTPCallState(handle.handle, &in, &out, kQueryWaitMs);
        }
    }
    // A subscription without a talk would outlive it: dropped on failure.
    auto fail = [&](const char* line) {
        if (line) talkLog(line);
        // Shared by the failures after the subscription step: detaches if needed, reports a null
        // talker, then releases the login. The talker has to be destroyed by the caller
        // beforehand.
        if (attach != 0) CLIENT_DetachVTPCallState(attach);
        talk->startCallBack(nullptr);
        release();
        tip("preview_talk_failed");
    };
    auto talker = audioTalk::createDeviceTalk(handle.handle, talk->isTalkToChannel, talk->nChannelID);
    if (!talker) {
        fail(nullptr);
        return;
    }
    if (talker->startTalk(kTalkWaitMs) != 1) {
        // The talker belongs to this function until the start has succeeded, so it is destroyed
        // here before the failure is reported.
        audioTalk::destroyTalk(talker);
        fail("startTalkInteranl: startTalk fail");
        return;
    }
    // Failing to sample the microphone is logged and does not end the talk.
    if (talker->startSampleAudio() != 1) talkLog("startTalkInteranl: startSampleAudio fail");
    // Remembered for the stop, which releases the login kept by this start under the same
    // identifier.
    talk->mDeviceID = info.strDeviceID;
    QXDeviceManager* target = &manager;
    // Talk and subscription handle are set in one step on the main thread, so a stop there does
    // not see one without the other. The manager must still exist when this runs.
    onMainThread([target, talk, attach] {
        target->mTalker = talk;
        target->attachVTOHandle = attach;
    });
    talk->startCallBack(talker);
    manager.notifyTalkState(true);
}

// --- stop ----------------------------------------------------------------------

void QXDeviceManager::stopTalkToDevice(TalkInfo::Result stopResult, bool block)
{
    // Without a running talk nothing happens, and stopResult is not called.
    if (!isTalking()) return;
    // Set before the work begins, so that a second stop arriving meanwhile returns at the check
    // above.
    mTalker->mStopFlag = true;
    mTalker->mStopResult = std::move(stopResult);
    StopContext context{mTalker, attachVTOHandle, answeredCall(*mTalker)};
    // The handle now belongs to the context, so a later stop cannot detach it a second time.
    attachVTOHandle = 0;
    if (block) QXHudPrecess::sharedInstance().showWaiting("", [this, context] { qxTalkStopWork(*this, context); }, true, nullptr);
    else qxTalkStopWork(*this, context);
}

// Goes straight to the work, without asking isTalking or setting mStopFlag, and takes over
// whatever subscription the manager holds.
void QXDeviceManager::stopTalkInternal(const std::shared_ptr<TalkInfo>& talk)
{
    if (!talk) return;
    StopContext context{talk, attachVTOHandle, answeredCall(*talk)};
    attachVTOHandle = 0;
    qxTalkStopWork(*this, context);
}

static void qxTalkStopWork(QXDeviceManager& manager, const StopContext& context)
{
    const auto& talk = context.talk;
    // Detached before the hang-up, so that the end of the call caused here does not come back
    // through this subscription.
    if (context.attachHandle != 0) CLIENT_DetachVTPCallState(context.attachHandle);
    TagLoginDeviceInfo info = talk->mDevice ? MMPublicFun::getLoginDevice(*talk->mDevice) : TagLoginDeviceInfo{};
    std::string server;
    const LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
    // A failed login skips the hang-up but not the rest: local audio is still stopped and the
    // callback still runs.
    if (handle.handle == 0) {
        talkLog("stopTalkInternal: loginHandle invalid");
    } else {
        if (context.call) {
            tagNET_CTRL_VTP_DISCONNECT hangUp{};
            hangUp.dwSize = sizeof hangUp;
            hangUp.emSubClassID = kVideoTalkSubClass;
            if (context.call->toChannel) hangUp.szTargetID = context.call->channelText.c_str();
            putText(hangUp.szCallID, context.call->callId);
            // The result is not used, so a hang-up that fails does not hold up the stop, and the
            // call id is emptied either way.
            CLIENT_ControlDevice(handle.handle, NET_CTRL_VTP_HANGUP, &hangUp, kHangUpWaitMs);
            forgetCallId(context.call->event);
        }
        // Gives back the login taken at the top of this function; the one kept since the start is
        // released further down.
        CLoginManager::instance()->release(info.strDeviceID.c_str());
    }
    const auto talker = talk->getTalker();
    if (talker) {
        talker->stopSampleAudio();
        talker->stopSound();
        talker->stopTalk(kTalkWaitMs);
    }
    // The callback runs before the talker is destroyed, so it may still use the pointer but must
    // not keep it. The talker can be null.
    talk->stopCallBack(talker);
    if (talker) audioTalk::destroyTalk(talker);
    // The counterpart of the login that a successful start did not release.
    CLoginManager::instance()->release(talk->mDeviceID.c_str());
    manager.notifyTalkState(false);
}

// --- call state ----------------------------------------------------------------

void QXDeviceManager::fVTOCallStateCallBack(int64_t, tagNET_VTP_CALL_STATE_INFO* info, int32_t, int64_t)
{
    if (!info) return;
    // A copy of what the device said; the event is compared on the main
    // thread, where it belongs.
    const std::string callId(info->szCallID, ::strnlen(info->szCallID, sizeof info->szCallID));
    const int state = info->emCallState;
    // Other states, such as still calling, leave the talk alone.
    if (state != EM_NET_VTP_CALL_STATE_TYPE_IDLE && state != EM_NET_VTP_CALL_STATE_TYPE_DISCONNECT) return;
    onMainThread([callId] {
        auto event = QXPushAlarmCenter::shareInstance().pLastPlayEvent();
        // Ignores a report about a call that is not the last event's, or whose id a stop has
        // already emptied.
        if (!event || event->m_szCallID.str() != callId) return;
        // The overlay is used so that the stop's device calls do not hold the main thread. The
        // post below can therefore go out before the stop has finished.
        instance().stopTalkToDevice({}, true);
        fd::NotificationCenter::defaultCenter().post("TalkStateDisconnect");
    });
}

// --- neighbours ----------------------------------------------------------------

QXPushAlarmCenter& QXPushAlarmCenter::shareInstance()
{
    // Created once, even with several threads asking, and not destroyed. A platform reset clears
    // its intake state through the hook but keeps the object, so references to it stay valid.
    static auto* center = [] {
        auto* c = new QXPushAlarmCenter();
        fd::Platform::addResetHook([c] { c->resetIntake(); });
        return c;
    }();
    return *center;
}

void QXPushAlarmCenter::resetIntake()
{
    // The last played event is not part of this reset.
    m_bMessageChecked = true;
    m_rootNavi.reset();
    m_playPage.reset();
}

std::shared_ptr<QXEvent> QXPushAlarmCenter::pLastPlayEvent() const
{
    // The lock covers the pointer, not the event's fields; callers get their own shared reference.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastPlayEvent;
}

void QXPushAlarmCenter::setPLastPlayEvent(std::shared_ptr<QXEvent> event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastPlayEvent = std::move(event);
}

}  // namespace talvo::app

/*
 * Carries an answered door call from the main thread to a worker and back. processCall() records
 * the device and call id, then the overlay's worker logs in, checks the call, subscribes and
 * starts the talk. Ending runs the other way: doStopTalkEvent() takes the subscription handle and
 * call id out of the shared fields, and endCallWork() uses those copies to detach, hang up and
 * stop. Station reports arrive on a network thread and go through the registry to the main thread.
 * Work that crosses threads holds the manager weakly, so it may be gone when a step runs.
 */
#include "app/door/DoorTalkManager.h"

#include <cstring>
#include <map>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMDeviceManager.h"
#include "app/core/MMPublicFun.h"
#include "app/core/MainThread.h"
#include "app/core/Models.h"
#include "app/core/QXHudPrecess.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorTip.h"
#include "app/door/DoorVTOHelper.h"
#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// The live managers by their key; the callback's user value is the key.
struct CallRegistry {
    std::mutex lock;
    int64_t next = 1;
    // Weak entries, so that being listed here does not keep a manager alive; the destructor takes
    // its own entry out.
    std::map<int64_t, std::weak_ptr<DoorTalkManager>> managers;
};

CallRegistry& callRegistry()
{
    // Allocated once and not destroyed, so a network callback that arrives while the process exits
    // still finds a valid mutex and map.
    static auto* registry = new CallRegistry();
    return *registry;
}

int64_t nextCallKey()
{
    auto& r = callRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    // Keys count up from 1 and are not handed out twice, so a late callback carrying the key of a
    // dead manager cannot reach a newer one, as a reused address could.
    return r.next++;
}

}  // namespace

DoorTalkManager::DoorTalkManager() : m_key(nextCallKey()) {}

// The constructor is private because the steps below need a shared_ptr that already owns the
// manager: the registry entry, both observers and the later weak_from_this() calls depend on it.
std::shared_ptr<DoorTalkManager> DoorTalkManager::create()
{
    std::shared_ptr<DoorTalkManager> manager(new DoorTalkManager());
    {
        auto& r = callRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        r.managers[manager->m_key] = manager;
    }
    auto& center = fd::NotificationCenter::defaultCenter();
    center.addObserver<DoorTalkManager>(manager, fd::kApplicationDidEnterBackgroundNotification, fd::Value(),
                                        [](DoorTalkManager& m, const fd::Notification&) {
                                            m.applicationDidEnterBackground();
                                        });
    center.addObserver<DoorTalkManager>(manager, kTalkStateDisconnectNotification, fd::Value(),
                                        [](DoorTalkManager& m, const fd::Notification&) { m.onTalkDisconnect(); });
    return manager;
}

DoorTalkManager::~DoorTalkManager()
{
    {
        auto& r = callRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        r.managers.erase(m_key);
    }
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    // A subscription must not outlive the manager it reports to; detached
    // on a worker, as the last owner may be a reporting network thread.
    if (const int64_t attach = m_attach.exchange(0); attach != 0)
        fd::dispatchGlobalAsync([attach] { DoorVTOHelper::detachCallState(attach); });
}

// Gives a strong reference, or null for an unknown key. An entry whose last owner has just let go,
// but whose destructor has not yet erased it, gives null as well, because lock() fails once the
// count is zero.
std::shared_ptr<DoorTalkManager> DoorTalkManager::lookup(int64_t key)
{
    auto& r = callRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.managers.find(key);
    return it == r.managers.end() ? nullptr : it->second.lock();
}

std::string DoorTalkManager::currentCallId() const
{
    std::lock_guard<std::mutex> lock(m_callLock);
    return m_callId;
}

// May be called from any thread: the delegate is read and called on the main thread. If the
// manager or the delegate has gone by then, the news is dropped.
void DoorTalkManager::tellDelegate(bool talking)
{
    std::weak_ptr<DoorTalkManager> weak = weak_from_this();
    onMainThread([weak, talking] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate.lock()) d->onTalkStateChange(talking);
    });
}

// --- answering -------------------------------------------------------------------

void DoorTalkManager::processCall(const std::shared_ptr<DoorEvent>& event)
{
    if (!event) return;
    // Null when the event's device is not a DoorDevice; processCallExe() checks for that before it
    // uses the device.
    mDevice = std::dynamic_pointer_cast<DoorDevice>(event->m_pDevice);
    mEvent = event;
    const std::string callId = event->m_szCallID;
    {
        std::lock_guard<std::mutex> lock(m_callLock);
        m_callId = callId;
    }
    std::weak_ptr<DoorTalkManager> weak = weak_from_this();
    // The worker gets its own copies of device and call id, since mDevice belongs to the main
    // thread and may change while the login runs.
    auto device = mDevice;
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak, device, callId] {
            if (auto self = weak.lock()) self->processCallExe(device, callId);
        },
        true, nullptr);
}

void DoorTalkManager::processCallExe(const std::shared_ptr<DoorDevice>& device, const std::string& callId)
{
    TagLoginDeviceInfo info = device ? MMPublicFun::getLoginDevice(*device) : TagLoginDeviceInfo{};
    // Read before the login attempt, so it tells whether a refusal was already on record; the tip
    // further down picks its wording by this.
    const bool kept = device && MMPublicFun::keptRefusal(*device);
    const LoginHandle handle = device ? MMPublicFun::loginUnlessRefused(*device, info) : LoginHandle{};
    std::weak_ptr<DoorTalkManager> weak = weak_from_this();
    // Clears mDevice on the main thread, and only if it is still the device of this attempt. If a
    // second call has set another device in the meantime, that one stays.
    auto forgetDevice = [weak, device] {
        fd::dispatchAsyncMain([weak, device] {
            auto self = weak.lock();
            if (self && self->mDevice == device) self->mDevice = nullptr;
        });
    };
    if (handle.handle == 0) {
        MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_DEBUG, "DoorTalkManager", "%s",
                           "processCallExe: loginHandle invalid");
        // The tip names the cause (a refusal kept, or the login's error).
        doorTip("preview_talk_failed", kept ? MMPublicFun::keptRefusalText(handle.errorCode)
                                            : MMPublicFun::getErrDescription(handle.errorCode));
        forgetDevice();
        return;
    }
    // Gives back the login taken above. The paths after a successful login each call it once, and
    // the failed path returns before it.
    auto release = [&info] { CLoginManager::instance()->release(info.strDeviceID.c_str()); };
    // Without a call id there is no call to check or subscribe to, so the talk starts directly and
    // m_attach is left as it was.
    if (callId.empty()) {
        release();
        startTalk(device, false);
        return;
    }
    if (DoorVTOHelper::isDeviceCalling(handle.handle, callId)) {
        // The user value is the number m_key, not a pointer, and fDoorCallStateCallBack() looks it
        // up again. The login is released only after the subscription has been requested with its
        // handle.
        const int64_t attach = DoorVTOHelper::attachCallState(handle.handle, &DoorTalkManager::fDoorCallStateCallBack, m_key);
        // The swap leaves one current subscription. If m_attach held 5 and the new handle is 9,
        // then 9 is stored and 5 is detached; a first call finds 0 and detaches nothing.
        if (const int64_t old = m_attach.exchange(attach); old != 0) DoorVTOHelper::detachCallState(old);
        release();
        startTalk(device, false);
        return;
    }
    doorTip("talk_session_existed");
    release();
    forgetDevice();
}

// --- talk --------------------------------------------------------------------------

void DoorTalkManager::switchTalk()
{
    // Asks the shared device manager, not this object, so a talk that was started elsewhere also
    // counts as running and is stopped.
    if (MMDeviceManager::instance().isTalking()) doStopTalkEvent(true);
    else doStartTalkEvent(true);
}

void DoorTalkManager::doStartTalkEvent(bool block)
{
    startTalk(mDevice, block);
}

// A null device ends here without telling the delegate. Otherwise the delegate hears true when a
// talker came back and false when the start gave none.
void DoorTalkManager::startTalk(const std::shared_ptr<DoorDevice>& device, bool block)
{
    if (!device) return;
    std::weak_ptr<DoorTalkManager> weak = weak_from_this();
    MMDeviceManager::instance().startTalkToDevice(
        device, 0, 0,
        [weak](std::shared_ptr<MMDevice>, std::shared_ptr<IOSITalker> talker) {
            if (auto self = weak.lock()) self->tellDelegate(talker != nullptr);
        },
        block);
}

// Ends the call and the talk. With `block` the work runs behind the waiting overlay, without it
// directly on the calling thread. Handle and call id are taken out, not just read, so a second
// stop finds 0 and "" and does not hang up again. mDevice is cleared too, so doStartTalkEvent()
// does nothing until a device is set again.
void DoorTalkManager::doStopTalkEvent(bool block)
{
    auto device = mDevice;
    const int64_t attach = m_attach.exchange(0);
    std::string callId;
    {
        // The call ends here: a later talk outside the call hangs nothing up.
        std::lock_guard<std::mutex> lock(m_callLock);
        callId.swap(m_callId);
    }
    mDevice = nullptr;
    std::weak_ptr<DoorTalkManager> weak = weak_from_this();
    if (!block) {
        endCallWork(device, attach, callId);
        return;
    }
    // The station is asked on the overlay's worker, never on the main
    // thread; the platform lends the time to finish in the background.
    auto& app = fd::Application::shared();
    const auto task = app.beginBackgroundTask({});
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak, device, attach, callId, task] {
            if (auto self = weak.lock()) self->endCallWork(device, attach, callId);
            else {
                // With the manager gone only the subscription is left to drop. The background task
                // is ended in both cases, since it was begun before the worker ran.
                if (attach != 0) DoorVTOHelper::detachCallState(attach);
            }
            fd::dispatchAsyncMain([task] { fd::Application::shared().endBackgroundTask(task); });
        },
        true, nullptr);
}

// Detaching and hanging up need a device, a login and something to end; stopping the talk needs
// none of these and is done in every case. With attach 0 and call id "12" the login is made, the
// detach skipped and the call hung up. The login is released last, as the hang-up uses its handle.
void DoorTalkManager::endCallWork(const std::shared_ptr<DoorDevice>& device, int64_t attach, const std::string& callId)
{
    // A call whose subscription was refused is hung up too: left alone, the
    // station held the call open after the phone had stopped talking.
    if (device && (attach != 0 || !callId.empty())) {
        TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(*device);
        const LoginHandle handle = MMPublicFun::loginUnlessRefused(*device, info);
        if (handle.handle >= 1) {
            if (attach != 0) DoorVTOHelper::detachCallState(attach);
            if (!callId.empty()) DoorVTOHelper::disconnectCall(handle.handle, callId);
            CLoginManager::instance()->release(info.strDeviceID.c_str());
        }
    }
    std::weak_ptr<DoorTalkManager> weak = weak_from_this();
    MMDeviceManager::instance().stopTalkToDevice(
        [weak](std::shared_ptr<MMDevice>, std::shared_ptr<IOSITalker>) {
            if (auto self = weak.lock()) self->tellDelegate(false);
        },
        false);
}

// Uses the overlay path, because that one asks the platform for background time before the station
// is contacted.
void DoorTalkManager::applicationDidEnterBackground()
{
    doStopTalkEvent(true);
}

void DoorTalkManager::onTalkDisconnect()
{
    tellDelegate(false);
}

// --- the station's call states ---------------------------------------------------------

void DoorTalkManager::fDoorCallStateCallBack(int64_t, tagNET_VTP_CALL_STATE_INFO* info, int32_t, int64_t user)
{
    if (!info) return;
    // A strong reference for the length of the check, so the manager cannot be destroyed while its
    // mutex is held.
    auto self = lookup(user);
    if (!self) return;
    const int state = info->emCallState;
    if (state != EM_NET_VTP_CALL_STATE_TYPE_IDLE && state != EM_NET_VTP_CALL_STATE_TYPE_DISCONNECT) return;
    // The length is bounded by the array, so an id that fills it without a closing zero is not
    // read past its end.
    const std::string callId(info->szCallID, ::strnlen(info->szCallID, sizeof info->szCallID));
    {
        std::lock_guard<std::mutex> lock(self->m_callLock);
        // Reports about another call are ignored, and so are those that come after
        // doStopTalkEvent() has emptied the id.
        if (self->m_callId.empty() || self->m_callId != callId) return;
    }
    std::weak_ptr<DoorTalkManager> weak = self;
    // Let go only after the mutex is released: this may be the last owner, and the destructor
    // would take the mutex with it.
    self.reset();
    fd::dispatchAsyncMain([weak] {
        auto manager = weak.lock();
        if (!manager) return;
        // The talk stops; the subscription stays until the call is ended
        // here, which also hangs it up on the station.
        MMDeviceManager::instance().stopTalkToDevice({}, true);
        fd::NotificationCenter::defaultCenter().post(kTalkStateDisconnectNotification);
    });
}

}  // namespace talvo::app

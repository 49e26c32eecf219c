/*
 * Drives one ringing screen from its appearance to the swap back to the app's root. Appearing
 * starts the ring and, on a background queue, a login and a call-state subscription; a report from
 * the station travels from the network thread through a keyed registry to the main thread, where
 * it becomes a hang-up. Buttons, ring's end and station all meet in swith2RootWithAnimation, whose
 * m_closed flag lets the first of them win. The registry has one lock, and each watch has another
 * for the handover of its subscription between threads.
 */
#include "app/door/DoorCallingViewController.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "app/core/MMAudioPlayer.h"
#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/door/DoorVTOHelper.h"
#include "app/shell/MMRootViewController.h"
#include "components/login/LoginManager.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

// Hears the ring's end for the screen while the screen lives.
class DoorCallingViewController::RingEnd : public fd::AudioPlayerDelegate {
public:
    explicit RingEnd(DoorCallingViewController* owner) : m_owner(owner) {}
    void audioPlayerDidFinishPlaying(fd::AudioPlayer&, bool) override
    {
        if (m_owner) m_owner->audioPlayerDidFinishPlaying();
    }
    // Not owned. It is cleared on closing and in the screen's destructor, so a ring's end reported
    // later finds null and does nothing.
    DoorCallingViewController* m_owner;
};

// The station's call states for one ringing screen. The subscription's
// callback finds its watch through a registry keyed by the callback's user
// value, so a report after the screen went does nothing.
class DoorCallingViewController::CallWatch {
public:
    CallWatch(std::string callId, std::weak_ptr<DoorCallingViewController> screen)
        : callId(std::move(callId)), screen(std::move(screen))
    {
        std::lock_guard<std::mutex> lock(registryLock());
        // The subscription carries this number instead of a pointer: a key whose watch is gone is
        // simply not found, where a stale pointer would be followed.
        key = nextKey()++;
        registry()[key] = this;
    }
    ~CallWatch()
    {
        // The same lock covers the lookup in onCallState, so a report either finishes reading this
        // watch before its members go or no longer finds it.
        std::lock_guard<std::mutex> lock(registryLock());
        registry().erase(key);
    }

    // Network thread: the station's report on a call.
    static void onCallState(int64_t, tagNET_VTP_CALL_STATE_INFO* info, int32_t, int64_t user)
    {
        if (!info) return;
        // The length is bounded by the array, since an ID that fills it completely would have no
        // terminator to stop at.
        const std::string call(info->szCallID, ::strnlen(info->szCallID, sizeof info->szCallID));
        std::weak_ptr<DoorCallingViewController> target;
        {
            std::lock_guard<std::mutex> lock(registryLock());
            auto it = registry().find(user);
            // Reports on other calls are dropped here, so their ending does not close this screen.
            if (it == registry().end() || it->second->callId != call) return;
            // The weak pointer is copied out so that the registry lock is already released when
            // the main queue is called.
            target = it->second->screen;
        }
        if (ends(info->emCallState)) tellEnded(target);
    }
    static bool ends(int state)
    {
        return state == EM_NET_VTP_CALL_STATE_TYPE_IDLE || state == EM_NET_VTP_CALL_STATE_TYPE_DISCONNECT;
    }
    static void tellEnded(std::weak_ptr<DoorCallingViewController> screen)
    {
        // The screen is locked inside the block, on the main thread, because it may go away
        // between the report and its turn in the queue.
        fd::dispatchAsyncMain([screen] {
            if (auto s = screen.lock()) s->callEndedByStation();
        });
    }

    const std::string callId;
    const std::weak_ptr<DoorCallingViewController> screen;
    int64_t key = 0;
    std::mutex lock;
    // 0 means that there is no subscription to detach.
    int64_t attach = 0;  // guarded by lock
    bool ended = false;  // the screen closed; guarded by lock

private:
    static std::mutex& registryLock()
    {
        static std::mutex m;
        return m;
    }
    static std::map<int64_t, CallWatch*>& registry()
    {
        // Allocated once and not deleted, so no static destructor takes the map away at exit while
        // a watch or a late report may still reach for it.
        static auto* r = new std::map<int64_t, CallWatch*>;
        return *r;
    }
    static int64_t& nextKey()
    {
        static int64_t k = 1;
        return k;
    }
};

DoorCallingViewController::DoorCallingViewController() : m_ringEnd(std::make_shared<RingEnd>(this)) {}

DoorCallingViewController::~DoorCallingViewController()
{
    m_ringEnd->m_owner = nullptr;
    // Covers a screen destroyed without having been closed; after a normal close m_watch is
    // already empty and this returns at once.
    stopWatching();
}

void DoorCallingViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    view().setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed("door_talk_bg")));
    m_hangup = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_hangup->setImage(ui::Image::imageNamed("door_talk_call_no_n"), ui::kControlStateNormal);
    m_hangup->addTarget([this](ui::Control&) { hangup(); }, ui::kControlEventTouchUpInside);
    view().addSubview(m_hangup);
    m_answer = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_answer->setImage(ui::Image::imageNamed("door_talk_call_ok_n"), ui::kControlStateNormal);
    m_answer->addTarget([this](ui::Control&) { answer(); }, ui::kControlEventTouchUpInside);
    view().addSubview(m_answer);
    deviceName = std::make_shared<ui::Label>();
    deviceName->setBackgroundColor(ui::Color::clearColor());
    deviceName->setTextColor(ui::Color::whiteColor());
    deviceName->setTextAlignment(ui::TextAlignment::Center);
    view().addSubview(deviceName);
}

void DoorCallingViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    const ui::Rect b = view().bounds();
    constexpr double kSide = 63;
    constexpr double kGap = 100;
    // Centres the two buttons and their gap as one block of 226. At a width of 320 the left edge
    // is (320 - 226) / 2 = 47, and the answer button starts at 47 + 63 + 100 = 210 and ends at
    // 273, again 47 from the edge.
    const double left = (b.width() - (2 * kSide + kGap)) / 2;
    const double top = b.height() - 38 - kSide;
    m_hangup->setFrame({left, top, kSide, kSide});
    m_answer->setFrame({left + kSide + kGap, top, kSide, kSide});
    deviceName->setFrame({40, 56, b.width() - 80, 40});
}

void DoorCallingViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    if (m_pEvent && m_pEvent->m_pDevice) deviceName->setText(m_pEvent->m_pDevice->m_szDeviceName);
    MMAudioPlayer::shareInstance().playSound("b.caf", m_ringEnd);
    watchCallStates();
}

void DoorCallingViewController::watchCallStates()
{
    // The screen can appear more than once, so an existing watch is kept. Without a call ID there
    // is nothing to match reports against.
    if (m_watch || m_closed || !m_pEvent || m_pEvent->m_szCallID.empty()) return;
    auto device = std::dynamic_pointer_cast<DoorDevice>(m_pEvent->m_pDevice);
    if (!device) return;
    m_watch = std::make_shared<CallWatch>(m_pEvent->m_szCallID, std::static_pointer_cast<DoorCallingViewController>(
                                                                     shared_from_this()));
    auto watch = m_watch;
    // The block owns the watch and the device but not the screen, so a slow login does not keep a
    // closed screen alive.
    fd::dispatchGlobalAsync([watch, device] {
        TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(*device);
        const LoginHandle login = MMPublicFun::loginUnlessRefused(*device, info);
        if (login.handle == 0) return;  // the ring's end and the buttons stay
        // Subscribe first, ask for the state second: in the reverse order a call ending between
        // the two steps would be missed by both.
        const int64_t attach = DoorVTOHelper::attachCallState(login.handle, &CallWatch::onCallState, watch->key);
        // Ended before the subscription was made: the push came, the
        // station's caller had gone.
        const int state = DoorVTOHelper::callState(login.handle, watch->callId);
        CLoginManager::instance()->release(info.strDeviceID.c_str());
        bool closed;
        {
            // The handover with stopWatching. If the screen closed first, ended is set and this
            // thread detaches; otherwise the handle is stored here and stopWatching finds it.
            std::lock_guard<std::mutex> lock(watch->lock);
            closed = watch->ended;
            if (!closed) watch->attach = attach;
        }
        if (closed && attach != 0) DoorVTOHelper::detachCallState(attach);
        // The callback may have told the same end already; the second message is harmless because
        // hangup checks m_closed.
        if (!closed && CallWatch::ends(state)) CallWatch::tellEnded(watch->screen);
    });
}

void DoorCallingViewController::stopWatching()
{
    auto watch = std::move(m_watch);
    if (!watch) return;
    int64_t attach;
    {
        std::lock_guard<std::mutex> lock(watch->lock);
        watch->ended = true;
        // Taking the handle and leaving 0 gives the detaching to one side only.
        attach = std::exchange(watch->attach, 0);
    }
    // Off the main thread; the watch (and its registry entry) lives until
    // the subscription is gone.
    if (attach != 0) fd::dispatchGlobalAsync([watch, attach] { DoorVTOHelper::detachCallState(attach); });
}

// Stays false until the background block has stored its handle, and turns false again once
// stopWatching runs.
bool DoorCallingViewController::followsCallStates() const
{
    if (!m_watch) return false;
    std::lock_guard<std::mutex> lock(m_watch->lock);
    return m_watch->attach != 0;
}

void DoorCallingViewController::callEndedByStation()
{
    hangup();
}

void DoorCallingViewController::audioPlayerDidFinishPlaying()
{
    hangup();
}

void DoorCallingViewController::hangup()
{
    // The screen closes once: a later button, ring's end or station hang-up
    // would post a second answer or hang-up and switch the root again.
    if (m_closed) return;
    // The window may have held the last reference to this screen, so no member is used after this
    // call.
    swith2RootWithAnimation(true);
    fd::NotificationCenter::defaultCenter().post("door_hangUpCallingNotify");
}

void DoorCallingViewController::answer()
{
    if (m_closed) return;
    // A local copy, because the notification below needs the event after the screen may have been
    // destroyed. Without an event the notification is still posted.
    auto event = m_pEvent;
    if (event) {
        event->m_bChecked = true;
        DoorPushAlarmCenter::shareInstance().modifyEvent(event);
    }
    swith2RootWithAnimation(true);
    fd::NotificationCenter::defaultCenter().post("door_answerCallingNotify", fd::Value::object(event));
}

void DoorCallingViewController::swith2RootWithAnimation(bool animated)
{
    // Set before the player is stopped and the root replaced, so anything these steps trigger
    // finds the screen already closed.
    m_closed = true;
    stopWatching();
    m_ringEnd->m_owner = nullptr;  // the stop below ends the ring once more
    MMAudioPlayer::shareInstance().stop();
    auto window = ui::Window::keyWindow();
    // Without a key window the screen still counts as closed and silent; just the change of root
    // is left out.
    if (!window) return;
    // The window lets go of this screen: keep it until the work is done.
    auto keep = window->rootViewController() == this ? shared_from_this() : nullptr;
    window->setRootViewController(MMRootViewController::shareInstance());
    if (animated) window->layer().addAnimation(ui::LayerAnimation::transition("reveal", "fromBottom"), "transition");
}

}  // namespace talvo::app

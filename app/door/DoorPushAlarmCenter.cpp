// The door push intake (declared with the shell): payload values are
// checked by kind, the event list and the database change together under
// the centre's lock, and the ringing screen comes up as the window's root.
#include "app/door/DoorPushAlarmCenter.h"

#include <optional>
#include <string>
#include <vector>

#include "app/core/MMAudioPlayer.h"
#include "app/core/PushPayload.h"
#include "app/core/QXConfigration.h"
#include "app/door/DoorCallingViewController.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Platform.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

constexpr size_t kDoorEventsKept = 50;

bool sameSecond(const AVTime& a, const AVTime& b)
{
    return a.nYear == b.nYear && a.nMonth == b.nMonth && a.nDay == b.nDay && a.nHour == b.nHour &&
           a.nMinute == b.nMinute && a.nSecond == b.nSecond;
}

}  // namespace

DoorPushAlarmCenter& DoorPushAlarmCenter::shareInstance()
{
    static DoorPushAlarmCenter* center = [] {
        auto* c = new DoorPushAlarmCenter;
        fd::Platform::addResetHook([c] { c->m_offered = 0; });
        return c;
    }();
    return *center;
}

bool DoorPushAlarmCenter::processAlarmInfo(const fd::Value& alarmInfo, const fd::Value& aps)
{
    ++m_offered;
    const std::optional<PushAlarm> push = readPushAlarm(alarmInfo, aps);
    if (!push) return false;
    const std::string* id = push->deviceId;
    const std::string* type = push->type;
    const std::string* alert = push->alert;

    std::shared_ptr<DoorDevice> device;
    for (const auto& d : DoorDataCenter::shareInstance().doorDevices())
        if (d && !d->m_szSubscribeTime.empty() && d->m_szSubscribeTime == *id) {
            device = d;
            break;
        }
    if (!device) return false;

    auto event = std::make_shared<DoorEvent>();
    event->m_pDevice = device;
    event->m_nChannel = push->channel;
    event->m_szType = *type;
    const fd::Value& detail = alarmInfo["EventDetail"];
    if (*type == "ProfileAlarmTransmit" && detail.isDictionary()) {
        const std::string* sense = pushText(detail, "SenseMethod");
        event->m_szType = sense ? *sense : std::string();
    }
    if (const std::string* sound = pushText(aps, "sound")) event->m_szSound = *sound;
    if (event->bNoAnswerCall() && detail.isDictionary())
        if (const std::string* call = pushText(detail, "CallID")) event->m_szCallID = *call;
    size_t lineStart = alert->rfind('\n');
    MMEvent::string(lineStart == std::string::npos ? *alert : alert->substr(lineStart + 1), &event->m_stTime);
    event->m_bChecked = false;
    addEvent(event);
    return true;
}

bool DoorPushAlarmCenter::storeEvent(const std::shared_ptr<DoorEvent>& event)
{
    std::lock_guard lock(m_lock);
    auto& events = DoorDataCenter::shareInstance().doorEvents();
    // Room for the new one (the oldest beyond 49 go) and a repeated
    // notification's older entry: gone in the new event's transaction.
    std::vector<std::shared_ptr<DoorEvent>> replaced;
    for (size_t i = kDoorEventsKept - 1; i < events.size(); ++i) replaced.push_back(events[i]);
    for (size_t i = 0; i < events.size() && i < kDoorEventsKept - 1; ++i) {
        const auto& old = events[i];
        if (old && old->m_pDevice == event->m_pDevice && sameSecond(old->m_stTime, event->m_stTime) &&
            old->m_szType == event->m_szType) {
            replaced.push_back(old);
            break;
        }
    }
    // In the list before the store tells the observers; taken out again
    // when the store refuses. The replaced entries leave the table in the
    // new event's own transaction: deleted apart, a refused insert would
    // lose them from the table as well as the new event.
    auto kept = events;
    for (const auto& old : replaced) std::erase(events, old);
    events.insert(events.begin(), event);
    if (DoorDataBaseOperation::shareInstance().addEventForDoor(event, replaced)) return true;
    events = std::move(kept);
    return false;
}

void DoorPushAlarmCenter::addEvent(const std::shared_ptr<DoorEvent>& event)
{
    if (!event) return;
    storeEvent(event);
    dealWithEvent(event);
}

void DoorPushAlarmCenter::dealWithEvent(const std::shared_ptr<DoorEvent>& event)
{
    if (!event) return;
    auto window = ui::Window::keyWindow();
    if (window && dynamic_cast<DoorCallingViewController*>(window->rootViewController())) return;
    auto& app = fd::Application::shared();
    auto& center = fd::NotificationCenter::defaultCenter();
    if (!event->m_szCallID.empty()) {
        if (app.applicationState() == fd::ApplicationState::Inactive) {
            event->m_szCallID.clear();
            center.post("door_answerCallingNotify", fd::Value::object(event));
            event->m_bChecked = true;
            modifyEvent(event);
        } else {
            center.post("door_callingNotify");
            auto calling = std::make_shared<DoorCallingViewController>();
            calling->setPEvent(event);
            if (window) window->setRootViewController(calling);
        }
        if (window) window->layer().addAnimation(ui::LayerAnimation::transition("moveIn", "fromBottom"), "transition");
    } else if (app.applicationState() == fd::ApplicationState::Active &&
               (app.enabledRemoteNotificationTypes() & fd::kRemoteNotificationTypeSound)) {
        MMAudioPlayer::shareInstance().playSound(event->m_szSound, {});
    }
    auto& settings = QXConfigration::shareInstance();
    if (settings.nCurrentControllerIndex() != 2) {
        settings.setNCurrentControllerIndex(2);
        settings.saveConfigFile();
    }
}

// A delete the database refuses leaves the list as it is: taken out of the
// list alone, the event looked deleted and came back at the next launch.
bool DoorPushAlarmCenter::deleteEvent(const std::shared_ptr<DoorEvent>& event)
{
    std::lock_guard lock(m_lock);
    if (!DoorDataBaseOperation::shareInstance().deleteEventForDoor(event)) return false;
    auto& events = DoorDataCenter::shareInstance().doorEvents();
    std::erase(events, event);
    return true;
}

bool DoorPushAlarmCenter::modifyEvent(const std::shared_ptr<DoorEvent>& event)
{
    std::lock_guard lock(m_lock);
    return DoorDataBaseOperation::shareInstance().modifyEventForDoor(event);
}

// As for one event: a refused clear leaves the list whole.
bool DoorPushAlarmCenter::deleteAllEvent()
{
    std::lock_guard lock(m_lock);
    if (!DoorDataBaseOperation::shareInstance().deleteAllEventForDoor()) return false;
    DoorDataCenter::shareInstance().doorEvents().clear();
    return true;
}

}  // namespace talvo::app

// The camera-mode push intake of QXPushAlarmCenter (declared with the app
// core): the payload's values are checked by kind before use, the event's
// type is cut to its 32-byte field at a character boundary.
#include <optional>
#include <string>

#include "app/core/MMAudioPlayer.h"
#include "app/core/Models.h"
#include "app/core/PushPayload.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/shell/CameraModePages.h"
#include "app/shell/QXAlarmPushPlayViewController.h"
#include "app/shell/iVelmoAppDelegate.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// The alarm's sound in the bundle.
constexpr const char* kAlarmSound = "alarm.wav";

}  // namespace

// Turns one push into a stored event. It returns false before anything is stored or played when
// the payload can't be read as an alarm or no device matches, so the caller can offer the same
// payload elsewhere. Once the event is in, the result is true, whether or not a page opens.
bool QXPushAlarmCenter::processAlarmInfo(const fd::Value& alarmInfo, const fd::Value& aps)
{
    const std::optional<PushAlarm> push = readPushAlarm(alarmInfo, aps);
    if (!push) return false;

    auto& settings = QXConfigration::shareInstance();
    std::shared_ptr<QXDevice> device;
    // Devices with an empty m_szSubscribeTime are passed over, so an empty id in a push can't
    // match them. The first device that matches is taken.
    for (const auto& d : settings.pDevicesArray_)
        if (d && !d->m_szSubscribeTime.empty() && d->m_szSubscribeTime == *push->deviceId) {
            device = d;
            break;
        }
    if (!device) return false;

    const std::string& alertText = *push->alert;
    // The time is taken from the alert's last line: for "Door\n10:20" the break is at 4 and the
    // text from 5 on, "10:20", is used. An alert without a break is used whole.
    size_t lineStart = alertText.rfind('\n');
    std::string timeLine = lineStart == std::string::npos ? alertText : alertText.substr(lineStart + 1);

    auto event = std::make_shared<QXEvent>();
    event->m_pDevice = device;
    event->m_nChannel = push->channel;
    event->m_szType = *push->type;
    event->m_bChecked = false;
    QXEvent::string(timeLine, &event->m_stTime);
    if (event->m_szType == "NoAnswerCall" || event->m_szType == "CallNoAnswered") {
        const fd::Value& detail = alarmInfo["EventDetail"];
        if (detail.isDictionary())
            if (const std::string* call = pushText(detail, "CallID")) event->m_szCallID = *call;
    }
    // New events go to the front, which is where playbackPushVideo looks for the one to play.
    settings.pEventsArray_.insert(settings.pEventsArray_.begin(), event);
    QXDataBaseOperation::shareInstance().addEvent(event);
    MMAudioPlayer::shareInstance().playSound(kAlarmSound, {});

    // Inactive is the state an application passes through on its way to the foreground, for
    // example after a tap on the notification. In any other state the event is only stored and
    // sounded.
    if (fd::Application::shared().applicationState() == fd::ApplicationState::Inactive) {
        auto* app = iVelmoAppDelegate::current();
        if (app && app->bProtectPop) {
            m_bMessageChecked = false;
        } else {
            fd::performAfterDelay(this, "playbackPushVideo", fd::Value(), 0.5, [this] { playbackPushVideo(); });
            m_bMessageChecked = true;
        }
    }
    return true;
}

// Opens the play page for the event at the front of the list at the time it runs, then marks that
// event as checked. With no events or no root navigation left it does nothing.
void QXPushAlarmCenter::playbackPushVideo()
{
    auto& settings = QXConfigration::shareInstance();
    if (settings.pEventsArray_.empty()) return;
    auto event = settings.pEventsArray_.front();
    auto root = m_rootNavi.lock();
    if (!root) return;
    std::shared_ptr<ui::NavigationController> current = root;
    auto stack = root->viewControllers();
    // When a drawer is on top of the root stack, the page has to go into the drawer's centre
    // navigation, so the drawer is closed first. If the centre is no navigation controller, the
    // root takes the page.
    if (!stack.empty())
        if (auto drawer = std::dynamic_pointer_cast<ui::DrawerController>(stack.back())) {
            drawer->closeDrawerAnimated(false);
            if (auto* centre = dynamic_cast<ui::NavigationController*>(drawer->centerViewController()))
                current = std::static_pointer_cast<ui::NavigationController>(centre->shared_from_this());
        }
    // This must come before the push, because afterwards the top controller would be the new play
    // page.
    leaveLiveModule(current->topViewController());
    auto page = std::make_shared<QXAlarmPushPlayViewController>(event);
    m_playPage = page;
    current->pushViewController(page, true);
    // The list shares this event object, so the mark shows there at once; modifyEvent passes it on
    // to the database.
    event->m_bChecked = true;
    QXDataBaseOperation::shareInstance().modifyEvent(event);
    setPLastPlayEvent(event);
    if (settings.nCurrentControllerIndex() != 1) {
        settings.setNCurrentControllerIndex(1);
        settings.saveConfigFile();
    }
}

}  // namespace talvo::app

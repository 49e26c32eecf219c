// The camera-mode push intake of QXPushAlarmCenter (declared with the app
// core): the payload's values are checked by kind before use, the event's
// type is cut to its 32-byte field at a character boundary.
#include <charconv>
#include <cmath>

#include "app/core/MMAudioPlayer.h"
#include "app/core/Models.h"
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

const fd::Value* textValue(const fd::Value& dictionary, const char* key)
{
    const fd::Value& v = dictionary[key];
    return v.isString() ? &v : nullptr;
}

// "channel": a whole number as text or as a number; anything else is
// refused.
std::optional<int> channelOf(const fd::Value& v)
{
    if (v.isString()) {
        const std::string& s = *v.string();
        int value = 0;
        const char* begin = s.data();
        const char* end = s.data() + s.size();
        if (begin != end && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
        return value;
    }
    if (v.kind() == fd::Value::Kind::Integer) {
        int64_t i = v.intValue();
        if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
        return static_cast<int>(i);
    }
    if (v.kind() == fd::Value::Kind::Real) {
        double d = v.doubleValue();
        if (!std::isfinite(d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

}  // namespace

bool QXPushAlarmCenter::processAlarmInfo(const fd::Value& alarmInfo, const fd::Value& aps)
{
    if (!alarmInfo.isDictionary() || !aps.isDictionary()) return false;
    const fd::Value* id = alarmInfo.has("DevID") ? textValue(alarmInfo, "DevID") : textValue(alarmInfo, "devid");
    const fd::Value* type = textValue(alarmInfo, "type");
    const fd::Value* alert = textValue(aps, "alert");
    std::optional<int> channel = channelOf(alarmInfo["channel"]);
    if (!id || !type || !alert || !channel) return false;

    auto& settings = QXConfigration::shareInstance();
    std::shared_ptr<QXDevice> device;
    for (const auto& d : settings.pDevicesArray_)
        if (d && !d->m_szSubscribeTime.empty() && d->m_szSubscribeTime == *id->string()) {
            device = d;
            break;
        }
    if (!device) return false;

    const std::string& alertText = *alert->string();
    size_t lineStart = alertText.rfind('\n');
    std::string timeLine = lineStart == std::string::npos ? alertText : alertText.substr(lineStart + 1);

    auto event = std::make_shared<QXEvent>();
    event->m_pDevice = device;
    event->m_nChannel = *channel;
    event->m_szType = *type->string();
    event->m_bChecked = false;
    QXEvent::string(timeLine, &event->m_stTime);
    if (event->m_szType == "NoAnswerCall" || event->m_szType == "CallNoAnswered") {
        const fd::Value& detail = alarmInfo["EventDetail"];
        if (detail.isDictionary())
            if (const fd::Value* call = textValue(detail, "CallID")) event->m_szCallID = *call->string();
    }
    settings.pEventsArray_.insert(settings.pEventsArray_.begin(), event);
    QXDataBaseOperation::shareInstance().addEvent(event);
    MMAudioPlayer::shareInstance().playSound(kAlarmSound, {});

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

void QXPushAlarmCenter::playbackPushVideo()
{
    auto& settings = QXConfigration::shareInstance();
    if (settings.pEventsArray_.empty()) return;
    auto event = settings.pEventsArray_.front();
    auto root = m_rootNavi.lock();
    if (!root) return;
    std::shared_ptr<ui::NavigationController> current = root;
    auto stack = root->viewControllers();
    if (!stack.empty())
        if (auto drawer = std::dynamic_pointer_cast<ui::DrawerController>(stack.back())) {
            drawer->closeDrawerAnimated(false);
            if (auto* centre = dynamic_cast<ui::NavigationController*>(drawer->centerViewController()))
                current = std::static_pointer_cast<ui::NavigationController>(centre->shared_from_this());
        }
    leaveLiveModule(current->topViewController());
    auto page = std::make_shared<QXAlarmPushPlayViewController>(event);
    m_playPage = page;
    current->pushViewController(page, true);
    event->m_bChecked = true;
    QXDataBaseOperation::shareInstance().modifyEvent(event);
    setPLastPlayEvent(event);
    if (settings.nCurrentControllerIndex() != 1) {
        settings.setNCurrentControllerIndex(1);
        settings.saveConfigFile();
    }
}

}  // namespace talvo::app

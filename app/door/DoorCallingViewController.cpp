#include "app/door/DoorCallingViewController.h"

#include "app/core/MMAudioPlayer.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/shell/MMRootViewController.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/NotificationCenter.h"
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
    DoorCallingViewController* m_owner;
};

DoorCallingViewController::DoorCallingViewController() : m_ringEnd(std::make_shared<RingEnd>(this)) {}

DoorCallingViewController::~DoorCallingViewController()
{
    m_ringEnd->m_owner = nullptr;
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
}

void DoorCallingViewController::audioPlayerDidFinishPlaying()
{
    hangup();
}

void DoorCallingViewController::hangup()
{
    if (m_closed) return;
    swith2RootWithAnimation(true);
    fd::NotificationCenter::defaultCenter().post("door_hangUpCallingNotify");
}

void DoorCallingViewController::answer()
{
    if (m_closed) return;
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
    m_closed = true;
    m_ringEnd->m_owner = nullptr;  // the stop below ends the ring once more
    MMAudioPlayer::shareInstance().stop();
    auto window = ui::Window::keyWindow();
    if (!window) return;
    // The window lets go of this screen: keep it until the work is done.
    auto keep = window->rootViewController() == this ? shared_from_this() : nullptr;
    window->setRootViewController(MMRootViewController::shareInstance());
    if (animated) window->layer().addAnimation(ui::LayerAnimation::transition("reveal", "fromBottom"), "transition");
}

}  // namespace talvo::app

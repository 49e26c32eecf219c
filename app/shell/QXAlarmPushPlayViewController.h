// The push-alarm play page of one event. Until the playback screens give
// it video it shows the event's device, channel and playback period as
// text. It marks itself on screen in the application delegate
// (`m_bPushShow`) and counts the restarts of its video.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>

#include "app/shell/MMViewController.h"

namespace talvo::app {

class QXEvent;

class QXAlarmPushPlayViewController : public MMViewController {
public:
    explicit QXAlarmPushPlayViewController(std::shared_ptr<QXEvent> event) : m_event(std::move(event)) {}

    std::string className() const override { return "QXAlarmPushPlayViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Starts the alarm video again.
    void reStartPlay() { ++m_restarts; }
    int restarts() const { return m_restarts; }
    const std::shared_ptr<QXEvent>& event() const { return m_event; }

    // Tags of the three text lines.
    static constexpr int kDeviceTag = 801;
    static constexpr int kChannelTag = 802;
    static constexpr int kPeriodTag = 803;

private:
    std::shared_ptr<QXEvent> m_event;
    int m_restarts = 0;
};

}  // namespace talvo::app

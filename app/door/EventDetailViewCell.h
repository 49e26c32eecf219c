// One row of the door event list: the kind picture, the read mark, the
// type, the time and the station's name.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorEventListViewController.h"
#endif

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class EventDetailViewCell : public platform::ui::TableViewCell {
public:
    EventDetailViewCell();
    void layoutSubviews() override;

    std::shared_ptr<platform::ui::ImageView> icon;
    std::shared_ptr<platform::ui::ImageView> readflag;
    std::shared_ptr<platform::ui::Label> eventType;
    std::shared_ptr<platform::ui::Label> eventTime;
    std::shared_ptr<platform::ui::Label> deviceName;
};

}  // namespace talvo::app

// Opens the door lock of one channel of a door station: the door-open
// command (control 254) on the task runner's worker behind the waiting
// overlay, the outcome as a short tip.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>

namespace talvo::app {

class DoorDevice;

class DoorVTOLockManager {
public:
    // Returns at once; "open_door_success" or "open_door_failed" follows.
    void tryVTOOpenAction(const std::shared_ptr<DoorDevice>& device, int32_t channel);
};

}  // namespace talvo::app

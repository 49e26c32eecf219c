// Opens the door lock of one channel of a door station: the door-open
// command (control 254) on the task runner's worker behind the waiting
// overlay, the outcome as a short tip.
#pragma once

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

// The door-station mode's talk manager, as far as the camera mode needs it:
// the door-station mode brings its own talk; until then there is none to
// stop.
#pragma once

#include <functional>
#include <memory>

#include "app/core/Models.h"

namespace talvo::app {

class MMDeviceManager {
public:
    static MMDeviceManager& instance();
    // Stops the door-station talk when one is live (YES: behind the waiting
    // overlay); with none, nothing happens and the callback is not called.
    void stopTalkToDevice(MMTalkInfo::Result stopResult, bool block);
};

}  // namespace talvo::app

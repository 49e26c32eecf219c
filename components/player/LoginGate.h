// The app's word on a device's logins, asked by the live players on their
// task threads: a device that refused an entry's credentials is not logged in
// again by itself (each wrong attempt counts toward locking the user). The
// screens ask before they queue a play, but the refusal of a play reaches
// them only with its result on the main thread: a second play queued for the
// same action meanwhile logged in again. The live player asks right before
// its login and tells the outcome at once. Without a gate (set none) every
// play logs in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "p2p/namesolution/LoginDeviceInfo.h"

namespace Talvo {
namespace Mobile {

struct LiveLoginGate {
    // The kept refusal's code for the description: no login is tried then.
    std::function<std::optional<int32_t>(const TagLoginDeviceInfo& info)> keptRefusal;
    // A login's outcome (0: logged in; otherwise its error code).
    std::function<void(const TagLoginDeviceInfo& info, int32_t errorCode)> noteOutcome;
};

// Any thread; an empty gate takes the gate away.
void setLiveLoginGate(LiveLoginGate gate);

}  // namespace Mobile
}  // namespace Talvo

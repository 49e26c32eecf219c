// The platform's own start and stop hooks of its parts; not for the app.
#pragma once
#ifndef TALVO_INSIDE_platform_foundation
#error "platform_foundation keeps this header to itself: include a door of platform/foundation"
#endif

#include <string_view>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation::detail {

// Makes the calling thread the main thread and sets the clock.
void startLoop(Date start);
// Lets counted workers finish (bounded), joins the worker threads, drops
// every queued item and timer, and wakes sleeping workers for good.
void stopLoop();
// Prints a warning of the layer on standard error.
void warn(std::string_view text);

// Each part back to its state at start (driver settings included).
void resetApplication();
void resetBundles();
void resetServices();
void resetAudio();

}  // namespace talvo::platform::foundation::detail

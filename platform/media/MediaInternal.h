// Shared inside the media layer: registration of its state's reset with the
// platform's start and shutdown.
#pragma once
#ifndef TALVO_INSIDE_platform_media
#error "platform_media keeps this header to itself: include a door of platform/media"
#endif

#include <functional>

namespace talvo::platform::media::detail {

// Runs `reset` at every start and shutdown of the platform (registered
// once per call site's hook).
void registerReset(void (*reset)());

}  // namespace talvo::platform::media::detail

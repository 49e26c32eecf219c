// Work that must run on the main thread, from whichever thread has it: at
// once when already there, else queued on the main queue (or, for the
// waiting form, run there while the caller waits).
#pragma once

#include "platform/foundation/RunLoop.h"

namespace talvo::app {

// Runs `task` at once on the main thread, else queues it there.
inline void onMainThread(platform::foundation::Task task)
{
    if (platform::foundation::isMainThread()) task();
    else platform::foundation::dispatchAsyncMain(std::move(task));
}

// Runs `task` at once on the main thread, else on it while the caller waits.
inline void onMainThreadAndWait(platform::foundation::Task task)
{
    if (platform::foundation::isMainThread()) task();
    else platform::foundation::dispatchSyncMain(std::move(task));
}

}  // namespace talvo::app

// Work that must run on the main thread, from whichever thread has it: at
// once when already there, else queued on the main queue (or, for the
// waiting form, run there while the caller waits).
#pragma once

#include "platform/foundation/RunLoop.h"

#include <memory>
#include <utility>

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

// The guard of a member that must run on the main thread. On the main thread
// it answers false and the member goes on. Elsewhere it queues `again` (the
// member called once more) on the main thread with the object held weakly,
// so that it runs only while the object lives, and answers true: the member
// returns.
//     if (againOnMainThread(weakSelf, [n](Page& p) { p.update(n); })) return;
template <typename T, typename Again>
bool againOnMainThread(std::weak_ptr<T> self, Again again)
{
    if (platform::foundation::isMainThread()) return false;
    platform::foundation::dispatchAsyncMain([self = std::move(self), again = std::move(again)] {
        if (auto object = self.lock()) again(*object);
    });
    return true;
}

template <typename T, typename Again>
bool againOnMainThread(const std::shared_ptr<T>& self, Again again)
{
    return againOnMainThread(std::weak_ptr<T>(self), std::move(again));
}

}  // namespace talvo::app

/*
 * Passes reset functions on to the platform's hooks, keeping a set of those seen so that a
 * repeated registration adds nothing.
 */
#include "platform/media/MediaInternal.h"

#include <mutex>
#include <set>

#include "platform/foundation/Platform.h"

namespace talvo::platform::media::detail {

void registerReset(void (*reset)())
{
    static std::mutex lock;
    static std::set<void (*)()> registered;
    std::lock_guard<std::mutex> guard(lock);
    if (registered.insert(reset).second) foundation::Platform::addResetHook(reset);
}

}  // namespace talvo::platform::media::detail

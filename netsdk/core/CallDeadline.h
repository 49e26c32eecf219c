// The one deadline of a call that takes a caller's wait: it starts when the
// call enters and every round trip the call makes on the way (preliminary
// queries included) takes what is left of it.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <algorithm>
#include <chrono>

namespace qxcore {

class CallDeadline {
public:
    explicit CallDeadline(int waitMs)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0))
    {
    }
    // Milliseconds left; 0 once the wait has passed.
    int left() const
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    }
    // What a step that would wait `capMs` on its own may wait now.
    int upTo(int capMs) const { return std::min(capMs, left()); }
    bool passed() const { return left() == 0; }

private:
    std::chrono::steady_clock::time_point m_end;
};

}  // namespace qxcore

// Bounded polling for the threading tests.
#pragma once

#include <chrono>
#include <thread>

namespace infratest {

// Polls cond every millisecond until it holds (true) or `limit` has passed
// (false). The limit only bounds a failing test.
template <typename F>
bool waitFor(F cond, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace infratest

// Counting semaphore with first-in first-out waking.
#pragma once
#ifndef TALVO_INSIDE_base_Infra3
#error "base_Infra3 keeps this header to itself: include a door of base/Infra3"
#endif

namespace Talvo {
namespace Infra {

class CSemaphore {
public:
    explicit CSemaphore(int initialCount = 0);
    ~CSemaphore();
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Waits until the count is positive and takes one. 0 on success.
    int pend();
    // Adds one, waking the longest waiter. 0 on success.
    int post();

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Infra
}  // namespace Talvo

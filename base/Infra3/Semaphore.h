// Counting semaphore with first-in first-out waking.
#pragma once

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

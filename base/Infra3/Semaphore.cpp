#include "base/Infra3/Semaphore.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/Infra3/Error.h"

namespace Talvo {
namespace Infra {

// A counting semaphore that wakes its waiters strictly in arrival order: each
// waiter draws a ticket, and a post while someone waits grants the oldest
// ticket instead of raising the count.
struct CSemaphore::Internal {
    std::mutex mutex;
    std::condition_variable cond;
    int64_t count = 0;
    uint64_t nextTicket = 0;  // tickets handed to waiters
    uint64_t granted = 0;     // tickets below this may go
};

CSemaphore::CSemaphore(int initialCount) : m_internal(new Internal) {
    if (initialCount < 0) {
        Detail::assertionFailed("KERN_SUCCESS == ret", "Talvo::Infra::CSemaphore::CSemaphore(int)", __FILE__, 83);
    }
    m_internal->count = initialCount;
}

CSemaphore::~CSemaphore() {
    delete m_internal;
    m_internal = nullptr;
}

int CSemaphore::pend() {
    if (m_internal == nullptr) {
        Detail::assertionFailed("m_internal->m_sem", "int Talvo::Infra::CSemaphore::pend()", __FILE__, 158);
    }
    std::unique_lock<std::mutex> lock(m_internal->mutex);
    if (m_internal->nextTicket == m_internal->granted && m_internal->count > 0) {
        --m_internal->count;
        return 0;
    }
    uint64_t ticket = m_internal->nextTicket++;
    m_internal->cond.wait(lock, [&] { return ticket < m_internal->granted; });
    return 0;
}

int CSemaphore::post() {
    if (m_internal == nullptr) {
        Detail::assertionFailed("m_internal->m_sem", "int Talvo::Infra::CSemaphore::post()", __FILE__, 181);
    }
    {
        std::lock_guard<std::mutex> lock(m_internal->mutex);
        if (m_internal->granted < m_internal->nextTicket) {
            ++m_internal->granted;
        } else {
            ++m_internal->count;
            return 0;
        }
    }
    m_internal->cond.notify_all();
    return 0;
}

}  // namespace Infra
}  // namespace Talvo

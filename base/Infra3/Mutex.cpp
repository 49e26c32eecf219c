/*
 * Wraps pthread mutexes so that the header needs no pthread types: each lock keeps its
 * pthread_mutex_t in a heap-allocated Internal that the constructor creates and the destructor
 * frees. Failures of initialisation and destruction go to the assertion handler, while enter and
 * leave turn the pthread result into a bool. The two classes differ in the attribute given at
 * initialisation, which lets the owning thread lock a CRecursiveMutex again.
 */
#include "base/Infra3/Mutex.h"

#include <pthread.h>

#include "base/Infra3/Error.h"

namespace Talvo {
namespace Infra {

// The assertions of this file report the source lines that the diagnostics
// of the base library have always named for them.

struct CMutex::Internal {
    pthread_mutex_t mutex;
};

CMutex::CMutex() : m_internal(new Internal) {
    int ret = pthread_mutex_init(&m_internal->mutex, nullptr);
    if (ret != 0) Detail::assertionFailed("ret == 0", "Talvo::Infra::CMutex::CMutex()", __FILE__, 87);
}

CMutex::~CMutex() {
    // POSIX requires the mutex to be unlocked by now, so no thread may still hold it.
    int ret = pthread_mutex_destroy(&m_internal->mutex);
    if (ret != 0) Detail::assertionFailed("ret == 0", "Talvo::Infra::CMutex::~CMutex()", __FILE__, 94);
    delete m_internal;
    m_internal = nullptr;
}

bool CMutex::enter() { return pthread_mutex_lock(&m_internal->mutex) == 0; }
bool CMutex::leave() { return pthread_mutex_unlock(&m_internal->mutex) == 0; }

struct CRecursiveMutex::Internal {
    pthread_mutex_t mutex;
};

CRecursiveMutex::CRecursiveMutex() : m_internal(new Internal) {
    static const char* const fn = "Talvo::Infra::CRecursiveMutex::CRecursiveMutex()";
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) Detail::assertionFailed("ret == 0", fn, __FILE__, 135);
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0)
        Detail::assertionFailed("ret == 0", fn, __FILE__, 142);
    if (pthread_mutex_init(&m_internal->mutex, &attr) != 0) Detail::assertionFailed("ret == 0", fn, __FILE__, 145);
    // An initialised mutex no longer depends on its attribute object.
    pthread_mutexattr_destroy(&attr);
}

CRecursiveMutex::~CRecursiveMutex() {
    if (pthread_mutex_destroy(&m_internal->mutex) != 0)
        Detail::assertionFailed("ret == 0", "Talvo::Infra::CRecursiveMutex::~CRecursiveMutex()", __FILE__, 151);
    delete m_internal;
    m_internal = nullptr;
}

// Locks are counted: after two enters the owner must leave twice before another thread can get in.
bool CRecursiveMutex::enter() { return pthread_mutex_lock(&m_internal->mutex) == 0; }
bool CRecursiveMutex::leave() { return pthread_mutex_unlock(&m_internal->mutex) == 0; }

}  // namespace Infra
}  // namespace Talvo

/*
 * Gives each thread its own pointer under one shared POSIX key, created with the object and
 * deleted with it.
 */
#include "base/Infra3/ThreadSpecific.h"

#include <pthread.h>

#include "base/Infra3/Error.h"

namespace Talvo {
namespace Infra {

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned int), "pthread_key_t does not fit");

CThreadSpecific::CThreadSpecific() : m_key(0), m_valid(false) {
    pthread_key_t key;
    // With no destructor registered, a thread's exit does not free its value.
    if (pthread_key_create(&key, nullptr) == 0) {
        m_key = key;
        m_valid = true;
    }
}

CThreadSpecific::~CThreadSpecific() {
    if (m_valid) pthread_key_delete(m_key);
}

bool CThreadSpecific::setValue(const void* value) {
    if (!m_valid) return false;
    return pthread_setspecific(m_key, value) == 0;
}

void* CThreadSpecific::getValue() const {
    // Null also results when the calling thread has stored nothing.
    if (!m_valid) return nullptr;
    return pthread_getspecific(m_key);
}

}  // namespace Infra
}  // namespace Talvo

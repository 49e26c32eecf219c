// Blocking locks of the base library: a plain (non-recursive) mutex and a
// recursive one. Neither has a time-out or a try operation.
#pragma once

namespace Talvo {
namespace Infra {

class CMutex {
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Locks, blocking. Entering twice on one thread deadlocks.
    bool enter();
    bool leave();

private:
    struct Internal;
    Internal* m_internal;
};

class CRecursiveMutex {
public:
    CRecursiveMutex();
    ~CRecursiveMutex();
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    bool enter();
    bool leave();

private:
    struct Internal;
    Internal* m_internal;
};

// Scoped lock over anything with enter()/leave().
template <typename M>
class CGuardT {
public:
    explicit CGuardT(M& m) : m_mutex(m) { m_mutex.enter(); }
    ~CGuardT() { m_mutex.leave(); }
    CGuardT(const CGuardT&) = delete;
    CGuardT& operator=(const CGuardT&) = delete;

private:
    M& m_mutex;
};

using CGuard = CGuardT<CMutex>;
using CRecursiveGuard = CGuardT<CRecursiveMutex>;

}  // namespace Infra
}  // namespace Talvo

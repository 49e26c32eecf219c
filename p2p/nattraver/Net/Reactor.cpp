/*
 * Waits with select on the registered descriptors and calls the handler of each readable one.
 * Registration changes m_readSet and m_handlers together, and dispatch works on copies of both, so
 * a handler may change them while it runs. No lock protects them.
 */
#include "p2p/nattraver/Net/Reactor.h"

#include <cerrno>

#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Thread.h"
#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace NATTraver {

IReactorImp* IReactorImp::create(REACTOR_TYPE, int ownerThreadId) { return new ReactorSelect(ownerThreadId); }

ReactorSelect::ReactorSelect(int ownerThreadId) : m_owner(ownerThreadId)
{
    FD_ZERO(&m_readSet);
    FD_ZERO(&m_workSet);
}

void ReactorSelect::checkThread(const char* message) const
{
    if (Infra::CThread::getCurrentThreadID() != m_owner) Infra::logLibName(3, kNatLibName, "%s\n", message);
}

int ReactorSelect::registFd(int fd, const ReactorHandler& handler)
{
    checkThread("regist with diff thread!");
    // FD_SET with a descriptor of FD_SETSIZE or more would write outside the set.
    if (fd < 1 || fd >= FD_SETSIZE) return -1;
    // The maximum only grows; after an unregistration select merely looks at some clear bits.
    if (fd > m_maxFd) m_maxFd = fd;
    FD_SET(fd, &m_readSet);
    m_handlers[fd] = handler;
    return 0;
}

int ReactorSelect::unregistFd(int fd)
{
    checkThread("unregistFd with diff thread!");
    if (fd < 1 || fd >= FD_SETSIZE) return -1;
    FD_CLR(fd, &m_readSet);
    m_handlers.erase(fd);
    return 0;
}

int ReactorSelect::dispatch(timeval* timeout)
{
    // select overwrites the set it is given with the ready descriptors, so it gets a copy.
    m_workSet = m_readSet;
    const int r = ::select(m_maxFd + 1, &m_workSet, nullptr, nullptr, timeout);
    if (r == 0) return 0;
    if (r < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    // Handlers may register or unregister descriptors: walk a snapshot and
    // call only those still registered.
    const std::map<int, ReactorHandler> snapshot = m_handlers;
    for (const auto& [fd, handler] : snapshot) {
        if (!FD_ISSET(fd, &m_workSet)) continue;
        auto live = m_handlers.find(fd);
        if (live == m_handlers.end()) continue;
        if (live->second.empty()) {
            Infra::logLibName(2, kNatLibName, "Select Inner ERROR!!!\n");
            continue;
        }
        // The copy outlives the map entry, which the handler may erase by unregistering its own
        // descriptor.
        const ReactorHandler call = live->second;
        if (!call(fd)) unregistFd(fd);
    }
    return 0;
}

}  // namespace NATTraver
}  // namespace Talvo

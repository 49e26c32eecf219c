// A select reactor: registered descriptors are waited on together and a
// handler is called for each readable one. It is meant to be driven by one
// owner thread; calls from other threads are reported and still carried out.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include <map>

#include "base/Infra3/Function.h"

namespace Talvo {
namespace NATTraver {

enum REACTOR_TYPE {
    REACTOR_TYPE_SELECT = 0,
    REACTOR_TYPE_POLL = 1,
    REACTOR_TYPE_DEFAULT = 2,
};

// Called with the readable descriptor; false unregisters it.
using ReactorHandler = Infra::TFunction1<bool, int>;

class IReactorImp {
public:
    virtual ~IReactorImp() = default;
    // Waits up to timeout (null: without end) and calls the handlers of the
    // readable descriptors. 0, or -1 when the wait failed.
    virtual int dispatch(timeval* timeout) = 0;
    virtual const char* getMethod() = 0;
    // Number of registered descriptors.
    virtual int getReactorWeight() = 0;
    virtual int registFd(int fd, const ReactorHandler& handler) = 0;
    virtual int unregistFd(int fd) = 0;

    // A select reactor for the owner thread, whatever the type.
    static IReactorImp* create(REACTOR_TYPE type, int ownerThreadId);
};

class ReactorSelect : public IReactorImp {
public:
    explicit ReactorSelect(int ownerThreadId);
    ~ReactorSelect() override = default;

    int dispatch(timeval* timeout) override;
    const char* getMethod() override { return "select"; }
    int getReactorWeight() override { return static_cast<int>(m_handlers.size()); }
    // fd < 1 or fd >= FD_SETSIZE: -1. Otherwise stores (or replaces) the
    // handler: 0.
    int registFd(int fd, const ReactorHandler& handler) override;
    int unregistFd(int fd) override;

private:
    void checkThread(const char* message) const;

    int m_maxFd = -1;
    int m_owner;
    std::map<int, ReactorHandler> m_handlers;
    fd_set m_readSet;
    fd_set m_workSet;
};

}  // namespace NATTraver
}  // namespace Talvo

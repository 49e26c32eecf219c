// A thread that calls its attached functions with the millisecond time every
// 10 ms. Each STUN client and ICE agent owns one; a function detaches itself
// by returning false.
#pragma once

#include <list>

#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/Thread.h"

namespace Talvo {
namespace NATTraver {

using NATEventProc = Infra::TFunction1<bool, unsigned long long>;

class CNATEventDriver : public Infra::CThread {
public:
    static constexpr int kPeriodMs = 10;

    CNATEventDriver();
    ~CNATEventDriver() override;

    // Appends fn; waits for a pass in progress. Must not be called from an
    // attached function of the same driver.
    void attach(const NATEventProc& fn);
    // Number of attached functions.
    int count();
    void start();
    void stop();

    void threadProc() override;

private:
    Infra::CMutex m_mutex;
    std::list<NATEventProc> m_events;
};

}  // namespace NATTraver
}  // namespace Talvo

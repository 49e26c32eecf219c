/*
 * Runs attached functions one after another on a single thread, pausing between passes. One mutex
 * guards the list and is held for the whole pass, so a slow function delays the others as well as
 * attach and count.
 */
#include "p2p/nattraver/Net/NATEventDriver.h"

#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace NATTraver {

CNATEventDriver::CNATEventDriver() : CThread("Nat Event Driver", 64, 0, 0) {}

CNATEventDriver::~CNATEventDriver()
{
    // Comes before the members go, because threadProc locks m_mutex and walks m_events.
    if (!isThreadOver()) destroyThread();
    Infra::CGuard guard(m_mutex);
    m_events.clear();
}

void CNATEventDriver::attach(const NATEventProc& fn)
{
    Infra::CGuard guard(m_mutex);
    m_events.push_back(fn);
    Infra::logLibName(5, kNatLibName, "attach event, total event count[%d]\n", static_cast<int>(m_events.size()));
}

int CNATEventDriver::count()
{
    Infra::CGuard guard(m_mutex);
    return static_cast<int>(m_events.size());
}

void CNATEventDriver::start()
{
    if (isThreadOver()) createThread();
}

void CNATEventDriver::stop()
{
    if (!isThreadOver()) destroyThread();
}

void CNATEventDriver::threadProc()
{
    while (looping()) {
        const unsigned long long now = Infra::CTime::getCurrentMilliSecond();
        {
            Infra::CGuard guard(m_mutex);
            for (auto it = m_events.begin(); it != m_events.end();) {
                if ((*it)(now)) {
                    ++it;
                } else {
                    it = m_events.erase(it);
                }
            }
        }
        // The pause lies outside the lock so that attach and count can get in. It follows the
        // pass, so a round takes 10 ms plus the functions' own time.
        sleep(kPeriodMs);
    }
}

}  // namespace NATTraver
}  // namespace Talvo

// The end-to-end tests run in a network of their own holding only the
// loopback interface. On the host's network the phone end and the device end
// can reach each other through 127.0.0.1 and through the machine's own
// addresses; each end keeps the first path its own check completed, and on a
// loaded machine the two may settle on different ones, which no test here is
// about. Child programs (the demo device, the P2P server and device) and the
// NAT test networks the tests make start from this network.
//
// Done once, before main and before any thread, so the whole process moves.
// Without the right to make a network (not root), the tests run in the
// host's network as before, and say so.
//
// The process-wide pools of the streams start their threads at first use,
// and a thread stays in the network it was made in. They start here, before
// the first test, rather than in whichever test first opens a stream: when
// that one runs in a NAT test network's namespace, the device end's sessions
// of every later test would connect to their local services from there (its
// 127.0.0.1 is not this one's) and be refused.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "p2p/tou/PTCP/PhonyTcpThread.h"
#include "p2p/tou/Proxy/ProxyChannel.h"

namespace {

bool raiseOwnLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

bool isolateTheTestsNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "p2p-device tests: no network of their own (%s); running in the host's network\n",
                     std::strerror(errno));
        return false;
    }
    if (!raiseOwnLoopback()) {
        std::fprintf(stderr, "p2p-device tests: cannot bring up the loopback interface of their network (%s)\n",
                     std::strerror(errno));
        return false;
    }
    return true;
}

[[maybe_unused]] const bool isolatedNetwork = isolateTheTestsNetwork();

class StreamPoolsInThisNetwork : public ::testing::Environment {
public:
    void SetUp() override
    {
        Talvo::Tou::CPhonyTcpThreadPool::instance(Talvo::Tou::PTCP_THREAD_DEFAULT_NUM);
        Talvo::Tou::CPhonyTcpTimer::instance();
        Talvo::Tou::CProxyThreadPool::instance(1);
    }
};

[[maybe_unused]] ::testing::Environment* const streamPools =
    ::testing::AddGlobalTestEnvironment(new StreamPoolsInThisNetwork);

}  // namespace

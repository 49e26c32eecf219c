// The login's fault modes: a login answer held back, a device that falls
// silent once it has answered a login.
#include <memory>

#include "tools/demo-device/DemoFaults.h"

namespace talvo::demo::faults {

namespace {
constexpr uint8_t kLoginRequest = 0xA0;
}

void holdLoginAnswer(DemoDevice& device, std::chrono::milliseconds hold)
{
    // An empty piece due after the hold goes first: the login feature's
    // answer queues behind it on the connection.
    device.addFilter(kLoginRequest, [hold](DemoDevice& d, DemoDevice::ConnId conn, const Packet&) {
        d.sendLater(conn, std::string(), hold);
        return false;
    });
}

void silentAfterLogin(DemoDevice& device)
{
    // Packets are still read and recorded; the answer of this login is the
    // last thing the device sends.
    device.addFilter(kLoginRequest, [](DemoDevice& d, DemoDevice::ConnId, const Packet&) {
        d.setSilent(true);
        return false;
    });
}

}  // namespace talvo::demo::faults

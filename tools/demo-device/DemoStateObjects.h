// The demo device's network and stream objects for the device-state
// queries: "netApp.getNetInterfaces" (two interfaces: "eth0" wired, DHCP
// "Success", and "wlan0" wireless, DHCP "Disable", with two modes) and the
// "StreamApp" object's "StreamApp.getStreamURLList" (for the asked channel
// c: the main and the extra stream's URL on 127.0.0.1), and the "SCADA"
// object read without an instance: three points of the asked type (indexes
// [1, 2], paths "/p0" ...), two devices' values ("YX" [1, 0], "YC" [2.5]),
// the encoder's whole state (1), the fisheye electronic PTZ of "devVideoInput" (accepted), one capability item ("Meter" with two names), two points by id ("yk" 2.5
// and "YC" 0.4) and the device list [null, {"DeviceId": "d1"}]. Scripts of the
// DemoDomain take precedence. Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoStateObjects::objects());
//     talvo::demo::DemoStateObjects states(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoStateObjects {
public:
    explicit DemoStateObjects(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"netApp", "StreamApp", "SCADA", "devVideoInput", "encode"}; }
    static std::vector<std::string> methods()
    {
        return {"netApp.getNetInterfaces", "StreamApp.getStreamURLList", "SCADA.getPointList", "SCADA.getInfo",
                "SCADA.getCaps", "SCADA.get", "SCADA.getDeviceList", "devVideoInput.setFishEyeEPtz", "encode.getWholeState"};
    }
};

}  // namespace talvo::demo

// The demo device's storage devices and burners: "devStorage" objects by
// name (eject, load, partition format, hot spare), "DevBurner" objects by
// name (tray close and eject, the tray state: open; the data check:
// "Checking" at 50 percent), the "BurnerManager" (safe eject), the
// "recordManager" (four channels: main recording, the second extra stream
// recording, null, the third extra stream's state 5; whole state 1) and the
// "cluster" (role "master") and the "upgrader" (a regular upgrade from
// "1.0" to "2.0" at 35 percent; start accepted); the burner list (one
// "CDRW" drive on "SATA"), three burn sessions, the video analysis (start,
// stop), the rain brush (moveOnce, moveContinuously, stopMove) and the
// ends of burn sessions (detach, file upload stop, case detach) and of a
// drive's upload and burn-state subscription. Each
// method answers "result" true unless the DemoDomain scripts it; the
// objects, method lists and the request log are the DemoDomain's.
// Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoStorage::objects());
//     talvo::demo::DemoStorage storage(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoStorage {
public:
    explicit DemoStorage(DemoDomain& domain);
    static std::vector<std::string> objects()
    {
        return {"devStorage", "DevBurner", "BurnerManager", "recordManager", "cluster", "upgrader",
                "BurnerSessionManager", "BurnerSession", "devVideoAnalyse", "rainBrush"};
    }
    static std::vector<std::string> methods();
};

}  // namespace talvo::demo

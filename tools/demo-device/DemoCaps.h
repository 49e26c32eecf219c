// The demo device's capabilities: the capability methods of its remote
// objects ("SequencePower", "devVideoInput", "monitorWallManager",
// "devVideoDetect", "ThermographyManager", "RadiometryManager", "POS",
// "userManager", "encode"), with the objects' factories and destroys, and
// the method lists that name them. (The older text protocol's
// "DspEncodeCap" is a configuration of the text store, DemoConfigManager.h.)
// Installed by tests on a device:
//     talvo::demo::DemoCaps caps;
//     talvo::demo::installCaps(dev, &caps);
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class DemoCaps {
public:
    // The methods "system.listMethod" and "<object>.listMethod" list.
    void setMethods(const std::vector<std::string>& methods);
    // The "params" (JSON text) a capability method answers with; a method
    // without one answers with the device's own capabilities (DemoCaps.cpp).
    void setCaps(const std::string& method, const std::string& paramsJson);
    // Factories of these objects answer without an object id.
    void refuseInstance(const std::string& object, bool refused = true);

    int liveObjects() const;
    std::vector<std::string> destroyed() const;  // destroy methods received

    // Used by the device's handlers (loop thread).
    std::string answerJson(const JsonRequest& request);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_methods;
    std::map<std::string, std::string> m_caps;
    std::set<std::string> m_refused;
    std::set<uint32_t> m_live;
    uint32_t m_nextObject = 0x2000;
    std::vector<std::string> m_destroyed;
};

// Sets the JSON methods on `device`; `caps` must outlive the device's use of
// it. Install after other modules that answer the method lists.
void installCaps(DemoDevice& device, DemoCaps* caps);

}  // namespace talvo::demo

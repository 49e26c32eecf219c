// The demo device as a home-automation host: air conditioners
// ("AirCondition": an object per "DeviceID"; open, close, temperature, its
// adjustment, working and fan modes, the state) and infrared keys
// ("Infrared": an object per "channel", "keyCommand" kept per channel) and
// the external devices of "SmartHomeManager.getDeviceList" (a fixture), a
// traffic camera's barrier and subscriptions ("trafficSnap": an object per
// "channel"; open for a plate, close, forbid for a time, and the ends of its
// parking-space, lane-state and car-pass subscriptions, kept per channel in
// order) and parking lanes' order states ("trafficParking.setOrderState",
// kept per lane).
// Objects, method lists, scripts and the request log are the DemoDomain's.
// Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoHome::objects());
//     talvo::demo::DemoHome home(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoHome {
public:
    explicit DemoHome(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"AirCondition", "Infrared", "SmartHomeManager", "trafficSnap", "trafficParking"}; }
    static std::vector<std::string> methods();

    // One air conditioner as the device keeps it.
    struct AirCondition {
        bool on = false;
        int temperature = 24;
        std::string mode = "Auto";
        std::string windMode = "Auto";
        double actual = 21.5;
    };
    // Adds (or replaces) an air conditioner the device knows.
    void setAirCondition(const std::string& deviceId, const AirCondition& state);
    AirCondition airCondition(const std::string& deviceId) const;
    // The "State" object answered for the id (JSON), replacing the kept one.
    void setStateReply(const std::string& deviceId, const std::string& json);
    // The keys sent on an infrared channel, in order.
    std::vector<uint32_t> infraredKeys(int channel) const;
    // The "Devices" object (JSON) of the device list.
    void setDevices(const std::string& json);
    // The barrier's commands and subscription ends on a channel: "open
    // <plate>", "close", "forbid <time>", "detach parking <picture id>",
    // "detach lanes <lane>", "detach car passes".
    std::vector<std::string> strobe(int channel) const;
    // A lane's order-state word ("" none).
    std::string orderState(uint32_t lane) const;

private:
    std::string answer(const std::string& method, const JsonRequest& request, const NetSDK::Json::Value& root);

    DemoDomain& m_domain;
    mutable std::mutex m_mutex;
    std::map<std::string, AirCondition> m_air;
    std::map<std::string, std::string> m_stateReplies;
    std::map<int, std::vector<uint32_t>> m_keys;
    std::string m_devices = "{}";
    std::map<int, std::vector<std::string>> m_strobe;
    std::map<uint32_t, std::string> m_orders;
};

}  // namespace talvo::demo

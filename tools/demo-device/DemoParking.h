// The demo device as a parking controller: on a "ParkingControl" object its
// LED display ("setLED": speed, count and text kept), its IC cards
// ("importICCard": cards kept by number with their kind, an entry without a
// kind refused; "syncICCard": the count kept) and the free spaces of its
// screens ("setParkInfo": kept per screen). Objects, method lists, scripts
// and the request log are the DemoDomain's. Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoParking::objects());
//     talvo::demo::DemoParking parking(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoParking {
public:
    explicit DemoParking(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"ParkingControl"}; }
    static std::vector<std::string> methods()
    {
        return {"ParkingControl.setLED", "ParkingControl.importICCard", "ParkingControl.syncICCard",
                "ParkingControl.setParkInfo"};
    }

    // The LED state: "<speed>/<count>/<text>" (speed "null" when sent null,
    // "none" when not sent; "" before any).
    std::string led() const;
    std::map<uint32_t, std::string> cards() const;
    int syncCount() const;
    std::map<int, int> freeSpaces() const;

private:
    std::string answer(const std::string& method, const JsonRequest& request, const NetSDK::Json::Value& root);

    DemoDomain& m_domain;
    mutable std::mutex m_mutex;
    std::string m_led;
    std::map<uint32_t, std::string> m_cards;
    int m_sync = -1;
    std::map<int, int> m_free;
};

}  // namespace talvo::demo

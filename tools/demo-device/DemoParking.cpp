// The demo device as a parking controller (see DemoParking.h).
#include "tools/demo-device/DemoParking.h"

namespace talvo::demo {

namespace {
constexpr uint32_t kParkingUnknownObject = 0x10000002;
constexpr uint32_t kParkingBadCard = 0x10000005;
}  // namespace

// Keeps a reference to the domain, and the handlers capture this object, so the domain must
// outlive it and it must outlive the last request served.
DemoParking::DemoParking(DemoDomain& domain) : m_domain(domain)
{
    // Each handler holds its own copy of the method name, because the vector from methods() is
    // gone once the loop ends.
    for (const std::string& method : methods())
        domain.serve(method, [this, method](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                            const NetSDK::Json::Value& root) { return answer(method, request, root); });
}

std::string DemoParking::answer(const std::string& m, const JsonRequest& request, const NetSDK::Json::Value& root)
{
    // One lock covers the whole request, so a getter on the test's thread sees the state before or
    // after it, not halfway through an import.
    std::lock_guard<std::mutex> lock(m_mutex);
    // An object without instance parameters counts as unknown and is refused before any state
    // changes.
    if (m_domain.instanceParams(root["object"].asUInt()).empty())
        return DemoDevice::jsonError(request, kParkingUnknownObject, "No such object");
    const NetSDK::Json::Value& params = root["params"];
    if (m == "ParkingControl.setLED") {
        const NetSDK::Json::Value& speed = params["speed"];
        // The key is looked up first because a missing "speed" and a null one would otherwise read
        // alike. A null speed with count 3 and text "Hi" gives "null/3/Hi"; a numeric speed gives
        // "?".
        const std::string word = !params.isMember("speed") ? "none"
                                 : speed.isString()        ? speed.asString()
                                 : speed.isNull()          ? "null"
                                                           : "?";
        m_led = word + "/" +
                std::to_string(params["count"].asInt()) + "/" + params["customData"].asString();
    } else if (m == "ParkingControl.importICCard") {
        const NetSDK::Json::Value& info = params["Info"];
        // The kinds are checked in a pass of their own, so one bad entry refuses the whole list
        // and leaves the stored cards as they were. An "Info" that is not an array imports nothing
        // and still succeeds.
        for (unsigned i = 0; info.isArray() && i < info.size(); ++i)
            if (!info[i]["CardType"].isString()) return DemoDevice::jsonError(request, kParkingBadCard, "Bad card");
        // Cards from earlier imports stay; a repeated number takes the later kind.
        for (unsigned i = 0; info.isArray() && i < info.size(); ++i)
            m_cards[info[i]["Num"].asUInt()] = info[i]["CardType"].asString();
    } else if (m == "ParkingControl.syncICCard") {
        m_sync = params["count"].asInt();
    } else {
        // Only setParkInfo is left here. The two arrays are paired by position: screens [1,2] with
        // free counts [10,0] store 1 -> 10 and 2 -> 0, and other screens keep their counts.
        const NetSDK::Json::Value& index = params["info"]["ScreenIndex"];
        const NetSDK::Json::Value& free = params["info"]["FreeParkNum"];
        for (unsigned i = 0; index.isArray() && i < index.size(); ++i) m_free[index[i].asInt()] = free[i].asInt();
    }
    return DemoDevice::jsonResult(request, "null");
}

std::string DemoParking::led() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_led;
}

std::map<uint32_t, std::string> DemoParking::cards() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cards;
}

int DemoParking::syncCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sync;
}

std::map<int, int> DemoParking::freeSpaces() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free;
}

}  // namespace talvo::demo

// The demo device's alarm-host readers (see DemoAlarmReaders.h).
#include "tools/demo-device/DemoAlarmReaders.h"

namespace talvo::demo {

namespace {
constexpr uint32_t kReadersUnknownObject = 0x10000002;
}  // namespace

DemoAlarmReaders::DemoAlarmReaders(DemoDomain& domain) : m_domain(domain)
{
    // Only methods answered from a fixture have an entry. Receipts, restores and the active status
    // are worked out in answer(), so setParams() on those has no effect.
    m_params = {{"alarm.getAlarmInChannels", "{\"channels\":[]}"},
                {"AnalogAlarm.getAnalogAlarmInChannels", "{\"channels\":[]}"},
                {"AnalogAlarm.getSensorList", "{\"sensorList\":[]}"},
                {"AnalogAlarm.getInfo", "{\"info\":{}}"},
                {"devComm.factory.getCollect", "{\"channels\":0}"}};
    // Each handler holds `this` and its own copy of the method name, so the readers must outlive
    // the domain's use of them.
    for (const std::string& method : methods())
        domain.serve(method, [this, method](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                            const NetSDK::Json::Value& root) { return answer(method, request, root); });
}

// Sorts requests by the object they need: a receipt ignores it, the collection count wants the
// no-object value, and the rest need an id the domain has an instance for. The lock spans the
// whole call, so fixtures cannot change halfway through an answer.
std::string DemoAlarmReaders::answer(const std::string& m, const JsonRequest& request, const NetSDK::Json::Value& root)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const NetSDK::Json::Value& params = root["params"];
    if (m == "eventManager.receipt") {
        m_acks.push_back(params["eventID"].asInt());
        return DemoDevice::jsonResult(request, "null");
    }
    if (m == "devComm.factory.getCollect") {
        if (root["object"].asUInt() != 0xFFFFFFFFu)
            return DemoDevice::jsonError(request, kReadersUnknownObject, "No such object");
        return DemoDevice::jsonResult(request, m_params[m]);
    }
    // The parameters the object was made with also serve as the test that it exists.
    const std::string made = m_domain.instanceParams(root["object"].asUInt());
    if (made.empty()) return DemoDevice::jsonError(request, kReadersUnknownObject, "No such object");
    if (m == "configManager.restore") {
        std::string names;
        const NetSDK::Json::Value& list = params["names"];
        // Two names "A" and "B" are kept as "A,B". If `names` is not an array the text stays
        // empty, and the restore is still recorded.
        for (unsigned i = 0; list.isArray() && i < list.size(); ++i) names += (i ? "," : "") + list[i].asString();
        m_restored.push_back(names);
        return DemoDevice::jsonResult(request, "null");
    }
    if (m == "alarmSubSystem.getActiveStatus") {
        const NetSDK::Json::Value instance = DemoDomain::parse(made);
        // The channel comes from the object's creation, not from this request. A channel nobody
        // set is added to the map as false.
        const bool active = m_active[instance["channel"].asInt()];
        return DemoDevice::jsonResult(request, std::string("{\"active\":") + (active ? "true" : "false") + "}");
    }
    return DemoDevice::jsonResult(request, m_params[m]);
}

void DemoAlarmReaders::setParams(const std::string& method, const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params[method] = json;
}

void DemoAlarmReaders::setSubSystemActive(int channel, bool active)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active[channel] = active;
}

std::vector<std::string> DemoAlarmReaders::restored() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_restored;
}

std::vector<int> DemoAlarmReaders::acknowledged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_acks;
}

}  // namespace talvo::demo

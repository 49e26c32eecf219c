/*
 * Simulates a remote object service for screen tours: a factory call makes an object bound to a
 * channel, and later calls name that object to switch or query the tour. Requests enter through
 * answerJson, which runs under the mutex from start to end and so sees one consistent state. Tours
 * belong to channels and not to objects, so they outlast the objects and are shared by those made
 * for the same channel.
 */
#include "tools/demo-device/DemoSplit.h"

#include <algorithm>

#include "netsdk/transport/platform/JsonValue.h"

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

constexpr const char* kListMethod = "split.listMethod";
constexpr const char* kInstance = "split.factory.instance";
constexpr const char* kEnableTour = "split.enableTour";
constexpr const char* kIsTourEnabled = "split.isTourEnabled";
constexpr const char* kIsTourStarted = "split.isTourStarted";
constexpr const char* kDestroy = "split.destroy";
constexpr const char* kInstanceByComposite = "split.factory.instanceByCompositeID";
constexpr const char* kDetachTour = "split.detachTour";
// The tour of a composite screen is kept under a channel of its own.
constexpr int kCompositeTourChannel = -1;

// The device's error codes: a method it does not offer, an object it does
// not know.
constexpr uint32_t kUnknownMethod = 0x10000001;
constexpr uint32_t kUnknownObject = 0x10000002;

std::string write(const Value& v)
{
    NetSDK::Json::FastWriter w;
    w.omitEndingLineFeed();
    return w.write(v);
}

}  // namespace

DemoSplit::DemoSplit() : m_methods(allMethods()) {}

const std::vector<std::string>& DemoSplit::allMethods()
{
    // The list method itself is not in here, which is why installSplit sets it separately.
    static const std::vector<std::string> all = {kInstance,  kEnableTour, kIsTourEnabled, kIsTourStarted,
                                                   kDestroy,   kInstanceByComposite, kDetachTour};
    return all;
}

void DemoSplit::setMethods(const std::vector<std::string>& methods)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_methods = methods;
}

void DemoSplit::setTour(int channel, bool enabled, bool started)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tours[channel] = Tour{enabled, started};
}

bool DemoSplit::tourEnabled(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tours.find(channel);
    // Looks the channel up without adding it; one with no tour yet counts as not enabled.
    return it != m_tours.end() && it->second.enabled;
}

int DemoSplit::liveObjects() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_live.size());
}

int DemoSplit::madeObjects() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_made;
}

std::vector<std::string> DemoSplit::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string DemoSplit::answerJson(const JsonRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Requests are kept before they are checked, so requests() also shows the refused ones.
    m_requests.push_back(request.text);
    const std::string& m = request.method;
    // This is answered ahead of the check against the offered methods, so it works even after
    // setMethods with an empty list.
    if (m == kListMethod) {
        Value params;
        params["method"] = Value(NetSDK::Json::arrayValue);
        for (const std::string& method : m_methods) params["method"].append(method);
        return DemoDevice::jsonResult(request, write(params));
    }
    if (std::find(m_methods.begin(), m_methods.end(), m) == m_methods.end())
        return DemoDevice::jsonError(request, kUnknownMethod, "Method not found");
    Value root;
    NetSDK::Json::Reader reader;
    reader.parse(request.text, root, false);
    if (m == kInstance || m == kInstanceByComposite) {
        // The number is raised before use, so the first object is 0x5101. Ids are not reused after
        // a destroy.
        const uint32_t id = ++m_nextObject;
        // Composite objects share the one channel -1, so a tour enabled through one of them shows
        // on the others too.
        m_live[id] = m == kInstance ? root["params"]["channel"].asInt() : kCompositeTourChannel;
        ++m_made;
        // The answer is put together here because its "result" is the new object's id.
        Value answer;
        answer["id"] = static_cast<NetSDK::Json::Int64>(request.id);
        answer["result"] = id;
        answer["session"] = request.session;
        return write(answer);
    }
    // From here on a request needs a live object. A second destroy of the same id ends here with
    // the unknown object error.
    auto object = m_live.find(root["object"].asUInt());
    if (object == m_live.end()) return DemoDevice::jsonError(request, kUnknownObject, "No such object");
    // A channel without a tour gets a stopped one here, so its flags read false. The reference
    // stays valid when the destroy branch erases from m_live, which is another map.
    Tour& tour = m_tours[object->second];
    if (m == kDestroy) {
        m_live.erase(object);
        return DemoDevice::jsonResult(request);
    }
    if (m == kDetachTour) return DemoDevice::jsonResult(request);
    if (m == kEnableTour) {
        // The tour runs as soon as it is enabled.
        tour.enabled = tour.started = root["params"]["enable"].asBool();
        return DemoDevice::jsonResult(request);
    }
    Value params;
    // Of the methods in allMethods(), only the two flag queries get this far.
    if (m == kIsTourEnabled) params["enable"] = tour.enabled;
    else params["started"] = tour.started;
    return DemoDevice::jsonResult(request, write(params));
}

void installSplit(DemoDevice& device, DemoSplit* split)
{
    auto answer = [split](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return split->answerJson(r);
    };
    device.setJsonMethod(kListMethod, answer);
    // Methods left out by setMethods are set here as well, so that answerJson records the request
    // and refuses it itself.
    for (const std::string& m : DemoSplit::allMethods()) device.setJsonMethod(m, answer);
}

}  // namespace talvo::demo

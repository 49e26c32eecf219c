// The demo device's loudspeaker prompts and audio files (see DemoSpeakFiles.h).
#include "tools/demo-device/DemoSpeakFiles.h"

namespace talvo::demo {

namespace {
constexpr uint32_t kSpeakUnknownObject = 0x10000002;
constexpr uint32_t kSpeakBadAction = 0x10000005;
}  // namespace

DemoSpeakFiles::DemoSpeakFiles(DemoDomain& domain) : m_domain(domain)
{
    // The method name is captured by value because the handlers run long after this loop and its
    // temporary list are gone. They also hold `this`, so the object must outlive the domain's use
    // of them.
    for (const std::string& method : methods())
        domain.serve(method, [this, method](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                            const NetSDK::Json::Value& root) { return answer(method, request, root); });
}

std::string DemoSpeakFiles::answer(const std::string& m, const JsonRequest& request, const NetSDK::Json::Value& root)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both methods need a known object; an empty parameter text counts as unknown, and nothing is
    // played or changed.
    if (m_domain.instanceParams(root["object"].asUInt()).empty())
        return DemoDevice::jsonError(request, kSpeakUnknownObject, "No such object");
    const NetSDK::Json::Value& info = root["params"]["info"];
    if (m == "speak.startPlayEx") {
        for (unsigned i = 0; info.isArray() && i < info.size(); ++i)
            m_played.push_back(info[i]["Type"].asString() + ":" + info[i]["Detail"].asString());
        return DemoDevice::jsonResult(request, "{\"Status\":" + m_status + "}");
    }
    // The actions are checked in a pass of their own before one is applied. With "Add" followed by
    // an unknown action, the request is refused and the added path is not kept.
    for (unsigned i = 0; info.isArray() && i < info.size(); ++i) {
        const std::string action = info[i]["Action"].asString();
        if (action != "Add" && action != "Update" && action != "Del")
            return DemoDevice::jsonError(request, kSpeakBadAction, "Bad action");
    }
    for (unsigned i = 0; info.isArray() && i < info.size(); ++i) {
        const std::string path = info[i]["Path"].asString();
        // Entries apply in order, so "Add" then "Del" of one path leaves it out. Adding a path
        // twice keeps one entry, and deleting an absent one changes nothing.
        if (info[i]["Action"].asString() == "Del") m_files.erase(path);
        else m_files.insert(path);
    }
    return DemoDevice::jsonResult(request, "null");
}

void DemoSpeakFiles::setStatus(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The text goes into the answer as it is, so a string needs its own quotes, as in "\"OK\"".
    m_status = json;
}

std::vector<std::string> DemoSpeakFiles::played() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
}

std::set<std::string> DemoSpeakFiles::files() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files;
}

}  // namespace talvo::demo

#include "tools/demo-device/DemoCaps.h"

#include "netsdk/transport/platform/JsonValue.h"

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

constexpr const char* kCapObjects[] = {"SequencePower",     "devVideoInput", "monitorWallManager",
                                       "devVideoDetect",    "ThermographyManager", "RadiometryManager",
                                       "POS",               "userManager",  "encode"};
constexpr const char* kCapMethods[] = {"SequencePower.getCaps", "devVideoInput.getCapsEx",
                                       "monitorWallManager.getCompositeCaps", "devVideoDetect.getCaps",
                                       "ThermographyManager.getCaps", "RadiometryManager.getCaps",
                                       "POS.getCaps", "userManager.getCaps", "encode.getConfigCaps"};

bool parse(const std::string& text, Value& out)
{
    NetSDK::Json::Reader reader;
    return reader.parse(text, out, false);
}

std::string write(const Value& v)
{
    NetSDK::Json::FastWriter w;
    w.omitEndingLineFeed();
    return w.write(v);
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

void DemoCaps::setMethods(const std::vector<std::string>& methods)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_methods = methods;
}

void DemoCaps::setCaps(const std::string& method, const std::string& paramsJson)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_caps[method] = paramsJson;
}

void DemoCaps::refuseInstance(const std::string& object, bool refused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (refused) m_refused.insert(object);
    else m_refused.erase(object);
}

int DemoCaps::liveObjects() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_live.size());
}

std::vector<std::string> DemoCaps::destroyed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_destroyed;
}

std::string DemoCaps::answerJson(const JsonRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string& m = request.method;
    const std::string object = m.substr(0, m.find('.'));
    if (m == "system.listMethod" || m == object + ".listMethod") {
        Value params;
        Value& list = params["method"];
        list = Value(NetSDK::Json::arrayValue);
        for (const std::string& method : m_methods)
            if (m == "system.listMethod" || startsWith(method, object + ".")) list.append(method);
        return DemoDevice::jsonResult(request, write(params));
    }
    if (m == object + ".factory.instance") {
        if (m_refused.count(object) != 0) return DemoDevice::jsonResult(request, "null", false);
        const uint32_t id = ++m_nextObject;
        m_live.insert(id);
        Value answer;
        answer["id"] = static_cast<NetSDK::Json::Int64>(request.id);
        answer["result"] = id;
        answer["session"] = request.session;
        return write(answer);
    }
    if (m == object + ".destroy") {
        Value root;
        parse(request.text, root);
        m_live.erase(root["object"].asUInt());
        m_destroyed.push_back(m);
        return DemoDevice::jsonResult(request);
    }
    auto it = m_caps.find(m);
    return DemoDevice::jsonResult(request, it == m_caps.end() ? "null" : it->second);
}

void installCaps(DemoDevice& device, DemoCaps* caps)
{
    auto answer = [caps](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return caps->answerJson(r);
    };
    device.setJsonMethod("system.listMethod", answer);
    for (const char* o : kCapObjects) {
        for (const char* suffix : {".factory.instance", ".destroy", ".listMethod"})
            device.setJsonMethod(std::string(o) + suffix, answer);
    }
    for (const char* m : kCapMethods) device.setJsonMethod(m, answer);
}

}  // namespace talvo::demo

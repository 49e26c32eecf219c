/*
 * Plays a configurable set of JSON-RPC objects on the demo device, logging each request and
 * tracking the instances that clients create and destroy. install() registers one shared handler
 * for the known method names, and that handler passes requests to answer(). There the order is
 * fixed: log the request, then method lists, scripted answers, instance creation and destruction,
 * served handlers, and finally a plain success. Tests set answers and read the log from their own
 * thread while requests arrive on the device's loop thread, so m_mutex guards the shared state.
 */
#include "tools/demo-device/DemoDomain.h"

#include <algorithm>

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

// The size check comes first because s.size() - tail.size() would wrap around for a string shorter
// than the tail.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes the part before the first dot, so "a.factory.instance" gives "a"; a name without a dot
// comes back whole.
std::string objectOf(const std::string& method) { return method.substr(0, method.find('.')); }

bool isList(const std::string& method)
{
    return endsWith(method, ".listMethod") || method == "system.supportTarget";
}

}  // namespace

std::string DemoDomain::write(const Value& v)
{
    NetSDK::Json::FastWriter w;
    // Without the trailing newline the text can be embedded as params in a larger answer.
    w.omitEndingLineFeed();
    return w.write(v);
}

Value DemoDomain::parse(const std::string& text)
{
    Value v;
    NetSDK::Json::Reader().parse(text, v, false);
    return v;
}

DemoDomain::DemoDomain(std::vector<std::string> objects) : m_objects(std::move(objects)) {}

void DemoDomain::setMethods(const std::vector<std::string>& methods)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once set, even an empty list replaces the default answer built from served().
    m_methods = methods;
}

void DemoDomain::setTargetMethods(const std::string& target, const std::vector<std::string>& methods)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targetMethods[target] = methods;
}

void DemoDomain::setSupportTarget(const std::vector<std::string>& methods)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_supportTarget = methods;
}

void DemoDomain::script(const std::string& method, const Script& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[method] = script;
}

void DemoDomain::clearScripts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.clear();
}

void DemoDomain::serve(const std::string& method, Serve serve)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serve[method] = std::move(serve);
}

// Takes no lock itself: install() and answer() call it with m_mutex already held, and locking this
// non-recursive mutex again would deadlock.
std::vector<std::string> DemoDomain::served() const
{
    std::vector<std::string> all;
    for (const std::string& o : m_objects) {
        all.push_back(o + ".factory.instance");
        all.push_back(o + ".destroy");
    }
    for (const auto& [method, serve] : m_serve) all.push_back(method);
    return all;
}

void DemoDomain::install(DemoDevice& device)
{
    // The handler captures this, so the domain must outlive the device's use of it.
    auto handler = [this](DemoDevice& d, DemoDevice::ConnId conn, const std::string&, const JsonRequest& r) {
        return answer(d, conn, r);
    };
    std::vector<std::string> methods;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The names are collected once, so a method passed to serve() after install() is not
        // registered with the device by this call. A method that is only scripted is not in the
        // list either.
        methods = served();
        for (const std::string& o : m_objects) methods.push_back(o + ".listMethod");
    }
    methods.push_back("system.listMethod");
    methods.push_back("system.supportTarget");
    for (const std::string& m : methods) device.setJsonMethod(m, handler);
}

std::string DemoDomain::answer(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request)
{
    const Value root = parse(request.text);
    const std::string& m = request.method;
    std::unique_lock<std::mutex> lock(m_mutex);
    Entry e;
    e.method = m;
    e.params = write(root["params"]);
    e.hasObject = root.isMember("object");
    e.object = root["object"].asUInt();
    e.target = root["target"].asString();
    e.text = request.text;
    // Logged before any answer is chosen, so requests that are scripted to stay silent or fail
    // appear in the log too.
    m_log.push_back(e);

    if (isList(m)) {
        Value params;
        const char* key = m == "system.supportTarget" ? "list" : "method";
        // Starting from an empty array makes a list without entries go out as [] and not as null.
        params[key] = Value(NetSDK::Json::arrayValue);
        std::vector<std::string> list;
        if (m == "system.supportTarget") {
            list = m_supportTarget;
        } else if (root.isMember("target")) {
            // A target that was never configured gets an empty list, not the general one.
            auto it = m_targetMethods.find(e.target);
            if (it != m_targetMethods.end()) list = it->second;
        } else {
            list = m_methods.value_or(served());
        }
        // "system.listMethod" returns the whole list, while "a.listMethod" keeps only the names
        // whose object is "a".
        const std::string object = objectOf(m);
        for (const std::string& method : list)
            if (object == "system" || m == "system.supportTarget" || objectOf(method) == object)
                params[key].append(method);
        return DemoDevice::jsonResult(request, write(params));
    }

    std::string text;
    // Scripts take precedence over the built-in behaviour: a scripted factory call creates no
    // entry in m_live, and a scripted destroy leaves its entry there.
    if (auto s = m_scripts.find(m); s != m_scripts.end()) {
        const Script& script = s->second;
        switch (script.kind) {
        case Script::Params: text = DemoDevice::jsonResult(request, script.params); break;
        case Script::Error: text = DemoDevice::jsonError(request, script.error, "scripted"); break;
        case Script::NoResult: {
            Value a;
            a["id"] = static_cast<NetSDK::Json::Int64>(request.id);
            a["session"] = request.session;
            a["params"] = parse(script.params);
            text = write(a);
            break;
        }
        case Script::ResultZero: {
            Value a;
            a["id"] = static_cast<NetSDK::Json::Int64>(request.id);
            a["session"] = request.session;
            a["result"] = 0;
            text = write(a);
            break;
        }
        // Returns before the delay is looked at, so lateMs has no effect here.
        case Script::Silence: return "";
        }
        if (script.lateMs > 0) {
            // The complete packet bytes are queued for later, and the empty return keeps the
            // device from also answering now.
            device.sendLater(conn, DemoDevice::jsonAnswerBytes(request.command, request.packetId, text),
                             std::chrono::milliseconds(script.lateMs));
            return "";
        }
        return text;
    }
    if (endsWith(m, ".factory.instance")) {
        const uint32_t id = ++m_nextObject;
        Value kept = root["params"];
        // subClassID sits beside params in the request; merging it in lets instanceParams() show
        // both.
        if (root.isMember("subClassID")) kept["subClassID"] = root["subClassID"];
        m_live[id] = {objectOf(m), write(kept)};
        Value a;
        a["id"] = static_cast<NetSDK::Json::Int64>(request.id);
        a["result"] = id;
        a["session"] = request.session;
        return write(a);
    }
    if (endsWith(m, ".destroy")) {
        // The id must be live and must have been created by the same object: "b.destroy" with an
        // id from "a.factory.instance" gets the error and the instance stays.
        auto it = m_live.find(e.object);
        if (it == m_live.end() || it->second.first != objectOf(m))
            return DemoDevice::jsonError(request, 0x10000002, "No such object");
        m_live.erase(it);
        return DemoDevice::jsonResult(request);
    }
    if (auto s = m_serve.find(m); s != m_serve.end()) {
        // The handler is copied and the lock released before the call, so it may use the domain's
        // locking methods, or even replace its own entry, while it runs.
        Serve serve = s->second;
        lock.unlock();
        return serve(device, conn, request, root);
    }
    return DemoDevice::jsonResult(request);
}

std::vector<DemoDomain::Entry> DemoDomain::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

std::vector<std::string> DemoDomain::methods() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    // Method-list queries are left out, so a test can compare the remaining calls in order of
    // arrival.
    for (const Entry& e : m_log)
        if (!isList(e.method)) out.push_back(e.method);
    return out;
}

void DemoDomain::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

int DemoDomain::liveObjects(const std::string& object) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_live.begin(), m_live.end(),
                                          [&](const auto& kv) { return kv.second.first == object; }));
}

int DemoDomain::liveObjects() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_live.size());
}

std::string DemoDomain::instanceParams(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_live.find(id);
    // An id that is unknown or already destroyed gives an empty string.
    return it == m_live.end() ? std::string() : it->second.second;
}

}  // namespace talvo::demo

// The demo device's domain objects: a generic registry of remote objects
// ("<object>.factory.instance" hands out an id and keeps the call's params,
// "<object>.destroy" releases it, a live count per object), the method lists
// it offers ("system.listMethod", "<object>.listMethod", the same asked for a
// target, and "system.supportTarget"), scripted answers per method (fixture
// "params", an error code, no "result", "result": 0, silence, an answer sent
// late) and a log of every request (method, params, object, target).
// Families add their own methods with serve(). Installed by tests:
//     talvo::demo::DemoDomain domain({"accessControl"});
//     domain.install(dev);  // before dev.start()
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class DemoDomain {
public:
    // One logged request.
    struct Entry {
        std::string method;
        std::string params;  // compact JSON ("null" when absent)
        uint32_t object = 0; // 0 when absent
        bool hasObject = false;
        std::string target;  // "" when absent
        std::string text;    // the whole request
    };
    // A scripted answer.
    struct Script {
        enum Kind { Params, Error, NoResult, ResultZero, Silence } kind = Params;
        std::string params = "null";  // Params: the "params" JSON; NoResult: likewise
        uint32_t error = 0;           // Error
        int lateMs = 0;               // > 0: the answer goes this much later
    };
    // Answers a method of a family: the whole answer text, "" for none.
    using Serve = std::function<std::string(DemoDevice&, DemoDevice::ConnId, const JsonRequest&,
                                            const NetSDK::Json::Value& request)>;

    explicit DemoDomain(std::vector<std::string> objects);

    // The methods the device lists (all served ones at first) and those a
    // target lists (nothing for an unknown target); the "system.supportTarget"
    // list (empty at first).
    void setMethods(const std::vector<std::string>& methods);
    void setTargetMethods(const std::string& target, const std::vector<std::string>& methods);
    void setSupportTarget(const std::vector<std::string>& methods);
    // Answers `method` by script from now on; clear() forgets every script.
    void script(const std::string& method, const Script& script);
    void clearScripts();
    // A family's own method (called before install).
    void serve(const std::string& method, Serve serve);
    // Registers every method with the device (before it starts).
    void install(DemoDevice& device);
    // The methods served: the objects' factories and destroys, and those
    // given with serve(); called before install().
    std::vector<std::string> served() const;

    std::vector<Entry> log() const;
    // The logged methods in order, list queries left out.
    std::vector<std::string> methods() const;
    void clearLog();
    int liveObjects(const std::string& object) const;
    int liveObjects() const;
    // The params of the instance call that made `id` (JSON; "" unknown).
    std::string instanceParams(uint32_t id) const;

    static std::string write(const NetSDK::Json::Value& v);
    // JSON text as a value (null when it does not parse), the params of
    // instanceParams among others.
    static NetSDK::Json::Value parse(const std::string& text);

private:
    std::string answer(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_objects;
    std::optional<std::vector<std::string>> m_methods;
    std::map<std::string, std::vector<std::string>> m_targetMethods;
    std::vector<std::string> m_supportTarget;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, Serve> m_serve;
    std::map<uint32_t, std::pair<std::string, std::string>> m_live;  // id -> object, params
    uint32_t m_nextObject = 0x7100;
    std::vector<Entry> m_log;
};

}  // namespace talvo::demo

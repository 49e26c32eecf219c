/*
 * Answers the JSON capability requests of a demo device, along with the making and destroying of
 * the objects they belong to. installCaps() registers one handler under every name, and
 * answerJson() tells the requests apart by method: a method list, a factory, a destroy, or else a
 * capability text. A text set by the test comes before the built-in table. Settings, live ids and
 * the destroy record share one mutex. Capability answers do not check the object id, so they also
 * work without a factory call.
 */
#include "tools/demo-device/DemoCaps.h"

#include "netsdk/transport/platform/JsonValue.h"

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

// installCaps() gives each object here a factory, a destroy and a method list. A new object also
// needs its capability method in kCapMethods, since only the names in these two tables and
// "system.listMethod" are registered.
constexpr const char* kCapObjects[] = {"SequencePower",     "devVideoInput", "monitorWallManager",
                                       "devVideoDetect",    "ThermographyManager", "RadiometryManager",
                                       "POS",               "userManager",  "encode"};
constexpr const char* kCapMethods[] = {"SequencePower.getCaps", "devVideoInput.getCapsEx",
                                       "monitorWallManager.getCompositeCaps", "devVideoDetect.getCaps",
                                       "ThermographyManager.getCaps", "RadiometryManager.getCaps",
                                       "POS.getCaps", "userManager.getCaps", "encode.getConfigCaps"};

// What the device answers for a capability nobody set: a four-output power
// sequencer, a ceiling fisheye lens, a wall that composes 1, 4 and 9 windows,
// a 22 x 18 motion grid, one thermal channel with its ranges and presets, and
// a camera of three streams.
struct DefaultCaps {
    const char* method;
    const char* params;
};
// Each text is sent as the whole "params" value, so it must be valid JSON including its outer
// wrapper. Every entry but RadiometryManager.getCaps nests its content under "caps"; that one has
// its groups at the top level.
constexpr DefaultCaps kDefaultCaps[] = {
    {"SequencePower.getCaps", R"({"caps":{"channelNum":4}})"},
    {"devVideoInput.getCapsEx",
     R"({"caps":{"VideoInFishEye":{"MountMode":["CeilMode","WallMode"],"CalibrateMode":["Original","Panorama"],)"
     R"("EPtzCmd":["ZoomIn","ZoomOut","TapView"],"Type":"Chip"}}})"},
    {"monitorWallManager.getCompositeCaps", R"({"caps":{"Modes":["Split1","Split4","Split9"],"MaxFreeWindow":16}})"},
    {"devVideoDetect.getCaps",
     R"({"caps":{"SupportBlind":1,"SupportLoss":1,"SupportMotion":1,"MotionResult":0,"MotionColumns":22,)"
     R"("MotionRows":18,"MotionDetectWindow":4,"BlindColumns":22,"BlindRows":18,"BlindDetectWindow":1,)"
     R"("DetectVersion":["V3.0"],"BlindDetectVersion":["FullScreenDetect"],"MotionLinkPtzPreset":1}})"},
    {"ThermographyManager.getCaps",
     R"({"caps":{"Brightness":{"Max":100,"Min":0,"Step":1,"Default":50},"Sharpness":{"Max":100,"Min":0},)"
     R"("EZoom":{"Max":16,"Min":1},"ThermographyGamma":{"Max":100,"Min":0},"SmartOptimizer":{"Max":100,"Min":0},)"
     R"("PresetModes":["Default","Indoor","Outdoor"],"PresetColorization":["White Hot","Ironbow2"],)"
     R"("PresetROIModes":["Full Screen","Custom"]}})"},
    {"RadiometryManager.getCaps",
     R"({"TotalNum":{"MaxNum":24,"MaxAreas":12,"Spots":8,"Lines":4},"TemperPresets":{"MaxPresets":8},)"
     R"("MeterInfo":{"Type":["Spot","Line","Area"],"ObjectEmissivity":{"Max":1,"Min":0.01,"Step":0.01},)"
     R"("ObjectDistanceMeter":{"Max":1000,"Min":0},"ReflectedTemperature":{"Max":500,"Min":-40},)"
     R"("RelativeHumidity":{"Max":100,"Min":0},"AtmosphericTemperature":{"Max":60,"Min":-40}},)"
     R"("Statistics":{"MinPeriod":30},"Isotherm":{"MaxTemp":150.5,"MinTemp":-20}})"},
    {"POS.getCaps", R"({"caps":{"ConnectType":["Net","RS232"],"Protocol":["POS"],"MaxNum":4}})"},
    {"userManager.getCaps", R"({"caps":{"AccountLimitation":true,"IndividualAccessFilter":true,"MaxPageSize":20}})"},
    {"encode.getConfigCaps",
     R"({"caps":{"MainFormat":[{"Audio":{"CompressionTypes":["G.711A","AAC"]},"Video":{)"
     R"("CompressionTypes":["H.264","H.265"],"ResolutionTypes":["1080P","720P","D1"],"FPSMax":25,)"
     R"("BitRateOptions":[256,8192],"H264Profile":["Main","High"]}}],)"
     R"("ExtraFormat":[{"Video":{"CompressionTypes":["H.264"],"ResolutionTypes":["D1","CIF"],"FPSMax":15}}],)"
     R"("SnapFormat":[{"Video":{"CompressionTypes":["MJPG"],"ResolutionTypes":["1080P"]}}]}})"},
};

const char* defaultCaps(const std::string& method)
{
    for (const DefaultCaps& d : kDefaultCaps)
        if (method == d.method) return d.params;
    // A method without an entry gets JSON null as its params, not an error.
    return "null";
}

bool parse(const std::string& text, Value& out)
{
    NetSDK::Json::Reader reader;
    return reader.parse(text, out, false);
}

std::string write(const Value& v)
{
    NetSDK::Json::FastWriter w;
    // FastWriter otherwise ends its text with a newline, which would end up inside the answer.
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
    // The part before the first dot names the object: "POS.factory.instance" gives "POS", and the
    // comparisons below rebuild the full name from it. Without a dot the whole name is taken.
    const std::string object = m.substr(0, m.find('.'));
    if (m == "system.listMethod" || m == object + ".listMethod") {
        Value params;
        Value& list = params["method"];
        // Made an array up front so that a list without matches is written as [] and not as null.
        list = Value(NetSDK::Json::arrayValue);
        // The dot in the prefix keeps similar names apart: "POS." takes in "POS.getCaps" but not
        // "POSX.getCaps". Both kinds of list stay empty until setMethods() is called.
        for (const std::string& method : m_methods)
            if (m == "system.listMethod" || startsWith(method, object + ".")) list.append(method);
        return DemoDevice::jsonResult(request, write(params));
    }
    if (m == object + ".factory.instance") {
        // A refusal comes before the counter moves, so it uses up no id and leaves nothing live.
        if (m_refused.count(object) != 0) return DemoDevice::jsonResult(request, "null", false);
        // Raised before use, so the first id is 0x2001. Destroyed ids are not handed out again, so
        // an old id cannot reach a newer object.
        const uint32_t id = ++m_nextObject;
        m_live.insert(id);
        Value answer;
        answer["id"] = static_cast<NetSDK::Json::Int64>(request.id);
        // The object id is itself the "result" value, so this reply is built field by field.
        answer["result"] = id;
        answer["session"] = request.session;
        return write(answer);
    }
    if (m == object + ".destroy") {
        Value root;
        parse(request.text, root);
        // An id that is not live erases nothing, yet the destroy is still recorded and answered.
        // liveObjects() therefore goes down only for ids a factory gave out, while destroyed()
        // lists each request by method name.
        m_live.erase(root["object"].asUInt());
        m_destroyed.push_back(m);
        return DemoDevice::jsonResult(request);
    }
    auto it = m_caps.find(m);
    return DemoDevice::jsonResult(request, it == m_caps.end() ? std::string(defaultCaps(m)) : it->second);
}

void installCaps(DemoDevice& device, DemoCaps* caps)
{
    // One handler serves all names because answerJson() reads the method from the request.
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

// The demo device's alarm-host bells (see DemoAlarmHost.h).
#include "tools/demo-device/DemoAlarmHost.h"

#include "tools/demo-device/DemoCrypto.h"

namespace talvo::demo {

namespace {
constexpr uint32_t kAlarmHostUnknownObject = 0x10000002;
constexpr uint32_t kAlarmHostNoSuchBell = 0x10000005;
// Shared by the two methods that check "pwd", arming and setting a bypass.
constexpr uint32_t kAlarmHostWrongPassword = 0x10010003;

// Writes a JSON array by hand, with a comma before each number but the first: 1 and 3 give [1,3],
// an empty list gives [].
std::string hostNumbers(const std::vector<int>& numbers)
{
    std::string out = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) out += (i ? "," : "") + std::to_string(numbers[i]);
    return out + "]";
}
}  // namespace

// A count of zero or less leaves no bells, so every bell request is then refused. The handlers
// registered below capture this, so the host must stay at its address and outlive the last request
// the domain passes on.
DemoAlarmHost::DemoAlarmHost(DemoDomain& domain, int bells)
    : m_domain(domain), m_bells(static_cast<std::size_t>(bells > 0 ? bells : 0), false)
{
    // The name is captured by value because the list from methods() is gone after the loop. A name
    // added to that list needs its own branch in answer, or it ends up in the bell code there.
    for (const std::string& method : methods())
        domain.serve(method, [this, method](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                            const NetSDK::Json::Value& root) { return answer(method, request, root); });
}

// Tries the methods in a fixed order: queries that need no object, then the object check, then the
// methods on an object, with the two bell methods as what remains. The lock is held throughout,
// also during calls into the domain. The mutex is not recursive, so nothing reached from here may
// call the host's public methods.
std::string DemoAlarmHost::answer(const std::string& m, const JsonRequest& request, const NetSDK::Json::Value& root)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The queries without an object: 8 local and 2 remote inputs, 4 local outputs.
    if (m == "alarm.getAllInSlots")
        return DemoDevice::jsonResult(request, "{\"inputs\":{\"Local\":8,\"Remote\":2}}");
    if (m == "alarm.getAllOutSlots")
        return DemoDevice::jsonResult(request, "{\"outputs\":{\"Local\":4,\"Remote\":0}}");
    if (m == "alarm.getInState")
        return DemoDevice::jsonResult(request, "{\"state\":" + std::to_string(m_inState) + "}");
    if (m == "alarm.getAlarmInChannels")
        return DemoDevice::jsonResult(request, "{\"channels\":" + m_inChannels + "}");
    // Empty creation parameters stand for an object the domain does not know. Everything below may
    // rely on a known object; a new query without one belongs above this line.
    if (m_domain.instanceParams(root["object"].asUInt()).empty())
        return DemoDevice::jsonError(request, kAlarmHostUnknownObject, "No such object");
    if (m == "speak.startPlay") {
        m_speak.push_back("play " + root["params"]["path"].asString());
        return DemoDevice::jsonResult(request, "{\"Status\":" + m_speakStatus + "}");
    }
    if (m == "speak.stopPlay" || m == "speak.stopPlayEx") {
        // Cuts off "speak.", six characters, so the log reads "stopPlay" or "stopPlayEx".
        m_speak.push_back(m.substr(6));
        return DemoDevice::jsonResult(request, "null");
    }
    if (m == "commPort.getDeviceCount")
        return DemoDevice::jsonResult(
            request, root["params"]["type"].asString() == "AlarmKeyboard" ? m_keyboardParams : "{\"count\":0}");
    if (m == "alarm.getExAlarmChannels") return DemoDevice::jsonResult(request, m_exChannelsParams);
    if (m == "alarm.getActivateDefenceArea") return DemoDevice::jsonResult(request, m_defenceAreasParams);
    if (m == "alarm.getBypassMode") {
        // The text "null" is the marker for no fixture. Any other text replaces the whole answer,
        // whatever inputs were asked for.
        if (m_bypassModes != "null") return DemoDevice::jsonResult(request, "{\"modes\":" + m_bypassModes + "}");
        const NetSDK::Json::Value& local = root["params"]["channels"]["Local"];
        std::string modes = "[";
        // A "Local" that is missing or not an array gives no rounds and the answer []. Otherwise
        // the words follow the order asked: with only input 2 set to "Bypass", asking for 2 and 0
        // gives ["Bypass","Normal"].
        for (unsigned i = 0; local.isArray() && i < local.size(); ++i) {
            auto it = m_bypass.find(local[i].asInt());
            // The std::string is needed because adding two character pointers would not compile.
            modes += std::string(i ? "," : "") + "\"" + (it == m_bypass.end() ? "Normal" : it->second) + "\"";
        }
        return DemoDevice::jsonResult(request, "{\"modes\":{\"Local\":" + modes + "]}}");
    }
    if (m == "alarm.getChannelsState")
        return DemoDevice::jsonResult(request, "{\"states\":" + m_channelStates + "}");
    const NetSDK::Json::Value& params = root["params"];
    // Worked out for each method that gets this far, but only arming and bypass look at it. It
    // uses the password of the moment, so setPassword takes effect with the next request.
    const bool passwordOk = params["pwd"].asString() == democrypto::Md5Hex(democrypto::PasswordDigest8(m_password), true);
    if (m == "alarm.setArmMode") {
        if (!passwordOk) return DemoDevice::jsonError(request, kAlarmHostWrongPassword, "Password error");
        const std::string mode = params["mode"].asString();
        // Disarming is never blocked. A blocked arming gets a result, not an error, and leaves the
        // mode and profile as they were: sources 1 and 3 without links give "AlarmSource":[1,3]
        // and "AlarmLink":[].
        if (mode != "Disarming" && (!m_sources.empty() || !m_links.empty()))
            return DemoDevice::jsonResult(request, "{\"detail\":{\"AlarmSource\":" + hostNumbers(m_sources) +
                                                       ",\"AlarmLink\":" + hostNumbers(m_links) + "}}");
        m_mode = mode;
        m_profile = params["profile"].asString();
        return DemoDevice::jsonResult(request, "null");
    }
    if (m == "alarm.setBypassMode") {
        if (!passwordOk) return DemoDevice::jsonError(request, kAlarmHostWrongPassword, "Password error");
        const NetSDK::Json::Value& local = params["channels"]["Local"];
        // Only the inputs named change; the others keep their word. The word is stored as sent,
        // and alarm.getBypassMode repeats it.
        for (unsigned i = 0; local.isArray() && i < local.size(); ++i)
            m_bypass[local[i].asInt()] = params["mode"].asString();
        return DemoDevice::jsonResult(request, "null");
    }
    if (m == "alarmSubSystem.setActive") {
        // The sub-system is known from the parameters its object was made with; the request itself
        // brings only "active".
        const NetSDK::Json::Value made = DemoDomain::parse(m_domain.instanceParams(root["object"].asUInt()));
        m_subSystems[made["channel"].asInt()] = params["active"].asBool();
        return DemoDevice::jsonResult(request, "null");
    }
    const NetSDK::Json::Value& channel = params["channel"];
    // The type is tested first, so asInt runs on integers only. With the default 4 bells, 0 to 3
    // pass and 4 is refused.
    if (!channel.isInt() || channel.asInt() < 0 || static_cast<std::size_t>(channel.asInt()) >= m_bells.size())
        return DemoDevice::jsonError(request, kAlarmHostNoSuchBell, "No such bell");
    // Only the start and stop methods are left here, so anything but a start silences the bell.
    m_bells[static_cast<std::size_t>(channel.asInt())] = m == "alarm.startAlarmBell";
    return DemoDevice::jsonResult(request, "null");
}

// A channel outside the bells reads as silent; the bounds are tested first because indexing the
// vector does not check them.
bool DemoAlarmHost::bellRinging(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return channel >= 0 && static_cast<std::size_t>(channel) < m_bells.size() && m_bells[static_cast<std::size_t>(channel)];
}

void DemoAlarmHost::setPassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_password = password;
}

// Both lists change under one lock, so an arming request sees a matching pair. Two empty lists
// lift the block.
void DemoAlarmHost::setBlocking(const std::vector<int>& sources, const std::vector<int>& links)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sources = sources;
    m_links = links;
}

std::string DemoAlarmHost::armMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

// Locks separately from armMode, so a pair read while requests still arrive can come from two
// different armings.
std::string DemoAlarmHost::armProfile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_profile;
}

// Uses find so that asking does not add an entry. An input never set gives "" here, although
// alarm.getBypassMode reports it as "Normal".
std::string DemoAlarmHost::bypass(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_bypass.find(channel);
    return it == m_bypass.end() ? "" : it->second;
}

bool DemoAlarmHost::subSystemActive(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_subSystems.find(channel);
    return it != m_subSystems.end() && it->second;
}

// The text goes into the answer unparsed, as with the other JSON setters, so it must be valid
// JSON. This one is only the array; answer wraps it in "channels".
void DemoAlarmHost::setInChannels(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inChannels = json;
}

void DemoAlarmHost::setInState(uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inState = state;
}

void DemoAlarmHost::setChannelStates(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channelStates = json;
}

void DemoAlarmHost::setKeyboardParams(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyboardParams = json;
}

// Sent as the complete "params", so the text must bring its own outer braces.
void DemoAlarmHost::setExChannelsParams(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exChannelsParams = json;
}

// Passing "null" returns to the modes worked out from the stored bypass words.
void DemoAlarmHost::setBypassModes(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bypassModes = json;
}

void DemoAlarmHost::setDefenceAreasParams(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defenceAreasParams = json;
}

// Must be a JSON value, so a plain word needs its quotes inside the string, as in "\"OK\"".
void DemoAlarmHost::setSpeakStatus(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_speakStatus = json;
}

// Returns a copy, so the caller can read it while requests add more. The log only grows over the
// host's life.
std::vector<std::string> DemoAlarmHost::speakLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_speak;
}

}  // namespace talvo::demo

/*
 * Plays a door station on top of a DemoDomain. The constructor registers handlers that read and
 * change the call states, the logs of door openings and divert answers, and the subscriber list;
 * tests reach the same data through the public methods, all under one mutex. The handlers capture
 * this object, so it must live as long as the domain may call them.
 */
#include "tools/demo-device/DemoVideoTalk.h"

#include <algorithm>

namespace talvo::demo {

namespace {
using NetSDK::Json::Value;
}  // namespace

// Includes the instance and destroy methods, for which the constructor registers no handler.
std::vector<std::string> DemoVideoTalk::methods()
{
    return {"VideoTalkPhone.factory.instance", "VideoTalkPhone.destroy",         "VideoTalkPhone.getCallState",
            "VideoTalkPhone.disconnect",       "VideoTalkPhone.divertAck",       "VideoTalkPhone.attachCallState",
            "VideoTalkPhone.detachCallState",  "accessControl.factory.instance", "accessControl.destroy",
            "accessControl.openDoor",          "magicBox.factory.instance",      "magicBox.destroy",
            "magicBox.getDeviceClass"};
}

DemoVideoTalk::DemoVideoTalk(DemoDomain& domain) : m_domain(domain)
{
    using Conn = DemoDevice::ConnId;
    m_domain.serve("VideoTalkPhone.getCallState", [this](DemoDevice&, Conn, const JsonRequest& r, const Value& root) {
        // Starts as an object so that an unknown call is answered with empty params, not null.
        Value params(NetSDK::Json::objectValue);
        const std::string state = callState(root["params"]["callID"].asString());
        if (!state.empty()) params["callState"] = state;
        return DemoDevice::jsonResult(r, DemoDomain::write(params));
    });
    m_domain.serve("VideoTalkPhone.disconnect", [this](DemoDevice&, Conn, const JsonRequest& r, const Value& root) {
        const std::string call = root["params"]["callID"].asString();
        // Both calls lock m_mutex themselves, so this handler must not hold it: the mutex is not
        // recursive and would deadlock. Storing first means that a client which asks again on the
        // notification already reads "Idle".
        setCallState(call, "Idle");
        pushCallState(call, "Idle");
        return DemoDevice::jsonResult(r);
    });
    m_domain.serve("VideoTalkPhone.divertAck", [this](DemoDevice&, Conn, const JsonRequest& r, const Value& root) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Value& id = root["params"]["CallID"];
        // Keeps a null or absent id apart from an empty string in the log.
        m_diverts.push_back({id.isNull() ? "null" : id.asString(), root["params"]["Ack"].asString()});
        return DemoDevice::jsonResult(r);
    });
    m_domain.serve("VideoTalkPhone.attachCallState",
                   [this](DemoDevice& d, Conn conn, const JsonRequest& r, const Value& root) {
                       std::lock_guard<std::mutex> lock(m_mutex);
                       // The command and packet id of the attach request are kept because later
                       // notifications are sent under them. Attaching twice adds two entries, and
                       // each gets its own notification.
                       m_subscribers.push_back({&d, conn, r.command, r.packetId, root["object"].asUInt()});
                       return DemoDevice::jsonResult(r);
                   });
    m_domain.serve("VideoTalkPhone.detachCallState", [this](DemoDevice&, Conn, const JsonRequest& r, const Value& root) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint32_t object = root["object"].asUInt();
        // Removes each entry with this object number, whichever connection added it.
        m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                           [object](const Subscriber& s) { return s.object == object; }),
                            m_subscribers.end());
        return DemoDevice::jsonResult(r);
    });
    m_domain.serve("accessControl.openDoor", [this](DemoDevice&, Conn, const JsonRequest& r, const Value& root) {
        Opening o;
        o.object = root["object"].asUInt();
        o.target = root["target"].asString();
        if (o.object != 0) {
            // The request names only the object; the channel comes from the parameters the domain
            // holds for it. An object with Channel 2 is logged as channel 2, while object 0 or a
            // Channel that is no integer leaves -1. The lookup comes before the lock, so the
            // domain is not called with m_mutex held.
            const Value kept = DemoDomain::parse(m_domain.instanceParams(o.object));
            if (kept["Channel"].isIntegral()) o.channel = kept["Channel"].asInt();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_openings.push_back(o);
        return DemoDevice::jsonResult(r);
    });
    m_domain.serve("magicBox.getDeviceClass", [this](DemoDevice&, Conn, const JsonRequest& r, const Value&) {
        Value params;
        std::lock_guard<std::mutex> lock(m_mutex);
        params["type"] = m_class;
        return DemoDevice::jsonResult(r, DemoDomain::write(params));
    });
}

// Only records the state; subscribers hear of it through pushCallState, which in turn stores
// nothing.
void DemoVideoTalk::setCallState(const std::string& callId, const std::string& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls[callId] = state;
}

std::string DemoVideoTalk::callState(const std::string& callId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_calls.find(callId);
    return it == m_calls.end() ? std::string() : it->second;
}

void DemoVideoTalk::setDeviceClass(const std::string& deviceClass)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_class = deviceClass;
}

std::vector<DemoVideoTalk::Opening> DemoVideoTalk::openings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openings;
}

std::vector<DemoVideoTalk::Divert> DemoVideoTalk::diverts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_diverts;
}

// Counts attachments, not connections: a client attached twice counts as two.
int DemoVideoTalk::subscribers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_subscribers.size());
}

// Copies the subscriber list under the lock and sends without it, so a slow send doesn't hold up
// the handlers. A subscriber that detaches in between may still get this notification.
int DemoVideoTalk::pushCallState(const std::string& callId, const std::string& state, const std::string& number,
                                 const std::string& method)
{
    std::vector<Subscriber> to;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        to = m_subscribers;
    }
    Value v;
    v["method"] = method;
    // A reference into v, which creates "params" and "state" on the way, so filling s fills the
    // message.
    Value& s = v["params"]["state"];
    s["CallID"] = callId;
    s["State"] = state;
    if (!number.empty()) s["Number"] = number;
    const std::string text = DemoDomain::write(v);
    int sent = 0;
    // A failed send is not counted, but its subscriber stays listed until it detaches, so the
    // result can be lower than subscribers().
    for (const Subscriber& sub : to)
        if (sub.device->sendJsonAnswer(sub.conn, sub.command, sub.packetId, text)) ++sent;
    return sent;
}

}  // namespace talvo::demo

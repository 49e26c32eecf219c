// The demo device as a door station: the "VideoTalkPhone" object with call
// states per call id ("getCallState"), the hang-up ("disconnect": the call
// goes "Idle" and every subscriber gets a "client.notifyCallState"), the
// divert answer ("divertAck"), the call-state subscription
// ("attachCallState" / "detachCallState"), the door ("accessControl.openDoor",
// with a log of channel, target and object) and the device class
// ("magicBox.getDeviceClass"). Objects, method lists, scripted failures and
// the request log are the DemoDomain's. Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoVideoTalk::objects());
//     talvo::demo::DemoVideoTalk phone(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoVideoTalk {
public:
    struct Opening {
        int channel = -1;  // -1: opened without an object
        std::string target;
        uint32_t object = 0;
    };
    struct Divert {
        std::string callId;  // "null" when the call id was null
        std::string ack;
    };

    explicit DemoVideoTalk(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"VideoTalkPhone", "accessControl", "magicBox"}; }
    static std::vector<std::string> methods();

    // The state text the device reports for a call ("" leaves "callState" out).
    void setCallState(const std::string& callId, const std::string& state);
    std::string callState(const std::string& callId) const;
    // The class text "magicBox.getDeviceClass" answers ("VTO" at first).
    void setDeviceClass(const std::string& deviceClass);

    std::vector<Opening> openings() const;
    std::vector<Divert> diverts() const;
    int subscribers() const;
    // Sends a call-state notification to every subscriber (under `method`);
    // the number sent.
    int pushCallState(const std::string& callId, const std::string& state, const std::string& number = "",
                      const std::string& method = "client.notifyCallState");

private:
    struct Subscriber {
        DemoDevice* device;
        DemoDevice::ConnId conn;
        uint8_t command;
        uint32_t packetId;
        uint32_t object;
    };
    DemoDomain& m_domain;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_calls;
    std::string m_class = "VTO";
    std::vector<Opening> m_openings;
    std::vector<Divert> m_diverts;
    std::vector<Subscriber> m_subscribers;
};

}  // namespace talvo::demo

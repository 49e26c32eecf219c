// The demo device's alarm-host readers: on a configuration "alarm" object its
// input list ("alarm.getAlarmInChannels", served by DemoAlarmHost); on an
// "AnalogAlarm" object the analog channels
// ("AnalogAlarm.getAnalogAlarmInChannels"), the sensor types
// ("AnalogAlarm.getSensorList") and one sensor's reading ("AnalogAlarm.getInfo"
// for "params"."index"[0], a fixture per channel); on an "alarmSubSystem"
// object made for a "channel" its active state
// ("alarmSubSystem.getActiveStatus"); without an object (4294967295) the
// collection channel count ("devComm.factory.getCollect"); on a
// "configManager" object the defaults restored ("configManager.restore",
// the names kept) and the events acknowledged ("eventManager.receipt", the
// ids kept). Each answer is a fixture the test may replace. Installed by
// tests with a DemoDomain of objects():
//     talvo::demo::DemoDomain domain(talvo::demo::DemoAlarmReaders::objects());
//     talvo::demo::DemoAlarmReaders readers(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoAlarmReaders {
public:
    explicit DemoAlarmReaders(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"alarm", "AnalogAlarm", "alarmSubSystem", "configManager"}; }
    static std::vector<std::string> methods()
    {
        return {"alarm.getAlarmInChannels",  "AnalogAlarm.getAnalogAlarmInChannels", "AnalogAlarm.getSensorList",
                "AnalogAlarm.getInfo",       "alarmSubSystem.getActiveStatus",       "devComm.factory.getCollect",
                "configManager.restore",     "eventManager.receipt"};
    }

    // The "params" (JSON) a method answers; an unset method answers its
    // default ("channels" [], "sensorList" [], "info" {}, "channels" 0).
    void setParams(const std::string& method, const std::string& json);
    // A sub-system's active state (false at first).
    void setSubSystemActive(int channel, bool active);
    // The names of every restore (joined by ","), in order, and the
    // acknowledged event ids.
    std::vector<std::string> restored() const;
    std::vector<int> acknowledged() const;

private:
    std::string answer(const std::string& method, const JsonRequest& request, const NetSDK::Json::Value& root);

    DemoDomain& m_domain;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_params;
    std::map<int, bool> m_active;
    std::vector<std::string> m_restored;
    std::vector<int> m_acks;
};

}  // namespace talvo::demo

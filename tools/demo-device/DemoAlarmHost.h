// The demo device as an alarm host: its bells ("alarm.startAlarmBell",
// "alarm.stopAlarmBell" on an "alarm" object, "params"."channel"; a channel
// past the host's bells is refused), arming ("alarm.setArmMode": the "pwd"
// must be the digest of the host's password, else error 0x10010003; while
// alarm sources are open, arming is refused with a "detail" naming them),
// bypass per input ("alarm.setBypassMode", the same password check) and
// sub-systems ("alarmSubSystem.setActive" on an object made for a
// "channel"); without an object its slot counts ("alarm.getAllInSlots",
// "alarm.getAllOutSlots"), the input-state word ("alarm.getInState") and the
// input list ("alarm.getAlarmInChannels", a fixture); on the alarm object
// the channel states ("alarm.getChannelsState", a fixture); on a "commPort"
// object the keyboard count ("commPort.getDeviceCount", a fixture); on the
// alarm object the extension channels ("alarm.getExAlarmChannels", a
// fixture), the bypass modes ("alarm.getBypassMode") and the activated
// defence areas ("alarm.getActivateDefenceArea", a fixture); its loudspeaker
// ("speak": "startPlay" answers a scripted "Status", "stopPlay",
// "stopPlayEx"). Objects, method lists, scripts and the
// request log are the DemoDomain's. Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoAlarmHost::objects());
//     talvo::demo::DemoAlarmHost host(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoAlarmHost {
public:
    explicit DemoAlarmHost(DemoDomain& domain, int bells = 4);
    static std::vector<std::string> objects() { return {"alarm", "alarmSubSystem", "speak", "commPort"}; }
    static std::vector<std::string> methods()
    {
        return {"alarm.startAlarmBell", "alarm.stopAlarmBell", "alarm.setArmMode", "alarm.setBypassMode",
                "alarmSubSystem.setActive", "alarm.getAllInSlots", "alarm.getAllOutSlots", "alarm.getInState",
                "alarm.getAlarmInChannels", "alarm.getChannelsState", "speak.startPlay", "speak.stopPlay",
                "speak.stopPlayEx", "commPort.getDeviceCount", "alarm.getExAlarmChannels",
                "alarm.getBypassMode", "alarm.getActivateDefenceArea"};
    }

    bool bellRinging(int channel) const;
    // The password the host checks ("admin" at first).
    void setPassword(const std::string& password);
    // The alarm sources and links that refuse arming (none at first).
    void setBlocking(const std::vector<int>& sources, const std::vector<int>& links);
    // The last "mode" and "profile" accepted ("" none).
    std::string armMode() const;
    std::string armProfile() const;
    // The bypass word last set for a local input ("" none).
    std::string bypass(int channel) const;
    // The sub-system's "active" last set (false for none).
    bool subSystemActive(int channel) const;
    // The "channels" array (JSON) of the input list, and the state word.
    void setInChannels(const std::string& json);
    void setInState(uint32_t state);
    // The "states" object (JSON) of "alarm.getChannelsState".
    void setChannelStates(const std::string& json);
    // The "params" (JSON) "commPort.getDeviceCount" answers for "type"
    // "AlarmKeyboard" ({"count":2} at first; other types get {"count":0}).
    void setKeyboardParams(const std::string& json);
    // The "params" (JSON) of "alarm.getExAlarmChannels".
    void setExChannelsParams(const std::string& json);
    // The "modes" (JSON) "alarm.getBypassMode" answers; null: the modes set
    // for the asked local inputs ("Normal" for those never set).
    void setBypassModes(const std::string& json);
    // The "params" (JSON) of "alarm.getActivateDefenceArea".
    void setDefenceAreasParams(const std::string& json);
    // The "Status" (JSON) of "speak.startPlay" ("OK" at first); the files
    // played and the stops, in order.
    void setSpeakStatus(const std::string& json);
    std::vector<std::string> speakLog() const;

private:
    std::string answer(const std::string& method, const JsonRequest& request, const NetSDK::Json::Value& root);

    DemoDomain& m_domain;
    mutable std::mutex m_mutex;
    std::vector<bool> m_bells;
    std::string m_password = "admin";
    std::vector<int> m_sources, m_links;
    std::string m_mode, m_profile;
    std::map<int, std::string> m_bypass;
    std::map<int, bool> m_subSystems;
    std::string m_inChannels = "[]";
    uint32_t m_inState = 0;
    std::string m_channelStates = "{}";
    std::string m_keyboardParams = "{\"count\":2}";
    std::string m_exChannelsParams = "{\"in\":[],\"out\":[]}";
    std::string m_bypassModes = "null";
    std::string m_defenceAreasParams = "{}";
    std::string m_speakStatus = "\"OK\"";
    std::vector<std::string> m_speak;
};

}  // namespace talvo::demo

// The demo device as a door station that rings phones: a stand-in for the
// push service. `ring` writes, for every stored "MobilePushNotificationCfg"
// entry with a non-empty "Subscribes", the payload the phone would receive
// as a JSON file into the push folder (alarmInfo "DevID" of the entry,
// "channel", "type" "CallNoAnswered", "EventDetail"."CallID"; aps "alert"
// ending in the time line, "sound" "b.caf"), and marks the call "Calling"
// in the door station's call table when one is given. Used by tests:
//     talvo::demo::ConfigManager manager;
//     talvo::demo::DemoPush push(folder, manager, &phone);
//     push.ring("77");
#pragma once

#include <string>
#include <vector>

namespace talvo::demo {

class ConfigManager;
class DemoVideoTalk;

class DemoPush {
public:
    DemoPush(std::string folder, const ConfigManager& config, DemoVideoTalk* calls = nullptr);
    // The files written (paths), one per subscribed entry; the time line is
    // the given local time text ("yyyy-MM-dd HH:mm:ss", now when empty).
    std::vector<std::string> ring(const std::string& callID, int channel = 0, const std::string& time = {});

private:
    std::string m_folder;
    const ConfigManager& m_config;
    DemoVideoTalk* m_calls;
    int m_written = 0;
};

}  // namespace talvo::demo

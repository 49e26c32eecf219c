// A device that serves the remote configuration pages: the configurations
// "Encode", "Record" (8 channels), "ChannelTitle", "MotionDetect" (the
// windows form or the older form), "BlindDetect", "Alarm" (per input),
// "FlashLight" and the text configuration "DspEncodeCap"; the capability
// methods "alarm.getAlarmCaps" and "encode.getConfigCaps" (answered for the
// configuration sent); the system attributes with their video-standard
// byte; the DSP state (or none, which sends a client to "DspEncodeCap");
// alarm ports; the users with their rights and the password change, after
// which logins need the new password. Faults by configuration name: a
// "result" false, a late answer, a refused write; the restart flag.
// Installed by tests on a device before start():
//     talvo::demo::RemoteConfigDevice rc;
//     talvo::demo::installRemoteConfig(dev, &rc);
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoCaps.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoStateServices.h"

namespace talvo::demo {

class RemoteConfigDevice {
public:
    ConfigManager manager;
    DemoCaps caps;
    ConfigServices config;
    StateServices states;
    // The account whose password the device changes (the login's user).
    std::string account = "admin";

    // The stored tables as seeded (JSON text by name).
    static std::map<std::string, std::string> seedTables();

    // "MotionDetect" kept as a list of windows (true) or in the older form.
    void setMotionWindows(bool windows);
    // The DSP state answers with its masks (true) or with zero masks (false).
    void setDspState(bool present);
    // The channel-name query (0xA8) is answered (true) or ignored.
    void setNameQueryAnswered(bool answered);
    bool nameQueryAnswered() const;
    // The video-standard byte of the system attributes (0 PAL).
    void setVideoStandard(uint8_t standard);

    struct Fault {
        bool resultFalse = false;  // get and set answer "result": false
        int lateMs = 0;            // answers of the name come this late
        bool refuseSet = false;    // writes of the name are refused
    };
    void setFault(const std::string& name, const Fault& fault);
    // The restart flag of every configuration write.
    void setRestartFlag(bool restart);

    // Names of the configuration writes received, in order.
    std::vector<std::string> writes() const;
    // The "params" text of every "encode.getConfigCaps" request.
    std::vector<std::string> encodeCapsRequests() const;
    // Called on the device's thread with each configuration method and name.
    void setObserver(std::function<void(const std::string& method, const std::string& name)> observer);
    // The password changes the device accepted.
    int passwordChanges() const;
    // The answer of "alarm.getAlarmCaps" ("Flash" and "AlarmPir"), sent
    // `lateMs` late when above 0.
    void setAlarmCaps(bool flash, bool pir, int lateMs = 0);
    std::string answerAlarmCaps(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request);

    // Used by the device's handlers.
    std::string answerConfig(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request);
    std::string answerEncodeCaps(const JsonRequest& request);
    bool changePassword(DemoDevice& device, const Packet& packet);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Fault> m_faults;
    std::vector<std::string> m_writes;
    std::vector<std::string> m_capsRequests;
    std::function<void(const std::string&, const std::string&)> m_observer;
    int m_passwordChanges = 0;
    bool m_namesAnswered = true;
    bool m_capsFlash = false;
    bool m_capsPir = true;
    int m_capsLateMs = 0;
};

// Seeds the tables and installs the services on `device`; `rc` must outlive
// the device's use of it.
void installRemoteConfig(DemoDevice& device, RemoteConfigDevice* rc);

}  // namespace talvo::demo

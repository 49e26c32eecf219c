// The demo device as a matrix, decoder and monitor-wall device: the cameras
// of its logic-device manager ("LogicDeviceManager.getCameraAll", a fixture
// of cameras with their "DeviceInfo" and "VideoInputs") and its channel
// counts, the product definition ("magicBox.getProductDefinition": the whole
// definition for the empty name, the picture-in-picture channels for
// "PicInPicCom"), the "MonitorWall" configuration read from a ConfigManager's
// tables, one wall's screen information ("monitorWall.setTvInfo" /
// "getTvInfo", kept per wall number) and its tour end, the face board's power
// state, power sequencers (open, close, open all, close all, kept per device
// id and channel), projectors (rise, fall, stop) and the matrix's switch
// schemes (save by name; restoring an unknown name is refused). Objects,
// method lists, scripts and the request log are the DemoDomain's. Installed
// by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoMatrix::objects());
//     talvo::demo::ConfigManager config;
//     talvo::demo::DemoMatrix matrix(domain, &config);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoMatrix {
public:
    // `config` (may be null: no "configManager.getConfig") keeps the
    // "MonitorWall" table; both must outlive the device's use.
    DemoMatrix(DemoDomain& domain, ConfigManager* config);
    static std::vector<std::string> objects()
    {
        return {"LogicDeviceManager", "magicBox", "monitorWall", "faceBoard", "SequencePower", "projector",
                "matrix", "configManager"};
    }
    static std::vector<std::string> methods();

    // The "camera" array (JSON text) of the camera list.
    void setCameras(const std::string& json);
    // The "definition" of the whole product definition and of "PicInPicCom".
    void setDefinition(const std::string& json);
    void setPicInPic(const std::string& json);
    // The "channelCountInfo" of the video inputs and outputs.
    void setChannelCounts(const std::string& inputs, const std::string& outputs);
    // The face board's "state".
    void setPowerState(const std::string& json);

    // What the device keeps from the commands.
    std::string tvInfo(int wall) const;  // the "info" JSON last set for the wall, "" none
    bool sequencerOn(const std::string& deviceId, int channel) const;
    std::vector<std::string> projectorMoves(const std::string& deviceId) const;
    std::vector<std::string> savedSwitches() const;

    // A camera fixture: `count` cameras named "cam<i>", every one a remote
    // device of `inputs` video inputs.
    static std::string cameraFixture(int count, int inputs);

private:
    std::string answer(const std::string& method, const JsonRequest& request, const NetSDK::Json::Value& root);

    DemoDomain& m_domain;
    ConfigManager* m_config;
    mutable std::mutex m_mutex;
    std::string m_cameras = "[]";
    std::string m_definition = "{}";
    std::string m_picInPic = "[]";
    std::string m_inputs = "{}";
    std::string m_outputs = "{}";
    std::string m_power = "{}";
    std::map<int, std::string> m_tvInfo;
    std::set<std::pair<std::string, int>> m_sequencer;
    std::map<std::string, std::vector<std::string>> m_projector;
    std::vector<std::string> m_switches;
};

}  // namespace talvo::demo

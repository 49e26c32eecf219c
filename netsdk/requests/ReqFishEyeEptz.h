// The electronic PTZ of a fisheye channel ("devVideoInput.setFishEyeEPtz"):
// the window, the command word and its four arguments.
#pragma once

#include <cstdint>

#include "netsdk/requests/IREQ.h"

// PTZ command 78 of CLIENT_DHPTZControlEx2: the command for one dewarp window.
struct tagPTZ_CONTROL_SET_FISHEYE_EPTZ {
    uint32_t dwSize;
    uint32_t dwWindowID;
    uint32_t dwCommand;  // 1 "ZoomIn" ... 11 "ShowRegion"; 0 no command
    uint32_t dwParam1;
    uint32_t dwParam2;
    uint32_t dwParam3;
    uint32_t dwParam4;
};
static_assert(sizeof(tagPTZ_CONTROL_SET_FISHEYE_EPTZ) == 28, "tagPTZ_CONTROL_SET_FISHEYE_EPTZ layout");

class CReqDevVideoInFishEyeEptz : public IREQ {
public:
    CReqDevVideoInFishEyeEptz() : IREQ("devVideoInput.setFishEyeEPtz") {}
    void SetRequestInfo(const tagReqPublicParam& param, const tagPTZ_CONTROL_SET_FISHEYE_EPTZ& eptz)
    {
        IREQ::SetRequestInfo(param);
        m_eptz = eptz;
    }
    // Command 0 writes nothing ("params": null); a command outside the table
    // writes "cmd": null beside the window and arguments.
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void PacketEptzCmd(NetSDK::Json::Value& value, int command);
    static void InterfaceParamConvert(const tagPTZ_CONTROL_SET_FISHEYE_EPTZ* src, tagPTZ_CONTROL_SET_FISHEYE_EPTZ* dst);
    tagPTZ_CONTROL_SET_FISHEYE_EPTZ m_eptz{};
};

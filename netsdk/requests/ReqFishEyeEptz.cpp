// The fisheye electronic PTZ request (see ReqFishEyeEptz.h).
#include "netsdk/requests/ReqFishEyeEptz.h"

#include "netsdk/requests/ParamConvert.h"

namespace {

// The index is the command number, so the order is part of the protocol: the empty entry at 0
// keeps "ZoomIn" at 1 and "ShowRegion" at 11.
constexpr const char* kEptzCommands[] = {"",     "ZoomIn",      "ZoomOut",         "Up",   "Down",    "Left",
                                         "Right", "RotateClock", "RotateAntiClock", "Stop", "TapView", "ShowRegion"};

using Eptz = tagPTZ_CONTROL_SET_FISHEYE_EPTZ;
// Six rows of 4 bytes cover offsets 4 to 27 of the 28-byte structure; dwSize has no row.
const ParamConvert::Member kEptzMembers[] = {
    ParamConvert::block(offsetof(Eptz, dwWindowID), 4), ParamConvert::block(offsetof(Eptz, dwCommand), 4),
    ParamConvert::block(offsetof(Eptz, dwParam1), 4),   ParamConvert::block(offsetof(Eptz, dwParam2), 4),
    ParamConvert::block(offsetof(Eptz, dwParam3), 4),   ParamConvert::block(offsetof(Eptz, dwParam4), 4),
};

}  // namespace

void CReqDevVideoInFishEyeEptz::PacketEptzCmd(NetSDK::Json::Value& value, int command)
{
    // The range test comes before the table access: 4 gives "Down", while 0, -1 or 12 gives a null
    // value.
    value = command >= 1 && command <= 11 ? NetSDK::Json::Value(kEptzCommands[command]) : NetSDK::Json::Value();
}

bool CReqDevVideoInFishEyeEptz::OnSerialize(NetSDK::Json::Value& root)
{
    if (m_eptz.dwCommand == 0) return true;
    NetSDK::Json::Value& params = root["params"];
    params["winID"] = m_eptz.dwWindowID;
    params["arg1"] = m_eptz.dwParam1;
    params["arg2"] = m_eptz.dwParam2;
    params["arg3"] = m_eptz.dwParam3;
    params["arg4"] = m_eptz.dwParam4;
    // dwCommand is unsigned, so it is bounded before the cast to int; 12 or 0x80000000 becomes -1,
    // which PacketEptzCmd turns into null.
    PacketEptzCmd(params["cmd"], m_eptz.dwCommand <= 11 ? static_cast<int>(m_eptz.dwCommand) : -1);
    return true;
}

bool CReqDevVideoInFishEyeEptz::OnDeserialize(const NetSDK::Json::Value& reply) { return reply["result"].asBool(); }

void CReqDevVideoInFishEyeEptz::InterfaceParamConvert(const Eptz* src, Eptz* dst)
{
    if (src != nullptr && dst != nullptr) ParamConvert::Convert(src, dst, kEptzMembers);
}

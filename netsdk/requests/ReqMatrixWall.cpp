// The channel counts of the logic-device manager, the face board and its
// power state, one monitor wall, power sequencers and projectors.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqMatrix.h"

using NetSDK::Json::Value;
using ParamConvert::block;

namespace {

template <typename T>
void zeroWallRecord(T& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.dwSize = sizeof record;
}

// An object id: a positive 32-bit number; anything else is none.
// "result" read as an unsigned number (a negative number or another kind
// reads 0).
uint32_t wallObjectId(const Value& v) { return v.asUInt(); }

const char* onOff(bool on) { return on ? "On" : "Off"; }
bool isOn(const Value& v) { return v.isString() && v.asString() == "On"; }

void convertCounts(const void* from, void* to)
{
    CReqLogicDevMgrGetVideoInChn::InterfaceParamConvert(static_cast<const tagNET_CHN_COUNT_INFO*>(from),
                                                        static_cast<tagNET_CHN_COUNT_INFO*>(to));
}

}  // namespace

// --- channel counts ---------------------------------------------------------------------

int ParseChannelCountInfo(const Value& info, tagNET_CHN_COUNT_INFO& out)
{
    out.dwSize = sizeof out;
    out.nMaxLocal = info["MaxLocal"].asInt();
    out.nCurLocal = info["CurLocal"].asInt();
    out.nMaxRemote = info["MaxRemote"].asInt();
    out.nCurRemote = info["CurRemote"].asInt();
    // Sums kept in range: a hostile count cannot overflow.
    const auto sum = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
    };
    out.nMaxTotal = info.isMember("MaxTotal") ? info["MaxTotal"].asInt() : sum(out.nMaxLocal, out.nMaxRemote);
    out.nCurTotal = info.isMember("CurTotal") ? info["CurTotal"].asInt() : sum(out.nCurLocal, out.nCurRemote);
    return 1;
}

CReqLogicDevMgrGetVideoInChn::CReqLogicDevMgrGetVideoInChn()
    : IREQ("LogicDeviceManager.getVideoInputChannels"), m_info{}
{
}

bool CReqLogicDevMgrGetVideoInChn::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    ParseChannelCountInfo(reply["params"]["channelCountInfo"], m_info);
    return true;
}

CReqLogicDevMgrGetVideoOutChn::CReqLogicDevMgrGetVideoOutChn()
    : IREQ("LogicDeviceManager.getVideoOutputChannels"), m_info{}
{
}

bool CReqLogicDevMgrGetVideoOutChn::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    ParseChannelCountInfo(reply["params"]["channelCountInfo"], m_info);
    return true;
}

void CReqLogicDevMgrGetVideoInChn::InterfaceParamConvert(const tagNET_CHN_COUNT_INFO* from, tagNET_CHN_COUNT_INFO* to)
{
    using R = tagNET_CHN_COUNT_INFO;
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, nMaxTotal), 4), block(offsetof(R, nCurTotal), 4),  block(offsetof(R, nMaxLocal), 4),
        block(offsetof(R, nCurLocal), 4), block(offsetof(R, nMaxRemote), 4), block(offsetof(R, nCurRemote), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqLogicDevMgrGetVideoInChn::InterfaceParamConvert(const tagNET_DEV_CHN_COUNT_INFO* from,
                                                         tagNET_DEV_CHN_COUNT_INFO* to)
{
    using R = tagNET_DEV_CHN_COUNT_INFO;
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::nested(offsetof(R, stuVideoIn), convertCounts, sizeof(tagNET_CHN_COUNT_INFO)),
        ParamConvert::nested(offsetof(R, stuVideoOut), convertCounts, sizeof(tagNET_CHN_COUNT_INFO)),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// --- requests with their own envelope ------------------------------------------------------

char* CReqObjectCall::Serialize(int& length)
{
    Value root;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    root["method"] = m_method;
    root["params"] = Value();
    return CopyText(root.toFastString(), length);
}

int CReqObjectCall::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    onParsed();
    const Value& result = reply["result"];
    if (m_factory) {
        m_object = wallObjectId(result);
        m_result = m_object;
    } else {
        m_result = result.asBool() ? 1 : 0;
    }
    if (m_result == 0) return static_cast<int>(ParseErrorCode(reply));
    return readReply(reply);
}

int CReqObjectCall::readReply(const Value&)
{
    return 0;
}

int ConvertPowerState(const std::string& text)
{
    static const char* const kStates[] = {"Off", "On", "OnFault"};
    for (std::size_t i = 0; i < std::size(kStates); ++i)
        if (text == kStates[i]) return static_cast<int>(i);
    return 0;
}

void CReqGetPowerState::onParsed()
{
    // Any reply that parses empties both lists, also a failed one.
    m_powers.clear();
    m_batteries.clear();
}

int CReqGetPowerState::readReply(const Value& reply)
{
    const Value& state = reply["params"]["state"];
    if (state.type() != NetSDK::Json::objectValue) return 0;
    const Value& powers = state["Power"];
    if (powers.type() == NetSDK::Json::arrayValue) {
        for (unsigned i = 0; i < powers.size(); ++i) {
            tagQX_POWER_INFO power;
            zeroWallRecord(power);
            const Value& s = powers[i]["Switch"];
            power.bPowerOn = s.isString() && ConvertPowerState(s.asString()) != 0;
            m_powers.push_back(power);
        }
    }
    const Value& batteries = state["Battery"];
    if (batteries.type() == NetSDK::Json::arrayValue) {
        for (unsigned i = 0; i < batteries.size(); ++i) {
            QXBatteryEntry battery;
            battery.nPercent = batteries[i]["Percent"].asInt();
            battery.bCharging = batteries[i]["Charging"].asBool() ? 1 : 0;
            m_batteries.push_back(battery);
        }
    }
    return 0;
}

// --- one monitor wall -----------------------------------------------------------------------

bool CReqMonitorWallIntance::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_wall;
    return true;
}

bool CReqMonitorWallIntance::OnDeserialize(const Value& reply)
{
    m_object = wallObjectId(reply["result"]);
    return m_object != 0;
}

bool CReqMonitorWallDetachTour::OnSerialize(Value& root)
{
    root["params"]["proc"] = m_session;
    return true;
}

CReqMonitorWallSetTVInfo::CReqMonitorWallSetTVInfo() : IREQ("monitorWall.setTvInfo"), m_info{}
{
    zeroWallRecord(m_info);
}

bool CReqMonitorWallSetTVInfo::OnSerialize(Value& root)
{
    Value& info = root["params"]["info"];
    info["decodeChannel"] = onOff(m_info.bDecodeChannel);
    info["controlID"] = onOff(m_info.bControlID);
    info["cameraID"] = onOff(m_info.bCameraID);
    return true;
}

void CReqMonitorWallSetTVInfo::InterfaceParamConvert(const tagNET_CTRL_MONITORWALL_TVINFO* from,
                                                     tagNET_CTRL_MONITORWALL_TVINFO* to)
{
    using R = tagNET_CTRL_MONITORWALL_TVINFO;
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, nMonitorWallID), 4),
        block(offsetof(R, bDecodeChannel), 1),
        block(offsetof(R, bControlID), 1),
        block(offsetof(R, bCameraID), 1),
    };
    ParamConvert::Convert(from, to, kMembers);
}

CReqMonitorWallGetTVInfo::CReqMonitorWallGetTVInfo() : IREQ("monitorWall.getTvInfo"), m_info{}
{
    zeroWallRecord(m_info);
}

bool CReqMonitorWallGetTVInfo::OnDeserialize(const Value& reply)
{
    const Value& info = reply["params"]["info"];
    m_info.bDecodeChannel = isOn(info["decodeChannel"]);
    m_info.bControlID = isOn(info["controlID"]);
    m_info.bCameraID = isOn(info["cameraID"]);
    return true;
}

// --- power sequencers and projectors -----------------------------------------------------------

bool CReqSequencePowerChannel::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_channel;
    return true;
}

void CReqSequencePowerOpen::InterfaceParamConvert(const tagNET_CTRL_SEQPOWER_PARAM* from,
                                                  tagNET_CTRL_SEQPOWER_PARAM* to)
{
    using R = tagNET_CTRL_SEQPOWER_PARAM;
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, pszDeviceID), sizeof(R::pszDeviceID)),
        block(offsetof(R, nChannel), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqProjectorInstance::SetRequestInfo(const tagReqPublicParam& param, const char* deviceId)
{
    IREQ::SetRequestInfo(param);
    m_deviceId = deviceId == nullptr ? "" : deviceId;
}

bool CReqProjectorInstance::OnSerialize(Value& root)
{
    if (m_deviceId.empty()) return false;
    root["params"]["DeviceID"] = m_deviceId;
    return true;
}

bool CReqProjectorInstance::OnDeserialize(const Value& reply)
{
    m_object = wallObjectId(reply["result"]);
    return m_object != 0;
}

void CReqProjectorRise::InterfaceParamConvert(const tagNET_CTRL_PROJECTOR_PARAM* from, tagNET_CTRL_PROJECTOR_PARAM* to)
{
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(tagNET_CTRL_PROJECTOR_PARAM, pszDeviceID), sizeof(const char*))};
    ParamConvert::Convert(from, to, kMembers);
}

// Requests that read an alarm host's states on an object of their own:
//  - the alarm keyboard count ("commPort.getDeviceCount" on a "commPort"
//    object; "params"."type" "AlarmKeyboard" for the keyboard query only);
//  - the extension alarm channels ("alarm.getExAlarmChannels");
//  - the bypass modes of chosen inputs ("alarm.getBypassMode");
//  - the activated defence areas ("alarm.getActivateDefenceArea").
// Each keeps a zeroed copy of the caller's structure at its full size; the
// caller converts it back.
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/ReqHome.h"

// --- alarm keyboards ---------------------------------------------------------------

class CReqGetDeviceCountInstance : public CReqHomeInstance {
public:
    CReqGetDeviceCountInstance() : CReqHomeInstance("commPort.factory.instance") {}
};
class CReqGetDeviceCountDestroy : public IREQ {
public:
    CReqGetDeviceCountDestroy() : IREQ("commPort.destroy") {}
};

// The device state of the keyboard count; any other query type sends
// "params": null.
constexpr int kAlarmKeyboardQuery = 340;

class CReqGetDeviceCount : public IREQ {
public:
    CReqGetDeviceCount();
    void SetRequestInfo(const tagReqPublicParam& header, int queryType)
    {
        IREQ::SetRequestInfo(header);
        m_queryType = queryType;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    // "params"."count" (an integer, when present) is the keyboard count.
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_ALARMKEYBOARD_COUNT* from, tagNET_ALARMKEYBOARD_COUNT* to);

    tagNET_ALARMKEYBOARD_COUNT m_count;
    int m_queryType = 0;
};

// --- extension alarm channels ------------------------------------------------------

// "params"."in" and "out" fill the caller's arrays up to their capacities (a
// null entry is box -1, channel -1, "NULL"); the reported counts are the
// arrays' sizes. Records are written in place at their own size.
class CReqExAlarmChannels : public IREQ {
public:
    CReqExAlarmChannels();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_EXALARMCHANNELS& channels)
    {
        IREQ::SetRequestInfo(header);
        m_channels = channels;
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_EXALARMCHANNELS* from, tagNET_EXALARMCHANNELS* to);

    tagNET_EXALARMCHANNELS m_channels;
};

// --- bypass modes ------------------------------------------------------------------

// "params"."channels"."Local" and "Extended" from the caller's channel
// numbers ("params" null for none); the reply's "modes" words (any case:
// "Bypass" 1, "Normal" 2, "Isolated" 3, any other 0) go into the caller's
// mode arrays, 0 for a position past the reply's array.
class CReqAlarmGetBypassMode : public IREQ {
public:
    CReqAlarmGetBypassMode();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_DEVSTATE_GET_BYPASS& bypass)
    {
        IREQ::SetRequestInfo(header);
        m_bypass = bypass;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_DEVSTATE_GET_BYPASS* from, tagNET_DEVSTATE_GET_BYPASS* to);

    tagNET_DEVSTATE_GET_BYPASS m_bypass;
};

// --- activated defence areas -------------------------------------------------------

// "params"."defenceAreas" and "exDefenceAreas" fill the caller's arrays up to
// their capacities ("Channel", "ActivationTime"); the reported counts are the
// arrays' sizes. Records are written in place at their own size.
class CReqAlarmGetActivateDefenceArea : public IREQ {
public:
    CReqAlarmGetActivateDefenceArea();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_ACTIVATEDEFENCEAREA& areas)
    {
        IREQ::SetRequestInfo(header);
        m_areas = areas;
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_ACTIVATEDEFENCEAREA* from, tagNET_ACTIVATEDEFENCEAREA* to);
    // The device's seconds less eight hours, broken down in the local
    // calendar; all zero when that is negative.
    static NET_TIME GetNetTimeByUTCTime(uint32_t seconds);

    tagNET_ACTIVATEDEFENCEAREA m_areas;
};

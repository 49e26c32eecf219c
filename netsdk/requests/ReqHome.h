// Requests of alarm-host bells and home-automation peripherals:
//  - the "alarm" object and its bell ("alarm.startAlarmBell",
//    "alarm.stopAlarmBell" with "params"."channel");
//  - air conditioners ("AirCondition": an object per device id, switching,
//    temperature, working and fan modes, the state);
//  - infrared keys ("Infrared": an object per channel, "keyCommand");
//  - the external devices of a home-automation host ("SmartHomeManager").
// The caller writes session, request id and object id into each request
// (SetRequestInfo) and reads the answer after the exchange.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_home.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/IREQ.h"

// A factory request whose answer's "result" is the object id (a positive
// number; anything else is no object).
class CReqHomeInstance : public IREQ {
public:
    explicit CReqHomeInstance(const char* method) : IREQ(method) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};

// --- alarm bell ------------------------------------------------------------------

class CReqAlarmInstance : public CReqHomeInstance {
public:
    CReqAlarmInstance() : CReqHomeInstance("alarm.factory.instance") {}
};
class CReqAlarmDestroy : public IREQ {
public:
    CReqAlarmDestroy() : IREQ("alarm.destroy") {}
};
// The method is the caller's: "alarm.startAlarmBell" or "alarm.stopAlarmBell".
class CReqAlarmBell : public IREQ {
public:
    explicit CReqAlarmBell(const char* method) : IREQ(method) {}
    void SetRequestInfo(const tagReqPublicParam& param, int channel)
    {
        IREQ::SetRequestInfo(param);
        m_channel = channel;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_ALARMBELL* from, tagNET_CTRL_ALARMBELL* to);

    int32_t m_channel = 0;
};

// --- air conditioners ------------------------------------------------------------------

// "params"."DeviceID": the first 48 characters of the id.
class CReqAirConditionInstance : public CReqHomeInstance {
public:
    explicit CReqAirConditionInstance(const char* deviceId);
    bool OnSerialize(NetSDK::Json::Value& root) override;

    std::string m_deviceId;
};
class CReqAirConditionDestroy : public IREQ {
public:
    CReqAirConditionDestroy() : IREQ("AirCondition.destroy") {}
};
class CReqAirConditionOpen : public IREQ {
public:
    CReqAirConditionOpen() : IREQ("AirCondition.open") {}
    static void InterfaceParamConvert(const tagNET_CTRL_OPEN_AIRCONDITION* from, tagNET_CTRL_OPEN_AIRCONDITION* to);
};
class CReqAirConditionClose : public IREQ {
public:
    CReqAirConditionClose() : IREQ("AirCondition.close") {}
    static void InterfaceParamConvert(const tagNET_CTRL_CLOSE_AIRCONDITION* from,
                                      tagNET_CTRL_CLOSE_AIRCONDITION* to);
};
// One integer in "params" under the request's own name.
class CReqAirConditionValue : public IREQ {
public:
    CReqAirConditionValue(const char* method, const char* name) : IREQ(method), m_name(name) {}
    void SetRequestInfo(const tagReqPublicParam& param, const int& value)
    {
        IREQ::SetRequestInfo(param);
        m_value = value;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;

    const char* m_name;
    int32_t m_value = 0;
};
// "temperature".
class CReqAirConditionsSetTemperature : public CReqAirConditionValue {
public:
    CReqAirConditionsSetTemperature() : CReqAirConditionValue("AirCondition.setTemperature", "temperature") {}
    static void InterfaceParamConvert(const tagNET_CTRL_SET_TEMPERATURE* from, tagNET_CTRL_SET_TEMPERATURE* to);
};
// "Scale".
class CReqAirConditionsAdjustTemperature : public CReqAirConditionValue {
public:
    CReqAirConditionsAdjustTemperature() : CReqAirConditionValue("AirCondition.adjustTemperature", "Scale") {}
    static void InterfaceParamConvert(const tagNET_CTRL_ADJUST_TEMPERATURE* from, tagNET_CTRL_ADJUST_TEMPERATURE* to);
};
// "Mode" (the mode's text, empty for a number without one) and "Temperature".
class CReqAirConditionsSetMode : public IREQ {
public:
    CReqAirConditionsSetMode();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_AIRCONDITION_SETMODE& mode)
    {
        IREQ::SetRequestInfo(param);
        m_mode = mode;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static const char* PacketMode(int mode);
    static void InterfaceParamConvert(const tagNET_CTRL_AIRCONDITION_SETMODE* from,
                                      tagNET_CTRL_AIRCONDITION_SETMODE* to);

    tagNET_CTRL_AIRCONDITION_SETMODE m_mode;
};
// "Mode": the fan mode's text.
class CReqAirConditionsSetWindMode : public IREQ {
public:
    CReqAirConditionsSetWindMode() : IREQ("AirCondition.setWindMode") {}
    void SetRequestInfo(const tagReqPublicParam& param, const __EM_AIRCONDITION_WINDMODE& mode)
    {
        IREQ::SetRequestInfo(param);
        m_windMode = mode;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static const char* PacketWindMode(int mode);
    static void InterfaceParamConvert(const tagNET_CTRL_AIRCONDITION_SETWINDMODE* from,
                                      tagNET_CTRL_AIRCONDITION_SETWINDMODE* to);

    __EM_AIRCONDITION_WINDMODE m_windMode = EM_AIRCONDITION_WINDMODE_UNKNOWN;
};
// "params"."State" into the structure's state.
class CReqAirConditionsGetState : public IREQ {
public:
    CReqAirConditionsGetState();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_GET_AIRCONDITION_STATE& state)
    {
        IREQ::SetRequestInfo(param);
        m_state = state;
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // Texts compared without regard to case; unknown or missing: 0.
    static int TransMode(const NetSDK::Json::Value& text);
    static int TransWindMode(const NetSDK::Json::Value& text);
    static void InterfaceParamConvert(const tagNET_GET_AIRCONDITION_STATE* from, tagNET_GET_AIRCONDITION_STATE* to);
    static void InterfaceParamConvert(const tagNET_AIRCONDITION_STATE_INFO* from,
                                      tagNET_AIRCONDITION_STATE_INFO* to);

    tagNET_GET_AIRCONDITION_STATE m_state;
};

// --- infrared ---------------------------------------------------------------------

// "params"."channel".
class CReqInfraredIntance : public CReqHomeInstance {
public:
    CReqInfraredIntance() : CReqHomeInstance("Infrared.factory.instance") {}
    void SetRequestInfo(const tagReqPublicParam& param, int channel)
    {
        IREQ::SetRequestInfo(param);
        m_channel = channel;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;

    int32_t m_channel = 0;
};
class CReqInfraredDestroy : public IREQ {
public:
    CReqInfraredDestroy() : IREQ("Infrared.destroy") {}
};
// "params"."id" (unsigned).
class CReqInfraredKeyCmd : public IREQ {
public:
    CReqInfraredKeyCmd() : IREQ("Infrared.keyCommand") {}
    void SetRequestInfo(const tagReqPublicParam& param, unsigned keyId)
    {
        IREQ::SetRequestInfo(param);
        m_keyId = keyId;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_INFRARED_KEY_PARAM* from, tagNET_CTRL_INFRARED_KEY_PARAM* to);

    uint32_t m_keyId = 0;
};

// --- smart-home manager ------------------------------------------------------------

class CReqSmartHomeInstance : public CReqHomeInstance {
public:
    CReqSmartHomeInstance() : CReqHomeInstance("SmartHomeManager.factory.instance") {}
};
class CReqSmartHomeDestroy : public IREQ {
public:
    CReqSmartHomeDestroy() : IREQ("SmartHomeManager.destroy") {}
};
// "params"."Type": "All". "Devices" is an object of device kinds
// ("Projector" 1, "SequencePower" 2, exact case; others 0) visited in
// ascending name order; each non-null element of a kind's array is a record.
class CReqSmartHomeGetDeviceList : public IREQ {
public:
    CReqSmartHomeGetDeviceList() : IREQ("SmartHomeManager.getDeviceList") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_EXTERNAL_DEVICE* from, tagNET_EXTERNAL_DEVICE* to);

    std::vector<tagNET_EXTERNAL_DEVICE> m_devices;
};

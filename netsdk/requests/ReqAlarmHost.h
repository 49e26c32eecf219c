// Requests that change the guard state of an alarm host:
//  - arming and disarming ("alarm.setArmMode", plain and extended with the
//    alarm sources and links a refusal names);
//  - bypassing and isolating inputs ("alarm.setBypassMode");
//  - activating a sub-system ("alarmSubSystem.setActive");
//  - the alarm channel counts, the input-state word and the input list.
// A password never travels: "pwd" is the upper-case hexadecimal MD5 of the
// 8-character digest of the password text (of the empty text for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/IREQ.h"

// The "pwd" of a password text (null: the empty text).
std::string AlarmPasswordDigest(const char* password);

// "mode" and "profile" of the plain arming; "target" (top level) when asked
// for and the sub-device is named.
class CReqSetArmMode : public IREQ {
public:
    CReqSetArmMode() : IREQ("alarm.setArmMode"), m_param{} {}
    void SetRequestInfo(const tagReqPublicParam& header, const __CTRL_ARM_DISARM_PARAM& param, bool withTarget);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // 0 "Disarming", 1 "Arming", 2 "ForceArming"; scenes 1 "Outdoor",
    // 2 "AtHome" (and for the extended form 3 "Whole", 4 "RightNow"); any
    // other value the empty text.
    static const char* ModeWord(int state);
    static const char* ProfileWord(int scene, bool extended);

    __CTRL_ARM_DISARM_PARAM m_param;
    bool m_withTarget = false;
};

class CReqSetArmModeEx : public IREQ {
public:
    CReqSetArmModeEx();
    void SetRequestInfo(const tagReqPublicParam& header, const tagCTRL_ARM_DISARM_PARAM_EX_IN& in, bool withTarget);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    // A "detail" naming alarm sources or links fails the reply: the device
    // refused the change.
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    tagCTRL_ARM_DISARM_PARAM_EX_OUT* GetResult() { return &m_out; }
    static void InterfaceParamConvert(const tagCTRL_ARM_DISARM_PARAM_EX* from, tagCTRL_ARM_DISARM_PARAM_EX* to);
    static void InterfaceParamConvert(const tagCTRL_ARM_DISARM_PARAM_EX_IN* from, tagCTRL_ARM_DISARM_PARAM_EX_IN* to);
    static void InterfaceParamConvert(const tagCTRL_ARM_DISARM_PARAM_EX_OUT* from,
                                      tagCTRL_ARM_DISARM_PARAM_EX_OUT* to);

    tagCTRL_ARM_DISARM_PARAM_EX_IN m_in;
    tagCTRL_ARM_DISARM_PARAM_EX_OUT m_out;
    bool m_withTarget = false;
};

class CReqSetArmModeInstance : public IREQ {
public:
    CReqSetArmModeInstance() : IREQ("alarm.factory.instance") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};
// A destroy whose answer is its boolean "result" (missing: false), kept as
// the respond type: false fails the reply.
class CReqFlagDestroy : public IREQ {
public:
    explicit CReqFlagDestroy(const char* method) : IREQ(method) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};

class CReqSetArmModeDestroy : public CReqFlagDestroy {
public:
    CReqSetArmModeDestroy() : CReqFlagDestroy("alarm.destroy") {}
};

// "pwd", "mode" ("Bypass", "Normal", "Isolated" for 1 to 3; any other mode
// builds no request) and "channels" "Local" / "Extended".
class CReqAlarmSetBypassMode : public IREQ {
public:
    CReqAlarmSetBypassMode();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_SET_BYPASS& param)
    {
        IREQ::SetRequestInfo(header);
        m_param = param;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // 1 "Bypass", 2 "Normal", 3 "Isolated"; null for any other mode.
    static const char* BypassWord(int mode);
    // The number of a word (any case); 0 for an unknown word or a non-text.
    static int BypassNumber(const NetSDK::Json::Value& word);
    static void InterfaceParamConvert(const tagNET_CTRL_SET_BYPASS* from, tagNET_CTRL_SET_BYPASS* to);

    tagNET_CTRL_SET_BYPASS m_param;
};

// "active" only: the sub-system is the object's.
class CReqSubSystemActiveSet : public IREQ {
public:
    CReqSubSystemActiveSet();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE& param)
    {
        IREQ::SetRequestInfo(header);
        m_param = param;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE* from,
                                      tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE* to);

    tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE m_param;
};

// --- alarm-host states ----------------------------------------------------------

// "alarm.getAllInSlots" / "alarm.getAllOutSlots" (no object): "params"
// "inputs" (or "outputs") "Local" and "Remote".
class CReqAlarmGetSlots : public IREQ {
public:
    explicit CReqAlarmGetSlots(bool inputs)
        : IREQ(inputs ? "alarm.getAllInSlots" : "alarm.getAllOutSlots"), m_inputs(inputs)
    {
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    bool m_inputs;
    int32_t m_local = 0;
    int32_t m_remote = 0;
};
class CReqAlarmGetAllInSlots : public CReqAlarmGetSlots {
public:
    CReqAlarmGetAllInSlots() : CReqAlarmGetSlots(true) {}
};
class CReqAlarmGetAllOutSlots : public CReqAlarmGetSlots {
public:
    CReqAlarmGetAllOutSlots() : CReqAlarmGetSlots(false) {}
};

// "alarm.getInState": "params"."state", a bit per local alarm input.
class CReqAlarmGetInState : public IREQ {
public:
    CReqAlarmGetInState() : IREQ("alarm.getInState") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    uint32_t m_state = 0;
};

// "alarm.getAlarmInChannels" (no object): one record per element of
// "params"."channels", a null element an invalid record.
class CReqGetAlarmInChannels : public IREQ {
public:
    CReqGetAlarmInChannels() : IREQ("alarm.getAlarmInChannels") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_ALARM_IN_CHANNEL* from, tagNET_ALARM_IN_CHANNEL* to);

    std::vector<tagNET_ALARM_IN_CHANNEL> m_channels;
};

// "alarm.getChannelsState" on the alarm object: "params"."condition"."Type"
// by emType ("All", "AlarmIn", "AlarmOut", "AlarmBell", "ExAlarmIn",
// "ExAlarmOut"; any other type builds no request). The reply's "states"
// arrays fill the caller's arrays of the structure up to their capacities;
// the reported counts are the arrays' sizes (a null extension entry is not
// counted and not stored).
class CReqAlarmGetChannelsState : public IREQ {
public:
    CReqAlarmGetChannelsState();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CLIENT_ALARM_CHANNELS_STATE& state)
    {
        IREQ::SetRequestInfo(header);
        m_state = state;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CLIENT_ALARM_CHANNELS_STATE* from,
                                      tagNET_CLIENT_ALARM_CHANNELS_STATE* to);

    tagNET_CLIENT_ALARM_CHANNELS_STATE m_state;
};

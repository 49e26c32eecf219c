// Requests that read an alarm host's lists and readings:
//  - the alarm inputs of the alarm object ("alarm.getAlarmInChannels" on an
//    object) and the analog channels ("AnalogAlarm.getAnalogAlarmInChannels");
//  - the sensor types ("AnalogAlarm.getSensorList") and one sensor's reading
//    ("AnalogAlarm.getInfo");
//  - whether a sub-system is active ("alarmSubSystem.getActiveStatus");
//  - the collection channel count ("devComm.factory.getCollect");
//  - the end of a bus-state subscription ("bus.detach", "bus.destroy").
#pragma once

#include <cstdint>
#include <vector>

#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/ReqAlarmHost.h"
#include "netsdk/requests/ReqHome.h"

// "alarm.getAlarmInChannels" on the alarm object: one record per element of
// "params"."channels" ("Slot", "Channel", "Name", each when present).
class CReqAlarmInChannels : public IREQ {
public:
    CReqAlarmInChannels() : IREQ("alarm.getAlarmInChannels") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_ALARM_CHANNELS* from, tagNET_ALARM_CHANNELS* to);
    static void InterfaceParamConvert(const tagNET_ALARM_CHANNEL_INFO* from, tagNET_ALARM_CHANNEL_INFO* to);

    std::vector<tagNET_ALARM_CHANNEL_INFO> m_records;
};

// --- analog alarms -------------------------------------------------------------------

class CReqAnalogAlarmInstance : public CReqHomeInstance {
public:
    CReqAnalogAlarmInstance() : CReqHomeInstance("AnalogAlarm.factory.instance") {}
};
class CReqAnalogAlarmDestroy : public IREQ {
public:
    CReqAnalogAlarmDestroy() : IREQ("AnalogAlarm.destroy") {}
};

// "AnalogAlarm.getAnalogAlarmInChannels": one record per element of
// "params"."channels" ("Slot" when present, "Level1" and "Level2" -1 when
// missing, "Name" when present).
class CReqAnalogAlarmInChannels : public IREQ {
public:
    CReqAnalogAlarmInChannels() : IREQ("AnalogAlarm.getAnalogAlarmInChannels") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_ANALOGALARM_CHANNELS* from, tagNET_ANALOGALARM_CHANNELS* to);
    static void InterfaceParamConvert(const tagNET_ANALOGALARM_CHANNELS_INFO* from,
                                      tagNET_ANALOGALARM_CHANNELS_INFO* to);

    std::vector<tagNET_ANALOGALARM_CHANNELS_INFO> m_records;
};

// "AnalogAlarm.getSensorList": at most 128 names of at most 63 characters.
class CReqAnalogAlarmGetSensorList : public IREQ {
public:
    CReqAnalogAlarmGetSensorList();
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_SENSOR_LIST* from, tagNET_SENSOR_LIST* to);

    tagNET_SENSOR_LIST m_list;
};

// The reader of one analog sensor reading (a reply's "info" object or an
// analog-alarm notification).
class CReqAnalogAlarmAttach {
public:
    static void ParseAnalogAlarmData(const NetSDK::Json::Value& info, tagNET_ANALOGALARM_SENSE_INFO& out);
};

// "AnalogAlarm.getInfo": "params"."index" [channel]; the reply's "info" (its
// first element when an array) is the reading.
class CReqGetAnalogAlarmData : public IREQ {
public:
    CReqGetAnalogAlarmData();
    void SetRequestInfo(const tagReqPublicParam& param, int channel)
    {
        IREQ::SetRequestInfo(param);
        m_data.nChannel = channel;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_GET_ANALOGALARM_DATA* from, tagNET_GET_ANALOGALARM_DATA* to);
    static void InterfaceParamConvert(const tagNET_ANALOGALARM_SENSE_INFO* from, tagNET_ANALOGALARM_SENSE_INFO* to);

    tagNET_GET_ANALOGALARM_DATA m_data;
};

// --- sub-systems and collection channels -----------------------------------------------

// "alarmSubSystem.getActiveStatus" on the sub-system's object: "params"."active".
class CReqSubSystemActiveGet : public IREQ {
public:
    CReqSubSystemActiveGet();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES& status)
    {
        IREQ::SetRequestInfo(param);
        m_status = status;
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES* from,
                                      tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES* to);

    tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES m_status;
};

// "devComm.factory.getCollect" (sent to object 0xFFFFFFFF): "params"."channels"
// is the count.
class CReqDevCommGetCollect : public IREQ {
public:
    CReqDevCommGetCollect();
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_GET_COMM_COUNT* from, tagNET_GET_COMM_COUNT* to);

    tagNET_GET_COMM_COUNT m_count;
};

// "bus.destroy": ends a bus object; its answer is the boolean "result".
class CReqBusDestroy : public CReqFlagDestroy {
public:
    CReqBusDestroy() : CReqFlagDestroy("bus.destroy") {}
};

// "bus.detach" ends a bus-state subscription: {"id", "object" (also 0),
// "method", "params": {"proc": 1}, "session"}. The subscription's callback is
// kept with the request but never sent. A reply's "result" is kept as the
// respond type: true gives 0, anything else the device's error.
class CReqBusDetach : public IPDU {
public:
    // `callback`: the subscription's notification callback (kept, not sent).
    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, const void* callback)
    {
        m_session = session;
        m_id = requestId;
        m_object = objectId;
        m_callback = callback;
    }
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

    uint32_t m_session = 0;
    uint32_t m_id = 0;
    uint32_t m_object = 0;
    const void* m_callback = nullptr;
};

// The listening conversation of a device: the event manager ("eventManager"
// instance, attach and the notification "client.notifyEventStream") and the
// position manager ("PositionManager" instance, attachUniformInfo and the
// notification "client.notifyPostionUniformInfo"; the misspelling is the
// device's). One object writes the request of its kind and parses attach
// answers and notifications into a list of decoded events that the caller
// takes out.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/requests/EventDecoder.h"
#include "netsdk/requests/Request.h"
#include "netsdk/transport/platform/SdkBase.h"

// Request kinds of the listening requests.
enum : int {
    LISTEN_KIND_EVENT_INSTANCE = 0x30002,
    LISTEN_KIND_EVENT_ATTACH = 0x30003,
    LISTEN_KIND_POSITION_INSTANCE = 0x30004,
    LISTEN_KIND_POSITION_ATTACH = 0x30005,
};

// Common part of the two listening requests, on the stateful request base:
// its first value is the channel (-1), its second the result value of the
// last answer (0xFFFFFFFF until one came), its respond type 0 for an answer
// and 1 for a notification; the decoded records wait in a list under the
// base's mutex until the caller takes them out.
class CListenRequestBase : public CRequest {
public:
    CListenRequestBase() = default;
    ~CListenRequestBase() override;

    // The request text of the request kind; owned by the request, valid until
    // the next Serialize. Any other kind writes an empty value ("null").
    char* Serialize(int& length) override;
    // 1 when the answer or notification was understood, else 0.
    int Deserialize(const char* text, int length) override = 0;

    // True for the two request kinds of the class.
    virtual bool AcceptsKind(int kind) const = 0;

    int Channel() const { return m_value1; }
    // The object id of an instance answer, 1 after an attach answer.
    uint32_t ResultValue() const { return static_cast<uint32_t>(m_value2); }

    // Moves the decoded records out of the list (under the mutex); the caller
    // owns them and releases each payload with DelEventData and the record
    // with delete.
    std::list<__EVENT_DATA*> TakeEvents();

protected:
    void append(__EVENT_DATA* record);
    // Releases the records still in the list with their payloads (called by
    // the destructors of the concrete classes).
    void releaseAll();
    // The instance answer: "result" (when present) as the object id.
    int deserializeInstance(const NetSDK::Json::Value& reply);
    // The reading both listeners share: text parsed (0 when it is not JSON),
    // then the instance answer of instanceKind, the attach
    // answer of attachKind ("result" true), or a notification whose "method"
    // is notifyMethod (any case), whose "params" readNotification decodes.
    int readReply(const char* text, int instanceKind, int attachKind, const char* notifyMethod,
                  const std::function<int(const NetSDK::Json::Value& params)>& readNotification);
    // Decodes every entry of the array `list` into a new record with `parse`
    // and appends those it accepts (non-zero); 1 when any was appended.
    int appendRecords(const NetSDK::Json::Value& list,
                      const std::function<int(const NetSDK::Json::Value& entry, __EVENT_DATA& record)>& parse);

    std::list<__EVENT_DATA*> m_events;
};

class CReqListenEvent : public CListenRequestBase {
public:
    CReqListenEvent() = default;
    ~CReqListenEvent() override;
    int Deserialize(const char* text, int length) override;
    // Frees the per-event record of a decoded event (not the event itself).
    void DelEventData(__EVENT_DATA* data) override;
    bool AcceptsKind(int kind) const override
    {
        return kind == LISTEN_KIND_EVENT_INSTANCE || kind == LISTEN_KIND_EVENT_ATTACH;
    }

    // One "eventList" entry into record (see EventDecoder.h).
    int ParseEventInfo(const NetSDK::Json::Value& entry, __EVENT_DATA& record) const;

    // The readers of the decoder, under the names the request family uses.
    static int ParseGeneralInfo(const NetSDK::Json::Value& data, EVENT_GENERAL_INFO& info)
    {
        return NetSdkEvents::ParseGeneralInfo(data, info, -1);
    }
    static int ParseTriggerMode(const NetSDK::Json::Value& data) { return NetSdkEvents::ParseTriggerMode(data); }
    static int ParseAnalogAlarmEventInfo(const NetSDK::Json::Value& data, tagALARM_ANALOGALARM_EVENT_INFO* info)
    {
        return NetSdkEvents::ParseAnalogAlarmEventInfo(data, info);
    }
    static int ParseAnalogPulseEventInfo(const NetSDK::Json::Value& data, tagALARM_ANALOGPULSE_INFO* info)
    {
        return NetSdkEvents::ParseAnalogPulseEventInfo(data, info);
    }
    static int ParseSubSystemStateChangeInfo(const NetSDK::Json::Value& data, tagALARM_SUBSYSTEM_STATE_CHANGE_INFO* info)
    {
        return NetSdkEvents::ParseSubSystemStateChangeInfo(data, info);
    }
    static int ParseCommPortInfo(const NetSDK::Json::Value& commPortInfo, tagALARM_COMM_PORT_EVENT_INFO* info)
    {
        return NetSdkEvents::ParseCommPortInfo(commPortInfo, info);
    }
    static void ParseWindingInfo(const NetSDK::Json::Value& data, __ALARM_WINGDING_INFO* info)
    {
        NetSdkEvents::ParseWindingInfo(data, info);
    }
    static int ParseTyreInfoEventInfo(const NetSDK::Json::Value& tyreInfo, tagEVENT_TYRE_INFO* info)
    {
        return NetSdkEvents::ParseTyreInfoEventInfo(tyreInfo, info);
    }
    static int ParseBusAlarmType(const NetSDK::Json::Value& v) { return NetSdkEvents::ParseBusAlarmType(v); }
    static int ParseBusAlarmDetail(const NetSDK::Json::Value& v) { return NetSdkEvents::ParseBusAlarmDetail(v); }
    static int ParseBusState(const NetSDK::Json::Value& v) { return NetSdkEvents::ParseBusState(v); }
    static int ParseCarDetectorState(const char* text) { return NetSdkEvents::ParseCarDetectorState(text); }
    static int ParseAuxiliaryState(const char* text) { return NetSdkEvents::ParseAuxiliaryState(text); }
    static int ParseICCardStatus(const char* text) { return NetSdkEvents::ParseICCardStatus(text); }
    static int ParseAuxiliaryWorkMode(const char* text) { return NetSdkEvents::ParseAuxiliaryWorkMode(text); }
};

// Holder of the readers of picture-event records (no state).
class CReqRealPicture {
public:
    static bool ParseCommInfo(const NetSDK::Json::Value& commInfo, tagEVENT_COMM_INFO& info)
    {
        return NetSdkEvents::ParseCommInfo(commInfo, info);
    }
    static void DelCommInfo(tagEVENT_COMM_INFO& info) { NetSdkEvents::DelCommInfo(info); }
    static void DelObjectInfo(QX_MSG_OBJECT& object) { NetSdkEvents::DelObjectInfo(object); }
};

class CReqListenPosition : public CListenRequestBase {
public:
    CReqListenPosition() = default;
    ~CReqListenPosition() override;
    int Deserialize(const char* text, int length) override;
    // Frees the position record of codes 8480, 8481, 8486 and 8515.
    void DelEventData(__EVENT_DATA* data) override;
    bool AcceptsKind(int kind) const override
    {
        return kind == LISTEN_KIND_POSITION_INSTANCE || kind == LISTEN_KIND_POSITION_ATTACH;
    }

    static void TransTimeStr(NET_TIME_EX* time, _QXDEVTIME* out);
};

// Requests to the device's event manager ("eventManager"): open and close the
// remote object, acknowledge an alarm, clear (confirm) an alarm, and tell the
// device about a network-alarm or card-record event.
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/requests/IREQ.h"

class CReqEventManagerInstance : public IREQ {
public:
    CReqEventManagerInstance() : IREQ("eventManager.factory.instance") {}
    // The reply's "result" becomes the object id; succeeds when it is not 0.
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};

class CReqEventManagerDestroy : public IREQ {
public:
    CReqEventManagerDestroy() : IREQ("eventManager.destroy") {}
};

class CReqEventManagerReceipt : public IREQ {
public:
    CReqEventManagerReceipt() : IREQ("eventManager.receipt") {}

    // Keeps the pointer (not a copy); it must outlive Serialize.
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_ALARM_ACK* ack)
    {
        IREQ::SetRequestInfo(header);
        m_ack = ack;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;

    static void InterfaceParamConvert(const tagNET_CTRL_ALARM_ACK* from, tagNET_CTRL_ALARM_ACK* to);

private:
    const tagNET_CTRL_ALARM_ACK* m_ack = nullptr;
};

class CReqEventConfirmEvent : public IREQ {
public:
    CReqEventConfirmEvent();

    // Copies the whole record (32 bytes); the password pointer is kept and
    // must outlive Serialize.
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_CLEAR_ALARM& clear);

    // Writes the whole envelope: "eventManager.confirmEventByPassword" when a
    // password is given, else "eventManager.confirmEvent".
    char* Serialize(int& length) override;
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    static void InterfaceParamConvert(const tagNET_CTRL_CLEAR_ALARM* from, tagNET_CTRL_CLEAR_ALARM* to);

    const tagNET_CTRL_CLEAR_ALARM& Input() const { return m_clear; }

private:
    tagNET_CTRL_CLEAR_ALARM m_clear;
};

class CReqEventNotifyEvent : public IREQ {
public:
    CReqEventNotifyEvent() : IREQ("eventManager.notify") {}

    // Keeps the type and the data pointer (which must outlive Serialize).
    void SetRequestInfo(const tagReqPublicParam& header, int eventType, const void* data)
    {
        IREQ::SetRequestInfo(header);
        m_eventType = eventType;
        m_data = data;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    static void InterfaceParamConvert(const tagNET_NOTIFY_EVENT_DATA* from, tagNET_NOTIFY_EVENT_DATA* to);
    static void InterfaceParamConvert(const tagALARM_NET_INFO* from, tagALARM_NET_INFO* to);
    static void InterfaceParamConvert(const tagALARM_CARD_RECORD_INFO* from, tagALARM_CARD_RECORD_INFO* to);

private:
    int32_t m_eventType = 0;
    const void* m_data = nullptr;
};

// The name of an alarm kind of a clear request (0 to 4), null outside.
const char* ClearAlarmTypeName(int kind);

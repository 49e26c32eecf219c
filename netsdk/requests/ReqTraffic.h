// Requests of a traffic camera's "trafficSnap" object (made for a channel,
// destroyed afterwards) that drive its barrier: open for a plate, close,
// forbid opening for a time; and the order states of parking lanes
// ("trafficParking.setOrderState", no object).
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_traffic.h"
#include "netsdk/requests/IREQ.h"

// "params"."channel"; the reply's "result" is the object id.
class CReqTrafficSnapInstance : public IREQ {
public:
    CReqTrafficSnapInstance() : IREQ("trafficSnap.factory.instance") {}
    void SetRequestInfo(const tagReqPublicParam& param, uint32_t channel)
    {
        IREQ::SetRequestInfo(param);
        m_channel = channel;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    uint32_t m_channel = 0;
};
class CReqTrafficSnapDestroy : public IREQ {
public:
    CReqTrafficSnapDestroy() : IREQ("trafficSnap.destroy") {}
};

// "params"."info"."plateNumber" (at most 63 characters).
class CReqOpenStrobe : public IREQ {
public:
    CReqOpenStrobe() : IREQ("trafficSnap.openStrobe") {}
    void SetRequestInfo(const tagReqPublicParam& param, const char* plate);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CTRL_OPEN_STROBE* from, tagNET_CTRL_OPEN_STROBE* to);

    char m_plate[65] = {};
};
// "params"."info" null.
class CReqCloseStrobe : public IREQ {
public:
    CReqCloseStrobe() : IREQ("trafficSnap.closeStrobe") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CTRL_CLOSE_STROBE* from, tagNET_CTRL_CLOSE_STROBE* to);
};
// "params"."info"."time".
class CReqForbidOpenStrobe : public IREQ {
public:
    CReqForbidOpenStrobe() : IREQ("trafficSnap.forbidOpenStrobe") {}
    void SetRequestInfo(const tagReqPublicParam& param, int forbidTime)
    {
        IREQ::SetRequestInfo(param);
        m_time = forbidTime;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CTRL_FORBID_OPEN_STROBE* from, tagNET_CTRL_FORBID_OPEN_STROBE* to);

    int32_t m_time = 0;
};

// "params"."state" [{"Lane", "State"}] from entries of the current size;
// with no entries the envelope has no "params" at all. "object" is always
// written.
class CReqSetOrderState : public IREQ {
public:
    CReqSetOrderState() : IREQ("trafficParking.setOrderState") {}
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_SET_ORDER_STATE* state)
    {
        IREQ::SetRequestInfo(param);
        m_state = state;
    }
    char* Serialize(int& length) override;
    // 1 "Free", 2 "Ordered"; any other the empty text.
    static const char* TransStateType(int state);
    static void InterfaceParamConvert(const tagNET_CTRL_SET_ORDER_STATE* from, tagNET_CTRL_SET_ORDER_STATE* to);
    static void InterfaceParamConvert(const tagNET_ORDER_STATE_INFO* from, tagNET_ORDER_STATE_INFO* to);

    const tagNET_CTRL_SET_ORDER_STATE* m_state = nullptr;
};

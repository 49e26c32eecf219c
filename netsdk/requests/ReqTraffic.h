// Requests of a traffic camera's "trafficSnap" object (made for a channel,
// destroyed afterwards) that drive its barrier: open for a plate, close,
// forbid opening for a time; the ends of its subscriptions (parking-space
// data, lane states, passing cars); and the order states of parking lanes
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
    // A present "result" read as an unsigned number is kept as the object
    // id; a kept id of 0 gives the reply's mapped error code.
    int Deserialize(const char* text, int length) override;

    uint32_t m_channel = 0;
};

// The end of one subscription on a "trafficSnap" object, or of the object
// itself: every value is given to the constructor, the envelope always
// carries "object", and the reply's "result" read as a boolean decides
// (false or missing: the mapped code of "error", 0x80000015 without one).
class CTrafficSnapDetach : public IPDU {
public:
    CTrafficSnapDetach(const char* method, uint32_t session, uint32_t requestId, uint32_t objectId)
        : m_method(method), m_session(session), m_id(requestId), m_object(objectId)
    {
    }
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

    const char* m_method;
    uint32_t m_session;
    uint32_t m_id;
    uint32_t m_object;

protected:
    // "params" of the subscription's kind.
    virtual NetSDK::Json::Value params() const = 0;
};

// The object's end: "params" null.
class CReqTrafficSnapDestroy : public CTrafficSnapDetach {
public:
    CReqTrafficSnapDestroy(uint32_t session, uint32_t requestId, uint32_t objectId)
        : CTrafficSnapDetach("trafficSnap.destroy", session, requestId, objectId)
    {
    }

protected:
    NetSDK::Json::Value params() const override;
};

// "params": "proc" null and "pictureId".
class CDetachParkingSpaceData : public CTrafficSnapDetach {
public:
    CDetachParkingSpaceData(uint32_t session, uint32_t requestId, uint32_t objectId, uint32_t pictureId)
        : CTrafficSnapDetach("trafficSnap.detachParkingSpaceData", session, requestId, objectId), m_pictureId(pictureId)
    {
    }
    static void InterfaceParamConvert(const tagNET_IN_DETACH_PARKINGSPACE* from, tagNET_IN_DETACH_PARKINGSPACE* to);
    static void InterfaceParamConvert(const tagNET_OUT_DETACH_PARKINGSPACE* from, tagNET_OUT_DETACH_PARKINGSPACE* to);

    uint32_t m_pictureId;

protected:
    NetSDK::Json::Value params() const override;
};

// "params": "proc" null and "condition"."LaneNumber".
class CDetachLanesState : public CTrafficSnapDetach {
public:
    CDetachLanesState(uint32_t session, uint32_t requestId, uint32_t objectId, int32_t laneNumber)
        : CTrafficSnapDetach("trafficSnap.detachLanesState", session, requestId, objectId), m_laneNumber(laneNumber)
    {
    }

    int32_t m_laneNumber;

protected:
    NetSDK::Json::Value params() const override;
};

// "params": "proc" the request's own session id and "condition" null.
class CDetachCarPassInfo : public CTrafficSnapDetach {
public:
    CDetachCarPassInfo(uint32_t session, uint32_t requestId, uint32_t objectId)
        : CTrafficSnapDetach("trafficSnap.detachCarPassInfo", session, requestId, objectId)
    {
    }

protected:
    NetSDK::Json::Value params() const override;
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

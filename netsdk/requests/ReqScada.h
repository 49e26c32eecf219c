// The readers of a data-acquisition ("SCADA") device: the point list of a
// type, the values of all points by attached device, the capabilities, points
// by id and the attached devices. They go to the "SCADA" object directly
// (no instance). Each works on full-size records of its own; the versioned
// copies move them from and to the caller's.
//
// Replies: a missing or false "result", or missing "params", fail; every
// list stops at its record's capacity and reports the capped count.
#pragma once

#include <vector>

#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/IREQ.h"

class CReqSCADAGetPointList : public IREQ {
public:
    CReqSCADAGetPointList();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_IN_SCADA_POINT_LIST_INFO& in)
    {
        IREQ::SetRequestInfo(header);
        m_in = in;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_SCADA_POINT_LIST_INFO* src, tagNET_SCADA_POINT_LIST_INFO* dst);
    tagNET_IN_SCADA_POINT_LIST_INFO m_in{};
    tagNET_OUT_SCADA_POINT_LIST_INFO m_out{};
};

class CReqSCADAGetInfo : public IREQ {
public:
    CReqSCADAGetInfo();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_IN_SCADA_INFO& in)
    {
        IREQ::SetRequestInfo(header);
        m_in = in;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_SCADA_INFO* src, tagNET_SCADA_INFO* dst);
    tagNET_IN_SCADA_INFO m_in{};
    tagNET_OUT_SCADA_INFO m_out{};
};

class CReqSCADAGetCaps : public IREQ {
public:
    CReqSCADAGetCaps();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_IN_SCADA_CAPS& in)
    {
        IREQ::SetRequestInfo(header);
        m_in = in;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_SCADA_CAPS* src, tagNET_SCADA_CAPS* dst);
    tagNET_IN_SCADA_CAPS m_in{};
    tagNET_OUT_SCADA_CAPS m_out{};
};

class CReqSCADAGetByID : public IREQ {
public:
    CReqSCADAGetByID() : IREQ("SCADA.get") {}
    // The device id, the id count and the ids of the caller's record.
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_SCADA_INFO_BY_ID& in);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_SCADA_INFO_BY_ID* src, tagNET_SCADA_INFO_BY_ID* dst);
    static void InterfaceParamConvert(const tagNET_SCADA_POINT_BY_ID_INFO* src, tagNET_SCADA_POINT_BY_ID_INFO* dst);
    std::vector<tagNET_SCADA_POINT_BY_ID_INFO> m_points;

private:
    char m_deviceId[64] = {};
    int32_t m_idCount = 0;
    std::vector<std::string> m_ids;
};

class CReqSCADAGetDeviceList : public IREQ {
public:
    CReqSCADAGetDeviceList() : IREQ("SCADA.getDeviceList") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // Versioned copy of the list record (capacity, count, the array pointer).
    static void InterfaceParamConvert(const tagNET_SCADA_DEVICE_LIST* src, tagNET_SCADA_DEVICE_LIST* dst);
    std::vector<tagNET_SCADA_DEVICE_ENTRY> m_devices;
};

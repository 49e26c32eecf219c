// Record sets on a device ("RecordUpdater" objects, one per record name): the
// writers and readers of each record kind and the requests that insert,
// update, remove, clear, import and read records.
//
// A record kind's writer and reader are one field table used both ways
// (RecordSetFields.cpp): texts, times, word tables and counted arrays are
// declared once. Records are the caller's; the requests work on a full-size
// copy taken by the caller's dwSize and give back only that many bytes, so a
// record of an older, shorter layout is never read or written past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "netsdk/include/qxnetsdk_recordset.h"
#include "netsdk/requests/IREQ.h"

// The writers: each fills the object it is given ("params"."record", or an
// element of "params"."records") and never clears it first.
class CReqRecordUpdaterPacket {
public:
    static void PacketNetTrafficListRecord(NetSDK::Json::Value& out, const tagNET_TRAFFIC_LIST_RECORD& r,
                                           _EM_NET_RECORD_TYPE kind);
    static void PacketNetBurnCaseInfo(NetSDK::Json::Value& out, const tagNET_BURN_CASE_INFO& r);
    static void PacketNetRecordsetAccessCtlCard(NetSDK::Json::Value& out, const tagNET_RECORDSET_ACCESS_CTL_CARD& r);
    static void PacketNetRecordsetAccessCtlPwd(NetSDK::Json::Value& out, const tagNET_RECORDSET_ACCESS_CTL_PWD& r);
    static void PacketNetRecordTrafficFlowState(NetSDK::Json::Value& out, const tagNET_RECORD_TRAFFIC_FLOW_STATE& r);
    static void PacketNetRecordVideoTalkLog(NetSDK::Json::Value& out, const tagNET_RECORD_VIDEO_TALK_LOG& r);
    static void PacketNetRecordRegisterUserState(NetSDK::Json::Value& out,
                                                 const tagNET_RECORD_REGISTER_USER_STATE& r);
    static void PacketNetRecordVideoTalkContact(NetSDK::Json::Value& out, const tagNET_RECORD_VIDEO_TALK_CONTACT& r);
    static void PacketNetRecordCommodityNotice(NetSDK::Json::Value& out, const tagNET_RECORD_COMMODITY_NOTICE& r);
    static void PacketNetRecordHealthCareNotice(NetSDK::Json::Value& out, const tagNET_RECORD_HEALTH_CARE_NOTICE& r);
    static void PacketGpsLocationRecord(NetSDK::Json::Value& out, const tagNET_RECORD_GPS_LOCATION_INFO& r);
    // The writer of `kind` over a full-size record; false for a kind without one.
    static bool PacketRecord(NetSDK::Json::Value& out, _EM_NET_RECORD_TYPE kind, const void* record);
};

// The readers: 0 for a null value (the record untouched), else 1; a member
// whose key is missing keeps what the record held. Each sets dwSize to the
// full size of its record.
class CReqFindNextDBRecord {
public:
    static int ParseTrafficListRecord(const NetSDK::Json::Value& v, tagNET_TRAFFIC_LIST_RECORD& r,
                                      _EM_NET_RECORD_TYPE kind);
    static int ParseAccessControlCardInfo(const NetSDK::Json::Value& v, tagNET_RECORDSET_ACCESS_CTL_CARD& r);
    static int ParseAccessControlPwdInfo(const NetSDK::Json::Value& v, tagNET_RECORDSET_ACCESS_CTL_PWD& r);
    // No null test: the traffic flow reader always succeeds.
    static int ParseTrafficFlowInfo(const NetSDK::Json::Value& v, tagNET_RECORD_TRAFFIC_FLOW_STATE* r);
    static int ParseVideoTalkLogInfo(const NetSDK::Json::Value& v, tagNET_RECORD_VIDEO_TALK_LOG& r);
    static int ParseRegisterUserStateInfo(const NetSDK::Json::Value& v, tagNET_RECORD_REGISTER_USER_STATE& r);
    static int ParseVideoTalkContactInfo(const NetSDK::Json::Value& v, tagNET_RECORD_VIDEO_TALK_CONTACT& r);
    static int ParseCommodityNoticeInfo(const NetSDK::Json::Value& v, tagNET_RECORD_COMMODITY_NOTICE& r);
    static int ParseHealthCareNoticeInfo(const NetSDK::Json::Value& v, tagNET_RECORD_HEALTH_CARE_NOTICE& r);
    static int ParseGpsLocationInfo(const NetSDK::Json::Value& v, tagNET_RECORD_GPS_LOCATION_INFO& r);
    // The reader of `kind` over a full-size record: 1 read, 0 refused, -1 a
    // kind without a reader.
    static int ParseRecord(const NetSDK::Json::Value& v, _EM_NET_RECORD_TYPE kind, void* record);
};

namespace recordset {

// The full size of the record of `kind` in this system (0 for a kind without
// a record structure here).
std::size_t RecordSize(_EM_NET_RECORD_TYPE kind);
// Whether `kind` carries its record number as "params"."recno" of an
// update or read (the kinds with a writer and a reader).
bool HasRecordNumber(_EM_NET_RECORD_TYPE kind);
// The record number of a full-size record of `kind` (the burn case's
// nTitleNum, else nRecNo).
int32_t RecordNumberOf(_EM_NET_RECORD_TYPE kind, const void* record);

// A full-size copy of a caller's record: the bytes its dwSize covers (at most
// the full size), the rest zero. Empty when the record is null, its dwSize is
// 0 or the kind has no record here. Read and written whole through the
// caller's pointer, a record of an older, shorter version was read and
// written past its end.
class RecordCopy {
public:
    RecordCopy(_EM_NET_RECORD_TYPE kind, const void* caller);
    bool valid() const { return m_size != 0; }
    void* data() { return m_bytes; }
    const void* data() const { return m_bytes; }
    uint32_t callerSize() const { return m_callerSize; }
    // Copies the read record back into the caller's, after its dwSize and no
    // further than it. The caller's dwSize stays: set to the full size, it
    // described a shorter record as larger than the caller's memory.
    void giveBack(void* caller) const;

private:
    alignas(8) unsigned char m_bytes[2800] = {};
    std::size_t m_size = 0;
    uint32_t m_callerSize = 0;
};

}  // namespace recordset

// "RecordUpdater.factory.instance" with "params"."name".
class CReqRecordUpdaterInstance : public IREQ {
public:
    explicit CReqRecordUpdaterInstance(const char* name);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // The record name of a kind, "" for a kind without one.
    static const char* GetRecordNameByType(_EM_NET_RECORD_TYPE kind);

private:
    std::string m_name;
};

class CReqRecordUpdaterDestroy : public IREQ {
public:
    CReqRecordUpdaterDestroy() : IREQ("RecordUpdater.destroy") {}
};

class CReqRecordUpdaterClear : public IREQ {
public:
    CReqRecordUpdaterClear() : IREQ("RecordUpdater.clear") {}
};

// Insert: the record of stuInsertInput as "params"."record"; the reply's
// "params"."recno" into stuInsertResult.
class CReqRcordUpdaterInsert : public IREQ {
public:
    CReqRcordUpdaterInsert();
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_RECORDSET_INSERT_PARAM& param);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CTRL_RECORDSET_INSERT_PARAM* src,
                                      tagNET_CTRL_RECORDSET_INSERT_PARAM* dst);
    tagNET_CTRL_RECORDSET_INSERT_PARAM m_param{};
};

// The base of update, remove, import and read: a copy of the parameter.
class CReqRecordSetParam : public IREQ {
public:
    explicit CReqRecordSetParam(const char* method) : IREQ(method) {}
    void SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_RECORDSET_PARAM& param)
    {
        IREQ::SetRequestInfo(header);
        m_param = param;
    }
    static void InterfaceParamConvert(const tagNET_CTRL_RECORDSET_PARAM* src, tagNET_CTRL_RECORDSET_PARAM* dst);
    tagNET_CTRL_RECORDSET_PARAM m_param{};
};

class CReqRecordUpdaterUpdate : public CReqRecordSetParam {
public:
    CReqRecordUpdaterUpdate() : CReqRecordSetParam("RecordUpdater.update") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
};

class CReqRecordUpdaterRemove : public CReqRecordSetParam {
public:
    CReqRecordUpdaterRemove() : CReqRecordSetParam("RecordUpdater.remove") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
};

class CReqRcordUpdaterImport : public CReqRecordSetParam {
public:
    CReqRcordUpdaterImport() : CReqRecordSetParam("RecordUpdater.import") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void PacketGpsLocationRecords(NetSDK::Json::Value& out, const tagNET_RECORD_GPS_LOCATION_INFO* record);
};

// Read: the record is read into a full-size copy of the caller's and given
// back by the caller's dwSize once the reply is understood (GiveBack).
class CReqRcordUpdaterGet : public CReqRecordSetParam {
public:
    CReqRcordUpdaterGet() : CReqRecordSetParam("RecordUpdater.get") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // Copies the record read into the caller's record at m_param.pBuf.
    void GiveBack() const;

private:
    std::unique_ptr<recordset::RecordCopy> m_copy;
};

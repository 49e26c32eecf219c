// The "RecordUpdater" requests (see ReqRecordUpdater.h).
#include "netsdk/requests/ReqRecordUpdater.h"

#include <cstring>

#include "netsdk/requests/ParamConvert.h"

namespace {

using NetSDK::Json::Value;
namespace pc = ParamConvert;

struct KindName {
    _EM_NET_RECORD_TYPE kind;
    const char* name;
};
// Kinds 6, 7, 12, 13 and 16 have no record set a device serves by name.
constexpr KindName kRecordNames[] = {
    {NET_RECORD_TRAFFICREDLIST, "TrafficRedList"},
    {NET_RECORD_TRAFFICBLACKLIST, "TrafficBlackList"},
    {NET_RECORD_BURN_CASE, "BurnInfoRecord"},
    {NET_RECORD_ACCESSCTLCARD, "AccessControlCard"},
    {NET_RECORD_ACCESSCTLPWD, "AccessControlCustomPassword"},
    {NET_RECORD_TRAFFICFLOW_STATE, "TrafficFlow"},
    {NET_RECORD_VIDEOTALKLOG, "VideoTalkLog"},
    {NET_RECORD_REGISTERUSERSTATE, "RegistarUserState"},
    {NET_RECORD_VIDEOTALKCONTACT, "VideoTalkContact"},
    {NET_RECORD_COMMODITYNOTICE, "CommodityNotice"},
    {NET_RECORD_HEALTHCARENOTICE, "HealthCareNotice"},
    {NET_RECORD_GPS_LOCATION, "GPSLocation"},
};

using Param = tagNET_CTRL_RECORDSET_PARAM;
const pc::Member kParamMembers[] = {
    pc::block(offsetof(Param, emType), 4),
    pc::block(offsetof(Param, pBuf), sizeof(void*)),
    pc::block(offsetof(Param, nBufLen), 4),
};
using Insert = tagNET_CTRL_RECORDSET_INSERT_PARAM;
const pc::Member kInsertMembers[] = {
    pc::block(offsetof(Insert, stuInsertInput), sizeof(tagNET_RECORDSET_INSERT_INPUT)),
    pc::block(offsetof(Insert, stuInsertResult), sizeof(tagNET_RECORDSET_INSERT_RESULT)),
};

// "result" by the JSON library's boolean read (a non-zero number, a non-empty
// text, array or object are true; missing is false).
bool resultTrue(const Value& reply) { return reply["result"].asBool(); }

}  // namespace

// --- instance ------------------------------------------------------------------------------

CReqRecordUpdaterInstance::CReqRecordUpdaterInstance(const char* name)
    : IREQ("RecordUpdater.factory.instance"), m_name(name != nullptr ? name : "")
{
}

bool CReqRecordUpdaterInstance::OnSerialize(Value& root)
{
    root["params"]["name"] = m_name;
    return true;
}

bool CReqRecordUpdaterInstance::OnDeserialize(const Value& reply)
{
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

const char* CReqRecordUpdaterInstance::GetRecordNameByType(_EM_NET_RECORD_TYPE kind)
{
    for (const KindName& k : kRecordNames)
        if (k.kind == kind) return k.name;
    return "";
}

// --- parameters ----------------------------------------------------------------------------

void CReqRecordSetParam::InterfaceParamConvert(const Param* src, Param* dst)
{
    if (src == nullptr || dst == nullptr) return;
    pc::Convert(src, dst, kParamMembers);
}

CReqRcordUpdaterInsert::CReqRcordUpdaterInsert() : IREQ("RecordUpdater.insert") { m_param.dwSize = sizeof m_param; }

void CReqRcordUpdaterInsert::SetRequestInfo(const tagReqPublicParam& header, const Insert& param)
{
    IREQ::SetRequestInfo(header);
    m_param = param;
}

void CReqRcordUpdaterInsert::InterfaceParamConvert(const Insert* src, Insert* dst)
{
    if (src == nullptr || dst == nullptr) return;
    pc::Convert(src, dst, kInsertMembers);
}

// --- insert --------------------------------------------------------------------------------

bool CReqRcordUpdaterInsert::OnSerialize(Value& root)
{
    const _EM_NET_RECORD_TYPE kind = m_param.stuInsertInput.emType;
    recordset::RecordCopy record(kind, m_param.stuInsertInput.pRecord);
    if (!record.valid()) return recordset::RecordSize(kind) == 0;  // a kind without a record writes nothing
    CReqRecordUpdaterPacket::PacketRecord(root["params"]["record"], kind, record.data());
    return true;
}

bool CReqRcordUpdaterInsert::OnDeserialize(const Value& reply)
{
    if (!resultTrue(reply)) return false;
    m_param.stuInsertResult.nRecNo = reply["params"]["recno"].asInt();
    return true;
}

// --- update, remove, import ------------------------------------------------------------------

bool CReqRecordUpdaterUpdate::OnSerialize(Value& root)
{
    const _EM_NET_RECORD_TYPE kind = m_param.emType;
    if (!recordset::HasRecordNumber(kind)) return true;  // nothing written
    recordset::RecordCopy record(kind, m_param.pBuf);
    if (!record.valid()) return false;
    root["params"]["recno"] = recordset::RecordNumberOf(kind, record.data());
    CReqRecordUpdaterPacket::PacketRecord(root["params"]["record"], kind, record.data());
    return true;
}

bool CReqRecordUpdaterRemove::OnSerialize(Value& root)
{
    if (m_param.pBuf == nullptr) return false;
    int32_t recno = 0;
    std::memcpy(&recno, m_param.pBuf, sizeof recno);
    root["params"]["recno"] = recno;
    return true;
}

void CReqRcordUpdaterImport::PacketGpsLocationRecords(Value& out, const tagNET_RECORD_GPS_LOCATION_INFO* record)
{
    if (record != nullptr) CReqRecordUpdaterPacket::PacketGpsLocationRecord(out, *record);
}

bool CReqRcordUpdaterImport::OnSerialize(Value& root)
{
    if (m_param.pBuf == nullptr) return false;
    if (m_param.emType != NET_RECORD_GPS_LOCATION) return true;
    // Whole records only; the caller's bytes are read one record at a time
    // into an aligned copy.
    const int32_t count = m_param.nBufLen > 0
                              ? m_param.nBufLen / static_cast<int32_t>(sizeof(tagNET_RECORD_GPS_LOCATION_INFO))
                              : 0;
    const auto* bytes = static_cast<const unsigned char*>(m_param.pBuf);
    Value& records = root["params"]["records"];
    for (int32_t i = 0; i < count; ++i) {
        tagNET_RECORD_GPS_LOCATION_INFO one;
        std::memcpy(&one, bytes + static_cast<std::size_t>(i) * sizeof one, sizeof one);
        PacketGpsLocationRecords(records[static_cast<unsigned>(i)], &one);
    }
    return true;
}

// --- read ----------------------------------------------------------------------------------

bool CReqRcordUpdaterGet::OnSerialize(Value& root)
{
    if (m_param.pBuf == nullptr) return false;
    const _EM_NET_RECORD_TYPE kind = m_param.emType;
    if (!recordset::HasRecordNumber(kind)) return true;
    m_copy = std::make_unique<recordset::RecordCopy>(kind, m_param.pBuf);
    if (!m_copy->valid()) return false;
    root["params"]["recno"] = recordset::RecordNumberOf(kind, m_copy->data());
    return true;
}

bool CReqRcordUpdaterGet::OnDeserialize(const Value& reply)
{
    if (!resultTrue(reply)) return false;
    if (m_copy == nullptr || !m_copy->valid()) return true;  // a kind without a reader
    const Value& record = reply["params"]["record"];
    // A record that is not an object (a number, a text, an array) is refused:
    // read as an object without members it would report the caller's old
    // record as the device's answer (a failure reported as success). The
    // traffic flow reader finds what it finds.
    if (record.type() != NetSDK::Json::objectValue && m_param.emType != NET_RECORD_TRAFFICFLOW_STATE) return false;
    const int r = CReqFindNextDBRecord::ParseRecord(record, m_param.emType, m_copy->data());
    // The traffic flow reader finds what it finds.
    return m_param.emType == NET_RECORD_TRAFFICFLOW_STATE || r == 1;
}

void CReqRcordUpdaterGet::GiveBack() const
{
    if (m_copy != nullptr) m_copy->giveBack(m_param.pBuf);
}

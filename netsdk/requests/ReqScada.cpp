// The "SCADA" readers (see ReqScada.h).
#include "netsdk/requests/ReqScada.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <strings.h>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

using NetSDK::Json::Value;
namespace pc = ParamConvert;

// Each OnDeserialize here passes this gate before it touches its output, so a refused reply leaves
// the records or lists as they were before the call.
bool scadaReply(const Value& reply)
{
    return reply["result"].asBool() && !reply["params"].isNull();
}

// Lists are tested by their exact type because size() also counts the members of an object, and
// those can't be reached by a number.
bool scadaIsArray(const Value& v) { return v.type() == NetSDK::Json::arrayValue; }

// N is deduced from the array itself, so the limit handed on follows the field when its size
// changes; a plain pointer doesn't compile here.
template <std::size_t N>
void scadaText(const Value& v, char (&field)[N])
{
    GetJsonString(v, field, static_cast<int>(N), true);
}

// --- versioned copies ------------------------------------------------------------------------

using PointList = tagNET_SCADA_POINT_LIST;
// The tables below name every member to be carried over except dwSize. A member added to a record
// must be added to its table too, or the copy between the caller's record and the request's leaves
// it out.
const pc::Member kPointListMembers[] = {
    pc::block(offsetof(PointList, nIndexNum), 4),
    pc::block(offsetof(PointList, anIndex), sizeof(PointList::anIndex)),
    pc::text(offsetof(PointList, szPath), sizeof(PointList::szPath)),
};
// The nested entries take a function over untyped pointers, so each record kind gets a small
// wrapper that binds its own table.
void convertPointList(const void* f, void* t) { pc::Convert(f, t, kPointListMembers); }
// The text size is a literal here and must be changed together with the field.
const pc::Member kInPointListMembers[] = {
    pc::text(offsetof(tagNET_IN_SCADA_POINT_LIST_INFO, szPointType), 64),
};
void convertInPointList(const void* f, void* t) { pc::Convert(f, t, kInPointListMembers); }
// The count and the array are separate entries. Each of the 256 elements is a record with a dwSize
// of its own and goes through its own table, which is why the constructor sets the size in each
// element and not just in the outer record.
const pc::Member kOutPointListMembers[] = {
    pc::block(offsetof(tagNET_OUT_SCADA_POINT_LIST_INFO, nPointListNum), 4),
    pc::nestedArray(offsetof(tagNET_OUT_SCADA_POINT_LIST_INFO, stuPointList), 256, convertPointList),
};
void convertOutPointList(const void* f, void* t) { pc::Convert(f, t, kOutPointListMembers); }
// The caller's record holds an input and an output half. Each is converted as a record of its own,
// so the two can differ in version independently of the outer one.
const pc::Member kPointListInfoMembers[] = {
    pc::nested(offsetof(tagNET_SCADA_POINT_LIST_INFO, stuIn), convertInPointList, sizeof(tagNET_IN_SCADA_POINT_LIST_INFO)),
    pc::nested(offsetof(tagNET_SCADA_POINT_LIST_INFO, stuOut), convertOutPointList, sizeof(tagNET_OUT_SCADA_POINT_LIST_INFO)),
};

using PointInfo = tagNET_SCADA_POINT_INFO;
// The counts nYXNum and nYCNum travel beside their arrays, and the arrays are copied at full
// length whatever the counts say.
const pc::Member kPointInfoMembers[] = {
    pc::text(offsetof(PointInfo, szDevName), 64),
    pc::block(offsetof(PointInfo, nYXNum), 4),
    pc::block(offsetof(PointInfo, anYX), sizeof(PointInfo::anYX)),
    pc::block(offsetof(PointInfo, nYCNum), 4),
    pc::block(offsetof(PointInfo, afYC), sizeof(PointInfo::afYC)),
};
void convertPointInfo(const void* f, void* t) { pc::Convert(f, t, kPointInfoMembers); }
const pc::Member kInInfoMembers[] = {pc::block(offsetof(tagNET_IN_SCADA_INFO, emPointType), 4)};
void convertInInfo(const void* f, void* t) { pc::Convert(f, t, kInInfoMembers); }
const pc::Member kOutInfoMembers[] = {
    pc::block(offsetof(tagNET_OUT_SCADA_INFO, nPointInfoNum), 4),
    pc::nestedArray(offsetof(tagNET_OUT_SCADA_INFO, stuPointInfo), 8, convertPointInfo),
};
void convertOutInfo(const void* f, void* t) { pc::Convert(f, t, kOutInfoMembers); }
const pc::Member kInfoMembers[] = {
    pc::nested(offsetof(tagNET_SCADA_INFO, stuIn), convertInInfo, sizeof(tagNET_IN_SCADA_INFO)),
    pc::nested(offsetof(tagNET_SCADA_INFO, stuOut), convertOutInfo, sizeof(tagNET_OUT_SCADA_INFO)),
};

using CapsItem = tagNET_OUT_SCADA_CAPS_ITEM;
// For an array of texts the size is that of the whole array and the last argument is the number of
// texts in it, here 16 names.
const pc::Member kCapsItemMembers[] = {
    pc::text(offsetof(CapsItem, szDevType), 32),
    pc::block(offsetof(CapsItem, nDevNameNum), 4),
    pc::text(offsetof(CapsItem, szDevNames), sizeof(CapsItem::szDevNames), 16),
};
void convertCapsItem(const void* f, void* t) { pc::Convert(f, t, kCapsItemMembers); }
const pc::Member kInCapsMembers[] = {pc::block(offsetof(tagNET_IN_SCADA_CAPS, emCapsType), 4)};
void convertInCaps(const void* f, void* t) { pc::Convert(f, t, kInCapsMembers); }
const pc::Member kOutCapsMembers[] = {
    pc::block(offsetof(tagNET_OUT_SCADA_CAPS, nCapsNum), 4),
    pc::nestedArray(offsetof(tagNET_OUT_SCADA_CAPS, stuItems), 16, convertCapsItem),
};
void convertOutCaps(const void* f, void* t) { pc::Convert(f, t, kOutCapsMembers); }
const pc::Member kCapsMembers[] = {
    pc::nested(offsetof(tagNET_SCADA_CAPS, stuIn), convertInCaps, sizeof(tagNET_IN_SCADA_CAPS)),
    pc::nested(offsetof(tagNET_SCADA_CAPS, stuOut), convertOutCaps, sizeof(tagNET_OUT_SCADA_CAPS)),
};

using ById = tagNET_SCADA_INFO_BY_ID;
// Only the pointer pstuInfo is copied, not the points behind it, so both records refer to the same
// array of the caller. The ids are 128 texts laid end to end, each taking 64 bytes.
const pc::Member kByIdMembers[] = {
    pc::text(offsetof(ById, szDeviceID), 64),
    pc::block(offsetof(ById, nIDNum), 4),
    pc::text(offsetof(ById, szIDs), sizeof(ById::szIDs), 128),
    pc::block(offsetof(ById, nMaxCount), 4),
    pc::block(offsetof(ById, nRetCount), 4),
    pc::block(offsetof(ById, pstuInfo), sizeof(void*)),
};
using Point = tagNET_SCADA_POINT_BY_ID_INFO;
// Both forms of each value, integer and float, are carried; readValue decides which of them a
// reply fills.
const pc::Member kPointMembers[] = {
    pc::block(offsetof(Point, emPointType), 4),   pc::text(offsetof(Point, szID), 64),
    pc::block(offsetof(Point, nMeasuredVal), 4),  pc::block(offsetof(Point, fMeasuredVal), 4),
    pc::block(offsetof(Point, nSetupVal), 4),     pc::block(offsetof(Point, fSetupVal), 4),
    pc::block(offsetof(Point, nStatus), 4),       pc::block(offsetof(Point, stuRecordTime), sizeof(NET_TIME)),
};

// Indexed by emPointType. Entry 0 has no name, so the range must be tested before the table is
// used, as OnSerialize does with 1 to 3.
constexpr const char* kInfoTypes[] = {nullptr, "All", "YC", "YX"};
// The position in this table is the value stored in emPointType. The first two entries are null
// and must not reach strcasecmp, so the search loop starts at 2.
constexpr const char* kByIdTypes[] = {nullptr, nullptr, "YC", "YX", "YT", "YK"};

// "MeasuredVal" and "SetupVal": a real gives the float; a non-zero integer
// reading (a fraction cut) gives the integer.
void readValue(const Value& v, int32_t& n, float& f)
{
    // The two outputs are filled independently: a real 2.5 gives f = 2.5 and n = 2, while 0.4
    // gives f = 0.4 and leaves n as it was.
    if (v.isDouble()) f = v.asFloat();
    if (v.isNumeric()) {
        const double d = v.asDouble();
        // The range is tested before the cast because converting a double that doesn't fit an
        // int32_t is undefined. The upper bound is exclusive: 2147483647.0 passes, 2147483648.0
        // doesn't. A NaN fails both comparisons and leaves n alone.
        if (d >= -2147483648.0 && d < 2147483648.0 && static_cast<int32_t>(d) != 0) n = static_cast<int32_t>(d);
    }
}

}  // namespace

// --- point list --------------------------------------------------------------------------

CReqSCADAGetPointList::CReqSCADAGetPointList() : IREQ("SCADA.getPointList")
{
    // A record's own dwSize tells the versioned copy how much of it exists, so the input, the
    // output and each list element get theirs before any conversion runs.
    m_in.dwSize = sizeof m_in;
    m_out.dwSize = sizeof m_out;
    for (auto& p : m_out.stuPointList) p.dwSize = sizeof p;
}

bool CReqSCADAGetPointList::OnSerialize(Value& root)
{
    // A type that fills the whole field has no terminating NUL. strnlen stops at the field's end,
    // and the string adds the terminator that c_str() needs.
    const std::string type(m_in.szPointType, ::strnlen(m_in.szPointType, sizeof m_in.szPointType));
    SetJsonString(root["params"]["type"], type.c_str(), true);
    return true;
}

bool CReqSCADAGetPointList::OnDeserialize(const Value& reply)
{
    if (!scadaReply(reply)) return false;
    const Value& info = reply["params"]["info"];
    if (!scadaIsArray(info)) return false;
    // A reply of 300 points gives a count of 256, the capacity of the array. The explicit size_t
    // lets std::min compare two counts that may differ in type.
    m_out.nPointListNum = static_cast<int32_t>(std::min<std::size_t>(info.size(), std::size(m_out.stuPointList)));
    for (int32_t i = 0; i < m_out.nPointListNum; ++i) {
        const Value& e = info[static_cast<unsigned>(i)];
        PointList& p = m_out.stuPointList[i];
        // An element that isn't an object is still counted, and its slot keeps what it held. Slots
        // thus stay at the same positions as the reply's elements.
        if (e.type() != NetSDK::Json::objectValue) continue;
        if (scadaIsArray(e["Index"])) {
            // Capped by the capacity of anIndex, so the loop below stays inside both the reply's
            // list and the array.
            p.nIndexNum = static_cast<int32_t>(std::min<std::size_t>(e["Index"].size(), std::size(p.anIndex)));
            for (int32_t j = 0; j < p.nIndexNum; ++j) p.anIndex[j] = e["Index"][static_cast<unsigned>(j)].asInt();
        }
        if (!e["Path"].isNull()) scadaText(e["Path"], p.szPath);
    }
    return true;
}

void CReqSCADAGetPointList::InterfaceParamConvert(const tagNET_SCADA_POINT_LIST_INFO* src,
                                                  tagNET_SCADA_POINT_LIST_INFO* dst)
{
    // A null on either side makes the call do nothing.
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, kPointListInfoMembers);
}

// --- values ------------------------------------------------------------------------------

CReqSCADAGetInfo::CReqSCADAGetInfo() : IREQ("SCADA.getInfo")
{
    m_in.dwSize = sizeof m_in;
    m_out.dwSize = sizeof m_out;
    for (auto& p : m_out.stuPointInfo) p.dwSize = sizeof p;
}

bool CReqSCADAGetInfo::OnSerialize(Value& root)
{
    const int32_t t = m_in.emPointType;
    // A type outside 1 to 3 is sent as an explicit null, so "type" is present in each request; 2,
    // for example, goes out as "YC".
    root["params"]["type"] = t >= 1 && t <= 3 ? Value(kInfoTypes[t]) : Value();
    return true;
}

bool CReqSCADAGetInfo::OnDeserialize(const Value& reply)
{
    if (!scadaReply(reply)) return false;
    const Value& info = reply["params"]["info"];
    if (!scadaIsArray(info)) return false;
    // At most 8 devices fit; further ones are dropped and not counted.
    m_out.nPointInfoNum = static_cast<int32_t>(std::min<std::size_t>(info.size(), std::size(m_out.stuPointInfo)));
    for (int32_t i = 0; i < m_out.nPointInfoNum; ++i) {
        const Value& e = info[static_cast<unsigned>(i)];
        PointInfo& p = m_out.stuPointInfo[i];
        if (e.type() != NetSDK::Json::objectValue) continue;
        if (!e["DevName"].isNull()) scadaText(e["DevName"], p.szDevName);
        // The two value lists are read separately. A device that sends just one of them leaves the
        // other's count and values untouched.
        if (scadaIsArray(e["YX"])) {
            p.nYXNum = static_cast<int32_t>(std::min<std::size_t>(e["YX"].size(), std::size(p.anYX)));
            for (int32_t j = 0; j < p.nYXNum; ++j) p.anYX[j] = e["YX"][static_cast<unsigned>(j)].asUInt();
        }
        if (scadaIsArray(e["YC"])) {
            p.nYCNum = static_cast<int32_t>(std::min<std::size_t>(e["YC"].size(), std::size(p.afYC)));
            for (int32_t j = 0; j < p.nYCNum; ++j) p.afYC[j] = e["YC"][static_cast<unsigned>(j)].asFloat();
        }
    }
    return true;
}

void CReqSCADAGetInfo::InterfaceParamConvert(const tagNET_SCADA_INFO* src, tagNET_SCADA_INFO* dst)
{
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, kInfoMembers);
}

// --- capabilities --------------------------------------------------------------------------

CReqSCADAGetCaps::CReqSCADAGetCaps() : IREQ("SCADA.getCaps")
{
    m_in.dwSize = sizeof m_in;
    m_out.dwSize = sizeof m_out;
    for (auto& p : m_out.stuItems) p.dwSize = sizeof p;
}

bool CReqSCADAGetCaps::OnSerialize(Value& root)
{
    // Unlike the point type above, an unknown capability type writes nothing at all, not even a
    // null "name".
    if (m_in.emCapsType == 1) root["params"]["name"] = "All";
    else if (m_in.emCapsType == 2) root["params"]["name"] = "DevInfo";
    return true;
}

bool CReqSCADAGetCaps::OnDeserialize(const Value& reply)
{
    if (!scadaReply(reply)) return false;
    // The list sits two levels down, under "caps" and then "DevInfo". This path is read for both
    // request types.
    const Value& items = reply["params"]["caps"]["DevInfo"];
    if (!scadaIsArray(items)) return false;
    m_out.nCapsNum = static_cast<int32_t>(std::min<std::size_t>(items.size(), std::size(m_out.stuItems)));
    for (int32_t i = 0; i < m_out.nCapsNum; ++i) {
        const Value& e = items[static_cast<unsigned>(i)];
        CapsItem& c = m_out.stuItems[i];
        if (e.type() != NetSDK::Json::objectValue) continue;
        scadaText(e["DevType"], c.szDevType);
        const Value& names = e["DevName"];
        // The size of "DevName" whatever its kind (an object's members count;
        // names come only from array entries).
        c.nDevNameNum = static_cast<int32_t>(std::min<std::size_t>(names.size(), std::size(c.szDevNames)));
        // Runs up to the capped count, so a device with 20 names fills the 16 texts and no more.
        for (int32_t j = 0; j < c.nDevNameNum; ++j) scadaText(names[static_cast<unsigned>(j)], c.szDevNames[j]);
    }
    return true;
}

void CReqSCADAGetCaps::InterfaceParamConvert(const tagNET_SCADA_CAPS* src, tagNET_SCADA_CAPS* dst)
{
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, kCapsMembers);
}

// --- points by id --------------------------------------------------------------------------

void CReqSCADAGetByID::SetRequestInfo(const tagReqPublicParam& header, const tagNET_SCADA_INFO_BY_ID& in)
{
    IREQ::SetRequestInfo(header);
    // One byte less than the field is copied. The last byte keeps the zero of its initializer, so
    // the id stays terminated even when the caller's text fills its field.
    std::memcpy(m_deviceId, in.szDeviceID, sizeof m_deviceId - 1);
    // The caller's count is not taken as it is: -1 becomes 0 and 500 becomes 128, the number of
    // texts in szIDs, which bounds the loop below.
    m_idCount = std::clamp(in.nIDNum, 0, 128);
    m_ids.clear();
    // The ids are copied into strings of this object, each cut at its 64-byte field, so
    // serializing doesn't need the caller's record any more.
    for (int32_t i = 0; i < m_idCount; ++i) m_ids.emplace_back(in.szIDs[i], ::strnlen(in.szIDs[i], 64));
}

bool CReqSCADAGetByID::OnSerialize(Value& root)
{
    Value& condition = root["params"]["condition"];
    condition["DeviceId"] = std::string(m_deviceId, ::strnlen(m_deviceId, sizeof m_deviceId));
    // With no ids the loop doesn't run and "ID" is left out of the condition, not sent as an empty
    // list.
    for (std::size_t i = 0; i < m_ids.size(); ++i) condition["ID"][static_cast<unsigned>(i)] = m_ids[i];
    return true;
}

bool CReqSCADAGetByID::OnDeserialize(const Value& reply)
{
    if (!scadaReply(reply)) return false;
    const Value& info = reply["params"]["info"];
    // Cleared only once the reply is accepted. From here on the list holds points of this reply
    // alone.
    m_points.clear();
    // A reply without a list counts as success with no points, whereas the point list, value and
    // capability readers refuse such a reply.
    if (!scadaIsArray(info)) return true;
    for (unsigned i = 0; i < info.size(); ++i) {
        const Value& e = info[i];
        if (e.isNull()) continue;  // any other element gives a record
        Point p{};
        p.dwSize = sizeof p;
        if (e["Type"].isString()) {
            // The comparison ignores case: "yt" gives 4, its position in the table. A name that
            // isn't there leaves the type at 0.
            const std::string type = e["Type"].asString().substr(0, 63);
            for (int t = 2; t <= 5; ++t)
                if (strcasecmp(type.c_str(), kByIdTypes[t]) == 0) p.emPointType = t;
        }
        scadaText(e["ID"], p.szID);
        readValue(e["MeasuredVal"], p.nMeasuredVal, p.fMeasuredVal);
        readValue(e["SetupVal"], p.nSetupVal, p.fSetupVal);
        const Value& status = e["Status"];
        // A status outside 0 to 6 is ignored, and the field keeps the 0 of the fresh record.
        if (!status.isNull() && status.asInt() >= 0 && status.asInt() <= 6) p.nStatus = status.asInt();
        if (e["RecordTime"].isString()) GetJsonTime(e["RecordTime"], p.stuRecordTime);
        // The list grows with the reply; the capacity nMaxCount of the caller's record plays no
        // part here.
        m_points.push_back(p);
    }
    return true;
}

void CReqSCADAGetByID::InterfaceParamConvert(const tagNET_SCADA_INFO_BY_ID* src, tagNET_SCADA_INFO_BY_ID* dst)
{
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, kByIdMembers);
}

void CReqSCADAGetByID::InterfaceParamConvert(const tagNET_SCADA_POINT_BY_ID_INFO* src,
                                             tagNET_SCADA_POINT_BY_ID_INFO* dst)
{
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, kPointMembers);
}

// --- attached devices ------------------------------------------------------------------------

void CReqSCADAGetDeviceList::InterfaceParamConvert(const tagNET_SCADA_DEVICE_LIST* src, tagNET_SCADA_DEVICE_LIST* dst)
{
    using T = tagNET_SCADA_DEVICE_LIST;
    // The array of entries itself is not carried, just the pointer to it, so both records share
    // the caller's memory.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(T, nMaxCount), sizeof(T::nMaxCount)),
        ParamConvert::block(offsetof(T, nRetCount), sizeof(T::nRetCount)),
        ParamConvert::block(offsetof(T, pstuDeviceInfo), sizeof(T::pstuDeviceInfo))};
    ParamConvert::Convert(src, dst, kMembers);
}

bool CReqSCADAGetDeviceList::OnDeserialize(const Value& reply)
{
    if (!scadaReply(reply)) return false;
    const Value& devices = reply["params"]["devices"];
    m_devices.clear();
    // No list is a valid answer here and leaves m_devices empty.
    if (!scadaIsArray(devices)) return true;
    for (unsigned i = 0; i < devices.size(); ++i) {
        const Value& e = devices[i];
        if (e.isNull()) continue;  // any other element gives an entry
        // Starts zeroed for each element, so nothing of the previous entry carries over into the
        // next.
        tagNET_SCADA_DEVICE_ENTRY d{};
        scadaText(e["DeviceId"], d.szDeviceID);
        scadaText(e["DevName"], d.szDevName);
        m_devices.push_back(d);
    }
    return true;
}

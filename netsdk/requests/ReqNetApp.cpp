// The network-interface and stream-URL requests (see ReqNetApp.h).
#include "netsdk/requests/ReqNetApp.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>

#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

using NetSDK::Json::Value;

// Returned by each Deserialize here when the reply text does not parse as a JSON object, as
// opposed to a refusal reported by the device.
constexpr int kReturnData = static_cast<int>(NET_SDK_ERROR_RETURN_DATA);

// The call as these requests write it: "method", "session", "id", "object"
// always, then "params" (null unless given).
char* writeCall(IREQ& r, const Value* params, int& length, bool withObject = true)
{
    Value root;
    root["method"] = r.m_method;
    root["session"] = r.m_session;
    root["id"] = r.m_id;
    // The instance request passes false because it has no object yet: its reply is what supplies
    // the id. The key is then left out entirely, not sent as 0.
    if (withObject) root["object"] = r.m_object;
    // A default Value is JSON null, so a call without parameters still carries "params":null.
    root["params"] = params != nullptr ? *params : Value();
    NetSDK::Json::FastWriter w;
    // Without this the writer appends a line feed, which would be sent and counted in the length.
    w.omitEndingLineFeed();
    const std::string text = w.write(root);
    // The caller receives this array and has to release it with delete[]. The extra byte holds the
    // terminator, which the reported length leaves out: a text of 90 bytes takes 91 and reports
    // 90.
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    length = static_cast<int>(text.size());
    return out;
}

// Parses exactly the given number of bytes, so the text needs no terminator. Only an object at the
// top level passes, because the callers go on to look up members by name, which an array or a
// plain number does not allow.
bool parseReply(const char* text, int length, Value& reply)
{
    if (text == nullptr || length <= 0) return false;
    return NetSDK::Json::Reader().parse(std::string(text, static_cast<std::size_t>(length)), reply, false) &&
           reply.type() == NetSDK::Json::objectValue;
}

// Fills a fixed array from a JSON string. The whole field is zeroed first and at most N - 1 bytes
// are copied, so the result is terminated: with N = 16, a text of 20 bytes keeps its first 15. A
// value that is not a string leaves the field empty.
template <std::size_t N>
void rawText(const Value& v, char (&field)[N])
{
    std::memset(field, 0, N);
    if (!v.isString()) return;
    const std::string s = v.asString();
    std::memcpy(field, s.data(), std::min(s.size(), N - 1));
}

}  // namespace

// --- WPS connection ---------------------------------------------------------------------------

namespace {
// A caller's fixed text up to its terminator or its end.
template <std::size_t N>
std::string boundedText(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte without a terminator is taken whole
    // and nothing behind it is read.
    return std::string(field, ::strnlen(field, N));
}
}  // namespace

char* CReqControlWifiConnectByWps::Serialize(int& length)
{
    Value root;
    root["method"] = m_method;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    if (m_param != nullptr) {
        // The reference is taken once and filled in place; the lookup itself creates "params" and
        // "info", which is why it stays inside the null test.
        Value& info = root["params"]["info"];
        info["SSID"] = boundedText(m_param->stuWpsIn.szSSID);
        info["ApPin"] = boundedText(m_param->stuWpsIn.szApPin);
        info["WLanPin"] = boundedText(m_param->stuWpsIn.szWLanPin);
        info["Type"] = m_param->stuWpsIn.nType;
    }
    return CopyText(root.toFastString(), length);
}

// The reply is written straight into the record given to SetRequestInfo, so that record has to
// stay alive until this returns.
int CReqControlWifiConnectByWps::Deserialize(const char* text, int length)
{
    Value reply;
    if (!parseReply(text, length, reply)) return kReturnData;
    if (!reply["result"].asBool()) return static_cast<int>(ParseErrorCode(reply));
    // A missing "params" or "info" reads as null here, so one null test on the last step covers
    // all three.
    const Value& pin = reply["params"]["info"]["WLanPin"];
    // A reply without a pin leaves the output text as the caller had it; a pin of another JSON
    // type clears it.
    if (m_param != nullptr && !pin.isNull()) rawText(pin, m_param->stuWpsOut.szWLanPin);
    return 0;
}

// --- network interfaces ----------------------------------------------------------------------

char* CReqNetInterfaces::Serialize(int& length) { return writeCall(*this, nullptr, length); }

void CReqNetInterfaces::InterfaceParamConvert(const tagQXDEV_NETINTERFACE_INFO* src, tagQXDEV_NETINTERFACE_INFO* dst)
{
    using T = tagQXDEV_NETINTERFACE_INFO;
    namespace pc = ParamConvert;
    // One entry per member, located by its offset in the structure. The table is static and holds
    // no per-call state, so all calls share it.
    static const pc::Member kMembers[] = {
        pc::block(offsetof(T, bValid), sizeof(T::bValid)),
        pc::block(offsetof(T, bVirtual), sizeof(T::bVirtual)),
        pc::block(offsetof(T, nSpeed), sizeof(T::nSpeed)),
        pc::block(offsetof(T, nDHCPState), sizeof(T::nDHCPState)),
        pc::text(offsetof(T, szName), sizeof(T::szName)),
        pc::text(offsetof(T, szType), sizeof(T::szType)),
        pc::text(offsetof(T, szPhysicalAddress), sizeof(T::szPhysicalAddress)),
        pc::text(offsetof(T, szApSSID), sizeof(T::szApSSID)),
        pc::text(offsetof(T, szConnStatus), sizeof(T::szConnStatus)),
        pc::block(offsetof(T, nSupportedModes), sizeof(T::nSupportedModes)),
        pc::text(offsetof(T, szSupportedModes), sizeof(T::szSupportedModes), 64),
    };
    pc::Convert(src, dst, kMembers);
}

// The comparison is case-sensitive, so "working" gives -1. The empty text that Deserialize passes
// for a "DHCP" value that is not a string ends there too.
int CReqNetInterfaces::DHCPStateTransfStrToInt(const std::string& text)
{
    if (text == "Disable") return 0;
    if (text == "Working") return 1;
    if (text == "Success") return 2;
    return -1;
}

// Fills the caller's array in the order of the device's list. Only members present in the reply
// are written, so whatever the caller left in the other fields survives.
int CReqNetInterfaces::Deserialize(const char* text, int length)
{
    Value reply;
    if (!parseReply(text, length, reply)) return kReturnData;
    if (!reply["result"].asBool()) return static_cast<int>(ParseErrorCode(reply));
    const Value& list = reply["params"]["netInterface"];
    // An accepted reply without a usable list, or a request without a target array, still counts
    // as success; m_count then keeps its earlier value.
    if (m_interfaces == nullptr || list.type() != NetSDK::Json::arrayValue) return 0;
    // The count is limited before the loop because it is also the bound for writing into
    // m_interfaces: a list of 70 with a maximum of 64 fills 64 entries and drops the last six.
    m_count = static_cast<int>(std::min<uint32_t>(list.size(), QX_NET_INTERFACE_MAX));
    for (int i = 0; i < m_count; ++i) {
        const Value& e = list[static_cast<unsigned>(i)];
        // An entry that is not an object is passed over but still counted, so position i in the
        // array keeps matching position i in the reply.
        if (e.type() != NetSDK::Json::objectValue) continue;
        tagQXDEV_NETINTERFACE_INFO& out = m_interfaces[i];
        if (!e["Name"].isNull()) rawText(e["Name"], out.szName);
        if (!e["Type"].isNull()) rawText(e["Type"], out.szType);
        if (!e["PhysicalAddress"].isNull()) rawText(e["PhysicalAddress"], out.szPhysicalAddress);
        if (!e["ApSSID"].isNull()) rawText(e["ApSSID"], out.szApSSID);
        if (!e["ConnStatus"].isNull()) rawText(e["ConnStatus"], out.szConnStatus);
        if (!e["Valid"].isNull()) out.bValid = e["Valid"].asBool() ? 1 : 0;
        if (!e["Virtual"].isNull()) out.bVirtual = e["Virtual"].asBool() ? 1 : 0;
        if (!e["Speed"].isNull()) out.nSpeed = e["Speed"].asInt();
        if (!e["DHCP"].isNull()) out.nDHCPState = DHCPStateTransfStrToInt(e["DHCP"].isString() ? e["DHCP"].asString() : "");
        const Value& modes = e["SupportedModes"];
        if (modes.type() == NetSDK::Json::arrayValue) {
            // Limited to the rows of szSupportedModes, since the loop below uses this number as
            // its bound. When "SupportedModes" is no array, both the number and the texts stay as
            // they were.
            out.nSupportedModeNum =
                static_cast<int32_t>(std::min<std::size_t>(modes.size(), std::size(out.szSupportedModes)));
            for (int j = 0; j < out.nSupportedModeNum; ++j) rawText(modes[static_cast<unsigned>(j)], out.szSupportedModes[j]);
        }
    }
    return 0;
}

// --- stream URLs -------------------------------------------------------------------------

char* CReqGetRtspUrlInstance::Serialize(int& length) { return writeCall(*this, nullptr, length, false); }

int CReqGetRtspUrlInstance::Deserialize(const char* text, int length)
{
    Value reply;
    if (!parseReply(text, length, reply)) return kReturnData;
    // A null "result" leaves m_object untouched, and the test below then judges the value it
    // already had. A "result" of false reads as 0 and so ends as an error.
    if (!reply["result"].isNull()) m_object = reply["result"].asUInt();
    return m_object != 0 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

// The size has to be set here because m_list is later the source of a versioned copy, which goes
// by the size each side declares.
CReqGetRtspUrl::CReqGetRtspUrl() : IREQ("StreamApp.getStreamURLList") { m_list.dwSize = sizeof m_list; }

char* CReqGetRtspUrl::Serialize(int& length)
{
    Value params;
    // The device takes a list, so channel 3 goes out as "channels":[3]. The unsigned suffix
    // selects the array index; a plain 0 could also be taken as a null key pointer.
    params["channels"][0u] = m_channel;
    return writeCall(*this, &params, length);
}

int CReqGetRtspUrl::Deserialize(const char* text, int length)
{
    Value reply;
    if (!parseReply(text, length, reply)) return kReturnData;
    if (!reply["result"].isNull()) m_respondType = reply["result"].asBool() ? 1 : 0;
    // Only the first entry of the reply's "channels" is read, matching the single channel that
    // Serialize asks for.
    const Value& channels = reply["params"]["channels"];
    if (channels.type() == NetSDK::Json::arrayValue && channels.size() > 0) {
        const Value& first = channels[0u];
        if (first.type() == NetSDK::Json::objectValue) {
            if (!first["channel"].isNull()) m_list.nChannel = first["channel"].asInt();
            // Reset before counting, so a second reply on the same object does not add to the
            // first one's number.
            m_list.nUrlNum = 0;
            const Value& urls = first["URLList"];
            if (urls.type() == NetSDK::Json::arrayValue) {
                const auto n = static_cast<uint32_t>(std::min<std::size_t>(urls.size(), std::size(m_list.szURLList)));
                for (uint32_t i = 0; i < n; ++i) {
                    GetJsonString(urls[i], m_list.szURLList[i], sizeof m_list.szURLList[i], true);
                    ++m_list.nUrlNum;
                }
            }
        }
    }
    // The list may have been filled even when this returns an error; the code depends on
    // m_respondType alone.
    return m_respondType == 1 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

void CReqGetRtspUrl::InterfaceParamConvert(const tagNET_DEV_RTSPURL_LIST* src, tagNET_DEV_RTSPURL_LIST* dst)
{
    // Each URL has an entry of its own, 128 bytes apart. The array starts at byte 12, so
    // URL_TEXT(7) covers bytes 908 to 1035 and ends exactly at the structure's 1036.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(tagNET_DEV_RTSPURL_LIST, nChannel), 4),
        ParamConvert::block(offsetof(tagNET_DEV_RTSPURL_LIST, nUrlNum), 4),
#define URL_TEXT(i) ParamConvert::text(offsetof(tagNET_DEV_RTSPURL_LIST, szURLList) + 128 * (i), 128)
        URL_TEXT(0), URL_TEXT(1), URL_TEXT(2), URL_TEXT(3), URL_TEXT(4), URL_TEXT(5), URL_TEXT(6), URL_TEXT(7),
#undef URL_TEXT
    };
    // GetRtspUrlInfo hands its caller's pointer on unchecked, so null is stopped here.
    if (src == nullptr || dst == nullptr) return;
    ParamConvert::Convert(src, dst, kMembers);
}

void CReqGetRtspUrl::GetRtspUrlInfo(tagNET_DEV_RTSPURL_LIST* out) const { InterfaceParamConvert(&m_list, out); }

char* CReqGetRtspUrlDestroy::Serialize(int& length) { return writeCall(*this, nullptr, length); }

int CReqGetRtspUrlDestroy::Deserialize(const char* text, int length)
{
    Value reply;
    if (!parseReply(text, length, reply)) return kReturnData;
    if (!reply["result"].isNull()) m_respondType = reply["result"].asBool() ? 1 : 0;
    // Success needs a "result" of true; any other outcome takes its code from the reply's error.
    return m_respondType == 1 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

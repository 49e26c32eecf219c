// Network configurations of the device's streaming and small switches: the
// RTSP service, the multicast groups (read through the configuration
// request object), the "STP" switch, event messages by phone ("Mobile") and
// the page size of the low-rate wireless network.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/requests/ReqConfig.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

#define TALVO_RTSP_MEMBER(m)                                                                          \
    {                                                                                                 \
        static_cast<uint32_t>(offsetof(tagCFG_RTSP_INFO_IN, m)),                                      \
            static_cast<uint32_t>(sizeof(tagCFG_RTSP_INFO_IN::m)), ParamCopy::Kind::Bytes, 0, nullptr \
    }
const ParamCopy::Member kRtspMembers[] = {
    TALVO_RTSP_MEMBER(bEnable),     TALVO_RTSP_MEMBER(nPort),       TALVO_RTSP_MEMBER(nRtpStartPort),
    TALVO_RTSP_MEMBER(nRtpEndPort), TALVO_RTSP_MEMBER(bHttpEnable), TALVO_RTSP_MEMBER(nHttpPort),
};
#undef TALVO_RTSP_MEMBER
// Both directions share one layout.
static_assert(sizeof(tagCFG_RTSP_INFO_IN) == sizeof(tagCFG_RTSP_INFO_OUT));
static_assert(offsetof(tagCFG_RTSP_INFO_IN, nHttpPort) == offsetof(tagCFG_RTSP_INFO_OUT, nHttpPort));
const ParamCopy::Layout kRtsp = {kRtspMembers, 6, sizeof(tagCFG_RTSP_INFO_IN)};

// The six members after the size word, each while both records' sizes (and
// the lengths given) cover it; neither size word is written.
void ConvertInputParamRTSP(const tagCFG_RTSP_INFO_IN* src, uint64_t srcLength, tagCFG_RTSP_INFO_IN* dst)
{
    ParamCopy::Copy(kRtsp, src, srcLength, dst, sizeof *dst);
}

void ConvertOutputParamRTSP(const tagCFG_RTSP_INFO_OUT* src, tagCFG_RTSP_INFO_OUT* dst, uint64_t dstLength)
{
    ParamCopy::Copy(kRtsp, src, sizeof *src, dst, dstLength);
}

const char* const kMulticastStreams[] = {"Main", "Extra1", "Extra2", "Extra3", "Snapshot", "Object"};

// The members of a multicast entry after its size word, copied while the
// source's size covers each of them.
void ConverInputMulticastInfo(const tagCFG_MULTICAST_INFO& src, uint64_t srcSize, tagCFG_MULTICAST_INFO& dst)
{
    struct Span {
        std::size_t offset;
        std::size_t width;
    };
    static const Span kSpans[] = {
        // the two reserved members (one byte, then three)
        {offsetof(tagCFG_MULTICAST_INFO, nStructSize), 1},       {offsetof(tagCFG_MULTICAST_INFO, nStructSize) + 1, 3},
        {offsetof(tagCFG_MULTICAST_INFO, bEnable), 1},
        {offsetof(tagCFG_MULTICAST_INFO, szMulticastAddr), 256}, {offsetof(tagCFG_MULTICAST_INFO, nPort), 4},
        {offsetof(tagCFG_MULTICAST_INFO, szLocalAddr), 256},     {offsetof(tagCFG_MULTICAST_INFO, nChannelID), 4},
        {offsetof(tagCFG_MULTICAST_INFO, nStreamType), 4},
    };
    for (const Span& s : kSpans) {
        if (s.offset + s.width <= srcSize) {
            std::memcpy(reinterpret_cast<uint8_t*>(&dst) + s.offset, reinterpret_cast<const uint8_t*>(&src) + s.offset,
                        s.width);
        }
    }
}

void Packet_Multicast_Info(Json::Value& v, const tagCFG_MULTICAST_INFO* entry)
{
    const tagCFG_MULTICAST_INFO& e = *entry;
    v["Enable"] = e.bEnable != 0;
    v["MulticastAddr"] = detail::Str(e.szMulticastAddr);
    v["Port"] = e.nPort;
    v["LocalAddr"] = detail::Str(e.szLocalAddr);
    v["Channel"] = e.nChannelID;
    v["StreamType"] = e.nStreamType >= 1 && e.nStreamType <= 5 ? kMulticastStreams[e.nStreamType] : "Main";
}

// One list of a working output into the caller's: its count and entries.
void ConverParamMulticast(const tagCFG_MULTICASTS_INFO& src, tagCFG_MULTICASTS_INFO& dst)
{
    const uint32_t count = std::min<uint32_t>(src.nCount, QX_MAX_MULTICAST_NUM);
    dst.nCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        ConverInputMulticastInfo(src.stuMulticast[i], src.stuMulticast[i].dwSize, dst.stuMulticast[i]);
    }
}

// Each list the working size covers (all four) and the caller sized in full
// takes the working count and entries; the caller's own size word of the
// whole output is not read (its buffer holds a whole output).
void ConvertOutputParamMulticast(const tagCFG_MULTICASTS_INFO_OUT* src, tagCFG_MULTICASTS_INFO_OUT* dst)
{
    tagCFG_MULTICASTS_INFO* const lists[] = {&dst->stuTSMulticast, &dst->stuRTPMulticast, &dst->stuQXIIMulticast,
                                             &dst->stuRTPAudioMulticast};
    const tagCFG_MULTICASTS_INFO* const from[] = {&src->stuTSMulticast, &src->stuRTPMulticast,
                                                  &src->stuQXIIMulticast, &src->stuRTPAudioMulticast};
    for (int k = 0; k < 4; ++k) {
        const uint64_t end =
            static_cast<uint64_t>(reinterpret_cast<uint8_t*>(lists[k]) - reinterpret_cast<uint8_t*>(dst)) +
            sizeof(tagCFG_MULTICASTS_INFO);
        if (src->dwSize < end || lists[k]->dwSize < sizeof(tagCFG_MULTICASTS_INFO)) {
            continue;
        }
        ConverParamMulticast(*from[k], *lists[k]);
    }
}

// The four groups of a multicast input, in the order of the device's table.
struct MulticastGroup {
    const char* name;
    tagCFG_MULTICAST_INFO* tagCFG_MULTICASTS_INFO_IN::*entries;
    int32_t tagCFG_MULTICASTS_INFO_IN::*count;
};
constexpr int kMulticastGroups = 4;
const MulticastGroup kMulticastGroupsOf[kMulticastGroups] = {
    {"TS", &tagCFG_MULTICASTS_INFO_IN::pTSMulti, &tagCFG_MULTICASTS_INFO_IN::nTSCount},
    {"RTP", &tagCFG_MULTICASTS_INFO_IN::pRTPMulti, &tagCFG_MULTICASTS_INFO_IN::nRTPCount},
    {"QXII", &tagCFG_MULTICASTS_INFO_IN::pQXIIMulti, &tagCFG_MULTICASTS_INFO_IN::nQXIICount},
    {"RTPAudio", &tagCFG_MULTICASTS_INFO_IN::pRTPAudioMulti, &tagCFG_MULTICASTS_INFO_IN::nRTPAudioCount},
};

// The caller's groups into a working input of full size: each group whose
// count the caller's size (and length) covers gets its count and, when the
// count is above 0 and the group has an address, a working copy of its
// entries in `entries`, which the working input points into (a negative
// count, or an array that cannot be had, leaves the group without entries).
// The caller's entries lie at the stride of the first one's size.
bool ConvertInputParamMulticast(const tagCFG_MULTICASTS_INFO_IN* src, uint32_t srcLength,
                                tagCFG_MULTICASTS_INFO_IN* dst,
                                std::vector<tagCFG_MULTICAST_INFO> (&entries)[kMulticastGroups])
{
    const uint32_t callerSize = std::min<uint32_t>(static_cast<uint32_t>(src->nStructSize), srcLength);
    for (int k = 0; k < kMulticastGroups; ++k) {
        const MulticastGroup& g = kMulticastGroupsOf[k];
        const int32_t* count = &(src->*g.count);
        const auto countEnd =
            static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(count) - reinterpret_cast<const uint8_t*>(src)) +
            sizeof(int32_t);
        if (countEnd > callerSize) {
            break;
        }
        dst->*g.count = *count;
        const auto* base = reinterpret_cast<const uint8_t*>(src->*g.entries);
        if (*count <= 0 || base == nullptr) {
            continue;
        }
        uint32_t firstSize = 0;
        std::memcpy(&firstSize, base, sizeof firstSize);
        const int32_t stride = static_cast<int32_t>(firstSize);
        // A first entry of size 0 or below is refused: a negative stride
        // walks before the caller's array (a read outside it), and 0 reads
        // the first entry's nothing for every entry, so that zeroed entries
        // would be stored over the device's groups in place of the caller's.
        if (stride < 1) {
            return false;
        }
        const int n = *count;
        try {
            entries[k].assign(static_cast<std::size_t>(n), tagCFG_MULTICAST_INFO{});
        } catch (const std::bad_alloc&) {
            entries[k].clear();
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const uint8_t* entry = base + static_cast<std::size_t>(i) * static_cast<uint32_t>(stride);
            uint32_t own = 0;
            std::memcpy(&own, entry, sizeof own);
            const uint64_t reach =
                std::min<uint64_t>({own, static_cast<uint32_t>(stride), sizeof(tagCFG_MULTICAST_INFO)});
            // Only the bytes the entry's size and the stride both cover are
            // read: an entry whose own size passes the stride would be read
            // past the caller's array (the last one) or from its neighbour.
            alignas(tagCFG_MULTICAST_INFO) uint8_t raw[sizeof(tagCFG_MULTICAST_INFO)] = {};
            std::memcpy(raw, entry, reach);
            tagCFG_MULTICAST_INFO& work = entries[k][static_cast<std::size_t>(i)];
            work.dwSize = sizeof work;
            ConverInputMulticastInfo(*reinterpret_cast<const tagCFG_MULTICAST_INFO*>(raw), reach, work);
        }
        dst->*g.entries = entries[k].data();
    }
    return true;
}

// An answer whose "result" is there and does not read true, and that holds
// no table: read as an empty configuration it would report the device's
// failure as success, so it is refused. An answer with its table is read
// whatever "result" says.
bool bareError(const Json::Value& root)
{
    return detail::ErrorAnswer(root) && AnswerTable(root).isNull();
}

void writeStpEnable(const uint8_t& on, Json::Value& doc)
{
    doc["Enable"] = on != 0;
}

void readStpEnable(const Json::Value& t, uint8_t& on)
{
    const Json::Value& enable = t["Enable"];
    if (detail::Present(enable)) {
        on = enable.asBool() ? 1 : 0;
    }
}

void readMobileMessages(const Json::Value& t, tagCFG_MOBILE_SMS_SETTINGS& m)
{
    const Json::Value& s = t["EventMessageSending"];
    if (detail::Present(s)) {
        if (detail::Present(s["Enable"])) {
            m.bEnable = s["Enable"].asBool() ? 1 : 0;
        }
        if (detail::Present(s["Type"])) {
            char type[8] = {};
            detail::Text(s["Type"], type);
            m.nMsgType = std::strcmp(type, "SMS") == 0 ? 1 : (std::strcmp(type, "MMS") == 0 ? 2 : 0);
        }
        detail::TextIfPresent(s["Title"], m.szTitle);
        const Json::Value& receivers = s["Receivers"];
        if (receivers.type() == Json::arrayValue) {
            m.nReceiverNum = std::min<int>(static_cast<int>(receivers.size()), 100);
            for (int i = 0; i < m.nReceiverNum; ++i) {
                detail::Text(receivers[i], m.szReceivers[i]);
            }
        }
    }
}

bool readLowRateWpanCaps(const Json::Value& caps, void* record)
{
    const Json::Value& size = caps["MaxPageSize"];
    if (detail::Present(size)) {
        const int32_t v = size.asInt();
        std::memcpy(record, &v, sizeof v);
    }
    return true;
}

void writeMobileMessages(const tagCFG_MOBILE_SMS_SETTINGS& m, Json::Value& doc)
{
    Json::Value& s = doc["EventMessageSending"];
    s["Enable"] = m.bEnable != 0;
    s["Type"] = m.nMsgType == 2 ? Json::Value("MMS") : (m.nMsgType == 1 ? Json::Value("SMS") : Json::Value());
    s["Title"] = detail::Str(m.szTitle);
    Json::Value& receivers = s["Receivers"];
    receivers = Json::Value(Json::arrayValue);
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(m.nReceiverNum), 100);
    for (uint32_t i = 0; i < count; ++i) {
        receivers.append(detail::Str(m.szReceivers[i]));
    }
}

}  // namespace

int Net_RTSP_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_RTSP_INFO_OUT)) {
        return 0;
    }
    tagCFG_RTSP_INFO_OUT work{};
    work.nStructSize = sizeof work;
    Json::Value root;
    int result = 0;
    if (ReadAnswer(text, root) && !bareError(root)) {
        const Json::Value& t = AnswerTable(root);
        if (detail::Present(t["Enable"])) {
            work.bEnable = t["Enable"].asBool() ? 1 : 0;
        }
        if (detail::Present(t["Port"])) {
            work.nPort = t["Port"].asInt();
        }
        const Json::Value& rtp = t["RTP"];
        if (detail::Present(rtp)) {
            work.nRtpStartPort = rtp["StartPort"].asInt();
            work.nRtpEndPort = rtp["EndPort"].asInt();
        }
        const Json::Value& http = t["RtspOverHttp"];
        if (detail::Present(http)) {
            work.bHttpEnable = http["Enable"].asBool() ? 1 : 0;
            work.nHttpPort = http["Port"].asInt();
        }
        detail::SetReturned(returnedLength, sizeof work);
        result = 1;
    }
    // The six members, within the caller's size; the caller's size word stays.
    ConvertOutputParamRTSP(&work, static_cast<tagCFG_RTSP_INFO_OUT*>(out), outLength);
    return result;
}

int Net_RTSP_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_RTSP_INFO_IN)) {
        return 0;
    }
    tagCFG_RTSP_INFO_IN work{};
    work.nStructSize = sizeof work;
    ConvertInputParamRTSP(static_cast<const tagCFG_RTSP_INFO_IN*>(in), inLength, &work);
    Json::Value doc;
    doc["Enable"] = work.bEnable != 0;
    doc["Port"] = work.nPort;
    doc["RTP"]["StartPort"] = work.nRtpStartPort;
    doc["RTP"]["EndPort"] = work.nRtpEndPort;
    doc["RtspOverHttp"]["Enable"] = work.bHttpEnable != 0;
    doc["RtspOverHttp"]["Port"] = work.nHttpPort;
    return WriteText(doc, out, outLength, Output::Kept);
}

int Net_Multicast_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_MULTICASTS_INFO_OUT)) {
        return 0;
    }
    auto work = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    std::memset(work.get(), 0, sizeof *work);
    work->dwSize = sizeof *work;
    Json::Value root;
    int result = 0;
    if (ReadAnswer(text, root) && !bareError(root)) {
        result = 1;
        // The table is read only from an answer that says it is one.
        if (detail::Present(root["result"])) {
            CReqConfig request;
            request.m_requestKind = QX_REQ_CONFIG_MULTICAST;
            request.pParam = work.get();
            result = request.Deserialize(text, static_cast<int>(std::strlen(text))) != 0 ? 1 : 0;
        }
    }
    if (result != 0) {
        detail::SetReturned(returnedLength, sizeof *work);
    }
    ConvertOutputParamMulticast(work.get(), static_cast<tagCFG_MULTICASTS_INFO_OUT*>(out));
    return result;
}

int Net_Multicast_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_MULTICASTS_INFO_IN)) {
        return 0;
    }
    const auto& caller = *static_cast<const tagCFG_MULTICASTS_INFO_IN*>(in);
    if (caller.nStructSize < 1) {
        return 0;
    }
    tagCFG_MULTICASTS_INFO_IN work{};
    work.nStructSize = sizeof work;
    std::vector<tagCFG_MULTICAST_INFO> entries[kMulticastGroups];
    if (!ConvertInputParamMulticast(&caller, inLength, &work, entries)) {
        return 0;
    }
    Json::Value doc;
    for (int k = 0; k < kMulticastGroups; ++k) {
        const MulticastGroup& g = kMulticastGroupsOf[k];
        const tagCFG_MULTICAST_INFO* list = work.*g.entries;
        const int32_t count = work.*g.count;
        if (list == nullptr || count < 1) {
            continue;
        }
        Json::Value& array = doc[g.name];
        for (int32_t i = 0; i < count; ++i) {
            Packet_Multicast_Info(array[i], &list[i]);
        }
    }
    if (doc.isNull()) {
        // No group with entries: the text "null" reported as a success would
        // be stored over the device's table (its groups lost).
        return 0;
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

CONFIGSDK_OBJECT_ANSWER(STP_Parse, uint8_t, ReadAsRecord, readStpEnable)

CONFIGSDK_OBJECT_PACKET(STP_Packet, uint8_t, writeStpEnable)

// The page size's reading reports a length of 1 (not the four bytes of the
// int32 it fills), as the name has always answered.
int LowRateWPAN_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    const int result = ParseWith(
        objectAnswer(sizeof(int32_t),
                     AnswerRule{.missing = Missing::ReadAsRecord, .member = "caps", .keepReturnedLength = true}),
        readLowRateWpanCaps, text, out, outLength, returnedLength);
    if (result != 0) {
        detail::SetReturned(returnedLength, 1);
    }
    return result;
}

CONFIGSDK_OBJECT_ANSWER(Net_Mobile_Parse, tagCFG_MOBILE_SMS_SETTINGS, ReadAsRecord, readMobileMessages)

CONFIGSDK_OBJECT_PACKET(Net_Mobile_Packet, tagCFG_MOBILE_SMS_SETTINGS, writeMobileMessages)

}  // namespace ConfigSdk

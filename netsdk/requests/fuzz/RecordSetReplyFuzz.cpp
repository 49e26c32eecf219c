// libFuzzer entry point: one device reply read by a record-set reader (every
// record kind, into a caller's record of an older or the current size, held
// in a buffer of exactly that size), the network-interface reader or the
// stream-URL reader, a SCADA reader, or the radiometry, thermography and
// video-talk-home configuration readers (with the bit 0x40 of the first byte). The first byte picks the reader and the record size;
// the rest is the reply text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqNetApp.h"
#include "netsdk/requests/ReqRecordUpdater.h"
#include "netsdk/requests/ReqScada.h"
#include "netsdk/requests/SerRadiometry.h"
#include "netsdk/requests/SerThermography.h"
#include "netsdk/requests/SerVideoTalkHome.h"

namespace {

// Routes the first byte in two steps. Bit 0x40 without bit 0x80 sends the text through the
// configuration readers one after another; otherwise the low four bits choose, with 0 to 10
// indexing this table of record kinds and 11 to 15 naming the other readers. For a record kind,
// bit 0x80 also halves the caller's record. Each path ends in its own return, and the stream-URL
// reader is what remains at the end.
constexpr _EM_NET_RECORD_TYPE kKinds[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 14, 15};

void terminatedText(const char* text, std::size_t size)
{
    if (::strnlen(text, size) == size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int length = static_cast<int>(reply.size());
    const unsigned pick = data[0];
    // Bit 0x80 wins over 0x40: 0x45 goes to the configuration readers, while 0xC5 goes on to table
    // entry 5, kind 8, with a halved record.
    if ((pick & 0x40) != 0 && (pick & 0x80) == 0) {
        NetSDK::Json::Value v;
        // A text that doesn't parse ends the run here, so the readers below see only parsed
        // values.
        if (!NetSDK::Json::Reader().parse(reply, v, false)) return 0;
        auto rules = std::make_unique<tagCFG_RADIOMETRY_RULE_INFO>();
        std::memset(rules.get(), 0, sizeof *rules);
        // The count is judged only when deserialize reports success.
        if (deserialize(v, *rules) && (rules->nCount < 0 || rules->nCount > QX_RADIOMETRY_MAX_RULES)) __builtin_trap();
        auto stats = std::make_unique<tagCFG_TEMP_STATISTICS_INFO>();
        std::memset(stats.get(), 0, sizeof *stats);
        if (deserialize(v, *stats) && (stats->nCount < 0 || stats->nCount > QX_TEMP_STATISTICS_MAX)) __builtin_trap();
        auto thermo = std::make_unique<tagCFG_THERMOMETRY_INFO>();
        deserialize(v, *thermo);
        auto options = std::make_unique<tagCFG_THERMOGRAPHY_INFO>();
        std::memset(options.get(), 0, sizeof *options);
        if (deserialize(v, *options) && (options->nModeCount < 0 || options->nModeCount > QX_THERMO_MAX_OPTIONS))
            __builtin_trap();
        tagCFG_VTH_NUMBER_INFO vth{};
        deserialize(v, vth);
        terminatedText(vth.szMainDeviceIP, sizeof vth.szMainDeviceIP);
        tagCFG_TSPOINT_INFO points{};
        deserialize(v, points);
        NetSDK::Json::Value out;
        // Writes the rules just read back to JSON. It runs after a failed deserialize too, with
        // whatever the zeroed structure holds by then.
        serialize(*rules, out);
        return 0;
    }
    // The 11 is the length of kKinds; the two must change together or the index runs past the
    // table.
    if (pick % 16 < 11) {
        const _EM_NET_RECORD_TYPE kind = kKinds[pick % 16];
        const std::size_t full = recordset::RecordSize(kind);
        // Half the inputs use a caller's record cut to half its size.
        const std::size_t callerSize = (pick & 0x80) != 0 ? full / 2 : full;
        // The block has exactly the declared size, so a write beyond it leaves the allocation and
        // a memory checker can see it. The empty parentheses zero it.
        std::unique_ptr<unsigned char[]> record(new unsigned char[callerSize]());
        const uint32_t declared = static_cast<uint32_t>(callerSize);
        // The size goes into the first four bytes, where the record's size member is expected.
        // memcpy writes it without treating the byte buffer as another type.
        std::memcpy(record.get(), &declared, sizeof declared);
        CReqRcordUpdaterGet get;
        get.SetRequestInfo({1, 2, 3}, {sizeof(tagNET_CTRL_RECORDSET_PARAM), kind, record.get(),
                                       static_cast<int32_t>(callerSize)});
        int textLength = 0;
        // The caller owns the serialized text and has to free it with delete[]; the text itself
        // isn't needed here.
        delete[] get.Serialize(textLength);
        // The result is handed back only after a successful reading.
        if (get.Deserialize(reply.c_str(), length) == 0) get.GiveBack();
        uint32_t after = 0;
        std::memcpy(&after, record.get(), sizeof after);
        // The caller's declared size must survive: a record declared with half the full size may
        // not come back claiming the full one.
        if (after != declared) __builtin_trap();
        return 0;
    }
    if (pick % 16 == 11) {
        // Only a pointer is passed below, without a length, so the list needs room for the maximum
        // number of interfaces.
        std::vector<tagQXDEV_NETINTERFACE_INFO> list(QX_NET_INTERFACE_MAX);
        CReqNetInterfaces r;
        r.SetRequestInfo({1, 2, 3}, list.data());
        r.Deserialize(reply.c_str(), length);
        if (r.m_count < 0 || r.m_count > QX_NET_INTERFACE_MAX) __builtin_trap();
        // Goes over the whole list, not just the first m_count entries, so the untouched ones must
        // pass as well.
        for (const auto& i : list) {
            terminatedText(i.szName, sizeof i.szName);
            if (i.nSupportedModeNum < 0 || i.nSupportedModeNum > 64) __builtin_trap();
        }
        return 0;
    }
    if (pick % 16 == 13) {
        auto r = std::make_unique<CReqSCADAGetPointList>();
        r->Deserialize(reply.c_str(), length);
        if (r->m_out.nPointListNum < 0 || r->m_out.nPointListNum > 256) __builtin_trap();
        // Every slot of the array is checked, whatever nPointListNum says.
        for (const auto& p : r->m_out.stuPointList)
            if (p.nIndexNum < 0 || p.nIndexNum > 8) __builtin_trap();
        return 0;
    }
    if (pick % 16 == 14) {
        auto r = std::make_unique<CReqSCADAGetInfo>();
        r->Deserialize(reply.c_str(), length);
        if (r->m_out.nPointInfoNum < 0 || r->m_out.nPointInfoNum > 8) __builtin_trap();
        CReqSCADAGetCaps caps;
        caps.Deserialize(reply.c_str(), length);
        if (caps.m_out.nCapsNum < 0 || caps.m_out.nCapsNum > 16) __builtin_trap();
        return 0;
    }
    if (pick % 16 == 15) {
        CReqSCADAGetByID r;
        r.Deserialize(reply.c_str(), length);
        for (const auto& p : r.m_points)
            if (p.nStatus < 0 || p.nStatus > 6 || p.emPointType < 0 || p.emPointType > 5) __builtin_trap();
        CReqSCADAGetDeviceList d;
        d.Deserialize(reply.c_str(), length);
        return 0;
    }
    // Reached with remainder 12 only, as all other values have returned above.
    CReqGetRtspUrl r;
    r.Deserialize(reply.c_str(), length);
    if (r.m_list.nUrlNum < 0 || r.m_list.nUrlNum > 8) __builtin_trap();
    for (const auto& url : r.m_list.szURLList) terminatedText(url, sizeof url);
    return 0;
}

// The encoder's capability request ("encode.getConfigCaps"): what a channel
// offers for its main, extra and snapshot streams.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "netsdk/include/qxnetsdk_codec_names.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqDevCaps.h"

using NetSDK::Json::Value;
using ParamConvert::block;

namespace {

// Builds the JSON request for one channel's encoder capabilities and turns the reply into a
// fixed-size record. SetRequestInfo stores the input and video standard, OnSerialize writes them
// out, and OnDeserialize picks the channel's part of the reply and passes it through readCaps to
// readStream, which fills one stream entry at a time. Text names become codes, mask bits or pixel
// sizes through the constant tables below. The input must be set first, because its channel also
// selects the reply element and the standard decides some sizes. InterfaceParamConvert then copies
// the filled record to the caller's, whose dwSize may differ.
constexpr std::array<const char*, 5> kStreamNames = {"Main", "Extra1", "Extra2", "Extra3", "Snapshot"};

// Pairs a device's text with the number stored in the record; mapName searches tables of this
// kind.
struct NamedCode {
    const char* name;
    int code;
};
constexpr NamedCode kAudioCodecs[] = {
    {"PCM", NET_AUDIO_CODEC_PCM},     {"G.711A", NET_AUDIO_CODEC_G711A}, {"AMR", NET_AUDIO_CODEC_AMR},
    {"G.711Mu", NET_AUDIO_CODEC_G711U}, {"G.726", NET_AUDIO_CODEC_G726},  {"AAC", NET_AUDIO_CODEC_AAC},
    {"ADPCM", NET_AUDIO_CODEC_ADPCM},
};
// Ranks start at 1, so a 0 in the profile array marks a text that was not in this table.
constexpr NamedCode kH264Profiles[] = {{"Baseline", 1}, {"Main", 2}, {"Extended", 3}, {"High", 4}};

// Position j: bit j of the encode mode mask, row j of the per-compression sizes.
constexpr const auto& kVideoCodecs = videocodec::kNames;
// readStream uses a name's position in kVideoCodecs as a row index into the per-compression
// arrays, so a longer name list would write past them.
static_assert(kVideoCodecs.size() <= NET_MAX_COMPRESSION_TYPES, "one resolution row per compression");

struct NamedSize {
    const char* name;
    uint16_t width, height;
};
constexpr NamedSize kNamedSizes[] = {
    {"NHD", 640, 360},        {"VGA", 640, 480},        {"QVGA", 320, 240},       {"SVCD", 480, 480},
    {"QQVGA", 160, 128},      {"SVGA", 800, 592},       {"SVGA1", 800, 600},      {"WVGA", 800, 480},
    {"FWVGA", 854, 480},      {"DVGA", 960, 640},       {"XVGA", 1024, 768},      {"WXGA", 1280, 800},
    {"WXGA2", 1280, 768},     {"DV720P", 960, 720},     {"WXGA3", 1280, 854},     {"WXGA4", 1366, 768},
    {"SXGA", 1280, 1024},     {"SXGA+", 1400, 1050},    {"WSXGA", 1600, 1024},    {"UXGA", 1600, 1200},
    {"WUXGA", 1920, 1200},    {"ND1", 240, 192},        {"720P", 1280, 720},      {"1080P", 1920, 1080},
    {"QFHD", 3840, 2160},     {"1_3M", 1280, 960},      {"1280x960", 1280, 960},  {"2_5M", 1872, 1408},
    {"1872x1408", 1872, 1408}, {"5M", 3744, 1408},      {"3744x1408", 3744, 1408}, {"3M", 2048, 1536},
    {"2048x1536", 2048, 1536}, {"5_0M", 2432, 2048},    {"2432x2048", 2432, 2048}, {"1_2M", 1216, 1024},
    {"1216x1024", 1216, 1024}, {"1408x1024", 1408, 1024}, {"3296x2472", 3296, 2472}, {"5_1M", 2560, 1920},
    {"2560x1920", 2560, 1920},
};
// A size whose height depends on the video standard while its width does not: "D1" is 704x576 for
// PAL and 704x480 for NTSC.
struct StandardSize {
    const char* name;
    uint16_t width, palHeight, ntscHeight;
};
constexpr StandardSize kStandardSizes[] = {
    {"D1", 704, 576, 480},  {"HD1", 352, 576, 480},  {"BCIF", 704, 288, 240}, {"2CIF", 704, 288, 240},
    {"CIF", 352, 288, 240}, {"QCIF", 176, 144, 120}, {"960H", 960, 576, 480},
};
constexpr int kNtsc = 1;

// Limits the entries looked at, not those accepted: a text that yields no size still uses up one
// of the 64.
constexpr unsigned kMaxListed = 64;  // entries read from one list
// Capacities of the three stream arrays in the output record. readCaps caps its counts with them
// and the record copy uses them as element counts, so they have to agree with the array lengths in
// the record.
constexpr int kMainStreams = 3, kExtraStreams = 3, kSnapStreams = 2;

bool sameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The code of a name in a table (any case); `value` unchanged when absent.
template <std::size_t N, typename Out>
void mapName(const NamedCode (&table)[N], const std::string& name, Out& value)
{
    // The first matching row wins. The cast lets one helper fill both the audio codec and the
    // profile rank arrays, whose element types may differ.
    for (const NamedCode& row : table)
        if (sameText(name, row.name)) {
            value = static_cast<Out>(row.code);
            return;
        }
}

// Two numbers on either side of one "x"; false for any other shape.
bool splitSize(const std::string& text, long& width, long& height)
{
    // Looks for a lower-case "x" and refuses a second one: "1920x1080" splits at position 4 into
    // 1920 and 1080, while "1x2x3" is refused before either output is written.
    const std::size_t x = text.find('x');
    if (x == std::string::npos || text.find('x', x + 1) != std::string::npos) return false;
    // strtol gives 0 when no digits lead the part and ignores what follows them, so "x1080" yields
    // 0 and 1080, and "1920x1080p" still yields 1080. The caller rejects zeros and out-of-range
    // values.
    width = std::strtol(text.substr(0, x).c_str(), nullptr, 10);
    height = std::strtol(text.substr(x + 1).c_str(), nullptr, 10);
    return true;
}

// The first two elements of a list as the lower and upper bound.
void readBounds(const Value& list, int32_t& lower, int32_t& upper)
{
    // A missing or short list leaves both bounds as they were, which is 0 in a newly constructed
    // request. Elements after the second are ignored, and the order of the two is taken from the
    // device.
    if (!list.isArray() || list.size() < 2) return;
    lower = list[0].asInt();
    upper = list[1].asInt();
}

}  // namespace

CReqEncodeGetCfgCaps::CReqEncodeGetCfgCaps() : IREQ("encode.getConfigCaps"), m_in{}
{
    // Zero is the state that unread parts keep. In particular dwSize stays 0 until readCaps runs,
    // and the record copy does nothing for a source of size 0.
    std::memset(static_cast<void*>(&m_out), 0, sizeof m_out);
}

void CReqEncodeGetCfgCaps::SetRequestInfo(const tagReqPublicParam& param, const tagNET_IN_ENCODE_CFG_CAPS& in,
                                          int videoStandard)
{
    IREQ::SetRequestInfo(param);
    // The JSON text stays owned by the caller and must remain valid until OnSerialize has parsed
    // it.
    m_in = in;
    m_videoStandard = videoStandard;
}

bool CReqEncodeGetCfgCaps::OnSerialize(Value& root)
{
    Value& params = root["params"];
    params["channel"] = m_in.nChannelId;
    // A stream type outside 0 to 4 sends no "stream" member instead of failing; 0 gives "Main" and
    // 4 gives "Snapshot".
    if (m_in.nStreamType >= 0 && m_in.nStreamType < static_cast<int>(kStreamNames.size()))
        params["stream"] = kStreamNames[static_cast<std::size_t>(m_in.nStreamType)];
    if (m_in.pchEncodeJson != nullptr) {
        Value config;
        NetSDK::Json::Reader reader;
        // Text that does not parse, or parses to something other than an object or array, leaves
        // "config" out and the request is still sent. "config" is sent as an array, so a single
        // object becomes its element 0.
        if (reader.parse(std::string(m_in.pchEncodeJson), config, false)) {
            if (config.type() == NetSDK::Json::objectValue) params["config"][0] = config;
            else if (config.type() == NetSDK::Json::arrayValue) params["config"] = config;
        }
    }
    return true;
}

bool CReqEncodeGetCfgCaps::OnDeserialize(const Value& reply)
{
    // A refused call returns before the record is touched, so its dwSize remains 0.
    if (!reply["result"].asBool()) return false;
    const Value& caps = reply["params"]["caps"];
    // When "caps" is neither an object nor an array the call still succeeds, but the record keeps
    // size 0 and copying it back changes nothing. With an array of one element that element is
    // used whatever the channel; with eight elements, channel 3 reads element 3.
    if (caps.type() == NetSDK::Json::objectValue) {
        readCaps(caps);
    } else if (caps.type() == NetSDK::Json::arrayValue) {
        // The channel's element (one that is missing or not an object reads
        // as a record of no streams).
        readCaps(caps.size() == 1 ? caps[0] : caps[m_in.nChannelId]);
    }
    return true;
}

void CReqEncodeGetCfgCaps::readCaps(const Value& caps)
{
    // Marks the record as filled, even when no stream list follows, so that the zero counts reach
    // the caller.
    m_out.dwSize = sizeof m_out;
    // Ties a reply key to its array, capacity and count so that the three kinds of stream share
    // one loop.
    struct Streams {
        const char* key;
        tagNET_STREAM_CFG_CAPS* entries;
        int capacity;
        int32_t* count;
    } streams[] = {
        {"MainFormat", m_out.stuMainFormatCaps, kMainStreams, &m_out.nMainFormCaps},
        {"ExtraFormat", m_out.stuExtraFormatCaps, kExtraStreams, &m_out.nExtraFormCaps},
        {"SnapFormat", m_out.stuSnapFormatCaps, kSnapStreams, &m_out.nSnapFormCaps},
    };
    // Streams and profiles are counted only from lists: a member of another
    // kind (an object) counted by its member size reported streams of no
    // capability, or profiles of rank 0 (which took "H.264" out of the
    // choices offered).
    for (const Streams& s : streams) {
        const Value& list = caps[s.key];
        // Surplus entries are dropped: five elements in "MainFormat" give a count of 3. The count
        // is written in all cases, so a missing list reads as 0.
        const int n = list.type() == NetSDK::Json::arrayValue ? std::min(static_cast<int>(list.size()), s.capacity) : 0;
        *s.count = n;
        for (int i = 0; i < n; ++i) readStream(list[i], s.entries[i]);
    }
}

void CReqEncodeGetCfgCaps::readStream(const Value& s, tagNET_STREAM_CFG_CAPS& out) const
{
    // The stream's own size is set here, so entries past the count keep 0. The record copy takes
    // its step from the first entry and skips an array whose first entry has size 0.
    out.dwSize = sizeof out;
    const Value& audio = s["Audio"]["CompressionTypes"];
    if (audio.type() == NetSDK::Json::arrayValue) {
        const int n = static_cast<int>(std::min<std::size_t>(audio.size(), NET_MAX_AUDIO_ENCODE_TYPE));
        // Slot i belongs to list element i. An unknown name leaves its slot unchanged but is still
        // counted: "AAC" followed by an unknown name gives 8, then 0, with a count of 2.
        for (int i = 0; i < n; ++i) mapName(kAudioCodecs, audio[i].asString(), out.emAudioCompressionTypes[i]);
        out.nAudioCompressionTypeNum = n;
    }
    const Value& v = s["Video"];
    // Without "Video" the audio part already read is kept and the video members stay as they were.
    if (v.isNull()) return;
    const Value& individual = v["IndividualResolution"];
    // The presence of this member decides the layout: either one size list shared by the
    // compressions, or one list per compression, read further down in the codec loop.
    out.bSupportIndividualResolution = !individual.isNull();
    if (!out.bSupportIndividualResolution) {
        out.nResolutionTypeNum = 0;
        const Value& list = v["ResolutionTypes"];
        const unsigned n = list.type() == NetSDK::Json::arrayValue ? std::min<unsigned>(list.size(), kMaxListed) : 0;
        for (unsigned i = 0; i < n; ++i) {
            QX_RESOLUTION_INFO size{};
            // The count advances only for a text that gave a size, so accepted sizes lie together
            // without gaps.
            if (ParseVideoResolutionType(list[i], size)) out.stuResolutionTypes[out.nResolutionTypeNum++] = size;
        }
    }
    const Value& codecs = v["CompressionTypes"];
    if (codecs.type() == NetSDK::Json::arrayValue) {
        for (unsigned e = 0; e < codecs.size(); ++e) {
            const std::string name = codecs[e].asString();
            int last = -1;
            // The search goes on after a match, so a name held at several positions would set each
            // of their bits, and the last position selects the resolution row. H.264 at position 7
            // sets 0x80 and H.265 at position 8 sets 0x100, together 0x180.
            for (std::size_t j = 0; j < kVideoCodecs.size(); ++j) {
                if (!sameText(name, kVideoCodecs[j])) continue;
                out.dwEncodeModeMask |= 1u << j;
                last = static_cast<int>(j);
            }
            // A compression missing from the table has no row to fill, and with a shared list the
            // sizes were already read above.
            if (last < 0 || !out.bSupportIndividualResolution) continue;
            // The list is named as the device wrote the compression.
            const Value& list = individual[name];
            // Starting the row again from 0 means a compression listed twice refills its row
            // instead of running on past the first set of sizes.
            out.nIndivResolutionNums[last] = 0;
            out.nResolutionTypeNum = 0;
            if (list.type() != NetSDK::Json::arrayValue) continue;
            for (unsigned i = 0; i < std::min<unsigned>(list.size(), kMaxListed); ++i) {
                QX_RESOLUTION_INFO size{};
                if (!ParseVideoResolutionType(list[i], size)) continue;
                out.stuIndividualResolutionTypes[last][out.nIndivResolutionNums[last]++] = size;
                ++out.nResolutionTypeNum;
            }
        }
    }
    if (!v["FPSMax"].isNull()) out.nFPSMax = v["FPSMax"].asInt();
    const Value& rates = v["ResolutionFPSMax"];
    if (!rates.isNull()) {
        // Limits given per resolution replace the single maximum, so this must come after "FPSMax"
        // is read. Any non-null value clears the maximum, but only an array supplies the
        // per-resolution numbers.
        out.nFPSMax = 0;
        if (rates.type() == NetSDK::Json::arrayValue)
            for (unsigned i = 0; i < std::min<unsigned>(rates.size(), NET_MAX_CAPTURE_SIZE_NUM); ++i)
                out.nResolutionFPSMax[i] = rates[i].asInt();
    }
    readBounds(v["BitRateOptions"], out.nMinBitRateOptions, out.nMaxBitRateOptions);
    const Value& profiles = v["H264Profile"];
    if (!profiles.isNull()) {
        const int n = profiles.type() == NetSDK::Json::arrayValue
                          ? static_cast<int>(std::min<unsigned>(profiles.size(), NET_MAX_PROFILE_NUM))
                          : 0;
        // An unknown profile keeps its slot and counts, as with audio: "Baseline" then "High"
        // gives ranks 1 and 4 and a count of 2.
        for (int i = 0; i < n; ++i) mapName(kH264Profiles, profiles[i].asString(), out.bH264ProfileRank[i]);
        out.nH264ProfileRankNum = n;
    }
    readBounds(v["CifPFrameSize"], out.nMinCifPFrameSize, out.nMaxCifPFrameSize);
}

bool CReqEncodeGetCfgCaps::ParseVideoResolutionType(const Value& text, QX_RESOLUTION_INFO& size) const
{
    // The output is cleared first, so an unknown name without an "x" returns false with a 0 by 0
    // size.
    size = {};
    const std::string name = text.asString();
    for (const NamedSize& row : kNamedSizes)
        if (sameText(name, row.name)) size = {row.width, row.height};
    // Any standard other than NTSC takes the PAL height: "CIF" is 352x288 for standard 0 and
    // 352x240 for 1.
    for (const StandardSize& row : kStandardSizes)
        if (sameText(name, row.name))
            size = {row.width, m_videoStandard == kNtsc ? row.ntscHeight : row.palHeight};
    long width = 0, height = 0;
    // This runs even after a table match, so for a text with exactly one "x" the numbers decide.
    // The table rows spelled as numbers carry those same numbers.
    if (splitSize(name, width, height)) {
        // Numbers a size cannot hold make no resolution (cut to 16 bits they
        // would name another, wrong size).
        constexpr long kMax = std::numeric_limits<uint16_t>::max();
        // 70000x1080 would otherwise be cut to 4464x1080. Zeroing both numbers makes the final
        // test reject the text.
        if (width < 0 || width > kMax || height < 0 || height > kMax) width = height = 0;
        size = {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    }
    return size.nWidth != 0 && size.nHeight != 0;
}

void CReqEncodeGetCfgCaps::InterfaceParamConvert(const tagNET_IN_ENCODE_CFG_CAPS* from, tagNET_IN_ENCODE_CFG_CAPS* to)
{
    using R = tagNET_IN_ENCODE_CFG_CAPS;
    // The last block covers the pointer itself and not the text behind it, so the copy does not
    // give the destination a text of its own.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, nChannelId), 4),
        block(offsetof(R, nStreamType), 4),
        block(offsetof(R, pchEncodeJson), sizeof(const char*)),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqEncodeGetCfgCaps::InterfaceParamConvert(const tagNET_STREAM_CFG_CAPS* from, tagNET_STREAM_CFG_CAPS* to)
{
    using R = tagNET_STREAM_CFG_CAPS;
    // Lists the members to be carried over, without dwSize. A member added to the stream record
    // needs its own entry here to reach the caller.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, emAudioCompressionTypes), sizeof(R::emAudioCompressionTypes)),
        block(offsetof(R, nAudioCompressionTypeNum), 4),
        block(offsetof(R, dwEncodeModeMask), 4),
        block(offsetof(R, stuResolutionTypes), sizeof(R::stuResolutionTypes)),
        block(offsetof(R, nResolutionFPSMax), sizeof(R::nResolutionFPSMax)),
        block(offsetof(R, nResolutionTypeNum), 4),
        block(offsetof(R, nMaxBitRateOptions), 4),
        block(offsetof(R, nMinBitRateOptions), 4),
        block(offsetof(R, bH264ProfileRank), sizeof(R::bH264ProfileRank)),
        block(offsetof(R, nH264ProfileRankNum), 4),
        block(offsetof(R, nMaxCifPFrameSize), 4),
        block(offsetof(R, nMinCifPFrameSize), 4),
        block(offsetof(R, nFPSMax), 4),
        block(offsetof(R, stuIndividualResolutionTypes), sizeof(R::stuIndividualResolutionTypes)),
        block(offsetof(R, bSupportIndividualResolution), 1),
        block(offsetof(R, nIndivResolutionNums), sizeof(R::nIndivResolutionNums)),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqEncodeGetCfgCaps::InterfaceParamConvert(const tagNET_OUT_ENCODE_CFG_CAPS* from,
                                                 tagNET_OUT_ENCODE_CFG_CAPS* to)
{
    if (from == nullptr || to == nullptr) return;
    // Both sides must state their size beforehand; a 0 on either side means nothing is copied.
    const uint32_t fromSize = from->dwSize, toSize = to->dwSize;
    if (fromSize == 0 || toSize == 0) return;
    using R = tagNET_OUT_ENCODE_CFG_CAPS;
    // Byte pointers are used because the distance between elements comes from each side's dwSize
    // and may differ from the size of the type compiled here.
    const auto* src = reinterpret_cast<const unsigned char*>(from);
    auto* dst = reinterpret_cast<unsigned char*>(to);
    struct Array {
        std::size_t offset;
        int count;
    } arrays[] = {{offsetof(R, stuMainFormatCaps), kMainStreams},
                  {offsetof(R, stuExtraFormatCaps), kExtraStreams},
                  {offsetof(R, stuSnapFormatCaps), kSnapStreams}};
    // Running sizes of the two records as their own element sizes imply them, starting with the 4
    // bytes of dwSize.
    uint64_t fromTotal = sizeof(uint32_t), toTotal = sizeof(uint32_t);
    for (const Array& a : arrays) {
        // An element's size is read only where both records reach it.
        if (a.offset + sizeof(uint32_t) > fromSize || a.offset + sizeof(uint32_t) > toSize) break;
        const uint32_t fromStep = ParamConvert::SizeOf(src + a.offset);
        const uint32_t toStep = ParamConvert::SizeOf(dst + a.offset);
        // An array without a size on either side is passed over and adds nothing to the totals.
        // The caller therefore has to set dwSize in the first element of each array it wants
        // filled.
        if (fromStep == 0 || toStep == 0) continue;
        // The totals grow before the check, so a record too short for this array by its total also
        // fails for later arrays and for the counts.
        fromTotal += static_cast<uint64_t>(a.count) * fromStep;
        toTotal += static_cast<uint64_t>(a.count) * toStep;
        // Both sides reach the array by its running total and by where its
        // elements really lie.
        const bool reached = fromSize >= fromTotal && toSize >= toTotal &&
                             a.offset + static_cast<uint64_t>(a.count) * fromStep <= fromSize &&
                             a.offset + static_cast<uint64_t>(a.count) * toStep <= toSize;
        if (!reached) continue;
        // Each side moves by its own step: with steps of 100 and 80 bytes, element 2 is read 200
        // bytes into the source array and written 160 bytes into the destination array.
        for (int i = 0; i < a.count; ++i)
            InterfaceParamConvert(reinterpret_cast<const tagNET_STREAM_CFG_CAPS*>(src + a.offset + i * fromStep),
                                  reinterpret_cast<tagNET_STREAM_CFG_CAPS*>(dst + a.offset + i * toStep));
    }
    struct Count {
        std::size_t offset;
        uint64_t past;  // bytes past the running totals
    } counts[] = {{offsetof(R, nMainFormCaps), 4}, {offsetof(R, nExtraFormCaps), 8}, {offsetof(R, nSnapFormCaps), 12}};
    // The counts follow the arrays, 4 bytes apiece. If all eight elements have size S, the total
    // is 4 + 8S, so the main count needs a record of at least 8 + 8S bytes and the snapshot count
    // 16 + 8S.
    for (const Count& c : counts) {
        if (fromSize < fromTotal + c.past || toSize < toTotal + c.past) continue;
        // The totals can be smaller than the real layout when arrays were skipped, so the member's
        // actual offset is checked against both sizes as well.
        if (c.offset + sizeof(int32_t) > fromSize || c.offset + sizeof(int32_t) > toSize) continue;
        std::memcpy(dst + c.offset, src + c.offset, sizeof(int32_t));
    }
}

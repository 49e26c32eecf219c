#include "media/streampackage/NalUnits.h"
#include "media/streamparser/HevcParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "media/streampackage/HeaderBits.h"
#include "media/streampackage/StartCode.h"
#include "media/streamparser/HeaderDiagnostics.h"

namespace {

using BitReader = Talvo::StreamParser::HeaderBitReader;
using Talvo::StreamParser::HeaderSay;

constexpr int kProfileTierError = -18;

// The longest slice segment header read here (two flags, the PPS id, the
// segment address, the extra bits and the slice type: at most 170 bits) fits
// in this many unescaped bytes.
constexpr int kSliceHeaderWindow = 32;

// The context's allocation hooks (the parser itself does not call them).
void* QXPS_MemoryAlloc(size_t size)
{
    void* p = std::calloc(1, size);
    if (p == nullptr) {
        HeaderSay("failed to allocate memory! ");
    }
    return p;
}

void QXPS_MemoryFree(void* p)
{
    if (p == nullptr) {
        HeaderSay("The buffer is already vacant(NULL), Check whether it has been released or error ? ");
        return;
    }
    std::free(p);
}

struct Sps {
    int present;
    int vps_id;
    int max_sub_layers;
    int id;
    int chroma_format_idc;
    uint16_t width;
    uint16_t height;
    uint32_t conf_left, conf_right, conf_top, conf_bottom;
    int log2_max_poc_lsb;
    int min_cb_log2;
    int ctb_log2;
    int num_short_term_sets;
    int num_delta_pocs[65];
    int long_term_present;
    int num_long_term;
    int temporal_mvp;
    int sao;
    uint32_t num_units_in_tick;
    uint32_t time_scale;
};

struct Pps {
    int present;
    int id;
    int sps_id;
    int dependent_slice_segments_enabled_flag;
    int output_flag_present_flag;
    int num_extra_slice_header_bits;
};

struct Context {
    int nalType;
    int layerId;
    int temporalId;
    int sliceType;
    bool vpsPresent[16];
    Sps sps[16];
    Pps pps[64];
    int curSps;
    int curPps;
    int32_t frameRate;  // remembered from the last SPS with timing information
    std::vector<uint8_t> nal;
    void* (*memoryAlloc)(size_t) = QXPS_MemoryAlloc;
    void (*memoryFree)(void*) = QXPS_MemoryFree;
};

// The 88 bits of one general or sub-layer profile. A profile_space other
// than 0 ends the profile after its two bits (-18); the reading goes on from
// there.
int QXPS_parseProfileTier(BitReader& br)
{
    if (br.u(2) != 0) {
        HeaderSay("QXPS_parseProfileTier error!");
        return kProfileTierError;
    }
    br.u(1 + 5);
    br.u(32);
    br.u(4);
    br.u(32);
    br.u(11);
    br.u(1);
    return 0;
}

// profile_tier_level(1, maxSubLayersMinus1).
void QXPS_parsePTL(BitReader& br, int maxSubLayersMinus1)
{
    QXPS_parseProfileTier(br);
    br.u(8);
    int profilePresent[8] = {};
    int levelPresent[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = static_cast<int>(br.u(1));
        levelPresent[i] = static_cast<int>(br.u(1));
    }
    if (maxSubLayersMinus1 > 0) {
        for (int i = maxSubLayersMinus1; i < 8; ++i) {
            br.u(2);
        }
    }
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i]) {
            QXPS_parseProfileTier(br);
        }
        if (levelPresent[i]) {
            br.u(8);
        }
    }
}

void QXPS_parseScalingList(BitReader& br)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int matrixId = 0; matrixId < 6; matrixId += (sizeId == 3) ? 3 : 1) {
            if (br.u(1) == 0) {
                br.ue();
            } else {
                const int coefNum = (1 << (4 + (sizeId << 1))) < 64 ? (1 << (4 + (sizeId << 1))) : 64;
                if (sizeId > 1) {
                    br.se();
                }
                for (int i = 0; i < coefNum && !br.overrun; ++i) {
                    br.se();
                }
            }
            if (br.overrun) {
                return;
            }
        }
    }
}

// st_ref_pic_set(idx); false when the set is out of range.
bool QXPS_parseShortTermRefPicSet(BitReader& br, Sps& s, int idx)
{
    int inter = 0;
    if (idx != 0) {
        inter = static_cast<int>(br.u(1));
    }
    if (inter) {
        uint32_t deltaIdxMinus1 = 0;
        if (idx == s.num_short_term_sets) {
            deltaIdxMinus1 = br.ue();
        }
        br.u(1);
        br.ue();
        if (deltaIdxMinus1 + 1 > static_cast<uint32_t>(idx)) {
            return false;
        }
        const int ref = idx - static_cast<int>(deltaIdxMinus1 + 1);
        int count = 0;
        for (int j = 0; j <= s.num_delta_pocs[ref]; ++j) {
            const uint32_t used = br.u(1);
            uint32_t useDelta = 1;
            if (!used) {
                useDelta = br.u(1);
            }
            if (used || useDelta) {
                ++count;
            }
        }
        if (count > 32) {
            return false;
        }
        s.num_delta_pocs[idx] = count;
    } else {
        const uint32_t neg = br.ue();
        const uint32_t posi = br.ue();
        if (neg > 16 || posi > 16) {
            return false;
        }
        for (uint32_t i = 0; i < neg + posi && !br.overrun; ++i) {
            br.ue();
            br.u(1);
        }
        s.num_delta_pocs[idx] = static_cast<int>(neg + posi);
    }
    return !br.overrun;
}

// vui_parameters() as far as the timing information.
void QXPS_parseVUI(BitReader& br, Sps& s)
{
    Talvo::StreamParser::ReadVuiStart(br);
    br.u(3);  // neutral_chroma_indication, field_seq, frame_field_info_present
    if (br.u(1)) {
        br.ue();
        br.ue();
        br.ue();
        br.ue();
    }
    if (br.u(1)) {
        const uint32_t units = br.u(32);
        const uint32_t scale = br.u(32);
        if (!br.overrun) {
            s.num_units_in_tick = units;
            s.time_scale = scale;
        }
    }
}

// Reads an SPS into `s`; returns when a check fails (the record keeps what was
// read). The size fields are meaningful when `sizeRead` is set.
void QXPS_xDecodeSPS(BitReader& br, Sps& s, bool& idRead)
{
    s.vps_id = static_cast<int>(br.u(4));
    const uint32_t maxSubMinus1 = br.u(3);
    s.max_sub_layers = static_cast<int>(maxSubMinus1) + 1;
    if (maxSubMinus1 > 6) {
        return;
    }
    br.u(1);
    QXPS_parsePTL(br, static_cast<int>(maxSubMinus1));
    const uint32_t id = br.ue() & 0xFF;
    if (id > 15 || br.overrun) {
        // An id read whole but out of range keeps the record out of the
        // table; a reading that ran out before it stores it as 0.
        s.id = static_cast<int>(id);
        idRead = !br.overrun;
        return;
    }
    s.id = static_cast<int>(id);
    idRead = true;
    const uint32_t chroma = br.ue();
    if (chroma > 3) {
        return;
    }
    s.chroma_format_idc = static_cast<int>(chroma);
    if (chroma == 3) {
        br.u(1);
    }
    s.width = static_cast<uint16_t>(br.ue());
    s.height = static_cast<uint16_t>(br.ue());
    if (s.width == 0) {
        return;
    }
    if (br.u(1)) {
        s.conf_left = br.ue();
        s.conf_right = br.ue();
        s.conf_top = br.ue();
        s.conf_bottom = br.ue();
    }
    if (br.ue() > 6 || br.ue() > 6) {
        return;
    }
    const uint32_t pocLsbMinus4 = br.ue();
    if (pocLsbMinus4 + 4 > 16) {
        return;
    }
    s.log2_max_poc_lsb = static_cast<int>(pocLsbMinus4) + 4;
    const uint32_t orderingPresent = br.u(1);
    for (uint32_t i = orderingPresent ? 0 : maxSubMinus1; i <= maxSubMinus1; ++i) {
        br.ue();
        br.ue();
        br.ue();
    }
    const uint32_t minCbMinus3 = br.ue();
    const uint32_t diffCb = br.ue();
    if (minCbMinus3 > 3 || diffCb > 3) {
        return;
    }
    s.min_cb_log2 = static_cast<int>(minCbMinus3) + 3;
    s.ctb_log2 = s.min_cb_log2 + static_cast<int>(diffCb);
    br.ue();
    br.ue();
    br.ue();
    br.ue();
    if (br.u(1)) {
        if (br.u(1)) {
            QXPS_parseScalingList(br);
        }
    }
    br.u(1);
    s.sao = static_cast<int>(br.u(1));
    if (br.u(1)) {
        br.u(4);
        br.u(4);
        br.ue();
        br.ue();
        br.u(1);
    }
    const uint32_t sets = br.ue();
    if (sets > 64 || br.overrun) {
        return;
    }
    s.num_short_term_sets = static_cast<int>(sets);
    for (uint32_t i = 0; i < sets; ++i) {
        if (!QXPS_parseShortTermRefPicSet(br, s, static_cast<int>(i))) {
            return;
        }
    }
    s.long_term_present = static_cast<int>(br.u(1));
    if (s.long_term_present) {
        const uint32_t n = br.ue();
        if (n > 32) {
            return;
        }
        s.num_long_term = static_cast<int>(n);
        for (uint32_t i = 0; i < n; ++i) {
            br.u(s.log2_max_poc_lsb);
            br.u(1);
        }
    }
    s.temporal_mvp = static_cast<int>(br.u(1));
    br.u(1);
    if (br.u(1)) {
        QXPS_parseVUI(br, s);
    }
}

void QXPS_xDecodePPS(Context* c, BitReader& br)
{
    Pps p;
    std::memset(&p, 0, sizeof(p));
    p.id = static_cast<int>(br.ue() & 0xFF);
    p.sps_id = static_cast<int>(br.ue() & 0xFF);
    if (p.sps_id <= 15) {
        p.dependent_slice_segments_enabled_flag = static_cast<int>(br.u(1));
        p.output_flag_present_flag = static_cast<int>(br.u(1));
        p.num_extra_slice_header_bits = static_cast<int>(br.u(3));
    }
    if (p.id > 63 || br.overrun) {
        return;
    }
    p.present = 1;
    c->pps[p.id] = p;
    c->curPps = p.id;
}

void QXPS_xDecodeSliceHeader(Context* c, BitReader& br)
{
    const uint32_t first = br.u(1);
    if (c->nalType >= 16 && c->nalType <= 21) {
        br.u(1);
    }
    const uint32_t ppsId = br.ue() & 0xFF;
    if (ppsId >= 64 || br.overrun) {
        return;
    }
    const Pps& pps = c->pps[ppsId];
    const Sps& sps = c->sps[pps.sps_id <= 15 ? pps.sps_id : 0];
    uint32_t dependent = 0;
    if (!first) {
        if (pps.dependent_slice_segments_enabled_flag) {
            dependent = br.u(1);
        }
        const int ctb = 1 << (sps.ctb_log2 > 0 ? sps.ctb_log2 : 4);
        const uint64_t w = (static_cast<uint64_t>(sps.width) + ctb - 1) / ctb;
        const uint64_t h = (static_cast<uint64_t>(sps.height) + ctb - 1) / ctb;
        const uint64_t total = w * h;
        int bits = 0;
        while ((1ull << bits) < total && bits < 32) {
            ++bits;
        }
        br.u(bits);
    }
    if (!dependent) {
        br.u(pps.num_extra_slice_header_bits);
        // slice_type is kept as read, in its 8 bits; the caller tells 0, 1
        // and 2 from the rest.
        const uint32_t type = br.ue();
        if (!br.overrun) {
            c->sliceType = static_cast<int>(type & 0xFF);
        }
    }
}

}  // namespace

extern "C" {

void* HevcParserOpen()
{
    auto* c = new (std::nothrow) Context();
    if (c == nullptr) {
        HeaderSay("failed to allocate memory! ");
        HeaderSay("Memory Malloc Error!");
        return nullptr;
    }
    return c;
}

int HevcParserOneFrame(void* context, HEVC_PARSER_INPUT* input, HEVC_PARSER_OUTPUT* output)
{
    if (context == nullptr || input == nullptr || output == nullptr || input->data == nullptr || input->length <= 0) {
        return 1;
    }
    auto* c = static_cast<Context*>(context);
    const uint8_t* data = input->data;
    const int length = input->length;
    // Unescapes NAL bytes [from, end) after the 2-byte header into c->nal,
    // stopping once `limit` bytes are out; the bytes out, and in `rest`
    // whether bytes of the unit were left.
    const auto unescape = [&](int from, int end, int limit, bool& rest) {
        c->nal.resize(static_cast<size_t>(std::min(end - from, limit)));
        int out = 0;
        int z = 0;
        int k = from;
        for (; k < end && out < limit; ++k) {
            if (z >= 2 && data[k] == 3) {
                z = 0;
                continue;
            }
            c->nal[static_cast<size_t>(out++)] = data[k];
            z = data[k] == 0 ? z + 1 : 0;
        }
        rest = k < end;
        return out;
    };
    const auto handleNal = [&](int begin, int end) {
        if (end - begin < 2) {
            HeaderSay("the input parameter of EBSP to RBSP is ERROR!");
            return;
        }
        c->nalType = (data[begin] >> 1) & 0x3F;
        c->layerId = ((data[begin] & 1) << 5) | (data[begin + 1] >> 3);
        c->temporalId = (data[begin + 1] & 7);
        const int t = c->nalType;
        BitReader br;
        bool rest = false;
        if (nalunit::IsHevcSlice(t)) {
            // A slice segment header lies at the front of its unit: only its
            // first bytes are unescaped, the whole unit only for a header
            // that runs past them.
            int out = unescape(begin + 2, end, kSliceHeaderWindow, rest);
            br.data = c->nal.data();
            br.bits = static_cast<int64_t>(out) * 8;
            QXPS_xDecodeSliceHeader(c, br);
            if (br.overrun && rest) {
                out = unescape(begin + 2, end, end - begin, rest);
                br = BitReader{};
                br.data = c->nal.data();
                br.bits = static_cast<int64_t>(out) * 8;
                QXPS_xDecodeSliceHeader(c, br);
            }
            output->sliceType = c->sliceType;
            output->frameRate = c->frameRate;
            return;
        }
        if (t != nalunit::kHevcVps && t != nalunit::kHevcSps && t != nalunit::kHevcPps) {
            return;  // nothing read from other units
        }
        const int out = unescape(begin + 2, end, end - begin, rest);
        br.data = c->nal.data();
        br.bits = static_cast<int64_t>(out) * 8;
        if (t == nalunit::kHevcVps) {
            const int vpsId = out > 0 ? (c->nal[0] >> 4) : 0;
            c->vpsPresent[vpsId] = true;
        } else if (t == nalunit::kHevcSps) {
            Sps s;
            std::memset(&s, 0, sizeof(s));
            bool idRead = false;
            QXPS_xDecodeSPS(br, s, idRead);
            const int id = idRead ? s.id : 0;
            if (id <= 15) {
                s.present = 1;
                c->sps[id] = s;
                c->curSps = id;
            }
            static const int kUnitX[4] = {1, 2, 2, 1};
            static const int kUnitY[4] = {1, 2, 1, 1};
            const int cf = s.chroma_format_idc <= 3 ? s.chroma_format_idc : 0;
            const long long w =
                static_cast<long long>(s.width) - kUnitX[cf] * (static_cast<long long>(s.conf_left) + s.conf_right);
            const long long h =
                static_cast<long long>(s.height) - kUnitY[cf] * (static_cast<long long>(s.conf_top) + s.conf_bottom);
            // A conformance window wider than the picture reports 0, not a
            // negative size.
            output->width = w > 0 ? static_cast<int32_t>(w) : 0;
            output->height = h > 0 ? static_cast<int32_t>(h) : 0;
            // The frame rate comes from the SPS timing information: without
            // it every H.265 stream was reported at 25 frames a second, so a
            // raw stream of any other rate played at the wrong speed.
            if (s.num_units_in_tick != 0 && s.time_scale != 0) {
                c->frameRate = static_cast<int32_t>(s.time_scale / s.num_units_in_tick);
            }
        } else {
            QXPS_xDecodePPS(c, br);
        }
    };
    // Start codes: two or more zero bytes then 01; the zeros before a start
    // code (and at the end) belong to no unit.
    const auto unitEnd = [&](int from, int to) {
        while (to > from && data[to - 1] == 0) {
            --to;
        }
        return to;
    };
    const unsigned n = static_cast<unsigned>(length);
    unsigned at = Talvo::StreamParser::FindStartCode(data, 0, n);
    if (at >= n) {
        HeaderSay("do not find any start prefix with 0x000001, check the stream file");
        HeaderSay("The Stream is error!");
        return 1;
    }
    int nalStart = static_cast<int>(at) + 3;
    for (;;) {
        at = Talvo::StreamParser::FindStartCode(data, static_cast<unsigned>(nalStart), n);
        if (at >= n) {
            break;
        }
        handleNal(nalStart, unitEnd(nalStart, static_cast<int>(at)));
        nalStart = static_cast<int>(at) + 3;
    }
    handleNal(nalStart, unitEnd(nalStart, length));
    input->data += length;
    return 1;
}

int HevcParserClose(void* context)
{
    if (context == nullptr) {
        return -2;
    }
    delete static_cast<Context*>(context);
    return 0;
}

}  // extern "C"

/*
 * Reads the headers of an H.264 byte stream to learn picture size, frame rate, key state and
 * picture structure without decoding any picture. H264_Parser_Open makes a Context,
 * H264_Parser_Start runs parseBuffer on one buffer, and H264_Parser_Close frees it. parseBuffer
 * walks from start code to start code, has decodeNal remove the escape bytes and passes the
 * payload to decodeSps, decodePps or decodeSliceHeader. Parameter sets stay in the Context between
 * calls, so a slice may refer to sets from an earlier buffer. Calls on one Context share its
 * tables and buffer and must not overlap.
 */
#include "media/streamparser/H264Parser.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/streampackage/HeaderBits.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streampackage/StartCode.h"

namespace {

const char kSource[] = "../../../src/h264";
// Starting capacity of the unescape buffer. parseBuffer enlarges it to the input length when
// needed, which is enough because unescaping never makes data longer.
constexpr uint32_t kRbspInitial = 2 * 1024 * 1024;

using BitReader = Talvo::StreamParser::HeaderBitReader;
using Talvo::StreamParser::HeaderSay;

// Records are created by calloc, cleared by memset and copied whole, so the struct must stay plain
// data. Several fields hold the final value and not the coded one: the log2 fields have 4 added,
// and mb_width and map_height have 1 added. A record counts only while valid is 1, which is set
// after all checks in decodeSps.
struct Sps {
    int profile_idc;
    int constraint_flags;
    int level_idc;
    int id;
    int chroma_format_idc;
    int separate_colour_plane_flag;
    int bit_depth_luma_minus8;
    int bit_depth_chroma_minus8;
    int qpprime_y_zero_transform_bypass_flag;
    int seq_scaling_matrix_present_flag;
    uint8_t scaling4[6][16];
    uint8_t scaling8[2][64];
    int log2_max_frame_num;
    int poc_type;
    int log2_max_poc_lsb;
    int delta_pic_order_always_zero_flag;
    int offset_for_non_ref_pic;
    int offset_for_top_to_bottom_field;
    int num_ref_frames_in_poc_cycle;
    int8_t offset_for_ref_frame[256];
    int max_num_ref_frames;
    int gaps_in_frame_num_allowed_flag;
    uint16_t mb_width;
    uint16_t map_height;
    int frame_mbs_only_flag;
    int mb_adaptive_frame_field_flag;
    int direct_8x8_inference_flag;
    int frame_cropping_flag;
    int crop_left, crop_right, crop_top, crop_bottom;
    int vui_parameters_present_flag;
    int aspect_ratio_info_present_flag;
    int aspect_ratio_idc;
    int sar_width, sar_height;
    int timing_info_present_flag;
    uint32_t num_units_in_tick;
    uint32_t time_scale;
    int fixed_frame_rate_flag;
    int bitstream_restriction_flag;
    int max_num_reorder_frames;
    int valid;
};

// The reference counts already have 1 added and the two initial QP values 26.
// transform_8x8_mode_flag has three states: 0, 1, and -1 when the PPS ended before the optional
// fields.
struct Pps {
    int sps_id;
    int entropy_coding_mode_flag;
    int bottom_field_pic_order_in_frame_present_flag;
    int8_t num_slice_groups_minus1;
    int slice_group_map_type;
    int8_t num_ref_idx_l0_default;
    int8_t num_ref_idx_l1_default;
    int weighted_pred_flag;
    int weighted_bipred_idc;
    int pic_init_qp;
    int pic_init_qs;
    int chroma_qp_index_offset;
    int pic_scaling_matrix_present_flag;
    uint8_t scaling4[6][16];
    uint8_t scaling8[2][64];
    int8_t second_chroma_qp_index_offset;
    int deblocking_filter_control_present_flag;
    int constrained_intra_pred_flag;
    int redundant_pic_cnt_present_flag;
    int transform_8x8_mode_flag;
    int id;
    int valid;
};

// State kept for the life of the parser. sps and pps are tables indexed by id; curSps and curPps
// are copies of the sets in use, so a later change to a table entry does not alter them. keyFlag
// is reset for each buffer, while the sizes, picStructure, prevFrameNum and frameRate carry over
// from one call to the next.
struct Context {
    uint8_t* rbsp;
    uint32_t rbspCapacity;
    Sps sps[32];
    Pps pps[256];
    Sps curSps;
    Pps curPps;
    bool spsAccepted;
    bool keyFlag;
    int16_t width, height;
    uint16_t mbWidth, mbHeight;
    int16_t picStructure;
    int32_t frameRate;
    int prevFrameNum;
    int pictureType;
    int nalRefIdc;
    int nalType;
};

// Maps the coded order of a scaling list to its place in the matrix, row by row. The third coded
// value goes to index 4, which is row 1, column 0.
const uint8_t kZigzag4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
const uint8_t kZigzag8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Row 0 serves lists 0 to 2 and row 1 lists 3 to 5. The values are already in matrix order, so
// readList copies them without using the zigzag tables.
const uint8_t kDefault4[2][16] = {
    {6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42},
    {10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34}};
const uint8_t kDefault8[2][64] = {
    {6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29, 13, 16, 18, 23, 25, 27,
     29, 31, 16, 18, 23, 25, 27, 29, 31, 33, 18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29,
     31, 33, 36, 38, 25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42},
    {9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25, 15, 17, 19, 21, 22, 24,
     25, 27, 17, 19, 21, 22, 24, 25, 27, 28, 19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25,
     27, 28, 30, 32, 22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35}};

// One scaling list; `fallback` is used when the list is not present (or the
// default when useDefault is signalled by a delta of -next giving 0).
void readList(BitReader& br, uint8_t* out, int size, const uint8_t* fallback, const uint8_t* deflt)
{
    if (br.u(1) == 0) {
        std::memcpy(out, fallback, static_cast<size_t>(size));
        return;
    }
    const uint8_t* scan = size == 16 ? kZigzag4 : kZigzag8;
    int last = 8;
    int next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int delta = br.se();
            // Keeps the value in 0 to 255 even for negative sums: last 8 with delta -10 gives 254,
            // and delta -8 gives 0. A 0 on the first value selects the default list. A 0 later on
            // stops the reading of deltas, and the last value fills the rest.
            next = ((last + delta) % 256 + 256) % 256;
            if (j == 0 && next == 0) {
                std::memcpy(out, deflt, static_cast<size_t>(size));
                return;
            }
        }
        out[scan[j]] = static_cast<uint8_t>(next == 0 ? last : next);
        last = out[scan[j]];
        // The list is left partly written here; both callers look at br.overrun before they mark a
        // set as valid.
        if (br.overrun) {
            return;
        }
    }
}

void decodeScalingMatrices(BitReader& br, const Sps* sps, uint8_t (*s4)[16], uint8_t (*s8)[64], bool isSps,
                           bool read8x8)
{
    // Fall-back rule A: defaults, then the previous list; rule B (PPS with SPS
    // lists): the SPS's lists.
    const bool ruleB = !isSps && sps != nullptr && sps->seq_scaling_matrix_present_flag;
    const uint8_t* fb4[2] = {ruleB ? sps->scaling4[0] : kDefault4[0], ruleB ? sps->scaling4[3] : kDefault4[1]};
    const uint8_t* fb8[2] = {ruleB ? sps->scaling8[0] : kDefault8[0], ruleB ? sps->scaling8[1] : kDefault8[1]};
    // The lists form two chains, 0 to 2 and 3 to 5. Within a chain a missing list copies the one
    // before it, so they must be read in this order.
    readList(br, s4[0], 16, fb4[0], kDefault4[0]);
    readList(br, s4[1], 16, s4[0], kDefault4[0]);
    readList(br, s4[2], 16, s4[1], kDefault4[0]);
    readList(br, s4[3], 16, fb4[1], kDefault4[1]);
    readList(br, s4[4], 16, s4[3], kDefault4[1]);
    readList(br, s4[5], 16, s4[4], kDefault4[1]);
    if (read8x8) {
        readList(br, s8[0], 64, fb8[0], kDefault8[0]);
        readList(br, s8[1], 64, fb8[1], kDefault8[1]);
    }
}

void skipHrd(BitReader& br)
{
    const uint32_t cpbCnt = br.ue();
    br.u(8);
    // The coded count is one less than the number of entries, so 0 still means one entry. The
    // bound of 32 and the overrun test keep a damaged count from looping for long.
    for (uint32_t i = 0; i <= cpbCnt && i < 32 && !br.overrun; ++i) {
        br.ue();
        br.ue();
        br.u(1);
    }
    if (cpbCnt > 31) {
        // decodeSps treats overrun as a failed set, so raising the flag here is enough to have the
        // whole SPS refused.
        br.overrun = true;  // beyond the standard's range: refuse
    }
    br.u(20);
}

// 0, or -11 for a zero num_units_in_tick.
int decodeVui(Context* c, BitReader& br, Sps& s)
{
    const Talvo::StreamParser::VuiAspect aspect = Talvo::StreamParser::ReadVuiStart(br);
    s.aspect_ratio_info_present_flag = aspect.present;
    if (aspect.present) {
        s.aspect_ratio_idc = aspect.idc;
        if (aspect.idc == 255) {
            s.sar_width = aspect.sarWidth;
            s.sar_height = aspect.sarHeight;
        }
    }
    s.timing_info_present_flag = static_cast<int>(br.u(1));
    if (s.timing_info_present_flag) {
        s.num_units_in_tick = br.u(32);
        s.time_scale = br.u(32);
        s.fixed_frame_rate_flag = static_cast<int>(br.u(1));
        // Checked before the zero test, because a read past the end must be reported as a
        // truncated set and not as a zero tick. Returning 0 leaves that report to decodeSps.
        if (br.overrun) {
            return 0;
        }
        if (s.num_units_in_tick == 0) {
            HeaderSay("sps->num_units_in_tick: %d\n", 0);
            HeaderSay("decode_vui_parameters fail");
            return -11;
        }
        // A frame lasts two ticks, so 50 over 1 gives 25. Division is whole: 60000 over 1001 gives
        // 29. Doubling 0x80000000 wraps to 0, which the next line catches before dividing. When an
        // SPS has no timing the earlier rate stays.
        const uint32_t twice = 2u * s.num_units_in_tick;
        c->frameRate = twice == 0 ? 0 : static_cast<int32_t>(s.time_scale / twice);
    }
    const uint32_t nal = br.u(1);
    if (nal) {
        skipHrd(br);
    }
    const uint32_t vcl = br.u(1);
    if (vcl) {
        skipHrd(br);
    }
    // The low-delay bit is present once if either HRD block was, so it must be skipped under this
    // condition to keep later fields aligned.
    if (nal || vcl) {
        br.u(1);
    }
    br.u(1);
    s.bitstream_restriction_flag = static_cast<int>(br.u(1));
    // The values in front of the reorder count have variable length, so they have to be read one
    // by one to reach it.
    if (s.bitstream_restriction_flag) {
        br.u(1);
        br.ue();
        br.ue();
        br.ue();
        br.ue();
        s.max_num_reorder_frames = static_cast<int>(br.ue());
        br.ue();
    }
    return 0;
}

bool validProfile(int p)
{
    return p == 44 || p == 66 || p == 77 || p == 88 || p == 100 || p == 110 || p == 122 || p == 244;
}

// 0 to go on, 1 when the call ends with 0, negative codes.
int decodeSps(Context* c, BitReader& br)
{
    const int profile = static_cast<int>(br.u(8));
    const int constraint = static_cast<int>(br.u(8));
    const int level = static_cast<int>(br.u(8));
    const uint32_t id = br.ue();
    // The id indexes a table of 32 entries, so it is checked before anything is stored.
    if (id > 31 || br.overrun) {
        HeaderSay("Invalid sps id: %d\n", static_cast<int>(id));
        HeaderSay("Parse sps fail");
        return -12;
    }
    Sps& s = c->sps[id];
    s.profile_idc = profile;
    s.constraint_flags = constraint;
    s.level_idc = level;
    s.id = static_cast<int>(id);
    // Profiles from 100 up carry chroma format, bit depths and scaling lists at this point. For
    // lower profiles nothing is coded and 4:2:0, value 1, is implied.
    if (profile >= 100) {
        s.chroma_format_idc = static_cast<int>(br.ue());
        if (s.chroma_format_idc == 3) {
            s.separate_colour_plane_flag = static_cast<int>(br.u(1));
        }
        s.bit_depth_luma_minus8 = static_cast<int>(br.ue());
        s.bit_depth_chroma_minus8 = static_cast<int>(br.ue());
        s.qpprime_y_zero_transform_bypass_flag = static_cast<int>(br.u(1));
        s.seq_scaling_matrix_present_flag = static_cast<int>(br.u(1));
        if (s.seq_scaling_matrix_present_flag) {
            decodeScalingMatrices(br, &s, s.scaling4, s.scaling8, true, true);
        }
    } else {
        s.chroma_format_idc = 1;
    }
    bool refused = false;
    // Coded as the value less 4: a coded 0 means that frame_num takes 4 bits and runs from 0 to
    // 15.
    s.log2_max_frame_num = static_cast<int>(br.ue()) + 4;
    s.poc_type = static_cast<int>(br.ue());
    if (s.poc_type == 0) {
        s.log2_max_poc_lsb = static_cast<int>(br.ue()) + 4;
    } else if (s.poc_type == 1) {
        s.delta_pic_order_always_zero_flag = static_cast<int>(br.u(1));
        s.offset_for_non_ref_pic = br.se();
        s.offset_for_top_to_bottom_field = br.se();
        const uint32_t n = br.ue();
        // The standard allows at most 255 offsets. Once this is exceeded the remaining fields are
        // not read, since the position in the stream no longer has a meaning.
        if (n > 255) {
            refused = true;  // more offsets than the record holds
        } else {
            s.num_ref_frames_in_poc_cycle = static_cast<int>(n);
            for (uint32_t i = 0; i < n && !br.overrun; ++i) {
                s.offset_for_ref_frame[i] = static_cast<int8_t>(br.se());
            }
        }
    }
    if (!refused) {
        s.max_num_ref_frames = static_cast<int>(br.ue());
        s.gaps_in_frame_num_allowed_flag = static_cast<int>(br.u(1));
        s.mb_width = static_cast<uint16_t>(br.ue() + 1);
        s.map_height = static_cast<uint16_t>(br.ue() + 1);
        s.frame_mbs_only_flag = static_cast<int>(br.u(1));
        // The macroblock-adaptive bit exists only when field coding is possible; reading it in the
        // other case would shift every later field by one bit.
        s.mb_adaptive_frame_field_flag = s.frame_mbs_only_flag ? 0 : static_cast<int>(br.u(1));
        s.direct_8x8_inference_flag = static_cast<int>(br.u(1));
        s.frame_cropping_flag = static_cast<int>(br.u(1));
        if (s.frame_cropping_flag) {
            s.crop_left = static_cast<int>(br.ue());
            s.crop_right = static_cast<int>(br.ue());
            s.crop_top = static_cast<int>(br.ue());
            s.crop_bottom = static_cast<int>(br.ue());
        } else {
            s.crop_left = s.crop_right = s.crop_top = s.crop_bottom = 0;
        }
        s.vui_parameters_present_flag = static_cast<int>(br.u(1));
        if (s.vui_parameters_present_flag) {
            const int r = decodeVui(c, br, s);
            if (r < 0) {
                HeaderSay("Parse sps fail");
                return r;
            }
        }
    }
    const char* fail = nullptr;
    char message[128];
    // Truncation is tested first, because the fields checked after it may hold values read past
    // the end.
    if (refused || br.overrun) {
        fail = "Truncated or oversized sps\n";
    } else if (!validProfile(s.profile_idc)) {
        std::snprintf(message, sizeof(message), "Invalid profile: %d\n", s.profile_idc);
        // The chroma formats let through are 0 and 1, and samples deeper than 8 bits are refused.
        fail = message;
    } else if (s.profile_idc > 99 && (s.chroma_format_idc > 1 || s.bit_depth_luma_minus8 != 0 ||
                                      s.bit_depth_chroma_minus8 != 0 || s.qpprime_y_zero_transform_bypass_flag == 1)) {
        fail = "Only support 8-bit 4:2:0 format";
    } else if (s.poc_type > 2) {
        std::snprintf(message, sizeof(message), "Invalid poc type(%d)\n", s.poc_type);
        // Sizes are in macroblocks of 16 pixels, so the limit of 511 is 8176 pixels. 1920x1088 is
        // 120x68.
        fail = message;
    } else if (s.mb_width == 0 || s.mb_width > 511 || s.map_height == 0 || s.map_height > 511) {
        std::snprintf(message, sizeof(message), "Invalid Dimension(%dx%d)\n", s.mb_width, s.map_height);
        fail = message;
    } else if (s.profile_idc == 66 && s.frame_mbs_only_flag == 0) {
        fail = "Interlace is not support for BASELINE";
    }
    if (fail != nullptr) {
        HeaderSay("%s", fail);
        // The set was read directly into its table slot, so a refused one also removes the earlier
        // set with that id. A PPS or slice that refers to it then fails on valid being 0.
        std::memset(&s, 0, sizeof(s));
    } else {
        s.valid = 1;
        c->curSps = s;
    }
    // Looks at curSps and not at the set just read. A refused set leaves the earlier accepted one
    // current and parsing continues; the result is 1 only when there is no accepted set at all.
    if (c->curSps.valid) {
        c->keyFlag = true;
        c->spsAccepted = true;
        return 0;
    }
    HeaderSay("Parse sps fail");
    return 1;
}

// Needs the SPS it names to be stored already, since the fallback scaling lists and the profile
// rules come from there. Negative results are for unusable ids. A PPS refused for its contents
// still returns 0: its record is cleared, and the failure appears as -3 when a slice refers to it.
int decodePps(Context* c, BitReader& br, int64_t rbspBits)
{
    const uint32_t id = br.ue();
    if (id > 255 || br.overrun) {
        HeaderSay("INvalid pps_id");
        HeaderSay("Parse pps fail");
        return -9;
    }
    const uint32_t spsId = br.ue();
    if (spsId > 31 || br.overrun) {
        HeaderSay("Invalid sps_id(%d) referenced in pps\n", static_cast<int>(spsId));
        HeaderSay("Parse pps fail");
        return -12;
    }
    const Sps& sps = c->sps[spsId];
    if (!sps.valid) {
        HeaderSay("Sps referenced in pps is invalid");
        HeaderSay("Parse pps fail");
        return -8;
    }
    Pps& p = c->pps[id];
    p.id = static_cast<int>(id);
    p.sps_id = static_cast<int>(spsId);
    p.entropy_coding_mode_flag = static_cast<int>(br.u(1));
    p.bottom_field_pic_order_in_frame_present_flag = static_cast<int>(br.u(1));
    p.num_slice_groups_minus1 = static_cast<int8_t>(br.ue());
    // The slice group map is not kept, but its length depends on the type, so each form is stepped
    // over in its own way to reach the fields behind it.
    if (p.num_slice_groups_minus1 > 0) {
        const int groups = p.num_slice_groups_minus1;
        p.slice_group_map_type = static_cast<int>(br.ue());
        switch (p.slice_group_map_type) {
        case 0:
            for (int i = 0; i <= groups && !br.overrun; ++i) {
                br.ue();
            }
            break;
        case 2:
            for (int i = 0; i < groups && !br.overrun; ++i) {
                br.ue();
                br.ue();
            }
            break;
        case 3: case 4: case 5:
            br.u(1);
            br.ue();
            break;
        case 6: {
            const uint32_t units = br.ue();
            int bits = 0;
            // Finds the bits needed to number the groups: 2 groups take 1 bit, while 3 or 4 take
            // 2.
            while ((1 << bits) < groups + 1) {
                ++bits;
            }
            // The counter is 64 bits wide so that the comparison can end even when units is
            // 0xFFFFFFFF; in practice overrun stops such a loop much sooner.
            for (uint64_t i = 0; i <= units && !br.overrun; ++i) {
                br.u(bits);
            }
            break;
        }
        default:
            break;
        }
    }
    p.num_ref_idx_l0_default = static_cast<int8_t>(br.ue() + 1);
    p.num_ref_idx_l1_default = static_cast<int8_t>(br.ue() + 1);
    p.weighted_pred_flag = static_cast<int>(br.u(1));
    p.weighted_bipred_idc = static_cast<int>(br.u(2));
    p.pic_init_qp = br.se() + 26;
    p.pic_init_qs = br.se() + 26;
    p.chroma_qp_index_offset = br.se();
    p.deblocking_filter_control_present_flag = static_cast<int>(br.u(1));
    p.constrained_intra_pred_flag = static_cast<int>(br.u(1));
    p.redundant_pic_cnt_present_flag = static_cast<int>(br.u(1));
    p.transform_8x8_mode_flag = -1;
    p.pic_scaling_matrix_present_flag = 0;
    // rbspBits leaves out the stop bit and the padding after it, so bits remaining here mean that
    // the optional fields are present. Without that cut the stop bit would be read as
    // transform_8x8_mode_flag.
    if (br.pos < rbspBits) {
        p.transform_8x8_mode_flag = static_cast<int>(br.u(1));
        p.pic_scaling_matrix_present_flag = static_cast<int>(br.u(1));
        if (p.pic_scaling_matrix_present_flag) {
            decodeScalingMatrices(br, &sps, p.scaling4, p.scaling8, false, p.transform_8x8_mode_flag == 1);
        } else if (sps.seq_scaling_matrix_present_flag) {
            std::memcpy(p.scaling4, sps.scaling4, sizeof(p.scaling4));
            std::memcpy(p.scaling8, sps.scaling8, sizeof(p.scaling8));
        }
        p.second_chroma_qp_index_offset = static_cast<int8_t>(br.se());
    }
    char message[128];
    const char* fail = nullptr;
    if (br.overrun) {
        fail = "Truncated pps\n";
    } else if (p.num_ref_idx_l0_default > 32 || p.num_ref_idx_l1_default > 32 || p.num_ref_idx_l0_default < 1 ||
               p.num_ref_idx_l1_default < 1) {
        std::snprintf(message, sizeof(message), "Invalid reference count(%d, %d)\n", p.num_ref_idx_l0_default,
                      p.num_ref_idx_l1_default);
        fail = message;
    } else if (sps.profile_idc == 100 || sps.profile_idc == 77) {
        const char* name = sps.profile_idc == 100 ? "HP" : "MAIN";
        if (p.num_slice_groups_minus1 != 0) {
            std::snprintf(message, sizeof(message), "Invalid num_slice_groups_minus1(%d) for %s\n",
                          p.num_slice_groups_minus1, name);
            fail = message;
        } else if (p.redundant_pic_cnt_present_flag) {
            std::snprintf(message, sizeof(message), "Invalid redundant_pic_cnt_present(%d) for %s\n",
                          p.redundant_pic_cnt_present_flag, name);
            fail = message;
        } else if (sps.profile_idc == 77 && (p.transform_8x8_mode_flag == 1 || p.second_chroma_qp_index_offset != 0 ||
                                             p.pic_scaling_matrix_present_flag == 1)) {
            fail = "Invalid syntax for MAIN";
        }
    } else if (sps.profile_idc == 66) {
        if (p.entropy_coding_mode_flag) {
            fail = "CABAC is not valid for BASELINE";
        } else if (p.weighted_pred_flag || p.weighted_bipred_idc) {
            fail = "Weighted predition is invalid for BASELINE";
        } else if (p.transform_8x8_mode_flag == 1 || p.second_chroma_qp_index_offset != 0 ||
                   p.pic_scaling_matrix_present_flag == 1) {
            fail = "Invalid syntax for BASELINE";
        }
    }
    if (fail != nullptr) {
        HeaderSay("%s", fail);
        std::memset(&p, 0, sizeof(p));
    } else {
        p.valid = 1;
    }
    return 0;
}

// Reads past the weights without keeping them. An entry has a flag and one weight and offset pair
// for luma, then, unless the video is monochrome, a flag and two pairs for chroma. The caller
// passes 0 for l1 on P slices, which have no second list.
void skipPredWeightTable(BitReader& br, int chromaFormat, int l0, int l1)
{
    br.ue();
    if (chromaFormat != 0) {
        br.ue();
    }
    for (int list = 0; list < 2; ++list) {
        const int n = list == 0 ? l0 : l1;
        for (int i = 0; i < n && !br.overrun; ++i) {
            if (br.u(1)) {
                br.se();
                br.se();
            }
            if (chromaFormat != 0 && br.u(1)) {
                br.se();
                br.se();
                br.se();
                br.se();
            }
        }
    }
}

// Set while a slice header is read from the short window: a header that
// fails there is read again aloud (from the long window when it was cut
// short), so that each failure is told once.
thread_local bool t_quiet = false;

// Gives the refusals in decodeSliceHeader one exit, so that the quiet first pass of parseBuffer
// returns the same code without a message. message may be null when there is no detail to add.
int fail(int code, const char* message)
{
    if (t_quiet) {
        return code;
    }
    if (message != nullptr) {
        HeaderSay("%s", message);
    }
    HeaderSay("Parse slice header fail");
    return code;
}

// 0 or a negative code.
int decodeSliceHeader(Context* c, BitReader& br, bool idr)
{
    if (!c->spsAccepted) {
        return -7;
    }
    br.ue();  // first_mb_in_slice
    const uint32_t sliceType = br.ue();
    if (sliceType > 9 || br.overrun) {
        return fail(-6, "slice type too large");
    }
    static const int kTypeMap[5] = {2, 3, 1, 6, 5};  // P, B, I, SP, SI
    const int type = kTypeMap[sliceType % 5];
    c->pictureType = type;
    if (idr && type != 1) {
        return fail(-5, "IDR Nal containing Non-IDR slice");
    }
    if (type == 6 || type == 5) {
        char message[64];
        std::snprintf(message, sizeof(message), "slice_type(%d) not supported\n", type);
        return fail(-4, message);
    }
    const uint32_t ppsId = br.ue();
    if (ppsId > 255 || br.overrun) {
        return fail(-9, "pps_id out of range");
    }
    const Pps& pps = c->pps[ppsId];
    if (!pps.valid) {
        return fail(-3, "PPS referenced in slice header is invalid");
    }
    c->curPps = pps;
    if (pps.sps_id > 31) {
        return fail(-12, nullptr);
    }
    const Sps& sps = c->sps[pps.sps_id];
    if (!sps.valid) {
        return fail(-8, "non existing SPS referenced\n");
    }
    c->curSps = sps;
    c->mbWidth = sps.mb_width;
    // With field coding map_height counts rows of macroblock pairs, so 34 becomes 68 rows, or 1088
    // lines. Cropping is in steps of 2 lines for frame-only video and 4 otherwise: a crop of 2 in
    // the interlaced case gives 1088 - 8 = 1080.
    c->mbHeight = static_cast<uint16_t>((2 - sps.frame_mbs_only_flag) * sps.map_height);
    c->width = static_cast<int16_t>(c->mbWidth * 16 - 2 * (sps.crop_left + sps.crop_right));
    c->height = static_cast<int16_t>(c->mbHeight * 16 -
                                     (sps.crop_top + sps.crop_bottom) * (sps.frame_mbs_only_flag ? 2 : 4));

    const int frameNum = static_cast<int>(br.u(sps.log2_max_frame_num > 16 ? 16 : sps.log2_max_frame_num));
    const int prev = c->prevFrameNum;
    // Stored before the gap test, so after a jump the next header is compared with the new number
    // and one gap is not reported again and again. A second reading of the same header must put
    // the old value back first.
    c->prevFrameNum = frameNum;
    bool field = false;
    if (sps.frame_mbs_only_flag) {
        c->picStructure = 3;
    } else if (br.u(1)) {
        field = true;
        // 1 is a top field, 2 a bottom field and 3 a whole frame.
        c->picStructure = static_cast<int16_t>(br.u(1) + 1);
    } else {
        c->picStructure = 3;
    }
    if (!field && !sps.gaps_in_frame_num_allowed_flag) {
        const int m = (1 << (sps.log2_max_frame_num > 16 ? 16 : sps.log2_max_frame_num)) - 1;
        char message[96];
        // After the largest value only 0 may follow, or the same value again:
        // the further slices of a picture numbered with the largest value (and
        // non-reference pictures in a row) carry it too, and refusing them
        // failed every such picture of a valid stream.
        if (prev == m && frameNum != 0 && frameNum != m) {
            std::snprintf(message, sizeof(message), "ERROR: frame_num start from %d, prev_frame_num(%d)\n", frameNum, m);
            return fail(-1, message);
        }
        // After 5 the numbers 5, 6 and 0 are accepted, since 0 is where numbering starts over.
        // Field pictures and streams that permit gaps skip this check.
        if (prev < m && frameNum != prev && frameNum != prev + 1 && frameNum != 0) {
            std::snprintf(message, sizeof(message), "ERROR: frame_num start from %d, prev_frame_num(%d)\n", frameNum,
                          prev);
            return fail(-1, message);
        }
    }
    if (idr) {
        br.ue();
    }
    const bool frame = c->picStructure == 3;
    // The picture order fields are only stepped over. The second delta is present just for whole
    // frames whose PPS announces it, hence the test of both.
    if (sps.poc_type == 0) {
        br.u(sps.log2_max_poc_lsb > 16 ? 16 : sps.log2_max_poc_lsb);
        if (pps.bottom_field_pic_order_in_frame_present_flag == 1 && frame) {
            br.se();
        }
    } else if (sps.poc_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        br.se();
        if (pps.bottom_field_pic_order_in_frame_present_flag == 1 && frame) {
            br.se();
        }
    }
    if (pps.redundant_pic_cnt_present_flag) {
        br.ue();
    }
    int l0 = pps.num_ref_idx_l0_default;
    int l1 = pps.num_ref_idx_l1_default;
    const bool isB = type == 3;
    const bool isP = type == 2 || type == 6;
    if (isB) {
        br.u(1);
    }
    if (isP || isB) {
        if (br.u(1)) {
            const uint32_t v0 = br.ue();
            // Any count above 32 becomes 33, which fits an int and is refused by the test below.
            l0 = v0 + 1 > 32 ? 33 : static_cast<int>(v0 + 1);
            if (isB) {
                const uint32_t v = br.ue();
                l1 = v + 1 > 32 ? 33 : static_cast<int>(v + 1);
            }
        }
    }
    if (l0 > 32 || l1 > 32) {
        return fail(-14, "Invalid reference count\n");
    }
    if (type != 1 && type != 5) {
        for (int list = 0; list < (isB ? 2 : 1); ++list) {
            if (br.u(1)) {
                // Commands 0 to 2 carry one value and 3 ends the list. The overrun test is the
                // other way out, for a header that is cut off before its 3.
                for (;;) {
                    const uint32_t idc = br.ue();
                    if (idc == 3 || br.overrun) {
                        break;
                    }
                    if (idc <= 2) {
                        br.ue();
                    }
                }
            }
        }
    }
    // A weight table is present for P slices when the PPS asks for it, and for B slices only in
    // explicit mode, 1.
    if ((pps.weighted_pred_flag && isP) || (pps.weighted_bipred_idc == 1 && isB)) {
        skipPredWeightTable(br, sps.chroma_format_idc, l0, isB ? l1 : 0);
    }
    // Reference units carry marking commands here: two flags for an IDR picture, otherwise an
    // optional list that ends with 0. Command 3 has two values, 5 has none and the other known
    // ones have one; a wrong count would misplace the QP read below.
    if (c->nalRefIdc != 0) {
        if (idr) {
            br.u(2);
        } else if (br.u(1)) {
            for (;;) {
                const uint32_t op = br.ue();
                if (op == 0 || br.overrun) {
                    break;
                }
                switch (op) {
                case 1: case 2: case 4: case 6: br.ue(); break;
                case 3: br.ue(); br.ue(); break;
                default: break;
                }
            }
        }
    }
    if (pps.entropy_coding_mode_flag && type != 1 && type != 5) {
        br.ue();
    }
    // pic_init_qp already contains the 26, so 26 with a coded delta of -4 gives 22.
    const int qp = pps.pic_init_qp + br.se();
    // Comes before the range test, because a QP made of missing bits says nothing about the
    // stream.
    if (br.overrun) {
        return fail(-14, "Truncated slice header\n");
    }
    if (qp < 0 || qp > 51) {
        return fail(-2, "QP out of range");
    }
    if (type == 6) {
        br.u(1);
    }
    if (type == 6 || type == 5) {
        br.se();
    }
    if (pps.deblocking_filter_control_present_flag) {
        const uint32_t disable = br.ue();
        if (disable != 1) {
            // The offsets are coded at half their size, so coded values from -6 to 6 are the
            // accepted ones.
            const int alpha = br.se() * 2;
            const int beta = br.se() * 2;
            if (alpha < -12 || alpha > 12 || beta < -12 || beta > 12) {
                char message[96];
                std::snprintf(message, sizeof(message), "Invalid slice_alpha_c0_offset(%d), slice_beta_offset(%d)\n",
                              alpha, beta);
                return fail(-1, message);
            }
        }
    }
    if (br.overrun) {
        return fail(-14, "Truncated slice header\n");
    }
    return 0;
}

// Position of the next 00 00 01 at or after `from` (its first zero), or -1.
int findStartCode(const uint8_t* d, int from, int length)
{
    if (from < 0 || length < 3 || from > length - 3) {
        return -1;
    }
    const unsigned at = Talvo::StreamParser::FindStartCode(d, static_cast<unsigned>(from), static_cast<unsigned>(length));
    return at < static_cast<unsigned>(length) ? static_cast<int>(at) : -1;
}

// Slice headers lie at the front of their NAL unit: only this much of a slice
// is unescaped and read, first the short window (every usual header), then,
// for a header that runs past it (long weight tables), the long one.
constexpr int kSliceHeaderShortWindow = 256;
constexpr int kSliceHeaderWindow = 4096;

// Decodes the NAL starting at its header byte; null on failure. `payload`
// receives the unescaped payload after the header byte; `truncated` tells
// that only the front of a long slice was taken.
const uint8_t* decodeNal(Context* c, const uint8_t* nal, int available, int* payloadLength, int* consumed,
                         bool* truncated, int window = kSliceHeaderWindow)
{
    const uint8_t header = nal[0];
    c->nalRefIdc = header >> 5;
    c->nalType = header & 0x1F;
    const int t = c->nalType;
    *truncated = false;
    if ((header & 0x80) && (t == 0 || (t >= 2 && t <= 4) || (t >= 14 && t <= 18) || t >= 20)) {
        HeaderSay("forbidden_zero_bit (0) and  nal_unit_type(%d)\n\n", t);
        return nullptr;
    }
    // An IDR picture is always a reference picture, so an idc of 0 shows a damaged header.
    if (c->nalRefIdc == 0 && t == 5) {
        HeaderSay("IDR nal with nal_ref_idc(0)");
        return nullptr;
    }
    const uint8_t* src = nal + 1;
    const int n = available - 1;
    // The NAL ends before the next start code; a zero right before it
    // belongs to that start code.
    int end = n;
    const int next = findStartCode(src, 0, n);
    if (next >= 0) {
        end = next;
        while (end > 0 && src[end - 1] == 0) {
            --end;
        }
    }
    *consumed = (next >= 0 ? next : n) + 1;
    int scan = end;
    // Only slices are cut, as their bulk is picture data. Parameter sets are taken whole, since
    // the end of the payload matters to them.
    if ((t == 1 || t == 5) && scan > window) {
        scan = window;
        *truncated = true;
    }
    bool escaped = false;
    // Looks for the first 00 00 pair followed by a value up to 3. A 3 means that escape bytes must
    // be removed; anything lower ends the unit there.
    for (int i = 0; i + 2 < scan; ++i) {
        if (src[i + 2] <= 3 && src[i] == 0 && src[i + 1] == 0) {
            if (src[i + 2] == 3) {
                escaped = true;
                break;
            }
            // 00 00 00 or 00 00 02 ends the NAL unit too.
            scan = i;
            if (!*truncated) {
                end = i;
            }
            break;
        }
    }
    if (!escaped) {
        *payloadLength = scan;
        return src;
    }
    // The buffer can be null after a failed enlargement in parseBuffer. Units without escape bytes
    // can still be read then; the others fail here.
    if (c->rbsp == nullptr || static_cast<uint32_t>(scan) > c->rbspCapacity) {
        return nullptr;
    }
    int out = 0;
    int zeros = 0;
    for (int i = 0; i < scan; ++i) {
        // A 3 after two zeros was inserted by the encoder and is dropped: 00 00 03 00 00 03 01
        // becomes 00 00 00 00 01. The zero count restarts, so the zeros in front are not counted
        // twice.
        if (zeros >= 2 && src[i] == 3) {
            zeros = 0;
            continue;
        }
        if (zeros >= 2 && src[i] < 3) {
            break;  // 00 00 00, 01 or 02: the NAL unit ends here
        }
        c->rbsp[out++] = src[i];
        zeros = src[i] == 0 ? zeros + 1 : 0;
    }
    *payloadLength = out;
    return c->rbsp;
}

// Handles one buffer that should hold one picture, with its parameter sets in front of its slices.
// It returns 0 at the end of the data or the first negative code. consumed is written only on the
// way out at the end of the data, so the caller has to preset it.
int parseBuffer(Context* c, const uint8_t* data, int length, int* consumed)
{
    if (data == nullptr) {
        HeaderSay("%s:%d: Error: NULL Pointer\n", kSource, 1515);
        return -7;
    }
    if (static_cast<uint32_t>(length) > c->rbspCapacity) {
        auto* grown = static_cast<uint8_t*>(std::realloc(c->rbsp, static_cast<size_t>(length)));
        if (grown == nullptr) {
            HeaderSay("%s:%d: realloc fail\n", kSource, 1525);
            // realloc leaves the old block alone when it fails, so it is freed here; the capacity
            // of 0 makes a later call try again.
            std::free(c->rbsp);
            c->rbsp = nullptr;
            c->rbspCapacity = 0;
        } else {
            c->rbsp = grown;
            c->rbspCapacity = static_cast<uint32_t>(length);
        }
    }
    c->keyFlag = false;
    bool sliceSeen = false;
    bool idrSeen = false;
    int pos = 0;
    for (;;) {
        int p = findStartCode(data, pos, length);
        // No further start code, or one without a header byte behind it. If no unit was handled,
        // all but the last 3 bytes count as consumed, so a start code split between two buffers is
        // not lost.
        if (p < 0 || p + 3 >= length) {
            *consumed = pos == 0 ? (length > 3 ? length - 3 : 0) : pos;
            return 0;
        }
        int hdr = p + 3;
        // Steps over four-byte start codes that follow directly, so hdr lands on a real header
        // byte.
        while (hdr + 4 <= length && data[hdr] == 0 && data[hdr + 1] == 0 && data[hdr + 2] == 0 && data[hdr + 3] == 1) {
            hdr += 4;
        }
        if (hdr >= length) {
            *consumed = hdr;
            return 0;
        }
        const int t = data[hdr] & 0x1F;
        // An SPS, PPS or delimiter after a slice belongs to the next picture, so the buffer holds
        // more than one.
        if ((t == 7 || t == 8 || t == 9) && sliceSeen) {
            HeaderSay("nal_unit_type (%d) should precede the VCL NAL\n", t);
            return -16;
        }
        if (t == 1 || t == 2 || t == 5) {
            if (!sliceSeen) {
                sliceSeen = true;
            } else if (hdr + 1 < length && (data[hdr + 1] & 0x80) && c->picStructure == 3) {
                HeaderSay("Unexpected more data in current frame");
                return -15;
            }
        }
        int used = 0;
        bool truncated = false;
        BitReader br;
        // The unit's payload, read at most window bytes into a slice; false
        // when it cannot be read.
        const auto read = [&](int window) {
            int payloadLength = 0;
            const uint8_t* payload =
                decodeNal(c, data + hdr, length - hdr, &payloadLength, &used, &truncated, window);
            if (payload == nullptr) {
                return false;
            }
            if (!truncated && payloadLength > 0 && payload[payloadLength - 1] == 0) {
                --payloadLength;
            }
            int64_t bits = static_cast<int64_t>(payloadLength) * 8;
            if (!truncated && payloadLength > 0) {
                const uint8_t last = payload[payloadLength - 1];
                int trailing = 0;
                // Counts the padding zeros and the stop bit at the end of the last byte. For 0x90
                // that is 5, so a 3-byte payload keeps 19 of its 24 bits. A truncated slice is
                // left alone because its last byte is not the end of the unit.
                if (last != 0) {
                    trailing = 1;
                    while (((last >> (trailing - 1)) & 1) == 0) {
                        ++trailing;
                    }
                }
                bits -= trailing;
            }
            // Starts from a fresh reader so that a second reading begins at bit 0 with overrun
            // cleared.
            br = BitReader{};
            br.data = payload;
            br.bits = bits;
            return true;
        };
        if (!read(kSliceHeaderShortWindow)) {
            HeaderSay("Parse Nal fail");
            return -14;
        }
        if (t == 5) {
            idrSeen = true;
        } else if (t == 1 && idrSeen && c->picStructure == 3) {
            HeaderSay("Frame containing both idr and non-idr");
            return -13;
        }
        int r = 0;
        switch (t) {
        case 1:
        case 5:
            if (truncated) {
                const int prevFrameNum = c->prevFrameNum;
                t_quiet = true;
                r = decodeSliceHeader(c, br, t == 5);
                t_quiet = false;
                if (r < 0) {
                    // Again aloud: from the long window when the header ran
                    // past the short one, else to say why it failed.
                    c->prevFrameNum = prevFrameNum;
                    // The overrun test is evaluated before read replaces br, so it still describes
                    // the quiet pass. Any other failure gives the same result from the short
                    // window and is repeated only for its message.
                    if (!read(br.overrun ? kSliceHeaderWindow : kSliceHeaderShortWindow)) {
                        return -14;
                    }
                    r = decodeSliceHeader(c, br, t == 5);
                }
            } else {
                r = decodeSliceHeader(c, br, t == 5);
            }
            if (r == 0 && t == 5) {
                // An IDR picture decodes alone, parameter sets in the frame or
                // not: reported as not key, the IDR pictures of a stream that
                // sends its parameter sets once were never start points.
                c->keyFlag = true;
            }
            break;
        case 7:
            r = decodeSps(c, br);
            // No usable SPS exists yet, so the rest of the buffer cannot be interpreted. The call
            // ends as a success with consumed left as it was.
            if (r == 1) {
                return 0;
            }
            break;
        case 8:
            r = decodePps(c, br, br.bits);
            break;
        default:
            break;
        }
        if (r < 0) {
            return r;
        }
        // used counts from the header byte, so pos lands on the next start code or at the end of
        // the data.
        pos = hdr + used;
    }
}

}  // namespace

extern "C" {

void* H264_Parser_Open()
{
    // The zeroed memory is the starting state: no parameter set is valid, no SPS is accepted and
    // the previous frame number is 0.
    auto* c = static_cast<Context*>(std::calloc(1, sizeof(Context)));
    if (c == nullptr) {
        HeaderSay("H264_Stream_Open: malloc fail");
        return nullptr;
    }
    c->rbsp = static_cast<uint8_t*>(std::malloc(kRbspInitial));
    if (c->rbsp == nullptr) {
        HeaderSay("H264_Stream_Open: malloc fail");
        std::free(c);
        return nullptr;
    }
    c->rbspCapacity = kRbspInitial;
    return c;
}

// Fills the output even when parsing fails. Size, frame rate and reference count then come from
// what the Context holds, possibly from an earlier buffer, so the return code has to be looked at
// first. notKey is the inverse of keyFlag: 0 means a key picture.
int H264_Parser_Start(void* context, H264_PARSER_INPUT* input, H264_PARSER_OUTPUT* output)
{
    if (context == nullptr || input == nullptr || output == nullptr) {
        HeaderSay("%s:%d: Error: NULL Pointer\n", kSource, 1946);
        return -7;
    }
    auto* c = static_cast<Context*>(context);
    // Stays 0 when parseBuffer leaves early, so the caller sees no data as used up.
    int consumed = 0;
    // Lengths are int inside the parser, so a larger input is cut to the largest int instead of
    // turning negative.
    const int length = input->length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(input->length);
    const int r = parseBuffer(c, input->data, length, &consumed);
    output->width = c->width;
    output->height = c->height;
    output->notKey = c->keyFlag ? 0 : 1;
    output->consumed = consumed;
    output->frameRate = c->frameRate;
    output->refFrames = c->curSps.max_num_ref_frames;
    output->picStructure = c->picStructure;
    output->codedWidth = c->mbWidth * 16;
    output->codedHeight = c->mbHeight * 16;
    output->sps = nullptr;
    output->pps = nullptr;
    output->spsLength = 0;
    output->ppsLength = 0;
    return r < 0 ? r : 0;
}

int H264_Parser_Close(void* context)
{
    if (context == nullptr) {
        HeaderSay("%s:%d: Error: NULL Pointer\n", kSource, 1909);
        return -7;
    }
    auto* c = static_cast<Context*>(context);
    // The buffer may already be null after a failed enlargement, which free accepts. It is
    // released before the Context that holds its pointer.
    std::free(c->rbsp);
    std::free(c);
    return 0;
}

}  // extern "C"

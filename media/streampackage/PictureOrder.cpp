/*
 * Works out the display order of H.264 and H.265 pictures from their headers alone and turns it
 * into offsets from decode order. Each feeder walks the units of a frame, stores parameter sets by
 * id and reads the start of a slice, which finds its picture parameter set and through it the
 * sequence parameter set. Parameter sets must therefore arrive before the slices that use them,
 * and frames must be fed in decode order, because each count builds on the previous reference
 * values. CompositionOrder collects the results and ranks them within groups that a reset or an
 * unknown count closes.
 */
#include "media/streampackage/PictureOrder.h"

#include "media/streampackage/HeaderBits.h"
#include "media/streampackage/NalUnits.h"

#include <algorithm>
#include <numeric>

namespace Talvo {
namespace StreamPackage {

namespace {

using Bits = StreamParser::HeaderBitReader;

// The headers read here sit at the start of their NAL units; scaling lists
// are the longest part before the fields needed. Of a slice only the first
// fields are read (up to its picture order count).
constexpr size_t kHeaderBytes = 512;
constexpr size_t kSliceHeadBytes = 64;

// Removes the emulation prevention bytes, which would shift every later bit field: 00 00 03 01
// becomes 00 00 01. At most kHeaderBytes of input are looked at.
void unescape(const uint8_t* p, size_t n, std::vector<uint8_t>& out)
{
    out.clear();
    n = std::min(n, kHeaderBytes);
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            // Counting starts afresh after a dropped byte, so in 00 00 03 00 00 03 both 03 bytes
            // go.
            zeros = 0;
            continue;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
        out.push_back(p[i]);
    }
}

bool highProfile(uint32_t profile)
{
    // These profiles carry the chroma format, bit depths and scaling lists in the sequence
    // parameter set; reading them for another profile, or missing them here, would misplace every
    // field after them.
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: return true;
    default: return false;
    }
}

void skipScalingList(Bits& b, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !b.overrun; ++j) {
        // The list has to be decoded to be skipped, since a next value of 0 ends the coded deltas.
        // With last = 8 and a delta of -8, next is (8 - 8 + 256) % 256 = 0, and the remaining
        // entries take no bits.
        if (next != 0) next = (last + b.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

}  // namespace

void H264PictureOrder::ReadSps(const uint8_t* rbsp, size_t length)
{
    Bits b{rbsp, static_cast<int64_t>(length * 8)};
    const uint32_t profile = b.u(8);
    b.u(16);  // constraint flags, level
    const uint32_t id = b.ue();
    // The id indexes m_sps, so an out-of-range one is dropped before anything is stored.
    if (id >= 32) return;
    Sps s;
    if (highProfile(profile)) {
        const uint32_t chroma = b.ue();
        if (chroma == 3) s.separateColourPlanes = b.u(1) != 0;
        b.ue();
        b.ue();
        b.u(1);
        if (b.u(1)) {  // seq_scaling_matrix_present_flag
            // 4:4:4 content has twelve lists, six of 4x4 and six of 8x8; the other formats have
            // only two of 8x8.
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists && !b.overrun; ++i) {
                if (b.u(1)) skipScalingList(b, i < 6 ? 16 : 64);
            }
        }
    }
    // The stream stores this width, and the one for the count below, less 4.
    s.log2MaxFrameNum = static_cast<int>(b.ue()) + 4;
    s.pocType = static_cast<int>(b.ue());
    if (s.pocType == 0) {
        s.log2MaxPocLsb = static_cast<int>(b.ue()) + 4;
    } else if (s.pocType == 1) {
        b.u(1);
        b.se();
        b.se();
        const uint32_t n = b.ue();
        // Skips the offsets of the reference frame cycle. The fixed bound and the overrun test
        // keep a damaged count from making the loop run long.
        for (uint32_t i = 0; i < n && i < 256 && !b.overrun; ++i) b.se();
    }
    b.ue();  // max_num_ref_frames
    b.u(1);
    b.ue();
    b.ue();
    s.frameMbsOnly = b.u(1) != 0;
    s.valid = !b.overrun && s.pocType <= 2 && s.log2MaxFrameNum <= 16 && s.log2MaxPocLsb <= 16;
    // Stored even when invalid, so a damaged set replaces an earlier one of the same id and its
    // slices yield no count.
    m_sps[id] = s;
}

void H264PictureOrder::ReadPps(const uint8_t* rbsp, size_t length)
{
    Bits b{rbsp, static_cast<int64_t>(length * 8)};
    const uint32_t id = b.ue();
    const uint32_t sps = b.ue();
    if (id >= 256 || b.overrun) return;
    // The sequence set need not be known yet; ReadSlice looks it up when a slice arrives. An id
    // beyond its range marks the entry invalid, so it is never used as an index.
    m_pps[id] = Pps{sps < 32, sps};
}

H264PictureOrder::Result H264PictureOrder::ReadSlice(const uint8_t* rbsp, size_t length, int nalType, int refIdc)
{
    Result r;
    Bits b{rbsp, static_cast<int64_t>(length * 8)};
    b.ue();  // first_mb_in_slice
    b.ue();  // slice_type
    const uint32_t ppsId = b.ue();
    // The order of the tests matters: each index is known to be in range before it is used.
    if (ppsId >= 256 || !m_pps[ppsId].valid || !m_sps[m_pps[ppsId].sps].valid) return r;
    const Sps& s = m_sps[m_pps[ppsId].sps];
    if (s.separateColourPlanes) b.u(2);
    b.u(s.log2MaxFrameNum);
    // The second flag is present only when the first one is set.
    if (!s.frameMbsOnly && b.u(1)) b.u(1);  // field_pic_flag, bottom_field_flag
    const bool idr = nalType == nalunit::kAvcIdrSlice;
    if (idr) b.ue();  // idr_pic_id
    if (b.overrun) return r;
    // Set before the count type is looked at, so an IDR picture reports a reset even when its
    // count stays unknown.
    r.reset = idr;
    if (s.pocType != 0) {
        // Types 1 and 2 are meant for streams whose output order follows the
        // decode order closely; they are kept in decode order.
        return r;
    }
    const int32_t lsb = static_cast<int32_t>(b.u(s.log2MaxPocLsb));
    if (b.overrun) return r;
    if (idr) m_prevMsb = m_prevLsb = 0;
    const int32_t max = 1 << s.log2MaxPocLsb;
    int32_t msb = m_prevMsb;
    // The slice carries only the low bits of the count, and a jump of half the range or more is
    // taken as a wrap. With max = 16, previous msb 0 and lsb 14, a new lsb of 2 differs by 12, so
    // msb becomes 16 and the count 18. If lsb 14 then follows reference values 16 and 2, msb falls
    // back to 0 and the count is 14.
    if (lsb < m_prevLsb && m_prevLsb - lsb >= max / 2) {
        msb += max;
    } else if (lsb > m_prevLsb && lsb - m_prevLsb > max / 2) {
        msb -= max;
    }
    // Only reference pictures move the base; a non-reference picture must not affect how later
    // counts are judged.
    if (refIdc != 0) {
        m_prevMsb = msb;
        m_prevLsb = lsb;
    }
    r.known = true;
    r.count = msb + lsb;
    return r;
}

bool H264PictureOrder::ReadUnit(const uint8_t* nal, size_t n, Result& r)
{
    if (n < 2) return false;
    const int type = nal[0] & 0x1F;
    // Nonzero marks a unit used for reference.
    const int refIdc = nal[0] >> 5 & 3;
    if (!nalunit::IsAvcSlice(type) && type != nalunit::kAvcSps && type != nalunit::kAvcPps) return false;
    unescape(nal + 1, n - 1, m_rbsp);
    if (type == nalunit::kAvcSps) {
        ReadSps(m_rbsp.data(), m_rbsp.size());
    } else if (type == nalunit::kAvcPps) {
        ReadPps(m_rbsp.data(), m_rbsp.size());
    } else {
        r = ReadSlice(m_rbsp.data(), m_rbsp.size(), type, refIdc);
        // True means that a slice was read, even if its count is unknown; parameter sets return
        // false so that the walk goes on to the slice.
        return true;
    }
    return false;
}

H264PictureOrder::Result H264PictureOrder::Feed(const uint8_t* data, size_t length)
{
    Result r;
    size_t pos = 0;
    while (length - pos >= 5) {
        const size_t n = static_cast<size_t>(data[pos]) << 24 | static_cast<size_t>(data[pos + 1]) << 16 |
                         static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
        pos += 4;
        // An empty or overlong unit ends the walk, and the caller gets a result without a count.
        if (n == 0 || n > length - pos) break;
        const uint8_t* nal = data + pos;
        pos += n;
        if (ReadUnit(nal, n, r)) return r;
    }
    return r;
}

H264PictureOrder::Result H264PictureOrder::FeedStartCodes(const uint8_t* data, size_t length)
{
    Result r;
    ForEachStartCodeUnit(
        data, length, [&](const uint8_t* nal, size_t n) { return ReadUnit(nal, n, r); },
        [](const uint8_t* nal, size_t) { return nalunit::IsAvcSlice(nal[0] & 0x1F); }, kSliceHeadBytes);
    return r;
}

// ----------------------------------------------------------- H265PictureOrder

namespace {

// profile_tier_level() with its profile present, read past.
void skipProfileTierLevel(Bits& b, int subLayers)
{
    b.u(8);   // general profile space, tier, profile
    b.u(32);  // compatibility flags
    b.u(24);  // source, constraint and reserved flags (48 bits)
    b.u(24);
    b.u(8);   // general level
    // The presence flags of all sub-layers come before the first sub-layer's data, so they are
    // kept for the second loop.
    bool profile[8] = {}, level[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profile[i] = b.u(1) != 0;
        level[i] = b.u(1) != 0;
    }
    if (subLayers > 0) {
        // Padding fills the flags up to eight pairs: with two sub-layers, 4 bits of flags and 12
        // of padding make 16. Without sub-layers there is none.
        for (int i = subLayers; i < 8; ++i) b.u(2);
    }
    for (int i = 0; i < subLayers; ++i) {
        if (profile[i]) {
            b.u(24);  // 88 bits
            b.u(32);
            b.u(32);
        }
        if (level[i]) b.u(8);
    }
}

}  // namespace

void H265PictureOrder::ReadSps(const uint8_t* rbsp, size_t length)
{
    Bits b{rbsp, static_cast<int64_t>(length * 8)};
    b.u(4);  // video parameter set
    // Three bits give at most 7, which fits the eight-entry arrays in skipProfileTierLevel.
    const int subLayers = static_cast<int>(b.u(3));
    b.u(1);
    skipProfileTierLevel(b, subLayers);
    const uint32_t id = b.ue();
    if (id >= 16) return;
    Sps s;
    if (b.ue() == 3) s.separateColourPlanes = b.u(1) != 0;
    b.ue();  // width, height
    b.ue();
    if (b.u(1)) {  // conformance window
        for (int i = 0; i < 4; ++i) b.ue();
    }
    b.ue();  // bit depths
    b.ue();
    s.log2MaxPocLsb = static_cast<int>(b.ue()) + 4;
    s.valid = !b.overrun && s.log2MaxPocLsb <= 16;
    m_sps[id] = s;
}

void H265PictureOrder::ReadPps(const uint8_t* rbsp, size_t length)
{
    Bits b{rbsp, static_cast<int64_t>(length * 8)};
    const uint32_t id = b.ue();
    const uint32_t sps = b.ue();
    Pps p;
    b.u(1);  // dependent slice segments
    // This flag and the extra bits are kept because they decide how many bits ReadSlice passes
    // over before the count.
    p.outputFlag = b.u(1) != 0;
    p.extraBits = static_cast<int>(b.u(3));
    p.sps = sps;
    p.valid = !b.overrun && sps < 16;
    // The id indexes a table of 64 entries; a larger one is ignored.
    if (id < 64) m_pps[id] = p;
}

H265PictureOrder::Result H265PictureOrder::ReadSlice(const uint8_t* rbsp, size_t length, int nalType, int temporalId)
{
    Result r;
    Bits b{rbsp, static_cast<int64_t>(length * 8)};
    const bool first = b.u(1) != 0;
    const bool randomAccess = nalType >= nalunit::kHevcBlaWLp && nalType <= nalunit::kHevcCra;
    if (randomAccess) b.u(1);  // no_output_of_prior_pics_flag
    const uint32_t ppsId = b.ue();
    // Only the first slice segment is read: the others repeat its count.
    if (!first || ppsId >= 64 || !m_pps[ppsId].valid || !m_sps[m_pps[ppsId].sps].valid) return r;
    const Pps& p = m_pps[ppsId];
    const Sps& s = m_sps[p.sps];
    b.u(p.extraBits);
    b.ue();  // slice_type
    if (p.outputFlag) b.u(1);
    if (s.separateColourPlanes) b.u(2);
    constexpr int kIdrWRadl = 19, kIdrNLp = 20;
    const bool idr = nalType == kIdrWRadl || nalType == kIdrNLp;
    // IDR slices carry no count bits, so reading them would consume the next field.
    const int32_t lsb = idr ? 0 : static_cast<int32_t>(b.u(s.log2MaxPocLsb));
    if (b.overrun) return r;
    // IDR and BLA pictures, and the first random-access picture, start the
    // count again; a CRA picture later on goes on counting.
    const bool restart = idr || (randomAccess && nalType < nalunit::kHevcCra) || (randomAccess && !m_started);
    if (randomAccess) m_started = true;
    // Pictures ahead of the first random-access picture have nothing to count from and stay
    // unknown.
    if (!m_started) return r;
    // After a restart the count is just the low bits: a first CRA picture with lsb 5 gets 5.
    int32_t msb = 0;
    if (!restart) {
        const int32_t max = 1 << s.log2MaxPocLsb;
        msb = m_prevMsb;
        // The same wrap rule as for H.264: with max = 256, previous msb 0 and lsb 250, an lsb of 4
        // gives 260.
        if (lsb < m_prevLsb && m_prevLsb - lsb >= max / 2) {
            msb += max;
        } else if (lsb > m_prevLsb && lsb - m_prevLsb > max / 2) {
            msb -= max;
        }
    }
    // The pictures a later count is judged against: temporal layer 0, not
    // a leading or sub-layer non-reference picture.
    constexpr int kRadlN = 6, kRaslR = 9;
    const bool leading = nalType >= kRadlN && nalType <= kRaslR;
    const bool subLayerNonReference = nalType < 16 && nalType % 2 == 0;
    if (temporalId == 0 && !leading && !subLayerNonReference) {
        m_prevMsb = msb;
        m_prevLsb = lsb;
    }
    r.known = true;
    r.reset = restart;
    r.count = msb + lsb;
    return r;
}

H265PictureOrder::Result H265PictureOrder::FeedStartCodes(const uint8_t* data, size_t length)
{
    Result r;
    ForEachStartCodeUnit(data, length, [&](const uint8_t* nal, size_t n) {
        // The NAL header takes two bytes, so at least one byte must follow it.
        if (n < 3) return false;
        const int type = nal[0] >> 1 & 0x3F;
        // The header stores the temporal layer plus one.
        const int temporalId = (nal[1] & 7) - 1;
        if (!nalunit::IsHevcSlice(type) && type != nalunit::kHevcSps && type != nalunit::kHevcPps) return false;
        unescape(nal + 2, n - 2, m_rbsp);
        if (type == nalunit::kHevcSps) {
            ReadSps(m_rbsp.data(), m_rbsp.size());
        } else if (type == nalunit::kHevcPps) {
            ReadPps(m_rbsp.data(), m_rbsp.size());
        } else {
            r = ReadSlice(m_rbsp.data(), m_rbsp.size(), type, temporalId);
            return true;
        }
        return false;
    }, [](const uint8_t* nal, size_t) { return nalunit::IsHevcSlice(nal[0] >> 1 & 0x3F); }, kSliceHeadBytes);
    return r;
}

// ---------------------------------------------------------- CompositionOrder

void CompositionOrder::Rank(const std::vector<int32_t>& counts, std::vector<int32_t>& out)
{
    std::vector<uint32_t> order(counts.size());
    std::iota(order.begin(), order.end(), 0u);
    // The stable sort leaves equal counts in decode order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return counts[a] < counts[b]; });
    const size_t base = out.size();
    out.resize(base + counts.size());
    for (size_t rank = 0; rank < order.size(); ++rank) {
        // The offset is the display position minus the decode position. Counts 0, 6, 2, 4 have
        // ranks 0, 3, 1, 2, which gives 0, 2, -1, -1. Results are appended, so earlier groups keep
        // theirs.
        out[base + order[rank]] = static_cast<int32_t>(rank) - static_cast<int32_t>(order[rank]);
    }
}

void CompositionOrder::Add(const PictureOrderResult& r)
{
    // Counts from before and after a restart cannot be compared, so the open group is ranked and
    // closed before the new picture is stored.
    if (r.reset || !r.known) {
        const size_t from = m_done.size();
        Rank(m_counts, m_done);
        for (size_t i = from; i < m_done.size(); ++i) m_reordered = m_reordered || m_done[i] != 0;
        m_counts.clear();
    }
    if (r.known) {
        m_counts.push_back(r.count);
    } else {
        // A picture without a count stays in its decode position and forms a group of its own.
        m_done.push_back(0);
    }
}

std::vector<int32_t> CompositionOrder::Offsets() const
{
    std::vector<int32_t> out;
    out.reserve(m_done.size() + m_counts.size());
    out = m_done;
    // The open group is ranked into the copy, so this can be called at any point and later
    // pictures may still change that group's offsets. The result has one entry per picture added.
    Rank(m_counts, out);
    return out;
}

bool CompositionOrder::AnyReordered() const
{
    if (m_reordered) return true;
    // The open group has not been ranked yet, so neighbours are compared instead: strictly rising
    // counts mean that decode order is display order.
    for (size_t i = 1; i < m_counts.size(); ++i) {
        if (m_counts[i] <= m_counts[i - 1]) return true;
    }
    return false;
}

}  // namespace StreamPackage
}  // namespace Talvo

/*
 * Reads just enough of H.264, H.265 and MPEG-4 elementary streams to name the coding, classify a
 * frame, find its rate and size, and split H.264 into access units. The H.264 and H.265 parsers
 * hand the data to handle-based header parsers and translate their output, while MPEG-4 headers
 * are walked here bit by bit. The access unit splitter keeps state between calls: parameter sets
 * fill its tables, and later slices look up their frame_num width there, so units must arrive in
 * stream order.
 */
#include "media/streampackage/NalUnits.h"
#include "media/streamparser/ESParser.h"

#include <cstring>

#include "media/streampackage/HeaderBits.h"

#include "media/streamparser/H264Parser.h"
#include "media/streamparser/HevcParser.h"
#include "media/streamparser/SPUtils.h"

namespace Talvo::StreamParser {

// The first start code whose next byte is recognised decides. The H.264 test comes before the
// H.265 one without stealing its parameter sets: their usual header bytes 0x40, 0x42 and 0x44 have
// 0, 2 and 4 in the low five bits, not 1 or 7.
int CESParser::GetESType(const unsigned char* data, int length)
{
    if (data == nullptr || length < 4) {
        return -1;
    }
    // The bound keeps the byte after the three-byte start code readable.
    for (int i = 0; i + 4 <= length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const unsigned char b = data[i + 3];
        if (b == 0xB0) {
            return 0;
        }
        if ((b & 0x1F) == 7 || (b & 0x1F) == 1) {
            return 1;
        }
        // H.265 keeps the unit type in six bits above the lowest one; 32 to 34 are its VPS, SPS
        // and PPS.
        const int t = (b >> 1) & 0x3F;
        if (t >= 32 && t <= 34) {
            return 2;
        }
    }
    return -1;
}

int CESParser::IsH264IFrameID(const unsigned char* data, int length)
{
    return (data != nullptr && length >= 5 && data[1] == 0 && data[2] == 0 && data[3] == 1 && (data[4] & 0x1F) == 7)
               ? 1
               : 0;
}

int CESParser::IsH264PFrameID(const unsigned char* data, int length)
{
    return (data != nullptr && length >= 5 && data[1] == 0 && data[2] == 0 && data[3] == 1 && (data[4] & 0x1F) == 1)
               ? 1
               : 0;
}

int CESParser::IsH265NewFrame(const unsigned char* p, int length)
{
    if (p == nullptr || length < 3) {
        return 0;
    }
    const int t = (p[0] >> 1) & 0x3F;
    if (nalunit::IsHevcSlice(t)) {
        // The third byte is the first after the two-byte header, and its top bit is
        // first_slice_segment_in_pic_flag. Later slices of the same picture have it clear.
        return (p[2] & 0x80) ? 1 : 0;
    }
    return 0;
}

// ------------------------------------------------------- H.264 access units

namespace {

// The unit's bytes after its header with the emulation prevention bytes
// (00 00 03) taken out, at most `cap` of them.
int unescape(const unsigned char* nal, int n, unsigned char* out, int cap)
{
    int k = 0;
    int zeros = 0;
    // Starts at 1 to leave out the header byte, and stops at the cap so that a long unit can't
    // overrun the caller's buffer.
    for (int i = 1; i < n && k < cap; ++i) {
        const unsigned char b = nal[i];
        // The 3 is dropped and the zero count starts again: 00 00 03 01 comes out as 00 00 01.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out[k++] = b;
    }
    return k;
}

// Reads a scaling list only to get past it, since its length in bits depends on its values.
void skipScalingList(HeaderBitReader& br, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !br.overrun; ++j) {
        if (next != 0) {
            // Once a delta brings the value to 0, the rest of the list has no bits in the stream.
            // With the starting 8, a first delta of -8 gives (8 - 8 + 256) % 256 = 0, so that one
            // delta is all that is read.
            next = (last + br.se() + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

enum H264Nal {
    kNalSlice = 1,
    kNalPartitionA = 2,
    kNalIdr = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalDelimiter = 9,
};

}  // namespace


CH264AccessUnits::CH264AccessUnits()
{
    // Filling with 0xFF bytes makes each int8_t and int16_t element -1, the mark of a parameter
    // set not yet seen.
    std::memset(m_frameNumBits, -1, sizeof(m_frameNumBits));
    std::memset(m_colourPlanes, 0, sizeof(m_colourPlanes));
    std::memset(m_ppsSps, -1, sizeof(m_ppsSps));
}

int CH264AccessUnits::BytesWanted(unsigned char header)
{
    const int t = header & 0x1F;
    return (t == kNalSps || t == kNalPps) ? kParameterBytes : kSliceBytes;
}

// Everything ahead of log2_max_frame_num_minus4 has to be stepped over exactly, because the fields
// are variable in length and one missed bit would shift the width that slices rely on.
void CH264AccessUnits::ReadSps(const unsigned char* nal, int n)
{
    unsigned char rbsp[kParameterBytes];
    HeaderBitReader br;
    br.data = rbsp;
    br.bits = static_cast<int64_t>(unescape(nal, n, rbsp, sizeof(rbsp))) * 8;
    const uint32_t profile = br.u(8);
    br.u(16);  // constraint flags, level
    const uint32_t id = br.ue();
    bool planes = false;
    // These profiles carry the chroma format, bit depths and scaling matrices; in others the
    // frame_num width follows the id directly.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135) {
        const uint32_t chroma = br.ue();
        if (chroma == 3) {
            // separate_colour_plane_flag exists only for chroma format 3 (4:4:4), and puts a
            // two-bit plane number into slice headers.
            planes = br.u(1) != 0;
        }
        br.ue();  // bit depths
        br.ue();
        br.u(1);
        if (br.u(1)) {  // seq_scaling_matrix_present_flag
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                if (br.u(1)) {
                    // The first six lists are 4x4 with 16 entries, the rest 8x8 with 64.
                    skipScalingList(br, i < 6 ? 16 : 64);
                }
            }
        }
    }
    const uint32_t log2 = br.ue();
    // A cut-off or out-of-range set is ignored and leaves the earlier entry for its id as it was.
    // The id check also guards the array index.
    if (br.overrun || id > 31 || log2 > 12) {
        return;
    }
    // The stored value 0 to 12 stands for a width of 4 to 16 bits.
    m_frameNumBits[id] = static_cast<int8_t>(log2 + 4);
    m_colourPlanes[id] = planes;
}

void CH264AccessUnits::ReadPps(const unsigned char* nal, int n)
{
    // Only the two leading ids are needed. The largest accepted, 255 and 31, take 17 and 11 bits,
    // so 16 bytes are ample.
    unsigned char rbsp[16];
    HeaderBitReader br;
    br.data = rbsp;
    br.bits = static_cast<int64_t>(unescape(nal, n, rbsp, sizeof(rbsp))) * 8;
    const uint32_t id = br.ue();
    const uint32_t sps = br.ue();
    if (!br.overrun && id < 256 && sps < 32) {
        m_ppsSps[id] = static_cast<int16_t>(sps);
    }
}

// Fills in as much as the known parameter sets allow; whatever can't be read stays -1. Needs at
// least the header byte, which StartsNew checks.
CH264AccessUnits::Slice CH264AccessUnits::ReadSlice(const unsigned char* nal, int n) const
{
    Slice s;
    s.idr = (nal[0] & 0x1F) == kNalIdr;
    // nal_ref_idc is two bits, but only zero against non-zero separates pictures, so slices are
    // compared on this flag.
    s.reference = (nal[0] & 0x60) != 0;
    unsigned char rbsp[kSliceBytes];
    HeaderBitReader br;
    br.data = rbsp;
    br.bits = static_cast<int64_t>(unescape(nal, n, rbsp, sizeof(rbsp))) * 8;
    br.ue();  // first_mb_in_slice (read by the caller)
    br.ue();  // slice_type
    const uint32_t pps = br.ue();
    if (br.overrun || pps > 255) {
        return s;
    }
    s.pps = static_cast<int>(pps);
    const int sps = m_ppsSps[pps];
    if (sps < 0 || m_frameNumBits[sps] < 0) {
        return s;
    }
    if (m_colourPlanes[sps]) {
        // The colour plane number lies between the parameter set id and frame_num.
        br.u(2);
    }
    const uint32_t frameNum = br.u(m_frameNumBits[sps]);
    if (!br.overrun) {
        s.frameNum = static_cast<int>(frameNum);
    }
    return s;
}

// Slices are compared with the first slice of the current picture, and non-slice units that may
// precede a picture close it. For slice, SPS, PPS, IDR slice, the SPS returns true; the PPS and
// the IDR slice return false, because m_picture is already clear and they belong to the unit the
// SPS opened.
bool CH264AccessUnits::StartsNew(const unsigned char* nal, int n)
{
    if (nal == nullptr || n < 1) {
        return false;
    }
    const int t = nal[0] & 0x1F;
    if (t == kNalSlice || t == kNalPartitionA || t == kNalIdr) {
        // first_mb_in_slice is 0 exactly when the first bit after the
        // header is 1.
        const bool firstMb = n >= 2 && (nal[1] & 0x80) != 0;
        const Slice slice = ReadSlice(nal, n);
        bool begins = false;
        if (m_picture) {
            // An unknown frame_num (-1) on either side is no evidence of a new picture, so that
            // comparison is left out and the others decide.
            begins = firstMb || slice.pps != m_first.pps || slice.idr != m_first.idr ||
                     slice.reference != m_first.reference ||
                     (slice.frameNum >= 0 && m_first.frameNum >= 0 && slice.frameNum != m_first.frameNum);
        }
        if (begins || !m_picture) {
            m_first = slice;
        }
        m_picture = true;
        return begins;
    }
    // Parameter sets are stored whether or not they open an access unit, so that the slices after
    // them can be read.
    if (t == kNalSps) {
        ReadSps(nal, n);
    } else if (t == kNalPps) {
        ReadPps(nal, n);
    }
    if (t == kNalSei || t == kNalSps || t == kNalPps || t == kNalDelimiter || (t >= 14 && t <= 18)) {
        const bool begins = m_picture;
        m_picture = false;
        return begins;
    }
    // Other types, such as data partitions B and C, neither open a unit nor change the state.
    return false;
}

// ------------------------------------------------------------------ H.264

CH264ESParser::~CH264ESParser()
{
    // Also for a parser that never parsed: the null context is told in the
    // header parser's diagnostics.
    H264_Parser_Close(m_handle);
}

int CH264ESParser::Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame)
{
    // The context is opened on first use and kept for later frames. If opening fails, the next
    // call tries again.
    if (m_handle == nullptr) {
        m_handle = H264_Parser_Open();
        if (m_handle == nullptr) {
            frame.nSubType = -1;
            if (frame.nFrameRate == 0) {
                frame.nFrameRate = 25;
            }
            return -7;
        }
    }
    H264_PARSER_INPUT in{data, length};
    H264_PARSER_OUTPUT out{};
    const int r = H264_Parser_Start(m_handle, &in, &out);
    if (r < 0) {
        // On failure the size and any non-zero rate already in the frame are kept.
        frame.nSubType = -1;
    } else {
        frame.nSubType = out.notKey == 0 ? SP_FRAME_SUB_TYPE_VIDEO_I : SP_FRAME_SUB_TYPE_VIDEO_P;
        frame.nFrameRate = out.frameRate;
        frame.nWidth = out.width;
        frame.nHeight = out.height;
        frame.nParserInfo = static_cast<uint32_t>(out.picStructure);
    }
    if (frame.nFrameRate == 0) {
        frame.nFrameRate = 25;
    }
    return r;
}

int CH264ESParser::GetFrameSubType(unsigned char* data, unsigned int length)
{
    if (data == nullptr || length < 5) {
        return -1;
    }
    // The first SPS or non-IDR slice decides; other unit types are passed over. The bound also
    // asks for a byte beyond the unit header.
    for (unsigned i = 0; i + 4 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const int t = data[i + 3] & 0x1F;
            if (t == 7) {
                return 0;
            }
            if (t == 1) {
                return 1;
            }
        }
    }
    return -1;
}

// ------------------------------------------------------------------ H.265

CH265ESParser::CH265ESParser()
    : m_handle(HevcParserOpen())
{
}

CH265ESParser::~CH265ESParser()
{
    HevcParserClose(m_handle);
}

// Size is carried over from the previous call when the parser reports 0, as the picture size
// stands in the SPS and not in each frame. The rate isn't carried over: 0 becomes 25.
int CH265ESParser::Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame)
{
    // The input length field is a signed 32-bit number, so larger lengths are clamped instead of
    // turning negative.
    HEVC_PARSER_INPUT in{static_cast<int32_t>(length > 0x7FFFFFFFu ? 0x7FFFFFFF : length), data};
    HEVC_PARSER_OUTPUT out{};
    const int r = m_handle != nullptr ? HevcParserOneFrame(m_handle, &in, &out) : 1;
    frame.nFrameRate = out.frameRate != 0 ? out.frameRate : 25;
    frame.nWidth = out.width != 0 ? out.width : m_lastWidth;
    frame.nHeight = out.height != 0 ? out.height : m_lastHeight;
    m_lastWidth = frame.nWidth;
    m_lastHeight = frame.nHeight;
    switch (out.sliceType) {
    // H.265 numbers its slices B 0, P 1, I 2, the reverse of the sub-types stored here.
    case 2: frame.nSubType = 0; break;
    case 1: frame.nSubType = 1; break;
    case 0: frame.nSubType = 2; break;
    default: frame.nSubType = -1; break;
    }
    // GetFrameSubType returns this value without looking at its arguments, so it answers for the
    // last parsed frame, and -1 before any.
    m_lastSubType = frame.nSubType;
    return r;
}

// ----------------------------------------------------------------- MPEG-4

// Bit reader of the MPEG-4 parser over exactly the given bytes; reads past
// the end give zeros. Lives for one Parse.
struct SP_BIT_STREAM {
    const unsigned char* data;
    uint32_t length;
    uint64_t pos = 0;

    // Takes bits from the highest of each byte down. At pos 10, p >> 3 selects byte 1 and the
    // shift is 7 - 2 = 5.
    uint32_t show(int n) const
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t p = pos + static_cast<uint64_t>(i);
            v <<= 1;
            if (p < static_cast<uint64_t>(length) * 8) {
                v |= (data[p >> 3] >> (7 - (p & 7))) & 1u;
            }
        }
        return v;
    }
    uint32_t get(int n)
    {
        const uint32_t v = show(n);
        pos += static_cast<uint64_t>(n);
        return v;
    }
    // The position may go past the end, which lets Parse detect a header that was cut off.
    void skip(int n) { pos += static_cast<uint64_t>(n); }
    uint64_t bytePos() const { return pos / 8; }
};

// These forwarders stand after the struct because the header only declares it.
uint32_t CMPEG4ESParser::BitstreamGetBits(SP_BIT_STREAM& bs, int n) { return bs.get(n); }
uint32_t CMPEG4ESParser::BitstreamShowBits(const SP_BIT_STREAM& bs, int n) { return bs.show(n); }
void CMPEG4ESParser::BitstreamSkip(SP_BIT_STREAM& bs, int n) { bs.skip(n); }

// Walks from start code to start code, skipping each header's fields, until a rectangular layer
// gives the size. Each branch moves forward or returns, so the loop ends. The frame rate may
// already be written when a later check returns -1.
int CMPEG4ESParser::Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame)
{
    if (data == nullptr || length == 0) {
        return -1;
    }
    SP_BIT_STREAM bs{data, length};
    int timeBits = 0;
    int version = 1;
    (void)timeBits;
    while (bs.bytePos() < length) {
        // Headers can end in mid-byte, while start codes are byte-aligned.
        if (bs.pos % 8 != 0) {
            BitstreamSkip(bs, static_cast<int>(8 - bs.pos % 8));
        }
        const uint32_t code = BitstreamShowBits(bs, 32);
        if (code == 0x000001B5u) {
            BitstreamSkip(bs, 32);
            if (BitstreamGetBits(bs, 1)) {
                BitstreamSkip(bs, 7);
            }
            // Type 1 is video; other visual objects have no layer header of this form.
            if (BitstreamShowBits(bs, 4) != 1) {
                return -1;
            }
            BitstreamSkip(bs, 4);
            if (BitstreamGetBits(bs, 1)) {
                BitstreamSkip(bs, 4);
                if (BitstreamGetBits(bs, 1)) {
                    BitstreamSkip(bs, 24);
                }
            }
        } else if (code == 0x000001B1u) {
            BitstreamSkip(bs, 32);
        } else if (code == 0x000001B0u) {
            BitstreamSkip(bs, 40);
        } else if (code >= 0x00000100u && code <= 0x0000011Fu) {
            BitstreamSkip(bs, 32);
        } else if (code >= 0x00000120u && code <= 0x0000012Fu) {
            BitstreamSkip(bs, 32 + 1 + 8);
            if (BitstreamGetBits(bs, 1)) {
                version = static_cast<int>(BitstreamGetBits(bs, 4));
                BitstreamSkip(bs, 3);
            }
            // Aspect ratio code 15 means that explicit width and height bytes follow.
            if (BitstreamGetBits(bs, 4) == 15) {
                BitstreamSkip(bs, 16);
            }
            if (BitstreamGetBits(bs, 1)) {
                BitstreamSkip(bs, 3);
                if (BitstreamGetBits(bs, 1)) {
                    // The VBV fields with their marker bits, 79 bits in all, skipped piece by
                    // piece.
                    static const int kVbv[11] = {15, 1, 15, 1, 15, 1, 3, 11, 1, 15, 1};
                    for (int n : kVbv) {
                        BitstreamSkip(bs, n);
                    }
                }
            }
            const uint32_t shape = BitstreamGetBits(bs, 2);
            if (shape == 3 && version != 1) {
                BitstreamSkip(bs, 4);
            }
            BitstreamSkip(bs, 1);
            const uint32_t resolution = BitstreamGetBits(bs, 16);
            // The increment is coded in as many bits as the resolution needs. A resolution of 0 is
            // set apart because subtracting 1 would wrap.
            timeBits = resolution == 0 ? 1 : CSPMath::Log2(static_cast<int32_t>(resolution - 1));
            BitstreamSkip(bs, 1);
            if (BitstreamGetBits(bs, 1)) {
                const uint32_t increment = BitstreamGetBits(bs, timeBits);
                // Integer division drops the fraction: 30000 / 1001 gives 29.
                frame.nFrameRate = increment == 0 ? 0 : static_cast<int32_t>(resolution / increment);
            } else {
                frame.nFrameRate = 25;
            }
            if (shape == 0) {
                BitstreamSkip(bs, 1);
                const uint32_t w = BitstreamGetBits(bs, 13);
                BitstreamSkip(bs, 1);
                const uint32_t h = BitstreamGetBits(bs, 13);
                // Reads past the end yield zeros and no error, so the position is checked before
                // the size is stored.
                if (bs.pos > static_cast<uint64_t>(length) * 8) {
                    return -1;  // the layer header ran past the data
                }
                frame.nWidth = static_cast<int32_t>(w);
                frame.nHeight = static_cast<int32_t>(h);
                return 0;
            }
            // A binary-only layer has no size here, so the search goes on to a later layer.
            if (shape == 2) {
                if (version != 1 && BitstreamGetBits(bs, 1)) {
                    return -1;
                }
                BitstreamSkip(bs, 1);
                continue;
            }
            return -1;
        } else if (code == 0x000001B2u) {
            BitstreamSkip(bs, 48);
        } else if (code == 0x000001B6u) {
            // A picture starts before any usable layer header, so there is no size to report.
            return -1;
        } else if (code == 0x000001B3u) {
            BitstreamSkip(bs, 32 + 18 + 2);
        } else {
            BitstreamSkip(bs, 32);
        }
    }
    return -1;
}

// Decides by whichever start code comes first: a sequence or object header gives 0, a bare picture
// gives 1. The picture's own coding type isn't read.
int CMPEG4ESParser::GetFrameSubType(unsigned char* data, unsigned int length)
{
    if (data == nullptr || length < 1) {
        return -1;
    }
    // The high bits start as ones so that nothing matches before four real bytes are in. After 00
    // 00 01 B6 the window is 0x000001B6.
    uint32_t window = 0xFFFFFF00u;
    for (unsigned i = 0; i < length; ++i) {
        window |= data[i];
        if (window == 0x00000100u || window == 0x00000101u || window == 0x000001B0u) {
            return 0;
        }
        if (window == 0x000001B6u) {
            return 1;
        }
        window <<= 8;
    }
    return -1;
}

int CMPEG4ESParser::ParseBlock20(const unsigned char* p, int length, SP_FRAME_INFO& frame, bool& rateGiven)
{
    // Eight bytes cover the furthest index used below, p[7].
    if (p == nullptr || length < 8) {
        return 0;
    }
    if (p[1] == 0xC8 && p[2] == 0x88) {
        // Fields straddle bytes: 7 + 8 + 1 bits of resolution, then 5 + 8 + 2 bits of increment.
        // Bytes 3A 98 from p[3] with p[5] = 0 give 30000; p[6] = FA and p[7] = 40 give 1001, hence
        // a rate of 29.
        const uint32_t r = (static_cast<uint32_t>(p[3] & 0x7F) << 9) | (static_cast<uint32_t>(p[4]) << 1) | (p[5] >> 7);
        const uint32_t inc = (static_cast<uint32_t>(p[5] & 0x1F) << 10) | (static_cast<uint32_t>(p[6]) << 2) | (p[7] >> 6);
        if (inc != 0) {
            frame.nFrameRate = static_cast<int32_t>(static_cast<double>(r) / static_cast<double>(inc));
        }
    } else if (p[0] == 0 && p[1] == 0x86) {
        const uint32_t v = (static_cast<uint32_t>(p[2] & 0x03) << 14) | (static_cast<uint32_t>(p[3]) << 6) | (p[4] >> 2);
        // In this layout the 16-bit value itself is taken as the rate up to 30; above that 25 is
        // used.
        frame.nFrameRate = v <= 30 ? static_cast<int32_t>(v) : 25;
    } else if (p[0] == 0 && p[1] == 0xC8 && p[2] == 0x08 && p[3] == 0x80) {
        // Five bits across two bytes: 0C 80 gives 24 + 1 = 25.
        frame.nFrameRate = static_cast<int32_t>(((p[4] & 0x0F) << 1) | (p[5] >> 7));
    } else if (p[0] == 0 && p[1] == 0xCA) {
        frame.nFrameRate = p[5] >> 3;
        // Set in this layout alone and never cleared here, so the caller must initialise it.
        rateGiven = true;
    }
    return 0;
}

}  // namespace Talvo::StreamParser

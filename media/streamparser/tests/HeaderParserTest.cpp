// H.264 and H.265 header parsers over hand-made parameter sets and slices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/H264Parser.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/HevcParser.h"
#include "media/streamparser/StreamParser.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::StreamParser;

namespace {

using Bytes = std::vector<unsigned char>;

class BitWriter {
public:
    void u(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            bit(i >= 64 ? 0 : static_cast<int>((v >> i) & 1));
        }
    }
    void ue(uint32_t v)
    {
        const uint64_t x = static_cast<uint64_t>(v) + 1;
        int len = 0;
        while ((x >> len) > 1) {
            ++len;
        }
        u(0, len);
        u(x, len + 1);
    }
    void se(int v) { ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
    // rbsp trailing bits, emulation prevention and an Annex B start code.
    Bytes nal(unsigned char header)
    {
        bit(1);
        while (m_bits % 8 != 0) {
            bit(0);
        }
        Bytes out = {0, 0, 0, 1, header};
        int zeros = 0;
        for (unsigned char c : m_bytes) {
            if (zeros >= 2 && c <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(c);
            zeros = c == 0 ? zeros + 1 : 0;
        }
        return out;
    }
    Bytes nal265(int type)
    {
        Bytes n = nal(static_cast<unsigned char>(type << 1));
        n.insert(n.begin() + 5, 1);  // second header byte: temporal id 1
        return n;
    }

private:
    void bit(int b)
    {
        if (m_bits % 8 == 0) {
            m_bytes.push_back(0);
        }
        if (b) {
            m_bytes.back() |= static_cast<unsigned char>(0x80 >> (m_bits % 8));
        }
        ++m_bits;
    }
    Bytes m_bytes;
    int m_bits = 0;
};

struct SpsOptions {
    int profile = 66;
    uint32_t unitsInTick = 1;
    uint32_t timeScale = 50;
    int pocType = 2;
    int pocCycle = 0;
    bool timing = true;
};

Bytes sps264(const SpsOptions& o = SpsOptions())
{
    BitWriter w;
    w.u(static_cast<uint64_t>(o.profile), 8);
    w.u(0, 8);
    w.u(40, 8);
    w.ue(0);
    if (o.profile >= 100) {
        w.ue(1);
        w.ue(0);
        w.ue(0);
        w.u(0, 1);
        w.u(0, 1);
    }
    w.ue(0);  // log2_max_frame_num_minus4: 4 bits
    w.ue(static_cast<uint32_t>(o.pocType));
    if (o.pocType == 1) {
        w.u(0, 1);
        w.se(0);
        w.se(0);
        w.ue(static_cast<uint32_t>(o.pocCycle));
        for (int i = 0; i < o.pocCycle; ++i) {
            w.se(1);
        }
    }
    w.ue(1);
    w.u(0, 1);
    w.ue(119);
    w.ue(67);
    w.u(1, 1);  // frame_mbs_only
    w.u(1, 1);
    w.u(1, 1);  // cropping
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(4);
    w.u(1, 1);  // vui
    w.u(0, 4);
    w.u(o.timing ? 1 : 0, 1);
    if (o.timing) {
        w.u(o.unitsInTick, 32);
        w.u(o.timeScale, 32);
        w.u(1, 1);
    }
    w.u(0, 5);
    return w.nal(0x67);
}

Bytes pps264()
{
    BitWriter w;
    w.ue(0);
    w.ue(0);
    w.u(0, 1);
    w.u(0, 1);
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.u(0, 1);
    w.u(0, 2);
    w.se(0);
    w.se(0);
    w.se(0);
    w.u(1, 1);
    w.u(0, 1);
    w.u(0, 1);
    return w.nal(0x68);
}

// listChanges: entries of a reference list change in a predicted slice
// (about four and a half bytes each).
Bytes slice264(bool idr, int frameNum, int firstMb = 0, int listChanges = 0)
{
    BitWriter w;
    w.ue(static_cast<uint32_t>(firstMb));
    w.ue(idr ? 7 : 5);
    w.ue(0);
    w.u(static_cast<uint64_t>(frameNum), 4);
    if (idr) {
        w.ue(0);
        w.u(0, 2);
    } else {
        w.u(0, 1);  // num_ref_idx_active_override
        w.u(listChanges > 0 ? 1 : 0, 1);  // ref_pic_list_modification_flag_l0
        for (int i = 0; i < listChanges; ++i) {
            w.ue(0);  // modification_of_pic_nums_idc
            w.ue(60000);  // abs_diff_pic_num_minus1
        }
        if (listChanges > 0) {
            w.ue(3);
        }
        w.u(0, 1);  // adaptive_ref_pic_marking_mode_flag
    }
    w.se(0);
    w.ue(1);
    for (int i = 0; i < 20; ++i) {
        w.u(0xA5, 8);  // slice data
    }
    return w.nal(idr ? 0x65 : 0x41);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class H264 : public ::testing::Test {
protected:
    void SetUp() override { SetHeaderDiagnostics(false); }
    int parse(Bytes b, SP_FRAME_INFO& f)
    {
        f = SP_FRAME_INFO{};
        return parser.Parse(b.data(), static_cast<unsigned>(b.size()), f);
    }
    CH264ESParser parser;
};

}  // namespace

TEST_F(H264, KeyFramePFrameAndIdrWithoutParameterSets)
{
    SP_FRAME_INFO f;
    ASSERT_EQ(parse(cat({sps264(), pps264(), slice264(true, 0)}), f), 0);
    EXPECT_EQ(f.nSubType, 0);
    EXPECT_EQ(f.nWidth, 1920);
    EXPECT_EQ(f.nHeight, 1080);
    EXPECT_EQ(f.nFrameRate, 25);
    EXPECT_EQ(f.nParserInfo, 3u);
    ASSERT_EQ(parse(slice264(false, 1), f), 0);
    EXPECT_EQ(f.nSubType, 1);
    EXPECT_EQ(f.nWidth, 1920);
    EXPECT_EQ(f.nFrameRate, 25);
    // An IDR picture decodes alone even when its parameter sets came earlier.
    ASSERT_EQ(parse(slice264(true, 0), f), 0);
    EXPECT_EQ(f.nSubType, 0);
}

// A slice header that runs far into its slice (a long reference list
// change) is read whole, and the frame numbers go on from it.
TEST_F(H264, LongSliceHeaderIsReadWhole)
{
    SP_FRAME_INFO f;
    ASSERT_EQ(parse(cat({sps264(), pps264(), slice264(true, 0)}), f), 0);
    ASSERT_EQ(parse(slice264(false, 1, 0, 200), f), 0);
    EXPECT_EQ(f.nSubType, 1);
    EXPECT_EQ(parse(slice264(false, 2), f), 0);
    EXPECT_EQ(parse(slice264(false, 5), f), -1);
}

TEST_F(H264, SliceBeforeAnySps)
{
    SP_FRAME_INFO f;
    EXPECT_EQ(parse(slice264(false, 1), f), -7);
    EXPECT_EQ(f.nSubType, -1);
    EXPECT_EQ(f.nFrameRate, 25);
}

TEST_F(H264, FrameNumGapAndOrderErrors)
{
    SP_FRAME_INFO f;
    ASSERT_EQ(parse(cat({sps264(), pps264(), slice264(true, 0)}), f), 0);
    EXPECT_EQ(parse(slice264(false, 1), f), 0);
    EXPECT_EQ(parse(slice264(false, 2), f), 0);
    EXPECT_EQ(parse(slice264(false, 5), f), -1);
    EXPECT_EQ(parse(cat({slice264(false, 5), pps264()}), f), -16);
    EXPECT_EQ(parse(cat({slice264(false, 6), slice264(false, 7)}), f), -15);
    EXPECT_EQ(parse(cat({slice264(true, 0), slice264(false, 1, 5)}), f), -13);
    // An IDR picture's frame_num is checked like any other's.
    ASSERT_EQ(parse(slice264(true, 0), f), 0);
    EXPECT_EQ(parse(slice264(false, 1), f), 0);
    EXPECT_EQ(parse(slice264(true, 5), f), -1);
}

// A picture of two slices numbered with the largest frame_num (15 with 4
// bits): its second slice carries 15 again and is no gap.
TEST_F(H264, SlicesOfThePictureWithTheLargestFrameNum)
{
    SP_FRAME_INFO f;
    ASSERT_EQ(parse(cat({sps264(), pps264(), slice264(true, 0)}), f), 0);
    for (int n = 1; n < 15; ++n) {
        ASSERT_EQ(parse(slice264(false, n), f), 0) << n;
    }
    EXPECT_EQ(parse(cat({slice264(false, 15), slice264(false, 15, 5)}), f), 0);
    EXPECT_EQ(f.nSubType, 1);
    EXPECT_EQ(parse(slice264(false, 0), f), 0);
}

TEST_F(H264, SpsChecks)
{
    SP_FRAME_INFO f;
    SpsOptions zeroTick;
    zeroTick.unitsInTick = 0;
    EXPECT_EQ(parse(sps264(zeroTick), f), -11);
    SpsOptions high;
    high.profile = 100;
    ASSERT_EQ(parse(cat({sps264(high), pps264(), slice264(true, 0)}), f), 0);
    EXPECT_EQ(f.nWidth, 1920);
    CH264ESParser fresh;
    SpsOptions badProfile;
    badProfile.profile = 50;
    Bytes b = cat({sps264(badProfile), pps264(), slice264(true, 0)});
    f = SP_FRAME_INFO{};
    EXPECT_EQ(fresh.Parse(b.data(), static_cast<unsigned>(b.size()), f), 0);  // walk stops after the SPS
    EXPECT_EQ(f.nSubType, 1);
}

TEST_F(H264, OversizedPocCycleIsRefused)
{
    SP_FRAME_INFO f;
    SpsOptions cycle;
    cycle.pocType = 1;
    cycle.pocCycle = 300;
    EXPECT_EQ(parse(cat({sps264(cycle), pps264(), slice264(true, 0)}), f), 0);
    EXPECT_EQ(f.nSubType, 1);  // the SPS was refused: not a key frame
    cycle.pocCycle = 255;
    EXPECT_EQ(parse(cat({sps264(cycle), pps264(), slice264(true, 0)}), f), 0);
    EXPECT_EQ(f.nSubType, 0);
}

TEST_F(H264, TruncatedFramesStayInsideTheBuffer)
{
    const Bytes full = cat({sps264(), pps264(), slice264(true, 0)});
    for (size_t n = 1; n <= full.size(); ++n) {
        CH264ESParser p;
        Bytes part(full.begin(), full.begin() + static_cast<long>(n));
        SP_FRAME_INFO f{};
        p.Parse(part.data(), static_cast<unsigned>(n), f);
        EXPECT_GE(f.nFrameRate, 1);
    }
}

namespace {

Bytes vps265()
{
    BitWriter w;
    w.u(0, 4);
    w.u(3, 2);
    w.u(0, 6);
    w.u(0, 3);
    w.u(1, 1);
    w.u(0xFFFF, 16);
    w.u(0, 88);
    w.u(90, 8);
    w.u(0, 1);
    w.ue(4);
    w.ue(0);
    w.ue(0);
    w.u(0, 6);
    w.ue(0);
    w.u(0, 1);
    w.u(0, 1);
    return w.nal265(32);
}

// A profile_space other than 0 ends the general profile after its two bits.
Bytes sps265(int chroma, int subLayersMinus1 = 0, bool timing = true, int profileSpace = 0, uint32_t spsId = 0,
             uint32_t width = 1920, uint32_t height = 1088)
{
    BitWriter w;
    w.u(0, 4);
    w.u(static_cast<uint64_t>(subLayersMinus1), 3);
    w.u(1, 1);
    if (profileSpace == 0) {
        w.u(0, 88);
    } else {
        w.u(static_cast<uint64_t>(profileSpace), 2);
    }
    w.u(90, 8);
    w.ue(spsId);
    w.ue(static_cast<uint32_t>(chroma));
    if (chroma == 3) {
        w.u(0, 1);
    }
    w.ue(width);
    w.ue(height);
    w.u(1, 1);
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(4);
    w.ue(0);
    w.ue(0);
    w.ue(4);  // log2_max_poc_lsb_minus4
    w.u(1, 1);
    w.ue(4);
    w.ue(0);
    w.ue(0);
    w.ue(0);  // log2_min_cb_minus3
    w.ue(3);  // diff: CTB 64
    w.ue(0);
    w.ue(3);
    w.ue(1);
    w.ue(1);
    w.u(0, 1);  // scaling list
    w.u(0, 1);
    w.u(1, 1);
    w.u(0, 1);  // pcm
    w.ue(1);    // one short-term set
    w.ue(1);
    w.ue(0);
    w.ue(0);
    w.u(1, 1);
    w.u(0, 1);  // long term
    w.u(1, 1);
    w.u(1, 1);
    w.u(1, 1);  // vui
    w.u(0, 1);
    w.u(0, 1);
    w.u(0, 1);
    w.u(0, 1);
    w.u(0, 3);
    w.u(0, 1);
    w.u(timing ? 1 : 0, 1);
    if (timing) {
        w.u(1001, 32);
        w.u(30000, 32);
        w.u(0, 1);
        w.u(0, 1);
    }
    w.u(0, 1);
    w.u(0, 1);
    return w.nal265(33);
}

Bytes pps265(bool dependentSlices = false, int extraBits = 0)
{
    BitWriter w;
    w.ue(0);
    w.ue(0);
    w.u(dependentSlices ? 1 : 0, 1);
    w.u(0, 1);
    w.u(static_cast<uint64_t>(extraBits), 3);
    w.u(0, 1);
    w.u(0, 1);
    w.ue(0);
    w.ue(0);
    w.se(0);
    w.u(0, 3);
    w.se(0);
    w.se(0);
    w.u(0, 6);
    w.u(0, 1);
    w.u(0, 1);
    w.u(0, 1);
    w.u(0, 1);
    w.ue(0);
    w.u(0, 1);
    w.u(0, 1);
    return w.nal265(34);
}

Bytes slice265(int nalType, int sliceType, int ppsId = 0)
{
    BitWriter w;
    w.u(1, 1);  // first slice segment
    if (nalType >= 16 && nalType <= 21) {
        w.u(0, 1);
    }
    w.ue(static_cast<uint32_t>(ppsId));
    w.ue(static_cast<uint32_t>(sliceType));
    w.u(0x5A5A5A, 24);
    return w.nal265(nalType);
}

}  // namespace

TEST(H265, SizesSliceTypesAndRate)
{
    SetHeaderDiagnostics(false);
    CH265ESParser p;
    SP_FRAME_INFO f{};
    Bytes b = cat({vps265(), sps265(1), pps265(), slice265(19, 2)});
    EXPECT_EQ(p.Parse(b.data(), static_cast<unsigned>(b.size()), f), 1);
    EXPECT_EQ(f.nWidth, 1920);
    EXPECT_EQ(f.nHeight, 1080);
    EXPECT_EQ(f.nSubType, 0);
    EXPECT_EQ(f.nFrameRate, 29);  // 30000 / 1001 from the timing information
    b = slice265(1, 1);
    f = SP_FRAME_INFO{};
    p.Parse(b.data(), static_cast<unsigned>(b.size()), f);
    EXPECT_EQ(f.nWidth, 1920);  // kept from before
    EXPECT_EQ(f.nSubType, 1);
    EXPECT_EQ(p.GetFrameSubType(nullptr, 0), 1);
    b = slice265(1, 0);
    p.Parse(b.data(), static_cast<unsigned>(b.size()), f);
    EXPECT_EQ(f.nSubType, 2);
    b = slice265(1, 2, 64);  // pps id out of range: slice type unchanged
    p.Parse(b.data(), static_cast<unsigned>(b.size()), f);
    EXPECT_EQ(f.nSubType, 2);
}

TEST(H265, ChromaFormatsAndBadSps)
{
    SetHeaderDiagnostics(false);
    void* ctx = HevcParserOpen();
    ASSERT_NE(ctx, nullptr);
    Bytes b = sps265(2);
    HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
    HEVC_PARSER_OUTPUT out{};
    EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
    EXPECT_EQ(out.height, 1084);
    EXPECT_EQ(in.data, b.data() + b.size());
    b = sps265(1, 7);
    in = {static_cast<int32_t>(b.size()), b.data()};
    out = {};
    HevcParserOneFrame(ctx, &in, &out);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 0);
    Bytes zeros(64, 0);
    in = {64, zeros.data()};
    EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
    EXPECT_EQ(HevcParserClose(ctx), 0);
    EXPECT_EQ(HevcParserClose(nullptr), -2);
}

// The H.265 parser's diagnostics go to standard output as their texts
// stand, without a line end: data without any start code, and a NAL unit
// of one byte.
TEST(H265, DiagnosticTextsAreExact)
{
    SetHeaderDiagnostics(true);
    void* ctx = HevcParserOpen();
    ASSERT_NE(ctx, nullptr);
    const std::string noStart = talvo::test::captureStdout([&] {
        Bytes b = {0x12, 0x34, 0x56, 0x78};
        HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
        HEVC_PARSER_OUTPUT out{};
        HevcParserOneFrame(ctx, &in, &out);
    });
    const std::string shortNal = talvo::test::captureStdout([&] {
        Bytes b = {0, 0, 1, 0x40};
        HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
        HEVC_PARSER_OUTPUT out{};
        HevcParserOneFrame(ctx, &in, &out);
    });
    SetHeaderDiagnostics(false);
    EXPECT_EQ(HevcParserClose(ctx), 0);
    EXPECT_EQ(noStart, "do not find any start prefix with 0x000001, check the stream fileThe Stream is error!");
    EXPECT_EQ(shortNal, "the input parameter of EBSP to RBSP is ERROR!");
}

// A slice_type outside 0 to 2 is reported as read (the caller's frame then
// has no known kind); it does not leave the previous slice's type.
TEST(H265, SliceTypeIsReportedAsRead)
{
    SetHeaderDiagnostics(false);
    CH265ESParser p;
    SP_FRAME_INFO f{};
    Bytes b = cat({vps265(), sps265(1), pps265(), slice265(19, 2)});
    EXPECT_EQ(p.Parse(b.data(), static_cast<unsigned>(b.size()), f), 1);
    EXPECT_EQ(f.nSubType, 0);
    void* ctx = HevcParserOpen();
    ASSERT_NE(ctx, nullptr);
    for (int type : {5, 9}) {
        b = cat({vps265(), sps265(1), pps265(), slice265(1, type)});
        HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
        HEVC_PARSER_OUTPUT out{};
        EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
        EXPECT_EQ(out.sliceType, type);
        b = slice265(1, type);
        EXPECT_EQ(p.Parse(b.data(), static_cast<unsigned>(b.size()), f), 1);
        EXPECT_EQ(f.nSubType, -1) << type;
    }
    EXPECT_EQ(HevcParserClose(ctx), 0);
}

// A call moves the input pointer to the end of the data; the length field
// of the caller's record is left as it was.
TEST(H265, InputPointerEndsAtTheDataEnd)
{
    SetHeaderDiagnostics(false);
    void* ctx = HevcParserOpen();
    ASSERT_NE(ctx, nullptr);
    Bytes b = {0, 0, 1, 0x02, 0x01, 0xD0, 0x80, 0, 0, 1, 0x02, 0x01, 0xD0, 0x80};
    HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
    HEVC_PARSER_OUTPUT out{};
    EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
    EXPECT_EQ(in.data, b.data() + b.size());
    EXPECT_EQ(in.length, static_cast<int32_t>(b.size()));
    EXPECT_EQ(HevcParserClose(ctx), 0);
}

// A profile whose profile_space is not 0 is read as its two bits only; the
// picture size after it is found all the same.
TEST(H265, NonZeroProfileSpaceStopsTheProfile)
{
    SetHeaderDiagnostics(false);
    void* ctx = HevcParserOpen();
    ASSERT_NE(ctx, nullptr);
    for (int space : {1, 2, 3}) {
        Bytes b = sps265(1, 0, true, space);
        HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
        HEVC_PARSER_OUTPUT out{};
        EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
        EXPECT_EQ(out.width, 1920) << space;
        EXPECT_EQ(out.height, 1080) << space;
    }
    EXPECT_EQ(HevcParserClose(ctx), 0);
}

// An SPS whose id is above 15 is not stored: the SPS of id 0 stays, and a
// later slice segment that is not the first of its picture reads its
// address with the width of that SPS (1920 x 1088, CTB 64: 510 CTBs, 9 bits)
// before its slice type.
TEST(H265, SpsWithIdAbove15IsNotStored)
{
    SetHeaderDiagnostics(false);
    void* ctx = HevcParserOpen();
    ASSERT_NE(ctx, nullptr);
    auto run = [&](const Bytes& frame) {
        Bytes b = frame;
        HEVC_PARSER_INPUT in{static_cast<int32_t>(b.size()), b.data()};
        HEVC_PARSER_OUTPUT out{};
        EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
        return out;
    };
    run(cat({vps265(), sps265(1), pps265(), slice265(19, 2)}));
    const HEVC_PARSER_OUTPUT bad = run(sps265(1, 0, true, 0, 16));
    EXPECT_EQ(bad.width, 0);
    BitWriter w;
    w.u(0, 1);     // not the first slice segment
    w.ue(0);       // pps 0
    w.u(300, 9);   // slice_segment_address
    w.ue(1);       // P
    w.u(0x5A5A5A, 24);
    EXPECT_EQ(run(w.nal265(1)).sliceType, 1);
    EXPECT_EQ(HevcParserClose(ctx), 0);
}

// Slice segment headers whose bits hold two zero bytes and a byte of at
// most 3 are escaped (00 00 03): the slice type after them is read from the
// unescaped bits, whether the slice ends with its header or runs on for
// kilobytes (only its front is unescaped then), and wherever an escape falls
// in the slice data after the header. A 65535 x 65535 picture of 64-pixel
// units has a 20-bit segment address; with the dependent flag and 7 extra
// bits, an address whose low 15 bits are 0 gives two zero bytes and a byte
// of at most 3 (the slice type's first bits).
TEST(H265, EscapedSliceHeaderIsReadUnescaped)
{
    SetHeaderDiagnostics(false);
    struct Case {
        int sliceType;
        uint32_t address;
        int bodyBytes;  // slice data after the header: zeros in pairs, each escaped
    };
    const Case cases[] = {
        {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {1, 0, 4096}, {2, 0, 4096}, {0, 0, 4096},
        {1, 1u << 19, 0}, {2, 3u << 18, 4096}, {0, 0, 29}, {1, 0, 30}, {2, 0, 31}, {0, 0, 40},
    };
    for (const Case& k : cases) {
        void* ctx = HevcParserOpen();
        ASSERT_NE(ctx, nullptr);
        Bytes params = cat({vps265(), sps265(1, 0, true, 0, 0, 65535, 65535), pps265(true, 7)});
        HEVC_PARSER_INPUT in{static_cast<int32_t>(params.size()), params.data()};
        HEVC_PARSER_OUTPUT out{};
        HevcParserOneFrame(ctx, &in, &out);
        BitWriter w;
        w.u(0, 1);  // not the first slice segment
        w.ue(0);    // pps 0
        w.u(0, 1);  // not dependent
        w.u(k.address, 20);
        w.u(0, 7);  // extra slice header bits
        w.ue(static_cast<uint32_t>(k.sliceType));
        for (int i = 0; i < k.bodyBytes; ++i) {
            w.u(i % 3 == 2 ? 1 : 0, 8);
        }
        const Bytes slice = w.nal265(1);
        ASSERT_EQ(slice[7], 0);  // the escape inside the header
        ASSERT_EQ(slice[8], 0);
        ASSERT_EQ(slice[9], 3);
        Bytes b = slice;
        in = {static_cast<int32_t>(b.size()), b.data()};
        out = {};
        EXPECT_EQ(HevcParserOneFrame(ctx, &in, &out), 1);
        EXPECT_EQ(out.sliceType, k.sliceType) << k.sliceType << " " << k.address << " " << k.bodyBytes;
        EXPECT_EQ(HevcParserClose(ctx), 0);
    }
}

// A slice header that cannot be read (a PPS id of more than 32 bits) leaves
// the slice type as it was, in a short slice and in a long one.
TEST(H265, UnreadableSliceHeaderKeepsTheSliceType)
{
    SetHeaderDiagnostics(false);
    for (int bodyBytes : {0, 100, 4096}) {
        CH265ESParser p;
        SP_FRAME_INFO f{};
        Bytes b = cat({vps265(), sps265(1), pps265(), slice265(19, 2)});
        p.Parse(b.data(), static_cast<unsigned>(b.size()), f);
        ASSERT_EQ(f.nSubType, 0);
        BitWriter w;
        w.u(1, 1);
        w.u(0, 40);  // ue with 40 leading zeros
        w.u(1, 1);
        for (int i = 0; i < bodyBytes; ++i) {
            w.u(0x81, 8);
        }
        b = w.nal265(1);
        f = SP_FRAME_INFO{};
        p.Parse(b.data(), static_cast<unsigned>(b.size()), f);
        EXPECT_EQ(f.nSubType, 0) << bodyBytes;
    }
}

TEST(H265, NoTimingGives25AndTruncationIsSafe)
{
    SetHeaderDiagnostics(false);
    const Bytes full = cat({vps265(), sps265(1, 0, false), pps265(), slice265(19, 2)});
    CH265ESParser p;
    SP_FRAME_INFO f{};
    Bytes copy = full;
    p.Parse(copy.data(), static_cast<unsigned>(copy.size()), f);
    EXPECT_EQ(f.nFrameRate, 25);
    for (size_t n = 1; n <= full.size(); ++n) {
        CH265ESParser q;
        Bytes part(full.begin(), full.begin() + static_cast<long>(n));
        SP_FRAME_INFO g{};
        q.Parse(part.data(), static_cast<unsigned>(n), g);
    }
}

TEST(Mpeg4, VolHeaders)
{
    // visual_object_sequence, visual_object, video_object, layer.
    auto vol = [](bool fixedRate, uint32_t resolution, uint32_t increment) {
        BitWriter w;
        w.u(0, 1);
        w.u(1, 8);
        w.u(0, 1);
        w.u(1, 4);
        w.u(0, 1);
        w.u(0, 2);  // rectangular
        w.u(1, 1);
        w.u(resolution, 16);
        w.u(1, 1);
        w.u(fixedRate ? 1 : 0, 1);
        if (fixedRate) {
            int bits = 0;
            while ((1u << bits) <= resolution - 1) {
                ++bits;
            }
            w.u(increment, bits == 0 ? 1 : bits);
        }
        w.u(1, 1);
        w.u(352, 13);
        w.u(1, 1);
        w.u(288, 13);
        w.u(1, 1);
        Bytes n = w.nal(0);
        Bytes out = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x00};
        out.insert(out.end(), {0, 0, 1, 0x20});
        out.insert(out.end(), n.begin() + 5, n.end());
        out.resize(100, 0);
        return out;
    };
    CMPEG4ESParser p;
    SP_FRAME_INFO f{};
    Bytes b = vol(false, 25, 1);
    EXPECT_EQ(p.Parse(b.data(), static_cast<unsigned>(b.size()), f), 0);
    EXPECT_EQ(f.nFrameRate, 25);
    EXPECT_EQ(f.nWidth, 352);
    EXPECT_EQ(f.nHeight, 288);
    b = vol(true, 30000, 1001);
    f = SP_FRAME_INFO{};
    EXPECT_EQ(p.Parse(b.data(), static_cast<unsigned>(b.size()), f), 0);
    EXPECT_EQ(f.nFrameRate, 29);
    Bytes vop = {0, 0, 1, 0xB6, 0x10, 0x20};
    f = SP_FRAME_INFO{};
    EXPECT_EQ(p.Parse(vop.data(), static_cast<unsigned>(vop.size()), f), -1);
    EXPECT_EQ(f.nFrameRate, 0);
    // A layer header cut short is refused, not read past the end.
    Bytes cut(b.begin(), b.begin() + 16);
    f = SP_FRAME_INFO{};
    EXPECT_EQ(p.Parse(cut.data(), static_cast<unsigned>(cut.size()), f), -1);
}

#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

// The SPS fields our parser reports against ffmpeg's trace_headers of the
// same stream.
TEST(H264Trace, SpsFieldsMatchTraceHeaders)
{
    SetHeaderDiagnostics(false);
    const std::string path = talvo::test::mediaFixture(
        "sp_h264_slices.h264", "-f lavfi -i testsrc=size=352x288:rate=30 -t 1 -pix_fmt yuv420p -c:v libx264 -g 10 "
                               "-x264-params slices=4 -f h264");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    auto field = [&](const std::string& name) {
        const auto r = talvo::test::judgeOutput("ffmpeg -hide_banner -i '" + path +
                                                    "' -c copy -bsf:v trace_headers -f null - 2>&1 | grep -m1 ' " +
                                                    name + " ' | sed 's/.*= //'",
                                                {path});
        return std::atoi(r.output.c_str());
    };
    const std::string data = talvo::test::readFile(path);
    // The first picture: up to the second slice NAL with first_mb_in_slice 0.
    void* ctx = H264_Parser_Open();
    ASSERT_NE(ctx, nullptr);
    const size_t secondPicture = data.find(std::string("\x00\x00\x00\x01\x41", 5));
    ASSERT_NE(secondPicture, std::string::npos);
    Bytes first(data.begin(), data.begin() + static_cast<long>(secondPicture));
    H264_PARSER_INPUT in{first.data(), static_cast<uint32_t>(first.size())};
    H264_PARSER_OUTPUT out{};
    ASSERT_EQ(H264_Parser_Start(ctx, &in, &out), 0);
    EXPECT_EQ(out.notKey, 0);
    EXPECT_EQ(out.refFrames, field("max_num_ref_frames"));
    EXPECT_EQ(out.codedWidth, (field("pic_width_in_mbs_minus1") + 1) * 16);
    EXPECT_EQ(out.codedHeight, (field("pic_height_in_map_units_minus1") + 1) * 16);
    EXPECT_EQ(out.frameRate, field("time_scale") / (2 * field("num_units_in_tick")));
    EXPECT_EQ(out.picStructure, 3);
    H264_Parser_Close(ctx);
}

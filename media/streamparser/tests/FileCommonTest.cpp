#include <gtest/gtest.h>

#include <vector>

#include "media/streamparser/FileReaderCommon.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::StreamParser;
using Bytes = std::vector<unsigned char>;

TEST(FileCommon, LengthPrefixedUnitsBecomeStartCodes)
{
    struct Case {
        Bytes in;
        int lengthSize;
        Bytes out;
        bool whole;
    };
    const Case cases[] = {
        // Two units of 10 and 20 bytes behind 4-byte lengths.
        {[] {
             Bytes b{0, 0, 0, 10};
             b.resize(14, 0x65);
             b.insert(b.end(), {0, 0, 0, 20});
             b.resize(38, 0x41);
             return b;
         }(),
         4,
         [] {
             Bytes b{0, 0, 0, 1};
             b.resize(14, 0x65);
             b.insert(b.end(), {0, 0, 0, 1});
             b.resize(38, 0x41);
             return b;
         }(),
         true},
        // Two-byte and one-byte lengths (the track's own size).
        {{0, 2, 0x67, 0x42, 0, 1, 0x68}, 2, {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68}, true},
        {{2, 0x09, 0xF0}, 1, {0, 0, 0, 1, 0x09, 0xF0}, true},
        // A length past the end: the rest stays as it is.
        {{0, 0, 0, 2, 0x41, 0x01, 0, 0, 0, 9, 0x41}, 4, {0, 0, 0, 1, 0x41, 0x01, 0, 0, 0, 9, 0x41}, false},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(AppendAnnexB(c.in.data(), c.in.size(), c.lengthSize, out), c.whole);
        EXPECT_EQ(out, c.out);
    }
    const Bytes sample{0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 1, 0x65};
    EXPECT_EQ(FirstUnitType(sample.data(), sample.size(), 4, false), 6);
    EXPECT_TRUE(HasUnitType(sample.data(), sample.size(), 4, false, {5}));
    EXPECT_FALSE(HasUnitType(sample.data(), sample.size(), 4, false, {7}));
    EXPECT_EQ(FirstUnitType(sample.data(), 4, 4, false), -1);
}

TEST(FileCommon, AdtsHeader)
{
    // AAC LC, 44.1 kHz (index 4), two channels, 100 payload bytes.
    unsigned char h[7];
    MakeAdtsHeader(h, 1, 4, 2, 100);
    EXPECT_EQ(Bytes(h, h + 7), (Bytes{0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC}));
    // 298 raw bytes give a frame length of 305.
    MakeAdtsHeader(h, 1, 3, 1, 298);
    const unsigned length = ((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5);
    EXPECT_EQ(length, 305u);
    EXPECT_EQ(AacSampleRate(9), 12000);
    EXPECT_EQ(AacSampleRate(12), 0);
}

TEST(FileCommon, DecoderConfigurationRecordsAreBounded)
{
    // avcC: one SPS of 3 bytes, one PPS of 2, 2-byte unit lengths.
    const Bytes avcc{1, 0x42, 0, 0x1E, 0xFD, 0xE1, 0, 3, 0x67, 0x42, 0x1E, 1, 0, 2, 0x68, 0xCE};
    CodecConfig c;
    ASSERT_TRUE(ParseAvcC(avcc.data(), avcc.size(), c));
    EXPECT_EQ(c.lengthSize, 2);
    EXPECT_EQ(c.firstSps, (Bytes{0, 0, 0, 1, 0x67, 0x42, 0x1E}));
    EXPECT_EQ(c.firstPps, (Bytes{0, 0, 0, 1, 0x68, 0xCE}));
    // Every cut of the record is refused or read inside it.
    for (size_t n = 0; n < avcc.size(); ++n) {
        CodecConfig cut;
        EXPECT_FALSE(ParseAvcC(avcc.data(), n, cut)) << n;
    }
    // Counts that claim more sets than there are.
    Bytes many = avcc;
    many[5] = 0xFF;
    EXPECT_FALSE(ParseAvcC(many.data(), many.size(), c));
}

// The parse context reads little-endian values at its running position; a
// value cut by the file's end has its missing bytes as 0 and moves only by
// the bytes there; without a file every value is 0.
TEST(FileCommon, ParseContextReadsLittleEndianAtItsPosition)
{
    talvo::test::TempDir dir;
    const std::string path = dir.file("ints.bin");
    {
        auto w = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_CREATE_WRITE);
        const Bytes b{0x11, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
        ASSERT_EQ(w->WriteFile(b.data(), static_cast<unsigned>(b.size())), b.size());
    }
    CFileParseContext ctx(CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ));
    EXPECT_EQ(ctx.ReadInt8(), 0x11);
    EXPECT_EQ(ctx.ReadInt16(), 0x1234);
    EXPECT_EQ(ctx.ReadInt32(), 0x12345678u);
    EXPECT_EQ(ctx.Position(), 7);
    EXPECT_EQ(ctx.ReadInt32(), 0xBBAAu);
    EXPECT_EQ(ctx.Position(), 9);
    EXPECT_EQ(ctx.ReadInt16(), 0);
    EXPECT_EQ(ctx.Position(), 9);
    ctx.SetPosition(3);
    EXPECT_EQ(ctx.ReadInt16(), 0x5678);

    CFileParseContext none{CSPSmartPtr<IFileManipulate>()};
    EXPECT_EQ(none.ReadInt32(), 0u);
    EXPECT_EQ(none.Position(), 0);
}

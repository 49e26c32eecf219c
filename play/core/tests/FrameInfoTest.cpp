// ConvertToSFFrameInfo field by field, and IsMultiDecode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "play/core/FrameInfo.h"

using namespace Talvo::Play;

namespace {

// A copy of a field of a packed record (gtest would bind a reference to it).
template <typename T>
T val(T value)
{
    return value;
}

// Starts from all zero bytes, so a test sets just the fields it is about and the rest reads as 0:
// type 0, no channels, no encryption, a rate of 0/0.
SP_FRAME_INFO blank()
{
    SP_FRAME_INFO s;
    std::memset(&s, 0, sizeof(s));
    return s;
}

// Takes the source by non-const reference because the conversion can write into it, as the audio
// test checks. The target is zeroed first, so a nonzero value in the result was put there by the
// conversion; a test that needs earlier target contents to survive must call ConvertToSFFrameInfo
// itself.
__SF_FRAME_INFO convert(SP_FRAME_INFO& s)
{
    __SF_FRAME_INFO t;
    std::memset(&t, 0, sizeof(t));
    ConvertToSFFrameInfo(&s, &t);
    return t;
}

}  // namespace

TEST(FrameInfo, EveryMappedFieldArrives)
{
    unsigned char frame[64] = {};
    unsigned char custom[3] = {7, 8, 9};
    SP_FRAME_INFO s = blank();
    s.nType = 1;
    s.nSubType = 0;
    s.nEncodeType = 12;
    s.nStreamType = 8;
    s.pHeader = frame;
    s.nLength = 64;
    // The body lies inside the frame: bytes 24 to 55 of 64, with 8 bytes behind it. Both pointers
    // are later compared by address, so the result points into this same buffer, which has to
    // outlive it.
    s.pFrameBody = frame + 24;
    s.nFrameBodyLength = 32;
    s.nFrameSeq = 1234567;
    s.nTimeStamp = 40000;
    s.nYear = 2024;
    s.nMonth = 5;
    s.nDay = 6;
    s.nHour = 7;
    s.nMinute = 8;
    s.nSecond = 9;
    s.nMilliSecond = 999;
    s.nFrameRate = 25;
    s.nWidth = 1920;
    s.nHeight = 1080;
    s.nScanMode = 0;
    s.nSamplesPerSec = 8000;
    s.nBitsPerSample = 16;
    s.nAlgoPresent = 1;
    s.nAlgoMode = 2;
    s.nAlgoParam1 = 3;
    s.nAlgoParam2 = 4;
    s.nAlgoParam3 = 5;
    s.nSvcLayers = 3;
    s.nSvcLayerFlag = 1;
    // These two arrive as the audio channel count and index, although nChannels stays 0 for this
    // type.
    s.nExt96Value1 = 2;
    s.nExt96Value2 = 1;
    s.nEncryptType = 1;
    s.nEncryptLength = 48;
    s.nDataChangeType = 1;
    s.nDataChangeLength = 4;
    s.nDataChangeValue = 9;
    // The order turns round on the way: the first dimension is expected in nSliceColumns, the
    // second in nSliceRows. One row of 3 columns is also what makes IsMultiDecode true at the end.
    s.nSplitDim1 = 3;  // columns
    s.nSplitDim2 = 1;  // rows
    s.nSplitDataOffset = 40;
    s.nSplitDataLength = 48;
    s.nExt91Value1 = 1;
    s.nExt91Value2 = 2;
    s.nExt91Value3 = 3;
    s.nExt9AValue1 = 4;
    s.nExt9AValue2 = 960;
    s.nExt9AValue3 = 540;
    s.nExt9AValue4 = 500;
    s.nAspectX = 16;
    s.nAspectY = 9;
    s.nExt9CValue = 0x123456;
    s.nExt9CDataLength = 3;
    s.pExt9CData = custom;
    const __SF_FRAME_INFO t = convert(s);
    // No source field was set to 378 and the target began as zero, so the conversion itself has to
    // write this size.
    EXPECT_EQ(val(t.nSize), 378u);
    EXPECT_EQ(val(t.nFrameType), 1);
    EXPECT_EQ(val(t.nFrameSubType), 0);
    EXPECT_EQ(val(t.nEncodeType), 12);
    EXPECT_EQ(val(t.nStreamType), 8);
    EXPECT_EQ(val(t.pHeader), frame);
    EXPECT_EQ(val(t.nFrameLength), 64u);
    EXPECT_EQ(val(t.pContent), frame + 24);
    EXPECT_EQ(val(t.nFrameBodyLength), 32u);
    EXPECT_EQ(val(t.nFrameSeq), 1234567u);
    EXPECT_EQ(val(t.nTimeStamp), 40000u);
    EXPECT_EQ(val(t.nYear), 2024);
    EXPECT_EQ(val(t.nMonth), 5);
    EXPECT_EQ(val(t.nDay), 6);
    EXPECT_EQ(val(t.nHour), 7);
    EXPECT_EQ(val(t.nMinute), 8);
    EXPECT_EQ(val(t.nSecond), 9);
    EXPECT_EQ(val(t.nMilliSecond), 999);
    EXPECT_EQ(val(t.nFrameRate), 25);
    EXPECT_EQ(val(t.nWidth), 1920);
    EXPECT_EQ(val(t.nHeight), 1080);
    EXPECT_EQ(val(t.nInterlace), 0);
    EXPECT_EQ(val(t.nSamplesPerSec), 8000u);
    EXPECT_EQ(val(t.nBitsPerSample), 16);
    EXPECT_EQ(val(t.nChannels), 0);  // video keeps 0 channels
    EXPECT_EQ(val(t.nDehazePresent), 1);
    EXPECT_EQ(val(t.nDehazeMode), 2);
    EXPECT_EQ(val(t.nDehazeParam1), 3);
    EXPECT_EQ(val(t.nDehazeParam2), 4);
    EXPECT_EQ(val(t.nDehazeParam3), 5);
    EXPECT_EQ(val(t.nSvcLayers), 3);
    EXPECT_EQ(val(t.nSvcFlag), 1);
    EXPECT_EQ(val(t.nAudioChannelCount), 2);
    EXPECT_EQ(val(t.nAudioChannelIndex), 1);
    EXPECT_EQ(val(t.nEncryptType), 1);
    EXPECT_EQ(val(t.nEncryptLength), 48u);
    EXPECT_EQ(val(t.nDataChangeFlag), 1);
    EXPECT_EQ(val(t.nDataChangeCount), 4);
    EXPECT_EQ(val(t.nDataChangeValue), 9);
    EXPECT_EQ(val(t.nSliceRows), 1);
    EXPECT_EQ(val(t.nSliceColumns), 3);
    EXPECT_EQ(val(t.nSliceTableOffset), 40);
    EXPECT_EQ(val(t.nSliceTableLength), 48);
    EXPECT_EQ(val(t.nFisheyeMode1), 1);
    EXPECT_EQ(val(t.nFisheyeMode2), 2);
    EXPECT_EQ(val(t.nFisheyeMode3), 3);
    EXPECT_EQ(val(t.nFisheyeCircleType), 4);
    EXPECT_EQ(val(t.nCircleCenterX), 960);
    EXPECT_EQ(val(t.nCircleCenterY), 540);
    EXPECT_EQ(val(t.nCircleRadius), 500);
    // Both aspect values are nonzero, so 16 and 9 win over the 1920 by 1080 picture.
    EXPECT_EQ(val(t.nDisplayWidth), 16u);
    EXPECT_EQ(val(t.nDisplayHeight), 9u);
    EXPECT_EQ(val(t.nCustomDataType), 0x123456u);
    EXPECT_EQ(val(t.nCustomDataLength), 3u);
    // Unlike the header and body, the custom data is compared by content, because its bytes are
    // copied into the target.
    EXPECT_EQ(std::memcmp(t.customData, custom, 3), 0);
    // The numerator and denominator are both 0 here; the whole-number rate of 25 does not fill in
    // the exact one.
    EXPECT_EQ(val(t.fExactFrameRate), 0.0f);
    EXPECT_TRUE(IsMultiDecode(&t));
}

TEST(FrameInfo, NarrowFieldsKeepTheLowBits)
{
    SP_FRAME_INFO s = blank();
    // Loses its top digit in a 16-bit field: 0x12345 becomes 0x2345. The 8-bit fields below do the
    // same, 300 (0x12C) becoming 0x2C, or 44, and 0x101 becoming 1.
    s.nWidth = 0x12345;
    s.nFrameRate = 300;
    s.nType = 0x101;
    const __SF_FRAME_INFO t = convert(s);
    EXPECT_EQ(val(t.nWidth), 0x2345);
    EXPECT_EQ(val(t.nFrameRate), 300 & 0xFF);
    EXPECT_EQ(val(t.nFrameType), 1);
}

TEST(FrameInfo, AudioWithoutChannelsGetsOneAndSourceToo)
{
    SP_FRAME_INFO s = blank();
    s.nType = SP_FRAME_TYPE_AUDIO;
    const __SF_FRAME_INFO t = convert(s);
    EXPECT_EQ(val(t.nChannels), 1);
    EXPECT_EQ(val(t.nAudioChannelCount), 1);
    // The default is written back into the source record as well, so a caller sees its own input
    // changed.
    EXPECT_EQ(s.nChannels, 1);
    EXPECT_EQ(s.nExt96Value1, 1);

    SP_FRAME_INFO v = blank();
    v.nType = SP_FRAME_TYPE_VIDEO;
    // The result is dropped on purpose; what counts is that a video source comes back unchanged.
    convert(v);
    EXPECT_EQ(v.nChannels, 0);
    EXPECT_EQ(v.nExt96Value1, 0);
}

TEST(FrameInfo, PayloadCheckErrorIsClearedOnlyForEncryptedFrames)
{
    struct Case {
        int encrypt;
        int error;
        uint32_t expected;
    };
    // Only error 4 is cleared, and for either nonzero encryption type: 1/4 and 2/4 give 0, while
    // 0/4 stays 4 and 1/3 stays 3.
    const Case cases[] = {{1, 4, 0}, {0, 4, 4}, {2, 4, 0}, {1, 3, 3}, {1, 0, 0}};
    for (const Case& c : cases) {
        SP_FRAME_INFO s = blank();
        s.nEncryptType = c.encrypt;
        s.nFrameError = c.error;
        EXPECT_EQ(val(convert(s).nFrameError), c.expected) << c.encrypt << "/" << c.error;
    }
}

TEST(FrameInfo, ExactRateFromTheFractionOrLeftAsItWas)
{
    SP_FRAME_INFO s = blank();
    s.nRateNumerator = 30000;
    s.nRateDenominator = 1001;
    EXPECT_NEAR(val(convert(s).fExactFrameRate), 29.97f, 0.001f);

    // Built by hand because convert() would zero the target and hide whether the old 12.5
    // survives.
    __SF_FRAME_INFO kept;
    std::memset(&kept, 0, sizeof(kept));
    kept.fExactFrameRate = 12.5f;
    SP_FRAME_INFO half = blank();
    half.nRateNumerator = 25;  // a zero denominator
    ConvertToSFFrameInfo(&half, &kept);
    EXPECT_EQ(val(kept.fExactFrameRate), 12.5f);
}

TEST(FrameInfo, CustomBlockOfAtMost256Bytes)
{
    // One byte more than the limit, so the source really holds the 257 bytes announced further
    // down. The first 256 values all differ, so a shifted copy would not compare equal.
    std::vector<unsigned char> block(257);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<unsigned char>(i);
    }
    SP_FRAME_INFO s = blank();
    s.pExt9CData = block.data();
    s.nExt9CValue = 5;
    s.nExt9CDataLength = 256;
    __SF_FRAME_INFO t = convert(s);
    EXPECT_EQ(val(t.nCustomDataLength), 256u);
    EXPECT_EQ(val(t.nCustomDataType), 5u);
    EXPECT_EQ(std::memcmp(t.customData, block.data(), 256), 0);

    s.nExt9CDataLength = 257;
    // Marks the target before reusing it: 0xEE differs from the block's first byte, 0, so a copy
    // would show, and the two nines prove that length and type are actively reset to 0.
    std::memset(t.customData, 0xEE, sizeof(t.customData));
    t.nCustomDataLength = 9;
    t.nCustomDataType = 9;
    ConvertToSFFrameInfo(&s, &t);
    EXPECT_EQ(val(t.nCustomDataLength), 0u);
    EXPECT_EQ(val(t.nCustomDataType), 0u);
    EXPECT_EQ(t.customData[0], 0xEE);  // data left alone
}

TEST(FrameInfo, DisplayShapeFallsBackToThePictureSize)
{
    struct Case {
        uint8_t x, y;
        uint32_t w, h;
    };
    // One missing value discards both: 4 and 0 give 704 by 576, not 4 by 576.
    const Case cases[] = {{0, 0, 704, 576}, {4, 0, 704, 576}, {0, 3, 704, 576}, {4, 3, 4, 3}};
    for (const Case& c : cases) {
        SP_FRAME_INFO s = blank();
        s.nWidth = 704;
        s.nHeight = 576;
        s.nAspectX = c.x;
        s.nAspectY = c.y;
        const __SF_FRAME_INFO t = convert(s);
        EXPECT_EQ(val(t.nDisplayWidth), c.w);
        EXPECT_EQ(val(t.nDisplayHeight), c.h);
    }
}

TEST(FrameInfo, MultiDecodeIsOneRowOfOneToEightSlices)
{
    struct Case {
        uint16_t rows, columns;
        bool expected;
    };
    // The row count decides on its own: 2 rows of 4 are also eight slices, yet the answer is
    // false. Columns are tried at both ends, 1 and 8, and just past them at 9.
    const Case cases[] = {{1, 8, true}, {1, 1, true}, {0, 4, false}, {1, 9, false}, {2, 4, false}, {0, 0, false}};
    for (const Case& c : cases) {
        __SF_FRAME_INFO f;
        std::memset(&f, 0, sizeof(f));
        f.nSliceRows = c.rows;
        f.nSliceColumns = c.columns;
        EXPECT_EQ(IsMultiDecode(&f), c.expected) << c.rows << "x" << c.columns;
    }
    EXPECT_FALSE(IsMultiDecode(nullptr));
}

/*
 * Translates the stream parser's frame record into the engine's packed one and tells whether a
 * picture's slice layout suits parallel decoding. The conversion copies field by field, narrowing
 * wide integers, and then settles the values that depend on others, such as the error code of an
 * encrypted frame or the display size. Frame pointers are copied as they are, so the bytes still
 * belong to whoever filled the source; only the private data block is copied by value. The slice
 * counts stored here are what IsMultiDecode reads later.
 */
#include "play/core/FrameInfo.h"

#include <cstring>

#include "media/streamparser/StreamParser.h"

namespace Talvo::Play {

namespace {

// The most slices per row that parallel decoding takes.
constexpr uint32_t kMaxParallelSlices = 8;

// Keeps the low bits and never clamps: as uint8_t, 300 becomes 44 and -1 becomes 255. A value has
// to fit its target field to survive the conversion.
template <typename T>
T low(int32_t value)
{
    return static_cast<T>(static_cast<uint32_t>(value));
}

}  // namespace

void ConvertToSFFrameInfo(SP_FRAME_INFO* source, __SF_FRAME_INFO* target)
{
    if (source == nullptr || target == nullptr) {
        return;
    }
    SP_FRAME_INFO& s = *source;
    __SF_FRAME_INFO& t = *target;
    const bool audio = s.nType == SP_FRAME_TYPE_AUDIO;

    t.nSize = kSFFrameInfoSize;

    t.nFrameSeq = static_cast<uint32_t>(s.nFrameSeq);
    t.nTimeStamp = static_cast<uint32_t>(s.nTimeStamp);
    t.pHeader = s.pHeader;
    t.nFrameLength = s.nLength;
    t.pContent = s.pFrameBody;
    t.nFrameBodyLength = s.nFrameBodyLength;

    t.nStreamType = low<uint8_t>(s.nStreamType);
    t.nFrameType = low<uint8_t>(s.nType);
    t.nFrameSubType = low<uint8_t>(s.nSubType);
    t.nWidth = low<uint16_t>(s.nWidth);
    t.nHeight = low<uint16_t>(s.nHeight);
    t.nFrameRate = low<uint8_t>(s.nFrameRate);
    t.nEncodeType = low<uint8_t>(s.nEncodeType);
    t.nInterlace = low<uint8_t>(s.nScanMode);

    t.nSamplesPerSec = static_cast<uint32_t>(s.nSamplesPerSec);
    t.nBitsPerSample = low<uint8_t>(s.nBitsPerSample);
    // Has to run before the copy below, so that source and target both end up with 1 channel.
    if (audio && s.nChannels == 0) {
        s.nChannels = 1;
    }
    t.nChannels = low<uint8_t>(s.nChannels);
    t.nYear = low<uint16_t>(s.nYear);
    t.nMonth = low<uint8_t>(s.nMonth);
    t.nDay = low<uint8_t>(s.nDay);
    t.nHour = low<uint8_t>(s.nHour);
    t.nMinute = low<uint8_t>(s.nMinute);
    t.nSecond = low<uint8_t>(s.nSecond);
    t.nMilliSecond = low<uint16_t>(s.nMilliSecond);

    t.nDehazePresent = low<uint8_t>(s.nAlgoPresent);
    t.nDehazeMode = low<uint8_t>(s.nAlgoMode);
    t.nDehazeParam1 = low<uint8_t>(s.nAlgoParam1);
    t.nDehazeParam2 = low<uint8_t>(s.nAlgoParam2);
    t.nDehazeParam3 = low<uint8_t>(s.nAlgoParam3);
    t.nFrameError = static_cast<uint32_t>(s.nFrameError);
    t.nSvcLayers = s.nSvcLayers;
    t.nSvcFlag = s.nSvcLayerFlag;

    if (audio && s.nExt96Value1 == 0) {
        s.nExt96Value1 = 1;
    }
    t.nAudioChannelCount = s.nExt96Value1;
    // Split over two separate bytes: 2112 (0x840) is stored as 64 and 8, and SkipSamples joins
    // them again as 64 + 8 x 256.
    t.nSkipSamplesLow = static_cast<uint8_t>(s.nSkipSamples & 0xFF);
    t.nSkipSamplesHigh = static_cast<uint8_t>(s.nSkipSamples >> 8);
    t.nAudioChannelIndex = s.nExt96Value2;
    t.nEncryptType = low<uint8_t>(s.nEncryptType);
    t.nEncryptLength = static_cast<uint32_t>(s.nEncryptLength);
    t.nDataChangeFlag = s.nDataChangeType;
    t.nDataChangeCount = s.nDataChangeLength;
    t.nDataChangeValue = s.nDataChangeValue;

    // The parser checks the stored bytes, which encryption has changed.
    if (t.nEncryptType != SF_ENCRYPT_NONE && t.nFrameError == kSFFrameErrorPayloadCheck) {
        // Only this one code is cleared; an encrypted frame with another error keeps it.
        t.nFrameError = 0;
    }

    // With either part 0 the target keeps the rate it already held. 30000 / 1001 gives about
    // 29.97, which the whole-number nFrameRate cannot express.
    if (s.nRateNumerator != 0 && s.nRateDenominator != 0) {
        t.fExactFrameRate =
            static_cast<float>(static_cast<double>(s.nRateNumerator) / static_cast<double>(s.nRateDenominator));
    }

    // The container's slice tag gives columns first, then rows.
    t.nSliceRows = s.nSplitDim2;
    t.nSliceColumns = s.nSplitDim1;
    t.nSliceTableOffset = s.nSplitDataOffset;
    t.nSliceTableLength = s.nSplitDataLength;
    t.nFisheyeMode1 = s.nExt91Value1;
    t.nFisheyeMode2 = s.nExt91Value2;
    t.nFisheyeMode3 = s.nExt91Value3;
    t.nFisheyeCircleType = s.nExt9AValue1;
    t.nCircleCenterX = static_cast<uint16_t>(s.nExt9AValue2);
    t.nCircleCenterY = s.nExt9AValue3;
    t.nCircleRadius = static_cast<uint16_t>(s.nExt9AValue4);

    // Without a complete aspect pair the coded size is shown, here in 32 bits and not narrowed to
    // 16 as in nWidth and nHeight.
    if (s.nAspectX != 0 && s.nAspectY != 0) {
        t.nDisplayWidth = s.nAspectX;
        t.nDisplayHeight = s.nAspectY;
    } else {
        t.nDisplayWidth = static_cast<uint32_t>(s.nWidth);
        t.nDisplayHeight = static_cast<uint32_t>(s.nHeight);
    }

    // A block over 256 bytes is left out whole, not cut short. customData is not cleared in either
    // case, so nCustomDataLength alone tells how many of its bytes count.
    if (s.pExt9CData != nullptr && s.nExt9CDataLength >= 1 && s.nExt9CDataLength <= kSFCustomDataSize) {
        t.nCustomDataType = s.nExt9CValue;
        t.nCustomDataLength = s.nExt9CDataLength;
        std::memcpy(t.customData, s.pExt9CData, s.nExt9CDataLength);
    } else {
        t.nCustomDataType = 0;
        t.nCustomDataLength = 0;
    }
}

bool IsMultiDecode(const __SF_FRAME_INFO* frame)
{
    if (frame == nullptr) {
        return false;
    }
    const uint32_t rows = frame->nSliceRows;
    const uint32_t columns = frame->nSliceColumns;
    // The product rules out 0 rows or 0 columns, so what passes is exactly 1 row with 1 to 8
    // columns.
    return rows < 2 && columns <= kMaxParallelSlices && rows * columns != 0;
}

}  // namespace Talvo::Play

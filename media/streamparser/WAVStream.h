// Reader of WAV data read as a stream (stream type 17): the canonical header,
// then the data chunk cut into frames of 4,096 bytes (one block for IMA
// ADPCM).
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

class CWavStream : public IStreamAnalzyer {
public:
    CWavStream() = default;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;
    int GetType() override { return SP_STREAM_WAV; }

private:
    int PrevParse(CLogicData* data);
    int SearchToDataBlock(CLogicData* data);
    int NormalParse(CLogicData* data, IFrameCallBack* callback);

    unsigned char m_format[20] = {};  // from file offset 16
    bool m_headerRead = false;
    bool m_dataFound = false;
    bool m_firstCall = true;
    int32_t m_dataStart = 0;
    int32_t m_frameSize = 4096;
    int64_t m_dataSize = -1;
    int64_t m_consumed = 0;
    int32_t m_counter = 0;
};

}  // namespace Talvo::StreamParser

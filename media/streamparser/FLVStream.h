// Reader of FLV tags read as a stream (stream type 18): H.264 video tags
// become Annex B pictures (parameter sets in front of key pictures), AAC
// audio gets an ADTS header, other audio is handed on as it is.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamAnalyzer.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

// An AAC track's AudioSpecificConfig (its first two bytes, read from the
// most significant bit), kept field by field from the lowest bit.
struct AUDIOSPECONFIG {
    uint16_t audioObjectType : 5;
    uint16_t samplingFrequencyIndex : 4;
    uint16_t channelConfiguration : 4;
    uint16_t frameLengthFlag : 1;
    uint16_t dependsOnCoreCoder : 1;
    uint16_t extensionFlag : 1;
};
static_assert(sizeof(AUDIOSPECONFIG) == 2);

// The configuration in the two bytes at data.
AUDIOSPECONFIG ReadAudioSpecConfig(const unsigned char* data);

class CFlvStream : public CStreamParseBase {
public:
    CFlvStream();
    ~CFlvStream() override;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;
    int GetType() override { return SP_STREAM_FLV; }

protected:
    bool FramesTile() const override { return true; }
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData*, int, SP_FRAME_INFO&) override {}
    bool IsBorderID(int code) override { return CheckFrameID(code); }

private:
    void parsevideotag(SP_FRAME_INFO& frame, const unsigned char* body, int n);
    void parseAvcDecodeConfig(const unsigned char* record, int n);
    void parseNalu(SP_FRAME_INFO& frame, const unsigned char* units, int n);
    void parseaudio(SP_FRAME_INFO& frame, const unsigned char* body, int n);
    // Result of BuildFrame when it is false: wait for more data, or give up
    // on this candidate (its trailing size does not match).
    bool m_wait = false;

    CFrameHelper m_helper;  // picture counter; audio counter below
    int m_audioCounter = 0;
    CH264ESParser m_parser;
    // The last sequence header's parameter sets as they came (room for
    // 2,048 bytes each) and with a start code in front.
    static constexpr unsigned kParameterSetRoom = 2048;
    CESHead m_rawSps;
    CESHead m_rawPps;
    CDynamicBuffer m_sps;  // with start code
    CDynamicBuffer m_pps;
    CDynamicBuffer m_frame;
    CLinkedBuffer m_delivered;
    unsigned char m_avcPacketType = 0;
    AUDIOSPECONFIG m_aacConfig{};
};

}  // namespace Talvo::StreamParser

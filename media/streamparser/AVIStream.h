// Reader of AVI data read as a stream (stream type 14): the header list when
// it is seen, then the movie chunks ##dc, ##db (video) and ##wb (audio).
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/FileReaderCommon.h"
#include "media/streamparser/ParserBuffers.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

// What the reader keeps of one stream list of the header.
struct AVI_INFOLIST {
    char fccType[4];
    char fccHandler[4];
    uint32_t scale;
    uint32_t rate;
    uint32_t sampleSize;
    uint32_t compression;  // video: biCompression of the format
    uint16_t formatTag;    // audio: the wave format tag
    uint16_t channels;
    uint32_t samplesPerSec;
    uint16_t bitsPerSample;
};

class CAVIStream : public CStreamParseBase {
public:
    CAVIStream();
    ~CAVIStream() override;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;
    int GetType() override { return SP_STREAM_AVI; }

    // Fills up to `max` entries from the stream lists of a header list body
    // (entry 1 video, entry 2 audio); every length is bounded by `n`.
    static int ParseInfoLists(const unsigned char* data, int n, AVI_INFOLIST* lists, int max);
    // The encode type a stream's four-character handler code names (0 for
    // none or a code shorter than 4).
    static int GetVideoEncodeType(const char* code, int length);
    static int GetAudioEncodeType(const char* code, int length);

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    // Passes on every frame but the empty video chunks; a picture stored as
    // length-prefixed units goes in start-code form.
    int DoCallBack(SP_FRAME_INFO* frame) override;

private:
    // 1 done (header read or movie data found), 0 nothing, 2 a header list
    // that has not wholly arrived.
    int PreParse(CLogicData* data);
    void ParseAVIInfoSection(const unsigned char* list, int n);
    void ParseRawData(SP_FRAME_INFO& frame);
    // The empty video chunks before the next picture, 0 where it is not at hand.
    static int EmptyChunksAfter(CLogicData* data, int at);

    AVI_INFOLIST m_lists[3] = {};
    unsigned char m_mainHeader[56] = {};
    int m_videoEncodeType = 0;
    int m_audioEncodeType = 7;
    int m_chunkKind = 0;
    bool m_headerRead = false;
    bool m_preParsed = false;
    bool m_indexReached = false;
    bool m_inMovie = false;  // the movie list began (or no header was seen)
    int m_videoCounter = 1;
    int m_audioCounter = 1;
    // Video chunks streamed, the empty ones too, and those holding a picture.
    uint64_t m_videoChunksSeen = 0;
    uint64_t m_picturesSeen = 0;
    SP_FRAME_INFO m_keyFrame{};
    std::unique_ptr<CESParser> m_parser;
    int m_parserKind = -2;  // -2 not chosen yet
    // Pictures stored as length-prefixed units (see ReadAviUnitConfig):
    // their start-code form lives until the next ParseData.
    bool m_unitsPrefixed = false;
    CodecConfig m_units;
    std::vector<unsigned char> m_annexB;
    CLinkedBuffer m_delivered;
};

}  // namespace Talvo::StreamParser

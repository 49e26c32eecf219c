// Reader of MPEG-2 program streams (stream type 7): packs opened by
// 00 00 01 BA carrying PES packets of video and audio. Audio PES packets are
// delivered one by one; video payloads are joined into whole pictures by
// CCutFrames. CPESPacket holds the PES helpers the transport-stream reader
// shares.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "media/streamparser/AudioFrames.h"
#include "media/streamparser/ESParser.h"
#include "media/streamparser/PictureClock.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

class CPESPacket {
public:
    // `pes` at a PES start code with `n` bytes readable. The payload address
    // (pes + 9 + header length) and in `length` the payload length: the
    // declared length less the header, never more than the bytes available;
    // 0 for anything that does not fit.
    // Bytes from the PES start code to its payload (MPEG-2 or MPEG-1 header),
    // -1 when the header is cut short or malformed; `ptsAt` the offset of the
    // PTS field, -1 for none.
    static int HeaderLength(const unsigned char* pes, int n, int& ptsAt);
    static unsigned char* GetPayloadDataForPS(unsigned char* pes, int n, int& length);
    // At a unit start the PES header is skipped (bounded by `n`); otherwise
    // the bytes are returned as they are.
    static unsigned char* GetPayloadDataForTS(unsigned char* pes, int n, int unitStart, int& length);
    // The low 32 bits of the PES's presentation time stamp; false when it
    // carries none (or the header is cut short).
    static bool GetPts(const unsigned char* pes, int n, uint32_t& pts);
    // Frames per second between the PTS of this PES and `lastPts` (which it
    // updates); -1 when there is no PTS, no earlier one or the same one.
    static int GetRate(const unsigned char* pes, int n, int& lastPts);
};

// Frame rate from the presentation times of recent pictures: the smallest
// step between any two of the last sixteen, so that pictures sent out of
// display order (B pictures) still give the true rate.
class CPtsRate {
public:
    // Adds a picture's PTS (90 kHz); the rate, or -1 while unknown (fewer
    // than four pictures seen).
    int Add(uint32_t pts);

private:
    uint32_t m_pts[16] = {};
    int m_count = 0;
    int m_next = 0;
};

// Joins video PES payloads into pictures and reports each picture to its
// listener (stream type 11; the owner restamps it).
class CCutFrames {
public:
    CCutFrames();
    ~CCutFrames();
    CCutFrames(const CCutFrames&) = delete;
    CCutFrames& operator=(const CCutFrames&) = delete;

    void SetFrameListener(IFrameCallBack* listener) { m_listener = listener; }
    void SetEncodeHint(int hint) { m_hint = hint; }
    bool HasParser() const { return m_parser != nullptr; }
    // `pts`: the PES's presentation time (low 32 bits), -1 when it has none.
    // 0, or 13 when the picture buffer cannot grow.
    int InsertVideoPayload(const unsigned char* payload, unsigned n, long long pts = -1);
    int FlushBuffer();
    int GetEncodeType() const;
    bool IsTotalFrame();
    bool IsNextFrameStart(const unsigned char* p, unsigned n) const;
    // PTS of the first PES of the picture being reported, -1 when unknown.
    long long PicturePts() const { return m_picturePts; }
    unsigned BufferedLength() const { return m_buffer.Length(); }
    // Forgets the picture being gathered; the next one starts at its first
    // code.
    void Reset();

private:
    // Hands on the first `length` bytes as a picture; false when it is kept
    // (one field so far).
    bool Deliver(unsigned length, bool force);
    int Classify(const unsigned char* b, unsigned i, unsigned n, bool& unit) const;
    // Where in payload the first picture begins (n for nowhere), once
    // nothing was gathered since a reset.
    unsigned FirstPictureStart(const unsigned char* payload, unsigned n) const;

    std::unique_ptr<CESParser> m_parser;
    int m_hint = 0;
    IFrameCallBack* m_listener = nullptr;
    CDynamicBuffer m_buffer;
    int m_flags = 0;
    int m_counter = 1;
    SP_FRAME_INFO m_key{};
    long long m_picturePts = -1;
    struct PesMark {
        unsigned offset;  // where a PES payload begins in the buffer
        long long pts;    // its PTS, -1 for none
        bool used;        // given to a picture already
    };
    std::vector<PesMark> m_marks;
    // The picture being gathered took its time from a packet that its
    // four-byte code's zero precedes (see InsertVideoPayload).
    bool m_contested = false;
    unsigned m_scanPos = 0;       // where the border search goes on
    bool m_unitSeen = false;      // the buffered picture holds coded data
    // Nothing gathered yet since the start or a reset: the bytes before the
    // first picture's first code (the end of a picture cut off by the place
    // the data starts at) are passed over.
    bool m_seeking = true;
};

class CPSStream : public CStreamParseBase, public IFrameCallBack {
public:
    explicit CPSStream(int option = 0);
    ~CPSStream() override;

    int GetType() override { return SP_STREAM_PS; }
    // Parses what is left with a closing pack code appended, then hands out
    // the picture still being joined.
    int FlushBuffer(CLogicData* data, IFrameCallBack* callback) override;
    virtual int ClearInsideMemory() { return 0; }
    int OnFrame(SP_FRAME_INFO* frame) override;
    void NewPlace() override;

protected:
    bool FramesTile() const override { return true; }
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData*, int, SP_FRAME_INFO&) override {}
    bool IsBorderID(int code) override;
    int DoCallBack(SP_FRAME_INFO* frame) override;
    void DoInit() override;

private:
    void OnPSFrame(SP_FRAME_INFO* pack);
    void OnRawFrame(SP_FRAME_INFO* picture);
    // Returns the bytes the map takes (6 + its declared length, bounded by n).
    int ParsePSMapTable(const unsigned char* map, int n);
    // An audio PES: its payload goes to the audio framer, which hands out
    // the frames it completes.
    void OnAudioPes(unsigned char* pes, int n);

    bool m_mapSeen = false;
    int m_option;
    int m_videoRate = 0;
    int m_lastVideoPts = 0;
    CPtsRate m_rate;
    long long m_lastPictureTicks = -1;  // time of the last picture (90 kHz)
    PictureMilliseconds m_pictureTime;
    StreamPackage::H264PictureOrder m_avcOrder;
    StreamPackage::H265PictureOrder m_hevcOrder;
    CPictureClock m_clock;
    int m_audioEncodeType = -1;
    int m_videoEncodeType = 0;
    bool m_flushing = false;
    long long m_resumeKey = -1;
    int m_resumeOffset = 0;
    // Where the PES that ran past the data ends, from the pack start (0:
    // none). Its bytes in hand are searched at once; once that end has
    // arrived and holds a start code, the search goes on from there.
    int m_pesEnd = 0;
    CCutFrames m_cut;
    CAudioFramer m_audio;
    CLinkedBuffer m_delivered;
    // stream_type by stream id (0x100 + id is the PES start code); -1 none.
    int16_t m_streamMap[256];
};

}  // namespace Talvo::StreamParser

// Readers of raw elementary streams (stream type 11): H.264 and H.265 Annex B
// byte streams and MPEG-4 Visual streams, cut into pictures at start codes.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include "media/streamparser/ESParser.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

// Remembers how far a picture's end was searched, so that a picture arriving
// in many small blocks is not searched again from its start each time.
struct ScanResume {
    long long start = -1;  // stream position of the picture start
    int reached = 0;       // offset from the start searched so far
    int extra = 0;         // reader-specific state at that offset
    uint32_t code = 0;     // code window at that offset
};

// What the H.264 and H.265 readers share: the picture cut at the end of a
// file, and the finishing of a cut picture (sequence number, the elementary
// stream parser's fields, the key frame's fields for the others).
class CRawAnnexBStream : public CStreamParseBase {
public:
    int GetType() override { return SP_STREAM_RAW; }
    // Hands out the picture still waiting for a following start code (the
    // end of a file).
    int FlushBuffer(CLogicData* data, IFrameCallBack* callback) override;

protected:
    bool FramesTile() const override { return true; }
    // encodeType: the frames' encoding; minimum: the fewest bytes, start code
    // included, that make a picture.
    CRawAnnexBStream(int encodeType, int minimum) : m_encodeType(encodeType), m_minimum(minimum) {}
    void FrameVerify(CLogicData*, int, SP_FRAME_INFO&) override {}
    virtual CESParser& EsParser() = 0;
    void FinishFrame(SP_FRAME_INFO& frame);

    CFrameHelper m_helper;
    ScanResume m_resume;

private:
    int m_encodeType;
    int m_minimum;
};

// A picture ends where the next access unit begins by the coding's own rules
// (its first slice, or the delimiter, parameter sets or SEI in front of it),
// whatever the length of the start codes. (Cut only at a four-byte code of a
// slice or sequence parameter set, a stream with access unit delimiters, as
// x264 writes them with aud=1 — 00 00 00 01 09, then 00 00 01 and the slice —
// came as one picture from its second picture to its end:
// StreamEnd.RawStreamsHandOutTheirLastPicture.)
class CRawH264Stream : public CRawAnnexBStream {
public:
    CRawH264Stream() : CRawAnnexBStream(SP_ENCODE_VIDEO_H264_ES, 5) {}

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    CESParser& EsParser() override { return m_parser; }

public:
    // Hands out the waiting picture and forgets the access unit being cut.
    int FlushBuffer(CLogicData* data, IFrameCallBack* callback) override;

private:
    CH264ESParser m_parser;
    CH264AccessUnits m_units;
    long long m_nextUnitKey = -1;  // where the unit that ended the last picture begins
    bool m_final = false;          // the window's end is the stream's end
    bool m_damaged = false;        // a unit of the picture has its forbidden bit set
    bool m_nextDamaged = false;    // the same of the unit that opens the next picture
};

class CRawH265Stream : public CRawAnnexBStream {
public:
    CRawH265Stream() : CRawAnnexBStream(SP_ENCODE_VIDEO_H265, 7) {}

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    CESParser& EsParser() override { return m_parser; }

private:
    CH265ESParser m_parser;
};

class CRawMPEG4Stream : public CStreamParseBase {
public:
    int GetType() override { return SP_STREAM_RAW; }
    // Hands out the picture still waiting for a following start code.
    int FlushBuffer(CLogicData* data, IFrameCallBack* callback) override;

protected:
    bool FramesTile() const override { return true; }
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    // The maker's audio frames 00 00 01 F0 between the pictures: the short
    // header here, the long one in CRawMPEG4StreamEx.
    virtual bool BuildAudioFrame(CLogicData* data, int start, SP_FRAME_INFO& frame);
    // A border code right after an audio frame.
    virtual bool FrameLengthVerify(CLogicData* data, int start, int length);
    bool BuildAudio(CLogicData* data, int start, SP_FRAME_INFO& frame, int header);

    int m_audioCounter = 1;

private:
    bool BuildIFrame(CLogicData* data, int start, SP_FRAME_INFO& frame);
    bool BuildPFrame(CLogicData* data, int start, SP_FRAME_INFO& frame);

    int m_videoCounter = 1;
    CMPEG4ESParser m_parser;
    SP_FRAME_INFO m_keyFrame{};
    ScanResume m_resume;
};

// The inner reader of the HB stream: its audio frames have the long header,
// and their length is taken as it stands.
class CRawMPEG4StreamEx : public CRawMPEG4Stream {
protected:
    bool BuildAudioFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool FrameLengthVerify(CLogicData*, int, int) override { return true; }
};

// Short (8-byte) and long (16-byte) headers of the maker's audio frames
// 00 00 01 F0: fills the record from the header at `start` when the frame and
// the four bytes after it are in the window.
bool BuildMakerAudioFrame(CLogicData* data, int start, int header, SP_FRAME_INFO& frame);

}  // namespace Talvo::StreamParser

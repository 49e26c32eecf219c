// Audio carried in PES packets (program and transport streams), cut into its
// own frames: ADTS frames of AAC and MPEG audio frames by their headers, with
// the rate and channels the headers give and each frame's own time; other
// codings one frame per PES packet. Frames that straddle PES packets are
// joined.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

#include "media/streamparser/ParserBuffers.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

class IFrameCallBack;

// One frame header's facts: its length in bytes, the samples it codes, the
// rate and channels; 0 length when the bytes are no header of the kind.
struct AudioHeader {
    int length = 0;
    int samples = 0;
    int rate = 0;
    int channels = 0;
    int encodeType = 0;  // SP_ENCODE_AUDIO_AAC, _MP2 (layers I and II) or _MP3
};

// An ADTS header at p (n bytes readable, at least 7 needed).
AudioHeader ReadAdtsHeader(const unsigned char* p, int n);
// An MPEG-1/2/2.5 audio frame header at p (at least 4 bytes needed).
AudioHeader ReadMpegAudioHeader(const unsigned char* p, int n);

class CAudioFramer {
public:
    enum Kind {
        kWholePes,   // one frame per PES packet
        kAdts,       // AAC in ADTS frames
        kMpegAudio,  // MPEG audio frames
        kDetect,     // not known yet: the first payload tells
    };

    CAudioFramer();
    // The coding the container declares; frames whose headers say nothing
    // keep the encode type, rate and channels given here. Asking for the
    // same again changes nothing (a detected kind stays).
    void SetKind(Kind kind, int encodeType, int rate, int channels);
    Kind GetKind() const { return m_kind; }

    // A PES payload. `pesStart` when it begins a PES packet, `pesWhole`
    // when it is all of it (a program stream's packets), `pts` the packet's
    // presentation time (90 kHz, -1 none). Complete frames go to `callback`
    // as audio records of stream type `streamType`; their bytes are copies in
    // `store`, valid until it is cleared.
    void Push(const unsigned char* p, int n, bool pesStart, bool pesWhole, long long pts, int streamType,
              IFrameCallBack* callback, CLinkedBuffer& store);
    // The end of the stream: a whole-PES frame still gathered goes out; the
    // bytes of a frame cut short are dropped and counted as passed over.
    void Flush(int streamType, IFrameCallBack* callback, CLinkedBuffer& store);
    void Reset();
    // Bytes passed over since the last call (no frame header where one was due).
    long long TakeSkipped();

private:
    void Emit(const unsigned char* p, int n, const AudioHeader& h, long long ticks, int streamType,
              IFrameCallBack* callback, CLinkedBuffer& store);
    void Cut(int streamType, IFrameCallBack* callback, CLinkedBuffer& store);
    AudioHeader HeaderAt(const unsigned char* p, int n) const;

    Kind m_kind = kDetect;
    Kind m_asked = kDetect;
    bool m_set = false;
    int m_encodeType = -1;
    int m_rate = 16000;
    int m_channels = 1;
    CDynamicBuffer m_buffer;
    long long m_nextTicks = -1;   // time of the next frame (90 kHz)
    long long m_markTicks = -1;   // a PES time not yet given to a frame
    unsigned m_markOffset = 0;    // where that PES's bytes begin in the buffer
    int m_counter = 1;
    long long m_skipped = 0;
};

}  // namespace Talvo::StreamParser

// The audio decoder framework: CAudioDecode turns one audio frame into one
// block of PCM through the codec decoder its encode type names, made when the
// first frame of a type arrives and kept while frames of that type follow.
// Every block points into the one 65,536-byte buffer of its CAudioDecode and
// is valid until the next Decode. A block says what the codec produced: bits
// per sample and channels are the decoded samples', the rate the frame's.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>
#include <memory>

#include "play/core/FrameInfo.h"

namespace Talvo::Play {

// Audio encode types of the frame records.
enum SFAudioEncodeType : int {
    SF_AUDIO_NONE = -1,
    SF_AUDIO_PCM8 = 7,
    SF_AUDIO_IMA_ADPCM = 9,
    SF_AUDIO_G711U = 10,
    SF_AUDIO_PCM16 = 12,
    SF_AUDIO_ADPCM = 13,       // the device's single-predictor ADPCM
    SF_AUDIO_G711A = 14,
    SF_AUDIO_AMR = 15,
    SF_AUDIO_PCM16_B = 16,
    SF_AUDIO_AMR_B = 20,
    SF_AUDIO_MPEG = 21,        // never decoded
    SF_AUDIO_G711U_B = 22,
    SF_AUDIO_G723_1 = 25,
    SF_AUDIO_AAC = 26,
    SF_AUDIO_MP2 = 31,
    SF_AUDIO_OGG = 32,
    SF_AUDIO_MP3 = 85,
    SF_AUDIO_TALK = 999,
    SF_AUDIO_TALK_B = 1000,
};

// Trace level of the audio path's information lines (failures use
// SF_TRACE_FAILURE).
constexpr unsigned char kSFTraceInfo = 5;

// Encode type of program-stream frames whose audio coding is unknown.
constexpr int kSFAudioUnknownInPs = 255;

// One codec decoder. Open: 0 or more is success. Decode: more than 0 when
// PCM was produced (the codec sets the block's PCM length, and its bits per
// sample and channels when they differ from the frame's).
class ISFAudioDecode {
public:
    virtual ~ISFAudioDecode() = default;
    virtual int Open() = 0;
    virtual int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) = 0;
    virtual int Close() = 0;
};

// Results of CAudioDecode::Decode.
enum SFAudioDecodeResult : int {
    SF_AUDIO_DECODE_OK = 0,
    SF_AUDIO_DECODE_FAILED = -1,   // bad argument, refused frame, no codec
    SF_AUDIO_DECODE_NO_PCM = -2,   // the codec produced nothing
};

class CAudioDecode {
public:
    CAudioDecode();
    virtual ~CAudioDecode();
    CAudioDecode(const CAudioDecode&) = delete;
    CAudioDecode& operator=(const CAudioDecode&) = delete;

    int Open();
    int Close();
    // 1 when a decoder for the type is ready, else 0.
    int CreateDecode(int encodeType);
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block);

    int EncodeType() const { return m_encodeType; }
    bool HasDecoder() const { return m_decoder != nullptr; }
    void SetGain(float gain) { m_gain = gain; }

private:
    int m_encodeType;
    std::unique_ptr<ISFAudioDecode> m_decoder;
    std::unique_ptr<unsigned char[]> m_pcm;
    float m_gain;
};

// Scales 8- or 16-bit PCM in place by factor (truncating, wrapping); other
// widths are left alone. Returns 0.
int PCMDataScaling(unsigned char* data, int length, int bits, float factor);

// Makes the codec decoder for an encode type; none for a type without one.
std::unique_ptr<ISFAudioDecode> MakeAudioCodec(int encodeType);

}  // namespace Talvo::Play

// Records shared by the audio recoders: a block of PCM, the AAC encoder's
// format and the PCM resampler's format.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

namespace Talvo {
namespace StreamConvertor {

// A block of PCM. As an output record `length` holds the capacity in bytes on
// entry and the bytes produced on return.
struct PcmFrame {
    void* data;
    int sampleRate;
    int length;         // bytes
    int bitsPerSample;
    int blockAlign;     // bytes per sample frame
    int channels;
};

struct AAC_ENC_Format {
    int sampleRate;
    int channels;
    int bitRate;   // total bits per second
    int shortCtl;  // block-switching control
};

struct Pcm_Format {
    int inRate;
    int outRate;
    int bitsPerSample;
    int channels;
};

// The resampler's format: rates and the output block align.
struct ResampleFormat {
    int inRate;
    int outRate;
    int blockAlign;
};

// The parser's audio codings the recoders know.
enum AudioEncodeType : int {
    AUDIO_ENC_PCM8 = 7,
    AUDIO_ENC_G711A = 14,
    AUDIO_ENC_PCM16 = 16,
    AUDIO_ENC_G711U = 22,
    AUDIO_ENC_AAC = 26,
    AUDIO_ENC_MP2 = 31,
};

}  // namespace StreamConvertor
}  // namespace Talvo

// Sample-rate converter for mono 16-bit PCM: parabolic interpolation between
// input samples and, when upsampling, a 64-tap windowed-sinc low-pass filter
// that removes the interpolation's images above the input band.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include "media/streamconvertor/AudioFormat.h"

namespace Talvo {
namespace StreamConvertor {

enum ResampleResult {
    RESAMPLE_OK = 0,
    RESAMPLE_ERR_NULL = -1,       // a pointer is null (setFormat: a negative rate)
    RESAMPLE_ERR_LENGTH = -2,     // input length 0 or less (setFormat: block align below 2)
    RESAMPLE_ERR_ALIGN = -3,      // input block align below 2
    RESAMPLE_ERR_CHANNELS = -4,   // input not mono
    RESAMPLE_ERR_CAPACITY = -5,   // the output would not fit in out->length bytes
};

constexpr int kResampleTaps = 64;

// The most bytes Resample can produce from inBytes bytes of input read with
// stride inAlign, at the format's rates and block align.
int ResampleMaxOutput(int inBytes, int inAlign, const ResampleFormat& format);

int Resample_init(void** handle);
int Resample_setFormat(void* handle, ResampleFormat format);
// Converts in into out. out->length is the capacity of out->data on entry
// (nothing is written when the result could exceed it) and the bytes
// produced on return.
int Resample(void* handle, PcmFrame* in, PcmFrame* out);
int Fir_lp_filter(void* handle, int sample, short* out);
int Resample_deInit(void* handle);

// The filter taps of a handle (for tests).
const short* ResampleTaps(void* handle);

}  // namespace StreamConvertor
}  // namespace Talvo

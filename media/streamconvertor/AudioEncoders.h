// The AAC and MPEG audio Layer II encoders behind plain functions. Both run on
// libavcodec ("aac" and "mp2"); the AAC frames leave with ADTS headers
// (0xFFF1: MPEG-4, no CRC) so that callers can cut them by scanning.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstdint>

#include "media/streamconvertor/AudioFormat.h"

namespace Talvo {
namespace StreamConvertor {

enum AacEncResult {
    AAC_ENC_OK = 0,
    AAC_ENC_ERR_MEMORY = -1,    // no memory, or the encoder cannot be opened
    AAC_ENC_ERR_NULL = -2,      // a pointer is null
    AAC_ENC_ERR_LENGTH = -3,    // input length 0 or odd
    AAC_ENC_ERR_CLOSE = -4,     // closing the encoder failed
    AAC_ENC_ERR_CONFIG = -6,    // the encoder refused the configuration
    AAC_ENC_ERR_ALIGN = -7,     // block align 0 or smaller than the channels need
    AAC_ENC_ERR_CHANNELS = -8,  // channels 0, more than 6, or not the encoder's
    AAC_ENC_ERR_CAPACITY = -9,  // the output could exceed *outLen bytes
    AAC_ENC_ERR_ENCODE = -10,   // the encoder failed on a frame
};

constexpr int kAacFrameSamples = 1024;  // per channel
constexpr int kAdtsHeaderSize = 7;
constexpr int kAacMaxChannels = 6;

int AAC_Enc_Init(void** handle);
int AAC_Enc_SetFormat(AAC_ENC_Format* format, void** handle);
// Stages the input's samples and encodes every completed frame into out.
// *outLen: capacity on entry, bytes produced on return.
int AAC_Enc_Encode(void* handle, PcmFrame* in, unsigned char* out, int* outLen);
int AAC_Enc_DeInit(void* handle);
// Ends the stream: the staged samples become a last, shorter frame and every
// frame the encoder still holds is written to out (*outLen: capacity on
// entry, bytes produced on return; AAC_Enc_MaxFlushOutput bytes are always
// enough). The encoder takes no more input afterwards until SetFormat.
int AAC_Enc_Flush(void* handle, unsigned char* out, int* outLen);
int AAC_Enc_MaxFlushOutput(void* handle);

// The largest output of one AAC_Enc_Encode call given `bytes` more input
// bytes at `blockAlign` (0 before SetFormat).
int AAC_Enc_MaxOutput(void* handle, int bytes, int blockAlign);
// Interleaved samples waiting for the next frame (tests).
int AAC_Enc_Staged(void* handle);
// Samples the encoder puts before the first input sample (its priming),
// per channel; 0 before SetFormat.
int AAC_Enc_Priming(void* handle);
// Input samples per channel taken since SetFormat.
int64_t AAC_Enc_SamplesIn(void* handle);
// Frames handed to the encoder so far (tests).
int AAC_Enc_FramesEncoded(void* handle);

// The ADTS frame length of the header at p (13 bits), or 0 when p does not
// begin with the 0xFF 0xF1 sync word.
int AdtsFrameLength(const unsigned char* p, int available);

// MPEG audio Layer II.
struct Mp2Format {
    int sampleRate;
    int bitRate;
    int channels;
};
constexpr int kMp2FrameSamples = 1152;  // per channel

int MP2L2_enc_init(void** handle);
int MP2L2_enc_setFormat(void* handle, const Mp2Format* format);
// Encodes one frame of kMp2FrameSamples samples per channel. *outLen: capacity
// on entry, bytes produced on return.
int MP2L2_enc(void* handle, PcmFrame* in, unsigned char* out, int* outLen);
int MP2L2_enc_deInit(void* handle);
// The largest Layer II frame at the handle's format.
int MP2L2_enc_maxFrameBytes(void* handle);

}  // namespace StreamConvertor
}  // namespace Talvo

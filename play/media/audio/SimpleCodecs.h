// The codec decoders whose work is a copy, a table look-up or a small ADPCM
// step: 8- and 16-bit PCM, the talk path's PCM, G.711 A-law and µ-law, the
// device's single-predictor ADPCM, IMA ADPCM (the WAVE IMA block) and the
// placeholder for MPEG audio, which never decodes.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

#include "play/media/audio/AudioDecode.h"

namespace Talvo::Play {

// --- single-predictor ADPCM ------------------------------------------------

struct MS_ADPCM_HANDLE {
    int16_t predictor;
    int16_t step;
};

// Header bytes before the codes: predictor and step, 16-bit little-endian.
constexpr int kAdpcmHeaderSize = 4;
// The largest payload whose samples fit a block: 4 × (16,388 − 4) = 65,536.
constexpr int kAdpcmMaxPayload = kSFAudioDecodeBufferSize / 4 + kAdpcmHeaderSize;

// One step: returns the new sample.
int16_t decode_one_sample(MS_ADPCM_HANDLE* state, int nibble);
// Decodes one payload (header, then two codes per byte, low nibble first);
// *outBytes = 2 × samples. -1 for a null pointer, -2 for a payload that is
// too short or whose samples would not fit kSFAudioDecodeBufferSize; else 1.
int ms_adpcm_dec(const unsigned char* in, short* out, int length, int* outBytes);

// --- IMA ADPCM -------------------------------------------------------------

struct IMA_STATE;
using IMA_HANDLE = IMA_STATE*;

// What IMA_Decode writes into: the caller's samples and their room.
struct IMA_OUTPUT {
    short* pcm;
    int bytes;      // set by the call
    int capacity;   // bytes at pcm
};

enum IMAResult : int {
    IMA_OK = 0,
    IMA_ERR_NULL = 1,
    IMA_ERR_ARGUMENT = 2,
    IMA_ERR_MEMORY = 3,
    IMA_ERR_BLOCK_SIZE = 4,   // a block size other than the handle's, or below a header
    IMA_ERR_EMPTY = 5,
    IMA_ERR_OUTPUT_FULL = 6,  // the samples would not fit the output
};

// Header bytes of one channel's block: first sample, step index, reserved.
constexpr int kImaHeaderSize = 4;
// Bytes of PCM one block of blockSize bytes gives.
constexpr int ImaPcmBytesPerBlock(int blockSize) { return 4 * blockSize - 14; }

int IMA_Init(IMA_HANDLE* out);
// Decodes whole blocks of blockSize bytes (one channel), keeping a partial
// block for the next call. The block size of the first call holds for the
// handle's life.
int IMA_Decode(IMA_HANDLE handle, const char* in, int length, int blockSize, IMA_OUTPUT* output);
int IMA_Cleanup(IMA_HANDLE handle);

using ImaInitFn = int (*)(IMA_HANDLE*);
using ImaDecodeFn = int (*)(IMA_HANDLE, const char*, int, int, IMA_OUTPUT*);
using ImaCleanupFn = int (*)(IMA_HANDLE);
int LoadIMALibrary();

// --- codec classes ---------------------------------------------------------

class CPCM8 : public ISFAudioDecode {
public:
    int Open() override { return 1; }
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override { return 1; }
};

class CPCM16 : public ISFAudioDecode {
public:
    int Open() override { return 1; }
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override { return 1; }
};

class CTalkAudio : public ISFAudioDecode {
public:
    int Open() override { return 1; }
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override { return 1; }
};

class CG711a : public ISFAudioDecode {
public:
    int Open() override { return 1; }
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override { return 1; }
};

class CG711u : public ISFAudioDecode {
public:
    int Open() override { return 1; }
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override { return 1; }
};

class CMSAdpcm : public ISFAudioDecode {
public:
    int Open() override { return 1; }
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override { return 1; }
};

// Bytes of each IMA work buffer.
constexpr int kImaWorkBufferSize = 10240;

class CIMA : public ISFAudioDecode {
public:
    ~CIMA() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;
    int InitBuffer(unsigned channels);
    int SplitChannel(const unsigned char* payload, unsigned length);

private:
    // Decodes one channel's blocks into output; the byte count, or -1.
    int DecodeChannel(const unsigned char* in, int length, unsigned char* output);

    IMA_HANDLE m_handle = nullptr;
    int m_blockSize = 0;  // the block size the handle was made for
    unsigned char* m_left = nullptr;
    unsigned char* m_right = nullptr;
    unsigned char* m_leftIn = nullptr;
    unsigned char* m_rightIn = nullptr;
    int m_leftInLength = 0;
    int m_rightInLength = 0;
};

class CMpegAudio : public ISFAudioDecode {
public:
    int Open() override { return -1; }
    int Decode(__SF_FRAME_INFO*, __SF_AUDIO_DECODE*) override { return -1; }
    int Close() override { return -1; }
};

}  // namespace Talvo::Play

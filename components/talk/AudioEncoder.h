// Talk audio encoders: 16-bit PCM in, the talk format out (PCM unchanged,
// G.711 A-law or mu-law), written in place into one 8192-byte buffer behind
// room for the frame header a packer puts in front of it.
#pragma once

#include <cstdint>

namespace Talvo::Mobile::Talk {

// Audio type numbers of a talk format.
constexpr int kAudioTypePcm = 7;
constexpr int kAudioTypePcm16 = 16;
constexpr int kAudioTypeG711A = 14;
constexpr int kAudioTypeG711U = 22;
// A format the device offers that no encoder here takes.
constexpr int kAudioTypeNone = 11;

// Size of an encoder's output buffer, and the room kept behind the encoded
// bytes for the longest frame trailer.
constexpr int kEncoderBufferSize = 8192;
constexpr int kEncoderTrailerRoom = 8;

class IAudioEncoder {
public:
    virtual ~IAudioEncoder() = default;
    virtual int init(int bits, int sampleRate, int bitRate, int channels) = 0;
    // Encodes `srcLen` bytes of 16-bit PCM (native byte order) to the
    // buffer at `offset`; `*out` is the buffer's start, `*outLen` the length
    // of the encoded bytes. 0 on success, -1 without a buffer or when the
    // result (with the trailer room) does not fit the buffer.
    virtual int encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen) = 0;
    virtual int uninit() = 0;
};

class CAudioEncoder : public IAudioEncoder {
public:
    ~CAudioEncoder() override;
    int init(int bits, int sampleRate, int bitRate, int channels) override;
    int uninit() override;

protected:
    void allocBuffer();
    void freeBuffer();
    // Whether `resultLen` bytes at `offset` fit the buffer with trailer room.
    static bool fits(int offset, int srcLen, int resultLen);

    uint8_t* m_buffer = nullptr;
};

class CRawPcmEncoder : public CAudioEncoder {
public:
    int encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen) override;
};

class CG711AAudioEncoder : public CAudioEncoder {
public:
    int encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen) override;
};

class CG711UAudioEncoder : public CAudioEncoder {
public:
    int encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen) override;
};

// One 16-bit sample to its G.711 code word.
uint8_t linearToAlaw(int16_t sample);
uint8_t linearToUlaw(int16_t sample);

struct __AENC_OPEN_PARAM {
    int nSampleRate;
    int nBitsPerSample;
    int nEncodeType;
};

struct __AENC_INPUT_PARAM {
    const uint8_t* pSrc;
    int nSrcLen;
};

struct __AENC_OUTPUT_PARAM {
    uint8_t* pOut;
    int nOutLen;
    int nOffset;
};

class CAudioEncoderManager {
public:
    // An encoder for the open parameters' encode type, or none.
    static void* getAudioEncoder(const __AENC_OPEN_PARAM& param);
    static void releaseAudioEncoder(void* handle);
    // -1 for none, else the encoder's answer; `output.nOffset` is the write
    // offset, `pOut` and `nOutLen` are filled in.
    static int encode(void* handle, const __AENC_INPUT_PARAM& input, __AENC_OUTPUT_PARAM& output);
};

}  // namespace Talvo::Mobile::Talk
